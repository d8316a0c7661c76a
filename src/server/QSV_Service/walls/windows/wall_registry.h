// IWallRegistry: what the engine's units below the wall registry ask of it.
// The wall (its own unit), the window-operation scopes, the multi-device
// manager and the mode application sit below the registry (CMultiWall) and
// never include it: the registry implements this and hands itself in, as a
// wall's registry, as a parameter, or as the multi-device manager's registry.
// Locks: those of CMultiWall (multi_wall.h).
#pragma once

#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace qsv {

class CTVKResourceMgr;
class CWall;

class IWallRegistry {
public:
    // The resource manager the registry's walls read their records from.
    virtual CTVKResourceMgr &Resources() const = 0;

    // ---- walls ---------------------------------------------------------------
    virtual std::shared_ptr<CWall> FindWall(const std::wstring &wallId) = 0;
    // Every wall, in id order (a copy).
    virtual std::vector<std::shared_ptr<CWall>> AllWalls() = 0;
    virtual bool GetWallResource(const std::wstring &wallId, std::shared_ptr<WALL_RESOURCE> &out) = 0;
    // Clears every wall in id order, one wall at a time.
    virtual void ClearAllWalls() = 0;

    // ---- windows on every wall -------------------------------------------------
    virtual bool FindWnd(uint32_t handle, TVK_WINDOW &out) = 0;
    virtual void SetWndFlags(const std::wstring &wallId, uint32_t handle, uint32_t flags) = 0;

    // ---- options a wall reads ------------------------------------------------
    virtual bool IsAllowBreloUseManyProc() const = 0;
    // "ModePreview": processor models (oid) whose value "true" turns mode
    // preview on.
    virtual const std::list<::DEVICE_OPTION_VALUE> &ModePreviewList() const = 0;

protected:
    ~IWallRegistry() = default;
};

} // namespace qsv
