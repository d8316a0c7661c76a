// The LED adjustment end-to-end fixture: the wall view on the real master
// (MenusE2E) with a second wall whose first unit is a Nova 4-in-1 LED
// controller added through the master, its LED canvas open, the colour file
// in a temporary place and the failures the canvas shows recorded. The
// fixtures with and without the sending-box library derive from it.
#pragma once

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

namespace led_adjust_e2e {

using namespace wallview_e2e;

inline const wchar_t *kNovaUnit = L"LED-NOVA4IN1.e2e-1";

class LedAdjustE2E : public MenusE2E {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MenusE2E::SetUp());
        CanvasPrompts::Instance().SetError([this](std::uint64_t code) { failures.push_back(code); });
        CLEDConfigurationDlg::ReplacePortSource([] { return std::list<std::wstring>{L"COM3"}; });
        colourFile = std::filesystem::temp_directory_path() / ("ledadj-e2e-" + std::to_string(::getpid()) + ".ini");
        ledadj::SetColourFileForTest(colourFile);
        auto unit = std::make_shared<CUBE_RESOURCE>();
        unit->type = RT_CUBE;
        unit->oid = kNovaUnit;
        unit->name = L"LED Nova controller";
        unit->model = L"LED-NOVA4IN1";
        unit->dispModel = L"Nova 4-in-1";
        unit->ctrlstring = UnitControlString();
        ledCanvas = AddLedWall(unit, led);
        ASSERT_NE(ledCanvas, nullptr);
    }
    void TearDown() override
    {
        CLEDConfigurationDlg::ReplacePortSource({});
        ledadj::SetColourFileForTest({});
        std::error_code ignored;
        std::filesystem::remove(colourFile, ignored);
        std::filesystem::remove(colourFile.string() + ".lock", ignored); // the writer's lock beside it
        CanvasPrompts::Instance().SetError({});
        MenusE2E::TearDown();
    }
    // The control string of the wall's Nova unit (none by default).
    virtual std::wstring UnitControlString() const { return {}; }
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

} // namespace led_adjust_e2e
