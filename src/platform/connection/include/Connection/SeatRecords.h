// Seat records of processors reached through the Connection kit: the
// workspaces (seats) with their screens, windows and presets, and the seat
// boxes. They mirror the kit's data, so texts are UTF-8 (std::string) and are
// converted where they meet the wide-text XML. The master's seat codec and
// the client's seat requests both use these definitions.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>

namespace TConnection {

struct TS_MODE_INFO {
    int32_t hnum = 0;
    int32_t vnum = 0;
    int32_t hgap = 0;
    int32_t vgap = 0;
};

struct TS_SCREEN_DISPLAY_INFO {
    int32_t tpix = 0, tline = 0, hwidth = 0, vwidth = 0, act_hpos = 0, act_vpos = 0, act_hsize = 0, act_vsize = 0,
            rate = 0, freq = 0, hpol = 0, vpol = 0, hpix_mode = 0, iscan = 0, f0_bsize = 0, f1_tsize = 0;
    int32_t dis_sync = 8;
    int32_t reserved1 = 0; // not carried in XML
    int32_t reserved2 = 0; // not carried in XML
};

struct TS_SEAT_WINDOW_INFO {
    int32_t id = 0, x0 = 0, x1 = 0, y0 = 0, y1 = 0, z = 0, bcolor = 0, bwidth = 0;
    int32_t source = -1;
    std::string audio_device;
    int32_t idVSignal = 0;
};

struct TS_SEAT_SCREEN_INFO {
    int32_t id = 0;
    int32_t type = 0;
    std::string name;
    std::string device_id;
    std::list<TS_SEAT_WINDOW_INFO> windows;
    TS_SCREEN_DISPLAY_INFO display;
};

struct TS_PRESET_INFO {
    int32_t id = -1;
    std::string name;
    std::string short_cut;
};

struct TS_WORKSPACE_INFO {
    int32_t id = 0;
    std::string name;
    TS_MODE_INFO mode;
    int32_t master_dev = 0;
    int32_t ptpEnable = 0;
    std::list<TS_SEAT_SCREEN_INFO> screens;
    std::list<TS_PRESET_INFO> presets;
};

struct TS_BOX_VERSION_INFO {
    std::string version;
    std::string date;
};

struct TS_BOX_PORT_INFO {
    int32_t id = 0;
    int32_t type = 0;
    std::string ip, submask, gateway, mac;
    int32_t link = 0;
    int32_t enable = 0;
};

struct TS_NYX_CONF {
    std::string output_res;
    TS_SCREEN_DISPLAY_INFO display;
    int32_t video_quality = 0;
    bool fiber_out = false, usb = false, embedded_audio = false;
    int32_t embedded_source = 0;
    bool independ_audio = false;
    int32_t source = 0;
    bool reverse_audio = false;
    int32_t gain_audio = 0;
    bool encrypt_switch = false, config_model = false;
};

struct TS_KTX_CONF {
    std::string input_res, output_res;
    TS_SCREEN_DISPLAY_INFO display;
    int32_t enc_fps = 0, enc_type = 0, bit_rate = 0, gop = 0, profile = 0, sample_rate = 0, audio_type = 0;
    bool audio_out = false;
    int32_t audio_delay = 0;
    bool out_tip = false;
    int32_t dec_mode = 0;
    bool reverse_audio = false;
    int32_t audio_gain = 0;
    bool encrypt_switch = false;
};

struct TS_CHANNEL_MODE_INFO {
    int32_t id = 0, hmode = 0, vmode = 0;
    std::map<int32_t, int32_t> chnmap;
};

struct TS_VCCONF_INFO {
    int32_t index = 0;
    std::list<TS_CHANNEL_MODE_INFO> modes;
};

struct TS_BOX_INFO {
    std::string id, sn, ip, name, name_image;
    int32_t master = 0;
    std::string master_ip, virtual_ip, m_node;
    int32_t status = 0;
    std::string temp;
    int32_t meetNode = 0, device_type = 0, module_type = 0, card_type = 0, disp_type = 0;
    std::string model_detail;
    std::string version;
    std::list<TS_BOX_VERSION_INFO> versions;
    int32_t port_num = 0;
    std::list<TS_BOX_PORT_INFO> ports;
    TS_NYX_CONF nyx;
    TS_KTX_CONF ktx;
    TS_VCCONF_INFO vcconf;
};

} // namespace TConnection
