// Geometry and painting of the non-client painters.
#include <QCL_SoftwareUI/DrawHelper.h>

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

// Checks the non-client painters through their answers and a few painted pixels, without creating
// a window. The helpers are reached through the one draw manager instance, so dialog and frame
// skins can be compared on the same rectangles. Layout goes in two steps: a window rectangle and a
// style give the caption, and the caption gives the places of buttons and text.
CSUIDialogDrawHelper &Dialog() { return CSUIDrawManager::Instance().Dialog(); }
CSUIFrameWndDrawHelper &Frame() { return CSUIDrawManager::Instance().Frame(); }

TEST(DrawHelper, CaptionNeedsBothCaptionBits)
{
    uitest::App();
    const ui::CRect window(0, 0, 300, 200);
    ui::CRect caption;
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so one bit alone must give a null
    // rectangle.
    for (std::uint32_t style : {ui::WS_BORDER, ui::WS_DLGFRAME, 0u}) {
        Dialog().GetCaptionRect(caption, window, style);
        EXPECT_TRUE(caption.IsRectNull()) << style;
    }
    Dialog().GetCaptionRect(caption, window, ui::WS_CAPTION);
    EXPECT_EQ(caption, ui::CRect(0, 0, 300, 35));
    Frame().GetCaptionRect(caption, window, ui::WS_CAPTION);
    EXPECT_EQ(caption, ui::CRect(0, 0, 300, 38));
}

TEST(DrawHelper, ButtonPlacesFromTheRight)
{
    uitest::App();
    const int W = 300;
    // The same 35-pixel caption goes to both helpers, so differences in the results come from the
    // skin and not from the input.
    const ui::CRect caption(0, 0, W, 35);
    struct Case {
        CSUIWndDrawHelpBase *helper;
        unsigned id;
        ui::CRect expected;
    };
    // Measured from the right edge: with W = 300, close spans 270 to 296, maximise and restore
    // share 244 to 270, and minimise spans 218 to 244. An unknown id gives an empty rectangle at
    // (296, 4).
    const Case cases[] = {
        {&Dialog(), ui::SC_CLOSE, {W - 30, 4, W - 4, 30}},
        {&Dialog(), ui::SC_MAXIMIZE, {W - 56, 4, W - 30, 30}},
        {&Dialog(), ui::SC_RESTORE, {W - 56, 4, W - 30, 30}},
        // A missing maximise button leaves its gap: minimise one 26-pixel gap further left.
        {&Dialog(), ui::SC_MINIMIZE, {W - 82, 4, W - 56, 30}},
        {&Dialog(), ui::kBtnSettings, {W - 82, 4, W - 82, 4}}, // zero size with the dialog skin
        {&Frame(), ui::kBtnSettings, {W - 108, 4, W - 82, 30}},
        {&Frame(), ui::kBtnLogo, {4, 9, 20, 25}},
        {&Dialog(), 4711, {W - 4, 4, W - 4, 4}},
    };
    for (const Case &c : cases) {
        ui::CRect r;
        c.helper->GetSysButtonRect(r, caption, c.id);
        EXPECT_EQ(r, c.expected) << c.id;
    }
}

TEST(DrawHelper, StripCellsOfTheCaptionButtons)
{
    uitest::App();
    // Close and maximise use the state as the cell, restore uses 3 + state, so state 2 gives cell
    // 5. Ids without a cell in the strip answer -1.
    const struct {
        unsigned id;
        int state, cell;
    } cases[] = {{ui::SC_CLOSE, 0, 0},   {ui::SC_CLOSE, 2, 2},   {ui::SC_MAXIMIZE, 1, 1},
                 {ui::SC_RESTORE, 0, 3}, {ui::SC_RESTORE, 1, 4}, {ui::SC_RESTORE, 2, 5},
                 {ui::kBtnSettings, 0, -1}, {4711, 0, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(Dialog().GetSysButtonCell(c.id, c.state), c.cell) << c.id << "/" << c.state;
}

TEST(DrawHelper, CaptionTextStartsAfterTheIcon)
{
    uitest::App();
    const ui::CRect caption(0, 0, 300, 35);
    // Without an icon the text still starts at 26. Doubling the icon from 16 to 32 moves it only
    // from 36 to 41, so the offset does not grow by the full icon width.
    EXPECT_EQ(Dialog().GetCaptionTextRect(caption, QSize(), false).left, 26);
    EXPECT_EQ(Dialog().GetCaptionTextRect(caption, QSize(16, 16), false).left, 36);
    EXPECT_EQ(Dialog().GetCaptionTextRect(caption, QSize(32, 32), false).left, 41);
}

TEST(DrawHelper, LowWindowGetsOnlyItsBackground)
{
    uitest::App();
    QImage image(100, 20, QImage::Format_RGB32);
    // White marks what was not painted. The picture is 20 high, lower than the 35-pixel caption.
    image.fill(Qt::white);
    QPainter painter(&image);
    EXPECT_FALSE(Dialog().DrawFrame(&painter, ui::CRect(0, 0, 100, 20), true));
    Dialog().DrawNonClient(&painter, ui::WS_CAPTION, 0, nullptr, ui::CRect(0, 0, 100, 20), L"", false, {}, true,
                           ui::kNoColor);
    // Ended before the pixels are read, so that the drawing has reached the image.
    painter.end();
    EXPECT_EQ(image.pixel(50, 10), qRgb(52, 52, 52));
    EXPECT_EQ(image.pixel(0, 0), qRgb(52, 52, 52));

    QImage tall(100, 80, QImage::Format_RGB32);
    // Declared after the image, so it is destroyed first; a painter must not outlive its device.
    QPainter p2(&tall);
    EXPECT_TRUE(Dialog().DrawFrame(&p2, ui::CRect(0, 0, 100, 80), true));
}

} // namespace
