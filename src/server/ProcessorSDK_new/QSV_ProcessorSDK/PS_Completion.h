// How the outcome of a driver request reaches its requester: the completion
// routines of the request kinds, each moving a finished request's status
// record into the caller's output places, and the registry
// (RequestCompletion) through which the driver creates the wait control of
// every request and completes it. The routines are plain functions over the
// records; the driver instance hears of outcomes through IRequestHost.
#pragma once

#include "PS_Status.h"
#include "PS_Utility.h"

#include <memory>
#include <mutex>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace psdk {

// Low status 0 or 1 of the request's root node.
bool RequestSucceeded(const OUT_STATUS &request);

// The request's root node, named like the caller's, replaces the caller's node.
void CompleteStatusOnly(StatusNode &caller, OUT_STATUS &request);

// (successful, requested window id, device window id): told to the driver.
using WindowOutcome = std::function<void(bool, int, int)>;
// The device's window id is "WinID" of the answer, else the requested id;
// a device id of 0 marks the caller's node (0x80000003, 0x20001). A caller's
// node that already carries a module code keeps it.
void CompleteOpenWindow(StatusNode &caller, int requestedId, OUT_STATUS &request, const WindowOutcome &outcome);

// Channel commands report their status as it is: a failure (4101 included)
// stays a failure.
void CompleteChannelCommand(StatusNode &caller, OUT_STATUS &request);

void CompleteXmlQuery(StatusNode &caller, std::wstring &text, OUT_STATUS &request);
void CompleteOptionList(StatusNode &caller, std::vector<ResultItem> &options, OUT_STATUS &request);
// Fills the options the caller named from the answer's pairs ("M.GetAllOption":
// every pair; "DesktopMode": it and every pair left behind it). An empty list
// is filled by `declared` (the answer layout's declared options) first.
void CompleteOptionQuery(StatusNode &caller, std::vector<ResultItem> &options, OUT_STATUS &request,
                         const std::function<void(std::vector<ResultItem> &)> &declared = {});
void CompleteEncoderUrlMap(std::map<int, std::wstring> &urls, const OUT_STATUS &request);
void CompleteEchoUrl(StatusNode &caller, std::wstring &text, OUT_STATUS &request);
// Stores, per system id ("systemId" pairs switch it; the processor's own
// first), whether its LED output is supported ("bSupportLEDOut" non-zero).
void CompleteLedOutQuery(ProcessorRecord &processor, const OUT_STATUS &request);

// ---------------------------------------------------------------------------
// The request completion registry
// ---------------------------------------------------------------------------

class CRWControl;

// Request kinds: the value is the kind number the driver passes.
enum class RequestKind : std::int32_t {
    OpenWindow = 0,
    MoveWindow = 1,
    CloseWindow = 2,
    CloseAllWindows = 3,
    WindowOptions = 4,
    WindowXml = 5,
    SetWindow = 6,
    SignalOptions = 7,
    SignalXml = 8,
    SetSignal = 9,
    SupportOptions = 10,
    SupportOptionList = 11,
    SupportXml = 12,
    SupportSet = 13,
    DeviceAbility = 14,
    SwitchChannel = 15,
    ReleaseChannel = 16,
    SwitchAudio = 17,
    ReleaseAudio = 18,
    BindAudioInput = 19,
    EncoderInfo = 20,
    LedOutQuery = 21,
    ModePreview = 22,
    EchoPosition = 23,
    EncoderUrlMap = 24,
};

// What a request concerns (not owned): the processor record or the window
// context of the driver.
struct RequestContext {
    ProcessorRecord *processor = nullptr;
    const void *window = nullptr;
};

// The caller's output places of one request. A place the kind needs and the
// caller did not give leaves the routine doing nothing.
struct RequestPlaces {
    StatusNode *node = nullptr;
    bool hasWindowId = false;
    int windowId = 0;
    std::vector<ResultItem> *options = nullptr;
    std::wstring *text = nullptr;
    void *abilityFirst = nullptr, *abilitySecond = nullptr; // device-ability output places
    std::wstring abilityText;
    bool hasEncoderId = false;
    std::wstring encoderId;
    std::map<int, std::wstring> *urls = nullptr;
    // The request's (first) command. A request of one plain command answers
    // into the caller's node itself, which carries the caller's label, so
    // the declared options of an option query are looked up under this name.
    std::wstring command{};
};

// The driver instance as the routines see it.
class IRequestHost {
public:
    virtual ~IRequestHost() = default;
    virtual void OnOpenWindowDone(bool ok, int requestedId, const RequestContext &context, int deviceWindowId) = 0;
    // Without a window id: every window of the context.
    virtual void OnWindowsClosed(bool ok, const RequestContext *context, const int *windowId) = 0;
    virtual void ReadDeviceAbility(const std::vector<ResultItem> &results, void *first, void *second,
                                   const std::wstring &text, const RequestContext &context) = 0;
    // The options an answer layout declares ("oid_lv" 1), for a query that
    // named none.
    virtual void ListDeclaredOptions(const StatusNode &node, const ValuesMap &values, std::vector<ResultItem> &options,
                                     const RequestContext &context) = 0;
};

class RequestCompletion {
public:
    explicit RequestCompletion(IRequestHost *host);
    ~RequestCompletion();
    RequestCompletion(const RequestCompletion &) = delete;
    RequestCompletion &operator=(const RequestCompletion &) = delete;

    // A new wait control for a request of `kind`; it waits 5000 ms unless the
    // connection sets the description's time-out.
    CRWControl *CreateRequestControl(const RequestContext &context, RequestKind kind, const RequestPlaces &places);
    // Runs the kind's routine with the request's final status and frees the
    // control. A control not created here is left alone (false).
    bool CompleteRequest(CRWControl *control, OUT_STATUS &status);
    std::size_t OpenCount();

private:
    struct Entry {
        RequestKind kind;
        RequestContext context;
        RequestPlaces places;
        std::unique_ptr<CRWControl> control;
    };
    using Routine = void (*)(IRequestHost *, Entry &, OUT_STATUS &);

    IRequestHost *host_;
    std::mutex mu_; // held while a routine runs: routines run one at a time
    std::map<const CRWControl *, Entry> entries_;
    std::map<RequestKind, Routine> routines_;
};

} // namespace psdk
