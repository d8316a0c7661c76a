// The central-control command table: the byte commands of the central-control
// hosts, read at start-up from CentralCmd.xml beside the service (element
// "CentralCmd"/"CR-POWER8" with the groups "light", "curtain", "volume",
// "AC"), and the volume step count "CREATOR_VOL_UPDOWN_STEP".
//
// The tables are written only by Init (start-up); every command builder works
// on a copy taken under the table's mutex. An item whose "count" is outside 0
// to 40 or whose "baseCmd" is not an even count of hexadecimal digits is
// refused with a log line.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace qsv {

struct CENTRAL_CMD_ITEM {
    std::array<std::uint8_t, 40> baseCmd{};
    int32_t count = 0;
    int32_t indexByte = -1;
    int32_t tmode = 0;
    int32_t action = 0;
};

struct CentralTables {
    std::vector<CENTRAL_CMD_ITEM> light, curtain, volume, AC;
};

class CentralCtrlCmdImpl {
public:
    static CentralCtrlCmdImpl &GetInstance();

    // Reads `file` (empty: ServiceDir() + "CentralCmd.xml") and the volume
    // step; registers the step option. False when the file does not load;
    // *missing then tells whether it is simply not there (a master without
    // room equipment has none).
    bool Init(const std::filesystem::path &file = {}, bool *missing = nullptr);
    CentralTables Tables() const;
    // The volume step, re-read from the server configuration, 1 to 20.
    int RefreshVolStep();
    int VolStep() const;

private:
    mutable std::mutex m_lock;
    CentralTables m_tables;
    int m_volStep = 1;
};

// An item's `count` bytes with (unit − 1) added at `indexByte` for units 1 to 254.
std::vector<std::uint8_t> CentralUnitCommand(const CENTRAL_CMD_ITEM &item, int unit);
// The first item of the action: its `count` bytes, with (unit − 1) added at
// `indexByte` for units 1 to 254; empty when the table has no such item.
std::vector<std::uint8_t> BuildCentralCommand(const std::vector<CENTRAL_CMD_ITEM> &table, int action, int unit);
// The first item with the action, or null.
const CENTRAL_CMD_ITEM *FindCentralItem(const std::vector<CENTRAL_CMD_ITEM> &table, int action);

} // namespace qsv
