// The IP-video decoder cards of a 600-family processor: two cards, each with
// two decoding sub-channels and a text-protocol connection of its own, from
// the addresses of "ServiceMgrConfig.xml". The four input channels from the
// processor's first IP-video input slot F map to them: F and F + 1 to the
// first card, F + 2 and F + 3 to the second. "SET_MORE" hands a stream url
// to the card of a channel.
//
// Locks: one mutex guards the cached device record, the first network
// channel and the card map; it is held across a refresh (which may wait for
// the device-ability query) and across a "SET_MORE". The time of the previous
// refresh is one value per driver under a lock of its own.
#pragma once

#include <QSV_OrvText/OrvEncoders.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace orv {

inline constexpr int kSecondCardPort = 1000;
inline constexpr int64_t kDeviceRecordMaxAgeSeconds = 30;

class CDecoderCards {
public:
    // The device-ability query of the model (GETDEVICEABILITY) into a record.
    using AbilityQuery = std::function<PROC_RESULT(DeviceAbility &)>;
    // Wall-clock seconds.
    using Clock = std::function<int64_t()>;

    explicit CDecoderCards(AbilityQuery query, Clock clock = {});
    // Closes the card clients (they live as long as the processor).
    ~CDecoderCards();
    CDecoderCards(const CDecoderCards &) = delete;
    CDecoderCards &operator=(const CDecoderCards &) = delete;

    // The processor's own client; null after a disconnect.
    void SetLink(std::shared_ptr<COrvTcpClient> link);
    // Re-reads the device record when it has no input cards or the previous
    // refresh of this driver is more than 30 s ago (or in the future).
    void Refresh();
    // The slot of the first IP-video input card, or -1.
    int32_t GetFirstNetChannel(bool refresh);
    // Builds the two card clients once, when the settings are complete and
    // an IP-video input exists.
    void CreateIpcTcpClients();
    // "SET_MORE": "--ipcParm" with "channel", "urlIndex" and "url".
    PROC_RESULT SetMore(PROC_PARAM_MAP &params);

    // The client serving a channel, or null.
    std::shared_ptr<COrvTcpClient> CardClient(int32_t channel);

private:
    void RefreshLocked();
    int32_t FirstNetChannelLocked(bool refresh);
    void CreateClientsLocked();

    std::mutex m_lock;
    AbilityQuery m_query;
    Clock m_clock;
    std::shared_ptr<COrvTcpClient> m_link;
    DeviceAbility m_record;
    int32_t m_firstNetChannel = -1;
    std::map<int32_t, std::shared_ptr<COrvTcpClient>> m_cards;
};

} // namespace orv
