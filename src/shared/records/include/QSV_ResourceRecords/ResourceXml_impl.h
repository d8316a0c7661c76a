// Template bodies of the window-operation result writers (ResourceXml.h).
// Included at the end of ResourceXml.h only.
#pragma once

// Writes window-operation results as nested elements: a mode result holds its own open and close
// lists, then one item per wall under "SubMode", each filled by the same wall writer. Attributes
// go first because a stream takes none once an element has content.
template <class T> void xml_write_wall_opresult_item(rr::Out item, const WALL_WND_OPRESULT<T> &r)
{
    // Decimal text, so 0x10 is written as "16"; the temporary string outlives the call that views
    // it.
    item.Attribute("status", std::string_view(std::to_string(r.status)));
    item.Attribute("wallid", std::wstring_view(r.wallid));
    rr::Out open = item.append_child("open");
    for (const auto &entry : r.open)
        xml_write_opresult(open.append_child("item"), entry);
    // On a stream this closes "open", so its items must all be written by now. Both elements
    // appear even when their lists are empty.
    rr::Out close = item.append_child("close");
    for (const auto &entry : r.close)
        xml_write_opresult(close.append_child("item"), entry);
    xml_write_opstat_list(item, "statustree", r.statustree);
}

template <class T> void xml_write_wall_opresults(rr::Out listElement, const std::list<WALL_WND_OPRESULT<T>> &results)
{
    // An empty list adds nothing to listElement.
    for (const auto &r : results)
        xml_write_wall_opresult_item(listElement.append_child("item"), r);
}

template <class T> void xml_write_mode_opresult(rr::Out item, const MODE_WND_OPRESULT<T> &r)
{
    item.Attribute("oid", std::wstring_view(r.oid));
    item.Attribute("status", std::string_view(std::to_string(r.status)));
    item.Attribute("wallid", std::wstring_view(r.wallid));
    rr::Out open = item.append_child("open");
    for (const auto &entry : r.open)
        xml_write_opresult(open.append_child("item"), entry);
    rr::Out close = item.append_child("close");
    for (const auto &entry : r.close)
        xml_write_opresult(close.append_child("item"), entry);
    xml_write_opstat_list(item, "statustree", r.statustree);
    // Nesting ends here, since a wall result has no SubMode of its own.
    xml_write_wall_opresults(item.append_child("SubMode"), r.SubMode);
}
