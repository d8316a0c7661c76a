// The colour buttons and the text dialog: notifications, the automatic
// colour, ribbon buttons of one command kept in step, tooltips, layout, the
// ribbon pop-up's groups and column ranges.
#include "ColorNames.h"
#include "UiTestSupport.h"

#include <QCL_SoftwareUI/ColorButtons.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUITextDlg.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The fixture holds a window that records the messages sent to it, so a test can count the
// WM_COMMAND notifications of its buttons and read the control id from the last one. Members are
// built top to bottom and destroyed bottom to top: the application exists before the owner widget,
// and the colour names are cleared after that widget is gone.
class ColorButtonsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner.resize(300, 200);
        owner.show();
    }
    // Names given here go through the member, whose destructor clears them; a direct
    // CMFCColorBarEx::SetColorName would carry over into the next test.
    void NameColor(std::uint32_t color, const std::wstring &name) { names.Name(color, name); }
    uitest::ColorNames names;
    // The comma expression calls App() and stores true, so the member exists for its initializer
    // alone. It must stay above owner, because a QWidget cannot be built before the application
    // object.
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
    // One command comes from the repeated 0x0000FF and one from 0x00FF00. SetColor changed the
    // colour earlier without adding to the count.
    ASSERT_EQ(owner.Count(ui::WM_COMMAND), 2);
    EXPECT_EQ(owner.messages.back().wParam, 42u);
    EXPECT_EQ(button->GetColor(), 0x00FF00u);
    // A click takes the focus and changes nothing else.
    QApplication::setActiveWindow(&owner);
    // The owner was made the active window first because QApplication::focusWidget() reports focus
    // only inside the active window.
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
    // kAutomatic is a marker rather than a colour to paint: ShownColor() replaces it with the
    // automatic colour passed to EnableAutomaticButton.
    EXPECT_EQ(button.ShownColor(), 0x0000FFu);
    // With a null label there is no text to make room for, so this area is the yardstick for the
    // narrower one measured once "Automatic" is set.
    const QRect whole = button.ColorArea();
    button.EnableAutomaticButton(L"Automatic", 0x0000FF, false); // the third argument changes nothing
    EXPECT_EQ(button.AutomaticText(), L"Automatic");
    EXPECT_LT(button.ColorArea().width(), whole.width()); // a square beside the text
    QImage image(button.size(), QImage::Format_ARGB32);
    button.render(&image);
    const QPoint inside = button.ColorArea().center();
    // Colours are stored with red in the lowest byte and blue in the third, the reverse of qRgb's
    // order, so 0x0000FF has to be compared with qRgb(255, 0, 0).
    EXPECT_TRUE(uitest::Near(image.pixel(inside), qRgb(255, 0, 0))); // 0x0000FF is red
    // A list-less document colour set with a label changes nothing.
    const std::list<std::uint32_t> docs{1, 2};
    button.SetDocumentColors(L"Document", &docs);
#ifdef NDEBUG
    // The null list is passed only in builds that define NDEBUG. In either build the size checked
    // below is that of the first list, {1, 2}.
    button.SetDocumentColors(L"Document", nullptr);
#endif
    EXPECT_EQ(button.DocumentColors().size(), 2u);
}

TEST_F(ColorButtonsTest, RibbonButtonsOfOneCommandStayInStep)
{
    // The command id is what ties buttons together: a and b share 500 and follow each other in
    // both directions, while 501 keeps its colour although it has the same owner.
    CMFCRibbonColorButtonEx a(500, L"Fill", 0x000000, &owner), b(500, L"Fill", 0x000000, &owner),
        other(501, L"Line", 0x000000, &owner);
    a.UpdateColor(0x123456);
    EXPECT_EQ(b.GetColor(), 0x123456u);
    EXPECT_EQ(other.GetColor(), 0u);
    b.UpdateColor(CMFCRibbonColorButtonEx::kAutomatic);
    EXPECT_EQ(a.GetColor(), CMFCRibbonColorButtonEx::kAutomatic);

    // The null fourth argument means no tooltip is given, so it is taken from the label with the
    // ampersand removed.
    a.EnableAutomaticButton(L"&Automatic", 0, true, nullptr, true, false);
    EXPECT_EQ(a.AutomaticToolTip(), L"Automatic");
    a.EnableAutomaticButton(L"Auto", 0, true, L"&Pick && go");
    // Each ampersand is dropped, a doubled one included, so "&Pick && go" keeps the two spaces
    // that stood around "&&" and shows no literal ampersand.
    EXPECT_EQ(a.AutomaticToolTip(), L"Pick  go");
    // The call just above leaves out the fifth argument, which decides whether the automatic entry
    // stands on top; left out, it counts as true.
    EXPECT_TRUE(a.IsAutomaticOnTop());
    a.EnableOtherButton(L"&More colours...");
    EXPECT_EQ(a.OtherToolTip(), L"More colours...");

    EXPECT_EQ(a.Colors().size(), 20u);
    a.AddColorsGroup(L"Theme", {1, 2, 3}, true);
    a.AddColorsGroup(L"Standard", {4}, false);
    // The first group replaces the twenty default colours instead of joining them, and later
    // groups are appended in the order of the calls.
    EXPECT_EQ(a.Colors(), (std::vector<std::uint32_t>{1, 2, 3, 4}));
    a.SetDocumentColors(L"Document", {9});
    // The index runs through the groups first and then the document colours: 0 to 3 give 1, 2, 3,
    // 4 and index 4 gives 9. Index 5 is past the end and yields kAutomatic instead of failing.
    EXPECT_EQ(a.GetColorByIndex(3), 4u);
    EXPECT_EQ(a.GetColorByIndex(4), 9u);
    EXPECT_EQ(a.GetColorByIndex(5), CMFCRibbonColorButtonEx::kAutomatic);
    // The highlighted index counts from zero over the same colours, so 1 means the second one,
    // whose value is 2.
    a.NotifyHighlightListItem(1);
    EXPECT_EQ(a.GetHighlightedColor(), 2u);

    // The text lists red, green, blue in hex. Red is the low byte, so 0x00FF8040 reads 40, 80, FF,
    // the reverse of how the literal is written. A name, once given, replaces the hex form.
    EXPECT_EQ(CMFCRibbonColorButtonEx::GetIconToolTip(0x00FF8040), L"Hex={40,80,FF}");
    NameColor(0x00FF8040, L"Sky");
    EXPECT_EQ(CMFCRibbonColorButtonEx::GetIconToolTip(0x00FF8040), L"Sky");

    // A choice in the pop-up reaches every button of the command and the window.
    a.OnShowPopupMenu();
    ASSERT_NE(a.Popup(), nullptr);
    ASSERT_NE(a.AutomaticEntry(), nullptr);
    // The entry is marked because b.UpdateColor(kAutomatic) above also set a, and the pop-up takes
    // its selection from the button's current colour.
    EXPECT_TRUE(a.AutomaticEntry()->m_bSelected);
    CMFCColorBarEx *bar = a.Popup()->GetMenuBar();
    int cell = -1;
    // OnSendCommand takes a position in Cells(), which also holds labels and the automatic entry,
    // so the cell is searched by colour rather than computed from the palette index. The value
    // stays -1 when nothing matches.
    for (int i = 0; i < static_cast<int>(bar->Cells().size()); ++i)
        if (bar->Cells()[static_cast<std::size_t>(i)].color == 3 && !bar->Cells()[static_cast<std::size_t>(i)].automatic)
            cell = i;
    ASSERT_GE(cell, 0);
    bar->OnSendCommand(cell);
    EXPECT_EQ(a.GetColor(), 3u);
    EXPECT_EQ(b.GetColor(), 3u);
    // The count covers the whole test, so the earlier UpdateColor calls and this choice together
    // make one command. A CMFCColorButtonEx, by contrast, sends one for each UpdateColor.
    EXPECT_EQ(owner.Count(ui::WM_COMMAND), 1);
    EXPECT_EQ(owner.messages.back().wParam, 500u);
}

TEST_F(ColorButtonsTest, TheTextDialogGrowsItsFieldAndMovesOk)
{
    CSUITextDlg dlg(L"first\r\nsecond");
    dlg.show();
    dlg.resize(500, 300);
    // The geometry is read after the first resize, so the checks below measure only the change
    // from 500 by 300 to 600 by 350, whatever the dialog's initial layout.
    const QRect field = dlg.Field()->geometry(), ok = dlg.OkButton()->geometry();
    dlg.resize(600, 350);
    EXPECT_EQ(dlg.Field()->geometry().size(), field.size() + QSize(100, 50));
    EXPECT_EQ(dlg.Field()->geometry().topLeft(), field.topLeft());
    // The button moves by the full growth and keeps its size, while the field keeps its corner and
    // grows by the same amount, so the space between the two stays constant.
    EXPECT_EQ(dlg.OkButton()->geometry(), ok.translated(100, 50));
    EXPECT_EQ(dlg.windowTitle(), QString("XML"));
    EXPECT_TRUE(dlg.Field()->isReadOnly());
    // The "\r\n" counts as a single line break: two blocks, not three.
    EXPECT_EQ(dlg.Field()->document()->blockCount(), 2);
}

TEST_F(ColorButtonsTest, PalettesSizesAndCopiesOfTheColourButtons)
{
    const std::vector<std::uint32_t> palette{0x000001, 0x000002, 0x000003};
    std::vector<std::uint32_t> defaults;
    // InitColors with no palette fills the vector with the twenty default colours, which later
    // serve as the expected result whenever SetPalette(nullptr) goes back to them.
    CMFCColorBarEx::InitColors(nullptr, defaults);
    ASSERT_EQ(defaults.size(), 20u);

    CMFCColorButtonEx button(&owner);
    button.SetPalette(&palette);
    EXPECT_EQ(button.Colors(), palette);
    button.SetPalette(nullptr);
    EXPECT_EQ(button.Colors(), defaults);
    button.resize(10, 10);
    // The arrow's width comes from the button's own style, because it differs between styles and a
    // fixed number would tie the test to one of them.
    const int arrow = button.style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, &button);
    const QSize wide(button.sizeHint().width() + arrow, button.sizeHint().height());
    // With true the size is only returned and the button stays 10 by 10. Without the argument the
    // same size is returned and also applied, with the top left corner left at 7, 9.
    EXPECT_EQ(button.SizeToContent(true), wide);
    EXPECT_EQ(button.size(), QSize(10, 10)); // only computed
    button.move(7, 9);
    EXPECT_EQ(button.SizeToContent(), wide);
    EXPECT_EQ(button.geometry(), QRect(QPoint(7, 9), wide)); // sized, not moved

    // Box sizes scale to the nearest pixel on a display scaled other than 1.
    struct Case {
        double scale;
        // Halves round up: 15 * 1.5 = 22.5 is stored as 23, and 22 * 1.25 = 27.5 as 28. Without a
        // column range the icon size equals the stored box size.
        QSize given, stored;
    } cases[] = {{1.0, {22, 22}, {22, 22}}, {1.5, {22, 22}, {33, 33}}, {1.5, {15, 16}, {23, 24}},
                 {1.25, {22, 22}, {28, 28}}};
    CMFCRibbonColorButtonEx ribbon(901, L"Fill", 0x0000FF, &owner);
    for (const Case &c : cases) {
        // The scale is set by a static call, so it holds for every ribbon colour button and
        // outlasts this one. That is why the test calls it again with 0 at its end.
        CMFCRibbonColorButtonEx::OverrideImageScale(c.scale);
        ribbon.SetColorBoxSize(c.given);
        EXPECT_EQ(ribbon.GetColorBoxSize(), c.stored) << c.scale;
        EXPECT_EQ(ribbon.GetIconSize(), c.stored) << c.scale;
    }
    CMFCRibbonColorButtonEx::OverrideImageScale(1.0);
    ribbon.SetPalette(&palette);
    EXPECT_EQ(ribbon.Colors(), palette);
    // The last case left the box at 28 by 28. After the scale and the palette are set it is 16 by
    // 16, so a size from SetColorBoxSize has to be set again after these calls.
    EXPECT_EQ(ribbon.GetColorBoxSize(), QSize(16, 16));
    ribbon.SetPalette(nullptr);
    EXPECT_EQ(ribbon.Colors(), defaults);
    // Once groups were added the palette no longer applies; a column range
    // makes the icons 3 pixels lower.
    ribbon.AddColorsGroup(L"Theme", {0x111111, 0x222222}, true);
    ribbon.SetPalette(&palette);
    EXPECT_EQ(ribbon.Colors(), (std::vector<std::uint32_t>{0x111111, 0x222222}));
    // The box stays 16 by 16 and only the icon loses height: 16 - 3 = 13.
    EXPECT_EQ(ribbon.GetIconSize(), QSize(16, 13));

    ribbon.EnableAutomaticButton(L"&Auto", 0x00FF00, true, nullptr, false, true);
    ribbon.EnableOtherButton(L"More", L"More colours");
    ribbon.SetDocumentColors(L"Document", {0x333333});
    CMFCRibbonColorButtonEx copy(902, L"Copy", 0, &owner);
    // The copy starts with its own command, label and colour 0. The checks below show what
    // CopyFrom overwrites: the colour, the automatic and other entries, the groups with their
    // column ranges, the document colours and the box size.
    copy.CopyFrom(ribbon);
    EXPECT_EQ(copy.GetColor(), 0x0000FFu);
    EXPECT_EQ(copy.GetAutomaticColor(), 0x00FF00u);
    EXPECT_EQ(copy.Colors(), ribbon.Colors());
    EXPECT_EQ(copy.ColumnRanges(), ribbon.ColumnRanges());
    // Indexes 0 and 1 are the two theme colours, so index 2 reaches the document colour and shows
    // that this list was copied as well.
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
    // The description gives decimal red, green, blue starting from the low byte: 0x0080FF is 255,
    // 128, 0.
    EXPECT_EQ(first.accessibleDescription(), QStringLiteral("RGB(255, 128, 0)"));
    first.UpdateColor(0x030201);
    EXPECT_EQ(first.accessibleDescription(), QStringLiteral("RGB(1, 2, 3)"));
    EXPECT_EQ(second.accessibleDescription(), QStringLiteral("RGB(1, 2, 3)")); // the button in step too
    // SetColor refreshes the description too, not only UpdateColor: 0x000010 has 16 in its red
    // byte.
    second.SetColor(0x000010);
    EXPECT_EQ(second.accessibleDescription(), QStringLiteral("RGB(16, 0, 0)"));
}

namespace {

// The bar's cells as letters: A automatic, L label, c colour, - separator,
// O other, o other colour.
std::string Kinds(const CMFCColorBarEx &bar)
{
    std::string out;
    // The first flag that is set decides the letter, so the order of the tests matters for a cell
    // with several flags; a cell with none of them is a palette colour.
    for (const CMFCToolBarColorButtonEx &c : bar.Cells())
        out += c.automatic ? 'A' : c.label ? 'L' : c.separator ? '-' : c.other ? 'O' : c.otherColor ? 'o' : 'c';
    return out;
}

// The palette cells (no automatic, label or other cell) in order.
std::vector<const CMFCToolBarColorButtonEx *> ColourCells(const CMFCColorBarEx &bar)
{
    // The pointers lead into the bar's own cells, so they hold only while the bar lives and keeps
    // those cells.
    std::vector<const CMFCToolBarColorButtonEx *> out;
    for (const CMFCToolBarColorButtonEx &c : bar.Cells())
        if (!c.automatic && !c.label && !c.separator && !c.other && !c.otherColor)
            out.push_back(&c);
    return out;
}

// Finds a label by its exact text and gives null when there is none, which callers check before
// they use the rectangle.
const CMFCToolBarColorButtonEx *Label(const CMFCColorBarEx &bar, const std::wstring &text)
{
    for (const CMFCToolBarColorButtonEx &c : bar.Cells())
        if (c.label && c.text == text)
            return &c;
    return nullptr;
}

} // namespace

TEST_F(ColorButtonsTest, RibbonPopupShowsGroupLabelsAndUnbrokenColumns)
{
    CMFCRibbonColorButtonEx::OverrideImageScale(1.0);
    // Ten theme colours in two rows of five, drawn as columns; five standard ones.
    const std::vector<std::uint32_t> theme{0x0000C0, 0x00C000, 0xC00000, 0x00C0C0, 0xC000C0,
                                           0x4040FF, 0x40FF40, 0xFF4040, 0x40FFFF, 0xFF40FF};
    const std::vector<std::uint32_t> standard{0x000060, 0x006000, 0x600000, 0x006060, 0x600060};
    // The current colour is theme[7], so it is none of the cells whose pixels are sampled further
    // down, which are 1, 6 and 11.
    CMFCRibbonColorButtonEx button(910, L"Fill", theme[7], &owner);
    button.AddColorsGroup(L"Theme colours", theme, true);
    button.AddColorsGroup(nullptr, {}, false); // nothing for an empty list
    button.AddColorsGroup(L"Standard colours", standard, false);
    button.SetDocumentColors(L"Recent", {0x55AA00});
    button.EnableAutomaticButton(L"Automatic", 0x000000, true);
    button.EnableOtherButton(L"More colours...");
    // Three groups were added but two exist: the call with the empty list leaves no entry, so
    // "Standard colours" has index 1.
    ASSERT_EQ(button.ColorGroups().size(), 2u);
    EXPECT_EQ(button.ColorGroups()[1].label, L"Standard colours");
    EXPECT_EQ(button.ColorGroups()[1].count, 5);

    button.OnShowPopupMenu();
    ASSERT_NE(button.Popup(), nullptr);
    CMFCColorBarEx *bar = button.Popup()->GetMenuBar();
    ASSERT_TRUE(bar->IsGallery());
    EXPECT_EQ(bar->BoxSize(), QSize(22, 19)) << "the icon size, 3 lower with a column range";
    // The automatic entry on top, each group under its label, the document
    // colours as one more group, the other entry below.
    EXPECT_EQ(Kinds(*bar), "AL" + std::string(10, 'c') + "L" + std::string(5, 'c') + "Lc-Oo");
    const auto cells = ColourCells(*bar);
    // 10 theme + 5 standard + 1 document colour = 16. Hence cells 0 to 9 are the theme, 10 to 14
    // the standard group and 15 the recent colour, which the index checks below rely on.
    ASSERT_EQ(cells.size(), 16u);
    const auto *themeLabel = Label(*bar, L"Theme colours"), *standardLabel = Label(*bar, L"Standard colours"),
               *recentLabel = Label(*bar, L"Recent");
    ASSERT_TRUE(themeLabel && standardLabel && recentLabel);
    EXPECT_LE(themeLabel->rect.bottom(), cells[0]->rect.top());
    EXPECT_GT(standardLabel->rect.top(), cells[9]->rect.bottom());
    EXPECT_LE(standardLabel->rect.bottom(), cells[10]->rect.top());
    EXPECT_GT(recentLabel->rect.top(), cells[14]->rect.bottom());
    EXPECT_LE(recentLabel->rect.bottom(), cells[15]->rect.top());
    // Each group starts at the left; a range's rows touch.
    EXPECT_EQ(cells[10]->rect.left(), cells[0]->rect.left());
    EXPECT_EQ(cells[15]->rect.left(), cells[0]->rect.left());
    EXPECT_EQ(cells[5]->rect.left(), cells[0]->rect.left());
    // QRect::bottom() is the last row inside the rectangle, so bottom() + 1 is the very next pixel
    // row and leaves no gap.
    EXPECT_EQ(cells[5]->rect.top(), cells[0]->rect.bottom() + 1);
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(cells[static_cast<std::size_t>(i)]->contiguous) << i;
        // With five columns, cells 0 to 4 open a column and 5 to 9 close it. The painting below
        // depends on this: the top edge belongs to the first cell of a column and the bottom edge
        // to the last.
        EXPECT_EQ(cells[static_cast<std::size_t>(i)]->firstInColumn, i < 5) << i;
        EXPECT_EQ(cells[static_cast<std::size_t>(i)]->lastInColumn, i >= 5) << i;
    }
    for (std::size_t i = 10; i < 16; ++i)
        EXPECT_FALSE(cells[i]->contiguous) << i;
    // Everything fits the bar.
    for (const CMFCToolBarColorButtonEx &c : bar->Cells())
        EXPECT_TRUE(c.rect.isEmpty() || bar->rect().contains(c.rect)) << c.rect.x() << "," << c.rect.y();

    QImage image(bar->size(), QImage::Format_ARGB32);
    bar->render(&image);
    const QRgb shadow = bar->palette().color(QPalette::Dark).rgb();
    // Cell 6 lies directly below cell 1, since 1 + 5 = 6, so one x value samples both boxes of the
    // column.
    const QRect first = cells[1]->rect, below = cells[6]->rect;
    const int x = first.center().x();
    // No edge between the rows of a column: the colours meet.
    EXPECT_TRUE(uitest::Near(image.pixel(x, first.bottom()), ui::ColorRefToQColor(theme[1]).rgb()));
    EXPECT_TRUE(uitest::Near(image.pixel(x, below.top()), ui::ColorRefToQColor(theme[6]).rgb()));
    // The column is edged at its top and bottom, and at its sides.
    EXPECT_TRUE(uitest::Near(image.pixel(x, first.top()), shadow));
    EXPECT_TRUE(uitest::Near(image.pixel(x, below.bottom()), shadow));
    // The side edge is drawn two pixels inside the cell, which leaves a gap between neighbouring
    // columns although the rows touch.
    EXPECT_TRUE(uitest::Near(image.pixel(first.left() + 2, first.center().y()), shadow));
    // A box outside the range has all four edges.
    const QRect plain = cells[11]->rect;
    // In this bar even a box outside the range fills its cell's height, so its edge lies on top()
    // itself. In a bar without ranges it lies at top() + 2.
    EXPECT_TRUE(uitest::Near(image.pixel(plain.center().x(), plain.top()), shadow));
    EXPECT_TRUE(uitest::Near(image.pixel(plain.center().x(), plain.bottom()), shadow));
    EXPECT_TRUE(uitest::Near(image.pixel(plain.center()), ui::ColorRefToQColor(standard[1]).rgb()));
    // A label is a band darker than the bar, with its name written on it.
    const QRgb window = bar->palette().color(QPalette::Window).rgb();
    const QRect band = standardLabel->rect;
    EXPECT_FALSE(uitest::Near(image.pixel(band.center().x(), band.top() + 1), window, 4));
    EXPECT_GT(uitest::Colours(image, QRect(band.left(), band.top(), band.width() / 2, band.height())), 3);
    button.Popup()->close();
    CMFCRibbonColorButtonEx::OverrideImageScale(0);
}

TEST_F(ColorButtonsTest, RibbonPopupWithoutGroupsAndWithTheAutomaticEntryBelow)
{
    CMFCRibbonColorButtonEx::OverrideImageScale(1.0);
    CMFCRibbonColorButtonEx button(911, L"Line", 0x000080, &owner);
    button.EnableAutomaticButton(L"Automatic", 0x000000, true, nullptr, false);
    button.EnableOtherButton(L"More colours...");
    button.OnShowPopupMenu();
    ASSERT_NE(button.Popup(), nullptr);
    CMFCColorBarEx *bar = button.Popup()->GetMenuBar();
    // One unnamed group of the twenty colours: no label; below it the
    // automatic and other entries under one separator.
    EXPECT_EQ(Kinds(*bar), std::string(20, 'c') + "-AOo");
    EXPECT_EQ(bar->BoxSize(), QSize(22, 22));
    const auto cells = ColourCells(*bar);
    // Twenty colours take positions 0 to 19 and the separator 20, so the automatic entry is at 21.
    const CMFCToolBarColorButtonEx &automatic = bar->Cells()[21];
    EXPECT_GT(automatic.rect.top(), cells.back()->rect.bottom());
    EXPECT_TRUE(automatic.rect.isValid());
    // Without column ranges the boxes are shrunk at top and bottom too.
    QImage image(bar->size(), QImage::Format_ARGB32);
    bar->render(&image);
    const QRect r = cells[3]->rect;
    // The edge is two pixels below the cell's top, and the row above it must not show the box's
    // colour.
    EXPECT_TRUE(uitest::Near(image.pixel(r.center().x(), r.top() + 2), bar->palette().color(QPalette::Dark).rgb()));
    EXPECT_FALSE(uitest::Near(image.pixel(r.center().x(), r.top() + 1), ui::ColorRefToQColor(cells[3]->color).rgb()));
    button.Popup()->close();

    // A copy takes the groups; removing them leaves none.
    CMFCRibbonColorButtonEx source(912, L"Fill", 0, &owner), copy(913, L"Fill", 0, &owner);
    source.AddColorsGroup(L"Theme", {1, 2}, true);
    copy.CopyFrom(source);
    ASSERT_EQ(copy.ColorGroups().size(), 1u);
    EXPECT_EQ(copy.ColorGroups()[0].label, L"Theme");
    source.RemoveAllColorGroups();
    EXPECT_TRUE(source.ColorGroups().empty());
    source.AddColorsGroup(L"New", {3}, false);
    // Removal clears the list completely, so the next group added is again the first one.
    ASSERT_EQ(source.ColorGroups().size(), 1u);
    EXPECT_EQ(source.ColorGroups()[0].label, L"New");
    CMFCRibbonColorButtonEx::OverrideImageScale(0);
}

TEST_F(ColorButtonsTest, GalleryGroupsNeverReachPastTheColours)
{
    const std::vector<std::uint32_t> colors{1, 2, 3, 4, 5};
    struct Case {
        std::vector<CMFCColorBarEx::ColorGroup> groups;
        std::string kinds;
    } const cases[] = {
        {{{L"A", 3}, {L"B", 50}, {L"C", 2}}, "LcccLcc"}, // B ends at the last colour, C gets none
        {{{L"A", 2}}, "Lccccc"},                          // the rest follow unnamed
        {{{L"A", 0}, {L"B", -4}, {L"", 5}}, "ccccc"},     // empty groups are left out
    };
    for (const Case &c : cases) {
        CMFCColorBarEx bar(colors, 3, nullptr, nullptr, nullptr, {}, 5, CMFCColorBarEx::kAutomatic, 0, &owner);
        // Groups take colours in order until none are left. With five colours, A takes 1 to 3, B
        // asks for 50 and gets 4 and 5, and C, finding nothing, loses its label too. Zero and
        // negative counts take no colours and show no label.
        bar.SetGalleryLayout(c.groups, {}, QSize(20, 20), true);
        EXPECT_EQ(Kinds(bar), c.kinds);
        std::vector<std::uint32_t> shown;
        for (const auto *cell : ColourCells(bar))
            shown.push_back(cell->color);
        // However the counts are chosen, each colour appears once and in palette order; colours no
        // group claims are still shown.
        EXPECT_EQ(shown, colors);
    }
    // A second unnamed group starts a line of its own.
    CMFCColorBarEx bar(colors, 3, nullptr, nullptr, nullptr, {}, 5, CMFCColorBarEx::kAutomatic, 0, &owner);
    bar.SetGalleryLayout({{L"", 2}, {L"", 3}}, {}, QSize(20, 20), true);
    const auto cells = ColourCells(bar);
    ASSERT_EQ(cells.size(), 5u);
    // The first group holds cells 0 and 1, so cell 2 opens the second one. It returns to the left
    // edge and goes below, although there is no label to separate the two groups.
    EXPECT_EQ(cells[2]->rect.left(), cells[0]->rect.left());
    EXPECT_GT(cells[2]->rect.top(), cells[0]->rect.bottom());
    // The computed height must hold the last row, whose final pixel is bottom(), plus the margin
    // under it.
    EXPECT_GE(bar.CalcSize().height(), cells[4]->rect.bottom() + 1 + bar.GetVertMargin());
}
