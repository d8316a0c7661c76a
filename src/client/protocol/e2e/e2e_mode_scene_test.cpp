// Modes and scenes end to end, through the library's exports only.
//
// Modes: a mode is saved as a resource and applied on the simulated
// text-protocol processor's wall; the windows it replaces are shut before its
// own open (in the simulator's command log and in the pushed messages of a
// second client); a mode the master does not hold answers its status, with
// the per-mode detail fetched through the call's end text.
//
// Scenes: members added to and removed from a stored scene are pushed to a
// second client on the message port and read back from the master.
#include "e2e_wall_fixture.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/RequestRecords.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/MessageXml.h>

#include <gtest/gtest.h>
#include <plexa_sqlite/CppSQLite3.h>

#include <pugixml.hpp>

#include <cwchar>
#include <map>

using namespace e2e;

namespace {

constexpr std::uint32_t kMsgUpdateScene = 0x10108;
constexpr std::uint64_t kModeNotFound = Master(0x2006);

// The messages of one code among those read, in arrival order.
std::vector<qsvtest::Reply> PushedOf(const std::vector<qsvtest::Reply> &all, std::uint32_t code)
{
    std::vector<qsvtest::Reply> out;
    for (const auto &r : all)
        if (r.code == code)
            out.push_back(r);
    return out;
}

// The position of the first command at or after from that starts with
// prefix and ends with suffix, or -1.
long FirstAt(const std::vector<std::string> &commands, size_t from, const std::string &prefix,
             const std::string &suffix = {})
{
    for (size_t i = from; i < commands.size(); ++i) {
        const std::string &c = commands[i];
        if (c.rfind(prefix, 0) == 0 && c.size() >= prefix.size() + suffix.size() &&
            c.compare(c.size() - suffix.size(), suffix.size(), suffix) == 0)
            return long(i);
    }
    return -1;
}

// The tail of a device-window open from input 5 over the first and over the
// second output (1920 x 1080 each); the device window's number comes before.
const char *kLeftHalf = ",5,0,0,0,0,32768,0,32768,0,32770,60928,32769,42464>";
const char *kRightHalf = ",5,0,0,0,0,32770,60928,32768,0,32773,56320,32769,42464>";

const wchar_t *kMode = L"RT_MODE.e2e-right";

// A mode of the e2e wall: it closes every display window present and opens
// the signal on the second output.
std::shared_ptr<MODE_RESOURCE> RightHalfMode()
{
    return demo::ModeRecord(kMode, kE2eWall, kE2eSignal, L"right half", {{1920, 0, 1920, 1080}});
}

// A stored record read back by id through the export, as its type's class
// (null when it was not found or is of another class).
template <class T> std::shared_ptr<T> Stored(TVK_RES_TYPE type, const std::wstring &id)
{
    TVK_RESOURCE_PTR found;
    std::wstring end;
    EXPECT_EQ(GetResourceDetailByIDSTL(&type, id, found, kE2eWaitMs, end), Master(0));
    return std::dynamic_pointer_cast<T>(found);
}

class ModeE2E : public WallWithDevicesE2E {
protected:
    std::uint64_t SaveMode(const std::shared_ptr<MODE_RESOURCE> &mode)
    {
        const TVK_RES_TYPE type = RT_MODE;
        std::wstring end;
        return AddResourceSTL_s(&type, L"", {mode}, end, kE2eWaitMs);
    }
};

} // namespace

TEST_F(ModeE2E, ASavedModeShutsTheWindowsItReplacesBeforeOpeningItsOwn)
{
    // A window on the first output, then the mode saved and read back.
    std::uint32_t first = 0;
    ASSERT_EQ(OpenOne({0, 0, 1920, 1080}, first), Master(0));
    ASSERT_TRUE(Logged(std::string("<open,0,0") + kLeftHalf));
    ASSERT_EQ(PushedOf(messages.ReadUntil(kMsgOpenWnd, 3000), kMsgOpenWnd).size(), 1u);
    ASSERT_EQ(sim.Windows().size(), 1u);
    const int leftOfFirst = sim.Windows().begin()->second.left;

    ASSERT_EQ(SaveMode(RightHalfMode()), Master(0));
    {
        auto mode = Stored<MODE_RESOURCE>(RT_MODE, kMode);
        ASSERT_TRUE(mode);
        EXPECT_EQ(mode->wallid, kE2eWall);
        ASSERT_EQ(mode->windows.window.size(), 1u);
        EXPECT_EQ(mode->windows.window.front().rect.left, 1920);
        EXPECT_EQ(mode->windows.closedwndtype, std::set<std::int32_t>{WT_DSP});
    }

    const size_t before = sim.Commands().size();
    std::wstring end;
    int requestId = 0;
    EXPECT_EQ(ApplyModeSTL(kMode, end, kE2eWaitMs, &requestId), Master(0));
    EXPECT_NE(requestId, 0);

    // The driver shut device window 0 before it opened the mode's window on
    // the second output.
    ASSERT_TRUE(WaitUntil([&] { return FirstAt(sim.Commands(), before, "<open,", kRightHalf) >= 0; }, 5000));
    const auto commands = sim.Commands();
    const long shut = FirstAt(commands, before, "<shut,0>");
    const long open = FirstAt(commands, before, "<open,", kRightHalf);
    ASSERT_GE(shut, 0) << "the mode left the first window open";
    EXPECT_LT(shut, open) << "the mode opened before it closed";
    EXPECT_EQ(FirstAt(commands, before, "<open,", kLeftHalf), -1) << "nothing opens on the first output";

    // The second client sees the close pushed before the open.
    std::vector<qsvtest::Reply> pushed;
    WaitUntil(
        [&] {
            for (auto &r : messages.ReadUntil(0, 200))
                pushed.push_back(std::move(r));
            return !PushedOf(pushed, kMsgOpenWnd).empty();
        },
        5000);
    long closedAt = -1, openedAt = -1;
    for (size_t i = 0; i < pushed.size(); ++i) {
        if (pushed[i].code == kMsgCloseWnd && closedAt < 0)
            closedAt = long(i);
        if (pushed[i].code == kMsgOpenWnd && openedAt < 0)
            openedAt = long(i);
    }
    ASSERT_GE(closedAt, 0);
    ASSERT_GE(openedAt, 0);
    EXPECT_LT(closedAt, openedAt);
    EXPECT_NE(pushed[size_t(closedAt)].xml.find(std::to_string(first)), std::string::npos) << pushed[size_t(closedAt)].xml;

    // On the processor now: the mode's window alone, on the second output.
    const auto windows = sim.Windows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_GT(windows.begin()->second.left, leftOfFirst);
}

// An operator (priority 1) whose own drop or move onto the administrator's
// window would be refused applies a mode that clears every display window
// and holds the administrator's right-hand window's very signal and place:
// both administrator's windows stay his, nothing is shut on the processor,
// the answer fails and the user-log row names each window left alone with
// "no right" (0x3002); the result's detail carries the record (and so the
// signal) of each window left alone and of the mode window not opened.
class OperatorModeE2E : public ModeE2E {
protected:
    std::string SeedSql() const override { return qsvtest::SeedUserSql("operator", "pw-operator", true); }

    // The detail the client fetches for its result window (0x5006 with the
    // answer's end stamp, on the applying user's session): the mode's item,
    // null when there is none.
    static pugi::xml_node ModeDetail(qsvtest::MasterClient &client, const qsvtest::Reply &answer,
                                     pugi::xml_document &doc)
    {
        const auto at = answer.xml.find("<end>"), to = answer.xml.find("</end>");
        if (at == std::string::npos || to == std::string::npos) {
            ADD_FAILURE() << "no end stamp: " << answer.xml;
            return {};
        }
        const qsvtest::Reply d = client.Request(
            0x5006, "<request version=\"1\"><record>" + answer.xml.substr(at + 5, to - at - 5) + "</record></request>",
            kE2eWaitMs);
        if (!doc.load_string(d.xml.c_str())) {
            ADD_FAILURE() << d.xml;
            return {};
        }
        const pugi::xml_node item = doc.child("response").child("record").child("response").child("record").child("item");
        EXPECT_TRUE(item) << d.xml;
        return item;
    }

    // The windows of the item's list ("open" or "close") that name the demo
    // signal on their road; each is a "no right" (0x3002) result and names it.
    static int WindowsNamingTheSignal(pugi::xml_node modeItem, const char *list)
    {
        const std::string noRight = std::to_string(Master(0x3002));
        const std::string signal(kE2eSignal, kE2eSignal + std::wcslen(kE2eSignal));
        int named = 0;
        for (const pugi::xml_node w : modeItem.child(list).children("item")) {
            EXPECT_EQ(std::string(w.attribute("status").value()), noRight) << list;
            bool names = false;
            for (const pugi::xml_node hop : w.child("spathroad").children("item"))
                names = names || signal == hop.child("src").attribute("oid").value();
            EXPECT_TRUE(names) << list << " item without its signal, handle " << w.attribute("handle").value();
            named += names ? 1 : 0;
        }
        return named;
    }
};

TEST_F(OperatorModeE2E, AnOperatorsModeLeavesTheAdministratorsWindowsAndNamesThem)
{
    std::uint32_t left = 0, right = 0;
    ASSERT_EQ(OpenOne({0, 0, 1920, 1080}, left), Master(0));
    ASSERT_EQ(OpenOne({1920, 0, 1920, 1080}, right), Master(0));
    ASSERT_EQ(SaveMode(RightHalfMode()), Master(0));
    ASSERT_EQ(sim.Windows().size(), 2u);
    const size_t before = sim.Commands().size();

    qsvtest::MasterClient op;
    ASSERT_TRUE(op.Connect(master.port));
    ASSERT_EQ(*op.Login("operator", "pw-operator").status, Master(0));
    const qsvtest::Reply r = op.Request(
        0x3009, "<request version=\"1\"><record><item>RT_MODE.e2e-right</item></record></request>", kE2eWaitMs);
    ASSERT_TRUE(r.status) << r.xml;
    EXPECT_NE(*r.status, Master(0)) << "windows were left alone: " << r.xml;
    // The result's detail: the mode window that was not opened answers with
    // its record as each window left alone does, so that the window's line
    // names its signal.
    pugi::xml_document doc;
    const pugi::xml_node modeItem = ModeDetail(op, r, doc);
    ASSERT_TRUE(modeItem);
    EXPECT_EQ(WindowsNamingTheSignal(modeItem, "open"), 1);
    EXPECT_EQ(WindowsNamingTheSignal(modeItem, "close"), 2);

    std::list<TVK_WINDOW> windows;
    ASSERT_EQ(QuickEnumWallWndSTL(kE2eWall, windows, 2, kE2eWaitMs), Master(0));
    std::map<std::uint32_t, std::wstring> owners;
    for (const auto &w : windows)
        owners[static_cast<std::uint32_t>(w.handle)] = w.user;
    EXPECT_EQ(owners, (std::map<std::uint32_t, std::wstring>{{left, L"admin"}, {right, L"admin"}}))
        << "the administrator's windows stay his";
    EXPECT_EQ(FirstAt(sim.Commands(), before, "<shut,"), -1) << "nothing shut on the processor";
    EXPECT_EQ(sim.Windows().size(), 2u);

    CppSQLite3DB db;
    db.open((master.dir.path() / "userlog.sql").string().c_str());
    auto q = db.execQuery("select detail from userLogTable where Action = 'COMMAND_APPLY_MODE' order by RecIndex");
    ASSERT_FALSE(q.eof()) << "no user-log row of the application";
    const std::string detail = q.getStringField(0);
    const std::string noRight = std::to_string(Master(0x3002));
    EXPECT_NE(detail.find(noRight), std::string::npos) << detail;
    for (std::uint32_t h : {left, right})
        EXPECT_NE(detail.find("\"" + std::to_string(h) + "\""), std::string::npos) << h << ": " << detail;

    // The administrator's own application closes and takes over as before.
    std::wstring end;
    EXPECT_EQ(ApplyModeSTL(kMode, end, kE2eWaitMs, nullptr), Master(0));
}

// A replacing mode takes the places of the windows of the modes it replaces:
// where such a window is the administrator's, the operator's mode leaves it
// and does not open its own window there, and the result names both.
TEST_F(OperatorModeE2E, AnOperatorsReplacingModeNamesTheWindowItDidNotOpen)
{
    ASSERT_EQ(SaveMode(RightHalfMode()), Master(0));
    std::wstring end;
    ASSERT_EQ(ApplyModeSTL(kMode, end, kE2eWaitMs, nullptr), Master(0));
    ASSERT_TRUE(WaitUntil([&] { return sim.Windows().size() == 1; }, 5000));
    auto replacing = RightHalfMode();
    replacing->oid = L"RT_MODE.e2e-replacing";
    replacing->name = L"replacing";
    replacing->ReplaceModeId = {kMode};
    ASSERT_EQ(SaveMode(replacing), Master(0));
    const size_t before = sim.Commands().size();

    qsvtest::MasterClient op;
    ASSERT_TRUE(op.Connect(master.port));
    ASSERT_EQ(*op.Login("operator", "pw-operator").status, Master(0));
    const qsvtest::Reply r = op.Request(
        0x3009, "<request version=\"1\"><record><item>RT_MODE.e2e-replacing</item></record></request>", kE2eWaitMs);
    ASSERT_TRUE(r.status) << r.xml;
    EXPECT_NE(*r.status, Master(0)) << r.xml;
    pugi::xml_document doc;
    const pugi::xml_node modeItem = ModeDetail(op, r, doc);
    ASSERT_TRUE(modeItem);
    EXPECT_EQ(WindowsNamingTheSignal(modeItem, "open"), 1) << "the mode window not opened";
    EXPECT_EQ(WindowsNamingTheSignal(modeItem, "close"), 1) << "the window left alone";
    EXPECT_EQ(FirstAt(sim.Commands(), before, "<shut,"), -1) << "nothing shut on the processor";
    EXPECT_EQ(FirstAt(sim.Commands(), before, "<open,"), -1) << "nothing opened on the processor";
}

TEST_F(ModeE2E, AMissingModeAnswersItsStatusAndTheOthersStillApply)
{
    // Alone: the request fails and its detail holds "not found" (0x2006).
    std::wstring end;
    EXPECT_EQ(ApplyModeSTL(L"RT_MODE.e2e-none", end, kE2eWaitMs, nullptr), Master(1));
    ASSERT_FALSE(end.empty());
    std::list<MODE_ERROR_INFO> detail;
    ASSERT_EQ(GetModeErrorInfoSTL(end, detail, kE2eWaitMs, nullptr), Master(0));
    ASSERT_EQ(detail.size(), 1u);
    EXPECT_EQ(detail.front().status, kModeNotFound) << Hex(detail.front().status);
    EXPECT_EQ(CountLoggedPrefix("<open,"), 0u);

    // With a stored mode in the same request (0x3017, in request order): the
    // stored one is applied, the missing one keeps its status.
    ASSERT_EQ(SaveMode(RightHalfMode()), Master(0));
    end.clear();
    EXPECT_EQ(ApplyModeWithGroupIdSTL({{kMode, L""}, {L"RT_MODE.e2e-none", L""}}, end, kE2eWaitMs, nullptr), Master(1));
    EXPECT_TRUE(WaitUntil([&] { return FirstAt(sim.Commands(), 0, "<open,", kRightHalf) >= 0; }, 5000));
    detail.clear();
    ASSERT_EQ(GetModeErrorInfoSTL(end, detail, kE2eWaitMs, nullptr), Master(0));
    ASSERT_EQ(detail.size(), 2u);
    EXPECT_EQ(detail.front().oid, kMode);
    EXPECT_EQ(detail.front().status, Master(0)) << Hex(detail.front().status);
    EXPECT_EQ(detail.back().status, kModeNotFound) << Hex(detail.back().status);
    EXPECT_EQ(sim.Windows().size(), 1u);

    // The application form 0x3022 answers the same for a missing mode.
    end.clear();
    EXPECT_EQ(ApplyModeSTL2(L"RT_MODE.e2e-none", L"", L"", L"", end, kE2eWaitMs, nullptr), Master(1));
}

// 0x3022 with a split screen: the mode that shows it on the named wall is
// made and stored the first time, and applied.
TEST_F(ModeE2E, ASplitScreensModeIsMadeOnItsFirstApplication)
{
    auto split = std::make_shared<SPLIT_SCREEN_RESOURCE>();
    split->type = RT_SPLIT_SCREEN;
    split->oid = L"RT_SPLIT_SCREEN.e2e";
    split->name = L"e2e split";
    split->wallid = kE2eWall;
    split->row = 1;
    split->column = 2;
    split->windows = RightHalfMode()->windows;
    const TVK_RES_TYPE type = RT_SPLIT_SCREEN;
    std::wstring end;
    ASSERT_EQ(AddResourceSTL_s(&type, L"", {split}, end, kE2eWaitMs), Master(0));

    APPLY_MODE2_PARAM p;
    p.modeid = split->oid;
    p.type = RT_SPLIT_SCREEN;
    p.newWallid = kE2eWall;
    p.enableOsd = L"auto";
    end.clear();
    EXPECT_EQ(ApplyModeSTL2_Ex({p}, end, kE2eWaitMs, nullptr), Master(0));
    EXPECT_TRUE(WaitUntil([&] { return FirstAt(sim.Commands(), 0, "<open,", kRightHalf) >= 0; }, 5000));
    auto made = Stored<MODE_RESOURCE>(RT_MODE, std::wstring(L"RT_MODE@RT_SPLIT_SCREEN.e2e@") + kE2eWall);
    ASSERT_TRUE(made) << "the split screen's mode was not stored";
    EXPECT_EQ(made->wallid, kE2eWall);
    EXPECT_EQ(made->windows.window.size(), 1u);

    // A second application finds the stored mode.
    end.clear();
    EXPECT_EQ(ApplyModeSTL2_Ex({p}, end, kE2eWaitMs, nullptr), Master(0));
    EXPECT_EQ(sim.Windows().size(), 1u);
}

// The windows open when the master stops are back under their ids after its
// restart; a second stop replaces what the first one saved.
TEST_F(ModeE2E, WindowsOpenAtAStopAreBackAfterARestart)
{
    auto restart = [&] {
        master.service->Type("q");
        ASSERT_EQ(master.service->WaitExit(30000), 0) << master.service->Output();
        ASSERT_TRUE(WaitConnectFailure(std::chrono::seconds(5)));
        ASSERT_TRUE(master.Launch()) << master.service->Output();
        ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    };
    auto listed = [&] {
        std::list<TVK_WINDOW> windows;
        EXPECT_EQ(QuickEnumWallWndSTL(kE2eWall, windows, 2, kE2eWaitMs), Master(0));
        std::set<std::uint32_t> handles;
        for (const auto &w : windows)
            handles.insert(w.handle);
        return handles;
    };
    std::uint32_t first = 0;
    ASSERT_EQ(OpenOne({0, 0, 1920, 1080}, first), Master(0));
    ASSERT_NO_FATAL_FAILURE(restart());
    ASSERT_EQ(listed(), std::set<std::uint32_t>{first});

    // Now the right half only: the next restart brings that one back alone.
    std::map<std::uint32_t, std::uint64_t> closed;
    ASSERT_EQ(CloseWnd({first}, closed), Master(0));
    std::uint32_t second = 0;
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
    ASSERT_EQ(OpenWnd({E2eWindow({1920, 0, 1920, 1080})}, out), Master(0));
    ASSERT_FALSE(out.empty() || out.front().open.empty());
    second = out.front().open.front().handle;
    ASSERT_NE(second, first);
    ASSERT_NO_FATAL_FAILURE(restart());
    EXPECT_EQ(listed(), std::set<std::uint32_t>{second});
}

// With "Snapshot" "enable" every application saves the walls' layout; a
// "Last-" mode (the saved layout itself) is applied without saving it again.
// A mode whose own wall is gone runs on the first wall of its slave modes
// that exists.
class SnapshotModeE2E : public ModeE2E {
protected:
    std::string ExtraServerItems() const override
    {
        return ModeE2E::ExtraServerItems() + "<item oid=\"Snapshot\" value=\"enable\"/>";
    }
    fs::path SnapshotFile() const { return master.dir.path() / "snapshot.xml"; }
};

TEST_F(SnapshotModeE2E, ApplicationsSaveTheLayoutButTheLastModeDoesNot)
{
    // A mode of a wall that is gone, with a slave mode on the e2e wall.
    auto moved = RightHalfMode();
    moved->oid = L"RT_MODE.e2e-moved";
    moved->name = L"moved";
    moved->wallid = L"RT_WALL.gone";
    SLAVE_MODE slave;
    slave.wallid = kE2eWall;
    slave.windows = moved->windows;
    slave.windows.window.front().rect.left = 0;
    moved->slaveModes.push_back(slave);
    ASSERT_EQ(SaveMode(moved), Master(0));
    std::wstring end;
    EXPECT_EQ(ApplyModeSTL(moved->oid, end, kE2eWaitMs, nullptr), Master(0));
    EXPECT_TRUE(WaitUntil([&] { return FirstAt(sim.Commands(), 0, "<open,", kLeftHalf) >= 0; }, 5000))
        << "the slave mode's window on the e2e wall";
    EXPECT_EQ(FirstAt(sim.Commands(), 0, "<open,", kRightHalf), -1);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(SnapshotFile()); }, 5000));
    const std::string saved = qsvtest::ReadFile(SnapshotFile());
    EXPECT_NE(saved.find("RT_WALL.e2e"), std::string::npos) << saved;

    // The saved layout applied again: success, and nothing is saved.
    fs::remove(SnapshotFile());
    end.clear();
    EXPECT_EQ(ApplyModeSTL(L"RT_MODE.Last-e2e", end, kE2eWaitMs, nullptr), Master(0));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(fs::exists(SnapshotFile())) << "a Last- mode takes no snapshot";
    EXPECT_EQ(sim.Windows().size(), 1u);
}

// ---- scenes ---------------------------------------------------------------------------

namespace {

const wchar_t *kScene = L"RT_SCENE.e2e";

std::shared_ptr<SIGNAL_RESOURCE> Signal(int i)
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->type = RT_SIGNAL;
    s->oid = L"RT_SIGNAL.scene" + std::to_wstring(i);
    s->name = L"scene cam " + std::to_wstring(i);
    s->model = L"VGA";
    return s;
}

TVK_RESOURCE_PTR Header(int i)
{
    auto s = Signal(i);
    return std::make_shared<TVK_RESOURCE>(s->oid, RT_SIGNAL, s->name, 0u);
}

std::set<std::wstring> Ids(const TVK_RESOURCE_LIST &list)
{
    std::set<std::wstring> out;
    for (const auto &r : list)
        if (r)
            out.insert(r->oid);
    return out;
}

class SceneE2E : public LongKeepAlive {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LongKeepAlive::SetUp());
        ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
        const TVK_RES_TYPE signalType = RT_SIGNAL, sceneType = RT_SCENE;
        std::wstring end;
        ASSERT_EQ(AddResourceSTL_s(&signalType, L"", {Signal(1), Signal(2), Signal(3)}, end, kE2eWaitMs), Master(0));
        auto scene = std::make_shared<SCENE_RESOURCE>();
        scene->type = RT_SCENE;
        scene->oid = kScene;
        scene->name = L"e2e scene";
        scene->resources = {Header(1)};
        ASSERT_EQ(AddResourceSTL_s(&sceneType, L"", {scene}, end, kE2eWaitMs), Master(0));
        ASSERT_TRUE(messages.Connect(master.port + 1));
        ASSERT_EQ(*messages.Login(qsvtest::kAdminName, qsvtest::kAdminPassword).status, Master(0));
    }
    // The scene's members as the master reads them back.
    std::set<std::wstring> Members()
    {
        auto scene = Stored<SCENE_RESOURCE>(RT_SCENE, kScene);
        EXPECT_TRUE(scene);
        return scene ? Ids(scene->resources) : std::set<std::wstring>{};
    }
    // The next scene update pushed to the second client, decoded.
    std::shared_ptr<MSG_UPDATE_SCENE> NextSceneUpdate()
    {
        for (auto &r : messages.ReadUntil(kMsgUpdateScene, 5000)) {
            if (r.code != kMsgUpdateScene)
                continue;
            const std::u16string body = qsvtest::ToU16(r.xml);
            auto m = std::dynamic_pointer_cast<MSG_UPDATE_SCENE>(
                std::shared_ptr<TVKMSG>(ReadMessageBody(std::int32_t(r.code), body.data(), body.size())));
            EXPECT_TRUE(m) << r.xml;
            return m;
        }
        return nullptr;
    }
    // The signal ids of one update's scene entry.
    static std::set<std::wstring> SignalsOf(const MSG_UPDATE_SCENE &m)
    {
        std::set<std::wstring> out;
        for (const auto &scene : m.scenes) {
            EXPECT_EQ(scene.oid, kScene);
            for (const auto &list : scene.lists) {
                EXPECT_EQ(list.type, RT_SIGNAL);
                for (const auto &r : list.entries)
                    if (r)
                        out.insert(r->oid);
            }
        }
        return out;
    }
    qsvtest::MessageClient messages;
};

} // namespace

TEST_F(SceneE2E, MembersAddedAndRemovedArePushedToASecondClientAndReadBack)
{
    EXPECT_EQ(Members(), (std::set<std::wstring>{L"RT_SIGNAL.scene1"}));

    // The library's own message session is logged in: a log-in on another
    // command connection is pushed to it. Its message connection logs in
    // right after the command login, so a few probes are allowed.
    bool libraryHears = false;
    for (int attempt = 0; attempt < 3 && !libraryHears; ++attempt) {
        qsvtest::MasterClient other;
        ASSERT_TRUE(other.Connect(master.port));
        ASSERT_EQ(*other.Login(qsvtest::kAdminName, qsvtest::kAdminPassword).status, Master(0));
        libraryHears = WaitSeen(
            [] {
                for (const auto &p : g_seen.pushed)
                    if (p.code == 0x10001)
                        return true;
                return false;
            },
            2s);
    }

    std::wstring end;
    ASSERT_EQ(AddResource2SceneSTL(kScene, {Header(2), Header(3)}, end, kE2eWaitMs), Master(0));
    auto added = NextSceneUpdate();
    ASSERT_TRUE(added);
    EXPECT_TRUE(added->isAdd);
    ASSERT_EQ(added->scenes.size(), 1u);
    EXPECT_EQ(SignalsOf(*added), (std::set<std::wstring>{L"RT_SIGNAL.scene2", L"RT_SIGNAL.scene3"}));
    // The members go out with their records, not just their ids.
    for (const auto &list : added->scenes.front().lists)
        for (const auto &r : list.entries)
            EXPECT_EQ(r->name.rfind(L"scene cam ", 0), 0u) << pugi::as_utf8(r->oid);
    EXPECT_EQ(Members(), (std::set<std::wstring>{L"RT_SIGNAL.scene1", L"RT_SIGNAL.scene2", L"RT_SIGNAL.scene3"}));

    ASSERT_EQ(RemoveResourceFromSceneSTL(kScene, {Header(1)}, end, kE2eWaitMs), Master(0));
    auto removed = NextSceneUpdate();
    ASSERT_TRUE(removed);
    EXPECT_FALSE(removed->isAdd);
    EXPECT_EQ(SignalsOf(*removed), (std::set<std::wstring>{L"RT_SIGNAL.scene1"}));
    EXPECT_EQ(Members(), (std::set<std::wstring>{L"RT_SIGNAL.scene2", L"RT_SIGNAL.scene3"}));

    // The library's own receiver got both updates too.
    ASSERT_TRUE(libraryHears) << "the library's message session never heard a log-in";
    EXPECT_TRUE(WaitSeen(
        [] {
            int n = 0;
            for (const auto &p : g_seen.pushed)
                n += p.code == std::int32_t(kMsgUpdateScene);
            return n == 2;
        },
        3s))
        << [] {
               std::lock_guard<std::mutex> g(g_seen.lock);
               return Describe();
           }();

    // Entering the scene is answered.
    EXPECT_EQ(EnterSceneSTL(kScene, end, kE2eWaitMs), Master(0));
}

// A scene change of more members than the master takes in one request
// (1,024) is sent by the library in parts the master takes: all 1,500 join
// the scene, and all leave it again.
TEST_F(SceneE2E, MoreMembersThanOneRequestMayNameJoinAndLeaveInParts)
{
    const TVK_RES_TYPE signalType = RT_SIGNAL;
    std::wstring end;
    TVK_RESOURCE_LIST headers;
    for (int from = 100; from < 1600; from += 750) {
        TVK_RESOURCE_LIST part;
        for (int i = from; i < from + 750; ++i) {
            part.push_back(Signal(i));
            headers.push_back(Header(i));
        }
        ASSERT_EQ(AddResourceSTL_s(&signalType, L"", part, end, kE2eWaitMs), Master(0));
    }
    ASSERT_EQ(AddResource2SceneSTL(kScene, headers, end, kE2eWaitMs), Master(0));
    std::set<std::wstring> expected = Ids(headers);
    expected.insert(L"RT_SIGNAL.scene1");
    EXPECT_EQ(Members(), expected);
    ASSERT_EQ(RemoveResourceFromSceneSTL(kScene, headers, end, kE2eWaitMs), Master(0));
    EXPECT_EQ(Members(), (std::set<std::wstring>{L"RT_SIGNAL.scene1"}));
}
