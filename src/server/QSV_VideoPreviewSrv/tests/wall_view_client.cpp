// The wall-view test client (see wall_view_client.h).
#include "wall_view_client.h"
#include "echo_card_sim.h"

#include <QCL_CommonHelper/StringUtil.h>

#include <opencv2/imgcodecs.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace pvtest {

namespace {
// The four bytes are copied in host order, so the offset need not be aligned. The caller checks
// first that the string reaches at + 4.
std::uint32_t Word(const std::string &s, std::size_t at)
{
    std::uint32_t v = 0;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}
void PutWord(std::string &s, std::uint32_t v) { s.append(reinterpret_cast<const char *>(&v), 4); }
// The first four bytes of an echo frame in the order they arrive. Consume compares them before it
// takes the data for a packet header.
const char kMarker[4] = {0x77, 0x66, 0x55, 0x44};

// Writes two bytes per UTF-16 unit, low byte first whatever the host's byte order: "A" gives 0x41
// 0x00.
std::string Utf16Le(const std::wstring &text)
{
    const std::u16string u = shared::WideToU16String(text);
    std::string out;
    for (char16_t c : u) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}
// Takes the bytes in pairs and drops an odd last one, so five bytes give two units. The casts to
// uint8_t keep a byte from 0x80 up from sign-extending into the other half of the unit.
std::wstring FromUtf16Le(const std::string &bytes)
{
    std::u16string u;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        u.push_back(static_cast<char16_t>(std::uint8_t(bytes[i]) | (std::uint8_t(bytes[i + 1]) << 8)));
    return shared::U16StringToWide(u);
}
} // namespace

std::wstring WirePacket::BodyText() const { return FromUtf16Le(body); }

// A frame without picture bytes gives an empty Mat and never reaches the decoder.
cv::Mat EchoFrame::Decode() const
{
    if (jpeg.empty())
        return {};
    return cv::imdecode(jpeg, cv::IMREAD_COLOR);
}

WallViewClient::~WallViewClient() { Close(); }

// Tries again every 50 ms until the deadline, so a test may call it before the server listens. The
// deadline covers the TCP connect only: the ticket's answer gets at least 20 seconds of its own,
// so the call can last longer than timeoutMs.
bool WallViewClient::Connect(int port, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // The descriptor and both flags are set before the thread starts, because ReadLoop
            // uses them at once. After an earlier Close both flags are still true, and a left-over
            // m_stop would end the new loop before its first read.
            m_fd = fd;
            m_stop = false;
            m_closed = false;
            m_reader = std::thread([this] { ReadLoop(); });
            // The ticket goes out only now because its answer reaches PresentTicket through the
            // reader thread.
            const std::wstring ticket = DefaultTicket();
            return ticket.empty() || PresentTicket(ticket, std::max(timeoutMs, 20000));
        }
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The order matters: shutdown wakes a reader that sits in poll, join waits for it, and only then
// is the descriptor closed, so the reader never polls a number the system has given to another
// socket. A second call finds no descriptor and no thread and does nothing. Packets and echoes
// already received stay readable.
void WallViewClient::Close()
{
    m_stop = true;
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
    if (m_reader.joinable())
        m_reader.join();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool WallViewClient::SendRaw(const std::string &bytes)
{
    // send may take only part of the bytes, so the loop goes on from where it stopped.
    // MSG_NOSIGNAL makes a connection closed by the peer an error return here instead of a SIGPIPE
    // that would end the test process.
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::string WallViewClient::Packet(std::uint32_t marker, std::uint32_t requestId, std::uint32_t code,
                                   const std::wstring &body)
{
    // The header is nine words, 36 bytes, and the last one is the body length in bytes, not
    // characters: a body of 10 ASCII characters gives length 20 and a packet of 56 bytes. Consume
    // reads the same layout.
    const std::string b = Utf16Le(body);
    std::string out;
    PutWord(out, marker);
    PutWord(out, requestId);
    PutWord(out, code);
    for (int i = 0; i < 5; ++i)
        PutWord(out, 0);
    PutWord(out, static_cast<std::uint32_t>(b.size()));
    return out + b;
}

std::uint32_t WallViewClient::StartEcho(const std::wstring &oid, const std::wstring &info)
{
    // The texts go into the XML as they are, so the caller escapes markup characters. The id comes
    // back whether or not the send worked; match it with WaitReply.
    const std::uint32_t id = m_nextId++;
    SendRaw(Packet(0x8877, id, 0x8001,
                   L"<request version=\"1\"><record><oid>" + oid + L"</oid><info>" + info + L"</info></record></request>"));
    return id;
}

namespace {
std::mutex g_ticketLock;
std::wstring g_defaultTicket;
} // namespace

void WallViewClient::SetDefaultTicket(const std::wstring &ticket)
{
    std::lock_guard g(g_ticketLock);
    g_defaultTicket = ticket;
}

std::wstring WallViewClient::DefaultTicket()
{
    std::lock_guard g(g_ticketLock);
    return g_defaultTicket;
}

std::wstring WallViewClient::LoginToMaster(int masterPort, const std::wstring &user, const std::wstring &password,
                                           int timeoutMs)
{
    // Connect would present the default ticket to the master, so it is set aside for the connect.
    // It is put back before the result is looked at, so a failed connect does not lose it.
    const std::wstring kept = DefaultTicket();
    SetDefaultTicket(L"");
    const bool connected = Connect(masterPort, timeoutMs);
    SetDefaultTicket(kept);
    if (!connected)
        return {};
    const auto escaped = [](const std::wstring &text) {
        std::wstring out;
        for (wchar_t c : text)
            out += c == L'<' ? L"&lt;" : c == L'&' ? L"&amp;" : std::wstring(1, c);
        return out;
    };
    const std::uint32_t id = m_nextId++;
    if (!SendRaw(Packet(0x8877, id, 0x1002,
                        L"<request version=\"1\"><name>" + escaped(user) + L"</name><pwd>" + escaped(password) +
                            L"</pwd><User-Agent>preview_frames</User-Agent></request>")))
        return {};
    WirePacket reply;
    if (!WaitReply(id, reply, timeoutMs))
        return {};
    const std::wstring text = reply.BodyText();
    const auto open = text.find(L"<ticket>"), close = text.find(L"</ticket>");
    // A reply without a ticket element, such as a refusal, gives an empty result. The order check
    // keeps the length below from wrapping; the 8 is the length of the opening tag.
    if (open == std::wstring::npos || close == std::wstring::npos || close < open)
        return {};
    return text.substr(open + 8, close - open - 8);
}

bool WallViewClient::PresentTicket(const std::wstring &ticket, int timeoutMs)
{
    const std::uint32_t id = m_nextId++;
    if (!SendRaw(Packet(0x8877, id, 0xA0C1, L"<request version=\"1\"><ticket>" + ticket + L"</ticket></request>")))
        return false;
    WirePacket reply;
    if (!WaitPacket([&](const WirePacket &p) { return p.words[1] == id || Closed(); }, reply, timeoutMs))
        return false;
    // The id is compared again because, once the connection is closed, the predicate above takes
    // the first packet whatever its id. Success is the status 0x1000100000000, which stands in the
    // reply in decimal as 281479271677952.
    return reply.words[1] == id && reply.BodyText().find(L"<status>" + std::to_wstring(0x1000100000000ull) +
                                                         L"</status>") != std::wstring::npos;
}

std::uint32_t WallViewClient::Pull(const std::vector<std::wstring> &ids)
{
    const std::uint32_t id = m_nextId++;
    std::wstring body = L"<request version=\"1\"><record>";
    for (const auto &i : ids)
        body += L"<item>" + i + L"</item>";
    body += L"</record></request>";
    SendRaw(Packet(0x8877, id, 0x90001, body));
    return id;
}

void WallViewClient::ReadLoop()
{
    char buf[65536];
    while (!m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        // The 50 ms limit lets the loop look at m_stop even when nothing arrives.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        // Taken only after recv, so waiting threads are not locked out while the reader waits for
        // data. The lock covers m_pending and both lists, which the Wait methods read from other
        // threads.
        std::lock_guard g(m_lock);
        m_pending.append(buf, static_cast<std::size_t>(n));
        Consume();
        m_cv.notify_all();
    }
    // Reached when the peer closes, when recv fails and when Close stops the loop. Waiters are
    // woken once more so that WaitPacket and WaitClosed see the flag.
    m_closed = true;
    m_cv.notify_all();
}

// Called with m_lock held. One read can hold several messages or end inside one, so the loop takes
// whole messages off the front of m_pending and leaves an incomplete one there until more bytes
// come.
void WallViewClient::Consume()
{
    for (;;) {
        if (m_pending.size() >= 4 && std::memcmp(m_pending.data(), kMarker, 4) == 0) {
            if (m_pending.size() < 8)
                return;
            // An echo frame is the marker, the id's byte length, the id, the JPEG's byte length
            // and the JPEG. With a 10-byte id and a 1000-byte picture, the second length is at
            // offset 18, the picture starts at 22 and the frame takes 1022 bytes.
            const std::uint32_t n = Word(m_pending, 4);
            if (m_pending.size() < 12 + std::size_t(n))
                return;
            const std::uint32_t m = Word(m_pending, 8 + n);
            if (m_pending.size() < 12 + std::size_t(n) + m)
                return;
            EchoFrame f;
            f.id = FromUtf16Le(m_pending.substr(8, n));
            f.jpeg.assign(m_pending.begin() + 12 + n, m_pending.begin() + 12 + n + m);
            f.totalBytes = 12 + std::size_t(n) + m;
            m_echoes.push_back(std::move(f));
            m_pending.erase(0, 12 + std::size_t(n) + m);
            continue;
        }
        // Fewer than four bytes also end here, so a marker that is only partly in is not read as a
        // packet header.
        if (m_pending.size() < 36)
            return;
        const std::uint32_t len = Word(m_pending, 32);
        if (m_pending.size() < 36 + std::size_t(len))
            return;
        WirePacket p;
        for (int i = 0; i < 9; ++i)
            p.words[i] = Word(m_pending, std::size_t(i) * 4);
        p.body = m_pending.substr(36, len);
        m_packets.push_back(std::move(p));
        m_pending.erase(0, 36 + std::size_t(len));
    }
}

bool WallViewClient::WaitPacket(const std::function<bool(const WirePacket &)> &pred, WirePacket &out, int timeoutMs)
{
    // The predicate runs with m_lock held, so it must not call a method that takes that lock, such
    // as Packets. The list is searched before the first wait, so a packet that came earlier
    // matches at once; packets that do not match stay for other waits.
    std::unique_lock g(m_lock);
    bool found = false;
    m_cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] {
        for (auto it = m_packets.begin(); it != m_packets.end(); ++it)
            if (pred(*it)) {
                out = *it;
                m_packets.erase(it);
                found = true;
                return true;
            }
        return m_closed.load(); // nothing more can come
    });
    return found;
}

bool WallViewClient::WaitReply(std::uint32_t requestId, WirePacket &out, int timeoutMs)
{
    // The marker is compared too, so a packet of another kind whose second word happens to equal
    // the id stays in the list.
    return WaitPacket([&](const WirePacket &p) { return p.words[1] == requestId && p.words[0] == 0x8877; }, out,
                      timeoutMs);
}

bool WallViewClient::WaitEcho(const std::function<bool(const EchoFrame &)> &pred, EchoFrame &out, int timeoutMs)
{
    // Frames that came before the call count as well, so a test that wants a new one calls
    // ClearEchoes first. Unlike WaitPacket, a closed connection does not end this wait early.
    std::unique_lock g(m_lock);
    bool found = false;
    m_cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] {
        for (const auto &e : m_echoes)
            if (pred(e)) {
                out = e;
                found = true;
                return true;
            }
        return false;
    });
    return found;
}

bool WallViewClient::WaitEchoPicture(const std::wstring &id, int width, int height, const cv::Scalar &colour,
                                     int timeoutMs, double tolerance)
{
    EchoFrame f;
    return WaitEcho(
        [&](const EchoFrame &e) {
            // The id is compared first because decoding is costly and runs under m_lock, which
            // holds up the reader. A frame that does not decode has size 0 by 0 and fails the size
            // test before its colour is taken.
            if (e.id != id)
                return false;
            const cv::Mat m = e.Decode();
            return m.cols == width && m.rows == height && SameColour(MeanColour(m), colour, tolerance);
        },
        f, timeoutMs);
}

std::vector<WirePacket> WallViewClient::Packets() const
{
    std::lock_guard g(m_lock);
    return m_packets;
}

std::vector<EchoFrame> WallViewClient::Echoes() const
{
    std::lock_guard g(m_lock);
    return m_echoes;
}

std::size_t WallViewClient::EchoCount() const
{
    std::lock_guard g(m_lock);
    return m_echoes.size();
}

void WallViewClient::ClearEchoes()
{
    std::lock_guard g(m_lock);
    m_echoes.clear();
}

bool WallViewClient::WaitClosed(int timeoutMs)
{
    // Also true after this side's own Close. A client that never connected waits the whole time
    // and gives false.
    std::unique_lock g(m_lock);
    return m_cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return m_closed.load(); });
}

} // namespace pvtest
