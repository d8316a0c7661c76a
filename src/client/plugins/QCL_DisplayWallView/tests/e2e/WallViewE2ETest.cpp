// The wall view end to end: the real master with the demo wall on the
// text-protocol simulator (127.0.0.1), the client core logged in as the
// administrator, the wall view in the test host. Windows opened, moved and
// closed through the master reach the canvas as the master pushes them.
#include "WallViewE2EFixture.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaProtocolHelper/ClientCodec.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>

#include <QTimer>

#include <QPaintEngine>
#include <QScreen>
#include <QTest>
#include <QPainter>
#include <QPointer>
#include <pugixml.hpp>

#include <optional>
#include <set>
#include <sstream>

#include <csignal>

using namespace wallview_e2e;

namespace {

TEST_F(WallViewE2E, TheDemoWallShowsTheWindowsTheMasterPushes)
{
    // A window open before the wall view starts is loaded with the canvas.
    const std::uint32_t before = Open({1920, 0, 1920, 1080});
    ASSERT_NE(before, 0u);
    StartView();
    ASSERT_TRUE(Spin([&] { return host->TabCount() == 1; }));
    EXPECT_EQ(host->TabTitles(), (QStringList{"Demo wall"}));
    CTVKWall *canvas = mgr().Canvas(e2e::kE2eWall);
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(Spin([&] { return canvas->WindowsLoaded() && canvas->CellWidth() > 0; }));
    // One row of two units.
    EXPECT_EQ(canvas->WallRect().size(), QSize(2 * canvas->CellWidth(), canvas->CellHeight()));
    ASSERT_EQ(canvas->Windows().size(), 1u);
    EXPECT_NE(canvas->FindWnd(before), nullptr);

    // Opened: one delivery, one window over unit 0-0 with the signal's name.
    const int opens = canvas->Deliveries(WM_WNDS_OPENED);
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
    CREATE_WALL_WND_PARAM p;
    p.oid = e2e::kE2eWall;
    p.window = {e2e::E2eWindow({0, 0, 1920, 1080})};
    std::wstring end;
    ASSERT_EQ(CreateMultiWndSTL({p}, out, end, e2e::kE2eWaitMs), qsvtest::Master(0));
    ASSERT_FALSE(out.empty() || out.front().open.empty());
    const std::uint32_t handle = out.front().open.front().handle;
    EXPECT_TRUE(SimGot("<open,0,0,5,"));
    ASSERT_TRUE(Spin([&] { return canvas->FindWnd(handle) != nullptr; }));
    EXPECT_EQ(canvas->Deliveries(WM_WNDS_OPENED), opens + 1);
    CTVKWnd *w = canvas->FindWnd(handle);
    const QPoint o = canvas->GetGridOrigin(0);
    EXPECT_EQ(w->geometry(), QRect(o, QSize(canvas->CellWidth(), canvas->CellHeight())));
    ASSERT_FALSE(w->Cells().empty());
    EXPECT_EQ(w->CellText(w->Cells().front()), QStringLiteral("Demo input 5"));

    // Moved to (1920, 0): over unit 0-1.
    const TVK_RECT moveTo{1920, 0, 1920, 1080};
    ASSERT_EQ(MoveWndSTL(e2e::kE2eWall, static_cast<std::int32_t>(handle), &moveTo, end,
                         e2e::kE2eWaitMs),
              qsvtest::Master(0));
    EXPECT_TRUE(SimGot("<move,"));
    ASSERT_TRUE(Spin([&] { return canvas->FindWnd(handle) && canvas->FindWnd(handle)->x() >= o.x() + canvas->CellWidth(); }));

    // Closed: the window goes.
    std::map<std::uint32_t, std::uint64_t> closed;
    ASSERT_EQ(CloseMultiWndSTL(e2e::kE2eWall, {handle}, 0, closed, end, e2e::kE2eWaitMs, false, nullptr),
              qsvtest::Master(0));
    ASSERT_TRUE(Spin([&] { return canvas->FindWnd(handle) == nullptr; }));
}

TEST_F(WallViewE2E, AStoppedMasterNeverStallsTheGuiAndTheCanvasCatchesUpAfterwards)
{
    StartView();
    ASSERT_TRUE(Spin([&] { return host->TabCount() == 1; }));
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
    CREATE_WALL_WND_PARAM p;
    p.oid = e2e::kE2eWall;
    p.window = {e2e::E2eWindow({0, 0, 1920, 1080})};
    std::wstring end;
    ASSERT_EQ(CreateMultiWndSTL({p}, out, end, e2e::kE2eWaitMs), qsvtest::Master(0));
    ASSERT_FALSE(out.empty() || out.front().open.empty());
    const std::uint32_t handle = out.front().open.front().handle;
    ASSERT_TRUE(Spin([&] { return mgr().Canvas(e2e::kE2eWall) && mgr().Canvas(e2e::kE2eWall)->FindWnd(handle); }));

    // The wall is shown again while the master does not answer: the canvas
    // comes at once with its defaults, its requests wait on its worker, and
    // the GUI thread goes on handling events.
    std::shared_ptr<TVK_RESOURCE> wall;
    ASSERT_TRUE(FindLocalResourceDetailByID(RT_WALL, e2e::kE2eWall, wall));
    mgr().CloseWall(e2e::kE2eWall);
    ASSERT_TRUE(master.Stop()); // waits until every thread of the master is stopped
    CWallThread *thread = mgr().OpenWall(wall, false);
    ASSERT_NE(thread, nullptr);
    CTVKWall *canvas = thread->Canvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_TRUE(canvas->WallEnabled());
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    ASSERT_TRUE(Spin([&] { return timerRan; }));
    // Still waiting on the master (the window list itself may already have
    // come from the window agents, which answer without it).
    EXPECT_TRUE(canvas->Worker()->Busy());
    master.Signal(SIGCONT);
    // Nothing is lost: once the master answers, the window it holds shows.
    ASSERT_TRUE(Spin([&] { return canvas->WindowsLoaded() && canvas->FindWnd(handle) != nullptr; }, 30000));
}

TEST_F(WallViewE2E, WallsAddedChangedAndRemovedThroughTheMasterComeAndGo)
{
    // Added: a second wall on the same processor opens a new tab.
    std::shared_ptr<WALL_RESOURCE> second;
    ASSERT_NO_FATAL_FAILURE(StartWithSecondWall(second));
    std::wstring end;
    const TVK_RES_TYPE wallType = RT_WALL;
    QWidget *tab = host->TabByTitle("Second wall");
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(host->NewWallOf(tab), L"true");
    // Changed: the tab follows the new name, the canvas stays.
    CTVKWall *canvas = mgr().Canvas(L"RT_WALL.e2e-second");
    ASSERT_NE(canvas, nullptr);
    second->name = L"Renamed wall";
    ASSERT_EQ(ModifyResourceSTLEx(&wallType, {second}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
    ASSERT_TRUE(Spin([&] { return host->TabByTitle("Renamed wall") != nullptr; }));
    EXPECT_EQ(mgr().Canvas(L"RT_WALL.e2e-second"), canvas);
    // Removed: its tab closes.
    ASSERT_EQ(RemoveResourceByIDSTL(wallType, {L"RT_WALL.e2e-second"}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
    ASSERT_TRUE(Spin([&] { return host->TabCount() == 1; }));
    EXPECT_EQ(mgr().Canvas(L"RT_WALL.e2e-second"), nullptr);
}


// A request body of the master's wire form with one record item.
std::string RequestBody(const std::function<void(pugi::xml_node)> &writeItem)
{
    pugi::xml_document doc;
    auto root = doc.append_child("request");
    root.append_attribute("version") = 1;
    writeItem(root.append_child("record").append_child("item"));
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}
std::string OpenBody(const std::list<TVK_RECT> &rects)
{
    CREATE_WALL_WND_PARAM p;
    p.oid = e2e::kE2eWall;
    for (const TVK_RECT &r : rects)
        p.window.push_back(e2e::E2eWindow(r));
    return RequestBody([&](pugi::xml_node item) { plexa::protocol::api::xml_write_create_wall_wnd_param(item, p); });
}
std::string MoveBody(std::uint32_t handle, TVK_RECT rect)
{
    MOVE_WND_PARAM m;
    m.handle = static_cast<std::int32_t>(handle);
    m.rect = rect;
    return RequestBody([&](pugi::xml_node item) { plexa::protocol::api::xml_write_move_wnd_entry(item, e2e::kE2eWall, {m}); });
}
std::string CloseBody(const std::set<std::uint32_t> &handles)
{
    return RequestBody([&](pugi::xml_node item) {
        item.append_attribute("oid") = e2e::Narrow(e2e::kE2eWall).c_str();
        auto window = item.append_child("window");
        for (std::uint32_t h : handles)
            window.append_child("item").text() = h;
    });
}
// The window handles of an open's answer, in the request's order.
std::vector<std::uint32_t> HandlesOf(const qsvtest::Reply &reply)
{
    std::vector<std::uint32_t> out;
    pugi::xml_document doc;
    if (!doc.load_string(reply.xml.c_str()))
        return out;
    for (const pugi::xpath_node &n : doc.select_nodes("//window/item[@handle]"))
        out.push_back(n.node().attribute("handle").as_uint());
    return out;
}
// The handles of the windows the master holds on the demo wall.
std::set<std::uint32_t> MasterWindows(qsvtest::MasterClient &client)
{
    std::set<std::uint32_t> out;
    qsvtest::Reply r = client.Request(
        0x3005, RequestBody([](pugi::xml_node item) { item.append_attribute("oid") = e2e::Narrow(e2e::kE2eWall).c_str(); }));
    pugi::xml_document doc;
    if (!r.status || !doc.load_string(r.xml.c_str()))
        return {0xFFFFFFFFu}; // no answer: matches no canvas
    for (const pugi::xpath_node &n : doc.select_nodes("//*[@handle]"))
        out.insert(n.node().attribute("handle").as_uint());
    return out;
}
std::set<std::uint32_t> CanvasWindows(const CTVKWall &canvas)
{
    std::set<std::uint32_t> out;
    for (const CTVKWnd *w : canvas.Windows())
        out.insert(w->Id());
    return out;
}

// Each window message the canvas receives, with the number of records it
// carries, seen before the canvas applies it.
class DeliveryLog : public QObject {
public:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == ui::WindowMessageEvent::EventType()) {
            auto *m = static_cast<ui::WindowMessageEvent *>(e);
            auto *owned = dynamic_cast<OwnedMessageEvent<TVKMSG_LIST> *>(m);
            records[m->message].push_back(owned && owned->Payload() ? owned->Payload()->size() : 0);
        }
        return false;
    }
    std::map<unsigned, std::vector<std::size_t>> records;
};

// A paint device that keeps the texts drawn on it: the canvas's own
// drawing of its grid, read as the labels it wrote.
class TextRecorder : public QPaintDevice {
public:
    explicit TextRecorder(QSize size) : m_size(size) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }
    const QStringList &Texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawTextItem(const QPointF &, const QTextItem &item) override { texts.push_back(item.text()); }
        Type type() const override { return QPaintEngine::User; }
        QStringList texts;
    };
    QSize m_size;
    mutable Engine m_engine;
};

QColor Pixel(const QImage &image, QPoint p) { return image.pixelColor(p); }
bool Near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
}

TEST_F(WallViewE2E, ASecondClientsOpenMoveAndCloseReachTheCanvasOneDeliveryPerPush)
{
    CTVKWall *canvas = StartDemoWall();
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(canvas->Windows().empty());
    DeliveryLog log;
    canvas->installEventFilter(&log);
    const QPoint o = canvas->GetGridOrigin(0);
    const QSize unit(canvas->CellWidth(), canvas->CellHeight());

    // Opened by the second client: one window over unit 0-0 with the
    // signal's name in its caption, delivered at once.
    qsvtest::Reply open = Second().Request(0x3001, OpenBody({{0, 0, 1920, 1080}}));
    ASSERT_TRUE(open.status);
    ASSERT_EQ(*open.status, qsvtest::Master(0)) << open.xml;
    ASSERT_EQ(HandlesOf(open).size(), 1u) << open.xml;
    const std::uint32_t handle = HandlesOf(open).front();
    EXPECT_TRUE(SimGot("<open,0,0,5,"));
    ASSERT_TRUE(Spin([&] { return canvas->FindWnd(handle) != nullptr; }));
    EXPECT_EQ(log.records[WM_WNDS_OPENED], (std::vector<std::size_t>{1}));
    CTVKWnd *w = canvas->FindWnd(handle);
    EXPECT_EQ(w->geometry(), QRect(o, unit));
    EXPECT_EQ(UnitUnder(*canvas, *w), "0-0");
    ASSERT_FALSE(w->Cells().empty());
    EXPECT_EQ(w->CellText(w->Cells().front()), QString::fromWCharArray(demo::kSignalName));

    // Moved by the second client to (1920, 0): over unit 0-1.
    qsvtest::Reply move = Second().Request(0x3002, MoveBody(handle, {1920, 0, 1920, 1080}));
    ASSERT_TRUE(move.status);
    ASSERT_EQ(*move.status, qsvtest::Master(0)) << move.xml;
    EXPECT_TRUE(SimGot("<move, 0, 5,"));
    ASSERT_TRUE(Spin([&] { return canvas->FindWnd(handle)->geometry() == QRect(o + QPoint(unit.width(), 0), unit); }));
    EXPECT_EQ(UnitUnder(*canvas, *canvas->FindWnd(handle)), "0-1");
    EXPECT_EQ(log.records[WM_WNDS_MOVED], (std::vector<std::size_t>{1}));

    // A second window over unit 0-0, then both closed in one request: the
    // master pushes one closing per window, and each push is one delivery
    // of its record.
    qsvtest::Reply again = Second().Request(0x3001, OpenBody({{0, 0, 1920, 1080}}));
    ASSERT_TRUE(again.status);
    ASSERT_EQ(*again.status, qsvtest::Master(0)) << again.xml;
    ASSERT_EQ(HandlesOf(again).size(), 1u) << again.xml;
    const std::uint32_t other = HandlesOf(again).front();
    ASSERT_TRUE(Spin([&] { return canvas->FindWnd(other) != nullptr; }));
    EXPECT_EQ(log.records[WM_WNDS_OPENED], (std::vector<std::size_t>{1, 1}));
    qsvtest::Reply close = Second().Request(0x3003, CloseBody({handle, other}));
    ASSERT_TRUE(close.status);
    ASSERT_EQ(*close.status, qsvtest::Master(0)) << close.xml;
    ASSERT_TRUE(Spin([&] { return canvas->Windows().empty(); }));
    EXPECT_EQ(log.records[WM_WNDS_CLOSED], (std::vector<std::size_t>{1, 1}));
    canvas->removeEventFilter(&log);
}

TEST_F(WallViewE2E, TheDemoWallIsOneRowOfTwoLabelledUnitsInAlternateColours)
{
    CTVKWall *canvas = StartDemoWall();
    ASSERT_NE(canvas, nullptr);
    mgr().MutableOptions().SetValue(L"WallColor_Unit1", L"255");   // red
    mgr().MutableOptions().SetValue(L"WallColor_Unit2", L"65280"); // green
    const int cw = canvas->CellWidth(), ch = canvas->CellHeight();
    EXPECT_EQ(canvas->WallRect().size(), QSize(2 * cw, ch));

    // The labels the canvas writes, one per unit, in row order.
    TextRecorder texts(canvas->size());
    {
        QPainter p(&texts);
        canvas->Draw(p, canvas->rect());
    }
    EXPECT_EQ(texts.Texts(), (QStringList{"0-0", "0-1"}));

    // Cells by the parity of row plus column, sampled off the label.
    const QImage shot = canvas->grab().toImage();
    const QPoint o = canvas->GetGridOrigin(0);
    auto inCell = [&](int r, int c) { return o + QPoint(c * cw + cw / 4, r * ch + ch / 4); };
    EXPECT_TRUE(Near(Pixel(shot, inCell(0, 0)), QColor(255, 0, 0))) << Pixel(shot, inCell(0, 0)).name().toStdString();
    EXPECT_TRUE(Near(Pixel(shot, inCell(0, 1)), QColor(0, 255, 0))) << Pixel(shot, inCell(0, 1)).name().toStdString();
    // Nothing is drawn below the one row.
    EXPECT_FALSE(Near(Pixel(shot, inCell(1, 0)), QColor(255, 0, 0)));
}

TEST_F(WallViewE2E, AWallWhoseRowsChangeIsRebuiltInPlaceAndOneTurnedLedOpensAgainAsAnLedWall)
{
    std::shared_ptr<WALL_RESOURCE> second;
    ASSERT_NO_FATAL_FAILURE(StartWithSecondWall(second));
    std::wstring end;
    const TVK_RES_TYPE wallType = RT_WALL;
    CTVKWall *canvas = mgr().Canvas(second->oid);
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(Spin([&] { return canvas->CellWidth() > 0; }));
    EXPECT_EQ(canvas->WallRect().size(), QSize(2 * canvas->CellWidth(), canvas->CellHeight()));
    const int adds = host->PaneAdds(), deletes = host->PaneDeletes();

    // Two rows now: the same canvas, its grid of two rows.
    second->row = 2;
    second->wallheight = 2160;
    ASSERT_EQ(ModifyResourceSTLEx(&wallType, {second}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
    ASSERT_TRUE(Spin([&] {
        return canvas->CellWidth() > 0 && canvas->WallRect().size() == QSize(2 * canvas->CellWidth(), 2 * canvas->CellHeight());
    }));
    EXPECT_EQ(mgr().Canvas(second->oid), canvas);
    EXPECT_EQ(host->PaneAdds(), adds);
    EXPECT_EQ(host->PaneDeletes(), deletes);
    EXPECT_FALSE(canvas->IsLedLayout());

    // Its first unit now an LED unit (the master keeps units that are
    // stored devices): the tab closes and opens again with an LED canvas.
    TVK_RESOURCE_LIST units;
    for (const wchar_t *id : {L"LED.e2e-unit1", L"LED.e2e-unit2"}) {
        auto unit = std::make_shared<CUBE_RESOURCE>();
        unit->type = RT_CUBE;
        unit->oid = id;
        unit->name = id;
        units.push_back(unit);
    }
    const TVK_RES_TYPE cubeType = RT_CUBE;
    ASSERT_EQ(AddResourceSTL_s(&cubeType, L"", units, end, e2e::kE2eWaitMs), qsvtest::Master(0));
    QPointer<CTVKWall> old(canvas);
    second->lsp = {{L"LED.e2e-unit1", {0, 0}}, {L"LED.e2e-unit2", {1, 0}}};
    ASSERT_EQ(ModifyResourceSTLEx(&wallType, {second}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
    // The old canvas goes with its tab, a new one comes in a tab of its own.
    ASSERT_TRUE(Spin([&] { return old.isNull() && host->PaneAdds() == adds + 1; }));
    CTVKWall *led = mgr().Canvas(second->oid);
    ASSERT_NE(led, nullptr);
    EXPECT_TRUE(led->IsLedLayout());
    ASSERT_TRUE(Spin([&] { return host->TabCount() == 2; }));
    EXPECT_EQ(host->TabByTitle("Second wall"), led);
    EXPECT_EQ(host->NewWallOf(led), L"false");
}

TEST_F(WallViewE2E, WithTheMasterStoppedAnOpenWaitsOnTheWorkerAndTheCanvasThenShowsWhatTheMasterHolds)
{
    CTVKWall *canvas = StartDemoWall();
    ASSERT_NE(canvas, nullptr);
    qsvtest::Reply open = Second().Request(0x3001, OpenBody({{0, 0, 1920, 1080}}));
    ASSERT_TRUE(open.status && *open.status == qsvtest::Master(0)) << open.xml;
    const std::uint32_t first = HandlesOf(open).front();
    ASSERT_TRUE(Spin([&] { return canvas->FindWnd(first) != nullptr; }));

    // The master stopped while a window opens on the wall's worker: the
    // request waits there, the GUI thread goes on with its queued calls.
    ASSERT_TRUE(master.Stop());
    std::optional<std::uint64_t> answered;
    const bool posted = canvas->Worker()->Post<std::uint64_t>(
        [] {
            std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
            CREATE_WALL_WND_PARAM p;
            p.oid = e2e::kE2eWall;
            p.window = {e2e::E2eWindow({1920, 0, 1920, 1080})};
            std::wstring end;
            return CreateMultiWndSTL({p}, out, end, 2000);
        },
        [&](std::uint64_t r) { answered = r; });
    ASSERT_TRUE(posted);
    bool queuedRan = false, workerBusy = false;
    QTimer::singleShot(0, [&] {
        queuedRan = true;
        workerBusy = canvas->Worker()->Busy();
    });
    ASSERT_TRUE(Spin([&] { return queuedRan; }));
    EXPECT_TRUE(workerBusy) << "the queued call ran only after the request";
    // The request times out on the worker; the canvas keeps its window.
    ASSERT_TRUE(Spin([&] { return answered.has_value(); }, 30000));
    EXPECT_EQ(plexa::protocol::ResultStatus(*answered), std::uint32_t(plexa::protocol::kStatusTimedOut))
        << *answered;
    EXPECT_NE(canvas->FindWnd(first), nullptr);

    // Resumed: whatever the master holds (the open it read late, if it
    // carried it out) is what the canvas shows.
    ASSERT_TRUE(master.Signal(SIGCONT));
    ASSERT_TRUE(Spin([&] {
        const std::set<std::uint32_t> held = MasterWindows(Second());
        return held.count(first) && held == CanvasWindows(*canvas);
    }, 30000)) << "master " << MasterWindows(Second()).size() << ", canvas " << canvas->Windows().size();
}

// Operators with rights on walls: seeded users whose wall right the
// administrator sets through the client library (SetRight) before the
// operator logs in on the client core's own connection (LoginAs).
class WallViewRightsE2E : public WallViewE2E {
protected:
    std::string SeedSql() const override
    {
        return qsvtest::SeedUserSql("named", "pw-named", true) + qsvtest::SeedUserSql("none", "pw-none", true) +
               qsvtest::SeedUserSql("area", "pw-area", true) +
               "\nUPDATE RT_USER SET WALLOPTION = 1 WHERE OID IN ('RT_USER.named', 'RT_USER.area');"
               "\nUPDATE RT_USER SET WALLOPTION = 2 WHERE OID = 'RT_USER.none';\n";
    }
};

TEST_F(WallViewRightsE2E, AWallRightNamingOneOfTwoWallsTwiceGivesOneTab)
{
    ASSERT_NE(AddSecondWall(), nullptr);
    ASSERT_NO_FATAL_FAILURE(SetRight(L"RT_USER.named", {WALL_AREA{e2e::kE2eWall, 0, 0, 0, 0},
                                                        WALL_AREA{e2e::kE2eWall, 1, 0, 1, 0}}));
    ASSERT_NO_FATAL_FAILURE(LoginAs(L"named", L"pw-named"));
    StartView();
    EXPECT_EQ(mgr().OpenWallIds(), (std::list<std::wstring>{e2e::kE2eWall}));
    ASSERT_TRUE(Spin([&] { return host->TabCount() == 1; }));
    QCoreApplication::processEvents(); // any further queued pane request
    EXPECT_EQ(host->TabTitles(), (QStringList{"Demo wall"}));
    EXPECT_EQ(host->PaneAdds(), 1);
    EXPECT_NE(host->OptionPage(), nullptr);
}

TEST_F(WallViewRightsE2E, NoWallRightsOpenNoWallAndOfferNoOptionPage)
{
    ASSERT_NO_FATAL_FAILURE(LoginAs(L"none", L"pw-none"));
    StartView();
    // Every wall is opened (and its pane asked for) inside the call; the
    // host handles pane requests as queued calls, run here.
    QCoreApplication::processEvents();
    EXPECT_TRUE(mgr().OpenWallIds().empty());
    EXPECT_EQ(host->TabCount(), 0);
    EXPECT_EQ(host->PaneAdds(), 0);
    EXPECT_EQ(host->OptionPage(), nullptr);
}

TEST_F(WallViewRightsE2E, AnAreaOfUnitZeroOneShowsThatUnitAloneWithItsWindow)
{
    const std::uint32_t left = Open({0, 0, 1920, 1080});
    const std::uint32_t right = Open({1920, 0, 1920, 1080});
    ASSERT_NE(left, 0u);
    ASSERT_NE(right, 0u);
    ASSERT_NO_FATAL_FAILURE(SetRight(L"RT_USER.area", {WALL_AREA{e2e::kE2eWall, 1, 0, 1, 0}}));
    ASSERT_NO_FATAL_FAILURE(LoginAs(L"area", L"pw-area"));
    CTVKWall *canvas = StartDemoWall();
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(Spin([&] { return canvas->Windows().size() == 2 && canvas->OperableCellWidth() > 0; }));

    // The operable-area layout: unit 0-1 alone fills the grid.
    EXPECT_FALSE(canvas->IsGlobalView());
    EXPECT_EQ(canvas->OperableRect().size(), QSize(canvas->OperableCellWidth(), canvas->OperableCellHeight()));
    TextRecorder texts(canvas->size());
    {
        QPainter p(&texts);
        canvas->Draw(p, canvas->rect());
    }
    EXPECT_EQ(texts.Texts(), (QStringList{"0-1"}));
    // Its window over it, the other unit's window not shown.
    CTVKWnd *shown = canvas->FindWnd(right), *hidden = canvas->FindWnd(left);
    ASSERT_TRUE(shown && hidden);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->geometry(), QRect(canvas->GetGridOrigin(1) + canvas->OperableRect().topLeft(),
                                       canvas->OperableRect().size()));
    EXPECT_EQ(UnitUnder(*canvas, *shown), "0-1");
    EXPECT_FALSE(hidden->isVisible());
}

// What the operator sees once a window closes: the unit again where the
// window was, read from what was painted and flushed to the screen (not a
// fresh rendering of the widgets, as grab() would make).
TEST_F(WallViewE2E, WhereAClosedWindowWasTheScreenShowsTheUnitAgain)
{
    CTVKWall *canvas = StartDemoWall();
    ASSERT_NE(canvas, nullptr);
    mgr().MutableOptions().SetValue(L"WallColor_Unit1", L"255");   // red: unit 0-0
    mgr().MutableOptions().SetValue(L"WallColor_Unit2", L"65280"); // green: unit 0-1
    canvas->update();
    QWidget *top = canvas->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
    auto onScreen = [&](QPoint canvasPoint) {
        return top->screen()->grabWindow(top->winId()).toImage().pixelColor(canvas->mapTo(top, canvasPoint));
    };
    // Unit 0-0's lower middle: below its label, below a window's caption
    // and state lines.
    const QPoint sample = canvas->GetGridOrigin(0) + QPoint(canvas->CellWidth() / 2, canvas->CellHeight() * 7 / 8);
    ASSERT_TRUE(Spin([&] { return Near(onScreen(sample), QColor(255, 0, 0)); }))
        << onScreen(sample).name().toStdString();

    qsvtest::Reply open = Second().Request(0x3001, OpenBody({{0, 0, 1920, 1080}}));
    ASSERT_TRUE(open.status);
    ASSERT_EQ(*open.status, qsvtest::Master(0)) << open.xml;
    ASSERT_EQ(HandlesOf(open).size(), 1u) << open.xml;
    const std::uint32_t handle = HandlesOf(open).front();
    ASSERT_TRUE(Spin([&] { return canvas->FindWnd(handle) != nullptr; }));
    const QColor body = FromColorRef(canvas->FindWnd(handle)->BodyColour());
    ASSERT_FALSE(Near(body, QColor(255, 0, 0)));
    ASSERT_TRUE(Spin([&] { return Near(onScreen(sample), body); })) << onScreen(sample).name().toStdString();

    qsvtest::Reply close = Second().Request(0x3003, CloseBody({handle}));
    ASSERT_TRUE(close.status);
    ASSERT_EQ(*close.status, qsvtest::Master(0)) << close.xml;
    ASSERT_TRUE(Spin([&] { return canvas->FindWnd(handle) == nullptr; }));
    EXPECT_TRUE(Spin([&] { return Near(onScreen(sample), QColor(255, 0, 0)); }))
        << onScreen(sample).name().toStdString();
}

// A wall another operator adds: the master's push opens its tab, marked as a
// new wall.
TEST_F(WallViewE2E, AWallTheSecondClientAddsOpensATabMarkedNew)
{
    StartView();
    ASSERT_TRUE(Spin([&] { return host->TabCount() == 1; }));
    auto third = demo::WallRecord(L"RT_WALL.e2e-third", e2e::kE2eProcessor, L"Third wall");
    const std::string body = RequestBody([&](pugi::xml_node item) {
        TYPED_RESOURCE_LIST list;
        list.type = RT_WALL;
        list.detail = true;
        list.entries = {third};
        client_codec::xml_write_tresource_list(item, list);
        item.append_attribute("groupid") = "";
    });
    qsvtest::Reply added = Second().Request(0x2006, body);
    ASSERT_TRUE(added.status);
    ASSERT_EQ(*added.status, qsvtest::Master(0)) << added.xml;
    ASSERT_TRUE(Spin([&] { return host->TabCount() == 2; }));
    QWidget *tab = host->TabByTitle("Third wall");
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(host->NewWallOf(tab), L"true");
    EXPECT_NE(mgr().Canvas(third->oid), nullptr);
}

} // namespace
