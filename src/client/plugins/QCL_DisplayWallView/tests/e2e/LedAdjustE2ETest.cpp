// LED adjustment end to end on the real master, which loads no sending-box
// library here (its LED calls answer {0x1018}): a colour-temperature plan
// stored from the plan dialog is listed by the master's next answer for the
// wall; the LED wall configuration saved from the canvas's configuration
// command is stored for the wall, the controller's refusal is shown as
// such, and the next opening reads the record back.
#include "MenusE2EFixture.h"

#include "../../led/TVKLedWall.h"
#include "../../led_adjust/ColorTempPlanDlg.h"
#include "../../led_adjust/LedAdjustVocabulary.h"
#include "../../led_adjust/LedConfigurationDlg.h"
#include "../../led_adjust/LedWallAdjustDlg.h"
#include "../ModalProbe.h"

#include <QCL_SoftwareUI/SUIListCtrl.h>

#include <QCheckBox>
#include <QRadioButton>

#include <filesystem>
#include <unistd.h>

using namespace wallview_e2e;

namespace led_adjust_e2e {

const wchar_t *kNovaUnit = L"LED-NOVA4IN1.e2e-1";

class LedAdjustE2E : public MenusE2E {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MenusE2E::SetUp());
        CanvasPrompts::Instance().SetError([this](std::uint64_t code) { failures.push_back(code); });
        CLEDConfigurationDlg::SetPortSourceForTest([] { return std::list<std::wstring>{L"COM3"}; });
        colourFile = std::filesystem::temp_directory_path() / ("ledadj-e2e-" + std::to_string(::getpid()) + ".ini");
        ledadj::SetColourFileForTest(colourFile);
        auto unit = std::make_shared<CUBE_RESOURCE>();
        unit->type = RT_CUBE;
        unit->oid = kNovaUnit;
        unit->name = L"LED Nova controller";
        unit->model = L"LED-NOVA4IN1";
        unit->dispModel = L"Nova 4-in-1";
        std::wstring end;
        const TVK_RES_TYPE cubeType = RT_CUBE, wallType = RT_WALL;
        ASSERT_EQ(AddResourceSTL_s(&cubeType, L"", {unit}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
        led = AddSecondWall();
        ASSERT_NE(led, nullptr);
        led->lsp = {{kNovaUnit, {0, 0}}};
        ASSERT_EQ(ModifyResourceSTLEx(&wallType, {led}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
        ASSERT_TRUE(Spin([&] {
            ledCanvas = dynamic_cast<CTVKLedWall *>(mgr().Canvas(led->oid));
            return ledCanvas && ledCanvas->CellWidth() > 0;
        }));
    }
    void TearDown() override
    {
        CLEDConfigurationDlg::SetPortSourceForTest({});
        ledadj::SetColourFileForTest({});
        std::error_code ignored;
        std::filesystem::remove(colourFile, ignored);
        std::filesystem::remove(colourFile.string() + ".lock", ignored); // the writer's lock beside it
        CanvasPrompts::Instance().SetError({});
        MenusE2E::TearDown();
    }
    // Runs `look` on the configuration dialog that menu 31 of the LED canvas opens.
    bool WithConfiguration(const std::function<void(CLEDConfigurationDlg &)> &look)
    {
        return walltest::WithNextModal<CLEDConfigurationDlg>(
            [&] { ledCanvas->ExecuteWallMenuCommand(31, L"", {}); }, look);
    }
    std::shared_ptr<WALL_RESOURCE> led;
    CTVKLedWall *ledCanvas = nullptr;
    std::vector<std::uint64_t> failures;
    std::filesystem::path colourFile;
};

TEST_F(LedAdjustE2E, APlanStoredFromThePlanDialogIsListedForTheWall)
{
    {
        CSendBoxWallSaveColorTempraturepalnDlg dlg(led->oid, 200, 180, 160);
        dlg.PlanButton(2)->setChecked(true);
        EXPECT_EQ(dlg.OnSavePlan() & 0xFFFFFFFFu, 0u);
    }
    EXPECT_TRUE(failures.empty());
    std::list<LED_COLORTEMPERATUE_PLAN> plans;
    std::wstring end;
    ASSERT_EQ(GetLedColorTempraturePlan(led->oid, &plans, &end, e2e::kE2eWaitMs) & 0xFFFFFFFFu, 0u);
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans.front().targetOid, L"CoolTones");
    EXPECT_EQ(plans.front().color_r, 200u);
    EXPECT_EQ(plans.front().color_b, 160u);
}

TEST_F(LedAdjustE2E, TheConfigurationIsStoredTheRefusalShownAndReadBack)
{
    std::uint64_t saved = 0;
    ASSERT_TRUE(WithConfiguration([&](CLEDConfigurationDlg &dlg) {
        ASSERT_TRUE(dlg.Config().empty());
        dlg.OnSwitchMode();
        dlg.SwitchBox(2)->setChecked(true);
        dlg.OnAdd();
        asked.clear();
        deviceErrors.clear();
        saved = dlg.OnSave();
        EXPECT_TRUE(dlg.Changed()) << "the controller does not have it";
    }));
    EXPECT_EQ(saved & 0xFFFFFFFFu, 0x1018u);
    EXPECT_TRUE(failures.empty()) << "the record was stored";
    ASSERT_EQ(asked.size(), 1u) << "stored, and refused by the controller";
    ASSERT_EQ(deviceErrors.size(), 1u);
    EXPECT_EQ(deviceErrors[0] & 0xFFFFFFFFu, 0x1018u);
    ASSERT_TRUE(WithConfiguration([&](CLEDConfigurationDlg &dlg) {
        ASSERT_EQ(dlg.Config().size(), 1u);
        EXPECT_EQ(dlg.Config().front().Com, L"COM3");
        EXPECT_EQ(dlg.Config().front().strSender, L"Nova 4-in-1");
        EXPECT_EQ(dlg.Config().front().senders.front().ports.front().Switch, (std::list<std::int32_t>{2}));
        ASSERT_EQ(dlg.List()->GetItemCount(), 1);
        EXPECT_EQ(dlg.List()->GetItemText(0, 3), L"2,");
    }));
}

TEST_F(LedAdjustE2E, TheWallAdjustmentCommandOpensTheDialogOfTheFirstUnit)
{
    bool nova = false;
    ASSERT_TRUE(walltest::WithNextModal<CLEDWallAdjustDlg>([&] { ledCanvas->ExecuteWallMenuCommand(32, L"", {}); },
                                                           [&](CLEDWallAdjustDlg &dlg) {
                                                               nova = dlg.IsNova4In1();
                                                               deviceErrors.clear();
                                                           }));
    EXPECT_TRUE(nova);
    // Closing told the controller to keep its parameters: without a
    // sending-box library the master refuses, which is shown.
    ASSERT_EQ(deviceErrors.size(), 1u);
    EXPECT_EQ(deviceErrors[0] & 0xFFFFFFFFu, 0x1018u);
}

} // namespace led_adjust_e2e
