// The skinned label.
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIStatic.h>

#include <QPainter>

// Paints a label's background, text and border from skin colour keys. It holds two strings: the
// window text, and m_text, which ShownText prefers. Each paint first copies a non-empty window
// text into m_text unless m_ownText is set, so SetWindowText takes effect at the next paint. The
// setters with a redraw flag only store their value when it is off, and the change then shows
// whenever the label is next painted.
CSUIStatic::CSUIStatic(QWidget *parent) : QWidget(parent) {}

CSUIStatic::~CSUIStatic() = default;

// Centre wins over right, and both also centre the text vertically. Without either bit m_format
// keeps the value it had. Null text counts as empty.
CSUIStatic *CSUIStatic::CreateStatic(const QRect &rect, QWidget *parent, unsigned id, const wchar_t *text,
                                     std::uint32_t style)
{
    ui::PlaceControl(this, parent, rect, static_cast<int>(id));
    m_windowText = text ? text : L"";
    if (style & ui::SS_CENTER)
        m_format = ui::DT_CENTER | ui::DT_VCENTER;
    else if (style & ui::SS_RIGHT)
        m_format = ui::DT_RIGHT | ui::DT_VCENTER;
    setVisible((style & ui::WS_VISIBLE) != 0);
    return this;
}

void CSUIStatic::SetWindowText(const std::wstring &text)
{
    m_windowText = text;
    update();
}

// With setWindowText both strings become the same. With only ownText the window text is emptied
// and m_text is kept from being overwritten. With neither, a window text that isn't empty takes
// the place of this text at the next paint.
void CSUIStatic::SetText(const std::wstring &text, int redraw, int setWindowText, int ownText)
{
    m_text = text;
    m_ownText = ownText != 0;
    if (setWindowText)
        m_windowText = text;
    else if (ownText)
        m_windowText.clear();
    if (redraw)
        repaint();
}

void CSUIStatic::SetBkColor(const std::wstring &key, bool drawBack, bool redraw)
{
    m_bkKey = key;
    m_drawBack = drawBack;
    if (redraw)
        update();
}

void CSUIStatic::SetColorBorder(const std::wstring &key, int redraw)
{
    m_borderKey = key;
    if (redraw)
        update();
}

void CSUIStatic::SetColorTexts(const std::wstring &key, int redraw)
{
    m_textKey = key;
    if (redraw)
        update();
}

void CSUIStatic::SetEnable(bool enable, int redraw)
{
    m_enabled = enable;
    setEnabled(enable);
    if (redraw)
        update();
}

void CSUIStatic::SetStaticImageProp(unsigned kind, const std::wstring &type, const std::wstring &name, bool flag,
                                    unsigned id, const std::wstring &type2, int position)
{
    m_imageProp = {kind, type, name, flag, id, type2, position};
}

// A label that keeps its own text still falls back to the window text while its own is empty.
std::wstring CSUIStatic::ShownText() const { return m_text.empty() ? m_windowText : m_text; }

void CSUIStatic::changeEvent(QEvent *event)
{
    // Covers a parent being enabled or disabled, so that paintEvent picks the right text colour.
    if (event->type() == QEvent::EnabledChange)
        m_enabled = isEnabled();
    QWidget::changeEvent(event);
}

void CSUIStatic::paintEvent(QPaintEvent *)
{
    // Follow the window text unless the label keeps its own; an empty window
    // text never clears what is shown.
    if (!m_ownText && !m_windowText.empty() && m_windowText != m_text)
        m_text = m_windowText;
    QPainter painter(this);
    // The render context draws with the local painter, so it is valid for this pass only and is
    // released at the end.
    m_render = ui::GlobalManager::CreateRenderContext(&painter);
    if (!m_render)
        return;
    const ui::CRect client(rect());
    // An empty key means colour 0 and skips the skin lookup; the border below follows the same
    // rule.
    if (m_drawBack)
        m_render->DrawColor(client, m_bkKey.empty() ? 0u : ui::GlobalManager::GetTextColor(m_bkKey), 255);
    const std::wstring text = ShownText();
    if (!text.empty()) {
        ui::CRect r = client;
        // Only the text respects the padding; the background and border use the full area.
        r.DeflateRect(m_padding.left, m_padding.top, m_padding.right, m_padding.bottom);
        const std::uint32_t colour = ui::GlobalManager::GetTextColor(m_enabled ? m_textKey : m_disabledKey);
        m_render->DrawTextW(r, text, colour, m_fontId, m_format, 255, false);
    }
    if (m_border) {
        const std::uint32_t colour = m_borderKey.empty() ? 0u : ui::GlobalManager::GetTextColor(m_borderKey);
        ui::CRect r = client;
        // Odd widths lose one pixel at the right and bottom: width 3 on a 60 x 20 label is drawn
        // on 59 x 19, width 2 on 60 x 20.
        if (m_borderWidth % 2) {
            r.right -= 1;
            r.bottom -= 1;
        }
        m_render->DrawRect(r, m_borderWidth, colour);
    }
    m_render.reset(); // the painter ends with this pass
}
