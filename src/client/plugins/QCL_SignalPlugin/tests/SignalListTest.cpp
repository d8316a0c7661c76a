// The signal list under the offscreen platform over the real local store:
// the shown group and its order, status pictures, online-status messages,
// the master's notices, the removal of the shown group, the keyboard's
// select-all and the search by text.
#include "SignalTestSupport.h"

#include "list/SignalListCtrl.h"
#include "module/SignalModule.h"

#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QSV_ResourceRecords/MessageRecords.h>

#include <QPaintEvent>
#include <QTest>

using namespace signaltest;
using namespace signalplugin;

namespace {

// These tests drive one CSignalListCtrl over a store agent filled with a small fixed tree, and
// read back its rows, item texts, pictures and pushed notices. SetUp builds the store first, then
// the list, then ends with Reset, which leaves the root shown in the by-type order. From there a
// test changes the rows through the calls a master's notice would lead to, or edits the agent's
// table and has the group listed again. The two hooks set in SetUp collect what the list itself
// sends out, so a test can check both the rows and the notices.
class SignalList : public StoreFixture {
protected:
    void FillStore() override
    {
        // The names and kinds make the orders differ: plain character order would put "cam 10"
        // before "cam 9", and "Apple" comes first by name but last by kind (18 after 3 and 7). The
        // group G is there to show that it gets no row, so the root shows four rows out of five
        // records.
        agent->byGroup[kRoot] = {Group(L"G", L"G"), Signal(L"S1", L"cam 10", 3), Signal(L"S2", L"Apple", 18),
                                 Signal(L"S3", L"cam 9", 3), Signal(L"S4", L"b", 7)};
        agent->byGroup[L"G"] = {Signal(L"S6", L"In G", 3), Group(L"GG", L"Inner")};
        agent->byGroup[L"GG"] = {};
        // What the master answers when a group is listed again.
        agent->byGroup[L"G####"] = {Signal(L"S6", L"In G", 3), Group(L"GG2", L"Inner again")};
    }
    void SetUp() override
    {
        StoreFixture::SetUp();
        list = std::make_unique<CSignalListCtrl>();
        list->resize(300, 400);
        list->show();
        // Both hooks are in place before Reset. The refetch test counts the records from zero
        // without clearing them, so it also relies on Reset pushing nothing.
        list->pushNotice = [this](pluginkit::CITVKNotifier::EventRecord r) { pushed.push_back(std::move(r)); };
        list->applyNotices = [this] { ++applied; };
        list->Reset();
    }
    void TearDown() override
    {
        // The list goes first, while the store is still up. Its hooks also point into this
        // fixture, whose pushed and applied members would be destroyed before the list if it were
        // left to the destructor.
        list.reset();
        StoreFixture::TearDown();
    }
    std::vector<std::wstring> Names() const
    {
        std::vector<std::wstring> out;
        for (const auto &r : list->Rows())
            out.push_back(r->name);
        return out;
    }
    std::unique_ptr<CSignalListCtrl> list;
    std::vector<pluginkit::CITVKNotifier::EventRecord> pushed;
    int applied = 0;
};

TEST_F(SignalList, ShowsTheRootSortedByTypeAndNameSortsReverseWithTiesKept)
{
    EXPECT_EQ(list->ShownGroup(), kRoot);
    EXPECT_EQ(list->CurrentSortMode(), CSignalListCtrl::kByType);
    // "B" (equal to "b" in the name order) arrives later, appended unsorted
    // until the next sort.
    list->AddRows(kRoot, {Signal(L"S5", L"B", 7)});
    // S5 has kind 7 and would belong in the middle of a sorted list, so finding it at the back
    // shows that an addition does not sort.
    EXPECT_EQ(list->Rows().back()->name, L"B");
    list->SortRows(CSignalListCtrl::kByType);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"cam 9", L"cam 10", L"b", L"B", L"Apple"}))
        << "signals only, by output kind, then natural name order";
    EXPECT_EQ(list->GetItemCount(), 5);
    // Each item carries the raw pointer of its row's resource; the rows hold the owning pointer,
    // so the two must be kept in step through every sort.
    EXPECT_EQ(reinterpret_cast<const TVK_RESOURCE *>(list->GetItemData(0)), list->Rows()[0].get());

    list->SortRows(CSignalListCtrl::kNameUp);
    const auto up = Names();
    EXPECT_EQ(up, (std::vector<std::wstring>{L"Apple", L"b", L"B", L"cam 9", L"cam 10"}));
    // Turning the ascending result round would give "B" before "b". The expected order keeps "b"
    // first, so descending has to be a stable sort with the comparison reversed, not a reversal of
    // the rows.
    list->SortRows(CSignalListCtrl::kNameDown);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"cam 10", L"cam 9", L"b", L"B", L"Apple"}))
        << "the reverse, with \"b\" and \"B\" (equal keys) in the same order in both";
    // Only the first six characters are compared because the item text is the name fitted to a
    // width, here padded with spaces.
    EXPECT_EQ(list->GetItemText(0, 0).substr(0, 6), L"cam 10") << "the items follow the rows";
}

TEST_F(SignalList, StatusPicturesFollowThePlatformStatusTheOnlineFlagAndTheOnlineMessages)
{
    std::vector<std::tuple<std::wstring, bool>> loads; // name part, online
    // The loader is replaced by one that paints plain red for the state "OFF" and green for
    // anything else, a null state included, so one pixel of a row's picture tells which status the
    // list asked for.
    list->ImageCache()->loaders.namedPicture = [&](const std::wstring &name, const wchar_t *state) {
        loads.emplace_back(name, !(state && std::wstring(state) == L"OFF"));
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(state && std::wstring(state) == L"OFF" ? Qt::red : Qt::green);
        return picture;
    };
    // A null status leaves the "status" entry out altogether, which is a different case from an
    // entry with an empty text.
    auto channel = [](const std::wstring &id, const wchar_t *status) {
        auto s = Signal(id, id, 3);
        if (status)
            s->extra[L"status"] = status;
        return s;
    };
    auto offline = Signal(L"S-off", L"off", 3);
    offline->online = false;
    struct Case {
        std::shared_ptr<SIGNAL_RESOURCE> signal;
        bool online;
        const char *what;
    } cases[] = {
        {channel(L"GB28181.ch1", L"on"), true, "a platform channel with \"on\" in lower case"},
        {channel(L"GB28181.ch2", L"0"), false, "a platform channel with \"0\""},
        {channel(L"GB28181.ch3", nullptr), true, "a platform channel without a status"},
        {offline, false, "an ordinary signal: its online flag"},
        {Signal(L"S-on", L"on", 3), true, "an ordinary signal online"},
    };
    std::list<std::shared_ptr<TVK_RESOURCE>> rows;
    for (const auto &c : cases)
        rows.push_back(c.signal);
    {
        std::lock_guard<std::mutex> g(agent->lock);
        agent->byGroup[L"P"] = rows;
    }
    // With false the group is shown without the refetch that true makes, so no notices are pushed.
    list->ShowGroup(L"P", false);
    for (const auto &c : cases) {
        const int row = list->FindRow(c.signal.get());
        ASSERT_GE(row, 0) << c.what;
        const QImage picture = list->Picture(list->GetRowImage(row));
        ASSERT_FALSE(picture.isNull()) << c.what;
        EXPECT_EQ(picture.pixelColor(8, 8), c.online ? QColor(Qt::green) : QColor(Qt::red)) << c.what;
    }

    // An online message of a signal outside the shown group changes nothing
    // visible; shown later, it has the message's status.
    MSG_DEVICE_ONLINE_STATUS message;
    // One record goes in the message's single slot and another in its list, to show that filling
    // one does not hide the other. S6 belongs to G and S-on to the shown group P.
    message.single = std::make_shared<DEVICE_ONLINE_STATUS>(DEVICE_ONLINE_STATUS{L"S6", RT_SIGNAL, false});
    message.list.push_back(std::make_shared<DEVICE_ONLINE_STATUS>(DEVICE_ONLINE_STATUS{L"S-on", RT_SIGNAL, false}));
    list->UpdateOnlineStatus(message);
    EXPECT_EQ(list->FindRow(Signal(L"S6", L"In G").get()), -1);
    EXPECT_EQ(list->Picture(list->GetRowImage(list->FindRow(cases[4].signal.get()))).pixelColor(8, 8),
              QColor(Qt::red))
        << "every item of the message is stored";
    // The agent's table still has S6 online. The red picture can therefore come only from the
    // status kept from the earlier message.
    list->ShowGroup(L"G", false);
    ASSERT_EQ(list->Rows().size(), 1u);
    EXPECT_EQ(list->Picture(list->GetRowImage(0)).pixelColor(8, 8), QColor(Qt::red));
}

TEST_F(SignalList, NoticesOfTheShownGroupChangeTheRowsAndTwoSignalsOfOneNameBothShow)
{
    const std::size_t before = list->Rows().size();
    list->AddRows(L"G", {Signal(L"X1", L"elsewhere", 3)});
    EXPECT_EQ(list->Rows().size(), before) << "another group's addition";
    // Of the three records only S9 adds a row: G2 is a group and S3 is already shown. S9 and S3
    // share the name "cam 9", so a duplicate is told by its id and not by its name.
    list->AddRows(kRoot, {Signal(L"S9", L"cam 9", 3), Group(L"G2", L"group"), Signal(L"S3", L"cam 9", 3)});
    ASSERT_EQ(list->Rows().size(), before + 1) << "a new signal named like a shown one gets its row; a group and a "
                                                  "shown id do not";
    EXPECT_EQ(list->Rows().back()->oid, L"S9");
    EXPECT_EQ(list->GetItemCount(), static_cast<int>(before + 1));

    auto renamed = Signal(L"S9", L"renamed", 3);
    // The row is matched by the id S9, and the new record carries the new name; both the row and
    // its item text must change.
    list->UpdateRows(kRoot, {renamed});
    EXPECT_EQ(list->Rows().back()->name, L"renamed");
    EXPECT_EQ(list->GetItemText(list->FindRow(renamed.get()), 0).substr(0, 7), L"renamed");

    // A selected row removed leaves the agent's selection too.
    list->SetItemState(list->FindRow(renamed.get()), ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    std::list<std::shared_ptr<TVK_RESOURCE>> selected;
    ViewMgr().Agent().GetSelectedResources(selected);
    ASSERT_EQ(selected.size(), 1u) << "the selection published";
    list->RemoveRows(kRoot, {renamed});
    EXPECT_EQ(list->FindRow(renamed.get()), -1);
    EXPECT_EQ(list->GetItemCount(), static_cast<int>(before));
    selected.clear();
    ViewMgr().Agent().GetSelectedResources(selected);
    // Either an empty list or a null first entry counts as no selection here.
    EXPECT_TRUE(selected.empty() || !selected.front());

    // A move out of the shown group.
    const auto moved = list->Rows().front();
    // The group moved into comes first and the group moved out of comes last. The shown root is
    // the source, so the row goes.
    list->MoveRows(L"G", {moved}, kRoot);
    EXPECT_EQ(list->FindRow(moved.get()), -1);
}

TEST_F(SignalList, TheShownGroupRemovedFromItsParentIsShownAgainFromTheStore)
{
    list->ShowGroup(L"GG", false);
    EXPECT_TRUE(list->Rows().empty());
    {
        std::lock_guard<std::mutex> g(agent->lock);
        agent->byGroup[L"GG"] = {Signal(L"S7", L"kept", 3)};
    }
    std::list<std::shared_ptr<TVK_RESOURCE>> warm;
    std::wstring id = L"GG####";
    {
        std::lock_guard<std::mutex> g(agent->lock);
        // The agent answers a listing asked for with the "####" suffix from its own entry, so the
        // new content has to stand under that id as well.
        agent->byGroup[id] = agent->byGroup[L"GG"];
    }
    EnumLocalResourceByGroup(RT_SIGNAL, id, warm); // the store takes the new listing
    // The notice names the parent G, which is not shown, but the removed group is the one on show.
    // The list stays on GG and reads it again, so the row "kept" replaces the empty listing.
    list->RemoveRows(L"G", {Group(L"GG", L"Inner")});
    EXPECT_EQ(list->ShownGroup(), L"GG");
    ASSERT_EQ(list->Rows().size(), 1u);
    EXPECT_EQ(list->Rows().front()->name, L"kept");
}

TEST_F(SignalList, ARefetchAndAGroupsSignalsRemovalPushNoticesAppliedAtOnce)
{
    // The store held S6 and GG for G, and the refetch answers S6 and GG2. The deletion names GG
    // alone, while the addition names both new children, S6 included although it was there before.
    // One apply covers the two notices.
    list->ShowGroup(L"G", true);
    ASSERT_EQ(pushed.size(), 2u);
    EXPECT_EQ(pushed[0].kind, pluginkit::CITVKNotifier::kDeleted);
    ASSERT_EQ(pushed[0].resources.size(), 1u) << "the old sub-groups only";
    EXPECT_EQ(pushed[0].resources.front()->oid, L"GG");
    EXPECT_EQ(pushed[1].kind, pluginkit::CITVKNotifier::kAdded);
    EXPECT_EQ(pushed[1].resources.size(), 2u) << "every new child";
    EXPECT_EQ(applied, 1);

    pushed.clear();
    list->PublishGroupSignalsRemoval(L"G");
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].resources.size(), 1u) << "the shown rows";
    EXPECT_EQ(applied, 2);
    list->ShowGroup(kRoot, false);
    pushed.clear();
    // What is published depends on the shown group: with G shown it was the row S6, with the root
    // shown it is G's sub-group.
    list->PublishGroupSignalsRemoval(L"G");
    ASSERT_EQ(pushed.size(), 1u);
    ASSERT_EQ(pushed[0].resources.size(), 1u) << "another group's sub-groups, not its signals";
    EXPECT_EQ(pushed[0].resources.front()->oid, L"GG2") << "as the refetch left them";
}

TEST_F(SignalList, CtrlASelectsEveryRowAndTheSearchByTextWrapsOnce)
{
    list->setFocus();
    QTest::keyPress(list.get(), Qt::Key_Control);
    QTest::keyClick(list.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyRelease(list.get(), Qt::Key_Control);
    EXPECT_EQ(list->GetSelectedResources().size(), list->Rows().size());

    list->SortRows(CSignalListCtrl::kNameUp); // Apple, b, cam 9, cam 10
    // The sorted rows are 0 to 3. "cam" from 3 finds row 3 itself, so the start row is included;
    // "b" from 2 wraps round to 1; a start of 9, past the end, also wraps and finds 2. Case is
    // ignored, and a text found nowhere gives -1 after one round.
    struct Case {
        const wchar_t *text;
        int start, row;
    } cases[] = {{L"CAM", 0, 2}, {L"cam", 3, 3}, {L"b", 2, 1}, {L"apple", 2, 0}, {L"none", 0, -1}, {L"cam", 9, 2}};
    for (const auto &c : cases)
        EXPECT_EQ(list->FindRowByText(c.text, c.start), c.row) << QString::fromWCharArray(c.text).toStdString();
}

// Rows are found through an index by id: after each change of the rows'
// order or count every row is found where it is, a removed one nowhere.
TEST_F(SignalList, EveryRowIsFoundByIdAfterEachChangeOfTheRows)
{
    // Looks up each shown row by its id and expects its present position, then expects -1 for the
    // ids in gone, and finally that the item count matches the rows.
    auto check = [&](const char *step, const std::vector<std::wstring> &gone) {
        for (std::size_t i = 0; i < list->Rows().size(); ++i)
            EXPECT_EQ(list->FindRow(list->Rows()[i].get()), static_cast<int>(i)) << step << ", row " << i;
        for (const auto &id : gone)
            EXPECT_EQ(list->FindRow(Signal(id, L"x", 3).get()), -1) << step << ", " << QString::fromStdWString(id).toStdString();
        EXPECT_EQ(list->GetItemCount(), static_cast<int>(list->Rows().size())) << step;
    };
    ASSERT_EQ(list->Rows().size(), 4u);
    check("shown", {});
    list->SortRows(CSignalListCtrl::kNameUp);
    check("sorted by name", {});
    // Two rows at once, the first among them, both ahead of the rows kept.
    const auto first = list->Rows()[0], second = list->Rows()[1];
    // The two are passed in the opposite order to their rows. "cam 9" and "cam 10" move from rows
    // 2 and 3 to 0 and 1, so an index left as it was would point past the end.
    list->RemoveRows(kRoot, {second, first});
    ASSERT_EQ(list->Rows().size(), 2u);
    check("two removed", {first->oid, second->oid});
    list->AddRows(kRoot, {Signal(L"N1", L"new 1", 3), Signal(L"N2", L"new 2", 7)});
    check("two appended", {first->oid, second->oid});
    list->SortRows(CSignalListCtrl::kNameDown);
    check("sorted descending", {first->oid, second->oid});
    // The rows now read "new 2", "new 1", "cam 10", "cam 9", so N1 is the one moved, out of the
    // middle.
    list->MoveRows(L"G", {list->Rows()[1]}, kRoot);
    check("one moved away", {first->oid, second->oid});
    list->ShowGroup(L"G", false);
    // N1 was moved to G but is not among G's rows: the move took it off the shown list, and G's
    // rows come from the store.
    check("another group", {L"N1", L"N2"});
}

// An online message has its row drawn again (the row's region painted)
// with the new picture, without another repaint asked for.
TEST_F(SignalList, AnOnlineMessageHasItsRowDrawnAgain)
{
    struct PaintSpy : QObject {
        QRegion painted;
        bool eventFilter(QObject *, QEvent *event) override
        {
            // The regions are added up, since the row may be painted in several pieces. Returning
            // false lets the viewport still paint itself.
            if (event->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent *>(event)->region();
            return false;
        }
    } spy;
    list->ShowGroup(kRoot, false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    list->viewport()->installEventFilter(&spy);
    // Paints left over from showing the window are delivered here, so that they are not taken for
    // the one the message causes.
    QCoreApplication::processEvents();
    const int row = 1;
    const auto shown = list->Rows()[row];
    QRect rect;
    ASSERT_TRUE(list->GetItemRect(row, &rect));
    const int before = list->GetRowImage(row);
    spy.painted = QRegion();
    MSG_DEVICE_ONLINE_STATUS message;
    message.single = std::make_shared<DEVICE_ONLINE_STATUS>(DEVICE_ONLINE_STATUS{shown->oid, RT_SIGNAL, false});
    list->UpdateOnlineStatus(message);
    EXPECT_TRUE(SpinUntil([&] { return spy.painted.contains(rect); })) << "the row drawn again";
    EXPECT_NE(list->GetRowImage(row), before) << "with the offline picture";
    // A message of a signal that is not shown draws nothing.
    spy.painted = QRegion();
    // The same message is sent again with another id, so the id is the only difference from the
    // one that did draw.
    message.single->oid = L"not-shown";
    list->UpdateOnlineStatus(message);
    // There is no event to wait for when nothing should be painted, so the event loop is given a
    // fixed time to deliver a paint if one was asked for.
    QTest::qWait(50);
    EXPECT_TRUE(spy.painted.isEmpty());
    list->viewport()->removeEventFilter(&spy);
}

// Names are fitted to the name width: a long one cut with "..." within it,
// a short one padded with spaces.
TEST_F(SignalList, NamesAreFittedToTheNameWidth)
{
    const std::wstring longName(80, L'W');
    list->AddRows(kRoot, {Signal(L"L1", longName, 3), Signal(L"L2", L"ab", 3)});
    // The look-up needs only the id, so a record with an empty name finds the row.
    const std::wstring cut = list->GetItemText(list->FindRow(Signal(L"L1", L"", 3).get()), 0);
    // More than three characters means that some of the name is left in front of the dots.
    ASSERT_GT(cut.size(), 3u);
    EXPECT_EQ(cut.substr(cut.size() - 3), L"...");
    EXPECT_EQ(cut.substr(0, cut.size() - 3), longName.substr(0, cut.size() - 3));
    EXPECT_LE(list->fontMetrics().horizontalAdvance(QString::fromStdWString(cut)), GetMaxNamePixel(true) + 4);
    const std::wstring padded = list->GetItemText(list->FindRow(Signal(L"L2", L"", 3).get()), 0);
    // A text longer than the two letters shows that padding was added; the check after it then
    // shows that it is spaces to the end.
    ASSERT_GT(padded.size(), 2u);
    EXPECT_EQ(padded.substr(0, 2), L"ab");
    EXPECT_EQ(padded.find_first_not_of(L' ', 2), std::wstring::npos) << "spaces only after the name";
}

} // namespace
