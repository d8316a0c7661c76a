// The recording fake processor driver (see fake_driver.h).
#include "fake_driver.h"

#include <platform/export.h>

#include <chrono>
#include <sstream>
#include <thread>

namespace {

// Stands in for a processor driver: the interface functions turn their arguments into one text
// line and pass it to Op, which applies the scripted delay, gate and result and records the line.
// Everything works on the single state returned here, created on first use, and FakeDriver_State
// hands the same object to the tests. DllProcessorSDKInit bypasses Op and stores the callback that
// FakeDriver_Report needs. Output parameters are filled by the interface functions themselves,
// whatever result is scripted.
FakeDriverState &State()
{
    static FakeDriverState state;
    return state;
}

// A null pointer gets its own text, so a recorded line tells it apart from an empty key.
std::wstring Key(const std::wstring *key) { return key ? *key : L"(null)"; }

// Gives {a=1,b=2} for two entries. A null map and an empty one both give {}, so a line can't tell
// them apart.
std::wstring MapText(const PROC_PARAM_MAP *m)
{
    std::wstring t = L"{";
    // The text starts with the brace, at size 1, so the first entry gets no comma and later ones
    // do.
    if (m)
        for (const auto &[k, v] : *m)
            t += (t.size() > 1 ? L"," : L"") + k + L"=" + v;
    return t + L"}";
}

// Same form as MapText but in square brackets, with the list's order and repeated oids kept.
std::wstring ListText(const PROC_OPTION_LIST *l)
{
    std::wstring t = L"[";
    if (l)
        for (const auto &v : *l)
            t += (t.size() > 1 ? L"," : L"") + v.oid + L"=" + v.value;
    return t + L"]";
}

// Counts the call while it runs and sleeps the scripted time.
struct CallScope {
    CallScope()
    {
        FakeDriverState &s = State();
        // Counted before the sleep, so calls that overlap during the delay see each other. The
        // increment returns this call's own count.
        const int now = ++s.inFlight;
        int seen = s.maxInFlight.load();
        // Raises the maximum without a lock. A failed exchange loads the current maximum into
        // seen: with now at 3 and seen at 1, another call storing 2 causes one more try, while
        // another storing 4 ends the loop.
        while (now > seen && !s.maxInFlight.compare_exchange_weak(seen, now)) {}
        int delayMs = s.callDelayMs;
        // A master in another process: the file FAKE_DRIVER_CALL_DELAY_FILE
        // names holds the delay in milliseconds, read at every call, so a test
        // makes the processor slow only once its set-up is done.
        if (const char *file = std::getenv("FAKE_DRIVER_CALL_DELAY_FILE"); file && *file)
            if (std::FILE *f = std::fopen(file, "r")) {
                int ms = 0;
                // Only a positive number replaces callDelayMs; with a missing file, other text or
                // 0 the scripted delay stays.
                if (std::fscanf(f, "%d", &ms) == 1 && ms > 0)
                    delayMs = ms;
                std::fclose(f);
            }
        if (delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    }
    // Runs when Op returns, so time spent held at the gate counts as in flight too.
    ~CallScope() { --State().inFlight; }
};

// The steps are delay, gate, choice of result, then recording, so a call held at the gate is not
// in the record yet. The line must begin with the entry name followed by a space or the end,
// because gating and results are looked up by that name.
PROC_RESULT Op(std::wstring line, OpStatTree *detail = nullptr, const wchar_t *name = nullptr)
{
    CallScope scope;
    PROC_RESULT r = State().opResult;
    {
        FakeDriverState &s = State();
        bool gate = false;
        {
            std::lock_guard lk(s.lock);
            // For "EndBatch 1 2" this compares "EndBatch"; a line without a space is compared
            // whole.
            if (!s.gatedEntry.empty() && line.substr(0, line.find(L' ')) == s.gatedEntry)
                gate = s.gatePasses-- <= 0;
        }
        if (gate) {
            // Uses gateLock and not the state's lock, so other entries can still run while this
            // call is held.
            std::unique_lock g(s.gateLock);
            ++s.gateWaiting;
            // Wakes a test waiting on the same condition variable for a call to arrive at the
            // gate.
            s.gateOpened.notify_all();
            // There is no time limit: the call stays until gateOpen is set and the variable
            // notified. If the gate is already open it goes straight on.
            s.gateOpened.wait(g, [&] { return s.gateOpen; });
            --s.gateWaiting;
        }
    }
    {
        std::lock_guard lk(State().lock);
        const std::wstring name = line.substr(0, line.find(L' '));
        // The more specific script wins: opResult is the default, entryResults replaces it for one
        // entry name, and a queued nextResults value replaces both.
        const auto &byName = State().entryResults;
        if (auto it = byName.find(name); it != byName.end())
            r = it->second;
        // Each call uses up one queued result. With two queued, the third call falls back to
        // entryResults or opResult.
        if (auto next = State().nextResults.find(name); next != State().nextResults.end() && !next->second.empty()) {
            r = next->second.front();
            next->second.pop_front();
        }
    }
    State().Record(std::move(line));
    // The status matches the returned result, scripted failures included. Entries that pass no
    // detail or name skip this.
    if (detail && name) {
        detail->action = name;
        detail->type = 4102;
        detail->status = r;
    }
    return r;
}

// Overwrites the value of each item whose oid the test has scripted and leaves the others as they
// came. It takes the state's lock itself and releases it before the caller goes on to Op.
void FillValues(PROC_OPTION_LIST *l)
{
    if (!l)
        return;
    std::lock_guard lk(State().lock);
    for (auto &v : *l)
        if (auto it = State().values.find(v.oid); it != State().values.end())
            v.value = it->second;
}

// Order is left, top, right, bottom, so a rect from 0,0 to 1920,1080 reads "0,0,1920,1080".
std::wstring RectText(const PROC_RECT *r)
{
    if (!r)
        return L"(null)";
    return std::to_wstring(r->left) + L"," + std::to_wstring(r->top) + L"," + std::to_wstring(r->right) + L"," +
           std::to_wstring(r->bottom);
}

// Shared by the create, restore, replace and move entries, so their lines differ only in the name
// and the arguments. The space after the name is what Op cuts at.
std::wstring WndText(const wchar_t *name, const std::wstring *key, const wchar_t *title, const PROC_RECT *rect,
                     uint32_t flags, int32_t type, uint32_t id, const PROC_PARAM_MAP *params)
{
    return std::wstring(name) + L" key=" + Key(key) + L" title=" + (title ? title : L"(null)") + L" rect=" +
           RectText(rect) + L" flags=" + std::to_wstring(flags) + L" type=" + std::to_wstring(type) + L" id=" +
           std::to_wstring(id) + L" params=" + MapText(params);
}

} // namespace

// The state is a static of this module: callers borrow the pointer and must not delete it.
PLEXA_EXTERN_C FakeDriverState *FakeDriver_State() { return &State(); }

// Calls the master's callback directly on the calling thread. The message lives on this function's
// stack, so its pointer is good only until the callback returns. Before DllProcessorSDKInit has
// stored a callback, nothing happens.
PLEXA_EXTERN_C void FakeDriver_Report(const std::wstring *key, uint32_t code, int32_t slot, int kind)
{
    OnProcessorSdkMsg cb = State().onMessage;
    if (!cb)
        return;
    switch (kind) {
    case FAKE_REPORT_EVENT: {
        CProEventMsg m(code);
        // The slot is passed on for events only; the other kinds ignore it.
        m.slotId = slot;
        m.source = L"10.0.0.9";
        m.description = L"fake event";
        cb(key, &m);
        break;
    }
    case FAKE_REPORT_WARN: {
        CProWarnMsg m(code);
        m.alarmLevel = 2;
        m.alarmCode = 77;
        m.description = L"fake warning";
        cb(key, &m);
        break;
    }
    case FAKE_REPORT_OPEN_WND: {
        CProOpenWndMsg m(code);
        m.wndId = 5;
        cb(key, &m);
        break;
    }
    // Any other kind sends the plain base message with just the code.
    default: {
        CProSdkMsg m(code);
        cb(key, &m);
        break;
    }
    }
}

// ---- the driver interface ------------------------------------------------------------

PLEXA_EXTERN_C PROC_RESULT DllProcessorSDKInit(AllocDriverWndID alloc, OnProcessorSdkMsg onMessage)
{
    // The callback is stored even when initResult is a failure. This entry has its own result and
    // is neither delayed nor gated.
    State().allocWndId = alloc;
    State().onMessage = onMessage;
    State().Record(L"DllProcessorSDKInit");
    return State().initResult;
}

PLEXA_EXTERN_C PROC_RESULT DllProcessorSDKUninit() { return Op(L"DllProcessorSDKUninit"); }
PLEXA_EXTERN_C PROC_RESULT BeginBatch() { return Op(L"BeginBatch"); }
PLEXA_EXTERN_C PROC_RESULT EndBatch(int32_t a, int32_t b)
{
    return Op(L"EndBatch " + std::to_wstring(a) + L" " + std::to_wstring(b));
}

// Appends the scripted models to whatever the caller's list already holds.
PLEXA_EXTERN_C PROC_RESULT EnumProcessorModel(std::list<std::wstring> *models)
{
    {
        // Released before Op, which takes the same lock and may sleep or wait at the gate.
        std::lock_guard l(State().lock);
        if (models)
            models->insert(models->end(), State().models.begin(), State().models.end());
    }
    return Op(L"EnumProcessorModel");
}

// The list is left untouched, so a successful result comes with no systems added.
PLEXA_EXTERN_C PROC_RESULT EnumProOnlineSystem(const std::wstring *connection, std::list<PRO_ONLINESYS> *)
{
    return Op(L"EnumProOnlineSystem " + Key(connection));
}

PLEXA_EXTERN_C PROC_RESULT DllConnectDevice(const std::wstring *key, const std::wstring *connection)
{
    return Op(L"DllConnectDevice key=" + Key(key) + L" conn=" + Key(connection));
}

// Can report the device offline from inside the disconnect, as a driver with its own thread would.
PLEXA_EXTERN_C PROC_RESULT DllDisconnectDevice(const std::wstring *key)
{
    if (State().disconnectReportsOffline) {
        // The thread works on its own copy of the key, so a null key reaches the callback as the
        // text "(null)" and not as a null pointer.
        const std::wstring id = Key(key);
        std::thread t([id] { FakeDriver_Report(&id, PRO_MSG_PROCESSOR_OFFLINE, 0, FAKE_REPORT_EVENT); });
        // The callback has finished before the disconnect is recorded or returns. A caller holding
        // a lock that its callback needs would therefore hang here.
        t.join();
    }
    return Op(L"DllDisconnectDevice key=" + Key(key));
}

PLEXA_EXTERN_C PROC_RESULT GetDeviceChannelInfo(const std::wstring *key, DeviceAbility *ability)
{
    // The same answer for every key: one input card is appended, so passing the same object twice
    // gives two.
    if (ability) {
        CARD_INFO in;
        in.slot = 1;
        in.name = L"in1";
        in.value = 2;
        ability->inputs.push_back(in);
        ability->version = L"fake 1.0";
        ability->extra = L"fake comm 2.0";
        ability->names = {L"127.0.0.9"};
    }
    return Op(L"GetDeviceChannelInfo key=" + Key(key));
}

PLEXA_EXTERN_C PROC_RESULT DllSetMore(const std::wstring *key, PROC_PARAM_MAP *params)
{
    return Op(L"DllSetMore key=" + Key(key) + L" params=" + MapText(params));
}

// The kind is recorded but doesn't select anything; every kind gets the same optionNames.
PLEXA_EXTERN_C PROC_RESULT GetOptionSupported(const std::wstring *key, const std::wstring *kind,
                                              std::list<std::wstring> *names)
{
    {
        std::lock_guard l(State().lock);
        if (names)
            names->insert(names->end(), State().optionNames.begin(), State().optionNames.end());
    }
    return Op(L"GetOptionSupported key=" + Key(key) + L" kind=" + Key(kind));
}

PLEXA_EXTERN_C PROC_RESULT GetDeviceOptionXml(const std::wstring *key, const wchar_t *address,
                                              PROC_OPTION_LIST *options, std::wstring *xml, OpStatTree *detail)
{
    if (xml)
        *xml = L"<xml_ui/>";
    // The detail names the action GetDeviceOption, but gates and scripted results for this entry
    // go by GetDeviceOptionXml, the first word of the line.
    return Op(L"GetDeviceOptionXml key=" + Key(key) + L" addr=" + (address ? address : L"(null)") + L" list=" +
                  ListText(options),
              detail, L"GetDeviceOption");
}

PLEXA_EXTERN_C PROC_RESULT GetDeviceOption(const std::wstring *key, const wchar_t *address, PROC_OPTION_LIST *options,
                                           OpStatTree *detail)
{
    // Built before FillValues, so the record shows the values as the master sent them and not the
    // scripted answers.
    std::wstring line = L"GetDeviceOption key=" + Key(key) + L" addr=" + (address ? address : L"(null)") + L" list=" +
                        ListText(options);
    FillValues(options);
    return Op(std::move(line), detail, L"GetDeviceOption");
}

// The values are only recorded. They don't go into the state's values, so a later GetDeviceOption
// doesn't return them.
PLEXA_EXTERN_C PROC_RESULT SetDeviceOption(const std::wstring *key, const wchar_t *address, PROC_OPTION_LIST *options,
                                           OpStatTree *detail)
{
    return Op(L"SetDeviceOption key=" + Key(key) + L" addr=" + (address ? address : L"(null)") + L" list=" +
                  ListText(options),
              detail, L"SetDeviceOption");
}

// The caller chooses the id and no list of windows is kept, so creating the same id twice gives
// two lines and no error of its own.
PLEXA_EXTERN_C PROC_RESULT CreateProcessorWnd(const std::wstring *key, const wchar_t *title, const PROC_RECT *rect,
                                              uint32_t flags, int32_t type, uint32_t id, PROC_PARAM_MAP *params,
                                              OpStatTree *detail)
{
    return Op(WndText(L"CreateProcessorWnd", key, title, rect, flags, type, id, params), detail, L"CreateProcessorWnd");
}

PLEXA_EXTERN_C PROC_RESULT RestoreProcessorWnd(const std::wstring *key, const wchar_t *title, const PROC_RECT *rect,
                                               uint32_t flags, int32_t type, uint32_t id, PROC_PARAM_MAP *params,
                                               OpStatTree *detail)
{
    return Op(WndText(L"RestoreProcessorWnd", key, title, rect, flags, type, id, params), detail,
              L"RestoreProcessorWnd");
}

#ifndef FAKE_NO_OPTIONAL
// Left out when FAKE_NO_OPTIONAL is defined, which gives a driver without this export.
PLEXA_EXTERN_C PROC_RESULT ReplaceProcessorWnd(const std::wstring *key, const wchar_t *title, const PROC_RECT *rect,
                                               uint32_t flags, int32_t type, uint32_t id, PROC_PARAM_MAP *params,
                                               OpStatTree *detail)
{
    return Op(WndText(L"ReplaceProcessorWnd", key, title, rect, flags, type, id, params), detail,
              L"ReplaceProcessorWnd");
}
#endif

PLEXA_EXTERN_C PROC_RESULT MoveProcessorWnd(const std::wstring *key, uint32_t id, const PROC_RECT *rect, uint32_t flags,
                                            int32_t type, PROC_PARAM_MAP *params, OpStatTree *detail)
{
    // A move has no title, so an empty one is passed to keep the shared line format; the line then
    // reads "title= rect=".
    return Op(WndText(L"MoveProcessorWnd", key, L"", rect, flags, type, id, params), detail, L"MoveProcessorWnd");
}

PLEXA_EXTERN_C PROC_RESULT CloseProcessorWnd(const std::wstring *key, uint32_t id, OpStatTree *detail,
                                             PROC_PARAM_MAP *params)
{
    return Op(L"CloseProcessorWnd key=" + Key(key) + L" id=" + std::to_wstring(id) + L" params=" + MapText(params),
              detail, L"CloseProcessorWnd");
}

// Takes no detail, so the outcome shows only in the returned result.
PLEXA_EXTERN_C PROC_RESULT CloseAllProcessorWnd(const std::wstring *key, PROC_PARAM_MAP *params)
{
    return Op(L"CloseAllProcessorWnd key=" + Key(key) + L" params=" + MapText(params));
}

namespace {
// The set makes the outputs ascending and unique: 3 and 1 give "out=1;3". A null set and an empty
// one both give "out=" with nothing after it.
std::wstring ChannelText(const wchar_t *name, const std::wstring *key, uint32_t input,
                         const std::set<uint32_t> *outputs, const PROC_OPTION_LIST *options)
{
    std::wstring outs;
    if (outputs)
        for (uint32_t o : *outputs)
            outs += (outs.empty() ? L"" : L";") + std::to_wstring(o);
    return std::wstring(name) + L" key=" + Key(key) + L" in=" + std::to_wstring(input) + L" out=" + outs + L" list=" +
           ListText(options);
}
} // namespace

// The outputs are recorded but no routing is remembered, so DllReleaseChannel accepts channels
// that were never switched.
PLEXA_EXTERN_C PROC_RESULT DllSwitchChannel(const std::wstring *key, uint32_t input, const std::set<uint32_t> *outputs,
                                            OpStatTree *detail, PROC_OPTION_LIST *options)
{
    return Op(ChannelText(L"DllSwitchChannel", key, input, outputs, options), detail, L"DllSwitchChannel");
}

PLEXA_EXTERN_C PROC_RESULT DllReleaseChannel(const std::wstring *key, uint32_t input, const std::set<uint32_t> *outputs,
                                             OpStatTree *detail, PROC_OPTION_LIST *options)
{
    return Op(ChannelText(L"DllReleaseChannel", key, input, outputs, options), detail, L"DllReleaseChannel");
}

// The flags come by pointer but are only read, and a null pointer is recorded as "(null)".
PLEXA_EXTERN_C PROC_RESULT DllSetWndProperty(const std::wstring *key, uint32_t id, uint32_t *flags, int32_t type,
                                             PROC_PARAM_MAP *params, PROC_OPTION_LIST *properties, OpStatTree *detail)
{
    return Op(L"DllSetWndProperty key=" + Key(key) + L" id=" + std::to_wstring(id) + L" flags=" +
                  (flags ? std::to_wstring(*flags) : L"(null)") + L" type=" + std::to_wstring(type) + L" params=" +
                  MapText(params) + L" list=" + ListText(properties),
              detail, L"DllSetWndProperty");
}

PLEXA_EXTERN_C PROC_RESULT DllGetWndProperty(const std::wstring *key, uint32_t id, int32_t type, PROC_PARAM_MAP *params,
                                             PROC_OPTION_LIST *properties, OpStatTree *detail)
{
    // As in GetDeviceOption, the question is written down before the scripted values replace it.
    std::wstring line = L"DllGetWndProperty key=" + Key(key) + L" id=" + std::to_wstring(id) + L" type=" +
                        std::to_wstring(type) + L" params=" + MapText(params) + L" list=" + ListText(properties);
    FillValues(properties);
    return Op(std::move(line), detail, L"DllGetWndProperty");
}

PLEXA_EXTERN_C PROC_RESULT DllGetWndPropertyXml(const std::wstring *key, uint32_t id, int32_t type,
                                                PROC_PARAM_MAP *params, std::wstring *xml, OpStatTree *detail)
{
    // The XML is set even when a failure is scripted for this entry, so the text alone doesn't
    // show success.
    if (xml)
        *xml = L"<xml_ui/>";
    return Op(L"DllGetWndPropertyXml key=" + Key(key) + L" id=" + std::to_wstring(id) + L" type=" +
                  std::to_wstring(type) + L" params=" + MapText(params),
              detail, L"DllGetWndPropertyXml");
}

// No window id here: the signal has to be identified by params, which are recorded in full.
PLEXA_EXTERN_C PROC_RESULT DllSetSignalProperty(const std::wstring *key, PROC_PARAM_MAP *params,
                                                PROC_OPTION_LIST *properties, OpStatTree *detail)
{
    return Op(L"DllSetSignalProperty key=" + Key(key) + L" params=" + MapText(params) + L" list=" +
                  ListText(properties),
              detail, L"DllSetSignalProperty");
}

PLEXA_EXTERN_C PROC_RESULT DllGetSignalProperty(const std::wstring *key, PROC_PARAM_MAP *params,
                                                PROC_OPTION_LIST *properties, OpStatTree *detail)
{
    std::wstring line =
        L"DllGetSignalProperty key=" + Key(key) + L" params=" + MapText(params) + L" list=" + ListText(properties);
    // Changes only the properties; params go back to the caller as they came.
    FillValues(properties);
    return Op(std::move(line), detail, L"DllGetSignalProperty");
}

PLEXA_EXTERN_C PROC_RESULT DllGetSignalPropertyXml(const std::wstring *key, PROC_PARAM_MAP *params, std::wstring *xml,
                                                   OpStatTree *detail)
{
    if (xml)
        *xml = L"<xml_ui/>";
    return Op(L"DllGetSignalPropertyXml key=" + Key(key) + L" params=" + MapText(params), detail,
              L"DllGetSignalPropertyXml");
}

// Takes a single option, written as oid=value without the brackets of a list.
PLEXA_EXTERN_C PROC_RESULT SetWindowOption(const std::wstring *key, uint32_t id, const DEVICE_OPTION_VALUE *option,
                                           OpStatTree *detail, PROC_PARAM_MAP *params)
{
    return Op(L"SetWindowOption key=" + Key(key) + L" id=" + std::to_wstring(id) + L" option=" +
                  (option ? option->oid + L"=" + option->value : L"(null)") + L" params=" + MapText(params),
              detail, L"SetWindowOption");
}

// Unlike GetDeviceOption this doesn't fill in scripted values; the list goes back as it came.
PLEXA_EXTERN_C PROC_RESULT GetDeviceAllOption(const std::wstring *key, const std::wstring *kind, const wchar_t *address,
                                              PROC_OPTION_LIST *options, OpStatTree *detail)
{
    return Op(L"GetDeviceAllOption key=" + Key(key) + L" kind=" + Key(kind) + L" addr=" +
                  (address ? address : L"(null)") + L" list=" + ListText(options),
              detail, L"GetDeviceAllOption");
}

#ifndef FAKE_NO_OPTIONAL
// The signal type is recorded as a plain number and has no effect on the result.
PLEXA_EXTERN_C PROC_RESULT ReleaseInport(const std::wstring *key, uint32_t input, uint32_t signalType,
                                         OpStatTree *detail, PROC_OPTION_LIST *options)
{
    return Op(L"ReleaseInport key=" + Key(key) + L" in=" + std::to_wstring(input) + L" signal=" +
                  std::to_wstring(signalType) + L" list=" + ListText(options),
              detail, L"ReleaseInport");
}

PLEXA_EXTERN_C PROC_RESULT BindInport(const std::wstring *key, PROC_PARAM_MAP *params, OpStatTree *detail)
{
    return Op(L"BindInport key=" + Key(key) + L" params=" + MapText(params), detail, L"BindInport");
}

PLEXA_EXTERN_C PROC_RESULT BindAudioInport(const std::wstring *key, PROC_PARAM_MAP *params, OpStatTree *detail)
{
    return Op(L"BindAudioInport key=" + Key(key) + L" params=" + MapText(params), detail, L"BindAudioInport");
}

PLEXA_EXTERN_C PROC_RESULT GetProcessorExtraInfo(const std::wstring *key, const PROC_OPTION_LIST *request,
                                                 PROC_PARAM_MAP *answer)
{
    // The map the master hands in is part of the question (the LED-output
    // query names its system there); keys it holds take the test's values.
    std::wstring line = L"GetProcessorExtraInfo key=" + Key(key) + L" list=" + ListText(request);
    // An empty map is left out of the line, so "answer=" appears only when the master put
    // something in.
    if (answer && !answer->empty()) {
        // Added before the loop changes the map. With a=1 handed in and a scripted as 9, the line
        // says {a=1} and the caller gets a=9.
        line += L" answer=" + MapText(answer);
        std::lock_guard l(State().lock);
        for (auto &[k, v] : *answer)
            if (auto it = State().values.find(k); it != State().values.end())
                v = it->second;
    }
    // Set last and for an empty map too, so it replaces any scripted value for HostIp.
    if (answer)
        (*answer)[L"HostIp"] = L"10.0.0.9";
    return Op(line);
}

PLEXA_EXTERN_C PROC_RESULT ModePreview(const std::wstring *key, PROC_PARAM_MAP *params, OpStatTree *detail)
{
    return Op(L"ModePreview key=" + Key(key) + L" params=" + MapText(params), detail, L"ModePreview");
}

// The ids are joined with semicolons in list order, and the echo text is the same whatever is
// asked.
PLEXA_EXTERN_C PROC_RESULT SetEchoPosInfo(const std::wstring *key, int32_t echoParam,
                                          const std::list<std::wstring> *ids, std::wstring *echo, OpStatTree *detail)
{
    std::wstring idText;
    if (ids)
        for (const auto &i : *ids)
            idText += (idText.empty() ? L"" : L";") + i;
    if (echo)
        *echo = L"echo";
    return Op(L"SetEchoPosInfo key=" + Key(key) + L" echo=" + std::to_wstring(echoParam) + L" ids=" + idText, detail,
              L"SetEchoPosInfo");
}
#endif

PLEXA_EXTERN_C bool DllIsProcOnline(const std::wstring *key)
{
    // The result is dropped, so a scripted failure doesn't make the device look offline; the
    // delay, the gate and the record still apply.
    Op(L"DllIsProcOnline key=" + Key(key));
    return true;
}

#ifndef FAKE_NO_SEATLIST
// Has a switch of its own, so a build can lack just this entry and keep the other optional ones.
PLEXA_EXTERN_C PROC_RESULT QuerySeatList(const std::wstring *key, std::list<WorkspaceInfo> *)
{
    return Op(L"QuerySeatList key=" + Key(key));
}
#endif

// The list is not touched, so the caller finds in it only what it put there.
PLEXA_EXTERN_C PROC_RESULT GetSeatBoxInfoList(const std::wstring *key, std::list<DeviceNodeInfo> *)
{
    return Op(L"GetSeatBoxInfoList key=" + Key(key));
}

// Only the number of seats is recorded, and a null list counts as 0 just like an empty one.
PLEXA_EXTERN_C PROC_RESULT AddSeat(const std::wstring *key, std::list<WorkspaceInfo> *seats)
{
    return Op(L"AddSeat key=" + Key(key) + L" n=" + std::to_wstring(seats ? seats->size() : 0));
}

PLEXA_EXTERN_C PROC_RESULT SetSeat(const std::wstring *key, std::list<WorkspaceInfo> *seats)
{
    return Op(L"SetSeat key=" + Key(key) + L" n=" + std::to_wstring(seats ? seats->size() : 0));
}

// The ids themselves don't appear in the line: deleting 4 and 7 reads "n=2".
PLEXA_EXTERN_C PROC_RESULT DeleteSeat(const std::wstring *key, std::list<int32_t> *ids)
{
    return Op(L"DeleteSeat key=" + Key(key) + L" n=" + std::to_wstring(ids ? ids->size() : 0));
}
