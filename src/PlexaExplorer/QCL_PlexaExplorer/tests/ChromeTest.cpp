// The visual style, the caption bar and the status bar rendered onto images
// and driven with Qt Test: colours, glyphs by state, button places, the
// title's ellipsis, maximise and restore, the system menu, the panes.
#include "ExplorerTestSupport.h"

#include "chrome/CaptionBar.h"
#include "chrome/StatusBar.h"
#include "chrome/VisualManager.h"
#include "frame/PluginPanes.h"

#include <QCL_SoftwareUI/SUIFrameWnd.h>

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QPainter>

namespace {

using explorertest::App;

// A skinned frame in the program's style with a caption bar and a status bar.
struct StyledFrame {
    // Declared first, so the frame exists before the constructor hangs the style and both bars on
    // it.
    CSUIFrameWnd frame;
    CTVKVisualManager *vm = new CTVKVisualManager;
    CTVKCaptionBar *bar = nullptr;
    CTVKStatusBar *status = nullptr;
    StyledFrame()
    {
        // QWidget::setStyle takes no ownership, so the style is made a child of the frame and is
        // deleted with it.
        vm->setParent(&frame);
        frame.setStyle(vm);
        bar = new CTVKCaptionBar(&frame);
        frame.setMenuWidget(bar);
        frame.setCentralWidget(new QWidget(&frame));
        status = new CTVKStatusBar(&frame);
        frame.setStatusBar(status);
        frame.resize(1000, 700);
    }
};

// Compares channel by channel and ignores alpha. With the default tolerance (31, 27, 29) matches
// (29, 29, 29), but (32, 29, 29) does not.
bool Near(QColor a, QColor b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(CaptionBar, BackgroundIsDarkGreyWithABlueBottomLine)
{
    App();
    StyledFrame f;
    f.bar->resize(1000, f.bar->GetCaptionHeight());
    const QImage image = f.bar->grab().toImage();
    // The sample rows below count on this height: row 36 is the last one and holds the line, row
    // 32 lies above it. The columns 200 and 700 keep clear of the main button on the left and the
    // caption buttons on the right.
    ASSERT_EQ(image.height(), 37);
    EXPECT_TRUE(Near(image.pixelColor(200, 32), QColor(29, 29, 29)));
    EXPECT_TRUE(Near(image.pixelColor(200, 36), QColor(0, 0, 255)));
    EXPECT_TRUE(Near(image.pixelColor(700, 36), QColor(0, 0, 255)));
}

TEST(StatusBar, BackgroundWithALightTopLineAndAtLeastTwentyPixels)
{
    App();
    StyledFrame f;
    f.status->SetIndicators({{102, 300, true}, {124, 235, false}, {131, 140, false}});
    f.frame.show();
    EXPECT_GE(f.status->height(), 20);
    // The hint is checked besides the height, because the height alone might come from this one
    // window's layout.
    EXPECT_GE(f.status->sizeHint().height(), 20);
    const QImage image = f.status->grab().toImage();
    EXPECT_TRUE(Near(image.pixelColor(3, 0), QColor(65, 65, 65)));
    EXPECT_TRUE(Near(image.pixelColor(3, image.height() - 2), QColor(52, 52, 52)));
}

TEST(VisualManager, CaptionGlyphsByStateAndNoneForTheOtherIds)
{
    App();
    CTVKVisualManager vm;
    // The state numbers do not follow the order of the pictures: state 1 takes picture 2 (pressed)
    // and state 2 takes picture 1 (hot). Passing the state straight through as an index would swap
    // the two.
    struct Case {
        int state;
        int index; // 0 normal, 1 hot, 2 pressed
    } states[] = {{0, 0}, {2, 1}, {1, 2}};
    const struct {
        unsigned id;
        const QPixmap *list;
    } lists[] = {{ui::SC_MINIMIZE, vm.m_imgMinimize}, {ui::SC_MAXIMIZE, vm.m_imgMaximize},
                 {ui::SC_RESTORE, vm.m_imgRestore},   {ui::SC_CLOSE, vm.m_imgClose},
                 {CTVKVisualManager::kMainButtonId, vm.m_imgMainButton}};
    for (const auto &l : lists) {
        for (const Case &c : states) {
            const QPixmap &glyph = l.list[c.index];
            ASSERT_FALSE(glyph.isNull()) << l.id;
            // The image has the glyph's own size and starts transparent, so the glyph is drawn
            // unscaled over nothing and the whole images can be compared exactly. Both sides use
            // the same pixel format for that reason.
            QImage image(glyph.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            vm.DrawCaptionButtonImage(&p, image.rect(), c.state, l.id);
            p.end();
            EXPECT_EQ(image, glyph.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied))
                << l.id << " state " << c.state;
        }
    }
    // Ids without a glyph must leave the image untouched, with no fallback picture. A fully
    // transparent image of the same size serves as the reference.
    for (unsigned id : {2025u, 2028u, 2029u, 12345u}) {
        QImage image(26, 26, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        vm.DrawCaptionButtonImage(&p, image.rect(), 0, id);
        p.end();
        QImage empty(26, 26, QImage::Format_ARGB32_Premultiplied);
        empty.fill(Qt::transparent);
        EXPECT_EQ(image, empty) << id;
    }
}

TEST(CaptionBar, ButtonsSitAtTheirPlacesFromTheRightEdge)
{
    App();
    StyledFrame f;
    f.frame.show();
    for (int width : {1000, 1440, 1700}) {
        f.frame.resize(width, 800);
        QCoreApplication::processEvents();
        // Places are measured from the width the bar really has, as the window may not get the
        // size asked for. At 1000 the close button starts at 965 and leaves 9 pixels free on its
        // right; the others follow leftwards without gaps at 939, 913 and 887.
        const int cx = f.bar->width();
        ASSERT_GT(cx, 500);
        EXPECT_EQ(f.bar->Button(ui::SC_CLOSE)->geometry(), QRect(cx - 35, 0, 26, 26)) << cx;
        EXPECT_EQ(f.bar->Button(ui::SC_MAXIMIZE)->geometry(), QRect(cx - 61, 0, 26, 26)) << cx;
        EXPECT_EQ(f.bar->Button(ui::SC_MINIMIZE)->geometry(), QRect(cx - 87, 0, 26, 26)) << cx;
        EXPECT_EQ(f.bar->Button(CTVKVisualManager::kLockButtonId)->geometry(), QRect(cx - 113, 0, 26, 26)) << cx;
        // The main button stays at the left edge with a fixed size, whatever the width.
        EXPECT_EQ(f.bar->Button(CTVKVisualManager::kMainButtonId)->geometry(), QRect(0, 0, 135, 34)) << cx;
    }
}

TEST(CaptionBar, TitleFallsBackToTheProgramNameAndEndsInAnEllipsisWhenTooLong)
{
    App();
    StyledFrame f;
    f.bar->resize(1000, 37);
    f.bar->SetTitle(QString());
    EXPECT_EQ(f.bar->ShownTitle(), QStringLiteral("PlexaExplorer"));
    // ShownTitle gives the title in use, DrawnTitle the text as cut to the room on the bar. 300
    // wide letters cannot fit into 1000 pixels.
    f.bar->SetTitle(QString(300, QLatin1Char('W')));
    const QString drawn = f.bar->DrawnTitle();
    EXPECT_TRUE(drawn.endsWith(QChar(0x2026))) << drawn.toStdString();
    // A short title after the long one shows that the cut is worked out anew and no ellipsis stays
    // behind.
    f.bar->SetTitle(QStringLiteral("Wall"));
    EXPECT_EQ(f.bar->DrawnTitle(), QStringLiteral("Wall"));
}

TEST(CaptionBar, AfterAMaximiseTheButtonRestoresAndTheSystemMenuGreysMoveSizeAndMaximize)
{
    App();
    StyledFrame f;
    f.frame.show();
    f.frame.OnSysCommand(ui::SC_MAXIMIZE);
    QCoreApplication::processEvents();
    ASSERT_TRUE(f.frame.IsOwnMaximized());
    // The same button serves both ways: its id changes with the frame's state, and the id decides
    // which command a click gives.
    EXPECT_EQ(f.bar->MaximizeButton()->Id(), ui::SC_RESTORE);
    EXPECT_TRUE(f.bar->IsMaximized());

    // A right click on the bar's empty space shows the system menu.
    const QPoint empty(300, 20);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, empty, f.bar->mapToGlobal(empty));
    // sendEvent delivers at once, so the menu can be asked for on the next line. The point (300,
    // 20) lies between the main button, which ends at 134, and the buttons on the right.
    QCoreApplication::sendEvent(f.bar, &menuEvent);
    QMenu *menu = f.bar->SysMenu();
    ASSERT_NE(menu, nullptr);
    for (QAction *a : menu->actions()) {
        // Separators carry no command id and would be compared as id 0.
        if (a->isSeparator())
            continue;
        const unsigned id = a->data().toUInt();
        const bool greyed = id == ui::SC_MOVE || id == ui::SC_SIZE || id == ui::SC_MAXIMIZE;
        EXPECT_EQ(a->isEnabled(), !greyed) << id;
    }
    // The popup is closed first, so that the click below goes to the button and not to an open
    // menu.
    menu->close();

    QTest::mouseClick(f.bar->MaximizeButton(), Qt::LeftButton);
    // The restore may finish after the click has returned, so the state is polled, with events
    // running, for up to five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!f.frame.IsOwnMaximized(), 5000);
    EXPECT_EQ(f.bar->MaximizeButton()->Id(), ui::SC_MAXIMIZE);
}

TEST(CaptionBar, ARightClickOnAButtonShowsNoSystemMenu)
{
    App();
    StyledFrame f;
    f.bar->resize(1000, 37);
    QCoreApplication::processEvents();
    const QPoint onClose = f.bar->Button(ui::SC_CLOSE)->geometry().center();
    // The event goes to the bar itself with a point inside the button, so the bar has to test the
    // point against its buttons; it cannot rely on the button taking the event.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, onClose, f.bar->mapToGlobal(onClose));
    QCoreApplication::sendEvent(f.bar, &menuEvent);
    EXPECT_EQ(f.bar->SysMenu(), nullptr);
}

TEST(StatusBar, PanesAreFoundByIdAndNoOtherIdMaps)
{
    App();
    CTVKStatusBar bar;
    bar.SetIndicators({{102, 300, true}, {124, 235, false}, {131, 140, false}});
    EXPECT_EQ(bar.PaneCount(), 3);
    EXPECT_EQ(bar.CommandToIndex(124), 1);
    // An unknown id gives -1, whereas a known one gives its position in the list, counted from 0.
    EXPECT_EQ(bar.CommandToIndex(125), -1);
    // A second call replaces the panes instead of adding to them: the count becomes 4, not 7, and
    // id 125, unknown until now, is found at 3.
    bar.SetIndicators({{102, 300, true}, {124, 235, false}, {131, 140, false}, {125, 140, false}});
    EXPECT_EQ(bar.PaneCount(), 4);
    EXPECT_EQ(bar.CommandToIndex(125), 3);
    EXPECT_TRUE(bar.SetPaneText(1, QStringLiteral("Host : x")));
    EXPECT_EQ(bar.GetPaneText(1), QStringLiteral("Host : x"));
    // Index 4 is one past the last of the four panes and must be refused.
    EXPECT_FALSE(bar.SetPaneText(4, QStringLiteral("nothing")));
}

} // namespace

namespace {

TEST(CaptionBar, APressOnTheEmptyAreaMovesTheFrameUntilTheRelease)
{
    App();
    StyledFrame f;
    f.frame.show();
    QCoreApplication::processEvents();
    QTest::mousePress(f.bar, Qt::LeftButton, {}, QPoint(400, 20));
    // The press alone starts the move, before the mouse has travelled at all, and the release ends
    // it even if the frame never moved.
    EXPECT_TRUE(f.bar->IsMovingFrame());
    QTest::mouseRelease(f.bar, Qt::LeftButton, {}, QPoint(400, 20));
    EXPECT_FALSE(f.bar->IsMovingFrame());
}

} // namespace

TEST(VisualManager, ADockedPaneCaptionHasItsLinePatternOverTheBandAndBelowIt)
{
    App();
    CTVKVisualManager vm;
    // The fill colour is none of the colours the caption draws, so a pixel that still has it was
    // not painted.
    const QColor untouched(255, 0, 255), border(29, 29, 29), light(65, 65, 65), dark(20, 20, 20);
    QImage image(120, 26, QImage::Format_RGB32);
    image.fill(untouched);
    QPainter p(&image);
    EXPECT_EQ(vm.DrawPaneCaption(&p, image.rect()), QColor(Qt::white));
    p.end();
    // With a height of 26 the dark line is row 23 and the outline's bottom row 24. Row 25 is
    // painted only at x = 0, so the left edge runs one pixel further down than the right one, and
    // the rest of that row must keep the fill colour.
    const int h = image.height(), w = image.width(), mid = w / 2;
    // Rows from the top: outline, light line, the gradient, then below the
    // band (h - 3) the dark line, the outline's bottom and the left edge's last pixel.
    struct Case {
        int x, y;
        QColor colour;
    } cases[] = {{mid, 0, border},          {mid, 1, light},     {0, 1, border},       {w - 1, 1, border},
                 {mid, h / 2, border},      {mid, h - 3, dark},  {mid, h - 2, border}, {w - 1, h - 2, border},
                 {0, h - 1, border},        {mid, h - 1, untouched}, {w - 1, h - 1, untouched}};
    for (const Case &c : cases)
        EXPECT_TRUE(Near(image.pixelColor(c.x, c.y), c.colour)) << c.x << "," << c.y;
}

TEST(VisualManager, DockedAndFloatingPaneCaptionsAndTheFloatingBorder)
{
    App();
    StyledFrame f;
    auto *left = new explorer::CDockPluginPane(QStringLiteral("Left pane"), 1, &f.frame);
    auto *right = new explorer::CDockPluginPane(QStringLiteral("Right pane"), 2, &f.frame);
    left->Host(new QWidget);
    right->Host(new QWidget);
    f.frame.addDockWidget(Qt::LeftDockWidgetArea, left);
    f.frame.addDockWidget(Qt::RightDockWidgetArea, right);
    f.frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.frame));

    // The docked caption shows the pane caption's dark line 3 pixels above its bottom.
    QWidget *caption = left->titleBarWidget();
    ASSERT_NE(caption, nullptr);
    const QImage docked = caption->grab().toImage();
    EXPECT_TRUE(Near(docked.pixelColor(docked.width() / 2, docked.height() - 3), QColor(20, 20, 20)));

    // Floating: a dark border around it, a light band over the caption, and
    // the caption band's dark and light bands at its bottom.
    right->setFloating(true);
    // Floating turns the pane into a window of its own, which takes time. The flag and visibility
    // are awaited first, then the exposure, before the picture is taken.
    ASSERT_TRUE(QTest::qWaitFor([&] { return right->isFloating() && right->isVisible(); }, 10000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(right));
    const QImage floating = right->grab().toImage();
    // The geometry is relative to the pane, as is the grabbed image, so both can be used together
    // without mapping.
    const QRect cap = right->titleBarWidget()->geometry();
    const int frame = CTVKVisualManager::kMiniFrameBorder;
    EXPECT_EQ(cap.topLeft(), QPoint(frame, frame));
    const int x = cap.center().x();
    // QRect::bottom() is the last row inside the caption, so its lowest four rows are two dark
    // ones above two light ones. The rows top - 1 and top - 2 belong to the border around the
    // caption and are light, while row 0 is dark, so the border has to be at least 3 pixels wide
    // for these rows to hold.
    struct Case {
        int x, y;
        QColor colour;
    } cases[] = {{0, floating.height() / 2, QColor(20, 20, 20)},
                 {floating.width() - 1, floating.height() / 2, QColor(20, 20, 20)},
                 {x, floating.height() - 1, QColor(20, 20, 20)},
                 {x, 0, QColor(20, 20, 20)},
                 {x, cap.top() - 1, QColor(65, 65, 65)},
                 {x, cap.top() - 2, QColor(65, 65, 65)},
                 {x, cap.top() + 2, QColor(29, 29, 29)},
                 {x, cap.bottom() - 3, QColor(20, 20, 20)},
                 {x, cap.bottom() - 2, QColor(20, 20, 20)},
                 {x, cap.bottom() - 1, QColor(65, 65, 65)},
                 {x, cap.bottom(), QColor(65, 65, 65)}};
    for (const Case &k : cases)
        EXPECT_TRUE(Near(floating.pixelColor(k.x, k.y), k.colour)) << k.x << "," << k.y;

    // QImage::save creates no folders, so the folder is made first. The macro must be a string
    // literal, as it is joined to the file name at compile time.
    QDir().mkpath(QStringLiteral(PLEXA_FRAME_ARTIFACT_DIR));
    EXPECT_TRUE(floating.save(QStringLiteral(PLEXA_FRAME_ARTIFACT_DIR "/pane_floating.png")));
}
