// The library's drawing objects: pens, brushes, matrices, paths, clips,
// off-screen bitmaps and the render context, each an interface with one
// implementation over QPainter, all made by one render factory that the skin
// manager creates at start-up.
//
// A "device context" is a QPainter*; a context made without one owns a
// QImage (Format_ARGB32_Premultiplied) and the painter on it. Colours are
// 0xAARRGGBB; coordinates integer pixels; every object is used by the thread
// that made it (the UI thread).
#pragma once

#include <QCL_SoftwareUI/Types.h>

#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Splits drawing into abstract interfaces and classes that carry them out with Qt, so that callers
// can work through the interfaces and a factory alone. A context draws either with a painter it is
// given or with one of its own on an off-screen bitmap, and takes pens, brushes and paths as
// arguments. Clips and saved states nest, so each has to be undone in reverse order before the
// painter is used for something else. The Qt classes also give out the Qt object they wrap, which
// the interfaces do not show.
class QPainter;

namespace ui {

class IBitmap;
class IRenderContext;

class PLEXA_API IPen {
public:
    enum LineCap { LineCapFlat = 0, LineCapSquare = 1, LineCapRound = 2, LineCapTriangle = 3 };
    enum LineJoin { LineJoinMiter = 0, LineJoinBevel = 1, LineJoinRound = 2 };
    enum DashStyle { DashStyleSolid = 0, DashStyleDash = 1, DashStyleDot = 2, DashStyleDashDot = 3, DashStyleDashDotDot = 4 };

    explicit IPen(std::uint32_t colour) : m_colour(colour) {}
    virtual IPen *Clone() const = 0;
    virtual void SetWidth(int width) = 0;
    virtual int GetWidth() const = 0;
    // GetColor in this class reads m_colour, so an implementation has to store the new colour
    // there as well as in its own pen; otherwise GetColor keeps answering the old one.
    virtual void SetColor(std::uint32_t colour) = 0;
    virtual std::uint32_t GetColor() const { return m_colour; }
    virtual void SetStartCap(LineCap) = 0;
    virtual void SetEndCap(LineCap) = 0;
    virtual void SetDashCap(LineCap) = 0;
    virtual LineCap GetStartCap() const = 0;
    virtual LineCap GetEndCap() const = 0;
    virtual LineCap GetDashCap() const = 0;
    virtual void SetLineJoin(LineJoin) = 0;
    virtual LineJoin GetLineJoin() const = 0;
    virtual void SetDashStyle(DashStyle) = 0;
    virtual DashStyle GetDashStyle() const = 0;
    // The skin manager hands pens out as std::unique_ptr<IPen>, which deletes through this base
    // type. The destructor has to be virtual for the QPen in the derived class to be released.
    virtual ~IPen() = default;

protected:
    std::uint32_t m_colour = 0;
};

class PLEXA_API IBrush {
public:
    explicit IBrush(std::uint32_t colour) : m_colour(colour) {}
    // The picture is not kept here and m_colour stays 0, so GetColor answers 0 for such a brush.
    // That value is also a valid, fully transparent colour and does not by itself tell the two
    // kinds apart.
    explicit IBrush(const QImage &) {}
    // Written out so that a derived brush can still be copied. Assignment is deleted, which also
    // removes the implicit assignment of Brush_Qt: a brush can be copied into a new object but not
    // overwritten.
    IBrush(const IBrush &o) : m_colour(o.m_colour) {}
    IBrush &operator=(const IBrush &) = delete;
    virtual IBrush *Clone() const = 0;
    virtual std::uint32_t GetColor() const { return m_colour; }
    // Never set by this library: a brush made from a picture keeps it itself.
    virtual IBitmap *GetBitmap() const { return nullptr; }
    virtual ~IBrush() = default;

protected:
    std::uint32_t m_colour = 0;
};

class PLEXA_API IMatrix {
public:
    virtual void Translate(int dx, int dy) = 0;
    // Factors are whole numbers: 2 doubles a size and 1 leaves it alone, but a half cannot be
    // expressed and 0 collapses the axis.
    virtual void Scale(int sx, int sy) = 0;
    virtual void Rotate(float degrees) = 0;
    virtual void RotateAt(float degrees, const QPoint &centre) = 0;
    virtual ~IMatrix() = default;
};

class PLEXA_API IPath {
public:
    enum FillMode { FillModeAlternate = 0, FillModeWinding = 1 };
    virtual IPath *Clone() const = 0;
    virtual void Reset() = 0;
    virtual void SetFillMode(FillMode) = 0;
    virtual FillMode GetFillMode() const = 0;
    virtual void StartFigure() = 0;
    virtual void CloseFigure() = 0;
    virtual void AddLine(int x1, int y1, int x2, int y2) = 0;
    virtual void AddLines(const QPoint *points, int count) = 0;
    virtual void AddBezier(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) = 0;
    virtual void AddCurve(const QPoint *points, int count) = 0;
    virtual void AddRect(const CRect &rect) = 0;
    virtual void AddRect(int left, int top, int right, int bottom) = 0;
    virtual void AddEllipse(const CRect &rect) = 0;
    virtual void AddEllipse(int left, int top, int right, int bottom) = 0;
    virtual void AddArc(int x, int y, int width, int height, float startDegrees, float sweepDegrees) = 0;
    virtual void AddPie(int x, int y, int width, int height, float startDegrees, float sweepDegrees) = 0;
    virtual void AddPolygon(const QPoint *points, int count) = 0;
    virtual CRect GetBound(const IPen *pen) const = 0;
    virtual bool IsContainsPoint(int x, int y) const = 0;
    virtual bool IsStrokeContainsPoint(int x, int y, const IPen *pen) const = 0;
    virtual void Transform(const IMatrix *matrix) = 0;
    virtual ~IPath() = default;
};

class PLEXA_API IClip {
public:
    virtual void CreateClip(QPainter *dc, const CRect &rect) = 0;
    virtual void CreateRoundClip(QPainter *dc, const CRect &rect, int ellipseWidth, int ellipseHeight) = 0;
    virtual void ClearClip(QPainter *dc) = 0;
    virtual ~IClip() = default;
};

class PLEXA_API IBitmap {
public:
    virtual bool Init(QPainter *dc, int width, int height, bool topDown) = 0;
    virtual void Clear() = 0;
    virtual QImage DetachBitmap() = 0;
    virtual QImage *GetBitmap() = 0;
    // Gives raw access to the pixels, with no size attached. In the 32-bit format a row takes
    // width * 4 bytes, so in a bitmap 100 wide the pixel at x 3, y 2 starts at byte 2 * 400 + 3 *
    // 4 = 812. Colour channels are stored already multiplied by alpha: half-transparent pure red
    // is 0x80800000, not 0x80FF0000.
    virtual std::uint8_t *GetBits() = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual void ClearAlpha(const CRect &rect, int alpha) = 0;
    virtual void RestoreAlpha(const CRect &rect, const CRect &padding, int alpha) = 0;
    virtual ~IBitmap() = default;
};

enum class SmoothingMode { Default = 0, HighSpeed = 1, HighQuality = 2, None = 3, AntiAlias = 4 };
enum class LinearGradientMode { Horizontal = 0, Vertical = 1, ForwardDiagonal = 2, BackwardDiagonal = 3 };

class PLEXA_API IRenderContext {
public:
    virtual QPainter *GetDC() = 0;
    virtual bool Resize(int width, int height, bool topDown = true) = 0;
    virtual void Clear() = 0;
    // Returns an owning pointer, unlike Clone of the pens, brushes and paths, which returns a
    // plain one.
    virtual std::unique_ptr<IRenderContext> Clone() = 0;
    virtual QImage DetachBitmap() = 0;
    virtual std::uint8_t *GetBits() = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual void ClearAlpha(const CRect &rect, int alpha = 0) = 0;
    virtual void RestoreAlpha(const CRect &rect, const CRect &padding, int alpha = 0) = 0;
    virtual bool IsRenderTransparent() const = 0;
    virtual bool SetRenderTransparent(bool transparent) = 0;
    virtual void Save() = 0;
    virtual void Restore() = 0;
    virtual QPoint OffsetWindowOrg(QPoint offset) = 0;
    virtual QPoint SetWindowOrg(QPoint origin) = 0;
    virtual QPoint GetWindowOrg() const = 0;
    virtual void SetClip(const CRect &rect) = 0;
    virtual void SetRoundClip(const CRect &rect, int ellipseWidth, int ellipseHeight) = 0;
    virtual void ClearClip() = 0;
    virtual long BitBlt(int x, int y, int cx, int cy, const QImage *source, int xSource, int ySource) = 0;
    virtual bool AlphaBlend(int x, int y, int cx, int cy, const QImage *source, int xSource, int ySource, int cxSource,
                            int cySource, std::uint8_t alpha = 255) = 0;
    // The corner rectangle holds four insets rather than a position. With corner 2,2,2,2 a 16x16
    // source splits into four 2x2 corners, four edges and a 12x12 centre. Drawn to a 100x20 dest
    // the corners stay 2x2, while the centre has to cover 96x16. This is why a small picture can
    // fill a large control without its border being distorted.
    virtual void DrawImage(const CRect &paint, const QImage *bitmap, const CRect &dest, const CRect &source,
                           const CRect &corner, bool alphaChannel, std::uint8_t fade = 255, bool xTiled = false,
                           bool yTiled = false) = 0;
    virtual void DrawColor(const CRect &rect, const std::wstring &colourKey, std::uint8_t fade = 255) = 0;
    // Overload resolution picks between key and number by type: a wide string literal goes to the
    // key version, an integer such as 0xFF000000 comes here. A colour without alpha digits, such
    // as 0xFF0000, has alpha 0 and is fully transparent.
    virtual void DrawColor(const CRect &rect, std::uint32_t colour, std::uint8_t fade = 255) = 0;
    virtual void DrawGradientColor(const CRect &rect, std::uint32_t colour1, std::uint32_t colour2,
                                   LinearGradientMode mode, std::uint8_t fade = 255) = 0;
    virtual void DrawLine(const IPen *pen, int x1, int y1, int x2, int y2) = 0;
    virtual void DrawLine(const CRect &line, int width, std::uint32_t colour) = 0;
    virtual void DrawLineArrow(const QPoint &from, const QPoint &to, int width, std::uint32_t colour, QSize arrow,
                               bool filled) = 0;
    virtual void DrawBezier(const IPen *pen, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) = 0;
    virtual void DrawRect(const CRect &rect, int width, std::uint32_t colour) = 0;
    virtual void DrawRoundRect(const CRect &rect, const QSize &corner, int width, std::uint32_t colour) = 0;
    virtual void FileRoundRect(const CRect &rect, const QSize &corner, std::uint32_t colour) = 0;
    virtual void DrawTextW(const CRect &rect, const std::wstring &text, const std::wstring &colourKey, int fontId,
                           unsigned format, std::uint8_t fade = 255, bool lineLimit = false) = 0;
    virtual void DrawTextW(const CRect &rect, const std::wstring &text, std::uint32_t colour, int fontId,
                           unsigned format, std::uint8_t fade = 255, bool lineLimit = false) = 0;
    virtual void DrawEllipse(const CRect &rect, int width, std::uint32_t colour) = 0;
    virtual void FillEllipse(const CRect &rect, std::uint32_t colour) = 0;
    virtual CRect MeasureText(const std::wstring &text, int fontId, unsigned format, int width = -1) = 0;
    virtual void DrawPath(const IPath *path, const IPen *pen, SmoothingMode mode) = 0;
    virtual void FillPath(const IPath *path, const IBrush *brush, SmoothingMode mode) = 0;
    virtual ~IRenderContext() = default;
};

class PLEXA_API IRenderFactory {
public:
    // The create methods return plain pointers to the interfaces. The matching shortcuts of the
    // skin manager return std::unique_ptr, so a caller using the factory directly does best to
    // wrap the result at once.
    virtual IPen *CreatePen(std::uint32_t colour, int width = 1) = 0;
    virtual IBrush *CreateBrush(const QImage &bitmap) = 0;
    virtual IBrush *CreateBrush(std::uint32_t colour) = 0;
    virtual IMatrix *CreateMatrix() = 0;
    virtual IPath *CreatePath() = 0;
    virtual IBitmap *CreateBitmap() = 0;
    virtual IRenderContext *CreateRenderContext(QPainter *dc) = 0;
    virtual IRenderContext *CreateRenderContext() = 0;
    virtual ~IRenderFactory() = default;
};

// ---- Implementations over QPainter -----------------------------------------

class PLEXA_API Pen_Qt : public IPen {
public:
    Pen_Qt(std::uint32_t colour, int width);
    IPen *Clone() const override;
    void SetWidth(int width) override;
    int GetWidth() const override;
    void SetColor(std::uint32_t colour) override;
    void SetStartCap(LineCap) override;
    void SetEndCap(LineCap) override;
    void SetDashCap(LineCap) override;
    LineCap GetStartCap() const override { return m_startCap; }
    LineCap GetEndCap() const override { return m_endCap; }
    LineCap GetDashCap() const override { return m_dashCap; }
    void SetLineJoin(LineJoin) override;
    LineJoin GetLineJoin() const override { return m_join; }
    void SetDashStyle(DashStyle) override;
    DashStyle GetDashStyle() const override { return m_dash; }
    // Reachable only through the concrete class, not through IPen. The reference points into this
    // object and lasts no longer than it does.
    const QPen &GetPen() const { return m_pen; }

private:
    QPen m_pen;
    // QPen has one cap style for the whole line and no triangular cap, so it cannot give back
    // three separate settings. These fields remember what was asked for and the getters answer
    // from them; a setter has to update the field and m_pen together.
    LineCap m_startCap = LineCapFlat, m_endCap = LineCapFlat, m_dashCap = LineCapFlat;
    // A default QPen starts with square caps and a bevel join, not with the flat and miter
    // defaults kept here. The fields and m_pen agree only once these values have been applied to
    // the pen.
    LineJoin m_join = LineJoinMiter;
    DashStyle m_dash = DashStyleSolid;
};

class PLEXA_API Brush_Qt : public IBrush {
public:
    explicit Brush_Qt(std::uint32_t colour);
    explicit Brush_Qt(const QImage &bitmap);
    IBrush *Clone() const override;
    const QBrush &GetBrush() const { return m_brush; }

private:
    QBrush m_brush;
};

class PLEXA_API Matrix_Qt : public IMatrix {
public:
    void Translate(int dx, int dy) override;
    void Scale(int sx, int sy) override;
    void Rotate(float degrees) override;
    void RotateAt(float degrees, const QPoint &centre) override;
    const QTransform &GetMatrix() const { return m_matrix; }

private:
    // A default QTransform is the identity, so a matrix that has had no calls leaves a path where
    // it is.
    QTransform m_matrix;
};

class PLEXA_API Path_Qt : public IPath {
public:
    IPath *Clone() const override;
    void Reset() override;
    void SetFillMode(FillMode) override;
    FillMode GetFillMode() const override;
    void StartFigure() override;
    void CloseFigure() override;
    void AddLine(int x1, int y1, int x2, int y2) override;
    void AddLines(const QPoint *points, int count) override;
    void AddBezier(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) override;
    void AddCurve(const QPoint *points, int count) override;
    void AddRect(const CRect &rect) override;
    void AddRect(int left, int top, int right, int bottom) override;
    void AddEllipse(const CRect &rect) override;
    void AddEllipse(int left, int top, int right, int bottom) override;
    void AddArc(int x, int y, int width, int height, float startDegrees, float sweepDegrees) override;
    void AddPie(int x, int y, int width, int height, float startDegrees, float sweepDegrees) override;
    void AddPolygon(const QPoint *points, int count) override;
    CRect GetBound(const IPen *pen) const override;
    bool IsContainsPoint(int x, int y) const override;
    bool IsStrokeContainsPoint(int x, int y, const IPen *pen) const override;
    void Transform(const IMatrix *matrix) override;
    const QPainterPath &GetPath() const { return m_path; }

private:
    // A new figure starts at the next added piece (lines join otherwise).
    void Join(const QPainterPath &piece);
    QPainterPath m_path;
    // Starts true because the first piece has nothing before it to connect to.
    bool m_newFigure = true;
};

// Clips through the painter's save stack: every clip takes one level, and a
// clear must follow each clip in reverse order.
class PLEXA_API Clip_Qt : public IClip {
public:
    void CreateClip(QPainter *dc, const CRect &rect) override;
    void CreateRoundClip(QPainter *dc, const CRect &rect, int ellipseWidth, int ellipseHeight) override;
    // Restoring a QPainter level brings back its whole state, not only the clip. A pen, brush,
    // font or transform set on the painter after the clip was made is lost here, so anything that
    // must last has to be set before the clip or again afterwards.
    void ClearClip(QPainter *dc) override;
};

class PLEXA_API Bitmap_Qt : public IBitmap {
public:
    bool Init(QPainter *dc, int width, int height, bool topDown) override;
    void Clear() override;
    QImage DetachBitmap() override;
    // The pointer is to the member itself, so it must not be used after this object is gone. Null
    // means that there are no pixels yet; GetWidth and GetHeight answer 0 in that state, since a
    // null QImage has no size.
    QImage *GetBitmap() override { return m_image.isNull() ? nullptr : &m_image; }
    std::uint8_t *GetBits() override;
    int GetWidth() const override { return m_image.width(); }
    int GetHeight() const override { return m_image.height(); }
    void ClearAlpha(const CRect &rect, int alpha) override;
    void RestoreAlpha(const CRect &rect, const CRect &padding, int alpha) override;

private:
    QImage m_image;
};

class PLEXA_API RenderContext_Qt : public IRenderContext {
public:
    // A context with its own (empty) off-screen bitmap; Resize gives it pixels.
    RenderContext_Qt();
    // A context drawing with the caller's painter.
    explicit RenderContext_Qt(QPainter *dc);
    ~RenderContext_Qt() override;
    // Copying is ruled out because the members are tied to one object: the context's own painter
    // works on the bitmap inside this very context, and a copied m_dc would still point at the
    // first one's painter. Clone is the way to get another context.
    RenderContext_Qt(const RenderContext_Qt &) = delete;
    RenderContext_Qt &operator=(const RenderContext_Qt &) = delete;

    QPainter *GetDC() override;
    // Default arguments are taken from the static type of the pointer, not from the object behind
    // it. The defaults here and in the methods below repeat those of IRenderContext and have to be
    // changed together, or the same call would behave differently through the two types.
    bool Resize(int width, int height, bool topDown = true) override;
    void Clear() override;
    std::unique_ptr<IRenderContext> Clone() override;
    QImage DetachBitmap() override;
    std::uint8_t *GetBits() override;
    int GetWidth() override;
    int GetHeight() override;
    void ClearAlpha(const CRect &rect, int alpha = 0) override;
    void RestoreAlpha(const CRect &rect, const CRect &padding, int alpha = 0) override;
    bool IsRenderTransparent() const override { return m_renderTransparent; }
    bool SetRenderTransparent(bool transparent) override;
    void Save() override;
    void Restore() override;
    QPoint OffsetWindowOrg(QPoint offset) override;
    QPoint SetWindowOrg(QPoint origin) override;
    QPoint GetWindowOrg() const override;
    void SetClip(const CRect &rect) override;
    void SetRoundClip(const CRect &rect, int ellipseWidth, int ellipseHeight) override;
    void ClearClip() override;
    long BitBlt(int x, int y, int cx, int cy, const QImage *source, int xSource, int ySource) override;
    bool AlphaBlend(int x, int y, int cx, int cy, const QImage *source, int xSource, int ySource, int cxSource,
                    int cySource, std::uint8_t alpha = 255) override;
    void DrawImage(const CRect &paint, const QImage *bitmap, const CRect &dest, const CRect &source,
                   const CRect &corner, bool alphaChannel, std::uint8_t fade = 255, bool xTiled = false,
                   bool yTiled = false) override;
    void DrawColor(const CRect &rect, const std::wstring &colourKey, std::uint8_t fade = 255) override;
    // Fade multiplies the colour's own alpha rather than replacing it. For 0x80FF0000 and a fade
    // of 128 the alpha drops from 128 to about 64, while red stays at 255; a fade of 255 keeps the
    // colour as given.
    void DrawColor(const CRect &rect, std::uint32_t colour, std::uint8_t fade = 255) override;
    void DrawGradientColor(const CRect &rect, std::uint32_t colour1, std::uint32_t colour2, LinearGradientMode mode,
                           std::uint8_t fade = 255) override;
    void DrawLine(const IPen *pen, int x1, int y1, int x2, int y2) override;
    void DrawLine(const CRect &line, int width, std::uint32_t colour) override;
    void DrawLineArrow(const QPoint &from, const QPoint &to, int width, std::uint32_t colour, QSize arrow,
                       bool filled) override;
    void DrawBezier(const IPen *pen, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) override;
    void DrawRect(const CRect &rect, int width, std::uint32_t colour) override;
    void DrawRoundRect(const CRect &rect, const QSize &corner, int width, std::uint32_t colour) override;
    void FileRoundRect(const CRect &rect, const QSize &corner, std::uint32_t colour) override;
    void DrawTextW(const CRect &rect, const std::wstring &text, const std::wstring &colourKey, int fontId,
                   unsigned format, std::uint8_t fade = 255, bool lineLimit = false) override;
    // Text alpha follows TextColor rather than FadeColor. An opaque colour with fade 128 gives
    // trunc(255 / 255 * 128) = 128, but with fade 255 the result is kept below 255, so text is not
    // drawn with a fully opaque colour.
    void DrawTextW(const CRect &rect, const std::wstring &text, std::uint32_t colour, int fontId, unsigned format,
                   std::uint8_t fade = 255, bool lineLimit = false) override;
    void DrawEllipse(const CRect &rect, int width, std::uint32_t colour) override;
    void FillEllipse(const CRect &rect, std::uint32_t colour) override;
    CRect MeasureText(const std::wstring &text, int fontId, unsigned format, int width = -1) override;
    void DrawPath(const IPath *path, const IPen *pen, SmoothingMode mode) override;
    void FillPath(const IPath *path, const IBrush *brush, SmoothingMode mode) override;

    // The colour a fill uses for colour and fade (alpha scaled, RGB kept).
    static std::uint32_t FadeColor(std::uint32_t colour, std::uint8_t fade);
    // The colour text is drawn with: alpha trunc(A / 255 * fade), never 255.
    static std::uint32_t TextColor(std::uint32_t colour, std::uint8_t fade);

protected:
    // One piece of a nine-part draw: stretched (plain copy, scaled) when the
    // context is not transparent, the image has no alpha, fade is 255 and
    // the sizes differ; blended (source-over with fade) otherwise.
    virtual void DrawPiece(const CRect &dst, const QImage &image, const CRect &src, bool alphaChannel,
                           std::uint8_t fade);

private:
    QFont FontFor(int fontId);
    void ClearPainterState();

    // Plain pointer with no ownership of its own. A painter passed in by the caller has to outlive
    // the context.
    QPainter *m_dc = nullptr;
    bool m_ownDC = false;
    Bitmap_Qt m_bitmap;         // the context's own off-screen bitmap
    // Must stay declared after m_bitmap. Members are destroyed in reverse order, so the painter
    // ends before the image it paints on goes away; Qt does not allow a paint device to be
    // destroyed while a painter is active on it. The same order matters whenever the bitmap is
    // replaced or handed out.
    std::unique_ptr<QPainter> m_ownPainter;
    // Kept here because QPainter offers no way to ask how many saved states it holds.
    int m_saveDepth = 0;
    bool m_renderTransparent = false;
    Clip_Qt m_clip;
    QPoint m_origin;
};

class PLEXA_API RenderFactory_Qt : public IRenderFactory {
public:
    IPen *CreatePen(std::uint32_t colour, int width = 1) override;
    IBrush *CreateBrush(const QImage &bitmap) override;
    IBrush *CreateBrush(std::uint32_t colour) override;
    IMatrix *CreateMatrix() override;
    IPath *CreatePath() override;
    IBitmap *CreateBitmap() override;
    IRenderContext *CreateRenderContext(QPainter *dc) override;
    IRenderContext *CreateRenderContext() override;
};

// A clip for one drawing scope on a render context.
class PLEXA_API AutoClip {
public:
    // A false last argument lets a caller declare the object unconditionally and still draw
    // unclipped. Give the rounded form both ellipse sizes: with only one number after the
    // rectangle, the call selects this constructor and the number is turned into the clip flag.
    AutoClip(IRenderContext *context, const CRect &rect, bool clip = true);
    AutoClip(IRenderContext *context, const CRect &rect, int ellipseWidth, int ellipseHeight, bool clip = true);
    // Local objects are destroyed in reverse order of declaration, also on an early return or an
    // exception, which is just the order that nested clips need. An extra Save or Restore on the
    // same context has to be balanced within the scope, or the levels no longer match.
    ~AutoClip();
    // A copy would clear the same clip a second time and take away a level belonging to someone
    // else.
    AutoClip(const AutoClip &) = delete;
    AutoClip &operator=(const AutoClip &) = delete;

private:
    // Not owned: the context has to live until this object's scope ends.
    IRenderContext *m_context = nullptr;
    // Tells the destructor whether there is a clip to clear, since the constructor may have been
    // asked not to set one.
    bool m_active = false;
};

// 0xAARRGGBB <-> QColor.
PLEXA_API QColor ToQColor(std::uint32_t argb);

} // namespace ui
