// The simulated lower platform's media streams (see MediaStreamer.h).
#include "MediaStreamer.h"

#include <H264Encoder.h>

#include <QSV_NetworkHelper/VUdpSocketIO.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixfmt.h>
}

#include <regex>

namespace gbsim {

// ---------------------------------------------------------------------------
// Test video
// ---------------------------------------------------------------------------

namespace {
class TestEncoder final : public vcodec::CEncoder {
public:
    // A bitRate of 0 or less leaves the encoder's own rate settings untouched.
    explicit TestEncoder(std::int64_t bitRate) : m_bitRate(bitRate) {}
    void SetCodecOptions(AVCodecContext *context) override;

private:
    std::int64_t m_bitRate;
};
} // namespace

void TestEncoder::SetCodecOptions(AVCodecContext *context)
{
    // The pictures are handed over as planar 4:2:0, so the codec context has to be set to the same
    // format.
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    if (m_bitRate > 0) {
        context->bit_rate = m_bitRate;
        context->rc_max_rate = m_bitRate;
        // The rate buffer holds one second of video at the target rate: for 2,000,000 bit/s it is
        // 2,000,000 bits. With the equal maximum rate this bounds the size of key-frame bursts.
        context->rc_buffer_size = static_cast<int>(m_bitRate);
    }
}

// Draws each picture into one reused buffer and copies the encoded bytes out. The result is all or
// nothing: if any picture fails or yields no packet at once, the units made so far are dropped, so
// unit i always belongs to picture i.
std::vector<AccessUnit> EncodeTestVideo(int width, int height, int fps, int frames, int keyInterval,
                                        std::int64_t bitRate)
{
    std::vector<AccessUnit> out;
    TestEncoder encoder(bitRate);
    if (!encoder.Open(fps, width, height))
        return out;
    const int w = encoder.OutputWidth();
    const int h = encoder.OutputHeight();
    // The size comes from the encoder's output dimensions, not the requested ones. The Y plane is
    // followed by quarter-size U and V: at 640x480 the buffer has 460800 bytes, U starts at 307200
    // and V at 384000.
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(w) * h * 3 / 2);
    for (int i = 0; i < frames; ++i) {
        // Diagonal bars moving by 4 pixels a frame, a square that grows, and
        // noise-free chroma: enough detail for P-frames of some size.
        std::uint8_t *y = picture.data();
        // Bars are 16 pixels wide and alternate between luma 200 and 40. At 4 pixels a frame the
        // bars repeat after 8 frames.
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                y[r * w + c] = static_cast<std::uint8_t>(((c + r + 4 * i) / 16 % 2) ? 200 : 40);
        // The side grows by 3 pixels a frame and wraps: at 640x480 the modulus is 240, so frame 79
        // has side 245 and frame 80 is back at 8.
        const int side = 8 + (i * 3) % (std::min(w, h) / 2);
        for (int r = 0; r < side && r < h; ++r)
            for (int c = 0; c < side && c < w; ++c)
                y[r * w + c] = static_cast<std::uint8_t>(16 + (r * c + i) % 220);
        std::uint8_t *u = y + w * h;
        std::uint8_t *v = u + (w / 2) * (h / 2);
        for (int k = 0; k < (w / 2) * (h / 2); ++k) {
            u[k] = static_cast<std::uint8_t>(128 + (k + i) % 40);
            v[k] = static_cast<std::uint8_t>(100 + (k / 7 + 2 * i) % 50);
        }
        vcodec::EncodedPacket packet;
        vcodec::PictureToEncode in;
        // An interval of 25 forces frames 0, 25, 50 and so on; 0 forces none and leaves the choice
        // to the encoder.
        in.forceKeyFrame = keyInterval > 0 && i % keyInterval == 0;
        in.pixelFormat = AV_PIX_FMT_YUV420P;
        in.data = picture.data();
        in.width = w;
        in.height = h;
        in.packet = &packet;
        if (!encoder.Encode(in) || !packet.data || packet.length <= 0)
            return {};
        out.push_back({std::vector<std::uint8_t>(packet.data, packet.data + packet.length), packet.keyFrame});
    }
    return out;
}

// ---------------------------------------------------------------------------
// Offer
// ---------------------------------------------------------------------------

bool ParseOffer(const std::string &offer, std::string &ip, int &port, std::uint32_t &ssrc)
{
    // The outputs are written as the fields are found, so they may hold values even when the
    // result is false.
    std::smatch m;
    if (!std::regex_search(offer, m, std::regex("m=video ([0-9]+) ")))
        return false;
    port = std::stoi(m[1]);
    // Loopback stands in when the offer has no IPv4 connection line; otherwise the first such line
    // wins.
    ip = "127.0.0.1";
    if (std::regex_search(offer, m, std::regex("c=IN IP4 ([0-9.]+)")))
        ip = m[1];
    ssrc = 0;
    // The digits are read as decimal even with a leading zero: "y=0100000001" gives 100000001.
    // Without the line the SSRC stays 0.
    if (std::regex_search(offer, m, std::regex("y=([0-9]{1,10})")))
        ssrc = static_cast<std::uint32_t>(std::stoull(m[1]));
    // Port 0, which SDP uses for a refused or disabled medium, gives false, so no stream starts.
    return port > 0 && port < 65536;
}

// ---------------------------------------------------------------------------
// Streams
// ---------------------------------------------------------------------------

struct MediaStreamer::Stream {
    // Shared ownership keeps the mutex alive for an RTCP callback that still holds the stream.
    std::shared_ptr<Shared> shared;
    StreamRecord record; // under shared->lock
    // Also under shared->lock. It tells Run to end, whereas record.stopped says that the end came
    // from OnStop; StopAll sets only this one.
    bool stop = false;
};

namespace {

class RtcpReceiver final : public CVUdpSocketIO {
public:
    explicit RtcpReceiver(std::shared_ptr<MediaStreamer::Stream> stream) : m_stream(std::move(stream)) {}
    int OnReceive(IBuffer *buffer) override;

private:
    std::shared_ptr<MediaStreamer::Stream> m_stream;
};

void Put16(std::uint8_t *p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
void Put32(std::uint8_t *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

} // namespace

// Walks a compound RTCP datagram packet by packet and counts receiver reports and BYEs. A wrong
// version or a length beyond the datagram ends the walk, but what was counted before it stays.
int RtcpReceiver::OnReceive(IBuffer *buffer)
{
    const std::uint8_t *d = buffer ? buffer->GetBuffer() : nullptr;
    const std::size_t n = buffer ? buffer->GetBufferSize() : 0;
    std::lock_guard lk(m_stream->shared->lock);
    for (std::size_t at = 0; d && at + 4 <= n;) {
        // The length field holds 32-bit words minus one: a receiver report with one block carries
        // 7, so (7 + 1) * 4 = 32 bytes. The result is at least 4, so the loop always advances.
        const std::size_t bytes = ((std::size_t(d[at + 2]) << 8 | d[at + 3]) + 1) * 4;
        if ((d[at] >> 6) != 2 || at + bytes > n)
            break;
        if (d[at + 1] == 201)
            ++m_stream->record.receiverReports;
        else if (d[at + 1] == 203)
            ++m_stream->record.byes;
        at += bytes;
    }
    // Wakes WaitUntil and a Run that waits for the receiver's BYE.
    m_stream->shared->changed.notify_all();
    return 0;
}

MediaStreamer::MediaStreamer(MediaConfig config, std::vector<AccessUnit> frames)
    : m_config(std::move(config)), m_frames(std::move(frames)), m_shared(std::make_shared<Shared>())
{
}

// The stream threads use this object's members, so they must be joined before those go away.
MediaStreamer::~MediaStreamer() { StopAll(); }

void MediaStreamer::OnPlay(const std::string &callId, const std::string &offer, const std::string & /*answer*/)
{
    auto stream = std::make_shared<Stream>();
    stream->shared = m_shared;
    // No lock is needed yet, as no other thread knows the stream. An offer that can't be parsed
    // leaves no record and no thread.
    if (!ParseOffer(offer, stream->record.ip, stream->record.port, stream->record.ssrc))
        return;
    stream->record.callId = callId;
    std::lock_guard lk(m_shared->lock);
    m_streams.push_back(stream);
    // The thread gets its own shared pointer to the stream. Its first step takes the lock held
    // here, so it proceeds only once the stream is registered.
    m_threads.emplace_back([this, stream] { Run(stream); });
    m_shared->changed.notify_all();
}

// Only flags the stream and returns without waiting for its thread, which may linger for the RTCP
// BYE. The thread object stays in m_threads until StopAll joins it, and the record stays readable.
void MediaStreamer::OnStop(const std::string &callId)
{
    std::lock_guard lk(m_shared->lock);
    for (auto &s : m_streams)
        if (s->record.callId == callId) {
            s->stop = true;
            s->record.stopped = true;
        }
    m_shared->changed.notify_all();
}

void MediaStreamer::StopAll()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard lk(m_shared->lock);
        for (auto &s : m_streams)
            s->stop = true;
        // Taking the threads out under the lock lets the joins run without it. Run needs the lock
        // to see the flag and finish, so joining while holding it would deadlock. A second call
        // finds an empty list.
        threads.swap(m_threads);
        m_shared->changed.notify_all();
    }
    for (auto &t : threads)
        t.join();
}

std::vector<StreamRecord> MediaStreamer::Streams() const
{
    std::lock_guard lk(m_shared->lock);
    std::vector<StreamRecord> out;
    for (const auto &s : m_streams)
        out.push_back(s->record);
    return out;
}

bool MediaStreamer::WaitUntil(const std::function<bool(const std::vector<StreamRecord> &)> &condition,
                              std::chrono::milliseconds timeout) const
{
    std::unique_lock lk(m_shared->lock);
    // The condition runs with the lock held, so it must use the records it is given; calling
    // Streams() from it would deadlock. On time-out the condition's last value is returned.
    return m_shared->changed.wait_for(lk, timeout, [&] {
        std::vector<StreamRecord> records;
        for (const auto &s : m_streams)
            records.push_back(s->record);
        return condition(records);
    });
}

void MediaStreamer::Run(const std::shared_ptr<Stream> &stream)
{
    std::string ip;
    int port = 0;
    std::uint32_t ssrc = 0;
    {
        std::lock_guard lk(m_shared->lock);
        ip = stream->record.ip;
        port = stream->record.port;
        ssrc = stream->record.ssrc;
    }
    // An even local RTP port with its RTCP port next to it.
    CVUdpSocketIO *rtp = nullptr;
    RtcpReceiver *rtcp = nullptr;
    // Port 0 lets the system choose, so an even port with a free neighbour takes some tries: 40001
    // is rejected, 40000 is kept if 40001 can be bound. Both sockets are dropped before a new try.
    for (int attempt = 0; attempt < 64 && !rtcp; ++attempt) {
        rtp = new CVUdpSocketIO();
        rtp->SetLocalPort(0);
        if (!VSucceeded(rtp->SetServerInfo(m_config.localIp.c_str(), ip.c_str(), port, false)) ||
            rtp->GetLocalPort() % 2 != 0 || rtp->GetLocalPort() >= 65535) {
            rtp->Close();
            rtp->Release();
            rtp = nullptr;
            continue;
        }
        auto *candidate = new RtcpReceiver(stream);
        candidate->SetLocalPort(rtp->GetLocalPort() + 1);
        if (!VSucceeded(candidate->SetServerInfo(m_config.localIp.c_str(), ip.c_str(), port + 1, false))) {
            candidate->Release();
            rtp->Close();
            rtp->Release();
            rtp = nullptr;
            continue;
        }
        rtcp = candidate;
    }
    // After 64 failed tries the stream ends unsent: its record stays listed with localRtpPort 0
    // and finished false.
    if (!rtp || !rtcp)
        return;
    {
        std::lock_guard lk(m_shared->lock);
        stream->record.localRtpPort = rtp->GetLocalPort();
        m_shared->changed.notify_all();
    }

    std::uint16_t sequence = 1;
    const auto start = std::chrono::steady_clock::now();
    const auto period = std::chrono::microseconds(1000000 / std::max(1, m_config.fps));
    std::uint64_t frameNumber = 0;
    std::vector<std::uint8_t> datagram;
    bool stopping = false;
    while (!stopping && !m_frames.empty()) {
        for (std::size_t i = 0; i < m_frames.size() && !stopping; ++i, ++frameNumber) {
            {
                std::unique_lock lk(m_shared->lock);
                // Each deadline is counted from the start, so send time doesn't add up as drift:
                // at 25 fps frame 50 is due at 2 s. A late frame goes out at once, and a stop cuts
                // the wait short.
                m_shared->changed.wait_until(lk, start + period * frameNumber, [&] { return stream->stop; });
                if (stream->stop) {
                    stopping = true;
                    break;
                }
            }
            // frameNumber runs on across loops, so timestamps never jump back when the video
            // restarts. At 25 fps each frame adds 3600 ticks.
            const std::uint64_t ts90k = frameNumber * 90000 / std::max(1, m_config.fps);
            const std::vector<std::uint8_t> ps =
                PackAccessUnit(m_frames[i].bytes.data(), m_frames[i].bytes.size(), m_frames[i].keyFrame, ts90k,
                               m_config.ps);
            std::size_t packets = 0;
            for (std::size_t at = 0; at < ps.size();) {
                // maxPayload must be above 0 or the loop would not advance. With 1400, a 3000-byte
                // frame becomes 1400, 1400 and 200 bytes.
                const std::size_t n = std::min(m_config.maxPayload, ps.size() - at);
                datagram.assign(12, 0);
                datagram[0] = 0x80;
                // The second byte is 96 (0x60), or 0xE0 with the marker on the frame's last
                // packet.
                datagram[1] = static_cast<std::uint8_t>(96 | (at + n == ps.size() ? 0x80 : 0));
                // The 16-bit number wraps from 65535 to 0, as RTP expects.
                Put16(&datagram[2], sequence++);
                Put32(&datagram[4], static_cast<std::uint32_t>(ts90k));
                Put32(&datagram[8], ssrc);
                datagram.insert(datagram.end(), ps.begin() + at, ps.begin() + at + n);
                CVMemoryBuffer *buffer = CVMemoryBuffer::Create(datagram.data(), datagram.size());
                VResult r = rtp->SendTo(buffer);
                // A full send queue is retried for about a second with the same buffer, which is
                // why it is released only afterwards.
                for (int retry = 0; VResultStatus(r) == VASYNC_QUEUE_FULL && retry < 1000; ++retry) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    r = rtp->SendTo(buffer);
                }
                buffer->Release();
                ++packets;
                at += n;
            }
            std::lock_guard lk(m_shared->lock);
            ++stream->record.framesSent;
            stream->record.packetsSent += packets;
            m_shared->changed.notify_all();
        }
        if (!m_config.loop)
            break;
    }
    {
        std::unique_lock lk(m_shared->lock);
        // Also set when a stop cut the sending short or there were no frames; with loop on, it is
        // set only after a stop.
        stream->record.finished = true;
        m_shared->changed.notify_all();
        // The receiver's reports and BYE keep arriving until the call ends.
        m_shared->changed.wait(lk, [&] { return stream->stop; });
        // The receiver's RTCP BYE may come just after the SIP BYE: the RTCP
        // port stays open for it a moment.
        if (stream->record.stopped)
            m_shared->changed.wait_for(lk, std::chrono::seconds(1), [&] { return stream->record.byes > 0; });
    }
    rtp->Close();
    rtp->Release();
    rtcp->Close();
    rtcp->Release();
}

} // namespace gbsim
