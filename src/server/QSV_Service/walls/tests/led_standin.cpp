// A recording stand-in for the LED sending-box library, loaded by the
// master's binding in the wall tests: it exports the library's names in the
// interface header's forms and writes one line per call, which the test
// reads through LedStandInCalls(). Loaded by a master that runs as a child
// process, it also appends each line to the file that the environment
// variable LED_STANDIN_LOG names (ids and keys are ASCII text there).
// Variants (compile definitions): without GetDeviceOption (STANDIN_NO_GET)
// and with a start that answers 17 (STANDIN_START_STATUS).
#include <QSV_LedInterface/SendingBoxApi.h>
#include <platform/export.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#ifndef STANDIN_START_STATUS
#define STANDIN_START_STATUS 0
#endif

namespace {
std::vector<std::wstring> g_calls;

void Record(const std::wstring &line)
{
    g_calls.push_back(line);
    if (const char *file = std::getenv("LED_STANDIN_LOG")) {
        std::string narrow;
        for (wchar_t c : line)
            narrow += c < 0x80 ? static_cast<char>(c) : '?';
        std::ofstream(file, std::ios::app) << narrow << '\n';
    }
}

std::wstring Joined(const std::list<DEVICE_OPTION_VALUE> &options)
{
    std::wstring out;
    for (const auto &o : options)
        out += (out.empty() ? L"" : L",") + o.oid;
    return out;
}
} // namespace

PLEXA_EXTERN_C const std::vector<std::wstring> *LedStandInCalls() { return &g_calls; }
PLEXA_EXTERN_C void LedStandInClear() { g_calls.clear(); }

PLEXA_EXTERN_C TVKRESULT SDKInitialize()
{
    Record(L"SDKInitialize");
    return ledsdk::Result(STANDIN_START_STATUS);
}

PLEXA_EXTERN_C TVKRESULT SDKUninitialize()
{
    Record(L"SDKUninitialize");
    return ledsdk::Result(0);
}

PLEXA_EXTERN_C TVKRESULT SetDeviceOption(const std::wstring &wallId, std::int32_t type, const BASE_CUBE_RESOURCE *device,
                                         const std::list<DEVICE_OPTION_VALUE> &options, std::list<OpStatTree> &)
{
    Record(L"SetDeviceOption " + wallId + L" " + std::to_wstring(type) + L" " +
                      (device ? device->oid : L"-") + L" " + Joined(options));
    return ledsdk::Result(0);
}

#ifndef STANDIN_NO_GET
PLEXA_EXTERN_C TVKRESULT GetDeviceOption(const std::wstring &wallId, std::int32_t type, const BASE_CUBE_RESOURCE *device,
                                         const std::list<std::wstring> &keys, std::list<DEVICE_OPTION_RESULT> &answers,
                                         std::list<OpStatTree> &)
{
    std::wstring joined;
    for (const auto &k : keys)
        joined += (joined.empty() ? L"" : L",") + k;
    Record(L"GetDeviceOption " + wallId + L" " + std::to_wstring(type) + L" " +
                      (device ? device->oid : L"-") + L" " + joined);
    DEVICE_OPTION_RESULT answer;
    answer.oid = device ? device->oid : L"";
    answer.type = type;
    answer.option.push_back({L"Brightnesspct", L"42", {}, {}, {}, {}});
    answers.push_back(answer);
    return ledsdk::Result(0);
}
#endif

PLEXA_EXTERN_C TVKRESULT SaveLEDConfiguration(const std::map<std::wstring, LED_WALL_CONFIG> &configurations)
{
    for (const auto &[wall, config] : configurations)
        Record(L"SaveLEDConfiguration " + wall + L" " + std::to_wstring(config.senders.size()));
    return ledsdk::Result(0);
}
