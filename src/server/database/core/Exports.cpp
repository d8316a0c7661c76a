// The exported functions of the plug-in. Each export only binds: it fetches the
// engine, takes the caller's batch connection or opens one for the call, and
// forwards to the engine or to a table slot. No exception leaves an export.
#include "Engine_p.h"
#include "Scenes_p.h"

#include <QSV_Database/ResDBExports.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>

#include <platform/export.h>

using namespace resdb;

namespace {

// A connection for one call: the caller's batch handle, or one of our own that
// closes when the call ends, on every path.
class CallConnection {
public:
    explicit CallConnection(ResDBHandle handle)
        : m_db(CTVKDB::GetInstance().OpenConnection(static_cast<Connection*>(handle))),
          m_owned(handle == nullptr && m_db != nullptr) {}
    ~CallConnection()
    {
        if (m_owned)
            delete m_db;
    }
    CallConnection(const CallConnection&) = delete;
    CallConnection& operator=(const CallConnection&) = delete;
    Connection* get() const { return m_db; }

private:
    Connection* m_db;
    bool m_owned;
};

template <class Fn>
TVKRESULT Guarded(Fn&& fn)
{
    try {
        return fn();
    } catch (const std::exception& e) {
        DebugOutput(e.what());
    } catch (...) {
    }
    return MakeResult(kFailed);
}

// The scene view: members of the type from the user's entered scenes.
bool SceneView(Connection& db, const INNER_ONLINE_USER_RESOURCE* user, int type, TVK_RESOURCE_LIST& scene)
{
    if (!user || user->scenes.empty())
        return false;
    std::list<std::wstring> ids, groups;
    QuerySceneMembers(db, user->scenes, type, ids, groups);
    for (auto& id : ids) {
        auto r = std::make_shared<TVK_RESOURCE>();
        r->oid = id;
        r->type = type;
        scene.push_back(r);
    }
    return true;
}

template <class SlotCall>
void WriteThrough(ResDBHandle h, ResDBResult* result, uint32_t noConnection, SlotCall&& slot)
{
    TVKRESULT r = MakeResult(kFailed);
    try {
        CallConnection c(h);
        if (!c.get()) {
            r = MakeResult(noConnection);
        } else {
            r = RunAtomically(*c.get(), [&] { return slot(*c.get()); });
        }
    } catch (...) {
        r = MakeResult(kFailed);
    }
    if (result)
        *result = r;
}

} // namespace

PLEXA_EXTERN_C ResDBResult DllInitResDB(const char* utf8Path)
{
    return Guarded([&] { return CTVKDB::GetInstance().Init(utf8Path); });
}

PLEXA_EXTERN_C ResDBResult DllUnInitResDB() { return MakeResult(kOk); }

PLEXA_EXTERN_C const wchar_t* DllGetResDBID() { return nullptr; }

PLEXA_EXTERN_C void DllSetResEvent() {}

PLEXA_EXTERN_C ResDBHandle DllResBeginBatch()
{
    try {
        Connection* db = CTVKDB::GetInstance().OpenConnection(nullptr);
        if (db)
            db->BeginTransaction();
        return db;
    } catch (...) {
        return nullptr;
    }
}

PLEXA_EXTERN_C void DllResDBEndBatch(ResDBHandle handle)
{
    if (!handle)
        return;
    auto* db = static_cast<Connection*>(handle);
    try {
        db->CommitTransaction();
    } catch (...) {
    }
    delete db;
}

PLEXA_EXTERN_C ResDBResult DllEnumResource(ResDBHandle h, const INNER_ONLINE_USER_RESOURCE* user, int type,
                                           bool detail, ResDBList* out)
{
    return Guarded([&] {
        CallConnection c(h);
        if (!c.get() || !out)
            return MakeResult(kNotOpen);
        c.get()->callingUser = user;
        TVK_RESOURCE_LIST scene;
        SceneView(*c.get(), user, type, scene);
        return CTVKDB::GetInstance().GetTable(type)->EnumResource(*c.get(), user, detail, scene, *out);
    });
}

PLEXA_EXTERN_C ResDBResult DllEnumResourceByBatch(ResDBHandle h, const INNER_ONLINE_USER_RESOURCE* user, int type,
                                                  const std::wstring* anchor, bool backward, int pageSize,
                                                  bool detail, ResDBList* out)
{
    return Guarded([&] {
        CallConnection c(h);
        if (!c.get() || !out)
            return MakeResult(kNotOpen);
        c.get()->callingUser = user;
        TVK_RESOURCE_LIST scene;
        if (SceneView(*c.get(), user, type, scene) && scene.empty() && type != 4109 && type != RT_TEXT_STYLE)
            return MakeResult(kOk);
        return CTVKDB::GetInstance().GetTable(type)->EnumResourceByBatch(
            *c.get(), user, anchor ? *anchor : std::wstring(), backward, pageSize, detail, scene, *out);
    });
}

PLEXA_EXTERN_C ResDBResult DllEnumResourceByGroup(ResDBHandle h, const INNER_ONLINE_USER_RESOURCE* user,
                                                  const std::wstring* groupIdArg, bool detail, int* type,
                                                  ResDBList* resources, ResDBList* groups)
{
    return Guarded([&]() -> TVKRESULT {
        CallConnection c(h);
        if (!c.get() || !resources || !groups || !type)
            return MakeResult(kNotOpen);
        Connection& db = *c.get();
        db.callingUser = user;
        auto& engine = CTVKDB::GetInstance();
        const std::wstring groupId = groupIdArg ? *groupIdArg : std::wstring();
        int rootType = *type;
        if (user && !user->scenes.empty() && (groupId.empty() || IsResRootGroupID(groupId, &rootType))) {
            *type = rootType;
            std::list<std::wstring> ids, groupIds;
            QuerySceneMembers(db, user->scenes, rootType, ids, groupIds);
            auto lookup = [&](int t, std::list<std::wstring>& from, TVK_RESOURCE_LIST& into) {
                if (from.empty())
                    return;
                TVK_RESOURCE_LIST keys;
                for (auto& id : from) {
                    auto r = std::make_shared<TVK_RESOURCE>();
                    r->oid = id;
                    keys.push_back(r);
                }
                engine.GetTable(t)->QueryResource(db, detail, keys, into, false);
            };
            lookup(rootType, ids, *resources);
            lookup(RT_GROUP, groupIds, *groups);
            return MakeResult(kOk);
        }
        int leaf = engine.GetTable(RT_GROUP)->GetLeafResType(db, groupId);
        if (leaf == 0)
            return MakeResult(kFailed);
        *type = leaf;
        TVKRESULT r = engine.GetTable(leaf)->EnumResourceByGroup(db, user, groupId, detail, {}, *resources);
        if (*type == RT_GROUP)
            return r;
        engine.GetTable(RT_GROUP)->EnumResourceByGroup(db, user, groupId, detail, {}, *groups);
        TVK_RESOURCE_LIST servers;
        engine.GetTable(0x9001)->EnumResourceByGroup(db, user, groupId, detail, {}, servers);
        groups->splice(groups->end(), servers);
        return r;
    });
}

static ResDBResult QueryCommon(ResDBHandle h, int type, bool detail, ResDBList* ids, ResDBList* out, bool byName)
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

PLEXA_EXTERN_C ResDBResult DllQueryResourceByID(ResDBHandle h, const INNER_ONLINE_USER_RESOURCE* user, int type,
                                                bool detail, ResDBList* ids, ResDBList* out)
{
    (void)user;
    return QueryCommon(h, type, detail, ids, out, false);
}

PLEXA_EXTERN_C ResDBResult DllQueryResource(ResDBHandle h, const INNER_ONLINE_USER_RESOURCE* user, int type,
                                            bool detail, ResDBList* ids, ResDBList* out)
{
    (void)user;
    return QueryCommon(h, type, detail, ids, out, true);
}

PLEXA_EXTERN_C ResDBResult DllQueryResourceByName(ResDBHandle h, const INNER_ONLINE_USER_RESOURCE* user, int type,
                                                  bool detail, ResDBList* names, ResDBList* out)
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

PLEXA_EXTERN_C int DllGetLeafResType(ResDBHandle h, const std::wstring* groupId)
{
    try {
        CallConnection c(h);
        if (!c.get() || !groupId)
            return 0;
        return QueryLeafResType(*c.get(), *groupId);
    } catch (...) {
        return 0;
    }
}

PLEXA_EXTERN_C ResDBResult DllModifyValue(ResDBHandle h, int type, std::wstring oid, const wchar_t* column,
                                          const wchar_t* value)
{
    ResDBResult r = MakeResult(kFailed);
    WriteThrough(h, &r, kWriteNotOpen, [&](Connection& db) {
        return CTVKDB::GetInstance().GetTable(type)->ModifyValue(db, oid, column ? column : L"", value ? value : L"");
    });
    return r;
}

PLEXA_EXTERN_C void DllModifyResource(ResDBHandle h, std::shared_ptr<TVK_RESOURCE>* res, ResDBResult* result,
                                      std::wstring* groupId)
{
    WriteThrough(h, result, kWriteNotOpen, [&](Connection& db) {
        TVKRESULT r = MakeResult(kNotDone);
        std::wstring dummy;
        if (res && *res)
            CTVKDB::GetInstance().GetTable((*res)->type)->ModifyResource(db, *res, r, groupId ? *groupId : dummy);
        return r;
    });
}

static void AddOrCopy(ResDBHandle h, const std::wstring* userId, const std::wstring* groupId,
                      std::shared_ptr<TVK_RESOURCE>* res, ResDBResult* result, bool copy)
{
    WriteThrough(h, result, kWriteNotOpen, [&](Connection& db) {
        TVKRESULT r = MakeResult(kNotDone);
        if (!res || !*res)
            return r;
        auto* t = CTVKDB::GetInstance().GetTable((*res)->type);
        const std::wstring u = userId ? *userId : std::wstring(), g = groupId ? *groupId : std::wstring();
        if (copy)
            t->CopyResource(db, u, g, *res, r);
        else
            t->AddResource(db, u, g, *res, r);
        return r;
    });
}

PLEXA_EXTERN_C void DllAddResource(ResDBHandle h, const std::wstring* userId, const std::wstring* groupId,
                                   std::shared_ptr<TVK_RESOURCE>* res, ResDBResult* result)
{
    AddOrCopy(h, userId, groupId, res, result, false);
}

PLEXA_EXTERN_C void DllCopyResource(ResDBHandle h, const std::wstring* userId, const std::wstring* groupId,
                                    std::shared_ptr<TVK_RESOURCE>* res, ResDBResult* result)
{
    AddOrCopy(h, userId, groupId, res, result, true);
}

PLEXA_EXTERN_C void DllUpdateResource(ResDBHandle h, const std::wstring* userId, const std::wstring* groupId,
                                      std::shared_ptr<TVK_RESOURCE>* res, ResDBResult* result)
{
    WriteThrough(h, result, kWriteNotOpen, [&](Connection& db) {
        TVKRESULT r = MakeResult(kNotDone);
        if (res && *res)
            CTVKDB::GetInstance().GetTable((*res)->type)->UpdateResource(
                db, userId ? *userId : std::wstring(), groupId ? *groupId : std::wstring(), *res, r);
        return r;
    });
}

static void DeleteCommon(ResDBHandle h, const std::wstring* userId, std::shared_ptr<TVK_RESOURCE>* res,
                         ResDBResult* result, std::wstring* groupId, ResDBList* deleted, bool ofGroup)
{
    if (res && *res && (IsTVKDefault((*res)->oid) || (groupId && IsTVKDefault(*groupId)))) {
        if (result)
            *result = MakeResult(kDefaultResource);
        return;
    }
    WriteThrough(h, result, kWriteNotOpen, [&](Connection& db) {
        TVKRESULT r = MakeResult(kFailed);
        if (!res || !*res)
            return r;
        std::wstring dummy;
        std::wstring& g = groupId ? *groupId : dummy;
        auto* t = CTVKDB::GetInstance().GetTable((*res)->type);
        const std::wstring u = userId ? *userId : std::wstring();
        if (ofGroup)
            t->DelSignalOfGroup(db, u, *res, r, g, deleted);
        else
            t->DeleteResource(db, u, *res, r, g, deleted);
        if (StatusOf(r) == kOk)
            DeleteSceneMembers(db, (*res)->oid);
        return r;
    });
}

PLEXA_EXTERN_C void DllDelResource(ResDBHandle h, const std::wstring* userId, std::shared_ptr<TVK_RESOURCE>* res,
                                   ResDBResult* result, std::wstring* groupId, ResDBList* deleted)
{
    DeleteCommon(h, userId, res, result, groupId, deleted, false);
}

PLEXA_EXTERN_C void DllDelSignalOfGroup(ResDBHandle h, const std::wstring* userId,
                                        std::shared_ptr<TVK_RESOURCE>* res, ResDBResult* result,
                                        std::wstring* groupId, ResDBList* deleted)
{
    DeleteCommon(h, userId, res, result, groupId, deleted, true);
}

PLEXA_EXTERN_C void DllMoveResource(ResDBHandle h, const std::wstring* groupId, std::shared_ptr<TVK_RESOURCE>* res,
                                    ResDBResult* result, std::wstring* oldGroup)
{
    WriteThrough(h, result, kWriteNotOpen, [&](Connection& db) {
        TVKRESULT r = MakeResult(kFailed);
        std::wstring dummy;
        if (res && *res)
            CTVKDB::GetInstance().GetTable((*res)->type)->MoveResource(
                db, groupId ? *groupId : std::wstring(), *res, r, oldGroup ? *oldGroup : dummy);
        return r;
    });
}
