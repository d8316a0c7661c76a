// Screenshots of the main-window pieces under Xvfb: the skinned main frame
// (1280 x 800, every caption button) holding a tab control of the product
// style with eight tabs (one disabled, one selected, the strip scrolled),
// a skinned menu open with a sub-menu, a check and an icon, and the
// start-up splash with a progress text. Saved in build/artifacts/ui/; the
// checks look at regions a user must see, not at exact pixels.
#include <QCL_SoftwareUI/DrawHelper.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIAutoProgress.h>
#include <QCL_SoftwareUI/SUIFrameWnd.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include <QCL_SoftwareUI/SoftwareUI.h>
#include <QCL_SoftwareUI/TabCtrlStyle.h>

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QTest>

namespace {

// Reads the primary screen in global coordinates, so menus and other windows lying over the
// rectangle are captured as the user sees them.
QImage MwGrab(const QRect &g)
{
    QTest::qWait(250); // let the X server show the painted windows
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage().convertToFormat(QImage::Format_RGB32);
}

// Creates the folder first, since QImage::save does not. A failed ASSERT returns from this helper
// alone, and the calling test carries on with its checks.
void MwSave(const QImage &image, const char *name)
{
    QDir().mkpath(QStringLiteral(PLEXA_ARTIFACT_DIR));
    ASSERT_TRUE(image.save(QStringLiteral(PLEXA_ARTIFACT_DIR "/") + QLatin1String(name)));
}

// Counts pixels that differ from bk by more than the tolerance allows. Callers compare the count
// with a low minimum, so a blank region fails while small changes in font rendering pass. Parts of
// the rectangle outside the image are skipped.
int MwInk(const QImage &image, const QRect &r, QRgb bk, int tolerance = 40)
{
    int n = 0;
    for (int y = std::max(r.top(), 0); y <= std::min(r.bottom(), image.height() - 1); ++y) {
        for (int x = std::max(r.left(), 0); x <= std::min(r.right(), image.width() - 1); ++x) {
            if (!uitest::Near(image.pixel(x, y), bk, tolerance))
                ++n;
        }
    }
    return n;
}

// Looks the colour up by its skin key on each call, so expectations follow the loaded skin instead
// of fixed numbers. The alpha bits are filled to make it an opaque QRgb, comparable with the
// pixels of an RGB32 shot.
QRgb MwSkin(const wchar_t *key) { return QColor::fromRgb(ui::GlobalManager::GetTextColor(key) | 0xFF000000).rgb(); }

// The main frame with a tab strip as its contents.
struct MainWindow {
    CSUIFrameWnd frame;
    QWidget *body = new QWidget;
    CSUITabCtrlComplex *tabs = new CSUITabCtrlComplex;
    // A member rather than a local of the constructor, because the tab control is given its
    // address and the picture has to remain after the constructor returns.
    QImage buttons;
    MainWindow()
    {
        frame.setWindowTitle(QStringLiteral("PlexaExplorer - Control room A"));
        // With the frame at the screen's corner, global, frame and shot coordinates are the same
        // numbers; the button checks use SysButtonRect on the shot without any offset.
        frame.setGeometry(0, 0, 1280, 800);
        // A plain child widget does not fill itself with its palette's window colour unless this
        // is set, and the test looks for (43, 43, 45) below the caption.
        body->setAutoFillBackground(true);
        QPalette pal = body->palette();
        pal.setColor(QPalette::Window, QColor(43, 43, 45));
        body->setPalette(pal);
        frame.setCentralWidget(body);
        // The strip is too narrow on purpose: eight tabs at the 90 pixels checked below need 720,
        // more than the 600 given here, so the scroll buttons have something to do.
        tabs->Create(body, 0, QRect(20, 20, 600, 260), 300);
        CSUIImageTool::LoadImageFromFile(&buttons, L"Skin\\common\\tabButtons.png");
        tabs->SetSystemImagesRef(&buttons, 14, 0xFF00FF);
        tabs->SetBehavior(CSUITabCtrl::BehaviorScroll);
        tabs->ShowButtonMenu(false);
        const wchar_t *names[] = {L"Walls", L"Signals", L"Modes", L"Devices", L"Cameras", L"Plans", L"Alarms", L"Logs"};
        for (int i = 0; i < 8; ++i) {
            auto *page = new QLabel(QString::fromWCharArray(names[i]) + QStringLiteral(" page"), tabs);
            page->setAlignment(Qt::AlignCenter);
            page->setStyleSheet(QStringLiteral("QLabel { background: #343434; color: #E6E6E6; }"));
            tabs->AddTab(page, names[i]);
        }
        // The font lookup can return null; the tabs then keep the font they already have.
        if (const QFont *f = ui::GlobalManager::GetFont(101210)) {
            tabs->SetFontNormal(*f);
            tabs->SetFontSelect(*f);
        }
        tabs->style_DULUI_client.Install(tabs);
        // Tab indexes start at 0: 5 is "Plans", the disabled one, and 3 below is "Devices", the
        // selected one.
        tabs->DisableTab(tabs->GetTabHandleByIndex(5), true);
        tabs->Update(true);
        tabs->SelectTab(tabs->GetTabHandleByIndex(3));
        tabs->SetTabsScrollingStep(60);
        // Starts the strip at its left end, so that a scroll position above 0 in the test can only
        // come from its own EnsureTabVisible call.
        tabs->ScrollTabsToBegin();
        tabs->Update(true);
    }
};

TEST(MainWindowShots, FrameWithEveryCaptionButtonAndAScrolledTabStrip)
{
    uitest::App();
    MainWindow w;
    w.frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.frame));
    // Scroll the strip so that the seventh tab shows.
    ASSERT_FALSE(w.tabs->GetButtonScrollRightRect().IsRectEmpty());
    // Index 6 is the seventh tab. Unscrolled it would span about 540 to 630, past the 600-pixel
    // control, so showing it must move the strip.
    w.tabs->EnsureTabVisible(w.tabs->GetTabHandleByIndex(6));
    w.tabs->Update(true);
    EXPECT_GT(w.tabs->GetScrollPos(), 0);
    EXPECT_TRUE(w.tabs->CanScrollLeft());
    const QImage shot = MwGrab(w.frame.geometry());
    MwSave(shot, "main_frame.png");
    // The checks below use fixed pixel positions, so a shot of another size, from a smaller screen
    // for example, stops the test here.
    ASSERT_EQ(shot.size(), QSize(1280, 800));

    // The 38-pixel caption band in the frame picture's colours, the body below.
    const CSUIFrameWndDrawHelper &helper = CSUIDrawManager::Instance().Frame();
    EXPECT_EQ(helper.GetCaptionSize().height(), 38);
    // The caption's own pixel at mid-width serves as the reference. The rows near its top, middle
    // and bottom are compared with it, which checks that the band is even, not that it has one
    // particular colour.
    const QRgb band = shot.pixel(640, 20);
    for (int y : {3, 19, 34})
        EXPECT_TRUE(uitest::Near(shot.pixel(640, y), band, 30)) << "caption row " << y;
    // This point lies to the right of and below the tab control, which ends at x = 620, so only
    // the body's fill can be there.
    EXPECT_TRUE(uitest::Near(shot.pixel(1200, 790), qRgb(43, 43, 45), 6)) << "body below the caption";
    // The 16 x 16 logo at (4, 9).
    EXPECT_GT(MwInk(shot, QRect(4, 9, 16, 16), band), 30);
    EXPECT_EQ(w.frame.mapFromGlobal(w.frame.SysButtonRect(ui::kBtnLogo).TopLeft()), QPoint(4, 9));
    // The button cells right to left from W - 4: close, maximise, minimise, settings, tool bar, padlock.
    int right_edge = 1280 - 4;
    // Each button's right edge must equal the left edge of the one before, starting at 1276, so a
    // gap, an overlap or a changed order fails. A wrong width shows up at the next button in the
    // row.
    for (unsigned id : {ui::SC_CLOSE, ui::SC_MAXIMIZE, ui::SC_MINIMIZE, ui::kBtnSettings, ui::kBtnHideTool,
                        ui::kBtnUnlocked}) {
        const ui::CRect r = w.frame.SysButtonRect(id);
        EXPECT_EQ(r.right, right_edge) << id;
        right_edge = r.left;
        EXPECT_GT(MwInk(shot, r.toQRect(), band, 30), 8) << "glyph of button " << id;
    }

    // The tab cells: 90 x 32 in the skin's colours.
    const QPoint origin = w.tabs->mapTo(&w.frame, QPoint(0, 0));
    const CSUITabCtrl::HTAB selected = w.tabs->GetSelectedTab();
    const ui::CRect sel = w.tabs->GetTabRect(selected);
    EXPECT_EQ(sel.Width(), 90);
    EXPECT_EQ(sel.Height(), 32);
    // Sampled four pixels in from the corner, which keeps clear of the border and of the text in
    // the middle.
    EXPECT_TRUE(uitest::Near(shot.pixel(origin + QPoint(sel.left + 4, sel.top + 4)), MwSkin(L"clr_barBtn_bk_selected"), 6));
    // Index 4 is the unselected neighbour of the selected tab; its leftmost pixel column is
    // expected to carry the border colour.
    const ui::CRect other = w.tabs->GetTabRect(w.tabs->GetTabHandleByIndex(4));
    EXPECT_TRUE(uitest::Near(shot.pixel(origin + QPoint(other.left, other.top + 10)), MwSkin(L"clr_tabBar_border"), 6));
    // Trimming the 90 x 32 cell to 70 x 20 removes the borders, so what differs from the selected
    // fill is the caption.
    EXPECT_GT(MwInk(shot, sel.toQRect().translated(origin).adjusted(10, 6, -10, -6), MwSkin(L"clr_barBtn_bk_selected")),
              15)
        << "selected tab text";
    w.frame.close();
}

TEST(MainWindowShots, MenuWithSubMenuCheckAndIcon)
{
    uitest::App();
    CSUIFrameWnd frame;
    frame.setGeometry(0, 0, 700, 500);
    frame.setWindowTitle(QStringLiteral("PlexaExplorer"));
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));

    // Declared before the menu that refers to it, so it is destroyed after that menu.
    CSUIMenu sub;
    sub.AppendMenuW(ui::MF_STRING, 201, L"Tile 2 x 2");
    sub.AppendMenuW(ui::MF_STRING | ui::MF_CHECKED, 202, L"Tile 3 x 3");
    sub.AppendMenuW(ui::MF_STRING, 203, L"Tile 4 x 4");
    CSUIMenu menu;
    menu.AppendMenuW(ui::MF_STRING, 101, L"Open window");
    menu.AppendMenuW(ui::MF_STRING | ui::MF_CHECKED, 102, L"Lock layout");
    // For MF_POPUP the id argument carries the sub-menu's pointer as an integer, in the manner of
    // the Win32 call.
    menu.AppendMenuW(ui::MF_POPUP, reinterpret_cast<std::uintptr_t>(sub.Menu()), L"Split screen");
    menu.AppendMenuW(ui::MF_SEPARATOR);
    menu.AppendMenuW(ui::MF_STRING | ui::MF_GRAYED, 104, L"Close all windows");
    menu.AppendMenuW(ui::MF_STRING, 105, L"Properties");
    QImage icon;
    CSUIImageTool::LoadImageFromFile(&icon, L"Skin\\common\\icon\\ico_dlg.png");
    ASSERT_TRUE(menu.SetItemIconByIndex(0, &icon));

    // popup() returns at once, whereas exec() would block the test until the menu closed.
    menu.Menu()->popup(QPoint(120, 90));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.Menu()));
    // Item 2 counting from 0, "Split screen", whose sub-menu opens once the item is active.
    QAction *split = menu.Menu()->actions()[2];
    menu.Menu()->setActiveAction(split);
    QTest::qWait(400); // the sub-menu opens after its delay
    // If the delay was not enough, the sub-menu is opened by hand at the item's right edge, so the
    // shot does not depend on the style's timing.
    if (!sub.Menu()->isVisible())
        sub.Menu()->popup(menu.Menu()->mapToGlobal(menu.Menu()->actionGeometry(split).topRight()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sub.Menu()));
    const QRect m = menu.Menu()->geometry(), s = sub.Menu()->geometry();
    // The grab starts at (0, 0), so the menus' global geometry can be used on the shot as it is.
    const QImage shot = MwGrab(QRect(0, 0, 700, 500));
    MwSave(shot, "menu.png");
    menu.Menu()->hide();
    sub.Menu()->hide();

    EXPECT_EQ(m.width(), 159);
    EXPECT_EQ(s.width(), 159);
    const QRgb back = MwSkin(L"clr_bk_menu_noraml");
    // Rounded ends: the corner shows what is behind, the middle of the first row the menu colour.
    EXPECT_FALSE(uitest::Near(shot.pixel(m.left(), m.top()), back, 4));
    // 80 is about the middle of the 159-pixel menu, well away from the rounded corners.
    EXPECT_TRUE(uitest::Near(shot.pixel(m.left() + 80, m.top() + 4), back, 4));
    EXPECT_FALSE(uitest::Near(shot.pixel(m.left(), m.bottom()), back, 4));
    // The selected sub-menu item, the check and the icon.
    const QRect splitRect = menu.Menu()->actionGeometry(split).translated(m.topLeft());
    // setActiveAction made this the current item, and it has to keep the selected colour while its
    // sub-menu is open.
    EXPECT_TRUE(uitest::Near(shot.pixel(splitRect.center()), MwSkin(L"clr_btn_bk_selected"), 6));
    const QRect iconRect(m.left() + 1, m.top() + 10, 24, 24);
    EXPECT_GT(MwInk(shot, iconRect, back), 20) << "icon";
    // The first item starts 10 pixels down and each takes 24, so the second, the checked "Tile 3 x
    // 3", starts at 34. The square covers the column left of its text.
    EXPECT_GT(MwInk(shot, QRect(s.left(), s.top() + 34, 24, 24), back), 10) << "check mark";
}

TEST(MainWindowShots, SplashShowsNameProgressAndNotice)
{
    uitest::App();
    QImage picture;
    CSUIImageTool::LoadImageFromFile(&picture, L"Skin\\common\\splash.png");
    ASSERT_FALSE(picture.isNull());
    CSUIAutoProgress splash;
    {
        // The block ends the library object's lifetime right after Init, so the window is shown
        // and checked without it.
        CSUIAutoChangeInstance library;
        splash.Init(QPixmap::fromImage(picture));
    }
    auto *wnd = qobject_cast<CSUIAutoProgressWnd *>(splash.GetWnd());
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wnd));
    unsigned zone = 0;
    // The zone must exist before UpdateText can address it; the same variable goes to both calls.
    splash.AddTextZone(zone, QRect(), L"");
    splash.UpdateText(zone, L"Loading the wall layouts...");
    const QImage shot = MwGrab(wnd->geometry());
    MwSave(shot, "splash.png");
    // One pixel of the splash's plain field is the background for all four counts. The rectangles
    // are relative to the window, and the shot starts at its corner, so they need no shifting.
    const QRgb field = shot.pixel(10, 200);
    EXPECT_GT(MwInk(shot, CSUIAutoProgressWnd::TitleRect(), field), 30) << "name and version";
    EXPECT_GT(MwInk(shot, CSUIAutoProgressWnd::ProgressRect(), field), 30) << "progress text";
    EXPECT_GT(MwInk(shot, CSUIAutoProgressWnd::NoticeRect(), field), 30) << "notice";
    EXPECT_GT(MwInk(shot, CSUIAutoProgressWnd::StripRect(), field), 30) << "loading strip";
    splash.UnInit();
}

} // namespace
