// The matrix windows under Xvfb: the pane with three matrices (one offline
// from the fake master's online states), and the channel view of a BILX
// matrix with channels 1 and 3 busy. The PNGs are kept in
// build/artifacts/device_plugins/ and checked by regions: the pane
// background RGB(52, 52, 52) with white row texts and the offline picture's
// red cross, the busy and idle pictures at their columns.
#include "MatrixTestSupport.h"

#include "channel_view/ViewBILXChannelDlg.h"
#include "pane/MatrixDlg.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <QLabel>

#include <gtest/gtest.h>

#include <filesystem>

using namespace matrixtest;
using namespace matrixplugin;

namespace {

using uitest::Near;

// Renders the pane and the channel view from scripted data, grabs each into an image and samples
// its pixels. The tests wait for the loaded state, not just for a visible window, because the
// pictures change only after an answer has arrived. This handler stands in for the host in the
// channel view test: it writes a wall id through the event's out pointer, which must point to a
// std::wstring, and does nothing when the event or the pointer is null.
void OnCurrentWall(MONITOR_EVENT *e, void *)
{
    if (e && e->out)
        *static_cast<std::wstring *>(e->out) = L"RT_WALL.demo";
}

class MatrixScreenshot : public MatrixFixture {
protected:
    void SetUp() override
    {
        MatrixFixture::SetUp();
        std::filesystem::create_directories(PLEXA_ARTIFACT_DIR);
        // The answers are fixed and the handler captures nothing, so no lock is needed here, and
        // only RT_MATRIX.2 is offline.
        master->SetHandler([](const fake::Received &r) -> std::optional<std::wstring> {
            if (r.header.code == 0xA0B0)
                return OnlineReply({{L"RT_MATRIX.1", 1}, {L"RT_MATRIX.2", 0}, {L"RT_MATRIX.3", 1}});
            return fake::Reply(0);
        });
    }
};

TEST_F(MatrixScreenshot, ThePaneWithThreeMatricesOneOffline)
{
    SetMatrices({Matrix(L"RT_MATRIX.1", L"Matrix hall"), Matrix(L"RT_MATRIX.2", L"Matrix B (offline)"),
                 Matrix(L"RT_MATRIX.3", L"Rack matrix")});
    CMatrixDlg pane;
    pane.resize(320, 200);
    pane.show();
    ASSERT_TRUE(SpinUntil([&] { return pane.List()->GetItemCount() == 3 && pane.isVisible(); }));
    // Rows appear before the online answer does, so a grab taken at the row count could still show
    // the offline matrix with the online picture.
    ASSERT_TRUE(SpinUntil([&] { return pane.List()->RowImage(pane.List()->FindResourceItem(L"RT_MATRIX.2")) ==
                                       kImageOffline; }));
    QCoreApplication::processEvents();
    // A fixed pixel format keeps the colour comparisons independent of what the platform grabs.
    const QImage shot = pane.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(shot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/matrix_pane.png")));
    // Five pixels in from the bottom right corner, (315, 195) in a 320 by 200 image, lies below
    // the three rows and clear of their text.
    EXPECT_TRUE(Near(shot.pixel(shot.width() - 5, shot.height() - 5), QColor(52, 52, 52))) << "the background";
    // Row rectangles are relative to the list's viewport, but the image is of the whole pane;
    // without this offset the wrong pixels would be counted.
    const QPoint origin = pane.List()->viewport()->mapTo(&pane, QPoint(0, 0));
    for (int row = 0; row < 3; ++row) {
        QRect r;
        ASSERT_TRUE(pane.List()->GetItemRect(row, &r));
        r.translate(origin);
        int white = 0, red = 0;
        // QRect's bottom() is the last row inside the rectangle, hence the <=. Each line is split
        // at 20 pixels: the picture lies left of that, the text is counted in the 100 columns
        // after it.
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left() + 20; x < r.left() + 120; ++x)
                white += Near(shot.pixel(x, y), QColor(255, 255, 255), 60);
            for (int x = r.left(); x < r.left() + 20; ++x)
                red += Near(shot.pixel(x, y), QColor(217, 40, 40), 50);
        }
        EXPECT_GT(white, 10) << "row " << row << ": white text";
        // The offline row is found by its id, so the check holds in whatever order the list shows
        // the matrices.
        const bool offline = pane.List()->GetItemResource(row)->oid == L"RT_MATRIX.2";
        // Up to four reddish pixels still count as no cross, which leaves room for stray edge
        // colours.
        EXPECT_EQ(red > 4, offline) << "row " << row << ": the red cross only on the offline matrix";
    }
}

// A list the master could not answer: the pane says so, with the reason,
// where it would otherwise say that no matrix is configured.
TEST_F(MatrixScreenshot, ThePaneWhoseListCouldNotBeRead)
{
    {
        std::lock_guard<std::mutex> g(matrices->lock);
        // The upper 32 bits carry 0x10001 and the lower ones are all set. The cast comes before
        // the shift because shifting a 32-bit int by 32 is undefined. It must be set before the
        // pane is built, so that its first load already fails.
        matrices->typeAnswer = (std::uint64_t(0x10001) << 32) | 0xFFFFFFFFu;
    }
    CMatrixDlg pane;
    pane.resize(320, 200);
    pane.show();
    ASSERT_TRUE(SpinUntil([&] { return pane.isVisible() && pane.ShowsEmptyText(); }));
    QCoreApplication::processEvents();
    const QImage shot = pane.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(shot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/matrix_pane_unread.png")));
    EXPECT_TRUE(pane.EmptyText().startsWith(QStringLiteral("The matrices could not be read from the master: ")))
        << pane.EmptyText().toStdString();
    EXPECT_FALSE(pane.EmptyText().contains(QStringLiteral("No matrix"))) << pane.EmptyText().toStdString();
    // Declared after the pane, so the lock is released before the pane is destroyed.
    std::lock_guard<std::mutex> g(matrices->lock);
    matrices->typeAnswer = 0;
}

TEST_F(MatrixScreenshot, TheChannelViewWithChannelsOneAndThreeBusy)
{
    RegisterMonitorEvent(&EVENT_GET_CURRENT_WALL, nullptr, &OnCurrentWall, nullptr);
    auto matrix = Matrix(L"RT_MATRIX.x", L"BILX matrix", MORAVIK_NOXA3300BILX_MODEL);
    CViewBILXChannelDlg dialog(matrix);
    // Replaces the window query, so no wall has to exist. Each window gets one path with one hop
    // through a matrix; input port 1 must show up as channel 1 and port 17 as channel 3.
    dialog.enumWindows = [](const std::wstring &) {
        std::list<TVK_WINDOW> windows;
        for (std::uint32_t port : {1u, 17u}) {
            TVK_WINDOW w;
            WND_SPATH_NODE road;
            WND_SPATH_ROUTE hop;
            hop.type = RT_MATRIX;
            hop.inport = port;
            road.routing.push_back(hop);
            w.spathroad.push_back(road);
            windows.push_back(w);
        }
        return windows;
    };
    dialog.show();
    ASSERT_TRUE(SpinUntil([&] { return dialog.Loaded() && dialog.isVisible(); }));
    QCoreApplication::processEvents();
    const QImage shot = dialog.grab().toImage().convertToFormat(QImage::Format_RGB32);
    RemoveMonitorEvent(&EVENT_GET_CURRENT_WALL, &OnCurrentWall);
    ASSERT_TRUE(shot.save(QString::fromUtf8(PLEXA_ARTIFACT_DIR "/matrix_channel_view.png")));
    for (int k = 1; k <= kChannelCount; ++k)
        for (bool output : {false, true}) {
            // The cells are found by object name, numbered in pairs from 6026 with input first:
            // channel 3 has 6030 for its input and 6031 for its output.
            const auto *cell = dialog.findChild<QLabel *>(QString::number(6026 + 2 * (k - 1) + (output ? 1 : 0)));
            ASSERT_NE(cell, nullptr);
            const QPoint centre = cell->mapTo(&dialog, cell->rect().center());
            // One busy input port colours both cells of its channel, so input and output share the
            // same expectation.
            const bool busy = k == 1 || k == 3;
            EXPECT_TRUE(Near(shot.pixel(centre), busy ? QColor(217, 83, 79) : QColor(92, 184, 92), 20))
                << "channel " << k << (output ? " out" : " in");
        }
}

} // namespace
