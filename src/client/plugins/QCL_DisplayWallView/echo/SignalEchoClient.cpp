// The signal echo client and its frame cutter (see SignalEchoClient.h).
#include "SignalEchoClient.h"

#include "../ImageConvert.h"

#include <QCL_CommonHelper/StringUtil.h>

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>

namespace wallview {

namespace {

// Turns the echo connection's byte stream into the newest picture per signal and builds the
// requests that go the other way. The decoder thread takes received chunks, appends them to its
// own frame cutter and passes each complete frame to StoreFrame, which decodes it and wakes
// WaitImages. A signal needs an entry in the image map before its frames are stored;
// SendEchoRequest makes one. The map, the updated set and the last decoded id share one lock,
// while the ticket and the decoder's sleep have their own.
std::uint32_t ReadU32(const std::uint8_t *p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Writes the low byte first whatever the host's byte order: 0x8877 becomes 77 88 00 00.
void PutU32(std::vector<std::uint8_t> &out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutU16Text(std::vector<std::uint8_t> &out, const std::u16string &text)
{
    for (char16_t c : text) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
}

} // namespace

// ---- Frame cutter ------------------------------------------------------------------------------

CEchoFrameCutter::CEchoFrameCutter(std::size_t maxPictureBytes) : m_maxPicture(maxPictureBytes)
{
    m_buffer.reserve(81920);
}

void CEchoFrameCutter::Append(const std::uint8_t *data, std::size_t size)
{
    if (size)
        m_buffer.insert(m_buffer.end(), data, data + size);
}

std::size_t CEchoFrameCutter::FindMarker(std::size_t from) const
{
    const auto it = std::search(m_buffer.begin() + static_cast<std::ptrdiff_t>(std::min(from, m_buffer.size())),
                                m_buffer.end(), std::begin(kMarker), std::end(kMarker));
    return it == m_buffer.end() ? std::string::npos : static_cast<std::size_t>(it - m_buffer.begin());
}

// Searches backwards and leaves out offset 0, so a marker there counts as none. Next relies on
// this to tell a single long frame still arriving from a backlog with a later marker.
std::size_t CEchoFrameCutter::FindLastMarker() const
{
    if (m_buffer.size() < 4)
        return std::string::npos;
    for (std::size_t i = m_buffer.size() - 4; i > 0; --i)
        if (std::memcmp(m_buffer.data() + i, kMarker, 4) == 0)
            return i;
    return std::string::npos;
}

// Reads a frame whose id length stands at `body`. With the marker at 0, body 4, a 2-byte id and 10
// picture bytes, the picture starts at 4 + 4 + 2 + 4 = 14 and the frame ends at 24. None leaves
// the buffer untouched, so the same frame is tried again when more bytes have come.
CEchoFrameCutter::Cut CEchoFrameCutter::ParseAt(std::size_t markerAt, std::size_t body, std::wstring &id,
                                                std::vector<std::uint8_t> &picture)
{
    // The offsets are summed in 64 bits, so a 32-bit length from the stream cannot wrap them.
    const std::uint64_t size = m_buffer.size();
    // A bad frame loses its marker only: the search goes on after it.
    auto skipMarker = [&] {
        // npos means that the caller has already cut the marker away, so nothing more is erased.
        const std::size_t cut = markerAt == std::string::npos ? 0 : markerAt + 4;
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(cut, size)));
        return Cut::Skipped;
    };
    if (body + 4 > size)
        return Cut::None;
    const std::uint64_t idBytes = ReadU32(m_buffer.data() + body);
    if (idBytes > kMaxIdBytes)
        return skipMarker();
    const std::uint64_t pictureAt = body + 4 + idBytes + 4;
    if (pictureAt > size)
        return Cut::None;
    // The length word is the last four bytes before pictureAt. It is checked against the limit
    // before the wait for the whole picture; otherwise an oversized frame would be waited for.
    const std::uint64_t pictureBytes = ReadU32(m_buffer.data() + pictureAt - 4);
    if (pictureBytes > m_maxPicture)
        return skipMarker();
    const std::uint64_t end = pictureAt + pictureBytes;
    if (end > size)
        return Cut::None;
    // Two bytes make one character, low byte first.
    std::u16string text(static_cast<std::size_t>(idBytes / 2), u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(m_buffer[body + 4 + 2 * i] | m_buffer[body + 5 + 2 * i] << 8);
    id = shared::U16StringToWide(text);
    picture.assign(m_buffer.begin() + static_cast<std::ptrdiff_t>(pictureAt),
                   m_buffer.begin() + static_cast<std::ptrdiff_t>(end));
    // The bytes before the marker go with the frame.
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(end));
    return Cut::Frame;
}

CEchoFrameCutter::Cut CEchoFrameCutter::Next(std::wstring &id, std::vector<std::uint8_t> &picture)
{
    // This holds on each call, so what remains after a cut frame also waits until 5120 bytes are
    // together.
    if (m_buffer.size() < kThreshold)
        return Cut::None;
    const std::size_t first = FindMarker(0);
    if (first != std::string::npos) {
        // A bad front frame returns Skipped from here, and the caller's next call searches from
        // the bytes behind its marker.
        const Cut c = ParseAt(first, first + 4, id, picture);
        if (c != Cut::None)
            return c;
    }
    if (m_buffer.size() < kResyncBytes)
        return Cut::None;
    // A backlog without a complete frame at its front: keep what follows the
    // last marker (not one at the very start, which is the frame that never
    // completes).
    const std::size_t last = FindLastMarker();
    if (last == std::string::npos) {
        // A picture larger than kResyncBytes (102400) gets here while it is arriving and must be
        // left whole.
        if (first == 0)
            return Cut::None; // one frame under way, bounded by the limits
        // No marker at all: only a marker's first bytes may be worth keeping.
        m_buffer.erase(m_buffer.begin(), m_buffer.end() - 3);
        return Cut::Skipped;
    }
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(last + 4));
    // The marker has just been erased, so the body starts at offset 0 and ParseAt gets npos for
    // the marker.
    const Cut c = ParseAt(std::string::npos, 0, id, picture);
    // Bytes were dropped even if the body is incomplete, so None would be the wrong answer.
    return c == Cut::None ? Cut::Skipped : c;
}

// Writes the layout that ParseAt reads. An id of one character with 3 picture bytes gives 4 + 4 +
// 2 + 4 + 3 = 17 bytes.
std::vector<std::uint8_t> CEchoFrameCutter::BuildFrame(const std::wstring &id, const std::vector<std::uint8_t> &picture)
{
    std::vector<std::uint8_t> out(std::begin(kMarker), std::end(kMarker));
    const std::u16string text = shared::WideToU16String(id);
    PutU32(out, static_cast<std::uint32_t>(text.size() * 2));
    PutU16Text(out, text);
    PutU32(out, static_cast<std::uint32_t>(picture.size()));
    out.insert(out.end(), picture.begin(), picture.end());
    return out;
}

// ---- Client --------------------------------------------------------------------------------------

CSignalEchoClient::CSignalEchoClient(std::size_t maxPictureBytes)
    : CTcpClientBase(kChunkBytes, kQueueChunks, kError), m_maxPicture(maxPictureBytes)
{
    // Started in the constructor body, when the members that the loop uses have been initialised.
    m_decoder = std::thread([this] { DecoderLoop(); });
}

CSignalEchoClient::~CSignalEchoClient()
{
    m_echo = false;
    {
        // The flag changes under the lock that the decoder's nap holds while testing it; without
        // that, the notification could fall between test and sleep and be missed.
        std::lock_guard g(m_wakeLock);
        m_running = false;
    }
    m_wake.notify_all();
    if (m_decoder.joinable())
        m_decoder.join();
    // Runs after the decoder is joined, so the loop no longer takes chunks from the base, and
    // before the members used by the connection callbacks are destroyed.
    EndConnection();
}

const wchar_t *CSignalEchoClient::StatusWord(int state)
{
    switch (state) {
    case kDisconnected:
        return L"disconnect";
    case kConnecting:
        return L"connecting";
    case kConnected:
        return L"connected";
    case kError:
        return L"error";
    default:
        return L"unknown";
    }
}

namespace {
// One request frame of the document.
std::vector<std::uint8_t> RequestFrame(std::uint32_t sequence, std::uint32_t code, const pugi::xml_document &doc)
{
    std::ostringstream text;
    doc.save(text, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    const std::u16string body = shared::UTF8ToU16String(text.str());

    std::vector<std::uint8_t> out;
    out.reserve(36 + body.size() * 2);
    PutU32(out, 0x8877);
    PutU32(out, 0x5566 + sequence);
    PutU32(out, code);
    for (int i = 0; i < 5; ++i)
        PutU32(out, 0);
    PutU32(out, static_cast<std::uint32_t>(body.size() * 2));
    PutU16Text(out, body);
    return out;
}
} // namespace

std::vector<std::uint8_t> CSignalEchoClient::BuildRequest(std::uint32_t sequence, const std::wstring &signalId,
                                                          const std::wstring &info)
{
    pugi::xml_document doc;
    pugi::xml_node request = doc.append_child("request");
    request.append_attribute("version") = "1";
    pugi::xml_node record = request.append_child("record");
    record.append_child("oid").text().set(shared::UTF16ToUTF8(signalId).c_str());
    record.append_child("info").text().set(shared::UTF16ToUTF8(info).c_str());
    return RequestFrame(sequence, 0x8001, doc);
}

std::vector<std::uint8_t> CSignalEchoClient::BuildTicketRequest(std::uint32_t sequence, const std::wstring &ticket)
{
    pugi::xml_document doc;
    pugi::xml_node request = doc.append_child("request");
    request.append_attribute("version") = "1";
    request.append_child("ticket").text().set(shared::UTF16ToUTF8(ticket).c_str());
    return RequestFrame(sequence, 0xA0C1, doc);
}

std::vector<std::uint8_t> CSignalEchoClient::BuildPullRequest(std::uint32_t sequence, const std::vector<std::wstring> &ids)
{
    pugi::xml_document doc;
    pugi::xml_node request = doc.append_child("request");
    request.append_attribute("version") = "1";
    pugi::xml_node record = request.append_child("record");
    for (const std::wstring &id : ids)
        record.append_child("item").text().set(shared::UTF16ToUTF8(id).c_str());
    return RequestFrame(sequence, 0x90001, doc);
}

void CSignalEchoClient::SetTicket(const std::wstring &ticket)
{
    std::lock_guard g(m_ticketLock);
    m_ticket = ticket;
}

void CSignalEchoClient::OnConnected()
{
    std::wstring ticket;
    {
        // The ticket is copied so that the lock is not held during the send.
        std::lock_guard g(m_ticketLock);
        ticket = m_ticket;
    }
    if (ticket.empty())
        return;
    // The counter is shared with SendEchoRequest and is not reset here, so sequence numbers run on
    // over later connections.
    const std::vector<std::uint8_t> bytes = BuildTicketRequest(++m_counter, ticket);
    Send(bytes.data(), bytes.size());
}

bool CSignalEchoClient::SendEchoRequest(const std::wstring &signalId, const std::wstring &info)
{
    if (State() != kConnected)
        return false;
    const std::vector<std::uint8_t> bytes = BuildRequest(++m_counter, signalId, info);
    Send(bytes.data(), bytes.size());
    AcceptSignal(signalId);
    return true;
}

void CSignalEchoClient::AcceptSignal(const std::wstring &signalId)
{
    std::lock_guard g(m_imageLock);
    // An existing entry keeps its picture; a new one holds null until the first picture is stored.
    m_images.try_emplace(signalId);
}

void CSignalEchoClient::SetEchoFlag(bool on)
{
    m_echo = on;
    m_wake.notify_all();
}

bool CSignalEchoClient::HasEntry(const std::wstring &signalId) const
{
    std::lock_guard g(m_imageLock);
    return m_images.count(signalId) != 0;
}

// Hands out a shared pointer, not a pixel copy. StoreFrame replaces the pointer and leaves the old
// image alone, so a caller may go on reading after the lock is released.
bool CSignalEchoClient::GetLatestImage(const std::wstring &signalId, EchoImage &out) const
{
    std::lock_guard g(m_imageLock);
    const auto it = m_images.find(signalId);
    if (it == m_images.end() || !it->second)
        return false;
    out = it->second;
    return true;
}

bool CSignalEchoClient::WaitImages(int timeoutMs, std::set<std::wstring> &updated)
{
    std::unique_lock g(m_imageLock);
    // Returns at once if ids are already waiting, since the condition is tested before the first
    // sleep.
    m_imageEvent.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return !m_updated.empty(); });
    if (m_updated.empty())
        return false;
    // merge leaves ids behind that `updated` already holds: with A in `updated` and A, B waiting,
    // only B moves. The clear removes the remaining A, which would otherwise be reported again.
    updated.merge(m_updated);
    m_updated.clear();
    return true;
}

std::wstring CSignalEchoClient::LastDecodedSignal() const
{
    std::lock_guard g(m_imageLock);
    return m_lastDecoded;
}

// Loss of the connection also ends decoding; the class does not set the flag again itself, so the
// owner must call SetEchoFlag.
void CSignalEchoClient::OnDisconnected() { m_echo = false; }

bool CSignalEchoClient::StoreFrame(const std::wstring &id, const std::vector<std::uint8_t> &picture)
{
    // Counts each frame handed in, also one that is refused or cannot be decoded; m_stored counts
    // only those kept.
    ++m_consumed;
    {
        // Pictures of signals nobody asked for are not even decoded.
        std::lock_guard g(m_imageLock);
        if (!m_images.count(id))
            return false;
    }
    // Decoding runs without the lock, so readers are not held up by it. The entry is then looked
    // up afresh under the lock.
    auto image = std::make_shared<cv::Mat>();
    ImageConvert::ByteToMat(picture, image);
    if (image->rows <= 0)
        return false;
    {
        std::lock_guard g(m_imageLock);
        const auto it = m_images.find(id);
        if (it == m_images.end())
            return false;
        it->second = std::move(image);
        m_lastDecoded = id;
        // A set holds an id once, so ten pictures of one signal before the next wait yield a
        // single id.
        m_updated.insert(id);
    }
    ++m_stored;
    m_imageEvent.notify_all();
    return true;
}

void CSignalEchoClient::DecoderLoop()
{
    CEchoFrameCutter cutter(m_maxPicture);
    std::vector<std::uint8_t> chunks;
    std::wstring id;
    std::vector<std::uint8_t> picture;
    auto nap = [&](int ms) {
        std::unique_lock g(m_wakeLock);
        m_wake.wait_for(g, std::chrono::milliseconds(ms), [&] { return !m_running.load(); });
    };
    while (m_running.load()) {
        if (!m_echo.load()) {
            // Bytes that came while echo was off are never shown.
            cutter.Clear();
            chunks.clear();
            TakeReceived(chunks);
            chunks.clear();
            m_buffered = 0;
            nap(150);
            continue;
        }
        chunks.clear();
        if (TakeReceived(chunks) == 0) {
            nap(20);
            continue;
        }
        cutter.Append(chunks);
        for (;;) {
            const auto cut = cutter.Next(id, picture);
            // Skipped goes round again because a good frame may follow the dropped bytes. The
            // running flag is tested here too, so shutdown does not wait for the whole backlog to
            // be decoded.
            if (cut == CEchoFrameCutter::Cut::None || !m_running.load())
                break;
            if (cut == CEchoFrameCutter::Cut::Frame)
                StoreFrame(id, picture);
        }
        // The cutter belongs to this thread alone; its size is published through an atomic for
        // BufferedBytes.
        m_buffered = cutter.Size();
    }
}

} // namespace wallview
