// The resource list with a hover tooltip and the fixed row height, under the
// offscreen platform: no tool text, no tooltip window; the lines per kind
// of resource; off the rows the tooltip hides; a tool text set later
// switches it on at the next hover.
#include "KitTestApp.h"

#include <QCL_PluginKit/ResLstBaseWithToolTips.h>
#include <QCL_PluginKit/ResourceNotifier.h>

#include <QCL_SoftwareUI/SUIToolkitExtras.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace tooltip_list_test {

using namespace pluginkit;

class TipList : public CResLstBaseWithToolTips {
public:
    int GetResourceImage(const std::shared_ptr<TVK_RESOURCE> &) override { return 1; }
    void InitImageList() override { Images().assign(2, QPixmap(16, 16)); }
};

class ToolTipList : public ::testing::Test {
protected:
    void SetUp() override
    {
        list.SetResourceMgr(&manager);
        list.InitImageList();
        list.resize(300, 400);
        list.show();
        auto plain = std::make_shared<TVK_RESOURCE>(L"RT_CREATOR.P", RT_CREATOR, L"Plain", 0u);
        auto host = std::make_shared<CENTRAL_RESOURCE>();
        host->oid = L"RT_CREATOR.H";
        host->type = RT_CREATOR;
        host->name = L"Host";
        host->model = L"CR-PGM3";
        list.InsertResources({plain, host}, true, 0);
    }
    void Move(int row)
    {
        QRect rect;
        ASSERT_TRUE(list.GetItemRect(row, &rect));
        const QPoint at = rect.center();
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(list.viewport()->mapToGlobal(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list.viewport(), &move);
    }
    QApplication &app = kittest::App();
    CVPluginResourceMgr manager{CreateResourceFactory(RT_CREATOR)};
    TipList list;
};

TEST_F(ToolTipList, WithoutToolTextNoTooltipIsMade)
{
    Move(0);
    Move(1);
    EXPECT_EQ(list.ToolTip(), nullptr);
}

TEST_F(ToolTipList, LinesPerKindOfResource)
{
    TVK_RESOURCE plain(L"RT_CREATOR.P", RT_CREATOR, L"Plain", 0u);
    EXPECT_EQ(list.TipDescription(plain), L"Plain");
    CENTRAL_RESOURCE host;
    host.name = L"Host";
    host.model = L"CR-PGM3";
    EXPECT_EQ(list.TipDescription(host), L"Host\nCR-PGM3");
    MATRIX_RESOURCE matrix;
    matrix.name = L"M";
    matrix.model = L"X";
    matrix.output = 0;
    const wchar_t *output = SignalOutput2Str(0);
    EXPECT_EQ(list.TipDescription(matrix), L"M\nX\n" + std::wstring(output ? output : L""));
    list.SetExtraTipLine(L"extra");
    EXPECT_EQ(list.TipDescription(host), L"Host\nCR-PGM3\nextra");
}

TEST_F(ToolTipList, ToolTextSetLaterSwitchesTheTipOnAndOffTheRowsItHides)
{
    Move(0);
    ASSERT_EQ(list.ToolTip(), nullptr);
    list.SetTipText(L"hosts");
    Move(list.FindResourceItem(L"RT_CREATOR.H"));
    ASSERT_NE(list.ToolTip(), nullptr);
    CSUIToolTipCtrl *tip = list.ToolTip();
    // The tooltip follows the mouse itself once it exists: the next move
    // starts its delay and it shows the hovered row's lines.
    Move(list.FindResourceItem(L"RT_CREATOR.H"));
    ASSERT_TRUE(QTest::qWaitFor([tip] { return tip->isVisible(); }, 10000));
    EXPECT_EQ(tip->ShownText(), L"hosts");
    list.OnHotTrack(-1, QPoint());
    EXPECT_FALSE(tip->isVisible());
}

TEST_F(ToolTipList, FixedRowHeightIsSixtyAtOnce)
{
    list.SetFixedRowHeight();
    EXPECT_EQ(list.RowHeightNow(), CResourceListBase::kFixedRowHeight);
    QRect rect;
    ASSERT_TRUE(list.GetItemRect(0, &rect));
    EXPECT_EQ(rect.height(), 60);
    // The rows the view lays out, not only the list's own figure.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.visualRect(list.model()->index(1, 0)).top() == 60; }, 10000));
    EXPECT_EQ(list.HitTest(QPoint(10, 90)), 1);
}

} // namespace tooltip_list_test
