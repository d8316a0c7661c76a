// The box panel, the image control with its GIF animation, and the memory DC.
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIBox.h>
#include <QCL_SoftwareUI/SUIImage.h>
#include <QCL_SoftwareUI/SUIMemDC.h>

#include "GifWriter.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Draws the box panel, the memory DC and the image control off screen and checks single pixels and
// the animation's state. Border pixels are compared with a tolerance of 40 instead of exactly. The
// GIF tests first point the skin path at a temporary folder, write a file there, create a control
// on it and grab it, which draws it, before they read the timer and frame index. The order
// matters, as the control finds its file through the skin path.
bool IsBorder(const QImage &shot, int x, int y)
{
    return uitest::Near(shot.pixel(x, y), ui::GlobalManager::GetTextColor(L"clr_border_3"), 40);
}

TEST(Box, EmptyTitleDrawsAClosedRoundedRectangle)
{
    uitest::App();
    QWidget owner;
    owner.setStyleSheet(QStringLiteral("background: black"));
    auto *box = new CSUIBox(&owner);
    box->CreateBox(QRect(0, 0, 200, 100), &owner, 1, L"", ui::WS_CHILD | ui::WS_VISIBLE);
    const QImage shot = box->grab().toImage();
    // The drawn area is the client rectangle less the border width (2).
    EXPECT_TRUE(IsBorder(shot, 100, 0));
    // The drawn height is 100 - 2 = 98, so the bottom line is row 97; likewise 200 - 2 = 198 puts
    // the right line at column 197.
    EXPECT_TRUE(IsBorder(shot, 100, 97));
    EXPECT_TRUE(IsBorder(shot, 0, 50));
    EXPECT_TRUE(IsBorder(shot, 197, 50));
}

TEST(Box, TitleBreaksTheBorderLine)
{
    uitest::App();
    QWidget owner;
    auto *box = new CSUIBox(&owner);
    box->CreateBox(QRect(0, 0, 240, 120), &owner, 1, L"Title", ui::WS_CHILD | ui::WS_VISIBLE);
    QImage shot = box->grab().toImage();
    const ui::CRect t = box->TextRect();
    EXPECT_EQ(t.left, 8);
    EXPECT_EQ(t.top, 0);
    // The title starts at 0 and the top line runs through its middle, hence half its height.
    const int line = t.Height() / 2;
    EXPECT_TRUE(IsBorder(shot, t.left - 3 - 2, line));   // the line runs up to 3 pixels left of the title
    EXPECT_FALSE(IsBorder(shot, t.right + 8, line));     // a gap of 10 right of it
    EXPECT_TRUE(IsBorder(shot, t.right + 10 + 2, line));

    // The first shot still holds the old layout, so the box is grabbed again after the move.
    box->SetTextPosType(CSUIBox::BoxTextBottomCenter);
    shot = box->grab().toImage();
    const ui::CRect b = box->TextRect();
    // The drawn height is 118; the title's lower edge rests on it, and the line again runs through
    // the title's middle.
    const int H = 120 - 2;
    EXPECT_EQ(b.top, H - b.Height());
    EXPECT_TRUE(IsBorder(shot, 10, H - b.Height() / 2)); // the bottom line moved up by half the text
}

TEST(MemDC, BufferOriginIsTheRectanglesCorner)
{
    uitest::App();
    QImage target(200, 100, QImage::Format_ARGB32_Premultiplied);
    // Starts fully transparent, so that an alpha of 0 at the end proves a pixel was not touched.
    target.fill(0);
    {
        // The scope destroys mem before painter, and both before target is read.
        QPainter painter(&target);
        CSUIMemDC mem(painter, ui::CRect(10, 20, 110, 70));
        EXPECT_EQ(mem.IsMemDC(), 1);
        mem.GetDC().fillRect(QRect(0, 0, 1, 1), Qt::red);
        // The rectangle is 100 by 50, so (99, 49) is the buffer's last pixel and lands on (10 +
        // 99, 20 + 49) = (109, 69).
        mem.GetDC().fillRect(QRect(99, 49, 1, 1), Qt::blue);
    }
    EXPECT_EQ(target.pixel(10, 20), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(109, 69), qRgb(0, 0, 255));
    EXPECT_EQ(qAlpha(target.pixel(9, 19)), 0);
}

// Writes GIFs into a temporary skin folder for the image control.
struct GifSkin {
    QTemporaryDir dir;
    // Read by the initializer before the constructor's body changes the path. The destructor puts
    // it back before dir removes the folder, so later tests find their usual skin.
    std::wstring old = ui::GlobalManager::GetSkinPath();
    GifSkin() { ui::GlobalManager::SetSkinPath(dir.path().toStdWString()); }
    ~GifSkin() { ui::GlobalManager::SetSkinPath(old); }
    // Frames differ by 40 in red, which keeps the colour valid for up to 7 frames (6 * 40 = 240).
    // A failed ASSERT leaves only this function, not the calling test.
    void Write(const char *name, int frames, int delay)
    {
        std::vector<QImage> images;
        for (int i = 0; i < frames; ++i) {
            QImage f(8, 8, QImage::Format_RGB32);
            f.fill(QColor(i * 40, 0, 0));
            images.push_back(f);
        }
        ASSERT_TRUE(skinmaker::WriteGif(dir.filePath(QLatin1String(name)), images, std::vector<int>(frames, delay)));
    }
};

TEST(ImageControl, GifIntervalsFollowTheDelayRule)
{
    uitest::App();
    GifSkin skin;
    QWidget owner;
    owner.resize(100, 100);
    owner.show();
    // GIF delays count hundredths of a second. 7 gives the plain 70 ms, 4 is raised from 40 to 50,
    // and 2 becomes 100 instead of 20.
    const struct {
        int delay, interval;
    } cases[] = {{2, 100}, {4, 50}, {7, 70}};
    for (const auto &c : cases) {
        const std::string name = "d" + std::to_string(c.delay) + ".gif";
        skin.Write(name.c_str(), 3, c.delay);
        auto *image = new CSUIImage(&owner);
        image->CreateImgCtrl(QRect(0, 0, 8, 8), &owner, 1, L"", ui::WS_CHILD | ui::WS_VISIBLE);
        image->SetBkImage(QString::fromStdString(name).toStdWString());
        image->grab();
        EXPECT_TRUE(image->IsTimerActive()) << c.delay;
        EXPECT_EQ(image->TimerInterval(), c.interval) << c.delay;
        delete image; // a playing control goes at once
    }
}

TEST(ImageControl, PlayCountStopsOnTheLastFrame)
{
    uitest::App();
    GifSkin skin;
    skin.Write("three.gif", 3, 10);
    QWidget owner;
    auto *image = new CSUIImage(&owner);
    // The caption can hold attributes instead of a bare file name; here it also limits the playing
    // to two rounds.
    image->CreateImgCtrl(QRect(0, 0, 8, 8), &owner, 1, L"file='three.gif' playcount='2'", ui::WS_CHILD | ui::WS_VISIBLE);
    image->grab();
    ASSERT_TRUE(image->GetImage().IsPlaying());
    int ticks = 0;
    // Ticks are made by hand, without the event loop, so the count is exact; the limit of 50 ends
    // the loop if playing never stops.
    while (image->IsTimerActive() && ticks < 50) {
        image->GifPlay();
        ++ticks;
    }
    // 3 frames times 2 rounds. The control then rests on index 2, the last frame, and does not
    // return to 0.
    EXPECT_EQ(ticks, 6);
    EXPECT_FALSE(image->GetImage().IsPlaying());
    EXPECT_EQ(image->GetImage().GetCurrentFrameIndex(), 2);
    EXPECT_FALSE(image->IsPlayRequested());
}

TEST(ImageControl, SingleFrameNeverStartsATimer)
{
    uitest::App();
    QWidget owner;
    auto *image = new CSUIImage(&owner);
    image->CreateImgCtrl(QRect(0, 0, 34, 34), &owner, 1, L"Skin\\common\\icon\\ico_warn.png", ui::WS_CHILD | ui::WS_VISIBLE);
    image->grab();
    EXPECT_TRUE(image->GetImage().IsValid());
    EXPECT_FALSE(image->IsTimerActive());
    // Even an explicit start with a play count must not start the timer, as one frame leaves
    // nothing to advance to.
    image->StartGifPlayForUI(GifStopFirstFrame, 3);
    EXPECT_FALSE(image->IsTimerActive());
}

TEST(ImageControl, TimerAdvancesFramesOnTheUiThread)
{
    uitest::App();
    GifSkin skin;
    skin.Write("run.gif", 3, 5);
    QWidget owner;
    auto *image = new CSUIImage(&owner);
    image->CreateImgCtrl(QRect(0, 0, 8, 8), &owner, 1, L"run.gif", ui::WS_CHILD | ui::WS_VISIBLE);
    owner.show();
    image->grab();
    // Wait for the event (a frame change), not for a time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return image->GetImage().GetCurrentFrameIndex() != 0; }, 5000));
    // Whichever frame was reached, this way of stopping rewinds to frame 0.
    image->StopGifPlayForUI(GifStopFirstFrame);
    EXPECT_FALSE(image->IsTimerActive());
    EXPECT_EQ(image->GetImage().GetCurrentFrameIndex(), 0);
}

} // namespace
