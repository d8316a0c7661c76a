// Drawing objects and the render context, checked on QImage targets.
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/Render.h>

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

// Records the pieces of a nine-part draw and whether each was stretched.
class RecordingContext : public ui::RenderContext_Qt {
public:
    using ui::RenderContext_Qt::RenderContext_Qt;
    struct Piece {
        ui::CRect dst, src;
        bool stretched;
    };
    // Kept in drawing order: DrawPiece records a piece before handing it on, so pieces[0] is the
    // first one drawn.
    std::vector<Piece> pieces;

protected:
    void DrawPiece(const ui::CRect &dst, const QImage &image, const ui::CRect &src, bool alphaChannel,
                   std::uint8_t fade) override
    {
        // The flag is worked out from the arguments, not observed: sizes must differ and nothing
        // may call for blending, be it a transparent context, an alpha picture or a fade below
        // 255. If the base class changes how it chooses, this condition has to follow by hand.
        const bool stretched = !IsRenderTransparent() && !alphaChannel && fade == 255 &&
                               (dst.Width() != src.Width() || dst.Height() != src.Height());
        pieces.push_back({dst, src, stretched});
        ui::RenderContext_Qt::DrawPiece(dst, image, src, alphaChannel, fade);
    }
};

QImage Target(int w = 40, int h = 40)
{
    // QImage leaves new pixels uninitialised, so the fill is what lets the tests read alpha 0 as
    // "nothing drawn here".
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    return image;
}

TEST(DrawingObjects, PathsAndMatrices)
{
    uitest::App();
    ui::Path_Qt path;
    path.AddRect(10, 20, 30, 60);
    EXPECT_EQ(path.GetBound(nullptr), ui::CRect(10, 20, 30, 60)); // at (10, 20), 20 x 40
    EXPECT_TRUE(path.IsContainsPoint(15, 30));
    EXPECT_FALSE(path.IsContainsPoint(5, 30));

    ui::Matrix_Qt matrix;
    // With y pointing down, a positive angle turns clockwise. The point (20, 10) lies 10 to the
    // right of the centre and so lands 10 below it, at (10, 20).
    matrix.RotateAt(90, QPoint(10, 10));
    const QPointF p = matrix.GetMatrix().map(QPointF(20, 10));
    EXPECT_NEAR(p.x(), 10, 1e-6);
    EXPECT_NEAR(p.y(), 20, 1e-6);

    ui::Brush_Qt brush(QImage(4, 4, QImage::Format_ARGB32));
    EXPECT_EQ(brush.GetBitmap(), nullptr);
    EXPECT_EQ(brush.GetColor(), 0u);
}

TEST(DrawingObjects, ClipsNestThroughTheSaveStack)
{
    uitest::App();
    QImage image = Target();
    {
        // The inner block ends the context and then the painter before the pixels are read.
        QPainter painter(&image);
        ui::RenderContext_Qt context(&painter);
        context.SetClip(ui::CRect(0, 0, 10, 10));
        // ClearClip undoes just this second clip. The 40 x 40 fill after it therefore reaches the
        // pixels from 0 to 9 of the first clip and nothing else.
        context.SetClip(ui::CRect(5, 5, 20, 20));
        context.ClearClip();
        context.DrawColor(ui::CRect(0, 0, 40, 40), 0xFFFF0000u, 255);
    }
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 255);  // the first clip is in force
    EXPECT_EQ(qAlpha(image.pixel(15, 15)), 0); // the second is gone, and so is outside the first
}

TEST(DrawingObjects, AlphaClearAndRestoreStayInsideTheBitmap)
{
    uitest::App();
    // Without a painter the context draws into a bitmap of its own, which Resize creates and
    // GetBits exposes.
    ui::RenderContext_Qt context;
    ASSERT_TRUE(context.Resize(20, 20));
    context.ClearAlpha(ui::CRect(10, 10, 40, 40), 0x80); // partly outside
    const std::uint8_t *bits = context.GetBits();
    // Pixels are 4 bytes with alpha last, in rows of 20 without padding: (15, 15) has its alpha at
    // (15 * 20 + 15) * 4 + 3 = 1263.
    auto alphaAt = [&](int x, int y) { return bits[(y * 20 + x) * 4 + 3]; };
    EXPECT_EQ(alphaAt(15, 15), 0x80);
    EXPECT_EQ(bits[(15 * 20 + 15) * 4], 0x80); // every channel
    EXPECT_EQ(alphaAt(5, 5), 0);

    context.ClearAlpha(ui::CRect(0, 0, 20, 20), 0x40);
    // Any alpha other than the 0x40 just laid down marks a pixel as drawn on, which is how
    // RestoreAlpha tells the two kinds apart.
    context.GetBits()[(10 * 20 + 10) * 4 + 3] = 0x99; // as if drawn on
    // Corners of 5 in a 20 x 20 area cover 0 to 4 and 15 to 19 on both axes. So (2, 2) and (17,
    // 17) are inside a corner, while (10, 2) lies between two of them.
    context.RestoreAlpha(ui::CRect(0, 0, 20, 20), ui::CRect(5, 5, 5, 5), 0x40);
    EXPECT_EQ(alphaAt(2, 2), 0x40);   // the four corner squares are left alone
    EXPECT_EQ(alphaAt(17, 17), 0x40);
    EXPECT_EQ(alphaAt(10, 2), 0);     // untouched pixels become transparent
    EXPECT_EQ(alphaAt(10, 10), 255);  // drawn ones opaque
}

TEST(RenderContext, FadeAndTextColours)
{
    uitest::App();
    EXPECT_EQ(ui::RenderContext_Qt::FadeColor(0xFFFFFFFF, 128), 0x80FFFFFFu);
    EXPECT_EQ(ui::RenderContext_Qt::FadeColor(0xFFFFFFFF, 255), 0xFFFFFFFFu);
    // Opaque black text comes out with alpha 0xFE, one below full; the pixel scan further down
    // checks the same limit on real glyphs.
    EXPECT_EQ(ui::RenderContext_Qt::TextColor(0xFF000000, 255), 0xFE000000u);

    QImage image = Target();
    {
        QPainter painter(&image);
        ui::RenderContext_Qt context(&painter);
        context.DrawColor(ui::CRect(0, 0, 10, 10), 0xFFFFFFFFu, 128);
        context.DrawTextW(ui::CRect(0, 10, 40, 40), L"WW", 0xFF000000u, 101210, ui::DT_LEFT | ui::DT_SINGLELINE, 255);
    }
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 128);
    // The glyph shapes depend on the font, so the strongest alpha in the text area is tested
    // instead of one fixed pixel. Above 0 shows that something was drawn at all.
    int maxAlpha = 0;
    for (int y = 10; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            maxAlpha = std::max(maxAlpha, qAlpha(image.pixel(x, y)));
    EXPECT_GT(maxAlpha, 0);
    EXPECT_LE(maxAlpha, 254); // never fully opaque
}

TEST(RenderContext, NinePartImages)
{
    uitest::App();
    QImage source(20, 20, QImage::Format_ARGB32_Premultiplied);
    source.fill(QColor(10, 200, 30));
    QImage target = Target(120, 80);
    QPainter painter(&target);
    struct Case {
        const char *name;
        ui::CRect dest, src, corner;
        bool alpha;
        std::uint8_t fade;
        bool xTiled;
        std::size_t pieces;
        bool stretched;
    };
    // In the first row the middle is 100 - 8 by 30 - 8, or 92 x 22, from a 12 x 12 source, hence a
    // stretch. In the last one a source of 8 with corners of 4 leaves nothing for middle or edges,
    // so four corner pieces remain.
    const Case cases[] = {
        {"corner 4 into 100 x 30: nine pieces", {0, 0, 100, 30}, {0, 0, 20, 20}, {4, 4, 4, 4}, false, 255, false, 9, true},
        {"no corner, same size: one blend", {0, 0, 20, 20}, {0, 0, 20, 20}, {0, 0, 0, 0}, false, 255, false, 1, false},
        {"no corner, twice as large: one stretch", {0, 0, 40, 40}, {0, 0, 20, 20}, {0, 0, 0, 0}, false, 255, false, 1, true},
        {"alpha picture: blended", {0, 0, 40, 40}, {0, 0, 20, 20}, {0, 0, 0, 0}, true, 255, false, 1, false},
        {"faded: blended", {0, 0, 40, 40}, {0, 0, 20, 20}, {0, 0, 0, 0}, false, 100, false, 1, false},
        {"tiled with an empty middle draws only the border", {0, 0, 40, 40}, {0, 0, 8, 8}, {4, 4, 4, 4}, false, 255, true, 4, false},
    };
    for (const Case &c : cases) {
        // A new context per row starts with an empty list of pieces, though they share one
        // painter.
        RecordingContext context(&painter);
        context.DrawImage(ui::CRect(0, 0, 120, 80), &source, c.dest, c.src, c.corner, c.alpha, c.fade, c.xTiled, false);
        // This must be an ASSERT: the next line reads pieces[0], which an empty list does not
        // have.
        ASSERT_EQ(context.pieces.size(), c.pieces) << c.name;
        EXPECT_EQ(context.pieces[0].stretched, c.stretched) << c.name;
        if (c.pieces == 9) {
            EXPECT_EQ(context.pieces[0].dst, ui::CRect(4, 4, 96, 26)) << "the middle is 92 x 22";
        }
    }
}

TEST(RenderContext, ResizeToThePresentSizeKeepsThePixels)
{
    uitest::App();
    ui::RenderContext_Qt context;
    ASSERT_TRUE(context.Resize(10, 10));
    context.DrawColor(ui::CRect(0, 0, 10, 10), 0xFF00FF00u, 255);
    // The false result means "nothing changed", not an error.
    EXPECT_FALSE(context.Resize(10, 10));
    // In memory a pixel lies as blue, green, red, alpha, so byte 1 is the first pixel's green.
    EXPECT_EQ(context.GetBits()[1], 0xFF); // green kept
    auto copy = context.Clone();
    EXPECT_EQ(copy->GetWidth(), 10);
    EXPECT_EQ(copy->GetBits()[1], 0xFF);
}

} // namespace
