// A test-only library that points a service program's command line at a
// test's own system. A test starts a service program (or `cmake --install`,
// which runs them) with this library in LD_PRELOAD and the paths in
// PLEXA_TEST_UNIT_DIR, PLEXA_TEST_SYSTEMCTL and PLEXA_TEST_ACCOUNT_TOOL
// (absolute paths; others are ignored). The programs themselves read no such setting:
// an installed program, started without this library, always acts on the
// real system.
//
// Loaded, the library leaves nothing of the real system in place: a unit
// folder or systemctl the test did not name becomes a path under /dev/null,
// where nothing can be written or run (the install fails and says so), and
// without a stand-in account tool no account is made and nothing changes
// owner. So a test that forgets a setting fails instead of acting on the
// machine it runs on.
#include <plexa_os/Service.h>

#include <cstdlib>
#include <filesystem>

namespace {

std::filesystem::path AbsoluteSetting(const char *variable, const char *otherwise = "")
{
    const char *v = std::getenv(variable);
    if (v == nullptr || v[0] != '/')
        return std::filesystem::path(otherwise);
    return std::filesystem::path(v);
}

__attribute__((constructor)) void PointAtTheTestSystem()
{
    plexa::os::ServiceSystemForTest system;
    system.unitDir = AbsoluteSetting("PLEXA_TEST_UNIT_DIR", "/dev/null/no-test-unit-folder");
    system.systemctl = AbsoluteSetting("PLEXA_TEST_SYSTEMCTL", "/dev/null/no-test-systemctl");
    system.accountTool = AbsoluteSetting("PLEXA_TEST_ACCOUNT_TOOL");
    plexa::os::SetServiceSystemForTest(system);
}

} // namespace
