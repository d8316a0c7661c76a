// The KVM system's binary window commands and the operators' KVM events
// (see kvm_handlers.h).
#include "kvm_handlers.h"
#include "handler_shared_p.h"

#include "codec_bridge.h"
#include "config_items.h"
#include "device_controller_mgr.h"
#include "multi_wall.h"
#include "ptz_control_mgr.h"
#include "res_access.h"
#include "service_files.h"
#include "service_log.h"
#include "text_p.h"
#include "window_change_handlers.h"

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceMgr/SnapshotMgr.h>
#include <QSV_ServiceCodecs/DeviceRequests.h>

#include <QSV_CommonHelper/TVKHelper.h>

#include <cwchar>
#include <mutex>
#include <set>
#include <type_traits>

namespace qsv::handlers {

namespace {

constexpr std::uint32_t kStatusBadBody = 0x1012;
// These three codes tell the peer which half of a cross-switch entry was found: the device alone,
// the signal alone, or neither.
constexpr std::uint32_t kCrossDeviceOnly = 0xD83A;
constexpr std::uint32_t kCrossSignalOnly = 0xD83B;
constexpr std::uint32_t kCrossNeither = 0xD83C;
// Eight 32-bit fields: 8 * 4 = 32.
constexpr std::size_t kWindowRequestBytes = 32;
// Six 32-bit fields and one flag byte: 6 * 4 + 1 = 25.
constexpr std::size_t kRegionRequestBytes = 25;
constexpr std::size_t kPtzRequestBytes = 19;
// A 32-bit id, a 16-bit echo value and the 16-bit entry count: 4 + 2 + 2 = 8.
constexpr std::size_t kCrossHeadBytes = 8;
// Two 32-bit numbers, the connect byte at offset 8 and one more byte, which is not read but goes
// back to the peer with a failed entry.
constexpr std::size_t kCrossEntryBytes = 10;
// Window handles of this system (the window-id pool's range).
constexpr std::int32_t kFirstWindowId = 1;
// Both bounds are valid handles; GivenWindowId turns anything outside them into -1.
constexpr std::int32_t kLastWindowId = 0x3FFFFFFE;

using TreeEntry = svc::WALL_WND_OPRESULT<WndOpResultTreePtr>;
using WndLog = TUSERLOG<std::list<TreeEntry>>;
using OpLog = TUSERLOG<std::list<::OpStatTree>>;

// ---- little-endian reading and writing ----

std::uint32_t U32(const std::uint8_t *p)
{
    // The bytes are widened before the shift, because p[3] << 24 as a signed int could run into
    // the sign bit. Reading byte by byte also works at odd offsets such as 10 and 14 of the PTZ
    // body. The bytes 01 B0 00 00 give 0xB001.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
// Keeps the bit pattern, so FF FF FF FF reads as -1, which the window-top command takes as no
// window.
std::int32_t I32(const std::uint8_t *p) { return static_cast<std::int32_t>(U32(p)); }
std::uint16_t U16(const std::uint8_t *p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Lowest byte first, the counterpart of U32: 0xB001 is written as 01 B0 00 00.
void Put32(std::vector<std::uint8_t> &out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<std::uint8_t> &out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// ---- the peers ----

struct KvmPeerConfig {
    // Hosts without their ports; a peer is recognised by its address text alone.
    std::set<std::string> peers;
    // Name of the account whose rights the peers work with. While it is empty, no peer is served.
    std::wstring account;
};

const KvmPeerConfig &PeerConfig()
{
    // Read once, at the first call, and shared by the threads after that. A changed configuration
    // takes effect when the service starts again. call_once makes other threads wait until the
    // struct is filled, so the reference returned can be read without a lock.
    static KvmPeerConfig config;
    static std::once_flag once;
    std::call_once(once, [] {
        for (const auto &[host, port] : ReadServerIpList(ITEM_KVM_SERVER, false))
            config.peers.insert(host);
        pugi::xml_document doc;
        // A missing document or item leaves the account empty, which KvmPeerUser treats as no
        // service.
        if (LoadConfigDocument(ServiceMgrConfigFile(), doc, false))
            if (pugi::xml_node item = FindConfigItem(doc, ITEM_KVM_ACCOUNT))
                config.account = FromUtf8(item.attribute("value").value());
        if (!config.peers.empty() && config.account.empty())
            ServiceLog(LogLevel::Warn, "KvmPeerUser",
                       "\"KVM-Server\" lists peers but \"KVM-Account\" names no account: no KVM peer is served");
    });
    return config;
}

// ---- the window operations' answers ----

// A window id the request gives: a handle of this system, else none (-1).
std::int32_t GivenWindowId(std::int32_t id) { return id >= kFirstWindowId && id <= kLastWindowId ? id : -1; }

// The casts give null for a null pointer too, so these tests also answer whether a record was
// found.
bool IsSignal(const TVK_RESOURCE_PTR &r) { return std::dynamic_pointer_cast<BASE_SIGNAL_RESOURCE>(r) != nullptr; }
bool IsMDevice(const TVK_RESOURCE_PTR &r) { return std::dynamic_pointer_cast<MDEVICE_RESOURCE>(r) != nullptr; }

// A resource of the type named by a KVM number: the record whose oid is the
// number's decimal text, else the one whose kvmID is the number.
TVK_RESOURCE_PTR FindByNumber(int type, std::uint32_t number, bool (*isType)(const TVK_RESOURCE_PTR &))
{
    CTVKResourceMgr &resources = CTVKResourceMgr::GetInstance();
    // The oid goes first: for number 12, a record with oid "12" wins over one whose kvmID is 12.
    // The record's class is checked as well, and one of the wrong class leads on to the search by
    // kvmID.
    TVK_RESOURCE_PTR r = resources.GetResource(type, shared::DecimalText16(number), 1, false);
    if (r && isType(r))
        return r;
    // The search callback captures nothing, so the number travels through the untyped pointer. The
    // struct is a local and has to live until SearchResource returns.
    struct Criteria {
        std::uint32_t number;
    } criteria{number};
    r = resources.SearchResource(
        type,
        [](const TVK_RESOURCE &record, const void *c) {
            // A kvmID of 0 means that none is set. Without this test, number 0 would match the
            // first record that has no KVM number.
            return record.kvmID != 0 && record.kvmID == static_cast<const Criteria *>(c)->number;
        },
        &criteria);
    return r && isType(r) ? r : nullptr;
}

// The road of a window showing the signal of that KVM number.
std::list<WND_SPATH_NODE> SignalRoad(std::uint32_t source)
{
    WND_SPATH_NODE n;
    TVK_RESOURCE_PTR signal = FindByNumber(RT_SIGNAL, source, IsSignal);
    // An unknown signal does not stop here: the number's own text becomes the id, and the wall
    // engine's result decides the outcome.
    n.src.oid = signal ? signal->oid : shared::DecimalText16(source);
    n.src.type = RT_SIGNAL;
    return {n};
}

TVK_RECT RectOf(const KvmWindowRequest &q)
{
    return TVK_RECT{q.x, q.y, static_cast<std::uint32_t>(q.width), static_cast<std::uint32_t>(q.height)};
}

// The wall entry's result: {1} when the engine or any window failed.
TVKRESULT EntryResult(TVKRESULT engine, const std::list<WndOpResultTreePtr> &windows)
{
    // An engine that reports success can still have failed windows, so both are looked at. Null
    // window results count as neither. The exact codes stay in the window results; the entry just
    // says that something failed.
    bool failed = ResultFailed(engine);
    for (const auto &w : windows)
        failed = failed || (w && ResultFailed(w->status));
    return MakeMasterResult(failed ? kStatusAnyFailed : kStatusOk);
}

// The top-level status of a KVM answer: a flag, 1 when the result failed.
TVKRESULT Collapsed(TVKRESULT result) { return MakeMasterResult(ResultFailed(result) ? 1 : 0); }

// S chooses the answer's shape: WndOpresultIndex for create, WndOpResult for the other window
// commands. The index is copied at compile time just where the type has it.
template <class S> svc::WALL_WND_OPRESULT<S> Summarised(const TreeEntry &entry)
{
    svc::WALL_WND_OPRESULT<S> out;
    out.oid = entry.oid;
    out.status = entry.status;
    for (const auto &t : entry.window) {
        if (!t)
            continue;
        S s;
        s.status = t->status;
        s.handle = t->handle;
        if constexpr (std::is_same_v<S, WndOpresultIndex>)
            s.index = t->index;
        out.window.push_back(s);
    }
    return out;
}

// Finishes a one-wall window answer: response and log carry the collapsed
// status; returns it.
template <class S> TVKRESULT FinishWallAnswer(TreeEntry entry, ResponseSlot &response, UserLogSlot &userLog)
{
    // The peer is told success or failure only; the entry's own status stays in the response
    // record and the log.
    const TVKRESULT status = Collapsed(entry.status);
    auto *r = NewResponse<CmdResultDetail<std::list<svc::WALL_WND_OPRESULT<S>>>>(response, status);
    // The response is built from the entry before the entry is moved into the log; the other way
    // round it would read a moved-from object.
    r->record.push_back(Summarised<S>(entry));
    auto *log = NewUserLog<WndLog>(userLog);
    log->status = status;
    log->record.push_back(std::move(entry));
    return status;
}

// Eight bytes: the status word, then the request's source number, which the peer gets back
// unchanged.
std::vector<std::uint8_t> StatusAndSource(TVKRESULT status, std::uint32_t source)
{
    std::vector<std::uint8_t> out;
    Put32(out, KvmStatusWord(status));
    Put32(out, source);
    return out;
}

std::vector<std::uint8_t> StatusOnly(TVKRESULT status)
{
    std::vector<std::uint8_t> out;
    Put32(out, KvmStatusWord(status));
    return out;
}

// A body that does not fit its layout: answered and logged as refused.
void RefuseBody(ResponseSlot &response, UserLogSlot &userLog, KvmReply &reply)
{
    // Unlike the window answers, the refusal is not collapsed to a flag, so the peer can tell a
    // bad body from a failed operation.
    AnswerStatus(response, &userLog, MakeMasterResult(kStatusBadBody), L"the body does not fit its layout");
    reply = KvmErrorReply(MakeMasterResult(kStatusBadBody));
}

// Leaves the entry ready for FinishWallAnswer either way: with the wall's id when it was found,
// with the no-wall status when not. The handlers therefore skip their work on null and need no
// answer of their own.
std::shared_ptr<CWall> WallByNumber(std::uint32_t number, TreeEntry &entry)
{
    std::shared_ptr<CWall> wall = CMultiWall::GetInstance().FindWallByKvmID(number);
    if (wall)
        entry.oid = wall->Id();
    else
        entry.status = MakeMasterResult(kStatusNoWall);
    return wall;
}

// ---- 0xB001 to 0xB008, 0xC006 ----

void OnKvmCreateWindow(const KvmCall &call, ResponseSlot &response, UserLogSlot &userLog, KvmReply &reply)
{
    KvmWindowRequest q;
    if (!ReadKvmWindowRequest(call.body, call.bytes, q))
        return RefuseBody(response, userLog, reply);
    TreeEntry entry;
    if (std::shared_ptr<CWall> wall = WallByNumber(q.wall, entry)) {
        std::list<WndCreateParmInner> params(1);
        WndCreateParmInner &p = params.front();
        p.type = WT_DSP;
        p.rect = RectOf(q);
        // A window id of 5 is passed on as 5; 0 or a value above kLastWindowId becomes -1, for no
        // given handle.
        p.handle = GivenWindowId(q.windowId);
        p.spathroad = SignalRoad(q.source);
        const TVKRESULT r = wall->OpenWnd(*call.user, params, {}, entry.window);
        entry.status = EntryResult(r, entry.window);
        // Just windows that really opened get the KVM mark. The empty road says that there is
        // nothing to go back to, so a later KVM close takes the window away instead of restoring
        // an earlier picture.
        for (const auto &t : entry.window)
            if (t && !ResultFailed(t->status))
                wall->MarkKvmWnd(t->handle, static_cast<std::int32_t>(q.kvmId), q.source, {});
    }
    reply = StatusAndSource(FinishWallAnswer<WndOpresultIndex>(std::move(entry), response, userLog), q.source);
    CTVKSnapshotMgr::GetInstance().SendSnapshot();
}

// Switches windows to the request's signal (0xB002) or back (0xB003): the
// replaced windows carry the KVM mark and keep the road to go back to.
TVKRESULT SwitchWnd(CWall &wall, const INNER_ONLINE_USER_RESOURCE &user, INNER_REPLACED_WND_PARAM param,
                    std::uint32_t kvmId, std::uint32_t source, bool restore, TreeEntry &entry)
{
    // Has to be read before ReplaceWnd: afterwards the windows show the new signal, and the roads
    // to go back to would be gone.
    std::map<uint32_t, std::list<WND_SPATH_NODE>> before = wall.KvmRestoreRoads();
    std::list<INNER_REPLACED_WND_PARAM> request{std::move(param)};
    const TVKRESULT r = wall.ReplaceWnd(user, request, entry.window);
    // Windows whose replacement failed keep the mark they had, since their picture did not change.
    for (const auto &t : entry.window) {
        if (!t || ResultFailed(t->status))
            continue;
        // Back to the old picture, the window is no longer the KVM system's, so its mark and saved
        // road go.
        if (restore) {
            wall.ReleaseKvmWnd(t->handle);
            continue;
        }
        // The roads are looked up by window handle. A window that is not in the map is marked with
        // an empty road and will be closed, not restored.
        auto it = before.find(t->handle);
        wall.MarkKvmWnd(t->handle, static_cast<std::int32_t>(kvmId), source,
                        it == before.end() ? std::list<WND_SPATH_NODE>{} : it->second);
    }
    return EntryResult(r, entry.window);
}

void OnKvmSwitchWindow(const KvmCall &call, ResponseSlot &response, UserLogSlot &userLog, KvmReply &reply)
{
    KvmWindowRequest q;
    if (!ReadKvmWindowRequest(call.body, call.bytes, q))
        return RefuseBody(response, userLog, reply);
    TreeEntry entry;
    if (std::shared_ptr<CWall> wall = WallByNumber(q.wall, entry)) {
        INNER_REPLACED_WND_PARAM p;
        p.type = WT_DSP;
        p.enableMark = true;
        p.rect = RectOf(q);
        p.handle = GivenWindowId(q.windowId);
        p.spathroad = SignalRoad(q.source);
        // SwitchWnd adds the window results to the entry through the reference and returns the
        // status for the same entry.
        entry.status = SwitchWnd(*wall, *call.user, std::move(p), q.kvmId, q.source, false, entry);
    }
    reply = StatusAndSource(FinishWallAnswer<WndOpResult>(std::move(entry), response, userLog), q.source);
    CTVKSnapshotMgr::GetInstance().SendSnapshot();
}

void OnKvmCloseWindow(const KvmCall &call, ResponseSlot &response, UserLogSlot &userLog, KvmReply &reply)
{
    KvmWindowRequest q;
    if (!ReadKvmWindowRequest(call.body, call.bytes, q))
        return RefuseBody(response, userLog, reply);
    TreeEntry entry;
    if (std::shared_ptr<CWall> wall = WallByNumber(q.wall, entry)) {
        std::uint32_t handle = 0;
        std::int32_t type = 0;
        std::list<WND_SPATH_NODE> saved;
        // There are three outcomes: no matching window counts as success, a window with a saved
        // road is switched back to it, and a window without one is closed.
        if (!wall->FindKvmCloseTarget(q.windowId, RectOf(q), handle, type, saved)) {
            entry.status = MakeMasterResult(kStatusOk); // nothing to close
        } else if (!saved.empty()) {
            // The window shows what it showed before the KVM system took it.
            INNER_REPLACED_WND_PARAM p;
            // The handle and type come from the window that was found, not from the request, which
            // may have named it by its rectangle.
            p.handle = static_cast<std::int32_t>(handle);
            p.type = type;
            // Just the source of each saved node is copied; destination and routing hops of the
            // old road are left out of the request.
            for (const auto &node : saved) {
                WND_SPATH_NODE n;
                n.src.oid = node.src.oid;
                n.src.type = node.src.type;
                p.spathroad.push_back(n);
            }
            // With restore set, the id and source arguments are not used, hence the zeros.
            entry.status = SwitchWnd(*wall, *call.user, std::move(p), 0, 0, true, entry);
        } else {
            WndSelection what;
            // The selection names this one handle, so other windows of the wall are not touched.
            what.ids.insert(handle);
            entry.status = EntryResult(wall->CloseWnd(*call.user, what, false, entry.window), entry.window);
        }
    }
    reply = StatusAndSource(FinishWallAnswer<WndOpResult>(std::move(entry), response, userLog), q.source);
    CTVKSnapshotMgr::GetInstance().SendSnapshot();
}

// Guards g_crossRouter, which SetKvmCrossRouter may replace while requests are running.
std::mutex g_crossLock;
KvmCrossRouter g_crossRouter;

void OnKvmCrossSwitch(const KvmCall &call, ResponseSlot &response, UserLogSlot &userLog, KvmReply &reply)
{
    KvmCrossRequest q;
    if (!ReadKvmCrossRequest(call.body, call.bytes, q))
        return RefuseBody(response, userLog, reply);
    KvmCrossRouter router;
    {
        std::lock_guard lock(g_crossLock);
        // A copy is taken so that the lock is not held while the router works. A router replaced
        // in the meantime still finishes this request.
        router = g_crossRouter;
    }
    // Pointers into q.entries, valid because the vector is not changed after it was read.
    std::vector<const KvmCrossEntry *> failed;
    std::uint32_t lastCode = 0;
    auto *log = NewUserLog<WndLog>(userLog);
    for (const auto &e : q.entries) {
        TreeEntry logEntry;
        TVK_RESOURCE_PTR signal = FindByNumber(RT_SIGNAL, e.signal, IsSignal);
        TVK_RESOURCE_PTR device = FindByNumber(RT_MDEVICE, e.device, IsMDevice);
        bool swapped = false;
        // The numbers are tried as signal and device first, so that reading wins when both orders
        // would fit. The swapped reading counts only if both of its halves are found; otherwise
        // the first lookups stand and choose the error code.
        if (!signal || !device) {
            // The numbers the other way round: a KVM route from the device
            // back to the signal.
            TVK_RESOURCE_PTR swappedDevice = FindByNumber(RT_MDEVICE, e.signal, IsMDevice);
            TVK_RESOURCE_PTR swappedSignal = FindByNumber(RT_SIGNAL, e.device, IsSignal);
            if (swappedDevice && swappedSignal) {
                swapped = true;
                device = swappedDevice;
                signal = swappedSignal;
            }
        }
        TVKRESULT result = MakeMasterResult(kStatusOk);
        if (!signal || !device) {
            // When signal 5 exists and device 9 does not, the code is 0xD83B. A later entry that
            // is not found overwrites the code, so the reply carries that of the last one.
            lastCode = signal ? kCrossSignalOnly : device ? kCrossDeviceOnly : kCrossNeither;
            result = MakeMasterResult(lastCode);
        } else {
            KvmCrossRoute route;
            // Just the value 1 connects; other values disconnect.
            route.connect = e.connect == 1;
            route.kvmRoute = swapped;
            route.kvmId = q.kvmId;
            // The route starts at the entry's first number: the signal normally, the device when
            // the numbers were swapped. The types below have to follow the same choice.
            route.first = swapped ? device->oid : signal->oid;
            route.firstType = swapped ? RT_MDEVICE : RT_SIGNAL;
            route.second = swapped ? signal->oid : device->oid;
            route.secondType = swapped ? RT_SIGNAL : RT_MDEVICE;
            // While no router is set, entries whose numbers were found are answered as not
            // implemented and count as failed.
            result = router ? router(*call.user, route) : MakeMasterResult(kStatusNotImplemented);
        }
        // One failed entry does not stop the rest. A failure of the router is counted here but
        // leaves lastCode alone.
        if (ResultFailed(result))
            failed.push_back(&e);
        logEntry.status = result;
        log->record.push_back(std::move(logEntry));
    }
    // A request without entries is reported as failed, because nothing was switched.
    const TVKRESULT status = MakeMasterResult(failed.empty() && !q.entries.empty() ? 0 : 1);
    log->status = status;
    NewResponse<CmdResultDetail<std::list<svc::WALL_WND_OPRESULT<WndOpResult>>>>(response, status);
    std::vector<std::uint8_t> out;
    // A lookup code takes precedence over the plain flag, since it tells the peer which number was
    // unknown.
    Put32(out, lastCode ? KvmStatusWord(MakeMasterResult(lastCode)) : KvmStatusWord(status));
    Put32(out, q.kvmId);
    Put16(out, q.echo);
    // Fits 16 bits, since the entry count was itself read from a 16-bit field.
    Put16(out, static_cast<std::uint16_t>(failed.size()));
    // Failed entries go back byte for byte, including the byte that is not read. The raw pointers
    // lead into call.body, which has to stay in place until here. With two failures the reply has
    // 12 + 2 * 10 = 32 bytes.
    for (const KvmCrossEntry *e : failed)
        out.insert(out.end(), e->raw, e->raw + kCrossEntryBytes);
    reply = std::move(out);
    CTVKSnapshotMgr::GetInstance().SendSnapshot();
}

void OnKvmMoveWindow(const KvmCall &call, ResponseSlot &response, UserLogSlot &userLog, KvmReply &reply)
{
    KvmWindowRequest q;
    if (!ReadKvmWindowRequest(call.body, call.bytes, q))
        return RefuseBody(response, userLog, reply);
    TreeEntry entry;
    if (std::shared_ptr<CWall> wall = WallByNumber(q.wall, entry)) {
        auto moves = std::make_shared<std::list<INNER_MOVE_WND_PARAM>>(1);
        INNER_MOVE_WND_PARAM &m = moves->front();
        // The id goes on as it came, without the range check that create and switch apply.
        m.handle = q.windowId;
        m.rect = RectOf(q);
        // The road is built from the source number, so a move request names the signal as well as
        // the new place.
        m.spathroad = SignalRoad(q.source);
        entry.status = EntryResult(wall->MoveWnd(*call.user, moves, entry.window), entry.window);
    }
    reply = StatusOnly(FinishWallAnswer<WndOpResult>(std::move(entry), response, userLog));
    CTVKSnapshotMgr::GetInstance().SendSnapshot();
}

void OnKvmSetWindowTop(const KvmCall &call, ResponseSlot &response, UserLogSlot &userLog, KvmReply &reply)
{
    KvmWindowRequest q;
    if (!ReadKvmWindowRequest(call.body, call.bytes, q))
        return RefuseBody(response, userLog, reply);
    // This command's window id stands at offset 8.
    const std::int32_t windowId = static_cast<std::int32_t>(q.source);
    auto *log = NewUserLog<OpLog>(userLog);
    TVKRESULT result = MakeMasterResult(kStatusOk);
    if (std::shared_ptr<CWall> wall = CMultiWall::GetInstance().FindWallByKvmID(q.wall)) {
        // With -1 the list stays empty, and SetWndOption is called without a window named.
        std::list<uint32_t> ids;
        if (windowId != -1)
            ids.push_back(static_cast<uint32_t>(windowId));
        DEVICE_OPTION_VALUE option;
        option.oid = L"WinImageSetTop";
        option.value = L"161";
        result = wall->SetWndOption(*call.user, ids, option, log->record);
        // The call as a whole may succeed while the operation on a single window failed; one such
        // failure makes the command fail.
        for (const auto &op : log->record)
            if (ResultFailed(op.status))
                result = MakeMasterResult(kStatusAnyFailed);
    } else {
        result = MakeMasterResult(kStatusNoWall);
    }
    // Response, log and reply share this flag, so the peer learns success or failure but not the
    // code.
    log->status = Collapsed(result);
    NewResponse<CRespon>(response, log->status);
    reply = StatusOnly(log->status);
    CTVKSnapshotMgr::GetInstance().SendSnapshot();
}

void OnKvmQueryWindows(const KvmCall &call, ResponseSlot &response, UserLogSlot &userLog, KvmReply &reply)
{
    KvmRegionRequest q;
    if (!ReadKvmRegionRequest(call.body, call.bytes, q))
        return RefuseBody(response, userLog, reply);
    // Stays empty for an unknown wall, so the failed reply still has its count field, with 0.
    std::vector<CWall::KvmWndEntry> found;
    TVKRESULT result = MakeMasterResult(kStatusOk);
    if (std::shared_ptr<CWall> wall = CMultiWall::GetInstance().FindWallByKvmID(q.wall))
        found = wall->SelectKvmRegionWnds(CWall::KvmRegion{q.kvmId, q.x, q.y, q.width, q.height, q.flags}, true);
    else
        result = MakeMasterResult(kStatusNoWall);
    // The reply's count is 16-bit: a wall never holds that many windows,
    // but the list is cut there rather than overflow the count.
    if (found.size() > 0xFFFF)
        found.resize(0xFFFF);
    const TVKRESULT status = Collapsed(result);
    // The response lists just the handles as decimal text; the details of the windows go into the
    // binary reply.
    auto *r = NewResponse<CmdResultDetail<std::list<std::wstring>>>(response, status);
    NewUserLog<INNER_USERLOG>(userLog)->status = status;
    std::vector<std::uint8_t> out;
    Put32(out, KvmStatusWord(status));
    // Six bytes of head, status and count, then seven 32-bit fields per window: two windows make 6
    // + 2 * 28 = 62 bytes. The count has to be taken after the list was cut, so that it agrees
    // with the entries that follow.
    Put16(out, static_cast<std::uint16_t>(found.size()));
    for (const auto &w : found) {
        r->record.push_back(shared::DecimalText16(w.handle));
        Put32(out, w.handle);
        Put32(out, static_cast<std::uint32_t>(w.kvmId));
        Put32(out, w.source);
        Put32(out, static_cast<std::uint32_t>(w.rect.left));
        Put32(out, static_cast<std::uint32_t>(w.rect.top));
        Put32(out, w.rect.width);
        Put32(out, w.rect.height);
    }
    reply = std::move(out);
    CTVKSnapshotMgr::GetInstance().SendSnapshot();
}

void OnKvmCloseRegion(const KvmCall &call, ResponseSlot &response, UserLogSlot &userLog, KvmReply &reply)
{
    KvmRegionRequest q;
    if (!ReadKvmRegionRequest(call.body, call.bytes, q))
        return RefuseBody(response, userLog, reply);
    TreeEntry entry;
    if (std::shared_ptr<CWall> wall = WallByNumber(q.wall, entry)) {
        // The region is first turned into window handles, and the close then works on those
        // handles alone.
        WndSelection what;
        // The region always applies here: a close never takes every window.
        for (const auto &w :
             wall->SelectKvmRegionWnds(CWall::KvmRegion{q.kvmId, q.x, q.y, q.width, q.height, q.flags}, false))
            what.ids.insert(w.handle);
        // No window in the region counts as success, and CloseWnd is not called with an empty
        // selection.
        entry.status = what.ids.empty()
                           ? MakeMasterResult(kStatusOk)
                           : EntryResult(wall->CloseWnd(*call.user, what, false, entry.window), entry.window);
    }
    reply = StatusOnly(FinishWallAnswer<WndOpResult>(std::move(entry), response, userLog));
    CTVKSnapshotMgr::GetInstance().SendSnapshot();
}

void OnKvmPtzControl(const KvmCall &call, ResponseSlot &response, UserLogSlot &userLog, KvmReply &reply)
{
    // An empty body is not refused: it gets a default response, and neither a binary reply nor a
    // log entry is set.
    if (call.bytes == 0) {
        NewResponse<CmdResultDetail<std::wstring>>(response);
        return;
    }
    KvmPtzRequest q;
    if (!ReadKvmPtzRequest(call.body, call.bytes, q))
        return RefuseBody(response, userLog, reply);
    devctl::PtzCommand command;
    command.index = -1;
    command.action = q.action;
    command.speed = static_cast<int>(q.first);
    // Just flag 1 keeps the movement going; other values stop it.
    command.stop = q.flag != 1;
    devctl::PtzTarget target;
    target.type = RT_SIGNAL;
    // For an unknown number the signal id stays empty, and the result is left to PTZControl.
    if (TVK_RESOURCE_PTR signal = FindByNumber(RT_SIGNAL, q.signal, IsSignal))
        target.signalId = signal->oid;
    const TVKRESULT result = CPTZControlMgr::GetInstance().PTZControl(command, {target});
    NewResponse<CmdResultDetail<std::wstring>>(response, result);
    NewUserLog<INNER_USERLOG>(userLog)->status = result;
    // The control's result goes out as it is, not collapsed, so the peer sees the module and code
    // of a failure.
    reply = StatusOnly(result);
}

} // namespace

// ---- peers ------------------------------------------------------------------------

OnlineUserPtr KvmPeerUser(const std::string &peerIp, std::uint64_t session, const std::string &peerText,
                          const std::string &localIp)
{
    // Null means that the peer is not served: no account is configured, the address is not listed,
    // or the account does not exist. Addresses are compared as text, so the configured spelling
    // has to match peerIp exactly.
    const KvmPeerConfig &config = PeerConfig();
    if (config.account.empty() || !config.peers.count(peerIp))
        return nullptr;
    // Looked up at each call, unlike the configuration, so a deleted account ends the service for
    // new calls.
    std::shared_ptr<USER_RESOURCE> account = FindUserByName(config.account);
    if (!account)
        return nullptr;
    auto user = std::make_shared<INNER_ONLINE_USER_RESOURCE>(session);
    user->name = account->name;
    user->oid = account->oid;
    FillOnlineUserFromRecord(*user, *account);
    user->client = FromUtf8(peerText);
    user->serverAddress = FromUtf8(localIp);
    // Marks the user as a KVM peer, apart from people who log in with the same account.
    user->kvmServer = true;
    GetCurrentUTCString(user->time);
    // Comes last, when the user's identity and account data are filled in. The peer gets the
    // rights of the configured account, not rights of its own.
    LoadUserRights(*user, CMultiWall::GetInstance(), CTVKResourceMgr::GetInstance());
    return user;
}

// ---- records ----------------------------------------------------------------------

std::uint32_t KvmStatusWord(TVKRESULT result)
{
    // Packs a 64-bit result into 32 bits. The low half is the status, the next byte the module's
    // lowest byte, and the top byte the module's second and third bytes combined by OR. Status
    // 0xD83A of module 0x1012 gives 0x1012D83A.
    const std::uint32_t status = ResultStatus(result);
    // Success is 0 whatever the module says, so a peer can test the word against zero.
    if (status == 0)
        return 0;
    const std::uint32_t module = static_cast<std::uint32_t>(result >> 32);
    return (status & 0xFFFF) | (module & 0xFF) << 16 | (((module >> 8) & 0xFF) | ((module >> 16) & 0xFF)) << 24;
}

bool ReadKvmWindowRequest(const std::uint8_t *body, std::size_t bytes, KvmWindowRequest &out)
{
    // A longer body is accepted and the extra bytes are ignored; a shorter one is refused before a
    // field is read. `out` is left untouched on refusal.
    if (!body || bytes < kWindowRequestBytes)
        return false;
    out.kvmId = U32(body);
    out.wall = U32(body + 4);
    out.source = U32(body + 8);
    out.x = I32(body + 12);
    out.y = I32(body + 16);
    out.width = I32(body + 20);
    out.height = I32(body + 24);
    // The last field, bytes 28 to 31, which is why at least 32 bytes are required.
    out.windowId = I32(body + 28);
    return true;
}

bool ReadKvmRegionRequest(const std::uint8_t *body, std::size_t bytes, KvmRegionRequest &out)
{
    if (!body || bytes < kRegionRequestBytes)
        return false;
    out.kvmId = U32(body);
    out.wall = U32(body + 4);
    out.x = I32(body + 8);
    out.y = I32(body + 12);
    out.width = I32(body + 16);
    out.height = I32(body + 20);
    // The single byte at offset 24, the last of the 25.
    out.flags = body[24];
    return true;
}

bool ReadKvmCrossRequest(const std::uint8_t *body, std::size_t bytes, KvmCrossRequest &out)
{
    if (!body || bytes < kCrossHeadBytes)
        return false;
    // The count comes from the peer, so it is checked against the real length before an entry is
    // read. Three entries need 8 + 3 * 10 = 38 bytes.
    const std::uint16_t count = U16(body + 6);
    if (kCrossHeadBytes + std::uint64_t(count) * kCrossEntryBytes > bytes)
        return false;
    out.kvmId = U32(body);
    out.echo = U16(body + 4);
    // Drops what an earlier use left in `out`, so the entries match the count.
    out.entries.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t *p = body + kCrossHeadBytes + i * kCrossEntryBytes;
        // The last member points into the body instead of copying it, so the entries are valid
        // just as long as the body is.
        out.entries.push_back(KvmCrossEntry{U32(p), U32(p + 4), p[8], p});
    }
    return true;
}

bool ReadKvmPtzRequest(const std::uint8_t *body, std::size_t bytes, KvmPtzRequest &out)
{
    if (!body || bytes < kPtzRequestBytes)
        return false;
    // Starts at offset 4; the first four bytes of the body are not read.
    out.signal = U32(body + 4);
    out.action = U16(body + 8);
    out.first = U32(body + 10);
    out.second = U32(body + 14);
    // Offset 18, the last of the 19 bytes; the fields before it stand without padding, so `first`
    // begins at the odd word offset 10.
    out.flag = body[18];
    return true;
}

std::vector<std::uint8_t> KvmErrorReply(TVKRESULT status) { return StatusOnly(status); }

// Gives null for a code that is not listed, so the caller has to test the result before calling
// it.
KvmHandler FindKvmHandler(std::uint32_t code)
{
    switch (code) {
    case 0xB001: return OnKvmCreateWindow;
    case 0xB002: return OnKvmSwitchWindow;
    case 0xB003: return OnKvmCloseWindow;
    case 0xB004: return OnKvmCrossSwitch;
    case 0xB005: return OnKvmMoveWindow;
    case 0xB006: return OnKvmSetWindowTop;
    case 0xB007: return OnKvmQueryWindows;
    case 0xB008: return OnKvmCloseRegion;
    case 0xC006: return OnKvmPtzControl;
    default: return nullptr;
    }
}

// May be called while requests run: they work on their own copy. An empty router brings back the
// not-implemented answer.
void SetKvmCrossRouter(KvmCrossRouter router)
{
    std::lock_guard lock(g_crossLock);
    g_crossRouter = std::move(router);
}

// ---- 0x3081 -----------------------------------------------------------------------

void OnKvmEvents(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<std::shared_ptr<svc::KVM>> events;
    ReadRecordList(call, [&](svc::Node &record) { svc::xml_read_kvm_list(record, events); });
    auto *r = NewResponse<CRespon>(response);
    auto *log = NewUserLog<OpLog>(userLog);
    // Collects the events meant for the clients, so that they go out as one message after the
    // loop.
    auto message = std::make_shared<MSG_KVM>();
    for (const auto &event : events) {
        if (!event)
            continue;
        // A wall id takes precedence: the wall routes the event itself, and the signal text is not
        // examined.
        if (!event->wallid.empty()) {
            if (std::shared_ptr<CWall> wall = CMultiWall::GetInstance().FindWall(event->wallid))
                r->status = wall->RouteKvmEvent(*event);
            continue;
        }
        r->status = MakeMasterResult(kStatusNoWall);
        const auto at = event->signal.find(L'@');
        const auto hyphen = event->signal.find(L'-');
        // A processor's input has the form processor@number-rest. Without either sign, or with the
        // hyphen before the @, the event goes to the clients instead.
        if (at == std::wstring::npos || hyphen == std::wstring::npos || hyphen < at) {
            // Not a processor's own input: every client hears of the event.
            auto item = std::make_shared<KVM_ITEM>();
            // The fields are copied into a record of its own, because the message is handed to the
            // broadcast while the events belong to this handler.
            item->wallid = event->wallid;
            item->signal = event->signal;
            item->flag = event->flag;
            item->handle = event->handle;
            item->mouseType = event->mouseType;
            item->mouseFlag = event->mouseFlag;
            item->x = event->x;
            item->y = event->y;
            item->mouseWheel = event->mouseWheel;
            item->keyType = event->keyType;
            item->keyCodeType = event->keyCodeType;
            item->keyVirtualCode = event->keyVirtualCode;
            item->keyScanCode = event->keyScanCode;
            item->norCo = event->norCo;
            message->list.push_back(std::move(item));
            continue;
        }
        // For the signal "12@3-1", the processor id is "12" and the handle becomes 3, the text
        // between the two signs. It replaces the handle that the sender gave; text without leading
        // digits gives 0.
        const std::wstring processorId = event->signal.substr(0, at);
        event->handle = static_cast<std::uint32_t>(
            std::wcstoul(event->signal.substr(at + 1, hyphen - at - 1).c_str(), nullptr, 10));
        ControllerPtr controller = CDeviceControllerMgr::GetInstance().GetOrCreateController(processorId, RT_PROCESSOR);
        if (controller) {
            devctl::KVM_DEVICE_COMMAND command;
            command.code = 0x69A3;
            // A bare pointer to an event that `events` owns, so it is valid just while this
            // handler runs.
            command.data = event.get();
            r->status = controller->KvmCommand(command);
        } else {
            // Without a controller for the processor, the event is passed over and reported as
            // success.
            r->status = MakeMasterResult(kStatusOk);
        }
    }
    // Nothing is sent when no event was meant for the clients.
    if (!message->list.empty())
        BroadcastMessage(message);
    // One status covers the whole list, so it reflects the last event that set it, not a sum over
    // the events.
    log->status = r->status;
}

} // namespace qsv::handlers
