// The driver's I/O runtime and log category: see PS_IocpBase.h.
#include "PS_IocpBase.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_Logger/TvkLoggerMgr.h>

#include <log4cplus/loggingmacros.h>

namespace psdk {

using namespace shared; // the text conversions

namespace {
std::atomic<bool> g_connectStop{false};
}

// Built on the first call and shared by the whole process; C++ guarantees that simultaneous first
// calls construct it once.
CIocpBase &CIocpBase::Instance()
{
    static CIocpBase instance;
    return instance;
}

bool CIocpBase::StartWorkers(int threads) { return VSucceeded(runtime_.Start(threads)); }

void CIocpBase::StopWorkers()
{
    // Stop is repeated until IsRunning turns false, so returning means the runtime no longer
    // reports itself running.
    while (runtime_.IsRunning())
        runtime_.Stop();
}

// The flag stays set until a caller passes false; until then every Connect returns -1.
void SetConnectStop(bool stop) { g_connectStop.store(stop, std::memory_order_release); }

bool ConnectStopped() { return g_connectStop.load(std::memory_order_acquire); }

void LogSdkInfo(const std::wstring &where, const std::wstring &text)
{
    auto logger = tvk_logger::CTvkLoggerMgr::GetLog("PROCESSOR-SDK");
    LOG4CPLUS_INFO(logger, UTF16ToUTF8(where) << ": " << UTF16ToUTF8(text));
}

} // namespace psdk
