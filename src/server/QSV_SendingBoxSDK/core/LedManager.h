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

#include "LedRecords.h"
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

private:
    CLEDManager() = default;
};

} // namespace ledsdk
