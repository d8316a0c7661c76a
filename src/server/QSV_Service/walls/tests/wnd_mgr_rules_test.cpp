// The window manager's off-line notes and restore selection, the selection
// of multi-device windows a mode closes, the end of a preview on one
// processor with the stream proxies registered again, the linked-signal URL
// windows of the placement and the encoder-master signals the resource
// manager hands out.
#include "wall_env.h"
#include "mdevice_wall.h"
#include "wall_mode.h"
#include "wall_rules.h"
#include "path_finder.h"

#include <QSV_CommonHelper/Constants.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <shared_mutex>

using namespace qsv;
using namespace walltest;

namespace {

std::vector<uint32_t> Ids(const WndList &list)
{
    std::vector<uint32_t> out;
    for (const auto &w : list)
        out.push_back(w->handle);
    return out;
}

std::vector<uint32_t> Order(const CWallWndMgr &m)
{
    std::vector<uint32_t> out;
    for (const auto &w : m.Windows())
        out.push_back(w->handle);
    return out;
}

WND_SPATH_NODE Node(const std::wstring &srcId, int32_t srcOutput, const std::wstring &destId, int32_t destType,
                    uint32_t destChannel = 0, int32_t destOutput = 0)
{
    WND_SPATH_NODE n;
    n.src.oid = srcId;
    n.src.type = RT_SIGNAL;
    n.src.channeloutput = srcOutput;
    n.dest.oid = destId;
    n.dest.type = destType;
    n.dest.channel = destChannel;
    n.dest.channeloutput = destOutput;
    return n;
}

// ---- off-line notes -------------------------------------------------------------------

TEST(OfflineNotes, AWindowReturnsWhenItsLastSourceIsBackInItsFormerOrder)
{
    CWallWndMgr m;
    std::unique_lock lock(m.Lock());
    for (uint32_t id : {1u, 2u, 3u})
        m.AddWnd(Window(id, WT_DSP, {0, 0, 100, 100}));
    auto all = [](const INNER_TVK_WINDOW &) { return true; };
    auto none = [](const INNER_TVK_WINDOW &) { return false; };
    auto only = [](uint32_t id) { return [id](const INNER_TVK_WINDOW &w) { return w.handle == id; }; };
    m.MarkOffline(all, L"P|P1");
    m.MarkOffline(only(2), L"B|board");
    EXPECT_EQ(m.OfflineSources(2), (std::set<std::wstring>{L"B|board", L"P|P1"}));
    EXPECT_TRUE(m.OfflineSources(9).empty());

    // The processor is back: 1 and 3 return in order; 2 waits for its board.
    WndList back = m.TakeWndsToRestore(none, L"P|P1");
    EXPECT_EQ(Ids(back), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(Order(m), std::vector<uint32_t>{2});
    EXPECT_EQ(m.OfflineSources(2), std::set<std::wstring>{L"B|board"});

    // A window the test accepts returns even without a note; an unnoted
    // window the test refuses stays.
    m.AddWnd(Window(4, WT_DSP, {0, 0, 100, 100}));
    back = m.TakeWndsToRestore(only(4), L"P|P1");
    EXPECT_EQ(Ids(back), std::vector<uint32_t>{4});
    back = m.TakeWndsToRestore(none, L"B|board");
    EXPECT_EQ(Ids(back), std::vector<uint32_t>{2});
    EXPECT_EQ(m.Count(), 0u);
}

TEST(OfflineNotes, ARelinkDropsOnlyTheProcessorsNote)
{
    CWallWndMgr m;
    std::unique_lock lock(m.Lock());
    m.AddWnds({Window(1, WT_DSP, {}), Window(2, WT_DSP, {})});
    m.MarkOffline([](const INNER_TVK_WINDOW &) { return true; }, OfflineProcessorKey(L"P1"));
    m.MarkOffline([](const INNER_TVK_WINDOW &w) { return w.handle == 2; }, OfflineProcessorKey(L"P2"));
    m.ClearProcessorOffline(L"P1");
    EXPECT_TRUE(m.OfflineSources(1).empty());
    EXPECT_EQ(m.OfflineSources(2), std::set<std::wstring>{L"P|P2"});
    EXPECT_EQ(m.Count(), 2u) << "a relink restores nothing";
}

// Notes belong to the window, not to its id: a window closed while its
// source was off line leaves nothing to a later window with the same id.
TEST(OfflineNotes, AClosedWindowsNotesDoNotPassToALaterWindowWithItsId)
{
    CWallWndMgr m;
    std::unique_lock lock(m.Lock());
    m.AddWnd(Window(7, WT_DSP, {}));
    m.MarkOffline([](const INNER_TVK_WINDOW &) { return true; }, L"B|board");
    m.MarkOffline([](const INNER_TVK_WINDOW &) { return true; }, L"I|P1|3");
    ASSERT_TRUE(m.RemoveWnd(7)); // closed; dropped by its holders
    auto later = Window(7, WT_DSP, {});
    m.AddWnd(later);
    EXPECT_TRUE(m.OfflineSources(7).empty());
    // The board returns: the new window was never noted, so it stays shown.
    EXPECT_TRUE(m.TakeWndsToRestore([](const INNER_TVK_WINDOW &) { return false; }, L"B|board").empty());
    EXPECT_EQ(Order(m), std::vector<uint32_t>{7});
}

// A window out of the list for a while (a move, the top of the stacking
// order) keeps its notes.
TEST(OfflineNotes, AWindowKeepsItsNotesWhileItIsRaised)
{
    CWallWndMgr m;
    std::unique_lock lock(m.Lock());
    m.AddWnds({Window(1, WT_DSP, {}), Window(2, WT_DSP, {})});
    m.MarkOffline([](const INNER_TVK_WINDOW &w) { return w.handle == 1; }, L"B|board");
    ASSERT_TRUE(m.BringToTop(1));
    EXPECT_EQ(m.OfflineSources(1), std::set<std::wstring>{L"B|board"});
}

// ---- multi-device windows a mode closes --------------------------------------------------

TEST(ModeMDeviceClose, WindowsBySourceKind)
{
    CWallWndMgr m;
    auto wnd = [&](uint32_t id, int32_t srcOutput, int32_t destType, bool preview = false, bool road = true) {
        auto w = Window(id, WT_MDEVICE, {});
        if (road)
            w->spathroad = {Node(L"S0", 3, L"first", RT_MDEVICE), Node(L"S" + std::to_wstring(id), srcOutput,
                                                                      L"D" + std::to_wstring(id), destType)};
        w->ModePreviewWinType = preview;
        m.AddWnd(w);
    };
    wnd(1, 19, RT_MDEVICE);        // sound
    wnd(2, 3, RT_MDEVICE);         // picture
    wnd(3, 3, RT_PREVIEW);         // picture on a preview device
    wnd(4, 19, RT_PREVIEW);        // sound on a preview device
    wnd(5, 3, RT_MDEVICE, true);   // a mode preview's
    wnd(6, 19, RT_MDEVICE, false, false); // no road
    const std::set<uint32_t> all{0xFFFFFFFFu}, some{3, 7}, none;
    struct Case {
        const char *name;
        const std::set<uint32_t> &video, &audio;
        bool previewOnly;
        std::set<uint32_t> taken;
    };
    const std::vector<Case> cases = {
        {"nothing named", none, none, false, {5}},
        {"all sound", none, all, false, {1, 4, 5}},
        {"all pictures", all, none, false, {2, 5}},
        {"both", all, all, false, {1, 2, 4, 5}},
        {"lists without -1", some, some, false, {5}},
        {"preview only", all, all, true, {5}},
    };
    std::shared_lock lock(m.Lock());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::set<uint32_t> out;
        m.SelectWndsBySourceKind(c.video, c.audio, out, c.previewOnly);
        EXPECT_EQ(out, c.taken);
    }
}

// A mode naming -1 in its audio close list closes the multi-device windows
// that carry sound, and the preview windows; the others stay.
TEST(ModeMDeviceClose, AModeClosesTheMultiDeviceWindowsItNames)
{
    WallFixture fx;
    CMDeviceWall mdev(fx.res.get(), fx.walls.get());
    auto wnd = [&](uint32_t id, int32_t srcOutput, bool preview = false) {
        auto w = Window(id, WT_MDEVICE, {0, 0, 640, 480});
        w->spathroad = {Node(L"S" + std::to_wstring(id), srcOutput, L"OUT" + std::to_wstring(id), RT_MDEVICE, 1)};
        w->ModePreviewWinType = preview;
        return w;
    };
    {
        std::unique_lock lock(mdev.WndMgr().Lock());
        mdev.WndMgr().AddWnds({wnd(1, 19), wnd(2, 3), wnd(3, 3, true)});
    }
    INNER_ONLINE_USER_RESOURCE user{1};
    MODE_WINDOW_SET set;
    set.ModeMDeviceAudioClose = {0xFFFFFFFFu};
    std::list<WndOpResultTreePtr> closed;
    EXPECT_EQ(CloseModeMDeviceWnds(user, set, false, closed, &mdev), MakeMasterResult(0));
    std::vector<uint32_t> left, answered;
    for (const auto &w : mdev.WndMgr().Windows())
        left.push_back(w->handle);
    for (const auto &r : closed)
        answered.push_back(r->handle);
    EXPECT_EQ(left, std::vector<uint32_t>{2});
    std::sort(answered.begin(), answered.end());
    EXPECT_EQ(answered, (std::vector<uint32_t>{1, 3}));

    // Nothing named and no preview window: nothing happens.
    closed.clear();
    EXPECT_EQ(CloseModeMDeviceWnds(user, MODE_WINDOW_SET{}, false, closed, &mdev), MakeMasterResult(0));
    EXPECT_TRUE(closed.empty());
    EXPECT_EQ(mdev.WndMgr().Count(), 1u);
}

// ---- the end of a preview on one processor -----------------------------------------------

TEST(PreviewEnd, ThePreviewWindowsOnTheDeviceBecomeOrdinary)
{
    CWallWndMgr m;
    auto on = [](uint32_t id, const wchar_t *device, bool preview) {
        auto w = Window(id, WT_DSP, {});
        w->spathroad = {Node(L"S", 3, device, RT_PROCESSOR)};
        w->ModePreviewWinType = preview;
        return w;
    };
    m.AddWnds({on(1, L"P1", true), on(2, L"P1", false), on(3, L"P2", true), on(4, L"P1", true)});
    std::vector<uint32_t> registered;
    WndList out;
    {
        std::unique_lock lock(m.Lock());
        m.EndPreviewOnDevice(L"P1", [&](INNER_TVK_WINDOW &w) { registered.push_back(w.handle); }, out);
    }
    EXPECT_EQ(Ids(out), (std::vector<uint32_t>{1, 4}));
    EXPECT_EQ(registered, (std::vector<uint32_t>{1, 4}));
    EXPECT_FALSE(m.FindWnd(1)->ModePreviewWinType);
    EXPECT_TRUE(m.FindWnd(3)->ModePreviewWinType) << "another processor's preview stays";
    EXPECT_EQ(m.Count(), 4u);
}

std::shared_ptr<SIGNAL_RESOURCE> Signal(const std::wstring &id, const std::wstring &model, int32_t output,
                                        StringMap extra = {})
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->oid = id;
    s->type = RT_SIGNAL;
    s->name = L"signal " + id;
    s->model = model;
    s->output = output;
    s->extra = std::move(extra);
    return s;
}

// The decoder input of an IP-video window takes its stream through the
// signal's proxy server: registered with the path finder for the device
// part of the input's id and its channel.
TEST(StreamProxy, AnIpVideoWindowRegistersItsSignalsProxy)
{
    WallFixture fx;
    fx.Add({Signal(L"CAM", L"$RTSP-Live555", 3, {{L"proxyserver", L"10.1.1.9:554"}}),
            Signal(L"BARE", L"$RTSP-Live555", 129), Signal(L"OTHER", L"$RTSP-Live555", 129)});
    auto wall = fx.Build(Wall(L"W", 1, 1));
    CSPathFinder &finder = CSPathFinder::GetInstance();
    auto wnd = Window(1, WT_DNP, {});
    wnd->spathroad = {Node(L"X", 0, L"M1", RT_MATRIX, 1, 3), Node(L"CAM", 3, L"1-2|PX1", RT_PROCESSOR, 0x0201, 3)};
    EXPECT_TRUE(wall->SetIpVideoProxy(*wnd));
    std::wstring signal, proxy;
    ASSERT_TRUE(finder.IpVideoProxy(L"PX1", 0x0201, signal, proxy));
    EXPECT_EQ(signal, L"CAM");
    EXPECT_EQ(proxy, L"10.1.1.9:554");

    // No "proxyserver": registered empty. A decollator input counts too.
    wnd->spathroad = {Node(L"BARE", 129, L"PX2", RT_PROCNDECOLLATOR, 5, 129)};
    EXPECT_TRUE(wall->SetIpVideoProxy(*wnd));
    ASSERT_TRUE(finder.IpVideoProxy(L"PX2", 5, signal, proxy));
    EXPECT_EQ(proxy, L"");

    // The signal's output differs from the input's, the input is no
    // IP-video one, or the signal is unknown: nothing registered.
    for (auto road : {Node(L"OTHER", 3, L"PX3", RT_PROCESSOR, 1, 3), Node(L"CAM", 3, L"PX3", RT_PROCESSOR, 1, 21),
                      Node(L"GONE", 3, L"PX3", RT_PROCESSOR, 1, 3)}) {
        wnd->spathroad = {road};
        EXPECT_FALSE(wall->SetIpVideoProxy(*wnd));
        EXPECT_FALSE(finder.IpVideoProxy(L"PX3", 1, signal, proxy));
    }
    EXPECT_TRUE(ResultFailed(finder.SetIpVideoProxy(L"CAM", L"", 1, L"x"))) << "no device";
}

// A kept preview ends processor by processor: only on the system the wall
// uses on the processor, each window registering its stream proxy again.
TEST(PreviewEnd, AWallEndsThePreviewOnTheSystemItUsesAndRegistersTheProxies)
{
    WallFixture fx;
    fx.Add({Processor(L"PV", L"Moravik Pyrn", 1, 1),
            Signal(L"PCAM", L"$RTSP-Live555", 3, {{L"proxyserver", L"10.9.9.9"}})});
    auto record = Wall(L"W", 1, 1);
    auto entry = ProEntry(L"PV", {0, 0}, {0, 0});
    entry.strsysid = L"1";
    record->pro = {entry};
    auto wall = fx.Build(record);
    auto w = Window(1, WT_DNP, {0, 0, 100, 100});
    w->spathroad = {Node(L"PCAM", 3, L"PV", RT_PROCESSOR, 0x0307, 3)};
    w->ModePreviewWinType = true;
    std::shared_lock wallLock(wall->Lock());
    std::unique_lock lock(wall->WndMgr().Lock());
    wall->WndMgr().AddWnd(w);
    WndList out;
    wall->EndPreviewOnDevice(L"PV", L"2", out);
    EXPECT_TRUE(out.empty()) << "a system the wall does not use";
    EXPECT_TRUE(w->ModePreviewWinType);
    wall->EndPreviewOnDevice(L"PV", L"1", out);
    EXPECT_EQ(Ids(out), std::vector<uint32_t>{1});
    EXPECT_FALSE(w->ModePreviewWinType);
    std::wstring signal, proxy;
    ASSERT_TRUE(CSPathFinder::GetInstance().IpVideoProxy(L"PV", 0x0307, signal, proxy));
    EXPECT_EQ(proxy, L"10.9.9.9");
}

// ---- linked-signal URL windows of the placement ---------------------------------------

class BreloPlacement : public ::testing::Test, public WallFixture {
protected:
    void SetUp() override
    {
        // P0 (Pyrn) shows signal, network and linked-application windows on both cells.
        Add({Processor(L"P0", L"Moravik Pyrn", 1, 2),
             Signal(L"URL", MORAVIK_BRELO_MONTAGE_MODEL, 3, {{L"url", L"http://10.0.0.7/view"}, {L"k", L"v"}}),
             Signal(L"NOURL", MORAVIK_BRELO_MONTAGE_MODEL, 3), Signal(L"CAM", L"$RTSP-Live555", 3)});
        auto w = Wall(L"W", 1, 2);
        w->pro = {ProEntry(L"P0", {0, 0}, {1, 0})};
        wall = Build(w);
    }
    std::shared_ptr<CWall> wall;
};

TEST_F(BreloPlacement, ASingleUrlSignalShowsAsALinkedApplication)
{
    struct Case {
        const char *name;
        std::wstring signal;
        int32_t type;
        bool autoChoice;
        int32_t typeAfter;
        bool rewritten;
    };
    const std::vector<Case> cases = {
        {"signal window, automatic choice", L"URL", WT_DSP, true, WT_DVP, true},
        {"network window, automatic choice", L"URL", WT_DNP, true, WT_DVP, true},
        {"linked application window", L"URL", WT_DVP, false, WT_DVP, true},
        {"without automatic choice", L"URL", WT_DSP, false, WT_DSP, false},
        {"no url", L"NOURL", WT_DSP, true, WT_DSP, false},
        {"another signal", L"CAM", WT_DSP, true, WT_DSP, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WndCreateParmInner param;
        param.type = c.type;
        param.rect = {0, 0, 800, 600};
        param.spathroad = {Node(c.signal, 3, L"", 0)};
        WallDevIdSet devices;
        std::shared_lock lock(wall->Lock());
        ASSERT_EQ(wall->PlaceNewWnd(false, param, devices, c.autoChoice), MakeMasterResult(0));
        EXPECT_EQ(param.type, c.typeAfter);
        EXPECT_EQ(std::vector<std::wstring>(devices.begin(), devices.end()), std::vector<std::wstring>{L"P0"});
        auto cache = ResourceCacheOf(param);
        auto linked = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(cache[c.signal]);
        if (!c.rewritten) {
            EXPECT_FALSE(linked);
            EXPECT_EQ(param.spathroad.front().src.channeloutput, 3);
            continue;
        }
        ASSERT_TRUE(linked);
        EXPECT_EQ(linked->model, L"@BRELO");
        EXPECT_EQ(linked->output, 17);
        EXPECT_EQ(linked->extra, (StringMap{{L"command", L"http://10.0.0.7/view"}}));
        EXPECT_EQ(param.spathroad.front().src.model, L"@BRELO");
        EXPECT_EQ(param.spathroad.front().src.channeloutput, 17);
    }
    // The stored signal is left as it was.
    auto stored = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(res->GetResource(RT_SIGNAL, L"URL"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->model, MORAVIK_BRELO_MONTAGE_MODEL);
    EXPECT_EQ(stored->extra.size(), 2u);
}

TEST(BreloSignals, OnlyASingleMontageSignalWithAUrlCounts)
{
    WallFixture fx;
    fx.Add({Signal(L"URL", MORAVIK_BRELO_MONTAGE_MODEL, 3, {{L"url", L"http://x"}}),
            Signal(L"EMPTY", MORAVIK_BRELO_MONTAGE_MODEL, 3, {{L"url", L""}}),
            Signal(L"CAM", L"$RTSP-Live555", 3, {{L"url", L"http://x"}})});
    auto road = [](std::initializer_list<const wchar_t *> ids) {
        std::list<WND_SPATH_NODE> r;
        for (auto id : ids)
            r.push_back(Node(id, 3, L"P", RT_PROCESSOR));
        return r;
    };
    EXPECT_TRUE(IsBreloUrlSignal(road({L"URL"}), *fx.res));
    EXPECT_TRUE(IsBreloUrlSignal(road({L"URL", L"URL"}), *fx.res)) << "one signal over two processors";
    EXPECT_FALSE(IsBreloUrlSignal(road({L"URL", L"CAM"}), *fx.res));
    EXPECT_FALSE(IsBreloUrlSignal(road({L"EMPTY"}), *fx.res));
    EXPECT_FALSE(IsBreloUrlSignal(road({L"CAM"}), *fx.res));
    EXPECT_FALSE(IsBreloUrlSignal(road({}), *fx.res));
}

// ---- encoder-master signals ----------------------------------------------------------------

TEST(TarvexSignals, NormalisedByTheirKopaParameters)
{
    struct Case {
        const char *name;
        std::wstring model;
        StringMap extra;
        std::wstring modelAfter;
        std::wstring signalType; // empty: none
    };
    const std::vector<Case> cases = {
        {"no UseKOPA", L"$TARVEX", {}, L"$RTSP-Live555", L""},
        {"UseKOPA 0, other parameters", L"$tarvex", {{L"UseKOPA", L"0"}, {L"Kopa_signal_type", L"9"}},
         L"$RTSP-Live555", L""},
        {"UseKOPA 1 without a type", L"$TARVEX", {{L"UseKOPA", L"1"}}, MORAVIK_FESH02_MODEL, L"60001"},
        {"UseKOPA 1 with a type", L"$TARVEX", {{L"UseKOPA", L"1"}, {L"Kopa_signal_type", L"9"}},
         MORAVIK_Multichannel_DOQ_02_MODEL, L"9"},
        {"UseKOPA 1 with an empty type", L"$TARVEX", {{L"UseKOPA", L"1"}, {L"Kopa_signal_type", L""}},
         MORAVIK_Multichannel_DOQ_02_MODEL, L"16"},
        {"another model", L"$RTSP", {{L"UseKOPA", L"1"}}, L"$RTSP", L""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto s = Signal(L"S", c.model, 3, c.extra);
        NormalizeTarvexSignal(*s);
        EXPECT_EQ(s->model, c.modelAfter);
        auto type = s->extra.find(L"signal_type");
        EXPECT_EQ(type == s->extra.end() ? std::wstring() : type->second, c.signalType);
    }
}

// Every lookup of the resource manager hands an encoder-master signal out
// normalised, as a copy: the stored and cached record keeps its model.
TEST(TarvexSignals, TheResourceManagerHandsThemOutNormalised)
{
    WallFixture fx;
    fx.Add({Signal(L"T", MORAVIK_TARVEX_MODEL, 3, {{L"UseKOPA", L"1"}}), Signal(L"C", L"$RTSP-Live555", 3)});
    for (int pass = 0; pass < 2; ++pass) { // from the database, then from the cache
        SCOPED_TRACE(pass);
        auto t = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(fx.res->GetResource(RT_SIGNAL, L"T"));
        ASSERT_TRUE(t);
        EXPECT_EQ(t->model, MORAVIK_FESH02_MODEL);
        EXPECT_EQ(t->extra[L"signal_type"], L"60001");
        auto c = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(fx.res->GetResource(RT_SIGNAL, L"C"));
        ASSERT_TRUE(c);
        EXPECT_EQ(c->model, L"$RTSP-Live555");
    }
}

} // namespace
