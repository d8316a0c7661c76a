// The scene table (see SceneTable_p.h). A scene row and its member rows are
// written in one savepoint: a failing member leaves the scene as it was.
#include "SceneTable_p.h"

namespace resdb {

using namespace tables;

// Keeps scenes in RT_SCENE and their members as pairs of id and type in RT_SCENE_WITH_RESOURCE.
// The base read stops at id, name and image; the detail read adds the king flag and the members.
// Add and modify write the scene row first and then pass the list to SaveSceneResources, which
// replaces it whole, so a modify must carry every member that is to stay.
void CSceneResourceTable::GetBaseSelectSql(std::string &sql) { sql = "SELECT OID, NAME, IMAGE FROM RT_SCENE"; }

void CSceneResourceTable::GetBaseResource(Connection &, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                          const INNER_ONLINE_USER_RESOURCE *)
{
    auto s = std::make_shared<BASE_SCENE_RESOURCE>();
    s->type = RT_SCENE;
    ReadOidAndName(q, *s);
    s->image = q.getStringField(2);
    res = s;
}

void CSceneResourceTable::GetDetailResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                            const INNER_ONLINE_USER_RESOURCE *)
{
    auto s = std::make_shared<SCENE_RESOURCE>();
    s->type = RT_SCENE;
    ReadOidAndName(q, *s);
    s->image = q.getStringField(2);
    std::wstring king;
    // Looked up by name, not by position; when no text is found, king keeps its default.
    if (TextByName(q, "KING", king))
        s->king = ReadFlag(king);
    ReadSceneResources(db, s->oid, s->resources);
    res = s;
}

void CSceneResourceTable::ReadSceneResources(Connection &db, const std::wstring &oid, TVK_RESOURCE_LIST &members)
{
    try {
        auto q = db.prepare("SELECT RES_ID, RES_TYPE FROM RT_SCENE_WITH_RESOURCE WHERE OID = ? ORDER BY rowid;");
        q.bind(1, oid);
        std::set<std::wstring> seen;
        while (q.step()) {
            std::wstring id = q.getStringField(0);
            // Rows a, b, a give the members a, b: the first row of an id decides its place and
            // type. Rows without an id are dropped.
            if (id.empty() || !seen.insert(id).second)
                continue;
            members.push_back(
                std::make_shared<TVK_RESOURCE>(id, Str2ResourceType(q.getStringField(1).c_str()), L"", 0u));
        }
    } catch (const std::exception &e) {
        // The read of the scene fails with its members: a scene answered
        // without them would be saved back empty by the client that edits it.
        DebugOutput(e.what());
        throw;
    }
}

// Deletes before it inserts, so it must run inside the caller's savepoint; an empty list leaves
// the scene without members.
void CSceneResourceTable::SaveSceneResources(Connection &db, const std::wstring &oid, const TVK_RESOURCE_LIST &members)
{
    DeleteWhere(db, "DELETE FROM RT_SCENE_WITH_RESOURCE WHERE OID = ?;", oid);
    // OR IGNORE passes over a row that clashes with a unique key, so a member listed twice does
    // not fail the save.
    auto st = db.prepare("INSERT OR IGNORE INTO RT_SCENE_WITH_RESOURCE (OID, RES_ID, RES_TYPE) VALUES ( ?, ?, ? );");
    for (const auto &m : members) {
        // Null entries and members without an id are skipped, in line with the reader, which drops
        // empty ids.
        if (!m || m->oid.empty())
            continue;
        st.reset();
        st.bind(1, oid);
        st.bind(2, m->oid);
        // The type is stored as text and turned back by Str2ResourceType on reading.
        st.bind(3, std::wstring(ResourceType2Str(m->type)));
        st.execDML();
    }
}

void CSceneResourceTable::AddResource(Connection &db, const std::wstring &, const std::wstring &groupId,
                                      TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    result = kResultWrongRecord;
    auto s = std::dynamic_pointer_cast<SCENE_RESOURCE>(res);
    if (!s)
        return;
    result = AtomicWrite(db, [&] {
        auto st = db.prepare("INSERT INTO RT_SCENE (OID, NAME, IMAGE, GROUPID, KING) VALUES ( ?, ?, ?, ?, ?);");
        st.bind(1, s->oid);
        st.bind(2, s->name);
        st.bind(3, s->image);
        st.bind(4, groupId);
        st.bind(5, FlagText(s->king));
        st.execDML();
        SaveSceneResources(db, s->oid, s->resources);
    });
}

void CSceneResourceTable::ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, std::wstring &group)
{
    result = kResultWrongRecord;
    auto s = std::dynamic_pointer_cast<SCENE_RESOURCE>(res);
    if (!s)
        return;
    result = AtomicWrite(db, [&] {
        // The scene stays in its stored group; the caller learns which.
        GetGroupId(db, s->oid, group);
        auto st = db.prepare("UPDATE RT_SCENE SET NAME = ?, IMAGE = ?, KING = ? WHERE OID = ?;");
        st.bind(1, s->name);
        st.bind(2, s->image);
        st.bind(3, FlagText(s->king));
        st.bind(4, s->oid);
        // Throws before the member list is touched, so no member rows are written for an id that
        // has no scene.
        if (st.execDML() == 0)
            throw MissingRow();
        SaveSceneResources(db, s->oid, s->resources);
    });
}

void CSceneResourceTable::DeleteResource(Connection &db, const std::wstring &, TVK_RESOURCE_PTR &res, TVKRESULT &result,
                                         std::wstring &group, TVK_RESOURCE_LIST *deleted)
{
    result = kResultFailed;
    if (!res)
        return;
    result = DeleteRecordAtomically(*this, db, res, deleted, [&] {
        // The group must be looked up while the scene row still exists; after the deletes the id
        // would no longer lead to it.
        GetGroupId(db, res->oid, group);
        DeleteWhere(db, "DELETE FROM RT_SCENE_WITH_RESOURCE WHERE OID = ?;", res->oid);
        DeleteWhere(db, "DELETE FROM RT_SCENE WHERE OID = ?;", res->oid);
    });
}

} // namespace resdb
