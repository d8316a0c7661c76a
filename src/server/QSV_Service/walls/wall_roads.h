// The wall engine's access to signal roads: search, capture and release
// under the finder's lock. The service goes through the master's finder
// front (CSPathFinder); engine tests install a scripted finder behind the
// same calls, so the engine itself has one road to the finder.
#pragma once

#include "result_codes.h"

#include <QSV_ResourceRecords/WindowRecords.h>

#include <list>
#include <mutex>
#include <set>
#include <string>

namespace qsv {

// One road source of a window request: a signal, or a device's port.
struct WallRoadSource {
    std::wstring id;
    int port = -1;
    bool inport = false;
};

class IWallRoads {
public:
    virtual ~IWallRoads() = default;
    virtual bool Ready() = 0;
    // Held by the caller around a search and its capture.
    virtual std::mutex &Lock() = 0;
    virtual TVKRESULT Find(const std::list<WallRoadSource> &sources, const std::set<std::wstring> &targets,
                           std::list<WND_SPATH_NODE> &road) = 0;
    virtual TVKRESULT Capture(const std::list<WND_SPATH_NODE> &road) = 0;
    virtual TVKRESULT Release(std::list<WND_SPATH_NODE> &road) = 0;
    // How many captured roads still use the device (0 or less: free).
    virtual int DeviceRefCount(const std::wstring &id) = 0;
};

// The finder the engine uses: the installed one, else the finder front.
IWallRoads &WallRoads();
// Tests: installs a finder (null: back to the front). Not thread-safe
// against running operations.
void SetWallRoads(IWallRoads *roads);

} // namespace qsv
