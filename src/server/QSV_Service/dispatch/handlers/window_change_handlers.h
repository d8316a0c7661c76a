// Handlers of requests that read or change open windows (listing, roads,
// options, styles, the wall echo). Each finds the wall in the registry and
// leaves the work to it; walls of joined systems go to the database that
// serves them.
#pragma once

#include "handlers.h"

#include <QSV_ServiceCodecs/DeviceRequests.h>
#include <QSV_ServiceCodecs/WindowResults.h>

#include <list>
#include <type_traits>

namespace qsv {
class CMultiWall;
}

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

// Copies each wall's id, status and window results (status, handle and, for
// index summaries, the index) from the user-log trees into the response; a
// failed window fails its wall. False when any wall failed.
template <class Summary>
bool SummariseWalls(std::list<svc::WALL_WND_OPRESULT<WndOpResultTreePtr>> &trees,
                    std::list<svc::WALL_WND_OPRESULT<Summary>> &out)
{
    bool ok = true;
    for (auto &entry : trees) {
        svc::WALL_WND_OPRESULT<Summary> summary;
        summary.oid = entry.oid;
        for (const auto &t : entry.window) {
            if (!t)
                continue;
            if (ResultFailed(t->status))
                entry.status = MakeMasterResult(kStatusAnyFailed);
            Summary s;
            s.status = t->status;
            s.handle = t->handle;
            if constexpr (std::is_same_v<Summary, WndOpresultIndex>)
                s.index = t->index;
            summary.window.push_back(s);
        }
        summary.status = entry.status;
        ok &= !ResultFailed(entry.status);
        out.push_back(std::move(summary));
    }
    return ok;
}

// Switches the echo of each entry's wall, one step per entry in `steps`.
// An entry naming no wall, or a wall whose echo failed on a processor or in
// the store, fails the answer; the other walls still switch.
TVKRESULT SetWallEchoes(CMultiWall &walls, const std::list<svc::ECHO_SWITCH_ENTRY> &entries,
                        std::list<::OpStatTree> &steps);

void OnEnumAllWindow(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnGetSpathRoad(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnReplaceWindow(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnSetWindowOption(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnSetWindowStyle(const RequestCall &, ResponseSlot &, UserLogSlot &);
void OnSetWallEcho(const RequestCall &, ResponseSlot &, UserLogSlot &);

} // namespace qsv::handlers
