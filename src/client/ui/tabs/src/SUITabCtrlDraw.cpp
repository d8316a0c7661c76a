// The tab control's drawing (see SUITabCtrl.h): the metrics, fonts, image
// strips and cursor, the layout of the areas and tabs, and the painting.
#include "SUITabCtrl_p.h"

namespace {

// Takes the red channel from the low byte and blue from the third, so 0x00FF8000 gives red 0,
// green 128, blue 255. qRgb sets alpha to 255, which is why code that needs a transparent key
// masks the top byte off again.
QRgb TabColorRefToRgb(std::uint32_t c)
{
    return qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

} // namespace

// ---- Metrics --------------------------------------------------------------------------

int CSUITabCtrl::GetBorderWidth() const { return p->recalc->GetBorderWidth(this, p.get()); }
// None of these metrics is stored: each call asks the recalc object again and hands it the private
// state. The pointer is used without a check, so recalc must be set before anything here, in
// Update or in paintEvent asks for a metric.
ui::CRect CSUITabCtrl::GetControlAreaPadding() const { return p->recalc->GetControlAreaPadding(this, p.get()); }
ui::CRect CSUITabCtrl::GetWindowsAreaPadding() const { return p->recalc->GetWindowsAreaPadding(this, p.get()); }
ui::CRect CSUITabCtrl::GetTabHorzMargin() const { return p->recalc->GetTabHorzMargin(this, p.get()); }
ui::CRect CSUITabCtrl::GetTabPadding() const { return p->recalc->GetTabPadding(this, p.get()); }
int CSUITabCtrl::GetTabImageTextSpace() const { return p->recalc->GetTabImageTextSpace(this, p.get()); }
int CSUITabCtrl::GetTabExtraWidth(HTAB tab) const { return p->recalc->GetTabExtraWidth(this, p.get(), tab); }
int CSUITabCtrl::GetTabMinWidth() const { return p->recalc->GetTabMinWidth(this, p.get()); }
ui::CRect CSUITabCtrl::GetButtonsHorzMargin() const { return p->recalc->GetButtonsHorzMargin(this, p.get()); }
ui::CRect CSUITabCtrl::GetButtonCloseHorzMargin() const { return p->recalc->GetButtonCloseHorzMargin(this, p.get()); }
ui::CRect CSUITabCtrl::GetButtonMenuHorzMargin() const { return p->recalc->GetButtonMenuHorzMargin(this, p.get()); }
ui::CRect CSUITabCtrl::GetButtonScrollLeftHorzMargin() const
{
    return p->recalc->GetButtonScrollLeftHorzMargin(this, p.get());
}
ui::CRect CSUITabCtrl::GetButtonScrollRightHorzMargin() const
{
    return p->recalc->GetButtonScrollRightHorzMargin(this, p.get());
}

// ---- Fonts ----------------------------------------------------------------------------

bool CSUITabCtrl::SetFontNormal(const QFont &font)
{
    // The font is copied first and the pointer then aimed at the copy, so the caller's object may
    // go away afterwards.
    p->fontNormalOwned = font;
    p->fontNormal = &p->fontNormalOwned;
    ++p->fontGeneration;
    return true;
}
// Keeps only the pointer, so the caller's font must live as long as the control uses it. Null is
// allowed: Update and paintEvent then fall back to the widget's own font().
void CSUITabCtrl::SetFontNormalRef(const QFont *font)
{
    p->fontNormal = font;
    ++p->fontGeneration;
}
const QFont *CSUITabCtrl::GetFontNormal() const { return p->fontNormal; }
bool CSUITabCtrl::SetFontSelect(const QFont &font)
{
    p->fontSelectOwned = font;
    p->fontSelect = &p->fontSelectOwned;
    ++p->fontGeneration;
    return true;
}
// Same ownership rule as SetFontNormalRef: nothing is copied, and null means the widget's font().
void CSUITabCtrl::SetFontSelectRef(const QFont *font)
{
    p->fontSelect = font;
    ++p->fontGeneration;
}
const QFont *CSUITabCtrl::GetFontSelect() const { return p->fontSelect; }

// ---- Images ---------------------------------------------------------------------------

namespace {
// A load that reports success but yields a null image also counts as a failure, so callers can
// take the height of the strip after a true result.
bool LoadTabStrip(unsigned id, bool png, QImage *out)
{
    return CSUIImageTool::LoadImageFromResource(out, png ? L"PNG" : L"BMP", id) && !out->isNull();
}

// Cells of a strip as pixmaps: transparent pixels keyed, half-transparent ones blended over back.
bool BuildTabImageList(const QImage *strip, int cellWidth, std::uint32_t transp, std::uint32_t back,
                       QList<QPixmap> *list)
{
    // A null list means the caller does not want the cells, which is success. Otherwise the list
    // is emptied before the strip is checked, so a failed call never leaves old cells in it.
    if (!list)
        return true;
    list->clear();
    if (!strip || strip->isNull() || cellWidth <= 0)
        return false;
    // ARGB32 holds colours that are not multiplied by alpha, which the blend below relies on. The
    // work is done on this local image, so the caller's strip keeps its pixels.
    QImage img = strip->convertToFormat(QImage::Format_ARGB32);
    const QRgb key = transp == kClrNone ? 0 : TabColorRefToRgb(transp);
    const QRgb backRgb = TabColorRefToRgb(back);
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb px = line[x];
            const int a = qAlpha(px);
            if (a == 0) {
                // A fully transparent pixel takes the key's colour but keeps alpha 0, so it stays
                // invisible.
                line[x] = transp == kClrNone ? 0 : (key & 0x00FFFFFF);
            } else if (a < 255) {
                // Without a back colour, half-transparent pixels keep their alpha. With one they
                // become opaque: alpha 51, colour 200 over 100 gives (200 * 51 + 100 * 204) / 255
                // = 120.
                if (back != kClrNone) {
                    auto mix = [a](int c, int b) { return (c * a + b * (255 - a)) / 255; };
                    line[x] = qRgb(mix(qRed(px), qRed(backRgb)), mix(qGreen(px), qGreen(backRgb)),
                                   mix(qBlue(px), qBlue(backRgb)));
                }
            } else if (transp != kClrNone && (px & 0x00FFFFFF) == (key & 0x00FFFFFF)) {
                // Only opaque pixels get here. Those matching the key colour, compared without
                // alpha, become fully transparent.
                line[x] = key & 0x00FFFFFF;
            }
        }
    }
    // Only whole cells are cut: a strip 50 wide with cells of 16 gives three, at 0, 16 and 32, and
    // the last 2 columns are dropped. A strip narrower than one cell gives an empty list and still
    // returns true.
    for (int x = 0; x + cellWidth <= img.width(); x += cellWidth)
        list->push_back(QPixmap::fromImage(img.copy(x, 0, cellWidth, img.height())));
    return true;
}
} // namespace

// Id 0 removes the strip and returns true. A failed load also ends with no strip, because the old
// one is dropped before loading, but returns false. Without a strip Update shows no buttons.
bool CSUITabCtrl::CreateSystemImages(unsigned id, bool png, int imageWidth, std::uint32_t transparent)
{
    p->sysOwned = QImage();
    p->sysImages = nullptr;
    bool ok = true;
    if (id != 0) {
        ok = LoadTabStrip(id, png, &p->sysOwned);
        if (ok)
            p->sysImages = &p->sysOwned;
    }
    p->sysWidth = p->sysImages ? imageWidth : 0;
    p->sysTransp = transparent;
    return ok;
}

// Borrows the strip: it must outlive its use here, and the owned copy is released because the
// pointer no longer refers to it.
void CSUITabCtrl::SetSystemImagesRef(const QImage *strip, int imageWidth, std::uint32_t transparent)
{
    p->sysOwned = QImage();
    p->sysImages = strip;
    p->sysWidth = strip ? imageWidth : 0;
    p->sysTransp = transparent;
}

// The two strips load independently. If one fails the result is false, yet the other stays in
// place, so false does not mean that nothing changed. An id of 0 leaves that strip unset without
// counting as a failure.
bool CSUITabCtrl::CreateImages(unsigned normalId, unsigned disabledId, bool png, int imageWidth,
                               std::uint32_t transparent)
{
    p->normalOwned = p->disabledOwned = QImage();
    p->normalImages = p->disabledImages = nullptr;
    bool ok = true;
    if (normalId != 0) {
        if (LoadTabStrip(normalId, png, &p->normalOwned))
            p->normalImages = &p->normalOwned;
        else
            ok = false;
    }
    if (disabledId != 0) {
        if (LoadTabStrip(disabledId, png, &p->disabledOwned))
            p->disabledImages = &p->disabledOwned;
        else
            ok = false;
    }
    p->imagesWidth = imageWidth;
    p->imagesTransp = transparent;
    return ok;
}

// Both strips are borrowed and must outlive their use here; either may be null. One cell width and
// one key colour serve both.
void CSUITabCtrl::SetImagesRef(const QImage *normal, const QImage *disabled, int imageWidth, std::uint32_t transparent)
{
    p->normalOwned = p->disabledOwned = QImage();
    p->normalImages = normal;
    p->disabledImages = disabled;
    p->imagesWidth = imageWidth;
    p->imagesTransp = transparent;
}

const QImage *CSUITabCtrl::GetSystemImages() const { return p->sysImages; }
void CSUITabCtrl::GetImages(const QImage **normal, const QImage **disabled) const
{
    if (normal)
        *normal = p->normalImages;
    if (disabled)
        *disabled = p->disabledImages;
}
// This is the size of one cell, not of the strip: the width is the given cell width and the height
// is that of the whole image. Update uses it as the size of every button.
QSize CSUITabCtrl::GetSystemImageSize() const
{
    return p->sysImages ? QSize(p->sysWidth, p->sysImages->height()) : QSize(0, 0);
}
void CSUITabCtrl::GetImageSize(QSize *normal, QSize *disabled) const
{
    if (normal)
        *normal = p->normalImages ? QSize(p->imagesWidth, p->normalImages->height()) : QSize(0, 0);
    if (disabled)
        *disabled = p->disabledImages ? QSize(p->imagesWidth, p->disabledImages->height()) : QSize(0, 0);
}
std::uint32_t CSUITabCtrl::GetSystemImagesTranspColor() const { return p->sysTransp; }
std::uint32_t CSUITabCtrl::GetImagesTranspColor() const { return p->imagesTransp; }

bool CSUITabCtrl::GetSystemImageList(std::uint32_t back, QList<QPixmap> *list) const
{
    return BuildTabImageList(p->sysImages, p->sysWidth, p->sysTransp, back, list);
}

bool CSUITabCtrl::GetImageList(std::uint32_t back, QList<QPixmap> *normal, QList<QPixmap> *disabled) const
{
    // Both lists are built before the results are combined, so a missing normal strip does not
    // stop the disabled list from being filled.
    const bool a = !normal || BuildTabImageList(p->normalImages, p->imagesWidth, p->imagesTransp, back, normal);
    const bool b = !disabled || BuildTabImageList(p->disabledImages, p->imagesWidth, p->imagesTransp, back, disabled);
    return a && b;
}

// ---- Cursor ---------------------------------------------------------------------------

bool CSUITabCtrl::SetCursor(const QCursor *cursor)
{
    // Null switches the custom cursor off. Any other cursor is copied, unlike in SetCursorRef,
    // where the caller's object must stay alive.
    if (!cursor) {
        p->cursor = nullptr;
        return true;
    }
    p->cursorOwned = *cursor;
    p->cursor = &p->cursorOwned;
    return true;
}
void CSUITabCtrl::SetCursorRef(const QCursor *cursor) { p->cursor = cursor; }
const QCursor *CSUITabCtrl::GetCursor() const { return p->cursor; }

// ---- Layout ---------------------------------------------------------------------------

void CSUITabCtrl::Update(bool redraw)
{
    // The steps depend on their order: each one trims or moves rectangles that later ones read,
    // and tooltips come last because they are built from the final rectangles. Every early return
    // must therefore leave the areas and tooltips consistent by itself.
    Private &d = *p;
    // 1. Windows area.
    d.wndsArea = ui::CRect(0, 0, width(), height());
    if (d.border) {
        const int b = GetBorderWidth();
        d.wndsArea.DeflateRect(b);
    }
    // An empty rectangle is how the rest of the code knows that a button is not shown, so hiding
    // the strip means clearing them all.
    auto clearAreas = [&d] {
        d.ctrlArea = d.tabsArea = d.closeRect = d.menuRect = d.leftRect = d.rightRect = ui::CRect();
    };
    // The tooltip object is created on first need, and without a manager nothing happens. The
    // tools are rebuilt from nothing each time, since any layout change can move every rectangle.
    auto updateToolTips = [this, &d] {
        if (!d.tooltipMgr)
            return;
        if (!d.tooltip)
            d.tooltip = d.tooltipMgr->CreateToolTip(this);
        if (!d.tooltip)
            return;
        d.tooltip->tools.clear(); // every tool, ids count down to 1
        int id = 1;
        const std::pair<const ui::CRect *, const QString *> buttons[] = {
            {&d.closeRect, &d.tipClose}, {&d.menuRect, &d.tipMenu}, {&d.leftRect, &d.tipLeft}, {&d.rightRect, &d.tipRight}};
        for (const auto &[r, text] : buttons) {
            if (!r->IsRectEmpty() && !text->isEmpty())
                d.tooltip->AddTool(id++, *r, *text);
        }
        for (Private::Tab *t : d.tabs) {
            // The tab is cut to the visible strip, so one scrolled wholly out of it gets no tool
            // and one partly out reacts only where it shows.
            ui::CRect r = t->rect;
            r.left = std::max(r.left, d.tabsArea.left);
            r.right = std::min(r.right, d.tabsArea.right);
            if (r.IsRectEmpty())
                continue;
            QString text = t->tooltip;
            // With no tooltip of its own, a tab shows its full text if less than its natural width
            // is visible. A tab with width 120 shrunk or clipped to 80 gets its text; at the full
            // 120 it does not.
            if (text.isEmpty() && r.Width() < t->width)
                text = t->text;
            d.tooltip->AddTool(id++, r, text);
        }
    };
    // Reads wndsArea, so it may run only once the strip's height has been taken off or the strip
    // is known to be hidden. A tab without a page window is accepted and ignored.
    auto placeSelected = [this, &d, redraw](HTAB sel) {
        Private::Tab *t = d.Find(sel, nullptr);
        if (!t || !t->wnd)
            return;
        ui::CRect target = d.wndsArea;
        const ui::CRect pad = GetWindowsAreaPadding();
        target.DeflateRect(pad.left, pad.top, pad.right, pad.bottom);
        const QRect now(t->wnd->mapTo(this, QPoint(0, 0)), t->wnd->size());
        // The geometry is set only when it differs, which spares the page a needless move or
        // resize on each Update.
        if (now != target.toQRect())
            t->wnd->setGeometry(target.toQRect());
        if (!t->wnd->isVisible())
            t->wnd->show();
        (void)redraw;
    };

    // 2. No tabs.
    if (d.tabs.empty()) {
        // The windows area keeps the whole space inside the border, and paintEvent fills it as
        // background when there are no tabs.
        clearAreas();
        updateToolTips();
        if (redraw)
            update();
        return;
    }
    // 3. Hidden strip.
    const bool single = d.tabs.size() == 1;
    // The strip takes no space here, so the page gets the whole windows area.
    if (d.hideAll || (single && d.hideSingle)) {
        d.tabs.front()->rect = ui::CRect();
        d.tabs.front()->width = 0;
        // The selection is settled here only for a lone tab under hideSingle: it is selected by
        // itself unless disabled. In the other hidden case the selection stays as it was.
        if (single && d.hideSingle) {
            HTAB only = Private::ToHandle(d.tabs.front());
            if (d.selected && d.selected != only) {
                if (Private::Tab *old = d.Find(d.selected, nullptr))
                    d.Hide(old->wnd);
            }
            d.selected = d.tabs.front()->disabled ? nullptr : only;
        }
        if (d.selected)
            placeSelected(d.selected);
        else
            d.Hide(d.tabs.front()->wnd);
        // The areas must be cleared before the tooltips are rebuilt: with several tabs only the
        // first had its rectangle reset, and the empty tabs area is what clips the others away.
        clearAreas();
        updateToolTips();
        if (redraw)
            update();
        return;
    }
    // 4. Control area.
    const int stripHeight = CalcCtrlAreaHeight();
    d.ctrlArea = d.wndsArea;
    if (d.layout == LayoutTop) {
        d.ctrlArea.bottom = d.ctrlArea.top + stripHeight;
        d.wndsArea.top = d.ctrlArea.bottom;
        // Keeps the page area from turning inside out when the control is lower than its strip.
        // With a height of 10 and a strip of 24, the area runs from 24 to 24 instead of 24 to 10.
        d.wndsArea.bottom = std::max(d.wndsArea.bottom, d.ctrlArea.bottom);
    } else {
        d.ctrlArea.top = d.ctrlArea.bottom - stripHeight;
        d.wndsArea.bottom = d.ctrlArea.top;
        // The same guard for the bottom layout: height 10 and strip 24 put both edges at -14.
        d.wndsArea.top = std::min(d.wndsArea.top, d.ctrlArea.top);
    }
    // 5, 6. Selection.
    if (d.selected && d.IndexOf(d.selected) < 0)
        d.selected = nullptr;
    // Taken after a handle that no longer matches a tab has been cleared, so old names a present
    // tab whose page can be hidden in step 7.
    const HTAB old = d.selected;
    if (d.selected) {
        const int i = d.IndexOf(d.selected);
        if (d.tabs[static_cast<std::size_t>(i)]->disabled) {
            // A disabled selection moves to a later enabled tab first and to an earlier one only
            // if there is none. If both searches fail the selection becomes null and no page is
            // shown.
            HTAB next = d.NextEnabled(i);
            d.selected = next ? next : d.PrevEnabled(i);
        }
    } else {
        d.selected = d.FirstEnabled();
    }
    // 7. The selected page.
    if (d.selected)
        placeSelected(d.selected);
    // The new page has already been shown at this point, and the old one is hidden only if the
    // selection really changed.
    if (old && old != d.selected) {
        if (Private::Tab *o = d.Find(old, nullptr))
            d.Hide(o->wnd);
    }
    // 8. Tabs area and widths.
    d.tabsArea = d.ctrlArea;
    const ui::CRect cap = GetControlAreaPadding();
    d.tabsArea.DeflateRect(cap.left, cap.top, cap.right, cap.bottom);
    const int minWidth = GetTabMinWidth();
    const ui::CRect pad = GetTabPadding();
    int widest = 0;
    // The same fallback as in paintEvent, so that text is measured with the fonts it is drawn in.
    const QFont &normalFont = d.fontNormal ? *d.fontNormal : font();
    const QFont &selectFont = d.fontSelect ? *d.fontSelect : font();
    const QFontMetricsF normalMetrics(normalFont), selectMetrics(selectFont);
    const bool sameFonts = normalFont == selectFont;
    for (Private::Tab *t : d.tabs) {
        int w = 0;
        // A fixed width replaces text, image and padding altogether, but the minimum width below
        // still applies to it.
        if (d.fixedWidthOn) {
            w = d.fixedWidth;
        } else {
            int image = 0;
            // Space for an image is kept only if the strip for the tab's state exists, so a
            // disabled tab gets none without a disabled strip. Text 40, padding 5 + 5, image 16
            // and gap 4 with no extra give 70.
            const QImage *strip = t->disabled ? d.disabledImages : d.normalImages;
            if (t->image != -1 && strip)
                image = d.imagesWidth + GetTabImageTextSpace();
            w = GetTabExtraWidth(Private::ToHandle(t)) + d.TextWidth(normalMetrics, selectMetrics, sameFonts, t) + pad.left + pad.right + image;
        }
        t->width = w;
        widest = std::max(widest, w);
    }
    // Widths 50, 80 and 65 with a minimum of 60 become 60, 80 and 65, or 80 for all with
    // equalSize. This natural width is never reduced later; scaling shrinks only the rectangle,
    // and the tooltips compare the two.
    for (Private::Tab *t : d.tabs)
        t->width = d.equalSize ? std::max(minWidth, widest) : std::max(t->width, minWidth);
    const ui::CRect margin = GetTabHorzMargin();
    int full = 0;
    for (Private::Tab *t : d.tabs)
        full += t->width;
    full += (margin.left + margin.right) * static_cast<int>(d.tabs.size());

    // 9. Buttons.
    const bool strip = d.sysImages && !d.sysImages->isNull();
    // A button needs its option, a system strip to give its size, and the consent of the ability
    // object. The scroll pair also needs scroll behavior.
    const bool showClose = d.btnClose && strip && d.ability->CanShowButtonClose(this);
    const bool showMenu = d.btnMenu && strip && d.ability->CanShowButtonMenu(this);
    const bool showScroll =
        d.behaviorValue == BehaviorScroll && d.btnScroll && strip && d.ability->CanShowButtonScroll(this);
    // 10, 11.
    const QSize sys = GetSystemImageSize();
    // Centres the buttons vertically: a tabs area from 2 to 26 with a cell height of 16 gives y =
    // 6, so they run from 6 to 22.
    const int y = (d.tabsArea.top + d.tabsArea.bottom - sys.height()) / 2;
    const int w = sys.width();
    const ui::CRect M = GetButtonsHorzMargin();
    const bool any = showClose || showMenu || showScroll;
    // Cleared first, because a button shown by the last Update but not by this one would otherwise
    // still be painted and keep its tooltip.
    d.closeRect = d.menuRect = d.leftRect = d.rightRect = ui::CRect();
    if (any)
        d.tabsArea.right -= M.right;
    // Buttons are placed from right to left, and each moves the right edge of the tabs area. From
    // an edge of 298, with width 16 and a left margin of 3, close covers 282 to 298 and the edge
    // becomes 279.
    if (showClose) {
        d.closeRect = ui::CRect(d.tabsArea.right - w, y, d.tabsArea.right, y + sys.height());
        d.tabsArea.right = d.closeRect.left - GetButtonCloseHorzMargin().left;
    }
    if (showMenu) {
        const ui::CRect mm = GetButtonMenuHorzMargin();
        // The right margin of a button counts only if another button stands to its right; at the
        // end of the row the common margin M.right already does that job.
        const int right = d.tabsArea.right - (showClose ? mm.right : 0);
        d.menuRect = ui::CRect(right - w, y, right, y + sys.height());
        d.tabsArea.right = d.menuRect.left - mm.left;
    }
    if (showScroll) {
        const ui::CRect L = GetButtonScrollLeftHorzMargin(), R = GetButtonScrollRightHorzMargin();
        const int rr = d.tabsArea.right - ((showClose || showMenu) ? R.right : 0);
        d.rightRect = ui::CRect(rr - w, y, rr, y + sys.height());
        // The right arrow is placed first, so the gap between the two is the left arrow's right
        // margin plus the right arrow's left margin.
        const int lr = d.rightRect.left - L.right - R.left;
        d.leftRect = ui::CRect(lr - w, y, lr, y + sys.height());
        d.tabsArea.right = d.leftRect.left - L.left;
    }
    if (any)
        d.tabsArea.right -= M.left;

    // 12. Scroll state.
    const int visible = std::max(0, d.tabsArea.Width());
    d.maxScroll = std::max(0, full - visible);
    // Pulls the position back when the control grew or tabs went away. With full 500 and visible
    // 300 the limit is 200, so a position of 250 becomes 200, and only scrolling left is possible.
    d.scrollPos = std::clamp(d.scrollPos, 0, d.maxScroll);
    d.partialView = d.maxScroll > 0;
    d.canLeft = d.partialView && d.scrollPos > 0;
    d.canRight = d.partialView && d.scrollPos < d.maxScroll;

    // 13. Tab rectangles.
    auto place = [&d, &margin](Private::Tab *t, int &x, int width) {
        // The margins lie outside the rectangle but are part of the advance, which matches how
        // full was summed. x is a reference, so each call starts where the last one ended.
        t->rect = ui::CRect(x + margin.left, d.tabsArea.top, x + margin.left + width, d.tabsArea.bottom);
        x += width + margin.left + margin.right;
    };
    if (d.behaviorValue == BehaviorScale) {
        int x = d.tabsArea.left;
        if (visible >= full) {
            for (Private::Tab *t : d.tabs)
                place(t, x, t->width);
        } else {
            const int n = static_cast<int>(d.tabs.size());
            // The share per tab once the margins are off: 300 visible with three tabs and no
            // margins gives 100. The lower limit of 1 covers a strip with no room left. n cannot
            // be 0, since an empty list returned early.
            const int s = std::max(1, (visible - (margin.left + margin.right) * n) / n);
            if (d.equalSize) {
                for (Private::Tab *t : d.tabs)
                    place(t, x, std::max(s, minWidth));
            } else {
                // Tabs no wider than the share keep their width, and the others give up the
                // missing space in proportion to what they have above it. For widths 60, 120, 200
                // in 300, the share is 100, the excess 120 and the deficit 80.
                double excess = 0;
                for (Private::Tab *t : d.tabs) {
                    if (t->width > s)
                        excess += t->width - s;
                }
                const double deficit = full - visible;
                for (int i = 0; i < n; ++i) {
                    Private::Tab *t = d.tabs[static_cast<std::size_t>(i)];
                    // The last tab takes what is left, so rounding errors do not add up to a gap
                    // at the right edge. In the example above it starts at 167 and gets 133. The
                    // minimum width can still push it past the edge.
                    if (i == n - 1) {
                        place(t, x, std::max(minWidth, d.tabsArea.right - margin.right - margin.left - x));
                    } else if (t->width <= s) {
                        place(t, x, t->width);
                    } else {
                        // In the same example the middle tab is cut by 20 / 120 * 80, rounded to
                        // 13, and becomes 107. The division is sound because a tab wider than the
                        // share has already made excess positive.
                        const int cut = static_cast<int>(std::floor((t->width - s) / excess * deficit + 0.5));
                        place(t, x, std::max(t->width - cut, minWidth));
                    }
                }
            }
        }
    } else {
        // Tabs keep their full width and start scrollPos to the left of the area, so some may lie
        // outside it; the clip in paintEvent hides those parts.
        int x = d.tabsArea.left - d.scrollPos;
        for (Private::Tab *t : d.tabs)
            place(t, x, t->width);
    }
    // 14.
    updateToolTips();
    if (redraw)
        update();
}

// All rectangles depend on the widget's size, so each resize runs the whole layout, which also
// fits the selected page to the new area.
void CSUITabCtrl::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    Update(true);
}

// ---- Painting -------------------------------------------------------------------------

void CSUITabCtrl::paintEvent(QPaintEvent *)
{
    Private &d = *p;
    if (!d.draw)
        return;
    QPainter dc(this);
    const ui::CRect client(0, 0, width(), height());
    d.draw->DrawBegin(this, &dc);
    if (!d.tabs.empty()) {
        d.draw->DrawControlAreaBack(this, &dc, &d.ctrlArea);
        // Saved so that the clip and the tab fonts do not carry over to the buttons, the windows
        // area and the border.
        dc.save();
        dc.setFont(d.fontNormal ? *d.fontNormal : font());
        ui::CRect clipRect = d.tabsArea;
        // The buttons can leave the tabs area with its right edge before its left; this makes it
        // zero wide instead.
        clipRect.right = std::max(clipRect.right, clipRect.left);
        QRegion clip(clipRect.toQRect());
        dc.setClipRegion(clip);
        Private::Tab *sel = d.Find(d.selected, nullptr);
        std::vector<Private::Tab *> order = d.tabs;
        // The order matters where tabs overlap, since later ones cover earlier ones. The list is a
        // copy, so reversing it leaves the real tab order alone.
        if (!d.draw->IsDrawTabsStraightOrder(this))
            std::reverse(order.begin(), order.end());
        for (Private::Tab *t : order) {
            // A tab wholly outside the tabs area draws nothing through the clip: skipped.
            if (t != sel && t->rect.Intersects(clipRect))
                d.draw->DrawTab(this, &dc, Private::ToHandle(t), &clip);
        }
        // Drawn after all the others so that it lies on top of its neighbours. While watch is on
        // and the control is not active, it keeps the normal font set above.
        if (sel) {
            if (!(d.watch && !d.active))
                dc.setFont(d.fontSelect ? *d.fontSelect : font());
            d.draw->DrawTab(this, &dc, Private::ToHandle(sel), &clip);
        }
        dc.restore();
        auto hoverOf = [&d](int which) {
            const HTAB h = CSUITabCtrl::ButtonHandle(which);
            // While one button is held down, no other shows as hovered: with close pressed and the
            // mouse over menu, menu is drawn in its plain state.
            return d.hover == h && (!d.pushed || d.pushed == h);
        };
        auto pushedOf = [&d](int which) { return d.pushed == CSUITabCtrl::ButtonHandle(which); };
        // One test serves both arrows, because Update always places or clears them together.
        if (!d.leftRect.IsRectEmpty()) {
            d.draw->DrawButtonScrollLeft(this, &dc, &d.leftRect, hoverOf(HANDLE_BUT_SCROLLLEFT),
                                         pushedOf(HANDLE_BUT_SCROLLLEFT), d.canLeft);
            d.draw->DrawButtonScrollRight(this, &dc, &d.rightRect, hoverOf(HANDLE_BUT_SCROLLRIGHT),
                                          pushedOf(HANDLE_BUT_SCROLLRIGHT), d.canRight);
        }
        if (!d.menuRect.IsRectEmpty())
            d.draw->DrawButtonMenu(this, &dc, &d.menuRect, hoverOf(HANDLE_BUT_MENU), pushedOf(HANDLE_BUT_MENU),
                                   d.partialView);
        if (!d.closeRect.IsRectEmpty())
            d.draw->DrawButtonClose(this, &dc, &d.closeRect, hoverOf(HANDLE_BUT_CLOSE), pushedOf(HANDLE_BUT_CLOSE));
    }
    const ui::CRect wp = GetWindowsAreaPadding();
    // The background is painted only where it can show: with no tabs, with no selection, or as the
    // rim that padding leaves around the page.
    if (d.tabs.empty() || !d.selected || wp.left || wp.top || wp.right || wp.bottom)
        d.draw->DrawWindowsAreaBack(this, &dc, &d.wndsArea);
    // Painted after the areas so that they cannot cover the border, and before DrawEnd closes what
    // DrawBegin opened.
    if (d.border && GetBorderWidth() > 0)
        d.draw->DrawBorder(this, &dc, &client);
    d.draw->DrawEnd(this, &dc);
}
