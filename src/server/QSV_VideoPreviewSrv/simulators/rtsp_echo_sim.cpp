// The simulated RTSP echo stream (see rtsp_echo_sim.h).
#include "rtsp_echo_sim.h"

#include "H264Encoder.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

extern "C" {
#include <libavutil/base64.h>
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
}

#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <sstream>

namespace pvtest {

namespace asio = boost::asio;
using asio::ip::tcp;
using Nal = std::vector<std::uint8_t>;

namespace {

// Encodes a run of pictures to H.264 once and repeats it over RTSP, with RTP interleaved in the
// same TCP connection. Start encodes, listens and launches the accept thread; each session has a
// reader thread for requests, and its first successful PLAY launches a sender thread. A session
// keeps the loop that was current at PLAY, so SetSize can replace it for later sessions. m_lock
// guards the session list, current loop and method log, and m_wake cuts sender waits short. Stop
// joins the acceptor first, then the readers, which join their senders.
constexpr std::size_t kMaxRtpPayload = 1400;
// Bounds both a request whose header end has not arrived and the body length a client may
// announce.
constexpr std::size_t kMaxRequestBytes = 64 * 1024;
constexpr int kFrameMs = 40; // 25 pictures a second
// 3600 ticks of the 90 kHz video clock per picture.
constexpr std::uint32_t kVideoTicksPerPicture = 90000 / 25;
// 320 samples, which are 320 bytes in PCMU with its one byte per sample.
constexpr std::size_t kAudioSamplesPerPicture = 8000 / 25;

// The NAL units of an Annex B access unit, start codes removed.
std::vector<Nal> SplitAnnexB(const std::uint8_t *data, std::size_t size)
{
    std::vector<Nal> out;
    // start stays npos until the first start code, so bytes before it are dropped. 00 00 00 01 67
    // AA 00 00 00 01 68 BB gives 67 AA and 68 BB: the second code is found at index 7, and
    // stepping back over the zero at 6 ends the first unit after AA.
    std::size_t i = 0, start = std::string::npos;
    while (i + 3 <= size) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (start != std::string::npos) {
                std::size_t end = i;
                while (end > start && data[end - 1] == 0) // the zero of a 4-byte start code
                    --end;
                out.emplace_back(data + start, data + end);
            }
            i += 3;
            start = i;
            continue;
        }
        ++i;
    }
    // The last unit has no start code behind it and runs to the end of the data.
    if (start != std::string::npos && start < size)
        out.emplace_back(data + start, data + size);
    return out;
}

std::string Base64(const Nal &bytes)
{
    // The macro's size includes the closing zero byte, which the resize takes off again: 4 bytes
    // need 9 places and leave 8 characters.
    std::string out(AV_BASE64_SIZE(bytes.size()), '\0');
    av_base64_encode(out.data(), static_cast<int>(out.size()), bytes.data(), static_cast<int>(bytes.size()));
    out.resize(std::strlen(out.c_str()));
    return out;
}

// RTSP header names are case-insensitive, so they are compared in lower case. The cast keeps
// tolower away from negative char values, for which it is undefined.
std::string Lower(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Shuts the connection down without closing the descriptor: threads blocked on it wake up, and the
// number cannot be reused by another socket while they still hold it.
void ShutdownSocket(int fd)
{
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

} // namespace

// ---- The encoded loop ------------------------------------------------------------

struct RtspEchoSimulator::Loop {
    int width = 0, height = 0;
    // One entry per picture with its NAL units in sending order; must not be empty, since Send
    // takes the picture number modulo its size.
    std::vector<std::vector<Nal>> pictures;
    // The first parameter sets the encoder produced, kept apart for the session description.
    Nal sps, pps;
};

struct RtspEchoSimulator::Listener {
    // Declared before the acceptor, so it is built first and destroyed last. It is never run; the
    // sockets use blocking calls.
    asio::io_context io;
    tcp::acceptor acceptor{io};
};

// Lives in a shared pointer held by the session list and its two threads. closed asks both threads
// to end, playing admits a single sender, and done tells the acceptor that the reader can be
// joined.
struct RtspEchoSimulator::Session {
    explicit Session(asio::io_context &io) : socket(io) {}
    tcp::socket socket;
    // Replies from the reader and pictures from the sender share the socket; without the lock a
    // reply could land inside an RTP packet.
    std::mutex writeLock;
    std::thread reader, sender;
    std::atomic<bool> closed{false}, done{false}, playing{false};
    // -1 until SETUP names the channel; PLAY needs the video one, audio is optional.
    int videoChannel = -1, audioChannel = -1;
    std::shared_ptr<const Loop> loop;

    void Close()
    {
        // The exchange lets one caller through, so Stop, EndStream and the session's own threads
        // may all call this. The socket itself is closed with the session.
        if (!closed.exchange(true))
            ShutdownSocket(socket.native_handle());
    }
    bool Write(const std::string &bytes)
    {
        std::lock_guard l(writeLock);
        boost::system::error_code ec;
        asio::write(socket, asio::buffer(bytes), ec);
        return !ec;
    }
};

// Keeps each channel between 30 and 219, clear of the black background. Since 37, 71 and 113 share
// no factor with 190, different inputs below 190 get different colours: input 6 gives 62, 76, 138.
cv::Vec3b RtspEchoSimulator::TileColour(int input)
{
    return {static_cast<uchar>(30 + (input * 37) % 190), static_cast<uchar>(30 + (input * 71) % 190),
            static_cast<uchar>(30 + (input * 113) % 190)};
}

// Blue falls and red rises with the decode number while green, 15 to 64, varies with the input.
// Input 2, decode 3 gives 70, 23, 200. decode must stay within 0 to 3: at 4 red would be 260 and
// wrap.
cv::Vec3b RtspEchoSimulator::QuarterColour(int input, int decode)
{
    return {static_cast<uchar>(235 - decode * 55), static_cast<uchar>(15 + (input * 29) % 50),
            static_cast<uchar>(20 + decode * 60)};
}

cv::Mat RtspEchoSimulator::Mosaic(int width, int height, const std::set<int> &cameraInputs)
{
    cv::Mat picture(height, width, CV_8UC3, cv::Scalar(0, 0, 0));
    const cv::Rect whole(0, 0, width, height);
    auto fill = [&](const cv::Rect &r, const cv::Vec3b &c) {
        // OpenCV throws on a region outside the picture, so tiles beyond a small picture are
        // clipped or skipped.
        const cv::Rect clipped = r & whole;
        if (clipped.area() > 0)
            picture(clipped).setTo(cv::Scalar(c[0], c[1], c[2]));
    };
    for (int input = 0; input < 64; ++input)
        fill({(input % kTilesAcross) * kTileWidth, (input / kTilesAcross) * kTileHeight, kTileWidth, kTileHeight},
             TileColour(input));
    // Drawn after the plain tiles, because the four quarters cover the tile colour of a camera
    // input.
    for (int input : cameraInputs)
        for (int decode = 0; decode < 4; ++decode)
            fill({(input % kTilesAcross) * kTileWidth + (decode % 2) * kQuarterWidth,
                  (input / kTilesAcross) * kTileHeight + (decode / 2) * kQuarterHeight, kQuarterWidth,
                  kQuarterHeight},
                 QuarterColour(input, decode));
    return picture;
}

RtspEchoSimulator::RtspEchoSimulator() = default;

RtspEchoSimulator::~RtspEchoSimulator() { Stop(); }

// Takes effect at the next Start or SetSize, which encode. A count below 1 becomes 1, as an empty
// loop could not be sent.
void RtspEchoSimulator::SetPictures(int count, PictureSource source)
{
    m_pictures = std::max(1, count);
    m_source = std::move(source);
}

std::string RtspEchoSimulator::Url() const { return "rtsp://127.0.0.1:" + std::to_string(m_port) + "/echovideo"; }

std::vector<std::string> RtspEchoSimulator::Methods() const
{
    std::lock_guard l(m_lock);
    return m_methods;
}

// Builds the new loop aside and publishes it under the lock as the last step, so a failure leaves
// the previous loop in use.
bool RtspEchoSimulator::Encode(int width, int height)
{
    auto loop = std::make_shared<Loop>();
    loop->width = width;
    loop->height = height;
    vcodec::CH264Encoder encoder;
    if (!encoder.Open(25, width, height))
        return false;
    for (int i = 0; i < m_pictures; ++i) {
        cv::Mat bgr = m_source ? m_source(i, width, height) : Mosaic(width, height, m_cameraInputs);
        // The encoder receives a bare pointer with width and height but no row stride, so the rows
        // must lie together; a source may return a view into a larger picture.
        if (!bgr.isContinuous())
            bgr = bgr.clone();
        vcodec::EncodedPacket packet;
        // Each pass of the loop starts with a key frame, so it can repeat.
        if (!encoder.Encode({i == 0, AV_PIX_FMT_BGR24, bgr.data, bgr.cols, bgr.rows, &packet}))
            return false;
        auto nals = SplitAnnexB(packet.data, static_cast<std::size_t>(packet.length));
        for (const Nal &nal : nals) {
            if (nal.empty())
                continue;
            // The low five bits of the first byte are the NAL type: 0x67 gives 7, a sequence
            // parameter set, and 0x68 gives 8, a picture parameter set.
            if ((nal[0] & 0x1F) == 7 && loop->sps.empty())
                loop->sps = nal;
            if ((nal[0] & 0x1F) == 8 && loop->pps.empty())
                loop->pps = nal;
        }
        loop->pictures.push_back(std::move(nals));
    }
    // Sdp reads bytes 1 to 3 of the sequence parameter set and needs both sets.
    if (loop->sps.size() < 4 || loop->pps.empty())
        return false;
    std::lock_guard l(m_lock);
    m_loop = std::move(loop);
    return true;
}

bool RtspEchoSimulator::Start(int width, int height)
{
    // A second Start is refused until Stop has released the listener.
    if (m_listener)
        return false;
    av_log_set_level(AV_LOG_ERROR); // the encoder's banner says nothing to a test
    if (!Encode(width, height))
        return false;
    // Cleared before the threads start, since an earlier Stop leaves it set.
    m_stopping = false;
    m_listener = std::make_unique<Listener>();
    boost::system::error_code ec;
    // Port 0 lets the system choose a free one; it is read back below for Url.
    const tcp::endpoint at(asio::ip::make_address("127.0.0.1"), 0);
    m_listener->acceptor.open(at.protocol(), ec);
    if (!ec)
        m_listener->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec)
        m_listener->acceptor.bind(at, ec);
    if (!ec)
        m_listener->acceptor.listen(16, ec);
    if (ec) {
        // Without this a failed Start would look like a running one and block the next attempt.
        m_listener.reset();
        return false;
    }
    m_port = m_listener->acceptor.local_endpoint().port();
    m_acceptor = std::thread([this] { AcceptLoop(); });
    return true;
}

void RtspEchoSimulator::Stop()
{
    if (!m_listener)
        return;
    // Set before the shutdown, so the accept thread, once woken by the error, sees why and leaves
    // instead of retrying.
    m_stopping = true;
    ShutdownSocket(m_listener->acceptor.native_handle()); // wakes the blocked accept
    // After this join no session can be added, so the list taken below is complete.
    if (m_acceptor.joinable())
        m_acceptor.join();
    std::list<std::shared_ptr<Session>> sessions;
    {
        std::lock_guard l(m_lock);
        // The sessions are joined outside the lock because their threads take m_lock themselves.
        // Taking it here, after m_stopping was set, also means a sender either sees the flag or is
        // already waiting for the notification.
        sessions.swap(m_sessions);
    }
    m_wake.notify_all();
    for (auto &s : sessions)
        s->Close();
    // Each reader joins its own sender before it ends, so this covers both threads.
    for (auto &s : sessions)
        if (s->reader.joinable())
            s->reader.join();
    sessions.clear(); // their sockets go before the I/O context they belong to
    m_listener.reset();
}

bool RtspEchoSimulator::SetSize(int width, int height)
{
    // Encoding comes first: if it fails, running streams go on with the old size. Otherwise they
    // are ended, and clients find the new size when they reconnect.
    if (!Encode(width, height))
        return false;
    EndStream();
    return true;
}

void RtspEchoSimulator::SetStall(bool on)
{
    m_stall = on;
    // Matters when the stall is lifted, as a stalled sender waits without a time limit.
    m_wake.notify_all();
}

void RtspEchoSimulator::EndStream()
{
    std::lock_guard l(m_lock);
    // Sessions still negotiating are left alone; only those past PLAY are cut.
    for (auto &s : m_sessions)
        if (s->playing)
            s->Close();
    m_wake.notify_all();
}

// ---- Connections -----------------------------------------------------------------

void RtspEchoSimulator::AcceptLoop()
{
    while (!m_stopping) {
        auto session = std::make_shared<Session>(m_listener->io);
        boost::system::error_code ec;
        m_listener->acceptor.accept(session->socket, ec);
        if (ec) {
            if (m_stopping)
                break;
            // Keeps a lasting error, such as a lack of descriptors, from turning the loop into a
            // busy one.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        ++m_accepted;
        // Counted as accepted, but gets no thread and no place in the list.
        if (m_refuse) {
            session->Close();
            session->socket.close(ec);
            continue;
        }
        std::lock_guard l(m_lock);
        // Sessions that ended are joined here, so their number stays bounded.
        for (auto it = m_sessions.begin(); it != m_sessions.end();) {
            // done is the reader's last act, after joining its sender and its last use of m_lock,
            // so the join here is short and cannot deadlock with the lock held.
            if ((*it)->done) {
                (*it)->reader.join();
                it = m_sessions.erase(it);
            } else {
                ++it;
            }
        }
        if (m_stopping) {
            session->Close();
            break;
        }
        // The captured pointer keeps the session alive for as long as its reader runs.
        session->reader = std::thread([this, session] { Serve(session); });
        m_sessions.push_back(session);
    }
}

std::string RtspEchoSimulator::Sdp(const Loop &loop) const
{
    char profile[8];
    // Skips the NAL header byte: a set starting 67 42 C0 1F gives 42C01F, six characters and the
    // closing zero.
    std::snprintf(profile, sizeof profile, "%02X%02X%02X", loop.sps[1], loop.sps[2], loop.sps[3]);
    std::ostringstream sdp;
    sdp << "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=echovideo\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\na=control:*\r\n";
    // The audio section comes ahead of the video as track 0; video is track 1 either way.
    if (m_audioFirst)
        sdp << "m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=control:trackID=0\r\n";
    sdp << "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
        << "a=fmtp:96 packetization-mode=1;profile-level-id=" << profile
        << ";sprop-parameter-sets=" << Base64(loop.sps) << "," << Base64(loop.pps) << "\r\n"
        << "a=framerate:25\r\na=control:trackID=1\r\n";
    return sdp.str();
}

void RtspEchoSimulator::Serve(const std::shared_ptr<Session> &session)
{
    std::string buffer;
    char chunk[4096];
    bool open = true;
    while (open && !session->closed) {
        boost::system::error_code ec;
        const std::size_t n = session->socket.read_some(asio::buffer(chunk), ec);
        if (ec || n == 0)
            break;
        // TCP keeps no message borders, so a read may bring half a request or several. The inner
        // loop handles what is complete and leaves the rest for the next read.
        buffer.append(chunk, n);
        for (;;) {
            // Interleaved data from the client (its RTCP reports) is skipped.
            if (!buffer.empty() && buffer[0] == '$') {
                if (buffer.size() < 4)
                    break;
                // Big-endian length after the dollar sign and channel: 00 34 means 52 bytes, so 56
                // are removed with the prefix.
                const std::size_t length =
                    (static_cast<unsigned char>(buffer[2]) << 8) | static_cast<unsigned char>(buffer[3]);
                if (buffer.size() < 4 + length)
                    break;
                buffer.erase(0, 4 + length);
                continue;
            }
            const std::size_t end = buffer.find("\r\n\r\n");
            if (end == std::string::npos) {
                // A client that never ends its header is dropped at 64 KiB instead of growing the
                // buffer further.
                if (buffer.size() > kMaxRequestBytes)
                    open = false;
                break;
            }
            // The request line and headers.
            std::istringstream head(buffer.substr(0, end));
            std::string method, url, version, line, cseq, transport;
            std::size_t contentLength = 0;
            head >> method >> url >> version;
            // Consumes the line break left after the version, so the next getline starts at the
            // first header.
            std::getline(head, line);
            while (std::getline(head, line)) {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                const auto colon = line.find(':');
                if (colon == std::string::npos)
                    continue;
                const std::string name = Lower(line.substr(0, colon));
                std::string value = line.substr(colon + 1);
                // For an empty or blank value the search gives npos, and erase then clears the
                // whole string.
                value.erase(0, value.find_first_not_of(' '));
                if (name == "cseq")
                    cseq = value;
                else if (name == "transport")
                    transport = value;
                else if (name == "content-length")
                    contentLength = std::min<std::size_t>(std::strtoul(value.c_str(), nullptr, 10), kMaxRequestBytes);
            }
            // Waits for the rest of the body. Nothing has been removed or logged yet, so the same
            // request is simply parsed again after the next read.
            if (buffer.size() < end + 4 + contentLength)
                break;
            buffer.erase(0, end + 4 + contentLength);
            {
                std::lock_guard l(m_lock);
                m_methods.push_back(method);
            }

            std::string status = "200 OK", headers, body;
            // A substring test, so it also accepts the track addresses below the stream's path.
            const bool ours = url.find("/echovideo") != std::string::npos;
            if (method == "OPTIONS") {
                headers = "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN, GET_PARAMETER\r\n";
            } else if (method == "DESCRIBE") {
                std::shared_ptr<const Loop> loop;
                {
                    std::lock_guard l(m_lock);
                    // The shared pointer keeps this loop alive while the description is built,
                    // even if SetSize replaces it meanwhile.
                    loop = m_loop;
                }
                if (!ours || m_describeNotFound) {
                    status = "404 Not Found";
                } else {
                    body = Sdp(*loop);
                    // The closing slash makes the relative control name resolve to
                    // ".../echovideo/trackID=1", the form SETUP searches.
                    headers = "Content-Base: " + Url() + "/\r\nContent-Type: application/sdp\r\n";
                }
            } else if (method == "SETUP") {
                const auto at = transport.find("interleaved=");
                if (!ours || transport.find("RTP/AVP/TCP") == std::string::npos || at == std::string::npos) {
                    status = "461 Unsupported Transport";
                } else {
                    // Skips the 12 characters of "interleaved="; atoi stops at the dash, so "2-3"
                    // gives 2.
                    const int channel = std::atoi(transport.c_str() + at + 12);
                    // Without an audio track each SETUP counts as the video one, whatever its
                    // address says.
                    const bool audio = m_audioFirst && url.find("trackID=0") != std::string::npos;
                    (audio ? session->audioChannel : session->videoChannel) = channel;
                    headers = "Transport: RTP/AVP/TCP;unicast;interleaved=" + std::to_string(channel) + "-" +
                              std::to_string(channel + 1) + "\r\nSession: 5E17A2C0;timeout=60\r\n";
                }
            } else if (method == "PLAY") {
                // PLAY before the video SETUP has no channel to send on.
                if (session->videoChannel < 0) {
                    status = "455 Method Not Valid in This State";
                } else {
                    headers = "Session: 5E17A2C0\r\nRange: npt=0.000-\r\n";
                }
            } else if (method == "GET_PARAMETER" || method == "SET_PARAMETER") {
                headers = "Session: 5E17A2C0\r\n";
            } else if (method == "TEARDOWN") {
                headers = "Session: 5E17A2C0\r\n";
                open = false;
            } else {
                status = "405 Method Not Allowed";
            }
            std::string reply = "RTSP/1.0 " + status + "\r\nCSeq: " + cseq + "\r\n" + headers;
            if (!body.empty())
                reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
            reply += "\r\n" + body;
            if (!session->Write(reply)) {
                open = false;
                break;
            }
            // The exchange keeps a repeated PLAY from starting a second sender. Starting after the
            // write puts the reply ahead of the first RTP packet.
            if (method == "PLAY" && status == "200 OK" && !session->playing.exchange(true)) {
                {
                    std::lock_guard l(m_lock);
                    // Set before the thread starts and not changed afterwards, so Send may hold a
                    // plain reference to it.
                    session->loop = m_loop;
                }
                session->sender = std::thread([this, session] { Send(session); });
            }
        }
    }
    // Closing comes before the join because a sender blocked in a write to a slow client would
    // otherwise keep it waiting.
    session->Close();
    if (session->sender.joinable())
        session->sender.join();
    session->done = true;
}

// ---- RTP ------------------------------------------------------------------------

void RtspEchoSimulator::Send(const std::shared_ptr<Session> &session)
{
    ++m_playing;
    const Loop &loop = *session->loop;
    std::uint16_t sequence = 1, audioSequence = 1;
    std::uint32_t seed = 12345;
    std::string out;
    // Appends one interleaved RTP packet to out: dollar sign, channel, length, the 12-byte header
    // in big-endian order, an optional fragment prefix and the data. The sequence number comes by
    // reference because video and audio count separately; it wraps at 65536, as RTP expects.
    auto packet = [&](int channel, std::uint8_t type, bool marker, std::uint16_t &seq, std::uint32_t time,
                      std::uint32_t ssrc, const std::uint8_t *head, std::size_t headSize, const std::uint8_t *data,
                      std::size_t size) {
        // Excludes the 4-byte interleaving prefix. A full payload of 1400 gives 1412, sent as 05
        // 84.
        const std::size_t length = 12 + headSize + size;
        const std::uint8_t rtp[12] = {0x80,
                                      static_cast<std::uint8_t>(type | (marker ? 0x80 : 0)),
                                      static_cast<std::uint8_t>(seq >> 8),
                                      static_cast<std::uint8_t>(seq),
                                      static_cast<std::uint8_t>(time >> 24),
                                      static_cast<std::uint8_t>(time >> 16),
                                      static_cast<std::uint8_t>(time >> 8),
                                      static_cast<std::uint8_t>(time),
                                      static_cast<std::uint8_t>(ssrc >> 24),
                                      static_cast<std::uint8_t>(ssrc >> 16),
                                      static_cast<std::uint8_t>(ssrc >> 8),
                                      static_cast<std::uint8_t>(ssrc)};
        ++seq;
        out += '$';
        out += static_cast<char>(channel);
        out += static_cast<char>(length >> 8);
        out += static_cast<char>(length & 0xFF);
        out.append(reinterpret_cast<const char *>(rtp), 12);
        out.append(reinterpret_cast<const char *>(head), headSize);
        const std::size_t payloadAt = out.size();
        out.append(reinterpret_cast<const char *>(data), size);
        // Overwrites every seventh payload byte but spares the first, which in an unfragmented
        // packet is the NAL header, so the receiver still recognises the unit. The fixed seed
        // makes the damage repeatable.
        if (m_corrupt)
            for (std::size_t i = payloadAt + 1; i < out.size(); i += 7) {
                seed = seed * 1103515245u + 12345u;
                out[i] = static_cast<char>(seed >> 16);
            }
    };

    auto next = std::chrono::steady_clock::now();
    for (long k = 0; !session->closed && !m_stopping; ++k) {
        {
            std::unique_lock l(m_lock);
            // A stall holds the sender here between pictures, with the connection open; closing or
            // stopping also ends the wait.
            m_wake.wait(l, [&] { return !m_stall || session->closed || m_stopping; });
        }
        if (session->closed || m_stopping)
            break;
        const int endAfter = m_endAfter.load();
        // Counts pictures of this session: with 50, numbers 0 to 49 go out and the connection is
        // then closed.
        if (endAfter > 0 && k >= endAfter) {
            session->Close();
            break;
        }
        out.clear();
        const auto &nals = loop.pictures[static_cast<std::size_t>(k) % loop.pictures.size()];
        // Derived from the running number, not the place in the loop, so time keeps rising when
        // the pictures repeat; it wraps at 32 bits as RTP timestamps do.
        const auto time = static_cast<std::uint32_t>(k * kVideoTicksPerPicture);
        for (std::size_t n = 0; n < nals.size(); ++n) {
            const Nal &nal = nals[n];
            // The marker bit belongs on the last packet of a picture, so a receiver knows the
            // picture is complete.
            const bool lastNal = n + 1 == nals.size();
            if (nal.size() <= kMaxRtpPayload) {
                packet(session->videoChannel, 96, lastNal, sequence, time, 0x51E0EC40, nullptr, 0, nal.data(),
                       nal.size());
                continue;
            }
            // FU-A: the NAL header's type moves into the fragment header.
            for (std::size_t offset = 1; offset < nal.size();) {
                // Two payload bytes go to the fragment prefix. A unit of 3000 bytes has 2999 after
                // its header byte and travels as 1398, 1398 and 203.
                const std::size_t size = std::min(kMaxRtpPayload - 2, nal.size() - offset);
                const bool first = offset == 1, last = offset + size == nal.size();
                // For a unit starting 0x65 the first byte is 0x7C and the second 0x85, 0x05 and
                // 0x45 for first, middle and last fragment. Start and end never meet in one
                // fragment, as a unit over 1400 bytes needs at least two.
                const std::uint8_t fu[2] = {static_cast<std::uint8_t>((nal[0] & 0xE0) | 28),
                                            static_cast<std::uint8_t>((nal[0] & 0x1F) | (first ? 0x80 : 0) |
                                                                      (last ? 0x40 : 0))};
                packet(session->videoChannel, 96, lastNal && last, sequence, time, 0x51E0EC40, fu, 2,
                       nal.data() + offset, size);
                offset += size;
            }
        }
        if (session->audioChannel >= 0) {
            // 0xFF is silence in mu-law; 320 bytes match the 40 ms of one picture.
            static const std::vector<std::uint8_t> silence(kAudioSamplesPerPicture, 0xFF);
            packet(session->audioChannel, 0, false, audioSequence,
                   static_cast<std::uint32_t>(k * kAudioSamplesPerPicture), 0x51E0EC41, nullptr, 0, silence.data(),
                   silence.size());
        }
        // The whole picture goes out in one locked write, so a reply falls between pictures, not
        // between packets.
        if (!session->Write(out))
            break;
        ++m_picturesSent;
        // Adds to the due time, so time spent sending does not slow the average rate.
        next += std::chrono::milliseconds(kFrameMs);
        std::unique_lock l(m_lock);
        // Waits for the next due time, but a stop or a closed session ends it early when notified.
        m_wake.wait_until(l, next, [&] { return session->closed || m_stopping.load(); });
    }
    // Reached on each way out, because the loop is left by break or its condition and not by
    // return.
    --m_playing;
}

} // namespace pvtest
