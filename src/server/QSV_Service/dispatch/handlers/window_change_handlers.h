// Handlers of requests that read or change open windows (listing, roads,
// options, styles, the wall echo). Each finds the wall in the registry and
// leaves the work to it; walls of joined systems go to the database that
// serves them.
#pragma once

#include "handlers.h"

namespace qsv::handlers {

void OnEnumAllWindow(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnGetSpathRoad(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnReplaceWindow(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnSetWindowOption(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnSetWindowStyle(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnSetWallEcho(const RequestCall &, ResponseSlot &, UserLogSlot &);

} // namespace qsv::handlers
