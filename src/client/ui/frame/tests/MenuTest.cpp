// The skinned menu: measuring, drawing, records and tracking (offscreen platform).
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIMenu.h>

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <string>

namespace {

// Exercises the skinned menu at three levels: single items measured and drawn into pictures, the
// records kept beside the Qt actions, and a tracked pop-up driven by keys. Drawing tests compare
// pixels with colours read from the skin by key, so they follow the skin and not fixed values.
// Record tests check that texts, ids and positions stay in step with the menu through inserting,
// changing and deleting. Named menu resources are registered globally, so the tests that add them
// also remove them.
QRgb SkinRgb(const wchar_t *key)
{
    return QColor::fromRgb(ui::GlobalManager::GetTextColor(key) | 0xFF000000).rgb();
}

// Pictures are filled with this before drawing; a pixel that still has it was not touched.
const QRgb kUnpainted = qRgb(255, 0, 255);

// One item drawn alone into a picture of its measured size.
QImage DrawAlone(CSUIMenu &menu, int index, unsigned state = 0)
{
    // The picture gets the measured size, so column and row numbers in the tests count from the
    // item's own corner. The height is kept at 1 or more, because a QImage without height is null
    // and cannot be painted on.
    QAction *action = menu.Menu()->actions()[index];
    const QSize size = menu.MeasureItem(action);
    QImage image(size.width(), std::max(size.height(), 1), QImage::Format_RGB32);
    image.fill(kUnpainted);
    QPainter p(&image);
    menu.DrawItem(&p, QRect(QPoint(0, 0), size), action, state);
    return image;
}

TEST(SkinnedMenu, OneItemMeasuresFortyFourWithTenPixelsOfRoundedBackgroundAboveAndBelow)
{
    uitest::App();
    CSUIMenu menu;
    menu.AppendMenuW(ui::MF_STRING, 100, L"Only");
    // A lone item is first and last at once: 24 pixels for the row plus 10 above and 10 below make
    // 44. The row itself covers y = 10 to 33.
    EXPECT_EQ(menu.MeasureItem(menu.Menu()->actions()[0]), QSize(159, 44));
    const QImage img = DrawAlone(menu, 0);
    const QRgb back = SkinRgb(L"clr_bk_menu_noraml");
    EXPECT_EQ(img.pixel(80, 5), back);  // rounded background above the item
    EXPECT_EQ(img.pixel(80, 38), back); // and below it
    EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 0)); // rounded corner: black outside
    EXPECT_EQ(img.pixel(157, 43), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(158, 20), kUnpainted); // the default right border of 1 pixel
    // The selected item fills only the part between the rounded ends.
    const QImage sel = DrawAlone(menu, 0, ui::ODS_SELECTED);
    // y = 20 lies in the row and takes the selection colour, while y = 5 lies in the upper end and
    // keeps the background.
    EXPECT_EQ(sel.pixel(80, 20), SkinRgb(L"clr_btn_bk_selected"));
    EXPECT_EQ(sel.pixel(80, 5), back);
}

TEST(SkinnedMenu, AnItemDisabledWithoutGreyKeepsItsTextColour)
{
    uitest::App();
    CSUIMenu menu;
    menu.AppendMenuW(ui::MF_STRING, 100, L"Grey item");
    menu.AppendMenuW(ui::MF_STRING, 101, L"Plain item");
    // The answer is the state before the call; 0 means the item was enabled.
    EXPECT_EQ(menu.EnableMenuItem(100, ui::MF_BYCOMMAND | ui::MF_GRAYED | ui::MF_DISABLED), 0u);
    EXPECT_EQ(menu.EnableMenuItem(101, ui::MF_BYCOMMAND | ui::MF_DISABLED), 0u);
    QMenu *popup = menu.Menu();
    ASSERT_EQ(popup->actions().size(), 2);
    EXPECT_FALSE(popup->actions()[0]->isEnabled());
    EXPECT_FALSE(popup->actions()[1]->isEnabled());
    // Sizes the pop-up to its items first, because actionGeometry and the grabbed picture both
    // depend on the layout.
    popup->adjustSize();
    const QImage img = popup->grab().toImage();
    const QRgb grey = SkinRgb(L"clr_txt_menu_disable"), plain = SkinRgb(L"clr_txt_noraml");
    // If both keys gave the same colour, the counts below could not tell the two items apart.
    ASSERT_NE(grey, plain);
    // Counts exact matches only. Smoothed letter edges blend with the background, so the tests ask
    // for more than zero and not for a number.
    auto count = [&](int index, QRgb colour) {
        const QRect r = popup->actionGeometry(popup->actions()[index]);
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += img.pixel(x, y) == colour;
        return n;
    };
    EXPECT_GT(count(0, grey), 0);
    EXPECT_EQ(count(0, plain), 0);
    EXPECT_GT(count(1, plain), 0);
    EXPECT_EQ(count(1, grey), 0);
    // The states answered, and enabled again.
    EXPECT_EQ(menu.EnableMenuItem(100, ui::MF_BYCOMMAND), unsigned(ui::MF_GRAYED));
    // A QAction knows only enabled or not, so the difference between greyed and merely disabled
    // has to come from the menu's own record.
    EXPECT_EQ(menu.EnableMenuItem(101, ui::MF_BYCOMMAND), unsigned(ui::MF_DISABLED));
    EXPECT_EQ(menu.EnableMenuItem(101, ui::MF_BYCOMMAND), 0u);
}

TEST(SkinnedMenu, HeightsByPositionAndASeparatorLine)
{
    uitest::App();
    CSUIMenu menu;
    menu.AppendMenuW(ui::MF_STRING, 1, L"first");
    menu.AppendMenuW(ui::MF_SEPARATOR);
    menu.AppendMenuW(ui::MF_STRING, 2, L"middle");
    menu.AppendMenuW(ui::MF_STRING, 3, L"last");
    const QList<QAction *> a = menu.Menu()->actions();
    // Only the first and last items carry the extra 10 pixels of a rounded end: 24 + 10 = 34. A
    // middle item stays at 24 and a separator at 1.
    EXPECT_EQ(menu.MeasureItem(a[0]).height(), 34);
    EXPECT_EQ(menu.MeasureItem(a[1]).height(), 1);
    EXPECT_EQ(menu.MeasureItem(a[2]).height(), 24);
    EXPECT_EQ(menu.MeasureItem(a[3]).height(), 34);
    const QImage line = DrawAlone(menu, 1);
    EXPECT_EQ(line.pixel(60, 0), SkinRgb(L"clr_btn_bk_disable"));
    // The pop-up is exactly as wide as its items.
    menu.Menu()->ensurePolished();
    EXPECT_EQ(menu.Menu()->sizeHint().width(), 159);
    EXPECT_EQ(menu.Menu()->sizeHint().height(), 34 + 1 + 24 + 34);
}

TEST(SkinnedMenu, ALongTextWidensThePopUpInsteadOfBeingCut)
{
    uitest::App();
    CSUIMenu menu;
    menu.AppendMenuW(ui::MF_STRING, 1, L"Close all windows");
    menu.AppendMenuW(ui::MF_STRING, 2, L"Height of the unusable band of the wall...");
    menu.AppendMenuW(ui::MF_STRING, 3, L"Last");
    const QList<QAction *> a = menu.Menu()->actions();
    EXPECT_EQ(menu.MeasureItem(a[0]).width(), 159) << "short texts keep the drawn width";
    const int wide = menu.MeasureItem(a[1]).width();
    EXPECT_GT(wide, 159);
    // Drawn at its width, the long text's last letters are inside the item.
    const QImage img = DrawAlone(menu, 1);
    const QRgb back = SkinRgb(L"clr_bk_menu_noraml");
    // Columns are visited from left to right, so this ends as the rightmost column with a colour
    // other than background, unpainted or the black corners.
    int lastInk = -1;
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (const QRgb c = img.pixel(x, y); c != back && c != kUnpainted && c != qRgb(0, 0, 0))
                lastInk = x;
    // With a measured width of 200, for example, the last ink may be at column 195 at most.
    EXPECT_LT(lastInk, wide - 4) << "the text reaches the item's edge";
    menu.Menu()->ensurePolished();
    EXPECT_EQ(menu.Menu()->sizeHint().width(), wide);
}

TEST(SkinnedMenu, LoadedTextsAreCutAtNinetyNineAndSubMenusAreWrapped)
{
    uitest::App();
    const std::wstring longText(120, L'x');
    // The second entry has children and so becomes a submenu; its own id is 0.
    ui::RegisterMenuResource(9001, {{ui::MF_STRING, 10, longText, {}},
                                    {ui::MF_STRING, 0, L"More", {{ui::MF_STRING, 11, L"Inner", {}}}}});
    CSUIMenu menu;
    ASSERT_TRUE(menu.LoadMenuW(9001u));
    ASSERT_EQ(menu.Records().size(), 2u);
    EXPECT_EQ(menu.Records()[0]->text.size(), 99u);
    EXPECT_EQ(menu.Records()[0]->commandId, 10);
    ASSERT_EQ(menu.SubMenus().size(), 1u);
    // GetSubMenu takes the position of the item in the menu, here 1, although this is the first
    // and only entry in SubMenus().
    EXPECT_EQ(menu.GetSubMenu(1)->Records()[0]->text, L"Inner");
    EXPECT_FALSE(menu.LoadMenuW(9002u));
    EXPECT_FALSE(menu.LoadMenuW(L"no such menu"));
    // The registry outlives the menu object, so the entry is removed by hand.
    ui::UnregisterMenuResource(9001u);
}

TEST(SkinnedMenu, InsertByAnUnknownIdAddsNoRecordAndIconIndexesAreChecked)
{
    uitest::App();
    CSUIMenu menu;
    menu.AppendMenuW(ui::MF_STRING, 1, L"one");
    menu.AppendMenuW(ui::MF_STRING, 2, L"two");
    // No item has id 77, so the insertion fails as a whole: neither the records nor the Qt actions
    // grow.
    EXPECT_FALSE(menu.InsertMenuW(77, ui::MF_BYCOMMAND, 5, L"never"));
    EXPECT_EQ(menu.Records().size(), 2u);
    EXPECT_EQ(menu.GetMenuItemCount(), 2);
    EXPECT_TRUE(menu.InsertMenuW(2, ui::MF_BYCOMMAND, 5, L"before two"));
    ASSERT_EQ(menu.Records().size(), 3u);
    EXPECT_EQ(menu.Records()[1]->text, L"before two");
    // "two" moved from position 1 to 2; records behind an insertion are renumbered.
    EXPECT_EQ(menu.Records()[2]->position, 2);
    EXPECT_EQ(menu.GetMenuItemID(1), 5);

    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    // With three records the valid indexes are 0 to 2.
    EXPECT_FALSE(menu.SetItemIconByIndex(3, &icon)); // index = count
    EXPECT_FALSE(menu.SetItemIconByIndex(-1, &icon));
    EXPECT_TRUE(menu.SetItemIconByIndex(0, &icon));
    EXPECT_EQ(menu.SetItemIconByID(42, &icon), 0);
    EXPECT_EQ(menu.SetItemIconByID(2, &icon), 1);
    EXPECT_FALSE(menu.ModifyMenuEx(9, ui::MF_BYPOSITION, 0, L"x"));
    EXPECT_TRUE(menu.ModifyMenuEx(5, ui::MF_BYCOMMAND, 5, L"renamed"));
    EXPECT_EQ(menu.Records()[1]->text, L"renamed");
    EXPECT_TRUE(menu.DeleteMenu(0, ui::MF_BYPOSITION));
    // Deleting "one" moves the later records down, so "renamed" goes from position 1 to 0.
    EXPECT_EQ(menu.Records()[0]->position, 0);
    EXPECT_EQ(menu.Records()[0]->text, L"renamed");
}

TEST(SkinnedMenu, AnIconHandedOverStaysValidInTheCallersImage)
{
    uitest::App();
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::green);
    {
        // The inner scope destroys the menu before the caller's image is read again.
        CSUIMenu menu;
        menu.AppendMenuW(ui::MF_STRING, 1, L"with icon");
        ASSERT_TRUE(menu.SetItemIconByIndex(0, &icon));
        const QImage drawn = DrawAlone(menu, 0);
        EXPECT_EQ(drawn.pixel(5, 20), QColor(Qt::green).rgb()); // icon column
    }
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixel(3, 3), QColor(Qt::green).rgb());
}

TEST(SkinnedMenu, BorderFixLeavesTheRightEdgeOfEveryItemAndSubMenuUnpainted)
{
    uitest::App();
    ui::RegisterMenuResource(L"border-menu", {{ui::MF_STRING, 1, L"a", {}},
                                              {ui::MF_STRING, 0, L"sub", {{ui::MF_STRING, 2, L"b", {}}}},
                                              {ui::MF_STRING, 3, L"c", {}}});
    CSUIMenu menu;
    ASSERT_TRUE(menu.LoadMenuW(L"border-menu"));
    // Set after loading, so the value also has to reach the submenu that already exists. The third
    // argument is the right edge.
    menu.SetBorderFix(0, 0, 5, 0);
    for (CSUIMenu *m : {&menu, menu.GetSubMenu(1)}) {
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->BorderFix(), 5);
        for (int i = 0; i < m->GetMenuItemCount(); ++i) {
            for (unsigned state : {0u, unsigned(ui::ODS_SELECTED)}) {
                const QImage img = DrawAlone(*m, i, state);
                for (int y = 0; y < img.height(); ++y) {
                    // 159 - 5 = 154, so columns 154 to 158 stay free in both the plain and the
                    // selected state; column 153 is the last one painted.
                    for (int x = 154; x < 159; ++x)
                        ASSERT_EQ(img.pixel(x, y), kUnpainted) << x << "," << y;
                }
                EXPECT_NE(img.pixel(153, img.height() / 2), kUnpainted);
            }
        }
    }
    ui::UnregisterMenuResource(L"border-menu");
}

TEST(SkinnedMenu, BitmapItemsGetARecordAndDraw)
{
    uitest::App();
    QPixmap bitmap(16, 16);
    bitmap.fill(Qt::blue);
    CSUIMenu menu;
    ASSERT_TRUE(menu.AppendMenuW(ui::MF_STRING, 7, &bitmap));
    // The cast selects the bitmap overload, as a bare nullptr would also fit other pointer types.
    // An item without a picture still gets its record.
    ASSERT_TRUE(menu.AppendMenuW(ui::MF_STRING, 8, static_cast<const QPixmap *>(nullptr)));
    ASSERT_EQ(menu.Records().size(), 2u);
    EXPECT_TRUE(menu.Records()[0]->text.empty());
    EXPECT_FALSE(menu.Records()[0]->icon.isNull());
    const QImage img = DrawAlone(menu, 0);
    EXPECT_EQ(img.pixel(5, 20), QColor(Qt::blue).rgb());
    // The whole pop-up paints without a record of its own for a foreign action.
    menu.Menu()->addAction(QStringLiteral("foreign"));
    QImage whole(menu.Menu()->sizeHint(), QImage::Format_RGB32);
    menu.Menu()->resize(menu.Menu()->sizeHint());
    menu.Menu()->render(&whole);
    SUCCEED();
}

// A menu of another look: a 2-pixel square frame in green, items drawn red
// over a rectangle that reaches 5 pixels past their geometry on every side.
class FramedMenu : public CSUIMenu {
public:
    SUIMenuFrameLook FrameLook() const override { return SUIMenuFrameLook{QColor(0, 200, 0), 2, false}; }
    // The first item starts at (2, 2), so its rectangle starts at (-3, -3) and covers the frame.
    // The frame keeps its colour only if the pop-up does not let items paint there.
    QRect ItemRect(const QRect &geometry) const override { return geometry.adjusted(-5, -5, 5, 5); }
    void DrawItem(QPainter *dc, const QRect &itemRect, const QAction *, unsigned) override
    {
        dc->fillRect(itemRect, QColor(200, 0, 0));
    }
};

TEST(SkinnedMenu, AnotherLooksFrameKeepsItsColourWhateverRectangleItsItemsGet)
{
    uitest::App();
    FramedMenu menu;
    menu.AppendMenuW(ui::MF_STRING, 1, L"one");
    menu.AppendMenuW(ui::MF_STRING, 2, L"two");
    CSUIMenuPopup *popup = menu.Menu();
    popup->resize(popup->sizeHint());
    const QImage shot = popup->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(popup->actionGeometry(popup->actions()[0]).topLeft(), QPoint(2, 2));
    // Two end items of 34 and a 2-pixel frame on both sides give 163 x 72.
    EXPECT_EQ(shot.size(), QSize(159 + 4, 34 + 34 + 4));
    EXPECT_TRUE(popup->mask().isEmpty()) << "square corners";
    int frame = 0, green = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            // Skips the inside, 159 x 68, which leaves 163 * 72 - 159 * 68 = 924 frame pixels to
            // compare.
            if (x >= 2 && y >= 2 && x < shot.width() - 2 && y < shot.height() - 2)
                continue;
            ++frame;
            green += shot.pixel(x, y) == qRgb(0, 200, 0);
        }
    EXPECT_EQ(green, frame);
    // The innermost corners belong to the items already, so the frame is no thicker than its 2
    // pixels.
    EXPECT_EQ(shot.pixel(2, 2), qRgb(200, 0, 0));
    EXPECT_EQ(shot.pixel(shot.width() - 3, shot.height() - 3), qRgb(200, 0, 0));
}

// The owner of a menu: records the WM_COMMAND messages it gets.
class MenuOwner : public QWidget {
public:
    std::vector<std::uintptr_t> commands;
    bool event(QEvent *e) override
    {
        // The event type is compared at run time, since it comes from a function and not from a
        // constant. Window messages other than WM_COMMAND are swallowed without being recorded.
        if (e->type() == ui::WindowMessageEvent::EventType()) {
            auto *m = static_cast<ui::WindowMessageEvent *>(e);
            if (m->message == ui::WM_COMMAND)
                commands.push_back(m->wParam);
            return true;
        }
        return QWidget::event(e);
    }
};

// Call this before TrackPopupMenu, which returns only after the menu has closed; the timer fires
// inside the event loop running meanwhile.
void ChooseSecondItemSoon()
{
    QTimer::singleShot(50, [] {
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup)
            return;
        // The first Down highlights the first item, the second Down the second one, and Return
        // chooses it. sendEvent delivers at once, so events on the stack are enough.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QKeyEvent down2(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(popup, &down);
        QApplication::sendEvent(popup, &down2);
        QApplication::sendEvent(popup, &enter);
    });
}

TEST(SkinnedMenu, TheChosenCommandComesBackOrReachesTheOwner)
{
    uitest::App();
    CSUIMenu menu;
    menu.AppendMenuW(ui::MF_STRING, 31, L"first");
    menu.AppendMenuW(ui::MF_STRING, 32, L"second");
    MenuOwner owner;
    ChooseSecondItemSoon();
    // With TPM_RETURNCMD the chosen id is the return value and the owner gets no message.
    EXPECT_EQ(menu.TrackPopupMenu(ui::TPM_RETURNCMD, 100, 100, &owner), 32);
    EXPECT_TRUE(owner.commands.empty());
    ChooseSecondItemSoon();
    EXPECT_EQ(menu.TrackPopupMenu(ui::TPM_LEFTALIGN, 100, 100, &owner), 1);
    // Lets the command message reach the owner before its list is compared. The call itself
    // answered only 1 for success, not the id.
    QCoreApplication::processEvents();
    EXPECT_EQ(owner.commands, (std::vector<std::uintptr_t>{32}));
}

} // namespace
