// The IP address control, the masked edit and the skinned list box.
#include "UiTestSupport.h"

#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SkinScrollBar.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class InputsTest : public ::testing::Test {
protected:
    void SetUp() override { uitest::App(); }
};

} // namespace

TEST_F(InputsTest, DigitsAndPeriodAcceptAnAddressAndBeepAtLetters)
{
    CSUIMaskedEdit edit;
    edit.SetValidChars(L"0123456789.");
    edit.show();
    QTest::keyClicks(&edit, QStringLiteral("192.16x8.0a.1"));
    EXPECT_EQ(edit.GetWindowTextW(), L"192.168.0.1");
    EXPECT_EQ(edit.BeepCount(), 2);
}

TEST_F(InputsTest, MaskOfThreeDigitsTakesDigitsAndBeepsAtALetter)
{
    CSUIMaskedEdit edit;
    edit.EnableMask(L"DDD", L"___", L'_');
    edit.show();
    edit.setCursorPosition(0);
    QTest::keyClick(&edit, Qt::Key_1);
    EXPECT_EQ(edit.text(), QStringLiteral("1__"));
    QTest::keyClicks(&edit, QStringLiteral("a"));
    EXPECT_EQ(edit.BeepCount(), 1);
    EXPECT_EQ(edit.text(), QStringLiteral("1__"));
    edit.setCursorPosition(1);
    QTest::keyClick(&edit, Qt::Key_2);
    EXPECT_EQ(edit.text(), QStringLiteral("12_"));
    EXPECT_EQ(edit.GetWindowTextW(), L"12_");
    // Backspace shifts the rest of the group.
    edit.setCursorPosition(1);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QStringLiteral("2__"));
}

TEST_F(InputsTest, ATextOfLettersOnADigitsOnlyEditIsRefused)
{
    CSUIMaskedEdit edit;
    edit.SetValidChars(L"0123456789");
    ASSERT_TRUE(edit.SetWindowTextW(L"42"));
    EXPECT_FALSE(edit.SetWindowTextW(L"abc"));
    EXPECT_EQ(edit.GetWindowTextW(), L"42");
    // A mask with delimiters: the template's own characters must be there.
    CSUIMaskedEdit date;
    date.EnableMask(L"DD DD", L"__-__", L'_');
    EXPECT_TRUE(date.SetWindowTextW(L"12-34"));
    EXPECT_EQ(date.text(), QStringLiteral("12-34"));
    EXPECT_FALSE(date.SetWindowTextW(L"12/34"));
    EXPECT_FALSE(date.SetWindowTextW(L"1a-34"));
    EXPECT_EQ(date.text(), QStringLiteral("12-34"));
}

TEST_F(InputsTest, DialogInitTagsSetTheMask)
{
    CSUIMaskedEdit edit;
    edit.InitCtrl(L"MFCMaskedEdit_Mask=AA\nMFCMaskedEdit_InputTemplate=__\nMFCMaskedEdit_DefaultChar=*x\n"
                  L"MFCMaskedEdit_SelectByGroup=FALSE");
    EXPECT_EQ(edit.text(), QStringLiteral("**"));
    edit.InitCtrl(L"MFCMaskedEdit_Mask=AAA\nMFCMaskedEdit_InputTemplate=__"); // lengths differ: no mask
    EXPECT_TRUE(edit.SetWindowTextW(L"anything at all"));
}

// The arrow keys over the template "__-___": one step at a time jumping the
// delimiter, a group at a time with Ctrl, a selection grown with Shift.
TEST_F(InputsTest, ArrowKeysStepOverTheTemplateByPositionAndByGroup)
{
    CSUIMaskedEdit edit;
    edit.EnableMask(L"DD DDD", L"__-___", L'_');
    edit.show();
    struct Step {
        int from;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int caret;
    };
    const Step steps[] = {
        {0, Qt::Key_Right, Qt::NoModifier, 1},      {1, Qt::Key_Right, Qt::NoModifier, 2},
        {2, Qt::Key_Right, Qt::NoModifier, 3},      {5, Qt::Key_Right, Qt::NoModifier, 6},
        {6, Qt::Key_Right, Qt::NoModifier, 6},      {3, Qt::Key_Left, Qt::NoModifier, 2},
        {2, Qt::Key_Left, Qt::NoModifier, 1},       {0, Qt::Key_Left, Qt::NoModifier, 0},
        {0, Qt::Key_Right, Qt::ControlModifier, 3}, {1, Qt::Key_Right, Qt::ControlModifier, 3},
        {4, Qt::Key_Right, Qt::ControlModifier, 6}, {5, Qt::Key_Left, Qt::ControlModifier, 3},
        {3, Qt::Key_Left, Qt::ControlModifier, 0},  {6, Qt::Key_Left, Qt::ControlModifier, 3},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(std::to_string(s.from) + (s.key == Qt::Key_Right ? " right" : " left") +
                     (s.mods & Qt::ControlModifier ? " ctrl" : ""));
        edit.setCursorPosition(s.from);
        QTest::keyClick(&edit, s.key, s.mods);
        EXPECT_EQ(edit.cursorPosition(), s.caret);
        EXPECT_FALSE(edit.hasSelectedText());
    }
    EXPECT_EQ(edit.BeepCount(), 0);
    // Shift grows the selection from where the caret was.
    edit.setCursorPosition(1);
    QTest::keyClick(&edit, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&edit, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(edit.selectionStart(), 1);
    EXPECT_EQ(edit.selectedText(), QStringLiteral("_-"));
    QTest::keyClick(&edit, Qt::Key_Right, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(edit.selectedText(), QStringLiteral("_-___"));
    // The value is untouched by moving.
    EXPECT_EQ(edit.text(), QStringLiteral("__-___"));
}

// Cut and clear give the selected positions back to the fill character (cut
// copies them first); paste lays the clipboard in through the typing checks,
// and a refused character refuses the whole paste.
TEST_F(InputsTest, CutClearAndPasteKeepTheTemplate)
{
    CSUIMaskedEdit edit;
    edit.EnableMask(L"DD DDD", L"__-___", L'_');
    edit.show();
    ASSERT_TRUE(edit.SetWindowTextW(L"12-345"));
    edit.setSelection(1, 3); // "2-3"
    QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("1_-_45"));
    EXPECT_EQ(edit.GetWindowTextW(), L"1__45"); // the input positions only
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("2-3"));
    edit.setSelection(4, 2);
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(edit.text(), QStringLiteral("1_-___"));

    QApplication::clipboard()->setText(QStringLiteral("9-87"));
    edit.setCursorPosition(1);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("19-87_"));
    EXPECT_EQ(edit.GetWindowTextW(), L"1987_");
    EXPECT_EQ(edit.cursorPosition(), 5);
    const int beeps = edit.BeepCount();
    QApplication::clipboard()->setText(QStringLiteral("5x"));
    edit.setCursorPosition(0);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.BeepCount(), beeps + 1);
    EXPECT_EQ(edit.text(), QStringLiteral("19-87_"));
    // Past the last position nothing more fits.
    QApplication::clipboard()->setText(QStringLiteral("1234"));
    edit.setCursorPosition(4);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("19-87_"));

    // Without a mask a paste still passes the valid characters, and the
    // value follows it.
    CSUIMaskedEdit digits;
    digits.SetValidChars(L"0123456789");
    digits.show();
    ASSERT_TRUE(digits.SetWindowTextW(L"12"));
    digits.setCursorPosition(2);
    QApplication::clipboard()->setText(QStringLiteral("34"));
    QTest::keyClick(&digits, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(digits.GetWindowTextW(), L"1234");
    EXPECT_EQ(digits.Value(), L"1234");
    QApplication::clipboard()->setText(QStringLiteral("5a"));
    QTest::keyClick(&digits, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(digits.GetWindowTextW(), L"1234");
    EXPECT_EQ(digits.Value(), L"1234");
}

TEST_F(InputsTest, IpAddressOfWidth120DrawsThreeDotsAndTakesOnlyDigits)
{
    CSUIIpAddress ip;
    ip.resize(120, 24);
    ip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ip));
    ip.grab(); // one paint
    EXPECT_EQ(ip.LastDots().size(), 3u);
    for (const QRect &d : ip.LastDots())
        EXPECT_EQ(d.size(), QSize(2, 2));
    ip.Field(0)->setFocus();
    // Key by key to whichever field has the focus: the control moves it.
    for (QChar ch : QStringLiteral("19216a8.0.1"))
        QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
    std::uint8_t a = 0, b = 0, c = 0, d = 0;
    EXPECT_EQ(ip.GetAddress(a, b, c, d), 4);
    EXPECT_EQ(ip.Text(), L"192.168.0.1");
    // 256 does not fit a field.
    ip.ClearAddress();
    ip.Field(0)->setFocus();
    QTest::keyClicks(ip.Field(0), QStringLiteral("256"));
    EXPECT_EQ(ip.Field(0)->text(), QStringLiteral("25"));
}

// Typed over the "0.0.0.0" of a new entry, with the cursor after each
// zero as a click leaves it, the octets read as typed: a lone zero gives way
// to the digit, no field keeps a leading zero, and the period after a third
// digit (the focus moved on by itself) ends that field only.
TEST_F(InputsTest, IpAddressTypedOverZerosReadsAsTyped)
{
    const struct {
        const char *typed, *expected;
    } cases[] = {
        {"10.7.0.10", "10.7.0.10"},
        {"102.7.0.10", "102.7.0.10"},
        {"07.007.0.1", "7.7.0.1"},
        {"255.255.255.255", "255.255.255.255"},
    };
    for (const auto &c : cases) {
        CSUIIpAddress ip;
        ip.resize(120, 24);
        ip.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&ip));
        ip.SetAddress(0, 0, 0, 0);
        ip.Field(0)->setFocus();
        ASSERT_TRUE(QApplication::focusWidget());
        ip.Field(0)->end(false);
        for (QChar ch : QString::fromLatin1(c.typed)) {
            if (auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget()); edit && !edit->hasSelectedText())
                edit->end(false);
            QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
        }
        EXPECT_EQ(QString::fromStdWString(ip.Text()).toStdString(), std::string(c.expected)) << c.typed;
    }
}

TEST_F(InputsTest, ListBoxFillsBelowTheLastItemAndResetSendsFocusFirst)
{
    CSUIListBox box;
    box.resize(200, 200);
    box.addItems({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    box.setCurrentRow(0);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_FALSE(box.ItemImage().isNull());
    EXPECT_TRUE(SkinSB_IsValid(&box));
    EXPECT_EQ(box.visualItemRect(box.item(0)).height(), 36);
    const QImage shot = box.viewport()->grab().toImage();
    // Below the third item down to the bottom: the list colour.
    const int below = box.visualItemRect(box.item(2)).bottom() + 10;
    EXPECT_TRUE(uitest::Near(shot.pixel(100, below), box.ListColor().rgb(), 4));
    // The selected item shows the picture's top half.
    const QRect first = box.visualItemRect(box.item(0));
    EXPECT_TRUE(uitest::Near(shot.pixel(first.left() + 8, first.top() + 3),
                             box.ItemImage().pixel(box.ItemImage().width() / 2, 1), 30));

    std::vector<QEvent::Type> seen;
    struct Spy : QObject {
        std::vector<QEvent::Type> *seen;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)
                seen->push_back(e->type());
            return false;
        }
    } spy;
    spy.seen = &seen;
    box.installEventFilter(&spy);
    // The spy is the context: the connection ends before `seen` does.
    QObject::connect(box.model(), &QAbstractItemModel::modelAboutToBeReset, &spy, [&] { seen.push_back(QEvent::None); });
    box.ResetContent();
    EXPECT_EQ(seen, (std::vector<QEvent::Type>{QEvent::FocusIn, QEvent::FocusOut, QEvent::None}));
    EXPECT_EQ(box.count(), 0);
}
