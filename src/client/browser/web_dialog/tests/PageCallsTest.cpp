// The browser dialog's page functions without a page: the reply text, the
// argument reader, the pending table, and the dialog's own answers (busy,
// invalid arguments, a refused code, a dialog that goes with calls waiting).
#include "PageCalls.h"
#include "PlexaWebBrowserDlg.h"

#include "UiTestSupport.h"

#include <QCL_LogBrowser/PageOps.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

using namespace plexaweb;

namespace {

// Tests that expect a later answer wait through this. The result tells whether done became true
// within the limit, 20 seconds unless given, so it belongs inside an assertion.
bool Spin(const std::function<bool()> &done, int timeoutMs = 20000) { return uitest::SpinUntil(done, timeoutMs); }

TEST(ReplyText, TheResultIsOneEscapedJsonString)
{
    const std::pair<std::wstring, std::string> cases[] = {
        {L"", R"({"message": ""})"},
        {L"<a b=\"1\"/>", R"({"message": "<a b=\"1\"/>"})"},
        {L"back\\slash", R"({"message": "back\\slash"})"},
        {L"tab\there\nline\r\x01", R"({"message": "tab\there\nline\r\u0001"})"},
        {L"中文 \U0001F600", "{\"message\": \"\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80\"}"},
    };
    for (const auto &[text, reply] : cases)
        EXPECT_EQ(ReplyText(text), reply);
}

TEST(PageArgs, MembersOfAnObjectOnly)
{
    struct Case {
        const char *what;
        std::string json;
        bool hasMessage;
        std::wstring message;
    };
    // Member tells an empty value from a missing one; Text gives an empty string for both. That is
    // why the cases carry hasMessage beside the expected text.
    const Case cases[] = {
        {"a string member", R"({"message": "<x/>"})", true, L"<x/>"},
        {"an empty value is there", R"({"message": ""})", true, L""},
        {"missing member", R"({"other": "x"})", false, L""},
        {"empty object", "{}", false, L""},
        {"not JSON", "message=1", false, L""},
        {"an array", R"(["message"])", false, L""},
        {"a member that is no string", R"({"message": 5})", false, L""},
        {"comments are read", "{/* c */ \"message\": \"x\"}", true, L"x"},
        {"UTF-8 text", "{\"message\": \"\xE4\xB8\xAD\"}", true, L"中"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const PageArgs args(c.json);
        EXPECT_EQ(args.Member("message").has_value(), c.hasMessage);
        EXPECT_EQ(args.Text("message"), c.message);
    }
}

TEST(PendingCalls, OneCallPerKey)
{
    PendingCalls table;
    int called = 0;
    auto reply = [&called](bool, const std::string &) { ++called; };
    EXPECT_EQ(table.Add(L"0x5006", {reply, L"first"}), PendingCalls::Insert::Added);
    // A second call under a waiting key is refused and does not replace the first, so the text
    // taken below is still "first".
    EXPECT_EQ(table.Add(L"0x5006", {reply, L"second"}), PendingCalls::Insert::Busy);
    EXPECT_EQ(table.Add(L"", {reply, L"x"}), PendingCalls::Insert::EmptyKey);
    EXPECT_EQ(table.Size(), 1u) << "nothing is left under the empty key";
    PendingCall call;
    ASSERT_TRUE(table.Take(L"0x5006", call));
    EXPECT_EQ(call.text, L"first") << "the first call stays";
    // Take removes the entry it hands out, so a second Take of the same key fails and the key can
    // be added again.
    EXPECT_FALSE(table.Take(L"0x5006", call));
    EXPECT_EQ(table.Add(L"0x5006", {reply, L"again"}), PendingCalls::Insert::Added) << "free once taken";
    // Neither a refused Add nor a Take calls a reply function; answering is left to the caller.
    EXPECT_EQ(called, 0);
}

// ---- The dialog's answers without a page ---------------------------------------------------------

struct Answers {
    // Replies may come from another thread than the test's, so got is guarded.
    std::mutex lock;
    std::vector<std::pair<bool, std::string>> got;
    Reply Make()
    {
        // The function holds a plain pointer to this object, which must therefore still exist
        // whenever a reply is called.
        return [this](bool error, const std::string &text) {
            std::lock_guard<std::mutex> g(lock);
            got.emplace_back(error, text);
        };
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> g(lock);
        return got.size();
    }
};

class DialogCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object has to exist before the first widget is made.
        uitest::App();
        dialog = std::make_unique<CPlexaWebBrowserDlg>(L"", L"", QRect(), false, nullptr);
        // Shared ownership keeps the link usable after the dialog is destroyed, which the last
        // test depends on.
        link = dialog->PageLink();
    }
    std::unique_ptr<CPlexaWebBrowserDlg> dialog;
    std::shared_ptr<CPlexaWebBrowserDlg::Link> link;
    Answers answers;
};

TEST_F(DialogCalls, EmptyArgumentsAndASecondWaitingCallAreAnsweredAtOnce)
{
    CPlexaWebBrowserDlg::GetMes(link, R"({"CommandId": "", "strXml": "<request/>"})", answers.Make());
    CPlexaWebBrowserDlg::GetMes(link, R"({"CommandId": "0x2005", "strXml": ""})", answers.Make());
    CPlexaWebBrowserDlg::GetMes(link, "not json", answers.Make());
    // No events have run yet: invalid arguments are answered before GetMes returns.
    ASSERT_EQ(answers.Count(), 3u);
    for (const auto &[error, text] : answers.got) {
        EXPECT_TRUE(error);
        EXPECT_EQ(text, kInvalidReply);
    }
    EXPECT_EQ(dialog->Pending().Size(), 0u);
    // Two deletions: the second while the first waits is told "busy".
    CPlexaWebBrowserDlg::DeleteLogXml(link, R"({"message": "<request/>"})", answers.Make());
    // No events run between the two deletions, so the first is still in the table when this one
    // comes.
    CPlexaWebBrowserDlg::DeleteLogXml(link, R"({"message": "<request/>"})", answers.Make());
    // Three invalid answers and one busy answer; the first deletion has none yet.
    ASSERT_EQ(answers.Count(), 4u);
    EXPECT_TRUE(answers.got[3].first);
    EXPECT_EQ(answers.got[3].second, kBusyReply);
    // Without "message" nothing is asked and nothing answered.
    CPlexaWebBrowserDlg::DeleteLogXml(link, "{}", answers.Make());
    CPlexaWebBrowserDlg::LoadUserRes(link, R"({"other": ""})", answers.Make());
    CPlexaWebBrowserDlg::LoadLogXml(link, "", answers.Make());
    // Unlike GetMes, these three functions stay silent about arguments they cannot use.
    EXPECT_EQ(answers.Count(), 4u);
}

TEST_F(DialogCalls, TheLogInAndLogOutCodesAreRefusedWithoutARequest)
{
    CPlexaWebBrowserDlg::GetMes(link, R"({"CommandId": "0x1002", "strXml": "<request/>"})", answers.Make());
    CPlexaWebBrowserDlg::GetMes(link, R"({"CommandId": "0x1003", "strXml": "<request/>"})", answers.Make());
    ASSERT_TRUE(Spin([&] { return answers.Count() == 2; }));
    const std::string refused = ReplyText(logbrowser::pageops::ResponseDocument(logbrowser::pageops::kRefusedByBrowser));
    for (const auto &[error, text] : answers.got) {
        // A refusal counts as an ordinary answer: the error flag stays false and the response
        // document carries the refused status.
        EXPECT_FALSE(error);
        EXPECT_EQ(text, refused);
    }
}

TEST_F(DialogCalls, ADialogThatGoesReleasesItsWaitingCallsUncalled)
{
    // The reply functions share this token, so the weak pointer expires only when the last copy of
    // them is destroyed.
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    std::atomic<int> called{0};
    {
        auto reply = [token, &called](bool, const std::string &) { ++called; };
        CPlexaWebBrowserDlg::GetMes(link, R"({"CommandId": "0x2005", "strXml": "<request/>"})", reply);
        CPlexaWebBrowserDlg::DeleteLogXml(link, R"({"message": "<request/>"})", reply);
    }
    // The local reply went with the block above; with the test's own reference dropped too, only
    // the copies handed to the dialog keep the token alive.
    token.reset();
    EXPECT_EQ(dialog->Pending().Size(), 2u);
    dialog.reset(); // before the queued calls reach it
    QCoreApplication::processEvents();
    EXPECT_TRUE(watch.expired()) << "every reply function released";
    EXPECT_EQ(called.load(), 0);
    // A late call of the page does nothing.
    CPlexaWebBrowserDlg::GetMes(link, R"({"CommandId": "0x2006", "strXml": "<request/>"})", answers.Make());
    // Silence offers no condition to wait for, so a few passes give a wrongly queued call the
    // chance to show itself.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(answers.Count(), 0u);
    EXPECT_EQ(called.load(), 0);
}

} // namespace
