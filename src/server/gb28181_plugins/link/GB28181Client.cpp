// The link to the GB28181 platform service's command port (see
// GB28181Client.h).
#include "GB28181Client.h"

#include <GB28181CmdProtocol/GB28181CmdProtocol.h>

#include "GbLog.h"
#include <QSV_CommonHelper/ConfigItems.h>
#include <QSV_CommonHelper/ServiceAuth.h>
#include <QSV_NetworkHelper/CmdBuffer.h>
#include <QSV_NetworkHelper/Resolve.h>
#include <QSV_NetworkHelper/VSocketIO.h>

#include <plexa_os/Paths.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <functional>

namespace gblink {

// ---------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------

namespace {

// Writes header word number `word` as four bytes, lowest first, whatever the byte order of the
// machine. Word 8 covers bytes 32 to 35, and the value 0x102 is stored there as 02 01 00 00. The
// frame must already be long enough, as nothing is appended.
void PutWord(std::vector<std::uint8_t> &frame, std::size_t word, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        frame[word * 4 + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// One counter for all links of the process, so requests on different links get different numbers
// until it wraps. It starts at 1; the presentation frames carry 0.
std::atomic<std::uint32_t> g_requestNumber{1};

} // namespace

// Words 1, 2 and 8 hold the request number, the command and the body's length, and the other
// header bytes stay zero. The length counts bytes, not characters: a body of 5 UTF-16 units is
// announced as 10.
std::vector<std::uint8_t> BuildFrame(std::uint32_t command, std::uint32_t requestNumber, const std::u16string &body)
{
    std::vector<std::uint8_t> frame(kHeaderBytes + body.size() * 2, 0);
    PutWord(frame, 1, requestNumber);
    PutWord(frame, 2, command);
    PutWord(frame, 8, static_cast<std::uint32_t>(body.size() * 2));
    std::size_t at = kHeaderBytes;
    // Each unit is split by hand, low byte first, so the body is UTF-16LE on any machine.
    for (char16_t c : body) {
        frame[at++] = static_cast<std::uint8_t>(c & 0xFF);
        frame[at++] = static_cast<std::uint8_t>(c >> 8);
    }
    return frame;
}

// The result ends in '/', even when the folder is empty, so callers append a file name directly.
std::wstring SettingsFolder()
{
    std::wstring folder = serviceauth::ClientSettingsFolder(plexa::os::StateDir().wstring());
    if (folder.empty() || folder.back() != L'/')
        folder += L'/';
    return folder;
}

namespace {

// Compares text, not parsed addresses: all of 127.x.x.x, the IPv6 loopback, and 127.x.x.x written
// as an IPv4-mapped IPv6 address.
bool IsLoopbackAddress(const std::string &ip)
{
    return ip.rfind("127.", 0) == 0 || ip == "::1" || ip.rfind("::ffff:127.", 0) == 0;
}

// The command port as the GB28181 service reads it: the leading decimal
// digits of "GB28181_SRV_PORT"; 6071 when missing, 0 or out of range.
int ConfiguredServicePort()
{
    std::wstring text;
    configitems::ReadConfigItemAt(SettingsFolder() + serviceauth::kSettingsFile, L"GB28181_SRV_PORT", L"", text);
    long value = 0;
    // At most six digits are read, which keeps the value below 1000000 and clear of overflow while
    // a number that is too large still shows as such. "6080abc" gives 6080; "70000" is out of
    // range and gives the default.
    for (std::size_t i = 0; i < text.size() && i < 6 && text[i] >= L'0' && text[i] <= L'9'; ++i)
        value = value * 10 + (text[i] - L'0');
    return value > 0 && value <= 65535 ? static_cast<int>(value) : kDefaultPort;
}

} // namespace

// True only for the configured port on this very machine, by loopback or by one of its own IPv4
// addresses. CLinkHandshake::Start() relies on it to decide whether a challenge may be sent at
// all.
bool IsConfiguredService(const std::string &ip, int port)
{
    if (ip.empty() || port != ConfiguredServicePort())
        return false;
    const std::string v4 = ip.rfind("::ffff:", 0) == 0 ? ip.substr(7) : ip;
    if (IsLoopbackAddress(ip))
        return true;
    const auto local = vasync::LocalIPv4Addresses();
    return std::find(local.begin(), local.end(), v4) != local.end();
}

namespace {
// Each byte of the body becomes one UTF-16 unit, which is right for ASCII only; OnFrame() does the
// reverse and refuses anything else. The number is 0 because no entry in the answer table waits
// for this frame.
std::vector<std::uint8_t> PresentationFrame(const std::string &body)
{
    return BuildFrame(serviceauth::kPresentCredentialCode, 0, std::u16string(body.begin(), body.end()));
}
} // namespace

// Returns the frame with the challenge, or an empty vector with the reason in `why`. Both flags
// are reset first, so an earlier proof does not count for a new start. The far end's address is
// checked before the secret is read or a challenge made.
std::vector<std::uint8_t> CLinkHandshake::Start(const std::string &ip, int port, std::wstring *why)
{
    m_started = false;
    m_proven = false;
    const auto refuse = [&](std::wstring reason) {
        if (why)
            *why = std::move(reason);
        return std::vector<std::uint8_t>();
    };
    if (!IsConfiguredService(ip, port))
        return refuse(shared::UTF8ToUTF16(ip) + L":" + std::to_wstring(port) +
                      L" is not the GB28181 service of this machine's settings (GB28181_SRV_PORT of " +
                      SettingsFolder() + L"ServiceMgrConfig.xml): no proof of the services' secret is made there");
    // Only the presence of the secret is tested here. OnFrame() reads it again when the answer
    // arrives, so a secret changed in between is the one that is used.
    if (serviceauth::ReadServiceSecret(SettingsFolder()).empty())
        return refuse(L"no secret of the services in " + SettingsFolder() +
                      L"ServiceMgrConfig.xml: the service cannot be proven, nor this link to it");
    const std::string hello = m_client.Hello({serviceauth::kGB28181CommandService, port});
    if (hello.empty())
        return refuse(L"no random bytes for the challenge of the services' secret");
    // Set only once a challenge exists; OnFrame() refuses a frame that arrives without one.
    m_started = true;
    return PresentationFrame(hello);
}

// Returns 0 while the first frame is incomplete, -1 when the far end is refused, and otherwise the
// size of that one frame. After 0 the caller has to present the same bytes again with more behind
// them. Bytes after the frame are left for the caller.
long CLinkHandshake::Read(const std::uint8_t *data, std::size_t size, std::vector<std::uint8_t> &proof,
                          std::wstring *why)
{
    proof.clear();
    if (size < kHeaderBytes)
        return 0;
    // Header word 8, the body length in bytes, lowest byte first as PutWord() writes it.
    const std::uint32_t length = std::uint32_t(data[32]) | (std::uint32_t(data[33]) << 8) |
                                 (std::uint32_t(data[34]) << 16) | (std::uint32_t(data[35]) << 24);
    // A proof body is ASCII XML of at most the credential bound, in UTF-16.
    const std::uint32_t most = 2 * static_cast<std::uint32_t>(serviceauth::kMaxCredentialBodyBytes);
    // Checked before waiting for the body. Otherwise a huge announced length would return 0 again
    // and again, and the receive buffer would fill for a frame that can never be a proof.
    if (length > most) {
        if (why)
            *why = L"its first frame announces " + std::to_wstring(length) + L" bytes, more than a proof has";
        return -1;
    }
    // The header has been checked above, so the subtraction cannot wrap below zero.
    if (size - kHeaderBytes < length)
        return 0;
    // Stays false if the cut yields no frame, which then counts as a refusal. The cut is given the
    // bytes of one frame only, so answers that follow the proof are not read as part of the
    // handshake.
    bool accepted = false;
    CutAnswerFrames(data, kHeaderBytes + length, most, [&](AnswerFrame &&frame) {
        accepted = OnFrame(frame.command, frame.body, proof, why);
    });
    return accepted ? static_cast<long>(kHeaderBytes + length) : -1;
}

// Takes the service's answer to the challenge and, if it holds, fills `send` with this side's own
// proof. The caller must send that frame before any request. Once proven, further calls return
// true with `send` empty.
bool CLinkHandshake::OnFrame(std::uint32_t command, const std::u16string &body, std::vector<std::uint8_t> &send,
                             std::wstring *why)
{
    send.clear();
    if (m_proven)
        return true;
    const auto refuse = [&](std::wstring reason) {
        if (why)
            *why = std::move(reason);
        return false;
    };
    if (!m_started)
        return refuse(L"it sent a frame before any challenge");
    if (command != serviceauth::kPresentCredentialCode) {
        wchar_t code[16] = {};
        std::swprintf(code, 16, L"%X", command);
        return refuse(std::wstring(L"it answered request 0x") + code + L" before it proved the services' secret");
    }
    std::string utf8;
    utf8.reserve(body.size());
    for (char16_t c : body) {
        // Refused rather than narrowed: a cast would turn 0x0141 into 0x41, the letter A, and the
        // text checked would not be the text received.
        if (c > 0x7F)
            return refuse(L"its answer to the challenge is not a proof of the services' secret");
        utf8.push_back(static_cast<char>(c));
    }
    std::string reason;
    const std::string proof = m_client.Answer(utf8, serviceauth::ReadServiceSecret(SettingsFolder()), &reason);
    // An empty answer means the service's proof did not hold, with the cause in `reason`. The
    // state changes to proven only after this test.
    if (proof.empty())
        return refuse(shared::UTF8ToUTF16(reason));
    m_proven = true;
    send = PresentationFrame(proof);
    return true;
}

// Null records are skipped, so the frame can hold fewer items than the list. A list without usable
// records still gives a frame.
std::vector<std::uint8_t> BuildRequestFrame(std::uint32_t command, const std::vector<PlayParamPtr> &records,
                                            std::uint32_t requestNumber)
{
    std::vector<gbproto::PlayItem> items;
    items.reserve(records.size());
    for (const auto &r : records) {
        if (!r)
            continue;
        items.push_back({r->device_id, r->media_recv_ip, r->media_recv_port, r->subPlatform_id});
    }
    return BuildFrame(command, requestNumber, gbproto::WritePlayRequest(items));
}

// A header without a body; the length word stays 0. OnSocketData() recognises the reply by command
// 1 and keeps it away from the waiting requests.
std::vector<std::uint8_t> BuildKeepAliveFrame()
{
    std::vector<std::uint8_t> frame(kHeaderBytes, 0);
    PutWord(frame, 1, 1);
    PutWord(frame, 2, 1);
    return frame;
}

// False for an empty frame, a buffer that could not be made, or a failed send. This function's own
// reference to the buffer is released whether or not the send succeeded.
bool SendFrameOn(CVSocketIO &socket, const std::vector<std::uint8_t> &frame)
{
    CCmdBuffer *buffer = frame.empty() ? nullptr : CCmdBuffer::Create(frame.data(), frame.size());
    if (!buffer)
        return false;
    const VResult r = socket.Send(buffer);
    buffer->Release();
    return VSucceeded(r);
}

// Ends in one of two ways: the challenge has been sent and the far end has to answer, or `refused`
// has run and the socket is closed.
void StartProof(CVSocketIO &socket, CLinkHandshake &handshake, const std::function<void()> &awaiting,
                const std::function<void(const std::wstring &why)> &refused)
{
    std::wstring why;
    const std::vector<std::uint8_t> hello = handshake.Start(socket.GetRemoteIp(), socket.GetRemotePort(), &why);
    if (!hello.empty()) {
        // Called before the send, so the deadline for the proof is already set when the answer
        // arrives, however fast that is.
        awaiting();
        if (SendFrameOn(socket, hello))
            return;
    }
    // `why` is still empty when Start() succeeded, so in that case it was the send that failed.
    refused(why.empty() ? L"the challenge could not be sent" : why);
    socket.Close();
}

// Returns how many bytes were used, or -1 to close the connection. Until the proof holds, the data
// goes to the handshake; later calls skip that part and pass everything to `answers`. `outcome`
// gets null for a proven service and a reason for a refused one.
int ReceiveAfterProof(CVSocketIO &socket, CLinkHandshake &handshake, const std::uint8_t *data, std::size_t size,
                      const std::function<int(const std::uint8_t *, std::size_t)> &answers,
                      const std::function<void(const std::wstring *why)> &outcome)
{
    std::size_t used = 0;
    if (!handshake.Proven()) {
        std::vector<std::uint8_t> proof;
        std::wstring why;
        const long taken = handshake.Read(data, size, proof, &why);
        // A link whose own proof could not be sent is not up, even though the service has proven
        // itself, so this is tested before success is reported.
        if (taken > 0 && handshake.Proven() && !SendFrameOn(socket, proof)) {
            why = L"its proof could not be sent";
            outcome(&why);
            return -1;
        }
        if (taken < 0) {
            outcome(&why);
            return -1; // closes the connection
        }
        if (!handshake.Proven())
            return static_cast<int>(taken); // the answer is still coming
        // The link's proof has left: now the link is up, and its requests
        // follow the proof.
        outcome(nullptr);
        // One read can hold the proof and the first answers. With 300 bytes and a proof frame of
        // 200, `answers` gets 100; if it uses 60, the call returns 260 and the last 40 are
        // presented again.
        used = static_cast<std::size_t>(taken);
        if (used == size)
            return static_cast<int>(used);
    }
    const int rest = answers(data + used, size - used);
    // A refusal has to remain -1. Added to `used` it would look like a valid count: 200 + (-1) =
    // 199.
    return rest < 0 ? -1 : static_cast<int>(used) + rest;
}

// ---------------------------------------------------------------------------
// Socket
// ---------------------------------------------------------------------------

class CGB28181Socket final : public CVSocketIO {
public:
    // The socket holds its client and the client holds its socket, a cycle that keeps both alive
    // until Drop() clears this side.
    CGB28181Socket(CVIoRuntime *runtime, std::shared_ptr<CGB28181Client> client)
        : CVSocketIO(runtime), m_client(std::move(client))
    {
    }

    void OnConnect(int error, int /*detail*/) override
    {
        auto client = Client();
        if (client)
            client->OnSocketConnect(this, error);
        // Ends the cycle between socket and client after a failed connect, once the client has
        // heard of the error.
        if (error != 0)
            Drop();
    }
    // The service's proof first; then its answers go to the requests that
    // wait for them.
    int OnReceive(IBuffer *buffer) override
    {
        if (!buffer)
            return 0;
        auto client = Client();
        if (!client)
            return static_cast<int>(buffer->GetBufferSize()); // a dropped socket's last bytes
        return ReceiveAfterProof(*this, m_handshake, buffer->GetBuffer(), buffer->GetBufferSize(),
                                 [&](const std::uint8_t *data, std::size_t size) {
                                     return client->OnSocketData(this, data, size);
                                 },
                                 [&](const std::wstring *why) {
                                     if (why) {
                                         client->RefuseService(this, *why);
                                         Drop(); // its close reaches the link no more
                                     } else {
                                         client->OnServiceProven(this);
                                     }
                                 });
    }
    // A close before the proof counts as a refusal and takes the path of a failed connect. A close
    // after it fails the requests that were sent on this socket.
    void OnClose() override
    {
        auto client = Client();
        if (client && !m_handshake.Proven())
            client->RefuseService(this, L"it closed the connection before it proved the services' secret");
        else if (client)
            client->OnSocketClose(this);
        Drop();
    }

    // The proof of the secret on this connection (its connect and receive
    // callbacks only).
    CLinkHandshake &Handshake() { return m_handshake; }
    // The link hears nothing more of this socket.
    void Drop()
    {
        std::lock_guard lk(m_lock);
        m_client.reset();
    }

private:
    // Callbacks work on this copy, so the client stays alive until they return even if Drop() runs
    // meanwhile on another thread.
    std::shared_ptr<CGB28181Client> Client()
    {
        std::lock_guard lk(m_lock);
        return m_client;
    }

    std::mutex m_lock;
    std::shared_ptr<CGB28181Client> m_client; // cleared at a failed connect or the close
    CLinkHandshake m_handshake;
};


namespace {
// Takes over the reference that `new` gives. The deleter calls Release() instead of delete,
// because the socket is reference counted and others may still hold it.
std::shared_ptr<CGB28181Socket> HoldSocket(CGB28181Socket *socket)
{
    return std::shared_ptr<CGB28181Socket>(socket, [](CGB28181Socket *s) { s->Release(); });
}
} // namespace

// ---------------------------------------------------------------------------
// Supervision timer
// ---------------------------------------------------------------------------

CLinkSupervisor::CLinkSupervisor(unsigned periodMs, CVIoRuntime *runtime) : CVTimer(periodMs, runtime) {}

// The timer is stopped here, while m_clients and m_lock still exist, because OnTimer() uses both.
CLinkSupervisor::~CLinkSupervisor() { DestroyTimer(); }

// Kept as a weak reference: the supervisor does not keep a link alive, and OnTimer() removes the
// entry once the link is gone.
void CLinkSupervisor::Add(const std::shared_ptr<ISupervisedLink> &client)
{
    std::lock_guard lk(m_lock);
    m_clients.push_back(client);
}

void CLinkSupervisor::OnTimer()
{
    // Strong references are gathered under the lock and the ticks run after it is released. A link
    // therefore cannot vanish during its tick, and a tick that takes long, such as one that
    // connects, does not block Add() or Ticks().
    std::vector<std::shared_ptr<ISupervisedLink>> alive;
    {
        std::lock_guard lk(m_lock);
        ++m_ticks;
        std::erase_if(m_clients, [](const auto &w) { return w.expired(); });
        for (const auto &w : m_clients)
            if (auto c = w.lock())
                alive.push_back(std::move(c));
    }
    const auto now = std::chrono::steady_clock::now();
    for (const auto &c : alive)
        c->OnTick(now);
}

std::uint64_t CLinkSupervisor::Ticks() const
{
    std::lock_guard lk(m_lock);
    return m_ticks;
}

// ---------------------------------------------------------------------------
// Client
// ---------------------------------------------------------------------------

CGB28181Client::CGB28181Client(Policy policy, CVIoRuntime *runtime) : m_policy(policy), m_runtime(runtime) {}

// Clients are created as shared pointers because Connect() calls shared_from_this(). Without a
// supervisor nothing in this file calls OnTick(), so the owner has to drive the link itself, for
// example with SuperviseTick() and TakeReconnect().
std::shared_ptr<CGB28181Client> CGB28181Client::Create(Policy policy, CVIoRuntime *runtime,
                                                       const std::shared_ptr<CLinkSupervisor> &supervisor)
{
    std::shared_ptr<CGB28181Client> client(new CGB28181Client(policy, runtime));
    if (supervisor)
        supervisor->Add(client);
    return client;
}

// The socket is taken out under the lock and closed after it, so its callbacks do not run while
// m_lock is held here.
CGB28181Client::~CGB28181Client()
{
    std::shared_ptr<CGB28181Socket> socket;
    {
        std::lock_guard lk(m_lock);
        socket.swap(m_socket);
    }
    if (socket)
        socket->Close();
}

// Takes effect at the next Connect(); a connection that is already open stays as it is.
void CGB28181Client::SetHost(const std::string &host, std::uint16_t port)
{
    std::lock_guard lk(m_lock);
    m_host = host;
    m_port = port;
}

std::string CGB28181Client::Host() const
{
    std::lock_guard lk(m_lock);
    return m_host;
}

std::uint16_t CGB28181Client::Port() const
{
    std::lock_guard lk(m_lock);
    return m_port;
}

// Meaningful for the preview policy. Connect() sets the flag for both policies, but a successful
// outcome clears it for previews only; a decoder link is judged by State().
bool CGB28181Client::IsDown() const
{
    std::lock_guard lk(m_lock);
    return m_down;
}

// For a decoder link, 0 lets requests go out, 1 makes the next request connect first, and 2 means
// closed. 0 does not prove a live connection, since OnSocketClose() sets it too.
int CGB28181Client::State() const
{
    std::lock_guard lk(m_lock);
    return m_state;
}

unsigned CGB28181Client::ConnectCount() const
{
    std::lock_guard lk(m_lock);
    return m_connects;
}

void CGB28181Client::SetSubPlatformId(const std::wstring &sipId)
{
    std::lock_guard lk(m_lock);
    m_subPlatformId = sipId;
}

std::wstring CGB28181Client::SubPlatformId() const
{
    std::lock_guard lk(m_lock);
    return m_subPlatformId;
}

// Counts ports, not requests: a new play on the same receive port replaces the old one.
std::size_t CGB28181Client::RecordedPlays() const
{
    std::lock_guard lk(m_playLock);
    return m_plays.size();
}

// Starts a connection and returns at once. The returned status covers the start only; success or
// failure of the connection arrives later through LinkOutcome(). Any previous connection is
// replaced.
std::uint32_t CGB28181Client::Connect()
{
    std::shared_ptr<CGB28181Socket> previous;
    std::shared_ptr<CGB28181Socket> socket;
    std::string host;
    std::uint16_t port = 0;
    {
        std::lock_guard lk(m_lock);
        if (m_closed)
            return VASYNC_INVALID_STATE;
        socket = HoldSocket(new CGB28181Socket(m_runtime, shared_from_this()));
        // The new socket is put in place before it connects and before the old one closes. Later
        // callbacks of the old socket then fail the comparison with m_socket and leave the new
        // link's state alone.
        previous = std::exchange(m_socket, socket);
        m_down = true;
        m_connecting = true;
        m_connectDeadline = AnswerDeadline();
        m_awaitingProof = false;
        ++m_connects;
        host = m_host;
        port = m_port;
    }
    // Room for one frame of the largest allowed size. With less, such an answer could not arrive
    // whole and would not be cut.
    socket->SetReceiveLimit(std::size_t(kMaxAnswerBody) + kHeaderBytes);
    const VResult r = socket->Connect(host.c_str(), port);
    if (!VSucceeded(r)) {
        std::lock_guard lk(m_lock);
        // Another Connect() may have put in its own socket meanwhile; its attempt must not be
        // marked as ended by this failure.
        if (m_socket == socket)
            m_connecting = false;
        m_connectDone.notify_all();
    }
    if (previous) {
        // Answers to requests sent on the old connection cannot arrive on the new one, so they
        // fail now instead of running into their deadlines.
        m_answers.FailSentOn(previous.get(), L"the connection to the GB28181 service was replaced before it answered");
        previous->Close();
    }
    if (!VSucceeded(r)) {
        GB_LOG_DEBUG(L"GB28181 link: connect to {0}:{1} not started", shared::UTF8ToUTF16(host), port);
    }
    return VResultStatus(r);
}

// Final: m_closed is not reset here or in Connect(), which refuses from now on. Requests waiting
// for a connect are woken and find the link closed.
void CGB28181Client::Close()
{
    std::shared_ptr<CGB28181Socket> socket;
    {
        std::lock_guard lk(m_lock);
        m_closed = true;
        m_state = 2;
        m_down = true;
        m_reconnectPending = false;
        m_connecting = false;
        socket.swap(m_socket);
    }
    m_connectDone.notify_all();
    if (socket) {
        m_answers.FailSentOn(socket.get(), L"the link to the GB28181 service was closed before it answered");
        socket->Close();
    }
}

// Returns 0 when the frame was handed to the socket and an error code otherwise. A decoder link
// may connect and wait here; a preview link that is down returns kNotSent at once, since recorded
// plays are sent again when it comes up.
std::uint64_t CGB28181Client::SendFrame(const std::vector<std::uint8_t> &frame, AnswerWanted *wanted,
                                        std::chrono::steady_clock::time_point deadline)
{
    std::shared_ptr<CGB28181Socket> socket;
    {
        std::unique_lock lk(m_lock);
        if (m_policy == Policy::Decoder) {
            // A request made while the link connects waits for the outcome,
            // so the first request after a start or a reconnect is not
            // refused by a socket that is not open yet; but only within its
            // operation's deadline (its caller's wait covers this one) and
            // the connect's own, so the requests of one operation, or of
            // operations one after another, never wait twice for one
            // connect.
            if (m_state == 1 && !m_closed && !m_connecting) {
                // Connect() takes m_lock itself. The state may change while it is released, which
                // is why the loop below tests everything again.
                lk.unlock();
                Connect();
                lk.lock();
            }
            // A loop, because a condition variable can wake without cause and because a newer
            // Connect() may have moved m_connectDeadline. With 2 s left for the operation and 5 s
            // for the connect, the wait ends after 2 s.
            while (m_connecting && !m_closed) {
                const auto until = std::min(deadline, m_connectDeadline);
                if (std::chrono::steady_clock::now() >= until)
                    break;
                m_connectDone.wait_until(lk, until);
            }
            // m_connecting still being set means the wait ran out before the connect had an
            // outcome.
            if (m_state != 0 || m_closed || m_connecting)
                return m_socket ? VAsyncError(VASYNC_NOT_CONNECTED) : kNotSent;
        } else if (m_down) {
            return kNotSent;
        }
        // The copy keeps the socket alive for the send, which happens without m_lock.
        socket = m_socket;
    }
    if (!socket)
        return kNotSent;
    CCmdBuffer *buffer = CCmdBuffer::Create(frame.data(), frame.size());
    if (!buffer)
        return kBuildFailed;
    // Registered before the frame leaves: the answer may come before Send
    // returns.
    if (wanted)
        m_answers.Expect(wanted->number, wanted->command, socket.get(), std::move(wanted->handler),
                         m_policy == Policy::Decoder ? deadline : AnswerDeadline());
    const VResult r = socket->Send(buffer);
    buffer->Release();
    // The caller learns of the failure from the return value, so the entry registered above must
    // not remain and expire as if the request had been sent.
    if (!VSucceeded(r) && wanted)
        m_answers.Forget(wanted->number);
    return VSucceeded(r) ? 0 : r;
}

std::uint64_t CGB28181Client::SendRequest(std::uint32_t command, const std::vector<PlayParamPtr> &records)
{
    return SendRequest(command, records, nullptr, AnswerDeadline());
}

// Fills in wanted->number before the frame is sent. Callers read it afterwards to await or forget
// that request.
std::uint64_t CGB28181Client::SendRequest(std::uint32_t command, const std::vector<PlayParamPtr> &records,
                                          AnswerWanted *wanted, std::chrono::steady_clock::time_point deadline)
{
    std::vector<std::uint8_t> frame;
    std::uint32_t number = 0;
    // An exception while building, such as a failed allocation, becomes a return code, and nothing
    // has been registered or sent at that point.
    try {
        number = g_requestNumber.fetch_add(1);
        frame = BuildRequestFrame(command, records, number);
    } catch (...) {
        return kBuildFailed;
    }
    if (wanted) {
        wanted->number = number;
        wanted->command = command;
    }
    return SendFrame(frame, wanted, deadline);
}

std::wstring CGB28181Client::LinkText() const
{
    std::lock_guard lk(m_lock);
    return shared::UTF8ToUTF16(m_host) + L":" + std::to_wstring(m_port);
}

void CGB28181Client::Play(const PlayParamPtr &record, CAnswerTable::Handler onAnswer)
{
    if (!record)
        return;
    // Recorded and sent under the port map's lock, which the link's coming
    // up holds too: a play is sent either here (the link is up) or by the
    // replay (it was down), never twice.
    std::lock_guard lk(m_playLock);
    // One entry per receive port; operator[] creates it on first use with sentAs at 0.
    RecordedPlay &recorded = m_plays[record->media_recv_port];
    if (recorded.sentAs)
        m_answers.Forget(recorded.sentAs); // the replaced play's answer is nobody's
    // The handler is copied into the record before it is moved into the request, because a replay
    // needs it again. sentAs remains 0 if the send fails, and the record then waits for the link
    // to come up.
    recorded = {record, onAnswer, 0};
    AnswerWanted wanted{0, 0, std::move(onAnswer)};
    if (SendRequest(gbproto::CMD_GB28181PLATFORM_PLAY, {record}, &wanted, AnswerDeadline()) == 0)
        recorded.sentAs = wanted.number;
}

// The record is removed before the stop is sent, so a link coming up in between does not start the
// preview again. The port map's lock is released before sending.
std::uint64_t CGB28181Client::Unplay(std::uint16_t port)
{
    std::vector<PlayParamPtr> records;
    {
        std::lock_guard lk(m_playLock);
        auto it = m_plays.find(port);
        if (it != m_plays.end()) {
            records.push_back(it->second.record);
            // The preview is gone: its play's answer is nobody's any more.
            if (it->second.sentAs)
                m_answers.Forget(it->second.sentAs);
            m_plays.erase(it);
        }
    }
    // Nobody waits for a stop (the preview is gone): a refusal is logged,
    // since the camera may go on streaming to the port.
    const std::wstring link = LinkText();
    // Port and link text are captured by value because the answer arrives after this function has
    // returned.
    AnswerWanted wanted{0, 0, [port, link](const ServiceAnswer &answer) {
                            if (!answer.Succeeded())
                                GB_LOG_WARN(L"GB28181 link {0}: the stop of the preview on port {1} failed: {2}",
                                            link, port, answer.reason);
                        }};
    return SendRequest(gbproto::CMD_GB28181PLATFORM_UNPLAY, records, &wanted, AnswerDeadline());
}

// Under the port map's lock (see Play).
void CGB28181Client::ReplayRecorded()
{
    // The handler is copied, not moved, because the link may drop again and the same record be
    // sent once more. m_lock must be free here, since sending takes it.
    for (auto &[port, r] : m_plays) {
        AnswerWanted wanted{0, 0, r.onAnswer};
        if (SendRequest(gbproto::CMD_GB28181PLATFORM_PLAY, {r.record}, &wanted, AnswerDeadline()) == 0)
            r.sentAs = wanted.number;
    }
}

// ---------------------------------------------------------------------------
// Answers
// ---------------------------------------------------------------------------

int CGB28181Client::OnSocketData(CGB28181Socket *socket, const std::uint8_t *data, std::size_t size)
{
    // Returns the bytes of the whole frames cut; an incomplete frame at the end stays with the
    // caller and is presented again. A negative result closes the connection.
    const long taken = CutAnswerFrames(data, size, kMaxAnswerBody, [&](AnswerFrame &&frame) {
        // Keep-alive answers, and the presentation's (which nobody awaits),
        // are no request's.
        if (frame.command == 1 || frame.command == serviceauth::kPresentCredentialCode)
            return;
        if (!m_answers.Deliver(socket, frame))
            GB_LOG_DEBUG(L"GB28181 link {0}: an answer of request {1} (0x{2:x}) that nothing waits for is dropped",
                         LinkText(), frame.number, frame.command);
    });
    return static_cast<int>(taken);
}

void CGB28181Client::OnServiceProven(CGB28181Socket *socket) { LinkOutcome(socket, 0); }

// Does not close the socket itself. Each path that leads here closes it separately: StartProof(),
// the -1 of ReceiveAfterProof(), or ExpireUnproven(); in OnClose() it is closed already.
void CGB28181Client::RefuseService(CGB28181Socket *socket, const std::wstring &why)
{
    GB_LOG_WARN(L"GB28181 link {0}: the far end is not taken for the GB28181 service: {1}; the connection is "
                L"closed and none of the link's requests is sent on it",
                LinkText(), why);
    LinkOutcome(socket, kServiceNotProven);
}

// A request that was not sent has no entry in the answer table, so its failure is reported at once
// without waiting.
ServiceAnswer CGB28181Client::AwaitAnswer(const Sent &sent, std::chrono::steady_clock::time_point deadline)
{
    if (sent.result != 0) {
        char code[24];
        std::snprintf(code, sizeof code, "0x%llX", static_cast<unsigned long long>(sent.result));
        return {sent.result, L"the request could not be sent to the GB28181 service at " + LinkText() + L" (" +
                                 shared::UTF8ToUTF16(code) + L"): the service is not reached"};
    }
    return m_answers.Await(sent.number, deadline, std::chrono::milliseconds(m_answerWaitMs.load()));
}

// Reads an atomic and takes no lock, so it can be called with m_lock held, as Connect() does. The
// steady clock keeps deadlines unaffected by changes of the system time.
std::chrono::steady_clock::time_point CGB28181Client::AnswerDeadline() const
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(m_answerWaitMs.load());
}

// Applies to deadlines computed from now on; those already stored stay as they are.
void CGB28181Client::SetAnswerWait(std::chrono::milliseconds wait) { m_answerWaitMs = wait.count(); }

void CGB28181Client::OnSocketConnect(CGB28181Socket *socket, int error)
{
    // Connected: the challenge goes first, and the link counts as up only
    // once the service proved the secret (OnSocketData).
    if (error == 0 && socket) {
        StartProof(
            *socket, socket->Handshake(),
            [&] {
                std::lock_guard lk(m_lock);
                // The socket may have been replaced while it was connecting; a stale one must not
                // set the deadline of the current link.
                if (m_socket.get() == socket) {
                    m_awaitingProof = true;
                    m_proofDeadline = AnswerDeadline();
                }
            },
            [&](const std::wstring &why) {
                RefuseService(socket, why);
                socket->Drop(); // its close reaches the link no more
            });
        return;
    }
    LinkOutcome(socket, error);
}

// Every end of a connect attempt on a socket comes through here: proven, failed, refused or timed
// out. It updates the state for the policy, wakes the requests waiting in SendFrame(), and for
// previews replays the plays or schedules a reconnect.
void CGB28181Client::LinkOutcome(CGB28181Socket *socket, int error)
{
    bool replay = false;
    // The preview link comes up under the port map's lock (see Play).
    std::unique_lock plays(m_playLock, std::defer_lock);
    // Taken before m_lock, the order Play() also follows when its send takes m_lock. The reverse
    // order could deadlock the two.
    if (m_policy == Policy::Preview)
        plays.lock();
    {
        std::lock_guard lk(m_lock);
        if (m_socket.get() != socket || m_closed)
            return; // an old socket's outcome changes nothing
        m_connecting = false;
        m_awaitingProof = false;
        if (m_policy == Policy::Preview) {
            if (error == 0) {
                m_down = false;
                replay = true;
            }
        } else if (error == 0) {
            m_state = 0;
        } else if (error == kVAsyncErrorInvalidNetName) {
            // No reconnect is queued for a host name that cannot be used, so the timer does not
            // keep repeating it.
            m_state = 1; // the next request connects again
        } else if (m_state != 2) {
            m_state = 1;
            m_reconnectPending = true;
            // Due immediately, so a decoder link retries on a following tick, whereas OnLinkDown()
            // makes preview links wait for kReconnectDelay.
            m_reconnectAt = std::chrono::steady_clock::now();
        }
    }
    m_connectDone.notify_all();
    if (m_policy == Policy::Preview) {
        if (replay) {
            ReplayRecorded();
        } else {
            plays.unlock();
            OnLinkDown(socket);
        }
    }
}

// Requests already sent on this connection fail now, before the state changes, so their callers
// need not wait for the deadline.
void CGB28181Client::OnSocketClose(CGB28181Socket *socket)
{
    m_answers.FailSentOn(socket, L"the connection to the GB28181 service closed before it answered");
    if (m_policy == Policy::Preview) {
        OnLinkDown(socket);
        return;
    }
    std::lock_guard lk(m_lock);
    if (m_socket.get() == socket && m_state != 2)
        m_state = 0; // the supervision's liveness test finds the dead socket
}

// Reacts only to the current socket: the late close of a replaced one must not mark the new link
// as down.
void CGB28181Client::OnLinkDown(CGB28181Socket *socket)
{
    std::lock_guard lk(m_lock);
    if (m_socket.get() != socket || m_closed)
        return;
    m_down = true;
    // Never wait on a network thread: the supervision timer reconnects.
    m_reconnectPending = true;
    m_reconnectAt = std::chrono::steady_clock::now() + kReconnectDelay;
}

// Returns the request number with the send result; the answer is collected with AwaitAnswer().
// This play is not entered in m_plays, so a reconnect does not repeat it.
CGB28181Client::Sent CGB28181Client::PlayOnDecoder(const std::wstring &deviceId, const std::wstring &platformId,
                                                   std::uint32_t output, std::chrono::steady_clock::time_point deadline)
{
    auto record = std::make_shared<GB28181_PLAY_PARAM>();
    record->device_id = gbproto::MakeDecoderForm({deviceId, platformId, std::to_wstring(output)});
    record->subPlatform_id = SubPlatformId();
    record->media_recv_ip = L"127.0.0.1";
    record->media_recv_port = 5060;
    AnswerWanted wanted;
    Sent sent;
    sent.result = SendRequest(gbproto::CMD_GB28181PLATFORM_PLAY, {record}, &wanted, deadline);
    sent.number = wanted.number;
    return sent;
}

// Unlike PlayOnDecoder(), the answer goes to `onAnswer`. The returned result tells only whether
// the request was sent.
CGB28181Client::Sent CGB28181Client::StopOnDecoder(const std::wstring &deviceId, const std::wstring &platformId,
                                                   std::uint32_t output, std::chrono::steady_clock::time_point deadline,
                                                   CAnswerTable::Handler onAnswer)
{
    auto record = std::make_shared<GB28181_PLAY_PARAM>();
    record->device_id = gbproto::MakeDecoderForm({deviceId, platformId, std::to_wstring(output)});
    record->subPlatform_id = SubPlatformId();
    AnswerWanted wanted{0, 0, std::move(onAnswer)};
    Sent sent;
    sent.result = SendRequest(gbproto::CMD_GB28181PLATFORM_UNPLAY, {record}, &wanted, deadline);
    sent.number = wanted.number;
    return sent;
}

// Returns true only when the liveness test finds the connection dead; the state is then 1 and the
// next request connects again. Ticks 0, 3 and 6 run the test, while 1, 2, 4 and 5 send the
// keep-alive. Overdue answers and connects are handled first, in any state.
bool CGB28181Client::SuperviseTick(std::uint32_t tick, IBuffer *keepAlive)
{
    m_answers.ExpireOverdue(std::chrono::steady_clock::now(), std::chrono::milliseconds(m_answerWaitMs.load()));
    ExpireUnproven(std::chrono::steady_clock::now());
    std::shared_ptr<CGB28181Socket> socket;
    {
        std::lock_guard lk(m_lock);
        if (m_state != 0 || !m_socket || m_closed)
            return false;
        socket = m_socket;
        if (tick % 3 == 0) {
            if (socket->TestAlive(5000))
                return false;
            m_state = 1;
            return true;
        }
    }
    if (keepAlive)
        socket->TrySend(keepAlive);
    return false;
}

// Testing and clearing under one lock lets only one caller take a queued reconnect. The due time
// in m_reconnectAt is not looked at here, only in OnTick().
bool CGB28181Client::TakeReconnect()
{
    std::lock_guard lk(m_lock);
    if (!m_reconnectPending || m_closed)
        return false;
    m_reconnectPending = false;
    return true;
}

// Leaves m_reconnectAt alone, so a delay set earlier by OnLinkDown() still holds back OnTick().
void CGB28181Client::QueueReconnect()
{
    std::lock_guard lk(m_lock);
    if (!m_closed)
        m_reconnectPending = true;
}

// Covers two stages with separate deadlines: a decoder's connect that has not completed, then a
// connected service that has not proven itself. At most one of them is handled per call.
void CGB28181Client::ExpireUnproven(std::chrono::steady_clock::time_point now)
{
    std::shared_ptr<CGB28181Socket> socket;
    {
        std::lock_guard lk(m_lock);
        // A decoder connect whose TCP connect has not completed by its
        // deadline: the requests waiting for it have ended, and the link
        // connects again instead of waiting for the system's own time-out.
        if (m_policy == Policy::Decoder && m_connecting && !m_awaitingProof && m_socket && !m_closed &&
            now >= m_connectDeadline) {
            socket = m_socket;
        }
    }
    if (socket) {
        // The wait is rounded up to whole seconds for the log: 4500 ms gives (4500 + 999) / 1000 =
        // 5.
        GB_LOG_WARN(L"GB28181 link {0}: the connect did not complete within {1} s; it is given up and made again",
                    LinkText(), (m_answerWaitMs.load() + 999) / 1000);
        // The order matters. Drop() comes first so the close is not reported as a second failure,
        // and LinkOutcome() runs while this socket is still the current one, because it ignores
        // any other.
        socket->Drop();
        LinkOutcome(socket.get(), kConnectNotDone);
        socket->Close();
        return;
    }
    {
        std::lock_guard lk(m_lock);
        if (!m_awaitingProof || !m_socket || m_closed || now < m_proofDeadline)
            return;
        // Cleared under the lock, so the next tick does not refuse the same connection again.
        m_awaitingProof = false;
        socket = m_socket;
    }
    RefuseService(socket.get(), L"it did not prove the services' secret within " +
                                    std::to_wstring((m_answerWaitMs.load() + 999) / 1000) + L" s");
    socket->Drop();
    socket->Close();
}

// Expiry runs before the reconnect test because giving up a connect can itself queue a reconnect.
void CGB28181Client::OnTick(std::chrono::steady_clock::time_point now)
{
    m_answers.ExpireOverdue(now, std::chrono::milliseconds(m_answerWaitMs.load()));
    ExpireUnproven(now);
    {
        std::lock_guard lk(m_lock);
        if (!m_reconnectPending || m_closed || now < m_reconnectAt)
            return;
        // Cleared before Connect() runs, so a failure reported by the new attempt can queue the
        // next one without being wiped out. Connect() is called after the lock is released because
        // it takes m_lock itself.
        m_reconnectPending = false;
    }
    Connect();
}

} // namespace gblink
