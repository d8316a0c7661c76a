// The account manager end to end: the real master with the demo wall and
// "Demo input 5" on the simulator, the client core logged in, the module
// started in the wall-view test host whose tile press opens the dialog, a
// second client on a connection of its own reading what the master stored.
#include "dialog/UserMgrDlg.h"
#include "module/UserMgrModule.h"
#include "pages/LoginInfoListDlg.h"
#include "pages/UserPriorityPage.h"
#include "pages/UserPropertyDlg.h"
#include "rights_trees/ResourceRightTree.h"

#include "CoreWallFixture.h"
#include "WallViewTestHost.h"
#include "master_client.h"
#include "request_docs.h"

#include "RoadFailures.h"
#include "UiTestSupport.h"
#include "UserMgrTestSupport.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUITabCtrl.h>
#include <QCL_SoftwareUI/TabCtrlStyle.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QElapsedTimer>
#include <QListWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

using namespace usermgr;
using usermgr_test::App;
using usermgr_test::SpinUntil;

namespace {
bool Spin(const std::function<bool()> &done, int ms = 15000) { return SpinUntil(done, ms); }
} // namespace

namespace {


bool LogsIn(int port, const std::string &name, const std::string &password)
{
    qsvtest::MasterClient c;
    if (!c.Connect(port))
        return false;
    qsvtest::Reply r = c.Login(name, password);
    return r.status && *r.status == qsvtest::Master(0);
}

// The client core's session is logged in and its connection open: a
// request that needs a login is answered.
bool IsLoggedIn()
{
    std::list<std::shared_ptr<ONLINE_USER_RESOURCE>> online;
    std::wstring end;
    return EnumOnlineUserSTL(online, 5000, end) == qsvtest::Master(0);
}

// The login time of the first online user named `name` in a 0x1004 answer.
std::optional<std::string> FirstLoginTime(const std::string &xml, const char *name)
{
    pugi::xml_document doc;
    if (!doc.load_string(xml.c_str()))
        return std::nullopt;
    for (pugi::xpath_node n : doc.select_nodes("//*[time]")) {
        const pugi::xml_node item = n.node();
        const std::string who =
            item.attribute("name") ? item.attribute("name").value() : item.child_value("name");
        if (who == name)
            return std::string(item.child_value("time"));
    }
    return std::nullopt;
}

// "YYYY-MM-DD HH:MM:SS" moved by `seconds`; empty when the text is no time.
std::string ShiftedTime(const std::string &utc, long seconds)
{
    std::tm t{};
    if (std::sscanf(utc.c_str(), "%d-%d-%d %d:%d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
                    &t.tm_sec) != 6)
        return {};
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    const std::time_t shifted = timegm(&t) + seconds;
    std::tm out{};
    gmtime_r(&shifted, &out);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &out);
    return text;
}

CSUIEdit *Edit(CUserMgrDlg &d, int id) { return static_cast<CSUIEdit *>(d.PropertyPage()->Control(id)); }

class UserMgrE2E : public e2e::CoreWallE2E {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC-8", 1);
        tzset();
        uitest::App();
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        InitTVKExplorerHelper();
        master.seedSql += qsvtest::SeedUserSql("keeper", "keeper-pass", true, {"admin-users"}) + "\n";
        ASSERT_NO_FATAL_FAILURE(CoreWallE2E::SetUp());
        // The resource plug-ins of the client program give the store its
        // master-backed agents; here the test does (the store owns them).
        for (int type : {RT_USER, RT_WALL, RT_SIGNAL, RT_GROUP, RT_MODE, RT_PLAN})
            RegisterLocalResourceAgent(new CTVKResourceAgent(type));
        ASSERT_NO_FATAL_FAILURE(ProbeUntilPushesArrive(probes, [](const std::function<bool()> &d, int ms) { Spin(d, ms); }));
        host = std::make_unique<WallViewTestHost>();
        host->show();
        CUserMgrModule &module = CUserMgrModule::GetInstance();
        module.SetImageFolderForTest(PLEXA_RUNTIME_DIR L"");
        // The tile opens the dialog without a modal loop of its own, so the
        // test drives it; the entry's opener runs the same dialog modally.
        module.SetOpener([this] {
            dialog = std::make_unique<CUserMgrDlg>(host.get());
            dialog->ask = [this](const std::wstring &text, const std::wstring &, unsigned) {
                asked.push_back(text);
                return answer;
            };
            if (!realResultWindow)
                dialog->showResult = [this](std::uint64_t status, const std::list<RESOURCE_ERROR_INFO> &) {
                    results.push_back(status);
                };
            dialog->show();
            dialog->PropertyPage()->SetRefusal([this](const std::wstring &key, int) { refusals.push_back(key); });
        });
        module.SetCloser([this] { dialog.reset(); });
        EXPLORER_HOST_INFO info;
        info.mainWnd = host.get();
        ASSERT_EQ(module.Start(&info), 1);
        InvokeTVKEvent2(&EVENT_MAIN_WND_CREATED, nullptr, nullptr);
    }
    void TearDown() override
    {
        CUserMgrModule::GetInstance().Stop();
        dialog.reset();
        host.reset();
        probes.clear();
        CoreWallE2E::TearDown();
        UninitTVKExplorerHelper();
        unsetenv("TZ");
        tzset();
    }
    CUserMgrDlg &PressTile()
    {
        const int tile = host->ToolbarButtonIndex(Text(L"IDD_DIALOG_USER"));
        EXPECT_GE(tile, 0);
        host->ClickToolbarButton(tile);
        EXPECT_TRUE(dialog != nullptr);
        EXPECT_TRUE(Spin([&] { return dialog->Selected() != nullptr && !dialog->Worker().Busy(); }));
        return *dialog;
    }
    CUserMgrDlg::Entry *Other(CUserMgrDlg &d, const std::wstring &name)
    {
        for (const auto &e : d.OtherAccounts())
            if (e.account->name == name)
                return const_cast<CUserMgrDlg::Entry *>(&e);
        return nullptr;
    }
    bool Idle(CUserMgrDlg &d) { return Spin([&] { return !d.Busy() && !d.Worker().Busy(); }); }
    // Adds "op1" (password "op1-pass", level 1) with an area over column 1
    // of the demo wall and "Demo input 5" ticked.
    void AddOp1(CUserMgrDlg &d)
    {
        d.OnAddUser();
        Edit(d, IDC_EDIT_USER)->setText("op1");
        Edit(d, IDC_EDIT_PASSWD)->setText("op1-pass");
        CUserPriorityPage *rights = d.RightsPage();
        d.Tabs()->SelectTab(d.Tabs()->GetTabHandleByIndex(1));
        rights->ShowKind(0);
        rights->ChooseOption(0, kOptionCustom);
        ASSERT_GT(rights->WallList()->count(), 0);
        rights->WallList()->setCurrentRow(0);
        ASSERT_TRUE(Spin([&] { return !rights->Grid().grid.isEmpty(); }));
        const WallGrid &g = rights->Grid();
        const QPoint cell(g.grid.left() + g.cellWidth + g.cellWidth / 2, g.grid.top() + g.cellHeight / 2);
        rights->DrawArea(cell, cell);
        ASSERT_EQ(rights->Areas().size(), 1u);
        rights->ShowKind(1);
        rights->ChooseOption(1, kOptionCustom);
        CResourceTreeCtrl *signalTree = rights->Tree(0);
        ASSERT_TRUE(Spin([&] { return signalTree->ItemOf(e2e::kE2eSignal) != nullptr; }));
        QTreeWidgetItem *item = signalTree->ItemOf(e2e::kE2eSignal);
        signalTree->RecordToggle(item);
        item->setCheckState(0, Qt::Checked);
    }
    std::unique_ptr<WallViewTestHost> host;
    std::unique_ptr<CUserMgrDlg> dialog;
    std::vector<std::unique_ptr<qsvtest::MasterClient>> probes;
    std::vector<std::wstring> asked, refusals;
    std::vector<std::uint64_t> results;
    int answer = ui::IDNO;
    bool realResultWindow = false; // the dialog's own result window, not the test's record
};

} // namespace

TEST_F(UserMgrE2E, TheAdministratorAddsModifiesAndDeletesAnAccount)
{
    CUserMgrDlg &d = PressTile();
    EXPECT_EQ(d.SelectedId(), L"RT_USER.admin");
    EXPECT_NE(d.CurrentButton()->text().toStdWString().find(L"admin"), std::wstring::npos);
    const size_t before = d.OtherAccounts().size(); // the seeded keeper
    EXPECT_EQ(Other(d, L"op1"), nullptr);
    ASSERT_NO_FATAL_FAILURE(AddOp1(d));
    ASSERT_TRUE(d.Selected() != nullptr);
    ASSERT_FALSE(d.Busy());
    ASSERT_TRUE(d.ApplyChanges(false));
    ASSERT_TRUE(Idle(d));
    EXPECT_TRUE(results.empty());
    // The push brings the button; it becomes the selection.
    ASSERT_TRUE(Spin([&] { return Other(d, L"op1") != nullptr; }));
    EXPECT_EQ(d.OtherAccounts().size(), before + 1);
    EXPECT_TRUE(Spin([&] { return Other(d, L"op1")->button->GetCheck(); }));
    const std::wstring id = Other(d, L"op1")->account->oid;
    EXPECT_EQ(id.rfind(L"RT_USER.", 0), 0u);
    EXPECT_EQ(id.size(), 8u + 36u);
    // The second client reads what the master stored.
    qsvtest::MasterClient &second = *probes.back();
    const std::string uid(id.begin(), id.end());
    qsvtest::Reply wall = second.Request(0x1014, handlertest::Req("<item type=\"RT_WALL\"><user>" + uid + "</user></item>"));
    EXPECT_EQ(qsvtest::ElementText(wall.xml, "startcol"), std::optional<std::string>("1")) << wall.xml;
    EXPECT_EQ(qsvtest::ElementText(wall.xml, "endcol"), std::optional<std::string>("1")) << wall.xml;
    EXPECT_EQ(qsvtest::ElementText(wall.xml, "startrow"), std::optional<std::string>("0")) << wall.xml;
    qsvtest::Reply signal =
        second.Request(0x1014, handlertest::Req("<item type=\"RT_SIGNAL\"><user>" + uid + "</user></item>"));
    EXPECT_NE(signal.xml.find("RT_SIGNAL.e2e-in5"), std::string::npos) << signal.xml;
    EXPECT_TRUE(LogsIn(master.port, "op1", "op1-pass"));

    // Modify: level 2, the wall areas reset; the stored password stays.
    // The modify button asks for a new password; a change without one is
    // the page's modify form without the password rows (the hidden check
    // box's state), as an administrator changing only the level uses it.
    ASSERT_TRUE(Spin([&] { return d.Selected() && d.Selected()->oid == id && !d.Worker().Busy(); }));
    // The rights page first: what it loads is in before the edits are made.
    CUserPriorityPage *rights = d.RightsPage();
    ASSERT_TRUE(Idle(d));
    d.PropertyPage()->SetUser(2, d.Selected(), false, false);
    for (int i = 0; i < d.PropertyPage()->LevelList()->count(); ++i)
        if (d.PropertyPage()->LevelList()->itemData(i).toInt() == 2)
            d.PropertyPage()->LevelList()->setCurrentIndex(i);
    ASSERT_TRUE(Idle(d));
    rights->ShowKind(0);
    rights->WallList()->setCurrentRow(0);
    rights->ResetSelectedWall();
    EXPECT_EQ(rights->Option(0), kOptionNone);
    ASSERT_TRUE(d.ApplyChanges(false));
    ASSERT_TRUE(Idle(d));
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(LogsIn(master.port, "op1", "op1-pass")) << "an empty password keeps the stored one";
    // The account and its rights go in two requests, one after the other's
    // answer: the master is read until the change is there.
    qsvtest::Reply listed;
    EXPECT_TRUE(Spin([&] {
        listed = second.Request(0x2004, handlertest::Req("<item type=\"RT_USER\" detail=\"true\"/>"));
        return listed.xml.find("<priority>2</priority>") != std::string::npos;
    })) << listed.xml;

    // Delete: No sends nothing; Yes deletes and the button goes with the push.
    answer = ui::IDNO;
    d.OnDeleteUser();
    ASSERT_TRUE(Idle(d));
    EXPECT_TRUE(LogsIn(master.port, "op1", "op1-pass"));
    answer = ui::IDYES;
    d.OnDeleteUser();
    ASSERT_TRUE(Idle(d));
    EXPECT_TRUE(Spin([&] { return Other(d, L"op1") == nullptr; }));
    EXPECT_FALSE(LogsIn(master.port, "op1", "op1-pass"));
}

TEST_F(UserMgrE2E, LoginsShowInTheMachinesZoneAndFollowLogins)
{
    CUserMgrDlg &d = PressTile();
    // The client core and the probes are the administrator's, all from 127.0.0.1: one row.
    ASSERT_TRUE(Spin([&] { return d.LoginPage()->List()->GetItemCount() == 1; }));
    EXPECT_EQ(d.LoginPage()->List()->GetItemText(0, 1), L"admin");
    EXPECT_EQ(d.LoginPage()->List()->GetItemText(0, 2), L"127.0.0.1");
    // The row is the first of the administrator's logins the master lists
    // (one place, one row); its time is the master's UTC time of that login
    // in the machine's zone (UTC+8 here).
    qsvtest::Reply online = probes.back()->Request(0x1004);
    ASSERT_TRUE(online.status && *online.status == qsvtest::Master(0)) << online.xml;
    const std::optional<std::string> stored = FirstLoginTime(online.xml, "admin");
    ASSERT_TRUE(stored) << online.xml;
    const std::string expected = ShiftedTime(*stored, 8 * 3600);
    ASSERT_EQ(expected.size(), 19u) << *stored;
    EXPECT_EQ(d.LoginPage()->List()->GetItemText(0, 3), std::wstring(expected.begin(), expected.end()))
        << "the master stored " << *stored;
    // keeper logs in while the dialog is open: selecting him lists the login.
    qsvtest::MasterClient keeper;
    ASSERT_TRUE(keeper.Connect(master.port));
    ASSERT_EQ(*keeper.Login("keeper", "keeper-pass").status, qsvtest::Master(0));
    ASSERT_NE(Other(d, L"keeper"), nullptr);
    const int fetches = d.OnlineFetches();
    ASSERT_TRUE(Spin([&] { return d.OnlineFetches() > fetches && !d.Worker().Busy(); }));
    d.SelectAccount(ui::GetCtrlId(Other(d, L"keeper")->button));
    ASSERT_TRUE(Spin([&] { return d.LoginPage()->List()->GetItemCount() == 1 &&
                                  d.LoginPage()->List()->GetItemText(0, 1) == L"keeper"; }));
}

TEST_F(UserMgrE2E, WhatTheMasterRefusesIsShownAndNothingChanges)
{
    // keeper holds "admin-users" but is not the administrator.
    LoginAs(L"keeper", L"keeper-pass");
    CUserMgrDlg &d = PressTile();
    EXPECT_EQ(d.RightsPage(), nullptr) << "the rights tab is the administrator's";
    EXPECT_FALSE(d.Button(IDC_ADD)->isEnabled());
    EXPECT_FALSE(d.Button(IDC_DELETE)->isEnabled());
    CUserMgrDlg::Entry *admin = Other(d, L"admin");
    ASSERT_NE(admin, nullptr);
    // The dialog offers him no modify of another account; the apply step is
    // driven on the administrator's record as a client could send it.
    d.SelectAccount(ui::GetCtrlId(admin->button));
    ASSERT_TRUE(Idle(d));
    EXPECT_FALSE(d.Button(IDC_MODIFY)->isEnabled());
    d.PropertyPage()->SetUser(2, d.Selected(), true, false);
    ASSERT_TRUE(d.ApplyChanges(false));
    ASSERT_TRUE(Idle(d));
    // The result window comes once the answer is handed back.
    ASSERT_TRUE(Spin([&] { return !results.empty(); }));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0] & 0xFFFFFFFFu, 0x1012u);
    EXPECT_TRUE(LogsIn(master.port, "admin", "482957"));
}

// What the master or its store refuses in the account dialog, in the real
// result window: the database refusing a new account's row (a trigger in
// the master's own file), in English and in Chinese, and the master refusing
// a holder of "admin-users" the administrator's record. The user log holds
// each failed change with its reason, and nothing is stored.
TEST_F(UserMgrE2E, WhatTheMasterOrItsStoreRefusesSaysWhyIsLoggedAndNothingIsStored)
{
    realResultWindow = true;
    struct Case {
        const char *name;
        const wchar_t *language;
        const wchar_t *words;
    };
    const Case stored[] = {
        {"the store refuses", L"en", L"The resource database could not carry out the request"},
        {"the store refuses, in Chinese", L"chs", L"\u8d44\u6e90\u6570\u636e\u5e93\u65e0\u6cd5\u6267\u884c\u8be5\u8bf7\u6c42"},
    };
    const auto shownWords = [](const wchar_t *words) {
        EXPECT_TRUE(Spin([] { return !uitest::ShownResultWindows().empty(); })) << "no result window";
        const auto shown = uitest::ShownResultWindows();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].summary.find(words), std::wstring::npos) << uitest::Utf8(shown[0].All());
        uitest::CloseResultWindows();
    };
    uitest::CloseResultWindows(); // what earlier tests of the process left open
    {
        CUserMgrDlg &d = PressTile();
        for (const Case &c : stored) {
            SCOPED_TRACE(c.name);
            const std::size_t logged = uitest::FailedUserLogRows(L"COMMAND_ADD_RESOURCE").size();
            uitest::StoreRefusal refusal(uitest::ResourceDb(master.dir.path()), "BEFORE INSERT ON RT_USER");
            ASSERT_TRUE(refusal.Ok()) << refusal.Error();
            {
                uitest::ScopedCodeTexts texts(c.language);
                ASSERT_NO_FATAL_FAILURE(AddOp1(d));
                ASSERT_TRUE(d.ApplyChanges(false));
                ASSERT_TRUE(Idle(d));
                ASSERT_NO_FATAL_FAILURE(shownWords(c.words));
            }
            refusal.Lift();
            const auto rows = uitest::FailedUserLogRows(L"COMMAND_ADD_RESOURCE");
            ASSERT_EQ(rows.size(), logged + 1) << "the failed add is logged";
            std::list<RESOURCE_ERROR_INFO> detail;
            std::wstring xml;
            EXPECT_EQ(static_cast<std::uint32_t>(GetResourceErrorInfoSTL(rows.back().endtime, detail, e2e::kE2eWaitMs, &xml)),
                      0u);
            ASSERT_EQ(detail.size(), 1u) << "the detail names the account: " << uitest::Utf8(xml);
            EXPECT_EQ(detail.front().resource.name, L"op1");
            EXPECT_NE(static_cast<std::uint32_t>(detail.front().status), 0u);
            {
                uitest::ScopedCodeTexts texts(c.language);
                EXPECT_NE(uitest::StatusWords(detail.front().status).find(c.words), std::wstring::npos)
                    << "the row's words: " << uitest::Utf8(uitest::StatusWords(detail.front().status));
            }
            EXPECT_EQ(uitest::StoredRowsWhere(master.dir.path(), "RT_USER", "NAME", L"op1"), 0);
            EXPECT_FALSE(LogsIn(master.port, "op1", "op1-pass"));
            EXPECT_TRUE(d.isVisible()) << "the edits stay to be applied again";
        }
    }

    // keeper holds "admin-users" but is not the administrator: the master
    // refuses him the administrator's record.
    CUserMgrModule::GetInstance().Stop();
    dialog.reset();
    LoginAs(L"keeper", L"keeper-pass");
    EXPLORER_HOST_INFO info;
    info.mainWnd = host.get();
    ASSERT_EQ(CUserMgrModule::GetInstance().Start(&info), 1);
    InvokeTVKEvent2(&EVENT_MAIN_WND_CREATED, nullptr, nullptr);
    CUserMgrDlg &d = PressTile();
    CUserMgrDlg::Entry *admin = Other(d, L"admin");
    ASSERT_NE(admin, nullptr);
    d.SelectAccount(ui::GetCtrlId(admin->button));
    ASSERT_TRUE(Idle(d));
    const std::size_t logged = uitest::FailedUserLogRows(L"COMMAND_MODIFY_RESOURCE").size();
    d.PropertyPage()->SetUser(2, d.Selected(), true, false);
    {
        uitest::ScopedCodeTexts texts(L"en");
        ASSERT_TRUE(d.ApplyChanges(false));
        ASSERT_TRUE(Idle(d));
        ASSERT_NO_FATAL_FAILURE(shownWords(L"The master refused the request; it was not carried out."));
    }
    const auto rows = uitest::FailedUserLogRows(L"COMMAND_MODIFY_RESOURCE");
    ASSERT_EQ(rows.size(), logged + 1) << "the refused change is logged";
    EXPECT_EQ(rows.back().status, qsvtest::Master(0x1012)) << std::hex << rows.back().status;
    std::wstring detail;
    EXPECT_EQ(static_cast<std::uint32_t>(GetErrorXmlStringSTL(rows.back().endtime, detail, e2e::kE2eWaitMs)), 0u);
    EXPECT_NE(detail.find(L"only the administrator changes the administrator"), std::wstring::npos)
        << uitest::Utf8(detail);
    EXPECT_TRUE(LogsIn(master.port, "admin", "482957")) << "the administrator's record is as it was";
}

TEST_F(UserMgrE2E, AnOperatorChangesHisOwnPasswordWithTheOldOne)
{
    master.service->WaitForOutput("Press q", 1000);
    // op2 is added by the administrator's client core first.
    {
        auto op = std::make_shared<USER_RESOURCE>();
        op->oid = L"RT_USER.op2";
        op->type = RT_USER;
        op->name = L"op2";
        op->priority = 1;
        op->allowrepeat = true;
        op->password = L"op2-pass";
        // Custom signals: an apply sends the rights the test hands it.
        op->signaloption = kOptionCustom;
        std::wstring end;
        const TVK_RES_TYPE type = RT_USER;
        ASSERT_EQ(AddResourceSTL(&type, L"", {op.get()}, end, 5000), qsvtest::Master(0));
    }
    LoginAs(L"op2", L"op2-pass");
    CUserMgrDlg &d = PressTile();
    EXPECT_EQ(d.RightsPage(), nullptr) << "two tabs";
    EXPECT_FALSE(d.Button(IDC_ADD)->isEnabled());
    EXPECT_FALSE(d.Button(IDC_DELETE)->isEnabled());
    EXPECT_TRUE(d.Button(IDC_MODIFY)->isEnabled());
    // Renaming himself: the page allows it, the master refuses it.
    d.OnModifyUser();
    QCoreApplication::processEvents();
    d.PropertyPage()->SetUser(2, d.Selected(), false, true);
    Edit(d, IDC_EDIT_USER)->setText("op2-renamed");
    ASSERT_TRUE(d.ApplyChanges(false));
    ASSERT_TRUE(Spin([&] { return !d.Busy(); }));
    // The result window comes once the answer is handed back.
    ASSERT_TRUE(Spin([&] { return !results.empty(); }));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0] & 0xFFFFFFFFu, 0x1012u);
    qsvtest::Reply listed = probes.back()->Request(0x2004, handlertest::Req("<item type=\"RT_USER\" detail=\"true\"/>"));
    EXPECT_EQ(listed.xml.find("op2-renamed"), std::string::npos) << "the account is unchanged";
    struct Case {
        const char *what;
        QString old, fresh;
        bool refused;
        const char *works, *fails;
    };
    const Case cases[] = {
        {"a wrong old password is refused", "wrong-old", "op2-new", true, "op2-pass", "op2-new"},
        {"the right old password changes it", "op2-pass", "op2-new", false, "op2-new", "op2-pass"},
    };
    auto changePassword = [&](const QString &old, const QString &fresh) {
        results.clear();
        d.SelectAccount(IDC_CURRENT);
        ASSERT_TRUE(Idle(d));
        d.OnModifyUser();
        QCoreApplication::processEvents();
        ASSERT_TRUE(d.PropertyPage()->PasswordChange());
        Edit(d, IDC_EDIT_OLD)->setText(old);
        Edit(d, IDC_EDIT_NEW)->setText(fresh);
        Edit(d, IDC_EDIT_CONFIRM)->setText(fresh);
        ASSERT_TRUE(d.ApplyChanges(false));
        ASSERT_TRUE(Idle(d));
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(changePassword(c.old, c.fresh));
        if (c.refused) {
            // The result window comes once the answer is handed back.
            ASSERT_TRUE(Spin([&] { return !results.empty(); }));
            ASSERT_EQ(results.size(), 1u);
            EXPECT_EQ(results[0] & 0xFFFFFFFFu, 0x1012u);
        } else {
            // Accepted: the answer came back (no result window) and this
            // client's session stays logged in.
            EXPECT_TRUE(results.empty()) << std::hex << (results.empty() ? 0 : results[0]);
            EXPECT_TRUE(IsLoggedIn());
        }
        EXPECT_TRUE(LogsIn(master.port, "op2", c.works));
        EXPECT_FALSE(LogsIn(master.port, "op2", c.fails));
    }
    // The client's message connection stayed too: a login is pushed to it
    // and the dialog reads the logins again.
    const int fetches = d.OnlineFetches();
    EXPECT_TRUE(LogsIn(master.port, "op2", "op2-new"));
    ASSERT_TRUE(Spin([&] { return d.OnlineFetches() > fetches && !d.Worker().Busy(); }));
    EXPECT_GE(d.LoginPage()->List()->GetItemCount(), 1);

    // His own rights: the dialog has no rights page for him, the test hands
    // the apply a granted signal. The account request (his own password
    // with the old one) is the master's to accept; the rights request
    // behind it is refused and shown, and nothing of it is stored.
    auto signal = std::make_shared<RESOURCE_RIGHT>();
    signal->type = RT_SIGNAL;
    signal->oids = {e2e::kE2eSignal};
    d.ReplaceRightsPageChanges({signal}, {});
    ASSERT_NO_FATAL_FAILURE(changePassword("op2-new", "op2-third"));
    ASSERT_TRUE(Spin([&] { return !results.empty(); }));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0] & 0xFFFFFFFFu, 0x1012u) << "not allowed to change rights";
    EXPECT_TRUE(LogsIn(master.port, "op2", "op2-third")) << "the account request before it was accepted";
    qsvtest::Reply rights =
        probes.back()->Request(0x1014, handlertest::Req("<item type=\"RT_SIGNAL\"><user>RT_USER.op2</user></item>"));
    ASSERT_TRUE(rights.status) << rights.xml;
    EXPECT_EQ(*rights.status, qsvtest::Master(0)) << rights.xml;
    EXPECT_EQ(rights.xml.find("e2e-in5"), std::string::npos) << rights.xml;
    EXPECT_TRUE(IsLoggedIn());
    for (const char *secret : {"op2-new", "wrong-old", "op2-third"})
        EXPECT_EQ(master.service->Output().find(secret), std::string::npos) << "no password in the master's output";
}

TEST_F(UserMgrE2E, TheMasterStoppedDuringApplyKeepsTheEdits)
{
    CUserMgrDlg &d = PressTile();
    d.OnAddUser();
    Edit(d, IDC_EDIT_USER)->setText("late");
    Edit(d, IDC_EDIT_PASSWD)->setText("late-pass");
    ASSERT_TRUE(master.Stop());
    ASSERT_TRUE(d.ApplyChanges(true));
    EXPECT_TRUE(d.Busy());
    // The GUI thread keeps running while the worker waits for its time-out.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(50);
    ASSERT_TRUE(Spin([&] { return !d.Busy(); }, 30000));
    EXPECT_GT(ticks, 5);
    // The result window comes once the answer is handed back.
    ASSERT_TRUE(Spin([&] { return !results.empty(); }));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_NE(results[0] & 0xFFFFFFFFu, 0u);
    EXPECT_TRUE(d.isVisible()) << "OK keeps the dialog open";
    EXPECT_EQ(Edit(d, IDC_EDIT_USER)->text(), "late") << "the edits stay";
    master.Signal(SIGCONT);
}
