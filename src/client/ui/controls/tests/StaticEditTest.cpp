// The skinned label and edit.
#include <QCL_SoftwareUI/SUIBox.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIImage.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QTest>

namespace {

// Exercises the skinned label and edit through their getters, grabbed images and synthetic focus,
// key and mouse events. Each test calls uitest::App before it creates a widget, then builds its
// controls under a local owner, which deletes its heap-made children when it goes out of scope.
// The label checks grab the control between text changes so that each text is painted before the
// next replaces it. The edit checks cover the placeholder, the frame colour, the password mask,
// the input switch and the margins.
TEST(SkinnedLabel, OwnTextAndWindowText)
{
    uitest::App();
    QWidget owner;
    auto *label = new CSUIStatic(&owner);
    label->CreateStatic(QRect(0, 0, 120, 24), &owner, 5, L"Template", ui::WS_CHILD | ui::WS_VISIBLE);
    label->grab();
    EXPECT_EQ(label->GetText(), L"Template");

    // The own text is shown in place of the one given at creation, and the window text reads empty
    // although the label was created with Template.
    label->SetText(L"Own", 1, 0, 1);
    EXPECT_EQ(label->GetWindowText(), L""); // the window text stays empty
    EXPECT_EQ(label->ShownText(), L"Own");

    auto *follower = new CSUIStatic(&owner);
    follower->CreateStatic(QRect(0, 30, 120, 24), &owner, 6, L"", ui::WS_CHILD | ui::WS_VISIBLE);
    follower->SetWindowText(L"First");
    // This paint gives the label a text to fall back on when the window text is emptied next.
    follower->grab();
    follower->SetWindowText(L"");
    follower->grab();
    EXPECT_EQ(follower->ShownText(), L"First"); // an empty window text keeps the old text

    // The controls answer the class names of the controls they replace.
    auto *edit = new CSUIEdit(&owner);
    EXPECT_TRUE(IsWndOf(L"static", label));
    EXPECT_TRUE(IsWndOf(L"edit", edit));
    EXPECT_FALSE(IsWndOf(L"Edit", label));
    // The class names the skinned controls keep in their classes.
    CSUIButton button(&owner);
    // These controls stand on the stack after owner, so they are destroyed first and detach from
    // it; owner never tries to delete them.
    CSUIImage image(&owner);
    CSUIBox box(&owner);
    EXPECT_TRUE(IsWndOf(L"button", &button));
    EXPECT_TRUE(IsWndOf(L"static", &image));
    EXPECT_TRUE(IsWndOf(L"static", &box));
    // One set on a control comes first.
    ui::SetWndClassName(&box, "Edit");
    // Set as Edit and asked for as edit: the comparison ignores case.
    EXPECT_TRUE(IsWndOf(L"edit", &box));
    // Ids kept by the controls' classes read back every way callers read them.
    ui::SetCtrlId(&button, 31);
    ui::SetCtrlId(&image, 32);
    ui::SetCtrlId(&box, 33);
    EXPECT_EQ(ui::GetCtrlId(&button), 31);
    EXPECT_EQ(image.property("plexaCtrlId").toInt(), 32);
    EXPECT_EQ(ui::GetDlgItem(&owner, 33), &box);
    EXPECT_EQ(ui::GetCtrlId(edit), 0); // none set
}

TEST(SkinnedLabel, TemplateAlignmentUntilSetTextAlign)
{
    uitest::App();
    QWidget owner;
    // The creation style decides the format: 4 without an alignment style, 1 more for SS_CENTER
    // and 2 more for SS_RIGHT.
    const struct {
        std::uint32_t style;
        unsigned format;
    } cases[] = {{0, 4}, {ui::SS_CENTER, 5}, {ui::SS_RIGHT, 6}};
    for (const auto &c : cases) {
        auto *label = new CSUIStatic(&owner);
        label->CreateStatic(QRect(0, 0, 100, 20), &owner, 1, L"x", ui::WS_CHILD | c.style);
        EXPECT_EQ(label->GetAlignText(), c.format);
        // The call replaces the whole format and does not merge into it: the 4 from creation is
        // gone as well, which leaves 0.
        label->SetTextAlign(ui::DT_LEFT);
        EXPECT_EQ(label->GetAlignText(), 0u);
    }
}

TEST(SkinnedEdit, PlaceholderIsShownNeverStored)
{
    uitest::App();
    QWidget owner;
    owner.resize(300, 100);
    // CreateEdit returns the edit, so creation and assignment fit in one expression.
    auto *edit = (new CSUIEdit(&owner))->CreateEdit(QRect(10, 10, 200, 30), &owner, 7, L"", 0x54010000);
    edit->SetCueBanner(L"Enter name");
    owner.show();
    EXPECT_EQ(edit->text(), QString()); // an untouched field reads empty
    EXPECT_EQ(edit->placeholderText(), QStringLiteral("Enter name"));
    EXPECT_EQ(edit->palette().color(QPalette::PlaceholderText), QColor(192, 192, 192));
    const QImage shot = edit->grab().toImage();
    int grey = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb p = shot.pixel(x, y);
            // Counts light neutral pixels: red above 120 and neighbouring channels less than 6
            // apart. Text smoothing blends the glyph edges, so looking only for the exact 192 grey
            // would miss part of the placeholder.
            grey += qRed(p) > 120 && std::abs(qRed(p) - qGreen(p)) < 6 && std::abs(qGreen(p) - qBlue(p)) < 6;
        }
    EXPECT_GT(grey, 10);

    edit->setFocus();
    // After this call the field holds exactly the placeholder's text, the one state in which input
    // and placeholder could be confused; the next key must add to it.
    QTest::keyClicks(edit, QStringLiteral("Enter name"));
    QTest::keyClicks(edit, QStringLiteral("s"));
    EXPECT_EQ(edit->text(), QStringLiteral("Enter names")); // typing the placeholder loses nothing
}

TEST(SkinnedEdit, FocusFrameTurnsOrange)
{
    uitest::App();
    QWidget owner;
    auto *edit = (new CSUIEdit(&owner))->CreateEdit(QRect(10, 10, 200, 30), &owner, 7, L"", 0x54010000);
    // The expected colour is looked up in the skin and given an opaque alpha byte, so the check
    // follows the skin's own border colour.
    EXPECT_EQ(edit->FrameColor(), 0xFF000000u | ui::GlobalManager::GetTextColor(L"clr_border_1"));
    QFocusEvent in(QEvent::FocusIn);
    // Sent directly to the edit, because owner is never shown here and real focus needs an active
    // window.
    QCoreApplication::sendEvent(edit, &in);
    EXPECT_EQ(edit->FrameColor(), 0xFFFF7E00u);
    edit->SetEnable(false);
    // The disabled colour wins over the focus colour; the test sends no focus-out before it.
    EXPECT_EQ(edit->FrameColor(), 0xFF404040u);
}

TEST(SkinnedEdit, DisabledPasswordShowsMaskCharacters)
{
    uitest::App();
    QWidget owner;
    auto *edit = (new CSUIEdit(&owner))->CreateEdit(QRect(0, 0, 200, 30), &owner, 8, L"secret", 0x54010000 | ui::ES_PASSWORD);
    edit->SetEnable(false);
    const std::wstring shown = edit->DisabledDisplayText();
    EXPECT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown.find(L's'), std::wstring::npos);
    // All six characters must be the same, one for each letter of the text, without fixing which
    // mask character the style uses.
    EXPECT_EQ(shown, std::wstring(6, shown[0]));
    edit->grab(); // the disabled look paints
}

TEST(SkinnedEdit, InputSwitchBlocksKeysAndClicksButNotTheProgram)
{
    uitest::App();
    QWidget owner;
    owner.resize(300, 100);
    auto *edit = (new CSUIEdit(&owner))->CreateEdit(QRect(10, 10, 200, 30), &owner, 9, L"", 0x54010000);
    owner.show();
    // The results fit the state before each call: 1 when input is first switched off, 0 when it is
    // switched on again below.
    EXPECT_EQ(edit->EnableKbInput(0), 1);
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("abc"));
    QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_EQ(edit->text(), QString());
    // The switch stops user events only, so setText still gets through.
    edit->setText(QStringLiteral("set by the program"));
    EXPECT_EQ(edit->text(), QStringLiteral("set by the program"));
    EXPECT_EQ(edit->EnableKbInput(1), 0);
    // setText leaves the cursor at the end; moving it to the start makes the typed character land
    // in front.
    edit->setCursorPosition(0);
    QTest::keyClicks(edit, QStringLiteral(">"));
    EXPECT_EQ(edit->text(), QStringLiteral(">set by the program"));
}

TEST(SkinnedEdit, VerticalCentringInsetsTheLine)
{
    uitest::App();
    QWidget owner;
    auto *edit = (new CSUIEdit(&owner))->CreateEdit(QRect(0, 0, 200, 30), &owner, 10, L"", 0x54010000);
    QFont font = edit->font();
    // A fixed pixel size keeps the expected insets independent of the default font.
    font.setPixelSize(12);
    edit->setFont(font);
    edit->SetAlignText(4);
    // Insets of 4 above and 4 below leave 22 of the 30 pixels for the line.
    EXPECT_EQ(edit->textMargins().top(), 4);
    EXPECT_EQ(edit->textMargins().bottom(), 4);
    EXPECT_EQ(edit->textMargins().left(), 3);
}

} // namespace
