// The LED wall configuration record: over which serial port, sender,
// network port and power unit each power switch of an LED wall is reached,
// with a delay per serial port. Kept per wall on the master as the custom
// data item "LED-CFG-" + wall id ("CUSTOM_DATA") and sent to the wall's LED
// controller as the device option "SetWallConfiguration"; both carry the
// same XML text (root "ComCfg" version 1, one "data", "item" at four
// levels). The power cabinets of a wall are read from the same record.
//
// Pure functions, any thread.
#pragma once

#include "../led/LedRecords.h"

#include <QSV_Wire/XmlProtocolNode.h>

#include <cstdint>
#include <list>
#include <string>

namespace wallview::ledadj {

struct LED_PORT_CONFIG {
    std::int32_t NetPort = 0;
    std::uint32_t SN = 0;             // power-unit number with efficient power, else 0
    std::list<std::int32_t> Switch;   // 1..8 the power switches, 0 the broadcast switch
};

struct LED_SENDER_CONFIG {
    std::int32_t SenderID = 0;
    std::list<LED_PORT_CONFIG> ports;
};

struct LED_COM_CONFIG {
    std::wstring Com;
    std::list<LED_SENDER_CONFIG> senders;
    std::uint32_t DelayTime = 0;
    std::wstring strSender; // the display model of the wall's controller
};

using LedWallConfig = std::list<LED_COM_CONFIG>;

// Kept among the other LED documents.
inline constexpr const wchar_t *kLedConfigCategory = led::kCustomDataSection;
inline constexpr wchar_t kSetWallConfiguration[] = L"SetWallConfiguration";
inline std::wstring LedConfigId(const std::wstring &wallId) { return L"LED-CFG-" + wallId; }

// The record's text: one line, no declaration.
std::wstring SaveLedConfigXml(const LedWallConfig &config);
// Reads the element `name` below `root` into `config` (a missing one reads
// as empty). A list element gives as many entries as it has child nodes,
// filled from its first "item" on; one without children leaves the list.
void ReadLedConfigItems(wire::xmlprotocol_node &root, const std::wstring &name, LedWallConfig &config);
// The same from a stored text; a text that does not parse reads nothing.
void LoadLedConfigText(const std::wstring &text, LedWallConfig &config);

// One high-efficiency power cabinet of a wall.
struct POWER_CABINET_INFO {
    std::int32_t address = 0;        // the power-unit number
    std::int32_t rectifierCount = 0; // the number of its switch codes
    std::wstring port;               // the serial port
    std::list<std::int32_t> rectifiers;
};
// The cabinets of a record: network-port entries under sender 0 of a port
// entry with a serial port, either as the configuration dialog writes them
// (network port 1 with a power-unit number) or with network port 0.
void AppendCabinets(const LedWallConfig &config, std::list<POWER_CABINET_INFO> &cabinets);

} // namespace wallview::ledadj
