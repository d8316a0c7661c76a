// The matrix link (CDigibirdClient, its socket) and the keep-alive timer.
//
// Commands wait in the client's queue; with a pause ("SendCmdDelay") the next
// one goes to the socket no earlier than the pause after the previous one was
// written, handed over by a pacing timer, so no network thread sleeps. A lost
// connection is queued for the keep-alive timer's next tick; a name that does
// not resolve (1214) waits for the next Update.
#include "DigibirdMatrix_p.h"

#include <QSV_CommonHelper/TVKHelper.h>

#include <log4cplus/loggingmacros.h>

namespace digibird {

// ---- socket ----------------------------------------------------------------------

class CSocketClient : public CVSocketIO {
public:
    // The socket owns its client and the client holds a reference to the socket, so neither goes
    // until Drop breaks the ring. A callback can therefore use the client it got without it
    // vanishing midway.
    CSocketClient(CVIoRuntime *runtime, std::shared_ptr<CDigibirdClient> client)
        : CVSocketIO(runtime), m_client(std::move(client))
    {}
    std::shared_ptr<CDigibirdClient> Client()
    {
        // Hands out a copy, so a callback keeps the client alive after the lock is released, even
        // if Drop runs meanwhile on another thread.
        std::lock_guard l(m_lock);
        return m_client;
    }
    // Drops the back reference; the client may go with it, after the lock.
    void Drop()
    {
        // Declared before the guard, so it is destroyed after the guard has unlocked: if this was
        // the last reference, the client's destructor runs without m_lock held and its own call to
        // Drop can take it.
        std::shared_ptr<CDigibirdClient> last;
        std::lock_guard l(m_lock);
        last.swap(m_client);
    }

    void OnConnect(int error, int) override
    {
        if (auto c = Client())
            c->OnConnect(error, this);
        // A failed connect ends this socket's use: a retry makes a new CSocketClient, so the back
        // reference is given up at once.
        if (error != 0)
            Drop();
    }
    // Returns how many bytes are finished with; the start of an incomplete message is left out of
    // the count. Once the client is dropped, everything counts as finished and nothing is
    // delivered.
    int OnReceive(IBuffer *buffer) override
    {
        const std::size_t size = buffer->GetBufferSize();
        auto c = Client();
        if (!c || size == 0)
            return static_cast<int>(size);
        std::vector<std::string> bodies;
        bool dropped = false;
        const std::size_t consumed =
            CutMessages(reinterpret_cast<const char *>(buffer->GetBuffer()), size, bodies, dropped);
        if (dropped)
            LOG4CPLUS_INFO(Log(), "a pushed message longer than " << kMaxPendingBytes << " bytes was dropped");
        for (const auto &body : bodies) {
            LOG4CPLUS_INFO(Log(), "Pushed message received: " << body);
            m_plugin->Deliver(ParseMessage(body));
        }
        return static_cast<int>(consumed);
    }
    void OnSend(int, IBuffer *) override
    {
        if (auto c = Client())
            c->OnSent(this);
    }
    void OnClose() override
    {
        if (auto c = Client())
            c->OnClose(this);
        Drop();
    }
    void OnAccept(const char *, int, IAsyncIO **) override {}

    // Set by the client before Connect, so it is in place before a callback can need it.
    Plugin *m_plugin = nullptr;

private:
    std::mutex m_lock;
    std::shared_ptr<CDigibirdClient> m_client;
};

namespace {
class CPaceTimer : public CVTimer {
public:
    CPaceTimer(unsigned periodMs, CVIoRuntime *runtime, std::weak_ptr<CDigibirdClient> client)
        : CVTimer(periodMs, runtime), m_client(std::move(client))
    {}
    // Stops the ticks while m_client still exists; OnTimer reads it.
    ~CPaceTimer() override { DestroyTimer(); }
    void OnTimer() override
    {
        if (auto c = m_client.lock())
            c->OnPace();
    }

private:
    // Weak because the client owns this timer: a strong reference would keep both alive for good.
    std::weak_ptr<CDigibirdClient> m_client;
};
} // namespace

// ---- client ----------------------------------------------------------------------

CDigibirdClient::CDigibirdClient(Plugin &plugin) : m_plugin(plugin) {}

CDigibirdClient::~CDigibirdClient()
{
    if (m_pace)
        m_pace->DestroyTimer();
    if (m_socket) {
        m_socket->Drop();
        m_socket->Close();
        m_socket->Release();
    }
}

int CDigibirdClient::GetState()
{
    std::lock_guard l(m_lock);
    return m_state;
}

int CDigibirdClient::ConnectAttempts()
{
    std::lock_guard l(m_lock);
    return m_attempts;
}

// Each call opens a new link, even when the settings are unchanged. After Stop the values are
// stored but no connection is made.
devctl::Result CDigibirdClient::Configure(const std::wstring &address, std::uint16_t port, int pauseMs)
{
    std::lock_guard l(m_lock);
    std::string narrow;
    w2s(address.c_str(), static_cast<int>(address.size()), narrow);
    m_address = narrow;
    m_port = port ? port : kDefaultPort;
    m_pauseMs = pauseMs > 0 ? pauseMs : 0;
    if (m_state == Stopping)
        return devctl::kOk;
    ConnectDigibirdBoxLocked();
    return devctl::kOk;
}

// The caller holds m_lock. The new socket replaces m_socket before the old one is closed, so a
// late callback of the old one no longer matches m_socket and is ignored by OnConnect, OnClose and
// OnSent.
void CDigibirdClient::ConnectDigibirdBoxLocked()
{
    CSocketClient *previous = m_socket;
    m_socket = new CSocketClient(m_plugin.Runtime(), shared_from_this());
    // Must come before Connect, as OnReceive uses the pointer without a check.
    m_socket->m_plugin = &m_plugin;
    // Commands queued for the old link go out on the new one.
    m_sending = false;
    LOG4CPLUS_INFO(Log(), "Command delay of the Digibird matrix set to " << m_pauseMs << " ms.");
    m_state = Connecting;
    ++m_attempts;
    LOG4CPLUS_INFO(Log(), "Connecting, ip: " << m_address << ", Port: " << m_port);
    const VResult r = m_socket->Connect(m_address.c_str(), m_port);
    if (!VSucceeded(r))
        LOG4CPLUS_INFO(Log(), "Connect " << m_address << ":" << m_port << " refused at once: 0x" << std::hex
                                         << VResultStatus(r));
    // Drop comes before Close, so the close of the old socket does not reach OnClose here and is
    // not taken for a lost connection.
    if (previous) {
        previous->Drop();
        previous->Close();
        previous->Release();
    }
}

void CDigibirdClient::Reconnect()
{
    std::lock_guard l(m_lock);
    if (m_state != Stopping)
        ConnectDigibirdBoxLocked();
}

// Final: no path leads out of Stopping, so a Reconnect or Configure arriving later does not
// connect. Commands still queued are discarded.
void CDigibirdClient::Stop()
{
    std::unique_ptr<CVTimer> pace;
    CSocketClient *socket = nullptr;
    {
        std::lock_guard l(m_lock);
        m_state = Stopping;
        m_commands.clear();
        // Timer and socket are only moved out under the lock and are shut down after it.
        // Destroying the timer waits for a running tick, and that tick may itself be waiting for
        // m_lock in OnPace.
        pace = std::move(m_pace);
        socket = m_socket;
        m_socket = nullptr;
    }
    if (pace)
        pace->DestroyTimer();
    if (socket) {
        socket->Drop();
        socket->Close();
        socket->Release();
    }
}

void CDigibirdClient::OnConnect(int error, CSocketClient *socket)
{
    std::lock_guard l(m_lock);
    // The callback may come from a socket that has already been replaced; only the current one may
    // change the state.
    if (socket != m_socket)
        return;
    if (error == kVAsyncErrorInvalidNetName) {
        LOG4CPLUS_INFO(Log(), "The Digibird matrix address cannot be resolved: " << m_address << "; waiting for the next update");
        m_state = Disconnected;
        return;
    }
    if (error == 0) {
        m_state = Connected;
        // Sends what ProcessCmd queued while there was no connection.
        SendNextLocked();
        return;
    }
    LostLocked(socket);
}

void CDigibirdClient::OnClose(CSocketClient *socket)
{
    std::lock_guard l(m_lock);
    if (socket == m_socket)
        LostLocked(socket);
}

// The caller holds m_lock. The reconnection is only queued here; the timer's next tick makes it
// through Reconnect. Clearing m_sending matters because the lost socket may not report its last
// write, and the queue would then stay blocked.
void CDigibirdClient::LostLocked(CSocketClient *)
{
    if (m_state == Stopping)
        return;
    m_state = Disconnected;
    m_sending = false;
    LOG4CPLUS_INFO(Log(), "The connection to the Digibird matrix closed; connecting again.");
    if (auto *timer = m_plugin.Timer())
        timer->QueueReconnect(shared_from_this());
    // Without a timer the next Update or command reconnects.
}

// kOk means the command was queued, not that the matrix carried it out. While the link is down,
// the text stays in m_commands until OnConnect reports success.
devctl::Result CDigibirdClient::ProcessCmd(const devctl::MatrixSwitchMap &map)
{
    if (map.empty())
        return devctl::kOk;
    const std::string text = BuildSwitch(map);
    std::lock_guard l(m_lock);
    if (m_state == Stopping)
        return kAllBits; // the controller is going: nothing will be sent
    // A matrix whose record names no address is never connected (until an
    // update names one): a queued switch would never go out, so it is
    // answered as for a matrix off line, not as done.
    if (m_address.empty()) {
        LOG4CPLUS_INFO(Log(), "The Digibird matrix has no address: not sent: " << text);
        return kNoLink;
    }
    LOG4CPLUS_INFO(Log(), "Command sent to the Digibird matrix: " << text);
    m_commands.push_back(text);
    // With a timer, the reconnection is left to its tick. Without one, this command has to open
    // the link itself.
    if (m_state == Disconnected && !m_plugin.Timer())
        ConnectDigibirdBoxLocked();
    SendNextLocked();
    return devctl::kOk;
}

// The caller holds m_lock. Called after each event that may free the way: a new command, a
// connection, a finished write and a pacing tick. It does nothing unless connected and with no
// paced write under way.
void CDigibirdClient::SendNextLocked()
{
    while (!m_sending && !m_commands.empty() && m_socket && m_state == Connected) {
        // A zero m_lastSent means that nothing has been written yet, so the first command goes
        // without delay. With a pause of 200 ms, a call 150 ms after the last write leaves the
        // command queued and starts the timer; a tick at 200 ms or later sends it.
        if (m_pauseMs > 0 && m_lastSent != std::chrono::steady_clock::time_point{} &&
            std::chrono::steady_clock::now() - m_lastSent < std::chrono::milliseconds(m_pauseMs)) {
            if (!m_pace)
                m_pace = std::make_unique<CPaceTimer>(static_cast<unsigned>(m_pauseMs), m_plugin.Runtime(),
                                                      weak_from_this());
            if (!m_pace->IsRunning())
                m_pace->CreateTimer();
            return;
        }
        CCmdBuffer *buffer = CCmdBuffer::Create(m_commands.front().data(), m_commands.front().size());
        // The command is taken off the queue only after its buffer exists, so when none can be
        // made it stays first in line.
        if (!buffer)
            return;
        m_commands.pop_front();
        // With a pause the next one waits for this one's completion; without
        // one, every queued command goes to the socket's queue at once.
        if (m_pauseMs > 0)
            m_sending = true;
        if (!VSucceeded(m_socket->Send(buffer)))
            m_sending = false;
        buffer->Release();
    }
}

// The pause is counted from here, the completion of the write, not from the call to Send. Without
// a pause there is nothing to do, as SendNextLocked has already emptied the queue.
void CDigibirdClient::OnSent(CSocketClient *socket)
{
    std::lock_guard l(m_lock);
    if (socket != m_socket || m_pauseMs <= 0)
        return;
    m_sending = false;
    m_lastSent = std::chrono::steady_clock::now();
    SendNextLocked();
}

void CDigibirdClient::OnPace()
{
    std::lock_guard l(m_lock);
    SendNextLocked();
    // The timer keeps ticking while commands wait and rests once the queue is empty;
    // SendNextLocked starts it again when needed.
    if (m_commands.empty() && m_pace)
        m_pace->DestroyTimer(); // from inside its own tick: returns at once
}

void CDigibirdClient::SendKeepAlive(IBuffer *ping)
{
    std::lock_guard l(m_lock);
    if (m_state == Connected && m_socket)
        m_socket->TrySend(ping);
}

// ---- timer -----------------------------------------------------------------------

CDigibirdTimer::CDigibirdTimer(unsigned periodMs, CVIoRuntime *runtime) : CVTimer(periodMs, runtime)
{
    // One buffer serves all clients and ticks, and is released only after the timer has stopped.
    m_ping = CCmdBuffer::Create("<PING>", 6);
}

CDigibirdTimer::~CDigibirdTimer()
{
    DestroyTimer();
    if (m_ping)
        m_ping->Release();
}

void CDigibirdTimer::Add(const std::shared_ptr<CDigibirdClient> &client)
{
    std::lock_guard l(m_tableLock);
    m_clients[client.get()] = client;
}

// A client already taken into a running tick's list is not found here. The controller calls Stop
// afterwards, which turns that late Reconnect into a no-op.
void CDigibirdTimer::Remove(const CDigibirdClient *client)
{
    {
        std::lock_guard l(m_tableLock);
        m_clients.erase(client);
    }
    std::lock_guard q(m_queueLock);
    std::erase_if(m_reconnect, [client](const auto &c) { return c.get() == client; });
}

void CDigibirdTimer::QueueReconnect(const std::shared_ptr<CDigibirdClient> &client)
{
    std::lock_guard q(m_queueLock);
    // A client lost several times between two ticks is queued once, so it reconnects once.
    for (const auto &c : m_reconnect)
        if (c == client)
            return;
    m_reconnect.push_back(client);
}

void CDigibirdTimer::OnTimer()
{
    std::deque<std::shared_ptr<CDigibirdClient>> due;
    {
        std::lock_guard q(m_queueLock);
        // The list is taken out whole, so Reconnect, which takes the client's lock, runs without
        // the queue lock. LostLocked takes the two in the opposite order, and holding both here
        // could deadlock.
        due.swap(m_reconnect);
    }
    for (const auto &c : due)
        c->Reconnect();
    {
        std::lock_guard l(m_tableLock);
        for (const auto &[key, client] : m_clients)
            if (m_ping)
                client->SendKeepAlive(m_ping);
    }
    {
        // Counted under m_tickLock although atomic: otherwise a tick could fall between a waiter's
        // check and its sleep, and its wake-up would be lost.
        std::lock_guard l(m_tickLock);
        ++m_ticks;
    }
    m_tickCv.notify_all();
}

bool CDigibirdTimer::WaitTicks(unsigned count, std::chrono::milliseconds bound)
{
    std::unique_lock l(m_tickLock);
    // Relative to the current count: with m_ticks at 4 and count 2, the wait ends when it reaches
    // 6.
    const unsigned target = m_ticks + count;
    return m_tickCv.wait_for(l, bound, [&] { return m_ticks >= target; });
}

} // namespace digibird
