// Drawing objects over Qt: pens, brushes, matrices, paths, clips, off-screen
// bitmaps, the render factory and the scoped clip.
#include <QCL_SoftwareUI/Render.h>

#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cstring>

namespace ui {

// The value is packed as 0xAARRGGBB and its alpha is kept: 0x80FF0000 is a half transparent red.
QColor ToQColor(std::uint32_t argb) { return QColor::fromRgba(argb); }

// ---- Pen ----------------------------------------------------------------------

namespace {

// Any cap other than square or round is drawn flat.
Qt::PenCapStyle PenCapOf(IPen::LineCap cap)
{
    switch (cap) {
    case IPen::LineCapSquare: return Qt::SquareCap;
    case IPen::LineCapRound: return Qt::RoundCap;
    default: return Qt::FlatCap;
    }
}

} // namespace

Pen_Qt::Pen_Qt(std::uint32_t colour, int width) : IPen(colour), m_pen(ToQColor(colour))
{
    m_pen.setWidthF(width);
    // Set explicitly because a QPen starts out with square caps and bevel joins, which would
    // lengthen line ends and cut off corners.
    m_pen.setCapStyle(Qt::FlatCap);
    m_pen.setJoinStyle(Qt::MiterJoin);
}

IPen *Pen_Qt::Clone() const { return new Pen_Qt(*this); }
void Pen_Qt::SetWidth(int width) { m_pen.setWidthF(width); }
int Pen_Qt::GetWidth() const { return static_cast<int>(m_pen.widthF()); }

// The colour is held twice, in the base class and in the Qt pen; both must change together.
void Pen_Qt::SetColor(std::uint32_t colour)
{
    m_colour = colour;
    m_pen.setColor(ToQColor(colour));
}

// A QPen has one cap for both ends, so the later call of SetStartCap() and SetEndCap() decides how
// both are drawn. The two fields still keep their own values.
void Pen_Qt::SetStartCap(LineCap cap)
{
    m_startCap = cap;
    m_pen.setCapStyle(PenCapOf(cap));
}

void Pen_Qt::SetEndCap(LineCap cap)
{
    m_endCap = cap;
    m_pen.setCapStyle(PenCapOf(cap));
}

void Pen_Qt::SetDashCap(LineCap cap) { m_dashCap = cap; }

void Pen_Qt::SetLineJoin(LineJoin join)
{
    m_join = join;
    m_pen.setJoinStyle(join == LineJoinBevel ? Qt::BevelJoin : join == LineJoinRound ? Qt::RoundJoin : Qt::MiterJoin);
}

// The table is indexed by the enum value, so its order must match DashStyle from 0 to 4. Any other
// style is drawn solid, though m_dash keeps the value passed in.
void Pen_Qt::SetDashStyle(DashStyle style)
{
    m_dash = style;
    static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine};
    m_pen.setStyle(style >= 0 && style <= 4 ? styles[style] : Qt::SolidLine);
}

// ---- Brush --------------------------------------------------------------------

Brush_Qt::Brush_Qt(std::uint32_t colour) : IBrush(colour), m_brush(ToQColor(colour)) {}
// The bitmap becomes a texture that repeats over the filled area.
Brush_Qt::Brush_Qt(const QImage &bitmap) : IBrush(bitmap), m_brush(bitmap) {}

IBrush *Brush_Qt::Clone() const
{
    auto *copy = new Brush_Qt(m_colour);
    // The colour constructor alone would lose a texture, so the Qt brush is copied over it.
    copy->m_brush = m_brush;
    return copy;
}

// ---- Matrix -------------------------------------------------------------------
// QTransform's operations apply before the present ones (prepend order).

void Matrix_Qt::Translate(int dx, int dy) { m_matrix.translate(dx, dy); }
void Matrix_Qt::Scale(int sx, int sy) { m_matrix.scale(sx, sy); }
void Matrix_Qt::Rotate(float degrees) { m_matrix.rotate(degrees); }

// Because later calls apply first, a point is moved by minus the centre, rotated and moved back.
// With centre (10, 10) and 90 degrees, (20, 10) goes to (10, 0), then (0, 10), then (10, 20).
void Matrix_Qt::RotateAt(float degrees, const QPoint &centre)
{
    m_matrix.translate(centre.x(), centre.y());
    m_matrix.rotate(degrees);
    m_matrix.translate(-centre.x(), -centre.y());
}

// ---- Path ---------------------------------------------------------------------
// Angles come clockwise from the x axis (y down); Qt's run the other way.

IPath *Path_Qt::Clone() const { return new Path_Qt(*this); }

// The fresh path also falls back to the odd-even rule, so a winding fill mode has to be set again
// after a reset.
void Path_Qt::Reset()
{
    m_path = QPainterPath();
    m_newFigure = true;
}

void Path_Qt::SetFillMode(FillMode mode) { m_path.setFillRule(mode == FillModeWinding ? Qt::WindingFill : Qt::OddEvenFill); }
IPath::FillMode Path_Qt::GetFillMode() const { return m_path.fillRule() == Qt::WindingFill ? FillModeWinding : FillModeAlternate; }
// Just sets a flag: the next piece will begin its own figure, and the present one stays open.
void Path_Qt::StartFigure() { m_newFigure = true; }

void Path_Qt::CloseFigure()
{
    m_path.closeSubpath();
    m_newFigure = true;
}

// Open pieces (lines, curves, arcs) all enter the path here. Within a figure, connectPath() draws
// a line from the current end to the start of the piece: (0,0)-(10,0) followed by (10,5)-(0,5)
// gains the edge (10,0)-(10,5). After StartFigure(), CloseFigure() or a closed shape the piece
// stands apart.
void Path_Qt::Join(const QPainterPath &piece)
{
    // A piece made of a single point counts as empty, so AddLines() with one point changes
    // nothing, not even the new-figure flag.
    if (piece.isEmpty())
        return;
    if (m_newFigure || m_path.elementCount() == 0) {
        m_path.addPath(piece);
    } else {
        m_path.connectPath(piece);
    }
    m_newFigure = false;
}

void Path_Qt::AddLine(int x1, int y1, int x2, int y2)
{
    QPainterPath piece(QPointF(x1, y1));
    piece.lineTo(x2, y2);
    Join(piece);
}

void Path_Qt::AddLines(const QPoint *points, int count)
{
    if (!points || count <= 0)
        return;
    QPainterPath piece(points[0]);
    for (int i = 1; i < count; ++i)
        piece.lineTo(points[i]);
    Join(piece);
}

void Path_Qt::AddBezier(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    QPainterPath piece(QPointF(x1, y1));
    piece.cubicTo(x2, y2, x3, y3, x4, y4);
    Join(piece);
}

void Path_Qt::AddCurve(const QPoint *points, int count)
{
    if (!points || count <= 0)
        return;
    // Cardinal spline with the platform's default tension 0.5.
    QPainterPath piece(points[0]);
    // The divisor 6 is the tension 0.5 over 3. At either end the missing neighbour is replaced by
    // the end point itself. For (0,0), (6,0), (12,6) the first segment gets the control points
    // (1,0) and (4,-1).
    for (int i = 0; i + 1 < count; ++i) {
        const QPointF p0 = points[std::max(i - 1, 0)], p1 = points[i], p2 = points[i + 1],
                      p3 = points[std::min(i + 2, count - 1)];
        piece.cubicTo(p1 + (p2 - p0) / 6.0, p2 - (p3 - p1) / 6.0, p2);
    }
    Join(piece);
}

void Path_Qt::AddRect(const CRect &r) { AddRect(r.left, r.top, r.right, r.bottom); }

// Takes edges, not a size, unlike AddArc(). Closed shapes bypass Join(), so no line ties them to
// the figure before, and the flag keeps the next piece from being tied to them.
void Path_Qt::AddRect(int left, int top, int right, int bottom)
{
    m_path.addRect(QRectF(left, top, right - left, bottom - top));
    m_newFigure = true;
}

void Path_Qt::AddEllipse(const CRect &r) { AddEllipse(r.left, r.top, r.right, r.bottom); }

void Path_Qt::AddEllipse(int left, int top, int right, int bottom)
{
    m_path.addEllipse(QRectF(left, top, right - left, bottom - top));
    m_newFigure = true;
}

void Path_Qt::AddArc(int x, int y, int width, int height, float startDegrees, float sweepDegrees)
{
    const QRectF box(x, y, width, height);
    QPainterPath piece;
    // Without this move arcTo() would first draw a line from the origin to the start of the arc.
    // Both angles are negated: start 180 with sweep 90 runs from the left side up to the top.
    piece.arcMoveTo(box, -startDegrees);
    piece.arcTo(box, -startDegrees, -sweepDegrees);
    Join(piece);
}

void Path_Qt::AddPie(int x, int y, int width, int height, float startDegrees, float sweepDegrees)
{
    const QRectF box(x, y, width, height);
    // Starting at the centre makes arcTo() draw the first radius; closing the subpath draws the
    // second.
    QPainterPath piece(box.center());
    piece.arcTo(box, -startDegrees, -sweepDegrees);
    piece.closeSubpath();
    m_path.addPath(piece);
    m_newFigure = true;
}

void Path_Qt::AddPolygon(const QPoint *points, int count)
{
    if (!points || count <= 0)
        return;
    QPolygonF polygon;
    for (int i = 0; i < count; ++i)
        polygon << QPointF(points[i]);
    m_path.addPolygon(polygon);
    // addPolygon() leaves the outline open, so the last side is added by closing it.
    m_path.closeSubpath();
    m_newFigure = true;
}

// With a Pen_Qt the area of the stroke is included: a flat-capped pen of width 4 on the line
// (0,0)-(10,0) gives 0, -2, 10, 2. A null pen or another pen class gives the bounds of the bare
// path.
CRect Path_Qt::GetBound(const IPen *pen) const
{
    QRectF bounds = m_path.boundingRect();
    if (const auto *p = dynamic_cast<const Pen_Qt *>(pen)) {
        QPainterPathStroker stroker(p->GetPen());
        bounds = bounds.united(stroker.createStroke(m_path).boundingRect());
    }
    const int x = static_cast<int>(bounds.x()), y = static_cast<int>(bounds.y());
    return CRect(x, y, x + static_cast<int>(bounds.width()), y + static_cast<int>(bounds.height()));
}

// The path's fill mode decides about points in overlapping parts.
bool Path_Qt::IsContainsPoint(int x, int y) const { return m_path.contains(QPointF(x, y)); }

// Tests the area the pen would cover, not the inside of the figure. Without a Pen_Qt a default
// QPen is used.
bool Path_Qt::IsStrokeContainsPoint(int x, int y, const IPen *pen) const
{
    const auto *p = dynamic_cast<const Pen_Qt *>(pen);
    QPainterPathStroker stroker(p ? p->GetPen() : QPen());
    return stroker.createStroke(m_path).contains(QPointF(x, y));
}

// Changes the stored points for good, so repeated calls add up. Null or another matrix class
// leaves the path alone.
void Path_Qt::Transform(const IMatrix *matrix)
{
    if (const auto *m = dynamic_cast<const Matrix_Qt *>(matrix))
        m_path = m->GetMatrix().map(m_path);
}

// ---- Clip ---------------------------------------------------------------------

void Clip_Qt::CreateClip(QPainter *dc, const CRect &rect)
{
    if (!dc)
        return;
    // This save is undone by ClearClip(), so the two calls must come in pairs on the same painter.
    dc->save();
    // A nested clip can narrow the outer one but not reach beyond it.
    dc->setClipRect(rect.toQRect(), dc->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void Clip_Qt::CreateRoundClip(QPainter *dc, const CRect &rect, int ellipseWidth, int ellipseHeight)
{
    if (!dc)
        return;
    dc->save();
    QPainterPath path;
    // The ellipse sizes are full diameters, so 8 gives a corner radius of 4. The path is one unit
    // wider and higher than the rectangle.
    path.addRoundedRect(QRectF(rect.left, rect.top, rect.Width() + 1, rect.Height() + 1), ellipseWidth / 2.0,
                        ellipseHeight / 2.0);
    dc->setClipPath(path, dc->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

// Restores the whole painter state saved with the clip; a pen, font or transform set since then is
// lost too.
void Clip_Qt::ClearClip(QPainter *dc)
{
    if (dc)
        dc->restore();
}

// ---- Bitmap -------------------------------------------------------------------

bool Bitmap_Qt::Init(QPainter * /*dc*/, int width, int height, bool /*topDown*/)
{
    // The old image goes first, so a failed Init() leaves no bitmap rather than one of the wrong
    // size.
    m_image = QImage();
    if (width <= 0 || height <= 0)
        return false;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return false;
    // A new QImage has undefined content; zero makes every pixel fully transparent.
    image.fill(0);
    m_image = std::move(image);
    return true;
}

void Bitmap_Qt::Clear()
{
    if (!m_image.isNull())
        m_image.fill(0);
}

// Hands the image over and leaves this object empty; Init() is needed before it can be drawn on
// again.
QImage Bitmap_Qt::DetachBitmap()
{
    QImage out = std::move(m_image);
    m_image = QImage();
    return out;
}

std::uint8_t *Bitmap_Qt::GetBits() { return m_image.isNull() ? nullptr : m_image.bits(); }

// Writes the value to all four bytes of a pixel, colour included, not just to the alpha byte.
// Right and bottom are exclusive.
void Bitmap_Qt::ClearAlpha(const CRect &rect, int alpha)
{
    if (m_image.isNull())
        return;
    const int x0 = std::max(rect.left, 0), x1 = std::min(rect.right, m_image.width());
    const int y0 = std::max(rect.top, 0), y1 = std::min(rect.bottom, m_image.height());
    // Needed before the cast below: a negative width would become a huge unsigned length.
    if (x0 >= x1)
        return;
    for (int y = y0; y < y1; ++y)
        std::memset(m_image.scanLine(y) + x0 * 4, alpha, static_cast<std::size_t>(x1 - x0) * 4);
}

// Counterpart of ClearAlpha(): fill with a marker value, draw, then call this with the same value.
// Pixels still holding the marker become transparent, the others opaque. With alpha 0 there is no
// marker and each pixel visited becomes opaque.
void Bitmap_Qt::RestoreAlpha(const CRect &rect, const CRect &padding, int alpha)
{
    if (m_image.isNull())
        return;
    const int w = m_image.width(), h = m_image.height();
    const int x0 = std::max(rect.left, 0), x1 = std::min(rect.right, w);
    const int y0 = std::max(rect.top, 0), y1 = std::min(rect.bottom, h);
    for (int y = y0; y < y1; ++y) {
        std::uint8_t *line = m_image.scanLine(y);
        const bool inRows = y >= padding.top && y < h - padding.bottom;
        for (int x = x0; x < x1; ++x) {
            const bool inColumns = x >= padding.left && x < w - padding.right;
            // Leaves out just the corner blocks where both paddings meet. With padding 2 on all
            // sides of a 10 by 10 bitmap, (0, 0) is skipped while (0, 5) is handled.
            if (!inRows && !inColumns)
                continue;
            std::uint8_t &a = line[x * 4 + 3];
            a = (alpha != 0 && a == alpha) ? 0 : 255;
        }
    }
}

// ---- Factory ------------------------------------------------------------------

IPen *RenderFactory_Qt::CreatePen(std::uint32_t colour, int width) { return new Pen_Qt(colour, width); }
// As with the other Create calls, the object comes from new and belongs to the caller.
IBrush *RenderFactory_Qt::CreateBrush(const QImage &bitmap) { return new Brush_Qt(bitmap); }
IBrush *RenderFactory_Qt::CreateBrush(std::uint32_t colour) { return new Brush_Qt(colour); }
IMatrix *RenderFactory_Qt::CreateMatrix() { return new Matrix_Qt(); }
IPath *RenderFactory_Qt::CreatePath() { return new Path_Qt(); }
IBitmap *RenderFactory_Qt::CreateBitmap() { return new Bitmap_Qt(); }
// The painter stays the caller's and must outlive the context, whose destructor may still restore
// states on it.
IRenderContext *RenderFactory_Qt::CreateRenderContext(QPainter *dc) { return new RenderContext_Qt(dc); }
IRenderContext *RenderFactory_Qt::CreateRenderContext() { return new RenderContext_Qt(); }

// ---- AutoClip -----------------------------------------------------------------

AutoClip::AutoClip(IRenderContext *context, const CRect &rect, bool clip)
{
    // With clip false or no context nothing is set, and the destructor then leaves the context
    // alone.
    if (clip && context) {
        m_context = context;
        m_active = true;
        context->SetClip(rect);
    }
}

AutoClip::AutoClip(IRenderContext *context, const CRect &rect, int ellipseWidth, int ellipseHeight, bool clip)
{
    if (clip && context) {
        m_context = context;
        m_active = true;
        context->SetRoundClip(rect, ellipseWidth, ellipseHeight);
    }
}

// Takes back the latest clip, so nested objects must end in reverse order, as locals in a scope
// do. The context must still exist.
AutoClip::~AutoClip()
{
    if (m_active)
        m_context->ClearClip();
}

} // namespace ui
