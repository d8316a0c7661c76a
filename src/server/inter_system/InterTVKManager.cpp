// The joined-system manager.
#include "InterTVKManager.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <algorithm>
#include <cstdio>
#include <set>

namespace interlink {

// Keeps a table of connections to joined systems, keyed by entry identifier, and routes resource
// and window calls to the ones concerned. A call takes the clients lock shared, finds its target
// by asking connections what they hold, and keeps the lock until they have answered; adding,
// removing and shutting down take it exclusively just to change the table. Create, replace and
// mode calls share one routing template, which also books one held use per signal and joined
// system and leaves the surplus uses in a list that is given back to the host at the end. Held
// uses live under a separate lock, so a connection can give them back without touching the table.
void InterTVKManager::AddServer(const TVK_RESOURCE_PTR &entry)
{
    if (!entry)
        return;
    std::fputs("DllAddResDBServer\n", stdout);
    std::fflush(stdout);
    LinkTiming timing;
    {
        // The timing is copied out so that neither lock is held while the connection is built.
        std::lock_guard<std::mutex> g(timingLock_);
        timing = timing_;
    }
    auto client = std::make_shared<InterTVKClient>(entry, runtime_, timing);
    bool inserted = false;
    {
        // emplace does not replace an existing key: for an identifier already in the table the
        // running connection stays, and the new client is dropped unstarted when this method
        // returns.
        std::unique_lock<std::shared_mutex> g(clientsLock_);
        inserted = clients_.emplace(entry->oid, client).second;
    }
    if (inserted)
        client->Start(); // the first attempt runs on the connection's worker
}

void InterTVKManager::SetTiming(const LinkTiming &timing)
{
    std::lock_guard<std::mutex> g(timingLock_);
    timing_ = timing;
}

void InterTVKManager::DelServer(const TVK_RESOURCE_PTR &entry)
{
    if (!entry)
        return;
    std::shared_ptr<InterTVKClient> gone;
    {
        // The exclusive lock waits for routing calls in progress, which hold it shared while they
        // use a connection. Once the entry is erased no later call can find it, and the moved
        // pointer keeps the object alive for the Stop below.
        std::unique_lock<std::shared_mutex> g(clientsLock_);
        auto it = clients_.find(entry->oid);
        if (it == clients_.end())
            return;
        gone = std::move(it->second);
        clients_.erase(it);
    }
    std::fputs("DllDelResDBServer\n", stdout);
    std::fflush(stdout);
    gone->Stop();
}

void InterTVKManager::Shutdown()
{
    std::map<std::wstring, std::shared_ptr<InterTVKClient>> all;
    {
        // Swapping empties the table in one step, so the stops run without the lock. A second
        // call, such as the destructor's after an explicit Shutdown, finds an empty table and does
        // nothing.
        std::unique_lock<std::shared_mutex> g(clientsLock_);
        all.swap(clients_);
    }
    for (auto &[id, c] : all)
        c->Stop();
}

std::shared_ptr<InterTVKClient> InterTVKManager::Find(const std::wstring &entryId)
{
    // The returned pointer shares ownership, so it stays valid after the lock is released even if
    // the entry is deleted meanwhile; null means the identifier is not in the table.
    std::shared_lock<std::shared_mutex> g(clientsLock_);
    auto it = clients_.find(entryId);
    return it == clients_.end() ? nullptr : it->second;
}

std::size_t InterTVKManager::Count()
{
    std::shared_lock<std::shared_mutex> g(clientsLock_);
    return clients_.size();
}

// Asks the connections in key order and returns the first that holds the resource, or null. It
// takes no lock itself: the callers already hold the clients lock, and a std::shared_mutex must
// not be locked again by the same thread. For the same reason, code under that lock must not call
// Find, Count or OwnsWall.
std::shared_ptr<InterTVKClient> InterTVKManager::OwnerOf(int type, const std::wstring &id)
{
    for (auto &[key, c] : clients_)
        if (c->HasResource(type, id))
            return c;
    return nullptr;
}

std::uint64_t InterTVKManager::EnumResourceByGroup(int *type, const std::wstring &group, bool detail,
                                                   ResList &resources, ResList &groups)
{
    // A group without the prefix, a null type or a type other than 0 and RT_SIGNAL yields success
    // with both lists untouched.
    if (!HasPrefix(group) || !type || (*type != 0 && *type != RT_SIGNAL))
        return kResDBOk;
    // Reduces the group to its leading identifier. The first tilde wins, and the hash marks are
    // looked for only when there is no tilde: "A~B####2" and "A####2" both become "A", while "A"
    // stays as it is.
    std::wstring key = group;
    if (auto cut = key.find(L'~'); cut != std::wstring::npos)
        key.resize(cut);
    else if (auto hashes = key.find(L"####"); hashes != std::wstring::npos)
        key.resize(hashes);
    *type = RT_SIGNAL;
    std::shared_lock<std::shared_mutex> g(clientsLock_);
    // A key equal to an entry identifier means the joined system itself, so its root signal group
    // is listed. Any other key is taken as a group or server inside a joined system, and the first
    // connection holding it answers.
    if (auto it = clients_.find(key); it != clients_.end()) {
        std::fputs("get interGroup Res by third server\n", stdout);
        std::fflush(stdout);
        return it->second->EnumResourceByGroup(RT_SIGNAL, L"RT_SIGNAL.ROOT.ID", detail, resources, groups);
    }
    for (auto &[id, c] : clients_)
        if (c->HasResource(RT_GROUP, key) || c->HasResource(RT_3RDRESOURCESERVER, key)) {
            std::fputs("get interGroup Res\n", stdout);
            std::fflush(stdout);
            // The ownership test above uses the key as the host gave it; the call needs it
            // converted with Direction::Remote. The connection's status is not passed on.
            c->EnumResourceByGroup(RT_SIGNAL, ConvertInterId(key, Direction::Remote), detail, resources, groups);
            break;
        }
    return kResDBOk;
}

std::uint64_t InterTVKManager::EnumResourceByBatch(int type, const std::wstring &begin, bool lower, int count,
                                                   bool detail, ResList &out)
{
    if (!IsPresentedType(type))
        return kNotBatchType;
    std::shared_lock<std::shared_mutex> g(clientsLock_);
    // The results of the connections are gathered in one list. Each gets the same begin and count,
    // so count is not a limit on the merged list.
    for (auto &[id, c] : clients_)
        c->EnumResourceByBatch(type, begin, lower, count, detail, out);
    return kResDBOk;
}

std::uint64_t InterTVKManager::QueryResourceByID(int type, bool flag, bool capture, ResList &wanted, ResList &found)
{
    std::shared_lock<std::shared_mutex> g(clientsLock_);
    // Without the flag, resources the connections can already supply are moved to found and erased
    // from wanted first, so the queries below are left with the remainder. Null entries stay in
    // wanted.
    if (!flag)
        for (auto &[id, c] : clients_)
            for (auto it = wanted.begin(); it != wanted.end();) {
                ResList hit;
                if (*it && c->CollectResources(type, (*it)->oid, hit, true)) {
                    found.splice(found.end(), hit);
                    it = wanted.erase(it);
                } else {
                    ++it;
                }
            }
    // Wanted is passed on from one connection to the next, and the loop ends as soon as it is
    // empty.
    for (auto &[id, c] : clients_) {
        if (wanted.empty())
            break;
        if (flag)
            c->QueryResourceByIDEx(wanted, capture, found);
        else
            c->QueryResourceByID(wanted, found);
    }
    return 0;
}

// Turns the uses the host counted for an operation into at most one held use per signal and joined
// system. A signal not yet held is booked and one matching entry is taken out of release; for one
// already held, release is left alone. Example: release has X, X and X is not held, so one X is
// kept and one given back; in a later operation with X, X both are given back.
void InterTVKManager::HoldSignals(const std::wstring &entryId, ResList &resources, std::list<std::wstring> &release)
{
    // Drops nulls and repeated entries by comparing the entries themselves. Two different entries
    // with the same identifier both stay in the list to be sent; the identifier check below still
    // books just one use.
    ResList unique;
    for (auto &r : resources)
        if (r && std::find(unique.begin(), unique.end(), r) == unique.end())
            unique.push_back(r);
    std::list<std::wstring> fresh;
    {
        std::lock_guard<std::mutex> g(heldLock_);
        auto &held = held_[entryId];
        for (const auto &r : unique) {
            if (std::find(held.begin(), held.end(), r->oid) != held.end() ||
                std::find(fresh.begin(), fresh.end(), r->oid) != fresh.end())
                continue;
            fresh.push_back(r->oid);
            // This use stays held for the joined system; every other use the
            // host counted for the operation is given back at its end.
            if (auto it = std::find(release.begin(), release.end(), r->oid); it != release.end())
                release.erase(it);
        }
        // Splicing moves the new identifiers into the account and leaves fresh empty. The host is
        // not called here, since the held-signals lock is taken.
        held.splice(held.end(), fresh);
    }
    resources = std::move(unique);
}

// The window type and the send callback vary, the routing does not. On return, release holds the
// uses still to be given back, including those of windows or walls without an owner, and failed is
// set but never cleared, so one variable can serve several calls.
template <class Window, class Send>
bool InterTVKManager::RouteSet(const std::wstring &wallId, std::list<Window> &windows, ResList &resources,
                               std::list<std::wstring> &release, bool &failed, Send send)
{
    // An empty wall identifier is the multi-device case and PREVIEW_ID, in any letter case, the
    // preview; both are split by window. Any other identifier is a wall whose set goes out whole.
    const bool split = wallId.empty() || EqualsNoCase(wallId, L"PREVIEW_ID");
    if (!split) {
        auto owner = OwnerOf(RT_WALL, wallId);
        if (!owner)
            return false; // nothing sent for a wall no joined system holds
        HoldSignals(owner->EntryId(), resources, release);
        // The caller's own list is passed here, not a copy; CreateMultiWnd recognises a whole set
        // by that address.
        if (Status(send(*owner, windows, resources)) != 0)
            failed = true;
        return true;
    }
    struct Part {
        std::list<Window> windows;
        ResList resources;
    };
    // Windows are grouped by owner first, so each joined system gets one send however many windows
    // it takes. With windows 1 and 3 owned by A and 2 by B, A receives 1 and 3 in their order and
    // B receives 2.
    std::map<std::wstring, Part> parts;
    const bool preview = !wallId.empty();
    for (auto it = windows.begin(); it != windows.end();) {
        std::shared_ptr<InterTVKClient> owner;
        std::wstring start;
        // A window without a road has no start or end to look up, so it gets no owner and stays in
        // the caller's list.
        if (!it->spathroad.empty()) {
            start = it->spathroad.front().src.oid;
            owner = preview ? OwnerOf(RT_SIGNAL, start) : OwnerOf(RT_MDEVICE, it->spathroad.front().dest.oid);
        }
        if (!owner) { // left out: no joined system holds it
            ++it;
            continue;
        }
        Part &part = parts[owner->EntryId()];
        // Takes the first resource that matches the road's start. Windows sharing a start add the
        // same entry again, and HoldSignals removes the repeats before the send.
        for (const auto &res : resources)
            if (res && EqualsNoCase(res->oid, start.c_str())) {
                part.resources.push_back(res);
                break;
            }
        // The iterator is advanced before the splice moves its node into the part's list; stepping
        // on afterwards would continue in the wrong list.
        part.windows.splice(part.windows.end(), windows, it++);
    }
    for (auto &[entryId, part] : parts) {
        auto c = clients_.find(entryId);
        if (c == clients_.end())
            continue;
        HoldSignals(entryId, part.resources, release);
        if (Status(send(*c->second, part.windows, part.resources)) != 0)
            failed = true;
    }
    return !parts.empty();
}

namespace {

// Gives one identifier per non-null entry and keeps duplicates, because each entry stands for one
// use to be given back.
std::list<std::wstring> ResourceIds(const ResList &resources)
{
    std::list<std::wstring> ids;
    for (const auto &res : resources)
        if (res)
            ids.push_back(res->oid);
    return ids;
}

} // namespace

std::uint64_t InterTVKManager::CreateMultiWnd(std::list<qsv::INTER_CREATE_REQUEST> &requests,
                                              qsv::INTER_WND_ANSWER_GROUPS &answers)
{
    // The uses must be listed before routing, as HoldSignals replaces a request's resource list
    // with one without repeats and the surplus uses would then go uncounted.
    std::list<std::wstring> release;
    for (const auto &r : requests)
        release.splice(release.end(), ResourceIds(r.resources));
    bool failed = false;
    std::shared_lock<std::shared_mutex> g(clientsLock_);
    for (auto &request : requests) {
        const bool sent = RouteSet(request.wallId, request.windows, request.resources, release, failed,
                                   [&](InterTVKClient &c, std::list<WndCreateParmInner> &windows, ResList &resources) {
                                       qsv::INTER_CREATE_REQUEST part;
                                       part.wallId = request.wallId;
                                       part.windows.swap(windows);
                                       // The addresses match just when RouteSet passed the
                                       // request's own list, that is for a whole wall. The swap
                                       // above exchanged the contents, not the list objects, so
                                       // the test still holds.
                                       if (&windows == &request.windows) {
                                           // Closes name windows of the wall: only a whole set carries them.
                                           part.closedHandles = request.closedHandles;
                                           part.closedGroupIds = request.closedGroupIds;
                                           part.closedModeIds = request.closedModeIds;
                                       }
                                       part.resources = resources;
                                       return c.CreateMultiWnd(part, answers);
                                   });
        if (!sent)
            answers.emplace_back(); // one answer group per request entry
    }
    ReleaseHostSignals(release);
    return failed ? kWindowFailed : kWindowOk;
}

std::uint64_t InterTVKManager::ReplacedMultiWnd(qsv::INTER_REPLACE_REQUEST &request,
                                                std::list<qsv::INTER_WND_ANSWER> &answers)
{
    std::list<std::wstring> release = ResourceIds(request.resources);
    bool failed = false;
    std::shared_lock<std::shared_mutex> g(clientsLock_);
    RouteSet(request.wallId, request.windows, request.resources, release, failed,
             [&](InterTVKClient &c, std::list<INNER_REPLACED_WND_PARAM> &windows, ResList &resources) {
                 qsv::INTER_REPLACE_REQUEST part;
                 part.wallId = request.wallId;
                 part.windows.swap(windows);
                 part.resources = resources;
                 return c.ReplacedMultiWnd(part, answers);
             });
    ReleaseHostSignals(release);
    return failed ? kWindowFailed : kWindowOk;
}

std::uint64_t InterTVKManager::ApplyMode(const qsv::INTER_MODE_MAP &applications, qsv::INTER_MODE_RESULTS &results)
{
    std::list<std::wstring> release;
    for (const auto &[wall, link] : applications)
        release.splice(release.end(), ResourceIds(link.resources));
    bool failed = false;
    std::shared_lock<std::shared_mutex> g(clientsLock_);
    for (const auto &[key, link] : applications) {
        // An application without a mode is skipped, but its resources are already in release and
        // so are given back below.
        if (!link.mode)
            continue;
        // The host's map is read-only: the windows are split off a copy.
        MODE_RESOURCE mode = *link.mode;
        ResList resources = link.resources;
        // The key is captured by an initializer because a structured binding cannot be captured
        // directly before C++20.
        RouteSet(mode.wallid, mode.windows.window, resources, release, failed,
                 [&, &key = key](InterTVKClient &c, std::list<MODE_WINDOW> &windows, ResList &parts) {
                     MODE_RESOURCE part = mode;
                     // The copied mode still carries whatever windows are left in mode, such as
                     // those without an owner; the swap puts this part's windows in their place.
                     part.windows.window.swap(windows);
                     const std::uint64_t r = c.ApplyMode(part, parts);
                     // The slot is shared by the parts of one application. With parts answering
                     // success, failure, success, the second overwrites the first and the third is
                     // not stored, so the first failure is what the host sees.
                     auto &slot = results[key];
                     if (Status(slot) == 0)
                         slot = r; // a failure of any part stays
                     return r;
                 });
    }
    ReleaseHostSignals(release);
    return failed ? kWindowFailed : kWindowOk;
}

std::uint64_t InterTVKManager::SetWndOption(const WINDOW_OPTION &option)
{
    std::shared_lock<std::shared_mutex> g(clientsLock_);
    auto owner = OwnerOf(RT_WALL, option.wallid);
    return owner ? owner->SetWndOption(option) : kWindowFailed;
}

std::uint64_t InterTVKManager::StartEcho(int type, const std::wstring &oid, OpStatTree &log, ECHO_INFO &echo)
{
    std::shared_lock<std::shared_mutex> g(clientsLock_);
    auto owner = OwnerOf(type, oid);
    return owner ? owner->StartEcho(type, oid, log, echo) : kResDBOk;
}

std::uint64_t InterTVKManager::CloseMultiWnd(const std::wstring &wallId, const std::set<std::wstring> &groups,
                                             const std::set<std::wstring> &modes, const std::set<std::uint32_t> &ids,
                                             std::uint32_t desktopMode,
                                             std::map<std::uint32_t, qsv::INTER_WND_ANSWER> &answers)
{
    bool failed = false;
    std::shared_lock<std::shared_mutex> g(clientsLock_);
    // Without window identifiers the close goes to each connection, and one failure does not stop
    // the others from being called.
    if (ids.empty()) {
        for (auto &[id, c] : clients_)
            if (Status(c->CloseMultiWnd(wallId, groups, modes, {}, desktopMode, answers)) != 0)
                failed = true;
        return failed ? kWindowFailed : kWindowOk;
    }
    // Each window is assigned to the first connection that knows it, so it is closed once.
    // Identifiers no connection knows are left out, and if none is known nothing is sent and the
    // result is kWindowOk.
    std::map<std::wstring, std::set<std::uint32_t>> byOwner;
    for (auto wnd : ids)
        for (auto &[id, c] : clients_)
            if (c->KnowsWindow(wallId, wnd)) {
                byOwner[id].insert(wnd);
                break;
            }
    // The keys were taken from the table under the same lock, so indexing finds an existing entry.
    // With a key not in the table it would insert one, which a shared lock does not allow.
    for (auto &[id, set] : byOwner)
        if (Status(clients_[id]->CloseMultiWnd(wallId, {}, {}, set, desktopMode, answers)) != 0)
            failed = true;
    return failed ? kWindowFailed : kWindowOk;
}

std::uint64_t InterTVKManager::MoveMultiWnd(const std::wstring &wallId, std::list<INNER_MOVE_WND_PARAM> &moves,
                                            std::list<WndOpResult> &results)
{
    std::shared_lock<std::shared_mutex> g(clientsLock_);
    // Without an owner the results list stays as it was and the status is kResDBOk, whereas
    // SetWndOption reports kWindowFailed in that case.
    auto owner = OwnerOf(RT_WALL, wallId);
    return owner ? owner->MoveMultiWnd(wallId, moves, results) : kResDBOk;
}

std::uint64_t InterTVKManager::EnumAllWindow(const std::wstring &wallId, qsv::TVK_WINDOW_LIST &out)
{
    std::shared_lock<std::shared_mutex> g(clientsLock_);
    // An empty wall identifier asks each connection in turn and adds to the same list; the status
    // returned is that of the last one in key order.
    if (wallId.empty()) {
        std::uint64_t last = kResDBOk;
        for (auto &[id, c] : clients_)
            last = c->EnumAllWindow(wallId, out);
        return last;
    }
    auto owner = OwnerOf(RT_WALL, wallId);
    return owner ? owner->EnumAllWindow(wallId, out) : kResDBOk;
}

bool InterTVKManager::IsBelongTo(const std::wstring &id, int type, const std::wstring &id2, int type2)
{
    std::shared_lock<std::shared_mutex> g(clientsLock_);
    // Both resources must be held by the same joined system; two held by different ones give
    // false.
    for (auto &[key, c] : clients_)
        if (c->HasResource(type, id) && c->HasResource(type2, id2))
            return true;
    return false;
}

bool InterTVKManager::OwnsWall(const std::wstring &wallId)
{
    std::shared_lock<std::shared_mutex> g(clientsLock_);
    return OwnerOf(RT_WALL, wallId) != nullptr;
}

void InterTVKManager::ReleaseSignals(const std::wstring &entryId, const std::list<std::wstring> &ids)
{
    // The identifiers are taken out of the account under the lock and the host is called after it
    // is released. Because they leave the account first, a repeated or concurrent release finds
    // them gone and cannot give the same use back twice.
    std::list<std::wstring> release;
    {
        std::lock_guard<std::mutex> g(heldLock_);
        auto it = held_.find(entryId);
        if (it == held_.end())
            return;
        if (ids.empty()) {
            release = std::move(it->second);
            held_.erase(it);
        } else {
            // Identifiers that are not held for this entry are ignored, so the host is given back
            // no more than was booked.
            for (const auto &id : ids)
                if (auto h = std::find(it->second.begin(), it->second.end(), id); h != it->second.end()) {
                    release.push_back(*h);
                    it->second.erase(h);
                }
        }
    }
    ReleaseHostSignals(release);
}

std::list<std::wstring> InterTVKManager::HeldSignals(const std::wstring &entryId)
{
    // Returns a copy, so the caller can walk it without the lock; it is empty for an unknown
    // entry.
    std::lock_guard<std::mutex> g(heldLock_);
    auto it = held_.find(entryId);
    return it == held_.end() ? std::list<std::wstring>{} : it->second;
}

void ReleaseHeldSignals(const std::wstring &entryId, const std::list<std::wstring> &ids)
{
    // The local pointer keeps the manager alive during the call, and without a manager the call
    // does nothing. The clients lock is not needed on this path, so a connection may come here
    // while a routing call is holding it.
    if (auto m = Manager())
        m->ReleaseSignals(entryId, ids);
}

} // namespace interlink
