// The local resource store: registry, indexes, group tree and the lookups.
#include "Store_p.h"
#include "Text_p.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/ResultCodes.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_ResourceRecords/ResourceXml.h>
#include <plexa_os/NaturalCompare.h>

#include <algorithm>
#include <cwctype>
#include <mutex>
#include <shared_mutex>
#include <typeinfo>

namespace {
// What a type's listing answers: read, or not read (the store could not
// take the list in).
constexpr std::uint64_t kStoreOk = plexa::protocol::MakeResult(plexa::protocol::kModuleProtocol, 0);
// The answer used when an exception ends a lookup or listing, and by Find when an agent reports
// "not read" without a status of its own. It counts as a failure because its low 32 bits are not
// zero, which is the part ListOnceInScope and EnumByType test.
constexpr std::uint64_t kStoreFailed =
    plexa::protocol::MakeResult(plexa::protocol::kModuleProtocol, plexa::protocol::kStatusCancelled);
} // namespace

namespace store {

using core_text::CompareNoCase;
using core_text::ContainsNoCase;

namespace {

// A group id carrying this tag makes EnumByGroup skip the members it holds and ask the agent
// again. The tag, and whatever follows it, is cut from the caller's id before the answer is
// stored.
constexpr wchar_t kReloadTag[] = L"####";
// A special id rather than a real record: Remove, when it finds no record under it, takes it to
// mean every signal of the given group.
constexpr wchar_t kAllSignals[] = L"all-signal";

// The types listed by this thread's innermost LocalStoreListedScope; null
// outside any.
thread_local std::set<int> *tl_listedScope = nullptr;

} // namespace

// Makes the given set the current thread's scope and returns the one it replaces, which the caller
// must hand back to LeaveListedScope. The pointer is per thread, so a scope has no effect on finds
// made by other threads.
std::set<int> *EnterListedScope(std::set<int> *listed)
{
    std::set<int> *outer = tl_listedScope;
    tl_listedScope = listed;
    // A nested scope starts with the types its outer scope has already listed, so these are not
    // listed again. The copy goes one way: a type first listed inside the inner scope is unknown
    // to the outer one after it ends.
    if (outer)
        *listed = *outer;
    return outer;
}

void LeaveListedScope(std::set<int> *outer) { tl_listedScope = outer; }

// Lists this store's type at most once per scope, so that many finds cost one listing instead of a
// request each. True means a miss can be believed: the type is listed, or no scope is open. False
// means the listing failed, with the reason in status.
bool CResourceStorage::ListOnceInScope(std::uint64_t *status)
{
    // The insert both tests and marks. When the type is already in the set, second is false and
    // the listing is skipped.
    if (!tl_listedScope || !tl_listedScope->insert(type_).second)
        return true;
    TVK_RESOURCE_LIST all;
    const std::uint64_t listed = EnumByType(all);
    // The low 32 bits hold the status and the high ones the module, so a success is recognised
    // whatever module answered.
    if ((listed & 0xFFFFFFFFu) == 0)
        return true;
    if (status)
        *status = listed;
    // Not listed: a miss in this scope is not read, not "not found", and the
    // next find of the type in the scope lists it again.
    tl_listedScope->erase(type_);
    return false;
}

// Orders by type, then by name, so equal names of different types stay apart. User names compare
// without case; others in natural order, where "Cam2" comes before "Cam10". Without byId, two
// records of one type and name are the same key, as in the name index; with byId, the id separates
// them.
bool NameLess::operator()(const NameKey &a, const NameKey &b) const
{
    if (a.type != b.type)
        return a.type < b.type;
    const int c = users ? CompareNoCase(a.name, b.name) : plexa::os::CompareLogical(a.name, b.name);
    if (c != 0 || !byId)
        return c < 0;
    return CompareNoCase(a.id, b.id) < 0;
}

// Decides whether a held record can answer a detail request, by comparing its runtime class with
// the one the factory makes for a full record of that type. Untyped records and groups pass at
// once, so a detail find of them is not sent to the agent again.
bool IsDetailRecord(const TVK_RESOURCE &record)
{
    if (record.type == 0 || record.type == RT_GROUP)
        return true;
    const TVK_RESOURCE_PTR full = CreateResourceRecord(record.type, true);
    const TVK_RESOURCE *made = full.get();
    // Types without a full class give a plain record: never a detail record.
    if (!made || typeid(*made) == typeid(TVK_RESOURCE))
        return false;
    return typeid(record) == typeid(*made);
}

void LocaliseResourceName(TVK_RESOURCE &record)
{
    // Names without the marker, on records that are not defaults, were given by someone and stay
    // as they are.
    if (!ContainsNoCase(record.name, LAST_ID) && !IsTVKDefault(record.oid))
        return;
    const std::wstring &text = getLangDesc(ProgramModuleName(), record.name);
    // With no text for the name the record keeps its old one, so a missing translation does not
    // leave it nameless. The record is changed in place, so this must run before its name is used
    // as an index key.
    if (!text.empty())
        record.name = text;
}

// An order of -1 means none was stored. Such records come first, by natural name order, and the
// ordered ones follow by number: orders 5, -1 and 2 come out as -1, 2, 5. Both pointers must be
// non-null.
bool ResourceOrderLess(const TVK_RESOURCE_PTR &a, const TVK_RESOURCE_PTR &b)
{
    if (a->order >= 0 && b->order == -1)
        return false;
    if (a->order == -1 && b->order >= 0)
        return true;
    if (a->order >= 0 && b->order >= 0)
        return a->order < b->order;
    return plexa::os::CompareLogical(a->name, b->name) < 0;
}

// A group's members come out of their name-ordered map mostly in this order
// already (they differ only where stored orders are set or types mix): the
// natural-order comparisons of a full sort are the main cost of listing a
// warm group, and a sorted list is left as it is by the stable sort anyway.
namespace {
void SortInResourceOrder(TVK_RESOURCE_LIST &list)
{
    if (!std::is_sorted(list.begin(), list.end(), ResourceOrderLess))
        list.sort(ResourceOrderLess);
}
} // namespace

// The store starts out with its own built-in agent. The initialiser of agent_ reads builtIn_, so
// builtIn_ must stay declared before agent_ in the class. User stores also get an index that
// compares names without case.
CResourceStorage::CResourceStorage(int type)
    : type_(type), users_(type == RT_USER), builtIn_(std::make_unique<CTVKResourceAgent>(type)), agent_(builtIn_.get()),
      nameIndex_(NameLess{type == RT_USER})
{}

CResourceStorage::~CResourceStorage()
{
    // A registered agent still in place belongs to the store and is deleted here. The built-in one
    // is freed by its unique_ptr, and the comparison keeps it from being deleted twice. After
    // DropAgent the pointer is null and the delete does nothing.
    try {
        if (agent_ != builtIn_.get())
            delete agent_;
    } catch (...) {
        LogHelper::GetInstance()->Debug(L"CResourceStorage", __LINE__, L"call PlexaExplorerHelper.");
    }
}

// The test is on the class and not on the builtIn_ pointer, so a registered agent derived from
// CTVKResourceAgent counts as built in too, and its answers are stored.
bool CResourceStorage::BuiltIn() const { return agent_ && dynamic_cast<CTVKResourceAgent *>(agent_); }

void CResourceStorage::SetAgent(CLocalResourceAgent *agent)
{
    std::unique_lock lock(dataLock);
    // Marks the type as unlisted, so that the next EnumByType asks the new agent instead of
    // answering from the old one's records. Records already indexed stay and still answer finds.
    typeNotLoaded_ = true;
    agent_ = agent;
}

void CResourceStorage::DropAgent()
{
    std::unique_lock lock(dataLock);
    // The built-in agent is not put back. From here on the store answers from what it holds, and a
    // miss is "not found" with no request. The destructor no longer sees the dropped agent, so it
    // stays with whoever unregistered it.
    agent_ = nullptr;
}

// Gives null both for an unknown id and for an id held by a record that is not a group container.
// Takes no lock, so the caller must hold dataLock.
std::shared_ptr<INNER_TVK_RESOURCE_GROUP> CResourceStorage::GroupOf(const std::wstring &id)
{
    auto it = idIndex_.find(id);
    return it == idIndex_.end() ? nullptr : std::dynamic_pointer_cast<INNER_TVK_RESOURCE_GROUP>(it->second);
}

// May insert into the id index, so the caller must hold dataLock exclusively. Null means the id
// already belongs to a record that cannot hold children, and callers must check for it.
std::shared_ptr<INNER_TVK_RESOURCE_GROUP> CResourceStorage::GroupOrPlaceholder(const std::wstring &id)
{
    auto it = idIndex_.find(id);
    if (it == idIndex_.end()) {
        // Referenced before it is known: an id-only group, in idIndex alone.
        auto placeholder = std::make_shared<INNER_TVK_RESOURCE_GROUP>(users_, type_ == RT_SIGNAL);
        placeholder->oid = id;
        it = idIndex_.emplace(id, placeholder).first;
    }
    return std::dynamic_pointer_cast<INNER_TVK_RESOURCE_GROUP>(it->second);
}

// Copies the basic fields into a group container, the class GroupOf and GroupOrPlaceholder need in
// the id index. Fields not copied here are lost. If the source is itself a container, its children
// and their loaded state come along, so the copy can take its place.
TVK_RESOURCE_PTR CResourceStorage::MakeBaseRecord(const TVK_RESOURCE &record)
{
    auto g = std::make_shared<INNER_TVK_RESOURCE_GROUP>(users_, type_ == RT_SIGNAL);
    g->oid = record.oid;
    g->type = record.type;
    g->name = record.name;
    g->Section = record.Section;
    g->kvmID = record.kvmID;
    g->order = record.order;
    if (auto *inner = dynamic_cast<const INNER_TVK_RESOURCE_GROUP *>(&record)) {
        g->CopyChildrenFrom(*inner);
        g->childrenNotLoaded = inner->childrenNotLoaded;
    }
    return g;
}

// Puts a record in both indexes, replacing one held under the same id, and returns the replaced
// record or null. Needs dataLock held exclusively. Callers that must not replace a held record use
// emplace on the indexes instead.
TVK_RESOURCE_PTR CResourceStorage::IndexRecord(const TVK_RESOURCE_PTR &record)
{
    // Has to come first: the name key below is built from the localised name, and a key made from
    // the raw one would not match later lookups and erasures.
    LocaliseResourceName(*record);
    TVK_RESOURCE_PTR previous;
    auto it = idIndex_.find(record->oid);
    if (it != idIndex_.end()) {
        previous = it->second;
        auto *now = dynamic_cast<INNER_TVK_RESOURCE_GROUP *>(record.get());
        auto *was = dynamic_cast<INNER_TVK_RESOURCE_GROUP *>(previous.get());
        // A new version of a group arrives without its members, so it inherits the old one's
        // children and their loaded state. Without this, an update of the group's own fields would
        // empty it in the store.
        if (record->type == RT_GROUP && now && was) {
            now->CopyChildrenFrom(*was);
            now->childrenNotLoaded = was->childrenNotLoaded;
        }
        idIndex_.erase(it);
    }
    idIndex_[record->oid] = record;
    // The old name goes before the new one is entered. When a record changes from "A" to "B", "A"
    // would otherwise go on finding the outdated record. If the name is unchanged, the erase and
    // the insert hit the same key.
    if (previous)
        nameIndex_.erase(NameKey{previous->type, previous->name});
    nameIndex_[NameKey{record->type, record->name}] = record;
    return previous;
}

// Enters a record in the indexes and in one group. An empty groupId is replaced by the root
// group's id, which the caller sees. The result tells whether the group's members are loaded;
// false is also the answer for a refused record. Takes no lock, so the caller must hold dataLock
// exclusively.
bool CResourceStorage::PutInGroup(std::wstring &groupId, const TVK_RESOURCE_PTR &record, TVK_RESOURCE_PTR *previous)
{
    if (!agent_ || !record || (record->type != RT_GROUP && record->type != type_))
        return false;
    if (groupId.empty())
        groupId = GetRootGroupID(type_);
    auto group = GroupOrPlaceholder(groupId);
    if (!group)
        return false;
    // The id index gets a container copy of a group, because the caller's record may be of a class
    // without children. The group's child entry below still points to the caller's own record,
    // which is why descents look a subgroup up by id.
    TVK_RESOURCE_PTR before = IndexRecord(record->type == RT_GROUP ? MakeBaseRecord(*record) : record);
    // The child key contains the name, so a renamed record would stay in the group twice unless
    // the entry under its old name is taken out first.
    if (before)
        group->EraseChild(NameKey{before->type, before->name, before->oid});
    group->PutChild(NameKey{record->type, record->name, record->oid}, record);
    // A signal can belong to several groups. This set of group ids is what lets Remove take it out
    // of one group and keep the record for the others.
    if (record->type == RT_SIGNAL)
        signalGroups_[record->oid].insert(groupId);
    if (previous)
        *previous = before;
    return !group->childrenNotLoaded;
}

void CResourceStorage::ForgetRecord(const TVK_RESOURCE_PTR &r)
{
    // The name index must be cleared first. The reference passed in may be the id index's own
    // pointer, as in the all-signals branch of Remove, and the second erase then destroys what it
    // refers to. Membership in groups is left for the caller to undo.
    nameIndex_.erase(NameKey{r->type, r->name});
    idIndex_.erase(r->oid);
}

// Adds the members of a group and of its subgroups to out, parents before their contents. A signal
// held by two of the groups is listed twice. The caller must hold dataLock and pass the same
// visited set through the whole descent.
void CResourceStorage::CollectDescendants(const INNER_TVK_RESOURCE_GROUP &group, TVK_RESOURCE_LIST &out,
                                          std::set<const INNER_TVK_RESOURCE_GROUP *> &visited, int depth)
{
    // The insert fails for a group already walked, which ends a cycle such as A in B in A. The
    // depth bound limits the recursion, and with it the stack, for long chains without a cycle.
    if (!visited.insert(&group).second || depth >= kMaxGroupDepth)
        return; // a group inside itself, or nested past the bound
    for (const auto &[key, child] : group.Children()) {
        out.push_back(child);
        if (child->type == RT_GROUP)
            if (auto sub = GroupOf(child->oid))
                CollectDescendants(*sub, out, visited, depth + 1);
    }
}

namespace {
void EraseNoCase(std::set<std::wstring> &set, const std::wstring &id)
{
    // The set is ordered with regard to case, so a plain erase by key would miss another spelling
    // of the id. The whole set is walked, and more than one spelling can go.
    for (auto it = set.begin(); it != set.end();)
        it = CompareNoCase(*it, id) == 0 ? set.erase(it) : std::next(it);
}
} // namespace

// Takes a record out of one group, and out of the indexes when no other group needs it. Returns
// the stored record if there was one, otherwise the one passed in. An empty groupId becomes the
// root group's id. The caller must hold dataLock exclusively.
TVK_RESOURCE_PTR CResourceStorage::Remove(std::wstring &groupId, const TVK_RESOURCE_PTR &record)
{
    TVK_RESOURCE_PTR removed = record;
    if (!agent_ || !record || (record->type != RT_GROUP && record->type != type_))
        return removed;
    if (groupId.empty())
        groupId = GetRootGroupID(type_);
    auto parent = GroupOf(groupId);
    if (record->type == RT_GROUP) {
        // Descendants are gathered completely before the first is forgotten, because the walk
        // finds subgroups through the id index that ForgetRecord empties.
        TVK_RESOURCE_LIST descendants;
        std::set<const INNER_TVK_RESOURCE_GROUP *> visited;
        if (auto self = GroupOf(record->oid))
            CollectDescendants(*self, descendants, visited);
        for (const auto &d : descendants) {
            if (d->type == RT_SIGNAL) {
                auto sg = signalGroups_.find(d->oid);
                if (sg == signalGroups_.end())
                    continue; // entered by a find or listing: stays
                // A signal that other groups hold too stays indexed and loses just this group's
                // id. With S in G1 and G2, removing G1 leaves S findable with the set {G2}; with S
                // in G1 alone, S is forgotten.
                if (sg->second.size() >= 2) {
                    EraseNoCase(sg->second, record->oid);
                    continue;
                }
            }
            ForgetRecord(d);
        }
    }
    auto it = idIndex_.find(record->oid);
    if (it == idIndex_.end()) {
        // The special id matches no stored record, so it is looked for on this path. The parent is
        // emptied, and then the signals recorded as members of the group leave the indexes.
        if (CompareNoCase(record->oid, kAllSignals) == 0) {
            if (parent)
                parent->ClearChildren();
            if (record->type == RT_SIGNAL)
                for (auto sg = signalGroups_.begin(); sg != signalGroups_.end();) {
                    if (!sg->second.count(groupId)) {
                        ++sg;
                        continue;
                    }
                    // The signal may have left the id index already, so it is looked up before
                    // being forgotten. The set entry is erased after that, because its key is
                    // still needed here, and erase returns the next position to go on from.
                    auto stored = idIndex_.find(sg->first);
                    if (stored != idIndex_.end())
                        ForgetRecord(stored->second);
                    sg = signalGroups_.erase(sg);
                }
        }
        return removed;
    }
    // Takes its own reference to the stored record, which keeps it alive after the indexes drop
    // it. The stored name, not the caller's, is the one the child key was built with.
    removed = it->second;
    if (parent)
        parent->EraseChild(NameKey{removed->type, removed->name, removed->oid});
    // Signals without a recorded group, and other types, get the end iterator and are forgotten
    // outright.
    auto sg = removed->type == RT_SIGNAL ? signalGroups_.find(removed->oid) : signalGroups_.end();
    if (sg != signalGroups_.end()) {
        // The size is read before the group is taken from the set, so less than two means this was
        // the last group. {G1, G2} without G1 keeps the record; {G1} without G1 forgets it.
        if (sg->second.size() < 2)
            ForgetRecord(removed);
        EraseNoCase(sg->second, groupId);
    } else {
        ForgetRecord(removed);
    }
    return removed;
}

template <class Lookup>
LocalLookup CResourceStorage::Find(Lookup lookup, const std::wstring &id, const std::wstring &name, bool detail,
                                   TVK_RESOURCE_PTR &out, std::uint64_t *status)
{
    // All single-record finds run through here: the store first, then either one listing of the
    // type, inside a scope, or one request to the agent. The lookup functor may run twice, each
    // time with dataLock held shared, so it must not lock the store or ask an agent.
    out.reset();
    if (status)
        *status = 0;
    AgentRef ref;
    {
        std::shared_lock lock(dataLock);
        out = lookup();
        // A held plain record does not satisfy a detail request. It is treated as a miss, so that
        // the agent is asked for the full one.
        if (out && detail && !IsDetailRecord(*out))
            out.reset();
        // Taken under the same lock as the miss. Unchanged later compares against this snapshot,
        // so a change arriving between the lookup and the answer is noticed.
        ref = AgentLocked();
    }
    const auto &[agent, builtIn, changesSeen] = ref;
    if (out)
        return LocalLookup::kFound;
    if (!agent)
        return LocalLookup::kNotFound;
    // Inside a scope the agent is not asked for the single record. The type is listed once and the
    // store searched again; a miss is then "not found" if the listing succeeded, and "not read",
    // with the listing's status, if it failed.
    if (tl_listedScope) {
        std::uint64_t listStatus = 0;
        const bool listed = ListOnceInScope(&listStatus);
        std::shared_lock lock(dataLock);
        out = lookup();
        if (out && detail && !IsDetailRecord(*out))
            out.reset();
        if (out)
            return LocalLookup::kFound;
        if (listed)
            return LocalLookup::kNotFound;
        if (status)
            *status = listStatus;
        return LocalLookup::kNotRead;
    }
    // Asked with no lock held; only the built-in agent's answer is stored.
    std::uint64_t read = 0;
    const LocalLookup asked = agent->LookUpResourceDetail(id, name, detail, out, &read);
    // An agent may claim success and hand over no record. That is turned into "not found", so a
    // caller told kFound can use out without a null check.
    if (asked != LocalLookup::kFound || !out) {
        out.reset();
        // Not read says why: the master's status, else the store's own
        // failure (an agent that could not say).
        if (asked == LocalLookup::kNotRead && status)
            *status = read != 0 ? read : kStoreFailed;
        return asked == LocalLookup::kFound ? LocalLookup::kNotFound : asked;
    }
    if (builtIn) {
        std::unique_lock lock(dataLock);
        // If the store changed during the request, the answer may be older than what it now holds,
        // so it is not indexed. The caller still gets it.
        if (Unchanged(ref))
            IndexRecord(out);
    }
    return LocalLookup::kFound;
}

// Gives a root group that is held without a name, such as a placeholder made by
// GroupOrPlaceholder, the display name of its type. Does nothing when the group is not held or
// already has a name.
void CResourceStorage::NameRootGroup(const std::wstring &id, int type)
{
    auto unnamed = [&] {
        auto it = idIndex_.find(id);
        return it != idIndex_.end() && it->second->name.empty() ? it->second : nullptr;
    };
    {
        std::shared_lock lock(dataLock);
        if (!unnamed())
            return;
    }
    // The text is fetched with no lock held. Another thread can name or remove the group in that
    // time, which is why the check is repeated under the exclusive lock below.
    const std::wstring name = DeviceType2LocalStr(type);
    std::unique_lock lock(dataLock);
    const TVK_RESOURCE_PTR stored = unnamed();
    if (!stored)
        return;
    // A holder of the unnamed record keeps it; the store takes a named copy.
    TVK_RESOURCE_PTR named = MakeBaseRecord(*stored);
    // The name is set before IndexRecord, which builds the name key from it. The children came
    // over with the copy, so the group keeps its members.
    named->name = name;
    IndexRecord(named);
}

LocalLookup CResourceStorage::FindByID(const std::wstring &id, bool detail, TVK_RESOURCE_PTR &out,
                                       std::uint64_t *status)
{
    // Done before the lookup, so that a find of a root group does not return the nameless
    // placeholder.
    if (int rootType = 0; IsResRootGroupID(id, &rootType))
        NameRootGroup(id, rootType);
    return Find(
        [&]() -> TVK_RESOURCE_PTR {
            if (ContainsNoCase(id, FORCE_ID))
                return nullptr; // always asked
            auto it = idIndex_.find(id);
            return it == idIndex_.end() ? nullptr : it->second;
        },
        id, L"", detail, out, status);
}

LocalLookup CResourceStorage::FindByName(const std::wstring &name, bool detail, TVK_RESOURCE_PTR &out)
{
    // The empty id makes the built-in agent ask by name. The key carries the store's own type, so
    // a group of the same name is not matched here. No status is passed on, but "not read" still
    // comes back as the result.
    return Find(
        [&]() -> TVK_RESOURCE_PTR {
            auto it = nameIndex_.find(NameKey{type_, name});
            return it == nameIndex_.end() ? nullptr : it->second;
        },
        L"", name, detail, out, nullptr);
}

// Delivers the held records first and asks the agent for the rest in one request. Ids that stay
// unanswered are not reported. Null ids and those with the force marker are neither delivered nor
// asked for. The caller's strings must stay alive for the whole call.
void CResourceStorage::FindMultiByID(const std::list<const std::wstring *> &ids, bool detail,
                                     const std::function<void(const TVK_RESOURCE_PTR &)> &deliver)
{
    std::list<const std::wstring *> missing;
    AgentRef ref;
    {
        std::shared_lock lock(dataLock);
        for (const std::wstring *id : ids) {
            if (!id || ContainsNoCase(*id, FORCE_ID))
                continue;
            auto it = idIndex_.find(*id);
            // The callback runs while dataLock is held, so it must not call back into the store;
            // that could lock up against a waiting writer.
            if (it != idIndex_.end() && (!detail || IsDetailRecord(*it->second)))
                deliver(it->second);
            else
                missing.push_back(id);
        }
        ref = AgentLocked();
    }
    const auto &[agent, builtIn, changesSeen] = ref;
    if (missing.empty() || !agent)
        return;
    if (tl_listedScope) {
        // Whether the listing succeeded is not looked at: whatever the store holds afterwards is
        // delivered, and the single records are not requested.
        ListOnceInScope();
        std::shared_lock lock(dataLock);
        for (const std::wstring *id : missing)
            if (auto it = idIndex_.find(*id); it != idIndex_.end() && (!detail || IsDetailRecord(*it->second)))
                deliver(it->second);
        return;
    }
    TVK_RESOURCE_LIST answers;
    agent->GetMultiResourceDetail(missing, {}, detail, answers);
    // Another agent's answers are handed over, never stored.
    std::unique_lock<plexa::os::WriterPreferringLock> lock(dataLock, std::defer_lock);
    // The lock is created deferred and taken for the built-in agent alone, since other answers do
    // not touch the store. With the built-in agent, deliver therefore runs under the exclusive
    // lock.
    if (builtIn)
        lock.lock();
    const bool store = builtIn && Unchanged(ref);
    for (const auto &r : answers) {
        if (!r)
            continue;
        // Indexing comes before delivery, so the callback sees the localised name.
        if (store)
            IndexRecord(r);
        deliver(r);
    }
}

std::list<const wchar_t *>
CResourceStorage::FindMultiByName(const std::list<const wchar_t *> &names, bool detail,
                                  const std::function<void(const wchar_t *, const TVK_RESOURCE_PTR &)> &deliver)
{
    // Keyed the way the name index compares, so names equal under that order are asked once, and
    // an answer is delivered for the first pointer given. In the user store, "Admin" and "ADMIN"
    // make one entry. Names the store already holds are delivered for each occurrence.
    std::map<NameKey, const wchar_t *, NameLess> missing(NameLess{users_});
    AgentRef ref;
    {
        std::shared_lock lock(dataLock);
        for (const wchar_t *name : names) {
            if (!name)
                continue;
            auto it = nameIndex_.find(NameKey{type_, name});
            if (it != nameIndex_.end() && (!detail || IsDetailRecord(*it->second)))
                deliver(name, it->second);
            else
                missing.emplace(NameKey{type_, name}, name);
        }
        ref = AgentLocked();
    }
    const auto &[agent, builtIn, changesSeen] = ref;
    if (!missing.empty() && agent) {
        std::list<const wchar_t *> asked;
        for (const auto &[key, name] : missing)
            asked.push_back(name);
        TVK_RESOURCE_LIST answers;
        agent->GetMultiResourceDetail({}, asked, detail, answers);
        std::unique_lock<plexa::os::WriterPreferringLock> lock(dataLock, std::defer_lock);
        if (builtIn)
            lock.lock();
        const bool store = builtIn && Unchanged(ref);
        for (const auto &r : answers) {
            if (!r)
                continue;
            if (store)
                IndexRecord(r);
            auto m = missing.find(NameKey{type_, r->name});
            if (m == missing.end())
                continue; // an answer to no name asked: stored only
            deliver(m->second, r);
            // An answered name leaves the map, so a second answer with the same name is not
            // delivered, and what remains at the end is the list of names not found.
            missing.erase(m);
        }
    }
    // These are the caller's own pointers, valid as long as the names passed in.
    std::list<const wchar_t *> notFound;
    for (const auto &[key, name] : missing)
        notFound.push_back(name);
    return notFound;
}

// Appends to path and does not clear it. With the answer Inner, Outer the path grows by
// "\Outer\Inner"; a root group adds a single backslash. When no groups come back, path and out
// stay as they were.
void CResourceStorage::FindParentGroup(const std::wstring &id, std::wstring &path, QUERY_PARENT_GROUP *out)
{
    if (IsResRootGroupID(id, nullptr)) {
        path += L"\\";
        return;
    }
    const AgentRef ref = CurrentAgent();
    if (!ref.agent)
        return;
    QUERY_PARENT_GROUP query;
    // Asked with no lock held, so that a slow answer does not block other users of the store. The
    // lock is taken afterwards, for storing.
    ref.agent->FindLocalResourceParentGroup(type_, id, query);
    if (query.groups.empty())
        return;
    std::unique_lock lock(dataLock);
    const bool store = ref.builtIn && Unchanged(ref);
    // The master lists the nearest group first; the path reads from the root down.
    for (auto it = query.groups.rbegin(); it != query.groups.rend(); ++it) {
        const auto &g = *it;
        if (!g)
            continue;
        path += L"\\" + g->name;
        if (store) {
            // Uses emplace so that a group already held, perhaps with its members loaded, is not
            // replaced by the bare record from this answer.
            idIndex_.emplace(g->oid, g);
            nameIndex_.emplace(NameKey{g->type, g->name}, g);
        }
    }
    if (out)
        *out = query;
}

// Takes no lock: EnumByType and EnumHeld call it with dataLock held. It walks the id index, so a
// record whose name collides with another's is still listed.
void CResourceStorage::ListNonGroups(TVK_RESOURCE_LIST &out)
{
    out.clear();
    for (const auto &[id, r] : idIndex_)
        if (r->type != RT_GROUP)
            out.push_back(r);
    out.sort(ResourceOrderLess);
}

// Answers from the store once the type is listed, otherwise asks the agent. A type whose stored
// list is empty is asked again each time, because emptiness is what triggers the request. Without
// an agent the result is an empty list and success.
std::uint64_t CResourceStorage::EnumByType(TVK_RESOURCE_LIST &out)
{
    out.clear();
    AgentRef ref;
    {
        std::shared_lock lock(dataLock);
        if (!typeNotLoaded_ && !nameIndex_.empty())
            ListNonGroups(out);
        ref = AgentLocked();
    }
    const auto &[agent, builtIn, changesSeen] = ref;
    if (!out.empty() || !agent)
        return kStoreOk;
    // A list the master could not read is kept nowhere: the type stays
    // unread, and the caller says so instead of showing it empty.
    if (const std::uint64_t status = agent->EnumResourceByType(out); (status & 0xFFFFFFFFu) != 0) {
        out.clear();
        return status;
    }
    if (!builtIn)
        return kStoreOk;
    // Records that were already held win over the listed ones, because emplace does not replace.
    // The list is then rebuilt from the store, so the caller gets the held records, sorted,
    // instead of the raw answer.
    std::unique_lock lock(dataLock);
    if (!Unchanged(ref))
        return kStoreOk; // a pushed change came meanwhile: handed over, not stored
    typeNotLoaded_ = false;
    for (const auto &r : out) {
        if (!r)
            continue;
        idIndex_.emplace(r->oid, r);
        // The id index shares the same object, so localising it after that insert changes both. It
        // must come before the name key is made.
        LocaliseResourceName(*r);
        nameIndex_.emplace(NameKey{r->type, r->name}, r);
    }
    ListNonGroups(out);
    return kStoreOk;
}

// Like EnumByType but without a request: a type that has not been listed gives an empty list, even
// if single records of it are held from earlier finds.
void CResourceStorage::EnumHeld(TVK_RESOURCE_LIST &out)
{
    out.clear();
    std::shared_lock lock(dataLock);
    if (!typeNotLoaded_ && !nameIndex_.empty())
        ListNonGroups(out);
}

// Lists a group's direct members, from the store if they are loaded, otherwise from the agent. A
// loaded group with no members is asked again. With the reload tag, "G1####" skips the store, and
// a built-in agent's answer leaves the caller's groupId as "G1".
void CResourceStorage::EnumByGroup(std::wstring &groupId, TVK_RESOURCE_LIST &out)
{
    out.clear();
    const bool reload = groupId.find(kReloadTag) != std::wstring::npos;
    AgentRef ref;
    {
        std::shared_lock lock(dataLock);
        if (!reload)
            if (auto g = GroupOf(groupId); g && !g->childrenNotLoaded) {
                // A member list kept from the last listing is already in order and is copied as it
                // is. Without one, the children are collected and sorted again.
                if (const auto *members = g->MemberArray()) {
                    out.assign(members->begin(), members->end());
                } else {
                    for (const auto &[k, r] : g->Children())
                        out.push_back(r);
                    SortInResourceOrder(out);
                }
            }
        ref = AgentLocked();
    }
    const auto &[agent, builtIn, changesSeen] = ref;
    if (!out.empty() || !agent)
        return;
    // The id is passed with the tag still on it; it is cut below, once the answer is in.
    agent->EnumResourceByGroup(groupId, out);
    if (groupId.empty() || !builtIn)
        return;
    std::unique_lock lock(dataLock);
    // The cut must precede the group lookup, or the members would be filed under the tagged id,
    // where no later listing would find them.
    if (reload)
        groupId.resize(groupId.find(kReloadTag));
    if (!Unchanged(ref))
        return; // a pushed change came meanwhile: handed over, not stored
    auto group = GroupOrPlaceholder(groupId);
    if (!group)
        return; // not a group: the answer goes back unstored
    // The old members leave the indexes as well as the group, so records absent from the new
    // answer can no longer be found. They are forgotten before ClearChildren, which empties the
    // map being walked.
    if (reload) {
        for (const auto &[k, child] : group->Children())
            ForgetRecord(child);
        group->ClearChildren();
    }
    group->childrenNotLoaded = false;
    // The loop variable is a copy of the pointer, so replacing it below leaves the answer list as
    // it is.
    for (auto r : out) {
        if (!r)
            continue;
        // These two types get the container class, so that a later listing under their id finds a
        // record that can hold children.
        if (r->type == RT_GROUP || r->type == RT_3RDRESOURCESERVER)
            r = MakeBaseRecord(*r);
        LocaliseResourceName(*r);
        idIndex_.emplace(r->oid, r);
        nameIndex_.emplace(NameKey{r->type, r->name}, r);
        // A child already entered under the same type, name and id is kept, so a record put in
        // earlier is not replaced by the listed one.
        if (!group->Children().count(NameKey{r->type, r->name, r->oid}))
            group->PutChild(NameKey{r->type, r->name, r->oid}, r);
        if (r->type == RT_SIGNAL)
            signalGroups_[r->oid].insert(groupId);
    }
    // The caller gets the group's stored children instead of the raw answer, which brings in
    // members already present. The same sorted list is kept for the next call, sparing it the
    // sort.
    out.clear();
    for (const auto &[k, r] : group->Children())
        out.push_back(r);
    SortInResourceOrder(out);
    group->KeepMemberArray(out);
}

// Answers from the cache by user, type and resource, otherwise asks the agent. Found rights alone
// are cached, so "none" and "not read" are asked again next time. Unlike records, rights are
// cached whichever agent gave them.
LocalLookup CResourceStorage::LookUpUserRight(const std::wstring &userId, int type, const std::wstring &resourceId,
                                              USER_RIGHT_PTR &out, std::uint64_t *status)
{
    if (status)
        *status = 0;
    const RightKey key{userId, type, resourceId};
    CLocalResourceAgent *agent = nullptr;
    {
        std::shared_lock lock(dataLock);
        if (auto it = userRights_.find(key); it != userRights_.end()) {
            out = it->second;
            return out ? LocalLookup::kFound : LocalLookup::kNotFound;
        }
        agent = agent_;
    }
    out.reset();
    if (!agent)
        return LocalLookup::kNotFound;
    std::uint64_t read = 0;
    const LocalLookup asked = agent->LookUpUserRight(userId, static_cast<TVK_RES_TYPE>(type), resourceId, out, &read);
    if (asked != LocalLookup::kFound || !out) {
        out.reset();
        // "Not read" stays distinct from "not found", so that a failed request is not taken for a
        // missing right. The status is passed on in this case alone.
        if (asked == LocalLookup::kNotRead) {
            if (status)
                *status = read;
            return LocalLookup::kNotRead;
        }
        return LocalLookup::kNotFound;
    }
    std::unique_lock lock(dataLock);
    userRights_.emplace(key, out); // an entry that came meanwhile stays
    return LocalLookup::kFound;
}

bool CResourceStorage::DeleteUserRight(const std::wstring &userId, int type, const std::wstring &resourceId)
{
    std::unique_lock lock(dataLock);
    // With a resource id one entry goes; an empty one drops all cached rights of that user for the
    // type. Either way true is returned, even if nothing was cached.
    if (!resourceId.empty()) {
        userRights_.erase(RightKey{userId, type, resourceId});
        return true;
    }
    for (auto it = userRights_.begin(); it != userRights_.end();)
        it = it->first.userId == userId && it->first.type == type ? userRights_.erase(it) : std::next(it);
    return true;
}

// --- Registry ----------------------------------------------------------------------------

namespace {
// Guards the map alone. Each store has its own lock for its contents.
plexa::os::WriterPreferringLock g_registryLock;
// One store per type, made on first use. The pointers are shared, so a store taken from here stays
// alive for its user even if the registry is cleared meanwhile.
std::map<int, std::shared_ptr<CResourceStorage>> g_registry;
} // namespace

std::shared_ptr<CResourceStorage> GetResourceStorage(int type)
{
    {
        std::shared_lock lock(g_registryLock);
        auto it = g_registry.find(type);
        if (it != g_registry.end())
            return it->second;
    }
    // Built with no lock held. Two threads may both get here for one type; emplace keeps the first
    // store entered and both threads receive it, while the surplus one is dropped.
    auto made = std::make_shared<CResourceStorage>(type);
    std::unique_lock lock(g_registryLock);
    return g_registry.emplace(type, std::move(made)).first->second; // another thread's store wins
}

void ClearResourceStorages()
{
    // Declared outside the locked block, so the stores are destroyed after the registry lock is
    // released. Their destructors may delete registered agents, whose code then does not run under
    // that lock.
    std::map<int, std::shared_ptr<CResourceStorage>> old;
    {
        std::unique_lock lock(g_registryLock);
        old = std::move(g_registry);
        // A moved-from map is valid, but its content is not specified, so it is cleared
        // explicitly. A later GetResourceStorage starts again with new stores.
        g_registry.clear();
    }
}

} // namespace store

// --- Agents ------------------------------------------------------------------------------

namespace {
// Passed with the built-in agent's record, right, listing and parent-group requests. Searches use
// the limit their caller gives instead.
constexpr unsigned kAgentRequestMs = 3000;
}

CLocalResourceAgent::CLocalResourceAgent() = default;
CLocalResourceAgent::CLocalResourceAgent(const CLocalResourceAgent &) = default;
CLocalResourceAgent &CLocalResourceAgent::operator=(const CLocalResourceAgent &) = default;
CLocalResourceAgent::~CLocalResourceAgent() = default;
// An agent that does not override this leaves the query empty, and FindParentGroup then adds
// nothing to the path.
void CLocalResourceAgent::FindLocalResourceParentGroup(const TVK_RES_TYPE &, const std::wstring &, QUERY_PARENT_GROUP &)
{}
void CLocalResourceAgent::FindLocalResourceParentGroup(const std::list<std::shared_ptr<TVK_RESOURCE>> &,
                                                       std::list<QUERY_PARENT_GROUP> &)
{}

void CTVKResourceAgent::FindLocalResourceParentGroup(const TVK_RES_TYPE &type, const std::wstring &id,
                                                     QUERY_PARENT_GROUP &out)
{
    std::wstring end;
    QueryResourceParentGroup(&type, id, out, kAgentRequestMs, end);
}

void CTVKResourceAgent::FindLocalResourceParentGroup(const std::list<std::shared_ptr<TVK_RESOURCE>> &resources,
                                                     std::list<QUERY_PARENT_GROUP> &out)
{
    std::wstring end;
    QueryMultiResourceParentGroup(resources, out, kAgentRequestMs, end);
}

namespace {
// Null names are skipped. A null list, or one holding nothing but nulls, gives a condition without
// texts.
SEARCH_RESOURCE_CONDITION Condition(int type, bool like, bool detail, const std::list<const wchar_t *> *names)
{
    SEARCH_RESOURCE_CONDITION c;
    c.type = type;
    c.like = like;
    c.detail = detail;
    if (names)
        for (const wchar_t *n : *names)
            if (n)
                c.texts.push_back(n);
    return c;
}
} // namespace

std::uint64_t CTVKResourceAgent::SearchResource(bool like, bool detail, std::list<const wchar_t *> *names,
                                                std::list<std::shared_ptr<TVK_RESOURCE>> *out, unsigned timeoutMs,
                                                int *requestId)
{
    // With nowhere to put the results no request is sent, and the return value is the same as for
    // success.
    if (!out)
        return 0;
    return SearchResourceSTLEx(Condition(type_, like, detail, names), *out, timeoutMs, requestId);
}

std::uint64_t CTVKResourceAgent::SearchResource2(bool like, bool detail, std::list<const wchar_t *> *names,
                                                 std::list<std::shared_ptr<SEARCH_RESOURCE>> *out, unsigned timeoutMs,
                                                 int *requestId)
{
    if (!out)
        return 0;
    return SearchResourceSTLEx_2(Condition(type_, like, detail, names), *out, timeoutMs, requestId);
}

namespace {
// Set to the master's status when its answer to this thread's right request,
// inside a look-up, did not read the right (CLocalResourceAgent's
// LookUpUserRight clears and reads it).
thread_local std::uint64_t tl_rightStatus = 0;
} // namespace

bool CTVKResourceAgent::GetUserRight(const std::wstring &userId, TVK_RES_TYPE type, const std::wstring &resourceId,
                                     std::shared_ptr<USER_RIGHT> &out)
{
    const std::uint64_t status = ::GetUserRight(userId, type, resourceId, &out, kAgentRequestMs);
    // A success without a right is "the user has none"; any other answer
    // (no answer, a lost connection, a store the master could not read)
    // says nothing of the right.
    if (!out && plexa::protocol::ResultStatus(status) != 0)
        tl_rightStatus = status;
    return bool(out);
}

std::uint64_t CTVKResourceAgent::EnumResourceByGroup(const std::wstring &groupId,
                                                     std::list<std::shared_ptr<TVK_RESOURCE>> &out)
{
    // The request works on a copy, so whatever it does to the id does not reach the caller's
    // string.
    std::wstring id = groupId, end;
    return EnumResourceByGroupSTL(&type_, id, out, false, kAgentRequestMs, end);
}

std::uint64_t CTVKResourceAgent::EnumResourceByType(std::list<std::shared_ptr<TVK_RESOURCE>> &out)
{
    std::wstring end;
    return EnumResourceByTypeExSTL(&type_, out, false, kAgentRequestMs, end);
}

namespace {

constexpr std::uint32_t kMasterModule = 0x10001; // the master's own statuses
constexpr std::uint32_t kMasterSomeFailed = 1, kMasterNotFound = 0x2006;

// A detail request's status that says the master read its store and found
// no record: success with no record, "some items failed" (the answer for an
// id it does not hold, the item saying "does not exist"), or that status
// itself.
bool StatusNamesNoRecord(std::uint64_t status)
{
    // The status counts together with its module: 0x2006 from module 0x10001 means no such record,
    // while 0x2006 from another module is a failure to read. A low part of zero is accepted from
    // any module.
    const std::uint32_t low = plexa::protocol::ResultStatus(status);
    return low == 0 || (plexa::protocol::ResultModule(status) == kMasterModule &&
                        (low == kMasterSomeFailed || low == kMasterNotFound));
}

// Set to the master's status when its answer to this thread's detail
// request, inside a look-up, said the record was not read
// (CLocalResourceAgent's LookUpResourceDetail clears and reads it).
thread_local std::uint64_t tl_agentNotRead = 0;

} // namespace

// An id takes precedence over a name. With both empty nothing is asked and the result is a plain
// "not found". The detail flag is not used: both kinds of find send the same request.
bool CTVKResourceAgent::GetResourceDetail(const std::wstring &id, const std::wstring &name, bool,
                                          std::shared_ptr<TVK_RESOURCE> &out)
{
    std::wstring end;
    std::uint64_t status = 0;
    if (!id.empty())
        status = GetResourceDetailByIDSTL(&type_, id, out, kAgentRequestMs, end);
    else if (!name.empty())
        status = GetResourceDetailByNameSTL(&type_, name, out, kAgentRequestMs, end);
    else
        return false;
    // The master read its store and holds no such record (or none this
    // account may see): it answers success with no record, or "some items
    // failed" with the item's "does not exist". Anything else (no answer, a
    // lost connection, a store it could not read) is not read.
    if (!out && !StatusNamesNoRecord(status))
        tl_agentNotRead = status;
    return bool(out);
}

// Turns the bool of the virtual GetResourceDetail into three answers. The request leaves its
// failure status in a thread variable, so agents that know nothing of it can still implement the
// simple method and report just found or not found.
LocalLookup CLocalResourceAgent::LookUpResourceDetail(const std::wstring &id, const std::wstring &name, bool detail,
                                                      std::shared_ptr<TVK_RESOURCE> &out, std::uint64_t *status)
{
    // Set by CTVKResourceAgent's request when the master could not say; a
    // derived agent that answers from elsewhere never sets it.
    tl_agentNotRead = 0;
    const bool found = GetResourceDetail(id, name, detail, out) && out;
    const std::uint64_t notRead = tl_agentNotRead;
    tl_agentNotRead = 0;
    if (status)
        *status = found ? 0 : notRead;
    if (found)
        return LocalLookup::kFound;
    return notRead != 0 ? LocalLookup::kNotRead : LocalLookup::kNotFound;
}

LocalLookup CLocalResourceAgent::LookUpUserRight(const std::wstring &userId, TVK_RES_TYPE type,
                                                 const std::wstring &resourceId, std::shared_ptr<USER_RIGHT> &out,
                                                 std::uint64_t *status)
{
    // Works as in LookUpResourceDetail, with a variable of its own, so a right request does not
    // disturb the status of a record request on the same thread.
    tl_rightStatus = 0;
    const bool found = GetUserRight(userId, type, resourceId, out) && out;
    const std::uint64_t read = tl_rightStatus;
    tl_rightStatus = 0;
    if (status)
        *status = found ? 0 : read;
    if (found)
        return LocalLookup::kFound;
    return read != 0 ? LocalLookup::kNotRead : LocalLookup::kNotFound;
}

void CTVKResourceAgent::GetMultiResourceDetail(const std::list<const std::wstring *> &ids,
                                               const std::list<const wchar_t *> &names, bool,
                                               std::list<std::shared_ptr<TVK_RESOURCE>> &out)
{
    std::wstring end;
    // The two kinds of request are independent; with both lists filled, both are sent and share
    // one output list. Their statuses are not reported, so a failure shows merely as missing
    // records.
    if (!ids.empty())
        GetMultiResourceDetailByIDSTL(&type_, ids, out, kAgentRequestMs, end);
    if (!names.empty())
        GetMultiResourceDetailByNameSTLEx(&type_, names, out, kAgentRequestMs, end);
}

// --- Exports -------------------------------------------------------------------------------

void RegisterLocalResourceAgent(CLocalResourceAgent *agent)
{
    // The agent's own type picks the store. From here the store holds the pointer and deletes the
    // agent in its destructor, unless it is unregistered first. A null agent is ignored.
    if (agent)
        store::GetResourceStorage(agent->GetResourceType())->SetAgent(agent);
}

void UnregisterLocalResourceAgent(CLocalResourceAgent *agent)
{
    // The agent itself is not deleted. The store is picked by type alone, so the call drops
    // whichever agent that type's store currently has.
    if (agent)
        store::GetResourceStorage(agent->GetResourceType())->DropAgent();
}

namespace {

// The store and the id a find by id uses for the requested type.
int StoreTypeFor(int type, std::wstring &id, bool detail)
{
    // Keeps what follows the first bar, so "a|b" becomes "b". An id without a bar is left alone.
    auto cutAfterPipe = [&] {
        const auto bar = id.find(L'|');
        if (bar != std::wstring::npos)
            id = id.substr(bar + 1);
    };
    // Several related types share one store, so their ids must be reduced to the id of the record
    // kept there. Other types use their own store and the id unchanged.
    switch (type) {
    case RT_PROCESSOR:
    case RT_PROCNDECOLLATOR: cutAfterPipe(); return RT_PROCESSOR;
    case RT_CUBE:
    case RT_CUBELOOP:
    case RT_CUBEINTERFACE:
    case RT_CUBEWND:
    case RT_CUBENDECOLLATOR: cutAfterPipe(); return RT_CUBE;
    case RT_SENDBOX:
        // A plain find drops a trailing "_...x..." part: "SB1_2x4" has its last underscore before
        // its last x and becomes "SB1". An id without that pattern keeps its ending. A detail find
        // uses the id as given.
        if (!detail) {
            const auto us = id.rfind(L'_'), x = id.rfind(L'x');
            if (us != std::wstring::npos && x != std::wstring::npos && us < x)
                id = id.substr(0, us);
            cutAfterPipe();
        }
        return type;
    default: return type;
    }
}

LocalLookup FindById(int type, const std::wstring &requested, bool detail, std::shared_ptr<TVK_RESOURCE> &out,
                     std::uint64_t *status)
{
    // Tries the store for the requested type first, then the one for the type read from the id
    // itself. Exceptions end here: the caller gets "not read", never a half-filled record.
    std::uint64_t firstStatus = 0;
    if (status)
        *status = 0;
    try {
        // StoreTypeFor shortens the id in place, so it works on a copy. The requested form is
        // still needed for the comparison below and for the second store.
        std::wstring id = requested;
        const int storeType = StoreTypeFor(type, id, detail);
        const LocalLookup first = store::GetResourceStorage(storeType)->FindByID(id, detail, out, &firstStatus);
        if (first == LocalLookup::kFound) {
            if (type == RT_SENDBOX && !detail && id != requested) {
                // The caller gets a copy of the box's record under the id it asked
                // for; the stored record keeps its own. The codec copies the class.
                const bool full = store::IsDetailRecord(*out);
                // Writing the record to XML and reading it back makes a copy of the right class
                // without knowing that class here. Setting the id on the shared stored record
                // instead would break its match with its index key.
                pugi::xml_document doc;
                pugi::xml_node e = doc.append_child("item");
                xml_write_resource_record(e, full, out->type, *out);
                TVK_RESOURCE_PTR copy = xml_read_resource_record(e, full, out->type);
                copy->oid = requested;
                out = std::move(copy);
            }
            return first;
        }
        // An empty id, or one that yields no type, leaves no second store to try, so the first
        // answer stands with its status.
        const int named = requested.empty() ? 0 : Id2ResourceType(requested);
        if (named == 0) {
            if (status)
                *status = firstStatus;
            return first;
        }
        std::uint64_t secondStatus = 0;
        const LocalLookup second = store::GetResourceStorage(named)->FindByID(requested, detail, out, &secondStatus);
        // Not found is said only when neither store could have held it unread.
        if (second == LocalLookup::kNotFound && first == LocalLookup::kNotRead) {
            if (status)
                *status = firstStatus;
            return LocalLookup::kNotRead;
        }
        if (status)
            *status = secondStatus;
        return second;
    } catch (...) {
        out.reset();
        if (status)
            *status = kStoreFailed;
        return LocalLookup::kNotRead;
    }
}

} // namespace

LocalLookup LookUpLocalResourceByID(int type, const std::wstring &id, std::shared_ptr<TVK_RESOURCE> &out,
                                    std::uint64_t *status)
{
    return FindById(type, id, false, out, status);
}
LocalLookup LookUpLocalResourceDetailByID(int type, const std::wstring &id, std::shared_ptr<TVK_RESOURCE> &out,
                                          std::uint64_t *status)
{
    return FindById(type, id, true, out, status);
}
// The bool forms fold "not read" into false. A caller that must tell a missing record from a
// failed request needs the LookUp forms above.
bool FindLocalResourceByID(int type, const std::wstring &id, std::shared_ptr<TVK_RESOURCE> &out)
{
    return FindById(type, id, false, out, nullptr) == LocalLookup::kFound;
}
bool FindLocalResourceDetailByID(int type, const std::wstring &id, std::shared_ptr<TVK_RESOURCE> &out)
{
    return FindById(type, id, true, out, nullptr) == LocalLookup::kFound;
}

bool FindLocalResourceByName(int type, const std::wstring &name, std::shared_ptr<TVK_RESOURCE> &out)
{
    // By name the type picks the store directly, without the mapping of related types that finds
    // by id go through. An exception is reported as not found.
    try {
        return store::GetResourceStorage(type)->FindByName(name, false, out) == LocalLookup::kFound;
    } catch (...) {
        out.reset();
        return false;
    }
}
bool FindLocalResourceDetailByName(int type, const std::wstring &name, std::shared_ptr<TVK_RESOURCE> &out)
{
    try {
        return store::GetResourceStorage(type)->FindByName(name, true, out) == LocalLookup::kFound;
    } catch (...) {
        out.reset();
        return false;
    }
}

namespace {

void MultiById(int type, const std::list<const std::wstring *> &ids, bool detail,
               const std::function<void(const TVK_RESOURCE_PTR &)> &deliver)
{
    // An exception ends the delivery quietly. Records already delivered stay in the caller's
    // container, and the type is used as it is, without StoreTypeFor.
    try {
        store::GetResourceStorage(type)->FindMultiByID(ids, detail, deliver);
    } catch (...) {}
}

void MultiByName(int type, const std::list<const wchar_t *> &names, bool detail, std::list<const wchar_t *> &notFound,
                 const std::function<void(const wchar_t *, const TVK_RESOURCE_PTR &)> &deliver)
{
    try {
        // Adds the misses to whatever the caller's list already holds. If the find throws, nothing
        // is added, so an empty list does not prove that all names were found.
        notFound.splice(notFound.end(), store::GetResourceStorage(type)->FindMultiByName(names, detail, deliver));
    } catch (...) {}
}

} // namespace

void FindLocalMultiResourceByID(int type, const std::list<const std::wstring *> &ids, TVK_RESOURCE_LIST &out)
{
    // Results are appended and the list is not cleared first. Their order follows delivery, held
    // records before requested ones, and need not match the order of the ids.
    MultiById(type, ids, false, [&](const TVK_RESOURCE_PTR &r) { out.push_back(r); });
}
void FindLocalMultiResourceDetailByID(int type, const std::list<const std::wstring *> &ids, TVK_RESOURCE_LIST &out)
{
    MultiById(type, ids, true, [&](const TVK_RESOURCE_PTR &r) { out.push_back(r); });
}
void FindLocalMultiResourceByIDEx(int type, const std::list<const std::wstring *> &ids,
                                  std::map<std::wstring, TVK_RESOURCE_PTR> &out)
{
    // The key is the record's own id, not the id asked with. The first record under an id stays if
    // a second one arrives.
    MultiById(type, ids, false, [&](const TVK_RESOURCE_PTR &r) { out.emplace(r->oid, r); });
}
void FindLocalMultiResourceDetailByIDEx(int type, const std::list<const std::wstring *> &ids,
                                        std::map<std::wstring, TVK_RESOURCE_PTR> &out)
{
    MultiById(type, ids, true, [&](const TVK_RESOURCE_PTR &r) { out.emplace(r->oid, r); });
}
void FindLocalMultiResourceByName(int type, const std::list<const wchar_t *> &names, TVK_RESOURCE_LIST &out,
                                  std::list<const wchar_t *> &notFound)
{
    MultiByName(type, names, false, notFound, [&](const wchar_t *, const TVK_RESOURCE_PTR &r) { out.push_back(r); });
}
void FindLocalMultiResourceDetailByName(int type, const std::list<const wchar_t *> &names, TVK_RESOURCE_LIST &out,
                                        std::list<const wchar_t *> &notFound)
{
    MultiByName(type, names, true, notFound, [&](const wchar_t *, const TVK_RESOURCE_PTR &r) { out.push_back(r); });
}
void FindLocalMultiResourceByNameEx(int type, const std::list<const wchar_t *> &names,
                                    std::list<std::pair<const wchar_t *, TVK_RESOURCE_PTR>> &out,
                                    std::list<const wchar_t *> &notFound)
{
    // Pairs each record with the caller's own name pointer, so the pairs are usable only while the
    // names passed in are alive.
    MultiByName(type, names, false, notFound,
                [&](const wchar_t *n, const TVK_RESOURCE_PTR &r) { out.emplace_back(n, r); });
}
void FindLocalMultiResourceDetailByNameEx(int type, const std::list<const wchar_t *> &names,
                                          std::list<std::pair<const wchar_t *, TVK_RESOURCE_PTR>> &out,
                                          std::list<const wchar_t *> &notFound)
{
    MultiByName(type, names, true, notFound,
                [&](const wchar_t *n, const TVK_RESOURCE_PTR &r) { out.emplace_back(n, r); });
}

void FindLocalResourceParentGroup(const TVK_RES_TYPE &type, const std::wstring &id, std::wstring &path,
                                  QUERY_PARENT_GROUP *out)
{
    try {
        // An exception is swallowed here, and what was already appended to path stays.
        store::GetResourceStorage(type)->FindParentGroup(id, path, out);
    } catch (...) {}
}

std::uint64_t EnumLocalResourceByType(int type, std::list<std::shared_ptr<TVK_RESOURCE>> &out)
{
    try {
        return store::GetResourceStorage(type)->EnumByType(out);
    } catch (...) {
        // Clearing the list and returning a failure keeps a partly built list from being taken for
        // the whole type.
        out.clear();
        return kStoreFailed;
    }
}

void EnumHeldLocalResourceByType(int type, std::list<std::shared_ptr<TVK_RESOURCE>> &out)
{
    try {
        store::GetResourceStorage(type)->EnumHeld(out);
    } catch (...) {
        out.clear();
    }
}

// Finds the signal connected at a device input: first from the device's detail record, then by
// searching the signals already held. An empty signalId means none was found. The first step may
// send a request; the second does not.
void FindLocalSignalAtEntry(const ROAD_SIGNAL_ENTRY &entry, std::wstring &signalId)
{
    signalId.clear();
    try {
        std::shared_ptr<TVK_RESOURCE> device;
        if (FindLocalResourceDetailByID(entry.type, entry.device, device) && device) {
            signalId = SignalAtDeviceInput(*device, entry.input);
            if (!signalId.empty())
                return;
        }
        std::list<std::shared_ptr<TVK_RESOURCE>> held;
        // Just the held signals are searched, so the result depends on the signal type having been
        // listed. Signals not yet listed are not found this way.
        EnumHeldLocalResourceByType(RT_SIGNAL, held);
        for (const auto &s : held)
            if (s && SignalEntersAt(*s, entry)) {
                signalId = s->oid;
                return;
            }
    } catch (...) {
        signalId.clear();
    }
}

void EnumLocalResourceByGroup(int type, std::wstring &groupId, std::list<std::shared_ptr<TVK_RESOURCE>> &out)
{
    try {
        // The store may change groupId by cutting the reload tag, and the caller sees the change.
        store::GetResourceStorage(type)->EnumByGroup(groupId, out);
    } catch (...) {
        out.clear();
    }
}

LocalLookup LookUpLocalUserRightByID(const std::wstring &userId, int type, const std::wstring &resourceId,
                                     std::shared_ptr<USER_RIGHT> &out, std::uint64_t *status)
{
    out.reset();
    if (status)
        *status = 0;
    try {
        return store::GetResourceStorage(type)->LookUpUserRight(userId, type, resourceId, out, status);
    } catch (...) {
        // The cache could not be read (out of memory): no answer.
        out.reset();
        if (status)
            *status = kStoreFailed;
        return LocalLookup::kNotRead;
    }
}

bool DeleteLocalUserRightByID(const std::wstring &userId, int type, const std::wstring &resourceId)
{
    try {
        return store::GetResourceStorage(type)->DeleteUserRight(userId, type, resourceId);
    } catch (...) {
        return false; // the right may still be cached
    }
}

// --- Fuzzy name search ---------------------------------------------------------------------

namespace {

// Used when the caller gives no place for a request id.
constexpr unsigned kSearchWithoutIdMs = 18000;
constexpr unsigned kNoLimit = 0xFFFFFFFF;

} // namespace

void BlurFindLocalResourceByName(int type, const std::wstring &name, std::list<std::shared_ptr<TVK_RESOURCE>> &out,
                                 bool exact, int *requestId)
{
    try {
        // Holds a pointer into the caller's string, which outlives the call.
        std::list<const wchar_t *> names{name.c_str()};
        // With a requestId the search gets no limit of its own; without one it is bounded.
        const unsigned timeoutMs = requestId ? kNoLimit : kSearchWithoutIdMs;
        store::GetResourceStorage(type)->Search(
            out, [&](CLocalResourceAgent &a) { a.SearchResource(!exact, false, &names, &out, timeoutMs, requestId); },
            [](const TVK_RESOURCE_PTR &r) { return r; });
    } catch (...) {
        out.clear();
    }
}

void BlurFindLocalResourceByName_2(int type, const std::wstring &name, std::list<std::shared_ptr<SEARCH_RESOURCE>> &out,
                                   bool exact, int *requestId)
{
    try {
        std::list<const wchar_t *> names{name.c_str()};
        const unsigned timeoutMs = requestId ? kNoLimit : kSearchWithoutIdMs;
        store::GetResourceStorage(type)->Search(
            out, [&](CLocalResourceAgent &a) { a.SearchResource2(!exact, false, &names, &out, timeoutMs, requestId); },
            [](const std::shared_ptr<SEARCH_RESOURCE> &s) { return s ? s->resource : nullptr; });
    } catch (...) {
        out.clear();
    }
}

// Enter may write the outer scope's types into listed_, so listed_ must be constructed before
// outer_, that is, declared before it in the class.
LocalStoreListedScope::LocalStoreListedScope() : outer_(store::EnterListedScope(&listed_)) {}
// Puts the outer scope back. The pointer belongs to the thread, so a scope must end on the thread
// that opened it, and nested scopes must end in reverse order.
LocalStoreListedScope::~LocalStoreListedScope() { store::LeaveListedScope(outer_); }
