// Walls on a single 620T-family processor and their centralised wall, with
// the real wall view manager in the test host under the offscreen platform:
// which walls count as 620T walls, which canvas is the centralised one, and
// what a window opened on a 620T wall makes the canvas hand the host (the
// drop record the host's tab control raises as EVENT_WALL_DROP_FORWARD) or
// show. The client core is logged in to the fake master on 127.0.0.1.
#include "WallTestSupport.h"

#include "../ViewWallMgr.h"
#include "../canvas/CanvasPrompts.h"
#include "host/WallViewTestHost.h"

#include <QCL_PlexaExplorerHelper/DragPayload.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QSV_CommonHelper/Constants.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

using namespace walltest;
using namespace wallview;
namespace fs = std::filesystem;

namespace {

// What one forwarded drop record said.
struct Forward {
    std::wstring wallId;
    int row = -1, column = -1, windowType = 0;
    TVK_RECT rect;
};

class CentralWall : public WallFixture {
protected:
    void SetUp() override
    {
        WallFixture::SetUp();
        processors = new ListAgent(RT_PROCESSOR); // owned by the store once registered
        AddProcessor(L"RT_PROCESSOR.t", MORAVIK_ORV620T_MODEL, 1, 2);
        AddProcessor(L"RT_PROCESSOR.o", MORAVIK_ORV600_MODEL, 1, 2);
        RegisterLocalResourceAgent(processors);
        CanvasPrompts::Instance().SetMessageBox(
            [this](QWidget *, const std::wstring &text, const std::wstring &caption, unsigned) {
                shown.push_back(caption + L": " + text);
                return 0;
            });
        RegisterMonitorEvent(&EVENT_WALL_DROP_FORWARD, nullptr, &CentralWall::OnForward, this);
        char pattern[] = "/tmp/wallview-central-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        view = std::make_unique<WallViewTestHost>();
    }
    void TearDown() override
    {
        if (started)
            CViewWallMgr::GetInstance().Stop();
        view.reset();
        RemoveMonitorEvent(&EVENT_WALL_DROP_FORWARD, &CentralWall::OnForward);
        CanvasPrompts::Instance().SetMessageBox({});
        fs::remove_all(folder);
        WallFixture::TearDown();
    }
    static void OnForward(MONITOR_EVENT *e, void *context)
    {
        auto *self = static_cast<CentralWall *>(context);
        const auto *record = e && e->in ? static_cast<const EXPLORER_HEAP_RECORD *>(e->in) : nullptr;
        const auto *info = dynamic_cast<const DISPALYWALLDROPINFO *>(record);
        if (!self || !info)
            return;
        Forward f;
        f.wallId = info->wall ? info->wall->oid : L"";
        f.row = info->row;
        f.column = info->column;
        f.windowType = info->windowType;
        f.rect = info->rect;
        std::lock_guard<std::mutex> g(self->lock);
        self->forwards.push_back(f);
    }
    // A text of the wall view as the canvas shows it: its language file's,
    // else the built-in English one.
    static std::wstring Text(const std::wstring &key, const std::wstring &fallback)
    {
        const std::wstring &t = CViewWallMgr::GetInstance().Text(key);
        return t.empty() ? fallback : t;
    }
    std::vector<Forward> Forwards()
    {
        std::lock_guard<std::mutex> g(lock);
        return forwards;
    }
    void AddProcessor(const std::wstring &id, const std::wstring &model, int rows, int columns)
    {
        auto p = std::make_shared<BASE_PROCESSOR_RESOURCE>();
        p->oid = id;
        p->type = RT_PROCESSOR;
        p->model = model;
        p->row = static_cast<std::uint32_t>(rows);
        p->column = static_cast<std::uint32_t>(columns);
        std::lock_guard<std::mutex> g(processors->lock);
        processors->records.push_back(p);
    }
    // A wall of one row of two units on the given processors.
    std::shared_ptr<WALL_RESOURCE> Wall(const std::wstring &id, const std::wstring &name,
                                        const std::vector<std::wstring> &processorIds, bool add = true)
    {
        auto w = MakeWall(id, name, 1, 2);
        for (const auto &p : processorIds) {
            WALL_PROCESSOR link;
            link.oid = p;
            w->pro.push_back(link);
        }
        if (add)
            AddWall(w);
        return w;
    }
    // The wall view in the test host with every wall of the store open.
    void StartView(std::size_t tabs)
    {
        CViewWallMgr &mgr = CViewWallMgr::GetInstance();
        mgr.SetDataFolderForTest(folder);
        view->resize(1000, 620);
        view->show();
        info.mainWnd = view.get();
        mgr.Start(&info);
        started = true;
        mgr.OnMainWndCreate();
        ASSERT_TRUE(SpinUntil([&] { return view->TabCount() == static_cast<int>(tabs); }));
        for (const auto &id : mgr.OpenWallIds()) {
            CTVKWall *c = mgr.Canvas(id);
            ASSERT_NE(c, nullptr);
            ASSERT_TRUE(SpinUntil([&] { return c->WindowsLoaded(); }));
        }
    }
    CTVKWall *CanvasOf(const std::wstring &id) { return CViewWallMgr::GetInstance().Canvas(id); }
    // Whatever the canvas posted to the tab control before this call has
    // been delivered once it returns true.
    bool FlushTabs()
    {
        bool flushed = false;
        QMetaObject::invokeMethod(view->Tabs(), [&] { flushed = true; }, Qt::QueuedConnection);
        return SpinUntil([&] { return flushed; });
    }
    void OpenOn(CTVKWall &canvas, std::vector<std::shared_ptr<TVK_WINDOW>> opened)
    {
        TVKMSG_LIST items;
        for (auto &w : opened)
            items.push_back(Opened(canvas.WallId(), w));
        Push(canvas, WM_WNDS_OPENED, std::move(items));
    }

    ListAgent *processors = nullptr;
    std::mutex lock;
    std::vector<Forward> forwards;
    std::vector<std::wstring> shown;
    fs::path folder;
    std::unique_ptr<WallViewTestHost> view;
    EXPLORER_HOST_INFO info;
    bool started = false;
};

TEST_F(CentralWall, OnlyAWallOfOneProcessorOfThe620TFamilyIsA620TWall)
{
    AddProcessor(L"RT_PROCESSOR.stelk", MORAVIK_STELK5000_MODEL, 1, 2);
    AddProcessor(L"RT_PROCESSOR.lower", L"orv 620t", 1, 2);
    const struct {
        std::vector<std::wstring> processors;
        bool expected;
    } cases[] = {
        {{L"RT_PROCESSOR.t"}, true},
        {{L"RT_PROCESSOR.lower"}, true}, // the model in any case
        {{L"RT_PROCESSOR.stelk"}, true}, // a model of every family
        {{L"RT_PROCESSOR.o"}, false},
        {{L"RT_PROCESSOR.t", L"RT_PROCESSOR.o"}, false},
        {{L"RT_PROCESSOR.t", L"RT_PROCESSOR.t"}, false},
        {{L"RT_PROCESSOR.unknown"}, false}, // not in the store
        {{}, false},
    };
    for (const auto &c : cases) {
        auto w = Wall(L"RT_WALL.x", L"X", c.processors, false);
        EXPECT_EQ(CTVKWall::IsOrv620TWall(w.get()), c.expected) << c.processors.size();
    }
    EXPECT_FALSE(CTVKWall::IsOrv620TWall(nullptr));
}

TEST_F(CentralWall, TheCentralisedWallIsTheFirstOpenWallOfTheStoreNotOnA620T)
{
    Wall(L"RT_WALL.a", L"On 620T", {L"RT_PROCESSOR.t"});
    Wall(L"RT_WALL.b", L"Plain one", {L"RT_PROCESSOR.o"});
    Wall(L"RT_WALL.c", L"Plain two", {L"RT_PROCESSOR.o"});
    ASSERT_NO_FATAL_FAILURE(StartView(3));
    CViewWallMgr &mgr = CViewWallMgr::GetInstance();
    EXPECT_TRUE(CanvasOf(L"RT_WALL.a")->NeedsCentralWall());
    EXPECT_FALSE(CanvasOf(L"RT_WALL.b")->NeedsCentralWall());
    EXPECT_EQ(mgr.GetFirstWallCanvas(), CanvasOf(L"RT_WALL.b"));
    mgr.CloseWall(L"RT_WALL.b");
    EXPECT_EQ(mgr.GetFirstWallCanvas(), CanvasOf(L"RT_WALL.c"));
    mgr.CloseWall(L"RT_WALL.c");
    EXPECT_EQ(mgr.GetFirstWallCanvas(), nullptr); // the 620T wall alone
}

TEST_F(CentralWall, AWindowOpenedOnA620TWallHasTheSignalOpenedAtTheCentralisedWallsFirstCell)
{
    Wall(L"RT_WALL.a", L"On 620T", {L"RT_PROCESSOR.t"});
    Wall(L"RT_WALL.b", L"Central", {L"RT_PROCESSOR.o"});
    ASSERT_NO_FATAL_FAILURE(StartView(2));
    CTVKWall *t = CanvasOf(L"RT_WALL.a");
    ASSERT_NE(t, nullptr);
    // Two windows in one push: one forward for the batch.
    OpenOn(*t, {MakeWindow(5, WT_DSP, 0, 0, 1920, 1080), MakeWindow(6, WT_DSP, 1920, 0, 1920, 1080)});
    ASSERT_TRUE(SpinUntil([&] { return !Forwards().empty(); }));
    ASSERT_TRUE(FlushTabs());
    const auto got = Forwards();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].wallId, L"RT_WALL.b");
    EXPECT_EQ(got[0].windowType, WT_DSP);
    EXPECT_EQ(got[0].row, 0);
    EXPECT_EQ(got[0].column, 0);
    // The administrator may operate both units: the largest block is the wall.
    EXPECT_EQ(got[0].rect.left, 0);
    EXPECT_EQ(got[0].rect.top, 0);
    EXPECT_EQ(got[0].rect.width, 3840u);
    EXPECT_EQ(got[0].rect.height, 1080u);
    // The windows are on the 620T wall all the same; the processor of the
    // centralised wall fills it, so nothing was shown.
    EXPECT_NE(t->FindWnd(5), nullptr);
    EXPECT_NE(t->FindWnd(6), nullptr);
    EXPECT_TRUE(shown.empty());
}

TEST_F(CentralWall, ACentralisedWallShowingADistSignalNeedsNoForward)
{
    auto dist = MakeSignal(L"RT_SIGNAL.dist", L"Distributor");
    dist->model = L"ORV 620T@$dist";
    {
        std::lock_guard<std::mutex> g(signalAgent->lock);
        signalAgent->records.push_back(dist);
    }
    AddSignal(L"RT_SIGNAL.cam", L"Camera");
    Wall(L"RT_WALL.a", L"On 620T", {L"RT_PROCESSOR.t"});
    Wall(L"RT_WALL.b", L"Central", {L"RT_PROCESSOR.o"});
    windows.byWall[L"RT_WALL.b"] = {MakeWindow(1, WT_DSP, 0, 0, 1920, 1080, L"RT_SIGNAL.cam")};
    ASSERT_NO_FATAL_FAILURE(StartView(2));
    CTVKWall *t = CanvasOf(L"RT_WALL.a");
    CTVKWall *central = CanvasOf(L"RT_WALL.b");
    ASSERT_TRUE(t && central);
    // A window of another signal there: still forwarded.
    OpenOn(*t, {MakeWindow(5, WT_DSP, 0, 0, 1920, 1080)});
    ASSERT_TRUE(SpinUntil([&] { return Forwards().size() == 1; }));
    // The distributor's window opens on the centralised wall: no more.
    OpenOn(*central, {MakeWindow(2, WT_DSP, 1920, 0, 1920, 1080, L"RT_SIGNAL.dist")});
    OpenOn(*t, {MakeWindow(6, WT_DSP, 1920, 0, 1920, 1080)});
    ASSERT_TRUE(FlushTabs());
    EXPECT_EQ(Forwards().size(), 1u);
    EXPECT_NE(t->FindWnd(6), nullptr);
}

TEST_F(CentralWall, WithoutACentralisedWallTheOperatorIsToldAndTheWindowStillShows)
{
    Wall(L"RT_WALL.a", L"On 620T", {L"RT_PROCESSOR.t"});
    ASSERT_NO_FATAL_FAILURE(StartView(1));
    CTVKWall *t = CanvasOf(L"RT_WALL.a");
    ASSERT_NE(t, nullptr);
    OpenOn(*t, {MakeWindow(5, WT_DSP, 0, 0, 1920, 1080)});
    ASSERT_TRUE(FlushTabs());
    EXPECT_TRUE(Forwards().empty());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], Text(L"IDS_STR_INFORMATION", L"Information") + L": " +
                            Text(L"IDS_STR_NEED_CENT_WALL", L"Windows of this wall need a centralised wall: open a "
                                                            L"wall driven by another processor."));
    EXPECT_NE(t->FindWnd(5), nullptr);
}

// Walls the master could not list open no tab and are no "no wall": the
// operator is told why once the view is up, and the centralised wall is
// then unknown, with the read's failure, rather than none.
TEST_F(CentralWall, WallsThatCannotBeReadAreToldAndAreNoCentralWall)
{
    Wall(L"RT_WALL.a", L"On 620T", {L"RT_PROCESSOR.t"});
    const std::uint64_t failed = (std::uint64_t(0x10001) << 32) | 0x25;
    {
        std::lock_guard<std::mutex> g(walls->lock);
        walls->typeStatus = failed;
    }
    CViewWallMgr &mgr = CViewWallMgr::GetInstance();
    mgr.SetDataFolderForTest(folder);
    view->resize(1000, 620);
    view->show();
    info.mainWnd = view.get();
    mgr.Start(&info);
    started = true;
    mgr.OnMainWndCreate();
    ASSERT_TRUE(SpinUntil([&] { return !shown.empty(); }));
    EXPECT_EQ(shown, std::vector<std::wstring>{Text(L"IDS_STR_INFORMATION", L"Information") + L": " +
                                               ReadFailureText(Text(L"IDS_STR_UNREAD_WALL",
                                                                    L"The walls could not be read from the master: %s"),
                                                               failed)});
    EXPECT_EQ(shown.front().find(L"The walls could not be read from the master: "),
              Text(L"IDS_STR_INFORMATION", L"Information").size() + 2);
    EXPECT_EQ(view->TabCount(), 0);
    std::uint64_t unread = 0;
    EXPECT_EQ(mgr.GetFirstWallCanvas(&unread), nullptr);
    EXPECT_EQ(unread, failed);
}

// An operator of some walls whose wall right the master could not read
// opens no tab and is told why, with the read's status, instead of a view
// without walls as if he had none; read, his wall opens.
TEST_F(CentralWall, AWallRightThatCannotBeReadOpensNoTabAndIsTold)
{
    Wall(L"RT_WALL.a", L"On 620T", {L"RT_PROCESSOR.t"});
    LoginAs(L"RT_USER.op");
    auto user = std::make_shared<USER_RESOURCE>();
    user->oid = L"RT_USER.op";
    user->type = RT_USER;
    user->name = L"user"; // the login's name
    user->walloption = 1;
    auto right = std::make_shared<WALL_RIGHT>();
    right->type = RT_WALL;
    WALL_AREA whole;
    whole.wallid = L"RT_WALL.a";
    whole.endcol = 1;
    right->areas.push_back(whole);
    const std::uint64_t failed = (std::uint64_t(0x10001) << 32) | 0x25;
    {
        std::lock_guard<std::mutex> g(users->lock);
        users->records.push_back(user);
    }
    {
        std::lock_guard<std::mutex> g(walls->lock);
        walls->rights[user->oid] = right;
        walls->rightStatus = failed;
    }
    CViewWallMgr &mgr = CViewWallMgr::GetInstance();
    mgr.SetDataFolderForTest(folder);
    view->resize(1000, 620);
    view->show();
    info.mainWnd = view.get();
    mgr.Start(&info);
    started = true;
    mgr.OnMainWndCreate();
    ASSERT_TRUE(SpinUntil([&] { return !shown.empty(); }));
    EXPECT_EQ(shown, std::vector<std::wstring>{
                         Text(L"IDS_STR_INFORMATION", L"Information") + L": " +
                         ReadFailureText(Text(L"IDS_STR_UNREAD_WALLRIGHT",
                                              L"Your rights on the walls could not be read from the master: %s"),
                                         failed)});
    EXPECT_NE(shown.front().find(L"Your rights on the walls could not be read from the master: "), std::wstring::npos);
    EXPECT_EQ(view->TabCount(), 0);
    EXPECT_FALSE(mgr.MayShow(L"RT_WALL.a")) << "no wall shown on a guess";
    {
        std::lock_guard<std::mutex> g(walls->lock);
        walls->rightStatus = 0;
    }
    EXPECT_TRUE(mgr.MayShow(L"RT_WALL.a"));
}

TEST_F(CentralWall, ACentralisedWallItsProcessorDoesNotFillIsNamedAndStillGetsTheSignal)
{
    AddProcessor(L"RT_PROCESSOR.small", MORAVIK_ORV600_MODEL, 1, 1);
    Wall(L"RT_WALL.a", L"On 620T", {L"RT_PROCESSOR.t"});
    Wall(L"RT_WALL.b", L"Hall", {L"RT_PROCESSOR.small"});
    ASSERT_NO_FATAL_FAILURE(StartView(2));
    CTVKWall *t = CanvasOf(L"RT_WALL.a");
    ASSERT_NE(t, nullptr);
    OpenOn(*t, {MakeWindow(5, WT_DSP, 0, 0, 1920, 1080)});
    ASSERT_TRUE(SpinUntil([&] { return Forwards().size() == 1; }));
    EXPECT_EQ(Forwards()[0].wallId, L"RT_WALL.b");
    ASSERT_EQ(shown.size(), 1u);
    std::wstring named = Text(L"IDS_STR_CONTAINER_NOT_FULL", L"The processor's outputs do not fill the wall %s.");
    named.replace(named.find(L"%s"), 2, L"Hall");
    EXPECT_EQ(shown[0], Text(L"IDS_STR_INFORMATION", L"Information") + L": " + named);
}

TEST_F(CentralWall, WindowsOnOtherWallsAndOnAWallNoLongerOnA620TForwardNothing)
{
    Wall(L"RT_WALL.a", L"On 620T", {L"RT_PROCESSOR.t"});
    Wall(L"RT_WALL.b", L"Central", {L"RT_PROCESSOR.o"});
    ASSERT_NO_FATAL_FAILURE(StartView(2));
    CTVKWall *t = CanvasOf(L"RT_WALL.a");
    CTVKWall *central = CanvasOf(L"RT_WALL.b");
    ASSERT_TRUE(t && central);
    OpenOn(*central, {MakeWindow(1, WT_DSP, 0, 0, 1920, 1080)});
    // The 620T wall moves to the other processor: its settings are read again.
    auto moved = Wall(L"RT_WALL.a", L"On 620T", {L"RT_PROCESSOR.o"}, false);
    {
        std::lock_guard<std::mutex> g(walls->lock);
        walls->records.remove_if([&](const TVK_RESOURCE_PTR &r) { return r->oid == moved->oid; });
        walls->records.push_back(moved);
    }
    const int before = t->Deliveries(WM_WALL_MODIFIED);
    PushResource(MESSAGE_MODIFY_RESOURCE, EVENT_RESOURCE_MODIFIED, moved);
    ASSERT_TRUE(SpinUntil([&] { return t->Deliveries(WM_WALL_MODIFIED) == before + 1; }));
    EXPECT_FALSE(t->NeedsCentralWall());
    OpenOn(*t, {MakeWindow(5, WT_DSP, 0, 0, 1920, 1080)});
    ASSERT_TRUE(FlushTabs());
    EXPECT_TRUE(Forwards().empty());
    EXPECT_TRUE(shown.empty());
}

} // namespace
