// The sub-centre link. Masters can be arranged in levels: a lower master
// connects to its upper masters ("Master-Center" of ServiceMgrConfig.xml) and,
// while an operator is logged in to it, locks there the walls and devices it
// uses (its walls, multi-devices, network video servers and the "Device-Lock"
// option's names). The upper master disables what a lower-master session has
// locked until that session unlocks it or closes. One manager plays both
// roles; devices travel by resource type and name because every master has
// its own oids.
//
// Lower role: the worker thread runs the queued announce tasks, sends the
// heartbeat, tests the links and reconnects a dropped upper connection on its
// period; a reconnected link is sent the current lock set. Network callbacks
// only flip flags and queue work: nothing waits on a library thread.
//
// Upper role: the request dispatcher hands the two lock codes to
// HandlePeerLock, which accepts them only from peers listed in the
// "Sub-Center" server-address item (they arrive without a login).
#pragma once

#include "my_thread.h"
#include "result_codes.h"
#include "extra_options.h"

#include <QSV_NetworkHelper/VSocketIO.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qsv {

constexpr std::uint32_t kSubCenterLockCode = 0x9010FFFF;
constexpr std::uint32_t kSubCenterUnlockCode = 0x9011FFFF;
constexpr int kSubCenterDefaultPort = 8989;

// (name, type); sets order by type, then by name (case kept).
struct DeviceKey {
    std::wstring name;
    int type = 0;
    bool operator<(const DeviceKey &o) const { return type != o.type ? type < o.type : name < o.name; }
    bool operator==(const DeviceKey &o) const { return type == o.type && name == o.name; }
};
using DeviceKeySet = std::set<DeviceKey>;

// One device as a change delegate or an enumeration reports it.
struct SubCenterDevice {
    std::wstring oid;
    std::wstring name;
    int type = 0;
};

// What the link needs of walls, resources and the path finder. The default
// knows no device (lock items are then ignored, as for unknown names); the
// wall registry and resource manager plug their own in as they land.
class ISubCenterDevices {
public:
    virtual ~ISubCenterDevices() = default;
    // Lower role: every device of a type (walls, multi-devices, video
    // servers); nothing when the devices could not be read, which is not an
    // empty list.
    virtual std::optional<std::vector<SubCenterDevice>> ListDevices(int /*type*/)
    {
        return std::vector<SubCenterDevice>{};
    }
    // Upper role. `unread` is set when the walls could not be read (no wall
    // found then says nothing about the name).
    virtual std::optional<std::wstring> FindWallNoCase(const std::wstring & /*name*/, bool & /*unread*/)
    {
        return std::nullopt;
    }
    virtual std::set<std::wstring> WallDevices(const std::wstring & /*wallOid*/) { return {}; }
    virtual bool HasWall(const std::wstring & /*wallOid*/) { return false; }
    virtual void SetWallEnable(const std::wstring & /*wallOid*/, bool /*enable*/) {}
    virtual std::vector<std::wstring> QueryByName(int /*type*/, const std::wstring & /*name*/) { return {}; }
    virtual void SetMDeviceEnable(const std::wstring & /*oid*/, bool /*enable*/) {}
    virtual void EnableDevices(const std::set<std::wstring> & /*oids*/, bool /*enable*/) {}
    virtual void CloseWindowsUsing(const std::set<std::wstring> & /*oids*/) {}
};

// The path finder's enable operation, which sits above this folder: it
// installs itself here so that the service's own devices reach the rules.
using DeviceEnableHook = void (*)(const std::set<std::wstring> &oids, bool enable);
void SetDeviceEnableHook(DeviceEnableHook hook);

// What the wall registry, which sits above this folder, tells the link about
// walls: whether a wall id is registered, and a wall's display devices. It
// installs them at its start and clears them at its stop; unset, no wall is
// known.
struct SubCenterWallHooks {
    std::function<bool(const std::wstring &)> hasWall;
    std::function<std::set<std::wstring>(const std::wstring &)> wallDevices;
    // Disables or enables a wall; closes the walls' windows that pass one
    // of the devices. Both close windows and talk to drivers: never called
    // with the manager's lock held.
    std::function<void(const std::wstring &, bool)> setWallEnable;
    std::function<void(const std::set<std::wstring> &)> closeWindowsUsing;
    // The multi-device windows' side: devices taken out of service or put
    // back (new windows refused, clients told; never closes windows, so it
    // may run under the manager's lock), and the close of the multi-device
    // windows that pass devices (after that lock is released).
    std::function<void(const std::set<std::wstring> &, bool)> setMDevicesEnable;
    std::function<void(const std::set<std::wstring> &)> closeMDeviceWindowsUsing;
};
void SetSubCenterWallHooks(SubCenterWallHooks hooks);
// The devices the service's own link uses: resources through the resource
// manager, walls through the hooks above, enables through the path finder.
std::shared_ptr<ISubCenterDevices> MakeResourceDevices();

// Queued work of the lower role.
class ISubCenterTask {
public:
    virtual ~ISubCenterTask() = default;
    virtual void Execute() = 0;
};

class CSubCenterMgr;
struct SubCenterHub;

// One connection to an upper master. A socket object connects once, so a
// reconnection makes a new one; `connected` is true exactly while the
// connection is established.
class CUpperCenterClient : public CVSocketIO {
public:
    CUpperCenterClient(std::shared_ptr<SubCenterHub> hub, std::string host, int port);
    void OnConnect(int error, int detail) override;
    int OnReceive(IBuffer *buffer) override;
    void OnClose() override;

    bool connected = false; // guarded by the manager's main lock
    const std::string host;
    const int port;

private:
    std::shared_ptr<SubCenterHub> m_hub;
};

// Settings of the link (Init reads them from the service configuration).
struct SubCenterConfig {
    std::map<std::string, int> upperMasters; // host -> command port
    std::set<std::string> lowerPeers;        // hosts allowed to send lock codes
    int periodMs = 1500;                     // worker period (heartbeat, test, reconnect)
    int keepAliveMs = 5000;                  // link test limit; 0: no heartbeat, no test
    DeviceLockList deviceLocks;
};

class CSubCenterMgr : public CMyThread {
public:
    CSubCenterMgr();
    ~CSubCenterMgr() override;
    static CSubCenterMgr &GetInstance();

    // Start routine: reads "Device-Lock", "Master-Center", "Sub-Center",
    // "VPServer-HeartTime" (at least 1500) and "VPServer-KeepAlive".
    TVKRESULT Start();
    TVKRESULT Init();
    void Configure(const SubCenterConfig &config);
    // Stops the worker, drops queued tasks unrun and closes the upper links.
    void Stop();

    void SetDevices(std::shared_ptr<ISubCenterDevices> devices);
    // The service's own devices: the resource manager's records and change
    // delegates of walls, multi-devices and video servers.
    void UseResourceManager();

    // ---- lower role ----
    void PostTask(std::unique_ptr<ISubCenterTask> task);
    // The dispatcher: first operator logged in (true) / last one gone (false).
    // Posts the announce or withdraw task when the flag changes and the link
    // has a worker.
    void SetOnline(bool online);
    bool IsOnline();
    void ApplyDeviceLock(const DeviceLockList &list);
    DeviceLockList DeviceLocks();
    void OnDevicesAdded(const std::vector<SubCenterDevice> &records);
    void OnDevicesModified(const std::vector<SubCenterDevice> &records);
    void OnDevicesDeleted(const std::vector<SubCenterDevice> &records);
    // How many upper links are established now (tests and diagnostics).
    int ConnectedUpperCount();

    // ---- upper role ----
    // The dispatcher's entry for 0x9010FFFF / 0x9011FFFF: refused as a code
    // not registered (status 0x1005, kStatusNotRegistered) unless peerIp is a configured lower master; a body
    // that is not a lock request answers 0x1012; one naming a wall when the
    // walls cannot be read answers 0xFFFFFFFF, with nothing locked or given
    // back. Status 0 otherwise.
    TVKRESULT HandlePeerLock(std::uint64_t sessionKey, const std::string &peerIp, std::uint32_t code,
                             const std::uint8_t *body, std::size_t size);
    bool IsLowerPeer(const std::string &ip);
    // Both answer the failure, doing nothing, when the names cannot be
    // resolved because the devices could not be read.
    [[nodiscard]] TVKRESULT Lock(std::uint64_t sessionKey, const std::vector<DeviceKey> &items);
    // No items (nullopt or an empty body): everything the session locked.
    [[nodiscard]] TVKRESULT Unlock(std::uint64_t sessionKey, const std::optional<std::vector<DeviceKey>> &items);
    // The dispatcher's session removal: everything, which needs no read.
    void OnSessionClosed(std::uint64_t sessionKey) { static_cast<void>(Unlock(sessionKey, std::nullopt)); }
    std::map<int, std::set<std::wstring>> SessionLocks(std::uint64_t sessionKey);

    // Message bytes (header and UTF-16LE body) for a set of keys.
    static std::vector<std::uint8_t> BuildLockMessage(std::uint32_t code, const DeviceKeySet &keys);
    static bool ParseLockBody(const std::uint8_t *body, std::size_t size, std::vector<DeviceKey> &items);

protected:
    void OnWake() override;
    void OnTimeout(int periodMs) override;

private:
    friend class CUpperCenterClient;
    friend class SubCenterTasks;
    struct Upper {
        std::string host;
        int port = kSubCenterDefaultPort;
        CUpperCenterClient *socket = nullptr; // one reference held
        std::chrono::steady_clock::time_point retryAt{};
    };

    void Connect(Upper &u);
    void SendToAll(const std::vector<std::uint8_t> &bytes);
    void SendTo(CUpperCenterClient *socket, const std::vector<std::uint8_t> &bytes);
    void SendLock(const DeviceKeySet &keys);
    void SendUnlock(const DeviceKeySet &keys);
    DeviceKeySet CurrentLockSet();
    void OnUpperConnected(CUpperCenterClient *socket, bool ok);
    void OnUpperClosed(CUpperCenterClient *socket);
    void CloseUppers();

    std::shared_ptr<SubCenterHub> m_hub;
    int m_keepAlive = 5000;
    std::mutex m_lock; // main lock
    std::vector<Upper> m_uppers;
    std::set<std::string> m_lowerPeers;
    std::map<std::uint64_t, std::map<int, std::set<std::wstring>>> m_sessionLocks;
    std::mutex m_taskLock;
    std::list<std::unique_ptr<ISubCenterTask>> m_tasks;
    DeviceKeySet m_reported;
    std::map<std::wstring, std::wstring> m_namesByOid;
    bool m_online = false;
    // The announce task has run (and no withdraw since): what a link that
    // (re)connects is sent, in queue order with the other announcements.
    bool m_announced = false;
    // The announce task could not read the devices: the next device change
    // announces everything again instead of its own records.
    bool m_announceDue = false;
    std::map<int, std::set<std::wstring>> m_configuredLocks;
    std::shared_ptr<ISubCenterDevices> m_devices;
    std::uint64_t m_tick = 0;
    bool m_worker = false;
};

} // namespace qsv
