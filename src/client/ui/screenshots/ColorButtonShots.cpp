// A screenshot of the ribbon colour button's pop-up: the automatic entry on
// top, the colour groups under their labels (theme colours drawn as
// unbroken columns), the document colours and the other entry, taken from
// the X server's screen under Xvfb (build/artifacts/ui/).
#include "UiTestSupport.h"

#include <QCL_SoftwareUI/ColorButtons.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIDialog.h>

#include <QDir>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QImage ColorShotGrab(const QRect &screenRect, QWidget *any)
{
    return any->screen()
        ->grabWindow(0, screenRect.x(), screenRect.y(), screenRect.width(), screenRect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(ColorButtonScreenshots, RibbonPopupWithGroupLabels)
{
    uitest::App();
    CMFCRibbonColorButtonEx::OverrideImageScale(1.0);
    CSUIDialog dlg;
    dlg.setWindowTitle(QStringLiteral("Colours"));
    dlg.resize(260, 120);
    // Theme colours: a row of base colours over a row of lighter shades.
    const std::vector<std::uint32_t> theme{0x7F3F1F, 0x1F7F3F, 0x3F1FBF, 0x1F9FBF, 0x9F3F9F,
                                           0xFFBF9F, 0x9FFFBF, 0xBF9FFF, 0x9FEFFF, 0xEFBFEF};
    const std::vector<std::uint32_t> standard{0x0000C0, 0x0000FF, 0x00C0FF, 0x00FFFF, 0x50D092};
    auto *button = new CMFCRibbonColorButtonEx(930, L"Fill", theme[2], dlg.Client());
    button->setGeometry(20, 20, 70, 40);
    button->AddColorsGroup(L"Theme colours", theme, true);
    button->AddColorsGroup(L"Standard colours", standard, false);
    button->SetDocumentColors(L"Recent colours", {0x2080FF, 0x808080});
    button->EnableAutomaticButton(L"Automatic", 0x000000, true);
    button->EnableOtherButton(L"More colours...");
    dlg.move(100, 60);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    button->OnShowPopupMenu();
    CMFCColorPopupMenuEx *popup = button->Popup();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    CMFCColorBarEx *bar = popup->GetMenuBar();

    std::vector<const CMFCToolBarColorButtonEx *> colours, labels;
    for (const CMFCToolBarColorButtonEx &c : bar->Cells()) {
        if (c.label)
            labels.push_back(&c);
        else if (!c.automatic && !c.separator && !c.other && !c.otherColor)
            colours.push_back(&c);
    }
    ASSERT_EQ(labels.size(), 3u);
    ASSERT_EQ(colours.size(), 17u);
    const QRect area = dlg.frameGeometry().united(popup->frameGeometry());
    const auto onShot = [&](const QRect &r) { return QRect(bar->mapToGlobal(r.topLeft()) - area.topLeft(), r.size()); };
    // Wait until the pop-up is on the screen: a theme cell shows its colour.
    QImage shot;
    const QPoint probe = onShot(colours[3]->rect).center();
    ASSERT_TRUE(uitest::SpinUntil([&] {
        shot = ColorShotGrab(area, &dlg);
        return uitest::Near(shot.pixel(probe), ui::ColorRefToQColor(theme[3]).rgb(), 6);
    }));
    QDir().mkpath(QStringLiteral(PLEXA_ARTIFACT_DIR));
    ASSERT_TRUE(shot.save(QStringLiteral(PLEXA_ARTIFACT_DIR "/ribbon_colour_popup.png")));

    // Each label is a band with its name written on it.
    const QColor band = bar->palette().color(QPalette::Window).darker(112);
    for (const auto *label : labels) {
        const QRect r = onShot(label->rect);
        EXPECT_TRUE(uitest::Near(shot.pixel(r.center().x(), r.top() + 1), band)) << label->text.size();
        EXPECT_GT(uitest::InkPixels(shot, QRect(r.left(), r.top(), r.width() / 2, r.height()), band.rgb()), 15)
            << "the name of the group";
    }
    // A theme column runs unbroken from its base colour into its shade.
    const QRect top = onShot(colours[1]->rect), bottom = onShot(colours[6]->rect);
    EXPECT_TRUE(uitest::Near(shot.pixel(top.center().x(), top.bottom()), ui::ColorRefToQColor(theme[1]).rgb(), 6));
    EXPECT_TRUE(uitest::Near(shot.pixel(bottom.center().x(), bottom.top()), ui::ColorRefToQColor(theme[6]).rgb(), 6));
    // Standard and recent colours in boxes of their own.
    const QRect standardBox = onShot(colours[11]->rect), recentBox = onShot(colours[15]->rect);
    EXPECT_TRUE(uitest::Near(shot.pixel(standardBox.center()), ui::ColorRefToQColor(standard[1]).rgb(), 6));
    EXPECT_TRUE(uitest::Near(shot.pixel(recentBox.center()), ui::ColorRefToQColor(0x2080FF).rgb(), 6));
    popup->close();
    CMFCRibbonColorButtonEx::OverrideImageScale(0);
}
