// The back light of 08 and LBO cubes, the LBO cube identity and the test
// pattern: the value texts (tables) and the real dialogs under the offscreen
// platform against the fake master.
#include "CubeTestSupport.h"

#include "../../cubes/LboCubeDlgs.h"
#include "../../cubes/LcdColourDlgs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace walltest;
using namespace wallview;
using namespace wallview::cubes;

namespace lbocube_tests {

// The step and typed calls take the value by reference and move it when a text is sent, so v is
// set back to 57 before the second trim is tried. Both back lights step 57 to 58 on the same
// channel but word it differently: the LBO one sends the bare number, the 08 one puts its item key
// in front.
TEST(LboCube, BackLightSteps)
{
    int v = 57;
    EXPECT_EQ(LcdStepText(LcdTrim::BackLightLbo, BlackBright, v, true), std::optional<std::wstring>(L"58"));
    v = 57;
    EXPECT_EQ(LcdStepText(LcdTrim::BackLight08, BlackBright, v, true),
              std::optional<std::wstring>(L"Lcd08.blackbright-58"));
    // 100 is the top of the range: a plus there gives no text, and a typed 150 is refused rather
    // than cut down to 100.
    v = 100;
    EXPECT_FALSE(LcdStepText(LcdTrim::BackLightLbo, BlackBright, v, true));
    EXPECT_FALSE(LcdTypedText(LcdTrim::BackLightLbo, BlackBright, L"150", v));
    EXPECT_EQ(LcdTypedText(LcdTrim::BackLightLbo, BlackBright, L"42", v), std::optional<std::wstring>(L"42"));
    EXPECT_EQ(v, 42);
    // A gain channel has no range under a back light trim, so its upper bound is 0.
    EXPECT_EQ(LcdUpperBound(LcdTrim::BackLight08, RedGain), 0);
}

// The rows pin the limits from both sides: row 9 and row 0 fail, column 33 fails, while 1 and 32
// pass. The sent text keeps the digits as typed, so row "03" stays "03" in "A1-03-12".
TEST(LboCube, CubeIdChecks)
{
    struct Case {
        const wchar_t *sn, *row, *col;
        CubeIdCheck check;
        const wchar_t *sent;
    } cases[] = {
        {L"A1", L"03", L"12", CubeIdCheck::Send, L"A1-03-12"},
        {L"A1", L"9", L"12", CubeIdCheck::OutOfRange, L""},
        {L"A1", L"0", L"12", CubeIdCheck::OutOfRange, L""},
        {L"A1", L"8", L"33", CubeIdCheck::OutOfRange, L""},
        {L"", L"3", L"12", CubeIdCheck::Incomplete, L""},
        {L"A1", L"1", L"32", CubeIdCheck::Send, L"A1-1-32"},
    };
    for (const Case &c : cases) {
        // Starts empty in each round, because a refused identity has to leave it empty.
        std::wstring value;
        EXPECT_EQ(CheckCubeId(c.sn, c.row, c.col, value), c.check) << QString::fromWCharArray(c.row).toStdString();
        EXPECT_EQ(value, c.sent);
    }
    // The second number comes first in the text: (5, 2) gives "2-5".
    EXPECT_EQ(ShowSnText(5, 2), L"2-5");
}

TEST(LboCube, PatternsWithoutTextsAllSendTheFirst)
{
    // No language is loaded: every item text is empty; the first pattern keeps it.
    std::map<std::wstring, std::wstring> map;
    const auto items = TestPatternItems();
    ASSERT_EQ(items.size(), 7u);
    for (const auto &[text, name] : items) {
        EXPECT_TRUE(text.empty());
        // emplace keeps the entry already there, so with seven equal texts only the first item's
        // name stays in the map. Assigning through operator[] would keep the last one instead.
        map.emplace(text, name);
    }
    EXPECT_EQ(TestPatternValue(map, L""), L"0");
    const std::map<std::wstring, std::wstring> named{{L"White", L"testpatern_white"}, {L"Odd", L"Odd"}};
    // A known pattern name becomes its number, here "6"; a name the code does not know, like
    // "Odd", goes out unchanged.
    EXPECT_EQ(TestPatternValue(named, L"White"), L"6");
    EXPECT_EQ(TestPatternValue(named, L"Odd"), L"Odd");
}

class LboCubeDialogs : public CubeDialogFixture {
protected:
    void SetUp() override
    {
        // Must run before AnswerWith, which copies the recorder created here into the master's
        // handler.
        CubeDialogFixture::SetUp();
        AnswerWith([](const fake::Received &q) -> std::optional<std::wstring> {
            // Only the back light read gets a value, the 57 the dialog opens with; other requests,
            // the sets included, succeed with no data.
            if (q.header.code == 0x4010 && Holds(q.body, L"LCDLBOGetBackLightValue"))
                return fake::Reply(0, L"<record><item oid=\"RT_CUBE.u0_0\"><option><item oid=\"LCDLBOGetBackLightValue\" "
                                      L"value=\"57\"/></option></item></record>");
            return fake::Reply(0);
        });
    }
};

TEST_F(LboCubeDialogs, TheBackLightReadsStepsAndTakesEnter)
{
    CLcdTrimDlg dlg(LcdTrim::BackLightLbo, L"RT_CUBE.u0_0", L"RT_WALL.w");
    dlg.show();
    // A back light dialog has no gain fields, and asking for one gives null, so check before using
    // the pointer.
    EXPECT_EQ(dlg.Edit(RedGain), nullptr);
    EXPECT_EQ(dlg.Edit(BlackBright)->text(), QStringLiteral("57"));
    dlg.Plus(BlackBright)->click();
    EXPECT_EQ(Sets(), (std::vector<std::wstring>{L"58"}));
    EXPECT_TRUE(Holds(rec->Bodies(0x4011).front(), L"LCDLBOSetBackLightValue"));
    dlg.Edit(BlackBright)->setText(QStringLiteral("150"));
    // 150 is over the bound: one warning, and no set, as the final list of three sets confirms.
    QTest::keyClick(dlg.Edit(BlackBright), Qt::Key_Return);
    EXPECT_EQ(warnings.size(), 1u);
    dlg.Edit(BlackBright)->setText(QStringLiteral("42"));
    QTest::keyClick(dlg.Edit(BlackBright), Qt::Key_Return);
    // Steps on from the typed 42 to 43. Had Enter only sent the number without storing it, this
    // would send 59.
    dlg.Plus(BlackBright)->click();
    EXPECT_EQ(Sets(), (std::vector<std::wstring>{L"58", L"42", L"43"}));
}

TEST_F(LboCubeDialogs, TheCubeIdPageSendsTheIdentityAndShowsTheSerial)
{
    // The 5 and 2 given here, not the fields filled below, make up the serial request "2-5".
    CLboCubeIdDlg dlg(5, 2, L"RT_CUBE.u0_0", L"RT_WALL.w");
    dlg.show();
    dlg.SnEdit()->setText(QStringLiteral("A1"));
    dlg.RowEdit()->setText(QStringLiteral("9"));
    dlg.ColumnEdit()->setText(QStringLiteral("12"));
    // Row 9 is out of range, so the click ends in a warning and nothing reaches the master.
    dlg.SetButton()->click();
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(Sets().empty());
    dlg.RowEdit()->setText(QStringLiteral("03"));
    dlg.SetButton()->click();
    dlg.ShowSnButton()->click();
    EXPECT_EQ(Sets(), (std::vector<std::wstring>{L"A1-03-12", L"2-5"}));
    const auto bodies = rec->Bodies(0x4011);
    EXPECT_TRUE(Holds(bodies[0], L"LCDLBOSetCubeID"));
    EXPECT_TRUE(Holds(bodies[1], L"LCDLBObOpenSn"));
}

TEST_F(LboCubeDialogs, EveryPatternChoiceGoesAtOnce)
{
    CLboTestPatternDlg dlg(L"RT_CUBE.u0_0", L"RT_WALL.w");
    dlg.show();
    EXPECT_EQ(dlg.Patterns()->count(), 7);
    EXPECT_EQ(dlg.Patterns()->currentIndex(), -1);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test emits it
    // itself. Exactly one set may result from the two calls.
    dlg.Patterns()->setCurrentIndex(6);
    emit dlg.Patterns()->activated(6);
    ASSERT_EQ(Sets().size(), 1u);
    EXPECT_TRUE(Holds(rec->Bodies(0x4011).front(), L"LCDLBOSetTestPattern"));
    // Without language texts every item is the empty text of the first pattern.
    EXPECT_EQ(Sets().front(), L"0");
}

} // namespace lbocube_tests
