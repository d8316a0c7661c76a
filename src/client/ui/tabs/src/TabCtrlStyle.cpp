// The tab control's drawing styles and the style-carrying control.
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/TabCtrlStyle.h>

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>

namespace {

// Has to be tested before any conversion: ToQColor ignores the top byte and would turn this value
// into white.
constexpr std::uint32_t kTabClrNone = 0xFFFFFFFF;

// A system colour (0xAARRGGBB from the palette) as a COLORREF.
std::uint32_t SysColorRef(int index)
{
    // The shadow and work-space colours are the palette's dark shade.
    const std::uint32_t c = index == 16 || index == 12 ? QApplication::palette().color(QPalette::Dark).rgba()
                                                       : ui::SysColor(index);
    // Swaps red and blue and drops the alpha: 0xFF112233 becomes 0x00332211.
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
// Index numbers for SysColorRef, which takes two of them from the palette's dark shade instead of
// the general lookup.
constexpr int kColorBtnFace = 15, kColorBtnShadow = 16, kColorWindow = 5, kColorGrayText = 17, kColorBtnText = 18,
              kColorHighlight = 13, kColorAppWorkspace = 12;

// Red goes into the lowest byte: Rgb(206, 212, 221) is 0x00DDD4CE.
constexpr std::uint32_t Rgb(int r, int g, int b)
{
    return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) | (static_cast<std::uint32_t>(b) << 16);
}

} // namespace

// ---- Base style -----------------------------------------------------------------------

QColor TabCtrlStyle_base::ToQColor(std::uint32_t c)
{
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

std::uint32_t TabCtrlStyle_base::SkinColorRef(const wchar_t *key) { return ui::GlobalManager::GetTextColorRef(key); }

bool TabCtrlStyle_base::IsLastTab(const CSUITabCtrl *ctrl, HTAB tab)
{
    const int n = ctrl->GetNumberTabs();
    // The count is tested first so that an empty control does not ask for index -1.
    return n > 0 && ctrl->GetTabHandleByIndex(n - 1) == tab;
}

std::uint32_t TabCtrlStyle_base::SystemColorRef(int index) { return SysColorRef(index); }

bool TabCtrlStyle_base::IsTabStripHidden(const CSUITabCtrl *ctrl)
{
    // A control without tabs is not hidden by the single-tab setting, which needs exactly one tab.
    return ctrl->IsHideAllTab() || (ctrl->GetNumberTabs() == 1 && ctrl->IsHideSingleTab());
}

// Draws a one-pixel relief: light above and left with dark below and right when raised, the
// reverse when sunken.
void TabCtrlStyle_base::DrawEdge(QPainter *dc, const ui::CRect *rect, bool raised)
{
    const QPalette &pal = QApplication::palette();
    const auto ref = [](QColor c) { return Rgb(c.red(), c.green(), c.blue()); };
    const std::uint32_t light = ref(pal.color(QPalette::Light)), dark = ref(pal.color(QPalette::Dark));
    const std::uint32_t topLeft = raised ? light : dark, bottomRight = raised ? dark : light;
    const ui::CRect &r = *rect;
    if (r.IsRectEmpty())
        return;
    // DrawLine omits its end point, so the top left corner comes from the next line. The last two
    // lines paint over the bottom left and top right corners, which thus take the bottom and right
    // colour.
    DrawLine(dc, r.left, r.bottom - 1, r.left, r.top, topLeft);
    DrawLine(dc, r.left, r.top, r.right, r.top, topLeft);
    DrawLine(dc, r.left, r.bottom - 1, r.right, r.bottom - 1, bottomRight);
    DrawLine(dc, r.right - 1, r.top, r.right - 1, r.bottom, bottomRight);
}

// Draws three sides and leaves open the one next to the tabs, so that the selected tab seems to
// run into the page.
void TabCtrlStyle_base::DrawFrameOpenTowardsTabs(QPainter *dc, const ui::CRect *rect, bool top, std::uint32_t color)
{
    const ui::CRect &r = *rect;
    if (top) {
        DrawLine(dc, r.left, r.top, r.left, r.bottom - 1, color);
        DrawLine(dc, r.left, r.bottom - 1, r.right - 1, r.bottom - 1, color);
        // The end lies one above the rectangle because DrawLine leaves it out; the last pixel
        // painted is the one at the top edge. The other layout does the same at the bottom.
        DrawLine(dc, r.right - 1, r.bottom - 1, r.right - 1, r.top - 1, color);
    } else {
        DrawLine(dc, r.left, r.bottom - 1, r.left, r.top, color);
        DrawLine(dc, r.left, r.top, r.right - 1, r.top, color);
        DrawLine(dc, r.right - 1, r.top, r.right - 1, r.bottom, color);
    }
}

// Makes this one object the control's drawing, recalculation, behaviour and tooltip manager. The
// control works with a pointer to it, so the style has to outlive the control or be taken out
// first, as CSUITabCtrlComplex does in its destructor. Ability and listener are left as they are.
void TabCtrlStyle_base::Install(CSUITabCtrl *ctrl)
{
    if (!ctrl)
        return;
    ctrl->SetDrawManager(this);
    ctrl->SetRecalcManager(this);
    ctrl->SetBehaviorManager(this);
    ctrl->SetToolTipManager(this);
}

std::uint32_t TabCtrlStyle_base::GetBorderColor(const CSUITabCtrl *) { return SysColorRef(kColorBtnShadow); }
std::uint32_t TabCtrlStyle_base::GetTabBorderColor(const CSUITabCtrl *) { return SysColorRef(kColorBtnShadow); }
std::uint32_t TabCtrlStyle_base::GetCtrlAreaBackColor(const CSUITabCtrl *) { return SysColorRef(kColorBtnFace); }
std::uint32_t TabCtrlStyle_base::GetWndsAreaBackColor(const CSUITabCtrl *) { return SysColorRef(kColorBtnFace); }
std::uint32_t TabCtrlStyle_base::GetTabSelectedBackColor(const CSUITabCtrl *) { return SysColorRef(kColorWindow); }
std::uint32_t TabCtrlStyle_base::GetChildWndBackColor(const CSUITabCtrl *) { return SysColorRef(kColorWindow); }
std::uint32_t TabCtrlStyle_base::GetTabTextColor(const CSUITabCtrl *ctrl, HTAB tab)
{
    return SysColorRef(ctrl->IsTabDisabled(tab) ? kColorGrayText : kColorBtnText);
}
std::uint32_t TabCtrlStyle_base::GetButtonCloseColor(const CSUITabCtrl *ctrl, bool, bool)
{
    // Grey without a selected tab, which matches mouseMoveEvent: the close button does not react
    // then either.
    return SysColorRef(ctrl->GetSelectedTab() ? kColorBtnText : kColorGrayText);
}
std::uint32_t TabCtrlStyle_base::GetButtonMenuColor(const CSUITabCtrl *, bool, bool) { return SysColorRef(kColorBtnText); }
std::uint32_t TabCtrlStyle_base::GetButtonScrollLeftColor(const CSUITabCtrl *ctrl, bool hover, bool pushed)
{
    // Both arrows follow the menu button's colour, so a style that changes that one need not
    // repeat it for them.
    return GetButtonMenuColor(ctrl, hover, pushed);
}
std::uint32_t TabCtrlStyle_base::GetButtonScrollRightColor(const CSUITabCtrl *ctrl, bool hover, bool pushed)
{
    return GetButtonMenuColor(ctrl, hover, pushed);
}
std::uint32_t TabCtrlStyle_base::GetEmptyWndsAreaBackColor(const CSUITabCtrl *) { return SysColorRef(kColorAppWorkspace); }

bool TabCtrlStyle_base::IsDrawTabsStraightOrder(const CSUITabCtrl *) { return true; }

void TabCtrlStyle_base::DrawBorder(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect)
{
    // The rectangle's right and bottom lie just outside it, while this DrawRect takes corners that
    // are painted; hence the -1.
    DrawRect(dc, rect->left, rect->top, rect->right - 1, rect->bottom - 1, GetBorderColor(ctrl));
}

// Paints the strip in three parts: the background, the dividing line, and a band in the page's
// colour on the side of the windows. The line goes on before the tabs, and the selected tab may
// later cover it.
void TabCtrlStyle_base::DrawControlAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect)
{
    const ui::CRect p = ctrl->GetControlAreaPadding();
    const ui::CRect r = *rect;
    if (ctrl->GetLayout() == CSUITabCtrl::LayoutTop) {
        // For rows 0 to 31 and a bottom padding of 2, the background fills 0 to 29, the line then
        // covers row 29, and the page's colour takes 30 and 31.
        const ui::CRect back(r.left, r.top, r.right, r.bottom - p.bottom);
        FillSolidRect(dc, &back, GetCtrlAreaBackColor(ctrl));
        DrawLine(dc, r.left, r.bottom - p.bottom - 1, r.right, r.bottom - p.bottom - 1, GetTabBorderColor(ctrl));
        const ui::CRect child(r.left, r.bottom - p.bottom, r.right, r.bottom);
        if (!child.IsRectEmpty())
            FillSolidRect(dc, &child, GetChildWndBackColor(ctrl));
    } else {
        const ui::CRect child(r.left, r.top, r.right, r.top + p.top);
        if (!child.IsRectEmpty())
            FillSolidRect(dc, &child, GetChildWndBackColor(ctrl));
        // Mirrored for tabs at the bottom: with a top padding of 2 the band takes rows 0 and 1,
        // the line row 2, and the background starts at row 3.
        DrawLine(dc, r.left, r.top + p.top, r.right, r.top + p.top, GetTabBorderColor(ctrl));
        const ui::CRect back(r.left, r.top + p.top + 1, r.right, r.bottom);
        FillSolidRect(dc, &back, GetCtrlAreaBackColor(ctrl));
    }
}

void TabCtrlStyle_base::DrawTab(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, QRegion *rgn)
{
    const ui::CRect r = ctrl->GetTabRect(tab);
    // The background must come first, as its fill would cover the image and the text.
    DrawTabBack(ctrl, dc, tab, &r, rgn);
    DrawTabContext(ctrl, dc, tab, &r, rgn);
}

void TabCtrlStyle_base::DrawButtonClose(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover,
                                        bool pushed)
{
    DrawButtonFrame(ctrl, dc, rect, hover, pushed);
    // The system strip is read by cell number: 0 is close, 1 and 2 the menu, 3 and 4 the left
    // arrow, 5 and 6 the right arrow. A strip too short for a cell leaves that button without a
    // marker (see DrawMarker).
    DrawMarker(ctrl, dc, ctrl->GetSystemImages(), rect, 0, ctrl->GetSystemImagesTranspColor(),
               GetButtonCloseColor(ctrl, hover, pushed));
}

void TabCtrlStyle_base::DrawButtonMenu(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover,
                                       bool pushed, bool partialView)
{
    DrawButtonFrame(ctrl, dc, rect, hover, pushed);
    // Cell 2 shows that not all tabs fit into the view.
    DrawMarker(ctrl, dc, ctrl->GetSystemImages(), rect, partialView ? 2 : 1, ctrl->GetSystemImagesTranspColor(),
               GetButtonMenuColor(ctrl, hover, pushed));
}

void TabCtrlStyle_base::DrawButtonScrollLeft(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect, bool hover,
                                             bool pushed, bool canScroll)
{
    DrawButtonFrame(ctrl, dc, rect, hover, pushed);
    // The second cell of each arrow pair is the one for an end of the scrolling range.
    DrawMarker(ctrl, dc, ctrl->GetSystemImages(), rect, canScroll ? 3 : 4, ctrl->GetSystemImagesTranspColor(),
               GetButtonScrollLeftColor(ctrl, hover, pushed));
}

void TabCtrlStyle_base::DrawButtonScrollRight(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect,
                                              bool hover, bool pushed, bool canScroll)
{
    DrawButtonFrame(ctrl, dc, rect, hover, pushed);
    DrawMarker(ctrl, dc, ctrl->GetSystemImages(), rect, canScroll ? 5 : 6, ctrl->GetSystemImagesTranspColor(),
               GetButtonScrollRightColor(ctrl, hover, pushed));
}

void TabCtrlStyle_base::DrawWindowsAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect)
{
    // Having tabs is not enough: with none selected the area is painted as empty.
    const bool page = ctrl->GetNumberTabs() > 0 && ctrl->GetSelectedTab();
    FillSolidRect(dc, rect, page ? GetTabSelectedBackColor(ctrl) : GetEmptyWndsAreaBackColor(ctrl));
}

// A selected tab gets a filled frame and nothing else. The others get separators, and the one
// under the pointer a frame as well.
void TabCtrlStyle_base::DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect, QRegion *)
{
    const std::uint32_t border = GetTabBorderColor(ctrl), back = GetTabSelectedBackColor(ctrl);
    const bool top = ctrl->GetLayout() == CSUITabCtrl::LayoutTop;
    const ui::CRect r = *rect;
    if (tab == ctrl->GetSelectedTab()) {
        DrawHalfRoundFrame(dc, rect, top ? SideTop : SideBottom, 2, border, back);
        return;
    }
    const bool last = IsLastTab(ctrl, tab);
    // While anything is pushed, a dragged tab included, no hover frame is drawn, so the highlight
    // does not jump from tab to tab during a drag.
    if (tab == ctrl->GetTabUnderCursor() && !ctrl->GetPushedTab() && !ctrl->IsTabDisabled(tab)) {
        // The last tab's separator stands one pixel further in than the others', so its frame has
        // to be one pixel narrower to keep clear of it.
        const int rr = r.right - 1 - (last ? 1 : 0);
        if (top) {
            const QPoint pts[] = {{r.left + 2, r.bottom - 2}, {r.left + 2, r.top + 2}, {r.left + 3, r.top + 1},
                                  {rr - 2, r.top + 1},        {rr - 1, r.top + 2},     {rr - 1, r.bottom - 2}};
            DrawFrame(dc, pts, 6, border, back);
            // The gradient covers the lower half only: for rows 0 to 29 the middle is 1 + 28 / 2 =
            // 15, so it runs over rows 15 to 28.
            const int m = (r.top + 1) + ((r.bottom - 1) - (r.top + 1)) / 2;
            const ui::CRect g(r.left + 3, m, rr - 1, r.bottom - 1);
            DrawGradient(dc, &g, false, back, border);
        } else {
            const QPoint pts[] = {{r.left + 2, r.top + 1}, {r.left + 2, r.bottom - 3}, {r.left + 3, r.bottom - 2},
                                  {rr - 2, r.bottom - 2},  {rr - 1, r.bottom - 3},     {rr - 1, r.top + 1}};
            DrawFrame(dc, pts, 6, border, back);
        }
    }
    const ui::CRect p = ctrl->GetTabPadding();
    // Keeps the separators shorter than the tab. With a padding of 3 and tabs on top they start 4
    // below the top and end 5 above the bottom; the other layout swaps the extra pixel.
    const int topInset = top ? p.top + 1 : p.top + 2, bottomInset = top ? p.bottom + 2 : p.bottom + 1;
    // Each tab draws the separator on its right, so only the first one needs one on its left.
    if (ctrl->GetTabHandleByIndex(0) == tab)
        DrawLine(dc, r.left, r.top + topInset, r.left, r.bottom - bottomInset, border);
    // A separator at the right edge falls on the next tab's first column. The last tab has no
    // neighbour and draws it inside its own rectangle.
    const int x = last ? r.right - 1 : r.right;
    DrawLine(dc, x, r.top + topInset, x, r.bottom - bottomInset, border);
}

// Centres image and text as one block when they fit, and starts at the left padding when they do
// not. The rectangle is narrowed step by step: the image is drawn at its left edge, then the text
// gets what remains.
void TabCtrlStyle_base::DrawTabContext(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect,
                                       QRegion *rgn)
{
    ui::CRect r = *rect;
    const ui::CRect p = ctrl->GetTabPadding();
    r.DeflateRect(p.left, p.top, p.right, p.bottom);
    if (r.IsRectEmpty())
        return; // no room for image or text
    // Measured in the painter's current font, so the caller has to set the tab's font before
    // drawing.
    const int w = QFontMetrics(dc->font()).horizontalAdvance(ctrl->GetTabText(tab));
    const QImage *normal = nullptr, *disabled = nullptr;
    ctrl->GetImages(&normal, &disabled);
    QSize ns, ds;
    ctrl->GetImageSize(&ns, &ds);
    const bool isDisabled = ctrl->IsTabDisabled(tab);
    const QImage *strip = isDisabled ? disabled : normal;
    const int iw = isDisabled ? ds.width() : ns.width();
    // A tab with an image number but no strip for its state is laid out as text only.
    if (ctrl->GetTabImage(tab) >= 0 && strip) {
        const int total = iw + ctrl->GetTabImageTextSpace() + w;
        // For 80 pixels of room, an image of 16, a space of 3 and a text of 40, the block is 59
        // wide and moves right by 21 / 2 = 10.
        if (total < r.Width())
            r.left += (r.Width() - total) / 2;
        DrawTabImage(ctrl, dc, tab, &r, rgn);
        r.left += iw + ctrl->GetTabImageTextSpace();
    } else if (w < r.Width()) {
        r.left += (r.Width() - w) / 2;
    }
    // The image may have used up all the room; the text is then left out.
    if (!r.IsRectEmpty())
        DrawTabText(ctrl, dc, tab, &r, rgn);
}

void TabCtrlStyle_base::DrawTabImage(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect, QRegion *)
{
    const QImage *normal = nullptr, *disabled = nullptr;
    ctrl->GetImages(&normal, &disabled);
    QSize ns, ds;
    ctrl->GetImageSize(&ns, &ds);
    const bool isDisabled = ctrl->IsTabDisabled(tab);
    const QSize cell = isDisabled ? ds : ns;
    // The added 1 rounds an odd remainder down the screen: between 3 and 28 an image 16 high is
    // placed at 8, not 7.
    DrawImage(ctrl, dc, isDisabled ? disabled : normal, QPoint(rect->left, (rect->top + rect->bottom - cell.height() + 1) / 2),
              ctrl->GetTabImage(tab), cell, ctrl->GetImagesTranspColor());
}

void TabCtrlStyle_base::DrawTabText(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect, QRegion *)
{
    dc->setPen(ToQColor(GetTabTextColor(ctrl, tab)));
    const QRect r = rect->toQRect();
    // Cuts a text that is too long to an ellipsis; a text that fits comes back unchanged.
    const QString text = QFontMetrics(dc->font()).elidedText(ctrl->GetTabText(tab), Qt::ElideRight, r.width());
    dc->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

void TabCtrlStyle_base::DrawButtonFrame(const CSUITabCtrl *, QPainter *dc, const ui::CRect *rect, bool hover,
                                        bool pushed)
{
    if (!hover && !pushed)
        return;
    // A button that is pushed but no longer under the pointer gets the same tint as one merely
    // hovered. The number is the share of the highlight colour in the mix.
    const int pct = hover && pushed ? 22 : 30;
    FillSolidRect(dc, rect, MixingColors(SysColorRef(kColorHighlight), SysColorRef(kColorWindow), pct));
    DrawRect(dc, rect->left, rect->top, rect->right - 1, rect->bottom - 1, SysColorRef(kColorHighlight));
}

// Creation and deletion belong together: the tooltip has to go back to the style that made it,
// while that style still exists.
CSUITabToolTip *TabCtrlStyle_base::CreateToolTip(CSUITabCtrl *) { return new CSUITabToolTip; }
void TabCtrlStyle_base::DestroyToolTip(CSUITabToolTip *tip) { delete tip; }

// ---- Utilities ------------------------------------------------------------------------

void TabCtrlStyle_base::DrawMarker(const CSUITabCtrl *, QPainter *dc, const QImage *strip, const ui::CRect *rect,
                                   int index, std::uint32_t transp, std::uint32_t color)
{
    // The cell size is taken from the button's rectangle, not from the strip, so the two must
    // match. For a button 14 wide, cell 3 covers columns 42 to 55 and needs a strip at least 56
    // wide; otherwise nothing is drawn.
    const int w = rect->Width(), h = rect->Height();
    if (!strip || strip->isNull() || w <= 0 || h <= 0 || (index + 1) * w > strip->width() || h > strip->height())
        return;
    // Works on a copy in a known pixel format, so the shared strip keeps its own colours.
    QImage cell = strip->copy(index * w, 0, w, h).convertToFormat(QImage::Format_ARGB32);
    const QRgb key = transp == kTabClrNone ? 0 : ToQColor(transp).rgb();
    const QRgb tint = ToQColor(color).rgb();
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(cell.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Partly transparent pixels keep their colour and are neither cleared nor tinted.
            if (qAlpha(line[x]) != 255)
                continue;
            // The transparent colour is tested before black. In the other order a strip with a
            // black background would have that background tinted instead of cleared. Other colours
            // stay as drawn.
            if (transp != kTabClrNone && (line[x] | 0xFF000000) == (key | 0xFF000000))
                line[x] = 0;
            else if ((line[x] & 0x00FFFFFF) == 0)
                line[x] = tint | 0xFF000000;
        }
    }
    dc->drawImage(QPoint(rect->left, rect->top), cell);
}

// Like DrawMarker, but with the cell size given by the caller and without tinting, so tab images
// keep their colours. An index of -1, meaning no image, draws nothing.
void TabCtrlStyle_base::DrawImage(const CSUITabCtrl *, QPainter *dc, const QImage *strip, QPoint pt, int index,
                                  QSize cell, std::uint32_t transp)
{
    if (!strip || strip->isNull() || index < 0 || cell.isEmpty() || (index + 1) * cell.width() > strip->width())
        return;
    QImage img = strip->copy(index * cell.width(), 0, cell.width(), cell.height()).convertToFormat(QImage::Format_ARGB32);
    if (transp != kTabClrNone) {
        const QRgb key = ToQColor(transp).rgb() | 0xFF000000;
        for (int y = 0; y < img.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                // Only fully opaque pixels are compared, so a soft edge in the key colour remains
                // visible.
                if ((line[x] | 0xFF000000) == key && qAlpha(line[x]) == 255)
                    line[x] = 0;
            }
        }
    }
    dc->drawImage(pt, img);
}

// Builds a tab outline with two corners cut by d pixels. The points run from one foot of the tab
// to the other, leaving the side towards the page open.
void TabCtrlStyle_base::DrawHalfRoundFrame(QPainter *dc, const ui::CRect *rect, Side side, int d, std::uint32_t border,
                                           std::uint32_t fill)
{
    const ui::CRect &r = *rect;
    if (side == SideTop) {
        // For a rectangle of 90 by 30 at the origin and a d of 2 the points are (0, 29), (0, 2),
        // (2, 0), (87, 0), (89, 2) and (89, 29).
        const QPoint pts[] = {{r.left, r.bottom - 1},     {r.left, r.top + d},     {r.left + d, r.top},
                              {r.right - d - 1, r.top}, {r.right - 1, r.top + d}, {r.right - 1, r.bottom - 1}};
        DrawFrame(dc, pts, 6, border, fill);
    } else {
        const QPoint pts[] = {{r.left, r.top},
                              {r.left, r.bottom - d - 1},
                              {r.left + d, r.bottom - 1},
                              {r.right - d - 1, r.bottom - 1},
                              {r.right - 1, r.bottom - d - 1},
                              {r.right - 1, r.top}};
        DrawFrame(dc, pts, 6, border, fill);
    }
}

void TabCtrlStyle_base::DrawFrame(QPainter *dc, const QPoint *pts, int count, std::uint32_t border, std::uint32_t fill)
{
    dc->save();
    dc->setRenderHint(QPainter::Antialiasing, false);
    // The fill colour is also used as the pen, so the polygon covers its own edge. The border is
    // then drawn over it on all sides but the one between the last and the first point, which
    // stays in the fill colour and hides the line beneath it.
    dc->setPen(ToQColor(fill));
    dc->setBrush(ToQColor(fill));
    dc->drawPolygon(pts, count);
    dc->restore();
    DrawFrame(dc, pts, count, border);
}

void TabCtrlStyle_base::DrawFrame(QPainter *dc, const QPoint *pts, int count, std::uint32_t border)
{
    // The last point is read below, so an empty list has to stop here.
    if (count <= 0)
        return;
    dc->save();
    dc->setRenderHint(QPainter::Antialiasing, false);
    dc->setPen(ToQColor(border));
    dc->drawPolyline(pts, count);
    // Paints the final point by itself, so the outline's foot does not depend on how the line is
    // ended.
    dc->drawPoint(pts[count - 1]);
    dc->restore();
}

// Blends from first to second, left to right if horz is set and otherwise from top to bottom.
void TabCtrlStyle_base::DrawGradient(QPainter *dc, const ui::CRect *rect, bool horz, std::uint32_t first,
                                     std::uint32_t second)
{
    if (rect->IsRectEmpty())
        return;
    const QRect r = rect->toQRect();
    // QRect's right and bottom are the last pixels inside, so one is added to make the blend span
    // the full size.
    QLinearGradient g(r.topLeft(), horz ? QPointF(r.right() + 1, r.top()) : QPointF(r.left(), r.bottom() + 1));
    g.setColorAt(0, ToQColor(first));
    g.setColorAt(1, ToQColor(second));
    dc->fillRect(r, g);
}

// The direction matters: from x 0 to 10 the pixels 0 to 9 are painted, from 10 to 0 the pixels 10
// to 1. A line of no length paints nothing, and a slanting one does include its end.
void TabCtrlStyle_base::DrawLine(QPainter *dc, int x1, int y1, int x2, int y2, std::uint32_t color)
{
    dc->save();
    dc->setRenderHint(QPainter::Antialiasing, false);
    dc->setPen(ToQColor(color));
    // The end point is left out, as a line to it is drawn on the platform.
    if (x1 == x2 && y1 != y2)
        dc->drawLine(x1, y1, x2, y2 + (y2 > y1 ? -1 : 1));
    else if (y1 == y2 && x1 != x2)
        dc->drawLine(x1, y1, x2 + (x2 > x1 ? -1 : 1), y2);
    else if (x1 != x2 || y1 != y2)
        dc->drawLine(x1, y1, x2, y2);
    dc->restore();
}

void TabCtrlStyle_base::DrawRect(QPainter *dc, int x1, int y1, int x2, int y2, std::uint32_t color)
{
    // Saving and restoring keeps the caller's pen, brush and render hints, which the text drawn
    // later may rely on.
    dc->save();
    dc->setRenderHint(QPainter::Antialiasing, false);
    dc->setPen(ToQColor(color));
    dc->setBrush(Qt::NoBrush);
    // The outline through (x1, y1) and (x2, y2), both corners included.
    dc->drawRect(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1));
    dc->restore();
}

void TabCtrlStyle_base::DrawRect(QPainter *dc, const ui::CRect *rect, std::uint32_t color)
{
    // Turns the outer edges of the rectangle into the last pixels inside it, as the other overload
    // expects.
    DrawRect(dc, rect->left, rect->top, rect->right - 1, rect->bottom - 1, color);
}

// Mixes channel by channel, with pct as the share of a. For a channel of 0 in a and 255 in b, 30
// gives 255 * 70 / 100 = 178, rounded down. The arithmetic is unsigned, so pct has to stay between
// 0 and 100.
std::uint32_t TabCtrlStyle_base::MixingColors(std::uint32_t a, std::uint32_t b, int pct)
{
    auto mix = [pct](std::uint32_t ca, std::uint32_t cb) { return (cb * (100 - pct) + ca * pct) / 100; };
    const std::uint32_t r = mix(a & 0xFF, b & 0xFF), g = mix((a >> 8) & 0xFF, (b >> 8) & 0xFF),
                        bl = mix((a >> 16) & 0xFF, (b >> 16) & 0xFF);
    return r | (g << 8) | (bl << 16);
}

void TabCtrlStyle_base::FillSolidRect(QPainter *dc, const ui::CRect *rect, std::uint32_t color)
{
    if (!rect->IsRectEmpty())
        dc->fillRect(rect->toQRect(), ToQColor(color));
}

// ---- Product style --------------------------------------------------------------------

namespace {

// MoveTo(left, bottom) LineTo(left, top) LineTo(right-1, top) LineTo(right-1, bottom): end points left out.
void ProductTabThreeSides(QPainter *dc, const ui::CRect &t, std::uint32_t color)
{
    // QPainter paints both ends of a line, so the ends are pulled in by one here. For 90 by 30 at
    // the origin the left side covers rows 30 to 1, the top columns 0 to 88, and the right side
    // column 89 from row 0 to 29.
    dc->save();
    dc->setPen(TabCtrlStyle_base::ToQColor(color));
    dc->drawLine(t.left, t.bottom, t.left, t.top + 1);
    dc->drawLine(t.left, t.top, t.right - 2, t.top);
    dc->drawLine(t.right - 1, t.top, t.right - 1, t.bottom - 1);
    dc->restore();
}

} // namespace

void TabCtrlStyle_DULUI_client::Install(CSUITabCtrl *ctrl) { Install(ctrl, true, true); }

// Adds the product's sizes to the usual installation. The values 90 and 32 are stored even when
// the matching switch is off, so turning it on later uses them.
void TabCtrlStyle_DULUI_client::Install(CSUITabCtrl *ctrl, bool fixedWidth, bool fixedHeight)
{
    if (!ctrl)
        return;
    ctrl->SetIsCtrlFixedWidth(fixedWidth);
    ctrl->SetCtrlFixedWidth(90);
    ctrl->SetIsCtrlFixedHeight(fixedHeight);
    ctrl->SetCtrlFixedHeiht(32);
    TabCtrlStyle_base::Install(ctrl);
}

std::uint32_t TabCtrlStyle_DULUI_client::GetBorderColor(const CSUITabCtrl *) { return SkinColorRef(L"clr_tabBar_border"); }
std::uint32_t TabCtrlStyle_DULUI_client::GetCtrlAreaBackColor(const CSUITabCtrl *) { return SkinColorRef(L"clr_tabBar_bk"); }
std::uint32_t TabCtrlStyle_DULUI_client::GetTabTextColor(const CSUITabCtrl *ctrl, HTAB tab)
{
    // A disabled tab reads as unavailable, not as white as the others.
    if (ctrl->IsTabDisabled(tab))
        return SkinColorRef(L"clr_txt_disable");
    // The key names read the other way round from their use: the selected tab takes the "noraml"
    // text colour and the others the "selected" one. ApplySkinTabBarLook pairs them the same way,
    // so change both together.
    return SkinColorRef(tab == ctrl->GetSelectedTab() ? L"clr_txt_noraml" : L"clr_txt_selected");
}
std::uint32_t TabCtrlStyle_DULUI_client::GetButtonCloseColor(const CSUITabCtrl *, bool hover, bool pushed)
{
    // Zero is black, which stands out on the light fill that DrawProductButtonFrame puts under a
    // hovered or pushed button.
    return hover || pushed ? 0 : Rgb(206, 212, 221);
}
std::uint32_t TabCtrlStyle_DULUI_client::GetButtonMenuColor(const CSUITabCtrl *, bool hover, bool pushed)
{
    return hover || pushed ? 0 : Rgb(206, 212, 221);
}
std::uint32_t TabCtrlStyle_DULUI_client::GetEmptyWndsAreaBackColor(const CSUITabCtrl *) { return Rgb(46, 64, 94); }

ui::CRect TabCtrlStyle_DULUI_client::GetTabPadding(const CSUITabCtrl *ctrl, IRecalc *)
{
    // The larger value is on the outer side, away from the page, in both layouts.
    return ctrl->GetLayout() == CSUITabCtrl::LayoutTop ? ui::CRect(5, 4, 5, 3) : ui::CRect(5, 3, 5, 4);
}

void TabCtrlStyle_DULUI_client::DrawControlAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect)
{
    // One flat colour, without the dividing line and the page band of the base style.
    FillSolidRect(dc, rect, GetCtrlAreaBackColor(ctrl));
}

void TabCtrlStyle_DULUI_client::DrawWindowsAreaBack(const CSUITabCtrl *ctrl, QPainter *dc, const ui::CRect *rect)
{
    if (rect->Width() == 0 || rect->Height() == 0)
        return;
    // With a selected tab only the edge bands are drawn; an empty control falls back to the base
    // style's full fill.
    if (ctrl->GetNumberTabs() > 0 && ctrl->GetSelectedTab())
        DrawWindowsAreaBack(ctrl, dc, rect, ctrl->GetLayout() == CSUITabCtrl::LayoutTop, ctrl->IsActive());
    else
        TabCtrlStyle_base::DrawWindowsAreaBack(ctrl, dc, rect);
}

void TabCtrlStyle_DULUI_client::DrawWindowsAreaBack(const CSUITabCtrl *, QPainter *dc, const ui::CRect *rect, bool,
                                                    bool)
{
    const std::uint32_t c = SkinColorRef(L"clr_tabBar_bk");
    // Paints just two bands of 4 rows: in an area 100 high these are rows 0 to 3 and 96 to 99.
    // What lies between is not touched here.
    const ui::CRect top(rect->left, rect->top, rect->right, rect->top + 4);
    const ui::CRect bottom(rect->left, rect->bottom - 4, rect->right, rect->bottom);
    FillSolidRect(dc, &top, c);
    FillSolidRect(dc, &bottom, c);
}

void TabCtrlStyle_DULUI_client::DrawTabBack(const CSUITabCtrl *ctrl, QPainter *dc, HTAB tab, const ui::CRect *rect,
                                            QRegion *)
{
    if (ctrl->IsTabDisabled(tab))
        return; // a disabled tab has no background
    // From here on the drawing depends only on these plain values and no longer asks the control.
    DrawTabBack(ctrl, dc, rect, ctrl->GetLayout() == CSUITabCtrl::LayoutTop, ctrl->IsActive(),
                tab == ctrl->GetSelectedTab(), tab == ctrl->GetTabUnderCursor());
}

void TabCtrlStyle_DULUI_client::DrawTabBack(const CSUITabCtrl *, QPainter *dc, const ui::CRect *rect, bool top,
                                            bool active, bool selected, bool hover)
{
    ui::CRect r = *rect;
    const std::uint32_t border = SkinColorRef(L"clr_tabBar_border");
    auto threeSides = [dc](const ui::CRect &t, std::uint32_t color) { ProductTabThreeSides(dc, t, color); };
    if (top) {
        // Selected is tested before hover, so the selected tab looks the same under the pointer.
        if (selected) {
            // Leaves one pixel free at the left, top and right but none at the bottom, so the fill
            // reaches the page without a gap. On 90 by 30 it covers columns 1 to 88 and rows 1 to
            // 29.
            r.left += 1;
            r.top += 1;
            r.right -= 1;
            FillSolidRect(dc, &r, SkinColorRef(L"clr_barBtn_bk_selected"));
        } else {
            threeSides(*rect, border);
            r.left += 1;
            r.top += 1;
            r.right -= 1;
            // The gradient ends two rows early: on a tab 30 high it covers rows 1 to 27, unlike
            // the selected fill.
            r.bottom -= 2;
            DrawGradient(dc, &r, false, SkinColorRef(hover ? L"clr_barBtn_bk_hot1" : L"clr_barBtn_bk_noraml1"),
                         SkinColorRef(hover ? L"clr_barBtn_bk_hot2" : L"clr_barBtn_bk_noraml2"));
        }
        return;
    }
    DrawTabBackBottom(dc, rect, active, selected, hover);
}

// The look for tabs below the page, using mostly fixed colours. Of the three states only the
// selected one depends on whether the control is active.
void TabCtrlStyle_DULUI_client::DrawTabBackBottom(QPainter *dc, const ui::CRect *rect, bool active, bool selected,
                                                  bool hover)
{
    ui::CRect r = *rect;
    auto threeSides = [dc](const ui::CRect &t, std::uint32_t color) { ProductTabThreeSides(dc, t, color); };
    auto pixel = [dc](int x, int y, std::uint32_t c) {
        dc->save();
        dc->setPen(ToQColor(c));
        dc->drawPoint(x, y);
        dc->restore();
    };
    const std::uint32_t border = SkinColorRef(L"clr_tabBar_border");
    const ui::CRect &o = *rect;
    if (selected) {
        // The upper half, next to the page, is one flat colour; the lower half blends towards a
        // lighter one.
        const int mid = (o.top + o.bottom) / 2;
        const ui::CRect upper(o.left, o.top, o.right, mid), lower(o.left, mid, o.right, o.bottom);
        FillSolidRect(dc, &upper, active ? Rgb(255, 232, 166) : Rgb(206, 212, 223));
        DrawGradient(dc, &lower, false, active ? Rgb(255, 243, 207) : Rgb(215, 220, 228),
                     active ? Rgb(255, 252, 242) : Rgb(251, 252, 252));
        const std::uint32_t c1 = active ? Rgb(94, 109, 133) : Rgb(93, 109, 135);
        const std::uint32_t c2 = active ? Rgb(195, 198, 199) : Rgb(192, 198, 206);
        const std::uint32_t c3 = active ? Rgb(195, 197, 197) : Rgb(190, 196, 204);
        // Rounds the two outer corners by colour alone: the corner pixel is darkest and its two
        // neighbours are in-between tones. These go on last, or the gradient would cover them.
        pixel(o.left, o.bottom - 1, c1);
        pixel(o.right - 1, o.bottom - 1, c1);
        pixel(o.left + 1, o.bottom - 1, c2);
        pixel(o.right - 2, o.bottom - 1, c2);
        pixel(o.left, o.bottom - 2, c3);
        pixel(o.right - 1, o.bottom - 2, c3);
        return;
    }
    const std::uint32_t k1 = Rgb(50, 65, 93), k2 = Rgb(120, 135, 157), k3 = Rgb(117, 130, 150), k4 = Rgb(115, 126, 139);
    if (!hover) {
        threeSides(o, border);
        r.left += 1;
        r.top += 1;
        r.right -= 1;
        FillSolidRect(dc, &r, SkinColorRef(L"clr_barBtn_bk_noraml1"));
        pixel(o.left, o.top, k1);
        pixel(o.right - 1, o.top, k1);
        pixel(o.left + 1, o.top, k2);
        pixel(o.right - 2, o.top, k2);
        pixel(o.left, o.top + 1, k3);
        pixel(o.right - 1, o.top + 1, k3);
        pixel(o.left + 1, o.top + 1, k4);
        pixel(o.right - 2, o.top + 1, k4);
        return;
    }
    dc->save();
    dc->setPen(ToQColor(Rgb(155, 167, 183)));
    // Both ends are painted, so the first two lines stop one pixel before the corner where the
    // next one starts. The top stays open towards the page.
    dc->drawLine(o.left, o.top, o.left, o.bottom - 2);
    dc->drawLine(o.left, o.bottom - 1, o.right - 2, o.bottom - 1);
    dc->drawLine(o.right - 1, o.bottom - 1, o.right - 1, o.top);
    dc->restore();
    // Shrinks the area by the frame on three sides; the top row has no frame and is filled too.
    r.left += 1;
    r.right -= 1;
    r.bottom -= 1;
    DrawGradient(dc, &r, false, Rgb(79, 95, 116), Rgb(111, 119, 118));
    pixel(o.left, o.bottom - 1, k1);
    pixel(o.right - 1, o.bottom - 1, k1);
    pixel(o.left + 1, o.bottom - 1, k2);
    pixel(o.right - 2, o.bottom - 1, k2);
    pixel(o.left, o.bottom - 2, k3);
    pixel(o.right - 1, o.bottom - 2, k3);
    // These two pixels lie inside the gradient, so the corner drawing has to follow it.
    pixel(o.left + 1, o.bottom - 2, k4);
    pixel(o.right - 2, o.bottom - 2, k4);
}

void TabCtrlStyle_DULUI_client::DrawButtonFrame(const CSUITabCtrl *, QPainter *dc, const ui::CRect *rect, bool hover,
                                                bool pushed)
{
    DrawProductButtonFrame(dc, rect, hover, pushed);
}

void TabCtrlStyle_DULUI_client::DrawProductButtonFrame(QPainter *dc, const ui::CRect *rect, bool hover, bool pushed)
{
    // A button at rest has no frame; just its marker is seen on the strip.
    if (!hover && !pushed)
        return;
    DrawRect(dc, rect->left, rect->top, rect->right - 1, rect->bottom - 1, Rgb(229, 195, 101));
    ui::CRect inner = *rect;
    // Keeps the fill off the one-pixel outline just drawn.
    inner.DeflateRect(1);
    // The stronger tone needs both states, so a pushed button turns pale when the pointer is moved
    // off it.
    FillSolidRect(dc, &inner, hover && pushed ? Rgb(255, 232, 166) : Rgb(255, 252, 244));
}

// ---- The style-carrying control -------------------------------------------------------

CSUITabCtrlComplex::CSUITabCtrlComplex(QWidget *parent) : CSUITabCtrl(parent) {}

CSUITabCtrlComplex::~CSUITabCtrlComplex()
{
    // The style members end before the control's base part: nothing may
    // reach them from there (the tooltip goes back to its style now).
    SetToolTipManager(nullptr);
    // These calls undo what TabCtrlStyle_base::Install set; a manager added there needs its reset
    // here too.
    SetDrawManager(nullptr);
    SetRecalcManager(nullptr);
    SetBehaviorManager(nullptr);
}
