// The browser control with the real engine under Xvfb: the start page, sizes,
// notifications, pop-ups, failed loads, the page's process ending, and the
// script bridge both ways with pages of the runtime tree and pages served on
// 127.0.0.1.
#include "BrowserTestSupport.h"

#include <QCL_SoftwareUI/SUICefControl.h>
#include <QCL_SoftwareUI/SUICefDialogs.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>

#include <QCL_CommonHelper/LogHelper.h>
#include <TinyHttpServer.h>

#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWebEngineHistory>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <mutex>

using browsertest::WaitFor;

namespace {

// Joins the runtime tree's page directory and the file name as plain text, with no check that the
// file exists. The result is a bare path, not a URL: tests hand it to the control as it is and
// wrap it in QUrl::fromLocalFile() where they compare it with the page's address.
QString RuntimePage(const char *name) { return QString(PLEXA_RUNTIME_DIR "/cef/html/") + name; }

// Gives each test a fresh window, message receiver and control. No browser exists until the test
// calls InitBrowser(), so a test can change the control's size or set onMessage first. The usual
// order is InitBrowser(), WaitCreated(), WaitLoaded(), then Js().
class BrowserTest : public ::testing::Test {
protected:
    // The application object has to exist before the first QWidget is built, so App() comes first.
    // The receiver is made before the control because the control's constructor takes it. A failed
    // ASSERT here makes the test framework skip the test body.
    void SetUp() override
    {
        browsertest::App();
        window = std::make_unique<QWidget>();
        window->resize(640, 480);
        notify = new uitest::MessageOwner;
        notify->setParent(window.get());
        control = new CSUICefControl(notify, window.get());
        control->setGeometry(0, 0, 640, 480);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Destroying the window also deletes its Qt children, notify among them, so the raw pointers
    // below must not be used afterwards. A test that deletes the control or the receiver itself
    // does so before this runs.
    void TearDown() override { window.reset(); }

    // Null while the control has no web view, because qobject_cast answers null for a null
    // pointer. Polling code has to test for that, while Js() uses the page directly and so needs a
    // created browser.
    QWebEnginePage *Page() const
    {
        auto *view = qobject_cast<QWebEngineView *>(control->GetCefHandle());
        return view ? view->page() : nullptr;
    }
    // The count must be exactly one: a second creation message that arrives before the check makes
    // this wait fail instead of passing unnoticed.
    bool WaitCreated() { return WaitFor([&] { return notify->Count(WM_CEF_BROWSER_CREATED) == 1; }); }
    // Both conditions are needed: the address can already be the new one while the load is still
    // running. The address is compared whole, so test.html?part=2 does not count as test.html. If
    // the page already rests at url this returns at once, so it proves a new load only when the
    // page comes from a different address.
    bool WaitLoaded(const QUrl &url)
    {
        return WaitFor([&] { return Page() && Page()->url() == url && !control->IsLoading(); });
    }
    // Runs a script in the page and waits for its result.
    QVariant Js(const QString &script)
    {
        QVariant result;
        bool done = false;
        // runJavaScript() returns before the script has run, and its callback arrives through the
        // event loop that WaitFor keeps turning. The separate flag is needed because a script that
        // yields undefined also gives an invalid QVariant, which looks the same as no result yet.
        Page()->runJavaScript(script, [&](const QVariant &v) {
            result = v;
            done = true;
        });
        WaitFor([&] { return done; });
        return result;
    }
    // Waits until the script's result equals want.
    bool WaitJs(const QString &script, const QVariant &want)
    {
        // The script runs again on each check, so it must only read state. A script with side
        // effects belongs in a single Js() call, followed by a WaitJs() on what it changed.
        return WaitFor([&] { return Js(script) == want; });
    }

    std::unique_ptr<QWidget> window;
    // Belongs to the window through its Qt parent. A test that wants it to outlive the control's
    // messages and delete it itself must clear the parent first.
    uitest::MessageOwner *notify = nullptr;
    // Set to null by tests that delete the control, since Page() and the waits go through this
    // pointer.
    CSUICefControl *control = nullptr;
};

// Content-Length counts bytes, and body.size() is a byte count, so UTF-8 text comes out right: a
// check mark in the title adds three. A count of characters would be too low and would cut off the
// end of the page.
std::string HtmlReply(const std::string &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

// ---- Control ------------------------------------------------------------------------

TEST_F(BrowserTest, AnEmptyAddressLoadsTheStartPageAndKeepsIt)
{
    EXPECT_EQ(control->InitBrowser(L""), 1);
    ASSERT_TRUE(WaitCreated());
    EXPECT_TRUE(WaitLoaded(QUrl::fromLocalFile(RuntimePage("test.html"))));
    // GetUrl() and StartPage() hold the plain path as wide text, while the page itself reports a
    // file URL. That is why the same page is compared in two forms here.
    EXPECT_EQ(control->GetUrl(), control->StartPage());
    EXPECT_EQ(control->StartPage(), QString(RuntimePage("test.html")).toStdWString());
}

TEST_F(BrowserTest, AZeroSizeControlAnswersZeroAndLaterLoadsTheSecondAddress)
{
    control->resize(0, 0);
    // At zero size the call answers 0 and the address is not kept: GetUrl() still names the start
    // page. The later call therefore has to bring its own address, and the test uses a different
    // one to show which of the two was loaded.
    EXPECT_EQ(control->InitBrowser(RuntimePage("test.html").toStdWString()), 0);
    EXPECT_EQ(control->GetUrl(), control->StartPage());
    control->resize(300, 200);
    const QString second = RuntimePage("cef_test.html");
    EXPECT_EQ(control->InitBrowser(second.toStdWString()), 1);
    ASSERT_TRUE(WaitCreated());
    EXPECT_TRUE(WaitLoaded(QUrl::fromLocalFile(second)));
    EXPECT_EQ(control->GetUrl(), second.toStdWString());
    // Asked once: another address changes nothing.
    EXPECT_EQ(control->InitBrowser(RuntimePage("test.html").toStdWString()), 1);
    // A navigation that does not happen gives no signal to wait for. The pause gives a wrongly
    // started load time to change the address before it is checked.
    QTest::qWait(200);
    EXPECT_EQ(Page()->url(), QUrl::fromLocalFile(second));
    EXPECT_EQ(control->GetUrl(), second.toStdWString());
}

TEST_F(BrowserTest, TheViewCoversTheControlAfterEveryResize)
{
    control->resize(320, 240);
    ASSERT_EQ(control->InitBrowser(L""), 1);
    ASSERT_TRUE(WaitCreated());
    // The sizes are checked with no event loop turn in between, so the view has to follow inside
    // resize() itself. A layout change posted for later would fail the second check.
    EXPECT_EQ(control->GetCefHandle()->geometry(), QRect(0, 0, 320, 240));
    control->resize(500, 410);
    EXPECT_EQ(control->GetCefHandle()->geometry(), QRect(0, 0, 500, 410));
}

TEST_F(BrowserTest, TitlesArriveAsUtf8AndPopUpsLoadInPlaceWithoutASecondBrowser)
{
    std::vector<std::string> titles;
    // Installed before InitBrowser() so that the first page's title is caught too. wParam
    // identifies the sending control and lParam points to a std::string, which push_back copies,
    // so the list does not depend on how long the sender keeps its text.
    notify->onMessage = [&](const uitest::MessageOwner::Message &m) {
        if (m.message == WM_CEF_TITLE_CHANGED) {
            EXPECT_EQ(m.wParam, reinterpret_cast<std::uintptr_t>(control));
            titles.push_back(*reinterpret_cast<const std::string *>(m.lParam));
        }
    };
    // The title holds three characters of three UTF-8 bytes each, none of them in Latin-1. A
    // conversion through a narrower encoding on the way to the receiver would change the bytes and
    // fail the comparison below.
    const std::string target = "<html><head><title>Zielseite \xE2\x9C\x93 \xE6\xA0\x87\xE9\xA2\x98</title></head>"
                               "<body>target</body></html>";
    httptest::TinyServer server(HtmlReply(target));
    const QString address = QString("http://127.0.0.1:%1/popup.html").arg(server.Port());
    ASSERT_EQ(control->InitBrowser(RuntimePage("test.html").toStdWString()), 1);
    ASSERT_TRUE(WaitCreated());
    ASSERT_TRUE(WaitLoaded(QUrl::fromLocalFile(RuntimePage("test.html"))));
    // A pop-up window and a link to a new window both show their address here.
    Js(QString("window.open('%1', 'w', 'width=300,height=200');").arg(address));
    ASSERT_TRUE(WaitFor([&] { return Page()->url() == QUrl(address); }));
    // The start page has already put its own title into the list, so the newest entry is compared
    // rather than the first. The address changes before the title arrives, hence two separate
    // waits.
    ASSERT_TRUE(WaitFor([&] { return !titles.empty() && titles.back() == "Zielseite \xE2\x9C\x93 \xE6\xA0\x87\xE9\xA2\x98"; }));
    // Going back to the start page gives the link case a fresh document to work in. The link then
    // uses the address with ?second, so the address left by the pop-up case could not satisfy its
    // wait.
    control->LoadURL(RuntimePage("test.html").toStdU16String());
    ASSERT_TRUE(WaitLoaded(QUrl::fromLocalFile(RuntimePage("test.html"))));
    Js(QString("var a = document.createElement('a'); a.href = '%1?second'; a.target = '_blank';"
               "document.body.appendChild(a); a.click();").arg(address));
    ASSERT_TRUE(WaitFor([&] { return Page()->url() == QUrl(address + "?second"); }));
    // Checked after both cases: one message in total means that neither the pop-up nor the link
    // made another browser.
    EXPECT_EQ(notify->Count(WM_CEF_BROWSER_CREATED), 1);
}

TEST_F(BrowserTest, ALinkOpenedInANewTabOpensNothing)
{
    // The link's target has a server of its own, so its request count stays at zero until the link
    // is really fetched. Requests for the page that holds the link go to the other server.
    httptest::TinyServer target(HtmlReply("<html><head><title>target</title></head><body>t</body></html>"));
    // With no body margin and a block of 200 by 100 pixels, the link covers the top left corner of
    // the view, so a click at (50, 50) hits it without asking the page for its layout.
    const std::string page = "<html><head><title>links</title></head><body style='margin:0'>"
                             "<a id='l' href='http://127.0.0.1:" + std::to_string(target.Port()) +
                             "/t.html' style='display:block;width:200px;height:100px;background:#ccc'>link</a>"
                             "</body></html>";
    httptest::TinyServer owner(HtmlReply(page));
    const QUrl start(QString("http://127.0.0.1:%1/links.html").arg(owner.Port()));
    ASSERT_EQ(control->InitBrowser(start.toString().toStdWString()), 1);
    ASSERT_TRUE(WaitCreated());
    ASSERT_TRUE(WaitFor([&] { return Page()->title() == "links" && !control->IsLoading(); }));
    // The web view passes its focus to an inner widget that takes the mouse and key events. Clicks
    // sent to the outer view would not reach the page, and the middle click check would then pass
    // for the wrong reason.
    QWidget *input = control->GetCefHandle()->focusProxy();
    ASSERT_NE(input, nullptr);
    // A middle click asks for a new background tab: refused, nothing opens.
    QTest::mouseClick(input, Qt::MiddleButton, Qt::NoModifier, QPoint(50, 50));
    // Time for an unwanted tab or request to show up. Address, request count and creation count
    // are then checked together, since a load in the background would leave the visible address as
    // it is.
    QTest::qWait(1000);
    EXPECT_EQ(Page()->url(), start);
    EXPECT_EQ(target.RequestCount(), 0);
    EXPECT_EQ(notify->Count(WM_CEF_BROWSER_CREATED), 1);
    // The same link clicked plainly does navigate (the clicks reach the page).
    QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_TRUE(WaitFor([&] { return Page()->title() == "target"; }));
}

TEST_F(BrowserTest, ALoadRefusedByAClosedPortShowsTheErrorPageAsText)
{
    // Listening on port 0 lets the system choose a free port. Its number is read while the socket
    // is still open, and leaving the block closes the socket again.
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    } // closed: the port refuses
    // The address contains markup on purpose. If the error page inserted it as HTML, the document
    // would gain a b element and a script that sets the title to 'owned'. The element count and
    // the title check further down cover both.
    const QString address = QString("http://127.0.0.1:%1/<b>bold</b>?q=<script>document.title='owned'</script>").arg(port);
    ASSERT_EQ(control->InitBrowser(address.toStdWString()), 1);
    ASSERT_TRUE(WaitCreated());
    ASSERT_TRUE(WaitFor([&] { return Page()->title() == "Page failed to load"; }));
    // The conditional yields an empty string while there is no h3 element. Without it the script
    // would throw on a null element and give no text to compare.
    EXPECT_TRUE(WaitJs("document.querySelector('h3') ? document.querySelector('h3').textContent : ''",
                       QString("Page failed to load.")));
    const QString text = Js("document.body.innerText").toString();
    EXPECT_TRUE(text.contains(QString::number(port))) << text.toStdString();
    EXPECT_TRUE(text.contains("Error:")) << text.toStdString();
    EXPECT_EQ(Js("document.querySelectorAll('b, script').length").toInt(), 0);
    EXPECT_EQ(Page()->title(), "Page failed to load");
    // The error page gets no native function.
    bool called = false;
    // Registered with true, which makes the function available beyond this one browser. It answers
    // if it is reached, so a false flag at the end means that the call did not arrive, not that no
    // such function was there.
    control->RegisterCppFunc(L"probe", [&](const std::string &, cef_client::CefJSBridge::ReplyFunction r) {
        called = true;
        r(false, "{}");
    }, true);
    // Works whether or not the error page has the script object: without it the expression stops
    // at the first operand, and with it the call is made and must still not reach the native
    // function.
    Js("window.CefWebInstance && CefWebInstance.call('probe', function (e, r) { document.title = 'answered'; });");
    QTest::qWait(300);
    EXPECT_FALSE(called);
}

TEST_F(BrowserTest, DestroyingTheControlWhileAPageLoadsSendsNothingMore)
{
    httptest::TinyServer silent("", true); // accepts and never answers
    ASSERT_EQ(control->InitBrowser(QString("http://127.0.0.1:%1/slow").arg(silent.Port()).toStdWString()), 1);
    ASSERT_TRUE(WaitCreated());
    // Waiting for the request to arrive makes sure the load is under way when the control is
    // deleted. Deleting it earlier might end the test before any load had begun.
    ASSERT_TRUE(WaitFor([&] { return silent.RequestCount() >= 1; }));
    const size_t before = notify->messages.size();
    uitest::MessageOwner *keep = notify;
    // Takes the receiver out of the window's ownership. It has to stay alive past the control so
    // that late messages can be counted, and the test deletes it itself at the end.
    keep->setParent(nullptr);
    delete control;
    control = nullptr;
    // Turns the event loop so that messages queued before the deletion, or sent by a load that
    // ends late, would be delivered and raise the count.
    QTest::qWait(500);
    EXPECT_EQ(keep->messages.size(), before);
    delete keep;
    notify = nullptr;
}

// A program may end right after its browser went, with no later turn of the
// event loop: the page must be gone by then (a page left for the loop was
// freed while the application tore down its event queue, and the program
// hung there).
TEST_F(BrowserTest, DestroyingTheControlFreesItsPageAtOnce)
{
    ASSERT_EQ(control->InitBrowser(L""), 1);
    ASSERT_TRUE(WaitCreated());
    ASSERT_TRUE(WaitLoaded(QUrl::fromLocalFile(RuntimePage("test.html"))));
    // QPointer becomes null when its object is destroyed. No event loop turn lies between the
    // delete and the check below, so a page that was merely scheduled with deleteLater() would
    // still be there and fail the test.
    QPointer<QWebEnginePage> page = Page();
    ASSERT_FALSE(page.isNull());
    delete control;
    control = nullptr;
    EXPECT_TRUE(page.isNull());
}

// Destroyed from inside one of its own page's events, the page outlives the
// event and goes once it returned.
TEST_F(BrowserTest, DestroyingTheControlFromItsTitleNotificationFreesThePageAfterIt)
{
    QPointer<QWebEnginePage> page;
    bool aliveInEvent = false;
    notify->onMessage = [&](const uitest::MessageOwner::Message &m) {
        if (m.message != WM_CEF_TITLE_CHANGED || !control)
            return;
        // The page has to be fetched first because Page() goes through the control. The flag is
        // read after the delete but still inside the notification, which shows that the page
        // outlived its control up to this point.
        page = Page();
        delete control;
        control = nullptr;
        aliveInEvent = !page.isNull();
    };
    ASSERT_EQ(control->InitBrowser(RuntimePage("test.html").toStdWString()), 1);
    // The wait is on the control and not on the page, because the page pointer is also null before
    // the event. Once the control is null the notification has run, and a null page then really
    // means a freed one.
    ASSERT_TRUE(WaitFor([&] { return control == nullptr; }));
    EXPECT_TRUE(aliveInEvent);
    EXPECT_TRUE(WaitFor([&] { return page.isNull(); }));
}

TEST_F(BrowserTest, ThePageProcessEndingReloadsTheStartAddressUnlessThePageWasUnderIt)
{
    ASSERT_EQ(control->InitBrowser(L""), 1);
    ASSERT_TRUE(WaitCreated());
    const QUrl start = QUrl::fromLocalFile(RuntimePage("test.html"));
    ASSERT_TRUE(WaitLoaded(start));

    // Moves to a page whose address does not begin with the start address, the case in which a
    // lost process brings the start page back.
    control->LoadURL(RuntimePage("cef_test.html").toStdU16String());
    ASSERT_TRUE(WaitLoaded(QUrl::fromLocalFile(RuntimePage("cef_test.html"))));
    const long long pid = control->Browser()->RenderProcessId();
    // The number must be positive before it goes to kill(): 0 or a negative value would address a
    // whole process group, this test included.
    ASSERT_GT(pid, 0);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    // The address alone could be set before a new process serves it, so the id has to be positive
    // as well. The script check after this shows that the new process has the start page's content
    // and runs scripts.
    ASSERT_TRUE(WaitFor([&] { return Page()->url() == start && control->Browser()->RenderProcessId() > 0; }));
    EXPECT_TRUE(WaitJs("document.getElementById('note') !== null", true));
}

TEST_F(BrowserTest, ThePageProcessEndingUnderTheStartAddressReloadsNothing)
{
    ASSERT_EQ(control->InitBrowser(L""), 1);
    ASSERT_TRUE(WaitCreated());
    const QUrl start = QUrl::fromLocalFile(RuntimePage("test.html"));
    ASSERT_TRUE(WaitLoaded(start));
    // A page under the start address: the start page with a query.
    QUrl under = start;
    // The query makes the address differ from the start page's, so WaitLoaded(under) cannot be met
    // by the page that is already shown.
    under.setQuery(QStringLiteral("part=2"));
    control->LoadURL(under.toString().toStdU16String());
    ASSERT_TRUE(WaitLoaded(under));

    std::vector<QUrl> started;
    // Connected after the page under the start address has finished, so the list holds just the
    // loads that begin from here on. Passing the page as the context object ends the connection
    // together with the page.
    QObject::connect(Page(), &QWebEnginePage::loadingChanged, Page(), [&](const QWebEngineLoadingInfo &info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
            started.push_back(info.url());
    });
    bool ended = false;
    QObject::connect(Page(), &QWebEnginePage::renderProcessTerminated, Page(), [&] { ended = true; });
    const long long pid = control->Browser()->RenderProcessId();
    ASSERT_GT(pid, 0);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    // Waits for the engine's own report, because kill() returns before the browser side has
    // noticed the loss. Without it the pause below might run out before any reload could be
    // decided.
    ASSERT_TRUE(WaitFor([&] { return ended; }));
    // A reload would be asked for at once, before this later load of our own.
    QTest::qWait(1000);
    const QUrl marker = QUrl::fromLocalFile(RuntimePage("cef_test.html"));
    control->LoadURL(marker.toString().toStdU16String());
    ASSERT_TRUE(WaitLoaded(marker));
    ASSERT_FALSE(started.empty());
    // The first load after the process ended has to be the marker. A reload of the start address
    // would stand before it in the list, and the loop catches one that comes later.
    EXPECT_EQ(started.front(), marker);
    for (const QUrl &u : started)
        EXPECT_NE(u, start) << "the start address was reloaded";
}

// Failed loads: a stopped or replaced load shows no error page, an empty
// error answer of the server does (a refused connection:
// ALoadRefusedByAClosedPortShowsTheErrorPageAsText).
TEST_F(BrowserTest, AStoppedOrReplacedLoadShowsNoErrorPage)
{
    httptest::TinyServer silent("", true); // accepts and never answers
    const QUrl slow(QString("http://127.0.0.1:%1/slow").arg(silent.Port()));
    ASSERT_EQ(control->InitBrowser(RuntimePage("test.html").toStdWString()), 1);
    ASSERT_TRUE(WaitCreated());
    ASSERT_TRUE(WaitLoaded(QUrl::fromLocalFile(RuntimePage("test.html"))));
    // Counts each report that is not a start, so stopped, failed and finished loads all raise it.
    // The stop case needs a report that a load ended, whichever kind the engine gives.
    int ended = 0;
    QObject::connect(Page(), &QWebEnginePage::loadingChanged, Page(), [&](const QWebEngineLoadingInfo &info) {
        if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
            ++ended;
    });
    // Stopped while the server keeps silent: the page stays as it was.
    control->LoadURL(slow.toString().toStdU16String());
    // The request must have reached the server before StopLoad(), otherwise the stop could come
    // before there is anything to stop.
    ASSERT_TRUE(WaitFor([&] { return silent.RequestCount() >= 1; }));
    control->StopLoad();
    ASSERT_TRUE(WaitFor([&] { return ended >= 1 && !control->IsLoading(); }));
    // Replaced by a newer navigation while the server keeps silent.
    control->LoadURL((slow.toString() + "?again").toStdU16String());
    ASSERT_TRUE(WaitFor([&] { return silent.RequestCount() >= 2; }));
    const QUrl next = QUrl::fromLocalFile(RuntimePage("cef_test.html"));
    control->LoadURL(next.toString().toStdU16String());
    ASSERT_TRUE(WaitLoaded(next));
    // An error page would be loaded after the failure was reported: one
    // more navigation of ours comes after it.
    const QUrl last = QUrl::fromLocalFile(RuntimePage("test.html"));
    control->LoadURL(last.toString().toStdU16String());
    ASSERT_TRUE(WaitLoaded(last));
    // Leaves time for an error page that arrives late to replace the last page. Both address and
    // title are checked, since such a page could keep the address and still show its own title.
    QTest::qWait(300);
    EXPECT_EQ(Page()->url(), last);
    EXPECT_NE(Page()->title(), "Page failed to load");
}

TEST_F(BrowserTest, AnEmptyErrorAnswerShowsTheErrorPage)
{
    // The answer is complete but has a body of zero bytes, so the browser has nothing of the
    // server's to show. The error page has to name the address and the status, here (404).
    httptest::TinyServer server("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    ASSERT_EQ(control->InitBrowser(RuntimePage("test.html").toStdWString()), 1);
    ASSERT_TRUE(WaitCreated());
    ASSERT_TRUE(WaitLoaded(QUrl::fromLocalFile(RuntimePage("test.html"))));
    const QString address = QString("http://127.0.0.1:%1/missing.html").arg(server.Port());
    control->LoadURL(address.toStdU16String());
    ASSERT_TRUE(WaitFor([&] { return Page()->title() == "Page failed to load"; })) << Page()->title().toStdString();
    const QString text = Js("document.body.innerText").toString();
    EXPECT_TRUE(text.contains("URL: " + address)) << text.toStdString();
    EXPECT_TRUE(text.contains("(404)")) << text.toStdString();
}

TEST_F(BrowserTest, APageOfAnotherOriginFindsNoNativeFunction)
{
    using Reply = cef_client::CefJSBridge::ReplyFunction;
    // Calls the native function as soon as it loads and writes the outcome into its title, E: for
    // an error and OK: for an answer. The test can read the title without running a script in the
    // page.
    const std::string foreign =
        "<html><head><title>foreign</title></head><body><script>"
        "CefWebInstance.call('showCppMessage', {message: 'x'}, function (e, r) {"
        " document.title = (e ? 'E:' : 'OK:') + r.message; });"
        "</script></body></html>";
    httptest::TinyServer other(HtmlReply(foreign));
    const std::string own = "<html><head><title>own</title></head><body><script>"
                            "CefWebInstance.call('showCppMessage', {message: 'x'}, function (e, r) {"
                            " document.title = (e ? 'E:' : 'OK:') + r.message; });"
                            "</script><a id='away' href='http://127.0.0.1:" +
                            std::to_string(other.Port()) + "/foreign.html'>away</a></body></html>";
    httptest::TinyServer owner(HtmlReply(own));
    std::atomic<int> calls{0};
    ASSERT_EQ(control->InitBrowser(QString("http://127.0.0.1:%1/own.html").arg(owner.Port()).toStdWString()), 1);
    ASSERT_TRUE(WaitCreated());
    // Registered with true, so the function still exists when the page changes. The error that the
    // second page gets therefore comes from its origin and not from a missing registration.
    ASSERT_TRUE(control->RegisterCppFunc(L"showCppMessage", [&](const std::string &, Reply r) {
        ++calls;
        r(false, R"({"message":"served"})");
    }, true));
    // The owner's page (registered after its first call, so it asks again).
    Js("CefWebInstance.call('showCppMessage', {}, function (e, r) { document.title = (e ? 'E:' : 'OK:') + r.message; });");
    ASSERT_TRUE(WaitFor([&] { return Page()->title() == "OK:served"; })) << Page()->title().toStdString();
    EXPECT_EQ(calls.load(), 1);
    // It follows a link to another origin, which gets no native function.
    Js("document.getElementById('away').click();");
    EXPECT_TRUE(WaitFor([&] { return Page()->title() == "E:Function does not exist."; }))
        << Page()->title().toStdString() << " " << Page()->url().toString().toStdString();
    // The error text alone could also follow a call that was made and then answered wrongly. The
    // unchanged count shows that the function did not run for the other origin.
    EXPECT_EQ(calls.load(), 1);
}

// ---- Bridge with the engine ---------------------------------------------------------

class BrowserBridgeTest : public BrowserTest {
protected:
    // Leaves the control on the bridge test page with the script object present. The object is
    // waited for separately, because a finished load alone does not show that scripts can already
    // use it.
    void SetUp() override
    {
        BrowserTest::SetUp();
        ASSERT_EQ(control->InitBrowser(RuntimePage("cef_test.html").toStdWString()), 1);
        ASSERT_TRUE(WaitCreated());
        ASSERT_TRUE(WaitLoaded(QUrl::fromLocalFile(RuntimePage("cef_test.html"))));
        ASSERT_TRUE(WaitJs("typeof CefWebInstance", QString("object")));
    }
};

TEST_F(BrowserBridgeTest, APageCallsTheBrowsersFunctionBeforeTheGlobalOne)
{
    using Reply = cef_client::CefJSBridge::ReplyFunction;
    // The last argument chooses the scope: true registers for all browsers, false for this
    // control. The global function gives a fixed text and the other returns its parameters, so the
    // value that comes back tells which one ran.
    ASSERT_TRUE(control->RegisterCppFunc(L"who", [](const std::string &, Reply r) { r(false, R"({"who":"global"})"); }, true));
    ASSERT_TRUE(control->RegisterCppFunc(L"who", [](const std::string &p, Reply r) { r(false, p); }, false));
    Js("window.got = null; CefWebInstance.call('who', {who: 'browser'}, function (e, r) { window.got = (e ? 'E' : '') + r.who; });");
    EXPECT_TRUE(WaitJs("window.got", QString("browser")));
    // Removes just this control's entry, so the same name falls back to the global function. The
    // script resets window.got to null before each call, so an earlier answer cannot satisfy the
    // next wait.
    control->UnRegisterCppFunc(L"who");
    Js("window.got = null; CefWebInstance.call('who', function (e, r) { window.got = (e ? 'E' : '') + r.who; });");
    EXPECT_TRUE(WaitJs("window.got", QString("global")));
    Js("window.got = null; CefWebInstance.call('nobody', function (e, r) { window.got = (e ? 'E:' : '') + r.message; });");
    EXPECT_TRUE(WaitJs("window.got", QString("E:Function does not exist.")));
}

TEST_F(BrowserBridgeTest, TheTestPagesButtonGetsItsAnswer)
{
    using Reply = cef_client::CefJSBridge::ReplyFunction;
    std::mutex lock;
    std::string params;
    // The parameters are stored before the reply is sent, so they are in place once the page shows
    // its answer. The inner block releases the lock before r runs, so the reply is not made while
    // holding it.
    ASSERT_TRUE(control->RegisterCppFunc(L"showCppMessage", [&](const std::string &p, Reply r) {
        {
            std::lock_guard<std::mutex> l(lock);
            params = p;
        }
        r(false, R"({"message": "done"})");
    }, false));
    Js("document.getElementById('callCpp').click();");
    EXPECT_TRUE(WaitJs("document.getElementById('answer').textContent", QString("done")));
    std::lock_guard<std::mutex> l(lock);
    // The page's object arrives as compact JSON text without spaces. The comparison is byte for
    // byte, so a change in how the page writes its parameters would show here.
    EXPECT_EQ(params, R"({"message":"Hello C++"})");
}

TEST_F(BrowserBridgeTest, NativeCallsReachThePageFunctionWithIdsFromZero)
{
    std::atomic<int> answers{0};
    std::mutex lock;
    std::vector<std::string> results;
    for (int i = 0; i < 3; ++i) {
        // Three calls go out without waiting for answers, so they are pending at the same time and
        // have to be told apart by their ids. The counter is raised after the result is stored, so
        // a count of three means three stored results.
        EXPECT_TRUE(control->CallJSFunction(L"showJsMessage", L"{\"message\":\"m" + std::to_wstring(i) + L"\"}",
                                            [&](const std::string &r) {
                                                std::lock_guard<std::mutex> l(lock);
                                                results.push_back(r);
                                                ++answers;
                                            },
                                            L""));
    }
    // Ids are handed out while the call is made: 0, 1 and 2 are taken, so the next is 3 even if no
    // answer has come yet.
    EXPECT_EQ(control->Bridge()->NextCallId(), 3);
    ASSERT_TRUE(WaitFor([&] { return answers.load() == 3; }));
    std::lock_guard<std::mutex> l(lock);
    // The test does not depend on the order of the answers. After sorting, m0 stands at index 0
    // and m2 at index 2.
    std::sort(results.begin(), results.end());
    EXPECT_EQ(results[0], R"({"message":"The page received: m0"})");
    EXPECT_EQ(results[2], R"({"message":"The page received: m2"})");
}

TEST_F(BrowserBridgeTest, AnotherFrameAnswersFalseAndLogsTheError)
{
    QTemporaryDir logs;
    LogHelper::GetInstance()->Initialize(logs.path().toStdWString(), false);
    // Two ways to name a frame that does not exist, by name and by id, each answer false and log
    // one line. The call with the main frame's id succeeds without a log line, which is why two
    // entries are expected and not three.
    EXPECT_FALSE(control->CallJSFunction(L"showJsMessage", L"{}", nullptr, L"side"));
    EXPECT_FALSE(control->CallJSFunction(L"showJsMessage", L"{}", nullptr, 12345));
    EXPECT_TRUE(control->CallJSFunction(L"showJsMessage", L"{}", nullptr, cef_client::CefJSBridge::kMainFrameId));
    // The log is shut down before its file is read, so that the lines written above are in the
    // file and later tests do not write into this temporary directory.
    LogHelper::GetInstance()->UnInitialize();
    QFile file(logs.filePath("plexa_log.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_EQ(text.count("Failed to call JavaScript function showJsMessage [CSUICefControlDelegate::CallJSFunction(line:"), 2)
        << text.toStdString();
}

TEST_F(BrowserBridgeTest, CallsFromAPoolThreadAreServed)
{
    std::atomic<bool> sent{false};
    std::atomic<bool> answered{false};
    // The call is made on a pool thread while this thread keeps the event loop turning in WaitFor.
    // That is required, because the web page belongs to the main thread and can be used only
    // there.
    QThreadPool::globalInstance()->start([&] {
        sent = control->CallJSFunction(L"showJsMessage", L"{\"message\":\"pool\"}",
                                       [&](const std::string &) { answered = true; }, L"");
    });
    ASSERT_TRUE(WaitFor([&] { return answered.load(); }));
    EXPECT_TRUE(sent.load());
}

TEST_F(BrowserBridgeTest, PendingCallsOfAPageThatNavigatesAwayAreDropped)
{
    std::atomic<bool> ran{false};
    // A page function that never answers keeps the call pending.
    Js("CefWebInstance.register('silent', function () { return undefined; });");
    ASSERT_TRUE(control->CallJSFunction(L"silent", L"{}", [&](const std::string &) { ran = true; }, L""));
    EXPECT_EQ(control->Bridge()->PendingCount(), 1u);
    control->LoadURL(RuntimePage("test.html").toStdU16String());
    ASSERT_TRUE(WaitLoaded(QUrl::fromLocalFile(RuntimePage("test.html"))));
    // The entry is gone and its callback has not run: a caller whose page navigates away gets no
    // answer at all, not even an empty one.
    EXPECT_EQ(control->Bridge()->PendingCount(), 0u);
    EXPECT_FALSE(ran.load());
}

// ---- The page half's rules (CefWebInstance) ---------------------------------------------

// A control that records the callback id of every page call it receives.
class IdControl : public CSUICefControl {
public:
    using CSUICefControl::CSUICefControl;
    // Records the call before the base class handles it, so calls that the base refuses are listed
    // too. The lock ends before the base runs, because the base may go on to run a registered
    // function.
    bool OnExecuteCppFunc(const CefString &name, const CefString &parameters, int callbackId,
                          cef_client::IWebBrowser *browser, const QUrl &pageUrl) override
    {
        {
            std::lock_guard<std::mutex> l(lock);
            ids.push_back(callbackId);
            texts.push_back(QString::fromStdU16String(parameters).toStdString());
        }
        return CSUICefControl::OnExecuteCppFunc(name, parameters, callbackId, browser, pageUrl);
    }
    // Returns a copy made under the lock, so a test can look through the list while further calls
    // arrive.
    std::vector<int> Ids()
    {
        std::lock_guard<std::mutex> l(lock);
        return ids;
    }
    std::vector<std::string> Texts()
    {
        std::lock_guard<std::mutex> l(lock);
        return texts;
    }
    std::mutex lock;
    // Grows together with texts: entry i of both lists belongs to the same page call.
    std::vector<int> ids;
    std::vector<std::string> texts;
};

class PageHalfTest : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        // Replaces the base fixture's control before any InitBrowser(), so no creation message has
        // been counted yet and WaitCreated() still expects exactly one. A child added to a window
        // that is already visible stays hidden until show() is called.
        delete control;
        ids = new IdControl(notify, window.get());
        control = ids;
        control->setGeometry(0, 0, 640, 480);
        control->show();
        ASSERT_EQ(control->InitBrowser(RuntimePage("cef_test.html").toStdWString()), 1);
        ASSERT_TRUE(WaitCreated());
        using Reply = cef_client::CefJSBridge::ReplyFunction;
        // "echo" answers its argument text; "hold" keeps its reply.
        ASSERT_TRUE(control->RegisterCppFunc(L"echo", [](const std::string &p, Reply r) { r(false, p); }, false));
        // Moves the reply into the fixture and returns without answering, which leaves the page's
        // callback waiting. Tests can then send an answer of their own under the recorded id.
        ASSERT_TRUE(control->RegisterCppFunc(L"hold", [this](const std::string &, Reply r) {
            std::lock_guard<std::mutex> l(heldLock);
            held.push_back(std::move(r));
        }, false));
        ASSERT_TRUE(WaitLoaded(QUrl::fromLocalFile(RuntimePage("cef_test.html"))));
        ASSERT_TRUE(WaitJs("typeof CefWebInstance", QString("object")));
    }
    void TearDown() override
    {
        {
            std::lock_guard<std::mutex> l(heldLock);
            // The kept replies are destroyed while the control still exists. After the base
            // TearDown() there would be no browser left behind them.
            held.clear();
        }
        BrowserTest::TearDown();
    }
    // The exception text of a script, or "none".
    QString Throws(const QString &script)
    {
        // The script is wrapped in a function that catches what it throws. A syntax error stops
        // the wrapper itself from running, so it gives an empty string rather than 'none' and
        // still fails a comparison with either.
        return Js("(function () { try { " + script + "; return 'none'; } catch (e) { return e.message; } })()").toString();
    }
    // The same object as control, kept under its own type so that Ids() and Texts() can be
    // reached. It must not be deleted separately.
    IdControl *ids = nullptr;
    std::mutex heldLock;
    std::vector<cef_client::CefJSBridge::ReplyFunction> held;
};

TEST_F(PageHalfTest, CallSendsEmptyObjectOrTheValuesJsonAndRefusesTheRest)
{
    // The call has no parameter value, so the native side receives {} and echo sends it back. This
    // is the page's first call and takes id 0.
    Js("window.got = []; CefWebInstance.call('echo', function (e, r) { window.got.push(JSON.stringify(r)); });");
    ASSERT_TRUE(WaitJs("window.got.length", 1));
    EXPECT_EQ(Js("window.got[0]").toString(), QString("{}"));
    Js("CefWebInstance.call('echo', {b: [1, 'x', null], a: 'q\"'}, function (e, r) { window.got.push(JSON.stringify(r)); });");
    ASSERT_TRUE(WaitJs("window.got.length", 2));
    // The expected text is made by the page's own JSON.stringify, so quoting and key order are the
    // engine's: b stays before a, and the quote inside the string is escaped.
    EXPECT_EQ(ids->Texts().back(), Js("JSON.stringify({b: [1, 'x', null], a: 'q\"'})").toString().toStdString());
    // Refused before anything is sent: no callback, or a value with no JSON text.
    EXPECT_EQ(Throws("CefWebInstance.call('echo', 5)"), QString("Invalid arguments."));
    // An explicit undefined counts as a value, unlike a left out argument, and JSON has no text
    // for it. The call is refused although a callback is given.
    EXPECT_EQ(Throws("CefWebInstance.call('echo', undefined, function () {})"), QString("Invalid arguments."));
    EXPECT_EQ(Throws("CefWebInstance.call('echo')"), QString("Invalid arguments."));
    EXPECT_EQ(Js("String(CefWebInstance.call('echo', function () {}))").toString(), QString("undefined"));
    // Three valid calls were made: the one without parameters, the one with an object, and the one
    // whose return value was checked. Had a refused call been sent as well, the list would be
    // longer or its numbers would have a gap.
    ASSERT_TRUE(WaitFor([&] { return ids->Ids().size() == 3; }));
    // The first calls of the page carried 0, 1, 2: the refused ones took no id.
    EXPECT_EQ(ids->Ids(), (std::vector<int>{0, 1, 2}));
}

TEST_F(PageHalfTest, AnErrorAnswerReachesTheCallbackOnceWithTheParsedObject)
{
    Js("window.hits = []; CefWebInstance.call('hold', {}, function (e, r) { window.hits.push([e, r.a]); });");
    ASSERT_TRUE(WaitFor([&] { return !ids->Ids().empty(); }));
    const int id = ids->Ids().front();
    // Answers the held call directly under its id. The flag true reaches the callback as e and the
    // text is parsed into an object, so {"a":7} is recorded as [true,7].
    control->Browser()->SendExecuteJsCallback(id, true, QStringLiteral("{\"a\":7}"));
    ASSERT_TRUE(WaitJs("JSON.stringify(window.hits)", QString("[[true,7]]")));
    // Uses the same id again with other values. If the page still kept the callback, a second
    // entry [false,8] would appear in the list.
    control->Browser()->SendExecuteJsCallback(id, false, QStringLiteral("{\"a\":8}"));
    QTest::qWait(200);
    EXPECT_EQ(Js("JSON.stringify(window.hits)").toString(), QString("[[true,7]]")) << "a second answer is ignored";
}

TEST_F(PageHalfTest, ANameIsRegisteredOncePerPageAndOnlyObjectsAreAnswered)
{
    EXPECT_EQ(Throws("CefWebInstance.register('twice', function () { return {n: 1}; })"), QString("none"));
    EXPECT_EQ(Throws("CefWebInstance.register('twice', function () { return {n: 2}; })"),
              QString("Failed to register function."));
    EXPECT_EQ(Throws("CefWebInstance.register('bad', 5)"), QString("Invalid arguments."));
    EXPECT_EQ(Throws("CefWebInstance.register('text', function () { return 'a string'; })"), QString("none"));
    EXPECT_EQ(Throws("CefWebInstance.register('empty', function () { return {}; })"), QString("none"));
    std::mutex lock;
    std::vector<std::string> answers;
    // Makes an answer callback that puts a tag in front of the text, so the list shows which
    // function answered. The tag is captured by value because it is a parameter of the outer
    // lambda and is gone when the answer arrives.
    auto record = [&](const char *tag) {
        return [&lock, &answers, tag](const std::string &r) {
            std::lock_guard<std::mutex> l(lock);
            answers.push_back(std::string(tag) + r);
        };
    };
    // The function that returns a string is called first. If it were answered, its entry would
    // probably stand at the front, and the exact comparison at the end would fail either way.
    ASSERT_TRUE(control->CallJSFunction(L"text", L"{}", record("text:"), L""));
    ASSERT_TRUE(control->CallJSFunction(L"twice", L"{}", record("twice:"), L""));
    ASSERT_TRUE(control->CallJSFunction(L"empty", L"{}", record("empty:"), L""));
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> l(lock);
        return answers.size() == 2;
    }));
    // Two answers are expected from three calls. The extra time lets a third one arrive before the
    // list is compared.
    QTest::qWait(200);
    std::lock_guard<std::mutex> l(lock);
    EXPECT_EQ(answers, (std::vector<std::string>{"twice:{\"n\":1}", "empty:{}"})) << "the first function stays";
}

TEST_F(PageHalfTest, ANavigatingPageDropsItsCallbacksAndRegistrations)
{
    Js("CefWebInstance.register('mine', function () { return {}; });");
    Js("CefWebInstance.call('hold', function () { document.title = 'late'; });");
    // The call must have reached the native side before the page leaves, both to have an id to
    // answer and to make sure the callback was really registered in the old page.
    ASSERT_TRUE(WaitFor([&] { return !ids->Ids().empty(); }));
    const int id = ids->Ids().front();
    control->LoadURL(RuntimePage("test.html").toStdU16String());
    ASSERT_TRUE(WaitLoaded(QUrl::fromLocalFile(RuntimePage("test.html"))));
    ASSERT_TRUE(WaitJs("typeof CefWebInstance", QString("object")));
    // The same name would be refused a second time within one page. That it is accepted here shows
    // that the new page starts with an empty list of functions.
    EXPECT_EQ(Throws("CefWebInstance.register('mine', function () { return {}; })"), QString("none"));
    // Answers an id that belonged to the old page. The new page has no callback under it, so the
    // title must not become 'late'.
    control->Browser()->SendExecuteJsCallback(id, false, QStringLiteral("{}"));
    QTest::qWait(200);
    EXPECT_NE(Js("document.title").toString(), QString("late"));
}

TEST_F(BrowserBridgeTest, TheSpaceKeyIsConsumedOutsideEditableFields)
{
    // The listener sits on the document and counts each key event that gets through to it. The
    // input field is added here because the key is treated differently when an editable element
    // has the focus.
    Js("window.keys = 0; document.addEventListener('keydown', function () { window.keys++; });"
       "var i = document.createElement('input'); i.id = 'field'; document.body.appendChild(i);");
    // dispatchEvent() runs the listeners before it returns, so the counter is final when the
    // script ends and no wait is needed. Taking the focus away first makes sure no editable field
    // is active.
    Js("document.activeElement && document.activeElement.blur();"
       "document.dispatchEvent(new KeyboardEvent('keydown', {key: ' ', keyCode: 32, bubbles: true}));");
    EXPECT_EQ(Js("window.keys").toInt(), 0);
    Js("document.getElementById('field').focus();"
       "document.getElementById('field').dispatchEvent(new KeyboardEvent('keydown', {key: ' ', keyCode: 32, bubbles: true}));");
    // The counter is not reset between steps: the space in the field makes it 1, and the letter
    // after it makes it 2.
    EXPECT_EQ(Js("window.keys").toInt(), 1);
    Js("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'a', keyCode: 65, bubbles: true}));");
    EXPECT_EQ(Js("window.keys").toInt(), 2);
}

// ---- Browser dialogs ----------------------------------------------------------------

namespace {

// Closes every skinned message box as it opens and keeps its text.
class BoxCloser {
public:
    BoxCloser()
    {
        m_timer.setInterval(20);
        // A message box runs an event loop of its own while the code that opened it waits, and the
        // timer keeps firing in that loop. This is how a box can be closed although the test is
        // blocked inside the call that showed it.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<CMsgBoxDlg *>(w);
                // A box that was closed but not yet deleted is still among the top level widgets.
                // Checking that it is visible keeps its text from being recorded again on the next
                // tick.
                if (box && box->isVisible()) {
                    texts.push_back(box->ShownText());
                    box->done(ui::IDOK);
                }
            }
        });
        m_timer.start();
    }
    std::vector<std::wstring> texts;

private:
    QTimer m_timer;
};

// Finds a window that was opened by a function which returns no pointer to it. It answers the
// first match, or null if there is none, and does not take ownership.
template <class T> T *FindTopLevel()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *t = qobject_cast<T *>(w))
            return t;
    }
    return nullptr;
}

QWebEnginePage *PageOf(CSUICefControl *control)
{
    auto *view = qobject_cast<QWebEngineView *>(control->GetCefHandle());
    return view ? view->page() : nullptr;
}

} // namespace

class BrowserDialogTest : public ::testing::Test {
protected:
    void SetUp() override { browsertest::App(); }
};

TEST_F(BrowserDialogTest, ASizeOfZeroKeepsTheTemplateAndASizeCentresTheWindow)
{
    // One zero is enough: the height of 600 is ignored along with the width of 0, and the client
    // area gets the template's size. The window is only required to be at least as large, since a
    // frame may add to it.
    CSUICefDialog plain(RuntimePage("test.html").toStdWString(), L"", nullptr, false, 0, 600);
    plain.show();
    EXPECT_GE(plain.width(), CSUICefDialog::TemplateClientSize().width());
    EXPECT_GE(plain.height(), CSUICefDialog::TemplateClientSize().height());
    EXPECT_EQ(plain.Client()->size(), CSUICefDialog::TemplateClientSize());

    CSUICefDialog sized(RuntimePage("test.html").toStdWString(), L"", nullptr, false, 700, 500);
    sized.show();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The position is half the screen minus half the window. On a screen of 1280 by 1024, a window
    // of 700 by 500 starts at 640 - 350 = 290 and 512 - 250 = 262.
    EXPECT_EQ(sized.geometry(), QRect(screen.width() / 2 - 350, screen.height() / 2 - 250, 700, 500));
    EXPECT_EQ(sized.BrowserControl()->size(), sized.Client()->size());
}

TEST_F(BrowserDialogTest, TheStartPageComesFirstAndTheAddressLoadsOnceAfterItsTitle)
{
    const QString address = RuntimePage("cef_test.html");
    CSUICefDialog dialog(address.toStdWString(), L"", nullptr, true, 0, 0);
    dialog.show();
    CSUICefControl *control = dialog.BrowserControl();
    ASSERT_TRUE(WaitFor([&] { return dialog.windowTitle() == "Bridge test page"; })) << dialog.windowTitle().toStdString();
    ASSERT_TRUE(WaitFor([&] { return PageOf(control) && !control->IsLoading(); }));
    EXPECT_EQ(PageOf(control)->url(), QUrl::fromLocalFile(address));
    // Start page, then the address: two entries, not three.
    EXPECT_EQ(PageOf(control)->history()->count(), 2);
    EXPECT_EQ(PageOf(control)->history()->itemAt(0).url(), QUrl::fromLocalFile(RuntimePage("test.html")));
    EXPECT_EQ(control->GetUrl(), address.toStdWString());
}

TEST_F(BrowserDialogTest, AGivenTitleStaysWhilePagesChangeTheirs)
{
    CSUICefDialog dialog(RuntimePage("test.html").toStdWString(), L"Fixed caption", nullptr, false, 0, 0);
    dialog.show();
    CSUICefControl *control = dialog.BrowserControl();
    // The page's title is waited for and not the window's, because the window's is expected to
    // stay the same. Both waits prove that the page did change its title while the caption was
    // kept.
    ASSERT_TRUE(WaitFor([&] { return PageOf(control) && PageOf(control)->title() == "Plexa start page"; }));
    dialog.LoadURL(RuntimePage("cef_test.html").toStdWString());
    ASSERT_TRUE(WaitFor([&] { return PageOf(control)->title() == "Bridge test page"; }));
    EXPECT_EQ(dialog.windowTitle(), "Fixed caption");
}

TEST_F(BrowserDialogTest, TheTestDialogTriesTheBridgeBothWaysAndDeletesItselfWhenClosed)
{
    // Has to exist before the bridge is used: the calls below open message boxes, and each would
    // wait for a user without it.
    BoxCloser closer;
    EXPECT_EQ(CSUIShowCefTestDlg(nullptr, 0), -1);
    // The call has returned although the dialog is open, so the dialog is looked up among the top
    // level windows. It deletes itself when closed, so the test holds it in a QPointer and does
    // not delete it.
    QPointer<CSUICefTestDlg> dialog = FindTopLevel<CSUICefTestDlg>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->AddressEdit()->text().toStdWString(), dialog->TestAddress());
    CSUICefControl *control = dialog->BrowserControl();
    ASSERT_TRUE(WaitFor([&] { return dialog->windowTitle() == "Bridge test page" && !control->IsLoading(); }));
    auto js = [&](const QString &script) {
        QVariant result;
        bool done = false;
        PageOf(control)->runJavaScript(script, [&](const QVariant &v) {
            result = v;
            done = true;
        });
        WaitFor([&] { return done; });
        return result;
    };
    ASSERT_TRUE(WaitFor([&] { return js("typeof CefWebInstance") == QVariant(QString("object")); }));

    // Native to script: the page's answer in a box.
    dialog->Button(CSUICefTestDlg::kCallJs)->click();
    ASSERT_TRUE(WaitFor([&] { return closer.texts.size() == 1; }));
    EXPECT_EQ(closer.texts[0], L"The page received: Hello JS");

    // Script to native: a box with the page's text, then the success text.
    js("document.getElementById('callCpp').click();");
    ASSERT_TRUE(WaitFor([&] { return closer.texts.size() == 2; }));
    EXPECT_EQ(closer.texts[1], L"Hello C++");
    // The success text comes after the box with the page's message has been closed, since the
    // answer to the page follows the box. It is therefore waited for and not read at once.
    EXPECT_TRUE(WaitFor([&] {
        return js("document.getElementById('answer').textContent") ==
               QVariant(QString("The native function was called successfully."));
    }));

    // The address box and the go button.
    dialog->AddressEdit()->setText(RuntimePage("test.html"));
    dialog->Button(CSUICefTestDlg::kGo)->click();
    ASSERT_TRUE(WaitFor([&] { return PageOf(control)->title() == "Plexa start page"; }));
    // The go button has put the start page after the bridge test page in the history, so back and
    // forward move between exactly these two titles.
    dialog->Button(CSUICefTestDlg::kBack)->click();
    ASSERT_TRUE(WaitFor([&] { return PageOf(control)->title() == "Bridge test page"; }));
    dialog->Button(CSUICefTestDlg::kForward)->click();
    ASSERT_TRUE(WaitFor([&] { return PageOf(control)->title() == "Plexa start page"; }));

    dialog->close();
    EXPECT_TRUE(WaitFor([&] { return dialog.isNull(); }));
}

TEST_F(BrowserDialogTest, TheTestFunctionIgnoresParametersWithoutAMessage)
{
    BoxCloser closer;
    int replies = 0;
    // Three kinds of bad input: text that is not JSON, JSON that is not an object, and an object
    // without a message. None of them opens a box or gets a reply, not even an error, so a page
    // calling this way is left without an answer.
    for (const char *bad : {"not json", "[1,2]", R"({"text":"x"})"})
        CSUICefTestDlg::ShowMessage(bad, [&](bool, const std::string &) { ++replies; });
    EXPECT_EQ(replies, 0);
    EXPECT_TRUE(closer.texts.empty());
}

// ---- Screenshot -----------------------------------------------------------------------

TEST_F(BrowserDialogTest, ScreenshotOfTheTestDialogShowsTheTestPage)
{
    CSUICefTestDlg dialog;
    dialog.show();
    CSUICefControl *control = dialog.BrowserControl();
    ASSERT_TRUE(WaitFor([&] { return dialog.windowTitle() == "Bridge test page" && !control->IsLoading(); }));
    QDir().mkpath(PLEXA_ARTIFACT_DIR);
    const QString file = QString(PLEXA_ARTIFACT_DIR) + "/browser_test_dialog.png";
    // The page is drawn a moment after it loaded: wait until its heading's
    // blue shows in the page area.
    QImage shot;
    QRect area;
    auto headingShown = [&] {
        // Reads the window's pixels from the screen, so what the engine has drawn is included. The
        // picture and the page area are kept outside the lambda, because the checks after the wait
        // use the last ones taken.
        shot = dialog.screen()->grabWindow(dialog.winId()).toImage();
        // The control's place is converted to the dialog's coordinates and cut to the picture's
        // bounds, so the pixel reads below stay inside the image.
        area = QRect(control->mapTo(&dialog, QPoint(0, 0)), control->size()) & shot.rect();
        // Looks at no more than the top 120 rows and 500 columns of the page, where the heading
        // is, and at less if the area is smaller. One pixel close to rgb(10, 100, 180) is enough.
        for (int y = area.top(); y < area.top() + std::min(area.height(), 120); ++y) {
            for (int x = area.left(); x < area.left() + std::min(area.width(), 500); ++x) {
                if (uitest::Near(shot.pixel(x, y), qRgb(0x0a, 0x64, 0xb4), 24))
                    return true;
            }
        }
        return false;
    };
    // A failed wait does not end the test here, so the picture is still saved and shows what was
    // on screen. The limit of 30000 is given explicitly in place of the helper's default.
    EXPECT_TRUE(WaitFor(headingShown, 30000));
    ASSERT_TRUE(shot.save(file));
    // The page's own background, not the white of an error page or a blank view.
    const QRgb background = shot.pixel(area.right() - 20, area.bottom() - 20);
    EXPECT_TRUE(uitest::Near(background, qRgb(0xf4, 0xf6, 0xf8), 6)) << std::hex << background;
}
