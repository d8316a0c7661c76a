// The log browser dialog with the real web engine (under Xvfb) and the real
// master: opened through the program's export WebBrowser2Dlg on pages of
// the program's web folder and on a page of another origin served on
// 127.0.0.1 (by the probe plug-in, which finds the export by name as a
// plug-in does); the page calls window.external as the system's pages do.
#include "ExplorerTestSupport.h"
#include "MasterFixture.h"
#include "CoreWallFixture.h"
#include "master_client.h"

#include <QCL_LogBrowser/PageOps.h>
#include "browser/TVKWebBrowser.h"
#include "browser/TVKWebBrowserDlg.h"

#include <QCL_LogBrowser/QtExportUi.h>
#include <QCL_PlexaExplorerHelper/HostBridges.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUITreeCtrl.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <TinyHttpServer.h>
#include <plexa_os/Library.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QImage>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>


namespace {

namespace fs = std::filesystem;

QApplication &EngineApp()
{
    static const bool shared = [] {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        return true;
    }();
    (void)shared;
    return explorertest::App();
}

bool SeedUserLog(const fs::path &file, int rows, const std::vector<std::array<std::string, 4>> &details)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(file.c_str(), &db) == SQLITE_OK;
    auto exec = [&](const std::string &sql) { ok = ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; };
    exec("create table userLogTable(StartTime varchar,\tEndTime varchar,\tUserID varchar,\tUserIP varchar,\tAction "
         "varchar,\tstatus unsigned long long,\tdetail VarChar,\tRecIndex INTEGER PRIMARY KEY)");
    exec("begin");
    for (int i = 0; i < rows; ++i) {
        char t[32];
        std::snprintf(t, sizeof t, "2026-12-01 08:%02d:%02d", i / 60, i % 60);
        exec(std::string("insert into userLogTable values('") + t + "','" + t +
             "','RT_USER.admin','127.0.0.1:1','COMMAND_MOVE_WINDOW','0','',null)");
    }
    // (end time key, action, status, detail)
    for (const auto &d : details)
        exec("insert into userLogTable values('" + d[0] + "','" + d[0] + "','RT_USER.admin','127.0.0.1:2','" + d[1] +
             "','" + d[2] + "','" + d[3] + "',null)");
    exec("commit");
    sqlite3_close(db);
    return ok;
}

// The probe plug-in opens the dialog as a plug-in does: it finds the
// program's export WebBrowser2Dlg by name and calls it.
bool ProbeOpenBrowser(const QString &address, const QString &title, QRect rect, bool modal)
{
    static plexa::os::SharedLibrary probe;
    static const auto open = [] {
        using OpenFn = bool (*)(const wchar_t *, const wchar_t *, int, int, int, int, bool);
        return probe.Open(PROBE_PLUGIN_FILE) ? probe.Function<OpenFn>("ProbeOpenBrowser") : nullptr;
    }();
    if (!open) {
        ADD_FAILURE() << "the probe plug-in " << PROBE_PLUGIN_FILE << " did not load";
        return false;
    }
    return open(address.toStdWString().c_str(), title.toStdWString().c_str(), rect.x(), rect.y(), rect.width(),
                rect.height(), modal);
}

CTVKWebBrowserDlg *OpenDialog(const QString &address, QRect rect = QRect())
{
    const QSet<QWidget *> before(QApplication::topLevelWidgets().begin(), QApplication::topLevelWidgets().end());
    if (!ProbeOpenBrowser(address, QStringLiteral("Log browser"), rect, false))
        return nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<CTVKWebBrowserDlg *>(w); d && !before.contains(w))
            return d;
    return nullptr;
}

QWebEnginePage *PageOf(CTVKWebBrowserDlg *dlg)
{
    auto *view = qobject_cast<QWebEngineView *>(dlg->View()->GetCefHandle());
    return view ? view->page() : nullptr;
}

// Runs a script expression in the page and waits for its value (a promise's
// value when it gives one); "!" and the message when it throws or rejects.
QVariant Js(CTVKWebBrowserDlg *dlg, const QString &expression, int timeoutMs = 60000)
{
    QWebEnginePage *page = PageOf(dlg);
    if (!page)
        return QStringLiteral("!no page");
    static int next = 0;
    const QString slot = QStringLiteral("__t%1").arg(++next);
    page->runJavaScript(QStringLiteral("Promise.resolve().then(function () { return (%1); }).then("
                                       "function (v) { window.%2 = JSON.stringify({v: v === undefined ? null : v}); },"
                                       "function (e) { window.%2 = JSON.stringify({e: String(e && e.message || e)}); });")
                            .arg(expression, slot));
    // Answers may come after this returns: they go to a state of their own.
    struct State {
        QVariant result;
        bool done = false, asking = false;
    };
    auto state = std::make_shared<State>();
    QPointer<QWebEnginePage> guard(page);
    (void)QTest::qWaitFor(
        [&] {
            if (!guard)
                return true;
            if (!state->asking) {
                state->asking = true;
                guard->runJavaScript(QStringLiteral("window.%1").arg(slot), [state](const QVariant &v) {
                    state->asking = false;
                    if (v.isValid() && !v.toString().isEmpty()) {
                        const QJsonObject o = QJsonDocument::fromJson(v.toString().toUtf8()).object();
                        if (o.contains("e"))
                            state->result = QVariant(QStringLiteral("!") + o.value("e").toString());
                        else if (!o.value("v").isNull())
                            state->result = o.value("v").toVariant();
                        state->done = true;
                    }
                });
            }
            return state->done;
        },
        timeoutMs);
    return state->done ? state->result : QVariant(QStringLiteral("!timeout"));
}

bool WaitPageReady(CTVKWebBrowserDlg *dlg)
{
    return QTest::qWaitFor([&] { return PageOf(dlg) != nullptr; }, 60000) &&
           QTest::qWaitFor(
               [&] {
                   return Js(dlg, QStringLiteral("document.readyState === 'complete' && window.external && "
                                                 "typeof window.external.getMes")) == QVariant(QStringLiteral("function"));
               },
               60000);
}

// Counts "item" children of the record's "log" in a user-log reply.
const char *kCountLog = "(function (x) { var d = new DOMParser().parseFromString(x, 'application/xml');"
                        " var l = d.querySelector('record > log'); return l ? l.children.length : -1; })";

class BrowserE2E : public e2e::MasterSession {
protected:
    void SetUp() override
    {
        EngineApp();
        // First a change that succeeded, naming a record whose name is markup
        // (stored before the four refusals, so listed after them).
        ASSERT_TRUE(SeedUserLog(master.dir.path() / "userlog.sql", 150,
                                {{"2026-12-02 08:59:59", "COMMAND_ADD_RESOURCE", "0",
                                  "<response version=\"1\"><status>0</status><record><item type=\"RT_PROCESSOR\" "
                                  "oid=\"RT_PROCESSOR.p\" name=\"&lt;script&gt;window.ran=1&lt;/script&gt; A&amp;B\" "
                                  "status=\"0\"/></record></response>"},
                                 {"2026-12-02 09:00:00", "COMMAND_APPLY_MODE2", "4100",
                                  "<response version=\"1\"><status>4100</status><record><item oid=\"m\" "
                                  "status=\"4100\" wallid=\"RT_WALL.none\"/></record></response>"},
                                 {"2026-12-02 09:00:01", "COMMAND_MOVE_RESOURCE", "4100",
                                  "<response version=\"1\"><status>4100</status><record><item status=\"4100\" "
                                  "oid=\"RT_SIGNAL.x\" type=\"RT_SIGNAL\" name=\"x\"/></record></response>"},
                                 {"2026-12-02 09:00:02", "COMMAND_QUERY_WALL_STATUS", "4100",
                                  "<response version=\"1\"><status>4100</status><record><item type=\"RT_PROCESSOR\">"
                                  "<action>a</action><status>4100</status><oid>p</oid></item></record></response>"},
                                 {"2026-12-02 09:00:03", "COMMAND_CREATE_WINDOW", "4100",
                                  "<response version=\"1\"><status>4100</status><record><item oid=\"RT_WALL.w\" "
                                  "status=\"4100\"/></record></response>"}}));
        e2e::MasterSession::SetUp();
        ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
        web = CTVKWebBrowser::WebFolder();
        ASSERT_TRUE(QDir().mkpath(web));
        page = web + QStringLiteral("/e2e_page.html");
        QFile f(page);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<!DOCTYPE html><html><body><p>e2e</p><script>var ticks = 0;"
                "setInterval(function () { ticks++; }, 20);"
                "window.fnSetText = function (v) { window.setText = v; };</script></body></html>");
    }
    void TearDown() override
    {
        logbrowser::CQtExportUi::ReplaceSaveDialog(nullptr);
        master.Signal(SIGCONT);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<CTVKWebBrowserDlg *>(w) || w->inherits("CErrorDlg"))
                w->deleteLater();
        QTest::qWait(0);
        QFile::remove(page);
        e2e::MasterSession::TearDown();
    }
    QString PageUrl() const { return QUrl::fromLocalFile(page).toString() + QStringLiteral("?from=e2e"); }
    QString web, page;
};

TEST_F(BrowserE2E, PageMethodsAgainstTheMaster)
{
    QPointer<CTVKWebBrowserDlg> dlg = OpenDialog(PageUrl());
    ASSERT_TRUE(dlg);
    EXPECT_TRUE(dlg->View()->GetUrl().find(L"?from=e2e&sysLang=") != std::wstring::npos);
    ASSERT_TRUE(WaitPageReady(dlg));
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Log browser"));

    // The fourteen names, as the page writes them.
    EXPECT_EQ(Js(dlg, "typeof window.external.isTVKBrowser"), QVariant("undefined"));
    const std::pair<const char *, QVariant> calls[] = {
        {"external.IsTVKBrowser()", true},
        {"external.GetAppName()", QStringLiteral("TVKPluginDemo")},
        {"external.TVKClose()", true},
        {"external.setWall('w')", false},
        {"external.beginWaiting()", QString()},
        {"external.endWaiting()", QString()},
        {"external.InvokeFunctionAdd(2, 3)", true},
        {"external.ShowLogDetail()", QVariant()}, // missing arguments: empty texts and 0
    };
    for (const auto &[call, expected] : calls)
        EXPECT_EQ(Js(dlg, call), expected) << call;
    EXPECT_TRUE(QTest::qWaitFor([&] { return Js(dlg, "window.setText") == QVariant(5); }, 30000));

    // Queries: without "maxcount" at most 100 records.
    EXPECT_EQ(Js(dlg, QStringLiteral("external.loadLogXml('<request version=\"1\"><record></record></request>')"
                                     ".then(%1)").arg(kCountLog)),
              QVariant(100));
    EXPECT_TRUE(Js(dlg, "external.loadUserRes()").toString().contains("RT_USER.admin"));
    const QString two = QStringLiteral("'<request version=\"1\"><record><maxcount>2</maxcount></record></request>'");
    for (const QString &args : {QStringLiteral("'0', '0x5004', ") + two, QStringLiteral("'0x5004', ") + two,
                                QStringLiteral("'', '5004', ") + two})
        EXPECT_EQ(Js(dlg, QStringLiteral("external.getMes(%1).then(%2)").arg(args, kCountLog)), QVariant(2)) << args.toStdString();

    // The page-side export code exports (the save dialog answered Cancel);
    // written otherwise it is a request of the master.
    logbrowser::CQtExportUi::ReplaceSaveDialog([](const QString &, const QString &) { return QString(); });
    EXPECT_EQ(Js(dlg, "external.getMes('0', '0x5008', '<request/>')"),
              QVariant("<result version=\"1\"><status>0</status></result>"));
    for (const char *code : {"0X5008", "5008"}) {
        const QString reply = Js(dlg, QStringLiteral("external.getMes('0', '%1', '<request/>')").arg(code)).toString();
        EXPECT_TRUE(reply.startsWith("<response") && reply.contains("<start>")) << code << ": " << reply.toStdString();
    }
    // A code the master refuses: its status and one empty typed list.
    const QString unknown = Js(dlg, "external.getMes('0', '0x7ff1', '<request/>')").toString();
    EXPECT_TRUE(unknown.contains(QStringLiteral("<status>%1</status>").arg((0x10001ull << 32) | 0x1005)))
        << unknown.toStdString();
    EXPECT_TRUE(unknown.contains("RT_NOTSUPPORTED")) << unknown.toStdString();
    const QString refused = QStringLiteral("<status>%1</status>").arg(logbrowser::pageops::kRefusedByBrowser);
    for (const char *code : {"0x1002", "0x1003", "zz", ""})
        EXPECT_TRUE(Js(dlg, QStringLiteral("external.getMes('0', '%1', '')").arg(code)).toString().contains(refused))
            << code;
    // Still logged in: the refused log-out was not sent.
    EXPECT_EQ(Js(dlg, QStringLiteral("external.getMes('0x5004', %1).then(%2)").arg(two, kCountLog)), QVariant(2));

    // Details of failed rows: each kind's fetch and window.
    const std::pair<const char *, const char *> details[] = {{"COMMAND_APPLY_MODE2", "CModeErrorDlg"},
                                                             {"COMMAND_MOVE_RESOURCE", "CResourceErrorDlg"},
                                                             {"COMMAND_QUERY_WALL_STATUS", "CDeviceErrorDlg"},
                                                             {"COMMAND_CREATE_WINDOW", "CWndErrorDlg"}};
    int key = 0;
    for (const auto &[action, window] : details) {
        Js(dlg, QStringLiteral("external.ShowLogDetail('%1', '2026-12-02 09:00:0%2', '4100', 5000)").arg(action).arg(key++));
        EXPECT_TRUE(QTest::qWaitFor(
            [&, &window = window] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->isVisible() && QString(w->metaObject()->className()) == window)
                        return true;
                return false;
            },
            30000))
            << action;
    }

    // The deletion: the waiting tip is up while the master is held, the page
    // keeps running, and the tip closes with the reply.
    ASSERT_TRUE(master.Stop());
    PageOf(dlg)->runJavaScript(
        "window.before = ticks; external.deleteLogXml('<request version=\"1\"><record><starttime>2026-12-01 "
        "00:00:00</starttime><endtime>2026-12-01 23:59:59</endtime></record></request>').then(function (r) {"
        " window.deleted = r; });");
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->WaitingTip() && dlg->WaitingTip()->isVisible(); }, 30000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Js(dlg, "ticks - window.before > 10").toBool(); }, 30000));
    EXPECT_TRUE(dlg->WaitingTip() && dlg->WaitingTip()->isVisible());
    ASSERT_TRUE(master.Signal(SIGCONT));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Js(dlg, "window.deleted || ''").toString().isEmpty(); }, 60000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg->WaitingTip()->isVisible(); }, 30000));
    EXPECT_EQ(Js(dlg, "Number(BigInt(window.deleted.match(/<status>(\\d+)</)[1]) & 0xFFFFFFFFn)"), QVariant(0))
        << Js(dlg, "window.deleted").toString().toStdString();
    EXPECT_EQ(Js(dlg, QStringLiteral("external.loadLogXml('<request version=\"1\"><record><starttime>2026-12-01 "
                                     "00:00:00</starttime><endtime>2026-12-01 23:59:59</endtime></record></request>')"
                                     ".then(%1)").arg(kCountLog)),
              QVariant(0));

    // Closed while a call waits for the held master: the dialog is gone and
    // the late reply does nothing.
    ASSERT_TRUE(master.Stop());
    PageOf(dlg)->runJavaScript("external.loadLogXml('<request/>');");
    QTest::qWait(200);
    dlg->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 10000));
    ASSERT_TRUE(master.Signal(SIGCONT));
    QTest::qWait(500);
}

TEST_F(BrowserE2E, DialogKeysSizeAndOtherOrigins)
{
    // An empty rectangle: the template size, centred.
    QPointer<CTVKWebBrowserDlg> dlg = OpenDialog(PageUrl());
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.data()));
    EXPECT_GE(dlg->width(), CTVKWebBrowserDlg::TemplateSize().width());
    const QPoint centre = dlg->screen()->availableGeometry().center();
    EXPECT_LE((dlg->frameGeometry().center() - centre).manhattanLength(), 4);
    // Enter does not close it; Escape does, and a modeless one is gone.
    QTest::keyClick(dlg.data(), Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_TRUE(dlg && dlg->isVisible());
    QTest::keyClick(dlg.data(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 10000));
    // The close box too; a given rectangle decides the size.
    dlg = OpenDialog(PageUrl(), QRect(0, 0, 700, 500));
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->size(), QSize(700, 500));
    dlg->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 10000));

    // A page of another origin has the names but reaches nothing.
    const std::string body = "<!DOCTYPE html><html><body>other</body></html>";
    httptest::TinyServer other("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    dlg = OpenDialog(QStringLiteral("http://127.0.0.1:%1/log.html?x=1").arg(other.Port()));
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(WaitPageReady(dlg));
    for (const char *call : {"external.loadLogXml('<request/>')", "external.getMes('0', '0x5004', '')",
                             "external.GetAppName()", "external.IsTVKBrowser()"})
        EXPECT_EQ(Js(dlg, call).toString(), QStringLiteral("!Function does not exist.")) << call;
    dlg->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 10000));
}

// The page's export through the client's own dialogs: the save dialog (the
// test answers it), the workbook, the skinned success box while the page
// waits, the answer; and a modal dialog that Escape ends.
TEST_F(BrowserE2E, PageExportThroughTheClientsDialogs)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    QString askedTitle;
    logbrowser::CQtExportUi::ReplaceSaveDialog([&](const QString &title, const QString &) {
        askedTitle = title;
        return out.filePath(QStringLiteral("page_export"));
    });
    QPointer<CTVKWebBrowserDlg> dlg = OpenDialog(PageUrl());
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(WaitPageReady(dlg));
    PageOf(dlg)->runJavaScript("external.getMes('0', '0x5009', '<request version=\"1\"><record><starttime>2026-12-02 "
                               "00:00:00</starttime></record></request>').then(function (r) { window.exported = r; });");
    // The box runs its own loop on the UI thread: a timer inside it answers.
    std::wstring shown;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<CMsgBoxDlg *>(QApplication::activeModalWidget()); box && box->isVisible()) {
            shown = box->ShownText();
            QTest::mouseClick(box->Button(CMsgBoxDlg::kOk), Qt::LeftButton, {}, QPoint(10, 10));
        }
    });
    answer.start(50);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Js(dlg, "window.exported || ''").toString().startsWith("<result"); },
                                60000));
    answer.stop();
    EXPECT_EQ(Js(dlg, "window.exported"), QVariant("<result version=\"1\"><status>0</status></result>"));
    EXPECT_EQ(shown, getLangDesc(ProgramModuleName(), L"IDS_EXPORTLOGRECORD_SUCCESS"));
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(askedTitle.toStdWString(), getLangDesc(ProgramModuleName(), L"IDS_EXPORT_LOGRECORD"));
    EXPECT_TRUE(QFile::exists(out.filePath(QStringLiteral("page_export.xlsx"))));
    dlg->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 10000));

    // Modal: the export returns when the dialog ends.
    bool sawModal = false;
    QTimer::singleShot(0, [&] {
        (void)QTest::qWaitFor([&] { return qobject_cast<CTVKWebBrowserDlg *>(QApplication::activeModalWidget()) != nullptr; },
                        30000);
        if (auto *modal = qobject_cast<CTVKWebBrowserDlg *>(QApplication::activeModalWidget())) {
            sawModal = modal->IsModal();
            QTest::keyClick(modal, Qt::Key_Escape);
        }
    });
    EXPECT_TRUE(ProbeOpenBrowser(PageUrl(), QStringLiteral("Modal"), QRect(), true));
    EXPECT_TRUE(sawModal);
}

// The project's own page with rows from the master.
TEST_F(BrowserE2E, UserLogPageListsTheMastersRows)
{
    const QString address = QUrl::fromLocalFile(web + "/userlog.html").toString();
    QPointer<CTVKWebBrowserDlg> dlg = OpenDialog(address, QRect(0, 0, 1000, 600));
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(WaitPageReady(dlg));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Js(dlg, "document.body.dataset.loaded || ''") == QVariant("20"); }, 60000));
    EXPECT_EQ(Js(dlg, "document.getElementById('status').textContent"), QVariant("Page 1, 155 records"));
    // One entry is counted in the singular; a later page counts from the first.
    EXPECT_EQ(Js(dlg, "LogPages.pageText(0, 20, 1)"), QVariant("Page 1, 1 record"));
    EXPECT_EQ(Js(dlg, "LogPages.pageText(40, 20, 154)"), QVariant("Page 3, 154 records"));
    EXPECT_EQ(Js(dlg, "document.querySelectorAll('tr.failed').length"), QVariant(4));
    EXPECT_TRUE(Js(dlg, "document.getElementById('user').textContent").toString().contains("admin"));
    // The actions in the interface's words, not the command names.
    EXPECT_EQ(Js(dlg, "document.querySelector('#rows tr td:nth-child(4)').textContent"), QVariant("Create window"));
    EXPECT_EQ(Js(dlg, "document.querySelector('#rows tr:last-child td:nth-child(4)').textContent"),
              QVariant("Move window"));

    // As the operator sees it: the caption and a page area holding text.
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Log browser"));
    dlg->raise();
    dlg->activateWindow();
    QTest::qWait(300); // the compositor's next frame after the rows came in
    const QRect area(dlg->View()->mapToGlobal(QPoint(0, 0)), dlg->View()->size());
    const QImage shot = dlg->screen()->grabWindow(0, dlg->frameGeometry().x(), dlg->frameGeometry().y(),
                                                  dlg->frameGeometry().width(), dlg->frameGeometry().height())
                            .toImage();
    const QString dir = QStringLiteral(PLEXA_TEST_BIN_DIR "/../artifacts/explorer");
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + QStringLiteral("/browser_userlog_seeded.png")));
    const QImage page = shot.copy(area.translated(-dlg->frameGeometry().topLeft()));
    QSet<QRgb> colours;
    int light = 0, dark = 0, samples = 0;
    for (int y = 0; y < page.height(); y += 2)
        for (int x = 0; x < page.width(); x += 2) {
            const QRgb c = page.pixel(x, y);
            colours.insert(c);
            light += qGray(c) > 160;
            dark += qGray(c) < 90;
            ++samples;
        }
    EXPECT_GT(colours.size(), 20) << "the page area is one flat colour";
    EXPECT_GT(light, 500) << "no text in the page area";
    // The client's dark skin, not a white page inside it.
    EXPECT_GT(dark, samples * 3 / 4) << "the page is light";
    dlg->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 10000));
}

// The Details column beside the action: each row's detail on one line (what
// a change named, why a refusal failed), the whole detail in the cell's
// tooltip, shown as text: a name holding markup is never run or parsed.
TEST_F(BrowserE2E, UserLogPageShowsEachRowsDetailAsText)
{
    const QString address = QUrl::fromLocalFile(web + "/userlog.html").toString();
    QPointer<CTVKWebBrowserDlg> dlg = OpenDialog(address, QRect(0, 0, 1200, 640));
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(WaitPageReady(dlg));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Js(dlg, "document.body.dataset.loaded || ''") == QVariant("20"); }, 60000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Js(dlg, "document.body.dataset.details || ''") != QVariant(""); }, 60000));
    EXPECT_EQ(Js(dlg, "document.querySelector('thead th:nth-child(4)').textContent"), QVariant("Action"));
    EXPECT_EQ(Js(dlg, "document.querySelector('thead th:nth-child(5)').textContent"), QVariant("Details"));
    // The row of the added processor: its name as the master stored it, as text.
    const QString row = QStringLiteral("Array.prototype.find.call(document.querySelectorAll('#rows tr'), function (r) {"
                                       " return r.firstChild.textContent === '2026-12-02 08:59:59'; })");
    const QString detail = Js(dlg, row + QStringLiteral(".children[4].textContent")).toString();
    EXPECT_EQ(detail, QStringLiteral("Processor: <script>window.ran=1</script> A&B")) << detail.toStdString();
    EXPECT_EQ(Js(dlg, row + QStringLiteral(".children[4].children.length")), QVariant(0));
    EXPECT_TRUE(Js(dlg, row + QStringLiteral(".children[4].innerHTML")).toString().contains("&lt;script&gt;"));
    EXPECT_EQ(Js(dlg, "document.querySelectorAll('#rows script').length"), QVariant(0));
    EXPECT_EQ(Js(dlg, "window.ran === undefined"), QVariant(true));
    // The tooltip: the whole detail, its title line and the tree.
    const QString whole = Js(dlg, row + QStringLiteral(".children[4].title")).toString();
    EXPECT_TRUE(whole.startsWith("Changed")) << whole.toStdString();
    EXPECT_TRUE(whole.contains("Processor: <script>window.ran=1</script> A&B")) << whole.toStdString();
    // A refused row says why, in the same column.
    const QString refusedRow = QStringLiteral("Array.prototype.find.call(document.querySelectorAll('#rows tr'), function (r) {"
                                              " return r.firstChild.textContent === '2026-12-02 09:00:01'; })");
    EXPECT_FALSE(Js(dlg, refusedRow + QStringLiteral(".children[4].textContent")).toString().isEmpty());
    EXPECT_EQ(Js(dlg, refusedRow + QStringLiteral(".className")), QVariant("failed"));
    // The column's caption in the chosen language.
    EXPECT_EQ(Js(dlg, "LogPages.texts.details"), QVariant("Details"));

    dlg->raise();
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg, 10000));
    // Grabbed once the page's rows are on the screen (the compositor draws
    // the web view's frame after the details came in): more than one colour
    // across the rows' band.
    QImage shot;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            shot = dlg->screen()->grabWindow(0, dlg->frameGeometry().x(), dlg->frameGeometry().y(),
                                             dlg->frameGeometry().width(), dlg->frameGeometry().height())
                       .toImage();
            const int y = shot.height() / 4;
            const QColor first = shot.pixelColor(0, y);
            int other = 0;
            for (int x = 0; x < shot.width(); ++x)
                other += shot.pixelColor(x, y) != first;
            return other > 20;
        },
        15000));
    const QString dir = QStringLiteral(PLEXA_TEST_BIN_DIR "/../artifacts/explorer");
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + QStringLiteral("/browser_userlog_details.png")));
    dlg->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 10000));

    // The Chinese interfaces' captions (the client names chs "gb", cht "bg").
    for (const auto &[code, caption] : {std::pair{"gb", "\u8be6\u60c5"}, std::pair{"bg", "\u8a73\u60c5"}}) {
        SCOPED_TRACE(code);
        QPointer<CTVKWebBrowserDlg> other = OpenDialog(address + QStringLiteral("?sysLang=") + QLatin1String(code));
        ASSERT_TRUE(other);
        ASSERT_TRUE(WaitPageReady(other));
        EXPECT_EQ(Js(other, "document.getElementById('hDetails').textContent"), QVariant(QString::fromUtf8(caption)));
        other->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return other.isNull(); }, 10000));
    }
}

// A window open the master refuses on the demo wall (the client core logged
// in and holding the wall): the page's detail call for that log record shows
// the window-result dialog with the wall's name, not the unknown-wall text.
class BrowserWallE2E : public e2e::CoreWallE2E {
protected:
    void SetUp() override
    {
        EngineApp();
        ASSERT_NO_FATAL_FAILURE(e2e::CoreWallE2E::SetUp());
        page = CTVKWebBrowser::WebFolder() + QStringLiteral("/e2e_wall_page.html");
        ASSERT_TRUE(QDir().mkpath(CTVKWebBrowser::WebFolder()));
        QFile f(page);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<!DOCTYPE html><html><body><p>wall</p></body></html>");
    }
    void TearDown() override
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<CTVKWebBrowserDlg *>(w) || w->inherits("CErrorDlg"))
                w->deleteLater();
        QTest::qWait(0);
        QFile::remove(page);
        e2e::CoreWallE2E::TearDown();
    }
    QString page;
};

TEST_F(BrowserWallE2E, ARefusedWindowOpenShowsTheWallsName)
{
    CREATE_WALL_WND_PARAM p;
    p.oid = e2e::kE2eWall;
    p.window.push_back(e2e::E2eWindow({5000, 0, 1920, 1080})); // outside the 3840 x 1080 wall
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
    std::wstring end;
    (void)CreateMultiWndSTL({p}, out, end, e2e::kE2eWaitMs);
    ASSERT_FALSE(out.empty());
    ASSERT_FALSE(out.front().open.empty());
    ASSERT_NE(out.front().open.front().status & 0xFFFFFFFF, 0u) << "the master opened the window";
    ASSERT_FALSE(end.empty());

    QPointer<CTVKWebBrowserDlg> dlg = OpenDialog(QUrl::fromLocalFile(page).toString());
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(WaitPageReady(dlg));
    // The master logged the refused open under its key, as a failed row.
    const QString key = QString::fromStdWString(end);
    const QString rows = Js(dlg, QStringLiteral("external.loadLogXml('<request version=\"1\"><record><starttime>%1"
                                                "</starttime><endtime>%1</endtime></record></request>')")
                                     .arg(key))
                             .toString();
    EXPECT_TRUE(rows.contains(key)) << rows.toStdString();

    Js(dlg, QStringLiteral("external.ShowLogDetail('COMMAND_CREATE_WINDOW', '%1', '%2', 5000)")
                .arg(key)
                .arg(out.front().open.front().status));
    CWndErrorDlg *shown = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<CWndErrorDlg *>(w); d && d->isVisible())
                    shown = d;
            return shown != nullptr;
        },
        30000));
    CSUITreeCtrl *tree = shown->Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree->topLevelItem(0);
    ASSERT_GE(root->childCount(), 1);
    const QString wallLine = root->child(0)->text(0);
    EXPECT_TRUE(wallLine.contains(QStringLiteral("Demo wall"))) << wallLine.toStdString();
    EXPECT_FALSE(wallLine.contains(QStringLiteral("<无法查询>"))) << wallLine.toStdString();
    shown->close();
    dlg->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 10000));
}

// User logs the master writes itself: a log-in, a resource change and a
// failed request made through the master tests' packet client, then listed
// by the project's own page.
class BrowserLiveLogE2E : public e2e::MasterSession {
protected:
    void SetUp() override
    {
        EngineApp();
        e2e::MasterSession::SetUp();
        ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    }
    void TearDown() override
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<CTVKWebBrowserDlg *>(w) || w->inherits("CErrorDlg"))
                w->deleteLater();
        QTest::qWait(0);
        e2e::MasterSession::TearDown();
    }
    // Successful log-ins and resource additions are logged too (failures
    // always are).
    std::string ExtraServerItems() const override
    {
        return "<item oid=\"UserLog\"><action><item>COMMAND_USER_LOGIN</item><item>COMMAND_ADD_RESOURCE</item>"
               "</action></item>";
    }
};

TEST_F(BrowserLiveLogE2E, UserLogPageListsWhatAPacketClientDid)
{
    qsvtest::MasterClient client;
    ASSERT_TRUE(client.Connect(master.port));
    const qsvtest::Reply login = client.Login(qsvtest::kAdminName, qsvtest::kAdminPassword);
    ASSERT_TRUE(login.status) << login.xml;
    ASSERT_EQ(*login.status, qsvtest::Master(0)) << login.xml;
    const qsvtest::Reply added = client.Request(
        0x2006, "<request version=\"1\"><record><item type=\"RT_SIGNAL\" detail=\"false\" groupid=\"\"><group>"
                "<item type=\"RT_GROUP\" oid=\"RT_GROUP.browserlog\" name=\"browserlog\"/></group></item></record>"
                "</request>");
    ASSERT_TRUE(added.status) << added.xml;
    ASSERT_EQ(*added.status, qsvtest::Master(0)) << added.xml;
    const qsvtest::Reply refused =
        client.Request(0x3001, "<request version=\"1\"><record><item oid=\"RT_WALL.none\"/></record></request>");
    ASSERT_TRUE(refused.status) << refused.xml;
    ASSERT_NE(*refused.status & 0xFFFFFFFF, 0u) << refused.xml;

    const QString address = QUrl::fromLocalFile(CTVKWebBrowser::WebFolder() + "/userlog.html").toString();
    QPointer<CTVKWebBrowserDlg> dlg = OpenDialog(address, QRect(0, 0, 1000, 600));
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(WaitPageReady(dlg));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Js(dlg, "document.body.dataset.loaded || ''").toString().isEmpty(); },
                                60000));
    // Each row as "class|cell|cell|...".
    const QStringList rows =
        Js(dlg, "Array.from(document.querySelectorAll('tbody tr')).map(function (tr) { return tr.className + '|' +"
                " Array.from(tr.cells).map(function (c) { return c.textContent; }).join('|'); }).join('\\n')")
            .toString()
            .split('\n');
    auto count = [&](const QString &what, bool failed) {
        int n = 0;
        for (const QString &r : rows)
            n += r.contains(QStringLiteral("|") + what + QStringLiteral("|")) && r.startsWith("failed|") == failed;
        return n;
    };
    const QString all = rows.join('\n');
    // The library's log-in of the fixture and the packet client's, each
    // action in the interface's words.
    EXPECT_GE(count("User login", false), 2) << all.toStdString();
    EXPECT_EQ(count("Add resource", false), 1) << all.toStdString();
    EXPECT_EQ(count("Create window", true), 1) << all.toStdString();
    EXPECT_FALSE(all.contains("COMMAND_")) << all.toStdString();
    EXPECT_TRUE(all.contains("admin")) << all.toStdString();
    // A click on the failed row fetches its detail from the master and shows
    // the window-result dialog.
    Js(dlg, "document.querySelector('tr.failed').click()");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (qobject_cast<CWndErrorDlg *>(w) && w->isVisible())
                    return true;
            return false;
        },
        30000));
    dlg->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.isNull(); }, 10000));
}

} // namespace
