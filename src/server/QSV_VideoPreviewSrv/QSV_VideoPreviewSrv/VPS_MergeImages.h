// The image merger of a merged wall echo: the echo's agents hand it the part
// images of each picture (positioned tiles with a part count); it collects
// the parts of one frame number, decodes them (JPEG or H.264), places them
// on one canvas, scales the canvas to the output width (1920, or 3840 in
// mode 2) keeping its aspect, encodes every merged picture as an H.264 key
// frame and sends it to its subscribers (viewer connections) and receivers.
//
// Two threads of its own: the merge thread (decoders per tile position,
// canvas, scaler) and the send thread (encoder, counter); a lock-free queue
// of complete sets lies between the agents and the merge thread, a list of
// merged pictures (thinned by half past 31) between the two threads.
//
// Bounds: at most kMaxPendingPictures frame numbers wait for missing parts
// (past it the oldest are dropped, so one lost part never stops the echo);
// a canvas beyond kMaxCanvasSide either way, or a part whose total width or
// height is 0, drops its set. Pictures leave in frame-number order.
//
// Locks: the image lock (pending pictures), the output lock, the subscriber
// lock; none is held while another is taken. Sends run without any lock;
// receivers are called under the subscriber lock.
#pragma once

#include "VPS_NetServer.h"

#include <concurrentqueue/blockingconcurrentqueue.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vps {

class CMergeImages {
public:
    static constexpr std::size_t kMaxPendingPictures = 8;
    static constexpr int kMaxCanvasSide = 8192;
    static constexpr std::size_t kOutputThinAbove = 31;

    // The parts of one picture by key (originY << 16 | originX): a set is
    // walked row by row, left to right. Each part holds one reference.
    using tagImages = std::map<std::int32_t, std::shared_ptr<IVideoImage>>;
    struct PartSet {
        std::uint32_t frameNumber = 0;
        std::int32_t partCount = 0;
        tagImages parts;
    };

    // Output width 3840 in mode 2, else 1920; height 1080 until the first
    // scaler. `run` false starts no thread (tests take the queued sets).
    explicit CMergeImages(int mode, bool run = true);
    ~CMergeImages();
    CMergeImages(const CMergeImages &) = delete;
    CMergeImages &operator=(const CMergeImages &) = delete;

    // Files one part (a frame copy of any image that is not frame-backed).
    void PushImage(IVideoImage *image);

    // Subscribers hold one reference on their connection; true when added.
    bool AddSubscriber(CRemoteClient *connection, std::uint8_t flag);
    bool RemoveSubscriber(CRemoteClient *connection);
    void AddReceiver(std::shared_ptr<IVideoImageReceiver> receiver);
    void RemoveReceiver(IVideoImageReceiver *receiver);
    int GetSubscriberCount() const { return m_subscriberCount.load(); }
    bool HasNoSubscribers() const { return m_subscriberCount.load() == 0; }

    // Thins a list of merged pictures past kOutputThinAbove: the 2nd, 4th ...
    // go, so 32 become 16.
    template <class T> static void ThinOutput(std::list<T> &list)
    {
        if (list.size() <= kOutputThinAbove)
            return;
        bool drop = false;
        for (auto it = list.begin(); it != list.end(); drop = !drop)
            it = drop ? list.erase(it) : std::next(it);
    }

    // For tests and benchmarks.
    std::shared_ptr<PartSet> TakeQueuedSet(int timeoutMs);
    std::size_t PendingPictures() const;
    int CanvasWidth() const { return m_canvasWidthSeen.load(); }
    int CanvasHeight() const { return m_canvasHeightSeen.load(); }
    int OutputWidth() const { return m_outputWidth; }
    long SetsTaken() const { return m_setsTaken.load(); }
    long DecodedParts() const { return m_decodedParts.load(); }
    long EncodersMade() const { return m_encodersMade.load(); }
    long PicturesSent() const { return m_picturesSent.load(); }
    // The merge and send steps of one set on the caller's thread (no
    // threads, no queue): the benchmark's road.
    class Worker;
    std::shared_ptr<Worker> MakeWorker();
    bool RunOnce(Worker &worker, const std::shared_ptr<PartSet> &set);

private:
    using Output = FrameWtihBuffer_t;
    void MergeLoop();
    void SendLoop();
    std::shared_ptr<Output> Merge(Worker &worker, const PartSet &set);
    void Send(Worker &worker, const std::shared_ptr<Output> &frame);

    mutable std::mutex m_imageLock;
    std::map<std::uint32_t, std::shared_ptr<PartSet>> m_pending;
    moodycamel::BlockingConcurrentQueue<std::shared_ptr<PartSet>> m_queue;

    int m_outputWidth = 1920;
    int m_outputHeight = 1080;
    std::atomic<bool> m_stop{false};

    std::mutex m_outputLock;
    std::condition_variable m_outputCv;
    std::list<std::shared_ptr<Output>> m_outputs;

    // A sent picture of canvas size, taken again as the next canvas (its
    // pages are written already: no page faults, no zero-fill).
    std::mutex m_spareLock;
    std::shared_ptr<Output> m_spare;

    mutable std::mutex m_subscriberLock;
    std::map<CRemoteClient *, std::uint8_t> m_subscribers;
    std::atomic<int> m_subscriberCount{0};
    std::map<IVideoImageReceiver *, std::shared_ptr<IVideoImageReceiver>> m_receivers;

    std::atomic<int> m_canvasWidthSeen{0};
    std::atomic<int> m_canvasHeightSeen{0};
    std::atomic<long> m_setsTaken{0};
    std::atomic<long> m_decodedParts{0};
    std::atomic<long> m_encodersMade{0};
    std::atomic<long> m_picturesSent{0};

    std::thread m_mergeThread;
    std::thread m_sendThread;
};

} // namespace vps
