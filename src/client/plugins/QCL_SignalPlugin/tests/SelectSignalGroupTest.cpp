// The group choice of copies into groups over the real local store: which
// groups can be ticked by the names being copied, ticking with the mouse,
// what OK hands back, and that servers and signals get no item.
#include "SignalTestSupport.h"

#include "groups/SelectSignalGroupDlg.h"
#include "module/SignalModule.h"

#include <QTest>

using namespace signaltest;
using namespace signalplugin;

namespace {

class GroupChoice : public StoreFixture {
protected:
    // The server and the two signals lie beside the groups to show that they are passed over, and
    // the server holds a group that would appear if the tree went down into it. Names and ids
    // differ, since the choice compares names: the signal X1 is named "a".
    void FillStore() override
    {
        agent->byGroup[kRoot] = {Group(L"G1", L"G1"), Group(L"BOTH", L"Holds both"), Group(L"ONE", L"Holds one"),
                                 Server(L"INTERTVK.HostIp.1", L"server"), Signal(L"S1", L"A", 3),
                                 Signal(L"S2", L"B", 3)};
        agent->byGroup[L"G1"] = {Group(L"SUB", L"Sub")};
        agent->byGroup[L"SUB"] = {};
        agent->byGroup[L"BOTH"] = {Signal(L"X1", L"a", 3), Signal(L"X2", L"B", 3)};
        agent->byGroup[L"ONE"] = {Signal(L"X3", L"b", 3)};
        agent->byGroup[L"INTERTVK.HostIp.1"] = {Group(L"INTERTVK.G", L"joined")};
    }
    void SetUp() override
    {
        StoreFixture::SetUp();
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        EnsureTexts();
    }
    // The message box replacement refers to a local counter of its test, so it is dropped here,
    // after the dialog that could still call it.
    void TearDown() override
    {
        dialog.reset();
        ReplaceMessageBoxes(nullptr);
        StoreFixture::TearDown();
    }
    // The tree fills in the background, and its items can be looked up once it reports itself
    // loaded. The tree pointer belongs to the dialog and is no longer valid after the dialog is
    // reset.
    void Open(std::list<std::shared_ptr<TVK_RESOURCE>> toCopy, const std::wstring &source = kRoot)
    {
        dialog = std::make_unique<CSelectSignalGroupDlg>(source, std::move(toCopy));
        dialog->show();
        ASSERT_TRUE(SpinUntil([&] { return dialog->Tree()->Loaded(); }));
        tree = dialog->Tree();
    }
    // Gives null for an id without an item, which the tests use to show that something was left
    // out.
    HTREEITEM Item(const std::wstring &id) { return tree->FindGroupItem(id); }
    // The click is sent at viewport coordinates, so the item has to be scrolled into view before
    // its rectangle is taken.
    void Click(HTREEITEM item)
    {
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    }
    std::unique_ptr<CSelectSignalGroupDlg> dialog;
    CSignalTreeBase *tree = nullptr;
};

TEST_F(GroupChoice, GroupsHoldingEveryNameAreUnavailableWithoutCase)
{
    Open({Signal(L"S1", L"A", 3), Signal(L"S2", L"B", 3)});
    // A group is unavailable when it already holds every name being copied, compared without case.
    // "a" and "B" cover A and B, so BOTH is blocked; ONE has "b" but no A and can still be ticked.
    const struct {
        const wchar_t *id;
        int state;
    } cases[] = {
        {L"BOTH", CSignalTreeBase::kUnavailable}, // "a" and "B"
        {L"ONE", CSignalTreeBase::kUnticked},     // only "b"
        {L"G1", CSignalTreeBase::kUnticked},
        {L"SUB", CSignalTreeBase::kUnticked},
        {kRoot, CSignalTreeBase::kUnavailable}, // holds A and B themselves
    };
    for (const auto &c : cases) {
        // Stops before the state of a missing item is asked for.
        ASSERT_NE(Item(c.id), nullptr) << QString::fromWCharArray(c.id).toStdString();
        EXPECT_EQ(tree->StateOf(Item(c.id)), c.state) << QString::fromWCharArray(c.id).toStdString();
    }
    EXPECT_EQ(Item(L"INTERTVK.HostIp.1"), nullptr) << "servers get no item";
    EXPECT_EQ(Item(L"INTERTVK.G"), nullptr);
    EXPECT_EQ(Item(L"S1"), nullptr) << "signals get no item";
    // The copies come from the root here, so the source is the top item.
    EXPECT_EQ(tree->SourceItem(), tree->topLevelItem(0));
    EXPECT_TRUE(Item(L"G1")->isExpanded()) << "every group opened";
    EXPECT_EQ(Item(L"SUB")->parent(), Item(L"G1"));
}

// Lists holding a group inside itself or one above it: the choice is filled
// once, without the repeated groups.
class GroupChoiceCycles : public GroupChoice {
protected:
    // Replaces the empty list of SUB with SUB itself, its parent and the root, which would nest
    // without end if followed.
    void FillStore() override
    {
        GroupChoice::FillStore();
        agent->byGroup[L"SUB"] = {Group(L"SUB", L"Sub again"), Group(L"G1", L"G1 again"), Group(kRoot, L"Root again")};
    }
};

TEST_F(GroupChoiceCycles, AGroupInsideItselfOrAGroupAboveItIsLeftOut)
{
    Open({Signal(L"S1", L"A", 3)});
    ASSERT_NE(Item(L"SUB"), nullptr);
    EXPECT_EQ(Item(L"SUB")->parent(), Item(L"G1"));
    // All three repeated groups are dropped, while SUB keeps its first place below G1.
    EXPECT_EQ(Item(L"SUB")->childCount(), 0);
    EXPECT_EQ(Item(L"G1")->childCount(), 1);
}

// With no names to copy, every group trivially holds all of them, even the empty SUB.
TEST_F(GroupChoice, NothingToCopyMakesEveryGroupUnavailable)
{
    Open({});
    for (const wchar_t *id : {kRoot, L"G1", L"SUB", L"BOTH", L"ONE"})
        EXPECT_EQ(tree->StateOf(Item(id)), CSignalTreeBase::kUnavailable) << QString::fromWCharArray(id).toStdString();
}

TEST_F(GroupChoice, ClicksTickAndUntickUnavailableGroupsStayAndOkHandsBackTheTicked)
{
    Open({Signal(L"S1", L"A", 3), Signal(L"S2", L"B", 3)});
    int told = 0;
    // Counts the message and answers OK in its place, so no real box blocks the test.
    ReplaceMessageBoxes([&](const std::wstring &text, const std::wstring &) {
        ++told;
        EXPECT_EQ(text, L"error");
        return ui::IDOK;
    });
    const HTREEITEM highlighted = tree->Highlighted();
    Click(Item(L"BOTH"));
    EXPECT_EQ(tree->StateOf(Item(L"BOTH")), CSignalTreeBase::kUnavailable) << "an unavailable group stays";
    EXPECT_EQ(tree->Highlighted(), highlighted) << "and the highlight does not move";

    Click(Item(L"G1"));
    EXPECT_EQ(tree->StateOf(Item(L"G1")), CSignalTreeBase::kTicked);
    EXPECT_EQ(tree->Highlighted(), Item(L"G1"));
    // The second click takes the tick away again, so OK finds nothing ticked.
    Click(Item(L"G1"));
    EXPECT_EQ(tree->StateOf(Item(L"G1")), CSignalTreeBase::kUnticked);
    dialog->OnOK();
    EXPECT_EQ(told, 1) << "nothing ticked: says so";
    EXPECT_TRUE(dialog->isVisible()) << "and stays";

    Click(Item(L"ONE"));
    Click(Item(L"SUB"));
    // Ends where it began, so G1 must be missing from the selection below.
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(Item(L"G1")).center());
    EXPECT_EQ(tree->StateOf(Item(L"G1")), CSignalTreeBase::kUnticked) << "a double click toggles twice";
    dialog->OnOK();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    std::list<std::wstring> ids, ids2;
    ChildrenByGroup children;
    dialog->GetSelection(ids, ids2, children);
    // Compared as a set, so the order in which the ids are handed back does not matter.
    std::set<std::wstring> got(ids.begin(), ids.end());
    EXPECT_EQ(got, (std::set<std::wstring>{L"ONE", L"SUB"}));
    EXPECT_TRUE(ids2.empty());
    // The children are handed back for unticked groups too: BOTH was never ticked. The root's six
    // are three groups, one server and two signals.
    EXPECT_EQ(children[L"BOTH"].size(), 2u) << "the children seen per group";
    EXPECT_EQ(children[kRoot].size(), 6u) << "every kind, servers and signals too";
}

} // namespace
