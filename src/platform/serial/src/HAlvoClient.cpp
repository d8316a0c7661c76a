// The serial relay clients (see HAlvoClient.h).
//
// The relay speaks raw bytes: what a client sends goes to the serial port the
// relay serves. Its requests of its own are text lines: the port listing
// "PORTS?\r\n" answered by "PORTS:" and the port numbers separated by ',',
// and the port-addressed requests of HAlvoClient.h (OPEN, SEND, XCHG, RECV,
// CLOSE), answered by "OK", "ERR <status>" or "DATA <m>" and m bytes.
#include <QSV_SerialPortClient/HAlvoClient.h>

#include <QSV_NetworkHelper/VSocketIO.h>
#include <QSV_NetworkHelper/VTimer.h>
#include <plexa_os/Log.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

// ---- base: every operation does nothing and answers 0 ------------------------------

int CHAlvoClient::Connect() { return 0; }
int CHAlvoClient::Disconnect() { return 0; }
int CHAlvoClient::send(const std::uint8_t *, std::size_t) { return 0; }
// An empty string still reaches send() with a count of 0; what that means is up to the override,
// and CHAlvoTcpClient::send answers 0 without queueing anything.
int CHAlvoClient::sendString(const std::string &text)
{
    return send(reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
}
// Decodes the whole string before sending, so an odd length or one bad digit answers -1 with
// nothing sent. Both letter cases are taken and separators are not: "4b" becomes 4 * 16 + 11 = 75,
// while "4 b0" fails at the space.
int CHAlvoClient::sendHex(const std::string &hexDigits)
{
    std::vector<std::uint8_t> bytes;
    auto digit = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    };
    if (hexDigits.size() % 2)
        return -1;
    for (std::size_t i = 0; i < hexDigits.size(); i += 2) {
        const int hi = digit(hexDigits[i]), lo = digit(hexDigits[i + 1]);
        if (hi < 0 || lo < 0)
            return -1;
        bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return send(bytes.data(), bytes.size());
}
int CHAlvoClient::sendBytes(const std::vector<std::uint8_t> &bytes) { return send(bytes.data(), bytes.size()); }
// Unlike the other plain operations of the base this one fails, because 0 would tell the caller
// that a reply had arrived. The reply is cleared so that no old bytes are taken for one.
int CHAlvoClient::sendAndrecvNoLen(const std::uint8_t *, std::size_t, std::vector<std::uint8_t> &reply, int)
{
    reply.clear();
    return -1;
}
// Wraps the packet in a one-element list, so a class that overrides sendPackets handles single
// packets too. Without such an override the path is sendPackets, sendBytes, then the virtual send.
int CHAlvoClient::sendPacket(const std::vector<std::uint8_t> &packet) { return sendPackets({packet}); }
int CHAlvoClient::sendPackets(const std::list<std::vector<std::uint8_t>> &packets)
{
    // The packets are one sequence for the device: a packet that was not
    // taken ends it, and its answer is the list's.
    for (const auto &p : packets)
        if (const int r = sendBytes(p); r != 0)
            return r;
    // Also the answer for an empty list, for which nothing is sent.
    return 0;
}
int CHAlvoClient::GetPorts(std::set<int> &) { return 0; }
// CHAlvoTcpClient keeps this version, so the call has no effect there either; its OPEN, SEND and
// XCHG requests carry the setting themselves.
int CHAlvoClient::SetSerial(const std::wstring &) { return 0; }
std::wstring CHAlvoClient::GetHost() { return {}; }
int CHAlvoClient::GetPort() { return 0; }
bool CHAlvoClient::BeginSend() { return false; }
void CHAlvoClient::FinishSend(int) {}
CHAlvoClient::~CHAlvoClient() = default;
std::uint64_t CHAlvoClient::OpenPort(std::uint16_t, const std::string &) { return 1; }
std::uint64_t CHAlvoClient::SendPort(std::uint16_t, const std::vector<std::uint8_t> &, const std::string &) { return 1; }
std::uint64_t CHAlvoClient::ExchangePort(std::uint16_t, const std::uint8_t *, std::size_t, std::size_t,
                                         std::vector<std::uint8_t> &reply, const std::string &, int, int)
{
    reply.clear();
    return 1;
}
std::uint64_t CHAlvoClient::ReceivePort(std::uint16_t, std::vector<std::uint8_t> &buffer, std::size_t, int, int)
{
    buffer.clear();
    return 1;
}
std::uint64_t CHAlvoClient::ClosePort(std::uint16_t) { return 1; }

// ---- the TCP client ------------------------------------------------------------------

namespace {

// CHAlvoTcpClient::State() hands these numbers out as plain ints, so changing a value changes what
// callers see.
enum State { Connected = 0, NotConnected = 1, Closing = 2, Connecting = 3 };

// A reference-counted buffer that owns its bytes. It starts with one reference held by its
// creator, who must call Release after handing it to Send; the private destructor keeps other code
// from deleting it directly or placing it on the stack.
class Bytes final : public IBuffer {
public:
    explicit Bytes(std::vector<std::uint8_t> b) : m_bytes(std::move(b)) {}
    long AddRef() override { return ++m_refs; }
    long Release() override
    {
        // The count is copied first because m_refs no longer exists once the object has deleted
        // itself.
        const long n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }
    std::size_t GetBufferSize() override { return m_bytes.size(); }
    std::uint8_t *GetBuffer() override { return m_bytes.empty() ? nullptr : m_bytes.data(); }

private:
    ~Bytes() override = default;
    std::vector<std::uint8_t> m_bytes;
    std::atomic<long> m_refs{1};
};

} // namespace

// The state shared by the client object, its socket callbacks and its retry timer. The client
// holds it by shared_ptr, while Socket and Retry hold weak references, so a late callback cannot
// keep it alive or reach a destroyed one. Methods ending in Locked expect the caller to hold
// `lock`; the On... methods and CloseForGood take it themselves and must not be called with it
// held, as the mutex is not recursive.
struct CHAlvoTcpClient::Core : std::enable_shared_from_this<Core> {
    class Socket;
    class Retry;

    std::string host;
    int port = 0;
    Options options;
    mutable std::mutex lock;
    // Notified when an attempt succeeds or fails, when the connection drops and when data arrives.
    // Different waiters share it, so each must test its own condition again on waking.
    std::condition_variable cv;
    // Closing is final: connection attempts start only from NotConnected, and the socket callbacks
    // leave a closing state alone.
    int state = NotConnected;
    // Holds one reference, given up with Release when the socket is replaced or closed for good.
    // Callbacks compare their own socket with this pointer to recognise events from one already
    // replaced.
    Socket *socket = nullptr;
    std::unique_ptr<Retry> retry;
    // The last delay used; 0 means the next failure starts again from firstRetryMs.
    int retryMs = 0;
    int attempts = 0;
    int failures = 0;                                 // failed attempts so far
    bool refusalReported = false;                     // since the last connection
    std::chrono::steady_clock::time_point lastReport; // of a failed connection
    std::deque<std::vector<std::uint8_t>> queue;
    // The sum of the sizes in `queue`, kept in step with each push and drop so that the byte bound
    // needs no walk through the queue.
    std::size_t queuedBytes = 0;
    std::size_t dropped = 0;
    std::vector<std::uint8_t> lastReceived;
    // Counts received chunks. A waiter compares it with an earlier value, since a new chunk may
    // hold the same bytes as the last one.
    std::uint64_t received = 0;
    // Taken before `lock` and held for the whole exchange, including the wait during which `lock`
    // is released. Taking the two in the opposite order could deadlock.
    std::mutex requestLock;             // one port request at a time
    bool collecting = false;            // a port request waits for its answer
    std::vector<std::uint8_t> inbox;    // its answer so far

    void ConnectLocked();
    void ScheduleRetryLocked();
    void ReportFailureLocked(int error);
    void OnConnect(Socket *s, int error);
    void OnClosed(Socket *s);
    void OnData(Socket *s, const std::uint8_t *data, std::size_t n);
    // Sends at once when connected, else queues (the oldest queued buffers
    // beyond the bound are dropped); false when the connected socket refused.
    [[nodiscard]] bool SendLocked(std::vector<std::uint8_t> bytes);
    void CloseForGood();
};

// Passes network events on to Core together with its own address, so that Core can tell a current
// socket from a replaced one. Locking the weak reference keeps Core alive for the length of each
// callback.
class CHAlvoTcpClient::Core::Socket : public CVSocketIO {
public:
    explicit Socket(std::weak_ptr<Core> owner) : m_owner(std::move(owner))
    {
        SetConnectFailuresQuiet(true); // the owner reports them, throttled
    }
    void OnConnect(int error, int) override
    {
        if (auto o = m_owner.lock())
            o->OnConnect(this, error);
    }
    int OnReceive(IBuffer *buffer) override
    {
        if (auto o = m_owner.lock())
            o->OnData(this, buffer->GetBuffer(), buffer->GetBufferSize());
        return static_cast<int>(buffer->GetBufferSize());
    }
    void OnClose() override
    {
        if (auto o = m_owner.lock())
            o->OnClosed(this);
    }
    // Cuts the link to Core, after which the callbacks find no owner and do nothing.
    void Detach() { m_owner.reset(); }

private:
    std::weak_ptr<Core> m_owner;
};

// Reconnects off the network thread, never sleeping under the lock.
class CHAlvoTcpClient::Core::Retry : public CVTimer {
public:
    Retry(std::weak_ptr<Core> owner, unsigned ms) : CVTimer(ms), m_owner(std::move(owner)) {}
    ~Retry() override { DestroyTimer(); }
    void OnTimer() override
    {
        auto o = m_owner.lock();
        if (!o)
            return;
        // Declared after `o`, so the mutex is released before the reference that keeps its Core
        // alive goes away.
        std::lock_guard guard(o->lock);
        DestroyTimer(); // one shot: the next failure schedules the next try
        // The state may have changed between the timer firing and the lock being taken, for
        // instance through a call to Connect(); a second attempt would then replace a socket that
        // is already in use.
        if (o->state == NotConnected)
            o->ConnectLocked();
    }

private:
    std::weak_ptr<Core> m_owner;
};

// Starts one attempt with a new socket. Success here only means the attempt has begun; its outcome
// arrives later in OnConnect. The new socket and the Connecting state are in place before Connect
// is called, so the callback finds its socket to be the current one.
void CHAlvoTcpClient::Core::ConnectLocked()
{
    auto *fresh = new Socket(weak_from_this());
    Socket *old = socket;
    socket = fresh;
    state = Connecting;
    ++attempts;
    if (old) {
        // Detach must come before Close: an OnClose raised from inside Close would otherwise lead
        // to OnClosed, which takes the lock this thread already holds.
        old->Detach();
        old->Close();
        old->Release();
    }
    if (!VSucceeded(fresh->Connect(host.c_str(), port))) {
        // The attempt could not even start, so it is handled here like a refusal, with no error
        // code to report.
        state = NotConnected;
        ReportFailureLocked(0);
        ScheduleRetryLocked();
        cv.notify_all();
    }
}

void CHAlvoTcpClient::Core::ReportFailureLocked(int error)
{
    // Counted before the throttling below, because WaitConnected watches this number and must
    // notice failures that are not logged.
    ++failures;
    const auto now = std::chrono::steady_clock::now();
    // With the default of 3600000 ms, the first failure is logged, those of the following hour are
    // silent, and the next one after that is logged with "(still)".
    if (refusalReported && now - lastReport < std::chrono::milliseconds(options.refusalReportMs))
        return;
    const bool first = !refusalReported;
    refusalReported = true;
    lastReport = now;
    const std::string why = error != 0 ? std::system_category().message(error) : std::string("connect failed");
    // The longest delay rounded up to whole seconds, at least 1: 5000 gives 5, 5001 gives 6 and
    // 180 gives 1. The early retries come sooner than the message says.
    const int retrySeconds = std::max(1, (options.maxRetryMs + 999) / 1000);
    plexa::os::Log(plexa::os::LogLevel::Warning,
                   "serial relay " + host + ":" + std::to_string(port) + ": " + why + (first ? "" : " (still)") +
                       "; retrying every " + std::to_string(retrySeconds) +
                       " s, reported again at most once an hour while it lasts");
}

void CHAlvoTcpClient::Core::ScheduleRetryLocked()
{
    // Doubles the delay up to the cap. With the defaults, failures in a row wait 180, 360, 720,
    // 1440, 2880 and then 5000 ms, as 5760 exceeds the cap.
    retryMs = retryMs == 0 ? options.firstRetryMs : std::min(retryMs * 2, options.maxRetryMs);
    // The timer object is made once and used again for later retries, with its period set anew
    // each time.
    if (!retry)
        retry = std::make_unique<Retry>(weak_from_this(), static_cast<unsigned>(retryMs));
    retry->SetPeriod(static_cast<unsigned>(retryMs));
    retry->CreateTimer();
}

void CHAlvoTcpClient::Core::OnConnect(Socket *s, int error)
{
    std::lock_guard guard(lock);
    // A result from a replaced socket, or one that comes after closing, must not change the state
    // or start another retry.
    if (s != socket || state == Closing)
        return;
    if (error != 0) {
        state = NotConnected;
        ReportFailureLocked(error);
        ScheduleRetryLocked();
        cv.notify_all();
        return;
    }
    state = Connected;
    retryMs = 0;
    if (refusalReported)
        plexa::os::Log(plexa::os::LogLevel::Info, "serial relay " + host + ":" + std::to_string(port) + ": connected");
    // The next failure after a working connection is then logged at once, whatever the time since
    // the last report.
    refusalReported = false;
    // What waited goes out first, in order.
    while (!queue.empty()) {
        // The lock is held for the whole loop, so a concurrent send() cannot get its bytes in
        // ahead of those that waited.
        auto *b = new Bytes(std::move(queue.front()));
        queue.pop_front();
        socket->Send(b);
        b->Release();
    }
    queuedBytes = 0;
    cv.notify_all();
}

// A drop is not counted in `failures` and is not logged here; only a failed attempt to reconnect
// is. The back-off starts from firstRetryMs, because OnConnect had set retryMs to 0.
void CHAlvoTcpClient::Core::OnClosed(Socket *s)
{
    std::lock_guard guard(lock);
    if (s != socket || state == Closing)
        return;
    state = NotConnected;
    ScheduleRetryLocked();
    cv.notify_all();
}

void CHAlvoTcpClient::Core::OnData(Socket *s, const std::uint8_t *data, std::size_t n)
{
    std::lock_guard guard(lock);
    if (s != socket)
        return;
    // Holds only the newest chunk, whereas inbox below gathers chunks while a port request waits,
    // since TCP may split one answer over several.
    lastReceived.assign(data, data + n);
    ++received;
    if (collecting)
        inbox.insert(inbox.end(), data, data + n);
    cv.notify_all();
}

// True means sent or queued, not delivered. While not connected, the new buffer is added first and
// the queue is then trimmed from the front: with the default bound, the 257th buffer pushes out
// the first. A single buffer larger than maxQueuedBytes empties the queue, itself included, and
// the answer is still true.
bool CHAlvoTcpClient::Core::SendLocked(std::vector<std::uint8_t> bytes)
{
    if (state == Connected && socket) {
        auto *b = new Bytes(std::move(bytes));
        const VResult sent = socket->Send(b);
        b->Release();
        return VSucceeded(sent);
    }
    queuedBytes += bytes.size();
    queue.push_back(std::move(bytes));
    while (!queue.empty() && (queue.size() > options.maxQueuedBuffers || queuedBytes > options.maxQueuedBytes)) {
        queuedBytes -= queue.front().size();
        queue.pop_front();
        ++dropped;
        // Logs drop 1, 100, 200 and so on, so a long outage does not fill the log.
        if (dropped == 1 || dropped % 100 == 0)
            plexa::os::Log(plexa::os::LogLevel::Warning, "serial relay " + host + ":" + std::to_string(port) +
                                                             ": not connected, " + std::to_string(dropped) +
                                                             " buffers dropped so far");
    }
    return true;
}

// Ends the client's use of the connection and discards what was queued. A repeated call, such as
// Disconnect() followed by the destructor, finds no socket and no timer left and does nothing
// more.
void CHAlvoTcpClient::Core::CloseForGood()
{
    // Declared outside the locked block so that the timer is destroyed after the unlock; a tick in
    // progress may need that same lock to finish.
    std::unique_ptr<Retry> r;
    {
        std::lock_guard guard(lock);
        state = Closing;
        if (socket) {
            socket->Detach();
            socket->Close();
            socket->Release();
            socket = nullptr;
        }
        queue.clear();
        r = std::move(retry);
    }
    r.reset(); // waits for a running tick outside the lock
}

CHAlvoTcpClient::CHAlvoTcpClient(const std::string &host, int port, Options options) : m_core(std::make_shared<Core>())
{
    m_core->host = host;
    m_core->port = port;
    m_core->options = options;
}

CHAlvoTcpClient::~CHAlvoTcpClient() { m_core->CloseForGood(); }

// Answers 0 whatever happens to the attempt; use WaitConnected or State for the outcome. It does
// nothing while connected or connecting, nor after Disconnect().
int CHAlvoTcpClient::Connect()
{
    std::lock_guard guard(m_core->lock);
    if (m_core->state == NotConnected)
        m_core->ConnectLocked();
    return 0;
}

int CHAlvoTcpClient::Disconnect()
{
    m_core->CloseForGood();
    return 0;
}

// 0 means the bytes were handed to the socket or queued; queued ones may still be dropped later.
// Empty input is a success that sends nothing.
int CHAlvoTcpClient::send(const std::uint8_t *bytes, std::size_t count)
{
    if (!bytes || count == 0)
        return 0;
    std::lock_guard guard(m_core->lock);
    if (m_core->state == Closing)
        return -1; // disconnected for good: nothing goes out any more
    return m_core->SendLocked(std::vector<std::uint8_t>(bytes, bytes + count)) ? 0 : -1;
}

int CHAlvoTcpClient::sendAndrecvNoLen(const std::uint8_t *bytes, std::size_t count, std::vector<std::uint8_t> &reply,
                                      int timeoutMs)
{
    std::unique_lock guard(m_core->lock);
    // Does not fall back on the queue: a request sent at some later time could not be answered
    // within this wait.
    if (m_core->state != Connected)
        return -1;
    // Read under the lock before sending, so a reply that comes at once still counts as new.
    const std::uint64_t before = m_core->received;
    if (!m_core->SendLocked(std::vector<std::uint8_t>(bytes, bytes + count)))
        return -1;
    // The wait also ends when the connection is lost. The second test then decides: a chunk that
    // arrived before the drop is still returned, and without one the call fails.
    if (!m_core->cv.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                             [&] { return m_core->received != before || m_core->state != Connected; }) ||
        m_core->received == before)
        return -1;
    reply = m_core->lastReceived;
    return 0;
}

// Adds to `ports` without clearing it. Numbers read before a malformed one stay in the set even
// though the call answers -1.
int CHAlvoTcpClient::GetPorts(std::set<int> &ports)
{
    static const std::string query = "PORTS?\r\n";
    std::vector<std::uint8_t> reply;
    if (sendAndrecvNoLen(reinterpret_cast<const std::uint8_t *>(query.data()), query.size(), reply, 3000) != 0)
        return -1;
    const std::string text(reply.begin(), reply.end());
    if (text.rfind("PORTS:", 0) != 0)
        return -1;
    int value = -1;
    // Starts after the 6 characters of "PORTS:" and runs one step past the end, where an assumed
    // ',' stores the last number. "PORTS:1,12" stores 1 at the real comma and 12 at the assumed
    // one.
    for (std::size_t i = 6; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : ',';
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (c - '0');
            // Checked after each digit, so a long run of digits is refused well before the int
            // could overflow.
            if (value > 65535)
                return -1;
        } else if (c == ',' || c == '\r' || c == '\n') {
            if (value >= 0)
                ports.insert(value);
            // -1 marks that no digit has been seen yet, so empty entries and the "\r\n" at the end
            // add nothing.
            value = -1;
        } else {
            return -1;
        }
    }
    return 0;
}

// ---- port-addressed requests ---------------------------------------------------------

namespace {

constexpr std::uint64_t kRelayNotConnected = 5;
constexpr std::uint64_t kRelayNoAnswer = 6;
constexpr std::uint64_t kRelayNothingArrived = 7;
constexpr int kRelayAnswerMs = 3000; // beyond a request's own wait

// Whether `inbox` holds a whole answer; its status and data when it does.
bool RelayAnswer(const std::vector<std::uint8_t> &inbox, std::uint64_t &status, std::vector<std::uint8_t> &data)
{
    const std::string text(inbox.begin(), inbox.end());
    const std::size_t eol = text.find("\r\n");
    if (eol == std::string::npos)
        return false;
    const std::string line = text.substr(0, eol);
    if (line == "OK") {
        status = 0;
        return true;
    }
    if (line.rfind("ERR ", 0) == 0) {
        status = std::strtoull(line.c_str() + 4, nullptr, 10);
        // An ERR answer must not look like success, so a status of 0, or one that is not a number,
        // becomes 1.
        if (status == 0)
            status = 1;
        return true;
    }
    if (line.rfind("DATA ", 0) == 0) {
        const std::size_t m = std::strtoull(line.c_str() + 5, nullptr, 10);
        // The data may still be on its way. For "DATA 3\r\n" eol is 6, so the answer is whole once
        // the inbox holds 6 + 2 + 3 = 11 bytes; until then the caller goes on waiting.
        if (inbox.size() < eol + 2 + m)
            return false;
        data.assign(inbox.begin() + static_cast<long>(eol + 2), inbox.begin() + static_cast<long>(eol + 2 + m));
        status = 0;
        return true;
    }
    status = 1; // an answer of no known form
    return true;
}

// A setting is one word of printable characters: it must not end the line
// or add fields to it.
bool RelaySettingOk(const std::string &setting)
{
    // Refuses the space as well as control characters, because a space separates the fields of a
    // request line. An empty setting passes.
    for (unsigned char c : setting)
        if (c <= ' ' || c >= 0x7F)
            return false;
    return true;
}

constexpr std::uint64_t kRelayBadRequest = 1;

} // namespace

// Sends one request line with its data and waits for the whole answer. `payload` may be null when
// no data is expected; it is replaced only when an answer came, and becomes empty if that answer
// carried no data.
std::uint64_t CHAlvoTcpClient::PortRequest(const std::string &line, const std::uint8_t *data, std::size_t size,
                                           int timeoutMs, std::vector<std::uint8_t> *payload)
{
    std::lock_guard one(m_core->requestLock);
    std::unique_lock guard(m_core->lock);
    if (m_core->state != Connected)
        return kRelayNotConnected;
    m_core->inbox.clear();
    // Set before sending and under the lock, so OnData cannot see the answer before collection has
    // begun.
    m_core->collecting = true;
    std::vector<std::uint8_t> bytes(line.begin(), line.end());
    if (data && size)
        bytes.insert(bytes.end(), data, data + size);
    if (!m_core->SendLocked(std::move(bytes))) {
        m_core->collecting = false;
        return kRelayNotConnected; // the socket refused the request: nothing reached the relay
    }
    // RelayAnswer changes this only for a whole answer, so the value still standing after the wait
    // means that the connection was lost first.
    std::uint64_t status = kRelayNoAnswer;
    std::vector<std::uint8_t> answer;
    // The relay may use up the request's own time-out before it answers, so the wait is longer:
    // 500 ms becomes 3500 ms, and a negative time-out counts as 0.
    const bool answered = m_core->cv.wait_for(guard, std::chrono::milliseconds(std::max(timeoutMs, 0) + kRelayAnswerMs),
                                              [&] {
                                                  return RelayAnswer(m_core->inbox, status, answer) ||
                                                         m_core->state != Connected;
                                              });
    m_core->collecting = false;
    m_core->inbox.clear();
    if (!answered || (status == kRelayNoAnswer))
        return kRelayNoAnswer;
    if (payload)
        *payload = std::move(answer);
    return status;
}

std::uint64_t CHAlvoTcpClient::OpenPort(std::uint16_t port, const std::string &setting)
{
    if (!RelaySettingOk(setting))
        return kRelayBadRequest;
    return PortRequest("OPEN " + std::to_string(port) + " " + setting + "\r\n", nullptr, 0, 0, nullptr);
}

std::uint64_t CHAlvoTcpClient::SendPort(std::uint16_t port, const std::vector<std::uint8_t> &bytes,
                                        const std::string &setting)
{
    if (!RelaySettingOk(setting))
        return kRelayBadRequest;
    return PortRequest("SEND " + std::to_string(port) + " " + std::to_string(bytes.size()) + " " + setting + "\r\n",
                       bytes.data(), bytes.size(), 0, nullptr);
}

std::uint64_t CHAlvoTcpClient::ExchangePort(std::uint16_t port, const std::uint8_t *request, std::size_t requestSize,
                                            std::size_t count, std::vector<std::uint8_t> &reply,
                                            const std::string &setting, int timeoutMs, int)
{
    reply.clear();
    if (!RelaySettingOk(setting))
        return kRelayBadRequest;
    const std::uint64_t r = PortRequest("XCHG " + std::to_string(port) + " " + std::to_string(requestSize) + " " +
                                            std::to_string(count) + " " + std::to_string(timeoutMs) + " " + setting +
                                            "\r\n",
                                        request, requestSize, timeoutMs, &reply);
    // An OK or an empty DATA answer means success to PortRequest but brought no bytes, so it
    // becomes 7; an error status from the relay is passed on unchanged.
    return r == 0 && reply.empty() ? kRelayNothingArrived : r;
}

std::uint64_t CHAlvoTcpClient::ReceivePort(std::uint16_t port, std::vector<std::uint8_t> &buffer, std::size_t count,
                                           int timeoutMs, int)
{
    buffer.clear();
    const std::uint64_t r = PortRequest("RECV " + std::to_string(port) + " " + std::to_string(count) + " " +
                                            std::to_string(timeoutMs) + "\r\n",
                                        nullptr, 0, timeoutMs, &buffer);
    return r == 0 && buffer.empty() ? kRelayNothingArrived : r;
}

std::uint64_t CHAlvoTcpClient::ClosePort(std::uint16_t port)
{
    return PortRequest("CLOSE " + std::to_string(port) + "\r\n", nullptr, 0, 0, nullptr);
}

std::wstring CHAlvoTcpClient::GetHost() { return std::wstring(m_core->host.begin(), m_core->host.end()); }
int CHAlvoTcpClient::GetPort() { return m_core->port; }

int CHAlvoTcpClient::State() const
{
    std::lock_guard guard(m_core->lock);
    return m_core->state;
}

// Failures are compared with the count at entry, so an earlier refusal does not end the wait,
// while one during the call does. A time-out of 0 or less just tests the present state.
bool CHAlvoTcpClient::WaitConnected(int timeoutMs)
{
    std::unique_lock guard(m_core->lock);
    const int failuresBefore = m_core->failures;
    return m_core->cv.wait_for(guard, std::chrono::milliseconds(std::max(timeoutMs, 0)), [&] {
        return m_core->state == Connected || m_core->state == Closing || m_core->failures != failuresBefore;
    }) && m_core->state == Connected;
}

std::size_t CHAlvoTcpClient::Dropped() const
{
    std::lock_guard guard(m_core->lock);
    return m_core->dropped;
}

int CHAlvoTcpClient::Attempts() const
{
    std::lock_guard guard(m_core->lock);
    return m_core->attempts;
}

// ---- exports -------------------------------------------------------------------------

CHAlvoClient *CreateHAlvoClient(const char *host, int port, void *, void *, int)
{
    // Exceptions are turned into a null result so that none crosses the C interface.
    try {
        if (!host || !*host || port <= 0 || port > 65535)
            return nullptr;
        auto *client = new CHAlvoTcpClient(host, port, {});
        // Does not wait for the connection, so a client is returned even when the relay cannot be
        // reached; it goes on retrying in the background.
        client->Connect();
        return client;
    } catch (...) {
        return nullptr;
    }
}

// A null pointer is accepted, as delete ignores it. For the library's own client the virtual
// destructor closes the connection and stops the timer.
void DestroyHAlvoClient(CHAlvoClient *client) { delete client; }
