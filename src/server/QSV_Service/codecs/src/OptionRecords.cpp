// Writers and readers of the option, parameter and user-data records.
#include <QSV_ServiceCodecs/OptionRecords.h>

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/EnumTables.h>

namespace svc {

namespace {
bool IsBrightness(const std::wstring &key) { return key == L"Brightnesspct"; }
} // namespace

// ---------------------------------------------------------------- writers

void xml_write_param_content(Node &e, const PARAM_CONTENT &p)
{
    WriteAttrText(e, L"oid", p.oid);
    WriteAttrText(e, L"value", p.value);
    if (IsBrightness(p.oid)) {
        WriteAttrText(e, L"color_r", p.color_r);
        WriteAttrText(e, L"color_g", p.color_g);
        WriteAttrText(e, L"color_b", p.color_b);
    } else {
        WriteAttrText(e, L"portlink", p.portlink);
    }
}

void xml_write_param_content_list(Node &parent, std::wstring_view name, const std::list<PARAM_CONTENT> &list)
{
    WriteItemList(parent, name, list, xml_write_param_content);
}

void xml_write_uint_list(Node &parent, std::wstring_view name, const std::list<uint32_t> &list)
{
    WriteItemList(parent, name, list, [](Node &item, uint32_t v) { SetOwnText(item, shared::DecimalText16(v)); });
}

void xml_write_wall_param_file(Node &r, const WALL_PARAM_FILE_INFO &i)
{
    WriteAttrText(r, L"name", i.name);
    WriteText(r, L"wallid", i.wallid);
    Node type = r.child(L"type");
    WriteResourceType(type, i.type);
    WriteAttrText(r, L"output", SignalOutput2Str(i.output));
    xml_write_param_content_list(r, L"params", i.params);
}

void xml_write_wnd_param_file(Node &r, const WND_PARAM_FILE_INFO &i)
{
    xml_write_wall_param_file(r, i);
    WriteUInt(r, L"handle", i.handle);
    WriteBool(r, L"autoset", i.autoset);
}

void xml_write_channel_xml_property(Node &item, const GET_CHANNEL_XML_PROPERTY_PARAM &p)
{
    WriteAttrText(item, L"oid", p.oid);
    WriteResourceType(item, p.type);
    WriteAttrUInt(item, L"channel", p.channel);
    WriteAttrUInt(item, L"handle", p.handle);
    WriteEmbeddedXml(item, L"xml_ui", p.xml_ui);
}

void xml_write_channel_xml_property_list(Node &record,
                                         const std::list<std::unique_ptr<GET_CHANNEL_XML_PROPERTY_PARAM>> &list)
{
    WriteItemsInto(record, list, [](Node &item, const std::unique_ptr<GET_CHANNEL_XML_PROPERTY_PARAM> &p) {
        if (p)
            xml_write_channel_xml_property(item, *p);
    });
}

void xml_write_device_option_value(Node &item, const DEVICE_OPTION_SET &v)
{
    WriteAttrText(item, L"oid", v.oid);
    WriteResourceType(item, v.type);
    xml_write_param_content_list(item, L"option", v.option);
}

void xml_write_device_option_value_list(Node &record, const std::list<DEVICE_OPTION_SET> &list)
{
    WriteItemsInto(record, list, xml_write_device_option_value);
}

void xml_write_adjustable_param(Node &item, const AdjustableWndParamXMLUI &w)
{
    WriteAttrUInt(item, L"handle", w.handle);
    WriteItemList(item, L"list", w.list, [](Node &i, const std::shared_ptr<AdjustableParamXMLUI> &p) {
        if (!p)
            return;
        WriteAttrText(i, L"devid", p->devid);
        WriteResourceType(i, p->type);
        WriteAttrUInt(i, L"inport", p->inport);
        Node output = i.child(L"output");
        WriteAttrText(output, L"output", SignalOutput2Str(p->output));
        // Plain (escaped) text, unlike a channel's property page.
        WriteText(i, L"xml_ui", p->xml_ui);
    });
}

void xml_write_adjustable_param_list(Node &record, const std::list<AdjustableWndParamXMLUI> &list)
{
    WriteItemsInto(record, list,
                   [](Node &item, const AdjustableWndParamXMLUI &w) { xml_write_adjustable_param(item, w); });
}

void xml_write_user_custom_data_list(Node &record, const std::list<USER_CUSTOM_DATA> &list)
{
    WriteItemsInto(record, list, [](Node &item, const USER_CUSTOM_DATA &d) {
        WriteAttrText(item, L"oid", d.oid);
        WriteEmbeddedXml(item, L"data", d.data);
    });
}

// ---------------------------------------------------------------- readers

void xml_read_param_content(Node &e, PARAM_CONTENT &p)
{
    p.oid = AttrText(e, L"oid");
    p.value = AttrText(e, L"value");
    if (IsBrightness(p.oid)) {
        p.color_r = AttrText(e, L"color_r");
        p.color_g = AttrText(e, L"color_g");
        p.color_b = AttrText(e, L"color_b");
    } else {
        p.portlink = AttrText(e, L"portlink");
    }
}

void xml_read_param_content_list(Node &element, std::list<PARAM_CONTENT> &list)
{
    ReadItemList(element, list, xml_read_param_content);
}

void xml_read_wall_param_file(Node &r, WALL_PARAM_FILE_INFO &i)
{
    i.name = AttrText(r, L"name");
    ReadText(r, L"wallid", i.wallid);
    Node type(r.element().child("type"), r.version());
    i.type = AttrResourceType(type);
    i.output = Str2SignalOutput(AttrText(r, L"output").c_str());
    Node params = r.child(L"params");
    xml_read_param_content_list(params, i.params);
}

} // namespace svc
