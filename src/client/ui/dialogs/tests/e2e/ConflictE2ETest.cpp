// The address-conflict question against the real master: devices added
// through the master's requests reach the client core's store, and
// TipCtrlIsSelected lists the devices that already use an address.
#include "CoreWallFixture.h"
#include "ResultTestSupport.h"
#include "UiTestSupport.h"
#include "master_client.h"

#include <QCL_PlexaExplorerHelper/Conversions.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_SoftwareUI/BaseDeviceInfoDlg.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QCL_SoftwareUI/WindowUtils.h>

#include <pugixml.hpp>

#include <QTest>

#include <atomic>

using namespace e2e;

namespace {

const wchar_t *kSecondProcessor = L"RT_PROCESSOR.e2e-second";
const wchar_t *kSerialProcessor = L"RT_PROCESSOR.e2e-serial";

// Plain copies of what the dialog showed, to be checked after it has ended. Rows are appended, so
// each question needs a fresh one; when no dialog runs, seen is false and the rest stays empty.
struct ShownDialog {
    bool seen = false;
    std::wstring message;
    std::vector<std::vector<std::wstring>> rows;
};

// Runs the question; the dialog, when one runs, is read and answered with
// its first (go on) or second (stop) button.
bool Ask(const std::wstring &ctrl, const std::set<std::wstring> &skip, bool stop, ShownDialog &shown)
{
    // Set inside the modal call, which returns only after the dialog has been answered. When no
    // dialog runs, stop has no effect and the result is what TipCtrlIsSelected gives by itself.
    bool answer = false;
    shown.seen = uitest::RunModal<CBaseDeviceInfoDlg>(
        [&] { answer = TipCtrlIsSelected(ctrl, nullptr, skip); },
        [&](CBaseDeviceInfoDlg *dlg) {
            shown.message = dlg->Label()->GetWindowText();
            CSUIListCtrl *list = dlg->List();
            for (int r = 0; r < list->GetItemCount(); ++r)
                shown.rows.push_back({list->GetItemText(r, 0), list->GetItemText(r, 1), list->GetItemText(r, 2)});
        },
        [stop](CBaseDeviceInfoDlg *dlg) { QTest::mouseClick(stop ? dlg->SecondButton() : dlg->FirstButton(), Qt::LeftButton); });
    return answer;
}

// Builds the rows the dialog should show for a found list: last device first, each as type, name
// and model. A resource that is not a BASE_DEVICE_RESOURCE gets an empty model.
std::vector<std::vector<std::wstring>> ReversedRows(const std::list<TVK_RESOURCE_PTR> &found)
{
    std::vector<std::vector<std::wstring>> rows;
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        auto device = std::dynamic_pointer_cast<BASE_DEVICE_RESOURCE>(*it);
        rows.push_back({DeviceType2LocalStr((*it)->type), (*it)->name, device ? device->model : L""});
    }
    return rows;
}

std::size_t Processors()
{
    std::list<TVK_RESOURCE_PTR> all;
    EnumLocalResourceByType(RT_PROCESSOR, all);
    return all.size();
}

// Atomic, so the callback may run on another thread than the test's. It is global because the
// callback is a plain function, and a test that uses it has to reset it first.
std::atomic<int> g_pushedAdds{0};
void OnPushedAdd(MONITOR_EVENT *, void *) { ++g_pushedAdds; }

// Only for failure messages: tells which processors the store held when a wait ran out.
std::string ProcessorIds()
{
    std::list<TVK_RESOURCE_PTR> all;
    EnumLocalResourceByType(RT_PROCESSOR, all);
    std::string out;
    for (const auto &r : all)
        out += QString::fromStdWString(r->oid).toStdString() + " ";
    return out;
}

// The explorer helper encloses the base fixture: it is started before CoreWallE2E::SetUp and ended
// after CoreWallE2E::TearDown, so it is there for as long as the base fixture works.
class ConflictE2E : public CoreWallE2E {
protected:
    void SetUp() override
    {
        uitest::App();
        InitTVKExplorerHelper();
        // A fatal failure inside the base set-up only leaves that function; the macro makes this
        // one return too, instead of adding devices to a wall that did not come up.
        ASSERT_NO_FATAL_FAILURE(CoreWallE2E::SetUp());
        // A second processor on the simulator's host and port, and one on a
        // serial port of a loop-back relay.
        const TVK_RES_TYPE type = RT_PROCESSOR;
        std::wstring end;
        ASSERT_EQ(AddResourceSTL_s(&type, L"",
                                   {demo::ProcessorRecord(kSecondProcessor, kE2eSignal, sim.Port(), L"Second ORV")}, end,
                                   kE2eWaitMs),
                  Master(0));
        auto serial = demo::ProcessorRecord(kSerialProcessor, kE2eSignal, sim.Port(), L"Serial ORV");
        // Replaces the control string the record was made with, so this processor does not count
        // as a user of Address(): the store holds three processors but only two of them clash
        // there.
        serial->ctrlstring = L"HAlvo://127.0.0.5/COM=3";
        ASSERT_EQ(AddResourceSTL_s(&type, L"", {serial}, end, kE2eWaitMs), Master(0));
        // The master's answer does not mean the store has the devices yet, so the count is polled:
        // the demo processor and the two added here.
        ASSERT_TRUE(WaitUntil([] { return Processors() >= 3; }, 30000)) << "in the store: " << ProcessorIds();
    }
    void TearDown() override
    {
        CoreWallE2E::TearDown();
        UninitTVKExplorerHelper();
    }
    std::wstring Address() const { return L"TCP://127.0.0.1:" + std::to_wstring(sim.Port()); }
};

} // namespace

TEST_F(ConflictE2E, DevicesOnTheAddressAreListedAndTheAnswerDecides)
{
    std::wstring host;
    int port = -1;
    std::list<TVK_RESOURCE_PTR> found;
    // The two found are the demo processor and the second one. The list is kept in the order the
    // check gave it, as ReversedRows derives the dialog's rows from it.
    ASSERT_EQ(CheckCtrlString(Address(), host, port, found, {}), 3);
    ASSERT_EQ(found.size(), 2u);

    // Both buttons are tried on the same address: the first has to give false (go on), the second
    // true (stop).
    for (bool stop : {false, true}) {
        ShownDialog shown;
        EXPECT_EQ(Ask(Address(), {}, stop, shown), stop);
        ASSERT_TRUE(shown.seen);
        // Reverse list order: type, name, model.
        EXPECT_EQ(shown.rows, ReversedRows(found));
        EXPECT_NE(shown.message.find(L"127.0.0.1"), std::wstring::npos);
        EXPECT_NE(shown.message.find(std::to_wstring(sim.Port())), std::wstring::npos);
    }
    // With the clashing devices left out no dialog runs and the answer is "go on".
    ShownDialog none;
    // Stop is passed on purpose: if a dialog did run, it would be answered with the second button
    // and the result would be true, so a false here cannot come from a click.
    EXPECT_FALSE(Ask(Address(), {kE2eProcessor, kSecondProcessor}, true, none));
    EXPECT_FALSE(none.seen);
    // An address nobody uses: no dialog either.
    EXPECT_FALSE(Ask(L"TCP://127.0.0.1:1", {}, true, none));
    EXPECT_FALSE(none.seen);
}

TEST_F(ConflictE2E, ASerialPortOnALoopBackHostShowsThePortWithoutTheHost)
{
    ShownDialog shown;
    // The stored string has no "&setting=9600", yet its device is found: the match rests on the
    // port, not on the whole text being equal. The two TCP processors stay out, which leaves one
    // row.
    EXPECT_TRUE(Ask(L"HAlvo://127.0.0.5/COM=3&setting=9600", {}, true, shown));
    ASSERT_TRUE(shown.seen);
    ASSERT_EQ(shown.rows.size(), 1u);
    EXPECT_EQ(shown.rows[0][1], L"Serial ORV");
    EXPECT_NE(shown.message.find(L"3"), std::wstring::npos);
    EXPECT_EQ(shown.message.find(L"@"), std::wstring::npos) << QString::fromStdWString(shown.message).toStdString();
}

TEST_F(ConflictE2E, ADeviceDeletedByASecondClientLeavesTheNextCheck)
{
    qsvtest::MasterClient other;
    ASSERT_TRUE(other.Connect(master.port));
    ASSERT_EQ(*other.Login("admin", pugi::as_utf8(kAdminPwd)).status, Master(0));
    // The client core's message session logs in after its login returned:
    // changes go out only once pushes reach this client (a group added by the
    // second client comes back as a pushed message).
    g_pushedAdds = 0;
    // Registered before the first probe goes out, so that its push cannot be missed.
    RegisterMonitorEvent(&EVENT_RESOURCE_ADDED, nullptr, &OnPushedAdd, nullptr);
    // Up to 30 rounds, each waiting at most a second for a push, and ending with the first one.
    // Every round adds a group with its own oid (probe0, probe1, ...), so no round repeats a
    // record that is already there.
    for (int i = 0; i < 30 && g_pushedAdds == 0; ++i) {
        const std::string probe = "<request version=\"1\"><record><item type=\"RT_SIGNAL\" detail=\"false\" "
                                  "groupid=\"\"><group><item type=\"RT_GROUP\" oid=\"RT_GROUP.probe" +
                                  std::to_string(i) + "\" name=\"probe" + std::to_string(i) +
                                  "\"/></group></item></record></request>";
        auto added = other.Request(0x2006, probe);
        ASSERT_TRUE(added.status) << added.xml;
        ASSERT_EQ(*added.status, Master(0)) << added.xml;
        WaitUntil([] { return g_pushedAdds > 0; }, 1000);
    }
    RemoveMonitorEvent(&EVENT_RESOURCE_ADDED, &OnPushedAdd);
    // Stops here if no round brought a push; otherwise the deletion below would only fail after
    // its own long wait, with a less telling message.
    ASSERT_GT(g_pushedAdds.load(), 0) << "pushed messages never reached the client core";
    const std::string body = "<request version=\"1\"><record><item type=\"RT_PROCESSOR\" oid=\"" +
                             pugi::as_utf8(kSecondProcessor) + "\"/></record></request>";
    auto r = other.Request(0x2008, body);
    ASSERT_TRUE(r.status) << r.xml;
    ASSERT_EQ(*r.status, Master(0)) << r.xml;
    // Three processors less the deleted one. The probe groups are of another type and do not
    // change this count.
    ASSERT_TRUE(WaitUntil([] { return Processors() == 2; }, 30000)) << "in the store: " << ProcessorIds();
    ShownDialog shown;
    // The first button gives false, the same as when no dialog runs, so seen is what proves that
    // the question was asked. The demo processor is the only one left on the address, as the
    // serial one is not on it.
    EXPECT_FALSE(Ask(Address(), {}, false, shown));
    ASSERT_TRUE(shown.seen);
    ASSERT_EQ(shown.rows.size(), 1u);
    EXPECT_EQ(shown.rows[0][1], demo::kProcessorName);
}
