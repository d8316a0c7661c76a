// The module and the account manager in process (offscreen): the module's
// events, tile and stop; the account column's scrolling and enable rules,
// deletion, and Apply against the request API's fake master on 127.0.0.1,
// with the local store's accounts answered by a test agent.
#include "dialog/UserMgrDlg.h"
#include "module/UserMgrModule.h"
#include "pages/LoginInfoListDlg.h"
#include "pages/UserPriorityPage.h"
#include "pages/UserPropertyDlg.h"

#include "CoreOnFakeMaster.h"
#include "StoreAgentDouble.h"
#include "UiTestSupport.h"
#include "UserMgrTestSupport.h"
#include "WmStacking.h"

#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/MessageDispatch.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIScrollBar.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QCL_SoftwareUI/ErrorDlg.h>

#include <QElapsedTimer>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cwctype>

using namespace usermgr;
using usermgr_test::App;
using usermgr_test::SpinUntil;

namespace {



// ---- Module -------------------------------------------------------------------------------------

struct Announced {
    std::int32_t commandId, position;
    std::wstring text, module;
    bool icon, state;
};
// Filled by the event callbacks, which are plain functions and so write to globals. SetUp empties
// it, so a count covers the current test only.
std::vector<Announced> g_tiles;
int g_paneShows = 0;

// Copies the announced tile into values of its own, so a test can look at it after the event has
// returned. A null text or module is stored as an empty string, because building a std::wstring
// from a null pointer is undefined.
void RecordTile(MONITOR_EVENT *e, void *)
{
    if (!e || !e->in)
        return;
    const auto *add = static_cast<const TOOLBAR_BUTTON_ADD *>(e->in);
    g_tiles.push_back({add->desc->commandId, add->position, add->desc->text ? add->desc->text : L"",
                       add->desc->module ? add->desc->module : L"", !add->desc->icon.isNull(),
                       add->desc->getState != nullptr});
}
void RecordPaneShow(MONITOR_EVENT *, void *) { ++g_paneShows; }

// One identity serves both subscriptions. Removal in TearDown goes by event and callback, not by
// this GUID.
constexpr GUID kTestListener = {0x4321, 0x1, 0x2, {9, 9, 9, 9, 9, 9, 9, 8}};

// Sends a toolbar button event that names a plug-in by its id text. The payload and the event live
// on this stack frame, and callers compare their counters straight after the call without running
// the event loop.
void RaiseButton(const GUID &event, const std::wstring &pluginId)
{
    TOOLBAR_BUTTON_INFO info;
    info.pluginId = pluginId;
    MONITOR_EVENT e;
    e.event = &event;
    e.in = &info;
    e.inSize = sizeof(info);
    InvokeTVKEvent(&e);
}

// The module is a singleton, so whatever a test starts or sets in it outlives the test. The
// fixture listens for the two events the module raises and puts the module back into a stopped
// state afterwards.
class Module : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        g_tiles.clear();
        g_paneShows = 0;
        RegisterMonitorEvent(&EVENT_TOOLBAR_ADD_BUTTON, &kTestListener, &RecordTile, nullptr);
        RegisterMonitorEvent(&EVENT_PANE_SHOW, &kTestListener, &RecordPaneShow, nullptr);
    }
    void TearDown() override
    {
        RemoveMonitorEvent(&EVENT_TOOLBAR_ADD_BUTTON, &RecordTile);
        RemoveMonitorEvent(&EVENT_PANE_SHOW, &RecordPaneShow);
        // Also reached when a failed ASSERT left the test early with the module still started.
        // After a test that stopped the module itself, this call just returns false.
        CUserMgrModule::GetInstance().Stop();
        // Tests pass in dialogs that live on their own stack, so the module must not keep such a
        // pointer into the next test.
        CUserMgrModule::GetInstance().SetOpenDialog(nullptr);
    }
};

} // namespace

// The descriptor is fetched before the texts are loaded and read after, so the pointer handed out
// early has to show the loaded name and description.
TEST_F(Module, TheDescriptorHasItsTextsBeforeStart)
{
    PLUGIN_DATA *d = CUserMgrModule::Descriptor();
    EnsureTexts();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::wstring(d->name), Text(L"IDC_PLUGIN_NAME"));
    EXPECT_FALSE(std::wstring(d->name).empty());
    EXPECT_EQ(std::wstring(d->description), Text(L"IDC_PLUGIN_DESC"));
}

TEST_F(Module, EventsAndTheTile)
{
    CUserMgrModule &module = CUserMgrModule::GetInstance();
    module.SetImageFolderForTest(PLEXA_RUNTIME_DIR L"");
    int opened = 0;
    module.SetOpener([&] { ++opened; });
    EXPLORER_HOST_INFO host;
    ASSERT_EQ(module.Start(&host), 1);
    InvokeTVKEvent2(&EVENT_MAIN_WND_CREATED, nullptr, nullptr);
    // Exactly one tile after Start and the main window event together. The cases below count on
    // from this one.
    ASSERT_EQ(g_tiles.size(), 1u);
    EXPECT_EQ(g_tiles[0].commandId, 4023);
    EXPECT_EQ(g_tiles[0].position, 22);
    EXPECT_EQ(g_tiles[0].text, Text(L"IDD_DIALOG_USER"));
    EXPECT_EQ(g_tiles[0].module, L"QCL_UserMgrPlugin.so");
    EXPECT_TRUE(g_tiles[0].icon);
    EXPECT_TRUE(g_tiles[0].state);

    std::wstring mine;
    // The id text in the form the module's own GUID converts to. The copy made from it below
    // differs in letter case alone and must not be taken for this plug-in, so the comparison of
    // ids is case-sensitive.
    ConvertUuidToTString(kUserPluginGuid, mine);
    std::wstring lower = mine;
    for (auto &c : lower)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    struct Case {
        const char *what;
        const GUID *event;
        std::wstring id;
        // Running totals after the case, not what the case adds.
        size_t tiles;
        int paneShows;
    };
    // The order matters, since the totals carry over: the tile from the start keeps the count at 1
    // through four cases, and the own button down brings it to 2. No case has a dialog, so the
    // pane count stays 0.
    const Case cases[] = {
        {"another plug-in's button down", &EVENT_TOOLBAR_BUTTON_DOWN, L"9B0BE101-0001-0002-0102-030405060708", 1, 0},
        {"this GUID in lower case", &EVENT_TOOLBAR_BUTTON_DOWN, lower, 1, 0},
        {"another plug-in's button up", &EVENT_TOOLBAR_BUTTON_UP, L"9B0BE101-0001-0002-0102-030405060708", 1, 0},
        {"the own button up without a dialog", &EVENT_TOOLBAR_BUTTON_UP, mine, 1, 0},
        {"the own button down announces again", &EVENT_TOOLBAR_BUTTON_DOWN, mine, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RaiseButton(*c.event, c.id);
        EXPECT_EQ(g_tiles.size(), c.tiles);
        EXPECT_EQ(g_paneShows, c.paneShows);
    }
    // With a dialog open, the own button up hides it as a pane.
    QWidget dialog;
    module.SetOpenDialog(&dialog);
    RaiseButton(EVENT_TOOLBAR_BUTTON_UP, mine);
    EXPECT_EQ(g_paneShows, 1);
    module.SetOpenDialog(nullptr);
    CUserMgrModule::OnTileClick(4023, nullptr, 0);
    EXPECT_EQ(opened, 1);
}

// Follows the ownership of a login event through the reference count of its user: 1 while only the
// test holds it, 2 while a posted copy is under way, and 1 again once that copy is freed.
TEST_F(Module, ALoginEventWithoutADialogIsDroppedAndOneWithItIsPosted)
{
    CUserMgrModule &module = CUserMgrModule::GetInstance();
    EXPLORER_HOST_INFO host;
    ASSERT_EQ(module.Start(&host), 1);
    USER_EVENT_DATA data;
    data.user = std::make_shared<ONLINE_USER_RESOURCE>();
    data.user->name = L"op1";
    InvokeTVKEvent2(&EVENT_USER_LOGIN, &data, nullptr);
    MONITOR_EVENT e;
    e.event = &EVENT_USER_LOGIN;
    e.in = &data;
    e.inSize = sizeof(data);
    InvokeTVKEvent(&e); // no dialog: nothing to post to
    EXPECT_EQ(data.user.use_count(), 1) << "no copy kept";
    // Takes the dialog's place as the receiver and records the messages posted to it.
    uitest::MessageOwner owner;
    module.SetOpenDialog(&owner);
    InvokeTVKEvent(&e);
    EXPECT_EQ(data.user.use_count(), 2) << "the posted copy holds the login";
    // Posting only queues the message; it arrives when the event loop runs, hence the wait and not
    // a direct check.
    ASSERT_TRUE(SpinUntil([&] { return owner.Count(WM_LOGIN_EVENT) == 1; }));
    const auto *copy = reinterpret_cast<const LoginEventCopy *>(owner.messages.back().wParam);
    (void)copy; // freed with its event, after delivery
    // The result of the wait is ignored on purpose: the check after it reports the actual count if
    // the copy was not released within the two seconds.
    SpinUntil([&] { return data.user.use_count() == 1; }, 2000);
    EXPECT_EQ(data.user.use_count(), 1) << "the copy is freed exactly once, with its event";
    module.SetOpenDialog(nullptr);
}

TEST_F(Module, StopTwiceAndNothingListensAfterwards)
{
    CUserMgrModule &module = CUserMgrModule::GetInstance();
    int closed = 0;
    module.SetCloser([&] { ++closed; });
    EXPLORER_HOST_INFO host;
    ASSERT_EQ(module.Start(&host), 1);
    // Stop tells by its result whether there was anything to stop. The closer runs with the first
    // call alone, so the count stays at 1 after the second.
    EXPECT_TRUE(module.Stop());
    EXPECT_FALSE(module.Stop()) << "the second stop does nothing";
    EXPECT_EQ(closed, 1);
    InvokeTVKEvent2(&EVENT_MAIN_WND_CREATED, nullptr, nullptr);
    EXPECT_TRUE(g_tiles.empty()) << "no subscription after stop";
    // The closer refers to a local of this test, and TearDown calls Stop once more, so it is taken
    // out before that local goes.
    module.SetCloser(nullptr);
}

// ---- The account manager against the fake master ------------------------------------------------

namespace {

// Builds an account record as the store's agent lists it. The id is the full one with its type
// prefix, and the level is 1 unless given.
std::shared_ptr<USER_RESOURCE> User(const std::wstring &id, const std::wstring &name, std::uint32_t level = 1)
{
    auto u = std::make_shared<USER_RESOURCE>();
    u->oid = id;
    u->type = RT_USER;
    u->name = name;
    u->priority = level;
    return u;
}

// Runs the real dialog against two doubles: the table agent answers what the local store lists,
// and the fake master receives what the dialog sends. Questions, refusals and results are recorded
// instead of opening windows, for dialogs made through Open().
class AccountManager : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        App();
        InitTVKExplorerHelper();
        CoreOnFakeMaster::SetUp();
        users = new store_double::TableAgent(RT_USER); // the store owns it
        // Added without the agent's lock, which is fine only because the agent is not registered
        // yet and nothing else can reach it. Later changes to the records take the lock.
        users->records.push_back(User(L"RT_USER.admin", L"admin", 0xFFFFFFFFu));
        RegisterLocalResourceAgent(users);
    }
    void TearDown() override
    {
        // The dialog goes first: its callbacks write into this fixture and its worker uses the
        // core that the next lines take down.
        dialog.reset();
        CoreOnFakeMaster::TearDown();
        UninitTVKExplorerHelper();
    }
    // Appends u0 to u(n-1), in that order. The numbering starts at 0 with each call, so a second
    // call in one test would repeat the ids.
    void AddUsers(int n)
    {
        std::lock_guard<std::mutex> g(users->lock);
        for (int i = 0; i < n; ++i)
            users->records.push_back(User(L"RT_USER.u" + std::to_wstring(i), L"u" + std::to_wstring(i)));
    }
    // Opens a recording dialog and waits until it is usable. It returns a reference, and a gtest
    // ASSERT needs a void function, so a time-out is only reported here and the caller goes on
    // with a dialog that may have no selection.
    CUserMgrDlg &Open()
    {
        dialog = std::make_unique<CUserMgrDlg>();
        // The answer is read when the question comes, not when the dialog opens, so a test can
        // change it between two actions on the same dialog.
        dialog->ask = [this](const std::wstring &text, const std::wstring &, unsigned) {
            asked.push_back(text);
            return answer;
        };
        dialog->showResult = [this](std::uint64_t status, const std::list<RESOURCE_ERROR_INFO> &) {
            results.push_back(status);
        };
        dialog->show();
        dialog->PropertyPage()->SetRefusal([this](const std::wstring &key, int) { refusals.push_back(key); });
        // Open once the accounts came and the own account is selected.
        EXPECT_TRUE(SpinUntil([&] { return dialog->Selected() != nullptr && !dialog->Worker().Busy(); }));
        // Delivers what is still queued after the worker became idle, so that the caller starts
        // from a settled dialog.
        QCoreApplication::processEvents();
        return *dialog;
    }
    // The last three arguments are the expected scroll maximum, page size and bar visibility for
    // that number of other accounts.
    void CheckColumn(int others, int maximum, int page, bool bar);
    // Counts the requests of one code since the test began, not since the last action. A test that
    // applies more than once takes the difference of two calls.
    int Sent(std::uint32_t code)
    {
        int n = 0;
        for (const auto &r : master->Requests())
            n += r.header.code == code ? 1 : 0;
        return n;
    }
    store_double::TableAgent *users = nullptr;
    std::unique_ptr<CUserMgrDlg> dialog;
    std::vector<std::wstring> asked, refusals;
    std::vector<std::uint64_t> results;
    // No by default, so a test that does not set an answer cannot confirm a deletion by accident.
    int answer = ui::IDNO;
};

} // namespace

// The store keeps what it listed once: each count is a test of its own.
void AccountManager::CheckColumn(int others, int maximum, int page, bool bar)
{
    LoginAs(L"RT_USER.admin");
    AddUsers(others);
    CUserMgrDlg &d = Open();
    ASSERT_EQ(static_cast<int>(d.OtherAccounts().size()), others);
    EXPECT_EQ(d.ScrollMaximum(), maximum);
    EXPECT_EQ(d.PageSize(), page);
    EXPECT_EQ(d.ScrollBar()->isVisible(), bar);
    // The own account's button keeps the full width, which makes it the measure for the box of the
    // others.
    const int full = d.CurrentButton()->width();
    EXPECT_EQ(d.OtherBox()->width() < full, bar) << "narrower by the bar";
}

// Accounts the master could not list are no empty list: the manager says
// so with the reason, in the interface's language; listed, nothing is asked.
TEST_F(AccountManager, AccountsTheMasterCouldNotListAreSaidWithTheReason)
{
    LoginAs(L"RT_USER.admin");
    AddUsers(2);
    // The error sits in the low 32 bits, under a set upper half. The cast comes before the shift
    // because shifting a 32-bit value by 32 is undefined.
    const std::uint64_t failed = (std::uint64_t(0x10001) << 32) | 0x25;
    users->typeAnswer = failed;
    // Not made through Open(), which waits for a selected account; this case waits for the failure
    // message instead.
    dialog = std::make_unique<CUserMgrDlg>();
    dialog->ask = [this](const std::wstring &text, const std::wstring &, unsigned) {
        asked.push_back(text);
        return answer;
    };
    dialog->show();
    ASSERT_TRUE(SpinUntil([&] { return !asked.empty() && !dialog->Worker().Busy(); }));
    EXPECT_EQ(asked, std::vector<std::wstring>{ReadFailureText(usermgr::Text(L"IDS_STR_UNREAD_USER"), failed)});
    EXPECT_EQ(asked.front().rfind(L"The accounts could not be read from the master: ", 0), 0u);
    EXPECT_TRUE(dialog->OtherAccounts().empty());

    // The first dialog is gone before the record is cleared, so it cannot add a late question to
    // the second part.
    dialog.reset();
    asked.clear();
    // The same store lists again once the agent succeeds: a failed listing is not kept as an empty
    // one, and the new dialog shows both accounts.
    users->typeAnswer = 0;
    CUserMgrDlg &d = Open();
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(d.OtherAccounts().size(), 2u);
}

// The three counts stand on either side of two limits. Twelve accounts leave the maximum and page
// at 0. Thirteen give a maximum of 14, the count plus one, with the bar still hidden. Fourteen
// give 15 and show the bar, which also narrows the box.
TEST_F(AccountManager, TwelveOtherAccountsGiveNoScrollRange) { CheckColumn(12, 0, 0, false); }
TEST_F(AccountManager, ThirteenGiveTheRangeWithTheBarHidden) { CheckColumn(13, 14, 13, false); }
TEST_F(AccountManager, FourteenShowTheBar) { CheckColumn(14, 15, 13, true); }

TEST_F(AccountManager, SelectingScrollsBelowThePageAndTheWheelByFullTurns)
{
    LoginAs(L"RT_USER.admin");
    AddUsers(20);
    CUserMgrDlg &d = Open();
    // The index counts from 0, so this is the sixteenth of twenty accounts, below the first page.
    const int below = IDC_FIRST_OTHER + 15;
    d.SelectAccount(below);
    EXPECT_EQ(d.ScrollPosition(), 15 - kPageSize + 1) << "the last visible line";
    d.SelectAccount(IDC_FIRST_OTHER + 0);
    EXPECT_EQ(d.ScrollPosition(), 3) << "one above is not scrolled in";
    d.ScrollTo(ui::SB_TOP, 0);
    // The event goes to the dialog itself, so its position has to lie over the account box, given
    // both in the dialog's coordinates and in global ones.
    const QPointF inside = d.OtherBox()->mapToGlobal(QPoint(5, 5));
    auto wheel = [&](int delta) {
        QWheelEvent e(d.mapFromGlobal(inside.toPoint()), inside, {}, QPoint(0, delta), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(&d, &e);
    };
    // Qt reports 120 units for one wheel notch: -240 is two notches and moves two lines down,
    // while the -100 below is less than one and moves none.
    wheel(-240);
    EXPECT_EQ(d.ScrollPosition(), 2);
    wheel(-100);
    EXPECT_EQ(d.ScrollPosition(), 2) << "less than a full turn scrolls none";
}

TEST_F(AccountManager, AnOperatorMayModifyOnlyHisOwnAccount)
{
    {
        std::lock_guard<std::mutex> g(users->lock);
        users->records.push_back(User(L"RT_USER.op", L"op"));
    }
    LoginAs(L"RT_USER.op");
    CUserMgrDlg &d = Open();
    // The page is not created for an operator, so RightsPage() may be null and code using it has
    // to allow for that.
    EXPECT_EQ(d.RightsPage(), nullptr) << "two tabs";
    EXPECT_FALSE(d.Button(IDC_ADD)->isEnabled());
    EXPECT_FALSE(d.Button(IDC_DELETE)->isEnabled());
    EXPECT_TRUE(d.Button(IDC_MODIFY)->isEnabled()) << "the own account";
    EXPECT_TRUE(d.OtherAccounts().empty()) << "an operator is shown his own account only";
}

// The holder of the right to administer accounts sees the other accounts,
// as the administrator does; modifying one stays the administrator's.
TEST_F(AccountManager, TheHolderOfTheAccountsRightSeesTheOtherAccounts)
{
    {
        std::lock_guard<std::mutex> g(users->lock);
        auto op = User(L"RT_USER.op", L"op");
        // The only difference from the operator in the test above; this permission alone brings
        // the other accounts into the column.
        op->permission = {L"admin-users"};
        users->records.push_back(op);
    }
    LoginAs(L"RT_USER.op");
    CUserMgrDlg &d = Open();
    ASSERT_FALSE(d.OtherAccounts().empty());
    // Accounts are selected by the control id of their button, so the id is read back from the
    // button and not worked out from its position.
    d.SelectAccount(ui::GetCtrlId(d.OtherAccounts().front().button));
    EXPECT_FALSE(d.Button(IDC_MODIFY)->isEnabled());
}

TEST_F(AccountManager, TheLoggedInAccountIsNotDeleted)
{
    LoginAs(L"RT_USER.admin");
    CUserMgrDlg &d = Open();
    d.SelectAccount(IDC_CURRENT);
    SpinUntil([&] { return !d.Worker().Busy(); });
    d.OnDeleteUser();
    // One text and no second one: the refusal comes in place of the confirmation question.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], Text(L"IDS_ERROR_ADMINCANNOTBEDELETED"));
    SpinUntil([&] { return !d.Worker().Busy(); });
    EXPECT_EQ(Sent(0x2008), 0);
}

TEST_F(AccountManager, DeleteAsksFirstAndNoSendsNothing)
{
    AddUsers(1);
    LoginAs(L"RT_USER.admin");
    CUserMgrDlg &d = Open();
    // The column's first other account is u0, the only record besides the administrator.
    d.SelectAccount(IDC_FIRST_OTHER);
    ASSERT_TRUE(SpinUntil([&] { return d.Selected() != nullptr && !d.Worker().Busy(); }));
    // The same dialog is asked twice. No leaves the count of delete requests at 0; Yes then raises
    // it to 1, which shows that the refused question left nothing queued.
    answer = ui::IDNO;
    d.OnDeleteUser();
    EXPECT_EQ(Sent(0x2008), 0);
    answer = ui::IDYES;
    d.OnDeleteUser();
    ASSERT_TRUE(SpinUntil([&] { return !d.Busy(); }));
    EXPECT_EQ(Sent(0x2008), 1);
}

// Each case applies in a fresh dialog and compares the requests the master received, the results
// shown and whether the dialog is still open. The argument to ApplyChanges tells OK (true) from
// Apply (false).
TEST_F(AccountManager, ApplyOfANewAccount)
{
    struct Case {
        const char *what;
        bool typed;
        std::uint32_t addStatus;
        bool ok;
        int adds, rights, results;
        bool open;
    };
    // A new account without custom options never leads to a rights request, so that column is 0
    // throughout. Only OK with an accepted add closes the dialog; a refused add keeps it open for
    // OK and Apply alike.
    const Case cases[] = {
        {"nothing typed: refused by the page, nothing sent", false, 0, false, 0, 0, 0, true},
        {"no custom options: one add, no rights", true, 0, false, 1, 0, 0, true},
        {"a refused add sends no rights and shows the result", true, 0x1012, false, 1, 0, 1, true},
        {"OK with a refused add keeps the dialog open", true, 0x1012, true, 1, 0, 1, true},
        {"OK with an accepted add closes", true, 0, true, 1, 0, 0, false},
    };
    LoginAs(L"RT_USER.admin");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        refusals.clear();
        results.clear();
        const std::uint32_t status = c.addStatus;
        // The status is captured by value, because the handler stays installed with the master
        // after this pass of the loop has ended.
        master->SetHandler([status](const fake::Received &r) -> std::optional<std::wstring> {
            // The add alone gets the case's status; other requests get 0. The shift binds tighter
            // than the bar, so the status fills the low half. For status 0 the whole value is not
            // zero, yet the case expects no result window: the low half decides about success.
            return fake::Reply(r.header.code == 0x2006 ? (0x10001ull << 32 | status) : 0);
        });
        CUserMgrDlg &d = Open();
        // Taken after the dialog has opened, so the requests counted below are those of the add
        // and its apply.
        const size_t before = master->Requests().size();
        d.OnAddUser();
        if (c.typed) {
            static_cast<CSUIEdit *>(d.PropertyPage()->Control(IDC_EDIT_USER))->setText("op1");
            static_cast<CSUIEdit *>(d.PropertyPage()->Control(IDC_EDIT_PASSWD))->setText("op1-pass");
        }
        // The return value says whether a request was started, not whether it succeeded. The
        // outcome is known only when Busy() ends.
        const bool sent = d.ApplyChanges(c.ok);
        EXPECT_EQ(sent, c.typed);
        ASSERT_TRUE(SpinUntil([&] { return !d.Busy(); }));
        if (!c.typed) {
            EXPECT_EQ(refusals, std::vector<std::wstring>{L"IDC_USERNOEMPTY"});
        }
        int adds = 0, rights = 0;
        const auto all = master->Requests();
        for (size_t i = before; i < all.size(); ++i) {
            adds += all[i].header.code == 0x2006;
            rights += all[i].header.code == 0x1015;
            if (all[i].header.code == 0x2006) {
                EXPECT_NE(all[i].body.find(L"RT_USER."), std::wstring::npos);
                EXPECT_NE(all[i].body.find(L"op1-pass"), std::wstring::npos) << "the password goes to the master";
                EXPECT_EQ(all[i].body.find(L"oldpassword"), std::wstring::npos);
            }
        }
        EXPECT_EQ(adds, c.adds);
        EXPECT_EQ(rights, c.rights);
        EXPECT_EQ(static_cast<int>(results.size()), c.results);
        EXPECT_EQ(d.isVisible(), c.open);
        // Ends the dialog before the next pass changes the handler and the records. The reference
        // d must not be used after this.
        dialog.reset();
    }
}

// Under a real window manager, the account manager modal over the main
// window: the result window of a request the store refuses is mapped above
// the manager, not below the main window where nothing of it was seen. A
// refused add, a refused deletion, and the rights page's change refused
// after its account was stored. Skipped without openbox or an X display (the
// program's _wm ctest entry has both).
TEST_F(AccountManager, UnderAWindowManagerARefusedAddsResultWindowIsAboveTheDialog)
{
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    AddUsers(1);
    {
        std::lock_guard<std::mutex> g(users->lock);
        auto op = User(L"RT_USER.op", L"op");
        // Without a custom option the apply would send no rights request, and the third case would
        // have nothing to be refused.
        op->signaloption = 1; // custom
        users->records.push_back(op);
    }
    QWidget mainWindow;
    ASSERT_NO_FATAL_FAILURE(uitest::ShowMainWindow(mainWindow));

    // Each case logs in as the account it needs, refuses one request code, and keeps the step that
    // raises the result window (act) apart from what must be ready before it (prepare).
    struct Case {
        const char *name;
        const wchar_t *login;
        std::uint32_t refusedCode; // the request the store refuses
        std::function<void(CUserMgrDlg &)> prepare, act;
    };
    const Case cases[] = {
        {"account_add_refused_result",
         L"RT_USER.admin",
         0x2006,
         {},
         [](CUserMgrDlg &d) {
             d.OnAddUser();
             static_cast<CSUIEdit *>(d.PropertyPage()->Control(IDC_EDIT_USER))->setText("op1");
             static_cast<CSUIEdit *>(d.PropertyPage()->Control(IDC_EDIT_PASSWD))->setText("op1-pass");
             ASSERT_TRUE(d.ApplyChanges(false));
         }},
        {"account_delete_refused_result", L"RT_USER.admin", 0x2008,
         [&](CUserMgrDlg &d) {
             d.SelectAccount(IDC_FIRST_OTHER);
             ASSERT_TRUE(SpinUntil([&] { return d.Selected() != nullptr && !d.Worker().Busy(); }));
         },
         [](CUserMgrDlg &d) { d.OnDeleteUser(); }},
        {"account_rights_refused_result",
         L"RT_USER.op",
         0x1015,
         {},
         [](CUserMgrDlg &d) {
             // An operator has no rights page, so the change it would report is handed to the
             // dialog directly. The account request is accepted and the rights request after it is
             // the one refused.
             auto signal = std::make_shared<RESOURCE_RIGHT>();
             signal->type = RT_SIGNAL;
             signal->oids = {L"RT_SIGNAL.s1"};
             d.ReplaceRightsPageChanges({signal}, {});
             d.PropertyPage()->SetUser(2, d.Selected(), false, true);
             ASSERT_TRUE(d.ApplyChanges(false));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoginAs(c.login);
        const std::uint32_t refusedCode = c.refusedCode;
        master->SetHandler([refusedCode](const fake::Received &r) -> std::optional<std::wstring> {
            return fake::Reply(r.header.code == refusedCode ? (0x10001ull << 32 | 0x1012) : 0);
        });
        // The showResult callback is left unset, so that the dialog opens its real window. The
        // question is still answered by a callback, with Yes, or the deletion would stop before
        // its request.
        dialog = std::make_unique<CUserMgrDlg>(); // its own result window, not the test's
        dialog->ask = [](const std::wstring &, const std::wstring &, unsigned) { return ui::IDYES; };
        dialog->setWindowModality(Qt::ApplicationModal); // as exec() runs it
        dialog->show();
        ASSERT_TRUE(SpinUntil([&] { return dialog->Selected() != nullptr && !dialog->Worker().Busy(); }));
        // Empty for the cases that need no preparation; calling an empty std::function would
        // throw.
        if (c.prepare)
            c.prepare(*dialog);
        // The action is passed in, not run beforehand, so that the helper is already in charge
        // when the result window appears. The case's name becomes the name of the picture.
        uitest::ExpectResultWindowAbove<CErrorDlg>(
            dialog.get(), &mainWindow, [&] { c.act(*dialog); }, QString::fromLatin1(c.name) + QStringLiteral(".png"));
        EXPECT_TRUE(SpinUntil([&] { return !dialog->Busy(); }));
        EXPECT_TRUE(dialog->isVisible()) << "a refusal keeps the manager open";
        dialog.reset();
    }
}

TEST_F(AccountManager, ModifyWithoutAPasswordChangeSendsAnEmptyPassword)
{
    AddUsers(1);
    LoginAs(L"RT_USER.admin");
    CUserMgrDlg &d = Open();
    d.SelectAccount(IDC_FIRST_OTHER);
    ASSERT_TRUE(SpinUntil([&] { return d.Selected() != nullptr && !d.Worker().Busy(); }));
    d.OnModifyUser();
    QCoreApplication::processEvents();
    // Replaces the form that OnModifyUser opened, which asks for a new password. It has to come
    // after the queued events have run, so that they do not put the other form back.
    d.PropertyPage()->SetUser(2, d.Selected(), false, false); // modify without the password rows
    ASSERT_TRUE(d.ApplyChanges(false));
    ASSERT_TRUE(SpinUntil([&] { return !d.Busy(); }));
    ASSERT_EQ(Sent(0x2007), 1);
    for (const auto &r : master->Requests())
        if (r.header.code == 0x2007) {
            EXPECT_EQ(r.body.find(L"<password>x"), std::wstring::npos);
            EXPECT_EQ(r.body.find(L"oldpassword"), std::wstring::npos);
        }
    EXPECT_TRUE(refusals.empty()) << "never refused for a stored password the client does not hold";
}

// An account whose wall right the master could not read is not saved with
// a rights list short of it: the result window shows the read's status and
// nothing goes to the master; read again (the account selected anew), the
// change goes.
TEST_F(AccountManager, AnAccountWhoseRightsCannotBeReadIsNotSaved)
{
    auto *walls = new store_double::TableAgent(RT_WALL); // the store owns it
    const std::uint64_t failed = (std::uint64_t(0x10001) << 32) | 0x25;
    // Set before the agent is registered, so that the first read of the wall rights already fails.
    walls->rightStatus = failed;
    RegisterLocalResourceAgent(walls);
    {
        std::lock_guard<std::mutex> g(users->lock);
        auto u = User(L"RT_USER.u0", L"u0");
        // With the custom option the account has a rights list of its own, which the page must
        // have read before the account can be saved.
        u->walloption = usermgr::kOptionCustom;
        users->records.push_back(u);
    }
    LoginAs(L"RT_USER.admin");
    CUserMgrDlg &d = Open();
    ASSERT_NE(d.RightsPage(), nullptr);
    // Used twice, because selecting the account is what makes the page read its rights. The check
    // of the id makes sure the right record is selected and not the one before it.
    auto select = [&] {
        d.SelectAccount(IDC_FIRST_OTHER);
        ASSERT_TRUE(SpinUntil([&] { return d.Selected() != nullptr && !d.Worker().Busy(); }));
        QCoreApplication::processEvents();
        ASSERT_EQ(d.Selected()->oid, L"RT_USER.u0");
    };
    select();
    // Unread() is nonzero while the last read of the rights has failed. Applying before this point
    // would not test the refusal.
    ASSERT_TRUE(SpinUntil([&] { return d.RightsPage()->Unread() != 0; }));
    EXPECT_FALSE(d.ApplyChanges(false));
    ASSERT_TRUE(SpinUntil([&] { return !d.Busy(); }));
    EXPECT_EQ(results, std::vector<std::uint64_t>{failed});
    EXPECT_EQ(Sent(0x2007), 0) << "nothing sent";
    {
        std::lock_guard<std::mutex> g(walls->lock);
        walls->rightStatus = 0;
    }
    // Moves to another account first, so that selecting u0 again counts as a new selection and
    // starts a fresh read.
    d.SelectAccount(IDC_CURRENT);
    ASSERT_TRUE(SpinUntil([&] { return !d.Worker().Busy(); }));
    select();
    // Both conditions are needed: an idle worker alone does not tell that the rights were read
    // again successfully.
    ASSERT_TRUE(SpinUntil([&] { return !d.Worker().Busy() && d.RightsPage()->Unread() == 0; }));
    ASSERT_TRUE(d.ApplyChanges(false));
    ASSERT_TRUE(SpinUntil([&] { return !d.Busy(); }));
    EXPECT_EQ(Sent(0x2007), 1);
    // Still the one result from the refused apply; the second apply added none.
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(AccountManager, RightsGoOnlyAfterTheAccountRequestSucceeded)
{
    {
        std::lock_guard<std::mutex> g(users->lock);
        auto op = User(L"RT_USER.op", L"op");
        op->signaloption = 1; // custom
        users->records.push_back(op);
    }
    LoginAs(L"RT_USER.op");
    struct Case {
        const char *what;
        std::uint32_t modifyStatus;
        int rights, results;
    };
    // Both cases offer the same right and differ only in the answer to the account request.
    // Refused, it ends the apply with one result and no rights request; accepted, exactly one
    // rights request follows and no result is shown.
    const Case cases[] = {
        {"a refused modify sends no rights", 0x1012, 0, 1},
        {"an accepted modify sends the custom signal right", 0, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        results.clear();
        const std::uint32_t status = c.modifyStatus;
        master->SetHandler([status](const fake::Received &r) -> std::optional<std::wstring> {
            return fake::Reply(r.header.code == 0x2007 ? (0x10001ull << 32 | status) : 0);
        });
        CUserMgrDlg &d = Open();
        auto signal = std::make_shared<RESOURCE_RIGHT>();
        signal->type = RT_SIGNAL;
        signal->oids = {L"RT_SIGNAL.s1"};
        d.ReplaceRightsPageChanges({signal}, {});
        d.PropertyPage()->SetUser(2, d.Selected(), false, true);
        // Sent() counts over the whole test, so the case is measured by the difference.
        const int before = Sent(0x1015);
        ASSERT_TRUE(d.ApplyChanges(false));
        ASSERT_TRUE(SpinUntil([&] { return !d.Busy(); }));
        EXPECT_EQ(Sent(0x1015) - before, c.rights);
        EXPECT_EQ(static_cast<int>(results.size()), c.results);
        dialog.reset();
    }
}
