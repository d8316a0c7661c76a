// Executable location and per-user folders (see Paths.h).
#include <plexa_os/Paths.h>

#include <cstdlib>
#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace plexa::os {
namespace {

// An unset, empty or relative value all come back as an empty path, so callers fall through to
// their next choice with a single empty() test. HOME=data, for example, counts as no HOME at all.
fs::path AbsoluteEnv(const char *name)
{
    const char *value = std::getenv(name);
    if (!value || !*value)
        return {};
    fs::path p(value);
    return p.is_absolute() ? p : fs::path();
}

fs::path HomeDir()
{
    if (fs::path home = AbsoluteEnv("HOME"); !home.empty())
        return home;
    struct passwd pw {};
    struct passwd *result = nullptr;
    char buffer[4096];
    // getpwuid_r can return 0 and still leave result null when the user has no entry, hence both
    // tests. pw_dir points into the local buffer; building the returned path copies the text
    // before the buffer goes away.
    if (getpwuid_r(geteuid(), &pw, buffer, sizeof buffer, &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return {};
}

} // namespace

fs::path ExecutablePath()
{
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : p;
}

fs::path ExecutableDir() { return ExecutablePath().parent_path(); }

fs::path StateDirOf(const fs::path &programFolder)
{
    if (programFolder.empty())
        return {};
    const fs::path state = programFolder / kStateFolderName;
    struct stat st {};
    // lstat does not follow links, so a symbolic link with this name is passed over and the
    // program folder itself is used.
    if (::lstat(state.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return state;
    return programFolder;
}

fs::path StateDir() { return StateDirOf(ExecutableDir()); }

fs::path ModuleDir(const void *address)
{
    Dl_info info{};
    if (!address || dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname)
        return {};
    std::error_code ec;
    // The loader may report a relative name, which is completed here against the current
    // directory.
    fs::path file = fs::absolute(info.dli_fname, ec);
    return ec ? fs::path() : file.parent_path();
}

const void *ModuleBase(const void *address)
{
    Dl_info info{};
    if (!address || dladdr(address, &info) == 0)
        return nullptr;
    return info.dli_fbase;
}

fs::path LocalAppDataDir()
{
    if (fs::path xdg = AbsoluteEnv("XDG_DATA_HOME"); !xdg.empty())
        return xdg;
    // Without the empty test, an unknown home would yield the relative path .local/share.
    fs::path home = HomeDir();
    return home.empty() ? fs::path() : home / ".local" / "share";
}

fs::path RuntimeDir()
{
    if (fs::path xdg = AbsoluteEnv("XDG_RUNTIME_DIR"); !xdg.empty())
        return xdg;
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : tmp;
}

bool IsPlainFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // A string_view can carry a zero byte in its middle, where a C file call would cut the name
    // short.
    for (char c : name)
        if (c == '/' || c == '\0')
            return false;
    return true;
}

} // namespace plexa::os
