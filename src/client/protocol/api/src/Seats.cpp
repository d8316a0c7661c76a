// Seats of processors reached through the Connection kit: the seat list and
// the seat boxes, adding, changing and deleting seats. The kit's texts are
// UTF-8; they are checked through a round trip to wide text on the way into
// a request so that a broken sequence cannot break the document.
#include <QCL_PlexaProtocolHelper/RequestApi.h>

#include "Exchange_p.h"
#include "Values_p.h"

#include <cwctype>

using namespace plexa::protocol;
using namespace plexa::protocol::api;
using namespace TConnection;

namespace {

void SetText(XNode e, const std::string &u8)
{
    if (!u8.empty())
        e.append_child(pugi::node_pcdata).set_value(U8(W(u8.c_str())).c_str());
}

void WNum(XNode e, const char *name, std::int32_t v)
{
    Child(e, name).append_child(pugi::node_pcdata).set_value(std::to_string(v).c_str());
}
void WStr(XNode e, const char *name, const std::string &v) { SetText(Child(e, name), v); }

// A missing element or one without text gives the empty text.
void RStr(XNode e, const char *name, std::string &v) { v = U8(W(e.child(name).text().get())); }
void RNum(XNode e, const char *name, std::int32_t &v) { ReadI32(e, name, v); }
void RFlag(XNode e, const char *name, bool &flag)
{
    pugi::xml_text t = e.child(name).text();
    if (!t)
        return;
    std::wstring v = W(t.get());
    for (auto &c : v)
        c = wchar_t(std::towlower(wint_t(c)));
    flag = v == L"true" || v == L"1";
}

#define PLEXA_TIMING_FIELDS(X)                                                                                         \
    X(tpix)                                                                                                            \
    X(tline)                                                                                                           \
    X(hwidth) X(vwidth) X(act_hpos) X(act_vpos) X(act_hsize) X(act_vsize) X(rate) X(freq) X(hpol) X(vpol) X(hpix_mode) \
        X(iscan) X(f0_bsize) X(f1_tsize) X(dis_sync)

void WriteTiming(XNode parent, const TS_SCREEN_DISPLAY_INFO &d)
{
    XNode e = Child(parent, "display_info");
#define X(f) WNum(e, #f, d.f);
    PLEXA_TIMING_FIELDS(X)
#undef X
}

void ReadTiming(XNode parent, TS_SCREEN_DISPLAY_INFO &d)
{
    XNode e = parent.child("display_info");
    if (!e)
        return;
#define X(f) RNum(e, #f, d.f);
    PLEXA_TIMING_FIELDS(X)
#undef X
}

void WriteWindow(XNode item, const TS_SEAT_WINDOW_INFO &w)
{
    WNum(item, "id", w.id);
    WNum(item, "x0", w.x0);
    WNum(item, "x1", w.x1);
    WNum(item, "y0", w.y0);
    WNum(item, "y1", w.y1);
    WNum(item, "z", w.z);
    WNum(item, "bcolor", w.bcolor);
    WNum(item, "bwidth", w.bwidth);
    WNum(item, "source", w.source);
    WNum(item, "idVSignal", w.idVSignal);
    WStr(item, "audio_device", w.audio_device);
}

void ReadWindow(XNode item, TS_SEAT_WINDOW_INFO &w)
{
    RNum(item, "id", w.id);
    RNum(item, "x0", w.x0);
    RNum(item, "x1", w.x1);
    RNum(item, "y0", w.y0);
    RNum(item, "y1", w.y1);
    RNum(item, "z", w.z);
    RNum(item, "bcolor", w.bcolor);
    RNum(item, "bwidth", w.bwidth);
    RNum(item, "source", w.source);
    RNum(item, "idVSignal", w.idVSignal);
    RStr(item, "audio_device", w.audio_device);
}

void WriteSeat(XNode item, const TS_WORKSPACE_INFO &s)
{
    WNum(item, "id", s.id);
    XNode mode = Child(item, "mode_info");
    WNum(mode, "hnum", s.mode.hnum);
    WNum(mode, "vnum", s.mode.vnum);
    WNum(mode, "hgap", s.mode.hgap);
    WNum(mode, "vgap", s.mode.vgap);
    WNum(item, "master_dev", s.master_dev);
    WNum(item, "ptpEnable", s.ptpEnable);
    XNode screens = Child(item, "screen_list");
    for (const auto &sc : s.screens) {
        XNode e = screens.append_child("item");
        WNum(e, "id", sc.id);
        WNum(e, "type", sc.type);
        XNode wins = Child(e, "win_list");
        for (const auto &w : sc.windows)
            WriteWindow(wins.append_child("item"), w);
        WriteTiming(e, sc.display);
        WStr(e, "name", sc.name);
        WStr(e, "device_id", sc.device_id);
    }
    XNode presets = Child(item, "preset_list");
    for (const auto &p : s.presets) {
        XNode e = presets.append_child("item");
        WNum(e, "id", p.id);
        WStr(e, "name", p.name);
        WStr(e, "short_cut", p.short_cut);
    }
    WStr(item, "name", s.name);
}

void ReadSeat(XNode item, TS_WORKSPACE_INFO &s)
{
    RNum(item, "id", s.id);
    XNode mode = item.child("mode_info");
    RNum(mode, "hnum", s.mode.hnum);
    RNum(mode, "vnum", s.mode.vnum);
    RNum(mode, "hgap", s.mode.hgap);
    RNum(mode, "vgap", s.mode.vgap);
    RNum(item, "master_dev", s.master_dev);
    RNum(item, "ptpEnable", s.ptpEnable);
    ReadItems(item.child("screen_list"), s.screens, [](XNode e, TS_SEAT_SCREEN_INFO &sc) {
        RNum(e, "id", sc.id);
        RNum(e, "type", sc.type);
        ReadItems(e.child("win_list"), sc.windows, ReadWindow);
        ReadTiming(e, sc.display);
        RStr(e, "name", sc.name);
        RStr(e, "device_id", sc.device_id);
    });
    ReadItems(item.child("preset_list"), s.presets, [](XNode e, TS_PRESET_INFO &p) {
        RNum(e, "id", p.id);
        RStr(e, "name", p.name);
        RStr(e, "short_cut", p.short_cut);
    });
    RStr(item, "name", s.name);
}

void ReadBox(XNode item, TS_BOX_INFO &b)
{
    RStr(item, "id", b.id);
    RStr(item, "sn", b.sn);
    RStr(item, "ip", b.ip);
    RStr(item, "name", b.name);
    RStr(item, "name_image", b.name_image);
    RStr(item, "master_ip", b.master_ip);
    RStr(item, "virtual_ip", b.virtual_ip);
    RStr(item, "m_node", b.m_node);
    RStr(item, "temp", b.temp);
    RStr(item, "model_detail", b.model_detail);
    RNum(item, "master", b.master);
    RNum(item, "status", b.status);
    RNum(item, "meetNode", b.meetNode);
    RNum(item, "device_type", b.device_type);
    RNum(item, "module_type", b.module_type);
    RNum(item, "card_type", b.card_type);
    RNum(item, "disp_type", b.disp_type);
    XNode version = item.child("version_info");
    RStr(version, "version", b.version);
    ReadItems(version.child("mversionlist"), b.versions, [](XNode e, TS_BOX_VERSION_INFO &v) {
        RStr(e, "version", v.version);
        RStr(e, "date", v.date);
    });
    RNum(item, "port_num", b.port_num);
    ReadItems(item.child("port_list"), b.ports, [](XNode e, TS_BOX_PORT_INFO &p) {
        RNum(e, "id", p.id);
        RNum(e, "type", p.type);
        RStr(e, "ip", p.ip);
        RStr(e, "submask", p.submask);
        RStr(e, "gateway", p.gateway);
        RStr(e, "mac", p.mac);
        RNum(e, "link", p.link);
        RNum(e, "enable", p.enable);
    });
    XNode nyx = item.child("nyx_conf");
    RStr(nyx, "output_res", b.nyx.output_res);
    ReadTiming(nyx, b.nyx.display);
    RNum(nyx, "video_quality", b.nyx.video_quality);
    RFlag(nyx, "fiber_out", b.nyx.fiber_out);
    RFlag(nyx, "usb", b.nyx.usb);
    RFlag(nyx, "embedded_audio", b.nyx.embedded_audio);
    RNum(nyx, "embedded_source", b.nyx.embedded_source);
    RFlag(nyx, "independ_audio", b.nyx.independ_audio);
    RNum(nyx, "source", b.nyx.source);
    RFlag(nyx, "reverse_audio", b.nyx.reverse_audio);
    RNum(nyx, "gain_audio", b.nyx.gain_audio);
    RFlag(nyx, "encrypt_switch", b.nyx.encrypt_switch);
    RFlag(nyx, "config_model", b.nyx.config_model);
    XNode ktx = item.child("ktx_conf");
    RStr(ktx, "input_res", b.ktx.input_res);
    RStr(ktx, "output_res", b.ktx.output_res);
    ReadTiming(ktx, b.ktx.display);
    RNum(ktx, "enc_fps", b.ktx.enc_fps);
    RNum(ktx, "enc_type", b.ktx.enc_type);
    RNum(ktx, "bit_rate", b.ktx.bit_rate);
    RNum(ktx, "gop", b.ktx.gop);
    RNum(ktx, "profile", b.ktx.profile);
    RNum(ktx, "sample_rate", b.ktx.sample_rate);
    RNum(ktx, "audio_type", b.ktx.audio_type);
    RFlag(ktx, "audio_out", b.ktx.audio_out);
    RNum(ktx, "audio_delay", b.ktx.audio_delay);
    RFlag(ktx, "out_tip", b.ktx.out_tip);
    RNum(ktx, "dec_mode", b.ktx.dec_mode);
    RFlag(ktx, "reverse_audio", b.ktx.reverse_audio);
    RNum(ktx, "audio_gain", b.ktx.audio_gain);
    RFlag(ktx, "encrypt_switch", b.ktx.encrypt_switch);
    XNode vc = item.child("vcconf_info");
    RNum(vc, "index", b.vcconf.index);
    ReadItems(vc.child("chnmodelist"), b.vcconf.modes, [](XNode e, TS_CHANNEL_MODE_INFO &m) {
        RNum(e, "id", m.id);
        RNum(e, "hmode", m.hmode);
        RNum(e, "vmode", m.vmode);
        // The first entry of a repeated key counts.
        for (XNode i = e.child("chnmap").child("item"); i; i = i.next_sibling("item")) {
            std::int32_t key = 0, value = 0;
            RNum(i, "first", key);
            RNum(i, "second", value);
            m.chnmap.emplace(key, value);
        }
    });
}

template <class T, class Fn>
std::uint64_t QueryList(std::uint32_t code, const std::wstring &processorId, std::list<T> *out, std::uint32_t timeoutMs,
                        std::wstring *end, Fn readOne)
{
    if (!Initialised())
        return kNotInitialised;
    if (!out)
        return kArgumentRefused;
    RequestSpec r;
    r.code = code;
    r.timeoutMs = timeoutMs;
    r.end = end;
    return Exchange(
        r,
        [&](Node &root) {
            const std::string u8 = U8(processorId);
            if (!u8.empty())
                Record(root).append_child(pugi::node_pcdata).set_value(u8.c_str());
        },
        [&](Node &root) {
            out->clear();
            ReadItems(ReplyRecord(root), *out, readOne);
        });
}

std::uint64_t SeatRequest(std::uint32_t code, const std::wstring &processorId, const TS_WORKSPACE_INFO *seat,
                          std::uint32_t timeoutMs, std::wstring *end)
{
    if (!Initialised())
        return kNotInitialised;
    if (!seat)
        return kArgumentRefused;
    const std::list<TS_WORKSPACE_INFO> seats{*seat}; // a copy that shares nothing with the caller's
    RequestSpec r;
    r.code = code;
    r.timeoutMs = timeoutMs;
    r.end = end;
    return Exchange(r,
                    [&](Node &root) {
                        XNode rec = Record(root);
                        WriteText(rec, "Oid", processorId);
                        XNode param = Child(rec, "Seat_param");
                        for (const auto &s : seats)
                            WriteSeat(param.append_child("item"), s);
                    },
                    {});
}

} // namespace

std::uint64_t QuerySeatList(const std::wstring &processorId, std::list<TS_WORKSPACE_INFO> *seats, unsigned timeoutMs,
                            std::wstring *end)
{
    return QueryList(0xE001, processorId, seats, timeoutMs, end, ReadSeat);
}

std::uint64_t GetSeatBoxInfoList(const std::wstring &processorId, std::list<TS_BOX_INFO> *boxes, unsigned timeoutMs,
                                 std::wstring *end)
{
    return QueryList(0xE002, processorId, boxes, timeoutMs, end, ReadBox);
}

std::uint64_t AddSeat(const std::wstring &processorId, const TS_WORKSPACE_INFO *seat, unsigned timeoutMs,
                      std::wstring *end)
{
    return SeatRequest(0xE003, processorId, seat, timeoutMs, end);
}

std::uint64_t SetSeat(const std::wstring &processorId, const TS_WORKSPACE_INFO *seat, unsigned timeoutMs,
                      std::wstring *end)
{
    return SeatRequest(0xE004, processorId, seat, timeoutMs, end);
}

std::uint64_t DeleteSeat(const std::wstring &processorId, const std::list<int32_t> *seatIds, unsigned timeoutMs,
                         std::wstring *end)
{
    RequestSpec r;
    r.code = 0xE005;
    r.timeoutMs = timeoutMs;
    r.end = end;
    return Exchange(
        r,
        [&](Node &root) {
            XNode rec = Record(root);
            WriteText(rec, "Oid", processorId);
            XNode ids = Child(rec, "Seat_Id_param");
            if (seatIds)
                for (std::int32_t id : *seatIds)
                    ids.append_child("item").append_child(pugi::node_pcdata).set_value(std::to_string(id).c_str());
        },
        {});
}
