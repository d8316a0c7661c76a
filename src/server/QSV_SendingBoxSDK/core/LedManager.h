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

#include <QSV_LedInterface/SendingBoxApi.h>

#include <list>
#include <string>

namespace ledsdk {

inline constexpr std::int32_t kTypeCube = 0x1007;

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

private:
    CLEDManager() = default;
};

} // namespace ledsdk
