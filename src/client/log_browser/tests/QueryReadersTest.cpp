// The page query readers: missing and empty fields keep the caller's values,
// numbers read as unsigned 32-bit, a text that is not XML reads nothing.
#include <QCL_LogBrowser/QueryReaders.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace logbrowser;

namespace {

TEST(QueryReaders, UserlogQuery)
{
    struct Case {
        const wchar_t *xml;
        std::wstring user;
        std::uint32_t begin, max, total;
    };
    const Case cases[] = {
        {L"<request version=\"1\"><record><user>u1</user><beginrecord>20</beginrecord><maxcount>50</maxcount>"
         L"<totalcount>7</totalcount></record></request>",
         L"u1", 20, 50, 7},
        {L"<request><record><starttime>t</starttime></record></request>", L"", 0, 100, 0}, // missing: kept
        {L"<request><record><maxcount></maxcount><maxcount>9</maxcount></record></request>", L"", 0, 100, 0},
        {L"<request><record><maxcount>-1</maxcount></record></request>", L"", 0, 0, 0},
        {L"<request><record><maxcount>99999999999</maxcount></record></request>", L"", 0, 4294967295u, 0},
        {L"<request/>", L"", 0, 100, 0},
    };
    for (const Case &c : cases) {
        QUERY_USERLOG_PARAM q = DefaultUserlogQuery();
        EXPECT_TRUE(ReadUserlogQuery(c.xml, q)) << pugi::as_utf8(c.xml);
        EXPECT_EQ(q.user, c.user) << pugi::as_utf8(c.xml);
        EXPECT_EQ(static_cast<std::uint32_t>(q.beginrecord), c.begin) << pugi::as_utf8(c.xml);
        EXPECT_EQ(static_cast<std::uint32_t>(q.maxcount), c.max) << pugi::as_utf8(c.xml);
        EXPECT_EQ(static_cast<std::uint32_t>(q.totalcount), c.total) << pugi::as_utf8(c.xml);
    }
    QUERY_USERLOG_PARAM q = DefaultUserlogQuery();
    q.user = L"caller";
    EXPECT_TRUE(ReadUserlogQuery(L"<r><record><user></user></record></r>", q));
    EXPECT_EQ(q.user, L"caller");
    EXPECT_TRUE(ReadUserlogQuery(L"<r><record><starttime>a&amp;b &lt;c</starttime></record></r>", q));
    EXPECT_EQ(q.starttime, L"a&b <c");
}

TEST(QueryReaders, TextsThatAreNotXmlReadNothing)
{
    for (const wchar_t *bad : {L"", L"not xml", L"<request><record><user>u</user>", L"<a></b>"}) {
        QUERY_USERLOG_PARAM q = DefaultUserlogQuery();
        q.user = L"kept";
        EXPECT_FALSE(ReadUserlogQuery(bad, q)) << pugi::as_utf8(bad);
        EXPECT_EQ(q.user, L"kept");
        EXPECT_FALSE(ReadUserlogCondition(bad, q));
        QUERY_EVENT_PARAM e = DefaultWarnEventQuery();
        EXPECT_FALSE(ReadWarnEventQuery(bad, e));
        EXPECT_EQ(e.maxcount, 20);
    }
}

TEST(QueryReaders, ConditionAndEventQuery)
{
    QUERY_USERLOG_PARAM c;
    c.maxcount = 3;
    EXPECT_TRUE(ReadUserlogCondition(L"<request><record><user>用户</user><starttime>s</starttime><endtime>e</endtime>"
                                     L"<maxcount>77</maxcount></record></request>",
                                     c));
    EXPECT_EQ(c.user, L"用户");
    EXPECT_EQ(c.starttime, L"s");
    EXPECT_EQ(c.endtime, L"e");
    EXPECT_EQ(c.maxcount, 3); // a condition has no counts

    QUERY_EVENT_PARAM e = DefaultWarnEventQuery();
    EXPECT_TRUE(ReadWarnEventQuery(L"<request><record><warnlevel>2</warnlevel><beginrecord>5</beginrecord>"
                                   L"<endtime>x</endtime></record></request>",
                                   e));
    EXPECT_EQ(e.warnlevel, L"2");
    EXPECT_EQ(e.beginrecord, 5);
    EXPECT_EQ(e.maxcount, 20);
    EXPECT_EQ(e.endtime, L"x");
}

} // namespace

#include <QCL_LogBrowser/PageOps.h>

namespace {

TEST(QueryReaders, ALogEntrysStatusTextReadsUpToItsFirstOtherCharacter)
{
    struct Case {
        const wchar_t *text;
        std::uint64_t value;
    } cases[] = {
        {L"", 0},
        {L"4100", 4100},
        {L"  \t4100", 4100},
        {L"4100abc", 4100},
        {L"-5", 0}, // a sign is no digit
        {L"+5", 0},
        {L"abc", 0},
        {L"18446744073709551615", 18446744073709551615ull},
        {L"18446744073709551616", 18446744073709551615ull}, // past the range: stays at its top
        {L"0x10", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(logbrowser::pageops::ReadStatusText(c.text), c.value) << std::wstring(c.text).size();
}

} // namespace

// ---- the paged fetch under the exports ----------------------------------------------

#include <QCL_LogBrowser/PagedFetch.h>

namespace {

// A master's user log of `rows` rows, newest first; `afterFirstPage` (when
// set) is the count left once the first page has been read, as a trim of the
// log would leave it.
struct PagedLog {
    std::uint32_t rows = 0;
    std::uint32_t afterFirstPage = 0;
    int pages = 0;
    std::uint32_t operator()(const QUERY_USERLOG_PARAM &q, QUERYUSERLOGRESULT *r, unsigned, std::wstring *)
    {
        if (pages++ == 1 && afterFirstPage)
            rows = afterFirstPage;
        r->totalcount = rows;
        const auto begin = static_cast<std::uint32_t>(q.beginrecord);
        for (std::uint32_t i = begin; i < rows && i < begin + static_cast<std::uint32_t>(q.maxcount); ++i)
            r->log.push_back(std::make_unique<USERLOG_INFO>());
        return 0;
    }
};

} // namespace

// An export gets every row the first answer counted, or it is not an export:
// a log trimmed under it (2,000 rows left of 2,300) ends the pages early and
// the export says it failed.
TEST(PagedFetch, AnExportThatRunsOutShortOfTheCountFails)
{
    struct Case {
        const char *what;
        std::uint32_t rows, afterFirstPage;
        logbrowser::ExportOutcome outcome;
        std::uint64_t handed;
    };
    const Case cases[] = {
        {"every row", 2300, 0, logbrowser::ExportOutcome::Exported, 2300},
        {"trimmed to 2,000 after the first page", 2300, 2000, logbrowser::ExportOutcome::Failed, 2000},
        {"an empty log", 0, 0, logbrowser::ExportOutcome::Exported, 0},
    };
    for (const Case &c : cases) {
        PagedLog log{c.rows, c.afterFirstPage};
        std::uint64_t handed = 0;
        const auto outcome = logbrowser::FetchInPages<QUERYUSERLOGRESULT>(
            QUERY_USERLOG_PARAM{}, 1000, 1000, std::ref(log),
            [&](const QUERYUSERLOGRESULT &r, std::uint64_t, std::uint64_t) -> long long {
                handed += r.log.size();
                return static_cast<long long>(r.log.size());
            });
        EXPECT_EQ(outcome, c.outcome) << c.what;
        EXPECT_EQ(handed, c.handed) << c.what;
    }
}
