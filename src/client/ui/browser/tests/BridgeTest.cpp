// The script bridge's tables and rules against a recording fake browser:
// which function a name finds, the error answer, call ids, a reply sent once,
// pages of other origins, dropped calls, and the rules the engine companion
// applies (failed-load page, reload after the page's process ended).
#include "BrowserTestSupport.h"

#include <QCL_SoftwareUI/CefJSBridge.h>
#include <QCL_SoftwareUI/SUICefControl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using browsertest::FakeBrowser;
using browsertest::WaitFor;
using cef_client::CefJSBridge;
using cef_client::CefString;

namespace {

// Googletest builds a new fixture for each test, so every test starts with no registrations and
// with call ids at 0.
class BridgeTest : public ::testing::Test {
protected:
    // Before the fixture: its fake browser makes a widget.
    static void SetUpTestSuite() { browsertest::App(); }
    // Opens the bridge to pages of the owner's origin; calls made with owner as the page depend on
    // this.
    void SetUp() override { bridge.AllowPagesLike(owner); }

    // A native function that answers with its tag.
    static CefJSBridge::CppFunction Answering(const std::string &tag)
    {
        // The tag is captured by copy, so the function stays valid after the argument is gone. The
        // false means the answer is not an error.
        return [tag](const std::string &, CefJSBridge::ReplyFunction reply) { reply(false, tag); };
    }

    CefJSBridge bridge;
    // The number is the browser's identifier, by which pending calls are dropped; a second browser
    // in a test needs a different one.
    FakeBrowser browser{7};
    QUrl owner{"http://127.0.0.1:8080/app/index.html"};
};

} // namespace

TEST_F(BridgeTest, ANameRegisteredForTheBrowserWinsOverTheGlobalOne)
{
    // A null browser makes the registration global.
    ASSERT_TRUE(bridge.RegisterCppFunc(u"who", Answering(R"("global")"), nullptr, false));
    ASSERT_TRUE(bridge.RegisterCppFunc(u"who", Answering(R"("browser")"), &browser, false));
    // A second registration of the same name for the same browser is refused and the first one
    // stays, as the answer below shows.
    EXPECT_FALSE(bridge.RegisterCppFunc(u"who", Answering(R"("again")"), &browser, false));
    // True says only that a function was found. Its answer comes later from a pool thread, hence
    // the wait before the messages are read.
    EXPECT_TRUE(bridge.ExecuteCppFunc(u"who", u"{}", 5, &browser, owner));
    ASSERT_TRUE(WaitFor([&] { return browser.SentMessages().size() == 1; }));
    // The tags are JSON strings, so their quotes belong to the expected text.
    EXPECT_EQ(browser.SentMessages()[0].text, QString(R"("browser")"));
    EXPECT_EQ(browser.SentMessages()[0].id, 5);

    // Removing the browser's registration leaves the global one callable.
    bridge.UnRegisterCppFunc(u"who", &browser);
    EXPECT_TRUE(bridge.ExecuteCppFunc(u"who", u"{}", 6, &browser, owner));
    ASSERT_TRUE(WaitFor([&] { return browser.SentMessages().size() == 2; }));
    EXPECT_EQ(browser.SentMessages()[1].text, QString(R"("global")"));
}

TEST_F(BridgeTest, AnUnregisteredNameIsAnsweredAtOnceWithAnError)
{
    // The call reports false and still answers the page, so the script's callback is not left
    // waiting.
    EXPECT_FALSE(bridge.ExecuteCppFunc(u"missing", u"{}", 3, &browser, owner));
    const auto sent = browser.SentMessages(); // no waiting: the answer is immediate
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].message, "ExecuteJsCallback");
    EXPECT_EQ(sent[0].id, 3);
    EXPECT_TRUE(sent[0].error);
    EXPECT_EQ(sent[0].text, QString(R"({"message":"Function does not exist."})"));
}

TEST_F(BridgeTest, NativeFunctionsRunOnPoolThreadsAndAReplyIsSentOnce)
{
    // Starts as true so that the last check passes only if the function really ran, and ran on
    // another thread.
    std::atomic<bool> onUiThread{true};
    const auto ui = std::this_thread::get_id();
    bridge.RegisterCppFunc(u"twice", [&](const std::string &params, CefJSBridge::ReplyFunction reply) {
        onUiThread = std::this_thread::get_id() == ui;
        // The two replies differ in both text and error flag, so the checks below can tell which
        // one was sent.
        reply(false, params);
        reply(true, "second");
    }, nullptr, false);
    bridge.ExecuteCppFunc(u"twice", u"{\"a\":1}", 9, &browser, owner);
    ASSERT_TRUE(WaitFor([&] { return browser.SentMessages().size() == 1; }));
    // Give a wrongly sent second answer the chance to arrive.
    QTest::qWait(50);
    const auto sent = browser.SentMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].error);
    EXPECT_EQ(sent[0].text, QString("{\"a\":1}"));
    EXPECT_FALSE(onUiThread.load());
}

// The function hands its reply object out to the test, which uses it after the page has been
// replaced.
TEST_F(BridgeTest, AReplyForADocumentThatIsGoneIsDropped)
{
    CefJSBridge::ReplyFunction kept;
    std::atomic<bool> called{false};
    bridge.RegisterCppFunc(u"later", [&](const std::string &, CefJSBridge::ReplyFunction reply) {
        kept = reply;
        // Set after kept is stored: once the waiting thread sees true, it can read kept without a
        // lock.
        called = true;
    }, nullptr, false);
    bridge.ExecuteCppFunc(u"later", u"{}", 1, &browser, owner);
    ASSERT_TRUE(WaitFor([&] { return called.load(); }));
    // Must come before the reply is used, since the reply belongs to the document that made the
    // call.
    browser.NextDocument();
    kept(false, "{}");
    // Runs anything already queued for this thread, so a reply posted by mistake would be recorded
    // before the check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(browser.SentMessages().empty());
}

TEST_F(BridgeTest, PagesOfAnotherOriginFindNoFunction)
{
    bridge.RegisterCppFunc(u"secret", Answering("{}"), nullptr, false);
    // The first two differ from the owner in port and in scheme; the others are a data page, a
    // local file and an empty address.
    const QUrl others[] = {QUrl("http://127.0.0.1:8081/app/index.html"), QUrl("https://127.0.0.1:8080/"),
                           QUrl("data:text/html,hi"), QUrl("file:///tmp/x.html"), QUrl()};
    int id = 0;
    for (const QUrl &page : others) {
        // The refusal carries the same text as for an unregistered name, so a foreign page cannot
        // learn from it that the function exists.
        EXPECT_FALSE(bridge.ExecuteCppFunc(u"secret", u"{}", id, &browser, page)) << page.toString().toStdString();
        // id is also the number of messages sent before this call, so call 0 must leave one
        // message. The assertion also keeps back() from being used on an empty list.
        ASSERT_EQ(browser.SentMessages().size(), static_cast<size_t>(id + 1));
        EXPECT_TRUE(browser.SentMessages().back().error);
        EXPECT_EQ(browser.SentMessages().back().text, QString(R"({"message":"Function does not exist."})"));
        ++id;
    }
    // Another page of the owner's origin is served.
    EXPECT_TRUE(bridge.ExecuteCppFunc(u"secret", u"{}", 100, &browser, QUrl("http://127.0.0.1:8080/other.html")));
}

TEST_F(BridgeTest, OriginKeysSeparateSchemesHostsPortsAndFolders)
{
    // The rows show that the case of the host and the default port 80 make no difference, while
    // another port or scheme does. File pages are told apart by folder, so two files in one folder
    // match and a fragment is ignored.
    const struct {
        const char *a;
        const char *b;
        bool same;
    } cases[] = {
        {"http://Host:80/a", "http://host/b", true},
        {"http://host:81/a", "http://host/a", false},
        {"http://host/a", "https://host/a", false},
        {"file:///srv/pages/a.html", "file:///srv/pages/b.html#x", true},
        {"file:///srv/pages/a.html", "file:///srv/other/a.html", false},
    };
    // Compares whether the keys are equal, not the keys themselves, so their format may change
    // without touching this table.
    for (const auto &c : cases)
        EXPECT_EQ(cef_client::PageOriginKey(QUrl(c.a)) == cef_client::PageOriginKey(QUrl(c.b)), c.same) << c.a;
    // Pages without an origin give an empty key rather than one they could share with a real page.
    EXPECT_TRUE(cef_client::PageOriginKey(QUrl("data:text/html,x")).empty());
    EXPECT_TRUE(cef_client::PageOriginKey(QUrl("about:blank")).empty());
}

TEST_F(BridgeTest, NativeToScriptCallsCountIdsFromZeroAndOnlyReachTheMainFrame)
{
    // A null result handler is allowed; the call is still sent and still takes an id.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(bridge.CallJSFunction(u"f", u"{}", &browser, CefJSBridge::kMainFrameId, nullptr));
    // Neither a frame other than the main one nor a missing browser gets a message. These failed
    // calls take no id either, so the next id is still 3 at the end.
    EXPECT_FALSE(bridge.CallJSFunction(u"f", u"{}", &browser, 77, nullptr));
    EXPECT_FALSE(bridge.CallJSFunction(u"f", u"{}", nullptr, CefJSBridge::kMainFrameId, nullptr));
    const auto sent = browser.SentMessages();
    ASSERT_EQ(sent.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sent[i].message, "CallJsFunction");
        EXPECT_EQ(sent[i].id, i);
        EXPECT_EQ(sent[i].frame, CefJSBridge::kMainFrameId);
    }
    EXPECT_EQ(bridge.NextCallId(), 3);
}

TEST_F(BridgeTest, ResultsReachTheirHandlerOnAPoolThreadAndUnknownIdsAreIgnored)
{
    std::atomic<int> calls{0};
    // Written on a pool thread and read here, so lock guards it.
    std::string got;
    std::mutex lock;
    const auto ui = std::this_thread::get_id();
    std::atomic<bool> onUiThread{true};
    bridge.CallJSFunction(u"f", u"{}", &browser, CefJSBridge::kMainFrameId, [&](const std::string &result) {
        std::lock_guard<std::mutex> l(lock);
        got = result;
        onUiThread = std::this_thread::get_id() == ui;
        // Counted last, so once the wait below sees 1, the result and the thread flag are already
        // set.
        ++calls;
    });
    // Id 42 was never given out, while 0 belongs to the call just made on the new bridge.
    EXPECT_FALSE(bridge.ExecuteCppCallbackFunc(42, u"{}"));
    EXPECT_TRUE(bridge.ExecuteCppCallbackFunc(0, u"{\"message\":\"é\"}"));
    // The first answer used up the pending entry, so the handler cannot run twice.
    EXPECT_FALSE(bridge.ExecuteCppCallbackFunc(0, u"{}")); // answered already
    ASSERT_TRUE(WaitFor([&] { return calls.load() == 1; }));
    // Taken after the wait, not before: the handler needs the same lock and would otherwise block
    // until the wait timed out.
    std::lock_guard<std::mutex> l(lock);
    // The script's text arrives as UTF-16 and reaches the handler as UTF-8, where é is the two
    // bytes C3 A9.
    EXPECT_EQ(got, "{\"message\":\"\xC3\xA9\"}");
    EXPECT_FALSE(onUiThread.load());
}

// Ids are counted across browsers by the one bridge: the call to browser 7 gets 0 and the call to
// browser 8 gets 1. Dropping by browser identifier must therefore remove 0 and leave 1 answerable.
TEST_F(BridgeTest, PendingCallsOfABrowserAreDroppedAndTheirHandlersNeverRun)
{
    std::atomic<int> calls{0};
    FakeBrowser other(8);
    bridge.CallJSFunction(u"f", u"{}", &browser, CefJSBridge::kMainFrameId, [&](const std::string &) { ++calls; });
    bridge.CallJSFunction(u"f", u"{}", &other, CefJSBridge::kMainFrameId, [&](const std::string &) { ++calls; });
    EXPECT_EQ(bridge.PendingCount(), 2u);
    bridge.DropPending(browser.GetIdentifier());
    EXPECT_EQ(bridge.PendingCount(), 1u);
    // The dropped call is now treated like an unknown id, so a late answer from its page is
    // ignored.
    EXPECT_FALSE(bridge.ExecuteCppCallbackFunc(0, u"{}"));
    EXPECT_TRUE(bridge.ExecuteCppCallbackFunc(1, u"{}"));
    ASSERT_TRUE(WaitFor([&] { return calls.load() == 1; }));
}

// ---- Delegate without a browser ---------------------------------------------------

TEST(BrowserDelegate, MainUrlIsCutAtTheFirstNumberSign)
{
    // Everything from the first sign on goes, including a second one; an address without one, or
    // an empty one, comes back unchanged.
    EXPECT_EQ(CSUICefControlDelegate::GetMainURL(u"a/b.html#x#y"), CefString(u"a/b.html"));
    EXPECT_EQ(CSUICefControlDelegate::GetMainURL(u"a/b.html"), CefString(u"a/b.html"));
    EXPECT_EQ(CSUICefControlDelegate::GetMainURL(u""), CefString(u""));
}

TEST(BrowserDelegate, EveryOperationWithoutABrowserReturnsAtOnce)
{
    browsertest::App();
    CSUICefControl control;
    // A control that has no browser still reports an address, its start page, and a load request
    // must not change it.
    const std::wstring before = control.GetUrl();
    EXPECT_EQ(before, control.StartPage());
    control.LoadURL(u"http://127.0.0.1:1/");
    EXPECT_EQ(control.GetUrl(), before);
    control.GoBack();
    control.GoForward();
    control.Refresh();
    control.StopLoad();
    control.StartDownload(u"http://127.0.0.1:1/x");
    control.SetZoomLevel(2.0f);
    EXPECT_FALSE(control.CanGoBack());
    EXPECT_FALSE(control.CanGoForward());
    EXPECT_FALSE(control.IsLoading());
    EXPECT_EQ(control.GetCefHandle(), nullptr);
    EXPECT_TRUE(control.GetBrowserURL().empty());
    EXPECT_TRUE(control.GetUTF8BrowserURL().empty());
    EXPECT_FALSE(control.RegisterCppFunc(L"f", nullptr, true));
    control.UnRegisterCppFunc(L"f");
    EXPECT_FALSE(control.CallJSFunction(L"f", L"{}", nullptr, L""));
    EXPECT_FALSE(control.IsAttachedDevTools());

    // A delegate made on its own has no bridge, so both calls must return false without touching
    // the null browser.
    CSUICefControlDelegate bare;
    EXPECT_FALSE(bare.Bridge());
    EXPECT_FALSE(bare.OnExecuteCppFunc(u"f", u"{}", 0, nullptr, QUrl()));
    EXPECT_FALSE(bare.OnExecuteCppCallbackFunc(0, u"{}"));
}

// ---- Companion rules --------------------------------------------------------------

TEST(BrowserRules, TheFailedLoadPageShowsAddressAndErrorAsText)
{
    // The address carries tags and a quote, which would end the link's attribute if copied as they
    // are.
    const QUrl address("http://127.0.0.1:9/<b>bold</b>?q=\"><script>alert(1)</script>");
    const QString page = cef_client::FailedLoadPage(address, "ConnectionError", -102, "<i>refused</i>");
    EXPECT_TRUE(page.contains("<h3>Page failed to load.</h3>"));
    EXPECT_TRUE(page.contains("<title>Page failed to load</title>"));
    // The raw tags must be missing and the escaped form present, which shows that the text was
    // converted and not merely removed.
    EXPECT_FALSE(page.contains("<script>"));
    EXPECT_FALSE(page.contains("<b>bold"));
    EXPECT_FALSE(page.contains("<i>"));
    EXPECT_TRUE(page.contains("&lt;i&gt;refused&lt;/i&gt;"));
    EXPECT_TRUE(page.contains("Error: ConnectionError (-102)"));
    EXPECT_TRUE(page.contains("script-src 'none'"));
    // The link's address is percent-encoded, so no quote ends the attribute early.
    const int href = page.indexOf("href=\"");
    // indexOf gives -1 when nothing is found, which would make the cut below meaningless.
    ASSERT_GE(href, 0);
    // The searched text has 6 characters, so href + 6 is the first character of the address, and
    // the next quote ends it.
    const QString link = page.mid(href + 6, page.indexOf('"', href + 6) - href - 6);
    EXPECT_FALSE(link.contains('<'));
    // Either case of the hex digits is accepted for the encoded bracket.
    EXPECT_TRUE(link.contains("%3C") || link.contains("%3c"));
    // Entities in the address stay text too.
    const QString entities = cef_client::FailedLoadPage(QUrl("http://127.0.0.1:9/?x=&lt;b&gt;"), "E", -1, "");
    // Escaping turns each & into &amp;, so an &lt; already in the address becomes &amp;lt; and the
    // browser shows it as typed.
    EXPECT_TRUE(entities.contains(">http://127.0.0.1:9/?x=&amp;lt;b&amp;gt;</a>")) << entities.toStdString();
    // A scheme that could run script gets no link at all.
    EXPECT_FALSE(cef_client::FailedLoadPage(QUrl("javascript:alert(1)"), "E", -1, "").contains("href"));
}

TEST(BrowserRules, OnlyAFailedLoadThatWasNotAbortedShowsThePage)
{
    // Positive codes count as errors too, as the 404 row shows. An unknown scheme gets the page
    // except for spotify, which is matched in any case; the same code with nosuch still shows it.
    const struct {
        bool failed;
        int code;
        const char *address;
        bool shown;
    } cases[] = {
        {true, -102, "http://127.0.0.1:9/", true},   // refused
        {true, 404, "http://127.0.0.1:9/x", true},   // an empty error answer
        {true, -302, "nosuch:thing", true},          // an unknown scheme
        {true, -302, "SPOTIFY:track:1", false},      // an outside program's scheme
        {true, -3, "http://127.0.0.1:9/", false},    // aborted
        {true, 0, "http://127.0.0.1:9/", false},     // no error
        {false, -3, "http://127.0.0.1:9/", false},   // stopped
        {false, -102, "http://127.0.0.1:9/", false}, // not a failure
    };
    for (const auto &c : cases)
        EXPECT_EQ(cef_client::ShowsFailedLoadPage(c.failed, c.code, QUrl(c.address)), c.shown)
            << c.failed << " " << c.code << " " << c.address;
}

TEST(BrowserRules, TheStartAddressIsReloadedUnlessThePageWasUnderIt)
{
    const struct {
        const char *start;
        const char *current;
        bool reload;
    } cases[] = {
        {"file:///app/cef/html/test.html", "http://127.0.0.1/x", true},
        {"file:///app/cef/html/test.html", "FILE:///app/cef/html/test.html#a", false},
        {"", "http://127.0.0.1/x", false},
        {"chrome://crash", "http://127.0.0.1/x", false},
        {"file:///app/cef/html/test.html", "", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cef_client::ReloadAfterProcessEnd(c.start, c.current), c.reload) << c.start << " " << c.current;
}
