// The run-information window under Xvfb: the window tab with three windows
// of the current wall from the fake master's 0x3005 answer. The PNG is kept
// in build/artifacts/device_plugins/ and checked by regions: the tab
// strip's two cells (the selected one drawn unlike the other, each with its
// caption's text pixels), the three rows with their texts, and the close
// button under the tabs.
#include "RunInfoTestSupport.h"

#include "lists/DlgWndList.h"

#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/TabCtrlStyle.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace runinfotest;
using namespace ommgr;

namespace {

// The most frequent colour of a region, and how many pixels differ from it.
struct RegionLook {
    QRgb dominant = 0;
    int others = 0;
};

RegionLook Look(const QImage &image, const QRect &region)
{
    std::map<QRgb, int> counts;
    const QRect r = region.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y)];
    RegionLook look;
    int best = 0;
    for (const auto &[colour, n] : counts) {
        if (n > best) {
            best = n;
            look.dominant = colour;
        }
    }
    for (const auto &[colour, n] : counts)
        if (!uitest::Near(colour, look.dominant, 40))
            look.others += n;
    return look;
}

class RunInfoScreenshot : public RunInfoFixture {
protected:
    void SetUp() override
    {
        RunInfoFixture::SetUp();
        std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
        SetWindows(kWall, {WallWindow(1, L"Lobby camera", 0, 1920), WallWindow(2, L"Weather map", 1920, 1920),
                           WallWindow(3, L"Desk PC", 0, 960, 0x40)});
    }
};

TEST_F(RunInfoScreenshot, TheWindowTabWithThreeRows)
{
    CRunInfoState state;
    CRunInfoMgrDlg dialog(state);
    dialog.show();
    CSUIListCtrl *list = dialog.WindowTab()->List();
    ASSERT_TRUE(SpinUntil([&] { return !dialog.Busy() && list->GetItemCount() == 3 && dialog.isVisible(); }));
    QCoreApplication::processEvents();
    const QImage shot = dialog.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(shot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/runinfo_window_tab.png")));

    // The tab strip: two cells, the window tab's drawn as the selected one.
    CSUITabCtrlComplex *tabs = dialog.Tabs();
    ASSERT_EQ(tabs->GetNumberTabs(), 2);
    RegionLook cells[2];
    for (int i = 0; i < 2; ++i) {
        const ui::CRect r = tabs->GetTabRect(tabs->GetTabHandleByIndex(i));
        ASSERT_FALSE(r.IsRectEmpty()) << "cell " << i;
        const QPoint origin = tabs->mapTo(&dialog, QPoint(r.left, r.top));
        cells[i] = Look(shot, QRect(origin, QSize(r.Width(), r.Height())).adjusted(2, 2, -2, -2));
        EXPECT_GT(cells[i].others, 15) << "cell " << i << ": its caption's text";
    }
    EXPECT_EQ(tabs->GetTabWindow(tabs->GetSelectedTab()), dialog.WindowTab());
    EXPECT_FALSE(uitest::Near(cells[0].dominant, cells[1].dominant, 10)) << "the selected cell looks unlike the other";

    // The columns fill the list; three rows with their texts in the signal
    // column, a fourth row's cell empty.
    int columns = 0;
    for (int c = 0; c < 6; ++c)
        columns += list->GetColumnWidth(c);
    EXPECT_LE(columns, list->viewport()->width() + 2);
    EXPECT_GE(columns, list->viewport()->width() - 24) << "no empty strip right of the columns";
    const QPoint viewport = list->viewport()->mapTo(&dialog, QPoint(0, 0));
    QRect cell;
    for (int row = 0; row < 3; ++row) {
        ASSERT_TRUE(list->GetSubItemRect(row, 1, ui::LVIR_BOUNDS, &cell));
        cell.translate(viewport);
        EXPECT_GT(Look(shot, cell.adjusted(3, 3, -3, -3)).others, 20) << "row " << row << ": the signal's name";
    }
    cell.translate(0, cell.height());
    EXPECT_EQ(Look(shot, cell.adjusted(3, 3, -3, -3)).others, 0) << "no fourth row";

    // The close button under the tabs.
    ASSERT_TRUE(dialog.CloseButton()->isVisible());
    const QRect button(dialog.CloseButton()->mapTo(&dialog, QPoint(0, 0)), dialog.CloseButton()->size());
    EXPECT_GE(button.top(), tabs->mapTo(&dialog, QPoint(0, tabs->height())).y()) << "below the tab control";
    EXPECT_GT(Look(shot, button.adjusted(4, 4, -4, -4)).others, 15) << "its caption";
}

} // namespace
