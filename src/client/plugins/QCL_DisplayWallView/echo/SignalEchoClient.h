// The signal echo client (CSignalEchoClient): the wall view's end of the
// preview service's echo connection. It asks the service to start or stop
// the echo of a signal, cuts the received bytes into "wfUD" frames
// (CEchoFrameCutter), decodes each frame's JPEG into an 8-bit BGR image and
// keeps, per signal, only the newest image, together with the set of signals
// that received a picture since the last look (so no signal starves behind
// another one's pictures).
//
// Request (client to service), little-endian u32 words: 0x8877, 0x5566 plus
// the request counter, 0x8001, five zeros, the body's byte length; then the
// body "<request version="1"><record><oid>ID</oid><info>start|stop</info>
// </record></request>" in UTF-16LE, written by the XML writer (the id is
// escaped, so it cannot change the request).
//
// Frame (service to client): "wfUD", u32 id length N, N bytes of UTF-16LE
// id, u32 picture length M, M bytes of JPEG.
//
// The first request of every connection presents the session ticket of the
// explorer's login (0xA0C1, "<request version="1"><ticket>hex</ticket>
// </request>"): the service serves nothing before it.
//
// Threads: the connection's network thread (chunks into the base's queue;
// the loss notification), the client's decoder thread (chunks into frames,
// frames into images) and the owner's threads (requests, the echo flag,
// images). Every call is thread-safe.
#pragma once

#include <QSV_NetworkHelper/TcpClientBase.h>

#include <opencv2/core/mat.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace wallview {

using EchoImage = std::shared_ptr<const cv::Mat>;

// Cuts a byte stream into echo frames. Parsing starts once kThreshold bytes
// are buffered; complete frames are taken from the front one after the
// other. A buffer of kResyncBytes or more without a complete frame at its
// front is cut back to the bytes after its last marker. A frame announcing
// an id above kMaxIdBytes or a picture above the picture limit is a bad
// frame: its marker is skipped and the search goes on, so a lying length
// never makes the buffer grow past the limit. No thread of its own.
class CEchoFrameCutter {
public:
    static constexpr std::size_t kThreshold = 5120;
    static constexpr std::size_t kResyncBytes = 20 * kThreshold;
    static constexpr std::size_t kMaxIdBytes = 1024;
    static constexpr std::size_t kDefaultMaxPictureBytes = 16u << 20;

    enum class Cut {
        None,    // no complete frame now: wait for more bytes
        Frame,   // id and picture filled, the frame removed
        Skipped, // bytes were dropped (a bad frame, a resynchronisation)
    };

    explicit CEchoFrameCutter(std::size_t maxPictureBytes = kDefaultMaxPictureBytes);
    void Append(const std::uint8_t *data, std::size_t size);
    void Append(const std::vector<std::uint8_t> &bytes) { Append(bytes.data(), bytes.size()); }
    void Clear() { m_buffer.clear(); }
    Cut Next(std::wstring &id, std::vector<std::uint8_t> &picture);
    std::size_t Size() const { return m_buffer.size(); }

    // The marker's bytes, the frame header for tests and the port double.
    static constexpr std::uint8_t kMarker[4] = {0x77, 0x66, 0x55, 0x44};
    static std::vector<std::uint8_t> BuildFrame(const std::wstring &id, const std::vector<std::uint8_t> &picture);

private:
    // Parses the body at offset; on Frame or Skipped the buffer is cut.
    Cut ParseAt(std::size_t markerAt, std::size_t body, std::wstring &id, std::vector<std::uint8_t> &picture);
    std::size_t FindMarker(std::size_t from) const;
    std::size_t FindLastMarker() const;

    std::size_t m_maxPicture;
    std::vector<std::uint8_t> m_buffer;
};

class CSignalEchoClient : public CTcpClientBase {
public:
    // Connection states (the base's plus "error" after a loss).
    enum : int { kDisconnected = 0, kConnecting = 1, kConnected = 2, kError = 3 };
    static constexpr std::size_t kChunkBytes = 4096;
    static constexpr std::size_t kQueueChunks = 20000;

    explicit CSignalEchoClient(std::size_t maxPictureBytes = CEchoFrameCutter::kDefaultMaxPictureBytes);
    ~CSignalEchoClient() override;

    // The status word of a state for the log.
    static const wchar_t *StatusWord(int state);

    // Sends "start" or "stop" for the signal, only while connected; the
    // signal's images are accepted from then on. False when nothing was sent.
    bool SendEchoRequest(const std::wstring &signalId, const std::wstring &info);
    // The request bytes for a sequence word.
    static std::vector<std::uint8_t> BuildRequest(std::uint32_t sequence, const std::wstring &signalId,
                                                  const std::wstring &info);
    // The ticket presented when the next connection opens.
    void SetTicket(const std::wstring &ticket);
    static std::vector<std::uint8_t> BuildTicketRequest(std::uint32_t sequence, const std::wstring &ticket);
    // A pull of the live pictures of these ids (0x90001, "<request
    // version="1"><record><item>ID</item>...</record></request>").
    static std::vector<std::uint8_t> BuildPullRequest(std::uint32_t sequence, const std::vector<std::wstring> &ids);

    // Pictures are decoded only while the echo flag is set; cleared, the
    // received bytes are thrown away.
    void SetEchoFlag(bool on);
    bool EchoFlag() const { return m_echo.load(); }

    // The newest image of the signal; false when it has none.
    bool GetLatestImage(const std::wstring &signalId, EchoImage &out) const;
    // Waits at most timeoutMs for stored pictures; moves the ids of the
    // signals that received one since the last call into `updated`.
    bool WaitImages(int timeoutMs, std::set<std::wstring> &updated);
    std::wstring LastDecodedSignal() const;

    // Observed by tests and benchmarks.
    std::size_t BufferedBytes() const { return m_buffered.load(); }
    std::uint64_t StoredPictures() const { return m_stored.load(); }
    std::uint64_t ConsumedFrames() const { return m_consumed.load(); }
    bool HasEntry(const std::wstring &signalId) const;

    // The signal's pictures are accepted from now on (a sent request does it).
    void AcceptSignal(const std::wstring &signalId);
    // One frame's picture into the store, as the decoder thread does
    // (benchmarks feed recorded frames through it). True when stored.
    bool StoreFrame(const std::wstring &id, const std::vector<std::uint8_t> &picture);

protected:
    // Presents the ticket first.
    void OnConnected() override;
    void OnDisconnected() override;

private:
    void DecoderLoop();

    std::atomic<bool> m_echo{false};
    std::atomic<bool> m_running{true};
    std::atomic<std::uint32_t> m_counter{0};
    std::atomic<std::size_t> m_buffered{0};
    std::atomic<std::uint64_t> m_stored{0};
    std::atomic<std::uint64_t> m_consumed{0};
    const std::size_t m_maxPicture;

    mutable std::mutex m_imageLock; // the images, the updated set, the last id
    std::condition_variable m_imageEvent;
    std::map<std::wstring, EchoImage> m_images; // an entry per accepted signal
    std::set<std::wstring> m_updated;
    std::wstring m_lastDecoded;

    std::mutex m_ticketLock;
    std::wstring m_ticket;

    std::mutex m_wakeLock;
    std::condition_variable m_wake; // the decoder's sleeps, cut short by the destructor
    std::thread m_decoder;
};

} // namespace wallview
