// Scene membership reads and clean-up used by the engine (rows of
// RT_SCENE_WITH_RESOURCE: scene id, member id, member type name).
#pragma once

#include "Db_p.h"
#include "Result_p.h"

#include <list>
#include <set>
#include <string>

namespace resdb {

// The members of `type` (into `resources`) and the groups (into `groups`)
// of the entered `scenes`. kOk, or kFailed when the rows cannot be read: a
// scene read that failed is never an empty scene, which would show its user
// only the default records and answer that as the whole list.
[[nodiscard]] TVKRESULT QuerySceneMembers(Connection &db, const std::set<std::wstring> &scenes, int type,
                                          std::list<std::wstring> &resources, std::list<std::wstring> &groups);
// Removes a deleted scene's member rows. kOk, or kFailed when they cannot
// be removed: the delete they belong to then fails whole (and rolls back),
// rather than committing a scene gone with its members left behind.
[[nodiscard]] TVKRESULT DeleteSceneMembers(Connection &db, const std::wstring &id);

} // namespace resdb
