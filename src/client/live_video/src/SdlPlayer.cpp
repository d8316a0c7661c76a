// The player: the render thread of one decoder for one video widget (see
// LiveVideo.h).
#include <QCL_LiveVideo/LiveVideo.h>

#include <QCL_CommonHelper/LogHelper.h>

#include <QCoreApplication>
#include <QMetaObject>

namespace livevideo {

CSdlPlayer::CSdlPlayer() = default;

CSdlPlayer::~CSdlPlayer()
{
    // The render thread holds no reference: the owner's last one goes here.
    Stop();
    if (m_relay)
        m_relay->deleteLater();
}

std::shared_ptr<CVideoDec> CSdlPlayer::Decoder() const
{
    std::lock_guard g(m_decoderLock);
    return m_decoder;
}

void CSdlPlayer::Play(CVideoWnd *target, QWidget *host, const std::wstring &url)
{
    Stop();
    if (!m_relay)
        m_relay = new QObject; // GUI thread: the calls the render thread hands over run on it
    m_target = target;
    m_host = host ? host : target;
    m_url = url;
    auto &mgr = CDecMgr::Instance();
    std::shared_ptr<CVideoDec> decoder = mgr.FindDecoder(url);
    if (decoder && !decoder->Running())
        LogHelper::GetInstance()->Info(L"CSdlPlayer::Play", __LINE__, L"A registered decoder that does not run");
    if (!decoder) {
        decoder = std::make_shared<CVideoDec>();
        decoder->Open(url);
    }
    {
        std::lock_guard g(m_decoderLock);
        m_decoder = decoder;
    }
    m_stop = false;
    m_rendered = 0;
    m_thread = std::thread([this] { RenderLoop(); });
}

void CSdlPlayer::Stop()
{
    RequestStop();
    if (m_thread.joinable())
        m_thread.join();
}

void CSdlPlayer::RequestStop()
{
    m_stop = true;
    if (const auto d = Decoder())
        d->Wake();
}

void CSdlPlayer::Notify(unsigned message, int kind, int count)
{
    QPointer<QWidget> host = m_host;
    std::weak_ptr<CSdlPlayer> self = weak_from_this();
    QMetaObject::invokeMethod(
        m_relay,
        [host, message, kind, count, self] {
            if (message != kNoticeLoading)
                return;
            if (auto *w = qobject_cast<CVideoWnd *>(host.data())) {
                w->OnPlayerNotice(kind, count);
                return;
            }
            // Another host (the signal pane's preview) hears them through
            // its handler.
            if (const auto alive = self.lock(); alive && alive->m_noticeHandler)
                alive->m_noticeHandler(kind, count);
        },
        Qt::QueuedConnection);
}

void CSdlPlayer::RenderLoop()
{
    Notify(kNoticeLoading, 0, 0);
    std::shared_ptr<CVideoDec> decoder = Decoder();
    std::uint64_t seen = 0;
    int waits = 0, stalls = 0;
    bool firstPicture = false;
    while (!m_stop.load()) {
        QImage picture;
        if (decoder->WaitFrame(100, seen, picture)) {
            if (m_stop.load())
                break;
            if (!firstPicture) {
                firstPicture = true;
                Notify(kNoticeFirstPicture, 0, 0);
            }
            ++m_rendered;
            // One picture in flight to the GUI thread at a time: a slow GUI
            // gets the newest, never a growing queue.
            if (!m_picturePending.exchange(true)) {
                QPointer<CVideoWnd> target = m_target;
                std::weak_ptr<CSdlPlayer> self = weak_from_this();
                std::atomic<bool> *pending = &m_picturePending;
                QMetaObject::invokeMethod(
                    m_relay,
                    [target, picture, self, pending] {
                        // The player (and so the flag) may be gone by now.
                        const auto alive = self.lock();
                        if (alive)
                            pending->store(false);
                        if (alive && !alive->m_stop.load() && target)
                            target->SetPicture(picture);
                    },
                    Qt::QueuedConnection);
            }
            continue;
        }
        if (m_stop.load())
            break;
        const int state = decoder->State();
        if (state < 0) {
            Notify(kNoticeLoading, -1, 0);
            break;
        }
        if (state == 9 || (state == 1 && decoder->Closed())) {
            // The stream ended, or the decoders were freed (echo off).
            Notify(kNoticeLoading, -1, 0);
            break;
        }
        const int rendered = m_rendered.load();
        if (rendered > 100 && rendered < 200 && ++stalls > 4 && !decoder->m_enableFixLag.load()) {
            decoder->m_enableFixLag = true;
            LogHelper::GetInstance()->Info(L"CSdlPlayer::RenderLoop", __LINE__, L"m_enableFixLag=true cnt={0} {1}",
                                           stalls, rendered);
        }
        ++waits;
        if (!firstPicture && !decoder->Running())
            Notify(kNoticeLoading, 2, waits);
        // A decoder that never opened (another open of the address was under
        // way) gives way to the one that registered.
        if (waits % 10 == 0 && decoder->State() == 0) {
            if (auto registered = CDecMgr::Instance().FindDecoder(m_url); registered && registered != decoder) {
                decoder = registered;
                std::lock_guard g(m_decoderLock);
                m_decoder = registered;
            }
        }
    }
}

} // namespace livevideo
