// The library's exports: each forwards to the process's CHttpClientSDKImpl
// and catches everything.
#include <QSV_HttpClientSDK/HttpClientSDK.h>

#include "HttpClientSDK_p.h"

#include <log4cplus/loggingmacros.h>

using httpsdk::CHttpClientSDKImpl;
using httpsdk::MakeResult;

namespace {
// `f` runs on the caller's thread and its result is returned unchanged; `what` serves only to name
// the export in the log. Only a std::exception has a text to log, so the second handler logs the
// bare name.
template <class F> HttpSdkResult Guard(const char *what, F &&f)
{
    try {
        return f();
    } catch (const std::exception &e) {
        LOG4CPLUS_INFO(httpsdk::Log(), what << " failed: " << e.what());
    } catch (...) {
        LOG4CPLUS_INFO(httpsdk::Log(), what << " failed");
    }
    return MakeResult(0);
}
} // namespace

PLEXA_EXTERN_C HttpSdkResult InitHttpClientSDK(const std::wstring &host, const std::wstring &backupHost,
                                               std::uint16_t port)
{
    // GetInstance is called inside the lambda, so an exception thrown while the object is
    // constructed on first use is caught as well.
    return Guard("InitHttpClientSDK",
                 [&] { return CHttpClientSDKImpl::GetInstance().InitHttpClientSDK(host, backupHost, port); });
}

PLEXA_EXTERN_C HttpSdkResult UnInitHttpClientSDK()
{
    return Guard("UnInitHttpClientSDK", [] { return CHttpClientSDKImpl::GetInstance().UnInitHttpClientSDK(); });
}

PLEXA_EXTERN_C HttpSdkResult GetVideoAudioResLst(const std::wstring &groupId, void *, bool groupOnly)
{
    return Guard("GetVideoAudioResLst",
                 [&] { return CHttpClientSDKImpl::GetInstance().GetVideoAudioResLst(groupId, groupOnly); });
}

PLEXA_EXTERN_C HttpSdkResult UpdateDeviceChannel(const void *, const int *type, const std::wstring *deviceId,
                                                 const std::set<std::int32_t> *outputs)
{
    return Guard("UpdateDeviceChannel", [&] {
        // A null pointer becomes 0, an empty id or an empty set. The first two are answered with a
        // status and start no worker. The worker gets copies of the values, so the caller's
        // objects need not outlive the call.
        return CHttpClientSDKImpl::GetInstance().UpdateDeviceChannel(type ? *type : 0, deviceId ? *deviceId : L"",
                                                                     outputs ? *outputs : std::set<std::int32_t>{});
    });
}

PLEXA_EXTERN_C HttpSdkResult SwitchVideoChannel(const std::wstring &sourceId, const std::uint32_t &output,
                                                std::uint32_t *delay)
{
    // `delay` may be null: the implementation tests it before writing.
    return Guard("SwitchVideoChannel",
                 [&] { return CHttpClientSDKImpl::GetInstance().SwitchVideoChannel(sourceId, output, delay); });
}

PLEXA_EXTERN_C HttpSdkResult ReleasseVideoChannel(std::uint32_t *output)
{
    // A null pointer is looked up as output 0.
    return Guard("ReleasseVideoChannel",
                 [&] { return CHttpClientSDKImpl::GetInstance().ReleasseVideoChannel(output ? *output : 0); });
}
