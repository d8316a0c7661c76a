// Exports of the driver library that start and stop the engine's runtime:
// its I/O threads (two per processor) and its timer queue. The rest of the
// driver's exports come with the described-processor driver.
#include "IocpInterface/PS_IocpBase.h"
#include "PS_SDKTimer.h"
#include "PS_Status.h"

#include <platform/export.h>

#include <cstdint>

PLEXA_EXTERN_C std::uint64_t DllProcessorSDKInit()
{
    try {
        psdk::SetConnectStop(false);
        if (!psdk::CIocpBase::Instance().StartWorkers())
            return psdk::MakeCode(psdk::kStatusLinkDown, psdk::kModuleSdk);
        psdk::CSDKTimer::Instance().Start(psdk::CIocpBase::Instance().Runtime());
        return psdk::MakeCode(0, psdk::kModuleSdk);
    } catch (...) {
        return psdk::MakeCode(psdk::kStatusLinkDown, psdk::kModuleSdk);
    }
}

PLEXA_EXTERN_C std::uint64_t DllProcessorSDKUninit()
{
    try {
        psdk::SetConnectStop(true);
        psdk::CSDKTimer::Instance().Stop();
        psdk::CIocpBase::Instance().StopWorkers();
    } catch (...) {}
    return psdk::MakeCode(0, psdk::kModuleSdk);
}
