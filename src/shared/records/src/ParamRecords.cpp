// XML forms of the parameter records (see ParamRecords.h).
#include <QSV_ResourceRecords/ParamRecords.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include "Codec_p.h"

using namespace rr;

DEVICE_ONLINESTATUS::~DEVICE_ONLINESTATUS() = default;
DEVICE_OPTION_PARAM::~DEVICE_OPTION_PARAM() = default;
ENUM_RESOURCE_BY_TYPE::~ENUM_RESOURCE_BY_TYPE() = default;

void xml_write_record_value(Out e, const WINDOW_OPTION &v)
{
    AText(e, "wallid", v.wallid);
    AUInt(e, "handle", v.handle);
    Out list = Child(e, "list");
    for (uint32_t id : v.list)
        list.append_child("item").Text(std::to_string(id));
    WriteOptionValue(Child(e, "option"), v.option);
}

void xml_read_window_option(pugi::xml_node e, WINDOW_OPTION &v)
{
    RAttrText(e, "wallid", v.wallid);
    RAttrNum(e, "handle", v.handle);
    RList(e.child("list"), v.list, [](Node item, uint32_t &id) {
        std::string s;
        id = TextOf(item, s) ? ParseNumber<uint32_t>(s.c_str()) : 0;
    });
    ReadOptionValue(e.child("option"), v.option);
}

void xml_write_record_value(Out e, const DEVICE_OPTION_PARAM &v)
{
    ATextU8(e, "type", TypeName(v.type));
    AText(e, "oid", v.oid);
    AText(e, "ip", v.ip);
    AText(e, "flag", v.flag);
    WText(e, "sysid", v.sysid);
}

void xml_read_device_option_param(pugi::xml_node e, DEVICE_OPTION_PARAM &v)
{
    v.type = TypeCode(e.attribute("type").value());
    RAttrText(e, "oid", v.oid);
    RAttrText(e, "ip", v.ip);
    RAttrText(e, "flag", v.flag);
    RText(e, "sysid", v.sysid);
}

void xml_write_record_value(Out e, const GET_DEVICE_OPTION_PARAM &v)
{
    xml_write_record_value(e, static_cast<const DEVICE_OPTION_PARAM &>(v));
    WText(e, "param", v.param);
}

void xml_read_get_device_option_param(pugi::xml_node e, GET_DEVICE_OPTION_PARAM &v)
{
    xml_read_device_option_param(e, v);
    RText(e, "param", v.param);
}

void xml_write_record_value(Out e, const WND_XML_PARAM &v)
{
    AText(e, "wallid", v.wallid);
    AUInt(e, "handle", v.handle);
    AText(e, "device", v.device);
}

void xml_read_wnd_xml_param(pugi::xml_node e, WND_XML_PARAM &v)
{
    RAttrText(e, "wallid", v.wallid);
    RAttrText(e, "device", v.device);
    RAttrNum(e, "handle", v.handle);
}

namespace {
// A description page travels as XML inside the element, so the client reads
// it back as it was; a text that does not parse goes in as plain text.
void WEmbeddedXml(Out n, const char *name, const std::wstring &xml)
{
    Out c = Child(n, name);
    if (!c)
        return;
    const std::string utf8 = U8(xml);
    pugi::xml_document doc;
    if (doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8) && doc.first_child()) {
        c.Tree([&](pugi::xml_node target) {
            for (pugi::xml_node x = doc.first_child(); x; x = x.next_sibling())
                target.append_copy(x);
        });
        return;
    }
    c.Text(std::string_view(utf8));
}
} // namespace

void xml_write_record_value(Out e, const GET_WND_XML_PARAM &v)
{
    xml_write_record_value(e, static_cast<const WND_XML_PARAM &>(v));
    WEmbeddedXml(e, "xml", v.xml);
}

void xml_write_record_value(Out e, const GET_WND_PARAM &v)
{
    xml_write_record_value(e, static_cast<const WND_XML_PARAM &>(v));
    Out param = Child(e, "param");
    for (const auto &o : v.param)
        WriteOptionValue(param.append_child("item"), o);
}

void xml_read_set_wnd_param(pugi::xml_node e, SET_WND_XML_PARAM &v)
{
    xml_read_wnd_xml_param(e, v);
    RList(e.child("param"), v.param, ReadOptionValue);
}

void xml_write_record_value(Out e, const RESOURCE_OPRESULT &v)
{
    xml_write_resource_base(e, v.resource);
    AUInt(e, "status", v.status);
}

void xml_write_record_value(Out e, const DEVICE_ONLINESTATUS &v)
{
    xml_write_resource_base(e, v);
    WText(e, "ip", v.ip);
    WInt(e, "status", v.status);
}

void xml_read_device_online_status(pugi::xml_node e, DEVICE_ONLINESTATUS &v)
{
    xml_read_resource_base(e, v);
    RText(e, "ip", v.ip);
    RNum(e, "status", v.status);
}

void xml_read_display_info(pugi::xml_node d, DISPLAY_INFO &v)
{
    RNum(d, "tpix", v.tpix);
    RNum(d, "tline", v.tline);
    RNum(d, "hwidth", v.hwidth);
    RNum(d, "vwidth", v.vwidth);
    RNum(d, "act_hpos", v.act_hpos);
    RNum(d, "act_vpos", v.act_vpos);
    RNum(d, "act_hsize", v.act_hsize);
    RNum(d, "act_vsize", v.act_vsize);
    RNum(d, "rate", v.rate);
    RNum(d, "freq", v.freq);
    RNum(d, "hpol", v.hpol);
    RNum(d, "vpol", v.vpol);
    RNum(d, "hpix_mode", v.hpix_mode);
    RNum(d, "iscan", v.iscan);
    RNum(d, "f0_bsize", v.f0_bsize);
    RNum(d, "f1_tsize", v.f1_tsize);
    RNum(d, "dis_sync", v.dis_sync);
}
