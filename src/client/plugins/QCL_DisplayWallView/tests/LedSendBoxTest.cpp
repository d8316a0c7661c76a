// The sending-box wall adjustment: its pure parts (output ports from the
// group replies, the connection fields, the plan list and the plan option)
// as tables, and the real dialog under the offscreen platform against the
// fake master as the sending box.
#include "LedAdjustSupport.h"

#include "../led_adjust/ColorTempPlanDlg.h"
#include "../led_adjust/SendBoxWallAdjustDlg.h"
#include "../options/OptionTexts.h"
#include "ModalProbe.h"
#include "WmStacking.h"

#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUISlider.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest/QTest>

using namespace walltest;
using namespace wallview;
using namespace wallview::ledadj;

namespace ledsendbox_tests {

// All pairs end up as options of one single item, so a case with three groups models one reply
// item carrying three options, not three items.
std::list<DEVICE_OPTION_ITEM> Replies(std::initializer_list<std::pair<const wchar_t *, const wchar_t *>> items)
{
    DEVICE_OPTION_ITEM d;
    for (const auto &[k, v] : items)
        d.options.push_back(wallview::ledadj::Option(std::wstring(k), std::wstring(v)));
    return {d};
}

TEST(SendBoxVocabulary, PortsConnectionsAndPlans)
{
    // The flag cuts the port groups down to the first one. The first dialog test below sees this
    // short form for a NOVA660, where no later group may be asked.
    EXPECT_EQ(PortGroupKeys(true), (std::list<std::wstring>{L"GetPort_1_4"}));
    EXPECT_EQ(PortGroupKeys(false).size(), 4u);
    struct Ports {
        std::list<DEVICE_OPTION_ITEM> replies;
        std::wstring list;
    };
    // A group's value is a bit mask and its key gives the first port, listed from zero. 5 is
    // binary 101, so GetPort_1_4 yields ports 0 and 2. 8 in GetPort_9_12 is bit 3 on top of offset
    // 8, hence 11, and 3 in the lower-case getport_13_16 yields 12 and 13, so key case must not
    // matter. An unknown key or an empty list yields an empty text.
    const Ports ports[] = {
        {Replies({{L"GetPort_1_4", L"5"}}), L"0,2"},
        {Replies({{L"GetPort_1_4", L"1"}, {L"GetPort_9_12", L"8"}, {L"getport_13_16", L"3"}}), L"0,11,12,13"},
        {Replies({{L"GetPort_1_4", L"15"}, {L"GetPort_9_12", L"1"}}), L"0,1,2,3,8"},
        {Replies({{L"Other", L"7"}}), L""},
        {{}, L""},
    };
    for (const Ports &p : ports)
        EXPECT_EQ(PortListFromReplies(p.replies), p.list);
    struct Conn {
        std::wstring id;
        bool serial;
        std::wstring first, second;
    };
    const Conn conns[] = {
        {L"LED-NOVA660.COM3:115200,8", true, L"COM3", L"115200"},
        {L"LED-NOVA660.COM3", true, L" ", L" "},
        {L"LED-NOVAX.10.0.0.5:5200.1", false, L"5200", L"10.0.0.5"},
        {L"LED-NOVAX.10.0.0.5:5200", false, L" ", L"10.0.0.5"},
        {L"LED-NOVAX", false, L" ", L" "},
    };
    for (const Conn &c : conns) {
        const ConnectionTexts t = ConnectionOf(c.id);
        EXPECT_EQ(t.serial, c.serial) << QString::fromStdWString(c.id).toStdString();
        EXPECT_EQ(t.first, c.first) << QString::fromStdWString(c.id).toStdString();
        EXPECT_EQ(t.second, c.second) << QString::fromStdWString(c.id).toStdString();
    }
    const std::array<std::wstring, 3> names = {L"Warm", L"Neutral", L"Cool"};
    // Only the name and red are filled, because red alone is enough to tell which plan a later
    // lookup has picked.
    auto plan = [](const wchar_t *name, int r) {
        LED_COLORTEMPERATUE_PLAN p;
        p.targetOid = name;
        p.color_r = static_cast<std::uint32_t>(r);
        return p;
    };
    led::LED_COLORTEMP_RGB own;
    own.strModeType = L"Own";
    // A plan whose oid contains one of the names is shown under that name, others as "Default"
    // plus their place in the list. B is third, so it becomes Default3 although only one Default
    // stands before it. The device's own modes follow the plans.
    const auto list = SendBoxPlans({plan(L"A", 1), plan(L"WarmTones", 2), plan(L"B", 3)}, {own}, names);
    std::vector<std::wstring> shown;
    for (const auto &e : list)
        shown.push_back(e.name);
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"Default1", L"Warm", L"Default3", L"Own"}));
    // The way back from the shown name: "Warm" must be sent as the plan's real oid, WarmTones,
    // with its colours as text. A numbered entry has no such mapping, so its shown name goes out
    // and the colours stay empty.
    const DEVICE_OPTION_VALUE warm = PlanOption(*std::next(list.begin()), names);
    EXPECT_EQ(warm.value, L"WarmTones");
    EXPECT_EQ(warm.color_r, L"2");
    const DEVICE_OPTION_VALUE other = PlanOption(list.front(), names);
    EXPECT_EQ(other.value, L"Default1");
    EXPECT_TRUE(other.color_r.empty());
}

class SendBoxDialog : public LedAdjustFixture {
protected:
    // The wall oid is fixed here and MasterPlan writes the same one into its items, so the two
    // must be changed together. The device text decides which connection fields, port groups and
    // controls the dialog shows.
    std::unique_ptr<CSendBoxWallAdjustDlg> Open(const std::wstring &device, std::list<std::wstring> keys = {},
                                                bool serial = false)
    {
        return std::make_unique<CSendBoxWallAdjustDlg>(L"RT_WALL.box", device, std::move(keys), serial);
    }
    // The port link of each option set, in order.
    std::vector<std::wstring> Links()
    {
        std::vector<std::wstring> out;
        for (const std::wstring &b : led->Bodies(0x4011))
            out.push_back(Attr(b, L"portlink"));
        return out;
    }
    // Plays a full drag: press, move, let go. The tests expect one set for each call, so the
    // dialog has to send when the handle is released and not for the value change in between.
    static void Release(CSUISlider *slider, int value)
    {
        slider->setSliderDown(true);
        slider->setValue(value);
        slider->setSliderDown(false);
    }
    // The wall stands in the oid attribute, while the plan's own name is the inner oid element.
    // Names are inserted unescaped and must therefore hold no markup characters.
    static std::wstring MasterPlan(const wchar_t *name, int r, int g, int b)
    {
        return std::wstring(L"<item oid=\"RT_WALL.box\" type=\"RT_SENDBOXCOLORTEMPRATURE\"><oid>") + name +
               L"</oid><color_r>" + std::to_wstring(r) + L"</color_r><color_g>" + std::to_wstring(g) +
               L"</color_g><color_b>" + std::to_wstring(b) + L"</color_b></item>";
    }
};

TEST_F(SendBoxDialog, ANova660AsksOneGroupAndEveryOptionCarriesThePorts)
{
    // The second group is answerable on purpose: had the dialog asked for it, its bit 0 would add
    // port 4 and the list would read 0,2,4 instead of 0,2.
    led->values = {{L"GetPort_1_4", L"5"}, {L"GetPort_5_8", L"1"}};
    auto dlg = Open(L"LED-NOVA660.COM3:115200,8", {kGetBrightness});
    const auto asked = led->Bodies(0x4010);
    ASSERT_GE(asked.size(), 1u);
    EXPECT_TRUE(Holds(asked[0], L">GetPort_1_4<"));
    EXPECT_FALSE(Holds(asked[0], L">GetPort_5_8<"));
    EXPECT_TRUE(Holds(asked[0], L"RT_SENDBOX"));
    EXPECT_EQ(dlg->PortList(), L"0,2");
    EXPECT_TRUE(dlg->IsSerial());
    EXPECT_EQ(dlg->TestPatternBox()->count(), 9);
    EXPECT_EQ(dlg->FirstConnection()->text(), QStringLiteral("COM3"));
    EXPECT_EQ(dlg->SecondConnection()->text(), QStringLiteral("115200"));
    // The opener's keys were replaced by the four brightness keys.
    EXPECT_TRUE(Holds(asked.back(), L">GetBrightnesspct_G<"));
    // Opening the dialog has already produced traffic. Without this the lists compared below would
    // not start at the slider's set.
    Clear();
    Release(dlg->BrightSlider(), 90);
    // Setting the index from code is followed by an explicit handler call. Exactly one set is
    // expected, so the box must not also send on a change made by code. Index 1 goes out as 2.
    dlg->TestPatternBox()->setCurrentIndex(1);
    dlg->OnTestPatternChanged();
    EXPECT_EQ(Sets(), (std::vector<std::wstring>{L"Brightnesspct 90", L"TestPattern 2"}));
    EXPECT_EQ(Links().back(), L"0,2") << "a port link with every key but brightness";
}

TEST_F(SendBoxDialog, WithoutPlansTheFixedOnesAreOfferedAndSent)
{
    // No values and no plans are prepared in the fake master, so the port list stays empty and the
    // plan box falls back to the fixed table.
    auto dlg = Open(L"LED-NOVAX.10.0.0.5:5200.1");
    EXPECT_EQ(dlg->PortList(), L"");
    EXPECT_EQ(dlg->SecondConnection()->text(), QStringLiteral("10.0.0.5"));
    ASSERT_EQ(dlg->ColorTempBox()->count(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(dlg->ColorTempBox()->itemText(i), QString::fromWCharArray(FixedPlans()[i].name));
    Clear();
    dlg->ColorTempBox()->setCurrentIndex(1);
    dlg->OnColorTempChanged();
    EXPECT_EQ(Sets(), (std::vector<std::wstring>{L"LED_SetColorTemperature 6500K"}));
    EXPECT_EQ(Links(), (std::vector<std::wstring>{L""}));
    // A chosen plan has to reach the text fields, the sliders and the stored levels. One colour is
    // checked in each place: red 252 as text, green 242 on its slider, blue 254 as the stored
    // level.
    EXPECT_EQ(dlg->ColourText(0)->text(), QStringLiteral("252"));
    EXPECT_EQ(dlg->ColourSlider(1)->value(), 242);
    EXPECT_EQ(dlg->Level(2), 254);
    EXPECT_TRUE(dlg->TestPatternBox()->isEnabled());
    // Blank screen without the serial flag: 0 for blank, the brightness for normal.
    Release(dlg->BrightSlider(), 70);
    // Clearing after the release keeps the brightness set out of the comparison, while the stored
    // 70 remains and is what the return to the normal screen sends.
    Clear();
    dlg->BlankScreenBox()->setCurrentIndex(1);
    dlg->OnBlankScreenChanged();
    dlg->BlankScreenBox()->setCurrentIndex(0);
    dlg->OnBlankScreenChanged();
    EXPECT_EQ(Sets(), (std::vector<std::wstring>{L"BlankScreen 0", L"BlankScreen 70"}));
    // No plan chosen: the operator is told, nothing is sent, the levels stay.
    Clear();
    // Index -1 is the empty selection. Level 254 is left over from the plan chosen earlier in this
    // test, so a handler that reset the levels before checking the selection would fail here.
    dlg->ColorTempBox()->setCurrentIndex(-1);
    dlg->OnColorTempChanged();
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(Sets().empty());
    EXPECT_EQ(dlg->Level(2), 254);
}

TEST_F(SendBoxDialog, TheMastersPlansComeFirst)
{
    // WarmTones is first in the reply but is expected third in the box, after Evening and Night as
    // Default1 and Default2. Do not derive a box index from the order of this text.
    led->bodies[0x6108] = L"<record>" + MasterPlan(L"WarmTones", 200, 150, 90) + MasterPlan(L"Evening", 1, 2, 3) +
                          MasterPlan(L"Night", 4, 5, 6) + L"</record>";
    led->values = {{kGetColorTempXml, L"<r><VData><item strModeType=\"Box\" R=\"9\" G=\"9\" B=\"9\"/></VData></r>"}};
    auto dlg = Open(L"LED-NOVA4IN1.u1");
    // The expected text comes from the same lookup with the same key, so the check does not depend
    // on the language loaded; the second argument is the fallback.
    const QString warm = options::QText(L"IDC_RADIO_SENDBOX_SAVE_TEMP_WARM_PLAN", L"Warm plan");
    ASSERT_EQ(dlg->ColorTempBox()->count(), 4);
    EXPECT_EQ(dlg->ColorTempBox()->itemText(0), QStringLiteral("Default1"));
    EXPECT_EQ(dlg->ColorTempBox()->itemText(1), QStringLiteral("Default2"));
    EXPECT_EQ(dlg->ColorTempBox()->itemText(2), warm);
    EXPECT_EQ(dlg->ColorTempBox()->itemText(3), QStringLiteral("Box"));
    EXPECT_FALSE(dlg->TestPatternBox()->isEnabled()) << "a 4-in-1 controller";
    EXPECT_TRUE(dlg->ColourSlider(0)->isEnabled());
    Clear();
    // Entry 2 shows the warm text, yet the set must carry the oid WarmTones, and red 200 proves
    // that this plan's colours were taken.
    dlg->ColorTempBox()->setCurrentIndex(2);
    dlg->OnColorTempChanged();
    const auto sent = led->Bodies(0x4011);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Sets(), (std::vector<std::wstring>{L"LED_SetColorTemperature WarmTones"}));
    EXPECT_EQ(dlg->Level(0), 200);
}

TEST_F(SendBoxDialog, SynchronisedRedLeavesTheStoredGreenAndBlue)
{
    auto dlg = Open(L"LED-NOVAX.u1");
    Release(dlg->ColourSlider(1), 30);
    Release(dlg->ColourSlider(2), 40);
    // Ticked only after green and blue have levels of their own. That way the shown 100 and the
    // stored 30 and 40 differ, and the checks can tell which of them changed.
    dlg->SyncBox()->setChecked(true);
    Clear();
    Release(dlg->ColourSlider(0), 100);
    EXPECT_EQ(Sets(), (std::vector<std::wstring>{L"ColorTemp-ALL 100"}));
    EXPECT_EQ(dlg->ColourText(1)->text(), QStringLiteral("100"));
    EXPECT_EQ(dlg->ColourSlider(2)->value(), 100);
    EXPECT_EQ(dlg->Level(1), 30);
    EXPECT_EQ(dlg->Level(2), 40);
    // The plan dialog opens with the stored levels.
    int green = -1;
    ASSERT_TRUE(WithNextModal<CSendBoxWallSaveColorTempraturepalnDlg>(
        [&] { dlg->OnSaveColorTempPlan(); }, [&](CSendBoxWallSaveColorTempraturepalnDlg &p) { green = p.Level(1); }));
    EXPECT_EQ(green, 30);
}

TEST_F(SendBoxDialog, EnterRefusesEmptyFieldsAndSendsTypedTexts)
{
    auto dlg = Open(L"LED-NOVAX.u1");
    struct Case {
        int field; // -1 brightness, else the colour
        QString typed;
        std::vector<std::wstring> sent;
        std::size_t said;
    };
    // The cases share one dialog and build on each other: the brightness 80 and the blue text 17
    // typed here are what the closing checks read. An empty field must give one message and no
    // set.
    const Case cases[] = {
        {-1, QString(), {}, 1},
        {0, QString(), {}, 1},
        {-1, QStringLiteral("80"), {L"Brightnesspct 80"}, 0},
        {2, QStringLiteral("17"), {L"Brightnesspct-B 17"}, 0},
    };
    for (const Case &c : cases) {
        Clear();
        QLineEdit *edit = c.field < 0 ? dlg->BrightText() : dlg->ColourText(c.field);
        edit->setText(c.typed);
        dlg->OnEnter(edit);
        EXPECT_EQ(Sets(), c.sent) << c.field;
        EXPECT_EQ(messages.size(), c.said) << c.field;
    }
    EXPECT_EQ(dlg->Brightness(), 80);
    EXPECT_EQ(dlg->Level(2), 0) << "a typed level is sent, not stored";
    // Closing: the colour file and the keep command.
    Clear();
    // Both sets carry an empty value, hence the trailing blank in the expected texts. The file is
    // expected to hold blue 17 although the stored level is still 0, so it is written from the
    // typed text.
    dlg->OnSaveToDevice();
    dlg->reject();
    EXPECT_EQ(Sets(), (std::vector<std::wstring>{L"SaveNovaParamToDevice ", L"SaveNova600Param "}));
    EXPECT_EQ(ReadColourFile(colourFile).bright, L"80");
    EXPECT_EQ(ReadColourFile(colourFile).blue, L"17");
}

// Under a real window manager, the sending box's adjustment modal over the
// main window: the result window of a setting the controller refuses is
// mapped above the dialog, where the operator sees it, not below the main
// window. One case per control whose setting shows one. Skipped without
// openbox or an X display (the program's _wm ctest entry has both).
TEST_F(SendBoxDialog, UnderAWindowManagerARefusedSetsResultWindowIsAboveTheDialog)
{
    // A non-empty reason means there is no usable window manager. The check comes first so that
    // nothing is opened in a run that will be skipped.
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    uitest::ScopedShownTexts texts(PLEXA_RUNTIME_DIR L"/lang/", {kModuleName});
    uitest::ExpectEachResultWindowAbove<CErrorDlg, CSendBoxWallAdjustDlg>(
        {
            {"a refused brightness", [](CSendBoxWallAdjustDlg &d) { Release(d.BrightSlider(), 90); },
             "sendbox_refused_brightness.png"},
            {"a refused test pattern",
             [](CSendBoxWallAdjustDlg &d) {
                 d.TestPatternBox()->setCurrentIndex(1);
                 d.OnTestPatternChanged();
             },
             "sendbox_refused_test_pattern.png"},
        },
        {.open =
             [this](int) {
                 CanvasPrompts::Instance().SetDeviceErrors({}); // the real result windows
                 CanvasPrompts::Instance().SetError({});
                 return Open(L"LED-NOVA660.COM3:115200,8", {kGetBrightness});
             },
         .refuse =
             [this](bool refuse) {
                 // the controller refused
                 led->setStatus = refuse ? (std::uint64_t(0xA0001) << 32) | 2 : 0;
             }});
}

} // namespace ledsendbox_tests
