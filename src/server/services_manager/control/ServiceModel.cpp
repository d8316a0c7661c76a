// Pure rules of the services manager (see ServiceModel.h).
#include "control/ServiceModel.h"

#include <cwctype>

namespace svcmgr {

const ServiceInfo &Info(Service service)
{
    // Rows follow the numeric values of Service: Preview is 1 and picks the second row. Being
    // static, they outlive any reference handed out.
    static const ServiceInfo kInfo[kServiceCount] = {
        {L"QSV_Service", L"MASTER_SRV_INIT_STATUS", L"IDD_MASTER_SRV_PAGE"},
        {L"QSV_VideoPreviewSrv", L"PREVIEW_SRV_INIT_STATUS", L"IDD_PREVIEW_SRV_PAGE"},
        {L"QSV_GB28181PlatformSrv", L"GB28181_SRV_INIT_STATUS", L"IDD_GB28181PLATFORM_SRV_PAGE"},
    };
    return kInfo[Index(service)];
}

const wchar_t *CommandOption(Command command)
{
    switch (command) {
    case Command::Install: return L"-install";
    case Command::Start: return L"-start";
    case Command::Stop: return L"-stop";
    case Command::Delete: return L"-delete";
    }
    return L"";
}

std::optional<int> StateFromActiveState(std::string_view s)
{
    if (s == "inactive" || s == "failed")
        return state::kStopped;
    if (s == "activating")
        return state::kStartPending;
    if (s == "deactivating")
        return state::kStopPending;
    if (s == "active" || s == "reloading")
        return state::kRunning;
    // StatePoller::PollOnce then falls back on the last state it obtained.
    return std::nullopt;
}

bool InitStatusReadsOne(const std::wstring &text)
{
    size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i])))
        ++i;
    // One plus sign is accepted: "+1" counts as done, while "-1" and "++1" leave no digits to
    // read.
    if (i < text.size() && text[i] == L'+')
        ++i;
    long value = 0;
    bool digits = false;
    // Stop counting once past 1: "10" must not wrap round to 1.
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9' && value < 10; ++i, digits = true)
        value = value * 10 + (text[i] - L'0');
    // "01x" goes 0, 1, stops at "x" and passes. "100" stops at 10 with the last digit unread, so
    // long input cannot overflow.
    return digits && value == 1;
}

StartAllDecision DecideStartAll(const States &s)
{
    StartAllDecision d;
    const bool allStopped = s[0] == state::kStopped && s[1] == state::kStopped && s[2] == state::kStopped;
    if (allStopped)
        return d;
    // A missing service outranks one that is not stopped: {4, 9, 1} asks about the preview,
    // although the master is running.
    for (Service service : kAllServices) {
        if (s[Index(service)] == state::kNotInstalled) {
            d.kind = StartAllDecision::AskUninstalled;
            d.service = service;
            d.okOnly = service == Service::Master;
            return d;
        }
    }
    d.kind = StartAllDecision::AskNotStopped;
    // Here no code is 9 and at least one is not 1. If master and preview are both stopped, the
    // GB28181 service must be the one: {1, 1, 4} names it, {1, 4, 8} names the preview.
    if (s[Index(Service::Master)] != state::kStopped)
        d.service = Service::Master;
    else if (s[Index(Service::Preview)] == state::kStopped)
        d.service = Service::GB28181;
    else
        d.service = Service::Preview;
    return d;
}

std::optional<Service> FirstNotInitialised(const States &s)
{
    for (Service service : kAllServices)
        if (s[Index(service)] != state::kInitialised)
            return service;
    return std::nullopt;
}

// Not installed counts as down but stop pending does not: {1, 9, 3} gives the GB28181 service.
std::optional<Service> FirstNotDown(const States &s)
{
    for (Service service : kAllServices)
        if (!IsDown(s[Index(service)]))
            return service;
    return std::nullopt;
}

} // namespace svcmgr
