// A test-only library that points a service program's command line at a
// test's own system. A test starts a service program (or `cmake --install`,
// which runs them) with this library in LD_PRELOAD and the paths in
// PLEXA_TEST_UNIT_DIR, PLEXA_TEST_SYSTEMCTL and PLEXA_TEST_ACCOUNT_TOOL
// (absolute paths; others are ignored). The programs themselves read no such setting:
// an installed program, started without this library, always acts on the
// real system.
#include <plexa_os/Service.h>

#include <cstdlib>
#include <filesystem>

namespace {

std::filesystem::path AbsoluteSetting(const char *variable)
{
    const char *v = std::getenv(variable);
    if (v == nullptr || v[0] != '/')
        return {};
    return std::filesystem::path(v);
}

__attribute__((constructor)) void PointAtTheTestSystem()
{
    plexa::os::ServiceSystemForTest system;
    system.unitDir = AbsoluteSetting("PLEXA_TEST_UNIT_DIR");
    system.systemctl = AbsoluteSetting("PLEXA_TEST_SYSTEMCTL");
    system.accountTool = AbsoluteSetting("PLEXA_TEST_ACCOUNT_TOOL");
    plexa::os::SetServiceSystemForTest(system);
}

} // namespace
