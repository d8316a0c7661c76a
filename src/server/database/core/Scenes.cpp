// Scene membership: which members of a type the user's entered scenes hold.
#include "Scenes_p.h"
#include "ResourceTable_p.h"
#include "Text_p.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <vector>

namespace resdb {

// Sorts the members of the given scenes into groups and other resources, and clears a scene's
// member rows on request. Both functions run on the caller's connection, begin no transaction
// themselves and turn a CppSQLite3Exception into kFailed. Found ids are appended, so a read
// failing midway can leave some in the lists.
TVKRESULT QuerySceneMembers(Connection &db, const std::set<std::wstring> &scenes, int type,
                            std::list<std::wstring> &resources, std::list<std::wstring> &groups)
{
    if (scenes.empty())
        return MakeResult(kOk);
    try {
        auto q = db.prepare(
            "SELECT DISTINCT RES_ID, RES_TYPE FROM RT_SCENE_WITH_RESOURCE WHERE OID IN (SELECT value FROM json_each(?))"
            " AND (RES_TYPE = ? OR RES_TYPE = 'RT_GROUP');");
        // The whole set is bound as one JSON text, so the statement keeps two parameters however
        // many scenes there are.
        q.bind(1, JsonArray(std::vector<std::wstring>(scenes.begin(), scenes.end())));
        q.bind(2, std::wstring(ResourceType2Str(type)));
        std::set<std::wstring> seen;
        while (q.step()) {
            std::wstring id = q.getStringField(0);
            // DISTINCT compares id and type together: an id stored under two types arrives twice,
            // and only its first row counts.
            if (!seen.insert(id).second)
                continue;
            if (Str2ResourceType(q.getStringField(1).c_str()) == RT_GROUP)
                groups.push_back(id);
            else
                resources.push_back(id);
        }
    } catch (const CppSQLite3Exception &e) {
        DebugOutput(e.what());
        return MakeResult(kFailed);
    }
    return MakeResult(kOk);
}

TVKRESULT DeleteSceneMembers(Connection &db, const std::wstring &id)
{
    try {
        auto st = db.prepare("DELETE FROM RT_SCENE_WITH_RESOURCE WHERE OID = ?;");
        st.bind(1, id);
        st.execDML();
    } catch (const CppSQLite3Exception &e) {
        DebugOutput(e.what());
        return MakeResult(kFailed);
    }
    return MakeResult(kOk);
}

} // namespace resdb
