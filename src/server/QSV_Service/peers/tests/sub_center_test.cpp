// The sub-centre link over loopback: two managers, each lower master of the
// other, each with a small command-port stand-in that frames the received
// lock packets and hands them to its manager's upper role the way the
// request dispatcher does (and unlocks a session when it closes).
#include "option_store.h"
#include "service_files.h"
#include "sub_center.h"
#include "sys_opt_mgr.h"
#include "test_support.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <thread>

using namespace qsv;
using namespace std::chrono_literals;

namespace {

constexpr int kWall = 0x7;
constexpr int kMDevice = 0x1002;
constexpr int kDvs = 0x1003;

bool PollUntil(const std::function<bool()> &cond, std::chrono::milliseconds limit = 10s)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (cond())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return cond();
}

// One master's walls and devices: what it announces as a lower master and
// what its upper role disables. Names are looked up as the wall registry and
// the resource manager do (walls without regard to case).
class FakeDevices : public ISubCenterDevices {
public:
    struct Dev {
        std::wstring oid;
        int type;
        bool enabled = true;
        std::set<std::wstring> uses; // a wall's devices
    };
    void Add(const std::wstring &name, const std::wstring &oid, int type, std::set<std::wstring> uses = {})
    {
        std::lock_guard l(m);
        devs[name] = {oid, type, true, std::move(uses)};
    }
    bool Enabled(const std::wstring &name)
    {
        std::lock_guard l(m);
        return devs.at(name).enabled;
    }
    bool AllEnabled()
    {
        std::lock_guard l(m);
        for (auto &[n, d] : devs)
            if (!d.enabled)
                return false;
        return true;
    }
    std::set<std::wstring> Closed()
    {
        std::lock_guard l(m);
        return closed;
    }

    std::optional<std::vector<SubCenterDevice>> ListDevices(int type) override
    {
        std::lock_guard l(m);
        std::vector<SubCenterDevice> out;
        for (auto &[n, d] : devs)
            if (d.type == type)
                out.push_back({d.oid, n, type});
        return out;
    }
    std::optional<std::wstring> FindWallNoCase(const std::wstring &name, bool &) override
    {
        std::lock_guard l(m);
        for (auto &[n, d] : devs)
            if (d.type == kWall && EqualsNoCase(n, name))
                return d.oid;
        return std::nullopt;
    }
    std::set<std::wstring> WallDevices(const std::wstring &oid) override
    {
        std::lock_guard l(m);
        for (auto &[n, d] : devs)
            if (d.oid == oid)
                return d.uses;
        return {};
    }
    bool HasWall(const std::wstring &oid) override
    {
        std::lock_guard l(m);
        return ByOid(oid) != nullptr;
    }
    void SetWallEnable(const std::wstring &oid, bool on) override { Set({oid}, on); }
    std::vector<std::wstring> QueryByName(int type, const std::wstring &name) override
    {
        std::lock_guard l(m);
        auto it = devs.find(name);
        if (it == devs.end() || it->second.type != type)
            return {};
        return {it->second.oid};
    }
    void SetMDeviceEnable(const std::wstring &oid, bool on) override { Set({oid}, on); }
    void EnableDevices(const std::set<std::wstring> &oids, bool on) override { Set(oids, on); }
    void CloseWindowsUsing(const std::set<std::wstring> &oids) override
    {
        std::lock_guard l(m);
        closed.insert(oids.begin(), oids.end());
    }

private:
    static bool EqualsNoCase(const std::wstring &a, const std::wstring &b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                                  [](wchar_t x, wchar_t y) { return towlower(x) == towlower(y); });
    }
    Dev *ByOid(const std::wstring &oid)
    {
        for (auto &[n, d] : devs)
            if (d.oid == oid)
                return &d;
        return nullptr;
    }
    void Set(const std::set<std::wstring> &oids, bool on)
    {
        std::lock_guard l(m);
        for (auto &oid : oids)
            if (Dev *d = ByOid(oid))
                d->enabled = on;
    }

    std::mutex m;
    std::map<std::wstring, Dev> devs;
    std::set<std::wstring> closed;
};

struct Frame {
    std::uint32_t code;
    std::vector<std::uint8_t> bytes;
};

// The command port of an upper master, reduced to the two lock codes.
class PeerPort {
public:
    explicit PeerPort(CSubCenterMgr &mgr) : m_mgr(mgr)
    {
        m_listener = new Listener(this);
        EXPECT_TRUE(VSucceeded(m_listener->Listen(&port, 0, "127.0.0.1", false)));
    }
    ~PeerPort()
    {
        m_listener->Close();
        DropAll();
        // Session callbacks reach this object: wait for every one to end.
        std::unique_lock l(m);
        closedCv.wait_for(l, 10s, [&] { return open == 0; });
        l.unlock();
        m_listener->Release();
    }
    // Closes every accepted connection (a dropped link, seen from below).
    void DropAll()
    {
        std::vector<Session *> all;
        {
            std::lock_guard l(m);
            all.swap(sessions);
        }
        for (auto *s : all) {
            s->Close();
            s->Release();
        }
    }
    std::vector<Frame> Frames()
    {
        std::lock_guard l(m);
        return frames;
    }
    std::vector<TVKRESULT> Results()
    {
        std::lock_guard l(m);
        return results;
    }
    std::atomic<int> accepted{0};
    std::atomic<int> heartbeats{0};
    std::atomic<bool> echo{false};
    int port = 0;

private:
    class Session : public CVSocketIO {
    public:
        Session(PeerPort *p, std::uint64_t key, std::string ip) : m_port(p), m_key(key), m_ip(std::move(ip)) {}
        int OnReceive(IBuffer *buffer) override
        {
            const std::uint8_t *d = buffer->GetBuffer();
            std::size_t size = buffer->GetBufferSize(), used = 0;
            auto word = [&](std::size_t at, int i) {
                std::uint32_t v = 0;
                for (int b = 0; b < 4; ++b)
                    v |= std::uint32_t(d[at + i * 4 + b]) << (8 * b);
                return v;
            };
            while (size - used >= 36) {
                std::uint32_t len = word(used, 8);
                if (len > (1u << 20))
                    return -1;
                if (size - used < 36 + len)
                    break;
                std::uint32_t code = word(used, 2);
                if (code == kSubCenterLockCode || code == kSubCenterUnlockCode) {
                    TVKRESULT r = m_port->m_mgr.HandlePeerLock(m_key, m_ip, code, d + used + 36, len);
                    std::lock_guard l(m_port->m);
                    m_port->frames.push_back({code, std::vector<std::uint8_t>(d + used, d + used + 36 + len)});
                    m_port->results.push_back(r);
                } else {
                    // A heartbeat: answered as the command port does when asked to.
                    ++m_port->heartbeats;
                    if (m_port->echo) {
                        IBuffer *b = CVMemoryBuffer::Create(d + used, 36 + len);
                        Send(b);
                        b->Release();
                    }
                }
                used += 36 + len;
            }
            return static_cast<int>(used);
        }
        void OnClose() override
        {
            m_port->m_mgr.OnSessionClosed(m_key);
            std::lock_guard l(m_port->m);
            --m_port->open;
            m_port->closedCv.notify_all();
        }

    private:
        PeerPort *m_port;
        std::uint64_t m_key;
        std::string m_ip;
    };
    class Listener : public CVSocketIO {
    public:
        explicit Listener(PeerPort *p) : m_port(p) {}
        void OnAccept(const char *ip, int, IAsyncIO **session) override
        {
            std::lock_guard l(m_port->m);
            auto *s = new Session(m_port, ++m_port->nextKey, ip);
            s->AddRef();
            m_port->sessions.push_back(s);
            ++m_port->accepted;
            ++m_port->open;
            *session = s;
        }

    private:
        PeerPort *m_port;
    };

    CSubCenterMgr &m_mgr;
    Listener *m_listener = nullptr;
    std::mutex m;
    std::vector<Session *> sessions;
    std::vector<Frame> frames;
    std::vector<TVKRESULT> results;
    std::uint64_t nextKey = 0;
    int open = 0;
    std::condition_variable closedCv;
};

// One master: its devices, its sub-centre manager and its command port.
struct Master {
    Master() : devices(std::make_shared<FakeDevices>()), port(mgr) { mgr.SetDevices(devices); }
    ~Master() { mgr.Stop(); }
    void LinkTo(const Master &upper, DeviceLockList locks = {}, int keepAliveMs = 5000)
    {
        SubCenterConfig c;
        c.upperMasters = {{"127.0.0.1", upper.port.port}};
        c.lowerPeers = {"127.0.0.1"};
        c.periodMs = 50;
        c.keepAliveMs = keepAliveMs;
        c.deviceLocks = std::move(locks);
        mgr.Configure(c);
    }
    // Upper role only: lock codes accepted from loopback peers.
    void AcceptLowerPeers()
    {
        SubCenterConfig c;
        c.lowerPeers = {"127.0.0.1"};
        mgr.Configure(c);
    }
    std::shared_ptr<FakeDevices> devices;
    CSubCenterMgr mgr;
    PeerPort port;
};

std::string BodyText(const Frame &f)
{
    std::string s;
    for (std::size_t i = 36; i + 1 < f.bytes.size(); i += 2)
        s.push_back(static_cast<char>(f.bytes[i]));
    return s;
}

} // namespace

TEST(SubCenterMessages, FramesAndBodiesAsPeersRead)
{
    struct Case {
        std::uint32_t code;
        DeviceKeySet keys;
        std::string body;
    } cases[] = {
        {kSubCenterLockCode,
         {{L"D1", kDvs}, {L"W2", kWall}, {L"W1", kWall}},
         "<request version=\"1\"><record><item type=\"RT_WALL\"><name>W1</name></item>"
         "<item type=\"RT_WALL\"><name>W2</name></item><item "
         "type=\"RT_DVS\"><name>D1</name></item></record></request>"},
        {kSubCenterLockCode, {}, "<request version=\"1\"><record/></request>"},
        {kSubCenterUnlockCode,
         {{L"a<b", kMDevice}},
         "<request version=\"1\"><record><item type=\"RT_MDEVICE\"><name>a&lt;b</name></item></record></request>"},
        {kSubCenterUnlockCode, {}, ""}, // header only: everything
    };
    for (auto &c : cases) {
        auto bytes = CSubCenterMgr::BuildLockMessage(c.code, c.keys);
        ASSERT_GE(bytes.size(), 36u);
        Frame f{c.code, bytes};
        auto word = [&](int i) {
            return std::uint32_t(bytes[i * 4]) | std::uint32_t(bytes[i * 4 + 1]) << 8 |
                   std::uint32_t(bytes[i * 4 + 2]) << 16 | std::uint32_t(bytes[i * 4 + 3]) << 24;
        };
        EXPECT_EQ(word(0), 0u);
        EXPECT_EQ(word(2), c.code);
        EXPECT_EQ(word(8), bytes.size() - 36);
        for (int i : {3, 4, 5, 6, 7})
            EXPECT_EQ(word(i), 0u);
        EXPECT_EQ(BodyText(f), c.body);
        if (!c.body.empty()) {
            std::vector<DeviceKey> items;
            ASSERT_TRUE(CSubCenterMgr::ParseLockBody(bytes.data() + 36, bytes.size() - 36, items));
            EXPECT_EQ(DeviceKeySet(items.begin(), items.end()), c.keys);
        }
    }
    std::vector<DeviceKey> items;
    const std::uint8_t odd[] = {'<', 0, 'x'};
    EXPECT_FALSE(CSubCenterMgr::ParseLockBody(odd, sizeof odd, items));
}

TEST(SubCenterUpper, LockCodesOnlyFromConfiguredPeers)
{
    CSubCenterMgr mgr;
    auto dev = std::make_shared<FakeDevices>();
    dev->Add(L"Wall", L"w-oid", kWall, {L"cam"});
    dev->Add(L"cam", L"cam", 0x3);
    mgr.SetDevices(dev);
    SubCenterConfig c;
    c.lowerPeers = {"127.0.0.1"};
    mgr.Configure(c);
    auto body = CSubCenterMgr::BuildLockMessage(kSubCenterLockCode, {{L"WALL", kWall}});
    struct Case {
        std::string ip;
        std::uint32_t status;
        bool wallEnabled;
    } cases[] = {{"127.0.0.2", 0x1005, true}, {"127.0.0.1", 0, false}};
    for (auto &k : cases) {
        TVKRESULT r = mgr.HandlePeerLock(1, k.ip, kSubCenterLockCode, body.data() + 36, body.size() - 36);
        EXPECT_EQ(ResultStatus(r), k.status) << k.ip;
        EXPECT_EQ(dev->Enabled(L"Wall"), k.wallEnabled) << k.ip;
    }
    // The wall's windows are closed; garbage is refused without a change.
    EXPECT_EQ(dev->Closed(), (std::set<std::wstring>{L"cam"}));
    const std::uint8_t junk[] = {'x', 0};
    EXPECT_EQ(ResultStatus(mgr.HandlePeerLock(1, "127.0.0.1", kSubCenterUnlockCode, junk, 2)), 0x1012u);
    EXPECT_FALSE(dev->Enabled(L"Wall"));
    // Another session cannot unlock what this one locked.
    auto unlock = CSubCenterMgr::BuildLockMessage(kSubCenterUnlockCode, {{L"Wall", kWall}});
    EXPECT_EQ(mgr.HandlePeerLock(2, "127.0.0.1", kSubCenterUnlockCode, unlock.data() + 36, unlock.size() - 36),
              MakeMasterResult(0));
    EXPECT_EQ(mgr.HandlePeerLock(2, "127.0.0.1", kSubCenterUnlockCode, nullptr, 0), MakeMasterResult(0));
    EXPECT_FALSE(dev->Enabled(L"Wall"));
    mgr.OnSessionClosed(1);
    EXPECT_TRUE(dev->Enabled(L"Wall"));
    EXPECT_TRUE(mgr.SessionLocks(1).empty());
}

TEST(SubCenterLink, TwoMastersLockAndUnlockEachOther)
{
    Master a, b;
    a.devices->Add(L"W1", L"a-w1", kWall);
    a.devices->Add(L"W2", L"a-w2", kWall);
    a.devices->Add(L"D1", L"a-d1", kDvs);
    // b knows a's devices under its own oids; one wall name differs in case.
    b.devices->Add(L"w1", L"b-w1", kWall, {L"b-cam"});
    b.devices->Add(L"W2", L"b-w2", kWall);
    b.devices->Add(L"D1", L"b-d1", kDvs);
    b.devices->Add(L"b-cam", L"b-cam", 0x3);
    b.devices->Add(L"BX", L"b-bx", kWall); // unknown to a: ignored there
    a.LinkTo(b);
    b.LinkTo(a);
    ASSERT_TRUE(PollUntil([&] { return a.mgr.ConnectedUpperCount() == 1 && b.mgr.ConnectedUpperCount() == 1; }));

    a.mgr.SetOnline(true);
    // The lock disables the devices first and closes the windows using them
    // after: wait for both.
    ASSERT_TRUE(PollUntil([&] {
        return !b.devices->Enabled(L"w1") && !b.devices->Enabled(L"W2") && !b.devices->Enabled(L"D1") &&
               b.devices->Closed().count(L"b-cam");
    }));
    EXPECT_TRUE(b.devices->Enabled(L"BX"));
    EXPECT_TRUE(b.devices->Closed().count(L"b-cam"));
    // One lock message, walls first by name, then the video server.
    auto frames = b.port.Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].code, kSubCenterLockCode);
    EXPECT_EQ(BodyText(frames[0]), "<request version=\"1\"><record><item type=\"RT_WALL\"><name>W1</name></item>"
                                   "<item type=\"RT_WALL\"><name>W2</name></item>"
                                   "<item type=\"RT_DVS\"><name>D1</name></item></record></request>");
    for (auto r : b.port.Results())
        EXPECT_EQ(ResultStatus(r), 0u);

    // The other way round at the same time.
    b.mgr.SetOnline(true);
    ASSERT_TRUE(PollUntil(
        [&] { return !a.devices->Enabled(L"W2") && !a.devices->Enabled(L"W1") && !a.devices->Enabled(L"D1"); }));

    // A rename moves the lock; a deleted video server is unlocked.
    a.mgr.OnDevicesModified({{L"a-w2", L"W3", kWall}});
    a.mgr.OnDevicesDeleted({{L"a-d1", L"D1", kDvs}});
    ASSERT_TRUE(PollUntil([&] { return b.devices->Enabled(L"W2") && b.devices->Enabled(L"D1"); }));
    EXPECT_FALSE(b.devices->Enabled(L"w1"));

    // The last operator leaves: one header-only unlock frees everything.
    a.mgr.SetOnline(false);
    ASSERT_TRUE(PollUntil([&] { return b.devices->AllEnabled(); }));
    EXPECT_EQ(b.port.Frames().back().bytes.size(), 36u);
    b.mgr.SetOnline(false);
    ASSERT_TRUE(PollUntil([&] { return a.devices->AllEnabled(); }));
}

TEST(SubCenterLink, DroppedLinkReconnectsAndResendsTheLockSet)
{
    Master a, b;
    a.devices->Add(L"W1", L"a-w1", kWall);
    b.devices->Add(L"W1", L"b-w1", kWall);
    b.devices->Add(L"D9", L"b-d9", kDvs);
    b.AcceptLowerPeers();
    a.LinkTo(b, {{kDvs, {L"D9"}}});
    ASSERT_TRUE(PollUntil([&] { return a.mgr.ConnectedUpperCount() == 1; }));
    a.mgr.SetOnline(true);
    ASSERT_TRUE(PollUntil([&] { return !b.devices->Enabled(L"W1") && !b.devices->Enabled(L"D9"); }));

    for (int round = 0; round < 2; ++round) {
        int before = b.port.accepted;
        b.port.DropAll(); // the upper side ends the session: it unlocks
        ASSERT_TRUE(PollUntil([&] { return b.port.accepted > before; })) << round;
        ASSERT_TRUE(PollUntil([&] { return !b.devices->Enabled(L"W1") && !b.devices->Enabled(L"D9"); })) << round;
    }
}

TEST(SubCenterLink, DeviceLockChangesSendTheirDifferences)
{
    Master a, b;
    for (auto n : {L"A", L"B", L"C"})
        b.devices->Add(n, std::wstring(L"b-") + n, kDvs);
    b.devices->Add(L"M", L"b-m", kMDevice);
    a.devices->Add(L"W1", L"a-w1", kWall);
    b.devices->Add(L"W1", L"b-w1", kWall);
    b.AcceptLowerPeers();
    a.LinkTo(b, {{kDvs, {L"A", L"B"}}});
    ASSERT_TRUE(PollUntil([&] { return a.mgr.ConnectedUpperCount() == 1; }));
    // Not online: a change is only remembered.
    a.mgr.ApplyDeviceLock({{kDvs, {L"B", L"C"}}});
    a.mgr.SetOnline(true);
    ASSERT_TRUE(PollUntil([&] { return !b.devices->Enabled(L"B") && !b.devices->Enabled(L"C"); }));
    EXPECT_TRUE(b.devices->Enabled(L"A"));

    a.mgr.ApplyDeviceLock({{kDvs, {L"A", L"B"}}, {kMDevice, {L"M"}}});
    ASSERT_TRUE(
        PollUntil([&] { return b.devices->Enabled(L"C") && !b.devices->Enabled(L"A") && !b.devices->Enabled(L"M"); }));
    // An empty set for one type frees only that type's names.
    a.mgr.ApplyDeviceLock({{kDvs, {}}});
    ASSERT_TRUE(PollUntil([&] { return b.devices->Enabled(L"A") && b.devices->Enabled(L"B"); }));
    EXPECT_FALSE(b.devices->Enabled(L"M"));
    EXPECT_FALSE(b.devices->Enabled(L"W1"));
}

TEST(SubCenterLink, SilentUpperFailsTheLinkTestAndIsReconnected)
{
    struct Case {
        bool answers;
        int keepAliveMs;
    } cases[] = {{true, 600}, {false, 300}};
    for (auto &k : cases) {
        Master a, b;
        a.devices->Add(L"W1", L"a-w1", kWall);
        b.devices->Add(L"W1", L"b-w1", kWall);
        b.AcceptLowerPeers();
        b.port.echo = k.answers;
        a.LinkTo(b, {}, k.keepAliveMs);
        ASSERT_TRUE(PollUntil([&] { return a.mgr.ConnectedUpperCount() == 1; }));
        a.mgr.SetOnline(true);
        ASSERT_TRUE(PollUntil([&] { return !b.devices->Enabled(L"W1"); }));
        if (k.answers) {
            // Two heartbeats per link test; an answered link passes every
            // test, also long after the limit has run out once.
            ASSERT_TRUE(PollUntil([&] { return b.port.heartbeats >= 40; }));
            EXPECT_EQ(b.port.accepted, 1);
        } else {
            // Silent for longer than the limit: closed, reconnected, locked again.
            ASSERT_TRUE(PollUntil([&] { return b.port.accepted >= 3; }));
            ASSERT_TRUE(PollUntil([&] { return !b.devices->Enabled(L"W1") && a.mgr.ConnectedUpperCount() == 1; }));
            auto frames = b.port.Frames();
            EXPECT_GE(std::count_if(frames.begin(), frames.end(),
                                    [](const Frame &f) { return f.code == kSubCenterLockCode; }),
                      3);
        }
    }
}

TEST(SubCenterLink, TwoUpperMastersGetTheSameBytes)
{
    Master a, b, c;
    a.devices->Add(L"W1", L"a-w1", kWall);
    a.devices->Add(L"D1", L"a-d1", kDvs);
    b.AcceptLowerPeers();
    c.AcceptLowerPeers();
    SubCenterConfig cfg;
    cfg.upperMasters = {{"127.0.0.1", b.port.port}, {"localhost", c.port.port}};
    cfg.periodMs = 50;
    a.mgr.Configure(cfg);
    ASSERT_TRUE(PollUntil([&] { return a.mgr.ConnectedUpperCount() == 2; }));
    a.mgr.SetOnline(true);
    // A second operator changes nothing; a rename unlocks the old name and
    // locks the new one; another change of a wall sends an empty lock.
    a.mgr.SetOnline(true);
    a.mgr.OnDevicesModified({{L"a-w1", L"W9", kWall}});
    a.mgr.OnDevicesModified({{L"a-w1", L"W9", kWall}});
    a.mgr.SetOnline(false);
    auto codes = [](const std::vector<Frame> &frames) {
        std::vector<std::uint32_t> out;
        for (auto &f : frames)
            out.push_back(f.code);
        return out;
    };
    const std::vector<std::uint32_t> expected = {kSubCenterLockCode, kSubCenterUnlockCode, kSubCenterLockCode,
                                                 kSubCenterLockCode, kSubCenterUnlockCode};
    ASSERT_TRUE(PollUntil(
        [&] { return b.port.Frames().size() >= expected.size() && c.port.Frames().size() >= expected.size(); }));
    auto fb = b.port.Frames(), fc = c.port.Frames();
    ASSERT_EQ(fb.size(), fc.size());
    for (std::size_t i = 0; i < fb.size(); ++i)
        EXPECT_EQ(fb[i].bytes, fc[i].bytes) << i;
    EXPECT_EQ(codes(fb), expected);
    EXPECT_EQ(BodyText(fb[1]),
              "<request version=\"1\"><record><item type=\"RT_WALL\"><name>W1</name></item></record></request>");
    EXPECT_EQ(BodyText(fb[2]),
              "<request version=\"1\"><record><item type=\"RT_WALL\"><name>W9</name></item></record></request>");
    EXPECT_EQ(BodyText(fb[3]), "<request version=\"1\"><record/></request>");
    EXPECT_EQ(fb[4].bytes.size(), 36u);
}

TEST(SubCenterInit, ReadsItsSettingsFromTheServiceFiles)
{
    qsvtest::TempDir dir;
    SetServiceDir(dir.wpath());
    CSysOptMgr::GetInstance().ResetForTest();
    Master b;
    b.devices->Add(L"W1", L"b-w1", kWall);
    b.devices->Add(L"D9", L"b-d9", kDvs);
    b.AcceptLowerPeers();
    qsvtest::WriteFile(dir.path() / "SERVERCONFIG.xml",
                       "<result><config><item oid=\"VPServer-HeartTime\" value=\"1000\"/>"
                       "<item oid=\"VPServer-KeepAlive\" value=\"5000\"/></config></result>");
    std::wstring xml;
    BuildDeviceLockXml({{kDvs, {L"D9"}}}, xml);
    ASSERT_TRUE(SetServerConfigItemXml(L"Device-Lock", xml));
    qsvtest::WriteFile(
        dir.path() / "ServiceMgrConfig.xml",
        "<result><config><item oid=\"Master-Center\"><serverip><item>tcp://127.0.0.1:" + std::to_string(b.port.port) +
            "</item></serverip></item><item oid=\"Sub-Center\" value=\"127.0.0.9\"/></config></result>");
    {
        CSubCenterMgr a;
        EXPECT_EQ(a.Init(), MakeMasterResult(0));
        auto dev = std::make_shared<FakeDevices>();
        dev->Add(L"W1", L"a-w1", kWall);
        a.SetDevices(dev);
        EXPECT_EQ(a.Period(), 1500); // below the floor
        EXPECT_TRUE(a.IsLowerPeer("127.0.0.9"));
        EXPECT_FALSE(a.IsLowerPeer("127.0.0.1"));
        EXPECT_EQ(a.DeviceLocks().size(), 1u);
        ASSERT_TRUE(PollUntil([&] { return a.ConnectedUpperCount() == 1; }));
        a.SetOnline(true);
        ASSERT_TRUE(PollUntil([&] { return !b.devices->Enabled(L"W1") && !b.devices->Enabled(L"D9"); }));
        a.Stop();
    }
    CSysOptMgr::GetInstance().ResetForTest();
}
