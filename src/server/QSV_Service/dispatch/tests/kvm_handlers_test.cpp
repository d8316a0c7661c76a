// The KVM system's binary window commands against the real QSV_Service: raw
// packets with bodies written byte for byte, binary replies, the layout
// checks, and the peer gate (only the configured KVM peer is served, and
// without a login).
#include "master_client.h"

#include "handlers/kvm_handlers.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qsvtest;

namespace {

// A 1 x 4 wall of 1920 x 1080 cells without devices; its KVM number is 81001.
const std::string kKvmWallSql =
    "INSERT INTO RT_WALL (OID, NAME, [ROW], [COLUMN], WIDTH, HEIGHT, GROUPID, WHOLEWIDTH, WHOLEHEIGHT, UINTID) "
    "VALUES ('RT_WALL.kw', 'kw', 1, 4, 1920, 1080, 'RT_WALL.ROOT.ID', 7680, 1080, 81001);";
constexpr std::uint32_t kWallNumber = 81001;

const std::string kKvmPeerItems = "<item oid=\"KVM-Server\" value=\"tcp://127.0.0.1:8989\"/>"
                                  "<item oid=\"KVM-Account\" value=\"kvmsys\"/>";

constexpr std::uint32_t kFailedFlag = 0x01010001; // {1, 0x10001}
constexpr std::uint32_t kBadBody = 0x01011012;    // {0x1012, 0x10001}

struct Body {
    std::string bytes;
    Body &U32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
        return *this;
    }
    Body &I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
    Body &U16(std::uint16_t v)
    {
        bytes += static_cast<char>(v & 0xFF);
        bytes += static_cast<char>(v >> 8);
        return *this;
    }
    Body &U8(std::uint8_t v)
    {
        bytes += static_cast<char>(v);
        return *this;
    }
};

Body WindowBody(std::uint32_t kvmId, std::uint32_t wall, std::uint32_t source, std::int32_t windowId = -1)
{
    return Body().U32(kvmId).U32(wall).U32(source).I32(0).I32(0).I32(1920).I32(1080).I32(windowId);
}

Body RegionBody(std::uint32_t kvmId, std::uint32_t wall, std::uint8_t flags)
{
    return Body().U32(kvmId).U32(wall).I32(0).I32(0).I32(7680).I32(1080).U8(flags);
}

// The packet header with an exact byte count (odd counts included).
std::string Packet(std::uint32_t id, std::uint32_t code, const std::string &body)
{
    std::string out(36, '\0');
    auto put = [&](int word, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[word * 4 + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(0, 0x8877);
    put(1, id);
    put(2, code);
    put(8, static_cast<std::uint32_t>(body.size()));
    return out + body;
}

std::uint32_t Le32(const std::string &b, size_t at)
{
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
std::uint16_t Le16(const std::string &b, size_t at)
{
    return static_cast<std::uint16_t>(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}

class KvmPeer {
public:
    bool Connect(int port) { return m_wire.Connect(port); }
    // The reply body to one request, or nothing.
    std::optional<std::string> Send(std::uint32_t code, const std::string &body)
    {
        const std::uint32_t id = m_next++;
        if (!m_wire.SendRaw(Packet(id, code, body)))
            return std::nullopt;
        auto p = m_wire.Read(15000);
        if (!p || p->words[1] != id || p->words[2] != code)
            return std::nullopt;
        return p->body;
    }
    WireClient &Wire() { return m_wire; }

private:
    WireClient m_wire;
    std::uint32_t m_next = 1;
};

class KvmCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        run.seedSql = SeedUserSql("kvmsys", "pw-kvmsys", true) + "\n" + kKvmWallSql;
        run.mgrItems = kKvmPeerItems;
        ASSERT_TRUE(run.Start()) << run.service.Output();
        ASSERT_TRUE(peer.Connect(run.port));
    }
    MasterRun run;
    KvmPeer peer;
};

} // namespace

TEST(KvmRecords, StatusWordPacksModuleAndStatus)
{
    using qsv::handlers::KvmStatusWord;
    EXPECT_EQ(KvmStatusWord(Master(0)), 0u);
    EXPECT_EQ(KvmStatusWord(Master(1)), 0x01010001u);
    EXPECT_EQ(KvmStatusWord(Master(0x2011)), 0x01012011u);
    EXPECT_EQ(KvmStatusWord((std::uint64_t(0xA0001) << 32) | 0xC), 0x0A01000Cu);
    EXPECT_EQ(KvmStatusWord((std::uint64_t(0x123456) << 32) | 0x1ABCD), 0x3656ABCDu);
}

TEST(KvmRecords, BodiesAreCheckedAgainstTheirLayoutsBeforeReading)
{
    using namespace qsv::handlers;
    auto bytes = [](const Body &b) { return reinterpret_cast<const std::uint8_t *>(b.bytes.data()); };
    Body window = WindowBody(3, 4, 5, 77);
    KvmWindowRequest w;
    EXPECT_FALSE(ReadKvmWindowRequest(bytes(window), 31, w));
    ASSERT_TRUE(ReadKvmWindowRequest(bytes(window), 32, w));
    EXPECT_EQ(w.kvmId, 3u);
    EXPECT_EQ(w.wall, 4u);
    EXPECT_EQ(w.source, 5u);
    EXPECT_EQ(w.width, 1920);
    EXPECT_EQ(w.windowId, 77);

    // The last byte of the 25- and 19-byte layouts is read.
    Body region = RegionBody(0, 9, 0x3);
    KvmRegionRequest r;
    EXPECT_FALSE(ReadKvmRegionRequest(bytes(region), 24, r));
    ASSERT_TRUE(ReadKvmRegionRequest(bytes(region), 25, r));
    EXPECT_EQ(r.flags, 0x3);
    Body ptz = Body().U32(0).U32(12).U16(21).U32(4).U32(5).U8(1);
    KvmPtzRequest p;
    EXPECT_FALSE(ReadKvmPtzRequest(bytes(ptz), 18, p));
    ASSERT_TRUE(ReadKvmPtzRequest(bytes(ptz), 19, p));
    EXPECT_EQ(p.signal, 12u);
    EXPECT_EQ(p.action, 21);
    EXPECT_EQ(p.first, 4u);
    EXPECT_EQ(p.second, 5u);
    EXPECT_EQ(p.flag, 1);

    // A count must fit the body: 8 + 10 x count.
    Body cross = Body().U32(1).U16(0xBEEF).U16(2).U32(10).U32(20).U8(1).U8(0).U32(11).U32(21).U8(0).U8(0);
    KvmCrossRequest c;
    EXPECT_FALSE(ReadKvmCrossRequest(bytes(cross), 27, c));
    EXPECT_FALSE(ReadKvmCrossRequest(bytes(cross), 7, c));
    ASSERT_TRUE(ReadKvmCrossRequest(bytes(cross), 28, c));
    ASSERT_EQ(c.entries.size(), 2u);
    EXPECT_EQ(c.echo, 0xBEEF);
    EXPECT_EQ(c.entries[1].device, 11u);
    EXPECT_EQ(c.entries[1].signal, 21u);
    EXPECT_EQ(c.entries[0].connect, 1);
}

TEST(KvmPeers, AnUnconfiguredPeerIsRefusedAsAnUnservedCode)
{
    // The account exists but no peer is listed; then a peer listed without
    // an account.
    for (const std::string &items : {std::string("<item oid=\"KVM-Account\" value=\"kvmsys\"/>"),
                                     std::string("<item oid=\"KVM-Server\" value=\"tcp://127.0.0.1:8989\"/>")}) {
        MasterRun run;
        run.seedSql = SeedUserSql("kvmsys", "pw-kvmsys", true) + "\n" + kKvmWallSql;
        run.mgrItems = items;
        ASSERT_TRUE(run.Start()) << run.service.Output();
        MasterClient c;
        ASSERT_TRUE(c.Connect(run.port));
        // Logged in or not, the binary codes are for the KVM peer only.
        ASSERT_EQ(c.Login(kAdminName, kAdminPassword).status.value_or(0), Master(0));
        Reply r = c.Request(0xB007, "");
        ASSERT_TRUE(r.status) << items << ": " << r.xml;
        EXPECT_EQ(*r.status, Master(0x1005)) << items;
        EXPECT_TRUE(c.Request(0x1001).status) << items;
    }
}

TEST_F(KvmCommands, EachCommandAnswersItsBinaryReply)
{
    // A wall with no window: the query lists nothing.
    auto query = peer.Send(0xB007, RegionBody(0, kWallNumber, 0).bytes);
    ASSERT_TRUE(query);
    ASSERT_EQ(query->size(), 6u);
    EXPECT_EQ(Le32(*query, 0), 0u);
    EXPECT_EQ(Le16(*query, 4), 0);

    // An unknown wall number: the failed flag (the wall's 0x2011 stays in
    // the log), no records.
    query = peer.Send(0xB007, RegionBody(0, 4242, 0).bytes);
    ASSERT_TRUE(query);
    ASSERT_EQ(query->size(), 6u);
    EXPECT_EQ(Le32(*query, 0), kFailedFlag);

    struct Case {
        const char *what;
        std::uint32_t code;
        std::string body;
        std::uint32_t status;
        size_t size;
    } cases[] = {
        {"create on an unknown wall", 0xB001, WindowBody(1, 4242, 31).bytes, kFailedFlag, 8},
        {"create on a wall without devices", 0xB001, WindowBody(1, kWallNumber, 31).bytes, kFailedFlag, 8},
        {"switch on an unknown wall", 0xB002, WindowBody(1, 4242, 31).bytes, kFailedFlag, 8},
        {"close without a KVM window", 0xB003, WindowBody(1, kWallNumber, 31).bytes, 0, 8},
        {"close on an unknown wall", 0xB003, WindowBody(1, 4242, 31).bytes, kFailedFlag, 8},
        {"move of no window", 0xB005, WindowBody(1, kWallNumber, 31, 12345).bytes, kFailedFlag, 4},
        {"move on an unknown wall", 0xB005, WindowBody(1, 4242, 31).bytes, kFailedFlag, 4},
        {"top of no window (-1)", 0xB006, WindowBody(1, kWallNumber, 0xFFFFFFFFu).bytes, 0, 4},
        {"top on an unknown wall", 0xB006, WindowBody(1, 4242, 0xFFFFFFFFu).bytes, kFailedFlag, 4},
        {"close a region without windows", 0xB008, RegionBody(1, kWallNumber, 1).bytes, 0, 4},
        {"close a region on an unknown wall", 0xB008, RegionBody(1, 4242, 1).bytes, kFailedFlag, 4},
        // No PTZ plug-in serves the signal: the manager's status unchanged.
        {"PTZ of an unknown signal", 0xC006, Body().U32(0).U32(77).U16(1).U32(4).U32(0).U8(1).bytes, 0x01011016, 4},
    };
    for (const auto &c : cases) {
        auto reply = peer.Send(c.code, c.body);
        ASSERT_TRUE(reply) << c.what;
        ASSERT_EQ(reply->size(), c.size) << c.what;
        EXPECT_EQ(Le32(*reply, 0), c.status) << c.what << std::hex << " got 0x" << Le32(*reply, 0);
        if (c.size == 8) { // the request's source number comes back
            EXPECT_EQ(Le32(*reply, 4), 31u) << c.what;
        }
    }
}

TEST_F(KvmCommands, CrossSwitchAnswersTheFailedEntriesByteForByte)
{
    // No entry: status 1 and an empty failed list, the kvmID and the echo.
    auto none = peer.Send(0xB004, Body().U32(6).U16(0xBEEF).U16(0).bytes);
    ASSERT_TRUE(none);
    ASSERT_EQ(none->size(), 12u);
    EXPECT_EQ(Le32(*none, 0), kFailedFlag);
    EXPECT_EQ(Le32(*none, 4), 6u);
    EXPECT_EQ(Le16(*none, 8), 0xBEEF);
    EXPECT_EQ(Le16(*none, 10), 0);

    // Neither number names a resource: 0xD83C, the entry copied back.
    Body entry = Body().U32(900001).U32(900002).U8(1).U8(0x5A);
    auto failed = peer.Send(0xB004, Body().U32(6).U16(7).U16(1).bytes + entry.bytes);
    ASSERT_TRUE(failed);
    ASSERT_EQ(failed->size(), 22u);
    EXPECT_EQ(Le32(*failed, 0), 0x0101D83Cu);
    EXPECT_EQ(Le16(*failed, 10), 1);
    EXPECT_EQ(failed->substr(12), entry.bytes);
}

TEST_F(KvmCommands, BodiesThatDoNotFitAreRefusedAndTheSessionGoesOn)
{
    struct Case {
        const char *what;
        std::uint32_t code;
        std::string body;
    } cases[] = {
        {"window request of 31 bytes", 0xB001, WindowBody(1, kWallNumber, 31).bytes.substr(0, 31)},
        {"empty window request", 0xB003, ""},
        {"region request of 24 bytes", 0xB007, RegionBody(0, kWallNumber, 0).bytes.substr(0, 24)},
        {"PTZ request of 18 bytes", 0xC006, std::string(18, '\0')},
        {"cross-switch count beyond the body", 0xB004, Body().U32(6).U16(0).U16(3).U32(1).U32(2).U8(1).U8(0).bytes},
        {"cross-switch head of 7 bytes", 0xB004, std::string(7, '\0')},
    };
    for (const auto &c : cases) {
        auto reply = peer.Send(c.code, c.body);
        ASSERT_TRUE(reply) << c.what;
        ASSERT_EQ(reply->size(), 4u) << c.what;
        EXPECT_EQ(Le32(*reply, 0), kBadBody) << c.what;
    }
    // The odd-sized layouts are read whole: 25 and 19 bytes are accepted.
    auto whole = peer.Send(0xB007, RegionBody(0, kWallNumber, 0).bytes);
    ASSERT_TRUE(whole);
    EXPECT_EQ(Le32(*whole, 0), 0u);
    // The session is still served, logged in or not.
    auto again = peer.Send(0xB008, RegionBody(0, kWallNumber, 1).bytes);
    ASSERT_TRUE(again);
    EXPECT_EQ(Le32(*again, 0), 0u);
}
