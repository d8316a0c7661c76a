// LED adjustment end to end with the sending-box library bound in the real
// master: the wall's Nova 4-in-1 controller sits behind COM 3 of the serial
// relay simulator (its fixed port, so each test runs again inside a network
// namespace of its own, the master and the simulators with it), where a
// simulated RivuVeze controller takes the write frames and a power engine
// answers the cabinet readings. The configuration saved from the wall's
// dialog reaches the library, so the adjustment dialog's releases reach the
// controller, and the power cabinet dialog reads the engine.
#include "LedAdjustE2EFixture.h"

#include "../../led_adjust/PowerParamDlg.h"
#include "../../led_adjust/SendBoxWallAdjustDlg.h"

#include "RivuVezeSims.h"

#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUISlider.h>

#include <devtest/relay.h>
#include <devtest/simulators.h>

#include <QTreeWidget>

#include <set>

namespace led_adjust_e2e {

namespace {

// The serial relay's fixed port (the library's relay client knows no other).
constexpr int kRelayPort = 5962;
constexpr std::uint32_t kRegBrightness = 0x02000001u;
constexpr std::uint32_t kRegRed = 0x02000002u;

// A slider moved with the mouse: pressed, moved, released.
void Release(CSUISlider *slider, int value)
{
    slider->setSliderDown(true);
    slider->setValue(value);
    slider->setSliderDown(false);
}

} // namespace

class LedLibraryE2E : public LedAdjustE2E {
protected:
    void SetUp() override
    {
        if (!devtest::IsNamespaceChild()) {
            outer = true;
            if (!devtest::NamespacesAvailable())
                GTEST_SKIP() << "network namespaces are not available here";
            devtest::RunSelfInNamespace();
            return;
        }
        devtest::BringLoopbackUp();
        relay = std::make_unique<devtest::SerialRelaySim>(kRelayPort);
        ASSERT_TRUE(relay->Listening());
        // One line carries the controller's binary frames and the power
        // engine's text frames (0x7E ... 0x0D).
        relay->AddPort(3, [this](const devtest::SerialRelaySim::Bytes &b) {
            if (!b.empty() && b.front() == 0x7E) {
                devtest::SerialRelaySim::Bytes out;
                for (const auto &chunk : engine.Handle(b))
                    out.insert(out.end(), chunk.bytes.begin(), chunk.bytes.end());
                return out;
            }
            return box.Handle(b);
        });
        master.withLedLibrary = true;
        ASSERT_NO_FATAL_FAILURE(LedAdjustE2E::SetUp());
        ASSERT_NE(master.service->Output().find("library is bound"), std::string::npos) << master.service->Output();
    }
    void TearDown() override
    {
        if (outer)
            return;
        LedAdjustE2E::TearDown();
    }
    std::wstring UnitControlString() const override
    {
        return L"HAlvo://127.0.0.1:" + std::to_wstring(kRelayPort) + L"/COM=3&setting=115200,n,8,1";
    }
    // The configuration of one port COM3, sender 1, network port 1 with switch
    // 2, saved from the wall's dialog; its result.
    std::uint64_t SaveConfiguration(bool efficientPower)
    {
        std::uint64_t saved = ~0ull;
        EXPECT_TRUE(WithConfiguration([&](CLEDConfigurationDlg &dlg) {
            dlg.OnSwitchMode();
            if (efficientPower) {
                dlg.EfficientBox()->setChecked(true);
                dlg.OnEfficientPower();
                dlg.PowerUnitBox()->setCurrentIndex(dlg.PowerUnitBox()->findData(1));
            }
            dlg.SwitchBox(2)->setChecked(true);
            dlg.OnAdd();
            saved = dlg.OnSave();
            EXPECT_FALSE(dlg.Changed()) << "the controller has it";
        }));
        return saved;
    }
    // The controller's write frames of that register, their values.
    std::vector<int> WritesOf(std::uint32_t reg) const
    {
        std::vector<int> out;
        for (const auto &w : box.Writes())
            if (w.reg == reg)
                out.push_back(w.data);
        return out;
    }
    bool WaitWrites(std::uint32_t reg, std::size_t count)
    {
        return Spin([&] { return WritesOf(reg).size() >= count; });
    }

    // A Nova 1600 sending box behind the same line, placed at the first cell
    // of the demo wall (a wall of plain cubes, so no LED canvas): added and
    // placed through the master; true once the canvas knows it.
    bool PlaceSendingBox()
    {
        auto sendBox = std::make_shared<CUBE_RESOURCE>();
        sendBox->type = RT_SENDBOX;
        sendBox->oid = kSendBox;
        sendBox->name = L"Nova 1600 box";
        sendBox->model = L"LED-NOVA1600";
        sendBox->dispModel = L"LED-NOVA1600";
        sendBox->ctrlstring = UnitControlString();
        std::wstring end;
        const TVK_RES_TYPE boxType = RT_SENDBOX, wallType = RT_WALL;
        EXPECT_EQ(AddResourceSTL_s(&boxType, L"", {sendBox}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
        auto wall = demo::WallRecord(e2e::kE2eWall, e2e::kE2eProcessor);
        wall->sendbox = {{kSendBox, {0, 0}}};
        EXPECT_EQ(ModifyResourceSTLEx(&wallType, {wall}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
        if (!Spin([&] {
                canvas = mgr().Canvas(e2e::kE2eWall);
                return canvas && canvas->CellWidth() > 0 && canvas->FindSendBoxAt(0, 0) != nullptr;
            }))
            return false;
        // The operator looks at the demo wall's tab (the LED wall's came last).
        for (int i = 0; i < host->TabCount(); ++i)
            if (host->TabWidget(i) == canvas || host->TabWidget(i)->isAncestorOf(canvas))
                host->Tabs()->setCurrentIndex(i);
        return Spin([&] { return canvas->isVisible(); });
    }
    // A place of the first unit outside the tests' windows.
    QPoint FirstUnitPlace() const
    {
        return canvas->GetGridOrigin(0) + QPoint(canvas->CellWidth() * 3 / 4, canvas->CellHeight() * 3 / 4);
    }
    static constexpr const wchar_t *kSendBox = L"LED-NOVA1600.e2e-box";

    bool outer = false;
    ledsim::RivuVezeController box;
    ledsim::EngineSim engine;
    std::unique_ptr<devtest::SerialRelaySim> relay;
};

// The outer run only starts the namespace run, which does the work.
#define LED_LIBRARY_BODY()                                                                                             \
    do {                                                                                                               \
        if (outer)                                                                                                     \
            return;                                                                                                    \
    } while (0)

TEST_F(LedLibraryE2E, TheAdjustmentDialogsReleasesReachTheController)
{
    LED_LIBRARY_BODY();
    // Until the wall's configuration reached the library, a release is refused.
    ASSERT_TRUE(walltest::WithNextModal<CLEDWallAdjustDlg>(
        [&] { ledCanvas->ExecuteWallMenuCommand(32, L"", {}); },
        [&](CLEDWallAdjustDlg &dlg) {
            ASSERT_TRUE(dlg.IsNova4In1());
            deviceErrors.clear();
            Release(dlg.BrightSlider(), 70);
            EXPECT_EQ(deviceErrors.size(), 1u) << "no configuration yet";
        }));
    EXPECT_TRUE(WritesOf(kRegBrightness).empty());

    // The configuration saved from its dialog: stored and taken by the controller.
    deviceErrors.clear();
    asked.clear();
    EXPECT_EQ(SaveConfiguration(false) & 0xFFFFFFFFu, 0u);
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(deviceErrors.empty()) << std::hex << (deviceErrors.empty() ? 0 : deviceErrors[0]);
    std::list<USER_CUSTOM_DATA> stored;
    std::wstring end;
    ASSERT_EQ(LoadCustomData(ledadj::kLedConfigCategory, {ledadj::LedConfigId(led->oid)}, &stored, false,
                             e2e::kE2eWaitMs, &end) & 0xFFFFFFFFu, 0u);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_NE(stored.front().data.find(L"COM3"), std::wstring::npos) << e2e::Narrow(stored.front().data);

    box.Clear();
    std::size_t perOption = 0;
    ASSERT_TRUE(walltest::WithNextModal<CLEDWallAdjustDlg>(
        [&] { ledCanvas->ExecuteWallMenuCommand(32, L"", {}); },
        [&](CLEDWallAdjustDlg &dlg) {
            deviceErrors.clear();
            box.Clear();
            // A brightness release sends "Brightnesspct": the level reaches the controller.
            Release(dlg.BrightSlider(), 80);
            ASSERT_TRUE(WaitWrites(kRegBrightness, 1)) << deviceErrors.size();
            const auto levels = WritesOf(kRegBrightness);
            perOption = levels.size();
            for (int v : levels)
                EXPECT_EQ(v, 80);
            EXPECT_EQ(box.Writes().size(), perOption) << "the brightness alone";

            // Synchronised: one colour released sends "ColorTemp-ALL" once, the
            // three colours written with one value, shown in all three fields.
            box.Clear();
            dlg.SyncBox()->setChecked(true);
            Release(dlg.ColourSlider(1), 120);
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(dlg.ColourText(c)->text(), QStringLiteral("120")) << c;
            ASSERT_TRUE(WaitWrites(0x02000004u, perOption));
            for (std::uint32_t reg : {0x02000002u, 0x02000003u, 0x02000004u})
                EXPECT_EQ(WritesOf(reg), std::vector<int>(perOption, 120)) << std::hex << reg;
            EXPECT_EQ(box.Writes().size(), 3 * perOption) << "the three colours once, no brightness";
            EXPECT_TRUE(deviceErrors.empty());
        }));
    EXPECT_GE(perOption, 1u);
    EXPECT_EQ(relay->Settings(3).back(), "1048576,n,8,1") << "the 4-in-1 line";
}

TEST_F(LedLibraryE2E, TheSendingBoxOperationOfTheWallMenuAdjustsTheBoxUnderTheClick)
{
    LED_LIBRARY_BODY();
    // Before a box is placed the menu does not offer the operation.
    std::vector<std::uint32_t> listed;
    ASSERT_TRUE(RightClick(FirstUnitPlace(), kWallMenuId, 0, &listed));
    EXPECT_EQ(std::count(listed.begin(), listed.end(), 76u), 0);

    ASSERT_TRUE(PlaceSendingBox());
    box.Clear();
    // The box drives its output ports 1 and 2 (group 1 to 4, bits 0 and 1).
    box.SetValue(0x0200001Fu, 0x03);
    bool opened = false;
    listed.clear();
    // Wall menu 76 on the box's cell: its adjustment dialog, whose brightness
    // release reaches the box behind the line.
    EXPECT_TRUE(walltest::WithNextModal<CSendBoxWallAdjustDlg>(
        [&] { EXPECT_TRUE(RightClick(FirstUnitPlace(), kWallMenuId, 76, &listed)); },
        [&](CSendBoxWallAdjustDlg &dlg) {
            opened = true;
            EXPECT_EQ(dlg.DeviceId(), kSendBox);
            EXPECT_EQ(dlg.WallId(), e2e::kE2eWall);
            EXPECT_EQ(dlg.PortList(), L"0,1");
            // The red level released: written to each port the box drives.
            deviceErrors.clear();
            box.Clear();
            Release(dlg.ColourSlider(0), 90);
            EXPECT_TRUE(WaitWrites(kRegRed, 2)) << deviceErrors.size();
            std::set<int> ports;
            for (const auto &w : box.Writes())
                if (w.reg == kRegRed) {
                    EXPECT_EQ(w.data, 90);
                    ports.insert(w.port);
                }
            EXPECT_EQ(ports, (std::set<int>{0, 1}));
            EXPECT_TRUE(deviceErrors.empty());
        }));
    EXPECT_TRUE(opened);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), 76u), 1);

    // Window menu 276 on a window of the box's cell opens the same dialog;
    // on a window of the second unit, beside the box, nothing opens.
    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = canvas->GetWall(hold);
    ASSERT_NE(wall, nullptr);
    const int unitWidth = static_cast<int>(wall->unitwidth), unitHeight = static_cast<int>(wall->unitheight);
    CTVKWnd *onBox = Shown({unitWidth / 8, unitHeight / 8, static_cast<std::uint32_t>(unitWidth / 2),
                            static_cast<std::uint32_t>(unitHeight / 2)});
    CTVKWnd *beside = Shown({unitWidth + unitWidth / 8, unitHeight / 8, static_cast<std::uint32_t>(unitWidth / 2),
                             static_cast<std::uint32_t>(unitHeight / 2)});
    ASSERT_NE(onBox, nullptr);
    ASSERT_NE(beside, nullptr);
    opened = false;
    listed.clear();
    EXPECT_TRUE(walltest::WithNextModal<CSendBoxWallAdjustDlg>(
        [&] { EXPECT_TRUE(RightClick(Centre(onBox), kWndMenuId, 276, &listed)); },
        [&](CSendBoxWallAdjustDlg &dlg) {
            opened = true;
            EXPECT_EQ(dlg.DeviceId(), kSendBox);
        }));
    EXPECT_TRUE(opened);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), 276u), 1);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), 277u), 1);
    // 277, "Wall configuration", opens the wall's configuration, never the
    // adjustment of the box under the point.
    bool adjustment = false;
    walltest::WithNextModal<QDialog>(
        [&] { onBox->ExecuteWndMenuCommand(277, {onBox->Record()}, FirstUnitPlace()); },
        [&](QDialog &d) { adjustment = dynamic_cast<CSendBoxWallAdjustDlg *>(&d) != nullptr; });
    EXPECT_FALSE(adjustment);
    EXPECT_FALSE(walltest::WithNextModal<QDialog>(
        [&] { EXPECT_TRUE(RightClick(Centre(beside), kWndMenuId, 276)); }, [](QDialog &) {}));
}

TEST_F(LedLibraryE2E, ThePowerCabinetDialogReadsTheEngineOfTheConfiguredCabinet)
{
    LED_LIBRARY_BODY();
    // Efficient power: power unit 1 on COM3 is the cabinet.
    EXPECT_EQ(SaveConfiguration(true) & 0xFFFFFFFFu, 0u);
    EXPECT_TRUE(deviceErrors.empty());

    const std::string entry = ledsim::EngineSim::FloatText(220.5f) + ledsim::EngineSim::FloatText(-48.9f) +
                              ledsim::EngineSim::FloatText(7.0f) + std::string(10, '0');
    engine.SetAnswer(0x40, 0x41, "00" + ledsim::EngineSim::ByteText(2) + entry + entry);
    engine.SetAnswer(0x40, 0x46, ledsim::EngineSim::FloatText(250.0f) + ledsim::EngineSim::FloatText(180.9f));

    CPowerParamDlg dlg(kNovaUnit, led->oid);
    ASSERT_EQ(dlg.Cabinets().size(), 1u);
    EXPECT_EQ(dlg.Cabinets().front().address, 1);
    ASSERT_EQ(dlg.Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(dlg.Tree()->topLevelItem(0)->text(0), QStringLiteral("COM3_1"));

    engine.Clear();
    asked.clear();
    dlg.QueryPowerParams(L"COM3", 1, CPowerParamDlg::kAc);
    EXPECT_GT(dlg.List()->GetItemCount(), 0) << "the AC readings listed";
    EXPECT_TRUE(asked.empty()) << "nothing to say about the AC readings";
    dlg.QueryPowerParams(L"COM3", 1, CPowerParamDlg::kFirstRectifier);
    dlg.QueryPowerParams(L"COM3", 1, CPowerParamDlg::kDc);
    // The three readings asked the AC (0x40), rectifier (0x41) and DC (0x42)
    // units of the engine at address 1.
    std::set<int> types;
    for (const auto &c : engine.Commands()) {
        EXPECT_TRUE(c.checksumOk);
        EXPECT_EQ(c.address, 1);
        types.insert(c.deviceType);
    }
    EXPECT_EQ(types, (std::set<int>{0x40, 0x41, 0x42}));
}

} // namespace led_adjust_e2e
