// Every request reader over one body (see RequestReaders.h).
#include "RequestReaders.h"

#include <QSV_ServiceCodecs/DeviceRequests.h>
#include <QSV_ServiceCodecs/HardwareRecords.h>
#include <QSV_ServiceCodecs/KvmSeatRecords.h>
#include <QSV_ServiceCodecs/OptionRecords.h>
#include <QSV_ServiceCodecs/ResourceRequests.h>
#include <QSV_ServiceCodecs/SeatRecords.h>
#include <QSV_ServiceCodecs/WindowRequests.h>

#include <QSV_ResourceRecords/ParamRecords.h>

#include <QCL_CommonHelper/StringUtil.h>

#include <algorithm>
#include <vector>

namespace svctest {

namespace {

template <class List, class Reader> void Run(svc::Node &record, Reader reader, const char *name, ReaderAnswers &a)
{
    List list;
    reader(record, list);
    a.entries.emplace_back(name, list.size());
}

} // namespace

ReaderAnswers ReadAllOnBytes(const void *data, size_t bytes)
{
    using namespace svc;
    ReaderAnswers a;
    {
        Node root;
        root.load_buffer(data, bytes);
        a.loaded = bool(root);
        if (!a.loaded)
            return a;
        Node r = root.child(L"record");
        Run<std::list<TYPE_MODEL_ENTRY>>(r, xml_read_type_model_list, "xml_read_type_model_list", a);
        Run<std::list<svc::ENUM_RESOURCE_BY_TYPE>>(r, xml_read_enum_by_type_list, "xml_read_enum_by_type_list", a);
        Run<std::list<svc::ENUM_RESOURCE_BY_GROUP>>(r, xml_read_enum_by_group_list, "xml_read_enum_by_group_list", a);
        Run<std::list<svc::ENUM_RESOURCE_BY_BATCH>>(r, xml_read_enum_by_batch_list, "xml_read_enum_by_batch_list", a);
        Run<std::list<TYPED_RESOURCE_LIST>>(r, xml_read_tresource_list_list, "xml_read_tresource_list_list", a);
        Run<std::list<RESOURCE_TEXT_PAIR>>(r, xml_read_resource_pair_list, "xml_read_resource_pair_list", a);
        Run<std::list<SEARCH_CONDITION>>(r, xml_read_search_list, "xml_read_search_list", a);
        Run<std::list<GROUP_QUERY>>(r, xml_read_group_query_list, "xml_read_group_query_list", a);
        Run<std::list<RIGHT_QUERY>>(r, xml_read_right_query_list, "xml_read_right_query_list", a);
        Run<std::list<std::wstring>>(r, xml_read_string_list, "xml_read_string_list", a);
        std::set<int32_t> types;
        xml_read_type_set(r, types);
        a.entries.emplace_back("xml_read_type_set", types.size());

        Run<std::list<WALL_MOVE_WND_ENTRY>>(r, xml_read_move_wnd_list, "xml_read_move_wnd_list", a);
        Run<std::list<WALL_REPLACE_WND_ENTRY>>(r, xml_read_replaced_wnd_list, "xml_read_replaced_wnd_list", a);
        Run<std::list<WALL_POLLING_WND_ENTRY>>(r, xml_read_wnd_polling_list, "xml_read_wnd_polling_list", a);
        Run<std::list<CLOSE_WND_PARAM>>(r, xml_read_close_wnd_list, "xml_read_close_wnd_list", a);
        Run<std::list<EnumWndParam>>(r, xml_read_enum_wnd_list, "xml_read_enum_wnd_list", a);
        Run<std::list<QUERY_WINDOW_SPATHROAD_PARAM>>(r, xml_read_spathroad_query_list, "xml_read_spathroad_query_list", a);
        Run<std::list<MODE_APPLY_ENTRY>>(r, xml_read_apply_mode2_list, "xml_read_apply_mode2_list", a);
        Run<std::list<MODE_RESOURCE_PTR>>(r, xml_read_mode_list, "xml_read_mode_list", a);
        Run<std::list<STRING_PAIR>>(r, xml_read_string_pair_list, "xml_read_string_pair_list", a);
        Run<std::list<MODE_TEXT_PAIR>>(r, xml_read_mode_pair_list, "xml_read_mode_pair_list", a);
        Run<std::list<MIRROR_SWITCH>>(r, xml_read_mirror_switch_list, "xml_read_mirror_switch_list", a);
        Run<std::list<WALL_STYLE_ENTRY>>(r, xml_read_wnd_style_list, "xml_read_wnd_style_list", a);
        Run<std::list<INTER_CREATE_WND_PARAM>>(r, xml_read_inter_create_list, "xml_read_inter_create_list", a);
        Run<std::list<INTER_REPLACE_WND_PARAM>>(r, xml_read_inter_replace_list, "xml_read_inter_replace_list", a);
        Run<std::list<INTER_MODE_RESOURCE>>(r, xml_read_inter_mode_list, "xml_read_inter_mode_list", a);
        Run<std::list<SWITCH_PROC_PARAM>>(r, xml_read_switch_proc_list, "xml_read_switch_proc_list", a);
        Run<std::list<std::wstring>>(r, xml_read_wall_status_query, "xml_read_wall_status_query", a);
        Run<std::list<PROC_POWER_PARAM>>(r, xml_read_proc_power_list, "xml_read_proc_power_list", a);
        Run<std::list<std::shared_ptr<BASE_DEVICE_RESOURCE>>>(r, xml_read_device_base_list, "xml_read_device_base_list", a);
        Run<TVK_RESOURCE_LIST>(r, xml_read_online_status_query, "xml_read_online_status_query", a);
        Run<std::list<std::unique_ptr<ENUM_CHANNEL_XML_PROPERTY_PARAM>>>(r, xml_read_channel_param_list, "xml_read_channel_param_list", a);
        Run<std::list<int32_t>>(r, xml_read_seat_id_list, "xml_read_seat_id_list", a);

        CLOSE_WND_PARAM close;
        xml_read_close_wnd_param(r, close);
        PTZ_CONTROL_PARAM ptz;
        xml_read_ptz_control_param(r, ptz);
        ENUM_CHANNEL_XML_PROPERTY_PARAM channel;
        xml_read_channel_param(r, channel);
        std::wstring oid, ip, wallid, flag;
        int32_t type = 0;
        xml_read_device_ref(r, oid, type, ip);
        std::unique_ptr<BASE_SPLITSCREEN_INFOR> split;
        xml_read_split_screen_info(r, split);

        Run<std::list<std::wstring>>(r, xml_read_scene_id_list, "xml_read_scene_id_list", a);
        Run<std::list<SCENE_RESOURCE_PARAM>>(r, xml_read_scene_resource_list, "xml_read_scene_resource_list", a);
        Run<std::list<std::shared_ptr<NERK_AIR_SCREEN_MODE>>>(r, xml_read_air_screen_list, "xml_read_air_screen_list", a);
        Run<std::list<std::shared_ptr<KVM>>>(r, xml_read_kvm_list, "xml_read_kvm_list", a);
        Run<std::list<USER_CUSTOM_DATA>>(r, xml_read_user_data_list, "xml_read_user_data_list", a);
        Run<std::list<std::unique_ptr<std::wstring>>>(r, xml_read_user_data_names, "xml_read_user_data_names", a);
        Run<std::list<SUBCENTER_RESOURCE>>(r, xml_read_subcenter_list, "xml_read_subcenter_list", a);
        std::list<::DEVICE_OPTION_PARAM> devices;
        xml_read_version_status_request(r, wallid, flag, devices);
        Run<std::list<CUBE_QUERY_ENTRY>>(r, xml_read_cube_query_list, "xml_read_cube_query_list", a);
        Run<std::list<ECHO_SWITCH_ENTRY>>(r, xml_read_echo_switch_list, "xml_read_echo_switch_list", a);
        Run<std::list<std::shared_ptr<DEVICE_ONLINE_STATUS>>>(r, xml_read_online_status_list, "xml_read_online_status_list", a);
        Run<std::list<MONITORING_ENTRY>>(r, xml_read_monitoring_list, "xml_read_monitoring_list", a);
        Run<std::list<WALL_CUBELOOP_ENTRY>>(r, xml_read_cube_loop_list, "xml_read_cube_loop_list", a);
        Run<std::list<MATRIX_SWITCH_ENTRY>>(r, xml_read_matrix_switch_list, "xml_read_matrix_switch_list", a);
        Run<std::list<ECHO_START_ENTRY>>(r, xml_read_echo_start_list, "xml_read_echo_start_list", a);
        Run<std::list<PREVIEW_ENTRY>>(r, xml_read_preview_list, "xml_read_preview_list", a);
        SESSION_PARAM session;
        xml_read_session_param(r, session);
        SESSION_VIDEO_PARAM video;
        xml_read_session_video_param(r, video);
        CENTRAL_CTRL_STATE central;
        xml_read_central_ctrl_state(r, central);

        ::WINDOW_OPTION option;
        ::xml_read_window_option(r.element(), option);
        ::WND_XML_PARAM wnd;
        ::xml_read_wnd_xml_param(r.element(), wnd);
        WALL_PARAM_FILE_INFO file;
        xml_read_wall_param_file(r, file);
        ::DEVICE_OPTION_PARAM dev;
        ::xml_read_device_option_param(r.element(), dev);

        Run<std::list<KVMSEAT_C001>>(
            r, [](Node &n, auto &l) { xml_read_kvmseat_list(n, l); }, "xml_read_kvmseat_list<KVMSEAT_C001>", a);
        Run<std::list<KVMSEAT_C002>>(
            r, [](Node &n, auto &l) { xml_read_kvmseat_list(n, l); }, "xml_read_kvmseat_list<KVMSEAT_C002>", a);
        Run<std::list<KVMSEAT_C003>>(
            r, [](Node &n, auto &l) { xml_read_kvmseat_list(n, l); }, "xml_read_kvmseat_list<KVMSEAT_C003>", a);
        Run<std::list<KVMSEAT_C004>>(
            r, [](Node &n, auto &l) { xml_read_kvmseat_list(n, l); }, "xml_read_kvmseat_list<KVMSEAT_C004>", a);
        Run<std::list<KVMSEAT_C005>>(
            r, [](Node &n, auto &l) { xml_read_kvmseat_list(n, l); }, "xml_read_kvmseat_list<KVMSEAT_C005>", a);
        Run<std::list<KVMSEAT_C007>>(
            r, [](Node &n, auto &l) { xml_read_kvmseat_list(n, l); }, "xml_read_kvmseat_list<KVMSEAT_C007>", a);
        Run<std::list<KVMSEAT_C008>>(
            r, [](Node &n, auto &l) { xml_read_kvmseat_list(n, l); }, "xml_read_kvmseat_list<KVMSEAT_C008>", a);
        Run<std::list<KVMSEAT_C009>>(
            r, [](Node &n, auto &l) { xml_read_kvmseat_list(n, l); }, "xml_read_kvmseat_list<KVMSEAT_C009>", a);
        Run<std::list<KVMSEAT_C00A>>(
            r, [](Node &n, auto &l) { xml_read_kvmseat_list(n, l); }, "xml_read_kvmseat_list<KVMSEAT_C00A>", a);
        Run<std::list<KVMSEAT_C00B>>(
            r, [](Node &n, auto &l) { xml_read_kvmseat_list(n, l); }, "xml_read_kvmseat_list<KVMSEAT_C00B>", a);

        std::wstring table;
        bool match = false;
        Node tr = xml_read_user_data_table(root, table, match);
        a.userDataTable = table;
        Run<std::list<USER_CUSTOM_DATA>>(tr, xml_read_user_data_list, "xml_read_user_data_table", a);
    }
    std::wstring device;
    std::list<TConnection::TS_WORKSPACE_INFO> spaces;
    xml_read_seat_param_request(static_cast<const char16_t *>(data), bytes / 2, L"record", device, spaces);
    a.entries.emplace_back("xml_read_seat_param_request", spaces.size());
    return a;
}

ReaderAnswers ReadAll(const std::wstring &xml)
{
    const std::u16string utf16 = shared::WideToU16String(xml);
    return ReadAllOnBytes(utf16.data(), utf16.size() * sizeof(char16_t));
}

size_t ReaderAnswers::Most() const
{
    size_t most = 0;
    for (const auto &[name, count] : entries)
        most = std::max(most, count);
    return most;
}

size_t ReaderAnswers::Of(const std::string &reader) const
{
    for (const auto &[name, count] : entries)
        if (name == reader)
            return count;
    return 0;
}

size_t RunAllReadersOnBytes(const void *data, size_t bytes) { return ReadAllOnBytes(data, bytes).Most(); }

size_t RunAllReaders(const std::wstring &xml) { return ReadAll(xml).Most(); }

} // namespace svctest
