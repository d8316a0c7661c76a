// The LED adjustment dialogs as a user sees them, on a real X server
// (xvfb-run), against the fake master as the wall's controller: the LED
// wall adjustment of a Nova 4-in-1 controller with its levels read back
// (led_wall_adjust.png), the configuration of a wall with two stored
// network ports (led_configuration.png) and a power cabinet's AC input
// (led_power_cabinet.png), and the sending-box wall adjustment that wall
// menu 76 opens for the box under the click (send_box_adjust.png). Kept in
// build/artifacts/wall_view/.
#include "OptionTestSupport.h"
#include "WallTestSupport.h"

#include "../led_adjust/LedAdjustVocabulary.h"
#include "../canvas/CanvasPrompts.h"
#include "../led_adjust/LedConfigurationDlg.h"
#include "../led_adjust/LedWallAdjustDlg.h"
#include "../led_adjust/LedWallConfig.h"
#include "../led_adjust/PowerParamDlg.h"
#include "../led_adjust/SendBoxWallAdjustDlg.h"
#include "../canvas/TVKWall.h"
#include "../canvas/WallMenu.h"
#include "ModalProbe.h"
#include "../wall_window/TVKWnd.h"
#include "../led/TVKLedWall.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUISlider.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include <fstream>
#include <unistd.h>

using namespace walltest;
using namespace wallview;

namespace {

// Each test installs its own master handler before it makes a dialog, because the dialogs read the
// controller while they are constructed. The colour file, the serial port source and the prompt
// handlers are process-wide hooks, so whatever a test replaces would otherwise reach the next one.
class LedAdjustShot : public WallFixture {
protected:
    void SetUp() override
    {
        WallFixture::SetUp();
        LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", kModuleName);
        // The process id in the name keeps test processes running side by side from sharing one
        // colour file, which the adjustment dialog reads on opening and rewrites on Exit.
        ledadj::SetColourFileForTest(std::filesystem::temp_directory_path() /
                                     ("ledadj-shot-" + std::to_string(::getpid()) + ".ini"));
    }
    void TearDown() override
    {
        // Both removals ask ColourFilePath() for the path, so they come before the override is
        // cleared. The error code keeps a failed removal from throwing out of the teardown.
        std::error_code ignored;
        std::filesystem::remove(ledadj::ColourFilePath(), ignored);
        std::filesystem::remove(ledadj::ColourFilePath().string() + ".lock", ignored); // the writer's lock beside it
        ledadj::SetColourFileForTest({});
        WallFixture::TearDown();
    }
    static void Save(QWidget &w, const char *name)
    {
        // Up to ten rounds of at most 20 ms let pending layout, paint and queued work run before
        // the grab. Timers and queued calls of the dialog also run here, so a caller must be ready
        // for them.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const QString dir = QStringLiteral(PLEXA_ARTIFACT_DIR);
        QDir().mkpath(dir);
        // An expectation rather than an assertion: a picture that cannot be written fails the
        // test, but the caller still goes on to its own clean-up.
        EXPECT_TRUE(w.grab().toImage().save(dir + "/" + name));
    }
    // Wraps ready-made items, unescaped, into a successful answer to the option query 0x4010. An
    // empty text gives an answer that succeeds and reports nothing, which differs from a refusal.
    static std::optional<std::wstring> Options(const std::wstring &items)
    {
        return fake::Reply(0, L"<record><item oid=\"dev\" type=\"RT_CUBE\"><option>" + items + L"</option></item></record>");
    }
    // The value is escaped because some values are XML themselves, such as the plan list, and must
    // travel inside an attribute. The key goes in as it is.
    static std::wstring Item(const std::wstring &key, const std::wstring &value)
    {
        return L"<item oid=\"" + key + L"\" value=\"" + XmlEscaped(value) + L"\"/>";
    }
};

TEST_F(LedAdjustShot, TheLedWallAdjustmentOfANovaController)
{
    master->SetHandler([](const fake::Received &q) -> std::optional<std::wstring> {
        // The plan query and the level query share code 0x4010, so the body decides and this test
        // must come first. In the other order the plan query would be answered with brightness
        // levels and the plan box would not hold the two plans.
        if (q.header.code == 0x4010 && Holds(q.body, L">GetColorTemp_Xml<"))
            return Options(Item(L"GetColorTemp_Xml", L"<r><VData><item strModeType=\"Warm 3200K\" R=\"254\" G=\"179\" "
                                                     L"B=\"66\"/><item strModeType=\"Daylight\" R=\"252\" G=\"242\" "
                                                     L"B=\"254\"/></VData></r>"));
        if (q.header.code == 0x4010)
            return Options(Item(L"GetBrightnesspct", L"180") + Item(L"GetBrightnesspct_R", L"200") +
                           Item(L"GetBrightnesspct_G", L"190") + Item(L"GetBrightnesspct_B", L"170"));
        return fake::Reply(0);
    });
    // The constructor runs the queries, so the fields are already filled when it returns. A
    // brightness of 180 fits because this class of controller has a slider up to 255, where a W5
    // stops at 100.
    CLEDWallAdjustDlg dlg(L"RT_WALL.led", L"LED-NOVA4IN1.u1", ledadj::LedWallQueryKeys(L"LED-NOVA4IN1.u1"), false);
    dlg.resize(560, 420);
    dlg.show();
    EXPECT_EQ(dlg.BrightSlider()->value(), 180);
    // The colour index runs red, green, blue, so index 2 is the 170 of GetBrightnesspct_B.
    EXPECT_EQ(dlg.ColourText(2)->text(), QStringLiteral("170"));
    // Two entries mean the controller's own plans were used; a controller that names none gets the
    // five fixed plans instead.
    EXPECT_EQ(dlg.ColorTempBox()->count(), 2);
    Save(dlg, "led_wall_adjust.png");
    // A skinned dialog as the client's others: its caption painted by the
    // skin (the desktop's title bar would be light), its fields and button dark.
    EXPECT_GT(uitest::CaptionInk(dlg.grab().toImage(), dlg.Client()), 50) << "the skin's caption";
    // Comparing with an empty list, rather than counting, makes a failure print the controls at
    // fault.
    EXPECT_EQ(uitest::LightPlainControls(&dlg), std::vector<std::string>{});
    // Every label in the interface's language.
    for (const QLabel *label : dlg.findChildren<QLabel *>())
        for (const QChar c : label->text())
            EXPECT_LT(c.unicode(), 0x2E80) << "a Chinese label in the English interface: " << label->text().toStdString();
    dlg.hide();
}

TEST_F(LedAdjustShot, TheSendingBoxAdjustmentOpenedFromTheWallMenu)
{
    master->SetHandler([](const fake::Received &q) -> std::optional<std::wstring> {
        // As with the plan query above, the port query has to be picked out before the general
        // 0x4010 answer.
        if (q.header.code == 0x4010 && Holds(q.body, L">GetPort_1_4<"))
            return Options(Item(L"GetPort_1_4", L"3"));
        if (q.header.code == 0x4010)
            return Options(Item(L"GetBrightnesspct", L"150") + Item(L"GetBrightnesspct_R", L"210") +
                           Item(L"GetBrightnesspct_G", L"200") + Item(L"GetBrightnesspct_B", L"190"));
        return fake::Reply(0);
    });
    auto box = std::make_shared<CUBE_RESOURCE>();
    box->type = RT_SENDBOX;
    box->oid = L"LED-NOVA1600.box1";
    box->name = L"Hall sending box";
    box->dispModel = L"LED-NOVA1600";
    auto *boxes = new ListAgent(RT_SENDBOX); // owned by the store once registered
    boxes->records.push_back(box);
    RegisterLocalResourceAgent(boxes);
    auto wall = MakeWall(L"RT_WALL.boxes", L"Sending-box wall", 1, 2);
    // Puts the box at position 0,0 of the wall under the oid registered above; the menu command
    // has to get from the click to this entry and from there to the box.
    wall->sendbox = {{box->oid, {0, 0}}};
    AddWall(wall);
    auto canvas = MakeCanvas(wall);
    WallMenuContext ctx;
    // The middle of the first cell, worked out from the canvas's own geometry, so the click stays
    // inside the cell whatever size the canvas gives it.
    ctx.point = canvas->GetGridOrigin(0) + QPoint(canvas->CellWidth() / 2, canvas->CellHeight() / 2);
    bool shot = false;
    // The command opens a modal dialog, so the checks and the picture are made in the second
    // callback, while the dialog is still up.
    EXPECT_TRUE(WithNextModal<CSendBoxWallAdjustDlg>([&] { canvas->ExecuteWallMenuCommand(76, L"", ctx); },
                                                     [&](CSendBoxWallAdjustDlg &dlg) {
                                                         EXPECT_EQ(dlg.DeviceId(), box->oid);
                                                         EXPECT_EQ(dlg.PortList(), L"0,1");
                                                         EXPECT_EQ(dlg.BrightSlider()->value(), 150);
                                                         dlg.resize(520, 460);
                                                         Save(dlg, "send_box_adjust.png");
                                                         shot = true;
                                                     }));
    // Set at the end of the callback, so it shows that the picture step was reached and not just
    // that the command returned.
    EXPECT_TRUE(shot);
}

// The window menu's "Wall configuration" on an LED wall opens the wall's
// configuration, not the adjustment (led_window_menu_configuration.png).
TEST_F(LedAdjustShot, TheWindowMenusWallConfigurationOpensTheConfiguration)
{
    CLEDConfigurationDlg::ReplacePortSource([] { return std::list<std::wstring>{L"COM3"}; });
    auto wall = MakeWall(L"RT_WALL.ledmenu", L"LED wall", 1, 2, 1920, 1080, L"LED-NOVA660.u");
    auto *cubes = new ListAgent(RT_CUBE); // owned by the store once registered
    // One unit per wall cell under the cell's own oid, so that looking up a cell's oid in the
    // local store finds a Nova 660.
    for (const WALL_CELL_ENTRY &e : wall->lsp) {
        auto unit = std::make_shared<CUBE_RESOURCE>();
        unit->type = RT_CUBE;
        unit->oid = e.oid;
        unit->name = e.oid;
        unit->dispModel = L"Nova 660";
        cubes->records.push_back(unit);
    }
    RegisterLocalResourceAgent(cubes);
    AddWall(wall);
    auto canvas = std::make_unique<CTVKLedWall>(wall, &host);
    canvas->resize(800, 450);
    canvas->show();
    canvas->Start();
    // The push below waits for the first load of windows, so window 7 comes from the opened notice
    // and cannot be mixed up with that load.
    ASSERT_TRUE(SpinUntil([&] { return canvas->WindowsLoaded(); }));
    auto record = MakeWindow(7, WT_DSP, 0, 0, 960, 540, L"S");
    Push(*canvas, WM_WNDS_OPENED, {Opened(canvas->WallId(), record)});
    // Asserted because the menu call below dereferences FindWnd(7).
    ASSERT_TRUE(SpinUntil([&] { return canvas->FindWnd(7) != nullptr; }));
    bool adjustment = false;
    // Probing for a plain QDialog lets the wrong dialog be caught too. The callback then names it
    // by its title, where a probe for the configuration type would just report that nothing
    // matched.
    const bool configuration = WithNextModal<QDialog>(
        [&] { canvas->FindWnd(7)->ExecuteWndMenuCommand(277, {*record}, canvas->mapToGlobal(QPoint(10, 10))); },
        [&](QDialog &d) {
            adjustment = dynamic_cast<CLEDWallAdjustDlg *>(&d) != nullptr;
            EXPECT_NE(dynamic_cast<CLEDConfigurationDlg *>(&d), nullptr) << d.windowTitle().toStdString();
            Save(d, "led_window_menu_configuration.png");
        });
    EXPECT_TRUE(configuration);
    EXPECT_FALSE(adjustment);
    CLEDConfigurationDlg::ReplacePortSource({});
}

TEST_F(LedAdjustShot, TheConfigurationOfAWallWithTwoNetworkPorts)
{
    CLEDConfigurationDlg::ReplacePortSource([] { return std::list<std::wstring>{L"COM3", L"COM4"}; });
    ledadj::LED_COM_CONFIG e;
    e.Com = L"COM3";
    e.DelayTime = 1000;
    e.strSender = L"Nova 660";
    ledadj::LED_SENDER_CONFIG s;
    s.SenderID = 1;
    // Two ports whose number lists hold three entries and one. The list is expected to show 2
    // rows, one for each port, not 4 for the entries.
    s.ports = {{2, 0, {1, 2, 3}}, {3, 0, {4}}};
    e.senders.push_back(s);
    CLEDConfigurationDlg dlg(L"RT_WALL.led", L"LED-NOVA660.u1", {e}, L"Nova 660");
    dlg.resize(760, 560);
    dlg.show();
    // Both handlers are called directly instead of through clicks, and the rows are counted after
    // them.
    dlg.OnSwitchMode();
    dlg.OnCombinationChanged();
    EXPECT_EQ(dlg.List()->GetItemCount(), 2);
    Save(dlg, "led_configuration.png");
    dlg.hide();
    CLEDConfigurationDlg::ReplacePortSource({});
}

// The configuration at the size it opens with, when the master names no
// serial port: every caption whole, the missing ports said
// (led_configuration_no_ports.png).
TEST_F(LedAdjustShot, TheConfigurationAtItsOpeningSizeWithoutSerialPorts)
{
    // A source that returns an empty list, which is how "no ports" is played. Passing {} instead,
    // as at the end of the test, removes the replacement.
    CLEDConfigurationDlg::ReplacePortSource([] { return std::list<std::wstring>{}; });
    CLEDConfigurationDlg dlg(L"RT_WALL.led", L"LED.demo-cabinet-1", {}, L"LED cabinet");
    // No fixed size as in the other pictures: the dialog takes the size its layout asks for, so a
    // caption cut off at that size shows in the picture.
    dlg.adjustSize();
    dlg.show();
    // isVisible() is true only once the dialog itself is shown, so this has to follow show().
    EXPECT_TRUE(dlg.NoPortsNote()->isVisible());
    Save(dlg, "led_configuration_no_ports.png");
    for (const QLabel *label : dlg.findChildren<QLabel *>())
        for (const QChar c : label->text())
            EXPECT_LT(c.unicode(), 0x2E80) << "a Chinese label in the English interface: " << label->text().toStdString();
    dlg.hide();
    // In Chinese (led_configuration_no_ports_chs.png): the captions whole too.
    const std::filesystem::path config =
        std::filesystem::temp_directory_path() / ("ledcfg-lang-" + std::to_string(::getpid()) + ".xml");
    // The temporary stream is destroyed at the end of the statement, so the file is flushed and
    // closed before the language code is pointed at it.
    std::ofstream(config) << "<PlexaExplorer><Lang><item oid=\"language\" value=\"chs\"/></Lang></PlexaExplorer>";
    // The order matters: first the new configuration, then the reset of the language already
    // chosen, then the texts loaded again for the new one.
    SetLangConfigFileForTest(config.wstring());
    ResetUIlangForTest();
    LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", kModuleName);
    {
        // The inner scope ends this dialog before the language is switched back.
        CLEDConfigurationDlg chs(L"RT_WALL.led", L"LED.demo-cabinet-1", {}, L"LED cabinet");
        chs.adjustSize();
        chs.show();
        // Proves that the Chinese texts were really loaded; otherwise the picture could be an
        // English one under the Chinese name.
        EXPECT_TRUE(chs.NoPortsNote()->text().startsWith(QStringLiteral("主控服务")));
        Save(chs, "led_configuration_no_ports_chs.png");
        chs.hide();
    }
    // The same three steps back, because the language is process-wide and other tests here expect
    // English labels.
    SetLangConfigFileForTest({});
    ResetUIlangForTest();
    LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", kModuleName);
    std::error_code ignored;
    std::filesystem::remove(config, ignored);
    CLEDConfigurationDlg::ReplacePortSource({});
}

// The adjustment of a network LED wall: opened on what its box reported
// (led_wall_adjust_network.png), and on a box that reported nothing
// (led_wall_adjust_unreported.png).
TEST_F(LedAdjustShot, TheLedWallAdjustmentOfANetworkWallReportedAndNot)
{
    // The refusal's result window is not part of the picture.
    CanvasPrompts::Instance().SetDeviceErrors([](std::uint64_t, const std::list<OPERATION_ERROR_INFO> &) {});
    for (const bool reported : {true, false}) {
        master->SetHandler([reported](const fake::Received &q) -> std::optional<std::wstring> {
            // Answered in both rounds, so in the unreported one the state query alone is refused.
            if (q.header.code == 0x4010 && Holds(q.body, L">GetColorTemp_Xml<"))
                return Options(L"");
            if (q.header.code == 0x4010)
                return reported ? Options(Item(L"GetBrightnesspct", L"100") + Item(L"GetTestPattern", L"0") +
                                          Item(L"GetBlankScreen", L"100") + Item(L"GetFreeze", L"0"))
                                : fake::Reply(0x2004, L"", L"E.1");
            return fake::Reply(0);
        });
        // The file holds brightness, red, green and blue, and is written before the dialog reads
        // it. The controller reports no colour levels, so red shows 40 in both rounds. Without
        // these levels the note would appear for the reporting box too, since empty colour fields
        // also raise it.
        ledadj::WriteColourFile(ledadj::ColourFilePath(), {L"100", L"40", L"55", L"70"});
        CLEDWallAdjustDlg dlg(L"RT_WALL.led", L"LED.demo-cabinet-1", ledadj::LedWallQueryKeys(L"LED.demo-cabinet-1"),
                              false);
        dlg.resize(560, 460);
        dlg.show();
        EXPECT_EQ(dlg.StateNote()->isVisible(), !reported);
        EXPECT_EQ(dlg.ColourText(0)->text(), QStringLiteral("40"));
        Save(dlg, reported ? "led_wall_adjust_network.png" : "led_wall_adjust_unreported.png");
        dlg.hide();
    }
    CanvasPrompts::Instance().SetDeviceErrors({});
}

// Exit after a brightness was applied: a network wall, which has no
// "keep the settings" command, is not asked and closes without a word; a
// serial box that refuses to keep them says so. Kept as
// led_wall_adjust_not_kept.png.
TEST_F(LedAdjustShot, ExitAfterAppliedSettingsOnANetworkWallAndARealRefusal)
{
    std::vector<std::uint64_t> deviceErrors;
    CanvasPrompts::Instance().SetDeviceErrors(
        [&](std::uint64_t code, const std::list<OPERATION_ERROR_INFO> &) { deviceErrors.push_back(code); });
    // The demo's network cabinet (no keep command: not asked), then a serial
    // Nova 4-in-1 box that refuses to keep them.
    const std::pair<const wchar_t *, std::uint32_t> cases[] = {{L"LED.demo-cabinet-1", 13u},
                                                               {L"LED-NOVA4IN1.u1", 2u}};
    for (const auto &[device, itemStatus] : cases) {
        deviceErrors.clear();
        // The copy gives the handler its own value, as it stays installed after this round of the
        // loop has ended.
        master->SetHandler([itemStatus = itemStatus](const fake::Received &q) -> std::optional<std::wstring> {
            if (q.header.code == 0x4010 && Holds(q.body, L">GetColorTemp_Xml<"))
                return Options(L"");
            if (q.header.code == 0x4010)
                return Options(Item(L"GetBrightnesspct", L"100"));
            // Only the keep command is refused. The brightness set has the same code 0x4011 but
            // another body, so it falls through to the success at the end.
            if (q.header.code == 0x4011 && Holds(q.body, L"SaveNova600Param"))
                return fake::Reply((std::uint64_t(0xA0001) << 32) | 2, L"", L"E.1");
            // After a refusal the reason is read per item from this answer. The status has 0xA0001
            // in its upper 32 bits and the case's number in the lower: 13 says there is no such
            // setting and stays silent, 2 is a real refusal.
            if (q.header.code == 0x5006)
                return fake::Reply(0, L"<record><response><record><item type=\"RT_WALL\"><action>SaveNova600Param"
                                      L"</action><status>" +
                                          std::to_wstring((std::uint64_t(0xA0001) << 32) | itemStatus) +
                                          L"</status><oid>Demo wall (LED)</oid></item></record></response></record>");
            return fake::Reply(0);
        });
        CLEDWallAdjustDlg dlg(L"RT_WALL.led", device, ledadj::LedWallQueryKeys(device), false);
        dlg.resize(560, 460);
        dlg.show();
        // Imitates a drag: the level is sent when the slider is released, not when its value
        // changes. Exit has something to keep only after such a set was accepted.
        dlg.BrightSlider()->setSliderDown(true);
        dlg.BrightSlider()->setValue(150);
        dlg.BrightSlider()->setSliderDown(false); // applied
        // A set that failed here would also be counted in the total checked after Exit.
        ASSERT_TRUE(deviceErrors.empty());
        std::wstring said;
        QTimer poll;
        poll.setInterval(20);
        // reject() does not return while the message box is open, so the box is answered from a
        // timer that runs in the box's own event loop. It has to be started before reject().
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<CMsgBoxDlg *>(w); box && box->isVisible()) {
                    // Stopped before Save(), which processes events: a further tick there would
                    // find the same box still open and handle it a second time.
                    poll.stop();
                    said = box->ShownText();
                    Save(*box, "led_wall_adjust_not_kept.png");
                    box->Button(CMsgBoxDlg::kOk)->click();
                    return;
                }
        });
        poll.start();
        dlg.reject(); // Exit
        EXPECT_FALSE(dlg.isVisible());
        if (itemStatus == 13) {
            EXPECT_TRUE(said.empty()) << "nothing to keep, nothing to say";
            EXPECT_TRUE(deviceErrors.empty());
        } else {
            // The shown text may be broken into lines, which could split the phrase searched for
            // below.
            std::erase(said, L'\n');
            EXPECT_NE(said.find(L"did not keep the settings"), std::wstring::npos);
            EXPECT_EQ(deviceErrors.size(), 1u);
        }
    }
    CanvasPrompts::Instance().SetDeviceErrors({});
}

TEST_F(LedAdjustShot, ThePowerCabinetsAcInput)
{
    ledadj::LED_COM_CONFIG e;
    e.Com = L"COM5";
    ledadj::LED_SENDER_CONFIG s;
    s.ports = {{1, 2, {1, 2}}};
    e.senders.push_back(s);
    // The stored record is made by the program's own writer, so the dialog has to read the format
    // that is really saved.
    const std::wstring record = ledadj::SaveLedConfigXml({e});
    master->SetHandler([record](const fake::Received &q) -> std::optional<std::wstring> {
        // The record's oid is LED-CFG- followed by the wall id, matching the second argument of
        // the dialog below. The XML is escaped because it travels as text inside the data element.
        if (q.header.code == 0x9004)
            return fake::Reply(0, L"<record><item oid=\"LED-CFG-RT_WALL.led\"><data>" + XmlEscaped(record) +
                                      L"</data></item></record>");
        if (q.header.code == 0x4010)
            return Options(Item(L"GetACParam",
                                L"<r><data><Analog><value><item><volAB>380</volAB><volBC>379</volBC><volCA>381</volCA>"
                                L"</item></value></Analog><warns><value><item><volAB>0</volAB><volBC>1</volBC></item>"
                                L"</value></warns><params><currUpper>456</currUpper><currLower>304</currLower></params>"
                                L"</data></r>"));
        return fake::Reply(0);
    });
    CPowerParamDlg dlg(L"LED-NOVA660.u1", L"RT_WALL.led");
    dlg.show();
    // Asserted because the first top-level item is dereferenced below.
    ASSERT_EQ(dlg.Tree()->topLevelItemCount(), 1);
    dlg.Tree()->expandAll();
    // Selecting the first child is what the list is filled for.
    dlg.Tree()->setCurrentItem(dlg.Tree()->topLevelItem(0)->child(0));
    // Three voltages, two warnings and five further rows, although the params block of the reply
    // carries only currUpper and currLower.
    EXPECT_EQ(dlg.List()->GetItemCount(), 3 + 2 + 5);
    Save(dlg, "led_power_cabinet.png");
    dlg.hide();
}

} // namespace
