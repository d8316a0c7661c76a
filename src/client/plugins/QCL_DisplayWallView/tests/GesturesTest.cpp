// The operator's gestures on the real canvas under the offscreen platform:
// drops with the test signal source's real drag data, rubber bands, window
// drags and double clicks, closing, tiling, exchanging, the Ctrl shortcuts,
// rights and thermal protection. Requests reach a recording window agent in
// process; the client core is logged in to the fake master on 127.0.0.1.
#include "WallTestSupport.h"

#include "../DropHandlers.h"
#include "../ViewWallMgr.h"
#include "host/WallViewTestHost.h"
#include "../WallMessages.h"
#include "../canvas/CanvasPrompts.h"
#include "../dialogs/DlgTimeIntervalConfig.h"
#include "TestSignalSource.h"

#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/HostMessages.h>
#include <QCL_PlexaExplorerHelper/HotKeys.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>
#include <mutex>
#include <fstream>
#include <future>
#include <set>

using namespace walltest;
using namespace wallview;

namespace {

// The window agent of RT_SIGNAL that records what the canvas sends.
class RecordingAgent : public WindowsAgent {
public:
    // One recorded open request. The overload without a resource list leaves `resources` at 0,
    // while the other stores how many records came with the request. The rectangle is in wall
    // pixels, so unit 0-1 of a wall of 1920 x 1080 units reads {1920, 0, 1920, 1080}.
    struct Open {
        TVK_RECT rect;
        int type = 0;
        std::size_t resources = 0;
    };
    // The overload without resources, the one that can play the master handing out a window.
    // Requests run on the wall's worker while the test's thread reads the vectors, so every
    // override takes `lock` before it touches them.
    std::uint64_t CreateMultiWnd(const std::wstring &, const TVK_RECT &rect, WINDOW_TYPE type, unsigned, unsigned,
                                 std::list<WALL_WND_OPRESULT<WndOpresultIndex>> &results, std::wstring &) override
    {
        std::lock_guard<std::mutex> g(lock);
        opens.push_back({rect, type, 0});
        // A handle goes out only for an accepted open and only when a test set `nextHandle`. Set
        // to 100, the first open answers window 100 and the next 101; a refused open uses up no
        // number.
        if (nextHandle != 0 && answer == 0) {
            // The window the master would answer.
            WndOpresultIndex opened;
            opened.handle = nextHandle++;
            results.emplace_back().open.push_back(opened);
        }
        return answer;
    }
    // This overload records how many resources came along but leaves the result list empty, even
    // when `nextHandle` is set. A test that needs a window handle back has to open through the
    // other overload.
    std::uint64_t CreateMultiWnd(const std::wstring &, const TVK_RECT &rect, WINDOW_TYPE type, unsigned, unsigned, bool,
                                 const std::list<std::shared_ptr<TVK_RESOURCE>> &resources,
                                 std::list<WALL_WND_OPRESULT<WndOpresultIndex>> &, std::wstring &) override
    {
        std::lock_guard<std::mutex> g(lock);
        opens.push_back({rect, type, resources.size()});
        return answer;
    }
    // One entry per request, holding all the windows that request moves. `moves.size()` therefore
    // counts requests and `moves.front().size()` the windows in the first one. Nothing moves on
    // the canvas because of it: the window keeps its rectangle until a test sends the push with
    // PushMove.
    std::uint64_t MoveMultiWallWnd(const std::wstring &, const std::list<MOVE_WND_PARAM> &params,
                                   std::list<WndOpResult> &, std::wstring &) override
    {
        std::lock_guard<std::mutex> g(lock);
        moves.push_back(params);
        return 0;
    }
    // Unlike the moves, the replacements are flattened to one entry per window: a single exchange
    // of two windows makes `replaces.size()` 2.
    std::uint64_t ReplaceMultiWallWnd(const std::wstring &, const std::list<REPLACED_WND_PARAM> &params,
                                      std::list<WndOpResult> &, std::wstring &) override
    {
        // The flag goes up before the wait, so a test can see that the worker is inside the
        // request. The wait comes before the lock is taken: held the other way round, Count on the
        // test's thread would block for as long as the gate stays shut.
        replaceStarted = true;
        // A default-made shared_future has no state and must not be waited on, so tests that set
        // no gate pass straight through.
        if (replaceGate.valid())
            replaceGate.wait(); // a test holds the answer back
        std::lock_guard<std::mutex> g(lock);
        for (const auto &p : params)
            replaces.push_back(p);
        return 0;
    }
    // One set of handles per request. This lets the tests tell one request for {1, 2} from two
    // requests for {1} and {2}, which the deleted-signal and unknown-signal tests depend on.
    std::uint64_t CloseMultiWallWnd(const std::wstring &, const std::set<unsigned> &handles, unsigned,
                                    std::map<unsigned, unsigned long long> &, std::wstring &, bool) override
    {
        std::lock_guard<std::mutex> g(lock);
        closes.push_back(handles);
        return 0;
    }
    // Reads a size under the lock, so that it can be polled from SpinUntil while the worker
    // appends. The tests wait for the count they expect first and look at the elements afterwards.
    template <class T> std::size_t Count(const T &v)
    {
        std::lock_guard<std::mutex> g(lock);
        return v.size();
    }
    std::vector<Open> opens;
    std::vector<std::list<MOVE_WND_PARAM>> moves;
    std::vector<REPLACED_WND_PARAM> replaces;
    std::vector<std::set<unsigned>> closes;
    // Keeps the handle with the keyword, in order of arrival, so a test can see which of several
    // selected windows was asked and for what.
    std::uint64_t SetWndStyleOption(const std::wstring &, const TVK_WINDOW &window, const std::wstring &keyword) override
    {
        std::lock_guard<std::mutex> g(lock);
        styles.emplace_back(window.handle, keyword);
        return 0;
    }
    std::vector<std::pair<std::uint32_t, std::wstring>> styles;
    // Records the press's bring-to-top and answers whatever `topAnswer` holds at that moment. A
    // value whose low 32 bits are not 0 plays a refusal.
    std::uint64_t TopWallWnd(const std::wstring &, unsigned handle, unsigned, std::wstring &) override
    {
        std::lock_guard<std::mutex> g(lock);
        tops.push_back(handle);
        return topAnswer;
    }
    std::vector<unsigned> tops;
    // Atomic because the test's thread changes it between presses while the request reads it on
    // the worker.
    std::atomic<std::uint64_t> topAnswer{0};
    std::uint64_t answer = 0;
    std::uint32_t nextHandle = 0; // 0: the opens answer no window
    // Empty unless a test assigns one, which it must do before it triggers the exchange:
    // ReplaceMultiWallWnd looks at the gate once, on entry.
    std::shared_future<void> replaceGate;
    std::atomic<bool> replaceStarted{false};
};

// The fixture behind the gesture tests. It puts `rec` in the place of the base fixture's window
// agent, replaces the keyboard and the prompts by recorders, and starts the test signal source. A
// gesture goes in through Drag or DragMouse, its request comes out in `rec`, and any text or error
// lands in the vectors below.
class Gestures : public WallFixture {
protected:
    void SetUp() override
    {
        WallFixture::SetUp();
        // The two agents change places, so that the canvas's requests reach the recorder and not
        // the base fixture's agent. TearDown swaps them back before the base class takes its own
        // things down.
        UnRegisterITVKWndAgent(&windows);
        RegisterITVKWndAgent(&rec);
        // Plays the Windows key state, where the high bit of the short means "down". `held` is
        // read at each query, so a test changes the keys in the middle of a run by assigning the
        // set.
        SetKeyStateProvider([this](int vk) -> short { return held.count(vk) ? short(0x8000) : short(0); });
        // Stands in for the message box: it notes the text, caption and type and returns `answer`
        // at once, so no modal loop blocks the test. As `answer` is read when the box is asked
        // for, a test can say no to one question and yes to the next.
        CanvasPrompts::Instance().SetMessageBox(
            [this](QWidget *, const std::wstring &text, const std::wstring &caption, unsigned type) {
                shown.push_back(text);
                boxes.push_back({caption, type});
                return answer;
            });
        CanvasPrompts::Instance().SetWndErrors([this](std::uint64_t code, const std::list<WND_ERROR_INFO> &) {
            errors.push_back(code);
        });
        // Takes the codes of the generic result window. The tests on unreadable rights compare
        // this list exactly, so a message shown twice fails them just as a missing one does.
        CanvasPrompts::Instance().SetError([this](std::uint64_t code) { failures.push_back(code); });
        // Start from an empty registry: a handler left from an earlier test would take drops that
        // this test expects to go nowhere. The listener below is registered before the source
        // starts, so that an announcement made during the start finds it.
        CDropHandlerRegistry::Instance().Clear();
        // The source announces its handler through the event the wall view hears.
        RegisterMonitorEvent(&EVENT_DEVICE_KEYINFO, nullptr, &Gestures::OnKeyInfo, nullptr);
        TestSignalSource::Instance().Clear();
        TestSignalSource::Instance().Start();
    }
    // Undoes SetUp. The source stops while the key-info listener is still there to hear it, and
    // the prompts and the key provider are emptied because their lambdas hold `this` while the
    // singletons live on past the fixture.
    void TearDown() override
    {
        TestSignalSource::Instance().Stop();
        RemoveMonitorEvent(&EVENT_DEVICE_KEYINFO, &Gestures::OnKeyInfo);
        CDropHandlerRegistry::Instance().Clear();
        SetKeyStateProvider({});
        CanvasPrompts::Instance().SetMessageBox({});
        CanvasPrompts::Instance().SetWndErrors({});
        // SetUp installs no device-error prompt, but the bring-to-top test does, with a lambda
        // that refers to its own local vector. Emptying it here keeps later tests from calling
        // into a finished one.
        CanvasPrompts::Instance().SetDeviceErrors({});
        CanvasPrompts::Instance().SetError({});
        UnRegisterITVKWndAgent(&rec);
        RegisterITVKWndAgent(&windows);
        WallFixture::TearDown();
    }
    // Carries the source's announcement into the drop registry, format to handler. The size is
    // compared before the fields are read, so an event of another layout, or one without input, is
    // ignored.
    static void OnKeyInfo(MONITOR_EVENT *e, void *)
    {
        if (const auto *k = static_cast<DEVICE_KEYINFO *>(e->in); k && e->inSize == sizeof(DEVICE_KEYINFO))
            CDropHandlerRegistry::Instance().Set(k->format, k->handler);
    }
    // A wall of rows x columns whose processor shows every cell but `noOutput`,
    // and whose display units sit everywhere but `noUnit`.
    std::shared_ptr<WALL_RESOURCE> Wall(int rows, int columns, int uw = 1920, int uh = 1080,
                                        std::pair<int, int> noOutput = {-1, -1}, std::pair<int, int> noUnit = {-1, -1})
    {
        // The cell pairs are (row, column), while the records keep the column in x and the row in
        // y. The defaults of {-1, -1} match no cell, so nothing is left out. Every wall built here
        // has the id RT_WALL.g and the name "Gestures"; a test that needs a second wall side by
        // side makes it with MakeWall.
        auto w = MakeWall(L"RT_WALL.g", L"Gestures", rows, columns, uw, uh);
        w->lsp.remove_if([&](const WALL_CELL_ENTRY &e) {
            return static_cast<int>(e.index.y) == noUnit.first && static_cast<int>(e.index.x) == noUnit.second;
        });
        // The display units and the processor's outputs are separate lists, which is why a cell
        // can have one without the other. The drop type tests use this to reach both fallbacks.
        WALL_PROCESSOR pro;
        pro.oid = L"RT_PROCESSOR.p";
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                if (std::pair{r, c} != noOutput) {
                    DISPLAY_OUTPUT o;
                    o.cube.x = static_cast<std::uint32_t>(c);
                    o.cube.y = static_cast<std::uint32_t>(r);
                    pro.display.push_back(o);
                }
        w->pro.push_back(pro);
        AddWall(w);
        return w;
    }
    // Sends the three events of a real drag straight to the canvas, without a window system.
    // sendEvent returns after the widget has handled the event. `data` stays the caller's and has
    // to live until the call returns.
    void Drag(CTVKWall &canvas, const QMimeData *data, QPoint p)
    {
        QDragEnterEvent enter(p, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &enter);
        QDragMoveEvent move(p, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &move);
        QDropEvent drop(QPointF(p), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &drop);
        // Handlers run as queued calls after the drop.
        QCoreApplication::processEvents();
        // The second round delivers what the first one posted in its turn. Work that goes on to
        // the wall's worker can still be on its way after it, so the tests wait for the count they
        // expect with SpinUntil.
        QCoreApplication::processEvents();
    }
    // Sends one mouse event with the button state Qt would report after it: none on a release.
    // Moves are sent with NoButton, so their button state is empty too; the canvas has to know
    // from the press that a drag is under way, not from the move event.
    static void Mouse(QWidget *w, QEvent::Type type, QPoint p, Qt::MouseButton b = Qt::LeftButton)
    {
        QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), b,
                      type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(b), Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    // Press, one move and release on a widget (points in its coordinates).
    static void DragMouse(QWidget *w, QPoint from, QPoint to)
    {
        // All the events go out in one go with no event loop between them. An answer that the
        // worker posts back during the drag is therefore handled only after the release, which the
        // bring-to-top test uses for its "released before the answer" case.
        Mouse(w, QEvent::MouseButtonPress, from);
        Mouse(w, QEvent::MouseMove, (from + to) / 2, Qt::NoButton);
        Mouse(w, QEvent::MouseMove, to, Qt::NoButton);
        Mouse(w, QEvent::MouseButtonRelease, to);
    }
    // Puts a window on the canvas the way the master does, through a posted list of open messages.
    // The delivery count is read before posting and must rise by exactly one, so on return the
    // window is there for FindWnd. A failed assertion here ends this helper, not the test that
    // called it.
    void PushWnd(CTVKWall &canvas, const std::shared_ptr<TVK_WINDOW> &w)
    {
        auto m = std::make_shared<MSG_OPEN_WND>();
        m->oid = canvas.WallId();
        m->window = w;
        const int before = canvas.Deliveries(WM_WNDS_OPENED);
        PostOwned(&canvas, WM_WNDS_OPENED, std::make_unique<TVKMSG_LIST>(TVKMSG_LIST{m}));
        ASSERT_TRUE(SpinUntil([&] { return canvas.Deliveries(WM_WNDS_OPENED) == before + 1; }));
    }
    // Plays the master's report of a moved window. Tests need it wherever the next step depends on
    // the new rectangle, since the recorder answers a move request without changing anything on
    // the canvas.
    void PushMove(CTVKWall &canvas, std::uint32_t id, TVK_RECT r)
    {
        auto m = std::make_shared<MSG_MOVE_WND>();
        m->oid = canvas.WallId();
        m->handle = id;
        m->wndrect = r;
        const int before = canvas.Deliveries(WM_WNDS_MOVED);
        PostOwned(&canvas, WM_WNDS_MOVED, std::make_unique<TVKMSG_LIST>(TVKMSG_LIST{m}));
        ASSERT_TRUE(SpinUntil([&] { return canvas.Deliveries(WM_WNDS_MOVED) == before + 1; }));
    }
    // One drag with the single signal RT_SIGNAL.s1. The caller owns the data and may drop the same
    // object several times, as the withdrawn-handler test does.
    std::unique_ptr<QMimeData> DemoDrag()
    {
        return TestSignalSource::Instance().MakeDragData({MakeSignal(L"RT_SIGNAL.s1", L"Signal 1")});
    }

    RecordingAgent rec;
    // Key codes that count as pressed, for the provider set in SetUp. The key stays down until the
    // test changes the set, across any number of gestures.
    std::set<int> held;
    // The texts of the message boxes in order. Many tests check that this is empty to prove that a
    // gesture asked or refused nothing.
    std::vector<std::wstring> shown;
    struct Box {
        std::wstring caption;
        unsigned type = 0;
    };
    std::vector<Box> boxes; // beside shown, one for each
    std::vector<std::uint64_t> errors;
    std::vector<std::uint64_t> failures; // the generic result windows shown
    // What the message box returns. It is yes by default, so a test that does not care about
    // questions runs through them.
    int answer = ui::IDYES;
};

// ---- Drops -------------------------------------------------------------------------------------

// The frame's audio panel, as the client program exports it: what the
// canvas hands over (one line per call).
namespace {
std::mutex g_frameAudioLock;
std::vector<std::wstring> g_frameAudio;
// Returns a copy, so the caller can compare the lines without holding the lock. The list lives as
// long as the program and nothing empties it; a test notes the size before its step and looks only
// at what was added after it.
std::vector<std::wstring> FrameAudioCalls()
{
    std::lock_guard g(g_frameAudioLock);
    return g_frameAudio;
}
} // namespace

// Writes one line per call in a fixed order: wall, handle, text, shown, volume/min/max/default,
// state, playing. The booleans come out as 0 or 1, so the line for a sound that plays ends in "
// 1", which is what the audio button test looks at.
PLEXA_EXTERN_C void SetWndAudioValue(const std::wstring &wallId, std::uint32_t handle, const std::wstring &text,
                                     bool show, std::int32_t volume, std::int32_t minVolume, std::int32_t maxVolume,
                                     std::int32_t defaultVolume, std::int32_t state, bool playing)
{
    std::lock_guard g(g_frameAudioLock);
    g_frameAudio.push_back(L"value " + wallId + L" " + std::to_wstring(handle) + L" " + text + L" " +
                           std::to_wstring(show) + L" " + std::to_wstring(volume) + L"/" + std::to_wstring(minVolume) +
                           L"/" + std::to_wstring(maxVolume) + L"/" + std::to_wstring(defaultVolume) + L" " +
                           std::to_wstring(state) + L" " + std::to_wstring(playing));
}

// The second half of each handover. The button test expects a "value" line followed by an "extra"
// line for the same window, in that order.
PLEXA_EXTERN_C void SetWndAudioExtraProp(const std::wstring &wallId, std::uint32_t handle, bool canSilence)
{
    std::lock_guard g(g_frameAudioLock);
    g_frameAudio.push_back(L"extra " + wallId + L" " + std::to_wstring(handle) + L" " + std::to_wstring(canSilence));
}

namespace {
// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    // Watches from outside as an event filter, so the widget needs no change. The filter returns
    // false, which lets the paint go on to the widget; with true the canvas would stop painting
    // while being counted.
    explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

// Delivers every event posted so far (a repaint asked for arrives with them).
void DeliverPosted()
{
    // One round is not enough: an update first arrives as a request, and handling that can post
    // more events. Three rounds let such a chain run to its end before a count is taken.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}
} // namespace

// A drop asks the source for a window and changes nothing drawn: the canvas
// is not repainted for it (the window paints itself once it is reported).
TEST_F(Gestures, ADropAsksForItsWindowWithoutRepaintingTheCanvas)
{
    auto canvas = MakeCanvas(Wall(1, 2));
    PaintCounter counter(canvas.get());
    // A repaint asked for shows in the count once the posted events are in.
    DeliverPosted();
    // Proves first that the counter can see a repaint at all. Without this step a count of 0 after
    // the drop would also come from a canvas that is never painted in this setting.
    canvas->update();
    ASSERT_TRUE(SpinUntil([&] {
        DeliverPosted();
        return counter.paints > 0;
    }));
    DeliverPosted();
    // Reset after the last posted events are in, so that a late paint from showing the canvas is
    // not charged to the drop.
    counter.paints = 0;
    auto data = DemoDrag();
    const QPoint o = canvas->GetGridOrigin(0);
    Drag(*canvas, data.get(), o + QPoint(canvas->CellWidth() / 2, canvas->CellHeight() / 2));
    ASSERT_TRUE(SpinUntil([&] { return TestSignalSource::Instance().Drops().size() == 1; }));
    DeliverPosted();
    EXPECT_EQ(counter.paints, 0);
    ASSERT_EQ(rec.Count(rec.opens), 1u);
    // The drop point is the middle of the first cell, and the window takes the whole unit, not a
    // size around the point.
    EXPECT_EQ(rec.opens.front().rect, (TVK_RECT{0, 0, 1920, 1080}));
}

TEST_F(Gestures, ADropOnAUnitHandsTheSourceTheCellAndOpensThere)
{
    auto canvas = MakeCanvas(Wall(1, 2));
    const QPoint o = canvas->GetGridOrigin(0);
    auto data = DemoDrag();
    // One and a half cell widths from the grid's origin is the middle of column 1: with cells 100
    // pixels wide, x = 150 lies between 100 and 200. Row 0 and column 1 then give the left edge 1
    // * 1920 = 1920 in wall pixels. The other drop tests use the same point for unit 0-1.
    Drag(*canvas, data.get(), o + QPoint(canvas->CellWidth() * 3 / 2, canvas->CellHeight() / 2));
    ASSERT_TRUE(SpinUntil([&] { return TestSignalSource::Instance().Drops().size() == 1; }));
    const auto d = TestSignalSource::Instance().Drops().front();
    EXPECT_EQ(d.wallId, L"RT_WALL.g");
    EXPECT_EQ(d.row, 0);
    EXPECT_EQ(d.column, 1);
    EXPECT_EQ(d.rect, (TVK_RECT{1920, 0, 1920, 1080}));
    EXPECT_EQ(d.windowType, WT_DSP);
    EXPECT_EQ(d.signalIds, std::vector<std::wstring>{L"RT_SIGNAL.s1"});
    // The source got the cell and the rectangle, and the open it then asked for arrives at the
    // recorder with the same rectangle. Both ends are compared, so a change on the way would show.
    ASSERT_EQ(rec.Count(rec.opens), 1u);
    EXPECT_EQ(rec.opens.front().rect, (TVK_RECT{1920, 0, 1920, 1080}));
}

namespace {
// The drops on windows the wall view announced, and how many handler calls
// had been made at each.
struct WndDropLog {
    std::vector<std::pair<std::wstring, std::int32_t>> drops;
    // The source's drop count at the moment of the announcement. A 0 for the first drop proves the
    // order: had the handler run first, the count would already be 1.
    std::vector<std::size_t> handledBefore;
    // A plain function, as the event takes a function pointer; the log comes back through the
    // context pointer given at registration. Events without input or of another size are passed
    // over.
    static void On(MONITOR_EVENT *e, void *self)
    {
        auto *log = static_cast<WndDropLog *>(self);
        const auto *in = static_cast<const WALL_WND_DROP_INFO *>(e->in);
        if (!in || e->inSize != static_cast<std::int32_t>(sizeof(WALL_WND_DROP_INFO)))
            return;
        log->drops.emplace_back(in->wallId, in->windowId);
        log->handledBefore.push_back(TestSignalSource::Instance().Drops().size());
    }
};
} // namespace

TEST_F(Gestures, ADropOnAWindowIsAnnouncedBeforeTheHandlerRuns)
{
    WndDropLog log;
    RegisterMonitorEvent(&EVENT_WALL_WND_DROP, nullptr, &WndDropLog::On, &log);
    auto canvas = MakeCanvas(Wall(1, 2));
    PushWnd(*canvas, MakeWindow(7, WT_DSP, 0, 0, 1920, 1080, L"RT_SIGNAL.a"));
    const QPoint o = canvas->GetGridOrigin(0);
    auto data = DemoDrag();
    // On the window, then on the empty unit beside it.
    Drag(*canvas, data.get(), o + QPoint(canvas->CellWidth() / 2, canvas->CellHeight() / 2));
    ASSERT_TRUE(SpinUntil([&] { return TestSignalSource::Instance().Drops().size() == 1; }));
    // The handler also learns which window lay under the pointer, here number 7, and so can decide
    // to replace its signal or open a new one.
    EXPECT_EQ(TestSignalSource::Instance().Drops().front().windowUnder, 7u);
    Drag(*canvas, data.get(), o + QPoint(canvas->CellWidth() * 3 / 2, canvas->CellHeight() / 2));
    ASSERT_TRUE(SpinUntil([&] { return TestSignalSource::Instance().Drops().size() == 2; }));
    RemoveMonitorEvent(&EVENT_WALL_WND_DROP, &WndDropLog::On);
    // Two drops reached the handler but only the one on window 7 was announced. The drop on the
    // empty unit beside it is no drop on a window.
    ASSERT_EQ(log.drops.size(), 1u);
    EXPECT_EQ(log.drops.front(), (std::pair<std::wstring, std::int32_t>{L"RT_WALL.g", 7}));
    EXPECT_EQ(log.handledBefore.front(), 0u);
}

struct TypeCase {
    const char *name;
    bool shift;
    // Mind the order: the missing unit comes first here, while Wall takes the missing output
    // first. The test body passes the two across accordingly; swapping them would turn
    // "shift_no_unit" into a wall that lacks an output.
    std::pair<int, int> noUnit, noOutput;
    int expected;
};

class DropTypes : public Gestures, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(DropTypes, HeldKeysAndTheCellChooseTheWindowType)
{
    const TypeCase c = GetParam();
    auto canvas = MakeCanvas(Wall(1, 2, 1920, 1080, c.noOutput, c.noUnit));
    // Shift goes down before the drag starts and stays down through the drop, so it does not
    // matter at which of the drag's events the canvas looks at the key.
    if (c.shift)
        held.insert(VK_SHIFT);
    auto data = DemoDrag();
    const QPoint o = canvas->GetGridOrigin(0);
    Drag(*canvas, data.get(), o + QPoint(canvas->CellWidth() * 3 / 2, canvas->CellHeight() / 2));
    ASSERT_TRUE(SpinUntil([&] { return TestSignalSource::Instance().Drops().size() == 1; }));
    EXPECT_EQ(TestSignalSource::Instance().Drops().front().windowType, c.expected);
}

// The drop lands on unit 0-1, so that is the cell a row leaves without its unit or its output.
// Shift asks for WT_LSP but falls back to WT_DSP where no display unit sits. Without Shift the
// window is WT_DSP, unless no output shows the cell: then WT_LSP is chosen on its own.
INSTANTIATE_TEST_SUITE_P(Table, DropTypes,
                         ::testing::Values(TypeCase{"default", false, {-1, -1}, {-1, -1}, WT_DSP},
                                           TypeCase{"shift_unit", true, {-1, -1}, {-1, -1}, WT_LSP},
                                           TypeCase{"shift_no_unit", true, {0, 1}, {-1, -1}, WT_DSP},
                                           TypeCase{"no_output", false, {-1, -1}, {0, 1}, WT_LSP}),
                         [](const auto &info) { return std::string(info.param.name); });

// Four drags that must end nowhere, and then one that must arrive. The nothing-happened checks
// stand after all four, and the last drag shows that the canvas still takes drops, so the silence
// before came from the data and not from a dead canvas.
TEST_F(Gestures, DropsNobodyTakesCallNothingAndAWithdrawnHandlerComesBack)
{
    auto canvas = MakeCanvas(Wall(1, 2));
    const QPoint p = canvas->GetGridOrigin(0) + QPoint(10, 10);
    // A format nobody registered.
    const std::uint32_t other = RegisterClipboardFormatW(L"nobody.format");
    // The payload itself is complete and holds a signal; only its format number has no entry in
    // the registry. That separates this case from the empty list that follows.
    CResourceDragData unknown(other, RT_SIGNAL,
                              std::make_shared<const CResourceDragData::List>(
                                  CResourceDragData::List{MakeSignal(L"RT_SIGNAL.s1", L"S")}));
    Drag(*canvas, &unknown, p);
    // An empty list.
    auto empty = TestSignalSource::Instance().MakeDragData({});
    Drag(*canvas, empty.get(), p);
    // Another process's data: the MIME type of our format, but no payload of ours.
    QMimeData foreign;
    // Here it is the other way round: the MIME type matches the registered format, but the object
    // is a plain QMimeData. A canvas that went by the type alone would take three-byte text or
    // less for a list of resources.
    foreign.setData(QString::fromStdWString(ClipboardFormatMimeType(TestSignalSource::Format())), "3");
    Drag(*canvas, &foreign, p);
    // Withdrawn as at unload.
    TestSignalSource::Instance().Withdraw();
    auto data = DemoDrag();
    Drag(*canvas, data.get(), p);
    EXPECT_TRUE(TestSignalSource::Instance().Drops().empty());
    EXPECT_EQ(rec.Count(rec.opens), 0u);
    // Registering again is enough: the same canvas and the same data object work at once, so the
    // handler is looked up at the drop and not remembered by the canvas.
    TestSignalSource::Instance().Register();
    Drag(*canvas, data.get(), p);
    ASSERT_TRUE(SpinUntil([&] { return TestSignalSource::Instance().Drops().size() == 1; }));
}

TEST_F(Gestures, RefusedAndProtectedUnitsTakeNoDropAndSayWhy)
{
    auto canvas = MakeCanvas(Wall(1, 2));
    const QPoint unit1 = canvas->GetGridOrigin(0) + QPoint(canvas->CellWidth() * 3 / 2, canvas->CellHeight() / 2);
    // Unit 0-1 reserved by the wall's restricted area.
    auto area = std::make_shared<WallRestrictedArea>();
    RESTRICTED_RECT reserved;
    // Restricted rectangles count units, not pixels, and both ends belong to them: begin and end
    // at 1 mean the single column 1. x is the column.
    reserved.begin_x = reserved.end_x = 1;
    area->area.push_back(reserved);
    canvas->OverrideRestrictedArea(area);
    auto data = DemoDrag();
    Drag(*canvas, data.get(), unit1);
    ASSERT_TRUE(SpinUntil([&] { return shown.size() == 1; }));
    EXPECT_EQ(shown.back(), L"Sorry, you have no right to operate this unit!");
    // The area is lifted before the thermal part, otherwise the second drop could be refused for
    // the first reason and the test would learn nothing new.
    canvas->OverrideRestrictedArea(nullptr);
    // Thermal protection of unit 0-1 until released or expired.
    canvas->SetHotProtection(L"RT_CUBE.u0_1", true);
    Drag(*canvas, data.get(), unit1);
    ASSERT_TRUE(SpinUntil([&] { return shown.size() == 2; }));
    EXPECT_EQ(shown.back(), L"Under thermal protection...");
    EXPECT_EQ(canvas->UnitText(L"RT_CUBE.u0_1"), QStringLiteral("Under thermal protection..."));
    EXPECT_TRUE(TestSignalSource::Instance().Drops().empty());
    // The expiry is a static setting shared by all canvases. It is cut to 50 here so that the
    // protection runs out while the test waits, and has to be put back to 180000 afterwards, or
    // later tests would see their protection vanish early.
    CTVKWall::SetHotProtectExpiryForTest(50);
    canvas->SetHotProtection(L"RT_CUBE.u0_1", true);
    ASSERT_TRUE(SpinUntil([&] { return !canvas->IsUnitHotProtected(0, 1); }));
    EXPECT_TRUE(canvas->UnitText(L"RT_CUBE.u0_1").isEmpty());
    // With the last protected unit gone the timer stops as well, and the unit's text with it. The
    // drop further down then goes through without any release having been sent.
    EXPECT_FALSE(canvas->HotTimerRunning());
    CTVKWall::SetHotProtectExpiryForTest(180000);
    Drag(*canvas, data.get(), unit1);
    ASSERT_TRUE(SpinUntil([&] { return TestSignalSource::Instance().Drops().size() == 1; }));
}

TEST_F(Gestures, AnOwnerWallShowsItsWindowsInMiniatureInItsLastColumn)
{
    const ScopedExplorerConfig config;
    // The list is split at semicolons, blanks, tabs and line ends around a name do not count, and
    // empty entries are skipped: this value names "Other" and "Gestures". The entry is compared
    // with the wall's name, not with its id.
    PushOidValue2XML(L"ExWindowOwnerWallList", L" Other ;\tGestures\r\n;;", L"DisplayWallView");

    // 2 x 3 units of 1920 x 1080: the copy of the 3840 x 2160 left of the
    // last column is a half in each direction, in unit (1, 2).
    auto canvas = MakeCanvas(Wall(2, 3));
    ASSERT_TRUE(canvas->IsExWindowOwnerWall());
    ASSERT_TRUE(canvas->RestrictedArea());
    ASSERT_FALSE(canvas->RestrictedArea()->area.empty());
    // The last column is kept for the copies, so the canvas adds it to the restricted area: column
    // 2, rows 0 to 1. It binds the administrator too, which is why unit (1, 2) is refused below
    // while (1, 1) stays open.
    EXPECT_EQ(canvas->RestrictedArea()->area.back(), (RESTRICTED_RECT{2, 0, 2, 1}));
    std::wstring reason;
    EXPECT_FALSE(canvas->IsUnitOperable(1, 2, &reason));
    EXPECT_TRUE(canvas->IsUnitOperable(1, 1, &reason));
    // The copy starts at (3840, 1080) and halves everything. {101, 33, 333, 77} gives left 3840 +
    // 50 = 3890, top 1080 + 16 = 1096 and the size 166 x 38, each half rounded down. The last row
    // ends at 2000 + 1920 = 3920, past the column's edge at 3840, so it gets no copy.
    const struct {
        TVK_RECT window;
        bool copied;
        TVK_RECT copy;
    } cases[] = {
        {{0, 0, 1920, 1080}, true, {3840, 1080, 960, 540}},
        {{1920, 1080, 1920, 1080}, true, {4800, 1620, 960, 540}},
        {{0, 0, 3840, 2160}, true, {3840, 1080, 1920, 1080}}, // ends on the last column's edge
        {{101, 33, 333, 77}, true, {3890, 1096, 166, 38}},    // integer divisions
        {{2000, 0, 1920, 1080}, false, {}},                  // reaches into the last column
    };
    for (const auto &c : cases) {
        TVK_RECT copy{};
        ASSERT_EQ(canvas->OwnerCopyRect(c.window, copy), c.copied) << c.window.left;
        if (c.copied) {
            EXPECT_EQ(copy, c.copy) << c.window.left;
        }
    }

    // A rubber band's window opens twice: in its place and in miniature.
    rec.nextHandle = 100;
    // The return value 0 only says that the request is on its way. The copy can be asked for only
    // when the first window's handle is known, so the wait below looks for the entry in the copy
    // map as well as for no pending request.
    ASSERT_EQ(canvas->OpenWndInRect(RT_SIGNAL, QRect(0, 0, canvas->CellWidth(), canvas->CellHeight()), WT_DSP), 0);
    ASSERT_TRUE(SpinUntil([&] { return canvas->PendingRequests() == 0 && !canvas->OwnerWndCopies().empty(); }));
    ASSERT_EQ(rec.Count(rec.opens), 2u);
    TVK_RECT expected{};
    ASSERT_TRUE(canvas->OwnerCopyRect(rec.opens[0].rect, expected));
    EXPECT_EQ(rec.opens[1].rect, expected);
    // The map leads from the window's handle to that of its copy. The recorder counts up from 100,
    // so the window is 100 and the miniature 101.
    EXPECT_EQ(canvas->OwnerWndCopies(), (std::map<unsigned, unsigned>{{100u, 101u}}));

    // Its moves take the copy along while they stay left of the last column.
    TVK_WINDOW w;
    // A window record built by hand: the move needs the handle, the rectangle and a source in its
    // signal path, since requests are routed by the signal's type.
    w.handle = 100;
    w.rect = rec.opens[0].rect;
    WND_SPATH_NODE node; // the road names the signal's agent
    node.src.oid = L"RT_SIGNAL.s1";
    node.src.type = RT_SIGNAL;
    w.spathroad.push_back(node);
    // Moved to unit (1, 1) the window still ends at 3840, so the copy follows: 3840 + 1920 / 2 =
    // 4800 and 1080 + 1080 / 2 = 1620. Window and copy go out as two requests, the window first.
    ASSERT_EQ(canvas->MoveWindowTo(w, 1920, 1080, 1920, 1080), 0);
    ASSERT_TRUE(SpinUntil([&] { return canvas->PendingRequests() == 0 && rec.Count(rec.moves) == 2; }));
    ASSERT_EQ(rec.moves[1].size(), 1u);
    EXPECT_EQ(rec.moves[1].front().handle, 101);
    EXPECT_EQ(rec.moves[1].front().rect, (TVK_RECT{4800, 1620, 960, 540}));
    // Now the window sits in the last column itself, where no copy rectangle exists. Just one more
    // request goes out, for window 100. Waiting until nothing is pending makes sure that a request
    // for the copy would have been counted.
    ASSERT_EQ(canvas->MoveWindowTo(w, 3840, 0, 1920, 1080), 0);
    ASSERT_TRUE(SpinUntil([&] { return canvas->PendingRequests() == 0 && rec.Count(rec.moves) == 3; }));
    EXPECT_EQ(rec.moves[2].front().handle, 100); // the copy stays

    // Closing it closes the copy.
    ASSERT_EQ(canvas->CloseWindows({w}, false), 0);
    ASSERT_TRUE(SpinUntil([&] { return canvas->PendingRequests() == 0 && rec.Count(rec.closes) == 2; }));
    // Two separate requests again, the window's and then its copy's, not one set of both handles.
    EXPECT_EQ(rec.closes[0], (std::set<unsigned>{100u}));
    EXPECT_EQ(rec.closes[1], (std::set<unsigned>{101u}));

    // A refused open opens no copy; a wall the list does not name has none.
    rec.answer = (0x10001ull << 32) | 0x3010u;
    // The call still returns 0, because the refusal comes only with the answer. The count goes
    // from 2 to 3 and stays there: without an accepted window there is nothing to copy.
    ASSERT_EQ(canvas->OpenWndInRect(RT_SIGNAL, QRect(0, 0, canvas->CellWidth(), canvas->CellHeight()), WT_DSP), 0);
    ASSERT_TRUE(SpinUntil([&] { return canvas->PendingRequests() == 0; }));
    EXPECT_EQ(rec.Count(rec.opens), 3u);
    rec.answer = 0;
    PushOidValue2XML(L"ExWindowOwnerWallList", L"Other", L"DisplayWallView");
    auto plain = MakeCanvas(Wall(2, 3));
    EXPECT_FALSE(plain->IsExWindowOwnerWall());
    EXPECT_TRUE(plain->IsUnitOperable(1, 2, &reason));
    // The recorder still hands out handles here, so the missing copy comes from the list that no
    // longer names this wall and not from an open that answered no window.
    ASSERT_EQ(plain->OpenWndInRect(RT_SIGNAL, QRect(0, 0, plain->CellWidth(), plain->CellHeight()), WT_DSP), 0);
    ASSERT_TRUE(SpinUntil([&] { return plain->PendingRequests() == 0; }));
    EXPECT_EQ(rec.Count(rec.opens), 4u);
    EXPECT_TRUE(plain->OwnerWndCopies().empty());
}

TEST_F(Gestures, ARubberBandNeverOpensInTheMaskedTopBand)
{
    auto canvas = MakeCanvas(Wall(1, 2));
    canvas->ApplySplitScreenCustomData({160, 0, 0, {}});
    const int cw = canvas->CellWidth(), ch = canvas->CellHeight();
    // Keeps the next step meaningful. With at least 21 canvas pixels to a cell, one of them is at
    // most about 51 wall pixels, so a band 2 pixels high ends near 103 and lies wholly above 160.
    ASSERT_GT(ch, 20);
    // Wholly inside the band (a few pixels of 1080 / ch wall pixels each):
    // nothing is sent.
    EXPECT_EQ(canvas->OpenWndInRect(RT_SIGNAL, QRect(0, 0, cw, 2), WT_DSP), -1);
    // Reaching below it: cut to start at the band's edge.
    ASSERT_EQ(canvas->OpenWndInRect(RT_SIGNAL, QRect(0, 0, cw, ch), WT_DSP), 0);
    ASSERT_TRUE(SpinUntil([&] { return canvas->PendingRequests() == 0 && rec.Count(rec.opens) == 1; }));
    EXPECT_EQ(rec.opens.front().rect.top, 160);
    // The top edge moved down to 160 and the bottom edge stayed at 1080: the rectangle was cut to
    // a height of 920, not pushed down with its full size.
    EXPECT_EQ(rec.opens.front().rect.top + static_cast<int>(rec.opens.front().rect.height), 1080);
    // Below the band: unchanged.
    ASSERT_EQ(canvas->OpenWndInRect(RT_SIGNAL, QRect(cw, ch / 2, cw, ch / 2), WT_DSP), 0);
    ASSERT_TRUE(SpinUntil([&] { return canvas->PendingRequests() == 0 && rec.Count(rec.opens) == 2; }));
    EXPECT_GT(rec.opens.back().rect.top, 160);
}

TEST_F(Gestures, DeviceEvents137And136SetAndReleaseAUnitsProtection)
{
    auto canvas = MakeCanvas(Wall(1, 2));
    auto post = [&](std::uint32_t code, const std::wstring &unit) {
        PostDeviceEvent(*canvas, code, unit);
    };
    // Code 137 sets the protection and starts the timer, 136 releases it. Both arrive as device
    // events naming the unit by its id, the way the client core reports them.
    post(137, L"RT_CUBE.u0_1");
    EXPECT_TRUE(canvas->IsUnitHotProtected(0, 1));
    EXPECT_TRUE(canvas->HotTimerRunning());
    std::wstring tip;
    EXPECT_TRUE(canvas->GetHotProtectTip(0, 1, tip));
    EXPECT_EQ(tip, L"Under thermal protection...");
    // The tip was filled by the call before. For a unit that is not protected the function answers
    // false and also empties the string, so a caller that reuses one variable does not show an old
    // text.
    EXPECT_FALSE(canvas->GetHotProtectTip(0, 0, tip));
    EXPECT_TRUE(tip.empty());
    post(137, L"RT_CUBE.elsewhere"); // a unit of another wall
    // The count is still 1, for u0_1: a device of another wall leaves no entry behind. The helper
    // itself takes any id that is not empty, so the canvas has to sort these out first.
    EXPECT_EQ(canvas->HotProtection().States().size(), 1u);
    post(136, L"RT_CUBE.u0_1");
    EXPECT_FALSE(canvas->IsUnitHotProtected(0, 1));
    EXPECT_FALSE(canvas->HotTimerRunning());
    EXPECT_TRUE(canvas->UnitText(L"RT_CUBE.u0_1").isEmpty());
}

TEST_F(Gestures, PaneActivationRepaintsTheWindowsOnceAfterTheNextPaint)
{
    auto canvas = MakeCanvas(Wall(1, 2));
    PushWnd(*canvas, MakeWindow(1, WT_DSP, 0, 0, 960, 540, L"RT_SIGNAL.a"));
    const int before = canvas->WindowRefreshes();
    // The last argument says whether the pane is shown, 1 or 0. Activation also makes the wall the
    // host's current one. The windows are refreshed after the next paint, hence the wait for
    // exactly one more refresh.
    PostPlain(canvas.get(), explorer_msg::WM_PANE_NOTIFY, 0, 1);
    ASSERT_TRUE(SpinUntil([&] { return canvas->WindowRefreshes() == before + 1; }));
    EXPECT_EQ(host.current, L"RT_WALL.g");
    // Deactivated: no refresh follows a paint.
    PostPlain(canvas.get(), explorer_msg::WM_PANE_NOTIFY, 0, 0);
    // Forces a paint right after the deactivation. If a refresh were still owed from it, this
    // paint would set it off, and the ten rounds below give it time to be counted.
    canvas->repaint();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(canvas->WindowRefreshes(), before + 1);
}

TEST(HotProtectionHelper, EmptyIdsAreRefusedAndASecondCallOverwrites)
{
    // Setting a state of 0 ends the protection but keeps the entry, so States() counts the units
    // that were reported and not those that are protected. The second call for "u" overwrites the
    // first one, which leaves a size of 1.
    CHotProtectionHelper h;
    EXPECT_FALSE(h.SetState(L"", 1));
    EXPECT_TRUE(h.States().empty());
    EXPECT_TRUE(h.SetState(L"u", 1));
    EXPECT_TRUE(h.IsProtected(L"u"));
    EXPECT_TRUE(h.SetState(L"u", 0));
    EXPECT_FALSE(h.IsProtected(L"u"));
    EXPECT_EQ(h.States().size(), 1u);
}

// ---- Rubber bands ------------------------------------------------------------------------------

TEST_F(Gestures, ABandWithCtrlAndFOpensWholeUnitsAfterASignalWasSelected)
{
    // Units of 20 x 20 wall pixels drawn 20 x 20: wall and canvas pixels agree.
    auto canvas = MakeCanvas(Wall(2, 2, 20, 20), QSize(40, 40));
    // The numbers below hold only at a scale of 1:1 with the grid in the corner. Checking it here
    // makes a changed layout fail at once and not as an odd rectangle later.
    ASSERT_EQ(canvas->CellWidth(), 20);
    ASSERT_EQ(canvas->GetGridOrigin(0), QPoint(0, 0));
    held = {VK_CONTROL, 'F'};
    // No signal selected: the text, nothing sent.
    TestSignalSource::Instance().SelectSignal(nullptr);
    // The band goes from unit 0-0 into unit 1-1. Without a selected signal there is nothing to
    // open, so the operator gets one text and no request leaves the canvas.
    DragMouse(canvas.get(), {10, 10}, {30, 30});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(rec.Count(rec.opens), 0u);
    TestSignalSource::Instance().SelectSignal(MakeSignal(L"RT_SIGNAL.s1", L"Signal 1"));
    // The same drag with a signal chosen. The band covers (10, 10) to (30, 30) and touches all
    // four units; with F held it grows to their full size, {0, 0, 40, 40}.
    DragMouse(canvas.get(), {10, 10}, {30, 30});
    ASSERT_TRUE(SpinUntil([&] { return rec.Count(rec.opens) == 1; }));
    EXPECT_EQ(rec.opens.front().rect, (TVK_RECT{0, 0, 40, 40}));
    EXPECT_EQ(rec.opens.front().type, WT_DSP);
    EXPECT_FALSE(canvas->RubberBandActive());
}

TEST_F(Gestures, CtrlShiftBandSelectsTheWindowsItCoversInsteadOfOpening)
{
    auto canvas = MakeCanvas(Wall(2, 2, 20, 20), QSize(40, 40));
    PushWnd(*canvas, MakeWindow(1, WT_DSP, 0, 0, 10, 10, L"RT_SIGNAL.a"));
    PushWnd(*canvas, MakeWindow(2, WT_DSP, 25, 25, 10, 10, L"RT_SIGNAL.b"));
    held = {VK_CONTROL, VK_SHIFT};
    // A signal is selected on purpose. The band could open a window, so the empty list of opens at
    // the end shows that Ctrl with Shift chose selecting over opening, and not that there was
    // nothing to open.
    TestSignalSource::Instance().SelectSignal(MakeSignal(L"RT_SIGNAL.s1", L"Signal 1"));
    // From (20, 20) to (39, 39): window 2, at 25 to 35, lies inside, while window 1 ends at 10 and
    // stays out.
    DragMouse(canvas.get(), {20, 20}, {39, 39});
    EXPECT_FALSE(canvas->FindWnd(1)->Selected());
    EXPECT_TRUE(canvas->FindWnd(2)->Selected());
    EXPECT_EQ(rec.Count(rec.opens), 0u);
}

// ---- Window gestures ---------------------------------------------------------------------------

TEST_F(Gestures, DraggingAWindowOneUnitLeftMovesItAndItsUnlockedCompanions)
{
    auto canvas = MakeCanvas(Wall(1, 3), QSize(900, 300));
    PushWnd(*canvas, MakeWindow(1, WT_DSP, 1920, 0, 1920, 1080, L"RT_SIGNAL.a"));
    PushWnd(*canvas, MakeWindow(2, WT_DSP, 3840, 0, 1920, 540, L"RT_SIGNAL.b"));
    auto locked = MakeWindow(3, WT_DSP, 3840, 540, 1920, 540, L"RT_SIGNAL.c");
    locked->style |= WS_LOCKED;
    PushWnd(*canvas, locked);
    // The last argument false keeps the selection made so far, so the three calls add up. With
    // true a window would end up selected alone.
    for (std::uint32_t id : {1u, 2u, 3u})
        canvas->SelectWnd(canvas->FindWnd(id), true, false);
    CTVKWnd *w = canvas->FindWnd(1);
    const int cell = canvas->CellWidth();
    const QPoint mid(w->width() / 2, w->height() / 2);
    // The drag starts in the middle of window 1, away from its edges, as an edge would resize it.
    // One cell on the canvas is 1920 wall pixels, so both windows move left by that much: 1920 to
    // 0 and 3840 to 1920.
    DragMouse(w, mid, mid - QPoint(cell, 0));
    ASSERT_TRUE(SpinUntil([&] { return rec.Count(rec.moves) == 1; }));
    // Both moves travel in one request. They are put in a map by handle, so the test does not
    // depend on the order of the windows inside it.
    std::map<int, TVK_RECT> moved;
    for (const auto &item : rec.moves.front())
        moved[item.handle] = item.rect;
    ASSERT_EQ(moved.size(), 2u); // the locked companion stays
    EXPECT_EQ(moved[1], (TVK_RECT{0, 0, 1920, 1080}));
    EXPECT_EQ(moved[2], (TVK_RECT{1920, 0, 1920, 540}));
}

// A refused bring-to-top shows the device errors (fetched from the master)
// and ends the press: a drag still tracked is cancelled, a drag released
// before the answer sends no move, and a locked window shows them too.
TEST_F(Gestures, AFailedBringToTopShowsTheDeviceErrorsAndEndsThePress)
{
    std::vector<std::uint64_t> deviceErrors;
    CanvasPrompts::Instance().SetDeviceErrors(
        [&](std::uint64_t code, const std::list<OPERATION_ERROR_INFO> &) { deviceErrors.push_back(code); });
    auto canvas = MakeCanvas(Wall(1, 2));
    PushWnd(*canvas, MakeWindow(1, WT_DSP, 0, 0, 960, 540, L"RT_SIGNAL.a"));
    PushWnd(*canvas, MakeWindow(2, WT_DSP, 1920, 0, 960, 540, L"RT_SIGNAL.b"));
    auto locked = MakeWindow(3, WT_DSP, 0, 540, 960, 540, L"RT_SIGNAL.c");
    locked->style |= WS_LOCKED;
    PushWnd(*canvas, locked);
    const std::uint64_t refused = 0x100000007ull; // the low 32 bits say failure
    rec.topAnswer = refused;
    // Counts the requests with code 0x5006 that the fake master received. Each refusal has to
    // fetch its errors once, so this number grows in step with `deviceErrors`.
    auto errorFetches = [&] {
        std::size_t n = 0;
        for (const auto &r : master->Requests())
            n += r.header.code == 0x5006 ? 1 : 0;
        return n;
    };

    // Answered while the drag is tracked: the drag ends there.
    CTVKWnd *w = canvas->FindWnd(1);
    const QPoint mid(w->width() / 2, w->height() / 2);
    Mouse(w, QEvent::MouseButtonPress, mid);
    Mouse(w, QEvent::MouseMove, mid + QPoint(40, 0), Qt::NoButton);
    // The drag is under way before any answer can be handled, since no event loop has run since
    // the press. The wait that follows lets the refusal in while the button is still down.
    ASSERT_TRUE(canvas->WndTracking());
    ASSERT_TRUE(SpinUntil([&] { return deviceErrors.size() == 1; }));
    EXPECT_EQ(deviceErrors.front(), refused);
    EXPECT_EQ(errorFetches(), 1u);
    EXPECT_FALSE(canvas->WndTracking());
    // The operator's hand goes on moving after the drag was cancelled. These two events must not
    // start it again; the check for no moves at the end covers them.
    Mouse(w, QEvent::MouseMove, mid + QPoint(200, 0), Qt::NoButton);
    Mouse(w, QEvent::MouseButtonRelease, mid + QPoint(200, 0));

    // Released before the answer: the move waits for it and is dropped.
    CTVKWnd *other = canvas->FindWnd(2);
    // Press, moves and release are all sent before the answer can be handled. The move must
    // therefore be held back until the bring-to-top is answered. `mid` was taken from window 1 and
    // fits here because both windows have the same size.
    DragMouse(other, mid, mid + QPoint(canvas->CellWidth(), 0));
    ASSERT_TRUE(SpinUntil([&] { return deviceErrors.size() == 2 && canvas->PendingRequests() == 0; }));

    // A locked window is never tracked but still hears of the failure.
    Mouse(canvas->FindWnd(3), QEvent::MouseButtonPress, {5, 5});
    Mouse(canvas->FindWnd(3), QEvent::MouseButtonRelease, {5, 5});
    ASSERT_TRUE(SpinUntil([&] { return deviceErrors.size() == 3 && canvas->PendingRequests() == 0; }));
    EXPECT_EQ(errorFetches(), 3u);
    // Three presses, three bring-to-top requests, and the two drags among them sent no move.
    EXPECT_EQ(rec.Count(rec.tops), 3u);
    EXPECT_EQ(rec.Count(rec.moves), 0u);

    // Accepted: the same drag of window 2 moves it once the answer is in.
    rec.topAnswer = 0;
    // The counterpart to the dropped move: with the refusal taken away, the same events lead to a
    // move of window 2, and no further error appears.
    DragMouse(other, mid, mid + QPoint(canvas->CellWidth(), 0));
    ASSERT_TRUE(SpinUntil([&] { return rec.Count(rec.moves) == 1 && canvas->PendingRequests() == 0; }));
    EXPECT_EQ(rec.moves.front().front().handle, 2u);
    EXPECT_EQ(deviceErrors.size(), 3u);
}

// The band selects what it touches, only of the canvas's layer: partly
// covered windows are caught, a window of both layers never, and in desktop
// mode no window of the wall layer.
TEST_F(Gestures, ABandSelectsTheWindowsItTouchesOfTheCurrentLayerOnly)
{
    auto canvas = MakeCanvas(Wall(1, 2));
    PushWnd(*canvas, MakeWindow(1, WT_DSP, 0, 0, 960, 540, L"RT_SIGNAL.a"));
    PushWnd(*canvas, MakeWindow(2, WT_DSP, 1920, 540, 960, 540, L"RT_SIGNAL.b"));
    auto both = MakeWindow(3, WT_DSP, 960, 0, 960, 540, L"RT_SIGNAL.c");
    // The value 2 puts the window on both layers. It is shown in either mode, which the visibility
    // check confirms, but a band passes it over in both.
    both->WallDesktopmode = 2;
    PushWnd(*canvas, both);
    const QRect g1 = canvas->FindWnd(1)->geometry(), g3 = canvas->FindWnd(3)->geometry();
    ASSERT_TRUE(canvas->FindWnd(3)->isVisible()) << "a window of both layers is shown";
    // From the empty lower half into both upper windows, covering neither.
    const QPoint from(g1.left() + 5, g1.bottom() + g1.height() / 2), to(g3.left() + 5, g1.center().y());
    // The band starts below window 1 and ends 5 pixels inside window 3, at half height. It
    // therefore crosses most of window 1 and a strip of window 3 and covers neither, so touching
    // must be enough for window 1, and window 3 is left out because of its layer alone.
    held = {VK_CONTROL, VK_SHIFT};
    DragMouse(canvas.get(), from, to);
    EXPECT_TRUE(canvas->FindWnd(1)->Selected());
    EXPECT_FALSE(canvas->FindWnd(2)->Selected());
    EXPECT_FALSE(canvas->FindWnd(3)->Selected());

    // The same band again in desktop mode. Window 1 now belongs to the other layer: the press
    // clears its selection as a press on the empty canvas does, and the band does not bring it
    // back.
    canvas->SetDesktopModeForTest(true);
    DragMouse(canvas.get(), from, to);
    EXPECT_FALSE(canvas->FindWnd(1)->Selected()) << "the press cleared it and the band skips the wall layer";
    EXPECT_FALSE(canvas->FindWnd(3)->Selected());
    canvas->SetDesktopModeForTest(false);
    EXPECT_EQ(rec.Count(rec.opens), 0u);
}

// On a wall with a masked top band a window dragged upwards stops below
// the band.
TEST_F(Gestures, AWindowDraggedUpStopsBelowTheMaskedTopBand)
{
    auto canvas = MakeCanvas(Wall(1, 2));
    canvas->ApplySplitScreenCustomData({160, 0, 0, {}});
    PushWnd(*canvas, MakeWindow(1, WT_DSP, 0, 540, 960, 540, L"RT_SIGNAL.a"));
    CTVKWnd *w = canvas->FindWnd(1);
    const int ch = canvas->CellHeight();
    ASSERT_GT(ch, 20);
    const QPoint mid(w->width() / 2, w->height() / 2);
    // Two cell heights upwards would put the top far above the wall, from 540 to 540 - 2160. Only
    // the band's edge can stop it near 160.
    DragMouse(w, mid, mid - QPoint(0, 2 * ch));
    ASSERT_TRUE(SpinUntil([&] { return rec.Count(rec.moves) == 1; }));
    const TVK_RECT r = rec.moves.front().front().rect;
    // Within one canvas pixel (in wall pixels) of the band's edge, not above it.
    const int pixel = 1080 / ch + 2;
    // The drag is tracked in canvas pixels, so the edge is met only to within one of them. With
    // cells 240 pixels high the tolerance is 1080 / 240 + 2 = 6, and a top from 154 to 166 passes.
    EXPECT_GE(r.top, 160 - pixel);
    EXPECT_LE(r.top, 160 + pixel);
    EXPECT_EQ(r.left, 0);
}

TEST_F(Gestures, ADragStopsAtTheWallEdgeAndAnEdgeDragResizes)
{
    auto canvas = MakeCanvas(Wall(1, 2));
    PushWnd(*canvas, MakeWindow(1, WT_DSP, 0, 0, 960, 540, L"RT_SIGNAL.a"));
    CTVKWnd *w = canvas->FindWnd(1);
    const QPoint mid(w->width() / 2, w->height() / 2);
    // The window already sits in the corner, so the drag is stopped where it began. The rectangle
    // at the end equals the one at the start and no request is worth sending.
    DragMouse(w, mid, mid - QPoint(300, 300)); // far beyond the top-left corner
    EXPECT_EQ(rec.Count(rec.moves), 0u) << "a drag that cannot move is no change";
    DragMouse(w, mid, mid + QPoint(2000, 0));
    ASSERT_TRUE(SpinUntil([&] { return rec.Count(rec.moves) == 1; }));
    // 2000 canvas pixels to the right go past the wall's end. The window stops with its full width
    // at 3840 - 960 = 2880.
    EXPECT_EQ(rec.moves.back().front().rect, (TVK_RECT{2880, 0, 960, 540}));
    // The right edge: the width grows, the left edge stays.
    const QPoint edge(w->width() - 1, w->height() / 2);
    // No push followed the move above, so for the canvas the window is still at 0. That is why the
    // left edge is expected at 0 and not at 2880.
    DragMouse(w, edge, edge + QPoint(canvas->CellWidth() / 2, 0));
    ASSERT_TRUE(SpinUntil([&] { return rec.Count(rec.moves) == 2; }));
    const TVK_RECT r = rec.moves.back().front().rect;
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_GT(r.width, 960u);
    EXPECT_EQ(r.height, 540u);
}

// An edge resizes anywhere along it, not only at its middle handle, and a
// corner a few pixels inside its handle resizes both edges; the inside moves.
TEST_F(Gestures, AnEdgeAnywhereAlongItAndACornerInsideItsHandleResize)
{
    auto canvas = MakeCanvas(Wall(1, 2));
    PushWnd(*canvas, MakeWindow(1, WT_DSP, 960, 0, 960, 540, L"RT_SIGNAL.a"));
    CTVKWnd *w = canvas->FindWnd(1);
    ASSERT_NE(w, nullptr);
    // The drags are a quarter of a cell, 480 wall pixels across and 270 down. That is far more
    // than a rounding error and still leaves room on the wall. W and H hold for all the cases
    // because the window is put back before each one.
    const int W = w->width(), H = w->height(), dx = canvas->CellWidth() / 4, dy = canvas->CellHeight() / 4;
    // Each case names where the window is gripped, how far it is pulled, and which of the four
    // values may change. A side that should not move is checked just like the one that should.
    struct Case {
        const char *what;
        QPoint at, by;
        bool leftStays, topStays, widthGrows, heightGrows;
    };
    const Case cases[] = {
        {"the right edge a quarter down", {W - 2, H / 4}, {dx, 0}, true, true, true, false},
        {"the bottom edge three quarters along", {3 * W / 4, H - 3}, {0, dy}, true, true, false, true},
        {"the bottom-right corner inside its handle", {W - 6, H - 6}, {dx, dy}, true, true, true, true},
    };
    std::size_t moves = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from the same rectangle, as if the master had reported the window back
        // in its place. Cases then do not build on one another and can be reordered.
        PushMove(*canvas, 1, {960, 0, 960, 540});
        DragMouse(w, c.at, c.at + c.by);
        ASSERT_TRUE(SpinUntil([&] { return rec.Count(rec.moves) == moves + 1; }));
        ++moves;
        const TVK_RECT r = rec.moves.back().front().rect;
        EXPECT_EQ(r.left == 960, c.leftStays);
        EXPECT_EQ(r.top == 0, c.topStays);
        // The edges are compared as yes or no, since the exact new size depends on the canvas's
        // scale. The unmoved edges are compared with their exact wall pixel.
        EXPECT_EQ(r.width > 960u, c.widthGrows);
        EXPECT_EQ(r.height > 540u, c.heightGrows);
    }
    // Inside the bands the window moves whole.
    PushMove(*canvas, 1, {960, 0, 960, 540});
    // Half a cell to the left from the middle of the window. The left edge changes while the width
    // is still exactly 960, which sets a move apart from a resize.
    DragMouse(w, QPoint(W / 2, H / 2), QPoint(W / 2 - dx * 2, H / 2));
    ASSERT_TRUE(SpinUntil([&] { return rec.Count(rec.moves) == moves + 1; }));
    const TVK_RECT moved = rec.moves.back().front().rect;
    EXPECT_LT(moved.left, 960);
    EXPECT_EQ(moved.width, 960u);
}

TEST_F(Gestures, APushedMoveDuringADragDropsTheOutlineFirst)
{
    auto canvas = MakeCanvas(Wall(1, 2));
    PushWnd(*canvas, MakeWindow(1, WT_DSP, 0, 0, 960, 540, L"RT_SIGNAL.a"));
    PushWnd(*canvas, MakeWindow(2, WT_DSP, 1920, 0, 960, 540, L"RT_SIGNAL.b"));
    CTVKWnd *w = canvas->FindWnd(1);
    const QPoint mid(w->width() / 2, w->height() / 2);
    Mouse(w, QEvent::MouseButtonPress, mid);
    Mouse(w, QEvent::MouseMove, mid + QPoint(40, 0), Qt::NoButton);
    // The drag must be running when the push arrives, or the test would only show a plain click.
    // The push concerns window 2, not the dragged one, and drops the outline all the same.
    ASSERT_TRUE(canvas->WndTracking());
    // Another client moves window 2 meanwhile.
    PushMove(*canvas, 2, {1920, 540, 960, 540});
    // Released where the outline was: the drag so far counts as no change.
    Mouse(w, QEvent::MouseButtonRelease, mid + QPoint(40, 0));
    // The release came at the very point the outline had reached before the push. With the outline
    // gone and no move since, there is no new rectangle to send, though the tracking still ends as
    // usual.
    EXPECT_FALSE(canvas->WndTracking());
    QCoreApplication::processEvents();
    EXPECT_EQ(rec.Count(rec.moves), 0u);
    // Moved on after the push, the drag goes on and counts again.
    Mouse(w, QEvent::MouseButtonPress, mid);
    Mouse(w, QEvent::MouseMove, mid + QPoint(40, 0), Qt::NoButton);
    PushMove(*canvas, 2, {1920, 0, 960, 540});
    // The difference from the first half: one more move after the push draws the outline anew, and
    // the release then sends the rectangle.
    Mouse(w, QEvent::MouseMove, mid + QPoint(60, 0), Qt::NoButton);
    Mouse(w, QEvent::MouseButtonRelease, mid + QPoint(60, 0));
    ASSERT_TRUE(SpinUntil([&] { return rec.Count(rec.moves) == 1; }));
}

TEST_F(Gestures, DoubleClicksMaximiseToTheTouchedUnitsAndGiveTheRectangleBack)
{
    auto canvas = MakeCanvas(Wall(1, 2));
    PushWnd(*canvas, MakeWindow(1, WT_DSP, 100, 100, 1000, 500, L"RT_SIGNAL.a"));
    CTVKWnd *w = canvas->FindWnd(1);
    // The window covers 100 to 1100 across and 100 to 600 down, so it touches unit 0-0 alone and
    // grows to that unit, not to the whole wall.
    Mouse(w, QEvent::MouseButtonDblClick, QPoint(5, 5));
    ASSERT_TRUE(SpinUntil([&] { return rec.Count(rec.moves) == 1; }));
    EXPECT_EQ(rec.moves.back().front().rect, (TVK_RECT{0, 0, 1920, 1080}));
    // The canvas goes by the rectangle the master reports. Only after this push does it see the
    // window at full size and take the next double click as the way back to {100, 100, 1000, 500}.
    PushMove(*canvas, 1, {0, 0, 1920, 1080});
    Mouse(w, QEvent::MouseButtonDblClick, QPoint(5, 5));
    ASSERT_TRUE(SpinUntil([&] { return rec.Count(rec.moves) == 2; }));
    EXPECT_EQ(rec.moves.back().front().rect, (TVK_RECT{100, 100, 1000, 500}));
    // A locked window is only selected.
    auto locked = MakeWindow(2, WT_DSP, 1920, 0, 500, 500, L"RT_SIGNAL.b");
    locked->style |= WS_LOCKED;
    PushWnd(*canvas, locked);
    // Even a double click that changes no size selects: the locked window becomes the selected one
    // and window 1 loses its selection. The count of moves stays at 2.
    Mouse(canvas->FindWnd(2), QEvent::MouseButtonDblClick, QPoint(5, 5));
    EXPECT_TRUE(canvas->FindWnd(2)->Selected());
    EXPECT_FALSE(canvas->FindWnd(1)->Selected());
    QCoreApplication::processEvents();
    EXPECT_EQ(rec.Count(rec.moves), 2u);
}

TEST_F(Gestures, MultiSelectTogglesOneWindowAndRHeldNeverSelects)
{
    auto canvas = MakeCanvas(Wall(1, 2));
    PushWnd(*canvas, MakeWindow(1, WT_DSP, 0, 0, 960, 540, L"RT_SIGNAL.a"));
    PushWnd(*canvas, MakeWindow(2, WT_DSP, 1920, 0, 960, 540, L"RT_SIGNAL.b"));
    // With Ctrl and Shift a press turns the selection of that one window over and leaves the
    // others. A second press on window 1 therefore takes it out while window 2 stays in.
    held = {VK_CONTROL, VK_SHIFT};
    for (std::uint32_t id : {1u, 2u}) {
        Mouse(canvas->FindWnd(id), QEvent::MouseButtonPress, {5, 5});
        Mouse(canvas->FindWnd(id), QEvent::MouseButtonRelease, {5, 5});
    }
    EXPECT_TRUE(canvas->FindWnd(1)->Selected());
    EXPECT_TRUE(canvas->FindWnd(2)->Selected());
    Mouse(canvas->FindWnd(1), QEvent::MouseButtonPress, {5, 5});
    Mouse(canvas->FindWnd(1), QEvent::MouseButtonRelease, {5, 5});
    EXPECT_FALSE(canvas->FindWnd(1)->Selected());
    EXPECT_TRUE(canvas->FindWnd(2)->Selected());
    // R is down for the whole drag. The press neither selects the window nor starts a move,
    // although window 1 is unselected and free to be dragged.
    held = {'R'};
    CTVKWnd *w = canvas->FindWnd(1);
    DragMouse(w, {5, 5}, {100, 5});
    EXPECT_FALSE(w->Selected());
    QCoreApplication::processEvents();
    EXPECT_EQ(rec.Count(rec.moves), 0u);
}

TEST_F(Gestures, TheTrackerNeverGoesBelowHalfACellAndALedPixelIsNoChange)
{
    auto canvas = MakeCanvas(Wall(1, 2));
    PushWnd(*canvas, MakeWindow(1, WT_DSP, 0, 0, 1920, 1080, L"RT_SIGNAL.a"));
    CTVKWnd *w = canvas->FindWnd(1);
    // The right edge dragged far to the left: half a cell remains.
    const QPoint edge(w->width() - 1, w->height() / 2);
    // Pulling the right edge left by the full width would leave nothing. The tracker stops at half
    // a cell, 1920 / 2 = 960 wall pixels.
    DragMouse(w, edge, edge - QPoint(w->width(), 0));
    ASSERT_TRUE(SpinUntil([&] { return rec.Count(rec.moves) == 1; }));
    EXPECT_EQ(rec.moves.back().front().rect.width, 960u);
    // On an LED wall a one-pixel drag is no change and leaves the window selected alone.
    auto led = MakeCanvas(MakeWall(L"RT_WALL.led", L"Led", 1, 2, 1920, 1080, L"LED.u"));
    led->SetLedLayout(true);
    PushWnd(*led, MakeWindow(2, WT_DSP, 0, 0, 1920, 1080, L"RT_SIGNAL.a"));
    PushWnd(*led, MakeWindow(3, WT_DSP, 1920, 0, 1920, 1080, L"RT_SIGNAL.b"));
    // Window 3 is selected beforehand so that the end of the test can show it losing the
    // selection. The press on window 2 thus acts as a click even though the pointer moved.
    led->SelectWnd(led->FindWnd(3), true, false);
    CTVKWnd *l = led->FindWnd(2);
    const QPoint mid(l->width() / 2, l->height() / 2);
    Mouse(l, QEvent::MouseButtonPress, mid);
    // One canvas pixel is within what an LED wall counts as a still hand. The count of moves below
    // stays at 1, which is the resize from the first half.
    Mouse(l, QEvent::MouseMove, mid + QPoint(1, 0), Qt::NoButton);
    Mouse(l, QEvent::MouseButtonRelease, mid + QPoint(1, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(rec.Count(rec.moves), 1u);
    EXPECT_TRUE(l->Selected());
    EXPECT_FALSE(led->FindWnd(3)->Selected());
}

TEST_F(Gestures, ThePerUnitFilterKeepsMovableOneUnitWindowsAndRefusesOnce)
{
    auto canvas = MakeCanvas(Wall(1, 2));
    auto locked = MakeWindow(1, WT_DSP, 0, 0, 100, 100, L"RT_SIGNAL.a");
    locked->style |= WS_LOCKED;
    auto hidden = MakeWindow(2, WT_DSP, 0, 0, 100, 100, L"RT_SIGNAL.a");
    hidden->style &= ~std::uint32_t(WS_SHOW);
    auto still = MakeWindow(3, WT_DSP, 0, 0, 100, 100, L"RT_SIGNAL.a");
    still->style &= ~std::uint32_t(WS_PLAY);
    // From 1000 to 2920 the window crosses the border at 1920 and lies on two units. The other
    // four differ from window 5 in one style bit or in nothing, so each is dropped for a single
    // reason.
    auto twoUnits = MakeWindow(4, WT_DSP, 1000, 0, 1920, 100, L"RT_SIGNAL.a");
    auto fine = MakeWindow(5, WT_DSP, 10, 10, 100, 100, L"RT_SIGNAL.a");
    for (const auto &w : {locked, hidden, still, twoUnits, fine})
        PushWnd(*canvas, w);
    std::vector<CTVKWnd *> all;
    for (std::uint32_t id = 1; id <= 5; ++id)
        all.push_back(canvas->FindWnd(id));
    // The windows that fail are left out silently, and window 5 comes back alone. The canvas runs
    // as administrator here, for whom the refusal text is not shown.
    EXPECT_EQ(canvas->FilterOneUnitWnds(all, true), std::vector<CTVKWnd *>{canvas->FindWnd(5)});
    EXPECT_TRUE(shown.empty()) << "never shown to an administrator";
    // A non-administrator outside his units: the three-line refusal, once.
    canvas->OverrideAdministrator(false);
    auto other = MakeWindow(6, WT_DSP, 20, 20, 100, 100, L"RT_SIGNAL.a");
    PushWnd(*canvas, other);
    // Now windows 5 and 6 pass every other test and fail for the right alone. Two windows refused
    // still give one message, because the filter speaks once for the whole call.
    all.push_back(canvas->FindWnd(6));
    EXPECT_TRUE(canvas->FilterOneUnitWnds(all, true).empty());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front(), L"Operate some windows failed, possible reasons as below:\n"
                             L"(1)Window beyond controlable wall area granted to user.\n"
                             L"(2)User priority is not allowed to operate window.");
}

TEST_F(Gestures, CtrlTSwitchesTheSoundOnOfAnActiveWindowWithSound)
{
    auto canvas = MakeCanvas(Wall(1, 2));
    PushWnd(*canvas, MakeWindow(7, WT_DSP, 0, 0, 960, 540, L"RT_SIGNAL.a"));
    AudioMaster audio;
    audio.Install(*master);
    const int gridTop = canvas->GetGridOrigin(0).y();
    // No window has been pressed yet, so the key has nothing to act on. This runs before the press
    // on purpose: afterwards window 7 is the active one.
    canvas->HandleHotKey(0x11, 0x54); // no active window: nothing
    EXPECT_FALSE(canvas->AudioStripShown());
    Mouse(canvas->FindWnd(7), QEvent::MouseButtonPress, {5, 5});
    Mouse(canvas->FindWnd(7), QEvent::MouseButtonRelease, {5, 5});
    ASSERT_EQ(canvas->ActiveWnd(), canvas->FindWnd(7));
    // The key arrives here as 0x74, the small letter, where the call above used 0x54. Both forms
    // must work, as the exchange key is taken in both forms too.
    canvas->HandleHotKey(0x11, 0x74);
    // The client core sends "sound on" as the window's style with audio
    // available (0x400) and playing (0x200).
    ASSERT_TRUE(SpinUntil([&] { return audio.SentStyle(1536); }));
    // The strip shows the window's sound above the grid, which moves down.
    ASSERT_TRUE(canvas->AudioStripShown());
    EXPECT_EQ(canvas->AudioWnd(), canvas->FindWnd(7));
    EXPECT_EQ(canvas->AudioParam(7, L"canplay"), L"true");
    // The request went out but no push came back, so the kept state still says "not playing" and
    // the button still offers "Open". The strip shows what the master reported and not what was
    // asked for.
    EXPECT_EQ(canvas->AudioParam(7, L"Playing"), L"false");
    EXPECT_EQ(canvas->AudioButton()->text(), QStringLiteral("Open"));
    EXPECT_EQ(canvas->AudioSlider()->maximum(), 100);
    EXPECT_EQ(canvas->AudioSlider()->value(), 40);
    EXPECT_GE(canvas->GetGridOrigin(0).y(), gridTop + 26 / 2);
    // The windows go down with the grid. Window 7 starts at wall point (0, 0), so its corner must
    // coincide with the grid's new origin.
    EXPECT_EQ(canvas->FindWnd(7)->geometry().topLeft(), canvas->GetGridOrigin(0));
    EXPECT_EQ(canvas->AudioStripCtrlGeometry().top(), 0);
    EXPECT_EQ(canvas->AudioStripCtrlGeometry().height(), 25);
    EXPECT_EQ(canvas->AudioStripCtrlGeometry().right(), canvas->width() - 2);
}

TEST_F(Gestures, CtrlTOnAWindowWhoseSoundCannotPlayDoesNothing)
{
    auto canvas = MakeCanvas(Wall(1, 2));
    PushWnd(*canvas, MakeWindow(7, WT_DSP, 0, 0, 960, 540, L"RT_SIGNAL.a"));
    AudioMaster audio;
    audio.playable = false; // the device lists no "AudioPlay"
    audio.Install(*master);
    Mouse(canvas->FindWnd(7), QEvent::MouseButtonPress, {5, 5});
    Mouse(canvas->FindWnd(7), QEvent::MouseButtonRelease, {5, 5});
    bool answered = false, ok = true;
    canvas->RefreshWndAudio(nullptr, [&](bool r) { answered = true, ok = r; });
    // The callback gets false because the device cannot play, and nothing is kept for the window:
    // the empty "HadAudio" shows that a failed read leaves no half-filled parameters behind.
    ASSERT_TRUE(SpinUntil([&] { return answered; }));
    EXPECT_FALSE(ok);
    EXPECT_EQ(canvas->AudioParam(7, L"HadAudio"), L"");
    const std::size_t before = audio.Count();
    canvas->HandleHotKey(0x11, 0x54);
    // The read (window list, options, volume) and nothing after it.
    ASSERT_TRUE(SpinUntil([&] { return audio.Count() >= before + 2; }));
    // A fence. Jobs posted to the wall's worker run one after the other, so when the result of the
    // last one is back on this thread, everything the hot key had posted is done. Only then does
    // "no style was sent" mean anything.
    canvas->Worker()->Post([] {});
    bool drained = false;
    canvas->Worker()->Post<int>([] { return 0; }, [&](int) { drained = true; });
    ASSERT_TRUE(SpinUntil([&] { return drained; }));
    EXPECT_FALSE(audio.SentStyle(1536));
    EXPECT_FALSE(canvas->AudioStripShown());
    bool none = false;
    canvas->RefreshWndAudio(nullptr, [&](bool) { none = true; });
    // The first refresh was started while window 7 was active and must still answer after the
    // window is gone. The second one finds no window and answers before the call returns, which is
    // why `noWindow` is checked without waiting.
    canvas->SetActiveWnd(nullptr);
    bool noWindow = true;
    canvas->RefreshWndAudio(nullptr, [&](bool r) { noWindow = r; });
    EXPECT_FALSE(noWindow) << "without a window the answer is false at once";
    ASSERT_TRUE(SpinUntil([&] { return none; }));
}

TEST_F(Gestures, TheAudioButtonSwitchesAPlayingSoundOffAndZeroesTheVolumeAtOnce)
{
    auto canvas = MakeCanvas(Wall(1, 2));
    PushWnd(*canvas, MakeWindow(7, WT_DSP, 0, 0, 960, 540, L"RT_SIGNAL.a"));
    AudioMaster audio;
    audio.style = 1536; // playing
    audio.Install(*master);
    canvas->OnAudioButton(); // no audio window: nothing
    ASSERT_TRUE(LoadAudio(*canvas, 7));
    // The recorded calls of earlier tests are still in the list, so the new ones are found from
    // this position on.
    const std::size_t handedBefore = FrameAudioCalls().size();
    canvas->ApplyWndAudio(canvas->FindWnd(7), true);
    ASSERT_TRUE(canvas->AudioStripShown());
    EXPECT_EQ(canvas->AudioPlaying(), 1);
    EXPECT_EQ(canvas->AudioButton()->text(), QStringLiteral("Close"));
    // The frame's audio panel got the same window, shown, playing.
    const std::vector<std::wstring> handed = FrameAudioCalls();
    ASSERT_EQ(handed.size(), handedBefore + 2);
    // rfind with position 0 only tests the beginning of the line, so this compares the prefix with
    // wall and handle and leaves the volume figures open.
    EXPECT_EQ(handed[handedBefore].rfind(L"value " + canvas->WallId() + L" 7 ", 0), 0u) << handed[handedBefore];
    EXPECT_EQ(handed[handedBefore].substr(handed[handedBefore].size() - 2), L" 1") << "playing";
    EXPECT_EQ(handed[handedBefore + 1].rfind(L"extra " + canvas->WallId() + L" 7 ", 0), 0u) << handed[handedBefore + 1];
    // Another window's sound read meanwhile (its menu) leaves the button's
    // state alone.
    CTVKWall::WndAudioRead other;
    other.ok = other.hadAudio = other.canPlay = true;
    other.playing = false;
    PushWnd(*canvas, MakeWindow(8, WT_DSP, 960, 0, 960, 540, L"RT_SIGNAL.a"));
    // The read of window 8 says "not playing". Storing it must not touch the state of the button,
    // which belongs to window 7; otherwise the click below would switch the sound on and not off.
    ASSERT_TRUE(canvas->StoreWndAudio(8, other));
    EXPECT_EQ(canvas->AudioPlaying(), 1);
    canvas->AudioButton()->click();
    // The display goes to 0 right after the click, ahead of any answer. The request follows with
    // style 1024, the available bit 0x400 without the playing bit 0x200.
    EXPECT_EQ(canvas->AudioValueText(), L"0");
    EXPECT_EQ(canvas->AudioSlider()->value(), 0);
    ASSERT_TRUE(SpinUntil([&] { return audio.SentStyle(1024); }));
    // The canvas waits for the master's push before it calls the sound off.
    EXPECT_EQ(canvas->AudioPlaying(), 1);
    // Hidden by its own apply: the strip goes, the grid takes the top again.
    canvas->ApplyWndAudio(canvas->FindWnd(7), false);
    EXPECT_FALSE(canvas->AudioStripShown());
}

// The master's pushes about the audio window's sound.
struct AudioPushCase {
    const char *name;
    // `mask` says which bits of `style` the push is about. A bit that is set in the style but
    // missing from the mask is no news.
    std::uint32_t style, mask;
    bool shown;
    int playing;
    bool muteButtonShown, volumeEnabled;
};

TEST_F(Gestures, PushedSoundChangesOfTheAudioWindowReachTheStrip)
{
    // The rows build on one another: they run on one canvas, each from the state the one before
    // left. 0x400 with mask 0x200 takes the playing bit away. 0xE00 with mask 0x800 silences,
    // which locks the volume while the sound still counts as playing. The next row's mask lacks
    // 0x800, so the mute state stays. Clearing 0x400 ends it all.
    const AudioPushCase cases[] = {
        {"sound stopped", 0x400, 0x200, true, 0, true, false},
        {"sound playing again", 0x600, 0x200, true, 1, true, true},
        {"silenced", 0xE00, 0x800, true, 1, true, false},
        {"playing pushed while silenced keeps the mute state", 0xE00, 0x200, true, 1, true, false},
        {"sound back", 0x600, 0x800, true, 1, true, true},
        {"a change of other bits", 0x601, 0x1, true, 1, true, true},
        {"sound gone", 0x0, 0x400, false, 1, false, false},
    };
    auto canvas = MakeCanvas(Wall(1, 2));
    PushWnd(*canvas, MakeWindow(7, WT_DSP, 0, 0, 960, 540, L"RT_SIGNAL.a"));
    AudioMaster audio;
    audio.style = 1536;
    audio.Install(*master);
    ASSERT_TRUE(LoadAudio(*canvas, 7));
    canvas->ApplyWndAudio(canvas->FindWnd(7), true);
    ASSERT_TRUE(canvas->AudioStripShown());
    for (const AudioPushCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto m = std::make_shared<MSG_CHANGE_WND_STYLE>();
        m->oid = canvas->WallId();
        m->handle = 7;
        m->style = c.style;
        m->mask = c.mask;
        ASSERT_NO_FATAL_FAILURE(Push(*canvas, WM_WNDS_STYLE_CHANGED, {m}));
        EXPECT_EQ(canvas->AudioStripShown(), c.shown);
        // Once the sound is gone the strip is hidden and its controls have nothing left to show,
        // so the remaining expectations of the last row are not looked at. This row has to stay
        // last.
        if (!c.shown)
            break;
        EXPECT_EQ(canvas->AudioPlaying(), c.playing);
        EXPECT_EQ(canvas->AudioButton()->text(), c.playing ? QStringLiteral("Close") : QStringLiteral("Open"));
        EXPECT_EQ(!canvas->AudioMuteButton()->isHidden(), c.muteButtonShown);
        EXPECT_EQ(canvas->AudioSlider()->isEnabled(), c.volumeEnabled);
    }
}

TEST_F(Gestures, TheStripFollowsVolumePushesAndGoesWithItsWindow)
{
    auto canvas = MakeCanvas(Wall(1, 2));
    PushWnd(*canvas, MakeWindow(7, WT_DSP, 0, 0, 960, 540, L"RT_SIGNAL.a"));
    PushWnd(*canvas, MakeWindow(8, WT_DSP, 960, 0, 960, 540, L"RT_SIGNAL.a"));
    AudioMaster audio;
    audio.style = 1536;
    audio.Install(*master);
    const int gridTop = canvas->GetGridOrigin(0).y();
    ASSERT_TRUE(LoadAudio(*canvas, 7));
    // Only window 7 has had its parameters read. Applying the sound of window 8 finds nothing kept
    // for it and leaves the strip hidden.
    canvas->ApplyWndAudio(canvas->FindWnd(8), true); // no parameters kept: nothing
    EXPECT_FALSE(canvas->AudioStripShown());
    canvas->ApplyWndAudio(canvas->FindWnd(7), true);
    ASSERT_TRUE(canvas->AudioStripShown());
    auto volume = [&](std::uint32_t id, std::uint16_t v) {
        auto m = std::make_shared<MSG_AUDIO_VOLUME_CHANGED>();
        m->oid = canvas->WallId();
        m->handle = id;
        m->AudioOutVolume = v;
        Push(*canvas, WM_AUDIO_VOLUME, {m});
    };
    // The push names window 8, while the strip belongs to 7. The slider keeps the 40 it was read
    // with; the 70 for window 7 then moves it.
    volume(8, 10); // another window's volume
    EXPECT_EQ(canvas->AudioSlider()->value(), 40);
    volume(7, 70);
    EXPECT_EQ(canvas->AudioSlider()->value(), 70);
    // Its window's signal replaced: the strip hides (the new signal's sound
    // is asked for again).
    auto replaced = std::make_shared<MSG_REPLACED_WND>();
    replaced->oid = canvas->WallId();
    replaced->window = MakeWindow(7, WT_DSP, 0, 0, 960, 540, L"RT_SIGNAL.b");
    ASSERT_NO_FATAL_FAILURE(Push(*canvas, WM_WNDS_REPLACED, {replaced}));
    EXPECT_FALSE(canvas->AudioStripShown());
    EXPECT_TRUE(canvas->AudioButton()->isHidden());
    // The strip can be shown again without reading the sound anew, so the parameters outlive a
    // replaced signal. After the close below they do not: "HadAudio" is empty and the audio window
    // is null.
    canvas->ApplyWndAudio(canvas->FindWnd(7), true);
    ASSERT_TRUE(canvas->AudioStripShown());
    // Its window closed: the strip hides and the parameters go.
    auto closed = std::make_shared<MSG_CLOSE_WND>();
    closed->oid = canvas->WallId();
    closed->handle = 7;
    closed->type = WT_DSP;
    ASSERT_NO_FATAL_FAILURE(Push(*canvas, WM_WNDS_CLOSED, {closed}));
    EXPECT_FALSE(canvas->AudioStripShown());
    EXPECT_TRUE(canvas->AudioButton()->isHidden());
    EXPECT_EQ(canvas->AudioWnd(), nullptr);
    EXPECT_EQ(canvas->AudioParam(7, L"HadAudio"), L"");
    EXPECT_EQ(canvas->GetGridOrigin(0).y(), gridTop) << "the grid takes the top again";
}

TEST_F(Gestures, OnceAskedForTheStripFollowsThePressedWindowWithSound)
{
    auto canvas = MakeCanvas(Wall(1, 2));
    auto a = MakeWindow(7, WT_DSP, 0, 0, 960, 540, L"RT_SIGNAL.a");
    auto b = MakeWindow(9, WT_DSP, 960, 0, 960, 540, L"RT_SIGNAL.a");
    // Only window 9 carries the style bit for available sound, and it is the one whose presses are
    // tested. Window 7 gets its sound by being read and applied directly.
    b->style |= WS_AUDIO_AVAILABLE;
    PushWnd(*canvas, a);
    PushWnd(*canvas, b);
    std::mutex lock;
    std::vector<std::wstring> bodies;
    // Both windows carry sound that can play.
    master->SetHandler([&](const fake::Received &r) -> std::optional<std::wstring> {
        {
            std::lock_guard<std::mutex> g(lock);
            bodies.push_back(r.body);
        }
        // The two windows answer differently: 1536 has the playing bit, 1024 does not. When the
        // strip moves to window 9 its state must change to 0 and its button to "Open", so a strip
        // that kept the values of window 7 would be noticed.
        if (r.header.code == 0x3005)
            return fake::Reply(0, L"<record><item oid=\"RT_WALL.g\"><window><item handle=\"7\"><style>1536</style>"
                                  L"</item><item handle=\"9\"><style>1024</style></item></window></item></record>");
        if (r.header.code == 0x4009)
            return fake::Reply(0, L"<record><item>AudioPlay</item></record>");
        return fake::Reply(0);
    });
    // Before the strip was ever asked for, a press leaves it alone.
    Mouse(canvas->FindWnd(9), QEvent::MouseButtonPress, {5, 5});
    Mouse(canvas->FindWnd(9), QEvent::MouseButtonRelease, {5, 5});
    // The press alone must not bring the strip up. It starts to follow the pressed window only
    // once it has been applied, which the second half does with window 7.
    EXPECT_FALSE(canvas->AudioApplied());
    ASSERT_TRUE(LoadAudio(*canvas, 7));
    canvas->ApplyWndAudio(canvas->FindWnd(7), true);
    ASSERT_EQ(canvas->AudioWnd(), canvas->FindWnd(7));
    Mouse(canvas->FindWnd(9), QEvent::MouseButtonPress, {5, 5});
    Mouse(canvas->FindWnd(9), QEvent::MouseButtonRelease, {5, 5});
    ASSERT_TRUE(SpinUntil([&] { return canvas->AudioWnd() == canvas->FindWnd(9); }));
    EXPECT_EQ(canvas->AudioPlaying(), 0);
    EXPECT_EQ(canvas->AudioButton()->text(), QStringLiteral("Open"));
}

TEST(WallAudioParams, KeysAreFoundIgnoringCaseAndSetOnce)
{
    std::list<DEVICE_OPTION_VALUE> list;
    EXPECT_EQ(CTVKWall::GetParamValue(list, L"Playing"), L"");
    CTVKWall::SetParamValue(list, L"Playing", L"false");
    CTVKWall::SetParamValue(list, L"PLAYING", L"true");
    CTVKWall::SetParamValue(list, L"StateIndex", L"1");
    // Three calls but two entries: "PLAYING" finds "Playing", replaces its value and leaves the
    // first spelling in place. A key that is not in the list reads as an empty string, the same as
    // a key with an empty value.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front().oid, L"Playing");
    EXPECT_EQ(CTVKWall::GetParamValue(list, L"playing"), L"true");
    EXPECT_EQ(CTVKWall::GetParamValue(list, L"stateindex"), L"1");
    EXPECT_EQ(CTVKWall::GetParamValue(list, L"CanSlience"), L"");
}

// A tab control as the client program's: takes the wall view's notices.
class NoticeTabs : public QTabWidget {
public:
    std::vector<std::pair<std::uint32_t, bool>> notices; // window id (or -1), selected
    bool event(QEvent *e) override
    {
        // The type is checked before the cast, since any Qt event can arrive here. Everything that
        // is not the wall's notice goes on to QTabWidget, which needs its own events to work.
        if (e->type() == ui::WindowMessageEvent::EventType()) {
            auto *m = static_cast<ui::WindowMessageEvent *>(e);
            if (m->message == explorer_msg::WM_WALL_DRAG_OUT) {
                // The record travels as a bare pointer in wParam and belongs to whoever receives
                // it. The unique_ptr takes it before its kind is looked at, so a record of another
                // kind is freed as well.
                std::unique_ptr<EXPLORER_HEAP_RECORD> r(reinterpret_cast<EXPLORER_HEAP_RECORD *>(m->wParam));
                if (auto *n = dynamic_cast<WALL_SELECTION_NOTICE *>(r.get()))
                    notices.emplace_back(n->window ? n->window->handle : 0xFFFFFFFFu, n->selected);
                return true;
            }
        }
        return QTabWidget::event(e);
    }
};

TEST_F(Gestures, PressesTellTheTabControlWhichWindowIsSelected)
{
    auto wall = Wall(1, 2);
    NoticeTabs tabs;
    // Made with new and no parent: addTab gives the canvas to the tab control, which deletes it.
    // `tabs` lives on the stack, so the canvas goes when the test ends.
    auto *canvas = new CTVKWall(wall, &host);
    tabs.addTab(canvas, QStringLiteral("wall"));
    tabs.resize(800, 480);
    tabs.show();
    canvas->Start();
    ASSERT_TRUE(SpinUntil([&] { return canvas->WindowsLoaded() && canvas->CellWidth() > 0; }));
    PushWnd(*canvas, MakeWindow(1, WT_DSP, 0, 0, 960, 540, L"RT_SIGNAL.a"));
    Mouse(canvas->FindWnd(1), QEvent::MouseButtonPress, {5, 5});
    Mouse(canvas->FindWnd(1), QEvent::MouseButtonRelease, {5, 5});
    const QPoint empty = canvas->GetGridOrigin(0) + QPoint(canvas->CellWidth() * 3 / 2, canvas->CellHeight() / 2);
    Mouse(canvas, QEvent::MouseButtonPress, empty);
    Mouse(canvas, QEvent::MouseButtonRelease, empty);
    // One notice for the press on the window and one for the press on the empty unit, which names
    // window 1 again with "no longer selected". The releases add none.
    EXPECT_EQ(tabs.notices, (std::vector<std::pair<std::uint32_t, bool>>{{1, true}, {1, false}}));
    // Without a tab control nothing is sent and nothing is lost.
    auto alone = MakeCanvas(Wall(1, 2));
    PushWnd(*alone, MakeWindow(2, WT_DSP, 0, 0, 960, 540, L"RT_SIGNAL.a"));
    Mouse(alone->FindWnd(2), QEvent::MouseButtonPress, {5, 5});
    Mouse(alone->FindWnd(2), QEvent::MouseButtonRelease, {5, 5});
    EXPECT_EQ(tabs.notices.size(), 2u);
}

// ---- Snapping, clamping, tiling -----------------------------------------------------------------

struct SnapCase {
    const char *name;
    int gap;
    bool resizeRight;
    QRect expected;
};

class Snapping : public Gestures, public ::testing::WithParamInterface<SnapCase> {};

TEST_P(Snapping, NeighboursPullWithinTwentyPixels)
{
    const SnapCase c = GetParam();
    auto canvas = MakeCanvas(Wall(1, 2, 800, 450), QSize(1600, 450));
    // At this scale a wall pixel is a canvas pixel, so the gaps in the table are the real
    // distances on the screen that the snapping works with.
    ASSERT_EQ(canvas->CellWidth(), 800);
    PushWnd(*canvas, MakeWindow(9, WT_DSP, 500, 0, 100, 100, L"RT_SIGNAL.n")); // the neighbour
    // The moving window is not on the canvas, only its handle is given. Its handle 1 differs from
    // the neighbour's 9, so the neighbour counts as another window.
    TVK_WINDOW moving;
    moving.handle = 1;
    const QPoint o = canvas->GetGridOrigin(0);
    // The dragged rectangle ends `gap` pixels left of the neighbour.
    const QRect P(o.x() + 400 - c.gap, o.y() + 10, 100, 50);
    // A move shifts both vertical edges by 5, a resize the right one alone. This tells the
    // function which edges may be pulled: the left edge must stay at 385 in the resize case.
    const QRect got = c.resizeRight ? canvas->SnapWindowRect(moving, P, 0, 0, 5, 0)
                                    : canvas->SnapWindowRect(moving, P, 5, 0, 5, 0);
    EXPECT_EQ(got, c.expected.translated(o));
}

// The neighbour's left edge is at 500. With a gap of 15 the rectangle ends at 485 and is pulled 15
// to the right, from 385 to 400. With 21 it is out of reach and stays at 379. In the resize the
// right edge goes to 500 and the width becomes 500 - 385 = 115.
INSTANTIATE_TEST_SUITE_P(Table, Snapping,
                         ::testing::Values(SnapCase{"gap15", 15, false, QRect(400, 10, 100, 50)},
                                           SnapCase{"gap21", 21, false, QRect(379, 10, 100, 50)},
                                           SnapCase{"gap0", 0, false, QRect(400, 10, 100, 50)},
                                           SnapCase{"resize15", 15, true, QRect(385, 10, 115, 50)}),
                         [](const auto &info) { return std::string(info.param.name); });

struct ClampCase {
    const char *name;
    bool led;
    TVK_RECT in, out;
};

class Clamping : public Gestures, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(Clamping, RectanglesStayOnTheWallWithTheirSize)
{
    const ClampCase c = GetParam();
    auto canvas = MakeCanvas(Wall(1, 2));
    canvas->SetLedLayout(c.led);
    TVK_RECT r = c.in;
    canvas->ClampWallRect(r);
    EXPECT_EQ(r, c.out);
}

// The wall is 3840 x 1080. A rectangle that fits keeps its size and is pushed back: 3840 - 200 =
// 3640 and 1080 - 200 = 880. One larger than the wall cannot keep it, so "led_big" is cut to the
// wall.
INSTANTIATE_TEST_SUITE_P(Table, Clamping,
                         ::testing::Values(ClampCase{"right", false, {3000, 0, 1920, 1080}, {1920, 0, 1920, 1080}},
                                           ClampCase{"negative", false, {-50, -20, 100, 100}, {0, 0, 100, 100}},
                                           ClampCase{"inside", false, {10, 10, 100, 100}, {10, 10, 100, 100}},
                                           ClampCase{"led_right", true, {3800, 1000, 200, 200}, {3640, 880, 200, 200}},
                                           ClampCase{"led_big", true, {-10, 0, 5000, 2000}, {0, 0, 3840, 1080}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Gestures, FiveWindowsOnOneUnitTileOnAThreeByThreeGridRowByRow)
{
    auto canvas = MakeCanvas(Wall(1, 2));
    for (std::uint32_t id = 1; id <= 5; ++id) {
        // The left edges rise by 10 with the number, from 10 to 50, and all five windows lie on
        // unit 0-0. The tiles have to stay on that unit as well.
        PushWnd(*canvas, MakeWindow(id, WT_DSP, 10 * static_cast<int>(id), 10, 300, 300, L"RT_SIGNAL.a"));
        canvas->SelectWnd(canvas->FindWnd(id), true, false);
    }
    // Five windows do not fit in 2 x 2, so the unit is divided by 3 in each direction: 1920 / 3 =
    // 640 and 1080 / 3 = 360. The first three fill the top row and the fourth starts the next one
    // at (0, 360). The call returns the layout and also sends it, as a single move request.
    const auto items = canvas->PrepareTile();
    ASSERT_EQ(items.size(), 5u);
    std::vector<TVK_RECT> got;
    for (const auto &i : items)
        got.push_back(i.rect);
    EXPECT_EQ(got, (std::vector<TVK_RECT>{{0, 0, 640, 360}, {640, 0, 640, 360}, {1280, 0, 640, 360},
                                          {0, 360, 640, 360}, {640, 360, 640, 360}}));
    ASSERT_TRUE(SpinUntil([&] { return rec.Count(rec.moves) == 1; }));
}

TEST_F(Gestures, MaximiseAsksThenFillsTheAllowedBlockAndADoubleClickGivesItBack)
{
    auto canvas = MakeCanvas(Wall(1, 2));
    PushWnd(*canvas, MakeWindow(1, WT_DSP, 100, 100, 1000, 500, L"RT_SIGNAL.a"));
    answer = ui::IDNO;
    // A "no" gives -1 and sends nothing, so the single move counted after the second call is the
    // one that was agreed to.
    EXPECT_EQ(canvas->MaximizeWindow(1), -1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front(), L"Are maximize the window?");
    answer = ui::IDYES;
    ASSERT_EQ(canvas->MaximizeWindow(1), 0);
    ASSERT_TRUE(SpinUntil([&] { return rec.Count(rec.moves) == 1; }));
    // Unlike the double click, this fills every unit the operator may use, here both, and not only
    // the unit the window touches.
    EXPECT_EQ(rec.moves.back().front().rect, (TVK_RECT{0, 0, 3840, 1080}));
    // As with the double click, the canvas has to see the window at its full size first. The old
    // rectangle was kept by the maximise, and a double click gives it back.
    PushMove(*canvas, 1, {0, 0, 3840, 1080});
    Mouse(canvas->FindWnd(1), QEvent::MouseButtonDblClick, QPoint(5, 5));
    ASSERT_TRUE(SpinUntil([&] { return rec.Count(rec.moves) == 2; }));
    EXPECT_EQ(rec.moves.back().front().rect, (TVK_RECT{100, 100, 1000, 500}));
    // A locked window is not maximised.
    auto locked = MakeWindow(2, WT_DSP, 0, 0, 100, 100, L"RT_SIGNAL.b");
    locked->style |= WS_LOCKED;
    PushWnd(*canvas, locked);
    EXPECT_EQ(canvas->MaximizeWindow(2), -1);
}

// A question of the canvas is captioned "Confirm", a notice "Information".
TEST_F(Gestures, QuestionsAreCaptionedConfirmAndNoticesInformation)
{
    auto canvas = MakeCanvas(Wall(1, 2));
    PushWnd(*canvas, MakeWindow(1, WT_DSP, 100, 100, 1000, 500, L"RT_SIGNAL.a"));
    auto locked = MakeWindow(2, WT_DSP, 1920, 0, 100, 100, L"RT_SIGNAL.b");
    locked->style |= WS_LOCKED;
    PushWnd(*canvas, locked);
    answer = ui::IDNO;
    // The lambdas check the return value themselves, as the actions do not agree on it: a refused
    // maximise gives -1, while "close all" answered with no still gives 0.
    struct Case {
        const char *what;
        std::function<void()> run;
        bool question;
    };
    const std::vector<Case> cases = {
        {"maximise", [&] { EXPECT_EQ(canvas->MaximizeWindow(1), -1); }, true},
        {"close all", [&] { EXPECT_EQ(canvas->CloseAllWindows(), 0); }, true},
        {"close a locked window", [&] { EXPECT_EQ(canvas->CloseWindows({*locked}, true), -1); }, false},
    };
    for (const Case &c : cases) {
        // Emptied before each run so that the size of 1 means one box for this action and index 0
        // is its box.
        boxes.clear();
        c.run();
        ASSERT_EQ(boxes.size(), 1u) << c.what;
        // The low four bits of a message box type hold the set of buttons. The rest, such as an
        // icon, is masked away before the comparison.
        const bool asks = (boxes[0].type & 0xF) == ui::MB_YESNO;
        EXPECT_EQ(asks, c.question) << c.what;
        EXPECT_EQ(boxes[0].caption, c.question ? L"Confirm" : L"Information") << c.what;
    }
}

TEST_F(Gestures, StyleOptionsGoToTheSelectedWindowsTheyFit)
{
    auto canvas = MakeCanvas(Wall(1, 2));
    PushWnd(*canvas, MakeWindow(1, WT_DSP, 0, 0, 100, 100, L"RT_SIGNAL.a"));
    auto locked = MakeWindow(2, WT_DSP, 200, 0, 100, 100, L"RT_SIGNAL.b");
    locked->style |= WS_LOCKED;
    PushWnd(*canvas, locked);
    PushWnd(*canvas, MakeWindow(3, WT_DSP, 400, 0, 100, 100, L"RT_SIGNAL.c"));
    // Windows 1 and 2 are both selected, and window 1 is the one asked for. The count that comes
    // back is the number of windows the option was sent to, which is 1 because the locked window
    // drops out.
    canvas->SelectWnd(canvas->FindWnd(1), true, false);
    canvas->SelectWnd(canvas->FindWnd(2), true, false);
    // A locked window shows or hides no picture; the unselected third is not asked.
    EXPECT_EQ(canvas->SetStyleOptionForSelection(canvas->FindWnd(1)->Record(), L"WinImageShow"), 1);
    ASSERT_TRUE(SpinUntil([&] { return rec.Count(rec.styles) == 1; }));
    EXPECT_EQ(rec.styles.front(), (std::pair<std::uint32_t, std::wstring>{1, L"WinImageShow"}));
    // Unselected: that window alone.
    EXPECT_EQ(canvas->SetStyleOptionForSelection(canvas->FindWnd(3)->Record(), L"WinLock"), 1);
    // Window 3 is not part of the selection, so the option goes to it alone and windows 1 and 2
    // are left as they are.
    ASSERT_TRUE(SpinUntil([&] { return rec.Count(rec.styles) == 2; }));
    EXPECT_EQ(rec.styles.back().first, 3u);
    EXPECT_TRUE(shown.empty());
}

// ---- Closing, exchanging, hot keys -----------------------------------------------------------

TEST_F(Gestures, ClosingAsksWhenTheOptionSaysAndNoSendsNothing)
{
    // A signal the store holds: a window of an unknown one asks to be closed itself.
    AddSignal(L"RT_SIGNAL.a", L"Signal A");
    auto canvas = MakeCanvas(Wall(1, 2));
    PushWnd(*canvas, MakeWindow(1, WT_DSP, 0, 0, 960, 540, L"RT_SIGNAL.a"));
    // The close question depends on this option, which is kept as text. Turned on, a "no" ends the
    // call with -1 before any request is made.
    host.options.SetValue(L"WALLBool_CloseWnd", L"true");
    answer = ui::IDNO;
    EXPECT_EQ(canvas->CloseWindow(canvas->FindWnd(1)->Record(), true), -1);
    QCoreApplication::processEvents();
    EXPECT_EQ(rec.Count(rec.closes), 0u);
    ASSERT_EQ(shown.size(), 1u);
    answer = ui::IDYES;
    EXPECT_EQ(canvas->CloseWindow(canvas->FindWnd(1)->Record(), true), 0);
    ASSERT_TRUE(SpinUntil([&] { return rec.Count(rec.closes) == 1; }));
    EXPECT_EQ(rec.closes.front(), (std::set<unsigned>{1}));
    // Close all on an empty canvas sends nothing.
    host.options.SetValue(L"WALLBool_CloseWnd", L"false");
    auto empty = MakeCanvas(Wall(1, 1));
    // Nothing to close is a success and not a failure: the call answers 0.
    EXPECT_EQ(empty->CloseWindows({}, true), 0);
}

TEST_F(Gestures, AWindowWhoseSignalTheStoreLacksAsksOnceToBeClosedWhenShownOrHidden)
{
    AddSignal(L"RT_SIGNAL.known", L"Known");
    auto canvas = MakeCanvas(Wall(1, 2));
    PushWnd(*canvas, MakeWindow(1, WT_DSP, 0, 0, 960, 540, L"RT_SIGNAL.known"));
    // Only a source that is named but missing makes a window ask for its close. This window names
    // none and is left alone, as the set {2} below shows.
    PushWnd(*canvas, MakeWindow(3, WT_DSP, 0, 540, 960, 540)); // no channel names a source
    PushWnd(*canvas, MakeWindow(2, WT_DSP, 1920, 0, 960, 540, L"RT_SIGNAL.gone"));
    // Shown on its first push: closed without a question.
    ASSERT_TRUE(SpinUntil([&] { return canvas->PendingRequests() == 0 && rec.Count(rec.closes) == 1; }));
    EXPECT_EQ(rec.closes[0], (std::set<unsigned>{2}));
    EXPECT_TRUE(shown.empty());
    ASSERT_TRUE(canvas->FindWnd(2) && canvas->FindWnd(2)->SignalUnknown());
    // Hidden by the master before its close arrived: not asked again.
    auto hide = [&](std::uint32_t id) {
        auto style = std::make_shared<MSG_CHANGE_WND_STYLE>();
        style->oid = canvas->WallId();
        style->handle = id;
        style->mask = WS_SHOW;
        style->style = WS_PLAY;
        Push(*canvas, WM_WNDS_STYLE_CHANGED, {style});
    };
    // Window 2 is still there because no close has been pushed. Hiding it is a second occasion to
    // ask, and the count staying at 1 shows that the window remembers having asked.
    hide(2);
    ASSERT_FALSE(canvas->FindWnd(2)->isVisible());
    ASSERT_TRUE(SpinUntil([&] { return canvas->PendingRequests() == 0; }));
    EXPECT_EQ(rec.Count(rec.closes), 1u);
    // A refreshed record asks again at the next show or hide, the selected
    // windows with it.
    canvas->SelectWnd(canvas->FindWnd(1), true, false);
    canvas->SelectWnd(canvas->FindWnd(2), true, false);
    // A replaced record makes the window forget that it has asked. It comes without the show bit,
    // so the window stays hidden and the replacement is no show or hide in itself. The question is
    // due again only at the show further down.
    auto replaced = std::make_shared<MSG_REPLACED_WND>();
    replaced->oid = canvas->WallId();
    replaced->window = MakeWindow(2, WT_DSP, 1920, 0, 960, 540, L"RT_SIGNAL.gone");
    replaced->window->style = WS_PLAY; // stays hidden
    Push(*canvas, WM_WNDS_REPLACED, {replaced});
    hide(1); // a window of a known signal asks nothing
    auto show = std::make_shared<MSG_CHANGE_WND_STYLE>();
    show->oid = canvas->WallId();
    show->handle = 2;
    show->mask = WS_SHOW;
    show->style = WS_SHOW | WS_PLAY;
    Push(*canvas, WM_WNDS_STYLE_CHANGED, {show});
    ASSERT_TRUE(SpinUntil([&] { return canvas->PendingRequests() == 0 && rec.Count(rec.closes) == 2; }));
    // The close takes the whole selection, so window 1 goes with window 2 although its own signal
    // is known. That is the way an operator's close on a selected window works.
    EXPECT_EQ(rec.closes[1], (std::set<unsigned>{1, 2}));
    // The canvas itself removes nothing: the master's push does.
    EXPECT_NE(canvas->FindWnd(2), nullptr);
    EXPECT_TRUE(shown.empty());
}

TEST_F(Gestures, OverTheHandlesOfASelectedWindowTheCursorShowsTheResizeDirection)
{
    auto canvas = MakeCanvas(Wall(1, 2));
    PushWnd(*canvas, MakeWindow(1, WT_DSP, 0, 0, 1920, 1080));
    CTVKWnd *w = canvas->FindWnd(1);
    ASSERT_NE(w, nullptr);
    const int W = w->width(), H = w->height();
    // The bands along the edges, the corners and the middle must not run into one another, or the
    // table below would not say anything definite.
    ASSERT_GT(W, 40);
    ASSERT_GT(H, 40);
    // A widget without a cursor of its own reports the inherited one, so the attribute has to be
    // asked first. BitmapCursor stands for "none set", as no handle uses that shape.
    auto cursorAt = [&](QPoint p) {
        Mouse(w, QEvent::MouseMove, p, Qt::NoButton);
        return w->testAttribute(Qt::WA_SetCursor) ? w->cursor().shape() : Qt::BitmapCursor; // unset: the canvas's
    };
    const Qt::CursorShape none = Qt::BitmapCursor;
    EXPECT_EQ(cursorAt({1, 1}), none); // not selected: no handles
    canvas->SelectWnd(w, true, true);
    ASSERT_TRUE(w->Selected());
    // Opposite corners share one shape and the two diagonals differ. The points 5 or 6 pixels
    // inside a corner still count as the corner, while a point 12 pixels below the top edge is
    // already the inside.
    const struct {
        QPoint at;
        Qt::CursorShape shape;
    } cases[] = {
        {{1, 1}, Qt::SizeFDiagCursor},         {{W - 2, H - 2}, Qt::SizeFDiagCursor},
        {{W - 2, 1}, Qt::SizeBDiagCursor},     {{1, H - 2}, Qt::SizeBDiagCursor},
        {{W / 2, 1}, Qt::SizeVerCursor},       {{W / 2, H - 2}, Qt::SizeVerCursor},
        {{1, H / 2}, Qt::SizeHorCursor},       {{W - 2, H / 2}, Qt::SizeHorCursor},
        {{W / 2, H / 2}, none},
        // Anywhere along an edge, and a corner a few pixels inside.
        {{W / 4, 1}, Qt::SizeVerCursor},       {{3 * W / 4, H - 3}, Qt::SizeVerCursor},
        {{2, H / 4}, Qt::SizeHorCursor},       {{W - 3, 3 * H / 4}, Qt::SizeHorCursor},
        {{5, 5}, Qt::SizeFDiagCursor},         {{W - 6, H - 6}, Qt::SizeFDiagCursor},
        {{W / 4, 12}, none},                   // inside the bands: a move
    };
    for (const auto &c : cases)
        EXPECT_EQ(cursorAt(c.at), c.shape) << c.at.x() << "," << c.at.y();
    // Puts a handle's cursor back before deselecting. The last case may have left none set, and
    // then its absence below would prove nothing.
    cursorAt({1, 1});
    canvas->SelectWnd(w, false, false);
    EXPECT_FALSE(w->testAttribute(Qt::WA_SetCursor)); // deselected: the handles went
}

TEST_F(Gestures, CtrlEExchangesPairsOfDifferentSignalsOnly)
{
    auto canvas = MakeCanvas(Wall(1, 2));
    PushWnd(*canvas, MakeWindow(1, WT_DSP, 0, 0, 960, 540, L"RT_SIGNAL.a"));
    PushWnd(*canvas, MakeWindow(2, WT_DSP, 1000, 0, 960, 540, L"RT_SIGNAL.b"));
    PushWnd(*canvas, MakeWindow(3, WT_DSP, 2000, 0, 960, 540, L"RT_SIGNAL.c"));
    // Three windows are selected but only pairs exchange: 1 and 2 change signals and 3 has no
    // partner. That makes two replacements from one key press.
    for (std::uint32_t id : {1u, 2u, 3u})
        canvas->SelectWnd(canvas->FindWnd(id), true, false);
    canvas->HandleHotKey(0x10, 0x45); // Shift: nothing
    canvas->HandleHotKey(0x11, 0x45);
    ASSERT_TRUE(SpinUntil([&] { return rec.Count(rec.replaces) == 2; }));
    std::map<int, std::wstring> to;
    for (const auto &p : rec.replaces)
        to[p.handle] = p.signal;
    // Each window asks for the other's signal. Both targets must be read before either is changed,
    // or both windows would end up with the same one.
    EXPECT_EQ(to, (std::map<int, std::wstring>{{1, L"RT_SIGNAL.b"}, {2, L"RT_SIGNAL.a"}}));
    // Two windows of one signal send nothing.
    auto same = MakeCanvas(Wall(1, 2));
    PushWnd(*same, MakeWindow(4, WT_DSP, 0, 0, 960, 540, L"RT_SIGNAL.a"));
    PushWnd(*same, MakeWindow(5, WT_DSP, 1000, 0, 960, 540, L"RT_SIGNAL.a"));
    same->SelectWnd(same->FindWnd(4), true, false);
    same->SelectWnd(same->FindWnd(5), true, false);
    EXPECT_EQ(same->ExchangeSelectedSignals(), -1);
}

// ---- With the wall view manager: hot keys, device events -------------------------------------

class ManagedWall : public Gestures {
protected:
    // Adds the wall view manager to the gesture fixture, on a data folder of its own. The folder
    // is set before Start, so that the manager does not begin with the real one.
    void SetUp() override
    {
        Gestures::SetUp();
        // mkdtemp writes the generated name over the X characters, so this has to be an array that
        // can be written to and not a pointer to a literal.
        char pattern[] = "/tmp/wallview-keys-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        CViewWallMgr::GetInstance().SetDataFolderForTest(folder);
        testHost = std::make_unique<WallViewTestHost>();
        EXPLORER_HOST_INFO info;
        info.mainWnd = testHost.get();
        CViewWallMgr::GetInstance().Start(&info);
    }
    // Taken down in the reverse order. The manager stops before the host it was given as its main
    // window goes, the folder is removed when the manager is done with it, and the base fixture
    // comes last.
    void TearDown() override
    {
        CViewWallMgr::GetInstance().Stop();
        ResetHotKeysForTest();
        testHost.reset();
        std::filesystem::remove_all(folder);
        Gestures::TearDown();
    }
    std::filesystem::path folder;
    std::unique_ptr<WallViewTestHost> testHost;
};

TEST_F(ManagedWall, CtrlKeysReachTheCurrentWallOnceWhateverTheRegistrations)
{
    CViewWallMgr &mgr = CViewWallMgr::GetInstance();
    // No wall open: nothing happens.
    CViewWallMgr::RegisterHotKeys();
    // The keys are registered but there is no wall to act on. The call must simply return, since
    // the key can be pressed as soon as the program is up.
    FindCallBackByHotKey_Commom(0x11, 0x45);
    auto wall = Wall(1, 2);
    // The windows the agent reports for this wall when it is loaded. They have to be set before
    // the main window is announced, as that opens the walls.
    rec.byWall[wall->oid] = {MakeWindow(1, WT_DSP, 0, 0, 1920, 1080, L"RT_SIGNAL.a"),
                             MakeWindow(2, WT_DSP, 1920, 0, 1920, 1080, L"RT_SIGNAL.b")};
    mgr.OnMainWndCreate();
    CViewWallMgr::RegisterHotKeys(); // a second dllOnMainWndCreate
    ASSERT_TRUE(SpinUntil([&] { return mgr.Canvas(wall->oid) && mgr.Canvas(wall->oid)->Windows().size() == 2; }));
    CTVKWall *canvas = mgr.Canvas(wall->oid);
    mgr.SetCurrentWall(wall->oid);
    for (std::uint32_t id : {1u, 2u})
        canvas->SelectWnd(canvas->FindWnd(id), true, false);
    FindCallBackByHotKey_Commom(0x10, 0x45); // Shift: not ours
    // Ctrl with the small letter. The keys were registered twice by now, and one press must still
    // make a single exchange.
    FindCallBackByHotKey_Commom(0x11, 0x65);
    ASSERT_TRUE(SpinUntil([&] { return rec.Count(rec.replaces) == 2; }));
    // Gives a second exchange time to show up. Two entries are one exchange of two windows; a key
    // that acted twice would make four.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(rec.Count(rec.replaces), 2u) << "each key acts once";
}

TEST_F(ManagedWall, ThermalProtectionFromDeviceEventsRefusesDropsUntilReleasedOrExpired)
{
    CViewWallMgr &mgr = CViewWallMgr::GetInstance();
    auto wall = Wall(1, 2);
    mgr.OnMainWndCreate();
    ASSERT_TRUE(SpinUntil([&] { return mgr.Canvas(wall->oid) && mgr.Canvas(wall->oid)->CellWidth() > 0; }));
    CTVKWall *canvas = mgr.Canvas(wall->oid);
    // Raised on a thread of its own, as the client core raises device events.
    auto raise = [&](std::uint32_t code) {
        auto info = std::make_shared<STU_EVENT_INFO>();
        info->devid = L"RT_CUBE.u0_1";
        info->type = RT_CUBE;
        info->code = code;
        const int before = canvas->Deliveries(WM_DEVICE_EVENT);
        std::thread([&] { InvokeTVKEvent2(&EVENT_DEVICE_EVENT, &info, nullptr); }).join();
        ASSERT_TRUE(SpinUntil([&] { return canvas->Deliveries(WM_DEVICE_EVENT) == before + 1; }));
    };
    const QPoint unit1 = canvas->GetGridOrigin(0) + QPoint(canvas->CellWidth() * 3 / 2, canvas->CellHeight() / 2);
    auto data = DemoDrag();
    raise(137);
    Drag(*canvas, data.get(), unit1);
    ASSERT_TRUE(SpinUntil([&] { return shown.size() == 1; }));
    EXPECT_EQ(shown.back(), L"Under thermal protection...");
    EXPECT_EQ(canvas->UnitText(L"RT_CUBE.u0_1"), QStringLiteral("Under thermal protection..."));
    // The release lets the same drop through that was refused before. Nothing but the device's
    // report has changed in between.
    raise(136);
    EXPECT_TRUE(canvas->UnitText(L"RT_CUBE.u0_1").isEmpty());
    Drag(*canvas, data.get(), unit1);
    ASSERT_TRUE(SpinUntil([&] { return TestSignalSource::Instance().Drops().size() == 1; }));
    // A report repeated keeps the unit protected; without one it expires.
    CTVKWall::SetHotProtectExpiryForTest(300);
    // The second report comes while the unit is already protected and must not switch it off. With
    // no third one the protection ends by itself after the shortened time.
    raise(137);
    raise(137);
    EXPECT_TRUE(canvas->IsUnitHotProtected(0, 1));
    ASSERT_TRUE(SpinUntil([&] { return !canvas->IsUnitHotProtected(0, 1); }));
    EXPECT_TRUE(canvas->UnitText(L"RT_CUBE.u0_1").isEmpty());
    // Put back because the expiry is static and would otherwise hold for the walls of the tests
    // that follow.
    CTVKWall::SetHotProtectExpiryForTest(180000);
}

std::vector<std::uint32_t> g_otherKeys;
// Hot key entries take a plain function pointer, so the callback cannot carry a test object and
// writes to a global list. The test empties the list before use.
void OtherKey(std::uint32_t, std::uint32_t key) { g_otherKeys.push_back(key); }

TEST_F(ManagedWall, StopWithdrawsTheHotKeysSoNoEntryOutlivesThePlugin)
{
    CViewWallMgr::RegisterHotKeys();
    // Stop runs here and once more in TearDown, so it has to bear being called twice.
    CViewWallMgr::GetInstance().Stop();
    g_otherKeys.clear();
    COMMON_HOTKEY k;
    k.modifier = 0x11;
    k.key = 0x45;
    k.callback = &OtherKey;
    // Takes the same combination the manager had. If the manager's entry were still there it would
    // compete for the key; with it withdrawn, the key reaches this callback exactly once.
    RegisterSupportHotKey_Common(&k);
    FindCallBackByHotKey_Commom(0x11, 0x45);
    EXPECT_EQ(g_otherKeys, std::vector<std::uint32_t>{0x45});
}

TEST_F(ManagedWall, NoLockIsHeldWhileTheCanvasRequestsRun)
{
    CViewWallMgr &mgr = CViewWallMgr::GetInstance();
    auto wall = Wall(1, 2);
    auto other = MakeWall(L"RT_WALL.other", L"Other", 1, 1);
    AddWall(other);
    rec.byWall[wall->oid] = {MakeWindow(1, WT_DSP, 0, 0, 1920, 1080, L"RT_SIGNAL.a"),
                             MakeWindow(2, WT_DSP, 1920, 0, 1920, 1080, L"RT_SIGNAL.b")};
    mgr.OnMainWndCreate();
    CViewWallMgr::RegisterHotKeys();
    ASSERT_TRUE(SpinUntil([&] {
        return mgr.Canvas(wall->oid) && mgr.Canvas(wall->oid)->Windows().size() == 2 && mgr.Canvas(other->oid);
    }));
    CTVKWall *canvas = mgr.Canvas(wall->oid);
    mgr.SetCurrentWall(wall->oid);
    for (std::uint32_t id : {1u, 2u})
        canvas->SelectWnd(canvas->FindWnd(id), true, false);
    std::promise<void> release;
    // The gate has to be in place before the key is pressed. `release` then holds the exchange
    // inside the agent until set_value is called.
    rec.replaceGate = release.get_future().share();
    FindCallBackByHotKey_Commom(0x11, 0x45);
    // From here on the worker is known to be inside the request. Closing a wall before that could
    // succeed simply because the request had not begun.
    ASSERT_TRUE(SpinUntil([&] { return rec.replaceStarted.load(); }));
    // The request waits on the wall's worker: walls still close (the wall
    // map's lock is free) and the GUI thread goes on.
    mgr.CloseWall(other->oid);
    // Were the manager's lock held during the request, CloseWall would wait for the worker and the
    // worker for the gate, which is opened only afterwards. The test would hang and not merely
    // fail.
    EXPECT_EQ(mgr.Canvas(other->oid), nullptr);
    release.set_value();
    ASSERT_TRUE(SpinUntil([&] { return rec.Count(rec.replaces) == 2; }));
}

// ---- Rights ----------------------------------------------------------------------------------

struct RightsCase {
    const char *name;
    bool admin;
    bool desktop;
    bool restrictedInDesktop;
    int row, column;
    bool expected;
};

class UnitRights : public Gestures, public ::testing::WithParamInterface<RightsCase> {};

TEST_P(UnitRights, UnitsAreOperableByListAreaAndMode)
{
    const RightsCase c = GetParam();
    auto canvas = MakeCanvas(Wall(2, 2));
    canvas->OverrideAdministrator(c.admin);
    // Units are numbered row by row, so on a 2 x 2 wall 0 and 1 are the first row and unit 1-0 has
    // the number 2.
    canvas->ApplyOperableUnits({0, 1}); // row 0 only
    auto area = std::make_shared<WallRestrictedArea>();
    RESTRICTED_RECT r;
    r.begin_x = 1;
    r.end_x = 1;
    r.begin_y = 1;
    r.end_y = 1; // unit 1-1
    area->area.push_back(r);
    // Says whether the area also holds in desktop mode. The two desktop rows of the table differ
    // in this alone.
    area->desktop = c.restrictedInDesktop;
    canvas->OverrideRestrictedArea(area);
    canvas->SetDesktopModeForTest(c.desktop);
    std::wstring reason;
    EXPECT_EQ(canvas->IsUnitOperable(c.row, c.column, &reason), c.expected);
    // The reason is filled exactly when the answer is no, so callers can show it without asking
    // anything further.
    EXPECT_EQ(reason.empty(), c.expected);
}

// An administrator is free of the unit list but not of the restricted area: 1-0 is allowed though
// it is not listed, and 1-1 is refused. In desktop mode the area binds him only if it says so. A
// user is held to the list, and a cell off the wall, -1 and -1, is refused as well.
INSTANTIATE_TEST_SUITE_P(
    Table, UnitRights,
    ::testing::Values(RightsCase{"admin_free", true, false, false, 1, 0, true},
                      RightsCase{"admin_restricted", true, false, false, 1, 1, false},
                      RightsCase{"admin_desktop_ignores", true, true, false, 1, 1, true},
                      RightsCase{"admin_desktop_applies", true, true, true, 1, 1, false},
                      RightsCase{"user_listed", false, false, false, 0, 1, true},
                      RightsCase{"user_unlisted", false, false, false, 1, 0, false},
                      RightsCase{"user_outside", false, false, false, -1, -1, false}),
    [](const auto &info) { return std::string(info.param.name); });

// An operator whose wall right cannot be read (his account lists his units,
// the right was dropped from the cache as a change of his rights drops it,
// and the master could not read it again): each window action on his own
// window does nothing and the result window shows him the read's status;
// once the right reads, the same action goes to the master, nothing shown.
struct UnreadRightsCase {
    const char *name;
    // The three ways to act on a window. They report back differently, which Act and Sent even out
    // for the one test body.
    enum Road { kDoubleClick, kClose, kTile } road;
};

class UnreadRights : public Gestures, public ::testing::WithParamInterface<UnreadRightsCase> {
protected:
    // Logged in as an operator the store holds, with the whole wall his.
    void LoginAsOperator(int walloption, const std::wstring &wallId)
    {
        // The user and his right are stored before LoginAs runs, so that both can be found from
        // the login on. The area names only its end, row 0 and column 1, and covers the whole 1 x
        // 2 wall together with its default beginning.
        auto user = std::make_shared<USER_RESOURCE>();
        user->oid = L"RT_USER.op";
        user->type = RT_USER;
        user->name = L"user"; // the login's name
        user->walloption = walloption;
        user->priority = 1;
        auto right = std::make_shared<WALL_RIGHT>();
        right->type = RT_WALL;
        WALL_AREA whole;
        whole.wallid = wallId;
        whole.endrow = 0;
        whole.endcol = 1;
        right->areas.push_back(whole);
        {
            std::lock_guard<std::mutex> g(users->lock);
            users->records.push_back(user);
        }
        {
            std::lock_guard<std::mutex> g(walls->lock);
            walls->rights[user->oid] = right;
        }
        LoginAs(user->oid);
    }
    // Not 0: the right is dropped from the cache and its read fails with it.
    void FailRights(std::uint64_t status)
    {
        // Setting the status alone would change nothing while the right is still cached, because
        // it would not be read again. Going back to 0 needs no delete: the failed read left
        // nothing to use, so the next action reads again.
        if (status != 0)
            DeleteLocalUserRightByID(L"RT_USER.op", RT_WALL, L"");
        std::lock_guard<std::mutex> g(walls->lock);
        walls->rightStatus = status;
    }
    // The action; false when the canvas answered that it did nothing.
    bool Act(CTVKWall &canvas, UnreadRightsCase::Road road)
    {
        // A mouse event has no result, so the double click always counts as done here, and the
        // test leaves it out of the check for a refusal. The other two translate the canvas's own
        // answer into a yes or no.
        CTVKWnd *w = canvas.FindWnd(1);
        switch (road) {
        case UnreadRightsCase::kDoubleClick: Mouse(w, QEvent::MouseButtonDblClick, QPoint(5, 5)); return true;
        case UnreadRightsCase::kClose: return canvas.CloseWindows({w->Record()}, true) == 0;
        case UnreadRightsCase::kTile: return canvas.FilterOneUnitWnds({w}, true) == std::vector<CTVKWnd *>{w};
        }
        return false;
    }
    std::size_t Sent(UnreadRightsCase::Road road)
    {
        // A close shows up among the closes, a double click among the moves. Tiling only runs the
        // filter here and sends nothing, so the test does not ask for its count.
        return road == UnreadRightsCase::kClose ? rec.Count(rec.closes) : rec.Count(rec.moves);
    }
};

TEST_P(UnreadRights, AWindowActionWhoseRightsCannotBeReadIsRefusedWithTheReadsStatus)
{
    const UnreadRightsCase c = GetParam();
    auto wall = Wall(1, 2);
    LoginAsOperator(1, wall->oid);
    auto canvas = MakeCanvas(wall);
    canvas->OverrideAdministrator(false);
    auto mine = MakeWindow(1, WT_DSP, 100, 100, 1000, 500, L"RT_SIGNAL.a");
    // The window is marked as opened by the operator himself. A refusal can then come only from
    // the right that could not be read.
    mine->user = L"RT_USER.op";
    PushWnd(*canvas, mine);
    ASSERT_TRUE(failures.empty()) << "the wall opened with his rights read";
    ASSERT_TRUE(SpinUntil([&] { return canvas->PendingRequests() == 0; }));
    // Counted from here and not from 0, because a canvas can send requests of its own on opening,
    // such as the close of a window whose signal the store does not have.
    const std::size_t before = Sent(c.road); // what the canvas sent as it opened
    const std::uint64_t unread = (std::uint64_t{0x10001} << 32) | 0x25;
    FailRights(unread);
    // The double click cannot report a refusal, so it is excluded here. For it the proof is the
    // error in `failures` and the request count at the end.
    EXPECT_FALSE(Act(*canvas, c.road) && c.road != UnreadRightsCase::kDoubleClick) << "nothing done on a guess";
    EXPECT_EQ(failures, std::vector<std::uint64_t>{unread}) << "he is told why, with the read's status";
    EXPECT_TRUE(shown.empty()) << "not taken for a refusal of his units";
    FailRights(0);
    EXPECT_TRUE(Act(*canvas, c.road)) << "read, his window is his";
    if (c.road != UnreadRightsCase::kTile) {
        // The request the read right allows is the first one sent: the one
        // refused before it never went out.
        ASSERT_TRUE(SpinUntil([&] { return canvas->PendingRequests() == 0 && Sent(c.road) > before; }));
        // Exactly one more request than before. If the refused action had been kept and sent once
        // the right could be read, there would be two.
        EXPECT_EQ(Sent(c.road), before + 1);
    }
    EXPECT_EQ(failures.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, UnreadRights,
                         ::testing::Values(UnreadRightsCase{"double_click", UnreadRightsCase::kDoubleClick},
                                           UnreadRightsCase{"close", UnreadRightsCase::kClose},
                                           UnreadRightsCase{"tile", UnreadRightsCase::kTile}),
                         [](const auto &info) { return std::string(info.param.name); });

// A wall opened while the operator's wall right cannot be read: no unit is
// his, and the result window tells him why with the read's status.
TEST_F(UnreadRights, AWallOpenedWhileTheRightCannotBeReadTellsTheReadsStatus)
{
    // This test shares the fixture with the table but runs once and without a parameter, so
    // nothing in it may call GetParam.
    auto wall = Wall(1, 2);
    LoginAsOperator(1, wall->oid);
    const std::uint64_t unread = (std::uint64_t{0x10001} << 32) | 0x25;
    FailRights(unread);
    auto canvas = MakeCanvas(wall);
    // The failure is set before the canvas is made, so the opening itself has to read the right.
    // One load gives one message, whatever the number of units.
    EXPECT_EQ(failures, std::vector<std::uint64_t>{unread});
    EXPECT_FALSE(canvas->IsUnitOperable(0, 0)) << "nothing granted on a guess";
    FailRights(0);
    // A second canvas on the same wall reads the right afresh. No new error appears and unit 0-1
    // belongs to the operator, so the first failure was not remembered as "no right".
    auto readable = MakeCanvas(wall);
    EXPECT_EQ(failures.size(), 1u);
    EXPECT_TRUE(readable->IsUnitOperable(0, 1));
}

// The wall reloads (a change of its record) while the operator's wall right
// still cannot be read: the result window said it once, at the first load,
// and not again at each reload; once a load read it, a new failure is said.
TEST_F(UnreadRights, AnUnreadRightIsSaidOncePerFailureNotAtEachReload)
{
    auto wall = Wall(1, 2);
    LoginAsOperator(1, wall->oid);
    const std::uint64_t unread = (std::uint64_t{0x10001} << 32) | 0x25;
    FailRights(unread);
    auto canvas = MakeCanvas(wall);
    ASSERT_EQ(failures, std::vector<std::uint64_t>{unread});
    // Sends the wall's changed record as the master would. The message carries a copy of the base
    // part of the record only, so the canvas has to fetch the rest for itself when it reloads.
    const auto reload = [&] {
        const int before = canvas->Deliveries(WM_WALL_MODIFIED);
        PostOwned(canvas.get(), WM_WALL_MODIFIED, std::make_unique<TVK_RESOURCE>(*wall));
        ASSERT_TRUE(SpinUntil([&] { return canvas->Deliveries(WM_WALL_MODIFIED) == before + 1; }));
    };
    // Both reloads run into the same failure. The operator was told at the first load, and the
    // list must not grow.
    reload();
    reload();
    EXPECT_EQ(failures.size(), 1u) << "said once, not at each reload";
    FailRights(0);
    reload();
    EXPECT_TRUE(canvas->IsUnitOperable(0, 1)) << "read again";
    EXPECT_EQ(failures.size(), 1u);
    // This drops the right from the cache again, so the reload has to read it. A successful load
    // lies in between, which makes this a new failure and worth a second message.
    FailRights(unread);
    reload();
    EXPECT_EQ(failures, (std::vector<std::uint64_t>{unread, unread})) << "a new failure is said";
}

TEST_F(Gestures, WindowsAndRectanglesCountOnlyTheUnitsTheyCover)
{
    auto canvas = MakeCanvas(Wall(2, 2));
    canvas->OverrideAdministrator(false);
    canvas->ApplyOperableUnits({0}); // unit 0-0
    TVK_WINDOW w;
    w.rect = {0, 0, 1920, 1080}; // exactly unit 0-0
    EXPECT_TRUE(canvas->IsWndOperable(w));
    // One wall pixel wider than the unit is enough: column 1920 belongs to unit 0-1. The row
    // before shows that a window ending exactly on the border does not count there.
    w.rect = {0, 0, 1921, 1080};
    EXPECT_FALSE(canvas->IsWndOperable(w));
    const int cw = canvas->CellWidth(), ch = canvas->CellHeight();
    // The same limit in canvas pixels: a rectangle one cell wide is inside, one pixel more reaches
    // the next unit.
    EXPECT_TRUE(canvas->IsRectOperable(QRect(0, 0, cw, ch), false));
    EXPECT_FALSE(canvas->IsRectOperable(QRect(0, 0, cw + 1, ch), false));
    EXPECT_TRUE(canvas->IntersectsRestrictedArea(0, 0, 10, 10) == false);
    auto area = std::make_shared<WallRestrictedArea>();
    RESTRICTED_RECT r;
    r.begin_x = r.end_x = 1;
    r.begin_y = r.end_y = 0;
    area->area.push_back(r);
    canvas->OverrideRestrictedArea(area);
    // From 1900 to 2000 the rectangle crosses into column 1, which is restricted. The second one
    // ends at 1920 and only meets the border, so it does not intersect.
    EXPECT_TRUE(canvas->IntersectsRestrictedArea(1900, 0, 100, 100));
    EXPECT_FALSE(canvas->IntersectsRestrictedArea(0, 0, 1920, 1080));
}

// ---- Interval dialog and the random-move test ---------------------------------------------------

TEST_F(Gestures, TheIntervalDialogKeepsItsRangeAndAnEmptyFieldKeepsItOpen)
{
    struct Case {
        const char *text;
        bool accepted;
        unsigned interval;
    };
    // The limits are 100 and 15000, and the two sides differ: 20000 is cut to 15000, but 50
    // becomes 300 and not 100. An empty field is not accepted; the dialog stays open with its
    // prompt, and the interval remains 300.
    const Case cases[] = {{"50", true, 300}, {"100", true, 100}, {"15000", true, 15000}, {"20000", true, 15000},
                          {"", false, 300}};
    for (const Case &c : cases) {
        CDlgTimeIntervalConfig dlg;
        dlg.show();
        dlg.Edit()->setText(QString::fromLatin1(c.text));
        // Found by its object name, so the click takes the same way as the operator's. The dialog
        // closes itself or stays, and both the result and the visibility are checked.
        auto *ok = dlg.findChild<QPushButton *>(QStringLiteral("IDOK"));
        ASSERT_NE(ok, nullptr);
        ok->click();
        EXPECT_EQ(dlg.result() == QDialog::Accepted, c.accepted) << c.text;
        EXPECT_EQ(dlg.isVisible(), !c.accepted) << c.text;
        EXPECT_EQ(dlg.m_interval, c.interval) << c.text;
        EXPECT_EQ(dlg.Prompt()->isVisible(), !c.accepted) << c.text;
    }
}

TEST_F(Gestures, TheRandomMoveTestStaysOnTheWallAndAFullWidthWindowKeepsX0)
{
    auto canvas = MakeCanvas(Wall(1, 2));
    PushWnd(*canvas, MakeWindow(1, WT_DSP, 0, 0, 3840, 500, L"RT_SIGNAL.a"));
    CTVKWnd *w = canvas->FindWnd(1);
    for (int i = 0; i < 20; ++i) {
        // A window as wide as the wall leaves no room sideways, so the left edge can only be 0.
        // Downwards there are 1080 - 500 = 580 lines to choose from. Twenty draws make a slip past
        // the edge likely to show.
        const TVK_RECT r = w->NextRandomRect();
        EXPECT_EQ(r.left, 0);
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.top + static_cast<int>(r.height), 1080);
    }
    w->StartRandomMoveTest(10);
    // At least two requests prove that the timer goes on after the first move. The test reads as
    // running until it is stopped, which nothing has done yet.
    ASSERT_TRUE(SpinUntil([&] { return rec.Count(rec.moves) >= 2; }));
    EXPECT_TRUE(w->RandomMoveRunning());
}

// ---- Playback query --------------------------------------------------------------------------

TEST(PlaybackQuery, TheIdSplitsIntoTwoTextsAndTwoTimes)
{
    struct Case {
        std::wstring id;
        bool posts;
        std::wstring a, b;
        std::int64_t t1, t2;
    };
    // The tilde parts the two texts and U+2237 the times behind them. The times are divided by
    // 1000: 1500 gives 1, as the rest is dropped, and 3000 gives 3. Missing or unreadable times
    // become 0, and without the tilde there is nothing to post.
    const Case cases[] = {
        {L"A~B\u22371500\u22373000", true, L"A", L"B", 1, 3},
        {L"A~B", true, L"A", L"B", 0, 0},
        {L"A~B\u2237x", true, L"A", L"B", 0, 0},
        {L"AB", false, L"", L"", 0, 0},
    };
    for (const Case &c : cases) {
        std::wstring a, b;
        // They start at -1, a value no case expects. A parser that left the times untouched would
        // be caught by the rows that want 0.
        std::int64_t t1 = -1, t2 = -1;
        EXPECT_EQ(ParsePlaybackId(c.id, a, b, t1, t2), c.posts);
        if (c.posts) {
            EXPECT_EQ(a, c.a);
            EXPECT_EQ(b, c.b);
            EXPECT_EQ(t1, c.t1);
            EXPECT_EQ(t2, c.t2);
        }
    }
}

// ---- Signal notifications ----------------------------------------------------------------------

void PostDeleted(CTVKWall &canvas, const std::wstring &signalId)
{
    // The deleted signal travels in a shared holder, and the message owns one reference to it. The
    // record is needed for its id; the name plays no part in the tests.
    auto holder = std::make_shared<TVK_RESOURCE_PTR>(MakeSignal(signalId, L"gone"));
    const int before = canvas.Deliveries(WM_SIGNAL_DELETED);
    PostOwned(&canvas, WM_SIGNAL_DELETED, std::make_unique<SignalHolder>(holder));
    ASSERT_TRUE(SpinUntil([&] { return canvas.Deliveries(WM_SIGNAL_DELETED) == before + 1; }));
}

TEST_F(Gestures, ADeletedSignalClosesEachOfItsWindowsAsTheOperatorWould)
{
    // Signals the store holds: a window of an unknown one asks to be closed itself.
    AddSignal(L"RT_SIGNAL.a", L"Signal A");
    AddSignal(L"RT_SIGNAL.b", L"Signal B");
    auto canvas = MakeCanvas(Wall(2, 2));
    PushWnd(*canvas, MakeWindow(1, WT_DSP, 0, 0, 960, 540, L"RT_SIGNAL.a"));
    PushWnd(*canvas, MakeWindow(2, WT_DSP, 1920, 0, 960, 540, L"RT_SIGNAL.a"));
    PushWnd(*canvas, MakeWindow(3, WT_DSP, 0, 1080, 960, 540, L"RT_SIGNAL.a"));
    PushWnd(*canvas, MakeWindow(4, WT_DSP, 1920, 1080, 960, 540, L"RT_SIGNAL.b"));
    host.options.SetValue(L"WALLBool_CloseWnd", L"false");
    PostDeleted(*canvas, L"RT_SIGNAL.a");
    // One request for each of the three windows of signal a, and none for window 4, which shows
    // signal b. The handles are gathered in a set because the order of the requests is not what is
    // tested.
    ASSERT_TRUE(SpinUntil([&] { return rec.Count(rec.closes) == 3; }));
    std::set<unsigned> closed;
    {
        std::lock_guard<std::mutex> g(rec.lock);
        for (const auto &c : rec.closes) {
            EXPECT_EQ(c.size(), 1u) << "one request per window";
            closed.insert(c.begin(), c.end());
        }
    }
    EXPECT_EQ(closed, (std::set<unsigned>{1, 2, 3}));
    EXPECT_TRUE(shown.empty());
    // With the close question on, each window asks first; "no" keeps it.
    host.options.SetValue(L"WALLBool_CloseWnd", L"true");
    answer = ui::IDNO;
    // The recorder never removed the three windows, so the same deletion finds them again. This
    // time each one asks, and three answers of "no" leave the count of closes at 3.
    PostDeleted(*canvas, L"RT_SIGNAL.a");
    EXPECT_EQ(shown.size(), 3u);
    QCoreApplication::processEvents();
    EXPECT_EQ(rec.Count(rec.closes), 3u);
    // A signal no window shows closes nothing and asks nothing.
    PostDeleted(*canvas, L"RT_SIGNAL.none");
    EXPECT_EQ(shown.size(), 3u);
    host.options.SetValue(L"WALLBool_CloseWnd", L"false");
}

TEST_F(Gestures, APostedTextShowsInAMessageBoxWithoutCaptionAndAnEmptyOneShowsNothing)
{
    // This local list takes the place of the fixture's member of the same name inside the test.
    // The prompt set below refers to it and is emptied in TearDown.
    std::vector<std::pair<std::wstring, std::wstring>> boxes;
    CanvasPrompts::Instance().SetMessageBox([&](QWidget *, const std::wstring &text, const std::wstring &caption,
                                                unsigned type) {
        boxes.emplace_back(text, caption);
        EXPECT_EQ(type, static_cast<unsigned>(ui::MB_OK));
        return ui::IDOK;
    });
    auto canvas = MakeCanvas(Wall(1, 1));
    // Both texts are posted and both deliveries awaited, yet only one box appears: the empty text
    // is received and then dropped, not lost on the way.
    for (const wchar_t *text : {L"", L"Unit busy"}) {
        const int before = canvas->Deliveries(WM_SHOW_TEXT);
        PostOwned(canvas.get(), WM_SHOW_TEXT, std::make_unique<std::wstring>(text), true);
        ASSERT_TRUE(SpinUntil([&] { return canvas->Deliveries(WM_SHOW_TEXT) == before + 1; }));
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, L"Unit busy");
    EXPECT_EQ(boxes[0].second, L"");
    // Posted to a canvas that is gone: the text goes with the event.
    EXPECT_FALSE(PostOwned<std::wstring>(nullptr, WM_SHOW_TEXT, std::make_unique<std::wstring>(L"x"), true));
}

TEST_F(Gestures, AnLedWallForgetsOnlyItsOwnEntryOfTheCustomGridFile)
{
    const std::filesystem::path file = CTVKWall::LedCustomSizeFile();
    // Two walls in one file, so that the test can see whether the canvas removes its own entry or
    // the whole content.
    const std::string text = "[RT_WALL.g]\ncolumns=5\nrows=3\n[RT_WALL.other]\ncolumns=2\n";
    auto write = [&] { std::ofstream(file) << text; };
    auto read = [&] {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    write();
    auto canvas = MakeCanvas(Wall(1, 2));
    // Not an LED wall: the file is left alone.
    PostPlain(canvas.get(), WM_FORGET_LED_CUSTOM_SIZE);
    ASSERT_TRUE(SpinUntil([&] { return canvas->Deliveries(WM_FORGET_LED_CUSTOM_SIZE) == 1; }));
    // The message was handled, as the delivery count shows, and the file is still the same to the
    // last character.
    EXPECT_EQ(read(), text);
    canvas->SetLedLayout(true);
    PostPlain(canvas.get(), WM_FORGET_LED_CUSTOM_SIZE);
    ASSERT_TRUE(SpinUntil([&] { return canvas->Deliveries(WM_FORGET_LED_CUSTOM_SIZE) == 2; }));
    const std::string after = read();
    // The wall's section is gone and the other wall's is still there. Only the section name is
    // looked for, so the canvas may write the rest of the file in its own layout.
    EXPECT_EQ(after.find("RT_WALL.g"), std::string::npos) << after;
    EXPECT_NE(after.find("[RT_WALL.other]"), std::string::npos) << after;
    std::filesystem::remove(file);
}

} // namespace
