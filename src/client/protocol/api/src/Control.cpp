// Device online status and wall status; processor power, main/backup
// switching and power distribution units; wall mirrors, PTZ and central
// control; signal previews and echo streams.
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>

#include "Exchange_p.h"
#include "Internal_p.h"
#include "Values_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <cwctype>

using namespace plexa::protocol;
using namespace plexa::protocol::api;

namespace {

// "true" or "1" in any letter case sets the flag, any other text clears it;
// an element without text leaves it.
void ReadFlag(XNode e, const char *name, bool &flag)
{
    pugi::xml_text t = e.child(name).text();
    if (!t)
        return;
    std::wstring v = W(t.get());
    for (auto &c : v)
        c = wchar_t(std::towlower(wint_t(c)));
    flag = v == L"true" || v == L"1";
}

void ReadOnlineStatus(XNode item, DEVICE_ONLINESTATUS &d) { xml_read_device_online_status(item, d); }

std::uint64_t OnlineStatus(std::uint32_t code, const std::function<void(XNode)> &write,
                           std::list<DEVICE_ONLINESTATUS> *result, std::wstring *end, std::uint32_t timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    if (!result)
        return kArgumentRefused;
    RequestSpec r;
    r.code = code;
    r.timeoutMs = timeoutMs;
    r.end = end;
    return Exchange(
        r, [&](Node &root) { write(Record(root)); },
        [&](Node &root) {
            result->clear();
            ReadItems(ReplyRecord(root), *result, ReadOnlineStatus);
        });
}

void ReadStates(XNode record, std::list<std::int32_t> &states)
{
    states.clear();
    ReadItems(record, states, [](XNode i, std::int32_t &s) { ReadAttrI32(i, "ProcState", s); });
}

void WritePowerItem(XNode e, const PROC_POWER_PARAM &p)
{
    AttrText(e, "oid", p.oid);
    AttrText(e, "model", p.model);
    WriteText(e, "action", ControlProcPowerAction2str(p.action));
}

std::uint64_t PowerUnitRequest(std::uint32_t code, const PROC_POWER_PARAM &unit, std::list<std::int32_t> &states,
                               std::wstring *end, std::uint32_t timeoutMs)
{
    RequestSpec r;
    r.code = code;
    r.timeoutMs = timeoutMs;
    r.end = end;
    return Exchange(
        r, [&](Node &root) { WritePowerItem(Record(root), unit); },
        [&](Node &root) { ReadStates(ReplyRecord(root), states); });
}

std::uint64_t NoRecords(std::uint32_t code, std::uint32_t timeoutMs, std::wstring *end,
                        const std::function<void(XNode)> &write)
{
    RequestSpec r;
    r.code = code;
    r.timeoutMs = timeoutMs;
    r.end = end;
    return Exchange(r, [&](Node &root) { write(Record(root)); }, {});
}

void WriteCentralList(XNode state, const char *name, const std::vector<CENTRAL_CONTROL_CMD> &list,
                      const wchar_t *(*actionName)(int))
{
    XNode l = Child(state, name);
    for (const auto &c : list) {
        XNode item = l.append_child("item");
        AttrText(item, "oid", c.oid);
        AttrUnsigned(item, "channel", c.channel);
        AttrText(item, "name", c.name);
        WriteText(item, "action", actionName(c.action));
        WriteSigned(item, "value", c.value);
    }
}


} // namespace

// --- Device credentials -------------------------------------------------------------------

std::uint64_t RevealDeviceSecretSTL(TVK_RES_TYPE type, const std::wstring &oid, const std::wstring &key,
                                    std::wstring &value, unsigned timeoutMs)
{
    value.clear();
    RequestSpec r;
    r.code = 0xA0C2;
    r.timeoutMs = timeoutMs;
    return Exchange(
        r,
        [&](Node &root) {
            XNode item = Record(root).append_child("item");
            AttrType(item, type);
            AttrText(item, "oid", oid);
            AttrText(item, "key", key);
        },
        [&](Node &root) { value = ReadText(ReplyRecord(root), "value"); });
}

// --- Online status and wall status --------------------------------------------------------

std::uint64_t GetDeviceOnlineStatus(const std::list<TVK_RESOURCE> *resources, std::list<DEVICE_ONLINESTATUS> *result,
                                    std::wstring *end, unsigned timeoutMs)
{
    const std::list<TVK_RESOURCE> asked = resources ? *resources : std::list<TVK_RESOURCE>{};
    return OnlineStatus(
        0xA0B0,
        [&](XNode rec) {
            XNode param = Child(rec, "param");
            for (const auto &res : asked)
                xml_write_resource_base(param.append_child("item"), res);
        },
        result, end, timeoutMs);
}

std::uint64_t GetDeviceOnlineStatusEx(const std::list<BASE_DEVICE_RESOURCE> *devices,
                                      std::list<DEVICE_ONLINESTATUS> *result, std::wstring *end, unsigned timeoutMs)
{
    return OnlineStatus(
        0xA0B1,
        [&](XNode rec) {
            if (!devices)
                return;
            for (const auto &d : *devices) {
                XNode item = rec.append_child("item");
                xml_write_resource_base(item, d);
                WriteText(item, "model", d.model);
                WriteText(item, "disp-model", d.dispModel);
                if (!d.ctrlstring.empty())
                    WriteText(item, "ctrlstring", d.ctrlstring);
            }
        },
        result, end, timeoutMs);
}

std::uint64_t QueryWallStatus(const std::list<std::wstring> *wallIds, std::list<WALL_STATUS> *result,
                              unsigned timeoutMs, std::wstring *end)
{
    if (!Initialised())
        return kNotInitialised;
    if (!result)
        return kArgumentRefused;
    RequestSpec r;
    r.code = 0x3020;
    r.timeoutMs = timeoutMs;
    r.end = end;
    return Exchange(
        r,
        [&](Node &root) {
            XNode rec = Record(root);
            if (wallIds)
                for (const auto &id : *wallIds)
                    WriteText(rec.append_child("item"), "handle", id);
        },
        [&](Node &root) {
            result->clear();
            ReadItems(ReplyRecord(root), *result, [](XNode i, WALL_STATUS &w) {
                ReadFlag(i, "bMainWall", w.bMainWall);
                ReadFlag(i, "enable", w.enable);
            });
        });
}

// --- Processor power, main/backup switching, power distribution units ------------------------

std::uint64_t GetProcPowerStateSTL(const std::wstring &wallId, const std::wstring &oid, const TVK_RES_TYPE &type,
                                   const std::wstring &model, std::list<int32_t> &states, std::wstring *end,
                                   unsigned timeoutMs)
{
    RequestSpec r;
    r.code = 0x3025;
    r.timeoutMs = timeoutMs;
    r.end = end;
    return Exchange(
        r,
        [&](Node &root) {
            XNode rec = Record(root);
            AttrText(rec, "oid", oid);
            AttrText(rec, "wallid", wallId);
            AttrType(Child(rec, "type"), type);
            AttrText(rec, "model", model);
        },
        [&](Node &root) { ReadStates(ReplyRecord(root), states); });
}

std::uint64_t ProcPowerControl(const std::list<PROC_POWER_PARAM> *items, std::list<int32_t> *states, unsigned timeoutMs,
                               std::wstring *end)
{
    if (!Initialised())
        return kNotInitialised;
    if (!states)
        return kArgumentRefused;
    RequestSpec r;
    r.code = 0x3026;
    r.timeoutMs = timeoutMs;
    r.end = end;
    return Exchange(
        r,
        [&](Node &root) {
            XNode rec = Record(root);
            if (items)
                for (const auto &p : *items)
                    WritePowerItem(rec.append_child("item"), p);
        },
        [&](Node &root) { ReadStates(ReplyRecord(root), *states); });
}

std::uint64_t GetPDXPowerState(const PROC_POWER_PARAM *unit, std::list<int32_t> *states, std::wstring *end,
                               unsigned timeoutMs)
{
    if (!Initialised())
        return kNotInitialised;
    if (!unit || !states)
        return kArgumentRefused;
    states->clear();
    return PowerUnitRequest(0x6008, *unit, *states, end, timeoutMs);
}

std::uint64_t PDXPowerControl(const PROC_POWER_PARAM *unit, unsigned timeoutMs, std::wstring *end)
{
    if (!Initialised())
        return kNotInitialised;
    if (!unit)
        return kArgumentRefused;
    std::list<std::int32_t> states;
    return PowerUnitRequest(0x6007, *unit, states, end, timeoutMs);
}

std::uint64_t SwitchProc(const std::list<SWITCH_PROC_PARAM> *items, std::list<int32_t> *results, unsigned timeoutMs,
                         std::wstring *end)
{
    if (!Initialised())
        return kNotInitialised;
    if (!results)
        return kArgumentRefused;
    RequestSpec r;
    r.code = 0x3019;
    r.timeoutMs = timeoutMs;
    r.end = end;
    return Exchange(
        r,
        [&](Node &root) {
            XNode rec = Record(root);
            if (!items)
                return;
            for (const auto &p : *items) {
                XNode item = rec.append_child("item");
                WriteText(item, "handle", p.handle);
                WriteText(item, "wallMainMode", p.wallMainMode);
                WriteText(item, "wallBakMode", p.wallBakMode);
                WriteText(item, "action", SwitchProAction2Str(p.action));
            }
        },
        [&](Node &root) {
            results->clear();
            ReadItems(ReplyRecord(root), *results, [](XNode i, std::int32_t &v) { ReadI32(i, "walldiscolor", v); });
        });
}

// --- Wall mirrors, PTZ, central control ----------------------------------------------------------

std::uint64_t EnableWallMirror(const std::list<WALL_MIRROR_SWITCH> *mirrors, std::wstring *end, unsigned timeoutMs)
{
    return NoRecords(0x3021, timeoutMs, end, [&](XNode rec) {
        if (!mirrors)
            return;
        for (const auto &m : *mirrors) {
            XNode item = rec.append_child("item");
            AttrText(item, "oid", m.oid);
            AttrText(item, "wallid", m.wallid);
            AttrBool(item, "enable", m.enable);
        }
    });
}

std::uint64_t OpenWallMirror(const std::wstring &mirrorId, const std::wstring &wallId, std::wstring *end,
                             unsigned timeoutMs)
{
    const std::list<WALL_MIRROR_SWITCH> one{{mirrorId, wallId, true}};
    return EnableWallMirror(&one, end, timeoutMs);
}

std::uint64_t CloseWallMirror(const std::wstring &mirrorId, std::wstring *end, unsigned timeoutMs)
{
    const std::list<WALL_MIRROR_SWITCH> one{{mirrorId, L"", false}};
    return EnableWallMirror(&one, end, timeoutMs);
}

std::uint64_t PTZControl(const PTZ_CONTROL_PARAM *command, unsigned timeoutMs, std::wstring *end)
{
    if (!Initialised())
        return kNotInitialised;
    if (!command)
        return kArgumentRefused;
    return NoRecords(0x3016, timeoutMs, end, [&](XNode rec) {
        WriteText(rec, "action", PTZControlAction2Str(command->action));
        WriteUnsigned(rec, "handle", std::uint32_t(command->handle));
        WriteSigned(rec, "speed", command->speed);
        WriteSigned(rec, "index", command->index);
        WriteBoolText(rec, "stop", command->stop);
        WriteText(rec, "id", command->id);
        WriteText(rec, "output", SignalOutput2Str(command->output));
    });
}

std::uint64_t SetCentralControlState(const CENTRAL_CONTROL_STATE *state, unsigned timeoutMs, std::wstring *end)
{
    if (!Initialised())
        return kNotInitialised;
    if (!state)
        return kArgumentRefused;
    return NoRecords(0x8100, timeoutMs, end, [&](XNode rec) {
        WriteText(rec, "oid", state->oid);
        // Screens are switched like lights.
        WriteCentralList(rec, "screen", state->screen, CentralControlLightCommAction2Str);
        WriteCentralList(rec, "light", state->light, CentralControlLightCommAction2Str);
        WriteCentralList(rec, "volume", state->volume, CentralControlVolumeAction2Str);
        WriteCentralList(rec, "AC", state->AC, CentralControlAcAction2Str);
        WriteCentralList(rec, "curtain", state->curtain, CentralControlCurtainAction2Str);
    });
}

// --- Previews and echo streams -------------------------------------------------------------------

std::uint64_t OpenMultiPreviewSTL(const std::list<PREVIEW_OPEN_PARAM> *previews,
                                  std::list<PREVIEW_OPEN_RESULT> *results, unsigned timeoutMs, std::wstring *end)
{
    if (!Initialised())
        return kNotInitialised;
    if (!results)
        return kArgumentRefused;
    RequestSpec r;
    r.code = 0x3014;
    r.timeoutMs = timeoutMs;
    r.end = end;
    return Exchange(
        r,
        [&](Node &root) {
            XNode rec = Record(root);
            if (!previews)
                return;
            for (const auto &p : *previews) {
                XNode item = rec.append_child("item");
                AttrText(item, "oid", p.oid);
                AttrText(item, "groupid", p.groupid);
                AttrBool(item, "high-resolution", p.highResolution);
                AttrBool(item, "monopolize", p.monopolize);
            }
        },
        [&](Node &root) {
            results->clear();
            ReadItems(ReplyRecord(root), *results, [](XNode i, PREVIEW_OPEN_RESULT &p) {
                p.oid = ReadAttr(i, "oid");
                p.groupid = ReadAttr(i, "groupid");
                ReadAttrU32(i, "handle", p.handle);
                p.rtspUrl = ReadText(i, "rtsp-url");
            });
        });
}

std::uint64_t CloseMultiPreviewSTL(const std::set<std::uint32_t> *handles, const std::set<std::wstring> *groups,
                                   unsigned timeoutMs, std::wstring *end)
{
    CLOSE_WND_PARAM p;
    if (handles)
        p.window = *handles;
    if (groups)
        p.group = *groups;
    p.WallDesktopmode = 2;
    return NoRecords(0x3015, timeoutMs, end, [&](XNode rec) { xml_write_close_wnd_param(rec, p); });
}

std::uint64_t StartEchoEx(TVK_RES_TYPE type, const std::wstring &oid, bool highResolution, std::wstring *end,
                          unsigned timeoutMs, ECHO_INFO *information)
{
    const bool wanted = information && timeoutMs != 0;
    std::list<ECHO_INFO> echoes;
    RequestSpec r;
    r.code = 0x1013;
    r.timeoutMs = timeoutMs;
    r.end = end;
    const std::uint64_t result = Exchange(
        r,
        [&](Node &root) {
            xml_write_echo_start_item(Record(root).append_child("item"), type, oid, highResolution);
        },
        [&](Node &root) {
            if (wanted)
                ReadItems(ReplyRecord(root), echoes, xml_read_echo_info);
        });
    if (wanted && !echoes.empty())
        *information = std::move(echoes.front());
    return result;
}

std::uint64_t StartEcho(TVK_RES_TYPE type, const std::wstring &oid, std::wstring *end, unsigned timeoutMs,
                        ECHO_INFO *information)
{
    return StartEchoEx(type, oid, false, end, timeoutMs, information);
}

// A signal's echo starts with the wall's or the resource's (StartEchoEx): the
// export stays for the plug-ins that link it and has no request of its own.
std::uint64_t StartEchoSignal() { return 0; }
