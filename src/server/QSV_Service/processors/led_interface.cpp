// The LED interface, least form (see led_interface.h).
#include "led_interface.h"

namespace qsv {

CTAMSISDKDll &CTAMSISDKDll::GetInstance()
{
    static CTAMSISDKDll instance;
    return instance;
}

TVKRESULT CTAMSISDKDll::EnumLedModels(std::list<LED_CELL_MODEL> &) { return MakeMasterResult(kStatusNotSupported); }

} // namespace qsv
