// The log browser's parts that need no page: the request code and time-out
// readers, the address's language, the answer documents, the origin rule,
// and the bridge methods that answer without the master.
#include "ExplorerTestSupport.h"

#include <QCL_LogBrowser/PageOps.h>
#include "browser/TVKWebBrowser.h"
#include "browser/TVKWebBrowserDlg.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>

#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <condition_variable>
#include <mutex>

using namespace logbrowser::pageops;

namespace {

// A code is read as hexadecimal with or without 0x or 0X in front, so "5008" gives 0x5008 and not
// decimal 5008. The whole text must fit the form: a sign, a blank at either end, a second prefix,
// a bare prefix or a ninth digit makes the reader refuse it rather than read a part.
TEST(BrowserOps, CommandCodes)
{
    const struct {
        const wchar_t *text;
        bool ok;
        std::uint32_t code;
    } cases[] = {
        {L"0x5004", true, 0x5004},  {L"0X5008", true, 0x5008}, {L"5008", true, 0x5008},
        {L"ffffffff", true, 0xFFFFFFFF}, {L"0x0", true, 0},    {L"", false, 0},
        {L"0x", false, 0},          {L"123456789", false, 0},  {L"0x1g", false, 0},
        {L"-1", false, 0},          {L" 5004", false, 0},      {L"5004 ", false, 0},
        {L"+5004", false, 0},       {L"0x0x1", false, 0},
    };
    for (const auto &c : cases) {
        // The start value is one that no row expects, so a reader that reports success without
        // storing a code fails the second check. After a refusal the content of code is left open.
        std::uint32_t code = 0xDEAD;
        EXPECT_EQ(ParseCommandCode(c.text, code), c.ok) << pugi::as_utf8(c.text);
        if (c.ok) {
            EXPECT_EQ(code, c.code) << pugi::as_utf8(c.text);
        }
    }
}

TEST(BrowserOps, Timeouts)
{
    // Empty, zero, negative and non-numeric texts fall back to 3000, while numbers above the limit
    // are cut to 600000. The fourteen-digit row does not fit 32 bits and must still count as too
    // large, giving 600000 and not the fallback.
    const std::pair<const wchar_t *, int> cases[] = {
        {L"", 3000},          {L"0", 3000},          {L"1500", 1500},     {L"600000", 600000},
        {L"600001", 600000},  {L"99999999999999", 600000}, {L"abc", 3000}, {L"-5", 3000},
    };
    for (const auto &[text, ms] : cases)
        EXPECT_EQ(ParseTimeout(text), ms) << pugi::as_utf8(text);
}

TEST(BrowserOps, AddressLanguage)
{
    // The language is matched without regard to case, and the parameter joins with & when the
    // address already has a query, with ? when it has none.
    const struct {
        const wchar_t *address, *language, *result;
    } cases[] = {
        {L"http://m/log.html?a=1", L"CHT", L"http://m/log.html?a=1&sysLang=bg"},
        {L"http://m/log.html?a=1", L"cht", L"http://m/log.html?a=1&sysLang=bg"},
        {L"http://m/log.html?a=1", L"Chs", L"http://m/log.html?a=1&sysLang=gb"},
        {L"http://m/log.html?a=1", L"en", L"http://m/log.html?a=1&sysLang=en"},
        {L"file:///x/userlog.html", L"en", L"file:///x/userlog.html?sysLang=en"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CTVKWebBrowserDlg::AddressWithLanguage(c.address, c.language), c.result) << pugi::as_utf8(c.address);
}

TEST(BrowserOps, ResponseDocumentHoldsOneEmptyTypedList)
{
    pugi::xml_document doc;
    // The quote mark only separates digits: this is one 64-bit number, 0x50001 in the upper half
    // and 0x1004 in the lower. The status element must carry it whole and in decimal, as
    // 1407379178524676, so a cut to 32 bits would show.
    const std::wstring text = ResponseDocument(0x50001'00001004ull);
    ASSERT_TRUE(doc.load_string(pugi::as_utf8(text).c_str())) << pugi::as_utf8(text);
    const pugi::xml_node response = doc.child("response");
    EXPECT_STREQ(response.attribute("version").value(), "1");
    EXPECT_STREQ(response.child("status").text().get(), std::to_string(0x50001'00001004ull).c_str());
    // The attribute checks sit inside the loop and would pass unnoticed on an empty record, so the
    // count is what proves that there is exactly one item.
    int lists = 0;
    for (pugi::xml_node item : response.child("record").children("item")) {
        ++lists;
        EXPECT_STREQ(item.attribute("type").value(), "RT_NOTSUPPORTED");
        EXPECT_STREQ(item.attribute("detail").value(), "false");
    }
    EXPECT_EQ(lists, 1);
}

TEST(BrowserOps, OnlyTheProgramsPagesAndTheMastersWebAddressGetTheBridge)
{
    const QString web = CTVKWebBrowser::WebFolder();
    ASSERT_TRUE(QDir().mkpath(web));
    const QString page = web + QStringLiteral("/userlog.html");
    // The page is made only when it is absent, and only then removed at the end, so a page already
    // in the web folder survives the test.
    const bool created = !QFile::exists(page);
    if (created) {
        QFile f(page);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(CTVKWebBrowser::IsBridgePage(QUrl::fromLocalFile(page)));
    // The query is added to the address text and parsed again, because fromLocalFile would take a
    // question mark as part of the file name.
    EXPECT_TRUE(CTVKWebBrowser::IsBridgePage(QUrl(QUrl::fromLocalFile(page).toString() + "?sysLang=en")));
    // This path starts with the web folder's own text but leads to its parent, so comparing the
    // beginning of the path is not enough to accept a page.
    EXPECT_FALSE(CTVKWebBrowser::IsBridgePage(QUrl::fromLocalFile(web + QStringLiteral("/../userlog.html"))));
    EXPECT_FALSE(CTVKWebBrowser::IsBridgePage(QUrl::fromLocalFile(QDir::tempPath() + QStringLiteral("/x.html"))));
    EXPECT_FALSE(CTVKWebBrowser::IsBridgePage(QUrl(QStringLiteral("http://127.0.0.1:9/log.html"))));
    EXPECT_FALSE(CTVKWebBrowser::IsBridgePage(QUrl(QStringLiteral("data:text/html,x"))));
    if (created)
        QFile::remove(page);
}

// Waits for one reply of a bridge method.
struct BridgeReply {
    // Guards the three values below, since the reply may come on another thread. has is never
    // reset, so each call needs a fresh object.
    std::mutex lock;
    std::condition_variable done;
    bool has = false, error = false;
    std::string text;
    cef_client::CefJSBridge::ReplyFunction Fn()
    {
        // The function keeps a pointer to this object, which therefore has to live until the reply
        // has come.
        return [this](bool e, const std::string &t) {
            std::lock_guard<std::mutex> g(lock);
            error = e;
            text = t;
            has = true;
            done.notify_all();
        };
    }
    bool Wait()
    {
        std::unique_lock<std::mutex> g(lock);
        // The condition also covers a reply that came before the wait began. The wait runs no Qt
        // events, so a reply that depended on this thread's event loop would end in false after 30
        // seconds.
        return done.wait_for(g, std::chrono::seconds(30), [this] { return has; });
    }
};

// Without a connection to the master: what answers without it, and that the
// refused codes are refused before any request (a sent one would answer
// "not connected").
TEST(BrowserBridge, MethodsThatNeedNoMaster)
{
    explorertest::App();
    ASSERT_EQ(CTVKWebBrowser::MethodNames().size(), 14u);
    QWidget owner;
    auto *view = new CTVKWebBrowser(&owner);
    // Results are compared as JSON text, so a string keeps its quotes. loadLogDetails answers a
    // string that itself holds a JSON array, hence the double escaping: two rows give ["",""] once
    // the outer string is decoded. Method names are case-sensitive, as the first and last rows
    // show.
    const struct {
        const wchar_t *method;
        const char *args;
        bool error;
        std::string result;
    } cases[] = {
        {L"IsTVKBrowser", "[]", false, "true"},
        {L"TVKClose", "[]", false, "true"},
        {L"GetAppName", "[]", false, "\"TVKPluginDemo\""},
        // Details: a text that is no list asks nothing; without the master
        // every row's detail is empty, a row that is no pair too.
        {L"loadLogDetails", "[\"not a list\"]", false, "\"[]\""},
        {L"loadLogDetails", "[]", false, "\"[]\""},
        {L"loadLogDetails", "[\"[[\\\"COMMAND_ADD_RESOURCE\\\",\\\"2026-12-01 09:00:00\\\"],7]\"]", false,
         "\"[\\\"\\\",\\\"\\\"]\""},
        {L"setWall", "[\"w\"]", false, "false"},
        {L"beginWaiting", "[]", false, "\"\""},
        {L"endWaiting", "[]", false, "\"\""},
        {L"isTVKBrowser", "[]", true, R"({"message":"Function does not exist."})"},
    };
    for (const auto &c : cases) {
        BridgeReply reply;
        view->Dispatch(c.method, c.args, reply.Fn());
        ASSERT_TRUE(reply.Wait());
        EXPECT_EQ(reply.error, c.error) << pugi::as_utf8(c.method);
        EXPECT_EQ(reply.text, c.result) << pugi::as_utf8(c.method);
    }
    // The code is the second of three arguments or the first of two. 0x1002 and 0x1003, the latter
    // also written without its prefix, are refused, and so are texts that are no code. A refusal
    // is an ordinary reply with its own status, not a bridge error.
    for (const char *args : {"[\"0\", \"0x1002\", \"<r/>\"]", "[\"0x1003\", \"<r/>\"]", "[\"1003\", \"\"]",
                             "[\"0\", \"50zz\", \"<r/>\"]", "[\"0\", \"\", \"<r/>\"]"}) {
        BridgeReply reply;
        view->Dispatch(L"getMes", args, reply.Fn());
        ASSERT_TRUE(reply.Wait());
        EXPECT_FALSE(reply.error);
        EXPECT_NE(reply.text.find("<status>" + std::to_string(kRefusedByBrowser) + "</status>"), std::string::npos)
            << args << ": " << reply.text;
    }
    // A code that is sent answers the library's failure (no connection here).
    BridgeReply sent;
    view->Dispatch(L"getMes", "[\"0x5004\", \"<request/>\"]", sent.Fn());
    ASSERT_TRUE(sent.Wait());
    EXPECT_EQ(sent.text.find("<status>" + std::to_string(kRefusedByBrowser) + "</status>"), std::string::npos)
        << sent.text;
    // The check before this one would also pass on an empty reply, so a status element is required
    // as well.
    EXPECT_NE(sent.text.find("<status>"), std::string::npos) << sent.text;
    // Page texts that are not XML send no query.
    for (const wchar_t *method : {L"loadLogXml", L"deleteLogXml"}) {
        BridgeReply reply;
        // Both elements are left unclosed, so the text cannot be parsed, and the answer carries
        // the same status as a refused code.
        view->Dispatch(method, "[\"<request><record>\"]", reply.Fn());
        ASSERT_TRUE(reply.Wait());
        EXPECT_NE(reply.text.find("<status>" + std::to_string(kRefusedByBrowser) + "</status>"), std::string::npos)
            << pugi::as_utf8(method) << ": " << reply.text;
    }
}

} // namespace
