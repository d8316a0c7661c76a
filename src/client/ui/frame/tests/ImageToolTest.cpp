// The image tool: premultiplication, stretches, cuts and loaders.
#include <QCL_SoftwareUI/ImageTool.h>

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>

namespace {

TEST(ImageTool, NormalizePremultipliesByAlpha)
{
    uitest::App();
    struct Case {
        QRgb in;
        std::uint8_t b, g, r, a;
    };
    const Case cases[] = {
        {qRgba(255, 255, 255, 128), 128, 128, 128, 128},
        {qRgba(200, 100, 50, 0), 0, 0, 0, 0},
        {qRgba(200, 100, 50, 255), 50, 100, 200, 255},
    };
    for (const Case &c : cases) {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.setPixel(0, 0, c.in);
        CSUIImageTool::NormalizeImage(&image);
        const std::uint8_t *p = image.constBits();
        EXPECT_EQ(p[0], c.b);
        EXPECT_EQ(p[1], c.g);
        EXPECT_EQ(p[2], c.r);
        EXPECT_EQ(p[3], c.a);
        EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    }
    QImage rgb(1, 1, QImage::Format_RGB888);
    rgb.fill(Qt::white);
    CSUIImageTool::NormalizeImage(&rgb); // other depths are left alone
    EXPECT_EQ(rgb.format(), QImage::Format_RGB888);
}

TEST(ImageTool, StretchSkipsEmptyPiecesAndCutsGiveEmptyRectangles)
{
    uitest::App();
    QImage source(20, 20, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::red);
    QImage target(40, 40, QImage::Format_ARGB32_Premultiplied);
    target.fill(0);
    QPainter painter(&target);
    EXPECT_EQ(CSUIImageTool::StretchImage(&painter, ui::CRect(0, 0, 30, 30), source, 4, 4), 9);
    // Corners larger than half the destination: only the four corners remain.
    EXPECT_EQ(CSUIImageTool::StretchImage(&painter, ui::CRect(0, 0, 10, 10), source, 6, 6), 4);
    EXPECT_EQ(CSUIImageTool::StretchImage(&painter, ui::CRect(0, 0, 10, 10), source, 0, 0), 1);

    ui::CRect out(1, 1, 1, 1);
    CSUIImageTool::GetMidTop(out, ui::CRect(0, 0, 10, 30), 6, 4);
    EXPECT_TRUE(out.IsRectNull());
    CSUIImageTool::GetMidTop(out, ui::CRect(0, 0, 30, 30), 6, 4);
    EXPECT_EQ(out, ui::CRect(6, 0, 24, 4));
    CSUIImageTool::GetRightMid(out, ui::CRect(0, 0, 30, 6), 4, 4); // returned as computed
    EXPECT_EQ(out, ui::CRect(26, 4, 30, 2));
}

TEST(ImageTool, ResourceLoadersAnswerFalseForMissingOrUndecodablePictures)
{
    uitest::App();
    QImage image(3, 3, QImage::Format_ARGB32);
    EXPECT_FALSE(CSUIImageTool::LoadImageFromResource(&image, L"PNG", 0u));
    EXPECT_FALSE(image.isNull()); // id 0 leaves the image alone
    EXPECT_FALSE(CSUIImageTool::LoadImageFromResource(&image, L"PNG", 1234u));
    EXPECT_TRUE(image.isNull()); // a missing resource frees the old picture
    EXPECT_FALSE(CSUIImageTool::LoadImageFromResource(&image, L"PNG", 9999u)); // present, not a picture
    EXPECT_TRUE(CSUIImageTool::LoadImageFromResource(&image, L"PNG", 7033u));
    EXPECT_EQ(image.size(), QSize(26, 78));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);

    EXPECT_EQ(CSUIImageTool::LoadImageFromFile(nullptr, L"x"), 1);
    EXPECT_EQ(CSUIImageTool::LoadImageFromFile(&image, L"Skin\\common\\icon\\ico_dlg.png"), 0);
    EXPECT_EQ(image.size(), QSize(16, 16));
    EXPECT_NE(CSUIImageTool::LoadImageFromFile(&image, L"Skin\\common\\icon\\missing.png"), 0);
}

TEST(ImageTool, ComboDropButtonCells)
{
    uitest::App();
    QImage target(40, 40, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    const struct {
        bool hot, pressed;
        int cell;
    } cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 2}, {true, true, 2}};
    for (const auto &c : cases)
        EXPECT_EQ(CSUIImageTool::DrawComboDropBtn(&painter, ui::CRect(0, 0, 20, 20), c.hot, c.pressed), c.cell);
    EXPECT_EQ(CSUIImageTool::DrawComboDropBtn(&painter, ui::CRect(0, 0, 20, 20), true, true, L"Skin\\none.png"), -1);
}

} // namespace

// A skin picture is decoded once and handed out again; a file replaced on
// disk is read anew, a file gone is an error, not the old picture.
TEST(ImageTool, FilePicturesAreKeptUntilTheFileChanges)
{
    uitest::App();
    uitest::OwnSkin skin; // the skin path goes back even when an assertion ends the test

    ASSERT_TRUE(skin.Write(QStringLiteral("strip.png"), QSize(8, 4), QColor(255, 0, 0)));
    QImage first, again;
    ASSERT_EQ(CSUIImageTool::LoadImageFromFile(&first, L"strip.png"), 0);
    ASSERT_EQ(CSUIImageTool::LoadImageFromFile(&again, L"strip.png"), 0);
    EXPECT_EQ(again.size(), QSize(8, 4));
    EXPECT_EQ(again.pixel(0, 0), qRgba(255, 0, 0, 255));
    // A caller drawing on its copy leaves the kept picture alone.
    again.fill(Qt::black);
    QImage third;
    ASSERT_EQ(CSUIImageTool::LoadImageFromFile(&third, L"strip.png"), 0);
    EXPECT_EQ(third.pixel(0, 0), qRgba(255, 0, 0, 255));

    ASSERT_TRUE(skin.Write(QStringLiteral("strip.png"), QSize(6, 6), QColor(0, 0, 255)));
    QImage replaced;
    ASSERT_EQ(CSUIImageTool::LoadImageFromFile(&replaced, L"strip.png"), 0);
    EXPECT_EQ(replaced.size(), QSize(6, 6));
    EXPECT_EQ(replaced.pixel(0, 0), qRgba(0, 0, 255, 255));

    ASSERT_TRUE(QFile::remove(skin.FilePath(QStringLiteral("strip.png"))));
    QImage gone(2, 2, QImage::Format_ARGB32);
    EXPECT_NE(CSUIImageTool::LoadImageFromFile(&gone, L"strip.png"), 0);
    EXPECT_TRUE(gone.isNull());
}
