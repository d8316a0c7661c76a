// The whole-wall echo client (see WallEchoClient.h).
#include "WallEchoClient.h"

#include "SignalEchoClient.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/StringUtil.h>

#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <cstring>

namespace wallview {

namespace {

// Receives one wall's live pictures over its own connection and keeps only the newest. Start
// launches a thread that connects, sends the ticket and the pull request, then feeds received
// chunks to Consume, which cuts them into length-prefixed frames for OnFrame. OnFrame records the
// pull status or decodes a picture, which LatestPicture hands out under the lock. A failed connect
// or an oversized frame ends the thread's loop and sets m_failed.
constexpr std::size_t kHeaderBytes = 36;
constexpr std::uint32_t kPullCode = 0x90001;
constexpr std::uint32_t kImageCode = 0x90002;
// The descriptor is followed by a u32 picture length, so the picture itself begins at body offset
// 84.
constexpr std::size_t kDescriptorBytes = 80;

// memcpy allows an unaligned p, as frames start anywhere in the buffer; the value is read in the
// host's byte order.
std::uint32_t U32(const std::uint8_t *p)
{
    std::uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

// The number in "<status>N</status>" of a UTF-16LE body; -1 without one.
std::int64_t StatusOf(const std::uint8_t *body, std::size_t size)
{
    std::u16string text;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(body[i] | (body[i + 1] << 8)));
    const std::string utf8 = shared::UTF16ToUTF8(text.data(), text.size());
    const auto open = utf8.find("<status>");
    if (open == std::string::npos)
        return -1;
    std::int64_t v = 0;
    // Tells "<status>0</status>", which gives 0, from an empty element, which gives -1.
    bool digits = false;
    for (std::size_t i = open + 8; i < utf8.size() && utf8[i] >= '0' && utf8[i] <= '9' && v < (1ll << 60); ++i) {
        v = v * 10 + (utf8[i] - '0');
        digits = true;
    }
    return digits ? v : -1;
}

} // namespace

CWallEchoClient::CWallEchoClient() : CTcpClientBase(65536, 512, 0) {}

CWallEchoClient::~CWallEchoClient()
{
    {
        // Set under the lock of the loop's timed wait, so the wake-up cannot slip in between its
        // test and its sleep.
        std::lock_guard g(m_wakeLock);
        m_running = false;
    }
    m_wake.notify_all();
    EndConnection();
    if (m_thread.joinable())
        m_thread.join();
}

void CWallEchoClient::Start(const std::string &host, int port, const std::wstring &ticket, const std::wstring &wallId)
{
    // The thread stays joinable after Loop has returned, so an object runs once; a second Start
    // does nothing, even after a failure.
    if (m_thread.joinable())
        return;
    m_thread = std::thread([this, host, port, ticket, wallId] { Loop(host, port, ticket, wallId); });
}

bool CWallEchoClient::LatestPicture(cv::Mat &out, std::uint64_t &number) const
{
    std::lock_guard g(m_lock);
    if (m_picture.empty())
        return false;
    // Shares the pixels instead of copying them. OnFrame puts a new Mat in place and does not
    // write into the old one, so the caller's picture stays as it was; `number` tells whether it
    // is a new one.
    out = m_picture;
    number = m_number;
    return true;
}

void CWallEchoClient::Loop(std::string host, int port, std::wstring ticket, std::wstring wallId)
{
    if (!Connect(host, port, kConnectBoundMs)) {
        LogHelper::GetInstance()->Error(L"CWallEchoClient::Loop", __LINE__,
                                        L"The preview service at {0}:{1} cannot be reached for the wall echo",
                                        shared::UTF8ToUTF16(host), port);
        m_failed = true;
        return;
    }
    // Both requests leave in one send, the ticket in front, since the service answers nothing
    // before it.
    std::vector<std::uint8_t> request = CSignalEchoClient::BuildTicketRequest(1, ticket);
    const std::vector<std::uint8_t> pull = CSignalEchoClient::BuildPullRequest(2, {wallId});
    request.insert(request.end(), pull.begin(), pull.end());
    Send(request.data(), request.size());
    std::vector<std::uint8_t> chunk;
    while (m_running.load()) {
        chunk.clear();
        if (TakeReceived(chunk) == 0) {
            std::unique_lock g(m_wakeLock);
            m_wake.wait_for(g, std::chrono::milliseconds(20), [&] { return !m_running.load(); });
            continue;
        }
        if (!Consume(chunk.data(), chunk.size())) {
            m_failed = true;
            EndConnection();
            return;
        }
    }
}

bool CWallEchoClient::Consume(const std::uint8_t *data, std::size_t size)
{
    m_buffer.insert(m_buffer.end(), data, data + size);
    std::size_t at = 0;
    while (m_buffer.size() - at >= kHeaderBytes) {
        const std::uint8_t *header = m_buffer.data() + at;
        const std::uint64_t body = U32(header + 32);
        if (body > kMaxBodyBytes) {
            LogHelper::GetInstance()->Error(L"CWallEchoClient::Consume", __LINE__,
                                            L"The preview service announced a frame of {0} bytes; the wall echo ends",
                                            body);
            m_buffer.clear();
            return false;
        }
        // The loop condition guarantees 36 bytes, so the subtraction cannot wrap. An incomplete
        // frame stays in the buffer for the next chunk.
        if (m_buffer.size() - at - kHeaderBytes < body)
            break;
        // The body pointer leads into m_buffer and is valid only during this call.
        OnFrame(U32(header + 8), header + kHeaderBytes, static_cast<std::size_t>(body));
        at += kHeaderBytes + static_cast<std::size_t>(body);
    }
    // Whole frames are removed together at the end: with 156 bytes and one frame of 36 + 100, `at`
    // is 136 and 20 bytes remain.
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

void CWallEchoClient::OnFrame(std::uint32_t code, const std::uint8_t *body, std::size_t size)
{
    if (code == kPullCode) {
        const std::int64_t status = StatusOf(body, size);
        // An answer without a readable status leaves the earlier value.
        if (status >= 0)
            m_pullStatus = status;
        return;
    }
    if (code != kImageCode || size < kDescriptorBytes + 4)
        return;
    const std::uint32_t format = U32(body);
    const std::uint32_t length = U32(body + kDescriptorBytes);
    // The size check above keeps this subtraction from wrapping: a body of 1084 bytes allows a
    // length of at most 1000.
    if (format != 1 || length == 0 || length > size - kDescriptorBytes - 4)
        return; // only JPEG pictures are shown; others are skipped
    const std::vector<std::uint8_t> jpeg(body + kDescriptorBytes + 4, body + kDescriptorBytes + 4 + length);
    cv::Mat picture = cv::imdecode(jpeg, cv::IMREAD_COLOR);
    if (picture.empty())
        return;
    // Taken only after decoding, so LatestPicture waits for no more than the exchange.
    std::lock_guard g(m_lock);
    m_picture = std::move(picture);
    ++m_number;
}

} // namespace wallview
