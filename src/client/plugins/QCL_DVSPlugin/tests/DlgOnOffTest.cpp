// The switching dialog in process against the fake master: the rows (one
// per output, free text and unknown walls kept), switches disabled with the
// query line until the first 0x6008 answer, a row's switch and all off
// (0x6007 with the output number and action, all off shown at once, the
// states asked again when the 2000 ms timer fires), short and long state
// answers, a failed first query, closing while it waits, the layout of the
// sections, and the schedules (stored with 0x2007, refused in the past or
// without days, cancelling asked first).
#include "DvsTestSupport.h"

#include "dialogs/DlgOnOff.h"
#include "dialogs/DlgPDX.h"

#include "WmStacking.h"

#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIDateTimeCtrl.h>

#include <QGraphicsEffect>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <iterator>

#include <atomic>
#include <condition_variable>

using namespace dvstest;
using namespace dvsplugin;

namespace {

// A click as the operator makes it (the button checks itself on release).
void Press(CSUIButton *b)
{
    QTest::mouseMove(b, b->rect().center());
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
}

std::wstring States(std::initializer_list<int> states)
{
    std::wstring items;
    for (int s : states)
        items += L"<item ProcState=\"" + std::to_wstring(s) + L"\"/>";
    return fake::Reply(0, L"<record>" + items + L"</record>");
}

class SwitchDialog : public DvsFixture {
protected:
    void SetUp() override
    {
        DvsFixture::SetUp();
        walls = new store_double::TableAgent(RT_WALL);
        auto wall = std::make_shared<WALL_RESOURCE>();
        wall->oid = L"RT_WALL.demo";
        wall->type = RT_WALL;
        wall->name = L"Demo wall";
        walls->records = {wall};
        RegisterLocalResourceAgent(walls);
        box = Box(L"RT_DVS.box1", L"Box 1");
        box->extra = {{L"2000", L"Wall:RT_WALL.demo"},
                      {L"2001", L"Wall:RT_WALL.gone"},
                      {L"2002", L"Other:projector"},
                      {L"2003", L"Wall:RT_WALL.demo"}};
        // 0x6008 answers the states; everything else succeeds.
        master->SetHandler([this](const fake::Received &r) -> std::optional<std::wstring> {
            if (r.header.code == 0x6008) {
                ++stateAsks;
                std::unique_lock<std::mutex> g(holdLock);
                holdCv.wait(g, [&] { return !hold; });
                return stateReply;
            }
            if (r.header.code == 0x6007)
                return controlReply;
            if (r.header.code == 0x5006 && !detailReply.empty())
                return detailReply;
            return fake::Reply(0);
        });
    }
    void TearDown() override
    {
        Release();
        dialog.reset();
        DvsFixture::TearDown();
    }
    void Open()
    {
        dialog = std::make_unique<CDlgOnOff>(box);
        dialog->ask = [this](const std::wstring &key) {
            asked.push_back(key);
            return answerOk;
        };
        dialog->tell = [this](const std::wstring &key, const std::wstring &) { told.push_back(key); };
        dialog->showDeviceFailure = [this](std::uint64_t, const std::list<OPERATION_ERROR_INFO> &) { ++deviceFailures; };
        dialog->showResourceFailure = [this](std::uint64_t, const std::list<RESOURCE_ERROR_INFO> &) { ++failures; };
        dialog->now = [this] { return fixedNow; };
        dialog->show();
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> g(holdLock);
            hold = false;
        }
        holdCv.notify_all();
    }
    std::vector<fake::Received> RequestsWithCode(std::uint32_t code)
    {
        std::vector<fake::Received> out;
        for (const auto &r : master->Requests())
            if (r.header.code == code)
                out.push_back(r);
        return out;
    }
    std::vector<bool> Checks()
    {
        std::vector<bool> out;
        for (int i = 0; i < dialog->RowCount(); ++i)
            out.push_back(dialog->Switch(i)->GetCheck());
        return out;
    }
    bool Idle() { return !dialog->Worker().Busy(); }

    std::shared_ptr<DVS_RESOURCE> box;
    std::unique_ptr<CDlgOnOff> dialog;
    std::mutex holdLock;
    std::condition_variable holdCv;
    bool hold = false;
    std::atomic<int> stateAsks{0};
    std::wstring stateReply = States({1, 0, 1, 0});
    std::wstring controlReply = fake::Reply(0);
    std::wstring detailReply; // empty: the details answer nothing
    store_double::TableAgent *walls = nullptr; // owned by the store
    std::vector<std::wstring> asked, told;
    bool answerOk = true;
    int failures = 0, deviceFailures = 0;
    QDateTime fixedNow = QDateTime(QDate(2026, 12, 14), QTime(9, 0, 0), Qt::LocalTime); // a Monday
};

TEST_F(SwitchDialog, EveryOutputHasItsRowAndTheSwitchesWaitForTheFirstAnswer)
{
    hold = true;
    Open();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Box 1(127.0.0.1:1020)"));
    ASSERT_EQ(dialog->RowCount(), 4) << "row n is output n + 1";
    // Each output by its name, without the stored kind before it.
    EXPECT_EQ(dialog->RowLabel(0)->text(), QStringLiteral("Demo wall"));
    EXPECT_EQ(dialog->RowLabel(1)->text(), QStringLiteral("RT_WALL.gone")) << "a wall the store lacks";
    EXPECT_EQ(dialog->RowLabel(2)->text(), QStringLiteral("projector")) << "free text";
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(dialog->Switch(i)->isEnabled()) << i;
    EXPECT_FALSE(dialog->AllOn()->isEnabled());
    EXPECT_FALSE(dialog->QueryTip()->text().isEmpty()) << "the query line";
    // The GUI thread answers while the request waits.
    bool ran = false;
    QTimer::singleShot(0, dialog.get(), [&] { ran = true; });
    ASSERT_TRUE(SpinUntil([&] { return ran; }));
    EXPECT_TRUE(dialog->Worker().Busy());

    Release();
    ASSERT_TRUE(SpinUntil([&] { return Idle() && dialog->Switch(0)->isEnabled(); }));
    EXPECT_EQ(Checks(), (std::vector<bool>{true, false, true, false}));
    EXPECT_TRUE(dialog->AllOff()->isEnabled());
    EXPECT_TRUE(dialog->QueryTip()->isHidden());
    const auto q = RequestsWithCode(0x6008);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_NE(q[0].body.find(L"oid=\"RT_DVS.box1\""), std::wstring::npos) << "the box by its id";
    EXPECT_NE(q[0].body.find(L"model=\"0\""), std::wstring::npos);
}

// Walls the master could not list leave the rows with the walls' ids, and
// the dialog says why once it is up, in the interface's language.
TEST_F(SwitchDialog, WallsTheMasterCouldNotListAreSaid)
{
    const std::uint64_t failed = (std::uint64_t(0x10001) << 32) | 0x25;
    {
        std::lock_guard<std::mutex> g(walls->lock);
        walls->typeAnswer = failed;
    }
    Open();
    ASSERT_TRUE(SpinUntil([&] { return !told.empty(); }));
    EXPECT_EQ(told, std::vector<std::wstring>{ReadFailureText(Text(L"IDS_STR_UNREAD_WALL", L""), failed)});
    EXPECT_EQ(told.front().rfind(L"The walls could not be read from the master: ", 0), 0u);
    EXPECT_EQ(dialog->RowLabel(0)->text(), QStringLiteral("RT_WALL.demo"));
    {
        std::lock_guard<std::mutex> g(walls->lock);
        walls->typeAnswer = 0;
    }
}

TEST_F(SwitchDialog, ARowSwitchAndAllOffSendTheOutputAndAskAgainWhenTheTimerFires)
{
    Open();
    ASSERT_TRUE(SpinUntil([&] { return Idle() && dialog->Switch(1)->isEnabled(); }));
    Press(dialog->Switch(1)); // row 2, now on
    ASSERT_TRUE(dialog->Switch(1)->GetCheck());
    ASSERT_TRUE(SpinUntil([&] { return Idle() && RequestsWithCode(0x6007).size() == 1; }));
    const std::wstring one = RequestsWithCode(0x6007)[0].body;
    EXPECT_NE(one.find(L"model=\"2\""), std::wstring::npos);
    EXPECT_NE(one.find(L"PROC_POWER_ON"), std::wstring::npos);
    EXPECT_TRUE(dialog->RequeryTimer()->isActive());
    EXPECT_EQ(dialog->RequeryTimer()->interval(), 2000);
    dialog->RequeryTimer()->stop();

    controlReply = fake::Reply(1); // the unit refuses: all off shows anyway
    Press(dialog->AllOff());
    EXPECT_EQ(Checks(), (std::vector<bool>(4, false))) << "every switch off at once";
    ASSERT_TRUE(SpinUntil([&] { return Idle() && RequestsWithCode(0x6007).size() == 2; }));
    const std::wstring all = RequestsWithCode(0x6007)[1].body;
    EXPECT_NE(all.find(L"model=\"0\""), std::wstring::npos);
    EXPECT_NE(all.find(L"PROC_POWER_OFF"), std::wstring::npos);
    EXPECT_EQ(deviceFailures, 1) << "the per-device result window";
    EXPECT_EQ(RequestsWithCode(0x6008).size(), 1u) << "nothing asked before the timer";
    dialog->RequeryTimer()->stop();
    dialog->OnRequery();
    ASSERT_TRUE(SpinUntil([&] { return Idle() && RequestsWithCode(0x6008).size() == 2; }));
    EXPECT_EQ(Checks(), (std::vector<bool>{true, false, true, false})) << "the real states back";
}

// Under a real window manager, the box's dialogs modal over the main
// window: the result window of a request the master refuses is mapped above
// the dialog, where the operator sees it, not below the main window. The
// switching dialog's refused all-on (the per-device window) and the box
// dialog's refused save (the per-resource window). Skipped without openbox
// or an X display (the program's _wm ctest entry has both).
TEST_F(SwitchDialog, UnderAWindowManagerEachBoxDialogsResultWindowIsAboveIt)
{
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    QWidget mainWindow;
    ASSERT_NO_FATAL_FAILURE(uitest::ShowMainWindow(mainWindow));
    // The unit refuses (asked only by the act), with the master's words for why.
    controlReply = fake::Reply(fake::MasterStatus(0x1006));

    std::unique_ptr<CDlgPDX> boxDialog;
    struct Case {
        const char *name;
        std::function<QWidget *()> open; // the dialog, shown modal
        std::function<void()> act;
    };
    const Case cases[] = {
        {"box_switching_refused_all_on",
         [&]() -> QWidget * {
             dialog = std::make_unique<CDlgOnOff>(box); // its own result windows
             dialog->ask = [](const std::wstring &) { return true; };
             dialog->tell = [this](const std::wstring &key, const std::wstring &) { told.push_back(key); };
             dialog->now = [this] { return fixedNow; };
             dialog->setWindowModality(Qt::ApplicationModal); // as exec() runs it
             dialog->show();
             EXPECT_TRUE(SpinUntil([&] { return Idle() && dialog->Switch(0)->isEnabled(); }));
             return dialog.get();
         },
         [&] { Press(dialog->AllOn()); }},
        {"box_dialog_refused_save",
         [&]() -> QWidget * {
             boxDialog = std::make_unique<CDlgPDX>(nullptr);
             boxDialog->warn = [this](const std::wstring &key) { told.push_back(key); };
             boxDialog->NameEdit()->setText(QStringLiteral("Box 1"));
             boxDialog->IpEdit()->SetAddress(127, 0, 0, 1);
             boxDialog->PortEdit()->setText(QStringLiteral("1020"));
             boxDialog->CountBox()->setCurrentIndex(0);
             boxDialog->setWindowModality(Qt::ApplicationModal);
             boxDialog->show();
             return boxDialog.get();
         },
         [&] {
             Answer(fake::Reply(fake::MasterStatus(0x1020))); // no right to store it
             EXPECT_TRUE(boxDialog->OnSave());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget *d = c.open();
        uitest::ExpectResultWindowAbove<CErrorDlg>(d, &mainWindow, c.act,
                                                   QString::fromLatin1(c.name) + QStringLiteral(".png"));
        EXPECT_TRUE(d->isVisible()) << "a refusal keeps the dialog open";
        if (dialog)
            dialog->RequeryTimer()->stop();
        EXPECT_TRUE(SpinUntil([&] { return (!dialog || Idle()) && (!boxDialog || !boxDialog->Worker().Busy()); }));
        dialog.reset();
        boxDialog.reset();
    }
}

TEST_F(SwitchDialog, AllOnAndAllOffSayWhatTheBoxDid)
{
    Open();
    ASSERT_TRUE(SpinUntil([&] { return Idle() && dialog->Switch(0)->isEnabled(); }));
    EXPECT_TRUE(dialog->AllResult()->text().isEmpty());
    struct Case {
        const char *what;
        CSUIButton *button;
        std::wstring reply;
        const char *said;
    } cases[] = {
        {"all on, done", dialog->AllOn(), fake::Reply(0), "All outputs switched on."},
        {"all off, done", dialog->AllOff(), fake::Reply(0), "All outputs switched off."},
        {"all on, refused", dialog->AllOn(), fake::Reply(1), "The box did not switch the outputs: see the result window."},
    };
    std::size_t sent = RequestsWithCode(0x6007).size();
    for (const Case &c : cases) {
        controlReply = c.reply;
        Press(c.button);
        ++sent;
        ASSERT_TRUE(SpinUntil([&] { return Idle() && RequestsWithCode(0x6007).size() == sent; })) << c.what;
        ASSERT_TRUE(SpinUntil([&] { return Idle() && !dialog->AllResult()->text().isEmpty(); })) << c.what;
        EXPECT_EQ(dialog->AllResult()->text(), QString::fromUtf8(c.said)) << c.what;
        EXPECT_TRUE(dialog->AllResult()->isVisibleTo(dialog.get())) << c.what;
        dialog->RequeryTimer()->stop();
        if (&c != &cases[std::size(cases) - 1])
            dialog->AllResult()->clear();
    }
    // One output switched: the all-outputs line no longer holds.
    controlReply = fake::Reply(0);
    Press(dialog->Switch(0));
    EXPECT_TRUE(dialog->AllResult()->text().isEmpty());
    ASSERT_TRUE(SpinUntil([&] { return Idle() && RequestsWithCode(0x6007).size() == sent + 1; }));
    dialog->RequeryTimer()->stop();
}

TEST_F(SwitchDialog, ShortAndLongStateAnswers)
{
    Open();
    ASSERT_TRUE(SpinUntil([&] { return Idle() && dialog->Switch(0)->isEnabled(); }));
    struct Case {
        const char *what;
        std::list<std::int32_t> states;
        std::vector<bool> checks;
    };
    const Case cases[] = {
        {"short: the rest stay", {0, 1}, {false, true, true, false}},
        {"long: past the last row ignored", {1, 1, 1, 1, 1, 1}, {true, true, true, true}},
        {"not 1 is off", {2, -1, 0, 1}, {false, false, false, true}},
    };
    for (const Case &c : cases) {
        dialog->ApplyStates({1, 0, 1, 0});
        dialog->ApplyStates(c.states);
        EXPECT_EQ(Checks(), c.checks) << c.what;
    }
}

TEST_F(SwitchDialog, AFailedFirstQueryKeepsTheSwitchesOffAndClosingDropsAWaitingAnswer)
{
    // The line says why: the box's own words where the details give any,
    // else the status's text; the switches are disabled and drawn faded.
    const std::uint64_t unreached = (std::uint64_t{0x10001} << 32) | 0x2013;
    const std::uint64_t cannotPing = (std::uint64_t{0x10001} << 32) | 0x1023;
    struct Case {
        const char *what;
        std::uint64_t status;
        std::wstring detail;
        std::wstring reason;
    } cases[] = {
        {"no details: the status's text", unreached, L"", ReadFailureText(L"%s", unreached)},
        {"the box's words", unreached,
         fake::Reply(0, L"<record><response><record><item type=\"RT_DVS\"><action>GetPowerState</action><status>" +
                            std::to_wstring(unreached) +
                            L"</status><oid>RT_DVS.box1</oid><reason>the box did not answer the ping</reason></item>"
                            L"</record></response></record>"),
         L"the box did not answer the ping"},
        // A master without an ICMP socket: said as such, not as a box off line.
        {"a master that cannot ping", cannotPing, L"",
         L"The master cannot ping (it has no ICMP socket), so it did not ask the device: see the administrator's "
         L"guide."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        stateReply = fake::Reply(c.status);
        detailReply = c.detail;
        Open();
        ASSERT_TRUE(SpinUntil([&] { return Idle(); }));
        // One full stop between the reason and the next sentence.
        std::wstring reason = c.reason;
        if (!reason.empty() && reason.back() == L'.')
            reason.pop_back();
        EXPECT_EQ(dialog->QueryTip()->text().toStdWString(),
                  L"The output states could not be read: " + reason +
                      L". The switches stay off until the window is opened again.");
        EXPECT_FALSE(c.reason.empty());
        for (QWidget *w : {static_cast<QWidget *>(dialog->Switch(0)), static_cast<QWidget *>(dialog->AllOn()),
                           static_cast<QWidget *>(dialog->AllOff())}) {
            EXPECT_FALSE(w->isEnabled());
            EXPECT_NE(w->graphicsEffect(), nullptr) << "drawn faded";
        }
        dialog.reset();
    }
    detailReply.clear();

    // Closing while the first query waits: the dialog goes at once.
    dialog.reset();
    hold = true;
    stateReply = States({1, 1, 1, 1});
    const int asked = stateAsks.load();
    Open();
    ASSERT_TRUE(SpinUntil([&] { return stateAsks.load() == asked + 1; })) << "the second dialog's query waits";
    QElapsedTimer t;
    t.start();
    dialog.reset();
    EXPECT_LT(t.elapsed(), 1000) << "no wait for the answer";
    Release();
    QCoreApplication::processEvents();
}

TEST_F(SwitchDialog, TheSectionsLayOutByToggleAndType)
{
    Open();
    const auto &on = dialog->Controls(CDlgOnOff::kTimedOn);
    const auto &off = dialog->Controls(CDlgOnOff::kTimedOff);
    EXPECT_EQ(dialog->OutputArea().height(), 4 * 40);
    EXPECT_TRUE(on.type->isHidden()) << "a section shows only while its toggle is on";
    EXPECT_EQ(off.toggle->y() - on.toggle->y(), 40);
    Press(on.toggle);
    ASSERT_TRUE(on.toggle->GetCheck());
    EXPECT_FALSE(on.type->isHidden());
    EXPECT_FALSE(on.date->isHidden()) << "once: a date";
    EXPECT_TRUE(on.days[0]->isHidden());
    EXPECT_EQ(on.time->x() - on.date->x(), 150 + 20);
    EXPECT_EQ(on.set->width(), 94);
    const int onceHeight = dialog->height();
    on.type->setCurrentIndex(1);
    dialog->OnExecTypeChanged(CDlgOnOff::kTimedOn);
    EXPECT_TRUE(on.date->isHidden()) << "weekly: no date";
    for (int d = 0; d < 7; ++d) {
        EXPECT_FALSE(on.days[static_cast<std::size_t>(d)]->isHidden());
        EXPECT_EQ(on.days[static_cast<std::size_t>(d)]->x() - on.days[0]->x(), d * 76);
    }
    EXPECT_GT(dialog->height(), onceHeight) << "the days take a line";
    EXPECT_EQ(off.toggle->y(), on.set->geometry().bottom() + 1 + 30);
    EXPECT_EQ(dialog->PickedTime(CDlgOnOff::kTimedOn), fixedNow) << "a type change resets the pickers to now";
}

// The sizes and the vertical steps of a shown section, once and weekly,
// with the rows, the bottom line and the window's height below them.
TEST_F(SwitchDialog, TheSectionsControlsHaveTheirSizesAndSteps)
{
    hold = true; // the query line stays while the first answer waits
    Open();
    const auto &on = dialog->Controls(CDlgOnOff::kTimedOn);
    const auto &off = dialog->Controls(CDlgOnOff::kTimedOff);
    Press(on.toggle);
    ASSERT_TRUE(on.toggle->GetCheck());
    auto bottom = [](const QWidget *w) { return w->y() + w->height(); };
    struct Size {
        const char *what;
        const QWidget *widget;
        int width, height;
    };
    struct Step {
        const char *what;
        const QWidget *upper, *lower;
        int gap; // from the upper one's bottom to the lower one's top
    };
    struct Mode {
        const char *name;
        int type;
        std::vector<Size> sizes;
        std::vector<Step> steps;
    };
    const std::vector<Size> common = {
        {"section toggle", on.toggle, 160, 20},
        {"other section's toggle", off.toggle, 160, 20},
        {"exec-type label", on.typeLabel, 60, 18},
        {"exec-type list", on.type, 150, 28},
        {"time label", on.timeLabel, 60, 18},
        {"time picker", on.time, 150, 32},
        {"set button", on.set, 94, 32},
        {"all on", dialog->AllOn(), 96, 36},
        {"all off", dialog->AllOff(), 96, 36},
        {"query line, beside the buttons and three lines high", dialog->QueryTip(), 381, 52},
        {"row label", dialog->RowLabel(0), 180, 20},
        {"row switch", dialog->Switch(0), 76, 28},
    };
    std::vector<Size> weekly = common, once = common;
    for (std::size_t d = 0; d < 7; ++d)
        weekly.push_back({"weekday", on.days[d], 75, 18});
    once.push_back({"date picker", on.date, 150, 32});
    const Mode modes[] = {
        {"once",
         0,
         once,
         {{"the type line below the toggle", on.toggle, on.type, 15},
          {"the time line below the type line", on.type, on.date, 20},
          {"the other toggle below the section", on.set, off.toggle, 30}}},
        {"weekly",
         1,
         weekly,
         {{"the type line below the toggle", on.toggle, on.type, 15},
          {"the days below the type line", on.type, on.days[0], 15},
          {"the time line below the days", on.days[0], on.time, 15},
          {"the other toggle below the section", on.set, off.toggle, 30}}},
    };
    for (const Mode &m : modes) {
        on.type->setCurrentIndex(m.type);
        dialog->OnExecTypeChanged(CDlgOnOff::kTimedOn);
        for (const Size &s : m.sizes) {
            ASSERT_NE(s.widget, nullptr) << m.name << ": " << s.what;
            EXPECT_FALSE(s.widget->isHidden()) << m.name << ": " << s.what;
            EXPECT_EQ(s.widget->width(), s.width) << m.name << ": " << s.what;
            EXPECT_EQ(s.widget->height(), s.height) << m.name << ": " << s.what;
        }
        for (const Step &s : m.steps)
            EXPECT_EQ(s.lower->y() - bottom(s.upper), s.gap) << m.name << ": " << s.what;
        // The labels sit in the middle of their lines.
        EXPECT_EQ(on.typeLabel->y() + on.typeLabel->height() / 2, on.type->y() + on.type->height() / 2) << m.name;
        EXPECT_EQ(on.timeLabel->y() + on.timeLabel->height() / 2, on.time->y() + on.time->height() / 2) << m.name;
        EXPECT_EQ(on.set->y(), on.time->y()) << m.name << ": the set button on the time line";
        // The bottom line 20 below the last section, the window 20 below it.
        EXPECT_EQ(dialog->AllOff()->y() - bottom(off.toggle), 20) << m.name;
        EXPECT_EQ(dialog->Client()->height() - bottom(dialog->AllOff()), 20) << m.name;
    }
    // Rows: centred on top + 20 + n * 40 inside the 20-pixel margins.
    for (int n = 0; n < dialog->RowCount(); ++n) {
        EXPECT_EQ(dialog->RowLabel(n)->y() + 10, 20 + 20 + n * 40) << "row " << n;
        EXPECT_EQ(dialog->Switch(n)->y() + 14, 20 + 20 + n * 40) << "row " << n;
    }
    EXPECT_EQ(on.toggle->y() - (dialog->OutputArea().bottom() + 1), 15) << "the toggle below the outputs";
}

TEST_F(SwitchDialog, SchedulesAreStoredOrRefusedAndCancellingAsksFirst)
{
    Open();
    ASSERT_TRUE(SpinUntil([&] { return Idle(); }));
    const auto &on = dialog->Controls(CDlgOnOff::kTimedOn);
    Press(on.toggle);
    // A once-schedule in the past, a weekly one without days: refused.
    dialog->SetPickedTime(CDlgOnOff::kTimedOn, fixedNow.addSecs(-60));
    EXPECT_FALSE(dialog->OnSet(CDlgOnOff::kTimedOn));
    on.type->setCurrentIndex(1);
    dialog->OnExecTypeChanged(CDlgOnOff::kTimedOn);
    EXPECT_FALSE(dialog->OnSet(CDlgOnOff::kTimedOn));
    EXPECT_EQ(told, (std::vector<std::wstring>{L"IDS_STR_SET_ERROR_TIME", L"IDS_STR_EMPTY_WEEK"}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(RequestsWithCode(0x2007).empty()) << "nothing sent";

    // Weekly on Monday and Friday at 07:30 (a weekly one may lie in the past).
    Press(on.days[0]);
    Press(on.days[4]);
    const QDateTime picked(fixedNow.date(), QTime(7, 30, 0), Qt::LocalTime);
    dialog->SetPickedTime(CDlgOnOff::kTimedOn, picked);
    told.clear();
    ASSERT_TRUE(dialog->OnSet(CDlgOnOff::kTimedOn));
    ASSERT_TRUE(SpinUntil([&] { return Idle() && told.size() == 1; }));
    EXPECT_EQ(told[0], L"IDS_STR_TIMED_ON_SET_SUCCEED");
    const TIMED_POWER &stored = dialog->Record().timedOn;
    EXPECT_TRUE(stored.enable);
    EXPECT_EQ(stored.iExeType, 1);
    EXPECT_EQ(stored.week, 2 | 32);
    EXPECT_EQ(stored.time, picked.toSecsSinceEpoch());
    ASSERT_EQ(RequestsWithCode(0x2007).size(), 1u);

    // Unticking the active schedule asks: Cancel keeps it, OK stores the
    // cleared block.
    answerOk = false;
    Press(on.toggle);
    EXPECT_EQ(asked, (std::vector<std::wstring>{L"IDS_STR_CANCEL_TIMED_ON_SET"}));
    EXPECT_TRUE(on.toggle->GetCheck());
    QCoreApplication::processEvents();
    EXPECT_EQ(RequestsWithCode(0x2007).size(), 1u);
    answerOk = true;
    Press(on.toggle);
    ASSERT_TRUE(SpinUntil([&] { return Idle() && RequestsWithCode(0x2007).size() == 2; }));
    EXPECT_FALSE(dialog->Record().timedOn.enable);
    EXPECT_EQ(dialog->Record().timedOn.week, 0);
    EXPECT_EQ(on.type->currentIndex(), 0);
    EXPECT_FALSE(on.days[0]->GetCheck());
    EXPECT_TRUE(on.type->isHidden());
    // A schedule not active at opening is cleared without a question.
    asked.clear();
    const auto &off = dialog->Controls(CDlgOnOff::kTimedOff);
    Press(off.toggle);
    Press(off.toggle);
    EXPECT_TRUE(asked.empty());
    ASSERT_TRUE(SpinUntil([&] { return Idle() && RequestsWithCode(0x2007).size() == 3; }));
}

} // namespace
