// The ZAD box and power relay clients and the poll timer (see ZadTcp.h).
#include "ZadTcp.h"

#include "SdkFrame.h"

#include <QSV_Wire/StreamBuffer.h>

#include <thread>

namespace ledsdk {

namespace {

const std::uint8_t kZadSignature[4] = {0x7C, 0xD2, 0x15, 0xD8};
const std::uint8_t kZadColourCommand[4] = {0xF0, 0x80, 0x00, 0x65};

// One frame in a new stream buffer, handed to the socket and released.
VResult SendZadBytes(CVSocketIO &socket, const ZadBytes &bytes, bool tryOnly)
{
    auto *buffer = new wire::CTVKStreamBuffer();
    VResult r = VAsyncError(VASYNC_INVALID_ARGUMENT);
    if (buffer->Append(bytes.data(), static_cast<std::uint32_t>(bytes.size())))
        r = tryOnly ? socket.TrySend(buffer) : socket.Send(buffer);
    buffer->Release();
    return r;
}

std::uint8_t Level(std::uint8_t gain, std::uint8_t brightness)
{
    return static_cast<std::uint8_t>((static_cast<unsigned>(gain) * brightness * 255u) / 10000u);
}

CVIoRuntime *ZadRuntime() { return SdkFrame::Get().Runtime(); }

// Retries without the poll timer: later, on the retry timer's thread.
template <class Client> void RetryLater(const std::shared_ptr<Client> &client)
{
    if (auto retry = CurrentZadRetry()) {
        std::weak_ptr<Client> weak = client;
        retry->After(Waits().retryMs.load(), [weak] {
            if (auto c = weak.lock())
                c->Reconnect();
        });
    }
}

} // namespace

// ---------------------------------------------------------------- frames

void SealZadFrame(ZadBytes &frame)
{
    const std::uint16_t crc = Crc16Xmodem(frame.data() + 20, 264);
    frame[284] = static_cast<std::uint8_t>(crc >> 8);
    frame[285] = static_cast<std::uint8_t>(crc);
}

ZadBytes BuildZadColourFrame(std::uint8_t brightness, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    ZadBytes f(kZadFrameBytes, 0);
    std::copy(std::begin(kZadSignature), std::end(kZadSignature), f.begin());
    f[9] = 0x55;
    std::copy(std::begin(kZadColourCommand), std::end(kZadColourCommand), f.begin() + 20);
    f[24] = Level(blue, brightness);
    f[25] = Level(green, brightness);
    f[26] = Level(red, brightness);
    f[27] = static_cast<std::uint8_t>(f[24] + f[25] + f[26] + 0x65);
    SealZadFrame(f);
    return f;
}

ZadBytes BuildZadKeepAliveFrame()
{
    ZadBytes f(kZadFrameBytes, 0);
    std::copy(std::begin(kZadSignature), std::end(kZadSignature), f.begin());
    f[4] = 0xD5;
    f[9] = 0x55;
    f[10] = 0xBB;
    SealZadFrame(f);
    return f;
}

ZadBytes BuildZadPowerFrame(std::uint8_t address, bool on)
{
    ZadBytes f = {address, 0x05, 0x00, 0x10, static_cast<std::uint8_t>(on ? 0xFF : 0x00), 0x00};
    const std::uint16_t crc = Crc16Modbus(f.data(), f.size());
    f.push_back(static_cast<std::uint8_t>(crc));
    f.push_back(static_cast<std::uint8_t>(crc >> 8));
    return f;
}

// ---------------------------------------------------------------- timers

ZadRetry::ZadRetry(CVIoRuntime *runtime) : CVTimer(20, runtime) {}
ZadRetry::~ZadRetry() { DestroyTimer(); }

void ZadRetry::After(int delayMs, std::function<void()> call)
{
    std::lock_guard lock(mu_);
    items_.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs), std::move(call)});
}

void ZadRetry::OnTimer()
{
    std::vector<std::function<void()>> due;
    {
        std::lock_guard lock(mu_);
        const auto now = std::chrono::steady_clock::now();
        for (auto it = items_.begin(); it != items_.end();) {
            if (it->due <= now) {
                due.push_back(std::move(it->call));
                it = items_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto &call : due)
        call();
}

void ZadRetry::Clear()
{
    std::deque<Item> dropped;
    std::lock_guard lock(mu_);
    dropped.swap(items_);
}

CZadTimer::CZadTimer(CVIoRuntime *runtime, unsigned periodMs) : CVTimer(periodMs, runtime) {}
CZadTimer::~CZadTimer() { DestroyTimer(); }

void CZadTimer::OnTimer()
{
    // 1. Reconnect what dropped, with no lock of the timer held.
    std::list<std::shared_ptr<CZadClient>> again;
    {
        std::lock_guard lock(listMu_);
        again.swap(reconnect_);
    }
    for (auto &c : again)
        c->ReconnectIfOpen();

    // 2. Test the connections on even ticks, keep them alive on odd ones.
    std::list<std::shared_ptr<CZadClient>> dead;
    {
        std::lock_guard lock(mapMu_);
        const bool test = tick_ % 2 == 0;
        for (auto &[key, client] : clients_) {
            if (test) {
                ++aliveTests_;
                if (!client->TestConnection())
                    dead.push_back(client);
            } else {
                client->SendKeepAlive();
            }
        }
        ++tick_;
    }
    // 3. The dead ones reconnect on the next tick.
    if (!dead.empty()) {
        std::lock_guard lock(listMu_);
        reconnect_.splice(reconnect_.end(), dead);
    }
}

void CZadTimer::Add(const std::shared_ptr<CZadClient> &client)
{
    std::lock_guard lock(mapMu_);
    clients_[client.get()] = client;
}

void CZadTimer::Remove(CZadClient *client)
{
    std::shared_ptr<CZadClient> gone;
    std::lock_guard lock(mapMu_);
    auto it = clients_.find(client);
    if (it != clients_.end()) {
        gone = std::move(it->second); // released after the lock
        clients_.erase(it);
    }
}

void CZadTimer::Clear()
{
    std::map<CZadClient *, std::shared_ptr<CZadClient>> gone;
    std::list<std::shared_ptr<CZadClient>> queued;
    {
        std::lock_guard lock(mapMu_);
        gone.swap(clients_);
    }
    std::lock_guard lock(listMu_);
    queued.swap(reconnect_);
}

void CZadTimer::QueueReconnect(std::shared_ptr<CZadClient> client)
{
    std::lock_guard lock(listMu_);
    reconnect_.push_back(std::move(client));
}

std::uint32_t CZadTimer::Ticks() const
{
    std::lock_guard lock(mapMu_);
    return tick_;
}

std::uint32_t CZadTimer::AliveTests() const
{
    std::lock_guard lock(mapMu_);
    return aliveTests_;
}

std::size_t CZadTimer::ClientCount() const
{
    std::lock_guard lock(mapMu_);
    return clients_.size();
}

namespace {
std::mutex g_zadTimersMu;
std::shared_ptr<CZadTimer> g_zadTimer;
std::shared_ptr<ZadRetry> g_zadRetry;
} // namespace

std::shared_ptr<CZadTimer> CurrentZadTimer()
{
    std::lock_guard lock(g_zadTimersMu);
    return g_zadTimer;
}

std::shared_ptr<ZadRetry> CurrentZadRetry()
{
    std::lock_guard lock(g_zadTimersMu);
    return g_zadRetry;
}

void StartZadTimers(CVIoRuntime *runtime)
{
    auto timer = std::make_shared<CZadTimer>(runtime, static_cast<unsigned>(Waits().pollMs.load()));
    if (!VSucceeded(timer->CreateTimer()))
        timer.reset();
    auto retry = std::make_shared<ZadRetry>(runtime);
    if (!VSucceeded(retry->CreateTimer()))
        retry.reset();
    std::shared_ptr<CZadTimer> oldTimer;
    std::shared_ptr<ZadRetry> oldRetry;
    {
        std::lock_guard lock(g_zadTimersMu);
        oldTimer = std::exchange(g_zadTimer, timer);
        oldRetry = std::exchange(g_zadRetry, retry);
    }
    if (oldTimer)
        oldTimer->Clear();
}

void SetZadTimersForTests(std::shared_ptr<CZadTimer> timer, CVIoRuntime *runtime)
{
    StopZadTimers();
    auto retry = std::make_shared<ZadRetry>(runtime);
    retry->CreateTimer();
    std::lock_guard lock(g_zadTimersMu);
    g_zadTimer = std::move(timer);
    g_zadRetry = std::move(retry);
}

void StopZadTimers()
{
    std::shared_ptr<CZadTimer> timer;
    std::shared_ptr<ZadRetry> retry;
    {
        std::lock_guard lock(g_zadTimersMu);
        timer.swap(g_zadTimer);
        retry.swap(g_zadRetry);
    }
    if (timer) {
        timer->Clear();
        timer->DestroyTimer();
    }
    if (retry) {
        retry->DestroyTimer();
        retry->Clear();
    }
}

// ---------------------------------------------------------------- connection

template <class Derived>
ZadConnection<Derived>::ZadConnection(std::string host, std::shared_ptr<const std::wstring> deviceId)
    : host_(std::move(host)), deviceId_(std::move(deviceId))
{
    if (!deviceId_)
        deviceId_ = std::make_shared<const std::wstring>();
}

template <class Derived> ZadConnection<Derived>::~ZadConnection()
{
    if (socket_) {
        socket_->Detach();
        socket_->Close();
    }
}

template <class Derived> int ZadConnection<Derived>::State() const
{
    std::lock_guard lock(mu_);
    return state_;
}

template <class Derived> int ZadConnection<Derived>::Port() const
{
    std::lock_guard lock(mu_);
    return port_;
}

template <class Derived> void ZadConnection<Derived>::SetTargetLocked(const std::string &host, int port)
{
    host_ = host;
    port_ = port == 0 ? kZadDefaultPort : port;
}

template <class Derived> void ZadConnection<Derived>::ReconnectLocked()
{
    auto previous = std::move(socket_);
    socket_ = MakeSocketClient(this->shared_from_this(), ZadRuntime());
    state_ = kZadConnecting;
    if (!VSucceeded(socket_->Connect(host_.c_str(), port_)))
        LostLocked(socket_.get());
    if (previous) {
        previous->Detach();
        previous->Close();
    }
}

template <class Derived> void ZadConnection<Derived>::CloseLocked()
{
    state_ = kZadClosed;
    if (socket_) {
        socket_->Detach();
        socket_->Close();
        socket_.reset();
    }
}

template <class Derived> void ZadConnection<Derived>::LostLocked(CSocketClient<Derived> *socket)
{
    if (state_ == kZadClosed || socket != socket_.get())
        return;
    state_ = kZadLost;
    static_cast<Derived *>(this)->ScheduleReconnectLocked();
}

template <class Derived>
void ZadConnection<Derived>::OnConnectResult(int error, int, CSocketClient<Derived> *socket)
{
    std::lock_guard lock(mu_);
    if (socket != socket_.get())
        return;
    if (error == 0) {
        state_ = kZadConnected;
        static_cast<Derived *>(this)->OnConnectedLocked(*socket);
    } else if (error == kVAsyncErrorInvalidNetName) {
        state_ = kZadLost; // a name that never resolves: no retry
    } else {
        LostLocked(socket);
    }
}

template <class Derived> void ZadConnection<Derived>::OnClose(CSocketClient<Derived> *socket)
{
    std::lock_guard lock(mu_);
    LostLocked(socket);
}

template class ZadConnection<CZadClient>;
template class ZadConnection<CZadPowerClient>;

// ---------------------------------------------------------------- box client

CZadClient::CZadClient(std::string host, std::shared_ptr<const ZadBytes> keepAlive,
                       std::shared_ptr<const std::wstring> deviceId)
    : ZadConnection(std::move(host), std::move(deviceId)), keepAlive_(std::move(keepAlive))
{
}

void CZadClient::Connect(const std::string &host, int port)
{
    {
        std::lock_guard lock(mu_);
        SetTargetLocked(host, port);
        ReconnectUnlessOffLineLocked();
    }
    if (auto timer = CurrentZadTimer())
        timer->Add(shared_from_this());
}

void CZadClient::Reconnect()
{
    std::lock_guard lock(mu_);
    ReconnectUnlessOffLineLocked();
}

void CZadClient::ReconnectUnlessOffLineLocked()
{
    if (!SdkFrame::Get().IsOffLineDebug())
        ReconnectLocked();
}

void CZadClient::ReconnectIfOpen()
{
    std::lock_guard lock(mu_);
    if (state_ != kZadClosed)
        ReconnectUnlessOffLineLocked();
}

void CZadClient::Close()
{
    {
        std::lock_guard lock(mu_);
        keepAlive_.reset();
        CloseLocked();
    }
    if (auto timer = CurrentZadTimer())
        timer->Remove(this);
}

TVKRESULT CZadClient::SetRGBBR(std::uint8_t brightness, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    if (SdkFrame::Get().IsOffLineDebug())
        return Result(31);
    std::lock_guard lock(mu_);
    if (state_ != kZadConnected || !socket_)
        return Result(31);
    if (!VSucceeded(SendZadBytes(*socket_, BuildZadColourFrame(brightness, red, green, blue), false)))
        return Result(31);
    return Result(0);
}

bool CZadClient::TestConnection()
{
    std::lock_guard lock(mu_);
    if (state_ != kZadConnected || !socket_)
        return true;
    // The network layer's TestAlive counts received bytes, and a box sends
    // none unless it wants an echo: an open socket is alive, and TCP
    // keep-alive (set after the connect) closes one whose peer is gone.
    if (socket_->IsOpen())
        return true;
    state_ = kZadLost;
    return false;
}

void CZadClient::SendKeepAlive()
{
    std::lock_guard lock(mu_);
    if (state_ == kZadConnected && socket_ && keepAlive_)
        SendZadBytes(*socket_, *keepAlive_, true);
}

void CZadClient::ReportedColour(std::uint8_t &red, std::uint8_t &green, std::uint8_t &blue) const
{
    std::lock_guard lock(mu_);
    red = red_;
    green = green_;
    blue = blue_;
}

void CZadClient::OnConnectedLocked(CSocketClient<CZadClient> &socket) { socket.SetKeepAlive(true, 5000, 3000); }

void CZadClient::ScheduleReconnectLocked()
{
    if (auto timer = CurrentZadTimer())
        timer->QueueReconnect(shared_from_this());
    else
        RetryLater(shared_from_this());
}

int CZadClient::OnReceive(IBuffer *buffer, CSocketClient<CZadClient> *)
{
    const std::size_t size = buffer->GetBufferSize();
    const std::uint8_t *bytes = buffer->GetBuffer();
    std::size_t walked = 0;
    std::lock_guard lock(mu_);
    for (; size - walked >= kZadFrameBytes; walked += kZadFrameBytes) {
        const std::uint8_t *f = bytes + walked;
        if (f[10] == 0xAA && socket_) {
            ZadBytes echo(f, f + kZadFrameBytes);
            std::copy(std::begin(kZadSignature), std::end(kZadSignature), echo.begin() + 12);
            SealZadFrame(echo);
            SendZadBytes(*socket_, echo, false);
        }
        if (std::equal(std::begin(kZadColourCommand), std::end(kZadColourCommand), f + 20)) {
            red_ = f[26];
            green_ = f[25];
            blue_ = f[24];
        }
    }
    return static_cast<int>(walked);
}

// ---------------------------------------------------------------- power relay client

CZadPowerClient::CZadPowerClient(std::string host, std::shared_ptr<const std::wstring> deviceId)
    : ZadConnection(std::move(host), std::move(deviceId))
{
}

void CZadPowerClient::Connect(const std::string &host, int port)
{
    std::lock_guard lock(mu_);
    SetTargetLocked(host, port);
    ReconnectLocked();
}

void CZadPowerClient::Reconnect()
{
    std::lock_guard lock(mu_);
    if (state_ != kZadClosed)
        ReconnectLocked();
}

void CZadPowerClient::Close()
{
    std::lock_guard lock(mu_);
    CloseLocked();
}

void CZadPowerClient::ScheduleReconnectLocked() { RetryLater(shared_from_this()); }

TVKRESULT CZadPowerClient::PowerOn(std::uint8_t address) { return Switch(address, true); }
TVKRESULT CZadPowerClient::PowerOff(std::uint8_t address) { return Switch(address, false); }

TVKRESULT CZadPowerClient::Switch(std::uint8_t address, bool on)
{
    {
        std::lock_guard lock(mu_);
        (on ? onSent_ : offSent_) = true;
        // Nothing goes to a relay that is not connected (no zero-filled frame).
        if (state_ != kZadConnected || !socket_)
            return Result(31);
        if (!VSucceeded(SendZadBytes(*socket_, BuildZadPowerFrame(address, on), false)))
            return Result(31);
    }
    // The relay's settling time, on the caller's thread with no lock held.
    std::this_thread::sleep_for(std::chrono::milliseconds(Waits().powerSettleMs.load()));
    return Result(0);
}

int CZadPowerClient::RelayStatus() const
{
    std::lock_guard lock(mu_);
    return relayStatus_;
}

bool CZadPowerClient::OnAcknowledged() const
{
    std::lock_guard lock(mu_);
    return onAck_;
}

bool CZadPowerClient::OffAcknowledged() const
{
    std::lock_guard lock(mu_);
    return offAck_;
}

int CZadPowerClient::OnReceive(IBuffer *buffer, CSocketClient<CZadPowerClient> *)
{
    const std::size_t size = buffer->GetBufferSize();
    const std::uint8_t *b = buffer->GetBuffer();
    std::lock_guard lock(mu_);
    onAck_ = offAck_ = false;
    std::size_t at = 0;
    while (size - at >= 6) {
        const std::uint8_t *r = b + at;
        if (r[1] == 0x01) { // read coils: the relay's status; the rest is consumed with it
            if (r[3] == 0 || (r[3] >= 2 && r[3] <= 5))
                relayStatus_ = r[3];
            return static_cast<int>(size);
        }
        if (r[1] == 0x05) { // write single coil echo
            if (size - at < 8)
                break; // its CRC is still on its way
            if (r[0] == 0) {
                if (r[4] == 0xFF)
                    onAck_ = true;
                else if (r[4] == 0x00)
                    offAck_ = true;
            }
            at += 8;
            continue;
        }
        // Another function code: its length is unknown, so nothing after it
        // can be framed; the whole buffer goes rather than pile up.
        return static_cast<int>(size);
    }
    return static_cast<int>(at);
}

} // namespace ledsdk
