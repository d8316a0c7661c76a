// The LED sending-box library as its host sees it: the records that cross
// the boundary and the form of every export the host binds by name.
//
// The library ("QSV_SendingBoxSDK") and the master both include this one
// header, so a record or a signature is defined once. Every export catches
// everything and answers a 64-bit result: the module word in the high half
// (0xA0001 for this library), the status in the low half, 0 for success.
// Containers are passed by reference or pointer; the caller owns them.
#pragma once

#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

using TVKRESULT = std::uint64_t;

// ---- records --------------------------------------------------------------------------

// A sending box or multifunction card found by a search (the payload of the
// "device found" message).
using LED_DEVICE_INFO = LED_SEARCH_DEVICE;

// One LED model of "LEDSDK_XML/LEDTypeList.xml".
struct LED_TYPE_INFO {
    std::wstring name;
    std::wstring type;
    std::wstring controlmode;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t horRecvNum = 1;
    std::uint16_t verRecvNum = 1;
    bool controlextraUSB = false;
    bool operator==(const LED_TYPE_INFO &) const = default;
};

// The saved LED configuration of a wall (the "SetWallConfiguration" value).
struct LED_PORT_SWITCH {
    std::int32_t netPort = -1;      // attribute "NetPort"
    std::uint32_t sn = 0xFFFFFFFFu; // attribute "SN"
    std::vector<std::int32_t> switches;
};
struct LED_SENDER_ID {
    std::int32_t senderId = 0; // attribute "SenderID"
    std::vector<LED_PORT_SWITCH> portSwitches;
};
struct LED_SENDER_CONFIG {
    std::wstring com; // attribute "Com"
    std::vector<LED_SENDER_ID> senderIds;
    std::uint32_t delayTime = 0; // attribute "DelayTime"
    std::wstring sender;         // attribute "strSender"
};
struct LED_WALL_CONFIG {
    std::int32_t value = 0;
    std::wstring text;
    std::vector<LED_SENDER_CONFIG> senders;
};

// One power command of a serial LED wall (LEDWallPowerControl): the COM
// port, the protocol kind (0 plain, 1 and 2 power engine, 3 4-in-1, 4 660),
// the serial setting, the sender number (destination + 1), the network port
// (port + 1), the board, the multifunction-card function numbers or engine
// switches (comma separated), the pause after each command in ms and SN
// (the engine's address).
struct LED_POWER_TARGET {
    std::uint16_t com = 0;
    std::int32_t kind = 0;
    std::wstring setting;
    std::uint8_t sender = 0;
    std::uint8_t netPort = 0;
    std::uint16_t board = 0;
    std::wstring switches;
    std::uint16_t delayMs = 0;
    std::uint16_t sn = 0;
};

// ---- export names and forms ---------------------------------------------------------

namespace ledsdk {

// The host's discovery callback: called on the library's listener thread
// with a copy of each record found.
using DiscoveryCallback = void (*)(LED_DEVICE_INFO info);
using SecondCallback = void (*)(std::int32_t value);

using SDKInitializeFn = TVKRESULT (*)();
using SDKUninitializeFn = TVKRESULT (*)();
using SetCallBackFuncFn = TVKRESULT (*)(DiscoveryCallback discovery, SecondCallback second);
// Broadcasts a search; the devices that answer reach the discovery callback
// on the library's listener thread. The list gets the devices the library
// knows so far (those that answered this or an earlier search).
using SearchDeviceFn = TVKRESULT (*)(std::list<LED_DEVICE_INFO> *found);
// kind 1 sending box, 3 multifunction card; flag 1 main box (or card), 0 backup.
using ConnectDeviceFn = TVKRESULT (*)(std::uint32_t kind, const std::wstring &address, int flag);
using EnumLEDTypeListFn = TVKRESULT (*)(std::list<LED_TYPE_INFO> *types);
using SetDeviceOptionFn = TVKRESULT (*)(const std::wstring &wallId, std::int32_t resourceType,
                                        const BASE_CUBE_RESOURCE *device, const std::list<DEVICE_OPTION_VALUE> &options,
                                        std::list<OpStatTree> &results);
using GetDeviceOptionFn = TVKRESULT (*)(const std::wstring &wallId, std::int32_t resourceType,
                                        const BASE_CUBE_RESOURCE *device, const std::list<std::wstring> &keys,
                                        std::list<DEVICE_OPTION_RESULT> &answers, std::list<OpStatTree> &results);
using SaveLEDConfigurationFn = TVKRESULT (*)(const std::map<std::wstring, LED_WALL_CONFIG> &configurations);
// The operations ("CreateWall" ...), each operation's status (low 32 bits of
// its result) by name, and one user-log record per operation whose `status`
// holds the whole 64-bit result.
using SetWallOptionFn = TVKRESULT (*)(const std::list<DEVICE_OPTION_VALUE> &operations,
                                      std::map<std::wstring, std::uint32_t> &results, std::list<OpStatTree> &log);
// The ZAD box connections of LED devices: opened or replaced for the
// devices added or changed, closed for the devices deleted (display-unit
// records; other entries are skipped).
using AddLEDDeviceOptionFn = TVKRESULT (*)(const TVK_RESOURCE_LIST &devices);
using ModifyLEDDeviceOptionFn = TVKRESULT (*)(const TVK_RESOURCE_LIST &devices);
using DelLEDDeviceOptionFn = TVKRESULT (*)(const TVK_RESOURCE_LIST &devices);
// Switches a serial LED wall on (value 0) or off (1): status 0 when done,
// 1 otherwise.
using LEDWallPowerControlFn = TVKRESULT (*)(const std::list<LED_POWER_TARGET> &targets, std::uint16_t value);
// Appends "COM<n>" for every serial port reached directly over UDP.
using EnumLedComListFn = void (*)(std::list<std::wstring> &ports);

inline constexpr const char *kSDKInitialize = "SDKInitialize";
inline constexpr const char *kSDKUninitialize = "SDKUninitialize";
inline constexpr const char *kSetCallBackFunc = "SetCallBackFunc";
inline constexpr const char *kSearchDevice = "SearchDevice";
inline constexpr const char *kConnectDevice = "ConnectDevice";
inline constexpr const char *kEnumLEDTypeList = "EnumLEDTypeList";
inline constexpr const char *kSetDeviceOption = "SetDeviceOption";
inline constexpr const char *kGetDeviceOption = "GetDeviceOption";
inline constexpr const char *kSaveLEDConfiguration = "SaveLEDConfiguration";
inline constexpr const char *kSetWallOption = "SetWallOption";
inline constexpr const char *kEnumLedComList = "EnumLedComList";
inline constexpr const char *kLEDWallPowerControl = "LEDWallPowerControl";
inline constexpr const char *kAddLEDDeviceOption = "AddLEDDeviceOption";
inline constexpr const char *kModifyLEDDeviceOption = "ModifyLEDDeviceOption";
inline constexpr const char *kDelLEDDeviceOption = "DelLEDDeviceOption";

// Host functions the library looks up in the executable.
using IsOffLineDebugFn = bool (*)();
using GetDataFromResDBFn = TVKRESULT (*)(const std::wstring &category, const std::wstring &key, std::wstring &value);

inline constexpr std::uint64_t kModule = 0xA0001;
inline constexpr TVKRESULT Result(std::uint32_t status, std::uint64_t module = kModule)
{
    return (module << 32) | status;
}
inline constexpr std::uint32_t StatusOf(TVKRESULT r) { return static_cast<std::uint32_t>(r & 0xFFFFFFFFu); }

} // namespace ledsdk
