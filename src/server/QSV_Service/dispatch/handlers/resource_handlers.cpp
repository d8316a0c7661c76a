// Resource handlers: enumeration by group, page and type, lookups, and the
// changes (add, add-or-replace, modify, delete, move). Changes go through the
// resource manager, which runs each in one database batch and builds the
// change messages; the handler broadcasts them once and leaves one result
// per resource in the user-operation log record.
//
// Changes of user records need the administrator or the users right; the
// manager hands out user records without their password, and the results
// written to the log carry resource headers only.
#include "handlers.h"
#include "device_address.h"

#include "codec_bridge.h"
#include "creator_mgr.h"
#include "device_controller_mgr.h"
#include "service_log.h"
#include "text_p.h"

#include <plexa_http/PercentEncode.h>
#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_HttpClientSDK/HttpClientSDK.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/ParamRecords.h>
#include <QSV_ResourceRecords/RecordCopy.h>
#include <QSV_ResourceRecords/ResourceXml.h>
#include <QSV_ServiceCodecs/ResourceRequests.h>
#include <QSV_Processors/ProcessorMgr.h>

#include "resource_group_handlers.h"
#include "sessions.h"

#include <plexa_os/Secrets.h>
#include <plexa_os/SysCalls.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <iostream>

namespace qsv::handlers {

using OpResultLog = TUSERLOG<OPRESULT_LIST>;
using EnumFailLog = TUSERLOG<std::list<std::unique_ptr<::RESOURCE_OPRESULT>>>;

namespace {

// An answer's lists of this many records or more are freed on a thread of
// their own once the answer has been written: the answer is destroyed before
// its frame goes out, and the profile of a 100,000-signal enumeration showed
// about 20 ms of freeing its records (a dozen texts each) there, with the
// client waiting for bytes that were ready.
constexpr std::size_t kReleaseApartRecords = 4096;

template <class Lists> void ReleaseApart(Lists &lists)
{
    std::size_t records = 0;
    for (const auto &l : lists)
        if (l)
            records += l->entries.size() + l->groups.size();
    if (records < kReleaseApartRecords)
        return;
    try {
        std::thread([owned = std::move(lists)]() mutable { owned.clear(); }).detach();
    } catch (const std::system_error &) {
        // No thread to be had: the lists are freed here, as a short answer's.
    }
}

// The enumeration answers: a CmdResultDetail of typed lists whose records
// are freed apart when there are many.
template <class List> class TypedListsAnswer final : public CmdResultDetail<std::list<std::unique_ptr<List>>> {
public:
    ~TypedListsAnswer() override { ReleaseApart(this->record); }
};

} // namespace

using ListAnswer = TypedListsAnswer<TYPED_RESOURCE_LIST>;

namespace {

constexpr std::int32_t kOutputIpVideo = 3;
constexpr std::int32_t kOutputIpVideo4K = 129;

// Whether the id holds "TVK_DEFAULT". Every record of an enumeration is
// asked, so the search runs inline: the library's search stopped at each
// 'T' of "RT_..." for a call of its own.
bool HasDefaultMark(const TVK_RESOURCE_PTR &r)
{
    static constexpr std::wstring_view kMark = L"TVK_DEFAULT";
    if (!r || r->oid.size() < kMark.size())
        return false;
    const std::wstring_view oid = r->oid;
    for (size_t i = 0, last = oid.size() - kMark.size(); i <= last; ++i)
        if (oid[i] == L'T' && oid[i + 1] == L'V' && oid.substr(i, kMark.size()) == kMark)
            return true;
    return false;
}

// The "record" element of the request, or a null node.
pugi::xml_node RecordOf(const RequestCall &call, svc::Node &root)
{
    if (!LoadRequest(call, root))
        return {};
    return root.element().child("record");
}

// A pad lists modes without their window sets: each mode of the list is
// written with its header, base fields and extras only. The records may be
// shared with the database's cache, so each is replaced by a copy that
// carries the flag.
void OmitModeContents(TVK_RESOURCE_LIST &entries)
{
    for (auto &entry : entries) {
        if (!dynamic_cast<const MODE_RESOURCE *>(entry.get()))
            continue;
        TVK_RESOURCE_PTR copy = CopyOfResource(*entry);
        if (auto mode = std::dynamic_pointer_cast<MODE_RESOURCE>(copy)) {
            mode->contentsOmitted = true;
            entry = std::move(copy);
        }
    }
}

void AddEnumFailure(EnumFailLog &log, TVKRESULT status, const std::wstring &id, int type)
{
    auto f = std::make_unique<::RESOURCE_OPRESULT>();
    f->status = status;
    f->resource.oid = id;
    f->resource.type = type;
    log.record.push_back(std::move(f));
}

// A group of the HTTP video platform: the platform client starts a read of
// it (the whole platform, or one department's signals) and answers with its
// status; the list stays empty, as the content reaches the clients as pushed
// resource messages and through later enumerations of the mirrored groups.
TVKRESULT VideoPlatformResources(const std::wstring &group, TVK_RESOURCE_LIST &list, bool department)
{
    return GetVideoAudioResLst(group, &list, department);
}

// What a change request touches that not every caller may change: user
// accounts (by record or by a group of the user tree), the administrator's
// own record, application commands, walls and devices, and stored
// resources the caller's account does not let it see.
struct ChangeReach {
    explicit ChangeReach(const INNER_ONLINE_USER_RESOURCE *caller) : view(caller) {}
    CallerView view;
    bool users = false;
    bool walls = false; // walls, their mirrors and layouts, and devices (a signal's input is a device's port)
    bool administrator = false;
    bool appCommands = false;
    bool hidden = false;
    bool deviceAddresses = false; // a device's "HostIp", "Port" or control string set or changed
    bool badAddress = false;      // one that is not a bare host or a port number
    bool cameraAddress = false;   // a camera's stream address or credentials set or changed
    // The first value whose masked credential the request would send to
    // another address than the stored one's (MovedMaskedSecret).
    std::wstring movedSecret;
    // A modify may change the caller's own password with his old one (see
    // OwnPasswordOnly); set by the modify handler only.
    bool ownPasswordAllowed = false;
    bool wrongOldPassword = false; // a record's "oldpassword" does not verify
};

bool IsUserId(const std::wstring &id) { return ToLowerAscii(id).rfind(L"rt_user.", 0) == 0; }

// A group of the user tree: the user root, or a stored group whose members
// are users. The stored record decides, not the type the request wrote.
bool IsUserGroup(const std::wstring &id)
{
    if (EqualsNoCase(id, GetRootGroupID(RT_USER)))
        return true;
    auto g = std::dynamic_pointer_cast<GROUP_RESOURCE>(CTVKResourceMgr::GetInstance().FindResource(RT_GROUP, id));
    return g && g->leaf == RT_USER;
}

// The kinds that make up a site's installation: walls and everything of
// them, and every device the master drives. Creating, changing, moving or
// deleting them is administration; using them (windows, modes, switches)
// is not. Temporary window sets and split screens are an operator's
// working state, not the installation.
bool IsInstallationType(int type)
{
    switch (type) {
    case RT_WALL:
    case RT_WALLMIRROR:
        return true;
    case RT_TEMP_WINDOWS:
    case RT_SPLIT_SCREEN:
        return false;
    default:
        return (type >= RT_MATRIX && type <= RT_CREATOR) || type == RT_3RDRESOURCESERVER;
    }
}

// An id of the installation by its form: "<type>.<rest>" of such a type, or
// such a type's root group. A request's type attribute is the client's word;
// the id is checked too, so that a record sent under another type is not
// let through.
bool IsInstallationId(const std::wstring &id)
{
    int root = 0;
    if (IsResRootGroupID(id, &root))
        return IsInstallationType(root);
    const size_t dot = id.find(L'.');
    if (dot == std::wstring::npos || dot == 0)
        return false;
    return IsInstallationType(Str2ResourceType(id.substr(0, dot).c_str()));
}

// A stored group of one of those trees (the stored record decides).
bool IsInstallationGroup(const std::wstring &id)
{
    auto g = std::dynamic_pointer_cast<GROUP_RESOURCE>(CTVKResourceMgr::GetInstance().FindResource(RT_GROUP, id));
    return g && IsInstallationType(g->leaf);
}

// A mode or plan placed on a stored wall the caller's account does not
// see: saving it would reach a wall the account may not use.
bool OnHiddenWall(CallerView &view, const TVK_RESOURCE &r)
{
    std::wstring wall;
    if (const auto *mode = dynamic_cast<const BASE_MODE_RESOURCE *>(&r))
        wall = mode->wallid;
    else if (const auto *plan = dynamic_cast<const PLAN_RESOURCE *>(&r))
        wall = plan->wallid;
    return !wall.empty() && CTVKResourceMgr::GetInstance().FindResource(RT_WALL, wall) && !view.Sees(RT_WALL, wall);
}

constexpr std::int32_t kOutputBrelo = 17;
constexpr std::int32_t kOutputApp = 18;

std::wstring AppCommand(const TVK_RESOURCE_PTR &r)
{
    auto s = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(r);
    if (!s || (s->output != kOutputApp && s->output != kOutputBrelo))
        return {};
    auto it = s->extra.find(L"command");
    return it == s->extra.end() ? std::wstring() : it->second;
}

// An application signal whose command the request sets or changes: the
// stored record's command (if any) differs from the one written.
bool SetsAppCommand(const TVK_RESOURCE_PTR &r)
{
    const std::wstring command = AppCommand(r);
    if (command.empty())
        return false;
    auto stored = CTVKResourceMgr::GetInstance().FindResource(RT_SIGNAL, r->oid);
    return !stored || AppCommand(stored) != command;
}

// The local applications of a mode: every client that applies the mode
// starts them, so they are commands like an application signal's.
const StringMap *LocalApps(const TVK_RESOURCE_PTR &r)
{
    auto m = std::dynamic_pointer_cast<MODE_RESOURCE>(r);
    if (!m)
        return nullptr;
    auto it = m->extra.find(L"Local App");
    return it == m->extra.end() || it->second.empty() ? nullptr : &it->second;
}

// A mode whose local applications the request sets or changes.
bool SetsLocalApps(const TVK_RESOURCE_PTR &r)
{
    const StringMap *apps = LocalApps(r);
    if (!apps)
        return false;
    auto stored = CTVKResourceMgr::GetInstance().GetResource(RT_MODE, r->oid);
    const StringMap *before = stored ? LocalApps(stored) : nullptr;
    return !before || *before != *apps;
}

// The address a device record gives the master to connect to ("HostIp",
// "Port"): whether the request sets or changes it, and whether it is usable.
// Cameras (signals) are left to their operators: the master hands their
// address to processors and opens no connection of its own to it.
void ReachAddress(ChangeReach &reach, const TVK_RESOURCE_PTR &r)
{
    const StringMap *extra = ExtraValuesOf(*r);
    if (!extra)
        return;
    const auto host = extra->find(L"HostIp"), port = extra->find(L"Port");
    if (host != extra->end() && !host->second.empty() && !IsBareHost(host->second))
        reach.badAddress = true;
    // "0" names no port (the GB28181 service's signals carry it): nothing
    // connects to it, as to an empty one.
    if (port != extra->end() && !port->second.empty() && port->second != L"0" && !IsPortText(port->second))
        reach.badAddress = true;
    if (r->type == RT_SIGNAL || (host == extra->end() && port == extra->end()))
        return;
    auto stored = CTVKResourceMgr::GetInstance().FindResource(r->type, r->oid);
    const StringMap *before = stored ? ExtraValuesOf(*stored) : nullptr;
    auto same = [&](const wchar_t *key, StringMap::const_iterator now) {
        if (now == extra->end())
            return true;
        auto was = before ? before->find(key) : StringMap::const_iterator();
        return before && was != before->end() && was->second == now->second;
    };
    if (!same(L"HostIp", host) || !same(L"Port", port))
        reach.deviceAddresses = true;
}

// The control strings of a device record: its own and those of a
// processor's sub-systems, each with its credentials masked (what the master
// connects to, without what it logs in with).
std::vector<std::wstring> MaskedControlStrings(const TVK_RESOURCE &r)
{
    std::vector<std::wstring> out;
    if (const auto *device = dynamic_cast<const BASE_DEVICE_RESOURCE *>(&r))
        out.push_back(MaskTextSecrets(device->ctrlstring));
    if (const auto *processor = dynamic_cast<const BASE_PROCESSOR_RESOURCE *>(&r))
        for (const auto &system : processor->lstdisplaydev)
            out.push_back(MaskTextSecrets(system.ctrlstring));
    return out;
}

// A device's control string names where the master connects to it: a
// request that sets one, or changes one beyond its credentials, stores a
// device address. An empty one names nothing to connect to.
void ReachControlString(ChangeReach &reach, const TVK_RESOURCE_PTR &r)
{
    const std::vector<std::wstring> sent = MaskedControlStrings(*r);
    if (std::all_of(sent.begin(), sent.end(), [](const std::wstring &c) { return c.empty(); }))
        return;
    auto stored = CTVKResourceMgr::GetInstance().FindResource(r->type, r->oid);
    const std::vector<std::wstring> before = stored ? MaskedControlStrings(*stored) : std::vector<std::wstring>{};
    for (size_t i = 0; i < sent.size(); ++i)
        if (!sent[i].empty() && (i >= before.size() || sent[i] != before[i]))
            reach.deviceAddresses = true;
}

// A camera's stream address and the credentials it is opened with are a
// device's: the processors pull the stream from there with them. The values
// of a signal that name them.
bool IsCameraAddressKey(const std::wstring &key)
{
    return EqualsNoCase(key, L"url") || EqualsNoCase(key, L"HostIp") || EqualsNoCase(key, L"Port") ||
           EqualsNoCase(key, L"username") || IsDeviceSecretKey(key);
}

bool IsIpVideoOutput(std::int32_t output) { return output == kOutputIpVideo || output == kOutputIpVideo4K; }

// A signal change that sets or changes a camera's address or credentials
// (a value sent back as answers show it, masked, changes nothing): it takes
// the right a device change takes. A signal counts as a camera when it is
// an IP video signal, before or after the change, or when the value holds
// a credential; any value that holds one counts as an address.
void ReachCameraAddress(ChangeReach &reach, const TVK_RESOURCE_PTR &r)
{
    const auto *signal = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(r.get());
    const StringMap *extra = ExtraValuesOf(*r);
    if (!signal || !extra)
        return;
    auto stored = CTVKResourceMgr::GetInstance().FindResource(r->type, r->oid);
    const auto *storedSignal = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(stored.get());
    const StringMap *before = stored ? ExtraValuesOf(*stored) : nullptr;
    const bool camera = IsIpVideoOutput(signal->output) || (storedSignal && IsIpVideoOutput(storedSignal->output));
    std::set<std::wstring> keys;
    for (const auto *values : {extra, before})
        if (values)
            for (const auto &[key, value] : *values)
                if (IsCameraAddressKey(key) || TextHoldsSecret(value) || TextHoldsMaskedSecret(value))
                    keys.insert(key);
    for (const auto &key : keys) {
        auto nowIt = extra->find(key);
        const std::wstring now = nowIt == extra->end() ? std::wstring() : nowIt->second;
        auto wasIt = before ? before->find(key) : StringMap::const_iterator();
        const std::wstring was = before && wasIt != before->end() ? wasIt->second : std::wstring();
        const bool unchanged = now == was || (!now.empty() && now == MaskedExtraValue(key, was)) ||
                               (IsDeviceSecretKey(key) && IsSecretMask(now));
        if (unchanged)
            continue;
        if (camera || IsDeviceSecretKey(key) || TextHoldsSecret(now) || TextHoldsSecret(was) ||
            TextHoldsMaskedSecret(now))
            reach.cameraAddress = true;
    }
}

// A masked credential goes back only to the address it was stored for.
void ReachMaskedSecrets(ChangeReach &reach, const TVK_RESOURCE_PTR &r)
{
    if (!reach.movedSecret.empty())
        return;
    auto stored = CTVKResourceMgr::GetInstance().FindResource(r->type, r->oid);
    reach.movedSecret = MovedMaskedSecret(*r, stored.get());
}

// The old password a user record carries verifies against the stored hash
// of the account with that id. No stored account, or no hash, verifies
// nothing. The check is constant time (VerifyPassword).
bool OldPasswordVerifies(const USER_RESOURCE &u)
{
    auto stored = CTVKResourceMgr::GetInstance().FindResource(RT_USER, u.oid);
    std::wstring hash;
    if (!stored || !CTVKResourceMgr::GetInstance().GetUserPasswordHash(stored->name, hash) || hash.empty())
        return false;
    return plexa::os::VerifyPassword(ToUtf8(u.oldpassword), ToUtf8(hash));
}

// A caller's change of his own account that changes nothing but the
// password, with an old password that verified: the one user change a
// caller without "admin-users" may make. Every other field must equal the
// stored record's.
bool OwnPasswordOnly(const ChangeReach &reach, const USER_RESOURCE &u)
{
    const INNER_ONLINE_USER_RESOURCE *caller = reach.view.Caller();
    if (!reach.ownPasswordAllowed || !caller || u.oldpassword.empty() || u.password.empty() ||
        !EqualsNoCase(u.oid, caller->oid))
        return false;
    auto stored =
        std::dynamic_pointer_cast<BASE_USER_RESOURCE>(CTVKResourceMgr::GetInstance().FindResource(RT_USER, u.oid));
    return stored && stored->name == u.name && stored->priority == u.priority && stored->allowrepeat == u.allowrepeat &&
           stored->permission == u.permission && stored->extra == u.extra && stored->walloption == u.walloption &&
           stored->signaloption == u.signaloption && stored->modeoption == u.modeoption &&
           stored->planoption == u.planoption && stored->mdeviceoption == u.mdeviceoption;
}

// A user record's "oldpassword": checked, then dropped, so it is never
// stored, answered or pushed. True when the record changes only the
// caller's own password (OwnPasswordOnly). Only the caller's own account's
// old password is checked: for another account the answer would tell
// whether a guess of that account's password was right (a wrong one was
// refused as such, a right one for want of the right), so there the old
// password is dropped unchecked and the record counts as a change of users.
bool ReachOldPassword(ChangeReach &reach, TVK_RESOURCE &r)
{
    auto *u = dynamic_cast<USER_RESOURCE *>(&r);
    if (!u || u->oldpassword.empty())
        return false;
    bool own = false;
    const INNER_ONLINE_USER_RESOURCE *caller = reach.view.Caller();
    if (!caller || !EqualsNoCase(u->oid, caller->oid))
        ; // not the caller's own account: nothing is checked
    else if (!OldPasswordVerifies(*u))
        reach.wrongOldPassword = true;
    else
        own = OwnPasswordOnly(reach, *u);
    std::fill(u->oldpassword.begin(), u->oldpassword.end(), L'\0');
    u->oldpassword.clear();
    return own;
}

// `listType` is the type the request gives a list of records (0 when none).
void Reach(ChangeReach &reach, int listType, const TVK_RESOURCE_LIST &records)
{
    bool onlyOwnPasswords = !records.empty();
    for (const auto &r : records) {
        if (!r)
            continue;
        if (r->type == RT_USER || IsUserId(r->oid)) {
            if (!ReachOldPassword(reach, *r)) {
                reach.users = true;
                onlyOwnPasswords = false;
            }
            reach.administrator = reach.administrator || EqualsNoCase(r->oid, L"RT_USER.admin");
        } else {
            onlyOwnPasswords = false;
        }
        if (r->type == RT_GROUP && IsUserGroup(r->oid))
            reach.users = true;
        if (IsInstallationType(r->type) || IsInstallationId(r->oid) ||
            (r->type == RT_GROUP && IsInstallationGroup(r->oid)))
            reach.walls = true;
        if (OnHiddenWall(reach.view, *r))
            reach.hidden = true;
        if (r->type == RT_SIGNAL && SetsAppCommand(r))
            reach.appCommands = true;
        if (r->type == RT_MODE && SetsLocalApps(r))
            reach.appCommands = true;
        ReachAddress(reach, r);
        ReachControlString(reach, r);
        ReachCameraAddress(reach, r);
        ReachMaskedSecrets(reach, r);
        if (!reach.view.Sees(r->type, r->oid) && CTVKResourceMgr::GetInstance().FindResource(r->type, r->oid))
            reach.hidden = true;
    }
    if (listType == RT_USER && !onlyOwnPasswords)
        reach.users = true;
    if (IsInstallationType(listType) && !records.empty())
        reach.walls = true;
}

// The one check of rights every change handler makes before it changes
// anything; true when the request was refused (and answered).
bool RefuseChange(const RequestCall &call, const ChangeReach &reach, ResponseSlot &response, UserLogSlot &userLog)
{
    const INNER_ONLINE_USER_RESOURCE *caller = call.user.get();
    const wchar_t *why = nullptr;
    if (reach.wrongOldPassword) {
        // Counts for the address like a failed login, so the old-password
        // check cannot be used to guess passwords faster than a login.
        const std::wstring &client = caller ? caller->client : std::wstring();
        const size_t colon = client.rfind(L':');
        SetCurrentReplyDelay(CLoginThrottle::GetInstance().Failure(ToUtf8(client.substr(0, colon))));
        why = L"the old password is wrong";
    } else if (reach.hidden)
        why = L"not allowed to change a resource the account does not see";
    else if (reach.administrator && !IsAdministrator(caller))
        why = L"only the administrator changes the administrator's record";
    else if (reach.appCommands && !IsAdministrator(caller))
        why = L"only the administrator sets application commands";
    else if (reach.users && !MayAdminister(caller, RIGHT_ADMIN_USERS))
        why = L"not allowed to change users";
    else if (reach.walls && !MayAdminister(caller, RIGHT_ADMIN_DEVICES))
        why = L"not allowed to change walls or devices";
    else if (reach.deviceAddresses && !MayAdminister(caller, RIGHT_ADMIN_DEVICES))
        why = L"not allowed to store device addresses";
    else if (reach.cameraAddress && !MayAdminister(caller, RIGHT_ADMIN_DEVICES))
        why = L"not allowed to change a camera's address or credentials";
    if (!why && !reach.movedSecret.empty()) {
        AnswerStatus(response, &userLog, MakeMasterResult(kStatusNotAllowed),
                     L"the masked credential of \"" + reach.movedSecret +
                         L"\" is kept only for the address it was stored with: type the credential anew to "
                         L"send it to another address");
        return true;
    }
    if (!why && reach.badAddress) {
        AnswerStatus(response, &userLog, MakeMasterResult(kResInvalidRequest),
                     L"\"HostIp\" must be a bare host name or address and \"Port\" a port number");
        return true;
    }
    if (!why)
        return false;
    AnswerStatus(response, &userLog, MakeMasterResult(kStatusNotAllowed), why);
    return true;
}

// The opening every change handler goes through: the request's "record"
// (a request without one is answered as invalid), the records it names
// (`read` fills the reach), then the rights those records need. False when
// the request was answered and the handler only returns.
template <class Read>
bool OpenChange(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog, Read &&read)
{
    if (!call.user) {
        AnswerStatus(response, &userLog, MakeMasterResult(kStatusNotAllowed), L"no user");
        return false;
    }
    svc::Node root;
    pugi::xml_node record = RecordOf(call, root);
    if (!record) {
        AnswerStatus(response, &userLog, MakeMasterResult(kResInvalidRequest), L"no record in the request");
        return false;
    }
    ChangeReach reach(call.user.get());
    read(record, reach);
    return !RefuseChange(call, reach, response, userLog);
}

// The sessions of users whose records were deleted or changed follow the
// change (called only for changes that reach users: the stale check reads
// the stored password of every message session's account): the sessions of every account that is no longer stored close
// (whether the request named the account or a group above it), a changed
// password, priority, option or permission set closes them with the
// matching reason, so that no session keeps rights its account lost. The
// session `caller` (the one whose request changed the records) is kept when
// it changed only its own account's password: it holds the new one, and
// its answer must reach it.
void FollowUserChanges(const OPRESULT_LIST &results, bool deleted, std::uint64_t caller = 0)
{
    auto &mgr = CTVKResourceMgr::GetInstance();
    if (deleted) {
        std::vector<std::wstring> gone;
        for (const auto &u : CTVKReqDispatcher::GetInstance().OnlineUsers())
            if (u && !u->oid.empty() && !mgr.FindResource(RT_USER, u->oid))
                gone.push_back(u->oid);
        if (!gone.empty())
            CTVKReqDispatcher::GetInstance().OnUsersDeleted(gone);
        CTVKReqDispatcher::GetInstance().CloseStaleMessageSessions();
        return;
    }
    std::vector<CTVKReqDispatcher::UserChange> changed;
    for (const auto &r : results) {
        if (!r || r->status != 0 || !r->record || r->record->type != RT_USER)
            continue;
        auto u = std::dynamic_pointer_cast<USER_RESOURCE>(
            CTVKResourceMgr::GetInstance().FindResource(RT_USER, r->record->oid));
        if (!u)
            continue;
        CTVKReqDispatcher::UserChange c;
        c.name = u->name;
        std::wstring hash;
        if (CTVKResourceMgr::GetInstance().GetUserPasswordHash(u->name, hash))
            c.passwordHash = ToUtf8(hash);
        c.priority = u->priority;
        c.walloption = u->walloption;
        c.signaloption = u->signaloption;
        c.modeoption = u->modeoption;
        c.planoption = u->planoption;
        c.mdeviceoption = u->mdeviceoption;
        c.permissions = u->permission;
        changed.push_back(std::move(c));
    }
    if (!changed.empty())
        CTVKReqDispatcher::GetInstance().OnUsersModified(changed, caller);
    CTVKReqDispatcher::GetInstance().CloseStaleMessageSessions();
}

TVKRESULT SomeFailed(bool failed) { return MakeMasterResult(failed ? 1 : kStatusOk); }

void Finish(OpResultLog &log, ResponseSlot &response, TVKMSG_LIST &messages, TVKRESULT status)
{
    BroadcastMessages(messages);
    log.status = status;
    NewResponse<CRespon>(response, status);
}

// A wall's colour-temperature plan is stored under the wall's own id; when
// the first resource of a delete goes, its plan goes too. The plan's rows
// are not announced: no client lists plans as resources.
// A colour-temperature plan is stored under its wall's id: every wall the
// delete removed takes its plan with it, so no rows stay behind for a later
// wall of the same id. The first record's plan goes whatever its type.
void DeleteColourPlanOfResource(const std::wstring &userId, const TVK_RESOURCE_LIST &records)
{
    TVK_RESOURCE_LIST plans;
    std::set<std::wstring> seen;
    for (const auto &record : records) {
        const bool first = &record == &records.front();
        if (!record || record->oid.empty() || (!first && record->type != RT_WALL) || !seen.insert(record->oid).second)
            continue;
        auto plan = std::make_shared<LED_COLORTEMPERATUE_PLAN>();
        plan->type = RT_SENDBOXCOLORTEMPRATURE;
        plan->oid = record->oid;
        plans.push_back(std::move(plan));
    }
    if (plans.empty())
        return;
    OPRESULT_LIST scratch;
    TVKMSG_LIST dropped;
    CTVKResourceMgr::GetInstance().DeleteResource(userId, plans, scratch, dropped, {});
}

std::string PercentEncode(const std::wstring &text)
{
    return plexa::http::PercentEncode(ToUtf8(text));
}

std::wstring ExtraValue(const SIGNAL_RESOURCE &s, const wchar_t *key)
{
    auto it = s.extra.find(key);
    return it == s.extra.end() ? std::wstring() : it->second;
}

} // namespace

// The stream address of an IP camera from its extra values. Empty with
// status 0 when the camera's values are incomplete (nothing is pushed);
// an error when the address would not fit its 255 characters.
TVKRESULT BuildCameraStreamUrl(const SIGNAL_RESOURCE &s, std::string &url)
{
    url.clear();
    const std::wstring company = ExtraValue(s, L"company");
    std::wstring password = ExtraValue(s, L"passwd");
    if (password.empty())
        password = ExtraValue(s, L"password");
    const std::wstring user = ExtraValue(s, L"username"), host = ExtraValue(s, L"HostIp"),
                       port = ExtraValue(s, L"Port");
    const char *suffix = nullptr;
    if (company == L"20001")
        suffix = "/h264/ch1/sub/av_stream";
    else if (company == L"20002")
        suffix = "/cam/realmonitor?channel=1&subtype=1";
    else if (company == L"20003")
        suffix = "/media/video2";
    if (!company.empty() && (user.empty() || password.empty() || host.empty() || port.empty()))
        return MakeMasterResult(kStatusOk);
    std::string address;
    if (suffix)
        address = "rtsp://" + PercentEncode(user) + ":" + PercentEncode(password) + "@" + ToUtf8(host) + ":" +
                  ToUtf8(port) + suffix;
    else
        address = ToUtf8(ExtraValue(s, L"url"));
    if (address.size() > 255)
        return MakeMasterResult(kResInvalidRequest);
    url = std::move(address);
    return MakeMasterResult(kStatusOk);
}

namespace {

// Checks the stream address of every IP camera of the list before anything
// is stored: a camera whose address cannot be built leaves the list with a
// failed result of its own, so that it is neither saved nor answered as a
// failure after it was saved. The processors are told the address by the
// processor manager, which this build lacks.
bool DropBadCameraUrls(TVK_RESOURCE_LIST &records, OPRESULT_LIST &results)
{
    bool failed = false;
    for (auto it = records.begin(); it != records.end();) {
        auto s = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(*it);
        std::string url;
        TVKRESULT status = MakeMasterResult(kStatusOk);
        if (s && s->output == kOutputIpVideo)
            status = BuildCameraStreamUrl(*s, url);
        if (!ResultFailed(status)) {
            ++it;
            continue;
        }
        auto res = std::make_unique<RESOURCE_SHARED_PTR_OPRESULT>();
        res->SetCode(status);
        res->record = *it;
        results.push_back(std::move(res));
        failed = true;
        it = records.erase(it);
    }
    return failed;
}

} // namespace

namespace {

const SPATH_HEADWATER *FirstUpstream(const SPATH_INPUT_DYNAMIC &port)
{
    return port.headwater.empty() ? nullptr : &port.headwater.front();
}

// The record as a signal, or null. The two signal forms are told by their
// type first: a dynamic_cast compares the classes' names along the way and
// cost more of a 100,000-signal list than the marking itself.
BASE_SIGNAL_RESOURCE *AsSignal(TVK_RESOURCE *r)
{
    if (!r)
        return nullptr;
    const std::type_info &type = typeid(*r);
    if (type == typeid(SIGNAL_RESOURCE))
        return static_cast<SIGNAL_RESOURCE *>(r);
    if (type == typeid(BASE_SIGNAL_RESOURCE))
        return static_cast<BASE_SIGNAL_RESOURCE *>(r);
    return dynamic_cast<BASE_SIGNAL_RESOURCE *>(r);
}

// What the matrices' inputs take: a signal's matrix input, its first port
// on a matrix, the last matrix that has one deciding (the order the
// matrices are read in).
struct MatrixWiring {
    std::unordered_map<std::wstring, int> inputOf;

    explicit MatrixWiring(const TVK_RESOURCE_LIST &matrices)
    {
        std::unordered_map<std::wstring, int> inThisMatrix;
        for (const auto &m : matrices) {
            auto *matrix = dynamic_cast<const MDEVICE_RESOURCE *>(m.get());
            if (!matrix)
                continue;
            inThisMatrix.clear();
            for (size_t i = 0; i < matrix->inport.size(); ++i)
                if (const SPATH_HEADWATER *h = FirstUpstream(matrix->inport[i]))
                    inThisMatrix.try_emplace(h->oid, static_cast<int>(i) + 1);
            for (auto &[oid, input] : inThisMatrix)
                inputOf.insert_or_assign(oid, input);
        }
    }
};

// What the processors' inputs take first: IP cameras by id, matrix inputs
// by number.
struct ProcessorWiring {
    std::unordered_set<std::wstring> signals;
    std::unordered_set<std::int32_t> channels;

    explicit ProcessorWiring(const TVK_RESOURCE_LIST &processors)
    {
        for (const auto &p : processors)
            if (auto *proc = dynamic_cast<const PROCESSOR_RESOURCE *>(p.get()))
                for (const auto &port : proc->inport)
                    if (const SPATH_HEADWATER *h = FirstUpstream(port)) {
                        channels.insert(h->channel);
                        if (h->type == RT_SIGNAL)
                            signals.insert(h->oid);
                    }
    }
};

// The tables of the last list the manager shared: while it hands out the
// same list (nothing changed since it was read), every request looks in the
// same tables, built once. Read-only once built; any number of requests
// share them.
template <class Wiring> class SharedWiring {
public:
    std::shared_ptr<const Wiring> Of(const std::shared_ptr<const TVK_RESOURCE_LIST> &records)
    {
        {
            std::lock_guard lock(lock_);
            if (from_ == records && wiring_)
                return wiring_;
        }
        auto wiring = std::make_shared<const Wiring>(*records);
        std::lock_guard lock(lock_);
        from_ = records;
        wiring_ = wiring;
        return wiring;
    }

private:
    std::mutex lock_;
    std::shared_ptr<const TVK_RESOURCE_LIST> from_;
    std::shared_ptr<const Wiring> wiring_;
};

SharedWiring<MatrixWiring> &MatrixWirings()
{
    static SharedWiring<MatrixWiring> wirings;
    return wirings;
}

SharedWiring<ProcessorWiring> &ProcessorWirings()
{
    static SharedWiring<ProcessorWiring> wirings;
    return wirings;
}

// MarkSignalPreview one record at a time, so that an enumeration can mark
// its signals in the same pass that drops its default entries: each pass
// over 100,000 records fetches them from memory again.
class SignalPreviewMarker {
public:
    SignalPreviewMarker(const INNER_ONLINE_USER_RESOURCE *requester, bool ownRecords)
        : requester_(requester), ownRecords_(ownRecords)
    {
    }

    void Mark(TVK_RESOURCE_PTR &entry)
    {
        BASE_SIGNAL_RESOURCE *signal = AsSignal(entry.get());
        if (!signal)
            return;
        bool preview = false;
        if (signal->output == kOutputIpVideo) {
            ReadProcessors();
            preview = processors_->signals.count(signal->oid) != 0;
        } else {
            ReadMatrices();
            auto wired = matrices_->inputOf.find(signal->oid);
            if (wired != matrices_->inputOf.end()) {
                ReadProcessors();
                preview = processors_->channels.count(wired->second) != 0;
            }
        }
        if (signal->bPreview == preview)
            return;
        if (!ownRecords_) {
            std::shared_ptr<BASE_SIGNAL_RESOURCE> copy;
            if (typeid(*signal) == typeid(SIGNAL_RESOURCE))
                copy = std::make_shared<SIGNAL_RESOURCE>(*static_cast<SIGNAL_RESOURCE *>(signal));
            else if (typeid(*signal) == typeid(BASE_SIGNAL_RESOURCE))
                copy = std::make_shared<BASE_SIGNAL_RESOURCE>(*signal);
            else
                return;
            signal = copy.get();
            entry = std::move(copy);
        }
        signal->bPreview = preview;
    }

private:
    // A list whose matrices or processors cannot be read cannot say which
    // signals can be previewed: it fails instead of going out marked wrong.
    static std::shared_ptr<const TVK_RESOURCE_LIST> Read(const INNER_ONLINE_USER_RESOURCE *requester, int type)
    {
        TVKRESULT r = 0;
        auto list = CTVKResourceMgr::GetInstance().EnumResourceShared(requester, type, &r);
        if (ResultFailed(r))
            throw std::runtime_error(type == RT_MATRIX ? "the matrices could not be read"
                                                       : "the processors could not be read");
        return list;
    }
    void ReadMatrices()
    {
        if (!matrices_)
            matrices_ = MatrixWirings().Of(Read(requester_, RT_MATRIX));
    }
    void ReadProcessors()
    {
        if (!processors_)
            processors_ = ProcessorWirings().Of(Read(requester_, RT_PROCESSOR));
    }

    const INNER_ONLINE_USER_RESOURCE *requester_ = nullptr;
    bool ownRecords_ = false;
    std::shared_ptr<const MatrixWiring> matrices_;
    std::shared_ptr<const ProcessorWiring> processors_;
};

} // namespace

// Whether each signal of the list can be shown as a preview: an IP camera
// when some processor input takes it directly, any other signal when some
// processor input takes the matrix input the signal is wired to. Records
// the manager handed out are shared: a signal is copied before it is marked
// unless `ownRecords` says the list is the caller's own.
//
// The matrices and processors are asked for only when a signal of the list
// needs them: matrices for a signal that is not an IP camera, processors
// once some signal has something to look for in their inputs. The manager
// reads them from the database again only when a change was made since its
// last read (a change of their ports shows at once), and what their ports
// take is put in tables once per list read: looking through every port of
// every matrix for each signal made a list of 100,000 signals cost signals
// times ports, and reading the matrix table cost every list a read of its
// own.
void MarkSignalPreview(const INNER_ONLINE_USER_RESOURCE *requester, TVK_RESOURCE_LIST &signals, bool ownRecords)
{
    SignalPreviewMarker marker(requester, ownRecords);
    for (auto &entry : signals)
        marker.Mark(entry);
}

// ---- enumeration ---------------------------------------------------------------

namespace {

// Full records a group's detail list is read and written by at a time.
constexpr std::size_t kDetailPageRecords = 1024;
// Full pages between two returns of freed heap while a long list is written.
constexpr std::size_t kTrimEveryPages = 4;

// An answer of enumeration lists, one per request in the order asked: each a
// list read whole, or one read in pages as it is written (by Write).
template <typename List, typename PagedT, void (*Write)(rr::Out, const PagedT &)>
class PagedListsAnswer final : public CRespon {
public:
    using Paged = PagedT;
    struct Entry {
        std::unique_ptr<List> whole;
        Paged paged;
    };

    ~PagedListsAnswer() override
    {
        std::list<std::unique_ptr<List>> lists;
        for (auto &e : entries)
            if (e.whole)
                lists.push_back(std::move(e.whole));
        ReleaseApart(lists);
    }

    std::list<Entry> entries;

protected:
    void WriteRecord(rr::Out response) const override
    {
        rr::Out record = response.append_child("record");
        for (const Entry &e : entries)
            record.Record("item", [&](rr::Out item) {
                if (e.whole)
                    xml_write_record_any(item, *e.whole);
                else
                    Write(item, e.paged);
            });
    }
    size_t SizeHint() const override
    {
        size_t n = 256 + 16;
        for (const Entry &e : entries)
            n += e.whole ? rr::SizeHintOf(*e.whole) : 64;
        return n;
    }
};

// The answer to an enumeration by group: a list per request, in the order
// asked. A detail list is read from the database while the answer is
// written, a page at a time, each page written and let go before the next
// is read: a group of thousands of full records (a registered platform's
// catalogue) is never held whole beside its text. Its pages are filtered
// and stripped by the resource manager and marked for preview as a list
// read whole is, and the text is the same.
struct PagedGroupList {
    std::wstring groupid;
    int type = 0; // the type asked for
    OnlineUserPtr user;
};

void WritePagedGroupList(rr::Out item, const PagedGroupList &p)
{
    xml_write_tresource_list_with_group_in_pages(
        item, p.groupid, true, [&](const ResourcePageWriter &write, TVK_RESOURCE_LIST &groups) {
            int type = p.type;
            SignalPreviewMarker marker(p.user.get(), false);
            std::size_t fullPages = 0;
            const TVKRESULT read = CTVKResourceMgr::GetInstance().EnumResourceByGroupInPages(
                p.user.get(), p.groupid, type, groups, true, kDetailPageRecords,
                [&](TVK_RESOURCE_LIST &page, int leafType) {
                    // A list of more than a page is an answer of MiBs,
                    // whose frame is a mapping of its own that cannot
                    // take up heap freed beside it (a catalogue's intake
                    // on the other workers frees tens of MiB that the
                    // keep-alive timer gives back only seconds later):
                    // that heap is given back before the frame grows,
                    // and again every few pages while it does.
                    if (page.size() >= kDetailPageRecords && fullPages++ % kTrimEveryPages == 0)
                        plexa::os::TrimHeap();
                    if (leafType == RT_SIGNAL)
                        for (auto &entry : page)
                            marker.Mark(entry);
                    write(page, leafType);
                });
            if (ResultFailed(read))
                throw std::runtime_error("a group's list could not be read whole");
            if (p.groupid == L"RT_MODE.ROOT.ID" || p.groupid == L"RT_SIGNAL.ROOT.ID")
                groups.remove_if(
                    [](const TVK_RESOURCE_PTR &g) { return g && g->type == RT_GROUP && HasDefaultMark(g); });
            return type;
        });
}

using GroupListAnswer = PagedListsAnswer<TYPED_RESOURCE_LIST_WITH_GROUP, PagedGroupList, WritePagedGroupList>;

} // namespace

void OnEnumResourceByGroup(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<svc::ENUM_RESOURCE_BY_GROUP> requests;
    svc::Node root;
    if (pugi::xml_node record = RecordOf(call, root)) {
        svc::Node n(record, 1);
        svc::xml_read_enum_by_group_list(n, requests);
    }
    if (RefuseTooManyItems(requests.size(), response, userLog))
        return;
    auto *log = NewUserLog<EnumFailLog>(userLog);
    auto *r = NewResponse<GroupListAnswer>(response);
    auto &mgr = CTVKResourceMgr::GetInstance();
    for (const auto &e : requests) {
        auto list = std::make_unique<TYPED_RESOURCE_LIST_WITH_GROUP>();
        std::wstring group = e.groupid;
        if (group.empty()) {
            const wchar_t *rootId = GetRootGroupID(e.type);
            group = rootId ? rootId : L"";
        }
        list->groupid = group;
        const bool platform = group.find(L"VORLA") != std::wstring::npos && group.find(L"####") != std::wstring::npos;
        if (e.detail && !platform) {
            r->entries.push_back({nullptr, {group, e.type, call.user}});
            continue;
        }
        TVKRESULT status;
        if (platform) {
            std::wstring rest = group.substr(0, group.size() >= 4 ? group.size() - 4 : 0);
            std::wstring key = rest;
            bool department = false;
            if (rest.find(L"ROOT") == std::wstring::npos) {
                size_t last = rest.find_last_of(L"VORLA");
                key = last == std::wstring::npos || last + 2 > rest.size() ? std::wstring() : rest.substr(last + 2);
                department = true;
            }
            status = VideoPlatformResources(key, list->entries, department);
            list->type = e.type;
        } else {
            int type = e.type;
            status = mgr.EnumResourceByGroup(call.user.get(), group, list->entries, type, list->groups, e.detail);
            list->type = type;
            // A group the database cannot read fails the answer, as a type's
            // list does, never success with a short or empty list.
            if (ResultFailed(status))
                throw std::runtime_error("the database could not read the group's list");
        }
        if (ResultFailed(status)) {
            AddEnumFailure(*log, status, group, RT_GROUP);
            continue;
        }
        if (group == L"RT_MODE.ROOT.ID" || group == L"RT_SIGNAL.ROOT.ID")
            list->groups.remove_if(
                [](const TVK_RESOURCE_PTR &g) { return g && g->type == RT_GROUP && HasDefaultMark(g); });
        if (list->type == RT_SIGNAL)
            MarkSignalPreview(call.user.get(), list->entries, false);
        list->detail = e.detail;
        r->entries.push_back({std::move(list), {}});
    }
    log->status = r->status = SomeFailed(!log->record.empty());
}

namespace {

// The answer to an enumeration by type: a list per request, in the order
// asked. Every list, brief or detailed, is read from the database while the
// answer is written, a page at a time, as a group's detail list is: the
// records of a type of thousands (a registered platform's cameras, a site's
// signals) are never held whole beside their text. Read whole, a brief list
// of 100,000 signals grew the heap by its records on every request and went
// to ranged readers whose slowest share, on a machine busy with other work,
// set the answer's time. Each page is filtered, marked for preview and
// written as the list read whole is, and the text is the same.
struct PagedTypeList {
    int type = 0;
    bool isPad = false;
    bool detail = true;
    OnlineUserPtr user;
};

void WritePagedTypeList(rr::Out item, const PagedTypeList &p)
{
    xml_write_tresource_list_in_pages(item, p.detail, [&](const ResourcePageWriter &write, TVK_RESOURCE_LIST &) {
        SignalPreviewMarker marker(p.user.get(), false);
        std::size_t fullPages = 0;
        auto hand = [&](TVK_RESOURCE_LIST &page) {
            // Heap freed beside a growing frame of MiBs is given back
            // before it grows, and every few pages while it does (as
            // for a group's list).
            if (page.size() >= kDetailPageRecords && fullPages++ % kTrimEveryPages == 0)
                plexa::os::TrimHeap();
            if (p.isPad && p.type == RT_MODE && p.detail)
                OmitModeContents(page);
            page.remove_if(HasDefaultMark);
            if (p.type == RT_SIGNAL)
                for (auto &entry : page)
                    marker.Mark(entry);
            if (!page.empty())
                write(page, p.type);
        };
        if (ResultFailed(CTVKResourceMgr::GetInstance().EnumResourceInPages(p.user.get(), p.type, p.detail,
                                                                            kDetailPageRecords, hand)))
            throw std::runtime_error("a list of a type could not be read whole");
        // The devices' own nodes, which only their controllers know of.
        TVK_RESOURCE_LIST nodes;
        CDeviceControllerMgr::GetInstance().AddControllerResources(p.type, nodes);
        hand(nodes);
        return p.type;
    });
}

using TypeListAnswer = PagedListsAnswer<TYPED_RESOURCE_LIST, PagedTypeList, WritePagedTypeList>;

} // namespace

void OnEnumAllResource(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<svc::ENUM_RESOURCE_BY_TYPE> requests;
    svc::Node root;
    if (pugi::xml_node record = RecordOf(call, root)) {
        svc::Node n(record, 1);
        svc::xml_read_enum_by_type_list(n, requests);
    }
    if (RefuseTooManyItems(requests.size(), response, userLog))
        return;
    auto *log = NewUserLog<EnumFailLog>(userLog);
    auto *r = NewResponse<TypeListAnswer>(response);
    for (const auto &e : requests)
        r->entries.push_back({nullptr, {e.type, e.isPad, e.detail, call.user}});
    log->status = r->status = SomeFailed(!log->record.empty());
}

void OnEnumResourceByBatch(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<svc::ENUM_RESOURCE_BY_BATCH> requests;
    svc::Node root;
    if (pugi::xml_node record = RecordOf(call, root)) {
        svc::Node n(record, 1);
        svc::xml_read_enum_by_batch_list(n, requests);
    }
    if (RefuseTooManyItems(requests.size(), response, userLog))
        return;
    NewUserLog<EnumFailLog>(userLog);
    auto *r = NewResponse<ListAnswer>(response);
    auto &mgr = CTVKResourceMgr::GetInstance();
    for (const auto &e : requests) {
        if (e.type == 0)
            continue;
        auto list = std::make_unique<TYPED_RESOURCE_LIST>();
        list->type = e.type;
        list->detail = e.detail;
        // A page in name order after (or, with `lower`, before) the name
        // `begin`, as the clients page through a type.
        // A short page would tell the client it reached the end of the type.
        if (ResultFailed(mgr.EnumResourceByBatch(call.user.get(), e.type, e.begin, e.lower, e.count, e.detail,
                                                 e.InterSignal, list->entries)))
            throw std::runtime_error("the database could not read a page of the type");
        r->record.push_back(std::move(list));
    }
}

void OnQueryResource(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    TVK_RESOURCE_LIST templates;
    svc::Node root;
    if (pugi::xml_node record = RecordOf(call, root))
        xml_read_resource_list(record.parent(), "record", templates);
    std::map<int, TVK_RESOURCE_LIST> byType;
    auto *log = NewUserLog<OpResultLog>(userLog);
    // Written like every other answer: device credentials masked unless the
    // session may see them (a viewer that needs a camera's stream gets it
    // from a service that does).
    auto *r = NewResponse<ListAnswer>(response);
    bool failed = false;
    // What the caller may not see is not found, as an id nobody stored.
    CallerView view(call.user.get());
    for (const auto &t : templates) {
        if (!t)
            continue;
        if (view.Sees(t->type, t->oid)) {
            byType[t->type].push_back(t);
            continue;
        }
        auto res = std::make_unique<RESOURCE_SHARED_PTR_OPRESULT>();
        res->SetCode(MakeMasterResult(kResNotFound));
        res->record = t;
        log->record.push_back(std::move(res));
        failed = true;
    }
    for (auto &[type, list] : byType) {
        auto out = std::make_unique<TYPED_RESOURCE_LIST>();
        out->type = type;
        out->detail = true;
        if (ResultFailed(CTVKResourceMgr::GetInstance().QueryResources(call.user.get(), type, list, log->record,
                                                                       out->entries, 1)))
            failed = true;
        // Central-control hosts about to be answered read their lights'
        // states first; the states reach clients with the host's next
        // stored record and the next control answer.
        if (type == RT_CREATOR && !out->entries.empty())
            CCreatorMgr::GetInstance().RefreshLightStates(out->entries);
        r->record.push_back(std::move(out));
    }
    log->status = r->status = SomeFailed(failed);
}

void OnRevealDeviceSecret(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    constexpr std::uint32_t kNoRight = 0x1020;
    if (!HoldsDeviceSecrets(call.user.get())) {
        AnswerStatus(response, &userLog, MakeMasterResult(kNoRight));
        return;
    }
    svc::Node root;
    svc::DEVICE_SECRET secret;
    if (LoadRequest(call, root)) {
        pugi::xml_node item = root.element().child("record").child("item");
        if (!item)
            item = root.element().child("item");
        if (item) {
            svc::Node n(item, 1);
            secret.type = svc::AttrResourceType(n);
            secret.oid = svc::AttrText(n, L"oid");
            secret.key = svc::AttrText(n, L"key");
        }
    }
    if (!IsDeviceSecretKey(secret.key)) {
        AnswerStatus(response, &userLog, MakeMasterResult(kStatusNotAllowed));
        return;
    }
    CallerView view(call.user.get());
    const auto stored = secret.oid.empty() || !view.Sees(secret.type, secret.oid)
                            ? nullptr
                            : CTVKResourceMgr::GetInstance().GetResource(secret.type, secret.oid);
    const StringMap *extra = stored ? ExtraValuesOf(*stored) : nullptr;
    if (!extra) {
        AnswerStatus(response, &userLog, MakeMasterResult(kResNotFound));
        return;
    }
    for (const auto &[key, value] : *extra)
        if (key.size() == secret.key.size() &&
            std::equal(key.begin(), key.end(), secret.key.begin(),
                       [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); }))
            secret.value = value;
    // Who saw which device's password, and when: the log names the key,
    // never the value.
    ServiceLog(LogLevel::Info, "RevealDeviceSecret",
               "user " + ToUtf8(call.user->name) + " revealed \"" + ToUtf8(secret.key) + "\" of " +
                   ToUtf8(secret.oid));
    NewUserLog<INNER_USERLOG>(userLog);
    auto *r = NewResponse<CmdResultDetail<svc::DEVICE_SECRET>>(response);
    r->record = std::move(secret);
}

// ---- changes ------------------------------------------------------------------------

namespace {

// Hands one processor input its camera's stream address (the driver's
// "SET_MORE"); the log shows the address with its credentials masked.
void SetInputUrl(const std::wstring &processorId, uint32_t channel, const std::string &url)
{
    ServiceLog(LogLevel::Info, "updateUrlToPro", "set url: " + ToUtf8(MaskTextSecrets(FromUtf8(url))));
    PROC_PARAM_MAP params{{L"--ipcParm", L""},
                          {L"channel", shared::DecimalText16(channel)},
                          {L"urlIndex", L"0"},
                          {L"url", FromUtf8(url)}};
    CProcessorMgr::GetInstance().SetMore(processorId, params);
}

// The stored record of a camera: requests carry masked credentials, the
// store the real ones.
std::shared_ptr<SIGNAL_RESOURCE> StoredCamera(const std::wstring &id)
{
    auto s = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(CTVKResourceMgr::GetInstance().GetResource(RT_SIGNAL, id));
    return s && s->output == kOutputIpVideo ? s : nullptr;
}

} // namespace

// Tells every processor input fed by one of the IP cameras of the list the
// camera's stream address, built here from the stored record with its
// credentials (a client never builds or sees it). A camera whose values are
// incomplete is passed over; the processors' answers are not looked at: the
// stored change stands whatever a processor says.
void UpdateUrlToProcessors(const TVK_RESOURCE_LIST &signals)
{
    TVK_RESOURCE_LIST processors;
    bool enumerated = false;
    for (const auto &r : signals) {
        auto s = r ? StoredCamera(r->oid) : nullptr;
        std::string url;
        if (!s || ResultFailed(BuildCameraStreamUrl(*s, url)) || url.empty())
            continue;
        if (!enumerated) {
            CTVKResourceMgr::GetInstance().EnumResource(nullptr, RT_PROCESSOR, processors, 1);
            enumerated = true;
        }
        for (const auto &p : processors) {
            auto proc = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(p);
            if (!proc)
                continue;
            for (const auto &port : proc->inport)
                for (const auto &h : port.headwater)
                    if (h.type == RT_SIGNAL && h.oid == s->oid)
                        SetInputUrl(proc->oid, port.logicno, url);
        }
    }
}

// The same when a processor's inputs are stored: each input a camera feeds
// gets the camera's address.
void UpdateProcessorInputUrls(const TVK_RESOURCE_LIST &processors)
{
    for (const auto &p : processors) {
        auto stored = p ? std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(
                              CTVKResourceMgr::GetInstance().GetResource(RT_PROCESSOR, p->oid))
                        : nullptr;
        if (!stored)
            continue;
        for (const auto &port : stored->inport)
            for (const auto &h : port.headwater) {
                std::string url;
                auto camera = h.type == RT_SIGNAL ? StoredCamera(h.oid) : nullptr;
                if (camera && !ResultFailed(BuildCameraStreamUrl(*camera, url)) && !url.empty())
                    SetInputUrl(stored->oid, port.logicno, url);
            }
    }
}

namespace {

// Reads the lists with their groups of an add or copy request and checks
// the rights they need; false when the request was answered.
bool OpenGroupLists(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog,
                    TYPED_LIST_WITH_GROUP_LIST &lists, bool *users = nullptr)
{
    return OpenChange(call, response, userLog, [&](pugi::xml_node record, ChangeReach &reach) {
        xml_read_tresource_group_list(record.parent(), "record", lists);
        for (auto &l : lists) {
            l.entries.splice(l.entries.end(), l.groups);
            Reach(reach, l.type, l.entries);
        }
        if (users)
            *users = reach.users;
    });
}

// The group a list goes to: its own, else the root group of its type.
std::wstring GroupOrRoot(const TYPED_RESOURCE_LIST_WITH_GROUP &l)
{
    if (l.groupid.empty() && GetRootGroupID(l.type))
        return GetRootGroupID(l.type);
    return l.groupid;
}

} // namespace

namespace {

// Each record of the lists answers that it was not stored because another
// of its change was refused (a change refused before the database saw it).
void AnswerUndoneWithOthers(const TVK_RESOURCE_LIST &records, OPRESULT_LIST &results)
{
    for (const auto &r : records) {
        auto undone = std::make_unique<RESOURCE_SHARED_PTR_OPRESULT>();
        undone->SetCode(ResCode(kResUndoneWithOthers));
        undone->record = r;
        results.push_back(std::move(undone));
    }
}

} // namespace

// The walk of the add (addMode true: new records) and the copy into further
// groups (addMode false: the database stores a copy of each record in the
// group): every list in one write, whole or not at all as a modify's, the
// messages broadcast once after it. One result in all: that result answers;
// else 1 when any failed.
void AddResourcesToGroups(const RequestCall &call, TYPED_LIST_WITH_GROUP_LIST &lists, ResponseSlot &response,
                          UserLogSlot &userLog, bool addMode)
{
    auto *log = NewUserLog<OpResultLog>(userLog);
    TVKMSG_LIST messages;
    bool failed = false;
    for (auto &l : lists)
        if (addMode && l.type == RT_SIGNAL && DropBadCameraUrls(l.entries, log->record))
            failed = true;
    std::list<RECORDS_OF_GROUP> groups;
    for (auto &l : lists)
        if (!l.entries.empty())
            groups.push_back({GroupOrRoot(l), l.entries});
    if (failed) {
        for (const auto &g : groups)
            AnswerUndoneWithOthers(g.records, log->record);
    } else {
        if (!groups.empty() && ResultFailed(CTVKResourceMgr::GetInstance().AddResource(
                                   call.user->oid, groups, log->record, messages, addMode, true)))
            failed = true;
        for (auto &l : lists) {
            if (failed)
                break;
            if (l.type == RT_SIGNAL)
                UpdateUrlToProcessors(l.entries);
            if (l.type == RT_PROCESSOR)
                UpdateProcessorInputUrls(l.entries);
        }
    }
    // One resource: its own result; a success of the database's module is
    // answered as the master's success.
    TVKRESULT status = SomeFailed(failed);
    if (log->record.size() == 1 && log->record.front()->status != 0)
        status = log->record.front()->Code();
    Finish(*log, response, messages, status);
}

void UpdateResourcesInGroups(const RequestCall &call, TYPED_LIST_WITH_GROUP_LIST &lists, ResponseSlot &response,
                             UserLogSlot &userLog)
{
    auto *log = NewUserLog<OpResultLog>(userLog);
    TVKMSG_LIST messages;
    bool failed = false;
    for (auto &l : lists)
        if (ResultFailed(CTVKResourceMgr::GetInstance().UpdateResource(call.user->oid, GroupOrRoot(l), l.entries,
                                                                       log->record, messages)))
            failed = true;
    Finish(*log, response, messages, SomeFailed(failed));
}

void OnAddResource(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    TYPED_LIST_WITH_GROUP_LIST lists;
    if (OpenGroupLists(call, response, userLog, lists))
        AddResourcesToGroups(call, lists, response, userLog, true);
}

void OnCopyResourceToGroup(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    TYPED_LIST_WITH_GROUP_LIST lists;
    if (OpenGroupLists(call, response, userLog, lists))
        AddResourcesToGroups(call, lists, response, userLog, false);
}

void OnUpdateResource(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    TYPED_LIST_WITH_GROUP_LIST lists;
    bool users = false;
    if (!OpenGroupLists(call, response, userLog, lists, &users))
        return;
    UpdateResourcesInGroups(call, lists, response, userLog);
    if (users)
        if (auto *log = dynamic_cast<OpResultLog *>(userLog.get()))
            FollowUserChanges(log->record, false, call.user->session);
}

// A modified signal is stored as its whole row, so one the change stored
// as anything but an IP camera reads back as no camera: UpdateUrlToProcessors
// would read its row only to pass it over.
TVK_RESOURCE_LIST CamerasToReread(const TVK_RESOURCE_LIST &signals, const OPRESULT_LIST &results, size_t first)
{
    return CamerasToReread(signals, results, first, results.size() < first ? 0 : results.size() - first);
}

TVK_RESOURCE_LIST CamerasToReread(const TVK_RESOURCE_LIST &signals, const OPRESULT_LIST &results, size_t first,
                                  size_t count)
{
    if (count != signals.size() || results.size() < first || results.size() - first < count)
        return signals;
    TVK_RESOURCE_LIST out;
    auto r = std::next(results.begin(), static_cast<std::ptrdiff_t>(first));
    for (const auto &s : signals) {
        const auto &result = *r++;
        const auto *stored = result && result->status == 0 && result->record == s
                                 ? dynamic_cast<const SIGNAL_RESOURCE *>(s.get())
                                 : nullptr;
        if (stored && stored->output != kOutputIpVideo && !IsLinkedId(stored->oid))
            continue;
        out.push_back(s);
    }
    return out;
}

void OnModifyResource(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<TYPED_RESOURCE_LIST> lists;
    TVK_RESOURCE_LIST removed; // deleted in the same change ("remove" beside "record")
    bool users = false;
    if (!OpenChange(call, response, userLog, [&](pugi::xml_node record, ChangeReach &reach) {
            svc::Node n(record, 1);
            svc::xml_read_tresource_list_list(n, lists);
            reach.ownPasswordAllowed = true;
            for (auto &l : lists) {
                l.entries.splice(l.entries.end(), l.groups);
                Reach(reach, l.type, l.entries);
            }
            if (record.parent().child("remove")) {
                xml_read_resource_list(record.parent(), "remove", removed);
                Reach(reach, 0, removed);
            }
            // An own password change still reaches the account's other
            // sessions as every password change does.
            users = reach.users;
            for (const auto &l : lists)
                users = users || l.type == RT_USER;
        }))
        return;
    auto *log = NewUserLog<OpResultLog>(userLog);
    TVKMSG_LIST messages;
    bool failed = false;
    for (auto &l : lists) {
        if (l.type == RT_SIGNAL)
            MarkSignalPreview(call.user.get(), l.entries, true);
        if (l.type == RT_SIGNAL && DropBadCameraUrls(l.entries, log->record))
            failed = true;
    }
    // What one request changes is stored whole or not at all: a record that
    // fails (a name another record holds, a camera without an address)
    // leaves every row of the request as it was, and the answer names it
    // among the others, which answer that they were undone with it. Every
    // list goes in one write, except the outside resource servers, which
    // live in the main database whatever their ids say.
    TVK_RESOURCE_LIST together;
    std::vector<const TYPED_RESOURCE_LIST *> alone;
    for (const auto &l : lists) {
        if (l.type == RT_3RDRESOURCESERVER)
            alone.push_back(&l);
        else
            together.insert(together.end(), l.entries.begin(), l.entries.end());
    }
    auto &mgr = CTVKResourceMgr::GetInstance();
    const size_t resultsBefore = log->record.size();
    if (failed) {
        for (const auto &l : lists)
            AnswerUndoneWithOthers(l.entries, log->record);
    } else {
        if (!removed.empty()) {
            if (ResultFailed(mgr.ModifyAndDeleteResource(call.user->oid, together, removed, log->record, messages)))
                failed = true;
        } else if (!together.empty() &&
                   ResultFailed(mgr.ModifyResource(0, together, log->record, messages, true, true))) {
            failed = true;
        }
        for (const auto *l : alone)
            if (!l->entries.empty() &&
                ResultFailed(mgr.ModifyResource(l->type, l->entries, log->record, messages, true, true)))
                failed = true;
        // The results line up with the records, list by list, when there
        // is one for each; else every signal is read again.
        const bool linedUp = log->record.size() == resultsBefore + together.size() + [&] {
            size_t n = 0;
            for (const auto *l : alone)
                n += l->entries.size();
            return n;
        }();
        size_t offset = resultsBefore;
        for (const auto &l : lists) {
            if (l.type == RT_3RDRESOURCESERVER)
                continue;
            if (l.type == RT_SIGNAL)
                UpdateUrlToProcessors(CamerasToReread(l.entries, log->record, offset, linedUp ? l.entries.size() : 0));
            if (l.type == RT_PROCESSOR && !failed)
                UpdateProcessorInputUrls(l.entries);
            offset += l.entries.size();
        }
    }
    Finish(*log, response, messages, SomeFailed(failed));
    if (users)
        FollowUserChanges(log->record, false, call.user->session);
    if (!failed && !removed.empty())
        DeleteColourPlanOfResource(call.user->oid, removed);
}

namespace {

// A record a request names by id only takes the stored record's name, read
// before the change (a delete removes it), so that the user-log row of the
// change names what it changed.
void NameFromStore(const TVK_RESOURCE_LIST &records)
{
    for (const auto &r : records)
        if (r && r->name.empty() && !r->oid.empty())
            if (TVK_RESOURCE_PTR stored = CTVKResourceMgr::GetInstance().GetResource(r->type, r->oid))
                r->name = stored->name;
}

} // namespace

void OnDeleteResource(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    TVK_RESOURCE_LIST records;
    bool users = false;
    if (!OpenChange(call, response, userLog, [&](pugi::xml_node record, ChangeReach &reach) {
            xml_read_resource_list(record.parent(), "record", records);
            Reach(reach, 0, records);
            users = reach.users;
        }))
        return;
    auto &mgr = CTVKResourceMgr::GetInstance();
    NameFromStore(records);
    auto *log = NewUserLog<OpResultLog>(userLog);
    TVKMSG_LIST messages;
    // Whole or not at all, as a modify.
    TVKRESULT status = mgr.DeleteResource(call.user->oid, records, log->record, messages, {}, true);
    Finish(*log, response, messages, status);
    if (users)
        FollowUserChanges(log->record, true);
    if (ResultFailed(status))
        return;
    // The temporary windows kept under a deleted resource's id go with it.
    for (const auto &r : records) {
        if (!r)
            continue;
        auto temp = std::make_shared<MODE_RESOURCE>();
        temp->type = RT_TEMP_WINDOWS;
        temp->wallid = r->oid;
        size_t dot = r->oid.find(L'.');
        temp->oid = L"RT_TEMP_WINDOWS" + (dot == std::wstring::npos ? std::wstring() : r->oid.substr(dot));
        OPRESULT_LIST scratch;
        TVKMSG_LIST dropped;
        mgr.AddResource(call.user->oid, L"RT_TEMP_WINDOWS.ROOT.ID", {temp}, scratch, dropped, true);
    }
    DeleteColourPlanOfResource(call.user->oid, records);
}

void OnDeleteResourceByGroup(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<RESOURCE_GROUP_ITEM> items;
    bool users = false;
    if (!OpenChange(call, response, userLog, [&](pugi::xml_node record, ChangeReach &reach) {
            xml_read_group_resources_list(record.parent(), "record", items);
            for (const auto &i : items)
                Reach(reach, 0, i.resources);
            users = reach.users;
        }))
        return;
    auto *log = NewUserLog<OpResultLog>(userLog);
    TVKMSG_LIST messages;
    // Every entry's records in one write, whole or not at all.
    std::list<RESOURCE_WITH_GROUP> all;
    for (auto &i : items) {
        if (i.groupid.empty() && !i.resources.empty() && i.resources.front() &&
            GetRootGroupID(i.resources.front()->type))
            i.groupid = GetRootGroupID(i.resources.front()->type);
        NameFromStore(i.resources);
        for (const auto &r : i.resources)
            all.push_back({r, i.groupid});
    }
    const bool failed = ResultFailed(
        CTVKResourceMgr::GetInstance().DeleteResourceFromGroups(call.user->oid, all, log->record, messages, true));
    Finish(*log, response, messages, SomeFailed(failed));
    if (users)
        FollowUserChanges(log->record, true);
}

void OnDeleteResourcePairs(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<RESOURCE_WITH_GROUP> items;
    bool users = false;
    if (!OpenChange(call, response, userLog, [&](pugi::xml_node record, ChangeReach &reach) {
            std::list<svc::RESOURCE_TEXT_PAIR> pairs;
            svc::Node n(record, 1);
            svc::xml_read_resource_pair_list(n, pairs);
            TVK_RESOURCE_LIST named;
            for (auto &p : pairs) {
                named.push_back(p.first);
                items.push_back({p.first, p.second});
            }
            Reach(reach, 0, named);
            users = reach.users;
        }))
        return;
    auto *log = NewUserLog<OpResultLog>(userLog);
    TVKMSG_LIST messages;
    TVKRESULT status =
        CTVKResourceMgr::GetInstance().DeleteResourceWithGroup(call.user->oid, items, log->record, messages, true);
    Finish(*log, response, messages, SomeFailed(ResultFailed(status)));
    if (users)
        FollowUserChanges(log->record, true);
}

void OnMoveResource(const RequestCall &call, ResponseSlot &response, UserLogSlot &userLog)
{
    std::list<GROUP_OID_ITEM> items;
    if (!OpenChange(call, response, userLog, [&](pugi::xml_node record, ChangeReach &reach) {
            xml_read_group_oid_list(record.parent(), "record", items);
            for (const auto &i : items)
                Reach(reach, 0, i.oids);
        }))
        return;
    auto *log = NewUserLog<OpResultLog>(userLog);
    TVKMSG_LIST messages;
    // Every entry's records in one write, whole or not at all.
    std::list<RECORDS_OF_GROUP> lists;
    for (const auto &i : items) {
        NameFromStore(i.oids);
        lists.push_back({i.groupid, i.oids});
    }
    const bool failed = ResultFailed(
        CTVKResourceMgr::GetInstance().MoveResource(call.user->oid, lists, log->record, messages, true));
    Finish(*log, response, messages, SomeFailed(failed));
}

} // namespace qsv::handlers
