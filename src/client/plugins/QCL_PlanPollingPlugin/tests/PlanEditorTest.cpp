// The plan editor in process against the fake master: delay texts, the
// stored schedule texts, the wall filter and the rows it offers, read-only
// mode, numbers, rows whose target is not in the store, the execution types
// and their run times, and the one request OK sends.
#include "PlanTestSupport.h"

#include "editor/PlanPropertyDlg.h"
#include "editor/PlanSchedule.h"
#include "run/ExecutePlanDlg.h"

#include "WmStacking.h"

#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/PropertyGridEx.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIDateTimeCtrl.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUIStatic.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>

#include <QTest>
#include <gtest/gtest.h>

#include <MsgBoxCapture.h>

#include <QComboBox>

#include <cstdlib>
#include <future>

using namespace plantest;
using namespace planplugin;

namespace {


// Pins the rules for typed delays. A bare number or an unknown unit counts as seconds ("5 weeks"
// gives 5000), case and outer blanks do not matter, and fractions, zero and plain words are
// errors. The limit depends on the unit: "90 secs" is refused as too large although "3 mins",
// twice as long, is accepted.
TEST(PlanDelay, TypedTexts)
{
    struct Case {
        const wchar_t *text;
        bool ok;
        std::uint32_t ms;
        const wchar_t *error;
    };
    // A unit of 300 letters checks that an overlong word is treated like any other unknown unit,
    // giving 5 seconds.
    const std::wstring longUnit = L"5 " + std::wstring(300, L'w');
    const std::vector<Case> cases = {
        {L"1 HOUR", true, 3600000, L""},
        {L"2 hours", true, 7200000, L""},
        {L"90 secs", false, 0, L"IDC_PLAN_DELAY_TIME_OVERSIZE"},
        {L"1.5 hours", false, 0, L"IDC_PLAN_ERROR"},
        {L"0 secs", false, 0, L"IDC_PLAN_ERROR"},
        {L"5", true, 5000, L""},
        {L"5 weeks", true, 5000, L""},
        {L"30 days", true, 2592000000u, L""},
        {L"31 days", false, 0, L"IDC_PLAN_DELAY_TIME_OVERSIZE"},
        {L"  3 mins ", true, 180000, L""},
        {L"soon", false, 0, L"IDC_PLAN_ERROR"},
        {longUnit.c_str(), true, 5000, L""},
    };
    // 30 days is 30 * 86400000 = 2592000000 ms, which fits an unsigned 32-bit value but not a
    // signed one, so the expected field must stay unsigned.
    for (const Case &c : cases) {
        const DelayParse r = ParseDelayText(c.text);
        // The text is cut to 20 characters so that a failure with the 300-letter unit stays
        // readable.
        EXPECT_EQ(r.ok, c.ok) << QString::fromWCharArray(c.text).left(20).toStdString();
        // Refused texts are checked here too: they must leave the milliseconds at 0.
        EXPECT_EQ(r.milliseconds, c.ms) << QString::fromWCharArray(c.text).left(20).toStdString();
        EXPECT_EQ(std::wstring(r.errorKey), c.error) << QString::fromWCharArray(c.text).left(20).toStdString();
    }
}

// Covers the helpers behind the editor's schedule fields: turning local picker values into stored
// UTC text, parsing stored text back, and keeping the list of run times sorted and free of
// duplicates.
TEST(PlanScheduleTexts, LocalTimesStoredAsUtc)
{
    // In POSIX notation the sign is reversed, so "UTC-8" lies eight hours ahead of UTC. 07:00
    // local on 2 March is therefore 23:00 UTC on 1 March, and the stored date moves back a day.
    ScopedZone zone("UTC-8");
    SYSTEMTIME date;
    date.wYear = 2026, date.wMonth = 3, date.wDay = 2;
    SYSTEMTIME time;
    time.wHour = 7;
    EXPECT_EQ(StoredScheduleText(date, time, true), L"23:00:00") << "weekly: the UTC time of day";
    EXPECT_EQ(StoredScheduleText(date, time, false), L"2026-03-01 23:00:00");
    SYSTEMTIME parsed;
    // Slashes are accepted as well as the dashes that StoredScheduleText writes. The same variable
    // is reused below, so the hour checked after the date-only text must have been set back to 0
    // from 23.
    ASSERT_TRUE(ParseTimeText(L"2026/03/01 23:00:00", parsed));
    EXPECT_EQ(parsed.wDay, 1);
    EXPECT_FALSE(ParseTimeText(L"not a time", parsed));
    EXPECT_FALSE(ParseTimeText(L"2026-13-01 00:00:00", parsed)) << "no month 13";
    EXPECT_FALSE(ParseTimeText(L"2026-02-32 00:00:00", parsed)) << "no day 32";
    EXPECT_FALSE(ParseTimeText(L"2026/00/05 00:00:00", parsed)) << "no month 0";
    ASSERT_TRUE(ParseTimeText(L"2026-03-01", parsed)) << "a date alone is midnight";
    EXPECT_EQ(parsed.wHour, 0);
    // The later time is added first, so the sorted result cannot come from insertion order. In
    // this year-first, fixed-width form, text order is also time order.
    std::list<std::wstring> times;
    EXPECT_TRUE(AddRunTime(times, L"2026-03-02 10:00:00"));
    EXPECT_TRUE(AddRunTime(times, L"2026-03-01 10:00:00"));
    EXPECT_FALSE(AddRunTime(times, L"2026-03-01 10:00:00")) << "the same time once";
    EXPECT_EQ(times, (std::list<std::wstring>{L"2026-03-01 10:00:00", L"2026-03-02 10:00:00"})) << "sorted";
    // Removing a time that is not in the list reports false; the size check at the end shows that
    // just the one matching entry went.
    EXPECT_FALSE(RemoveRunTime(times, L"2026-01-01 00:00:00"));
    EXPECT_TRUE(RemoveRunTime(times, L"2026-03-01 10:00:00"));
    EXPECT_EQ(times.size(), 1u);
}

// Gives every editor test the same small store: one wall with a display unit, one without, a mode
// on each and a built-in default mode that must not be offered. The helpers read grid rows back as
// plain values.
class PlanEditor : public PlanFixture {
protected:
    // The base set-up runs first, because the stores filled here come from the fixture beneath.
    void SetUp() override
    {
        PlanFixture::SetUp();
        FillPlans();
        std::lock_guard<std::mutex> gm(modes->lock);
        // The third record shares the first wall and differs by its id, so a list that offered it
        // would show "Built-in" and fail the option checks below.
        modes->records = {ModeOf(L"RT_MODE.M", L"M", L"RT_WALL.1"), ModeOf(L"RT_MODE.O", L"Other", L"RT_WALL.2"),
                          ModeOf(L"TVK_DEFAULT_MODE.1", L"Built-in", L"RT_WALL.1")};
        std::lock_guard<std::mutex> gw(walls->lock);
        walls->records = {WallOf(L"RT_WALL.1", L"Demo wall", true), WallOf(L"RT_WALL.2", L"Bare wall", false)};
    }
    // The wall id is what ties a mode to an entry of the wall filter; a mode appears under a
    // chosen wall when the two match.
    static std::shared_ptr<MODE_RESOURCE> ModeOf(const std::wstring &id, const std::wstring &name, const std::wstring &wall)
    {
        auto m = std::make_shared<MODE_RESOURCE>();
        m->oid = id;
        m->type = RT_MODE;
        m->name = name;
        m->wallid = wall;
        return m;
    }
    // With `units` the wall gets one display unit entry, which is what lets the editor offer
    // optics steps for it. Its id matches the item in the fake optics answers.
    static std::shared_ptr<WALL_RESOURCE> WallOf(const std::wstring &id, const std::wstring &name, bool units)
    {
        auto w = std::make_shared<WALL_RESOURCE>();
        w->oid = id;
        w->type = RT_WALL;
        w->name = name;
        if (units)
            w->lsp.push_back({L"RT_CUBE.0-0.x", {}});
        return w;
    }
    // Returns the options in the row's own order. Tests that do not care about that order pass the
    // result through Sorted.
    std::vector<std::wstring> Options(CMFCPropertyGridProperty *row)
    {
        std::vector<std::wstring> out;
        for (int i = 0; i < row->GetOptionCount(); ++i)
            out.push_back(row->GetOption(i));
        return out;
    }
    std::vector<int> Kinds(CPlanPropertyDlg &d)
    {
        std::vector<int> out;
        for (auto *row : d.Rows())
            out.push_back(CPlanPropertyDlg::RowKind(row));
        return out;
    }
    // Counts optics rows by kind and not by text, so it also finds rows whose names have not
    // arrived yet.
    int OpticsRows(CPlanPropertyDlg &d)
    {
        const std::vector<int> kinds = Kinds(d);
        return static_cast<int>(std::count(kinds.begin(), kinds.end(), static_cast<int>(kStepOpticsMode)));
    }
    // Looks walls up by their shown text, so the tests do not depend on the order of the list.
    // findText gives -1 for a name that is not there.
    static int WallIndex(CPlanPropertyDlg &d, const QString &name) { return d.WallFilter()->findText(name); }
    static std::vector<std::wstring> Sorted(std::vector<std::wstring> v)
    {
        std::sort(v.begin(), v.end());
        return v;
    }
    // Files the plan under the group that the tests open the editor with. Call it before building
    // the dialog that is to show the plan.
    void StorePlan(std::shared_ptr<PLAN_RESOURCE> plan)
    {
        std::lock_guard<std::mutex> g(plans->lock);
        plans->byGroup[L"RT_GROUP.PG"].push_back(plan);
    }
};

// Walls the master could not list are no empty choice: the editor says so
// with the reason, in the interface's language, as it opens, and offers
// only "Any wall"; listed, it says nothing and offers them.
TEST_F(PlanEditor, WallsTheMasterCouldNotListAreSaidWithTheReason)
{
    // The status packs two 32-bit halves into one value. The same value goes into the expected
    // message below, so box and test must describe the same failure.
    const std::uint64_t failed = (std::uint64_t(0x10001) << 32) | 0x25;
    {
        // The block releases the lock before the editor is built, since the editor asks the same
        // store for its walls.
        std::lock_guard<std::mutex> g(walls->lock);
        walls->typeAnswer = failed;
    }
    // The constructor itself raises the message box, so it has to run inside the NextBox call. The
    // pointer lets the dialog outlive that lambda for the checks after it.
    std::unique_ptr<CPlanPropertyDlg> d;
    const uitest::SeenBox box =
        uitest::NextBox([&] { d = std::make_unique<CPlanPropertyDlg>(1, L"RT_GROUP.PG", L""); }, CMsgBoxDlg::kOk);
    ASSERT_TRUE(box.shown);
    // simplified() on both sides folds line breaks and repeated blanks, so wrapping in the box
    // does not matter.
    EXPECT_EQ(QString::fromStdWString(box.text).simplified().toStdWString(),
              QString::fromStdWString(
                  ReadFailureText(planplugin::Text(L"IDS_STR_UNREAD_WALL", L""), failed))
                  .simplified()
                  .toStdWString());
    // The literal text guards the comparison above: both sides there would agree even if the text
    // key were missing, because its fallback is empty.
    EXPECT_EQ(box.text.rfind(L"The walls could not be read from the master: ", 0), 0u);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->WallFilter()->count(), 1) << "Any wall alone";
    d.reset();
    {
        std::lock_guard<std::mutex> g(walls->lock);
        // Once the failure is withdrawn, building another editor raises no expected box here, and
        // the filter must hold more than the "Any wall" entry.
        walls->typeAnswer = 0;
    }
    CPlanPropertyDlg listed(1, L"RT_GROUP.PG", L"");
    EXPECT_GT(listed.WallFilter()->count(), 1);
}

TEST_F(PlanEditor, AModeTheCacheHoldsAsItsListingIsOfferedByItsDetailsWall)
{
    {
        // Listed without its detail, as a mode stored before the client started.
        std::lock_guard<std::mutex> g(modes->lock);
        // The plain resource type has no wall id, so the editor can learn the wall only from the
        // separate detail record set below.
        auto listed = std::make_shared<TVK_RESOURCE>();
        listed->oid = L"RT_MODE.L";
        listed->type = RT_MODE;
        listed->name = L"Listed";
        modes->records.push_back(listed);
        modes->details[L"RT_MODE.L"] = ModeOf(L"RT_MODE.L", L"Listed", L"RT_WALL.1");
    }
    CPlanPropertyDlg d(1, L"RT_GROUP.PG", L"");
    // Each check adds a new row after the wall is chosen and reads that last row, so earlier rows
    // with other option lists do not interfere.
    ASSERT_TRUE(d.AddOperation(kStepApplyMode));
    EXPECT_EQ(Sorted(Options(d.Rows().back())), (std::vector<std::wstring>{L"Listed", L"M", L"Other"}))
        << "Any wall: every mode but the default";
    d.SelectWall(WallIndex(d, QStringLiteral("Demo wall")));
    ASSERT_TRUE(d.AddOperation(kStepApplyMode));
    EXPECT_EQ(Sorted(Options(d.Rows().back())), (std::vector<std::wstring>{L"Listed", L"M"})) << "its detail's wall";
    d.SelectWall(WallIndex(d, QStringLiteral("Bare wall")));
    ASSERT_TRUE(d.AddOperation(kStepApplyMode));
    // "Listed" must be missing here: its detail names the first wall, and a mode of known wall may
    // not appear under another.
    EXPECT_EQ(Options(d.Rows().back()), (std::vector<std::wstring>{L"Other"}));
}

// Walks one dialog through the filter's states: any wall, a wall with units, a wall without, and
// back. At each stop it checks which targets new rows offer, whether the optics button is enabled
// and whether optics rows survive the change.
TEST_F(PlanEditor, TheWallFilterOffersModesAndOpticsByWall)
{
    CPlanPropertyDlg d(1, L"RT_GROUP.PG", L"");
    // Three entries: "Any wall" and the two walls of the fixture.
    ASSERT_EQ(d.WallFilter()->count(), 3);
    EXPECT_EQ(d.WallFilter()->itemText(0), QStringLiteral("Any wall")) << "in words, not the built-in id";
    EXPECT_EQ(d.WallFilter()->currentIndex(), 0);
    EXPECT_EQ(d.GroupEdit()->text(), QStringLiteral("PG"));
    EXPECT_FALSE(d.GroupEdit()->isEnabled());
    EXPECT_FALSE(d.Button(8044)->isEnabled()) << "optics waits for a wall with units";
    ASSERT_TRUE(d.AddOperation(kStepApplyMode));
    EXPECT_EQ(Sorted(Options(d.Rows().back())), (std::vector<std::wstring>{L"M", L"Other"})) << "AnyWall: all but the default";
    d.SelectWall(WallIndex(d, QStringLiteral("Demo wall")));
    ASSERT_TRUE(d.AddOperation(kStepApplyMode));
    EXPECT_EQ(Options(d.Rows().back()), (std::vector<std::wstring>{L"M"})) << "the chosen wall's modes";
    EXPECT_TRUE(d.Button(8044)->isEnabled());
    ASSERT_TRUE(d.AddOperation(kStepDelay));
    EXPECT_EQ(Options(d.Rows().back()).size(), 14u);
    EXPECT_TRUE(d.Rows().back()->IsAllowEdit()) << "a delay may be typed";
    {
        // The drop list offers the delays from the shortest to the longest,
        // not sorted as text ("1 day" before "1 hour").
        CMFCPropertyGridProperty *delay = d.Rows().back();
        // The row is made current before its editor is opened, and the combo box is then read from
        // the open editor. This checks the list as drawn, which could be ordered differently from
        // the row's options.
        d.Grid()->SetCurSel(delay);
        ASSERT_TRUE(d.Grid()->EditItem(delay));
        QComboBox *list = delay->GetComboWnd();
        ASSERT_NE(list, nullptr);
        std::vector<std::wstring> offered;
        for (int i = 0; i < list->count(); ++i)
            offered.push_back(list->itemText(i).toStdWString());
        // The sizes are compared first with an assertion, because the loop below indexes the
        // presets with the length of the offered list.
        ASSERT_EQ(offered.size(), kDelayPresets.size());
        for (std::size_t i = 0; i < offered.size(); ++i)
            EXPECT_EQ(offered[i], std::wstring(kDelayPresets[i].text)) << i;
        d.Grid()->EndEditItem(false);
    }
    ASSERT_TRUE(d.AddOperation(kStepPowerOn));
    // Power steps target walls, not modes, and both walls are offered although one of them is
    // chosen in the filter and the other has no units.
    EXPECT_EQ(Sorted(Options(d.Rows().back())), (std::vector<std::wstring>{L"Bare wall", L"Demo wall"}));
    // An unknown step code is refused and adds no row.
    EXPECT_FALSE(d.AddOperation(9));
    // Optics names come from the master: "1-Name1", "2-Name2".
    Answer(fake::Reply(0, L"<record><item oid=\"RT_CUBE.0-0.x\"><option><item oid=\"OpticsMode.Default\" value=\"Name1\"/>"
                          L"<item oid=\"OpticsModeNameGet_Custom1\" value=\"Name2\"/></option></item></record>"));
    d.ApplyExecuteType(kExecuteAutomatic);
    ASSERT_TRUE(d.AddOperation(kStepOpticsMode));
    // The names arrive with an answer from the fake master, so the row's options are read only
    // after the dialog has counted that answer.
    ASSERT_TRUE(SpinUntil([&] { return d.OpticsAnswers() == 1; }));
    // The number in front is the position in the answer, starting at 1.
    EXPECT_EQ(Options(d.Rows().back()), (std::vector<std::wstring>{L"1-Name1", L"2-Name2"}));
    d.SelectWall(WallIndex(d, QStringLiteral("Bare wall")));
    EXPECT_FALSE(d.Button(8044)->isEnabled()) << "a wall without units";
    EXPECT_EQ(OpticsRows(d), 0) << "optics rows removed";
    d.ApplyExecuteType(kExecuteAutomatic);
    d.SelectWall(WallIndex(d, QStringLiteral("Demo wall")));
    ASSERT_TRUE(d.AddOperation(kStepOpticsMode));
    // Index 0 is "Any wall". Without one definite wall there are no units whose optics modes could
    // be offered, so the rows go as they do for a wall without units.
    d.SelectWall(0);
    EXPECT_EQ(OpticsRows(d), 0) << "AnyWall removes them";
}

// A step cell's list opened by its arrow: the list box covers the whole
// value cell, the row's drawn drop button included, so one arrow shows.
TEST_F(PlanEditor, AStepsOpenListShowsOneArrow)
{
    CPlanPropertyDlg d(1, L"RT_GROUP.PG", L"");
    d.show();
    // The click positions below come from row rectangles, which need a window that has been laid
    // out and shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    ASSERT_TRUE(d.AddOperation(kStepPowerOn));
    CMFCPropertyGridProperty *step = d.Rows().back();
    // The column width plus 40 pixels lands in the value cell, clear of the name column; the
    // height is taken from the row's own rectangle.
    QTest::mouseClick(d.Grid()->viewport(), Qt::LeftButton, {},
                      QPoint(d.Grid()->GetLeftColumnWidth() + 40, step->GetRect().center().y()));
    ASSERT_TRUE(step->IsInPlaceEditing());
    // The button's rectangle is taken while the cell is being edited and before the list opens,
    // then used both as the click target and as the area the list box must cover.
    const QRect button = step->GetButtonRect();
    ASSERT_FALSE(button.isEmpty());
    QTest::mouseClick(d.Grid()->viewport(), Qt::LeftButton, {}, button.center());
    QComboBox *list = step->GetComboWnd();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return list->isVisible(); }));
    EXPECT_TRUE(list->geometry().contains(button))
        << "the list box " << list->geometry().x() << "+" << list->geometry().width() << " leaves the button at "
        << button.x() << "+" << button.width() << " beside its own arrow";
    EXPECT_EQ(list->geometry().top(), step->GetRect().top());
    // The popup and the editor are closed here so that neither is still open when the dialog is
    // destroyed.
    list->hidePopup();
    d.Grid()->EndEditItem(false);
}

// A step's mode cell, whose value is chosen from its list and not typed,
// opens the list at one click on its value; the delay's cell, typed, opens
// its editor only.
TEST_F(PlanEditor, AModeCellOpensItsListAtOneClick)
{
    {
        std::lock_guard<std::mutex> g(modes->lock);
        // This mode's wall is known only through its detail, so the list opened by the click is
        // one built with a looked-up record as well as complete ones.
        auto listed = std::make_shared<TVK_RESOURCE>();
        listed->oid = L"RT_MODE.L";
        listed->type = RT_MODE;
        listed->name = L"Listed";
        modes->records.push_back(listed);
        modes->details[L"RT_MODE.L"] = ModeOf(L"RT_MODE.L", L"Listed", L"RT_WALL.1");
    }
    CPlanPropertyDlg d(1, L"RT_GROUP.PG", L"");
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    ASSERT_TRUE(d.AddOperation(kStepApplyMode));
    CMFCPropertyGridProperty *mode = d.Rows().back();
    // States the precondition: the one-click rule is for cells whose value cannot be typed.
    ASSERT_FALSE(mode->IsAllowEdit());
    QTest::mouseClick(d.Grid()->viewport(), Qt::LeftButton, {},
                      QPoint(d.Grid()->GetLeftColumnWidth() + 40, mode->GetRect().center().y()));
    QComboBox *list = mode->GetComboWnd();
    ASSERT_NE(list, nullptr);
    // The popup's view is checked and not the combo box, which may be visible in the cell while
    // its list is still closed.
    EXPECT_TRUE(SpinUntil([&] { return list->view()->isVisible(); })) << "the list did not open at the first click";
    list->hidePopup();
    d.Grid()->EndEditItem(false);
    ASSERT_TRUE(d.AddOperation(kStepDelay));
    CMFCPropertyGridProperty *delay = d.Rows().back();
    QTest::mouseClick(d.Grid()->viewport(), Qt::LeftButton, {},
                      QPoint(d.Grid()->GetLeftColumnWidth() + 40, delay->GetRect().center().y()));
    EXPECT_TRUE(delay->IsInPlaceEditing());
    QComboBox *none = delay->GetComboWnd();
    // Either outcome is right for a typed cell: no combo box at all, or one whose list is closed.
    EXPECT_TRUE(!none || !none->view()->isVisible()) << "a typed cell opens no list";
    d.Grid()->EndEditItem(false);
}

// A click as a window system delivers it: the press to the widget under
// the pointer, the release to the popup that the press opened, if any
// (which takes a release over its rows as a choice).
void ClickAsTheWindowSystemDoes(QWidget *widget, QPoint at)
{
    // The press is sent on its own because it may open a popup. QTest::mouseClick would send the
    // release to the same widget, and the popup would not see it.
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    // Global coordinates link the two halves of the click: the release happens at the same screen
    // point but must be expressed in the coordinates of whichever widget receives it.
    const QPoint global = widget->mapToGlobal(at);
    if (QWidget *popup = QApplication::activePopupWidget()) {
        // childAt gives null where the point hits no child or lies outside the popup; the popup
        // itself then takes the release.
        QWidget *target = popup->childAt(popup->mapFromGlobal(global));
        if (!target)
            target = popup;
        QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFromGlobal(global));
    } else {
        QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    }
}

// The mode cell opens its list at the first click, and the list stays open
// through the click's release, which the window system hands to the open
// list: the list of a row that is not the current one (the demo's: a plan
// with steps, another row chosen last) or whose neighbour is being edited.
TEST_F(PlanEditor, AModeCellOfAnotherRowOpensItsListAtTheFirstClick)
{
    {
        std::lock_guard<std::mutex> g(modes->lock);
        auto listed = std::make_shared<TVK_RESOURCE>();
        listed->oid = L"RT_MODE.L";
        listed->type = RT_MODE;
        listed->name = L"Listed";
        modes->records.push_back(listed);
        modes->details[L"RT_MODE.L"] = ModeOf(L"RT_MODE.L", L"Listed", L"RT_WALL.1");
    }
    CPlanPropertyDlg d(1, L"RT_GROUP.PG", L"");
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    ASSERT_TRUE(d.AddOperation(kStepApplyMode));
    CMFCPropertyGridProperty *mode = d.Rows().back();
    ASSERT_TRUE(d.AddOperation(kStepDelay));
    CMFCPropertyGridProperty *delay = d.Rows().back();
    // Both starting states have the delay row current. The second also has its editor open, so the
    // click on the mode cell must close one editor and open another.
    const struct {
        const char *what;
        bool editing; // the delay's editor open before the click
    } cases[] = {{"another row current", false}, {"another row's editor open", true}};
    for (const auto &c : cases) {
        // Each round starts by closing whatever editor the previous one left open, then makes the
        // delay row current again.
        d.Grid()->EndEditItem(false);
        d.Grid()->SetCurSel(delay);
        if (c.editing) {
            QTest::mouseClick(d.Grid()->viewport(), Qt::LeftButton, {},
                              QPoint(d.Grid()->GetLeftColumnWidth() + 40, delay->GetRect().center().y()));
            ASSERT_TRUE(delay->IsInPlaceEditing()) << c.what;
        }
        // Without this check the test could pass on a row that was already current, which the
        // previous test covers.
        ASSERT_NE(d.Grid()->GetCurSel(), mode);
        ClickAsTheWindowSystemDoes(d.Grid()->viewport(),
                                   QPoint(d.Grid()->GetLeftColumnWidth() + 40, mode->GetRect().center().y()));
        QComboBox *list = mode->GetComboWnd();
        ASSERT_NE(list, nullptr) << c.what;
        // The release has been delivered by now, so a list that opens on the press and is closed
        // again by the release fails here.
        EXPECT_TRUE(SpinUntil([&] { return list->view()->isVisible(); })) << c.what << ": not at the first click";
        list->hidePopup();
    }
    d.Grid()->EndEditItem(false);
}

TEST_F(PlanEditor, AnOpticsAnswerForAWallNoLongerChosenIsDropped)
{
    {
        // The second wall needs units of its own: switching to a wall without them would remove
        // the optics row, and there would be nothing left to receive the late answer.
        std::lock_guard<std::mutex> g(walls->lock);
        walls->records.push_back(WallOf(L"RT_WALL.3", L"Second wall", true));
    }
    // The master holds its answer until the test lets it go.
    auto gate = std::make_shared<std::promise<void>>();
    // A shared future can be copied into the handler and waited on by more than one request. The
    // handler does not hold the promise, so when the test ends early and the promise is destroyed,
    // that also ends the wait.
    std::shared_future<void> open = gate->get_future().share();
    // Requests with other codes are answered at once, so the dialog can still be built while the
    // optics answer is held back.
    master->SetHandler([open](const fake::Received &q) -> std::optional<std::wstring> {
        if (q.header.code == 0x4010)
            open.wait();
        return fake::Reply(0, L"<record><item oid=\"RT_CUBE.0-0.x\"><option><item oid=\"OpticsMode.Default\" "
                              L"value=\"Name1\"/></option></item></record>");
    });
    CPlanPropertyDlg d(1, L"RT_GROUP.PG", L"");
    d.ApplyExecuteType(kExecuteAutomatic);
    d.SelectWall(WallIndex(d, QStringLiteral("Demo wall")));
    ASSERT_TRUE(d.AddOperation(kStepOpticsMode));
    d.SelectWall(WallIndex(d, QStringLiteral("Second wall"))); // chosen while the answer is on its way
    gate->set_value();
    // A dropped answer is counted too. That gives the test a definite moment after which an empty
    // option list means "refused" and not "not yet arrived".
    ASSERT_TRUE(SpinUntil([&] { return d.OpticsAnswers() == 1; }));
    EXPECT_EQ(d.Rows().back()->GetOptionCount(), 0) << "the older wall's names are not offered";
    // Replaces the gated handler with a plain success answer for whatever is still sent while the
    // dialog closes.
    Answer(fake::Reply(0));
}

// A plan loaded from the store must survive opening and rebuilding unchanged, including a step
// whose mode no longer exists. Read-only mode must disable everything that alters the plan except
// its number.
TEST_F(PlanEditor, AnExistingPlanKeepsItsRowsAndReadOnlyLeavesNumberAndCancel)
{
    auto plan = Plan(L"RT_PLAN.E", L"Evening");
    plan->order = 0;
    // One step of each common kind, plus a mode id that is in no store, which the editor has to
    // show without losing the id.
    plan->sequence = {{kStepApplyMode, 0, L"RT_MODE.M", L""},
                      {kStepDelay, 5000, L"", L""},
                      {kStepPowerOn, 0, L"RT_WALL.1", L""},
                      {kStepApplyMode, 0, L"RT_MODE.deleted", L""}};
    StorePlan(plan);
    // An existing plan is opened with 0 and its id; the tests for new plans pass 1 and an empty
    // id.
    CPlanPropertyDlg d(0, L"RT_GROUP.PG", L"RT_PLAN.E");
    d.SetReadOnly(true);
    EXPECT_EQ(d.NameEdit()->text(), QStringLiteral("Evening"));
    EXPECT_EQ(d.NumberEdit()->text(), QStringLiteral("0")) << "order 0 shows 0";
    EXPECT_EQ(d.WallFilter()->currentIndex(), 0) << "an existing plan opens on AnyWall";
    const auto rows = d.Rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(CPlanPropertyDlg::RowValue(rows[0]), L"M");
    EXPECT_EQ(CPlanPropertyDlg::RowValue(rows[1]), L"5 secs");
    EXPECT_EQ(CPlanPropertyDlg::RowValue(rows[2]), L"Demo wall");
    EXPECT_EQ(CPlanPropertyDlg::RowValue(rows[3]), L"Deleted mode") << "a target not in the store shows as deleted";
    // A loaded row offers the modes of both walls, matching the filter's "Any wall" state.
    EXPECT_EQ(Sorted(Options(rows[0])), (std::vector<std::wstring>{L"M", L"Other"}));
    // Button 2, checked further down, is the one left enabled; a failure prints the id of the
    // button concerned.
    for (unsigned id : {8009u, 8010u, 8003u, 8004u, 8007u, 8008u, 8006u, 1u, 8044u, 8047u, 8049u})
        EXPECT_FALSE(d.Button(id)->isEnabled()) << id;
    EXPECT_FALSE(d.NameEdit()->isEnabled());
    EXPECT_FALSE(d.WallFilter()->isEnabled());
    EXPECT_FALSE(d.ExecuteTypeList()->isEnabled());
    EXPECT_TRUE(d.NumberEdit()->isEnabled());
    EXPECT_TRUE(d.Button(2)->isEnabled());
    // The rows, rebuilt as OK would, keep every step and its targets.
    std::wstring refusal;
    // BuildPlan reads the rows back into steps. The shown "5 secs" must parse to 5000 ms again,
    // and the deleted mode must give its stored id, not the words in its cell.
    ASSERT_TRUE(d.BuildPlan(refusal));
    ASSERT_EQ(d.Plan().sequence.size(), 4u);
    EXPECT_EQ(d.Plan().sequence.back().targetId, L"RT_MODE.deleted") << "saved back unless removed";
    EXPECT_EQ(std::next(d.Plan().sequence.begin())->milliseconds, 5000u);
}

// Takes one dialog through BuildPlan repeatedly, changing one field at a time. A refusal must name
// the text key for its reason, and a later valid value must be accepted in the same dialog.
TEST_F(PlanEditor, NumbersNamesAndRefusals)
{
    CPlanPropertyDlg d(1, L"RT_GROUP.PG", L"");
    EXPECT_TRUE(d.NumberEdit()->text().isEmpty());
    // A new plan has its id before anything is saved.
    EXPECT_EQ(d.Plan().oid.rfind(L"RT_PLAN.", 0), 0u);
    std::wstring refusal;
    // Blanks alone count as no name, while the blanks around " P1 " below are trimmed off.
    d.NameEdit()->setText(QStringLiteral("   "));
    EXPECT_FALSE(d.BuildPlan(refusal));
    EXPECT_EQ(refusal, L"IDS_ERROR_PLANNAMEEMPTY");
    d.NameEdit()->setText(QStringLiteral(" P1 "));
    ASSERT_TRUE(d.BuildPlan(refusal));
    EXPECT_EQ(d.Plan().name, L"P1");
    EXPECT_EQ(d.Plan().order, -1) << "an empty number keeps -1";
    EXPECT_EQ(d.Plan().user, L"RT_USER.admin");
    // Leading zeros are dropped and the number is read as decimal.
    d.NumberEdit()->setText(QStringLiteral("007"));
    ASSERT_TRUE(d.BuildPlan(refusal));
    EXPECT_EQ(d.Plan().order, 7);
    // Thirty characters are more than the field takes, so the text is cut as it is set and
    // BuildPlan has no overlong name to refuse.
    d.NameEdit()->setText(QString(30, QLatin1Char('n')));
    EXPECT_EQ(d.NameEdit()->text().size(), CPlanPropertyDlg::kNameChars);
    // A delay typed too long is refused.
    ASSERT_TRUE(d.AddOperation(kStepDelay));
    // The row accepts the text as typed; the refusal comes from BuildPlan, with the same key that
    // ParseDelayText gives for "90 secs".
    d.Rows().back()->SetValue(QStringLiteral("90 secs"));
    EXPECT_FALSE(d.BuildPlan(refusal));
    EXPECT_EQ(refusal, L"IDC_PLAN_DELAY_TIME_OVERSIZE");
    d.Rows().back()->SetValue(QStringLiteral("2 hours"));
    ASSERT_TRUE(d.BuildPlan(refusal));
    EXPECT_EQ(d.Plan().sequence.back().milliseconds, 7200000u);
    // Weekly without a day.
    d.ApplyExecuteType(kExecuteWeekly);
    // Name, number and delay are all valid by now, so the missing weekday is the one reason left
    // to refuse.
    EXPECT_FALSE(d.BuildPlan(refusal));
    EXPECT_EQ(refusal, L"IDS_ERROR_WEEKEMPTY");
}

// A weekly plan stores a bare time of day in UTC and the ticked weekdays, and the two are treated
// differently: the time is converted and the days are not.
TEST_F(PlanEditor, WeeklyStoresTheTickedDaysAndTheUtcTimeOfDay)
{
    ScopedZone zone("UTC-8");
    CPlanPropertyDlg d(1, L"RT_GROUP.PG", L"");
    d.NameEdit()->setText(QStringLiteral("Morning"));
    d.ApplyExecuteType(kExecuteWeekly);
    // isVisibleTo asks whether the control would show if the dialog did. The dialog is never shown
    // here, so isVisible() would be false for everything.
    EXPECT_TRUE(d.WeekdayBox(0)->isVisibleTo(&d));
    EXPECT_FALSE(d.DatePicker()->isVisibleTo(&d));
    EXPECT_TRUE(d.TimePicker()->isVisibleTo(&d));
    d.WeekdayBox(0)->setChecked(true); // Monday
    d.WeekdayBox(6)->setChecked(true); // Sunday
    // The hidden date picker is set too, which makes the conversion independent of the day the
    // test runs.
    d.DatePicker()->setDateTime(QDateTime(QDate(2026, 3, 2), QTime(0, 0)));
    d.TimePicker()->setDateTime(QDateTime(QDate(2026, 3, 2), QTime(7, 0, 0)));
    std::wstring refusal;
    ASSERT_TRUE(d.BuildPlan(refusal));
    EXPECT_EQ(d.Plan().schedule, L"23:00:00");
    // The boxes count from Monday as 0, while the stored numbers are 1 for Sunday and 2 for
    // Monday. 07:00 local is 23:00 UTC on the day before, yet the day numbers are not shifted.
    EXPECT_EQ(d.Plan().week, (std::set<std::uint32_t>{2, 1})) << "the days exactly as ticked";
    EXPECT_FALSE(d.Plan().manual);
    EXPECT_TRUE(d.Plan().repeat);
}

// Follows the list of extra run times of an automatic plan: adding, refusing a duplicate, sorting,
// deleting a marked row and merging with the main scheduled time. It ends with the change to
// weekly, which removes optics rows.
TEST_F(PlanEditor, AutomaticRunTimesAndTheOpticsRowsOfOtherTypes)
{
    ScopedZone zone("UTC-8");
    CPlanPropertyDlg d(1, L"RT_GROUP.PG", L"");
    d.NameEdit()->setText(QStringLiteral("Auto"));
    d.ApplyExecuteType(kExecuteAutomatic);
    EXPECT_TRUE(d.TimeList()->isVisibleTo(&d));
    // The scheduled moment takes its date from one picker and its time from the other, so both are
    // set together.
    auto at = [&](int day, int hour) {
        d.DatePicker()->setDateTime(QDateTime(QDate(2026, 3, day), QTime(0, 0)));
        d.TimePicker()->setDateTime(QDateTime(QDate(2026, 3, day), QTime(hour, 0, 0)));
    };
    at(3, 9);
    d.AddTime();
    d.AddTime(); // the same time twice: once
    at(2, 9);
    d.AddTime();
    EXPECT_EQ(d.TimeList()->GetItemCount(), 2);
    // 09:00 local is 01:00 UTC on the same date in this zone. The 2nd comes first although it was
    // added last.
    EXPECT_EQ(d.Plan().list, (std::list<std::wstring>{L"2026-03-02 01:00:00", L"2026-03-03 01:00:00"}));
    d.TimeList()->clearSelection();
    d.DeleteTime();
    EXPECT_EQ(d.Plan().list.size(), 2u) << "no marked row: nothing";
    d.TimeList()->setCurrentIndex(d.TimeList()->model()->index(0, 0)); // the newest row: 2026-03-02 09:00:00 local
    d.DeleteTime();
    EXPECT_EQ(d.Plan().list, (std::list<std::wstring>{L"2026-03-03 01:00:00"}));
    at(3, 9); // the scheduled time equals the list's entry: dropped from the list
    std::wstring refusal;
    // The pickers still hold the time left in the list. BuildPlan keeps it as the schedule and
    // takes it out of the list, so the same moment is not stored twice.
    ASSERT_TRUE(d.BuildPlan(refusal));
    EXPECT_EQ(d.Plan().schedule, L"2026-03-03 01:00:00");
    EXPECT_TRUE(d.Plan().list.empty());
    // Optics rows go when the plan becomes weekly.
    d.SelectWall(WallIndex(d, QStringLiteral("Demo wall")));
    ASSERT_TRUE(d.AddOperation(kStepOpticsMode));
    // The delay, mode and power kinds are not involved: the optics row is the single row here, so
    // an empty grid shows that it was removed.
    d.ApplyExecuteType(kExecuteWeekly);
    EXPECT_TRUE(d.Rows().empty());
}

// Under a real window manager, each plan dialog modal over the main window:
// the result window of a request the master refuses while it is up is
// mapped above that dialog, where the operator sees it, not below the main
// window. The plan editor's refused save, and the run dialog's step run by
// hand (its progress box closes before the result shows). Skipped without
// openbox or an X display (the program's _wm ctest entry has both).
TEST_F(PlanEditor, UnderAWindowManagerEachPlanDialogsResultWindowIsAboveIt)
{
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    QWidget mainWindow;
    // A fatal assertion inside a helper returns only from that helper; the wrapper ends this test
    // as well.
    ASSERT_NO_FATAL_FAILURE(uitest::ShowMainWindow(mainWindow));
    const std::wstring refused = fake::Reply(fake::MasterStatus(0x1020)); // no right

    // Both dialogs are owned outside the lambdas, because `open` creates the dialog that `act`
    // then uses, and the loop destroys it at the end of each case.
    std::unique_ptr<CPlanPropertyDlg> editor;
    std::unique_ptr<CDlgExecutePlan> run;
    // `open` must return the dialog already shown, since the result window's place is judged
    // against it; `act` then triggers the refused request.
    struct Case {
        const char *name;
        std::function<QWidget *()> open; // the dialog, shown modal
        std::function<void()> act;
    };
    const Case cases[] = {
        {"plan_editor_refused_save",
         [&]() -> QWidget * {
             editor = std::make_unique<CPlanPropertyDlg>(1, L"RT_GROUP.PG", L"");
             editor->NameEdit()->setText(QStringLiteral("P1"));
             editor->SelectWall(WallIndex(*editor, QStringLiteral("Demo wall")));
             EXPECT_TRUE(editor->AddOperation(kStepApplyMode));
             editor->Rows().back()->SetValue(QStringLiteral("M"));
             editor->setWindowModality(Qt::ApplicationModal); // as exec() runs it
             editor->show();
             return editor.get();
         },
         [&] {
             Answer(refused);
             editor->OnOK();
         }},
        {"plan_run_refused_step_by_hand",
         [&]() -> QWidget * {
             auto plan = Plan(L"RT_PLAN.P1", L"P1");
             plan->sequence = {{kStepApplyMode, 0, L"RT_MODE.M", L""}, {kStepNone, 0, L"", L""}};
             run = std::make_unique<CDlgExecutePlan>(plan, -1);
             run->setWindowModality(Qt::ApplicationModal);
             run->show();
             return run.get();
         },
         [&] {
             Answer(refused);
             run->Lines()->setCurrentRow(0);
             run->OnListDblClk(); // stopped: runs the line by hand
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget *dialog = c.open();
        uitest::ExpectResultWindowAbove<CErrorDlg>(dialog, &mainWindow, c.act,
                                                   QString::fromLatin1(c.name) + QStringLiteral(".png"));
        EXPECT_TRUE(dialog->isVisible()) << "a refusal keeps the dialog open";
        // The refusal is withdrawn before the dialogs are destroyed, so that the next case opens
        // against a master that answers with success.
        Answer(fake::Reply(0));
        editor.reset();
        run.reset();
    }
}

// Sends the same new plan twice, first refused and then accepted. It checks that a refusal leaves
// the dialog and its fields as they were, and that the second OK needs nothing typed again.
TEST_F(PlanEditor, OkSendsOneAddUnderTheGroupAndARefusalKeepsTheDialogOpen)
{
    CPlanPropertyDlg d(1, L"RT_GROUP.PG", L"");
    int failures = 0;
    // The failure display is replaced by a counter, so no modal box stops the test.
    d.showResourceFailure = [&](std::uint64_t, const std::list<RESOURCE_ERROR_INFO> &) { ++failures; };
    d.NameEdit()->setText(QStringLiteral("P1"));
    d.SelectWall(WallIndex(d, QStringLiteral("Demo wall")));
    ASSERT_TRUE(d.AddOperation(kStepApplyMode));
    d.Rows().back()->SetValue(QStringLiteral("M"));
    ASSERT_TRUE(d.AddOperation(kStepDelay));
    d.Rows().back()->SetValue(QStringLiteral("5 secs"));
    // SaveDone reports each finished save, so the vector records both the number of saves and
    // their results in order.
    std::vector<bool> results;
    QObject::connect(&d, &CPlanPropertyDlg::SaveDone, [&](bool ok) { results.push_back(ok); });
    Answer(fake::Reply(0x00000001'00000007ull));
    // Requests made while the dialog was opened and filled are left out of the count by starting
    // from this index.
    const std::size_t before = master->Requests().size();
    d.OnOK();
    // OnOK returns before the outcome is known; SpinUntil keeps events running until the answer
    // has been handled.
    ASSERT_TRUE(SpinUntil([&] { return !results.empty(); }));
    EXPECT_FALSE(results[0]);
    EXPECT_EQ(failures, 1);
    EXPECT_NE(d.result(), QDialog::Accepted) << "stays open";
    EXPECT_EQ(d.NameEdit()->text(), QStringLiteral("P1")) << "with its fields";
    Answer(fake::Reply(0));
    d.OnOK();
    ASSERT_TRUE(SpinUntil([&] { return results.size() == 2; }));
    EXPECT_TRUE(results[1]);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    int adds = 0;
    // Other requests may come in between, so only those with the add code are counted, and each
    // must carry both the group and the chosen mode's id.
    for (std::size_t i = before; i < master->Requests().size(); ++i)
        if (master->Requests()[i].header.code == 0x2006u) {
            ++adds;
            EXPECT_NE(master->Requests()[i].body.find(L"RT_GROUP.PG"), std::wstring::npos);
            EXPECT_NE(master->Requests()[i].body.find(L"RT_MODE.M"), std::wstring::npos);
        }
    // The refused add counts as well: two presses of OK give two requests, with no silent retry.
    EXPECT_EQ(adds, 2) << "one add per OK";
}

// Calls the copy helper directly with a position in the dialog, once on the name label and once
// near the corner, and reads the result from the clipboard.
TEST_F(PlanEditor, TheNameLabelsDoubleClickCopiesTheId)
{
    CPlanPropertyDlg d(1, L"RT_GROUP.PG", L"");
    // The label's position is mapped into the dialog below, which needs the layout that showing it
    // brings about.
    d.show();
    d.NameEdit()->setText(QStringLiteral("P1"));
    std::wstring refusal;
    // Called for its effect: it copies the typed name into the plan, from which the expected
    // clipboard text is made.
    d.BuildPlan(refusal);
    const QPoint label = d.NameLabel()->mapTo(&d, d.NameLabel()->rect().center());
    d.CopyPlanIdAt(label, true);
    // The copied text is the plan's id, three tabs and the name.
    EXPECT_EQ(QApplication::clipboard()->text().toStdWString(), d.Plan().oid + L"\t\t\tP1");
    // A point outside the label does not keep the earlier copy: the clipboard ends up empty.
    d.CopyPlanIdAt(QPoint(3, 3), false);
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
}

} // namespace
