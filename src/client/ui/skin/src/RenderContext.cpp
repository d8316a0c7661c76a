// The render context over QPainter: fills, lines, shapes, nine-part images
// and text in skin fonts, clips and the window origin, and an own off-screen
// bitmap for contexts made without a painter.
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/Render.h>

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <climits>
#include <cmath>

namespace ui {

namespace {

// "\r\n" is the library's line break; Qt breaks at '\n' alone.
QString RcText(const std::wstring &text)
{
    // Each pair becomes one '\n'; a '\r' standing alone stays in the text.
    QString s = QString::fromStdWString(text);
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return s;
}

// Translates the DT_ flags into Qt's. Centre wins over right and bottom, and with neither set the
// text goes to the left and top. DT_CENTER | DT_VCENTER | DT_SINGLELINE becomes both centre
// alignments without word wrap.
int RcAlignment(unsigned format)
{
    int flags = 0;
    flags |= (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    flags |= (format & DT_VCENTER) ? Qt::AlignVCenter : (format & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    if (!(format & DT_SINGLELINE))
        flags |= Qt::TextWordWrap;
    if (format & DT_NOCLIP)
        flags |= Qt::TextDontClip;
    return flags;
}

} // namespace

// Such a context has no painter until Resize() succeeds; up to then GetDC() is null and the
// drawing methods do nothing.
RenderContext_Qt::RenderContext_Qt() : m_ownDC(true) {}

// Borrows the painter: it is neither ended nor deleted here.
RenderContext_Qt::RenderContext_Qt(QPainter *dc) : m_dc(dc) {}

// The states are restored while the painter is still active. Ending it here detaches it from the
// bitmap before the members are destroyed, whatever their order.
RenderContext_Qt::~RenderContext_Qt()
{
    ClearPainterState();
    if (m_ownPainter)
        m_ownPainter->end();
}

void RenderContext_Qt::ClearPainterState()
{
    // Saves and clips left open go back, so the caller's painter is usable.
    QPainter *dc = GetDC();
    // Unwinds as many states as Save() has counted, so states the caller saved before handing over
    // the painter stay untouched.
    while (dc && m_saveDepth > 0) {
        dc->restore();
        --m_saveDepth;
    }
}

// The own painter goes first: once Resize() has made a bitmap, drawing goes there even if the
// context was given a painter.
QPainter *RenderContext_Qt::GetDC() { return m_ownPainter ? m_ownPainter.get() : m_dc; }

// ---- Off-screen bitmap ----------------------------------------------------------

bool RenderContext_Qt::Resize(int width, int height, bool topDown)
{
    // False here means the size already fits and the old pixels are kept. A failed allocation
    // returns false as well, so the result tells whether a new blank bitmap was made, not whether
    // one exists.
    if (m_bitmap.GetBitmap() && m_bitmap.GetWidth() == width && m_bitmap.GetHeight() == height)
        return false;
    // The painter must let go of the image before Init() replaces it.
    if (m_ownPainter) {
        m_ownPainter->end();
        m_ownPainter.reset();
    }
    if (!m_bitmap.Init(nullptr, width, height, topDown))
        return false;
    m_ownPainter = std::make_unique<QPainter>(m_bitmap.GetBitmap());
    // A new painter starts without a transform, so the window origin set earlier is applied again.
    m_ownPainter->translate(-m_origin);
    return true;
}

void RenderContext_Qt::Clear() { m_bitmap.Clear(); }

// Copies the pixels of the bitmap into a context with its own. Window origin, clips, saved states
// and the transparency flag are not carried over.
std::unique_ptr<IRenderContext> RenderContext_Qt::Clone()
{
    auto copy = std::make_unique<RenderContext_Qt>();
    copy->Resize(GetWidth(), GetHeight(), true);
    copy->BitBlt(0, 0, GetWidth(), GetHeight(), m_bitmap.GetBitmap(), 0, 0);
    return copy;
}

// The painter has to end before its image is moved out. Afterwards a context without a borrowed
// painter cannot draw until the next Resize().
QImage RenderContext_Qt::DetachBitmap()
{
    if (m_ownPainter) {
        m_ownPainter->end();
        m_ownPainter.reset();
    }
    return m_bitmap.DetachBitmap();
}

std::uint8_t *RenderContext_Qt::GetBits() { return m_bitmap.GetBits(); }
int RenderContext_Qt::GetWidth() { return m_bitmap.GetWidth(); }
int RenderContext_Qt::GetHeight() { return m_bitmap.GetHeight(); }
void RenderContext_Qt::ClearAlpha(const CRect &rect, int alpha) { m_bitmap.ClearAlpha(rect, alpha); }

void RenderContext_Qt::RestoreAlpha(const CRect &rect, const CRect &padding, int alpha)
{
    m_bitmap.RestoreAlpha(rect, padding, alpha);
}

// Returns the former value so a caller can put it back. While the flag is set, DrawPiece() blends
// stretched pieces instead of overwriting what lies below.
bool RenderContext_Qt::SetRenderTransparent(bool transparent)
{
    const bool old = m_renderTransparent;
    m_renderTransparent = transparent;
    return old;
}

// ---- Painter state ----------------------------------------------------------------

void RenderContext_Qt::Save()
{
    if (QPainter *dc = GetDC()) {
        dc->save();
        ++m_saveDepth;
    }
}

// A Restore() without a matching Save() is ignored, so it cannot pop a state that belongs to the
// painter's owner.
void RenderContext_Qt::Restore()
{
    QPainter *dc = GetDC();
    if (dc && m_saveDepth > 0) {
        dc->restore();
        --m_saveDepth;
    }
}

QPoint RenderContext_Qt::OffsetWindowOrg(QPoint offset) { return SetWindowOrg(m_origin + offset); }

// The origin is the logical point shown at the painter's zero. Moving it from (0, 0) to (10, 20)
// translates by (-10, -20), so (10, 20) lands there. Moving by the difference keeps any transform
// the painter had before. Without a painter the value is remembered for Resize().
QPoint RenderContext_Qt::SetWindowOrg(QPoint origin)
{
    const QPoint old = m_origin;
    if (QPainter *dc = GetDC())
        dc->translate(old - origin);
    m_origin = origin;
    return old;
}

QPoint RenderContext_Qt::GetWindowOrg() const { return m_origin; }

// Clips and Save() share the painter's one stack of states, so both kinds must be closed in strict
// reverse order. A clip is not counted in m_saveDepth.
void RenderContext_Qt::SetClip(const CRect &rect) { m_clip.CreateClip(GetDC(), rect); }

void RenderContext_Qt::SetRoundClip(const CRect &rect, int ellipseWidth, int ellipseHeight)
{
    m_clip.CreateRoundClip(GetDC(), rect, ellipseWidth, ellipseHeight);
}

void RenderContext_Qt::ClearClip() { m_clip.ClearClip(GetDC()); }

long RenderContext_Qt::BitBlt(int x, int y, int cx, int cy, const QImage *source, int xSource, int ySource)
{
    QPainter *dc = GetDC();
    if (!dc || !source || source->isNull())
        return 0;
    dc->save();
    // Source mode replaces the target pixels, alpha included, so transparent parts of the source
    // erase what was there.
    dc->setCompositionMode(QPainter::CompositionMode_Source);
    dc->drawImage(QPoint(x, y), *source, QRect(xSource, ySource, cx, cy));
    dc->restore();
    return 1;
}

// Scales the source part to the target size and applies alpha on top of the pixels' own: 128 draws
// at about half strength. Empty sizes on either side are refused.
bool RenderContext_Qt::AlphaBlend(int x, int y, int cx, int cy, const QImage *source, int xSource, int ySource,
                                  int cxSource, int cySource, std::uint8_t alpha)
{
    QPainter *dc = GetDC();
    if (!dc || !source || source->isNull() || cx <= 0 || cy <= 0 || cxSource <= 0 || cySource <= 0)
        return false;
    dc->save();
    dc->setOpacity(alpha / 255.0);
    dc->setRenderHint(QPainter::SmoothPixmapTransform);
    dc->drawImage(QRect(x, y, cx, cy), *source, QRect(xSource, ySource, cxSource, cySource));
    dc->restore();
    return true;
}

// ---- Images -----------------------------------------------------------------------

void RenderContext_Qt::DrawPiece(const CRect &dst, const QImage &image, const CRect &src, bool alphaChannel,
                                 std::uint8_t fade)
{
    QPainter *dc = GetDC();
    // An empty source would make Qt draw the whole picture.
    if (!dc || src.IsRectEmpty() || dst.IsRectEmpty())
        return;
    dc->save();
    dc->setRenderHint(QPainter::SmoothPixmapTransform);
    // An opaque piece that changes size is written straight over the target. A piece of equal
    // size, one with alpha or one with fade below 255 is drawn with opacity instead, as is any
    // piece while m_renderTransparent is set.
    const bool stretch = !m_renderTransparent && !alphaChannel && fade == 255 &&
                         (dst.Width() != src.Width() || dst.Height() != src.Height());
    if (stretch) {
        dc->setCompositionMode(QPainter::CompositionMode_Source);
    } else {
        dc->setOpacity(fade / 255.0);
    }
    dc->drawImage(dst.toQRect(), image, src.toQRect());
    dc->restore();
}

// Cuts the image into nine parts by the corner insets: a middle that is stretched or tiled, and a
// frame of corners and edges. The paint rectangle selects parts but does not clip them: a part
// that touches it is drawn whole.
void RenderContext_Qt::DrawImage(const CRect &paint, const QImage *bitmap, const CRect &dest, const CRect &source,
                                 const CRect &corner, bool alphaChannel, std::uint8_t fade, bool xTiled, bool yTiled)
{
    if (!bitmap || bitmap->isNull() || !dest.Intersects(paint))
        return;
    // Just this copy is scaled. It measures the frame on the target, while the unscaled corner
    // cuts the source, whose pixels do not grow with the DPI.
    CRect d = corner;
    const DpiManager *dpi = DpiManager::GetInstance();
    if (dpi->IsAdaptDPI() && dpi->GetScale() != 100)
        dpi->ScaleRect(d);
    const QImage &img = *bitmap;

    // The middle on the target. For dest 0, 0, 100, 40 with insets of 4 at a scale of 150 the
    // frame is 6 wide, leaving 6, 6, 94, 34; a 20 by 20 source still gives its own 4 to 16.
    const CRect m(dest.left + d.left, dest.top + d.top, dest.right - d.right, dest.bottom - d.bottom);
    const CRect s(source.left + corner.left, source.top + corner.top, source.right - corner.right,
                  source.bottom - corner.bottom);
    if (m.Intersects(paint)) {
        if (!xTiled && !yTiled) {
            if (!s.IsRectEmpty())
                DrawPiece(m, img, s, alphaChannel, fade);
        } else {
            // A source middle without width or height has nothing to repeat.
            const int w = s.Width(), h = s.Height();
            if (w > 0 && h > 0) {
                // Rounded up so a partial tile covers the rest: 25 units with a tile of 10 need 3
                // columns. An axis that is not tiled has a single step and is stretched over its
                // full length.
                const int cols = xTiled ? (m.Width() + w - 1) / w : 1;
                const int rows = yTiled ? (m.Height() + h - 1) / h : 1;
                for (int row = 0; row < rows; ++row) {
                    for (int col = 0; col < cols; ++col) {
                        CRect dp = m, sp = s;
                        if (xTiled) {
                            dp.left = m.left + col * w;
                            // The last tile is cut at the edge, and the source is cut by the same
                            // amount, so tiles keep their scale. In the case of 25 units the third
                            // one is 5 wide on both sides.
                            dp.right = std::min(dp.left + w, m.right);
                            sp.right = sp.left + dp.Width();
                        }
                        if (yTiled) {
                            dp.top = m.top + row * h;
                            dp.bottom = std::min(dp.top + h, m.bottom);
                            sp.bottom = sp.top + dp.Height();
                        }
                        if (dp.Intersects(paint))
                            DrawPiece(dp, img, sp, alphaChannel, fade);
                    }
                }
            }
        }
    }

    // One frame part: where it goes, where it comes from, and whether the insets give it any size.
    struct Piece {
        bool present;
        CRect dst, src;
    };
    // Rows run from top to bottom, each from left to right, without the middle. Targets use the
    // scaled insets, sources the plain ones. Edges are stretched even when the middle is tiled.
    // With insets 4, 0, 4, 0 just the left and right parts remain beside the middle.
    const Piece pieces[] = {
        {corner.left > 0 && corner.top > 0, {dest.left, dest.top, dest.left + d.left, dest.top + d.top},
         {source.left, source.top, source.left + corner.left, source.top + corner.top}},
        {corner.top > 0, {dest.left + d.left, dest.top, dest.right - d.right, dest.top + d.top},
         {source.left + corner.left, source.top, source.right - corner.right, source.top + corner.top}},
        {corner.right > 0 && corner.top > 0, {dest.right - d.right, dest.top, dest.right, dest.top + d.top},
         {source.right - corner.right, source.top, source.right, source.top + corner.top}},
        {corner.left > 0, {dest.left, dest.top + d.top, dest.left + d.left, dest.bottom - d.bottom},
         {source.left, source.top + corner.top, source.left + corner.left, source.bottom - corner.bottom}},
        {corner.right > 0, {dest.right - d.right, dest.top + d.top, dest.right, dest.bottom - d.bottom},
         {source.right - corner.right, source.top + corner.top, source.right, source.bottom - corner.bottom}},
        {corner.left > 0 && corner.bottom > 0, {dest.left, dest.bottom - d.bottom, dest.left + d.left, dest.bottom},
         {source.left, source.bottom - corner.bottom, source.left + corner.left, source.bottom}},
        {corner.bottom > 0, {dest.left + d.left, dest.bottom - d.bottom, dest.right - d.right, dest.bottom},
         {source.left + corner.left, source.bottom - corner.bottom, source.right - corner.right, source.bottom}},
        {corner.right > 0 && corner.bottom > 0, {dest.right - d.right, dest.bottom - d.bottom, dest.right, dest.bottom},
         {source.right - corner.right, source.bottom - corner.bottom, source.right, source.bottom}},
    };
    for (const Piece &p : pieces) {
        // When the target is smaller than its insets, the edge between two corners has no room
        // left and is skipped.
        if (p.present && !p.dst.IsRectEmpty() && !p.src.IsRectEmpty() && p.dst.Intersects(paint))
            DrawPiece(p.dst, img, p.src, alphaChannel, fade);
    }
}

// ---- Fills and shapes -------------------------------------------------------------

std::uint32_t RenderContext_Qt::FadeColor(std::uint32_t colour, std::uint8_t fade)
{
    if (fade == 255)
        return colour;
    // Fade multiplies the colour's own alpha: 128 with fade 128 gives 128 * 128 / 255 = 64. The
    // colour channels stay as they are, since the value is not premultiplied.
    const std::uint32_t a = (colour >> 24) * fade / 255;
    return (a << 24) | (colour & 0x00FFFFFF);
}

std::uint32_t RenderContext_Qt::TextColor(std::uint32_t colour, std::uint8_t fade)
{
    // The same scaling as in FadeColor(), but done even for fade 255, so that the limit below also
    // reaches plain opaque text: 0xFF000000 becomes 0xFE000000.
    std::uint32_t a = static_cast<std::uint32_t>((colour >> 24) / 255.0 * fade);
    if (a == 255)
        a = 254; // text is never drawn fully opaque
    return (a << 24) | (colour & 0x00FFFFFF);
}

// An empty key means no fill; otherwise the key is looked up and the overload for plain colours
// draws.
void RenderContext_Qt::DrawColor(const CRect &rect, const std::wstring &colourKey, std::uint8_t fade)
{
    if (colourKey.empty())
        return;
    DrawColor(rect, GlobalManager::GetTextColor(colourKey), fade);
}

void RenderContext_Qt::DrawColor(const CRect &rect, std::uint32_t colour, std::uint8_t fade)
{
    if (QPainter *dc = GetDC())
        dc->fillRect(rect.toQRect(), ToQColor(FadeColor(colour, fade)));
}

void RenderContext_Qt::DrawGradientColor(const CRect &rect, std::uint32_t c1, std::uint32_t c2,
                                         LinearGradientMode mode, std::uint8_t fade)
{
    QPainter *dc = GetDC();
    if (!dc)
        return;
    const QRectF r = rect.toQRect();
    // The first colour lies at the start of the axis and the second at its end. Horizontal is the
    // default; the backward diagonal also needs another start, the top right corner, and is
    // handled where the gradient is made.
    QPointF end = r.topRight();
    if (mode == LinearGradientMode::Vertical)
        end = r.bottomLeft();
    else if (mode == LinearGradientMode::ForwardDiagonal)
        end = r.bottomRight();
    QLinearGradient gradient(mode == LinearGradientMode::BackwardDiagonal ? r.topRight() : r.topLeft(),
                             mode == LinearGradientMode::BackwardDiagonal ? r.bottomLeft() : end);
    gradient.setColorAt(0, ToQColor(FadeColor(c1, fade)));
    gradient.setColorAt(1, ToQColor(FadeColor(c2, fade)));
    gradient.setSpread(QGradient::RepeatSpread);
    dc->fillRect(r, gradient);
}

void RenderContext_Qt::DrawLine(const IPen *pen, int x1, int y1, int x2, int y2)
{
    QPainter *dc = GetDC();
    // Just this library's Qt pen can be drawn with; null or another pen class draws nothing.
    const auto *p = dynamic_cast<const Pen_Qt *>(pen);
    if (!dc || !p)
        return;
    dc->save();
    dc->setRenderHint(QPainter::Antialiasing);
    dc->setPen(p->GetPen());
    dc->drawLine(x1, y1, x2, y2);
    dc->restore();
}

// The rectangle serves as two points, from left and top to right and bottom, so it may run in any
// direction. Smoothing is not switched on here, unlike in the overload that takes a pen.
void RenderContext_Qt::DrawLine(const CRect &line, int width, std::uint32_t colour)
{
    QPainter *dc = GetDC();
    if (!dc)
        return;
    dc->save();
    Pen_Qt pen(colour, width);
    dc->setPen(pen.GetPen());
    dc->drawLine(line.left, line.top, line.right, line.bottom);
    dc->restore();
}

void RenderContext_Qt::DrawLineArrow(const QPoint &from, const QPoint &to, int width, std::uint32_t colour,
                                     QSize arrow, bool filled)
{
    QPainter *dc = GetDC();
    if (!dc)
        return;
    dc->save();
    dc->setRenderHint(QPainter::Antialiasing);
    Pen_Qt pen(colour, width);
    dc->setPen(pen.GetPen());
    dc->drawLine(from, to);
    // Arrow head at "to": height arrow.cx, width arrow.cy, in pen widths.
    const QPointF dir = QPointF(to - from);
    const double len = std::hypot(dir.x(), dir.y());
    // With both points equal there is no direction, and the division below would be by zero; the
    // head is left out.
    if (len > 0) {
        // u points along the line and n across it, both of length 1.
        const QPointF u = dir / len, n(-u.y(), u.x());
        // A line from (0, 0) to (100, 0) of width 2 with arrow size (5, 4) has a head 10 long and
        // 4 to each side: its corners are (100, 0), (90, 4) and (90, -4).
        const double hgt = arrow.width() * width, half = arrow.height() * width / 2.0;
        const QPointF base = QPointF(to) - u * hgt;
        QPolygonF head;
        head << QPointF(to) << base + n * half << base - n * half;
        // The pen is still set, so the head gets an outline in both cases; an empty brush leaves
        // its inside open.
        dc->setBrush(filled ? QBrush(ToQColor(colour)) : QBrush());
        dc->drawPolygon(head);
    }
    dc->restore();
}

void RenderContext_Qt::DrawBezier(const IPen *pen, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    QPainter *dc = GetDC();
    const auto *p = dynamic_cast<const Pen_Qt *>(pen);
    if (!dc || !p)
        return;
    QPainterPath path(QPointF(x1, y1));
    path.cubicTo(x2, y2, x3, y3, x4, y4);
    dc->save();
    dc->setRenderHint(QPainter::Antialiasing);
    dc->strokePath(path, p->GetPen());
    dc->restore();
}

// The pen is centred on the edges, so half of its width falls outside the rectangle.
void RenderContext_Qt::DrawRect(const CRect &rect, int width, std::uint32_t colour)
{
    QPainter *dc = GetDC();
    if (!dc)
        return;
    dc->save();
    Pen_Qt pen(colour, width);
    dc->setPen(pen.GetPen());
    // The painter may still carry a brush from its owner, which would fill the inside.
    dc->setBrush(Qt::NoBrush);
    dc->drawRect(QRectF(rect.left, rect.top, rect.Width(), rect.Height()));
    dc->restore();
}

namespace {

// The corner size is that of the whole corner ellipse, so 8 by 8 gives a radius of 4. The pieces
// must be added clockwise, because Path_Qt joins neighbours with straight lines. From a corner at
// (0, 0) the arc ends at (4, 0), the line starts at (8, 0), and the join fills the gap along the
// same edge.
Path_Qt RoundRectPath(const CRect &r, const QSize &corner)
{
    const int cw = corner.width(), ch = corner.height();
    Path_Qt path;
    path.AddArc(r.left, r.top, cw, ch, 180, 90);
    path.AddLine(r.left + cw, r.top, r.right - cw, r.top);
    path.AddArc(r.right - cw, r.top, cw, ch, 270, 90);
    path.AddLine(r.right, r.top + ch, r.right, r.bottom - ch);
    path.AddArc(r.right - cw, r.bottom - ch, cw, ch, 0, 90);
    path.AddLine(r.right - cw, r.bottom, r.left + cw, r.bottom);
    path.AddArc(r.left, r.bottom - ch, cw, ch, 90, 90);
    path.AddLine(r.left, r.bottom - ch, r.left, r.top + ch);
    path.CloseFigure();
    return path;
}

} // namespace

void RenderContext_Qt::DrawRoundRect(const CRect &rect, const QSize &corner, int width, std::uint32_t colour)
{
    // The checks for a missing painter are left to DrawPath().
    const Path_Qt path = RoundRectPath(rect, corner);
    const Pen_Qt pen(colour, width);
    DrawPath(&path, &pen, SmoothingMode::AntiAlias);
}

void RenderContext_Qt::FileRoundRect(const CRect &rect, const QSize &corner, std::uint32_t colour)
{
    const Path_Qt path = RoundRectPath(rect, corner);
    const Brush_Qt brush(colour);
    FillPath(&path, &brush, SmoothingMode::AntiAlias);
}

void RenderContext_Qt::DrawEllipse(const CRect &rect, int width, std::uint32_t colour)
{
    QPainter *dc = GetDC();
    if (!dc)
        return;
    dc->save();
    dc->setRenderHint(QPainter::Antialiasing);
    Pen_Qt pen(colour, width);
    dc->setPen(pen.GetPen());
    dc->setBrush(Qt::NoBrush);
    dc->drawEllipse(QRectF(rect.left, rect.top, rect.Width(), rect.Height()));
    dc->restore();
}

void RenderContext_Qt::FillEllipse(const CRect &rect, std::uint32_t colour)
{
    QPainter *dc = GetDC();
    if (!dc)
        return;
    dc->save();
    dc->setRenderHint(QPainter::Antialiasing);
    // Without this the painter's current pen would add an outline around the fill.
    dc->setPen(Qt::NoPen);
    dc->setBrush(ToQColor(colour));
    dc->drawEllipse(QRectF(rect.left, rect.top, rect.Width(), rect.Height()));
    dc->restore();
}

// Path and pen must be the Qt classes of this library; with null or another class nothing is
// drawn.
void RenderContext_Qt::DrawPath(const IPath *path, const IPen *pen, SmoothingMode mode)
{
    QPainter *dc = GetDC();
    const auto *p = dynamic_cast<const Path_Qt *>(path);
    const auto *q = dynamic_cast<const Pen_Qt *>(pen);
    if (!dc || !p || !q)
        return;
    dc->save();
    // Modes other than these two switch smoothing off, even if the painter had it on; restore()
    // brings its setting back.
    dc->setRenderHint(QPainter::Antialiasing, mode == SmoothingMode::AntiAlias || mode == SmoothingMode::HighQuality);
    dc->strokePath(p->GetPath(), q->GetPen());
    dc->restore();
}

// The fill mode stored in the path decides about overlapping parts, and open figures are filled as
// if closed.
void RenderContext_Qt::FillPath(const IPath *path, const IBrush *brush, SmoothingMode mode)
{
    QPainter *dc = GetDC();
    const auto *p = dynamic_cast<const Path_Qt *>(path);
    const auto *b = dynamic_cast<const Brush_Qt *>(brush);
    if (!dc || !p || !b)
        return;
    dc->save();
    dc->setRenderHint(QPainter::Antialiasing, mode == SmoothingMode::AntiAlias || mode == SmoothingMode::HighQuality);
    dc->fillPath(p->GetPath(), b->GetBrush());
    dc->restore();
}

// ---- Text -------------------------------------------------------------------------

QFont RenderContext_Qt::FontFor(int fontId)
{
    // An id without a font falls back to the painter's current font, and without a painter to the
    // application default. DrawTextW() and MeasureText() both ask here, so they agree on the font.
    if (const QFont *f = GlobalManager::GetFont(fontId))
        return *f;
    QPainter *dc = GetDC();
    return dc ? dc->font() : QFont();
}

void RenderContext_Qt::DrawTextW(const CRect &rect, const std::wstring &text, const std::wstring &colourKey,
                                 int fontId, unsigned format, std::uint8_t fade, bool lineLimit)
{
    DrawTextW(rect, text, GlobalManager::GetTextColor(colourKey), fontId, format, fade, lineLimit);
}

void RenderContext_Qt::DrawTextW(const CRect &rect, const std::wstring &text, std::uint32_t colour, int fontId,
                                 unsigned format, std::uint8_t fade, bool /*lineLimit*/)
{
    QPainter *dc = GetDC();
    if (!dc || text.empty())
        return;
    const QFont font = FontFor(fontId);
    QString s = RcText(text);
    QRectF r(rect.left, rect.top, rect.Width(), rect.Height());
    // The text is shortened before drawing, because drawText() does not put in an ellipsis by
    // itself.
    if (format & DT_END_ELLIPSIS)
        s = QFontMetricsF(font).elidedText(s, Qt::ElideRight, r.width(), Qt::TextSingleLine);
    dc->save();
    dc->setFont(font);
    // The text goes through TextColor() rather than FadeColor(), which keeps its alpha at 254 or
    // less.
    dc->setPen(ToQColor(TextColor(colour, fade)));
    dc->drawText(r, RcAlignment(format), s);
    dc->restore();
}

// Measures with the same font lookup and line break conversion as DrawTextW(). A width of -1 means
// no limit: lines then end just at their own breaks. Any other width wraps at words, unless
// DT_SINGLELINE is set.
CRect RenderContext_Qt::MeasureText(const std::wstring &text, int fontId, unsigned format, int width)
{
    const QFont font = FontFor(fontId);
    const QFontMetricsF fm(font);
    const QString s = RcText(text);
    int flags = (format & DT_SINGLELINE) ? Qt::TextSingleLine : 0;
    // The size merely has to exceed any real text, so the box itself causes no wrapping.
    QRectF box(0, 0, 1e6, 1e6);
    if (width != -1) {
        box = QRectF(0, 0, width, 1e6);
        if (!(format & DT_SINGLELINE))
            flags |= Qt::TextWordWrap;
    }
    const QRectF m = fm.boundingRect(box, flags, s);
    // The added 1 keeps the cast from cutting off a fraction: text 40.3 wide from 0 gives a right
    // edge of 41. A whole width of 40 also gives 41, so the result can be one unit larger than the
    // text.
    return CRect(static_cast<int>(m.x()), static_cast<int>(m.y()), static_cast<int>(m.x() + m.width() + 1),
                 static_cast<int>(m.y() + m.height() + 1));
}

} // namespace ui
