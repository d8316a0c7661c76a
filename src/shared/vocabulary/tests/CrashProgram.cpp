// A program that crashes on purpose, for the crash-handler test. It installs
// the handler, then dies the way its first argument says:
//   segv | abort | throw | exit (no crash)
// A second argument "replace" installs a second callback over the first.
// The callbacks write "first" or "second" into "callback.txt" beside the
// executable, with async-signal-safe calls only. "installed.txt" records
// whether the handler could be installed.
#include <QSV_CommonHelper/CrashDump.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

char g_marker[4096];

void writeMarker(const char *text)
{
    const int fd = ::open(g_marker, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        ssize_t ignored = ::write(fd, text, std::strlen(text));
        (void)ignored;
        ::close(fd);
    }
}

void firstCallback() { writeMarker("first"); }
void secondCallback() { writeMarker("second"); }

} // namespace

int main(int argc, char **argv)
{
    // Crashing is the point here: no core file wherever the test runs.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);

    const std::string mode = argc > 1 ? argv[1] : "exit";
    const bool replace = argc > 2 && std::strcmp(argv[2], "replace") == 0;

    std::string dir;
    w2utf8(GetModulePath()->c_str(), static_cast<int>(GetModulePath()->size()), dir);
    const std::string marker = dir + "callback.txt";
    std::strncpy(g_marker, marker.c_str(), sizeof g_marker - 1);

    bool installed = SetToplevelException(&firstCallback);
    if (replace)
        installed = SetToplevelException(&secondCallback) && installed;
    {
        const std::string path = dir + "installed.txt";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ssize_t ignored = ::write(fd, installed ? "1" : "0", 1);
            (void)ignored;
            ::close(fd);
        }
    }

    if (mode == "segv") {
        volatile int *volatile p = nullptr;
        *p = 1;
    } else if (mode == "abort") {
        std::abort();
    } else if (mode == "throw") {
        throw std::runtime_error("nobody catches this");
    }
    return 0;
}
