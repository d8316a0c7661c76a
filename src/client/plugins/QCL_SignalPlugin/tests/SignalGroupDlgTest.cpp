// The signal group dialog under the offscreen platform against the fake
// master: a blank name refused, new ids by parent, two saves in a row,
// modify keeping the stored values, a refusal keeping the input, and the
// tree commands that open it.
#include "SignalTestSupport.h"

#include "groups/SignalGroupDlg.h"
#include "module/SignalModule.h"
#include "trees/SignalMenus.h"
#include "trees/SignalTreeCtrl.h"
#include "pane/SignalDlg.h"

#include <QLineEdit>
#include <QPushButton>

#include <regex>

using namespace signaltest;
using namespace signalplugin;

namespace {

// Used with regex_match, which must cover the whole text, so braces around the id or anything
// after it fail the test.
const std::wregex kUuid(L"[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");

// Gives the tests a root with a group "G", a signal and a group whose id has a platform prefix.
// The stored section, KVM id and order are set to distinct values so that a modify that loses one
// of them is noticed.
class SignalGroupDialog : public StoreFixture {
protected:
    void FillStore() override
    {
        auto g = Group(L"RT_GROUP.g", L"G");
        g->Section = L"section-1";
        g->kvmID = 7;
        g->order = 3;
        agent->byGroup[kRoot] = {g, Signal(L"S1", L"cam", 3), Group(L"ZORQ.RT_GROUP.p", L"Platform")};
        // The group is listed with no children, so it can serve as a parent that starts out empty.
        agent->byGroup[L"RT_GROUP.g"] = {};
    }
    void SetUp() override
    {
        StoreFixture::SetUp();
        std::list<std::shared_ptr<TVK_RESOURCE>> warm; // the store holds the root's children
        std::wstring root = kRoot;
        EnumLocalResourceByGroup(RT_SIGNAL, root, warm);
    }
    // The oid attributes of the requests of a code, in order.
    std::vector<std::wstring> OidsSent(std::uint32_t code)
    {
        std::vector<std::wstring> out;
        // The first capture is the text between the quotes. Each match in a body is added, so the
        // result counts attributes, not requests.
        const std::wregex oid(L"oid=\"([^\"]*)\"");
        for (const auto &r : master->Requests())
            if (r.header.code == code)
                for (std::wsregex_iterator it(r.body.begin(), r.body.end(), oid), end; it != end; ++it)
                    out.push_back((*it)[1].str());
        return out;
    }
};

TEST_F(SignalGroupDialog, NewIdsCarryTheTypeOrThePlatformPrefixAndAFreshUuid)
{
    // The new id takes over what stands before the last part of a group's id: "ZORQ.RT_GROUP.p"
    // gives "ZORQ.RT_GROUP.", while the root and a plain group give "RT_GROUP.".
    struct Case {
        const wchar_t *parent, *prefix;
    } cases[] = {{kRoot, L"RT_GROUP."}, {L"RT_GROUP.g", L"RT_GROUP."}, {L"ZORQ.RT_GROUP.p", L"ZORQ.RT_GROUP."}};
    for (const auto &c : cases) {
        const std::wstring a = CSignalGroupDlg::NewGroupId(c.parent), b = CSignalGroupDlg::NewGroupId(c.parent);
        const std::wstring prefix = c.prefix;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix. It has to be an ASSERT, because substr below throws when the id is shorter than
        // the prefix.
        ASSERT_EQ(a.rfind(prefix, 0), 0u) << QString::fromStdWString(a).toStdString();
        EXPECT_TRUE(std::regex_match(a.substr(prefix.size()), kUuid)) << QString::fromStdWString(a).toStdString();
        EXPECT_NE(a, b) << "every id its own UUID";
    }
}

TEST_F(SignalGroupDialog, ABlankNameIsRefusedAndNothingIsSent)
{
    CSignalGroupDlg dialog(CSignalGroupDlg::kAdd, kRoot, L"");
    // The dialog is never run modally here, so the test calls its initialization itself before it
    // touches the controls.
    dialog.OnInitDialog();
    std::vector<std::wstring> shown;
    // Records the text's key in place of a message box, which would wait for someone to close it.
    dialog.message = [&](const std::wstring &key) { shown.push_back(key); };
    // Spaces instead of an empty string: a name made only of blanks must count as empty too.
    dialog.NameEdit()->setText(QStringLiteral("   "));
    const std::size_t before = SentOf(0x2006);
    dialog.OnSave(true);
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"IDS_ERROR_GROUPNAMEISEMPTY"}));
    EXPECT_FALSE(dialog.Saving());
    EXPECT_EQ(SentOf(0x2006), before);
}

TEST_F(SignalGroupDialog, SaveAndContinueAddsGroupAfterGroupUnderTheParent)
{
    CSignalGroupDlg dialog(CSignalGroupDlg::kAdd, L"RT_GROUP.g", L"");
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.ParentEdit()->text(), QStringLiteral("G"));
    EXPECT_TRUE(dialog.Button(kGroupSaveContinue)->isEnabled());
    for (const char *name : {"first", "second"}) {
        dialog.NameEdit()->setText(QString::fromLatin1(name));
        // False saves and keeps the dialog open for the next group; true, as in the modify test,
        // closes it after the save.
        dialog.OnSave(false);
        EXPECT_FALSE(dialog.Button(kGroupSaveClose)->isEnabled()) << "disabled until the answer";
        // Read before waiting. The answer is taken in while SpinUntil runs, so the check above
        // still sees the dialog waiting, and the count then rises by one for this save.
        const int saves = dialog.Saves();
        ASSERT_TRUE(SpinUntil([&] { return dialog.Saves() == saves + 1; }));
        EXPECT_TRUE(dialog.NameEdit()->text().isEmpty()) << "emptied for the next group";
        EXPECT_TRUE(dialog.Button(kGroupSaveClose)->isEnabled());
    }
    const auto oids = OidsSent(0x2006);
    // Two saves must give exactly two ids, and the size is checked before they are indexed.
    ASSERT_EQ(oids.size(), 2u);
    EXPECT_NE(oids[0], oids[1]);
    for (const auto &oid : oids)
        EXPECT_EQ(oid.rfind(L"RT_GROUP.", 0), 0u);
    const auto requests = master->Requests();
    std::wstring bodies;
    for (const auto &r : requests)
        if (r.header.code == 0x2006)
            bodies += r.body;
    EXPECT_NE(bodies.find(L"first"), std::wstring::npos);
    EXPECT_NE(bodies.find(L"second"), std::wstring::npos);
    EXPECT_NE(bodies.find(L"RT_GROUP.g"), std::wstring::npos) << "under the parent";
}

TEST_F(SignalGroupDialog, ModifyKeepsTheIdSectionKvmIdAndOrder)
{
    CSignalGroupDlg dialog(CSignalGroupDlg::kModify, kRoot, L"RT_GROUP.g");
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral("G"));
    EXPECT_FALSE(dialog.Button(kGroupSaveContinue)->isEnabled());
    dialog.NameEdit()->setText(QStringLiteral("G renamed"));
    dialog.OnSave(true);
    ASSERT_TRUE(SpinUntil([&] { return dialog.Saves() == 1; }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Working().oid, L"RT_GROUP.g");
    // Only the name was edited. The section, KVM id and order come from the stored record and
    // would be lost if the dialog built a new group from its input.
    EXPECT_EQ(dialog.Working().Section, L"section-1");
    EXPECT_EQ(dialog.Working().kvmID, 7u);
    EXPECT_EQ(dialog.Working().order, 3);
    ASSERT_EQ(SentOf(0x2007), 1u);
    // Takes the last request received, so this relies on nothing being sent after the modify
    // request.
    const std::wstring body = master->Requests().back().body;
    EXPECT_NE(body.find(L"RT_GROUP.g"), std::wstring::npos) << QString::fromStdWString(body).toStdString();
    EXPECT_NE(body.find(L"G renamed"), std::wstring::npos);
    EXPECT_NE(body.find(L"section-1"), std::wstring::npos);

    CSignalGroupDlg view(CSignalGroupDlg::kView, kRoot, L"RT_GROUP.g");
    view.OnInitDialog();
    EXPECT_FALSE(view.NameEdit()->isEnabled());
    EXPECT_FALSE(view.Button(kGroupSaveClose)->isEnabled());
    EXPECT_FALSE(view.Button(kGroupSaveContinue)->isEnabled());
}

TEST_F(SignalGroupDialog, ARefusalShowsTheResultWindowAndKeepsTheInput)
{
    // Only the add request is refused; other requests still succeed, so the error window can be
    // tied to the save.
    master->SetHandler([](const fake::Received &r) -> std::optional<std::wstring> {
        return r.header.code == 0x2006 ? fake::Reply(0x1012) : fake::Reply(0);
    });
    int shown = 0;
    ReplaceResourceErrorWindow([&](std::uint64_t, const std::list<RESOURCE_ERROR_INFO> &, int) { ++shown; });
    CSignalGroupDlg dialog(CSignalGroupDlg::kAdd, kRoot, L"");
    dialog.OnInitDialog();
    dialog.NameEdit()->setText(QStringLiteral("refused"));
    dialog.OnSave(false);
    // A refused save raises the count as well: it counts finished answers, not successes.
    ASSERT_TRUE(SpinUntil([&] { return dialog.Saves() == 1; }));
    // An empty function takes the replacement out again before the counter it refers to goes out
    // of scope.
    ReplaceResourceErrorWindow({});
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral("refused"));
}

// The trees' add-group and modify commands open the dialog for the group.
TEST_F(SignalGroupDialog, TheTreeCommandsOpenTheDialogForTheGroup)
{
    SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
    std::vector<std::tuple<std::wstring, std::wstring, bool>> opened; // parent, name shown, continue enabled
    // Called in place of showing the dialog. The texts are copied out here, since the dialog need
    // not outlive the call.
    ReplaceGroupDialogOpener([&](CSignalGroupDlg &d) {
        d.OnInitDialog();
        opened.emplace_back(d.ParentEdit()->text().toStdWString(), d.NameEdit()->text().toStdWString(),
                            d.Button(kGroupSaveContinue)->isEnabled());
    });
    CSignalDlg pane;
    ASSERT_TRUE(pane.Create());
    pane.StartPane();
    CSignalTreeCtrlVer *tree = pane.SignalTree();
    // The tree fills while events are processed. The root item is tested for null before its
    // children are counted.
    ASSERT_TRUE(SpinUntil([&] { return !tree->Loading() && tree->RootItem() && tree->RootItem()->childCount() > 0; }));
    QTreeWidgetItem *g = nullptr;
    for (int i = 0; i < tree->RootItem()->childCount(); ++i)
        if (tree->RootItem()->child(i)->text(0) == QStringLiteral("G"))
            g = tree->RootItem()->child(i);
    ASSERT_NE(g, nullptr);
    // Selection, current item and clicked item are set separately. All three point to the same
    // group here, so both commands below have one clear target.
    tree->ClearSelection();
    tree->SelectItemsEx(g, true);
    tree->setCurrentItem(g);
    tree->SetClicked(g, CSignalTreeCtrlVer::ItemData(g)->resource);
    tree->OnCommand(ID_SV_MODIFY);
    tree->OnCommand(ID_SV_ADDGROUP);
    ReplaceGroupDialogOpener({});
    // Entry 0 belongs to the modify command and entry 1 to the add command, in the order they were
    // sent; both must exist before they are read.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(std::get<1>(opened[0]), L"G") << "modify shows the group";
    EXPECT_FALSE(std::get<2>(opened[0]));
    EXPECT_EQ(std::get<0>(opened[1]), L"G") << "a group added under the clicked group";
    EXPECT_TRUE(std::get<1>(opened[1]).empty());
    EXPECT_TRUE(std::get<2>(opened[1]));
}

} // namespace
