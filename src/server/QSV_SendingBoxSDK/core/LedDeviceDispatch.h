// The device-option dispatch behind the exports GetDeviceOption,
// SetDeviceOption and SaveLEDConfiguration: picks the handler of an LED
// device by its resource type, model, identifier and control string (the
// sending-box, ZAD box, Y6 and USB managers, a network wall, or the serial
// handlers of a device behind the serial relay), and keeps the serial
// configurations the host saves, keyed by wall identifier.
//
// Also the two control-string parsers: the device form (relay setting or
// wall number) and the sending-box form (relay COM and setting, or host and
// port).
//
// Threads: host threads call all of it at once; the configuration store has
// its own lock and handlers get copies.
#pragma once

#include <QSV_LedInterface/SendingBoxApi.h>

#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace ledsdk {

// The serial configuration of an LED wall behind the serial relay: the
// master's wall configuration, one type.
using LED_SERIAL_CONFIG = LED_WALL_CONFIG;

// Whether a control string's scheme (text before the first ':', the whole
// text without one) is "HAlvo", case ignored.
bool IsSerialRelayCtrlString(const std::wstring &ctrl);

// A device's control string.
struct DeviceCtrlInfo {
    bool relay = false;
    std::wstring setting; // relay: the text after the last '='
    std::int32_t wall = 0; // otherwise: the number after the first '='
};
DeviceCtrlInfo ParseDeviceCtrlString(const std::wstring &ctrl);

// A sending box's control string. Host and port keep the caller's values
// where the text does not name them.
struct SendBoxCtrlInfo {
    bool relay = false;
    std::int32_t com = 0;  // relay: the number between the last "=" and "&" before the setting
    std::wstring setting;  // relay: the text after the last '='
    std::wstring host;     // otherwise
    // otherwise: "host:port/...": the text between the last ':' and the '/'
    // behind it, by ParsePortText (0 when it is no port); without a ':', the
    // leading digits of the text before the last '/'
    std::int32_t port = 0;
};
void ParseSendBoxCtrlString(const std::wstring &ctrl, SendBoxCtrlInfo &out);

// The leading decimal number of a text (optional sign; 0 without digits;
// saturated at the int32 bounds), as the control strings and option values
// are read.
std::int32_t LeadingDecimal(const std::wstring &text);

// Whether a key is one of the ZAD option keys (case ignored).
bool IsZadOptionKey(const std::wstring &key);

class SerialConfigStore {
public:
    static SerialConfigStore &Get();
    // 1 for an empty map; otherwise every entry replaces the one of its
    // wall and the answer is 0.
    TVKRESULT Save(const std::map<std::wstring, LED_SERIAL_CONFIG> &configurations);
    std::optional<LED_SERIAL_CONFIG> Find(const std::wstring &wallId) const;
    void ClearForTests();

private:
    SerialConfigStore() = default;
    mutable std::mutex mu_;
    std::map<std::wstring, LED_SERIAL_CONFIG> configs_;
};

TVKRESULT DispatchGetDeviceOption(const std::wstring &wallId, std::int32_t resourceType,
                                  const BASE_CUBE_RESOURCE *device, const std::list<std::wstring> &keys,
                                  std::list<DEVICE_OPTION_RESULT> &answers, std::list<OpStatTree> &results);
TVKRESULT DispatchSetDeviceOption(const std::wstring &wallId, std::int32_t resourceType,
                                  const BASE_CUBE_RESOURCE *device, const std::list<DEVICE_OPTION_VALUE> &items,
                                  std::list<OpStatTree> &results);

} // namespace ledsdk
