// Which windows and which display units of a wall an operator may use, and
// the rights view of a wall, answered from the local resource store.
//
// A unit id is row * 256 + column, both counted from 0. Rectangles are in
// wall pixels. The user "RT_USER.admin" may operate everything. These checks
// are the client's convenience for its menus and views: the master enforces
// the rights. The checks read the thread-safe local store and may ask the
// master, so they may run on a plug-in's worker; `DrawWallForUser` paints and
// belongs to the UI thread.
#pragma once

#include <QCL_PlexaExplorerHelper/SysOptions.h>

#include <QSV_ResourceRecords/WindowRecords.h>

#include <platform/export.h>

#include <cstdint>

#include <QColor>
#include <QRect>

#include <list>
#include <map>
#include <memory>
#include <string>

class QPainter;

// The window's owner, or a user of higher priority; equal priorities only
// when the master's option "AllowOperSameLevelWnd" allows it.
PLEXA_EXTERN_C bool CheckWndOperableByUserPriority(const std::wstring &userId, const TVK_WINDOW *window);
PLEXA_EXTERN_C bool CheckUserOperWndEnableEx(const std::wstring &userId, const std::shared_ptr<TVK_WINDOW> &window);
// Asks the master (3000 ms); false when it could not be read, out untouched.
PLEXA_EXTERN_C bool GetSameLevelWndOperationOpt(bool *out);

// The units and rectangles per wall the user may cover; false (and nothing
// listed) when the user is not found or the walls or his wall right could
// not be read, and `failure` (when given) then takes the 64-bit status that
// says why (the walls' or the right's read, or {0x10001, 0x2006} for a user
// the store does not hold), for the caller to tell the user; else it takes
// 0. A failure grants nothing.
PLEXA_API bool GetUnitListByUserPriority(const std::wstring &userId,
                                         std::map<std::wstring, std::list<unsigned long>> &units,
                                         std::map<std::wstring, std::list<QRect>> &areas,
                                         std::uint64_t *failure = nullptr);
PLEXA_API bool GetUnitListByUserPriorityEx(const std::wstring &userId, const std::wstring &wallId,
                                           std::list<unsigned long> &units, std::list<QRect> &areas,
                                           std::uint64_t *failure = nullptr);
// For the logged-in user; false (and nothing listed) when the user or his
// rights could not be read, `failure` (when given) then taking the status
// that says why (as GetUnitListByUserPriority's), else 0.
PLEXA_API bool GetWallOperableDeviceIDAndArea(const std::wstring &wallId, std::list<unsigned long> &units,
                                              std::list<QRect> &areas, std::uint64_t *failure = nullptr);

// The rights view: a checkerboard of cells from origin's top-left, cells the
// user may not use and restricted cells in the forbidden colour, frames and
// "row-column" labels on cells wider than 30 pixels.
PLEXA_API void DrawWallForUser(const std::wstring &userId, const std::wstring &wallId, QPainter *painter, int rows,
                               int columns, int cellWidth, int cellHeight, const std::list<unsigned long> &operable,
                               const std::shared_ptr<WallRestrictedArea> &restricted, QRect origin, QColor frame,
                               bool drawFrames, QColor odd, QColor even, QColor forbidden, QColor unused);

// The wall's own restricted area, else the last general one; out is kept
// when none fits.
PLEXA_API void GetWallRestrictedArea(const std::wstring &wallId, std::shared_ptr<WallRestrictedArea> &out);
PLEXA_EXTERN_C bool GetCurrentLoginUser(std::shared_ptr<TVK_RESOURCE> &out);
