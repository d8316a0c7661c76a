// What the signal plug-ins share about a drop on a wall: the owned copy of
// the wall view's drop record (the wall view's record lives only while its
// handler runs), the check that the user's units cover a window, the text of
// a window the user may not operate and the display of failed window
// requests. GUI thread, bar the pure helpers (any thread).
#pragma once

#include <QCL_PlexaExplorerHelper/DragPayload.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>
#include <QCL_PlexaProtocolHelper/RequestRecords.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace signalcommon {

class CISignalWndAgent;

struct WALL_DROP_RECORD {
    BASE_WALL_RESOURCE wall;
    TVK_WINDOW window; // handle 0xFFFFFFFF: dropped on an empty area
    std::int32_t row = -1;
    std::int32_t column = -1;
    TVK_RECT rect;
    std::int32_t windowType = 0;
    std::wstring zone;

    bool OnEmptyArea() const { return window.handle == 0xFFFFFFFFu; }
    // The copy of a drop record; null for null or a record without a wall.
    static std::unique_ptr<WALL_DROP_RECORD> FromDropInfo(const DISPALYWALLDROPINFO *info);
};

// The units (column + row * 256) a window rectangle covers on a wall of
// units unitWidth x unitHeight; nothing when a unit size is 0 (such a wall
// record cannot be checked).
std::optional<std::vector<unsigned long>> UnitsCoveredBy(const TVK_RECT &rect, std::uint32_t unitWidth,
                                                         std::uint32_t unitHeight);
// Every unit the rectangle covers is in `allowed`; false when the wall's
// unit size is 0.
bool UnitsAllowed(const TVK_RECT &rect, std::uint32_t unitWidth, std::uint32_t unitHeight,
                  const std::list<unsigned long> &allowed);

// Whether the logged-in user may drop onto the record's window: the
// superuser always; others when the client core lets them operate the
// window and their units of the wall cover all of it (a wall without a unit
// size is refused, and logged). Asks the client core's rights: call it on a
// worker. kRightsUnread: the user's units could not be read, so nothing is
// allowed; `rightsFailure` (when given) then takes the status that says why,
// for the caller to tell the user.
enum class WindowDropCheck { kAllowed, kNotOperable, kUnitsRefused, kRightsUnread };
WindowDropCheck CheckWindowDrop(const WALL_DROP_RECORD &record, std::uint64_t *rightsFailure = nullptr);

// The three reasons a window cannot be operated, one a line, from the
// plug-in's texts.
std::wstring FormatWndNotOperableText(const std::function<std::wstring(const wchar_t *)> &text);

// The result of a window request: 0, or the failure with its error id.
struct WindowRequestResult {
    std::uint64_t result = 0;
    std::wstring errorId;
    std::list<WND_ERROR_INFO> errors; // fetched for a failure
    bool sent = false;
    bool Failed() const { return sent && static_cast<std::uint32_t>(result) != 0; }
};

// Opens one window per resource at `rect` through `agent` (the resources
// become its selection, which makes its type the windows' source): nothing
// for window type 0 or no resources. The wall view says whether the wall
// shows its desktop. Asks the master: call it on a worker.
WindowRequestResult OpenWindowsThroughAgent(CISignalWndAgent &agent, const WALL_DROP_RECORD &record,
                                            const TVK_RECT &rect,
                                            const std::vector<std::shared_ptr<TVK_RESOURCE>> &resources,
                                            std::int32_t windowType);

// The per-window errors of a failed window request (asks the master,
// 3000 ms: call it on a worker).
std::list<WND_ERROR_INFO> FetchWndRequestErrors(const std::wstring &errorId);
// The wall result window of a failed request (GUI thread); tests may take
// the call instead.
void ShowWndRequestErrors(std::uint64_t result, const std::list<WND_ERROR_INFO> &errors);
using WndErrorHook = std::function<void(std::uint64_t result, const std::list<WND_ERROR_INFO> &errors)>;
void ReplaceWndErrorWindow(WndErrorHook hook);

} // namespace signalcommon
