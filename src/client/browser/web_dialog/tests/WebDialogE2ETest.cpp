// The browser dialog end to end, under Xvfb with the web engine's sandbox
// off: the real master (user logs seeded into its store, the client core
// logged in as the administrator), test pages from the test's folder and of
// another origin (a small HTTP server on 127.0.0.1), the five functions
// called from the page through CefWebInstance.
#include <QCL_PlexaWebBrowser/PlexaWebBrowser.h>

#include "CoreWallFixture.h"
#include "MasterFixture.h"
#include "UiTestSupport.h"
#include "master_client.h"
#include "TinyHttpServer.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_SoftwareUI/DialogUnits.h>
#include <QCL_SoftwareUI/SUICefControl.h>
#include <QCL_SoftwareUI/SUICefDialogs.h>
#include <QCL_SoftwareUI/SUIImage.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_LogBrowser/QtExportUi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_SoftwareUI/SUITreeCtrl.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

namespace fs = std::filesystem;

namespace {

QApplication &App()
{
    static const bool shared = [] {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        return true;
    }();
    (void)shared;
    return uitest::App();
}

// Runs the application's events until cond holds or timeoutMs passed. The
// web engine does its browser-side work on this thread, as a chain of Qt
// events and timers, so the wait blocks until the next event comes rather
// than sleeping between passes as QTest::qWaitFor does (10 ms after each
// pass): a page's load and every script answer take hundreds of such steps,
// and on a busy machine each sleep lasts far longer than asked.
template <class F> bool WaitFor(F cond, int timeoutMs = 60000)
{
    if (cond())
        return true;
    const QDeadlineTimer deadline(timeoutMs);
    QTimer tick; // wakes the wait to look at cond again
    tick.start(10);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // Closed dialogs go, as under QTest::qWaitFor (no event loop runs
        // while the test's own code waits).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (cond())
            return true;
    } while (!deadline.hasExpired());
    return false;
}

CSUICefDialog *OpenDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        // The library's own class, seen through the UI library's base.
        if (w->inherits("plexaweb::CPlexaWebBrowserDlg") && w->isVisible())
            return static_cast<CSUICefDialog *>(w);
    return nullptr;
}

QWebEnginePage *PageOf(CSUICefDialog *d)
{
    auto *view = d ? qobject_cast<QWebEngineView *>(d->BrowserControl()->GetCefHandle()) : nullptr;
    return view ? view->page() : nullptr;
}

// Runs the script in the dialog's page and waits for its value (empty when
// none came). The engine may answer after the wait gave up, so the answer
// lands in a state the callback shares, never in this frame.
QVariant Js(CSUICefDialog *d, const QString &script)
{
    struct Answer {
        QVariant value;
        bool done = false;
    };
    auto answer = std::make_shared<Answer>();
    QWebEnginePage *page = PageOf(d);
    if (!page)
        return {};
    page->runJavaScript(script, [answer](const QVariant &v) {
        answer->value = v;
        answer->done = true;
    });
    WaitFor([&] { return answer->done; }, 30000);
    return answer->value;
}

// Calls a page function with the argument object (JS text) and waits for its
// answer: "E:" or "OK:" and the answer's message.
QString Call(CSUICefDialog *d, const QString &name, const QString &args, int timeoutMs = 60000)
{
    Js(d, QStringLiteral("window.answer = null; CefWebInstance.call('%1', %2, function (e, r) {"
                         " window.answer = (e ? 'E:' : 'OK:') + r.message; });")
              .arg(name, args));
    WaitFor([&] { return !Js(d, "window.answer").isNull(); }, timeoutMs);
    return Js(d, "window.answer").toString();
}

// Opens a modeless dialog on the page file and waits until its functions exist.
CSUICefDialog *ShowFile(const std::wstring &path, const std::wstring &title = L"", QRect rect = QRect(),
                        bool deferLoad = false)
{
    EXPECT_EQ(CShowPlexaWebBrowserDlg(path, title, rect, 0, deferLoad, nullptr, 0, 0), 1);
    CSUICefDialog *d = nullptr;
    EXPECT_TRUE(WaitFor([&] { return (d = OpenDialog()) != nullptr; }));
    EXPECT_TRUE(WaitFor([&] {
        return PageOf(d) && PageOf(d)->url() == QUrl::fromLocalFile(QString::fromStdWString(path)) &&
               Js(d, "typeof CefWebInstance") == QVariant("object");
    }));
    return d;
}

std::mutex g_lock;
std::condition_variable g_changed;
int g_status = -1;
void OnConnect(unsigned status, unsigned, const wchar_t *, std::uintptr_t)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_status = static_cast<int>(status);
    g_changed.notify_all();
}

bool SeedUserLogs(const fs::path &dir, int count, const std::string &oddIp)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open((dir / "userlog.sql").c_str(), &db) == SQLITE_OK;
    auto exec = [&](const std::string &sql) { ok = ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; };
    exec("create table userLogTable(StartTime varchar,\tEndTime varchar,\tUserID varchar,\tUserIP varchar,\tAction "
         "varchar,\tstatus unsigned long long,\tdetail VarChar,\tRecIndex INTEGER PRIMARY KEY)");
    sqlite3_stmt *st = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "insert into userLogTable(StartTime, EndTime, UserID, UserIP, Action, status, "
                                      "detail) values(?1,?2,'RT_USER.admin',?3,'COMMAND_CREATE_WINDOW',0,'')",
                                  -1, &st, nullptr) == SQLITE_OK;
    for (int i = 0; ok && i < count; ++i) {
        char t[32];
        std::snprintf(t, sizeof t, "2026-12-01 08:%02d:00", i);
        const std::string ip = i == 0 ? oddIp : "127.0.0.1:" + std::to_string(5000 + i);
        sqlite3_bind_text(st, 1, t, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, t, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, ip.c_str(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(st) == SQLITE_DONE && sqlite3_reset(st) == SQLITE_OK;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ok;
}

// A text with every character the reply must carry.
const std::string kOddIp = "q\"b\\s\tt\nn \xF0\x9F\x98\x80";

class WebDialogE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::signal(SIGPIPE, SIG_IGN);
        App();
        master = new e2e::MasterProcess;
        ASSERT_TRUE(SeedUserLogs(master->dir.path(), 5, kOddIp));
        ASSERT_TRUE(master->Start("")) << (master->service ? master->service->Output() : "");
        InitTVKExplorerHelper();
        {
            // A repeated run of the suite must see this connection's status,
            // not the one the previous run left.
            std::lock_guard<std::mutex> g(g_lock);
            g_status = -1;
        }
        InitConnection(&OnConnect, 0);
        unsigned status = 99;
        Connect2Server(&status, L"127.0.0.1:" + std::to_wstring(master->port), 8989);
        {
            std::unique_lock<std::mutex> g(g_lock);
            ASSERT_TRUE(g_changed.wait_for(g, std::chrono::seconds(20), [] { return g_status == 0; }));
        }
        MASTER_SYSTEM_INFO reply;
        ASSERT_EQ(Login2Server(e2e::kAdmin, e2e::kAdminPwd, L"e2e", &reply), qsvtest::Master(0));
        // A folder of this run's own: another run of the program at the same
        // time (another build tree) must never remove or rewrite these pages
        // while they are shown.
        pages = new QTemporaryDir(QDir::temp().filePath(QStringLiteral("plexaweb_pages_XXXXXX")));
        ASSERT_TRUE(pages->isValid()) << pages->errorString().toStdString();
        std::ofstream(PagePathOf("page.html"))
            << "<html><head><title>Test page</title><style>body{background:#f4f6f8;font:16px sans-serif;margin:24px}"
               "h1{color:#2d6fb3}td{border:1px solid #889;padding:6px 14px}</style></head><body><h1>User log</h1>"
               "<table><tr><td>No.</td><td>Time</td><td>User</td><td>Action</td></tr><tr><td>1</td>"
               "<td>2026-12-01 08:00:00</td><td>admin</td><td>Create window</td></tr></table></body></html>";
        std::ofstream(PagePathOf("other.html")) << "<html><head><title>Other page</title></head><body>other</body></html>";
    }
    static void TearDownTestSuite()
    {
        UnitConnection();
        UninitTVKExplorerHelper();
        delete master;
        master = nullptr;
        delete pages; // removes the folder
        pages = nullptr;
    }
    void TearDown() override
    {
        while (CSUICefDialog *d = OpenDialog()) {
            QPointer<CSUICefDialog> gone(d);
            d->close();
            WaitFor([&] { return !gone || !gone->isVisible(); }, 10000);
        }
    }
    static fs::path PagePathOf(const char *name) { return fs::path(pages->path().toStdString()) / name; }
    static std::wstring PagePath(const char *name) { return PagePathOf(name).wstring(); }
    CSUICefDialog *ShowPage(const char *name = "page.html", const std::wstring &title = L"",
                                  QRect rect = QRect(), bool deferLoad = false)
    {
        return ShowFile(PagePath(name), title, rect, deferLoad);
    }

    static e2e::MasterProcess *master;
    static QTemporaryDir *pages;
};
e2e::MasterProcess *WebDialogE2E::master = nullptr;
QTemporaryDir *WebDialogE2E::pages = nullptr;

TEST_F(WebDialogE2E, ModelessPlacedByItsRectangleFollowsThePageTitleAndGoesWhenClosed)
{
    CSUICefDialog *d = ShowPage("page.html", L"", QRect(0, 0, 800, 600));
    ASSERT_NE(d, nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(d->pos(), QPoint(screen.width() / 2 - 400, screen.height() / 2 - 300));
    EXPECT_EQ(d->size(), QSize(800, 600));
    EXPECT_TRUE(WaitFor([&] { return d->windowTitle() == "Test page"; }));
    QPointer<CSUICefDialog> gone(d);
    d->close();
    EXPECT_TRUE(WaitFor([&] { return gone.isNull(); }, 10000)) << "a modeless dialog is deleted when it closes";
}

TEST_F(WebDialogE2E, AGivenTitleStaysAndAnEmptyRectangleKeepsTheTemplate)
{
    CSUICefDialog *d = ShowPage("page.html", L"Given");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Client()->size(), ui::DialogUnitsToPixels(695, 393)) << "the template's size";
    // The page's own title reaches the dialog in the same step as the page
    // takes it: once the page holds it, the dialog has had its say.
    EXPECT_TRUE(WaitFor([&] { return PageOf(d)->title() == "Test page"; }));
    EXPECT_EQ(d->windowTitle(), QString("Given"));
}

TEST_F(WebDialogE2E, ModalAnswersTheDialogsResult)
{
    QTimer::singleShot(0, [] {
        WaitFor([] { return OpenDialog() != nullptr; });
        if (CSUICefDialog *d = OpenDialog())
            d->done(7);
    });
    EXPECT_EQ(CShowPlexaWebBrowserDlg(PagePath("page.html"), L"", QRect(), 1, false, nullptr, 0, 0), 7);
}

TEST_F(WebDialogE2E, DeferredLoadShowsTheStartPageThenTheAddressOnce)
{
    EXPECT_EQ(CShowPlexaWebBrowserDlg(PagePath("other.html"), L"", QRect(), 0, true, nullptr, 0, 0), 1);
    CSUICefDialog *d = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (d = OpenDialog()) != nullptr; }));
    ASSERT_TRUE(WaitFor([&] { return d->windowTitle() == "Other page"; }));
    EXPECT_EQ(d->BrowserControl()->GetUrl(), PagePath("other.html"));
}

TEST_F(WebDialogE2E, DeferredLoadWithAnEmptyAddressKeepsTheStartPage)
{
    EXPECT_EQ(CShowPlexaWebBrowserDlg(L"", L"", QRect(), 0, true, nullptr, 0, 0), 1);
    CSUICefDialog *d = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (d = OpenDialog()) != nullptr; }));
    // The start page's title is where a deferred load begins (the dialog
    // asks for its address as it takes the title): with none, nothing is
    // asked and the start page stays.
    ASSERT_TRUE(WaitFor([&] { return PageOf(d) && PageOf(d)->title() == "Plexa start page"; }));
    const QUrl start = PageOf(d)->url();
    EXPECT_EQ(start, QUrl::fromLocalFile(QString::fromStdWString(d->BrowserControl()->StartPage())));
    EXPECT_EQ(d->BrowserControl()->GetUrl(), d->BrowserControl()->StartPage()) << "no other address was asked for";
    ASSERT_TRUE(WaitFor([&] { return !d->BrowserControl()->IsLoading(); }));
    EXPECT_EQ(PageOf(d)->url(), start);
}

// Counts the times a widget is shown.
struct ShowCounter : QObject {
    int shows = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Show)
            ++shows;
        return false;
    }
};

TEST_F(WebDialogE2E, AccountsAndUserLogsAnswerThePage)
{
    CSUICefDialog *d = ShowPage();
    ASSERT_NE(d, nullptr);
    const QString users = Call(d, "LoadUserResCppFun", "{message: ''}");
    EXPECT_TRUE(users.startsWith("OK:")) << users.toStdString();
    EXPECT_TRUE(users.contains("RT_USER.admin")) << users.toStdString();
    EXPECT_FALSE(users.contains("password", Qt::CaseInsensitive));
    // Without "message": nothing sent, nothing answered.
    EXPECT_EQ(Call(d, "LoadUserResCppFun", "{other: ''}", 2000), QString());
    // A query without "maxcount" asks for 100 entries; the odd characters of
    // an entry reach the callback unchanged.
    const QString logs = Call(d, "LoadLogXmlCppFun",
                              "{message: '<request version=\"1\"><record><starttime>2026-11-30 00:00:00</starttime>"
                              "</record></request>'}");
    EXPECT_TRUE(logs.contains("<maxcount>100</maxcount>")) << logs.toStdString();
    EXPECT_TRUE(logs.contains(QString::fromStdString(kOddIp))) << logs.toStdString();
    // Another client sees what the deletion removed.
    const QString deleted = Call(d, "DeleteLogXmlCppFun",
                                 "{message: '<request version=\"1\"><record><starttime>2026-12-01 08:01:00</starttime>"
                                 "<endtime>2026-12-01 08:02:00</endtime></record></request>'}");
    EXPECT_TRUE(deleted.startsWith("OK:<response")) << deleted.toStdString();
    const QString again = Call(d, "DeleteLogXmlCppFun",
                               "{message: '<request version=\"1\"><record><starttime>2026-12-01 08:03:00</starttime>"
                               "<endtime>2026-12-01 08:03:00</endtime></record></request>'}");
    EXPECT_TRUE(again.startsWith("OK:<response")) << "two in a row are each carried out";
    qsvtest::MasterClient c;
    ASSERT_TRUE(c.Connect(master->port));
    c.Login("admin", "482957");
    const qsvtest::Reply r = c.Request(0x5004, "<request version=\"1\"><record><starttime>2026-12-01 00:00:00"
                                               "</starttime><endtime>2026-12-01 23:59:59</endtime><maxcount>0"
                                               "</maxcount></record></request>");
    EXPECT_EQ(qsvtest::CountOf(r.xml, "<starttime>2026-12-01"), 2u) << r.xml;
}

TEST_F(WebDialogE2E, RequestsOfThePage)
{
    CSUICefDialog *d = ShowPage();
    ASSERT_NE(d, nullptr);
    const QString body = "'<request version=\"1\"><record><type>RT_USER</type></record></request>'";
    for (const char *code : {"0x2005", "2005"}) {
        const QString a = Call(d, "GetMesCppFun", QStringLiteral("{CommandId: '%1', strXml: %2}").arg(code, body));
        EXPECT_TRUE(a.startsWith("OK:<response")) << code << " " << a.toStdString();
    }
    // The log-in code is refused without a request.
    const QString login = Call(d, "GetMesCppFun", "{CommandId: '0x1002', strXml: '<request/>'}");
    EXPECT_TRUE(login.startsWith("OK:<response")) << login.toStdString();
    EXPECT_TRUE(login.contains("<record")) << login.toStdString();
    EXPECT_EQ(Call(d, "GetMesCppFun", "{CommandId: '0x2005', strXml: ''}"), QString("E:invalid arguments"));
    // "0X5007" is a code for the master (the export is "0x5007" exactly).
    const QString capital = Call(d, "GetMesCppFun",
                                 "{CommandId: '0X5007', strXml: '<request version=\"1\"><record><starttime>2001-01-01 "
                                 "00:00:00</starttime><endtime>2001-01-02 00:00:00</endtime></record></request>'}");
    EXPECT_TRUE(capital.startsWith("OK:<response")) << capital.toStdString();
    EXPECT_FALSE(capital.contains("<result")) << "no export ran";
    // A code the master refuses: its status and an empty record.
    const QString refused = Call(d, "GetMesCppFun", "{CommandId: '0x7abc', strXml: '<request/>'}");
    EXPECT_TRUE(refused.startsWith("OK:<response version=\"1\"><status>")) << refused.toStdString();
    EXPECT_FALSE(refused.contains("<status>0</status>")) << refused.toStdString();
    EXPECT_TRUE(refused.contains("<list/>")) << refused.toStdString();
}

// Closes every message box as it appears (the exports tell their outcome).
struct BoxCloser {
    BoxCloser()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<CMsgBoxDlg *>(w); box && box->isVisible()) {
                    texts.push_back(box->ShownText());
                    box->done(1);
                }
        });
        timer.start(50);
    }
    QTimer timer;
    std::vector<std::wstring> texts;
};

TEST_F(WebDialogE2E, ThePagesExportsAnswerTheirResultDocument)
{
    CSUICefDialog *d = ShowPage();
    ASSERT_NE(d, nullptr);
    QTemporaryDir folder;
    BoxCloser boxes;
    QWidget *loading = nullptr;
    for (QWidget *w : d->findChildren<QWidget *>())
        if (ui::GetCtrlId(w) == 1003)
            loading = w;
    ASSERT_NE(loading, nullptr);
    ShowCounter shown;
    loading->installEventFilter(&shown);
    QString answer;
    const QString query = "'<request version=\"1\"><record><starttime>2026-11-30 00:00:00</starttime>"
                          "<endtime>2026-12-02 00:00:00</endtime></record></request>'";
    struct Case {
        const char *code;
        QString path; // empty: Cancel
        const char *status;
        const char *file;
    };
    const Case cases[] = {
        {"0x5009", folder.filePath("users.txt"), "0", "users.xlsx"},
        {"0x5009", QString(), "0", nullptr},
        {"0x5009", folder.filePath("no/such/folder/users.xlsx"), "1", nullptr},
        {"0x5007", folder.filePath("warnings.txt"), "0", "warnings.txt"},
        {"0x5008", folder.filePath("events.txt"), "0", "events.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.path.toStdString());
        const QString path = c.path;
        logbrowser::CQtExportUi::ReplaceSaveDialog([path](const QString &, const QString &) { return path; });
        answer = Call(d, "GetMesCppFun", QStringLiteral("{CommandId: '%1', strXml: %2}").arg(c.code, query), 120000);
        EXPECT_EQ(answer, QStringLiteral("OK:<result version=\"1\"><status>%1</status></result>").arg(c.status));
        if (c.file) {
            EXPECT_TRUE(QFileInfo::exists(folder.filePath(c.file))) << c.file;
        }
        if (std::string(c.code) == "0x5009" && c.file) {
            EXPECT_TRUE(WaitFor([&] { return shown.shows >= 1; }, 5000)) << "the loading picture while it wrote";
            EXPECT_TRUE(WaitFor([&] { return !loading->isVisible(); }, 5000)) << "hidden again";
        }
    }
    loading->removeEventFilter(&shown);
    logbrowser::CQtExportUi::ReplaceSaveDialog({});
    // The text files are UTF-16 (the byte order mark first).
    QFile events(folder.filePath("events.txt"));
    ASSERT_TRUE(events.open(QIODevice::ReadOnly));
    EXPECT_EQ(events.read(2), QByteArray("\xFF\xFE", 2));
}

TEST_F(WebDialogE2E, ALogDetailThatCannotBeShownShowsNothingAndNeverAnswers)
{
    CSUICefDialog *d = ShowPage();
    ASSERT_NE(d, nullptr);
    auto errorWindows = [] {
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            n += qobject_cast<CErrorDlg *>(w) && w->isVisible() ? 1 : 0;
        return n;
    };
    const int before = errorWindows();
    auto show = [&](const QString &args) {
        Js(d, QStringLiteral("window.detail = 'none'; CefWebInstance.call('ShowLogDetailCppFun', %1, function () {"
                             " window.detail = 'answered'; });").arg(args));
    };
    // An end time holding a comma splits in three: nothing. An entry the
    // master holds no detail for, with status 0: nothing.
    show("{Action: 'COMMAND_CREATE_WINDOW', EndTime: '2026-12-01 08:00:00,5', Status: '4102'}");
    show("{Action: 'COMMAND_MOVE_WINDOW', EndTime: 'no such entry', Status: '0'}");
    show("{Action: 'COMMAND_MOVE_WINDOW', EndTime: ''}");
    QTest::qWait(1500);
    EXPECT_EQ(errorWindows(), before);
    EXPECT_EQ(Js(d, "window.detail").toString(), QString("none")) << "the page is never answered";
}

// The result windows of logged operations against the real master with the
// demo wall (the client core's wall fixture, the simulated processor): a
// window open the master refused, a mode apply it refused, and an action
// outside the command table (a row put into the store before the master
// started) each fetch their detail and show their own window; the page is
// never answered.
class WebDialogDetailE2E : public e2e::CoreWallE2E {
protected:
    void SetUp() override
    {
        App();
        ASSERT_TRUE(SeedRow(master.dir.path() / "userlog.sql"));
        ASSERT_NO_FATAL_FAILURE(e2e::CoreWallE2E::SetUp());
        page = fs::path(folder.path().toStdString()) / "detail.html";
        std::ofstream(page) << "<html><head><title>Details</title></head><body>details</body></html>";
    }
    void TearDown() override
    {
        CloseResults();
        while (CSUICefDialog *d = OpenDialog()) {
            QPointer<CSUICefDialog> gone(d);
            d->close();
            WaitFor([&] { return !gone || !gone->isVisible(); }, 10000);
        }
        e2e::CoreWallE2E::TearDown();
    }
    // A failed row of an action the command table does not hold, with the
    // detail of a device operation.
    static bool SeedRow(const fs::path &file)
    {
        sqlite3 *db = nullptr;
        bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK;
        auto exec = [&](const char *sql) { ok = ok && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; };
        exec("create table userLogTable(StartTime varchar,\tEndTime varchar,\tUserID varchar,\tUserIP varchar,\t"
             "Action varchar,\tstatus unsigned long long,\tdetail VarChar,\tRecIndex INTEGER PRIMARY KEY)");
        exec("insert into userLogTable(StartTime, EndTime, UserID, UserIP, Action, status, detail) values("
             "'2026-12-02 09:00:02', '2026-12-02 09:00:02', 'RT_USER.admin', '127.0.0.1:1', 'COMMAND_NOT_IN_TABLE', "
             "4100, '<response version=\"1\"><status>4100</status><record><item type=\"RT_PROCESSOR\"><action>a"
             "</action><status>4100</status><oid>RT_PROCESSOR.gone</oid></item></record></response>')");
        sqlite3_close(db);
        return ok;
    }
    // Asks the page for a detail and waits for a shown window of that class.
    QWidget *ShowDetail(CSUICefDialog *d, const QString &action, const std::wstring &key, std::uint64_t status,
                        const char *windowClass)
    {
        Js(d, QStringLiteral("CefWebInstance.call('ShowLogDetailCppFun', {Action: '%1', EndTime: '%2', Status: '%3'},"
                             " function () { window.detail = 'answered'; });")
                  .arg(action, QString::fromStdWString(key))
                  .arg(status));
        QWidget *shown = nullptr;
        WaitFor([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && QString(w->metaObject()->className()) == windowClass)
                    shown = w;
            return shown != nullptr;
        }, 30000);
        if (!shown) {
            std::string visible;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible())
                    visible += std::string(" ") + w->metaObject()->className();
            ADD_FAILURE() << "no " << windowClass << " for " << action.toStdString() << "; shown:" << visible;
        }
        return shown;
    }
    static void CloseResults()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<CErrorDlg *>(w) && w->isVisible())
                w->close();
    }

    QTemporaryDir folder;
    fs::path page;
};

TEST_F(WebDialogDetailE2E, EachLoggedOperationShowsItsResultWindow)
{
    CSUICefDialog *d = ShowFile(page.wstring());
    ASSERT_NE(d, nullptr);
    Js(d, "window.detail = 'none';");

    // A window outside the wall: the master refuses the open and logs it
    // under the request's key.
    CREATE_WALL_WND_PARAM p;
    p.oid = e2e::kE2eWall;
    p.window.push_back(e2e::E2eWindow({5000, 0, 1920, 1080}));
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
    std::wstring key;
    (void)CreateMultiWndSTL({p}, out, key, e2e::kE2eWaitMs);
    ASSERT_FALSE(out.empty());
    ASSERT_FALSE(out.front().open.empty());
    const std::uint64_t refused = out.front().open.front().status;
    ASSERT_NE(refused & 0xFFFFFFFFu, 0u) << "the master opened the window";
    ASSERT_FALSE(key.empty());
    auto *windows = qobject_cast<CErrorDlg *>(ShowDetail(d, "COMMAND_CREATE_WINDOW", key, refused, "CWndErrorDlg"));
    ASSERT_NE(windows, nullptr) << "no window result dialog";
    ASSERT_EQ(windows->Tree()->topLevelItemCount(), 1);
    ASSERT_GE(windows->Tree()->topLevelItem(0)->childCount(), 1);
    EXPECT_TRUE(windows->Tree()->topLevelItem(0)->child(0)->text(0).contains("Demo wall"))
        << windows->Tree()->topLevelItem(0)->child(0)->text(0).toStdString();
    CloseResults();

    // A mode that does not exist.
    key.clear();
    const std::uint64_t modeResult = ApplyModeSTL(L"RT_MODE.e2e-none", key, e2e::kE2eWaitMs, nullptr);
    ASSERT_NE(modeResult & 0xFFFFFFFFu, 0u);
    ASSERT_FALSE(key.empty());
    EXPECT_NE(ShowDetail(d, "COMMAND_APPLY_MODE", key, modeResult, "CModeErrorDlg"), nullptr)
        << "no mode result dialog";
    CloseResults();

    // An action outside the command table: the device result dialog.
    EXPECT_NE(ShowDetail(d, "COMMAND_NOT_IN_TABLE", L"2026-12-02 09:00:02", 4100, "CDeviceErrorDlg"), nullptr)
        << "no device result dialog";
    CloseResults();

    // A detail that cannot be fetched (the master held: the fetch times out):
    // the entry's own status shows the generic result dialog, a status of 0
    // nothing. The dialog's worker runs the two fetches in order, so when
    // the second one's window is up the first has shown what it would.
    ASSERT_TRUE(master.Stop());
    Js(d, QStringLiteral("CefWebInstance.call('ShowLogDetailCppFun', {Action: 'COMMAND_MOVE_WINDOW', EndTime: '%1', "
                         "Status: '0'}, function () { window.detail = 'answered'; });")
              .arg(QString::fromStdWString(key)));
    // The generic dialog is modal: it runs its own loop, so a timer notes
    // what is shown and closes it.
    int generic = 0, modal = 0, others = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *e = qobject_cast<CErrorDlg *>(w); e && e->isVisible()) {
                if (QString(e->metaObject()->className()) == "CErrorDlg") {
                    ++generic;
                    modal += e->isModal() ? 1 : 0;
                } else {
                    ++others;
                }
                e->close();
            }
    });
    watch.start(20);
    Js(d, QStringLiteral("CefWebInstance.call('ShowLogDetailCppFun', {Action: 'COMMAND_CLOSE_WINDOW', EndTime: '%1', "
                         "Status: ' 4100'}, function () { window.detail = 'answered'; });")
              .arg(QString::fromStdWString(key)));
    WaitFor([&] { return generic > 0; }, 30000);
    watch.stop();
    EXPECT_EQ(generic, 1) << "no generic result dialog, or one for the status of 0 too";
    EXPECT_EQ(modal, generic) << "the generic result dialog is modal";
    EXPECT_EQ(others, 0);
    ASSERT_TRUE(master.Signal(SIGCONT));
    CloseResults();
    EXPECT_EQ(Js(d, "window.detail").toString(), QString("none")) << "the page is never answered";
}

} // namespace
