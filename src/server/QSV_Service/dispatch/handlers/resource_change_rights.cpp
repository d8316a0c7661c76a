// The rights of a change of resources: what a change request reaches (user
// accounts, the administrator's record, application commands, walls and
// devices, device and camera addresses, masked credentials, resources the
// caller does not see) and the one check every change handler makes.
#include "resource_change_rights.h"

#include "device_address.h"
#include "sessions.h"
#include "text_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ConnectValues.h>
#include <plexa_os/Secrets.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace qsv::handlers {

pugi::xml_node RecordOf(const RequestCall &call, svc::Node &root)
{
    if (!LoadRequest(call, root))
        return {};
    return root.element().child("record");
}

namespace {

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

// The row of the table of connect values (ConnectValues.h) a value of a
// signal has: the signals' own rows (a camera's stream address and login,
// which the processors open; the GB28181 service the PTZ and preview
// plug-ins connect to) and the passwords.
const connectvalues::Row *SignalValueRow(const std::wstring &key)
{
    const connectvalues::Row *row = connectvalues::Find(RT_SIGNAL, key);
    return row && (row->type == RT_SIGNAL || row->carries == connectvalues::Carries::Secret) ? row : nullptr;
}

bool IsIpVideoOutput(std::int32_t output) { return output == kOutputIpVideo || output == kOutputIpVideo4K; }

// A signal change that sets or changes where a program of the system
// connects for the signal, or the credentials it connects with (a value
// sent back as answers show it, masked, changes nothing): it takes the right
// a device change takes. A value of the table counts for the records its row
// holds for (a camera's stream address for a signal that is an IP video
// signal, before or after the change; the GB28181 service for any signal);
// a value that holds a credential counts whatever its key.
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
                if (SignalValueRow(key) || TextHoldsSecret(value) || TextHoldsMaskedSecret(value))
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
        const connectvalues::Row *row = SignalValueRow(key);
        const bool held = row && (row->holds == connectvalues::Holds::Any || camera);
        if (held || camera || TextHoldsSecret(now) || TextHoldsSecret(was) || TextHoldsMaskedSecret(now))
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

} // namespace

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
        why = L"not allowed to change a camera's address or credentials, or the service a signal is reached through";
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

} // namespace qsv::handlers
