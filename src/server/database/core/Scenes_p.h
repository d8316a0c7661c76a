// Scene membership reads and clean-up used by the engine (rows of
// RT_SCENE_WITH_RESOURCE: scene id, member id, member type name).
#pragma once

#include "Db_p.h"

#include <list>
#include <set>
#include <string>

namespace resdb {

void QuerySceneMembers(Connection &db, const std::set<std::wstring> &scenes, int type,
                       std::list<std::wstring> &resources, std::list<std::wstring> &groups);
void DeleteSceneMembers(Connection &db, const std::wstring &id);

} // namespace resdb
