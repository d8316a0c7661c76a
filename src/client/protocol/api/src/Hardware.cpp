// Device, processor and cube information; serial ports, processor systems,
// cube types and loops, KVM boxes and input, and platform device channels.
#include <QCL_PlexaProtocolHelper/RequestApi.h>

#include "Exchange_p.h"
#include "Internal_p.h"
#include "Values_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <algorithm>

using namespace plexa::protocol;
using namespace plexa::protocol::api;

HARDWAREINFO::~HARDWAREINFO() = default;

namespace {

void SetText(XNode e, std::wstring_view text)
{
    const std::string u8 = U8(text);
    if (!u8.empty())
        e.append_child(pugi::node_pcdata).set_value(u8.c_str());
}

void ReadHardwarePorts(XNode item, HARDWAREINFO &info)
{
    ReadAttrU64(item, "status", info.status);
    xml_read_inport_list(item, "inport", info.inport);
    xml_read_outport_list(item, "outport", info.outport);
}

void ReadDisplays(XNode item, std::list<DISPLAY_OUTPUT> &displays)
{
    ReadItems(item.child("display"), displays, [](XNode d, DISPLAY_OUTPUT &o) {
        o.ip = ReadAttr(d, "ip");
        ReadAttrU32(d.child("cube"), "x", o.cube.x);
        ReadAttrU32(d.child("cube"), "y", o.cube.y);
        ReadAttrU32(d, "slot", o.slot);
        ReadAttrU32(d, "channel", o.channel);
    });
}

void ReadProcessorHardware(XNode item, WALL_PROCESSOR_HARDWAREINFO &p)
{
    p.oid = ReadAttr(item, "oid");
    ReadU32(item, "unitwidth", p.unitwidth);
    ReadU32(item, "unitheight", p.unitheight);
    p.softversion = ReadText(item, "softversion");
    p.commversion = ReadText(item, "commversion");
    ReadHardwarePorts(item, p);
    ReadDisplays(item, p.display);
    ReadItems(item.child("collect"), p.collect, [](XNode c, std::wstring &ip) { ip = ReadAttr(c, "ip"); });
}

void ReadCubeHardware(XNode item, CUBE_HARDWAREINFO &c)
{
    ReadAttrU32(item, "x", c.x);
    ReadAttrU32(item, "y", c.y);
    c.engine = ReadText(item, "engine");
    c.mcu = ReadText(item, "mcu");
    c.fpga = ReadText(item, "fpga");
    c.flash = ReadText(item, "flash");
    ReadHardwarePorts(item, c);
    xml_read_outport_list(item, "wndchannel", c.wndchannel);
    xml_read_outport_list(item, "signalchannel", c.signalchannel);
}

void ReadDisplayChannels(XNode item, const char *name, std::list<PRO_DISPLAY_CHANNEL> &list)
{
    ReadItems(item.child(name), list, [](XNode d, PRO_DISPLAY_CHANNEL &c) {
        c.processor = ReadAttr(d, "processor");
        c.display = ReadAttr(d, "display");
        ReadAttrU32(d, "row", c.row);
        ReadAttrU32(d, "column", c.column);
        ReadAttrU32(d, "channel", c.channel);
    });
}

void ReadProOnlineSystem(XNode item, PRO_ONLINESYS &s)
{
    s.sysid = ReadAttr(item, "sysid");
    s.protocolVer = ReadAttr(item, "protocolVer");
    s.name = ReadAttr(item, "name");
    ReadAttrU32(item, "row", s.row);
    ReadAttrU32(item, "column", s.column);
    ReadAttrU32(item, "width", s.width);
    ReadAttrU32(item, "height", s.height);
    ReadDisplayChannels(item, "display", s.display);
    ReadDisplayChannels(item, "displaybackup", s.displaybackup);
}

// The time-out of a request for n devices at `each` ms apiece (0 devices: 0,
// which sends without waiting).
std::uint32_t TimesDevices(std::uint32_t each, std::size_t n)
{
    const std::uint64_t t = std::uint64_t(each) * n;
    return std::uint32_t(std::min<std::uint64_t>(t, 0xFFFFFFFFu));
}

std::uint64_t QueryHardwareInfo(const std::list<TVK_RESOURCE_PTR> &devices, std::map<std::wstring, std::wstring> &out,
                                std::uint32_t timeoutMs, std::wstring *end)
{
    RequestSpec r;
    r.code = 0x1020;
    r.timeoutMs = TimesDevices(timeoutMs, devices.size());
    r.end = end;
    return Exchange(
        r, [&](Node &root) { xml_write_resource_list(root.element(), "record", devices); },
        [&](Node &root) {
            out.clear();
            for (XNode i = ReplyRecord(root).child("item"); i; i = i.next_sibling("item"))
                out.emplace(ReadText(i, "first"), ReadText(i, "second")); // the first of a repeated id counts
        });
}

bool HasAny(std::wstring_view s, std::wstring_view chars) { return s.find_first_of(chars) != std::wstring_view::npos; }

constexpr std::wstring_view kLoginBreakers = L"&=/:";

// The processor driver splits a control string at '&' and '/' into key=value
// pieces and its model at the first ':'. A login piece must therefore hold one
// '=' and no ':', each login key may come once, and once a login piece is
// there every piece must be key=value (a piece without '=' is the tail of a
// value that held '&' or '/').
bool LoginPiecesAreSound(const std::wstring &ctrl)
{
    const auto scheme = ctrl.find(L"://");
    const std::size_t from = scheme == std::wstring::npos ? 0 : scheme + 3;
    const auto rest = ctrl.find_first_of(L"&/?", from);
    if (rest == std::wstring::npos)
        return true;
    std::vector<std::wstring_view> pieces;
    std::wstring_view tail(ctrl);
    tail.remove_prefix(rest + 1);
    while (true) {
        const auto cut = tail.find_first_of(L"&/?");
        pieces.push_back(tail.substr(0, cut));
        if (cut == std::wstring_view::npos)
            break;
        tail.remove_prefix(cut + 1);
    }
    int users = 0, passwords = 0;
    for (auto p : pieces) {
        const bool user = p.starts_with(L"Username=");
        const bool password = p.starts_with(L"Password=");
        if (!user && !password)
            continue;
        users += user;
        passwords += password;
        const auto value = p.substr(p.find(L'=') + 1);
        if (HasAny(value, kLoginBreakers))
            return false;
    }
    if (users > 1 || passwords > 1)
        return false;
    if (users + passwords == 0)
        return true;
    for (auto p : pieces)
        if (p.empty() || std::count(p.begin(), p.end(), L'=') != 1)
            return false;
    return true;
}

} // namespace

namespace plexa::protocol::api {

std::uint64_t RequestRecords(std::uint32_t code, const std::list<TVK_RESOURCE_PTR> &resources, std::wstring *end,
                             std::uint32_t timeoutMs)
{
    RequestSpec r;
    r.code = code;
    r.timeoutMs = timeoutMs;
    r.end = end;
    return Exchange(r, [&](Node &root) { xml_write_resource_list(root.element(), "record", resources); }, {});
}

} // namespace plexa::protocol::api

// --- Device, processor and cube information ---------------------------------------------

std::uint64_t GetDeviceInfoSTL(const std::wstring &deviceId, const int &type, std::wstring *info, unsigned timeoutMs,
                               std::wstring *end)
{
    if (!Initialised())
        return kNotInitialised;
    auto device = std::make_shared<TVK_RESOURCE>(deviceId, type, L"", 0);
    return GetDeviceInfoSTLEx(device, info, timeoutMs, end);
}

std::uint64_t GetDeviceInfoSTLEx(const TVK_RESOURCE_PTR &device, std::wstring *info, unsigned timeoutMs,
                                 std::wstring *end)
{
    if (!Initialised())
        return kNotInitialised;
    if (!device)
        return kArgumentRefused;
    std::map<std::wstring, std::wstring> infos;
    const std::uint64_t result = QueryHardwareInfo({device}, infos, timeoutMs, end);
    if (CarriesRecords(result) && !infos.empty() && info) {
        auto it = infos.find(device->oid);
        *info = it == infos.end() ? std::wstring() : it->second;
    }
    return result;
}

std::uint64_t GetMultiDeviceInfoSTL(const std::list<TVK_RESOURCE_PTR> *devices,
                                    std::map<std::wstring, std::wstring> *infos, unsigned timeoutMs, std::wstring *end)
{
    if (!Initialised())
        return kNotInitialised;
    const std::list<TVK_RESOURCE_PTR> none;
    std::map<std::wstring, std::wstring> got;
    std::map<std::wstring, std::wstring> &target = infos ? *infos : got;
    return QueryHardwareInfo(devices ? *devices : none, target, timeoutMs, end);
}

std::uint64_t GetProcessorInfoSTL(const wchar_t *processorId, PROCESSOR_HARDWAREINFO *info, unsigned timeoutMs,
                                  std::wstring *end)
{
    if (!Initialised())
        return kNotInitialised;
    const std::wstring id = processorId ? processorId : L"";
    std::list<WALL_PROCESSOR_HARDWAREINFO> list;
    RequestSpec r;
    r.code = 0x1006;
    r.timeoutMs = timeoutMs;
    r.end = end;
    const std::uint64_t result = Exchange(
        r, [&](Node &root) { WriteStringList(root.element(), "record", {id}); },
        [&](Node &root) { ReadItems(ReplyRecord(root), list, ReadProcessorHardware); });
    if (CarriesRecords(result) && !list.empty() && info) {
        // The unit size stays the caller's: the processor resource is the one
        // that says it.
        WALL_PROCESSOR_HARDWAREINFO &first = list.front();
        info->status = first.status;
        info->inport = std::move(first.inport);
        info->outport = std::move(first.outport);
        info->softversion = std::move(first.softversion);
        info->commversion = std::move(first.commversion);
        info->display = std::move(first.display);
        info->collect = std::move(first.collect);
    }
    return result;
}

std::uint64_t GetCubeInfoSTL(const std::wstring &wallId, const TVK_POINT *position, CUBE_HARDWAREINFO *info,
                             unsigned timeoutMs, std::wstring *end)
{
    if (!Initialised())
        return kNotInitialised;
    const TVK_POINT at = position ? *position : TVK_POINT{};
    std::list<WALL_CUBE_HARDWAREINFO> walls;
    RequestSpec r;
    r.code = 0x1005;
    r.timeoutMs = timeoutMs;
    r.end = end;
    const std::uint64_t result = Exchange(
        r,
        [&](Node &root) {
            XNode item = Record(root).append_child("item");
            AttrText(item, "oid", wallId);
            XNode cube = Child(item, "lsp").append_child("item");
            AttrUnsigned(cube, "x", at.x);
            AttrUnsigned(cube, "y", at.y);
        },
        [&](Node &root) {
            ReadItems(ReplyRecord(root), walls, [](XNode i, WALL_CUBE_HARDWAREINFO &w) {
                w.wallid = ReadAttr(i, "wallid");
                ReadAttrU64(i, "status", w.status);
                ReadItems(i.child("lsp"), w.lsp, ReadCubeHardware);
            });
        });
    if (CarriesRecords(result) && !walls.empty() && !walls.front().lsp.empty() && info)
        *info = std::move(walls.front().lsp.front());
    return result;
}

std::uint64_t SetDevMoreParmSTL(const DEVICE_MORE_PARAM &params, unsigned timeoutMs, std::wstring *end)
{
    RequestSpec r;
    r.code = 0x1021;
    r.timeoutMs = timeoutMs;
    r.end = end;
    return Exchange(r,
                    [&](Node &root) {
                        // The id is the element's text and the map's items follow it.
                        XNode devid = Child(Record(root), "devid");
                        SetText(devid, params.devid);
                        for (const auto &[key, value] : params.params) {
                            XNode item = devid.append_child("item");
                            WriteText(item, "first", key);
                            WriteText(item, "second", value);
                        }
                    },
                    {});
}

// --- Serial ports, processor systems, cube types and loops, KVM, platform channels ----------

std::uint64_t EnumComPortList(std::list<std::wstring> *ports, const std::wstring &relayCtrlString, unsigned timeoutMs,
                              std::wstring *end)
{
    RequestSpec r;
    r.code = 0x1008;
    r.timeoutMs = timeoutMs;
    r.end = end;
    return Exchange(
        r, [&](Node &root) { SetText(Record(root), relayCtrlString); },
        [&](Node &root) {
            if (!ports)
                return;
            ports->clear();
            ReadItems(ReplyRecord(root), *ports, [](XNode i, std::wstring &name) { name = W(i.text().get()); });
        });
}

bool MakeProcessorLoginString(const std::wstring &scheme, const std::wstring &host, unsigned port,
                              const std::wstring &user, const std::wstring &password, std::wstring &out)
{
    if (HasAny(user, kLoginBreakers) || HasAny(password, kLoginBreakers))
        return false;
    out = scheme + L"://" + host + L":" + std::to_wstring(port) + L"&Username=" + user + L"&Password=" + password;
    return true;
}

std::uint64_t EnumProOnlineSystem(const std::wstring &processorCtrlString, std::list<PRO_ONLINESYS> *systems,
                                  unsigned timeoutMs, std::wstring *end)
{
    if (!Initialised())
        return kNotInitialised;
    if (!LoginPiecesAreSound(processorCtrlString))
        return kArgumentRefused;
    RequestSpec r;
    r.code = 0x1009;
    r.timeoutMs = timeoutMs;
    r.end = end;
    return Exchange(
        r, [&](Node &root) { SetText(Record(root), processorCtrlString); },
        [&](Node &root) {
            if (!systems)
                return;
            systems->clear();
            ReadItems(ReplyRecord(root), *systems, ReadProOnlineSystem);
        });
}

std::uint64_t AutoGetKXLCubeType(const wchar_t *address, int number, std::wstring *result, unsigned timeoutMs,
                                 std::wstring *end)
{
    const std::wstring ip = address ? address : L"";
    RequestSpec r;
    r.code = 0x1011;
    r.timeoutMs = timeoutMs;
    r.end = end;
    return Exchange(
        r,
        [&](Node &root) {
            SetText(Record(root), std::to_wstring(std::uint32_t(number)));
            WriteText(root.element(), "ip", ip);
        },
        [&](Node &root) {
            if (result)
                *result = InnerXml(ReplyRecord(root));
        });
}

std::uint64_t SetLoopXmlSTL(const WALLLOOP &loop, std::wstring *reply, unsigned timeoutMs)
{
    RequestSpec r;
    r.code = 0x1010;
    r.marker = 0;
    r.timeoutMs = timeoutMs;
    r.documentForm = true;
    r.rawReply = reply;
    return Exchange(r,
                    [&](Node &root) {
                        XNode rec = Record(root);
                        AttrText(rec, "oid", loop.oid);
                        XNode cube = Child(rec, "cube");
                        for (const auto &c : loop.cubes) {
                            XNode item = cube.append_child("item");
                            if (!c)
                                continue;
                            AttrText(item, "oid", c->oid);
                            AttrUnsigned(item, "loop", std::uint32_t(c->loop));
                            AttrUnsigned(item, "channel", std::uint32_t(c->channel));
                        }
                    },
                    {});
}

std::uint64_t EnumKvmBoxDevice(const int &type, const std::wstring &boxId, std::list<TVK_RESOURCE_PTR> *resources,
                               std::wstring *end, unsigned timeoutMs)
{
    RequestSpec r;
    r.code = 0x8002;
    r.timeoutMs = timeoutMs;
    r.end = end;
    return Exchange(
        r,
        [&](Node &root) {
            XNode rec = Record(root);
            AttrText(rec, "deviceid", boxId);
            AttrType(rec, type);
        },
        [&](Node &root) {
            if (!resources)
                return;
            resources->clear();
            xml_read_resource_list(root.element(), "record", *resources);
        });
}

std::uint64_t SendKVMCommand(const std::list<KVM> &commands, std::wstring *end, unsigned timeoutMs)
{
    RequestSpec r;
    r.code = 0x3081;
    r.timeoutMs = timeoutMs;
    r.end = end;
    return Exchange(r,
                    [&](Node &root) {
                        XNode rec = Record(root);
                        for (const auto &k : commands) {
                            XNode item = rec.append_child("item");
                            AttrText(item, "wallid", k.wallid);
                            WriteText(item, "signal", k.signal);
                            WriteText(item, "flag", k.flag);
                            AttrUnsigned(item, "handle", k.handle);
                            WriteUnsigned(item, "mouse-type", k.mouseType);
                            WriteUnsigned(item, "mouse-flag", k.mouseFlag);
                            WriteUnsigned(item, "x", k.x);
                            WriteUnsigned(item, "y", k.y);
                            WriteUnsigned(item, "norCo", k.norCo);
                            WriteUnsigned(item, "mouse-wheel", k.mouseWheel);
                            WriteUnsigned(item, "key-type", k.keyType);
                            WriteUnsigned(item, "key-code-type", k.keyCodeType);
                            WriteUnsigned(item, "key-virtual-code", k.keyVirtualCode);
                            WriteUnsigned(item, "key-scan-code", k.keyScanCode);
                        }
                    },
                    {});
}

std::uint64_t UpdateThirdPartyDeviceChannel(const std::list<TVK_RESOURCE_PTR> &devices, std::wstring *end,
                                            unsigned timeoutMs)
{
    return RequestRecords(0x5013, devices, end, timeoutMs);
}
