// The distribution-box pane in process: the box list loaded from the store
// (names cut, the pane's colours), the context menu by selection and role,
// the store's changes by kind (other types filtered), modify on a copy that
// keeps the schedules, the switch on the store's record, and the deletion
// (asked unless Ctrl is held) sent on the worker.
#include "DvsTestSupport.h"

#include "pane/CodecBoxDlg.h"

#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResourceNotifier.h>
#include <QCL_SoftwareUI/SUIMenu.h>

#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using namespace dvstest;
using namespace dvsplugin;

namespace {

using uitest::FindAction;

// Each test starts with two boxes in the store and a shown pane that has already listed them. The
// pane's question and failure window are replaced by counters, so nothing waits for a person.
class DvsPane : public DvsFixture {
protected:
    void SetUp() override
    {
        DvsFixture::SetUp();
        box1 = Box(L"RT_DVS.box1", L"Box 1");
        // The schedule exists so that the modify test can tell a full copy from a partial one. Its
        // last number, 34, is the week mask 2 | 32, which the switching dialog's test gets from
        // Monday and Friday.
        box1->timedOn = {true, 1, 1700000000, 34};
        // The second name has 31 letters, so the list shows the first 30 and three dots. The store
        // is filled before the pane is made, because MakePane waits for both rows.
        SetBoxes({box1, Box(L"RT_DVS.long", std::wstring(31, L'b'))});
        MakePane();
    }
    void MakePane()
    {
        pane = std::make_unique<CCodecBoxDlg>();
        pane->askDelete = [this](QWidget *) {
            ++asked;
            return answerYes;
        };
        pane->showResourceFailure = [this](std::uint64_t, const std::list<RESOURCE_ERROR_INFO> &) { ++failures; };
        pane->resize(300, 400);
        pane->show();
        // The rows arrive through the event loop, so the count is waited for. A fatal failure here
        // leaves only this helper, but it also keeps the test body from running when it happens
        // under SetUp.
        ASSERT_TRUE(SpinUntil([&] { return pane->List()->GetItemCount() == 2; }));
    }
    void TearDown() override
    {
        // The provider is set through a free function and is not part of the fixture, so a Ctrl
        // key held by one test is let go here before the next one runs.
        SetKeyStateProvider({});
        pane.reset();
        DvsFixture::TearDown();
    }
    int Row(const std::wstring &id) const { return pane->List()->FindResourceItem(id); }
    // Replaces the selection: the old one is cleared, then each row is added to it. An id without
    // a row is not reported here, so a test that inserts its own row checks Row first.
    void Select(std::initializer_list<std::wstring> ids)
    {
        pane->List()->clearSelection();
        for (const auto &id : ids)
            pane->List()->SetItemState(Row(id), ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    }
    std::vector<fake::Received> RequestsWithCode(std::uint32_t code)
    {
        std::vector<fake::Received> out;
        for (const auto &r : master->Requests())
            if (r.header.code == code)
                out.push_back(r);
        return out;
    }
    std::shared_ptr<DVS_RESOURCE> box1;
    std::unique_ptr<CCodecBoxDlg> pane;
    int asked = 0, failures = 0;
    bool answerYes = true;
};

TEST_F(DvsPane, ListsTheStoresBoxesWithCutNamesInThePaneColours)
{
    ASSERT_EQ(pane->List()->GetItemCount(), 2);
    EXPECT_EQ(pane->List()->GetItemText(Row(L"RT_DVS.box1"), 0), L"Box 1");
    EXPECT_EQ(pane->List()->GetItemText(Row(L"RT_DVS.long"), 0), std::wstring(30, L'b') + L"...");
    EXPECT_EQ(pane->List()->Body(), QColor(52, 52, 52));
    EXPECT_EQ(pane->List()->TextColor(), QColor(Qt::white));
    EXPECT_EQ(pane->List()->geometry(), pane->rect()) << "the list fills the pane";
    EXPECT_EQ(pane->List()->windowTitle(), QStringLiteral("dvs list"));
    EXPECT_FALSE(pane->List()->TipText().empty()) << "the hover tooltip is on";
    EXPECT_FALSE(pane->List()->RowPicture(0).isNull()) << "every row shows the box picture";
    EXPECT_EQ(pane->windowTitle(), QStringLiteral("Distribution box"));
}

TEST_F(DvsPane, TheMenuGreysBySelectionAndRole)
{
    // Each flag follows its own rule: switching needs a selected row, adding needs the admin, and
    // modify and delete share one flag because they need both. The operator with a row therefore
    // gets switch on, add off and modify off.
    struct Case {
        const char *what;
        const wchar_t *user;
        bool selected;
        bool switchOn, addOn, modifyDeleteOn;
    };
    const Case cases[] = {
        {"admin, a row", L"RT_USER.admin", true, true, true, true},
        {"admin, nothing selected", L"RT_USER.admin", false, false, true, false},
        {"operator, a row", L"RT_USER.op", true, true, false, false},
        {"operator, nothing selected", L"RT_USER.op", false, false, false, false},
    };
    const QPoint somewhere(10, 10);
    for (const Case &c : cases) {
        LoginAs(c.user);
        if (c.selected)
            Select({L"RT_DVS.box1"});
        else
            pane->List()->clearSelection();
        // The menu is built anew for each case, after the login and the selection are set, and the
        // actions looked up in it are used only while this pointer holds it.
        std::unique_ptr<CSUIMenu> menu = pane->BuildContextMenu(somewhere);
        ASSERT_TRUE(menu) << c.what;
        EXPECT_EQ(FindAction(menu->Menu(), kCmdSwitch)->isEnabled(), c.switchOn) << c.what;
        EXPECT_TRUE(FindAction(menu->Menu(), kCmdRefresh)->isEnabled()) << c.what;
        EXPECT_EQ(FindAction(menu->Menu(), kCmdAdd)->isEnabled(), c.addOn) << c.what;
        EXPECT_EQ(FindAction(menu->Menu(), kCmdModify)->isEnabled(), c.modifyDeleteOn) << c.what;
        EXPECT_EQ(FindAction(menu->Menu(), kCmdDelete)->isEnabled(), c.modifyDeleteOn) << c.what;
        EXPECT_EQ(FindAction(menu->Menu(), kCmdSwitch)->text(), QStringLiteral("Switch")) << "texts from the table";
    }
    EXPECT_EQ(pane->BuildContextMenu(std::nullopt), nullptr) << "the menu key shows nothing";
}

TEST_F(DvsPane, StoreChangesByKindAndOtherTypesAreFiltered)
{
    pluginkit::CITVKNotifier *notifier = DvsMgr().Notifier();
    ASSERT_NE(notifier, nullptr);
    ASSERT_EQ(notifier->TargetWnd(), pane.get());
    // Sorted, so that the row order does not matter. The expected lists must be in the same order:
    // capitals come before small letters, so "Box 9" and "New" stand before the cut name of b's.
    auto texts = [&] {
        std::vector<std::wstring> out;
        for (int i = 0; i < pane->List()->GetItemCount(); ++i)
            out.push_back(pane->List()->GetItemText(i, 0));
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::wstring cut = std::wstring(30, L'b') + L"...";
    // The cases build on each other and must keep their order: "New" from the first is still
    // expected in the second and third and goes in the fourth, where the box is given with an
    // empty name and found by its id.
    struct Case {
        const char *what;
        std::function<void()> change;
        bool delivered;
        std::vector<std::wstring> texts;
    };
    auto matrix = std::make_shared<MATRIX_RESOURCE>();
    matrix->oid = L"RT_MATRIX.m";
    matrix->type = RT_MATRIX;
    matrix->name = L"Matrix";
    const Case cases[] = {
        {"added", [&] { notifier->OnAdd(L"", Box(L"RT_DVS.new", L"New")); }, true, {L"Box 1", L"New", cut}},
        {"modified", [&] { notifier->OnModify(L"", Box(L"RT_DVS.box1", L"Box 9")); }, true, {L"Box 9", L"New", cut}},
        {"another type", [&] { notifier->OnAdd(L"", matrix); }, false, {L"Box 9", L"New", cut}},
        {"deleted", [&] { notifier->OnDelete(L"", Box(L"RT_DVS.new", L"")); }, true, {L"Box 9", cut}},
    };
    for (const Case &c : cases) {
        // Taken before the change, because an empty queue alone proves nothing: it is also empty
        // before anything was queued. The wait needs a higher count and an empty queue.
        const int drains = notifier->Deliveries();
        c.change();
        if (c.delivered)
            ASSERT_TRUE(SpinUntil([&] { return notifier->Deliveries() > drains && notifier->QueuedCount() == 0; }))
                << c.what;
        else
            EXPECT_EQ(notifier->QueuedCount(), 0) << c.what << ": filtered out";
        QCoreApplication::processEvents();
        EXPECT_EQ(texts(), c.texts) << c.what;
    }
}

TEST_F(DvsPane, ModifyEditsACopyThatKeepsTheSchedulesAndSwitchGetsTheStoresRecord)
{
    std::shared_ptr<DVS_RESOURCE> given;
    int calls = 0;
    // Stands in for the box dialog and writes to the record it gets, so that an edit reaching the
    // store's own record would show in the lookup below.
    pane->runBoxDialog = [&](const std::shared_ptr<DVS_RESOURCE> &box) {
        ++calls;
        given = box;
        if (box)
            box->ctrlstring = L"10.0.0.9:1020";
    };
    Select({L"RT_DVS.box1"});
    pane->OnMenuModify();
    ASSERT_TRUE(given);
    EXPECT_NE(given.get(), box1.get());
    EXPECT_TRUE(given->timedOn.enable) << "the schedules travel with the copy";
    EXPECT_EQ(given->timedOn.week, 34);
    std::shared_ptr<TVK_RESOURCE> stored;
    ASSERT_TRUE(FindLocalResourceDetailByID(RT_DVS, L"RT_DVS.box1", stored));
    const auto *storedBox = dynamic_cast<const DVS_RESOURCE *>(stored.get());
    ASSERT_TRUE(storedBox);
    EXPECT_EQ(storedBox->ctrlstring, L"127.0.0.1:1020") << "the store is not changed by the dialog";

    // The variable still holds the copy from modify, so finding it empty afterwards shows that the
    // dialog was run with a null record.
    pane->OnMenuAdd();
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(given) << "add starts without a record";

    std::shared_ptr<const DVS_RESOURCE> switched;
    pane->runSwitchDialog = [&](const std::shared_ptr<const DVS_RESOURCE> &box) { switched = box; };
    pane->List()->clearSelection();
    pane->OnMenuSwitch();
    EXPECT_FALSE(switched) << "nothing without a selection";
    Select({L"RT_DVS.box1"});
    // The first attempt called the handler directly; this one goes through the command dispatch
    // with the menu's id.
    pane->OnCommand(kCmdSwitch);
    ASSERT_TRUE(switched);
    EXPECT_EQ(switched->oid, L"RT_DVS.box1");

    // A double click on the row switches as well.
    switched.reset();
    QRect rect;
    ASSERT_TRUE(pane->List()->GetItemRect(Row(L"RT_DVS.box1"), &rect));
    emit pane->List()->doubleClicked(pane->List()->indexAt(rect.center()));
    EXPECT_TRUE(switched);
}

// The question counter is a running total over the whole test: 1 after the empty selection, 2
// after the No, and still 2 once Ctrl is held.
TEST_F(DvsPane, DeleteAsksUnlessCtrlIsHeldAndSendsOnlyBoxes)
{
    // No selection: the question is still asked, nothing is sent.
    pane->List()->clearSelection();
    // The answer is Yes by default, so it is the empty selection that keeps the request from being
    // sent.
    pane->OnMenuDelete();
    EXPECT_EQ(asked, 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(RequestsWithCode(0x2008).empty());

    Select({L"RT_DVS.box1"});
    answerYes = false;
    pane->OnMenuDelete();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(pane->Worker()->Busy());
    EXPECT_TRUE(RequestsWithCode(0x2008).empty()) << "No sends nothing";

    // Ctrl held: no question, one 0x2008 for both selected boxes; a group
    // row among the selection is not sent.
    auto group = std::make_shared<TVK_RESOURCE>(L"RT_GROUP.g", RT_GROUP, L"Group", 0u);
    // The group is put into the list only, which makes three rows.
    pane->List()->InsertResources({group}, false, 0);
    ASSERT_GE(Row(L"RT_GROUP.g"), 0);
    // The value -32768 sets only the high bit of the short, which is how the Windows key-state
    // calls report a key that is down.
    SetKeyStateProvider([](int key) -> short { return key == VK_CONTROL ? short(-32768) : short(0); });
    Select({L"RT_DVS.box1", L"RT_DVS.long", L"RT_GROUP.g"});
    pane->OnMenuDelete();
    EXPECT_EQ(asked, 2) << "no question with Ctrl held";
    // Both conditions are needed: the worker is also idle before it starts, and the master can
    // have the request before the worker is done with the answer.
    ASSERT_TRUE(SpinUntil([&] { return !pane->Worker()->Busy() && RequestsWithCode(0x2008).size() == 1; }));
    const std::wstring body = RequestsWithCode(0x2008)[0].body;
    EXPECT_NE(body.find(L"RT_DVS.box1"), std::wstring::npos);
    EXPECT_NE(body.find(L"RT_DVS.long"), std::wstring::npos);
    EXPECT_EQ(body.find(L"RT_GROUP.g"), std::wstring::npos) << "only boxes are deleted";
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(pane->List()->GetItemCount(), 3) << "rows go with the master's push only";

    // The selection and the held Ctrl are still in place, so this sends again without a question.
    // The refusal reaches the failure hook once and the three rows stay.
    Answer(fake::Reply(1));
    pane->OnMenuDelete();
    ASSERT_TRUE(SpinUntil([&] { return failures == 1; }));
    EXPECT_EQ(pane->List()->GetItemCount(), 3);
}

TEST_F(DvsPane, RefreshReloadsAndEnterOrEscDoNotClose)
{
    // Takes the row out of the list while the store keeps the box, so the refresh has something to
    // bring back. The count is read without waiting, so the reload must finish within the command.
    pane->List()->OnResourcesRemoved({box1});
    ASSERT_EQ(pane->List()->GetItemCount(), 1);
    pane->OnCommand(kCmdRefresh);
    EXPECT_EQ(pane->List()->GetItemCount(), 2) << "reloaded from the store";
    // A Qt dialog by default accepts on Return and rejects on Escape, and either would hide it.
    // The pane has to stay visible after both.
    for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
        QTest::keyClick(pane.get(), static_cast<Qt::Key>(key));
        EXPECT_TRUE(pane->isVisible()) << key;
    }
}

} // namespace
