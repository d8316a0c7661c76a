// Resource changes: one database batch per call, one result per record,
// change messages for the records stored, delegates after the batch was
// closed (see QSV_ResourceMgr/ResourceMgr.h).
#include "Common_p.h"
#include "text_p.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace qsv {

using namespace res;

namespace {

// Results of one call: appended to the caller's list, remembered here in
// order for the messages and the combined result.
struct Results {
    explicit Results(OPRESULT_LIST &out) : caller(out) {}
    // The result lives on the heap and the caller's list owns it, so the raw pointer kept in
    // `local`, and the reference returned here, stay good while both lists grow. They end with the
    // caller's list, which must therefore outlive this object.
    RESOURCE_SHARED_PTR_OPRESULT &Add(TVK_RESOURCE_PTR record)
    {
        auto r = std::make_unique<RESOURCE_SHARED_PTR_OPRESULT>();
        r->record = std::move(record);
        local.push_back(r.get());
        caller.push_back(std::move(r));
        return *local.back();
    }
    // Built from `local` rather than from the caller's list: that list may already hold results of
    // earlier calls, and those must not colour the answer of this one.
    TVKRESULT Combined() const { return CombinedResult({local.begin(), local.end()}); }
    OPRESULT_LIST &caller;
    std::list<RESOURCE_SHARED_PTR_OPRESULT *> local;
};

constexpr TVKRESULT kNotSupported = ResCode(kResNotSupported);

// The records of several groups as the items of one change: each with its
// group, the database of the group and its result; the groups' leaf types
// are read once each, in their database's batch.
struct GroupItems {
    // The four vectors run in parallel: index i names one record, its group, its database and its
    // result. Group A with two records, an empty B and C with one give three items and two calls
    // of dbOf, as an empty group is not looked up. `groups` holds addresses inside `lists`, so the
    // lists must outlive this object.
    template <class DbOf> GroupItems(const std::list<RECORDS_OF_GROUP> &lists, Results &res, DbOf &&dbOf)
    {
        for (const auto &l : lists) {
            CResDBPtr db = l.records.empty() ? nullptr : dbOf(l.groupid);
            for (const auto &rec : l.records) {
                records.push_back(rec);
                groups.push_back(&l.groupid);
                owners.push_back(db);
                slots.push_back(&res.Add(rec));
            }
        }
    }
    // The cache needs only the group text as its key, since the callers derive the database from
    // that same text. A plug-in without the function leaves 0, which no accepted record matches:
    // the callers refuse type 0 before they compare with the leaf, so then only the types they
    // exempt from the comparison get through.
    int Leaf(const CResDB &db, ResDBHandle batch, const std::wstring &group)
    {
        auto it = leaves.find(group);
        if (it == leaves.end()) {
            int leaf = 0;
            if (auto fn = db.Fn<PFN_DllGetLeafResType>(kDllGetLeafResType))
                leaf = fn(batch, &group);
            it = leaves.emplace(group, leaf).first;
        }
        return it->second;
    }
    std::vector<TVK_RESOURCE_PTR> records;
    std::vector<const std::wstring *> groups;
    std::vector<CResDBPtr> owners;
    std::vector<RESOURCE_SHARED_PTR_OPRESULT *> slots;
    std::map<std::wstring, int> leaves;
};

// The message takes the record as WithoutSecrets returns it, while the results and the change
// delegates go on with the record itself. Code that adds another kind of message has to make the
// same call.
std::unique_ptr<MSG_RESOURCE> ResourceMessage(int code, const TVK_RESOURCE_PTR &record, const std::wstring &group,
                                              const std::wstring &user)
{
    auto m = std::make_unique<MSG_RESOURCE>(code);
    m->resource = WithoutSecrets(record);
    m->groupid = group;
    m->user = user;
    return m;
}

// A function-local static, so the sink exists from its first use, even when that use comes from
// another file's static initialisation. The function takes no lock itself: whoever calls it must
// hold g_sinkLock.
std::function<void(std::shared_ptr<TVKMSG>)> &GlobalSink()
{
    static std::function<void(std::shared_ptr<TVKMSG>)> sink;
    return sink;
}
// Guards the sink only while it is read, copied or replaced, and is not held while a message is
// delivered.
std::mutex g_sinkLock;

} // namespace

// The database that owns a record: outside resource servers live in the
// main database, everything else in the database its id names.
CResDBPtr CTVKResourceMgr::OwnerOf(const TVK_RESOURCE_PTR &record, bool forceMain) const
{
    // A null record is given the main database so that it still becomes an item with an owner; the
    // step run for it can then answer kResInvalidRequest in its own result.
    if (!record || forceMain || record->type == RT_3RDRESOURCESERVER)
        return m_main;
    return GetResDBForID(record->oid);
}

// Runs `step` for every item, one batch per owning database, the databases
// in the order their first item appears. Items of a list that mixes
// databases each reach their own, unless the change must be whole.
void CTVKResourceMgr::ForEachOwner(const std::vector<CResDBPtr> &owners,
                                   const std::vector<RESOURCE_SHARED_PTR_OPRESULT *> &slots,
                                   const std::function<void(const CResDBPtr &, ResDBHandle, size_t)> &step,
                                   const std::function<void(bool stored)> &closed, const BatchOptions &options)
{
    // For the owners A, B, A the order is A, B: the first batch takes items 0 and 2, the second
    // item 1. A null owner counts as a database of its own here, so a whole change with one item
    // in A and one without a database has two owners and is refused.
    std::vector<CResDBPtr> order;
    for (auto &o : owners)
        if (std::find(order.begin(), order.end(), o) == order.end())
            order.push_back(o);
    // Two databases commit apart: the second could fail after the first
    // stored its part. A change that must be whole is refused instead.
    if (options.whole && order.size() > 1) {
        // No batch has been opened at this point, so there is nothing to undo, and `closed` is not
        // called.
        for (auto *slot : slots)
            slot->SetCode(ResCode(kResSpansDatabases));
        return;
    }
    for (auto &db : order) {
        // Without a database `begun` stays kOk and the batch is null. The step still runs, and
        // must test for the null database and set the code itself.
        TVKRESULT begun = kOk;
        ResDBHandle batch = db ? db->BeginBatch(&begun, options.sync) : nullptr;
        for (size_t i = 0; i < owners.size(); ++i) {
            if (owners[i] != db)
                continue;
            if (begun != kOk)
                slots[i]->SetCode(begun); // nothing of this batch may be written
            else
                step(db, batch, i);
        }
        bool failedOne = false;
        // Looks at this database's items only, and after all their steps have run: a failure does
        // not stop the later steps, so every item gets its own answer before the batch is given
        // up.
        for (size_t i = 0; i < owners.size(); ++i)
            failedOne = failedOne || (owners[i] == db && slots[i]->status != 0);
        // If CancelBatch answers false the code goes on to EndBatch, as for a change that need not
        // be whole: the steps that succeeded are then committed and keep their success. Only a
        // real undo turns them into kResUndoneWithOthers, while the items that failed keep their
        // own code.
        if (options.whole && failedOne && begun == kOk && db && db->CancelBatch(batch)) {
            for (size_t i = 0; i < owners.size(); ++i)
                if (owners[i] == db && slots[i]->status == 0)
                    slots[i]->SetCode(ResCode(kResUndoneWithOthers));
            if (closed)
                closed(false);
            continue;
        }
        // A batch that never began is not ended; its error is carried on, so that `closed` hears
        // false. A null database gives kOk without a call.
        const TVKRESULT ended = begun == kOk && db ? db->EndBatch(batch, options.changesLookups) : begun;
        // A step's success is provisional until here. Callers must build messages from the
        // statuses only after ForEachOwner has returned, or they would announce records whose
        // commit failed.
        if (ended != kOk) {
            for (size_t i = 0; i < owners.size(); ++i)
                if (owners[i] == db && slots[i]->status == 0)
                    slots[i]->SetCode(ended);
        }
        // Called after each database's turn and before the next one starts, so a caller can use
        // one buffer for what the open batch did and settle it here.
        if (closed)
            closed(ended == kOk);
    }
}

// Closes a batch of `db` and, when its commit failed, fails every result
// of it that had succeeded: the database rolled them all back.
static TVKRESULT CloseBatch(const CResDB &db, ResDBHandle batch, const std::list<RESOURCE_SHARED_PTR_OPRESULT *> &all,
                            bool changesLookups = true)
{
    // Must run before the results are turned into messages, since it can still change a success
    // into a failure. Results that had already failed keep their own, more exact code.
    const TVKRESULT ended = db.EndBatch(batch, changesLookups);
    if (ended != kOk)
        for (auto *r : all)
            if (r->status == 0)
                r->SetCode(ended);
    return ended;
}

// The host's broadcaster (Broadcast.cpp): the one place that knows it.
void SendThroughBroadcaster(const TVKMSG &msg);
// The callers below free the messages as soon as these functions return, so an implementation must
// be finished with the pointers by then or have taken what it needs from them.
void SendAllThroughBroadcaster(const std::vector<const TVKMSG *> &msgs);
std::shared_ptr<void> WriteAheadForBroadcaster(const std::vector<const TVKMSG *> &msgs);
void SendWrittenThroughBroadcaster(const std::vector<const TVKMSG *> &before, const std::shared_ptr<void> &written,
                                   const std::vector<const TVKMSG *> &after);

void SetBroadcastSink(std::function<void(std::shared_ptr<TVKMSG>)> sink)
{
    // Setting an empty function removes the sink, and messages go to the broadcaster again.
    std::lock_guard lock(g_sinkLock);
    GlobalSink() = std::move(sink);
}

void BroadcastMessage(std::shared_ptr<TVKMSG> message)
{
    if (!message)
        return;
    // The sink is copied under the lock and called without it. A sink that broadcasts in turn
    // would otherwise block on the mutex its own thread holds, and a slow one would hold up every
    // other sender. In return, a sink just replaced may still receive a message that was already
    // on its way.
    std::function<void(std::shared_ptr<TVKMSG>)> sink;
    {
        std::lock_guard lock(g_sinkLock);
        sink = GlobalSink();
    }
    if (sink)
        sink(std::move(message));
    else
        SendThroughBroadcaster(*message);
}

void BroadcastMessages(TVKMSG_LIST &messages)
{
    // Only chooses the path. BroadcastMessage reads the sink again for each message, so if it is
    // removed halfway the rest go to the broadcaster one by one and none are lost.
    bool sinkSet = false;
    {
        std::lock_guard lock(g_sinkLock);
        sinkSet = static_cast<bool>(GlobalSink());
    }
    if (sinkSet) {
        for (auto &m : messages)
            BroadcastMessage(std::shared_ptr<TVKMSG>(std::move(m)));
    } else if (!messages.empty()) {
        // Queued together: the broadcaster sends a request's messages in one
        // write per session (a mode's sixteen windows, a wall's clear).
        std::vector<const TVKMSG *> all;
        all.reserve(messages.size());
        for (const auto &m : messages)
            all.push_back(m.get());
        SendAllThroughBroadcaster(all);
    }
    // The list comes back empty on either path, so a caller that reuses it does not send the same
    // messages twice. On the sink path it holds only emptied pointers by now.
    messages.clear();
}

namespace {

bool BroadcastSinkSet()
{
    std::lock_guard lock(g_sinkLock);
    return static_cast<bool>(GlobalSink());
}

// Borrowed pointers in list order: they are good only until the list is cleared or its messages
// are moved out, so each use must end before that.
std::vector<const TVKMSG *> Pointers(const TVKMSG_LIST &messages)
{
    std::vector<const TVKMSG *> all;
    all.reserve(messages.size());
    for (const auto &m : messages)
        all.push_back(m.get());
    return all;
}

} // namespace

// The first half of a send in two steps; BroadcastMessages with three lists is the second. The
// given list is empty afterwards on either path. An empty list gives a result without texts, which
// the second step treats like the sink case.
PreparedMessages PrepareMessages(TVKMSG_LIST &messages)
{
    PreparedMessages prepared;
    if (messages.empty())
        return prepared;
    // Where they go is settled here: a sink keeps the records, the
    // broadcaster their texts (the records are freed now, not on the way
    // to the sending).
    if (BroadcastSinkSet()) {
        prepared.m_messages.swap(messages);
    } else {
        prepared.m_texts = WriteAheadForBroadcaster(Pointers(messages));
        prepared.m_written = messages.size();
    }
    messages.clear();
    return prepared;
}

void BroadcastMessages(TVKMSG_LIST &before, PreparedMessages &prepared, TVKMSG_LIST &after)
{
    // The texts decide the path, not a second look at the sink: messages already written ahead no
    // longer exist as records, so a sink set in the meantime cannot be given them.
    if (!prepared.m_texts) {
        // Nothing written ahead (a sink takes the records): as one list.
        TVKMSG_LIST all;
        // Splicing relinks the nodes without copying a message and leaves the three lists empty.
        // With before = a, prepared = b, c and after = d, the receivers see a, b, c, d, the same
        // order as on the written path.
        all.splice(all.end(), before);
        all.splice(all.end(), prepared.m_messages);
        all.splice(all.end(), after);
        prepared.m_texts.reset();
        BroadcastMessages(all);
        return;
    }
    // The pointer lists are built for this call only and point into `before` and `after`, so both
    // are cleared after it, not earlier.
    SendWrittenThroughBroadcaster(Pointers(before), prepared.m_texts, Pointers(after));
    before.clear();
    prepared.m_texts.reset();
    prepared.m_written = 0;
    after.clear();
}

void CTVKResourceMgr::Broadcast(TVKMSG_PTR msg)
{
    // The manager's own sink goes first: when it is set, neither the global sink nor the
    // broadcaster sees the message.
    if (m_sink)
        m_sink(std::shared_ptr<TVKMSG>(std::move(msg)));
    else
        BroadcastMessage(std::shared_ptr<TVKMSG>(std::move(msg)));
}

void CTVKResourceMgr::AddResourceDelegate(DelegateKind kind, int type, std::unique_ptr<IRESOURCEDELEGATE> delegate)
{
    // A null delegate is dropped here, which is why RunResourceDelegates can call each entry
    // without a test. Delegates of one kind and type run in the order they were added.
    if (delegate)
        m_delegates[static_cast<int>(kind)][type].push_back(std::move(delegate));
}

void CTVKResourceMgr::RunResourceDelegates(DelegateKind kind, const std::map<int, TVK_RESOURCE_LIST> &changed)
{
    // Each delegate gets all the changed records of its type in one call, and the types run in
    // ascending order. Three changed signals and one group mean one call per signal delegate with
    // three records, and one per group delegate with one.
    const auto &map = m_delegates[static_cast<int>(kind)];
    for (const auto &[type, records] : changed) {
        auto it = map.find(type);
        if (it == map.end())
            continue;
        for (const auto &d : it->second) {
            // The change is already stored when the delegates run, so an exception must not turn
            // it into a failed call. It is caught for each delegate apart, and the ones after it
            // still run.
            try {
                d->Invoke(records);
            } catch (...) {
                LogLine(true, "a change delegate failed");
            }
        }
    }
}

// Callers use it for a record that says it is a group but is only the base type. Id and name are
// all that is taken over. `leafOf` names the group whose leaf type is read: the parent for a group
// being added or moved, the group itself when it is modified or deleted.
TVK_RESOURCE_PTR CTVKResourceMgr::GroupFor(const TVK_RESOURCE_PTR &record, const CResDB &db, ResDBHandle batch,
                                           const std::wstring &leafOf)
{
    auto g = std::make_shared<GROUP_RESOURCE>();
    g->oid = record->oid;
    g->name = record->name;
    g->type = RT_GROUP;
    if (auto fn = db.Fn<PFN_DllGetLeafResType>(kDllGetLeafResType))
        g->leaf = fn(batch, &leafOf);
    return g;
}

TVKRESULT CTVKResourceMgr::StoreDescriptions(const CResDB &db, ResDBHandle batch,
                                             const std::map<std::wstring, std::wstring> &descriptions)
{
    // Tested before the function is looked up, so a plug-in without description support can still
    // store records that bring none.
    if (descriptions.empty())
        return kOk;
    auto fn = db.Fn<PFN_DllUpdateXmlUI>(kDllUpdateXmlUI);
    if (!fn)
        return ResCode(kResNotSupported);
    for (const auto &[key, text] : descriptions) {
        // Preset to a failure: a plug-in that returns without writing the result is then not taken
        // for a success.
        ResDBResult r = ResCode(kResPreset);
        fn(batch, RT_SIGNAL, key.c_str(), text.c_str(), &r);
        // Only the low 32 bits tell success from failure; the upper half can carry a module number
        // even on success. 0x4000100000000 is therefore a success and 0x4000100001001 a failure.
        // The first failure ends the loop and goes back with both halves.
        if ((r & 0xFFFFFFFFu) != 0)
            return r;
    }
    return kOk;
}

// ---- add, copy and update ---------------------------------------------------------------

TVKRESULT CTVKResourceMgr::WriteRecords(bool update, const std::wstring &user,
                                        const std::list<RECORDS_OF_GROUP> &lists, OPRESULT_LIST &results,
                                        TVKMSG_LIST &messages, bool addMode, bool whole)
{
    TVK_RESOURCE_LIST all;
    // Collected first because the answer of OnlyWindowState covers the whole call: it sets the
    // lookups and the commit options for every batch below, so one other record among the windows
    // brings back the full treatment.
    for (const auto &l : lists)
        all.insert(all.end(), l.records.begin(), l.records.end());
    const bool windowState = OnlyWindowState(all);
    ChangeForgetsLookups forget(!windowState);
    if (all.empty())
        return kOk;
    Results res(results);
    // The records of one database go in one batch.
    GroupItems items(lists, res, [this](const std::wstring &group) { return GetResDBForID(group); });
    // `update` wins over `addMode`. The three plug-in functions share one signature, so only the
    // index differs and the rest of the step is common to add, copy and update.
    const ResDBFn fnIndex = update ? kDllUpdateResource : (addMode ? kDllAddResource : kDllCopyResource);
    std::vector<bool> skipped(items.records.size(), false); // stored by the other system, not here
    // The walls' own window records, written again after every window
    // change, are kept for a restart after the service was killed: that needs
    // them in the file, not on the disk, so their commit does not wait for a
    // sync (the next commit that does wait takes them along).
    BatchOptions options{whole, !windowState, !windowState};
    ForEachOwner(items.owners, items.slots, [&](const CResDBPtr &db, ResDBHandle batch, size_t i) {
        RESOURCE_SHARED_PTR_OPRESULT &r = *items.slots[i];
        const TVK_RESOURCE_PTR &rec = items.records[i];
        const std::wstring &groupId = *items.groups[i];
        if (!db) {
            r.SetCode(ResCode(kResNoMainDatabase));
            return;
        }
        const int leaf = items.Leaf(*db, batch, groupId);
        auto write = db->Fn<PFN_DllWriteResource>(fnIndex);
        // Shared by the two places below that write. The record is passed by address, so what the
        // plug-in leaves in r.record, not the caller's `rec`, is what the messages and delegates
        // later carry.
        auto call = [&] {
            if (!write) {
                r.SetCode(kNotSupported); // never "stored" without the function
                return;
            }
            ResDBResult code = r.Code();
            write(batch, &user, &groupId, &r.record, &code);
            r.SetCode(code);
        };
        if (!rec) {
            r.SetCode(ResCode(kResInvalidRequest));
            return;
        }
        const int type = rec->type;
        if (type == 0) {
            r.SetCode(ResCode(kResNoType));
            return;
        }
        // With a leaf type of RT_SIGNAL a group takes signals, further groups and outside resource
        // servers, and refuses the rest with kResTypeNotAllowed. Type 0 must be refused before
        // this test, or it would match the leaf 0 of a plug-in that cannot tell its leaf type.
        if (type != RT_GROUP && type != leaf && type != RT_3RDRESOURCESERVER) {
            r.SetCode(ResCode(kResTypeNotAllowed));
            return;
        }
        // True when the record claims a type but is only the base object, as the casts look at the
        // real class. On add and update such a record is replaced by a full group object before
        // the plug-in sees it; a copy passes it on through the checks below.
        const bool bare =
            !dynamic_cast<const GROUP_RESOURCE *>(rec.get()) && !dynamic_cast<const V3RD_RESOURCE_SERVER *>(rec.get());
        if ((type == RT_GROUP || type == RT_3RDRESOURCESERVER) && bare && (addMode || update)) {
            r.record = GroupFor(rec, *db, batch, groupId);
            call();
            return;
        }
        std::map<std::wstring, std::wstring> descriptions;
        // Refuses the record or fills `descriptions` with the texts to be stored beside it.
        // Nothing has been written for this record so far, so returning here leaves the batch as
        // it was.
        r.SetCode(CheckResourceBeforeChange(*rec, descriptions));
        if (r.status != 0)
            return;
        // The record's descriptions first: a record whose descriptions were
        // refused is not written, and answers their failure.
        r.SetCode(StoreDescriptions(*db, batch, descriptions));
        if (r.status != 0)
            return;
        if (type != RT_3RDRESOURCESERVER && IsInterSystemId(rec->oid))
            skipped[i] = true; // the other system stores it; the check's status stays
        else
            call();
    }, nullptr, options);

    // A second pass, after the batches were closed: a commit that failed or a cancelled batch has
    // changed statuses by now, and only what is still a success may be announced.
    std::map<int, TVK_RESOURCE_LIST> changed;
    size_t i = 0;
    for (auto *r : res.local) {
        const bool skip = skipped[i];
        // `i` must advance before the `continue` below, as results and items are matched by
        // position only. If a failed record did not advance it, each later record would be
        // announced under the wrong group.
        const std::wstring &groupId = *items.groups[i++];
        if (r->status != 0 || !r->record)
            continue;
        if (!skip)
            messages.push_back(
                ResourceMessage(update ? MESSAGE_UPDATE_RESOURCE : MESSAGE_ADD_RESOURCE, r->record, groupId, user));
        // Also reached by a record the other system stores: it gets no message from here, yet the
        // delegates are told of it.
        changed[r->record->type].push_back(r->record);
    }
    RunResourceDelegates(update ? DelegateKind::Updated : DelegateKind::Added, changed);
    return res.Combined();
}

TVKRESULT CTVKResourceMgr::AddResource(const std::wstring &user, const std::wstring &groupId,
                                       const TVK_RESOURCE_LIST &records, OPRESULT_LIST &results, TVKMSG_LIST &messages,
                                       bool addMode)
{
    // No exception leaves the public calls; it becomes the preset failure code. Results and
    // messages appended before it stay in the caller's lists.
    try {
        return WriteRecords(false, user, {{groupId, records}}, results, messages, addMode, false);
    } catch (...) {
        return ResCode(kResPreset);
    }
}

TVKRESULT CTVKResourceMgr::AddResource(const std::wstring &user, const std::list<RECORDS_OF_GROUP> &lists,
                                       OPRESULT_LIST &results, TVKMSG_LIST &messages, bool addMode, bool whole)
{
    try {
        return WriteRecords(false, user, lists, results, messages, addMode, whole);
    } catch (...) {
        return ResCode(kResPreset);
    }
}

TVKRESULT CTVKResourceMgr::UpdateResource(const std::wstring &user, const std::wstring &groupId,
                                          const TVK_RESOURCE_LIST &records, OPRESULT_LIST &results,
                                          TVKMSG_LIST &messages)
{
    try {
        // `addMode` has no effect once `update` is true. Not whole: a record that fails leaves the
        // others stored.
        return WriteRecords(true, user, {{groupId, records}}, results, messages, true, false);
    } catch (...) {
        return ResCode(kResPreset);
    }
}

// ---- modify -----------------------------------------------------------------------------

void CTVKResourceMgr::ModifyInBatch(const CResDB &db, ResDBHandle batch, RESOURCE_SHARED_PTR_OPRESULT &r,
                                    std::wstring &groupText)
{
    // The caller must have replaced bare groups and ruled out a null record, which is dereferenced
    // at once. Both ModifyResource and ModifyAndDeleteResource do so before they come here.
    std::map<std::wstring, std::wstring> descriptions;
    r.SetCode(CheckResourceBeforeChange(*r.record, descriptions));
    if (r.status != 0)
        return;
    // Looked up before the descriptions are stored, so a plug-in that cannot modify does not end
    // up with new texts for an unchanged record.
    auto modify = db.Fn<PFN_DllModifyResource>(kDllModifyResource);
    if (!modify) {
        r.SetCode(kNotSupported);
        return;
    }
    // As for an add: the descriptions first, the record only when they were
    // stored.
    r.SetCode(StoreDescriptions(db, batch, descriptions));
    if (r.status != 0)
        return;
    ResDBResult code = r.Code();
    // `groupText` is the plug-in's to fill. The modify calls are given no group, so this is where
    // the group named in the change message comes from.
    modify(batch, &r.record, &code, &groupText);
    r.SetCode(code);
}

TVKRESULT CTVKResourceMgr::ModifyResource(int type, const TVK_RESOURCE_LIST &records, OPRESULT_LIST &results,
                                          TVKMSG_LIST &messages, bool notify, bool whole)
{
    ChangeForgetsLookups forget;
    if (records.empty())
        return kOk;
    try {
        Results res(results);
        std::vector<TVK_RESOURCE_PTR> items(records.begin(), records.end());
        std::vector<CResDBPtr> owners;
        // The `type` argument only decides whether the whole call goes to the main database.
        // Otherwise each record goes by its own type and id, unlike an add, which goes by the
        // group.
        for (auto &rec : items)
            owners.push_back(OwnerOf(rec, type == RT_3RDRESOURCESERVER));
        // Sized in full before the steps run, because each step hands out a reference to its own
        // element.
        std::vector<std::wstring> groupTexts(items.size());
        std::vector<RESOURCE_SHARED_PTR_OPRESULT *> slots;
        for (auto &rec : items)
            slots.push_back(&res.Add(rec));
        ForEachOwner(owners, slots, [&](const CResDBPtr &db, ResDBHandle batch, size_t i) {
            RESOURCE_SHARED_PTR_OPRESULT &r = *slots[i];
            const auto &rec = items[i];
            // Tested before the database: a null record is owned by the main one, and should
            // answer kResInvalidRequest even when there is no main database.
            if (!rec) {
                r.SetCode(ResCode(kResInvalidRequest));
                return;
            }
            if (!db) {
                r.SetCode(ResCode(kResNoMainDatabase));
                return;
            }
            if (rec->type == RT_GROUP && !dynamic_cast<const GROUP_RESOURCE *>(rec.get()))
                r.record = GroupFor(rec, *db, batch, rec->oid);
            ModifyInBatch(*db, batch, r, groupTexts[i]);
        }, nullptr, BatchOptions{whole});
        std::map<int, TVK_RESOURCE_LIST> changed;
        size_t i = 0;
        for (auto *r : res.local) {
            const std::wstring &group = groupTexts[i++];
            if (r->status != 0 || !r->record)
                continue;
            messages.push_back(ResourceMessage(MESSAGE_MODIFY_RESOURCE, r->record, group, L""));
            changed[r->record->type].push_back(r->record);
        }
        // Without `notify` the records are stored and the messages still filled in, but neither
        // the change delegates nor the device index hear of the change.
        if (notify) {
            RunResourceDelegates(DelegateKind::Modified, changed);
            UpdateMDeviceIndex(changed);
        }
        return res.Combined();
    } catch (...) {
        return ResCode(kResPreset);
    }
}

TVKRESULT CTVKResourceMgr::ModifySingleResource(const TVK_RESOURCE_PTR &record)
{
    if (!record)
        return ResCode(kResInvalidRequest);
    // Both lists are local and dropped, so the caller gets the combined code only. Nothing is
    // broadcast and, with `notify` false, no delegate runs.
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    return ModifyResource(record->type, {record}, results, messages, false);
}

// ---- delete ---------------------------------------------------------------------------

TVKRESULT CTVKResourceMgr::DeleteCommon(const std::wstring &user, const std::list<RESOURCE_WITH_GROUP> &items,
                                        OPRESULT_LIST &results, TVKMSG_LIST &messages, bool withGroup, bool whole)
{
    ChangeForgetsLookups forget;
    if (items.empty())
        return kOk;
    Results res(results);
    std::vector<const RESOURCE_WITH_GROUP *> todo;
    for (const auto &item : items)
        if (item.record)
            todo.push_back(&item);
    std::vector<CResDBPtr> owners;
    std::vector<RESOURCE_SHARED_PTR_OPRESULT *> slots;
    for (auto *item : todo) {
        owners.push_back(OwnerOf(item->record, false));
        slots.push_back(&res.Add(item->record));
    }
    std::vector<std::wstring> groups(todo.size());
    // A delete of an id the database does not hold answers success for most
    // types; such a delete changed nothing and is not announced.
    std::vector<bool> absent(todo.size(), false);
    // Two lists because a removal counts only once its batch is stored. With two databases where
    // the second commit fails, `deleted` keeps the first one's records and the second one's are
    // dropped.
    ResDBList deleted, inBatch; // inBatch: removed with the batch still open
    ForEachOwner(
        owners, slots,
        [&](const CResDBPtr &db, ResDBHandle batch, size_t i) {
            RESOURCE_SHARED_PTR_OPRESULT &r = *slots[i];
            const RESOURCE_WITH_GROUP &item = *todo[i];
            groups[i] = item.groupid;
            // The last mode lives in the snapshot file, not in a database: a
            // delete of it is refused, not passed over as done.
            if (IsLastId(item.record->oid)) {
                r.SetCode(ResCode(kResLastStateKept));
                return;
            }
            if (!db) {
                r.SetCode(ResCode(kResNoMainDatabase));
                return;
            }
            // With `withGroup` the record goes to the plug-in just as the caller gave it.
            if (!withGroup && item.record->type == RT_GROUP && !dynamic_cast<const GROUP_RESOURCE *>(item.record.get()))
                r.record = GroupFor(item.record, *db, batch, item.record->oid);
            auto del = db->Fn<PFN_DllDelResource>(kDllDelResource);
            if (!del) {
                r.SetCode(kNotSupported);
                return;
            }
            // Asked before the delete, since afterwards the record would be missing in either
            // case. Only a query that succeeds and finds nothing marks it absent; without the
            // function, with an empty id or after a failed query the delete is announced as usual.
            if (auto query = db->Fn<PFN_DllQueryResource>(kDllQueryResourceByID); query && !r.record->oid.empty()) {
                ResDBList templates{std::make_shared<TVK_RESOURCE>(r.record->oid, r.record->type, L"", 0)}, found;
                if ((query(batch, nullptr, r.record->type, false, &templates, &found) & 0xFFFFFFFFu) == 0)
                    absent[i] = found.empty();
            }
            // A copy, as the plug-in may write to it while the item is const. Its answer is used
            // only when the caller named no group; a group the caller gave stays in the message.
            std::wstring group = item.groupid;
            ResDBResult code = r.Code();
            del(batch, &user, &r.record, &code, &group, &inBatch);
            r.SetCode(code);
            if (item.groupid.empty())
                groups[i] = group;
        },
        [&](bool stored) {
            if (stored)
                deleted.splice(deleted.end(), inBatch);
            inBatch.clear();
        },
        BatchOptions{whole});
    std::map<int, TVK_RESOURCE_LIST> changed;
    // What the plug-in reports as removed reaches the delegates and the device index only.
    // Messages go out just for the records that were asked for.
    for (auto &d : deleted)
        if (d)
            changed[d->type].push_back(d);
    size_t i = 0;
    for (auto *r : res.local) {
        const bool missing = absent[i];
        const std::wstring &group = groups[i++];
        if (r->status != 0 || !r->record || missing)
            continue;
        auto m = std::make_unique<MSG_RESOURCE_DELETE>();
        m->resource = WithoutSecrets(r->record);
        m->groupid = group;
        messages.push_back(std::move(m));
        changed[r->record->type].push_back(r->record);
    }
    // Delegates run before the index is pruned, so they can still find there what the deleted
    // records had.
    RunResourceDelegates(DelegateKind::Deleted, changed);
    PruneMDeviceIndex(changed);
    return res.Combined();
}

TVKRESULT CTVKResourceMgr::DeleteResource(const std::wstring &user, const TVK_RESOURCE_LIST &records,
                                          OPRESULT_LIST &results, TVKMSG_LIST &messages, const std::wstring &groupId,
                                          bool whole)
{
    try {
        std::list<RESOURCE_WITH_GROUP> items;
        for (auto &r : records)
            items.push_back({r, groupId});
        return DeleteCommon(user, items, results, messages, false, whole);
    } catch (...) {
        return ResCode(kResPreset);
    }
}

TVKRESULT CTVKResourceMgr::DeleteResourceWithGroup(const std::wstring &user,
                                                   const std::list<RESOURCE_WITH_GROUP> &items, OPRESULT_LIST &results,
                                                   TVKMSG_LIST &messages, bool whole)
{
    try {
        // Passes `withGroup` as true, the one difference from DeleteResourceFromGroups: a bare
        // group record is not rebuilt as a group object.
        return DeleteCommon(user, items, results, messages, true, whole);
    } catch (...) {
        return ResCode(kResPreset);
    }
}

TVKRESULT CTVKResourceMgr::DeleteResourceFromGroups(const std::wstring &user,
                                                    const std::list<RESOURCE_WITH_GROUP> &items,
                                                    OPRESULT_LIST &results, TVKMSG_LIST &messages, bool whole)
{
    try {
        return DeleteCommon(user, items, results, messages, false, whole);
    } catch (...) {
        return ResCode(kResPreset);
    }
}

TVKRESULT CTVKResourceMgr::DeleteSignalOfGroup(const std::wstring &user, const TVK_RESOURCE_LIST &groups,
                                               OPRESULT_LIST &results, TVKMSG_LIST &messages)
{
    ChangeForgetsLookups forget;
    if (groups.empty())
        return kOk;
    try {
        Results res(results);
        // The first group picks the database for the whole call, and one batch takes all the
        // groups; the others are not looked up.
        const auto &first = groups.front();
        CResDBPtr db = !first || first->type == RT_3RDRESOURCESERVER ? m_main : GetResDBForID(first->oid);
        if (!db) {
            for (auto &g : groups)
                res.Add(g).SetCode(ResCode(kResNoMainDatabase));
            return res.Combined();
        }
        auto del = db->Fn<PFN_DllDelResource>(kDllDelSignalOfGroup);
        ResDBList deleted;
        TVKRESULT begun = kOk;
        ResDBHandle batch = db->BeginBatch(&begun);
        for (const auto &g : groups) {
            // Passed over without a result, so the answer says nothing about them.
            if (!g || IsLastId(g->oid))
                continue;
            RESOURCE_SHARED_PTR_OPRESULT &r = res.Add(g);
            if (begun != kOk) {
                r.SetCode(begun);
                continue;
            }
            if (!del) {
                r.SetCode(kNotSupported);
                continue;
            }
            std::wstring groupId = g->oid;
            ResDBResult code = r.Code();
            del(batch, &user, &r.record, &code, &groupId, &deleted);
            r.SetCode(code);
        }
        // A batch that never began must not be closed. When the commit fails this call fails the
        // results too, so the loop below sends nothing.
        if (begun == kOk)
            CloseBatch(*db, batch, res.local);
        // One message per group whose signals went, naming that group.
        for (auto *r : res.local) {
            if (r->status != 0)
                continue;
            auto m = std::make_unique<MSG_RESOURCE_DELETE>();
            m->resource = std::make_shared<TVK_RESOURCE>(L"all-signal", RT_SIGNAL, L"all-signal", 0);
            m->groupid = r->record->oid;
            messages.push_back(std::move(m));
        }
        return res.Combined();
    } catch (...) {
        return ResCode(kResPreset);
    }
}

// ---- move -------------------------------------------------------------------------------

TVKRESULT CTVKResourceMgr::MoveResource(const std::wstring &user, const std::wstring &groupId,
                                        const TVK_RESOURCE_LIST &records, OPRESULT_LIST &results, TVKMSG_LIST &messages)
{
    // Each record stands alone here, and exceptions are caught in the call this forwards to.
    return MoveResource(user, {{groupId, records}}, results, messages, false);
}

TVKRESULT CTVKResourceMgr::MoveResource(const std::wstring &user, const std::list<RECORDS_OF_GROUP> &lists,
                                        OPRESULT_LIST &results, TVKMSG_LIST &messages, bool whole)
{
    ChangeForgetsLookups forget;
    try {
        Results res(results);
        GroupItems items(lists, res, [this](const std::wstring &group) { return GetResDBForID(group); });
        if (items.records.empty())
            return kOk;
        // Filled by the plug-in with the group each record leaves. It becomes `groupid` in the
        // message, while the target goes into `newgroupid`.
        std::vector<std::wstring> former(items.records.size());
        ForEachOwner(items.owners, items.slots, [&](const CResDBPtr &db, ResDBHandle batch, size_t i) {
            RESOURCE_SHARED_PTR_OPRESULT &r = *items.slots[i];
            const TVK_RESOURCE_PTR &rec = items.records[i];
            const std::wstring &groupId = *items.groups[i];
            if (!db) {
                r.SetCode(ResCode(kResNoMainDatabase));
                return;
            }
            const int leaf = items.Leaf(*db, batch, groupId);
            if (!rec) {
                r.SetCode(ResCode(kResInvalidRequest));
                return;
            }
            if (rec->type == 0) {
                r.SetCode(ResCode(kResNoType));
                return;
            }
            // A group may move into any group, whatever the leaf type, and a bare one is first
            // rebuilt with the leaf type of its new parent. Anything else must match the target's
            // leaf type.
            if (rec->type == RT_GROUP) {
                if (!dynamic_cast<const GROUP_RESOURCE *>(rec.get()))
                    r.record = GroupFor(rec, *db, batch, groupId);
            } else if (rec->type != leaf) {
                r.SetCode(ResCode(kResTypeNotAllowed));
                return;
            }
            auto move = db->Fn<PFN_DllMoveResource>(kDllMoveResource);
            if (!move) {
                r.SetCode(kNotSupported);
                return;
            }
            ResDBResult code = r.Code();
            move(batch, &groupId, &r.record, &code, &former[i]);
            r.SetCode(code);
        }, nullptr, BatchOptions{whole});
        size_t i = 0;
        for (auto *r : res.local) {
            const std::wstring &old = former[i];
            const std::wstring &groupId = *items.groups[i++];
            if (r->status != 0 || !r->record)
                continue;
            // Read again after the commit, because a caller may give little more than type and id
            // while the message should carry the whole record. If it is not found, the move stays
            // a success but is not announced.
            auto full = FindResource(r->record->type, r->record->oid, 0, false, true, false, false);
            if (!full)
                continue;
            auto m = std::make_unique<MSG_RESOURCE_MOVE>();
            m->resource = WithoutSecrets(full);
            m->groupid = old;
            m->user = user;
            m->newgroupid = groupId;
            messages.push_back(std::move(m));
        }
        return res.Combined();
    } catch (...) {
        return ResCode(kResPreset);
    }
}

// ---- online values and scenes ------------------------------------------------------------

TVKRESULT CTVKResourceMgr::ModifyValue(const std::list<DEVICE_ONLINE_ITEM> &items)
{
    ChangeForgetsLookups forget;
    // Every database is tried; the first failure of a database (missing,
    // without the function, refusing its batch) is the answer, so a state
    // that could not be stored is never reported as stored.
    TVKRESULT first = kOk;
    // Keeps the first failure and ignores the later ones, comparing the low 32 bits only. For
    // success, failure A, failure B the answer is A.
    auto note = [&first](TVKRESULT r) {
        if (static_cast<std::uint32_t>(r) != kResOk && static_cast<std::uint32_t>(first) == kResOk)
            first = r;
    };
    try {
        std::vector<std::pair<CResDBPtr, std::list<const DEVICE_ONLINE_ITEM *>>> byDb;
        for (const auto &item : items) {
            CResDBPtr db = item.type == RT_3RDRESOURCESERVER ? m_main : GetResDBForID(item.oid);
            if (!db) {
                note(ResCode(kResNoMainDatabase));
                continue;
            }
            // Groups the items by database so that each one gets a single batch, in the order of
            // first appearance. The lists hold pointers into `items`, so no item is copied.
            auto it = std::find_if(byDb.begin(), byDb.end(), [&](const auto &e) { return e.first == db; });
            if (it == byDb.end()) {
                byDb.emplace_back(db, std::list<const DEVICE_ONLINE_ITEM *>{});
                it = std::prev(byDb.end());
            }
            it->second.push_back(&item);
        }
        for (auto &[db, list] : byDb) {
            // Looked up before the batch is opened: leaving at this point then leaves no open
            // batch behind.
            auto fn = db->Fn<PFN_DllModifyValue>(kDllModifyValue);
            if (!fn) {
                note(kNotSupported);
                continue;
            }
            TVKRESULT begun = kOk;
            ResDBHandle batch = db->BeginBatch(&begun);
            if (begun != kOk) {
                note(begun);
                continue;
            }
            // Each item's write runs and answers at once inside the batch (a
            // failed one is undone alone, the others stay). A type whose table
            // keeps no online column answers "not done" for its item: that is
            // the store's design, not a failure. Any other failure (a device
            // not stored, deleted meanwhile; a write the file refused) is
            // logged with its id and answered, as a state the caller believes
            // stored would be lost.
            constexpr TVKRESULT kNoOnlineColumn = (TVKRESULT(0x40001) << 32) | 0x1001;
            for (const auto *item : list) {
                const TVKRESULT r =
                    fn(batch, item->type == 0 ? RT_SIGNAL : item->type, item->oid, L"ONLINE", Bool2Str(item->online));
                // The no-column answer is compared in all 64 bits, so a 0x1001 from another module
                // still counts as a failure.
                if (static_cast<std::uint32_t>(r) == kResOk || r == kNoOnlineColumn)
                    continue;
                // Room enough for the longest text: "0x", sixteen hex digits and the closing zero
                // make 19.
                char code[24];
                std::snprintf(code, sizeof code, "0x%llX", static_cast<unsigned long long>(r));
                LogLine(false, "the online state of " + ToUtf8(item->oid) + " was not stored (" + code + ")");
                note(r);
            }
            // A failed commit is noted like any other failure; when an item failed earlier, that
            // first code stays the answer.
            note(db->EndBatch(batch));
        }
    } catch (...) {
        return ResCode(kResPreset);
    }
    return first;
}

TVKRESULT CTVKResourceMgr::SceneChange(const std::wstring &userId, const std::list<SCENE_ITEM> &items, bool add)
{
    ChangeForgetsLookups forget;
    if (items.empty())
        return kOk;
    if (!m_main)
        return ResCode(kResNoMainDatabase);
    try {
        // Created before the batch because the plug-in writes the changed records straight into
        // its scene lists. It is sent only if the change was stored.
        auto msg = std::make_unique<MSG_UPDATE_SCENE>();
        msg->user = userId;
        msg->isAdd = add;
        auto fn = m_main->Fn<PFN_DllSceneItem>(add ? kDllAddRes2Scene : kDllRemoveResFromScene);
        if (!fn)
            return kNotSupported; // nothing changed: nothing to announce
        TVKRESULT begun = kOk;
        ResDBHandle batch = m_main->BeginBatch(&begun);
        if (begun != kOk)
            return begun;
        TVKRESULT failed = kOk;
        for (const auto &item : items) {
            // The entry is added first so that the plug-in has a list to fill, and taken out again
            // on failure. The message thus names only scenes whose change went through; the scenes
            // after a failed one are not tried.
            msg->scenes.push_back({item.oid, {}});
            // each under its own scene
            const TVKRESULT r = fn(batch, nullptr, &item.oid, &item.values, &msg->scenes.back().lists);
            if ((r & 0xFFFFFFFFu) != 0) { // the plug-in's own module on success too
                failed = r;
                msg->scenes.pop_back();
                break;
            }
        }
        // Three endings. Undone: the failure is answered and nothing sent. Not undoable: the batch
        // is ended and the scenes before the failure stay. No failure: a plain commit, whose own
        // error is the answer.
        if (failed != kOk && m_main->CancelBatch(batch))
            return failed; // undone whole: nothing to announce
        if (const TVKRESULT ended = m_main->EndBatch(batch); ended != kOk)
            return failed != kOk ? failed : ended; // rolled back: nothing to announce
        // The plug-in put these records in the message itself, so they have not passed through
        // WithoutSecrets as the other messages' records have. This must come before Broadcast.
        for (auto &e : msg->scenes)
            for (auto &l : e.lists) {
                for (auto &r : l.entries)
                    r = WithoutSecrets(r);
            }
        // A batch the plug-in cannot undo keeps the scenes stored before the
        // failure: those are announced, and the failure answered.
        if (!msg->scenes.empty())
            Broadcast(std::move(msg));
        return failed;
    } catch (...) {
        return ResCode(kResPreset);
    }
}

TVKRESULT CTVKResourceMgr::AddResToScene(const std::wstring &userId, const std::list<SCENE_ITEM> &items)
{
    return SceneChange(userId, items, true);
}

TVKRESULT CTVKResourceMgr::RemoveResFromScene(const std::wstring &userId, const std::list<SCENE_ITEM> &items)
{
    return SceneChange(userId, items, false);
}

// ---- modify and delete as one change ------------------------------------------------------

// The steps are ModifyResource's and DeleteCommon's, run in the same batch
// of each database, so that a save replacing older records (a processor's
// earlier records of the same device) cannot be stored while the removal
// of what it replaces is refused.
TVKRESULT CTVKResourceMgr::ModifyAndDeleteResource(const std::wstring &user, const TVK_RESOURCE_LIST &records,
                                                   const TVK_RESOURCE_LIST &removed, OPRESULT_LIST &results,
                                                   TVKMSG_LIST &messages)
{
    ChangeForgetsLookups forget;
    try {
        Results res(results);
        std::vector<TVK_RESOURCE_PTR> items(records.begin(), records.end());
        // Marks which items are removals. Two records to modify and one to remove give false,
        // false, true, and since each batch runs its items in index order, the modifications come
        // before the removals.
        std::vector<bool> deleting(items.size(), false);
        // A null among the removals is dropped, while a null among the records to modify stays an
        // item, fails with kResInvalidRequest and so fails the change as a whole.
        for (const auto &r : removed)
            if (r) {
                items.push_back(r);
                deleting.push_back(true);
            }
        if (items.empty())
            return kOk;
        std::vector<CResDBPtr> owners;
        std::vector<RESOURCE_SHARED_PTR_OPRESULT *> slots;
        for (auto &rec : items) {
            owners.push_back(OwnerOf(rec, false));
            slots.push_back(&res.Add(rec));
        }
        std::vector<std::wstring> groups(items.size());
        std::vector<bool> absent(items.size(), false); // a delete that changed nothing is not announced
        ResDBList deleted, inBatch;
        ForEachOwner(
            owners, slots,
            [&](const CResDBPtr &db, ResDBHandle batch, size_t i) {
                RESOURCE_SHARED_PTR_OPRESULT &r = *slots[i];
                if (!items[i]) {
                    r.SetCode(ResCode(kResInvalidRequest));
                    return;
                }
                if (!db) {
                    r.SetCode(ResCode(kResNoMainDatabase));
                    return;
                }
                if (items[i]->type == RT_GROUP && !dynamic_cast<const GROUP_RESOURCE *>(items[i].get()))
                    r.record = GroupFor(items[i], *db, batch, items[i]->oid);
                // Concerns removals only. The refusal counts as a failed step, so the other
                // changes in the same batch are undone where the plug-in can do so.
                if (deleting[i] && IsLastId(items[i]->oid)) {
                    r.SetCode(ResCode(kResLastStateKept)); // as DeleteCommon's
                    return;
                }
                if (deleting[i]) {
                    auto del = db->Fn<PFN_DllDelResource>(kDllDelResource);
                    if (!del) {
                        r.SetCode(kNotSupported);
                        return;
                    }
                    if (auto query = db->Fn<PFN_DllQueryResource>(kDllQueryResourceByID);
                        query && !r.record->oid.empty()) {
                        ResDBList templates{std::make_shared<TVK_RESOURCE>(r.record->oid, r.record->type, L"", 0)},
                            found;
                        // Only keeps the message back. The delete still runs, and its own code
                        // decides whether the whole change stands.
                        if ((query(batch, nullptr, r.record->type, false, &templates, &found) & 0xFFFFFFFFu) == 0)
                            absent[i] = found.empty();
                    }
                    ResDBResult code = r.Code();
                    del(batch, &user, &r.record, &code, &groups[i], &inBatch);
                    r.SetCode(code);
                    return;
                }
                ModifyInBatch(*db, batch, r, groups[i]);
            },
            [&](bool stored) {
                if (stored)
                    deleted.splice(deleted.end(), inBatch);
                inBatch.clear();
            },
            BatchOptions{true});
        std::map<int, TVK_RESOURCE_LIST> modified, gone;
        for (auto &d : deleted)
            if (d)
                gone[d->type].push_back(d);
        size_t i = 0;
        for (auto *r : res.local) {
            // Taken before the `continue`, so the position stays in step with the results when a
            // failed one is passed over.
            const size_t k = i++;
            if (r->status != 0 || !r->record)
                continue;
            if (!deleting[k]) {
                messages.push_back(ResourceMessage(MESSAGE_MODIFY_RESOURCE, r->record, groups[k], L""));
                modified[r->record->type].push_back(r->record);
            } else if (!absent[k]) {
                auto m = std::make_unique<MSG_RESOURCE_DELETE>();
                m->resource = WithoutSecrets(r->record);
                m->groupid = groups[k];
                messages.push_back(std::move(m));
                gone[r->record->type].push_back(r->record);
            }
        }
        // Modified before deleted, in the order the batch ran them. The index takes in the saved
        // records first and is then pruned of the removed ones.
        RunResourceDelegates(DelegateKind::Modified, modified);
        UpdateMDeviceIndex(modified);
        RunResourceDelegates(DelegateKind::Deleted, gone);
        PruneMDeviceIndex(gone);
        return res.Combined();
    } catch (...) {
        return ResCode(kResPreset);
    }
}

} // namespace qsv
