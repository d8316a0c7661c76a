// The sub-centre link (see sub_center.h).
#include "sub_center.h"

#include "config_items.h"
#include "least_manager.h"
#include "net_server.h"
#include "option_store.h"
#include "service_log.h"
#include "sys_opt_mgr.h"
#include "text_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceMgr/ResourceMgr.h>

#include <pugixml.hpp>

#include <atomic>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>

namespace qsv {

// Keeps this site's walls and devices locked at the upper masters while the manager is online, and
// carries out the same kind of lock here when a lower peer asks for it. Device and online changes
// become tasks that the worker runs in order, sending XML lock messages to the connected links.
// For a lower peer, names are resolved to oids and remembered per session, and an unlock gives
// back only those. m_lock guards the manager's state; socket callbacks take the hub's lock before
// it, and switching walls waits until it is released.
constexpr int kRtWall = 0x7;
constexpr int kRtMDevice = 0x1002;
constexpr int kRtDvs = 0x1003;
// Nine 32-bit words. BuildLockMessage fills words 1, 2 and 8 and leaves the others zero; the body
// starts right behind them.
constexpr std::size_t kHeaderSize = 36;
// A lock request naming a wall while the walls cannot be read.
constexpr std::uint32_t kStatusDevicesUnread = 0xFFFFFFFFu;

// Lets socket callbacks reach the manager only while it is configured; Stop
// detaches it before closing the sockets.
struct SubCenterHub {
    // Held for the whole callback, so Stop cannot clear mgr while a callback is still using the
    // manager.
    std::mutex lock;
    // Each client shares ownership of the hub, so one that outlives the manager still finds this
    // pointer, null after Stop.
    CSubCenterMgr *mgr = nullptr;
};

// ---- tasks ---------------------------------------------------------------------

class SubCenterTasks {
public:
    // Announce everything (first operator logged in).
    static void Online(CSubCenterMgr &m)
    {
        std::shared_ptr<ISubCenterDevices> dev;
        {
            // m_lock is held just for the copy of the pointer; the device lists are read without
            // it.
            std::lock_guard l(m.m_lock);
            dev = m.m_devices;
        }
        // Collected in full before any state changes, so a failed read leaves m_reported and
        // m_namesByOid as they were.
        std::vector<SubCenterDevice> all;
        for (int type : {kRtWall, kRtMDevice, kRtDvs}) {
            auto listed = dev->ListDevices(type);
            if (!listed) {
                // Announced as none, the upper centre would lock nothing of
                // this site: tried again at the next device change.
                ServiceLog(LogLevel::Error, "SubCenterTasks::Online",
                           "the devices of type " + std::to_string(type) +
                               " could not be read: nothing is announced to the upper centre until the next "
                               "device change");
                std::lock_guard l(m.m_lock);
                m.m_announceDue = true;
                return;
            }
            for (auto &d : *listed)
                all.push_back({d.oid, d.name, type});
        }
        std::lock_guard l(m.m_lock);
        m.m_reported.clear();
        m.m_namesByOid.clear();
        m.m_announced = true;
        m.m_announceDue = false;
        for (auto &d : all) {
            // The key is name and type, so two devices sharing both are announced as one.
            m.m_reported.insert({d.name, d.type});
            m.m_namesByOid.emplace(d.oid, d.name);
        }
        // Includes the configured names, so a message goes out for them even when no device was
        // listed.
        DeviceKeySet keys = m.CurrentLockSet();
        if (!keys.empty())
            m.SendLock(keys);
    }
    static void Offline(CSubCenterMgr &m)
    {
        // m_configuredLocks is kept, so the next Online sends those names again. The unlock below
        // has no keys and goes out as a bare header, which HandlePeerLock reads as everything the
        // session locked.
        std::lock_guard l(m.m_lock);
        m.m_reported.clear();
        m.m_namesByOid.clear();
        m.m_announced = false;
        m.m_announceDue = false;
        m.SendToAll(CSubCenterMgr::BuildLockMessage(kSubCenterUnlockCode, {}));
    }
    // A change after an announcement that could not read the devices
    // announces everything instead.
    static bool AnnouncedAgain(CSubCenterMgr &m)
    {
        {
            std::lock_guard l(m.m_lock);
            if (!m.m_announceDue)
                return false;
        }
        // Called with m_lock released, because Online takes it itself. The caller skips its own
        // change, as the fresh listing replaces both maps.
        Online(m);
        return true;
    }
    static void Added(CSubCenterMgr &m, const std::vector<SubCenterDevice> &records)
    {
        if (AnnouncedAgain(m))
            return;
        std::lock_guard l(m.m_lock);
        DeviceKeySet lock;
        for (auto &r : records) {
            // insert reports false for a pair already known, so a device announced before is not
            // sent a second time.
            if (m.m_reported.insert({r.name, r.type}).second)
                lock.insert({r.name, r.type});
            m.m_namesByOid.emplace(r.oid, r.name);
        }
        m.SendLock(lock);
    }
    static void Modified(CSubCenterMgr &m, const std::vector<SubCenterDevice> &records)
    {
        if (AnnouncedAgain(m))
            return;
        std::lock_guard l(m.m_lock);
        DeviceKeySet lock, unlock;
        for (auto &r : records) {
            if (m.m_reported.insert({r.name, r.type}).second)
                lock.insert({r.name, r.type});
            // The map gives the name last announced for the oid. Renaming A to B puts B into lock
            // above; here the old pair A goes into unlock and leaves m_reported, and the oid then
            // maps to B. The message carries names and no oids, so a rename has to be sent as one
            // unlock and one lock.
            auto it = m.m_namesByOid.find(r.oid);
            if (it == m.m_namesByOid.end()) {
                m.m_namesByOid.emplace(r.oid, r.name);
            } else if (it->second != r.name) {
                if (unlock.insert({it->second, r.type}).second)
                    m.m_reported.erase({it->second, r.type});
                it->second = r.name;
            }
        }
        if (!unlock.empty())
            m.SendUnlock(unlock);
        m.SendLock(lock);
    }
    static void Deleted(CSubCenterMgr &m, const std::vector<SubCenterDevice> &records)
    {
        if (AnnouncedAgain(m))
            return;
        std::lock_guard l(m.m_lock);
        DeviceKeySet unlock;
        for (auto &r : records) {
            // The name is taken from the map and not from the record, since the lock sent earlier
            // was made with it. An oid that was not announced has nothing to withdraw.
            auto it = m.m_namesByOid.find(r.oid);
            if (it == m.m_namesByOid.end())
                continue;
            unlock.insert({it->second, r.type});
            m.m_reported.erase({it->second, r.type});
            m.m_namesByOid.erase(it);
        }
        if (!unlock.empty())
            m.SendUnlock(unlock);
    }
    // A link (re)established: it gets the current lock set while online.
    static void Resend(CSubCenterMgr &m, CUpperCenterClient *socket)
    {
        std::lock_guard l(m.m_lock);
        // The pointer travelled with a queued task and the link may have been replaced since, so
        // it is only compared here and not dereferenced until it is found.
        bool present = std::any_of(m.m_uppers.begin(), m.m_uppers.end(),
                                   [&](const CSubCenterMgr::Upper &u) { return u.socket == socket; });
        // Before the announcement has gone through there is nothing to repeat: Online itself sends
        // to each link connected by then.
        if (present && m.m_announced && socket->connected) {
            DeviceKeySet keys = m.CurrentLockSet();
            if (!keys.empty())
                m.SendTo(socket, CSubCenterMgr::BuildLockMessage(kSubCenterLockCode, keys));
        }
    }
};

namespace {
// Adapts a closure to ISubCenterTask, so that a step can be posted as a lambda.
class FnTask : public ISubCenterTask {
public:
    explicit FnTask(std::function<void()> fn) : m_fn(std::move(fn)) {}
    void Execute() override { m_fn(); }

private:
    std::function<void()> m_fn;
};

// Writes v lowest byte first whatever the host's byte order; index counts 32-bit words and the
// buffer must already reach that far. PutWord(b, 2, 0x1234) puts 34 12 00 00 into bytes 8 to 11.
void PutWord(std::vector<std::uint8_t> &b, std::size_t index, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[index * 4 + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
} // namespace

// Null until a hook is set. Callers load it once and test that copy, so a change between the test
// and the call cannot hand them a null.
static std::atomic<DeviceEnableHook> g_deviceEnableHook{nullptr};

void SetDeviceEnableHook(DeviceEnableHook hook) { g_deviceEnableHook.store(hook); }

namespace {
std::mutex g_wallHooksLock;
SubCenterWallHooks g_wallHooks;
// Returns a copy, so a hook runs with g_wallHooksLock released and a slow one holds up neither
// other callers nor SetSubCenterWallHooks.
SubCenterWallHooks WallHooks()
{
    std::lock_guard lock(g_wallHooksLock);
    return g_wallHooks;
}
} // namespace

void SetSubCenterWallHooks(SubCenterWallHooks hooks)
{
    std::lock_guard lock(g_wallHooksLock);
    g_wallHooks = std::move(hooks);
}

// The devices the resource manager knows. Walls are announced and found
// (by name, without regard to case) from their resource records; devices are
// enabled and disabled through the path finder's hook; walls are disabled
// and windows closed through the hooks the wall registry installs (walls'
// windows and multi-device windows alike).

class ResourceDevices : public ISubCenterDevices {
public:
    void EnableDevices(const std::set<std::wstring> &oids, bool enable) override
    {
        if (DeviceEnableHook hook = g_deviceEnableHook.load())
            hook(oids, enable);
    }
    // False as well when no hook is installed; Unlock then leaves the wall out of those it
    // enables.
    bool HasWall(const std::wstring &wallOid) override
    {
        auto hooks = WallHooks();
        return hooks.hasWall && hooks.hasWall(wallOid);
    }
    std::set<std::wstring> WallDevices(const std::wstring &wallOid) override
    {
        auto hooks = WallHooks();
        return hooks.wallDevices ? hooks.wallDevices(wallOid) : std::set<std::wstring>{};
    }
    void SetWallEnable(const std::wstring &wallOid, bool enable) override
    {
        if (auto hooks = WallHooks(); hooks.setWallEnable)
            hooks.setWallEnable(wallOid, enable);
    }
    void CloseWindowsUsing(const std::set<std::wstring> &oids) override
    {
        auto hooks = WallHooks();
        if (hooks.closeWindowsUsing)
            hooks.closeWindowsUsing(oids);
        if (hooks.closeMDeviceWindowsUsing)
            hooks.closeMDeviceWindowsUsing(oids);
    }
    // Called under the manager's lock: marks the device and switches it in
    // the path finder; its windows close through CloseWindowsUsing after.
    void SetMDeviceEnable(const std::wstring &oid, bool enable) override
    {
        const std::set<std::wstring> one{oid};
        if (auto hooks = WallHooks(); hooks.setMDevicesEnable)
            hooks.setMDevicesEnable(one, enable);
        if (DeviceEnableHook hook = g_deviceEnableHook.load())
            hook(one, enable);
    }
    // No value means that the read failed, an empty vector that there are no such devices. Online
    // announces nothing in the first case and carries on in the second.
    std::optional<std::vector<SubCenterDevice>> ListDevices(int type) override
    {
        TVK_RESOURCE_LIST list;
        if (const TVKRESULT read = CTVKResourceMgr::GetInstance().EnumDetailResource(type, list); ResultFailed(read)) {
            ServiceLog(LogLevel::Error, "ResourceDevices::ListDevices",
                       "the devices of type " + std::to_string(type) + " could not be read: " + FormatHex(read));
            return std::nullopt;
        }
        std::vector<SubCenterDevice> out;
        for (auto &r : list)
            if (r)
                out.push_back({r->oid, r->name, type});
        return out;
    }
    // Returns the first wall whose name matches. Only a failed read touches unread, which is set
    // and never reset here, so one flag can serve a whole run of lookups.
    std::optional<std::wstring> FindWallNoCase(const std::wstring &name, bool &unread) override
    {
        auto walls = ListDevices(kRtWall);
        if (!walls) {
            unread = true;
            return std::nullopt;
        }
        for (auto &d : *walls)
            if (EqualsNoCase(d.name, name))
                return d.oid;
        return std::nullopt;
    }
    std::vector<std::wstring> QueryByName(int type, const std::wstring &name) override
    {
        // Gives at most one oid, and an empty vector for a name that is not found.
        if (auto r = CTVKResourceMgr::GetInstance().FindResourceByName(type, name))
            return {r->oid};
        return {};
    }
};

// Drops null records and keeps each record's own type, where ListDevices stamps the type it was
// asked for.
std::vector<SubCenterDevice> ToDevices(const TVK_RESOURCE_LIST &records)
{
    std::vector<SubCenterDevice> out;
    for (auto &r : records)
        if (r)
            out.push_back({r->oid, r->name, r->type});
    return out;
}

std::shared_ptr<ISubCenterDevices> MakeResourceDevices() { return std::make_shared<ResourceDevices>(); }

// ---- upper connection ----------------------------------------------------------

CUpperCenterClient::CUpperCenterClient(std::shared_ptr<SubCenterHub> hub, std::string h, int p)
    : host(std::move(h)), port(p), m_hub(std::move(hub))
{}

void CUpperCenterClient::OnConnect(int error, int)
{
    // The manager takes m_lock inside this lock, so code that holds m_lock must not take the hub's
    // lock, or the two threads could block each other.
    std::lock_guard l(m_hub->lock);
    if (m_hub->mgr)
        m_hub->mgr->OnUpperConnected(this, error == 0);
}

int CUpperCenterClient::OnReceive(IBuffer *buffer)
{
    // Replies of the upper master are not read.
    return static_cast<int>(buffer->GetBufferSize());
}

void CUpperCenterClient::OnClose()
{
    std::lock_guard l(m_hub->lock);
    if (m_hub->mgr)
        m_hub->mgr->OnUpperClosed(this);
}

// ---- manager -------------------------------------------------------------------

CSubCenterMgr::CSubCenterMgr()
    : m_hub(std::make_shared<SubCenterHub>()), m_devices(std::make_shared<ISubCenterDevices>())
{}

void CSubCenterMgr::UseResourceManager()
{
    SetDevices(MakeResourceDevices());
    // The resource manager keeps its delegates for the process: only the
    // process's own manager registers, once.
    if (this != &GetInstance())
        return;
    // Init can run again after a Stop; without the flag each run would add nine more delegates and
    // every device change would be handled more than once.
    static std::once_flag once;
    std::call_once(once, [this] {
        auto &res = CTVKResourceMgr::GetInstance();
        for (int type : {kRtWall, kRtMDevice, kRtDvs}) {
            res.AddResourceDelegate(DelegateKind::Added, type,
                                    std::make_unique<FunctionDelegate>(
                                        [this](const TVK_RESOURCE_LIST &l) { OnDevicesAdded(ToDevices(l)); }));
            res.AddResourceDelegate(DelegateKind::Modified, type,
                                    std::make_unique<FunctionDelegate>(
                                        [this](const TVK_RESOURCE_LIST &l) { OnDevicesModified(ToDevices(l)); }));
            res.AddResourceDelegate(DelegateKind::Deleted, type,
                                    std::make_unique<FunctionDelegate>(
                                        [this](const TVK_RESOURCE_LIST &l) { OnDevicesDeleted(ToDevices(l)); }));
        }
    });
}

CSubCenterMgr::~CSubCenterMgr() { Stop(); }

CSubCenterMgr &CSubCenterMgr::GetInstance()
{
    static CSubCenterMgr instance;
    return instance;
}

TVKRESULT CSubCenterMgr::Start()
{
    if (TVKRESULT r = InjectedStartResult(10); ResultFailed(r))
        return r;
    return Init();
}

TVKRESULT CSubCenterMgr::Init()
{
    auto opt = std::make_shared<CDeviceLockOpt>([this](const DeviceLockList &l) { ApplyDeviceLock(l); });
    CSysOptMgr::GetInstance().AddHiddenSysOpt(opt);
    SubCenterConfig c;
    ParseDeviceLockList(GetServerConfigItemXml(opt->GetOid()), c.deviceLocks);
    c.upperMasters = ReadServerIpList(L"Master-Center", false);
    // The port is dropped, since IsLowerPeer compares the address alone.
    for (auto &[host, port] : ReadServerIpList(L"Sub-Center", false))
        c.lowerPeers.insert(host);
    std::wstring text;
    GetServerConfigString(L"VPServer-HeartTime", text);
    // The period is never below 1500 ms: a setting of 1000 becomes 1500, while 5000 stays.
    c.periodMs = std::max(1500, LeadingInt(text));
    // Emptied so that the heart time cannot pass for the keep-alive should the next read write
    // nothing.
    text.clear();
    GetServerConfigString(L"VPServer-KeepAlive", text);
    c.keepAliveMs = LeadingInt(text);
    // The devices have to be in place before Configure starts the worker, whose tasks read them.
    UseResourceManager();
    Configure(c);
    return MakeMasterResult(kStatusOk);
}

void CSubCenterMgr::Configure(const SubCenterConfig &config)
{
    // Done before m_lock is taken below, because ApplyDeviceLock takes it itself.
    ApplyDeviceLock(config.deviceLocks);
    {
        // The hub gets its manager before the first Connect; otherwise an outcome that arrived
        // quickly would find null and be lost.
        std::lock_guard h(m_hub->lock);
        m_hub->mgr = this;
    }
    std::lock_guard l(m_lock);
    m_lowerPeers = config.lowerPeers;
    for (auto &[host, port] : config.upperMasters) {
        m_uppers.push_back({host, port, nullptr, {}});
        // Connect is given the element inside m_uppers and not the local pair, as it stores the
        // socket and the retry time there.
        Connect(m_uppers.back());
    }
    // Without an upper master no worker is started, and SetOnline then has no effect as long as
    // m_worker is not set.
    if (!m_uppers.empty()) {
        m_keepAlive = config.keepAliveMs;
        CMyThread::Stop();
        SetPeriod(config.periodMs);
        m_worker = StartThread();
    }
}

void CSubCenterMgr::Stop()
{
    // The worker is stopped first, since its tasks and its timer use the links and sets that are
    // cleared below.
    CMyThread::Stop();
    {
        std::lock_guard t(m_taskLock);
        m_tasks.clear();
    }
    {
        // Cleared before the sockets are closed: a callback raised by that finds no manager and
        // does not wait for m_lock, which is held by then.
        std::lock_guard h(m_hub->lock);
        m_hub->mgr = nullptr;
    }
    std::lock_guard l(m_lock);
    m_worker = false;
    m_online = false;
    m_announced = false;
    CloseUppers();
    m_reported.clear();
    m_namesByOid.clear();
    m_configuredLocks.clear();
    m_sessionLocks.clear();
    m_lowerPeers.clear();
}

// Expects m_lock to be held. Each link is closed before the reference held since Connect is
// released.
void CSubCenterMgr::CloseUppers()
{
    for (auto &u : m_uppers) {
        if (u.socket) {
            u.socket->Close();
            u.socket->Release();
        }
    }
    m_uppers.clear();
}

void CSubCenterMgr::SetDevices(std::shared_ptr<ISubCenterDevices> devices)
{
    std::lock_guard l(m_lock);
    // A null argument installs the base ISubCenterDevices, so m_devices can be used without a test
    // for null.
    m_devices = devices ? std::move(devices) : std::make_shared<ISubCenterDevices>();
}

void CSubCenterMgr::Connect(Upper &u)
{
    // The link being replaced is given up here; a late result from it matches no entry in
    // OnUpperConnected.
    if (u.socket) {
        u.socket->Close();
        u.socket->Release();
    }
    u.socket = new CUpperCenterClient(m_hub, u.host, u.port);
    // Counted from the start of the attempt: with a period of 5000 ms, a link refused after 200 ms
    // is tried again no sooner than 4800 ms later.
    u.retryAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(Period());
    u.socket->Connect(u.host.c_str(), u.port); // the outcome arrives in OnConnect
}

void CSubCenterMgr::OnUpperConnected(CUpperCenterClient *socket, bool ok)
{
    {
        std::lock_guard l(m_lock);
        bool present =
            std::any_of(m_uppers.begin(), m_uppers.end(), [&](const Upper &u) { return u.socket == socket; });
        if (!present) {
            // A connection replaced while it was still connecting.
            if (ok)
                socket->Close();
            return;
        }
        socket->connected = ok;
    }
    // Posted after m_lock is released, because PostTask may run the task at once and Resend takes
    // that lock.
    if (ok)
        PostTask(std::make_unique<FnTask>([this, socket] { SubCenterTasks::Resend(*this, socket); }));
}

void CSubCenterMgr::OnUpperClosed(CUpperCenterClient *socket)
{
    std::lock_guard l(m_lock);
    // Only the flag changes. The socket stays in its entry until OnTimeout replaces it or
    // CloseUppers releases it.
    socket->connected = false;
}

int CSubCenterMgr::ConnectedUpperCount()
{
    std::lock_guard l(m_lock);
    return static_cast<int>(std::count_if(m_uppers.begin(), m_uppers.end(),
                                          [](const Upper &u) { return u.socket && u.socket->connected; }));
}

void CSubCenterMgr::PostTask(std::unique_ptr<ISubCenterTask> task)
{
    if (!task)
        return;
    // Without a worker the task runs on the calling thread, so a caller must not hold m_lock,
    // which the tasks take themselves.
    if (!HasThreads()) {
        task->Execute();
        return;
    }
    {
        std::lock_guard t(m_taskLock);
        m_tasks.push_back(std::move(task));
    }
    // Comes after the push, so that the woken worker finds the task in the list.
    Wake();
}

void CSubCenterMgr::OnWake()
{
    std::list<std::unique_ptr<ISubCenterTask>> tasks;
    {
        std::lock_guard t(m_taskLock);
        // Takes the whole list in one step and runs it without the lock, oldest first. A task
        // posted meanwhile goes into the emptied list and waits for its own wake.
        tasks.swap(m_tasks);
    }
    for (auto &task : tasks)
        task->Execute();
}

void CSubCenterMgr::OnTimeout(int)
{
    std::lock_guard l(m_lock);
    auto now = std::chrono::steady_clock::now();
    for (auto &u : m_uppers) {
        // A link that dropped, failed its test or never came up is tried
        // again once per period; its lock set follows when it connects.
        if (!u.socket || (!u.socket->connected && !u.socket->IsOpen() && now >= u.retryAt)) {
            Connect(u);
            continue;
        }
        // A keep-alive setting of 0 turns off both the frames and the test; reconnecting above
        // goes on regardless.
        if (m_keepAlive == 0 || !u.socket->connected)
            continue;
        // One tick in three tests the link and the other two send a frame: m_tick 0 tests, 1 and 2
        // send, 3 tests again. A link that fails is closed here and left for a later round to
        // reconnect.
        if (m_tick % 3 != 0)
            u.socket->TrySend(KeepAliveFrame());
        else if (!u.socket->TestAlive(m_keepAlive))
            u.socket->Close();
    }
    if (m_keepAlive != 0)
        ++m_tick;
}

void CSubCenterMgr::SetOnline(bool online)
{
    {
        std::lock_guard l(m_lock);
        // A repeated call with the same state ends here, so each real switch posts one task.
        if (!m_worker || m_online == online)
            return;
        // Changes at once, while m_announced follows when the posted task has run; Resend
        // therefore goes by m_announced.
        m_online = online;
    }
    if (online)
        PostTask(std::make_unique<FnTask>([this] { SubCenterTasks::Online(*this); }));
    else
        PostTask(std::make_unique<FnTask>([this] { SubCenterTasks::Offline(*this); }));
}

bool CSubCenterMgr::IsOnline()
{
    std::lock_guard l(m_lock);
    return m_online;
}

void CSubCenterMgr::OnDevicesAdded(const std::vector<SubCenterDevice> &records)
{
    // A change while offline can be dropped, because Online lists all devices afresh. The task
    // holds its own copy of the records, as it may run after the caller's vector is gone.
    if (IsOnline())
        PostTask(std::make_unique<FnTask>([this, records] { SubCenterTasks::Added(*this, records); }));
}

void CSubCenterMgr::OnDevicesModified(const std::vector<SubCenterDevice> &records)
{
    if (IsOnline())
        PostTask(std::make_unique<FnTask>([this, records] { SubCenterTasks::Modified(*this, records); }));
}

void CSubCenterMgr::OnDevicesDeleted(const std::vector<SubCenterDevice> &records)
{
    if (IsOnline())
        PostTask(std::make_unique<FnTask>([this, records] { SubCenterTasks::Deleted(*this, records); }));
}

// Expects m_lock to be held. Joins the announced devices with the configured names; a pair found
// in both appears once.
DeviceKeySet CSubCenterMgr::CurrentLockSet()
{
    DeviceKeySet keys = m_reported;
    for (auto &[type, names] : m_configuredLocks)
        for (auto &n : names)
            keys.insert({n, type});
    return keys;
}

void CSubCenterMgr::ApplyDeviceLock(const DeviceLockList &list)
{
    std::lock_guard l(m_lock);
    DeviceKeySet lock, unlock;
    for (auto &entry : list) {
        // With A and B configured and B and C in the new entry, C goes into lock, A into unlock
        // and B is not sent again. Types the list does not mention keep their names.
        auto &current = m_configuredLocks[entry.type];
        // An empty set withdraws only this type's names; the enable flags of
        // other devices stay as they are.
        for (auto &n : entry.ids)
            if (!current.count(n))
                lock.insert({n, entry.type});
        for (auto &n : current)
            if (!entry.ids.count(n))
                unlock.insert({n, entry.type});
        // Replaced only after both comparisons, which need the old names.
        current = entry.ids;
    }
    // While offline only the stored names change; CurrentLockSet brings them into the next
    // announcement.
    if (m_online) {
        if (!unlock.empty())
            SendUnlock(unlock);
        if (!lock.empty())
            SendLock(lock);
    }
}

DeviceLockList CSubCenterMgr::DeviceLocks()
{
    std::lock_guard l(m_lock);
    DeviceLockList list;
    // A type whose names were all withdrawn stays in the map with an empty set and is left out of
    // the result.
    for (auto &[type, names] : m_configuredLocks)
        if (!names.empty())
            list.push_back({type, names});
    return list;
}

std::vector<std::uint8_t> CSubCenterMgr::BuildLockMessage(std::uint32_t code, const DeviceKeySet &keys)
{
    std::vector<std::uint8_t> bytes(kHeaderSize, 0);
    PutWord(bytes, 1, 1);
    PutWord(bytes, 2, code);
    // Word 8 stays zero here, so the message announces a body of no bytes.
    if (code == kSubCenterUnlockCode && keys.empty())
        return bytes; // header only: everything this session locked
    pugi::xml_document doc;
    auto req = doc.append_child("request");
    req.append_attribute("version") = "1";
    auto rec = req.append_child("record");
    for (auto &k : keys) {
        auto item = rec.append_child("item");
        // A type without a string gives null, which becomes an empty attribute, since a wide
        // string cannot be built from null.
        const wchar_t *t = ResourceType2Str(k.type);
        item.append_attribute("type") = ToUtf8(t ? t : L"").c_str();
        item.append_child("name").text() = ToUtf8(k.name).c_str();
    }
    std::ostringstream os;
    doc.save(os, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    // pugixml writes UTF-8 here but the message carries UTF-16, so the text is converted and then
    // split into bytes, low byte first.
    std::u16string body = ToUtf16(FromUtf8(os.str()));
    for (char16_t c : body) {
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    // Counts bytes, not characters, and leaves the header out: a body of 100 code units is written
    // as 200.
    PutWord(bytes, 8, static_cast<std::uint32_t>(bytes.size() - kHeaderSize));
    return bytes;
}

bool CSubCenterMgr::ParseLockBody(const std::uint8_t *body, std::size_t size, std::vector<DeviceKey> &items)
{
    items.clear();
    // A code unit takes two bytes, so an odd size cannot be a complete text.
    if (size % 2 != 0)
        return false;
    std::u16string text(size / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(body[2 * i] | (body[2 * i + 1] << 8));
    pugi::xml_document doc;
    std::string utf8 = ToUtf8(FromUtf16(text));
    if (!doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8))
        return false;
    auto rec = doc.child("request").child("record");
    // The record element is required, but one without items is accepted and leaves the list empty.
    if (!rec)
        return false;
    for (auto item : rec.children("item")) {
        std::wstring type = FromUtf8(item.attribute("type").value());
        items.push_back({FromUtf8(item.child("name").text().get()), Str2ResourceType(type.c_str())});
    }
    return true;
}

void CSubCenterMgr::SendTo(CUpperCenterClient *socket, const std::vector<std::uint8_t> &bytes)
{
    // Nothing is sent when no buffer can be made. The reference obtained from Create is given back
    // after Send.
    if (IBuffer *b = CVMemoryBuffer::Create(bytes.data(), bytes.size())) {
        socket->Send(b); // errors ignored: a dropped link is re-sent its set
        b->Release();
    }
}

// Expects m_lock to be held. Links that are down are skipped; Resend gives them the current set
// once they connect.
void CSubCenterMgr::SendToAll(const std::vector<std::uint8_t> &bytes)
{
    for (auto &u : m_uppers)
        if (u.socket && u.socket->connected)
            SendTo(u.socket, bytes);
}

void CSubCenterMgr::SendLock(const DeviceKeySet &keys) { SendToAll(BuildLockMessage(kSubCenterLockCode, keys)); }
void CSubCenterMgr::SendUnlock(const DeviceKeySet &keys) { SendToAll(BuildLockMessage(kSubCenterUnlockCode, keys)); }

// ---- upper role ----------------------------------------------------------------

bool CSubCenterMgr::IsLowerPeer(const std::string &ip)
{
    std::lock_guard l(m_lock);
    return m_lowerPeers.count(ip) != 0;
}

TVKRESULT CSubCenterMgr::HandlePeerLock(std::uint64_t sessionKey, const std::string &peerIp, std::uint32_t code,
                                        const std::uint8_t *body, std::size_t size)
{
    if ((code != kSubCenterLockCode && code != kSubCenterUnlockCode) || !IsLowerPeer(peerIp))
        return MakeMasterResult(kStatusNotRegistered);
    // Has to come before ParseLockBody, which refuses an empty body because it has no request
    // element.
    if (code == kSubCenterUnlockCode && size == 0)
        return Unlock(sessionKey, std::nullopt);
    std::vector<DeviceKey> items;
    if (!ParseLockBody(body, size, items))
        return MakeMasterResult(kStatusRefusedValue);
    return code == kSubCenterLockCode ? Lock(sessionKey, items) : Unlock(sessionKey, items);
}

namespace {
// Lock items resolved to this master's oids: walls by name without regard to
// case, other devices by name within their type. Names that match nothing
// are dropped. Resolved before the main lock is taken, so that the resource
// manager's locks are never taken inside it. `unread`: the walls could not
// be read, so a wall name that matched nothing may name a wall.
std::map<int, std::set<std::wstring>> Resolve(ISubCenterDevices &dev, const std::vector<DeviceKey> &items,
                                              bool &unread)
{
    // A type gets an entry only with its first match, so an empty map means that no name was
    // found.
    std::map<int, std::set<std::wstring>> out;
    for (auto &item : items) {
        if (item.type == kRtWall) {
            if (auto oid = dev.FindWallNoCase(item.name, unread))
                out[kRtWall].insert(*oid);
        } else {
            for (auto &oid : dev.QueryByName(item.type, item.name))
                out[item.type].insert(oid);
        }
    }
    return out;
}
} // namespace

TVKRESULT CSubCenterMgr::Lock(std::uint64_t sessionKey, const std::vector<DeviceKey> &items)
{
    std::shared_ptr<ISubCenterDevices> dev;
    {
        // The shared pointer keeps this devices object alive to the end of the call, even if
        // SetDevices replaces it meanwhile.
        std::lock_guard l(m_lock);
        dev = m_devices;
    }
    bool unread = false;
    auto found = Resolve(*dev, items, unread);
    // Refuses the whole request even when other items were found, before anything is recorded or
    // disabled, so that it can be sent again as it was.
    if (unread)
        return MakeMasterResult(kStatusDevicesUnread);
    std::set<std::wstring> used;
    // Disabling a wall closes its windows and talks to drivers: after the lock.
    std::vector<std::wstring> disabledWalls;
    {
        std::lock_guard l(m_lock);
        // Names unknown here are no error, and no session entry is created for them.
        if (found.empty())
            return MakeMasterResult(kStatusOk);
        auto &entry = m_sessionLocks[sessionKey];
        for (auto &[type, oids] : found) {
            auto &set = entry[type];
            set.insert(oids.begin(), oids.end());
            if (type == kRtWall) {
                for (auto &oid : oids) {
                    disabledWalls.push_back(oid);
                    // A wall's devices are noted only so that windows using them get closed; they
                    // are not added to the session's locks.
                    auto d = dev->WallDevices(oid);
                    used.insert(d.begin(), d.end());
                }
            } else if (type == kRtMDevice) {
                for (auto &oid : oids)
                    dev->SetMDeviceEnable(oid, false);
                used.insert(oids.begin(), oids.end());
            } else {
                // Passes all oids of this type that the session holds, not just the new ones:
                // holding D1 and locking D2 disables both.
                dev->EnableDevices(set, false);
                used.insert(set.begin(), set.end());
            }
        }
    }
    for (const auto &oid : disabledWalls)
        dev->SetWallEnable(oid, false);
    // Comes last, when the walls and devices have already been switched off, and outside m_lock.
    if (!used.empty())
        dev->CloseWindowsUsing(used);
    return MakeMasterResult(kStatusOk);
}

TVKRESULT CSubCenterMgr::Unlock(std::uint64_t sessionKey, const std::optional<std::vector<DeviceKey>> &items)
{
    std::shared_ptr<ISubCenterDevices> dev;
    {
        std::lock_guard l(m_lock);
        dev = m_devices;
    }
    // A missing list and an empty one mean the same: everything this session holds.
    const bool all = !items || items->empty();
    bool unread = false;
    auto found = all ? std::map<int, std::set<std::wstring>>{} : Resolve(*dev, *items, unread);
    if (unread)
        return MakeMasterResult(kStatusDevicesUnread);
    // Enabling a wall talks to drivers: after the lock.
    std::vector<std::wstring> enabledWalls;
    {
        std::lock_guard l(m_lock);
        auto it = m_sessionLocks.find(sessionKey);
        // A session that holds nothing gets OK, so unlocking twice does no harm to the reply.
        if (it == m_sessionLocks.end())
            return MakeMasterResult(kStatusOk);
        auto &entry = it->second;
        // A copy, because the loop below erases from entry while it walks through found.
        if (all)
            found = entry; // everything this session locked
        // Only what this session itself locked is given back.
        for (auto &[type, oids] : found) {
            auto s = entry.find(type);
            if (s == entry.end())
                continue;
            std::set<std::wstring> freed;
            // erase returns 1 only for an oid the session held. Holding D1 and D2 and asked to
            // free D2 and D3, freed becomes D2 alone: D1 stays locked and D3 is not touched.
            for (auto &oid : oids)
                if (s->second.erase(oid))
                    freed.insert(oid);
            // s is invalid after this erase; the steps below work from freed.
            if (s->second.empty())
                entry.erase(s);
            if (freed.empty())
                continue;
            if (type == kRtWall) {
                // A wall that is no longer there has left the session's record above but is not
                // enabled.
                for (auto &oid : freed)
                    if (dev->HasWall(oid))
                        enabledWalls.push_back(oid);
            } else if (type == kRtMDevice) {
                for (auto &oid : freed)
                    dev->SetMDeviceEnable(oid, true);
            } else {
                dev->EnableDevices(freed, true);
            }
        }
        // Removed so that m_sessionLocks does not fill up with sessions that hold nothing.
        if (entry.empty())
            m_sessionLocks.erase(it);
    }
    for (const auto &oid : enabledWalls)
        dev->SetWallEnable(oid, true);
    return MakeMasterResult(kStatusOk);
}

std::map<int, std::set<std::wstring>> CSubCenterMgr::SessionLocks(std::uint64_t sessionKey)
{
    std::lock_guard l(m_lock);
    // find is used because operator[] would create an entry for an unknown session; such a session
    // gets an empty map.
    auto it = m_sessionLocks.find(sessionKey);
    return it == m_sessionLocks.end() ? std::map<int, std::set<std::wstring>>{} : it->second;
}

} // namespace qsv
