// The RTSP echo decoder and its registry (see QProDecode.h).
#include "QProDecode.h"

#include <plexa_media/RtspOpen.h>

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/StringUtil.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cstdint>
#include <thread>

namespace echo {

namespace {

// Opens an RTSP stream, decodes it on a detached thread and hands BGR pictures to a consumer
// through a bounded queue. Open leads to InitDec, which claims the address in the registry, builds
// the FFmpeg objects, registers the decoder and starts the thread; ThreadDecode then feeds
// PushFrame until a stop, a read failure or a decode failure. Consumers alternate WaitFrame and
// GetFrame. Since the thread is never joined, its end is reported through m_threadRunning and
// m_threadEnded, which StopDec waits on. Decoders release the map lock before stopping, because an
// ending thread takes it to remove its own entry.
LogHelper &DecodeLog() { return *LogHelper::GetInstance(); }

long long NowMs()
{
    // The steady clock does not jump when the system time is set, so differences stay valid for
    // the frame rate.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Groups what one open creates. The references are aliases into rtsp, which must therefore be
// declared before them. The destructor body runs before rtsp itself is destroyed, so converter,
// picture and packet go first.
struct CQProDecode::Media {
    media::RtspVideo rtsp;
    AVFormatContext *&format = rtsp.format;
    AVCodecContext *&codec = rtsp.codec;
    int &videoStream = rtsp.videoStream;
    AVFrame *picture = nullptr;
    AVPacket *packet = nullptr;
    SwsContext *converter = nullptr;

    ~Media()
    {
        if (converter)
            sws_freeContext(converter);
        av_frame_free(&picture);
        av_packet_free(&packet);
    }
};

CQProDecode::CQProDecode() = default;

CQProDecode::~CQProDecode()
{
    {
        std::lock_guard l(m_queueLock);
        m_hasFrames = true;
        m_pictures.clear();
    }
    m_framesAvailable.notify_all();
    // The decode thread holds the decoder: when this runs it has ended.
    FreeMedia();
}

std::wstring CQProDecode::Address() const
{
    std::lock_guard l(m_addressLock);
    return m_address;
}

int CQProDecode::Open(const std::wstring &address)
{
    if (address.empty())
        return 0;
    {
        std::lock_guard l(m_addressLock);
        m_address = address;
    }
    m_status = 0;
    InitDec(address);
    return m_status.load();
}

void CQProDecode::FreeMedia() { m_media.reset(); }

// The decoder must already be owned by a shared pointer, since shared_from_this throws otherwise.
// The open lock is held for the whole open, network wait included.
void CQProDecode::InitDec(const std::wstring &address)
{
    if (address.empty())
        return;
    std::lock_guard open(m_openLock);
    if (m_threadRunning)
        return;
    auto &registry = CQProDecodeMgr::GetInstance();
    // The check and the entry are one step: two opens of one address at
    // once cannot both pass.
    if (!registry.BeginOpen(address))
        return;
    {
        std::lock_guard l(m_addressLock);
        m_address = address;
    }
    // Cleared before the open, because the opening sequence watches this same flag and would end
    // at once on an old stop.
    m_stop = false;
    FreeMedia();
    m_media = std::make_unique<Media>();
    Media &m = *m_media;
    const std::string url = shared::UTF16ToUTF8(address);
    const wchar_t *const where = L"CQProDecode::InitDec";
    // The shared opening sequence (TCP transport, the stop flag ends a
    // blocked open); the address is the service's own configuration.
    int status = media::OpenRtspVideo(url, &m_stop, m.rtsp, false);
    static const wchar_t *const kFailures[] = {L"Couldn't open input stream.", L"Couldn't find stream information.",
                                               L"Didn't find a video stream.", L"Codec not found.",
                                               L"Could not open codec."};
    // The codes -1 to -5 index the table: -3 gives entry 2, the missing video stream. Code -6 has
    // no entry and is logged with the picture size instead.
    if (status < 0 && status >= -5)
        DecodeLog().Error(where, __LINE__, kFailures[-status - 1]);
    if (status == -6) {
        DecodeLog().Error(where, __LINE__, L"width:{0},height:{1}", m.rtsp.codec->width, m.rtsp.codec->height);
    }
    if (status == 1) {
        m.picture = av_frame_alloc();
        m.packet = av_packet_alloc();
        {
            // Source and target size are equal, so only the pixel format changes; BGR24 matches
            // the CV_8UC3 pictures made in ThreadDecode.
            m.converter = sws_getContext(m.codec->width, m.codec->height, m.codec->pix_fmt, m.codec->width,
                                         m.codec->height, AV_PIX_FMT_BGR24, SWS_FAST_BILINEAR, nullptr, nullptr,
                                         nullptr);
            if (!m.converter) {
                DecodeLog().Error(where, __LINE__, L"Could not open codec.");
                status = -5;
            }
        }
    }
    if (status == 1) {
        // Size, status, running flag and registry entry are all set before the thread starts. A
        // thread that failed at once could otherwise have its cleared flag overwritten, or look
        // for its registry entry before it exists and leave it behind for good.
        m_width = m.codec->width;
        m_height = m.codec->height;
        m_status = 1;
        m_threadRunning = true;
        registry.AddDecoder(address, shared_from_this());
        DecodeLog().Info(where, __LINE__, L"Start decode uri.");
        std::thread([self = shared_from_this()] { self->ThreadDecode(); }).detach();
    } else {
        m_status = status;
    }
    // Released after AddDecoder, so a successful open leaves no gap in which the address is
    // neither listed as opening nor registered.
    registry.EndOpen(address);
}

void CQProDecode::ThreadDecode()
{
    Media &m = *m_media;
    while (!m_stop) {
        // A paused decoder reads nothing from the stream. It notices a stop after at most one
        // sleep of 500 ms, well within the 2000 ms StopDec allows.
        if (m_pause) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            continue;
        }
        int read = 0;
        // Packets of other streams, such as audio, are released and skipped; the loop leaves with
        // a video packet or a negative result.
        while ((read = av_read_frame(m.format, m.packet)) >= 0 && m.packet->stream_index != m.videoStream)
            av_packet_unref(m.packet);
        if (read < 0) {
            // A stop that interrupts a blocked read also arrives here, so -10 can follow an
            // ordinary StopDec.
            m_status = -10;
            break;
        }
        int sent = avcodec_send_packet(m.codec, m.packet);
        av_packet_unref(m.packet);
        // EAGAIN is no failure: it means that the codec wants its finished pictures taken first,
        // which the loop below does.
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            m_status = -11;
            DecodeLog().Info(L"CQProDecode::ThreadDecode", __LINE__, L"Decode error.");
            break;
        }
        // One packet may yield no picture or several, so the codec is drained until it has none
        // ready.
        while (avcodec_receive_frame(m.codec, m.picture) == 0) {
            // The converter is made for the size the stream opened with; a
            // picture of another size is passed over.
            if (m.picture->width != m_width || m.picture->height != m_height)
                continue;
            // A new matrix for each picture is necessary: the queue shares the pixels instead of
            // copying them, so a reused one would overwrite pictures still waiting.
            cv::Mat picture(m.picture->height, m.picture->width, CV_8UC3);
            uint8_t *planes[1] = {picture.data};
            // Bytes per row, for example 5760 for a width of 1920 at three bytes per pixel.
            const int strides[1] = {static_cast<int>(picture.step[0])};
            sws_scale(m.converter, m.picture->data, m.picture->linesize, 0, m.picture->height, planes, strides);
            PushFrame(picture);
        }
        // The pause comes once per video packet and so limits the loop to about 100 packets per
        // second.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    DecodeLog().Info(L"CQProDecode::ThreadDecode", __LINE__, L"Stop decode video, video address is {0}.", Address());
    FreeMedia(); // the thread's own objects: nobody else touches them while it runs
    // Off the registry before the end is signalled: once StopDec has seen the
    // thread end, the thread touches nothing but its own decoder.
    CQProDecodeMgr::GetInstance().RemoveIfSame(Address(), this);
    {
        std::lock_guard l(m_queueLock);
        m_hasFrames = true; // wakes a consumer waiting on this decoder
    }
    m_framesAvailable.notify_all();
    {
        // Changed under m_endLock so that StopDec cannot miss the signal between testing the flag
        // and going to sleep.
        std::lock_guard l(m_endLock);
        m_threadRunning = false;
    }
    m_threadEnded.notify_all();
}

void CQProDecode::PushFrame(const cv::Mat &picture)
{
    const long long now = NowMs();
    if (m_fpsStartMs == 0)
        m_fpsStartMs = now;
    if (++m_fpsCount >= 100) {
        // 100 pictures in 4000 ms give 4.0 seconds and 25 fps. An elapsed time of 0 is logged as 0
        // instead of dividing by it.
        const double seconds = static_cast<double>(now - m_fpsStartMs) / 1000.0;
        const long long fps = seconds > 0 ? static_cast<long long>(100.0 / seconds + 0.5) : 0;
        DecodeLog().Debug(L"CQProDecode::PushFrame", __LINE__, L"fps={0}", fps);
        m_fpsCount = 0;
        m_fpsStartMs = now;
    }
    {
        std::lock_guard l(m_queueLock);
        m_pictures.push_back(picture);
        if (m_pictures.size() > kMaxQueuedPictures)
            m_pictures.pop_front();
        m_hasFrames = true;
    }
    m_framesAvailable.notify_all();
}

void CQProDecode::StopDec()
{
    // Raised before the lock: an open waiting on the network holds it, and
    // the interrupt callback ends that wait.
    m_stop = true;
    // Once this lock is obtained no open is in progress, and none can replace m_media until
    // StopDec returns.
    std::lock_guard open(m_openLock);
    {
        std::lock_guard l(m_queueLock);
        m_hasFrames = true;
    }
    m_framesAvailable.notify_all();
    std::unique_lock l(m_endLock);
    // After a timeout the FFmpeg objects are left alone, as the thread may still use them and
    // frees them itself. Without a thread they are freed here.
    if (m_threadRunning) {
        // The interrupt callback ends a blocked read; a decode step is short.
        if (!m_threadEnded.wait_for(l, std::chrono::milliseconds(2000), [&] { return !m_threadRunning.load(); }))
            DecodeLog().Error(L"CQProDecode::StopDec", __LINE__, L"The decode thread did not end within 2000 ms.");
    } else {
        FreeMedia();
    }
    DecodeLog().Info(L"CQProDecode::StopDec", __LINE__, L"Stop decode uri.");
}

cv::Mat CQProDecode::GetFrame()
{
    std::lock_guard l(m_queueLock);
    // Once stopped, pictures still queued are no longer handed out. Resetting the flag makes the
    // next WaitFrame sleep instead of returning at once.
    if (m_stop || m_pictures.empty()) {
        m_hasFrames = false;
        return {};
    }
    cv::Mat picture = m_pictures.front();
    m_pictures.pop_front();
    return picture;
}

bool CQProDecode::WaitFrame(int timeoutMs)
{
    std::unique_lock l(m_queueLock);
    // The flag is also raised at a stop and at the thread's end, so true does not promise a
    // picture; the caller must check GetFrame's result for an empty one.
    return m_framesAvailable.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return m_hasFrames; });
}

void CQProDecode::SetPause(bool pause)
{
    m_pause = pause;
    // Resuming discards what was queued before or during the pause, so the consumer does not show
    // old pictures first.
    if (!pause) {
        std::lock_guard l(m_queueLock);
        m_pictures.clear();
        m_hasFrames = false;
    }
}

bool CQProDecode::IsRunning() const { return m_status == 1 && !m_stop && m_threadRunning; }

void CQProDecode::GetSize(int &width, int &height) const
{
    // Before the first successful open the caller's values stay untouched; after a stop the last
    // size is still reported.
    if (m_width > 0 && m_height > 0) {
        width = m_width;
        height = m_height;
    }
}

std::size_t CQProDecode::QueuedPictures() const
{
    std::lock_guard l(m_queueLock);
    return m_pictures.size();
}

// ---- registry ------------------------------------------------------------------

CQProDecodeMgr &CQProDecodeMgr::GetInstance()
{
    static CQProDecodeMgr instance;
    return instance;
}

// A decode thread still running at the process end would use the registry
// after it is gone.
CQProDecodeMgr::~CQProDecodeMgr() { StopAll(); }

void CQProDecodeMgr::StopAll()
{
    std::map<std::wstring, std::shared_ptr<CQProDecode>> running;
    {
        std::lock_guard l(m_mapLock);
        // The swap empties the registry in one step, while the local map keeps the decoders alive
        // until each has been stopped. They are stopped one after another, so the waits add up.
        running.swap(m_decoders);
    }
    // Stopped outside the map lock: the ending threads take it.
    for (auto &entry : running)
        entry.second->StopDec();
}

void CQProDecodeMgr::AddDecoder(const std::wstring &address, std::shared_ptr<CQProDecode> decoder)
{
    std::lock_guard l(m_mapLock);
    // An existing entry of the address is replaced without being stopped; its thread keeps running
    // on its own reference.
    m_decoders[address] = std::move(decoder);
}

void CQProDecodeMgr::RemoveDecoder(const std::wstring &address)
{
    std::shared_ptr<CQProDecode> decoder;
    {
        std::lock_guard l(m_mapLock);
        auto it = m_decoders.find(address);
        if (it == m_decoders.end())
            return;
        // The local pointer keeps the decoder alive through StopDec. It is included in the logged
        // count, so ref=1 means nobody else holds the decoder.
        decoder = std::move(it->second);
        m_decoders.erase(it);
    }
    // Stopped outside the map lock: the ending thread takes the map lock.
    decoder->StopDec();
    DecodeLog().Debug(L"CQProDecodeMgr::RemoveDecoder", __LINE__, L"del {0} ref={1}",
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(decoder.get())),
                      static_cast<long long>(decoder.use_count()));
}

void CQProDecodeMgr::RemoveIfSame(const std::wstring &address, const CQProDecode *decoder)
{
    std::shared_ptr<CQProDecode> gone;
    {
        std::lock_guard l(m_mapLock);
        auto it = m_decoders.find(address);
        // Comparing the pointer protects a newer decoder that has taken over the address while the
        // older thread was still ending.
        if (it == m_decoders.end() || it->second.get() != decoder)
            return;
        gone = std::move(it->second);
        m_decoders.erase(it);
    }
    DecodeLog().Debug(L"CQProDecodeMgr::RemoveIfSame", __LINE__, L"del {0} ref={1}",
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(decoder)),
                      static_cast<long long>(gone.use_count()));
}

std::shared_ptr<CQProDecode> CQProDecodeMgr::Find(const std::wstring &address) const
{
    std::lock_guard l(m_mapLock);
    auto it = m_decoders.find(address);
    // The returned pointer shares ownership, so the decoder stays valid even if its entry is
    // removed right afterwards.
    return it == m_decoders.end() ? nullptr : it->second;
}

bool CQProDecodeMgr::BeginOpen(const std::wstring &address)
{
    std::lock_guard l(m_listLock);
    // Only opens in progress are compared; an address that is already decoding passes this test.
    for (const auto &a : m_opening)
        if (a == address)
            return false;
    m_opening.push_back(address);
    return true;
}

void CQProDecodeMgr::EndOpen(const std::wstring &address)
{
    std::lock_guard l(m_listLock);
    m_opening.remove(address);
}

bool CQProDecodeMgr::IsOpening(const std::wstring &address) const
{
    // The answer may be outdated on return. To claim an address, use the result of BeginOpen,
    // which tests and enters under one lock.
    std::lock_guard l(m_listLock);
    for (const auto &a : m_opening)
        if (a == address)
            return true;
    return false;
}

} // namespace echo
