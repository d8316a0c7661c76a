// LED adjustment end to end on the real master, which loads no sending-box
// library here (its LED calls answer {0x1018}): a colour-temperature plan
// stored from the plan dialog is listed by the master's next answer for the
// wall; the LED wall configuration saved from the canvas's configuration
// command is stored for the wall, the controller's refusal is shown as
// such, and the next opening reads the record back.
#include "LedAdjustE2EFixture.h"

using namespace wallview_e2e;

namespace led_adjust_e2e {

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
