// Crash handler writing a stack trace into "dmp/" (see CrashHandler.h).
//
// Everything the handler needs is prepared in static storage at install time;
// at crash time it formats numbers by hand and uses only open, write, close,
// getpid, gettid, clock_gettime, sigaction and raise - plus backtrace(), whose
// first call (made at install) is what may allocate.
#include <plexa_os/CrashHandler.h>
#include <plexa_os/Paths.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace plexa::os {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kPathMax = 4096;
constexpr size_t kMaxKept = 10;

char g_prefix[kPathMax]; // "<dir>/<program>_[ver<v>_]"
std::atomic<void (*)()> g_callback{nullptr};
std::atomic<bool> g_installed{false};
std::atomic_flag g_inHandler = ATOMIC_FLAG_INIT;
std::vector<char> g_altStack;

// A small fixed buffer with async-signal-safe appends.
struct Text {
    char buf[kPathMax + 256];
    size_t len = 0;
    void Add(const char *s)
    {
        while (*s && len + 1 < sizeof buf)
            buf[len++] = *s++;
        buf[len] = 0;
    }
    void AddNumber(unsigned long long v, unsigned base, bool upper = true)
    {
        char tmp[32];
        int n = 0;
        const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        do {
            tmp[n++] = digits[v % base];
            v /= base;
        } while (v && n < 32);
        while (n > 0 && len + 1 < sizeof buf)
            buf[len++] = tmp[--n];
        buf[len] = 0;
    }
};

void WriteAll(int fd, const char *p, size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w <= 0) {
            if (w < 0 && errno == EINTR)
                continue;
            return;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
}

// Civil date from days since 1970-01-01 (H. Hinnant's algorithm): pure
// arithmetic, unlike gmtime_r which may take locks.
void CivilFromDays(long long z, long long &y, unsigned &m, unsigned &d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2)
        ++y;
}

const char *SignalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

void OnFatalSignal(int sig, siginfo_t *info, void *)
{
    // A fault inside the handler (or a second thread crashing) must not
    // recurse: the later one just dies with the default action.
    if (!g_inHandler.test_and_set()) {
        struct timespec ts {};
        clock_gettime(CLOCK_REALTIME, &ts);
        long long secs = ts.tv_sec;
        long long days = secs / 86400, rem = secs % 86400;
        if (rem < 0) {
            rem += 86400;
            --days;
        }
        long long year;
        unsigned month, day;
        CivilFromDays(days, year, month, day);

        Text name;
        name.Add(g_prefix);
        name.AddNumber(static_cast<unsigned long long>(year), 10);
        name.Add("_");
        name.AddNumber(month, 10);
        name.Add("_");
        name.AddNumber(day, 10);
        name.Add("_");
        name.AddNumber(static_cast<unsigned long long>(rem / 3600), 10);
        name.Add("_");
        name.AddNumber(static_cast<unsigned long long>((rem / 60) % 60), 10);
        name.Add("_");
        name.AddNumber(static_cast<unsigned long long>(rem % 60), 10);
        name.Add("_P");
        name.AddNumber(static_cast<unsigned long long>(getpid()), 16);
        name.Add("_T");
        name.AddNumber(static_cast<unsigned long long>(syscall(SYS_gettid)), 16);
        name.Add(".dmp");

        int fd = ::open(name.buf, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
        if (fd >= 0) {
            Text head;
            head.Add("fatal signal ");
            head.AddNumber(static_cast<unsigned long long>(sig), 10);
            head.Add(" (");
            head.Add(SignalName(sig));
            head.Add(") at address 0x");
            head.AddNumber(reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr), 16, false);
            head.Add("\nstack:\n");
            WriteAll(fd, head.buf, head.len);
            void *frames[128];
            int n = backtrace(frames, 128);
            backtrace_symbols_fd(frames, n, fd);
            ::close(fd);
        }
        if (void (*cb)() = g_callback.load())
            cb();
    }
    // Die of the same signal, with its default action (core dump policy and
    // exit status stay what they would have been).
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
}

// Deletes every trace of this program when there are kMaxKept or more, so the
// next crash leaves at most kMaxKept. Traces of other programs stay.
void PruneOldTraces(const fs::path &dir, const std::string &program)
{
    std::error_code ec;
    std::vector<fs::path> mine;
    for (const auto &entry : fs::directory_iterator(dir, ec)) {
        std::string n = entry.path().filename().string();
        if (n.size() > program.size() + 1 && n.compare(0, program.size() + 1, program + "_") == 0 &&
            entry.path().extension() == ".dmp")
            mine.push_back(entry.path());
    }
    if (mine.size() >= kMaxKept)
        for (const fs::path &p : mine)
            fs::remove(p, ec);
}

} // namespace

bool InstallCrashHandler(void (*callback)(), const CrashHandlerOptions &options)
{
    g_callback.store(callback);
    if (g_installed.load())
        return true;

    fs::path exe = ExecutablePath();
    fs::path dir = options.dumpDir.empty() ? StateDirOf(exe.parent_path()) / "dmp" : options.dumpDir;
    std::string program = exe.filename().string();
    if (dir.empty() || program.empty())
        return false;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec))
        return false;
    PruneOldTraces(dir, program);

    std::string version;
    for (char c : options.version)
        version += std::strchr("\\/:*?\"<>|", c) && c ? '_' : c;
    std::string prefix = (dir / program).string() + "_";
    if (!version.empty())
        prefix += "ver" + version + "_";
    if (prefix.size() + 64 >= kPathMax)
        return false;
    std::memcpy(g_prefix, prefix.c_str(), prefix.size() + 1);

    // Load the unwinder now: its first use may allocate.
    void *frames[4];
    backtrace(frames, 4);

    // An alternate stack, so a stack overflow of the main thread is reported.
    g_altStack.resize(64 * 1024);
    stack_t ss{};
    ss.ss_sp = g_altStack.data();
    ss.ss_size = g_altStack.size();
    sigaltstack(&ss, nullptr);

    struct sigaction sa {};
    sa.sa_sigaction = &OnFatalSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals)
        sigaction(sig, &sa, nullptr);
    g_installed.store(true);
    return true;
}

} // namespace plexa::os
