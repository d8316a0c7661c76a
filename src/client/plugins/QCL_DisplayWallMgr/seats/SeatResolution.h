// The seat settings' resolution file "SeatResolution.xml" beside the
// program: per resolution mode (normal, high, interlaced) the resolutions
// with their output timings, one per refresh rate, in file order.
//
// ReadSeatResolution is pure (any thread); SharedSeatResolution reads the
// program's file once per process (thread-safe first use) and only hands the
// result out afterwards.
#pragma once

#include <Connection/SeatRecords.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace wallmgr::seats {

struct SingleResolutionData {
    std::wstring name;
    int32_t hPix = 0;
    int32_t vPix = 0;
    std::vector<TConnection::TS_SCREEN_DISPLAY_INFO> timings; // rate = "dis_freq"
};

struct SeatResolutionInfo {
    enum Mode { kNormal = 0, kHigh = 1, kInterlaced = 2 };
    std::array<std::vector<SingleResolutionData>, 3> modes;
};

// A file that cannot be read or parsed gives three empty lists. Only "item"
// children count under a mode element and under "Pixel"; integers outside
// the signed 32-bit range, or not integers, leave their field at its default.
SeatResolutionInfo ReadSeatResolution(const std::string &path);
// The file beside the program, read on the first call.
std::shared_ptr<const SeatResolutionInfo> SharedSeatResolution();

} // namespace wallmgr::seats
