// Service control over systemd and the service run loop (see Service.h).
#include <plexa_os/Service.h>
#include <plexa_os/FileLock.h>
#include <plexa_os/Log.h>
#include <plexa_os/Paths.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char **environ;

namespace fs = std::filesystem;

namespace plexa::os {
namespace {

// ---------------------------------------------------------------------------
// Unit file text

bool IsUnitToken(std::string_view s)
{
    if (s.empty() || s.size() > 200)
        return false;
    for (char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                  c == '.' || c == '@';
        if (!ok)
            return false;
    }
    return s.front() != '-' && s.front() != '.';
}

bool HasControlChar(std::string_view s)
{
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// systemd expands "%" specifiers in most settings: a literal % is "%%".
std::string EscapeSpecifiers(std::string_view s)
{
    std::string out;
    for (char c : s) {
        if (c == '%')
            out += '%';
        out += c;
    }
    return out;
}

// One ExecStart= word in double quotes: backslash and quote escaped, "%" and
// "$" doubled so neither specifiers nor environment variables expand.
std::string QuoteExecWord(std::string_view s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"')
            out += '\\';
        else if (c == '%' || c == '$')
            out += c;
        out += c;
    }
    out += '"';
    return out;
}

fs::path SystemctlPath(const ServiceDefinition &def)
{
    if (!def.systemctl.empty())
        return def.systemctl;
    for (const char *p : {"/usr/bin/systemctl", "/bin/systemctl"})
        if (::access(p, X_OK) == 0)
            return p;
    return "/usr/bin/systemctl";
}

ServiceResult Ok() { return {true, {}}; }
ServiceResult Failed(std::string message) { return {false, std::move(message)}; }

ServiceResult RunSystemctl(const ServiceDefinition &def, const std::vector<std::string> &args)
{
    fs::path prog = SystemctlPath(def);
    int rc = RunProgram(prog, args);
    if (rc == 0)
        return Ok();
    std::string what = prog.string();
    for (const std::string &a : args)
        what += " " + a;
    return Failed(what + (rc < 0 ? " could not run" : " exited with " + std::to_string(rc)));
}

// Writes the unit next to its final name and renames it into place, so
// systemd never reads half a unit. The temporary name is hidden, which
// systemd ignores.
ServiceResult WriteUnitFile(const fs::path &file, const std::string &text)
{
    std::string tmp = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return Failed("cannot create a file in " + file.parent_path().string() + ": " + std::strerror(errno));
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ok && ::fchmod(fd, 0644) == 0;
    // A unit decides which program runs as which user: only root may own it.
    if (ok && ::geteuid() == 0)
        ok = ::fchown(fd, 0, 0) == 0;
    ok = ok && ::fsync(fd) == 0;
    int saved = errno;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(tmp.c_str(), file.c_str()) == 0)
        return Ok();
    saved = errno ? errno : saved;
    ::unlink(tmp.c_str());
    return Failed("cannot write " + file.string() + ": " + std::strerror(saved));
}

// ---------------------------------------------------------------------------
// The service's account

// Runs a program like RunProgram and keeps the first `limit` bytes of what
// it writes to standard output.
int RunProgramOutput(const fs::path &program, const std::vector<std::string> &args, std::string &out,
                     std::size_t limit = 4096)
{
    out.clear();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    std::string prog = program.string();
    std::vector<std::string> copy = args;
    std::vector<char *> argv{prog.data()};
    for (std::string &a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return -1;
    }
    char buf[512];
    for (;;) {
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (out.size() < limit)
            out.append(buf, std::min<std::size_t>(static_cast<std::size_t>(n), limit - out.size()));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ParseNumber(std::string_view s, unsigned &value)
{
    if (s.empty() || s.size() > 9)
        return false;
    value = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return true;
}

// "name:x:uid:gid:gecos:home:shell" of `name`; false when it is not that.
bool ParsePasswdLine(std::string_view line, const std::string &name, ServiceAccount &account)
{
    if (auto end = line.find('\n'); end != std::string_view::npos)
        line = line.substr(0, end);
    std::vector<std::string_view> fields;
    for (std::size_t at = 0;;) {
        std::size_t colon = line.find(':', at);
        fields.push_back(line.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at));
        if (colon == std::string_view::npos)
            break;
        at = colon + 1;
    }
    if (fields.size() != 7 || fields[0] != name)
        return false;
    if (!ParseNumber(fields[2], account.uid) || !ParseNumber(fields[3], account.gid))
        return false;
    account.name = name;
    account.home = std::string(fields[5]);
    return true;
}

// 1: found, 0: no such account, -1: the look-up itself failed.
int LookUpAccount(const ServiceDefinition &def, ServiceAccount &account)
{
    if (def.accountTool.empty()) {
        passwd pw{};
        passwd *found = nullptr;
        std::vector<char> buf(16384);
        int rc = ::getpwnam_r(def.user.c_str(), &pw, buf.data(), buf.size(), &found);
        if (rc != 0)
            return -1;
        if (!found)
            return 0;
        account = {def.user, static_cast<unsigned>(pw.pw_uid), static_cast<unsigned>(pw.pw_gid),
                   pw.pw_dir ? pw.pw_dir : ""};
        return 1;
    }
    std::string line;
    int rc = RunProgramOutput(def.accountTool, {"getent", "passwd", def.user}, line);
    if (rc == 2) // getent: no such key
        return 0;
    if (rc != 0)
        return -1;
    return ParsePasswdLine(line, def.user, account) ? 1 : -1;
}

// Gives one file or folder to the account. The path's last step is opened
// without following a link and everything after acts on that descriptor, so
// a name the account swaps for a link meanwhile (it may write the folder)
// hands nothing else over.
ServiceResult GiveOne(const fs::path &path, const ServiceAccount &account, bool folder)
{
    const int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return Failed("cannot read " + path.string() + ": " + std::strerror(errno));
    struct stat st {};
    ServiceResult r = Ok();
    if (::fstat(fd, &st) != 0)
        r = Failed("cannot read " + path.string() + ": " + std::strerror(errno));
    else if (S_ISLNK(st.st_mode))
        r = Failed(path.string() + " is a symbolic link: not handed to the user \"" + account.name + "\"");
    else if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        r = Failed(path.string() + (folder ? " is not a folder" : " is not a regular file"));
    else if (::fchownat(fd, "", account.uid, account.gid, AT_EMPTY_PATH) != 0 ||
             ::chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), folder ? 0700 : 0600) != 0)
        r = Failed("cannot give " + path.string() + " to the user \"" + account.name + "\": " + std::strerror(errno));
    ::close(fd);
    return r;
}

// ---------------------------------------------------------------------------
// Run loop state shared with the signal handler

// The stop pipe's write end: made by the first run and never closed. A stop
// requested from another thread or a signal loads the number and then
// writes; a run ending between the two must not have closed it, or the byte
// would land in whatever file or socket took the number next. A stop
// between runs is a byte the next run drains before it starts, so it is
// ignored as before any run.
std::atomic<int> g_stopFd{-1};
int g_stopReadFd = -1; // read only by the run loop

void OnStopSignal(int)
{
    int saved = errno;
    int fd = g_stopFd.load();
    if (fd >= 0) {
        char c = 's';
        [[maybe_unused]] ssize_t n = ::write(fd, &c, 1);
    }
    errno = saved;
}

// The stop pipe, made once (false with errno set when it cannot be), and
// emptied of stops requested while no run was waiting for them.
bool PrepareStopPipe()
{
    static std::mutex made;
    std::lock_guard lock(made);
    if (g_stopReadFd < 0) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
        g_stopReadFd = fds[0];
        g_stopFd.store(fds[1]);
    }
    char drain[64];
    while (::read(g_stopReadFd, drain, sizeof drain) > 0) {
    }
    return true;
}

} // namespace

void KeepNewFilesPrivate() { ::umask(077); }

fs::path UnitFilePath(const ServiceDefinition &def) { return def.unitDir / (def.name + ".service"); }

bool IsUnitName(std::string_view name)
{
    if (name.empty() || name.size() > 254)
        return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
                  c == '.' || c == '@';
        if (!ok)
            return false;
    }
    return name.front() != '-' && name.front() != '.';
}

ServiceResult BuildUnitText(const ServiceDefinition &def, std::string &text)
{
    if (!IsUnitToken(def.name))
        return Failed("invalid service name \"" + def.name + "\"");
    if (!IsUnitToken(def.user))
        return Failed("invalid user name \"" + def.user + "\"");
    if (HasControlChar(def.description))
        return Failed("the description holds a line break or control character");
    fs::path exe = def.executable.empty() ? ExecutablePath() : def.executable;
    if (exe.empty() || !exe.is_absolute() || HasControlChar(exe.string()))
        return Failed("the executable path must be absolute and on one line");
    for (const std::string &a : def.arguments)
        if (HasControlChar(a))
            return Failed("an argument holds a line break or control character");

    if (!def.dependency.empty() && !IsUnitName(def.dependency))
        return Failed("invalid dependency \"" + def.dependency + "\": not a unit name");

    std::string exec = QuoteExecWord(exe.string());
    for (const std::string &a : def.arguments)
        exec += " " + QuoteExecWord(a);

    text = "[Unit]\n";
    text += "Description=" + EscapeSpecifiers(def.description.empty() ? def.name : def.description) + "\n";
    text += "After=network-online.target\nWants=network-online.target\n";
    if (!def.dependency.empty())
        text += "After=" + def.dependency + "\nRequires=" + def.dependency + "\n";
    text += "\n";
    text += "[Service]\n";
    text += "Type=simple\n";
    text += "User=" + def.user + "\n";
    // What the service writes (databases with password hashes, logs) is
    // for its own user only.
    text += "UMask=0077\n";
    // WorkingDirectory= takes the rest of the line as the path (quotes would
    // become part of it), so only specifiers are escaped here. The state
    // folder: what the service writes by a relative name lands there too.
    text += "WorkingDirectory=" + EscapeSpecifiers(StateDirOf(exe.parent_path()).string()) + "\n";
    text += "ExecStart=" + exec + "\n";
    text += "LimitNOFILE=" + std::to_string(kServiceOpenFiles) + "\n";
    text += "KillSignal=SIGTERM\n";
    text += "TimeoutStopSec=90\n";
    text += "Restart=on-failure\n";
    text += "RestartSec=5\n\n";
    text += "[Install]\nWantedBy=multi-user.target\n";
    return Ok();
}

bool RaiseOpenFileLimit(unsigned long long *now, unsigned long long wanted)
{
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0) {
        if (now)
            *now = 0;
        return false;
    }
    const rlim_t target = lim.rlim_max == RLIM_INFINITY ? static_cast<rlim_t>(wanted)
                                                        : std::min<rlim_t>(lim.rlim_max, static_cast<rlim_t>(wanted));
    if (lim.rlim_cur == RLIM_INFINITY || lim.rlim_cur >= target) {
        if (now)
            *now = lim.rlim_cur == RLIM_INFINITY ? wanted : lim.rlim_cur;
        return true;
    }
    const rlim_t before = lim.rlim_cur;
    lim.rlim_cur = target;
    const bool ok = setrlimit(RLIMIT_NOFILE, &lim) == 0;
    if (now)
        *now = ok ? target : before;
    return ok;
}

ServiceResult EnsureServiceAccount(const ServiceDefinition &def, ServiceAccount &account)
{
    if (!IsUnitToken(def.user))
        return Failed("invalid user name \"" + def.user + "\"");
    if (!def.accountTool.empty() && !def.accountTool.is_absolute())
        return Failed("the account tool must be an absolute path");
    if (!def.userHome.is_absolute() || HasControlChar(def.userHome.string()))
        return Failed("the user's home must be an absolute path on one line");
    int found = LookUpAccount(def, account);
    if (found < 0)
        return Failed("cannot look up the user \"" + def.user + "\"");
    if (found > 0)
        return Ok();
    const std::vector<std::string> args = {"--system",  "--home-dir", def.userHome.string(), "--create-home",
                                           "--shell",   "/usr/sbin/nologin", "--user-group", def.user};
    int rc;
    if (def.accountTool.empty()) {
        rc = RunProgram("/usr/sbin/useradd", args);
    } else {
        std::vector<std::string> withName = {"useradd"};
        withName.insert(withName.end(), args.begin(), args.end());
        rc = RunProgram(def.accountTool, withName);
    }
    if (rc != 0)
        return Failed("cannot create the user \"" + def.user + "\"");
    if (LookUpAccount(def, account) != 1)
        return Failed("the user \"" + def.user + "\" was created but cannot be found");
    return Ok();
}

ServiceResult GiveToAccount(const ServiceDefinition &def, const ServiceAccount &account)
{
    fs::path exe = def.executable.empty() ? ExecutablePath() : def.executable;
    const fs::path state = StateDirOf(exe.parent_path());
    auto resolve = [&](const fs::path &p) { return p.is_absolute() ? p : state / p; };
    for (const fs::path &p : def.privateFiles) {
        const fs::path file = resolve(p);
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0 && errno == ENOENT)
            continue; // the service creates it, as its own user
        if (ServiceResult r = GiveOne(file, account, false); !r.ok)
            return r;
    }
    for (const fs::path &p : def.privateFolders) {
        const fs::path folder = resolve(p);
        std::error_code ec;
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return Failed("cannot create " + folder.string() + ": " + std::strerror(errno));
        // A folder already the account's holds what the service made there:
        // root does not walk a tree the account may rearrange under it.
        struct stat st {};
        const bool accountsAlready =
            ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == account.uid;
        if (!accountsAlready) {
            fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end;
            for (; !ec && it != end; it.increment(ec)) {
                const fs::file_status entry = it->symlink_status(ec);
                if (ec)
                    break;
                struct stat inner {};
                if (fs::is_directory(entry) && ::lstat(it->path().c_str(), &inner) == 0 && inner.st_uid == account.uid)
                    it.disable_recursion_pending();
                if (ServiceResult r = GiveOne(it->path(), account, fs::is_directory(entry)); !r.ok)
                    return r;
            }
            if (ec)
                return Failed("cannot read " + folder.string() + ": " + ec.message());
        }
        if (ServiceResult r = GiveOne(folder, account, true); !r.ok)
            return r;
    }
    return Ok();
}

bool IsServiceInstalled(const ServiceDefinition &def)
{
    std::error_code ec;
    return IsUnitToken(def.name) && fs::is_regular_file(UnitFilePath(def), ec);
}

ServiceResult InstallService(const ServiceDefinition &def)
{
    std::string text;
    if (ServiceResult r = BuildUnitText(def, text); !r.ok)
        return r;
    if (def.createUser) {
        ServiceAccount account;
        if (ServiceResult r = EnsureServiceAccount(def, account); !r.ok)
            return r;
        if (ServiceResult r = GiveToAccount(def, account); !r.ok)
            return r;
    }
    if (ServiceResult r = WriteUnitFile(UnitFilePath(def), text); !r.ok)
        return r;
    if (def.reload)
        return RunSystemctl(def, {"daemon-reload"});
    return Ok();
}

ServiceResult RemoveService(const ServiceDefinition &def)
{
    if (!IsServiceInstalled(def))
        return Failed("the service " + def.name + " is not installed");
    std::error_code ec;
    if (!fs::remove(UnitFilePath(def), ec))
        return Failed("cannot remove " + UnitFilePath(def).string() + ": " + ec.message());
    if (def.reload)
        return RunSystemctl(def, {"daemon-reload"});
    return Ok();
}

ServiceResult StartService(const ServiceDefinition &def)
{
    if (!IsUnitToken(def.name))
        return Failed("invalid service name");
    return RunSystemctl(def, {"start", def.name + ".service"});
}

ServiceResult StopService(const ServiceDefinition &def)
{
    if (!IsUnitToken(def.name))
        return Failed("invalid service name");
    return RunSystemctl(def, {"stop", def.name + ".service"});
}

int RunProgram(const fs::path &program, const std::vector<std::string> &args)
{
    std::string prog = program.string();
    std::vector<char *> argv;
    argv.push_back(prog.data());
    std::vector<std::string> copy = args;
    for (std::string &a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, prog.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool StartedBySystemd()
{
    const char *id = std::getenv("INVOCATION_ID");
    return id && *id;
}

RunMode ResolveRunMode(bool forceConsole)
{
    return (!forceConsole && StartedBySystemd()) ? RunMode::Systemd : RunMode::Console;
}

void RequestServiceStop() { OnStopSignal(0); }

RunOutcome RunService(const ServiceHooks &hooks, const RunOptions &options)
{
    SingleInstance instance;
    if (!options.lockFile.empty()) {
        std::string why;
        if (!instance.Acquire(options.lockFile, &why)) {
            Log(LogLevel::Error, "another instance is running (" + options.lockFile.string() + ": " + why + ")");
            return RunOutcome::AlreadyRunning;
        }
    }

    if (!PrepareStopPipe()) {
        Log(LogLevel::Error, std::string("cannot create the stop pipe: ") + std::strerror(errno));
        return RunOutcome::StartFailed;
    }
    const int stopRead = g_stopReadFd;

    // Installed before start, so a stop request during start is kept and
    // acted on as soon as start returns.
    struct sigaction sa {
    }, oldInt{}, oldTerm{};
    sa.sa_handler = &OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, &oldInt);
    sigaction(SIGTERM, &sa, &oldTerm);

    // The stop pipe stays open (see g_stopFd).
    auto restore = [&] {
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGTERM, &oldTerm, nullptr);
    };

    int started = hooks.start ? hooks.start() : 0;
    if (started != 0) {
        restore();
        return RunOutcome::StartFailed;
    }

    const RunMode mode = ResolveRunMode(options.forceConsole);
    bool watchInput = mode == RunMode::Console && options.inputFd >= 0;
    // A terminal delivers each key at once and without echo, like a key read.
    struct termios savedTerm {};
    bool termChanged = false;
    if (watchInput && ::isatty(options.inputFd) && ::tcgetattr(options.inputFd, &savedTerm) == 0) {
        struct termios raw = savedTerm;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        termChanged = ::tcsetattr(options.inputFd, TCSANOW, &raw) == 0;
    }

    for (bool stop = false; !stop;) {
        struct pollfd fds[2] = {{stopRead, POLLIN, 0}, {options.inputFd, POLLIN, 0}};
        int n = ::poll(fds, watchInput ? 2 : 1, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Log(LogLevel::Error, std::string("waiting for a stop request failed: ") + std::strerror(errno));
            break;
        }
        if (fds[0].revents & POLLIN)
            break;
        if (watchInput && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buf[64];
            ssize_t got = ::read(options.inputFd, buf, sizeof buf);
            if (got > 0) {
                for (ssize_t i = 0; i < got; ++i)
                    if (buf[i] == 'q' || buf[i] == 'Q')
                        stop = true;
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                // No console input (closed or redirected from nothing): only
                // a signal can stop the service now.
                watchInput = false;
            }
        }
    }
    if (termChanged)
        ::tcsetattr(options.inputFd, TCSANOW, &savedTerm);

    if (hooks.stop)
        hooks.stop();
    restore();
    return RunOutcome::Stopped;
}

ServiceCommand ParseServiceCommand(std::string_view arg)
{
    static const std::pair<const char *, ServiceCommand> options[] = {
        {"-version", ServiceCommand::Version}, {"-install", ServiceCommand::Install},
        {"-delete", ServiceCommand::Delete},   {"-start", ServiceCommand::Start},
        {"-stop", ServiceCommand::Stop},       {"-console", ServiceCommand::Console},
    };
    for (const auto &[text, command] : options) {
        std::string_view option(text);
        if (arg.size() > option.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < arg.size() && same; ++i) {
            char c = arg[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            same = c == option[i];
        }
        if (same)
            return command;
    }
    return ServiceCommand::None;
}

namespace {
std::mutex g_testSystemLock;
ServiceSystemForTest g_testSystem;
} // namespace

void SetServiceSystemForTest(const ServiceSystemForTest &system)
{
    std::lock_guard guard(g_testSystemLock);
    g_testSystem = system;
}

void ApplyServiceSystemForTest(ServiceDefinition &def)
{
    ServiceSystemForTest system;
    {
        std::lock_guard guard(g_testSystemLock);
        system = g_testSystem;
    }
    // No test system: the definition stays as its program states it.
    if (system.unitDir.empty() && system.systemctl.empty() && system.accountTool.empty())
        return;
    if (!system.unitDir.empty())
        def.unitDir = system.unitDir;
    if (!system.systemctl.empty())
        def.systemctl = system.systemctl;
    // A test's install makes an account only through its stand-in tool,
    // never a real one.
    def.accountTool = system.accountTool;
    def.createUser = def.createUser && !system.accountTool.empty();
}

} // namespace plexa::os
