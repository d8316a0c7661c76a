// The main menu and the session's end without a master: the program's
// default menu description, the frame's menu commands and pop-ups, the flat
// cursor menu (drawn onto an image), the exit tracking dialog, the reasons
// of WM_USER_QUIT and a reconnection that fails.
#include "ExplorerTestSupport.h"

#include "app/ExplorerApp.h"
#include "app/AppDialogs.h"
#include "app/MainMenu.h"
#include "app/Profile.h"
#include "app/Timings.h"
#include "chrome/SWMenu.h"
#include "dialogs/CubeSynConfigDlg.h"
#include "dialogs/DlgExitEventTracking.h"
#include "frame/MainFrame.h"
#include "frame/SessionListeners.h"
#include "frame/PowerEvents.h"
#include "options/SystemOptDlg.h"
#include "app/RestartSnapshot.h"

#include <devtest/children.h>

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/HostApi.h>
#include <QCL_PlexaExplorerHelper/HostMessages.h>
#include <QCL_PlexaExplorerHelper/MessageDispatch.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/OnlineUser.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include <plexa_os/FileLock.h>
#include <plexa_os/Library.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_SoftwareUI/SUIStatic.h>

#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>
#include <QPainter>
#include <QPlainTextEdit>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

namespace {

using explorertest::App;
using explorertest::IsolatedDirs;
using explorertest::MessageBoxAnswer;

// Lists the ids of the entries directly under menu node 1, in menu order, so tests can compare
// both membership and position. With no menu manager or a failed copy the list is empty, and a
// comparison fails instead of crashing.
std::vector<std::uint32_t> FirstLevelIds()
{
    MenuNode root;
    std::vector<std::uint32_t> ids;
    if (CVMenuManager *tree = CMainMenuManager::Instance().GetMenuManager(); tree && tree->CopyMenu(1, &root))
        for (const MenuNode &c : root.children)
            ids.push_back(c.id);
    return ids;
}

// Looks an entry up by id and by the host's key together, because a plug-in may place an item
// under an id the host uses too. The result 0 also means "no such host entry", so the tests
// compare with non-zero states.
std::uint32_t StateOf(std::uint32_t id)
{
    MenuNode root;
    if (CVMenuManager *tree = CMainMenuManager::Instance().GetMenuManager(); tree && tree->CopyMenu(1, &root))
        for (const MenuNode &c : root.children)
            if (c.id == id && c.key == kLocalPluginKey)
                return c.state;
    return 0;
}

// Waits (serving events, sleeping between them) until `done` holds, at most
// `ms`; the timer wakes it for what other threads change without an event.
bool WaitFor(const std::function<bool()> &done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    QTimer wake;
    wake.start(2);
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // The condition is asked once more after the loop: the last pass of events may have fulfilled
    // it just as the time ran out, and that still counts as success.
    return done();
}

// Gives the first visible top-level widget of the wanted type, or null. Hidden dialogs of the type
// are passed over, since a closed dialog can stay in Qt's list for as long as its object lives.
// With several open it promises no particular one.
template <class Dialog> Dialog *OpenDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<Dialog *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// Rejects the next dialog of a type when it shows; remembers that it did.
template <class Dialog> struct DialogCloser {
    // Set before the dialog is rejected, so it already holds when a modal command returns to the
    // test.
    bool seen = false;
    QTimer timer;
    // Polls from a timer because a modal dialog keeps the calling test inside its own event loop,
    // where timers still fire. Must be created before the command that opens the dialog. The
    // lambda keeps `this`, so the object must stay where it is; the connection ends with the timer
    // member. It goes on rejecting dialogs of the type for as long as it lives.
    DialogCloser()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (Dialog *d = OpenDialog<Dialog>()) {
                seen = true;
                d->reject();
            }
        });
        timer.start();
    }
};

// The frame with its caption hooks reachable.
class TestFrame : public CMainFrame {
public:
    using CMainFrame::CMainFrame;
    void ClickSettings(QPoint at) { OnClickSetBtn(at); }
    // `hidden` is the state wanted, not the present one: true puts the tool bar away and false
    // brings it back.
    void ClickShowHideTools(bool hidden) { OnClickSHToolBtn(QPoint(), hidden); }
};

// Compares channel by channel, as smoothed text seldom has the pure colour. With the default
// tolerance, 215 in each channel still passes for white (255 - 215 = 40), while 214 in a single
// channel does not.
bool uitestNear(QRgb a, QRgb b, int tolerance = 40)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Shared set-up of the cases that need the menu, the connection and the events. It starts neither
// menu nor frame itself: a case calls InitMenu with the rights it wants and then CreateFrame,
// after preparing whatever files or profile values these should find.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        // The timings are shared by the whole process, so this value outlasts the case.
        explorer::GetTimings().splashPauseMs = 0;
        InitTVKExplorerHelper();
        InitConnection(&CPlexaExplorerApp::ConnectionEventEntry, 0);
        InitEventManager();
        ResetPluginManagerForTest(); // the plug-in lists of earlier cases are forgotten
        InitPluginManager();
        // Only the path is worked out here. Nothing is read from it until InitMenu, which lets a
        // case put its own contextmenu.xml there or leave the folder empty.
        menuFolder = CMainMenuManager::MenuFolder(dirs.ProgramDir().toStdWString());
    }
    // The hooks go first: they are lambdas that mostly hold references to locals of the test body,
    // which no longer exist here, and closing the frame must not reach them. The frame goes before
    // the menu manager and the application's resources that it works with.
    void TearDown() override
    {
        CMainFrame::ReplaceRestartStarter({});
        xmlmenu::SetTrackHook({});
        CSUIMenu::ReplaceMenuTracking({});
        // Several cases close and release the frame themselves, so it may be null by now.
        if (frame) {
            frame->SetQuitFlag(true);
            frame->close();
            frame.reset();
        }
        CMainMenuManager::WithdrawEvents();
        CMainMenuManager::Instance().Uninit();
        CMainMenuManager::ReplaceAdministratorRight({});
        app.FreeAllResourceBeforeExit();
    }
    // The right is replaced before Init so that the menu is built with it from the start. Calling
    // this again after Uninit gives the same case a menu for another right.
    void InitMenu(bool admin)
    {
        CMainMenuManager::ReplaceAdministratorRight([admin] { return admin; });
        CMainMenuManager::Instance().Init(menuFolder);
        CMainMenuManager::SubscribeEvents();
    }
    void CreateFrame()
    {
        // This password is what the restart cases later expect to find in the snapshot handed to
        // the next instance.
        frame = std::make_unique<TestFrame>(L"secret");
        // A failed ASSERT in a helper leaves only the helper, not the test that called it; the
        // frame then exists but has not been shown.
        ASSERT_TRUE(frame->Create(dirs.ProgramDir().toStdWString()));
        frame->show();
    }
    // Queues the message as other parts of the program do and serves the events before returning.
    // The second pass takes what the message's handler queued in its turn, so callers can check
    // the result at once.
    void Post(unsigned message, std::uintptr_t w, std::intptr_t l)
    {
        ui::PostMessage(frame.get(), message, w, l);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Declared first, so it is built before the application object and destroyed after it: the
    // folders exist for as long as the application and the frame can use them.
    IsolatedDirs dirs;
    CPlexaExplorerApp app;
    std::wstring menuFolder;
    std::unique_ptr<TestFrame> frame;
};

// ---- The default description ---------------------------------------------------------------

TEST_F(SessionTest, TheDefaultMainMenuFollowsTheUsersRightsAndIsWrittenOnce)
{
    struct Case {
        bool admin;
        std::vector<std::uint32_t> ids;
    };
    // The operator gets 9 of the administrator's 16 entries; 4, 5, 6, 19, 8, 11 and 15 are left
    // out. The order counts as well: 19 stands between 7 and 8, so the entries are not sorted by
    // id.
    for (const Case &c : {Case{false, {2, 3, 7, 12, 13, 14, 16, 17, 18}},
                          Case{true, {2, 3, 4, 5, 6, 7, 19, 8, 11, 12, 13, 14, 15, 16, 17, 18}}}) {
        SCOPED_TRACE(c.admin ? "administrator" : "operator");
        InitMenu(c.admin);
        // False means there was no file to read, so the entries checked next come from the
        // built-in description.
        EXPECT_FALSE(CMainMenuManager::Instance().ReadFromFile());
        EXPECT_EQ(FirstLevelIds(), c.ids);
        MenuNode root;
        ASSERT_TRUE(CMainMenuManager::Instance().GetMenuManager()->CopyMenu(1, &root));
        EXPECT_EQ(root.children[0].text, explorer::Text(L"2"));
        // The line above would also pass if the text were missing on both sides; this one rules
        // that out.
        EXPECT_FALSE(root.children[0].text.empty());
        CMainMenuManager::Instance().Uninit();
        // The whole default (every item, placeholder texts) is written ...
        const std::string file = QString::fromStdWString(menuFolder + L"contextmenu.xml").toStdString();
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file(file.c_str()));
        const pugi::xml_node list = doc.child("result").child("contextmenu").child("mainmenu");
        // The count is 16 in both rounds, also for the operator whose menu showed 9 entries. The
        // file therefore holds the full description, and the rights are applied when the menu is
        // built from it.
        EXPECT_EQ(std::distance(list.children("item").begin(), list.children("item").end()), 16);
        EXPECT_STREQ(list.child("item").attribute("name").value(), "工具栏");
        // ... and read from then on; the next case starts without it.
        QFile::remove(QString::fromStdString(file));
    }
    // A file edited by hand is read and never rewritten.
    QDir().mkpath(QString::fromStdWString(menuFolder));
    // The entry with id 1 names the element `m` through its mark, and that element holds the
    // single item 17. Getting exactly {17} below shows that a file replaces the default as a whole
    // and is not merged with it.
    QFile edited(QString::fromStdWString(menuFolder + L"contextmenu.xml"));
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly));
    edited.write("<result version=\"1\"><contextmenu><Entries><item id=\"1\" name=\"D\" mark=\"m\"/></Entries>"
                 "<m><item id=\"17\" parent=\"1\" pos=\"0\" type=\"1\" name=\"x\" rights=\"user\"/></m></contextmenu></result>");
    edited.close();
    InitMenu(false);
    EXPECT_TRUE(CMainMenuManager::Instance().ReadFromFile());
    EXPECT_EQ(FirstLevelIds(), (std::vector<std::uint32_t>{17}));
    CMainMenuManager::Instance().Uninit();
    QFile again(QString::fromStdWString(menuFolder + L"contextmenu.xml"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // The hand-written text has no XML declaration and no white space between the tags, so a file
    // saved anew with either of them would no longer begin like this.
    EXPECT_TRUE(again.readAll().startsWith("<result version=\"1\"><contextmenu>"));
}

// ---- Plug-ins' items through the events -----------------------------------------------------

std::atomic<int> g_pluginCalls{0};
// Counts the calls and ignores the arguments. The counter is atomic, so the count holds whichever
// thread runs the callback.
void PluginCallback(std::uint32_t, std::uint32_t *, std::uint32_t) { ++g_pluginCalls; }

// The identity under which the test raises its events. Items added with it are listed with a key
// other than kLocalPluginKey, which is how the track hook below picks them out.
constexpr GUID kProbe = {0x11112222, 0x3333, 0x4444, {0x55, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x88}};

// Sends an event as a plug-in would. The record only points to the caller's parameter and lives on
// this stack, so both are valid just for the duration of the call. `size` can be set apart from
// the real size to announce a payload that is too short.
void Raise(const GUID &event, MENU_ITEMS_PARAM *param, std::int32_t size = sizeof(MENU_ITEMS_PARAM))
{
    MONITOR_EVENT record;
    record.event = &event;
    record.sender = &kProbe;
    record.in = param;
    record.inSize = size;
    InvokeTVKEvent(&record);
}

TEST_F(SessionTest, APluginPlacesItsItemsThroughTheEventsAndItsCallbackAloneRuns)
{
    InitMenu(true);
    CreateFrame();
    // The item is aimed at entry 4 and lands before it: 2, 3, 4, ... becomes 2, 3, 13, 4, ...,
    // hence 13 at index 2, 4 at index 3 and 17 entries instead of 16.
    MENU_ITEM_DATA item;
    item.id = 13; // the host's About id: the frame must not run About
    item.text = L"probe";
    item.callback = &PluginCallback;
    MENU_ITEMS_PARAM add;
    add.menuId = 1;
    add.parentId = 1;
    add.targetId = 4;
    add.count = 1;
    add.items = &item;
    Raise(EVENT_MAIN_MENU_ADD_ITEMS, &add, 4); // a short payload is not read
    EXPECT_EQ(FirstLevelIds().size(), 16u);
    Raise(EVENT_MAIN_MENU_ADD_ITEMS, &add);
    std::vector<std::uint32_t> ids = FirstLevelIds();
    // Has to be an ASSERT, because the following lines index into the list.
    ASSERT_EQ(ids.size(), 17u);
    EXPECT_EQ(ids[2], 13u);
    EXPECT_EQ(ids[3], 4u);

    // Chosen in the caption pop-up: the callback runs, the frame does nothing else.
    std::vector<MenuPopupEntry> listed;
    // Stands in for the user's choice. The result is the chosen entry's position counted from 1,
    // and 0 means nothing was chosen, hence i + 1. The entries are copied to `listed` so they can
    // be checked after the pop-up is gone.
    xmlmenu::SetTrackHook([&](CSUIMenu &, const std::vector<MenuPopupEntry> &entries) {
        listed = entries;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].key != kLocalPluginKey)
                return static_cast<int>(i + 1);
        return 0;
    });
    g_pluginCalls = 0;
    // Watches for the About dialog during the click and the wait after it. At one look every 10
    // ms, the 100 ms leave about ten chances to catch it if the frame treated the plug-in's 13 as
    // its own.
    DialogCloser<CAboutDlg> about;
    frame->ClickSettings(QPoint(10, 10));
    QTest::qWait(100);
    EXPECT_EQ(g_pluginCalls.load(), 1);
    EXPECT_FALSE(about.seen);
    // The caption pop-up lists none of the administrator's tools nor the tool bar.
    for (const MenuPopupEntry &e : listed)
        for (std::uint32_t left : {2u, 3u, 4u, 5u, 8u, 9u, 15u, 19u, 1126u, 1127u})
            EXPECT_FALSE(e.key == kLocalPluginKey && e.id == left) << e.id;
    EXPECT_FALSE(listed.empty());

    // The removal names its item by targetId alone, so count is 0. The parameter is static because
    // the lambda returns its address, which has to stay valid after the lambda ends. One entry
    // goes, from 17 back to 16.
    Raise(EVENT_MAIN_MENU_REMOVE_ITEMS, [&] {
        static MENU_ITEMS_PARAM rem;
        rem = add;
        rem.targetId = 13;
        rem.count = 0;
        return &rem;
    }());
    EXPECT_EQ(FirstLevelIds().size(), 16u);
}

// ---- Commands -------------------------------------------------------------------------------

TEST_F(SessionTest, TheToolBarItemFollowsTheToolBarAndTheProfile)
{
    // Must be stored before the frame is created, which takes the tool bar's first state from it.
    explorer::CExplorerProfile::SetString(QStringLiteral("ToolBar"), QStringLiteral("CheckState"), QStringLiteral("0"));
    InitMenu(false);
    CreateFrame();
    // State 1 is the item without its check mark and 3 the item with it; the two follow the tool
    // bar through the whole case.
    EXPECT_EQ(StateOf(2), 1u);
    EXPECT_FALSE(frame->IsToolBarShown());
    frame->OnMenuCommand(2);
    EXPECT_TRUE(frame->IsToolBarShown());
    EXPECT_EQ(StateOf(2), 3u);
    // The caption's show/hide button: the command and "ShowToolBar".
    frame->ClickShowHideTools(true);
    // The button's effect is looked at only after events were served, while OnMenuCommand above
    // shows its effect directly.
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->IsToolBarShown());
    EXPECT_EQ(StateOf(2), 1u);
    std::wstring value;
    GetOidValueFromXML(L"ShowToolBar", value, L"ShowToolBar");
    EXPECT_EQ(value, L"false");
    frame->ClickShowHideTools(false);
    QCoreApplication::processEvents();
    GetOidValueFromXML(L"ShowToolBar", value, L"ShowToolBar");
    EXPECT_EQ(value, L"true");
    EXPECT_TRUE(frame->IsToolBarShown());
    // The bar was shown by the last click, so this toggle hides it. The profile is read after the
    // frame is closed and released, and must then hold "0" for the hidden bar.
    frame->OnMenuCommand(2);
    frame->SetQuitFlag(true);
    frame->close();
    frame.reset();
    EXPECT_EQ(explorer::CExplorerProfile::GetString(QStringLiteral("ToolBar"), QStringLiteral("CheckState")),
              QStringLiteral("0"));
}

TEST_F(SessionTest, CommandsOfTheHostItems)
{
    InitMenu(true);
    CreateFrame();
    // Separators and unknown ids do nothing.
    for (std::uint32_t id : {3u, 6u, 8u, 11u, 16u, 999u}) {
        frame->OnMenuCommand(id);
        QCoreApplication::processEvents();
        EXPECT_TRUE(frame->isVisible()) << id;
    }
    // The host dialogs: cube synchronisation (modal), the options and the
    // external tools (modeless), the global caption settings (here without
    // a master: the failure dialog instead).
    {
        // The command returns only after the modal dialog has ended, so the closer must already be
        // running, and `seen` can be checked without waiting.
        DialogCloser<CCubeSynConfigDlg> cube;
        frame->OnMenuCommand(4);
        EXPECT_TRUE(cube.seen);
    }
    frame->OnMenuCommand(7);
    // The options dialog is modeless: the command returns while it is open. It is rejected by hand
    // here, as no closer watches for it, and so does not stay open during the following commands.
    ASSERT_NE(explorer::CSysOptPageManager::GetInstance().OpenDialog(), nullptr);
    explorer::CSysOptPageManager::GetInstance().OpenDialog()->reject();
    frame->OnMenuCommand(9);
    ASSERT_NE(frame->ExternToolsDialog(), nullptr);
    frame->ExternToolsDialog()->reject();
    frame->OnMenuCommand(19);
    EXPECT_NE(OpenDialog<CErrorDlg>(), nullptr);
    // Closes each error dialog found, shown or not, so that none remains over the frame for the
    // steps below.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<CErrorDlg *>(w))
            d->close();
    EXPECT_TRUE(frame->isVisible());
    {
        DialogCloser<CSelectLanguageDlg> language;
        frame->OnMenuCommand(12);
        EXPECT_TRUE(language.seen);
    }
    {
        DialogCloser<CAboutDlg> about;
        frame->OnMenuCommand(13);
        EXPECT_TRUE(about.seen);
    }
    // 17 asks; No keeps the client.
    QStringList started;
    // Takes the place of starting a real process. The added marker makes the list non-empty even
    // for a start without arguments, so an empty `started` means that no start was asked for.
    CMainFrame::ReplaceRestartStarter([&](const QStringList &args) {
        started = args;
        started << QStringLiteral("<started>");
        return true;
    });
    {
        // The answer has to be set up before the command, since the question may run its own event
        // loop inside it.
        MessageBoxAnswer no(CMsgBoxDlg::kNo);
        frame->OnMenuCommand(17);
        EXPECT_TRUE(WaitFor([&] { return no.Answered(); }));
        EXPECT_EQ(no.Text(), explorer::QText(L"UQR_ABOUT_TO_LOGOUT"));
        // Gives a close that was wrongly queued the chance to run before the frame is found still
        // visible.
        QCoreApplication::processEvents();
        EXPECT_TRUE(frame->isVisible());
        EXPECT_TRUE(started.isEmpty());
    }
    // 21 asks the restart question; Yes restarts with the layout reset.
    {
        MessageBoxAnswer yes(CMsgBoxDlg::kYes);
        // The same starter serves here: "layoutR" is the argument that asks for the layout reset,
        // followed by the marker added above.
        frame->OnMenuCommand(21);
        EXPECT_TRUE(yes.Answered());
        EXPECT_TRUE(WaitFor([&] { return !started.isEmpty(); }));
        EXPECT_EQ(started, (QStringList{QStringLiteral("layoutR"), QStringLiteral("<started>")}));
    }
}

TEST_F(SessionTest, HelpOpensOneWindowAndTheWallToolStartsWhenPresent)
{
    InitMenu(true);
    struct HelpCase {
        const char *language;
        unsigned short ui;
        const char *file;
    };
    // A named language wins over the interface language: "chs" gives the chs page even with
    // 0x0409. Only "auto" goes by the language id, where 0x0404 gives cht, 0x0804 gives chs and
    // 0x0409 gives en. An unknown name such as "xx" ends at the English page whatever the id is.
    for (const HelpCase &c : {HelpCase{"chs", 0x0409, "tvkchs.html"}, HelpCase{"cht", 0x0804, "tvkcht.html"},
                              HelpCase{"en", 0x0804, "tvken.html"}, HelpCase{"auto", 0x0404, "tvkcht.html"},
                              HelpCase{"auto", 0x0804, "tvkchs.html"}, HelpCase{"auto", 0x0409, "tvken.html"},
                              HelpCase{"xx", 0x0804, "tvken.html"}})
        EXPECT_EQ(CMainFrame::HelpFileName(QString::fromLatin1(c.language), c.ui), QString::fromLatin1(c.file))
            << c.language << " " << c.ui;
    for (const char *name : {"tvkchs.html", "tvkcht.html", "tvken.html"}) {
        // The name is appended without a separator, so ProgramDir() has to end with one.
        QFile page(dirs.ProgramDir() + QString::fromLatin1(name));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write("<html><body>help</body></html>");
    }
    CreateFrame();
    frame->OnMenuCommand(14);
    // A QPointer turns null if the window is destroyed, so the comparison after the second command
    // cannot succeed on a stale address.
    QPointer<QWidget> help = frame->HelpWindow();
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->isVisible());
    help->lower();
    frame->OnMenuCommand(14);
    EXPECT_EQ(frame->HelpWindow(), help.data());
    int helpWindows = 0;
    // Adds one for each visible window with the help's object name; this finds a second window
    // even if HelpWindow() still returned the first.
    for (QWidget *w : QApplication::topLevelWidgets())
        helpWindows += w->objectName() == QLatin1String("HelpWindow") && w->isVisible();
    EXPECT_EQ(helpWindows, 1);
    // Dark like the client's other windows, the text light.
    const QColor back = help->palette().color(QPalette::Base), text = help->palette().color(QPalette::Text);
    // Checked against the skin's own colour and also against limits on Qt's lightness scale of 0
    // to 255, so a change of skin that left dark text on a dark page would be noticed.
    EXPECT_EQ(back, ui::SkinColor(L"clr_bk_body"));
    EXPECT_LT(back.lightness(), 80);
    EXPECT_GT(text.lightness(), 160);

    // The wall tool: nothing when missing, started when present.
    frame->OnMenuCommand(5);
    const QString marker = dirs.ProgramDir() + QStringLiteral("tool-started");
    QFile tool(dirs.ProgramDir() + QStringLiteral("DEDurive"));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    // The tool is a small shell script that leaves a marker file when it runs. The path is quoted
    // for folders with blanks in their names.
    tool.write(("#!/bin/sh\ntouch '" + marker + "'\n").toUtf8());
    // Closed before it is run: the script's text is then on the disk, and Linux refuses to execute
    // a file that is still open for writing.
    tool.close();
    tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    frame->OnMenuCommand(5);
    // The script runs as a process of its own, so its marker appears some time after the command
    // has returned.
    EXPECT_TRUE(WaitFor([&] { return QFile::exists(marker); }));
}

TEST(SessionWeb, TheWebAddressIsUsedOnlyAsHostAndPort)
{
    struct Case {
        const char *address;
        const char *url;
    };
    // Accepted are a host and a host with one port. An empty address, a scheme, a path, a blank, a
    // line break, a second colon or a semicolon each give an empty URL instead of a repaired one.
    for (const Case &c : {Case{"10.1.2.3", "http://10.1.2.3/index.htm"}, Case{"master:8080", "http://master:8080/index.htm"},
                          Case{"", ""}, Case{"http://x", ""}, Case{"x/evil", ""}, Case{"a b", ""}, Case{"x\n", ""},
                          Case{"x:80:90", ""}, Case{"x;rm", ""}})
        EXPECT_EQ(CMainFrame::WebControlUrl(QString::fromLatin1(c.address)), QString::fromLatin1(c.url)) << c.address;
}

// "Web control" with no browser to open its page, with no web server
// answering at its address, or with no address to open, tells the operator
// in a message box and logs it.
TEST_F(SessionTest, WebControlWithoutABrowserOrAnAddressTellsTheOperatorAndLogsIt)
{
    // A web server of the test's own (it only accepts), and a port it gave
    // back, where nothing answers.
    QTcpServer server, closed;
    // Port 0 lets the system choose a free one. Both servers listen at the same time, so the ports
    // differ; only then is the second closed, which leaves an address where connections are
    // refused. The first needs no accepting code, because the system completes the connection for
    // a listening socket.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString serving = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
    const QString silent = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    InitMenu(false);
    CreateFrame();
    QTemporaryDir logDir, emptyPath;
    ASSERT_TRUE(logDir.isValid() && emptyPath.isValid());
    // No browser the desktop could find: no variable naming one, no program
    // on the path.
    const QByteArray path = qgetenv("PATH"), browser = qgetenv("BROWSER"), defaultBrowser = qgetenv("DEFAULT_BROWSER");
    qputenv("PATH", emptyPath.path().toLocal8Bit());
    qunsetenv("BROWSER");
    qunsetenv("DEFAULT_BROWSER");
    // Moves the shared log to a folder of this case, so the lines searched for below can only come
    // from here.
    LogHelper::GetInstance()->UnInitialize();
    LogHelper::GetInstance()->Initialize(logDir.path().toStdWString(), false);
    QStringList shown;
    QTimer answer;
    answer.setInterval(10);
    // Plays the operator: takes the text of each box and presses OK. The boxes' loops serve this
    // timer too, so it works whether or not OpenWebControlAt returns before its box is closed.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (CMsgBoxDlg *box = OpenDialog<CMsgBoxDlg>()) {
            shown << QString::fromStdWString(box->ShownText());
            box->Button(CMsgBoxDlg::kOk)->click();
        }
    });
    answer.start();
    // The three calls go one at a time, each waiting for its box, so that the index in `shown`
    // tells the cause: 0 for no browser, 1 for an unusable address, 2 for a server that does not
    // answer.
    frame->OpenWebControlAt(serving.toStdWString());
    ASSERT_TRUE(WaitFor([&] { return shown.size() == 1; }));
    frame->OpenWebControlAt(L"http://x/evil");
    ASSERT_TRUE(WaitFor([&] { return shown.size() == 2; }));
    frame->OpenWebControlAt(silent.toStdWString());
    ASSERT_TRUE(WaitFor([&] { return shown.size() == 3; }));
    answer.stop();
    // The log is closed before it is read, and the environment is restored before the checks, so a
    // failed check leaves no changed variables to later cases.
    LogHelper::GetInstance()->UnInitialize();
    qputenv("PATH", path);
    if (!browser.isNull())
        qputenv("BROWSER", browser);
    if (!defaultBrowser.isNull())
        qputenv("DEFAULT_BROWSER", defaultBrowser);
    ASSERT_EQ(shown.size(), 3);
    // Makes sure the text exists: two missing texts would be equal in the comparison below.
    EXPECT_FALSE(explorer::QText(L"IDS_WEB_CONTROL_NO_BROWSER").isEmpty());
    const QString servedPage = QStringLiteral("http://%1/index.htm").arg(serving);
    EXPECT_EQ(shown[0], explorer::QText(L"IDS_WEB_CONTROL_NO_BROWSER").replace(QStringLiteral("%s"), servedPage));
    EXPECT_EQ(shown[1], explorer::QText(L"IDS_WEB_CONTROL_NO_ADDRESS"));
    const QString silentPage = QStringLiteral("http://%1/index.htm").arg(silent);
    // The box breaks a long text into lines where it had blanks.
    EXPECT_EQ(QString(shown[2]).replace(QStringLiteral("\r\n"), QStringLiteral(" ")),
              explorer::QText(L"IDS_WEB_CONTROL_NO_SERVER").replace(QStringLiteral("%s"), silentPage))
        << "what must serve the page, before any browser is started";
    QFile file(logDir.filePath(QStringLiteral("plexa_log.log")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(log.contains(QStringLiteral("no web browser was found to open the web control page ") + servedPage))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("no web server answers at ") + silentPage)) << log.toStdString();
}

TEST_F(SessionTest, TheCursorPopupListsOnlyTheWallToolItsSeparatorAndLanguage)
{
    InitMenu(true);
    // The wall tool installed beside the program (its item shows only then).
    QFile tool(dirs.ProgramDir() + QStringLiteral("DEDurive"));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write("#!/bin/sh\n");
    tool.close();
    tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    CreateFrame();
    std::vector<QString> texts;
    std::vector<bool> separators;
    // Takes the place of showing the pop-up: records its actions and returns 0, so no command
    // follows.
    CSUIMenu::ReplaceMenuTracking([&](CSUIMenu &menu) {
        for (QAction *a : menu.Menu()->actions()) {
            texts.push_back(a->text());
            separators.push_back(a->isSeparator());
        }
        return 0;
    });
    Post(explorer_msg::WM_SHOW_MAIN_MENU, 0, 0);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], explorer::QText(L"5"));
    EXPECT_TRUE(separators[1]);
    EXPECT_EQ(texts[2], explorer::QText(L"12"));
    // Without the tool the administrator's pop-up has no item for it.
    ASSERT_TRUE(tool.remove());
    texts.clear();
    Post(explorer_msg::WM_SHOW_MAIN_MENU, 0, 0);
    EXPECT_EQ(texts, (std::vector<QString>{explorer::QText(L"12")})) << "nor its separator";
    // Without the administrator's right only the language is left.
    CMainMenuManager::Instance().Uninit();
    InitMenu(false);
    texts.clear();
    Post(explorer_msg::WM_SHOW_MAIN_MENU, 0, 0);
    EXPECT_EQ(texts, (std::vector<QString>{explorer::QText(L"12")}));
}

// ---- The flat menu --------------------------------------------------------------------------

// The frame's colours of the flat menu, with background as the entries' fill.
void SetFlatColours(QColor background)
{
    // The colours are set for the class, not for one menu, so they apply to every CSWMenu from
    // here on. In order they are the gutter, the entries' background, the selection and the frame,
    // as the pixels checked below show.
    CSWMenu::SetMenuColors(QColor(64, 64, 64), background, QColor(245, 130, 32), QColor(20, 20, 20));
    CSWMenu::SetTextColors(Qt::white, Qt::white);
    CSWMenu::SetSeparatorSize(1);
}

TEST(SessionSWMenu, EntriesAreDrawnFlatInTheFramesColours)
{
    App();
    SetFlatColours(QColor(64, 64, 64));
    CSWMenu menu;
    ASSERT_TRUE(menu.InsertMenuW(0, ui::MF_BYPOSITION, 10, L"WWWW"));
    // The id 0 alone makes this a separator, in spite of its text and its check flag. Its measured
    // height of 1 below is the separator size set by SetFlatColours.
    ASSERT_TRUE(menu.InsertMenuW(1, ui::MF_BYPOSITION | ui::MF_CHECKED, 0, L"sep")); // id 0: separator
    ASSERT_TRUE(menu.InsertMenuW(2, ui::MF_BYPOSITION | ui::MF_GRAYED, 12, L"WWWW"));
    ASSERT_TRUE(menu.InsertMenuW(3, ui::MF_BYPOSITION, 13, L"Open\tCtrl+O"));
    const QList<QAction *> a = menu.Menu()->actions();
    ASSERT_EQ(a.size(), 4);
    EXPECT_EQ(a[0]->data().toInt(), 10);
    EXPECT_TRUE(a[1]->isSeparator());
    EXPECT_EQ(a[2]->data().toInt(), 12);
    EXPECT_EQ(menu.MeasureItem(a[1]).height(), 1);
    for (QAction *e : {a[0], a[2], a[3]})
        EXPECT_GE(menu.MeasureItem(e).height(), 23);
    // Not by position: an unknown id inserts nothing.
    EXPECT_FALSE(menu.InsertMenuW(777, 0, 14, L"x"));
    EXPECT_TRUE(menu.InsertMenuW(13, 0, 15, L"before open"));
    EXPECT_EQ(menu.Menu()->actions()[3]->data().toInt(), 15);

    const QRect item(0, 0, 200, 23);
    // Draws one entry by itself, without a window. The image is larger than the entry and filled
    // with black, so a pixel the drawing left out does not pass for one of the menu's colours.
    auto draw = [&](QAction *action, unsigned state) {
        QImage image(210, 30, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        menu.DrawItem(&p, item, action, state);
        return image;
    };
    // Collects the columns that hold at least one pixel close to the given colour. The columns are
    // visited from left to right, so front() is the left edge of the text and back() its right
    // edge.
    auto whiteColumns = [](const QImage &image, QRgb colour) {
        std::vector<int> xs;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (uitestNear(image.pixel(x, y), colour)) {
                    xs.push_back(x);
                    break;
                }
        return xs;
    };
    // Unselected: the 23-pixel gutter and the background, both RGB(64, 64, 64), white text from x = 1 + 31.
    QImage normal = draw(a[0], 0);
    EXPECT_EQ(QColor(normal.pixel(1, 2)), QColor(64, 64, 64));
    EXPECT_EQ(QColor(normal.pixel(23, 2)), QColor(64, 64, 64));
    EXPECT_EQ(QColor(normal.pixel(150, 2)), QColor(64, 64, 64));
    std::vector<int> text = whiteColumns(normal, qRgb(255, 255, 255));
    ASSERT_FALSE(text.empty());
    // The text starts at x = 32. The three further pixels allow for the blank edge a font leaves
    // before the letter and for a faint first column.
    EXPECT_GE(text.front(), 32);
    EXPECT_LE(text.front(), 35);
    // Selected: one bar of the selection colour, white text.
    QImage selected = draw(a[0], ui::ODS_SELECTED);
    EXPECT_EQ(QColor(selected.pixel(2, 2)), QColor(245, 130, 32));
    EXPECT_EQ(QColor(selected.pixel(150, 2)), QColor(245, 130, 32));
    EXPECT_FALSE(whiteColumns(selected, qRgb(255, 255, 255)).empty());
    // Disabled: grey text, selected or not; no white.
    for (unsigned state : {ui::ODS_GRAYED, ui::ODS_GRAYED | ui::ODS_SELECTED}) {
        QImage grey = draw(a[2], state);
        EXPECT_TRUE(whiteColumns(grey, qRgb(255, 255, 255)).empty());
        EXPECT_FALSE(whiteColumns(grey, CSWMenu::GrayTextColor().rgb()).empty());
    }
    // The accelerator ends 16 pixels before the drawing rectangle's right edge (1 + 200 + 3).
    QImage accel = draw(menu.Menu()->actions()[4], 0);
    std::vector<int> cols = whiteColumns(accel, qRgb(255, 255, 255));
    ASSERT_FALSE(cols.empty());
    // The right edge is 203 - 16 = 187, so the last column must lie between 183 and 187; the 4
    // pixels allow for the blank edge behind the last letter.
    EXPECT_LE(cols.back(), 203 - 16);
    EXPECT_GE(cols.back(), 203 - 16 - 4);
}

TEST(SessionSWMenu, ThePopUpIsASquareOnePixelFrameWithEntriesFromItsInnerEdge)
{
    App();
    // The background is 80 here and not 64 like the gutter, so that the two areas can be told
    // apart by their pixels.
    SetFlatColours(QColor(80, 80, 80));
    CSWMenu menu;
    menu.InsertMenuW(0, ui::MF_BYPOSITION, 10, L"first");
    menu.InsertMenuW(1, ui::MF_BYPOSITION, 11, L"second");
    CSUIMenuPopup *popup = menu.Menu();
    // The pop-up is never opened: given its natural size, grab() paints it into a pixmap.
    // Converting to RGB32 makes the pixels comparable with plain colours.
    popup->resize(popup->sizeHint());
    const QImage shot = popup->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_GE(shot.width(), 40);
    const QRect first = popup->actionGeometry(popup->actions()[0]);
    EXPECT_EQ(first.topLeft(), QPoint(1, 1)) << "one pixel of frame";
    // Square corners: no window shape, the frame colour in every corner and
    // on the right edge, where the entries' fill reaches past their geometry.
    EXPECT_TRUE(popup->mask().isEmpty());
    // The four corners and one point on the right edge level with the first entry. The last is the
    // place where an entry's fill could run over the frame.
    for (const QPoint p : {QPoint(0, 0), QPoint(shot.width() - 1, 0), QPoint(0, shot.height() - 1),
                           QPoint(shot.width() - 1, shot.height() - 1), QPoint(shot.width() - 1, first.center().y())})
        EXPECT_EQ(QColor(shot.pixel(p)), QColor(20, 20, 20)) << p.x() << "," << p.y();
    // The gutter starts on the frame's inner edge and the background runs
    // up to it on the right.
    EXPECT_EQ(QColor(shot.pixel(1, first.center().y())), QColor(64, 64, 64));
    EXPECT_EQ(QColor(shot.pixel(shot.width() - 2, first.center().y())), QColor(80, 80, 80));

    // The skinned menu beside it keeps its rounded shape.
    CSUIMenu skinned;
    skinned.AppendMenuW(ui::MF_STRING, 1, L"one");
    // Sized and painted like the flat menu before its mask is checked, so the two are compared
    // under the same conditions.
    skinned.Menu()->resize(skinned.Menu()->sizeHint());
    skinned.Menu()->grab();
    EXPECT_FALSE(skinned.Menu()->mask().isEmpty());
    EXPECT_FALSE(skinned.Menu()->mask().contains(QPoint(0, 0)));
}

TEST(SessionSWMenu, AMenuTemplateLoadsWithAlignedAcceleratorsAndPlainTopLevel)
{
    App();
    CSWMenu menu;
    menu.AppendMenuW(0, 5, L"kept");
    // An unknown template returns 0 and leaves the menu as it was, with its one entry. Template
    // 900 then replaces that entry, so 2 entries are found and not 3.
    EXPECT_EQ(menu.LoadMenu(12345), 0);
    EXPECT_EQ(menu.Menu()->actions().size(), 1);
    ASSERT_EQ(menu.LoadMenu(900), 1);
    EXPECT_TRUE(menu.LoadedFromResource());
    const QList<QAction *> top = menu.Menu()->actions();
    ASSERT_EQ(top.size(), 2);
    for (QAction *a : top) {
        ASSERT_NE(a->menu(), nullptr);
        // The top-level entries are drawn in the plain way; the entries of the submenu below do
        // carry MF_OWNERDRAW.
        EXPECT_FALSE(menu.RecordOf(a)->flags & ui::MF_OWNERDRAW);
    }
    // The submenu has to be a CSWMenu too, and one around the very pop-up that the top entry
    // opens, or its entries would miss the flat drawing.
    auto *file = dynamic_cast<CSWMenu *>(menu.GetSubMenu(0));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Menu(), top[0]->menu());
    const QList<QAction *> entries = file->Menu()->actions();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_TRUE(entries[1]->isSeparator());
    EXPECT_TRUE(file->RecordOf(entries[0])->flags & ui::MF_OWNERDRAW);
    const QString open = QString::fromStdWString(file->RecordOf(entries[0])->text),
                  exit = QString::fromStdWString(file->RecordOf(entries[2])->text);
    const QFontMetrics metrics(file->Menu()->font());
    // The part before the tab is the label, padded with blanks so that the accelerators line up.
    // "Open" must have grown at least to the width of "E&xit " with its one blank.
    EXPECT_EQ(metrics.horizontalAdvance(open.section(QLatin1Char('\t'), 0, 0)) >=
                  metrics.horizontalAdvance(QStringLiteral("E&xit ")),
              true);
    // Padding adds whole blanks, so the labels' widths can differ by a remainder; it must not
    // exceed the width of one blank.
    EXPECT_LE(std::abs(metrics.horizontalAdvance(open.section(QLatin1Char('\t'), 0, 0)) -
                       metrics.horizontalAdvance(exit.section(QLatin1Char('\t'), 0, 0))),
              metrics.horizontalAdvance(QLatin1Char(' ')));
    EXPECT_TRUE(open.endsWith(QStringLiteral("\tCtrl+O")));
    EXPECT_EQ(entries[2]->data().toInt(), 102);
}

// ---- The exit tracking dialog ---------------------------------------------------------------

std::wstring Lookup(const std::map<std::wstring, std::wstring> &texts, const std::wstring &key)
{
    auto it = texts.find(key);
    return it == texts.end() ? std::wstring() : it->second;
}

TEST(SessionExitDialog, AnEmptyAnswerIsRefusedAndTheReasonLeadsTheText)
{
    App();
    // Three reasons with gaps in their numbers. The blanks around the first are trimmed, the
    // second is blank and not offered, so the list has 2 rows: row 0 is number 1 and row 1 is
    // number 7.
    const std::map<std::wstring, std::wstring> texts = {{L"IDS_EXIT_EVENT_TRACKING_1", L"  End of shift "},
                                                        {L"IDS_EXIT_EVENT_TRACKING_2", L"   "},
                                                        {L"IDS_EXIT_EVENT_TRACKING_7", L"Fault"},
                                                        {L"IDD_DIALOG_EXIT_EVENT_TRACKING", L"Why"}};
    auto lookup = [&](const std::wstring &k) { return Lookup(texts, k); };
    struct Case {
        const char *what;
        int reason; // -1 none
        QString typed;
        bool accepted;
        std::wstring result;
    };
    // The result is the reason, a line break and the typed text, with each line break as "\r\n":
    // row 1 with "a\nb" gives "Fault\r\na\r\nb". A reason alone keeps its line break. Line breaks
    // alone count as no answer, whereas a single blank is accepted and returned untouched.
    const std::vector<Case> cases = {
        {"only line breaks", -1, QStringLiteral("\n\n"), false, L""},
        {"nothing", -1, QString(), false, L""},
        {"a reason and no text", 0, QString(), true, L"End of shift\r\n"},
        {"a reason and text", 1, QStringLiteral("a\nb"), true, L"Fault\r\na\r\nb"},
        {"blanks are an answer", -1, QStringLiteral(" "), true, L" "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each round uses a new dialog, so neither the chosen row nor the typed text carries over.
        CDlgExitEventTracking dlg(nullptr, lookup);
        dlg.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Why"));
        ASSERT_TRUE(dlg.Reasons()->isVisible());
        EXPECT_EQ(dlg.Reasons()->count(), 2); // blanks-only is not offered
        EXPECT_EQ(dlg.Reasons()->currentIndex(), -1);
        dlg.Reasons()->setCurrentIndex(c.reason);
        dlg.TextBox()->setPlainText(c.typed);
        QTest::mouseClick(reinterpret_cast<QWidget *>(dlg.OkButton()), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(dlg.result() == QDialog::Accepted, c.accepted);
        if (c.accepted)
            EXPECT_EQ(dlg.GetText(), c.result);
        else
            EXPECT_TRUE(dlg.isVisible() && dlg.TextBox()->hasFocus());
    }
    {
        CDlgExitEventTracking shown(nullptr, lookup);
        shown.show();
        QCoreApplication::processEvents();
        auto *question = shown.Client()->findChild<CSUIStatic *>();
        ASSERT_NE(question, nullptr);
        EXPECT_TRUE(question->isVisible());
        EXPECT_EQ(question->ShownText(), L"System operation is normal ?");
    }
    // No reason text at all: the list is hidden; Cancel is a rejection.
    CDlgExitEventTracking bare(nullptr, [](const std::wstring &) { return std::wstring(); });
    bare.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(bare.Reasons()->isVisible());
    QTest::mouseClick(reinterpret_cast<QWidget *>(bare.CancelButton()), Qt::LeftButton);
    EXPECT_EQ(bare.result(), QDialog::Rejected);
    // The text box grows with the dialog; the buttons keep their size.
    CDlgExitEventTracking sized(nullptr, lookup);
    sized.show();
    QCoreApplication::processEvents();
    // Both places are taken after the dialog was shown and its layout settled. With 100 more in
    // width and 60 more in height the text box grows by just that, and the button moves by (100,
    // 60) with its size unchanged.
    const QRect box = sized.TextBox()->geometry(), ok = reinterpret_cast<QWidget *>(sized.OkButton())->geometry();
    sized.resize(sized.width() + 100, sized.height() + 60);
    QCoreApplication::processEvents();
    EXPECT_EQ(sized.TextBox()->geometry().size(), box.size() + QSize(100, 60));
    EXPECT_EQ(reinterpret_cast<QWidget *>(sized.OkButton())->geometry(), ok.translated(100, 60));
}

TEST(SessionExitDialog, TheLabelsOfTheProgramsDialogsShow)
{
    App();
    CAboutDlg about;
    CSelectLanguageDlg language;
    for (QDialog *dlg : {static_cast<QDialog *>(&about), static_cast<QDialog *>(&language)}) {
        // show() and not exec(), which would wait here for the user. The children count as visible
        // only once their dialog is shown.
        dlg->show();
        QCoreApplication::processEvents();
        const QList<CSUIStatic *> labels = dlg->findChildren<CSUIStatic *>();
        EXPECT_FALSE(labels.isEmpty());
        for (CSUIStatic *label : labels)
            EXPECT_TRUE(label->isVisible()) << label->ShownText().size();
        dlg->reject();
    }
}

// ---- Reasons of WM_USER_QUIT ----------------------------------------------------------------

TEST_F(SessionTest, AccountReasonsForgetTheSavedLoginAndTellTheOperator)
{
    InitMenu(false);
    CreateFrame();
    using explorer::CExplorerProfile;
    const QString settings = QStringLiteral("Settings"), pairs = QStringLiteral("SavePwdPair");
    // The frame's user is the login record's (empty without a login): the pair under "" stands for his.
    struct Case {
        long reason;
        bool userKept, pwdKept;
        const wchar_t *notice;
    };
    // Reason 1 forgets the user and his password, 4 only the password, and the others forget
    // nothing. -1 has a text of its own, but 42 is unknown: it must leave the last notice as it
    // was and the frame open.
    for (const Case &c : {Case{1, false, false, L"UQR_USER_DELETE"}, Case{4, true, false, L"UQR_USER_PWD_MODIFY"},
                          Case{5, true, true, L"UQR_USER_LOGIN_ELSEWHERE"}, Case{6, true, true, L"UQR_USER_MODIFY_RIGHT"},
                          Case{7, true, true, L"UQR_USER_PRIORITY_MODIFY"}, Case{-1, true, true, L"UQR_UNKNOW"},
                          Case{42, true, true, nullptr}}) {
        SCOPED_TRACE(c.reason);
        // Stored again in every round, since the rounds before may have removed them.
        CExplorerProfile::SetString(settings, QStringLiteral("User"), QStringLiteral("op"));
        CExplorerProfile::SetPassword(settings, QStringLiteral("Pwd"), L"pw");
        CExplorerProfile::SetPassword(pairs, QStringLiteral("other"), L"kept");
        const QString before = frame->LastNotice();
        Post(explorer_msg::WM_USER_QUIT, 0, c.reason);
        EXPECT_EQ(CExplorerProfile::GetString(settings, QStringLiteral("User")).isEmpty(), !c.userKept);
        EXPECT_EQ(CExplorerProfile::GetPassword(settings, QStringLiteral("Pwd")).empty(), !c.pwdKept);
        // The password saved for another user must survive each reason, including the deletion of
        // this one.
        EXPECT_EQ(CExplorerProfile::GetPassword(pairs, QStringLiteral("other")), L"kept");
        EXPECT_EQ(frame->LastNotice(), c.notice ? explorer::QText(c.notice) : before);
        EXPECT_TRUE(frame->isVisible());
    }
}

TEST_F(SessionTest, ADeletionToldTwiceIsShownOnce)
{
    // The deleted record and the log-out with its reason both tell it.
    InitMenu(false);
    CreateFrame();
    Post(explorer_msg::WM_USER_QUIT, 0, explorer_msg::kQuitUserDeleted);
    EXPECT_EQ(frame->LastNotice(), explorer::QText(L"UQR_USER_DELETE"));
    // Another notice is put between the two deletions. If the second deletion were shown, its text
    // would replace this one, so finding the rights text at the end proves that it was not.
    Post(explorer_msg::WM_USER_QUIT, 0, explorer_msg::kQuitRightsChanged);
    Post(explorer_msg::WM_USER_QUIT, 0, explorer_msg::kQuitUserDeleted);
    EXPECT_EQ(frame->LastNotice(), explorer::QText(L"UQR_USER_MODIFY_RIGHT"));
}

TEST_F(SessionTest, TheMastersLogOutOrDeletionOfThisUserReachesTheFrame)
{
    InitMenu(false);
    CreateFrame();
    // The name is stored as "Operator" while the events below say "OPERATOR" and "operator": users
    // are compared without regard to case.
    explorer::CSessionListeners::Instance().SetUser(L"Operator");
    // Raises the log-out event for a user. The data lives on this stack and is gone when the
    // lambda returns; the frame hears of it through its message queue, hence the two passes of
    // events.
    auto raise = [](const std::wstring &name, std::int32_t reason) {
        USER_EVENT_DATA data;
        data.user = std::make_shared<ONLINE_USER_RESOURCE>();
        data.user->name = name;
        data.reason = reason;
        MONITOR_EVENT record;
        record.event = &EVENT_USER_LOGOUT;
        record.in = &data;
        record.inSize = sizeof data;
        InvokeTVKEvent(&record);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    const QString before = frame->LastNotice();
    raise(L"someone-else", 5);
    EXPECT_EQ(frame->LastNotice(), before);
    raise(L"OPERATOR", 5);
    EXPECT_EQ(frame->LastNotice(), explorer::QText(L"UQR_USER_LOGIN_ELSEWHERE"));
    raise(L"operator", 6);
    EXPECT_EQ(frame->LastNotice(), explorer::QText(L"UQR_USER_MODIFY_RIGHT"));

    // The store deleting this user's record: reason 1.
    explorer::CUserResourceNotifier notifier;
    EXPECT_EQ(notifier.GetResourceType(), RT_USER);
    // The record of another user changes nothing, so the notice is still that of the rights
    // change.
    notifier.OnDelete(L"", std::make_shared<TVK_RESOURCE>(L"u2", RT_USER, L"someone-else", 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->LastNotice(), explorer::QText(L"UQR_USER_MODIFY_RIGHT"));
    notifier.OnDelete(L"", std::make_shared<TVK_RESOURCE>(L"u1", RT_USER, L"operator", 0));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->LastNotice(), explorer::QText(L"UQR_USER_DELETE"));
    // After the frame goes nothing is posted any more.
    frame->SetQuitFlag(true);
    frame->close();
    frame.reset();
    // Nothing is checked after this: the deletion arrives with no frame left, and the case passes
    // if handling it touches no destroyed window.
    notifier.OnDelete(L"", std::make_shared<TVK_RESOURCE>(L"u1", RT_USER, L"operator", 0));
    QCoreApplication::processEvents();
}

TEST_F(SessionTest, SleepHidesAndWakeHandsTheLoginToTheNextInstance)
{
    InitMenu(false);
    CreateFrame();
    // A known place away from the default, so that the coordinates in the snapshot can be told
    // from default ones.
    frame->move(40, 50);
    const QRect before = frame->geometry();
    frame->OnPowerSuspend();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(frame->IsHiddenForSuspend());
    // While asleep a lost connection starts no reconnection.
    Post(explorer_msg::WM_USER_QUIT, 0, 2);
    EXPECT_FALSE(frame->IsReconnecting());

    QStringList started;
    CMainFrame::ReplaceRestartStarter([&](const QStringList &args) {
        started = args;
        return true;
    });
    frame->OnPowerResume();
    ASSERT_EQ(started.size(), 1);
    // The prefix "/restart:" has 9 characters, so mid(9) leaves what ReadHandOver needs to find
    // the snapshot.
    ASSERT_TRUE(started[0].startsWith(QStringLiteral("/restart:")));
    // The new instance's side: the snapshot, then the old one closes.
    std::error_code ec;
    // Reads the snapshot as the next instance does, with the same key file and temporary folder.
    // Taking it is also the sign for the old frame to close, which is why the wait at the end can
    // be shorter than the one without a reader.
    const explorer::RESTART_SNAPSHOT handed = explorer::ReadHandOver(
        started[0].mid(9).toStdWString(), explorer::CExplorerProfile::KeyFile(), std::filesystem::temp_directory_path(ec));
    EXPECT_EQ(handed.password, L"secret");
    EXPECT_EQ(handed.left, before.left());
    EXPECT_EQ(handed.top, before.top());
    // Right and bottom are one past the last pixel, as in a Windows RECT: left + width.
    // QRect::right() would be one less.
    EXPECT_EQ(handed.right, before.left() + before.width());
    EXPECT_EQ(handed.bottom, before.top() + before.height());
    EXPECT_FALSE(handed.stelk);
    EXPECT_TRUE(WaitFor([&] { return frame->IsClosedForTest(); }, 5000));
}

TEST_F(SessionTest, ARestartStartsTheNewInstanceOnceTheProfileHoldsEveryChange)
{
    InitMenu(false);
    CreateFrame();
    // The new instance reads the profile's file: a change the writer could
    // not write yet (the writer's lock held a while, as by a writer of
    // another instance on a busy disk) is in it when the new instance
    // starts, for both restarts.
    const std::pair<const char *, std::function<void()>> restarts[] = {
        {"with the snapshot", [this] { frame->RestartExplorer(nullptr, false); }},
        {"at the login", [this] { frame->RestartAtLogin(false); }},
    };
    int round = 0;
    for (const auto &[what, restart] : restarts) {
        SCOPED_TRACE(what);
        const QString host = QStringLiteral("10.1.2.%1:8001").arg(++round);
        QByteArray seen;
        // Reads the file at the very moment the new instance would be started; that is what the
        // new instance would find.
        CMainFrame::ReplaceRestartStarter([&](const QStringList &) {
            QFile file(explorer::CExplorerProfile::FilePath());
            seen = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
            return true;
        });
        // The file exists and nothing writes it, then its lock is held.
        explorer::CExplorerProfile::SetString(QStringLiteral("Settings"), QStringLiteral("Host"), QString());
        // Flush leaves the file present and no change waiting. The lock taken next therefore holds
        // back just the one change made after it.
        explorer::CExplorerProfile::Flush();
        plexa::os::FileLock held;
        ASSERT_TRUE(held.Lock((explorer::CExplorerProfile::FilePath() + QStringLiteral(".writer")).toStdString(), false));
        explorer::CExplorerProfile::SetString(QStringLiteral("Settings"), QStringLiteral("Host"), host);
        // The writer is let go once the restart has begun, so that the
        // restart, not an earlier rewrite, has to wait for the change.
        std::atomic<bool> restarting{false};
        // The lock is released from a second thread, because the restart blocks this one while it
        // waits for the writer.
        std::thread release([&held, &restarting] {
            while (!restarting.load())
                std::this_thread::yield();
            held.Unlock();
        });
        restarting = true;
        restart();
        // Joined before `held` and `restarting`, which the thread refers to, go out of scope; a
        // std::thread destroyed while still joinable would also end the program.
        release.join();
        EXPECT_TRUE(seen.contains(("Host=" + host).toUtf8())) << seen.toStdString();
    }
}

TEST_F(SessionTest, ARestartWithoutReaderClosesAfterItsWait)
{
    InitMenu(false);
    CreateFrame();
    // No new instance starts, so nobody takes the snapshot and the frame has to close when its own
    // wait is over. It hides at once all the same.
    CMainFrame::ReplaceRestartStarter([](const QStringList &) { return false; });
    QElapsedTimer t;
    t.start();
    frame->RestartExplorer(nullptr, true);
    EXPECT_FALSE(frame->isVisible());
    // The UI thread keeps serving events during the wait.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(100);
    EXPECT_TRUE(WaitFor([&] { return frame->IsClosedForTest(); }, 15000));
    // The lower limit shows that the frame really waited for a reader. A tick every 100 ms gives
    // about 59 in that time; asking for more than 30 leaves room for a slow machine and still
    // fails if the wait blocked the events.
    EXPECT_GE(t.elapsed(), 5900);
    EXPECT_GT(ticks, 30);
}

TEST(SessionPower, TheSleepSignalOfTheBusBecomesThePowerEvents)
{
    App();
    QTemporaryDir dir;
    QProcess daemon;
    const QString address = QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("bus"));
    // The bus daemon makes its folder of transient services in
    // $XDG_RUNTIME_DIR and looks for services in $XDG_DATA_HOME: the test's.
    QProcessEnvironment busEnv = QProcessEnvironment::systemEnvironment();
    busEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    busEnv.insert(QStringLiteral("XDG_DATA_HOME"), dir.path());
    daemon.setProcessEnvironment(busEnv);
    // A bus of its own, so the case neither needs nor disturbs the system's. The address the
    // daemon prints also tells that it is ready for connections; without a daemon the case is
    // skipped.
    const pid_t daemonPid = devtest::StartOwned(daemon, 5000, QStringLiteral("dbus-daemon"),
                                                QStringList{QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                            QStringLiteral("--address=") + address,
                                                            QStringLiteral("--print-address")});
    if (daemonPid <= 0 || !daemon.waitForReadyRead(5000))
        GTEST_SKIP() << "no dbus-daemon";
    QDBusConnection listener = QDBusConnection::connectToBus(address, QStringLiteral("power-listener"));
    QDBusConnection logind = QDBusConnection::connectToBus(address, QStringLiteral("power-logind"));
    ASSERT_TRUE(listener.isConnected());
    // On this bus the test takes the name of logind, which CPowerEvents expects as the sender of
    // the signal.
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));
    explorer::CPowerEvents power(nullptr, QStringLiteral("power-listener"));
    ASSERT_TRUE(power.IsConnected());
    std::vector<std::string> seen;
    QObject::connect(&power, &explorer::CPowerEvents::suspending, [&] { seen.push_back("sleep"); });
    QObject::connect(&power, &explorer::CPowerEvents::resumed, [&] { seen.push_back("wake"); });
    // PrepareForSleep carries true before the sleep and false after waking. Each signal is waited
    // for before the next is sent, so `seen` grows to 1 and then to 2 entries.
    for (bool start : {true, false}) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << start;
        ASSERT_TRUE(logind.send(signal));
        WaitFor([&] { return seen.size() == (start ? 1u : 2u); }, 5000);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"sleep", "wake"}));
    // The same signal from a sender that is not logind is not taken.
    QDBusConnection stranger = QDBusConnection::connectToBus(address, QStringLiteral("power-stranger"));
    QDBusMessage fake = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                   QStringLiteral("org.freedesktop.login1.Manager"),
                                                   QStringLiteral("PrepareForSleep"));
    fake << true;
    stranger.send(fake);
    // Nothing is expected to arrive, so there is no condition to wait for, just a fixed time in
    // which a wrongly accepted signal would show.
    QTest::qWait(300);
    EXPECT_EQ(seen.size(), 2u);
    QDBusConnection::disconnectFromBus(QStringLiteral("power-listener"));
    QDBusConnection::disconnectFromBus(QStringLiteral("power-logind"));
    QDBusConnection::disconnectFromBus(QStringLiteral("power-stranger"));
    // The connections are given up before the daemon is ended, so none of them sees its bus
    // disappear.
    devtest::EndGroup(daemonPid);
    daemon.waitForFinished(5000);
}

TEST_F(SessionTest, RestartReasonsStartTheProgramAgainWithOrWithoutTheLayoutReset)
{
    InitMenu(false);
    struct Case {
        std::uintptr_t kind;
        long reason;
        QStringList args;
    };
    // The message's first parameter decides the argument: 1 adds "layoutR", 0 adds nothing. The
    // reasons 8, 9 and 10 each start the program again.
    for (const Case &c : {Case{0, 8, {}}, Case{1, 8, {QStringLiteral("layoutR")}}, Case{0, 9, {}},
                          Case{1, 9, {QStringLiteral("layoutR")}}, Case{0, 10, {}}}) {
        SCOPED_TRACE(c.reason);
        // A new frame in each round, because the restart closes it.
        CreateFrame();
        QStringList started;
        // Needed beside `started`, which is empty both for a start without arguments and for no
        // start at all.
        bool called = false;
        CMainFrame::ReplaceRestartStarter([&](const QStringList &args) {
            started = args;
            called = true;
            return false; // a failed start still closes
        });
        Post(explorer_msg::WM_USER_QUIT, c.kind, c.reason);
        EXPECT_TRUE(called);
        EXPECT_EQ(started, c.args);
        EXPECT_TRUE(WaitFor([&] { return !frame->isVisible(); }));
        frame.reset();
    }
}

// The log says in words what a restart does, with the parameter it passes
// or no parameter clause when it passes none.
TEST_F(SessionTest, ARestartsLogLineSaysWhatHappensAndNamesOnlyAParameterItPasses)
{
    InitMenu(false);
    QTemporaryDir logDir;
    ASSERT_TRUE(logDir.isValid());
    LogHelper::GetInstance()->UnInitialize();
    LogHelper::GetInstance()->Initialize(logDir.path().toStdWString(), false);
    CMainFrame::ReplaceRestartStarter([](const QStringList &) { return true; });
    // Writes the first two of the three log lines: kind 0 without a parameter and kind 1 with
    // "layoutR". The third comes from RestartExplorer below. The order of `lines` rests on this.
    for (std::uintptr_t kind : {0u, 1u}) {
        CreateFrame();
        Post(explorer_msg::WM_USER_QUIT, kind, 8);
        EXPECT_TRUE(WaitFor([&] { return !frame->isVisible(); }));
        frame.reset();
    }
    CreateFrame();
    frame->RestartExplorer(nullptr, false);
    LogHelper::GetInstance()->UnInitialize();
    QFile file(logDir.filePath(QStringLiteral("plexa_log.log")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    EXPECT_FALSE(log.contains(QStringLiteral("parameter is"))) << log.toStdString();
    const QStringList lines = log.split(QLatin1Char('\n')).filter(QStringLiteral("starting PlexaExplorer again"));
    ASSERT_EQ(lines.size(), 3) << log.toStdString();
    // The bracket directly after "login window" shows that no parameter clause stands between
    // them.
    EXPECT_TRUE(lines[0].contains(QStringLiteral("starting PlexaExplorer again at its login window [")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(
        QStringLiteral("starting PlexaExplorer again at its login window with the parameter layoutR: the panes' layout is reset")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(QStringLiteral("starting PlexaExplorer again with the parameter /restart:")))
        << lines[2].toStdString();
}

TEST_F(SessionTest, ALostConnectionThatCannotBeMadeAgainEndsWithTheOfflineText)
{
    InitMenu(false);
    CreateFrame();
    // Shortens the pause before the attempt. The value belongs to the whole process and is set
    // back at the end of the case.
    explorer::GetTimings().reconnectDelayMs = 100;
    // While the offline text shows, the connection is reported lost again;
    // then the operator answers OK.
    bool reportedAgain = false;
    QString shownText;
    QTimer again;
    again.setInterval(10);
    // Acts in two steps. The first time the box is seen it queues a second loss report and
    // returns, so the report is served while the box is open. At a later tick it takes the text,
    // stops and presses OK.
    QObject::connect(&again, &QTimer::timeout, [&] {
        CMsgBoxDlg *box = OpenDialog<CMsgBoxDlg>();
        if (!box)
            return;
        if (!reportedAgain) {
            reportedAgain = true;
            ui::PostMessage(frame.get(), explorer_msg::WM_USER_QUIT, 0, 2);
            return;
        }
        shownText = QString::fromStdWString(box->ShownText());
        // Stopped before the click, so that the timer cannot handle the box again while it closes.
        again.stop();
        box->Button(CMsgBoxDlg::kOk)->click();
    });
    again.start();
    Post(explorer_msg::WM_USER_QUIT, 0, 2);
    EXPECT_TRUE(frame->IsReconnecting());
    // A second report during the attempt starts no second one.
    Post(explorer_msg::WM_USER_QUIT, 0, 2);
    EXPECT_TRUE(WaitFor([&] { return !shownText.isEmpty(); }));
    EXPECT_TRUE(reportedAgain);
    struct {
        const QString &t;
        const QString &Text() const { return t; }
    } ok{shownText};
    // The box shows "\r\t" as the tab alone.
    EXPECT_TRUE(ok.Text().startsWith(explorer::QText(L"UQR_SERVER_OFFLINE"))) << ok.Text().toStdString();
    // The text ends with a tab and the time of the loss as year-month-day hours:minutes:seconds;
    // the carriage return before the tab may be absent.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\r?\\t\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(ok.Text())
                    .hasMatch());
    EXPECT_TRUE(WaitFor([&] { return frame->IsClosedForTest(); }));
    EXPECT_FALSE(frame->IsReconnecting());
    // Three times the shortened delay, so an attempt wrongly started by one of the extra reports
    // would have been counted by now.
    QTest::qWait(300);
    EXPECT_EQ(frame->ReconnectAttempts(), 1);
    explorer::GetTimings().reconnectDelayMs = 2000;
}

} // namespace

// A plug-in's restart through the host export, found by name from the probe
// plug-in as plug-ins find it: it runs once the plug-in's call has returned,
// hands the scene, the password and the window over to the next instance
// (read as that instance reads it), and the old frame closes once the
// hand-over is taken, or stays when the plug-in asks it to.
TEST_F(SessionTest, APluginsRestartHandsTheSceneOverAndClosesTheFrame)
{
    // Stays open to the end of the case, since `lookUp` is code inside this library.
    plexa::os::SharedLibrary probe;
    ASSERT_TRUE(probe.Open(PROBE_PLUGIN_FILE)) << PROBE_PLUGIN_FILE;
    auto lookUp = probe.Function<void *(*)(const char *)>("ProbeHostSymbol");
    ASSERT_NE(lookUp, nullptr);
    auto restart = reinterpret_cast<RestartExplorerFn>(lookUp("RestartExplorer"));
    ASSERT_NE(restart, nullptr);
    InitMenu(false);
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "stay");
        CreateFrame();
        frame->move(30, 40);
        const QRect before = frame->geometry();
        QStringList started;
        int starts = 0;
        CMainFrame::ReplaceRestartStarter([&](const QStringList &args) {
            started = args;
            ++starts;
            return true;
        });
        // Quotes and angle brackets are in the scene on purpose: they must come back unchanged
        // from the hand-over.
        const std::wstring scene = L"scene \"7\" <x>";
        restart(&scene, close);
        // Checked before any event is served: the call may only queue the restart, so that the
        // plug-in's code is no longer on the stack when the frame goes.
        EXPECT_EQ(starts, 0) << "the restart ran inside the plug-in's call";
        ASSERT_TRUE(WaitFor([&] { return starts > 0; }, 5000));
        EXPECT_EQ(starts, 1);
        ASSERT_EQ(started.size(), 1);
        ASSERT_TRUE(started[0].startsWith(QStringLiteral("/restart:")));
        std::error_code ec;
        const explorer::RESTART_SNAPSHOT handed =
            explorer::ReadHandOver(started[0].mid(9).toStdWString(), explorer::CExplorerProfile::KeyFile(),
                                   std::filesystem::temp_directory_path(ec));
        EXPECT_EQ(handed.scene, scene);
        EXPECT_EQ(handed.password, L"secret");
        EXPECT_EQ(handed.left, before.left());
        EXPECT_EQ(handed.top, before.top());
        EXPECT_EQ(handed.right, before.left() + before.width());
        EXPECT_EQ(handed.bottom, before.top() + before.height());
        if (close) {
            EXPECT_TRUE(WaitFor([&] { return frame->IsClosedForTest(); }, 5000));
        } else {
            // The frame was asked to stay, so it must still be open although its snapshot has been
            // taken.
            QCoreApplication::processEvents();
            EXPECT_TRUE(frame->isVisible());
            EXPECT_FALSE(frame->IsClosedForTest());
        }
        frame->SetQuitFlag(true);
        frame->close();
        frame.reset();
    }
}
