// The signal list's commands, the group dialog, the copy of signals into
// groups, the search window and the KVM refresh, end to end on the real
// master: the list is made visible, its context menu opened with a right
// click, the group choice and the search window driven as the operator
// does. What reached the master is counted in its user-operation log.
#include "SignalE2EFixture.h"
#include "RoadFailures.h"

#include "groups/SelectSignalGroupDlg.h"
#include "search/DlgSearchProcess.h"

#include <QCL_SignalCommon/SignalSort.h>
#include <QSV_CommonHelper/Constants.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/Types.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

namespace {

using namespace signale2e;

constexpr const wchar_t *kRootGroup = L"RT_SIGNAL.ROOT.ID";
constexpr const wchar_t *kGroupG = L"RT_GROUP.e2e-G";

// The requests whose successes the master writes to its user-operation log
// (failures it logs anyway), so that the tests count what reached it.
const char *kLoggedActions = "<item oid=\"UserLog\"><action><item>COMMAND_COPY_RESOURCE_TO_GROUP</item>"
                             "<item>COMMAND_DELETE_RESOURCE_BY_GROUP</item><item>COMMAND_DELETE_RESOURCE</item>"
                             "<item>COMMAND_CENTROL_KVMBOX_QUERYINTERFACE</item></action></item>";

// A menu's entry by its command id, sub-menus included.
QAction *MenuEntry(QMenu *menu, unsigned id)
{
    for (QAction *a : menu->actions()) {
        if (a->isSeparator())
            continue;
        if (a->menu()) {
            if (QAction *s = MenuEntry(a->menu(), id))
                return s;
        } else if (a->data().toUInt() == id) {
            return a;
        }
    }
    return nullptr;
}

class SignalGroupsE2E : public SignalE2E {
protected:
    std::string ExtraServerItems() const override { return SignalE2E::ExtraServerItems() + kLoggedActions; }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SignalE2E::SetUp());
        ReplaceMessageBoxes([this](const std::wstring &text, const std::wstring &) {
            told.push_back(text);
            return ui::IDYES;
        });
        ReplaceResourceErrorWindow(
            [this](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &, int) { refusals.push_back(code); });
        list = Pane()->SignalList();
        list->show();
        ASSERT_TRUE(Spin([&] { return RowOf(L"Demo input 5") >= 0 && RowOf(L"Second input") >= 0; }));
    }
    void TearDown() override
    {
        ReplaceMessageBoxes({});
        ReplaceResourceErrorWindow({});
        SignalE2E::TearDown();
    }
    int RowOf(const std::wstring &name) const
    {
        for (std::size_t i = 0; i < list->Rows().size(); ++i)
            if (list->Rows()[i]->name == name)
                return static_cast<int>(i);
        return -1;
    }
    void SelectRow(int row)
    {
        for (int i = 0; i < list->GetItemCount(); ++i)
            list->SetItemState(i, 0, ui::LVIS_SELECTED);
        list->SetItemState(row, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    }
    // A right click at a point of the list's viewport; `look` sees the menu
    // the list shows and names the command to choose (0: the menu closes).
    // True when a menu showed.
    bool RightClickMenu(QPoint at, const std::function<unsigned(QMenu *)> &look)
    {
        bool seen = false, done = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || seen)
                return;
            seen = true;
            const unsigned choose = look(menu);
            QAction *entry = choose ? MenuEntry(menu, choose) : nullptr;
            if (entry && entry->isEnabled()) {
                menu->setActiveAction(entry);
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QCoreApplication::sendEvent(menu, &enter);
            } else {
                menu->close();
            }
            done = true;
        });
        poll.start(20);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &event);
        Spin([&] { return done && !QApplication::activePopupWidget(); });
        return seen;
    }
    // Whether the list, showing the group, has a row of that name (the list
    // then shows that group).
    bool Holds(const std::wstring &group, const std::wstring &name)
    {
        list->ShowGroup(group, false);
        return RowOf(name) >= 0;
    }
    QPoint RowCentre(int row) const { return list->visualRect(list->model()->index(row, 0)).center(); }
    std::shared_ptr<TVK_RESOURCE> Group(const QString &name)
    {
        QTreeWidgetItem *item = Child(Tree()->RootItem(), name);
        const auto *data = item ? CSignalTreeCtrlVer::ItemData(item) : nullptr;
        return data ? data->resource : nullptr;
    }
    // Adds a group under the root through the group dialog.
    std::wstring AddGroupThroughDialog(const QString &name)
    {
        CSignalGroupDlg dialog(CSignalGroupDlg::kAdd, kRootGroup, L"");
        dialog.OnInitDialog();
        dialog.NameEdit()->setText(name);
        dialog.OnSave(true);
        EXPECT_TRUE(Spin([&] { return dialog.Saves() == 1; }));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(TreeHas(name)) << "the master's push";
        const auto group = Group(name);
        return group ? group->oid : std::wstring();
    }
    // A KVM signal of the KVM box model, listed (the test plug-in of the
    // model answers a query of an id ending in ".refuse<status>" with that
    // status, as the box it reaches would refuse).
    void AddKvmSignal(const std::wstring &oid = L"RT_SIGNAL.IPVIDEO.e2e-kvm")
    {
        auto kvm = std::make_shared<SIGNAL_RESOURCE>();
        kvm->oid = oid;
        kvm->type = RT_SIGNAL;
        kvm->name = L"Kvm camera";
        kvm->model = MORAVIK_ZAND01_MODEL;
        kvm->output = 3;
        kvm->supportkvm = true;
        std::wstring end;
        const TVK_RES_TYPE signalType = RT_SIGNAL;
        ASSERT_EQ(AddResourceSTL_s(&signalType, L"", {kvm}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
        ASSERT_TRUE(Spin([&] { return RowOf(L"Kvm camera") >= 0; }));
    }
    // "Refresh KVM devices" chosen in the KVM signal's menu: what the
    // operator is told.
    std::wstring RefreshKvm()
    {
        told.clear();
        SelectRow(RowOf(L"Kvm camera"));
        bool offered = false;
        EXPECT_TRUE(RightClickMenu(RowCentre(RowOf(L"Kvm camera")), [&](QMenu *menu) {
            offered = MenuEntry(menu, ID_SL_KVM) != nullptr;
            return ID_SL_KVM;
        }));
        EXPECT_TRUE(offered);
        EXPECT_TRUE(Spin([&] { return told.size() == 1; })) << "the refresh's outcome said";
        return told.empty() ? std::wstring() : told[0];
    }
    // A refresh that fails: the operator is told it failed and why (the
    // reason's words in each of the languages), the master's user log holds
    // the failed query with the status, and no KVM box is stored.
    struct KvmCase {
        const wchar_t *language;
        const wchar_t *reason;
    };
    void ExpectKvmRefreshFails(std::uint64_t status, const std::vector<KvmCase> &cases,
                               const std::wstring &signal = L"RT_SIGNAL.IPVIDEO.e2e-kvm")
    {
        ASSERT_NO_FATAL_FAILURE(AddKvmSignal(signal));
        for (const KvmCase &c : cases) {
            SCOPED_TRACE(uitest::Utf8(c.language));
            const std::size_t logged = uitest::FailedUserLogRows(L"COMMAND_CENTROL_KVMBOX_QUERYINTERFACE").size();
            std::wstring said;
            {
                uitest::ScopedCodeTexts texts(c.language);
                said = RefreshKvm();
            }
            const std::wstring failed = Text(L"IDS_TIP_REFRESHKVM_FAILED");
            EXPECT_EQ(said.rfind(failed.substr(0, failed.find(L"%s")), 0), 0u) << uitest::Utf8(said);
            EXPECT_NE(said.find(c.reason), std::wstring::npos) << uitest::Utf8(said);
            const auto rows = uitest::FailedUserLogRows(L"COMMAND_CENTROL_KVMBOX_QUERYINTERFACE");
            ASSERT_EQ(rows.size(), logged + 1) << "the failed query is logged";
            if (status != 0) {
                EXPECT_EQ(rows.back().status, status) << std::hex << rows.back().status;
            }
            {
                uitest::ScopedCodeTexts texts(c.language);
                EXPECT_NE(uitest::StatusWords(rows.back().status).find(c.reason), std::wstring::npos)
                    << "the row's words: " << uitest::Utf8(uitest::StatusWords(rows.back().status));
            }
            EXPECT_EQ(uitest::StoredRowCount(master.dir.path(), "RT_KVMBOX"), 0) << "no box kept";
        }
    }
    std::vector<std::wstring> told;
    std::vector<std::uint64_t> refusals;
    CSignalListCtrl *list = nullptr;
};

// A deletion of a signal the master or its store refuses: the session gone
// (logged out, the list still showing the signals) or the database refusing
// to remove the signal's row (a trigger in the master's own file). The real
// result window says why in the chosen language, the master's user log
// holds the failed deletion with the same status and the signal in its
// detail, and the signal stays in the database and the list.
TEST_F(SignalGroupsE2E, ADeletionTheMasterOrItsStoreRefusesSaysWhyLogsItAndKeepsTheSignal)
{
    struct Case {
        const char *name;
        bool storeRefuses; // else the session is gone
        const wchar_t *language;
        const wchar_t *words;
    };
    const Case cases[] = {
        {"the store refuses", true, L"en", L"The resource database could not carry out the request"},
        {"the store refuses, in Chinese", true, L"chs", L"\u8d44\u6e90\u6570\u636e\u5e93\u65e0\u6cd5\u6267\u884c\u8be5\u8bf7\u6c42"},
        {"the session is gone", false, L"en", L"You are not logged in: log in again and repeat the operation."},
    };
    uitest::CloseResultWindows(); // what earlier tests of the process left open
    ReplaceResourceErrorWindow({}); // the real result window
    const std::string second = uitest::Utf8(kSecondSignal);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t logged = uitest::FailedUserLogRows(L"").size();
        std::unique_ptr<uitest::StoreRefusal> refusal;
        if (c.storeRefuses) {
            refusal = std::make_unique<uitest::StoreRefusal>(uitest::ResourceDb(master.dir.path()),
                                                             "BEFORE DELETE ON RT_SIGNAL WHEN OLD.OID = '" + second + "'");
            ASSERT_TRUE(refusal->Ok()) << refusal->Error();
        } else {
            LogoutServer(L"e2e");
        }
        const std::size_t commands = sim.Commands().size();
        {
            uitest::ScopedCodeTexts texts(c.language);
            ASSERT_GE(RowOf(L"Second input"), 0);
            SelectRow(RowOf(L"Second input"));
            list->OnCommand(ID_SL_DELETE);
            ASSERT_TRUE(Spin([] { return !uitest::ShownResultWindows().empty(); })) << "no result window";
            const auto shown = uitest::ShownResultWindows();
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_NE(shown[0].summary.find(c.words), std::wstring::npos) << uitest::Utf8(shown[0].All());
            uitest::CloseResultWindows();
        }
        if (!c.storeRefuses) {
            MASTER_SYSTEM_INFO reply;
            ASSERT_EQ(Login2Server(e2e::kAdmin, e2e::kAdminPwd, L"e2e", &reply), qsvtest::Master(0));
        }
        refusal.reset();

        // The user log: the failed deletion naming the signal (a session not
        // logged in has no account to write a row for: such refusals are
        // only counted in the master's own log).
        const auto rows = uitest::FailedUserLogRows(L"");
        if (!c.storeRefuses) {
            EXPECT_EQ(rows.size(), logged);
        } else {
            ASSERT_EQ(rows.size(), logged + 1) << "one failed deletion logged";
            EXPECT_NE(rows.back().action.find(L"DELETE_RESOURCE"), std::wstring::npos) << uitest::Utf8(rows.back().action);
            ASSERT_NO_FATAL_FAILURE(
                uitest::ExpectDetailNames(rows.back().endtime, kSecondSignal, c.language, c.words, e2e::kE2eWaitMs));
        }

        // Nothing changed: the signal is in the database and the list, and
        // no command reached the processor.
        EXPECT_GE(uitest::StoredRowsWhere(master.dir.path(), "RT_SIGNAL", "OID", kSecondSignal), 1);
        EXPECT_TRUE(Spin([&] { return RowOf(L"Second input") >= 0; }));
        EXPECT_EQ(sim.Commands().size(), commands);
    }
}

// The delete question names the modes of the real master that show the
// signal (read from the store, which asks the master for their windows) and
// no other; once the signal is deleted from its own group the master keeps
// the mode's windows, as the question says, and executing the mode opens
// nothing of the signal that is gone.
TEST_F(SignalGroupsE2E, TheDeleteQuestionNamesTheMastersModesShowingTheSignal)
{
    const TVK_RES_TYPE modeType = RT_MODE;
    std::wstring end;
    ASSERT_EQ(AddResourceSTL_s(&modeType, L"",
                               {demo::ModeRecord(L"RT_MODE.e2e-evening", e2e::kE2eWall, kSecondSignal, L"Evening wall",
                                                 {{1920, 0, 1920, 1080}}),
                                demo::ModeRecord(L"RT_MODE.e2e-day", e2e::kE2eWall, e2e::kE2eSignal, L"Day wall",
                                                 {{0, 0, 1920, 1080}})},
                               end, e2e::kE2eWaitMs),
              qsvtest::Master(0));
    // The store holds both once the master's notices (or its list) say so.
    ASSERT_TRUE(Spin([&] {
        std::list<std::shared_ptr<TVK_RESOURCE>> modes;
        int seen = 0;
        if ((EnumLocalResourceByType(RT_MODE, modes) & 0xFFFFFFFFu) == 0)
            for (const auto &m : modes)
                seen += m && (m->name == L"Evening wall" || m->name == L"Day wall") ? 1 : 0;
        return seen == 2;
    }));
    list->ShowGroup(kRootGroup, false);
    ASSERT_TRUE(Spin([&] { return RowOf(L"Second input") >= 0; }));
    SelectRow(RowOf(L"Second input"));
    told.clear();
    list->OnCommand(ID_SL_DELETE);
    ASSERT_TRUE(Spin([&] { return told.size() == 1; })) << "asked";
    EXPECT_NE(told[0].find(L"The modes showing it: \"Evening wall\"."), std::wstring::npos) << uitest::Utf8(told[0]);
    EXPECT_EQ(told[0].find(L"Day wall"), std::wstring::npos) << uitest::Utf8(told[0]);
    EXPECT_NE(told[0].find(L"A mode showing a deleted signal keeps its windows"), std::wstring::npos);
    ASSERT_TRUE(Spin([&] { return RowOf(L"Second input") < 0 && list->Running() == 0; })) << "deleted";
    EXPECT_TRUE(refusals.empty());
    EXPECT_EQ(uitest::StoredRowsWhere(master.dir.path(), "RT_SIGNAL", "OID", kSecondSignal), 0);

    // The master keeps the mode's window of the deleted signal.
    TVK_RESOURCE_PTR stored;
    ASSERT_EQ(GetResourceDetailByIDSTL(&modeType, L"RT_MODE.e2e-evening", stored, e2e::kE2eWaitMs, end),
              qsvtest::Master(0));
    auto evening = std::dynamic_pointer_cast<MODE_RESOURCE>(stored);
    ASSERT_TRUE(evening);
    ASSERT_EQ(evening->windows.window.size(), 1u);
    ASSERT_FALSE(evening->windows.window.front().spathroad.empty());
    EXPECT_EQ(evening->windows.window.front().spathroad.front().src.oid, kSecondSignal);
    // Executing it refuses that window: nothing opens on the processor.
    const std::size_t opens = SimCount("<open,");
    EXPECT_NE(ApplyModeSTL(L"RT_MODE.e2e-evening", end, e2e::kE2eWaitMs, nullptr), qsvtest::Master(0));
    EXPECT_EQ(SimCount("<open,"), opens);
}

// "Refresh KVM devices" for a KVM signal whose box model no device-control
// plug-in serves (the demo's case: the master ships none for KVM boxes): the
// master answers that the device has no controller, and the operator reads
// it, in English and with the reason in Chinese.
TEST_F(SignalGroupsE2E, AKvmRefreshWithoutAControllerSaysWhyAndIsLogged)
{
    ExpectKvmRefreshFails(qsvtest::Master(0x3008),
                          {{L"en", L"The device has no controller, or it is disabled."},
                           {L"chs", L"\u8be5\u8bbe\u5907\u6ca1\u6709\u63a7\u5236\u5668\uff0c\u6216\u5df2\u88ab\u7981\u7528\u3002"}});
}

// The root group sorted by type, the sort check of the menu on "by type";
// the menu's other sort choice changes the order and the check.
TEST_F(SignalGroupsE2E, TheListShowsTheRootSortedByTypeWithTheSortCheckOnByType)
{
    EXPECT_EQ(list->ShownGroup(), kRootGroup);
    const SIGNAL_COMMON::ResourceCompare *byType = SIGNAL_COMMON::CSortFunMgr::Instance().Find(CSignalListCtrl::kByType);
    ASSERT_NE(byType, nullptr);
    EXPECT_TRUE(std::is_sorted(list->Rows().begin(), list->Rows().end(),
                               [&](const auto &a, const auto &b) { return (*byType)(a, b) < 0; }));
    std::map<unsigned, bool> checks;
    auto lookAtSort = [&](unsigned choose) {
        return [&checks, choose](QMenu *menu) {
            for (unsigned id : {ID_SL_SORT_NAMEUP, ID_SL_SORT_NAMEDOWN, ID_SL_SORT_TYPE}) {
                QAction *a = MenuEntry(menu, id);
                checks[id] = a && a->isChecked();
            }
            return choose;
        };
    };
    ASSERT_TRUE(RightClickMenu(RowCentre(0), lookAtSort(0)));
    EXPECT_TRUE(checks[ID_SL_SORT_TYPE]);
    EXPECT_FALSE(checks[ID_SL_SORT_NAMEUP]);
    EXPECT_FALSE(checks[ID_SL_SORT_NAMEDOWN]);

    // Sorting by name descending from the command the menu offers.
    list->OnCommand(ID_SL_SORT_NAMEDOWN);
    ASSERT_GE(list->Rows().size(), 2u);
    const SIGNAL_COMMON::ResourceCompare *byName = SIGNAL_COMMON::CSortFunMgr::Instance().Find(CSignalListCtrl::kNameDown);
    ASSERT_NE(byName, nullptr);
    for (std::size_t i = 1; i < list->Rows().size(); ++i)
        EXPECT_LE((*byName)(list->Rows()[i], list->Rows()[i - 1]), 0) << "descending at row " << i;
    ASSERT_TRUE(RightClickMenu(RowCentre(0), lookAtSort(0)));
    EXPECT_TRUE(checks[ID_SL_SORT_NAMEDOWN]);
    EXPECT_FALSE(checks[ID_SL_SORT_TYPE]);
}

// A group added through the group dialog is in the tree after the push and
// the list shows it; a copy of "Demo input 5" into it goes through the group
// choice, where a group holding that name is unavailable; deleting the copy
// from the list showing the new group removes it there only.
TEST_F(SignalGroupsE2E, ACopyIntoANewGroupThroughTheGroupChoiceAndItsRemovalFromThatGroupOnly)
{
    // "G" holds a copy of "Demo input 5" already.
    std::shared_ptr<TVK_RESOURCE> demo;
    ASSERT_TRUE(FindLocalResourceByID(RT_SIGNAL, e2e::kE2eSignal, demo));
    std::wstring end;
    const TVK_RES_TYPE signalType = RT_SIGNAL;
    ASSERT_EQ(CopyResourceToGroup(&signalType, {kGroupG}, {demo}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
    ASSERT_TRUE(Spin([&] { return Holds(kGroupG, L"Demo input 5"); })) << "the master's push";
    ASSERT_TRUE(Spin([&] { return Child(Child(Tree()->RootItem(), QStringLiteral("G")), QStringLiteral("Demo input 5")); }));

    // A copy into a group the tree has not opened, removed from that group:
    // the tree's other items of the signal stay.
    ASSERT_NO_FATAL_FAILURE(SecondClientRequest(0x2006, "<item type=\"RT_SIGNAL\" detail=\"false\" groupid=\"\"><group>"
                                                      "<item type=\"RT_GROUP\" oid=\"RT_GROUP.e2e-closed\" name=\"Closed\"/>"
                                                      "</group></item>"));
    ASSERT_TRUE(TreeHas(QStringLiteral("Closed")));
    ASSERT_EQ(CopyResourceToGroup(&signalType, {L"RT_GROUP.e2e-closed"}, {demo}, end, e2e::kE2eWaitMs),
              qsvtest::Master(0));
    ASSERT_TRUE(Spin([&] { return Holds(L"RT_GROUP.e2e-closed", L"Demo input 5"); }));
    const TVK_RES_TYPE type = RT_SIGNAL;
    ASSERT_EQ(RemoveResourceByIDAndGroupSTL(&type, {e2e::kE2eSignal}, L"RT_GROUP.e2e-closed", end, e2e::kE2eWaitMs),
              qsvtest::Master(0));
    // The list still shows that group: its row goes with the drain of the
    // master's push, which the tree takes first.
    ASSERT_TRUE(Spin([&] { return RowOf(L"Demo input 5") < 0; }));
    EXPECT_NE(Child(Tree()->RootItem(), QStringLiteral("Demo input 5")), nullptr) << "the root's item stays";
    EXPECT_NE(Child(Child(Tree()->RootItem(), QStringLiteral("G")), QStringLiteral("Demo input 5")), nullptr)
        << "G's item stays";

    const std::wstring g1 = AddGroupThroughDialog(QStringLiteral("G1"));
    ASSERT_EQ(g1.rfind(L"RT_GROUP.", 0), 0u) << QString::fromStdWString(g1).toStdString();
    EXPECT_EQ(g1.size(), std::wstring(L"RT_GROUP.").size() + 36) << "a UUID after the prefix";
    EXPECT_TRUE(Spin([&] {
        return Pane()->GroupTree()->RootItem() && Child(Pane()->GroupTree()->RootItem(), QStringLiteral("G1"));
    })) << "the pane's tree of groups";
    // The list holds signals only: the new group is one it shows (empty).
    list->ShowGroup(g1, false);
    EXPECT_EQ(list->ShownGroup(), g1);
    EXPECT_TRUE(list->Rows().empty());
    list->ShowRootGroup();
    ASSERT_GE(RowOf(L"Demo input 5"), 0);

    // Copy to groups from the list showing the root: the group choice as the
    // operator sees it.
    list->ShowRootGroup();
    SelectRow(RowOf(L"Demo input 5"));
    const std::size_t copies = Logged(L"COMMAND_COPY_RESOURCE_TO_GROUP");
    int g1State = -1, gState = -1;
    bool chose = false;
    QTimer drive;
    QObject::connect(&drive, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<CSelectSignalGroupDlg *>(QApplication::activeModalWidget());
        if (!dialog || chose || !dialog->Tree()->Loaded())
            return;
        chose = true;
        CSignalTreeBase *tree = dialog->Tree();
        HTREEITEM g1Item = tree->FindGroupItem(g1), gItem = tree->FindGroupItem(kGroupG);
        g1State = g1Item ? tree->StateOf(g1Item) : -1;
        gState = gItem ? tree->StateOf(gItem) : -1;
        if (g1Item) {
            tree->scrollToItem(g1Item);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(g1Item).center());
        }
        // A click on the unavailable group changes nothing.
        if (gItem) {
            tree->scrollToItem(gItem);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(gItem).center());
        }
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
        if (dialog->isVisible())
            dialog->reject();
    });
    drive.start(20);
    list->OnCommand(ID_SL_COPY);
    ASSERT_TRUE(chose) << "the group choice showed";
    drive.stop();
    EXPECT_EQ(g1State, CSignalTreeBase::kUnticked) << "G1 tickable";
    EXPECT_EQ(gState, CSignalTreeBase::kUnavailable) << "G holds a signal of that name";
    ASSERT_TRUE(Spin([&] { return list->Running() == 0 && Holds(g1, L"Demo input 5"); })) << "under G1 after the push";
    // The tree keeps groups the master adds closed: the operator opens G1.
    Child(Tree()->RootItem(), QStringLiteral("G1"))->setExpanded(true);
    ASSERT_TRUE(Spin([&] {
        return Child(Child(Tree()->RootItem(), QStringLiteral("G1")), QStringLiteral("Demo input 5")) != nullptr;
    })) << "the tree shows the copy under G1";
    EXPECT_TRUE(refusals.empty());
    EXPECT_EQ(Logged(L"COMMAND_COPY_RESOURCE_TO_GROUP"), copies + 1) << "one copy request";
    EXPECT_TRUE(Holds(kRootGroup, L"Demo input 5")) << "still in the root";

    // Delete it from the list while G1 is shown.
    list->ShowGroup(g1, false);
    ASSERT_GE(RowOf(L"Demo input 5"), 0) << "the list shows the copy under G1";
    SelectRow(RowOf(L"Demo input 5"));
    const std::size_t byGroup = Logged(L"COMMAND_DELETE_RESOURCE_BY_GROUP");
    const std::size_t deletes = Logged(L"COMMAND_DELETE_RESOURCE");
    told.clear();
    list->OnCommand(ID_SL_DELETE);
    // Asked once the modes showing it are read, before anything is removed.
    ASSERT_TRUE(Spin([&] { return told.size() == 1; })) << "asked first";
    EXPECT_NE(told[0].find(L"Delete the signal \"Demo input 5\"?"), std::wstring::npos) << "names the signal";
    ASSERT_TRUE(Spin([&] { return RowOf(L"Demo input 5") < 0 && list->Running() == 0; })) << "gone from G1";
    EXPECT_TRUE(refusals.empty());
    EXPECT_EQ(Logged(L"COMMAND_DELETE_RESOURCE_BY_GROUP"), byGroup + 1);
    EXPECT_EQ(Logged(L"COMMAND_DELETE_RESOURCE"), deletes) << "not removed from the master";
    EXPECT_FALSE(Holds(g1, L"Demo input 5"));
    EXPECT_TRUE(Holds(kRootGroup, L"Demo input 5")) << "stays in the root";
    EXPECT_TRUE(Holds(kGroupG, L"Demo input 5")) << "and in G";
    ASSERT_TRUE(Spin([&] {
        return Child(Child(Tree()->RootItem(), QStringLiteral("G1")), QStringLiteral("Demo input 5")) == nullptr;
    })) << "the tree's copy under G1 goes";
    EXPECT_NE(Child(Tree()->RootItem(), QStringLiteral("Demo input 5")), nullptr) << "the tree keeps it in the root";
    EXPECT_NE(Child(Child(Tree()->RootItem(), QStringLiteral("G")), QStringLiteral("Demo input 5")), nullptr)
        << "and in G";

}

// What the search window showed when it opened.
class SearchWindowWatch : public QObject {
public:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show)
            if (auto *d = qobject_cast<signalplugin::CDlgSearchProcess *>(o)) {
                ++shown;
                modal = d->isModal();
                barShown = d->Bar() && d->Bar()->isVisible();
                cancelShown = d->CancelButton() && d->CancelButton()->isVisible();
                for (QLabel *l : d->findChildren<QLabel *>())
                    label += l->text();
            }
        return false;
    }
    int shown = 0;
    bool modal = false, barShown = false, cancelShown = true;
    QString label;
};

// A group two levels down: the store's group path, asked of the master,
// reads from the root down (the master lists the nearest group first).
TEST_F(SignalGroupsE2E, AGroupPathTwoLevelsDownReadsFromTheRoot)
{
    ASSERT_NO_FATAL_FAILURE(SecondClientRequest(0x2006, "<item type=\"RT_SIGNAL\" detail=\"false\" "
                                                      "groupid=\"RT_GROUP.e2e-G\"><group>"
                                                      "<item type=\"RT_GROUP\" oid=\"RT_GROUP.e2e-inner\" name=\"Inner\"/>"
                                                      "</group></item>"));
    std::wstring path;
    ASSERT_TRUE(Spin([&] {
        path.clear();
        FindLocalResourceParentGroup(RT_GROUP, L"RT_GROUP.e2e-inner", path, nullptr);
        return !path.empty();
    }));
    EXPECT_EQ(path, L"\\G\\Inner") << QString::fromStdWString(path).toStdString();
}

TEST_F(SignalGroupsE2E, ASearchRunsBehindItsProgressWindowAndFillsTheFlatTree)
{
    SearchWindowWatch watch;
    qApp->installEventFilter(&watch);
    Pane()->SearchBox()->setText(QStringLiteral("Demo"));
    QTest::keyClick(Pane()->SearchBox(), Qt::Key_Return);
    ASSERT_TRUE(Spin([&] { return Pane()->Searches() == 1; }));
    qApp->removeEventFilter(&watch);
    EXPECT_EQ(watch.shown, 1) << "the progress window opened";
    EXPECT_TRUE(watch.modal);
    EXPECT_TRUE(watch.barShown);
    EXPECT_FALSE(watch.cancelShown) << "cancel only after five seconds";
    // The language file's words (the client's English here), not the Chinese
    // fallback.
    EXPECT_EQ(watch.label.toStdWString(), Text(L"IDC_STATIC_SEARCH_PROCESS")) << watch.label.toStdString();
    EXPECT_EQ(watch.label, QStringLiteral("Searching..."));
    ASSERT_TRUE(Spin([&] {
        for (auto *d : Pane()->findChildren<CDlgSearchProcess *>())
            if (d->isVisible())
                return false;
        return true;
    })) << "the window closed";
    EXPECT_TRUE(Pane()->SearchTree()->isVisible());
    QTreeWidgetItem *root = Pane()->SearchTree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_NE(Child(root, QStringLiteral("Demo input 5")), nullptr);
    EXPECT_EQ(Child(root, QStringLiteral("Second input")), nullptr);
}

// The KVM refresh: the master's device-control plug-in of the KVM model
// finds one KVM box behind the signal.
class SignalKvmE2E : public SignalGroupsE2E {
protected:
    void BeforeMasterStarts() override
    {
#ifdef DEVCTL_KVM_PLUGIN
        const fs::path from(DEVCTL_KVM_PLUGIN);
        fs::create_directories(master.dir.path() / "DevCtrlPlugins");
        const fs::path to = master.dir.path() / "DevCtrlPlugins" / from.filename();
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        fs::permissions(to, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
#endif
    }
};

TEST_F(SignalKvmE2E, AKvmSignalOffersTheRefreshWhichTellsTheCountTheMasterFound)
{
#ifndef DEVCTL_KVM_PLUGIN
    GTEST_SKIP() << "the test device-control plug-ins are not built";
#endif
    auto kvm = std::make_shared<SIGNAL_RESOURCE>();
    kvm->oid = L"RT_SIGNAL.IPVIDEO.e2e-kvm";
    kvm->type = RT_SIGNAL;
    kvm->name = L"Kvm camera";
    kvm->model = MORAVIK_ZAND01_MODEL;
    kvm->output = 3;
    kvm->supportkvm = true;
    std::wstring end;
    const TVK_RES_TYPE signalType = RT_SIGNAL;
    ASSERT_EQ(AddResourceSTL_s(&signalType, L"", {kvm}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
    ASSERT_TRUE(Spin([&] { return RowOf(L"Kvm camera") >= 0; }));
    const auto *stored = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(list->Rows()[RowOf(L"Kvm camera")].get());
    ASSERT_NE(stored, nullptr);
    ASSERT_TRUE(stored->supportkvm) << "the master keeps the KVM support";

    // An ordinary signal: no KVM refresh in its menu.
    bool offered = true;
    SelectRow(RowOf(L"Demo input 5"));
    ASSERT_TRUE(RightClickMenu(RowCentre(RowOf(L"Demo input 5")), [&](QMenu *menu) {
        offered = MenuEntry(menu, ID_SL_KVM) != nullptr;
        return 0u;
    }));
    EXPECT_FALSE(offered);

    const std::size_t queries = Logged(L"COMMAND_CENTROL_KVMBOX_QUERYINTERFACE");
    told.clear();
    bool enabled = false;
    SelectRow(RowOf(L"Kvm camera"));
    ASSERT_TRUE(RightClickMenu(RowCentre(RowOf(L"Kvm camera")), [&](QMenu *menu) {
        QAction *a = MenuEntry(menu, ID_SL_KVM);
        offered = a != nullptr;
        enabled = a && a->isEnabled();
        return ID_SL_KVM;
    }));
    EXPECT_TRUE(offered);
    EXPECT_TRUE(enabled);
    ASSERT_TRUE(Spin([&] { return told.size() == 1; })) << "the count shown";
    EXPECT_EQ(told[0], ui::FormatLangText(Text(L"IDS_TIP_REFRESHKVM"), {1LL}));
    EXPECT_EQ(Logged(L"COMMAND_CENTROL_KVMBOX_QUERYINTERFACE"), queries + 1);
}

} // namespace

namespace {

// The KVM box the plug-in finds cannot be stored (the database refuses the
// row): the refresh fails with the store's reason, not "1 KVM devices found".
TEST_F(SignalKvmE2E, AKvmRefreshWhoseBoxTheStoreRefusesFailsWithTheReason)
{
#ifndef DEVCTL_KVM_PLUGIN
    GTEST_SKIP() << "the test device-control plug-ins are not built";
#endif
    uitest::StoreRefusal refusal(uitest::ResourceDb(master.dir.path()), "BEFORE INSERT ON RT_KVMBOX");
    ASSERT_TRUE(refusal.Ok()) << refusal.Error();
    ExpectKvmRefreshFails(0, {{L"en", L"The resource database could not carry out the request"}});
}

// The box behind the KVM signal refuses the query (the model's plug-in
// answers that the device did not carry out the command): the operator
// reads the device's refusal, the user log holds it, no box is stored.
TEST_F(SignalKvmE2E, AKvmRefreshTheDeviceRefusesSaysWhyAndIsLogged)
{
#ifndef DEVCTL_KVM_PLUGIN
    GTEST_SKIP() << "the test device-control plug-ins are not built";
#endif
    ExpectKvmRefreshFails(qsvtest::Master(0x1006),
                          {{L"en", L"The device did not carry out the command: it answered with an error or not at all."}},
                          L"RT_SIGNAL.IPVIDEO.refuse1006");
}

// The box behind the KVM signal stays silent (the plug-in waits 7 s for it,
// past the client's 5 s): the operator is told the master did not answer in
// time, and once the plug-in gives up the user log holds the device's
// time-out and no box is stored.
TEST_F(SignalKvmE2E, AKvmRefreshTheDeviceLeavesUnansweredSaysWhyAndIsLogged)
{
#ifndef DEVCTL_KVM_PLUGIN
    GTEST_SKIP() << "the test device-control plug-ins are not built";
#endif
    ASSERT_NO_FATAL_FAILURE(AddKvmSignal(L"RT_SIGNAL.IPVIDEO.silent7000"));
    const std::size_t logged = uitest::FailedUserLogRows(L"COMMAND_CENTROL_KVMBOX_QUERYINTERFACE").size();
    std::wstring said;
    {
        uitest::ScopedCodeTexts texts(L"en");
        said = RefreshKvm();
    }
    const std::wstring failed = Text(L"IDS_TIP_REFRESHKVM_FAILED");
    EXPECT_EQ(said.rfind(failed.substr(0, failed.find(L"%s")), 0), 0u) << uitest::Utf8(said);
    EXPECT_NE(said.find(L"The master did not answer in time"), std::wstring::npos) << uitest::Utf8(said);
    std::vector<USERLOG_INFO> rows;
    EXPECT_TRUE(Spin([&] {
        rows = uitest::FailedUserLogRows(L"COMMAND_CENTROL_KVMBOX_QUERYINTERFACE");
        return rows.size() == logged + 1;
    }, 15000)) << "the device's time-out is logged once the plug-in gives up";
    if (!rows.empty()) {
        EXPECT_EQ(rows.back().status, qsvtest::Master(0x1006)) << std::hex << rows.back().status;
    }
    EXPECT_EQ(uitest::StoredRowCount(master.dir.path(), "RT_KVMBOX"), 0) << "no box kept";
}

} // namespace
