// The outside resource server dialog under the offscreen platform against
// the fake master: the kinds offered before and after the kind label's
// double-click, new ids by kind and values, a blank name refused, modify
// keeping the id with a new record's defaults, a failed description and a
// refused save, and the tree commands that open it.
#include "SignalTestSupport.h"
#include "WmStacking.h"

#include "module/SignalModule.h"
#include "pane/SignalDlg.h"
#include "groups/SignalGroupDlg.h"
#include "servers/DlgLoginZorq.h"
#include "trees/SignalMenus.h"
#include "trees/SignalTreeCtrl.h"

#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>

#include <QComboBox>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <regex>

using namespace signaltest;
using namespace signalplugin;

namespace {

// Used with regex_match, so the whole rest of an id must be one uuid of 8-4-4-4-12 hexadecimal
// digits, in either case.
const std::wregex kUuid(L"[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");

// The description is XML carried as text inside the reply's own XML, so its angle brackets and
// quotes have to become entities, or they would be read as part of the reply.
std::wstring Escape(const std::wstring &xml)
{
    std::wstring out;
    for (wchar_t c : xml)
        out += c == L'<' ? L"&lt;" : c == L'>' ? L"&gt;" : c == L'"' ? L"&quot;" : std::wstring(1, c);
    return out;
}

// The oid also serves as the name, so a grid row can be found by the same word the tests use for
// the value.
std::wstring Item(const wchar_t *oid, const wchar_t *value)
{
    return L"<item oid=\"" + std::wstring(oid) + L"\" name=\"" + oid + L"\" type=\"wstring\" value=\"" + value +
           L"\" ui=\"edit\"/>";
}

// The outside platform's description has a host address and a user, the
// joined system's an address and a port.
std::wstring DescriptionOf(const std::wstring &body)
{
    // The kind is recognised by its key in the request body; a request without "ZORQ." gets the
    // joined system's description. The two share no field, so the rows in the grid show which one
    // was loaded.
    const std::wstring items = body.find(L"ZORQ.") != std::wstring::npos
                                   ? Item(L"HostIp", L"10.1.1.1") + Item(L"User", L"admin")
                                   : Item(L"Address", L"10.2.2.2") + Item(L"Port", L"9000");
    return L"<xml_ui version=\"1\"><param>" + items + L"</param></xml_ui>";
}

class ServerDialog : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        servers = new store_double::TableAgent(RT_3RDRESOURCESERVER);
        // The stored values differ from what a new record or the description would give: order 6,
        // kvmID 4, a section, and port 9100 against the description's 9000. That way a test can
        // tell where a value came from.
        auto stored = std::make_shared<V3RD_RESOURCE_SERVER>();
        stored->oid = L"INTERTVK.stored";
        stored->type = RT_3RDRESOURCESERVER;
        stored->name = L"Other site";
        stored->model = L"INTERTVK.";
        stored->Section = L"kept-section";
        stored->kvmID = 4;
        stored->order = 6;
        stored->extra = {{L"Address", L"10.9.9.9"}, {L"Port", L"9100"}};
        servers->records = {stored};
        RegisterLocalResourceAgent(servers);
        // Answers by request code: 0x2002 asks for a description, 0x2006 adds a server and 0x2007
        // modifies one; other requests succeed. The two flags are read when a request arrives, so
        // a test can change the outcome while a dialog is open.
        master->SetHandler([this](const fake::Received &r) -> std::optional<std::wstring> {
            if (r.header.code == 0x2002) {
                if (failDescriptions)
                    return fake::Reply(fake::MasterStatus(0x1020)); // no right
                return fake::Reply(0, L"<record><item type=\"RT_3RDRESOURCESERVER\"><list><item model=\"common\"><xml>" +
                                          Escape(DescriptionOf(r.body)) + L"</xml></item></list></item></record>");
            }
            if (r.header.code == 0x2006 || r.header.code == 0x2007)
                return refuse ? fake::Reply(fake::MasterStatus(0x1020), L"", L"E.1") : fake::Reply(0); // no right
            return fake::Reply(0);
        });
        // Refused saves are counted here instead of opening a window. Failed descriptions take
        // another way, the dialog's own failure hook.
        ReplaceResourceErrorWindow([this](std::uint64_t, const std::list<RESOURCE_ERROR_INFO> &, int) { ++refusals; });
    }
    // Both hooks can hold references to the fixture or to a test's locals, so they are emptied
    // before those go.
    void TearDown() override
    {
        ReplaceResourceErrorWindow({});
        ReplaceServerDialogOpener({});
        StoreFixture::TearDown();
    }
    // Starts the dialog without exec(), which would block. The hooks are set before OnInitDialog
    // because that already asks for the description, which may fail. On return the dialog is idle
    // and its grid is filled, unless the description failed or no server was found.
    std::unique_ptr<CDlgLoginZorq> Open(int mode, const std::wstring &server, const std::wstring &group)
    {
        auto d = std::make_unique<CDlgLoginZorq>(mode, server, group);
        d->message = [this](const std::wstring &text) { messages.push_back(text); };
        d->failure = [this](std::uint64_t) { ++failures; };
        d->OnInitDialog();
        WaitIdle(*d);
        return d;
    }
    // ASSERT needs a function returning void, hence no result. When the wait runs out, only this
    // helper ends; the calling test goes on with the failure noted.
    static void WaitIdle(CDlgLoginZorq &d) { ASSERT_TRUE(SpinUntil([&] { return !d.Busy(); })); }
    static QStringList Kinds(const CDlgLoginZorq &d)
    {
        QStringList out;
        for (int i = 0; i < d.KindList()->count(); ++i)
            out << d.KindList()->itemText(i);
        return out;
    }
    // Later matches overwrite earlier ones, so the newest body remains; it is empty when no
    // request had the code.
    std::wstring LastBody(std::uint32_t code)
    {
        std::wstring body;
        for (const auto &r : master->Requests())
            if (r.header.code == code)
                body = r.body;
        return body;
    }
    store_double::TableAgent *servers = nullptr;
    std::vector<std::wstring> messages;
    int failures = 0, refusals = 0;
    // Atomic because the master's handler reads them while the test sets them.
    std::atomic<bool> failDescriptions{false}, refuse{false};
};

TEST_F(ServerDialog, AddingOffersTheJoinedSystemUntilTheKindLabelIsDoubleClicked)
{
    auto d = Open(CDlgLoginZorq::kAdd, L"", kRoot);
    EXPECT_EQ(Kinds(*d), QStringList{QStringLiteral("INTERTVK")});
    EXPECT_TRUE(d->KindList()->isEnabled());
    EXPECT_NE(d->Grid()->FindRow(L"Address"), nullptr) << "the joined system's description";
    EXPECT_TRUE(d->OkButton()->isEnabled());

    // A double-click elsewhere reveals nothing.
    d->show();
    QTest::mouseDClick(d->NameEdit(), Qt::LeftButton);
    // A bare spot of the client area, sent to the dialog itself, as are the clicks on the label.
    QTest::mouseDClick(d.get(), Qt::LeftButton, {}, d->Client()->mapTo(d.get(), QPoint(2, 2)));
    EXPECT_EQ(d->KindList()->count(), 1);
    // The label's geometry is relative to the client area, so the point is mapped to the dialog,
    // which receives the double-click.
    const QPoint onLabel = d->Client()->mapTo(d.get(), d->KindLabel()->geometry().center());
    QTest::mouseDClick(d.get(), Qt::LeftButton, {}, onLabel);
    // Revealing selects the other kind, and its description has to arrive before the grid is
    // looked at.
    WaitIdle(*d);
    EXPECT_EQ(Kinds(*d), (QStringList{QStringLiteral("ZORQ"), QStringLiteral("INTERTVK")}));
    EXPECT_EQ(d->KindList()->currentIndex(), 0) << "the outside platform first and selected";
    EXPECT_NE(d->Grid()->FindRow(L"HostIp"), nullptr) << "its description loaded";
    // The rows of the kind shown before are replaced, not added to.
    EXPECT_EQ(d->Grid()->FindRow(L"Address"), nullptr);
    std::filesystem::create_directories(PLEXA_RUNTIME_DIR "/../artifacts/signal");
    d->grab().save(QStringLiteral(PLEXA_RUNTIME_DIR "/../artifacts/signal/server_dialog.png"));
    // Once revealed it stays: a second double-click changes nothing.
    QTest::mouseDClick(d.get(), Qt::LeftButton, {}, onLabel);
    WaitIdle(*d);
    EXPECT_EQ(d->KindList()->count(), 2);
}

TEST_F(ServerDialog, NewIdsAreTheKindsKeyHostIpWhenGivenAndAFreshUuid)
{
    // What counts is whether HostIp is present, not its value: the last row has it empty and still
    // gets the longer prefix, while a record with just a User gets the short one.
    struct Case {
        const wchar_t *key;
        std::map<std::wstring, std::wstring> extra;
        const wchar_t *prefix;
    } cases[] = {{L"ZORQ.", {{L"HostIp", L"1.2.3.4"}}, L"ZORQ.HostIp."},
                 {L"ZORQ.", {{L"User", L"u"}}, L"ZORQ."},
                 {L"INTERTVK.", {}, L"INTERTVK."},
                 {L"INTERTVK.", {{L"HostIp", L""}}, L"INTERTVK.HostIp."}};
    for (const auto &c : cases) {
        // Made twice from the same input, because a new server must not take the id of another.
        const std::wstring a = CDlgLoginZorq::NewServerId(c.key, c.extra), b = CDlgLoginZorq::NewServerId(c.key, c.extra);
        const std::wstring prefix = c.prefix;
        // rfind from position 0 finds the prefix only at the very start. It is asserted because
        // the next line cuts the prefix off by its length.
        ASSERT_EQ(a.rfind(prefix, 0), 0u) << QString::fromStdWString(a).toStdString();
        EXPECT_TRUE(std::regex_match(a.substr(prefix.size()), kUuid)) << QString::fromStdWString(a).toStdString();
        EXPECT_NE(a, b);
    }
}

TEST_F(ServerDialog, AnOutsidePlatformWithAHostGetsAHostIdAndIsAddedIntoTheGroup)
{
    auto d = Open(CDlgLoginZorq::kAdd, L"", L"RT_GROUP.target");
    // Calls the reveal directly; the double-click that leads to it has its own test.
    d->RevealPlatformKind();
    WaitIdle(*d);
    // The blanks around the name are there to be trimmed; the record must hold "Platform one".
    d->NameEdit()->setText(QStringLiteral("  Platform one "));
    d->OnOK();
    EXPECT_FALSE(d->OkButton()->isEnabled()) << "disabled until the answer";
    d->OnOK(); // a second OK while the first save runs sends nothing
    // Saves() counts finished saves, refused ones included, so it marks the end of the request and
    // not its success.
    ASSERT_TRUE(SpinUntil([&] { return d->Saves() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(SentOf(0x2006), 1u);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    // Stops the test before the record is dereferenced.
    ASSERT_NE(d->Sent(), nullptr);
    const V3RD_RESOURCE_SERVER &sent = *d->Sent();
    EXPECT_EQ(sent.oid.rfind(L"ZORQ.HostIp.", 0), 0u) << QString::fromStdWString(sent.oid).toStdString();
    // 12 is the length of "ZORQ.HostIp.", so what follows must be the uuid alone.
    EXPECT_TRUE(std::regex_match(sent.oid.substr(12), kUuid));
    EXPECT_EQ(sent.name, L"Platform one");
    EXPECT_EQ(sent.model, L"ZORQ.");
    EXPECT_EQ(sent.type, RT_3RDRESOURCESERVER);
    // Nothing was typed into the grid, so the values are exactly the two the description came
    // with.
    EXPECT_EQ(sent.extra, (std::map<std::wstring, std::wstring>{{L"HostIp", L"10.1.1.1"}, {L"User", L"admin"}}));
    const std::wstring body = LastBody(0x2006);
    // The group is no field checked in the record above; the body shows that it travels with the
    // new server.
    for (const std::wstring &part : {sent.oid, std::wstring(L"RT_GROUP.target"), std::wstring(L"10.1.1.1")})
        EXPECT_NE(body.find(part), std::wstring::npos) << QString::fromStdWString(body).toStdString();
}

TEST_F(ServerDialog, ABlankNameIsRefusedWithItsMessageAndNothingIsSent)
{
    auto d = Open(CDlgLoginZorq::kAdd, L"", kRoot);
    // Three blanks are trimmed to nothing and count as no name.
    d->NameEdit()->setText(QStringLiteral("   "));
    // The name is checked before anything is sent, so the message is there as soon as OnOK returns
    // and no wait is needed.
    d->OnOK();
    // The language text of 7007, in whatever language the texts were read.
    EXPECT_EQ(messages, (std::vector<std::wstring>{TextOr(L"7007", L"目标名不能为空！").toStdWString()}));
    for (const char *code : {"en", "chs", "cht"}) {
        QFile file(QStringLiteral(PLEXA_RUNTIME_DIR "/lang/QCL_SignalPlugin_%1.xml").arg(QLatin1String(code)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << code;
        EXPECT_TRUE(file.readAll().contains("oid=\"7007\"")) << code << " holds the text";
    }
    // Neither a request nor a result: the user can type a name and press OK again.
    EXPECT_EQ(SentOf(0x2006), 0u);
    EXPECT_EQ(d->result(), 0) << "stays open";
}

TEST_F(ServerDialog, ModifyKeepsTheIdAndSendsANewRecordsOrderAndSection)
{
    auto d = Open(CDlgLoginZorq::kModify, L"INTERTVK.stored", kRoot);
    EXPECT_EQ(d->NameEdit()->text(), QStringLiteral("Other site"));
    // Modify offers both kinds from the start, without the double-click, but the list is locked,
    // as the kind is part of the id that must be kept.
    EXPECT_EQ(Kinds(*d), QStringList{QStringLiteral("ZORQ")} << QStringLiteral("INTERTVK"));
    EXPECT_EQ(d->KindList()->currentText(), QStringLiteral("INTERTVK")) << "the stored kind";
    EXPECT_FALSE(d->KindList()->isEnabled());
    // The description says 9000 and the stored record 9100; the stored value has to win, or saving
    // would reset the server's settings.
    std::wstring port;
    d->Grid()->GetData(L"Port", port);
    EXPECT_EQ(port, L"9100") << "the stored values over the description's";
    d->NameEdit()->setText(QStringLiteral("Renamed site"));
    d->OnOK();
    ASSERT_TRUE(SpinUntil([&] { return d->Saves() == 1; }));
    EXPECT_EQ(d->result(), QDialog::Accepted);
    ASSERT_EQ(SentOf(0x2007), 1u);
    const V3RD_RESOURCE_SERVER &sent = *d->Sent();
    EXPECT_EQ(sent.oid, L"INTERTVK.stored");
    // The record sent is a new one with the old id, so order 6, the section and kvmID 4 are
    // replaced by the defaults -1, empty and 0.
    EXPECT_EQ(sent.order, -1);
    EXPECT_TRUE(sent.Section.empty());
    EXPECT_EQ(sent.kvmID, 0u);
    const std::wstring body = LastBody(0x2007);
    EXPECT_NE(body.find(L"INTERTVK.stored"), std::wstring::npos);
    EXPECT_NE(body.find(L"Renamed site"), std::wstring::npos);
    // Looks into the body as well, since the record alone does not show what was written into the
    // request.
    EXPECT_EQ(body.find(L"kept-section"), std::wstring::npos) << QString::fromStdWString(body).toStdString();

    // Viewing shows the same and sends nothing.
    auto view = Open(CDlgLoginZorq::kView, L"INTERTVK.stored", kRoot);
    EXPECT_EQ(view->NameEdit()->text(), QStringLiteral("Other site"));
    // OK and the name are both disabled, so viewing offers no way to save.
    EXPECT_FALSE(view->OkButton()->isEnabled());
    EXPECT_FALSE(view->NameEdit()->isEnabled());
    // A server the store does not know: empty controls, no kinds, OK inert.
    auto missing = Open(CDlgLoginZorq::kModify, L"INTERTVK.gone", kRoot);
    EXPECT_TRUE(missing->NameEdit()->text().isEmpty());
    EXPECT_EQ(missing->KindList()->count(), 0);
    missing->NameEdit()->setText(QStringLiteral("x"));
    missing->OnOK();
    // Still the one request of the first modify: a name alone does not make OK send for an unknown
    // server.
    EXPECT_EQ(SentOf(0x2007), 1u);
}

// Double clicks on the name label copy the server's id (left) or its id,
// three tabs and its name (right); elsewhere they empty the clipboard.
TEST_F(ServerDialog, TheNameLabelsDoubleClicksCopyTheIdAndName)
{
    auto d = Open(CDlgLoginZorq::kModify, L"INTERTVK.stored", kRoot);
    d->show();
    const QPoint onName = d->Client()->mapTo(d.get(), d->NameLabel()->geometry().center());
    // Two pixels from the left and three above the lower edge, away from the name label.
    const QPoint elsewhere = d->Client()->mapTo(d.get(), QPoint(2, d->Client()->height() - 3));
    struct Case {
        Qt::MouseButton button;
        QPoint at;
        const wchar_t *clipboard;
    } cases[] = {{Qt::LeftButton, onName, L"INTERTVK.stored"},
                 {Qt::RightButton, onName, L"INTERTVK.stored\t\t\tOther site"},
                 {Qt::LeftButton, elsewhere, L""}};
    for (const auto &c : cases) {
        // Filled beforehand so that an emptied clipboard can be told from one left alone, which
        // the last case depends on.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::mouseDClick(d.get(), c.button, {}, c.at);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdWString(), c.clipboard) << c.button;
    }
    // Both kinds were there from the start in this mode, and the double-clicks changed nothing
    // about that.
    EXPECT_EQ(d->KindList()->count(), 2) << "no reveal outside add mode";
}

TEST_F(ServerDialog, AFailedDescriptionShowsTheFailureWindowAndARefusedSaveKeepsTheDialog)
{
    // Set before Open, because the description is requested while the dialog starts.
    failDescriptions = true;
    auto d = Open(CDlgLoginZorq::kAdd, L"", kRoot);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(d->Grid()->FindRow(L"Address"), nullptr) << "the grid stays empty";
    // From here descriptions would succeed again and saves are refused, so the two failures are
    // counted apart.
    failDescriptions = false;
    refuse = true;
    d->NameEdit()->setText(QStringLiteral("site"));
    d->OnOK();
    ASSERT_TRUE(SpinUntil([&] { return d->Saves() == 1; }));
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(d->result(), 0) << "stays open";
    // OK was disabled while the save ran; it must come back after a refusal, with the name kept,
    // so that the user can try again.
    EXPECT_TRUE(d->OkButton()->isEnabled());
    EXPECT_EQ(d->NameEdit()->text(), QStringLiteral("site"));
}

// Under a real window manager, the signal-server and signal-group dialogs
// modal over the main window, as the group tree runs them: the result window
// of a request the master refuses while one is up is mapped above it, where
// the administrator sees it, not below the main window. A refused server
// save (the per-resource window), a description the master could not give
// for the kind the label's double-click reveals (the generic window), and a
// refused group save. Skipped without openbox or an X display (the
// program's _wm ctest entry has both).
TEST_F(ServerDialog, UnderAWindowManagerEachResultWindowIsAboveItsDialog)
{
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    // SetUp replaced the result window with a counter, but this test needs the real one on the
    // screen.
    ReplaceResourceErrorWindow({}); // the real result windows
    QWidget mainWindow;
    // Goes no further when the helper itself met a fatal failure, since the stacking is measured
    // against this window.
    ASSERT_NO_FATAL_FAILURE(uitest::ShowMainWindow(mainWindow));

    // Declared outside the cases because the functions below refer to them. One case fills just
    // one of them; the other stays null.
    std::unique_ptr<CDlgLoginZorq> server;
    std::unique_ptr<CSignalGroupDlg> group;
    // The failure hook is left unset, unlike in Open, so that a failed description opens its real
    // window.
    const auto openServer = [&]() -> QWidget * {
        server = std::make_unique<CDlgLoginZorq>(CDlgLoginZorq::kAdd, L"", kRoot);
        server->message = [this](const std::wstring &text) { messages.push_back(text); };
        server->setWindowModality(Qt::ApplicationModal); // as exec() runs it
        server->show();
        // The first description has to be in before a case sets its flag, so that just the request
        // made by the case fails.
        WaitIdle(*server);
        return server.get();
    };
    struct Case {
        const char *name;
        std::function<QWidget *()> open; // the dialog, shown modal
        std::function<void()> act;
    };
    // Opening and acting are kept apart because the dialog must already be up, modal, when the
    // refusal arrives; the flag is therefore set inside the action.
    const Case cases[] = {
        {"signal_server_refused_save", openServer,
         [&] {
             server->NameEdit()->setText(QStringLiteral("site"));
             refuse = true;
             server->OnOK();
         }},
        {"signal_server_refused_description", openServer,
         [&] {
             failDescriptions = true;
             QTest::mouseDClick(server.get(), Qt::LeftButton, {},
                                server->Client()->mapTo(server.get(), server->KindLabel()->geometry().center()));
         }},
        {"signal_group_refused_save",
         [&]() -> QWidget * {
             group = std::make_unique<CSignalGroupDlg>(CSignalGroupDlg::kAdd, kRoot, L"");
             group->setWindowModality(Qt::ApplicationModal);
             group->show();
             return group.get();
         },
         [&] {
             group->NameEdit()->setText(QStringLiteral("refused"));
             refuse = true;
             group->OnSave(false);
         }},
    };
    for (const Case &c : cases) {
        // Adds the name of the case to any failure below, as the three share the same checks.
        SCOPED_TRACE(c.name);
        QWidget *d = c.open();
        uitest::ExpectResultWindowAbove<CErrorDlg>(d, &mainWindow, c.act,
                                                   QString::fromLatin1(c.name) + QStringLiteral(".png"));
        // The request must be over before the flags are cleared, or it could still be answered as
        // a success. The null checks pass over the dialog this case did not open.
        EXPECT_TRUE(SpinUntil([&] { return (!server || !server->Busy()) && (!group || group->Saves() == 1); }));
        EXPECT_TRUE(d->isVisible()) << "a refusal keeps the dialog open";
        refuse = false;
        failDescriptions = false;
        // Both are modal to the whole application, so one left open would block the next case's
        // dialog.
        server.reset();
        group.reset();
    }
}

// The group tree's add-server command on a group, view and modify on a
// server node; nothing on an outside platform's group.
TEST_F(ServerDialog, TheTreeCommandsOpenTheDialog)
{
    // The platform's group is told from an ordinary one by its id, which begins with "ZORQ."; its
    // name plays no part.
    agent->byGroup[kRoot] = {Group(L"G", L"G"), Server(L"INTERTVK.stored", L"Other site"),
                             Group(L"ZORQ.RT_GROUP.p", L"Platform group")};
    agent->byGroup[L"G"] = {};
    SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
    std::vector<std::tuple<int, std::wstring, std::wstring>> opened; // kinds, name, ok enabled
    // Takes the place of the modal run: the dialog is initialised, its state noted, and control
    // returns to the tree at once. The hooks keep message windows from opening.
    ReplaceServerDialogOpener([&](CDlgLoginZorq &d) {
        d.message = [](const std::wstring &) {};
        d.failure = [](std::uint64_t) {};
        d.OnInitDialog();
        WaitIdle(d);
        opened.emplace_back(d.KindList()->count(), d.NameEdit()->text().toStdWString(),
                            d.OkButton()->isEnabled() ? L"ok" : L"");
    });
    CSignalDlg pane;
    ASSERT_TRUE(pane.Create());
    pane.StartPane();
    CSignalTreeCtrlVer *tree = pane.SignalTree();
    // The tree loads in the background. No longer loading is not enough, as the root and its
    // children must exist for the lookups below.
    ASSERT_TRUE(SpinUntil([&] { return !tree->Loading() && tree->RootItem() && tree->RootItem()->childCount() > 0; }));
    // Looks by the text shown among the root's direct children and gives null when there is none,
    // which the assertion below catches.
    auto child = [&](const QString &name) -> QTreeWidgetItem * {
        for (int i = 0; i < tree->RootItem()->childCount(); ++i)
            if (tree->RootItem()->child(i)->text(0) == name)
                return tree->RootItem()->child(i);
        return nullptr;
    };
    // Sets the selection, the current item and the clicked resource to the same node, so a command
    // acts on it whichever of them it reads. The old selection is cleared first so that two nodes
    // are never selected together.
    auto select = [&](QTreeWidgetItem *item) {
        tree->ClearSelection();
        tree->SelectItemsEx(item, true);
        tree->setCurrentItem(item);
        tree->SetClicked(item, CSignalTreeCtrlVer::ItemData(item)->resource);
    };
    QTreeWidgetItem *g = child(QStringLiteral("G")), *server = child(QStringLiteral("Other site")),
                    *platform = child(QStringLiteral("Platform group"));
    ASSERT_TRUE(g && server && platform);
    select(g);
    tree->OnCommand(ID_SV_3RD);
    select(platform);
    tree->OnCommand(ID_GT_3RD);
    select(server);
    tree->OnCommand(ID_SV_VIEW);
    tree->OnCommand(ID_SV_MODIFY);
    // Four commands were sent but three dialogs opened. The count is asserted because the entries
    // are then read by index.
    ASSERT_EQ(opened.size(), 3u) << "nothing for the outside platform's group";
    EXPECT_EQ(opened[0], std::make_tuple(1, std::wstring(), std::wstring(L"ok"))) << "add: the joined system alone";
    // Viewing and modifying differ only in the last value: OK is disabled for viewing, which is
    // noted as an empty text.
    EXPECT_EQ(opened[1], std::make_tuple(2, std::wstring(L"Other site"), std::wstring())) << "view";
    EXPECT_EQ(opened[2], std::make_tuple(2, std::wstring(L"Other site"), std::wstring(L"ok"))) << "modify";
}

} // namespace
