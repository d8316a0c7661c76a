// Template bodies of the window-operation result writers (ResourceXml.h).
// Included at the end of ResourceXml.h only.
#pragma once

template <class T> void xml_write_wall_opresult_item(pugi::xml_node item, const WALL_WND_OPRESULT<T> &r)
{
    item.append_attribute("status").set_value(std::to_string(r.status).c_str());
    item.append_attribute("wallid").set_value(pugi::as_utf8(r.wallid).c_str());
    pugi::xml_node open = item.append_child("open");
    for (const auto &entry : r.open)
        xml_write_opresult(open.append_child("item"), entry);
    pugi::xml_node close = item.append_child("close");
    for (const auto &entry : r.close)
        xml_write_opresult(close.append_child("item"), entry);
    xml_write_opstat_list(item, "statustree", r.statustree);
}

template <class T>
void xml_write_wall_opresults(pugi::xml_node listElement, const std::list<WALL_WND_OPRESULT<T>> &results)
{
    for (const auto &r : results)
        xml_write_wall_opresult_item(listElement.append_child("item"), r);
}

template <class T> void xml_write_mode_opresult(pugi::xml_node item, const MODE_WND_OPRESULT<T> &r)
{
    item.append_attribute("oid").set_value(pugi::as_utf8(r.oid).c_str());
    item.append_attribute("status").set_value(std::to_string(r.status).c_str());
    item.append_attribute("wallid").set_value(pugi::as_utf8(r.wallid).c_str());
    pugi::xml_node open = item.append_child("open");
    for (const auto &entry : r.open)
        xml_write_opresult(open.append_child("item"), entry);
    pugi::xml_node close = item.append_child("close");
    for (const auto &entry : r.close)
        xml_write_opresult(close.append_child("item"), entry);
    xml_write_opstat_list(item, "statustree", r.statustree);
    xml_write_wall_opresults(item.append_child("SubMode"), r.SubMode);
}
