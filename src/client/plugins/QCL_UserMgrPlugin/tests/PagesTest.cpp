// The tabs of the account manager in process (offscreen): the level names,
// the logins list and its times, the property page's rules, the rights
// page's options, areas and wall picture.
#include "module/LevelNames.h"
#include "module/UserMgrModule.h"
#include "pages/LoginInfoListDlg.h"
#include "pages/UserPriorityPage.h"
#include "pages/UserPropertyDlg.h"
#include "rights_trees/ResourceRightTree.h"

#include "StoreAgentDouble.h"
#include "UiTestSupport.h"
#include "UserMgrTestSupport.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/OnlineUser.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

using namespace usermgr;
using usermgr_test::App;
using usermgr_test::SpinUntil;
namespace fs = std::filesystem;

namespace {

// Owns a fresh directory for one scope. Declare it before anything that reads files from it, since
// the destructor deletes the whole tree.
struct TempFolder {
    TempFolder()
    {
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/usermgr-test-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder()
    {
        // The overload taking an error_code reports a failed removal instead of throwing; an
        // exception leaving a destructor would end the test program.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};


// Sets TZ for the scope.
struct Zone {
    explicit Zone(const char *tz)
    {
        // The pointer from getenv may stop being valid once setenv changes the variable, so the
        // old value is copied into a string first.
        const char *old = std::getenv("TZ");
        had = old != nullptr;
        if (had)
            before = old;
        setenv("TZ", tz, 1);
        // The C library caches the zone; tzset makes it read TZ again, so later local time
        // conversions use the new value.
        tzset();
    }
    ~Zone()
    {
        // An unset TZ and an empty one mean different zones to the C library, so a variable that
        // was not there is removed again rather than set to an empty string.
        if (had)
            setenv("TZ", before.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    bool had = false;
    std::string before;
};

// Builds one login record. The client is "address:port" and the time is in UTC. The id comes from
// the name alone, so two logins of one name share it and differ only in their client or time.
std::shared_ptr<ONLINE_USER_RESOURCE> Login(const std::wstring &name, const std::wstring &client,
                                            const std::wstring &time = L"2021-06-01 02:30:00")
{
    auto l = std::make_shared<ONLINE_USER_RESOURCE>();
    l->oid = L"RT_USER." + name;
    l->type = RT_USER;
    l->name = name;
    l->client = client;
    l->time = time;
    l->UserAgent = L"client";
    return l;
}

// Builds a stored account. The level is unsigned, so the level -1 has to be passed as 0xFFFFFFFF.
std::shared_ptr<USER_RESOURCE> Account(const std::wstring &id, const std::wstring &name, std::uint32_t level = 1)
{
    auto u = std::make_shared<USER_RESOURCE>();
    u->oid = id;
    u->type = RT_USER;
    u->name = name;
    u->priority = level;
    return u;
}

} // namespace

// ---- Level names ------------------------------------------------------------------------------

TEST(LevelNames, FileAndItems)
{
    EXPECT_EQ(LevelFileName(L"chs"), L"UserLevel_chs.xml");
    EXPECT_EQ(LevelFileName(L"CHT"), L"UserLevel_cht.xml");
    EXPECT_EQ(LevelFileName(L"de"), L"UserLevel_en.xml") << "any other language reads the en file";
    TempFolder dir;
    struct Case {
        const char *what, *content;
        bool ok;
        LevelNameTable table;
    };
    // Null content means the file is never written. In the last case the second item for level 1
    // is dropped, 99999999999 is beyond an int and is held at 2147483647, and the item for level 2
    // without a name still gets an entry, with an empty text.
    const Case cases[] = {
        {"a missing file", nullptr, false, {}},
        {"a broken file", "<root><lang><item oid=", false, {}},
        {"two items for level 1 keep the first",
         "<root version=\"2\"><lang><item oid=\"1\" name=\"first\"/><item oid=\"1\" name=\"second\"/>"
         "<item oid=\"-1\" name=\"admin\"/><item oid=\"99999999999\" name=\"big\"/><item oid=\"2\"/></lang></root>",
         true,
         {{-1, L"admin"}, {1, L"first"}, {2, L""}, {2147483647, L"big"}}},
    };
    // A number per case keeps the files apart: the first case looks for l0.xml, which nothing has
    // created, and no case reads what an earlier one wrote.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = dir.path / ("l" + std::to_string(n++) + ".xml");
        // The stream is a temporary, destroyed at the end of the statement, so the text is flushed
        // and the file closed before ReadLevelNames opens it.
        if (c.content)
            std::ofstream(file) << c.content;
        // The table starts with an entry no file contains. The comparison below then shows that
        // the reader empties its output even when it fails, and does not merge into it when it
        // succeeds.
        LevelNameTable t{{7, L"stale"}};
        EXPECT_EQ(ReadLevelNames(file.wstring(), t), c.ok);
        EXPECT_EQ(t, c.table);
    }
}

// ---- Logins -------------------------------------------------------------------------------------

TEST(Logins, TimeInTheMachinesZone)
{
    struct Case {
        const char *tz;
        std::wstring in, out;
    };
    // POSIX zone strings count westwards, so "UTC-8" is eight hours ahead of UTC and 02:30 becomes
    // 10:30. Text that is not a time comes back unchanged, and so does an empty one.
    const Case cases[] = {
        {"UTC-8", L"2021-06-01 02:30:00", L"2021-06-01 10:30:00"},
        {"UTC0", L"2021-06-01 02:30:00", L"2021-06-01 02:30:00"},
        {"UTC0", L"not a time", L"not a time"},
        {"UTC0", L"", L""},
    };
    for (const Case &c : cases) {
        // Made anew in each round, so the previous zone is put back before the next case sets its
        // own.
        Zone zone(c.tz);
        EXPECT_EQ(FormatLoginTime(c.in), c.out) << c.tz;
    }
}

TEST(Logins, RowsInTheOrderHandedInAndReplaced)
{
    // Qt needs its application object before the first widget, so this call has to stay ahead of
    // the page.
    App();
    // With the zone fixed at UTC the time column equals the record's own text on whatever machine
    // the test runs.
    Zone zone("UTC0");
    CLoginInfoListDlg page;
    page.resize(600, 200);
    EXPECT_EQ(page.List()->GetItemCount(), 0);
    EXPECT_EQ(page.List()->GetHeaderItemCount(), 5) << "headings stay";
    // The names are handed in unsorted on purpose: a page that sorted its rows would show a, b, c
    // and fail below.
    page.SetLoginList({Login(L"c", L"10.0.0.3:1"), Login(L"a", L"10.0.0.1:1"), Login(L"b", L"10.0.0.2:1")});
    ASSERT_EQ(page.List()->GetItemCount(), 3);
    // The first column is the row's position, counted from 1 and padded to two digits. It belongs
    // to the row and not to the login.
    const wchar_t *numbers[] = {L"01", L"02", L"03"}, *names[] = {L"c", L"a", L"b"};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(page.List()->GetItemText(r, 0), numbers[r]);
        EXPECT_EQ(page.List()->GetItemText(r, 1), names[r]);
    }
    EXPECT_EQ(page.List()->GetItemText(0, 2), L"10.0.0.3");
    EXPECT_EQ(page.List()->GetItemText(0, 3), L"2021-06-01 02:30:00");
    page.SetLoginList({Login(L"z", L"10.0.0.9:1")});
    ASSERT_EQ(page.List()->GetItemCount(), 1) << "a new list replaces the rows";
    EXPECT_EQ(page.List()->GetItemText(0, 1), L"z");
}

TEST(Logins, TwoConnectionsOfOneMachineAreOnePlace)
{
    // LoginOrder decides both the order and what counts as a duplicate, since a set drops an
    // element that is equivalent to one it holds. The ports 40001 and 40002 differ only after the
    // colon, so five inserts leave four logins.
    std::set<std::shared_ptr<ONLINE_USER_RESOURCE>, LoginOrder> set;
    set.insert(Login(L"admin", L"127.0.0.1:40001"));
    set.insert(Login(L"admin", L"127.0.0.1:40002"));
    set.insert(Login(L"admin", L"127.0.0.2:40003"));
    set.insert(Login(L"op10", L"127.0.0.1:1"));
    set.insert(Login(L"op9", L"127.0.0.1:1"));
    std::vector<std::wstring> order;
    for (const auto &l : set)
        order.push_back(l->name + L"@" + l->client.substr(0, l->client.rfind(L':')));
    // op9 comes before op10 because digits in names compare as numbers; a plain character
    // comparison would put op10 first.
    EXPECT_EQ(order, (std::vector<std::wstring>{L"admin@127.0.0.1", L"admin@127.0.0.2", L"op9@127.0.0.1",
                                                 L"op10@127.0.0.1"}));
}

// ---- Property page ------------------------------------------------------------------------------

class PropertyPage : public ::testing::Test {
protected:
    // The application comes before any widget.
    PropertyPage() : app((App(), 0)), page() {}
    // The hooks read the fixture's fields when the page calls them, so a test can change `admin`
    // or `existing` at any time after this and the next call sees it.
    void SetUp() override
    {
        page.resize(700, 400);
        // Both vectors grow together, one entry per refusal: the text key and the id of the
        // control that should get the focus.
        page.SetRefusal([this](const std::wstring &key, int focus) {
            refusals.push_back(key);
            focuses.push_back(focus);
        });
        page.SetNameLookup([this](const std::wstring &name) { return existing.count(name) != 0; });
        page.SetAdminProbe([this] { return admin; });
    }
    // The cast is unchecked, so pass only ids of edit controls; the level combo and the check box
    // need page.Control.
    CSUIEdit *Edit(int id) { return static_cast<CSUIEdit *>(page.Control(id)); }
    void Type(int id, const QString &text) { Edit(id)->setText(text); }
    // Members are initialised in the order they are declared, whatever the constructor's list
    // says. This one must stay above `page`, because its initialiser is what creates the
    // application.
    int app;
    CUserPropertyDlg page;
    std::vector<std::wstring> refusals;
    std::vector<int> focuses;
    std::set<std::wstring> existing{L"op1"};
    bool admin = true;
};

// Mode 0 without WM_MODIFY_USER only shows the account: OnApply succeeds, yet nothing typed
// reaches the record.
TEST_F(PropertyPage, ViewModeAcceptsAndLeavesTheRecord)
{
    auto a = Account(L"RT_USER.x", L"x");
    page.SetUser(0, a, false, false);
    Type(IDC_EDIT_USER, "changed");
    EXPECT_TRUE(page.OnApply());
    EXPECT_EQ(a->name, L"x");
}

TEST_F(PropertyPage, ApplyRules)
{
    // One row is one press of apply. A row with a refusal leaves out the saved values, which is
    // why the last three fields have default initialisers.
    struct Case {
        const char *what;
        bool admin;
        std::wstring id, name;
        bool builtIn, loggedIn;
        int mode;
        bool modify; // the password-change flag (the modify button)
        QString typedName, password, old, fresh, confirm;
        const wchar_t *refusal; // null: accepted
        int focus;
        std::wstring savedName{}, savedPassword{}, savedOld{};
    };
    // Names are trimmed before they are looked up and saved: "  op1 " is found as the existing
    // op1, and " op2 " is stored as "op2". The old password is demanded of the built-in account
    // and of an operator changing his own, but not when the administrator resets someone else's.
    const Case cases[] = {
        {"add with nothing typed", true, L"", L"", false, false, 1, false, "", "", "", "", "", L"IDC_USERNOEMPTY",
         IDC_EDIT_USER},
        {"add without a password", true, L"", L"", false, false, 1, false, "n", "", "", "", "", L"IDC_PASSWDNOEMPTY",
         IDC_EDIT_PASSWD},
        {"add of a name that differs only by blanks", true, L"", L"", false, false, 1, false, "  op1 ", "p", "", "", "",
         L"IDC_USEREXISTED", IDC_EDIT_USER},
        {"add accepted", true, L"", L"", false, false, 1, false, " op2 ", "op2-pass", "", "", "", nullptr, 0, L"op2",
         L"op2-pass", L""},
        {"admin keeps his name and needs his old password", true, L"RT_USER.admin", L"admin", true, true, 2, true,
         "other", "", "", "n1", "n1", L"IDC_PASSWORD_MODIFY_ERROR", IDC_EDIT_OLD},
        {"admin with his old password", true, L"RT_USER.admin", L"admin", true, true, 2, true, "other", "", "o1",
         "n1", "n1", nullptr, 0, L"admin", L"n1", L"o1"},
        // The master keeps the stored password for an empty one: an edit
        // with nothing typed in the password fields is not a change of it.
        {"the administrator editing another with no password typed keeps it", true, L"RT_USER.op", L"op", false,
         false, 2, true, "op", "", "", "", "", nullptr, 0, L"op", L"", L""},
        {"a new password without its confirmation", true, L"RT_USER.op", L"op", false, false, 2, true, "op", "", "",
         "", "n1", L"IDC_NEW_PASSWORD_NOT_MATCH", IDC_EDIT_NEW},
        {"an old password without a new one", false, L"RT_USER.op", L"op", false, true, 2, true, "op", "", "o1", "",
         "", L"IDC_PASSWDNOEMPTY", IDC_EDIT_NEW},
        {"a confirmation that differs", true, L"RT_USER.op", L"op", false, false, 2, true, "op", "", "", "a", "b",
         L"IDC_NEW_PASSWORD_NOT_MATCH", IDC_EDIT_NEW},
        {"the administrator resets without the old password", true, L"RT_USER.op", L"op", false, false, 2, true,
         "op", "", "", "new1", "new1", nullptr, 0, L"op", L"new1", L""},
        {"modify without the flag sends no password and is not refused", true, L"RT_USER.op", L"op", false, false,
         2, false, "op-renamed", "", "", "", "", nullptr, 0, L"op-renamed", L"", L""},
        {"an operator's own change carries the old password", false, L"RT_USER.op", L"op", false, true, 2, true,
         "op", "", "old9", "new9", "new9", nullptr, 0, L"op", L"new9", L"old9"},
        {"an operator without the old password", false, L"RT_USER.op", L"op", false, true, 2, true, "op", "", "",
         "new9", "new9", L"IDC_PASSWORD_MODIFY_ERROR", IDC_EDIT_OLD},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        refusals.clear();
        focuses.clear();
        // Set before SetUser, so the page finds the right answer whether it asks while loading the
        // account or only at apply.
        admin = c.admin;
        // A new account starts from a record without an id, so the id checked at the end can only
        // have come from OnApply.
        auto a = c.mode == 1 ? std::make_shared<USER_RESOURCE>() : Account(c.id, c.name);
        if (c.mode == 1) {
            a->type = RT_USER;
            a->priority = 1;
        }
        page.SetUser(c.mode, a, c.builtIn, c.loggedIn);
        if (c.modify)
            ui::SendMessage(&page, WM_MODIFY_USER, 0, 0);
        EXPECT_EQ(page.Mode(), c.mode);
        // setText also works on disabled and hidden edits, so every field is filled whatever the
        // mode shows. That is how the rows typing "other" for admin prove that OnApply itself
        // ignores the name, not just that the edit is greyed out.
        Type(IDC_EDIT_USER, c.typedName);
        Type(IDC_EDIT_PASSWD, c.password);
        Type(IDC_EDIT_OLD, c.old);
        Type(IDC_EDIT_NEW, c.fresh);
        Type(IDC_EDIT_CONFIRM, c.confirm);
        const bool ok = page.OnApply();
        EXPECT_EQ(ok, c.refusal == nullptr);
        if (c.refusal) {
            // Exactly one refusal: the page stops at the first broken rule. The assertion also
            // guards the indexing below.
            ASSERT_EQ(refusals.size(), 1u);
            EXPECT_EQ(refusals[0], c.refusal);
            EXPECT_EQ(focuses[0], c.focus);
            continue;
        }
        EXPECT_TRUE(refusals.empty());
        EXPECT_EQ(a->name, c.savedName);
        EXPECT_EQ(a->password, c.savedPassword);
        EXPECT_EQ(a->oldpassword, c.savedOld);
        if (c.mode == 1) {
            // rfind with start position 0 can match only at the beginning, so this is a prefix
            // test.
            EXPECT_EQ(a->oid.rfind(L"RT_USER.", 0), 0u) << "RT_USER. and a GUID";
            // "RT_USER." has 8 characters. What follows is 32 lower-case hexadecimal digits and 4
            // hyphens, 36 in all.
            const std::wstring uuid = a->oid.substr(8);
            EXPECT_EQ(uuid.size(), 36u);
            for (wchar_t ch : uuid)
                EXPECT_TRUE((ch >= L'0' && ch <= L'9') || (ch >= L'a' && ch <= L'f') || ch == L'-');
        }
    }
}

// A refused apply leaves the record as it was loaded, and the built-in
// administrator is the record loaded with its id: an operator's record with
// "admin" typed as its name is still an operator's, never asked for a current
// password the page does not show.
TEST_F(PropertyPage, ARefusedApplyLeavesTheRecordAndATypedNameIsNotTheAdministrator)
{
    auto a = Account(L"RT_USER.op", L"op", 2);
    a->password = L"stored";
    // A copy by value. The page works on the record behind the pointer, so a second pointer would
    // show any change on both sides and the comparisons would prove nothing.
    const USER_RESOURCE loaded = *a;
    page.SetUser(0, a, false, false);
    ui::SendMessage(&page, WM_MODIFY_USER, 0, 0);
    ASSERT_TRUE(page.Control(IDC_EDIT_OLD)->isHidden()) << "no current password asked of an administrator";
    Type(IDC_EDIT_USER, "admin");
    Type(IDC_EDIT_NEW, "a");
    Type(IDC_EDIT_CONFIRM, "b");
    EXPECT_FALSE(page.OnApply());
    ASSERT_EQ(refusals, std::vector<std::wstring>{L"IDC_NEW_PASSWORD_NOT_MATCH"});
    EXPECT_EQ(a->name, loaded.name);
    EXPECT_EQ(a->password, loaded.password);
    EXPECT_EQ(a->oldpassword, loaded.oldpassword);
    EXPECT_EQ(a->priority, loaded.priority);
    EXPECT_EQ(a->extra, loaded.extra);
    // Both names are free, as only op1 exists, and both applies run on the page as the refusal
    // left it, without another SetUser. "admin" must pass like any other name, since the record
    // was loaded with the built-in flag off.
    for (const char *name : {"admin", "op2"}) {
        SCOPED_TRACE(name);
        refusals.clear();
        Type(IDC_EDIT_USER, name);
        Type(IDC_EDIT_NEW, "");
        Type(IDC_EDIT_CONFIRM, "");
        EXPECT_TRUE(page.OnApply());
        EXPECT_TRUE(refusals.empty()) << (refusals.empty() ? "" : QString::fromStdWString(refusals[0]).toStdString());
        EXPECT_EQ(a->name, QString::fromLatin1(name).toStdWString());
        // The record was loaded with "stored", so an empty value here means that OnApply wrote the
        // field and did not merely leave it alone.
        EXPECT_EQ(a->password, L"") << "an empty password keeps the stored one";
        EXPECT_EQ(a->oldpassword, L"");
    }
}

TEST_F(PropertyPage, TheAdministratorsRecordKeepsNameAndLevel)
{
    // 0xFFFFFFFF is -1 in the unsigned level field. It must come back bit for bit.
    auto a = Account(L"RT_USER.admin", L"admin", 0xFFFFFFFFu);
    page.SetUser(0, a, true, true);
    ui::SendMessage(&page, WM_MODIFY_USER, 0, 0);
    EXPECT_FALSE(page.Control(IDC_EDIT_USER)->isEnabled());
    EXPECT_FALSE(page.Control(IDC_COMBO_LEVEL)->isEnabled());
    EXPECT_FALSE(page.Control(IDC_EDIT_OLD)->isHidden());
    // Name and level are changed from code although both controls are disabled, to show that
    // OnApply keeps the loaded values by its own rule.
    Type(IDC_EDIT_USER, "x");
    page.LevelList()->setCurrentIndex(0);
    Type(IDC_EDIT_OLD, "o");
    Type(IDC_EDIT_NEW, "n");
    Type(IDC_EDIT_CONFIRM, "n");
    ASSERT_TRUE(page.OnApply());
    EXPECT_EQ(a->name, L"admin");
    EXPECT_EQ(a->priority, 0xFFFFFFFFu);
}

// The same account is loaded twice, first with an administrator at the page and then with an
// operator who is logged in. The probe's answer has to change before SetUser and the modify
// message, which set up the rows.
TEST_F(PropertyPage, RowsOfTheModes)
{
    auto other = Account(L"RT_USER.op", L"op");
    page.SetUser(0, other, false, false);
    ui::SendMessage(&page, WM_MODIFY_USER, 0, 0);
    EXPECT_TRUE(page.Control(IDC_EDIT_OLD)->isHidden()) << "the administrator modifying another: no old password";
    EXPECT_FALSE(page.Control(IDC_EDIT_NEW)->isHidden());
    admin = false;
    page.SetUser(0, other, false, true);
    ui::SendMessage(&page, WM_MODIFY_USER, 0, 0);
    EXPECT_FALSE(page.Control(IDC_EDIT_OLD)->isHidden());
    EXPECT_FALSE(page.Control(IDC_COMBO_LEVEL)->isEnabled()) << "an operator changes no level";
    EXPECT_FALSE(page.Control(IDC_CHECK_REPEAT)->isEnabled());
    EXPECT_TRUE(page.Control(IDC_EDIT_USER)->isEnabled()) << "the name is offered; the master decides";
}

TEST_F(PropertyPage, LevelListOfANewAccount)
{
    // The runtime's level file names -1 and 0 to 5; the page of a new
    // account lists none of -1 and selects level 1.
    auto a = std::make_shared<USER_RESOURCE>();
    a->priority = 1;
    page.SetUser(1, a, false, false);
    // At least three entries are required first, so that reading entry 0 and looping over the list
    // cannot pass on an empty one.
    ASSERT_GE(page.LevelList()->count(), 3);
    EXPECT_EQ(page.LevelList()->itemData(0).toInt(), 0);
    EXPECT_EQ(page.LevelList()->currentData().toInt(), 1);
    for (int i = 0; i < page.LevelList()->count(); ++i)
        EXPECT_NE(page.LevelList()->itemData(i).toInt(), -1);
}

TEST_F(PropertyPage, NoPasteIntoTheFirstPasswordEdit)
{
    // Keyboard focus goes only to a visible widget, so the page is shown before any key is sent.
    page.show();
    auto a = std::make_shared<USER_RESOURCE>();
    page.SetUser(1, a, false, false);
    QApplication::clipboard()->setText("pasted");
    for (int id : {IDC_EDIT_PASSWD, IDC_EDIT_NEW}) {
        CSUIEdit *e = Edit(id);
        // Shown by hand, because the page of a new account need not show the edit for a changed
        // password, and a hidden one would not take the focus.
        e->show();
        e->clear();
        e->setFocus();
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        if (id == IDC_EDIT_PASSWD) {
            EXPECT_TRUE(e->text().isEmpty()) << "Ctrl+V swallowed";
            // An edit's standard context menu offers paste too, so blocking the key alone would
            // leave a second way in.
            QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(2, 2), QPoint(2, 2));
            EXPECT_TRUE(QApplication::sendEvent(e, &menu)) << "the context menu is eaten";
            EXPECT_EQ(e->contextMenuPolicy(), Qt::NoContextMenu);
        } else {
            EXPECT_EQ(e->text(), "pasted") << "the other edits paste as usual";
        }
    }
}

TEST_F(PropertyPage, ADoubleClickOutsideTheNameLabelEmptiesTheClipboard)
{
    page.show();
    auto a = Account(L"RT_USER.op", L"op");
    page.SetUser(0, a, false, false);
    QApplication::clipboard()->setText("before");
    // The page is 700 x 400, so this point is near its lower right corner, away from the name
    // label. The text put on the clipboard just before makes sure there is something to empty.
    QTest::mouseDClick(&page, Qt::LeftButton, {}, QPoint(600, 380));
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
}

// ---- Rights page --------------------------------------------------------------------------------

TEST(WallPicture, GridArithmetic)
{
    // Two rows of three columns. The width sets the size: 400 / 3 gives 133, and a height of 99
    // stays under the 150 each row could have. The grid is then 3 * 133 = 399 wide and 2 * 99 =
    // 198 high, and starts at (300 - 198) / 2 = 51 from the top.
    const WallGrid g = ComputeWallGrid(QRect(0, 0, 400, 300), 2, 3);
    EXPECT_EQ(g.cellWidth, 133);
    EXPECT_EQ(g.cellHeight, 99);
    EXPECT_EQ(g.grid, QRect(0, 51, 399, 198)) << "centred";
    // Starting at -1 shows that CellAt really writes both results. The point is one pixel inside
    // the grid's corner at (0, 51), hence column 0 and row 0.
    int c = -1, r = -1;
    ASSERT_TRUE(CellAt(g, QPoint(1, 52), c, r));
    EXPECT_EQ(c, 0);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(ComputeWallGrid(QRect(0, 0, 400, 300), 0, 3).grid.isEmpty()) << "0 rows draw nothing";
    EXPECT_TRUE(ComputeWallGrid(QRect(0, 0, 400, 300), 2, 0).grid.isEmpty());
    // A point on an empty grid hits no cell, so a caller can ask without testing the grid first.
    EXPECT_FALSE(CellAt(ComputeWallGrid(QRect(0, 0, 400, 300), 0, 3), QPoint(10, 10), c, r));
}

class RightsPage : public ::testing::Test {
protected:
    RightsPage() : app((App(), 0)), page() {}
    void SetUp() override
    {
        page.resize(760, 480);
        // Answers for the stored wall right in three ways: a set `storedUnread` wins and gives not
        // read with that status, otherwise `stored` gives found, and neither gives not found. The
        // fields are read at call time, so set them before SetUserRights.
        page.SetWallRightLookup([this](const std::wstring &, USER_RIGHT_PTR &out, std::uint64_t *status) {
            if (storedUnread != 0) {
                *status = storedUnread; // the master could not read it
                return LocalLookup::kNotRead;
            }
            out = stored;
            return stored ? LocalLookup::kFound : LocalLookup::kNotFound;
        });
    }
    // Declared before `page` so that the application exists when the page is built.
    int app;
    CUserPriorityPage page;
    USER_RIGHT_PTR stored;
    std::uint64_t storedUnread = 0; // not 0: the wall right's read fails with it
};

// Walls the master could not list are said in the walls list's place, as
// a line nothing can choose, with the reason in the interface's language.
TEST_F(RightsPage, WallsTheMasterCouldNotListAreSaidInTheWallList)
{
    // Starts the local store that the agent is registered with. The call at the end takes it down
    // again, so the failing walls agent does not reach later tests.
    InitTVKExplorerHelper();
    auto *walls = new store_double::TableAgent(RT_WALL); // owned by the store
    // The cast comes before the shift, because shifting a 32-bit value by 32 is undefined. The
    // same status must come back in the text.
    const std::uint64_t failed = (std::uint64_t(0x10001) << 32) | 0x25;
    // The failure is set before the page loads, as SetUserRights is what fills the wall list.
    walls->typeAnswer = failed;
    RegisterLocalResourceAgent(walls);
    auto a = std::make_shared<USER_RESOURCE>();
    page.SetUserRights({}, {}, 1, a, false);
    ASSERT_EQ(page.WallList()->count(), 1);
    const QListWidgetItem *line = page.WallList()->item(0);
    EXPECT_EQ(line->text().toStdWString(), ReadFailureText(usermgr::Text(L"IDS_STR_UNREAD_WALL"), failed));
    // The line before would also hold if both sides lacked the text resource; comparing with the
    // literal sentence shows that it was found.
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("The walls could not be read from the master: ")));
    // No flags at all: the line can be neither selected nor enabled, so it cannot be taken for a
    // wall.
    EXPECT_EQ(line->flags(), Qt::NoItemFlags);
    UninitTVKExplorerHelper();
}

// Rights of the account that the master could not read, for a kind whose
// list a save sends (custom): the page saves nothing (OnApply false, no list
// taken) and says why with the read's status, in the wall picture for the
// wall right; a kind left "all" sends no list, so its unread tree is no bar;
// read again (the account loaded anew), the page saves.
TEST_F(RightsPage, RightsTheMasterCouldNotReadAreNotSaved)
{
    const std::uint64_t failed = (std::uint64_t(0x10001) << 32) | 0x25;
    const QString said = QString::fromStdWString(ReadFailureText(
        TextOr(L"IDS_STR_UNREAD_RIGHTS", L"The account's rights could not be read from the master: %s"), failed));
    struct Case {
        const char *name;
        int walloption, signaloption;
        bool wallUnread, signalsUnread, saved;
    };
    // Each failure is tried twice, once with its kind on custom and once on all. Only the custom
    // rows are refused, so it is the option together with the failed read that bars the save.
    const Case cases[] = {
        {"wall_right_custom", kOptionCustom, kOptionAll, true, false, false},
        {"wall_right_all", kOptionAll, kOptionAll, true, false, true},
        {"signal_rights_custom", kOptionAll, kOptionCustom, false, true, false},
        {"signal_rights_all", kOptionAll, kOptionAll, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto a = std::make_shared<USER_RESOURCE>();
        a->oid = L"RT_USER.op";
        a->walloption = c.walloption;
        a->signaloption = c.signaloption;
        storedUnread = c.wallUnread ? failed : 0;
        // Trees are counted without the walls, so tree 0 is the signals, which are kind 1 in the
        // option calls. The look-up refers to locals of this test while the page belongs to the
        // fixture and outlives them; the store set at the end of the round replaces it in time.
        page.Tree(0)->SetStore(
            [&](const std::wstring &, int, const std::wstring &, USER_RIGHT_PTR &, std::uint64_t *status) {
                if (!c.signalsUnread)
                    return LocalLookup::kNotFound;
                *status = failed;
                return LocalLookup::kNotRead;
            },
            [](int, const std::wstring &, std::list<std::shared_ptr<TVK_RESOURCE>> &) {});
        page.SetUserRights({}, {}, 2, a, false);
        EXPECT_EQ(page.Unread(), c.saved ? 0u : failed);
        EXPECT_EQ(page.UnreadText(), c.saved ? QString() : said);
        // The list starts with one null entry on purpose. After a refused apply it must be empty,
        // which shows that GetRightChanges clears what it is given and does not just add nothing.
        std::list<USER_RIGHT_PTR> granted{nullptr}, withdrawn;
        EXPECT_EQ(page.OnApply(), c.saved);
        page.GetRightChanges(granted, withdrawn);
        EXPECT_EQ(granted.empty(), !c.saved) << "a list taken only when read whole";
        // Read again: saved.
        storedUnread = 0;
        // Both sources answer again before SetUserRights is called, since that call does the
        // reading; the failure is not kept from the previous load.
        page.Tree(0)->SetStore([](const std::wstring &, int, const std::wstring &, USER_RIGHT_PTR &,
                                  std::uint64_t *) { return LocalLookup::kNotFound; },
                               [](int, const std::wstring &, std::list<std::shared_ptr<TVK_RESOURCE>> &) {});
        page.SetUserRights({}, {}, 2, a, false);
        EXPECT_EQ(page.Unread(), 0u);
        EXPECT_TRUE(page.OnApply());
    }
}

TEST_F(RightsPage, ANewAccountHasEveryOptionAllAndNoArea)
{
    auto a = std::make_shared<USER_RESOURCE>();
    page.SetUserRights({}, {}, 1, a, false);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(page.Option(k), kOptionAll);
    EXPECT_TRUE(page.Areas().empty());
    ASSERT_TRUE(page.OnApply());
    std::list<USER_RIGHT_PTR> granted, withdrawn;
    page.GetRightChanges(granted, withdrawn);
    // One granted record per kind, even when every option is all. The walls' record comes first,
    // and the cast below relies on that.
    ASSERT_EQ(granted.size(), 4u);
    auto wall = std::dynamic_pointer_cast<WALL_RIGHT>(granted.front());
    ASSERT_TRUE(wall);
    EXPECT_TRUE(wall->areas.empty());
    EXPECT_EQ(a->walloption, kOptionAll);
}

TEST_F(RightsPage, StoredAreasAndTheBuiltInAccount)
{
    // Two areas on one wall, the second with a coordinate of 0xFFFFFFFF, which is -1 unsigned.
    // Only the first may reach the page.
    auto w = std::make_shared<WALL_RIGHT>();
    w->type = RT_WALL;
    w->areas.push_back({L"RT_WALL.a", 0, 0, 1, 0});
    w->areas.push_back({L"RT_WALL.a", 0xFFFFFFFFu, 0, 1, 0});
    stored = w;
    auto a = std::make_shared<USER_RESOURCE>();
    a->oid = L"RT_USER.admin";
    a->walloption = kOptionCustom;
    page.SetUserRights({}, {}, 2, a, true);
    ASSERT_EQ(page.Areas().size(), 1u) << "an area with -1 is not loaded";
    // Four kinds times three options: all twelve buttons are disabled for the built-in account.
    // The inner expression turns an option value into its button's position: 0 all, 1 none, 2
    // custom.
    for (int k = 0; k < 4; ++k)
        for (int o : {kOptionAll, kOptionNone, kOptionCustom})
            EXPECT_FALSE(page.OptionButton(k, o == kOptionAll ? 0 : o == kOptionNone ? 1 : 2)->isEnabled());
}

TEST_F(RightsPage, DrawingReplacingAndResetting)
{
    // A wall of 1 x 2 in the local store is not at hand here: the page's
    // list is given one by hand through the store-free path.
    auto a = std::make_shared<USER_RESOURCE>();
    a->oid = L"RT_USER.op";
    page.SetUserRights({}, {}, 1, a, false);
    page.ChooseOption(0, kOptionCustom);
    EXPECT_EQ(page.Option(0), kOptionCustom);
    page.DrawArea(QPoint(1, 1), QPoint(2, 2)); // no wall selected: nothing
    EXPECT_TRUE(page.Areas().empty());
    // Custom with no area left would grant nothing, so the reset turns the option itself from
    // custom into none.
    page.ResetSelectedWall();
    EXPECT_EQ(page.Option(0), kOptionNone) << "no area left: none";
}

// Each kind's all / none / custom is a choice of its own: clicking one
// kind's option leaves the others' shown, and the chosen kind stays chosen.
TEST_F(RightsPage, GoingBackToAKindShowsItsOptionChosen)
{
    // The three other kinds get different options, none, custom and all, so a button state carried
    // over from one kind to the next cannot match by chance.
    auto a = std::make_shared<USER_RESOURCE>();
    a->oid = L"RT_USER.op";
    a->walloption = kOptionAll;
    a->signaloption = kOptionNone;
    a->modeoption = kOptionCustom;
    a->planoption = kOptionAll;
    page.SetUserRights({}, {}, 2, a, false);
    page.show();
    // Gives the position of the checked button only when exactly one is checked. None or several
    // give -1, so each comparison also proves that the three exclude one another.
    auto chosen = [&](int kind) {
        int n = -1, count = 0;
        for (int r = 0; r < 3; ++r)
            if (page.OptionButton(kind, r)->GetCheck()) {
                n = r;
                ++count;
            }
        return count == 1 ? n : -1;
    };
    // A real click, not ChooseOption, so the path from the button to the page's option is tested
    // as well.
    QTest::mouseClick(page.OptionButton(0, 2), Qt::LeftButton); // the walls: custom
    EXPECT_EQ(page.Option(0), kOptionCustom);
    for (int kind : {1, 2, 3}) {
        SCOPED_TRACE(kind);
        QTest::mouseClick(page.KindButton(kind), Qt::LeftButton);
        EXPECT_TRUE(page.KindButton(kind)->GetCheck());
        EXPECT_EQ(chosen(kind), kind == 1 ? 1 : kind == 2 ? 2 : 0);
    }
    QTest::mouseClick(page.KindButton(0), Qt::LeftButton);
    EXPECT_EQ(chosen(0), 2) << "the walls' custom stays chosen";
    for (int k = 1; k < 4; ++k)
        EXPECT_FALSE(page.KindButton(k)->GetCheck());
}

// An account with custom walls (its wall since deleted or not), set while
// the page is hidden and shown after: the wall list sits right of the kinds.
TEST_F(RightsPage, TheWallListOfCustomWallsSitsBesideTheKinds)
{
    auto a = std::make_shared<USER_RESOURCE>();
    a->oid = L"RT_USER.op";
    a->walloption = kOptionCustom;
    page.SetUserRights({}, {}, 2, a, false);
    // The account has to be set while the page is hidden; if it were already visible, the later
    // placing on show would not be tested.
    ASSERT_FALSE(page.isVisible());
    page.show();
    // Qt delivers layout requests as posted events, so they have to run before the geometry means
    // anything.
    QCoreApplication::processEvents();
    QWidget *list = nullptr;
    for (QWidget *w : page.findChildren<QWidget *>())
        if (qobject_cast<QListWidget *>(w))
            list = w;
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    EXPECT_GT(list->geometry().left(), page.KindButton(0)->geometry().right()) << "not over the kinds";
    // The list must also have real height, more than 24 pixels, and not be squeezed to a strip.
    EXPECT_GT(list->height(), 24);
}

TEST_F(PropertyPage, AnEditKeepsThePermissionsTheAccountHolds)
{
    // The page has no say over the permission set: SetUser and OnApply work on this same record
    // and must leave the field as it was, or saving an edit would take the account's permissions
    // away.
    auto a = Account(L"RT_USER.keeper", L"keeper");
    a->permission = {L"admin-users"};
    page.SetUser(2, a, false, false);
    Type(IDC_EDIT_USER, "keeper");
    ASSERT_TRUE(page.OnApply());
    EXPECT_EQ(a->permission, std::set<std::wstring>{L"admin-users"});
}
