// The Catalog answer reader, and the queueing and waking rules of catalogue
// answers in the SIP server object.
#include "GBPS_CatalogReader.h"
#include "GbTestSupport.h"

#include <QCL_CommonHelper/CodePage.h>

#include <atomic>
#include <condition_variable>

using namespace gbtest;
using gbps::GB28181_CHANNEL_ITEM;
using gbps::ReadCatalogBody;

namespace {

std::wstring Wide(const std::string &utf8) { return shared::EncodingToUTF16(utf8.data(), utf8.size(), "UTF-8"); }

std::string Items(int n, int first = 1)
{
    std::string out;
    for (int i = first; i < first + n; ++i)
        out += "<Item><DeviceID>3402000000132" + std::to_string(1000000 + i) + "</DeviceID><Name>cam" +
               std::to_string(i) + "</Name></Item>";
    return out;
}

struct ReaderCase {
    const char *name;
    std::string body;
    std::wstring deviceId;
    std::uint32_t sumNum;
    std::size_t items;
    std::function<void(const gbps::MSG_GB28181_CHANNELINFO &)> check;
};

TEST(CatalogReaderTest, Cases)
{
    const std::string head = "<?xml version=\"1.0\"?><Response><CmdType>Catalog</CmdType><SN>1</SN>";
    const std::vector<ReaderCase> cases = {
        {"two items in order",
         head + "<DeviceID>34020000002000000001</DeviceID><SumNum>2</SumNum><DeviceList Num=\"2\">"
                "<Item><DeviceID>34020000001320000001</DeviceID><Name>east</Name><ParentID>p</ParentID>"
                "<Status>ON</Status><CivilCode>340200</CivilCode><Longitude>1.5</Longitude><Latitude>2.5</Latitude>"
                "<IPAddress>10.0.0.1</IPAddress><Password>pw</Password><Parental>0</Parental></Item>"
                "<Item><DeviceID>34020000001320000002</DeviceID><Name>west</Name></Item></DeviceList></Response>",
         L"34020000002000000001", 2, 2,
         [](const auto &r) {
             const GB28181_CHANNEL_ITEM &a = r.DeviceList.front();
             EXPECT_EQ(a.DeviceID, L"34020000001320000001");
             EXPECT_EQ(a.Name, L"east");
             EXPECT_EQ(a.Parental, L"0");
             EXPECT_EQ(a.ParentID, L"p");
             EXPECT_EQ(a.Status, L"ON");
             EXPECT_EQ(a.Longitude, L"1.5");
             EXPECT_EQ(a.Latitude, L"2.5");
             EXPECT_EQ(a.CivilCode, L"340200");
             EXPECT_EQ(a.IPAddress, L"10.0.0.1");
             EXPECT_EQ(a.Password, L"pw");
             EXPECT_EQ(r.DeviceList.back().Name, L"west");
             EXPECT_EQ(r.code, 0);
             EXPECT_FALSE(r.detail);
         }},
        {"missing children, blank and padded names",
         head + "<SumNum>3</SumNum><DeviceList><Item><DeviceID>a</DeviceID></Item><Item><Name>   </Name></Item>"
                "<Item><Name>  x y  </Name></Item></DeviceList></Response>",
         L"", 3, 3,
         [](const auto &r) {
             auto it = r.DeviceList.begin();
             EXPECT_EQ(it->Longitude, L"");
             EXPECT_EQ(it->IPAddress, L"");
             EXPECT_EQ(it->Password, L"");
             EXPECT_EQ((++it)->Name, L"");
             EXPECT_EQ((++it)->Name, L"  x y  ");
         }},
        {"entity and CDATA",
         head + "<DeviceList><Item><Name>a &amp; b</Name><ParentID><![CDATA[<raw>&]]></ParentID></Item></DeviceList>"
                "</Response>",
         L"", 0, 1,
         [](const auto &r) {
             EXPECT_EQ(r.DeviceList.front().Name, L"a & b");
             EXPECT_EQ(r.DeviceList.front().ParentID, L"<raw>&");
         }},
        {"empty DeviceList", head + "<DeviceList></DeviceList></Response>", L"", 0, 0, nullptr},
        {"self-closing DeviceList", head + "<DeviceList/></Response>", L"", 0, 0, nullptr},
        {"no DeviceList", head + "<SumNum>5</SumNum></Response>", L"", 5, 0, nullptr},
        {"Item then another element",
         head + "<DeviceList><Item><Name>i</Name></Item><Other><Name>o</Name></Other></DeviceList></Response>", L"", 0,
         2,
         [](const auto &r) {
             EXPECT_EQ(r.DeviceList.front().Name, L"i");
             EXPECT_EQ(r.DeviceList.back().Name, L"o");
         }},
        {"another element then Item",
         head + "<DeviceList><Other><Name>o</Name></Other><Item><Name>i</Name></Item></DeviceList></Response>", L"", 0,
         2,
         [](const auto &r) {
             EXPECT_EQ(r.DeviceList.front().Name, L"i");
             EXPECT_EQ(r.DeviceList.back().Name, L"");
         }},
        {"a single other element", head + "<DeviceList><Other><Name>o</Name></Other></DeviceList></Response>", L"", 0,
         1, [](const auto &r) { EXPECT_EQ(r.DeviceList.front().Name, L""); }},
        {"SumNum hexadecimal", head + "<SumNum>0x10</SumNum></Response>", L"", 16, 0, nullptr},
        {"SumNum negative", head + "<SumNum>-5</SumNum></Response>", L"", 0, 0, nullptr},
        {"SumNum empty", head + "<SumNum></SumNum></Response>", L"", 0, 0, nullptr},
        {"SumNum without digits", head + "<SumNum>many</SumNum></Response>", L"", 0, 0, nullptr},
        {"SumNum too large", head + "<SumNum>99999999999</SumNum></Response>", L"", 4294967295u, 0, nullptr},
        {"cut in the third Item",
         head + "<DeviceID>d</DeviceID><SumNum>9</SumNum><DeviceList>" + Items(2) + "<Item><DeviceID>340200",
         L"d", 9, 3,
         [](const auto &r) { EXPECT_EQ(r.DeviceList.front().Name, L"cam1"); }},
        {"a Query root",
         "<?xml version=\"1.0\"?><Query><CmdType>Catalog</CmdType><SN>17430</SN><DeviceID>q</DeviceID></Query>", L"q",
         0, 0, nullptr},
        {"not XML at all", "\x01\x02 garbage <<<", L"", 0, 0, nullptr},
        {"empty body", "", L"", 0, 0, nullptr},
    };
    for (const ReaderCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto record = ReadCatalogBody(Wide(c.body));
        ASSERT_TRUE(record);
        EXPECT_EQ(record->DeviceID, c.deviceId);
        EXPECT_EQ(record->SumNum, c.sumNum);
        EXPECT_EQ(record->DeviceList.size(), c.items);
        if (c.check && record->DeviceList.size() == c.items)
            c.check(*record);
    }
}

TEST(CatalogReaderTest, DeclaredEncodingDecidesTheConversion)
{
    const std::wstring names = L"\u4E1C\u95E8\u53E3";
    const std::string tail = "<Response><CmdType>Catalog</CmdType><DeviceList><Item><Name>";
    const std::string gbBody = "<?xml version=\"1.0\" encoding=\"GB2312\"?>" + tail +
                               shared::UTF16ToEncoding(names, "CP936") + "</Name></Item></DeviceList></Response>";
    const std::string utfBody = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + tail +
                                shared::UTF16ToEncoding(names, "UTF-8") + "</Name></Item></DeviceList></Response>";
    auto a = ReadCatalogBody(gbps::DecodeCatalogBody(gbBody));
    auto b = ReadCatalogBody(gbps::DecodeCatalogBody(utfBody));
    ASSERT_EQ(a->DeviceList.size(), 1u);
    ASSERT_EQ(b->DeviceList.size(), 1u);
    EXPECT_EQ(a->DeviceList.front().Name, names);
    EXPECT_EQ(b->DeviceList.front().Name, names);
    // Without a declaration the code-page setting (CP936) applies.
    auto c = ReadCatalogBody(gbps::DecodeCatalogBody(tail + shared::UTF16ToEncoding(names, "CP936") +
                                                     "</Name></Item></DeviceList></Response>"));
    EXPECT_EQ(c->DeviceList.front().Name, names);
    EXPECT_EQ(gbps::DeclaredXmlEncoding("<?xml version='1.0' encoding='gbk'?><a/>"), "gbk");
    EXPECT_EQ(gbps::DeclaredXmlEncoding("<a/>"), "");
}

// ---------------------------------------------------------------------------
// Queueing and waking
// ---------------------------------------------------------------------------

class CatalogQueueTest : public GbFixture {
protected:
    void Install()
    {
        sip_->SetCatalogHandler([this](gbps::SIP_GB28181 &, gbps::SIP_GB28181::CatalogQueue &&q) {
            std::lock_guard lk(mu_);
            ++wakes_;
            for (auto &[id, list] : q)
                for (auto &body : list)
                    bodies_.push_back(body);
        });
    }
    std::size_t Wakes()
    {
        std::lock_guard lk(mu_);
        return wakes_;
    }
    std::vector<std::wstring> Bodies()
    {
        std::lock_guard lk(mu_);
        return bodies_;
    }
    std::mutex mu_;
    std::size_t wakes_ = 0;
    std::vector<std::wstring> bodies_;
};

TEST_F(CatalogQueueTest, FiveHundredthAnswerWakesAtOnceFewerWaitForAKeepalive)
{
    Install();
    StartServer();
    auto &sim = AddSim(kSub1);
    Configure(sim);
    // A keep-alive with an empty queue wakes nothing.
    EXPECT_EQ(sim.SendKeepalive(), 200);
    const std::string body = "<?xml version=\"1.0\"?><Response><CmdType>Catalog</CmdType><SumNum>1</SumNum>"
                             "<DeviceList><Item><DeviceID>34020000001320000001</DeviceID></Item></DeviceList>"
                             "</Response>";
    for (int i = 0; i < 499; ++i)
        ASSERT_EQ(sim.SendMessage(body), 200);
    EXPECT_EQ(sip_->QueuedAnswers(W(kSub1)), 499u);
    EXPECT_EQ(Wakes(), 0u);
    ASSERT_EQ(sim.SendMessage(body), 200);
    ASSERT_TRUE(sim.WaitUntil([&] { return Wakes() == 1; }, 5s));
    EXPECT_EQ(Bodies().size(), 500u);
    EXPECT_EQ(sip_->QueuedAnswers(W(kSub1)), 0u);

    // 3 answers wait for the next keep-alive of their sub-platform.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(sim.SendMessage(body), 200);
    EXPECT_EQ(Wakes(), 1u);
    EXPECT_EQ(sim.SendKeepalive(), 200);
    ASSERT_TRUE(sim.WaitUntil([&] { return Wakes() == 2; }, 5s));
    EXPECT_EQ(Bodies().size(), 503u);
    EXPECT_NE(Bodies().back().find(L"34020000001320000001"), std::wstring::npos);
}

// What one sub-platform's catalogue may cost is bounded: a malformed or
// oversized answer, one that would list too many items, one that finds the
// queue full, are refused with their status and logged once; none of them
// reaches the conversion.
TEST_F(CatalogQueueTest, MalformedOrOversizedCataloguesAreRefusedAndLoggedOnce)
{
    // Shared with the handler: the service's worker may still be inside it
    // (its last notice) when the test's last wait ends and its locals go.
    struct Gate {
        std::mutex mu;
        std::condition_variable cv;
        bool hold = false, holding = false;
    };
    const auto gate = std::make_shared<Gate>();
    sip_->SetCatalogHandler([&, gate](gbps::SIP_GB28181 &, gbps::SIP_GB28181::CatalogQueue &&q) {
        {
            std::lock_guard lk(mu_);
            ++wakes_;
            for (auto &[id, list] : q)
                for (auto &body : list)
                    bodies_.push_back(body);
        }
        std::unique_lock lk(gate->mu);
        gate->holding = gate->hold;
        gate->cv.notify_all();
        gate->cv.wait(lk, [&] { return !gate->hold; });
        gate->holding = false;
    });
    gbps::SIP_GB28181::CatalogLimits limits;
    limits.bodyBytes = 2000;
    limits.itemsPerMessage = 5;
    limits.itemsPerPlatform = 8;
    limits.queuedBodies = 3;
    sip_->SetCatalogLimits(limits);
    StartServer();
    auto &sim = AddSim(kSub1);
    Configure(sim);
    auto answer = [](const std::string &items, const std::string &marker = {}) {
        return "<?xml version=\"1.0\"?><Response><CmdType>Catalog</CmdType><SN>" + marker +
               "</SN><SumNum>9</SumNum><DeviceList>" + items + "</DeviceList></Response>";
    };
    const struct {
        const char *name;
        std::string body;
        int status;
    } refused[] = {
        {"not well formed", "<?xml version=\"1.0\"?><Response><CmdType>Catalog</CmdType><DeviceList><Item>", 400},
        {"not an answer", "<?xml version=\"1.0\"?><Control><CmdType>Catalog</CmdType></Control>", 400},
        {"body too large", answer(Items(1), std::string(2000, '7')), 413},
        {"too many items in one answer", answer(Items(6)), 413},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sim.SendMessage(c.body), c.status);
        EXPECT_EQ(sim.SendMessage(c.body), c.status);
        EXPECT_EQ(sip_->QueuedAnswers(W(kSub1)), 0u);
    }
    EXPECT_EQ(log_.CountContaining("refused (400)"), 1u);
    EXPECT_EQ(log_.CountContaining("refused (413)"), 1u);
    EXPECT_EQ(sip_->CatalogItemCount(W(kSub1)), 0u);

    // Items of the sub-platform: 5 + 3 fill the bound, a ninth is refused,
    // known ones still pass.
    EXPECT_EQ(sim.SendMessage(answer(Items(5, 1))), 200);
    EXPECT_EQ(sim.SendMessage(answer(Items(3, 6))), 200);
    EXPECT_EQ(sim.SendMessage(answer(Items(1, 9), "ninth")), 413);
    EXPECT_EQ(sip_->CatalogItemCount(W(kSub1)), 8u);
    EXPECT_EQ(sip_->QueuedAnswers(W(kSub1)), 2u);

    // The queue: the worker busy, three bodies wait, a fourth finds it full.
    {
        std::lock_guard lk(gate->mu);
        gate->hold = true;
    }
    EXPECT_EQ(sim.SendKeepalive(), 200);
    {
        std::unique_lock lk(gate->mu);
        ASSERT_TRUE(gate->cv.wait_for(lk, 20s, [&] { return gate->holding; }));
    }
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sim.SendMessage(answer(Items(2, 1))), 200);
    EXPECT_EQ(sim.SendMessage(answer(Items(2, 1), "full")), 503);
    EXPECT_EQ(sim.SendMessage(answer(Items(2, 1), "full")), 503);
    EXPECT_EQ(sip_->QueuedAnswers(W(kSub1)), 3u);
    EXPECT_EQ(log_.CountContaining("refused (503)"), 1u);
    {
        std::lock_guard lk(gate->mu);
        gate->hold = false;
    }
    gate->cv.notify_all();
    ASSERT_TRUE(sim.WaitUntil([&] { return Bodies().size() == 5u; }, 20s));
    for (const std::wstring &b : Bodies()) {
        EXPECT_EQ(b.find(L"ninth"), std::wstring::npos);
        EXPECT_EQ(b.find(L"full"), std::wstring::npos);
        EXPECT_EQ(b.find(L"7777"), std::wstring::npos);
    }
}

TEST_F(CatalogQueueTest, AnswerBeforeTheWorkerRunsIsDropped)
{
    Install();
    StartServer();
    static_cast<shared::CMyThread &>(*sip_).Stop(); // the worker is not running
    auto &sim = AddSim(kSub1);
    Configure(sim);
    sim.SetCatalog({{L"34020000001320000001", L"cam", W(kSub1), L""}});
    EXPECT_EQ(sim.SendCatalog(), 1);
    EXPECT_EQ(sip_->QueuedAnswers(W(kSub1)), 0u);
    EXPECT_EQ(sip_->GetOnlineFlag(W(kSub1)), 1);
}

TEST_F(CatalogQueueTest, CatalogueSplitIntoMessagesArrivesAsRecords)
{
    std::vector<std::shared_ptr<gbps::MSG_GB28181_CHANNELINFO>> records;
    std::mutex mu;
    sip_->SetCatalogHandler([&](gbps::SIP_GB28181 &, gbps::SIP_GB28181::CatalogQueue &&q) {
        std::lock_guard lk(mu);
        for (auto &[id, list] : q)
            for (auto &body : list)
                records.push_back(gbps::ReadCatalogBody(body));
    });
    StartServer();
    auto &sim = AddSim(kSub1);
    Configure(sim);
    std::vector<gbsim::CatalogItem> items;
    for (int i = 0; i < 250; ++i)
        items.push_back({L"3402000000132" + std::to_wstring(1000000 + i), L"\u6444\u50CF\u673A" + std::to_wstring(i),
                         W(kSub1), L"340200"});
    sim.SetCatalog(items);
    EXPECT_EQ(sim.SendCatalog(), 5);
    EXPECT_EQ(sim.SendKeepalive(), 200);
    ASSERT_TRUE(sim.WaitUntil(
        [&] {
            std::lock_guard lk(mu);
            return records.size() == 5;
        },
        5s));
    std::size_t total = 0;
    for (auto &r : records) {
        EXPECT_EQ(r->SumNum, 250u);
        EXPECT_EQ(r->DeviceList.size(), 50u);
        total += r->DeviceList.size();
    }
    EXPECT_EQ(total, 250u);
    EXPECT_EQ(records.front()->DeviceList.front().Name, L"\u6444\u50CF\u673A0"); // GB2312 on the wire
}

TEST_F(CatalogQueueTest, QueryCatalogFlagAsksAfterAddAndAfterRegister)
{
    StartServer();
    auto &sim = AddSim(kSub1);
    sim.SetAnswerQueries(false); // an answer would end the asking
    auto record = RecordFor(sim);
    record->extra.erase(L"bQueryCatalog"); // missing: on
    sip_->AddSubPlatform(record);
    ASSERT_TRUE(sim.WaitFor("MESSAGE", 1));
    const auto query = sim.Requests("MESSAGE")[0];
    EXPECT_NE(query.body.find("<SN>17425</SN>"), std::string::npos) << query.body;
    EXPECT_TRUE(log_.WaitFor("\tQueryCatalog after AddSubPlatform"));
    EXPECT_EQ(sim.Register(), 200);
    ASSERT_TRUE(sim.WaitFor("MESSAGE", 2));
    EXPECT_TRUE(log_.WaitFor("\tQueryCatalog after register"));
    // Once per identifier.
    EXPECT_EQ(sim.Register(), 200);
    EXPECT_EQ(sim.Count("MESSAGE"), 2u);

    for (const wchar_t *off : {L"false", L"FALSE", L"0"}) {
        auto &other = AddSim(kSub2);
        auto r = RecordFor(other);
        r->extra[L"bQueryCatalog"] = off;
        sip_->AddSubPlatform(r);
        EXPECT_EQ(other.SendKeepalive(), 200); // anything queued would have arrived first
        EXPECT_EQ(other.Count("MESSAGE"), 0u);
    }
}

} // namespace
