// Query keys and packed-entry expansions of cube answers (see CubeStatusFields.h).
#include "CubeStatusFields.h"

#include "../WallViewConstants.h"

#include <QCL_LanguageHelper/LanguageHelper.h>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <QString>

#include <cerrno>
#include <cstdint>
#include <cwchar>
#include <functional>
#include <vector>

namespace wallview::cubes {

namespace {

bool SameKey(const std::wstring &a, const wchar_t *b)
{
    return QString::fromStdWString(a).compare(QString::fromWCharArray(b), Qt::CaseInsensitive) == 0;
}

// One decimal number of a packed entry; nothing when the token is not one.
bool ReadNumber(const std::wstring &token, long long &out)
{
    if (token.empty())
        return false;
    wchar_t *end = nullptr;
    errno = 0;
    const long long v = std::wcstoll(token.c_str(), &end, 10);
    if (end == token.c_str() || *end != L'\0' || errno == ERANGE)
        return false;
    out = v;
    return true;
}

std::vector<std::wstring> SplitHyphens(const std::wstring &value)
{
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t cut = value.find(L'-', start);
        parts.push_back(value.substr(start, cut == std::wstring::npos ? std::wstring::npos : cut - start));
        if (cut == std::wstring::npos)
            return parts;
        start = cut + 1;
    }
}

DEVICE_OPTION_VALUE Row(const wchar_t *key, std::wstring value)
{
    DEVICE_OPTION_VALUE r;
    r.oid = key;
    r.value = std::move(value);
    return r;
}

using Decoder = std::function<std::list<DEVICE_OPTION_VALUE>(const std::wstring &value)>;

// The frame every expansion shares. `stopOnEmpty`: an empty packed value
// ends the whole expansion, leaving it and everything after it as it is.
void Expand(std::list<DEVICE_OPTION_ITEM> &answer, const wchar_t *packedKey, const Decoder &decode,
            bool stopOnEmpty = false)
{
    for (DEVICE_OPTION_ITEM &device : answer) {
        for (auto it = device.options.begin(); it != device.options.end();) {
            if (!SameKey(it->oid, packedKey)) {
                ++it;
                continue;
            }
            if (stopOnEmpty && it->value.empty())
                return;
            std::list<DEVICE_OPTION_VALUE> rows = decode(it->value);
            device.options.splice(device.options.end(), rows);
            it = device.options.erase(it);
        }
    }
}

std::list<DEVICE_OPTION_VALUE> DecodeCubeStatus(const std::wstring &value, bool unknownPowerEmpty)
{
    // Fields the value does not supply, or that are not numbers, read 0.
    std::vector<long long> n(19, 0);
    const std::vector<std::wstring> parts = SplitHyphens(value);
    for (std::size_t i = 0; i < n.size() && i < parts.size(); ++i) {
        long long v = 0;
        if (ReadNumber(parts[i], v))
            n[i] = v;
    }
    auto s32 = [&](int i) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(n[i - 1])); };
    auto u8 = [&](int i) { return static_cast<unsigned>(static_cast<std::uint8_t>(n[i - 1])); };
    auto u16 = [&](int i) { return static_cast<unsigned>(static_cast<std::uint16_t>(n[i - 1])); };
    auto hours = [](int v) { return fmt::format(L"{} H", v); };
    auto degrees = [](unsigned v) { return fmt::format(L"{} \u2103", v); };
    auto rpm = [](unsigned v) { return fmt::format(L"{} R/Min", v); };
    auto power = [&](int i) {
        const unsigned state = u8(i);
        return unknownPowerEmpty && state > 3 ? std::wstring() : CubePowerState2Str(static_cast<int>(state));
    };
    const unsigned light = u8(14);
    std::list<DEVICE_OPTION_VALUE> rows;
    rows.push_back(Row(L"WorkTime_LEDR_UHPA", hours(s32(1))));
    rows.push_back(Row(L"WorkTime_Engine", hours(s32(2))));
    rows.push_back(Row(L"Temperature_DMD", degrees(u8(3))));
    rows.push_back(Row(L"Temperature_VLDriverR", degrees(u8(4))));
    rows.push_back(Row(L"Temperature_VLDriverG", degrees(u8(5))));
    rows.push_back(Row(L"Temperature_VLDriverB", degrees(u8(6))));
    rows.push_back(Row(L"Temperature_Room", degrees(u8(7))));
    rows.push_back(Row(L"FanSpeed_DMD", rpm(u16(8))));
    rows.push_back(Row(L"FanSpeed_RGLamp", rpm(u16(9))));
    rows.push_back(Row(L"FanSpeed_GBLamp", rpm(u16(10))));
    rows.push_back(Row(L"FanSpeed_Filter", rpm(u16(11))));
    // Fields 12 and 13 are not shown.
    rows.push_back(Row(L"LightStatus_LED", light == 0   ? std::wstring(L"PULP_CLOSE")
                                           : light == 1 ? std::wstring(L"PULP_OPEN")
                                                        : std::to_wstring(light)));
    rows.push_back(Row(L"Kxl3_RaVond_Power1_Status", power(15)));
    rows.push_back(Row(L"Kxl3_RaVond_Power2_Status", power(16)));
    rows.push_back(Row(L"Kxl3_RaVond_Power3_Status", power(17)));
    rows.push_back(Row(L"Kxl3_RaVond_Power4_Status", power(18)));
    rows.push_back(Row(L"Kxl3_RaVond_Power_Fan", rpm(u16(19))));
    return rows;
}

std::list<DEVICE_OPTION_VALUE> DecodeInterfaceStatus(const std::wstring &value)
{
    // Readings are taken in order up to the first one missing; the rest keep -1.
    std::vector<int> n(5, -1);
    if (!value.empty()) {
        const std::vector<std::wstring> parts = SplitHyphens(value);
        for (std::size_t i = 0; i < n.size() && i < parts.size(); ++i) {
            long long v = 0;
            if (!ReadNumber(parts[i], v))
                break;
            n[i] = static_cast<int>(v);
        }
    }
    std::list<DEVICE_OPTION_VALUE> rows;
    rows.push_back(Row(L"Kxl3_RaVond_InterfaceStatus_ucTemperature", fmt::format(L"{} C", n[0])));
    if (n[1] != 0)
        rows.push_back(Row(L"Kxl3_RaVond_InterfaceStatus_ucHumidity", fmt::format(L"{} HU", n[1])));
    if (n[2] != 65535)
        rows.push_back(Row(L"Kxl3_RaVond_InterfaceStatus_usFanSpeed", fmt::format(L"{} R/MIN", n[2])));
    rows.push_back(Row(L"Kxl3_RaVond_InterfaceStatus_ucPowerGood1", InterfacePowerGood2Str(n[3])));
    rows.push_back(Row(L"Kxl3_RaVond_InterfaceStatus_ucPowerGood2", InterfacePowerGood2Str(n[4])));
    return rows;
}

// "major.minor" written as the character of the major number, a full stop
// and the minor number in hexadecimal (two digits below 10); empty for 0.0
// and for a part that does not hold two numbers.
std::wstring HardwareVersionText(const std::wstring &part)
{
    const std::size_t dot = part.find(L'.');
    long long major = 0, minor = 0;
    if (dot == std::wstring::npos || !ReadNumber(part.substr(0, dot), major) ||
        !ReadNumber(part.substr(dot + 1), minor) || major < 0 || minor < 0 || major > 0x10FFFF)
        return {};
    if (major == 0 && minor == 0)
        return {};
    std::wstring text(1, static_cast<wchar_t>(major));
    text += minor < 10 ? fmt::format(L".0{:x}", minor) : fmt::format(L".{:x}", minor);
    return text;
}

std::list<DEVICE_OPTION_VALUE> DecodeInterfaceVersion(const std::wstring &value)
{
    // Cut at the first hyphen three times; a cut without a hyphen leaves its
    // part empty and the remainder as it is.
    std::wstring rest = value, parts[3];
    for (std::wstring &p : parts) {
        const std::size_t cut = rest.find(L'-');
        if (cut == std::wstring::npos)
            continue;
        p = rest.substr(0, cut);
        rest = rest.substr(cut + 1);
    }
    std::list<DEVICE_OPTION_VALUE> rows;
    rows.push_back(Row(L"Kxl3_RaVond_InterfaceVersion_SoftVer", parts[0]));
    rows.push_back(Row(L"Kxl3_RaVond_InterfaceVersion_FpgaVer", parts[1]));
    rows.push_back(Row(L"Kxl3_RaVond_InterfaceVersion_HardVer", HardwareVersionText(parts[2])));
    rows.push_back(Row(L"Kxl3_RaVond_InterfaceVersion_TypeVer", rest));
    return rows;
}

// A state's text: the key's language text, the key itself where the
// language has none; "nodata" is never looked up.
std::wstring LangOrNodata(const wchar_t *key)
{
    if (!key)
        return L"nodata";
    const std::wstring &t = getLangDesc(kModuleName, key);
    return t.empty() ? std::wstring(key) : t;
}

} // namespace

CubeKind KindOf(bool ravond, bool interfaceBoard)
{
    if (!ravond)
        return CubeKind::Plain;
    return interfaceBoard ? CubeKind::RaVondInterface : CubeKind::RaVond;
}

bool IsRaVondControl(const std::wstring &ctrlString)
{
    return QString::fromStdWString(ctrlString).contains(QStringLiteral("RaVondType"), Qt::CaseInsensitive);
}

std::wstring StatusKeyOf(CubeKind kind)
{
    switch (kind) {
    case CubeKind::RaVond: return L"raVond-Status";
    case CubeKind::RaVondInterface: return L"raVondInterface-Status";
    default: return L"Status";
    }
}

std::wstring VersionKeyOf(CubeKind kind)
{
    switch (kind) {
    case CubeKind::RaVond: return L"Ravond-Version";
    case CubeKind::RaVondInterface: return L"raVondInterface-Version";
    default: return L"Version";
    }
}

void ExpandCubeStatus(std::list<DEVICE_OPTION_ITEM> &answer, bool unknownPowerEmpty)
{
    Expand(answer, L"Kxl3_RaVond_CubeStatus",
           [unknownPowerEmpty](const std::wstring &value) { return DecodeCubeStatus(value, unknownPowerEmpty); });
}

void ExpandInterfaceStatus(std::list<DEVICE_OPTION_ITEM> &answer)
{
    Expand(answer, L"Kxl3_RaVond_InterfaceStatus", DecodeInterfaceStatus);
}

void ExpandInterfaceVersion(std::list<DEVICE_OPTION_ITEM> &answer)
{
    Expand(answer, L"Kxl3_RaVond_InterfaceVersion", DecodeInterfaceVersion, true);
}

void ExpandAnswer(std::list<DEVICE_OPTION_ITEM> &answer, CubeKind kind, bool statusQuery)
{
    if (kind == CubeKind::RaVond)
        ExpandCubeStatus(answer);
    else if (kind == CubeKind::RaVondInterface)
        statusQuery ? ExpandInterfaceStatus(answer) : ExpandInterfaceVersion(answer);
}

std::wstring CubePowerState2Str(int state)
{
    switch (state) {
    case 0:
    case 2: return LangOrNodata(L"Kxl3_RaVond_Power_Non");
    case 1: return LangOrNodata(L"Kxl3_RaVond_Power_Unsual");
    case 3: return LangOrNodata(L"Kxl3_RaVond_Power_Ok");
    default: return LangOrNodata(nullptr);
    }
}

std::wstring InterfacePowerGood2Str(int state)
{
    switch (state) {
    case 0: return LangOrNodata(L"Kxl3_RaVond_InterfaceStatus_ucPowerGood");
    case 1: return LangOrNodata(L"Kxl3_RaVond_InterfaceStatus_ucPowerUNOnline");
    default: return LangOrNodata(nullptr);
    }
}

std::wstring ShownText(const std::wstring &keyOrValue)
{
    if (keyOrValue.empty())
        return keyOrValue;
    std::wstring t = getLangDesc(kModuleName, keyOrValue.c_str());
    return t.empty() ? keyOrValue : t;
}

std::wstring ShownValue(const std::wstring &value)
{
    // A number is a reading, never a language key (the language files use
    // numbers as keys of menu items).
    bool ok = false;
    QString::fromStdWString(value).trimmed().toDouble(&ok);
    return ok ? value : ShownText(value);
}

std::list<DEVICE_OPTION_VALUE> ShownRows(const std::list<DEVICE_OPTION_ITEM> &answer)
{
    std::list<DEVICE_OPTION_VALUE> rows;
    if (answer.empty())
        return rows;
    for (const DEVICE_OPTION_VALUE &item : answer.front().options)
        if (!item.oid.empty())
            rows.push_back(Row(ShownText(item.oid).c_str(), ShownValue(item.value)));
    return rows;
}

} // namespace wallview::cubes
