// Command and message tasks (see cmd_tasks.h).
#include "cmd_tasks.h"

#include "net_server.h"
#include "request_sink.h"
#include "sessions.h"

#include <QSV_Wire/Packet.h>

namespace qsv {

CCmdTask::CCmdTask(CRemoteClient *session, IBuffer *batch) : m_session(session), m_batch(batch)
{
    if (m_session)
        m_session->AddRef();
    if (m_batch)
        m_batch->AddRef();
}

CCmdTask::~CCmdTask()
{
    if (m_batch)
        m_batch->Release();
    if (m_session)
        m_session->Release();
}

void CCmdTask::Run()
{
    if (!m_batch)
        return;
    const std::uint8_t *data = m_batch->GetBuffer();
    const std::size_t size = m_batch->GetBufferSize();
    // The session cut the batch already; cutting again only walks it.
    wire::CutPackets(data, size, MaxPacketBodyBytes(), [&](const wire::PacketView &p) {
        if (p.IsKeepAlive())
            return; // answered by the session with the keep-alive frame
        auto *reply = new wire::CTVKStreamBuffer();
        if (!reply->Append(p.packet, wire::kHeaderSize)) {
            reply->Release();
            return;
        }
        TakeCurrentReplyDelay(); // nothing left over from an earlier request
        HandleFrame(m_session, p.header.code, p.BodyText(), reply);
        reply->FinishPacket();
        // The frame buffer is the network layer's IBuffer: the socket takes
        // its own reference while it sends. A failed login's reply may be
        // held back (slowing down repeated failures) without holding this
        // pool thread.
        const auto delay = TakeCurrentReplyDelay();
        if (m_session && delay.count() > 0)
            SendReplyLater(m_session, reply, delay);
        else if (m_session)
            m_session->SendReply(reply);
        reply->Release();
    });
}

void CCmdTask::HandleFrame(CRemoteClient *session, std::uint32_t code, const std::u16string &body,
                           wire::CTVKStreamBuffer *reply)
{
    if (IRequestSink *sink = RequestSink())
        sink->Dispatch(session, code, body, reply);
}

void CMsgTask::HandleFrame(CRemoteClient *session, std::uint32_t code, const std::u16string &body,
                           wire::CTVKStreamBuffer *reply)
{
    if (reply)
        HandleMsgSessionRequest(session, code, body, *reply, m_seq);
}

} // namespace qsv
