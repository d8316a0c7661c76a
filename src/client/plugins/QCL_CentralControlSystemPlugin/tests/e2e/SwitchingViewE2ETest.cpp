// The central-control chain end to end, inside a network namespace of the
// test's own (the simulated host answers from the fixed port 8932 to 7999):
// the real master in a runtime copy holding a test "CentralCmd.xml" (light
// on and set value but no light off), a simulated host on 127.0.0.2:5000,
// the client core logged in as the administrator. The pane's Add and the
// host dialog add "Room 1" (one add of type 4116 with a new id, the row
// with the push); view/modify and the channel list add two lights, a
// volume control, an air conditioner and a curtain (one modification); the
// switching view of that host opens on the volume page; the first light's
// switch sends one 0x8100 and the host receives the light-on bytes for
// unit 1; the master's push shows the tile on; open all sends one command
// per item; the air conditioner's INC and the curtain's PAUSE; close all is
// answered with a failure for the light-off the table lacks, the result
// window shows it and the tiles show their items from the opening.
// A unit n is the table's base byte + n - 1 (channel & 0xFFFF is the unit);
// an air conditioner's set value is its base + value - the range's minimum.
#include "CentralE2ESupport.h"
#include "CoreWallFixture.h"
#include "master_client.h"

#include "UiTestSupport.h"

#include "config/CentralConfigDlg.h"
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
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUISlider.h>
#include <devtest/simulators.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>

namespace central_view_e2e {

using namespace centralctl;

using central_e2e_support::Spin;
using central_e2e_support::Stored;

// The additions and modifications of resources the master's user-operation
// log keeps (it logs those this item names).
const char *kLoggedActions = "<item oid=\"UserLog\"><action><item>COMMAND_ADD_RESOURCE</item>"
                             "<item>COMMAND_MODIFY_RESOURCE</item></action></item>";

// The result windows shown (not yet closed).
std::vector<CErrorDlg *> ResultWindows()
{
    std::vector<CErrorDlg *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dlg = dynamic_cast<CErrorDlg *>(w); dlg && dlg->isVisible())
            found.push_back(dlg);
    return found;
}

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
    std::string ExtraServerItems() const override { return CoreWallE2E::ExtraServerItems() + kLoggedActions; }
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
        if (quiet)
            return {};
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
    std::unique_ptr<devtest::UdpDevice> host;
    std::atomic<bool> quiet{false}; // the host hears and answers nothing
    std::mutex lock;
    std::vector<std::string> heard;
    std::vector<std::unique_ptr<qsvtest::MasterClient>> probes;
};

TEST_F(SwitchingViewE2E, AddedThroughTheDialogsThenSwitchedFollowsPushesAndRestoresAFailure)
{
    RUN_IN_NETNS();
    const std::size_t adds = Logged(L"COMMAND_ADD_RESOURCE"), modifications = Logged(L"COMMAND_MODIFY_RESOURCE");
    CCentralControlSystemDlg pane;
    pane.show();
    int dialogFailures = 0;

    // The pane's Add: the host dialog with the model's grid, "Room 1".
    std::wstring id, checkedAddress;
    pane.runHostDialog = [&](int mode, const std::shared_ptr<CENTRAL_RESOURCE> &record) {
        EXPECT_EQ(mode, kHostAdd);
        auto d = central_e2e_support::OpenHostDialog(mode, record, dialogFailures);
        d->addressTaken = [&](const std::wstring &ctrl, const std::set<std::wstring> &) {
            checkedAddress = ctrl;
            return false;
        };
        ASSERT_NO_FATAL_FAILURE(central_e2e_support::FillRoom1(*d));
        ASSERT_TRUE(d->OnBnClickedOk());
        ASSERT_TRUE(Spin([&] { return d->result() == QDialog::Accepted; })) << "the master accepted the host";
        id = record->oid;
    };
    pane.OnMenuAdd();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(id.rfind(L"RT_CREATOR.", 0), 0u) << QString::fromStdWString(id).toStdString();
    EXPECT_FALSE(QUuid::fromString(QString::fromStdWString(id.substr(11))).isNull()) << "a UUID after the type";
    EXPECT_EQ(checkedAddress, L"CR-PGM3://127.0.0.2:5000");
    ASSERT_TRUE(Spin([&] { return pane.List()->FindResourceItem(id) >= 0; })) << "the row comes with the push";
    EXPECT_EQ(pane.List()->GetItemText(pane.List()->FindResourceItem(id), 0), L"Room 1");
    {
        auto added = Stored(id);
        ASSERT_TRUE(added);
        EXPECT_EQ(added->type, RT_CREATOR);
        EXPECT_EQ(static_cast<int>(RT_CREATOR), 0x1014);
        EXPECT_EQ(added->name, L"Room 1");
        EXPECT_EQ(added->model, L"CR-PGM3");
        EXPECT_EQ(added->ctrlstring, L"CR-PGM3://127.0.0.2:5000");
        EXPECT_EQ(added->extra.count(L"M.IPAddr"), 0u);
        EXPECT_EQ(added->extra.count(L"M.NetPort"), 0u);
        EXPECT_EQ(CentralItemCount(*added, CENTRAL_KIND_LIGHT) + CentralItemCount(*added, CENTRAL_KIND_CURTAIN), 0);
    }
    EXPECT_TRUE(Spin([&] { return Logged(L"COMMAND_ADD_RESOURCE") == adds + 1; })) << "one add";

    // View/modify: the channel list adds the five items through the
    // channel editor; the host's OK sends them.
    const int kinds[] = {CENTRAL_KIND_LIGHT, CENTRAL_KIND_LIGHT, CENTRAL_KIND_VOLUME, CENTRAL_KIND_AC,
                         CENTRAL_KIND_CURTAIN};
    bool channelsRan = false;
    pane.runHostDialog = [&](int mode, const std::shared_ptr<CENTRAL_RESOURCE> &record) {
        EXPECT_EQ(mode, kHostModify);
        auto d = central_e2e_support::OpenHostDialog(mode, record, dialogFailures);
        d->runChannels = [&](QWidget *owner, const std::shared_ptr<CENTRAL_RESOURCE> &clone) {
            CCentralConfigDlg list(clone, owner);
            list.show();
            std::size_t next = 0;
            list.editItem = [&](QWidget *o, std::shared_ptr<CENTRAL_BASE_INFO> item) -> std::shared_ptr<CENTRAL_BASE_INFO> {
                EXPECT_FALSE(item) << "a new item";
                const int kind = kinds[next++];
                const std::wstring name = CentralItemKindText(kind) + L" " +
                                          std::to_wstring(CentralItemCount(*clone, kind) + 1);
                // The air conditioner cools from 11: it shows 16 and INC sends 17.
                return central_e2e_support::EditNewItem(o, kind, name, 11);
            };
            for (std::size_t i = 0; i < std::size(kinds); ++i)
                list.OnBnClickedChannelAdd();
            EXPECT_EQ(list.List()->GetItemCount(), 5);
            channelsRan = true;
            return true; // the list's OK
        };
        d->OnBnClickedCentralConfig();
        ASSERT_TRUE(d->OnBnClickedOk());
        ASSERT_TRUE(Spin([&] { return d->result() == QDialog::Accepted; })) << "the master accepted the items";
    };
    pane.List()->SetItemState(pane.List()->FindResourceItem(id), ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    pane.OnMenuViewOrModify();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(channelsRan);
    ASSERT_TRUE(Spin([&] {
        auto s = Stored(id);
        return s && s->light.size() == 2 && s->curtain.size() == 1;
    })) << "the items come back with the push";
    EXPECT_TRUE(Spin([&] { return Logged(L"COMMAND_MODIFY_RESOURCE") == modifications + 1; })) << "one modification";
    EXPECT_EQ(Logged(L"COMMAND_ADD_RESOURCE"), adds + 1) << "still one add";
    EXPECT_EQ(Logged(L"COMMAND_MODIFY_RESOURCE"), modifications + 1) << "still one modification";
    EXPECT_EQ(dialogFailures, 0);
    auto room = Stored(id);
    ASSERT_TRUE(room);
    ASSERT_EQ(room->light.size(), 2u);
    EXPECT_EQ(room->light[0].channel, 65537);
    EXPECT_EQ(room->light[1].channel, 65538);
    EXPECT_EQ(room->volume.at(0).channel, 131073);
    EXPECT_EQ(room->AC.at(0).channel, 196609);
    EXPECT_EQ(room->AC.at(0).min, 11);
    EXPECT_EQ(room->AC.at(0).value, 16);
    EXPECT_EQ(room->curtain.at(0).channel, 262145);
    EXPECT_EQ(room->ctrlstring, L"CR-PGM3://127.0.0.2:5000");

    // The pane forwards the master's pushes to the view it opened; the
    // pushes reach the pane from the client core's message thread as the
    // plug-in's module hands them over (posted, the thread not held).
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
    std::shared_ptr<const CENTRAL_RESOURCE> opened; // the record the view opened on
    pane.makeControlView = [&](QWidget *owner, const std::shared_ptr<const CENTRAL_RESOURCE> &h) -> QDialog * {
        opened = h;
        view = new CCentralConfigOverallDlg(owner, h);
        // The view's own result window, counted.
        auto show = view->showResourceFailure;
        view->showResourceFailure = [&failures, show](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &l) {
            failures.push_back(code);
            show(code, l);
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
        ASSERT_TRUE(Spin([&] { return Heard("0E4416"); })) << "cooling set value 17 (the minimum 11 + 6); heard " << HeardText();
        view->Page(CENTRAL_KIND_CURTAIN)->Controls().at(0)->OnClickId(5);
        ASSERT_TRUE(Spin([&] { return Heard("0C0310"); })) << "curtain pause";
        ASSERT_TRUE(Spin([&] { return !view->RequestInFlight(); }));

        // Before close all the pushes have given every light, volume and
        // air-conditioner tile an item of its own: the lights and the
        // volume on, the air conditioner at 17.
        auto *light2 = dynamic_cast<CCentralDeviceLightCommControl *>(view->Page(CENTRAL_KIND_LIGHT)->Controls().at(1));
        auto *volume = dynamic_cast<CCentralDeviceVolumeControl *>(view->Page(CENTRAL_KIND_VOLUME)->Controls().at(0));
        auto *acTile = dynamic_cast<CCentralDeviceAirConditionerControl *>(ac);
        ASSERT_TRUE(light2 && volume && acTile);
        CCentralDeviceWidget *curtain = view->Page(CENTRAL_KIND_CURTAIN)->Controls().at(0);
        auto valueItem = [](CCentralDeviceWidget *w) {
            return dynamic_cast<const CENTRAL_BASE_VALUE_INFO *>(w->Item().get());
        };
        auto isOn = [&](CCentralDeviceWidget *w) { return valueItem(w) && valueItem(w)->open; };
        ASSERT_TRUE(Spin([&] {
            return isOn(light) && isOn(light2) && isOn(volume) && valueItem(acTile) && valueItem(acTile)->value == 17 &&
                   acTile->Slider()->value() == 17;
        })) << "the pushes of open all and INC: lights " << isOn(light) << isOn(light2) << ", volume " << isOn(volume)
             << ", air conditioner at " << (valueItem(acTile) ? valueItem(acTile)->value : -1) << " showing "
             << acTile->Slider()->value();
        EXPECT_TRUE(view->Page(CENTRAL_KIND_SCREEN)->Controls().empty()) << "Room 1 has no screen";
        std::map<CCentralDeviceWidget *, const CENTRAL_BASE_INFO *> before;
        for (CCentralDeviceWidget *w : {static_cast<CCentralDeviceWidget *>(light), static_cast<CCentralDeviceWidget *>(light2),
                                        static_cast<CCentralDeviceWidget *>(volume), ac, curtain})
            before[w] = w->Item().get();
        const std::size_t windowsBefore = ResultWindows().size();

        // Close all: the master sends what its table has, answers a failure
        // for the light-off it lacks, the result window shows it, and the
        // tiles go back to their items from the opening.
        QTest::mouseClick(view->Client()->findChild<QWidget *>(QStringLiteral("1103")), Qt::LeftButton);
        ASSERT_TRUE(Spin([&] { return !failures.empty() && !view->RequestInFlight(); }));
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_NE(failures[0] & 0xFFFFFFFFu, 0u);
        EXPECT_TRUE(Spin([&] { return Heard("0D0210") && Heard("0E0210") && Heard("0C0210"); })) << HeardText();
        EXPECT_FALSE(Heard("0A0210")) << "no light-off in the table";
        ASSERT_TRUE(Spin([&] { return ResultWindows().size() == windowsBefore + 1; })) << "the result window";
        for (CErrorDlg *dlg : ResultWindows())
            EXPECT_FALSE(dlg->SummaryText().empty()) << "the window says the request failed";
        for (CErrorDlg *dlg : ResultWindows())
            dlg->close();
        auto sameAsOpening = [&](CCentralDeviceWidget *w, const CENTRAL_BASE_VALUE_INFO &opening) {
            const CENTRAL_BASE_VALUE_INFO *shown = valueItem(w);
            return shown && shown->oid == opening.oid && shown->name == opening.name && shown->open == opening.open &&
                   shown->value == opening.value && shown->channel == opening.channel;
        };
        ASSERT_TRUE(opened);
        const std::pair<CCentralDeviceLightCommControl *, const CENTRAL_LIGHIT_INFO *> lights[] = {
            {light, &opened->light.at(0)}, {light2, &opened->light.at(1)}};
        for (const auto &[tile, opening] : lights) {
            SCOPED_TRACE(QString::fromStdWString(opening->name).toStdString());
            EXPECT_NE(tile->Item().get(), before[tile]) << "given its item again";
            EXPECT_TRUE(sameAsOpening(tile, *opening));
            EXPECT_EQ(tile->SwitchBox()->GetCheck(), opening->open);
            EXPECT_FALSE(tile->SwitchBox()->GetCheck());
        }
        EXPECT_NE(volume->Item().get(), before[volume]);
        EXPECT_TRUE(sameAsOpening(volume, opened->volume.at(0)));
        EXPECT_EQ(volume->SwitchBox()->GetCheck(), opened->volume.at(0).open);
        EXPECT_NE(ac->Item().get(), before[ac]);
        EXPECT_TRUE(sameAsOpening(ac, opened->AC.at(0)));
        const auto *acShown = dynamic_cast<const CENTRAL_AC_INFO *>(ac->Item().get());
        ASSERT_TRUE(acShown);
        EXPECT_EQ(acShown->tmode, opened->AC.at(0).tmode);
        EXPECT_EQ(acTile->Slider()->value(), 16) << "the opening's temperature, not the 17 the INC set";
        EXPECT_EQ(curtain->Item().get(), before[curtain]) << "the curtain tile keeps its look";
    });
    pane.List()->SetItemState(pane.List()->FindResourceItem(id), ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    poll.start();
    pane.OnMenuControl(); // runs the view modally until the steps above close it
    EXPECT_TRUE(ran);
}

// A light switched on while its host is gone (nothing listens on its
// address) or silent (it hears the command and answers nothing). The host
// speaks UDP and acknowledges no command: the master cannot tell either
// from a host that did as told, answers success and writes no failed row.
// What the operator sees is the light's state as the master knows it: the
// master's push gives the tile an item of its own, still off, so the switch
// goes back; no result window opens.
struct HostFault {
    const char *name;
    bool gone; // else silent
};

const HostFault kHostFaults[] = {{"HostGone", true}, {"HostSilent", false}};

class SwitchingViewFaultE2E : public SwitchingViewE2E, public ::testing::WithParamInterface<HostFault> {};

TEST_P(SwitchingViewFaultE2E, ALightSwitchedOnAHostThatDoesNotAnswerGoesBackOff)
{
    RUN_IN_NETNS();
    const HostFault &c = GetParam();
    auto room = std::make_shared<CENTRAL_RESOURCE>();
    room->oid = L"RT_CREATOR.e2e-room";
    room->type = RT_CREATOR;
    room->name = L"Room 2";
    room->model = L"CR-PGM3";
    room->ctrlstring = L"CR-PGM3://127.0.0.2:5000";
    CENTRAL_LIGHIT_INFO light;
    light.oid = L"light-1";
    light.name = L"Light 1";
    light.channel = 65537; // unit 1
    room->light.push_back(light);
    const TVK_RES_TYPE type = RT_CREATOR;
    std::wstring end;
    ASSERT_EQ(AddResourceSTL_s(&type, L"", {room}, end, e2e::kE2eWaitMs), e2e::Master(0));
    ASSERT_TRUE(Spin([&] {
        auto s = Stored(room->oid);
        return s && s->light.size() == 1;
    }));
    CCentralControlSystemDlg pane;
    pane.show();
    ASSERT_TRUE(Spin([&] { return pane.List()->FindResourceItem(room->oid) >= 0; }));

    static QPointer<CCentralControlSystemDlg> target;
    target = &pane;
    auto forward = [](MONITOR_EVENT *event, void *) {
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

    const std::size_t failedBefore = FailedLogRows().size();
    std::vector<std::uint64_t> failures;
    CCentralConfigOverallDlg *view = nullptr;
    pane.makeControlView = [&](QWidget *owner, const std::shared_ptr<const CENTRAL_RESOURCE> &h) -> QDialog * {
        view = new CCentralConfigOverallDlg(owner, h);
        auto show = view->showResourceFailure;
        view->showResourceFailure = [&failures, show](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &l) {
            failures.push_back(code);
            show(code, l);
        };
        return view;
    };
    bool ran = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &pane, [&] {
        if (ran || !view || !view->CurrentPage())
            return;
        ran = true;
        poll.stop();
        struct Closer {
            CCentralConfigOverallDlg *v;
            ~Closer() { v->reject(); }
        } closer{view};
        auto *tile = dynamic_cast<CCentralDeviceLightCommControl *>(view->Page(CENTRAL_KIND_LIGHT)->Controls().at(0));
        ASSERT_TRUE(tile);
        ASSERT_FALSE(tile->SwitchBox()->GetCheck());
        if (c.gone)
            host.reset();
        else
            quiet = true;
        const CENTRAL_BASE_INFO *clicked = tile->Item().get();
        QTest::mouseClick(view->Client()->findChild<QWidget *>(QStringLiteral("1107")), Qt::LeftButton);
        QTest::mouseClick(tile->SwitchBox(), Qt::LeftButton);
        ASSERT_TRUE(Spin([&] { return !view->RequestInFlight() && tile->Item().get() != clicked; }))
            << "the master's answer and its push";
        if (!c.gone) {
            EXPECT_TRUE(Spin([&] { return Heard("0A0110"); })) << "the silent host heard the light-on; " << HeardText();
        }
        EXPECT_TRUE(failures.empty()) << "the master answered success";
        EXPECT_FALSE(tile->SwitchBox()->GetCheck()) << "the light is shown off, as the master knows it";
        EXPECT_TRUE(ResultWindows().empty());
    });
    pane.List()->SetItemState(pane.List()->FindResourceItem(room->oid), ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    poll.start();
    pane.OnMenuControl();
    EXPECT_TRUE(ran);
    const auto stored = Stored(room->oid);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->light.size(), 1u);
    EXPECT_FALSE(stored->light[0].open) << "the store keeps the light off";
    EXPECT_EQ(FailedLogRows().size(), failedBefore) << "no failed row";
}

INSTANTIATE_TEST_SUITE_P(Host, SwitchingViewFaultE2E, ::testing::ValuesIn(kHostFaults),
                         [](const ::testing::TestParamInfo<HostFault> &i) { return std::string(i.param.name); });

} // namespace central_view_e2e
