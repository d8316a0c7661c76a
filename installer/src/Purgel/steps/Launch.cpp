#include "steps/Launch.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace purgel {

std::vector<std::string> SplitParameters(const std::string &line)
{
    std::vector<std::string> args;
    std::string current;
    bool inQuotes = false;
    bool hasArg = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
            current.push_back('"');
            hasArg = true;
            ++i;
        } else if (c == '"') {
            inQuotes = !inQuotes;
            hasArg = true;
        } else if ((c == ' ' || c == '\t') && !inQuotes) {
            if (hasArg)
                args.push_back(current);
            current.clear();
            hasArg = false;
        } else {
            current.push_back(c);
            hasArg = true;
        }
    }
    if (hasArg)
        args.push_back(current);
    return args;
}

long StartProgram(const std::string &program, const std::vector<std::string> &args, const std::string &workingDir,
                  int *error)
{
    *error = 0;
    if (program.empty()) {
        *error = ENOENT;
        return -1;
    }
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    // The child reports a failed chdir or exec through this pipe; a
    // successful exec closes it unread.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        *error = errno;
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        *error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return -1;
    }
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        int code = 0;
        if (!workingDir.empty() && ::chdir(workingDir.c_str()) != 0) {
            code = errno;
        } else {
            // No descriptor but the standard three and the report pipe
            // (close-on-exec) reaches the program.
            for (int fd = 3; fd < report[1]; ++fd)
                ::close(fd);
            ::syscall(SYS_close_range, static_cast<unsigned>(report[1]) + 1, UINT_MAX, 0u);
            if (program.find('/') != std::string::npos)
                ::execv(program.c_str(), argv.data());
            else
                ::execvp(program.c_str(), argv.data());
            code = errno;
        }
        (void)!::write(report[1], &code, sizeof code);
        ::_exit(127);
    }
    ::close(report[1]);
    int code = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &code, sizeof code);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof code)) {
        ::waitpid(pid, nullptr, 0);
        *error = code;
        return -1;
    }
    return pid;
}

} // namespace purgel
