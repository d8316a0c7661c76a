// The skinned button: strip cells, text formats, toggles, borders, clicks and
// when its pictures are read.
#include <QCL_SoftwareUI/SUIButton.h>

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

// A parent that records the notifications its buttons send.
class Owner : public QWidget {
public:
    // Message and wParam of each notification in order of arrival; lParam is not kept.
    std::vector<std::pair<unsigned, std::uintptr_t>> messages;

protected:
    // Notifications are recorded and consumed. Everything else must reach QWidget::event, or the
    // owner would no longer handle showing, painting and input.
    bool event(QEvent *e) override
    {
        // The type is checked first because the cast below is valid only for this event.
        if (e->type() == ui::WindowMessageEvent::EventType()) {
            auto *m = static_cast<ui::WindowMessageEvent *>(e);
            messages.emplace_back(m->message, m->wParam);
            return true;
        }
        return QWidget::event(e);
    }
};

// The owner is the Qt parent and deletes the button, so tests never delete one themselves.
CSUIButton *Make(Owner &owner, std::uint32_t style, const wchar_t *text, QRect rect = QRect(0, 0, 100, 28),
                 unsigned id = 10)
{
    return (new CSUIButton(&owner))->CreateBtn(rect, &owner, id, text, style);
}

TEST(SkinnedButton, StripCellFallsBackToCellZero)
{
    uitest::App();
    // Only the size matters here, so the pixels are left unset: four stacked cells of 20 by 20.
    QImage strip(20, 80, QImage::Format_ARGB32);
    // Cell 2 starts at 2 * 80 / 4 = 40. Valid cells are 0 to 3, so 4 and 9 below give cell 0.
    EXPECT_EQ(CSUIButton::StripCell(strip, 4, 2, false), QRect(0, 40, 20, 20));
    EXPECT_EQ(CSUIButton::StripCell(strip, 4, 4, false), QRect(0, 0, 20, 20));
    EXPECT_EQ(CSUIButton::StripCell(strip, 4, 9, false), QRect(0, 0, 20, 20));
    // With true the cells lie side by side: 20 / 2 = 10 wide, cell 1 at x = 10, over the full
    // height.
    EXPECT_EQ(CSUIButton::StripCell(strip, 2, 1, true), QRect(10, 0, 10, 80));
}

TEST(SkinnedButton, LooksSetTheirTextFormatForGood)
{
    uitest::App();
    Owner owner;
    owner.resize(400, 200);
    CSUIButton *check = Make(owner, ui::BS_AUTOCHECKBOX, L"Check");
    CSUIButton *radio = Make(owner, ui::BS_AUTORADIOBUTTON, L"Radio", QRect(0, 30, 100, 28));
    CSUIButton *push = Make(owner, ui::BS_PUSHBUTTON, L"Push", QRect(0, 60, 140, 28));
    QImage picture(16, 64, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    // The button gets a pointer to a local image, which stays alive until the pointer is replaced
    // by nullptr below.
    push->SetAttachIMG(&picture, 15);
    owner.show();
    // The formats are read after drawing, because the look of each button is applied when it is
    // painted.
    for (CSUIButton *b : {check, radio, push})
        b->grab();
    EXPECT_EQ(check->GetTextFormat(), 0x8024u);
    EXPECT_EQ(radio->GetTextFormat(), 0x8024u);
    EXPECT_EQ(push->GetTextFormat() & ui::DT_CENTER, 0u); // cleared by the attached picture
    push->SetAttachIMG(nullptr, 0);
    push->grab();
    EXPECT_EQ(push->GetTextFormat() & ui::DT_CENTER, 0u); // and stays cleared
    EXPECT_EQ(push->LastPaint().cell, 0);
    push->setEnabled(false);
    // LastPaint describes the latest drawing, so a changed state shows there only after another
    // grab.
    push->grab();
    EXPECT_EQ(push->LastPaint().cell, 3); // grey when disabled
}

TEST(SkinnedButton, ToggleCaptionsAndColours)
{
    uitest::App();
    Owner owner;
    struct Case {
        const wchar_t *caption;
        bool checked;
        const wchar_t *shown;
        int cell;
    };
    // A colon splits the caption: the part before it is shown when checked, the part after it when
    // unchecked. Without a colon the whole caption belongs to the checked state and the unchecked
    // one is empty.
    const Case cases[] = {
        {L"On:Off", true, L"On", 1}, {L"On:Off", false, L"Off", 0}, {L"Alone", true, L"Alone", 1}, {L"Alone", false, L"", 0},
    };
    for (const Case &c : cases) {
        // Buttons of earlier cases remain children at the same place, which does no harm since
        // grab draws only the one it is called on.
        CSUIButton *t = Make(owner, ui::BS_AUTOCHECKBOX, c.caption, QRect(0, 0, 80, 28));
        t->SetToggle(true);
        t->SetCheck(c.checked);
        t->grab();
        EXPECT_EQ(t->LastPaint().text, c.shown);
        EXPECT_EQ(t->LastPaint().cell, c.cell);
        if (!c.checked)
            EXPECT_EQ(t->LastPaint().textColorRef, 0x999999u); // the disabled colour while unchecked
        else
            EXPECT_EQ(t->LastPaint().textColorRef, ui::GlobalManager::GetTextColorRef(L"clr_txt_noraml"));
    }
}

TEST(SkinnedButton, BorderIsOnePixelAndPaddingHoldsWithoutTheTheme)
{
    uitest::App();
    Owner owner;
    CSUIButton *b = Make(owner, ui::BS_PUSHBUTTON, L"Framed", QRect(0, 0, 100, 30));
    b->SetIsBorder(true, 5, 0x0000FF); // red COLORREF
    // The width stays 1 although 5 was passed.
    EXPECT_EQ(b->GetBorderWidth(), 1);
    const QImage shot = b->grab().toImage();
    // Row 15 is halfway down the left edge, away from the corners; the next column must already be
    // free of the border colour.
    EXPECT_EQ(shot.pixel(0, 15), qRgb(255, 0, 0));
    EXPECT_NE(shot.pixel(1, 15), qRgb(255, 0, 0));

    b->SetIsBorder(false, 1, 0);
    b->SetTxtPadding(ui::CRect(10, 2, 10, 2));
    // The switch is static and so applies to every button. It is turned back on straight after the
    // grab, before the check, so that later tests are not affected.
    CSUIButton::EnableZARNTheme(0);
    b->grab();
    CSUIButton::EnableZARNTheme(1);
    // Padding of 10 and 2 inside 100 by 30 leaves 10 to 90 across and 2 to 28 down.
    EXPECT_EQ(b->LastPaint().textRect, ui::CRect(10, 2, 90, 28));
}

TEST(SkinnedButton, ClicksCheckGroupAndNotify)
{
    uitest::App();
    Owner owner;
    owner.resize(400, 200);
    CSUIButton *check = Make(owner, ui::BS_AUTOCHECKBOX, L"Check", QRect(0, 0, 100, 28), 21);
    // The last argument, true, starts a group: r1 and r2 form one, and other begins the next.
    CSUIButton *r1 = (new CSUIButton(&owner))->CreateRadioButton(QRect(0, 30, 100, 28), &owner, 22, L"A", ui::BS_AUTORADIOBUTTON, true);
    CSUIButton *r2 = (new CSUIButton(&owner))->CreateRadioButton(QRect(0, 60, 100, 28), &owner, 23, L"B", ui::BS_AUTORADIOBUTTON, false);
    CSUIButton *other = (new CSUIButton(&owner))->CreateRadioButton(QRect(0, 90, 100, 28), &owner, 24, L"C", ui::BS_AUTORADIOBUTTON, true);
    owner.show();
    // Checked beforehand, so that the later test can show it survives clicks in the first group.
    other->SetCheck(true);

    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(check->GetCheck());
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(check->GetCheck());

    QTest::mouseClick(r1, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(r1->GetCheck());
    QTest::mouseClick(r2, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(r2->GetCheck());
    EXPECT_FALSE(r1->GetCheck());   // its group is unchecked
    EXPECT_TRUE(other->GetCheck()); // another group is not

    // The clicks above have already notified the owner; the counts below must start from nothing.
    owner.messages.clear();
    // Pressed inside, released outside: no click.
    QTest::mousePress(check, Qt::LeftButton, {}, QPoint(10, 10));
    // x = 300 is beyond the button's width of 100, so the release there cancels the press: no
    // check, no message.
    QTest::mouseMove(check, QPoint(300, 10));
    QTest::mouseRelease(check, Qt::LeftButton, {}, QPoint(300, 10));
    EXPECT_FALSE(check->GetCheck());
    EXPECT_TRUE(owner.messages.empty());

    int clickSignals = 0;
    // One click must reach both listeners exactly once: the Qt signal and the WM_COMMAND sent to
    // the parent.
    QObject::connect(check, &QAbstractButton::clicked, [&] { ++clickSignals; });
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(owner.messages.size(), 1u);
    EXPECT_EQ(owner.messages[0].first, ui::WM_COMMAND);
    // wParam packs the control id in the low 16 bits and the notification code above them.
    EXPECT_EQ(owner.messages[0].second & 0xFFFF, 21u);
    EXPECT_EQ(owner.messages[0].second >> 16, ui::BN_CLICKED);
    EXPECT_EQ(clickSignals, 1);
}

} // namespace

TEST(SkinnedButton, DefaultStripsAreReadWhenDrawnAndOwnPicturesStay)
{
    uitest::App();
    uitest::OwnSkin skin;
    Owner owner;
    owner.resize(300, 100);
    // No caption, so that no text covers the middle pixel compared below.
    CSUIButton *plain = Make(owner, ui::BS_PUSHBUTTON, L"", QRect(0, 0, 60, 40));
    CSUIButton *own = Make(owner, ui::BS_PUSHBUTTON, L"", QRect(100, 0, 60, 40));
    // Written after both were made: the default is read when first drawn.
    ASSERT_TRUE(skin.Write(QStringLiteral("Skin/common/Button/btn_1.png"), QSize(60, 160), Qt::red));
    ASSERT_TRUE(skin.Write(QStringLiteral("own.png"), QSize(60, 160), Qt::blue));
    own->SetZARNImage(L"own.png", 0, 4, 0);
    owner.show();
    // A strip of 60 by 160 gives four cells of 60 by 40, the size of the buttons, so (30, 20) is
    // the middle of a cell.
    const QImage a = plain->grab().toImage(), b = own->grab().toImage();
    EXPECT_EQ(a.pixelColor(30, 20), QColor(Qt::red));
    EXPECT_EQ(b.pixelColor(30, 20), QColor(Qt::blue)); // its own strip, not the default
    // Created again: back to the default look.
    own->CreateBtn(QRect(100, 0, 60, 40), &owner, 11, L"", ui::BS_PUSHBUTTON);
    EXPECT_EQ(own->grab().toImage().pixelColor(30, 20), QColor(Qt::red));
}

TEST(SkinnedButton, CreatedUnderAnotherParentMovesThere)
{
    uitest::App();
    Owner first, second;
    auto *b = new CSUIButton(&first);
    b->CreateBtn(QRect(0, 0, 40, 20), &second, 12, L"", ui::BS_PUSHBUTTON);
    // The parent passed to CreateBtn replaces the constructor's, and ownership moves with it.
    EXPECT_EQ(b->parentWidget(), &second);
    // isVisible() is true only when the ancestors are shown too, so the parent comes first.
    first.show();
    auto *shown = new CSUIButton(&first);
    shown->show();
    // Made visible under its own parent, created again there: still one child, shown.
    shown->CreateBtn(QRect(0, 0, 40, 20), &first, 13, L"", ui::BS_PUSHBUTTON);
    EXPECT_EQ(shown->parentWidget(), &first);
    EXPECT_TRUE(shown->isVisible());
}

// A text a little too wide is drawn smaller until every line fits; one far
// too wide stops at 70 % of the size (the ellipsis cuts the rest).
TEST(SkinnedButton, ATooWideTextIsFittedBySizeDownToSeventyPercent)
{
    uitest::App();
    QFont font;
    font.setPointSizeF(12);
    // The widest line decides the fit; here that is the second one.
    const QString text = QStringLiteral("op0\nAdministrator");
    const int full = QFontMetrics(font).horizontalAdvance(QStringLiteral("Administrator"));
    EXPECT_EQ(CSUIButton::FitTextFont(font, text, full).pointSizeF(), 12) << "fits as it is";
    // Nine tenths of the needed width forces a smaller size, but one still above the 70 % limit.
    const QFont smaller = CSUIButton::FitTextFont(font, text, full * 9 / 10);
    EXPECT_LT(smaller.pointSizeF(), 12);
    EXPECT_GE(smaller.pointSizeF(), 12 * 0.7 - 0.01);
    EXPECT_LE(QFontMetrics(smaller).horizontalAdvance(QStringLiteral("Administrator")), full * 9 / 10);
    // 12 * 0.7 is 8.4, yet the result is 8.5, as steps of half a point give it: the next one, 8.0,
    // would fall below the limit.
    EXPECT_NEAR(CSUIButton::FitTextFont(font, text, 10).pointSizeF(), 8.5, 0.01) << "no smaller than 70 %";
}

// Two lines, each narrower than the button but wider joined, are not cut;
// a line too wide alone is.
TEST(SkinnedButton, AnEllipsisCutsLineByLine)
{
    uitest::App();
    QFont font;
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    // Two pixels more than the longer line needs, so each line fits alone while both joined would
    // not.
    const int width = metrics.horizontalAdvance(QStringLiteral("Administrator")) + 2;
    // The line break \r\n comes back as a plain \n, also when nothing is cut.
    EXPECT_EQ(CSUIButton::ElideLines(metrics, QStringLiteral("admin\r\nAdministrator"), width),
              QStringLiteral("admin\nAdministrator"));
    const QString cut = CSUIButton::ElideLines(metrics, QStringLiteral("op\nAdministrator of every wall"), width);
    // The short first line stays whole; only the second ends in the ellipsis character U+2026.
    EXPECT_TRUE(cut.startsWith(QStringLiteral("op\n"))) << cut.toStdString();
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
}
