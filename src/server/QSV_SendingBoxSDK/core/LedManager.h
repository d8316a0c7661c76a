// CLEDManager: which protocol command each option key of a sending box runs,
// with which arguments and channel retries, and how the answer becomes an
// option value (an XML document under "VResource", or decimal text) and an
// operation record. Also the sender-union search and the wall commands over
// a set of sending boxes.
//
// Keys are compared exactly (case-sensitive); a key that matches nothing
// answers status 0 without any exchange. Threads: no lock of its own; the
// protocol serialises its exchanges.
#pragma once

#include <QSV_LedInterface/LedRecords.h>
#include "WallRegistry.h"
#include "ZadTcp.h"

#include <filesystem>

#include <QSV_LedInterface/SendingBoxApi.h>

#include <list>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

namespace ledsdk {

inline constexpr std::int32_t kTypeCube = 0x1007;

// A colour-temperature mode of "LEDSDK_XML/ColorTemperatureMode600.xml": a
// missing number reads -1.
struct COLOR_TEMPERATURE_MODE {
    std::wstring name;
    std::int32_t red = -1;
    std::int32_t green = -1;
    std::int32_t blue = -1;
};
// "LEDSDK_XML/ColorTemperatureMode600.xml" in the host program folder.
std::filesystem::path ColorTemperatureModeFilePath();
// The modes of that file ("VData" root, one "item" per mode); empty when it
// cannot be read.
std::vector<COLOR_TEMPERATURE_MODE> ReadColorTemperatureModes(const std::filesystem::path &file);
// The port of a ZAD connection string: the number between its first colon
// and its first slash (behind a "scheme://"); -1 when there is no colon
// before the slash or no number.
int ParseZadPort(const std::wstring &connection);
// Whether one of the device's connection strings names that host (case
// ignored).
bool DeviceHasZadHost(const BASE_CUBE_RESOURCE &device, const std::wstring &host);

class CLEDManager {
public:
    static CLEDManager &GetInstance();

    TVKRESULT SearchDevUnion(std::list<LED_SENDER_INFO> &list);
    // One option key of one sending box; the answer's value and the record
    // are filled; returns the item's result.
    TVKRESULT GetSenderOption(const std::wstring &deviceId, std::uint32_t commChannel, const std::wstring &address,
                              const DEVICE_OPTION_VALUE &item, const std::list<DEVICE_OPTION_VALUE> &params,
                              DEVICE_OPTION_VALUE &answer, OpStatTree &record);
    // The per-item step of the device-option read: answer appended to
    // `params`, record (device identifier = address) to `records`.
    TVKRESULT GetSenderOptionItem(const std::wstring &deviceId, std::uint32_t commChannel,
                                  const std::wstring &address, const DEVICE_OPTION_VALUE &item,
                                  std::list<DEVICE_OPTION_VALUE> &params, std::list<OpStatTree> &records);
    TVKRESULT SetSenderOption(const std::wstring &address, const std::wstring &deviceId, std::uint32_t commChannel,
                              const DEVICE_OPTION_VALUE &item, OpStatTree &record);
    // Tries each address in ascending order and stops at the first success;
    // 1 for an empty set.
    TVKRESULT SendCreateWall(const AddressMap &addresses, const LED_WALL_DESC &wall);
    TVKRESULT SendDeleteWall(std::uint32_t number, const AddressMap &addresses);

    // A sending box's monitoring option (40) and warning values (41), sent
    // over the current multifunction-card connection; true when the box
    // answered status 0 (the status lands in `status`).
    bool SendSenderMonitorOpt(const std::wstring &senderId, std::uint32_t option, std::uint32_t &status);
    bool SendSenderWarn(const std::wstring &senderId, const std::list<std::uint32_t> &values, std::uint32_t &status);

    // ---- receiving cards (LedCardOptions.cpp) ----
    // One read key of one card through one route (channel retry included);
    // the record gets command = key, type RT_CUBE and the result.
    TVKRESULT GetRecvcardValue(const std::wstring &address, const SENDER_ROUTE &route, std::uint64_t card,
                               const DEVICE_OPTION_VALUE &item, const std::list<DEVICE_OPTION_VALUE> &params,
                               DEVICE_OPTION_VALUE &answer, OpStatTree &record);
    // One write key; the record gets command = key, device "0-0", type RT_CUBE.
    TVKRESULT SetRecvcardValue(const std::wstring &address, const SENDER_ROUTE &route, std::uint64_t card,
                               const DEVICE_OPTION_VALUE &item, OpStatTree &record);
    // The per-item step of GetRecvcardOption: main route, else backup; the
    // record (device "row-col") becomes a child of `parent`, the answered
    // item is appended to `answers`.
    TVKRESULT GetRecvcardOptionItem(const RECVCARD_CONN &card, const DEVICE_OPTION_VALUE &item,
                                    const std::list<DEVICE_OPTION_VALUE> &params,
                                    std::list<DEVICE_OPTION_VALUE> &answers, OpStatTree &parent);
    TVKRESULT GetMultiRecvcardOption(const std::list<RECVCARD_TARGET> &cards,
                                     const std::list<DEVICE_OPTION_VALUE> &items,
                                     std::list<RECVCARD_OPTIONS> &answers);
    TVKRESULT SetRecvcardOption(const std::list<RECVCARD_TARGET> &cards, const std::list<RECVCARD_OPTIONS> &entries,
                                std::list<OpStatTree> &records);
    TVKRESULT SetRecvcardCardOptions(const RECVCARD_TARGET &card, const std::list<DEVICE_OPTION_VALUE> &items,
                                     OpStatTree &cardRecord);
    // The multi-card steps: a card value on success, a failure record
    // ("00-00", RT_LEDCELL) and a cleared `allSucceeded` on failure.
    void SetCardTestPic(const RECVCARD_TARGET &card, const AddressMap &addresses,
                        std::list<RECVCARD_VALUE<LED_REPLY>> &values, std::list<OpStatTree> &failures,
                        bool &allSucceeded);
    void GetCardTestPic(const std::wstring &address, const LED_SENDER_MODE &box, const RECVCARD_TARGET &card,
                        std::list<RECVCARD_VALUE<std::uint32_t>> &values, std::list<OpStatTree> &failures,
                        bool &allSucceeded);
    void GetCardAllTestPic(const std::wstring &address, const LED_SENDER_MODE &box, const RECVCARD_TARGET &card,
                           std::list<RECVCARD_VALUE<std::list<std::uint32_t>>> &values,
                           std::list<OpStatTree> &failures, bool &allSucceeded);
    void SetCardClip(const RECVCARD_TARGET &card, const AddressMap &addresses,
                     std::list<RECVCARD_VALUE<LED_REPLY>> &values, std::list<OpStatTree> &failures,
                     bool &allSucceeded);
    void GetCardClip(const std::wstring &address, const LED_SENDER_MODE &box, const RECVCARD_TARGET &card,
                     std::list<RECVCARD_VALUE<LED_AREA>> &values, std::list<OpStatTree> &failures,
                     bool &allSucceeded);
    bool MultiSetRecvcardTestPic(const std::list<RECVCARD_TARGET> &cards, const AddressMap &addresses,
                                 std::list<RECVCARD_VALUE<LED_REPLY>> &values, std::list<OpStatTree> &failures);

    // ---- multifunction cards (LedMfCardOptions.cpp) ----
    TVKRESULT GetMfCardOption(const LED_WALL_INFO &wall, const std::wstring &cardId, const std::wstring &address,
                              const DEVICE_OPTION_VALUE &item, DEVICE_OPTION_VALUE &answer,
                              std::list<DEVICE_OPTION_VALUE> &params, OpStatTree &record);
    TVKRESULT GetMfCardOptionItem(const LED_WALL_INFO &wall, const std::wstring &cardId, const std::wstring &address,
                                  const DEVICE_OPTION_VALUE &item, std::list<DEVICE_OPTION_VALUE> &params,
                                  OpStatTree &parent);
    TVKRESULT SetMfCardOption(const LED_WALL_INFO &wall, const std::wstring &cardId, const std::wstring &address,
                              const DEVICE_OPTION_VALUE &item, OpStatTree &record);

    // ---- LED walls over the network (LedNetworkOptions.cpp) ----
    TVKRESULT GetNetworkOption(const LED_WALL_INFO &wall, const std::list<std::wstring> &keys,
                               const std::wstring &deviceId, std::list<DEVICE_OPTION_RESULT> &values,
                               std::list<OpStatTree> &results);
    TVKRESULT SetNetworkOption(const LED_WALL_INFO &wall, const std::list<DEVICE_OPTION_VALUE> &items,
                               std::list<OpStatTree> &results);

    // ---- serial RivuVeze devices (LedSerialOptions.cpp) ----
    // A wall behind the serial relay: reads append one answer (type 4103)
    // and write no record; writes give one record per item (0 or 54). The
    // answer: 0 all succeeded, 1 some failed, 2 all failed.
    TVKRESULT GetSerialOption(const std::wstring &setting, const LED_WALL_CONFIG &config,
                              const std::list<std::wstring> &keys, std::list<DEVICE_OPTION_RESULT> &values,
                              const BASE_CUBE_RESOURCE &device, std::list<OpStatTree> &results);
    TVKRESULT SetSerialOption(const std::wstring &setting, const LED_WALL_CONFIG &config,
                              const std::list<DEVICE_OPTION_VALUE> &items, const BASE_CUBE_RESOURCE &device,
                              std::list<OpStatTree> &results);
    // A RivuVeze sending box (resource type 4114; 1 otherwise or for a model
    // of no serial family).
    TVKRESULT GetSendBoxOption(const std::list<std::wstring> &keys, const BASE_CUBE_RESOURCE &box,
                               std::list<DEVICE_OPTION_RESULT> &values, std::list<OpStatTree> &results);
    TVKRESULT SetSendBoxOption(const BASE_CUBE_RESOURCE &box, const std::list<DEVICE_OPTION_VALUE> &items,
                               std::list<OpStatTree> &results);
    // Power of a serial wall (its configuration's switch lists) and of a
    // list of power targets; true when every command went out.
    bool PowerSerialWall(const std::wstring &setting, const LED_WALL_CONFIG &config, bool off);
    bool PowerSerialTargets(const std::list<LED_POWER_TARGET> &targets, std::uint16_t value);

    // ---- ZAD boxes over TCP (LedZadOptions.cpp) ----
    // Opens, replaces and closes the box and power relay connections that
    // the devices' connection strings name; false for an empty list.
    bool UpdateZadConnections(const TVK_RESOURCE_LIST &devices);
    // Closes every connection that one of the devices opened.
    bool RemoveZadConnections(const TVK_RESOURCE_LIST &devices);
    bool CloseZadConnections();
    // "SetRGBBR" and "CubePower"; `results` gets one summary record.
    TVKRESULT SetZadBoxOption(const std::list<DEVICE_OPTION_VALUE> &items, const BASE_CUBE_RESOURCE &device,
                              std::list<OpStatTree> &results);
    TVKRESULT GetZadBoxOption(const std::list<std::wstring> &keys, const BASE_CUBE_RESOURCE &device,
                              std::list<DEVICE_OPTION_RESULT> &values, std::list<OpStatTree> &results);
    // The connection of a host, or null.
    std::shared_ptr<CZadClient> ZadBoxOf(const std::wstring &host) const;
    std::shared_ptr<CZadPowerClient> ZadPowerOf(const std::wstring &host) const;
    // The colour-temperature modes read from the mode file at creation.
    std::vector<COLOR_TEMPERATURE_MODE> ColorTemperatureModes() const;
    // Reads the mode file again (tests; the library reads it once).
    void ReloadColorTemperatureModes();

private:
    CLEDManager();

    mutable std::shared_mutex zadMu_; // the two connection maps
    std::map<std::wstring, std::shared_ptr<CZadClient>> zadBoxes_;
    std::map<std::wstring, std::shared_ptr<CZadPowerClient>> zadPowers_;
    std::shared_ptr<const ZadBytes> zadTemplate_;
    mutable std::mutex modesMu_;
    std::vector<COLOR_TEMPERATURE_MODE> modes_;
};

} // namespace ledsdk
