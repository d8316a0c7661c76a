// The alternative tab looks carried by CSUITabCtrlComplex: one table of
// sizes over every look, then the colours and shapes each look fixes, read
// from the control painted into an image.
#include "UiTestSupport.h"

#include <QCL_SoftwareUI/TabCtrlStyle.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace stylestest {

using HTAB = CSUITabCtrl::HTAB;

// A control with three tabs (pages are its children), tabs on top.
struct StyleHost {
    // The host owns only the top-level window. Nothing here deletes ctrl, which is a plain pointer
    // handed top as the first argument of Create.
    std::unique_ptr<QWidget> top;
    CSUITabCtrlComplex *ctrl = nullptr;
    explicit StyleHost(int tabs = 3)
    {
        // Qt needs its application object before the first QWidget, so this call comes first and
        // top is built in the body, not in a member initialiser.
        uitest::App();
        top = std::make_unique<QWidget>();
        top->resize(420, 220);
        ctrl = new CSUITabCtrlComplex;
        ctrl->Create(top.get(), 0, QRect(10, 10, 400, 200), 100);
        // Tabs are added in index order, so Tab(0) is the one labelled "Tab 0". Tests of a single
        // tab pass 1.
        for (int i = 0; i < tabs; ++i) {
            auto *page = new QWidget(ctrl);
            ctrl->AddTab(page, (L"Tab " + std::to_wstring(i)).c_str());
            // Qt keeps a child that was hidden explicitly hidden when its window is shown. Without
            // this call top->show() would show the pages along with it.
            page->hide();
        }
        top->show();
    }
    HTAB Tab(int i) const { return ctrl->GetTabHandleByIndex(i); }
    // Installs the look, then recalculates, so that rects and paddings read afterwards belong to
    // it. It may be called again on the same host; sizes the new look does not set keep what the
    // earlier one left.
    void Use(TabCtrlStyle_base &style)
    {
        style.Install(ctrl);
        ctrl->Update(true);
    }
    QImage Paint() const
    {
        QImage image(ctrl->size(), QImage::Format_ARGB32);
        // Magenta marks pixels that nothing painted, so a gap in the drawing cannot pass for a
        // colour of the look.
        image.fill(Qt::magenta);
        // DrawChildren alone leaves out DrawWindowBackground, so Qt does not fill the widget's
        // background first. The image has the control's size and origin, so the rects the control
        // returns index its pixels directly.
        ctrl->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
};

// Takes pt in w's own coordinates and works out the global position from it. No button is held, so
// a MouseMove sent this way is plain hovering.
void SendMouseTo(QWidget *w, QEvent::Type type, QPoint pt)
{
    QMouseEvent e(type, QPointF(pt), QPointF(w->mapToGlobal(pt)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers before it returns and does not take ownership, so the event can live on
    // the stack and the caller can read the new state at once.
    QApplication::sendEvent(w, &e);
}

// Turns a colour reference with red in its low byte into the opaque QRgb that QImage::pixel
// returns, so the two compare directly.
QRgb Colour(std::uint32_t colorRef) { return TabCtrlStyle_base::ToQColor(colorRef).rgb(); }
// Packs red lowest and blue highest, the reverse of qRgb: RefRgb(140, 171, 204) is 0xCCAB8C, while
// qRgb gives 0xFF8CABCC. Use it for what the styles' colour getters return, and qRgb for pixels.
constexpr std::uint32_t RefRgb(int r, int g, int b)
{
    // The parts are not masked, so each must lie in 0..255; a larger one would spill into the next
    // channel.
    return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) | (static_cast<std::uint32_t>(b) << 16);
}

struct StyleRow {
    const char *name;
    // Picks the look out of the control it is given. The looks are members of each control, so the
    // row holds a function without captures instead of a reference into one particular control.
    TabCtrlStyle_base &(*style)(CSUITabCtrlComplex &);
    int borderWidth;
    // Paddings read left, top, right, bottom. The Top and Bottom fields are the values expected
    // with the tabs above and below the pages.
    ui::CRect ctrlPaddingTop, ctrlPaddingBottom;
    // A default rect means that the row states no windows padding, and the loop then skips that
    // check.
    ui::CRect wndsPaddingTop, wndsPaddingBottom;
    // Compared only while the tabs are on top, as is the border width.
    ui::CRect tabPaddingTop;
};

} // namespace stylestest

using namespace stylestest;

TEST(TabStyles, SizesOfEveryLook)
{
    // Values the looks fix; a style keeps the control's defaults elsewhere.
    StyleHost ref;
    // The defaults are read only after style_base is installed and the layout recalculated. They
    // then stand in the rows for sizes a look leaves alone: defBorder for two VS2003 client looks,
    // defTab for the VS2019 client ones.
    ref.Use(ref.ctrl->style_base);
    const ui::CRect defTab = ref.ctrl->GetTabPadding();
    const int defBorder = ref.ctrl->GetBorderWidth();
    const ui::CRect defCtrlTop = ref.ctrl->GetControlAreaPadding();

    // In each row the bottom paddings are the top ones with top and bottom swapped, for example
    // {5, 2, 5, 0} and {5, 0, 5, 2}. A changed size therefore has to be changed in both columns.
    const StyleRow rows[] = {
        {"VS2003_client", [](CSUITabCtrlComplex &c) -> TabCtrlStyle_base & { return c.style_VS2003_client; },
         defBorder, {5, 2, 5, 0}, {5, 0, 5, 2}, {2, 3, 2, 2}, {2, 2, 2, 3}, {6, 3, 6, 3}},
        {"VS2003_client_custom1",
         [](CSUITabCtrlComplex &c) -> TabCtrlStyle_base & { return c.style_VS2003_client_custom1; },
         defBorder, {5, 2, 5, 0}, {5, 0, 5, 2}, {2, 3, 2, 2}, {2, 2, 2, 3}, {6, 3, 6, 3}},
        {"VS2003_bars", [](CSUITabCtrlComplex &c) -> TabCtrlStyle_base & { return c.style_VS2003_bars; },
         0, {5, 2, 5, 2}, {5, 2, 5, 2}, ui::CRect(), ui::CRect(), {6, 2, 6, 2}},
        {"VS2003_bars_custom1",
         [](CSUITabCtrlComplex &c) -> TabCtrlStyle_base & { return c.style_VS2003_bars_custom1; }, 0,
         {4, 1, 4, 0}, {4, 0, 4, 1}, {1, 0, 1, 1}, {1, 1, 1, 0}, {6, 2, 6, 2}},
        {"VS2008_client_classic", [](CSUITabCtrlComplex &c) -> TabCtrlStyle_base & { return c.style_VS2008_client_classic; }, 0, {0, 0, 5, 0}, {0, 0, 5, 0}, {5, 3, 5, 5}, {5, 5, 5, 3}, {6, 3, 6, 5}},
        {"VS2008_client_blue", [](CSUITabCtrlComplex &c) -> TabCtrlStyle_base & { return c.style_VS2008_client_blue; }, 0, {0, 0, 5, 0}, {0, 0, 5, 0}, {5, 3, 5, 5}, {5, 5, 5, 3}, {6, 3, 6, 5}},
        {"VS2008_client_silver", [](CSUITabCtrlComplex &c) -> TabCtrlStyle_base & { return c.style_VS2008_client_silver; }, 0, {0, 0, 5, 0}, {0, 0, 5, 0}, {5, 3, 5, 5}, {5, 5, 5, 3}, {6, 3, 6, 5}},
        {"VS2008_client_olive", [](CSUITabCtrlComplex &c) -> TabCtrlStyle_base & { return c.style_VS2008_client_olive; }, 0, {0, 0, 5, 0}, {0, 0, 5, 0}, {5, 3, 5, 5}, {5, 5, 5, 3}, {6, 3, 6, 5}},
        {"VS2008_bars_classic", [](CSUITabCtrlComplex &c) -> TabCtrlStyle_base & { return c.style_VS2008_bars_classic; }, 0, {0, 1, 0, 2}, {0, 2, 0, 1}, ui::CRect(), ui::CRect(), {3, 4, 3, 2}},
        {"VS2008_bars_classic_custom1", [](CSUITabCtrlComplex &c) -> TabCtrlStyle_base & { return c.style_VS2008_bars_classic_custom1; }, 0, {0, 1, 0, 0}, {0, 0, 0, 1}, {1, 0, 1, 1}, {1, 1, 1, 0}, {3, 4, 3, 2}},
        {"VS2008_bars_blue", [](CSUITabCtrlComplex &c) -> TabCtrlStyle_base & { return c.style_VS2008_bars_blue; }, 0, {0, 1, 0, 2}, {0, 2, 0, 1}, ui::CRect(), ui::CRect(), {3, 4, 3, 2}},
        {"VS2008_bars_blue_custom1", [](CSUITabCtrlComplex &c) -> TabCtrlStyle_base & { return c.style_VS2008_bars_blue_custom1; }, 0, {0, 1, 0, 0}, {0, 0, 0, 1}, {1, 0, 1, 1}, {1, 1, 1, 0}, {3, 4, 3, 2}},
        {"VS2008_bars_silver", [](CSUITabCtrlComplex &c) -> TabCtrlStyle_base & { return c.style_VS2008_bars_silver; }, 0, {0, 1, 0, 2}, {0, 2, 0, 1}, ui::CRect(), ui::CRect(), {3, 4, 3, 2}},
        {"VS2008_bars_silver_custom1", [](CSUITabCtrlComplex &c) -> TabCtrlStyle_base & { return c.style_VS2008_bars_silver_custom1; }, 0, {0, 1, 0, 0}, {0, 0, 0, 1}, {1, 0, 1, 1}, {1, 1, 1, 0}, {3, 4, 3, 2}},
        {"VS2008_bars_olive", [](CSUITabCtrlComplex &c) -> TabCtrlStyle_base & { return c.style_VS2008_bars_olive; }, 0, {0, 1, 0, 2}, {0, 2, 0, 1}, ui::CRect(), ui::CRect(), {3, 4, 3, 2}},
        {"VS2008_bars_olive_custom1", [](CSUITabCtrlComplex &c) -> TabCtrlStyle_base & { return c.style_VS2008_bars_olive_custom1; }, 0, {0, 1, 0, 0}, {0, 0, 0, 1}, {1, 0, 1, 1}, {1, 1, 1, 0}, {3, 4, 3, 2}},
        {"VS2010_client", [](CSUITabCtrlComplex &c) -> TabCtrlStyle_base & { return c.style_VS2010_client; }, 1, ui::CRect(), ui::CRect(), {0, 4, 0, 4}, {0, 4, 0, 4}, {5, 4, 5, 3}},
        {"VS2010_client_custom1", [](CSUITabCtrlComplex &c) -> TabCtrlStyle_base & { return c.style_VS2010_client_custom1; }, 1, ui::CRect(), ui::CRect(), {0, 4, 0, 4}, {0, 4, 0, 4}, {5, 4, 5, 3}},
        {"VS2010_client_custom2", [](CSUITabCtrlComplex &c) -> TabCtrlStyle_base & { return c.style_VS2010_client_custom2; }, 1, ui::CRect(), ui::CRect(), {0, 4, 0, 4}, {0, 4, 0, 4}, {5, 4, 5, 3}},
        {"VS2010_bars", [](CSUITabCtrlComplex &c) -> TabCtrlStyle_base & { return c.style_VS2010_bars; }, 1, ui::CRect(), ui::CRect(), ui::CRect(), ui::CRect(), {5, 2, 5, 2}},
        {"VS2019_client_light", [](CSUITabCtrlComplex &c) -> TabCtrlStyle_base & { return c.style_VS2019_client_light; }, 0, {1, 0, 1, 2}, {1, 2, 1, 0}, {1, 0, 1, 1}, {1, 1, 1, 0}, defTab},
        {"VS2019_client_light_custom1", [](CSUITabCtrlComplex &c) -> TabCtrlStyle_base & { return c.style_VS2019_client_light_custom1; }, 0, {0, 0, 0, 2}, {0, 2, 0, 0}, {1, 0, 1, 1}, {1, 1, 1, 0}, defTab},
        {"VS2019_client_dark", [](CSUITabCtrlComplex &c) -> TabCtrlStyle_base & { return c.style_VS2019_client_dark; }, 0, {1, 0, 1, 2}, {1, 2, 1, 0}, {1, 0, 1, 1}, {1, 1, 1, 0}, defTab},
        {"VS2019_client_blue", [](CSUITabCtrlComplex &c) -> TabCtrlStyle_base & { return c.style_VS2019_client_blue; }, 1, {0, 0, 0, 2}, {0, 2, 0, 0}, ui::CRect(), ui::CRect(), defTab},
        {"VS2019_bars_light", [](CSUITabCtrlComplex &c) -> TabCtrlStyle_base & { return c.style_VS2019_bars_light; }, 0, ui::CRect(), ui::CRect(), {1, 0, 1, 1}, {1, 1, 1, 0}, {6, 4, 5, 4}},
        {"VS2019_bars_dark", [](CSUITabCtrlComplex &c) -> TabCtrlStyle_base & { return c.style_VS2019_bars_dark; }, 0, ui::CRect(), ui::CRect(), {1, 0, 1, 1}, {1, 1, 1, 0}, {6, 4, 5, 4}},
        {"VS2019_bars_blue", [](CSUITabCtrlComplex &c) -> TabCtrlStyle_base & { return c.style_VS2019_bars_blue; }, 1, ui::CRect(), ui::CRect(), ui::CRect(), ui::CRect(), {6, 4, 5, 3}},
    };
    (void)defCtrlTop;
    for (const StyleRow &row : rows) {
        // A new control for each row, because sizes set by one look can outlive the installing of
        // the next and would leak into later rows.
        StyleHost h;
        TabCtrlStyle_base &style = row.style(*h.ctrl);
        h.Use(style);
        EXPECT_EQ(h.ctrl->GetBorderWidth(), row.borderWidth) << row.name;
        EXPECT_EQ(h.ctrl->GetControlAreaPadding(), row.ctrlPaddingTop) << row.name;
        // Without this test the default rect of rows such as VS2003_bars would be compared as if
        // it were an expected padding.
        if (!row.wndsPaddingTop.IsRectNull()) {
            EXPECT_EQ(h.ctrl->GetWindowsAreaPadding(), row.wndsPaddingTop) << row.name;
        }
        EXPECT_EQ(h.ctrl->GetTabPadding(), row.tabPaddingTop) << row.name;
        // The style is not installed again: changing the layout and updating must be enough to
        // swap the paddings.
        h.ctrl->SetLayout(CSUITabCtrl::LayoutBottom);
        h.ctrl->Update(true);
        EXPECT_EQ(h.ctrl->GetControlAreaPadding(), row.ctrlPaddingBottom) << row.name;
        if (!row.wndsPaddingBottom.IsRectNull()) {
            EXPECT_EQ(h.ctrl->GetWindowsAreaPadding(), row.wndsPaddingBottom) << row.name;
        }
    }
}

// ---- VS2003 -------------------------------------------------------------------------

// A stub asked by another stub gets no control defaults to forward to: it
// answers nothing instead of following a null pointer.
TEST(TabStyles, AStubAskedWithoutDefaultsAnswersNothing)
{
    // The control pointer is null as well in these calls, so the zeros and empty rects also show
    // that a stub answers without touching the control.
    ITabCtrlStyle::RecalcStub stub;
    EXPECT_EQ(stub.GetBorderWidth(nullptr, nullptr), 0);
    EXPECT_EQ(stub.GetTabHorzMargin(nullptr, nullptr), ui::CRect());
    EXPECT_EQ(stub.GetTabExtraWidth(nullptr, nullptr, nullptr), 0);
    // Over a stub, the outer one's question ends at the inner one.
    ITabCtrlStyle::RecalcStub outer;
    // The second argument is the style to forward to. The outer stub asks the inner one, which has
    // nothing further to ask, so the empty answer comes back through both.
    EXPECT_EQ(outer.GetTabPadding(nullptr, &stub), ui::CRect());
    EXPECT_EQ(outer.GetTabMinWidth(nullptr, &stub), 0);
    ITabCtrlStyle::BehaviorStub behavior;
    // A null handle means no tab was hit, and the false below means no cursor was set.
    EXPECT_EQ(behavior.HitTest(nullptr, nullptr, QPoint(1, 1)), nullptr);
    EXPECT_FALSE(behavior.SetCursor(nullptr, nullptr));
}

// Goes through the states in order on one control: not watched, watched but inactive, then a
// disabled tab. Each step keeps the earlier settings, so the order of the calls matters.
TEST(TabStyles, Vs2003SelectedTextTurnsDarkWhenAWatchedControlIsInactive)
{
    StyleHost h;
    TabCtrlStyle_VS2003_client &style = h.ctrl->style_VS2003_client;
    h.Use(style);
    h.ctrl->SelectTab(h.Tab(1));
    const std::uint32_t text = TabCtrlStyle_base::SystemColorRef(18);
    const std::uint32_t dark = TabCtrlStyle_base::MixingColors(TabCtrlStyle_base::SystemColorRef(16), 0, 55);
    EXPECT_EQ(style.GetTabTextColor(h.ctrl, h.Tab(1)), text);
    h.ctrl->WatchCtrlActivity(true); // watched and not active
    EXPECT_EQ(style.GetTabTextColor(h.ctrl, h.Tab(1)), dark);
    // Once the control is watched and inactive, the selected and the resting tab share one text
    // colour.
    EXPECT_EQ(style.GetTabTextColor(h.ctrl, h.Tab(0)), dark);
    // The control is still watched and inactive here, so this also shows that the disabled colour
    // wins over the inactive one.
    h.ctrl->DisableTab(h.Tab(2), true);
    EXPECT_EQ(style.GetTabTextColor(h.ctrl, h.Tab(2)), TabCtrlStyle_base::SystemColorRef(17));
}

// With its only tab hidden the strip is gone, and the top padding drops from 3 to 2 to match the
// other sides. Showing the tab again brings the 3 back.
TEST(TabStyles, Vs2003ClientKeepsAnEvenMarginAroundAHiddenSingleTab)
{
    StyleHost h(1);
    h.ctrl->HideSingleTab(true);
    h.Use(h.ctrl->style_VS2003_client);
    EXPECT_EQ(h.ctrl->GetWindowsAreaPadding(), ui::CRect(2, 2, 2, 2));
    h.ctrl->HideSingleTab(false);
    // HideSingleTab is followed by an update before the padding is read; the first time, Use did
    // that.
    h.ctrl->Update(true);
    EXPECT_EQ(h.ctrl->GetWindowsAreaPadding(), ui::CRect(2, 3, 2, 2));
}

TEST(TabStyles, Vs2003ClientJoinsTheSelectedTabToTheFramedArea)
{
    StyleHost h;
    h.Use(h.ctrl->style_VS2003_client);
    h.ctrl->SelectTab(h.Tab(0));
    h.ctrl->Update(true);
    const QImage img = h.Paint();
    const ui::CRect sel = h.ctrl->GetTabRect(h.Tab(0));
    const std::uint32_t face = TabCtrlStyle_base::SystemColorRef(15);
    EXPECT_EQ(img.pixel(sel.left + 2, sel.top + 2), Colour(face));
    EXPECT_EQ(img.pixel(sel.left + 3, sel.top), Colour(TabCtrlStyle_base::SystemColorRef(20))); // highlight edge
    // The right side of a rect is exclusive, so right - 1 is the tab's last column. The separator
    // checked below is read at right itself, one column past the tab.
    EXPECT_EQ(img.pixel(sel.right - 1, sel.top + 3), Colour(TabCtrlStyle_base::SystemColorRef(18))); // text-coloured right
    // The separator of a resting tab in shadow.
    const ui::CRect other = h.ctrl->GetTabRect(h.Tab(1));
    EXPECT_EQ(img.pixel(other.right, (other.top + other.bottom) / 2), Colour(TabCtrlStyle_base::SystemColorRef(16)));
}

TEST(TabStyles, Vs2003ButtonFramesAreRaisedThenSunkenOrTheHighlightMix)
{
    StyleHost h;
    QImage img(20, 20, QImage::Format_ARGB32);
    const ui::CRect r(2, 2, 18, 18);
    // Draws one frame on a cleared image and returns its top left corner pixel. Light there means
    // a raised frame, dark a sunken one, and magenta that nothing was drawn.
    auto frame = [&](TabCtrlStyle_base &style, bool hover, bool pushed) {
        img.fill(Qt::magenta);
        QPainter p(&img);
        style.DrawButtonFrame(h.ctrl, &p, &r, hover, pushed);
        return img.pixel(2, 2);
    };
    const QPalette &pal = QApplication::palette();
    EXPECT_EQ(frame(h.ctrl->style_VS2003_client, true, false), pal.color(QPalette::Light).rgb());
    EXPECT_EQ(frame(h.ctrl->style_VS2003_client, true, true), pal.color(QPalette::Dark).rgb());
    // Pushed without hover draws no frame, so the corner keeps the magenta fill.
    EXPECT_EQ(frame(h.ctrl->style_VS2003_client, false, true), QColor(Qt::magenta).rgb());
    EXPECT_EQ(frame(h.ctrl->style_VS2003_client_custom1, true, false), Colour(TabCtrlStyle_base::SystemColorRef(13)));
    // The glyph of a hot and pushed button moves one pixel right and down.
    QImage strip(7 * 14, 14, QImage::Format_RGB32);
    strip.fill(Qt::magenta);
    for (int i = 0; i < 14; ++i)
        strip.setPixel(i, 0, qRgb(0, 0, 0)); // a line along the top of the close glyph
    // The strip is seven cells of 14 by 14, and magenta is its transparent colour. 0xFF00FF has
    // equal red and blue, so it reads the same in either byte order.
    h.ctrl->SetSystemImagesRef(&strip, 14, 0xFF00FF); // COLORREF of magenta
    const ui::CRect b(0, 0, 14, 14);
    // Two pixels larger than the button, which leaves room for a glyph moved by one.
    QImage canvas(16, 16, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        h.ctrl->style_VS2003_client.DrawButtonClose(h.ctrl, &p, &b, true, true);
    }
    const QRgb glyph = Colour(h.ctrl->style_VS2003_client.GetButtonCloseColor(h.ctrl, true, true));
    // The line sits in row 0 of the cell, so the move puts it in row 1 in the glyph's colour and
    // leaves row 0 without it.
    EXPECT_EQ(canvas.pixel(5, 1), glyph);
    EXPECT_NE(canvas.pixel(5, 0), glyph);
}

TEST(TabStyles, Vs2003BarsDrawNoControlBorder)
{
    StyleHost h;
    // The border is asked for before the look is installed, so the zero width and the area
    // starting at (0, 0) come from the look and not from a border that was off.
    h.ctrl->ShowBorder(true);
    h.Use(h.ctrl->style_VS2003_bars);
    EXPECT_EQ(h.ctrl->GetBorderWidth(), 0);
    const ui::CRect ctrlArea = h.ctrl->GetCtrlArea();
    EXPECT_EQ(ctrlArea.left, 0);
    EXPECT_EQ(ctrlArea.top, 0);
}

// ---- VS2008 -------------------------------------------------------------------------

TEST(TabStyles, Vs2008ClientSlantsSelectAsDrawnAndTheFirstTabIsWidened)
{
    StyleHost h;
    h.Use(h.ctrl->style_VS2008_client_blue);
    // Selecting the last tab leaves tabs 0 and 1 both resting, which the width comparison and the
    // first overlap check need.
    h.ctrl->SelectTab(h.Tab(2));
    h.ctrl->Update(true);
    const int slant = h.ctrl->GetTabsArea().Height();
    const ui::CRect r0 = h.ctrl->GetTabRect(h.Tab(0)), r1 = h.ctrl->GetTabRect(h.Tab(1));
    // A tabs area 20 pixels high would make the first tab 14 wider. The labels differ only in
    // their digit, so the comparison relies on a font with digits of equal width.
    EXPECT_EQ(r0.Width() - r1.Width(), slant - 6);
    // Tab 1's slant reaches under tab 0: a point there belongs to tab 0 ...
    const QPoint overlap(r0.right - 3, r1.bottom - 4);
    // Asks the style about tab 1 alone. If the point were not on its slant, the control's choice
    // of tab 0 below would prove nothing, so the test stops here.
    ASSERT_TRUE(h.ctrl->style_VS2008_client_blue.HitTest(h.ctrl, h.Tab(1), true, overlap));
    EXPECT_EQ(h.ctrl->HitTest(overlap), h.Tab(0));
    // ... unless tab 1 is selected, which lies on top.
    h.ctrl->SelectTab(h.Tab(1));
    h.ctrl->Update(true);
    EXPECT_EQ(h.ctrl->HitTest(overlap), h.Tab(1));
    // Outside the tabs area nothing is hit.
    EXPECT_EQ(h.ctrl->HitTest(QPoint(2, h.ctrl->height() - 2)), nullptr);
}

// The getters and the button frame are called on the looks directly, with none installed; they
// need only the control passed in.
TEST(TabStyles, Vs2008ClientPalettes)
{
    StyleHost h;
    auto &blue = h.ctrl->style_VS2008_client_blue;
    EXPECT_EQ(blue.GetTabOutlineColor(h.ctrl, false, false, false, true), RefRgb(242, 250, 255));
    EXPECT_EQ(blue.GetTabOutlineColor(h.ctrl, false, false, false, false), RefRgb(140, 171, 204));
    EXPECT_EQ(blue.GetTabGradientDarkColor(h.ctrl, false, true, false), RefRgb(129, 208, 241));
    EXPECT_EQ(h.ctrl->style_VS2008_client_olive.GetTabBorderColor(h.ctrl, true, false), RefRgb(147, 160, 112));
    EXPECT_EQ(h.ctrl->style_VS2008_client_silver.GetTabGradientLightColor(h.ctrl, false, false, true),
              RefRgb(203, 205, 217));
    auto &classic = h.ctrl->style_VS2008_client_classic;
    // The two calls differ only in the last argument. It changes the outline in the blue look
    // above but must not in the classic one.
    EXPECT_EQ(classic.GetTabOutlineColor(h.ctrl, false, false, false, true),
              classic.GetTabOutlineColor(h.ctrl, false, false, false, false));
    // Silver's hot and pushed button: the deeper warm fill inside its outline.
    QImage img(20, 20, QImage::Format_ARGB32);
    img.fill(Qt::magenta);
    {
        QPainter p(&img);
        const ui::CRect r(2, 2, 18, 18);
        h.ctrl->style_VS2008_client_silver.DrawButtonFrame(h.ctrl, &p, &r, true, true);
    }
    EXPECT_EQ(img.pixel(10, 10), qRgb(255, 182, 115));
    EXPECT_EQ(img.pixel(2, 2), qRgb(74, 73, 107));
}

TEST(TabStyles, Vs2008ClientClosesTheBevelledFrameAroundAHiddenStrip)
{
    StyleHost h(1);
    h.ctrl->HideSingleTab(true);
    h.Use(h.ctrl->style_VS2008_client_silver);
    // With the strip hidden the top padding grows from the usual 3 to 5, so the frame is evenly
    // spaced on all sides.
    EXPECT_EQ(h.ctrl->GetWindowsAreaPadding(), ui::CRect(5, 5, 5, 5));
    const QImage img = h.Paint();
    const ui::CRect w = h.ctrl->GetWindowsArea();
    const QRgb border = Colour(RefRgb(147, 145, 176));
    // The frame runs along all four sides, with its corners cut.
    EXPECT_EQ(img.pixel(w.left + 10, w.top), border);
    // Ten pixels in from the left is clear of the cut corners, and bottom - 1 is the last row of
    // the area.
    EXPECT_EQ(img.pixel(w.left + 10, w.bottom - 1), border);
    EXPECT_NE(img.pixel(w.left, w.top), border);
}

TEST(TabStyles, Vs2008BarsEdgeTabsOnTheSideAwayFromTheSelection)
{
    StyleHost h;
    h.Use(h.ctrl->style_VS2008_bars_blue);
    const QRgb border = Colour(RefRgb(137, 140, 149));
    // Reads at half height, away from the tab's top and bottom edges, so that only a side edge can
    // give the border colour.
    auto mid = [&](int i) { const ui::CRect r = h.ctrl->GetTabRect(h.Tab(i)); return (r.top + r.bottom) / 2; };
    // Selected last: the tabs before it draw their left edges.
    h.ctrl->SelectTab(h.Tab(2));
    h.ctrl->Update(true);
    QImage img = h.Paint();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(img.pixel(h.ctrl->GetTabRect(h.Tab(i)).left, mid(i)), border) << i;
    // Selected first: the tabs after it draw their right edges.
    h.ctrl->SelectTab(h.Tab(0));
    h.ctrl->Update(true);
    // An image is a snapshot, so it has to be painted again after the selection changes.
    img = h.Paint();
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(img.pixel(h.ctrl->GetTabRect(h.Tab(i)).right - 1, mid(i)), border) << i;
    EXPECT_EQ(h.ctrl->GetBorderWidth(), 0);
}

// ---- VS2010 -------------------------------------------------------------------------

TEST(TabStyles, Vs2010RestingTabsAreOnlyTheirTextAndFrozenColouringsHold)
{
    StyleHost h;
    h.Use(h.ctrl->style_VS2010_client);
    h.ctrl->SelectTab(h.Tab(0));
    h.ctrl->Update(true);
    const QImage img = h.Paint();
    const ui::CRect rest = h.ctrl->GetTabRect(h.Tab(2)), sel = h.ctrl->GetTabRect(h.Tab(0));
    const QRgb slate = qRgb(46, 64, 94);
    // Two opposite corners of the resting tab show the background, so no box is drawn behind its
    // text.
    EXPECT_EQ(img.pixel(rest.left + 1, rest.top + 1), slate);
    EXPECT_EQ(img.pixel(rest.right - 2, rest.bottom - 2), slate);
    EXPECT_EQ(h.ctrl->style_VS2010_client.GetTabTextColor(h.ctrl, h.Tab(2)), RefRgb(248, 255, 255));
    // The inactive face of the selected tab; custom1 is always active, custom2 never.
    const QPoint lower(sel.left + 4, sel.bottom - 2);
    // Nothing has called WatchCtrlActivity, yet this look already shows the inactive face. The
    // VS2019 light client shows its active colours in that state.
    EXPECT_EQ(img.pixel(lower), qRgb(206, 212, 223));
    // The point is reused for all three looks, which works because their rows in the size table
    // are the same.
    h.Use(h.ctrl->style_VS2010_client_custom1);
    EXPECT_EQ(h.Paint().pixel(lower), qRgb(255, 232, 166));
    h.Use(h.ctrl->style_VS2010_client_custom2);
    EXPECT_EQ(h.Paint().pixel(lower), qRgb(206, 212, 223));
}

TEST(TabStyles, Vs2010KeepsTheCornerBesideASelectedFirstTabSquareAndNeverShadesInScrollMode)
{
    StyleHost h;
    h.Use(h.ctrl->style_VS2010_client);
    const QRgb back = qRgb(206, 212, 223), shaded = qRgb(76, 91, 116);
    // Asks for the area and paints again on each call, so every check sees the current selection
    // and behaviour.
    auto topLeft = [&] {
        const ui::CRect w = h.ctrl->GetWindowsArea(); // its 4-pixel bands lie inside it
        return h.Paint().pixel(w.left, w.top);
    };
    h.ctrl->SelectTab(h.Tab(0));
    h.ctrl->Update(true);
    // Tab 0 stands directly over this corner, and rounding it would break the join between tab and
    // area.
    EXPECT_EQ(topLeft(), back);
    h.ctrl->SelectTab(h.Tab(1));
    h.ctrl->Update(true);
    EXPECT_EQ(topLeft(), shaded);
    h.ctrl->SetBehavior(CSUITabCtrl::BehaviorScroll);
    h.ctrl->Update(true);
    // Tab 1 is still selected, so only the change to scroll mode can have made the corner square
    // again.
    EXPECT_EQ(topLeft(), back);
    // The side away from the tabs is always rounded.
    const ui::CRect w = h.ctrl->GetWindowsArea();
    // Still in scroll mode: the mode affects the corner by the tabs, not this one.
    EXPECT_EQ(h.Paint().pixel(w.left, w.bottom - 1), shaded);
}

// ---- VS2019 -------------------------------------------------------------------------

TEST(TabStyles, Vs2019LightClientColoursOfSelectedHotAndRestingTabs)
{
    StyleHost h;
    auto &style = h.ctrl->style_VS2019_client_light;
    h.Use(style);
    h.ctrl->SelectTab(h.Tab(0));
    h.ctrl->Update(true);
    const ui::CRect sel = h.ctrl->GetTabRect(h.Tab(0)), hot = h.ctrl->GetTabRect(h.Tab(1)),
                    rest = h.ctrl->GetTabRect(h.Tab(2));
    // The hot tab exists only once the control has seen the mouse move, so the event has to come
    // before the painting.
    SendMouseTo(h.ctrl, QEvent::MouseMove, hot.toQRect().center());
    // If the hover was not registered, the colour checks below would fail for a misleading reason,
    // so the test stops here.
    ASSERT_EQ(h.ctrl->GetTabUnderCursor(), h.Tab(1));
    const QImage img = h.Paint();
    EXPECT_EQ(img.pixel(sel.left + 1, sel.top + 1), qRgb(0, 122, 204));
    EXPECT_EQ(img.pixel(hot.left + 1, hot.top + 1), qRgb(28, 151, 234));
    EXPECT_EQ(img.pixel(rest.left + 1, rest.top + 1), qRgb(238, 238, 242)); // not drawn: the area shows
    EXPECT_EQ(style.GetTabTextColor(h.ctrl, h.Tab(0)), RefRgb(255, 255, 255));
    EXPECT_EQ(style.GetTabTextColor(h.ctrl, h.Tab(1)), RefRgb(255, 255, 255));
    EXPECT_EQ(style.GetTabTextColor(h.ctrl, h.Tab(2)), RefRgb(0, 0, 0));
    // The band under the tabs continues the selection.
    const ui::CRect area = h.ctrl->GetCtrlArea();
    // The bottom padding of 2 in this look's table row leaves space for the band, and bottom - 1
    // is its lower row.
    EXPECT_EQ(img.pixel(area.left + 20, area.bottom - 1), qRgb(0, 122, 204));
}

TEST(TabStyles, Vs2019WatchedControlsTurnPassiveWhenInactive)
{
    StyleHost h;
    auto &style = h.ctrl->style_VS2019_client_light;
    h.Use(style);
    h.ctrl->SelectTab(h.Tab(0));
    h.ctrl->Update(true);
    const ui::CRect sel = h.ctrl->GetTabRect(h.Tab(0));
    EXPECT_EQ(h.Paint().pixel(sel.left + 1, sel.top + 1), qRgb(0, 122, 204)); // not watching: active colours
    h.ctrl->WatchCtrlActivity(true);                                          // watching and inactive
    // No update comes between: turning the watching on must be enough to change the colours.
    const QImage img = h.Paint();
    EXPECT_EQ(img.pixel(sel.left + 1, sel.top + 1), qRgb(204, 206, 219));
    const ui::CRect area = h.ctrl->GetCtrlArea();
    EXPECT_EQ(img.pixel(area.left + 20, area.bottom - 1), qRgb(204, 206, 219));
    EXPECT_EQ(style.GetTabTextColor(h.ctrl, h.Tab(0)), RefRgb(109, 109, 109));
    // This look is not installed. The getter takes the activity from the control it is given, so
    // it answers in the passive colour all the same.
    EXPECT_EQ(h.ctrl->style_VS2019_bars_dark.GetTabTextColor(h.ctrl, h.Tab(0)), RefRgb(160, 160, 160));
}

TEST(TabStyles, Vs2019BlueBoxesAndTheBarsSelectedTabReachingIntoTheArea)
{
    StyleHost h;
    h.Use(h.ctrl->style_VS2019_client_blue);
    h.ctrl->SelectTab(h.Tab(0));
    h.ctrl->Update(true);
    QImage img = h.Paint();
    const ui::CRect other = h.ctrl->GetTabRect(h.Tab(2));
    EXPECT_EQ(img.pixel(other.left, other.top), qRgb(93, 107, 153));          // outline in the area colour
    EXPECT_EQ(img.pixel(other.left + 2, other.top + 2), qRgb(59, 79, 129));   // normal box

    h.Use(h.ctrl->style_VS2019_bars_blue);
    // Tab 0 is still selected, but the sizes differ between the two looks, so both the image and
    // the rects are taken anew.
    img = h.Paint();
    const ui::CRect t0 = h.ctrl->GetTabRect(h.Tab(0)), t1 = h.ctrl->GetTabRect(h.Tab(1));
    const int y = (t1.top + t1.bottom) / 2;
    EXPECT_EQ(img.pixel(t0.right - 1, y), qRgb(93, 107, 153)); // the gap between boxes shows the area
    EXPECT_EQ(img.pixel(t1.left, y), qRgb(93, 107, 153));
    // The box starts one pixel inside the tab's rect; the columns checked above belong to the gap.
    EXPECT_EQ(img.pixel(t1.left + 1, y), qRgb(64, 86, 141));

    // The bars' selected tab is drawn one row into the windows area, over its frame.
    h.Use(h.ctrl->style_VS2019_bars_light);
    // A made-up rect of 50 by 20 in a larger image, so drawing below its bottom edge can be seen
    // without the control's own layout.
    const ui::CRect s(10, 10, 60, 30);
    QImage drawn(80, 40, QImage::Format_ARGB32);
    drawn.fill(Qt::magenta);
    {
        QPainter p(&drawn);
        h.ctrl->style_VS2019_bars_light.DrawTabBack(h.ctrl, &p, h.Tab(0), &s, nullptr);
    }
    // Row 30 is the first one below the rect and must have the tab's fill, while row 31 must stay
    // magenta: the overlap is exactly one row.
    EXPECT_EQ(drawn.pixel(s.left + 3, s.bottom), qRgb(245, 245, 245));
    EXPECT_EQ(drawn.pixel(s.left, s.top + 3), qRgb(204, 206, 219)); // its outline
    EXPECT_EQ(drawn.pixel(s.left + 3, s.bottom + 1), QColor(Qt::magenta).rgb());
}

// The fixed sizes are kept by the control, not by the look. VS2019_client_dark does not reset
// them, so the 90 by 32 set by style_DULUI_client stays in force.
TEST(TabStyles, TheProductSizesStayWhenAnotherLookIsInstalledAfterIt)
{
    StyleHost h;
    h.Use(h.ctrl->style_DULUI_client);
    h.Use(h.ctrl->style_VS2019_client_dark);
    EXPECT_TRUE(h.ctrl->GetIsCtrlFixedWidth());
    EXPECT_TRUE(h.ctrl->GetIsCtrlFixedHeight());
    EXPECT_EQ(h.ctrl->GetCtrlFixedWidth(), 90);
    EXPECT_EQ(h.ctrl->GetCtrlFixedHeight(), 32);
    // The fixed width applies to each tab, whatever its label would need.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(h.ctrl->GetTabRect(h.Tab(i)).Width(), 90);
}
