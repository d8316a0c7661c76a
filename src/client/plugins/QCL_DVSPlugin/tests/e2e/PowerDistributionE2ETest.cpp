// Power distribution end to end, inside a network namespace of the test's
// own (a text-family unit must listen on 127.0.0.1:1020): the real master
// with the demo wall, its runtime folder holding the "PDXCMD" texts in
// "config.ini", a simulated unit answering its state text, and the client
// core logged in as the administrator. The box dialog adds "Box 1" (the row
// comes with the push), the switching dialog shows the unit's states,
// switches output 2 and all outputs, stores a weekly timed-on schedule
// (read back by a second client of the master), a modify of the box's port
// keeps that schedule on the master, and unticking it asks before the
// cleared block is stored. A unit that stops answering and
// a master that stops during the first query are shown as failures, the
// GUI staying live.
#include "CoreWallFixture.h"
#include "master_client.h"

#include "UiTestSupport.h"

#include "dialogs/DlgOnOff.h"
#include "dialogs/DlgPDX.h"
#include "dialogs/DvsPlugin.h"
#include "pane/CodecBoxDlg.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUITreeCtrl.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <devtest/simulators.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUuid>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <optional>

namespace dvs_e2e {

using namespace dvsplugin;

bool Spin(const std::function<bool()> &done, int timeoutMs = 20000) { return uitest::SpinUntil(done, timeoutMs); }

void Press(CSUIButton *b)
{
    QTest::mouseMove(b, b->rect().center());
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
}

// The per-device result windows the dialog would show, counted instead.
void CountDeviceFailures(CDlgOnOff &dialog, int &count)
{
    dialog.showDeviceFailure = [&count](std::uint64_t, const std::list<OPERATION_ERROR_INFO> &) { ++count; };
}

std::shared_ptr<DVS_RESOURCE> Stored(const std::wstring &id)
{
    std::shared_ptr<TVK_RESOURCE> r;
    if (!FindLocalResourceDetailByID(RT_DVS, id, r))
        return nullptr;
    return std::dynamic_pointer_cast<DVS_RESOURCE>(r);
}

class PowerDistributionE2E : public e2e::CoreWallE2E {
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
        unit = std::make_unique<devtest::TcpDevice>(1020, [this](const devtest::Bytes &in) {
            const std::string text(in.begin(), in.end());
            {
                std::lock_guard<std::mutex> g(lock);
                heard += text;
            }
            // The text family's state answer: the digit at offset 10 holds
            // outputs 1 to 4 as bits (5: outputs 1 and 3 on). A silent unit
            // takes the question and answers nothing.
            if (text.find("STATE?") != std::string::npos) {
                ++stateQuestions;
                if (!silent)
                    return devtest::Bytes{'S', 'T', 'A', 'T', 'E', '=', '0', '0', '0', '0', '5', '\r', '\n'};
            }
            return devtest::Bytes{};
        });
        ASSERT_TRUE(unit->Listening());
        ASSERT_NO_FATAL_FAILURE(CoreWallE2E::SetUp());
        ASSERT_NO_FATAL_FAILURE(
            ProbeUntilPushesArrive(probes, [](const std::function<bool()> &done, int ms) { Spin(done, ms); }));
        pane = std::make_unique<CCodecBoxDlg>();
        pane->show();
        ASSERT_TRUE(other.Connect(master.port));
        ASSERT_EQ(*other.Login(qsvtest::kAdminName, qsvtest::kAdminPassword).status, qsvtest::Master(0));
    }
    void BeforeMasterStarts() override
    {
        std::ofstream(master.dir.path() / "config.ini")
            << "[PDXCMD]\nPWRON2=ON 2\nPWROFF2=OFF 2\nPWRON3=ON 3\nPWROFF3=OFF 3\nPWRON0=ON ALL\nPWROFF0=OFF ALL\n"
               "PWRSTATE=STATE?\n";
    }
    void TearDown() override
    {
        if (!devtest::IsNamespaceChild())
            return;
        pane.reset();
        CoreWallE2E::TearDown();
        unit.reset();
        UninitTVKExplorerHelper();
    }
    bool Heard(const std::string &text)
    {
        std::lock_guard<std::mutex> g(lock);
        return heard.find(text) != std::string::npos;
    }
    std::wstring DemoWallId()
    {
        std::list<std::shared_ptr<TVK_RESOURCE>> walls;
        EnumLocalResourceByType(RT_WALL, walls);
        return walls.empty() ? std::wstring() : walls.front()->oid;
    }
    // "name" at 127.0.0.1:1020 with four outputs, added through the box
    // dialog; its id once the master's push brought it.
    std::wstring AddBox(const QString &name)
    {
        CDlgPDX add(nullptr);
        add.show();
        add.NameEdit()->setText(name);
        add.IpEdit()->SetAddress(127, 0, 0, 1);
        add.PortEdit()->setText("1020");
        add.CountBox()->setCurrentIndex(3);
        EXPECT_TRUE(add.OnSave());
        EXPECT_TRUE(Spin([&] { return add.result() == QDialog::Accepted; }));
        const std::wstring id = add.Record()->oid;
        EXPECT_TRUE(Spin([&] { return Stored(id) != nullptr; }));
        return id;
    }
    // The box's timed-on block as the second client reads it from the
    // master (0x2005), or nothing when the master does not give it.
    std::optional<TIMED_POWER> TimedOnReadByOther(const std::wstring &id)
    {
        const std::string oid = QString::fromStdWString(id).toStdString();
        const qsvtest::Reply r = other.Request(
            0x2005, "<request version=\"1\"><record><item type=\"RT_DVS\" oid=\"" + oid + "\"/></record></request>");
        otherReply = r.xml;
        if (!r.status || *r.status != qsvtest::Master(0))
            return std::nullopt;
        pugi::xml_document doc;
        if (!doc.load_string(r.xml.c_str()))
            return std::nullopt;
        const pugi::xml_node block = doc.select_node("//timedOn").node();
        if (!block)
            return std::nullopt;
        // A field may be written as a child element or an attribute.
        auto field = [&](const char *name) -> std::string {
            if (const pugi::xml_node child = block.child(name))
                return child.text().as_string();
            return block.attribute(name).as_string();
        };
        TIMED_POWER t;
        t.enable = field("enable") == "true";
        t.iExeType = std::atoi(field("iExeType").c_str());
        t.time = std::atoll(field("time").c_str());
        t.week = std::atoi(field("week").c_str());
        return t;
    }
    std::unique_ptr<devtest::TcpDevice> unit;
    std::atomic<bool> silent{false};
    std::atomic<int> stateQuestions{0};
    std::mutex lock;
    std::string heard;
    qsvtest::MasterClient other;
    std::string otherReply;
    std::vector<std::unique_ptr<qsvtest::MasterClient>> probes;
    std::unique_ptr<CCodecBoxDlg> pane;
};

TEST_F(PowerDistributionE2E, AddSwitchScheduleAndModifyABox)
{
    RUN_IN_NETNS();
    const std::wstring wallId = DemoWallId();
    ASSERT_FALSE(wallId.empty()) << "the demo wall";
    // No box yet: the pane says so instead of showing nothing.
    EXPECT_TRUE(pane->ShowsEmptyText());
    EXPECT_EQ(pane->EmptyText(), QStringLiteral("No power distribution box is configured."));

    // ---- The box dialog adds "Box 1" --------------------------------------------------------------
    std::wstring boxId, firstWall;
    {
        CDlgPDX add(nullptr);
        int refused = 0;
        add.warn = [&](const std::wstring &) { ++refused; };
        add.show();
        add.NameEdit()->setText("Box 1");
        add.IpEdit()->SetAddress(127, 0, 0, 1);
        add.PortEdit()->setText("1020");
        add.CountBox()->setCurrentIndex(3);
        ASSERT_EQ(add.RowCount(), 4);
        add.WallBox(0)->setCurrentIndex(add.WallBox(0)->findData(QString::fromStdWString(wallId)));
        add.KindBox(2)->setCurrentIndex(1);
        add.OtherEdit(2)->setText("projector");
        firstWall = add.WallBox(1)->itemData(0).toString().toStdWString();
        ASSERT_TRUE(add.OnSave());
        ASSERT_TRUE(Spin([&] { return add.result() == QDialog::Accepted; })) << "the master accepted";
        EXPECT_EQ(refused, 0);
        boxId = add.Record()->oid;
    }
    ASSERT_EQ(boxId.rfind(L"RT_DVS.", 0), 0u);
    EXPECT_FALSE(QUuid::fromString(QString::fromStdWString(boxId.substr(7))).isNull())
        << "a UUID after the prefix: " << QString::fromStdWString(boxId).toStdString();
    ASSERT_TRUE(Spin([&] { return pane->List()->FindResourceItem(boxId) >= 0; })) << "the row comes with the push";
    EXPECT_FALSE(pane->ShowsEmptyText()) << "a box is listed";
    auto stored = Stored(boxId);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->ctrlstring, L"127.0.0.1:1020");
    EXPECT_EQ(stored->model, L"4");
    const std::map<std::wstring, std::wstring> bindings = {{L"2000", L"Wall:" + wallId},
                                                           {L"2001", L"Wall:" + firstWall},
                                                           {L"2002", L"Other:projector"},
                                                           {L"2003", L"Wall:" + firstWall}};
    EXPECT_EQ(stored->extra, bindings) << "rows not chosen keep the first wall";

    // ---- The switching dialog ---------------------------------------------------------------------
    {
        CDlgOnOff dialog(stored);
        int deviceFailures = 0;
        CountDeviceFailures(dialog, deviceFailures);
        std::vector<std::wstring> told;
        dialog.tell = [&](const std::wstring &key, const std::wstring &) { told.push_back(key); };
        dialog.show();
        ASSERT_EQ(dialog.RowCount(), 4);
        EXPECT_EQ(dialog.RowLabel(2)->text(), QStringLiteral("projector")) << "the outlet by its name";
        EXPECT_FALSE(dialog.Switch(0)->isEnabled()) << "disabled until the states came";
        EXPECT_FALSE(dialog.AllOff()->isEnabled());
        EXPECT_FALSE(dialog.QueryTip()->isHidden());
        EXPECT_EQ(dialog.QueryTip()->text(), QText(L"IDC_ST_QUERY_TIP", L"")) << "the query line";
        ASSERT_TRUE(Spin([&] { return dialog.Switch(0)->isEnabled() && !dialog.Worker().Busy(); }))
            << "the first 0x6008; the unit heard \"" << heard << "\", the line reads "
            << dialog.QueryTip()->text().toStdString();
        EXPECT_TRUE(dialog.Switch(0)->GetCheck());
        EXPECT_FALSE(dialog.Switch(1)->GetCheck());
        EXPECT_TRUE(dialog.Switch(2)->GetCheck());
        EXPECT_FALSE(dialog.Switch(3)->GetCheck());
        EXPECT_TRUE(dialog.QueryTip()->isHidden()) << "the line goes with the states";

        Press(dialog.Switch(1));
        ASSERT_TRUE(Spin([&] { return Heard("ON 2") && !dialog.Worker().Busy(); })) << "the unit's PWRON2 text";
        EXPECT_EQ(deviceFailures, 0);
        dialog.RequeryTimer()->stop();

        Press(dialog.AllOff());
        for (int i = 0; i < 4; ++i)
            EXPECT_FALSE(dialog.Switch(i)->GetCheck()) << "off at once: row " << i;
        ASSERT_TRUE(Spin([&] { return Heard("OFF ALL") && !dialog.Worker().Busy(); }));
        EXPECT_EQ(deviceFailures, 0);
        // The states are asked again only when the 2000 ms timer ends (the
        // test ends it): until then the switches show off.
        ASSERT_TRUE(dialog.RequeryTimer()->isActive());
        EXPECT_TRUE(dialog.RequeryTimer()->isSingleShot());
        EXPECT_EQ(dialog.RequeryTimer()->interval(), 2000);
        const int questions = stateQuestions.load();
        dialog.RequeryTimer()->stop();
        QCoreApplication::processEvents();
        EXPECT_EQ(stateQuestions.load(), questions) << "nothing asked before the timer ends";
        EXPECT_FALSE(dialog.Switch(0)->GetCheck());
        dialog.OnRequery();
        ASSERT_TRUE(Spin([&] { return stateQuestions.load() == questions + 1 && !dialog.Worker().Busy(); }))
            << "the unit is asked again";
        EXPECT_TRUE(dialog.Switch(0)->GetCheck()) << "the unit's states again";
        EXPECT_TRUE(dialog.Switch(2)->GetCheck());
        EXPECT_FALSE(dialog.Switch(3)->GetCheck());

        // A weekly timed-on for Monday and Friday at 07:30.
        const auto &on = dialog.Controls(CDlgOnOff::kTimedOn);
        Press(on.toggle);
        on.type->setCurrentIndex(1);
        dialog.OnExecTypeChanged(CDlgOnOff::kTimedOn);
        Press(on.days[0]);
        Press(on.days[4]);
        const QDateTime picked(QDate(2027, 1, 4), QTime(7, 30, 0), Qt::LocalTime);
        dialog.SetPickedTime(CDlgOnOff::kTimedOn, picked);
        ASSERT_TRUE(dialog.OnSet(CDlgOnOff::kTimedOn));
        ASSERT_TRUE(Spin([&] { return !told.empty(); }));
        EXPECT_EQ(told.back(), L"IDS_STR_TIMED_ON_SET_SUCCEED");
        ASSERT_TRUE(Spin([&] {
            auto s = Stored(boxId);
            return s && s->timedOn.enable;
        })) << "the push of the stored schedule";
        // What the master stored, as another client of it reads it.
        const std::optional<TIMED_POWER> read = TimedOnReadByOther(boxId);
        ASSERT_TRUE(read) << otherReply;
        EXPECT_TRUE(read->enable) << otherReply;
        EXPECT_EQ(read->iExeType, 1) << otherReply;
        EXPECT_EQ(read->time, QDateTime(QDate(2027, 1, 4), QTime(7, 30), Qt::LocalTime).toSecsSinceEpoch())
            << "the UTC seconds of Monday 07:30 local time; " << otherReply;
        EXPECT_EQ(read->week, 34) << "Monday 2 and Friday 32; " << otherReply;
    }

    // ---- Modifying the port keeps the schedule ----------------------------------------------------
    {
        pluginkit::CDvsFactory factory;
        auto copy = std::dynamic_pointer_cast<DVS_RESOURCE>(factory.CloneResource(Stored(boxId).get()));
        ASSERT_TRUE(copy);
        CDlgPDX modify(copy);
        modify.show();
        modify.PortEdit()->setText("1021");
        ASSERT_TRUE(modify.OnSave());
        ASSERT_TRUE(Spin([&] { return modify.result() == QDialog::Accepted; }));
    }
    ASSERT_TRUE(Spin([&] {
        auto s = Stored(boxId);
        return s && s->ctrlstring == L"127.0.0.1:1021";
    }));
    const auto after = Stored(boxId);
    EXPECT_TRUE(after->timedOn.enable) << "the schedule survives the modify";
    EXPECT_EQ(after->timedOn.week, 34);
    const std::optional<TIMED_POWER> kept = TimedOnReadByOther(boxId);
    ASSERT_TRUE(kept) << otherReply;
    EXPECT_TRUE(kept->enable) << "the master kept the schedule; " << otherReply;
    EXPECT_EQ(kept->week, 34) << otherReply;

    // ---- Unticking the active schedule asks: Cancel keeps it, OK stores the cleared block ---------
    {
        CDlgOnOff dialog(after);
        std::vector<std::wstring> asked;
        bool answer = false;
        dialog.ask = [&](const std::wstring &key) {
            asked.push_back(key);
            return answer;
        };
        int failures = 0;
        dialog.showResourceFailure = [&](std::uint64_t, const std::list<RESOURCE_ERROR_INFO> &) { ++failures; };
        dialog.show();
        const auto &on = dialog.Controls(CDlgOnOff::kTimedOn);
        ASSERT_TRUE(on.toggle->GetCheck()) << "the stored schedule shows";
        EXPECT_EQ(on.type->currentIndex(), 1);
        EXPECT_TRUE(on.days[0]->GetCheck());
        EXPECT_TRUE(on.days[4]->GetCheck());
        EXPECT_FALSE(on.days[1]->GetCheck());
        Press(on.toggle);
        EXPECT_EQ(asked, std::vector<std::wstring>{L"IDS_STR_CANCEL_TIMED_ON_SET"});
        EXPECT_TRUE(on.toggle->GetCheck()) << "Cancel keeps it";
        ASSERT_TRUE(Spin([&] { return !dialog.Worker().Busy(); }, 40000)) << "the first query ends";
        const std::optional<TIMED_POWER> still = TimedOnReadByOther(boxId);
        ASSERT_TRUE(still) << otherReply;
        EXPECT_TRUE(still->enable) << "nothing sent on Cancel; " << otherReply;
        answer = true;
        Press(on.toggle);
        EXPECT_EQ(asked.size(), 2u);
        ASSERT_TRUE(Spin([&] { return !dialog.Worker().Busy(); }));
        EXPECT_EQ(failures, 0);
        EXPECT_FALSE(on.toggle->GetCheck());
        const std::optional<TIMED_POWER> cleared = TimedOnReadByOther(boxId);
        ASSERT_TRUE(cleared) << otherReply;
        EXPECT_FALSE(cleared->enable) << otherReply;
        EXPECT_EQ(cleared->iExeType, 0) << otherReply;
        EXPECT_EQ(cleared->time, 0) << otherReply;
        EXPECT_EQ(cleared->week, 0) << otherReply;
    }
}

TEST_F(PowerDistributionE2E, AGoneUnitAndAStoppedMaster)
{
    RUN_IN_NETNS();
    const std::wstring boxId = AddBox("Box 2");
    ASSERT_FALSE(boxId.empty());

    // The unit gone: switching fails with the per-device result window and
    // the other switches stay as they were.
    {
        CDlgOnOff dialog(Stored(boxId));
        int deviceFailures = 0;
        CountDeviceFailures(dialog, deviceFailures);
        dialog.show();
        ASSERT_TRUE(Spin([&] { return dialog.Switch(0)->isEnabled() && !dialog.Worker().Busy(); }, 40000));
        unit->Stop();
        Press(dialog.Switch(1));
        ASSERT_TRUE(Spin([&] { return deviceFailures == 1 && !dialog.Worker().Busy(); }))
            << "the refused switching shows the result window";
        EXPECT_TRUE(dialog.Switch(0)->GetCheck());
        EXPECT_TRUE(dialog.Switch(2)->GetCheck());
        EXPECT_FALSE(dialog.Switch(3)->GetCheck());
        dialog.RequeryTimer()->stop();
    }

    // The box's record is read while the master answers: a detail the store
    // no longer holds would be asked of the stopped master and not come.
    const auto record = Stored(boxId);
    ASSERT_NE(record, nullptr);
    // The master stopped during the first query: closing the dialog does
    // not wait for the answer.
    ASSERT_TRUE(master.Stop());
    {
        auto dialog = std::make_unique<CDlgOnOff>(record);
        dialog->show();
        ASSERT_TRUE(dialog->Worker().Busy());
        QElapsedTimer t;
        t.start();
        dialog.reset();
        EXPECT_LT(t.elapsed(), 1000) << "the dialog closes at once";
    }
    // Another dialog's first query waits on the stopped master: the GUI
    // thread runs a call queued meanwhile; when the master goes the query
    // fails and the line says so, the switches staying off.
    {
        CDlgOnOff dialog(record);
        dialog.show();
        ASSERT_TRUE(dialog.Worker().Busy());
        bool ran = false;
        QMetaObject::invokeMethod(&dialog, [&] { ran = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(Spin([&] { return ran; }, 10000)) << "the GUI thread answers while the request waits";
        EXPECT_TRUE(dialog.Worker().Busy());
        EXPECT_EQ(dialog.QueryTip()->text(), QText(L"IDC_ST_QUERY_TIP", L""));
        master.Kill();
        ASSERT_TRUE(Spin([&] { return !dialog.Worker().Busy(); }, 40000));
        // The line gives the reason (the master went) between the shipped
        // sentence's two parts.
        const QString tip = dialog.QueryTip()->text();
        const QString why = QStringLiteral("The output states could not be read: ");
        const QString after = QStringLiteral(". The switches stay off until the window is opened again.");
        EXPECT_TRUE(tip.startsWith(why) && tip.endsWith(after)) << tip.toStdString();
        EXPECT_GT(tip.size(), why.size() + after.size()) << "a reason between them: " << tip.toStdString();
        EXPECT_FALSE(dialog.QueryTip()->isHidden());
        ASSERT_NE(dialog.Switch(0), nullptr);
        EXPECT_FALSE(dialog.Switch(0)->isEnabled());
        EXPECT_FALSE(dialog.AllOn()->isEnabled());
    }
}

// The master marks a unit that let a question go unanswered as such for a
// while, so this runs on a master of its own.
TEST_F(PowerDistributionE2E, ASilentUnit)
{
    RUN_IN_NETNS();
    const std::wstring boxId = AddBox("Box 3");
    ASSERT_FALSE(boxId.empty());

    // The unit answering nothing after the first query: the states asked
    // again after a switch fail (the master's unit time-out) with the
    // per-device result window, and the switches stay as they were.
    {
        CDlgOnOff dialog(Stored(boxId));
        int deviceFailures = 0;
        CountDeviceFailures(dialog, deviceFailures);
        dialog.show();
        ASSERT_TRUE(Spin([&] { return dialog.Switch(0)->isEnabled() && !dialog.Worker().Busy(); }));
        silent = true;
        Press(dialog.Switch(1));
        ASSERT_TRUE(Spin([&] { return Heard("ON 2") && !dialog.Worker().Busy(); }));
        EXPECT_EQ(deviceFailures, 0) << "a switching text needs no answer";
        dialog.RequeryTimer()->stop();
        const int questions = stateQuestions.load();
        dialog.OnRequery();
        ASSERT_TRUE(Spin([&] { return deviceFailures == 1 && !dialog.Worker().Busy(); }, 40000))
            << "the unanswered query shows the result window";
        EXPECT_GT(stateQuestions.load(), questions) << "the unit was asked";
        const std::vector<bool> expected = {true, true, true, false};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(dialog.Switch(i)->GetCheck(), expected[static_cast<std::size_t>(i)]) << "unchanged: row " << i;
        EXPECT_TRUE(dialog.Switch(0)->isEnabled()) << "the switches stay usable";
    }
}

// Every line of a result window's tree, depth first.
std::vector<std::wstring> TreeLines(CErrorDlg *dlg)
{
    std::vector<std::wstring> lines;
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) {
        lines.push_back(item->text(0).toStdWString());
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < dlg->Tree()->topLevelItemCount(); ++i)
        walk(dlg->Tree()->topLevelItem(i));
    return lines;
}

std::vector<CErrorDlg *> ResultWindows()
{
    std::vector<CErrorDlg *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dlg = dynamic_cast<CErrorDlg *>(w); dlg && dlg->isVisible())
            found.push_back(dlg);
    return found;
}

// Switching an output of a box while each hop fails: the master refuses (the
// box was deleted by another administrator meanwhile, or config.ini has no
// command for output 4), the unit is gone, or the unit takes the switching
// text and answers nothing (the states read after the switch then fail). The result window gives the reason in the
// language chosen; where the switch was refused the unit heard no switching
// text and the switch goes back; with a silent unit the switches keep what
// they showed. The failed request (the switch, or the state read after
// the silent unit's) has its user-log row with the answer's code, as every
// failed request has; the result window reads the row's step: the box (by
// its type once it is deleted), what was asked of it and the status.
struct OutletFault {
    const char *name;
    int fault; // 0 the master refuses, 1 the unit gone, 2 the unit silent, 3 no command for the output
    int row;   // the switch pressed (output row + 1)
    const wchar_t *language;
    const wchar_t *summary;
    const wchar_t *status; // the status on the step's line
};

const OutletFault kOutletFaults[] = {
    {"MasterRefuses", 0, 1, L"en", L"The item no longer exists: it may have been deleted meanwhile.",
     L"Master service(0x1000100002006)-->The item no longer exists: it may have been deleted meanwhile."},
    {"NoCommandForTheOutput", 3, 3, L"en", L"This device or wall does not support the operation.",
     L"Master service(0x1000100001001)-->This device or wall does not support the operation."},
    {"UnitGone", 1, 1, L"en", L"The device is off line: check its power and network connection, then try again.",
     L"Master service(0x1000100001005)-->The device is off line: check its power and network connection, "
     L"then try again."},
    {"UnitGoneInChinese", 1, 1, L"chs", L"设备离线：请检查其电源和网络连接后重试。",
     L"主控服务(0x1000100001005)-->设备离线：请检查其电源和网络连接后重试。"},
    {"UnitSilent", 2, 1, L"en", L"The device did not carry out the command: it answered with an error or not at all.",
     L"Master service(0x1000100001006)-->The device did not carry out the command: it answered with an error "
     L"or not at all."},
};

class PowerDistributionFaultE2E : public PowerDistributionE2E, public ::testing::WithParamInterface<OutletFault> {};

TEST_P(PowerDistributionFaultE2E, TheResultWindowSaysWhyAndNoSwitchShowsSuccess)
{
    RUN_IN_NETNS();
    const OutletFault &c = GetParam();
    const std::wstring boxId = AddBox("Box 4");
    ASSERT_FALSE(boxId.empty());
    LoadCodeTexts(PLEXA_RUNTIME_DIR L"/errorcode", PLEXA_RUNTIME_DIR L"/warncode", c.language);
    struct Reset {
        ~Reset() { LoadCodeTextsForUILanguage(); } // as the other tests find them
    } reset;
    const std::vector<std::string> rowsBefore = FailedLogRows();
    CDlgOnOff dialog(Stored(boxId));
    std::vector<std::uint64_t> codes;
    dialog.showDeviceFailure = [&codes, real = dialog.showDeviceFailure](std::uint64_t code,
                                                                         const std::list<OPERATION_ERROR_INFO> &l) {
        codes.push_back(code);
        real(code, l); // the real result window
    };
    dialog.show();
    ASSERT_TRUE(Spin([&] { return dialog.Switch(0)->isEnabled() && !dialog.Worker().Busy(); }, 40000));
    dialog.RequeryTimer()->stop();
    ASSERT_FALSE(dialog.Switch(c.row)->GetCheck()) << "the output starts off";
    if (c.fault == 0) {
        std::wstring end;
        ASSERT_EQ(RemoveResourceSTLEx({Stored(boxId)}, end, e2e::kE2eWaitMs), e2e::Master(0));
    } else if (c.fault == 1) {
        unit->Stop();
    } else if (c.fault == 2) {
        silent = true;
    }
    {
        std::lock_guard<std::mutex> g(lock);
        heard.clear();
    }
    const int questions = stateQuestions.load();
    Press(dialog.Switch(c.row));
    ASSERT_TRUE(Spin([&] { return !dialog.Worker().Busy(); }));
    dialog.RequeryTimer()->stop();
    if (c.fault == 2) {
        EXPECT_TRUE(codes.empty()) << "a switching text needs no answer";
        EXPECT_TRUE(Spin([&] { return Heard("ON 2"); })) << "the switching text reached the unit";
        dialog.OnRequery();
        ASSERT_TRUE(Spin([&] { return !codes.empty() && !dialog.Worker().Busy(); }, 40000));
        EXPECT_GT(stateQuestions.load(), questions) << "the unit was asked";
        const std::vector<bool> kept = {true, true, true, false};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(dialog.Switch(i)->GetCheck(), kept[static_cast<std::size_t>(i)]) << "unchanged: row " << i;
    } else {
        EXPECT_FALSE(Heard("ON ")) << "nothing reached the unit";
        EXPECT_FALSE(dialog.Switch(c.row)->GetCheck()) << "the refused switch goes back";
    }
    ASSERT_EQ(codes.size(), 1u);
    const std::vector<CErrorDlg *> windows = ResultWindows();
    ASSERT_EQ(windows.size(), 1u) << "the result window";
    EXPECT_EQ(windows.front()->SummaryText(), c.summary);
    const std::wstring unit = c.fault == 0 ? DeviceType2LocalStr(RT_DVS) : std::wstring(L"Box 4");
    const std::wstring action = c.fault == 2 ? L"power state" : L"power";
    EXPECT_EQ(TreeLines(windows.front()),
              (std::vector<std::wstring>{L"Device operation",
                                         L"Device: " + unit + L" " + action + L" Operation status: " + c.status}));
    windows.front()->close();
    // The request's row: one failed row more, of its command.
    const std::vector<std::string> rows = FailedLogRows();
    EXPECT_EQ(rows.size(), rowsBefore.size() + 1);
    const std::string command = c.fault == 2 ? "COMMAND_PDX_POWER_STATE " : "COMMAND_PDX_POWER_CONTROL ";
    const auto of = [&](const std::vector<std::string> &list) {
        return std::count_if(list.begin(), list.end(), [&](const std::string &r) { return r.rfind(command, 0) == 0; });
    };
    EXPECT_EQ(of(rows), of(rowsBefore) + 1) << command;
}

INSTANTIATE_TEST_SUITE_P(Outlet, PowerDistributionFaultE2E, ::testing::ValuesIn(kOutletFaults),
                         [](const ::testing::TestParamInfo<OutletFault> &i) { return std::string(i.param.name); });

} // namespace dvs_e2e
