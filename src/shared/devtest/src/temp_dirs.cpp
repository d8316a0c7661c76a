// Owned temporary folders (see temp_dirs.h).
#include "devtest/temp_dirs.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <unistd.h>

namespace fs = std::filesystem;

namespace devtest {

namespace {

// OwnerOf parses what MakeOwnedTempDir writes after this mark, so the two must change together.
constexpr std::string_view kMark = "plexa-owned-";

// The owner's pid in an owned folder's name, 0 when the name is not one.
pid_t OwnerOf(const std::string &name)
{
    if (name.compare(0, kMark.size(), kMark) != 0)
        return 0;
    long pid = 0;
    std::size_t i = kMark.size();
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
        pid = pid * 10 + (name[i] - '0');
        // Stopping once the value passes 2^31 keeps a long run of digits from overflowing pid.
        if (pid > 1L << 31)
            return 0;
    }
    // Needs at least one digit and a dash after the digits: plexa-owned-12-x gives 12, while
    // plexa-owned--x and plexa-owned-12 give 0.
    if (i == kMark.size() || i >= name.size() || name[i] != '-')
        return 0;
    return static_cast<pid_t>(pid);
}

bool Alive(pid_t pid)
{
    // EPERM: the process exists under another user.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

int SweepOrphanedTempDirs(const fs::path &tempRoot)
{
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(tempRoot, ec), end; !ec && it != end; it.increment(ec)) {
        const pid_t owner = OwnerOf(it->path().filename().string());
        std::error_code kindEc;
        // is_directory follows links, so the is_symlink test is what keeps a link to a folder out
        // of the sweep.
        if (owner <= 0 || owner == ::getpid() || !it->is_directory(kindEc) || it->is_symlink(kindEc))
            continue;
        if (Alive(owner))
            continue;
        std::error_code removeEc;
        // On failure remove_all returns the largest uintmax_t, which is above 0, so the error code
        // has to be tested too.
        if (fs::remove_all(it->path(), removeEc) > 0 && !removeEc)
            ++removed;
    }
    return removed;
}

fs::path MakeOwnedTempDir(const std::string &prefix)
{
    std::error_code ec;
    const fs::path root = fs::temp_directory_path(ec);
    if (ec)
        return {};
    static std::once_flag swept;
    // One sweep per process, ahead of its first folder.
    std::call_once(swept, [&root] { SweepOrphanedTempDirs(root); });
    std::string pattern =
        (root / (std::string(kMark) + std::to_string(::getpid()) + "-" + prefix + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so pattern then holds the real path.
    if (!::mkdtemp(pattern.data()))
        return {};
    return pattern;
}

} // namespace devtest
