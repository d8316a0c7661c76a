// The colour bar and its pop-up.
#include "ColorNames.h"
#include "UiTestSupport.h"

#include <QCL_SoftwareUI/ColorBar.h>
#include <QCL_SoftwareUI/PropertyGridEx.h>

#include <QTest>

#include <gtest/gtest.h>

namespace {

// A grid that counts what the pop-up tells it.
class CountingGrid : public CMFCPropertyGridCtrlEx {
public:
    using CMFCPropertyGridCtrlEx::CMFCPropertyGridCtrlEx;
    // Colours are recorded in call order, so a test can check both that a choice arrived exactly
    // once and which value it carried.
    std::vector<std::uint32_t> updates;
    int closes = 0;
    // Both overrides record first and then call the base, so the grid still behaves normally: a
    // chosen colour reaches the row being edited and closing still runs the base clean-up.
    void UpdateColor(std::uint32_t c) override
    {
        updates.push_back(c);
        CMFCPropertyGridCtrlEx::UpdateColor(c);
    }
    void CloseColorPopup() override
    {
        ++closes;
        CMFCPropertyGridCtrlEx::CloseColorPopup();
    }
};

// The built-in colours, obtained without a palette object. The tests rely on there being twenty,
// with red (0x0000FF) at index 13 and green (0x00FF00) at index 14; red sits in the low byte.
std::vector<std::uint32_t> Palette()
{
    std::vector<std::uint32_t> colors;
    CMFCColorBarEx::InitColors(nullptr, colors);
    return colors;
}

// Returns the first cell that matches, or -1 if there is none. Check for -1 before casting to
// size_t, because the cast would turn it into a huge index.
int IndexOf(const CMFCColorBarEx &bar, bool (*kind)(const CMFCToolBarColorButtonEx &))
{
    const auto &cells = bar.Cells();
    for (size_t i = 0; i < cells.size(); ++i)
        if (kind(cells[i]))
            return static_cast<int>(i);
    return -1;
}

bool IsOther(const CMFCToolBarColorButtonEx &c) { return c.other; }
bool IsOtherColour(const CMFCToolBarColorButtonEx &c) { return c.otherColor; }
bool IsAutomatic(const CMFCToolBarColorButtonEx &c) { return c.automatic; }

class ColorBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.resize(500, 400);
        // The host is the Qt parent and deletes the grid, so the fixture keeps only a plain
        // pointer.
        grid = new CountingGrid(&host);
        grid->setGeometry(0, 0, 400, 300);
        host.show();
        host.activateWindow();
        // Keyboard input and the focus check need an active window. The assertion stops the test
        // here if the window system doesn't activate it in time.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    }
    // The dialog hook is static and outlives the test. A test's lambda may capture its locals by
    // reference, so the hook has to be cleared before another test can call it.
    void TearDown() override { CMFCColorBarEx::SetColorDialog(nullptr); }
    void NameColor(std::uint32_t color, const std::wstring &name) { names.Name(color, name); }
    uitest::ColorNames names;
    // Opens a five-column pop-up over the grid, whose automatic colour is green. The pop-up is
    // deleted after it closes, so callers keep the result in a QPointer rather than a plain
    // pointer.
    CMFCColorPopupMenuEx *Open(std::uint32_t colour, const wchar_t *autoText, const wchar_t *otherText)
    {
        auto *popup = new CMFCColorPopupMenuEx(Palette(), colour, autoText, otherText, nullptr, {}, 5, 0x00FF00);
        popup->SetPropList(grid);
        popup->Create(grid, grid->mapToGlobal(QPoint(10, 10)));
        return popup;
    }

    // Members are initialised in declaration order, and a QWidget can't be built before the
    // application object exists. This member must therefore stay above the host.
    bool appReady = (uitest::App(), true);
    QWidget host;
    CountingGrid *grid = nullptr;
};

} // namespace

TEST_F(ColorBarTest, ExtraHeightCountsTheAutomaticAndOtherRows)
{
    // Each label adds one row height. A margin is added only when the other row stands without the
    // automatic one: "Other" alone gives one row plus one margin, while both labels give two rows
    // and no margin.
    struct Case {
        const wchar_t *autoText, *otherText;
        int rows;    // row heights
        int margins; // vertical margins
    } cases[] = {{nullptr, nullptr, 0, 0}, {nullptr, L"Other", 1, 1}, {L"Auto", L"Other", 2, 0}, {L"Auto", nullptr, 1, 0}};
    for (const Case &c : cases) {
        CMFCColorBarEx bar(Palette(), 0x0000FF, c.autoText, c.otherText, nullptr, {}, 5, 0, 0);
        EXPECT_EQ(bar.GetExtraHeight(5), c.rows * bar.RowHeight() + c.margins * bar.GetVertMargin());
    }
}

TEST_F(ColorBarTest, TwentyColoursWithoutColumnsMakeFiveByFour)
{
    // A column count of 0 lets the bar choose its own layout. The size is the grid of boxes plus 8
    // pixels in each direction.
    CMFCColorBarEx bar(Palette(), 0, nullptr, nullptr, nullptr, {}, 0, 0, 0);
    EXPECT_EQ(bar.GetColorGridSize(), QSize(5, 4));
    const QSize box = bar.BoxSize();
    EXPECT_EQ(bar.CalcSize(), QSize(5 * box.width() + 8, 4 * box.height() + 8));
}

TEST_F(ColorBarTest, TheSelectionHighlightsItsCellOrTheOtherColourCell)
{
    const std::vector<std::uint32_t> colors = Palette();
    CMFCColorBarEx bar(colors, colors[13], L"Auto", L"Other", nullptr, {}, 5, 0, 0);
    const auto &cells = bar.Cells();
    // The other-colour cell stays in the list even when it isn't shown, with an empty rectangle.
    // That is why this index can be reused after each colour change below.
    const int otherColour = IndexOf(bar, IsOtherColour);
    ASSERT_GE(otherColour, 0);
    // A palette colour: its cell (after the automatic one) is highlighted, no other-colour cell.
    EXPECT_TRUE(cells[14].highlighted);
    EXPECT_EQ(bar.CurrentCell(), 14);
    EXPECT_TRUE(cells[static_cast<size_t>(otherColour)].rect.isEmpty());
    // A colour in no cell: the other-colour cell shows it, highlighted.
    bar.SetColor(0x123456);
    EXPECT_FALSE(bar.Cells()[14].highlighted);
    EXPECT_TRUE(bar.Cells()[static_cast<size_t>(otherColour)].highlighted);
    EXPECT_EQ(bar.Cells()[static_cast<size_t>(otherColour)].color, 0x123456u);
    EXPECT_FALSE(bar.Cells()[static_cast<size_t>(otherColour)].rect.isEmpty());
    // Automatic with an automatic cell: that cell, no other-colour cell.
    bar.SetColor(CMFCColorBarEx::kAutomatic);
    EXPECT_TRUE(bar.Cells()[static_cast<size_t>(IndexOf(bar, IsAutomatic))].highlighted);
    EXPECT_TRUE(bar.Cells()[static_cast<size_t>(otherColour)].rect.isEmpty());
}

TEST_F(ColorBarTest, EqualDocumentColoursDoNotRebuild)
{
    CMFCColorBarEx bar(Palette(), 0, nullptr, nullptr, nullptr, {}, 5, 0, 0);
    bar.SetDocumentColors(L"Document", {0x111111, 0x222222});
    // The count is taken after the first call, which may itself rebuild. Repeating the same list
    // must leave it alone, while the same two colours in reverse order count as a change and add
    // one.
    const int rebuilt = bar.RebuildCount();
    bar.SetDocumentColors(L"Document", {0x111111, 0x222222});
    EXPECT_EQ(bar.RebuildCount(), rebuilt);
    bar.SetDocumentColors(L"Document", {0x222222, 0x111111});
    EXPECT_EQ(bar.RebuildCount(), rebuilt + 1);
}

TEST_F(ColorBarTest, ANamedColourIsItsOwnTooltip)
{
    const std::vector<std::uint32_t> colors = Palette();
    CMFCColorBarEx bar(colors, 0, nullptr, nullptr, nullptr, {}, 5, 0, 0);
    // Without an automatic cell, cell 13 is palette entry 13. Its value 0x0000FF has FF in the low
    // byte, which the text prints first, as red.
    EXPECT_EQ(bar.ToolTipText(13), L"Hex={FF,00,00}"); // red
    // The name is added after the bar was built, so the tooltip has to look it up when asked.
    NameColor(0x0000FF, L"Signal red");
    EXPECT_EQ(bar.ToolTipText(13), L"Signal red");
}

TEST_F(ColorBarTest, EscapeRightClickAndOutsidePressCloseWithoutAChoice)
{
    struct Case {
        const char *name;
        std::function<void(CMFCColorPopupMenuEx *)> act;
        Qt::MouseButton pressed; // held when the popup closed under the press
    } cases[] = {
        {"escape", [](CMFCColorPopupMenuEx *p) { QTest::keyClick(p, Qt::Key_Escape); }, Qt::NoButton},
        {"right click",
         [](CMFCColorPopupMenuEx *p) {
             QTest::mousePress(p, Qt::RightButton, {}, p->GetMenuBar()->geometry().center());
         },
         Qt::RightButton},
        {"press outside", [](CMFCColorPopupMenuEx *p) { QTest::mousePress(p, Qt::LeftButton, {}, QPoint(-20, -20)); },
         Qt::LeftButton},
    };
    for (const Case &c : cases) {
        // The QPointer becomes null once the pop-up is deleted, which is how the wait below
        // detects the end of the close.
        QPointer<CMFCColorPopupMenuEx> popup = Open(0x0000FF, L"Auto", L"Other");
        ASSERT_TRUE(popup->isVisible());
        c.act(popup);
        EXPECT_TRUE(QTest::qWaitFor([&] { return popup.isNull(); }, 2000)) << c.name;
        // The test library keeps a pressed button down for the whole process
        // until it is released: a later test's moves would be drags.
        if (c.pressed != Qt::NoButton)
            QTest::mouseRelease(&host, c.pressed, {}, QPoint(450, 380));
        EXPECT_TRUE(grid->updates.empty()) << c.name;
    }
    // One close for each of the three cases; a second notification from the same pop-up would show
    // up here.
    EXPECT_EQ(grid->closes, 3);
}

TEST_F(ColorBarTest, EnterOnTheOtherCellOpensTheColourDialog)
{
    int asked = 0;
    // Replaces the real dialog, which would block the test. It must be given the pop-up's current
    // colour as its start, and returning true accepts the chosen colour.
    CMFCColorBarEx::SetColorDialog([&](bool standard, std::uint32_t start, std::uint32_t &chosen) {
        ++asked;
        EXPECT_FALSE(standard);
        EXPECT_EQ(start, 0x0000FFu);
        chosen = 0x0A0B0C;
        return true;
    });
    QPointer<CMFCColorPopupMenuEx> popup = Open(0x0000FF, nullptr, L"Other");
    CMFCColorBarEx *bar = popup->GetMenuBar();
    bar->SetCurrentCell(IndexOf(*bar, IsOther));
    QTest::keyClick(popup, Qt::Key_Return);
    // The dialog and the update both happen within the key press, so they are checked at once.
    // Only the pop-up's deletion has to be waited for.
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(grid->updates.size(), 1u);
    EXPECT_EQ(grid->updates[0], 0x0A0B0Cu);
    EXPECT_TRUE(QTest::qWaitFor([&] { return popup.isNull(); }, 2000));
}

TEST_F(ColorBarTest, AChoiceReachesTheRowAndClosingGivesTheGridTheFocus)
{
    auto *row = new CMFCPropertyGridColorPropertyEx(L"Colour", 0x0000FF);
    row->EnableOtherButton(L"Other...");
    row->EnableAutomaticButton(L"Automatic", 0x00FF00);
    grid->AddProperty(row);
    grid->SetCurSel(row);
    ASSERT_TRUE(grid->EditItem(row));
    row->OnClickButton(QPoint(-1, -1));
    QPointer<CMFCColorPopupMenuEx> popup = row->GetPopup();
    ASSERT_FALSE(popup.isNull());
    EXPECT_TRUE(row->IsButtonDown());
    CMFCColorBarEx *bar = popup->GetMenuBar();
    // Under the row, at the value column.
    EXPECT_EQ(popup->geometry().top(), grid->viewport()->mapToGlobal(QPoint(0, row->GetButtonRect().bottom() + 1)).y());
    EXPECT_EQ(bar->GetColorGridSize().width(), 5);
    const int green = 1 + 14; // after the automatic cell: the palette's green
    // Confirms the index before the click, so a changed palette order fails here and not as a
    // wrong colour later.
    ASSERT_EQ(bar->Cells()[green].color, 0x00FF00u);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->Cells()[green].rect.center());
    ASSERT_EQ(grid->updates.size(), 1u);
    EXPECT_EQ(row->GetColor(), 0x00FF00u);
    EXPECT_EQ(row->GetValue().toInt(), 0x00FF00);
    EXPECT_TRUE(QTest::qWaitFor([&] { return popup.isNull(); }, 2000));
    EXPECT_EQ(grid->closes, 1);
    // The row must drop its pointer and release its button once the pop-up is gone, or it would
    // still appear open.
    EXPECT_EQ(row->GetPopup(), nullptr);
    EXPECT_FALSE(row->IsButtonDown());
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // Focus may land on the grid or on a child such as an editor. Both tests are needed
        // because isAncestorOf is false for the widget itself.
        QWidget *f = QApplication::focusWidget();
        return f && (f == grid || grid->isAncestorOf(f));
    }, 2000));
}

TEST_F(ColorBarTest, SerializeWritesTheFieldsInOrder)
{
    CMFCColorBarEx bar({0x010203, 0x040506}, 0, L"A", L"O", L"D", {}, 3, 0x0F0F0F, 9);
    QByteArray bytes;
    {
        // The inner scope ends the writing stream before the bytes are read back.
        QDataStream out(&bytes, QIODevice::WriteOnly);
        bar.Serialize(out);
    }
    QDataStream in(bytes);
    // QDataStream stores no field types, so these widths and the reading order must match the
    // writer exactly. A missing or wider field would shift everything after it, which the checks
    // on the last values would reveal.
    qint32 columns, rowsH, colsV, tearOff, stdDlg, count;
    quint32 automatic, id, c0, c1;
    QString a, o, d;
    in >> columns >> rowsH >> colsV >> automatic >> a >> o >> d >> tearOff >> id >> stdDlg >> count >> c0 >> c1;
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(automatic, 0x0F0F0Fu);
    EXPECT_EQ(a, QStringLiteral("A"));
    EXPECT_EQ(d, QStringLiteral("D"));
    EXPECT_EQ(id, 9u);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(c1, 0x040506u);
    // With no palette to fill, the call must report failure.
    EXPECT_FALSE(CMFCColorBarEx::CreatePalette({1, 2}, nullptr));
}
