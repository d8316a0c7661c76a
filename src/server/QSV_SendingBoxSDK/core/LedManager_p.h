// Helpers the LED manager's files share: parameter look-ups, the channel
// retry, the sender target of a route, and the value documents.
#pragma once

#include "LedProtocol.h"
#include "LedXml.h"
#include "SdkEnv.h"

#include <QSV_LedInterface/SendingBoxApi.h>

#include <cwchar>
#include <functional>
#include <list>
#include <string>

namespace ledsdk::mgr {

inline constexpr std::uint32_t kStatusMissing = 13;
inline constexpr std::uint64_t kCardModule = 0xA0003;  // receiving-card failures
inline constexpr std::uint64_t kMfCardModule = 0xA0004; // multifunction-card and switch failures
inline constexpr std::int32_t kTypeWall = 7;
inline constexpr std::int32_t kTypeLedCell = 0x1009;

// A parameter by key, letter case ignored.
inline const DEVICE_OPTION_VALUE *FindParam(const std::list<DEVICE_OPTION_VALUE> &params, const wchar_t *key)
{
    for (const auto &p : params)
        if (TextEqualsNoCase(p.oid, key))
            return &p;
    return nullptr;
}

// A parameter by exact key.
inline const DEVICE_OPTION_VALUE *FindParamExact(const std::list<DEVICE_OPTION_VALUE> &params, const wchar_t *key)
{
    for (const auto &p : params)
        if (p.oid == key)
            return &p;
    return nullptr;
}

inline std::int32_t DecimalOf(const std::wstring &text)
{
    return static_cast<std::int32_t>(std::wcstol(text.c_str(), nullptr, 10));
}

// Sends with the caller's channel, then once more with the other one when that failed.
inline TVKRESULT WithChannelRetry(std::uint32_t commChannel, const std::function<TVKRESULT(std::uint32_t)> &send)
{
    const TVKRESULT r = send(commChannel);
    if (StatusOf(r) == 0)
        return r;
    return send(commChannel == 0 ? 1 : 0);
}

inline std::uint32_t OtherChannel(std::uint32_t channel) { return channel == 0 ? 1 : 0; }

inline LED_SENDER_MODE SenderTarget(const std::wstring &deviceId, std::uint32_t commChannel)
{
    LED_SENDER_MODE s;
    s.senderIP = deviceId;
    s.nMSMode = static_cast<std::int32_t>(commChannel);
    return s;
}

template <class T> std::wstring DataDocument(const T &record)
{
    return WriteDocument(L"data", [&record](Node &n) { Write(n, record); });
}

// 0 when every counted item succeeded (or none was counted), 1 when some
// failed, 2 when all failed.
inline std::uint32_t Outcome(std::size_t succeeded, std::size_t failed)
{
    if (failed == 0)
        return 0;
    return succeeded > 0 ? 1 : 2;
}

} // namespace ledsdk::mgr
