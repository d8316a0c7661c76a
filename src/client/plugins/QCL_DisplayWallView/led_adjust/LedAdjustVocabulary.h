// What the LED picture-adjustment dialogs say to an LED controller or a
// sending box: the option keys and the text of every value, the query keys
// and how their replies are read, the picture tables behind the test
// picture, freeze and blank-screen boxes, the fixed colour-temperature
// plans, the synchronised colour change, and the client's colour file
// "COBCONFIG.INI" (the last levels of chip-on-board controllers, beside the
// client program).
//
// Pure functions; the colour file on any thread (one writer at a time is the
// caller's business: the dialogs are modal).
#pragma once

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QCL_PlexaProtocolHelper/RequestRecords.h>

#include "../led/LedRecords.h"

#include <array>
#include <filesystem>
#include <list>
#include <string>
#include <vector>

namespace wallview::ledadj {

// The option keys the dialogs set.
inline constexpr wchar_t kBrightness[] = L"Brightnesspct";
inline constexpr wchar_t kBrightnessR[] = L"Brightnesspct-R";
inline constexpr wchar_t kBrightnessG[] = L"Brightnesspct-G";
inline constexpr wchar_t kBrightnessB[] = L"Brightnesspct-B";
inline constexpr wchar_t kColorTempAll[] = L"ColorTemp-ALL";
inline constexpr wchar_t kSetRgbBr[] = L"SetRGBBR";
inline constexpr wchar_t kSetColorTemperature[] = L"LED_SetColorTemperature";
inline constexpr wchar_t kTestPattern[] = L"TestPattern";
inline constexpr wchar_t kSetFreeze[] = L"SetFreeze";
inline constexpr wchar_t kBlankScreen[] = L"BlankScreen";
inline constexpr wchar_t kSaveNova600Param[] = L"SaveNova600Param";
inline constexpr wchar_t kSaveNovaParamToDevice[] = L"SaveNovaParamToDevice";
// The query keys (a set joins the colour with '-', its query with '_').
inline constexpr wchar_t kGetBrightness[] = L"GetBrightnesspct";
inline constexpr wchar_t kGetBrightnessR[] = L"GetBrightnesspct_R";
inline constexpr wchar_t kGetBrightnessG[] = L"GetBrightnesspct_G";
inline constexpr wchar_t kGetBrightnessB[] = L"GetBrightnesspct_B";
inline constexpr wchar_t kGetTestPattern[] = L"GetTestPattern";
inline constexpr wchar_t kGetBlankScreen[] = L"GetBlankScreen";
inline constexpr wchar_t kGetFreeze[] = L"GetFreeze";
inline constexpr wchar_t kGetRgbBr[] = L"GetRGBBR";
inline constexpr wchar_t kGetColorTempXml[] = L"GetColorTemp_Xml";

// The four brightness queries of a controller that reports its colours.
std::list<std::wstring> ColourQueryKeys();

// Whether a unit takes only the brightness (the serial-controller flag of
// the adjustment dialogs): its controller part (after the first '-', up to
// the next '.') is "Halvo" without regard to case, or its part before the
// first '.' is a Nova 660, 1600 or 1260 controller.
bool IsBrightnessOnlyUnit(const std::wstring &id);
// What the LED wall canvas asks when it opens the wall adjustment dialog:
// "GetRGBBR" alone for a W5 controller, else brightness, test picture,
// blank screen and freeze.
std::list<std::wstring> LedWallQueryKeys(const std::wstring &id);

// An option record: the key and its value, the other texts empty.
DEVICE_OPTION_VALUE Option(const std::wstring &key, const std::wstring &value);
DEVICE_OPTION_VALUE Option(const std::wstring &key, int value);
// "SetRGBBR": red, green, blue, brightness, comma-separated.
DEVICE_OPTION_VALUE RgbBrOption(int red, int green, int blue, int brightness);

// The whole-number value of a text: its leading decimal number (after
// blanks, with a sign), 0 for text that is no number.
int WholeNumber(const std::wstring &text);

// A picture box entry: its language key and the code it sends.
struct PictureEntry {
    std::wstring key;
    int code;
};
// The test pictures in code order: nine (codes 1..9) for a serial
// controller, twenty (0..19) otherwise; `sendBox` picks the sending-box
// dialog's own keys.
std::vector<PictureEntry> TestPictures(bool serial, bool sendBox = false);
std::vector<PictureEntry> FreezeEntries(bool sendBox = false);
std::vector<PictureEntry> BlankScreenEntries(bool sendBox = false);
// The "BlankScreen" value: the entry's code for a serial controller; else 0
// for the second entry (blank) and the brightness for the first (normal).
int BlankScreenValue(bool serial, int index, int code, int brightness);

// The fixed plans offered when none is reported.
struct FixedPlan {
    const wchar_t *name;
    int red, green, blue;
};
const std::array<FixedPlan, 5> &FixedPlans();

// The replies of the opening query applied in order; a key the caller has
// no use for is skipped. Keys are compared exactly.
struct QueryReplies {
    std::wstring brightness, red, green, blue; // as reported
    bool hasBrightness = false, hasRed = false, hasGreen = false, hasBlue = false;
    int testPattern = -1, freeze = -1, blankIndex = -1; // box positions, -1: none
};
// Items without a value (not reported) are skipped.
QueryReplies ReadQueryReplies(const std::list<DEVICE_OPTION_ITEM> &devices);
// The values of the first device's reply items whose key equals `key`
// without regard to case, in order.
std::vector<std::wstring> RepliesNoCase(const std::list<DEVICE_OPTION_ITEM> &devices, const std::wstring &key);

// The synchronised change: colour `moved` (0 red, 1 green, 2 blue) went
// from previous[moved] to levels[moved]; the other two move by the same
// fraction of their room towards 0 or 100, rounded and kept in 0..100.
// Returns the ratio.
float SynchronisedChange(std::array<int, 3> &levels, const std::array<int, 3> &previous, int moved);

// ---- The sending box ----------------------------------------------------------------------------

// The plan names the master keeps for a wall, warm, neutral and cool.
inline constexpr const wchar_t *kPlanNames[3] = {L"WarmTones", L"NeutralTones", L"CoolTones"};

// The output-port groups a sending box is asked for: "GetPort_1_4" alone
// for a Nova 660, all four groups otherwise.
std::list<std::wstring> PortGroupKeys(bool oneGroup);
// The occupied output ports (from 0) the group replies report, in reply
// order, joined by ','; bit 0 of a group's value is its lowest port.
std::wstring PortListFromReplies(const std::list<DEVICE_OPTION_ITEM> &devices);

// What the connection fields of a sending box show, from its id: a serial
// line (the id holds "com") shows its port and baud rate, a network one its
// address and port. Fields whose separators are missing keep one space.
struct ConnectionTexts {
    bool serial = false;
    std::wstring first = L" ", second = L" "; // the port (or network port), the baud rate (or address)
};
ConnectionTexts ConnectionOf(const std::wstring &deviceId);

// A colour-temperature entry of the sending-box list.
struct PlanEntry {
    std::wstring name; // as shown
    int red = -1, green = -1, blue = -1;
};
// The master's plans for the wall first (warm, neutral and cool by their
// display names, any other as "Default" and a number rising from the top),
// then the device's own.
std::list<PlanEntry> SendBoxPlans(const std::list<LED_COLORTEMPERATUE_PLAN> &master,
                                  const std::list<led::LED_COLORTEMP_RGB> &device,
                                  const std::array<std::wstring, 3> &displayNames);
// "LED_SetColorTemperature" for an entry: a master plan by its stored name
// with its levels beside it, any other by its shown name alone.
DEVICE_OPTION_VALUE PlanOption(const PlanEntry &entry, const std::array<std::wstring, 3> &displayNames);

// The colour file.
struct ColourFile {
    std::wstring bright, red, green, blue;
};
// "COBCONFIG.INI" beside the client program (tests: another file).
std::filesystem::path ColourFilePath();
void SetColourFileForTest(std::filesystem::path file);
// A missing or unreadable file reads as four empty texts.
ColourFile ReadColourFile(const std::filesystem::path &file);
// Written atomically; a failure is logged and reported false.
bool WriteColourFile(const std::filesystem::path &file, const ColourFile &values);

} // namespace wallview::ledadj
