// Option descriptions ("xml_ui" texts: items, groups and radio groups) as
// the processor engine meets them: the reader that turns a description a
// processor sent into the driver interface's records and then into a flat
// list of (option id, value) results, and the writer that puts a decoded
// field into a command's result document by the description's template
// "PROCESSORCOMMANDINFO/UIDATA/Default". The plain field kind calls both
// while it decodes (PS_Param.cpp).
#pragma once

#include "PS_Status.h"

#include <QSV_DriverInterface/PropertyRecords.h>

#include <pugixml.hpp>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace psdk {

struct OptionDescription {
    std::vector<PROPERTY_ITEM> items;
    std::vector<PROPERTY_GROUP> groups;
    std::vector<PROPERTY_RADIOGROUP> radioGroups;
};

// Reads the sections "param", "group" and "radiogroup" of the root element.
// False (and nothing read) when the text is no XML document.
bool LoadOptionDocument(const std::wstring &text, OptionDescription &description);

// Appends the description's (oid, value) pairs: the radio groups (the first
// one settles the groups: the selected group's members are emitted, the
// others' options dropped), the remaining groups' members when there was no
// radio group, then every item left, in document order.
void FlattenOptions(OptionDescription description, std::vector<ResultItem> &results);

// Both of the above on a text.
void ReadOptionDescription(const std::wstring &text, std::vector<ResultItem> &results);

// Output form 3: a listed field gets one element under result/param built by
// the template; an unlisted one (an option description itself) replaces the
// whole document.
void WriteResultField(const pugi::xml_node &el, ResultDocument &document,
                      const std::pair<std::wstring, std::wstring> &pair, bool listed);
// The template's rules ("nodeattr", "newnode", "optionvalue", "subnode") over
// the field's key/value map. A description without the template adds nothing.
void ApplyResultTemplate(const pugi::xml_node &el, const std::map<std::wstring, std::wstring> &map,
                         pugi::xml_node param);

} // namespace psdk
