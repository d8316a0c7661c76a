// CSUIImageTool: the toolbox for skin pictures: loading from skin files and
// from the library's resources with alpha premultiplied, three- and
// nine-part stretching that keeps the borders' size, the nine zones of a
// frame rectangle, and a few drawing helpers. Static members only; UI thread.
#pragma once

#include <QCL_SoftwareUI/Types.h>

#include <QImage>

#include <string>

class QPainter;

class PLEXA_API CSUIImageTool {
public:
    // ---- Loading ----
    // 1 for a null image or name; else 0 when the skin file (skin folder +
    // name) loaded, a failure code otherwise.
    static long LoadImageFromFile(QImage *image, const wchar_t *name);
    static QImage LoadBitmapFile(const wchar_t *name);
    static QImage LoadBitmapById(unsigned id);
    // The library's resource of that type ("PNG", "BMP", "GIF", "ICON") and
    // number; false when it is missing or does not decode.
    static bool LoadImageFromResource(QImage *image, const wchar_t *type, unsigned id);
    static bool LoadImageFromResource(QImage *image, const wchar_t *type, const wchar_t *name);
    // The resource's bytes (empty when missing).
    static QByteArray ResourceBytes(const wchar_t *type, unsigned id);
    // Premultiplies the colour bytes of a 32-bit ARGB image by its alpha
    // (b = b * a / 255 ...); the image is then marked premultiplied. Other
    // depths are left alone.
    static void NormalizeImage(QImage *image);
    static bool IsImageValid(const QImage *image);

    // ---- Drawing ----
    // Nine-part stretch of src into dest with corners cw x ch; returns how
    // many pieces were drawn (empty pieces are skipped).
    static int StretchImage(QPainter *dc, const ui::CRect &dest, const QImage &image, const ui::CRect &src,
                            unsigned cw, unsigned ch);
    static int StretchImage(QPainter *dc, const ui::CRect &dest, const QImage &image, unsigned cw, unsigned ch);
    // Three-part stretch across (k columns kept at both ends).
    static void StretchImage_V(QPainter *dc, const ui::CRect &dest, const QImage &image, const ui::CRect &src, int k);
    // Three-part stretch down (k rows kept at both ends).
    static void StretchImage_H(QPainter *dc, const ui::CRect &dest, const QImage &image, const ui::CRect &src, int k);
    static void DrawAutoImage(QPainter *dc, const ui::CRect &rect, const QImage &image, unsigned = 0);
    static void DrawGradient(QPainter *dc, const ui::CRect &rect, bool horizontal, std::uint32_t fromRef,
                             std::uint32_t toRef);
    static void DrawTextW(QPainter *dc, const ui::CRect &rect, const wchar_t *text, const wchar_t *family, int size);
    static void DrawTextCaption(QPainter *dc, const ui::CRect &rect, const wchar_t *text, const wchar_t *family,
                                int size, std::uint32_t argb);
    // Draws cell 2 when pressed, else 1 when hot, else 0 of the three-cell
    // drop-button strip (from the skin manager's image cache); returns the
    // cell drawn, -1 when the picture is missing.
    static int DrawComboDropBtn(QPainter *dc, const ui::CRect &rect, bool hot, bool pressed,
                                const std::wstring &image = {});

    // ---- Rectangle cuts (empty when the result has no area, but GetRightMid) ----
    static void GetLeftTop(ui::CRect &out, const ui::CRect &r, int cx, int cy);
    static void GetLeftMid(ui::CRect &out, const ui::CRect &r, int cx, int cy);
    static void GetLeftBom(ui::CRect &out, const ui::CRect &r, int cx, int cy);
    static void GetMidTop(ui::CRect &out, const ui::CRect &r, int cx, int cy);
    static void GetMidMid(ui::CRect &out, const ui::CRect &r, int cx, int cy);
    static void GetMidBom(ui::CRect &out, const ui::CRect &r, int cx, int cy);
    static void GetRightTop(ui::CRect &out, const ui::CRect &r, int cx, int cy);
    static void GetRightMid(ui::CRect &out, const ui::CRect &r, int cx, int cy);
    static void GetRightBom(ui::CRect &out, const ui::CRect &r, int cx, int cy);
    static void GetTop(ui::CRect &out, const ui::CRect &r, int w);
    static void GetMiddleTB(ui::CRect &out, const ui::CRect &r, int w);
    static void GetBottom(ui::CRect &out, const ui::CRect &r, int w);
    static void GetLeft(ui::CRect &out, const ui::CRect &r, int w);
    static void GetMiddleLR(ui::CRect &out, const ui::CRect &r, int w);
    static void GetRight(ui::CRect &out, const ui::CRect &r, int w);
};

namespace ui {
// COLORREF (0x00BBGGRR) to an opaque QColor.
PLEXA_API QColor ColorRefToQColor(std::uint32_t colorRef);
// The skin colour of a key ("clr_...") as an opaque QColor.
PLEXA_API QColor SkinColor(const wchar_t *key);
} // namespace ui
