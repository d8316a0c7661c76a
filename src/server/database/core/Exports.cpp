// The exported functions of the plug-in. Each export only binds: it fetches the
// engine, takes the caller's batch connection or opens one for the call, and
// forwards to the engine or to a table slot. No exception leaves an export.
#include "Engine_p.h"
#include "GroupCommit_p.h"
#include "Replication_p.h"
#include "Scenes_p.h"
#include "SideStores_p.h"
#include "ColumnXml_p.h"
#include "Text_p.h"

#include <QSV_Database/ResDBExports.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>

#include <platform/export.h>

using namespace resdb;

namespace {

template <class Fn> TVKRESULT Guarded(Fn &&fn)
{
    try {
        return fn();
    } catch (const std::exception &e) {
        DebugOutput(e.what());
    } catch (...) {}
    return MakeResult(kFailed);
}

// The scene view: members of the type from the user's entered scenes
// (`inScene` says whether the user has entered any). A scene that cannot be
// read answers its failure, which the enumeration answers in turn: read as
// an empty scene it would list only the default records as the whole list.
[[nodiscard]] TVKRESULT SceneView(Connection &db, const INNER_ONLINE_USER_RESOURCE *user, int type,
                                  TVK_RESOURCE_LIST &scene, bool *inScene = nullptr)
{
    const bool entered = user && !EnteredScenes(*user).empty();
    if (inScene)
        *inScene = entered;
    if (!entered)
        return MakeResult(kOk);
    std::list<std::wstring> ids, groups;
    const TVKRESULT read = QuerySceneMembers(db, EnteredScenes(*user), type, ids, groups);
    if (!Succeeded(read))
        return read;
    for (auto &id : ids) {
        auto r = std::make_shared<TVK_RESOURCE>();
        r->oid = id;
        r->type = type;
        scene.push_back(r);
    }
    return MakeResult(kOk);
}

// A write of a resource record: the slot runs atomically on the call's
// connection; `after` (the change record, clean-ups) runs on the same
// connection before it is released.
template <class SlotCall, class After>
void WriteThrough(ResDBHandle h, ResDBResult *result, SlotCall &&slot, After &&after)
{
    TVKRESULT r = MakeResult(kFailed);
    try {
        CallConnection c(h);
        if (!c.get()) {
            r = MakeResult(kWriteNotOpen);
        } else {
            r = RunAtomically(*c.get(), [&] { return slot(*c.get()); });
            after(*c.get(), r);
        }
    } catch (const std::exception &e) {
        DebugOutput(e.what());
    } catch (...) {}
    if (result)
        *result = r;
}

// A change whose device credential is the mask keeps the stored one: the
// mask is what answers show in its place, never a credential. That holds for
// the password extra values, for credentials inside other extra values
// (camera URLs) and inside control strings. Without a stored one (a new
// record, say) a masked password value is dropped and a masked part of a
// text becomes empty. A stored credential is kept only for the place and
// user name it was stored for: a change that sends the mask with another
// address or user name (MovedMaskedSecret) is refused (kSecretElsewhere),
// and nothing of it is stored.
bool IsMaskedExtra(const std::wstring &key, const std::wstring &value)
{
    return IsDeviceSecretKey(key) ? IsSecretMask(value) : TextHoldsMaskedSecret(value);
}

// The masked values of one map of extra values take the stored ones
// (`stored`: null when there are none).
void KeepStoredMapSecrets(StringMap &extra, const StringMap *stored)
{
    for (auto it = extra.begin(); it != extra.end();) {
        if (!IsMaskedExtra(it->first, it->second)) {
            ++it;
            continue;
        }
        auto kept = stored ? stored->find(it->first) : StringMap::const_iterator();
        const bool have = stored && kept != stored->end();
        if (!IsDeviceSecretKey(it->first)) {
            it->second = KeepStoredTextSecrets(it->second, have ? kept->second : std::wstring());
            ++it;
        } else if (have) {
            it->second = kept->second;
            ++it;
        } else {
            it = extra.erase(it);
        }
    }
}

bool HoldsMaskedExtra(const StringMap &extra)
{
    for (const auto &[key, value] : extra)
        if (IsMaskedExtra(key, value))
            return true;
    return false;
}

// The stored record the masked values are taken from must be read whole: a
// read that fails (a table that cannot be read) fails the change with its
// result, as a record stored without its credential would be one answered
// stored and lost. kOk when the change may go on.
[[nodiscard]] TVKRESULT KeepStoredSecrets(Connection &db, const std::shared_ptr<TVK_RESOURCE> *res)
{
    if (!res || !*res)
        return MakeResult(kOk);
    StringMap *extra = ExtraValuesOf(**res);
    auto *device = dynamic_cast<BASE_DEVICE_RESOURCE *>(res->get());
    auto *processor = dynamic_cast<BASE_PROCESSOR_RESOURCE *>(res->get());
    bool masked = device && TextHoldsMaskedSecret(device->ctrlstring);
    if (processor)
        for (const auto &d : processor->lstdisplaydev)
            masked = masked || TextHoldsMaskedSecret(d.ctrlstring);
    if (extra)
        masked = masked || HoldsMaskedExtra(*extra);
    auto *box = dynamic_cast<KVMBOX_DEVICE *>(res->get());
    if (box)
        for (const auto &i : box->interfaces)
            masked = masked || HoldsMaskedExtra(i.extradata);
    if (!masked)
        return MakeResult(kOk);
    TVK_RESOURCE_LIST ids, found;
    if (!(*res)->oid.empty()) {
        ids.push_back(std::make_shared<TVK_RESOURCE>((*res)->oid, (*res)->type, L"", 0));
        const TVKRESULT read = CTVKDB::GetInstance().GetTable((*res)->type)->QueryResource(db, true, ids, found, false);
        if (!Succeeded(read))
            return read;
    }
    const TVK_RESOURCE *before = found.empty() ? nullptr : found.front().get();
    if (!MovedMaskedSecret(**res, before).empty())
        return MakeResult(kSecretElsewhere);
    // A control string takes the credentials of the stored one that sends
    // them to the same place, wherever it stood in the record (a system that
    // took the place of the device's own deleted row keeps its login).
    if (device) {
        auto *stored = dynamic_cast<const BASE_DEVICE_RESOURCE *>(before);
        device->ctrlstring = KeepStoredTextSecrets(
            device->ctrlstring,
            StoredControlStringFor(device->ctrlstring, before, stored ? stored->ctrlstring : std::wstring()));
    }
    if (processor)
        for (auto &d : processor->lstdisplaydev)
            d.ctrlstring = KeepStoredTextSecrets(
                d.ctrlstring, StoredControlStringFor(d.ctrlstring, before, StoredSystemControlString(before, d.strsysid)));
    if (extra)
        KeepStoredMapSecrets(*extra, before ? ExtraValuesOf(*before) : nullptr);
    if (box) {
        auto *stored = dynamic_cast<const KVMBOX_DEVICE *>(before);
        for (auto &i : box->interfaces) {
            const KVMBOX_INTERFACE *was = stored ? StoredInterface(*stored, i) : nullptr;
            KeepStoredMapSecrets(i.extradata, was ? &was->extradata : nullptr);
        }
    }
    return MakeResult(kOk);
}

} // namespace

PLEXA_EXTERN_C ResDBResult DllInitResDB(const char *utf8Path)
{
    return Guarded([&] { return CTVKDB::GetInstance().Init(utf8Path); });
}

PLEXA_EXTERN_C ResDBResult DllUnInitResDB()
{
    return Guarded([] {
        const bool flushed = CGroupCommit::GetInstance().Flush();
        CTVKDB::GetInstance().CloseIdleConnections();
        return MakeResult(flushed ? kOk : kNotDone);
    });
}

// No id: the host takes a library without one for its main database, which
// this library is; linked databases name themselves by their id prefix.
PLEXA_EXTERN_C const wchar_t *DllGetResDBID() { return nullptr; }

// The host never calls it: the master itself tells its clients of the
// changes it writes here, so the database has no event to be handed.
PLEXA_EXTERN_C void DllSetResEvent() {}

// The batch's begin and end with their results. A begin that cannot take
// the write lock hands out no handle; End returns only when the commit that
// holds the batch is done, and fails when it failed, so the caller never
// acknowledges what was not stored. Batches that come together are committed
// together (GroupCommit_p.h).
namespace {
ResDBResult BeginBatch(ResDBHandle *out, bool sync)
{
    if (!out)
        return MakeResult(kFailed);
    *out = nullptr;
    try {
        Connection *db = CGroupCommit::GetInstance().Begin(sync);
        if (!db) {
            DebugOutput("begin of a batch failed");
            return MakeResult(kWriteNotOpen);
        }
        *out = db;
        HoldChangeRecords();
        return MakeResult(kOk);
    } catch (const std::exception &e) {
        DebugOutput(e.what());
    } catch (...) {}
    return MakeResult(kFailed);
}
} // namespace

PLEXA_EXTERN_C ResDBResult DllResBeginBatchEx(ResDBHandle *out) { return BeginBatch(out, true); }

// Its commit does not wait for the disk unless a batch of its group does.
PLEXA_EXTERN_C ResDBResult DllResBeginBatchNoSync(ResDBHandle *out) { return BeginBatch(out, false); }

PLEXA_EXTERN_C ResDBResult DllResDBEndBatchEx(ResDBHandle handle)
{
    if (!handle)
        return MakeResult(kWriteNotOpen);
    try {
        // The standby hears of the batch only once its commit holds.
        std::function<void()> send;
        if (auto records = TakeHeldChangeRecords(); !records.empty())
            send = [records = std::move(records)] { SendChangeRecords(records); };
        if (CGroupCommit::GetInstance().End(static_cast<Connection *>(handle), true, std::move(send)))
            return MakeResult(kOk);
    } catch (const std::exception &e) {
        DebugOutput(e.what());
    } catch (...) {}
    return MakeResult(kNotDone);
}

// A batch the host gives up (a change that must be stored whole, one of
// whose records failed): every row it wrote goes back to what it was. kOk
// when it was undone.
PLEXA_EXTERN_C ResDBResult DllResDBCancelBatchEx(ResDBHandle handle)
{
    if (!handle)
        return MakeResult(kWriteNotOpen);
    DropHeldChangeRecords();
    try {
        CGroupCommit::GetInstance().End(static_cast<Connection *>(handle), false);
        return MakeResult(kOk);
    } catch (const std::exception &e) {
        DebugOutput(e.what());
    } catch (...) {}
    return MakeResult(kNotDone);
}

// The older forms, kept for hosts built against them.
PLEXA_EXTERN_C ResDBHandle DllResBeginBatch()
{
    ResDBHandle h = nullptr;
    DllResBeginBatchEx(&h);
    return h;
}

PLEXA_EXTERN_C void DllResDBEndBatch(ResDBHandle handle)
{
    if (handle)
        DllResDBEndBatchEx(handle);
}

PLEXA_EXTERN_C ResDBResult DllEnumResource(ResDBHandle h, const INNER_ONLINE_USER_RESOURCE *user, int type, bool detail,
                                           ResDBList *out)
{
    return Guarded([&] {
        CallConnection c(h);
        if (!c.get() || !out)
            return MakeResult(kNotOpen);
        c.get()->callingUser = user;
        TVK_RESOURCE_LIST scene;
        if (const TVKRESULT read = SceneView(*c.get(), user, type, scene); !Succeeded(read))
            return read;
        return CTVKDB::GetInstance().GetTable(type)->EnumResource(*c.get(), user, detail, scene, *out);
    });
}

// DllEnumResource with the records handed to `sink` in pages of
// `pageRecords` as they are read: a type of thousands of full records is
// never held whole.
PLEXA_EXTERN_C ResDBResult DllEnumResourceInPages(ResDBHandle h, const INNER_ONLINE_USER_RESOURCE *user, int type,
                                                  bool detail, std::size_t pageRecords, const ResDBPageSink *sink)
{
    return Guarded([&]() -> TVKRESULT {
        if (!sink || !*sink)
            return MakeResult(kNotOpen);
        CallConnection c(h);
        if (!c.get())
            return MakeResult(kNotOpen);
        Connection &db = *c.get();
        db.callingUser = user;
        struct PagesOf {
            Connection &db;
            ~PagesOf() { db.rowPages = nullptr; }
        } pagesOf{db};
        ResDBList page;
        RowPages pages{&page, std::max<std::size_t>(pageRecords, 1), sink};
        db.rowPages = &pages;
        TVK_RESOURCE_LIST scene;
        if (const TVKRESULT read = SceneView(db, user, type, scene); !Succeeded(read))
            return read;
        const TVKRESULT r = CTVKDB::GetInstance().GetTable(type)->EnumResource(db, user, detail, scene, page);
        pages.Flush();
        return r;
    });
}

PLEXA_EXTERN_C ResDBResult DllEnumResourceByBatch(ResDBHandle h, const INNER_ONLINE_USER_RESOURCE *user, int type,
                                                  const std::wstring *anchor, bool backward, int pageSize, bool detail,
                                                  ResDBList *out)
{
    return Guarded([&] {
        CallConnection c(h);
        if (!c.get() || !out)
            return MakeResult(kNotOpen);
        c.get()->callingUser = user;
        TVK_RESOURCE_LIST scene;
        bool inScene = false;
        if (const TVKRESULT read = SceneView(*c.get(), user, type, scene, &inScene); !Succeeded(read))
            return read;
        if (inScene && scene.empty() && type != 4109 && type != RT_TEXT_STYLE)
            return MakeResult(kOk);
        return CTVKDB::GetInstance().GetTable(type)->EnumResourceByBatch(
            *c.get(), user, anchor ? *anchor : std::wstring(), backward, pageSize, detail, scene, *out);
    });
}

namespace {

// The members of a group (the records of its leaf type, then its groups and
// servers), the records into `resources`; with `pages`, handed on in pages
// as they are read instead (what is left at the end stays in `resources`
// for the caller's last page).
TVKRESULT EnumByGroup(ResDBHandle h, const INNER_ONLINE_USER_RESOURCE *user, const std::wstring *groupIdArg,
                      bool detail, int *type, ResDBList *resources, ResDBList *groups, RowPages *pages)
{
    CallConnection c(h);
    if (!c.get() || !resources || !groups || !type)
        return MakeResult(kNotOpen);
    Connection &db = *c.get();
    db.callingUser = user;
    // The connection goes back to the engine's pool: it pages nothing
    // after this call.
    struct PagesOf {
        Connection &db;
        ~PagesOf() { db.rowPages = nullptr; }
    } pagesOf{db};
    db.rowPages = pages;
    auto &engine = CTVKDB::GetInstance();
    const std::wstring groupId = groupIdArg ? *groupIdArg : std::wstring();
    int rootType = *type;
    if (user && !EnteredScenes(*user).empty() && (groupId.empty() || IsResRootGroupID(groupId, &rootType))) {
        *type = rootType;
        std::list<std::wstring> ids, groupIds;
        if (const TVKRESULT read = QuerySceneMembers(db, EnteredScenes(*user), rootType, ids, groupIds);
            !Succeeded(read))
            return read;
        // The scene's members are read by their ids: a read that fails fails
        // the list, as the scene's own read does.
        auto lookup = [&](int t, std::list<std::wstring> &from, TVK_RESOURCE_LIST &into) -> TVKRESULT {
            if (from.empty())
                return MakeResult(kOk);
            TVK_RESOURCE_LIST keys;
            for (auto &id : from) {
                auto r = std::make_shared<TVK_RESOURCE>();
                r->oid = id;
                keys.push_back(r);
            }
            return engine.GetTable(t)->QueryResource(db, detail, keys, into, false);
        };
        if (const TVKRESULT read = lookup(rootType, ids, *resources); !Succeeded(read))
            return read;
        return lookup(RT_GROUP, groupIds, *groups);
    }
    // An unknown group and one whose table cannot be read both fail here;
    // DllGetLeafResType tells the two apart for the caller.
    int leaf = engine.GetTable(RT_GROUP)->GetLeafResType(db, groupId);
    if (leaf <= 0)
        return MakeResult(kFailed);
    *type = leaf;
    TVKRESULT r = engine.GetTable(leaf)->EnumResourceByGroup(db, user, groupId, detail, {}, *resources);
    if (*type == RT_GROUP)
        return r;
    // The group's subgroups and servers are part of its list: a read of
    // them that fails fails the list.
    const TVKRESULT subgroups = engine.GetTable(RT_GROUP)->EnumResourceByGroup(db, user, groupId, detail, {}, *groups);
    TVK_RESOURCE_LIST servers;
    const TVKRESULT serverRead = engine.GetTable(0x9001)->EnumResourceByGroup(db, user, groupId, detail, {}, servers);
    groups->splice(groups->end(), servers);
    for (const TVKRESULT member : {subgroups, serverRead})
        if (Succeeded(r) && !Succeeded(member))
            r = member;
    return r;
}

} // namespace

PLEXA_EXTERN_C ResDBResult DllEnumResourceByGroup(ResDBHandle h, const INNER_ONLINE_USER_RESOURCE *user,
                                                  const std::wstring *groupIdArg, bool detail, int *type,
                                                  ResDBList *resources, ResDBList *groups)
{
    return Guarded([&]() -> TVKRESULT {
        return EnumByGroup(h, user, groupIdArg, detail, type, resources, groups, nullptr);
    });
}

PLEXA_EXTERN_C ResDBResult DllEnumResourceByGroupInPages(ResDBHandle h, const INNER_ONLINE_USER_RESOURCE *user,
                                                         const std::wstring *groupIdArg, bool detail, int *type,
                                                         std::size_t pageRecords, const ResDBPageSink *sink,
                                                         ResDBList *groups)
{
    return Guarded([&]() -> TVKRESULT {
        if (!sink || !*sink)
            return MakeResult(kNotOpen);
        ResDBList page;
        RowPages pages{&page, std::max<std::size_t>(pageRecords, 1), sink};
        const TVKRESULT r = EnumByGroup(h, user, groupIdArg, detail, type, &page, groups, &pages);
        pages.Flush();
        return r;
    });
}

PLEXA_EXTERN_C ResDBResult DllEnumDetailResource(ResDBHandle h, int type, int flags, ResDBList *out)
{
    return Guarded([&] {
        CallConnection c(h);
        if (!c.get() || !out)
            return MakeResult(kNotOpen);
        return CTVKDB::GetInstance().GetTable(type)->EnumDetailResource(*c.get(), flags, *out);
    });
}

PLEXA_EXTERN_C ResDBResult DllEnumDetailResourceByOid(ResDBHandle h, int type, std::wstring oid, int flags,
                                                      ResDBList *out)
{
    return Guarded([&] {
        CallConnection c(h);
        if (!c.get() || !out)
            return MakeResult(kNotOpen);
        return CTVKDB::GetInstance().GetTable(type)->EnumDetailResourceByOid(*c.get(), oid, flags, *out);
    });
}

PLEXA_EXTERN_C void DllGetCopyResource(ResDBHandle h, const std::wstring *, const std::wstring *, const int *type,
                                       const ResDBList *resources, std::list<RESOURCE_COPY_ENTRY> *out)
{
    if (!type || !resources || !out)
        return;
    try {
        CallConnection c(h);
        if (c.get())
            CTVKDB::GetInstance().GetTable(*type)->GetCopyResource(*c.get(), *type, *resources, *out);
    } catch (const std::exception &e) {
        DebugOutput(e.what());
    } catch (...) {}
}

PLEXA_EXTERN_C bool DllSearchResource(ResDBMatchFn match, const void *key, int type, std::shared_ptr<TVK_RESOURCE> *out)
{
    if (!match || !out)
        return false;
    try {
        CallConnection c(nullptr);
        if (!c.get())
            return false;
        return CTVKDB::GetInstance().GetTable(type)->SearchResource(*c.get(), nullptr, match, key, *out);
    } catch (const std::exception &e) {
        DebugOutput(e.what());
    } catch (...) {}
    return false;
}

// Plain records here, SEARCH_RESOURCE hits from the Ex form: the shapes the
// master's resource manager binds under these two names.
PLEXA_EXTERN_C void DllSearchResourceByName(ResDBHandle h, const INNER_ONLINE_USER_RESOURCE *user, int rightsMode,
                                            int type, int matchKind, bool detail, const std::list<std::wstring> *names,
                                            ResDBList *out)
{
    if (!names || !out)
        return;
    try {
        CallConnection c(h);
        if (c.get())
            CTVKDB::GetInstance().GetTable(type)->SearchResourceByName(*c.get(), user, rightsMode, matchKind, detail,
                                                                       *names, *out);
    } catch (const std::exception &e) {
        DebugOutput(e.what());
    } catch (...) {}
}

PLEXA_EXTERN_C void DllSearchResourceByNameEx(ResDBHandle h, const INNER_ONLINE_USER_RESOURCE *user, int rightsMode,
                                              int type, int matchKind, bool detail,
                                              const std::list<std::wstring> *names, std::list<SEARCH_RESOURCE> *out)
{
    if (!names || !out)
        return;
    try {
        CallConnection c(h);
        if (c.get())
            CTVKDB::GetInstance().GetTable(type)->SearchResourceByNameEx(*c.get(), user, rightsMode, matchKind, detail,
                                                                         *names, *out);
    } catch (const std::exception &e) {
        DebugOutput(e.what());
    } catch (...) {}
}

PLEXA_EXTERN_C ResDBResult DllGetUserRight(ResDBHandle h, const std::wstring *userId, int kind,
                                           const std::wstring *groupId, std::shared_ptr<USER_RIGHT> *out)
{
    if (!userId || !out)
        return MakeResult(kFailed);
    return Guarded([&] {
        CallConnection c(h);
        if (!c.get())
            return MakeResult(kNotOpen);
        return GetUserRights(*c.get(), *userId, kind, groupId ? *groupId : std::wstring(), *out);
    });
}

PLEXA_EXTERN_C ResDBResult DllSetUserRight(ResDBHandle h, const std::wstring *userId,
                                           const std::list<std::shared_ptr<USER_RIGHT>> *grant,
                                           const std::list<std::shared_ptr<USER_RIGHT>> *revoke)
{
    if (!userId)
        return MakeResult(kFailed);
    return Guarded([&] {
        CallConnection c(h);
        if (!c.get())
            return MakeResult(kNotOpen);
        const std::list<std::shared_ptr<USER_RIGHT>> none;
        return SetUserRights(*c.get(), *userId, grant ? *grant : none, revoke ? *revoke : none);
    });
}

static ResDBResult QueryCommon(ResDBHandle h, int type, bool detail, ResDBList *ids, ResDBList *out, bool byName)
{
    if (!ids || ids->empty())
        return MakeResult(kOk);
    return Guarded([&] {
        CallConnection c(h);
        if (!c.get() || !out)
            return MakeResult(kNotOpen);
        return CTVKDB::GetInstance().GetTable(type)->QueryResource(*c.get(), detail, *ids, *out, byName);
    });
}

PLEXA_EXTERN_C ResDBResult DllQueryResourceByID(ResDBHandle h, const INNER_ONLINE_USER_RESOURCE *user, int type,
                                                bool detail, ResDBList *ids, ResDBList *out)
{
    (void)user;
    return QueryCommon(h, type, detail, ids, out, false);
}

PLEXA_EXTERN_C ResDBResult DllQueryResource(ResDBHandle h, const INNER_ONLINE_USER_RESOURCE *user, int type,
                                            bool detail, ResDBList *ids, ResDBList *out)
{
    (void)user;
    return QueryCommon(h, type, detail, ids, out, true);
}

PLEXA_EXTERN_C ResDBResult DllQueryResourceByName(ResDBHandle h, const INNER_ONLINE_USER_RESOURCE *user, int type,
                                                  bool detail, ResDBList *names, ResDBList *out)
{
    if (!names || names->empty())
        return MakeResult(kOk);
    return Guarded([&] {
        CallConnection c(h);
        if (!c.get() || !out)
            return MakeResult(kNotOpen);
        c.get()->callingUser = user;
        return CTVKDB::GetInstance().GetTable(type)->QueryResourceByName(*c.get(), detail, *names, *out);
    });
}

PLEXA_EXTERN_C int DllGetLeafResType(ResDBHandle h, const std::wstring *groupId)
{
    try {
        CallConnection c(h);
        if (!c.get())
            return kLeafTypeUnread;
        if (!groupId)
            return 0;
        return QueryLeafResType(*c.get(), *groupId);
    } catch (...) {
        return kLeafTypeUnread;
    }
}

PLEXA_EXTERN_C ResDBResult DllModifyValue(ResDBHandle h, int type, std::wstring oid, const wchar_t *column,
                                          const wchar_t *value)
{
    ResDBResult r = MakeResult(kFailed);
    const std::wstring col = column ? column : L"", val = value ? value : L"";
    // This road writes the column as it comes: it neither keeps a stored
    // credential for a mask nor encrypts one, so none may take it.
    if ((iequals(col, L"CTRLSTRING") && (TextHoldsSecret(val) || TextHoldsMaskedSecret(val))) ||
        (iequals(col, L"EXTRA") && HasAnyCredential(val)))
        return MakeResult(kCredentialColumn);
    WriteThrough(
        h, &r, [&](Connection &db) { return CTVKDB::GetInstance().GetTable(type)->ModifyValue(db, oid, col, val); },
        [&](Connection &, TVKRESULT done) {
            if (!ReplicationOn(done))
                return;
            ChangeRecord rec(L"ModValue");
            rec.type(type).text("oid", oid).text("name", col).text("value", val);
            Replicate(done, rec);
        });
    return r;
}

PLEXA_EXTERN_C void DllModifyResource(ResDBHandle h, std::shared_ptr<TVK_RESOURCE> *res, ResDBResult *result,
                                      std::wstring *groupId)
{
    std::wstring dummy;
    std::wstring &group = groupId ? *groupId : dummy;
    WriteThrough(
        h, result,
        [&](Connection &db) {
            TVKRESULT r = MakeResult(kNotDone);
            if (const TVKRESULT kept = KeepStoredSecrets(db, res); !Succeeded(kept))
                return kept;
            if (res && *res)
                CTVKDB::GetInstance().GetTable((*res)->type)->ModifyResource(db, *res, r, group);
            return r;
        },
        [&](Connection &db, TVKRESULT done) {
            if (res)
                ReplicateTypedList(db, done, L"ModRes", nullptr, *res, group, true);
        });
}

static void AddOrCopy(ResDBHandle h, const std::wstring *userId, const std::wstring *groupId,
                      std::shared_ptr<TVK_RESOURCE> *res, ResDBResult *result, bool copy)
{
    const std::wstring u = userId ? *userId : std::wstring(), g = groupId ? *groupId : std::wstring();
    WriteThrough(
        h, result,
        [&](Connection &db) {
            TVKRESULT r = MakeResult(kNotDone);
            if (!res || !*res)
                return r;
            if (const TVKRESULT kept = KeepStoredSecrets(db, res); !Succeeded(kept))
                return kept;
            auto *t = CTVKDB::GetInstance().GetTable((*res)->type);
            if (copy)
                t->CopyResource(db, u, g, *res, r);
            else
                t->AddResource(db, u, g, *res, r);
            return r;
        },
        [&](Connection &db, TVKRESULT done) {
            if (res)
                ReplicateTypedList(db, done, copy ? L"CopyRes" : L"AddRes", &u, *res, g, !copy);
        });
}

PLEXA_EXTERN_C void DllAddResource(ResDBHandle h, const std::wstring *userId, const std::wstring *groupId,
                                   std::shared_ptr<TVK_RESOURCE> *res, ResDBResult *result)
{
    AddOrCopy(h, userId, groupId, res, result, false);
}

PLEXA_EXTERN_C void DllCopyResource(ResDBHandle h, const std::wstring *userId, const std::wstring *groupId,
                                    std::shared_ptr<TVK_RESOURCE> *res, ResDBResult *result)
{
    AddOrCopy(h, userId, groupId, res, result, true);
}

PLEXA_EXTERN_C void DllUpdateResource(ResDBHandle h, const std::wstring *userId, const std::wstring *groupId,
                                      std::shared_ptr<TVK_RESOURCE> *res, ResDBResult *result)
{
    const std::wstring u = userId ? *userId : std::wstring(), g = groupId ? *groupId : std::wstring();
    WriteThrough(
        h, result,
        [&](Connection &db) {
            TVKRESULT r = MakeResult(kNotDone);
            if (const TVKRESULT kept = KeepStoredSecrets(db, res); !Succeeded(kept))
                return kept;
            if (res && *res)
                CTVKDB::GetInstance().GetTable((*res)->type)->UpdateResource(db, u, g, *res, r);
            return r;
        },
        [&](Connection &db, TVKRESULT done) {
            if (res)
                ReplicateTypedList(db, done, L"UpdateRes", &u, *res, g, true);
        });
}

static void DeleteCommon(ResDBHandle h, const std::wstring *userId, std::shared_ptr<TVK_RESOURCE> *res,
                         ResDBResult *result, std::wstring *groupId, ResDBList *deleted, bool ofGroup)
{
    if (res && *res && (IsTVKDefault((*res)->oid) || (groupId && IsTVKDefault(*groupId)))) {
        if (result)
            *result = MakeResult(kDefaultResource);
        return;
    }
    std::wstring dummy;
    std::wstring &g = groupId ? *groupId : dummy;
    const std::wstring u = userId ? *userId : std::wstring();
    WriteThrough(
        h, result,
        [&](Connection &db) {
            TVKRESULT r = MakeResult(kFailed);
            if (!res || !*res)
                return r;
            auto *t = CTVKDB::GetInstance().GetTable((*res)->type);
            // An account's own user data goes with it, in the same write: a
            // new account of the same name starts with none of it. Settings
            // it stored are the system's and stay.
            std::wstring account;
            if ((*res)->type == RT_USER && !ofGroup) {
                account = (*res)->oid;
                if (account.empty()) {
                    auto q = db.prepare("SELECT OID FROM RT_USER WHERE NAME = ?;");
                    q.bind(1, (*res)->name);
                    if (q.step())
                        account = q.getStringField(0);
                }
            }
            if (ofGroup)
                t->DelSignalOfGroup(db, u, *res, r, g, deleted);
            else
                t->DeleteResource(db, u, *res, r, g, deleted);
            if (StatusOf(r) == kOk)
                r = DeleteSceneMembers(db, (*res)->oid);
            if (StatusOf(r) == kOk && !account.empty())
                DeleteCustomDataOf(db, account);
            return r;
        },
        [&](Connection &db, TVKRESULT done) {
            if (done != MakeResult(kOk) || !res || !*res)
                return;
            // A deleted wall takes its custom data with it (its own change record first).
            if ((*res)->type == RT_WALL) {
                TVKRESULT ignored = MakeResult(kOk);
                DeleteCustomData(&db, (*res)->oid, ignored, true);
            }
            ReplicateDelete(db, done, u, *res, g);
        });
}

PLEXA_EXTERN_C void DllDelResource(ResDBHandle h, const std::wstring *userId, std::shared_ptr<TVK_RESOURCE> *res,
                                   ResDBResult *result, std::wstring *groupId, ResDBList *deleted)
{
    DeleteCommon(h, userId, res, result, groupId, deleted, false);
}

PLEXA_EXTERN_C void DllDelSignalOfGroup(ResDBHandle h, const std::wstring *userId, std::shared_ptr<TVK_RESOURCE> *res,
                                        ResDBResult *result, std::wstring *groupId, ResDBList *deleted)
{
    DeleteCommon(h, userId, res, result, groupId, deleted, true);
}

PLEXA_EXTERN_C void DllMoveResource(ResDBHandle h, const std::wstring *groupId, std::shared_ptr<TVK_RESOURCE> *res,
                                    ResDBResult *result, std::wstring *oldGroup)
{
    const std::wstring g = groupId ? *groupId : std::wstring();
    WriteThrough(
        h, result,
        [&](Connection &db) {
            TVKRESULT r = MakeResult(kFailed);
            std::wstring dummy;
            if (res && *res)
                CTVKDB::GetInstance()
                    .GetTable((*res)->type)
                    ->MoveResource(db, g, *res, r, oldGroup ? *oldGroup : dummy);
            return r;
        },
        [&](Connection &, TVKRESULT done) {
            if (res)
                ReplicateMove(done, *res, g);
        });
}

// ---------------------------------------------------------------------------
// Model descriptions, matrix scripts, custom data
// ---------------------------------------------------------------------------

namespace {

Connection *conn(ResDBHandle h) { return static_cast<Connection *>(h); }
std::wstring text(const wchar_t *s) { return s ? std::wstring(s) : std::wstring(); }

template <class Fn> void GuardedWrite(ResDBResult *result, Fn &&fn)
{
    TVKRESULT r = MakeResult(kFailed);
    try {
        fn(r);
    } catch (const std::exception &e) {
        DebugOutput(e.what());
        r = MakeResult(kFailed);
    } catch (...) {
        r = MakeResult(kFailed);
    }
    if (result)
        *result = r;
}

} // namespace

PLEXA_EXTERN_C ResDBResult DllEnumTVKModel(ResDBHandle h, const std::set<int> *types,
                                           std::map<int, std::list<std::wstring>> *models)
{
    if (!types || !models)
        return MakeResult(kFailed);
    return Guarded([&] { return EnumTVKModel(conn(h), *types, *models); });
}

PLEXA_EXTERN_C ResDBResult DllGetXmlUI(ResDBHandle h, const std::list<std::pair<int, std::wstring>> *keys,
                                       std::map<int, TEXT_PAIR_LIST> *out)
{
    if (!keys || !out)
        return MakeResult(kFailed);
    return Guarded([&] { return GetXmlUI(conn(h), *keys, *out); });
}

PLEXA_EXTERN_C void DllUpdateXmlUI(ResDBHandle h, int type, const wchar_t *model, const wchar_t *xml,
                                   ResDBResult *result)
{
    GuardedWrite(result, [&](TVKRESULT &r) { UpdateXmlUI(conn(h), type, text(model), text(xml), r); });
}

PLEXA_EXTERN_C void DllDeleteXmlUI(ResDBHandle h, int type, const wchar_t *model, ResDBResult *result)
{
    GuardedWrite(result, [&](TVKRESULT &r) { DeleteXmlUI(conn(h), type, text(model), r); });
}

PLEXA_EXTERN_C ResDBResult DllGetMatrixScript(ResDBHandle h, TEXT_PAIR_LIST *list)
{
    if (!list)
        return MakeResult(kFailed);
    return Guarded([&] { return GetMatrixScript(conn(h), *list); });
}

PLEXA_EXTERN_C void DllUpdateMatrixScript(ResDBHandle h, const wchar_t *model, const wchar_t *script,
                                          ResDBResult *result)
{
    GuardedWrite(result, [&](TVKRESULT &r) { UpdateMatrixScript(conn(h), text(model), text(script), r); });
}

PLEXA_EXTERN_C void DllDeleteMatrixScript(ResDBHandle h, const wchar_t *model, ResDBResult *result)
{
    GuardedWrite(result, [&](TVKRESULT &r) { DeleteMatrixScript(conn(h), text(model), r); });
}

PLEXA_EXTERN_C void DllUpdateCustomData(ResDBHandle h, const wchar_t *key, const wchar_t *data, ResDBResult *result)
{
    GuardedWrite(result, [&](TVKRESULT &r) { UpdateCustomData(conn(h), text(key), text(data), r); });
}

PLEXA_EXTERN_C void DllUpdateCustomDataOf(ResDBHandle h, const wchar_t *owner, const wchar_t *key, const wchar_t *data,
                                           ResDBResult *result)
{
    GuardedWrite(result, [&](TVKRESULT &r) { UpdateCustomData(conn(h), text(key), text(data), r, text(owner)); });
}

PLEXA_EXTERN_C ResDBResult DllGetCustomDataUsage(ResDBHandle h, const wchar_t *owner, const wchar_t *key,
                                                 std::uint64_t *keys, std::uint64_t *bytes, std::uint64_t *keyBytes,
                                                 std::uint64_t *freeBytes, std::wstring *keyOwner, bool *keyStored)
{
    if (!keys || !bytes || !keyBytes || !freeBytes || !keyOwner || !keyStored)
        return MakeResult(kFailed);
    return Guarded([&] {
        return CustomDataUsage(conn(h), text(owner), text(key), *keys, *bytes, *keyBytes, *freeBytes, *keyOwner,
                               *keyStored);
    });
}

PLEXA_EXTERN_C ResDBResult DllGetCustomData(ResDBHandle h, TEXT_PAIR_LIST *list, bool exact)
{
    if (!list)
        return MakeResult(kFailed);
    return Guarded([&] { return GetCustomData(conn(h), *list, exact); });
}

PLEXA_EXTERN_C void DllDeleteCustomData(ResDBHandle h, const wchar_t *key, ResDBResult *result)
{
    GuardedWrite(result, [&](TVKRESULT &r) { DeleteCustomData(conn(h), text(key), r, false); });
}

// ---------------------------------------------------------------------------
// Signal parameter files, scenes, links, KVM codes, parent groups
// ---------------------------------------------------------------------------

PLEXA_EXTERN_C void DllUpdateSignalParam(ResDBHandle h, const wchar_t *file, const wchar_t *signalId,
                                         const DEVICE_CHANNEL_KEY *key, const PARAM_CONTENT_LIST *params,
                                         ResDBResult *result)
{
    GuardedWrite(result, [&](TVKRESULT &r) {
        if (!key || !params) {
            r = MakeResult(kNotDone);
            return;
        }
        UpdateSignalParam(conn(h), text(file), text(signalId), *key, *params, r);
    });
}

PLEXA_EXTERN_C ResDBResult DllLoadSignalParam(ResDBHandle h, const wchar_t *signalId, const DEVICE_CHANNEL_KEY *key,
                                              std::wstring *file, PARAM_CONTENT_LIST *params)
{
    if (!key || !file || !params)
        return MakeResult(kFailed);
    return Guarded([&] { return LoadSignalParam(conn(h), text(signalId), *key, *file, *params); });
}

PLEXA_EXTERN_C void DllDeleteParamFile(ResDBHandle h, const wchar_t *file, int output, ResDBResult *result)
{
    GuardedWrite(result, [&](TVKRESULT &r) { DeleteParamFile(conn(h), text(file), output, r); });
}

PLEXA_EXTERN_C ResDBResult DllEnumParamFile(ResDBHandle h, std::list<std::wstring> *files)
{
    if (!files)
        return MakeResult(kFailed);
    return Guarded([&] { return EnumParamFile(conn(h), *files); });
}

PLEXA_EXTERN_C ResDBResult DllAddRes2Scene(ResDBHandle h, const void *, const std::wstring *sceneId,
                                           const ResDBList *resources, std::list<TYPED_RESOURCE_LIST> *results)
{
    if (!sceneId || !resources || !results)
        return MakeResult(kNotDone);
    return Guarded([&] { return AddRes2Scene(conn(h), *sceneId, *resources, *results); });
}

PLEXA_EXTERN_C ResDBResult DllRemoveResFromScene(ResDBHandle h, const void *, const std::wstring *sceneId,
                                                 const ResDBList *resources, std::list<TYPED_RESOURCE_LIST> *results)
{
    if (!sceneId || !resources || !results)
        return MakeResult(kNotDone);
    return Guarded([&] { return RemoveResFromScene(conn(h), *sceneId, *resources, *results); });
}

PLEXA_EXTERN_C ResDBResult DllEnumOutputLinkInfo(const std::wstring *deviceId, OUTPUT_LINK_MAP *links)
{
    if (!deviceId || !links)
        return MakeResult(kNotDone);
    return Guarded([&] { return EnumOutputLinkInfo(*deviceId, *links); });
}

PLEXA_EXTERN_C ResDBResult DllGetKVMCodeFromDB(const KVM_KEY_MAP *request, KVM_KEY_MAP *answer)
{
    if (!request || !answer)
        return MakeResult(kNotDone);
    return Guarded([&] { return GetKVMCodeFromDB(*request, *answer); });
}

PLEXA_EXTERN_C ResDBResult DllSetKVMCodeToDB(const KVM_KEY_MAP *request)
{
    if (!request)
        return MakeResult(kNotDone);
    return Guarded([&] { return SetKVMCodeToDB(*request); });
}

PLEXA_EXTERN_C ResDBResult DllQueryResourceParentGroup(ResDBHandle h, ResDBList *resources,
                                                       std::list<PARENT_GROUP_ENTRY> *entries)
{
    if (!resources || !entries)
        return MakeResult(kNotDone);
    return Guarded([&] { return QueryResourceParentGroup(conn(h), *resources, *entries); });
}
