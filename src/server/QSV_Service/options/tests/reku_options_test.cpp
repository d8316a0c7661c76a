// Redundancy role and virtual address from the redundancy service's INI file.
#include "reku_options.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace qsv;

// Feeds a table of INI texts, one per row and one of them absent, to RekuServerRole and
// RekuVirtualIp and compares the role and address that come back.
TEST(RekuOptions, RoleAndVirtualAddressFromTheIniFile)
{
    struct Case {
        const char *what;
        const char *ini; // null: no file
        const wchar_t *role;
        const wchar_t *virtualIp;
    };
    // The two rows without an enable key differ in localip alone: unset, it gives an empty role
    // while the virtual address still comes back; set, it gives REKU_PRIMARY.
    const Case cases[] = {
        {"no file: primary, no address", nullptr, L"REKU_PRIMARY", L""},
        {"enabled standby", "[REKUSERVER]\nenable=TRUE\nprimer=0\nvirtualip=10.0.0.9\n", L"REKU_STANDBY", L"10.0.0.9"},
        {"switched off", "[REKUSERVER]\nenable=false\nvirtualip=10.0.0.9\n", L"", L""},
        {"no enable, a local address unset", "[REKUSERVER]\nlocalip=0.0.0.0\nvirtualip=10.0.0.9\npeerip=10.0.0.2\n",
         L"", L"10.0.0.9"},
        {"no enable, every address set", "[REKUSERVER]\nlocalip=10.0.0.1\nvirtualip=10.0.0.9\npeerip=10.0.0.2\n",
         L"REKU_PRIMARY", L"10.0.0.9"},
        {"virtual address unset", "[REKUSERVER]\nenable=true\nvirtualip=0.0.0.0\n", L"REKU_PRIMARY", L""},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        qsvtest::TempDir dir;
        const std::wstring ini = dir.wpath() + L"REKUServer.INI";
        // A null text skips the write, so both functions get a path where this test created
        // nothing.
        if (k.ini)
            qsvtest::WriteFile(dir.path() / "REKUServer.INI", k.ini);
        EXPECT_EQ(RekuServerRole(ini), k.role);
        EXPECT_EQ(RekuVirtualIp(ini), k.virtualIp);
    }
}
