// The RTSP decoder and the decoder map (see LiveVideo.h).
#include <QCL_LiveVideo/LiveVideo.h>

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <plexa_media/RtspOpen.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>

namespace livevideo {

namespace {

LogHelper &Log() { return *LogHelper::GetInstance(); }

std::wstring Masked(const std::wstring &url)
{
    return shared::UTF8ToUTF16(media::MaskAddressCredentials(shared::UTF16ToUTF8(url)));
}

} // namespace

// The step rises by 3 and falls by 1, so one round takes 24 calls: 20, 23, 26, 29, 32, 35 on the
// way up, then 38 down to 21. The sleeps of a round add up to 696 ms, 29 ms on average. Both
// arguments carry the position between calls and belong to one decoder.
int NextLagStep(int &step, bool &rising)
{
    const int now = step;
    if (rising) {
        step += 3;
        if (step >= 38) {
            step = 38;
            rising = false;
        }
    } else {
        step -= 1;
        if (step <= 20) {
            step = 20;
            rising = true;
        }
    }
    return now;
}

// Owns what one decode run needs. The destructor body runs before the members are destroyed, so
// scaler, frame and packet go before rtsp. Each pointer may still be null when the opening failed
// half way.
struct CVideoDec::Media {
    media::RtspVideo rtsp;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    SwsContext *scaler = nullptr;
    ~Media()
    {
        if (scaler)
            sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
};

// ---- Decoder ---------------------------------------------------------------------------------

CVideoDec::CVideoDec() = default;

CVideoDec::~CVideoDec() { Close(); }

std::wstring CVideoDec::Url() const
{
    std::lock_guard g(m_urlLock);
    return m_url;
}

// The decoder must already be owned by a shared_ptr, because shared_from_this() is called here.
// While m_thread is joinable a further call changes nothing and answers the current state, even if
// the run has ended; only Close() makes room for a new thread.
int CVideoDec::Open(const std::wstring &url)
{
    if (url.empty())
        return 0;
    std::lock_guard t(m_threadLock);
    if (m_thread.joinable())
        return m_state.load();
    {
        std::lock_guard g(m_urlLock);
        m_url = url;
    }
    // Both are reset before the thread starts: a stop flag left over from an earlier Close() would
    // otherwise end the new run at once.
    m_stop = false;
    m_state = 0;
    // The thread holds a reference of its own, so the object outlives the run even when every
    // player lets go. It is moved into Run(), which decides when it is dropped.
    m_thread = std::thread([this, narrow = shared::UTF16ToUTF8(url), self = shared_from_this()]() mutable {
        Run(std::move(narrow), std::move(self));
    });
    return m_state.load();
}

void CVideoDec::Close()
{
    m_stop = true;
    Wake();
    std::thread thread;
    {
        // The handle is taken out under the lock and joined outside it. A second Close() finds an
        // empty handle and returns.
        std::lock_guard t(m_threadLock);
        thread.swap(m_thread);
    }
    if (!thread.joinable())
        return;
    // A thread cannot join itself.
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach(); // the decoder's own last reference went at the end of its run
    else
        thread.join(); // the stop flag ends a blocked read at once
}

void CVideoDec::Wake()
{
    {
        // The empty lock closes a gap: a waiter that has tested m_stop but is not yet asleep still
        // holds m_queueLock, so the notification cannot fall between its test and its sleep.
        std::lock_guard g(m_queueLock);
    }
    m_frameSignal.notify_all();
}

std::size_t CVideoDec::QueuedFrames() const
{
    std::lock_guard g(m_queueLock);
    return m_queue.size();
}

// The picture stays in the queue, and each caller keeps its own `seen`, so several players can
// read one decoder independently. With seen 4 and m_sequence 7 the caller gets picture 7 and skips
// 5 and 6.
bool CVideoDec::WaitFrame(int timeoutMs, std::uint64_t &seen, QImage &out)
{
    std::unique_lock g(m_queueLock);
    if (!m_frameSignal.wait_for(g, std::chrono::milliseconds(timeoutMs),
                                [&] { return (m_sequence > seen && !m_queue.empty()) || m_stop.load(); }))
        return false;
    // The wait also ends on m_stop. A picture the caller has not seen is still handed out then;
    // without one the answer is false, with no waiting.
    if (m_queue.empty() || m_sequence <= seen)
        return false;
    out = m_queue.back();
    seen = m_sequence;
    return true;
}

void CVideoDec::PushFrame(QImage picture)
{
    {
        std::lock_guard g(m_queueLock);
        m_queue.push_back(std::move(picture));
        // The oldest pictures go first, while m_sequence keeps counting, so dropping one never
        // makes an old number look new.
        while (m_queue.size() > kMaxQueued)
            m_queue.pop_front();
        ++m_sequence;
        m_mostQueued = std::max(m_mostQueued.load(), m_queue.size());
    }
    m_frameSignal.notify_all();
}

// Runs on the decoder's thread: claims the address, opens it, registers the decoder, decodes until
// the end and unregisters. `self` must stay set as long as members are used, since it may be the
// last reference.
void CVideoDec::Run(std::string url, std::shared_ptr<CVideoDec> self)
{
    const std::wstring wide = Url();
    auto &mgr = CDecMgr::Instance();
    // A second open of an address under way ends here; its players pick up
    // the decoder that registers.
    if (!mgr.BeginOpen(wide)) {
        // The state stays 0 here. CSdlPlayer::RenderLoop looks for that on every tenth wait and
        // then changes over to the registered decoder.
        self.reset();
        return;
    }
    auto m = std::make_unique<Media>();
    int state = media::OpenRtspVideo(url, &m_stop, m->rtsp, true);
    static const wchar_t *const kFailures[] = {L"Couldn't open input stream.", L"Couldn't find stream information.",
                                               L"Didn't find a video stream.", L"Codec not found.",
                                               L"Could not open codec.", L"A picture size of 0."};
    if (state == 1) {
        const AVCodecContext *c = m->rtsp.codec;
        m->frame = av_frame_alloc();
        m->packet = av_packet_alloc();
        // Source and target sizes are equal: only the pixel format changes, to match
        // Format_RGB888.
        m->scaler = sws_getContext(c->width, c->height, c->pix_fmt, c->width, c->height, AV_PIX_FMT_RGB24,
                                   SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!m->frame || !m->packet || !m->scaler)
            state = -5;
    }
    if (state != 1) {
        // The range test guards the table: state -1 reads entry 0 and state -6 reads entry 5.
        if (state < 0 && state >= -6)
            Log().Info(L"CVideoDec::initDec", __LINE__, L"{0} {1}", std::wstring(kFailures[-state - 1]), Masked(wide));
        m_state = state;
        mgr.EndOpen(wide);
        // The opening was given the address of m_stop, a member of this object, so the media goes
        // before the reference that keeps the object alive.
        m.reset();
        self.reset();
        return;
    }
    m_width = m->rtsp.codec->width;
    // The state is set before the decoder is registered, so a player that finds it in the map does
    // not see it as still opening. Registering comes before EndOpen(), so the map already holds
    // the decoder when the address is released.
    m_state = 1;
    mgr.AddDecoder(wide, self);
    mgr.EndOpen(wide);
    Log().Info(L"CVideoDec::initDec", __LINE__, L"Decoding {0}, {1} decoders", Masked(wide), mgr.Count());
    DecodeLoop(*m);
    // The FFmpeg objects are this thread's: freed before it ends, never
    // under a reader's feet (pictures are copies of their own).
    m.reset();
    // The map holds a reference too; without this step an ended decoder would stay registered and
    // be found by the next Play().
    mgr.RemoveIfSame(wide, this);
    Log().Info(L"CVideoDec::_doDecThread", __LINE__, L"Decoding ended: {0}, state {1}", Masked(wide), m_state.load());
    Wake();
    self.reset(); // may be the last reference: the destructor then detaches this thread
}

void CVideoDec::DecodeLoop(Media &m)
{
    AVFormatContext *format = m.rtsp.format;
    AVCodecContext *codec = m.rtsp.codec;
    while (!m_stop.load()) {
        // Pacing needs both: more than 300 converted pictures and a player that has set
        // m_enableFixLag.
        if (m_converted.load() > kLagAfterFrames && m_enableFixLag.load()) {
            const int sleepMs = NextLagStep(m_lagStep, m_lagRising);
            std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
        }
        int read = 0;
        // Packets of other streams, such as audio, are skipped; each must be unreferenced before
        // the packet is filled again.
        while ((read = av_read_frame(format, m.packet)) >= 0 && m.packet->stream_index != m.rtsp.videoStream)
            av_packet_unref(m.packet);
        if (read < 0) {
            // A read that fails after Close() has set the flag leaves the state at 1; otherwise a
            // failed read gives 9. Setting m_stop then makes Closed() true and releases the
            // waiters.
            if (!m_stop.load())
                m_state = 9;
            m_stop = true;
            break;
        }
        const int sent = avcodec_send_packet(codec, m.packet);
        av_packet_unref(m.packet);
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            Log().Info(L"CVideoDec::_doDecThread", __LINE__, L"Decode Error.");
            break;
        }
        // One packet can yield no frame or several, so the codec is drained before the next read.
        while (avcodec_receive_frame(codec, m.frame) == 0) {
            if (m.frame->width != codec->width || m.frame->height != codec->height)
                continue; // the scaler is made for the opening size
            // A new image for each frame: earlier ones may still be in the queue or with a player.
            QImage picture(m.frame->width, m.frame->height, QImage::Format_RGB888);
            if (picture.isNull())
                continue;
            uint8_t *planes[1] = {picture.bits()};
            // QImage pads rows to 4 bytes, so the stride is not simply width * 3: a width of 638
            // needs 1914 bytes but has a stride of 1916.
            const int strides[1] = {static_cast<int>(picture.bytesPerLine())};
            sws_scale(m.scaler, m.frame->data, m.frame->linesize, 0, m.frame->height, planes, strides);
            ++m_converted;
            PushFrame(std::move(picture));
        }
    }
}

// ---- Decoder map -------------------------------------------------------------------------------

CDecMgr &CDecMgr::Instance()
{
    static CDecMgr instance;
    return instance;
}

std::shared_ptr<CVideoDec> CDecMgr::FindDecoder(const std::wstring &url) const
{
    std::lock_guard g(m_mapLock);
    const auto it = m_decoders.find(url);
    // The caller gets a reference of its own, so the decoder stays alive even if it is removed
    // from the map right after.
    return it == m_decoders.end() ? nullptr : it->second;
}

void CDecMgr::AddDecoder(const std::wstring &url, std::shared_ptr<CVideoDec> decoder)
{
    std::lock_guard g(m_mapLock);
    m_decoders[url] = std::move(decoder);
}

void CDecMgr::RemoveIfSame(const std::wstring &url, const CVideoDec *decoder)
{
    // Declared before the guard, so it is destroyed after the unlock; a last reference would run
    // the destructor, and with it Close().
    std::shared_ptr<CVideoDec> gone; // released off the lock
    std::lock_guard g(m_mapLock);
    const auto it = m_decoders.find(url);
    if (it != m_decoders.end() && it->second.get() == decoder) {
        gone = std::move(it->second);
        m_decoders.erase(it);
    }
}

bool CDecMgr::BeginOpen(const std::wstring &url)
{
    std::lock_guard g(m_openLock);
    // Test and insertion happen under one lock, so of two threads opening one address only one
    // gets true. That one must call EndOpen(), as Run() does on success and on failure, or the
    // address stays blocked.
    if (std::find(m_opening.begin(), m_opening.end(), url) != m_opening.end())
        return false;
    m_opening.push_back(url);
    return true;
}

void CDecMgr::EndOpen(const std::wstring &url)
{
    std::lock_guard g(m_openLock);
    m_opening.remove(url);
}

void CDecMgr::FreeAll()
{
    std::map<std::wstring, std::shared_ptr<CVideoDec>> all;
    {
        std::lock_guard g(m_mapLock);
        // The map is emptied before closing because each ending thread calls RemoveIfSame(), which
        // needs m_mapLock: joining it with the lock held would deadlock.
        all.swap(m_decoders);
    }
    for (auto &[url, decoder] : all)
        decoder->Close();
}

std::size_t CDecMgr::Count() const
{
    std::lock_guard g(m_mapLock);
    return m_decoders.size();
}

} // namespace livevideo
