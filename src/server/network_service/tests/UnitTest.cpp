// Settings, day logs and byte records of the network service.
#include "KandorTestSupport.h"

#include <Kandor/CubeManager.h>
#include <Kandor/KandorConfig.h>
#include <Kandor/KandorLog.h>
#include <Kandor/Records.h>

#include <QSV_NetworkHelper/VIoRuntime.h>

#include <chrono>
#include <ctime>
#include <array>
#include <mutex>

namespace kandor_unit {

using namespace kandor;
using kandortest::TempDir;

namespace {

// Log lines of every test of this program go to a folder of its own.
class LogFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override { SetLogFolder(kandortest::TestLogFolder()); }
};
[[maybe_unused]] ::testing::Environment *const g_logFolder =
    ::testing::AddGlobalTestEnvironment(new LogFolderEnvironment);

KandorSettings SettingsOf(const std::string &text)
{
    TempDir dir;
    std::ofstream(dir.path() / "config.ini") << text;
    return ReadSettings(dir.path() / "config.ini");
}

} // namespace

TEST(KandorConfig, DisplaySyncIsHeldTo20To60Seconds)
{
    const std::pair<const char *, unsigned> cases[] = {{"0", 20000}, {"5", 20000}, {"90", 60000}, {"45", 45000}};
    for (const auto &[value, ms] : cases)
        EXPECT_EQ(SettingsOf(std::string("[KANDOR]\nDisplaySync=") + value + "\n").displaySyncMs, ms) << value;
    EXPECT_EQ(SettingsOf("").displaySyncMs, 60000u);
}

TEST(KandorConfig, OnlyOneMeansShowConflictCaution)
{
    EXPECT_FALSE(SettingsOf("[KANDOR]\nShowConflictCaution=2\n").showConflictCaution);
    EXPECT_FALSE(SettingsOf("[KANDOR]\nShowConflictCaution=0\n").showConflictCaution);
    EXPECT_TRUE(SettingsOf("[KANDOR]\nShowConflictCaution=1\n").showConflictCaution);
    EXPECT_FALSE(SettingsOf("[KANDOR]\nDisableKeepAlive=0\n").disableKeepAlive);
    EXPECT_TRUE(SettingsOf("[KANDOR]\n").disableKeepAlive);
}

TEST(KandorConfig, LimitsOfConnectionsNotYetAdmitted)
{
    const KandorSettings defaults = SettingsOf("");
    EXPECT_EQ(defaults.pendingPerAddress, 32u);
    EXPECT_EQ(defaults.pendingTotal, 1024u);
    const KandorSettings set = SettingsOf("[KANDOR]\nPendingPerAddress=4\nPendingTotal=100\n");
    EXPECT_EQ(set.pendingPerAddress, 4u);
    EXPECT_EQ(set.pendingTotal, 100u);
    const KandorSettings bad = SettingsOf("[KANDOR]\nPendingPerAddress=0\nPendingTotal=-5\n");
    EXPECT_EQ(bad.pendingPerAddress, 32u) << "no limit of 0: the default";
    EXPECT_EQ(bad.pendingTotal, 1024u);
}

TEST(KandorConfig, BindAddressesTakeTheTextAfterTheEqualsSign)
{
    const KandorSettings s = SettingsOf("[BINDIP]\nkey=192.168.1.10\n10.0.0.5\nbad=not-an-address\n[SEGMENT]\nNum=0\n");
    ASSERT_EQ(s.bindAddresses.size(), 3u);
    EXPECT_EQ(s.bindAddresses[0], 0xC0A8010Au);
    EXPECT_EQ(s.bindAddresses[1], 0x0A000005u);
    EXPECT_EQ(s.bindAddresses[2], 0xFFFFFFFFu) << "an unparsable address stays the all-ones address";
    EXPECT_EQ(SettingsOf("[BINDIP]\n").bindAddresses, std::vector<std::uint32_t>{0});
}

TEST(KandorConfig, RangesDecideWhichCubesAreAnswered)
{
    const KandorSettings all = SettingsOf("[SEGMENT]\nNum=-1\n");
    EXPECT_TRUE(AddressMonitored(all, 0x0A000007u));
    const KandorSettings none = SettingsOf("[KANDOR]\nDisplaySync=30\n");
    EXPECT_EQ(none.rangeCount, 0);
    EXPECT_FALSE(AddressMonitored(none, 0x0A000007u));
    const KandorSettings some = SettingsOf(
        "[SEGMENT]\nNum=2\n[SUBSET1]\nBeginAddr=10.0.0.1\nEndAddr=10.0.0.9\n[SUBSET2]\nBeginAddr=10.1.0.1\n");
    ASSERT_EQ(some.ranges.size(), 2u);
    EXPECT_TRUE(AddressMonitored(some, 0x0A000007u));
    EXPECT_TRUE(AddressMonitored(some, 0x0A000009u));
    EXPECT_FALSE(AddressMonitored(some, 0x0A00000Au));
    // A missing end is the all-ones address: that range runs to the top.
    EXPECT_TRUE(AddressMonitored(some, 0x0A010005u));
    EXPECT_FALSE(AddressMonitored(some, 0x0A010000u));
    EXPECT_FALSE(ReadSettings("/nonexistent/kandor/config.ini").fileFound);
}

TEST(KandorLog, LinesAcrossMidnightAndMonthEndLandInTheirOwnFiles)
{
    TempDir dir;
    SetLogFolder(dir.path());
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 0;
    tm.tm_mday = 31;
    tm.tm_hour = 23;
    tm.tm_min = 59;
    tm.tm_sec = 59;
    tm.tm_isdst = -1;
    auto at = std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(999);
    SetLogClock([&] { return at; });
    WriteLog("before %s", "midnight");
    at += std::chrono::milliseconds(2);
    WriteLog("after %d", 12);
    SetLogClock({});
    SetLogFolder(kandortest::TestLogFolder());

    // Midnight inside a month: two day files in one month folder.
    SetLogFolder(dir.path());
    tm.tm_mday = 15;
    at = std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(999);
    SetLogClock([&] { return at; });
    WriteLog("on the %dth", 15);
    at += std::chrono::milliseconds(2);
    WriteLog("on the %dth", 16);
    SetLogClock({});
    SetLogFolder(kandortest::TestLogFolder());
    EXPECT_EQ(kandortest::ReadFile(dir.path() / "Kandor--2026-01" / "2026-01-15---Kandor.log"),
              "2026-01-15  23:59:59:999  on the 15th\r\n");
    EXPECT_EQ(kandortest::ReadFile(dir.path() / "Kandor--2026-01" / "2026-01-16---Kandor.log"),
              "2026-01-16  00:00:00:001  on the 16th\r\n");

    const std::string jan = kandortest::ReadFile(dir.path() / "Kandor--2026-01" / "2026-01-31---Kandor.log");
    const std::string feb = kandortest::ReadFile(dir.path() / "Kandor--2026-02" / "2026-02-01---Kandor.log");
    EXPECT_EQ(jan, "2026-01-31  23:59:59:999  before midnight\r\n");
    EXPECT_EQ(feb, "2026-02-01  00:00:00:001  after 12\r\n");
}

TEST(KandorLog, LongTextIsCutAtACharacterBoundary)
{
    std::string text(254, 'a');
    text += "机"; // three bytes across the 255-byte limit
    EXPECT_EQ(CutUtf8(text, 255), std::string(254, 'a'));
    EXPECT_EQ(CutUtf8("abc", 255), "abc");
    EXPECT_EQ(ErrorText(2), std::system_category().message(2));
    EXPECT_EQ(ErrorText(99999), "unknown error number");
}

TEST(KandorRecords, ReadersCheckEveryField)
{
    const std::uint8_t nine[9] = {};
    try {
        ReadClientPacket(nine, sizeof nine);
        FAIL() << "a 9-byte body must not parse";
    } catch (const ParseError &e) {
        EXPECT_STREQ(e.what(), kTruncate);
    }
    const std::uint8_t ten[10] = {0, 0, 0, 3, 0, 7, 0, 0, 0, 12};
    const ClientPacket p = ReadClientPacket(ten, sizeof ten);
    EXPECT_EQ(p.systemId, 3);
    EXPECT_EQ(p.cubeId, 7);
    EXPECT_EQ(p.command, 12u);
    EXPECT_EQ(p.payloadSize, 0u);

    for (std::uint32_t count : {0u, 0xFFFFFFFFu}) {
        Bytes b;
        PutBe32(b, count); // no items follow: a huge or negative count reserves nothing
        Reader r(b.data(), b.size());
        EXPECT_TRUE(ReadItemList(r).ids.empty());
    }
    Bytes big;
    PutBe32(big, 0x7FFFFFFF);
    Reader rb(big.data(), big.size());
    EXPECT_THROW(ReadItemList(rb), ParseError) << "a count larger than the items present fails";

    Bytes keyed;
    PutBe32(keyed, 2);
    for (std::uint16_t cube : {1, 2}) {
        PutBe32(keyed, 77);
        PutBe16(keyed, cube);
        PutBe32(keyed, 1);
        keyed.push_back(static_cast<std::uint8_t>(cube));
    }
    Reader rk(keyed.data(), keyed.size());
    const ItemList k = ReadKeyedItemList(rk);
    EXPECT_EQ(k.ids, (std::vector<std::uint16_t>{1, 2}));
    ASSERT_EQ(k.items.size(), 1u);
    EXPECT_EQ(k.items.at(77).cubeId, 2);

    Bytes frame;
    PutLe32(frame, 5);
    PutLe16(frame, 0x6029);
    PutLe32(frame, 8);
    frame.insert(frame.end(), 4, 0);
    try {
        ReadCubeFrame(frame.data(), frame.size());
        FAIL();
    } catch (const ParseError &e) {
        EXPECT_STREQ(e.what(), kInsert);
    }
}

// The relay time-outs of one shard share one timer armed for the earliest
// deadline: deadlines added in any order fire in deadline order and never
// early, a deleted one never fires, a key added again keeps only its new
// deadline, and a deadline earlier than the armed one is not held back by
// it; alike for keys spread over the shards (neighbouring numbers) and keys
// that all fall in one shard (multiples of the shard count, 16), and for a
// set given the shards' locks (added and deleted under them, as the relays
// do), whose callbacks run with the shard's lock free.
TEST(KandorTimerSet, DeadlinesFireInOrderNeverEarlyAndDeletedOnesNever)
{
    CVIoRuntime runtime;
    ASSERT_TRUE(VSucceeded(runtime.Start(2)));
    struct Variant {
        std::uint32_t spacing;
        bool givenLocks;
    };
    for (const Variant v : {Variant{1, false}, Variant{16, false}, Variant{1, true}, Variant{16, true}}) {
        const std::uint32_t spacing = v.spacing;
        SCOPED_TRACE("keys 1 to 6 times " + std::to_string(spacing) + (v.givenLocks ? ", the shards' locks given" : ""));
        std::array<std::mutex, CTimerSet::kShards> shardLocks;
        std::array<std::mutex *, CTimerSet::kShards> given{};
        if (v.givenLocks)
            for (std::size_t i = 0; i < given.size(); ++i)
                given[i] = &shardLocks[i];
        CTimerSet timers(&runtime, given);
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        std::mutex mu;
        std::vector<std::pair<std::uint32_t, long long>> fired; // key, ms after the start
        int lockHeld = 0;                                        // callbacks that found their shard's lock taken
        auto add = [&](std::uint32_t key, unsigned dueMs) {
            auto fn = [&, key] {
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
                std::mutex &own = shardLocks[key * spacing % CTimerSet::kShards];
                const bool free = own.try_lock();
                if (free)
                    own.unlock();
                std::lock_guard lk(mu);
                fired.emplace_back(key, ms);
                lockHeld += free ? 0 : 1;
            };
            if (!v.givenLocks)
                return timers.Add(fn, key * spacing, dueMs);
            std::lock_guard lk(shardLocks[key * spacing % CTimerSet::kShards]);
            return timers.AddLocked(fn, key * spacing, dueMs);
        };
        ASSERT_TRUE(add(1, 60000)); // armed first; far beyond the test's wait
        ASSERT_TRUE(add(2, 300)); // earlier than the armed deadline
        ASSERT_TRUE(add(3, 600));
        ASSERT_TRUE(add(4, 450));
        ASSERT_TRUE(add(5, 100));
        ASSERT_TRUE(add(6, 5000));
        ASSERT_TRUE(add(6, 750)); // replaces its 5000 ms
        if (v.givenLocks) {
            std::lock_guard lk(shardLocks[4 * spacing % CTimerSet::kShards]);
            EXPECT_TRUE(timers.DeleteLocked(4 * spacing));
            EXPECT_FALSE(timers.DeleteLocked(4 * spacing));
        } else {
            EXPECT_TRUE(timers.Delete(4 * spacing));
            EXPECT_FALSE(timers.Delete(4 * spacing));
        }
        EXPECT_TRUE(timers.Delete(5 * spacing)); // the armed one: the timer finds it gone
        ASSERT_TRUE(kandortest::WaitFor(
            [&] {
                std::lock_guard lk(mu);
                return fired.size() == 3;
            },
            10000));
        std::lock_guard lk(mu);
        const std::pair<std::uint32_t, long long> due[] = {{2, 300}, {3, 600}, {6, 750}};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(fired[i].first, due[i].first) << i;
            EXPECT_GE(fired[i].second, due[i].second) << "key " << fired[i].first;
        }
        EXPECT_EQ(lockHeld, 0) << "callbacks run with no lock of the set held";
        EXPECT_FALSE(timers.Delete(2 * spacing)) << "a fired deadline is gone";
        EXPECT_TRUE(timers.Delete(1 * spacing));
    }
    runtime.Stop();
}

} // namespace kandor_unit
