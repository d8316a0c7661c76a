// Framed echo server of the round-trip benchmark (see EchoServer.h).
#include "EchoServer.h"

#include <QSV_NetworkHelper/VSocketIO.h>
#include <QSV_Wire/Packet.h>
#include <QSV_Wire/StreamBuffer.h>

namespace bench {

namespace {

class EchoSession final : public CVSocketIO {
public:
    int OnReceive(IBuffer *buffer) override
    {
        const wire::CutResult cut = wire::CutPackets(
            buffer->GetBuffer(), buffer->GetBufferSize(), wire::kDefaultMaxBodyBytes, [&](const wire::PacketView &p) {
                auto *reply = new wire::CTVKStreamBuffer();
                if (reply->Append(p.packet, std::uint32_t(p.TotalBytes())) && reply->FinishPacket())
                    Send(reply);
                reply->Release();
            });
        if (cut.status != wire::CutStatus::Ok)
            return -1;
        return int(cut.consumed);
    }
};

class EchoListener final : public CVSocketIO {
public:
    void OnAccept(const char *, int, IAsyncIO **session) override { *session = new EchoSession(); }
};

} // namespace

EchoServer::~EchoServer() { Stop(); }

bool EchoServer::Start()
{
    if (!VSucceeded(DllInitVAsync()))
        return false;
    initialised_ = true;
    listener_ = new EchoListener();
    if (!VSucceeded(listener_->Listen(&port_, 0, "127.0.0.1", true))) {
        Stop();
        return false;
    }
    return true;
}

void EchoServer::Stop()
{
    if (listener_) {
        listener_->Close();
        listener_->Release();
        listener_ = nullptr;
    }
    if (initialised_) {
        DllUninitVAsync(); // closes the sessions still open and joins the threads
        initialised_ = false;
    }
}

} // namespace bench
