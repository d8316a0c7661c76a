// The KVM side of a wall: the window searches of the KVM system's commands
// (region query, the window a close takes) and the routing of an operator's
// keyboard and mouse events to the receiver of the window under the cursor,
// received by a UDP socket on a loopback address.
#include "wall_env.h"

#include <QSV_NetworkHelper/VAsyncTypes.h>
#include <QSV_ServiceCodecs/DeviceRequests.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <optional>

using namespace walltest;
using namespace qsv;

namespace {

class KvmWall : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VSucceeded(DllInitVAsync()));
        wall = fx.Build(Wall(L"RT_WALL.kvm", 1, 2));
        ASSERT_TRUE(wall);
    }
    void TearDown() override { DllUninitVAsync(); }

    WndPtr Add(uint32_t handle, TVK_RECT rect, int32_t kvmId = -1, const std::wstring &signal = {},
               uint32_t desktop = 0)
    {
        WndPtr w = Window(handle, 2, rect);
        w->kvmId = kvmId;
        w->WallDesktopmode = desktop;
        if (!signal.empty()) {
            WND_SPATH_NODE n;
            n.src.oid = signal;
            n.src.type = RT_SIGNAL;
            w->spathroad.push_back(n);
        }
        std::unique_lock lock(wall->WndMgr().Lock());
        wall->WndMgr().AddWnd(w);
        return w;
    }
    std::vector<uint32_t> Select(CWall::KvmRegion region, bool listAll)
    {
        std::vector<uint32_t> out;
        for (const auto &e : wall->SelectKvmRegionWnds(region, listAll))
            out.push_back(e.handle);
        return out;
    }

    WallFixture fx;
    std::shared_ptr<CWall> wall;
};

// A UDP socket on 127.0.0.2 (the master treats 127.0.0.1 as "nothing to send").
class UdpReceiver {
public:
    UdpReceiver()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(0x7F000002);
        socklen_t len = sizeof a;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~UdpReceiver()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    std::optional<std::vector<uint8_t>> Read(int timeoutMs)
    {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return std::nullopt;
        std::vector<uint8_t> buf(256);
        const ssize_t n = ::recv(m_fd, buf.data(), buf.size(), 0);
        if (n <= 0)
            return std::nullopt;
        buf.resize(static_cast<size_t>(n));
        return buf;
    }
    int port = 0;

private:
    int m_fd = -1;
};

uint32_t Be32(const std::vector<uint8_t> &b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

std::shared_ptr<SIGNAL_RESOURCE> KvmSignal(const std::wstring &id, const std::wstring &address, int port,
                                           const std::wstring &normalize)
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->oid = id;
    s->type = RT_SIGNAL;
    s->name = id;
    s->extra[L"M.IPAddr"] = address;
    s->extra[L"M.NetPort"] = std::to_wstring(port);
    s->extra[L"M.CtrlMode"] = L"m.udpctrl"; // compared without case
    s->extra[L"Normalize"] = normalize;
    return s;
}

} // namespace

TEST_F(KvmWall, RegionQueryFollowsKvmNumberDesktopLayerAndRegionRule)
{
    Add(1, {0, 0, 100, 100}, 5);
    Add(2, {50, 50, 100, 100}, 0);
    Add(3, {1000, 0, 100, 100}, 7);
    Add(4, {0, 0, 50, 50}, 5, {}, 1); // desktop layer
    using V = std::vector<uint32_t>;
    struct Case {
        const char *what;
        CWall::KvmRegion region;
        bool listAll;
        V expected;
    } cases[] = {
        {"no kvmID lists every window", {0, 5000, 5000, 1, 1, 0}, true, V{1, 2, 3, 4}},
        {"no kvmID in a close keeps the region", {0, 5000, 5000, 1, 1, 0}, false, V{}},
        {"overlap, another seat's and desktop windows skipped", {5, 0, 0, 200, 200, 1}, true, V{1, 2}},
        {"overlap with desktop windows", {5, 0, 0, 200, 200, 3}, true, V{1, 2, 4}},
        {"wholly inside", {5, 0, 0, 120, 120, 0}, true, V{1}},
        {"wholly inside, edges touching", {5, 0, 0, 100, 100, 0}, true, V{1}},
        {"centres too far apart", {7, 1101, 0, 10, 10, 1}, true, V{}},
        {"centres close enough", {7, 1099, 0, 10, 10, 1}, true, V{3}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Select(c.region, c.listAll), c.expected) << c.what;
}

TEST_F(KvmWall, CloseTakesTheNamedWindowOrTheFirstKvmWindowOnItsRectangle)
{
    uint32_t handle = 0;
    int32_t type = 0;
    std::list<WND_SPATH_NODE> saved;
    Add(1, {0, 0, 100, 100}, -1, L"RT_SIGNAL.op");
    Add(2, {200, 0, 100, 100});
    Add(3, {400, 0, 100, 100});
    // No KVM window: nothing is taken.
    EXPECT_FALSE(wall->FindKvmCloseTarget(-1, {0, 0, 100, 100}, handle, type, saved));

    // Window 1 switched by the KVM system keeps the operator's road; window 3
    // opened by it has none to go back to.
    std::map<uint32_t, std::list<WND_SPATH_NODE>> restore = wall->KvmRestoreRoads();
    ASSERT_EQ(restore[1].size(), 1u);
    ASSERT_TRUE(wall->MarkKvmWnd(1, 9, 21, restore[1]));
    ASSERT_TRUE(wall->MarkKvmWnd(3, 9, 22, {}));
    EXPECT_FALSE(wall->MarkKvmWnd(77, 9, 22, {}));
    // Marking again keeps the first saved road.
    EXPECT_EQ(wall->KvmRestoreRoads()[1], restore[1]);

    ASSERT_TRUE(wall->FindKvmCloseTarget(-1, {0, 0, 100, 100}, handle, type, saved));
    EXPECT_EQ(handle, 1u);
    EXPECT_EQ(type, 2);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.front().src.oid, L"RT_SIGNAL.op");
    // The first KVM window decides: window 3's rectangle finds nothing.
    EXPECT_FALSE(wall->FindKvmCloseTarget(0, {400, 0, 100, 100}, handle, type, saved));
    // Named by id, any window is taken, with nothing to restore.
    ASSERT_TRUE(wall->FindKvmCloseTarget(2, {}, handle, type, saved));
    EXPECT_EQ(handle, 2u);
    EXPECT_TRUE(saved.empty());

    // Window 1 back on its own signal is no KVM window any more: window 3
    // decides now.
    wall->ReleaseKvmWnd(1);
    ASSERT_TRUE(wall->FindKvmCloseTarget(-1, {400, 0, 100, 100}, handle, type, saved));
    EXPECT_EQ(handle, 3u);
    EXPECT_TRUE(saved.empty());
    ASSERT_TRUE(wall->MarkKvmWnd(1, 9, 21, restore[1]));

    // The query lists the KVM numbers the marks gave.
    auto entries = wall->SelectKvmRegionWnds({0, 0, 0, 1, 1, 0}, true);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].kvmId, 9);
    EXPECT_EQ(entries[2].source, 22u);
}

TEST_F(KvmWall, EventGoesToTheSignalOfTheTopWindowUnderTheCursor)
{
    UdpReceiver receiver;
    ASSERT_NE(receiver.port, 0);
    fx.Add({KvmSignal(L"RT_SIGNAL.kvm-top", L"127.0.0.2", receiver.port, L"1000"),
            KvmSignal(L"RT_SIGNAL.kvm-local", L"127.0.0.1", receiver.port, L"1000"),
            KvmSignal(L"RT_SIGNAL.kvm-big", L"127.0.0.2", receiver.port, L"65536")});
    Add(1, {0, 0, 1000, 500}, -1, L"RT_SIGNAL.kvm-local");
    Add(2, {100, 100, 200, 100}, -1, L"RT_SIGNAL.kvm-top");
    Add(3, {2000, 0, 100, 100}, -1, L"RT_SIGNAL.kvm-big");
    Add(4, {3000, 0, 100, 100}, -1, L"RT_SIGNAL.missing");

    svc::KVM event;
    event.mouseType = 513;
    event.x = 200;
    event.y = 150;
    // Both windows lie under the cursor: the later one (on top) gets it.
    EXPECT_EQ(wall->RouteKvmEvent(event), MakeMasterResult(0));
    auto packet = receiver.Read(3000);
    ASSERT_TRUE(packet);
    ASSERT_EQ(packet->size(), 36u);
    EXPECT_EQ(Be32(*packet, 8), 513u);
    EXPECT_EQ(Be32(*packet, 16), 1000u); // the signal's largest coordinate
    EXPECT_EQ(Be32(*packet, 20), 500u);
    EXPECT_EQ(Be32(*packet, 24), 500u);

    // Exactly on the right edge still routes to that window.
    event.x = 300;
    EXPECT_EQ(wall->RouteKvmEvent(event), MakeMasterResult(0));
    packet = receiver.Read(3000);
    ASSERT_TRUE(packet);
    EXPECT_EQ(Be32(*packet, 20), 1000u);

    // The window named in the event wins over the cursor.
    event.handle = 2;
    event.x = 10;
    event.y = 10;
    EXPECT_EQ(wall->RouteKvmEvent(event), MakeMasterResult(0));
    ASSERT_TRUE(receiver.Read(3000));

    // A receiver on the local address, or a largest coordinate beyond
    // 65535, makes the signal's settings unusable.
    event.handle = 0xFFFFFFFFu;
    EXPECT_EQ(wall->RouteKvmEvent(event), MakeMasterResult(0x1012)); // window 1: local address
    event.x = 2050;
    event.y = 50;
    EXPECT_EQ(wall->RouteKvmEvent(event), MakeMasterResult(0x1012));
    // A signal the resources do not hold keeps the local default: nothing
    // sent, success. So does an empty spot of a wall without KVM processors.
    event.x = 3050;
    EXPECT_EQ(wall->RouteKvmEvent(event), MakeMasterResult(0));
    event.x = 5000;
    EXPECT_EQ(wall->RouteKvmEvent(event), MakeMasterResult(0));
    EXPECT_FALSE(receiver.Read(300));
}

// ---- 4K processor-KVM windows over two input channels ----------------------------------------

namespace {

WndCreateParmInner SeatParam(const std::wstring &source, TVK_RECT rect, int32_t type = WT_DSP)
{
    WndCreateParmInner p;
    p.type = type;
    p.rect = rect;
    WND_SPATH_NODE n;
    n.src.oid = source;
    n.src.type = RT_SIGNAL;
    n.src.channel = 4;
    p.spathroad.push_back(n);
    return p;
}

} // namespace

TEST_F(KvmWall, ASeatSignalOverTwoChannelsSplitsItsWindowInTwoHalves)
{
    fx.Add({SeatSignal(L"RT_SIGNAL.seat", 41, L"1,2", L"P"),
            SeatSignal(L"RT_SIGNAL.three", 42, L"1,2,3", L"P")});
    // The request's sources resolved so far (the seat signal by its id).
    std::map<std::wstring, TVK_RESOURCE_PTR> cache{{L"RT_SIGNAL.seat", fx.res->FindResource(RT_SIGNAL, L"RT_SIGNAL.seat")}};

    // Named by its number: found, and the road takes the signal's id.
    auto param = SeatParam(L"41", {7, 0, 1001, 500});
    std::list<WndCreateParmInner> halves;
    ASSERT_TRUE(wall->SplitKvmWnd(cache, param, halves, true));
    ASSERT_EQ(halves.size(), 2u);
    EXPECT_EQ(param.spathroad.front().src.oid, L"RT_SIGNAL.seat");
    const std::vector<std::pair<int32_t, std::wstring>> want{{8, L"3-1|P"}, {510, L"3-2|P"}};
    size_t i = 0;
    for (const auto &h : halves) {
        EXPECT_EQ(h.rect.left, want[i].first);
        EXPECT_EQ(h.rect.width, 502u);
        ASSERT_TRUE(h.subWndInfo);
        EXPECT_EQ(h.subWndInfo, halves.front().subWndInfo) << "one group for both halves";
        EXPECT_EQ(h.subWndInfo->rect, (TVK_RECT{8, 0, 1004, 500}));
        ASSERT_EQ(h.spathroad.front().routing.size(), 1u);
        const WND_SPATH_ROUTE &channel = h.spathroad.front().routing.front();
        EXPECT_EQ(channel.oid, want[i].second);
        EXPECT_EQ(channel.type, RT_PROCDISTRIBUTOR);
        EXPECT_EQ(channel.inport, (3u << 8) + 1 + i);
        EXPECT_EQ(channel.inportoutput, 38);
        EXPECT_EQ(h.spathroad.front().src.channel, 0xFFFFFFFFu) << "the source port is given up";
        ++i;
    }

    struct Case {
        const char *name;
        WndCreateParmInner param;
    };
    std::vector<Case> cases;
    cases.push_back({"three channels", SeatParam(L"RT_SIGNAL.three", {0, 0, 100, 100})});
    cases.push_back({"a KVM window", SeatParam(L"RT_SIGNAL.seat", {0, 0, 100, 100}, WT_KVM)});
    cases.push_back({"an unknown source", SeatParam(L"RT_SIGNAL.none", {0, 0, 100, 100})});
    cases.push_back({"no road", WndCreateParmInner{}});
    for (auto &c : cases) {
        std::list<WndCreateParmInner> out;
        EXPECT_FALSE(wall->SplitKvmWnd(cache, c.param, out, true)) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
    }
}

TEST(KvmReplace, TheKindTellsWhetherAWallProcessorTakesTheSeatSignalAndWhetherTheWindowIsSplit)
{
    WallFixture fx;
    auto proc = Processor(L"P1", L"FAKE MODEL", 1, 2);
    SPATH_INPUT_DYNAMIC input;
    input.logicno = 1;
    input.support = {38};
    input.headwater.push_back({L"RT_SIGNAL.seat", RT_SIGNAL, 1});
    proc->inport.push_back(input);
    auto record = Wall(L"RT_WALL.kvm", 1, 2);
    record->pro = {ProEntry(L"P1", {0, 0}, {1, 0})};
    fx.Add({proc, SeatSignal(L"RT_SIGNAL.seat", 41, L"1,2", L"P"), SeatSignal(L"RT_SIGNAL.other", 43, L"1,2", L"P")});
    auto wall = fx.Build(record);
    auto plain = Window(1, WT_DSP, {0, 0, 100, 100});
    auto half = Window(2, WT_DSP, {0, 0, 50, 100});
    half->subWndInfo = std::make_shared<SubWndInfo>();
    {
        std::unique_lock l(wall->WndMgr().Lock());
        wall->WndMgr().AddWnd(plain);
        wall->WndMgr().AddWnd(half);
    }
    auto kind = [&](int32_t handle, const std::wstring &source) {
        INNER_REPLACED_WND_PARAM p;
        p.handle = handle;
        WND_SPATH_NODE n;
        n.src.oid = source;
        n.src.type = RT_SIGNAL;
        p.spathroad.push_back(n);
        std::map<std::wstring, TVK_RESOURCE_PTR> cache;
        for (const wchar_t *id : {L"RT_SIGNAL.seat", L"RT_SIGNAL.other"})
            cache[id] = fx.res->FindResource(RT_SIGNAL, id);
        std::shared_lock l(wall->WndMgr().Lock());
        return wall->KvmReplaceKind(cache, p);
    };
    EXPECT_EQ(kind(1, L"RT_SIGNAL.seat"), 3);
    EXPECT_EQ(kind(1, L"43"), 2) << "by number: a signal no input takes";
    EXPECT_EQ(kind(2, L"41"), 1) << "by number: the input takes it";
    EXPECT_EQ(kind(2, L"RT_SIGNAL.other"), 0);
}
