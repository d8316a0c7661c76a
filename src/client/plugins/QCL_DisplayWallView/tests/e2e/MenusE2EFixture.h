// The fixtures of the menus' end-to-end tests: the wall view on the real
// master with the demo wall (MenusE2E), a second wall of two board-model
// display units (MenusUnitsE2E), and the demo wall with a backup processor
// on a second simulator (MenusSwitchE2E). A right click is the context-menu
// event sent to the real canvas; the skinned pop-up is built as for the
// operator and the test's track hook picks the entry.
#pragma once

#include "WallViewE2EFixture.h"

#include "../../canvas/CanvasPrompts.h"
#include "../../canvas/WallMenu.h"
#include "../../led/TVKLedWall.h"
#include "../../dialogs/SetDisableAreaHeightDlg.h"
#include "../../menus/WallMenuManager.h"
#include "TestSignalSource.h"

#include "../../WallViewConstants.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaProtocolHelper/RequestRecords.h>

#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include <QCL_SoftwareUI/Types.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>

namespace wallview_e2e {

using walltest::TestSignalSource;

class MenusE2E : public WallViewE2E {
protected:
    // A second wall whose first unit is `unit`, both added through the
    // master; its LED canvas once drawn (null when it never was).
    CTVKLedWall *AddLedWall(const std::shared_ptr<CUBE_RESOURCE> &unit, std::shared_ptr<WALL_RESOURCE> &wall)
    {
        std::wstring end;
        const TVK_RES_TYPE cubeType = RT_CUBE, wallType = RT_WALL;
        if (AddResourceSTL_s(&cubeType, L"", {unit}, end, e2e::kE2eWaitMs) != qsvtest::Master(0))
            return nullptr;
        wall = AddSecondWall();
        if (!wall)
            return nullptr;
        wall->lsp = {{unit->oid, {0, 0}}};
        if (ModifyResourceSTLEx(&wallType, {wall}, end, e2e::kE2eWaitMs) != qsvtest::Master(0))
            return nullptr;
        CTVKLedWall *canvas = nullptr;
        Spin([&] {
            canvas = dynamic_cast<CTVKLedWall *>(mgr().Canvas(wall->oid));
            return canvas && canvas->CellWidth() > 0;
        });
        return canvas && canvas->CellWidth() > 0 ? canvas : nullptr;
    }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WallViewE2E::SetUp());
        CanvasPrompts::Instance().SetMessageBox([this](QWidget *, const std::wstring &text, const std::wstring &, unsigned) {
            asked.push_back(text);
            return ui::IDYES;
        });
        CanvasPrompts::Instance().SetDeviceErrors([this](std::uint64_t code, const std::list<OPERATION_ERROR_INFO> &items) {
            deviceErrors.push_back(code);
            deviceItems = items;
        });
        // The confirmation texts of the power commands.
        LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", kModuleName);
        TestSignalSource::Instance().Clear();
        UnRegisterITVKWndAgent(&agent);
        TestSignalSource::Instance().Start();
        // As the client program does once its main frame exists.
        InitTVKSysOption();
        StartView();
        ASSERT_TRUE(Spin([&] { return host->TabCount() == 1; }));
        canvas = mgr().Canvas(e2e::kE2eWall);
        ASSERT_NE(canvas, nullptr);
        ASSERT_TRUE(Spin([&] { return canvas->WindowsLoaded() && canvas->CellWidth() > 0; }));
    }
    void TearDown() override
    {
        xmlmenu::SetTrackHook({});
        TestSignalSource::Instance().Stop();
        CanvasPrompts::Instance().SetMessageBox({});
        CanvasPrompts::Instance().SetDeviceErrors({});
        SetKeyStateProvider({});
        WallViewE2E::TearDown();
        ResetSysOptionsForTest();
    }
    // A right click at a canvas point; the entry of `choose` (menu `menuId`)
    // is picked from the pop-up. False when no pop-up came.
    // `listed` (when given) gets the ids of the pop-up's entries.
    bool RightClick(QPoint at, std::uint32_t menuId, std::uint32_t choose, std::vector<std::uint32_t> *listed = nullptr)
    {
        bool shown = false;
        xmlmenu::SetTrackHook([&](CSUIMenu &, const std::vector<MenuPopupEntry> &entries) {
            shown = true;
            if (listed)
                for (const MenuPopupEntry &e : entries)
                    listed->push_back(e.id);
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (entries[i].id == choose && entries[i].key == kLocalPluginKey)
                    return static_cast<int>(i + 1);
            return 0;
        });
        (void)menuId;
        QWidget *target = canvas->childAt(at) ? canvas->childAt(at) : canvas;
        QContextMenuEvent e(QContextMenuEvent::Mouse, target->mapFrom(canvas, at), canvas->mapToGlobal(at));
        QCoreApplication::sendEvent(target, &e);
        Spin([&] { return shown; }, 15000);
        xmlmenu::SetTrackHook({});
        return shown;
    }
    CTVKWnd *Shown(TVK_RECT r)
    {
        const std::uint32_t id = Open(r);
        EXPECT_NE(id, 0u);
        EXPECT_TRUE(Spin([&] { return canvas->FindWnd(id) && canvas->FindWnd(id)->Record().rect == r; }));
        return canvas->FindWnd(id);
    }
    std::size_t SimCount(const std::string &prefix)
    {
        std::size_t n = 0;
        for (const auto &c : sim.Commands())
            n += c.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    QPoint Centre(const CTVKWnd *w) const { return w->geometry().center(); }
    // A place outside the tests' windows: the lower right of the second unit.
    QPoint EmptyPlace() const
    {
        return canvas->GetGridOrigin(0) + QPoint(canvas->CellWidth() + canvas->CellWidth() * 3 / 4,
                                                 canvas->CellHeight() * 3 / 4);
    }

    CTVKWall *canvas = nullptr;
    std::vector<std::wstring> asked;
    std::vector<std::uint64_t> deviceErrors;
    std::list<OPERATION_ERROR_INFO> deviceItems;
};

// A second wall of two display units of a board model, on the demo processor.
class MenusUnitsE2E : public MenusE2E {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MenusE2E::SetUp());
        TVK_RESOURCE_LIST units;
        for (const wchar_t *id : {L"RT_CUBE.e2e-kxl1", L"RT_CUBE.e2e-kxl2"}) {
            auto unit = std::make_shared<CUBE_RESOURCE>();
            unit->type = RT_CUBE;
            unit->oid = id;
            unit->name = id;
            unit->model = L"KXL-X2DL+II(21)";
            units.push_back(unit);
        }
        std::wstring end;
        const TVK_RES_TYPE cubeType = RT_CUBE, wallType = RT_WALL;
        ASSERT_EQ(AddResourceSTL_s(&cubeType, L"", units, end, e2e::kE2eWaitMs), qsvtest::Master(0));
        second = AddSecondWall();
        ASSERT_NE(second, nullptr);
        second->lsp = {{L"RT_CUBE.e2e-kxl1", {0, 0}}, {L"RT_CUBE.e2e-kxl2", {1, 0}}};
        ASSERT_EQ(ModifyResourceSTLEx(&wallType, {second}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
        ASSERT_TRUE(Spin([&] {
            units2 = mgr().Canvas(second->oid);
            return units2 && units2->CellWidth() > 0 && units2->FindCubeAt(0, 0) != nullptr;
        }));
    }
    QPoint UnitPoint(int column) const
    {
        return units2->GetGridOrigin(0) + QPoint(units2->CellWidth() * column + units2->CellWidth() * 3 / 4,
                                                 units2->CellHeight() * 3 / 4);
    }
    bool RightClickOn(CTVKWall *on, QPoint at, std::uint32_t choose, std::vector<std::uint32_t> *listed = nullptr)
    {
        bool shown = false;
        xmlmenu::SetTrackHook([&](CSUIMenu &, const std::vector<MenuPopupEntry> &entries) {
            shown = true;
            MenuNode root;
            CWallMenuManager::GetInstance().GetMenuManager()->CopyMenu(kWallMenuId, &root);
            if (listed)
                for (const MenuPopupEntry &e : entries)
                    listed->push_back(e.id);
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (entries[i].id == choose)
                    return static_cast<int>(i + 1);
            return 0;
        });
        on->OpenContextMenu(at, on->mapToGlobal(at));
        Spin([&] { return shown; });
        xmlmenu::SetTrackHook({});
        return shown;
    }
    std::shared_ptr<WALL_RESOURCE> second;
    CTVKWall *units2 = nullptr;
};

// The demo wall with a second "ORV 600T" on a simulator of its own as its
// backup processor.
class MenusSwitchE2E : public MenusE2E {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(backup.Start());
        ASSERT_NO_FATAL_FAILURE(MenusE2E::SetUp());
        std::wstring end;
        const TVK_RES_TYPE processorType = RT_PROCESSOR, wallType = RT_WALL;
        auto processor = demo::ProcessorRecord(kBackup, e2e::kE2eSignal, backup.Port(), L"E2E backup");
        ASSERT_EQ(AddResourceSTL_s(&processorType, L"", {processor}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
        auto wall = demo::WallRecord(e2e::kE2eWall, e2e::kE2eProcessor);
        WALL_PROCESSOR bak = wall->pro.front();
        bak.oid = kBackup;
        bak.master = false;
        wall->pro.push_back(bak);
        wall->supportDoublePro = true;
        ASSERT_EQ(ModifyResourceSTLEx(&wallType, {wall}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
        ASSERT_TRUE(Spin([&] {
            canvas = mgr().Canvas(e2e::kE2eWall);
            std::shared_ptr<TVK_RESOURCE> hold;
            WALL_RESOURCE *detail = canvas ? canvas->GetWallDetail(hold) : nullptr;
            return detail && detail->supportDoublePro && detail->pro.size() == 2 && canvas->CellWidth() > 0;
        }));
    }
    void TearDown() override
    {
        MenusE2E::TearDown();
        backup.Stop();
    }
    // The items of the switch sub-menu in the wall menu.
    std::vector<std::uint32_t> SwitchItems(std::uint32_t choose)
    {
        std::vector<std::uint32_t> listed;
        xmlmenu::SetTrackHook([&](CSUIMenu &, const std::vector<MenuPopupEntry> &entries) {
            int chosen = 0;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                if (entries[i].id == 61 || entries[i].id == 62)
                    listed.push_back(entries[i].id);
                if (entries[i].id == choose)
                    chosen = static_cast<int>(i + 1);
            }
            return chosen;
        });
        bool prepared = false;
        auto c = QObject::connect(canvas, &CTVKWall::menuPrepared, [&](unsigned) { prepared = true; });
        canvas->OpenContextMenu(EmptyPlace(), canvas->mapToGlobal(EmptyPlace()));
        Spin([&] { return prepared; });
        QObject::disconnect(c);
        xmlmenu::SetTrackHook({});
        return listed;
    }
    static constexpr const wchar_t *kBackup = L"RT_PROCESSOR.e2e-bak";
    orvsim::Simulator backup{demo::SimulatorConfig()};
};

} // namespace wallview_e2e
