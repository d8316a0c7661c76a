// Colour-temperature mode files and the attribute item lists of the ZAD
// managers: the mode value list ("LEDSDK_XML/ColorTemperatureMode.xml", read
// and rewritten by the ZAD Y6 and USB managers), the red/green/blue mode list
// (read only) and the master/slave sender list that the ZAD Y6 option setter
// is handed.
//
// The three records carry their fields as attributes of one "item" element
// each; lists count every child node of their container (read_node_list), so
// a container holding only text reads as one default entry.
#pragma once

#include <QSV_LedInterface/LedRecords.h>

#include <cstdint>
#include <filesystem>
#include <list>
#include <string>

namespace ledsdk {

// A colour-temperature mode with its current value and range, all free text.
struct LED_MODE_VALUE {
    std::wstring strModeType;
    std::wstring curValue;
    std::wstring min;
    std::wstring max;
    bool operator==(const LED_MODE_VALUE &) const = default;
};

// A colour-temperature mode with its red, green and blue settings; an
// attribute that is missing keeps all bits set.
struct LED_MODE_RGB {
    std::wstring strModeType;
    std::uint32_t R = 0xFFFFFFFFu;
    std::uint32_t G = 0xFFFFFFFFu;
    std::uint32_t B = 0xFFFFFFFFu;
};

inline constexpr const char *kColorTempModeFile = "LEDSDK_XML/ColorTemperatureMode.xml";
inline constexpr const wchar_t *kCustomLightMode = L"LightMode_CUSTOM";

// "LEDSDK_XML/ColorTemperatureMode.xml" in the host's state folder
// (HostStateFolder): where the modes are stored.
std::filesystem::path ColorTempModeFilePath();
// Where the modes are read: the stored file, else a copy in the host
// program folder.
std::filesystem::path ColorTempModeReadPath();

// Writes the mode value document ("VResource" version 1, "VData", one "item"
// per entry with strModeType, curValue, min, max) as UTF-8 with a version-1.0
// declaration on one line. The file is replaced atomically (temporary file,
// rename, under "<file>.lock"), its folder made (0700) when missing: false,
// with the old file untouched, when it cannot be written.
bool SaveModeValueFile(const std::filesystem::path &path, const std::list<LED_MODE_VALUE> &list,
                       std::string *error = nullptr);
// Every entry named "LightMode_CUSTOM" (case ignored) takes `value` as its
// current value, and the list is written to the mode file; false (logged)
// when the file cannot be written.
bool SaveCustomMode(std::list<LED_MODE_VALUE> &modes, const std::wstring &value);
// The mode value document's text ("VResource"/"VData"/"item"), into `list`.
// A text without "VData" children leaves the list as it was.
void ParseModeValueList(const std::wstring &text, std::list<LED_MODE_VALUE> &list);
// The red/green/blue mode document's text, into `list` (a present but
// negative or empty number reads 0).
void ParseModeRgbList(const std::wstring &text, std::list<LED_MODE_RGB> &list);
// Any root with a "data" child whose "item" children carry "senderIP",
// "nMSMode" and "WallID".
void ParseSenderModeList(const std::wstring &text, std::list<LED_SENDER_MODE> &list);

} // namespace ledsdk
