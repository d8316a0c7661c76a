// SignalVideo: the preview record of one signal inside the echo server - on
// which echo channel of which device the signal is seen, the last few echo
// images cut out for it (at most 6), and the viewer connections that asked
// for it. SendFrame turns the oldest image into one preview frame ("wfUD",
// the id as UTF-16LE, the JPEG) that goes to every viewer with TrySend: one
// encoding and one buffer per frame, whatever the number of viewers; a
// viewer whose send queue is busy misses that frame.
//
// Locks: the image lock guards the queue and the location (channel, device
// id, matrix input and output) so a reader never sees half a device id; the
// viewer lock (shared while sending) guards the viewer set. The two are never
// held together. The echo server's list lock comes before the image lock.
#pragma once

#include <opencv2/core/mat.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

class CVSocketIO;

namespace echo {

inline constexpr std::uint32_t kFrameMarker = 0x44556677; // "wfUD" on the wire
inline constexpr std::size_t kMaxQueuedImages = 6;

// Where a signal is seen.
struct SignalLocation {
    int channel = -1;
    std::wstring deviceId;
    int matrixInput = -1;
    int matrixOutput = -1;
};

// The preview frame of an id and a JPEG.
std::vector<std::uint8_t> BuildPreviewFrame(const std::wstring &id, const std::vector<std::uint8_t> &jpeg);

class SignalVideo {
public:
    SignalVideo(std::wstring id, std::wstring name, int channel);
    virtual ~SignalVideo();
    SignalVideo(const SignalVideo &) = delete;
    SignalVideo &operator=(const SignalVideo &) = delete;

    const std::wstring &Id() const { return m_id; }
    // The signal's name as the master last listed it (a rename follows).
    std::wstring Name() const;
    void SetName(const std::wstring &name);

    // Queues an image (sharing its pixels); beyond 6 the oldest goes.
    void PushImage(const cv::Mat &image);
    // Sends the oldest queued image to every viewer; true when a frame went
    // out. Without viewers the queue is left as it is.
    bool SendFrame();
    void ClearImages();
    std::size_t QueuedImages() const;

    // Viewers: Add takes one reference (false when already a viewer); Remove
    // gives it back (false when not a viewer).
    bool AddViewer(CVSocketIO *viewer);
    bool RemoveViewer(CVSocketIO *viewer);
    std::size_t ViewerCount() const;
    bool HasViewer(CVSocketIO *viewer) const;

    SignalLocation Location() const;
    void SetLocation(const SignalLocation &location);
    void SetChannel(int channel, const std::wstring &deviceId);
    void SetMatrix(int input, int output);
    // Channel and device id become these, and the queue is emptied, in one step.
    void MoveTo(int channel, const std::wstring &deviceId);

    // JPEG encodings made by SendFrame in this process (tests count them).
    static std::uint64_t EncodeCount();

private:
    const std::wstring m_id;
    mutable std::mutex m_nameLock;
    std::wstring m_name;

    mutable std::mutex m_imageLock;
    SignalLocation m_location;
    std::deque<cv::Mat> m_images;

    mutable std::shared_mutex m_viewerLock;
    std::set<CVSocketIO *> m_viewers;
};

} // namespace echo
