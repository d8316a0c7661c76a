// The device-option dispatch and the serial configuration store
// (LedDeviceDispatch.h).
#include "LedDeviceDispatch.h"

#include "LedManager.h"
#include "LedManager_p.h"
#include "SdkEnv.h"
#include "SdkFrame.h"
#include "UsbLedManager.h"
#include "WallRegistry.h"
#include "ZadY6Manager.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_ResourceRecords/PortText.h>

#include <array>
#include <climits>
#include <cwctype>

namespace ledsdk {

namespace {

// Routes one device's option read or write to the manager that serves it, testing in a fixed
// order: no device, sending box, the panel, USB and Y6 group, network wall, serial relay. Each
// test returns, so the control string is parsed here only for devices that none of the earlier
// tests took. Reading and writing share the parsers, the wall lookup and the configuration store,
// and a relay device can be reached only after a configuration for its wall was saved. Where no
// wall or no configuration is found, the dispatch writes the result records itself, with status 4
// or 21.
constexpr std::int32_t kTypeWallRecord = 7;

// The size must match the number of entries. A larger one would leave null pointers at the end,
// which IsZadOptionKey would pass to the comparison; a smaller one does not compile.
constexpr std::array<const wchar_t *, 32> kZadOptionKeys = {
    L"LEDUsbBrightness",          L"Zad_M_Bright_Set",           L"LED_Save_All_Param",
    L"LED_GetRealTimeBright",     L"Zad_S_Bright_Set",           L"Zad_M_Temp_Set",
    L"Zad_S_Temp_Set",            L"Zad_M_Testing_Set",          L"Zad_S_Testing_Set",
    L"LED_SetBrightColorTempSingle", L"LED_SetColorTemperatureSingle", L"LED_SetColorTemperatureAll",
    L"LED_SetInputTypeSingleSC",  L"LED_SetOutputEnable",        L"LED_SetInputType",
    L"LED_SetTestingMode",        L"LED_SetTestingModeAll",      L"LED_SetCalibStateSingleSC",
    L"LED_SetCalibrationStateFull", L"LED_SetCustomData",        L"ZAD_MSMode_Set",
    L"LED_GetSendCardCount",      L"LED_GetColorTempInfo",       L"LED_GetIpAddrList",
    L"LED_GetNetPortCount",       L"LED_GetRcvCardCount",        L"LED_GetRcvCardAllCount",
    L"LED_GetInputType",          L"LED_GetSignalWidth",         L"LED_GetSignalHeight",
    L"LED_GetSignalWidthAndHeight", L"LED_GetInputSignalInfo",
};

// The four fixed panel models, compared exactly.
bool IsFixedPanelModel(const std::wstring &model)
{
    return model == L"P12II" || model == L"P15II" || model == L"P18II" || model == L"P25II";
}

// Builds the record for a request that ends before a manager is called. Its identifier is the wall
// id the caller passed, not the one of the device.
OpStatTree DispatchRecord(const std::wstring &command, std::uint32_t status, const std::wstring &wallId)
{
    OpStatTree r;
    r.action = command;
    r.status = Result(status);
    r.oid = wallId;
    r.type = kTypeWallRecord;
    return r;
}

// The wall of a network device: the registry's, else asked of every sending
// box of the device list in list order (registering what they answer).
std::optional<LED_WALL_INFO> NetworkWall(std::int32_t number)
{
    // A negative number wraps in this cast, -1 to 4294967295, and is looked up under that value.
    const auto wall = static_cast<std::uint32_t>(number);
    if (auto found = WallRegistry::Get().Find(wall))
        return found;
    for (const LED_DEVICE_INFO &d : SdkFrame::Get().Devices()) {
        if (d.type != 1)
            continue;
        // This list is dropped after each box. The result comes from the registry through the Find
        // behind the loop, so the remaining boxes are asked even when an earlier one has already
        // named the wall.
        std::list<LED_WALL_DESC> walls;
        WallRegistry::Get().QueryWalls(d.ip, walls);
    }
    return WallRegistry::Get().Find(wall);
}

// A ZAD-family reader's values as the one answer of the device.
void AppendZadAnswer(const BASE_CUBE_RESOURCE &device, std::list<DEVICE_OPTION_VALUE> &values,
                     std::list<DEVICE_OPTION_RESULT> &answers)
{
    DEVICE_OPTION_RESULT &answer = answers.emplace_back();
    answer.oid = device.oid;
    answer.type = device.type;
    // The values are moved out, so the caller must not rely on its list after this call.
    answer.option = std::move(values);
}

} // namespace

// ---------------------------------------------------------------- control strings

std::int32_t LeadingDecimal(const std::wstring &text)
{
    // For "  -12&x" the blanks are skipped, the sign is noted, 12 is gathered and the loop stops
    // at the '&', which gives -12.
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    long long v = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        v = v * 10 + (text[i] - L'0');
        // Clamping after each digit keeps v far inside the long long range however many digits
        // follow. The limit is INT_MAX + 1 because 2147483648 is the magnitude of the lowest
        // int32.
        if (v > static_cast<long long>(INT_MAX) + 1)
            v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        v = -v;
    // A positive 2147483648 drops to 2147483647 here, while -2147483648 passes unchanged, so the
    // cast below loses nothing.
    if (v > INT_MAX)
        v = INT_MAX;
    return static_cast<std::int32_t>(v);
}

bool IsSerialRelayCtrlString(const std::wstring &ctrl)
{
    return TextEqualsNoCase(ctrl.substr(0, ctrl.find(L':')), L"HAlvo");
}

DeviceCtrlInfo ParseDeviceCtrlString(const std::wstring &ctrl)
{
    // A text without '=' leaves the defaults in place: an empty setting for a relay, wall 0
    // otherwise.
    DeviceCtrlInfo info;
    info.relay = IsSerialRelayCtrlString(ctrl);
    if (info.relay) {
        // The last '=' counts here, the first one in the other form: "HAlvo:a=3&b=xy" gives the
        // setting "xy".
        const std::size_t last = ctrl.rfind(L'=');
        if (last != std::wstring::npos)
            info.setting = ctrl.substr(last + 1);
        return info;
    }
    const std::size_t first = ctrl.find(L'=');
    if (first != std::wstring::npos) {
        const std::size_t amp = ctrl.find(L'&', first + 1);
        // The number's text ends before the next '&', or at the end of the text when amp is npos,
        // since npos as a length means the rest. "a=12&b=3" gives wall 12.
        info.wall = LeadingDecimal(ctrl.substr(first + 1, amp == std::wstring::npos ? amp : amp - first - 1));
    }
    return info;
}

void ParseSendBoxCtrlString(const std::wstring &ctrl, SendBoxCtrlInfo &out)
{
    // Each form writes only its own fields. A relay text leaves host and port alone, the other
    // form leaves com and setting alone, so a reused structure can still hold values of an earlier
    // call.
    out.relay = IsSerialRelayCtrlString(ctrl);
    if (out.relay) {
        const std::size_t last = ctrl.rfind(L'=');
        if (last == std::wstring::npos)
            return;
        out.setting = ctrl.substr(last + 1);
        // The setting is cut off first so that the searches below see only what stands before it.
        // For "HAlvo:a=3&b=xy" the head is "HAlvo:a=3&b"; its last '=' stands before the 3 and its
        // last '&' behind it, so com becomes 3.
        const std::wstring head = ctrl.substr(0, last);
        const std::size_t eq = head.rfind(L'=');
        const std::size_t amp = head.rfind(L'&');
        if (eq != std::wstring::npos && amp != std::wstring::npos && amp > eq)
            out.com = LeadingDecimal(head.substr(eq + 1, amp - eq - 1));
        else if (eq != std::wstring::npos)
            out.com = LeadingDecimal(head.substr(eq + 1));
        return;
    }
    const std::size_t slash = ctrl.find(L'/');
    if (slash == std::wstring::npos)
        return;
    const std::size_t lastSlash = ctrl.rfind(L'/');
    const std::size_t colon = ctrl.rfind(L':');
    // Without a ':' only the port is set, so "5200/x" gives 5200 and the host stays as the caller
    // left it.
    if (colon == std::wstring::npos) {
        out.port = LeadingDecimal(ctrl.substr(0, lastSlash));
        return;
    }
    const std::size_t hostStart = slash + 2;
    out.host = hostStart <= colon ? ctrl.substr(hostStart, colon - hostStart) : std::wstring();
    // The port ends at the first "/" behind it (a path may hold more than
    // one) and is read by the rule the master's checks use: "5200x" or
    // 70000 is no port, not 5200 or the 16 bits of 70000.
    const std::size_t portEnd = ctrl.find(L'/', colon + 1);
    out.port = ParsePortText(ctrl.substr(colon + 1, portEnd == std::wstring::npos ? portEnd : portEnd - colon - 1));
}

bool IsZadOptionKey(const std::wstring &key)
{
    for (const wchar_t *k : kZadOptionKeys)
        if (TextEqualsNoCase(key, k))
            return true;
    return false;
}

// ---------------------------------------------------------------- configuration store

SerialConfigStore &SerialConfigStore::Get()
{
    // Built on the first call; the language makes that initialisation safe for threads that arrive
    // together.
    static SerialConfigStore store;
    return store;
}

TVKRESULT SerialConfigStore::Save(const std::map<std::wstring, LED_SERIAL_CONFIG> &configurations)
{
    if (configurations.empty())
        return Result(1);
    // One lock covers the whole map, so a concurrent Find sees none or all of the new entries.
    // Walls that the map does not name keep their configuration.
    std::lock_guard lock(mu_);
    for (const auto &[wall, config] : configurations)
        configs_[wall] = config;
    return Result(0);
}

std::optional<LED_SERIAL_CONFIG> SerialConfigStore::Find(const std::wstring &wallId) const
{
    std::lock_guard lock(mu_);
    if (auto it = configs_.find(wallId); it != configs_.end())
        return it->second;
    return std::nullopt;
}

void SerialConfigStore::ClearForTests()
{
    std::lock_guard lock(mu_);
    configs_.clear();
}

// ---------------------------------------------------------------- dispatch

TVKRESULT DispatchGetDeviceOption(const std::wstring &wallId, std::int32_t resourceType,
                                  const BASE_CUBE_RESOURCE *device, const std::list<std::wstring> &keys,
                                  std::list<DEVICE_OPTION_RESULT> &answers, std::list<OpStatTree> &results)
{
    // A missing device counts as success: status 0, with no answer and no record added.
    if (!device)
        return Result(0);
    CLEDManager &manager = CLEDManager::GetInstance();
    if (resourceType == RT_SENDBOX)
        return manager.GetSendBoxOption(keys, *device, answers, results);

    const bool usb = IsLedUsbType(device->oid.c_str());
    const bool y6 = IsLedY6Type(device->oid.c_str());
    if (IsFixedPanelModel(device->model) || usb || y6) {
        // The first ZAD key found sends the whole key list to the Y6 or USB reader in one call,
        // hence the return inside the loop. A fixed panel that is neither passes over its keys and
        // ends at GetZadBoxOption, which also gets the full list.
        for (const std::wstring &key : keys) {
            if (!IsZadOptionKey(key))
                continue;
            std::list<DEVICE_OPTION_VALUE> values;
            TVKRESULT r = Result(0);
            if (y6)
                r = CLEDY6UDPManager::GetInstance().GetZadOption(keys, device, values, results);
            else if (usb)
                r = CLEDUsbManager::GetInstance().GetOption(keys, device, values, results);
            else
                continue;
            // Appended whatever r says, so a failed read still leaves one entry for the device,
            // holding what the reader put in.
            AppendZadAnswer(*device, values, answers);
            return r;
        }
        return manager.GetZadBoxOption(keys, *device, answers, results);
    }

    const DeviceCtrlInfo ctrl = ParseDeviceCtrlString(device->ctrlstring);
    if (!ctrl.relay) {
        const auto wall = NetworkWall(ctrl.wall);
        if (!wall) {
            // Each key gets its own record, so the caller can tell which requests failed for want
            // of a wall.
            for (const std::wstring &key : keys)
                results.push_back(DispatchRecord(key, 4, wallId));
            return Result(4);
        }
        return manager.GetNetworkOption(*wall, keys, device->oid, answers, results);
    }
    if (auto config = SerialConfigStore::Get().Find(wallId))
        return manager.GetSerialOption(ctrl.setting, *config, keys, answers, *device, results);
    // Without a configuration the keys share one record: "a" and "b" become the action "a\b". The
    // setter writes one record for each item instead.
    std::wstring all;
    for (const std::wstring &key : keys) {
        if (!all.empty())
            all += L'\\';
        all += key;
    }
    results.push_back(DispatchRecord(all, 21, wallId));
    return Result(21);
}

TVKRESULT DispatchSetDeviceOption(const std::wstring &wallId, std::int32_t resourceType,
                                  const BASE_CUBE_RESOURCE *device, const std::list<DEVICE_OPTION_VALUE> &items,
                                  std::list<OpStatTree> &results)
{
    if (!device)
        return Result(0);
    CLEDManager &manager = CLEDManager::GetInstance();
    if (resourceType == RT_SENDBOX)
        return manager.SetSendBoxOption(*device, items, results);

    const bool usb = IsLedUsbType(device->oid.c_str());
    const bool y6 = IsLedY6Type(device->oid.c_str());
    if (IsFixedPanelModel(device->model) || usb || y6) {
        // This test must come before items.front(), which is undefined on an empty list.
        if (items.empty())
            return Result(0);
        // The first item alone decides the route, and the whole list then goes to one manager. A
        // list that mixes ZAD keys with others is not split.
        if (IsZadOptionKey(items.front().oid)) {
            if (usb)
                return CLEDUsbManager::GetInstance().SetOption(items, device, results);
            if (y6)
                return CLEDY6UDPManager::GetInstance().SetZadOption(wallId, items, device, results);
            return Result(0);
        }
        return manager.SetZadBoxOption(items, *device, results);
    }

    const DeviceCtrlInfo ctrl = ParseDeviceCtrlString(device->ctrlstring);
    if (!ctrl.relay) {
        const auto wall = NetworkWall(ctrl.wall);
        if (!wall) {
            for (const DEVICE_OPTION_VALUE &item : items)
                results.push_back(DispatchRecord(item.oid, 4, wallId));
            return Result(4);
        }
        // The result is kept while the records are renamed below. That loop runs over the whole
        // list, so wall records the caller had put in before are renamed too.
        const TVKRESULT r = manager.SetNetworkOption(*wall, items, results);
        // The items name the wall as the box keeps it; the master's id of
        // the wall lets the result window and the user log name it.
        for (OpStatTree &record : results)
            if (record.type == mgr::kTypeWall)
                record.oid = wallId;
        return r;
    }
    if (auto config = SerialConfigStore::Get().Find(wallId))
        return manager.SetSerialOption(ctrl.setting, *config, items, *device, results);
    for (const DEVICE_OPTION_VALUE &item : items)
        results.push_back(DispatchRecord(item.oid, 21, wallId));
    return Result(21);
}

} // namespace ledsdk
