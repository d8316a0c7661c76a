// The LED adjustment vocabulary and the colour file.
#include "LedAdjustVocabulary.h"

#include "../led/PictureCommands.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <plexa_os/Ini.h>
#include <plexa_os/Paths.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <climits>
#include <cwctype>

namespace wallview::ledadj {

// Translates between the adjustment dialogs and the LED controllers' option keys and values. One
// part chooses which keys to query for a unit and builds the options to send; another turns
// replies into levels, box positions and port lists. The picture tables, plan lists and connection
// texts supply what the dialogs show, and SynchronisedChange works out how two colours follow the
// third. The colour file functions load and store the four levels kept between openings. Apart
// from the path set by SetColourFileForTest and constant tables, no state is held here.
std::list<std::wstring> ColourQueryKeys() { return {kGetBrightness, kGetBrightnessR, kGetBrightnessG, kGetBrightnessB}; }

// Two tests on the unit id: the part between the first dash and the next dot, then the model text
// before the first dot. "X-halvo.1" passes the first because its part is "halvo" and case is
// ignored. Without a dot the whole id counts as the model.
bool IsBrightnessOnlyUnit(const std::wstring &id)
{
    const auto dash = id.find(L'-');
    if (dash != std::wstring::npos) {
        const auto dot = id.find(L'.', dash + 1);
        // The length is dot - dash - 1, which leaves out both separators; without a dot the part
        // runs to the end.
        const std::wstring part = id.substr(dash + 1, dot == std::wstring::npos ? std::wstring::npos : dot - dash - 1);
        if (IsSameTextNoCase(part, L"Halvo"))
            return true;
    }
    const std::wstring model = id.substr(0, id.find(L'.'));
    return IsLedNova660Type(model.c_str()) || IsLedNova1600Type(model.c_str()) || IsLedNova1260Type(model.c_str());
}

// One model is asked a single key for colours and brightness together; the others get separate
// keys for brightness and the three picture boxes.
std::list<std::wstring> LedWallQueryKeys(const std::wstring &id)
{
    if (IsLedZadW5strModel(id.c_str()))
        return {kGetRgbBr};
    return {kGetBrightness, kGetTestPattern, kGetBlankScreen, kGetFreeze};
}

DEVICE_OPTION_VALUE Option(const std::wstring &key, const std::wstring &value)
{
    DEVICE_OPTION_VALUE o;
    o.oid = key;
    o.value = value;
    return o;
}

DEVICE_OPTION_VALUE Option(const std::wstring &key, int value) { return Option(key, std::to_wstring(value)); }

// The order red, green, blue, brightness is also what CLedAdjustDlgBase::NoteSent takes apart, so
// the two must change together.
DEVICE_OPTION_VALUE RgbBrOption(int red, int green, int blue, int brightness)
{
    return Option(kSetRgbBr, std::to_wstring(red) + L"," + std::to_wstring(green) + L"," + std::to_wstring(blue) + L"," +
                                 std::to_wstring(brightness));
}

int WholeNumber(const std::wstring &text) { return led::LeadingInt(text); }

namespace {
// Position matters: Table derives the code sent to the device from it, so inserting or moving a
// name shifts the codes after it. The spelling is part of the language key that FillPictureBox
// looks up.
const wchar_t *const kPictureNames[] = {L"NORMAL",    L"RED",         L"GREEN",          L"BLUE",
                                        L"CYAN",      L"MEGANTA",     L"YELLOW",         L"BLACK",
                                        L"WHITE",     L"LEFTBIAS",    L"RIGHTBIAS",      L"COLORBAR",
                                        L"CHESSBOARD", L"GRID",       L"GREYLEVEL128_H", L"GREYLEVEL128_V",
                                        L"GREYLEVEL256_H", L"GREYLEVEL256_V", L"BWLINE_H", L"BWLINE_V"};
const wchar_t *const kSerialNames[] = {L"NORMAL", L"RED",      L"GREEN",  L"BLUE",   L"WHITE",
                                       L"HOR",    L"VERTICAL", L"ROTATE", L"256GREY"};

std::wstring Prefix(bool sendBox)
{
    return sendBox ? L"IDC_STR_SENDBOXADJUSTMENT_" : L"IDC_STR_LEDADJUSTMENT_";
}

// Builds key and code for each name. With firstCode 0, RED at position 1 gets code 1; in the
// serial list, which starts at 1, RED gets code 2.
template <std::size_t N> std::vector<PictureEntry> Table(bool sendBox, const wchar_t *const (&names)[N], int firstCode)
{
    std::vector<PictureEntry> out;
    for (std::size_t i = 0; i < N; ++i)
        out.push_back({Prefix(sendBox) + L"DESKTOP_" + names[i], firstCode + static_cast<int>(i)});
    return out;
}
} // namespace

std::vector<PictureEntry> TestPictures(bool serial, bool sendBox)
{
    // The four lists are built on the first call and then copied out to callers.
    static const auto full = Table(false, kPictureNames, 0), fullBox = Table(true, kPictureNames, 0),
                      serialList = Table(false, kSerialNames, 1), serialBox = Table(true, kSerialNames, 1);
    return serial ? (sendBox ? serialBox : serialList) : (sendBox ? fullBox : full);
}

std::vector<PictureEntry> FreezeEntries(bool sendBox)
{
    // Code and position are equal here, which lets ApplyReplies use a freeze reply directly as the
    // box index.
    static const std::vector<PictureEntry> led = {{Prefix(false) + L"LIVE", 0}, {Prefix(false) + L"STILL", 1}},
                                           box = {{Prefix(true) + L"LIVE", 0}, {Prefix(true) + L"STILL", 1}};
    return sendBox ? box : led;
}

std::vector<PictureEntry> BlankScreenEntries(bool sendBox)
{
    static const std::vector<PictureEntry>
        led = {{Prefix(false) + L"BLACKSCREEN_NORMAL", 0}, {Prefix(false) + L"BLACKSCREEN_STARTUP", 1}},
        box = {{Prefix(true) + L"BLACKSCREEN_NORMAL", 0}, {Prefix(true) + L"BLACKSCREEN_STARTUP", 1}};
    return sendBox ? box : led;
}

// A serial controller takes the entry's code. Others are blanked through their brightness: at a
// stored level of 70, position 1 sends 0 and position 0 sends 70 again.
int BlankScreenValue(bool serial, int index, int code, int brightness)
{
    if (serial)
        return code;
    return index == 1 ? 0 : brightness;
}

// The reference stays valid for the rest of the program, as the table is a function static.
const std::array<FixedPlan, 5> &FixedPlans()
{
    static const std::array<FixedPlan, 5> plans = {{{L"3200K", 254, 179, 66},
                                                    {L"6500K", 252, 242, 254},
                                                    {L"7300K", 221, 217, 254},
                                                    {L"8500K", 192, 191, 254},
                                                    {L"9300K", 178, 181, 254}}};
    return plans;
}

// Reads the first device of the list only. Keys must match exactly, and when a key occurs twice
// the later non-empty value wins.
QueryReplies ReadQueryReplies(const std::list<DEVICE_OPTION_ITEM> &devices)
{
    QueryReplies out;
    if (devices.empty())
        return out;
    for (const DEVICE_OPTION_VALUE &o : devices.front().options) {
        // An item without a value is one the controller did not report: it
        // selects nothing and shows no made-up 0.
        if (o.value.empty())
            continue;
        if (o.oid == kGetBrightness) {
            out.brightness = o.value;
            out.hasBrightness = true;
        } else if (o.oid == kGetBrightnessR) {
            out.red = o.value;
            out.hasRed = true;
        } else if (o.oid == kGetBrightnessG) {
            out.green = o.value;
            out.hasGreen = true;
        } else if (o.oid == kGetBrightnessB) {
            out.blue = o.value;
            out.hasBlue = true;
        } else if (o.oid == kGetTestPattern) {
            out.testPattern = WholeNumber(o.value);
        } else if (o.oid == kGetBlankScreen) {
            // The reverse of BlankScreenValue for brightness-driven units: a non-zero value means
            // the picture is on, position 0, and 0 means blanked, position 1.
            out.blankIndex = WholeNumber(o.value) != 0 ? 0 : 1;
        } else if (o.oid == kGetFreeze) {
            out.freeze = WholeNumber(o.value);
        }
    }
    return out;
}

// Unlike ReadQueryReplies this keeps empty values and repeated keys, in the order of the reply.
std::vector<std::wstring> RepliesNoCase(const std::list<DEVICE_OPTION_ITEM> &devices, const std::wstring &key)
{
    std::vector<std::wstring> out;
    if (devices.empty())
        return out;
    for (const DEVICE_OPTION_VALUE &o : devices.front().options)
        if (IsSameTextNoCase(o.oid, key))
            out.push_back(o.value);
    return out;
}

// Moves the two other colours by the same share of their remaining way as the moved one. `levels`
// already holds the moved colour's new value and `previous` all three old ones; levels run from 0
// to 100, and `moved` must be 0 to 2. Returns the share, negative for a move down.
float SynchronisedChange(std::array<int, 3> &levels, const std::array<int, 3> &previous, int moved)
{
    // Up from 50 to 80 covers 30 of the 50 left, so r = 0.6 and another colour at 60 goes to 0.6 *
    // 40 + 60 = 84. Down from 50 to 25 gives r = -0.5, and 60 becomes 30. The case for 100 keeps
    // 100 - p from becoming a zero divisor.
    const float p = static_cast<float>(previous[moved]), x = static_cast<float>(levels[moved]);
    float r = 0;
    if (previous[moved] == 100)
        r = (x - 100.0f) / 100.0f;
    else if (x < p)
        r = (x - p) / p;
    else
        r = (x - p) / (100.0f - p);
    // For red: blue, then green; for green: blue, then red; for blue: green, then red.
    static const int order[3][2] = {{2, 1}, {2, 0}, {1, 0}};
    // Each result depends only on that colour's own previous value and r, so the order of the two
    // does not affect it.
    for (const int other : order[moved]) {
        const float q = static_cast<float>(previous[other]);
        float v = 0;
        if (previous[other] == 100 && r < 0)
            v = 100.0f * r + 100.0f;
        else if (r < 0)
            v = r * q + q;
        else
            v = r * (100.0f - q) + q;
        // Rounded: a float's error must not leave the others one below
        // (52.99 is 53, not 52).
        levels[other] = std::clamp(static_cast<int>(std::lround(v)), 0, 100);
    }
    return r;
}

std::list<std::wstring> PortGroupKeys(bool oneGroup)
{
    if (oneGroup)
        return {L"GetPort_1_4"};
    return {L"GetPort_1_4", L"GetPort_5_8", L"GetPort_9_12", L"GetPort_13_16"};
}

// Joins the set ports of all groups into one comma-separated list numbered from 0, in the order of
// the replies. No set bit, or no device, gives an empty text.
std::wstring PortListFromReplies(const std::list<DEVICE_OPTION_ITEM> &devices)
{
    static const wchar_t *const groups[4] = {L"GetPort_1_4", L"GetPort_5_8", L"GetPort_9_12", L"GetPort_13_16"};
    std::wstring out;
    if (devices.empty())
        return out;
    for (const DEVICE_OPTION_VALUE &o : devices.front().options)
        for (int g = 0; g < 4; ++g)
            if (IsSameTextNoCase(o.oid, groups[g])) {
                const int bits = WholeNumber(o.value);
                // Each group covers four ports, and higher bits are ignored. A value of 5 for
                // GetPort_5_8 has bits 0 and 2 set; with g = 1 that adds "4,6".
                for (int bit = 0; bit < 4; ++bit)
                    if (bits & (1 << bit))
                        out += (out.empty() ? L"" : L",") + std::to_wstring(g * 4 + bit);
                break;
            }
    return out;
}

// Splits a unit id into its two connection texts. The id counts as serial when "com" occurs
// anywhere in it, in any case; where separators are absent or out of order, the texts stay empty.
ConnectionTexts ConnectionOf(const std::wstring &id)
{
    ConnectionTexts out;
    std::wstring lower = id;
    for (wchar_t &c : lower)
        c = static_cast<wchar_t>(std::towlower(c));
    const auto dot = id.find(L'.'), colon = id.rfind(L':');
    if (lower.find(L"com") != std::wstring::npos) {
        out.serial = true;
        const auto comma = id.rfind(L',');
        // "M.COM3:9600,1" gives first "COM3" and second "9600". The order check keeps the lengths
        // below from wrapping around, as the positions are unsigned.
        if (dot != std::wstring::npos && colon != std::wstring::npos && comma != std::wstring::npos && dot < colon &&
            colon < comma) {
            out.first = id.substr(dot + 1, colon - dot - 1);
            out.second = id.substr(colon + 1, comma - colon - 1);
        }
        return out;
    }
    // Here the part before the colon goes to `second` and the part after it to `first`: "M.7:42.z"
    // gives second "7" and first "42". Without a dot after the colon `first` stays empty.
    if (dot != std::wstring::npos && colon != std::wstring::npos && dot < colon) {
        out.second = id.substr(dot + 1, colon - dot - 1);
        const auto next = id.find(L'.', colon + 1);
        if (next != std::wstring::npos)
            out.first = id.substr(colon + 1, next - colon - 1);
    }
    return out;
}

// Puts the master's plans ahead of the device's. A master plan with one of the three known names
// gets its display name, and any other gets "Default" and a number.
std::list<PlanEntry> SendBoxPlans(const std::list<LED_COLORTEMPERATUE_PLAN> &master,
                                  const std::list<led::LED_COLORTEMP_RGB> &device,
                                  const std::array<std::wstring, 3> &displayNames)
{
    std::list<PlanEntry> out;
    for (const auto &d : device)
        out.push_back({d.strModeType, d.R, d.G, d.B});
    // Counts down because push_front reverses the master's order. Two unknown plans A, B become
    // Default2 and Default1, and the finished list reads Default1 (B), Default2 (A), then the
    // device's plans.
    int counter = static_cast<int>(master.size());
    for (const LED_COLORTEMPERATUE_PLAN &p : master) {
        PlanEntry e;
        e.name = L"Default" + std::to_wstring(counter);
        for (int i = 0; i < 3; ++i)
            if (p.targetOid == kPlanNames[i])
                e.name = displayNames[i];
        e.red = static_cast<int>(p.color_r);
        e.green = static_cast<int>(p.color_g);
        e.blue = static_cast<int>(p.color_b);
        out.push_front(e);
        --counter;
    }
    return out;
}

// Recognises the three named plans by their shown text, so it needs the same displayNames that
// SendBoxPlans was given. These go out under the fixed name with their levels; any other entry is
// sent by name alone.
DEVICE_OPTION_VALUE PlanOption(const PlanEntry &entry, const std::array<std::wstring, 3> &displayNames)
{
    for (int i = 0; i < 3; ++i)
        if (entry.name == displayNames[i]) {
            DEVICE_OPTION_VALUE o = Option(kSetColorTemperature, kPlanNames[i]);
            o.color_r = std::to_wstring(entry.red);
            o.color_g = std::to_wstring(entry.green);
            o.color_b = std::to_wstring(entry.blue);
            return o;
        }
    return Option(kSetColorTemperature, entry.name);
}

namespace {
// Handed out by reference so that SetColourFileForTest can assign to it. An empty path means the
// default file beside the program.
std::filesystem::path &ColourFileOverride()
{
    static std::filesystem::path file;
    return file;
}
std::wstring Wide(const std::string &utf8) { return pugi::as_wide(utf8); }
std::string Utf8(const std::wstring &w) { return pugi::as_utf8(w); }
} // namespace

std::filesystem::path ColourFilePath()
{
    const auto &test = ColourFileOverride();
    return test.empty() ? plexa::os::ExecutableDir() / "COBCONFIG.INI" : test;
}

void SetColourFileForTest(std::filesystem::path file) { ColourFileOverride() = std::move(file); }

// When the file cannot be loaded, all four texts come back empty; no default levels are put in.
ColourFile ReadColourFile(const std::filesystem::path &file)
{
    ColourFile out;
    plexa::os::IniFile ini;
    if (!ini.Load(file))
        return out;
    out.bright = Wide(ini.GetString("COBCFG", "bright"));
    out.red = Wide(ini.GetString("COBCFG", "red"));
    out.green = Wide(ini.GetString("COBCFG", "green"));
    out.blue = Wide(ini.GetString("COBCFG", "blue"));
    return out;
}

bool WriteColourFile(const std::filesystem::path &file, const ColourFile &values)
{
    plexa::os::IniFile ini;
    std::string error;
    // An unreadable file is left as it is rather than replaced blindly.
    bool ok = ini.Load(file);
    if (!ok)
        error = "the file could not be read";
    // A field holding a line break cannot be a value: that key keeps its text.
    if (ok)
        ok = ini.SetString("COBCFG", "bright", Utf8(values.bright));
    // SetString stands left of && so that it runs even after an earlier failure, while `ok` still
    // remembers that failure.
    ok = ini.SetString("COBCFG", "red", Utf8(values.red)) && ok;
    ok = ini.SetString("COBCFG", "green", Utf8(values.green)) && ok;
    ok = ini.SetString("COBCFG", "blue", Utf8(values.blue)) && ok;
    // Save is reached only when loading and all four values succeeded; one refused value therefore
    // leaves the whole file on disk unchanged, and the failure is logged.
    if (ok && ini.Save(file, &error))
        return true;
    LogHelper::GetInstance()->Warn(L"WriteColourFile", __LINE__, L"{} not written: {}", file.wstring(), Wide(error));
    return false;
}

} // namespace wallview::ledadj
