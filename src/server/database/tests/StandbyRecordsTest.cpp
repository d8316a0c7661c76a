// The change records the redundant standby is told of, as a standby on a real
// socket receives them: the host's replication function writes every record
// on one TCP connection to a listener on 127.0.0.1 that plays the standby. A
// batch whose commit or savepoint release fails reaches the standby with
// nothing; the records of kept batches arrive in the order of their commits.
#include "Support.h"

#include "GroupCommit_p.h"

#include <devtest/LoopbackServer.h>

#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using tcp = boost::asio::ip::tcp;

// The standby: reads frames (a 4-byte length, then the record's UTF-8 text)
// and keeps each record's "value" child, in the order they arrive.
class Standby {
public:
    Standby() : m_server([this](devtest::LoopbackServer::Socket &s) { Serve(s); }) {}
    bool Start() { return m_server.Start(); }
    std::uint16_t Port() const { return m_server.Port(); }
    void Stop() { m_server.Stop(); }

    std::vector<std::string> Values()
    {
        std::lock_guard lock(m_lock);
        return m_values;
    }
    // Waits until `count` records have arrived; the bound only ends a test
    // whose records never come.
    bool AwaitCount(size_t count)
    {
        std::unique_lock lock(m_lock);
        return m_arrived.wait_for(lock, std::chrono::seconds(60), [&] { return m_values.size() >= count; });
    }
    bool AwaitValue(const std::string &value)
    {
        std::unique_lock lock(m_lock);
        return m_arrived.wait_for(lock, std::chrono::seconds(60), [&] {
            return std::find(m_values.begin(), m_values.end(), value) != m_values.end();
        });
    }

private:
    void Serve(devtest::LoopbackServer::Socket &socket)
    {
        for (;;) {
            boost::system::error_code ec;
            std::uint32_t length = 0;
            boost::asio::read(socket, boost::asio::buffer(&length, sizeof length), ec);
            if (ec || length > (1u << 24))
                return;
            std::string text(length, '\0');
            boost::asio::read(socket, boost::asio::buffer(text), ec);
            if (ec)
                return;
            pugi::xml_document doc;
            std::string value = doc.load_string(text.c_str()) ? doc.child("request").child_value("value") : "?";
            std::lock_guard lock(m_lock);
            m_values.push_back(std::move(value));
            m_arrived.notify_all();
        }
    }

    devtest::LoopbackServer m_server;
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<std::string> m_values;
};

// The primary's end of the link, installed as the host's replication
// function: each "RES_DATA" record goes out as one frame.
struct PeerLink {
    static inline std::mutex lock;
    static inline boost::asio::io_context io;
    static inline std::unique_ptr<tcp::socket> socket;

    static TVKRESULT send(const char *channel, const wchar_t *text)
    {
        if (std::string(channel) != "RES_DATA")
            return 0;
        const std::string utf8 = toUtf8(text);
        const auto length = static_cast<std::uint32_t>(utf8.size());
        std::lock_guard g(lock);
        if (!socket)
            return 1;
        boost::system::error_code ec;
        boost::asio::write(*socket, boost::asio::buffer(&length, sizeof length), ec);
        if (!ec)
            boost::asio::write(*socket, boost::asio::buffer(utf8), ec);
        return ec ? 1 : 0;
    }
    static bool isNormal() { return true; }
};

class StandbyRecords : public ResDbTest {
protected:
    void SetUp() override
    {
        ResDbTest::SetUp();
        startOk();
        ASSERT_TRUE(m_standby.Start());
        {
            std::lock_guard g(PeerLink::lock);
            PeerLink::socket = std::make_unique<tcp::socket>(PeerLink::io);
            boost::system::error_code ec;
            PeerLink::socket->connect({boost::asio::ip::make_address("127.0.0.1"), m_standby.Port()}, ec);
            ASSERT_FALSE(ec) << ec.message();
        }
        CTVKDB::GetInstance().sendData = &PeerLink::send;
        CTVKDB::GetInstance().isNormal = &PeerLink::isNormal;
        Sql s(m_db);
        for (int t = 0; t < 8; ++t)
            s.exec("INSERT INTO RT_SIGNAL (OID, NAME, GROUPID) VALUES ('s" + std::to_string(t) + "', 'n" +
                   std::to_string(t) + "', 'RT_SIGNAL.ROOT.ID');");
        // The order the rows were written in, which is the order of the
        // commits: batches write one at a time and groups commit in turn.
        s.exec("CREATE TABLE WRITTEN (SEQ INTEGER PRIMARY KEY AUTOINCREMENT, VALUE TEXT);");
        s.exec("CREATE TRIGGER written_model AFTER UPDATE OF MODEL ON RT_SIGNAL "
               "BEGIN INSERT INTO WRITTEN (VALUE) VALUES (NEW.MODEL); END;");
    }
    void TearDown() override
    {
        CTVKDB::GetInstance().sendData = nullptr;
        CTVKDB::GetInstance().isNormal = nullptr;
        CGroupCommit::GetInstance().FailNextCommits(0);
        CGroupCommit::GetInstance().FailNextReleases(0);
        {
            std::lock_guard g(PeerLink::lock);
            boost::system::error_code ec;
            if (PeerLink::socket)
                PeerLink::socket->close(ec);
            PeerLink::socket.reset();
        }
        m_standby.Stop();
        ResDbTest::TearDown();
    }
    // One batch setting the model of signal `oid`; whether its end said stored.
    static bool ModelBatch(const std::string &oid, const std::string &model)
    {
        ResDBHandle h = nullptr;
        if (DllResBeginBatchEx(&h) != MakeResult(kOk))
            return false;
        const bool wrote =
            DllModifyValue(h, RT_SIGNAL, fromUtf8(oid), L"MODEL", fromUtf8(model).c_str()) == MakeResult(kOk);
        return DllResDBEndBatchEx(h) == MakeResult(kOk) && wrote;
    }
    std::string StoredModel(const std::string &oid)
    {
        Sql s(m_db);
        return s.text("SELECT ifnull(MODEL, '') FROM RT_SIGNAL WHERE OID = '" + oid + "'");
    }

    Standby m_standby;
};

} // namespace

TEST_F(StandbyRecords, ABatchWhoseCommitOrReleaseFailsReachesTheStandbyWithNothing)
{
    auto &gc = CGroupCommit::GetInstance();

    // A group of two batches whose commit the file refuses.
    ResDBHandle first = nullptr;
    ASSERT_EQ(DllResBeginBatchEx(&first), MakeResult(kOk));
    ASSERT_EQ(DllModifyValue(first, RT_SIGNAL, L"s0", L"MODEL", L"refused-a"), MakeResult(kOk));
    bool secondStored = true;
    std::thread second([&] { secondStored = ModelBatch("s1", "refused-b"); });
    ASSERT_TRUE(gc.AwaitStateForTests([](const auto &st) { return st.waiting == 1; }, std::chrono::seconds(60)));
    gc.FailNextCommits(1);
    EXPECT_NE(DllResDBEndBatchEx(first), MakeResult(kOk));
    second.join();
    EXPECT_FALSE(secondStored);

    // A batch whose savepoint cannot be released is undone alone.
    gc.FailNextReleases(1);
    EXPECT_FALSE(ModelBatch("s2", "undone"));

    // A kept batch after them: once its record is there, every record sent
    // before it is there too (one connection, records in order).
    ASSERT_TRUE(ModelBatch("s3", "kept"));
    ASSERT_TRUE(m_standby.AwaitValue("kept"));
    EXPECT_EQ(m_standby.Values(), std::vector<std::string>{"kept"});

    EXPECT_EQ(StoredModel("s0"), "");
    EXPECT_EQ(StoredModel("s1"), "");
    EXPECT_EQ(StoredModel("s2"), "");
    EXPECT_EQ(StoredModel("s3"), "kept");
}

TEST_F(StandbyRecords, ConcurrentBatchesReachTheStandbyInCommitOrder)
{
    constexpr int kThreads = 6, kPerThread = 20;
    std::vector<std::thread> pool;
    std::atomic<int> failed{0};
    for (int t = 0; t < kThreads; ++t)
        pool.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                if (!ModelBatch("s" + std::to_string(t), "m" + std::to_string(t) + "-" + std::to_string(i)))
                    ++failed;
        });
    for (auto &th : pool)
        th.join();
    ASSERT_EQ(failed.load(), 0);
    ASSERT_TRUE(m_standby.AwaitCount(kThreads * kPerThread));

    const std::vector<std::string> written = Sql(m_db).column("SELECT VALUE FROM WRITTEN ORDER BY SEQ");
    ASSERT_EQ(written.size(), size_t(kThreads * kPerThread));
    EXPECT_EQ(m_standby.Values(), written);
}

// Batches that keep coming while some commits fail: the standby holds the
// record of every batch answered as stored, and of no other.
TEST_F(StandbyRecords, UnderFailingCommitsTheStandbyHoldsExactlyTheStoredBatches)
{
    constexpr int kThreads = 4, kPerThread = 25;
    std::mutex lock;
    std::map<std::string, bool> stored;
    std::vector<std::thread> pool;
    for (int t = 0; t < kThreads; ++t)
        pool.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                const std::string model = "m" + std::to_string(t) + "-" + std::to_string(i);
                if (t == 0 && i % 5 == 2)
                    CGroupCommit::GetInstance().FailNextCommits(1);
                const bool ok = ModelBatch("s" + std::to_string(t), model);
                std::lock_guard g(lock);
                stored[model] = ok;
            }
        });
    for (auto &th : pool)
        th.join();
    CGroupCommit::GetInstance().FailNextCommits(0);
    ASSERT_TRUE(ModelBatch("s7", "marker"));
    ASSERT_TRUE(m_standby.AwaitValue("marker"));
    const auto values = m_standby.Values();
    int failures = 0;
    for (const auto &[model, ok] : stored) {
        const bool told = std::find(values.begin(), values.end(), model) != values.end();
        EXPECT_EQ(told, ok) << model << (ok ? " stored but the standby was not told" : " refused but told");
        failures += !ok;
    }
    EXPECT_GT(failures, 0);
}
