// The few process facts the engine needs: where the host executable lives and
// the functions it exports for the libraries it loads.
#include "Engine_p.h"

#include <dlfcn.h>

namespace resdb {

std::filesystem::path ExecutableDir()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path())
        return std::filesystem::path(".");
    return exe.parent_path();
}

void* FindHostFunction(const char* name)
{
    // The host links with its symbols exported; a missing one is tolerated.
    return dlsym(RTLD_DEFAULT, name);
}

} // namespace resdb
