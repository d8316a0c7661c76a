// Screenshots of the account manager under Xvfb: the dialog with five
// accounts on its account tab, its rights tab on wall areas with one drawn
// area, and on signals with ticked items. The PNGs are kept in
// build/artifacts/user_mgr/ and checked by regions: the column box and its
// 40-pixel account buttons, hot and normal cells of the wall picture, check
// marks in the signal tree, the tab strip's 90 x 32 cells.
#include "dialog/UserMgrDlg.h"
#include "module/UserMgrModule.h"
#include "pages/UserPriorityPage.h"
#include "pages/UserPropertyDlg.h"
#include "rights_trees/ResourceRightTree.h"

#include "CoreOnFakeMaster.h"
#include "StoreAgentDouble.h"
#include "UiTestSupport.h"
#include "UserMgrTestSupport.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUITabCtrl.h>
#include <QCL_SoftwareUI/TabCtrlStyle.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QElapsedTimer>
#include <QListWidget>
#include <QScreen>

#include <gtest/gtest.h>

#include <filesystem>

using namespace usermgr;
using usermgr_test::App;
using usermgr_test::SpinUntil;

namespace {


std::filesystem::path Artifacts()
{
    std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
    return PLEXA_ARTIFACT_DIR;
}

QColor Skin(const wchar_t *key) { return QColor::fromRgba(ui::GlobalManager::GetTextColor(key)); }

std::shared_ptr<USER_RESOURCE> User(const std::wstring &id, const std::wstring &name, std::uint32_t level)
{
    auto u = std::make_shared<USER_RESOURCE>();
    u->oid = id;
    u->type = RT_USER;
    u->name = name;
    u->priority = level;
    return u;
}

class Shots : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        uitest::App();
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        InitTVKExplorerHelper();
        CoreOnFakeMaster::SetUp();
        auto *users = new store_double::TableAgent(RT_USER);
        users->records = {User(L"RT_USER.admin", L"admin", 0xFFFFFFFFu), User(L"RT_USER.op1", L"op1", 1),
                          User(L"RT_USER.op2", L"op2", 2), User(L"RT_USER.op3", L"op3", 3),
                          User(L"RT_USER.guest", L"guest", 0)};
        auto *walls = new store_double::TableAgent(RT_WALL);
        auto wall = std::make_shared<WALL_RESOURCE>();
        wall->oid = L"RT_WALL.demo";
        wall->type = RT_WALL;
        wall->name = L"Demo wall";
        wall->row = 2;
        wall->column = 3;
        walls->records = {wall};
        auto *signals_ = new store_double::TableAgent(RT_SIGNAL);
        const std::wstring root = GetRootGroupID(RT_SIGNAL);
        for (int i = 1; i <= 6; ++i) {
            auto s = std::make_shared<SIGNAL_RESOURCE>();
            s->oid = L"RT_SIGNAL.in" + std::to_wstring(i);
            s->type = RT_SIGNAL;
            s->name = L"Demo input " + std::to_wstring(i);
            s->output = 1;
            signals_->byGroup[root].push_back(s);
        }
        // The new account's right records, as the master answers them.
        for (const auto &u : users->records)
            for (int type : {RT_SIGNAL, RT_MODE, RT_PLAN}) {
                auto r = std::make_shared<RESOURCE_RIGHT>();
                r->type = type;
                signals_->rights[{u->oid, type}] = r;
            }
        RegisterLocalResourceAgent(users);
        RegisterLocalResourceAgent(walls);
        RegisterLocalResourceAgent(signals_);
        RegisterLocalResourceAgent(new store_double::TableAgent(RT_GROUP));
        RegisterLocalResourceAgent(new store_double::TableAgent(RT_MODE));
        RegisterLocalResourceAgent(new store_double::TableAgent(RT_PLAN));
        LoginAs(L"RT_USER.admin");
    }
    void TearDown() override
    {
        CoreOnFakeMaster::TearDown();
        UninitTVKExplorerHelper();
    }
};

} // namespace

TEST_F(Shots, TheAccountManagerAndItsTabs)
{
    CUserMgrDlg d;
    d.ask = [](const std::wstring &, const std::wstring &, unsigned) { return ui::IDNO; };
    d.resize(1000, 640);
    d.move(20, 20);
    d.show();
    ASSERT_TRUE(SpinUntil([&] { return d.Selected() != nullptr && !d.Worker().Busy(); }));
    ASSERT_EQ(d.OtherAccounts().size(), 4u) << "five accounts: admin and four others";
    d.SelectAccount(ui::GetCtrlId(d.OtherAccounts().front().button));
    d.OtherAccounts().front().button->SetCheck(true);
    ASSERT_TRUE(SpinUntil([&] { return d.Selected() && d.Selected()->oid != L"RT_USER.admin" && !d.Worker().Busy(); }));
    QCoreApplication::processEvents();

    // The account tab.
    QImage account = d.grab().toImage();
    account.save(QString::fromStdString((Artifacts() / "account_tab.png").string()));
    // The column box and the 40-pixel account buttons inside it.
    const QRect column = d.findChild<QWidget *>(QString::number(IDC_COLUMN_BOX))->geometry();
    const QPoint client = d.Client()->mapTo(&d, QPoint(0, 0));
    EXPECT_EQ(column.width(), 163);
    for (const auto &e : d.OtherAccounts())
        EXPECT_EQ(e.button->height(), 40);
    // The one-pixel line falls between two pixel columns: it shows as the
    // mean of its colour and the box's.
    const QColor line = Skin(L"clr_line_1"), back = Skin(L"clr_lbl_bk_noraml");
    const QRgb blended = qRgb((line.red() + back.red()) / 2, (line.green() + back.green()) / 2,
                              (line.blue() + back.blue()) / 2);
    bool border = false;
    for (int dx = -1; dx <= 2; ++dx) {
        const QRgb px = account.pixel(client.x() + column.left() + dx, client.y() + column.center().y());
        border = border || uitest::Near(px, line.rgb(), 8) || uitest::Near(px, blended, 6);
    }
    std::string seen;
    for (int dx = -2; dx <= 3; ++dx)
        seen += QColor(account.pixel(client.x() + column.left() + dx, client.y() + column.center().y())).name().toStdString() + " ";
    EXPECT_TRUE(border) << "the column's border; seen " << seen << " at x " << client.x() + column.left()
                        << " want " << Skin(L"clr_line_1").name().toStdString();
    // The tab strip: fixed 90 x 32 cells.
    CSUITabCtrlComplex *tabs = d.Tabs();
    ASSERT_NE(tabs->GetTabHandleByIndex(1), nullptr);
    const ui::CRect first = tabs->GetTabRect(tabs->GetTabHandleByIndex(0));
    EXPECT_EQ(first.Width(), 90);
    EXPECT_EQ(first.Height(), 32);

    // The rights tab on wall areas: one drawn area over column 1, row 0.
    tabs->SelectTab(tabs->GetTabHandleByIndex(1));
    CUserPriorityPage *rights = d.RightsPage();
    ASSERT_TRUE(SpinUntil([&] { return rights->isVisible(); }));
    rights->ShowKind(0);
    rights->ChooseOption(0, kOptionCustom);
    rights->WallList()->setCurrentRow(0);
    ASSERT_TRUE(SpinUntil([&] { return !rights->Grid().grid.isEmpty(); }));
    const WallGrid g = rights->Grid();
    const QPoint hotCell(g.grid.left() + g.cellWidth + g.cellWidth / 2, g.grid.top() + g.cellHeight / 2);
    rights->DrawArea(hotCell, hotCell);
    QCoreApplication::processEvents();
    QImage walls = d.grab().toImage();
    walls.save(QString::fromStdString((Artifacts() / "rights_wall_areas.png").string()));
    const QPoint box = rights->PictureBox()->mapTo(&d, QPoint(0, 0));
    // Away from the cell's label, near its top-left corner.
    const QPoint hotPixel = box + QPoint(g.grid.left() + g.cellWidth + 6, g.grid.top() + 6);
    const QPoint normalPixel = box + QPoint(g.grid.left() + 6, g.grid.top() + 6);
    EXPECT_TRUE(uitest::Near(walls.pixel(hotPixel), Skin(L"clr_wallArea_hot").rgb(), 12)) << "the drawn area is hot";
    EXPECT_TRUE(uitest::Near(walls.pixel(normalPixel), Skin(L"clr_wallArea_normal").rgb(), 12)) << "others normal";

    // The signal tree with ticked items.
    rights->ShowKind(1);
    rights->ChooseOption(1, kOptionCustom);
    CResourceTreeCtrl *tree = rights->Tree(0);
    ASSERT_TRUE(SpinUntil([&] { return tree->ItemOf(L"RT_SIGNAL.in2") != nullptr; }));
    for (const wchar_t *id : {L"RT_SIGNAL.in2", L"RT_SIGNAL.in5"}) {
        QTreeWidgetItem *item = tree->ItemOf(id);
        tree->RecordToggle(item);
        item->setCheckState(0, Qt::Checked);
    }
    QCoreApplication::processEvents();
    QImage signalTree = d.grab().toImage();
    signalTree.save(QString::fromStdString((Artifacts() / "rights_signals.png").string()));
    EXPECT_EQ(tree->ItemOf(L"RT_SIGNAL.in2")->checkState(0), Qt::Checked);
    EXPECT_EQ(tree->ItemOf(L"RT_SIGNAL.in1")->checkState(0), Qt::Unchecked);
    // A ticked box differs from an unticked one on screen.
    auto boxImage = [&](const wchar_t *id) {
        const QRect r = tree->visualItemRect(tree->ItemOf(id));
        return tree->viewport()->grab(QRect(r.left(), r.top(), 40, r.height())).toImage();
    };
    EXPECT_NE(boxImage(L"RT_SIGNAL.in2"), boxImage(L"RT_SIGNAL.in1")) << "a check mark is drawn";

    // The account tab of a new account.
    d.OnAddUser();
    static_cast<CSUIEdit *>(d.PropertyPage()->Control(IDC_EDIT_USER))->setText("op4");
    QCoreApplication::processEvents();
    d.grab().toImage().save(QString::fromStdString((Artifacts() / "account_new.png").string()));
}
