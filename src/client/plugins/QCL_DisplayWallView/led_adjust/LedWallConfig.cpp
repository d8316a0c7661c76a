// The LED wall configuration record.
#include "LedWallConfig.h"

#include "../led/LedRecords.h"

#include <pugixml.hpp>

#include <sstream>

namespace wallview::ledadj {

namespace {
// Turns the wall configuration record into XML text and back, and picks the power cabinets out of
// it. Writer and reader walk the same four nested lists (serial port, sender, network port, switch
// code), so an element or attribute renamed in one must be renamed in the other. The record holds
// wide strings while the document is built in UTF-8, hence the conversions on the way in and out.
// Nothing is kept between calls.
std::string U8(const std::wstring &w) { return pugi::as_utf8(w); }
} // namespace

// Each list becomes an element with one "item" per entry, in list order. An empty list still
// writes its element, without children.
std::wstring SaveLedConfigXml(const LedWallConfig &config)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("ComCfg");
    root.append_attribute("version").set_value(1);
    pugi::xml_node data = root.append_child("data");
    for (const LED_COM_CONFIG &com : config) {
        pugi::xml_node c = data.append_child("item");
        c.append_attribute("Com").set_value(U8(com.Com).c_str());
        c.append_attribute("DelayTime").set_value(static_cast<unsigned long long>(com.DelayTime));
        c.append_attribute("strSender").set_value(U8(com.strSender).c_str());
        pugi::xml_node senders = c.append_child("SenderID");
        for (const LED_SENDER_CONFIG &sender : com.senders) {
            pugi::xml_node s = senders.append_child("item");
            s.append_attribute("SenderID").set_value(static_cast<long long>(sender.SenderID));
            pugi::xml_node ports = s.append_child("PortSwitch");
            for (const LED_PORT_CONFIG &port : sender.ports) {
                pugi::xml_node p = ports.append_child("item");
                p.append_attribute("NetPort").set_value(static_cast<long long>(port.NetPort));
                p.append_attribute("SN").set_value(static_cast<unsigned long long>(port.SN));
                pugi::xml_node switches = p.append_child("Switch");
                for (const std::int32_t code : port.Switch)
                    switches.append_child("item").append_attribute("value").set_value(static_cast<long long>(code));
            }
        }
    }
    std::ostringstream out;
    // Printing the root node rather than saving the document leaves out the XML declaration, and
    // format_raw adds no indentation or line breaks.
    root.print(out, "", pugi::format_raw);
    return pugi::as_wide(out.str());
}

// One nested reader per level fills the entry it is handed. "SenderID" names both the list element
// below a port entry and the attribute on each of its items, so the two lookups are not
// interchangeable.
void ReadLedConfigItems(wire::xmlprotocol_node &root, const std::wstring &name, LedWallConfig &config)
{
    if (!root)
        return;
    wire::xmlprotocol_node data = root.child(name);
    data.read_node_list(config, [](wire::xmlprotocol_node &item, LED_COM_CONFIG &com) {
        item.read_attr_string(L"Com", com.Com);
        item.read_attr_uint(L"DelayTime", com.DelayTime);
        item.read_attr_string(L"strSender", com.strSender);
        wire::xmlprotocol_node senders = item.child(L"SenderID");
        senders.read_node_list(com.senders, [](wire::xmlprotocol_node &s, LED_SENDER_CONFIG &sender) {
            s.read_attr_int(L"SenderID", sender.SenderID);
            wire::xmlprotocol_node ports = s.child(L"PortSwitch");
            ports.read_node_list(sender.ports, [](wire::xmlprotocol_node &p, LED_PORT_CONFIG &port) {
                p.read_attr_int(L"NetPort", port.NetPort);
                p.read_attr_uint(L"SN", port.SN);
                wire::xmlprotocol_node switches = p.child(L"Switch");
                switches.read_node_list(port.Switch,
                                        [](wire::xmlprotocol_node &v, std::int32_t &code) { v.read_attr_int(L"value", code); });
            });
        });
    });
}

// A text that is refused leaves config as it was and is not reported; the caller can tell only by
// looking at the record.
void LoadLedConfigText(const std::wstring &text, LedWallConfig &config)
{
    wire::xmlprotocol_node doc;
    if (led::LoadCheckedText(text, doc))
        ReadLedConfigItems(doc, L"data", config);
}

// Adds to the list without clearing it, so a caller can collect the cabinets of several records
// and must empty the list itself beforehand.
void AppendCabinets(const LedWallConfig &config, std::list<POWER_CABINET_INFO> &cabinets)
{
    for (const LED_COM_CONFIG &com : config) {
        if (com.Com.empty())
            continue;
        for (const LED_SENDER_CONFIG &sender : com.senders) {
            if (sender.SenderID != 0)
                continue;
            for (const LED_PORT_CONFIG &port : sender.ports) {
                // Network port 1 with unit 12 is a cabinet; network port 1 with unit 0 is an
                // ordinary row and is skipped, as is network port 2 with any unit. Network port 0
                // passes whatever its unit number.
                const bool written = port.NetPort == 1 && port.SN != 0;
                if (port.NetPort != 0 && !written)
                    continue;
                POWER_CABINET_INFO c;
                c.address = static_cast<std::int32_t>(port.SN);
                // Taken from the list copied below, so count and codes agree: switches 1, 2 and 5
                // give 3.
                c.rectifierCount = static_cast<std::int32_t>(port.Switch.size());
                c.port = com.Com;
                c.rectifiers = port.Switch;
                cabinets.push_back(std::move(c));
            }
        }
    }
}

} // namespace wallview::ledadj
