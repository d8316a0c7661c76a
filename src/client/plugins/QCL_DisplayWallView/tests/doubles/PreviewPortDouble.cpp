// The preview-port double (see PreviewPortDouble.h).
#include "PreviewPortDouble.h"

#include "../../echo/SignalEchoClient.h"

#include <QCL_CommonHelper/StringUtil.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <pugixml.hpp>


#include <chrono>

namespace walltest {

namespace {
// Puts four bytes together lowest first, whatever the host's byte order or the pointer's
// alignment: 24 00 00 00 in hex gives 36. The caller must have four bytes to read.
std::uint32_t U32(const std::uint8_t *p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
} // namespace

PreviewPortDouble::PreviewPortDouble() : m_server([this](devtest::LoopbackServer::Socket &s) { Serve(s); })
{
    // The port is chosen at the start, so it can only be read back afterwards.
    m_server.Start(0);
    m_port = m_server.Port();
}

PreviewPortDouble::~PreviewPortDouble() { Shutdown(); }

void PreviewPortDouble::Shutdown() { m_server.Stop(); }

// Serves one connection until its read fails or ends, turning the byte stream into entries of
// m_requests. The waiting methods share m_lock and m_cv with it.
void PreviewPortDouble::Serve(devtest::LoopbackServer::Socket &socket)
{
    boost::system::error_code ec;
    // Without no_delay the system may hold back a small write and join it to the next, which would
    // undo the pieces of SendSplit.
    socket.set_option(boost::asio::ip::tcp::no_delay(true), ec);
    {
        std::lock_guard g(m_lock);
        ++m_connections;
    }
    m_cv.notify_all();
    std::vector<std::uint8_t> pending;
    std::uint8_t buffer[4096];
    for (;;) {
        const std::size_t n = socket.read_some(boost::asio::buffer(buffer), ec);
        if (ec || n == 0)
            break;
        pending.insert(pending.end(), buffer, buffer + n);
        // A read may end inside a message or bring several, so complete ones are taken and the
        // rest stays in pending. With a body length of 10 a message needs 46 bytes; at 40 the loop
        // waits for the next read.
        while (pending.size() >= 36) {
            const std::uint32_t length = U32(pending.data() + 32);
            if (pending.size() < 36 + static_cast<std::size_t>(length))
                break;
            EchoRequest req;
            req.marker = U32(pending.data());
            req.sequence = U32(pending.data() + 4);
            req.command = U32(pending.data() + 8);
            std::u16string text;
            // The body is UTF-16, low byte first. An odd last byte is left out: a length of 5
            // gives two characters.
            for (std::size_t i = 0; i + 1 < length; i += 2)
                text.push_back(static_cast<char16_t>(pending[36 + i] | pending[37 + i] << 8));
            req.body = shared::U16StringToWide(text);
            pugi::xml_document doc;
            const std::string utf8 = shared::UTF16ToUTF8(req.body);
            // A body that doesn't parse is still recorded, just without oid and info being set
            // from it.
            if (doc.load_buffer(utf8.data(), utf8.size())) {
                req.oid = shared::UTF8ToUTF16(doc.child("request").child("record").child("oid").text().get());
                req.info = shared::UTF8ToUTF16(doc.child("request").child("record").child("info").text().get());
            }
            pending.erase(pending.begin(), pending.begin() + 36 + length);
            {
                std::lock_guard g(m_lock);
                m_requests.push_back(std::move(req));
            }
            m_cv.notify_all();
        }
    }
    // No notify is needed here, as a falling count can't fulfil a wait for a client.
    std::lock_guard g(m_lock);
    --m_connections;
}

bool PreviewPortDouble::WaitClient(int timeoutMs)
{
    std::unique_lock g(m_lock);
    return m_cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return m_connections > 0; });
}

// Counts all requests since the last ClearRequests, including those that came before the call;
// after two, waiting for one more means passing 3.
bool PreviewPortDouble::WaitRequests(std::size_t count, int timeoutMs)
{
    std::unique_lock g(m_lock);
    return m_cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return m_requests.size() >= count; });
}

std::vector<EchoRequest> PreviewPortDouble::Requests() const
{
    std::lock_guard g(m_lock);
    return m_requests;
}

void PreviewPortDouble::ClearRequests()
{
    std::lock_guard g(m_lock);
    m_requests.clear();
}

bool PreviewPortDouble::Send(const std::vector<std::uint8_t> &bytes)
{
    return m_server.WriteNewest(std::string(bytes.begin(), bytes.end()));
}

bool PreviewPortDouble::SendFrame(const std::wstring &id, const std::vector<std::uint8_t> &jpeg)
{
    return Send(wallview::CEchoFrameCutter::BuildFrame(id, jpeg));
}

// The cuts are offsets into bytes, not lengths, and must rise; others are skipped. Ten bytes with
// cuts 3, 3, 7, 12 go out as 3, 4 and 3 bytes.
bool PreviewPortDouble::SendSplit(const std::vector<std::uint8_t> &bytes, const std::vector<std::size_t> &cuts)
{
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        if (cut <= from || cut >= bytes.size())
            continue;
        if (!Send(std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                            bytes.begin() + static_cast<std::ptrdiff_t>(cut))))
            return false;
        from = cut;
    }
    return Send(std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end()));
}

void PreviewPortDouble::CloseClient() { m_server.CloseConnections(); }

std::vector<std::uint8_t> PreviewPortDouble::Jpeg(int width, int height, const cv::Scalar &bgr)
{
    cv::Mat m(height, width, CV_8UC3, bgr);
    std::vector<std::uint8_t> out;
    cv::imencode(".jpg", m, out);
    return out;
}

std::vector<std::uint8_t> PreviewPortDouble::QuarterJpeg(int width, int height, const cv::Scalar q[4])
{
    cv::Mat m(height, width, CV_8UC3);
    // For odd sizes the right and bottom quarters take the extra pixel, so the whole picture is
    // painted: 5 by 3 splits into widths 2 and 3, heights 1 and 2.
    const int hw = width / 2, hh = height / 2;
    m(cv::Rect(0, 0, hw, hh)).setTo(q[0]);
    m(cv::Rect(hw, 0, width - hw, hh)).setTo(q[1]);
    m(cv::Rect(0, hh, hw, height - hh)).setTo(q[2]);
    m(cv::Rect(hw, hh, width - hw, height - hh)).setTo(q[3]);
    std::vector<std::uint8_t> out;
    cv::imencode(".jpg", m, out);
    return out;
}

} // namespace walltest
