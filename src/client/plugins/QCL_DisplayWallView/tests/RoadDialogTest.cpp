// The signal path road dialog: the road model from hand-written window
// records, and the dialog's picture grabbed offscreen and sampled.
#include "WallTestSupport.h"

#include "../ViewWallMgr.h"
#include "../canvas/CanvasPrompts.h"
#include "../dialogs/SignalPathRoadDlg.h"
#include "ModalProbe.h"

#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>

using namespace walltest;
using namespace wallview;

namespace {

// Builds one hop of a signal's way: `in` is the port where the signal enters the device, `out` the
// one where it leaves. Ports 5 and 12 on "M" later show up as the end of the link from "S" and the
// start of the link to "P".
WND_SPATH_ROUTE RoadHop(const std::wstring &id, int type, std::uint32_t in, std::uint32_t out)
{
    WND_SPATH_ROUTE h;
    h.oid = id;
    h.type = type;
    h.inport = in;
    h.outport = out;
    return h;
}

// A window with exactly one road, from port 2 of "S" to port 3 of "P", through the given hops in
// their order. An empty list makes the direct road. The tests below compare against these fixed
// ids and ports.
TVK_WINDOW RoadOfWindow(std::list<WND_SPATH_ROUTE> hops)
{
    TVK_WINDOW w;
    w.type = WT_DSP;
    WND_SPATH_NODE n;
    n.src.oid = L"S";
    n.src.type = RT_SIGNAL;
    n.src.channel = 2;
    n.dest.oid = L"P";
    n.dest.type = RT_PROCESSOR;
    n.dest.channel = 3;
    n.routing = std::move(hops);
    w.spathroad.push_back(n);
    return w;
}

// One road object is built four times over, so Build has to replace what the previous window left.
// Otherwise the count of level-1 links would grow and the device list would not be empty at the
// end.
TEST(SignalPathRoad, LevelsAndNames)
{
    SignalPathRoad road;
    road.Build(RoadOfWindow({RoadHop(L"M", RT_MATRIX, 5, 12)}));
    const auto &l1 = road.FirstLevelOne();
    // Asserted rather than expected, since the next lines dereference the first and the second
    // link.
    ASSERT_EQ(l1.size(), 2u);
    EXPECT_EQ(l1.front(), (SignalPathRoad::Connection{L"S", L"M", L"2", L"5"}));
    EXPECT_EQ(*std::next(l1.begin()), (SignalPathRoad::Connection{L"M", L"P", L"12", L"3"}));
    EXPECT_EQ(road.signalId, L"S");
    EXPECT_EQ(road.matrixId, L"M");
    EXPECT_EQ(road.lastDeviceId, L"P");

    // Two cascaded matrices: a level-2 link between them; level 1 unchanged in count.
    road.Build(RoadOfWindow({RoadHop(L"M", RT_MATRIX, 5, 12), RoadHop(L"M2", RT_MATRIX, 7, 8)}));
    EXPECT_EQ(road.FirstLevelOne().size(), 2u);
    // The level has to exist before at(2) is called, which throws for a missing key.
    ASSERT_EQ(road.roads.front().count(2), 1u);
    // The link joins the first matrix's output 12 to the second one's input 7.
    EXPECT_EQ(road.roads.front().at(2).front(), (SignalPathRoad::Connection{L"M", L"M2", L"12", L"7"}));
    EXPECT_EQ(road.lastDeviceId, L"P");

    // A source without a port of its own (a camera's, -1 in the record) says
    // so in words, never as the sentinel's number.
    TVK_WINDOW camera = RoadOfWindow({RoadHop(L"M", RT_MATRIX, 1, 12)});
    // The cast goes to the field's own type, so the value is the one the record would hold for -1
    // whether that type is signed or not.
    camera.spathroad.front().src.channel = static_cast<decltype(camera.spathroad.front().src.channel)>(-1);
    road.Build(camera);
    ASSERT_FALSE(road.FirstLevelOne().empty());
    EXPECT_EQ(road.FirstLevelOne().front(), (SignalPathRoad::Connection{L"S", L"M", L"not set", L"1"}));

    // Straight to the processor: one level-1 link, no intermediate device.
    road.Build(RoadOfWindow({}));
    // The processor is still the last device, so the device list holds only what lies between the
    // two ends.
    EXPECT_TRUE(road.deviceTypes.empty());
    EXPECT_EQ(road.lastDeviceId, L"P");
}

class RoadDialog : public WallFixture {
protected:
    void AddDevice(ListAgent *agent, std::shared_ptr<TVK_RESOURCE> r)
    {
        // The records are written under the agent's lock, so a device can also be added after the
        // agent has been registered.
        std::lock_guard<std::mutex> g(agent->lock);
        agent->records.push_back(std::move(r));
    }
    // The local store's matrices: "M", named "Router A".
    void RegisterMatrices()
    {
        auto *matrices = new ListAgent(RT_MATRIX);
        RegisterLocalResourceAgent(matrices);
        auto m = std::make_shared<MATRIX_RESOURCE>();
        // The id has to equal that of the hops made with RoadHop(L"M", ...); this is how the
        // dialog gets from the road to the name "Router A".
        m->oid = L"M";
        m->type = RT_MATRIX;
        m->name = L"Router A";
        AddDevice(matrices, m);
    }
};

// Looks for a fill colour on a grid of every third pixel, with less than 8 difference in each
// channel: a red of 100 accepts 93 to 107. It suits filled areas; a thin line can fall between the
// samples.
bool Has(const QImage &image, const QRect &area, const QColor &colour)
{
    // The margins leave out the box's border. An area up to 5 pixels high or 21 wide has no sample
    // left and gives false.
    for (int y = area.top() + 2; y < area.bottom() - 2; y += 3)
        for (int x = area.left() + 10; x < area.right() - 10; x += 3) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 8 && std::abs(c.green() - colour.green()) < 8 &&
                std::abs(c.blue() - colour.blue()) < 8)
                return true;
        }
    return false;
}

// Processors the master could not list leave the processor's box unnamed,
// and the dialog says why once it is up, in the interface's language.
TEST_F(RoadDialog, ProcessorsTheMasterCouldNotListAreSaid)
{
    RegisterMatrices();
    auto *processors = new ListAgent(RT_PROCESSOR);
    // The cast has to come before the shift, because shifting a 32-bit int by 32 is undefined. The
    // result is 0x1000100000025, with both halves in use, so a status cut to 32 bits would give
    // another text.
    const std::uint64_t failed = (std::uint64_t(0x10001) << 32) | 0x25;
    processors->typeStatus = failed;
    RegisterLocalResourceAgent(processors);
    std::vector<std::wstring> shown;
    // Takes the place of the real message box, which would wait for a user. The lambda holds
    // `shown` by reference, so it is removed again below before the vector goes out of scope.
    CanvasPrompts::Instance().SetMessageBox([&](QWidget *, const std::wstring &text, const std::wstring &, unsigned) {
        shown.push_back(text);
        return 0;
    });
    {
        CSignalPathRoadDlg dialog(RoadOfWindow({RoadHop(L"M", RT_MATRIX, 5, 12)}), nullptr, MakeSignal(L"S", L"Cam"));
        dialog.show();
        // The message does not have to be there when show() returns, so the event loop runs until
        // it comes.
        EXPECT_TRUE(SpinUntil([&] { return !shown.empty(); }));
        // The agent has no records at all, so there is no first processor to fall back on either.
        EXPECT_EQ(dialog.ProcessorText(), QString());
        EXPECT_EQ(dialog.MatrixText(), "Router A");
    }
    CanvasPrompts::Instance().SetMessageBox({});
    std::wstring sentence = CViewWallMgr::GetInstance().Text(L"IDS_STR_UNREAD_PROCESSOR");
    if (sentence.empty())
        sentence = L"The processors could not be read from the master: %s";
    // Comparing the whole vector also proves that the message was shown just once.
    EXPECT_EQ(shown, std::vector<std::wstring>{ReadFailureText(sentence, failed)});
    ASSERT_FALSE(shown.empty());
    // With position 0, rfind only tests whether the text starts with the sentence.
    EXPECT_EQ(shown.front().rfind(L"The processors could not be read from the master: ", 0), 0u);
}

TEST_F(RoadDialog, TheBoxesTheirNamesPortsAndTheFallBackNames)
{
    RegisterMatrices();
    auto *processors = new ListAgent(RT_PROCESSOR);
    RegisterLocalResourceAgent(processors);
    auto p = std::make_shared<PROCESSOR_RESOURCE>();
    // Not the "P" the road ends at, so the look-up by id misses and the fallback is used.
    p->oid = L"P0";
    p->type = RT_PROCESSOR;
    p->name = L"First";
    p->model = L"ORV 600T";
    AddDevice(processors, p);
    auto signal = MakeSignal(L"S", L"Camera 9");

    CSignalPathRoadDlg dialog(RoadOfWindow({RoadHop(L"M", RT_MATRIX, 5, 12)}), nullptr, signal);
    dialog.show();
    EXPECT_EQ(dialog.Client()->size(), QSize(CSignalPathRoadDlg::kWidth, CSignalPathRoadDlg::kHeight))
        << "the drawing area; the library's caption comes on top";
    EXPECT_EQ(dialog.MatrixText(), "Router A");
    EXPECT_EQ(dialog.ProcessorText(), "ORV 600T: First") << "a last device the store lacks: its first processor";
    QImage picture(CSignalPathRoadDlg::kWidth, CSignalPathRoadDlg::kHeight, QImage::Format_RGB32);
    {
        // The painter lives in a block of its own so that painting has ended before the image is
        // read.
        QPainter painter(&picture);
        dialog.Draw(painter, picture.rect());
    }
    const QRect client = picture.rect();
    EXPECT_TRUE(Has(picture, CSignalPathRoadDlg::SignalBox(client), dialog.SignalColour()));
    EXPECT_TRUE(Has(picture, CSignalPathRoadDlg::MiddleBox(client), dialog.MatrixColour()));
    EXPECT_TRUE(Has(picture, CSignalPathRoadDlg::ProcessorBox(client), dialog.ProcessorColour()));
    // Text in every box (the names, the ports): pixels far from the box's fill.
    const std::pair<QRect, QColor> boxes[] = {{CSignalPathRoadDlg::SignalBox(client), dialog.SignalColour()},
                                              {CSignalPathRoadDlg::MiddleBox(client), dialog.MatrixColour()},
                                              {CSignalPathRoadDlg::ProcessorBox(client), dialog.ProcessorColour()}};
    // Unlike Has, this visits every pixel inside the margins, because letters are thin.
    for (const auto &[b, fill] : boxes) {
        int text = 0;
        for (int y = b.top() + 4; y < b.bottom() - 4; ++y)
            for (int x = b.left() + 10; x < b.right() - 10; ++x) {
                const QColor c = picture.pixelColor(x, y);
                // The sum is compared first, then 0 or 1 is added. White on a fill of (60, 141,
                // 188) differs by 195 + 114 + 67 = 376 and counts.
                text += std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) +
                            std::abs(c.blue() - fill.blue()) > 150;
            }
        EXPECT_GT(text, 20) << b.x() << "," << b.y();
    }
    // Straight to the processor: no middle box.
    CSignalPathRoadDlg direct(RoadOfWindow({}), nullptr, signal);
    // This dialog is never shown; Draw needs only the painter and the rectangle.
    QImage second(CSignalPathRoadDlg::kWidth, CSignalPathRoadDlg::kHeight, QImage::Format_RGB32);
    {
        QPainter painter(&second);
        direct.Draw(painter, second.rect());
    }
    EXPECT_FALSE(Has(second, CSignalPathRoadDlg::MiddleBox(client).adjusted(0, 4, 0, -4), direct.MatrixColour()));
}

TEST(RoadIcon, ChannelsAreCutAt130AndWhatIsDarkTakesTheSignalColour)
{
    // Its red, 60, lies below the cut, so the colour must go in after the cutting: cut itself, it
    // would come out as (0, 255, 255).
    const QColor colour(0x3C, 0x8D, 0xBC);
    struct Case {
        QColor in;
        QColor out;
    };
    const Case cases[] = {
        {QColor(200, 200, 200), QColor(255, 255, 255)},
        {QColor(131, 131, 131), QColor(255, 255, 255)},
        {QColor(130, 130, 130), colour}, // not above 130: dark
        {QColor(20, 20, 20), colour},
        {QColor(200, 50, 50), QColor(255, 0, 0)}, // one channel light: kept as cut
        {QColor(0, 0, 0, 0), colour},             // transparent counts as black
    };
    // One pixel for each case, in a format with alpha so that the transparent case stays
    // transparent on the way in.
    QImage icon(static_cast<int>(std::size(cases)), 1, QImage::Format_ARGB32);
    for (int i = 0; i < icon.width(); ++i)
        icon.setPixelColor(i, 0, cases[i].in);
    const QImage out = RecolourRoadIcon(icon, colour);
    ASSERT_EQ(out.size(), icon.size());
    // rgb() reports an opaque colour, so alpha takes no part in the comparison.
    for (int i = 0; i < icon.width(); ++i)
        EXPECT_EQ(out.pixelColor(i, 0).rgb(), cases[i].out.rgb()) << i;
    EXPECT_TRUE(RecolourRoadIcon(QImage(), colour).isNull());
}

TEST_F(RoadDialog, TheSignalsIconIsRecolouredAndDrawnBesideItsName)
{
    auto signal = MakeSignal(L"S", L"Camera 9");
    // The output kind selects the picture, so it is set before the dialog is made.
    signal->output = Str2SignalOutput(L"VGA");
    CSignalPathRoadDlg dialog(RoadOfWindow({}), nullptr, signal);
    const QImage &icon = dialog.Icon();
    ASSERT_FALSE(icon.isNull()) << "the skin's picture of a VGA signal";
    int coloured = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
            const QColor c = icon.pixelColor(x, y);
            // Tested first, since the signal colour's own channels need not be 0 or 255 as those
            // of the other pixels must.
            if (c.rgb() == dialog.SignalColour().rgb()) {
                ++coloured;
                continue;
            }
            for (int v : {c.red(), c.green(), c.blue()})
                EXPECT_TRUE(v == 0 || v == 255) << x << "," << y;
        }
    EXPECT_GT(coloured, 0);
    EXPECT_LT(coloured, icon.width() * icon.height()) << "the outline stays light";
    // Drawn into the signal box: the icon's light pixels are there.
    QImage picture(CSignalPathRoadDlg::kWidth, CSignalPathRoadDlg::kHeight, QImage::Format_RGB32);
    {
        QPainter painter(&picture);
        dialog.Draw(painter, picture.rect());
    }
    const QRect box = CSignalPathRoadDlg::SignalBox(picture.rect());
    int light = 0;
    // Only the left half, where the icon stands. Lightness is the mean of the largest and smallest
    // channel, so pure red (127) does not count and near-white does.
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x < box.center().x(); ++x)
            light += picture.pixelColor(x, y).lightness() > 240;
    EXPECT_GT(light, 0);
    // No signal: no icon.
    CSignalPathRoadDlg none(RoadOfWindow({}), nullptr, nullptr);
    EXPECT_TRUE(none.Icon().isNull());
}

TEST_F(RoadDialog, TheWindowMenusRoadItemOpensTheDialogModalAtItsSize)
{
    RegisterMatrices();
    AddSignal(L"S", L"Camera 9");
    auto wall = MakeWall(L"RT_WALL.road", L"Road", 1, 2);
    AddWall(wall);
    auto canvas = MakeCanvas(wall);
    auto record = MakeWindow(7, WT_DSP, 0, 0, 960, 540, L"S");
    // Replaces the record's road, so that the canvas's window and the menu command below both
    // carry the matrix hop.
    record->spathroad = RoadOfWindow({RoadHop(L"M", RT_MATRIX, 5, 12)}).spathroad;
    Push(*canvas, WM_WNDS_OPENED, {Opened(canvas->WallId(), record)});
    CTVKWnd *wnd = canvas->FindWnd(7);
    ASSERT_NE(wnd, nullptr);

    // Filled while the dialog is open and checked after it has closed, so no check touches the
    // dialog itself.
    struct Seen {
        bool modal = false;
        QString title;
        QSize client;
        QImage picture;
        QString matrix;
    } seen;
    // The command does not return while the modal dialog is open, so the second lambda is what
    // looks at the dialog. 218 is the menu's road item.
    ASSERT_TRUE(WithNextModal<CSignalPathRoadDlg>([&] { wnd->ExecuteWndMenuCommand(218, {*record}); },
                                                  [&](CSignalPathRoadDlg &d) {
                                                      seen.modal = d.isModal();
                                                      seen.title = d.windowTitle();
                                                      seen.client = d.Client()->size();
                                                      seen.matrix = d.MatrixText();
                                                      // Grabbing the child alone puts the origin at the
                                                      // drawing area's corner, where the box rectangles
                                                      // expect it; the caption would shift them.
                                                      if (QWidget *road = d.findChild<QWidget *>("roadCanvas"))
                                                          seen.picture = road->grab().toImage();
                                                  }));
    ASSERT_TRUE(seen.modal) << "a modal road dialog";
    EXPECT_FALSE(seen.title.isEmpty());
    EXPECT_EQ(seen.client, QSize(CSignalPathRoadDlg::kWidth, CSignalPathRoadDlg::kHeight));
    EXPECT_EQ(seen.matrix, "Router A");
    ASSERT_FALSE(seen.picture.isNull());
    const QImage picture = seen.picture.convertToFormat(QImage::Format_RGB32);
    const QRect client(0, 0, CSignalPathRoadDlg::kWidth, CSignalPathRoadDlg::kHeight);
    // Made only to ask for the colours; an empty window and no signal are enough for that.
    CSignalPathRoadDlg colours(TVK_WINDOW(), nullptr, nullptr);
    EXPECT_TRUE(Has(picture, CSignalPathRoadDlg::SignalBox(client), colours.SignalColour()));
    EXPECT_TRUE(Has(picture, CSignalPathRoadDlg::MiddleBox(client), colours.MatrixColour()))
        << "the road's matrix hop";
    EXPECT_TRUE(Has(picture, CSignalPathRoadDlg::ProcessorBox(client), colours.ProcessorColour()));
}

TEST_F(RoadDialog, WithoutTheWallsDetailTheRoadItemOpensNothing)
{
    // A wall the store does not hold: only the plain record the canvas got.
    auto plain = std::make_shared<TVK_RESOURCE>(L"RT_WALL.unknown", RT_WALL, L"Unknown", 0);
    auto canvas = std::make_unique<CTVKWall>(plain, &host);
    canvas->resize(400, 300);
    canvas->show();
    canvas->Start();
    auto record = MakeWindow(3, WT_DSP, 0, 0, 960, 540, L"S");
    Push(*canvas, WM_WNDS_OPENED, {Opened(canvas->WallId(), record)});
    CTVKWnd *wnd = canvas->FindWnd(3);
    if (!wnd)
        GTEST_SKIP() << "the canvas keeps no windows without its wall's record";
    // Waits for any QDialog, not just the road dialog, so a message box derived from it would fail
    // the test too.
    EXPECT_FALSE(WithNextModal<QDialog>([&] { wnd->ExecuteWndMenuCommand(218, {*record}); }, [](QDialog &) {}));
}

} // namespace
