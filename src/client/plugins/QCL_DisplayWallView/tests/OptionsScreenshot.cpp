// The window property dialog and the desktop selection pane as a user sees
// them, on a real X server (xvfb-run), against the fake master: the dialog
// opened from the window menu of a processor window with a unit hop, its
// first tab filled from a channel description; the pane of a 2 x 3 wall with
// a cube on its primary desktop. Kept as build/artifacts/wall_view/
// window_properties.png and desktop_pane.png; checked by regions.
#include "OptionTestSupport.h"
#include "WallTestSupport.h"

#include "../WallMessages.h"
#include "../options/ChanPropGrids.h"
#include "../options/DesktopDialogs.h"
#include "../options/WallDeviceOptionSettingDlg.h"
#include "../options/WndPropertyDlg.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/XmlUI.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>

using namespace walltest;
using namespace wallview;

namespace options_shots {

// Prepares language texts, canned replies of the fake master and two store records, so that real
// option dialogs can be opened, grabbed to PNG files and checked. SetUp has to finish before a
// test makes a canvas or dialog, because these ask the master and the store for their data. The
// tests then build a wall, show their widget, let the event loop deliver replies and paints, and
// grab it. The oid RT_CUBE.u0_0 ties the canned desktop reply, the cube record and the window's
// hop together, so it must stay the same in all three.
class OptionsShot : public WallFixture {
protected:
    void SetUp() override
    {
        WallFixture::SetUp();
        LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", kModuleName);
        LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", L"QCL_SoftwareUI");
        // Replies are chosen by request code alone, so a request's body does not matter. A code
        // not listed gets result 0 without a record. The handler captures nothing, so it does not
        // depend on the lifetime of any test's locals.
        master->SetHandler([](const fake::Received &q) -> std::optional<std::wstring> {
            if (q.header.code == 0x4008)
                return fake::Reply(0, L"<record><item>Evening</item><item>Morning</item></record>");
            if (q.header.code == 0x4001) {
                XMLUI_DESCRIPTION d;
                d.params.emplace_back(L"Brightness", L"Brightness", L"50", L"", L"0", L"100", L"int", L"edit");
                d.params.emplace_back(L"Contrast", L"Contrast", L"48", L"", L"0", L"100", L"int", L"edit");
                d.params.emplace_back(L"Sharpness", L"Sharpness", L"3", L"", L"0", L"10", L"int", L"edit");
                std::wstring xml;
                WriteXmlUI(d, xml);
                // Here the description is nested as real child elements of xml_ui.
                return fake::Reply(0, L"<record><item><xml_ui>" + xml + L"</xml_ui></item></record>");
            }
            if (q.header.code == 0x4012) {
                XMLUI_DESCRIPTION d;
                d.params.emplace_back(L"Brightness", L"Brightness", L"80", L"", L"0", L"100", L"int", L"edit");
                d.params.emplace_back(L"LampWorkMode", L"Lamp mode", L"Eco", L"", L"", L"", L"string", L"edit");
                std::wstring xml;
                WriteXmlUI(d, xml);
                // This reply carries its description as text inside param, so the markup is
                // escaped: "<item>" travels as "&lt;item&gt;". Unescaped, the outer parser would
                // read it as child elements instead of one string.
                return fake::Reply(0, L"<record><param>" + XmlEscaped(xml) + L"</param></record>");
            }
            if (q.header.code == 0x4010)
                return fake::Reply(0, L"<record><item oid=\"RT_CUBE.u0_0\"><option><item oid=\"DeskTopType\" "
                                      L"value=\"KXL.Desktop.DRGB\"/><item oid=\"DoubleDeskTop_SwitchMode\" "
                                      L"value=\"DoubleDesktop_AutoSwitch\"/></option></item></record>");
            return fake::Reply(0);
        });
        auto *processors = new ListAgent(RT_PROCESSOR); // owned by the store
        auto p = std::make_shared<BASE_PROCESSOR_RESOURCE>();
        p->oid = L"RT_PROCESSOR.hall";
        p->type = RT_PROCESSOR;
        p->name = L"Hall processor";
        p->model = L"ORV 600T";
        // The list is filled before the agent is registered, so the agent's lock is not taken
        // here.
        processors->records.push_back(p);
        RegisterLocalResourceAgent(processors);
        auto *cubes = new ListAgent(RT_CUBE);
        auto c = std::make_shared<BASE_CUBE_RESOURCE>();
        c->oid = L"RT_CUBE.u0_0";
        c->type = RT_CUBE;
        cubes->records.push_back(c);
        RegisterLocalResourceAgent(cubes);
    }
    // Runs at most ten passes of up to 20 ms each, about 200 ms, and less when no events are
    // pending. It gives paints and late replies time but waits for no condition; where a certain
    // state is required, use SpinUntil.
    static void Settle()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    static QString Save(const QImage &shot, const char *name)
    {
        const QString dir = QStringLiteral(PLEXA_ARTIFACT_DIR);
        QDir().mkpath(dir);
        const QString path = dir + "/" + name;
        EXPECT_TRUE(shot.save(path));
        return path;
    }
};

TEST_F(OptionsShot, TheWindowPropertyDialog)
{
    AddSignal(L"RT_SIGNAL.cam", L"Camera 1");
    auto wall = MakeWall(L"RT_WALL.shot", L"Control room", 2, 2);
    AddWall(wall);
    auto record = MakeWindow(21, WT_DSP, 0, 0, 1920, 1080, L"RT_SIGNAL.cam");
    record->paramfile = L"Evening";
    // A reference into the record, so the edits below change the window itself. MakeWindow must
    // have put a node in spathroad, as front() on an empty vector is undefined.
    WND_SPATH_NODE &road = record->spathroad.front();
    // The oid and model repeat those of the processor registered in SetUp.
    road.dest = {L"RT_PROCESSOR.hall", RT_PROCESSOR, 0x0102, 3, L"ORV 600T"};
    WND_SPATH_ROUTE hop;
    hop.oid = L"RT_CUBEINTERFACE.i|RT_CUBE.u0_0";
    hop.type = RT_CUBEINTERFACE;
    // Both shifted parts are 0, so the packed value is just 1.
    hop.inport = (0u << 24) | (0u << 16) | 1u;
    hop.inportoutput = 3;
    road.routing.push_back(hop);
    {
        // The window must be in the store before MakeCanvas, because FindWnd(21) is called
        // straight after it. The braces release the lock before the canvas is made.
        std::lock_guard<std::mutex> g(windows.lock);
        windows.byWall[wall->oid] = {record};
    }
    auto canvas = MakeCanvas(wall);
    CTVKWnd *wnd = canvas->FindWnd(21);
    ASSERT_NE(wnd, nullptr);
    wnd->ExecuteWndMenuCommand(217, {});
    CWndPropertyDlg *dlg = wnd->PropertyDlg();
    ASSERT_NE(dlg, nullptr);
    // The dialog object can exist before it is on screen, so the test waits for it to be visible
    // before choosing a tab.
    ASSERT_TRUE(SpinUntil([&] { return dlg->isVisible(); }));
    dlg->Tabs()->SelectTab(dlg->Tabs()->GetTabHandleByIndex(1));
    Settle();
    const QImage shot = dlg->grab().toImage();
    Save(shot, "window_properties.png");
    // The basic grid shows the rectangle, the selected tab its three rows.
    EXPECT_EQ(ShownIn(dlg->BasicGrid(), L"WND.POS.W"), L"1920");
    CChanPropGridCtrlBase *grid = dlg->Tabs()->SelectedGrid();
    ASSERT_NE(grid, nullptr);
    // Contrast tells the descriptions apart: the 0x4001 reply has it and the 0x4012 reply does
    // not, while Brightness is in both.
    EXPECT_NE(grid->FindRow(L"Contrast"), nullptr);
    EXPECT_TRUE(grid->isVisible());
    const QRect tabArea(dlg->Tabs()->mapTo(dlg, QPoint(0, 0)), dlg->Tabs()->size());
    EXPECT_TRUE(QRect(QPoint(0, 0), shot.size()).contains(tabArea));
}

TEST_F(OptionsShot, TheDesktopPane)
{
    auto wall = MakeWall(L"RT_WALL.pane", L"Pane wall", 2, 3);
    AddWall(wall);
    auto canvas = MakeCanvas(wall);
    CDlgDesktopPorM pane;
    // The lookup captures wall and canvas by reference. Both are declared before the pane and so
    // outlive it. It has to be set before the message below names the wall, and any other id gives
    // null.
    pane.SetCanvasLookup([&](const std::wstring &id) { return id == wall->oid ? canvas.get() : nullptr; });
    pane.resize(640, 420);
    pane.show();
    PostOwned(&pane, WM_CURRENT_WALL, std::make_unique<std::wstring>(wall->oid), true);
    // Pending() can be 0 before the posted message is handled, so the test also waits for the
    // cube's entry, which shows that the 0x4010 reply was taken.
    ASSERT_TRUE(SpinUntil([&] { return pane.Pending() == 0 && pane.Desktops().count(L"RT_CUBE.u0_0"); }));
    Settle();
    const QImage shot = pane.grab().toImage();
    Save(shot, "desktop_pane.png");
    const QRect area = pane.Area()->geometry();
    // The cell geometry is computed from the area's actual size for 2 rows and 3 columns, so the
    // sample points follow the pane if its size changes.
    const auto g = CDlgDesktopPorM::Layout(static_cast<unsigned>(area.width()), static_cast<unsigned>(area.height()), 2,
                                           3);
    // Samples the middle of the first cell, 8 pixels above its bottom edge. With the area at (0,
    // 0), offsets of 10 and cells of 200 x 130, that is x = 10 + 100 = 110 and y = 10 + 130 - 8 =
    // 132.
    const QPoint first(area.left() + g.offsetX + g.cellWidth / 2, area.top() + g.offsetY + g.cellHeight - 8);
    EXPECT_TRUE(NearColour(shot.pixelColor(first), QColor(252, 232, 189)));
    // One cell to the right lies a unit for which the fixture has neither a cube record nor a
    // desktop reply, so its colour differs from the first.
    EXPECT_TRUE(NearColour(shot.pixelColor(first + QPoint(g.cellWidth, 0)), QColor(255, 0, 0)));
    // Two pixels in from the area's corner is still margin, outside the cells.
    EXPECT_TRUE(NearColour(shot.pixelColor(area.left() + 2, area.top() + 2), QColor(128, 128, 128)));
}

TEST_F(OptionsShot, TheDeviceOptionSettingsDialog)
{
    auto wall = MakeWall(L"RT_WALL.devopt", L"Device wall", 1, 2);
    CWallDeviceOptionSettingDlg dlg(wall, 0, 1, false);
    dlg.show();
    Settle();
    const QImage shot = dlg.grab().toImage();
    Save(shot, "device_options.png");
    // One entry for each unit of the 1 x 2 wall.
    EXPECT_EQ(dlg.DeviceBox()->count(), 2);
    // Of the canned descriptions, only the 0x4012 one has this row.
    EXPECT_NE(dlg.Grid()->FindRow(L"LampWorkMode"), nullptr);
    EXPECT_TRUE(QRect(QPoint(0, 0), shot.size()).contains(QRect(dlg.Grid()->mapTo(&dlg, QPoint(0, 0)), dlg.Grid()->size())));
}

} // namespace options_shots
