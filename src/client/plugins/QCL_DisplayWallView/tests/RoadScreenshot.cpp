// The signal path road dialog as a user sees it, on a real X server
// (xvfb-run): opened modal from the window menu of a window whose road runs
// from a VGA signal through a matrix to the processor, grabbed with its
// caption and kept as build/artifacts/wall_view/road_dialog.png; checked by
// regions: the three boxes in their colours, the recoloured icon's light
// outline in the signal box.
#include "WallTestSupport.h"

#include "../dialogs/SignalPathRoadDlg.h"
#include "ModalProbe.h"

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

using namespace walltest;
using namespace wallview;

namespace {

class RoadShot : public WallFixture {};

int CountNear(const QImage &image, const QRect &area, const QColor &colour)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += NearColour(image.pixelColor(x, y), colour, 8) ? 1 : 0;
    return n;
}

TEST_F(RoadShot, TheRoadDialogFromTheWindowMenu)
{
    auto *matrices = new ListAgent(RT_MATRIX);
    auto *processors = new ListAgent(RT_PROCESSOR);
    RegisterLocalResourceAgent(matrices);
    RegisterLocalResourceAgent(processors);
    auto m = std::make_shared<MATRIX_RESOURCE>();
    m->oid = L"RT_MATRIX.m";
    m->type = RT_MATRIX;
    m->name = L"Router A";
    matrices->records.push_back(m);
    auto p = std::make_shared<PROCESSOR_RESOURCE>();
    p->oid = L"RT_PROCESSOR.p";
    p->type = RT_PROCESSOR;
    p->name = L"Hall";
    p->model = L"ORV 600T";
    processors->records.push_back(p);
    auto signal = MakeSignal(L"RT_SIGNAL.vga", L"Desk PC");
    signal->output = Str2SignalOutput(L"VGA");
    {
        std::lock_guard<std::mutex> g(signalAgent->lock);
        signalAgent->records.push_back(signal);
    }
    auto wall = MakeWall(L"RT_WALL.roadshot", L"Control room", 1, 2);
    AddWall(wall);
    auto canvas = MakeCanvas(wall);
    // The signal's port on its output 2, and a source without a port (a
    // camera's, -1 in the record), whose middle box says so in words.
    const struct {
        std::uint32_t id;
        std::int32_t sourcePort;
        QString file;
    } cases[] = {{1, 2, QStringLiteral("road_dialog.png")}, {2, -1, QStringLiteral("road_dialog_unset_port.png")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        auto record = MakeWindow(c.id, WT_DSP, 0, 0, 1920, 1080, L"RT_SIGNAL.vga");
        WND_SPATH_NODE &road = record->spathroad.front();
        road.src.channel = static_cast<decltype(road.src.channel)>(c.sourcePort);
        road.dest.oid = p->oid;
        road.dest.type = RT_PROCESSOR;
        road.dest.channel = 3;
        WND_SPATH_ROUTE hop;
        hop.oid = m->oid;
        hop.type = RT_MATRIX;
        hop.inport = 5;
        hop.outport = 12;
        road.routing.push_back(hop);
        Push(*canvas, WM_WNDS_OPENED, {Opened(canvas->WallId(), record)});
        CTVKWnd *wnd = canvas->FindWnd(c.id);
        ASSERT_NE(wnd, nullptr);

        QImage shot, client;
        QColor signalColour, matrixColour, processorColour;
        ASSERT_TRUE(WithNextModal<CSignalPathRoadDlg>([&] { wnd->ExecuteWndMenuCommand(218, {*record}); },
                                                      [&](CSignalPathRoadDlg &d) {
                                                          for (int i = 0; i < 10; ++i)
                                                              QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                                                          shot = d.grab().toImage();
                                                          if (QWidget *area = d.findChild<QWidget *>("roadCanvas"))
                                                              client = area->grab().toImage();
                                                          signalColour = d.SignalColour();
                                                          matrixColour = d.MatrixColour();
                                                          processorColour = d.ProcessorColour();
                                                      }));
        ASSERT_FALSE(shot.isNull());
        const QString dir = QStringLiteral(PLEXA_ARTIFACT_DIR);
        QDir().mkpath(dir);
        ASSERT_TRUE(shot.save(dir + "/" + c.file));
        ASSERT_FALSE(client.isNull());
        const QRect area(0, 0, CSignalPathRoadDlg::kWidth, CSignalPathRoadDlg::kHeight);
        const QImage body = client.convertToFormat(QImage::Format_RGB32);
        EXPECT_GT(CountNear(body, CSignalPathRoadDlg::SignalBox(area), signalColour), 2000);
        EXPECT_GT(CountNear(body, CSignalPathRoadDlg::MiddleBox(area), matrixColour), 2000);
        EXPECT_GT(CountNear(body, CSignalPathRoadDlg::ProcessorBox(area), processorColour), 2000);
        // The icon's outline: white pixels in the left half of the signal box.
        const QRect box = CSignalPathRoadDlg::SignalBox(area);
        int white = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x < box.center().x(); ++x)
                white += NearColour(body.pixelColor(x, y), Qt::white, 2) ? 1 : 0;
        EXPECT_GT(white, 5);
    }
}

} // namespace
