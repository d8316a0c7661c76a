// The GB28181 PTZ plug-in's client of the service's command port (see
// PtzClient.h).
#include "PtzClient.h"

#include "GbLog.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_NetworkHelper/CmdBuffer.h>
#include <QSV_NetworkHelper/VSocketIO.h>

#include <pugixml.hpp>

namespace gblink {

// ---------------------------------------------------------------------------
// Socket
// ---------------------------------------------------------------------------

class CPtzSocket final : public CVSocketIO {
public:
    CPtzSocket(CVIoRuntime *runtime, std::shared_ptr<CGB28181PtzClient> client)
        : CVSocketIO(runtime), m_client(std::move(client))
    {
    }
    void OnConnect(int error, int) override
    {
        if (auto c = Client())
            c->OnSocketConnect(this, error);
        if (error != 0)
            Drop();
    }
    // The service's proof first, then its replies.
    int OnReceive(IBuffer *buffer) override
    {
        auto c = Client();
        if (!c || !buffer)
            return buffer ? static_cast<int>(buffer->GetBufferSize()) : 0;
        return ReceiveAfterProof(*this, m_handshake, buffer->GetBuffer(), buffer->GetBufferSize(),
                                 [&](const std::uint8_t *data, std::size_t size) { return c->OnSocketData(data, size); },
                                 [&](const std::wstring *why) {
                                     if (why) {
                                         c->RefuseService(this, *why);
                                         Drop();
                                     } else {
                                         c->ServiceProven(this);
                                     }
                                 });
    }
    void OnClose() override
    {
        if (auto c = Client(); c && !m_handshake.Proven())
            c->RefuseService(this, L"it closed the connection before it proved the services' secret");
        else if (c)
            c->OnSocketClose(this);
        Drop();
    }
    void Drop()
    {
        std::lock_guard lk(m_lock);
        m_client.reset();
    }
    // The proof of the secret on this connection (its connect and receive
    // callbacks only).
    CLinkHandshake &Handshake() { return m_handshake; }

private:
    std::shared_ptr<CGB28181PtzClient> Client()
    {
        std::lock_guard lk(m_lock);
        return m_client;
    }
    std::mutex m_lock;
    std::shared_ptr<CGB28181PtzClient> m_client;
    CLinkHandshake m_handshake;
};


// ---------------------------------------------------------------------------
// Client
// ---------------------------------------------------------------------------

CGB28181PtzClient::CGB28181PtzClient(CVIoRuntime *runtime) : m_runtime(runtime) {}

std::shared_ptr<CGB28181PtzClient> CGB28181PtzClient::Create(CVIoRuntime *runtime,
                                                             const std::shared_ptr<CLinkSupervisor> &supervisor)
{
    std::shared_ptr<CGB28181PtzClient> client(new CGB28181PtzClient(runtime));
    if (supervisor)
        supervisor->Add(client);
    return client;
}

CGB28181PtzClient::~CGB28181PtzClient()
{
    std::shared_ptr<CPtzSocket> socket;
    {
        std::lock_guard lk(m_lock);
        socket.swap(m_socket);
    }
    if (socket)
        socket->Close();
}

void CGB28181PtzClient::SetTarget(const std::string &host, int port)
{
    {
        std::lock_guard lk(m_lock);
        if (m_host == host && m_port == port && m_connects > 0)
            return;
        m_host = host;
        m_port = port;
    }
    Connect();
}

std::string CGB28181PtzClient::Host() const
{
    std::lock_guard lk(m_lock);
    return m_host;
}

int CGB28181PtzClient::Port() const
{
    std::lock_guard lk(m_lock);
    return m_port;
}

bool CGB28181PtzClient::IsConnected() const
{
    std::lock_guard lk(m_lock);
    return !m_down;
}

unsigned CGB28181PtzClient::ConnectCount() const
{
    std::lock_guard lk(m_lock);
    return m_connects;
}

void CGB28181PtzClient::Connect()
{
    std::shared_ptr<CPtzSocket> socket, previous;
    std::string host;
    int port = 0;
    {
        std::lock_guard lk(m_lock);
        if (m_closed)
            return;
        socket = std::shared_ptr<CPtzSocket>(new CPtzSocket(m_runtime, shared_from_this()),
                                             [](CPtzSocket *s) { s->Release(); });
        previous = std::exchange(m_socket, socket);
        m_down = true;
        m_reconnectPending = false;
        m_awaitingProof = false;
        ++m_connects;
        host = m_host;
        port = m_port;
    }
    socket->SetReceiveLimit(std::size_t(kMaxAnswerBody) + 64);
    const VResult r = socket->Connect(host.c_str(), port);
    if (previous) {
        previous->Drop();
        previous->Close();
    }
    if (!VSucceeded(r))
        LinkDown(socket.get());
}

void CGB28181PtzClient::Close()
{
    std::shared_ptr<CPtzSocket> socket;
    {
        std::lock_guard lk(m_lock);
        m_closed = true;
        m_down = true;
        m_reconnectPending = false;
        socket.swap(m_socket);
    }
    m_connectedCv.notify_all();
    if (socket) {
        socket->Drop();
        socket->Close();
    }
}

void CGB28181PtzClient::OnSocketConnect(CPtzSocket *socket, int error)
{
    if (error != 0) {
        LinkDown(socket);
        return;
    }
    // The challenge first; the link counts as up only once the service
    // proved the secret (OnSocketData), so no request goes to a far end
    // that cannot.
    StartProof(
        *socket, socket->Handshake(),
        [&] {
            std::lock_guard lk(m_lock);
            if (m_socket.get() == socket) {
                m_awaitingProof = true;
                m_proofDeadline = std::chrono::steady_clock::now() + m_replyWait;
            }
        },
        [&](const std::wstring &why) {
            RefuseService(socket, why);
            socket->Drop();
        });
}

void CGB28181PtzClient::RefuseService(CPtzSocket *socket, const std::wstring &why)
{
    GB_LOG_WARN(L"GB28181 PTZ link {0}:{1}: the far end is not taken for the GB28181 service: {2}; the connection "
                L"is closed and no request is sent on it",
                shared::UTF8ToUTF16(Host()), Port(), why);
    LinkDown(socket); // reconnects later
}

void CGB28181PtzClient::ServiceProven(CPtzSocket *socket)
{
    {
        std::lock_guard lk(m_lock);
        if (m_socket.get() != socket)
            return;
        m_down = false;
        m_awaitingProof = false;
    }
    m_connectedCv.notify_all();
}

void CGB28181PtzClient::OnSocketClose(CPtzSocket *socket) { LinkDown(socket); }

void CGB28181PtzClient::LinkDown(CPtzSocket *socket)
{
    std::lock_guard lk(m_lock);
    if (m_socket.get() != socket || m_closed)
        return;
    m_down = true;
    m_awaitingProof = false;
    m_reconnectPending = true;
    m_reconnectAt = std::chrono::steady_clock::now() + CGB28181Client::kReconnectDelay;
}

void CGB28181PtzClient::OnTick(std::chrono::steady_clock::time_point now)
{
    std::shared_ptr<CPtzSocket> unproven;
    {
        std::lock_guard lk(m_lock);
        if (m_awaitingProof && m_socket && !m_closed && now >= m_proofDeadline) {
            m_awaitingProof = false;
            unproven = m_socket;
        }
    }
    if (unproven) {
        // A far end that does not prove the secret within the reply bound.
        RefuseService(unproven.get(), L"it did not prove the services' secret within " +
                                          std::to_wstring((m_replyWait.count() + 999) / 1000) + L" s");
        unproven->Drop();
        unproven->Close();
    }
    {
        std::lock_guard lk(m_lock);
        if (!m_reconnectPending || m_closed || now < m_reconnectAt)
            return;
    }
    Connect();
}

int CGB28181PtzClient::OnSocketData(const std::uint8_t *data, std::size_t size)
{
    // The frames are cut as every link's answers are (ServiceAnswers.h).
    const long taken = CutAnswerFrames(data, size, kMaxAnswerBody, [&](AnswerFrame &&frame) {
        if (frame.command == 1 || frame.command == serviceauth::kPresentCredentialCode)
            return; // the keep-alive answer, the proof's
        std::lock_guard lk(m_pendingLock);
        auto it = m_pending.find(frame.number);
        if (it != m_pending.end() && !it->second) { // the first reply of an id counts
            it->second = std::move(frame.body);
            m_replyCv.notify_all();
        }
    });
    return static_cast<int>(taken);
}

namespace {

std::uint64_t StatusOf(const std::u16string &reply)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(reply.data(), reply.size() * sizeof(char16_t), pugi::parse_default, pugi::encoding_utf16_le))
        return kAnswerUnreadable;
    const pugi::xml_node status = doc.find_node([](const pugi::xml_node &n) { return std::string(n.name()) == "status"; });
    if (!status)
        return LinkResult(0);
    const std::string text = status.text().get();
    std::size_t used = 0;
    const unsigned long long value = std::stoull(text, &used, 10);
    if (used != text.size())
        return kAnswerUnreadable;
    return value;
}

} // namespace

std::uint64_t CGB28181PtzClient::Request(std::uint32_t command, const std::u16string &body)
{
    {
        std::unique_lock lk(m_lock);
        if (!m_connectedCv.wait_for(lk, std::chrono::milliseconds(3), [this] { return !m_down || m_closed; }) ||
            m_closed)
            return kPtzNotConnected;
    }
    try {
        std::uint32_t id = 0;
        {
            std::lock_guard lk(m_pendingLock);
            do {
                id = m_nextId++;
            } while (id == 0 || m_pending.count(id));
            m_pending[id];
        }
        auto forget = [&] {
            std::lock_guard lk(m_pendingLock);
            m_pending.erase(id);
        };
        std::shared_ptr<CPtzSocket> socket;
        {
            std::lock_guard lk(m_lock);
            if (!m_down)
                socket = m_socket;
        }
        if (!socket) {
            forget();
            return kNotSent;
        }
        const std::vector<std::uint8_t> frame = BuildFrame(command, id, body);
        CCmdBuffer *buffer = CCmdBuffer::Create(frame.data(), frame.size());
        const VResult sent = socket->Send(buffer);
        buffer->Release();
        if (!VSucceeded(sent)) {
            forget();
            return sent;
        }
        std::optional<std::u16string> reply;
        {
            std::unique_lock lk(m_pendingLock);
            m_replyCv.wait_for(lk, m_replyWait, [&] { return m_pending[id].has_value(); });
            reply = std::move(m_pending[id]);
            m_pending.erase(id);
        }
        if (!reply)
            return kAnswerTimedOut;
        return StatusOf(*reply);
    } catch (...) {
        return kAnswerUnreadable;
    }
}

std::uint64_t CGB28181PtzClient::PtzControl(int action, int speed, bool stop, const std::wstring &platformId,
                                            const std::wstring &deviceId, const std::wstring &hostAddress)
{
    gbproto::PtzItem item;
    item.subPlatform_id = platformId;
    item.device_id = deviceId;
    item.action = action;
    item.speed = speed;
    item.stop = stop;
    item.ipAdd = hostAddress;
    std::u16string body;
    try {
        body = gbproto::WritePtzRequest({item});
    } catch (...) {
        return kAnswerUnreadable;
    }
    return Request(gbproto::CMD_GB28181PLATFORM_PTZ, body);
}

std::uint64_t CGB28181PtzClient::UpdateSubPlatform(const SIGNAL_RESOURCE &signal)
{
    auto platform = signal.extra.find(L"platformID");
    if (platform == signal.extra.end()) {
        GB_LOG_DEBUG(L"GB28181 PTZ: no platformID in {0}; the lower platform is not updated", signal.oid);
        return 0;
    }
    auto record = std::make_shared<V3RD_RESOURCE_SERVER>();
    record->extra = signal.extra;
    record->extra[L"SubID"] = platform->second;
    std::u16string body;
    try {
        body = gbproto::WritePlatformRequest({record});
    } catch (...) {
        return kAnswerUnreadable;
    }
    return Request(gbproto::CMD_UPDATE_GB28181PLATFORM, body);
}

} // namespace gblink
