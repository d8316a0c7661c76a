// The LCD colour and white-balance dialogs: the steps, bounds, typed values
// and read-backs of both (one table), and the real dialogs under the
// offscreen platform against the fake master (opening read-back, plus and
// minus buttons, Enter in a field, a refused value, a refused set).
#include "CubeTestSupport.h"
#include "WmStacking.h"

#include "../../cubes/AllCubesStatusDlg.h"
#include "../../cubes/LboCubeDlgs.h"
#include "../../cubes/LcdColourDlgs.h"

#include <QCL_SoftwareUI/ErrorDlg.h>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace walltest;
using namespace wallview;
using namespace wallview::cubes;

namespace lcdtrim_tests {

// Each row is one press of plus or minus. The trim decides both the range and the wording: a red
// offset of 255 still steps to 256 under Colour, whose offsets run to 2047, but is already at the
// top under WhiteBalance.
TEST(LcdTrim, StepsAndBounds)
{
    struct Case {
        LcdTrim trim;
        LcdChannel ch;
        // White balance texts carry an extra number before the value: 1 for a step down, 2 for a
        // step up, and 3 for a typed value in the next test.
        int value;
        bool plus;
        const wchar_t *sent; // null: nothing sent
        // Checked even when nothing is sent: a value that starts outside the range is pulled to
        // the nearer bound, so -4 becomes 0 and 300 becomes 255.
        int after;
    } cases[] = {
        {LcdTrim::Colour, RedGain, 255, true, nullptr, 255},
        {LcdTrim::Colour, RedGain, 255, false, L"Lcd08.cbgain_r-254", 254},
        {LcdTrim::WhiteBalance, RedGain, 255, true, nullptr, 255},
        {LcdTrim::WhiteBalance, RedGain, 255, false, L"Lcd08.cbgain_r-1-254", 254},
        {LcdTrim::WhiteBalance, RedGain, 128, true, L"Lcd08.cbgain_r-2-129", 129},
        {LcdTrim::Colour, RedOffset, 255, true, L"Lcd08.cboffset_r-256", 256},
        {LcdTrim::Colour, BlueOffset, 2047, true, nullptr, 2047},
        {LcdTrim::WhiteBalance, RedOffset, 255, true, nullptr, 255},
        {LcdTrim::Colour, BlackBright, 100, true, nullptr, 100},
        {LcdTrim::Colour, BlackBright, 0, false, nullptr, 0},
        {LcdTrim::Colour, BlackBright, 57, true, L"Lcd08.blackbright-58", 58},
        {LcdTrim::Colour, GreenGain, -4, false, nullptr, 0},
        {LcdTrim::Colour, GreenGain, 300, true, nullptr, 255},
    };
    for (const Case &c : cases) {
        // A copy, since the call changes its argument and the table is const.
        int v = c.value;
        const auto got = LcdStepText(c.trim, c.ch, v, c.plus);
        const std::string what = std::string(QString::fromWCharArray(LcdItemKey(c.ch)).toStdString()) + " " +
                                 std::to_string(c.value) + (c.plus ? " +" : " -");
        if (c.sent) {
            // ASSERT, because the next line dereferences the optional; it also ends the whole
            // test, so later rows are not tried.
            ASSERT_TRUE(got) << what;
            EXPECT_EQ(*got, c.sent) << what;
        } else {
            EXPECT_FALSE(got) << what;
        }
        EXPECT_EQ(v, c.after) << what;
    }
}

// Unlike a step, typed input is never clamped: 300 and -1 are refused outright, and so is "12ab",
// although it begins with a valid number.
TEST(LcdTrim, TypedValuesWithinTheBoundsOnly)
{
    struct Case {
        LcdTrim trim;
        LcdChannel ch;
        const wchar_t *typed, *sent;
    } cases[] = {
        {LcdTrim::WhiteBalance, RedGain, L"255", L"Lcd08.cbgain_r-3-255"},
        {LcdTrim::WhiteBalance, RedGain, L"300", nullptr},
        {LcdTrim::WhiteBalance, RedGain, L"-1", nullptr},
        {LcdTrim::Colour, RedGain, L"12ab", nullptr},
        {LcdTrim::Colour, RedGain, L"", nullptr},
        {LcdTrim::Colour, RedGain, L"12", L"Lcd08.cbgain_r-12"},
        {LcdTrim::Colour, RedOffset, L"2047", L"Lcd08.cboffset_r-2047"},
        {LcdTrim::Colour, RedOffset, L"2048", nullptr},
        {LcdTrim::Colour, BlackBright, L"101", nullptr},
    };
    for (const Case &c : cases) {
        // 7 appears in no row, so a refused text that still wrote to the value would show.
        int v = 7;
        const auto got = LcdTypedText(c.trim, c.ch, c.typed, v);
        const std::string what = QString::fromWCharArray(c.typed).toStdString();
        if (c.sent) {
            ASSERT_TRUE(got) << what;
            EXPECT_EQ(*got, c.sent) << what;
            EXPECT_EQ(v, std::stoi(c.typed)) << what;
        } else {
            EXPECT_FALSE(got) << what;
            EXPECT_EQ(v, 7) << what;
        }
    }
}

TEST(LcdTrim, ReadBacks)
{
    std::array<int, kLcdChannels> v{};
    // White balance answers hold three numbers joined by "-" and fill the gains only; the offsets
    // keep the 0 they started with.
    LcdReadSix(LcdTrim::WhiteBalance, L"10-20-30", v);
    EXPECT_EQ(v[RedGain], 10);
    EXPECT_EQ(v[GreenGain], 20);
    EXPECT_EQ(v[BlueGain], 30);
    EXPECT_EQ(v[RedOffset], 0);
    // Colour answers hold six numbers joined by "_": red, green and blue gain, then the offsets in
    // the same order.
    LcdReadSix(LcdTrim::Colour, L"1_2_3_4_5_6", v);
    EXPECT_EQ(v[BlueOffset], 6);
    LcdReadSix(LcdTrim::Colour, L"9-9", v); // the wrong separator reads one number
    EXPECT_EQ(v[RedGain], 9);
    // Still the 2 from the read before: channels the text gives no number for are left alone, not
    // reset.
    EXPECT_EQ(v[GreenGain], 2);
}

class LcdTrimDialogs : public CubeDialogFixture {
protected:
    void SetUp() override
    {
        CubeDialogFixture::SetUp();
        // The handler gets its own copy of the shared pointer instead of this, because the
        // master's thread may still answer after the fixture is gone.
        auto refuse = refusing;
        AnswerWith([refuse](const fake::Received &q) -> std::optional<std::wstring> {
            if (q.header.code == 0x4010) {
                // The read is told apart by the option named in the request, and the reply has to
                // carry that same option name. The six-number answer is the fallback; its fourth
                // number, 255, is the red offset the colour dialog opens with.
                const bool lbo = Holds(q.body, L"LCDLBOGetColorValue");
                const bool black = Holds(q.body, L"LCD08GetColorValue");
                const std::wstring key = lbo ? L"LCDLBOGetColorValue" : black ? L"LCD08GetColorValue" : L"LCD08GetWhiteBlanceValue";
                const std::wstring value = lbo ? L"10-20-30" : black ? L"57" : L"255_1_2_255_4_5";
                return fake::Reply(0, L"<record><item oid=\"RT_CUBE.u0_0\"><option><item oid=\"" + key +
                                          L"\" value=\"" + value + L"\"/></option></item></record>");
            }
            // AnswerWith records a request before this runs, so a refused set still appears in
            // Sets().
            if (q.header.code == 0x4011 && *refuse)
                return fake::Reply(fake::MasterStatus(0x2013), L"", L"");
            return fake::Reply(0);
        });
    }
    // Shared with the master's handler; a test flips it in mid-run to have later sets refused
    // while reads go on working.
    std::shared_ptr<bool> refusing = std::make_shared<bool>(false);
};

TEST_F(LcdTrimDialogs, TheColourDialogReadsStepsAndSends)
{
    CLcdTrimDlg dlg(LcdTrim::Colour, L"RT_CUBE.u0_0", L"RT_WALL.w");
    dlg.show();
    EXPECT_EQ(dlg.Edit(BlackBright)->text(), QStringLiteral("57"));
    EXPECT_EQ(dlg.Edit(RedGain)->text(), QStringLiteral("255"));
    EXPECT_EQ(dlg.Edit(RedOffset)->text(), QStringLiteral("255"));
    // The gain was read as 255, its top, so this press sends nothing.
    dlg.Plus(RedGain)->click();
    EXPECT_TRUE(Sets().empty());
    dlg.Minus(RedGain)->click();
    // The same 255 is no limit for an offset, which goes on to 256.
    dlg.Plus(RedOffset)->click();
    dlg.Plus(BlackBright)->click();
    EXPECT_EQ(Sets(), (std::vector<std::wstring>{L"Lcd08.cbgain_r-254", L"Lcd08.cboffset_r-256", L"Lcd08.blackbright-58"}));
    EXPECT_EQ(dlg.Edit(RedGain)->text(), QStringLiteral("254"));
    EXPECT_TRUE(Holds(rec->Bodies(0x4011).front(), L"LCD08SetColorAjustValue"));
    // Enter in a field: a number within the bounds goes, other text is refused.
    dlg.Edit(GreenGain)->setText(QStringLiteral("12ab"));
    // Refused with a warning; the count below stays at the three sets made so far.
    QTest::keyClick(dlg.Edit(GreenGain), Qt::Key_Return);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(Sets().size(), 3u);
    dlg.Edit(GreenGain)->setText(QStringLiteral("12"));
    QTest::keyClick(dlg.Edit(GreenGain), Qt::Key_Return);
    EXPECT_EQ(Sets().back(), L"Lcd08.cbgain_g-12");
    // Steps from the typed 12, which shows that Enter also updated the value the buttons work on.
    dlg.Plus(GreenGain)->click();
    EXPECT_EQ(Sets().back(), L"Lcd08.cbgain_g-13");
    EXPECT_TRUE(errors.empty());
}

TEST_F(LcdTrimDialogs, TheWhiteBalanceHasThreeGainsAndShowsARefusedSet)
{
    CLcdTrimDlg dlg(LcdTrim::WhiteBalance, L"RT_CUBE.u0_0", L"RT_WALL.w");
    dlg.show();
    // Two kinds of absence: the black level field does not exist and is null, while the offset
    // fields exist but stay hidden.
    EXPECT_EQ(dlg.Edit(BlackBright), nullptr);
    EXPECT_FALSE(dlg.Edit(RedOffset)->isVisible());
    EXPECT_EQ(dlg.Edit(RedGain)->text(), QStringLiteral("10"));
    EXPECT_EQ(dlg.Edit(BlueGain)->text(), QStringLiteral("30"));
    dlg.Edit(RedGain)->setText(QStringLiteral("300"));
    QTest::keyClick(dlg.Edit(RedGain), Qt::Key_Return);
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(Sets().empty());
    // Value() is the number the dialog holds, not the field's text: the refused 300 leaves it at
    // the 10 that was read.
    EXPECT_EQ(dlg.Value(RedGain), 10);
    *refusing = true;
    dlg.Edit(RedGain)->setText(QStringLiteral("255"));
    QTest::keyClick(dlg.Edit(RedGain), Qt::Key_Return);
    // The request went out and was recorded; the refusal comes back only in its answer.
    EXPECT_EQ(Sets(), (std::vector<std::wstring>{L"Lcd08.cbgain_r-3-255"}));
    EXPECT_TRUE(Holds(rec->Bodies(0x4011).front(), L"LCDLBOSetWhietBlanceValue"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front(), fake::MasterStatus(0x2013));
    // A refusal by the master does not roll the value back: the dialog holds the 255 it sent,
    // unlike the 300 above, which was stopped before sending.
    EXPECT_EQ(dlg.Value(RedGain), 255);
}

// The colour, engine-ID and all-units dialogs' rows, buttons and choices
// read the interface's language (the English one here), not the Chinese words the
// code falls back on.
TEST_F(LcdTrimDialogs, TheUnitDialogsTextsAreInTheInterfacesLanguage)
{
    // Has to come before the dialogs are made, which is why the table below holds functions that
    // build them and not finished widgets.
    LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", kModuleName);
    // The number in each entry is the fewest texts to be found. It guards the loop below, which
    // would pass on a dialog with no labels, buttons or choices at all.
    const std::vector<std::tuple<const char *, std::function<std::unique_ptr<QWidget>()>, std::size_t>> dialogs = {
        {"colour", [] { return std::make_unique<CLcdTrimDlg>(LcdTrim::Colour, L"RT_CUBE.u0_0", L"RT_WALL.w"); }, 21},
        {"engine id", [] { return std::make_unique<CLboCubeIdDlg>(1, 1, L"RT_CUBE.u0_0", L"RT_WALL.w"); }, 5},
        {"all units", [] { return std::make_unique<CDlgCubeAllStatus>(WallOfUnits(L"RT_WALL.w", {{0, 0}}), false); }, 7},
    };
    for (const auto &[name, make, count] : dialogs) {
        SCOPED_TRACE(name);
        std::unique_ptr<QWidget> dlg = make();
        std::vector<std::wstring> texts;
        for (QLabel *l : dlg->findChildren<QLabel *>())
            texts.push_back(l->text().toStdWString());
        for (QPushButton *b : dlg->findChildren<QPushButton *>())
            texts.push_back(b->text().toStdWString());
        for (QComboBox *box : dlg->findChildren<QComboBox *>())
            for (int i = 0; i < box->count(); ++i)
                texts.push_back(box->itemText(i).toStdWString());
        EXPECT_GE(texts.size(), count) << "the rows and their buttons";
        for (const std::wstring &t : texts) {
            EXPECT_FALSE(t.empty());
            // Chinese characters lie above 0x2E80, so one fallback character is enough to fail,
            // while Latin letters and common punctuation pass.
            for (wchar_t c : t)
                EXPECT_LT(static_cast<unsigned>(c), 0x2E80u) << QString::fromStdWString(t).toStdString();
        }
    }
    // The texts belong to the whole process, so they are dropped for the tests that follow. The
    // checks above are all EXPECT, so a failed one does not skip this.
    UnloadLangDesc();
}

// The texts the result-window pictures load live for their test alone: the
// plug-in's are dropped after it, and the UI library's own (the result
// window's title and Close) are there again, as its first start left them,
// even after another test dropped every text.
TEST_F(LcdTrimDialogs, TheShownTextsOfAPictureLiveForItsTestAndLeaveTheLibrarysOwn)
{
    const std::wstring library = ui::LibraryModuleName();
    UnloadLangDesc(); // as a test before may have left them
    {
        // The inner block sets how long the texts live. The dialog is declared after them and is
        // therefore destroyed first.
        uitest::ScopedShownTexts texts(PLEXA_RUNTIME_DIR L"/lang/", {kModuleName});
        EXPECT_EQ(getLangDesc(kModuleName, L"IDD_DIALOG_SETWHITEBALANCE"), L"White balance");
        EXPECT_FALSE(getLangDesc(library, L"IDD_PRINTERRORDLG").empty()) << "loaded again";
        CLcdTrimDlg dlg(LcdTrim::WhiteBalance, L"RT_CUBE.u0_0", L"RT_WALL.w");
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("White balance"));
    }
    // Past the block, the two modules must differ: the plug-in's key gives an empty text again,
    // the library's keys still give words.
    EXPECT_TRUE(getLangDesc(kModuleName, L"IDD_DIALOG_SETWHITEBALANCE").empty()) << "the plug-in's texts stayed";
    EXPECT_FALSE(getLangDesc(library, L"IDD_PRINTERRORDLG").empty()) << "the library's own texts are gone";
    EXPECT_FALSE(getLangDesc(library, L"Close").empty());
}

// Under a real window manager, the LCD colour dialogs modal over the main
// window: the result window of a setting the cube refuses is mapped above
// the dialog, where the operator sees it, not below the main window. One
// case per dialog and control. Skipped without openbox or an X display (the
// program's _wm ctest entry has both).
TEST_F(LcdTrimDialogs, UnderAWindowManagerARefusedSetShowsItsResultWindowAboveTheDialog)
{
    // A non-empty result is the reason for skipping, and GTEST_SKIP leaves the test here, before
    // any text is loaded.
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    uitest::ScopedShownTexts texts(PLEXA_RUNTIME_DIR L"/lang/", {kModuleName});
    // Indexed by the number that ends each case below, so the order matters: 0 is the colour
    // dialog, 1 the white balance.
    const LcdTrim trims[] = {LcdTrim::Colour, LcdTrim::WhiteBalance};
    // Each action has to send a set, or there is nothing to refuse. The red gain opens at 255 in
    // the colour dialog, so that case steps down; a plus would send nothing.
    uitest::ExpectEachResultWindowAbove<CErrorDlg, CLcdTrimDlg>(
        {
            {"the colour, a gain stepped down", [](CLcdTrimDlg &d) { d.Minus(RedGain)->click(); },
             "lcd_colour_refused_step.png", 0},
            {"the white balance, a gain typed",
             [](CLcdTrimDlg &d) {
                 d.Edit(RedGain)->setText(QStringLiteral("255"));
                 QTest::keyClick(d.Edit(RedGain), Qt::Key_Return);
             },
             "lcd_white_balance_refused_set.png", 1},
        },
        {.open =
             [&](int trim) {
                 // The fixture's SetUp put in a recorder that only notes the code and opens no
                 // window. It is removed before each dialog is made; TearDown clears the same hook
                 // again.
                 CanvasPrompts::Instance().SetDeviceErrors({}); // the real result window
                 CanvasPrompts::Instance().SetError({});
                 return std::make_unique<CLcdTrimDlg>(trims[trim], L"RT_CUBE.u0_0", L"RT_WALL.w");
             },
         .refuse = [&](bool refuse) { *refusing = refuse; }});
}

} // namespace lcdtrim_tests
