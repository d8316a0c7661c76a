// The image control and its GIF animation on a UI-thread timer: the frame
// index, the counters and the flags are only touched on the UI thread.
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIImage.h>

#include <QPainter>

// Draws one skin image and, when it has several frames, plays it as an animation. SetBkImage only
// stores the image string; LoadFrames fetches the frames when a paint or a start call first needs
// them. DrawImage starts a requested animation through GifPlay, and from then on the repeating
// timer calls GifPlay to move on a frame and ask for a repaint. m_playRequested says that playing
// is wanted, while the playing flag in m_image says that it is under way, so whoever ends an
// animation for good must clear both.
CSUIImage::CSUIImage(QWidget *parent) : QWidget(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CSUIImage::GifPlay);
}

CSUIImage::~CSUIImage() { m_timer.stop(); }

// Visibility follows WS_VISIBLE alone, the last string is ignored and the result is 1 in every
// case.
int CSUIImage::CreateImgCtrl(const QRect &rect, QWidget *parent, unsigned id, const std::wstring &image,
                             std::uint32_t style, const std::wstring &)
{
    ui::PlaceControl(this, parent, rect, static_cast<int>(id));
    setVisible((style & ui::WS_VISIBLE) != 0);
    if (!image.empty())
        SetBkImage(image);
    return 1;
}

void CSUIImage::SetBkImage(const std::wstring &image)
{
    // A running animation is halted before the new string replaces its attributes, so no tick of
    // the old timer acts on the new image. The timer is only armed for two or more frames, hence
    // the test.
    if (m_image.imageCache && m_image.imageCache->GetFrameCount() >= 2) {
        m_image.SetPlaying(false);
        ArmTimer(false);
        update();
    }
    m_image.SetImageString(image);
    // A play count of 0 leaves a GIF still until StartGifPlayForUI asks for it.
    m_playRequested = m_image.imageAttribute.nPlayCount != 0;
    repaint();
}

void CSUIImage::SetEnable(bool enable, int redraw)
{
    m_enabled = enable;
    setEnabled(enable);
    if (redraw)
        repaint();
}

void CSUIImage::SetBkColor(const std::wstring &key, int redraw)
{
    m_bkKey = key;
    if (redraw)
        repaint();
}

void CSUIImage::SetColorBorder(const std::wstring &key, int redraw)
{
    m_borderKey = key;
    if (redraw)
        repaint();
}

void CSUIImage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        m_enabled = isEnabled();
    QWidget::changeEvent(event);
}

// Fetches by name only while no frames are held, so repeated calls are cheap. It returns false
// when there is no name or the fetch gave nothing.
bool CSUIImage::LoadFrames()
{
    if (!m_image.imageCache && !m_image.imageAttribute.sImageName.empty())
        m_image.imageCache = ui::GlobalManager::GetImage(m_image.imageAttribute.sImageName);
    return static_cast<bool>(m_image.imageCache);
}

void CSUIImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Held in a member but wrapped around the painter on this stack, so it has to be reset before
    // the function ends and the painter goes.
    m_render = ui::GlobalManager::CreateRenderContext(&painter);
    if (!m_render)
        return;
    const ui::CRect rc(rect());
    DrawImage(m_render.get(), rc, -1, {});
    if (m_border) {
        ui::CRect r = rc;
        // An odd pen width draws its extra pixel to the right of and below the line. For a 100 x
        // 20 control, width 1 uses 99 x 19 to stay inside, and width 2 keeps the full rectangle.
        if (m_borderWidth % 2) {
            r.right -= 1;
            r.bottom -= 1;
        }
        m_render->DrawRect(r, m_borderWidth, m_borderKey.empty() ? 0u : ui::GlobalManager::GetTextColor(m_borderKey));
    }
    m_render.reset();
}

// A fade of -1 means the image's own fade value. The result can be true with nothing drawn yet,
// when this call has just started the animation.
bool CSUIImage::DrawImage(ui::IRenderContext *render, const ui::CRect &rect, int fade, const std::wstring &extra)
{
    if (m_image.imageAttribute.sImageName.empty())
        return false;
    if (!LoadFrames()) {
        m_image.imageAttribute.Init();
        return false;
    }
    // Works on a copy, so the changes in extra last for this one draw.
    ui::ImageAttribute attr = m_image.imageAttribute;
    if (!extra.empty())
        ui::ImageAttribute::ModifyAttribute(attr, extra);
    ui::CRect dest = rect;
    const ui::CRect &d = attr.rcDest;
    // -1 marks an unset side, and one unset side makes the image fill the whole rectangle. A
    // complete rcDest is relative to rect: 5,5,25,25 inside a rect starting at 10,0 becomes
    // 15,5,35,25.
    if (d.left != -1 && d.top != -1 && d.right != -1 && d.bottom != -1)
        dest = ui::CRect(d.left + rect.left, d.top + rect.top, d.right + rect.left, d.bottom + rect.top);
    ui::CRect source = attr.rcSource;
    const ui::ImageInfo &info = *m_image.imageCache;
    if (source.left == -1 || source.top == -1 || source.right == -1 || source.bottom == -1)
        source = ui::CRect(0, 0, info.nX, info.nY);
    if (info.GetFrameCount() >= 2 && m_playRequested && !m_image.IsPlaying()) {
        GifPlay();
        // Once started, GifPlay has already queued another paint, and that one draws the frame. An
        // image without delays doesn't start, falls through and is drawn as a still picture.
        if (m_image.IsPlaying())
            return true;
    }
    render->DrawImage(rect, m_image.GetCurrentHBitmap(), dest, source, attr.rcCorner, info.IsAlpha(),
                      fade == -1 ? attr.bFade : static_cast<std::uint8_t>(fade), attr.bTiledX, attr.bTiledY);
    return true;
}

void CSUIImage::ArmTimer(bool on)
{
    if (!on) {
        m_timer.stop();
        return;
    }
    // The timer repeats at one interval until it is started again, and starting a running timer
    // replaces its interval. A frame without a positive delay gets 50 ms.
    int interval = m_image.GetCurrentInterval();
    if (interval <= 0)
        interval = 50;
    m_timer.start(interval);
}

// The argument is either one of the stop markers or a plain frame index. With 8 frames
// GifStopLastFrame selects frame 7, and GifStopCurrentFrame leaves the frame alone.
void CSUIImage::SetFrameFrom(int type)
{
    const int count = m_image.imageCache ? m_image.imageCache->GetFrameCount() : 0;
    if (type == GifStopCurrentFrame)
        return;
    if (type == GifStopLastFrame)
        m_image.SetCurrentFrame(count > 0 ? count - 1 : 0);
    else
        m_image.SetCurrentFrame(type);
}

// Serves both as the start, called from DrawImage, and as the timer's tick. The first call sets
// frame 0, arms the timer and returns; later calls find the playing flag set and advance.
void CSUIImage::GifPlay()
{
    if (!m_image.imageCache || m_image.imageCache->GetFrameCount() < 2) {
        m_image.SetPlaying(false);
        ArmTimer(false);
        return;
    }
    const int playCount = m_image.imageAttribute.nPlayCount;
    if (!m_image.ContinuePlay()) {
        m_image.SetPlaying(false);
        ArmTimer(false);
        return;
    }
    if (!m_image.IsPlaying()) {
        m_image.SetCurrentFrame(0);
        if (!m_image.imageCache->HasDelays())
            return;
        m_image.SetPlaying(true);
        ArmTimer(true);
        update();
        return;
    }
    const int before = m_image.GetCurrentInterval();
    m_image.IncrementCurrentFrame();
    const int after = m_image.GetCurrentInterval();
    if (playCount > 0 && m_image.GetCycledCount() >= playCount) {
        // Cleared before stopping, because the repaint that follows goes through DrawImage, which
        // would start the animation again while the request stood. StopGifPlay then shows the last
        // frame, whichever one the increment had reached.
        m_playRequested = false;
        StopGifPlay(GifStopLastFrame);
        return;
    }
    if (before == 0 || after == 0) {
        m_image.SetPlaying(false);
        ArmTimer(false);
        return;
    }
    // The timer is only restarted for a new delay. With delays of 100, 100 and 40 it keeps running
    // from the first frame to the second and is armed again at the third.
    if (before != after)
        ArmTimer(true);
    update();
}

// Leaves m_playRequested as it is. Callers clear it first, since the next paint would otherwise
// restart the animation.
void CSUIImage::StopGifPlay(int frame)
{
    if (!m_image.imageCache || m_image.imageCache->GetFrameCount() < 2)
        return;
    m_image.SetPlaying(false);
    ArmTimer(false);
    SetFrameFrom(frame);
    update();
}

void CSUIImage::StartGifPlayForUI(int startFrame, int playCount)
{
    // The call may come before the first paint, when no frames have been fetched yet.
    LoadFrames();
    if (!m_image.imageCache || m_image.imageCache->GetFrameCount() < 2) {
        m_playRequested = false;
        m_image.SetPlaying(false);
        ArmTimer(false);
        return;
    }
    // A play count of 0 is a request to stop on the frame now shown.
    if (playCount == 0) {
        m_playRequested = false;
        StopGifPlay(GifStopCurrentFrame);
        return;
    }
    m_playRequested = true;
    SetFrameFrom(startFrame);
    // A start frame past the end is refused, and so is an image without delays; either way the
    // request is dropped.
    if (m_image.imageCache->HasDelays() && m_image.GetCurrentFrameIndex() < m_image.imageCache->GetFrameCount()) {
        m_image.SetPlaying(true);
        // Replaces the count that came with the image string. Cycles from an earlier run are
        // cleared too, or they would count towards the new limit.
        m_image.imageAttribute.nPlayCount = playCount;
        m_image.ClearCycledCount();
        ArmTimer(true);
        update();
    } else {
        m_playRequested = false;
    }
}

void CSUIImage::StopGifPlayForUI(int stopFrame)
{
    m_playRequested = false;
    StopGifPlay(stopFrame);
}
