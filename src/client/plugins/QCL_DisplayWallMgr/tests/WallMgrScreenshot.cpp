// Screenshots of the wall manager under Xvfb: the resource selection dialog
// over its group tree and a list of signals with their pictures, a resource
// tree with three selected rows, and the start page. The PNGs are kept in
// build/artifacts/wall_mgr/ and checked by regions: the start page's
// background, the selected rows' highlight, a picture in front of each list
// entry, the trees' one-pixel dark frame.
#include "StoreAgentDouble.h"
#include "UiTestSupport.h"

#include "core/ResourceSelectDlg.h"
#include "core/StartPageDlg.h"
#include "core/WallMgrModule.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PluginKit/ResourceTree.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace wallmgr_shots {

using namespace wallmgr;

bool SpinUntil(const std::function<bool()> &done) { return uitest::SpinUntil(done, 10000); }


std::shared_ptr<TVK_RESOURCE> Signal(const std::wstring &id, const std::wstring &name, const wchar_t *kind)
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->oid = id;
    s->type = RT_SIGNAL;
    s->name = name;
    s->output = Str2SignalOutput(kind);
    return s;
}

std::filesystem::path Artifacts()
{
    std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
    return PLEXA_ARTIFACT_DIR;
}

bool IsFrame(QRgb c) { return uitest::Near(c, qRgb(29, 29, 29), 6); }

class Shots : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::App();
        SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        InitTVKExplorerHelper();
        auto *agent = new store_double::TableAgent(RT_SIGNAL);
        agent->byGroup[L"RT_SIGNAL.ROOT.ID"] = {
            std::make_shared<TVK_RESOURCE>(L"G1", RT_GROUP, L"Lobby", 0u),
            std::make_shared<TVK_RESOURCE>(L"G2", RT_GROUP, L"Control room", 0u),
            Signal(L"S1", L"Camera 1", L"IPVIDEO"), Signal(L"S2", L"Camera 2", L"IPVIDEO"),
            Signal(L"S3", L"Desk PC", L"HDMI"), Signal(L"S4", L"Camera 10", L"IPVIDEO")};
        agent->byGroup[L"G1"] = {Signal(L"S5", L"Entrance", L"IPVIDEO")};
        RegisterLocalResourceAgent(agent);
    }
    void TearDown() override { UninitTVKExplorerHelper(); }
};

// The chooser opened for a Dual-Link input over a group of IP-video and
// HDMI signals: the empty list says inside it that no type the signal
// dialog offers can feed the input, and what to do instead.
TEST_F(Shots, SelectionDialogSaysWhyItsListIsEmpty)
{
    CDlgResourceSelect dialog(L"", RT_SIGNAL, false, {Str2SignalOutput(L"Dual-Link")}, L"");
    dialog.show();
    ASSERT_TRUE(SpinUntil([&] {
        return dialog.Tree()->RootItem() && !dialog.Tree()->Loading() && !dialog.Filling() &&
               !dialog.List()->EmptyNote().isEmpty();
    }));
    // The note's layout is posted; grab() paints what is laid out then.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QImage shot = dialog.grab().toImage();
    ASSERT_TRUE(shot.save(QString::fromStdString((Artifacts() / "selection_dialog_none_fits.png").string())));
    EXPECT_EQ(dialog.List()->GetItemCount(), 0);
    EXPECT_TRUE(dialog.List()->EmptyNote().startsWith(
        QStringLiteral("No signal type the signal dialog offers can feed this input (Dual-Link)")));
    // The words are drawn inside the list: text-coloured pixels on its body.
    const QPoint origin = dialog.List()->viewport()->mapTo(&dialog, QPoint(0, 0));
    const QRect body(origin, dialog.List()->viewport()->size());
    const QRgb back = shot.pixel(body.left() + 4, body.top() + 4);
    int drawn = 0;
    for (int y = body.top(); y < body.bottom(); ++y)
        for (int x = body.left(); x < body.right(); x += 2)
            if (!uitest::Near(shot.pixel(x, y), back, 60))
                ++drawn;
    EXPECT_GT(drawn, 200) << "the reason is readable on the list's background";
}

TEST_F(Shots, SelectionDialogTreeAndStartPage)
{
    // The selection dialog: groups on the left, signals with pictures on the right.
    CDlgResourceSelect dialog(L"", RT_SIGNAL, false, {}, L"");
    dialog.show();
    ASSERT_TRUE(SpinUntil([&] {
        return dialog.Tree()->RootItem() && !dialog.Tree()->Loading() && !dialog.Filling() &&
               dialog.List()->GetItemCount() == 4;
    }));
    QTest::qWait(100);
    const QImage select = dialog.grab().toImage();
    ASSERT_TRUE(select.save(QString::fromStdString((Artifacts() / "selection_dialog.png").string())));
    const QPoint listOrigin = dialog.List()->mapTo(&dialog, QPoint(0, 0));
    for (int row = 0; row < 4; ++row) {
        const QRect r = dialog.List()->visualRect(dialog.List()->model()->index(row, 0));
        const QPoint at = listOrigin + dialog.List()->viewport()->mapTo(dialog.List(), r.topLeft());
        int coloured = 0; // a picture in front of the entry: pixels unlike the row's background
        const QRgb back = select.pixel(at.x() + r.width() - 4, at.y() + r.height() / 2);
        for (int x = 2; x < 18; ++x)
            for (int y = r.height() / 2 - 6; y < r.height() / 2 + 6; ++y)
                if (!uitest::Near(select.pixel(at.x() + x, at.y() + y), back, 24))
                    ++coloured;
        EXPECT_GT(coloured, 20) << "row " << row;
    }
    const QPoint treeOrigin = dialog.Tree()->mapTo(&dialog, QPoint(0, 0));
    EXPECT_TRUE(IsFrame(select.pixel(treeOrigin.x() + 1, treeOrigin.y() + 60)));
    EXPECT_TRUE(IsFrame(select.pixel(listOrigin.x() + 1, listOrigin.y() + 60)));

    // A resource tree with three selected rows.
    class Tree : public pluginkit::CResourceTreeBaseEx {
    public:
        int GetItemImage(const TVK_RESOURCE &) override { return 0; }
    };
    pluginkit::CVPluginResourceMgrBase manager(pluginkit::CreateResourceFactory(RT_SIGNAL));
    Tree tree;
    tree.resize(260, 220);
    tree.SetResourceMgr(&manager);
    tree.InitImageList();
    tree.ReloadResources();
    tree.show();
    ASSERT_TRUE(SpinUntil([&] { return tree.RootItem() && !tree.Loading() && tree.RootItem()->childCount() == 6; }));
    tree.ClearSelection();
    std::vector<QTreeWidgetItem *> rows;
    for (const wchar_t *id : {L"S1", L"S2", L"S4"}) {
        rows.push_back(tree.FindItemByResource(id));
        tree.SelectItemsEx(rows.back(), rows.size() == 1);
    }
    tree.setFocus();
    QTest::qWait(100);
    const QImage treeShot = tree.grab().toImage();
    ASSERT_TRUE(treeShot.save(QString::fromStdString((Artifacts() / "resource_tree.png").string())));
    for (QTreeWidgetItem *row : rows) {
        const QRect r = tree.visualItemRect(row);
        const QPoint p = tree.viewport()->mapTo(&tree, QPoint(tree.viewport()->width() - 10, r.center().y()));
        const QColor c(treeShot.pixel(p));
        EXPECT_GT(c.blue(), c.red() + 40) << "the selection's blue highlight";
    }
    const QRect unselected = tree.visualItemRect(tree.FindItemByResource(L"S3"));
    const QColor u(treeShot.pixel(tree.viewport()->mapTo(&tree, QPoint(tree.viewport()->width() - 10, unselected.center().y()))));
    EXPECT_FALSE(u.blue() > u.red() + 40) << "an unselected row is not highlighted";
    EXPECT_TRUE(IsFrame(treeShot.pixel(1, 100)));

    // The start page.
    QWidget main;
    main.resize(640, 420);
    CStartPageDlg page(&main, [] {});
    page.show();
    main.show();
    QTest::qWait(100);
    const QImage start = page.grab().toImage();
    ASSERT_TRUE(start.save(QString::fromStdString((Artifacts() / "start_page.png").string())));
    for (QPoint p : {QPoint(10, 10), QPoint(start.width() - 10, start.height() - 10), QPoint(40, 150)})
        EXPECT_TRUE(uitest::Near(start.pixel(p), qRgb(237, 240, 243), 2)) << p.x() << "," << p.y();
}

// The start page when the walls could not be read: the sentence with its
// reason in place of the button (start_page_unread.png), dark words on the
// page's light background.
TEST_F(Shots, TheStartPageSaysTheWallsCouldNotBeRead)
{
    QWidget main;
    main.resize(640, 420);
    CStartPageDlg page(&main, [] {});
    page.SetUnreadText(QStringLiteral("The walls could not be read from the master: The request failed inside the "
                                      "master; its log says why."));
    page.show();
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const QImage start = page.grab().toImage();
    ASSERT_TRUE(start.save(QString::fromStdString((Artifacts() / "start_page_unread.png").string())));
    EXPECT_FALSE(page.AddWallButton()->isVisible());
    int dark = 0;
    for (int y = 0; y < start.height(); ++y)
        for (int x = 0; x < start.width(); ++x)
            dark += qGray(start.pixel(x, y)) < 120 ? 1 : 0;
    EXPECT_GT(dark, 200) << "the sentence is drawn readable on the page";
    EXPECT_TRUE(uitest::Near(start.pixel(10, 10), qRgb(237, 240, 243), 2));
}

} // namespace wallmgr_shots
