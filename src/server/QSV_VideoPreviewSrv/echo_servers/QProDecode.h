// CQProDecode: the echo video of an HTTP-controlled processor. It opens the
// processor's RTSP echo stream (RTP over the RTSP connection) with FFmpeg,
// decodes its video stream on a thread of its own, converts each picture to
// 8-bit BGR and keeps the 50 newest for the echo server's distribution
// thread. CQProDecodeMgr is the process-wide registry of running decoders by
// address, which also keeps one address from being opened twice at once.
//
// Status: -1 constructed; 0 while an open is tried (or the address is being
// opened elsewhere); 1 decoding; -1 .. -6 open failures; -10 the stream
// ended or a read failed; -11 a decode failure.
//
// Stopping: StopDec raises the stop flag, which the demuxer's interrupt
// callback reports, so a read blocked on the network returns at once; it
// then waits (without holding the picture queue's lock) for the thread to
// end. The FFmpeg objects belong to the decode thread while it runs and are
// freed by it when it leaves, never under its feet. The thread keeps the
// decoder alive; at its end it removes the registry entry of its address
// only when that entry is still this decoder.
#pragma once

#include <opencv2/core/mat.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace echo {

class CQProDecode : public std::enable_shared_from_this<CQProDecode> {
public:
    static constexpr std::size_t kMaxQueuedPictures = 50;

    CQProDecode();
    virtual ~CQProDecode();
    CQProDecode(const CQProDecode &) = delete;
    CQProDecode &operator=(const CQProDecode &) = delete;

    // Stores the address, sets the status to 0 and runs InitDec; returns
    // the status (an empty address gives 0 and does nothing).
    int Open(const std::wstring &address);
    void InitDec(const std::wstring &address);
    void StopDec();

    // The oldest queued picture, or an empty one (stopped or nothing queued).
    cv::Mat GetFrame();
    // Waits until a picture is queued, the decoder stops, or the time passes.
    bool WaitFrame(int timeoutMs);
    void SetPause(bool pause);
    bool IsRunning() const;
    void GetSize(int &width, int &height) const;
    int Status() const { return m_status.load(); }
    void SetStatus(int status) { m_status = status; }
    std::wstring Address() const;
    std::size_t QueuedPictures() const;

    struct Media; // the FFmpeg objects

private:
    void ThreadDecode();
    void PushFrame(const cv::Mat &picture);
    // Frees the FFmpeg objects (only when no decode thread uses them).
    void FreeMedia();

    std::atomic<bool> m_pause{false};
    std::atomic<int> m_status{-1};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_threadRunning{false};

    std::mutex m_openLock; // InitDec, StopDec
    mutable std::mutex m_addressLock;
    std::wstring m_address;

    mutable std::mutex m_queueLock;
    std::condition_variable m_framesAvailable;
    std::deque<cv::Mat> m_pictures;
    bool m_hasFrames = false;

    std::mutex m_endLock;
    std::condition_variable m_threadEnded;

    std::unique_ptr<Media> m_media;
    std::atomic<int> m_width{0}, m_height{0};
    int m_fpsCount = 0;
    long long m_fpsStartMs = 0;
};

class CQProDecodeMgr {
public:
    static CQProDecodeMgr &GetInstance();

    void AddDecoder(const std::wstring &address, std::shared_ptr<CQProDecode> decoder);
    // Stops and forgets the entry of the address.
    void RemoveDecoder(const std::wstring &address);
    // Stops and forgets every entry; each decode thread has ended on return.
    void StopAll();
    // Forgets the entry only when it is this decoder (a newer decoder of the
    // same address keeps its entry).
    void RemoveIfSame(const std::wstring &address, const CQProDecode *decoder);
    std::shared_ptr<CQProDecode> Find(const std::wstring &address) const;
    // Adds the address to the opening list unless it is there already;
    // false when another open of it is in progress.
    bool BeginOpen(const std::wstring &address);
    void EndOpen(const std::wstring &address);
    bool IsOpening(const std::wstring &address) const;

private:
    CQProDecodeMgr() = default;
    ~CQProDecodeMgr();
    mutable std::mutex m_mapLock;
    std::map<std::wstring, std::shared_ptr<CQProDecode>> m_decoders;
    mutable std::mutex m_listLock;
    std::list<std::wstring> m_opening;
};

} // namespace echo
