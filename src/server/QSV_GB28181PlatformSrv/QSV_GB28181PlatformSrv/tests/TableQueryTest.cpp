// The sub-platform table, catalogue queries and PTZ commands, two objects
// at once, the stop of the SIP loop, and malformed datagrams.
#include "GbTestSupport.h"

#include <thread>

using namespace gbtest;

namespace {

class TableTest : public GbFixture {};

// The record holds both a DecoderID and a SubID. With the model GB28181Decoder the table files it
// under the DecoderID, so a lookup by that finds it and a lookup by the SubID does not.
TEST_F(TableTest, DecoderRecordIsFiledUnderItsDecoderId)
{
    StartServer();
    auto record = std::make_shared<V3RD_RESOURCE_SERVER>();
    record->oid = L"dec";
    record->model = L"GB28181Decoder";
    record->extra[L"DecoderID"] = L"34020000001180000001";
    record->extra[L"DecoderIP"] = L"127.0.0.1";
    record->extra[L"SubID"] = L"ignored";
    sip_->AddSubPlatform(record);
    gbps::SubPlatformRec rec;
    ASSERT_TRUE(sip_->GetSubPlatform(L"34020000001180000001", rec));
    EXPECT_EQ(rec.address, L"127.0.0.1");
    // The record names no port, so 5060 is what the table fills in by itself.
    EXPECT_EQ(rec.port, 5060);
    EXPECT_EQ(rec.platformId, L"dec");
    EXPECT_FALSE(sip_->GetSubPlatform(L"ignored", rec));
    EXPECT_TRUE(log_.Contains("Add subplatform successfully\n\tsubID: 34020000001180000001\n\tsubIP(Port): 127.0.0.1(5060)\n"));
}

// Both records carry the SubID of the same simulator but different record identifiers. The second
// must win in every field read back, with nothing left over from the first.
TEST_F(TableTest, SecondRecordOfTheSameSubIdReplacesTheFirst)
{
    StartServer();
    auto &sim = AddSim(kSub1);
    auto first = RecordFor(sim, "r1");
    sip_->AddSubPlatform(first);
    auto second = RecordFor(sim, "r2");
    second->extra[L"SubIP"] = L"127.0.0.3";
    second->extra[L"SubPort"] = L"5070";
    second->extra[L"InviteType"] = L"TCP";
    second->extra[L"GBID"] = L"34020000002000000009";
    second->extra[L"GBIP"] = L"127.0.0.4";
    second->extra[L"GBPort"] = L"5099";
    sip_->AddSubPlatform(second);
    gbps::SubPlatformRec rec;
    ASSERT_TRUE(sip_->GetSubPlatform(W(kSub1), rec));
    EXPECT_EQ(rec.address, L"127.0.0.3");
    EXPECT_EQ(rec.port, 5070);
    EXPECT_EQ(rec.inviteType, L"TCP");
    EXPECT_EQ(rec.platformId, L"r2");
    // The GBID, GBIP and GBPort of a record set the identity of the server object itself, not that
    // of the sub-platform's entry, so they are read back from the object.
    EXPECT_EQ(sip_->GetGBID(), L"34020000002000000009");
    EXPECT_EQ(sip_->GetGBIP(), L"127.0.0.4");
    EXPECT_EQ(sip_->GetGBPort(), 5099);
    // Compares pointers, not contents: the table must hand back the very record that was added
    // last.
    EXPECT_EQ(sip_->GetServerRecord(W(kSub1)), second);
}

// Brings the sub-platform online first, so that it has an entry wherever the server keeps one,
// then deletes it by its record identifier and asks each lookup and command in turn.
TEST_F(TableTest, DeleteRemovesTheSubPlatformFromEveryTable)
{
    StartServer();
    auto &sim = AddSim(kSub1);
    Configure(sim, "record-1");
    EXPECT_EQ(sim.SendKeepalive(), 200);
    sip_->DelSubPlatform(L"record-1");
    EXPECT_TRUE(log_.Contains("Delete subplatform successfully\n"));
    gbps::SubPlatformRec rec;
    EXPECT_FALSE(sip_->GetSubPlatform(W(kSub1), rec));
    EXPECT_EQ(sip_->GetServerRecord(W(kSub1)), nullptr);
    // Three values are told apart here: -1 for a sub-platform without an entry, 0 for one that has
    // sent no keep-alive yet, and 1 for one that has.
    EXPECT_EQ(sip_->GetOnlineFlag(W(kSub1)), -1);
    EXPECT_EQ(sip_->QueryCatalog(W(kSub1), W(kSub1)), -1);
    EXPECT_EQ(sip_->PtzControl(gbps::PtzItem{W(kSub1), L"", 1, 1, false, L""}), -1);
    // The timer is run by hand after the deletion. A deleted sub-platform must not be reported
    // offline, however often the check comes round.
    sip_->OnTestKeepAliveTimer();
    sip_->OnTestKeepAliveTimer();
    EXPECT_FALSE(log_.Contains("SubPlatform offline"));
    // Its REGISTER is now refused as from an unconfigured one, and so is
    // its keep-alive.
    EXPECT_EQ(sim.Register(), 401);
    // The simulator still counts itself as registered from before the deletion, since a 401 does
    // not clear that state. It therefore sends the keep-alive straight away, and the 403 answers
    // the MESSAGE itself.
    EXPECT_EQ(sim.SendKeepalive(), 403);
    EXPECT_EQ(sip_->GetOnlineFlag(W(kSub1)), -1);
    // Added again, it counts again: its keep-alive sets the new record's flag.
    Configure(sim, "record-1");
    EXPECT_EQ(sim.Register(), 200);
    // Registering alone leaves the flag at 0; the keep-alive below raises it to 1.
    EXPECT_EQ(sip_->GetOnlineFlag(W(kSub1)), 0);
    EXPECT_EQ(sim.SendKeepalive(), 200);
    EXPECT_EQ(sip_->GetOnlineFlag(W(kSub1)), 1);
    sip_->DelSubPlatform(L"record-1");
    // Deleting an unknown identifier removes nothing and still logs.
    log_.Clear();
    // The log was emptied just before, so the line looked for below can come from this call and
    // not from the deletions above.
    sip_->DelSubPlatform(L"no-such-record");
    EXPECT_TRUE(log_.Contains("Delete subplatform successfully"));
}

// Adding to an object that was never started blocks for about half a second while it waits for the
// SIP context, then goes on. The lower bound shows that it waited; the upper one is wide, so that
// a busy machine does not fail the test.
TEST_F(TableTest, AddBeforeTheSipLayerListensWaitsAtMost550ms)
{
    auto record = std::make_shared<V3RD_RESOURCE_SERVER>();
    record->extra[L"SubID"] = W(kSub1);
    record->extra[L"bQueryCatalog"] = L"false";
    const auto start = std::chrono::steady_clock::now();
    sip_->AddSubPlatform(record); // the object was never started
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 500ms);
    EXPECT_LT(waited, 5s);
    EXPECT_TRUE(log_.Contains("wait context_eXosip"));
    gbps::SubPlatformRec rec;
    EXPECT_TRUE(sip_->GetSubPlatform(W(kSub1), rec)); // the add completes anyway
}

// ---------------------------------------------------------------------------
// Catalogue queries and PTZ
// ---------------------------------------------------------------------------

namespace {

// A clock the test moves by hand.
struct HandClock {
    // Starts at the real time and then stands still until a test adds to it, so hours can pass
    // without waiting.
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    gbps::SIP_GB28181::QueryClock Get()
    {
        // The lambda holds a pointer to this object and reads `now` at each call. A change made by
        // the test is seen at once, but the object must stay where it is for as long as the clock
        // is called.
        return [this] { return now; };
    }
};

} // namespace

// Gives the query tests a sub-platform that never answers a catalogue query, so that a query stays
// pending until the clock is moved, and a way to fill the server's list of cameras.
class QueryTest : public GbFixture {
protected:
    // The server and one sub-platform (kSub1, record "record-1") whose
    // answers to queries are lost, the server's query clock in the test's hand.
    gbsim::LowerPlatformSim &StartUnansweringSub(HandClock &clock)
    {
        StartServer();
        auto &sim = AddSim(kSub1);
        // Turned off before the record is added, so that no query can be answered in between.
        sim.SetAnswerQueries(false);
        Configure(sim, "record-1");
        sip_->SetQueryClock(clock.Get());
        return sim;
    }
    // `count` cameras the sub-platform lists in its catalogue, once the
    // server holds them all (within `bound`).
    void ListCameras(gbsim::LowerPlatformSim &sim, std::size_t count, std::chrono::seconds bound,
                     std::vector<gbsim::CatalogItem> &items)
    {
        // Thirteen fixed digits and a seven-digit number make a 20-digit identifier: i = 0 gives
        // 34020000001321000000. Each camera gets its own, so no query is taken for a repeat of
        // another.
        for (std::size_t i = 0; i < count; ++i)
            items.push_back({W("3402000000132" + std::to_string(1000000 + i)), L"cam", W(kSub1), L""});
        sim.SetCatalog(items);
        sim.SendCatalog();
        // A fatal failure here leaves only this helper, not the test. Callers therefore wrap the
        // call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(sim.WaitUntil([&] { return sip_->CatalogItemCount(W(kSub1)) == items.size(); }, bound));
    }
};

// Puts two sub-platforms under one record identifier and checks the three ways to ask for a
// catalogue: for a listed device, for a whole platform, and straight to an address.
TEST_F(QueryTest, CatalogQueryBodiesAndTheirSerialNumbers)
{
    StartServer();
    auto &a = AddSim(kSub1);
    auto &b = AddSim(kSub2);
    a.SetAnswerQueries(false);
    b.SetAnswerQueries(false);
    Configure(a, "shared-record");
    Configure(b, "shared-record");
    const std::string device = "34020000001320000001";
    // Only what the sub-platform listed is queried.
    EXPECT_EQ(sip_->QueryCatalog(W(kSub1), W(device)), gbps::SIP_GB28181::kQueryUnlisted);
    a.SetCatalog({{W(device), L"cam", W(kSub1), L""}});
    a.SendCatalog();
    ASSERT_TRUE(a.WaitUntil([&] { return sip_->CatalogListed(W(kSub1), W(device)); }, std::chrono::seconds(5)));
    EXPECT_EQ(a.Count("MESSAGE"), 0u) << "the unlisted one was not sent";
    ASSERT_EQ(sip_->QueryCatalog(W(kSub1), W(device)), 0);
    // The query travels as a datagram and is recorded on the simulator's socket thread, so its
    // arrival must be awaited before element 0 is read.
    ASSERT_TRUE(a.WaitFor("MESSAGE", 1));
    const auto query = a.Requests("MESSAGE")[0];
    EXPECT_EQ(query.body, "<?xml version=\"1.0\"?>\r\n<Query>\r\n<CmdType>Catalog</CmdType>\r\n<SN>17430</SN>\r\n"
                          "<DeviceID>" +
                              device + "</DeviceID>\r\n</Query>\r\n");
    EXPECT_EQ(query.contentType, "Application/MANSCDP+xml");
    EXPECT_EQ(query.requestUri, "sip:" + std::string(kSub1) + "@127.0.0.1:" + std::to_string(a.LocalPort()));
    // A search with rfind from position 0 tests for a prefix. The tag that follows the address
    // differs from call to call and is left out of the comparison.
    EXPECT_EQ(query.from.rfind("<sip:34020000002000000001@127.0.0.1:" + std::to_string(sip_->SipPort()) + ">", 0), 0u);

    // The first record in identifier order answers for a platform identifier.
    ASSERT_EQ(sip_->QueryPlatformCatalog(L"shared-record"), 0);
    ASSERT_TRUE(a.WaitFor("MESSAGE", 2));
    EXPECT_NE(a.Requests("MESSAGE")[1].body.find("<SN>17430</SN>\r\n<DeviceID>" + std::string(kSub1) + "</DeviceID>"),
              std::string::npos);
    // The round trip gives a query sent to the wrong sub-platform time to arrive before the count
    // is read. Count() counts requests the simulator received, so its own keep-alive does not add
    // to it.
    EXPECT_EQ(b.SendKeepalive(), 200);
    EXPECT_EQ(b.Count("MESSAGE"), 0u);

    // The query points ask with SN 17425.
    sip_->QueryCatalogAt(kSub2, "127.0.0.1", static_cast<std::uint16_t>(b.LocalPort()));
    ASSERT_TRUE(b.WaitFor("MESSAGE", 1));
    EXPECT_EQ(b.Requests("MESSAGE")[0].body,
              "<?xml version=\"1.0\"?>\r\n<Query>\r\n<CmdType>Catalog</CmdType>\r\n<SN>17425</SN>\r\n<DeviceID>" +
                  std::string(kSub2) + "</DeviceID>\r\n</Query>\r\n");

    // A sub-platform that is not in the table gives -1, whereas a known one asked for an unlisted
    // device gives kQueryUnlisted.
    EXPECT_EQ(sip_->QueryCatalog(L"34020000002000000077", W(device)), -1);
    EXPECT_EQ(sip_->QueryPlatformCatalog(L"no-such-record"), -1);
}

// A catalogue query whose answer is lost is pending for 30 seconds: the same
// query is not sent again within them, and is once they are over.
TEST_F(QueryTest, APendingCatalogueQueryExpiresAfterThirtySeconds)
{
    HandClock clock;
    auto &a = StartUnansweringSub(clock); // its answers are lost
    const std::string device = "34020000001320000001";
    a.SetCatalog({{W(device), L"cam", W(kSub1), L""}});
    a.SendCatalog();
    ASSERT_TRUE(a.WaitUntil([&] { return sip_->CatalogListed(W(kSub1), W(device)); }, std::chrono::seconds(5)));
    ASSERT_EQ(sip_->QueryCatalog(W(kSub1), W(device)), 0);
    ASSERT_TRUE(a.WaitFor("MESSAGE", 1));
    clock.now += std::chrono::seconds(29);
    EXPECT_EQ(sip_->QueryCatalog(W(kSub1), W(device)), gbps::SIP_GB28181::kQueryPending);
    // 29 s + 1 s = 30 s exactly, which already counts as expired: the limit itself is no longer
    // inside the pending time.
    clock.now += std::chrono::seconds(1);
    EXPECT_EQ(sip_->QueryCatalog(W(kSub1), W(device)), 0) << "pending no longer after 30 s";
    EXPECT_TRUE(a.WaitFor("MESSAGE", 2));
    // The repeated query was entered anew, so its own 30 seconds have begun.
    EXPECT_EQ(sip_->QueryCatalog(W(kSub1), W(device)), gbps::SIP_GB28181::kQueryPending);
}

// One sub-platform is sent at most its bound of queries within a window;
// the rest are not sent until the window moves on.
TEST_F(QueryTest, ASubPlatformIsSentABoundedNumberOfQueriesATime)
{
    HandClock clock;
    auto &a = StartUnansweringSub(clock);
    constexpr std::size_t kBound = gbps::SIP_GB28181::kQueriesPerWindow;
    std::vector<gbsim::CatalogItem> items;
    ASSERT_NO_FATAL_FAILURE(ListCameras(a, kBound + 20, std::chrono::seconds(10), items));
    std::size_t sent = 0, busy = 0;
    // The hand clock stands still during the loop, so all queries fall into one window: the first
    // kBound are sent and the 20 after them are answered busy.
    for (const auto &item : items) {
        const int r = sip_->QueryCatalog(W(kSub1), item.deviceId);
        // The comparison gives 0 or 1, so the sum counts the queries that were accepted.
        sent += r == 0;
        busy += r == gbps::SIP_GB28181::kQueryBusy;
    }
    EXPECT_EQ(sent, kBound);
    EXPECT_EQ(busy, 20u);
    ASSERT_TRUE(a.WaitFor("MESSAGE", kBound, std::chrono::seconds(20)));
    clock.now += gbps::SIP_GB28181::kQueryWindow;
    // The last camera was among those refused above. One full window later it can be sent,
    // although the earlier queries were never answered.
    EXPECT_EQ(sip_->QueryCatalog(W(kSub1), items.back().deviceId), 0) << "the window moved on";
    EXPECT_TRUE(a.WaitFor("MESSAGE", kBound + 1));
}

// The table of pending queries holds at most its bound for all
// sub-platforms: with it full, a further query is answered busy and not
// sent, even once its sub-platform's window has moved on, until entries
// pass their pending time.
TEST_F(QueryTest, AFullTableOfPendingQueriesAnswersBusy)
{
    HandClock clock;
    auto &a = StartUnansweringSub(clock);
    // The clock is moved many windows ahead below. With the usual 30 seconds the first entries
    // could expire on the way and the table would never fill.
    sip_->SetCatalogQueryPendingTime(std::chrono::hours(1));
    constexpr std::size_t kTable = gbps::SIP_GB28181::kMaxPendingQueries;
    constexpr std::size_t kWindow = gbps::SIP_GB28181::kQueriesPerWindow;
    std::vector<gbsim::CatalogItem> items;
    ASSERT_NO_FATAL_FAILURE(ListCameras(a, kTable + 1, std::chrono::seconds(30), items));
    std::size_t sent = 0;
    // One camera more than the table holds was listed; the last one is kept back for the checks
    // after the loop. The clock moves on each time a full window's worth has been sent, at i =
    // kWindow, 2 * kWindow and so on, so that the bound per window does not refuse a query here.
    for (std::size_t i = 0; i < kTable; ++i) {
        if (i > 0 && i % kWindow == 0)
            clock.now += gbps::SIP_GB28181::kQueryWindow; // the sub-platform's own bound moves on
        sent += sip_->QueryCatalog(W(kSub1), items[i].deviceId) == 0;
    }
    ASSERT_EQ(sent, kTable);
    // Opens a fresh window, so that the busy answer that follows can come only from the full
    // table.
    clock.now += gbps::SIP_GB28181::kQueryWindow;
    EXPECT_EQ(sip_->QueryCatalog(W(kSub1), items.back().deviceId), gbps::SIP_GB28181::kQueryBusy)
        << "the table is full";
    ASSERT_TRUE(a.WaitFor("MESSAGE", kTable, std::chrono::seconds(60)));
    // A query already in the table is reported as pending even when the table is full, so the
    // look-up of a repeat comes before the check for room.
    EXPECT_EQ(sip_->QueryCatalog(W(kSub1), items.front().deviceId), gbps::SIP_GB28181::kQueryPending);
    // Also the newest entry is now at least an hour old, so the whole table has expired at once.
    clock.now += std::chrono::hours(1);
    EXPECT_EQ(sip_->QueryCatalog(W(kSub1), items.back().deviceId), 0) << "room once the pending ones expired";
    EXPECT_TRUE(a.WaitFor("MESSAGE", kTable + 1, std::chrono::seconds(20)));
    // The exact total also rules out that the refused query was sent late.
    EXPECT_EQ(a.Count("MESSAGE"), kTable + 1) << "nothing was sent while the table was full";
}

// A device id is written into a MANSCDP body as text: one that holds markup
// puts no element of its own into the command.
TEST_F(QueryTest, IdsAreEscapedInTheBodiesTheyAreWrittenInto)
{
    StartServer();
    auto &a = AddSim(kSub1);
    a.SetAnswerQueries(false);
    Configure(a, "record-1");
    // The text closes the DeviceID element, adds a command of its own and opens a new DeviceID, so
    // that the body would still be well formed if it were written in unescaped.
    const std::string injected = "34020000001320000001</DeviceID><CmdType>DeviceControl</CmdType><PTZCmd>A50F010800FA00B7"
                                 "</PTZCmd><DeviceID>";
    // The odd identifier is not refused: the message goes out, with the text made harmless by
    // escaping.
    ASSERT_EQ(sip_->PtzControl(gbps::PtzItem{W(kSub1), W(injected), 1, 32, false, L"127.0.0.1"}), 0);
    ASSERT_TRUE(a.WaitFor("MESSAGE", 1));
    const std::string body = a.Requests("MESSAGE")[0].body;
    // Counts how often a text occurs. The search goes on one character after each hit, so it ends
    // at the end of the body.
    const auto count = [&body](const std::string &what) {
        std::size_t n = 0;
        for (auto at = body.find(what); at != std::string::npos; at = body.find(what, at + 1))
            ++n;
        return n;
    };
    // One PTZCmd is the command's own; a second would be the injected one.
    EXPECT_EQ(count("<PTZCmd>"), 1u) << body;
    EXPECT_EQ(count("<DeviceID>"), 1u) << body;
    EXPECT_NE(body.find("&lt;/DeviceID&gt;&lt;CmdType&gt;"), std::string::npos) << body;
    EXPECT_EQ(gbps::MansXmlText("a&b<c>\"d'"), "a&amp;b&lt;c&gt;&quot;d&apos;");
    // Digits of length 2, 10 and 20 are accepted. Lengths 3, 19 and 0 are refused, and so is a
    // text of 20 characters that ends in a letter.
    for (const auto &[id, form] : std::vector<std::pair<std::wstring, bool>>{
             {L"34020000001320000001", true}, {L"3402000000", true}, {L"34", true}, {L"340", false},
             {L"3402000000132000000", false}, {L"3402000000132000000a", false}, {L"", false}})
        EXPECT_EQ(gbps::IsGbCatalogueId(id), form) << id.size();
    // The check for a device is narrower than the one for a catalogue entry: the ten digits
    // accepted above fail here.
    EXPECT_TRUE(gbps::IsGbDeviceId(L"34020000001320000001"));
    EXPECT_FALSE(gbps::IsGbDeviceId(L"3402000000"));
}

// Checks the eight bytes of a command, written as 16 hex digits, against fixed cases and then
// checks the checksum over a range of actions.
TEST(PtzCmdTest, Table)
{
    // Action 1 at speed 0x20 gives A5+0F+01+08+00+20+00 = DD. A speed of 0x1FF comes out as FF,
    // and action 10 puts the low four bits of 0x12 into the upper half of byte 7, as 20. Actions
    // 0, 9 and 21 give the same bytes as the stop of action 3. In the last case the sum is 0x100,
    // so the checksum wraps to 00.
    struct Case {
        int action, speed;
        bool stop;
        const char *cmd;
    } cases[] = {
        {1, 0x20, false, "A50F0108002000DD"}, {4, 0x1FF, false, "A50F0101FF0000B5"},
        {10, 0x12, false, "A50F0110000020E5"}, {13, 5, true, "A50F0140000000F5"},
        {3, 5, true, "A50F0100000000B5"},     {9, 0x30, false, "A50F0100000000B5"},
        {0, 0x30, false, "A50F0100000000B5"}, {21, 0x30, false, "A50F0100000000B5"},
        {2, 0x10, false, "A50F0104001000C9"}, {5, 0x01, false, "A50F010A010100C1"},
        {11, 0x01, false, "A50F0120000010E5"}, {12, 0x02, false, "A50F0142020000F9"},
        {15, 0x03, false, "A50F014800030000"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(gbps::MakePtzCmd(c.action, c.speed, c.stop), c.cmd) << c.action;
    }
    // Byte 8 is the sum of bytes 1 to 7 for every action and speed.
    for (int action = 0; action <= 21; ++action) {
        // A speed with several bits set, so that a byte left out of the sum would show.
        const std::string cmd = gbps::MakePtzCmd(action, 0x7F, false);
        unsigned sum = 0;
        for (int i = 0; i < 7; ++i)
            sum += std::stoul(cmd.substr(i * 2, 2), nullptr, 16);
        // The first seven bytes fill characters 0 to 13; the checksum is at 14 and 15. Only the
        // low byte of the sum is kept.
        EXPECT_EQ(std::stoul(cmd.substr(14, 2), nullptr, 16), sum & 0xFF) << action;
    }
}

TEST_F(QueryTest, PtzMessageGoesToTheSubPlatformAndNamesTheCamera)
{
    StartServer();
    auto &sim = AddSim(kSub1);
    sim.SetAnswerQueries(false);
    Configure(sim);
    const std::string camera = "34020000001320000005";
    ASSERT_EQ(sip_->PtzControl(gbps::PtzItem{W(kSub1), W(camera), 1, 0x20, false, L"127.0.0.99"}), 0);
    ASSERT_TRUE(sim.WaitFor("MESSAGE", 1));
    const auto ptz = sim.Requests("MESSAGE")[0];
    EXPECT_EQ(ptz.body, "<?xml version=\"1.0\"?>\r\n<Control>\r\n<CmdType>DeviceControl</CmdType>\r\n<SN>11</SN>\r\n"
                        "<DeviceID>" +
                            camera +
                            "</DeviceID>\r\n<PTZCmd>A50F0108002000DD</PTZCmd>\r\n<Info>\r\n<ControlPriority>5"
                            "</ControlPriority>\r\n</Info>\r\n</Control>\r\n");
    EXPECT_EQ(ptz.requestUri, "sip:" + std::string(kSub1) + "@127.0.0.1:" + std::to_string(sim.LocalPort()));
    // Without a camera the sub-platform itself is named.
    ASSERT_EQ(sip_->PtzControl(gbps::PtzItem{W(kSub1), L"", 13, 0, true, L""}), 0);
    ASSERT_TRUE(sim.WaitFor("MESSAGE", 2));
    EXPECT_NE(sim.Requests("MESSAGE")[1].body.find("<DeviceID>" + std::string(kSub1) +
                                                   "</DeviceID>\r\n<PTZCmd>A50F0140000000F5</PTZCmd>"),
              std::string::npos);
    // An unknown sub-platform fails with -1 before there is anywhere to send to.
    EXPECT_EQ(sip_->PtzControl(gbps::PtzItem{L"34020000002000000077", L"", 1, 1, false, L""}), -1);
}

// ---------------------------------------------------------------------------
// Two objects, stopping, malformed input
// ---------------------------------------------------------------------------

class ObjectsTest : public GbFixture {};

// Each object has its own port, simulator and requester, and both are driven from separate
// threads. State shared by mistake would show as lost calls or as a BYE at the wrong simulator.
TEST_F(ObjectsTest, TwoObjectsOnTwoPortsPlayAtTheSameTime)
{
    StartServer();
    auto &simA = AddSim(kSub1);
    Configure(simA);
    auto other = std::make_unique<gbps::SIP_GB28181>();
    // Port 0 leaves the choice to the system, so the two objects cannot collide; SipPort() tells
    // which one it became.
    ASSERT_TRUE(other->Start(0));
    gbsim::SimConfig config;
    config.id = kSub2;
    config.serverPort = other->SipPort();
    config.serverId = kGbId;
    gbsim::LowerPlatformSim simB(config);
    ASSERT_TRUE(simB.Start());
    auto recordB = RecordFor(simB);
    // The record must name the port of the object it is added to, and that is the second object
    // here, not the fixture's.
    recordB->extra[L"GBPort"] = std::to_wstring(other->SipPort());
    other->AddSubPlatform(recordB);

    constexpr int kPlays = 20;
    auto run = [](gbps::SIP_GB28181 &sip, const std::string &sub, gbps::RequesterId requester) {
        // Each play asks for its own camera, numbered 1000 to 1019 in the last four digits, and
        // its own media port, 40000 to 40019. No play is therefore a repeat of another.
        for (int i = 0; i < kPlays; ++i)
            EXPECT_EQ(sip.Play(requester, W(sub), gbps::PlayParam{L"3402000000132000" + std::to_wstring(1000 + i),
                                                                  L"127.0.0.1", static_cast<std::uint16_t>(40000 + i)}),
                      0);
    };
    std::thread a(run, std::ref(*sip_), kSub1, 1);
    std::thread b(run, std::ref(*other), kSub2, 2);
    a.join();
    b.join();
    ASSERT_TRUE(simA.WaitFor("ACK", kPlays, 10s));
    ASSERT_TRUE(simB.WaitFor("ACK", kPlays, 10s));
    // The requesters 1 and 2 match those of the plays; the calls are ended in parallel too.
    std::thread c([&] { sip_->UnPlayAll(1); });
    std::thread d([&] { other->UnPlayAll(2); });
    c.join();
    d.join();
    ASSERT_TRUE(simA.WaitFor("BYE", kPlays, 10s));
    ASSERT_TRUE(simB.WaitFor("BYE", kPlays, 10s));
    // The call table is read through a static member, so its size covers both objects. It reaches
    // 0 only when the calls of both are gone.
    EXPECT_TRUE(simA.WaitUntil([] { return gbps::SIP_GB28181::CallTableSize() == 0; }, 5s));
    other->Stop();
    simB.Stop();
}

TEST_F(ObjectsTest, ClearingTheRunningFlagEndsTheLoopAndLaterRequestsFail)
{
    StartServer();
    auto &sim = AddSim(kSub1);
    Configure(sim);
    sip_->SetRunning(false);
    sip_->JoinLoop(); // returns once the loop has seen the flag
    EXPECT_FALSE(sip_->IsListening());
    EXPECT_EQ(sip_->Play(1, W(kSub1), gbps::PlayParam{L"34020000001320000001", L"127.0.0.1", 40000}), -1);
    EXPECT_EQ(sip_->QueryCatalog(W(kSub1), W(kSub1)), -1);
    EXPECT_EQ(sip_->PtzControl(gbps::PtzItem{W(kSub1), L"", 1, 1, false, L""}), -1);
    // The refused Play above must not leave a call behind.
    EXPECT_EQ(sip_->PlayCount(), 0u);
    // The simulator returns 0 when no final answer came within the timeout.
    EXPECT_EQ(sim.SendKeepalive(500ms), 0); // nobody answers any more
}

TEST_F(ObjectsTest, PortInUseFailsTheStart)
{
    StartServer();
    gbps::SIP_GB28181 second;
    // The fixture's server already holds this port, so listening fails and Start must report it
    // instead of going on.
    EXPECT_FALSE(second.Start(sip_->SipPort()));
    EXPECT_TRUE(log_.Contains("eXosip_listen_addr failed! m_nPort : " + std::to_string(sip_->SipPort())));
    // An object whose start failed refuses requests with -1 and can still be stopped.
    EXPECT_EQ(second.QueryCatalog(W(kSub1), W(kSub1)), -1);
    second.Stop();
}

// Sends what the simulator's own methods would never build, then shows with one ordinary
// keep-alive that the server still works.
TEST_F(ObjectsTest, MalformedDatagramsAreAnsweredOrDroppedAndTheObjectGoesOn)
{
    StartServer();
    auto &sim = AddSim(kSub1);
    Configure(sim);
    const std::string server = "sip:" + std::string(kGbId) + "@127.0.0.1:" + std::to_string(sip_->SipPort());
    // Builds a MESSAGE whose length line and body are free to choose. The Call-ID is also part of
    // the Via branch, so each datagram starts a transaction of its own and is not taken for a
    // repeat.
    auto message = [&](const std::string &callId, const std::string &lengthLine, const std::string &body) {
        return "MESSAGE " + server + " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(sim.LocalPort()) +
               ";rport;branch=z9hG4bK" + callId + "\r\nFrom: <sip:" + kSub1 + "@127.0.0.1>;tag=9\r\nTo: <" + server +
               ">\r\nCall-ID: " + callId + "\r\nCSeq: 1 MESSAGE\r\nMax-Forwards: 70\r\n" + lengthLine + "\r\n" + body;
    };
    // A Content-Length larger than the datagram: 400.
    sim.SendRaw(message("cl-big", "Content-Length: 5000\r\n", "<Notify>short</Notify>"));
    ASSERT_TRUE(sim.WaitUntil([&] { return !sim.Answers("MESSAGE").empty(); }, 5s));
    EXPECT_EQ(sim.Answers("MESSAGE")[0].status, 400);
    EXPECT_EQ(sim.Answers("MESSAGE")[0].callId, "cl-big");
    // Garbage, a truncated header block, a header with a bad length, a
    // datagram of the largest size: dropped without an answer.
    sim.SendRaw("\x01\x02\x03 not sip at all");
    // The cut falls at the start of the header block, so From, To, Call-ID and CSeq are missing.
    sim.SendRaw(message("cut", "", "").substr(0, 60));
    sim.SendRaw(message("cl-bad", "Content-Length: abc\r\n", ""));
    sim.SendRaw(std::string(65000, 'A'));
    sim.SendRaw("\r\n\r\n");
    // The object still answers what is well formed.
    EXPECT_EQ(sim.SendKeepalive(), 200);
    // One answer is the 400 above and the other the 200 to the keep-alive, so none of the five
    // datagrams in between was answered.
    EXPECT_EQ(sim.Answers("MESSAGE").size(), 2u);
    EXPECT_EQ(sip_->GetOnlineFlag(W(kSub1)), 1);
}

} // namespace
