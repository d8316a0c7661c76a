// Widget tests of the multi-device layout window under the offscreen
// platform: the grid record, the layout model, hit tests, painting, the menu
// and its commands. The client core is logged in to the fake master on
// 127.0.0.1; devices and signals come from store agents of the test.
#include "CoreOnFakeMaster.h"
#include "StoreTestSupport.h"
#include "UiTestSupport.h"

#include <QCL_MDeviceLayout/MDeviceLayoutWnd.h>
#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/DefaultWndAgent.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/AudioCtrl.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUISlider.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QAction>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <QDialog>

#include <filesystem>

namespace {

// The client's dark skin behind and between the cells.
const QColor kDarkBackground(47, 48, 51);
// Both skin colours repeat the values of kBackground and kLine in MDeviceLayout_p.h, which this
// test does not include. A change of the skin there has to be made here as well, or the pixel
// checks compare against the old colours.
const QColor kDarkLine(85, 88, 93);

// Fixes one limit for the waits in these tests. The result says whether the condition came true
// before the limit, so callers wrap it in ASSERT_TRUE or EXPECT_TRUE; an ignored false would let
// the checks after it run on an unfinished state.
bool SpinUntil(const std::function<bool()> &done) { return uitest::SpinUntil(done, 10000); }

// Indexes are column first, row second, and the end index is exclusive: Pos(id, 2, 1, 4, 3) covers
// columns 2 and 3 in rows 1 and 2. A single cell therefore has an end one higher than its
// beginning in both directions.
MDEVICE_POSITION Pos(const std::wstring &id, unsigned x0, unsigned y0, unsigned x1, unsigned y1)
{
    MDEVICE_POSITION p;
    p.oid = id;
    p.beginindex = {x0, y0};
    p.endindex = {x1, y1};
    return p;
}

// Takes rows before columns, the reverse of the column-first order in Pos, which is easy to swap
// in a layout that is not square. The id is the same on each call, and the release tests search
// the master's requests for it.
std::shared_ptr<MDEVICE_LAYOUT_RESOURCE> Layout(unsigned rows, unsigned columns, std::list<MDEVICE_POSITION> devices)
{
    auto l = std::make_shared<MDEVICE_LAYOUT_RESOURCE>();
    l->oid = L"RT_MDEVICE_LAYOUT.1";
    l->type = RT_MDEVICE_LAYOUT;
    l->name = L"Hall";
    l->row = rows;
    l->column = columns;
    l->device = std::move(devices);
    return l;
}

// Builds a device record without the store. The grid of channels is later derived from model,
// input count and the N-Screen entry, so these are the values a test varies; the name is only
// "Device " plus the id.
std::shared_ptr<MDEVICE_RESOURCE> Device(const std::wstring &id, const std::wstring &model, unsigned inputs,
                                         const std::wstring &screens = L"")
{
    auto d = std::make_shared<MDEVICE_RESOURCE>();
    d->oid = id;
    d->type = RT_MDEVICE;
    d->name = L"Device " + id;
    d->model = model;
    d->inportcount = inputs;
    // The entry is left out for an empty text instead of being stored empty, so a device that
    // lacks N-Screen can be told from one that has it with a useless value such as "0" or "many".
    if (!screens.empty())
        d->extra[L"N-Screen"] = screens;
    return d;
}

// Makes a window with a one-node road: the signal is the source, the device and its channel are
// the destination. The layout window files the handle under that destination, so device and
// channel here decide which cell shows the signal.
std::shared_ptr<TVK_WINDOW> Window(unsigned handle, const std::wstring &device, unsigned channel,
                                   const std::wstring &signal)
{
    auto w = std::make_shared<TVK_WINDOW>();
    w->handle = handle;
    w->type = WT_MDEVICE;
    WND_SPATH_NODE n;
    n.src.oid = signal;
    n.src.type = RT_SIGNAL;
    n.dest.oid = device;
    n.dest.type = RT_MDEVICE;
    n.dest.channel = channel;
    w->spathroad.push_back(n);
    return w;
}

// Reads the menu's item states when it would be shown, instead of showing it.
class MenuProbe : public CMDeviceLayoutWnd {
public:
    using CMDeviceLayoutWnd::CMDeviceLayoutWnd;
    // Filled afresh on each menu, with a bool per command id. Reading it with operator[] adds a
    // false entry for an id the menu does not hold, so EXPECT_FALSE alone does not prove that the
    // item exists.
    std::map<int, bool> enabled;
    // Unlike the map above it is not cleared between menus; an entry is overwritten when the same
    // command shows up again. It keeps the two bits apart, because the channel view disables items
    // without greying them.
    std::map<int, unsigned> state; // MF_GRAYED and MF_DISABLED bits
    int shown = 0;

protected:
    // Runs in place of the popup, which would block the test until someone closed it. By this time
    // DoContextMenu has already selected what is under the point and set the item states, so the
    // probe reads the finished menu. Records without a positive command id are skipped.
    void TrackMenu(const QPoint &) override
    {
        ++shown;
        enabled.clear();
        for (const auto &r : RightMenu()->Records())
            if (r->commandId > 0) {
                enabled[r->commandId] = ItemEnabled(r->commandId);
                // The state can be read only by changing it, so the item is enabled for a moment
                // and the old bits are written back on the next line. ItemEnabled has done the
                // same just before and restored them, otherwise this second read would find the
                // item enabled.
                const unsigned before = RightMenu()->EnableMenuItem(static_cast<unsigned>(r->commandId), ui::MF_BYCOMMAND);
                RightMenu()->EnableMenuItem(static_cast<unsigned>(r->commandId), ui::MF_BYCOMMAND | before);
                state[r->commandId] = before & (ui::MF_GRAYED | ui::MF_DISABLED);
            }
    }

private:
    bool ItemEnabled(int id) const
    {
        // EnableMenuItem answers the state before; put it straight back.
        const unsigned before = RightMenu()->EnableMenuItem(static_cast<unsigned>(id), ui::MF_BYCOMMAND);
        RightMenu()->EnableMenuItem(static_cast<unsigned>(id), ui::MF_BYCOMMAND | before);
        return !(before & (ui::MF_GRAYED | ui::MF_DISABLED));
    }
};

// What the release callback has seen: how often it ran and the device positions of the latest
// event. It lives on the stack of the test, so the callback must be removed before the test
// function returns.
struct Released {
    int count = 0;
    std::list<MDEVICE_POSITION> devices;
};

// The context is the Released object given at registration. The device list is copied out of the
// event, so it can be checked after the event's layout is gone. An event with a null input still
// counts but leaves the earlier list in place.
void OnRelease(MONITOR_EVENT *e, void *context)
{
    auto *r = static_cast<Released *>(context);
    ++r->count;
    if (auto *l = static_cast<MDEVICE_LAYOUT_RESOURCE *>(e->in))
        r->devices = l->device;
}

// The window's parent: records the release messages it receives.
class Canvas : public QWidget {
public:
    // Holds the layout ids in order of arrival. Messages are posted, so a test has to run the
    // event loop before it looks here.
    std::vector<std::wstring> released;

protected:
    // The cast is valid only after the type check, since window messages arrive as one Qt event
    // type and are told apart by their message number. Any window message is reported as handled,
    // also one that is not a release; other events go to QWidget.
    bool event(QEvent *e) override
    {
        if (e->type() == ui::WindowMessageEvent::EventType()) {
            auto *m = static_cast<ui::WindowMessageEvent *>(e);
            if (m->message == WM_MDEVICE_LAYOUT_RELEASE)
                released.push_back(static_cast<MDeviceLayoutReleaseEvent *>(m)->LayoutId());
            return true;
        }
        return QWidget::event(e);
    }
};

// Shared set-up of the widget tests: a logged-in client core, two store agents that supply devices
// and signals, and hooks that turn dialogs into entries of messages, failures and pages. A test
// acts on the window and then reads these vectors or the master's request list.
class MDeviceLayout : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        // The application object has to exist before any widget, and the explorer helper is
        // started before the login and before the agents are registered. TearDown takes the parts
        // down the other way round: hooks, then the master connection, then the helper.
        uitest::App();
        SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
        InitTVKExplorerHelper();
        CoreOnFakeMaster::SetUp();
        LoginAs(L"RT_USER.admin");
        // The raw pointers stay in the fixture although the store owns the agents, so that a
        // derived fixture can add devices to the answer after registration. They must not be
        // deleted here.
        devices = new store_test::CountingAgent(RT_MDEVICE); // owned by the store once registered
        signalAgent = new store_test::CountingAgent(RT_SIGNAL);
        // Only D4 and D1 exist in the store. A layout can still name other ids, and the tests use
        // that for devices which cannot be found.
        devices->typeAnswer = {Device(L"D4", L"LCD", 4), Device(L"D1", L"LCD", 1)};
        auto s = std::make_shared<TVK_RESOURCE>(L"RT_SIGNAL.A", RT_SIGNAL, L"Signal A", 0);
        auto t = std::make_shared<TVK_RESOURCE>(L"RT_SIGNAL.B", RT_SIGNAL, L"Signal B", 0);
        signalAgent->typeAnswer = {s, t};
        RegisterLocalResourceAgent(devices);
        RegisterLocalResourceAgent(signalAgent);
        // The hooks belong to one shared instance and capture this fixture. Without them a refusal
        // or an error would open a modal dialog and the test would hang in its event loop.
        auto &p = mdevice::Prompts::Instance();
        p.messageBox = [this](QWidget *, const std::wstring &text) {
            messages.push_back(text);
            return ui::IDOK;
        };
        p.wndErrors = [this](std::uint64_t code, const std::list<WND_ERROR_INFO> &) { failures.push_back(code); };
        p.failure = [this](std::uint64_t code) { failures.push_back(code); };
        p.webPage = [this](const std::wstring &address, const std::wstring &, const QRect &) {
            pages.push_back(address);
        };
    }
    void TearDown() override
    {
        // Puts the default hooks back first, because the installed ones point to this fixture and
        // would write into destroyed vectors if a later test called them.
        mdevice::Prompts::Instance() = mdevice::Prompts();
        CoreOnFakeMaster::TearDown();
        UninitTVKExplorerHelper();
    }
    // A bound window of 2 x 2 cells, 400 x 330 (cells 200 x 150 below the
    // title band), D4 on cell (0, 0) and D1 on cell (1, 0).
    template <class W = CMDeviceLayoutWnd> std::unique_ptr<W> Bound(QWidget *parent = nullptr)
    {
        // The caller owns the window even when it has a parent. A Qt parent deletes the children
        // it still has, so the parent must be declared before the returned pointer: the window is
        // then destroyed first and leaves the parent, and is not deleted twice.
        auto w = std::make_unique<W>(parent, Layout(2, 2, {Pos(L"D4", 0, 0, 1, 1), Pos(L"D1", 1, 0, 2, 1)}), nullptr);
        w->resize(400, 330);
        w->show();
        return w;
    }
    // Counts the requests whose body contains the text, not the number of hits within a body. The
    // search covers everything the master has recorded so far, so the text must not occur in the
    // login or other earlier requests.
    std::size_t RequestsWith(const std::wstring &part)
    {
        std::size_t n = 0;
        for (const auto &r : master->Requests())
            n += r.body.find(part) != std::wstring::npos;
        return n;
    }

    store_test::CountingAgent *devices = nullptr;
    store_test::CountingAgent *signalAgent = nullptr;
    std::vector<std::wstring> messages, pages;
    std::vector<std::uint64_t> failures;
};

// ---- The grid record -----------------------------------------------------------------------

TEST(MDeviceLayoutGridRecord, PointInGridExcludesTheRightAndBottomEdges)
{
    // The extent comes from the cells, not from gridRect: 10 + 2 * 30 = 70 and 20 + 3 * 40 = 140.
    // Both of these values still count as inside, while 71 and 141 are outside, although gridRect
    // itself reaches much further.
    MDeviceLayoutGrid g;
    g.gridRect = QRect(10, 20, 100, 200);
    g.cellWidth = 30;
    g.cellHeight = 40;
    g.columns = 2;
    g.rows = 3;
    struct Case {
        QPoint p;
        bool inside;
    } cases[] = {{{70, 140}, true}, {{71, 141}, false}, {{10, 20}, true}, {{9, 20}, false}, {{70, 141}, false}};
    for (const auto &c : cases)
        EXPECT_EQ(g.PtInGrid(c.p), c.inside) << c.p.x() << "," << c.p.y();
    // With no columns, rows or cell size the extent is zero, so only the top left corner itself
    // passes the test. HitTestCell must refuse even that point, because it would have to divide by
    // the cell size.
    MDeviceLayoutGrid empty;
    empty.gridRect = QRect(5, 5, 50, 50);
    EXPECT_TRUE(empty.PtInGrid({5, 5}));
    EXPECT_FALSE(empty.PtInGrid({6, 5}));
    // No cell size: no cell, never a division by zero.
    int c = 0, r = 0;
    EXPECT_FALSE(empty.HitTestCell({5, 5}, c, r));
}

TEST(MDeviceLayoutGridRecord, ChannelsAreRowMajorAndOneByOneAnswersOneAnywhere)
{
    // Two rows and three columns over 300 x 200 give cells of 100 x 100. The point (250, 150) is
    // in column 2, row 1, hence channel 1 * 3 + 2 + 1 = 6. Channels count from 1, cells from 0.
    MDeviceLayoutGrid g = MDeviceLayoutGrid::Over(QRect(0, 0, 300, 200), 2, 3);
    int k = 0;
    ASSERT_TRUE(g.HitTestChannel({250, 150}, k));
    EXPECT_EQ(k, 6);
    ASSERT_TRUE(g.HitTestChannel({10, 10}, k));
    EXPECT_EQ(k, 1);
    EXPECT_FALSE(g.HitTestChannel({310, 10}, k));
    // A grid of one cell skips the bounds test, so a point far outside still gives channel 1.
    // Callers that need to know whether the point hits the device must test that themselves.
    MDeviceLayoutGrid one = MDeviceLayoutGrid::Over(QRect(0, 0, 10, 10), 1, 1);
    ASSERT_TRUE(one.HitTestChannel({5000, -40}, k));
    EXPECT_EQ(k, 1);
}

TEST(MDeviceLayoutGridRecord, ChannelGridOfADevice)
{
    // Counts of 4, 6 and 8 become two rows, and 7 becomes one row of seven. The input count is
    // used for the exact model text "LCD", so "lcd" with four inputs stays 1 x 1; the other models
    // use N-Screen. Zero, negative, unreadable and very large counts also end at 1 x 1.
    struct Case {
        std::wstring model;
        unsigned inputs;
        std::wstring screens;
        int rows, columns;
    } cases[] = {
        {L"LCD", 4, L"", 2, 2},     {L"LCD", 6, L"", 2, 3},     {L"LCD", 7, L"", 1, 7},
        {L"LCD", 1, L"", 1, 1},     {L"lcd", 4, L"", 1, 1},     {L"X", 0, L"0", 1, 1},
        {L"X", 0, L"many", 1, 1},   {L"X", 0, L"8", 2, 4},      {L"X", 0, L"5000", 1, 1},
        {L"LCD", 100000, L"", 1, 1}, {L"X", 0, L"-3", 1, 1},   {L"X", 0, L"7", 1, 7},
        {L"X", 0, L"", 1, 1},
    };
    for (const auto &c : cases) {
        // Starting at zero shows that both outputs are written in each case, also in those that
        // fall back to a single channel.
        int rows = 0, columns = 0;
        auto d = Device(L"d", c.model, c.inputs, c.screens);
        CMDeviceLayoutWndBase::DivideChannelNum(d.get(), rows, columns);
        EXPECT_EQ(rows, c.rows) << std::string(c.model.begin(), c.model.end()) << " " << c.inputs;
        EXPECT_EQ(columns, c.columns) << std::string(c.model.begin(), c.model.end()) << " " << c.inputs;
    }
}

// ---- The layout model ----------------------------------------------------------------------

TEST_F(MDeviceLayout, AnUnboundWindowDrawsFrameAndTitleOnly)
{
    // No resource at all leaves the grid at 0 x 0, so there are no cells to draw or hit. The later
    // window is given a signal instead of a layout: it counts as unbound too, but its grid keeps
    // one row.
    CMDeviceLayoutWnd w(nullptr, nullptr, nullptr);
    w.resize(200, 130);
    EXPECT_FALSE(w.CheckMDeviceLayoutWndBindRes());
    EXPECT_EQ(w.GetMDeviceLayoutResource(), nullptr);
    EXPECT_EQ(w.Grid().rows, 0);
    EXPECT_EQ(w.Grid().columns, 0);
    // Grabbing renders the widget into a pixmap without showing it. The two pixels are at y 80,
    // below the title band: x 100 must be plain background and x 0 the frame line.
    const QImage img = w.grab().toImage();
    EXPECT_EQ(QColor(img.pixel(100, 80)), kDarkBackground);
    EXPECT_EQ(QColor(img.pixel(0, 80)), kDarkLine); // the frame
    EXPECT_EQ(w.GetMDeviceIDByPoint({10, 40}, QRect(0, 0, 200, 130)), L"");
    auto other = std::make_shared<TVK_RESOURCE>(L"x", RT_SIGNAL, L"x", 0);
    CMDeviceLayoutWnd o(nullptr, other, nullptr);
    EXPECT_FALSE(o.CheckMDeviceLayoutWndBindRes());
    EXPECT_EQ(o.Grid().rows, 1);
}

TEST_F(MDeviceLayout, TheConstructorCopiesTheLayout)
{
    // The test changes the caller's record after construction. The window has to keep its own
    // copy, since it edits the device list itself when devices are added or released and must not
    // alter a record someone else holds.
    auto layout = Layout(2, 2, {Pos(L"D4", 0, 0, 1, 1)});
    CMDeviceLayoutWnd w(nullptr, layout, nullptr);
    layout->name = L"Changed";
    layout->device.clear();
    ASSERT_NE(w.GetMDeviceLayoutResource(), nullptr);
    EXPECT_EQ(w.GetMDeviceLayoutResource()->name, L"Hall");
    EXPECT_EQ(w.GetMDeviceLayoutResource()->device.size(), 1u);
}

TEST_F(MDeviceLayout, InsertingRefusesACoveredCell)
{
    // The block covers columns 2 and 3, rows 1 and 2. Cell (3, 2) is its last one and is refused
    // with a single message; (4, 2) lies just past the exclusive end and is free.
    CMDeviceLayoutWnd w(nullptr, Layout(4, 5, {Pos(L"big", 2, 1, 4, 3)}), nullptr);
    EXPECT_FALSE(w.InsertMDeviceToLayout(L"new", {3, 2}));
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(w.InsertMDeviceToLayout(L"new", {4, 2}));
    // The list starts with a foreign entry to show that GetUnSavedMDevicePos replaces the content
    // instead of appending. The inserted device gets a one-cell position, so its end is (5, 3).
    std::list<MDEVICE_POSITION> unsaved{Pos(L"old", 0, 0, 1, 1)};
    w.GetUnSavedMDevicePos(unsaved);
    ASSERT_EQ(unsaved.size(), 1u);
    EXPECT_EQ(unsaved.front().oid, L"new");
    EXPECT_EQ(unsaved.front().endindex, (TVK_POINT{5, 3}));
    // An unsaved position covers its cell too.
    EXPECT_FALSE(w.InsertMDeviceToLayout(L"again", {4, 2}));
}

TEST_F(MDeviceLayout, DeviceIdsCompareWithoutCase)
{
    CMDeviceLayoutWnd w(nullptr, Layout(2, 2, {Pos(L"abc", 0, 0, 1, 1)}), nullptr);
    EXPECT_TRUE(w.CheckMDeviceExistInLayout(L"ABC"));
    EXPECT_FALSE(w.CheckMDeviceExistInLayout(L"ABD"));
    // The two layouts hold the same positions in a different order and with ids in different case,
    // and still count as the same. The comparison must therefore look devices up by id and not
    // walk both lists side by side.
    auto a = Layout(2, 2, {Pos(L"abc", 0, 0, 1, 1), Pos(L"d", 1, 1, 2, 2)});
    auto b = Layout(2, 2, {Pos(L"D", 1, 1, 2, 2), Pos(L"ABC", 0, 0, 1, 1)});
    EXPECT_TRUE(CMDeviceLayoutWndBase::Check2MDeviceLayoutSame(*a, *b));
    // The last entry of b is ABC, so its end moves from (1, 1) to (2, 2). A different extent is
    // enough to make the layouts differ, even with equal ids and beginnings.
    b->device.back().endindex = {2, 2};
    EXPECT_FALSE(CMDeviceLayoutWndBase::Check2MDeviceLayoutSame(*a, *b));
    b = Layout(2, 2, {Pos(L"D", 1, 1, 2, 2), Pos(L"ABX", 0, 0, 1, 1)});
    EXPECT_FALSE(CMDeviceLayoutWndBase::Check2MDeviceLayoutSame(*a, *b));
}

TEST_F(MDeviceLayout, AddingASavedDeviceMakesItUnsaved)
{
    auto w = Bound();
    // The added layout serves as a carrier for the new position. D4 leaves the saved list, where
    // only D1 remains, and appears in the unsaved list at (1, 1). Keeping it in both would show
    // one device twice.
    auto added = Layout(2, 2, {Pos(L"D4", 1, 1, 2, 2)});
    w->OnAddMDeviceToLayout(added.get());
    EXPECT_EQ(w->GetMDeviceLayoutResource()->device.size(), 1u);
    std::list<MDEVICE_POSITION> unsaved;
    w->GetUnSavedMDevicePos(unsaved);
    ASSERT_EQ(unsaved.size(), 1u);
    EXPECT_EQ(unsaved.front().beginindex, (TVK_POINT{1, 1}));
    w->OnDelMDeviceFromLayout(added.get());
    w->GetUnSavedMDevicePos(unsaved);
    EXPECT_TRUE(unsaved.empty());
}

// ---- Hit tests -----------------------------------------------------------------------------

TEST_F(MDeviceLayout, CellsOfTheLayoutUnderAPoint)
{
    // A layout of one cell answers cell (0, 0) for any point, also outside the rectangle, in the
    // same way as the single-channel grid does.
    CMDeviceLayoutWnd one(nullptr, Layout(1, 1, {}), nullptr);
    for (QPoint p : {QPoint(-500, -500), QPoint(10, 40), QPoint(9999, 9999)})
        EXPECT_EQ(one.FindMDeviceIndexByPoint(p, QRect(0, 0, 100, 100)), (WALL_CUBE_INDEX{0, 0}));
    auto w = Bound();
    // The window at (100, 50) of its parent, 400 x 330.
    const QRect at(100, 50, 400, 330);
    // The point and the rectangle are in the parent's coordinates. Taking off (100, 50) gives
    // (250, 250); with cells of 200 x 150 below the 30-pixel band that is column 1 and row 220 /
    // 150 = 1. Point (50, 300) becomes x -50 and gives (-1, -1).
    EXPECT_EQ(w->FindMDeviceIndexByPoint({350, 300}, at), (WALL_CUBE_INDEX{1, 1}));
    EXPECT_EQ(w->FindMDeviceIndexByPoint({50, 300}, at), (WALL_CUBE_INDEX{-1, -1}));
    EXPECT_EQ(w->GetMDeviceIDByPoint({350, 100}, at), L"D1");
    EXPECT_EQ(w->GetMDeviceIDByPoint({350, 300}, at), L"");
    CMDeviceLayoutWnd column(nullptr, Layout(3, 1, {}), nullptr);
    // With a single column x is not tested at all. The cells are (330 - 30) / 3 = 100 high, and y
    // 131 is 101 below the band, hence row 1. The result is again column first.
    EXPECT_EQ(column.FindMDeviceIndexByPoint({5000, 31 + 100}, QRect(0, 0, 100, 330)), (WALL_CUBE_INDEX{0, 1}));
}

TEST_F(MDeviceLayout, CellSizesComeFromTheAreaBelowTheTitleBand)
{
    // The title band takes 30 of the 305 pixels, so five rows share 275 and get 55 each. Dividing
    // the full height would give 61 and shift the rows against what is painted.
    CMDeviceLayoutWnd w(nullptr, Layout(5, 2, {}), nullptr);
    w.resize(200, 305);
    w.show();
    EXPECT_EQ(w.Grid().cellHeight, 55);
    EXPECT_EQ(w.Grid().cellWidth, 100);
    EXPECT_EQ(w.Grid().gridRect.top(), 30);
    // The last row reaches the bottom only in the last column.
    EXPECT_EQ(w.Grid().CellRect(1, 4).bottom(), 304);
    // This sum is 304 as well. Since 275 divides by 5 without a remainder, both columns end on the
    // same pixel at this size.
    EXPECT_EQ(w.Grid().CellRect(0, 4).bottom(), 30 + 5 * 55 - 1);
}

TEST_F(MDeviceLayout, AClickOnABlocksBorderSelectsNothing)
{
    // D4 covers two cells each way, from (0, 30) to (200, 230). The click at x 200 falls on the
    // line that closes the block and must select nothing; x 150 is clearly inside. The border is
    // tried first, while nothing is selected yet.
    CMDeviceLayoutWnd w(nullptr, Layout(4, 4, {Pos(L"D4", 0, 0, 2, 2)}), nullptr);
    w.resize(400, 430); // cells 100 x 100 from y 30
    w.show();
    QTest::mouseDClick(&w, Qt::LeftButton, Qt::NoModifier, QPoint(200, 80)); // the right border line
    EXPECT_FALSE(w.SelectedDevice());
    EXPECT_FALSE(w.DetailMode());
    QTest::mouseDClick(&w, Qt::LeftButton, Qt::NoModifier, QPoint(150, 80));
    ASSERT_TRUE(w.SelectedDevice());
    EXPECT_EQ(w.SelectedDevice()->oid, L"D4");
    // A four-input LCD opens its channels enlarged.
    EXPECT_TRUE(w.DetailMode());
    EXPECT_EQ(w.Grid().rows, 2);
    EXPECT_EQ(w.Grid().columns, 2);
    EXPECT_FALSE(w.ReturnButton()->isHidden());
    // Returning switches the grid from D4's 2 x 2 channels back to the layout's 4 x 4 cells and
    // hides the button. The layout has four rows here so that the two grids can be told apart.
    QTest::mouseClick(w.ReturnButton(), Qt::LeftButton);
    EXPECT_FALSE(w.DetailMode());
    EXPECT_EQ(w.Grid().rows, 4);
    EXPECT_TRUE(w.ReturnButton()->isHidden());
}

// ---- Opening and showing windows -----------------------------------------------------------

TEST_F(MDeviceLayout, ADropOnAChannelGivesOneMultiDeviceWindowEndingOnThatPort)
{
    // The canvas is declared before the window, so it is destroyed after its child.
    Canvas canvas;
    canvas.resize(800, 600);
    canvas.show();
    auto w = Bound(&canvas);
    // The offset keeps the two coordinate systems apart. If (50, 150) were read as a canvas point,
    // it would become (-50, 100) in the window and miss D4.
    w->move(100, 50);
    std::shared_ptr<TVK_RESOURCE> a, b;
    ASSERT_TRUE(FindLocalResourceByID(RT_SIGNAL, L"RT_SIGNAL.A", a));
    ASSERT_TRUE(FindLocalResourceByID(RT_SIGNAL, L"RT_SIGNAL.B", b));
    // D4's block is (0, 30)-(200, 180) in the window: channel 3 is its lower
    // left quarter, at (50, 150); the point is the window's own, wherever
    // the window sits in its canvas.
    std::list<CREATE_WALL_WND_PARAM> out;
    // D4's four channels are 100 x 75 each. The point is 120 below the band, so it lies in row 1,
    // column 0: channel 1 * 2 + 0 + 1 = 3. Both signals go into one window, as two nodes that end
    // on the same port.
    ASSERT_TRUE(w->OpenMDeviceWnd(L"D4", {a, b}, QPoint(50, 150), out));
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out.front().window.size(), 1u);
    const CREATE_WND_PARAM &p = out.front().window.front();
    EXPECT_EQ(p.type, WT_MDEVICE);
    ASSERT_EQ(p.spathroad.size(), 2u);
    for (const auto &item : p.spathroad) {
        EXPECT_EQ(item.dest.channel, 3u);
        EXPECT_EQ(item.dest.oid, L"D4");
    }
    EXPECT_TRUE(out.front().oid.empty());
    // Outside every block the ports stay as the road was made.
    out.clear();
    // The point (50, 300) is in the empty cell (0, 1). The window is still created for the named
    // device, but no channel is put into the road; 0xFFFFFFFF is the value the node had before.
    ASSERT_TRUE(w->OpenMDeviceWnd(L"D4", {a}, QPoint(50, 300), out));
    EXPECT_EQ(out.front().window.front().spathroad.front().dest.channel, 0xFFFFFFFFu);
    // An unknown device: nothing to send, the list untouched.
    std::list<CREATE_WALL_WND_PARAM> untouched(2);
    EXPECT_FALSE(w->OpenMDeviceWnd(L"nope", {a}, QPoint(150, 200), untouched));
    EXPECT_EQ(untouched.size(), 2u);
}

TEST_F(MDeviceLayout, ADropOnTheEnlargedDeviceIsTestedInTheWindowsOwnCoordinates)
{
    Canvas canvas;
    canvas.resize(800, 600);
    canvas.show();
    auto w = Bound(&canvas);
    w->move(100, 50);
    // The double click on D4 swaps the layout grid for its channel grid, 2 x 2 over 400 x 300.
    // Channels are now 200 x 150, so (300, 250) is column 1, row 220 / 150 = 1, channel 4.
    QTest::mouseDClick(w.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    ASSERT_TRUE(w->DetailMode());
    std::shared_ptr<TVK_RESOURCE> a;
    ASSERT_TRUE(FindLocalResourceByID(RT_SIGNAL, L"RT_SIGNAL.A", a));
    // Channel 4 fills the lower right quarter of the window's grid, at
    // (300, 250) in the window.
    std::list<CREATE_WALL_WND_PARAM> out;
    ASSERT_TRUE(w->OpenMDeviceWnd(L"D4", {a}, QPoint(300, 250), out));
    EXPECT_EQ(out.front().window.front().spathroad.front().dest.channel, 4u);
    // A click on a channel in the enlarged view selects its window.
    w->OnOpenMdeviceWnd(L"D4", Window(60, L"D4", 4, L"RT_SIGNAL.A"));
    // The same grid serves drops and clicks, so the point that received channel 4 now selects
    // channel 4 and the window filed there. The window had to be reported first, otherwise there
    // would be no handle to select.
    QTest::mouseClick(w.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 250));
    EXPECT_EQ(w->SelectedChannel(), 4);
    EXPECT_EQ(w->SelectedWndId(), 60u);
}

TEST_F(MDeviceLayout, AnOpenedWindowShowsItsSignalUnderTheChannelLabel)
{
    auto w = Bound();
    // Reporting one handle twice can happen for a window that is already known. It must stay one
    // list entry and one member of the channel's set, or the signal name would be shown twice.
    w->OnOpenMdeviceWnd(L"D4", Window(21, L"D4", 3, L"RT_SIGNAL.A"));
    w->OnOpenMdeviceWnd(L"D4", Window(21, L"D4", 3, L"RT_SIGNAL.A")); // twice: kept once
    std::list<std::shared_ptr<TVK_WINDOW>> list;
    w->GetLayoutWindowList(list);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(w->WindowsByChannel().at(L"D4").at(3), (std::set<unsigned>{21}));
    // Each name is put on a line of its own with a leading line break, so the result can be
    // appended directly to the channel label. Channel -1 joins the names of all channels in
    // channel order, and a channel without an entry gives an empty text.
    EXPECT_EQ(CMDeviceLayoutWnd::GetChannelSignalText(3, {{3, {L"A", L"B"}}, {4, {L"C"}}}), L"\n[A]\n[B]");
    EXPECT_EQ(CMDeviceLayoutWnd::GetChannelSignalText(-1, {{3, {L"A"}}, {4, {L"C"}}}), L"\n[A]\n[C]");
    EXPECT_EQ(CMDeviceLayoutWnd::GetChannelSignalText(2, {{3, {L"A"}}}), L"");
    std::wstring text;
    std::map<unsigned, std::set<std::wstring>> map;
    auto d4 = Device(L"D4", L"LCD", 4);
    w->GetAllSignalsInfo(d4.get(), text, map);
    EXPECT_EQ(text, L"\n[Signal A]");
    text.clear();
    // Closing removes the handle from the list and drops the channel, but the entry of D4 itself
    // stays as an empty map. That is why at(L"D4") can still be used in the check below.
    w->OnCloseMDeviceWnd(21);
    w->GetLayoutWindowList(list);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(w->WindowsByChannel().at(L"D4").empty());
}

// ---- Menu and commands ---------------------------------------------------------------------

TEST_F(MDeviceLayout, TheMenuOnAnEmptyCellGreysTheDeviceItems)
{
    // The point (100, 250) is in column 0, row 220 / 150 = 1, where no device sits. Commands 13 to
    // 18 need a device or its windows and are off; command 10 releases the layout as a whole and
    // stays on.
    auto w = Bound<MenuProbe>();
    w->DoContextMenu(w->mapToGlobal(QPoint(100, 250))); // cell (0, 1): empty
    ASSERT_EQ(w->shown, 1);
    for (int id = 13; id <= 18; ++id)
        EXPECT_FALSE(w->enabled[id]) << id;
    EXPECT_TRUE(w->enabled[10]);
    // On a device without windows: the device items, not the window items.
    w->DoContextMenu(w->mapToGlobal(QPoint(50, 60)));
    EXPECT_FALSE(w->enabled[13]);
    EXPECT_FALSE(w->enabled[14]);
    EXPECT_TRUE(w->enabled[16]);
    EXPECT_TRUE(w->enabled[18]);
}

TEST_F(MDeviceLayout, SignalPathPageAndChannelClose)
{
    auto w = Bound<MenuProbe>();
    // The window must be filed under D1 before the menu opens, because the menu decides both the
    // selected window and the item states. OnCommand then works on that selection and takes no
    // point of its own.
    w->OnOpenMdeviceWnd(L"D1", Window(17, L"D1", 1, L"RT_SIGNAL.A"));
    w->DoContextMenu(w->mapToGlobal(QPoint(300, 100))); // D1, its one channel
    EXPECT_TRUE(w->enabled[13]);
    EXPECT_TRUE(w->enabled[15]);
    EXPECT_EQ(w->SelectedWndId(), 17u) << w->SelectedChannel();
    w->OnCommand(15);
    ASSERT_EQ(pages.size(), 1u);
    // Only the end of the address is compared, since host and port depend on the running fake
    // master. The wall id stays empty in the query and the window is named by its handle; the next
    // check covers the scheme.
    const std::wstring tail = L"/signalPath.htm?wallid=&winid=17";
    EXPECT_EQ(pages.front().substr(pages.front().size() - tail.size()), tail);
    EXPECT_EQ(pages.front().rfind(L"http://", 0), 0u);
    const std::size_t before = master->Requests().size();
    w->OnCommand(13);
    // The command is sent by the worker, so the test waits for both a new request and an empty
    // queue. An empty queue alone could be seen before the job has started to show any effect.
    ASSERT_TRUE(SpinUntil([&] { return master->Requests().size() > before && w->Worker()->Pending() == 0; }));
    EXPECT_EQ(RequestsWith(L"17"), 1u);
    EXPECT_TRUE(failures.empty());
}

TEST_F(MDeviceLayout, CloseChannelSignalOnAChannelWithoutWindowsSendsNothing)
{
    auto w = Bound<MenuProbe>();
    // The only window is on channel 2 while the menu opens on channel 1. Item 13 works on the
    // channel under the mouse and is off; item 14 works on the whole device, which does have a
    // window, and stays on.
    w->OnOpenMdeviceWnd(L"D4", Window(30, L"D4", 2, L"RT_SIGNAL.A"));
    w->DoContextMenu(w->mapToGlobal(QPoint(50, 60))); // channel 1 of D4
    EXPECT_FALSE(w->enabled[13]);
    EXPECT_TRUE(w->enabled[14]);
    const std::size_t before = master->Requests().size();
    // Calls the command although its item is off, to show that the handler itself checks for
    // windows and does not depend on the menu's state.
    w->OnCommand(13);
    // That nothing happens cannot be waited for as a condition. A short run of the event loop
    // gives an unwanted request time to reach the master before the counts are compared.
    QTest::qWait(50);
    EXPECT_EQ(master->Requests().size(), before);
}

TEST_F(MDeviceLayout, ReleasingAnUnsavedDeviceSendsNothingAndRaisesTheEvent)
{
    Released released;
    RegisterMonitorEvent(&EVENT_RELEASE_DEVICE, nullptr, &OnRelease, &released);
    auto w = Bound<MenuProbe>();
    // D4 is inserted as an unsaved device, then the window's saved list is emptied. Releasing must
    // now find D4 among the unsaved positions only; the master does not know that position, so
    // there is nothing to send.
    ASSERT_TRUE(w->InsertMDeviceToLayout(L"D4", {1, 1}));
    w->GetMDeviceLayoutResource()->device.clear(); // only the unsaved D4 is left
    w->DoContextMenu(w->mapToGlobal(QPoint(300, 250)));
    const std::size_t before = master->Requests().size();
    w->OnCommand(18);
    // The callback holds the address of the local object, so it is removed before that object
    // goes. As no events are processed in between, the count of 1 also shows that the event is
    // raised inside OnCommand, not posted.
    RemoveMonitorEvent(&EVENT_RELEASE_DEVICE, &OnRelease);
    EXPECT_EQ(released.count, 1);
    ASSERT_EQ(released.devices.size(), 1u);
    EXPECT_EQ(released.devices.front().oid, L"D4");
    EXPECT_EQ(released.devices.front().beginindex, (TVK_POINT{1, 1}));
    std::list<MDEVICE_POSITION> unsaved;
    w->GetUnSavedMDevicePos(unsaved);
    EXPECT_TRUE(unsaved.empty());
    QTest::qWait(50);
    EXPECT_EQ(master->Requests().size(), before);
}

TEST_F(MDeviceLayout, AReleaseTheMasterRefusesPutsTheDeviceBack)
{
    auto w = Bound<MenuProbe>();
    // The refusal is set up before the command so that the worker's request meets it. The window
    // removes D1 first and asks the master afterwards; on a refusal it has to restore the position
    // it took out and report the status.
    Answer(fake::Reply(0x3002));
    w->DoContextMenu(w->mapToGlobal(QPoint(300, 100))); // D1
    w->OnCommand(18);
    EXPECT_FALSE(w->CheckMDeviceExistInLayout(L"D1")); // gone at once
    ASSERT_TRUE(SpinUntil([&] { return !failures.empty(); }));
    EXPECT_EQ(failures.front(), 0x3002u);
    EXPECT_TRUE(w->CheckMDeviceExistInLayout(L"D1"));
    EXPECT_EQ(RequestsWith(L"RT_MDEVICE_LAYOUT.1"), 1u);
    // Accepted: it stays gone.
    Answer(fake::Reply(0));
    failures.clear();
    // No new menu is opened for the second release. The selection from the first one still names
    // D1, which works because the device has been put back in the meantime.
    w->OnCommand(18);
    ASSERT_TRUE(SpinUntil([&] { return w->Worker()->Pending() == 0; }));
    // An empty queue says only that the worker is done. Its result may still be waiting for the UI
    // thread, so events are handled once more before checking that D1 was not put back.
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->CheckMDeviceExistInLayout(L"D1"));
    EXPECT_TRUE(failures.empty());
}

TEST_F(MDeviceLayout, ReleasingTheLayoutAsksTheCanvasWithAnOwnedCopyOfTheId)
{
    Canvas canvas;
    {
        // The inner block destroys the window while its message is still waiting in the canvas's
        // queue. The message must carry the id by itself; a pointer into the window's layout would
        // be dangling when the canvas reads it.
        auto w = Bound(&canvas);
        w->OnCommand(10);
    } // the panel is gone before the canvas reads the message
    ASSERT_TRUE(SpinUntil([&] { return !canvas.released.empty(); }));
    EXPECT_EQ(canvas.released.front(), L"RT_MDEVICE_LAYOUT.1");
    // Without a parent nothing is posted, and the base command 11 goes to
    // the notify window only.
    CMDeviceLayoutWnd lone(nullptr, Layout(1, 1, {}), nullptr);
    // The canvas still exists but is not related to this window. Its count staying at 1 shows that
    // the request goes to the window's own parent and not to some earlier receiver.
    lone.OnCommand(10);
    lone.OnCommand(11);
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas.released.size(), 1u);
}

TEST_F(MDeviceLayout, ViewAndModifyOpenTheSharedDialogLibrarysSheets)
{
    // Without an embedder's hook, commands 16 and 17 run the shared dialog
    // library's sheet modally on the device under the menu; it is closed here.
    auto w = Bound<MenuProbe>();
    for (unsigned command : {16u, 17u}) {
        w->DoContextMenu(w->mapToGlobal(QPoint(100, 100))); // D4
        QString shown;
        QTimer closer;
        closer.setInterval(20);
        // OnCommand does not return while the sheet is open, so the closer has to run inside the
        // sheet's own event loop. A repeating timer started beforehand does that: each tick looks
        // for a modal widget, notes its class name and closes it.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                shown = QString::fromLatin1(modal->metaObject()->className());
                if (auto *d = qobject_cast<QDialog *>(modal))
                    d->reject();
                else
                    modal->close();
            }
        });
        closer.start();
        w->OnCommand(command);
        closer.stop();
        EXPECT_FALSE(shown.isEmpty()) << command;
        // The class name separates the two outcomes. A message box would also be modal and would
        // pass the check for a non-empty name, though it means that the sheet was refused.
        EXPECT_NE(shown, QStringLiteral("CMsgBoxDlg")) << command << ": the refusal instead of the sheet";
    }
}

TEST_F(MDeviceLayout, PushedAudioChangesOfUnknownWindowsChangeNothing)
{
    auto w = Bound();
    w->OnOpenMdeviceWnd(L"D1", Window(40, L"D1", 1, L"RT_SIGNAL.A"));
    // The arguments are the handle, the new style and the mask of changed bits. Window 40 is
    // listed and takes the style; 41 is unknown and must not create an entry.
    w->ProcessMDeviceWndAudioStyleChange(40, 0x800, 0x800);
    w->ProcessMDeviceWndAudioStyleChange(41, 0x800, 0x800);
    w->ProcessMDeviceWndVolumnChange(40, 20);
    std::list<std::shared_ptr<TVK_WINDOW>> list;
    w->GetLayoutWindowList(list);
    EXPECT_EQ(list.front()->style, 0x800u);
    // A control is created when the operator opens a window's sound. Pushed changes for a window
    // whose sound was not opened update the record, but must not bring up a control.
    EXPECT_EQ(w->AudioCtrl(), nullptr);
}

// ---- What the operator sees ----------------------------------------------------------------

TEST_F(MDeviceLayout, PaintsDeviceChannelsWithTheirSignals)
{
    auto w = Bound();
    w->OnOpenMdeviceWnd(L"D4", Window(21, L"D4", 3, L"RT_SIGNAL.A"));
    const QImage img = w->grab().toImage();
    const std::filesystem::path dir = PLEXA_ARTIFACT_DIR;
    std::filesystem::create_directories(dir);
    // Under Xvfb (PLEXA_UI_KEEP_PLATFORM=1, xcb) the picture is the one to
    // look at; the offscreen run keeps its own.
    const std::string name = "layout_" + QGuiApplication::platformName().toStdString() + ".png";
    // The picture is saved before the colour checks, so it is available when one of them fails.
    // The platform name in the file name keeps runs on different platforms from overwriting each
    // other.
    img.save(QString::fromStdString((dir / name).string()));
    // In the client's dark skin: D4's channels dark blue, the empty cells
    // the list's dark grey, the title band framed.
    EXPECT_EQ(QColor(img.pixel(20, 160)), QColor(45, 79, 108)); // channel 3, lower left
    EXPECT_EQ(QColor(img.pixel(300, 250)), kDarkBackground); // cell (1, 1): empty
    EXPECT_EQ(QColor(img.pixel(200, 0)), kDarkLine);
    int light = 0, total = 0;
    // Samples every third pixel in both directions, 134 x 110 = 14740 points for 400 x 330, and
    // allows less than a tenth of them to be light. That leaves room for the texts but not for a
    // light background.
    for (int y = 0; y < img.height(); y += 3)
        for (int x = 0; x < img.width(); x += 3, ++total)
            light += qGray(img.pixel(x, y)) > 160;
    EXPECT_LT(light, total / 10) << "the panel is light";
    // The label and the signal name: light text inside channel 3's cell.
    int bright = 0;
    // Channel 3's cell spans about (0, 105) to (100, 180). The scanned box stays a few pixels
    // inside it, so light text of the neighbouring channels is not counted.
    for (int y = 110; y < 175; ++y)
        for (int x = 5; x < 95; ++x)
            bright += qGray(img.pixel(x, y)) > 160;
    EXPECT_GT(bright, 30);
}

} // namespace

namespace {

// ---- Audio of a channel's window -----------------------------------------------------------

class MDeviceAudio : public MDeviceLayout {
protected:
    // The master lists window 50 with sound (style bit 0x400) and accepts
    // every other request with the given status.
    void AnswerAudio(std::uint64_t status)
    {
        // The handler outlives this call, so the status is captured by value. The window list is
        // answered separately because the sound is shown only after the list confirms the window;
        // a refusal status is thus applied to the other requests alone.
        master->SetHandler([status](const fake::Received &r) -> std::optional<std::wstring> {
            if (r.header.code == 0x3005)
                return fake::Reply(0, L"<record><item oid=\"\"><window><item handle=\"50\"><style>1024</style>"
                                      L"</item></window></item></record>");
            return fake::Reply(status);
        });
    }
    std::unique_ptr<CMDeviceLayoutWnd> WithAudio()
    {
        // The answers must be in place before the double click, which starts the reading on the
        // worker. The control appears when the result is back on the UI thread, hence the wait.
        AnswerAudio(0);
        auto w = Bound();
        w->OnOpenMdeviceWnd(L"D1", Window(50, L"D1", 1, L"RT_SIGNAL.A"));
        // D1 has one channel: a double click opens its window's sound.
        QTest::mouseDClick(w.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 100));
        EXPECT_FALSE(w->DetailMode());
        // EXPECT is used since ASSERT returns without a value and cannot stand in a function that
        // returns the window. Tests that go on to use the control check it for null themselves.
        EXPECT_TRUE(SpinUntil([&] { return w->AudioCtrl() != nullptr; }));
        return w;
    }
};

TEST_F(MDeviceAudio, ADoubleClickOnASingleChannelDeviceShowsItsWindowsSound)
{
    auto w = WithAudio();
    ASSERT_NE(w->AudioCtrl(), nullptr);
    EXPECT_EQ(w->AudioWndId(), 50u);
    EXPECT_FALSE(w->AudioCtrl()->isHidden());
    EXPECT_FALSE(w->CloseButton()->isHidden());
    EXPECT_TRUE(w->ReturnButton()->isHidden());
    EXPECT_EQ(w->AudioCtrl()->height(), 30);
    EXPECT_EQ(w->AudioCtrl()->width(), 300);
    // Closing the window closes the control.
    w->OnCloseMDeviceWnd(50);
    EXPECT_TRUE(w->AudioCtrl()->isHidden());
    EXPECT_TRUE(w->CloseButton()->isHidden());
    EXPECT_EQ(w->AudioWndId(), 0xFFFFFFFFu);
}

TEST_F(MDeviceAudio, VolumeAndSilenceGoToTheMaster)
{
    auto w = WithAudio();
    ASSERT_NE(w->AudioCtrl(), nullptr);
    struct Case {
        int kind, value;
        const wchar_t *key, *text;
    } cases[] = {{0, 40, L"AudioOutVolume", L"40"}, {1, 1, L"AudioOutSilence", L"1"}, {1, 0, L"AudioOutSilence", L"0"}};
    for (const auto &c : cases) {
        // Remembers where the new requests begin, so a match from an earlier case does not count.
        // Key and value must both be in the same body, otherwise a stale "0" or "1" elsewhere
        // could satisfy the check.
        const std::size_t before = master->Requests().size();
        // The callback is static and gets the window as its context. Kind 0 stands for the volume
        // and kind 1 for silence. True means that there was a window to apply the value to; the
        // sending follows on the worker, so the request is looked for after the queue is empty.
        EXPECT_TRUE(CMDeviceLayoutWnd::CallBackAudio(w.get(), c.kind, c.value));
        ASSERT_TRUE(SpinUntil([&] { return w->Worker()->Pending() == 0; }));
        bool sent = false;
        const auto reqs = master->Requests();
        for (std::size_t i = before; i < reqs.size(); ++i)
            sent = sent || (reqs[i].body.find(c.key) != std::wstring::npos &&
                            reqs[i].body.find(std::wstring(L"value=\"") + c.text + L"\"") != std::wstring::npos);
        EXPECT_TRUE(sent) << c.kind << " " << c.value;
    }
    // No audio window: nothing is offered.
    CMDeviceLayoutWnd none(nullptr, Layout(1, 1, {}), nullptr);
    EXPECT_FALSE(CMDeviceLayoutWnd::CallBackAudio(&none, 0, 10));
}

TEST_F(MDeviceAudio, APushedSilenceDisablesTheSliderAndTheSpinButton)
{
    auto w = WithAudio();
    ASSERT_NE(w->AudioCtrl(), nullptr);
    // The mask 0x800 names the silence bit and the style carries its new value: 0 enables the
    // slider, 0x800 disables it. The last change has the mask 0x1, so its cleared 0x800 bit says
    // nothing about silence and the controls stay disabled.
    w->ProcessMDeviceWndAudioStyleChange(50, 0, 0x800);
    EXPECT_TRUE(w->AudioCtrl()->Slider()->isEnabled());
    w->ProcessMDeviceWndAudioStyleChange(50, 0x800, 0x800);
    EXPECT_FALSE(w->AudioCtrl()->Slider()->isEnabled());
    EXPECT_FALSE(w->AudioCtrl()->Spin()->isEnabled());
    // A change that does not touch the silence bit leaves them.
    w->ProcessMDeviceWndAudioStyleChange(50, 0, 0x1);
    EXPECT_FALSE(w->AudioCtrl()->Slider()->isEnabled());
}

// ---- The embedders' forms ------------------------------------------------------------------

using mdevice::Form;

// The wall manager's and the dialog library's forms beside the wall view's,
// with more devices: a six-screen LCD, a seven-screen device, and the
// converter model without and with one screen.
class MDeviceForms : public MDeviceAudio {
protected:
    void SetUp() override
    {
        MDeviceAudio::SetUp();
        // The agent has been registered by the base SetUp, and its answer is extended through the
        // pointer kept there. This must happen before a test first asks the store for a device, or
        // the new ones may be missed.
        devices->typeAnswer.push_back(Device(L"D6", L"LCD", 6));
        devices->typeAnswer.push_back(Device(L"W7", L"X", 0, L"7"));
        devices->typeAnswer.push_back(Device(L"WIRT", L"NOXA-WIRT3000", 0));
        devices->typeAnswer.push_back(Device(L"WIRT1", L"NOXA-WIRT3000", 0, L"1"));
    }
    void TearDown() override
    {
        // Loaded language texts and the look-up function are shared by the whole process. Leaving
        // them in place would change the captions in later tests that expect the defaults.
        UnloadLangDesc();
        mdevice::SetTextLookup(nullptr);
        MDeviceAudio::TearDown();
    }
    template <class W = CMDeviceLayoutWnd>
    std::unique_ptr<W> Made(Form form, std::shared_ptr<MDEVICE_LAYOUT_RESOURCE> layout = nullptr)
    {
        // Without a layout the window gets the same two devices as Bound, so points worked out for
        // one helper also hold for the other. The window has no parent and belongs to the caller.
        if (!layout)
            layout = Layout(2, 2, {Pos(L"D4", 0, 0, 1, 1), Pos(L"D1", 1, 0, 2, 1)});
        auto w = std::make_unique<W>(nullptr, layout, nullptr, std::move(form));
        w->resize(400, 330);
        w->show();
        return w;
    }
    std::shared_ptr<TVK_RESOURCE> Signal(const wchar_t *id)
    {
        // Returns null when the signal is missing and records the failure, but the calling test
        // goes on. The ids must be among the two that the signal agent supplies.
        std::shared_ptr<TVK_RESOURCE> r;
        EXPECT_TRUE(FindLocalResourceByID(RT_SIGNAL, id, r));
        return r;
    }
};

TEST_F(MDeviceForms, TheBaseWindowsGridBlocksAndRefusal)
{
    // The module's texts must be loaded before a window takes its captions and before the expected
    // message is read. If they were missing, the comparison below could be one empty text against
    // another, which the later ASSERT_FALSE rules out.
    LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", L"QCL_DisplayWallMgr");
    // 2 x 3 in 301 x 230: the area below the title band, the rest of the
    // width in the last column.
    CMDeviceLayoutWndBase grid(nullptr, Layout(2, 3, {}), nullptr, Form::WallManager());
    // The width of 301 leaves a remainder of 1 after three columns of 100, and the last column
    // takes it. The height below the band is 200, which gives two rows of 100.
    grid.resize(301, 230);
    grid.show();
    EXPECT_EQ(grid.Grid().gridRect, QRect(0, 30, 301, 200));
    EXPECT_EQ(grid.Grid().cellWidth, 100);
    EXPECT_EQ(grid.Grid().cellHeight, 100);
    EXPECT_EQ(grid.Grid().CellRect(1, 0).width(), 100);
    EXPECT_EQ(grid.Grid().CellRect(2, 0).width(), 101);
    // A saved two-cell position refuses a device on its second cell, in the
    // wall manager's words, and takes one beside it.
    const std::wstring collapse = getLangDesc(L"QCL_DisplayWallMgr", L"IDS_STR_COLLAPSE_MDEVICE");
    ASSERT_FALSE(collapse.empty());
    CMDeviceLayoutWndBase two(nullptr, Layout(2, 3, {Pos(L"D4", 0, 0, 2, 1)}), nullptr, Form::WallManager());
    // The position covers columns 0 and 1 of row 0. Column 1 is refused and adds exactly one
    // message; column 2 is the exclusive end and is accepted without another.
    EXPECT_FALSE(two.InsertMDeviceToLayout(L"D1", {1, 0}));
    EXPECT_EQ(messages, std::vector<std::wstring>{collapse});
    EXPECT_TRUE(two.InsertMDeviceToLayout(L"D1", {2, 0}));
    // Unbound: the title band and the frame, no cells.
    CMDeviceLayoutWndBase unbound(nullptr, nullptr, nullptr, Form::WallManager());
    unbound.resize(200, 130);
    const QImage img = unbound.grab().toImage();
    EXPECT_EQ(QColor(img.pixel(100, 0)), kDarkLine);
    // Counts the pixels inside the frame and below the title band that are not background. A
    // single stray cell line would make the count non-zero.
    int marked = 0;
    for (int y = 31; y < 128; ++y)
        for (int x = 1; x < 198; ++x)
            marked += QColor(img.pixel(x, y)) != kDarkBackground;
    EXPECT_EQ(marked, 0);
}

TEST_F(MDeviceForms, AMissingDeviceIsOnePlainBlockWithItsSignalsOnASecondLine)
{
    // GHOST is in the layout but not in the store, so its channel count is unknown. It is drawn as
    // one block, and its window's signal must still be shown although there is no channel to put
    // it in.
    auto w = Made(Form::WallManager(), Layout(2, 2, {Pos(L"D4", 0, 0, 1, 1), Pos(L"GHOST", 1, 1, 2, 2)}));
    w->OnOpenMdeviceWnd(L"GHOST", Window(80, L"GHOST", 1, L"RT_SIGNAL.A"));
    const QImage img = w->grab().toImage();
    const QColor blue(45, 80, 108); // the wall manager's cells
    EXPECT_EQ(QColor(img.pixel(20, 160)), blue); // D4's channel 3
    EXPECT_EQ(QColor(img.pixel(205, 185)), blue); // the plain block
    // The block (200, 180)-(400, 330): "GHOST" and "[Signal A]" in the
    // 24-pixel band about its middle line, 243 to 267.
    int above = 0, below = 0, outside = 0;
    // The block's middle line is (180 + 330) / 2 = 255, and two lines of 12 pixels each fill 243
    // to 266. Light pixels above and below 255 prove two separate lines, and none may lie outside
    // the band. The outermost pixels are left out because of the border.
    for (int y = 182; y < 328; ++y)
        for (int x = 202; x < 398; ++x) {
            if (qGray(img.pixel(x, y)) <= 160) // the light text only
                continue;
            if (y < 243 || y >= 267)
                ++outside;
            else
                ++(y < 255 ? above : below);
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(above, 10);
    EXPECT_GT(below, 10);
}

TEST_F(MDeviceForms, OneWindowPerChannel)
{
    struct Case {
        const char *name;
        Form form;
        std::set<unsigned> onThree; // after two windows on channel 3
    } cases[] = {{"wall manager", Form::WallManager(), {31}},
                 {"dialog library", Form::DialogLibrary(), {31}},
                 {"wall view", Form(), {31, 32}}};
    for (const auto &c : cases) {
        auto w = Made(c.form);
        // Two handles are reported for one channel. A form with one window per channel keeps the
        // first in the channel map, while the default form keeps both; the window list holds both
        // in all three forms.
        w->OnOpenMdeviceWnd(L"D4", Window(31, L"D4", 3, L"RT_SIGNAL.A"));
        w->OnOpenMdeviceWnd(L"D4", Window(32, L"D4", 3, L"RT_SIGNAL.B"));
        EXPECT_EQ(w->WindowsByChannel().at(L"D4").at(3), c.onThree) << c.name;
        // The single-handle view gives 31 for the default form too, where the channel holds 31 and
        // 32. Code that needs one handle therefore gets the same answer in each form.
        EXPECT_EQ(w->WindowByChannel().at(L"D4").at(3), 31u) << c.name;
        std::list<std::shared_ptr<TVK_WINDOW>> list;
        w->GetLayoutWindowList(list);
        EXPECT_EQ(list.size(), 2u) << c.name;
        // The first window's close empties the channel, the second stays listed.
        w->OnCloseMDeviceWnd(31);
        EXPECT_FALSE(w->WindowsByChannel().at(L"D4").count(3)) << c.name;
        w->GetLayoutWindowList(list);
        ASSERT_EQ(list.size(), 1u) << c.name;
        EXPECT_EQ(list.front()->handle, 32u) << c.name;
    }
    // The one-per-channel containers in and out.
    auto w = Made(Form::DialogLibrary());
    // One window with two sources on the same channel. A map with one name per channel can keep
    // only one of them, and the later node overwrites the earlier.
    auto two = Window(33, L"D4", 2, L"RT_SIGNAL.A");
    two->spathroad.push_back(two->spathroad.front());
    two->spathroad.back().src.oid = L"RT_SIGNAL.B";
    // Takes the map from device to channel to handle, together with the window records that the
    // handles refer to. It replaces the earlier state, as the second call further down relies on.
    w->InitWindowList(CMDeviceLayoutWnd::ChannelWindow{{L"D4", {{2, 33}, {4, 34}, {1, 35}}}},
                      {two, Window(34, L"D4", 4, L"RT_SIGNAL.B"), Window(35, L"D4", 1, L"RT_SIGNAL.A")});
    EXPECT_EQ(w->WindowsByChannel().at(L"D4").at(2), std::set<unsigned>{33});
    CMDeviceLayoutWnd::ChannelSignal names;
    w->GetMDeviceChannelSignal(L"D4", names);
    // Two sources on channel 2: the second one's name.
    EXPECT_EQ(names, (CMDeviceLayoutWnd::ChannelSignal{{1, L"Signal A"}, {2, L"Signal B"}, {4, L"Signal B"}}));
    names.clear();
    // A null device is accepted and leaves the names empty, so a caller may pass on a failed
    // look-up without testing it first.
    w->GetMDeviceChannelSignal(std::shared_ptr<TVK_RESOURCE>(), names);
    EXPECT_TRUE(names.empty());
    // Channels 4 and 1: channel 1's name first, one bracket.
    w->InitWindowList(CMDeviceLayoutWnd::ChannelWindow{{L"D4", {{4, 34}, {1, 35}}}},
                      {Window(34, L"D4", 4, L"RT_SIGNAL.B"), Window(35, L"D4", 1, L"RT_SIGNAL.A")});
    std::wstring text;
    // The container type selects the one-per-channel form of the call. It joins the names with
    // commas in one bracket, ordered by channel number and not by the order they were given in:
    // channel 1's Signal A precedes channel 4's Signal B.
    w->GetAllSignalsInfo(std::shared_ptr<TVK_RESOURCE>(Device(L"D4", L"LCD", 4)), text, names);
    EXPECT_EQ(text, L"\n[Signal A, Signal B]");
    std::wstring none;
    CMDeviceLayoutWnd::ChannelSignal empty;
    w->GetAllSignalsInfo(std::shared_ptr<TVK_RESOURCE>(Device(L"D1", L"LCD", 1)), none, empty);
    EXPECT_TRUE(none.empty());
}

TEST_F(MDeviceForms, AChannelWithoutAnEntrySelectsNoWindow)
{
    // The channel view of D4 with a window on channel 1 only; the menu on
    // channel 2 (upper right). The wall view falls back on the channel
    // below; one window per channel does not.
    struct Case {
        const char *name;
        Form form;
        unsigned selected;
    } cases[] = {{"dialog library", Form::DialogLibrary(), 0}, {"wall manager", Form::WallManager(), 0},
                 {"wall view", Form(), 51}};
    for (const auto &c : cases) {
        auto w = Made<MenuProbe>(c.form);
        w->OnOpenMdeviceWnd(L"D4", Window(51, L"D4", 1, L"RT_SIGNAL.A"));
        // In the channel view the cells are 200 x 150, so (300, 100) is column 1, row 0, channel
        // 2, which has no window. The default form moves down to channel 1 and its window 51; the
        // other two keep channel 2 and select handle 0.
        QTest::mouseDClick(w.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        ASSERT_TRUE(w->DetailMode()) << c.name;
        w->DoContextMenu(w->mapToGlobal(QPoint(300, 100)));
        EXPECT_EQ(w->SelectedChannel(), c.form.oneWindowPerChannel ? 2 : 1) << c.name;
        EXPECT_EQ(w->SelectedWndId(), c.selected) << c.name;
    }
}

TEST_F(MDeviceForms, DoubleClicksOpenTheChannelViewOrNot)
{
    struct Case {
        const wchar_t *device;
        bool opens;
        int rows, columns;
    } cases[] = {{L"D4", true, 2, 2}, {L"D6", true, 2, 3}, {L"W7", false, 2, 2}, {L"WIRT", false, 2, 2}};
    for (const auto &c : cases) {
        auto w = Made(Form::WallManager(), Layout(2, 2, {Pos(c.device, 0, 0, 1, 1)}));
        // Taken before the double click so that a request for sound would show. A device that
        // neither opens a channel view nor has a single screen must start nothing: W7 has seven
        // channels in one row, and WIRT has no screen count.
        const std::size_t before = master->Requests().size();
        QTest::mouseDClick(w.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        // The rows and columns of D4 equal those of the layout, so for D4 this flag is the real
        // evidence. D6 also changes the grid, to 2 x 3.
        EXPECT_EQ(w->DetailMode(), c.opens) << c.device;
        EXPECT_EQ(w->Grid().rows, c.rows) << c.device;
        EXPECT_EQ(w->Grid().columns, c.columns) << c.device;
        if (!c.opens) {
            // Not single-screen either: no sound is asked for.
            QCoreApplication::processEvents();
            EXPECT_EQ(w->Worker()->Pending(), 0u) << c.device;
            EXPECT_EQ(master->Requests().size(), before) << c.device;
            EXPECT_EQ(w->AudioCtrl(), nullptr) << c.device;
        }
    }
    // A larger layout pushed meanwhile: the channel view and then the old
    // rows stay until the operator returns.
    auto w = Made(Form::WallManager());
    QTest::mouseDClick(w.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    ASSERT_TRUE(w->DetailMode());
    auto larger = Layout(3, 2, {Pos(L"D4", 0, 0, 1, 1)});
    // The pushed layout replaces the resource at once, but the grid on screen belongs to D4's
    // channels and is left alone. The new three rows are applied when the operator returns;
    // applying them earlier would put a layout grid under the channel view.
    w->RefreshMDeviceLayoutRes(larger.get());
    EXPECT_EQ(w->Grid().rows, 2);
    EXPECT_EQ(w->GetMDeviceLayoutResource()->row, 3u);
    QTest::mouseClick(w->ReturnButton(), Qt::LeftButton);
    EXPECT_EQ(w->Grid().rows, 3);
}

TEST_F(MDeviceForms, WhereADropTakesItsChannel)
{
    auto a = Signal(L"RT_SIGNAL.A"), b = Signal(L"RT_SIGNAL.B");
    // Finds out which channel the generated road carries before a drop changes it, instead of
    // writing the value down. It is made for D6 and also used for the cases with D4, so it relies
    // on the road not depending on the device.
    const unsigned road = [&] {
        auto d6 = Device(L"D6", L"LCD", 6);
        std::list<WND_SPATH_NODE> nodes;
        GenNWndRoad({a}, d6.get(), nodes);
        return nodes.empty() ? 0u : nodes.front().dest.channel;
    }();
    // Layout 2 x 2 with D6 on (0, 0) and D4 on (1, 0). In the layout view
    // D4's block is (200, 30)-(400, 180), its channel 3 at (250, 150); in
    // D6's channel view (2 x 3 over 400 x 300) channel 5 lies at (200, 255).
    struct Case {
        const char *name;
        Form form;
        bool channelView;
        int signalCount;
        QPoint point;
        unsigned channel; // 0: the road's own
    } cases[] = {
        {"manager, channel view, one", Form::WallManager(), true, 1, {200, 255}, 5},
        {"manager, channel view, two", Form::WallManager(), true, 2, {200, 255}, 0},
        {"manager, block, one", Form::WallManager(), false, 1, {250, 150}, 0},
        {"library, block, one", Form::DialogLibrary(), false, 1, {250, 150}, 3},
        {"library, block, two", Form::DialogLibrary(), false, 2, {250, 150}, 0},
        {"library, channel view, one", Form::DialogLibrary(), true, 1, {200, 255}, 5},
        {"wall view, block, two", Form(), false, 2, {250, 150}, 3},
    };
    for (const auto &c : cases) {
        // D4's block starts at (200, 30), so (250, 150) is (50, 120) inside it: column 0, row 1 of
        // the 100 x 75 quarters, channel 3. In D6's view the cells are 133 x 150, and (200, 255)
        // is column 1, row 1: 1 * 3 + 1 + 1 = 5.
        auto w = Made(c.form, Layout(2, 2, {Pos(L"D6", 0, 0, 1, 1), Pos(L"D4", 1, 0, 2, 1)}));
        if (c.channelView) {
            QTest::mouseDClick(w.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
            ASSERT_TRUE(w->DetailMode()) << c.name;
        }
        std::vector<std::shared_ptr<TVK_RESOURCE>> sources{a};
        // The number of signals matters by form. The wall manager and the dialog library use the
        // channel under the drop for a single signal, the manager only in the channel view; the
        // default form also does so for two.
        if (c.signalCount == 2)
            sources.push_back(b);
        // Three entries of two windows each come back as one of one.
        std::list<CREATE_WALL_WND_PARAM> out(3);
        for (auto &e : out)
            e.window.resize(2);
        ASSERT_TRUE(w->OpenMDeviceWnd(c.channelView ? L"D6" : L"D4", sources, c.point, out)) << c.name;
        ASSERT_EQ(out.size(), 1u) << c.name;
        ASSERT_EQ(out.front().window.size(), 1u) << c.name;
        const auto &nodes = out.front().window.front().spathroad;
        ASSERT_EQ(nodes.size(), sources.size()) << c.name;
        // Zero in the table means that the drop must leave the road's own channel alone. The check
        // runs over all nodes, so a window with two signals may not have just its first node
        // changed.
        for (const auto &n : nodes)
            EXPECT_EQ(n.dest.channel, c.channel ? c.channel : road) << c.name;
    }
}

TEST_F(MDeviceForms, TheMenusItemsFollowWhatIsUnderTheMouse)
{
    const unsigned grey = ui::MF_GRAYED;
    auto w = Made<MenuProbe>(Form::WallManager());
    // The single window is on channel 2, so the three points show the three situations: no device,
    // a device whose channel is empty, and a channel with a window. Items 13 and 15 depend on the
    // channel, 14 on the device.
    w->OnOpenMdeviceWnd(L"D4", Window(30, L"D4", 2, L"RT_SIGNAL.A"));
    struct Case {
        const char *name;
        QPoint point;
        std::map<int, unsigned> state;
    } cases[] = {
        {"empty cell", {100, 250}, {{13, grey}, {14, grey}, {15, grey}, {16, grey}, {17, grey}, {18, grey}, {10, 0}}},
        {"channel 1 of D4, a window on 2", {50, 60}, {{13, grey}, {15, grey}, {14, 0}, {16, 0}, {10, 0}}},
        {"channel 2 of D4", {150, 60}, {{13, 0}, {15, 0}, {14, 0}, {18, 0}}},
    };
    for (const auto &c : cases) {
        w->DoContextMenu(w->mapToGlobal(c.point));
        // Only the items listed for a case are compared. The exact bits are checked, so an item
        // that is disabled without being grey would fail where grey is expected.
        for (const auto &[id, st] : c.state)
            EXPECT_EQ(w->state[id], st) << c.name << " item " << id;
    }
    // The channel view: view, modify and release disabled but not grey.
    QTest::mouseDClick(w.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    ASSERT_TRUE(w->DetailMode());
    // This point is now channel 1, which has no window. Item 14 stays on because the device has
    // one on channel 2, and viewing, modifying and releasing are blocked as long as the channel
    // view is open.
    w->DoContextMenu(w->mapToGlobal(QPoint(100, 100)));
    for (int id : {16, 17, 18})
        EXPECT_EQ(w->state[id], unsigned(ui::MF_DISABLED)) << id;
    EXPECT_EQ(w->state[14], 0u);
    EXPECT_EQ(w->state[10], 0u);
}

TEST(MDeviceTexts, AModuleLackingAKeyGivesTheEnglishTextOrTheKey)
{
    // The installed look-up never answers for a named module.
    mdevice::SetTextLookup([](const std::wstring &key) { return L"view:" + key; });
    const struct {
        const wchar_t *module, *key, *expected;
    } cases[] = {
        {L"NoSuchLanguageModule", L"IDM_STOP_BLT", L"Close"},
        {L"NoSuchLanguageModule", L"ID_MDEVICEMENU_SIGNAL_PATH", L"Signal path"},
        {L"NoSuchLanguageModule", L"IDS_NO_SUCH_TEXT", L"IDS_NO_SUCH_TEXT"},
        {L"", L"IDM_STOP_BLT", L"view:IDM_STOP_BLT"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mdevice::Text(c.key, c.module), c.expected) << c.key;
    // Removing the look-up clears process-wide state for the tests that follow, and also lets the
    // empty module be checked without one: it then uses the same English texts and the same
    // fallback to the key.
    mdevice::SetTextLookup(nullptr);
    EXPECT_EQ(mdevice::Text(L"IDM_STOP_BLT", L""), L"Close");
    EXPECT_EQ(mdevice::Text(L"IDS_NO_SUCH_TEXT", L""), L"IDS_NO_SUCH_TEXT");
}

TEST_F(MDeviceForms, TextsComeFromTheEmbeddersLanguageModule)
{
    struct Case {
        const wchar_t *module;
        Form form;
    } cases[] = {{L"QCL_DisplayWallMgr", Form::WallManager()}, {L"QCL_CommonTipPlugin", Form::DialogLibrary()}};
    // The wall view's look-up answers for the default form only.
    mdevice::SetTextLookup([](const std::wstring &key) { return L"view:" + key; });
    for (const auto &c : cases) {
        LoadLangDesc(PLEXA_RUNTIME_DIR L"/lang/", c.module);
        auto w = Made(c.form);
        for (const auto &[id, key] : std::vector<std::pair<unsigned, std::wstring>>{
                 {13, L"IDS_STR_CLOSECHANNELSIGNAL"}, {17, L"IDS_STR_MODIFY"}, {10, L"IDS_STR_RELEASELAYOUT"}}) {
            const std::wstring expected = getLangDesc(c.module, key);
            // An empty expected text would make the comparison below pass for a menu without
            // captions, so the module is required to hold the key.
            EXPECT_FALSE(expected.empty()) << key.size();
            EXPECT_EQ(w->RightMenu()->GetMenuString(id, ui::MF_BYCOMMAND), expected) << id;
        }
        EXPECT_EQ(w->CloseButton()->text().toStdWString(), getLangDesc(c.module, L"PULP_CLOSE"));
        EXPECT_EQ(w->ReturnButton()->text().toStdWString(), getLangDesc(c.module, L"IDS_STR_RETURNTOLAYOUT"));
        // Command 11 belongs to the base window's own menu, so it is checked on a base window and
        // not on the derived one made above.
        CMDeviceLayoutWndBase base(nullptr, Layout(1, 1, {}), nullptr, c.form);
        EXPECT_EQ(base.RightMenu()->GetMenuString(11, ui::MF_BYCOMMAND),
                  getLangDesc(c.module, L"IDS_STR_RELEASEMDEVICELAYOUT"));
        EXPECT_FALSE(getLangDesc(c.module, L"IDS_STR_RELEASEMDEVICELAYOUT").empty());
    }
    // The default form names no module and therefore gets its texts from the look-up. Its close
    // button also uses another key, IDM_STOP_BLT instead of PULP_CLOSE.
    auto view = Made(Form());
    EXPECT_EQ(view->RightMenu()->GetMenuString(13, ui::MF_BYCOMMAND), L"view:IDS_STR_CLOSECHANNELSIGNAL");
    EXPECT_EQ(view->CloseButton()->text().toStdWString(), L"view:IDM_STOP_BLT");
}

TEST_F(MDeviceForms, TheModifySheetIsFollowedByTheEmbeddersReread)
{
    std::vector<std::wstring> modified;
    // Replaces the sheet with a hook that returns at once, so OnCommand goes straight on to the
    // step after it. The hook refers to a local vector and is dropped when TearDown resets the
    // prompts.
    mdevice::Prompts::Instance().modifyResource = [&](int, const std::wstring &id) { modified.push_back(id); };
    int rereads = 0;
    Form form = Form::WallManager();
    form.afterModify = [&](CMDeviceLayoutWnd &) { ++rereads; };
    // Runs once with the callback and once with a plain form, for which the null pointer stands.
    // Both open the sheet, so two ids are recorded, but only the first has something to call, so
    // one reread is counted. The missing callback must simply be skipped.
    for (auto *f : {&form, static_cast<Form *>(nullptr)}) {
        auto w = Made<MenuProbe>(f ? *f : Form::WallManager());
        w->DoContextMenu(w->mapToGlobal(QPoint(100, 100))); // D4
        w->OnCommand(17);
    }
    EXPECT_EQ(modified, (std::vector<std::wstring>{L"D4", L"D4"}));
    EXPECT_EQ(rereads, 1);
}

TEST_F(MDeviceForms, SilenceOneMutesAndThreeHidesTheMuteButton)
{
    // The window's style carries sound and silence; the device lists the
    // silence option only in the first case.
    struct Case {
        // Bit 0x400 is sound and 0x800 is silence. The first two rows list the silence option and
        // differ in the silence bit, which decides whether the slider is enabled. The third has
        // sound but no such option: the button is hidden and the slider disabled.
        std::uint32_t style;
        bool listsSilence;
        bool buttonShown, sliderEnabled;
    } cases[] = {{0x400 | 0x800, true, true, false}, {0x400, true, true, true}, {0x400, false, false, false}};
    for (const auto &c : cases) {
        // Two answers shape the result: 0x3005 supplies the window's style and 0x4009 the options
        // the device lists. The case is captured by value because the handler stays installed
        // after this pass of the loop.
        master->SetHandler([c](const fake::Received &r) -> std::optional<std::wstring> {
            if (r.header.code == 0x3005)
                return fake::Reply(0, L"<record><item oid=\"\"><window><item handle=\"50\"><style>" +
                                          std::to_wstring(c.style) + L"</style></item></window></item></record>");
            if (r.header.code == 0x4009)
                return fake::Reply(0, c.listsSilence ? L"<record><item>AudioOutSilence</item></record>"
                                                     : L"<record></record>");
            return fake::Reply(0);
        });
        auto w = Made(Form::WallManager());
        w->OnOpenMdeviceWnd(L"D1", Window(50, L"D1", 1, L"RT_SIGNAL.A"));
        QTest::mouseDClick(w.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 100));
        ASSERT_TRUE(SpinUntil([&] { return w->AudioCtrl() != nullptr; })) << c.style;
        EXPECT_EQ(!w->AudioCtrl()->Button()->isHidden(), c.buttonShown) << c.style;
        EXPECT_EQ(w->AudioCtrl()->Slider()->isEnabled(), c.sliderEnabled) << c.style;
        EXPECT_EQ(w->AudioCtrl()->Spin()->isEnabled(), c.sliderEnabled) << c.style;
    }
}

TEST_F(MDeviceForms, AStyleChangeWithoutTheSilenceBitTouchesTheListedWindowOnly)
{
    auto w = Made(Form::WallManager());
    w->OnOpenMdeviceWnd(L"D4", Window(60, L"D4", 1, L"RT_SIGNAL.A"));
    w->OnOpenMdeviceWnd(L"D4", Window(61, L"D4", 2, L"RT_SIGNAL.B"));
    // Reads the style of a fresh record instead of assuming a number, so the check on the second
    // window holds whatever the default is.
    const std::uint32_t before = Window(0, L"", 0, L"")->style;
    // The mask names bit 0x1 only, yet the whole value 0x5 is stored: the pushed style replaces
    // the old one and is not merged through the mask. The mask serves to decide whether the audio
    // controls are touched.
    w->ProcessMDeviceWndAudioStyleChange(60, 0x5, 0x1);
    std::list<std::shared_ptr<TVK_WINDOW>> list;
    w->GetLayoutWindowList(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front()->style, 0x5u);
    EXPECT_EQ(list.back()->style, before);
    EXPECT_EQ(w->AudioCtrl(), nullptr);
}

} // namespace
