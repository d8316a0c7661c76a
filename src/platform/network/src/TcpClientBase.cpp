// CTcpClientBase (see TcpClientBase.h).
#include <QSV_NetworkHelper/TcpClientBase.h>
#include <QSV_NetworkHelper/VSocketIO.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>

namespace {

// Four decimal numbers 0..255 separated by dots, nothing else.
bool IsDottedIPv4(const std::string &text)
{
    int parts = 0;
    std::size_t i = 0;
    while (i <= text.size()) {
        std::size_t digits = 0;
        int value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
            value = value * 10 + (text[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return false;
        ++parts;
        if (i == text.size())
            break;
        if (text[i] != '.' || parts == 4)
            return false;
        ++i;
    }
    return parts == 4;
}

} // namespace

// The socket object of one connection. It outlives the client when the
// network side still holds it: the owner pointer is cut under the lock, and
// every callback looks at it under the same lock.
class CTcpClientBase::Link final : public CVSocketIO {
public:
    explicit Link(CTcpClientBase *owner) : m_owner(owner) {}

    void OnConnect(int error, int) override
    {
        std::lock_guard g(m_lock);
        m_connectDone = true;
        m_connectError = error;
        m_cv.notify_all();
    }
    int OnReceive(IBuffer *buffer) override
    {
        std::lock_guard g(m_lock);
        if (m_owner)
            m_owner->Received(buffer->GetBuffer(), buffer->GetBufferSize());
        return static_cast<int>(buffer->GetBufferSize());
    }
    void OnClose() override
    {
        std::unique_lock g(m_lock);
        m_closed = true;
        m_cv.notify_all();
        if (m_owner)
            m_owner->Closed(this);
    }

    // The outcome of Connect within timeoutMs: 0 connected, else not.
    bool WaitConnected(int timeoutMs)
    {
        std::unique_lock g(m_lock);
        m_cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return m_connectDone; });
        return m_connectDone && m_connectError == 0;
    }
    // Cuts the owner and waits (bounded) for the close to be seen.
    void Detach(int waitMs)
    {
        std::unique_lock g(m_lock);
        m_owner = nullptr;
        m_cv.wait_for(g, std::chrono::milliseconds(waitMs), [&] { return m_closed || !m_connectDone || m_connectError; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    CTcpClientBase *m_owner;
    bool m_connectDone = false;
    int m_connectError = 0;
    bool m_closed = false;
};

CTcpClientBase::CTcpClientBase(std::size_t chunkBytes, std::size_t queueLimit, int lostState)
    : m_chunkBytes(chunkBytes ? chunkBytes : 1), m_queueLimit(queueLimit ? queueLimit : 1), m_lostState(lostState)
{}

CTcpClientBase::~CTcpClientBase() { EndConnection(); }

bool CTcpClientBase::Connect(const std::string &address, int port, int timeoutMs)
{
    EndConnection();
    {
        std::lock_guard g(m_queueLock);
        m_queue.clear();
    }
    m_address = address;
    m_port = port;
    if (!IsDottedIPv4(address) || port <= 0 || port > 65535) {
        m_state = 0;
        return false;
    }
    Link *link = new Link(this);
    m_state = 1;
    if (!VSucceeded(link->Connect(address.c_str(), port)) || !link->WaitConnected(timeoutMs)) {
        link->Detach(0);
        link->Close();
        link->Release();
        m_state = 0;
        return false;
    }
    {
        std::lock_guard g(m_linkLock);
        m_link = link;
    }
    m_state = 2;
    OnConnected();
    return true;
}

bool CTcpClientBase::Send(const void *bytes, std::size_t count)
{
    std::lock_guard g(m_linkLock);
    if (!m_link || m_state.load() != 2)
        return false;
    CVMemoryBuffer *buffer = CVMemoryBuffer::Create(bytes, count);
    const bool queued = VSucceeded(m_link->Send(buffer));
    buffer->Release();
    return queued;
}

std::size_t CTcpClientBase::TakeReceived(std::vector<std::uint8_t> &out)
{
    std::lock_guard g(m_queueLock);
    const std::size_t n = m_queue.size();
    for (const Chunk &c : m_queue)
        out.insert(out.end(), c->begin(), c->end());
    m_queue.clear();
    return n * m_chunkBytes;
}

std::size_t CTcpClientBase::QueuedChunks() const
{
    std::lock_guard g(m_queueLock);
    return m_queue.size();
}

void CTcpClientBase::Received(const std::uint8_t *data, std::size_t size)
{
    std::lock_guard g(m_queueLock);
    for (std::size_t off = 0; off < size; off += m_chunkBytes) {
        const std::size_t n = std::min(m_chunkBytes, size - off);
        m_queue.push_back(std::make_shared<std::vector<std::uint8_t>>(data + off, data + off + n));
        while (m_queue.size() > m_queueLimit)
            m_queue.pop_front();
    }
}

void CTcpClientBase::Closed(Link *link)
{
    {
        std::lock_guard g(m_linkLock);
        if (m_link != link)
            return;
        // The connection is over: the owner no longer holds the link, so an
        // EndConnection from inside OnDisconnected finds nothing to wait for.
        m_link = nullptr;
        m_telling = std::this_thread::get_id();
    }
    m_state = m_lostState;
    OnDisconnected();
    {
        // Notified under the lock: the waiter may destroy this object as
        // soon as it sees the notice done.
        std::lock_guard g(m_linkLock);
        m_telling = {};
        m_told.notify_all();
    }
    link->Release(); // the network side still holds its own reference here
}

int CTcpClientBase::EndsWaitingForNotice()
{
    std::lock_guard g(m_linkLock);
    return m_endsWaiting;
}

void CTcpClientBase::EndConnection()
{
    Link *link = nullptr;
    {
        std::unique_lock g(m_linkLock);
        link = m_link;
        m_link = nullptr;
        // A lost connection being told on a network thread: the derived
        // destructor that calls this must not go on while OnDisconnected,
        // a virtual call, still runs in the object (from inside it, the
        // thread that tells it ends it and waits for nothing).
        const std::thread::id self = std::this_thread::get_id();
        ++m_endsWaiting;
        m_told.wait(g, [&] { return m_telling == std::thread::id{} || m_telling == self; });
        --m_endsWaiting;
    }
    if (!link)
        return;
    // Close first, so the network side lets go, then wait a short, bounded
    // time for it; after Detach no callback reaches this object.
    link->Close();
    link->Detach(300);
    link->Release();
    if (m_state.load() == 2 || m_state.load() == 1)
        m_state = 0;
}
