// IP-video box rule entries (see rule_entries.h).
#include "rule_entries.h"

#include "text_p.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/ModelPredicates.h>

#include <pugixml.hpp>

namespace qsv {

void ReadRuleEntry(const pugi::xml_node &element, IpVideoBoxEntry &entry)
{
    entry.model = FromUtf8(element.attribute("model").value());
    entry.rule = FromUtf8(element.attribute("rule").value());
    if (auto a = element.attribute("value"))
        entry.value = a.as_int();
    if (auto a = element.attribute("audiovalue"))
        entry.audioValue = a.as_int();
    if (auto a = element.attribute("channels"))
        entry.channels = a.as_int();
}

void ReadRuleEntries(const pugi::xml_node &element, std::vector<IpVideoBoxEntry> &entries)
{
    if (!element || !element.first_child())
        return;
    size_t n = 0;
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling())
        ++n;
    entries.resize(n);
    size_t i = 0;
    for (pugi::xml_node c = element.child("item"); c && i < n; c = c.next_sibling())
        ReadRuleEntry(c, entries[i++]);
}

std::shared_ptr<CSPathDeviceRule> MakeIpVideoBoxRule(const IpVideoBoxEntry &e, int defaultCapacity, bool autoSelect,
                                                     const ResourceLookupFn &lookup)
{
    const unsigned capacity = static_cast<unsigned>(e.value != 0 ? e.value : defaultCapacity);
    const unsigned channels = e.channels != 0 ? static_cast<unsigned>(e.channels) : 4u;
    std::shared_ptr<CSPathDeviceRule> rule;
    if (EqualsNoCase(e.rule, L"RGB"))
        rule = std::make_shared<CRGBDeviceRule>(e.model, capacity, autoSelect, lookup);
    else if (EqualsNoCase(e.rule, L"CVBS"))
        rule = std::make_shared<CCVBSDeviceRule>(e.model, capacity, lookup);
    else if (EqualsNoCase(e.rule, L"HDMI"))
        rule = std::make_shared<CHDMIDeviceRule>(e.model, capacity, lookup);
    else if (EqualsNoCase(e.rule, L"DWEZ"))
        rule = std::make_shared<CDWEZDeviceRule>(e.model, capacity, channels, lookup);
    else if (EqualsNoCase(e.rule, L"DOVA"))
        rule = std::make_shared<CDOVADeviceRule>(e.model, capacity, channels, lookup);
    else if (EqualsNoCase(e.model, MORAVIK_NOXA_DWEZ310X_MODEL))
        rule = std::make_shared<CNoxaDWEZ310xRule>(e.model, capacity);
    else if (EqualsNoCase(e.model, MORAVIK_VASK3000_MODEL) || IsDYRK3000(e.model.c_str()) ||
             IsNoxa5000(e.model.c_str()))
        rule = std::make_shared<CDYRKDeviceRule>(e.model, capacity, lookup);
    else {
        bool kopa = false;
        for (const std::wstring *m : {&MORAVIK_ZAND01_MODEL, &MORAVIK_FESH02_MODEL, &MORAVIK_BRUN02_MODEL,
                                      &MORAVIK_SPOLL_MODEL, &TESSIK_BOX_MODEL, &MORAVIK_KOPA3_0_MODEL})
            kopa = kopa || EqualsNoCase(e.model, *m);
        if (kopa)
            rule = std::make_shared<CKOPADeviceRule>(e.model, capacity, lookup);
        else
            rule = std::make_shared<CDeviceDefRule>(e.model, capacity);
    }
    if (e.audioValue != 0)
        rule->SetOption(e.audioValue);
    return rule;
}

std::list<std::shared_ptr<CSPathDeviceRule>> MakeIpVideoBoxRules(const std::wstring &itemXml, bool autoSelect,
                                                                 const ResourceLookupFn &lookup)
{
    std::list<std::shared_ptr<CSPathDeviceRule>> rules;
    try {
        const std::string xml = "<d>" + ToUtf8(itemXml) + "</d>";
        pugi::xml_document doc;
        if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8))
            return rules;
        const pugi::xml_node item = doc.document_element().child("item");
        const int defaultCapacity = item.attribute("value").as_int(0);
        std::vector<IpVideoBoxEntry> entries;
        ReadRuleEntries(item.child("device"), entries);
        for (const auto &entry : entries)
            rules.push_back(MakeIpVideoBoxRule(entry, defaultCapacity, autoSelect, lookup));
    } catch (const std::exception &) {
        // Nothing registered from a configuration that cannot be read.
        rules.clear();
    }
    return rules;
}

} // namespace qsv
