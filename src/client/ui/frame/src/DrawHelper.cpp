// The non-client painters and their one process-wide owner.
#include <QCL_SoftwareUI/DrawHelper.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include <QFontDatabase>
#include <QPainter>

namespace {

// Raised once per run of the start step below, so LoadCount tells how often the skins were loaded
// as a whole, not how many pictures were read.
int g_drawHelperLoads = 0;

// The load result is dropped on purpose of the null image: a picture that can't be read comes back
// null, and the painters below test for that before they draw.
QImage LoadPng(unsigned id)
{
    QImage image;
    CSUIImageTool::LoadImageFromResource(&image, L"PNG", id);
    return image;
}

// The first library start resets and loads both painters.
const bool g_drawHelperStep = (ui::AddFirstStartStep([] {
                                   // Only the registration happens during static initialization;
                                   // this body runs later, at the library start. Both painters are
                                   // reset before either one loads, and the comma operator turns
                                   // the registration into the true stored in the constant.
                                   CSUIDrawManager &m = CSUIDrawManager::Instance();
                                   m.Dialog().ResetSkin();
                                   m.Frame().ResetSkin();
                                   m.Dialog().LoadSkin();
                                   m.Frame().LoadSkin();
                                   ++g_drawHelperLoads;
                               }),
                               true);

} // namespace

// The system font family is read once, here, and ResetSkin leaves it alone because LoadCommon
// builds the caption font from it. The font database needs the GUI application, so the object must
// not be created before that exists.
CSUIWndDrawHelpBase::CSUIWndDrawHelpBase()
    : m_faceName(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdWString())
{
}

// Null pictures are what switch the drawing off: after a reset, DrawSysButton returns early and
// GetSysButtonCell gives -1 until LoadSkin has run again.
void CSUIWndDrawHelpBase::ResetSkin()
{
    m_margin = m_minSize = m_maxSize = m_closeSize = m_corner = QSize(0, 0);
    m_captionHeight = 0;
    m_border = ui::CRect();
    for (QImage *image : {&m_close, &m_max, &m_min, &m_lock, &m_unlock, &m_showTool, &m_hideTool, &m_settings,
                          &m_buttonBk, &m_frameActive, &m_frameInactive})
        *image = QImage();
    m_captionFont = QFont();
    m_bkColor = m_textColor = ui::kNoColor;
}

// The parameters are the values in which the two painters differ; everything set in the body is
// common to both. Each LoadSkin calls this first and then adds its settings button and logo
// values.
void CSUIWndDrawHelpBase::LoadCommon(unsigned frameActive, unsigned frameInactive, unsigned close, unsigned max,
                                     unsigned min, int captionHeight)
{
    m_corner = QSize(1, 1);
    // The top border is 0, so the top band in DrawFrame is exactly as high as the caption, while
    // the sides and the bottom are one pixel thick.
    m_border = ui::CRect(1, 0, 1, 1);
    m_captionHeight = captionHeight;
    m_margin = QSize(4, 4);
    m_frameActive = LoadPng(frameActive);
    m_frameInactive = LoadPng(frameInactive);
    m_buttonBk = LoadPng(7034);
    m_close = LoadPng(close);
    m_max = LoadPng(max);
    m_min = LoadPng(min);
    // Each size serves twice: as the button's size on screen and as the size of one cell in its
    // strip, where the cells are stacked downwards. Changing it moves the source rows as well.
    m_closeSize = m_maxSize = m_minSize = QSize(26, 26);
    m_showTool = LoadPng(7062);
    m_hideTool = LoadPng(7063);
    m_toolSize = QSize(26, 26);
    m_lock = LoadPng(7058);
    m_lockSize = QSize(26, 26);
    m_unlock = LoadPng(7059);
    m_unlockSize = QSize(26, 26);
    m_bkColor = 0x00343434;   // RGB(52, 52, 52)
    m_textColor = 0x00FFFFFF; // white
    m_captionFont = QFont(QString::fromStdWString(m_faceName));
    m_captionFont.setPixelSize(13);
    m_captionFont.setWeight(QFont::DemiBold);
    m_captionFont.setStyleHint(QFont::SansSerif);
}

void CSUIDialogDrawHelper::LoadSkin()
{
    LoadCommon(7030, 7042, 7033, 7032, 7031, 35);
    // The dialog painter has no settings button. Its zero width also closes the gap in
    // GetSysButtonRect, so the tool and lock buttons move 26 pixels to the right compared with the
    // frame painter.
    m_settings = QImage();
    m_settingsSize = QSize(0, 0);
}

void CSUIFrameWndDrawHelper::LoadSkin()
{
    // The same frame picture is passed for active and inactive, so a frame window's border doesn't
    // change with activation.
    LoadCommon(7045, 7045, 7044, 7047, 7043, 38);
    m_settings = LoadPng(7061);
    m_settingsSize = QSize(26, 26);
    m_logo = LoadPng(7046);
    m_logoSize = QSize(16, 16);
    m_logoOffset = QSize(4, 9);
}

void CSUIFrameWndDrawHelper::ResetSkin()
{
    CSUIWndDrawHelpBase::ResetSkin();
    m_logoSize = QSize(0, 0);
    // The offset goes back to its normal value, not to zero; the zero logo size alone makes the
    // logo's rectangle empty.
    m_logoOffset = QSize(4, 9);
    m_logo = QImage();
}

// ---- Geometry -------------------------------------------------------------------------

void CSUIWndDrawHelpBase::GetCaptionRect(ui::CRect &out, const ui::CRect &window, std::uint32_t style) const
{
    // The whole mask is compared because a style may hold only some of the caption bits, and that
    // must not count as a caption.
    if ((style & ui::WS_CAPTION) != ui::WS_CAPTION) {
        out = ui::CRect();
        return;
    }
    out = window;
    out.bottom = window.top + m_captionHeight;
}

void CSUIWndDrawHelpBase::GetSysButtonRect(ui::CRect &out, const ui::CRect &caption, unsigned id) const
{
    // Buttons are placed from the right edge inwards, each after the widths of those to its right.
    // With a caption ending at x = 800 and starting at y = 0, r is 796 and t is 4; in the frame
    // painter close starts at 770, maximize at 744, minimize at 718, settings at 692, the tool
    // button at 666 and the lock at 640.
    const int r = caption.right - m_margin.width();
    const int t = caption.top + m_margin.height();
    int left = r;
    QSize size;
    const int closeToMin = m_closeSize.width() + m_maxSize.width() + m_minSize.width();
    switch (id) {
    case ui::SC_CLOSE: left = r - m_closeSize.width(); size = m_closeSize; break;
    case ui::SC_MAXIMIZE:
    case ui::SC_RESTORE: left = r - m_closeSize.width() - m_maxSize.width(); size = m_maxSize; break;
    case ui::SC_MINIMIZE: left = r - closeToMin; size = m_minSize; break;
    case ui::kBtnSettings: left = r - closeToMin - m_settingsSize.width(); size = m_settingsSize; break;
    case ui::kBtnShowTool:
    case ui::kBtnHideTool:
        left = r - closeToMin - m_settingsSize.width() - m_toolSize.width();
        size = m_toolSize;
        break;
    case ui::kBtnLocked:
        left = r - closeToMin - m_settingsSize.width() - m_toolSize.width() - m_lockSize.width();
        size = m_lockSize;
        break;
    case ui::kBtnUnlocked:
        left = r - closeToMin - m_settingsSize.width() - m_toolSize.width() - m_unlockSize.width();
        size = m_unlockSize;
        break;
    // An unknown id gets an empty rectangle at the right end of the row.
    default: out = ui::CRect(r, t, r, t); return;
    }
    out = ui::CRect(left, t, left + size.width(), t + size.height());
}

void CSUIFrameWndDrawHelper::GetSysButtonRect(ui::CRect &out, const ui::CRect &caption, unsigned id) const
{
    // The logo is the one button measured from the left. For a caption at (0, 0) its rectangle
    // runs from (4, 9) to (20, 25).
    if (id == ui::kBtnLogo) {
        const int left = caption.left + m_logoOffset.width(), top = caption.top + m_logoOffset.height();
        out = ui::CRect(left, top, left + m_logoSize.width(), top + m_logoSize.height());
        return;
    }
    CSUIWndDrawHelpBase::GetSysButtonRect(out, caption, id);
}

// Finds the strip, cell size and first cell for a button id. On false, image and size are left as
// the caller set them, so they may be used only after a true result.
bool CSUIWndDrawHelpBase::ButtonImage(unsigned id, const QImage *&image, QSize &size, int &base) const
{
    base = 0;
    switch (id) {
    case ui::SC_CLOSE: image = &m_close; size = m_closeSize; return true;
    case ui::SC_MAXIMIZE: image = &m_max; size = m_maxSize; return true;
    // Restore shares the maximize strip, and its states start at the fourth cell: state 1 is cell
    // 4.
    case ui::SC_RESTORE: image = &m_max; size = m_maxSize; base = 3; return true;
    case ui::SC_MINIMIZE: image = &m_min; size = m_minSize; return true;
    case ui::kBtnLocked: image = &m_lock; size = m_lockSize; return true;
    case ui::kBtnUnlocked: image = &m_unlock; size = m_unlockSize; return true;
    case ui::kBtnSettings: image = &m_settings; size = m_settingsSize; return true;
    case ui::kBtnShowTool: image = &m_showTool; size = m_toolSize; return true;
    case ui::kBtnHideTool: image = &m_hideTool; size = m_toolSize; return true;
    default: return false;
    }
}

// Gives the cell DrawSysButton would use, under the same conditions, or -1 where that method would
// draw nothing for lack of a picture or size.
int CSUIWndDrawHelpBase::GetSysButtonCell(unsigned id, int state) const
{
    const QImage *image = nullptr;
    QSize size;
    int base = 0;
    if (!ButtonImage(id, image, size, base) || image->isNull() || size.isEmpty())
        return -1;
    return base + state;
}

ui::CRect CSUIWndDrawHelpBase::GetCaptionTextRect(const ui::CRect &caption, QSize iconSize, bool centre) const
{
    ui::CRect r = caption;
    r.left += m_border.left;
    r.right -= m_border.right;
    const bool icon = iconSize.isValid() && !iconSize.isEmpty();
    // The icon takes a square as wide as the caption is high. For a frame caption 38 high at x = 0
    // with a 16 pixel icon, left goes from 1 to 39; then 39 - 16 = 23 is over 20, so left-aligned
    // text starts at 35. Without an icon it would start at 26.
    if (icon) {
        const int h = r.Height();
        r.left += h;
        // An icon almost as wide as the square would touch the text, hence two more pixels.
        if (h - iconSize.width() < 2)
            r.left += 2;
        r.right = caption.right;
    }
    if (!centre) {
        if (icon) {
            if (r.left - iconSize.width() < 10)
                r.left += 5;
            else if (r.left - iconSize.width() > 20)
                r.left -= 4;
        } else {
            r.left += 25;
        }
    }
    return r;
}

// ---- Painting -------------------------------------------------------------------------

void CSUIWndDrawHelpBase::FillBackground(QPainter *dc, const ui::CRect &rect, std::uint32_t colorRef)
{
    if (!dc)
        return;
    // kNoColor stands for "use the skin's own background"; any other value is taken as the colour
    // to fill with.
    const std::uint32_t c = colorRef == ui::kNoColor ? m_bkColor : colorRef;
    dc->fillRect(rect.toQRect(), ui::ColorRefToQColor(c));
}

bool CSUIWndDrawHelpBase::DrawFrame(QPainter *dc, const ui::CRect &window, bool active)
{
    const QImage &f = active ? m_frameActive : m_frameInactive;
    // The side pieces start below the caption both on screen and in the picture, because the
    // caption's sides belong to the top band drawn further down.
    const int h = GetCaptionSize().height();
    const int bl = m_border.left, bt = m_border.top, br = m_border.right, bb = m_border.bottom;
    const int k = std::max(m_corner.width(), m_corner.height());
    // A window too low for caption and bottom border would give inverted side rectangles, so
    // nothing is drawn at all.
    if (!dc || window.Height() < bb + h)
        return false;
    auto part = [](ui::CRect r) { return r.IsRectEmpty() ? ui::CRect() : r; };
    const ui::CRect left = part({window.left, window.top + h, window.left + bl, window.bottom - bb});
    if (!left.IsRectEmpty() && !f.isNull())
        dc->drawImage(left.toQRect(), f, QRect(0, h, bl, f.height() - bb - h));
    const ui::CRect right = part({window.right - br, window.top + h, window.right, window.bottom - bb});
    if (!right.IsRectEmpty() && !f.isNull())
        dc->drawImage(right.toQRect(), f, QRect(f.width() - br, h, br, f.height() - bb - h));
    // The top and bottom bands keep k columns at each end unscaled and stretch only the middle, so
    // the corners stay sharp at any window width.
    CSUIImageTool::StretchImage_V(dc, part({window.left, window.top, window.right, window.top + h + bt}), f,
                                  ui::CRect(0, 0, f.width(), h + bt), k);
    CSUIImageTool::StretchImage_V(dc, part({window.left, window.bottom - bb, window.right, window.bottom}), f,
                                  ui::CRect(0, f.height() - bb, f.width(), f.height()), k);
    return true;
}

void CSUIWndDrawHelpBase::DrawSysButton(QPainter *dc, const ui::CRect &button, unsigned id, int state, bool)
{
    const QImage *image = nullptr;
    QSize size;
    int base = 0;
    if (!dc || !ButtonImage(id, image, size, base) || image->isNull() || size.isEmpty())
        return;
    const int n = base + state;
    // For restore in state 1, n is 4 and the cell covers rows 104 to 130. The hover background is
    // cut with this same rectangle, so its strip has to use the same cell layout.
    const ui::CRect cell(0, size.width() * n, size.width(), size.width() * n + size.height());
    // State 0 is the resting look and gets no background. The background must go first, since the
    // button picture is drawn over it.
    if (state != 0 && !m_buttonBk.isNull())
        CSUIImageTool::StretchImage(dc, button, m_buttonBk, cell, 2, 2);
    dc->drawImage(button.toQRect(), *image, cell.toQRect());
}

void CSUIFrameWndDrawHelper::DrawSysButton(QPainter *dc, const ui::CRect &button, unsigned id, int state, bool active)
{
    if (id != ui::kBtnLogo) {
        CSUIWndDrawHelpBase::DrawSysButton(dc, button, id, state, active);
        return;
    }
    if (!dc || m_logo.isNull())
        return;
    // The logo is a single picture and not a strip of states, so a state other than 0 shows only
    // through this background, cut from its top left 16 by 16 pixels.
    if (state != 0 && !m_buttonBk.isNull())
        CSUIImageTool::StretchImage(dc, button, m_buttonBk, ui::CRect(0, 0, 16, 16), 2, 2);
    dc->drawImage(button.toQRect(), m_logo);
}

void CSUIWndDrawHelpBase::DrawCaption(QPainter *dc, const ui::CRect &caption, const QImage *icon,
                                      const std::wstring &text, bool centre, bool)
{
    if (!dc)
        return;
    const bool hasIcon = icon && !icon->isNull();
    if (hasIcon) {
        const int l = caption.left + m_border.left;
        const int h = caption.Height();
        // Centres the icon in the square that GetCaptionTextRect keeps free. With l = 1, a height
        // of 38 and a 16 pixel icon, x is 20 - 8 = 12.
        const int x = (2 * l + h) / 2 - icon->width() / 2;
        const int y = (caption.top + caption.bottom) / 2 - icon->height() / 2;
        dc->drawImage(QPoint(x, y), *icon);
    }
    // A default QSize is invalid, which is how the text rectangle learns that there is no icon to
    // make room for.
    const ui::CRect r = GetCaptionTextRect(caption, hasIcon ? icon->size() : QSize(), centre);
    dc->save();
    dc->setFont(m_captionFont);
    dc->setPen(ui::ColorRefToQColor(m_textColor));
    dc->drawText(r.toQRect(), Qt::AlignVCenter | Qt::TextSingleLine | (centre ? Qt::AlignHCenter : Qt::AlignLeft),
                 QString::fromStdWString(text));
    dc->restore();
}

void CSUIWndDrawHelpBase::DrawNonClient(QPainter *dc, std::uint32_t style, std::uint32_t, const QImage *icon,
                                        const ui::CRect &window, const std::wstring &text, bool centre,
                                        const ZarnButtonList &buttons, bool active, std::uint32_t background)
{
    // The order is back to front: the fill covers the whole window, so it has to come before the
    // frame, the caption text and the buttons.
    FillBackground(dc, window, background);
    DrawFrame(dc, window, active);
    ui::CRect caption;
    GetCaptionRect(caption, window, style);
    DrawCaption(dc, caption, icon, text, centre, active);
    for (const ZARN_SYSBUTTON &b : buttons) {
        ui::CRect rect;
        GetSysButtonRect(rect, caption, b.nID);
        DrawSysButton(dc, rect, b.nID, b.nState, active);
    }
}

// ---- Owner ----------------------------------------------------------------------------

CSUIDrawManager &CSUIDrawManager::Instance()
{
    // Created on the first call, so the start step can use it whatever the order of static
    // initialization in other source files.
    static CSUIDrawManager manager;
    return manager;
}

int CSUIDrawManager::LoadCount() { return g_drawHelperLoads; }
