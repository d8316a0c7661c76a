// The IP-video box rule entries of the configuration item "IPVIDEO_BOX": one
// entry per encoder model, naming its input-device rule and limits, and the
// rules made from them.
#pragma once

#include "input_device_rules.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace pugi {
class xml_node;
}

namespace qsv {

struct IpVideoBoxEntry {
    int value = 0;
    std::wstring model;
    std::wstring rule;
    int audioValue = 0;
    int channels = 0;
};

// Fills the entry from the element's attributes; numbers are read only when
// present (decimal or "0x" hexadecimal, clamped to 32 bits).
void ReadRuleEntry(const pugi::xml_node &element, IpVideoBoxEntry &entry);
// One entry per child element, the list resized to the child count and read
// from the first "item" child on; an element without children leaves the
// list alone.
void ReadRuleEntries(const pugi::xml_node &element, std::vector<IpVideoBoxEntry> &entries);

// The rule of one entry: by its rule kind, else by its model. A capacity of
// 0 takes the default capacity.
std::shared_ptr<CSPathDeviceRule> MakeIpVideoBoxRule(const IpVideoBoxEntry &entry, int defaultCapacity, bool autoSelect,
                                                     const ResourceLookupFn &lookup);
// Parses the item's text and makes every entry's rule, in entry order; a
// missing or malformed item gives none.
std::list<std::shared_ptr<CSPathDeviceRule>> MakeIpVideoBoxRules(const std::wstring &itemXml, bool autoSelect,
                                                                 const ResourceLookupFn &lookup);

} // namespace qsv
