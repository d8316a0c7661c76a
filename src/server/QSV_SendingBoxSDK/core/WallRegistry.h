// The LED wall registry (wall number -> wall) and the wall operations that
// a host sends through SetWallOption: create, delete, open and close a wall,
// add and remove a receiving card; and the wall query that refreshes the
// registry from a sending box.
//
// Threads: the registry is read and changed under the device-list lock's
// sibling, the registry lock; exchanges with the boxes (up to 15 s each) run
// on copies taken under it, never while holding it, so one dead box stalls
// neither the discovery listener nor the other exports.
#pragma once

#include <QSV_LedInterface/LedRecords.h>

#include <QSV_LedInterface/SendingBoxApi.h>

#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace ledsdk {

// Address text -> sending-box identifier, ascending by address.
using AddressMap = std::map<std::wstring, std::wstring>;

// Whether a sending-box identifier is set: not empty and its part before
// the first '-' compares greater than "00000000".
bool SenderIdIsSet(const std::wstring &id);

class WallRegistry {
public:
    static WallRegistry &Get();

    // The SetWallOption export: runs each operation in order; `results`
    // gets the first status of each name, `log` one record per operation
    // (action = name, status = the whole result). 0 when none failed, 1 when
    // some failed, 2 when all failed.
    TVKRESULT SetWallOption(const std::list<DEVICE_OPTION_VALUE> &operations,
                            std::map<std::wstring, std::uint32_t> &results, std::list<OpStatTree> &log);

    TVKRESULT CreateWall(const std::wstring &data);
    TVKRESULT DeleteWall(std::uint32_t number);
    TVKRESULT OpenWall(std::uint32_t number);
    TVKRESULT CloseWall(std::uint32_t number);
    TVKRESULT ChangeRecvcard(const std::wstring &data, bool add);

    // Asks the box at `address` for all its walls and registers them; in
    // processor-only mode answers the filler wall and the processor wall
    // without any device.
    TVKRESULT QueryWalls(const std::wstring &address, std::list<LED_WALL_DESC> &walls);

    std::optional<LED_WALL_DESC> Find(std::uint32_t number) const;
    std::optional<LED_WALL_DESC> FindByName(const std::wstring &name) const;
    void Clear();

private:
    WallRegistry() = default;
    // The set sender identifiers of a registered wall, mapped to their addresses.
    AddressMap SenderAddresses(std::uint32_t number) const;

    mutable std::mutex mu_;
    std::map<std::uint32_t, LED_WALL_DESC> walls_;
};

} // namespace ledsdk
