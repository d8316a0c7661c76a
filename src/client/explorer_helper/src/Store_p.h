// The local store of one resource type and the registry of stores.
//
// Index keys own copies of the id and name texts, so a record replaced under
// an equal key never leaves a key pointing into the freed one. The name key
// compares by the store's rule: case-insensitive for users, natural order
// (the database's "StrCmpLogical") for every other type.
#pragma once

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QSV_ResourceRecords/MessageRecords.h>

#include "LiveCalls_p.h"

#include <plexa_os/RwLock.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <vector>
#include <string>
#include <utility>

namespace store {

// A group of a type's tree with its loaded members.
class INNER_TVK_RESOURCE_GROUP;

struct NameKey {
    NameKey(int t, std::wstring n, std::wstring i = {}) : type(t), name(std::move(n)), id(std::move(i)) {}
    int type = 0;
    std::wstring name;
    std::wstring id; // read only by a comparison that takes ids (NameLess::byId)
};
struct NameLess {
    bool users = false; // the RT_USER store: case-insensitive
    // Equal names then compare by id (letter case ignored): the signal
    // store's groups, where the master keeps two signals whose names differ
    // only in letter case (or come from another system) side by side.
    bool byId = false;
    bool operator()(const NameKey &a, const NameKey &b) const;
};
using NameMap = std::map<NameKey, TVK_RESOURCE_PTR, NameLess>;

// Its members by name (and id, see NameLess), and beside them the same members listed in resource
// order in one array while nothing changed since the group was loaded: a
// listing copies the array instead of walking the map's nodes, scattered over
// the heap, and comparing the names again (the walk and the comparisons were
// most of the cost of listing a large warm group; a stored record never
// changes after it is handed out, so the order stays right). Every change of
// the members goes through the functions below, which drop the array; the
// callers hold the store's write lock.
class INNER_TVK_RESOURCE_GROUP : public TVK_RESOURCE {
public:
    INNER_TVK_RESOURCE_GROUP(bool users, bool byId) : m_children(NameLess{users, byId}) { type = 1; }
    const NameMap &Children() const { return m_children; }
    void PutChild(const NameKey &key, const TVK_RESOURCE_PTR &record)
    {
        m_ordered.reset();
        m_children[key] = record;
    }
    void EraseChild(const NameKey &key)
    {
        m_ordered.reset();
        m_children.erase(key);
    }
    void EraseChild(NameMap::const_iterator it)
    {
        m_ordered.reset();
        m_children.erase(it);
    }
    void ClearChildren()
    {
        m_ordered.reset();
        m_children.clear();
    }
    void CopyChildrenFrom(const INNER_TVK_RESOURCE_GROUP &other)
    {
        m_children = other.m_children;
        m_ordered = other.m_ordered;
    }
    // Keeps the members as listed, in resource order (after a load).
    void KeepMemberArray(const TVK_RESOURCE_LIST &inOrder)
    {
        m_ordered = std::make_shared<const std::vector<TVK_RESOURCE_PTR>>(inOrder.begin(), inOrder.end());
    }
    // The members in resource order when no change came since they were
    // kept; null otherwise (walk Children() and sort then).
    const std::vector<TVK_RESOURCE_PTR> *MemberArray() const { return m_ordered.get(); }
    bool childrenNotLoaded = true;

private:
    NameMap m_children;
    std::shared_ptr<const std::vector<TVK_RESOURCE_PTR>> m_ordered;
};

bool IsDetailRecord(const TVK_RESOURCE &record);
// A default record's name, or one holding "Last-", is a language key of the
// running program: its text, when there is one, becomes the name.
void LocaliseResourceName(TVK_RESOURCE &record);
// Order -1 first, by name in natural order; then ascending order.
bool ResourceOrderLess(const TVK_RESOURCE_PTR &a, const TVK_RESOURCE_PTR &b);

// LocalStoreListedScope's entry (the outer scope's types are taken over;
// the outer set is returned) and exit on the calling thread.
std::set<int> *EnterListedScope(std::set<int> *listed);
void LeaveListedScope(std::set<int> *outer);

class CResourceStorage {
public:
    explicit CResourceStorage(int type);
    ~CResourceStorage();

    // The record held before under the same id, or null. dataLock written.
    TVK_RESOURCE_PTR IndexRecord(const TVK_RESOURCE_PTR &record);
    // Group id empty: the root group, written back. dataLock written.
    bool PutInGroup(std::wstring &groupId, const TVK_RESOURCE_PTR &record, TVK_RESOURCE_PTR *previous);
    TVK_RESOURCE_PTR Remove(std::wstring &groupId, const TVK_RESOURCE_PTR &record);

    // `status` (when given) takes why a record was not read, else 0.
    LocalLookup FindByID(const std::wstring &id, bool detail, TVK_RESOURCE_PTR &out, std::uint64_t *status = nullptr);
    LocalLookup FindByName(const std::wstring &name, bool detail, TVK_RESOURCE_PTR &out);
    // Found and answered records go to deliver(record).
    void FindMultiByID(const std::list<const std::wstring *> &ids, bool detail,
                       const std::function<void(const TVK_RESOURCE_PTR &)> &deliver);
    // deliver(caller's name pointer, record); returns the names still missing.
    std::list<const wchar_t *>
    FindMultiByName(const std::list<const wchar_t *> &names, bool detail,
                    const std::function<void(const wchar_t *, const TVK_RESOURCE_PTR &)> &deliver);
    void FindParentGroup(const std::wstring &id, std::wstring &path, QUERY_PARENT_GROUP *out);
    std::uint64_t EnumByType(TVK_RESOURCE_LIST &out);
    // What the store holds of the type, never asking the agent.
    void EnumHeld(TVK_RESOURCE_LIST &out);
    // Found records enter idIndex and nameIndex where their keys are free.
    template <class Out, class Search, class ResourceOf> void Search(Out &out, Search search, ResourceOf resourceOf);
    void EnumByGroup(std::wstring &groupId, TVK_RESOURCE_LIST &out);

    // Pushed changes: change the store under dataLock, then tell the notifiers.
    void OnResourceAdded(std::wstring groupId, const TVK_RESOURCE_PTR &record);
    void OnResourceModified(std::wstring groupId, const TVK_RESOURCE_PTR &record);
    void OnResourceUpdated(std::wstring groupId, const TVK_RESOURCE_PTR &record);
    void OnResourceDeleted(std::wstring groupId, const TVK_RESOURCE_PTR &record);
    void OnResourceMoved(std::wstring newGroupId, const TVK_RESOURCE_PTR &record, const std::wstring &oldGroupId);
    void UpdateSignalOnline(const std::vector<const DEVICE_ONLINE_STATUS *> &entries);
    // The scene store's part of a scene update: each stored scene the message
    // names is replaced by a copy with the changed member list (holders of
    // the old record keep its list unchanged). Returns the members by the
    // store type they belong to.
    std::map<int, TVK_RESOURCE_LIST> UpdateSceneMembers(const MSG_UPDATE_SCENE &message);

    // The user-right cache, keyed by user id, resource type and resource id,
    // with its outcome (LookUpLocalUserRightByID); a right not read is not
    // kept, the next look-up asks again.
    LocalLookup LookUpUserRight(const std::wstring &userId, int type, const std::wstring &resourceId,
                                USER_RIGHT_PTR &out, std::uint64_t *status);
    // An empty resource id drops every right of the user and type.
    bool DeleteUserRight(const std::wstring &userId, int type, const std::wstring &resourceId);

    void AddNotifier(CIResourceNotifier *n);
    void RemoveNotifier(CIResourceNotifier *n);

    void SetAgent(CLocalResourceAgent *agent);
    void DropAgent();

    plexa::os::WriterPreferringLock dataLock;

private:
    bool BuiltIn() const;
    // The agent and whether it is the built-in one (its answers are stored).
    // `changes` is the store's change count when the agent was taken: an
    // answer is stored only while it is unchanged (Unchanged, dataLock held),
    // so a pushed delete or modify that arrived while the agent was asked is
    // never overwritten by the answer it made stale.
    struct AgentRef {
        CLocalResourceAgent *agent = nullptr;
        bool builtIn = false;
        std::uint64_t changes = 0;
    };
    AgentRef AgentLocked() const { return {agent_, BuiltIn(), changes_}; } // dataLock held
    bool Unchanged(const AgentRef &ref) const { return changes_ == ref.changes; }
    AgentRef CurrentAgent()
    {
        std::shared_lock lock(dataLock);
        return AgentLocked();
    }
    // A stored root group without a name takes its type's text, once.
    void NameRootGroup(const std::wstring &id, int type);
    std::shared_ptr<INNER_TVK_RESOURCE_GROUP> GroupOf(const std::wstring &id);
    std::shared_ptr<INNER_TVK_RESOURCE_GROUP> GroupOrPlaceholder(const std::wstring &id);
    // Inside a LocalStoreListedScope: lists the type whole the first time
    // the scope meets it (no lock held). False when that list failed, its
    // status then in `status` (when given).
    bool ListOnceInScope(std::uint64_t *status = nullptr);
    template <class Lookup>
    LocalLookup Find(Lookup lookup, const std::wstring &id, const std::wstring &name, bool detail, TVK_RESOURCE_PTR &out,
                     std::uint64_t *status);
    void ForgetRecord(const TVK_RESOURCE_PTR &r);
    // Every record below the group, each group visited once and no deeper
    // than kMaxGroupDepth.
    void CollectDescendants(const INNER_TVK_RESOURCE_GROUP &group, TVK_RESOURCE_LIST &out,
                            std::set<const INNER_TVK_RESOURCE_GROUP *> &visited, int depth = 0);
    TVK_RESOURCE_PTR MakeBaseRecord(const TVK_RESOURCE &record);
    void ListNonGroups(TVK_RESOURCE_LIST &out);

    // Puts record in place of previous (same id) in every group but groupId
    // (none skipped when it is empty) that holds previous.
    std::set<std::wstring> ReplaceInOtherGroups(const std::wstring &groupId, const TVK_RESOURCE_PTR &record,
                                                const TVK_RESOURCE_PTR &previous);
    template <class F> void NotifyAll(F &&call);

    // Notifiers are called without notifierLock_, from a copy of this map,
    // so one may register or unregister notifiers from inside its call.
    std::map<CIResourceNotifier *, std::shared_ptr<core_calls::LiveCalls>> notifiers_;
    std::mutex notifierLock_;
    int type_ = 0;
    bool users_ = false;
    // The store's own agent lives as long as the store, also while another
    // is registered; a registered agent still held at the end is deleted.
    std::unique_ptr<CTVKResourceAgent> builtIn_;
    CLocalResourceAgent *agent_ = nullptr;
    bool typeNotLoaded_ = true;
    std::uint64_t changes_ = 0; // pushed changes applied, under dataLock
    std::map<std::wstring, std::set<std::wstring>> signalGroups_;
    struct RightKey {
        std::wstring userId;
        int type = 0;
        std::wstring resourceId;
        auto operator<=>(const RightKey &) const = default;
    };
    std::map<RightKey, USER_RIGHT_PTR> userRights_;
    NameMap nameIndex_;
    std::map<std::wstring, TVK_RESOURCE_PTR> idIndex_;
};

template <class Out, class SearchFn, class ResourceOf>
void CResourceStorage::Search(Out &out, SearchFn search, ResourceOf resourceOf)
{
    out.clear();
    const AgentRef ref = CurrentAgent();
    if (!ref.agent)
        return;
    search(*ref.agent);
    if (out.empty() || !ref.builtIn)
        return;
    std::unique_lock lock(dataLock);
    if (!Unchanged(ref))
        return;
    for (const auto &found : out) {
        const TVK_RESOURCE_PTR r = resourceOf(found);
        if (!r)
            continue;
        idIndex_.emplace(r->oid, r);
        nameIndex_.emplace(NameKey{r->type, r->name}, r);
    }
}

std::shared_ptr<CResourceStorage> GetResourceStorage(int type);
// Empties the registry (the client core's shutdown).
void ClearResourceStorages();

} // namespace store
