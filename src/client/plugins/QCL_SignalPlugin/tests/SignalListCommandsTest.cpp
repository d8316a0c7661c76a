// The signal list's menu and its commands, under the offscreen platform over
// the real local store and the fake master: what the menu offers by
// selection, keys, role and shown group; the removal from the shown group,
// the copy into groups, the ids on the clipboard, the KVM refresh and the
// sibling client.
#include "SignalTestSupport.h"

#include "list/SignalListCtrl.h"
#include "module/SignalModule.h"
#include "trees/SignalMenus.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/WindowAudio.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include <QSV_CommonHelper/Constants.h>
#include <plexa_os/AtomicFile.h>
#include <QCL_SoftwareUI/Format.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <pugixml.hpp>

#include <QAction>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdlib.h>

using namespace signaltest;
using namespace signalplugin;

namespace {

namespace fs = std::filesystem;

// Keys held, as the host's event filter would report them.
void Hold(std::set<int> keys)
{
    // The set is captured by value, so the provider stays usable after the caller's set is gone;
    // it stays in force until TearDown passes nullptr. The high bit 0x8000 means "down", as in a
    // Win32 key state, and the cast to short makes the value negative, so a test of the sign and a
    // test of the bit both see the key held.
    SetKeyStateProvider([keys](int vk) -> short { return keys.count(vk) ? static_cast<short>(0x8000) : 0; });
}

// Gives every test a fresh list showing the root over a newly filled store. The tests hook message
// boxes, the error window, the group chooser and the key state through process-wide replacements,
// which TearDown takes away again, so a new hook needs its own reset there or in its test.
class ListCommands : public StoreFixture {
protected:
    // Runs from the base fixture and again from ServeModes on a new agent, so it may write only
    // through the agent pointer and must not depend on earlier content.
    void FillStore() override
    {
        // The one signal of the store that supports KVM; the KVM refresh and wait cursor tests
        // select it by its id.
        auto kvm = Signal(L"KVM1", L"kvm camera", 3);
        kvm->model = MORAVIK_ZAND01_MODEL;
        kvm->supportkvm = true;
        auto cam = Signal(L"S1", L"cam", 2);
        // The sibling client must receive this text whole, port included, as its one argument. The
        // copy of S1 in group G has no such address, so the control command is tested from the
        // root.
        cam->extra[L"M.IPAddr"] = L"10.1.2.3:5900";
        agent->byGroup[kRoot] = {Group(L"G", L"G"), cam, Signal(L"S2", L"Apple", 18), kvm};
        // One ordinary signal that also lives in the root, and one channel whose ZORQ prefix marks
        // it as an outside platform's. The delete tests need both kinds in one group: S1 may be
        // removed, the channel must be left out.
        agent->byGroup[L"G"] = {Signal(L"S1", L"cam", 2), Signal(L"ZORQ.CH1", L"channel", 17)};
    }
    // The base goes first because it brings up the store and the fake master; texts and menus
    // follow, and the list comes last, when all it reads is in place.
    void SetUp() override
    {
        StoreFixture::SetUp();
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        EnsureTexts();
        RegisterSignalMenus();
        list = std::make_unique<CSignalListCtrl>();
        list->resize(300, 400);
        list->show();
        // Leaves the list on the root group, which is why tests that never call ShowGroup can
        // select S1, S2 and KVM1.
        list->Reset();
    }
    // The list goes first, while the store and the menus still exist, and the store goes last. The
    // replaced boxes and choosers capture locals of the finished test by reference, so they must
    // be gone before the next test can reach them.
    void TearDown() override
    {
        list.reset();
        UnregisterSignalMenus();
        SetKeyStateProvider(nullptr);
        ReplaceMessageBoxes(nullptr);
        ReplaceResourceErrorWindow(nullptr);
        CSignalListCtrl::ReplaceGroupChooser(nullptr);
        SetSiblingClientFolderForTest(L"");
        StoreFixture::TearDown();
    }
    // Gives the row in the present sort order, or -1 if the id is not shown. A row number is stale
    // after a sort or a change of group, so look it up again each time.
    int RowOf(const std::wstring &id) const
    {
        for (std::size_t i = 0; i < list->Rows().size(); ++i)
            if (list->Rows()[i]->oid == id)
                return static_cast<int>(i);
        return -1;
    }
    // Makes the selection exactly the given ids. The ASSERT needs a void function and leaves only
    // this one: the failure is recorded, but the calling test goes on.
    void Select(std::initializer_list<const wchar_t *> ids)
    {
        // Selecting a row does not clear the others here, so the old selection is dropped first;
        // otherwise a second Select in one test would add to the first.
        for (int i = 0; i < list->GetItemCount(); ++i)
            list->SetItemState(i, 0, ui::LVIS_SELECTED);
        for (const wchar_t *id : ids) {
            const int row = RowOf(id);
            ASSERT_GE(row, 0) << "no row " << QString::fromWCharArray(id).toStdString();
            list->SetItemState(row, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
        }
    }
    std::wstring Clipboard() const { return QGuiApplication::clipboard()->text().toStdWString(); }
    // A mode whose windows show the signals (a road's first hop starting at
    // each), and whose slave mode's windows show others.
    static std::shared_ptr<MODE_RESOURCE> Mode(const std::wstring &id, const std::wstring &name,
                                               const std::vector<std::wstring> &shown,
                                               const std::vector<std::wstring> &slaveShown = {})
    {
        auto m = std::make_shared<MODE_RESOURCE>();
        m->oid = id;
        m->name = name;
        m->wallid = L"RT_WALL.1";
        // Adds one window fed by a single hop from the signal to channel 1 of a processor. The
        // source of that first hop is what makes the mode count as showing the signal.
        auto add = [](MODE_WINDOW_SET &set, const std::wstring &signal) {
            MODE_WINDOW &w = set.window.emplace_back();
            w.type = WT_DVP;
            w.rect = {0, 0, 100, 100};
            WND_SPATH_NODE &hop = w.spathroad.emplace_back();
            hop.src.oid = signal;
            hop.src.type = RT_SIGNAL;
            hop.dest.oid = L"RT_PROCESSOR.1";
            hop.dest.type = RT_PROCESSOR;
            hop.dest.channel = 1;
        };
        for (const auto &s : shown)
            add(m->windows, s);
        // A slave mode is added only when it shows something, so a mode built without slaveShown
        // has no slave modes at all rather than an empty one.
        if (!slaveShown.empty()) {
            SLAVE_MODE &slave = m->slaveModes.emplace_back();
            slave.wallid = L"RT_WALL.2";
            for (const auto &s : slaveShown)
                add(slave.windows, s);
        }
        return m;
    }
    // Builds a full status: 0x10001 in the upper 32 bits and the code in the lower ones.
    // Master(0x1003) gives 0x1000100001003, and TVKStatus2StrEx takes the same two halves as
    // separate arguments.
    static std::uint64_t Master(std::uint32_t status) { return (std::uint64_t{0x10001} << 32) | status; }
    // A list status that makes the fake master leave the list unanswered.
    static constexpr std::uint64_t kSilent = ~std::uint64_t{0};
    // The record of a list answer of modes, with or without their windows.
    static std::wstring ModesRecord(const std::vector<std::shared_ptr<MODE_RESOURCE>> &modes, bool detail)
    {
        // Builds record/item with the type, a list holding one item per mode, and an empty group.
        // The detail flag goes both into the attribute and into the writer, so the answer says of
        // itself what it holds. An empty vector still gives a well-formed answer with an empty
        // list.
        pugi::xml_document doc;
        pugi::xml_node item = doc.append_child("record").append_child("item");
        item.append_attribute("type") = "RT_MODE";
        item.append_attribute("detail") = detail ? "true" : "false";
        pugi::xml_node entries = item.append_child("list");
        for (const auto &m : modes)
            xml_write_resource_record(entries.append_child("item"), detail, RT_MODE, *m);
        item.append_child("group");
        std::ostringstream text;
        doc.save(text, "", pugi::format_raw | pugi::format_no_declaration);
        // pugixml saves UTF-8, so the text is decoded as UTF-8 on its way to a wide string;
        // widening byte by byte would spoil names outside ASCII.
        return QString::fromStdString(text.str()).toStdWString();
    }
    // The fake master lists the modes (one page: the pages after the first
    // are empty) and details them, or fails either read with its status. The
    // store is emptied first, so that the question reads what this answers.
    void ServeModes(const std::vector<std::shared_ptr<MODE_RESOURCE>> &modes, std::uint64_t listStatus,
                    std::uint64_t detailStatus)
    {
        // Restarting the helper drops what the store has already read. Without it a later case
        // could be answered from the modes of the case before and never reach the handler. The
        // restart also calls for a new agent, which is filled before it is registered.
        UninitTVKExplorerHelper();
        InitTVKExplorerHelper();
        agent = new store_double::TableAgent(RT_SIGNAL);
        FillStore();
        RegisterLocalResourceAgent(agent);
        // The three answers are written out before the handler is set. The handler outlives this
        // call, so it copies them and the two statuses and keeps no reference to the modes.
        const std::wstring listed = ModesRecord(modes, false), detailed = ModesRecord(modes, true),
                           empty = ModesRecord({}, false);
        // Code 0x2010 gets the list and 0x2005 the details; any other request, a removal included,
        // gets status 0. Returning nullopt sends no reply at all, which is how a silent master is
        // played.
        master->SetHandler([=](const fake::Received &r) -> std::optional<std::wstring> {
            if (r.header.code == 0x2010) {
                if (listStatus == kSilent)
                    return std::nullopt;
                if (listStatus != 0)
                    return fake::Reply(listStatus);
                // A request without a begin attribute, or with an empty one, asks for the first
                // page. Any other begin value gets the empty page, which ends the paging;
                // repeating the full list would offer the same modes again.
                const bool first = r.body.find(L"begin=\"") == std::wstring::npos ||
                                   r.body.find(L"begin=\"\"") != std::wstring::npos;
                return fake::Reply(0, first ? listed : empty);
            }
            // The answer holds the details of all the served modes, whichever of them the request
            // names.
            if (r.header.code == 0x2005)
                return detailStatus != 0 ? fake::Reply(detailStatus) : fake::Reply(0, detailed);
            return fake::Reply(0);
        });
    }
    // Owned by the fixture and reset by TearDown. A test may put a derived list in its place, or
    // destroy it early.
    std::unique_ptr<CSignalListCtrl> list;
};

// Calls PrepareSignalListMenu directly with made-up inputs, so role, keys and copy state need no
// real user, keyboard or master. The list of the fixture plays no part.
TEST_F(ListCommands, TheMenuBySelectionKeysRoleAndShownGroup)
{
    const auto cam = Signal(L"S1", L"cam", 2);
    auto kvm = Signal(L"KVM1", L"kvm", 3);
    kvm->model = MORAVIK_ZAND01_MODEL;
    kvm->supportkvm = true;
    // With this copy state the menu must keep delete on while modify and copy go grey; a null
    // pointer in its place means no copy state is given.
    const CopyState copiesElsewhere{true, false, false};
    // The inputs are positional: signal, number selected, shown group, copy state, whether a
    // control client and address exist, the two key combinations, administrator, opened with the
    // mouse, sort mode. They must follow the order of the struct's fields: a bool put one place
    // off still compiles and tests something else.
    const struct {
        const char *what;
        SignalListMenuInput in;
        std::map<unsigned, ItemState> expect;
    } cases[] = {
        {"nothing selected",
         {nullptr, 0, kRoot, nullptr, true, false, false, true, true, 2},
         {{ID_SL_VIEW, kGrey}, {ID_SL_MODIFY, kGrey}, {ID_SL_COPY, kGrey}, {ID_SL_DELETE, kGrey},
          {ID_SL_CONTROL, kGone}, {ID_SL_ADDGROUP, kOn}, {ID_SL_ADDSIGNAL, kOn}, {ID_SL_REFRESH, kOn},
          {ID_SL_KVM, kGone}, {ID_SL_COPYID, kGone}, {ID_SL_OUTERMOUSE, kGone}}},
        {"one signal, the administrator, Shift+Ctrl and Ctrl+T held",
         {cam, 1, kRoot, nullptr, true, true, true, true, true, 2},
         {{ID_SL_VIEW, kOn}, {ID_SL_MODIFY, kOn}, {ID_SL_COPY, kOn}, {ID_SL_DELETE, kOn}, {ID_SL_CONTROL, kOn},
          {ID_SL_COPYID, kOn}, {ID_SL_OUTERMOUSE, kOn}, {ID_SL_KVM, kGone}}},
        {"two signals: no control",
         {cam, 2, kRoot, nullptr, true, false, false, true, true, 2},
         {{ID_SL_CONTROL, kGone}, {ID_SL_DELETE, kOn}}},
        {"no sibling client or address: no control",
         {cam, 1, kRoot, nullptr, false, false, false, true, true, 2},
         {{ID_SL_CONTROL, kGone}}},
        {"a KVM signal offers the KVM refresh",
         {kvm, 1, kRoot, nullptr, false, false, false, true, true, 2},
         {{ID_SL_KVM, kOn}}},
        {"the master's copy state",
         {cam, 1, kRoot, &copiesElsewhere, false, false, false, true, true, 2},
         {{ID_SL_DELETE, kOn}, {ID_SL_MODIFY, kGrey}, {ID_SL_COPY, kGrey}}},
        {"another user",
         {cam, 1, kRoot, nullptr, true, false, false, false, true, 2},
         {{ID_SL_MODIFY, kGrey}, {ID_SL_ADDGROUP, kGrey}, {ID_SL_ADDSIGNAL, kGrey}, {ID_SL_CONTROL, kGrey},
          {ID_SL_DELETE, kGrey}, {ID_SL_VIEW, kOn}, {ID_SL_COPY, kOn}}},
        {"another user with nothing selected",
         {nullptr, 0, kRoot, nullptr, false, false, false, false, true, 2},
         {{ID_SL_ADDGROUP, kGrey}, {ID_SL_ADDSIGNAL, kGrey}, {ID_SL_REFRESH, kOn}}},
        {"an outside platform's group",
         {cam, 1, L"ZORQ.G1", nullptr, false, false, false, true, true, 2},
         {{ID_SL_VIEW, kGrey}, {ID_SL_MODIFY, kGrey}, {ID_SL_DELETE, kGrey}, {ID_SL_ADDGROUP, kGrey},
          {ID_SL_ADDSIGNAL, kGrey}, {ID_SL_COPY, kOn}, {ID_SL_REFRESH, kOn}}},
        {"a joined system's group",
         {cam, 1, L"INTERTVK.G1", nullptr, false, false, false, true, true, 2},
         {{ID_SL_VIEW, kGrey}, {ID_SL_ADDSIGNAL, kGrey}}},
        {"the default root opened with the mouse",
         {cam, 1, L"TVK_DEFAULT.RT_SIGNAL.ROOT.ID", nullptr, true, false, false, true, true, 2},
         {{ID_SL_MODIFY, kGrey}, {ID_SL_COPY, kGrey}, {ID_SL_ADDGROUP, kGrey}, {ID_SL_ADDSIGNAL, kGrey},
          {ID_SL_DELETE, kGrey}, {ID_SL_CONTROL, kGrey}, {ID_SL_REFRESH, kGrey}, {ID_SL_VIEW, kOn}}},
        {"the default root opened from the keyboard",
         {cam, 1, L"TVK_DEFAULT.RT_SIGNAL.ROOT.ID", nullptr, true, false, false, true, false, 2},
         {{ID_SL_MODIFY, kOn}, {ID_SL_REFRESH, kOn}, {ID_SL_DELETE, kOn}}},
    };
    // Each case loads its own menu because preparing it changes the popup in place, and an item
    // taken out for one case would be missing in the next. Only the ids listed in a case are
    // checked, so an unlisted item may be in any state.
    for (const auto &c : cases) {
        CSUIMenu menu;
        CSUIMenu *popup = LoadSignalMenu(menu, kSignalListMenu);
        ASSERT_NE(popup, nullptr);
        PrepareSignalListMenu(*popup, c.in);
        for (const auto &[id, state] : c.expect) {
            const ItemState got = Of(*popup, id);
            EXPECT_EQ(got.present, state.present) << c.what << " " << id;
            EXPECT_EQ(got.enabled, state.enabled) << c.what << " " << id;
        }
    }
}

TEST_F(ListCommands, TheSortCheckFollowsTheModeAndTheTextsComeFromTheLanguageFile)
{
    EXPECT_EQ(list->CurrentSortMode(), CSignalListCtrl::kByType) << "by type after start";
    // Indexed by sort mode: 0 is name up, 1 name down, 2 type. The loops below use the number both
    // to pick the command and to find the item that must carry the check.
    const unsigned ids[] = {ID_SL_SORT_NAMEUP, ID_SL_SORT_NAMEDOWN, ID_SL_SORT_TYPE};
    // Starts with the sort by type, which the list already has after start, so choosing the
    // present mode again must keep it and not toggle it.
    for (int mode : {2, 0, 1}) {
        list->OnCommand(ids[mode]);
        EXPECT_EQ(list->CurrentSortMode(), mode);
        SignalListMenuInput in;
        in.sortMode = list->CurrentSortMode();
        in.group = kRoot;
        CSUIMenu menu;
        CSUIMenu *popup = LoadSignalMenu(menu, kSignalListMenu);
        ASSERT_NE(popup, nullptr);
        PrepareSignalListMenu(*popup, in);
        // Checks all three items, not just the chosen one, so a check left behind on the former
        // mode fails too.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Of(*popup, ids[i]).checked, i == mode) << "mode " << mode << " item " << ids[i];
        bool viewText = false;
        for (QAction *a : popup->Menu()->actions())
            viewText = viewText || a->text().toStdWString() == Text(L"ID_SIGNAL_VIEW");
        // If the text were missing and came back empty, the search above would match an action
        // without a label, such as a separator, and prove nothing.
        EXPECT_FALSE(Text(L"ID_SIGNAL_VIEW").empty());
        EXPECT_TRUE(viewText);
    }
}

TEST_F(ListCommands, DeleteAsksFirstAndRemovesOnlyOrdinarySignalsFromTheShownGroup)
{
    int asked = 0;
    int answer = ui::IDNO;
    // The box reads answer when it is called, so the test changes the operator's reply between
    // commands by assigning the variable. Every selection in this test includes the channel, so
    // its name must be in each question.
    ReplaceMessageBoxes([&](const std::wstring &text, const std::wstring &) {
        ++asked;
        EXPECT_NE(text.find(L"\"channel\""), std::wstring::npos) << "the question names the signal";
        return answer;
    });
    list->ShowGroup(L"G", false);
    ASSERT_EQ(list->Rows().size(), 2u);
    // Requests are counted against this start value, so only those sent by the commands below
    // matter.
    const std::size_t before = SentOf(0x2014);

    // The question waits for the modes' read on the worker.
    Select({L"ZORQ.CH1"});
    // The answer is yes on purpose: if nothing is sent, it is because the channel was left out and
    // not because the operator refused.
    answer = ui::IDYES;
    list->OnCommand(ID_SL_DELETE);
    // Waits for the question and for the end of the work it starts; with the question alone, a
    // removal still on its way would be missed by the count that follows.
    ASSERT_TRUE(SpinUntil([&] { return asked == 1 && list->Running() == 0; })) << "asked even with nothing to remove";
    EXPECT_EQ(SentOf(0x2014), before) << "a platform's channel alone sends nothing";

    Select({L"S1", L"ZORQ.CH1"});
    answer = ui::IDNO;
    list->OnCommand(ID_SL_DELETE);
    ASSERT_TRUE(SpinUntil([&] { return asked == 2 && list->Running() == 0; }));
    EXPECT_EQ(SentOf(0x2014), before) << "No ends the command";

    // The selection of the refused delete still stands, so the same two rows are now confirmed and
    // only S1 may reach the master.
    answer = ui::IDYES;
    list->OnCommand(ID_SL_DELETE);
    ASSERT_TRUE(SpinUntil([&] { return list->Running() == 0 && SentOf(0x2014) == before + 1; }));
    // The wait ended with the removal sent and nothing running, so the last request is the
    // removal. It must name the shown group, because S1 also stands in the root and only the copy
    // in G may go.
    const std::wstring body = master->Requests().back().body;
    EXPECT_NE(body.find(L"S1"), std::wstring::npos);
    EXPECT_NE(body.find(L"<groupid>G</groupid>"), std::wstring::npos) << body;
    EXPECT_EQ(body.find(L"ZORQ.CH1"), std::wstring::npos) << "the channel left out";
    EXPECT_EQ(SentOf(0x2008), 0u) << "removed from this group only";
    // A successful reply alone changes no rows. The fake master sends no notice, so both rows must
    // still be there.
    EXPECT_EQ(list->Rows().size(), 2u) << "the rows wait for the master's notices";
}

// The delete question's caption and text name the signals, say what the
// master does to a deleted signal's copies and to the modes showing it, and
// name those modes as the fake master lists and details them: the modes
// showing the signal (in a slave mode too), none, a list or a detail read
// that failed (said with its reason, never "no mode"), more than ten. In
// English and in Chinese.
TEST_F(ListCommands, TheDeleteQuestionNamesTheSignalsAndTheModesShowingThem)
{
    std::wstring text, caption;
    int asked = 0;
    // Answers no every time, so no case removes anything and the rows of group G serve the whole
    // table.
    ReplaceMessageBoxes([&](const std::wstring &t, const std::wstring &c) {
        text = t;
        caption = c;
        ++asked;
        return ui::IDNO;
    });
    list->ShowGroup(L"G", false);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const fs::path config = fs::path(folder.path().toStdString()) / "PlexaExplorer.xml";
    // S1 is shown by "Morning" and, only through a slave mode, by "Slave only". "Evening" shows S2
    // and must never be named. "Channel" shows the platform's channel, which a delete leaves out,
    // so it is not named even when that channel is selected along with S1.
    const std::vector<std::shared_ptr<MODE_RESOURCE>> some = {
        Mode(L"RT_MODE.1", L"Morning", {L"S1"}), Mode(L"RT_MODE.2", L"Evening", {L"S2"}),
        Mode(L"RT_MODE.3", L"Slave only", {L"S2"}, {L"S1"}), Mode(L"RT_MODE.4", L"Channel", {L"ZORQ.CH1"})};
    std::vector<std::shared_ptr<MODE_RESOURCE>> many;
    // Thirteen modes named "Wall 101" to "Wall 113"; starting above 100 gives all names three
    // digits, so order by name is order by number. Ten are named, up to "Wall 110", and 13 - 10
    // leaves "3 more". S1 is in the second window of each, so a search that stops at the first
    // window finds nothing.
    for (int i = 1; i <= 13; ++i)
        many.push_back(Mode(L"RT_MODE.m" + std::to_wstring(i), L"Wall " + std::to_wstring(100 + i), {L"X", L"S1"}));
    const std::vector<std::shared_ptr<MODE_RESOURCE>> none;
    const std::uint64_t unreadable = Master(0x1003);
    std::wstring reason;
    // The expected reason comes from the same function and the two halves of the status the master
    // will send, so the test holds in whatever wording the run has for it.
    TVKStatus2StrEx(0x1003, 0x10001, reason);
    ASSERT_FALSE(reason.empty());
    if (reason.back() == L'.')
        reason.pop_back(); // the question's sentence ends after it
    // The modes are held by reference, so the vectors above must outlive the table. The one braced
    // range copies the single mode "Evening" into a vector that lives as long as the table. The
    // pieces in inText must all occur in the question, those in notInText must not.
    const struct {
        const char *what, *language;
        std::vector<const wchar_t *> rows;
        const std::vector<std::shared_ptr<MODE_RESOURCE>> &modes;
        std::uint64_t listStatus, detailStatus;
        std::wstring caption;
        std::vector<std::wstring> inText, notInText;
    } cases[] = {
        {"a mode and a slave mode show it", "en", {L"S1"}, some, 0, 0, L"Delete the signal \"cam\"",
         {L"Delete the signal \"cam\"?",
          L"Deleted from its own group, a signal is deleted with its copies in other groups; deleted from another "
          L"group, only that copy goes. A mode showing a deleted signal keeps its windows, and executing the mode "
          L"refuses them.",
          L"The modes showing it: \"Morning\", \"Slave only\"."},
         {L"Evening", L"Channel", L"No mode"}},
        {"two signals: the modes of either", "en", {L"S1", L"ZORQ.CH1"}, some, 0, 0, L"Delete 2 signals",
         {L"Delete these 2 signals?", L"\"cam\"\n\"channel\"", L"A mode showing a deleted signal keeps its windows",
          L"The modes showing them: \"Morning\", \"Slave only\"."},
         {L"Evening", L"Channel"}},
        {"no mode shows it", "en", {L"S1"}, none, 0, 0, L"Delete the signal \"cam\"", {L"No mode shows it."}, {}},
        {"no mode among several shows it", "en", {L"S1"}, {some.begin() + 1, some.begin() + 2}, 0, 0,
         L"Delete the signal \"cam\"", {L"No mode shows it."}, {L"Evening"}},
        {"the modes' list failed", "en", {L"S1"}, some, unreadable, 0, L"Delete the signal \"cam\"",
         {L"The modes showing it could not be read from the master: " + reason + L"."}, {L"No mode", L"Morning"}},
        {"the master leaves the modes' list unanswered", "en", {L"S1"}, some, kSilent, 0,
         L"Delete the signal \"cam\"", {L"The modes showing it could not be read from the master: "},
         {L"No mode", L"Morning", L"master: ."}},
        // The store lists the modes by name: "Channel" is the first one read.
        {"the modes' windows were not answered", "en", {L"S1", L"ZORQ.CH1"}, some, 0, unreadable, L"Delete 2 signals",
         {L"The modes showing them could not be read from the master: the windows of the mode \"Channel\" were not "
          L"read: " + reason + L"."},
         {L"No mode", L"The modes showing them:"}},
        {"more than ten", "en", {L"S1"}, many, 0, 0, L"Delete the signal \"cam\"",
         {L"The modes showing it: \"Wall 101\", \"Wall 102\"", L"\"Wall 110\" and 3 more."}, {L"Wall 111"}},
        {"chs", "chs", {L"S1"}, some, 0, 0, L"删除信号“cam”",
         {L"确定删除信号“cam”吗？", L"显示被删除信号的模式保留它的窗口", L"显示它的模式：\"Morning\", \"Slave only\"。"}, {}},
        {"chs, several", "chs", {L"S1", L"ZORQ.CH1"}, none, 0, 0, L"删除 2 个信号",
         {L"确定删除这 2 个信号吗？", L"\"cam\"\n\"channel\"", L"没有模式显示它们。"}, {}},
        {"chs, unread", "chs", {L"S1"}, some, unreadable, 0, L"删除信号“cam”", {L"无法从主控读取显示它的模式："}, {}},
        {"chs, the modes' windows not read", "chs", {L"S1", L"ZORQ.CH1"}, some, 0, unreadable, L"删除 2 个信号",
         {L"模式“Channel”的窗口没有读到："}, {L"没有读到：。", L"没有应答"}},
        {"chs, more than ten", "chs", {L"S1"}, many, 0, 0, L"删除信号“cam”", {L"\"Wall 110\" 等另外 3 个。"}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before the language is read from it.
        std::ofstream(config) << "<PlexaExplorer><Lang><item oid=\"language\" value=\"" << c.language
                              << "\"/></Lang></PlexaExplorer>";
        SetLangConfigFileForTest(config.wstring());
        // The order matters: first the path of the configuration, then the language already chosen
        // is forgotten, then the texts are loaded. Without the reset the texts would stay in the
        // language of the case before.
        ResetUIlangForTest();
        LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", L"QCL_SignalPlugin");
        ServeModes(c.modes, c.listStatus, c.detailStatus);
        text.clear();
        caption.clear();
        // Does by hand what Select does, because Select takes an initializer list and the rows of
        // a case are a vector.
        for (int i = 0; i < list->GetItemCount(); ++i)
            list->SetItemState(i, 0, ui::LVIS_SELECTED);
        for (const wchar_t *id : c.rows)
            list->SetItemState(RowOf(id), ui::LVIS_SELECTED, ui::LVIS_SELECTED);
        // The counter runs on over all cases, so each case waits for exactly one question more
        // than it found.
        const int before = asked;
        list->OnCommand(ID_SL_DELETE);
        ASSERT_TRUE(SpinUntil([&] { return asked == before + 1 && list->Running() == 0; }));
        EXPECT_EQ(caption, c.caption);
        const std::string shown = QString::fromStdWString(text).toStdString();
        for (const auto &part : c.inText)
            EXPECT_NE(text.find(part), std::wstring::npos) << QString::fromStdWString(part).toStdString() << " in " << shown;
        for (const auto &part : c.notInText)
            EXPECT_EQ(text.find(part), std::wstring::npos) << QString::fromStdWString(part).toStdString() << " in " << shown;
    }
    // The other tests read the texts of the language the run started with.
    SetLangConfigFileForTest(L"");
    // The same order as in the loop: with the path cleared and the language reset, the load brings
    // back the texts the other tests compare with.
    ResetUIlangForTest();
    LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", L"QCL_SignalPlugin");
    Answer(fake::Reply(0));
}

// A delete pressed again while the modes are being read asks nothing more:
// one question, and on "yes" one removal. Once it is answered, the next
// delete asks again.
TEST_F(ListCommands, ASecondDeleteWhileTheModesAreReadAsksOneQuestion)
{
    int asked = 0;
    ReplaceMessageBoxes([&](const std::wstring &, const std::wstring &) {
        ++asked;
        return ui::IDYES;
    });
    list->ShowGroup(L"G", false);
    ServeModes({Mode(L"RT_MODE.1", L"Morning", {L"S1"})}, 0, 0);
    Select({L"S1"});
    // Taken after ServeModes, so only removals caused by the two presses count.
    const std::size_t removals = SentOf(0x2014);
    // Both presses come before the first read's answer can be applied.
    list->OnCommand(ID_SL_DELETE);
    // The event loop has not run since the first press, so the modes' read is still open as far as
    // the list knows, and this press must be swallowed.
    list->OnCommand(ID_SL_DELETE);
    // Idle means no request is running and the deletion, if there is one, neither waits for its
    // question nor reads. Reading is asked for separately because a read can go on after its
    // question has been put.
    const auto idle = [&] {
        return list->Running() == 0 && (!list->Deletion() || (!list->Deletion()->Pending() && !list->Deletion()->Reading()));
    };
    // The counts are compared with >= so that a second question or removal ends the wait and then
    // fails the exact checks below with its number, instead of only timing out.
    ASSERT_TRUE(SpinUntil([&] { return asked >= 1 && idle() && SentOf(0x2014) >= removals + 1; }));
    EXPECT_EQ(asked, 1) << "one question per delete";
    EXPECT_EQ(SentOf(0x2014), removals + 1) << "one removal";
    // The master sent no notice, so the row is still there to be deleted again. This shows that
    // the guard against a second press is lifted once the first delete is done.
    Select({L"S1"});
    list->OnCommand(ID_SL_DELETE);
    ASSERT_TRUE(SpinUntil([&] { return asked == 2 && idle(); }));
    Answer(fake::Reply(0));
}

// The bound of the modes' read covers the whole read: a master that never
// answers the modes' list gets the question within the bound (a test's
// bound, far below the store's own 3 s wait for the list), saying the modes
// could not be read and why, naming none; the read's late end asks nothing
// more.
TEST_F(ListCommands, TheDeleteQuestionComesWithinTheReadsBoundWhenTheMasterNeverAnswers)
{
    class BoundList : public CSignalListCtrl {
    protected:
        // 300 ms keeps the test short and lies far enough below the store's 3 s to tell which of
        // the two waits ended first.
        std::chrono::milliseconds ModesReadBound() const override { return std::chrono::milliseconds(300); }
    };
    // Replaces the list made by SetUp. The new one starts unsized, hidden and unfilled, so the
    // same steps are repeated; TearDown destroys it like any other.
    list = std::make_unique<BoundList>();
    list->resize(300, 400);
    list->show();
    list->Reset();
    std::wstring text;
    int asked = 0;
    ReplaceMessageBoxes([&](const std::wstring &t, const std::wstring &) {
        text = t;
        ++asked;
        return ui::IDNO;
    });
    list->ShowGroup(L"G", false);
    // The mode does show S1, so a question that names "Morning" or claims that no mode shows the
    // signal would be wrong in a visible way.
    ServeModes({Mode(L"RT_MODE.1", L"Morning", {L"S1"})}, kSilent, 0);
    Select({L"S1"});
    QElapsedTimer waited;
    waited.start();
    list->OnCommand(ID_SL_DELETE);
    ASSERT_TRUE(SpinUntil([&] { return asked == 1; }));
    // 2500 ms leaves a slow machine over two seconds beyond the 300 ms bound and still fails if
    // the question waited for the store.
    EXPECT_LT(waited.elapsed(), 2500) << "asked at the bound, not at the store's 3 s wait";
    const std::string shown = QString::fromStdWString(text).toStdString();
    // The message speaks in whole seconds, and a bound of 300 ms must read as 1 s, not as 0 s.
    EXPECT_NE(text.find(L"The modes showing it could not be read from the master: the master did not answer within 1 s."),
              std::wstring::npos)
        << shown;
    EXPECT_EQ(text.find(L"No mode"), std::wstring::npos) << shown;
    EXPECT_EQ(text.find(L"Morning"), std::wstring::npos) << shown;
    EXPECT_GE(SentOf(0x2010), 1u) << "the modes were asked for";
    // The abandoned read ends with the store's wait; its answer asks nothing.
    ASSERT_NE(list->Deletion(), nullptr);
    // The question is out, but the read is still under way on the worker. Waiting for its end here
    // lets its late result arrive while the box still counts.
    ASSERT_TRUE(SpinUntil([&] { return !list->Deletion()->Reading() && list->Running() == 0; }));
    // Runs whatever the end of the read has queued for this thread, so a second question would
    // show before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 1);
    Answer(fake::Reply(0));
}

TEST_F(ListCommands, AFailedRemovalIsShownInTheResultWindow)
{
    ReplaceMessageBoxes([](const std::wstring &, const std::wstring &) { return ui::IDYES; });
    int shown = 0;
    // Stands in for the real window and only counts, so nothing modal opens. The message box says
    // yes, which lets the removal go out and meet the master's 0x1010.
    ReplaceResourceErrorWindow([&](std::uint64_t, const std::list<RESOURCE_ERROR_INFO> &, int) { ++shown; });
    Answer(fake::Reply(0x1010));
    Select({L"S1"});
    list->OnCommand(ID_SL_DELETE);
    ASSERT_TRUE(SpinUntil([&] { return shown == 1; }));
    Answer(fake::Reply(0));
}

TEST_F(ListCommands, CopyIdsByRowCountAndShift)
{
    // Without Shift one row gives its bare id; with Shift it gives the id, three tabs and the
    // name. An empty expect stands for the text of two rows, which is filled in inside the loop.
    const struct {
        const char *what;
        std::initializer_list<const wchar_t *> rows;
        bool shift;
        std::wstring expect;
    } cases[] = {
        {"one row", {L"S1"}, false, L"S1"},
        {"one row with Shift", {L"S1"}, true, L"S1\t\t\tcam"},
        {"several rows", {L"S1", L"S2"}, false, L""},
    };
    // Fixes the row order, because several rows are copied in the order shown and not in the order
    // selected: S2 "Apple" comes before S1 "cam" although S1 is selected first.
    list->SortRows(CSignalListCtrl::kNameUp); // Apple, cam, kvm camera
    for (const auto &c : cases) {
        // A known text is put in before each case, so a command that copies nothing cannot pass on
        // what the case before left there.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        Select(c.rows);
        // Through the menu's command, which reads Shift from the key state.
        Hold(c.shift ? std::set<int>{VK_SHIFT} : std::set<int>{});
        list->OnCommand(ID_SL_COPYID);
        // Several rows carry their names even without Shift. Rows are parted by CR LF, with none
        // after the last.
        const std::wstring expect = c.expect.empty() ? L"S2\t\t\tApple\r\nS1\t\t\tcam" : c.expect;
        EXPECT_EQ(Clipboard(), expect) << c.what;
    }
    // Ctrl+C on the list does the same, Shift read from the event.
    Hold({});
    Select({L"S1"});
    QTest::keyPress(list.get(), Qt::Key_Control);
    QTest::keyClick(list.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyRelease(list.get(), Qt::Key_Control);
    EXPECT_EQ(Clipboard(), L"S1\t\t\tcam");
}

TEST_F(ListCommands, CopyToGroupsSendsTheChosenGroupsAndNothingWhenTheChoiceIsCancelled)
{
    std::wstring shownSeen;
    std::size_t resourcesSeen = 0;
    bool choose = false;
    // Fills in a group even when it reports a cancel, so the test shows that the return value
    // decides and not whether the group list is empty.
    CSignalListCtrl::ReplaceGroupChooser([&](const std::wstring &shown, const CSignalListCtrl::ResourceList &r,
                                             std::list<std::wstring> &groups, QWidget *) {
        shownSeen = shown;
        resourcesSeen = r.size();
        groups = {L"G"};
        return choose;
    });
    const std::size_t before = SentOf(0x2013);
    Select({L"S2"});
    list->OnCommand(ID_SL_COPY);
    EXPECT_EQ(shownSeen, kRoot);
    EXPECT_EQ(resourcesSeen, 1u);
    // Checked without waiting: the chooser runs inside OnCommand, so a cancelled copy has ended by
    // the time the call returns.
    EXPECT_EQ(list->Running(), 0u);
    EXPECT_EQ(SentOf(0x2013), before) << "cancelled: nothing sent";

    choose = true;
    list->OnCommand(ID_SL_COPY);
    ASSERT_TRUE(SpinUntil([&] { return list->Running() == 0 && SentOf(0x2013) == before + 1; }));
    const std::wstring body = master->Requests().back().body;
    EXPECT_NE(body.find(L"S2"), std::wstring::npos) << body;
    EXPECT_NE(body.find(L"G"), std::wstring::npos) << body;
}

TEST_F(ListCommands, KvmRefreshTellsTheCountTheMasterAnswers)
{
    std::vector<std::wstring> told;
    ReplaceMessageBoxes([&](const std::wstring &text, const std::wstring &) {
        told.push_back(text);
        return ui::IDOK;
    });
    // Two signals in the answer, so the operator must be told 2.
    Answer(fake::Reply(0, L"<record><item type=\"RT_SIGNAL\" oid=\"K1\" name=\"a\"/>"
                          L"<item type=\"RT_SIGNAL\" oid=\"K2\" name=\"b\"/></record>"));
    const std::size_t before = SentOf(0x8002);
    Select({L"KVM1"});
    list->OnCommand(ID_SL_KVM);
    ASSERT_TRUE(SpinUntil([&] { return told.size() == 1; }));
    EXPECT_EQ(SentOf(0x8002), before + 1);
    EXPECT_NE(master->Requests().back().body.find(L"KVM1"), std::wstring::npos);
    EXPECT_EQ(told[0], ui::FormatLangText(Text(L"IDS_TIP_REFRESHKVM"), {2LL}));
    // The comparison above would also hold if the text had no place for the number, since both
    // sides would lack it; looking for the 2 itself rules that out.
    EXPECT_NE(told[0].find(L"2"), std::wstring::npos) << QString::fromStdWString(told[0]).toStdString();

    // The master finds no controller for the box: the operator is told why.
    const std::uint64_t noController = 0x1000100003008ull;
    Answer(fake::Reply(noController));
    list->OnCommand(ID_SL_KVM);
    ASSERT_TRUE(SpinUntil([&] { return told.size() == 2; })) << "a failed refresh is said";
    EXPECT_EQ(SentOf(0x8002), before + 2);
    std::wstring reason;
    TVKStatus2StrEx(0x3008, 0x10001, reason);
    ASSERT_FALSE(reason.empty());
    EXPECT_EQ(told[1], ui::FormatLangText(Text(L"IDS_TIP_REFRESHKVM_FAILED"), {reason}));
    EXPECT_NE(told[1].find(reason), std::wstring::npos) << QString::fromStdWString(told[1]).toStdString();
    // A percent sign left in the message would mean a placeholder that was never filled.
    EXPECT_EQ(told[1].find(L"%"), std::wstring::npos) << QString::fromStdWString(told[1]).toStdString();
    Answer(fake::Reply(0));
}

// A list closed while its request waits on the master leaves no wait cursor.
TEST_F(ListCommands, AListGoneWhileItsRequestWaitsLeavesNoWaitCursor)
{
    // No request is ever answered, so the refresh is sure to be still waiting when the list is
    // destroyed.
    master->SetHandler([](const fake::Received &) -> std::optional<std::wstring> { return std::nullopt; });
    const std::size_t before = SentOf(0x8002);
    Select({L"KVM1"});
    list->OnCommand(ID_SL_KVM);
    // Waits until the master has the request; destroying the list before that would not test a
    // request in flight.
    ASSERT_TRUE(SpinUntil([&] { return SentOf(0x8002) == before + 1; }));
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr) << "the wait cursor while the master is asked";
    list.reset();
    // Looked at right after the reset, without running the event loop, so the cursor has to be
    // restored during the destruction and not by a later event.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    Answer(fake::Reply(0));
}

TEST_F(ListCommands, ControlStartsTheSiblingClientWithTheAddressOrSaysItCouldNot)
{
    // An array and not a pointer to a literal, because mkdtemp writes the name it chose over the X
    // characters.
    char pattern[] = "/tmp/qcl-listkorb-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    SetSiblingClientFolderForTest(dir.wstring());
    std::vector<std::wstring> told;
    ReplaceMessageBoxes([&](const std::wstring &text, const std::wstring &) {
        told.push_back(text);
        return ui::IDOK;
    });
    Select({L"S1"});
    list->OnCommand(ID_SL_CONTROL);
    // The folder exists but is still empty, so the start fails. The message is given within the
    // command itself, hence no wait.
    ASSERT_EQ(told.size(), 1u) << "the program is missing";
    EXPECT_EQ(told[0], Text(L"IDS_STR_SIGNAL_CONTROL"));

    // The script notes how many arguments it got and the first one. It writes to args.tmp and then
    // renames it, so the polling below finds either no file or a complete one.
    const std::string script = "#!/bin/sh\necho \"$#:$1\" > '" + (dir / "args.tmp").string() + "'\nmv '" +
                               (dir / "args.tmp").string() + "' '" + (dir / "args").string() + "'\n";
    // Mode 0755 sets the execute bit, without which the program could not be started.
    ASSERT_TRUE(plexa::os::WriteFileAtomic(dir / "KorbClient", script, nullptr, 0755));
    list->OnCommand(ID_SL_CONTROL);
    EXPECT_EQ(told.size(), 1u);
    std::string args;
    // The client runs as a process of its own and OnCommand does not wait for it, so its file is
    // polled.
    ASSERT_TRUE(SpinUntil([&] {
        if (auto text = plexa::os::ReadWholeFile(dir / "args"))
            args = *text;
        return !args.empty();
    }));
    // The 1 before the colon is the argument count: had the address been split or another argument
    // added, the number would differ. The line feed comes from echo.
    EXPECT_EQ(args, "1:10.1.2.3:5900\n") << "the address as the one argument";
    fs::remove_all(dir);
}

TEST_F(ListCommands, RefreshShowsTheGroupAgainAndAddCommandsNeedAShownGroup)
{
    list->ShowGroup(L"G", false);
    list->OnCommand(ID_SL_REFRESH);
    EXPECT_EQ(list->ShownGroup(), L"G");
    EXPECT_EQ(list->Rows().size(), 2u);
    int opened = 0;
    // Counts the openings in place of running the dialog, which would otherwise wait for an
    // operator.
    ReplaceGroupDialogOpener([&](CSignalGroupDlg &) { ++opened; });
    list->OnCommand(ID_SL_ADDGROUP);
    EXPECT_EQ(opened, 1);
    // TearDown does not undo this replacement, and the lambda refers to a local of this test, so
    // it is taken away here.
    ReplaceGroupDialogOpener(nullptr);
}

} // namespace
