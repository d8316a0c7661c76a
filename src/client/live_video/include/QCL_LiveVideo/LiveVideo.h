// Live RTSP video of IP-video signals, drawn with QPainter.
//
// CVideoDec pulls one stream address over RTSP (TCP) and decodes it with
// FFmpeg on a thread of its own; each converted picture is its own
// reference-counted QImage (RGB888), released by its last reader; at most 25
// wait in its queue. CDecMgr keeps the running decoders by address, so every
// player of one address shares one connection and one decode. CSdlPlayer is
// the consumer of one decoder for one video widget: its render thread waits
// on the decoder's pictures and hands the newest to the widget on the GUI
// thread, and tells the host widget how loading goes (message 0x47F: kind
// -1 failed, 0 clear, 2 loading with the count of waits; 0x480 the first
// picture). CVideoWnd paints the newest picture scaled into its rectangle
// and the loading strip over its bottom 20 pixels; clicks fall through it.
//
// Decoder states: -1 not opened (or refused), 0 opening, 1 running, -2 .. -6
// opening failures, 9 the stream ended.
//
// Threads: Open, Play, Stop and every widget call on the GUI thread; the
// decoders and players run their own threads. Stop and Close are
// synchronous: when they return, no thread of theirs touches the object.
// Stream addresses are never logged with their user name and password.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <platform/export.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class SIGNAL_RESOURCE;

namespace livevideo {

// The pacing step of a lagging decoder: the sleep before each read goes
// 20, 23, ..., 38, 37, ..., 20, 23, ... (returns the sleep to take now and
// moves the step).
PLEXA_API int NextLagStep(int &step, bool &rising);

// The stream address of an IP-video signal (output 3) from its extra values
// ("company" template 20001/20002/20003 with "username", "passwd" or
// "password", "HostIp", "Port"; otherwise its "url"); empty for any other
// signal, for a template with a missing value, and for an address that is
// not RTSP. User name and password are percent-encoded; a masked password
// (the master's mask) is never put in: the address is built without
// credentials. `password` (when given) replaces the record's (the
// credentials the master gave this client for this signal).
PLEXA_API std::wstring BuildStreamUrl(const SIGNAL_RESOURCE &signal, const std::wstring *password = nullptr);

class PLEXA_API CVideoDec : public std::enable_shared_from_this<CVideoDec> {
public:
    static constexpr std::size_t kMaxQueued = 25;
    static constexpr std::uint64_t kLagAfterFrames = 300;

    CVideoDec();
    ~CVideoDec();
    CVideoDec(const CVideoDec &) = delete;
    CVideoDec &operator=(const CVideoDec &) = delete;

    // Starts opening the address on the decoder's thread; answers the state
    // then (0; an empty address does nothing and answers 0).
    int Open(const std::wstring &url);
    // Stops the decode thread, joins it and frees the FFmpeg objects.
    void Close();

    int State() const { return m_state.load(); }
    std::wstring Url() const;
    bool Running() const { return m_state.load() == 1 && !m_stop.load(); }
    // Closed (by its owner or at the stream's end): no picture will come.
    bool Closed() const { return m_stop.load(); }
    // Waits at most timeoutMs for a picture newer than `seen`; the newest
    // one into `out` and its number into `seen`.
    bool WaitFrame(int timeoutMs, std::uint64_t &seen, QImage &out);
    // Wakes the waiters (a player that stops).
    void Wake();
    std::size_t QueuedFrames() const;
    std::size_t MostQueued() const { return m_mostQueued.load(); }
    std::uint64_t Converted() const { return m_converted.load(); }
    int PictureWidth() const { return m_width.load(); }

    std::atomic<bool> m_enableFixLag{false};

    struct Media;

private:
    void Run(std::string url, std::shared_ptr<CVideoDec> self);
    void DecodeLoop(Media &m);
    void PushFrame(QImage picture);

    std::atomic<int> m_state{-1};
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_converted{0};
    std::atomic<std::size_t> m_mostQueued{0};
    std::atomic<int> m_width{0};
    int m_lagStep = 20;
    bool m_lagRising = true;

    mutable std::mutex m_urlLock;
    std::wstring m_url;

    mutable std::mutex m_queueLock;
    std::condition_variable m_frameSignal;
    std::deque<QImage> m_queue;
    std::uint64_t m_sequence = 0;

    std::mutex m_threadLock;
    std::thread m_thread;
};

class PLEXA_API CDecMgr {
public:
    static CDecMgr &Instance();

    std::shared_ptr<CVideoDec> FindDecoder(const std::wstring &url) const;
    void AddDecoder(const std::wstring &url, std::shared_ptr<CVideoDec> decoder);
    // Drops the entry only when it is this decoder.
    void RemoveIfSame(const std::wstring &url, const CVideoDec *decoder);
    // False when another open of the address is under way.
    bool BeginOpen(const std::wstring &url);
    void EndOpen(const std::wstring &url);
    // Closes every decoder (their threads joined) and empties the map.
    void FreeAll();
    std::size_t Count() const;

private:
    CDecMgr() = default;
    mutable std::mutex m_mapLock;
    std::map<std::wstring, std::shared_ptr<CVideoDec>> m_decoders;
    mutable std::mutex m_openLock;
    std::list<std::wstring> m_opening;
};

class CVideoWnd;

class PLEXA_API CSdlPlayer : public std::enable_shared_from_this<CSdlPlayer> {
public:
    enum : unsigned { kNoticeLoading = 0x47F, kNoticeFirstPicture = 0x480 };

    CSdlPlayer();
    ~CSdlPlayer();
    CSdlPlayer(const CSdlPlayer &) = delete;
    CSdlPlayer &operator=(const CSdlPlayer &) = delete;

    // GUI thread. Plays the address into target; host hears the notices
    // (null: the target). A running play is stopped first.
    void Play(CVideoWnd *target, QWidget *host, const std::wstring &url);
    // GUI thread. Ends the render thread and waits for it (bounded by one
    // wait of 100 ms); nothing reaches the widgets afterwards.
    void Stop();
    // Any thread. Sets the stop flag and wakes the render thread, which
    // ends at its next look; nothing waits for it (an owner that lets the
    // player go without blocking).
    void RequestStop();
    bool StopRequested() const { return m_stop.load(); }
    // GUI thread, before Play. Who hears the loading notices (kind -1
    // failed, 0 clear, 2 loading with the count of waits) when the host is
    // no video widget; called on the GUI thread while the player lives.
    void SetNoticeHandler(std::function<void(int kind, int count)> handler) { m_noticeHandler = std::move(handler); }
    bool Playing() const { return m_thread.joinable() && !m_stop.load(); }
    std::shared_ptr<CVideoDec> Decoder() const;
    int Rendered() const { return m_rendered.load(); }

private:
    void RenderLoop();
    void Notify(unsigned message, int kind, int count);

    std::atomic<bool> m_stop{false};
    std::atomic<int> m_rendered{0};
    std::function<void(int, int)> m_noticeHandler;
    std::atomic<bool> m_picturePending{false};
    std::wstring m_url;
    mutable std::mutex m_decoderLock;
    std::shared_ptr<CVideoDec> m_decoder;
    QObject *m_relay = nullptr; // lives on the GUI thread, deleted there
    QPointer<CVideoWnd> m_target;
    QPointer<QWidget> m_host;
    std::thread m_thread;
};

class PLEXA_API CVideoWnd : public QWidget {
    Q_OBJECT
public:
    explicit CVideoWnd(QWidget *parent = nullptr);

    void SetPicture(const QImage &picture);
    const QImage &Picture() const { return m_picture; }
    void ClearPicture();
    // The loading notice: -1 failed, 0 clear, 2 loading with `count` dots
    // (at most 100; beyond that the strip stays as it is).
    void OnPlayerNotice(int kind, int count);
    const QString &StripText() const { return m_stripText; }
    int Paints() const { return m_paints; }
    // Off (the default): the picture fills the window, as a wall window
    // shows its signal scaled to the window. On: its proportions are kept,
    // centred, black beside it (a preview of the signal itself).
    void SetKeepAspect(bool on);
    bool KeepAspect() const { return m_keepAspect; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
    QString m_stripText;
    QColor m_stripColour;
    bool m_strip = false;
    bool m_keepAspect = false;
    int m_paints = 0;
};

} // namespace livevideo
