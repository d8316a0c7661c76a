// The switching view end to end, inside a network namespace of the test's
// own (the simulated host answers from the fixed port 8932 to 7999): the
// real master in a runtime copy holding a test "CentralCmd.xml" (light on
// and set value but no light off), a simulated host on 127.0.0.2:5000, the
// client core logged in as the administrator. "Room 1" with two lights, a
// volume control, an air conditioner and a curtain is stored; its view
// opens on the volume page; the first light's switch sends one 0x8100 and
// the host receives the light-on bytes for unit 1; the master's push shows
// the tile on; open all sends one command per item; the air conditioner's
// INC and the curtain's PAUSE; close all is answered with a failure for the
// light-off the table lacks and the tiles show their items from the opening.
// A unit n is the table's base byte + n - 1 (channel & 0xFFFF is the unit);
// an air conditioner's set value is its base + value - the range's minimum.
#include "CoreWallFixture.h"
#include "master_client.h"

#include "UiTestSupport.h"

#include "config/CentralItems.h"
#include "config/CentralPlugin.h"
#include "control/CentralConfigOverallDlg.h"
#include "pane/CentralControlSystemDlg.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/MessageDispatch.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUISlider.h>
#include <devtest/simulators.h>

#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>

namespace central_view_e2e {

using namespace centralctl;

bool Spin(const std::function<bool()> &done, int timeoutMs = 20000) { return uitest::SpinUntil(done, timeoutMs); }

// Light on (unit in byte 2), set value; no light off. Curtains, volume and
// air conditioners: one byte of kind and action, the unit in byte 1.
const char *kCommands = R"(<?xml version="1.0"?>
<root><CentralCmd><CR-POWER8>
  <light>
    <item baseCmd="A0B1" count="2" action="CTRL_LIGHT_COMM_GET_STATUS_ALL"/>
    <item baseCmd="0A0110" count="3" indexByte="2" action="CTRL_LIGHT_COMM_ON"/>
    <item baseCmd="0A0310" count="3" indexByte="2" action="CTRL_LIGHT_COMM_SET_VALUE"/>
  </light>
  <curtain>
    <item baseCmd="0C0110" count="3" indexByte="2" action="CTRL_CURTAIN_OPEN"/>
    <item baseCmd="0C0210" count="3" indexByte="2" action="CTRL_CURTAIN_CLOSE"/>
    <item baseCmd="0C0310" count="3" indexByte="2" action="CTRL_CURTAIN_PAUSE"/>
  </curtain>
  <volume>
    <item baseCmd="0D0110" count="3" indexByte="2" action="CTRL_VOLUME_ON"/>
    <item baseCmd="0D0210" count="3" indexByte="2" action="CTRL_VOLUME_OFF"/>
    <item baseCmd="0D0310" count="3" indexByte="2" action="CTRL_VOLUME_UP"/>
    <item baseCmd="0D0410" count="3" indexByte="2" action="CTRL_VOLUME_DOWN"/>
    <item baseCmd="0D0510" count="3" indexByte="2" action="CTRL_VOLUME_MUTE"/>
    <item baseCmd="0D0610" count="3" indexByte="2" action="CTRL_VOLUME_UNMUTE"/>
    <item baseCmd="0D0710" count="3" indexByte="2" action="CTRL_VOLUME_SET_VALUE"/>
  </volume>
  <AC>
    <item baseCmd="0E0110" count="3" indexByte="2" action="CTRL_AC_ON"/>
    <item baseCmd="0E0210" count="3" indexByte="2" action="CTRL_AC_OFF"/>
    <item baseCmd="0E4410" count="3" indexByte="2" action="CTRL_AC_SET_VALUE"><tmode>0</tmode></item>
    <item baseCmd="0E4510" count="3" indexByte="2" action="CTRL_AC_SET_VALUE"><tmode>1</tmode></item>
    <item baseCmd="0E0510" count="3" indexByte="2" action="CTRL_AC_SET_TEMP_MODE_COOL"/>
    <item baseCmd="0E0610" count="3" indexByte="2" action="CTRL_AC_SET_TEMP_MODE_HEAT"/>
    <item baseCmd="0E0710" count="3" indexByte="2" action="CTRL_AC_SET_TEMP_MODE_DEHUM"/>
    <item baseCmd="0E0810" count="3" indexByte="2" action="CTRL_AC_SET_TEMP_MODE_FAN"/>
    <item baseCmd="0E0910" count="3" indexByte="2" action="CTRL_AC_SET_TEMP_MODE_AUTO"/>
  </AC>
</CR-POWER8></CentralCmd></root>)";

std::shared_ptr<CENTRAL_RESOURCE> Stored(const std::wstring &id)
{
    std::shared_ptr<TVK_RESOURCE> r;
    if (!FindLocalResourceDetailByID(RT_CREATOR, id, r))
        return nullptr;
    return std::dynamic_pointer_cast<CENTRAL_RESOURCE>(r);
}

class SwitchingViewE2E : public e2e::CoreWallE2E {
protected:
    void SetUp() override
    {
        // The outer run only starts the test again inside its namespace.
        if (!devtest::IsNamespaceChild())
            return;
        devtest::BringLoopbackUp();
        uitest::App();
        InitTVKExplorerHelper();
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        host = std::make_unique<devtest::UdpDevice>(5000, [this](const devtest::Bytes &in) { return Answer(in); },
                                                    "127.0.0.2");
        host->ReplyTo(7999, 8932);
        ASSERT_TRUE(host->Bound());
        ASSERT_NO_FATAL_FAILURE(CoreWallE2E::SetUp());
        ASSERT_NO_FATAL_FAILURE(
            ProbeUntilPushesArrive(probes, [](const std::function<bool()> &done, int ms) { Spin(done, ms); }));
    }
    void BeforeMasterStarts() override { std::ofstream(master.dir.path() / "CentralCmd.xml") << kCommands; }
    void TearDown() override
    {
        if (!devtest::IsNamespaceChild())
            return;
        CoreWallE2E::TearDown();
        host.reset();
        UninitTVKExplorerHelper();
    }
    // The host: the state query answers every unit off, a light-on '0' (on)
    // at byte 10; everything else is recorded and not answered.
    devtest::Bytes Answer(const devtest::Bytes &in)
    {
        {
            std::lock_guard<std::mutex> g(lock);
            heard.push_back(devtest::HexText(in));
        }
        std::string r(14, '-');
        if (devtest::HexText(in) == "A0B1") {
            r[10] = 'F';
            r[11] = 'F';
        } else if (in.size() == 3 && in[0] == 0x0A && in[1] == 0x01) {
            r[10] = '0';
        } else {
            return {};
        }
        return devtest::Bytes(r.begin(), r.end());
    }
    bool Heard(const std::string &hex)
    {
        std::lock_guard<std::mutex> g(lock);
        return std::find(heard.begin(), heard.end(), hex) != heard.end();
    }
    std::string HeardText()
    {
        std::lock_guard<std::mutex> g(lock);
        std::string out;
        for (const auto &h : heard)
            out += h + " ";
        return out;
    }
    // "Room 1" at 127.0.0.2:5000 with its five items, stored on the master.
    std::wstring AddRoom()
    {
        auto room = std::make_shared<CENTRAL_RESOURCE>();
        room->oid = MakeCentralItemID(RT_CREATOR);
        room->type = RT_CREATOR;
        room->name = L"Room 1";
        room->model = L"CR-PGM3";
        room->ctrlstring = L"CR-PGM3://127.0.0.2:5000";
        for (int kind : {CENTRAL_KIND_LIGHT, CENTRAL_KIND_LIGHT, CENTRAL_KIND_VOLUME, CENTRAL_KIND_AC,
                         CENTRAL_KIND_CURTAIN}) {
            auto item = NewCentralItem(kind);
            item->oid = MakeCentralItemID(RT_CREATOR);
            item->name = CentralItemKindText(kind) + L" " + std::to_wstring(CentralItemCount(*room, kind) + 1);
            AppendCentralItem(*room, *item);
        }
        const TVK_RES_TYPE type = RT_CREATOR;
        std::wstring end;
        EXPECT_EQ(AddResourceSTL(&type, L"", {room.get()}, end, 5000) & 0xFFFFFFFFu, 0u);
        EXPECT_TRUE(Spin([&] { return Stored(room->oid) != nullptr; })) << "the push brings the host";
        return room->oid;
    }

    std::unique_ptr<devtest::UdpDevice> host;
    std::mutex lock;
    std::vector<std::string> heard;
    std::vector<std::unique_ptr<qsvtest::MasterClient>> probes;
};

TEST_F(SwitchingViewE2E, SwitchesTheHostFollowsItsPushesAndRestoresAFailure)
{
    RUN_IN_NETNS();
    const std::wstring id = AddRoom();
    auto room = Stored(id);
    ASSERT_TRUE(room);
    ASSERT_EQ(room->light.size(), 2u);
    EXPECT_EQ(room->light[0].channel, 65537);
    EXPECT_EQ(room->light[1].channel, 65538);
    EXPECT_EQ(room->volume.at(0).channel, 131073);
    EXPECT_EQ(room->AC.at(0).channel, 196609);
    EXPECT_EQ(room->curtain.at(0).channel, 262145);

    // The pane forwards the master's pushes to the view it opened; the
    // pushes reach the pane from the client core's message thread as the
    // plug-in's module hands them over (posted, the thread not held).
    CCentralControlSystemDlg pane;
    pane.show();
    static QPointer<CCentralControlSystemDlg> target;
    target = &pane;
    static std::atomic<int> raised{0};
    auto forward = [](MONITOR_EVENT *event, void *) {
        ++raised;
        if (!event->in)
            return;
        CentralStateList records;
        for (const auto &m : *static_cast<const TVKMSG_LIST *>(event->in))
            records.push_back(m);
        QPointer<CCentralControlSystemDlg> to = target;
        QMetaObject::invokeMethod(
            to.data(), [to, records] { if (to) to->OnCentralControlState(records); }, Qt::QueuedConnection);
    };
    ASSERT_EQ(RegisterMonitorEvent(&EVENT_CENTRAL_CONTROL, nullptr, forward, nullptr), 0);
    struct Unregister {
        MONITOR_CALLBACK f;
        ~Unregister() { RemoveMonitorEvent(&EVENT_CENTRAL_CONTROL, f); }
    } unregister{forward};
    ASSERT_TRUE(Spin([&] { return pane.List()->FindResourceItem(id) >= 0; }));
    std::vector<std::uint64_t> failures;
    CCentralConfigOverallDlg *view = nullptr;
    pane.makeControlView = [&](QWidget *owner, const std::shared_ptr<const CENTRAL_RESOURCE> &h) -> QDialog * {
        view = new CCentralConfigOverallDlg(owner, h);
        view->showResourceFailure = [&](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &) {
            failures.push_back(code);
        };
        return view;
    };
    bool ran = false;
    // The steps run from the view's own loop once it shows its first page
    // (the selection is posted while the view is shown).
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &pane, [&] {
        if (ran || !view || !view->CurrentPage())
            return;
        ran = true;
        poll.stop();
        // Whatever fails below, the modal view ends.
        struct Closer {
            CCentralConfigOverallDlg *v;
            ~Closer() { v->reject(); }
        } closer{view};
        ASSERT_EQ(view->CurrentPage(), view->Page(CENTRAL_KIND_VOLUME));
        auto *light = dynamic_cast<CCentralDeviceLightCommControl *>(view->Page(CENTRAL_KIND_LIGHT)->Controls().at(0));
        ASSERT_TRUE(light);
        QTest::mouseClick(view->Client()->findChild<QWidget *>(QStringLiteral("1107")), Qt::LeftButton);
        QTest::mouseClick(light->SwitchBox(), Qt::LeftButton);
        const CENTRAL_BASE_INFO *clicked = light->Item().get();
        ASSERT_TRUE(Spin([&] { return Heard("0A0110"); })) << "the light-on bytes for unit 1; heard " << HeardText();
        ASSERT_TRUE(Spin([&] { return !view->RequestInFlight(); }));
        EXPECT_TRUE(failures.empty());
        // The master's push of the host's new state gives the tile a new item, on.
        ASSERT_TRUE(Spin([&] { return light->Item().get() != clicked; })) << "the push refreshes the tile; events " << raised.load();
        EXPECT_TRUE(light->SwitchBox()->GetCheck());

        // Open all: one command per item, each reaching the host.
        QTest::mouseClick(view->Client()->findChild<QWidget *>(QStringLiteral("1102")), Qt::LeftButton);
        for (const char *bytes : {"0A0111", "0D0110", "0E0110", "0C0110"})
            EXPECT_TRUE(Spin([&] { return Heard(bytes); })) << bytes;
        ASSERT_TRUE(Spin([&] { return !view->RequestInFlight(); }));
        EXPECT_TRUE(failures.empty());

        // The air conditioner's INC: set value 17 in cooling; the curtain's PAUSE.
        auto *ac = view->Page(CENTRAL_KIND_AC)->Controls().at(0);
        ac->OnClickId(13);
        ASSERT_TRUE(Spin([&] { return Heard("0E4411"); })) << "cooling set value 17 (the minimum 16 + 1); heard " << HeardText();
        view->Page(CENTRAL_KIND_CURTAIN)->Controls().at(0)->OnClickId(5);
        ASSERT_TRUE(Spin([&] { return Heard("0C0310"); })) << "curtain pause";
        ASSERT_TRUE(Spin([&] { return !view->RequestInFlight(); }));

        // Close all: the table has no light-off; the master says so and the
        // tiles go back to their items from the opening (the lights off).
        QTest::mouseClick(view->Client()->findChild<QWidget *>(QStringLiteral("1103")), Qt::LeftButton);
        ASSERT_TRUE(Spin([&] { return !failures.empty() && !view->RequestInFlight(); }));
        EXPECT_TRUE(Spin([&] { return Heard("0D0210") && Heard("0E0210") && Heard("0C0210"); }));
        EXPECT_FALSE(light->SwitchBox()->GetCheck());
    });
    pane.List()->SetItemState(pane.List()->FindResourceItem(id), ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    poll.start();
    pane.OnMenuControl(); // runs the view modally until the steps above close it
    EXPECT_TRUE(ran);
}

} // namespace central_view_e2e
