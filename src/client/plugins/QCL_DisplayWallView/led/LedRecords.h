// The LED configuration records and their XML forms: what the master's
// device-option replies carry (light modes, colour-temperature gains) and
// the per-wall documents the LED dialogs keep as "CUSTOM_DATA" items (the
// network sending boxes, the sending-box wiring, the last brightness and
// colour temperature). Element and attribute names, with their case, are
// the wire and storage format.
//
// Readers never report an error: a text that does not parse, a missing list
// element or one without children leaves the target list as it was; callers
// decide from the lists. Numbers saturate as the XML library converts them.
// Any thread.
#pragma once

#include <cstdint>
#include <list>
#include <string>

namespace wire {
class xmlprotocol_node;
}

namespace wallview::led {

struct LED_COLORTEMP_RGB {
    std::wstring strModeType;
    std::int32_t R = -1, G = -1, B = -1;
};

struct LED_LIGHTMODE_RANGE {
    std::wstring strModeType, curValue, min, max;
};

struct LED_SENDER_INFO {
    std::wstring senderIP;
    std::int32_t nMSMode = 0;
    std::wstring WallID;
};

struct LED_INDEX_POINT {
    std::uint32_t x = 0, y = 0;
};

struct LED_DIRECTION_ENTRY {
    std::wstring direction;
    bool bEnd = false;
};

struct LED_CUBE_SENDER {
    LED_INDEX_POINT origin;
    std::wstring strNetPortNo;
    std::list<LED_DIRECTION_ENTRY> directList;
};

struct LED_START_NETPORT {
    std::wstring strSenderNo, strNetPortNo;
    LED_INDEX_POINT startIndex;
};

struct LED_SENDBOX_CONFIG {
    std::wstring strSenderNo;
    std::list<LED_CUBE_SENDER> cubeSenderList;
    std::list<LED_START_NETPORT> startNetPortList;
};

struct LED_BRIGHT_KTEMP {
    std::wstring strBright, strKTemp;
};

// The names of the stored documents (section "CUSTOM_DATA").
inline constexpr wchar_t kCustomDataSection[] = L"CUSTOM_DATA";
inline constexpr wchar_t kSenderListKey[] = L"LED-CFG-ZAD-SENDERLIST-INFO";
inline std::wstring UsbConfigKey(const std::wstring &wallId) { return L"LED-USB-CFG-" + wallId; }

// Documents as texts. The colour-temperature reader serves every dialog
// that reads the "VData" gains ("GetColorTemp_Xml"). Reading a list element
// into a list: the list takes one entry per child node of the element (new
// entries appended, surplus ones dropped from the end); entries are read
// from the first "item" on, walking its following siblings whatever their
// names.
void LoadColorTempRgbList(const std::wstring &text, std::list<LED_COLORTEMP_RGB> &list);
void LoadLightModeRangeList(const std::wstring &text, std::list<LED_LIGHTMODE_RANGE> &list);
void LoadSenderInfoList(const std::wstring &text, std::list<LED_SENDER_INFO> &list);
void LoadSendBoxConfigList(const std::wstring &text, std::list<LED_SENDBOX_CONFIG> &list);
void LoadBrightKTempList(const std::wstring &text, std::list<LED_BRIGHT_KTEMP> &list);
// A "VResource" document (version 1) whose "data" holds the entries, on one
// line without declaration.
std::wstring SaveSenderInfoList(const std::list<LED_SENDER_INFO> &list);
std::wstring SaveBrightKTempList(const std::list<LED_BRIGHT_KTEMP> &list);

// A stored or received text into `doc` (standing on its first element);
// false, `doc` left empty, for an empty text or one that does not parse
// whole. Every LED reader loads its texts with it.
bool LoadCheckedText(const std::wstring &text, wire::xmlprotocol_node &doc);

} // namespace wallview::led
