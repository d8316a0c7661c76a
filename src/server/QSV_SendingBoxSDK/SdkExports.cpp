// The exports of QSV_SendingBoxSDK: each binds one entry of the frame, the
// wall registry or the LED manager, catches everything and answers a result
// code (module 0xA0001). The forms are those of QSV_LedInterface/SendingBoxApi.h.
#include "core/LedManager.h"
#include "core/LedProtocol.h"
#include "core/SdkEnv.h"
#include "core/SdkFrame.h"
#include "core/WallRegistry.h"

#include <QSV_LedInterface/SendingBoxApi.h>
#include <platform/export.h>

using namespace ledsdk;

namespace {
// An export's body: any exception becomes a failure of the call.
template <class Fn> TVKRESULT Guarded(const char *name, Fn &&fn)
{
    try {
        return fn();
    } catch (const std::exception &e) {
        const std::string text = std::string(name) + " failed: " + e.what();
        DebugLine(std::wstring(text.begin(), text.end()));
    } catch (...) {
        const std::string text = std::string(name) + " failed";
        DebugLine(std::wstring(text.begin(), text.end()));
    }
    return Result(1);
}
} // namespace

PLEXA_EXTERN_C TVKRESULT SDKInitialize()
{
    return Guarded("SDKInitialize", [] { return SdkFrame::Get().Initialize(); });
}

PLEXA_EXTERN_C TVKRESULT SDKUninitialize()
{
    return Guarded("SDKUninitialize", [] { return SdkFrame::Get().Uninitialize(); });
}

PLEXA_EXTERN_C TVKRESULT SetCallBackFunc(DiscoveryCallback discovery, SecondCallback second)
{
    return Guarded("SetCallBackFunc", [&] { return SdkFrame::Get().SetCallBackFunc(discovery, second); });
}

PLEXA_EXTERN_C TVKRESULT EnumLEDTypeList(std::list<LED_TYPE_INFO> *types)
{
    return Guarded("EnumLEDTypeList", [&] {
        if (!types)
            return Result(1);
        return SdkFrame::Get().EnumLEDTypeList(*types);
    });
}

PLEXA_EXTERN_C void EnumLedComList(std::list<std::wstring> &ports)
{
    Guarded("EnumLedComList", [&] {
        SdkFrame::Get().EnumLedComList(ports);
        return Result(0);
    });
}

PLEXA_EXTERN_C TVKRESULT SearchDevice(std::list<LED_DEVICE_INFO> *found)
{
    return Guarded("SearchDevice", [&] {
        std::list<LED_DEVICE_INFO> none;
        return SdkFrame::Get().SearchDevice(found ? *found : none);
    });
}

PLEXA_EXTERN_C TVKRESULT ConnectDevice(std::uint32_t kind, const std::wstring &address, int flag)
{
    return Guarded("ConnectDevice", [&] { return SdkFrame::Get().ConnectDevice(kind, address, flag); });
}

PLEXA_EXTERN_C TVKRESULT ConnectMfCard(const std::wstring &address)
{
    return Guarded("ConnectMfCard",
                   [&] { return CLEDProtocol::GetInstance().ReconnectMfCard(address) ? Result(0) : Result(5); });
}

PLEXA_EXTERN_C TVKRESULT SearchDevUnion(std::list<SENDER_INFO> &senders)
{
    return Guarded("SearchDevUnion", [&] { return CLEDManager::GetInstance().SearchDevUnion(senders); });
}

PLEXA_EXTERN_C TVKRESULT GetDevUnion(std::list<SENDER_INFO> &senders)
{
    return Guarded("GetDevUnion",
                   [&] { return CLEDProtocol::GetInstance().GetSenderUnion(L"", senders) ? Result(0) : Result(1); });
}

PLEXA_EXTERN_C TVKRESULT SetDevUnion(const std::list<SENDER_INFO> &senders, std::uint32_t &status)
{
    return Guarded("SetDevUnion",
                   [&] { return CLEDProtocol::GetInstance().SetDevUnion(senders, status) ? Result(0) : Result(1); });
}

PLEXA_EXTERN_C TVKRESULT SetWallOption(const std::list<DEVICE_OPTION_VALUE> &operations,
                                       std::map<std::wstring, std::uint32_t> &results, std::list<OpStatTree> &log)
{
    return Guarded("SetWallOption", [&] { return WallRegistry::Get().SetWallOption(operations, results, log); });
}
