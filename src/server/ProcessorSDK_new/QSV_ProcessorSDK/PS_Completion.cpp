// Completion routines of driver requests: see PS_Completion.h.
#include "PS_Completion.h"

#include "PS_Fields.h"
#include "PS_Utility.h"

namespace psdk {

bool RequestSucceeded(const OUT_STATUS &request) { return CodeStatus(request.status.code) <= 1; }

void CompleteStatusOnly(StatusNode &caller, OUT_STATUS &request)
{
    request.status.name = caller.name;
    caller = request.status;
}

void CompleteOpenWindow(StatusNode &caller, int requestedId, OUT_STATUS &request, const WindowOutcome &outcome)
{
    const bool callerSet = CodeModule(caller.code) > 0xFFFF;
    const std::uint64_t kept = caller.code;
    CompleteStatusOnly(caller, request);
    if (callerSet)
        caller.code = kept;
    const bool ok = RequestSucceeded(request);
    int deviceId = -1;
    if (ok) {
        std::wstring text;
        deviceId = FindResultPair(request.results, L"WinID", text) ? ParseNumberText(text) : requestedId;
        if (deviceId == 0)
            caller.SetCode(kStatusWindowWithoutId, kModuleSdk);
    }
    if (outcome)
        outcome(ok, requestedId, deviceId);
}

void CompleteChannelCommand(StatusNode &caller, OUT_STATUS &request) { CompleteStatusOnly(caller, request); }

void CompleteXmlQuery(StatusNode &caller, std::wstring &text, OUT_STATUS &request)
{
    CompleteStatusOnly(caller, request);
    if (RequestSucceeded(request))
        text = request.resultXml;
}

void CompleteOptionList(StatusNode &caller, std::vector<ResultItem> &options, OUT_STATUS &request)
{
    CompleteStatusOnly(caller, request);
    if (RequestSucceeded(request))
        options = request.results;
}

void CompleteOptionQuery(StatusNode &caller, std::vector<ResultItem> &options, OUT_STATUS &request,
                         const std::function<void(std::vector<ResultItem> &)> &declared)
{
    CompleteStatusOnly(caller, request);
    if (!RequestSucceeded(request))
        return;
    std::wstring ignored;
    if (TakeResultPair(request.results, L"M.GetAllOption", ignored) && options.empty()) {
        options = request.results;
        return;
    }
    if (options.empty() && declared)
        declared(options);
    for (auto it = options.begin(); it != options.end();) {
        if (!TakeResultPair(request.results, it->name, it->value)) {
            it = options.erase(it);
            continue;
        }
        if (it->name == L"DesktopMode") {
            options.insert(options.end(), request.results.begin(), request.results.end());
            break;
        }
        ++it;
    }
}

void CompleteEncoderUrlMap(std::map<int, std::wstring> &urls, const OUT_STATUS &request)
{
    if (!RequestSucceeded(request))
        return;
    std::wstring remembered;
    for (const auto &item : request.results) {
        if (item.name == L"DYRK_EncoderUrl") {
            remembered = item.value;
        } else if (item.name == L"DYRK_EncoderProtol") {
            urls[ParseNumberText(item.value) & 0xFF] = remembered;
            remembered.clear();
        }
    }
}

void CompleteEchoUrl(StatusNode &caller, std::wstring &text, OUT_STATUS &request)
{
    CompleteStatusOnly(caller, request);
    bool echo = false;
    for (const auto &item : request.results) {
        if (EqualsNoCase(item.name, L"echo-url")) {
            if (!echo)
                text.insert(0, item.value);
            echo = true;
        } else {
            text += L"&" + item.name + L"=" + item.value;
        }
    }
}

} // namespace psdk
