// The wall window's echo picture and its live video (see TVKWnd.h).
#include "TVKWnd.h"

#include "../canvas/TVKWall.h"
#include "../echo/EchoPainting.h"
#include "../options/OptionTexts.h"

#include <QCL_LiveVideo/LiveVideo.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QSV_CommonHelper/EnumTables.h>

namespace wallview {

namespace {
constexpr unsigned kLiveVideoButtonId = 666;
constexpr int kLiveVideoButtonWidth = 48;
} // namespace

void CTVKWnd::SetEchoImage(std::shared_ptr<const cv::Mat> image, bool repaint)
{
    m_echoImage = std::move(image);
    if (m_echoImage)
        m_echoAt = std::chrono::steady_clock::now();
    if (repaint)
        update();
}

bool CTVKWnd::DrawEchoBody(QPainter &p, const QRect &client)
{
    return m_echoImage && DrawEchoPicture(p, client, *m_echoImage);
}

std::wstring CTVKWnd::EchoSignalId() const
{
    if (m_signal)
        return m_signal->oid;
    return m_window.spathroad.empty() ? std::wstring() : m_window.spathroad.front().src.oid;
}

livevideo::CVideoWnd *CTVKWnd::VideoWnd() const { return static_cast<livevideo::CVideoWnd *>(m_videoWnd); }

bool CTVKWnd::IsIpVideo() const
{
    if (!m_signal)
        return false;
    const auto *signal = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(m_signal.get());
    return signal ? signal->output == 3 : m_signalOutput == 3;
}

void CTVKWnd::PlaceLiveVideo()
{
    const bool ipVideo = IsIpVideo();
    if (!ipVideo && (m_liveVideoOn || m_player))
        SetLiveVideo(false);
    if (ipVideo && !m_liveVideoButton) {
        m_liveVideoButton = new CSUIButton(this);
        const std::wstring caption = wallview::options::Text(L"IDC_CHECK_LICE_PIC", L"原画");
        m_liveVideoButton->CreateCheckBox(QRect(), this, kLiveVideoButtonId, caption.c_str(), 0x10000002);
        // The caption's black text on the caption's light colour, on every
        // window type, and over an echo picture or a playing stream alike
        // (the skin's light text was unreadable on the light caption bar).
        m_liveVideoButton->SetCheckBoxColours(kCaptionTextColour, CaptionColour());
        connect(m_liveVideoButton, &QPushButton::clicked, this, [this] { SetLiveVideo(!m_liveVideoOn); });
    }
    if (m_liveVideoButton) {
        // Wide enough for the caption in the interface's language beside its box.
        const int buttonWidth = std::max(
            kLiveVideoButtonWidth, m_liveVideoButton->fontMetrics().horizontalAdvance(m_liveVideoButton->text()) + 24);
        m_liveVideoButton->setGeometry(width() - buttonWidth - 2, 1, buttonWidth, std::max(m_titleHeight - 2, 1));
        m_liveVideoButton->setVisible(ipVideo);
        m_liveVideoButton->raise();
    }
    if (m_videoWnd)
        m_videoWnd->setGeometry(rect());
}

void CTVKWnd::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    PlaceLiveVideo();
}

void CTVKWnd::SetLiveVideo(bool on)
{
    // Off always goes through: a window whose signal stopped being an IP
    // video stops the video it plays.
    const auto local = std::dynamic_pointer_cast<BASE_SIGNAL_RESOURCE>(m_signal);
    if (on && (!local || !IsIpVideo()))
        return;
    m_liveVideoOn = on;
    ++m_liveVideoSerial;
    if (m_liveVideoButton)
        m_liveVideoButton->SetCheck(on);
    if (m_player) {
        m_player->Stop(); // synchronous: nothing of it paints afterwards
        m_player.reset();
    }
    if (m_videoWnd)
        m_videoWnd->hide();
    const bool previews = m_wall && m_wall->Host() ? m_wall->Host()->PreviewOn() : true;
    if (!on || !previews)
        return;
    PlaceLiveVideo();
    if (!m_videoWnd)
        m_videoWnd = new livevideo::CVideoWnd(this);
    VideoWnd()->ClearPicture();
    m_videoWnd->setGeometry(rect());
    m_videoWnd->show();
    if (m_liveVideoButton)
        m_liveVideoButton->raise();
    // The master's detail of this one signal is the full record, with the
    // extra values that make the address and, when the user's rights cover
    // it, the camera's credentials (the store's copy is the base record or
    // holds the mask); asked on the wall's worker, played when it answers.
    // Without an address (no full record, or a template missing a value)
    // there is nothing to open: the failure strip shows at once, where a
    // player would wait for a decoder that never starts.
    auto *worker = m_wall ? m_wall->Worker() : nullptr;
    const unsigned serial = m_liveVideoSerial;
    QPointer<CTVKWnd> self = this;
    auto play = [self, serial, local](const TVK_RESOURCE_PTR &detail) {
        if (!self || serial != self->m_liveVideoSerial || !self->m_liveVideoOn || !self->m_videoWnd)
            return;
        auto full = std::dynamic_pointer_cast<const SIGNAL_RESOURCE>(detail);
        if (!full)
            full = std::dynamic_pointer_cast<const SIGNAL_RESOURCE>(local);
        const std::wstring url = full ? livevideo::BuildStreamUrl(*full) : std::wstring();
        if (url.empty()) {
            self->VideoWnd()->OnPlayerNotice(-1, 0);
            return;
        }
        self->m_player = std::make_shared<livevideo::CSdlPlayer>();
        self->m_player->Play(self->VideoWnd(), self->m_videoWnd, url);
    };
    const std::wstring id = local->oid;
    if (!worker || id.empty() ||
        !worker->Post<TVK_RESOURCE_PTR>(
            [id]() -> TVK_RESOURCE_PTR {
                TVK_RESOURCE_PTR detail;
                const TVK_RES_TYPE type = RT_SIGNAL;
                std::wstring end;
                if ((GetResourceDetailByIDSTL(&type, id, detail, 3000, end) & 0xFFFFFFFFu) != 0)
                    detail.reset();
                return detail;
            },
            play))
        play(nullptr);
}

} // namespace wallview
