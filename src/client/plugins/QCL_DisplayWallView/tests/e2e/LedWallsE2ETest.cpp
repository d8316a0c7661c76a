// LED walls end to end on the real master, which loads no sending-box
// library here (its LED calls answer {0x1018} and device options to sending
// boxes go nowhere and succeed): a wall whose first unit is an "LED-Y6"
// unit, added through the master, opens as the LED canvas; its network
// options dialog (menu 32) shows the master's refusal of the sender search
// once the progress window has closed, stores an assignment entered by hand
// for the system and reads it back at the next opening, and the system
// switch sets the system option, read back from the master; card addresses
// stored in the unit's extra map come back with the master's pushed change.
#include "MenusE2EFixture.h"

#include "../../led/LedIpConfigDlg.h"
#include "../../led/LedY6SetOptionDlg.h"
#include "../../led/TVKLedWall.h"
#include "../../options/DlgReadingParam.h"
#include "../../options/OptionTexts.h"
#include "../ModalProbe.h"

#include <QGroupBox>
#include <QLineEdit>

#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>

using namespace wallview_e2e;

namespace led_walls_e2e {

const wchar_t *kLedUnit = L"LED-Y6.e2e-1";

class LedWallsE2E : public MenusE2E {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MenusE2E::SetUp());
        CanvasPrompts::Instance().SetError([this](std::uint64_t code) { failures.push_back(code); });
        auto unit = std::make_shared<CUBE_RESOURCE>();
        unit->type = RT_CUBE;
        unit->oid = kLedUnit;
        unit->name = L"LED Y6 controller";
        unit->model = L"LED-Y6";
        std::wstring end;
        const TVK_RES_TYPE cubeType = RT_CUBE, wallType = RT_WALL;
        ASSERT_EQ(AddResourceSTL_s(&cubeType, L"", {unit}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
        led = AddSecondWall();
        ASSERT_NE(led, nullptr);
        led->lsp = {{kLedUnit, {0, 0}}};
        ASSERT_EQ(ModifyResourceSTLEx(&wallType, {led}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
        ASSERT_TRUE(Spin([&] {
            ledCanvas = dynamic_cast<CTVKLedWall *>(mgr().Canvas(led->oid));
            return ledCanvas && ledCanvas->CellWidth() > 0;
        }));
    }
    void TearDown() override
    {
        CanvasPrompts::Instance().SetError({});
        MenusE2E::TearDown();
    }
    // Runs `look` on the options dialog that menu 32 of the LED canvas opens.
    bool WithOptions(const std::function<void(CDlgLedY6SetOption &)> &look)
    {
        return walltest::WithNextModal<CDlgLedY6SetOption>([&] { ledCanvas->ExecuteWallMenuCommand(32, L"", {}); },
                                                           look);
    }
    std::shared_ptr<WALL_RESOURCE> led;
    CTVKLedWall *ledCanvas = nullptr;
    std::vector<std::uint64_t> failures;
};

TEST_F(LedWallsE2E, TheSearchShowsTheMastersRefusalAfterTheProgressWindowClosed)
{
    bool progressOpenAtError = true;
    CanvasPrompts::Instance().SetDeviceErrors([&](std::uint64_t code, const std::list<OPERATION_ERROR_INFO> &) {
        deviceErrors.push_back(code);
        progressOpenAtError = dynamic_cast<CDlgProgress *>(QApplication::activeModalWidget()) != nullptr;
    });
    int senders = -1;
    ASSERT_TRUE(WithOptions([&](CDlgLedY6SetOption &dlg) {
        deviceErrors.clear(); // the opening's reads show nothing anyway
        dlg.OnSearch();
        senders = dlg.SenderBox()->count();
    }));
    ASSERT_EQ(deviceErrors.size(), 1u);
    EXPECT_EQ(deviceErrors[0], qsvtest::Master(0x1018));
    EXPECT_FALSE(progressOpenAtError);
    EXPECT_EQ(senders, 0);
}

TEST_F(LedWallsE2E, AnAssignmentEnteredByHandIsStoredAndReadBack)
{
    ASSERT_TRUE(WithOptions([&](CDlgLedY6SetOption &dlg) {
        ASSERT_TRUE(dlg.Records().empty());
        dlg.TakeSenders({L"10.0.0.7"});
        ASSERT_EQ(dlg.SenderList()->GetItemCount(), 1);
        dlg.SenderList()->SetItemText(0, 2, options::Text(L"IDS_MODE_MS_M", L"M").c_str());
        dlg.SenderList()->SetItemText(0, 3, led->name.c_str());
        asked.clear();
        dlg.OnSaveAssignment();
        EXPECT_EQ(asked.size(), 1u) << "the success message";
    }));
    EXPECT_TRUE(failures.empty());
    ASSERT_TRUE(WithOptions([&](CDlgLedY6SetOption &dlg) {
        ASSERT_EQ(dlg.Records().size(), 1u);
        EXPECT_EQ(dlg.Records().front().senderIP, L"10.0.0.7");
        EXPECT_EQ(dlg.Records().front().nMSMode, 1);
        EXPECT_EQ(dlg.Records().front().WallID, led->oid);
        // The sender belongs to this wall: it is in the sender box.
        EXPECT_EQ(dlg.SenderBox()->count(), 1);
        EXPECT_EQ(dlg.SenderList()->GetItemText(0, 3), led->name);
    }));
}

TEST_F(LedWallsE2E, TheSystemSwitchSetsTheSystemOptionReadBack)
{
    const QString backup = options::QText(L"IDS_MODE_SYS_S", L"Zad_S_Mode");
    ASSERT_TRUE(WithOptions([&](CDlgLedY6SetOption &dlg) {
        dlg.SwitchBox()->setCurrentIndex(dlg.SwitchBox()->findText(backup));
        dlg.OnSystemSwitch();
    }));
    EXPECT_TRUE(failures.empty());
    std::list<DEVICE_OPTION_VALUE> got;
    std::wstring end;
    ASSERT_EQ(GetSysOption({L"Zad_M_S_Mode"}, got, end, e2e::kE2eWaitMs) & 0xFFFFFFFFu, 0u);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().value, L"Zad_S_Mode");
    // The next opening shows it.
    QString shown;
    ASSERT_TRUE(WithOptions([&](CDlgLedY6SetOption &dlg) { shown = dlg.SwitchBox()->currentText(); }));
    EXPECT_EQ(shown, backup);
}

TEST_F(LedWallsE2E, CardAddressesStoredInTheUnitComeBackWithThePushedChange)
{
    {
        CDlgLedIpConfig dlg(led->oid);
        ASSERT_TRUE(dlg.Loaded());
        EXPECT_TRUE(dlg.SenderGroup()->isHidden()) << "a network sending-box controller shows only the card half";
        dlg.CardAddress()->SetAddress(192, 168, 1, 10);
        dlg.DeviceAddress()->setText(QStringLiteral("1/2"));
        dlg.OnAddCard();
    }
    EXPECT_TRUE(failures.empty());
    // The master stored the unit; its pushed change reached the client's store.
    ASSERT_TRUE(Spin([&] {
        std::shared_ptr<TVK_RESOURCE> unit;
        if (!FindLocalResourceByID(RT_CUBE, kLedUnit, unit))
            return false;
        const auto *device = dynamic_cast<const BASE_CUBE_RESOURCE *>(unit.get());
        if (!device)
            return false;
        const auto it = device->extra.find(L"ZAD://192.168.1.10:4196/type=M");
        return it != device->extra.end() && it->second == L"1/2";
    }));
    CDlgLedIpConfig again(led->oid);
    ASSERT_TRUE(again.Loaded());
    ASSERT_EQ(again.Cards()->GetItemCount(), 1);
    EXPECT_EQ(again.Cards()->GetItemText(0, 0), L"M-192.168.1.10:4196");
    EXPECT_EQ(again.Cards()->GetItemText(0, 1), L"1/2");
}

} // namespace led_walls_e2e
