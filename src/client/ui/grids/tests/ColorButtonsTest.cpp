// The colour buttons and the text dialog: notifications, the automatic
// colour, ribbon buttons of one command kept in step, tooltips, layout.
#include "UiTestSupport.h"

#include <QCL_SoftwareUI/ColorButtons.h>
#include <QCL_SoftwareUI/SUITextDlg.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ColorButtonsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner.resize(300, 200);
        owner.show();
    }
    bool appReady = (uitest::App(), true);
    uitest::MessageOwner owner;
};

} // namespace

TEST_F(ColorButtonsTest, UpdateColorAlwaysSendsTheCommandSetColorNever)
{
    auto *button = new CMFCColorButtonEx(&owner);
    ui::SetCtrlId(button, 42);
    button->setGeometry(10, 10, 100, 24);
    button->show();
    button->SetColor(0x0000FF);
    EXPECT_EQ(owner.Count(ui::WM_COMMAND), 0);
    button->UpdateColor(0x0000FF); // unchanged: still sent
    button->UpdateColor(0x00FF00);
    ASSERT_EQ(owner.Count(ui::WM_COMMAND), 2);
    EXPECT_EQ(owner.messages.back().wParam, 42u);
    EXPECT_EQ(button->GetColor(), 0x00FF00u);
    // A click takes the focus and changes nothing else.
    QApplication::setActiveWindow(&owner);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), button);
    EXPECT_EQ(button->GetColor(), 0x00FF00u);
    EXPECT_EQ(owner.Count(ui::WM_COMMAND), 2);
}

TEST_F(ColorButtonsTest, MinusOneShowsTheAutomaticColour)
{
    CMFCColorButtonEx button(&owner);
    button.setGeometry(0, 0, 120, 24);
    button.EnableAutomaticButton(nullptr, 0x0000FF, false);
    button.SetColor(CMFCColorButtonEx::kAutomatic);
    EXPECT_EQ(button.ShownColor(), 0x0000FFu);
    const QRect whole = button.ColorArea();
    button.EnableAutomaticButton(L"Automatic", 0x0000FF, false); // the third argument changes nothing
    EXPECT_EQ(button.AutomaticText(), L"Automatic");
    EXPECT_LT(button.ColorArea().width(), whole.width()); // a square beside the text
    QImage image(button.size(), QImage::Format_ARGB32);
    button.render(&image);
    const QPoint inside = button.ColorArea().center();
    EXPECT_TRUE(uitest::Near(image.pixel(inside), qRgb(255, 0, 0))); // 0x0000FF is red
    // A list-less document colour set with a label changes nothing.
    const std::list<std::uint32_t> docs{1, 2};
    button.SetDocumentColors(L"Document", &docs);
#ifdef NDEBUG
    button.SetDocumentColors(L"Document", nullptr);
#endif
    EXPECT_EQ(button.DocumentColors().size(), 2u);
}

TEST_F(ColorButtonsTest, RibbonButtonsOfOneCommandStayInStep)
{
    CMFCRibbonColorButtonEx a(500, L"Fill", 0x000000, &owner), b(500, L"Fill", 0x000000, &owner),
        other(501, L"Line", 0x000000, &owner);
    a.UpdateColor(0x123456);
    EXPECT_EQ(b.GetColor(), 0x123456u);
    EXPECT_EQ(other.GetColor(), 0u);
    b.UpdateColor(CMFCRibbonColorButtonEx::kAutomatic);
    EXPECT_EQ(a.GetColor(), CMFCRibbonColorButtonEx::kAutomatic);

    a.EnableAutomaticButton(L"&Automatic", 0, true, nullptr, true, false);
    EXPECT_EQ(a.AutomaticToolTip(), L"Automatic");
    a.EnableAutomaticButton(L"Auto", 0, true, L"&Pick && go");
    EXPECT_EQ(a.AutomaticToolTip(), L"Pick  go");
    EXPECT_TRUE(a.IsAutomaticOnTop());
    a.EnableOtherButton(L"&More colours...");
    EXPECT_EQ(a.OtherToolTip(), L"More colours...");

    EXPECT_EQ(a.Colors().size(), 20u);
    a.AddColorsGroup(L"Theme", {1, 2, 3}, true);
    a.AddColorsGroup(L"Standard", {4}, false);
    EXPECT_EQ(a.Colors(), (std::vector<std::uint32_t>{1, 2, 3, 4}));
    a.SetDocumentColors(L"Document", {9});
    EXPECT_EQ(a.GetColorByIndex(3), 4u);
    EXPECT_EQ(a.GetColorByIndex(4), 9u);
    EXPECT_EQ(a.GetColorByIndex(5), CMFCRibbonColorButtonEx::kAutomatic);
    a.NotifyHighlightListItem(1);
    EXPECT_EQ(a.GetHighlightedColor(), 2u);

    EXPECT_EQ(CMFCRibbonColorButtonEx::GetIconToolTip(0x00FF8040), L"Hex={40,80,FF}");
    CMFCRibbonColorButtonEx::SetColorName(0x00FF8040, L"Sky");
    EXPECT_EQ(CMFCRibbonColorButtonEx::GetIconToolTip(0x00FF8040), L"Sky");

    // A choice in the pop-up reaches every button of the command and the window.
    a.OnShowPopupMenu();
    ASSERT_NE(a.Popup(), nullptr);
    ASSERT_NE(a.AutomaticEntry(), nullptr);
    EXPECT_TRUE(a.AutomaticEntry()->m_bSelected);
    CMFCColorBarEx *bar = a.Popup()->GetMenuBar();
    int cell = -1;
    for (int i = 0; i < static_cast<int>(bar->Cells().size()); ++i)
        if (bar->Cells()[static_cast<std::size_t>(i)].color == 3 && !bar->Cells()[static_cast<std::size_t>(i)].automatic)
            cell = i;
    ASSERT_GE(cell, 0);
    bar->OnSendCommand(cell);
    EXPECT_EQ(a.GetColor(), 3u);
    EXPECT_EQ(b.GetColor(), 3u);
    EXPECT_EQ(owner.Count(ui::WM_COMMAND), 1);
    EXPECT_EQ(owner.messages.back().wParam, 500u);
}

TEST_F(ColorButtonsTest, TheTextDialogGrowsItsFieldAndMovesOk)
{
    CSUITextDlg dlg(L"first\r\nsecond");
    dlg.show();
    dlg.resize(500, 300);
    const QRect field = dlg.Field()->geometry(), ok = dlg.OkButton()->geometry();
    dlg.resize(600, 350);
    EXPECT_EQ(dlg.Field()->geometry().size(), field.size() + QSize(100, 50));
    EXPECT_EQ(dlg.Field()->geometry().topLeft(), field.topLeft());
    EXPECT_EQ(dlg.OkButton()->geometry(), ok.translated(100, 50));
    EXPECT_EQ(dlg.windowTitle(), QString("XML"));
    EXPECT_TRUE(dlg.Field()->isReadOnly());
    EXPECT_EQ(dlg.Field()->document()->blockCount(), 2);
}

TEST_F(ColorButtonsTest, PalettesSizesAndCopiesOfTheColourButtons)
{
    const std::vector<std::uint32_t> palette{0x000001, 0x000002, 0x000003};
    std::vector<std::uint32_t> defaults;
    CMFCColorBarEx::InitColors(nullptr, defaults);
    ASSERT_EQ(defaults.size(), 20u);

    CMFCColorButtonEx button(&owner);
    button.SetPalette(&palette);
    EXPECT_EQ(button.Colors(), palette);
    button.SetPalette(nullptr);
    EXPECT_EQ(button.Colors(), defaults);
    button.resize(10, 10);
    const int arrow = button.style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, &button);
    const QSize wide(button.sizeHint().width() + arrow, button.sizeHint().height());
    EXPECT_EQ(button.SizeToContent(true), wide);
    EXPECT_EQ(button.size(), QSize(10, 10)); // only computed
    button.move(7, 9);
    EXPECT_EQ(button.SizeToContent(), wide);
    EXPECT_EQ(button.geometry(), QRect(QPoint(7, 9), wide)); // sized, not moved

    // Box sizes scale to the nearest pixel on a display scaled other than 1.
    struct Case {
        double scale;
        QSize given, stored;
    } cases[] = {{1.0, {22, 22}, {22, 22}}, {1.5, {22, 22}, {33, 33}}, {1.5, {15, 16}, {23, 24}},
                 {1.25, {22, 22}, {28, 28}}};
    CMFCRibbonColorButtonEx ribbon(901, L"Fill", 0x0000FF, &owner);
    for (const Case &c : cases) {
        CMFCRibbonColorButtonEx::OverrideImageScale(c.scale);
        ribbon.SetColorBoxSize(c.given);
        EXPECT_EQ(ribbon.GetColorBoxSize(), c.stored) << c.scale;
        EXPECT_EQ(ribbon.GetIconSize(), c.stored) << c.scale;
    }
    CMFCRibbonColorButtonEx::OverrideImageScale(1.0);
    ribbon.SetPalette(&palette);
    EXPECT_EQ(ribbon.Colors(), palette);
    EXPECT_EQ(ribbon.GetColorBoxSize(), QSize(16, 16));
    ribbon.SetPalette(nullptr);
    EXPECT_EQ(ribbon.Colors(), defaults);
    // Once groups were added the palette no longer applies; a column range
    // makes the icons 3 pixels lower.
    ribbon.AddColorsGroup(L"Theme", {0x111111, 0x222222}, true);
    ribbon.SetPalette(&palette);
    EXPECT_EQ(ribbon.Colors(), (std::vector<std::uint32_t>{0x111111, 0x222222}));
    EXPECT_EQ(ribbon.GetIconSize(), QSize(16, 13));

    ribbon.EnableAutomaticButton(L"&Auto", 0x00FF00, true, nullptr, false, true);
    ribbon.EnableOtherButton(L"More", L"More colours");
    ribbon.SetDocumentColors(L"Document", {0x333333});
    CMFCRibbonColorButtonEx copy(902, L"Copy", 0, &owner);
    copy.CopyFrom(ribbon);
    EXPECT_EQ(copy.GetColor(), 0x0000FFu);
    EXPECT_EQ(copy.GetAutomaticColor(), 0x00FF00u);
    EXPECT_EQ(copy.Colors(), ribbon.Colors());
    EXPECT_EQ(copy.ColumnRanges(), ribbon.ColumnRanges());
    EXPECT_EQ(copy.GetColorByIndex(2), 0x333333u);
    EXPECT_FALSE(copy.IsAutomaticOnTop());
    EXPECT_EQ(copy.AutomaticToolTip(), L"Auto");
    EXPECT_EQ(copy.OtherToolTip(), L"More colours");
    EXPECT_EQ(copy.GetColorBoxSize(), QSize(16, 16));
    EXPECT_EQ(copy.GetIconSize(), QSize(16, 13));
    EXPECT_EQ(copy.GetID(), 902u); // the command stays its own
    CMFCRibbonColorButtonEx::OverrideImageScale(0);
}

TEST_F(ColorButtonsTest, TheRibbonButtonTellsAccessibilityItsColour)
{
    CMFCRibbonColorButtonEx first(903, L"Font colour", 0x0080FF, &owner);
    CMFCRibbonColorButtonEx second(903, L"Font colour 2", 0, &owner);
    EXPECT_EQ(first.accessibleName(), QStringLiteral("Font colour"));
    EXPECT_EQ(first.accessibleDescription(), QStringLiteral("RGB(255, 128, 0)"));
    first.UpdateColor(0x030201);
    EXPECT_EQ(first.accessibleDescription(), QStringLiteral("RGB(1, 2, 3)"));
    EXPECT_EQ(second.accessibleDescription(), QStringLiteral("RGB(1, 2, 3)")); // the button in step too
    second.SetColor(0x000010);
    EXPECT_EQ(second.accessibleDescription(), QStringLiteral("RGB(16, 0, 0)"));
}
