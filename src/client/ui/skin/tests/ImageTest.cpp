// Loaded images, GIF frame intervals and image description strings.
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/Image.h>

#include "GifWriter.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Makes count solid images whose red is i * 60, so neighbouring frames differ: 0, 60 and 120 for
// three. Keep count at 5 or below, since a sixth frame would ask QColor for a red of 300, past its
// limit of 255.
std::vector<QImage> Frames(int count, int w = 8, int h = 8)
{
    std::vector<QImage> frames;
    for (int i = 0; i < count; ++i) {
        QImage f(w, h, QImage::Format_RGB32);
        f.fill(QColor(i * 60, 100, 200));
        frames.push_back(f);
    }
    return frames;
}

TEST(Images, GifFramesPlayForTheirIntervals)
{
    uitest::App();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("anim.gif"));
    // Delays are written in hundredths of a second and read back in milliseconds. The 8 comes back
    // as 80, but 2 and 4 are expected as 100 and 50 rather than 20 and 40, so very short delays do
    // not follow the times-ten rule.
    ASSERT_TRUE(skinmaker::WriteGif(path, Frames(3), {2, 4, 8}));
    auto info = ui::ImageInfo::LoadImageW(path.toStdWString());
    ASSERT_TRUE(info);
    ASSERT_EQ(info->GetFrameCount(), 3);
    EXPECT_TRUE(info->IsGif());
    EXPECT_EQ(info->GetInterval(0), 100);
    EXPECT_EQ(info->GetInterval(1), 50);
    EXPECT_EQ(info->GetInterval(2), 80);
    // Three frames have the indices 0 to 2; an index past the end has to give 0.
    EXPECT_EQ(info->GetInterval(3), 0);
}

TEST(Images, AlphaOnlyWhenSomePixelIsTransparent)
{
    uitest::App();
    QTemporaryDir dir;
    QImage opaque(4, 4, QImage::Format_ARGB32);
    opaque.fill(qRgba(10, 20, 30, 255));
    const QString a = dir.filePath(QStringLiteral("opaque.png"));
    ASSERT_TRUE(opaque.save(a));
    // The copy shares its pixels until setPixel detaches it, so the two files differ in exactly
    // one pixel.
    QImage one = opaque;
    one.setPixel(2, 2, qRgba(0, 0, 0, 0));
    const QString b = dir.filePath(QStringLiteral("one.png"));
    ASSERT_TRUE(one.save(b));
    EXPECT_FALSE(ui::ImageInfo::LoadImageW(a.toStdWString())->IsAlpha());
    EXPECT_TRUE(ui::ImageInfo::LoadImageW(b.toStdWString())->IsAlpha());
    EXPECT_FALSE(ui::ImageInfo::LoadImageW(dir.filePath(QStringLiteral("none.png")).toStdWString()));
}

TEST(Images, DescriptionStrings)
{
    uitest::App();
    struct Case {
        const wchar_t *text;
        bool adapt;
        const wchar_t *name;
        ui::CRect dest;
        std::uint8_t fade;
        int playCount;
    };
    // A row without a usable dest expects -1 in all four fields. In the adapted rows 144 dpi
    // against the usual 96 turns 16 into 24, unless destscale='false' keeps it at 16. A fade of
    // 300 is cut to 8 bits: 300 - 256 = 44.
    const Case cases[] = {
        {L"Skin\\common\\a.png", false, L"Skin\\common\\a.png", {-1, -1, -1, -1}, 255, -1},
        {L"dest='0,0,16,16' file='a.png'", false, L"a.png", {0, 0, 16, 16}, 255, -1},
        {L"dest='0,0,16,16' file='a.png'", true, L"a.png", {0, 0, 24, 24}, 255, -1},
        {L"destscale='false' dest='0,0,16,16' file='a.png'", true, L"a.png", {0, 0, 16, 16}, 255, -1},
        {L"file='a.png',dest='1,2,3,4'", false, L"a.png", {-1, -1, -1, -1}, 255, -1}, // a comma stops
        {L"file='a.png'  dest='1,2,3,4'", false, L"a.png", {1, 2, 3, 4}, 255, -1},    // two blanks are fine
        {L"file='a.png' fade='300'", false, L"a.png", {-1, -1, -1, -1}, 44, -1},
        {L"file='a.png' playcount='2'", false, L"a.png", {-1, -1, -1, -1}, 255, 2},
        {L"file='a.png' dest='1,2'", false, L"a.png", {1, 2, 0, 0}, 255, -1}, // nothing past the value
        {L"file = 'b.png'", false, L"b.png", {-1, -1, -1, -1}, 255, -1},
    };
    ui::DpiManager *dpi = ui::DpiManager::GetInstance();
    for (const Case &c : cases) {
        // The DpiManager is shared by the whole process, so a scale of 144 would carry over into
        // the next row without this.
        dpi->ResetForTest();
        if (c.adapt) {
            dpi->SetAdaptDPI();
            dpi->SetScale(144);
        }
        ui::ImageAttribute a;
        a.SetImageString(c.text);
        const std::string label = QString::fromWCharArray(c.text).toStdString();
        EXPECT_EQ(a.sImageName, c.name) << label;
        EXPECT_EQ(a.rcDest, c.dest) << label;
        EXPECT_EQ(a.bFade, c.fade) << label;
        EXPECT_EQ(a.nPlayCount, c.playCount) << label;
    }
    dpi->ResetForTest();
}

TEST(Images, PlayCountStopsAfterItsRuns)
{
    uitest::App();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("two.gif"));
    ASSERT_TRUE(skinmaker::WriteGif(path, Frames(2), {10, 10}));
    ui::Image image;
    image.SetImageString(L"playcount='2'");
    image.imageCache = std::shared_ptr<ui::ImageInfo>(ui::ImageInfo::LoadImageW(path.toStdWString()));
    int steps = 0;
    // The bound of 100 ends the loop even if the image never stops; the step count below then
    // fails instead of the test hanging.
    while (image.ContinuePlay() && steps < 100) {
        image.IncrementCurrentFrame();
        ++steps;
    }
    // Two frames times two runs.
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(image.GetCycledCount(), 2);

    image.imageAttribute.nPlayCount = 0; // runs while playing is set
    EXPECT_FALSE(image.ContinuePlay());
    image.SetPlaying(true);
    EXPECT_TRUE(image.ContinuePlay());
}

} // namespace
