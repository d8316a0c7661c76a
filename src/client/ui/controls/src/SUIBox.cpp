// The box panel with a titled border.
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIBox.h>

#include <QFileInfo>
#include <QPainter>

// Paints a panel as background, caption and rounded border, leaving a gap in the border where the
// caption sits. The setters store keys and sizes and repaint on request; paintEvent reads them
// back through a render context made for that one paint. The caption is measured and placed before
// the border, because the border's gap and the height of its captioned edge come from the
// caption's rectangle.
CSUIBox::CSUIBox(QWidget *parent) : QWidget(parent) {}

CSUIBox::~CSUIBox() = default;

CSUIBox *CSUIBox::CreateBox(const QRect &rect, QWidget *parent, unsigned id, const wchar_t *text, std::uint32_t style)
{
    ui::PlaceControl(this, parent, rect, static_cast<int>(id));
    m_windowText = text ? text : L"";
    setVisible((style & ui::WS_VISIBLE) != 0);
    return this;
}

void CSUIBox::Repaint(int redraw)
{
    // QWidget::repaint paints at once, so a run of setters can pass zero until the last one and
    // paint a single time.
    if (redraw)
        repaint();
}

void CSUIBox::SetText(const std::wstring &text)
{
    m_windowText = text;
    repaint();
}

void CSUIBox::SetEnable(bool enable, int redraw)
{
    m_enabled = enable;
    setEnabled(enable);
    Repaint(redraw);
}

void CSUIBox::SetBkColor(const std::wstring &key, int redraw) { m_bkKey = key; Repaint(redraw); }
void CSUIBox::SetColorBorder(const std::wstring &key, int redraw) { m_borderKey = key; Repaint(redraw); }
void CSUIBox::SetColorTexts(const std::wstring &key, int redraw) { m_textKey = key; Repaint(redraw); }
void CSUIBox::SetColorTextBk(const std::wstring &key, int redraw) { m_textBkKey = key; Repaint(redraw); }
void CSUIBox::SetSizeText(int fontId, int redraw) { m_fontId = fontId; Repaint(redraw); }
void CSUIBox::SetSizeBorder(int width, int redraw) { m_borderWidth = width; Repaint(redraw); }

bool CSUIBox::LoadImageFromFile(const std::wstring &path)
{
    const QString file = QString::fromStdWString(path);
    if (!QFileInfo::exists(file))
        return false;
    // Decoding into a local keeps the current picture when the file exists but can't be read as an
    // image.
    QImage image(file);
    if (image.isNull())
        return false;
    m_image = image;
    repaint();
    return true;
}

bool CSUIBox::LoadImageFromResource(unsigned id, bool png)
{
    m_image = QImage();
    QImage image;
    if (!CSUIImageTool::LoadImageFromResource(&image, png ? L"PNG" : L"BMP", id))
        return false;
    m_image = image;
    repaint();
    return true;
}

void CSUIBox::changeEvent(QEvent *event)
{
    // isEnabled is also false while a parent is disabled, so the flag can change without a call to
    // SetEnable.
    if (event->type() == QEvent::EnabledChange)
        m_enabled = isEnabled();
    QWidget::changeEvent(event);
}

void CSUIBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_render = ui::GlobalManager::CreateRenderContext(&painter);
    if (!m_render)
        return;
    ui::CRect rc(rect());
    // The right and bottom edges move in by the border width to leave room for the pen drawn along
    // them.
    rc.right -= m_borderWidth;
    rc.bottom -= m_borderWidth;
    if (m_drawBack)
        m_render->DrawColor(rc, m_bkKey, 255);

    const std::wstring &text = m_windowText;
    m_textRect = ui::CRect();
    if (!text.empty()) {
        m_textRect = m_render->MeasureText(text, m_fontId, ui::DT_CENTER | ui::DT_VCENTER, -1);
        // dx and dy shift the measured rectangle into place: with W 200, w 40 and a right offset
        // of 10, top centre gives dx 80 and top right gives 150.
        const int W = rc.Width(), H = rc.Height(), w = m_textRect.Width(), h = m_textRect.Height();
        int dx = 0, dy = 0;
        switch (m_textPos) {
        case BoxTextTopLeft: dx = m_textOffset.left; break;
        case BoxTextTopCenter: dx = (W - w) / 2; break;
        case BoxTextTopRight: dx = W - m_textOffset.right - w; break;
        case BoxTextBottomRight: dx = W - m_textOffset.right - w; dy = H - h; break;
        case BoxTextBottomCenter: dx = (W - w) / 2; dy = H - h; break;
        case BoxTextBottomLeft: dx = m_textOffset.left; dy = H - h; break;
        }
        m_textRect.OffsetRect(dx, dy);
        if (m_drawTextBack)
            m_render->DrawColor(m_textRect, m_textBkKey, 255);
        m_render->DrawTextW(m_textRect, text, ui::GlobalManager::GetTextColor(m_textKey), m_fontId,
                            ui::DT_CENTER | ui::DT_VCENTER, 255, false);
    }

    if (m_drawBorder) {
        const std::uint32_t colour = ui::GlobalManager::GetTextColor(m_borderKey);
        const int half = m_textRect.Height() / 2;
        const int cx = m_corner.width(), cy = m_corner.height();
        if (text.empty()) {
            m_render->DrawRoundRect(rc, m_corner, m_borderWidth, colour);
        } else {
            ui::Pen_Qt pen(colour, m_borderWidth);
            ui::Path_Qt path;
            const ui::CRect &t = m_textRect;
            // This counts on the top positions being numbered up to BoxTextTopRight and the bottom
            // ones after it.
            if (m_textPos <= BoxTextTopRight) {
                // A caption 16 high puts the top line at 8, level with the middle of the text.
                rc.top = half;
                // The path starts right of the caption, runs clockwise and stops left of it,
                // staying open so that no line crosses the text. The arcs start at 270, 0, 90 and
                // 180 degrees for the top right, bottom right, bottom left and top left corners.
                path.AddLine(t.right + m_textPadding.right, rc.top, rc.right - cx, rc.top);
                path.AddArc(rc.right - cx, rc.top, cx, cy, 270, 90);
                path.AddLine(rc.right, rc.top + cy, rc.right, rc.bottom - cy);
                path.AddArc(rc.right - cx, rc.bottom - cy, cx, cy, 0, 90);
                path.AddLine(rc.right - cx, rc.bottom, rc.left + cx, rc.bottom);
                path.AddArc(rc.left, rc.bottom - cy, cx, cy, 90, 90);
                path.AddLine(rc.left, rc.bottom - cy, rc.left, rc.top + cy);
                path.AddArc(rc.left, rc.top, cx, cy, 180, 90);
                path.AddLine(rc.left + cx, rc.top, t.left - m_textPadding.left, rc.top);
            } else {
                // The bottom line moves up by half the caption's height; the path starts left of
                // the caption and ends right of it, still clockwise.
                rc.bottom -= half;
                path.AddLine(t.left - m_textPadding.left, rc.bottom, rc.left + cx, rc.bottom);
                path.AddArc(rc.left, rc.bottom - cy, cx, cy, 90, 90);
                path.AddLine(rc.left, rc.bottom - cy, rc.left, rc.top + cy);
                path.AddArc(rc.left, rc.top, cx, cy, 180, 90);
                path.AddLine(rc.left + cx, rc.top, rc.right - cx, rc.top);
                path.AddArc(rc.right - cx, rc.top, cx, cy, 270, 90);
                path.AddLine(rc.right, rc.top + cy, rc.right, rc.bottom - cy);
                path.AddArc(rc.right - cx, rc.bottom - cy, cx, cy, 0, 90);
                path.AddLine(rc.right - cx, rc.bottom, t.right + m_textPadding.right, rc.bottom);
            }
            m_render->DrawPath(&path, &pen, ui::SmoothingMode::AntiAlias);
        }
    }
    // The context was made over the local painter, so it is dropped before that painter goes out
    // of scope.
    m_render.reset();
}
