// The message broadcaster, in the least form the host needs until the
// broadcasting subsystem lands: it owns the message listeners and message
// sessions, pushes ready packets to every message session, and answers
// packets that arrive on message connections with an empty reply.
#pragma once

#include "net_server.h"

#include <atomic>
#include <string>

namespace qsv {

class CTVKMsgBroadcaster : public CNetServer {
public:
    static CTVKMsgBroadcaster &GetInstance();

    void Start() { m_stopping = false; }
    // Marks stopping, closes every session and the listeners.
    void StopAll();
    // Sends one pushed message (code and UTF-16 body) to every message session.
    void BroadcastPacket(std::uint32_t code, const std::u16string &body);
    void HandleMessageChannel(CRemoteClient *session, std::uint32_t code, const std::u16string &body,
                              wire::CTVKStreamBuffer *reply);

private:
    CTVKMsgBroadcaster() = default;
    std::atomic<bool> m_stopping{false};
};

} // namespace qsv
