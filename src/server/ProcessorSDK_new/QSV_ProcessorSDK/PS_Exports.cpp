// The driver library's exports: start and end of the driver, processors by
// key, and the window back ends. Every export reaches the one instance
// (CProcessorSDKInstance) and lets no exception out.
#include "IocpInterface/PS_IocpBase.h"
#include "PS_Processor.h"
#include "PS_ProcessorCmd.h"
#include "PS_OnlineSystems.h"
#include "PS_ProcessorSDKInstance.h"
#include "PS_SDKTimer.h"
#include "PS_Status.h"
#include "PS_Utility.h"

#include <QSV_DriverInterface/ProcessorSDK.h>

#include <QSV_CommonHelper/EnumTables.h>
#include <QCL_CommonHelper/StringUtil.h>

#include <plexa_os/Library.h>
#include <platform/export.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

using namespace psdk;

namespace {

// Place name that Guarded gives the log when an export throws. The log entry doesn't say which
// export it was, since the exports share this one text.
const wchar_t kExportsWhere[] = L"src/server/ProcessorSDK_new/QSV_ProcessorSDK/PS_Exports";
// The answer when there is no driver instance, and the failure value most exports hand to Guarded.
// It carries the driver's own module, so a caller can tell it from a failure the device or the
// link reported.
constexpr std::uint64_t kNotPossible = MakeCode(kStatusNotAccepted, kModuleSdk);
// One answer for three cases: a null key, a key no processor is registered under, and a processor
// that has no link to offer.
constexpr std::uint64_t kNoProcessor = MakeCode(kStatusNoSystemId, kModuleSdk);
constexpr std::uint64_t kOk = MakeCode(kStatusOk, kModuleSdk);
// How long the end of the driver waits for its timers and I/O threads.
constexpr std::chrono::milliseconds kStopBound{5000};

using GetSysOptValueFn = void (*)(const std::wstring &key, std::wstring &value);

// Names the export in the caller's record. This has to happen before RunRequest, which takes the
// name of its status node from detail->action. The status isn't touched here, so whatever the
// caller left in it stays until a result is set.
void Stamp(OpStatTree *detail, const wchar_t *name)
{
    if (!detail)
        return;
    detail->action = name;
    detail->type = 4102;
}

// Writes the status alone. The paths that end without RunRequest's copy of the status tree use it,
// so that the record and the returned code agree. A null detail is allowed throughout the exports.
void SetResult(OpStatTree *detail, std::uint64_t code)
{
    if (detail)
        detail->status = code;
}

// The status tree of a request into the master's record (its name kept).
void CopyNode(const StatusNode &node, OpStatTree &detail)
{
    // At the root the name comes back unchanged, because RunRequest gave the node the detail's own
    // action. The old sub-records are cleared first, so a record the caller reuses doesn't mix two
    // requests. The recursion ends at nodes without children.
    detail.action = node.name;
    detail.detail = node.text2;
    detail.status = node.code;
    detail.oid = node.text3;
    detail.subroutine.clear();
    for (const auto &child : node.children) {
        OpStatTree sub;
        CopyNode(child, sub);
        sub.type = detail.type;
        detail.subroutine.push_back(std::move(sub));
    }
}

// "DSP", "DNP", "DAP", "DVP" for the master's window types 2, 3, 4 and 6.
void AddWindowType(ValuesMap &values, std::int32_t type)
{
    // A type outside these four adds no key, so the request then goes out without "WinType".
    // Because of emplace, a "WinType" that came with the caller's parameters wins over the number.
    const wchar_t *name = type == 2 ? L"DSP" : type == 3 ? L"DNP" : type == 4 ? L"DAP" : type == 6 ? L"DVP" : nullptr;
    if (name)
        values.emplace(L"WinType", name);
}

// The index of a key is its bit in the master's style number: "bShow" is bit 0, "bAudioSilence"
// bit 11. AddStyle writes by this order and ReadStyleBack reads by it, so reordering the table
// would change the meaning of style numbers, and a new key also needs both loops' bound of 12
// raised.
constexpr const wchar_t *kStyleKeys[] = {L"bShow",   L"bCaption", L"bFrame",       L"bTopMost",
                                         L"bBottomMost", L"bPlay", L"bLocked",      L"bTop",
                                         L"bBottom", L"bEnableAudio", L"bAudio",    L"bAudioSilence"};

// Spreads a style number over the twelve keys. Style 5 (bits 0 and 2) gives "bShow" and "bFrame"
// as "true" and the other ten as "false". Bits 12 to 30 are ignored, and a set bit 31 means there
// is no style at all, so no key is added.
void AddStyle(ValuesMap &values, std::uint32_t style)
{
    if (style & 0x80000000u)
        return; // the master gives no style
    // emplace leaves a key that is already there. A property or parameter the caller named itself
    // therefore outranks the bit in the number; DllSetWndProperty builds on this when it reads the
    // style back.
    for (int bit = 0; bit < 12; ++bit)
        values.emplace(kStyleKeys[bit], (style >> bit) & 1u ? L"true" : L"false");
}

// Turns edges into position and size: left 100 and right 740 give "WinX" 100 and "WinW" 640. A
// null rectangle is sent as four zeros rather than left out. Sizes are subtracted in 64 bits, so
// edges far apart on both sides of zero can't overflow, and an inverted rectangle gives a negative
// size.
void AddRect(ValuesMap &values, const PROC_RECT *rect)
{
    PROC_RECT r = rect ? *rect : PROC_RECT{};
    values.emplace(L"WinX", std::to_wstring(r.left));
    values.emplace(L"WinY", std::to_wstring(r.top));
    values.emplace(L"WinW", std::to_wstring(static_cast<std::int64_t>(r.right) - r.left));
    values.emplace(L"WinH", std::to_wstring(static_cast<std::int64_t>(r.bottom) - r.top));
}

// Carries over just "systemId". This matters for requests that don't copy the whole parameter map,
// such as CLOSEWINDOW; after a full copy the key is already there and emplace changes nothing.
void AddSystemId(ValuesMap &values, const PROC_PARAM_MAP *params)
{
    if (!params)
        return;
    if (auto it = params->find(L"systemId"); it != params->end())
        values.emplace(L"systemId", it->second);
}

// The version comes from the link, so it is added only when the link has the parameter. Without it
// the key is absent, not empty.
void AddProtocolVersion(ValuesMap &values, CProcessorCmd &link)
{
    std::wstring version;
    if (link.GlobalParam(L"Main.ProtocolVersion", version))
        values.emplace(L"Main.ProtocolVersion", version);
}

// Runs one request on the processor's command link through the completion
// registry; the detail receives the request's status tree. While the calling
// thread has a batch open the request is only queued and answered {0,
// 0x20001} (in the detail too): EndBatch awaits it, runs its completion and
// reports the batch's outcome in its own result. The master's records are
// never written after an export returned: the master may have moved or
// freed them by the time the batch ends. Requests whose outcome the export
// still reworks after the answer (option lists, texts, the close-all retry)
// run at once (`immediate`).
struct ExtraPlaces {
    // Callers fill this struct by position, for example {&options, nullptr} or {nullptr, nullptr,
    // true}. A new place belongs at the end, otherwise those lists would silently set the wrong
    // member. The pointers are borrowed and usually name locals of the export, which is why
    // RunRequest doesn't batch requests that have an output place.
    std::vector<ResultItem> *options = nullptr;
    std::wstring *text = nullptr;
    bool immediate = false;
    DeviceAbility *ability = nullptr; // with the processor's host address
    std::wstring host{};
    // Copied into the request's places by RunRequest. Unlike the output pointers, this one doesn't
    // keep a request out of a batch, so callers that need the answer at once must set `immediate`
    // too.
    const std::wstring *encoderId = nullptr; // whose stream addresses the answer gives
    std::map<int, std::wstring> *urls = nullptr; // an encoder's stream addresses by protocol
};

// Success is the driver's own answer; a failure keeps the module that
// reported it (the device's or the link's).
std::uint64_t Answer(std::uint64_t code)
{
    // Full and partial success are both given the driver's module while their status is kept, so a
    // caller still sees the difference between them.
    if (CodeStatus(code) == kStatusOk || CodeStatus(code) == kStatusPartly)
        return MakeCode(CodeStatus(code), kModuleSdk);
    return code;
}

// The master's option list as the completions' result items, and back.
std::vector<ResultItem> ToResults(const PROC_OPTION_LIST *list)
{
    // Only the name and value are taken over; the other four texts start empty and are there for
    // the completion to fill. A null list gives an empty one, which an option query may have
    // filled with the declared options.
    std::vector<ResultItem> items;
    if (list)
        for (const auto &o : *list)
            items.push_back(ResultItem{o.oid, o.value, {}, {}, {}, {}});
    return items;
}

// Adds to the end without clearing. Callers that want the answer to replace the question clear the
// list first, but only after they have read it into the request.
void AppendOptions(const std::vector<ResultItem> &items, PROC_OPTION_LIST &list)
{
    for (const auto &i : items)
        list.push_back(PARAM_CONTENT{i.name, i.value, i.text3, i.text4, i.text5, i.text6});
}

// Takes a request from the caller's record to the answer. It builds a status node and the output
// places, registers a wait control, sends or queues the request, runs the completion and copies
// the node into the detail. Once the control exists every path must either complete it or hand it
// to the batch, because the registry holds it until CompleteRequest is called.
std::uint64_t RunRequest(CProcessorSDKInstance &instance, CProcessor &processor, CProcessorCmd &link,
                         const tagMulDataSend &request, RequestKind kind, OpStatTree *detail, bool hasWindowId = false,
                         int windowId = 0, ExtraPlaces extra = {})
{
    // Shared, because a batched request is completed after this function has returned: the closure
    // kept in the batch holds the node alive, and the registry has only a raw pointer to it.
    auto node = std::make_shared<StatusNode>();
    // The node starts with the caller's name and status. The status matters because some
    // completion routines look at what the node already carries, such as the open routine, which
    // leaves a node with a module code as it is.
    if (detail) {
        node->name = detail->action;
        node->code = detail->status;
    }
    RequestPlaces places;
    places.node = node.get();
    places.hasWindowId = hasWindowId;
    places.windowId = windowId;
    places.options = extra.options;
    places.text = extra.text;
    places.abilityFirst = extra.ability;
    places.abilityText = extra.host;
    if (extra.encoderId) {
        places.hasEncoderId = true;
        places.encoderId = *extra.encoderId;
    }
    places.urls = extra.urls;
    // The first command is the name under which an option query without options looks up what the
    // answer layout declares; the node's own name is the export's label and wouldn't do for that.
    if (!request.commands.empty())
        places.command = request.commands.front();
    // The processor itself serves as the window context, and its record as the data the
    // completions update. Both are borrowed, so a queued request needs the processor kept alive by
    // its batch entry.
    RequestContext context;
    context.window = &processor;
    context.processor = &processor.Record();
    // Created before anything is sent, since the link needs the control to report to. The registry
    // owns it; the pointer must not be used after CompleteRequest has freed it.
    CRWControl *control = instance.Requests().CreateRequestControl(context, kind, places);
    // Completes the request with its final answer; the request's result.
    auto complete = [&instance, control, node](OUT_STATUS &out, std::uint64_t code) {
        // When the link fails, `out` may still hold status 0, and the completion would take the
        // request for a success. Example: Execute throws, `out` is untouched and `code` says link
        // down; copying the code makes the routine see the failure. A failure status already in
        // `out` is more exact and is kept.
        if (CodeStatus(code) != kStatusOk && CodeStatus(code) != kStatusPartly && CodeStatus(out.status.code) == 0)
            out.status.code = code;
        // The routine writes its result into the node, so node->code can be read only after this
        // call. The node itself is held by the closure and outlives the control.
        instance.Requests().CompleteRequest(control, out);
        return node->code;
    };
    // A request joins a batch only when nothing has to be read from its answer here. The options,
    // text, ability and URL places may point at locals of the export, which are gone by the time
    // EndBatch runs the completion.
    const bool batched =
        !extra.immediate && !extra.options && !extra.text && !extra.ability && !extra.urls && instance.InBatch();
    OUT_STATUS out;
    // The starting value is a failure, so `code` can't read as success unless the link has
    // answered.
    std::uint64_t code = MakeCode(kStatusLinkDown, kModuleSdk);
    try {
        // An exception from the link is turned into a link-down code instead of leaving the
        // function. The completion below then still runs, which frees the control and brings the
        // failure into the caller's record.
        code = batched ? link.Queue(request, out, *control) : link.Execute(request, out, *control);
    } catch (...) {
        code = MakeCode(kStatusLinkDown, kModuleSdk);
    }
    // Only a request the queue accepted is left to EndBatch. A refused one falls through and is
    // completed right away like an unbatched failure, so its control doesn't stay behind in the
    // registry.
    if (batched && (CodeStatus(code) == kStatusOk || CodeStatus(code) == kStatusPartly)) {
        CProcessorSDKInstance::BatchEntry entry;
        // The entry must keep alive everything the late completion touches. The shared pointer
        // holds the processor with its record, even if the processor is disconnected before the
        // batch ends.
        entry.processor = processor.shared_from_this();
        // The batch gets its own link reference. The export's Target gives up its reference when
        // the export returns, which is before the queued answer is awaited.
        link.AddRef();
        entry.link = &link;
        entry.control = control;
        // The code comes from the answer itself here, since Queue's result only said that the
        // request was accepted. The closure keeps the node but not the detail, so the caller's
        // record isn't written later.
        entry.finish = [complete](OUT_STATUS &answer) { return complete(answer, answer.status.code); };
        instance.AddToBatch(std::move(entry));
        // Written now because the record won't be touched again. This success means "queued"; how
        // the request ended shows up in EndBatch's result.
        SetResult(detail, kOk);
        return kOk;
    }
    // The completion's own result is dropped here, and the function answers with the link's code.
    // The two can differ, for instance when an open is answered well but the completion marks the
    // node because of a device window id of 0; the detail then shows what the return value
    // doesn't.
    complete(out, code);
    if (detail) {
        const std::int32_t type = detail->type;
        CopyNode(*node, *detail);
        detail->type = type;
    }
    return Answer(code);
}

// The processor under the key with its link (released by the holder).
struct Target {
    // Holds what an export needs for the length of one call. The destructor gives back the link
    // reference on every way out, exceptions included. A Target is handed on by reference; a copy
    // would release the same reference twice.
    CProcessorSDKInstance *instance = nullptr;
    std::shared_ptr<CProcessor> processor;
    CProcessorCmd *link = nullptr;
    ~Target()
    {
        if (link)
            link->Release();
    }
};

// 0 when found; else the result to answer (also written into the detail).
std::uint64_t FindTarget(const std::wstring *key, Target &target, OpStatTree *detail)
{
    // Without an instance the detail is left alone. A null key and an unknown key both end as "no
    // processor", so an export may dereference its key once this has returned 0.
    target.instance = CProcessorSDKInstance::Get();
    if (!target.instance)
        return kNotPossible;
    target.processor = key ? target.instance->Find(*key) : nullptr;
    // The link goes straight into the target, so the destructor covers it whatever happens next. A
    // processor without a link counts as not found, because no request could be sent to it.
    if (target.processor)
        target.link = target.processor->AcquireLink();
    if (!target.processor || !target.link) {
        SetResult(detail, kNoProcessor);
        return kNoProcessor;
    }
    return 0;
}

// The export's prologue: the instance, the export's name in the detail, the
// processor under the key with its link. 0 when found, else the answer.
std::uint64_t FindStamped(const std::wstring *key, const wchar_t *exportName, OpStatTree *detail, Target &target)
{
    // The instance is checked before the stamp, so without a driver the caller's record stays as
    // it was. FindTarget fetches the instance again, as it is also called on its own by exports
    // that have no detail.
    if (!CProcessorSDKInstance::Get())
        return kNotPossible;
    Stamp(detail, exportName);
    return FindTarget(key, target, detail);
}

// The processor's own window id of a master window id; false (4103 in the
// detail) without a translation. Descriptions where the master's ids are
// the processor's own need none.
bool TranslateWindow(Target &target, std::uint32_t masterId, std::wstring &id)
{
    // With external ids the number is used as it is: master window 17 becomes "17" with no lookup,
    // and so it can't fail here, even for a window that was never opened.
    if (target.processor->ExternalWinId()) {
        id = std::to_wstring(masterId);
        return true;
    }
    // The translation is one the driver learned when the window was opened. On failure `id` keeps
    // its old value, and each caller decides what an unknown window means: an error for most,
    // success for a close.
    int processorId = -1;
    if (!target.instance->TranslateWindow(masterId, *target.processor, processorId))
        return false;
    id = std::to_wstring(processorId);
    return true;
}

// The processor and its own id of a master window: 0 when found, else the
// answer (written into the detail too).
std::uint64_t FindWindow(const std::wstring *key, std::uint32_t wndId, const wchar_t *exportName, OpStatTree *detail,
                         Target &target, std::wstring &id)
{
    // Both failures are written to the detail under the export's name, since the stamp comes
    // before either check. Closing a window doesn't use this helper, because there an unknown
    // window is no error.
    if (const std::uint64_t missing = FindStamped(key, exportName, detail, target))
        return missing;
    if (!TranslateWindow(target, wndId, id)) {
        SetResult(detail, MakeCode(kStatusNoWinId, kModuleSdk));
        return MakeCode(kStatusNoWinId, kModuleSdk);
    }
    return 0;
}

// A request of one command starting from a copy of the caller's map.
tagMulDataSend StartRequest(const wchar_t *command, std::int32_t mode, const PROC_PARAM_MAP *params)
{
    // The caller's parameters go in first, and that order decides who wins. What exports add later
    // with emplace fills gaps only: a "SysId" given by the caller stays. What they write with []
    // replaces the caller's value, which is how named options override parameters.
    tagMulDataSend request;
    request.outputForm = mode;
    request.commands = {command};
    if (params)
        request.values.insert(params->begin(), params->end());
    return request;
}

// Common path of the three opening exports. The caller's parameters are inserted first, so title,
// rectangle, id, type and style only fill in what they leave out. A null title is sent as an empty
// one.
std::uint64_t OpenLike(const wchar_t *command, const wchar_t *exportName, const std::wstring *key,
                       const wchar_t *title, const PROC_RECT *rect, std::uint32_t style, std::int32_t type,
                       std::uint32_t wndId, PROC_PARAM_MAP *params, OpStatTree *detail, bool withVersion)
{
    Target target;
    if (const std::uint64_t missing = FindStamped(key, exportName, detail, target))
        return missing;
    tagMulDataSend request;
    request.commands = {command};
    if (params)
        request.values.insert(params->begin(), params->end());
    request.values.emplace(L"Title", title ? title : L"");
    AddRect(request.values, rect);
    // The master's own id, untranslated, because the processor has no id for this window until it
    // answers. The completion gets the same id and tells the driver which device id belongs to it;
    // later window calls translate with that pair.
    request.values.emplace(L"WinID", std::to_wstring(wndId));
    AddWindowType(request.values, type);
    AddStyle(request.values, style);
    request.values.emplace(L"SysId", target.processor->SysId());
    if (withVersion)
        AddProtocolVersion(request.values, *target.link);
    // Messages of the processor's windows wait until the open is answered,
    // so that they find the window's id.
    target.instance->HoldWindowMessages(*target.processor);
    // The window id makes this request's completion able to report the pair of ids. Without it,
    // the open would succeed on the device but no later call could find the window.
    return RunRequest(*target.instance, *target.processor, *target.link, request, RequestKind::OpenWindow, detail,
                      true, static_cast<int>(wndId));
}

// Keeps exceptions from crossing the library boundary. The result type is that of the body, so all
// returns of a body must have one type; that is why some write std::uint64_t{0} rather than 0.
// Output places written before the exception keep what they got.
template <class F> auto Guarded(std::uint64_t failure, F &&body) -> decltype(body())
{
    try {
        return body();
    } catch (...) {
        LogSdkInfo(kExportsWhere, L"an export failed");
        return failure;
    }
}

// Tells whether the timer is running, so a repeated start doesn't start it again. Read and written
// under g_lifeMu only.
bool g_timerStarted = false;
// Makes start and end of the driver exclude each other, so an init can't start the timer in the
// middle of an uninit. The other exports don't take it.
std::mutex g_lifeMu;

} // namespace

// ---------------------------------------------------------------------------
// Start and end
// ---------------------------------------------------------------------------

PLEXA_EXTERN_C std::uint64_t DllProcessorSDKInit(AllocDriverWndID allocWndId, OnProcessorSdkMsg onMessage)
{
    // Start answers success even when a step throws; the exception is just logged. A caller can't
    // tell from the result whether the timer or the callbacks were set.
    return Guarded(kOk, [&] {
        std::lock_guard life(g_lifeMu);
        // The host program may or may not offer this function. When the symbol isn't found, the
        // switch keeps the value it has. The signature in GetSysOptValueFn has to match the host's
        // function exactly, as the cast can't be checked.
        if (auto fn = reinterpret_cast<GetSysOptValueFn>(plexa::os::FindHostSymbol("GetSysOptValue"))) {
            std::wstring value;
            fn(L"ReleaseNoxa3000IPBoard", value);
            SetReleaseNoxa3000IpBoard(ReadSwitchText(value));
        }
        CProcessorSDKInstance *instance = CProcessorSDKInstance::Get();
        // Done on each call, so a second init replaces the callbacks while the timer below keeps
        // running untouched.
        if (instance)
            instance->SetCallbacks(allocWndId, onMessage);
        // The timer runs on the runtime of the I/O base. The flag is set after Start has returned,
        // so a Start that throws is tried again by the next init.
        if (!g_timerStarted) {
            CSDKTimer::Instance().Start(CIocpBase::Instance().Runtime());
            g_timerStarted = true;
        }
        return kOk;
    });
}

PLEXA_EXTERN_C std::uint64_t DllProcessorSDKUninit()
{
    // The order counts. The connect stop is raised first, then the instance goes, and the timers
    // and I/O threads it may still use are stopped last. Like the start, the end answers success
    // even after an exception.
    return Guarded(kOk, [&] {
        std::lock_guard life(g_lifeMu);
        SetConnectStop(true);
        CProcessorSDKInstance::Destroy();
        // Timers and I/O threads are asked to stop and waited for with a
        // bound: a timer callback that overruns keeps its thread until it
        // returns, and the end of the driver does not wait for it.
        StopWithin(kStopBound, [] {
            CSDKTimer::Instance().Stop();
            CIocpBase::Instance().StopWorkers();
        });
        // Both this flag and the connect stop go back to their starting state, so a later init in
        // the same process starts the timer again and connections are possible.
        g_timerStarted = false;
        SetConnectStop(false);
        return kOk;
    });
}

// ---------------------------------------------------------------------------
// Models and processors
// ---------------------------------------------------------------------------

PLEXA_EXTERN_C std::uint64_t EnumProcessorModel(std::list<std::wstring> *models)
{
    // Names are added to the end of the caller's list, which isn't cleared. They come from a map
    // and are therefore sorted and without duplicates within one call. A partial success is
    // returned as it is and adds no names.
    return Guarded(kNotPossible, [&] {
        CProcessorSDKInstance *instance = CProcessorSDKInstance::Get();
        if (!instance || !models)
            return kNotPossible;
        std::map<std::wstring, std::wstring> found;
        const std::uint64_t code = instance->ListDescriptions(false, found);
        if (CodeStatus(code) != kStatusOk)
            return code;
        for (const auto &[name, file] : found)
            models->push_back(name);
        return kOk;
    });
}

PLEXA_EXTERN_C std::uint64_t DllConnectDevice(const std::wstring *key, const std::wstring *connection)
{
    // Bad arguments are told apart from a missing driver: a null key, a null connection or a text
    // that can't be split gives "not applicable", and no connection is tried.
    return Guarded(kNotPossible, [&] {
        CProcessorSDKInstance *instance = CProcessorSDKInstance::Get();
        if (!instance)
            return kNotPossible;
        ConnectionParts parts;
        if (!key || !connection || !SplitConnectionString(*connection, parts))
            return MakeCode(kStatusNotApplicable, kModuleSdk);
        return instance->Connect(*key, parts);
    });
}

PLEXA_EXTERN_C std::uint64_t DllDisconnectDevice(const std::wstring *key)
{
    return Guarded(kNotPossible, [&] {
        CProcessorSDKInstance *instance = CProcessorSDKInstance::Get();
        if (!instance)
            return kNotPossible;
        return key ? instance->Disconnect(*key) : kNoProcessor;
    });
}

PLEXA_EXTERN_C bool DllIsProcOnline(const std::wstring *key)
{
    // The plain bool can't say why: no instance, a null or unknown key, a processor that isn't
    // connected and an exception all read as offline. The exception isn't logged here, unlike in
    // the exports run by Guarded.
    try {
        CProcessorSDKInstance *instance = CProcessorSDKInstance::Peek();
        if (!instance || !key)
            return false;
        auto processor = instance->Find(*key);
        return processor && processor->IsOnline();
    } catch (...) {
        return false;
    }
}

PLEXA_EXTERN_C std::uint64_t EnumProOnlineSystem(const std::wstring *connection, std::list<PRO_ONLINESYS> *systems)
{
    // Asks a device by address, without a key and without a registered processor: the request goes
    // out over a one-shot command, not over a processor's link. It therefore bypasses RunRequest,
    // the completion registry and any open batch.
    return Guarded(kNotPossible, [&] {
        CProcessorSDKInstance *instance = CProcessorSDKInstance::Get();
        if (!instance)
            return kNotPossible;
        ConnectionParts parts;
        if (!connection || !SplitConnectionString(*connection, parts))
            return MakeCode(kStatusNotApplicable, kModuleSdk);
        tagMulDataSend request;
        request.outputForm = 1;
        request.commands = {L"ENUMONLINESYSTEM"};
        // For a host of four dotted parts the third is the system device id: "a.b.3.7" gives
        // "SysDevId" 3. The values address the main board, with slot "9" just as AddDeviceAddress
        // does. Any other host, such as a name, is sent with "SysId" alone.
        const std::vector<std::wstring> pieces = SplitKeepingEmpty(parts.host, L'.');
        if (pieces.size() == 4) {
            request.values[L"SysDevId"] = pieces[2];
            request.values[L"MotherBoard"] = L"true";
            request.values[L"SlotId"] = L"9";
        }
        request.values[L"SysId"] = parts.host;
        OUT_STATUS reply;
        const std::uint64_t code =
            instance->SendOneShotCommand(parts.scheme, parts.host, static_cast<int>(ReadNumberText(parts.port)),
                                         ValuesMap(parts.values.begin(), parts.values.end()), request, reply);
        // The list is filled only from a full or partial success, so after a failure it is as the
        // caller passed it. A null list still lets the caller learn the code.
        if (CodeStatus(code) <= kStatusPartly && systems)
            ParseOnlineSystems(reply.results, *systems);
        return code;
    });
}

// ---------------------------------------------------------------------------
// Batches
// ---------------------------------------------------------------------------

PLEXA_EXTERN_C std::uint64_t BeginBatch()
{
    // A batch belongs to the thread that opened it. The requests meant for it must be made on that
    // same thread, as RunRequest asks whether the calling thread is in a batch; calls from other
    // threads meanwhile run at once.
    return Guarded(kNotPossible, [&] {
        CProcessorSDKInstance *instance = CProcessorSDKInstance::Get();
        return instance ? instance->BeginBatch() : kNotPossible;
    });
}

// The first argument is the adjustment of the batch's wait budget (ms).
PLEXA_EXTERN_C std::uint64_t EndBatch(std::int32_t adjustMs, std::int32_t)
{
    // This result is the only place where the outcome of the queued requests appears, since the
    // exports answered success when they queued them and their records aren't written again.
    return Guarded(kNotPossible, [&] {
        CProcessorSDKInstance *instance = CProcessorSDKInstance::Get();
        return instance ? instance->EndBatch(adjustMs) : kNotPossible;
    });
}

// ---------------------------------------------------------------------------
// Windows
// ---------------------------------------------------------------------------

PLEXA_EXTERN_C std::uint64_t CreateProcessorWnd(const std::wstring *key, const wchar_t *title, const PROC_RECT *rect,
                                                std::uint32_t style, std::int32_t type, std::uint32_t wndId,
                                                PROC_PARAM_MAP *params, OpStatTree *detail)
{
    // Opening, restoring and replacing share one path and differ in the command, the name in the
    // record and the last argument, which says whether the protocol version is sent along.
    // Replacing doesn't send it.
    return Guarded(kNotPossible, [&] {
        return OpenLike(L"OPENWINDOW", L"CreateProcessorWnd", key, title, rect, style, type, wndId, params, detail,
                        true);
    });
}

PLEXA_EXTERN_C std::uint64_t RestoreProcessorWnd(const std::wstring *key, const wchar_t *title, const PROC_RECT *rect,
                                                 std::uint32_t style, std::int32_t type, std::uint32_t wndId,
                                                 PROC_PARAM_MAP *params, OpStatTree *detail)
{
    return Guarded(kNotPossible, [&] {
        return OpenLike(L"RESTOREWINDOW", L"RestoreProcessorWnd", key, title, rect, style, type, wndId, params,
                        detail, true);
    });
}

PLEXA_EXTERN_C std::uint64_t ReplaceProcessorWnd(const std::wstring *key, const wchar_t *title, const PROC_RECT *rect,
                                                 std::uint32_t style, std::int32_t type, std::uint32_t wndId,
                                                 PROC_PARAM_MAP *params, OpStatTree *detail)
{
    return Guarded(kNotPossible, [&] {
        return OpenLike(L"REPLACEWINDOW", L"ReplaceProcessorWnd", key, title, rect, style, type, wndId, params,
                        detail, false);
    });
}

PLEXA_EXTERN_C std::uint64_t MoveProcessorWnd(const std::wstring *key, std::uint32_t wndId, const PROC_RECT *rect,
                                              std::uint32_t style, std::int32_t type, PROC_PARAM_MAP *params,
                                              OpStatTree *detail)
{
    // The parameters are copied before the rectangle is added, so "WinX" and its companions given
    // by the caller win over `rect`. A null rectangle with no such parameters asks for position
    // and size 0.
    return Guarded(kNotPossible, [&] {
        Target target;
        std::wstring id;
        if (const std::uint64_t missing = FindWindow(key, wndId, L"MoveProcessorWnd", detail, target, id))
            return missing;
        tagMulDataSend request = StartRequest(L"MOVEWINDOW", 1, params);
        AddRect(request.values, rect);
        request.values.emplace(L"WinID", id);
        AddStyle(request.values, style);
        AddWindowType(request.values, type);
        request.values.emplace(L"SysId", target.processor->SysId());
        AddSystemId(request.values, params);
        AddProtocolVersion(request.values, *target.link);
        return RunRequest(*target.instance, *target.processor, *target.link, request, RequestKind::MoveWindow,
                          detail);
    });
}

PLEXA_EXTERN_C std::uint64_t CloseProcessorWnd(const std::wstring *key, std::uint32_t wndId, OpStatTree *detail,
                                               PROC_PARAM_MAP *params)
{
    // Uses FindStamped and TranslateWindow separately instead of FindWindow, so that an unknown
    // window can be answered as success. Closing twice is thus harmless for the caller.
    return Guarded(kNotPossible, [&] {
        Target target;
        if (const std::uint64_t missing = FindStamped(key, L"CloseProcessorWnd", detail, target))
            return missing;
        std::wstring id;
        if (!TranslateWindow(target, wndId, id)) {
            // A window the driver does not know is closed already.
            SetResult(detail, kOk);
            return kOk;
        }
        // The caller's parameters aren't copied as a whole; "systemId" is the only one passed on.
        tagMulDataSend request;
        request.commands = {L"CLOSEWINDOW"};
        request.values.emplace(L"WinID", id);
        request.values.emplace(L"SysId", target.processor->SysId());
        AddSystemId(request.values, params);
        // Two ids are in play: the request carries the processor's id, the completion gets the
        // master's. Without a window id, a finished close would be reported to the driver as
        // closing every window of the processor.
        return RunRequest(*target.instance, *target.processor, *target.link, request, RequestKind::CloseWindow,
                          detail, true, static_cast<int>(wndId));
    });
}

PLEXA_EXTERN_C std::uint64_t CloseAllProcessorWnd(const std::wstring *key, PROC_PARAM_MAP *params)
{
    // There is no detail here, so the returned code is all the caller gets.
    return Guarded(kNotPossible, [&] {
        if (!CProcessorSDKInstance::Get())
            return kNotPossible;
        Target target;
        if (const std::uint64_t missing = FindTarget(key, target, nullptr))
            return missing;
        tagMulDataSend request;
        request.commands = {L"CLOSEALLWINDOW"};
        if (params)
            request.values.insert(params->begin(), params->end());
        request.values.emplace(L"SysId", target.processor->SysId());
        AddSystemId(request.values, params);
        // Run at once even inside a batch, because the retry below depends on the real outcome; a
        // queued request would always look successful. No window id is given, which stands for all
        // windows of the processor.
        const std::uint64_t code = RunRequest(*target.instance, *target.processor, *target.link, request,
                                              RequestKind::CloseAllWindows, nullptr, false, 0,
                                              {nullptr, nullptr, true});
        // A failed close leaves windows on the wall that the master believes gone. The processor
        // is told to repeat the close when it is next connected; the caller still gets the
        // failure.
        if (CodeStatus(code) != kStatusOk && CodeStatus(code) != kStatusPartly)
            target.processor->RequestCloseAllAtFirstConnection();
        return code;
    });
}

PLEXA_EXTERN_C std::uint64_t DllEnumWindows(const std::wstring *key, void *)
{
    return Guarded(kNotPossible, [&] {
        Target target;
        if (const std::uint64_t missing = FindTarget(key, target, nullptr))
            return missing;
        // The bare 0 is typed so that both returns of the lambda agree. The result tells whether
        // the key has a processor with a link; no request is sent.
        return std::uint64_t{0};
    });
}

// ---------------------------------------------------------------------------
// Window properties
// ---------------------------------------------------------------------------

namespace {

// The style keys present in the parameters (all but "bShow"): their bits;
// false when none is there.
bool ReadStyleBack(const ValuesMap &values, std::uint32_t &style)
{
    // The reverse of AddStyle for bits 1 to 11. With "bCaption" as "true" and "bTop" as "false" it
    // gives 2 and returns true. Any text other than "true", in whatever case, leaves the bit 0.
    // The return value separates "all off" from "no style key present", so a caller doesn't
    // overwrite a style with 0 by mistake.
    style = 0;
    bool any = false;
    for (int bit = 1; bit < 12; ++bit) {
        auto it = values.find(kStyleKeys[bit]);
        if (it == values.end())
            continue;
        any = true;
        if (EqualsNoCase(it->second, L"true"))
            style |= 1u << bit;
    }
    return any;
}

} // namespace

PLEXA_EXTERN_C std::uint64_t DllGetWndProperty(const std::wstring *key, std::uint32_t wndId, std::int32_t type,
                                               PROC_PARAM_MAP *params, PROC_OPTION_LIST *properties,
                                               OpStatTree *detail)
{
    return Guarded(kNotPossible, [&] {
        Target target;
        std::wstring id;
        if (const std::uint64_t missing = FindWindow(key, wndId, L"DllGetWndProperty", detail, target, id))
            return missing;
        tagMulDataSend request = StartRequest(L"GETWINDOWPROPERTY", 1, params);
        request.values.emplace(L"WinID", id);
        AddWindowType(request.values, type);
        request.values.emplace(L"SysId", target.processor->SysId());
        // The asked options go two ways: into the request's values and into the list the
        // completion fills. An empty list is valid and lets the completion take the options the
        // answer layout declares.
        std::vector<ResultItem> options;
        if (properties) {
            for (const auto &p : *properties) {
                // Written with [], so an option outranks a parameter of the same name, and also
                // "WinID" or "SysId" added above.
                request.values[p.oid] = p.value;
                options.push_back(ResultItem{p.oid, p.value, {}, {}, {}, {}});
            }
            // Cleared only after it has been read. The list is filled again after the request
            // whether or not it succeeded, so the caller must look at the code before trusting the
            // values.
            properties->clear();
        }
        const std::uint64_t code = RunRequest(*target.instance, *target.processor, *target.link, request,
                                              RequestKind::WindowOptions, detail, false, 0, {&options, nullptr});
        if (properties)
            for (const auto &o : options)
                properties->push_back(PARAM_CONTENT{o.name, o.value, o.text3, o.text4, o.text5, o.text6});
        return code;
    });
}

PLEXA_EXTERN_C std::uint64_t DllGetWndPropertyXml(const std::wstring *key, std::uint32_t wndId, std::int32_t type,
                                                  PROC_PARAM_MAP *params, std::wstring *xml, OpStatTree *detail)
{
    return Guarded(kNotPossible, [&] {
        Target target;
        std::wstring id;
        if (const std::uint64_t missing = FindWindow(key, wndId, L"DllGetWndPropertyXml", detail, target, id))
            return missing;
        // Form 3 goes with the exports that want a text back, form 1 with those that read options.
        // The caller's string is itself the output place here; having a text place keeps the
        // request out of a batch, so the string isn't written after the return.
        tagMulDataSend request = StartRequest(L"GETWINDOWPROPERTYXML", 3, params);
        request.values.emplace(L"WinID", id);
        AddWindowType(request.values, type);
        request.values.emplace(L"SysId", target.processor->SysId());
        AddSystemId(request.values, params);
        return RunRequest(*target.instance, *target.processor, *target.link, request, RequestKind::WindowXml, detail,
                          false, 0, {nullptr, xml});
    });
}

PLEXA_EXTERN_C std::uint64_t DllSetWndProperty(const std::wstring *key, std::uint32_t wndId, std::uint32_t *style,
                                               std::int32_t type, PROC_PARAM_MAP *params,
                                               PROC_OPTION_LIST *properties, OpStatTree *detail)
{
    return Guarded(kNotPossible, [&] {
        Target target;
        std::wstring id;
        if (const std::uint64_t missing = FindWindow(key, wndId, L"DllSetWndProperty", detail, target, id))
            return missing;
        tagMulDataSend request = StartRequest(L"SETWINDOWPROPERTY", 1, params);
        // `attr` below points into this copy, so the copy has to live until the style has been
        // taken from it.
        const PROC_OPTION_LIST copy = properties ? *properties : PROC_OPTION_LIST{};
        const DEVICE_OPTION_VALUE *attr = nullptr;
        for (const auto &p : copy) {
            request.values[p.oid] = p.value;
            if (p.oid == L"WinAttr")
                attr = &p;
        }
        // A missing style pointer is treated as the "no style" number, so AddStyle adds no keys
        // for it.
        const std::uint32_t given = style ? *style : 0x80000000u;
        // "WinAttr" among the properties outranks the style argument. With "WinAttr" "5",
        // "newstyle" becomes "5" and "bShow" and "bFrame" are "true", whatever *style says.
        if (attr) {
            request.values[L"newstyle"] = attr->value;
            AddStyle(request.values, static_cast<std::uint32_t>(ReadNumberText(attr->value)));
        } else {
            // Sent as a signed number. "No style", 0x80000000, therefore goes out as "-2147483648"
            // and not as 2147483648.
            request.values[L"newstyle"] = std::to_wstring(static_cast<std::int32_t>(given));
            AddStyle(request.values, given);
        }
        std::uint32_t readBack = 0;
        // Tells the caller the style that results from number and properties together. Given 1 and
        // a property "bFrame" of "true", the values read back as 4 and *style becomes 5. Bit 0 is
        // kept from the given style because ReadStyleBack leaves it out. This is written before
        // the request runs, so it doesn't depend on the device's answer.
        if (style && ReadStyleBack(request.values, readBack))
            *style = (given & 1u) | readBack;
        request.values.emplace(L"WinID", id);
        AddWindowType(request.values, type);
        request.values.emplace(L"SysId", target.processor->SysId());
        AddSystemId(request.values, params);
        return RunRequest(*target.instance, *target.processor, *target.link, request, RequestKind::SetWindow, detail);
    });
}

// ---------------------------------------------------------------------------
// Channel information, device options and signal properties
// ---------------------------------------------------------------------------

PLEXA_EXTERN_C std::uint64_t GetDeviceChannelInfo(const std::wstring *key, DeviceAbility *ability)
{
    return Guarded(kNotPossible, [&] {
        // Fetches the ability first, then two extras that update the processor's record: LED
        // outputs and encoder addresses. Other exports read these from the record later, so this
        // call is what fills the table they depend on.
        if (!CProcessorSDKInstance::Get())
            return kNotPossible;
        Target target;
        if (const std::uint64_t missing = FindTarget(key, target, nullptr))
            return missing;
        tagMulDataSend request = StartRequest(L"GETDEVICEABILITY", 1, nullptr);
        request.values.emplace(L"SysId", target.processor->SysId());
        std::wstring version;
        if (target.link->GlobalParam(L"Main.ProtocolVersion", version)) {
            request.values.emplace(L"Main.ProtocolVersion", version);
            // The version text is read as hexadecimal and split into bytes: "1020A" is 0x01020A
            // and gives "1.2.10". A text that reads as 0 leaves the field alone, as does a
            // processor of type 3000.
            const auto number = static_cast<std::uint32_t>(std::wcstoul(version.c_str(), nullptr, 16));
            if (ability && !version.empty() && target.processor->ProcessorType() != 3000 && number != 0)
                ability->version = std::to_wstring((number >> 16) & 0xFF) + L"." + std::to_wstring((number >> 8) & 0xFF) +
                                   L"." + std::to_wstring(number & 0xFF);
        }
        ExtraPlaces places;
        places.ability = ability;
        places.host = target.processor->HostAddress();
        const std::uint64_t code = RunRequest(*target.instance, *target.processor, *target.link, request,
                                              RequestKind::DeviceAbility, nullptr, false, 0, places);
        // Anything worse than a partial success ends the call here, so the follow-up queries
        // aren't sent to a processor that has just failed to answer.
        if (CodeStatus(code) > kStatusPartly)
            return code;
        // LED outputs per system and the stream addresses of the encoders:
        // their results do not change the answer.
        tagMulDataSend led = StartRequest(L"QUERYLEDOUT", 1, nullptr);
        led.values.emplace(L"SysId", target.processor->SysId());
        // Asked only when the processor's description has this command. It runs at once, so the
        // record is up to date when the export returns, even inside a batch.
        if (target.processor->Coder().FindPath(L"PROCESSORCOMMANDINFO/COMMAND/QUERYLEDOUT"))
            RunRequest(*target.instance, *target.processor, *target.link, led, RequestKind::LedOutQuery, nullptr, false,
                       0, {nullptr, nullptr, true});
        // Each encoder feeding an output is asked once: its answer serves
        // every output it feeds.
        std::vector<std::wstring> encoders;
        {
            ProcessorRecord &record = target.processor->Record();
            // Shared lock, held just while the ids are collected. The requests follow after the
            // block, since they wait for the network and their completions update the record.
            SpinRWLockGuard guard(record.lock, false);
            for (const auto &[channel, entry] : record.signals) {
                if (entry.signalOutput != 3 && entry.signalOutput != 129)
                    continue;
                // Ids are compared without regard to case, so "E1" and "e1" count as one encoder
                // and are asked once, in the spelling met first.
                if (std::none_of(encoders.begin(), encoders.end(),
                                 [&entry = entry](const std::wstring &e) { return EqualsNoCase(e, entry.encoderId); }))
                    encoders.push_back(entry.encoderId);
            }
        }
        for (const auto &encoder : encoders) {
            tagMulDataSend info = StartRequest(L"GETENCOERINFO", 1, nullptr);
            info.values.emplace(L"DYRK_EncoderID", encoder);
            ExtraPlaces places;
            // Needed because an encoder id alone doesn't keep a request out of a batch. The
            // address in places.encoderId is that of the loop's element, valid for this turn.
            places.immediate = true;
            places.encoderId = &encoder;
            RunRequest(*target.instance, *target.processor, *target.link, info, RequestKind::EncoderInfo, nullptr,
                       false, 0, places);
        }
        return code;
    });
}

namespace {

// "DeviceIp" and the board's address parts: system device id, main board
// (the processor's own address) or the slot.
void AddDeviceAddress(ValuesMap &values, const wchar_t *address, const std::wstring &host)
{
    // Example: for address "a.b.3.7" the system device id is "3". If it equals the processor's own
    // host text, the main board is meant and the slot is "9"; otherwise "MotherBoard" is "false"
    // and the slot is "7". Empty pieces are dropped before counting, and an address without
    // exactly four pieces gives "DeviceIp" alone.
    const std::wstring device = address ? address : L"";
    values.emplace(L"DeviceIp", device);
    std::vector<std::wstring> pieces;
    for (auto &piece : SplitKeepingEmpty(device, L'.'))
        if (!piece.empty())
            pieces.push_back(piece);
    if (pieces.size() != 4)
        return;
    values.emplace(L"SysDevId", pieces[2]);
    const bool main = device == host;
    values.emplace(L"MotherBoard", main ? L"true" : L"false");
    values.emplace(L"SlotId", main ? L"9" : pieces[3]);
}

} // namespace

namespace {

// The query commands of the SUPPORT groups that answer the requested
// options: each option is taken by the first query (in path order) that
// declares it, each query named once. "Window" and "Audio" options have
// their own exports.
std::vector<std::wstring> QueriesFor(const CCoder &coder, const PROC_OPTION_LIST *options)
{
    // Built from the description without asking the device. The map keeps the paths sorted, which
    // makes the choice of query the same on every call when several declare one option.
    std::map<std::wstring, NameList> paths;
    for (auto group : coder.FindPath(L"PROCESSORCOMMANDINFO/COMMAND/SUPPORT").children()) {
        // The description is XML, so comments and text can stand between the groups; they have no
        // group name and are passed over.
        if (group.type() != pugi::node_element)
            continue;
        const std::wstring name = shared::UTF8ToUTF16(group.name());
        if (!EqualsNoCase(name, L"Window") && !EqualsNoCase(name, L"Audio"))
            coder.CollectSupport(name, paths);
    }
    std::vector<std::wstring> wanted;
    if (options)
        for (const auto &o : *options)
            wanted.push_back(o.oid);
    std::vector<std::wstring> found;
    for (const auto &[path, names] : paths) {
        for (const auto &name : names) {
            auto it = std::find(wanted.begin(), wanted.end(), name);
            if (it == wanted.end())
                continue;
            // Once a query has taken an option, later paths that declare it aren't added for its
            // sake. The break keeps a query from being listed twice.
            wanted.erase(it);
            found.push_back(L"SUPPORT/" + path);
            break;
        }
    }
    return found;
}

// The query commands of one group, in the description's order.
std::vector<std::wstring> QueriesOfGroup(const CCoder &coder, const std::wstring &group)
{
    // Follows the document's order, not the sorted order QueriesFor uses, so the page comes back
    // laid out as described. If the path doesn't exist, pugixml gives an empty node without
    // children and the result is simply empty.
    std::vector<std::wstring> found;
    for (auto child : coder.FindPath(L"PROCESSORCOMMANDINFO/COMMAND/SUPPORT/" + group + L"/Get").children())
        if (child.type() == pugi::node_element)
            found.push_back(L"SUPPORT/" + group + L"/Get/" + shared::UTF8ToUTF16(child.name()));
    return found;
}

// Writes with [], so options win whether this runs before or after the address is added: before,
// the later emplace leaves them; after, they replace what is there.
void SetEntries(ValuesMap &values, const PROC_OPTION_LIST *options)
{
    if (options)
        for (const auto &o : *options)
            values[o.oid] = o.value;
}

} // namespace

PLEXA_EXTERN_C std::uint64_t GetOptionSupported(const std::wstring *key, const std::wstring *group,
                                                std::list<std::wstring> *names)
{
    return Guarded(kNotPossible, [&] {
        Target target;
        if (const std::uint64_t missing = FindStamped(key, L"GetOptionSupported", nullptr, target))
            return missing;
        // No request is sent; the names come from the description. The link is needed just for the
        // protocol version, which the description check receives along with the group.
        ValuesMap scratch;
        AddProtocolVersion(scratch, *target.link);
        NameList found;
        // A group without queries (or with one the description cannot list)
        // simply names fewer options.
        target.processor->Coder().CheckSupport(group ? *group : std::wstring(), found, &scratch);
        // Added to the end of the caller's list, which isn't cleared. The answer is success even
        // when the group names nothing.
        if (names)
            names->insert(names->end(), found.begin(), found.end());
        return kOk;
    });
}

PLEXA_EXTERN_C std::uint64_t GetDeviceOptionXml(const std::wstring *key, const wchar_t *address,
                                                PROC_OPTION_LIST *options, std::wstring *xml, OpStatTree *detail)
{
    return Guarded(kNotPossible, [&] {
        Target target;
        if (const std::uint64_t missing = FindStamped(key, L"GetDeviceOption", detail, target))
            return missing;
        tagMulDataSend request;
        request.outputForm = 3;
        request.listMode = L"Combination";
        // All queries of the "Basic" group travel in one request, so the page has one outcome and
        // one text.
        request.commands = QueriesOfGroup(target.processor->Coder(), L"Basic");
        // A description without an option page has nothing to ask: an empty
        // page answered as success would show the operator a blank panel
        // and no reason.
        if (request.commands.empty()) {
            SetResult(detail, kNotPossible);
            return kNotPossible;
        }
        AddDeviceAddress(request.values, address, target.processor->HostAddress());
        request.values.emplace(L"SysId", target.processor->SysId());
        SetEntries(request.values, options);
        std::wstring text;
        // A failed or unanswered query is reported as such (the text stays
        // as it was).
        const std::uint64_t code = RunRequest(*target.instance, *target.processor, *target.link, request,
                                              RequestKind::SupportXml, detail, false, 0, {nullptr, &text});
        // Both statuses, full and partial, count as an answer here. The result is turned into a
        // failure in the record as well as in the return value, so the two agree, and the caller's
        // `xml` is left alone.
        if (CodeStatus(code) <= kStatusPartly && text.find(L"<item") == std::wstring::npos) {
            // The processor answered, but no option of the page came back
            // (a page's options are its "item" elements).
            SetResult(detail, kNotPossible);
            return kNotPossible;
        }
        if (xml && CodeStatus(code) <= kStatusPartly)
            *xml = text;
        return code;
    });
}

PLEXA_EXTERN_C std::uint64_t GetDeviceOption(const std::wstring *key, const wchar_t *address,
                                             PROC_OPTION_LIST *options, OpStatTree *detail)
{
    return Guarded(kNotPossible, [&] {
        Target target;
        if (const std::uint64_t missing = FindStamped(key, L"GetDeviceOption", detail, target))
            return missing;
        tagMulDataSend request;
        request.outputForm = 1;
        request.listMode = L"Combination";
        // The query list, the values and the fields must all be taken from `options` before the
        // clear below, because the same list also receives the answer.
        request.commands = QueriesFor(target.processor->Coder(), options);
        SetEntries(request.values, options);
        AddDeviceAddress(request.values, address, target.processor->HostAddress());
        request.values.emplace(L"SysId", target.processor->SysId());
        std::vector<ResultItem> fields = ToResults(options);
        if (options)
            options->clear();
        const std::uint64_t code = RunRequest(*target.instance, *target.processor, *target.link, request,
                                              RequestKind::SupportOptions, detail, false, 0, {&fields, nullptr});
        // Refilled after failures too; what the fields hold then is up to the completion, so the
        // code decides whether they count.
        if (options)
            AppendOptions(fields, *options);
        return code;
    });
}

PLEXA_EXTERN_C std::uint64_t SetDeviceOption(const std::wstring *key, const wchar_t *address,
                                             PROC_OPTION_LIST *options, OpStatTree *detail)
{
    return Guarded(kNotPossible, [&] {
        Target target;
        if (const std::uint64_t missing = FindStamped(key, L"SetDeviceOption", detail, target))
            return missing;
        // The key can be dereferenced from here on: FindStamped has already answered a null key
        // with "no processor".
        tagMulDataSend request = StartRequest(L"SUPPORT/Basic/Set", 1, nullptr);
        request.listMode = L"Combination";
        SetEntries(request.values, options);
        AddDeviceAddress(request.values, address, target.processor->HostAddress());
        // The processor is named by its key here, not by the connection's SysId.
        request.values.emplace(L"SysId", *key);
        return RunRequest(*target.instance, *target.processor, *target.link, request, RequestKind::SupportSet, detail);
    });
}

PLEXA_EXTERN_C std::uint64_t DllSetSignalProperty(const std::wstring *key, PROC_PARAM_MAP *params,
                                                  PROC_OPTION_LIST *properties, OpStatTree *detail)
{
    return Guarded(kNotPossible, [&] {
        Target target;
        if (const std::uint64_t missing = FindStamped(key, L"DllSetSignalProperty", detail, target))
            return missing;
        tagMulDataSend request = StartRequest(L"SETSIGNALPROPERTY", 1, params);
        // Properties replace parameters of the same name, while the "SysId" added next gives way
        // to one from either of them.
        if (properties)
            for (const auto &p : *properties)
                request.values[p.oid] = p.value;
        request.values.emplace(L"SysId", target.processor->SysId());
        return RunRequest(*target.instance, *target.processor, *target.link, request, RequestKind::SetSignal, detail);
    });
}

PLEXA_EXTERN_C std::uint64_t DllGetSignalProperty(const std::wstring *key, PROC_PARAM_MAP *params,
                                                  PROC_OPTION_LIST *properties, OpStatTree *detail)
{
    return Guarded(kNotPossible, [&] {
        Target target;
        if (const std::uint64_t missing = FindStamped(key, L"DllGetSignalProperty", detail, target))
            return missing;
        // "ChannelCounts" of the collecting board is known from the channel information.
        PROC_OPTION_LIST answered;
        // A null or empty list asks for nothing by name. It must not take the shortcut below,
        // which would otherwise answer an open question with an empty list.
        const bool asked = properties && !properties->empty();
        if (asked && params && params->count(L"CollectChannel")) {
            // The channel is a decimal text whose bits from 8 up are the slot: "2307" is 0x903 and
            // means slot 9.
            const auto slot = static_cast<std::int32_t>(std::wcstoul(params->at(L"CollectChannel").c_str(), nullptr, 10) >> 8);
            ProcessorRecord &record = target.processor->Record();
            // The lock ends with this block, before any request is sent. The iterator `count` is
            // valid only under it.
            SpinRWLockGuard guard(record.lock, false);
            auto count = record.slotChannels.find(slot);
            // erase returns the next element, so the iterator moves on by itself in that branch
            // and by ++ in the other. Only a known count above 0 is used; a 0 is asked from the
            // device.
            for (auto it = properties->begin(); it != properties->end();) {
                if (it->oid == L"ChannelCounts" && count != record.slotChannels.end() && count->second > 0) {
                    it->value = std::to_wstring(count->second);
                    answered.push_back(*it);
                    it = properties->erase(it);
                } else {
                    ++it;
                }
            }
        }
        // Everything asked was known already, so the device isn't bothered. The detail has then
        // been stamped but gets no status from here.
        if (asked && properties->empty()) {
            *properties = std::move(answered);
            return std::uint64_t{0};
        }
        tagMulDataSend request = StartRequest(L"GETSIGNALPROPERTY", 1, params);
        request.values.emplace(L"SysId", target.processor->SysId());
        std::vector<ResultItem> options = ToResults(properties);
        if (properties)
            properties->clear();
        const std::uint64_t code = RunRequest(*target.instance, *target.processor, *target.link, request,
                                              RequestKind::SignalOptions, detail, false, 0, {&options, nullptr});
        // The locally known counts go behind the device's options, so the order of the list may
        // differ from the question.
        if (properties) {
            AppendOptions(options, *properties);
            properties->insert(properties->end(), answered.begin(), answered.end());
        }
        return code;
    });
}

PLEXA_EXTERN_C std::uint64_t DllGetSignalPropertyXml(const std::wstring *key, PROC_PARAM_MAP *params,
                                                     std::wstring *xml, OpStatTree *detail)
{
    return Guarded(kNotPossible, [&] {
        Target target;
        if (const std::uint64_t missing = FindStamped(key, L"DllGetSignalPropertyXml", detail, target))
            return missing;
        tagMulDataSend request = StartRequest(L"GETSIGNALPROPERTY", 3, params);
        request.values.emplace(L"SysId", target.processor->SysId());
        // A local text stands between the request and the caller, so after a failure `xml` still
        // holds what it held before.
        std::wstring text;
        const std::uint64_t code = RunRequest(*target.instance, *target.processor, *target.link, request,
                                              RequestKind::SignalXml, detail, false, 0, {nullptr, &text});
        if (xml && CodeStatus(code) <= kStatusPartly)
            *xml = text;
        return code;
    });
}

PLEXA_EXTERN_C std::uint64_t SetWindowOption(const std::wstring *key, std::uint32_t wndId,
                                             const DEVICE_OPTION_VALUE *option, OpStatTree *detail,
                                             PROC_PARAM_MAP *params)
{
    return Guarded(kNotPossible, [&] {
        Target target;
        if (const std::uint64_t missing = FindStamped(key, L"SetWindowOption", detail, target))
            return missing;
        // The id 0xFFFFFFFF isn't looked up and is sent as "-1". Any other id must have a
        // translation, or the call ends with "no window id" and nothing is sent.
        std::wstring id = L"-1";
        if (wndId != 0xFFFFFFFFu && !TranslateWindow(target, wndId, id)) {
            SetResult(detail, MakeCode(kStatusNoWinId, kModuleSdk));
            return MakeCode(kStatusNoWinId, kModuleSdk);
        }
        tagMulDataSend request = StartRequest(L"SUPPORT/Window/Set", 1, params);
        request.values.emplace(L"WinID", id);
        if (option) {
            request.values.emplace(option->oid, option->value);
            // The option's value is also read as a style number: "3" makes "bShow" and "bCaption"
            // "true" and the other keys "false". Keys the caller gave in `params` keep their
            // values.
            AddStyle(request.values, static_cast<std::uint32_t>(ReadNumberText(option->value)));
        }
        request.values.emplace(L"SysId", target.processor->SysId());
        return RunRequest(*target.instance, *target.processor, *target.link, request, RequestKind::SetWindow, detail);
    });
}


PLEXA_EXTERN_C std::uint64_t GetDeviceAllOption(const std::wstring *key, const std::wstring *group,
                                                const wchar_t *address, PROC_OPTION_LIST *options, OpStatTree *detail)
{
    return Guarded(kNotPossible, [&] {
        Target target;
        if (const std::uint64_t missing = FindStamped(key, L"GetDeviceAllOption", detail, target))
            return missing;
        // The command is a whole "Get" group rather than one query. The temporary string lives to
        // the end of this statement, and StartRequest copies it into the request.
        tagMulDataSend request = StartRequest((L"SUPPORT/" + (group ? *group : std::wstring()) + L"/Get").c_str(), 1,
                                              nullptr);
        AddDeviceAddress(request.values, address, target.processor->HostAddress());
        request.values.emplace(L"SysId", target.processor->SysId());
        std::vector<ResultItem> fields = ToResults(options);
        // Stands in when the caller gives no detail. The answer is read from the record below, not
        // from RunRequest's return value, so there must be one in either case.
        OpStatTree own;
        OpStatTree *record = detail ? detail : &own;
        RunRequest(*target.instance, *target.processor, *target.link, request, RequestKind::SupportOptionList, record,
                   false, 0, {&fields, nullptr});
        if (options) {
            options->clear();
            AppendOptions(fields, *options);
        }
        // The answer is the result the request's record holds.
        return record->status;
    });
}

PLEXA_EXTERN_C std::uint64_t ReleaseInport(const std::wstring *key, std::uint32_t input, std::uint32_t signalType,
                                           OpStatTree *detail, PROC_OPTION_LIST *options)
{
    return Guarded(kNotPossible, [&] {
        Target target;
        if (const std::uint64_t missing = FindStamped(key, L"ReleaseInport", detail, target))
            return missing;
        // A signal type without a name is sent as an empty text. The same text serves as
        // "CollectType" unless one of the options brings its own.
        const wchar_t *typeName = SignalOutput2Str(static_cast<int>(signalType));
        const std::wstring type = typeName ? typeName : L"";
        tagMulDataSend request = StartRequest(L"RELEASEINPORT", 3, nullptr);
        request.values.emplace(L"InputChannel", std::to_wstring(input));
        request.values.emplace(L"type", type);
        bool collectType = false;
        if (options)
            for (const auto &o : *options) {
                request.values[o.oid] = o.value;
                collectType = collectType || o.oid == L"CollectType";
            }
        if (!collectType)
            request.values.emplace(L"CollectType", type);
        // The kind selects the completion routine and not the command, so this request can share
        // the one of releasing a channel.
        return RunRequest(*target.instance, *target.processor, *target.link, request, RequestKind::ReleaseChannel,
                          detail);
    });
}

namespace {

// The stream address of protocol 2 names the encoder's host and the channel
// ("scheme:/host/channel/stream", empty pieces dropped).
void ApplyEncoderUrl(const std::wstring &url, std::wstring &host, std::uint16_t &bit)
{
    std::vector<std::wstring> parts;
    for (auto &part : SplitKeepingEmpty(url, L'/'))
        if (!part.empty())
            parts.push_back(part);
    // Anything but four pieces leaves host and bit as they were, which callers recognise by the
    // empty host.
    if (parts.size() != 4)
        return;
    // Channels count from 1: channel 5 gives 1 << 4 = 16. The mask keeps the shift below 32, also
    // for channel 0, which becomes 31. The result has 16 bits, so channels 1 to 16 have a bit of
    // their own, while 0 and 17 yield 0.
    const auto number = static_cast<std::uint16_t>(ReadNumberText(parts[2]));
    bit = static_cast<std::uint16_t>(1u << ((static_cast<std::uint32_t>(number) - 1u) & 31u));
    host = parts[1];
}

// An output channel's encoder host and channel bit; false when the channel
// is not in the processor's table. An encoder-fed channel whose address is
// not known yet asks the processor; a failed question leaves the table's
// answer.
bool ChannelEncoder(Target &target, const std::wstring &channel, std::wstring &host, std::uint16_t &bit)
{
    // Works in three steps: read the table under a shared lock, ask the device without a lock,
    // store the answer under an exclusive lock. The spin lock must not be held during the request,
    // as others would spin for as long as the network takes.
    ProcessorRecord &record = target.processor->Record();
    std::wstring encoder;
    bool fed = false;
    {
        SpinRWLockGuard guard(record.lock, false);
        auto it = record.signals.find(channel);
        if (it == record.signals.end())
            return false;
        encoder = it->second.encoderId;
        // A known address for protocol 2 fills host and bit at once. The request below is then
        // skipped, since it needs an empty host.
        if (auto url = it->second.urlByProtocol.find(2); url != it->second.urlByProtocol.end())
            ApplyEncoderUrl(url->second, host, bit);
        fed = it->second.signalOutput == 3 || it->second.signalOutput == 129;
    }
    // True means "in the table", not "address known". A channel that isn't encoder-fed, or has no
    // encoder id, returns here with whatever was found, perhaps an empty host and bit 0.
    if (!fed || !host.empty() || encoder.empty())
        return true;
    tagMulDataSend info = StartRequest(L"GETENCOERINFO", 1, nullptr);
    info.values.emplace(L"DYRK_EncoderID", encoder);
    std::map<int, std::wstring> urls;
    ExtraPlaces places;
    places.immediate = true;
    places.urls = &urls;
    RunRequest(*target.instance, *target.processor, *target.link, info, RequestKind::EncoderUrlMap, nullptr, false, 0,
               places);
    if (urls.empty())
        return true;
    SpinRWLockGuard guard(record.lock, true);
    // Looked up again because the table may have changed while no lock was held; the earlier
    // iterator can't be trusted. If the channel has gone or now has another encoder, the answer
    // belongs to the old state and is dropped.
    auto it = record.signals.find(channel);
    if (it == record.signals.end() || !EqualsNoCase(it->second.encoderId, encoder))
        return true;
    for (const auto &[protocol, url] : urls) {
        // An empty address doesn't replace a known one. Stored addresses spare the next call for
        // this channel the question to the device.
        if (url.empty())
            continue;
        if (protocol == 2)
            ApplyEncoderUrl(url, host, bit);
        it->second.urlByProtocol[protocol] = url;
    }
    return true;
}

} // namespace

PLEXA_EXTERN_C std::uint64_t GetProcessorExtraInfo(const std::wstring *key, const PROC_OPTION_LIST *request,
                                                   PROC_PARAM_MAP *answer)
{
    return Guarded(kNotPossible, [&] {
        if (!CProcessorSDKInstance::Get())
            return std::uint64_t{0};
        Target target;
        if (const std::uint64_t missing = FindTarget(key, target, nullptr))
            return missing;
        ProcessorRecord &record = target.processor->Record();
        if (request && !request->empty()) {
            // Only the first option decides what is asked. A name other than "Inter" or "Preview"
            // is answered as partial, and the answer map isn't touched.
            const PARAM_CONTENT &first = request->front();
            const bool inter = first.oid == L"Inter";
            if (!inter && first.oid != L"Preview")
                return MakeCode(kStatusPartly, kModuleSdk);
            if (!answer)
                return kOk;
            answer->clear();
            if (!first.value.empty()) {
                // The channel's encoder: its host and the channel's bit.
                std::wstring host;
                std::uint16_t bit = 0;
                // A channel outside the table leaves the answer empty though the result is
                // success, so the caller tells it by the missing "HostIp".
                if (ChannelEncoder(target, first.value, host, bit)) {
                    (*answer)[L"HostIp"] = host;
                    (*answer)[L"channel"] = std::to_wstring(bit);
                }
                return kOk;
            }
            // Taken only after the channel branch, because ChannelEncoder locks the same record
            // itself, exclusively at times.
            SpinRWLockGuard guard(record.lock, false);
            if (!record.ports.empty()) {
                // With several hosts in the map, the first by its order is used. Ports the host
                // doesn't have are left out of the answer.
                const auto &[host, ports] = *record.ports.begin();
                (*answer)[L"HostIp"] = host;
                // Named arrays: a list chosen by ?: would outlive the array behind it.
                static constexpr const wchar_t *kInterPorts[] = {L"KopaPort", L"DovaSharePort"};
                static constexpr const wchar_t *kPreviewPorts[] = {L"SignalPreviewPort", L"WallEchoPort"};
                for (const wchar_t *name : inter ? kInterPorts : kPreviewPorts)
                    if (auto it = ports.find(name); it != ports.end())
                        (*answer)[name] = it->second;
            }
            return kOk;
        }
        SpinRWLockGuard guard(record.lock, false);
        // Here the answer map is also the question: both keys must be present, and "systemId"
        // selects the entry. A system not recorded reads as "0", the same as one without LED
        // output; the record is filled by GetDeviceChannelInfo.
        if (answer && answer->count(L"systemId") && answer->count(L"bSupportLEDOut")) {
            auto it = record.ledOutputs.find(answer->at(L"systemId"));
            (*answer)[L"bSupportLEDOut"] = it != record.ledOutputs.end() && it->second ? L"1" : L"0";
        }
        return kOk;
    });
}

PLEXA_EXTERN_C std::uint64_t SetEchoPosInfo(const std::wstring *key, std::int32_t echoParam,
                                            const std::list<std::wstring> *processorIds, std::wstring *echo,
                                            OpStatTree *detail)
{
    return Guarded(kNotPossible, [&] {
        Target target;
        if (const std::uint64_t missing = FindStamped(key, L"SetEchoPosInfo", detail, target))
            return missing;
        tagMulDataSend request = StartRequest(L"SETECHOPOSINFO", 1, nullptr);
        request.values.emplace(L"bHd", echoParam != 0 ? L"1" : L"0");
        // The request keeps just a pointer to this list. The text place makes the request run
        // before the export returns, so the local lives long enough.
        std::vector<std::wstring> devices;
        if (processorIds)
            devices.assign(processorIds->begin(), processorIds->end());
        request.deviceIds = &devices;
        std::wstring text;
        const std::uint64_t code = RunRequest(*target.instance, *target.processor, *target.link, request,
                                              RequestKind::EchoPosition, detail, false, 0, {nullptr, &text});
        // Written after a failure too, unlike the XML exports: the caller's former text is
        // replaced by whatever the completion left.
        if (echo)
            *echo = text;
        return code;
    });
}

// ---------------------------------------------------------------------------
// Channels and inputs
// ---------------------------------------------------------------------------

namespace {

// Bits 8 to 15 mark an audio channel: 0xF105 is one, 0xF205 isn't. Higher bits don't count.
bool IsAudioChannel(std::uint32_t channel) { return ((channel >> 8) & 0xFF) == 0xF1; }

std::wstring JoinChannels(const std::set<std::uint32_t> *outputs)
{
    // The outputs 7 and 3 give "3;7". A null set and an empty one both give an empty text, which
    // the switch command below treats as nothing to do.
    std::wstring text;
    if (!outputs)
        return text;
    for (std::uint32_t channel : *outputs) // a set: ascending already
        text += (text.empty() ? L"" : L";") + std::to_wstring(channel);
    return text;
}

// Answered without asking the processor: the record says so.
std::uint64_t AnsweredLocally(OpStatTree *detail, const wchar_t *command, const std::wstring &key)
{
    // The action becomes the command's name, since the channel exports don't stamp their own. The
    // record looks like that of a finished request, so the caller needn't know that none was sent.
    if (detail) {
        detail->action = command;
        detail->oid = key;
        detail->type = 4102;
        detail->status = kOk;
    }
    return kOk;
}

std::uint64_t RunChannelCommand(bool release, const std::wstring *key, std::uint32_t input,
                                const std::set<std::uint32_t> *outputs, OpStatTree *detail,
                                const PROC_OPTION_LIST *extra)
{
    if (!CProcessorSDKInstance::Get())
        return kNotPossible;
    Target target;
    if (const std::uint64_t missing = FindTarget(key, target, detail))
        return missing;
    // Ascending order matters below: the text starts with the lowest channel, and the tests on the
    // "first" output use that one for the whole set.
    const std::wstring outputText = JoinChannels(outputs);
    tagMulDataSend request;
    request.outputForm = 3;
    request.values.emplace(L"InputChannel", std::to_wstring(input));
    request.values.emplace(L"OutputChannel", outputText);
    // Options replace "InputChannel" and "OutputChannel" as sent, but the decisions below still go
    // by the arguments.
    if (extra)
        for (const auto &p : *extra)
            request.values[p.oid] = p.value;
    RequestKind kind;
    if (IsAudioChannel(input)) {
        const auto firstOutput = static_cast<std::uint32_t>(ReadNumberText(outputText));
        // Example: input 0xF105 to output 0xF101 is answered here without a command, while output
        // 0xF120 is sent to the processor. Releasing is sent in both cases.
        if (!release && firstOutput <= 0xF110u && input <= 0xF110u)
            return AnsweredLocally(detail, L"SWITCHAUDIOCHANNEL", *key);
        request.commands = {release ? L"RELEASEAUDIOCHANNEL" : L"SWITCHAUDIOCHANNEL"};
        kind = release ? RequestKind::ReleaseAudio : RequestKind::SwitchAudio;
    } else {
        // Switching to no output changes nothing and is answered at once. A release without
        // outputs still goes out, with the input alone to name it.
        if (!release && outputText.empty())
            return AnsweredLocally(detail, L"SWITCHCHANNEL", *key);
        // An output with an encoder (from the channel information) is named by it.
        bool encoded = false;
        if (!outputText.empty()) {
            const std::wstring first = outputText.substr(0, outputText.find(L';'));
            ProcessorRecord &record = target.processor->Record();
            // The lock covers the lookup only and is gone before the request runs.
            SpinRWLockGuard guard(record.lock, false);
            if (auto it = record.signals.find(first); it != record.signals.end()) {
                // The encoder id takes the place of the output channel, so the request names one
                // or the other and not both. Only the first output is looked up.
                request.values[L"DYRK_EncoderID"] = it->second.encoderId;
                request.values.erase(L"OutputChannel");
                encoded = true;
            }
        }
        const auto firstOutput = static_cast<std::uint32_t>(ReadNumberText(outputText));
        // The mask asks for bits 21 to 27 all set: 0x0FE00001 is answered here, 0x0FC00000 is
        // sent. An output named by its encoder is sent regardless of its number, as is a release.
        if (!release && !encoded && (firstOutput & 0x0FE00000u) == 0x0FE00000u)
            return AnsweredLocally(detail, L"SWITCHCHANNEL", *key);
        request.commands = {release ? L"RELEASECHANNEL" : L"SWITCHCHANNEL"};
        kind = release ? RequestKind::ReleaseChannel : RequestKind::SwitchChannel;
    }
    return RunRequest(*target.instance, *target.processor, *target.link, request, kind, detail);
}

// For commands whose values come from the caller's map alone: unlike the other exports, nothing is
// added, "SysId" included, so the caller has to supply what the command needs.
std::uint64_t RunMapCommand(const wchar_t *exportName, const wchar_t *command, std::int32_t mode, RequestKind kind,
                            const std::wstring *key, const PROC_PARAM_MAP *params, OpStatTree *detail)
{
    Target target;
    if (const std::uint64_t missing = FindStamped(key, exportName, detail, target))
        return missing;
    tagMulDataSend request;
    request.outputForm = mode;
    request.commands = {command};
    if (params)
        request.values.insert(params->begin(), params->end());
    return RunRequest(*target.instance, *target.processor, *target.link, request, kind, detail);
}

} // namespace

PLEXA_EXTERN_C std::uint64_t DllSwitchChannel(const std::wstring *key, std::uint32_t input,
                                              const std::set<std::uint32_t> *outputs, OpStatTree *detail,
                                              PROC_OPTION_LIST *options)
{
    return Guarded(kNotPossible, [&] { return RunChannelCommand(false, key, input, outputs, detail, options); });
}

PLEXA_EXTERN_C std::uint64_t DllReleaseChannel(const std::wstring *key, std::uint32_t input,
                                               const std::set<std::uint32_t> *outputs, OpStatTree *detail,
                                               PROC_OPTION_LIST *options)
{
    return Guarded(kNotPossible, [&] { return RunChannelCommand(true, key, input, outputs, detail, options); });
}

PLEXA_EXTERN_C std::uint64_t BindInport(const std::wstring *key, PROC_PARAM_MAP *params, OpStatTree *detail)
{
    // Binding borrows the release-channel kind for its completion; the command that goes out is
    // BINDINPORT.
    return Guarded(kNotPossible, [&] {
        return RunMapCommand(L"BindInport", L"BINDINPORT", 3, RequestKind::ReleaseChannel, key, params, detail);
    });
}

PLEXA_EXTERN_C std::uint64_t BindAudioInport(const std::wstring *key, PROC_PARAM_MAP *params, OpStatTree *detail)
{
    return Guarded(kNotPossible, [&] {
        return RunMapCommand(L"BindAudioInport", L"BINDAUDIOINPUTCHANNEL", 3, RequestKind::BindAudioInput, key,
                             params, detail);
    });
}

PLEXA_EXTERN_C std::uint64_t ModePreview(const std::wstring *key, PROC_PARAM_MAP *params, OpStatTree *detail)
{
    return Guarded(kNotPossible, [&] {
        return RunMapCommand(L"ModePreview", L"MODEPREVIEW", 1, RequestKind::ModePreview, key, params, detail);
    });
}

// The master's loader asks for these six; this driver has no seats and no
// further settings.
PLEXA_EXTERN_C std::uint64_t DllSetMore(const std::wstring *, PROC_PARAM_MAP *) { return kNotPossible; }
// A fixed answer that leaves the list untouched. Nothing here can throw, so it needs no Guarded.
PLEXA_EXTERN_C std::uint64_t QuerySeatList(const std::wstring *, std::list<WorkspaceInfo> *) { return kNotPossible; }
PLEXA_EXTERN_C std::uint64_t GetSeatBoxInfoList(const std::wstring *, std::list<DeviceNodeInfo> *)
{
    return kNotPossible;
}
PLEXA_EXTERN_C std::uint64_t AddSeat(const std::wstring *, std::list<WorkspaceInfo> *) { return kNotPossible; }
PLEXA_EXTERN_C std::uint64_t SetSeat(const std::wstring *, std::list<WorkspaceInfo> *) { return kNotPossible; }
PLEXA_EXTERN_C std::uint64_t DeleteSeat(const std::wstring *, std::list<std::int32_t> *) { return kNotPossible; }
