// The preview-port double (see PreviewPortDouble.h).
#include "PreviewPortDouble.h"

#include "../../echo/SignalEchoClient.h"

#include <QCL_CommonHelper/StringUtil.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <pugixml.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace walltest {

namespace {
std::uint32_t U32(const std::uint8_t *p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
} // namespace

PreviewPortDouble::PreviewPortDouble()
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::listen(m_listen, 8);
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

PreviewPortDouble::~PreviewPortDouble() { Shutdown(); }

void PreviewPortDouble::Shutdown()
{
    m_stop = true;
    if (m_acceptor.joinable())
        m_acceptor.join();
    if (m_listen >= 0) {
        ::close(m_listen);
        m_listen = -1;
    }
    CloseClient();
    std::vector<std::thread> readers;
    {
        std::lock_guard g(m_lock);
        readers.swap(m_readers);
    }
    for (auto &t : readers)
        t.join();
}

void PreviewPortDouble::AcceptLoop()
{
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            continue;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        {
            std::lock_guard g(m_lock);
            if (m_client >= 0)
                ::shutdown(m_client, SHUT_RDWR);
            m_client = fd;
            m_readers.emplace_back([this, fd] { ReadLoop(fd); });
        }
        ++m_accepted;
        m_cv.notify_all();
    }
}

void PreviewPortDouble::ReadLoop(int fd)
{
    std::vector<std::uint8_t> pending;
    std::uint8_t buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, 50);
        if (m_stop)
            break;
        if (r <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        pending.insert(pending.end(), buffer, buffer + n);
        while (pending.size() >= 36) {
            const std::uint32_t length = U32(pending.data() + 32);
            if (pending.size() < 36 + static_cast<std::size_t>(length))
                break;
            EchoRequest req;
            req.marker = U32(pending.data());
            req.sequence = U32(pending.data() + 4);
            req.command = U32(pending.data() + 8);
            std::u16string text;
            for (std::size_t i = 0; i + 1 < length; i += 2)
                text.push_back(static_cast<char16_t>(pending[36 + i] | pending[37 + i] << 8));
            req.body = shared::U16StringToWide(text);
            pugi::xml_document doc;
            const std::string utf8 = shared::UTF16ToUTF8(req.body);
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
    std::lock_guard g(m_lock);
    if (m_client == fd)
        m_client = -1;
    ::close(fd);
}

bool PreviewPortDouble::WaitClient(int timeoutMs)
{
    std::unique_lock g(m_lock);
    return m_cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return m_client >= 0; });
}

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
    int fd = -1;
    {
        std::lock_guard g(m_lock);
        fd = m_client;
    }
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool PreviewPortDouble::SendFrame(const std::wstring &id, const std::vector<std::uint8_t> &jpeg)
{
    return Send(wallview::CEchoFrameCutter::BuildFrame(id, jpeg));
}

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

void PreviewPortDouble::CloseClient()
{
    std::lock_guard g(m_lock);
    if (m_client >= 0)
        ::shutdown(m_client, SHUT_RDWR);
}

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
