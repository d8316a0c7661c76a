// Least message broadcaster (see msg_broadcaster.h).
#include "msg_broadcaster.h"

#include <vector>

namespace qsv {

CTVKMsgBroadcaster &CTVKMsgBroadcaster::GetInstance()
{
    static CTVKMsgBroadcaster instance;
    return instance;
}

void CTVKMsgBroadcaster::StopAll()
{
    // Set before Stop, so that a broadcast begun while the sessions close returns at once. One
    // already past its check carries on with the references it holds.
    m_stopping = true;
    Stop();
}

void CTVKMsgBroadcaster::BroadcastPacket(std::uint32_t code, const std::u16string &body)
{
    if (m_stopping)
        return;
    // References are taken under the lock and the sends happen outside it.
    std::vector<CRemoteClient *> targets;
    {
        std::lock_guard lock(m_sessionLock);
        for (auto *s : m_sessions) {
            s->AddRef();
            targets.push_back(s);
        }
    }
    auto *packet = new wire::CTVKStreamBuffer();
    // The first step that fails ends the chain; nothing is sent then, but the loop still releases
    // every session.
    bool ok = packet->AppendHeader(wire::kPacketMarker, 0, code) && packet->AppendUtf16(body) && packet->FinishPacket();
    for (auto *s : targets) {
        if (ok)
            s->Send(packet);
        s->Release();
    }
    // Drops the creator's reference to the one packet shared by all targets; a send in progress
    // relies on its own.
    packet->Release();
}

void CTVKMsgBroadcaster::HandleMessageChannel(CRemoteClient *, std::uint32_t, const std::u16string &,
                                              wire::CTVKStreamBuffer *)
{
}

} // namespace qsv
