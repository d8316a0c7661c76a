// Completion routines of driver requests: see PS_Completion.h.
#include "PS_Completion.h"

#include "PS_Fields.h"
#include "PS_ProcessLink.h"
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

void CompleteLedOutQuery(ProcessorRecord &processor, const OUT_STATUS &request)
{
    if (!RequestSucceeded(request))
        return;
    std::wstring system = processor.systemId;
    for (const auto &item : request.results) {
        if (item.name == L"systemId") {
            system = item.value;
            continue;
        }
        bool supported = false;
        if (EqualsNoCase(item.name, L"bSupportLEDOut")) {
            const std::wstring &v = item.value;
            const bool decimal = !v.empty() && v.find_first_not_of(L"+-0123456789") == std::wstring::npos;
            supported = decimal && ParseNumber64(v) != 0;
        }
        SpinRWLockGuard guard(processor.lock, true);
        processor.ledOutputs[system] = supported;
    }
}

// ---------------------------------------------------------------------------
// The request completion registry
// ---------------------------------------------------------------------------

namespace {

void CollectDeclaredOptions(IRequestHost *host, const StatusNode &node, const ValuesMap &values,
                            std::vector<ResultItem> &options, const RequestContext &context)
{
    if (!host)
        return;
    if (!node.name.empty() && node.children.empty())
        host->ListDeclaredOptions(node, values, options, context);
    for (const auto &child : node.children)
        CollectDeclaredOptions(host, child, values, options, context);
}

} // namespace

RequestCompletion::RequestCompletion(IRequestHost *host) : host_(host)
{
    auto statusOnly = [](IRequestHost *, Entry &e, OUT_STATUS &s) {
        if (e.places.node)
            CompleteStatusOnly(*e.places.node, s);
    };
    auto channel = [](IRequestHost *, Entry &e, OUT_STATUS &s) {
        if (e.places.node)
            CompleteChannelCommand(*e.places.node, s);
    };
    auto optionQuery = [](IRequestHost *host, Entry &e, OUT_STATUS &s) {
        if (!e.places.node || !e.places.options)
            return;
        // The caller's node holds the request's tree by the time the
        // declared options are asked for.
        const StatusNode *node = e.places.node;
        const ValuesMap values = s.values;
        CompleteOptionQuery(*e.places.node, *e.places.options, s, [&](std::vector<ResultItem> &options) {
            if (node->children.empty() && !e.places.command.empty()) {
                StatusNode named = *node;
                named.name = e.places.command;
                CollectDeclaredOptions(host, named, values, options, e.context);
                return;
            }
            CollectDeclaredOptions(host, *node, values, options, e.context);
        });
    };
    auto xmlQuery = [](IRequestHost *, Entry &e, OUT_STATUS &s) {
        if (e.places.node && e.places.text)
            CompleteXmlQuery(*e.places.node, *e.places.text, s);
    };
    using K = RequestKind;
    routines_[K::OpenWindow] = [](IRequestHost *host, Entry &e, OUT_STATUS &s) {
        if (!e.places.node || !e.places.hasWindowId)
            return;
        const RequestContext context = e.context;
        CompleteOpenWindow(*e.places.node, e.places.windowId, s, [host, context](bool ok, int requested, int device) {
            if (host)
                host->OnOpenWindowDone(ok, requested, context, device);
        });
    };
    routines_[K::MoveWindow] = statusOnly;
    routines_[K::CloseWindow] = [](IRequestHost *host, Entry &e, OUT_STATUS &s) {
        if (!e.places.node || !e.places.hasWindowId)
            return;
        CompleteStatusOnly(*e.places.node, s);
        if (host)
            host->OnWindowsClosed(RequestSucceeded(s), nullptr, &e.places.windowId);
    };
    routines_[K::CloseAllWindows] = [](IRequestHost *host, Entry &e, OUT_STATUS &s) {
        if (host)
            host->OnWindowsClosed(RequestSucceeded(s), &e.context, nullptr);
    };
    routines_[K::WindowOptions] = optionQuery;
    routines_[K::WindowXml] = xmlQuery;
    routines_[K::SetWindow] = statusOnly;
    routines_[K::SignalOptions] = optionQuery;
    routines_[K::SignalXml] = xmlQuery;
    routines_[K::SetSignal] = statusOnly;
    routines_[K::SupportOptions] = optionQuery;
    routines_[K::SupportOptionList] = [](IRequestHost *, Entry &e, OUT_STATUS &s) {
        if (e.places.node && e.places.options)
            CompleteOptionList(*e.places.node, *e.places.options, s);
    };
    routines_[K::SupportXml] = xmlQuery;
    routines_[K::SupportSet] = statusOnly;
    routines_[K::DeviceAbility] = [](IRequestHost *host, Entry &e, OUT_STATUS &s) {
        if (host && RequestSucceeded(s))
            host->ReadDeviceAbility(s.results, e.places.abilityFirst, e.places.abilitySecond, e.places.abilityText,
                                    e.context);
    };
    for (K k :
         {K::SwitchChannel, K::ReleaseChannel, K::SwitchAudio, K::ReleaseAudio, K::BindAudioInput, K::ModePreview})
        routines_[k] = channel;
    routines_[K::EncoderInfo] = [](IRequestHost *, Entry &e, OUT_STATUS &s) {
        if (e.places.hasEncoderId && e.context.processor && RequestSucceeded(s))
            RecordEncoderUrls(s.results, e.places.encoderId, e.context.processor);
    };
    routines_[K::LedOutQuery] = [](IRequestHost *, Entry &e, OUT_STATUS &s) {
        if (e.context.processor)
            CompleteLedOutQuery(*e.context.processor, s);
    };
    routines_[K::EchoPosition] = [](IRequestHost *, Entry &e, OUT_STATUS &s) {
        if (e.places.node && e.places.text)
            CompleteEchoUrl(*e.places.node, *e.places.text, s);
    };
    routines_[K::EncoderUrlMap] = [](IRequestHost *, Entry &e, OUT_STATUS &s) {
        if (e.places.urls)
            CompleteEncoderUrlMap(*e.places.urls, s);
    };
}

RequestCompletion::~RequestCompletion() = default;

CRWControl *RequestCompletion::CreateRequestControl(const RequestContext &context, RequestKind kind,
                                                    const RequestPlaces &places)
{
    auto control = std::make_unique<CRWControl>();
    CRWControl *raw = control.get();
    std::lock_guard lk(mu_);
    entries_.emplace(raw, Entry{kind, context, places, std::move(control)});
    return raw;
}

bool RequestCompletion::CompleteRequest(CRWControl *control, OUT_STATUS &status)
{
    std::lock_guard lk(mu_);
    auto it = entries_.find(control);
    if (it == entries_.end())
        return false;
    auto routine = routines_.find(it->second.kind);
    if (routine != routines_.end())
        routine->second(host_, it->second, status);
    entries_.erase(it);
    return true;
}

std::size_t RequestCompletion::OpenCount()
{
    std::lock_guard lk(mu_);
    return entries_.size();
}

} // namespace psdk
