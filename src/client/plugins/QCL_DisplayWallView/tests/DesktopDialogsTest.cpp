// The desktop settings dialog and the desktop selection pane under the
// offscreen platform against the fake master: what each cube description
// offers, the requests of a change, the pane's grid, colours and messages.
#include "OptionTestSupport.h"
#include "WallTestSupport.h"
#include "WmStacking.h"

#include "../WallMessages.h"
#include "../ViewWallMgr.h"
#include "../canvas/CanvasPrompts.h"
#include "../options/DesktopDialogs.h"

#include <QCL_SoftwareUI/ErrorDlg.h>

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/XmlUI.h>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <QCL_PlexaExplorerHelper/KeyState.h>

using namespace walltest;
using namespace wallview;

namespace desktop_tests {

const wchar_t kWall[] = L"RT_WALL.desk";

std::wstring Description(bool withMode, const std::wstring &mode)
{
    XMLUI_DESCRIPTION d;
    PROPERTY_ITEM type(L"DeskTopType", L"Desktop", L"", L"", L"", L"", L"string", L"combo");
    type.options = {{L"KXL.Desktop.DRGB", L"DRGB"}, {L"KXL.Desktop.Other", L"Other desktop"}};
    d.params.push_back(type);
    if (withMode) {
        PROPERTY_RADIOGROUP g;
        g.oid = L"DoubleDeskTop_SwitchMode";
        g.value = mode;
        g.list = {L"DoubleDesktop_ManualSwitch", L"DoubleDesktop_AutoSwitch", L"NoTextMode"};
        d.radiogroups.push_back(g);
    }
    std::wstring out;
    WriteXmlUI(d, out);
    return out;
}

struct DeskMaster : Recorder {
    std::wstring description;
    std::wstring drgbState = L"Drgb_Back_Switch_Open";
    std::map<std::wstring, std::pair<std::wstring, std::wstring>> cubes; // id -> (type, mode)
    std::uint64_t setStatus = 0;                                         // what a set (0x4011) is answered
};

class DesktopDialogs : public WallFixture {
protected:
    void SetUp() override
    {
        WallFixture::SetUp();
        LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", L"DULUI");
        LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", L"QCL_SoftwareUI");
        state = std::make_shared<DeskMaster>();
        auto s = state;
        master->SetHandler([s](const fake::Received &q) -> std::optional<std::wstring> {
            std::lock_guard<std::mutex> g(s->lock);
            s->got.push_back(q);
            switch (q.header.code) {
            case 0x4012:
                return fake::Reply(0, L"<record><param>" + XmlEscaped(s->description) + L"</param></record>");
            case 0x4009: return fake::Reply(0, L"<record><item>Drgb_Back_Switch</item></record>");
            case 0x4011: return fake::Reply(s->setStatus);
            case 0x4010: {
                if (Holds(q.body, L"Drgb_Get_Back_SwitchStatus"))
                    return fake::Reply(0, L"<record><item oid=\"RT_CUBE.u0_0\"><option><item oid=\"x\" value=\"" +
                                              s->drgbState + L"\"/></option></item></record>");
                std::wstring items;
                for (const auto &[id, tm] : s->cubes)
                    items += L"<item oid=\"" + id + L"\"><option><item oid=\"DeskTopType\" value=\"" + tm.first +
                             L"\"/><item oid=\"DoubleDeskTop_SwitchMode\" value=\"" + tm.second +
                             L"\"/></option></item>";
                return fake::Reply(0, L"<record>" + items + L"</record>");
            }
            default: return fake::Reply(0);
            }
        });
        wall = MakeWall(kWall, L"Desk", 2, 3);
        AddWall(wall);
    }
    // From now on every request is answered `status`, and recorded.
    void RefuseEveryRequest(std::uint64_t status)
    {
        auto s = state;
        master->SetHandler([s, status](const fake::Received &q) -> std::optional<std::wstring> {
            std::lock_guard<std::mutex> g(s->lock);
            s->got.push_back(q);
            return fake::Reply(status);
        });
    }
    std::shared_ptr<DeskMaster> state;
    std::shared_ptr<WALL_RESOURCE> wall;
};

// ---- Desktop settings ----------------------------------------------------------------------------

TEST_F(DesktopDialogs, WithoutASwitchModeTheRowHidesAndTheControlsMoveUp)
{
    state->description = Description(false, L"");
    CDlgDesktopSet dlg(wall, L"RT_CUBE.u0_1", L"KXL.Desktop.Other", false, nullptr);
    const int closeY = dlg.CloseButton()->y(), allY = dlg.AllBox()->y();
    dlg.show();
    EXPECT_FALSE(dlg.ModeBox()->isVisibleTo(&dlg));
    EXPECT_FALSE(dlg.ModeLabel()->isVisibleTo(&dlg));
    EXPECT_EQ(dlg.CloseButton()->y(), closeY - 20);
    EXPECT_EQ(dlg.AllBox()->y(), allY - 20);
    EXPECT_TRUE(dlg.TypeBox()->isEnabled());
    EXPECT_EQ(dlg.TypeBox()->currentText(), QStringLiteral("Other desktop")) << "no text: the option's name";
    EXPECT_TRUE(dlg.CubeLabel()->text().endsWith(QStringLiteral(" 00 - 01")));
    EXPECT_TRUE(Holds(state->Bodies(0x4012).front(), L"Basic"));
}

// A refused read is shown and offers no desktop type; the unit's label,
// without the unit's place, reads the interface's language (the English one
// here), not the Chinese words the code falls back on.
TEST_F(DesktopDialogs, ARefusedReadIsShownAndOffersNoDesktopType)
{
    uitest::ScopedShownTexts texts(PLEXA_RUNTIME_DIR L"/lang/", {kModuleName});
    state->description = Description(true, L"DoubleDesktop_ManualSwitch");
    RefuseEveryRequest(5);
    std::vector<std::uint64_t> shown;
    CanvasPrompts::Instance().SetError([&](std::uint64_t code) { shown.push_back(code); });
    CDlgDesktopSet dlg(wall, L"RT_CUBE.u0_1", L"KXL.Desktop.Other", false, nullptr);
    dlg.show();
    CanvasPrompts::Instance().SetError({});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0] & 0xFFFFFFFFu, 5u);
    EXPECT_EQ(dlg.TypeBox()->count(), 0);
    EXPECT_EQ(dlg.ModeBox()->count(), 0);
    EXPECT_EQ(dlg.CurrentType(), L"KXL.Desktop.Other") << "the opener's type is kept";
    EXPECT_TRUE(state->Bodies(0x4011).empty()) << "nothing is set";
    EXPECT_EQ(dlg.CubeLabel()->text(), QStringLiteral("Unit:"));
}

// Under a real window manager, the desktop settings modal over the main
// window, as the wall menu runs them: the result window of a desktop change
// the cube refuses is mapped above the dialog, where the operator sees it,
// not below the main window. Skipped without openbox or an X display (the
// program's _wm ctest entry has both).
TEST_F(DesktopDialogs, UnderAWindowManagerARefusedChangesResultWindowIsAboveTheDialog)
{
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    uitest::ScopedShownTexts texts(PLEXA_RUNTIME_DIR L"/lang/", {L"DULUI", L"QCL_SoftwareUI", kModuleName});
    CanvasPrompts::Instance().SetDeviceErrors({}); // the real result window
    state->description = Description(false, L"");
    QWidget mainWindow;
    ASSERT_NO_FATAL_FAILURE(uitest::ShowMainWindow(mainWindow));
    CDlgDesktopSet dlg(wall, L"RT_CUBE.u0_1", L"KXL.Desktop.Other", false, nullptr);
    dlg.setWindowModality(Qt::ApplicationModal); // as exec() runs it
    dlg.show();
    ASSERT_GT(dlg.TypeBox()->count(), 0);
    uitest::ExpectResultWindowAbove<CErrorDlg>(
        &dlg, &mainWindow,
        [&] {
            {
                std::lock_guard<std::mutex> g(state->lock);
                state->setStatus = (0x10001ull << 32) | 0x1012;
            }
            dlg.TypeBox()->setCurrentIndex(0);
            dlg.OnDesktopTypeChanged();
        },
        QStringLiteral("desktop_settings_refused_change.png"));
    EXPECT_TRUE(dlg.isVisible()) << "a refusal keeps the dialog open";
}

// Under a real window manager, the desktop settings opening modal over the
// active main window with their first read refused: the result window,
// asked for while the dialog initialises (before Qt makes it modal), is the
// dialog's and shows once the dialog is shown, above it, not under it and
// blocked (owned by the main window, it was). Skipped without openbox or an
// X display (the program's _wm ctest entry has both).
TEST_F(DesktopDialogs, UnderAWindowManagerAReadRefusedAtTheOpeningShowsItsResultWindowAboveTheDialog)
{
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    uitest::ScopedShownTexts texts(PLEXA_RUNTIME_DIR L"/lang/", {L"DULUI", L"QCL_SoftwareUI", kModuleName});
    CanvasPrompts::Instance().SetError({}); // the real result window
    state->description = Description(false, L"");
    QWidget mainWindow;
    ASSERT_NO_FATAL_FAILURE(uitest::ShowMainWindow(mainWindow));
    QApplication::setActiveWindow(&mainWindow); // where the operator opened it from
    RefuseEveryRequest(fake::MasterStatus(0x1005)); // the unit is off line
    CDlgDesktopSet dlg(wall, L"RT_CUBE.u0_1", L"KXL.Desktop.Other", false, nullptr);
    const QPointer<CErrorDlg> result = uitest::OpeningResultWindowAbove<CErrorDlg>(&dlg);
    ASSERT_TRUE(result);
    EXPECT_TRUE(uitest::WaitFor([&] { return !result || result->parentWidget() == &dlg; }) && result &&
                result->parentWidget() == &dlg)
        << "the dialog does not own it";
    ASSERT_TRUE(result);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(result, uitest::kWmWaitMs));
    EXPECT_TRUE(uitest::StackedAbove(result, &dlg)) << "and it stays there";
    EXPECT_TRUE(uitest::SaveScreen(QStringLiteral("desktop_settings_refused_read_at_opening.png")));
    result->close();
}

TEST_F(DesktopDialogs, AutomaticModeLocksTheTypeUntilManualIsSet)
{
    state->description = Description(true, L"DoubleDesktop_AutoSwitch");
    CDlgDesktopSet dlg(wall, L"RT_CUBE.u0_0", L"KXL.Desktop.DRGB", false, nullptr);
    dlg.show();
    EXPECT_FALSE(dlg.TypeBox()->isEnabled());
    ASSERT_EQ(dlg.ModeBox()->count(), 2) << "a key without text is not offered";
    // The DRGB switch of the primary desktop is read from the cube.
    EXPECT_TRUE(dlg.DrgbOn()->isEnabled());
    EXPECT_TRUE(dlg.DrgbOn()->isChecked());
    dlg.ModeBox()->setCurrentIndex(dlg.ModeBox()->findData(QStringLiteral("DoubleDesktop_ManualSwitch")));
    dlg.OnSwitchModeChanged();
    EXPECT_TRUE(dlg.TypeBox()->isEnabled());
    ASSERT_EQ(state->Bodies(0x4011).size(), 1u);
    EXPECT_TRUE(Holds(state->Bodies(0x4011).front(), L"value=\"DoubleDesktop_ManualSwitch\""));
}

TEST_F(DesktopDialogs, ARaVondControllerReadsItsGroupAndKeepsWindowsOpen)
{
    state->description = Description(false, L"");
    CDlgDesktopSet dlg(wall, L"RT_CUBE.u0_0", L"", true, nullptr);
    dlg.show();
    EXPECT_TRUE(Holds(state->Bodies(0x4012).front(), L"ravond-Basic"));
    EXPECT_FALSE(dlg.CloseWindowsBox()->isEnabled());
}

TEST_F(DesktopDialogs, ApplyToAllSendsAnEmptyDeviceIdButAsksTheCubeForItsSwitch)
{
    state->description = Description(false, L"");
    CDlgDesktopSet dlg(wall, L"RT_CUBE.u0_0", L"KXL.Desktop.Other", false, nullptr);
    dlg.show();
    dlg.AllBox()->setChecked(true);
    dlg.TypeBox()->setCurrentIndex(0); // the primary desktop
    dlg.OnDesktopTypeChanged();
    const auto sets = state->Bodies(0x4011);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_TRUE(Holds(sets[0], L"oid=\"\"")) << QString::fromStdWString(sets[0]).toStdString();
    EXPECT_TRUE(Holds(sets[0], L"KXL.Desktop.DRGB"));
    std::wstring drgb;
    for (const auto &b : state->Bodies(0x4010))
        if (Holds(b, L"Drgb_Get_Back_SwitchStatus"))
            drgb = b;
    EXPECT_TRUE(Holds(drgb, L"oid=\"RT_CUBE.u0_0\"")) << QString::fromStdWString(drgb).toStdString();
    EXPECT_EQ(dlg.CurrentType(), L"KXL.Desktop.DRGB");
}

// ---- Desktop selection pane --------------------------------------------------------------------------

TEST_F(DesktopDialogs, ThePaneGrid)
{
    const auto g = CDlgDesktopPorM::Layout(600, 300, 2, 3);
    EXPECT_EQ(g.cellWidth, 150);
    EXPECT_EQ(g.cellHeight, 112);
    EXPECT_EQ(g.width, 450);
    EXPECT_EQ(g.height, 224);
    EXPECT_EQ(g.offsetX, 75);
    EXPECT_EQ(g.offsetY, 38);
    // Wide areas take the width rule.
    const auto wide = CDlgDesktopPorM::Layout(300, 600, 2, 3);
    EXPECT_EQ(wide.cellWidth, 100);
    EXPECT_EQ(CDlgDesktopPorM::Layout(600, 300, 0, 3).cellWidth, 0);
}

TEST_F(DesktopDialogs, PaneColours)
{
    CDlgDesktopPorM pane;
    const std::wstring primary = pane.PrimaryText();
    ASSERT_FALSE(primary.empty());
    struct Case {
        const char *what;
        CDlgDesktopPorM::Entry e;
        QColor colour;
    };
    const QColor red(255, 0, 0), orange(252, 232, 189);
    for (const Case &c : {Case{"no answer", {}, red},
                          Case{"manual on the primary desktop", {primary, L"doubledesktop_manualswitch"}, red},
                          Case{"automatic on the primary desktop", {primary, L"DoubleDesktop_AutoSwitch"}, orange},
                          Case{"automatic on the backup desktop", {L"other", L"DoubleDesktop_AutoSwitch"}, red}}) {
        EXPECT_EQ(pane.CellColour(c.e), c.colour) << c.what;
    }
}

TEST_F(DesktopDialogs, ThePaneFollowsTheWallAndItsChanges)
{
    state->cubes = {{L"RT_CUBE.u0_0", {L"KXL.Desktop.DRGB", L"DoubleDesktop_AutoSwitch"}},
                    {L"RT_CUBE.u1_2", {L"KXL.Desktop.DRGB.back", L"DoubleDesktop_ManualSwitch"}}};
    auto canvas = MakeCanvas(wall);
    CDlgDesktopPorM pane;
    pane.SetCanvasLookup([&](const std::wstring &id) { return id == kWall ? canvas.get() : nullptr; });
    pane.resize(620, 400);
    pane.show();
    EXPECT_FALSE(pane.PrimaryButton()->isEnabled());
    PostOwned(&pane, WM_CURRENT_WALL, std::make_unique<std::wstring>(kWall), true);
    ASSERT_TRUE(SpinUntil([&] { return pane.Pending() == 0 && pane.Desktops().count(L"RT_CUBE.u1_2"); }));
    // Painting adds the silent cubes as empty entries.
    EXPECT_TRUE(pane.PrimaryButton()->isEnabled());
    EXPECT_EQ(pane.WallId(), kWall);
    // The grid as drawn: the answering automatic cube pale orange, a silent one red.
    const QImage shot = pane.grab().toImage();
    const QRect area = pane.Area()->geometry();
    const auto g = CDlgDesktopPorM::Layout(static_cast<unsigned>(area.width()), static_cast<unsigned>(area.height()),
                                           2, 3);
    const auto at = [&](int r, int c) {
        return shot.pixelColor(area.left() + g.offsetX + c * g.cellWidth + g.cellWidth / 2,
                               area.top() + g.offsetY + r * g.cellHeight + g.cellHeight - 6);
    };
    EXPECT_TRUE(NearColour(at(0, 0), QColor(252, 232, 189)));
    EXPECT_TRUE(NearColour(at(0, 1), QColor(255, 0, 0)));
    EXPECT_TRUE(NearColour(at(1, 2), QColor(255, 0, 0)));

    // A change for every cube touches only the fields it carries.
    pane.OnDesktopChanged(L"", L"", L"DoubleDesktop_AutoSwitch");
    for (const auto &[id, e] : pane.Desktops())
        EXPECT_EQ(e.mode, L"DoubleDesktop_AutoSwitch") << QString::fromStdWString(id).toStdString();
    EXPECT_EQ(pane.Desktops().at(L"RT_CUBE.u1_2").desktop, getLangDesc(L"QCL_SoftwareUI", L"KXL.Desktop.DRGB.back"));
    auto change = std::make_unique<DesktopChange>();
    change->content.oid = L"KXL.Desktop.DRGB";
    PostOwned(&pane, WM_DESKTOP_CHANGED, std::move(change));
    ASSERT_TRUE(SpinUntil([&] { return pane.Desktops().at(L"RT_CUBE.u1_2").desktop == pane.PrimaryText(); }));

    // The same wall again still reloads.
    const std::size_t reads = state->Bodies(0x4010).size();
    PostOwned(&pane, WM_CURRENT_WALL, std::make_unique<std::wstring>(kWall), true);
    ASSERT_TRUE(SpinUntil([&] { return state->Bodies(0x4010).size() == reads + 1 && pane.Pending() == 0; }));
    EXPECT_EQ(pane.Desktops().at(L"RT_CUBE.u1_2").mode, L"DoubleDesktop_ManualSwitch") << "reloaded";

    // The automatic button: one request for every cube, desktops kept.
    QTest::mouseClick(pane.AutoButton(), Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([&] { return pane.Desktops().at(L"RT_CUBE.u1_2").mode == L"DoubleDesktop_AutoSwitch"; }));
    const auto sets = state->Bodies(0x4011);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_TRUE(Holds(sets[0], L"oid=\"\""));
    EXPECT_FALSE(Holds(sets[0], L"DeskTopType"));
    EXPECT_EQ(pane.Desktops().at(L"RT_CUBE.u0_0").desktop, pane.PrimaryText());

    // No wall: the buttons go off.
    pane.SetWall(L"");
    EXPECT_FALSE(pane.AutoButton()->isEnabled());
    EXPECT_TRUE(pane.Desktops().empty());
}

TEST_F(DesktopDialogs, AUnitSwitchingItsDesktopByItselfReachesThePane)
{
    state->cubes = {{L"RT_CUBE.u1_2", {L"KXL.Desktop.DRGB", L"DoubleDesktop_ManualSwitch"}}};
    auto canvas = MakeCanvas(wall);
    CDlgDesktopPorM pane;
    pane.SetCanvasLookup([&](const std::wstring &id) { return id == kWall ? canvas.get() : nullptr; });
    PostOwned(&pane, WM_CURRENT_WALL, std::make_unique<std::wstring>(kWall), true);
    ASSERT_TRUE(SpinUntil([&] { return pane.Pending() == 0 && pane.Desktops().count(L"RT_CUBE.u1_2"); }));
    CViewWallMgr::GetInstance().SetPane(&pane);
    auto post = [&](std::uint32_t code, const std::wstring &unit) {
        PostDeviceEvent(*canvas, code, unit);
        QCoreApplication::processEvents(); // the pane's own post
    };
    const auto &entry = [&]() -> const CDlgDesktopPorM::Entry & { return pane.Desktops().at(L"RT_CUBE.u1_2"); };
    post(50, L"rt_cube.U1_2"); // the unit's id in another case
    ASSERT_TRUE(SpinUntil([&] { return entry().desktop != pane.PrimaryText(); }));
    EXPECT_EQ(entry().desktop, getLangDesc(L"QCL_SoftwareUI", L"KXL.Desktop.DRGB.back"));
    EXPECT_EQ(entry().mode, L"DoubleDesktop_AutoSwitch");
    post(49, L"RT_CUBE.u1_2");
    ASSERT_TRUE(SpinUntil([&] { return entry().desktop == pane.PrimaryText(); }));
    // A unit of another wall and another code change nothing.
    post(50, L"RT_CUBE.elsewhere");
    post(51, L"RT_CUBE.u1_2");
    EXPECT_EQ(entry().desktop, pane.PrimaryText());
    CViewWallMgr::GetInstance().SetPane(nullptr);
}

TEST_F(DesktopDialogs, APressWithDHeldOpensTheDesktopSettingsOfTheCubeUnderIt)
{
    state->description = Description(true, L"DoubleDesktop_ManualSwitch");
    state->cubes = {{L"RT_CUBE.u1_2", {L"KXL.Desktop.Other", L"DoubleDesktop_ManualSwitch"}}};
    auto *cubes = new ListAgent(RT_CUBE); // owned by the store
    for (const wchar_t *id : {L"RT_CUBE.u1_2", L"RT_CUBE.u0_0"}) {
        auto c = std::make_shared<BASE_CUBE_RESOURCE>();
        c->oid = id;
        c->type = RT_CUBE;
        c->name = id;
        c->model = std::wstring(id) == L"RT_CUBE.u0_0" ? L"KXL-X2" : L"Cube model"; // a board model is not asked
        cubes->records.push_back(c);
    }
    RegisterLocalResourceAgent(cubes);
    std::set<int> held = {'D'};
    SetKeyStateProvider([&](int vk) -> short { return held.count(vk) ? short(0x8000) : short(0); });
    auto canvas = MakeCanvas(wall);
    canvas->resize(900, 400);
    canvas->show();
    const QPoint origin = canvas->GetGridOrigin(0) + canvas->WallRect().topLeft();
    auto centre = [&](int r, int c) {
        return origin + QPoint(canvas->CellWidth() * c + canvas->CellWidth() / 2,
                               canvas->CellHeight() * r + canvas->CellHeight() / 2);
    };
    // The dialogs that open while the canvas's answers come: each looked at
    // and closed.
    std::vector<std::pair<std::wstring, std::wstring>> opened; // (cube label, type)
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *d = dynamic_cast<CDlgDesktopSet *>(QApplication::activeModalWidget())) {
            opened.emplace_back(d->CubeLabel()->text().toStdWString(), d->CurrentType());
            d->reject();
        }
    });
    poll.start();
    canvas->OnLButtonDown(centre(1, 2));
    ASSERT_TRUE(SpinUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened.front().second, L"KXL.Desktop.Other");
    EXPECT_EQ(canvas->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(canvas->SelectedUnits().empty());
    EXPECT_FALSE(canvas->RubberBandActive()); // D takes the press

    // A cube of a board model (its options are not asked, so it has no
    // desktop type) and a cell without a cube record: nothing opens.
    opened.clear();
    ASSERT_TRUE(SpinUntil([&] { return canvas->PendingRequests() == 0; }));
    const std::size_t asked = state->Bodies(0x4010).size();
    for (const QPoint p : {centre(0, 0), centre(0, 1)}) {
        canvas->OnLButtonDown(p);
        SpinUntil([&] { return canvas->PendingRequests() == 0; });
    }
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(state->Bodies(0x4010).size(), asked);
    EXPECT_EQ(canvas->cursor().shape(), Qt::ArrowCursor);
    poll.stop();
    SetKeyStateProvider({});
}

} // namespace desktop_tests
