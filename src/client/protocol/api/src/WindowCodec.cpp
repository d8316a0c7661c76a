// The request and answer forms of the window, mode and joined-system
// records: one writer per request "item", one reader per reply "item".
#include <QCL_PlexaProtocolHelper/WindowApi.h>

#include <QCL_PlexaProtocolHelper/ClientCodec.h>

#include "Values_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceXml.h>

using namespace plexa::protocol;
using namespace plexa::protocol::api;

namespace {

void AttrSigned(XNode e, const char *name, std::int32_t v)
{
    e.append_attribute(name).set_value(std::to_string(v).c_str());
}
// Handles go as the unsigned form of their bits (the master's reading).
void AttrHandle(XNode e, std::int32_t handle) { AttrUnsigned(e, "handle", static_cast<std::uint32_t>(handle)); }
void AttrFlag(XNode e, const char *name, bool v) { AttrText(e, name, v ? L"true" : L"false"); }
void AttrWindowType(XNode e, int type)
{
    const wchar_t *text = WindowType2Str(type);
    AttrText(e, "type", text ? text : L"");
}

// "status" of an answer, a 64-bit decimal; present but empty reads 0.
void ReadStatusAttr(XNode e, std::uint64_t &status)
{
    if (pugi::xml_attribute a = e.attribute("status"))
        status = a.as_ullong(0);
}
// Handles and indexes: signed or unsigned text, the same bits.
void ReadBitsAttr(XNode e, const char *name, std::uint32_t &v)
{
    pugi::xml_attribute a = e.attribute(name);
    if (!a)
        return;
    const char *text = a.value();
    v = (text[0] == '-') ? static_cast<std::uint32_t>(a.as_int(0)) : a.as_uint(0);
}

void ReadOpResult(XNode item, WndOpResult &r)
{
    ReadBitsAttr(item, "handle", r.handle);
    ReadStatusAttr(item, r.status);
}
void ReadOpResult(XNode item, WndOpresultIndex &r)
{
    ReadBitsAttr(item, "index", r.index);
    ReadOpResult(item, static_cast<WndOpResult &>(r));
}

template <class T> void ReadWallOpResult(XNode item, WALL_WND_OPRESULT<T> &r)
{
    r.wallid = ReadAttr(item, "oid");
    ReadStatusAttr(item, r.status);
    ReadItems(item.child("window"), r.open, [](XNode w, T &one) { ReadOpResult(w, one); });
}

} // namespace

namespace plexa::protocol::api {

void xml_write_create_wall_wnd_param(pugi::xml_node item, const CREATE_WALL_WND_PARAM &p)
{
    AttrText(item, "oid", p.oid);
    XNode window = Child(item, "window");
    for (const auto &w : p.window)
        xml_write_create_param(window.append_child("item"), w);
    xml_write_uint_set(item, "closed-handle", p.closedHandles);
    xml_write_string_set(item, "closed-groupid", p.closedGroupIds);
    xml_write_string_set(item, "closed-modeid", p.closedModeIds);
    xml_write_string_set(item, "close_wnd_by_group_prefix", p.closedGroupPrefixes);
    // The master reads it unsigned: the same bits.
    WriteUnsigned(item, "closeDesktopType", static_cast<std::uint32_t>(p.closeDesktopType));
}

void xml_write_inter_create_entry(pugi::xml_node item, const CREATE_WALL_WND_PARAM &p,
                                  const TYPED_RESOURCE_LIST &signals)
{
    xml_write_create_wall_wnd_param(item, p);
    client_codec::xml_write_tresource_list(item.append_child("InterSignal"), signals);
}

void xml_write_inter_replace_entry(pugi::xml_node item, const std::wstring &wallId,
                                   const std::list<REPLACED_WND_PARAM> &windows, const TYPED_RESOURCE_LIST &signals)
{
    xml_write_replaced_wnd_entry(item, wallId, windows);
    client_codec::xml_write_tresource_list(item.append_child("InterSignal"), signals);
}

void xml_write_inter_mode_entry(pugi::xml_node item, const MODE_RESOURCE &mode, const TYPED_RESOURCE_LIST &signals)
{
    xml_write_resource_record(item, true, RT_MODE, mode);
    client_codec::xml_write_tresource_list(item.append_child("InterSignal"), signals);
}

void xml_write_move_wnd_entry(pugi::xml_node item, const std::wstring &wallId, const std::list<MOVE_WND_PARAM> &windows)
{
    AttrText(item, "oid", wallId);
    XNode list = Child(item, "window");
    for (const auto &w : windows) {
        XNode e = list.append_child("item");
        AttrHandle(e, w.handle);
        AttrText(e, "groupid", w.groupid);
        client_codec::xml_write_rect(e, w.rect);
    }
}

void xml_write_replaced_wnd_entry(pugi::xml_node item, const std::wstring &wallId,
                                  const std::list<REPLACED_WND_PARAM> &windows)
{
    AttrText(item, "oid", wallId);
    XNode list = Child(item, "window");
    for (const auto &w : windows) {
        XNode e = list.append_child("item");
        AttrHandle(e, w.handle);
        AttrWindowType(e, w.type);
        xml_write_spathroad(Child(e, "spathroad"), w.spathroad);
        WriteText(e, "replacedid", w.replacedid);
        WriteBoolText(e, "enable-mark", w.enableMark);
        WriteText(e, "signal", w.signal);
        WriteBoolText(e, "high-resolution", w.highResolution);
        AttrFlag(e, "monopolize", w.monopolize);
        WriteBoolText(e, "ipvideo-prior-replace", w.ipvideoPriorReplace);
        WriteBoolText(e, "flag", w.flag);
        xml_write_polling_info(Child(e, "pollingWndInfo"), w.pollingWndInfo);
        WriteText(e, "groupid", w.groupid);
        client_codec::xml_write_rect(Child(e, "wndrect"), w.rect);
        WriteSigned(e, "WallDesktopmode", w.WallDesktopmode);
        AttrText(e, "enable-osd", w.enableOsd);
    }
}

void xml_write_wnd_polling_entry(pugi::xml_node item, const std::wstring &wallId,
                                 const std::list<SET_WND_POLLING_PARAM> &windows)
{
    AttrText(item, "oid", wallId);
    XNode list = Child(item, "window");
    for (const auto &w : windows) {
        XNode e = list.append_child("item");
        AttrHandle(e, w.handle);
        WriteBoolText(e, "enable-pause", w.enablePause);
        WriteBoolText(e, "polling-stop", w.pollingStop);
        xml_write_polling_info(Child(e, "pollingWndInfo"), w.pollingWndInfo);
    }
}

void xml_write_wnd_style_entry(pugi::xml_node item, const std::wstring &wallId,
                               const std::list<WND_STYLE_PARAM> &styles)
{
    AttrText(item, "wallid", wallId);
    XNode list = Child(item, "style");
    for (const auto &s : styles) {
        XNode e = list.append_child("item");
        AttrHandle(e, s.handle);
        // Style bits and mask go as their unsigned bits, as the master reads them.
        AttrUnsigned(e, "style", static_cast<std::uint32_t>(s.style));
        AttrUnsigned(e, "mask", static_cast<std::uint32_t>(s.mask));
    }
}

void xml_write_spathroad_query(pugi::xml_node item, const std::wstring &wallId, const std::list<std::uint32_t> &handles)
{
    AttrText(item, "oid", wallId);
    XNode list = Child(item, "window");
    for (std::uint32_t h : handles)
        list.append_child("item").append_child(pugi::node_pcdata).set_value(std::to_string(h).c_str());
}

void xml_write_enum_wnd_param(pugi::xml_node item, const EnumWndParam &p)
{
    AttrText(item, "oid", p.oid);
    AttrFlag(item, "fullspath", p.fullspath);
    AttrFlag(item, "InterSignal", p.InterSignal);
    AttrSigned(item, "WallDesktopmode", p.WallDesktopmode);
}

void xml_write_apply_mode2_param(pugi::xml_node item, const APPLY_MODE2_PARAM &p)
{
    AttrText(item, "modeid", p.modeid);
    AttrType(item, p.type);
    AttrText(item, "wallid", p.wallid);
    AttrText(item, "new-wallid", p.newWallid);
    AttrText(item, "groupid", p.groupid);
    AttrText(item, "enable-osd", p.enableOsd);
}

void xml_read_wall_opresult(pugi::xml_node item, WALL_WND_OPRESULT<WndOpResult> &r) { ReadWallOpResult(item, r); }
void xml_read_wall_opresult(pugi::xml_node item, WALL_WND_OPRESULT<WndOpresultIndex> &r) { ReadWallOpResult(item, r); }

void xml_read_wall_window_spathroad(pugi::xml_node item, WALL_WINDOW_SPATHROAD &r)
{
    r.oid = ReadAttr(item, "oid");
    ReadStatusAttr(item, r.status);
    ReadItems(item.child("window"), r.window, [](XNode w, WINDOW_SPATHROAD &one) {
        ReadBitsAttr(w, "handle", one.handle);
        ReadStatusAttr(w, one.status);
        xml_read_spathroad(w.child("spathroad"), one.spathroad);
    });
}

void xml_read_wall_window_list(pugi::xml_node item, WALL_WINDOW_LIST<TVK_WINDOW> &r)
{
    r.oid = ReadAttr(item, "oid");
    ReadItems(item.child("window"), r.window, [](XNode w, TVK_WINDOW &one) { xml_read_window(w, one); });
}

void xml_read_wall_window_list(pugi::xml_node item, WALL_WINDOW_LIST<TVK_WINDOW_PTR> &r)
{
    r.oid = ReadAttr(item, "oid");
    ReadItems(item.child("window"), r.window, [](XNode w, TVK_WINDOW_PTR &one) {
        one = std::make_shared<TVK_WINDOW>();
        xml_read_window(w, *one);
    });
}

void xml_read_mode_apply_result(pugi::xml_node item, MODE_APPLY_RESULT &r)
{
    r.oid = ReadAttr(item, "oid");
    ReadStatusAttr(item, r.status);
    r.wallid = ReadAttr(item, "wallid");
}

} // namespace plexa::protocol::api
