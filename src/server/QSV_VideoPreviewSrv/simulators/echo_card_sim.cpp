// The echo-card simulator (see echo_card_sim.h).
#include "echo_card_sim.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace pvtest {

// Draws test mosaics, wraps them as JPEG card frames and streams them to one TCP client at a time
// from a background thread. The constructor encodes the default picture and listens before it
// starts Loop, which then owns the sockets until the destructor has joined it. Setters leave
// atomic flags that Loop picks up on its next pass, while picture, quarter inputs and header text
// are shared under m_lock. A restart, a drop or a failed send returns Loop to waiting for the next
// client.
cv::Mat MakeMosaic(int width, int height)
{
    cv::Mat m(height, width, CV_8UC3);
    // Halves round down, so the right and bottom quarters take the odd pixel: a width of 5 splits
    // into 2 and 3.
    const int w = width / 2, h = height / 2;
    m(cv::Rect(0, 0, w, h)).setTo(kQuarterColours[0]);
    m(cv::Rect(w, 0, width - w, h)).setTo(kQuarterColours[1]);
    m(cv::Rect(0, h, w, height - h)).setTo(kQuarterColours[2]);
    m(cv::Rect(w, h, width - w, height - h)).setTo(kQuarterColours[3]);
    return m;
}

cv::Mat MakeLabelledMosaic(const std::array<std::string, 4> &labels, int width, int height)
{
    cv::Mat m = MakeMosaic(width, height);
    const int w = width / 2, h = height / 2;
    for (int q = 0; q < 4; ++q) {
        if (labels[q].empty())
            continue;
        int baseline = 0;
        const double scale = 1.6;
        const int thickness = 4;
        const cv::Size size = cv::getTextSize(labels[q], cv::FONT_HERSHEY_SIMPLEX, scale, thickness, &baseline);
        // putText takes the lower left corner of the text, hence the added height. A 200 x 36 text
        // in quarter 3 of 1920 x 1080 goes to x = 960 + 380 = 1340 and y = 540 + 288 = 828.
        const cv::Point at((q % 2) * w + (w - size.width) / 2, (q / 2) * h + (h + size.height) / 2);
        cv::putText(m, labels[q], at, cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(255, 255, 255), thickness);
    }
    return m;
}

std::vector<std::uint8_t> EncodeJpeg(const cv::Mat &image)
{
    std::vector<std::uint8_t> out;
    cv::imencode(".jpg", image, out);
    return out;
}

std::string MakeCardFrame(int number, const std::array<int, 4> &q, const std::vector<std::uint8_t> &jpeg,
                          std::size_t padTo)
{
    char header[128];
    // The inputs are hexadecimal, number and length decimal: frame 5 with inputs 10 to 13 and
    // 50000 JPEG bytes starts "<image,5,a,b,c,d,50000{". The length excludes the filler.
    std::snprintf(header, sizeof header, "<image,%d,%x,%x,%x,%x,%zu{", number, q[0], q[1], q[2], q[3], jpeg.size());
    std::string out = header;
    out.append(reinterpret_cast<const char *>(jpeg.data()), jpeg.size());
    // Frames already longer than padTo are sent whole, not cut.
    if (out.size() < padTo)
        out.append(padTo - out.size(), '\0');
    return out;
}

cv::Scalar MeanColour(const cv::Mat &image) { return cv::mean(image); }

bool SameColour(const cv::Scalar &a, const cv::Scalar &b, double tolerance)
{
    // Compares blue, green and red one by one; the scalar's fourth value is ignored and a
    // difference equal to the tolerance still passes.
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

EchoCardSimulator::EchoCardSimulator(int port) : m_port(port)
{
    m_jpeg = EncodeJpeg(MakeMosaic());
    Listen();
    m_thread = std::thread([this] { Loop(); });
}

EchoCardSimulator::~EchoCardSimulator()
{
    // The flag must be set before the join, which waits for Loop to leave. The listening socket is
    // closed after it because a restart inside Loop replaces that descriptor.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listen >= 0)
        ::close(m_listen);
}

bool EchoCardSimulator::Listen()
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(m_port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(m_listen, 4) != 0) {
        ::close(m_listen);
        // With -1 the thread idles in short sleeps instead of polling a closed descriptor.
        m_listen = -1;
        return false;
    }
    socklen_t len = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
    // Reads back the port the system chose for 0, so Listen binds the same number again after a
    // restart.
    m_port = ntohs(a.sin_port);
    return true;
}

void EchoCardSimulator::SetPicture(const cv::Mat &picture)
{
    // Encoding happens outside the lock, so Loop is not held up while it builds a frame.
    std::vector<std::uint8_t> jpeg = EncodeJpeg(picture);
    std::lock_guard g(m_lock);
    m_jpeg = std::move(jpeg);
}

void EchoCardSimulator::SetQuarters(const std::array<int, 4> &quarters)
{
    std::lock_guard g(m_lock);
    m_quarters = quarters;
}

void EchoCardSimulator::SetHeaderOverride(const std::string &header)
{
    std::lock_guard g(m_lock);
    m_header = header;
}

// Leaves a request for Loop; the restart is done once Restarts() has gone up.
void EchoCardSimulator::Restart() { m_restart = true; }

void EchoCardSimulator::Loop()
{
    int conn = -1;
    int number = 0;
    auto next = std::chrono::steady_clock::now();
    while (!m_stop) {
        if (m_restart) {
            if (conn >= 0)
                ::close(conn);
            conn = -1;
            m_connected = false;
            if (m_listen >= 0)
                ::close(m_listen);
            m_listen = -1;
            // For 100 ms nothing listens on the port, so clients meet refused connections as with
            // a real outage.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            Listen();
            m_restart = false;
            ++m_restarts;
        }
        if (conn < 0) {
            if (m_listen < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            pollfd p{m_listen, POLLIN, 0};
            // The 50 ms limit lets the thread notice a stop or restart while no client comes.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int c = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            ++m_accepted;
            // A refused connection still counts as accepted.
            if (m_refuse > 0) {
                --m_refuse;
                ::close(c);
                continue;
            }
            conn = c;
            m_connected = true;
            // Makes the first frame due at once and drops the time spent without a client.
            next = std::chrono::steady_clock::now();
        }
        if (m_drop) {
            m_drop = false;
            ::close(conn);
            conn = -1;
            m_connected = false;
            continue;
        }
        // At least 1, since the interval below divides by it.
        const int fps = std::max(1, m_fps.load());
        if (m_silent || std::chrono::steady_clock::now() < next) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        // Counts from the due time, not from now, so the 5 ms polling adds no drift: 10 frames a
        // second are 100 ms apart.
        next += std::chrono::milliseconds(1000 / fps);
        std::string frame;
        {
            // Held while the frame is put together and released before sending, so a slow client
            // does not block the setters.
            std::lock_guard g(m_lock);
            if (m_noMarker.load()) {
                frame.assign(200000, 'x');
            } else if (!m_header.empty()) {
                frame = m_header + "{";
                frame.append(reinterpret_cast<const char *>(m_jpeg.data()), m_jpeg.size());
                frame.append(140000, '\0');
            } else {
                frame = MakeCardFrame(++number, m_quarters, m_jpeg);
            }
        }
        const std::size_t piece = m_splitAt.load() ? m_splitAt.load() : frame.size();
        bool ok = true;
        for (std::size_t off = 0; ok && off < frame.size(); off += piece) {
            // The last piece is shorter: 140000 bytes in pieces of 1460 make 95 full ones and one
            // of 1300.
            const std::size_t n = std::min(piece, frame.size() - off);
            // MSG_NOSIGNAL turns a vanished client into an error result instead of a SIGPIPE that
            // would end the process. A short send also counts as a lost connection.
            ok = ::send(conn, frame.data() + off, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n);
        }
        if (!ok) {
            ::close(conn);
            conn = -1;
            m_connected = false;
            continue;
        }
        ++m_sent;
    }
    if (conn >= 0)
        ::close(conn);
}

} // namespace pvtest
