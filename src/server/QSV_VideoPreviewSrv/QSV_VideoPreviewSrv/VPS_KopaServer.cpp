// The window stream server (see VPS_KopaServer.h).
#include "VPS_KopaServer.h"

#include "H264Encoder.h"
#include "VideoDecoder.h"

#include <QCL_CommonHelper/StringUtil.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vps {

namespace {

std::uint32_t Word(const std::uint8_t *p)
{
    std::uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

// Writes the bytes of a field only where they lie inside the message.
template <class T> void PutField(std::vector<std::uint8_t> &m, std::size_t offset, T value)
{
    if (offset + sizeof(T) <= m.size())
        std::memcpy(m.data() + offset, &value, sizeof(T));
}

template <class T> T GetField(const std::vector<std::uint8_t> &m, std::size_t offset, T missing)
{
    T v = missing;
    if (offset + sizeof(T) <= m.size())
        std::memcpy(&v, m.data() + offset, sizeof(T));
    return v;
}

// The zero bytes every padding points at.
const std::uint8_t *ZeroBlock()
{
    static const std::vector<std::uint8_t> zeros(kopa::kChunkBytes, 0);
    return zeros.data();
}

class CKopaVideoHeadBuffer final : public CRefCountedBuffer {
public:
    std::size_t GetBufferSize() override { return kopa::kVideoHeadBytes; }
    std::uint8_t *GetBuffer() override { return head; }
    std::uint8_t head[kopa::kVideoHeadBytes] = {};

private:
    ~CKopaVideoHeadBuffer() override = default;
};

class CKopaVideoDataBuffer final : public CRefCountedBuffer {
public:
    CKopaVideoDataBuffer(IVideoImage *image, std::uint8_t *data, std::size_t size)
        : m_image(image), m_data(data), m_size(size)
    {
        m_image->AddRef();
    }
    std::size_t GetBufferSize() override { return m_size; }
    std::uint8_t *GetBuffer() override { return m_data; }

private:
    ~CKopaVideoDataBuffer() override { m_image->Release(); }
    IVideoImage *m_image;
    std::uint8_t *m_data;
    std::size_t m_size;
};

class CKopaEmptyBuffer final : public CRefCountedBuffer {
public:
    explicit CKopaEmptyBuffer(std::size_t size) : m_size(size) {}
    std::size_t GetBufferSize() override { return m_size; }
    std::uint8_t *GetBuffer() override { return const_cast<std::uint8_t *>(ZeroBlock()); }

private:
    ~CKopaEmptyBuffer() override = default;
    std::size_t m_size;
};

// The body of a message as UTF-16LE text (an odd last byte dropped).
std::u16string BodyText(const std::vector<std::uint8_t> &message)
{
    std::u16string text;
    for (std::size_t i = kopa::kHeadBytes; i + 1 < message.size(); i += 2)
        text.push_back(static_cast<char16_t>(message[i] | (message[i + 1] << 8)));
    return text;
}

// A line that peers can make the server print for each of their connections
// or requests: the first of its kind, then one in a thousand with the count
// so far, as the pending gate's refusal line.
class CLineBudget {
public:
    // The count so far (this one included) when the line is worth printing, else 0.
    std::uint64_t Take()
    {
        const std::uint64_t n = m_count.fetch_add(1, std::memory_order_relaxed) + 1;
        return n == 1 || n % 1000 == 0 ? n : 0;
    }

private:
    std::atomic<std::uint64_t> m_count{0};
};

// Prints one such line (a printf format), with the count behind it past the first.
__attribute__((format(printf, 2, 3))) void PrintBounded(CLineBudget &budget, const char *format, ...)
{
    const std::uint64_t n = budget.Take();
    if (n == 0)
        return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n == 1)
        std::printf("%s\n", line);
    else
        std::printf("%s (%llu such lines so far, one in a thousand printed)\n", line,
                    static_cast<unsigned long long>(n));
}

CLineBudget g_noTicketLines, g_ticketFullLines, g_unreadLines, g_beforeTicketLines, g_silentLines, g_endedLines,
    g_resolutionLines, g_portLines, g_commandLines;

class CKopaCmdTask final : public ITask {
public:
    CKopaCmdTask(std::shared_ptr<CKopaLink> link, CKopaClient *client, std::vector<std::vector<std::uint8_t>> messages)
        : m_link(std::move(link)), m_client(client), m_messages(std::move(messages))
    {
        m_client->AddRef();
    }
    ~CKopaCmdTask() override { m_client->Release(); }
    void Run() override
    {
        for (const auto &message : m_messages) {
            if (!m_client->Admitted() && !Admit(message))
                return;
            if (m_client->IsData())
                continue; // a data connection's messages are consumed, never answered
            std::vector<std::uint8_t> response;
            if (!m_link->With([&](CKopaServer &server) { server.HandleCommand(message, response); })) {
                m_client->Close(); // the server stopped: nothing answers any more
                return;
            }
            if (response.size() < kopa::kHeadBytes)
                continue;
            if (!m_client->SendAnswer(response))
                return;
        }
    }

private:
    // Only the first message can get here unadmitted (the receive refuses
    // anything else before a presentation). The check asks the master: it
    // runs outside the link, so that a stop does not wait for the answer.
    bool Admit(const std::vector<std::uint8_t> &message)
    {
        CKopaServer::PresentationCheck check;
        if (!m_link->With([&](CKopaServer &server) { check = server.Check(); })) {
            m_client->Close();
            return false;
        }
        std::shared_ptr<const ViewerIdentity> viewer;
        if (Word(message.data() + 4) != kopa::kPresentTicket || !check || !(viewer = check(BodyText(message)))) {
            PrintBounded(g_noTicketLines, "kopa: a connection presented no valid session ticket; it is closed.");
            m_client->Close();
            return false;
        }
        bool counted = false;
        std::size_t held = 0;
        const bool live = m_link->With([&](CKopaServer &server) {
            counted = server.CountUnderTicket(*m_client, *viewer);
            if (!counted) {
                held = server.ConnectionsOfTicket(viewer->ticket);
                return;
            }
            m_client->Admit(viewer);
            server.LeavePending(*m_client);
        });
        if (live && !counted)
            PrintBounded(g_ticketFullLines, "kopa: the ticket of %ls holds %zu connections already; one more is closed.",
                         viewer->name.c_str(), held);
        if (!live || !counted) {
            m_client->Close();
            return false;
        }
        return true;
    }

    const std::shared_ptr<CKopaLink> m_link;
    CKopaClient *m_client;
    std::vector<std::vector<std::uint8_t>> m_messages;
};

// Asks the master again about the tickets of admitted connections (the
// server's re-check thread): a master slow to answer holds only this thread.
// Each question is asked outside the link; a stop ends the batch after the
// question under way.
class CKopaRecheckTask final : public ITask {
public:
    CKopaRecheckTask(std::shared_ptr<CKopaLink> link, std::vector<CKopaClient *> clients,
                     std::chrono::milliseconds age, std::shared_ptr<std::atomic<bool>> busy)
        : m_link(std::move(link)), m_clients(std::move(clients)), m_age(age), m_busy(std::move(busy))
    {}
    ~CKopaRecheckTask() override
    {
        for (CKopaClient *c : m_clients)
            c->Release();
        m_busy->store(false);
    }
    void Run() override
    {
        for (CKopaClient *&c : m_clients) {
            serviceauth::TicketCheck check;
            if (!m_link->With([&](CKopaServer &server) {
                    if (CKopaServer::TicketRecheck recheck = server.Recheck()) {
                        check = std::move(recheck);
                        return;
                    }
                    check = [presentation = server.Check()](const std::string &ticket) {
                        const std::string body =
                            serviceauth::CredentialBody({serviceauth::CredentialKind::Ticket, ticket});
                        return serviceauth::ViewerTicketAnswer(
                            presentation ? presentation(std::u16string(body.begin(), body.end())) : nullptr);
                    };
                }))
                return; // stopped: the server closed its connections
            if (!c->Closed() &&
                c->Admissions().Recheck(check, std::chrono::steady_clock::now(), m_age) ==
                    serviceauth::Admission::Verdict::Ended) {
                PrintBounded(g_endedLines, "kopa: the login behind a connection's session ticket ended; it is closed.");
                c->Close();
            }
        }
    }

private:
    const std::shared_ptr<CKopaLink> m_link;
    std::vector<CKopaClient *> m_clients;
    std::chrono::milliseconds m_age;
    std::shared_ptr<std::atomic<bool>> m_busy;
};

} // namespace

// ---- message cutting and video packets ----------------------------------------------

kopa::CutMessages kopa::Cut(const std::uint8_t *data, std::size_t size)
{
    CutMessages out;
    std::size_t at = 0;
    while (size - at >= kHeadBytes) {
        std::uint32_t length = Word(data + at + 12);
        const std::uint32_t code = Word(data + at + 4);
        // A 0x8209 of length 0 carries 16 bytes; any other empty message is
        // one like the others (a line for each would let a peer fill the log).
        if (length == 0 && code == 0x8209)
            length = 16;
        if (length > kMaxBodyBytes) {
            out.tooLarge = true;
            break;
        }
        if (size - at - kHeadBytes < length)
            break;
        const std::uint32_t kept = std::min(length, kMaxKeptBodyBytes);
        std::vector<std::uint8_t> message(data + at, data + at + kHeadBytes + kept);
        std::memcpy(message.data() + 12, &kept, 4);
        out.messages.push_back(std::move(message));
        at += kHeadBytes + length;
    }
    out.consumed = at;
    return out;
}

std::vector<IBuffer *> kopa::BuildVideoPackets(int windowId, IVideoImage &image)
{
    std::vector<IBuffer *> buffers;
    const VideoImageDesc *desc = image.GetDescriptor();
    const std::int32_t total = image.GetDataLength();
    std::uint8_t *data = image.GetData();
    if (!desc || total <= 0 || !data)
        return buffers;
    const std::size_t chunks = (static_cast<std::size_t>(total) + kChunkBytes - 1) / kChunkBytes;
    for (std::size_t i = 0; i < chunks; ++i) {
        const std::size_t offset = i * kChunkBytes;
        const std::size_t length = std::min(kChunkBytes, static_cast<std::size_t>(total) - offset);
        auto *head = new CKopaVideoHeadBuffer();
        std::uint8_t *h = head->head;
        const auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(h + at, &v, 4); };
        const auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(h + at, &v, 2); };
        put32(0, kPacketMarker);
        put32(4, static_cast<std::uint32_t>(kPacketBytes));
        put32(8, desc->frameNumber);
        put32(12, static_cast<std::uint32_t>(total));
        put32(16, static_cast<std::uint32_t>(windowId));
        put32(20, static_cast<std::uint32_t>(i));
        put32(24, static_cast<std::uint32_t>(length));
        put32(28, i + 1 == chunks ? 1u : 0u);
        put32(32, 0);
        put32(36, desc->keyFrame);
        put32(40, desc->partFrameNumber);
        put16(44, std::max(desc->totalWidth, desc->pixelWidth));
        put16(46, std::max(desc->totalHeight, desc->pixelHeight));
        put16(48, static_cast<std::uint16_t>(desc->reserved16 & 0xFFFF));
        put16(50, static_cast<std::uint16_t>(desc->reserved16 >> 16));
        put16(52, desc->pixelWidth);
        put16(54, desc->pixelHeight);
        buffers.push_back(head);
        buffers.push_back(new CKopaVideoDataBuffer(&image, data + offset, length));
        if (length < kChunkBytes)
            buffers.push_back(new CKopaEmptyBuffer(kChunkBytes - length));
    }
    return buffers;
}

// ---- clients ---------------------------------------------------------------------------

CKopaClient::CKopaClient(CKopaServer *server, std::shared_ptr<CCmdThreadPool> pool, int windowId, bool data,
                         std::string address)
    : CKopaClient(server ? server->Link() : nullptr, !server || server->TicketsRequired(), std::move(pool), windowId,
                  data, std::move(address))
{}

CKopaClient::CKopaClient(std::shared_ptr<CKopaLink> link, bool ticketsRequired, std::shared_ptr<CCmdThreadPool> pool,
                         int windowId, bool data, std::string address)
    : m_link(std::move(link)), m_pool(std::move(pool)), m_windowId(windowId), m_data(data),
      m_address(std::move(address))
{
    if (!m_link || !ticketsRequired)
        m_admitted = true;
    // Answers are small and each follows its request: a peer that reads
    // none of them is not kept answering into memory.
    if (!data)
        SetSendQueueLimit(kopa::kMaxUnsentAnswers, kopa::kMaxUnsentAnswerBytes);
}

CKopaClient::~CKopaClient() = default;

bool CKopaClient::SendAnswer(const std::vector<std::uint8_t> &answer)
{
    CVMemoryBuffer *buffer = CVMemoryBuffer::Create(answer.data(), answer.size());
    if (!buffer)
        return true;
    const VResult r = Send(buffer);
    buffer->Release();
    if (VResultStatus(r) != VASYNC_QUEUE_FULL)
        return true;
    PrintBounded(g_unreadLines, "kopa: a connection reads none of its answers (%zu waiting); it is closed.",
                 kopa::kMaxUnsentAnswers);
    Close();
    return false;
}

int CKopaClient::OnReceive(IBuffer *buffer)
{
    const std::uint8_t *data = buffer->GetBuffer();
    const std::size_t size = buffer->GetBufferSize();
    // Before its presentation has been checked a connection may send the
    // presentation only: anything else, or one announcing more than a
    // ticket needs, closes it at its header.
    if (!m_admitted && !m_presented && size >= kopa::kHeadBytes &&
        (Word(data + 4) != kopa::kPresentTicket || Word(data + 12) > kMaxTicketBodyBytes)) {
        PrintBounded(g_beforeTicketLines, "kopa: request 0x%x before a session ticket; the connection is closed.",
                     Word(data + 4));
        return -1;
    }
    const kopa::CutMessages cut = kopa::Cut(data, size);
    if (!cut.messages.empty())
        m_presented = true;
    // The task finds the server through the link, or finds it stopped.
    if (!cut.messages.empty() && m_pool && m_link)
        m_pool->PostThreadPoolTask(new CKopaCmdTask(m_link, this, cut.messages));
    if (cut.tooLarge)
        return -1; // the announced body is over the limit: the connection is closed
    return static_cast<int>(cut.consumed);
}

void CKopaClient::Admit(const std::shared_ptr<const ViewerIdentity> &viewer)
{
    if (viewer)
        AdmitViewerTicket(m_admission, *viewer);
    m_admitted = true;
}

void CKopaClient::OnClose()
{
    m_closed = true;
    // After the stop the server has let go of the client already.
    if (m_link)
        m_link->With([this](CKopaServer &server) {
            server.LeavePending(*this);
            server.RemoveClient(this, IsData());
        });
}

CTVKVideoImage *CKopaClient::TranscodeToH264(IVideoImage &image)
{
    const VideoImageDesc *source = image.GetDescriptor();
    const std::int32_t length = image.GetDataLength();
    if (!source || !DataLengthFits(image))
        return nullptr;
    std::unique_lock g(m_lock);
    if (!m_decoder)
        m_decoder = std::make_unique<vcodec::CDecoder>();
    if (!m_decoder->Decode(image.GetData(), length, vcodec::kCodecMjpeg))
        return nullptr;
    const int width = m_decoder->GetWidth(), height = m_decoder->GetHeight();
    const std::uint8_t *picture = m_decoder->Convert();
    if (!picture || width <= 0 || height <= 0)
        return nullptr;
    if (!m_encoder) {
        auto encoder = std::make_unique<vcodec::CH264Encoder>();
        if (!encoder->Init() || !encoder->Open(10, width, height))
            return nullptr;
        m_encoder = std::move(encoder);
    }
    vcodec::EncodedPacket packet;
    if (!m_encoder->Encode({m_forceKey, AV_PIX_FMT_YUVJ420P, picture, width, height, &packet}))
        return nullptr;
    // The source picture is shared with others: the sizes go into the copy.
    auto *out = new CTVKVideoImage();
    if (!out->SetEncodedData(packet.data, packet.length, image)) {
        out->Release();
        return nullptr;
    }
    VideoImageDesc &d = *out->GetDescriptor();
    d.pixelWidth = d.totalWidth = static_cast<std::uint16_t>(width);
    d.pixelHeight = d.totalHeight = static_cast<std::uint16_t>(height);
    d.keyFrame = packet.keyFrame ? 1 : 0;
    if (m_forceKey && packet.keyFrame)
        m_forceKey = false;
    return out;
}

std::uint64_t CKopaClient::SendImage(int flag, IVideoImage *image)
{
    if (flag != 0 || !image || !image->GetDescriptor())
        return 0;
    IVideoImage *picture = image;
    CTVKVideoImage *encoded = nullptr;
    if (image->GetDescriptor()->format == 1) {
        encoded = TranscodeToH264(*image);
        if (!encoded)
            return 0;
        picture = encoded;
    }
    const VideoImageDesc &desc = *picture->GetDescriptor();
    int bound = 0;
    if (desc.keyFrame && m_link)
        m_link->With([&](CKopaServer &server) { bound = server.KeyFrameSendValue(); });
    std::vector<IBuffer *> buffers = kopa::BuildVideoPackets(m_windowId, *picture);
    VResult result = 0;
    if (!buffers.empty()) {
        if (m_link)
            m_link->With([&](CKopaServer &server) { server.SetCodeSize(m_windowId, desc.pixelWidth, desc.pixelHeight); });
        result = Send(buffers.data(), static_cast<unsigned>(buffers.size()), static_cast<unsigned>(bound));
    }
    for (IBuffer *b : buffers)
        b->Release();
    if (encoded)
        encoded->Release();
    return result;
}

// ---- listeners -------------------------------------------------------------------------

namespace {

// A connection of a listener, made, counted and kept inside the link (a stop
// finds it in the server's sets, or its accept finds the link cut and refuses
// the connection); null when refused.
CKopaClient *AcceptClient(const std::shared_ptr<CKopaLink> &link, const std::shared_ptr<CCmdThreadPool> *pool,
                          int windowId, bool data, const char *ip)
{
    CKopaClient *accepted = nullptr;
    link->With([&](CKopaServer &server) {
        // The command port's pool checks a data connection's presentation too.
        auto *client = new CKopaClient(link, server.TicketsRequired(), pool ? *pool : server.Pool(), windowId, data,
                                       ip ? ip : "");
        server.EnterPending(*client);
        if (!server.AddClient(client, data)) {
            // The window closed meanwhile: nothing would give its place back.
            server.LeavePending(*client);
            client->Release();
            return;
        }
        accepted = client;
    });
    return accepted;
}

} // namespace

void CKopaServerListen::OnAccept(const char *ip, int, IAsyncIO **session)
{
    if (CKopaClient *client = AcceptClient(m_link, &m_pool, 0, false, ip))
        *session = client; // the library's reference
}

void CKopaDataListen::OnAccept(const char *ip, int, IAsyncIO **session)
{
    if (CKopaClient *client = AcceptClient(m_link, nullptr, m_windowId, true, ip))
        *session = client;
}

// ---- server ----------------------------------------------------------------------------

CKopaServer &CKopaServer::GetInstance()
{
    static CKopaServer instance;
    return instance;
}

CKopaServer::~CKopaServer() { Halt(false); }

int CKopaServer::Start(int port, int keyFrameSendValue, std::shared_ptr<CCmdThreadPool> pool)
{
    if (port <= 0 || !pool)
        return 0;
    return StartListening(port, keyFrameSendValue, std::move(pool));
}

int CKopaServer::StartOnAnyPort(int keyFrameSendValue, std::shared_ptr<CCmdThreadPool> pool)
{
    if (!pool)
        return 0;
    return StartListening(0, keyFrameSendValue, std::move(pool));
}

int CKopaServer::StartListening(int port, int keyFrameSendValue, std::shared_ptr<CCmdThreadPool> pool)
{
    bool serving = false;
    {
        std::lock_guard g(m_lock);
        serving = m_listener != nullptr;
    }
    if (serving)
        Stop();
    int actual = 0;
    {
        std::lock_guard g(m_lock);
        m_keyFrameSendValue = keyFrameSendValue;
        m_pool = pool;
        m_listener = new CKopaServerListen(m_link, std::move(pool));
        if (!VSucceeded(m_listener->Listen(&actual, port, "0.0.0.0", true))) {
            m_listener->Release();
            m_listener = nullptr;
            actual = 0;
        }
    }
    if (actual != 0 && !m_sweeper) {
        m_recheckPool = std::make_shared<CCmdThreadPool>();
        if (!VSucceeded(m_recheckPool->CreateThreadPool(1)))
            m_recheckPool.reset(); // re-checks then run on the command pool
        // The sweep only closes and gathers: the master is asked elsewhere.
        m_sweeper = std::make_unique<CSilenceSweeper>(SweepPeriodMs(SilenceLimitMs()), [this](auto now) {
            CloseSilentClients(now);
            ScheduleTicketRechecks(now);
        });
        m_sweeper->CreateTimer();
    }
    return actual;
}

void CKopaServer::SetPresentationCheck(PresentationCheck check)
{
    std::lock_guard g(m_checkLock);
    m_check = std::move(check);
}

CKopaServer::PresentationCheck CKopaServer::Check() const
{
    std::lock_guard g(m_checkLock);
    return m_check;
}

void CKopaServer::SetTicketRecheck(TicketRecheck recheck)
{
    std::lock_guard g(m_checkLock);
    m_recheck = std::move(recheck);
}

CKopaServer::TicketRecheck CKopaServer::Recheck() const
{
    std::lock_guard g(m_checkLock);
    return m_recheck;
}

std::shared_ptr<const ViewerIdentity> CKopaServer::CheckPresentation(const std::u16string &body) const
{
    const PresentationCheck check = Check();
    return check ? check(body) : nullptr;
}

void CKopaServer::EnterPending(CKopaClient &client)
{
    if (!TicketsRequired())
        return;
    auto &gate = m_pendingGate;
    client.SetPending(gate.Enter(client.PeerAddress(), [&gate, close = serviceauth::CloseOnGiveWay(&client)] {
        if (gate.RefusalWorthLogging())
            std::printf("kopa: closed the longest-waiting connection of its peer: too many connections of one peer, "
                        "or of all peers, have not presented a session ticket yet.\n");
        close();
    }, serviceauth::PresentedOf(&client, kopa::kHeadBytes)));
}

void CKopaServer::LeavePending(CKopaClient &client)
{
    if (const std::uint64_t place = client.TakePending())
        m_pendingGate.Leave(place);
}

std::vector<CKopaClient *> CKopaServer::AdmittedClients(std::chrono::steady_clock::time_point now, bool dueOnly) const
{
    const std::chrono::milliseconds age(m_recheckAgeMs.load());
    std::vector<CKopaClient *> admitted;
    std::lock_guard g(m_lock);
    for (const std::set<CKopaClient *> *set : {&m_commandClients, &m_dataClients})
        for (CKopaClient *c : *set)
            if (!c->Closed() && (dueOnly ? c->Admissions().RecheckDue(now, age) : c->Admissions().Admitted())) {
                c->AddRef();
                admitted.push_back(c);
            }
    return admitted;
}

std::size_t CKopaServer::ScheduleTicketRechecks(std::chrono::steady_clock::time_point now)
{
    if (!TicketsRequired() || m_recheckBusy->exchange(true))
        return 0; // the batch under way goes on; what is due waits for the next sweep
    std::vector<CKopaClient *> due = AdmittedClients(now, true);
    const std::size_t count = due.size();
    if (due.empty()) {
        m_recheckBusy->store(false);
        return 0;
    }
    std::shared_ptr<CCmdThreadPool> pool = m_recheckPool ? m_recheckPool : Pool();
    auto *task = new CKopaRecheckTask(Link(), std::move(due), std::chrono::milliseconds(m_recheckAgeMs.load()),
                                      m_recheckBusy);
    // A pool that cannot take it deletes it: its references and the busy mark go back.
    if (!pool || !VSucceeded(pool->PostThreadPoolTask(task)))
        return 0;
    return count;
}

std::shared_ptr<CCmdThreadPool> CKopaServer::Pool() const
{
    std::lock_guard g(m_lock);
    return m_pool;
}

std::shared_ptr<CKopaLink> CKopaServer::Link() const
{
    std::lock_guard g(m_lock);
    return m_link;
}

std::size_t CKopaServer::CloseSilentClients(std::chrono::steady_clock::time_point now)
{
    if (!TicketsRequired())
        return 0;
    // Shorter while many connections wait.
    const auto limit = m_pendingGate.WaitNow(std::chrono::milliseconds(SilenceLimitMs()));
    std::vector<CKopaClient *> silent;
    {
        std::lock_guard g(m_lock);
        for (const std::set<CKopaClient *> *set : {&m_commandClients, &m_dataClients})
            for (CKopaClient *c : *set)
                if (!c->Closed() && !c->Admitted() && now - c->AcceptedAt() > limit) {
                    c->AddRef();
                    silent.push_back(c);
                }
    }
    for (CKopaClient *c : silent) {
        PrintBounded(g_silentLines, "kopa: a connection presented no session ticket within %lld ms; it is closed.",
                     static_cast<long long>(limit.count()));
        c->Close();
        c->Release();
    }
    return silent.size();
}

void CKopaServer::Stop() { Halt(true); }

void CKopaServer::Halt(bool again)
{
    // First the link: once it is cut no callback reaches the server, and
    // those inside it have returned, so what is gathered below is all there
    // is. A sweep's re-check batch handed over meanwhile finds it cut.
    const std::shared_ptr<CKopaLink> link = Link();
    link->Cut();
    m_sweeper.reset(); // waits for a sweep running now
    // Waits for the re-check under way, which ends after its question.
    if (m_recheckPool) {
        m_recheckPool->DestroyThreadPool();
        m_recheckPool.reset();
    }
    std::vector<CVSocketIO *> toClose;
    std::vector<CKopaClient *> clients;
    std::map<int, std::vector<std::shared_ptr<CVideoReceiver<CKopaClient>>>> receivers;
    {
        std::lock_guard g(m_lock);
        for (auto &[id, listener] : m_dataListeners)
            if (listener)
                toClose.push_back(listener);
        m_dataListeners.clear();
        m_codeSizes.clear();
        if (m_listener)
            toClose.push_back(m_listener);
        m_listener = nullptr;
        m_pool.reset();
        clients.assign(m_commandClients.begin(), m_commandClients.end());
        clients.insert(clients.end(), m_dataClients.begin(), m_dataClients.end());
        m_commandClients.clear();
        m_dataClients.clear();
        m_ticketConnections.clear(); // the clients no longer reach the server
        receivers.swap(m_receivers);
    }
    for (CVSocketIO *s : toClose) {
        s->Close();
        s->Release();
    }
    receivers.clear();
    for (CKopaClient *c : clients) {
        LeavePending(*c); // its close callback no longer reaches the server
        c->Close();
        c->Release();
    }
    if (again) {
        // The next start's listeners and clients, and windows opened before
        // it, reach the server through a link of their own.
        std::lock_guard g(m_lock);
        m_link = std::make_shared<CKopaLink>(this);
    }
}

void CKopaServer::ForgetWindow(int windowId, std::vector<CVSocketIO *> &toClose,
                               std::vector<std::shared_ptr<IVideoImageReceiver>> &toDrop)
{
    if (auto it = m_dataListeners.find(windowId); it != m_dataListeners.end()) {
        // Its accept under way, if any, finds the window gone and refuses.
        if (it->second)
            toClose.push_back(it->second);
        m_dataListeners.erase(it);
    }
    if (auto it = m_receivers.find(windowId); it != m_receivers.end()) {
        toDrop.insert(toDrop.end(), it->second.begin(), it->second.end());
        m_receivers.erase(it);
    }
}

void CKopaServer::OpenSignal(int windowId, bool quiet)
{
    std::vector<CVSocketIO *> toClose;
    std::vector<std::shared_ptr<IVideoImageReceiver>> toDrop;
    {
        std::lock_guard g(m_lock);
        ForgetWindow(windowId, toClose, toDrop);
        m_dataListeners[windowId] = new CKopaDataListen(m_link, windowId);
        m_codeSizes[windowId] = {-1, -1};
    }
    for (CVSocketIO *s : toClose) {
        s->Close();
        s->Release();
    }
    if (!quiet)
        std::printf("Open signal occured. wndid = %d\n", windowId);
}

void CKopaServer::StopSignal(int windowId, bool quiet)
{
    std::vector<CVSocketIO *> toClose;
    std::vector<std::shared_ptr<IVideoImageReceiver>> toDrop;
    std::size_t left = 0;
    {
        std::lock_guard g(m_lock);
        ForgetWindow(windowId, toClose, toDrop);
        m_codeSizes.erase(windowId);
        left = m_dataListeners.size();
    }
    for (CVSocketIO *s : toClose) {
        s->Close();
        s->Release();
    }
    if (!quiet)
        std::printf("StopSignal occured.m_mapDataListen.size()=%zu\n", left);
}

std::uint16_t CKopaServer::GetPort(int windowId)
{
    std::size_t windows = 0;
    std::uint16_t port = 0;
    {
        std::lock_guard g(m_lock);
        windows = m_dataListeners.size();
        auto it = m_dataListeners.find(windowId);
        if (it != m_dataListeners.end()) {
            if (!it->second)
                it->second = new CKopaDataListen(m_link, windowId);
            if (it->second->port == 0) {
                int actual = 0;
                if (VSucceeded(it->second->Listen(&actual, 0, nullptr, true)))
                    it->second->port = actual;
            }
            port = static_cast<std::uint16_t>(it->second->port);
        }
    }
    // Printed outside the lock: stdout may block, and every call of the
    // server's connections would wait behind it.
    PrintBounded(g_portLines, "GetPort() wndId = %d, m_mapDataListen.size() = %zu", windowId, windows);
    return port;
}

void CKopaServer::SetCodeSize(int windowId, int width, int height)
{
    std::lock_guard g(m_lock);
    m_codeSizes[windowId] = {width, height};
}

int CKopaServer::KeyFrameSendValue() const
{
    std::lock_guard g(m_lock);
    return m_keyFrameSendValue;
}

bool CKopaServer::AddClient(CKopaClient *client, bool data)
{
    if (!client)
        return false;
    bool kept = false;
    {
        std::lock_guard g(m_lock);
        if (!data) {
            kept = m_commandClients.insert(client).second;
        } else if (m_dataListeners.count(client->WindowId())) {
            kept = m_dataClients.insert(client).second;
            if (kept)
                m_receivers[client->WindowId()].push_back(std::make_shared<CVideoReceiver<CKopaClient>>(client));
        }
    }
    if (kept)
        client->AddRef(); // the set's reference
    return kept;
}

bool CKopaServer::CountUnderTicket(CKopaClient &client, const ViewerIdentity &viewer)
{
    std::lock_guard g(m_lock);
    if (client.Closed())
        return false; // its close came first: nothing would give the count back
    if (!client.CountedTicket().empty())
        return true;
    std::size_t &held = m_ticketConnections[viewer.ticket];
    if (held >= m_connectionsPerTicket.load()) {
        if (held == 0)
            m_ticketConnections.erase(viewer.ticket);
        return false;
    }
    ++held;
    client.CountedTicket() = viewer.ticket;
    return true;
}

std::size_t CKopaServer::ConnectionsOfTicket(const std::wstring &ticket) const
{
    std::lock_guard g(m_lock);
    auto it = m_ticketConnections.find(ticket);
    return it == m_ticketConnections.end() ? 0 : it->second;
}

void CKopaServer::RemoveClient(CKopaClient *client, bool data)
{
    bool removed = false;
    std::vector<std::shared_ptr<CVideoReceiver<CKopaClient>>> dropped;
    {
        std::lock_guard g(m_lock);
        if (std::wstring &ticket = client->CountedTicket(); !ticket.empty()) {
            if (auto it = m_ticketConnections.find(ticket); it != m_ticketConnections.end() && --it->second == 0)
                m_ticketConnections.erase(it);
            ticket.clear();
        }
        removed = (data ? m_dataClients.erase(client) : m_commandClients.erase(client)) > 0;
        if (data) {
            if (auto it = m_receivers.find(client->WindowId()); it != m_receivers.end()) {
                auto &list = it->second;
                for (auto r = list.begin(); r != list.end();)
                    if ((*r)->GetClient() == client) {
                        dropped.push_back(*r);
                        r = list.erase(r);
                    } else {
                        ++r;
                    }
            }
        }
    }
    dropped.clear();
    if (removed)
        client->Release();
}

int CKopaServer::DeliverImage(int windowId, IVideoImage *image)
{
    std::vector<std::shared_ptr<CVideoReceiver<CKopaClient>>> receivers;
    {
        std::lock_guard g(m_lock);
        if (auto it = m_receivers.find(windowId); it != m_receivers.end())
            receivers = it->second;
    }
    int reached = 0;
    for (const auto &r : receivers) {
        // A connection still to present its ticket gets nothing yet.
        if (r->GetClient() && !r->GetClient()->Closed() && !r->GetClient()->Admitted())
            continue;
        if (r->IsAlive()) {
            // A failed send leaves the connection to the network layer.
            reached += r->OnImage(0, image) == 0 ? 1 : 0;
            continue;
        }
        std::lock_guard g(m_lock);
        if (auto it = m_receivers.find(windowId); it != m_receivers.end())
            it->second.erase(std::remove(it->second.begin(), it->second.end(), r), it->second.end());
    }
    return reached;
}

std::size_t CKopaServer::OpenDataClientCount() const
{
    std::lock_guard g(m_lock);
    return static_cast<std::size_t>(
        std::count_if(m_dataClients.begin(), m_dataClients.end(), [](CKopaClient *c) { return c->IsOpen(); }));
}

std::size_t CKopaServer::CommandClientCount() const
{
    std::lock_guard g(m_lock);
    return m_commandClients.size();
}

std::size_t CKopaServer::DataClientCount() const
{
    std::lock_guard g(m_lock);
    return m_dataClients.size();
}

namespace {
// Answer results besides 0 (done): a request the server does not serve
// (a stream kind above 1, an unknown command) and a window that is not open.
constexpr std::uint32_t kNotServed = 1;
constexpr std::uint32_t kNoSuchWindow = 0x1000;
} // namespace

void CKopaServer::HandleCommand(const std::vector<std::uint8_t> &message, std::vector<std::uint8_t> &response)
{
    response.clear();
    if (message.size() < kopa::kHeadBytes)
        return;
    response = message;
    const std::uint32_t code = Word(message.data() + 4);
    std::uint32_t result = 0;
    switch (code) {
    case 0x8201: {
        const int windowId = GetField<std::int32_t>(message, 20, -1);
        const std::uint8_t kind = GetField<std::uint8_t>(message, 24, 0);
        if (kind > 1) {
            result = kNotServed;
            break;
        }
        std::pair<int, int> size{0, 0};
        bool known = false;
        {
            std::lock_guard g(m_lock);
            if (auto it = m_codeSizes.find(windowId); it != m_codeSizes.end()) {
                size = it->second;
                known = true;
            }
        }
        if (known) {
            PutField(response, 26, static_cast<std::int16_t>(size.first));
            PutField(response, 28, static_cast<std::int16_t>(size.second));
            PrintBounded(g_resolutionLines, "Requested resolution: KOPA_CODE_WIDTH = %d, KOPA_CODE_HEIGHT = %d",
                         size.first, size.second);
        } else {
            // No such window: no size, and the answer says so.
            PutField(response, 26, std::int32_t{0});
            result = kNoSuchWindow;
        }
        break;
    }
    case 0x8203: {
        const std::uint16_t port = GetPort(GetField<std::int32_t>(message, 20, -1));
        PutField(response, 89, port);
        if (port == 0)
            result = kNoSuchWindow;
        break;
    }
    case 0x8207:
    case 0x8209: break;
    // The ticket was checked when the connection was admitted.
    case kopa::kPresentTicket: break;
    case 0x8211:
        PrintBounded(g_commandLines, "receive command: 0x%x", code);
        PutField(response, 20, std::int32_t{1});
        PutField(response, 25, std::uint16_t{30});
        break;
    default:
        // A command this server does not know: nothing was done.
        result = kNotServed;
        break;
    }
    // Every answer's code is the request's plus one, but 0x8209's is 0x8210.
    PutField(response, 4, code == 0x8209 ? 0x8210u : code + 1);
    PutField(response, 16, result);
    PutField(response, 12, static_cast<std::uint32_t>(response.size() - kopa::kHeadBytes));
}

} // namespace vps
