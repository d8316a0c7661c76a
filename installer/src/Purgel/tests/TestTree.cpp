/*
 * Builds a throwaway folder tree under the system's temporary folder and supplies the file, JSON
 * and process helpers that tests use on it. The constructor makes the folders, Folders() hands the
 * same paths over as a purgel::UserFolders, and the destructor deletes everything below the root.
 * Start forks a program and returns a Child that holds just its pid. Child has no destructor that
 * reaps, so a started process stays until Wait is called on it.
 */
#include "TestTree.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <thread>

namespace purgeltest {

TestTree::TestTree()
{
    // mkdtemp overwrites the six X characters in place, so the string must be writable and holds
    // the real path afterwards.
    std::string pattern = (fs::temp_directory_path() / "purgel-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    // Symbolic links in the temporary path are resolved here, so that paths built from root match
    // resolved ones.
    root = fs::canonical(pattern);
    install = root / "inst";
    home = root / "home";
    desktop = home / "Desktop";
    configHome = home / ".config";
    dataHome = home / ".local" / "share";
    applications = dataHome / "applications";
    outside = root / "outside";
    for (const fs::path &p : {install, desktop, configHome, applications, outside})
        fs::create_directories(p);
}

TestTree::~TestTree()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(root, ec);
}

purgel::UserFolders TestTree::Folders() const
{
    purgel::UserFolders f;
    f.home = home;
    f.desktop = desktop;
    f.applications = applications;
    // Just a path: the constructor does not create this folder.
    f.systemApplications = root / "system-applications";
    f.settingsFile = settingsFile();
    f.protectedFolders = {desktop, dataHome, applications, configHome, "/usr/bin", "/usr/share"};
    return f;
}

void TestTree::Write(const fs::path &file, const std::string &text)
{
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string TestTree::Read(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void TestTree::WriteDesktopEntry(const fs::path &file, const fs::path &program)
{
    Write(file, "[Desktop Entry]\nType=Application\nName=Plexa\nExec=" + program.string() + " %U\n");
}

// Quotes and backslashes get a backslash in front: the items a"b and c give ["a\"b", "c"], and no
// items give [].
std::string JsonList(const std::vector<std::string> &items)
{
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i)
            out += ", ";
        out += '"';
        for (char c : items[i]) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "]";
}

// Polls every 5 ms. An exit gives its code, a signal gives 128 plus its number, so SIGTERM (15)
// gives 143. The pid is reset once reaped, so a second call returns -1.
int Child::Wait(std::chrono::milliseconds limit)
{
    if (pid <= 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        int status = 0;
        const pid_t r = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
        if (r == pid) {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        // The blocking waitpid after the kill reaps the child, so no zombie remains.
        if (r < 0 || std::chrono::steady_clock::now() >= deadline) {
            ::kill(static_cast<pid_t>(pid), SIGKILL);
            ::waitpid(static_cast<pid_t>(pid), &status, 0);
            pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool Child::Running() const
{
    if (pid <= 0)
        return false;
    int status = 0;
    // A zombie has ended: look at its state without reaping it.
    siginfo_t info{};
    // WNOWAIT leaves the exit status for a later Wait. With WNOHANG and nothing to report, si_pid
    // stays 0, which means still running.
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return false;
    (void)status;
    return info.si_pid == 0;
}

// A failed fork leaves pid at -1, which Wait and Running treat as no process. A failed exec shows
// up as exit code 127.
Child Start(const fs::path &program, const std::vector<std::string> &args, const std::vector<std::string> &env,
            const fs::path &errFile)
{
    std::vector<std::string> argvText{program.string()};
    argvText.insert(argvText.end(), args.begin(), args.end());
    // These pointers refer into argvText, which must not change until execv has run.
    std::vector<char *> argv;
    for (std::string &a : argvText)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText = env;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // putenv keeps the pointer instead of copying, so the strings have to live until execv.
        for (std::string &e : envText)
            ::putenv(e.data());
        if (!errFile.empty()) {
            const int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) {
                ::dup2(fd, STDERR_FILENO);
                ::close(fd);
            }
        }
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Child child;
    child.pid = pid;
    return child;
}

void CopyStandInClient(const fs::path &file)
{
    fs::create_directories(file.parent_path());
    // The running copy has `file` as its executable path, so a search by executable can find it.
    fs::copy_file("/bin/sleep", file, fs::copy_options::overwrite_existing);
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

} // namespace purgeltest
