// End-to-end tests of the warning, event and user-log handlers against the
// real QSV_Service: paging defaults, the answered total, who sees and who
// may delete which rows, and a store that cannot answer.
#include "master_client.h"
#include "request_docs.h"

#include <plexa_sqlite/CppSQLite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <thread>

using namespace qsvtest;

namespace {

using handlertest::Req;
using handlertest::ReqDoc;

// The "UserLog" item of the shipped server configuration, as it stands.
std::string ShippedUserLogItem()
{
    std::ifstream in(std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "config" /
                     "SERVERCONFIG.xml");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t begin = text.find("<item oid=\"UserLog\"");
    const std::size_t end = text.find("</action>", begin);
    if (begin == std::string::npos || end == std::string::npos)
        return {};
    return text.substr(begin, end - begin) + "</action></item>";
}

class LogHandlers : public ::testing::Test {
protected:
    void Start()
    {
        run.seedSql = SeedUserSql("operator", "pw-operator", true);
        ASSERT_TRUE(run.Start()) << run.service.Output();
        ASSERT_TRUE(admin.Connect(run.port));
        ASSERT_EQ(*admin.Login(kAdminName, kAdminPassword).status, Master(0));
        ASSERT_TRUE(op.Connect(run.port));
        ASSERT_EQ(*op.Login("operator", "pw-operator").status, Master(0));
    }
    // The master with the shipped UserLog action list and the users of
    // `seedSql`, the administrator logged in.
    void StartWithShippedList(const std::string &seedSql = SeedUserSql("operator", "pw-operator", true))
    {
        const std::string item = ShippedUserLogItem();
        ASSERT_FALSE(item.empty()) << "no UserLog action list in the shipped configuration";
        run.seedSql = seedSql;
        ASSERT_TRUE(run.Start(item)) << run.service.Output();
        ASSERT_TRUE(admin.Connect(run.port));
        ASSERT_EQ(*admin.Login(kAdminName, kAdminPassword).status, Master(0));
    }
    MasterRun run;
    MasterClient admin, op;
};

} // namespace

TEST_F(LogHandlers, QueriesPageAndShowOthersOnlyTheirOwnRows)
{
    Start();
    // Failed requests are always logged: one of each user.
    admin.Request(0x3001, Req("<item oid=\"RT_WALL.none\"/>"));
    op.Request(0x2008, Req("<item type=\"RT_USER\" oid=\"RT_USER.admin\"/>"));

    Reply mine = op.Request(0x5004, Req("<user></user>"));
    ASSERT_TRUE(mine.status) << mine.xml;
    EXPECT_EQ(*mine.status, Master(0)) << mine.xml;
    EXPECT_NE(mine.xml.find("operator"), std::string::npos) << mine.xml;
    EXPECT_EQ(mine.xml.find("RT_USER.admin\""), std::string::npos) << mine.xml;
    EXPECT_EQ(ElementText(mine.xml, "maxcount"), std::optional<std::string>("100")) << mine.xml;

    Reply all = admin.Request(0x5004, Req(""));
    ASSERT_TRUE(all.status);
    EXPECT_EQ(*all.status, Master(0)) << all.xml;
    EXPECT_NE(all.xml.find("operator"), std::string::npos) << all.xml;
    EXPECT_NE(all.xml.find("admin"), std::string::npos) << all.xml;

    struct Case {
        std::uint32_t code;
        std::string body;
        const char *maxcount, *totalcount;
    } cases[] = {
        {0x5001, Req(""), "20", nullptr},
        {0x5002, Req(""), "20", nullptr},
        {0x5001, Req("<totalcount>57</totalcount><maxcount>0</maxcount>"), "0", "57"},
        {0x5002, Req("<totalcount>57</totalcount>"), "20", "57"},
        {0x5004, Req("<totalcount>57</totalcount>"), "100", "57"},
    };
    for (const auto &k : cases) {
        Reply r = op.Request(k.code, k.body);
        ASSERT_TRUE(r.status) << std::hex << k.code;
        EXPECT_EQ(*r.status, Master(0)) << std::hex << k.code << r.xml;
        EXPECT_EQ(ElementText(r.xml, "maxcount"), std::optional<std::string>(k.maxcount)) << r.xml;
        if (k.totalcount) {
            EXPECT_EQ(ElementText(r.xml, "totalcount"), std::optional<std::string>(k.totalcount)) << r.xml;
        }
    }
}

TEST_F(LogHandlers, OnlyTheAdministratorDeletes)
{
    Start();
    op.Request(0x2008, Req("<item type=\"RT_USER\" oid=\"RT_USER.admin\"/>"));
    for (std::uint32_t code : {0x5003u, 0x5005u, 0x5007u}) {
        Reply refused = op.Request(code, Req(""));
        ASSERT_TRUE(refused.status);
        EXPECT_EQ(*refused.status, Master(0x1012)) << std::hex << code;
    }
    Reply still = admin.Request(0x5004, Req("<user>RT_USER.operator</user>"));
    EXPECT_NE(still.xml.find("operator"), std::string::npos) << still.xml;
    for (std::uint32_t code : {0x5003u, 0x5007u}) {
        Reply done = admin.Request(code, Req(""));
        ASSERT_TRUE(done.status);
        EXPECT_EQ(*done.status, Master(0)) << std::hex << code;
    }
    Reply del = admin.Request(0x5005, Req("<user>RT_USER.operator</user>"));
    ASSERT_TRUE(del.status);
    EXPECT_EQ(*del.status, Master(0));
    Reply after = admin.Request(0x5004, Req("<user>RT_USER.operator</user>"));
    EXPECT_EQ(after.xml.find("operator"), std::string::npos) << after.xml;
}

TEST_F(LogHandlers, AStoreThatCannotAnswerIsAnError)
{
    Start();
    // The user-log table is dropped under the running store, by another
    // connection (the store keeps a write-ahead log: a file overwritten
    // behind its back would still be read from its cached pages).
    {
        CppSQLite3DB other;
        other.open((run.dir.path() / "userlog.sql").string().c_str());
        other.execDML("DROP TABLE userLogTable");
    }
    for (std::uint32_t code : {0x5004u, 0x5005u}) {
        Reply r = admin.Request(code, Req(""));
        ASSERT_TRUE(r.status) << std::hex << code;
        EXPECT_NE(*r.status, Master(0)) << std::hex << code << " " << r.xml;
    }
    // The session and the service stay up.
    Reply v = admin.Request(0x1001);
    ASSERT_TRUE(v.status);
    EXPECT_EQ(*v.status, Master(0));
}

// With the shipped action list a site's audit finds its administration in
// the user log: log-ins, and the changes of walls, processors, signals,
// modes, plans, users, passwords and rights, each a row under its command.
// A successful command the list leaves out (an enumeration) writes none.
TEST_F(LogHandlers, TheShippedListRecordsLogInsAndAdministration)
{
    ASSERT_NO_FATAL_FAILURE(StartWithShippedList());

    auto add = [&](const char *type, const std::string &items) {
        return admin.Request(0x2006, Req(std::string("<item type=\"") + type + "\" detail=\"true\" groupid=\"\"><list>" +
                                         items + "</list></item>"));
    };
    auto ok = [](const Reply &r) { return r.status && *r.status == Master(0); };
    EXPECT_TRUE(ok(add("RT_WALL", "<item type=\"RT_WALL\" oid=\"RT_WALL.w\" name=\"w\"><row>1</row><column>1</column>"
                                  "</item>")));
    EXPECT_TRUE(ok(add("RT_PROCESSOR", "<item type=\"RT_PROCESSOR\" oid=\"RT_PROCESSOR.p\" name=\"p\"><model>ORV 600T"
                                       "</model></item>")));
    EXPECT_TRUE(ok(add("RT_SIGNAL", "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.s\" name=\"s\"/>")));
    EXPECT_TRUE(ok(add("RT_MODE", "<item type=\"RT_MODE\" oid=\"RT_MODE.m\" name=\"m\"><wallid>RT_WALL.w</wallid>"
                                  "</item>")));
    EXPECT_TRUE(ok(add("RT_PLAN", "<item type=\"RT_PLAN\" oid=\"RT_PLAN.pl\" name=\"pl\"/>")));
    EXPECT_TRUE(ok(add("RT_USER", "<item type=\"RT_USER\" oid=\"RT_USER.u\" name=\"u\"><password>pw-u</password>"
                                  "</item>")));
    EXPECT_TRUE(ok(admin.Request(0x2007, Req("<item type=\"RT_USER\" detail=\"true\"><list><item type=\"RT_USER\" "
                                             "oid=\"RT_USER.u\" name=\"u\"><password>pw-u2</password></item></list>"
                                             "</item>"))));
    EXPECT_TRUE(ok(admin.Request(0x1015, Req("<item type=\"RT_WALL\" user=\"RT_USER.u\"><add><item wallid=\"RT_WALL.w\">"
                                             "<startrow>0</startrow><startcol>0</startcol><endrow>0</endrow>"
                                             "<endcol>0</endcol></item></add><del/></item>"))));
    EXPECT_TRUE(ok(admin.Request(0x2008, Req("<item type=\"RT_PROCESSOR\" oid=\"RT_PROCESSOR.p\"/>"))));
    EXPECT_TRUE(ok(admin.Request(0x2008, Req("<item type=\"RT_WALL\" oid=\"RT_WALL.w\"/>"))));
    EXPECT_TRUE(ok(admin.Request(0x2004, Req("<item type=\"RT_WALL\" detail=\"false\"/>"))));
    // Groups of signals: the signal moved into one, copied into another and
    // taken out of that one again; a server option set.
    for (const char *g : {"g1", "g2"})
        EXPECT_TRUE(ok(admin.Request(0x2006, Req(std::string("<item type=\"RT_SIGNAL\" detail=\"false\" groupid=\"\">"
                                                             "<group><item type=\"RT_GROUP\" oid=\"RT_GROUP.") +
                                                 g + "\" name=\"" + g + "\"/></group></item>"))));
    EXPECT_TRUE(ok(admin.Request(0x2009, Req("<item groupid=\"RT_GROUP.g1\"><oid_list><item type=\"RT_SIGNAL\" "
                                             "oid=\"RT_SIGNAL.s\"/></oid_list></item>"))));
    EXPECT_TRUE(ok(admin.Request(0x2013, Req("<item type=\"RT_SIGNAL\" detail=\"false\" groupid=\"RT_GROUP.g2\">"
                                             "<list><item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.s\" name=\"s\"/></list>"
                                             "</item>"))));
    EXPECT_TRUE(ok(admin.Request(0x2014, Req("<item><resource><item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.s\"/>"
                                             "</resource><groupid>RT_GROUP.g2</groupid></item>"))));
    EXPECT_TRUE(ok(admin.Request(0x9002, Req("<item oid=\"Resource-Match-Mode\" value=\"end-match\"/>"))));
    MasterClient user;
    ASSERT_TRUE(user.Connect(run.port));
    ASSERT_EQ(*user.Login("u", "pw-u2").status, Master(0));

    // The rows are written by the store's own thread: read once they are there.
    CppSQLite3DB db;
    db.open((run.dir.path() / "userlog.sql").string().c_str());
    auto rows = [&](const std::string &action, const std::string &user = "RT_USER.admin") {
        return db.execScalar(("select count(*) from userLogTable where Action = '" + action + "' and UserID = '" +
                              user + "' and status = '" + std::to_string(Master(0)) + "'")
                                 .c_str());
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (rows("COMMAND_USER_LOGIN", "RT_USER.u") == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(rows("COMMAND_USER_LOGIN"), 1);
    EXPECT_EQ(rows("COMMAND_USER_LOGIN", "RT_USER.u"), 1);
    EXPECT_EQ(rows("COMMAND_ADD_RESOURCE"), 8);
    EXPECT_EQ(rows("COMMAND_MODIFY_RESOURCE"), 1);
    EXPECT_EQ(rows("COMMAND_SET_USER_RIGHT"), 1);
    EXPECT_EQ(rows("COMMAND_DELETE_RESOURCE"), 2);
    EXPECT_EQ(rows("COMMAND_MOVE_RESOURCE"), 1);
    EXPECT_EQ(rows("COMMAND_COPY_RESOURCE_TO_GROUP"), 1);
    EXPECT_EQ(rows("COMMAND_DELETE_RESOURCE_BY_GROUP"), 1);
    EXPECT_EQ(rows("COMMAND_SET_SYSOPTION"), 1);
    // A change's row names what it changed, by id and name, in its detail:
    // the processor added and deleted (its name read before it went), the
    // signal moved and taken out of a group.
    for (const char *action : {"COMMAND_ADD_RESOURCE", "COMMAND_DELETE_RESOURCE"})
        EXPECT_EQ(db.execScalar((std::string("select count(*) from userLogTable where Action = '") + action +
                                 "' and detail like '%\"RT_PROCESSOR.p\" name=\"p\"%'")
                                    .c_str()),
                  1)
            << action;
    EXPECT_EQ(db.execScalar("select count(*) from userLogTable where Action = 'COMMAND_SET_USER_RIGHT' and detail like "
                            "'%\"RT_USER.u\" name=\"u\"%'"),
              1)
        << "the account whose rights were set";
    for (const char *action : {"COMMAND_MOVE_RESOURCE", "COMMAND_DELETE_RESOURCE_BY_GROUP"})
        EXPECT_EQ(db.execScalar((std::string("select count(*) from userLogTable where Action = '") + action +
                                 "' and detail like '%\"RT_SIGNAL.s\" name=\"s\"%'")
                                    .c_str()),
                  1)
            << action;
    EXPECT_EQ(rows("COMMAND_ENUM_ALL_BASE_RESOURCE"), 0);
    // No password in any row.
    EXPECT_EQ(db.execScalar("select count(*) from userLogTable where detail like '%pw-u%'"), 0);
}

namespace {

// Sends `count` requests on the client's connection, `window` at a time
// before their answers are read; the number of answers read.
int Flood(MasterClient &c, int count, const std::function<std::pair<std::uint32_t, std::string>(int)> &request,
          int window = 256)
{
    int answered = 0;
    for (int sent = 0; sent < count;) {
        std::string batch;
        const int n = std::min(window, count - sent);
        for (int i = 0; i < n; ++i) {
            const auto [code, body] = request(sent + i);
            batch += WireClient::Encode(static_cast<std::uint32_t>(100000 + sent + i), code, ToU16(body));
        }
        if (!c.Wire().SendRaw(batch))
            return answered;
        for (int i = 0; i < n; ++i, ++answered)
            if (!c.Wire().Read(30000))
                return answered;
        sent += n;
    }
    return answered;
}

} // namespace

// A stranger's made-up tickets, presented to the services beside the master,
// reach it as the services' questions (0xA0C1 over a session holding
// "device-secrets", here the administrator's, as a site's services log in):
// they write no row. A user with no right sends requests the master refuses
// or does not serve: past a few rows they are counted in one. After 20,000
// of each, every row of administration is still in the database file.
TEST_F(LogHandlers, FloodsOfTicketsAndRefusalsKeepEveryRowOfAdministration)
{
    ASSERT_NO_FATAL_FAILURE(StartWithShippedList());
    for (int i = 0; i < 5; ++i) {
        const std::string id = "RT_SIGNAL.kept" + std::to_string(i);
        const Reply add = admin.Request(0x2006, Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>"
                                                    "<item type=\"RT_SIGNAL\" oid=\"" + id + "\" name=\"kept" +
                                                    std::to_string(i) + "\"/></list></item>"));
        ASSERT_TRUE(add.status && *add.status == Master(0)) << add.xml;
    }
    CppSQLite3DB db;
    db.open((run.dir.path() / "userlog.sql").string().c_str());
    const std::string ok = std::to_string(Master(0));
    const auto count = [&](const std::string &where) {
        return db.execScalar(("select count(*) from userLogTable where " + where).c_str());
    };
    const std::string administration = "UserID = 'RT_USER.admin' and status = '" + ok + "'";
    const int before = count(administration);
    ASSERT_EQ(before, 6) << "the log-in and five additions";

    ASSERT_TRUE(op.Connect(run.port));
    ASSERT_EQ(*op.Login("operator", "pw-operator").status, Master(0));
    std::mt19937_64 random(20000);
    const int tickets = Flood(admin, 20000, [&](int) {
        char hex[33];
        std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(random()),
                      static_cast<unsigned long long>(random()));
        return std::pair{0xA0C1u, ReqDoc(std::string("<ticket>") + hex + "</ticket>")};
    });
    ASSERT_EQ(tickets, 20000);
    const std::uint32_t refusedCodes[] = {0x9007, 0x9008, 0x1007, 0x1011, 0x1010};
    const int refusals = Flood(op, 20000, [&](int i) { return std::pair{refusedCodes[i % 5], Req("")}; });
    ASSERT_EQ(refusals, 20000);
    // A query of the log writes the collapsed row's count first.
    ASSERT_EQ(*admin.Request(0x5004, Req("<maxcount>1</maxcount>")).status, Master(0));

    const int after = count(administration);
    const int ticketRows = count("UserID = 'RT_USER.admin' and status != '" + ok + "'");
    const int operatorRows = count("UserID = 'RT_USER.operator' and status != '" + ok + "'");
    const int all = count("1");
    CppSQLite3Query collapsed = db.execQuery("select detail from userLogTable where detail like '<collapsed %'");
    const std::string detail = collapsed.eof() ? std::string() : collapsed.getStringField(0);
    std::printf("user log after 20000 made-up tickets and 20000 refused requests: %d of %d rows of administration "
                "kept, %d rows of the ticket checks, %d rows of the refused requests (%s), %d rows in all\n",
                after, before, ticketRows, operatorRows, detail.c_str(), all);
    RecordProperty("administration_rows_before", before);
    RecordProperty("administration_rows_after", after);
    RecordProperty("ticket_rows", ticketRows);
    RecordProperty("refusal_rows", operatorRows);
    EXPECT_EQ(after, before);
    EXPECT_EQ(ticketRows, 0);
    EXPECT_LE(operatorRows, 51) << "50 rows of their own, then one that counts the rest";
    EXPECT_NE(detail.find("count=\"19950\""), std::string::npos) << detail;
}

// One account logs in with its right password again and again, and
// strangers type made-up names from hosts of their own (each a loopback
// address, so that no address is slowed down): the logins of the account are
// counted in one row past a few of their own, the made-up names count as
// one account ("*unknown*") whatever each typed, and every row of
// administration, the administrator's failed log-in and another account's
// refusal stay in the database file.
TEST_F(LogHandlers, FloodsOfLoginsAndMadeUpNamesKeepEveryRowOfAdministration)
{
    ASSERT_NO_FATAL_FAILURE(
        StartWithShippedList(SeedUserSql("operator", "pw-operator", true) + SeedUserSql("other", "pw-other", true)));
    for (int i = 0; i < 4; ++i) {
        const std::string id = "RT_SIGNAL.kept" + std::to_string(i);
        const Reply add = admin.Request(0x2006, Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>"
                                                    "<item type=\"RT_SIGNAL\" oid=\"" + id + "\" name=\"kept" +
                                                    std::to_string(i) + "\"/></list></item>"));
        ASSERT_TRUE(add.status && *add.status == Master(0)) << add.xml;
    }
    {
        MasterClient wrong;
        ASSERT_TRUE(wrong.Connect(run.port));
        ASSERT_NE(*wrong.Login(kAdminName, "not-the-password").status, Master(0));
        MasterClient other;
        ASSERT_TRUE(other.Connect(run.port));
        ASSERT_EQ(*other.Login("other", "pw-other").status, Master(0));
        ASSERT_NE(*other.Request(0x9007, Req("")).status, Master(0));
    }
    CppSQLite3DB db;
    db.open((run.dir.path() / "userlog.sql").string().c_str());
    const std::string ok = std::to_string(Master(0));
    const auto count = [&](const std::string &where) {
        return db.execScalar(("select count(*) from userLogTable where " + where).c_str());
    };
    const std::string kept = "UserID in ('RT_USER.admin', 'RT_USER.other')";
    const int before = count(kept);
    std::string rows;
    for (CppSQLite3Query q = db.execQuery("select UserID, Action, status from userLogTable"); !q.eof(); q.nextRow())
        rows += std::string(q.getStringField(0)) + " " + q.getStringField(1) + " " + q.getStringField(2) + "\n";
    ASSERT_EQ(before, 8) << rows << "the log-in, four additions, the failed log-in, the other account's log-in and refusal";

    ASSERT_TRUE(op.Connect(run.port));
    constexpr int kLogins = 6500;
    const int logins = Flood(op, kLogins, [](int) {
        return std::pair{0x1002u, "<request version=\"1\"><name>operator</name><pwd>pw-operator</pwd>"
                                  "<User-Agent>test</User-Agent></request>"};
    }, 64);
    ASSERT_EQ(logins, kLogins);

    // Four strangers at a time, as many as the master checks at once.
    constexpr int kNames = 5000;
    constexpr int kStrangers = 4;
    std::atomic<int> answered{0};
    std::vector<std::thread> strangers;
    for (int t = 0; t < kStrangers; ++t)
        strangers.emplace_back([&, t] {
            for (int i = t; i < kNames; i += kStrangers) {
                SetThreadSourceAddress((127u << 24) | (7u << 16) | (static_cast<std::uint32_t>(i / 250) << 8) |
                                       static_cast<std::uint32_t>(i % 250 + 1));
                MasterClient stranger;
                if (!stranger.Connect(run.port))
                    continue;
                const Reply r = stranger.Login("nobody" + std::to_string(i), "guess");
                answered += r.status && *r.status != Master(0);
            }
            SetThreadSourceAddress(0);
        });
    for (auto &s : strangers)
        s.join();
    ASSERT_EQ(answered.load(), kNames);
    ASSERT_EQ(*admin.Request(0x5004, Req("<maxcount>1</maxcount>")).status, Master(0));

    const int after = count(kept);
    const int loginRows = count("UserID = 'RT_USER.operator'");
    const int nameRows = count("UserID like 'nobody%'");
    const int all = count("1");
    std::printf("user log after %d logins of one account and %d made-up names: %d of %d rows of administration and "
                "of the other accounts kept, %d rows of the logins, %d rows of the made-up names, %d rows in all\n",
                kLogins, kNames, after, before, loginRows, nameRows, all);
    RecordProperty("kept_rows_before", before);
    RecordProperty("kept_rows_after", after);
    RecordProperty("login_rows", loginRows);
    RecordProperty("made_up_name_rows", nameRows);
    EXPECT_EQ(after, before);
    EXPECT_LE(loginRows, 51) << "50 rows of their own, then one that counts the rest";
    EXPECT_LE(nameRows, 51) << "every made-up name counts as one account";
    CppSQLite3Query collapsed = db.execQuery(
        "select detail from userLogTable where UserID = 'RT_USER.operator' and detail like '<collapsed %'");
    ASSERT_FALSE(collapsed.eof());
    EXPECT_NE(std::string(collapsed.getStringField(0)).find("count=\"" + std::to_string(kLogins - 50) + "\""),
              std::string::npos)
        << collapsed.getStringField(0);
}

// Past its fifty rows of failures in ten minutes an account's failures are
// counted in one row, and still each folded request's result window reads
// its reason by the request's end stamp (0x5006), the 51st's and the 55th's
// alike; the counting row's own stamp reads the count.
TEST_F(LogHandlers, AFoldedFailureStillGivesItsReasonToItsResultWindow)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    std::vector<std::string> ends;
    for (int i = 0; i < 55; ++i) {
        const Reply r = admin.Request(0x2007, "<request version=\"1\"/>");
        ASSERT_TRUE(r.status && static_cast<std::uint32_t>(*r.status) != 0) << r.xml;
        const auto end = ElementText(r.xml, "end");
        ASSERT_TRUE(end) << r.xml;
        ends.push_back(*end);
    }
    for (const int n : {1, 50, 51, 55}) {
        SCOPED_TRACE("failure " + std::to_string(n));
        const Reply detail = admin.Request(0x5006, Req(ends[n - 1]));
        ASSERT_TRUE(detail.status) << detail.xml;
        EXPECT_NE(detail.xml.find("no record in the request"), std::string::npos) << detail.xml;
        EXPECT_EQ(detail.xml.find("collapsed"), std::string::npos) << detail.xml;
    }
    CppSQLite3DB db;
    db.open((run.dir.path() / "userlog.sql").string().c_str());
    CppSQLite3Query counting = db.execQuery(
        "select EndTime from userLogTable where UserID = 'RT_USER.admin' and detail like '<collapsed %'");
    ASSERT_FALSE(counting.eof());
    const std::string stamp = counting.getStringField(0);
    EXPECT_NE(stamp, ends[50]) << "the counting row has a stamp of its own";
    const Reply count = admin.Request(0x5006, Req(stamp));
    EXPECT_NE(count.xml.find("collapsed"), std::string::npos) << count.xml;
}

// The processor dialog's query of a processor's systems (0x1009) that fails
// keeps why in its row, which its result window reads: a request without a
// model and address, a model no loaded driver serves.
TEST_F(LogHandlers, AFailedQueryOfAProcessorsSystemsKeepsWhyInItsRow)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const struct {
        const char *request, *words;
    } cases[] = {
        {"no address at all", "names no model and address"},
        {"NO SUCH MODEL://127.0.0.1:9", "no loaded processor driver of the model"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.request);
        const Reply r = admin.Request(0x1009, Req(c.request));
        ASSERT_TRUE(r.status && static_cast<std::uint32_t>(*r.status) != 0) << r.xml;
        const auto end = ElementText(r.xml, "end");
        ASSERT_TRUE(end) << r.xml;
        const Reply detail = admin.Request(0x5006, Req(*end));
        EXPECT_NE(detail.xml.find(c.words), std::string::npos) << detail.xml;
    }
}

// An administrator saves 60 signals, one request each, within a minute: each
// change keeps its own row, whose detail names the signal it saved, however
// many of one command come in ten minutes. The operator's 80 log-ins are
// still folded past 50 rows into one, which says they are log-ins.
TEST_F(LogHandlers, EveryAdministrativeSaveKeepsItsRowAndTheLoginFloodIsFolded)
{
    ASSERT_NO_FATAL_FAILURE(StartWithShippedList());
    constexpr int kSaves = 60;
    for (int i = 0; i < kSaves; ++i) {
        const std::string n = std::to_string(i);
        const Reply add = admin.Request(0x2006, Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>"
                                                    "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.saved" + n +
                                                    "\" name=\"Saved signal " + n + "\"/></list></item>"));
        ASSERT_TRUE(add.status && *add.status == Master(0)) << add.xml;
    }
    ASSERT_TRUE(op.Connect(run.port));
    constexpr int kLogins = 80;
    const int logins = Flood(op, kLogins, [](int) {
        return std::pair{0x1002u, "<request version=\"1\"><name>operator</name><pwd>pw-operator</pwd>"
                                  "<User-Agent>test</User-Agent></request>"};
    });
    ASSERT_EQ(logins, kLogins);
    // A query writes the folded row's count first.
    ASSERT_EQ(*admin.Request(0x5004, Req("<maxcount>1</maxcount>")).status, Master(0));

    CppSQLite3DB db;
    db.open((run.dir.path() / "userlog.sql").string().c_str());
    std::vector<int> named(kSaves, 0);
    int saveRows = 0;
    for (CppSQLite3Query q = db.execQuery("select detail from userLogTable where UserID = 'RT_USER.admin' and "
                                          "Action = 'COMMAND_ADD_RESOURCE' order by RecIndex");
         !q.eof(); q.nextRow()) {
        ++saveRows;
        const std::string detail = q.getStringField(0);
        for (int i = 0; i < kSaves; ++i)
            named[i] += detail.find("name=\"Saved signal " + std::to_string(i) + "\"") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(saveRows, kSaves) << "a row per change";
    for (int i = 0; i < kSaves; ++i)
        EXPECT_EQ(named[i], 1) << "the row of \"Saved signal " << i << "\"";
    EXPECT_EQ(db.execScalar("select count(*) from userLogTable where detail like '<collapsed %' and "
                            "UserID = 'RT_USER.admin'"),
              0);

    const int loginRows = db.execScalar("select count(*) from userLogTable where UserID = 'RT_USER.operator'");
    EXPECT_EQ(loginRows, 51) << "50 rows of their own, then one that counts the rest";
    CppSQLite3Query folded = db.execQuery(
        "select detail from userLogTable where UserID = 'RT_USER.operator' and detail like '<collapsed %'");
    ASSERT_FALSE(folded.eof());
    const std::string detail = folded.getStringField(0);
    EXPECT_NE(detail.find("kind=\"done\""), std::string::npos) << detail;
    EXPECT_NE(detail.find("count=\"" + std::to_string(kLogins - 50) + "\""), std::string::npos) << detail;
    EXPECT_NE(detail.find("<action name=\"COMMAND_USER_LOGIN\" count=\"" + std::to_string(kLogins - 50) + "\"/>"),
              std::string::npos)
        << detail;
}
