// XML forms of the seat workspaces and boxes of Connection-kit processors.
#include <QSV_ServiceCodecs/SeatRecords.h>

#include <QCL_CommonHelper/StringUtil.h>

#include <utility>

namespace svc {

using namespace TConnection;

namespace {

// UTF-8 record text <-> wide XML text.
void WriteU8(Node &n, std::wstring_view name, const std::string &text)
{
    WriteText(n, name, shared::UTF8ToUTF16(text));
}

void ReadU8(Node &n, std::wstring_view name, std::string &target)
{
    // Each string field starts empty: a missing or empty element stores "".
    std::wstring text;
    ReadText(n, name, text);
    target = shared::UTF16ToUTF8(text);
}

void WriteNum(Node &n, std::wstring_view name, int32_t v) { WriteInt(n, name, v); }
void ReadNum(Node &n, std::wstring_view name, int32_t &v) { ReadChildNum(n, name, v); }

const std::pair<const wchar_t *, int32_t TS_SCREEN_DISPLAY_INFO::*> kDisplayFields[] = {
    {L"tpix", &TS_SCREEN_DISPLAY_INFO::tpix},           {L"tline", &TS_SCREEN_DISPLAY_INFO::tline},
    {L"hwidth", &TS_SCREEN_DISPLAY_INFO::hwidth},       {L"vwidth", &TS_SCREEN_DISPLAY_INFO::vwidth},
    {L"act_hpos", &TS_SCREEN_DISPLAY_INFO::act_hpos},   {L"act_vpos", &TS_SCREEN_DISPLAY_INFO::act_vpos},
    {L"act_hsize", &TS_SCREEN_DISPLAY_INFO::act_hsize}, {L"act_vsize", &TS_SCREEN_DISPLAY_INFO::act_vsize},
    {L"rate", &TS_SCREEN_DISPLAY_INFO::rate},           {L"freq", &TS_SCREEN_DISPLAY_INFO::freq},
    {L"hpol", &TS_SCREEN_DISPLAY_INFO::hpol},           {L"vpol", &TS_SCREEN_DISPLAY_INFO::vpol},
    {L"hpix_mode", &TS_SCREEN_DISPLAY_INFO::hpix_mode}, {L"iscan", &TS_SCREEN_DISPLAY_INFO::iscan},
    {L"f0_bsize", &TS_SCREEN_DISPLAY_INFO::f0_bsize},   {L"f1_tsize", &TS_SCREEN_DISPLAY_INFO::f1_tsize},
    {L"dis_sync", &TS_SCREEN_DISPLAY_INFO::dis_sync},
};

const std::pair<const wchar_t *, int32_t TS_SEAT_WINDOW_INFO::*> kWindowFields[] = {
    {L"id", &TS_SEAT_WINDOW_INFO::id},         {L"x0", &TS_SEAT_WINDOW_INFO::x0},
    {L"x1", &TS_SEAT_WINDOW_INFO::x1},         {L"y0", &TS_SEAT_WINDOW_INFO::y0},
    {L"y1", &TS_SEAT_WINDOW_INFO::y1},         {L"z", &TS_SEAT_WINDOW_INFO::z},
    {L"bcolor", &TS_SEAT_WINDOW_INFO::bcolor}, {L"bwidth", &TS_SEAT_WINDOW_INFO::bwidth},
    {L"source", &TS_SEAT_WINDOW_INFO::source}, {L"idVSignal", &TS_SEAT_WINDOW_INFO::idVSignal},
};

} // namespace

// ---------------------------------------------------------------- workspaces

void xml_write_screen_display_info(Node &parent, const TS_SCREEN_DISPLAY_INFO &d)
{
    Node e = parent.child(L"display_info");
    for (const auto &[name, field] : kDisplayFields)
        WriteNum(e, name, d.*field);
}

void xml_read_screen_display_info(Node &parent, TS_SCREEN_DISPLAY_INFO &d)
{
    Node e(parent.element().child("display_info"), parent.version());
    if (!e)
        return;
    for (const auto &[name, field] : kDisplayFields)
        ReadNum(e, name, d.*field);
}

void xml_write_mode_info(Node &e, const TS_MODE_INFO &m)
{
    WriteNum(e, L"hnum", m.hnum);
    WriteNum(e, L"vnum", m.vnum);
    WriteNum(e, L"hgap", m.hgap);
    WriteNum(e, L"vgap", m.vgap);
}

void xml_read_mode_info(Node &e, TS_MODE_INFO &m)
{
    ReadNum(e, L"hnum", m.hnum);
    ReadNum(e, L"vnum", m.vnum);
    ReadNum(e, L"hgap", m.hgap);
    ReadNum(e, L"vgap", m.vgap);
}

void xml_write_seat_window_info(Node &item, const TS_SEAT_WINDOW_INFO &w)
{
    for (const auto &[name, field] : kWindowFields)
        WriteNum(item, name, w.*field);
    WriteU8(item, L"audio_device", w.audio_device);
}

void xml_read_seat_window_info(Node &item, TS_SEAT_WINDOW_INFO &w)
{
    for (const auto &[name, field] : kWindowFields)
        ReadNum(item, name, w.*field);
    ReadU8(item, L"audio_device", w.audio_device);
}

void xml_write_seat_screen_info(Node &item, const TS_SEAT_SCREEN_INFO &s)
{
    WriteNum(item, L"id", s.id);
    WriteNum(item, L"type", s.type);
    WriteItemList(item, L"win_list", s.windows, xml_write_seat_window_info);
    xml_write_screen_display_info(item, s.display);
    WriteU8(item, L"name", s.name);
    WriteU8(item, L"device_id", s.device_id);
}

void xml_read_seat_screen_info(Node &item, TS_SEAT_SCREEN_INFO &s)
{
    ReadNum(item, L"id", s.id);
    ReadNum(item, L"type", s.type);
    Node wins(item.element().child("win_list"), item.version());
    ReadItemList(wins, s.windows, xml_read_seat_window_info);
    xml_read_screen_display_info(item, s.display);
    ReadU8(item, L"name", s.name);
    ReadU8(item, L"device_id", s.device_id);
}

void xml_write_preset_list(Node &e, const std::list<TS_PRESET_INFO> &presets)
{
    WriteItemsInto(e, presets, [](Node &item, const TS_PRESET_INFO &p) {
        WriteNum(item, L"id", p.id);
        WriteU8(item, L"name", p.name);
        WriteU8(item, L"short_cut", p.short_cut);
    });
}

void xml_read_preset_list(Node &e, std::list<TS_PRESET_INFO> &presets)
{
    ReadItemList(e, presets, [](Node &item, TS_PRESET_INFO &p) {
        ReadNum(item, L"id", p.id);
        ReadU8(item, L"name", p.name);
        ReadU8(item, L"short_cut", p.short_cut);
    });
}

void xml_write_workspace_info(Node &item, const TS_WORKSPACE_INFO &ws)
{
    WriteNum(item, L"id", ws.id);
    Node mode = item.child(L"mode_info");
    xml_write_mode_info(mode, ws.mode);
    WriteNum(item, L"master_dev", ws.master_dev);
    WriteNum(item, L"ptpEnable", ws.ptpEnable);
    WriteItemList(item, L"screen_list", ws.screens, xml_write_seat_screen_info);
    Node presets = item.child(L"preset_list");
    xml_write_preset_list(presets, ws.presets);
    WriteU8(item, L"name", ws.name);
}

void xml_read_workspace_info(Node &item, TS_WORKSPACE_INFO &ws)
{
    ReadNum(item, L"id", ws.id);
    Node mode(item.element().child("mode_info"), item.version());
    if (mode)
        xml_read_mode_info(mode, ws.mode);
    ReadNum(item, L"master_dev", ws.master_dev);
    ReadNum(item, L"ptpEnable", ws.ptpEnable);
    Node screens(item.element().child("screen_list"), item.version());
    ReadItemList(screens, ws.screens, xml_read_seat_screen_info);
    Node presets(item.element().child("preset_list"), item.version());
    xml_read_preset_list(presets, ws.presets);
    ReadU8(item, L"name", ws.name);
}

void xml_read_seat_param_request(const char16_t *body, std::size_t chars, std::wstring_view recordName,
                                 std::wstring &deviceId, std::list<TS_WORKSPACE_INFO> &spaces)
{
    Node root;
    root.load_buffer(body, chars * sizeof(char16_t));
    if (!root)
        return;
    Node record = root.child(recordName);
    ReadText(record, L"Oid", deviceId);
    Node seats(record.element().child("Seat_param"), record.version());
    ReadItemList(seats, spaces, xml_read_workspace_info);
}

// ---------------------------------------------------------------- boxes

void xml_write_box_info(Node &item, const TS_BOX_INFO &b)
{
    WriteU8(item, L"id", b.id);
    WriteU8(item, L"sn", b.sn);
    WriteU8(item, L"ip", b.ip);
    WriteU8(item, L"name", b.name);
    WriteU8(item, L"name_image", b.name_image);
    WriteU8(item, L"master_ip", b.master_ip);
    WriteU8(item, L"virtual_ip", b.virtual_ip);
    WriteU8(item, L"m_node", b.m_node);
    WriteU8(item, L"temp", b.temp);
    WriteU8(item, L"model_detail", b.model_detail);
    WriteNum(item, L"master", b.master);
    WriteNum(item, L"status", b.status);
    WriteNum(item, L"meetNode", b.meetNode);
    WriteNum(item, L"device_type", b.device_type);
    WriteNum(item, L"module_type", b.module_type);
    WriteNum(item, L"card_type", b.card_type);
    WriteNum(item, L"disp_type", b.disp_type);

    Node version = item.child(L"version_info");
    WriteU8(version, L"version", b.version);
    WriteItemList(version, L"mversionlist", b.versions, [](Node &v, const TS_BOX_VERSION_INFO &info) {
        WriteU8(v, L"version", info.version);
        WriteU8(v, L"date", info.date);
    });

    WriteNum(item, L"port_num", b.port_num);
    WriteItemList(item, L"port_list", b.ports, [](Node &p, const TS_BOX_PORT_INFO &port) {
        WriteNum(p, L"id", port.id);
        WriteNum(p, L"type", port.type);
        WriteU8(p, L"ip", port.ip);
        WriteU8(p, L"submask", port.submask);
        WriteU8(p, L"gateway", port.gateway);
        WriteU8(p, L"mac", port.mac);
        WriteNum(p, L"link", port.link);
        WriteNum(p, L"enable", port.enable);
    });

    Node nyx = item.child(L"nyx_conf");
    WriteU8(nyx, L"output_res", b.nyx.output_res);
    xml_write_screen_display_info(nyx, b.nyx.display);
    WriteNum(nyx, L"video_quality", b.nyx.video_quality);
    WriteBool(nyx, L"fiber_out", b.nyx.fiber_out);
    WriteBool(nyx, L"usb", b.nyx.usb);
    WriteBool(nyx, L"embedded_audio", b.nyx.embedded_audio);
    WriteNum(nyx, L"embedded_source", b.nyx.embedded_source);
    WriteBool(nyx, L"independ_audio", b.nyx.independ_audio);
    WriteNum(nyx, L"source", b.nyx.source);
    WriteBool(nyx, L"reverse_audio", b.nyx.reverse_audio);
    WriteNum(nyx, L"gain_audio", b.nyx.gain_audio);
    WriteBool(nyx, L"encrypt_switch", b.nyx.encrypt_switch);
    WriteBool(nyx, L"config_model", b.nyx.config_model);

    Node ktx = item.child(L"ktx_conf");
    WriteU8(ktx, L"input_res", b.ktx.input_res);
    WriteU8(ktx, L"output_res", b.ktx.output_res);
    xml_write_screen_display_info(ktx, b.ktx.display);
    WriteNum(ktx, L"enc_fps", b.ktx.enc_fps);
    WriteNum(ktx, L"enc_type", b.ktx.enc_type);
    WriteNum(ktx, L"bit_rate", b.ktx.bit_rate);
    WriteNum(ktx, L"gop", b.ktx.gop);
    WriteNum(ktx, L"profile", b.ktx.profile);
    WriteNum(ktx, L"sample_rate", b.ktx.sample_rate);
    WriteNum(ktx, L"audio_type", b.ktx.audio_type);
    WriteBool(ktx, L"audio_out", b.ktx.audio_out);
    WriteNum(ktx, L"audio_delay", b.ktx.audio_delay);
    WriteBool(ktx, L"out_tip", b.ktx.out_tip);
    WriteNum(ktx, L"dec_mode", b.ktx.dec_mode);
    WriteBool(ktx, L"reverse_audio", b.ktx.reverse_audio);
    WriteNum(ktx, L"audio_gain", b.ktx.audio_gain);
    WriteBool(ktx, L"encrypt_switch", b.ktx.encrypt_switch);

    Node vc = item.child(L"vcconf_info");
    WriteNum(vc, L"index", b.vcconf.index);
    WriteItemList(vc, L"chnmodelist", b.vcconf.modes, [](Node &m, const TS_CHANNEL_MODE_INFO &mode) {
        WriteNum(m, L"id", mode.id);
        WriteNum(m, L"hmode", mode.hmode);
        WriteNum(m, L"vmode", mode.vmode);
        // std::map keeps the keys ascending, as the form wants.
        WriteItemList(m, L"chnmap", mode.chnmap, [](Node &e, const std::pair<const int32_t, int32_t> &entry) {
            WriteNum(e, L"first", entry.first);
            WriteNum(e, L"second", entry.second);
        });
    });
}

} // namespace svc
