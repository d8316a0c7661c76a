// The run-information lists end to end: the real master with the demo wall
// on the text-protocol simulator, the wall view in its test host showing
// that wall, the client core logged in, a second client opening and closing
// windows. A stand-in of the run-information window (below) keeps what the
// window keeps around its two tabs: the current wall the wall view names,
// the per-wall window cache of the master's enumeration and the pushed
// window events, the operable units, and the closing decided by the rules.
// The window tab lists the wall's windows and follows the pushes; the
// closing sends the permitted handles in one request; the device tab lists
// the demo processor and a codec box with the master's states, "unknown"
// when the master stops answering.
#include "e2e/WallViewE2EFixture.h"

#include "SecondClient.h"
#include "SecondClientWindows.h"

#include "lists/DlgDevList.h"
#include "lists/DlgWndList.h"
#include "lists/RunInfoRules.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/Rights.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/ParamRecords.h>

#include <QPointer>

#include <gtest/gtest.h>

namespace runinfo_e2e {

using namespace wallview_e2e;
using namespace ommgr;

// Every text is its key, so the rows can be compared with the keys.
std::wstring Key(const wchar_t *key, const wchar_t *) { return key; }

constexpr GUID kStandInGuid = {0x5A1C0E33, 0x71B2, 0x4C0D, {0x9E, 0x11, 0x3A, 0x66, 0x0B, 0x2D, 0x47, 0x90}};

// What the run-information window does around its lists, as far as these
// runs need it: listeners that copy the pushed window events and hand them
// to the GUI thread, the cache kept from them, and the window tab rebuilt
// from the cache when the current wall changes or the desktop flag toggles.
class RunInfoStandIn : public QObject {
public:
    RunInfoStandIn() : windows(&Key), devices(&Key)
    {
        for (const GUID *e : Events())
            RegisterMonitorEvent(e, &kStandInGuid, &RunInfoStandIn::OnEvent, this);
        windows.resize(800, 300);
        windows.show();
        devices.resize(800, 300);
        devices.show();
    }
    ~RunInfoStandIn() override
    {
        for (const GUID *e : Events())
            RemoveMonitorEvent(e, &RunInfoStandIn::OnEvent);
    }
    // The showing: the current wall, its units and windows, the login user.
    void Open()
    {
        InvokeTVKEvent2(&EVENT_GET_CURRENT_WALL, nullptr, &wall);
        if (!wall.empty())
            ChangeWall(wall);
        LOGIN_INFO login;
        GetLoginInfo(&login);
        std::shared_ptr<TVK_RESOURCE> user;
        if (FindLocalResourceByName(RT_USER, login.userName, user) && user)
            loginUser = user->oid;
    }
    std::int32_t DesktopFlag(const std::wstring &wallId) const
    {
        std::int32_t flag = 0;
        std::wstring id = wallId;
        InvokeTVKEvent2(&EVENT_QUERY_WALL_STATE, &id, &flag);
        return flag;
    }
    // The master's windows of the wall into the cache; a failure keeps it.
    void RefreshWallWindows(const std::wstring &wallId)
    {
        std::list<TVK_WINDOW> listed;
        const std::uint64_t r = QuickEnumWallWndSTL(wallId, listed, DesktopFlag(wallId) != 0 ? 1 : 0, 3000);
        if (static_cast<std::uint32_t>(r) == 0)
            cache.Refresh(wallId, listed);
    }
    void Rebuild()
    {
        ++rebuilds;
        windows.Fill(wall.empty() ? std::vector<std::shared_ptr<TVK_WINDOW>>() : cache.Build(wall));
    }
    void ChangeWall(const std::wstring &wallId)
    {
        wall = wallId;
        std::shared_ptr<TVK_RESOURCE> found;
        const auto *record = FindLocalResourceByID(RT_WALL, wall, found)
                                 ? dynamic_cast<const BASE_WALL_RESOURCE *>(found.get())
                                 : nullptr;
        if (record) {
            unitWidth = record->unitwidth;
            unitHeight = record->unitheight;
        }
        operable.clear();
        auto wholeWall = [&] {
            for (std::uint32_t row = 0; record && row < record->row; ++row)
                for (std::uint32_t column = 0; column < record->column; ++column)
                    operable.insert(static_cast<std::int32_t>(row * 256 + column));
        };
        if (IsAdmin()) {
            wholeWall();
        } else {
            LOGIN_INFO login;
            GetLoginInfo(&login);
            std::shared_ptr<TVK_RESOURCE> user;
            const auto *u = FindLocalResourceByName(RT_USER, login.userName, user)
                                ? dynamic_cast<const BASE_USER_RESOURCE *>(user.get())
                                : nullptr;
            if (u && u->walloption == 1) {
                std::list<unsigned long> units;
                std::list<QRect> areas;
                GetUnitListByUserPriorityEx(u->oid, wall, units, areas);
                for (unsigned long unit : units)
                    operable.insert(static_cast<std::int32_t>(unit));
            } else if (u && u->walloption == 0) {
                wholeWall();
            }
        }
        RefreshWallWindows(wall);
        Rebuild();
    }
    // The close button: the rules decide on the windows the agents know,
    // the permitted handles go to the master in one request. Rows go only
    // when the closes come back pushed.
    struct Closing {
        CloseDecision decision;
        std::uint64_t result = 0;
        std::map<std::uint32_t, std::uint64_t> perWindow;
        std::wstring told;
    };
    Closing CloseSelected()
    {
        Closing c;
        const std::set<std::uint32_t> selected = windows.SelectedHandles();
        std::list<std::shared_ptr<TVK_WINDOW>> known;
        if (wall.empty() || selected.empty() ||
            static_cast<std::uint32_t>(EnumWallWndFromHelper(wall, known, 2)) != 0)
            return c;
        c.decision = DecideClosing(
            selected, known, IsAdmin() != 0,
            [&](const TVK_WINDOW &w) { return IsWndInOperableUnits(w.rect, unitWidth, unitHeight, operable); },
            [&](const std::shared_ptr<TVK_WINDOW> &w) { return CheckUserOperWndEnableEx(loginUser, w); });
        if (!c.decision.close.empty()) {
            std::wstring end;
            c.result = CloseMultiWndSTL(wall, c.decision.close, DesktopFlag(wall) != 0 ? 1 : 0, c.perWindow, end,
                                        3000, false, nullptr);
            ++closeRequests;
        }
        c.told = UnclosedWindowsText(c.decision,
                                     {L"IDS_ERROR_SOMEWNDNOTCLOSED_REASON", L"IDS_ERROR_SOMEWNDNOTCLOSED_REASON_POS",
                                      L"IDS_ERROR_SOMEWNDNOTCLOSED_REASON_PRIORITY",
                                      L"IDS_ERROR_LOCKEDWNDCANNOTBECLOSE"});
        return c;
    }

    CDlgWndList windows;
    CDlgDevList devices;
    CWallWindowCache cache;
    std::wstring wall, loginUser;
    std::uint32_t unitWidth = 1920, unitHeight = 1080;
    std::set<std::int32_t> operable;
    int rebuilds = 0, closeRequests = 0;

private:
    static std::vector<const GUID *> Events()
    {
        return {&EVENT_CURRENT_WALL_CHANGED, &EVENT_WND_OPENED, &EVENT_WND_CLOSED, &EVENT_WND_REPLACED,
                &EVENT_WALL_STATE_TOGGLED};
    }
    // Any thread: the input copied, the work posted to the GUI thread.
    static void OnEvent(MONITOR_EVENT *e, void *context)
    {
        auto *self = static_cast<RunInfoStandIn *>(context);
        if (!e || !e->event || !self)
            return;
        const GUID g = *e->event;
        if (IsEqualGUID(g, EVENT_WALL_STATE_TOGGLED)) {
            QMetaObject::invokeMethod(self, [self] {
                if (!self->wall.empty()) {
                    self->RefreshWallWindows(self->wall);
                    self->Rebuild();
                }
            }, Qt::QueuedConnection);
            return;
        }
        if (!e->in)
            return;
        if (IsEqualGUID(g, EVENT_CURRENT_WALL_CHANGED)) {
            std::wstring id(static_cast<const wchar_t *>(e->in), static_cast<std::size_t>(e->inSize));
            QMetaObject::invokeMethod(self, [self, id] {
                if (!id.empty())
                    self->ChangeWall(id);
            }, Qt::QueuedConnection);
            return;
        }
        const TVKMSG_LIST copy = *static_cast<const TVKMSG_LIST *>(e->in);
        QMetaObject::invokeMethod(self, [self, g, copy] { self->Apply(g, copy); }, Qt::QueuedConnection);
    }
    void Apply(const GUID &g, const TVKMSG_LIST &records)
    {
        if (wall.empty())
            InvokeTVKEvent2(&EVENT_GET_CURRENT_WALL, nullptr, &wall);
        std::vector<std::shared_ptr<TVK_WINDOW>> rows;
        std::vector<std::uint32_t> closed;
        for (const auto &m : records) {
            if (IsEqualGUID(g, EVENT_WND_CLOSED)) {
                const auto *c = dynamic_cast<const MSG_CLOSE_WND *>(m.get());
                if (!c)
                    continue;
                cache.Closed(c->oid, c->handle);
                if (c->oid == wall)
                    closed.push_back(c->handle);
                continue;
            }
            const auto *o = dynamic_cast<const MSG_OPEN_WND *>(m.get());
            if (!o || !o->window)
                continue;
            if (IsEqualGUID(g, EVENT_WND_REPLACED)) {
                cache.Replaced(o->oid, o->window);
            } else {
                const std::uint32_t flag = DesktopFlag(o->oid) != 0 ? 1 : 0;
                if (o->window->WallDesktopmode == flag || o->window->WallDesktopmode == 2)
                    cache.Opened(o->oid, o->window);
            }
            if (o->oid == wall)
                rows.push_back(o->window);
        }
        if (IsEqualGUID(g, EVENT_WND_CLOSED))
            windows.DeleteRows(closed);
        else if (IsEqualGUID(g, EVENT_WND_REPLACED))
            windows.UpdateRows(rows);
        else
            windows.AddRows(rows);
    }
};

constexpr const wchar_t *kSecondSignal = L"RT_SIGNAL.3.e2e-second";

class RunInfoE2E : public WallViewE2E {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WallViewE2E::SetUp());
        // A second signal on the processor's input 1, for replacements.
        ASSERT_EQ(e2e::AddSecondSignalOnInput1(sim, kSecondSignal, L"Second input"), qsvtest::Master(0));
        ASSERT_NO_FATAL_FAILURE(BeforeWallView());
        canvas = StartDemoWall();
        ASSERT_NE(canvas, nullptr);
        info = std::make_unique<RunInfoStandIn>();
        info->Open();
        ASSERT_EQ(info->wall, e2e::kE2eWall) << "the wall view names the current wall";
    }
    void TearDown() override
    {
        info.reset();
        WallViewE2E::TearDown();
    }
    // What a test class does before the wall view shows the wall.
    virtual void BeforeWallView() {}
    CSUIListCtrl *Rows() const { return info->windows.List(); }
    int RowOf(std::uint32_t handle) const
    {
        for (int r = 0; r < Rows()->GetItemCount(); ++r)
            if (Rows()->GetItemText(r, 0) == std::to_wstring(handle))
                return r;
        return -1;
    }
    std::vector<std::wstring> Row(std::uint32_t handle) const
    {
        std::vector<std::wstring> out;
        const int r = RowOf(handle);
        for (int c = 0; r >= 0 && c < 6; ++c)
            out.push_back(Rows()->GetItemText(r, c));
        return out;
    }
    std::vector<std::uint32_t> Handles() const
    {
        std::vector<std::uint32_t> out;
        for (int r = 0; r < Rows()->GetItemCount(); ++r)
            out.push_back(static_cast<std::uint32_t>(std::stoul(Rows()->GetItemText(r, 0))));
        return out;
    }
    void Select(const std::vector<std::uint32_t> &handles)
    {
        for (int r = 0; r < Rows()->GetItemCount(); ++r)
            Rows()->SetItemState(r, 0, ui::LVIS_SELECTED);
        for (std::uint32_t h : handles)
            Rows()->SetItemState(RowOf(h), ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    }
    // The handles the master holds on the demo wall.
    static std::set<std::uint32_t> MasterHandles(const std::wstring &wall = e2e::kE2eWall)
    {
        std::list<TVK_WINDOW> listed;
        EXPECT_EQ(static_cast<std::uint32_t>(QuickEnumWallWndSTL(wall, listed, 0, e2e::kE2eWaitMs)), 0u);
        std::set<std::uint32_t> out;
        for (const auto &w : listed)
            out.insert(w.handle);
        return out;
    }
    // Windows opened by the second client; their handles once their rows came.
    std::vector<std::uint32_t> OpenBySecond(const std::list<TVK_RECT> &rects)
    {
        const std::set<std::uint32_t> before = MasterHandles();
        EXPECT_TRUE(e2e::OpenFromSecond(Second(), rects));
        std::vector<std::uint32_t> opened;
        for (std::uint32_t h : MasterHandles())
            if (!before.count(h))
                opened.push_back(h);
        EXPECT_EQ(opened.size(), rects.size());
        EXPECT_TRUE(Spin([&] {
            for (std::uint32_t h : opened)
                if (RowOf(h) < 0)
                    return false;
            return true;
        })) << "the pushed opens add rows";
        return opened;
    }
    std::uint64_t Lock(std::uint32_t handle)
    {
        DEVICE_OPTION_VALUE lock;
        lock.oid = L"WinLock";
        lock.value = L"1";
        return SetWindowOptionSTL(e2e::kE2eWall, static_cast<int>(handle), lock, e2e::kE2eWaitMs);
    }

    wallview::CTVKWall *canvas = nullptr;
    std::unique_ptr<RunInfoStandIn> info;
};

TEST_F(RunInfoE2E, TheWindowTabFollowsTheWallsWindows)
{
    const std::wstring signalName = demo::kSignalName;
    ASSERT_TRUE(Rows()->GetItemCount() == 0) << "the demo wall starts empty";
    const auto opened = OpenBySecond({{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}});
    ASSERT_EQ(opened.size(), 2u);
    const std::wstring typeText = WndType2LocalStr(2);
    // A pushed open: handle, signal and type; the user columns wait for a rebuild.
    EXPECT_EQ(Row(opened[0]), (std::vector<std::wstring>{std::to_wstring(opened[0]), signalName, typeText, L"", L"", L""}));

    // The desktop flag toggled twice: each toggle rebuilds the list from the
    // master's enumeration, now with the openers' columns.
    for (int toggle = 0; toggle < 2; ++toggle) {
        const int rebuilt = info->rebuilds;
        canvas->ToggleDesktopMode();
        ASSERT_TRUE(Spin([&] { return info->rebuilds > rebuilt; })) << "EVENT_WALL_STATE_TOGGLED rebuilds";
    }
    ASSERT_EQ(Handles(), (std::vector<std::uint32_t>{std::min(opened[0], opened[1]), std::max(opened[0], opened[1])}))
        << "by handle";
    const std::vector<std::wstring> full = Row(opened[0]);
    ASSERT_EQ(full.size(), 6u);
    EXPECT_EQ(full[1], signalName) << "the signal's name from the store";
    EXPECT_EQ(full[2], typeText);
    // The opener's address as the master keeps it (with the client's port)
    // and its client text ("test": the second client's login).
    EXPECT_EQ(full[4].rfind(L"127.0.0.1:", 0), 0u) << e2e::Narrow(full[4]);
    EXPECT_EQ(full[5], L"test");
    // The master names the opener by his login name; the list shows it.
    for (const auto &w : info->cache.Build(e2e::kE2eWall))
        EXPECT_EQ(w->user, L"admin");
    EXPECT_EQ(full[3], L"admin");

    // A replacement changes the signal; the type column is the pushed
    // record's (this master keeps a replaced window's own type).
    std::list<REPLACED_WND_PARAM> entries(1);
    entries.front().handle = static_cast<std::int32_t>(opened[1]);
    entries.front().type = 1;
    entries.front().spathroad = e2e::E2eWindow({0, 0, 100, 100}, 1, kSecondSignal).spathroad;
    std::list<WndOpResult> results;
    std::wstring end;
    ASSERT_EQ(static_cast<std::uint32_t>(ReplacedMultiWndSTL(e2e::kE2eWall, entries, results, end, e2e::kE2eWaitMs)),
              0u);
    ASSERT_TRUE(Spin([&] {
        const auto r = Row(opened[1]);
        return r.size() == 6 && r[1] == L"Second input";
    })) << "the replaced window's signal";
    std::list<TVK_WINDOW> listed;
    ASSERT_EQ(static_cast<std::uint32_t>(EnumWallWndSTL(e2e::kE2eWall, listed, 0, e2e::kE2eWaitMs)), 0u);
    for (const auto &w : listed)
        if (w.handle == opened[1])
            EXPECT_EQ(Row(opened[1])[2], WndType2LocalStr(w.type)) << "the type the master now reports";

    // One closed by the second client disappears.
    ASSERT_TRUE(e2e::CloseFromSecond(Second(), e2e::kE2eWall, {opened[0]}));
    ASSERT_TRUE(Spin([&] { return RowOf(opened[0]) < 0; })) << "the pushed close removes its row";
    EXPECT_GE(RowOf(opened[1]), 0);

    // Another wall added: the wall view makes it current and the list is
    // rebuilt from its (no) windows; the demo wall made current again.
    auto second = AddSecondWall();
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(Spin([&] { return host->TabCount() == 2; }));
    ASSERT_TRUE(Spin([&] { return info->wall == second->oid; })) << "EVENT_CURRENT_WALL_CHANGED";
    EXPECT_EQ(Rows()->GetItemCount(), 0);
    int before = info->rebuilds;
    host->Tabs()->setCurrentIndex(0);
    ASSERT_TRUE(Spin([&] { return info->wall == e2e::kE2eWall && info->rebuilds > before; }))
        << "a changed current wall rebuilds";
    EXPECT_EQ(Handles(), (std::vector<std::uint32_t>{opened[1]}));

    // A window on the other wall adds no row here.
    const std::uint32_t elsewhere = Open({0, 0, 1920, 1080}, second->oid);
    ASSERT_NE(elsewhere, 0u);
    ASSERT_TRUE(Spin([&] { return info->cache.Build(second->oid).size() == 1; })) << "the push reached the stand-in";
    EXPECT_EQ(Handles(), (std::vector<std::uint32_t>{opened[1]})) << "no row for another wall's window";
    before = info->rebuilds;
    host->Tabs()->setCurrentIndex(1);
    ASSERT_TRUE(Spin([&] { return info->wall == second->oid && info->rebuilds > before; }));
    EXPECT_EQ(Handles(), (std::vector<std::uint32_t>{elsewhere}));
}

TEST_F(RunInfoE2E, TheAdministratorClosesTwoSelectedWindowsInOneRequestALockedOneStays)
{
    const auto opened = OpenBySecond({{0, 0, 960, 540}, {960, 0, 960, 540}, {1920, 0, 1920, 1080}});
    ASSERT_EQ(opened.size(), 3u);
    Select({opened[0], opened[1]});
    const auto c = info->CloseSelected();
    EXPECT_EQ(c.decision.close, (std::set<std::uint32_t>{opened[0], opened[1]}));
    EXPECT_EQ(info->closeRequests, 1) << "one 0x3003";
    EXPECT_EQ(static_cast<std::uint32_t>(c.result), 0u);
    EXPECT_EQ(c.perWindow.size(), 2u) << "both handles answered";
    EXPECT_TRUE(c.told.empty());
    EXPECT_GE(RowOf(opened[0]), 0) << "rows stay until the pushes come";
    ASSERT_TRUE(Spin([&] { return RowOf(opened[0]) < 0 && RowOf(opened[1]) < 0; }));
    EXPECT_EQ(MasterHandles(), (std::set<std::uint32_t>{opened[2]}));

    // Locked (style 0x40): the administrator's close leaves it, and says only that.
    ASSERT_EQ(Lock(opened[2]), qsvtest::Master(0));
    ASSERT_TRUE(Spin([&] {
        std::list<std::shared_ptr<TVK_WINDOW>> known;
        EnumWallWndFromHelper(e2e::kE2eWall, known, 2);
        for (const auto &w : known)
            if (w && w->handle == opened[2])
                return (w->style & 0x40) != 0;
        return false;
    })) << "the wall view learns the lock";
    Select({opened[2]});
    const auto locked = info->CloseSelected();
    EXPECT_TRUE(locked.decision.close.empty());
    EXPECT_TRUE(locked.decision.locked);
    EXPECT_EQ(info->closeRequests, 1) << "nothing sent";
    EXPECT_EQ(locked.told, L"IDS_ERROR_LOCKEDWNDCANNOTBECLOSE");
    EXPECT_EQ(MasterHandles(), (std::set<std::uint32_t>{opened[2]}));
    EXPECT_GE(RowOf(opened[2]), 0);
}

// An operator whose wall right covers column 0 only; the windows opened by
// a user of lower priority, one in each column.
class RunInfoOperatorE2E : public RunInfoE2E {
protected:
    std::string SeedSql() const override
    {
        return qsvtest::SeedUserSql("operator", "pw-operator", true) + qsvtest::SeedUserSql("low", "pw-low", true) +
               "\nUPDATE RT_USER SET WALLOPTION = 1 WHERE OID = 'RT_USER.operator';"
               "\nUPDATE RT_USER SET PRIORITY = 0 WHERE OID = 'RT_USER.low';\n";
    }
    void BeforeWallView() override
    {
        ASSERT_NO_FATAL_FAILURE(SetRight(L"RT_USER.operator", {WALL_AREA{e2e::kE2eWall, 0, 0, 0, 0}}));
        ASSERT_NO_FATAL_FAILURE(LoginAs(L"low", L"pw-low"));
        for (const TVK_RECT &r : {TVK_RECT{0, 0, 960, 1080}, TVK_RECT{960, 0, 960, 1080}, TVK_RECT{1920, 0, 1920, 1080}})
            windows.push_back(e2e::OpenE2eWindow(r));
        ASSERT_EQ(Lock(windows[1]), qsvtest::Master(0));
        ASSERT_NO_FATAL_FAILURE(LoginAs(L"operator", L"pw-operator"));
    }
    std::vector<std::uint32_t> windows; // column 0, column 0 locked, column 1
};

TEST_F(RunInfoOperatorE2E, AnOperatorClosesOnlyWhatHisUnitsCover)
{
    ASSERT_EQ(windows.size(), 3u);
    ASSERT_TRUE(Spin([&] { return Rows()->GetItemCount() == 3; })) << "the wall's three windows listed";
    EXPECT_EQ(info->operable, (std::set<std::int32_t>{0})) << "column 0 of row 0";

    Select({windows[0], windows[2]});
    const auto c = info->CloseSelected();
    EXPECT_EQ(c.decision.close, (std::set<std::uint32_t>{windows[0]})) << "not the one over column 1";
    EXPECT_FALSE(c.decision.permitted);
    EXPECT_EQ(c.told, L"IDS_ERROR_SOMEWNDNOTCLOSED_REASON\nIDS_ERROR_SOMEWNDNOTCLOSED_REASON_POS\n"
                      L"IDS_ERROR_SOMEWNDNOTCLOSED_REASON_PRIORITY");
    ASSERT_TRUE(Spin([&] { return RowOf(windows[0]) < 0; }));
    EXPECT_EQ(MasterHandles(), (std::set<std::uint32_t>{windows[1], windows[2]}));

    // The locked one in column 0 selected with the one over column 1: the
    // reasons, "(3)" and the locked text; nothing sent.
    Select({windows[1], windows[2]});
    const int requests = info->closeRequests;
    const auto both = info->CloseSelected();
    EXPECT_TRUE(both.decision.close.empty());
    EXPECT_EQ(info->closeRequests, requests);
    EXPECT_EQ(both.told, L"IDS_ERROR_SOMEWNDNOTCLOSED_REASON\nIDS_ERROR_SOMEWNDNOTCLOSED_REASON_POS\n"
                         L"IDS_ERROR_SOMEWNDNOTCLOSED_REASON_PRIORITY(3)IDS_ERROR_LOCKEDWNDCANNOTBECLOSE");
}

// ---- The device tab ---------------------------------------------------------------------------------

std::vector<std::vector<std::wstring>> AllRows(CSUIListCtrl *list)
{
    std::vector<std::vector<std::wstring>> out;
    for (int r = 0; r < list->GetItemCount(); ++r) {
        std::vector<std::wstring> row;
        for (int c = 0; c < 6; ++c)
            row.push_back(list->GetItemText(r, c));
        out.push_back(row);
    }
    return out;
}

std::wstring MasterState(const std::wstring &id, int type)
{
    BASE_DEVICE_RESOURCE d;
    d.oid = id;
    d.type = type;
    std::list<BASE_DEVICE_RESOURCE> asked{d};
    std::list<DEVICE_ONLINESTATUS> out;
    std::wstring end;
    GetDeviceOnlineStatusEx(&asked, &out, &end, 3000);
    return out.empty() ? L"IDS_STR_DEV_UNKNOWN"
                       : DeviceStateText(out.front().status, {L"IDS_STR_DEV_UNKNOWN", L"IDS_STR_DEV_OFFLINE",
                                                              L"IDS_STR_DEV_ONLINE"});
}

TEST_F(RunInfoE2E, TheDeviceTabListsTheProcessorAndACodecBoxWithTheMastersStates)
{
    auto box = std::make_shared<DVS_RESOURCE>();
    box->type = RT_DVS;
    box->oid = L"RT_DVS.e2e-box";
    box->name = L"Box";
    box->ctrlstring = L"127.0.0.9:1020";
    box->model = L"4";
    ASSERT_TRUE(e2e::SendResourceFromSecond(Second(), 0x2006, RT_DVS, box));

    const std::wstring boxBefore = MasterState(box->oid, RT_DVS);
    const std::wstring procBefore = MasterState(e2e::kE2eProcessor, RT_PROCESSOR);
    int filled = 0;
    QObject::connect(&info->devices, &CDlgDevList::Filled, [&] { ++filled; });
    info->devices.RefreshDeviceList();
    ASSERT_TRUE(Spin([&] { return filled == 1; }));
    const std::wstring boxAfter = MasterState(box->oid, RT_DVS);
    const std::wstring procAfter = MasterState(e2e::kE2eProcessor, RT_PROCESSOR);
    const auto rows = AllRows(info->devices.List());
    ASSERT_EQ(rows.size(), 2u) << "the codec box and the processor";
    // Codec boxes come before processors.
    EXPECT_EQ(rows[0][0], L"1");
    EXPECT_EQ(rows[0][1], DeviceType2LocalStr(RT_DVS));
    EXPECT_EQ(rows[0][2], L"RF") << "the family of port 1020";
    EXPECT_EQ(rows[0][3], L"127.0.0.9:1020");
    EXPECT_EQ(rows[1][0], L"2");
    EXPECT_EQ(rows[1][1], DeviceType2LocalStr(RT_PROCESSOR));
    EXPECT_EQ(rows[1][2], L"ORV 600T");
    EXPECT_EQ(rows[1][3], demo::ProcessorRecord(e2e::kE2eProcessor, e2e::kE2eSignal, sim.Port())->ctrlstring);
    // The states the master's 0xA0B1 gives (asked again around the fill:
    // the master's own check may change them in between).
    if (boxBefore == boxAfter)
        EXPECT_EQ(rows[0][4], boxBefore);
    if (procBefore == procAfter)
        EXPECT_EQ(rows[1][4], procBefore);
    for (const auto &r : rows)
        EXPECT_NE(r[4], L"IDS_STR_DEV_UNKNOWN");

    // The master stops answering before the states are asked: the rows read
    // "unknown" and the GUI thread keeps running meanwhile.
    const auto ask = info->devices.askStates;
    info->devices.askStates = [this, ask](const std::list<BASE_DEVICE_RESOURCE> &devices) {
        master.Stop();
        return ask(devices);
    };
    bool answered = false;
    info->devices.RefreshDeviceList();
    ASSERT_TRUE(info->devices.Busy());
    QTimer::singleShot(0, [&] { answered = info->devices.Busy(); });
    ASSERT_TRUE(Spin([&] { return answered; }, 5000)) << "a call queued while the request waits runs";
    ASSERT_TRUE(Spin([&] { return filled == 2; }, 30000));
    const auto unknown = AllRows(info->devices.List());
    ASSERT_EQ(unknown.size(), 2u);
    for (const auto &r : unknown)
        EXPECT_EQ(r[4], L"IDS_STR_DEV_UNKNOWN");
    master.Signal(SIGCONT);
}

} // namespace runinfo_e2e
