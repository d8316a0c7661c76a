// The LED picture adjustment: the vocabulary (picture tables, blank-screen
// values, whole numbers, the synchronised change, the colour file) and the
// LED wall adjustment dialog driven under the offscreen platform against
// the fake master as the wall's controller (W5, Nova 4-in-1, serial and
// other controllers).
#include "LedAdjustSupport.h"
#include "WmStacking.h"

#include "../led_adjust/ColorTempPlanDlg.h"
#include "../led_adjust/LedWallAdjustDlg.h"
#include "../options/OptionTexts.h"

#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUISlider.h>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QLabel>
#include <QLineEdit>
#include <QtTest/QTest>

#include <fstream>

using namespace walltest;
using namespace wallview;
using namespace wallview::ledadj;

namespace ledadjust_tests {

TEST(LedAdjustVocabulary, PictureTablesBlankValuesAndNumbers)
{
    const auto serial = TestPictures(true), full = TestPictures(false);
    ASSERT_EQ(serial.size(), 9u);
    ASSERT_EQ(full.size(), 20u);
    EXPECT_EQ(serial.front().code, 1);
    EXPECT_EQ(serial.front().key, L"IDC_STR_LEDADJUSTMENT_DESKTOP_NORMAL");
    EXPECT_EQ(serial[1].key, L"IDC_STR_LEDADJUSTMENT_DESKTOP_RED");
    EXPECT_EQ(serial.back().key, L"IDC_STR_LEDADJUSTMENT_DESKTOP_256GREY");
    EXPECT_EQ(full.front().code, 0);
    EXPECT_EQ(full[5].key, L"IDC_STR_LEDADJUSTMENT_DESKTOP_MEGANTA");
    EXPECT_EQ(full.back().code, 19);
    EXPECT_EQ(full.back().key, L"IDC_STR_LEDADJUSTMENT_DESKTOP_BWLINE_V");
    EXPECT_EQ(TestPictures(false, true)[0].key, L"IDC_STR_SENDBOXADJUSTMENT_DESKTOP_NORMAL");
    EXPECT_EQ(FreezeEntries()[1].key, L"IDC_STR_LEDADJUSTMENT_STILL");
    EXPECT_EQ(BlankScreenEntries(true)[1].key, L"IDC_STR_SENDBOXADJUSTMENT_BLACKSCREEN_STARTUP");
    struct Blank {
        bool serial;
        int index, code, brightness, value;
    };
    for (const Blank &b : {Blank{true, 0, 0, 80, 0}, Blank{true, 1, 1, 80, 1}, Blank{false, 0, 0, 80, 80},
                           Blank{false, 1, 1, 80, 0}})
        EXPECT_EQ(BlankScreenValue(b.serial, b.index, b.code, b.brightness), b.value);
    struct Number {
        const wchar_t *text;
        int value;
    };
    for (const Number &n : {Number{L"", 0}, Number{L"abc", 0}, Number{L"42", 42}, Number{L" 7x", 7}, Number{L"-5", -5},
                            Number{L"99999999999", 2147483647}})
        EXPECT_EQ(WholeNumber(n.text), n.value) << QString::fromWCharArray(n.text).toStdString();
    EXPECT_EQ(RgbBrOption(1, 2, 3, 4).value, L"1,2,3,4");
    struct Unit {
        const wchar_t *id;
        bool brightnessOnly;
    };
    for (const Unit &u : {Unit{L"LED-halvo.COM3:9600,1", true}, Unit{L"LED-Halvo", true}, Unit{L"LED-NOVA660.u1", true},
                          Unit{L"LED-NOVA1260", true}, Unit{L"LED-OTHER.LED-NOVA660", false},
                          Unit{L"LED-HalvoX.u1", false}, Unit{L"LED-W5.u1", false}})
        EXPECT_EQ(IsBrightnessOnlyUnit(u.id), u.brightnessOnly) << QString::fromWCharArray(u.id).toStdString();
    EXPECT_EQ(LedWallQueryKeys(L"LED-W5.u1"), (std::list<std::wstring>{kGetRgbBr}));
    EXPECT_EQ(LedWallQueryKeys(L"LED-NOVA660.u1").size(), 4u);
    EXPECT_EQ(FixedPlans()[1].name, std::wstring(L"6500K"));
}

TEST(LedAdjustVocabulary, SynchronisedChange)
{
    struct Case {
        int moved;
        std::array<int, 3> previous;
        int to;
        float ratio;
        std::array<int, 3> levels;
    };
    const Case cases[] = {
        {0, {80, 50, 100}, 40, -0.5f, {40, 25, 50}}, // down: each falls by half its level
        {0, {20, 50, 0}, 60, 0.5f, {60, 75, 50}},    // up: each rises by half its room
        {1, {100, 100, 100}, 50, -0.5f, {50, 50, 50}},
        {2, {0, 0, 0}, 100, 1.0f, {100, 100, 100}},
        {0, {50, 90, 10}, 100, 1.0f, {100, 100, 100}},
        // Equal levels move as one: the others reach the moved level, not
        // one below it (rounded, never cut by the float's error).
        {0, {52, 52, 52}, 53, 1.0f / 48.0f, {53, 53, 53}},
        {0, {0, 0, 0}, 53, 0.53f, {53, 53, 53}},
        {2, {0, 0, 0}, 29, 0.29f, {29, 29, 29}},
        {1, {30, 30, 30}, 29, -1.0f / 30.0f, {29, 29, 29}},
        {2, {70, 70, 70}, 71, 1.0f / 30.0f, {71, 71, 71}},
    };
    for (const Case &c : cases) {
        std::array<int, 3> levels = c.previous;
        levels[c.moved] = c.to;
        EXPECT_FLOAT_EQ(SynchronisedChange(levels, c.previous, c.moved), c.ratio);
        EXPECT_EQ(levels, c.levels) << c.moved << " to " << c.to;
    }
}

TEST(LedAdjustVocabulary, TheColourFileReadsMissingAsEmptyAndKeepsTextsAsTyped)
{
    const auto dir = std::filesystem::temp_directory_path() / ("ledadj-file-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "COBCONFIG.INI";
    const ColourFile none = ReadColourFile(file);
    EXPECT_TRUE(none.bright.empty() && none.red.empty() && none.green.empty() && none.blue.empty());
    ASSERT_TRUE(WriteColourFile(file, {L"80", L"", L"12a", L"7"}));
    const ColourFile back = ReadColourFile(file);
    EXPECT_EQ(back.bright, L"80");
    EXPECT_EQ(back.red, L"");
    EXPECT_EQ(back.green, L"12a");
    EXPECT_EQ(back.blue, L"7");
    // A folder that cannot hold the file: reported, nothing thrown.
    EXPECT_FALSE(WriteColourFile(dir / "missing" / "COBCONFIG.INI", {L"1", L"2", L"3", L"4"}));
    std::filesystem::remove_all(dir);
}

class LedWallAdjust : public LedAdjustFixture {
protected:
    std::unique_ptr<CLEDWallAdjustDlg> Open(const std::wstring &device, std::list<std::wstring> keys, bool serial)
    {
        auto dlg = std::make_unique<CLEDWallAdjustDlg>(L"RT_WALL.led", device, std::move(keys), serial);
        return dlg;
    }
    static std::list<std::wstring> OpenerKeys()
    {
        return {kGetBrightness, kGetTestPattern, kGetBlankScreen, kGetFreeze};
    }
    static void Release(CSUISlider *slider, int value)
    {
        slider->setSliderDown(true);
        slider->setValue(value);
        slider->setSliderDown(false); // the mouse's release
    }
};

TEST_F(LedWallAdjust, AW5ControllerWithoutColourFileOpensEmptyAndReappliesZeros)
{
    auto dlg = Open(L"LED-W5.c1", {kGetRgbBr}, false);
    EXPECT_TRUE(dlg->IsW5());
    EXPECT_EQ(dlg->BrightText()->text(), QString());
    EXPECT_EQ(dlg->ColourText(0)->text(), QString());
    EXPECT_EQ(dlg->BrightSlider()->maximum(), 100);
    EXPECT_FALSE(dlg->TestPatternBox()->isEnabled());
    EXPECT_FALSE(dlg->ColorTempBox()->isEnabled());
    EXPECT_EQ(Sets(), (std::vector<std::wstring>{L"SetRGBBR 0,0,0,0"}));
    // A brightness release sends the four levels together.
    Clear();
    Release(dlg->BrightSlider(), 60);
    EXPECT_EQ(Sets(), (std::vector<std::wstring>{L"SetRGBBR 0,0,0,60"}));
    // Closing keeps what the controller took (it has no "keep" command of
    // its own: nothing is sent): a level typed and never sent is not the
    // wall's, and is not kept as one.
    Clear();
    dlg->ColourText(1)->setText(QStringLiteral("33"));
    dlg->reject();
    EXPECT_TRUE(Sets().empty()) << Sets().front();
    ColourFile file = ReadColourFile(colourFile);
    EXPECT_EQ(file.bright, L"60");
    EXPECT_EQ(file.green, L"0") << "the typed 33 was never sent";
    // The next opening shows and re-applies what the wall took; a level sent
    // with Enter is the wall's from then on.
    Clear();
    auto again = Open(L"LED-W5.c1", {kGetRgbBr}, false);
    EXPECT_EQ(again->ColourText(1)->text(), QStringLiteral("0"));
    EXPECT_EQ(Sets(), (std::vector<std::wstring>{L"SetRGBBR 0,0,0,60"}));
    Clear();
    again->ColourText(1)->setText(QStringLiteral("33"));
    again->OnEnter(again->ColourText(1));
    EXPECT_EQ(Sets(), (std::vector<std::wstring>{L"SetRGBBR 0,33,0,60"}));
    // A level the controller refuses is not the wall's either.
    led->setStatus = 0x2004;
    again->ColourText(1)->setText(QStringLiteral("44"));
    again->OnEnter(again->ColourText(1));
    led->setStatus = 0;
    again->reject();
    file = ReadColourFile(colourFile);
    EXPECT_EQ(file.green, L"33");
    EXPECT_EQ(file.bright, L"60");
    Clear();
    auto third = Open(L"LED-W5.c1", {kGetRgbBr}, false);
    EXPECT_EQ(third->ColourText(1)->text(), QStringLiteral("33"));
    EXPECT_EQ(Sets(), (std::vector<std::wstring>{L"SetRGBBR 0,33,0,60"}));
}

TEST_F(LedWallAdjust, ClosingAnyControllerRewritesTheColourFile)
{
    auto dlg = Open(L"LED-OTHER.c1", OpenerKeys(), false);
    EXPECT_TRUE(Sets().empty());
    dlg->BrightText()->setText(QStringLiteral("120"));
    dlg->OnEnter(dlg->BrightText());
    // Typed and left: not sent, so not written as the wall's.
    dlg->BrightText()->setText(QStringLiteral("130"));
    dlg->show();
    dlg->close(); // the window's close command
    EXPECT_EQ(Sets(), (std::vector<std::wstring>{L"Brightnesspct 120"})) << "no keep command asked of it";
    EXPECT_EQ(ReadColourFile(colourFile).bright, L"120");
}

// "Exit" is the dialog's button below the values and the note, not one more
// row of them: it lies under "Adjust together" and the note, at the right,
// and it closes the dialog.
TEST_F(LedWallAdjust, ExitIsTheDialogsButtonBelowTheValuesNotARowOfThem)
{
    auto dlg = Open(L"LED-OTHER.c1", OpenerKeys(), false);
    QPushButton *exit = nullptr;
    for (QPushButton *b : dlg->findChildren<QPushButton *>())
        if (b->text() == options::QText(L"IDC_BUTTON_LEDWALLADJUST_CANCEL", L"Exit"))
            exit = b;
    ASSERT_NE(exit, nullptr);
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    auto bottomOf = [&](QWidget *w) { return w->mapTo(dlg.get(), QPoint(0, w->height())).y(); };
    const int exitTop = exit->mapTo(dlg.get(), QPoint(0, 0)).y();
    EXPECT_GE(exitTop, bottomOf(dlg->SyncBox())) << "Exit sits on the row of \"Adjust together\"";
    if (dlg->StateNote()->isVisible()) {
        EXPECT_GE(exitTop, bottomOf(dlg->StateNote()));
    }
    EXPECT_GT(exit->mapTo(dlg.get(), QPoint(0, 0)).x(), dlg->width() / 2) << "at the right";
    QTest::mouseClick(exit, Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
}

// Exit after settings that were applied, on a serial box (the only
// controllers asked to keep them): one without the command (each item of the
// refusal says the setting is not there) closes without a word; a real
// refusal says the settings were not kept and shows what failed.
TEST_F(LedWallAdjust, ExitAfterAppliedSettingsShowsAnErrorOnlyForARealFailure)
{
    const std::uint64_t refused = (std::uint64_t(0xA0001) << 32) | 2;
    auto detail = [](std::uint64_t status) {
        return L"<record><response><record><item type=\"RT_WALL\"><action>SaveNova600Param</action><status>" +
               std::to_wstring(status) + L"</status><oid>Demo wall (LED)</oid></item></record></response></record>";
    };
    struct Case {
        const char *name;
        std::uint64_t itemStatus; // 0: no detail at all
        bool shown;
    } cases[] = {
        {"no such setting", (std::uint64_t(0xA0001) << 32) | 13, false},
        {"the controller refused", (std::uint64_t(0xA0001) << 32) | 2, true},
        {"no detail", 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> g(led->lock);
            led->setStatus = 0;
            led->bodies.erase(0x5006);
        }
        auto dlg = Open(L"LED-OTHER.c1", OpenerKeys(), true);
        Clear();
        Release(dlg->BrightSlider(), 100);
        EXPECT_EQ(Sets(), (std::vector<std::wstring>{L"Brightnesspct 100"}));
        EXPECT_TRUE(deviceErrors.empty()) << "the brightness was applied";
        {
            std::lock_guard<std::mutex> g(led->lock);
            led->setStatus = refused;
            if (c.itemStatus)
                led->bodies[0x5006] = detail(c.itemStatus);
        }
        dlg->reject(); // Exit
        EXPECT_EQ(Sets().back(), L"SaveNova600Param ");
        EXPECT_EQ(deviceErrors.size(), c.shown ? 1u : 0u);
        ASSERT_EQ(messages.size(), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_NE(messages.front().find(L"did not keep the settings"), std::wstring::npos);
        }
        dlg.reset();
    }
    std::lock_guard<std::mutex> g(led->lock);
    led->setStatus = 0;
    led->bodies.erase(0x5006);
}

TEST_F(LedWallAdjust, RepliesSelectByPosition)
{
    struct Case {
        bool serial;
        std::wstring pattern, blank, freeze;
        int patternIndex, patternCode, blankIndex, freezeIndex;
    };
    const Case cases[] = {
        {true, L"1", L"5", L"1", 1, 2, 0, 1},
        {true, L"0", L"0", L"0", 0, 1, 1, 0},
        {false, L"1", L"0", L"7", 1, 1, 1, -1}, // a freeze position beyond the box selects nothing
    };
    for (const Case &c : cases) {
        led->values = {{kGetBrightness, L"90"}, {kGetTestPattern, c.pattern}, {kGetBlankScreen, c.blank},
                       {kGetFreeze, c.freeze}};
        auto dlg = Open(L"LED-NOVA660.c1", OpenerKeys(), c.serial);
        SCOPED_TRACE(c.pattern + L"/" + c.blank);
        EXPECT_EQ(dlg->TestPatternBox()->count(), c.serial ? 9 : 20);
        EXPECT_EQ(dlg->TestPatternBox()->currentIndex(), c.patternIndex);
        EXPECT_EQ(dlg->TestPatternBox()->currentData().toInt(), c.patternCode);
        EXPECT_EQ(dlg->BlankScreenBox()->currentIndex(), c.blankIndex);
        EXPECT_EQ(dlg->FreezeBox()->currentIndex(), c.freezeIndex);
        EXPECT_EQ(dlg->BrightText()->text(), QStringLiteral("90"));
        EXPECT_EQ(dlg->BrightSlider()->value(), 90);
        EXPECT_EQ(dlg->ColourSlider(0)->isEnabled(), !c.serial);
    }
}

TEST_F(LedWallAdjust, ANovaControllerWithoutPlansOffersTheFixedNamesAndSendsNothingForThem)
{
    led->values = {{kGetBrightness, L"200"}, {kGetBrightnessR, L"10"}, {kGetBrightnessG, L"20"}, {kGetBrightnessB, L"30"}};
    auto dlg = Open(L"LED-NOVA4IN1.c1", OpenerKeys(), false);
    // The opener's list was replaced by the four brightness keys.
    const auto asked = led->Bodies(0x4010);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(Holds(asked[0], L">GetColorTemp_Xml<"));
    EXPECT_TRUE(Holds(asked[1], L">GetBrightnesspct_B<"));
    EXPECT_FALSE(Holds(asked[1], L">GetTestPattern<"));
    EXPECT_EQ(dlg->ColourText(2)->text(), QStringLiteral("30"));
    EXPECT_EQ(dlg->Level(1), 20);
    EXPECT_FALSE(dlg->TestPatternBox()->isEnabled());
    ASSERT_EQ(dlg->ColorTempBox()->count(), 5);
    EXPECT_EQ(dlg->ColorTempBox()->itemText(1), QStringLiteral("6500K"));
    Clear();
    dlg->ColorTempBox()->setCurrentIndex(1);
    dlg->OnColorTempChanged();
    EXPECT_TRUE(Sets().empty());
    dlg->ColorTempBox()->setCurrentIndex(-1);
    dlg->OnColorTempChanged();
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(LedWallAdjust, OnlyTheMouseReleaseSendsAndSynchronisedNovaSendsOneValue)
{
    auto dlg = Open(L"LED-NOVA4IN1.c1", {}, false);
    dlg->show();
    Clear();
    dlg->ColourSlider(0)->setFocus();
    QTest::keyClick(dlg->ColourSlider(0), Qt::Key_Right);
    QTest::keyClick(dlg->ColourSlider(0), Qt::Key_PageUp);
    EXPECT_GT(dlg->ColourSlider(0)->value(), 0);
    EXPECT_EQ(dlg->ColourText(0)->text(), QString::number(dlg->ColourSlider(0)->value()));
    EXPECT_TRUE(Sets().empty());
    Release(dlg->ColourSlider(0), 70);
    EXPECT_EQ(Sets(), (std::vector<std::wstring>{L"Brightnesspct-R 70"}));
    Clear();
    dlg->SyncBox()->setChecked(true);
    Release(dlg->ColourSlider(1), 40);
    EXPECT_EQ(Sets(), (std::vector<std::wstring>{L"ColorTemp-ALL 40"}));
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(dlg->ColourText(c)->text(), QStringLiteral("40"));
        EXPECT_EQ(dlg->ColourSlider(c)->value(), 40);
    }
    Clear();
    Release(dlg->BrightSlider(), 150);
    EXPECT_EQ(Sets(), (std::vector<std::wstring>{L"Brightnesspct 150"}));
}

TEST_F(LedWallAdjust, AControllerOfNeitherClassSendsItsBrightnessAfterAColourRelease)
{
    led->values = {{kGetBrightness, L"77"}};
    auto dlg = Open(L"LED-OTHER.c1", OpenerKeys(), false);
    Clear();
    Release(dlg->ColourSlider(2), 30);
    EXPECT_EQ(Sets(), (std::vector<std::wstring>{L"Brightnesspct 77"}));
    // Synchronised levels move within 0..100 by the moved colour's fraction.
    dlg->SyncBox()->setChecked(true);
    Release(dlg->ColourSlider(0), 50); // red 0 -> 50 with green 0, blue 30
    EXPECT_EQ(dlg->Level(1), 50);
    EXPECT_EQ(dlg->Level(2), 65);
    EXPECT_EQ(dlg->ColourText(2)->text(), QStringLiteral("65"));
    EXPECT_EQ(dlg->PreviousLevel(2), 65);
}

// What the controller did not report (a refused query, an item without a
// value) is left empty and said so in the dialog: no brightness of 0, no
// "Blank screen" chosen from an empty answer.
TEST_F(LedWallAdjust, WhatTheControllerDidNotReportStaysEmptyAndIsSaidSo)
{
    struct Case {
        const char *name;
        std::uint64_t getStatus;
        std::map<std::wstring, std::wstring> values;
        bool reported;
    };
    const Case cases[] = {
        {"refused", 0x2004, {{kGetBrightness, L"90"}}, false},
        {"empty values", 0, {{kGetBrightness, L""}, {kGetTestPattern, L""}, {kGetBlankScreen, L""}, {kGetFreeze, L""}},
         false},
        {"reported", 0, {{kGetBrightness, L"90"}, {kGetTestPattern, L"2"}, {kGetBlankScreen, L"90"}, {kGetFreeze, L"0"}},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        led->getStatus = c.getStatus;
        led->values = c.values;
        deviceErrors.clear();
        // Colour levels set here before: only what the controller reports is in question.
        WriteColourFile(colourFile, {L"", L"10", L"20", L"30"});
        auto dlg = Open(L"LED.demo-cabinet-1", OpenerKeys(), false);
        // The refused read's result window comes once the dialog is on the
        // screen: shown while the dialog is made, it would lie under the
        // modal dialog for its whole time.
        EXPECT_TRUE(deviceErrors.empty()) << "a result window before the dialog is up";
        dlg->show();
        EXPECT_EQ(dlg->StateNote()->isVisible(), !c.reported);
        if (c.getStatus)
            EXPECT_TRUE(QTest::qWaitFor([&] { return !deviceErrors.empty(); }, 5000));
        else
            QCoreApplication::processEvents();
        EXPECT_EQ(deviceErrors.size(), c.getStatus ? 1u : 0u) << "a refusal shows the master's answer";
        if (c.reported) {
            EXPECT_EQ(dlg->BrightText()->text(), QStringLiteral("90"));
            EXPECT_EQ(dlg->BlankScreenBox()->currentIndex(), 0) << "a lit wall shows its normal picture";
            EXPECT_EQ(dlg->TestPatternBox()->currentIndex(), 2);
        } else {
            EXPECT_EQ(dlg->BrightText()->text(), QString()) << "no made-up 0";
            EXPECT_EQ(dlg->BlankScreenBox()->currentIndex(), -1) << "no blank screen made up";
            EXPECT_EQ(dlg->TestPatternBox()->currentIndex(), -1);
            EXPECT_EQ(dlg->FreezeBox()->currentIndex(), -1);
            EXPECT_FALSE(dlg->StateNote()->text().isEmpty());
        }
        dlg->reject();
    }
    // Colour levels never set for a controller that does not report them:
    // empty, and said so.
    std::filesystem::remove(colourFile);
    led->getStatus = 0;
    led->values = cases[2].values;
    auto dlg = Open(L"LED.demo-cabinet-1", OpenerKeys(), false);
    dlg->show();
    EXPECT_EQ(dlg->BrightText()->text(), QStringLiteral("90"));
    EXPECT_EQ(dlg->ColourText(1)->text(), QString());
    EXPECT_TRUE(dlg->StateNote()->isVisible());
}

// A controller that does not report its colour levels shows, when the
// dialog opens again, the levels a controller took from it, and sends nothing
// for them. This class has no colour command: levels moved on it were never
// sent, so they do not come back as the wall's.
TEST_F(LedWallAdjust, TheColourLevelsSetComeBackWhenTheDialogOpensAgain)
{
    led->values = {{kGetBrightness, L"64"}, {kGetTestPattern, L"0"}, {kGetBlankScreen, L"64"}, {kGetFreeze, L"0"}};
    {
        auto dlg = Open(L"LED.demo-cabinet-1", OpenerKeys(), false);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(dlg->ColourText(c)->text(), QString()) << "nothing set yet";
        Release(dlg->ColourSlider(0), 40);
        Release(dlg->ColourSlider(1), 55);
        Release(dlg->ColourSlider(2), 70);
        for (const std::wstring &set : Sets())
            EXPECT_EQ(set.rfind(L"Brightnesspct ", 0), 0u) << "no colour level is sent: " << set.size();
        dlg->reject();
    }
    {
        auto dlg = Open(L"LED.demo-cabinet-1", OpenerKeys(), false);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(dlg->ColourText(c)->text(), QString()) << "never sent, never the wall's: " << c;
        EXPECT_FALSE(dlg->StateNote()->isHidden()) << "the empty fields are said so";
        dlg->reject();
    }
    // Levels a controller took (written by a closing dialog).
    WriteColourFile(colourFile, {L"64", L"40", L"55", L"70"});
    Clear();
    auto again = Open(L"LED.demo-cabinet-1", OpenerKeys(), false);
    const int expected[3] = {40, 55, 70};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(again->ColourText(c)->text(), QString::number(expected[c])) << c;
        EXPECT_EQ(again->ColourSlider(c)->value(), expected[c]) << c;
        EXPECT_EQ(again->Level(c), expected[c]) << c;
        EXPECT_EQ(again->PreviousLevel(c), expected[c]) << c;
    }
    EXPECT_EQ(again->BrightText()->text(), QStringLiteral("64"));
    EXPECT_TRUE(Sets().empty()) << "opening sends nothing";
    EXPECT_FALSE(again->StateNote()->isVisible());
}

TEST_F(LedWallAdjust, EnterChecksTheBrightnessRangeByControllerClass)
{
    struct Case {
        std::wstring device;
        bool serial;
        QString typed;
        const wchar_t *shown; // part of the message, nullptr for none
        std::vector<std::wstring> sent;
    };
    const Case cases[] = {
        {L"LED-NOVA660.c1", true, QStringLiteral("300"), L"255", {}},
        {L"LED-NOVA660.c1", true, QStringLiteral("255"), nullptr, {L"Brightnesspct 255"}},
        // The field's range is the slider's, the box's own (0..255 here).
        {L"LED-OTHER.c1", false, QStringLiteral("999"), L"255", {}},
        {L"LED-OTHER.c1", false, QStringLiteral("256"), L"255", {}},
        {L"LED-OTHER.c1", false, QStringLiteral("255"), nullptr, {L"Brightnesspct 255"}},
        {L"LED-NOVA4IN1.c1", false, QStringLiteral("999"), L"255", {}},
        {L"LED-NOVA4IN1.c1", false, QStringLiteral("12"), nullptr, {L"Brightnesspct 12"}},
        {L"LED-W5.c1", false, QStringLiteral("101"), L"", {}},
        {L"LED-W5.c1", false, QStringLiteral(""), L"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.device + L" " + c.typed.toStdWString());
        auto dlg = Open(c.device, {}, c.serial);
        Clear();
        dlg->BrightText()->setText(c.typed);
        dlg->OnEnter(dlg->BrightText());
        EXPECT_EQ(Sets(), c.sent);
        if (c.shown) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_NE(messages[0].find(c.shown), std::wstring::npos) << QString::fromStdWString(messages[0]).toStdString();
        } else {
            EXPECT_TRUE(messages.empty());
        }
        dlg->BrightText()->setText(QStringLiteral("0"));
    }
    // The key itself, as the operator presses it in the field.
    auto dlg = Open(L"LED-NOVA660.c1", {}, true);
    dlg->show();
    QApplication::setActiveWindow(dlg.get());
    dlg->BrightText()->setFocus();
    Clear();
    dlg->BrightText()->setText(QStringLiteral("300"));
    QTest::keyClick(dlg->BrightText(), Qt::Key_Return);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(Sets().empty());
    EXPECT_TRUE(dlg->isVisible()) << "Enter never ends the dialog";
}

TEST_F(LedWallAdjust, AChosenPlanLeavesThePreviousLevelsAndAFailedSetIsShown)
{
    led->values = {{kGetColorTempXml, L"<r><VData><item strModeType=\"Warm\" R=\"200\" G=\"150\" B=\"90\"/>"
                                      L"<item strModeType=\"Cool\" R=\"90\"/></VData></r>"}};
    auto dlg = Open(L"LED-NOVA4IN1.c1", {}, false);
    ASSERT_EQ(dlg->ColorTempBox()->count(), 2);
    Release(dlg->ColourSlider(0), 80);
    Clear();
    dlg->ColorTempBox()->setCurrentIndex(0);
    dlg->OnColorTempChanged();
    EXPECT_EQ(Sets(), (std::vector<std::wstring>{L"LED_SetColorTemperature Warm"}));
    EXPECT_EQ(dlg->ColourText(1)->text(), QStringLiteral("150"));
    EXPECT_EQ(dlg->Level(2), 90);
    EXPECT_EQ(dlg->PreviousLevel(0), 80);
    EXPECT_EQ(dlg->PreviousLevel(1), 0);
    // The controller refuses: the per-device result window, the levels kept.
    led->setStatus = 0x10018;
    Clear();
    Release(dlg->ColourSlider(2), 5);
    ASSERT_EQ(deviceErrors.size(), 1u);
    EXPECT_EQ(deviceErrors[0] & 0xFFFFFFFFu, 0x10018u);
    EXPECT_EQ(dlg->Level(2), 5);
}

// Under a real window manager, the whole-wall parameters modal over the
// main window: the result window of a set the controller refuses is mapped
// above the dialog (it once opened below the main window and closed unseen
// after its 15 s). Skipped without openbox or an X display (the program's
// _wm ctest entry has both).
TEST_F(LedWallAdjust, UnderAWindowManagerARefusedSetsResultWindowIsAboveTheDialog)
{
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    uitest::ScopedShownTexts texts(PLEXA_RUNTIME_DIR L"/lang/", {kModuleName});
    uitest::ExpectEachResultWindowAbove<CErrorDlg, CLEDWallAdjustDlg>(
        {
            {"a refused colour", [](CLEDWallAdjustDlg &d) { Release(d.ColourSlider(2), 5); },
             "led_wall_adjust_result.png"},
        },
        {.open =
             [this](int) {
                 wallview::CanvasPrompts::Instance().SetDeviceErrors({}); // the real result window
                 return Open(L"LED-NOVA4IN1.c1", {}, false);
             },
         .refuse =
             [this](bool refuse) {
                 // the controller refused
                 led->setStatus = refuse ? (std::uint64_t(0xA0001) << 32) | 2 : 0;
             }});
}

} // namespace ledadjust_tests

namespace ledplan_tests {

using namespace walltest;
using namespace wallview;

class ColorTempPlan : public LedAdjustFixture {
protected:
    std::vector<std::wstring> Plans() { return led->Bodies(0x6109); }
    static void Release(CSUISlider *slider, int value)
    {
        slider->setSliderDown(true);
        slider->setValue(value);
        slider->setSliderDown(false);
    }
};

TEST_F(ColorTempPlan, SavesTheLevelsUnderTheChosenPlan)
{
    struct Case {
        const char *what;
        std::function<void(CSendBoxWallSaveColorTempraturepalnDlg &)> act;
        const wchar_t *name, *red, *green, *blue;
    };
    const Case cases[] = {
        {"opened and saved at once", [](CSendBoxWallSaveColorTempraturepalnDlg &) {}, L"WarmTones", L">11<", L">22<",
         L">33<"},
        {"green released at 10, cool chosen",
         [](CSendBoxWallSaveColorTempraturepalnDlg &d) {
             Release(d.Slider(1), 10);
             d.PlanButton(2)->setChecked(true);
         },
         L"CoolTones", L">11<", L">10<", L">33<"},
        {"300 typed in blue with Enter",
         [](CSendBoxWallSaveColorTempraturepalnDlg &d) {
             d.Field(2)->setText(QStringLiteral("300"));
             d.OnEnter(d.Field(2));
             EXPECT_EQ(d.Slider(2)->value(), 255);
         },
         L"WarmTones", L">11<", L">22<", L">300<"},
        {"red typed without Enter, then Enter in green",
         [](CSendBoxWallSaveColorTempraturepalnDlg &d) {
             d.Field(0)->setText(QStringLiteral("99"));
             d.Field(1)->setText(QStringLiteral("5"));
             d.OnEnter(d.Field(1));
             EXPECT_EQ(d.Field(0)->text(), QStringLiteral("11"));
             d.PlanButton(1)->setChecked(true);
         },
         L"NeutralTones", L">11<", L">5<", L">33<"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        CSendBoxWallSaveColorTempraturepalnDlg dlg(L"RT_WALL.led", 11, 22, 33);
        c.act(dlg);
        EXPECT_EQ(dlg.OnSavePlan(), 0u);
        const auto sent = Plans();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_TRUE(Holds(sent[0], L"RT_WALL.led"));
        EXPECT_TRUE(Holds(sent[0], c.name)) << QString::fromStdWString(sent[0]).toStdString();
        EXPECT_TRUE(Holds(sent[0], std::wstring(L"<color_r") + c.red));
        EXPECT_TRUE(Holds(sent[0], std::wstring(L"<color_g") + c.green));
        EXPECT_TRUE(Holds(sent[0], std::wstring(L"<color_b") + c.blue));
    }
}

TEST_F(ColorTempPlan, ClosingStoresNothingAndARefusedSaveIsShown)
{
    {
        CSendBoxWallSaveColorTempraturepalnDlg dlg(L"RT_WALL.led", 1, 2, 3);
        dlg.show();
        Release(dlg.Slider(0), 100);
        QApplication::setActiveWindow(&dlg);
        dlg.Field(2)->setFocus();
        dlg.Field(2)->setText(QStringLiteral("7"));
        QTest::keyClick(dlg.Field(2), Qt::Key_Return);
        EXPECT_EQ(dlg.Level(2), 7);
        EXPECT_TRUE(dlg.isVisible()) << "Enter never ends the dialog";
        dlg.close();
        EXPECT_TRUE(Plans().empty());
    }
    led->bodies.clear();
    auto s = led;
    master->SetHandler([s](const fake::Received &q) -> std::optional<std::wstring> {
        std::lock_guard<std::mutex> g(s->lock);
        s->got.push_back(q);
        return fake::Reply(q.header.code == 0x6109 ? 1 : 0);
    });
    CSendBoxWallSaveColorTempraturepalnDlg dlg(L"RT_WALL.led", 1, 2, 3);
    EXPECT_NE(dlg.OnSavePlan(), 0u);
    EXPECT_EQ(errors.size(), 1u);
}

// Under a real window manager, the colour temperature plan modal over the
// main window: the result window of a save the master refuses is mapped
// above the dialog, not below the main window. One case per road to a
// result window. Skipped without openbox or an X display (the program's
// _wm ctest entry has both).
TEST_F(ColorTempPlan, UnderAWindowManagerARefusedSavesResultWindowIsAboveTheDialog)
{
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    auto s = led;
    master->SetHandler([s](const fake::Received &q) -> std::optional<std::wstring> {
        std::lock_guard<std::mutex> g(s->lock);
        s->got.push_back(q);
        return fake::Reply(q.header.code == 0x6109 ? (std::uint64_t(0xA0001) << 32) | 2 : 0, L"", L"E.1");
    });
    uitest::ScopedShownTexts texts(PLEXA_RUNTIME_DIR L"/lang/", {kModuleName});
    uitest::ExpectEachResultWindowAbove<CErrorDlg, CSendBoxWallSaveColorTempraturepalnDlg>(
        {
            {"a refused plan save", [](CSendBoxWallSaveColorTempraturepalnDlg &d) { d.OnSavePlan(); },
             "colour_plan_refused_save.png"},
        },
        {.open = [](int) {
            wallview::CanvasPrompts::Instance().SetError({}); // the real result window
            return std::make_unique<CSendBoxWallSaveColorTempraturepalnDlg>(L"RT_WALL.led", 1, 2, 3);
        }});
}

} // namespace ledplan_tests
