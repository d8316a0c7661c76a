// The signal-path sheet end to end: the real master with the demo processor
// on the text-protocol simulator, the sheet opened through the wall
// manager's signal-path menu item; the stored input shown, the processor's
// ports refreshed from the simulator, an input wired to the demo signal and
// stored on the master, and a master that stops answering during Apply
// (the failure window, the sheet usable, the rows as edited).
#include "WallConfigE2EFixture.h"

#include "core/ResourceSelectDlg.h"
#include "core/WallResourceMgr.h"
#include "signal_paths/SPathSheet.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PluginKit/ResImageList.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <plexa_sqlite/CppSQLite3.h>

#include <QLabel>

#include <cwchar>
#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include "e2e_demo_wall.h"

namespace {

using namespace wallcfg_e2e;
using namespace wallmgr::spath;

class SPathE2E : public WallConfigE2EBase {
protected:
    using WallConfigE2EBase::WallConfigE2EBase;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WallConfigE2EBase::SetUp());
        // The sheet is kept open here (the program's hook runs it modally).
        wallmgr::CWallResourceMgr::Instance()->Hooks().signalPathSheet = [this](QWidget *parent, bool readOnly) {
            sheet = std::make_unique<CSPathConfigSheet>(readOnly, parent);
            sheet->showResult = [this](const Outcome &o) { results.push_back(o.code); };
            sheet->show();
        };
    }
    void TearDown() override
    {
        sheet.reset();
        WallConfigE2EBase::TearDown();
    }
    CSPathConfigSheet &OpenFromMenu()
    {
        // The main menu item 1125, run as the program's menu runs a choice.
        bool listed = false;
        for (const auto &[id, text] : menu->Children(wallmgr::kMenuRoot, false))
            listed |= id == wallmgr::kSignalPathItem && text == wallmgr::Text(L"IDS_STR_SPATHSETTINGS");
        EXPECT_TRUE(listed);
        menu->tree.RunChoice(wallmgr::kMainMenu, wallmgr_test::MenuHost::Key(), wallmgr::kSignalPathItem);
        EXPECT_TRUE(sheet);
        EXPECT_TRUE(Spin([&] { return sheet && !sheet->Loading() && !sheet->Busy(); }));
        return *sheet;
    }
    // The row's type "signal" and that signal through the picker.
    static void WireSignal(CSPathPageBase *page, int row, const std::shared_ptr<TVK_RESOURCE> &signal)
    {
        page->RowRecord(row)->connType = RT_SIGNAL;
        page->pick = [signal](int, const std::set<int32_t> &, const std::wstring &, bool,
                              std::list<std::shared_ptr<TVK_RESOURCE>> &picked, std::wstring &) {
            picked = {signal};
            return true;
        };
        page->ChannelList()->selectionModel()->clearSelection();
        page->PickUpstream(row, CSPathPageBase::kColDevice);
    }
    // The row's type "signal" and the signal of that name chosen in the real
    // resource picker as a user does: its entry clicked and double-clicked.
    static void WireSignalInPicker(CSPathPageBase *page, int row, const std::wstring &name)
    {
        page->RowRecord(row)->connType = RT_SIGNAL;
        page->ChannelList()->selectionModel()->clearSelection();
        bool answered = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *dlg = qobject_cast<CDlgResourceSelect *>(QApplication::activeModalWidget());
            if (!dlg || answered || !dlg->Tree()->RootItem() || dlg->Tree()->Loading() || dlg->Filling())
                return;
            for (int r = 0; r < dlg->List()->GetItemCount(); ++r) {
                if (dlg->List()->GetItemText(r, 0) != name)
                    continue;
                answered = true;
                const QRect entry = dlg->List()->visualRect(dlg->List()->model()->index(r, 0));
                QTest::mouseClick(dlg->List()->viewport(), Qt::LeftButton, Qt::NoModifier, entry.center());
                QTest::mouseDClick(dlg->List()->viewport(), Qt::LeftButton, Qt::NoModifier, entry.center());
                return;
            }
        });
        poll.start(20);
        // Gives up (closing the picker) if the entry never shows.
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, [&] {
            if (auto *dlg = qobject_cast<CDlgResourceSelect *>(QApplication::activeModalWidget()))
                dlg->reject();
        });
        giveUp.start(20000);
        page->PickUpstream(row, CSPathPageBase::kColDevice);
        EXPECT_TRUE(answered) << "the picker listed the signal";
    }
    // The master logs the successes of resource changes to its user-operation log.
    std::string ExtraServerItems() const override
    {
        return WallConfigE2EBase::ExtraServerItems() +
               "<item oid=\"UserLog\"><action><item>COMMAND_MODIFY_RESOURCE</item></action></item>";
    }
    std::shared_ptr<PROCESSOR_RESOURCE> Stored()
    {
        const TVK_RES_TYPE type = RT_PROCESSOR;
        TVK_RESOURCE_PTR out;
        std::wstring end;
        if (GetResourceDetailByIDSTL(&type, e2e::kE2eProcessor, out, e2e::kE2eWaitMs, end) != qsvtest::Master(0))
            return nullptr;
        return std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(out);
    }

    std::unique_ptr<CSPathConfigSheet> sheet;
    std::vector<std::uint64_t> results;
};

TEST_F(SPathE2E, StoredInputRefreshAndApplyOnTheMaster)
{
    // A DVI signal: the picker offers input 1 (DVI-I) only signals it can
    // take, which the demo signal (HDMI) is not.
    auto dvi = std::make_shared<SIGNAL_RESOURCE>();
    dvi->type = RT_SIGNAL;
    dvi->oid = L"RT_SIGNAL.e2e-dvi";
    dvi->name = L"Desk DVI";
    dvi->output = 9;
    {
        std::wstring end;
        const TVK_RES_TYPE signalType = RT_SIGNAL;
        ASSERT_EQ(AddResourceSTL_s(&signalType, L"", {dvi}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
    }
    auto &s = OpenFromMenu();
    auto *page = s.ProcessorPage();
    ASSERT_GE(page->DeviceList()->count(), 1);
    EXPECT_EQ(page->DeviceList()->item(0)->text().toStdWString(), demo::kProcessorName);
    auto *list = page->ChannelList();
    ASSERT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(list->GetItemText(0, 0), L"05");
    EXPECT_EQ(list->GetItemText(0, 3), demo::kSignalName);

    // The simulator's inputs 1 and 5; input 5 keeps its signal.
    page->OnRefresh();
    ASSERT_TRUE(Spin([&] { return !s.Busy(); }));
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(0, 0), L"01");
    EXPECT_EQ(page->RowRecord(0)->connDevice, L"");
    EXPECT_EQ(page->RowRecord(1)->connDevice, e2e::kE2eSignal);

    // Input 1: type signal, the DVI signal chosen in the picker, Apply.
    const std::size_t modifiesBefore = Logged(L"COMMAND_MODIFY_RESOURCE");
    WireSignalInPicker(page, 0, dvi->name);
    EXPECT_EQ(page->RowRecord(0)->connDevice, dvi->oid);
    s.OnApply();
    ASSERT_TRUE(Spin([&] { return !s.Busy(); }));
    EXPECT_TRUE(results.empty());
    // One store request reached the master for the one changed processor.
    EXPECT_TRUE(Spin([&] { return Logged(L"COMMAND_MODIFY_RESOURCE") >= modifiesBefore + 1; }, 10000));
    EXPECT_EQ(Logged(L"COMMAND_MODIFY_RESOURCE"), modifiesBefore + 1);
    auto stored = Stored();
    ASSERT_TRUE(stored);
    std::map<std::uint32_t, std::list<SPATH_HEADWATER>> byChannel;
    for (const auto &in : stored->inport)
        byChannel[in.logicno] = in.headwater;
    ASSERT_EQ(byChannel.size(), 2u);
    ASSERT_EQ(byChannel[1].size(), 1u);
    EXPECT_EQ(byChannel[1].front().oid, dvi->oid);
    EXPECT_EQ(byChannel[1].front().type, RT_SIGNAL);
    ASSERT_EQ(byChannel[5].size(), 1u);
    EXPECT_EQ(byChannel[5].front().oid, e2e::kE2eSignal);
    EXPECT_FALSE(page->Modified());

    // Apply again: the processor equals the store's copy, nothing is sent.
    s.OnApply();
    ASSERT_TRUE(Spin([&] { return !s.Busy(); }));
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(Logged(L"COMMAND_MODIFY_RESOURCE"), modifiesBefore + 1);
}

// The administrator's road with an HDMI signal: input 1 of the
// processor is a DVI-I card (Dual-Link), which that signal cannot feed, nor
// a signal of any type the signal dialog offers. The chooser opened from the
// row's Device cell lists nothing and says so, naming the dialog's "Type"
// list and what to do instead, never a type the client cannot give.
TEST_F(SPathE2E, TheChooserSaysWhyNoSignalCanFeedTheDualLinkInput)
{
    // As the signal dialog adds one by default: HDMI, in the root group.
    auto pc = std::make_shared<SIGNAL_RESOURCE>();
    pc->type = RT_SIGNAL;
    pc->oid = L"RT_SIGNAL.e2e-site-pc";
    pc->name = L"Site PC";
    pc->output = 7;
    {
        std::wstring end;
        const TVK_RES_TYPE signalType = RT_SIGNAL;
        ASSERT_EQ(AddResourceSTL_s(&signalType, L"", {pc}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
    }
    auto &s = OpenFromMenu();
    auto *page = s.ProcessorPage();
    page->OnRefresh();
    ASSERT_TRUE(Spin([&] { return !s.Busy(); }));
    ASSERT_EQ(page->ChannelList()->GetItemCount(), 2);
    EXPECT_EQ(page->ChannelList()->GetItemText(0, 1), L"Dual-Link");
    page->RowRecord(0)->connType = RT_SIGNAL;
    page->ChannelList()->selectionModel()->clearSelection();
    QString note;
    int listed = -1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dlg = qobject_cast<wallmgr::CDlgResourceSelect *>(QApplication::activeModalWidget());
        if (!dlg || !dlg->Tree()->RootItem() || dlg->Tree()->Loading() || dlg->Filling() ||
            dlg->List()->GroupId().empty())
            return;
        note = dlg->List()->EmptyNote();
        listed = dlg->List()->GetItemCount();
        dlg->reject();
    });
    poll.start(20);
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [&] {
        if (auto *dlg = qobject_cast<wallmgr::CDlgResourceSelect *>(QApplication::activeModalWidget()))
            dlg->reject();
    });
    giveUp.start(20000);
    page->PickUpstream(0, CSPathPageBase::kColDevice);
    EXPECT_EQ(listed, 0) << "the demo's HDMI signal does not feed a Dual-Link input";
    EXPECT_TRUE(note.startsWith(QStringLiteral("No signal type the signal dialog offers can feed this input "
                                               "(Dual-Link): the \"Type\" of \"Signal source properties\" offers "
                                               "HDMI / HDMI-4K / VGA / DRGB / DP / IPVIDEO, and none of them fits.")))
        << note.toStdString();
    EXPECT_TRUE(note.contains(QStringLiteral("Tie the signal to an input whose format takes its type")))
        << note.toStdString();
    for (const char *never : {"HDMI-Loop", "MIX", "Signal type"})
        EXPECT_FALSE(note.contains(QLatin1String(never))) << never << ": " << note.toStdString();
    EXPECT_EQ(page->RowRecord(0)->connDevice, L"") << "nothing chosen";
}

// A user who is not the administrator, seeded in the master's store.
// A device list the master cannot read (its table renamed away by another
// connection) is no empty list: the matrix page's hint says the matrices
// could not be read and why; the processor page keeps its usual hint.
TEST_F(SPathE2E, AMatrixListTheMasterCannotReadIsSaidOnTheMatrixPage)
{
    {
        CppSQLite3DB db;
        db.open((master.dir.path() / "VResource" / "VResource.db").string().c_str());
        ASSERT_NO_THROW(db.execDML("ALTER TABLE RT_MATRIX RENAME TO RT_MATRIX_AWAY;"));
    }
    auto &s = OpenFromMenu();
    const QString hint = s.MatrixPage()->HintLabel()->text();
    EXPECT_TRUE(hint.startsWith(QStringLiteral("The matrices could not be read from the master: "))) << hint.toStdString();
    EXPECT_EQ(s.MatrixPage()->DeviceList()->count(), 0);
    EXPECT_FALSE(s.ProcessorPage()->HintLabel()->text().contains(QStringLiteral("could not be read")))
        << s.ProcessorPage()->HintLabel()->text().toStdString();
    EXPECT_EQ(s.ProcessorPage()->DeviceList()->count(), 1) << "the processors were read";
    CppSQLite3DB db;
    db.open((master.dir.path() / "VResource" / "VResource.db").string().c_str());
    db.execDML("ALTER TABLE RT_MATRIX_AWAY RENAME TO RT_MATRIX;");
}

class SPathViewerE2E : public SPathE2E {
protected:
    void BeforeMasterStarts() override { master.seedSql += qsvtest::SeedUserSql("viewer", "pw-viewer", true); }
};

TEST_F(SPathViewerE2E, AnotherUserSeesTheSheetReadOnly)
{
    ASSERT_NO_FATAL_FAILURE(LoginAs(L"viewer", L"pw-viewer"));
    const std::size_t modifiesBefore = Logged(L"COMMAND_MODIFY_RESOURCE");
    auto &s = OpenFromMenu();
    EXPECT_TRUE(s.ReadOnly());
    EXPECT_FALSE(s.OkButton()->isVisible());
    EXPECT_FALSE(s.ApplyButton()->isVisible());
    auto *page = s.ProcessorPage();
    EXPECT_TRUE(page->ChannelList()->IsReadOnly());
    EXPECT_FALSE(page->RefreshButton()->isEnabled());
    EXPECT_TRUE(s.MatrixPage()->ChannelList()->IsReadOnly());
    // An edit through the picker is refused and nothing is stored.
    ASSERT_EQ(page->ChannelList()->GetItemCount(), 1);
    {
        const std::wstring before = page->RowRecord(0)->connDevice;
        EXPECT_EQ(before, e2e::kE2eSignal);
        page->pick = [](int, const std::set<int32_t> &, const std::wstring &, bool,
                        std::list<std::shared_ptr<TVK_RESOURCE>> &, std::wstring &) {
            ADD_FAILURE() << "a read-only sheet opens no picker";
            return false;
        };
        page->PickUpstream(0, CSPathPageBase::kColDevice);
        EXPECT_EQ(page->RowRecord(0)->connDevice, before);
    }
    s.OnApply();
    ASSERT_TRUE(Spin([&] { return !s.Busy(); }));
    EXPECT_EQ(Logged(L"COMMAND_MODIFY_RESOURCE"), modifiesBefore);
}

// Two operators of limited rights, seeded in the master's store: one with
// the e2e wall and no signal, one with neither.
class SPathLimitedE2E : public SPathE2E {
protected:
    void BeforeMasterStarts() override
    {
        master.seedSql += qsvtest::SeedUserSql("wallonly", "pw-wallonly", true) +
                          qsvtest::SeedUserSql("nothing", "pw-nothing", true) +
                          "UPDATE RT_USER SET WALLOPTION = 1, SIGNALOPTION = 2 WHERE OID = 'RT_USER.wallonly';"
                          "UPDATE RT_USER SET WALLOPTION = 2, SIGNALOPTION = 2 WHERE OID = 'RT_USER.nothing';"
                          "INSERT INTO USER_WALL_RES (USERID, WALLID, START_COLUMN, START_ROW, END_COLUMN, END_ROW) "
                          "VALUES ('RT_USER.wallonly', 'RT_WALL.e2e', 0, 0, 0, 0);";
    }
};

TEST_F(SPathLimitedE2E, AnOperatorSeesOnlyWhatHisRightsReach)
{
    struct Case {
        const wchar_t *name, *password;
        int processors, rows;
    } cases[] = {
        // His wall's processor, without the input a signal he may not see feeds.
        {L"wallonly", L"pw-wallonly", 1, 0},
        // No wall, no signal: no processor at all.
        {L"nothing", L"pw-nothing", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::wcslen(c.name)));
        ASSERT_NO_FATAL_FAILURE(LoginAs(c.name, c.password));
        auto &s = OpenFromMenu();
        EXPECT_TRUE(s.ReadOnly());
        auto *page = s.ProcessorPage();
        EXPECT_EQ(page->DeviceList()->count(), c.processors);
        EXPECT_EQ(page->ChannelList()->GetItemCount(), c.rows);
        EXPECT_EQ(s.Catalog().Find(RT_SIGNAL, e2e::kE2eSignal), nullptr) << "no signal he may not see";
        sheet.reset();
    }
}

TEST_F(SPathE2E, MasterStoppedDuringApplyKeepsTheSheetAndTheRows)
{
    auto &s = OpenFromMenu();
    auto *page = s.ProcessorPage();
    ASSERT_EQ(page->ChannelList()->GetItemCount(), 1);
    // Input 5 loses its signal (type none), then the master stops answering.
    page->RowRecord(0)->connType = 0;
    page->RowRecord(0)->connDevice.clear();
    ASSERT_TRUE(master.Stop()); // waits until every thread of the master is stopped
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(50);
    s.OnApply();
    EXPECT_TRUE(s.Busy());
    EXPECT_FALSE(s.ApplyButton()->isEnabled()) << "no second save while one runs";
    ASSERT_TRUE(Spin([&] { return !s.Busy(); }, 60000));
    EXPECT_GT(ticks, 10) << "the GUI thread kept running while the request waited";
    master.Signal(SIGCONT);
    ASSERT_EQ(results.size(), 1u) << "the failure window";
    EXPECT_NE(static_cast<std::uint32_t>(results[0]), 0u) << "with the time-out's code";
    EXPECT_TRUE(s.isVisible());
    EXPECT_TRUE(s.ApplyButton()->isEnabled());
    EXPECT_EQ(page->RowRecord(0)->connDevice, L"");
}

} // namespace

namespace {

// The demo processor whose input 5 is its first IP-video input, with the
// first decoder card on a simulator of its own: the master's driver builds
// the card clients when it connects, so the card is reached before any
// stream address is sent. The second card's fixed port (1000) is left
// without a listener: input 5 is served by the first card.
orvsim::Config WithIpVideoOnFive()
{
    orvsim::Config c = demo::SimulatorConfig();
    for (auto &[slot, type] : c.inputs)
        if (slot == static_cast<int>(demo::kInput))
            type = "NET_E";
    return c;
}

class SPathCameraE2E : public SPathE2E {
protected:
    SPathCameraE2E() : SPathE2E(WithIpVideoOnFive()) {}
    void BeforeMasterStarts() override
    {
        ASSERT_TRUE(card.Start());
        master.mgrItems += "<item oid=\"DECODER_CARD_IP1\" value=\"127.0.0.1\"/>"
                           "<item oid=\"DECODER_CARD_IP2\" value=\"127.0.0.1\"/>"
                           "<item oid=\"DECODER_CARD_PORT\" value=\"" +
                           std::to_string(card.Port()) + "\"/>";
    }
    void TearDown() override
    {
        SPathE2E::TearDown();
        card.Stop();
    }
    orvsim::Simulator card;
};

TEST_F(SPathCameraE2E, CameraSignalIsStoredAsTheInputsSource)
{
    // An IP camera with its login.
    auto camera = std::make_shared<SIGNAL_RESOURCE>();
    camera->type = RT_SIGNAL;
    camera->oid = L"RT_SIGNAL.IPVIDEO.cam1";
    camera->name = L"Camera 1";
    camera->output = 3;
    camera->extra = {{L"company", L"20001"}, {L"username", L"viewer"}, {L"passwd", L"s3cret"},
                     {L"HostIp", L"10.9.8.7"}, {L"Port", L"554"}};
    std::wstring end;
    const TVK_RES_TYPE type = RT_SIGNAL;
    ASSERT_EQ(AddResourceSTL_s(&type, L"", {camera}, end, e2e::kE2eWaitMs), qsvtest::Master(0));

    auto &s = OpenFromMenu();
    auto *page = s.ProcessorPage();
    ASSERT_EQ(page->ChannelList()->GetItemCount(), 1);
    auto seen = s.Catalog().Find(RT_SIGNAL, camera->oid);
    ASSERT_TRUE(seen);
    {
        TVK_RESOURCE_PTR out;
        std::wstring e;
        ASSERT_EQ(GetResourceDetailByIDSTL(&type, camera->oid, out, e2e::kE2eWaitMs, e), qsvtest::Master(0));
        auto detail = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(out);
        ASSERT_TRUE(detail);
    }
    WireSignal(page, 0, seen);
    s.OnApply();
    ASSERT_TRUE(Spin([&] { return !s.Busy(); }));
    EXPECT_TRUE(results.empty());
    // The processor's input is stored fed by the camera; the stream address
    // is the master's to build and send (the sheet sends none).
    auto stored = Stored();
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->inport.size(), 1u);
    ASSERT_EQ(stored->inport[0].headwater.size(), 1u);
    EXPECT_EQ(stored->inport[0].headwater.front().oid, camera->oid);
    // The master builds the camera's address when the input is stored and
    // hands it to the processor's driver, logging it with the login masked.
    ASSERT_TRUE(Spin([&] { return master.service->Output().find("set url:") != std::string::npos; }, 10000))
        << master.service->Output();
    const std::string log = master.service->Output();
    const std::string line = log.substr(log.find("set url:"), log.find('\n', log.find("set url:")) - log.find("set url:"));
    EXPECT_NE(line.find("rtsp://******@10.9.8.7:554/"), std::string::npos) << line;
    // The decoder card of input 5 (sub-channel 0) gets the address with the
    // stored password, then again with both sub-channels switched to stream
    // mode.
    const std::string url = "rtsp://viewer:s3cret@10.9.8.7:554/h264/ch1/sub/av_stream";
    const std::vector<std::string> expected{"<surl,0,0," + url + ">", "<surl,0,0," + url + ">", "<smod,0,1>",
                                            "<smod,1,1>"};
    EXPECT_TRUE(Spin([&] { return card.Commands() == expected; }, 10000))
        << ::testing::PrintToString(card.Commands());
    EXPECT_EQ(card.StreamUrls()[0], url);
    const std::string after = master.service->Output();
    EXPECT_EQ(after.find("s3cret"), std::string::npos) << "the password is masked in the master's log";
}

} // namespace

namespace {

// A second desk logged in on the master, whose changes are pushed to this client.
class SPathSecondClientE2E : public SPathE2E {
protected:
    void BeforePluginStarts() override
    {
        ASSERT_NO_FATAL_FAILURE(
            ProbeUntilPushesArrive(probes, [](const std::function<bool()> &done, int ms) { Spin(done, ms); }));
    }
    std::vector<std::unique_ptr<qsvtest::MasterClient>> probes;
};

TEST_F(SPathSecondClientE2E, OkStoresTheMatrixAndTheProcessorPage)
{
    auto m = std::make_shared<MATRIX_RESOURCE>();
    m->type = RT_MATRIX;
    m->oid = L"RT_MATRIX.e2e-m4";
    m->name = L"Matrix of four";
    m->model = L"MATRIX";
    m->inportcount = 4;
    m->outportcount = 1;
    for (std::uint32_t i = 1; i <= 4; ++i) {
        SPATH_INPUT_DYNAMIC in;
        in.logicno = i;
        in.support = {7};
        m->inport.push_back(in);
    }
    SPATH_OUTPUT_STATIC out;
    out.logicno = 1;
    out.support = {7};
    m->outport.push_back(out);
    std::wstring end;
    const TVK_RES_TYPE matrixType = RT_MATRIX;
    // Added by the second client; this client's store follows the push.
    ASSERT_TRUE(e2e::SendResourceFromSecond(*probes.back(), 0x2006, RT_MATRIX, m));
    ASSERT_TRUE(Spin([&] {
        std::shared_ptr<TVK_RESOURCE> local;
        return FindLocalResourceByID(RT_MATRIX, m->oid, local) && local;
    }));

    auto &s = OpenFromMenu();
    auto signal = s.Catalog().Find(RT_SIGNAL, e2e::kE2eSignal);
    ASSERT_TRUE(signal);
    // The matrix page: input 1 fed by the demo signal.
    auto *mp = s.MatrixPage();
    ASSERT_GE(mp->DeviceList()->count(), 1);
    ASSERT_EQ(mp->ChannelList()->GetItemCount(), 4);
    WireSignal(mp, 0, signal);
    // The processor page: input 5 loses its signal.
    s.SelectPage(0);
    auto *pp = s.ProcessorPage();
    ASSERT_EQ(pp->ChannelList()->GetItemCount(), 1);
    pp->RowRecord(0)->connType = 0;
    pp->RowRecord(0)->connDevice.clear();
    s.OnOK();
    ASSERT_TRUE(Spin([&] { return !s.Busy(); }));
    EXPECT_TRUE(results.empty());
    EXPECT_FALSE(s.isVisible());

    TVK_RESOURCE_PTR got;
    ASSERT_EQ(GetResourceDetailByIDSTL(&matrixType, m->oid, got, e2e::kE2eWaitMs, end), qsvtest::Master(0));
    auto storedMatrix = std::dynamic_pointer_cast<MATRIX_RESOURCE>(got);
    ASSERT_TRUE(storedMatrix);
    bool fed = false;
    for (const auto &in : storedMatrix->inport)
        if (in.logicno == 1)
            fed = in.headwater.size() == 1 && in.headwater.front().oid == e2e::kE2eSignal;
    EXPECT_TRUE(fed);
    auto proc = Stored();
    ASSERT_TRUE(proc);
    ASSERT_EQ(proc->inport.size(), 1u);
    EXPECT_TRUE(proc->inport[0].headwater.empty());
}

} // namespace
