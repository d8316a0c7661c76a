// The devices' online probe of the run information (0xA0B1) with its hooks
// in place of the controllers, the resource manager and ICMP: a matrix
// reached through its device-control plug-in answers as the plug-in reports
// it; every other answer keeps its source.
#include "../handlers/hardware_handlers.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace qsv;

TEST(ProbeDeviceOnlineStatus, AMatrixWithoutAHostAnswersAsItsPluginReportsIt)
{
    struct Case {
        const char *what;
        int type;
        const wchar_t *ctrlstring;
        bool alive, plugin;
        int status;
    };
    const Case cases[] = {
        {"a matrix reached through its plug-in, on line", RT_MATRIX, L"", false, true, 1},
        {"a matrix reached through its plug-in, off line", RT_MATRIX, L"", false, false, 0},
        {"a matrix with a host: the alive check's answer", RT_MATRIX, L"tcp://10.9.9.9:4001", false, true, 0},
        {"a matrix the alive check finds", RT_MATRIX, L"tcp://10.9.9.9:4001", true, false, 1},
        {"a processor without a host", RT_PROCESSOR, L"", false, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto stored = std::make_shared<MATRIX_RESOURCE>();
        stored->oid = L"DEV.1";
        stored->type = c.type;
        stored->ctrlstring = c.ctrlstring;
        int asked = 0;
        ProbeHooks hooks;
        hooks.lookup = [&](int, const std::wstring &id) -> TVK_RESOURCE_PTR { return id == stored->oid ? stored : nullptr; };
        hooks.controllerOnline = [&](const std::wstring &) { return c.alive; };
        hooks.pingTimedOut = [](const std::string &, int) { return true; };
        hooks.pluginOnline = [&](const TVK_RESOURCE &d) {
            ++asked;
            EXPECT_EQ(d.oid, L"DEV.1");
            return c.plugin;
        };
        auto asking = std::make_shared<TVK_RESOURCE>();
        asking->oid = L"DEV.1";
        asking->type = c.type;
        std::list<DEVICE_ONLINESTATUS> out;
        ProbeDeviceOnlineStatus({asking}, out, hooks);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out.front().status, c.status);
        EXPECT_EQ(asked, c.type == RT_MATRIX && !c.alive && std::wstring(c.ctrlstring).empty() ? 1 : 0);
    }
}

} // namespace
