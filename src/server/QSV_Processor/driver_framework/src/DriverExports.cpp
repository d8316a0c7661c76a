// The exports of a framework driver: each builds one command through the
// manager and copies the reply back. Compiled into every driver library
// (plexa_processor_driver in this folder's CMakeLists); no exception crosses.
#include <QSV_DriverFramework/CommandBuilders.h>
#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_DriverFramework/DriverManager.h>

#include <platform/export.h>

#include <algorithm>

using namespace drvfw;

// The wait after a connect made for the online-system query.
#ifndef DRVFW_WAIT_AFTER_CONNECT_MS
#define DRVFW_WAIT_AFTER_CONNECT_MS 500
#endif

namespace {

// Translates the host's exported calls into work for the driver manager. Window, setting and query
// exports give the manager's Run two closures: one fills a command from the arguments and the
// processor's state, the other copies the reply to the caller's pointers. Connects, disconnects
// and batches go to the manager directly. Guard turns an exception into a status, and null
// pointers from the host are replaced or skipped before use. In the closures, the order of the Add
// and Set calls settles whether the caller's map or the export's own argument reaches the model.
constexpr PROC_RESULT kOk = MakeDriverResult(kProcStatusOk);
constexpr PROC_RESULT kNotSupported = MakeDriverResult(kProcStatusNotSupported);
constexpr PROC_RESULT kBadConnection = MakeDriverResult(kProcStatusBadConnString);

// Labels the caller's record before the command runs. CopyReply later assigns the reply's status
// over the whole record and does not merge the two.
void Name(OpStatTree *detail, const wchar_t *name)
{
    if (detail) {
        detail->action = name;
        detail->type = 4102;
    }
}

// Runs the body and answers an exception of whatever type with the "not supported" result, so the
// host sees the same status as for a command the model does not know. Output written before the
// throw stays written.
template <class F> PROC_RESULT Guard(F &&f)
{
    try {
        return f();
    } catch (...) {
        return kNotSupported;
    }
}

std::wstring Text(const wchar_t *s) { return s ? std::wstring(s) : std::wstring(); }
const std::wstring &Key(const std::wstring *key)
{
    // Static because a reference is returned: it must outlive this call. A null key is thereby
    // looked up as the empty key.
    static const std::wstring empty;
    return key ? *key : empty;
}

// The reply's result record, values and text over the caller's (those given),
// whatever Execute answered.
auto CopyReply(OpStatTree *detail, PROC_OPTION_LIST *options = nullptr, std::wstring *xml = nullptr)
{
    // The pointers are captured by value and the objects behind them belong to the caller, so the
    // closure may run only while the export is still active. The result argument is ignored on
    // purpose of the contract above: a failed command also delivers its status and whatever values
    // it filled.
    return [detail, options, xml](ProcessorReply &reply, PROC_RESULT) {
        if (detail)
            *detail = reply.status;
        // Assignment, not merging: an empty reply list empties the caller's list.
        if (options)
            *options = reply.options;
        if (xml)
            *xml = reply.text;
    };
}

// Shared body of creating and restoring a window; the two differ in the command name and the label
// in the detail record.
PROC_RESULT Window(const wchar_t *command, const std::wstring *key, const wchar_t *title, const PROC_RECT *rect,
                   uint32_t flags, int32_t type, uint32_t id, PROC_PARAM_MAP *params, OpStatTree *detail)
{
    // The first letter picks the label: "OPENWINDOW" gives "CreateProcessorWnd", and
    // "RESTOREWINDOW" gives the other. A further command passed to this helper would need its own
    // case here.
    Name(detail, command[0] == L'O' ? L"CreateProcessorWnd" : L"RestoreProcessorWnd");
    return CDriverManager::GetInstance()->Run(
        Key(key), detail,
        [&](CProcessorBase &p, ProcessorCommand &c) {
            c.kind = 1;
            c.names.push_back(command);
            // The copy must come first. The rectangle, id, type and flags below are only added, so
            // entries of the caller beat the arguments: with "WinID" = "7" in the map and id 12,
            // the model receives "7". Working on a copy also leaves the caller's map unchanged.
            if (params)
                c.params = *params;
            // Replaces a "Title" from the map, even by an empty text when the title is null.
            SetParam(c.params, L"Title", Text(title));
            if (rect)
                AddRectangle(c.params, *rect);
            AddParam(c.params, L"WinID", shared::DecimalText16(id));
            AddWindowType(c.params, type);
            AddStyleFlags(c.params, flags);
            // Comes after the copy so that a "SysId" carried in the map gives way to the
            // processor's, or to the caller's "systemId".
            SetSystem(c.params, p, params);
        },
        CopyReply(detail));
}

// Shared body of switching and releasing. Input 4 with outputs {12, 3} is sent as "4" and "3;12".
PROC_RESULT Channel(const wchar_t *command, const std::wstring *key, uint32_t input, const std::set<uint32_t> *outputs,
                    OpStatTree *detail)
{
    return CDriverManager::GetInstance()->Run(
        Key(key), detail,
        [&](CProcessorBase &, ProcessorCommand &c) {
            c.kind = 3;
            c.names.push_back(command);
            SetParam(c.params, L"InputChannel", shared::DecimalText16(input));
            // A null set and an empty set look the same to the model: the key is present with an
            // empty text.
            SetParam(c.params, L"OutputChannel", outputs ? JoinChannels(*outputs) : std::wstring());
        },
        CopyReply(detail));
}

} // namespace

PLEXA_EXTERN_C PROC_RESULT DllProcessorSDKInit(AllocDriverWndID alloc, OnProcessorSdkMsg onMessage)
{
    return Guard([&] {
        CDriverManager::GetInstance()->SetCallbacks(alloc, onMessage);
        return kOk;
    });
}

PLEXA_EXTERN_C PROC_RESULT DllProcessorSDKUninit()
{
    return Guard([] {
        // Registered processors last as long as the manager, so after this a key has to be
        // connected again before commands can reach it.
        CDriverManager::Destroy();
        return kOk;
    });
}

PLEXA_EXTERN_C PROC_RESULT BeginBatch()
{
    // The batch belongs to the calling thread: the commands and the matching EndBatch must come
    // from the same thread to count as part of it.
    return Guard([] { return CDriverManager::GetInstance()->BeginBatch(); });
}

// The two integers are not used by these drivers.
PLEXA_EXTERN_C PROC_RESULT EndBatch(int32_t, int32_t)
{
    // The answer matters: commands gathered in the batch were answered before their bytes left,
    // and a write that failed afterwards is reported only by the outermost end.
    return Guard([] { return CDriverManager::GetInstance()->EndBatch(); });
}

PLEXA_EXTERN_C PROC_RESULT EnumProcessorModel(std::list<std::wstring> *models)
{
    // Without a list there is nothing to fill, so the manager is not asked and the answer is
    // success.
    return Guard([&] { return models ? CDriverManager::GetInstance()->EnumModel(*models) : kOk; });
}

PLEXA_EXTERN_C PROC_RESULT EnumProOnlineSystem(const std::wstring *connection, std::list<PRO_ONLINESYS> *systems)
{
    return Guard([&] {
        ConnectionString c;
        // The null test must stand before the parse, which dereferences the pointer. Both failures
        // answer before the manager is involved.
        if (!connection || !ParseConnectionString(*connection, c))
            return kBadConnection;
        // Takes the place of a null list, since the manager needs a reference. The query still
        // runs and its status is returned.
        std::list<PRO_ONLINESYS> scratch;
        return CDriverManager::GetInstance()->EnumOnlineSystem(c, systems ? *systems : scratch,
                                                                DRVFW_WAIT_AFTER_CONNECT_MS);
    });
}

PLEXA_EXTERN_C PROC_RESULT DllConnectDevice(const std::wstring *key, const std::wstring *connection)
{
    return Guard([&] {
        ConnectionString c;
        // A text that cannot be parsed is refused here, so the processor registered under the key
        // is left alone.
        if (!connection || !ParseConnectionString(*connection, c))
            return kBadConnection;
        // Parsing has already separated the login and the options; the key only names the
        // processor for later calls.
        return CDriverManager::GetInstance()->Connect(Key(key), c);
    });
}

PLEXA_EXTERN_C PROC_RESULT DllDisconnectDevice(const std::wstring *key)
{
    // Ends the connection but not the registration, so later calls with this key still find the
    // processor.
    return Guard([&] { return CDriverManager::GetInstance()->Disconnect(Key(key)); });
}

PLEXA_EXTERN_C PROC_RESULT GetDeviceChannelInfo(const std::wstring *key, DeviceAbility *ability)
{
    return Guard([&] {
        // No detail record exists in this export, so the returned result is the only report of a
        // failure.
        return CDriverManager::GetInstance()->Run(
            Key(key), nullptr,
            [](CProcessorBase &, ProcessorCommand &c) {
                c.kind = 2;
                c.names.push_back(L"GETDEVICEABILITY");
            },
            [&](ProcessorReply &reply, PROC_RESULT r) {
                // Unlike CopyReply, this copies on success only: after a failure the caller's
                // record keeps its former content rather than a default one.
                if (ability && ProcResultStatus(r) == 0)
                    *ability = reply.ability;
            });
    });
}

PLEXA_EXTERN_C PROC_RESULT DllSetMore(const std::wstring *key, PROC_PARAM_MAP *params)
{
    return Guard([&] {
        // The empty copy function means that nothing of the reply reaches the caller; only the
        // result does. The map is input, although its pointer is not const.
        return CDriverManager::GetInstance()->Run(Key(key), nullptr,
                                                  [&](CProcessorBase &, ProcessorCommand &c) {
                                                      c.kind = 2;
                                                      c.names.push_back(L"SET_MORE");
                                                      if (params)
                                                          c.params = *params;
                                                  },
                                                  {});
    });
}

// The unnamed second text is accepted for the signature and has no influence on the names
// returned.
PLEXA_EXTERN_C PROC_RESULT GetOptionSupported(const std::wstring *key, const std::wstring *,
                                              std::list<std::wstring> *names)
{
    return Guard([&] {
        // Stands in for a null list, so the caller can still learn from the status whether the key
        // is registered.
        std::list<std::wstring> scratch;
        return CDriverManager::GetInstance()->GetOptionSupported(Key(key), names ? *names : scratch);
    });
}

// Asks for the option description as text. The option list is input only; the answer arrives in
// the text and the detail record.
PLEXA_EXTERN_C PROC_RESULT GetDeviceOptionXml(const std::wstring *key, const wchar_t *address,
                                              PROC_OPTION_LIST *options, std::wstring *xml, OpStatTree *detail)
{
    Name(detail, L"GetDeviceOption");
    return Guard([&] {
        return CDriverManager::GetInstance()->Run(
            Key(key), detail,
            [&](CProcessorBase &p, ProcessorCommand &c) {
                c.kind = 3;
                c.names.push_back(L"CMD_STR_GETDEVICEOPTIONXML");
                // Set before the items are added, so an item named "DeviceIp" or "SysId" cannot
                // displace the export's own value. An item "systemId" is passed on under that name
                // and does not change "SysId".
                SetDeviceAddress(c.params, p, Text(address));
                SetParam(c.params, L"SysId", p.GetSysId());
                if (options)
                    AddOptionItems(c.params, *options);
            },
            CopyReply(detail, nullptr, xml));
    });
}

// The model reads the named options from the processor ("GETDEVICEOPTION");
// the values it read fill the caller's items of the same name (or are
// appended). A model that cannot read them answers "not supported".
PLEXA_EXTERN_C PROC_RESULT GetDeviceOption(const std::wstring *key, const wchar_t *address, PROC_OPTION_LIST *options,
                                           OpStatTree *detail)
{
    Name(detail, L"GetDeviceOption");
    return Guard([&] {
        return CDriverManager::GetInstance()->Run(
            Key(key), detail,
            [&](CProcessorBase &p, ProcessorCommand &c) {
                c.kind = 3;
                c.names.push_back(L"GETDEVICEOPTION");
                // Here the items go in first and the address replaces them afterwards, so the
                // address wins as well. For an address without four pieces only "DeviceIp" is
                // replaced, and an item such as "SlotId" remains.
                if (options)
                    AddOptionItems(c.params, *options);
                SetDeviceAddress(c.params, p, Text(address));
                // The default system, to be replaced by a "systemId" item; it must therefore be
                // set before the loop.
                SetParam(c.params, L"SysId", p.GetSysId());
                if (options)
                    for (const auto &o : *options)
                        if (o.oid == L"systemId") {
                            SetParam(c.params, L"SysId", o.value);
                            // The first "systemId" in the list counts; later ones are ignored.
                            break;
                        }
            },
            [detail, options](ProcessorReply &reply, PROC_RESULT) {
                // The status is copied before the test for a list, so a call without options still
                // gets its detail.
                if (detail)
                    *detail = reply.status;
                if (!options)
                    return;
                // Merges into the caller's list and does not replace it. With a and b in the list
                // and b = "5", c = "1" read, a keeps its value, b becomes "5" and c is appended.
                // If the reply names an option twice, the later value remains.
                for (const auto &read : reply.options) {
                    // Searched afresh for every value read, because the append below may have
                    // changed the list since the last search.
                    auto it = std::find_if(options->begin(), options->end(),
                                           [&](const DEVICE_OPTION_VALUE &o) { return o.oid == read.oid; });
                    if (it != options->end())
                        it->value = read.value;
                    else
                        options->push_back(read);
                }
            });
    });
}

PLEXA_EXTERN_C PROC_RESULT SetDeviceOption(const std::wstring *key, const wchar_t *address, PROC_OPTION_LIST *options,
                                           OpStatTree *detail)
{
    Name(detail, L"SetDeviceOption");
    return Guard([&] {
        return CDriverManager::GetInstance()->Run(
            Key(key), detail,
            [&](CProcessorBase &p, ProcessorCommand &c) {
                c.kind = 1;
                c.names.push_back(L"SETDEVICEOPTION");
                // Items become parameters under their own names. Of two items with the same name
                // the first is sent, since adding keeps what is there.
                if (options)
                    AddOptionItems(c.params, *options);
                // Replaces items that carry the address keys, so the target device follows the
                // address argument.
                SetDeviceAddress(c.params, p, Text(address));
                // Only a "systemId" item sets "SysId" here. Without one the processor's own id is
                // not filled in, which differs from GetDeviceOption.
                if (options)
                    for (const auto &o : *options)
                        if (o.oid == L"systemId") {
                            SetParam(c.params, L"SysId", o.value);
                            break;
                        }
            },
            CopyReply(detail));
    });
}

PLEXA_EXTERN_C PROC_RESULT CreateProcessorWnd(const std::wstring *key, const wchar_t *title, const PROC_RECT *rect,
                                              uint32_t flags, int32_t type, uint32_t id, PROC_PARAM_MAP *params,
                                              OpStatTree *detail)
{
    // The command name is also what selects the label of the detail record.
    return Guard([&] { return Window(L"OPENWINDOW", key, title, rect, flags, type, id, params, detail); });
}

PLEXA_EXTERN_C PROC_RESULT RestoreProcessorWnd(const std::wstring *key, const wchar_t *title, const PROC_RECT *rect,
                                               uint32_t flags, int32_t type, uint32_t id, PROC_PARAM_MAP *params,
                                               OpStatTree *detail)
{
    return Guard([&] { return Window(L"RESTOREWINDOW", key, title, rect, flags, type, id, params, detail); });
}

PLEXA_EXTERN_C PROC_RESULT MoveProcessorWnd(const std::wstring *key, uint32_t id, const PROC_RECT *rect, uint32_t flags,
                                            int32_t type, PROC_PARAM_MAP *params, OpStatTree *detail)
{
    Name(detail, L"MoveProcessorWnd");
    return Guard([&] {
        return CDriverManager::GetInstance()->Run(
            Key(key), detail,
            [&](CProcessorBase &p, ProcessorCommand &c) {
                c.kind = 1;
                c.names.push_back(L"MOVEWINDOW");
                // As when a window is created, the caller's entries go in first and beat the
                // arguments that are only added below. No title is set for a move.
                if (params)
                    c.params = *params;
                // Without a rectangle no position is added, and the model sees one only if the
                // caller's map holds it.
                if (rect)
                    AddRectangle(c.params, *rect);
                AddParam(c.params, L"WinID", shared::DecimalText16(id));
                AddStyleFlags(c.params, flags);
                AddWindowType(c.params, type);
                // Last, so that it replaces a "SysId" copied from the map.
                SetSystem(c.params, p, params);
            },
            CopyReply(detail));
    });
}

// The map is not read by these drivers.
PLEXA_EXTERN_C PROC_RESULT CloseProcessorWnd(const std::wstring *key, uint32_t id, OpStatTree *detail, PROC_PARAM_MAP *)
{
    Name(detail, L"CloseProcessorWnd");
    return Guard([&] {
        return CDriverManager::GetInstance()->Run(
            Key(key), detail,
            [&](CProcessorBase &p, ProcessorCommand &c) {
                c.kind = 1;
                c.names.push_back(L"CLOSEWINDOW");
                AddParam(c.params, L"WinID", shared::DecimalText16(id));
                // The system is the processor's own; a "systemId" in the caller's map has no
                // effect on a close.
                SetParam(c.params, L"SysId", p.GetSysId());
            },
            CopyReply(detail));
    });
}

PLEXA_EXTERN_C PROC_RESULT CloseAllProcessorWnd(const std::wstring *key, PROC_PARAM_MAP *params)
{
    return Guard([&] {
        return CDriverManager::GetInstance()->Run(Key(key), nullptr,
                                                  [&](CProcessorBase &p, ProcessorCommand &c) {
                                                      c.kind = 1;
                                                      c.names.push_back(L"CLOSEALLWINDOW");
                                                      // Of the caller's map only "systemId" is used; its
                                                      // other entries are not forwarded to the model. A
                                                      // null map selects the processor's own system.
                                                      SetSystem(c.params, p, params);
                                                  },
                                                  {});
    });
}

PLEXA_EXTERN_C PROC_RESULT DllEnumWindows(const std::wstring *key, PROC_OPTION_LIST *options,
                                          std::list<ProcessorWindow> *windows)
{
    return Guard([&] {
        return CDriverManager::GetInstance()->Run(
            Key(key), nullptr,
            [&](CProcessorBase &p, ProcessorCommand &c) {
                c.kind = 2;
                c.names.push_back(L"ENUMWINDOWS");
                // The items narrow or extend the query as far as the model reads them; they are
                // not written back.
                if (options)
                    AddOptionItems(c.params, *options);
                // Set after the items, so an item named "SysId" gives way to the processor's id.
                SetParam(c.params, L"SysId", p.GetSysId());
            },
            [&](ProcessorReply &reply, PROC_RESULT r) {
                // Copied on success only. A failed query leaves the caller's list untouched, so it
                // cannot be mistaken for a wall without windows.
                if (windows && ProcResultStatus(r) == 0)
                    *windows = reply.windows;
            });
    });
}

PLEXA_EXTERN_C PROC_RESULT DllSwitchChannel(const std::wstring *key, uint32_t input, const std::set<uint32_t> *outputs,
                                            OpStatTree *detail, PROC_OPTION_LIST *)
{
    // The unnamed option list is not forwarded; input, outputs and the command name make up the
    // whole command.
    return Guard([&] { return Channel(L"SWITCHCHANNEL", key, input, outputs, detail); });
}

PLEXA_EXTERN_C PROC_RESULT DllReleaseChannel(const std::wstring *key, uint32_t input, const std::set<uint32_t> *outputs,
                                             OpStatTree *detail, PROC_OPTION_LIST *)
{
    // Sends the same parameters as a switch, so the model tells the two apart by name alone.
    return Guard([&] { return Channel(L"RELEASECHANNEL", key, input, outputs, detail); });
}

// Not supported by these drivers: nothing is sent.
PLEXA_EXTERN_C PROC_RESULT DllSetWndProperty(const std::wstring *, uint32_t, uint32_t *, int32_t, PROC_PARAM_MAP *,
                                             PROC_OPTION_LIST *, OpStatTree *detail)
{
    // The record is labelled although nothing runs. The key is not looked up either, so a
    // registered and an unknown processor get the same answer.
    Name(detail, L"DllSetWndProperty");
    return kNotSupported;
}

namespace {
// Shared body of the two window property queries. The value query passes kind 1 and a list to
// fill, the XML query kind 3 and a text; the output that is not wanted is null and CopyReply skips
// it.
PROC_RESULT WindowQuery(const wchar_t *name, const wchar_t *command, int32_t kind, const std::wstring *key, uint32_t id,
                        int32_t type, PROC_PARAM_MAP *params, PROC_OPTION_LIST *properties, std::wstring *xml,
                        OpStatTree *detail)
{
    Name(detail, name);
    return CDriverManager::GetInstance()->Run(
        Key(key), detail,
        [&](CProcessorBase &p, ProcessorCommand &c) {
            c.kind = kind;
            c.names.push_back(command);
            // Copied before the adds, so a "WinID" or "WinType" in the map takes precedence over
            // the arguments.
            if (params)
                c.params = *params;
            AddParam(c.params, L"WinID", shared::DecimalText16(id));
            AddWindowType(c.params, type);
            SetSystem(c.params, p, params);
        },
        CopyReply(detail, properties, xml));
}

// Shared body of setting and reading signal properties. "in" becomes command parameters and "out"
// receives reply values; a caller passes its list as one or the other, which settles the
// direction.
PROC_RESULT SignalQuery(const wchar_t *name, const wchar_t *command, int32_t kind, const std::wstring *key,
                        PROC_PARAM_MAP *params, PROC_OPTION_LIST *in, PROC_OPTION_LIST *out, std::wstring *xml,
                        OpStatTree *detail)
{
    Name(detail, name);
    return CDriverManager::GetInstance()->Run(
        Key(key), detail,
        [&](CProcessorBase &p, ProcessorCommand &c) {
            c.kind = kind;
            c.names.push_back(command);
            if (params)
                c.params = *params;
            // Items only fill gaps in the copied map: with "Red" = "1" in the map and "Red" = "2"
            // in the list, "1" is sent.
            if (in)
                AddOptionItems(c.params, *in);
            // Replaces a "SysId" from the map or the list. A "systemId" is not consulted here,
            // unlike in WindowQuery.
            SetParam(c.params, L"SysId", p.GetSysId());
        },
        CopyReply(detail, out, xml));
}
} // namespace

PLEXA_EXTERN_C PROC_RESULT DllGetWndProperty(const std::wstring *key, uint32_t id, int32_t type, PROC_PARAM_MAP *params,
                                             PROC_OPTION_LIST *properties, OpStatTree *detail)
{
    return Guard([&] {
        // The list is output: its items on entry are not sent, and the reply's values replace
        // them.
        return WindowQuery(L"DllGetWndProperty", L"GETWINDOWPROPERTY", 1, key, id, type, params, properties, nullptr,
                           detail);
    });
}

PLEXA_EXTERN_C PROC_RESULT DllGetWndPropertyXml(const std::wstring *key, uint32_t id, int32_t type,
                                                PROC_PARAM_MAP *params, std::wstring *xml, OpStatTree *detail)
{
    return Guard([&] {
        // The null list keeps CopyReply from copying option values; only the text and the status
        // come back.
        return WindowQuery(L"DllGetWndPropertyXml", L"GETWINDOWPROPERTYXML", 3, key, id, type, params, nullptr, xml,
                           detail);
    });
}

PLEXA_EXTERN_C PROC_RESULT DllSetSignalProperty(const std::wstring *key, PROC_PARAM_MAP *params,
                                                PROC_OPTION_LIST *properties, OpStatTree *detail)
{
    return Guard([&] {
        // The list is passed as "in", so the properties are sent and the caller's list is not
        // changed by the reply.
        return SignalQuery(L"DllSetSignalProperty", L"SETSIGNALPROPERTY", 1, key, params, properties, nullptr, nullptr,
                           detail);
    });
}

PLEXA_EXTERN_C PROC_RESULT DllGetSignalProperty(const std::wstring *key, PROC_PARAM_MAP *params,
                                                PROC_OPTION_LIST *properties, OpStatTree *detail)
{
    return Guard([&] {
        // The same list argument goes to "out" here: what it held on entry does not reach the
        // model and is overwritten.
        return SignalQuery(L"DllGetSignalProperty", L"GETSIGNALPROPERTY", 1, key, params, nullptr, properties, nullptr,
                           detail);
    });
}

PLEXA_EXTERN_C PROC_RESULT DllGetSignalPropertyXml(const std::wstring *key, PROC_PARAM_MAP *params, std::wstring *xml,
                                                   OpStatTree *detail)
{
    return Guard([&] {
        // The signal is described by the map alone, as both list arguments are null.
        return SignalQuery(L"DllGetSignalPropertyXml", L"GETSIGNALPROPERTYXML", 3, key, params, nullptr, nullptr, xml,
                           detail);
    });
}

PLEXA_EXTERN_C PROC_RESULT SetWindowOption(const std::wstring *key, uint32_t id, const DEVICE_OPTION_VALUE *option,
                                           OpStatTree *detail, PROC_PARAM_MAP *params)
{
    Name(detail, L"SetWindowOption");
    return Guard([&] {
        return CDriverManager::GetInstance()->Run(
            Key(key), detail,
            [&](CProcessorBase &p, ProcessorCommand &c) {
                c.kind = 1;
                c.names.push_back(L"SETWINDOWOPTION");
                AddParam(c.params, L"WinID", shared::DecimalText16(id));
                if (option) {
                    // The option travels under its own name, and an existing parameter of that
                    // name is replaced.
                    SetParam(c.params, option->oid, option->value);
                    // The value is also read as a number of style flags. "0x9" turns bShow and
                    // bTopMost to "true"; a text without leading digits reads 0 and gives nine
                    // times "false"; "-1" has the top bit set and adds no flags.
                    AddStyleFlags(c.params, ParseNumberText(option->value));
                }
                // The caller's map serves only for its "systemId"; other entries are not
                // forwarded.
                SetSystem(c.params, p, params);
            },
            CopyReply(detail));
    });
}

// Reads the options of one kind from a device. The list is output only and is replaced by the
// reply, also when the command failed.
PLEXA_EXTERN_C PROC_RESULT GetDeviceAllOption(const std::wstring *key, const std::wstring *kind, const wchar_t *address,
                                              PROC_OPTION_LIST *options, OpStatTree *detail)
{
    Name(detail, L"GetDeviceAllOption");
    return Guard([&] {
        return CDriverManager::GetInstance()->Run(
            Key(key), detail,
            [&](CProcessorBase &p, ProcessorCommand &c) {
                c.kind = 1;
                c.names.push_back(L"GETDEVICEALLOPTION");
                SetDeviceAddress(c.params, p, Text(address));
                SetParam(c.params, L"SysId", p.GetSysId());
                // A null kind is sent as an empty text, so the key is present for the model in
                // either case.
                SetParam(c.params, L"OptionType", kind ? *kind : std::wstring());
            },
            CopyReply(detail, options));
    });
}

PLEXA_EXTERN_C bool DllIsProcOnline(const std::wstring *key)
{
    // Guard returns a PROC_RESULT and does not fit a bool export, hence the separate try. An
    // exception reads as offline.
    try {
        return CDriverManager::GetInstance()->IsOnline(Key(key));
    } catch (...) {
        return false;
    }
}

#ifdef DRVFW_SEAT_EXPORTS
// Seats are the processor's workspaces. The processor is found by its exact
// key, like every other export; an unknown key answers {0x80000000, 0x20001}
// and the model logs in again when its login was lost.
namespace {
// Shared body of the seat exports. "in" fills the reply before Execute, which is how lists reach
// the model; "out" copies lists from it afterwards. A query passes only "out", a change only "in".
PROC_RESULT Seat(const std::wstring *key, const wchar_t *command, const std::function<void(ProcessorReply &)> &in,
                 const std::function<void(ProcessorReply &)> &out)
{
    return Guard([&] {
        // Asked first because Run would answer an unregistered key with status 4099.
        if (!CDriverManager::GetInstance()->Find(Key(key)))
            return kNotSupported;
        return CDriverManager::GetInstance()->Run(
            Key(key), nullptr,
            [&](CProcessorBase &, ProcessorCommand &c) {
                c.kind = 1;
                c.names.push_back(command);
            },
            [&](ProcessorReply &reply, PROC_RESULT r) {
                // The test for "out" is needed: the change commands pass an empty function, and
                // calling one throws. A failed query leaves the caller's list as it was.
                if (out && ProcResultStatus(r) == 0)
                    out(reply);
            },
            in);
    });
}
} // namespace

PLEXA_EXTERN_C PROC_RESULT QuerySeatList(const std::wstring *key, std::list<WorkspaceInfo> *seats)
{
    // Capturing the pointer by reference works because Seat runs the closure before it returns.
    return Seat(key, L"QUERYSEATLIST", {}, [&](ProcessorReply &r) {
        if (seats)
            *seats = r.workspaces;
    });
}
PLEXA_EXTERN_C PROC_RESULT GetSeatBoxInfoList(const std::wstring *key, std::list<DeviceNodeInfo> *boxes)
{
    // The nodes travel in their own reply list, separate from the workspaces of QuerySeatList.
    return Seat(key, L"GETSEATBOXINFOLIST", {}, [&](ProcessorReply &r) {
        if (boxes)
            *boxes = r.deviceNodes;
    });
}
PLEXA_EXTERN_C PROC_RESULT AddSeat(const std::wstring *key, std::list<WorkspaceInfo> *seats)
{
    return Seat(
        key, L"ADDSEATLIST",
        [&](ProcessorReply &r) {
            // The seats go in through the reply because a command carries only texts. They are
            // copied, so the caller's list stays unchanged; a null pointer leaves the model an
            // empty list.
            if (seats)
                r.workspaces = *seats;
        },
        {});
}
PLEXA_EXTERN_C PROC_RESULT SetSeat(const std::wstring *key, std::list<WorkspaceInfo> *seats)
{
    // Hands over the list as AddSeat does; the command name alone tells the model to change seats
    // instead of adding them.
    return Seat(
        key, L"SETSEATLIST",
        [&](ProcessorReply &r) {
            if (seats)
                r.workspaces = *seats;
        },
        {});
}
PLEXA_EXTERN_C PROC_RESULT DeleteSeat(const std::wstring *key, std::list<int32_t> *ids)
{
    return Seat(
        key, L"DELETESEATLIST",
        [&](ProcessorReply &r) {
            // Deleting needs only ids, so they go into the reply's id list and the workspaces stay
            // empty.
            if (ids)
                r.workspaceIds = *ids;
        },
        {});
}
#else
// A driver without seats can neither list nor change them: an empty list
// would claim the processor has none.
PLEXA_EXTERN_C PROC_RESULT QuerySeatList(const std::wstring *, std::list<WorkspaceInfo> *) { return kNotSupported; }
PLEXA_EXTERN_C PROC_RESULT GetSeatBoxInfoList(const std::wstring *, std::list<DeviceNodeInfo> *)
{
    // The caller's list is not touched, so the status is what tells the host that there is nothing
    // to read.
    return kNotSupported;
}
// The exports exist with the same signatures in both builds, so a host can call them on a driver
// of either sort and decide by the status.
PLEXA_EXTERN_C PROC_RESULT AddSeat(const std::wstring *, std::list<WorkspaceInfo> *) { return kNotSupported; }
PLEXA_EXTERN_C PROC_RESULT SetSeat(const std::wstring *, std::list<WorkspaceInfo> *) { return kNotSupported; }
PLEXA_EXTERN_C PROC_RESULT DeleteSeat(const std::wstring *, std::list<int32_t> *) { return kNotSupported; }
#endif
