// The login dialog's skinned controls drawn onto a QImage canvas: frames by
// state, text colours, layout modes, the check box's four frames, the
// password mask, the digits-only rule, no caret or selection without focus,
// and no click from a key release.
#include "ExplorerTestSupport.h"

#include "login/SkinControls.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QEnterEvent>
#include <QPainter>
#include <QSignalSpy>

namespace {

using explorertest::App;

const QColor kFrameColours[] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(255, 255, 0)};

// A vertical strip of `frames` cells of w x h, each one flat colour.
QPixmap Strip(int w, int h, int frames)
{
    QImage image(w, h * frames, QImage::Format_ARGB32);
    QPainter p(&image);
    for (int i = 0; i < frames; ++i)
        p.fillRect(QRect(0, i * h, w, h), kFrameColours[i]);
    p.end();
    return QPixmap::fromImage(image);
}

// Draws the control in its parent's coordinates onto a white canvas.
template <class Control> QImage Render(Control *control, QWidget *parent)
{
    QImage canvas(parent->size(), QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    EXPECT_EQ(control->DrawOnCanvas(&p, parent, true), 1);
    p.end();
    return canvas;
}

bool HasColour(const QImage &image, const QColor &colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                return true;
    return false;
}

void Enter(QWidget *w)
{
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(w, &enter);
}

struct Parent {
    QWidget widget;
    Parent() { widget.resize(200, 120); }
};

TEST(SkinButton, EachDrawStateDrawsItsFrameOfAVerticalStrip)
{
    App();
    const QPixmap strip = Strip(30, 30, 3);
    struct Case {
        const char *name;
        std::function<void(CSkinButton *)> setUp;
        QColor expected; // colour at the button's centre; white: no frame
    } cases[] = {
        {"normal", [](CSkinButton *) {}, kFrameColours[0]},
        {"hover", [](CSkinButton *b) { Enter(b); }, kFrameColours[1]},
        {"pressed", [](CSkinButton *b) { QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5)); }, kFrameColours[2]},
        {"disabled", [](CSkinButton *b) { b->setEnabled(false); }, QColor(Qt::white)},
    };
    for (const Case &c : cases) {
        Parent parent;
        CSkinButton button(&strip, 3, false, &parent.widget);
        button.setGeometry(40, 20, 30, 30);
        button.SetLayout(3, {}, {});
        c.setUp(&button);
        const QImage image = Render(&button, &parent.widget);
        EXPECT_EQ(image.pixelColor(55, 35).rgb(), c.expected.rgb()) << c.name;
        EXPECT_EQ(image.pixelColor(5, 5).rgb(), QColor(Qt::white).rgb()) << c.name << ": outside the button";
    }
}

TEST(SkinButton, TextColourFollowsTheStateAndModeThreeDrawsNoText)
{
    App();
    struct Case {
        const char *name;
        int mode;
        bool enabled;
        QRgb colour;
        bool textDrawn;
    } cases[] = {
        {"normal", 0, true, skin::kNormalColour, true},
        {"disabled", 0, false, skin::kDisabledColour, true},
        {"mode 3", 3, true, skin::kNormalColour, false},
    };
    for (const Case &c : cases) {
        Parent parent;
        CSkinButton button(nullptr, 1, false, &parent.widget);
        button.setGeometry(0, 0, 200, 60);
        button.SetLayout(c.mode, QRect(0, 0, 200, 60), QRect(0, 0, 200, 60));
        button.SetTextFont(QStringLiteral("Arial"), 40);
        button.setText(QStringLiteral("WWW"));
        button.setEnabled(c.enabled);
        const QImage image = Render(&button, &parent.widget);
        EXPECT_EQ(HasColour(image, QColor(c.colour)), c.textDrawn) << c.name;
    }
}

TEST(SkinCheckButton, FourFramesByCheckedState)
{
    App();
    const QPixmap strip = Strip(20, 20, 4);
    struct Case {
        bool checked;
        bool hover;
        QColor frame;
    } cases[] = {
        {false, false, kFrameColours[0]},
        {false, true, kFrameColours[1]},
        {true, false, kFrameColours[2]},
        {true, true, kFrameColours[3]},
    };
    for (const Case &c : cases) {
        Parent parent;
        CSkinCheckButton check(&strip, 4, false, &parent.widget);
        check.setGeometry(10, 10, 20, 20);
        check.SetLayout(3, {}, {});
        check.SetCheck(c.checked);
        if (c.hover)
            Enter(&check);
        const QImage image = Render(&check, &parent.widget);
        EXPECT_EQ(image.pixelColor(20, 20).rgb(), c.frame.rgb()) << c.checked << c.hover;
    }
}

TEST(SkinCheckButton, AClickDoesNotToggleItself)
{
    App();
    Parent parent;
    CSkinCheckButton check(nullptr, 4, false, &parent.widget);
    check.setGeometry(0, 0, 100, 20);
    QSignalSpy clicked(&check, &QAbstractButton::clicked);
    QTest::mouseClick(&check, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(check.GetCheck());
}

TEST(SkinButton, AKeyReleaseOnTheFocusedButtonDoesNotClickIt)
{
    App();
    Parent parent;
    CSkinButton button(nullptr, 1, false, &parent.widget);
    button.setGeometry(0, 0, 100, 30);
    button.setFocusPolicy(Qt::StrongFocus);
    parent.widget.show();
    button.setFocus();
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    QTest::keyClick(&button, Qt::Key_Space);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_FALSE(button.isDown());
}

TEST(SkinEdit, APasswordDrawsOneStarPerCharacterAndKeepsItsText)
{
    App();
    Parent parent;
    CSkinEdit password(nullptr, false, &parent.widget);
    password.setGeometry(0, 0, 200, 34);
    password.setEchoMode(QLineEdit::Password);
    password.setText(QStringLiteral("abc12"));
    EXPECT_EQ(password.text(), QStringLiteral("abc12"));
    EXPECT_EQ(password.ShownText(), QStringLiteral("*****"));
    CSkinEdit plain(nullptr, false, &parent.widget);
    plain.setGeometry(0, 0, 200, 34);
    plain.setText(QStringLiteral("*****"));
    // Drawn exactly as five stars are.
    EXPECT_EQ(Render(&password, &parent.widget), Render(&plain, &parent.widget));
}

TEST(SkinEdit, DigitsOnlyRefusesLettersTypedOrPasted)
{
    App();
    Parent parent;
    parent.widget.show();
    CSkinEdit edit(nullptr, true, &parent.widget);
    edit.setGeometry(0, 0, 200, 34);
    edit.setFocus();
    QTest::keyClicks(&edit, QStringLiteral("a1b2"));
    EXPECT_EQ(edit.text(), QStringLiteral("12"));
    QApplication::clipboard()->setText(QStringLiteral("x9"));
    edit.paste();
    EXPECT_EQ(edit.text(), QStringLiteral("12"));
    QApplication::clipboard()->setText(QStringLiteral("34"));
    edit.paste();
    EXPECT_EQ(edit.text(), QStringLiteral("1234"));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QStringLiteral("123"));
}

TEST(SkinEdit, WithoutFocusNoCaretAndNoSelectionAreDrawn)
{
    App();
    Parent parent;
    CSkinEdit edit(nullptr, false, &parent.widget);
    edit.setGeometry(0, 0, 200, 34);
    edit.setText(QStringLiteral("abc"));
    ASSERT_FALSE(edit.hasFocus());
    const QImage plain = Render(&edit, &parent.widget);
    edit.selectAll();
    EXPECT_EQ(Render(&edit, &parent.widget), plain);
}

TEST(SkinEdit, ThePasswordBoxRefusesEveryWayToPaste)
{
    App();
    Parent parent;
    parent.widget.show();
    CSkinEdit edit(nullptr, false, &parent.widget);
    edit.setGeometry(0, 0, 200, 34);
    edit.setEchoMode(QLineEdit::Password);
    edit.SetNoPaste(true);
    edit.setFocus();
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    QApplication::clipboard()->setText(QStringLiteral("pasted"), QClipboard::Selection);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(&edit, Qt::Key_Insert, Qt::ShiftModifier);
    QTest::mouseClick(&edit, Qt::MiddleButton, {}, QPoint(10, 10));
    EXPECT_EQ(edit.text(), QString());
    EXPECT_FALSE(edit.acceptDrops());
    QTest::keyClicks(&edit, QStringLiteral("typed"));
    EXPECT_EQ(edit.text(), QStringLiteral("typed"));
}

TEST(SkinStatic, WithoutImageDrawsOnlyItsTextInTheNormalColour)
{
    App();
    Parent parent;
    CSkinStatic label(nullptr, 1, false, &parent.widget);
    label.setGeometry(0, 0, 200, 60);
    label.SetTextFont(QStringLiteral("Arial"), 40);
    label.SetText(QStringLiteral("WWW"));
    const QImage image = Render(&label, &parent.widget);
    EXPECT_TRUE(HasColour(image, QColor(skin::kNormalColour)));
    EXPECT_FALSE(HasColour(image, QColor(skin::kPressedColour)));
}

} // namespace
