// Handlers of requests that read or change open windows (listing, roads,
// options, styles, the wall echo). Each finds the wall in the registry and
// leaves the work to it; walls of joined systems go to the database that
// serves them.
#pragma once

#include "handlers.h"

namespace qsv::handlers {

// Hands the request's "record" element to the reader (nothing without one).
template <class Reader> void ReadRecordList(const RequestCall &call, Reader read)
{
    svc::Node root;
    if (!LoadRequest(call, root))
        return;
    svc::Node record = root.child(L"record");
    if (record)
        read(record);
}

// Ids of walls another master system holds ("INTERTVK." in any case).
bool IsJoinedSystemWall(const std::wstring &id);

void OnEnumAllWindow(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnGetSpathRoad(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnReplaceWindow(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnSetWindowOption(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnSetWindowStyle(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnSetWallEcho(const RequestCall &, ResponseSlot &, UserLogSlot &);

} // namespace qsv::handlers
