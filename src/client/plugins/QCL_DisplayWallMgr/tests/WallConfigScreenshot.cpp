// A screenshot of the wall configuration dialog under Xvfb: three walls
// listed, a 2 x 4 wall bound to two processors with the one cell of the
// selected processor marked, a layout docked on the top panel. The PNG is
// kept in build/artifacts/wall_mgr/wall_config.png and checked by regions:
// the walls pane black, the grid frame RGB(33, 33, 33), cells RGB(61, 61, 61)
// framed RGB(20, 20, 20), the selected cell lighter at its edge and darker
// inside than its neighbour, the labels drawn, the walls list dark and no
// cell of the device table cut.
#include "WallConfigSupport.h"

#include "device_dialogs/ProDisplayDevDlg.h"

#include <QCL_MDeviceLayout/MDeviceLayoutWnd.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>

#include <QListWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace wallcfg_shots {

using namespace wallmgr;
using namespace wallcfg_test;

class WallConfigShot : public WallConfigFixture {};

TEST_F(WallConfigShot, DialogWithWallsGridSelectionAndDockedLayout)
{
    SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
    AddLocal(RT_PROCESSOR, Processor(L"RT_PROCESSOR.small", L"ORV 600T", L"10.0.0.1", 1, 1));
    AddLocal(RT_PROCESSOR, Processor(L"RT_PROCESSOR.big", L"ORV 600T", L"10.0.0.2", 2, 4));
    auto layout = std::make_shared<MDEVICE_LAYOUT_RESOURCE>();
    layout->oid = L"RT_MDEVICE_LAYOUT.top";
    layout->type = RT_MDEVICE_LAYOUT;
    layout->name = L"Consoles";
    layout->row = 1;
    layout->column = 3;
    AddLocal(RT_MDEVICE_LAYOUT, layout);
    auto wall = Wall(L"RT_WALL.2x4.main", L"Control room", 2, 4);
    WALL_PROCESSOR small, big;
    small.oid = L"RT_PROCESSOR.small";
    small.display = {Output(1, 0, 0)};
    big.oid = L"RT_PROCESSOR.big";
    big.endindex = {3, 1};
    for (std::uint32_t r = 0; r < 2; ++r)
        for (std::uint32_t c = 0; c < 4; ++c)
            if (r != 0 || c != 0)
                big.display.push_back(Output(1 + r * 4 + c, c, r));
    wall->pro = {small, big};
    wall->mdevicelayout = {{layout->oid, 3}};
    walls = {wall, Wall(L"RT_WALL.1x2.lobby", L"Lobby"), Wall(L"RT_WALL.1x2.hall", L"Hall")};
    Open(1);
    dlg->resize(1280, 700);
    ASSERT_TRUE(dlg->DropLayout(std::make_shared<MDEVICE_LAYOUT_RESOURCE>(*layout), 3));
    int smallRow = -1;
    for (int r = 0; r < dlg->DeviceList()->GetItemCount(); ++r)
        if (dlg->DeviceList()->GetItemText(r, 3).find(L"10.0.0.1") != std::wstring::npos)
            smallRow = r;
    ASSERT_GE(smallRow, 0);
    dlg->SelectDeviceRows({smallRow});
    ASSERT_EQ(dlg->WallsList()->count(), 3);
    ASSERT_EQ(dlg->Grid().rows, 2);
    ASSERT_EQ(dlg->Grid().columns, 4);
    ASSERT_TRUE(dlg->Panel(3)->CheckMDeviceLayoutWndBindRes());
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QImage shot = dlg->grab().toImage();
    std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
    ASSERT_TRUE(shot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/wall_config.png")));

    const QPoint origin = dlg->Canvas()->mapTo(dlg.get(), QPoint());
    const auto at = [&](QPoint canvasPoint) { return QColor(shot.pixel(canvasPoint + origin)); };
    const QRect wallsPane = dlg->Control(kFrameWalls)->geometry();
    const auto near = [](QColor a, QColor b) { return uitest::Near(a.rgb(), b.rgb(), 2); };
    EXPECT_TRUE(near(at(wallsPane.topLeft() + QPoint(3, wallsPane.height() / 2)), Qt::black)) << "the walls pane";
    const CWallGrid &g = dlg->Grid();
    EXPECT_TRUE(near(at(QPoint(g.area.center().x(), g.area.bottom() + 12)), QColor(33, 33, 33))) << "the grid frame";
    const QRect selected = g.CellRect(0, 0), neighbour = g.CellRect(0, 1);
    // A spot of the cells away from text and label.
    const QPoint quiet(neighbour.width() - 4, 4);
    EXPECT_TRUE(near(at(neighbour.topLeft() + quiet), QColor(61, 61, 61))) << "a cell";
    EXPECT_TRUE(near(at(neighbour.topLeft() + QPoint(0, neighbour.height() / 2)), QColor(20, 20, 20))) << "its frame";
    EXPECT_GT(at(selected.topLeft() + QPoint(0, selected.height() / 2)).red(),
              at(neighbour.topLeft() + QPoint(0, neighbour.height() / 2)).red())
        << "the selected cell is lighter at its edge";
    EXPECT_LT(at(selected.topLeft() + quiet).red(), at(neighbour.topLeft() + quiet).red())
        << "and darker inside than its neighbour";
    // The labels: light pixels in the bottom-right part of a cell.
    int light = 0;
    for (int y = neighbour.bottom() - 14; y < neighbour.bottom() - 1; ++y)
        for (int x = neighbour.right() - 50; x < neighbour.right() - 1; ++x)
            light += at(QPoint(x, y)).red() > 150 ? 1 : 0;
    EXPECT_GT(light, 10) << "the row-column label";

    // The walls list in the dark skin's colours, under its last item too.
    const QRect list = dlg->WallsList()->geometry();
    EXPECT_LT(qGray(at(QPoint(list.center().x(), list.bottom() - 20)).rgb()), 60) << "the walls list is dark";
    // No cell of the device table is cut: each column is as wide as its text.
    const QFontMetrics metrics(dlg->DeviceList()->font());
    for (int r = 0; r < dlg->DeviceList()->GetItemCount(); ++r)
        for (int c = 0; c < 4; ++c) {
            const QString text = QString::fromStdWString(dlg->DeviceList()->GetItemText(r, c));
            EXPECT_GE(dlg->DeviceList()->GetColumnWidth(c), metrics.horizontalAdvance(text) + 8)
                << "row " << r << " column " << c << ": " << text.toStdString();
        }
}

namespace {

// A processor added through the processor dialog's save in this session, a
// new 1 x 2 wall, its first and third outputs dropped on the two cells: the
// cells name the bound outputs (wall_config_added_processor.png).
TEST_F(WallConfigShot, ACellOfAProcessorAddedInTheSessionNamesItsOutput)
{
    SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
    AddLocal(RT_PROCESSOR, Processor(L"RT_PROCESSOR.p1", L"ORV 600T", L"127.0.0.1"));
    dlg = std::make_unique<CWallConfigDlg>(-1, nullptr, nullptr);
    dlg->showResult = [this](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &) { results.push_back(code); };
    dlg->resize(1200, 640);
    dlg->show();
    ASSERT_TRUE(SpinUntil([&] { return !dlg->Loading() && !dlg->Busy(); }));
    PRO_CONFIG c;
    c.model = L"ORV 600T";
    c.host = L"127.0.0.1";
    c.port = 15700;
    c.sysId = L"127.0.0.1";
    c.rows = c.columns = 2;
    c.unitWidth = 200;
    c.unitHeight = 50;
    dlg->ApplyProConfigs({c});
    ASSERT_TRUE(SpinUntil([&] { return !dlg->Busy(); }));
    ASSERT_TRUE(results.empty());
    dlg->OnNewWall();
    dlg->NameEdit()->setText(QStringLiteral("Site wall"));
    dlg->RowsEdit()->setText(QStringLiteral("1"));
    dlg->ColumnsEdit()->setText(QStringLiteral("2"));
    dlg->CommitSize();
    int added = -1;
    for (int row = 0; row < dlg->DeviceList()->GetItemCount(); ++row)
        if (dlg->DeviceList()->GetItemText(row, 2).find(L"200") != std::wstring::npos)
            added = row;
    ASSERT_GE(added, 0);
    dlg->SelectDeviceRows({added});
    dlg->OnDeviceRowDoubleClick(added);
    CProDisplayDevDlg *devices = dlg->DisplayDevDialog();
    ASSERT_NE(devices, nullptr);
    ASSERT_EQ(devices->List()->GetItemCount(), 4);
    for (const auto &[row, column] : {std::pair{0, 0}, std::pair{2, 1}}) {
        std::unique_ptr<ProOutputDragData> data(devices->MakeDragData(row));
        ASSERT_TRUE(data);
        dlg->DropProcessorOutput(data->processorId, &data->device, &data->sysId,
                                 dlg->Grid().CellRect(column, 0).center());
    }
    devices->HideAndForget();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QImage shot = dlg->grab().toImage();
    std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
    ASSERT_TRUE(shot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/wall_config_added_processor.png")));
    EXPECT_FALSE(dlg->CellText(0, 0).empty());
    EXPECT_FALSE(dlg->CellText(1, 0).empty());
    // The cell's text at its top left: more than the grey of the cell.
    const QPoint origin = dlg->Canvas()->mapTo(dlg.get(), QPoint());
    for (int column : {0, 1}) {
        const QRect cell = dlg->Grid().CellRect(column, 0);
        EXPECT_GT(uitest::Colours(shot, QRect(cell.topLeft() + origin + QPoint(2, 2), QSize(cell.width() / 2, 40))), 2)
            << "the binding text of cell " << column;
    }
}

// The two boxes a reader of the store sees from this dialog, as the skinned
// box shows them: the lists it could not read when it opened
// (wall_config_unread.png), and a save of a wall another administrator
// deleted meanwhile (wall_config_deleted_meanwhile.png). Each names what it
// is about, and the box is drawn with text (more than its background).
TEST_F(WallConfigShot, TheUnreadListsAndTheDeletedWallBoxes)
{
    SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
    LoadCodeTexts(PLEXA_RUNTIME_DIR L"/errorcode", PLEXA_RUNTIME_DIR L"/warncode", L"en");
    AddLocal(RT_PROCESSOR, Processor(L"RT_PROCESSOR.p1", L"ORV 600T", L"127.0.0.1"));
    auto hall = Wall(L"RT_WALL.1x2.hall", L"Hall");
    WALL_PROCESSOR pro;
    pro.oid = L"RT_PROCESSOR.p1";
    pro.endindex = {1, 0};
    pro.display = {Output(1, 0, 0), Output(2, 1, 0)};
    hall->pro = {pro};
    walls = {hall};
    const std::uint64_t failed = (std::uint64_t(0x10001) << 32) | 0xFFFFFFFFu;
    agents[RT_PROCESSOR]->typeAnswer = failed;
    agents[RT_MODE]->typeAnswer = failed;
    std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
    std::vector<QString> shown;
    const char *file = "/wall_config_unread.png";
    const auto shoot = [&](const std::wstring &text, unsigned type) {
        CMsgBoxDlg box(dlg.get());
        box.SetTheTitle(CWallConfigDlg::BoxCaption(type));
        box.SetTheContent(text);
        box.SetType(type);
        box.show();
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const QImage shot = box.grab().toImage();
        EXPECT_TRUE(shot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR) + QString::fromUtf8(file)));
        EXPECT_GT(uitest::Colours(shot, shot.rect().adjusted(20, 40, -20, -60)), 2) << file << ": text drawn";
        shown.push_back(QString::fromStdWString(box.ShownText()).simplified());
        box.hide();
        return int(ui::IDOK);
    };
    dlg = std::make_unique<CWallConfigDlg>(-1, nullptr, nullptr);
    dlg->ask = shoot;
    dlg->showResult = [this](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &) { results.push_back(code); };
    dlg->resize(1200, 640);
    dlg->show();
    ASSERT_TRUE(SpinUntil([&] { return !dlg->Loading() && !dlg->Busy(); }));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown.back().contains(QStringLiteral("The processors could not be read from the master: "
                                                     "The request failed inside the master")))
        << shown.back().toStdString();
    EXPECT_TRUE(shown.back().contains(QStringLiteral("The modes could not be read from the master"))) << shown.back().toStdString();

    dlg.reset();
    agents[RT_PROCESSOR]->typeAnswer = 0;
    agents[RT_MODE]->typeAnswer = 0;
    dlg = std::make_unique<CWallConfigDlg>(-1, nullptr, nullptr);
    dlg->ask = shoot;
    dlg->showResult = [this](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &) { results.push_back(code); };
    dlg->resize(1200, 640);
    dlg->show();
    ASSERT_TRUE(SpinUntil([&] { return !dlg->Loading() && !dlg->Busy(); }));
    ASSERT_EQ(shown.size(), 1u) << "read whole: no box";
    file = "/wall_config_deleted_meanwhile.png";
    dlg->OnChangeWall();
    {
        std::lock_guard<std::mutex> g(lock);
        walls.clear(); // deleted by another administrator
    }
    dlg->OnSave();
    ASSERT_TRUE(SpinUntil([&] { return !dlg->Busy(); }));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown.back().startsWith(QStringLiteral("\"Hall\" was deleted by another user"))) << shown.back().toStdString();
    EXPECT_TRUE(results.empty());
}

} // namespace

} // namespace wallcfg_shots
