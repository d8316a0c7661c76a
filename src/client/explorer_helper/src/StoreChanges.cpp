// Pushed changes applied to the local store, and the notifications that
// follow them. The listeners run on the protocol library's pushed-message
// worker thread, inside the event bus's delivery.
#include "Store_p.h"
#include "Text_p.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/MessageDispatch.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <plexa_os/Library.h>

#include <atomic>
#include <cwctype>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace store {

using core_text::SameNoCase;

namespace {

// Add, update and move notifications go only to a user who sees every
// resource of the type.
bool UserSeesAllOfType(int type)
{
    // The checks run from cheapest to dearest, and an administrator skips the user lookup
    // altogether.
    if (IsAdmin())
        return true;
    LOGIN_INFO login;
    GetLoginInfo(&login);
    TVK_RESOURCE_PTR me;
    // A missing login name, or a user record that is not in the local store, counts as not seeing
    // everything, so the notification is held back.
    if (login.userName.empty() || !FindLocalResourceByName(RT_USER, login.userName, me))
        return false;
    auto *user = dynamic_cast<const USER_RESOURCE *>(me.get());
    if (!user)
        return false;
    // The accepted values differ by type. A user with signaloption 1 and modeoption 1 gets mode
    // notifications but no signal ones. Types without a case here are open to every user whose
    // record was found.
    switch (type) {
    case RT_SIGNAL: return user->signaloption == 0;
    case RT_MODE: return user->modeoption == 0 || user->modeoption == 1;
    case RT_PLAN: return user->planoption == 0 || user->planoption == 1;
    case RT_MDEVICE: return user->mdeviceoption == 0;
    default: return true;
    }
}

} // namespace

// Calls every registered notifier on the current thread. The callers in this file release dataLock
// first, so a notifier that reads the store does not block on a lock its own thread holds.
template <class F> void CResourceStorage::NotifyAll(F &&call)
{
    // The list is copied so that notifierLock_ is free during the calls and a notifier may
    // register or unregister from inside one. The shared pointer keeps the LiveCalls object valid
    // even after RemoveNotifier has erased its map entry.
    std::vector<std::pair<CIResourceNotifier *, std::shared_ptr<core_calls::LiveCalls>>> copy;
    {
        std::lock_guard lock(notifierLock_);
        copy.assign(notifiers_.begin(), notifiers_.end());
    }
    for (const auto &[n, live] : copy) {
        if (!live->Enter())
            continue; // unregistered meanwhile
        // The destructor pairs each successful Enter with a Leave, also when the call throws. A
        // missed Leave would leave the call counted as running, and Retire waits for running
        // calls.
        struct Leave {
            core_calls::LiveCalls &live;
            ~Leave() { live.Leave(); }
        } leave{*live};
        call(*n);
    }
}

void CResourceStorage::AddNotifier(CIResourceNotifier *n)
{
    std::lock_guard lock(notifierLock_);
    // Registering the same notifier twice keeps the first entry and its LiveCalls, so there are no
    // double calls and a single RemoveNotifier ends the registration.
    notifiers_.try_emplace(n, std::make_shared<core_calls::LiveCalls>());
}

// After this returns, the caller may destroy the notifier. The lock is dropped before Retire,
// because a call still running on another thread may itself need notifierLock_ to finish, and the
// two would then wait for each other.
void CResourceStorage::RemoveNotifier(CIResourceNotifier *n)
{
    std::shared_ptr<core_calls::LiveCalls> live;
    {
        std::lock_guard lock(notifierLock_);
        auto it = notifiers_.find(n);
        if (it == notifiers_.end())
            return;
        live = std::move(it->second);
        notifiers_.erase(it);
    }
    // Returns once no call of it runs on another thread.
    live->Retire();
}

// A null record still raises the change count but produces no notification.
void CResourceStorage::OnResourceAdded(std::wstring groupId, const TVK_RESOURCE_PTR &record)
{
    {
        std::unique_lock lock(dataLock);
        ++changes_;
        if (record)
            PutInGroup(groupId, record, nullptr);
        else if (groupId.empty())
            groupId = GetRootGroupID(type_);
    }
    if (record && UserSeesAllOfType(record->type))
        NotifyAll([&](CIResourceNotifier &n) { n.OnAdd(groupId, record); });
}

// Swaps the record into the other groups that hold its earlier version and returns the ids of
// those groups. The caller must hold dataLock exclusively, since the child maps are changed here.
std::set<std::wstring> CResourceStorage::ReplaceInOtherGroups(const std::wstring &groupId,
                                                              const TVK_RESOURCE_PTR &record,
                                                              const TVK_RESOURCE_PTR &previous)
{
    std::set<std::wstring> touched;
    if (!agent_ || (record->type != RT_GROUP && record->type != type_) || !previous)
        return touched;
    for (const auto &[id, r] : idIndex_) {
        if (r->type != RT_GROUP || SameNoCase(id, groupId))
            continue;
        auto *g = dynamic_cast<INNER_TVK_RESOURCE_GROUP *>(r.get());
        if (!g)
            continue;
        // Children are keyed by type, name and oid, so the search needs the previous name. If
        // "Gate" was renamed to "Gate 2", the child is found under "Gate", erased, and put back
        // under "Gate 2". Searching by the new name would miss it and leave the stale record in
        // the group.
        auto child = g->Children().find(NameKey{previous->type, previous->name, previous->oid});
        if (child == g->Children().end() || !SameNoCase(child->second->oid, record->oid))
            continue;
        g->EraseChild(child);
        g->PutChild(NameKey{record->type, record->name, record->oid}, record);
        touched.insert(id);
    }
    return touched;
}

// Unlike adds and moves, a modification is announced without asking UserSeesAllOfType.
void CResourceStorage::OnResourceModified(std::wstring groupId, const TVK_RESOURCE_PTR &record)
{
    if (!record)
        return;
    std::set<std::wstring> others;
    {
        std::unique_lock lock(dataLock);
        ++changes_;
        TVK_RESOURCE_PTR previous;
        PutInGroup(groupId, record, &previous);
        // The empty id is resolved only after PutInGroup, but before the other groups are
        // searched, so that the root group is skipped there and listeners receive its real id.
        if (groupId.empty())
            groupId = GetRootGroupID(type_);
        // A signal can sit in several groups at once, while the message names one. For a signal in
        // A, B and C with a message for A, listeners get OnModify for A and then one each for B
        // and C.
        if (record->type == RT_SIGNAL)
            others = ReplaceInOtherGroups(groupId, record, previous);
    }
    NotifyAll([&](CIResourceNotifier &n) { n.OnModify(groupId, record); });
    for (const auto &g : others)
        NotifyAll([&](CIResourceNotifier &n) { n.OnModify(g, record); });
}

void CResourceStorage::OnResourceUpdated(std::wstring groupId, const TVK_RESOURCE_PTR &record)
{
    // A signal update is dropped, without raising the change count, when its group is unknown or
    // its children are not loaded yet. The shared lock ends with this block because it cannot be
    // upgraded: taking the exclusive lock while holding it would block this thread on itself.
    if (type_ == RT_SIGNAL) {
        std::shared_lock lock(dataLock);
        auto it = idIndex_.find(groupId);
        if (it == idIndex_.end())
            return;
        if (auto *g = dynamic_cast<INNER_TVK_RESOURCE_GROUP *>(it->second.get()); g && g->childrenNotLoaded)
            return;
    }
    TVK_RESOURCE_PTR previous;
    {
        std::unique_lock lock(dataLock);
        ++changes_;
        if (record)
            PutInGroup(groupId, record, &previous);
    }
    if (!record || !UserSeesAllOfType(record->type))
        return;
    // An update can mean either a change or a first arrival. It is a modification only if
    // PutInGroup handed back an earlier record with the same oid; otherwise listeners see an add.
    if (previous && previous->oid == record->oid)
        NotifyAll([&](CIResourceNotifier &n) { n.OnModify(groupId, record); });
    else
        NotifyAll([&](CIResourceNotifier &n) { n.OnAdd(groupId, record); });
}

void CResourceStorage::OnResourceDeleted(std::wstring groupId, const TVK_RESOURCE_PTR &record)
{
    TVK_RESOURCE_PTR removed;
    {
        std::unique_lock lock(dataLock);
        ++changes_;
        removed = Remove(groupId, record);
    }
    // Listeners get the record that Remove returned, not the one from the message. When Remove
    // returns null, nothing is announced.
    if (removed)
        NotifyAll([&](CIResourceNotifier &n) { n.OnDelete(groupId, removed); });
}

void CResourceStorage::OnResourceMoved(std::wstring newGroupId, const TVK_RESOURCE_PTR &record,
                                       const std::wstring &oldGroupId)
{
    {
        std::unique_lock lock(dataLock);
        ++changes_;
        if (!agent_ || !record || (record->type != RT_GROUP && record->type != type_))
            return;
        // The old entry goes first, looked up by the name in the message. An unknown old group is
        // simply skipped, and the record is still filed in the new one.
        if (auto old = GroupOf(oldGroupId))
            old->EraseChild(NameKey{record->type, record->name, record->oid});
        // A signal that left a group is no longer a member of it; without this a
        // later delete in its new group would keep it as "still in another group".
        if (auto sg = signalGroups_.find(record->oid); record->type == RT_SIGNAL && sg != signalGroups_.end())
            for (auto it = sg->second.begin(); it != sg->second.end();)
                it = SameNoCase(*it, oldGroupId) ? sg->second.erase(it) : std::next(it);
        if (!record->name.empty())
            PutInGroup(newGroupId, record, nullptr);
    }
    // The record cannot be null here, because the early return above also leaves the method.
    if (UserSeesAllOfType(record->type))
        NotifyAll([&](CIResourceNotifier &n) { n.OnMove(oldGroupId, newGroupId, record); });
}

// A shared lock is enough: the maps are only read, and the one value written is the atomic flag.
void CResourceStorage::UpdateSignalOnline(const std::vector<const DEVICE_ONLINE_STATUS *> &entries)
{
    std::map<std::wstring, std::vector<TVK_RESOURCE_PTR>> byGroup;
    {
        std::shared_lock lock(dataLock);
        for (const auto *e : entries) {
            auto it = idIndex_.find(e->oid);
            if (it == idIndex_.end() || it->second->type != RT_SIGNAL)
                continue;
            auto *signal = dynamic_cast<BASE_SIGNAL_RESOURCE *>(it->second.get());
            if (!signal)
                continue;
            // Plug-ins read the flag without the store's lock: one atomic byte.
            std::atomic_ref<bool>(signal->online).store(e->online);
            // Signals are collected per group so that each group causes one call per notifier. If
            // S1 is in G1 and G2 and S2 is in no group, the calls are the empty id with S2, G1
            // with S1, and G2 with S1.
            auto groups = signalGroups_.find(e->oid);
            if (groups == signalGroups_.end() || groups->second.empty())
                byGroup[L""].push_back(it->second);
            else
                for (const auto &g : groups->second)
                    byGroup[g].push_back(it->second);
        }
    }
    for (const auto &[group, records] : byGroup)
        NotifyAll([&, &group = group, &records = records](CIResourceNotifier &n) { n.OnMultiModify(group, records); });
}

// Applies the member changes to the scene records and returns the members sorted by the store they
// belong to, which OnSceneUpdated then uses. Entries for unknown scenes add nothing to the result.
std::map<int, TVK_RESOURCE_LIST> CResourceStorage::UpdateSceneMembers(const MSG_UPDATE_SCENE &message)
{
    std::map<int, TVK_RESOURCE_LIST> filed;
    std::vector<TVK_RESOURCE_PTR> scenes;
    {
        std::unique_lock lock(dataLock);
        ++changes_;
        if (!agent_)
            return filed;
        for (const SCENE_UPDATE_ENTRY &entry : message.scenes) {
            auto it = idIndex_.find(entry.oid);
            if (it == idIndex_.end())
                continue;
            // Held by value, not as a reference into the index: the old record is still needed as
            // the previous version after IndexRecord has put the copy in its place.
            const TVK_RESOURCE_PTR stored = it->second;
            // Plug-ins read a scene's member list without the store's lock: the
            // changed list goes into a copy that takes the stored record's place.
            std::shared_ptr<SCENE_RESOURCE> copy;
            if (auto *scene = dynamic_cast<const SCENE_RESOURCE *>(stored.get()))
                copy = std::make_shared<SCENE_RESOURCE>(*scene);
            std::set<std::wstring> ids;
            for (const auto &typed : entry.lists)
                for (const TVK_RESOURCE_PTR &member : typed.entries) {
                    if (!member)
                        continue;
                    ids.insert(member->oid);
                    if (message.isAdd && copy)
                        copy->resources.push_back(member);
                    // A member that is a group is filed under its leaf type, so a group of signals
                    // goes to the signal store.
                    if (member->type != RT_GROUP)
                        filed[typed.type].push_back(member);
                    else if (auto *g = dynamic_cast<const GROUP_RESOURCE *>(member.get()))
                        filed[g->leaf].push_back(member);
                }
            if (!copy)
                continue;
            // Members are matched by oid, because the message may carry different objects for the
            // same resources.
            if (!message.isAdd)
                copy->resources.remove_if([&](const TVK_RESOURCE_PTR &r) { return r && ids.count(r->oid); });
            IndexRecord(copy);
            // The empty group id excludes no group, so each group that holds the old scene record
            // gets the copy.
            ReplaceInOtherGroups(L"", copy, stored);
            scenes.push_back(copy);
        }
    }
    NotifyAll([&](CIResourceNotifier &n) { n.OnMultiModify(L"", scenes); });
    return filed;
}

namespace {

// The type whose store a change message belongs to: a group's leaf type.
int StoreTypeOf(const MSG_RESOURCE &m)
{
    // A result of -1 makes OnResourceEvent skip the message, so the store methods get no null
    // record from there.
    if (!m.resource)
        return -1;
    if (m.resource->type != RT_GROUP)
        return m.resource->type;
    auto *g = dynamic_cast<const GROUP_RESOURCE *>(m.resource.get());
    return g ? g->leaf : -1;
}

enum class Change { Added, Modified, Updated, Deleted, Moved };

// The change kind is a template argument, so each instance is a plain function that fits the
// callback table. Messages keep their order within one type, but types are handled in ascending
// order whatever their order in the list.
template <Change C> void OnResourceEvent(MONITOR_EVENT *e, void *)
{
    if (!e || !e->in)
        return;
    auto *list = static_cast<TVKMSG_LIST *>(e->in);
    std::map<int, std::vector<const MSG_RESOURCE *>> byType;
    for (const auto &m : *list)
        if (auto *r = dynamic_cast<const MSG_RESOURCE *>(m.get()); r && StoreTypeOf(*r) >= 0)
            byType[StoreTypeOf(*r)].push_back(r);
    for (const auto &[type, messages] : byType) {
        auto storage = GetResourceStorage(type);
        for (const MSG_RESOURCE *m : messages) {
            switch (C) {
            case Change::Added: storage->OnResourceAdded(m->groupid, m->resource); break;
            case Change::Modified: storage->OnResourceModified(m->groupid, m->resource); break;
            case Change::Updated: storage->OnResourceUpdated(m->groupid, m->resource); break;
            case Change::Deleted: storage->OnResourceDeleted(m->groupid, m->resource); break;
            case Change::Moved:
                // In a move message groupid is the group being left and newgroupid the one being
                // entered. A message of another class is ignored.
                if (auto *mv = dynamic_cast<const MSG_RESOURCE_MOVE *>(m))
                    storage->OnResourceMoved(mv->newgroupid, m->resource, m->groupid);
                break;
            }
        }
    }
}

void OnOnlineStatus(MONITOR_EVENT *e, void *)
{
    if (!e || !e->in)
        return;
    auto *msg = static_cast<MSG_DEVICE_ONLINE_STATUS *>(e->in);
    // The single entry and the list are merged, so each store is called once per message. The
    // pointers refer into the message and are used only before this callback returns.
    std::map<int, std::vector<const DEVICE_ONLINE_STATUS *>> byType;
    if (msg->single)
        byType[msg->single->type].push_back(msg->single.get());
    for (const auto &s : msg->list)
        if (s)
            byType[s->type].push_back(s.get());
    for (const auto &[type, entries] : byType)
        GetResourceStorage(type)->UpdateSignalOnline(entries);
}

// The host program tells whether the client runs inside a scene.
bool RunsInsideScene()
{
    // A host that does not export the function counts as not being inside a scene.
    auto getSceneId = reinterpret_cast<GetSceneIdFn>(plexa::os::FindHostSymbol("GetSceneId"));
    return getSceneId && getSceneId(nullptr);
}

// Scene members change in the scene records; inside a scene the members also
// enter or leave the root groups of their own types.
void OnSceneUpdated(MONITOR_EVENT *e, void *)
{
    if (!e || !e->in)
        return;
    auto *list = static_cast<TVKMSG_LIST *>(e->in);
    for (const auto &m : *list) {
        auto *message = dynamic_cast<const MSG_UPDATE_SCENE *>(m.get());
        if (!message)
            continue;
        const auto filed = GetResourceStorage(RT_SCENE)->UpdateSceneMembers(*message);
        // The scene records are already updated at this point; only the filing in the root groups
        // is skipped.
        if (filed.empty() || !RunsInsideScene())
            continue;
        for (const auto &[type, members] : filed) {
            auto storage = GetResourceStorage(type);
            for (const auto &member : members)
                if (message->isAdd)
                    storage->OnResourceAdded(L"", member);
                else
                    storage->OnResourceDeleted(L"", member);
        }
    }
}

struct Listener {
    const GUID *event;
    MONITOR_CALLBACK callback;
};
// Start and stop both walk this table, so a listener added here is registered and removed without
// further changes.
const Listener kListeners[] = {
    {&EVENT_RESOURCE_ADDED, &OnResourceEvent<Change::Added>},
    {&EVENT_RESOURCE_UPDATED, &OnResourceEvent<Change::Updated>},
    {&EVENT_RESOURCE_MODIFIED, &OnResourceEvent<Change::Modified>},
    {&EVENT_RESOURCE_MOVED, &OnResourceEvent<Change::Moved>},
    {&EVENT_RESOURCE_DELETED, &OnResourceEvent<Change::Deleted>},
    {&EVENT_DEVICE_ONLINE_STATUS, &OnOnlineStatus},
    {&EVENT_SCENE_UPDATED, &OnSceneUpdated},
};

} // namespace

} // namespace store

CIResourceNotifier::CIResourceNotifier() = default;
CIResourceNotifier::CIResourceNotifier(const CIResourceNotifier &) = default;
CIResourceNotifier &CIResourceNotifier::operator=(const CIResourceNotifier &) = default;
CIResourceNotifier::~CIResourceNotifier() = default;
// Does nothing by default, so a notifier without its own version ignores the batched online and
// scene changes.
void CIResourceNotifier::OnMultiModify(const std::wstring &, const std::vector<std::shared_ptr<TVK_RESOURCE>> &) {}

void RegisterLocalResourceINotifier(CIResourceNotifier *notifier)
{
    if (notifier)
        store::GetResourceStorage(notifier->GetResourceType())->AddNotifier(notifier);
}

// GetResourceType must give the same value as at registration; otherwise the search runs in
// another store, finds nothing, and the notifier stays registered.
void UnRegisterLocalResourceINotifier(CIResourceNotifier *notifier)
{
    if (notifier)
        store::GetResourceStorage(notifier->GetResourceType())->RemoveNotifier(notifier);
}

void StartLocalResourceListeners()
{
    for (const auto &l : store::kListeners)
        RegisterMonitorEvent(l.event, &CORE_LISTENER_GUID, l.callback, nullptr);
}

void StopLocalResourceListeners()
{
    for (const auto &l : store::kListeners)
        RemoveMonitorEvent(l.event, l.callback);
}
