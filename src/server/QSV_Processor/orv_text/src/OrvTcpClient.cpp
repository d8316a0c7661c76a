// The text-protocol transport (see OrvTcpClient.h).
#include <QSV_OrvText/OrvTcpClient.h>

#include <QSV_CommonHelper/Constants.h>
#include <QSV_DriverFramework/DriverLog.h>
#include <QSV_DriverFramework/ThreadBatch.h>
#include <QSV_NetworkHelper/VSocketIO.h>
#include <QSV_NetworkHelper/VTimer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace orv {

uint32_t EncodeCoord(int32_t pixels) { return static_cast<uint32_t>(pixels) * 100u + 0x80000000u; }

int32_t DecodeCoord(uint32_t raw) { return raw >= 0x80000000u ? static_cast<int32_t>((raw - 0x80000000u) / 100u) : 0; }

namespace {

// Sockets of this library still alive. A closed socket is released by the
// network library after its last callback, which runs this library's code:
// unloading the driver waits for them (bounded), so no callback runs in
// unmapped code.
std::atomic<int> g_liveSockets{0};

struct UnloadWait {
    ~UnloadWait()
    {
        for (int i = 0; i < 300 && g_liveSockets.load() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
} g_unloadWait;

} // namespace

// The socket of one connection attempt; reports to its client until detached.
class COrvSocketClient final : public CVSocketIO {
public:
    explicit COrvSocketClient(std::shared_ptr<COrvTcpClient> owner) : m_owner(std::move(owner)) { ++g_liveSockets; }
    ~COrvSocketClient() override { --g_liveSockets; }

    void OnConnect(int error, int) override
    {
        auto owner = Owner();
        if (!owner)
            return;
        owner->OnConnect(error, this);
        if (error != 0)
            Drop();
    }
    int OnReceive(IBuffer *buffer) override
    {
        auto owner = Owner();
        if (!owner)
            return static_cast<int>(buffer->GetBufferSize());
        return owner->OnReceive(buffer->GetBuffer(), buffer->GetBufferSize());
    }
    void OnClose() override
    {
        auto owner = Owner();
        if (!owner)
            return;
        owner->OnConnect(-1, this);
        Drop();
    }
    void OnAccept(const char *, int, IAsyncIO **) override {}
    void Detach()
    {
        Drop();
        Close();
    }

private:
    std::shared_ptr<COrvTcpClient> Owner()
    {
        std::lock_guard l(m_ownerLock);
        return m_owner;
    }
    void Drop()
    {
        std::shared_ptr<COrvTcpClient> old;
        std::lock_guard l(m_ownerLock);
        old.swap(m_owner);
    }
    std::mutex m_ownerLock;
    std::shared_ptr<COrvTcpClient> m_owner;
};

// Retries a lost connection every 3000 ms without holding a network thread.
class CReconnectTimer final : public CVTimer {
public:
    explicit CReconnectTimer(std::weak_ptr<COrvTcpClient> client) : CVTimer(kReconnectMs), m_client(std::move(client))
    {}
    ~CReconnectTimer() override { DestroyTimer(); }
    void OnTimer() override
    {
        if (auto c = m_client.lock())
            c->OnReconnectTick();
    }

private:
    std::weak_ptr<COrvTcpClient> m_client;
};

COrvTcpClient::COrvTcpClient() = default;

const std::wstring &COrvTcpClient::Model() const { return m_p300 ? MORAVIK_ORV300_MODEL : MORAVIK_ORV600_MODEL; }

COrvTcpClient::~COrvTcpClient()
{
    std::unique_ptr<CReconnectTimer> timer;
    {
        std::lock_guard l(m_lock);
        timer.swap(m_timer);
    }
    timer.reset();
}

void COrvTcpClient::SetName(const std::wstring &name)
{
    std::lock_guard l(m_lock);
    m_name = name;
}

void COrvTcpClient::Connect(const std::string &host, int port)
{
    std::lock_guard l(m_lock);
    if (m_state == 2)
        return;
    m_host = host;
    m_port = port;
    if (!m_timer) {
        m_timer = std::make_unique<CReconnectTimer>(weak_from_this());
        m_timer->CreateTimer();
    }
    ConnectDevice();
}

void COrvTcpClient::ConnectDevice()
{
    std::shared_ptr<COrvSocketClient> old = std::move(m_socket);
    m_socket = std::shared_ptr<COrvSocketClient>(new COrvSocketClient(shared_from_this()),
                                                 [](COrvSocketClient *s) { s->Release(); });
    m_state = 3;
    if (!m_name.empty())
        DRVFW_LOG_INFO(L"Connecting to the {0}...", Model());
    m_socket->Connect(m_host.c_str(), m_port);
    if (old)
        old->Detach();
}

void COrvTcpClient::Close()
{
    std::unique_ptr<CReconnectTimer> timer;
    std::shared_ptr<COrvSocketClient> socket;
    {
        std::lock_guard l(m_lock);
        m_replySignalled = true;
        m_replyCv.notify_all();
        m_receive.clear();
        m_state = 2;
        m_linkUp = nullptr;
        m_stateCv.notify_all();
        socket.swap(m_socket);
        timer.swap(m_timer);
    }
    if (socket)
        socket->Detach();
    // Outside the lock: stopping waits for a tick that may want the lock.
    timer.reset();
}

bool COrvTcpClient::IsOnline() const
{
    std::lock_guard l(m_lock);
    return m_state == 0;
}

int COrvTcpClient::State() const
{
    std::lock_guard l(m_lock);
    return m_state;
}

bool COrvTcpClient::WaitOnline(int waitMs) const
{
    std::unique_lock l(m_lock);
    return m_stateCv.wait_for(l, std::chrono::milliseconds(waitMs), [this] { return m_state == 0 || m_state == 2; }) &&
           m_state == 0;
}

void COrvTcpClient::SetLinkUpHook(std::function<void()> hook)
{
    std::lock_guard l(m_lock);
    m_linkUp = std::move(hook);
}

void COrvTcpClient::SetReplyDeadline(std::chrono::steady_clock::time_point deadline)
{
    std::lock_guard l(m_lock);
    m_replyDeadline = deadline;
}

void COrvTcpClient::ClearReplyDeadline() { SetReplyDeadline(std::chrono::steady_clock::time_point::max()); }

void COrvTcpClient::OnConnect(int error, COrvSocketClient *socket)
{
    std::lock_guard l(m_lock);
    OnConnectLocked(error, socket);
    m_stateCv.notify_all();
}

void COrvTcpClient::OnConnectLocked(int error, COrvSocketClient *socket)
{
    // The 300 family logs its lines only with a name.
    const bool log = !m_p300 || !m_name.empty();
    if (error == 1214) {
        m_state = 1;
        if (log)
            DRVFW_LOG_INFO(L"{0}: Network Error", Model());
    } else if (error == 0) {
        if (socket != m_socket.get())
            return;
        // The hook notes the link-up before the link shows as up: a reader
        // that sees the link up (WaitOnline, IsOnline) and reads after it
        // has read since this link-up. Called after, the note could land
        // after the connect's own read and mark a fresh layout stale, so a
        // processor falling silent later failed its next window commands or
        // had them answered done, by which thread ran first. It runs without
        // the mutex, so readers meanwhile see the link as not up (not
        // blocked); a close, loss or new socket in that time wins over this
        // link-up.
        if (m_linkUp) {
            const int before = m_state;
            auto hook = m_linkUp;
            m_lock.unlock();
            hook();
            m_lock.lock();
            if (socket != m_socket.get() || m_state != before)
                return;
        }
        m_state = 0;
        if (log)
            DRVFW_LOG_INFO(m_p300 ? L"Connected {0} successfully" : L"Connect {0} successfully", Model());
        if (m_lossLogged)
            DRVFW_LOG_INFO(L"{0} {1} at {2}:{3}: connected again", Model(), m_name, std::wstring(m_host.begin(), m_host.end()),
                           m_port);
        m_lossLogged = false;
        m_socket->SetKeepAlive(true, 5000, 3000);
        return;
    } else if (m_state != 2 && socket == m_socket.get()) {
        // The reconnect timer's next tick connects again.
        m_state = 1;
        // Once per loss, naming the processor and where it is: the
        // reconnect timer's tries that fail too are not logged again.
        if (!m_name.empty() && !m_lossLogged) {
            DRVFW_LOG_ERROR(L"{0} {1} at {2}:{3}: connection lost; it is made again on each reconnect tick",
                            Model(), m_name, std::wstring(m_host.begin(), m_host.end()), m_port);
            m_lossLogged = true;
        }
    }
}

void COrvTcpClient::OnReconnectTick()
{
    std::lock_guard l(m_lock);
    if (m_state == 1 && !m_host.empty())
        ConnectDevice();
}

int COrvTcpClient::OnReceive(const uint8_t *data, size_t size)
{
    std::lock_guard l(m_lock);
    m_receive.append(reinterpret_cast<const char *>(data), size);
    if (m_receive.size() > kReceiveCap)
        m_receive.erase(0, m_receive.size() - kReceiveCap);
    if (m_receive.find(">\r\n") != std::string::npos) {
        m_replySignalled = true;
        m_replyCv.notify_all();
    }
    return static_cast<int>(size);
}

namespace {

// What this thread sent inside the master's batch, per link in the order of
// its first command, each link's bytes in the order sent: written when the
// batch ends (drvfw::AtThreadBatchEnd), before a reply is awaited on the
// link, or once a link gathered kCorkedMax bytes. A write that fails makes
// the batch's end answer the failure (drvfw::NoteBatchFailure).
struct Corked {
    const COrvTcpClient *link = nullptr; // only compared
    std::weak_ptr<COrvTcpClient> client;
    std::string bytes;
};
thread_local std::vector<Corked> t_corked;
// The link whose reply this thread awaits: its sends go out at once.
thread_local const COrvTcpClient *t_awaitingReply = nullptr;
constexpr size_t kCorkedMax = 256 * 1024;

void WriteCorked(Corked &c)
{
    auto client = c.client.lock();
    std::string bytes;
    bytes.swap(c.bytes);
    if (bytes.empty())
        return;
    // A link gone meanwhile (its client released) loses the bytes as a
    // closed socket does.
    if (!client || !client->SendNow(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size())) {
        DRVFW_LOG_ERROR(std::wstring(L"commands gathered for one write were not sent: the link is down"));
        drvfw::NoteBatchFailure(Result(kStatusNotSent));
    }
}

void FlushAllCorked()
{
    std::vector<Corked> all;
    all.swap(t_corked);
    for (auto &c : all)
        WriteCorked(c);
}

void FlushCorkedOf(const COrvTcpClient *link)
{
    for (auto it = t_corked.begin(); it != t_corked.end(); ++it)
        if (it->link == link) {
            Corked c = std::move(*it);
            t_corked.erase(it);
            WriteCorked(c);
            return;
        }
}

} // namespace

bool COrvTcpClient::SendData(const uint8_t *data, size_t length)
{
    if (drvfw::InThreadBatch() && t_awaitingReply != this) {
        if (auto self = weak_from_this(); !self.expired()) {
            {
                // A link that is not connected refuses at once, as its send
                // does.
                std::lock_guard l(m_lock);
                if (!m_socket || m_state != 0)
                    return false;
            }
            auto it = std::find_if(t_corked.begin(), t_corked.end(), [&](const Corked &c) { return c.link == this; });
            if (it == t_corked.end())
                it = t_corked.insert(t_corked.end(), Corked{this, std::move(self), {}});
            it->bytes.append(reinterpret_cast<const char *>(data), length);
            if (it->bytes.size() >= kCorkedMax)
                FlushCorkedOf(this);
            drvfw::AtThreadBatchEnd(&FlushAllCorked);
            return true;
        }
    }
    return SendNow(data, length);
}

bool COrvTcpClient::SendNow(const uint8_t *data, size_t length)
{
    CVMemoryBuffer *buffer = CVMemoryBuffer::Create(data, length);
    bool sent = false;
    {
        std::lock_guard l(m_lock);
        // Nothing here waits for a command's departure (the socket has no
        // OnSend of its own): a write the kernel takes at once then wakes no
        // network thread, which would take the processor from the caller.
        IBuffer *frame = buffer;
        if (m_socket)
            sent = VSucceeded(m_socket->SendWithoutNotice(&frame, 1, 0));
    }
    buffer->Release();
    return sent;
}

PROC_RESULT COrvTcpClient::SendCmd(const drvfw::TextCommand &command)
{
    const size_t length = std::min<size_t>(command.commandLength, command.command.size());
    try {
        if (SendData(command.command.data(), length))
            return Result(0);
    } catch (...) {}
    return Result(kStatusNotSent);
}

PROC_RESULT COrvTcpClient::SendText(const std::string &text)
{
    drvfw::TextCommand c;
    c.command.assign(text.begin(), text.end());
    c.commandLength = static_cast<uint32_t>(text.size());
    return SendCmd(c);
}

PROC_RESULT COrvTcpClient::SendCmdList(drvfw::TextCommandList &commands, bool continueOnError)
{
    PROC_RESULT result = Result(kStatusNothing);
    for (const auto &c : commands) {
        result = SendCmd(c);
        if (ProcResultStatus(result) != 0 && !continueOnError)
            break;
    }
    return result;
}

PROC_RESULT COrvTcpClient::SendCmdListWithReply(drvfw::TextCommandList &commands)
{
    PROC_RESULT result = Result(kStatusNothing);
    for (auto &c : commands) {
        BeginReply();
        result = SendCmd(c);
        if (ProcResultStatus(result) != 0)
            break;
        std::string reply;
        c.status = WaitReply(reply);
        if (c.status == 0) {
            c.reply.assign(reply.begin(), reply.end());
            c.replyLength = static_cast<uint32_t>(reply.size());
        }
        result = Result(c.status);
        if (c.status != 0)
            break;
    }
    return result;
}

void COrvTcpClient::BeginReply()
{
    // What this thread gathered for the link goes first; the sends up to the
    // reply go out at once.
    FlushCorkedOf(this);
    t_awaitingReply = this;
    std::lock_guard l(m_lock);
    m_receive.clear();
    m_replySignalled = false;
}

uint32_t COrvTcpClient::WaitReply(std::string &reply, int waitMs)
{
    if (t_awaitingReply == this)
        t_awaitingReply = nullptr;
    std::unique_lock l(m_lock);
    const auto until = std::min(std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs), m_replyDeadline);
    if (!m_replyCv.wait_until(l, until, [this] { return m_replySignalled; }))
        return kStatusTimeout;
    m_replySignalled = false;
    reply = m_receive;
    if (auto zero = reply.find('\0'); zero != std::string::npos)
        reply.resize(zero);
    return 0;
}

uint32_t COrvTcpClient::Query(const std::string &text, std::string &reply)
{
    BeginReply();
    const PROC_RESULT sent = SendText(text);
    if (ProcResultStatus(sent) != 0)
        return ProcResultStatus(sent);
    return WaitReply(reply);
}

} // namespace orv
