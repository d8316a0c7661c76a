// CUdpClient (see UdpClient.h).
#include <QSV_NetworkHelper/UdpClient.h>
#include <QSV_NetworkHelper/VUdpSocketIO.h>

// Holds the client weakly, so a socket still finishing its close never keeps the client alive.
class CUdpClient::Socket : public CVUdpSocketIO {
public:
    explicit Socket(std::weak_ptr<CUdpClient> owner) : m_owner(std::move(owner)) {}
    int OnReceive(IBuffer *buffer) override
    {
        // The locked pointer keeps the client alive until the callback returns; once it has
        // expired or been detached, the datagram is dropped.
        if (auto o = m_owner.lock()) {
            std::string ip;
            int port = 0;
            // Each datagram's sender is stored just before OnReceive on the same strand, so this
            // is the sender of this buffer.
            GetLastSender(ip, port);
            o->OnDatagramFrom(buffer->GetBuffer(), buffer->GetBufferSize(), ip, port);
        }
        return 0;
    }
    void Detach() { m_owner.reset(); }

private:
    std::weak_ptr<CUdpClient> m_owner;
};

CUdpClient::~CUdpClient()
{
    if (m_socket) {
        m_socket->Detach();
        m_socket->Close();
        // Gives back only the client's reference; an open socket holds its own until its OnClose
        // has returned.
        m_socket->Release();
    }
}

void CUdpClient::OnDatagramFrom(const std::uint8_t *bytes, std::size_t count, const std::string &, int)
{
    OnDatagram(bytes, count);
}

void CUdpClient::Open(const std::string &host, int port)
{
    std::lock_guard guard(m_lock);
    if (!m_socket) {
        m_socket = new Socket(weak_from_this());
        // Must precede SetServerInfo, which binds the port when it opens the socket.
        m_socket->SetLocalPort(m_localPort);
    }
    m_host = host;
    m_port = port;
    // The library re-opens a closed socket on the next SetServerInfo.
    m_socket->SetServerInfo(host.c_str(), port, false);
    m_state = 0;
}

void CUdpClient::Close()
{
    std::lock_guard guard(m_lock);
    if (m_socket) {
        m_socket->Detach();
        m_socket->Close();
        m_socket->Release();
        m_socket = nullptr;
    }
    m_state = 2;
}

int CUdpClient::LocalPort() const
{
    std::lock_guard guard(m_lock);
    return m_socket ? m_socket->GetLocalPort() : 0;
}

bool CUdpClient::Send(const void *bytes, std::size_t count)
{
    CVMemoryBuffer *b = CVMemoryBuffer::Create(bytes, count);
    if (!b)
        return false;
    bool ok = false;
    {
        std::lock_guard guard(m_lock);
        if (m_socket) {
            // A failed receive can have closed the socket. If it is still closing, reopening is
            // refused and SendTo fails, giving false.
            if (!m_socket->IsOpen())
                m_socket->SetServerInfo(m_host.c_str(), m_port, false);
            ok = VSucceeded(m_socket->SendTo(b));
        }
    }
    // A queued datagram has its own reference.
    b->Release();
    return ok;
}
