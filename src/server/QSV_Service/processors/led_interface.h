// The LED interface: its vendor library is optional and absent here, so it
// reports itself not loaded and callers take their "no LED models" path.
#pragma once

#include "least_manager.h"

#include <cstdint>
#include <list>
#include <string>

namespace qsv {

// One LED-cell model as the LED interface enumerates it.
struct LED_CELL_MODEL {
    std::wstring model;
    std::wstring modeltype;
    std::wstring controlmode;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t horRecvNum = 1;
    std::uint16_t verRecvNum = 1;
};

class CTAMSISDKDll {
public:
    static CTAMSISDKDll &GetInstance();
    bool IsLoaded() const { return false; }
    // The model enumeration; only called when IsLoaded.
    TVKRESULT EnumLedModels(std::list<LED_CELL_MODEL> &models);
};

} // namespace qsv
