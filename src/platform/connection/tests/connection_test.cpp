// The simulated Connection kit: logins, screens, windows, workspaces, the
// injected faults, network events and the demo configuration file.
#include <Connection/Connection.h>
#include <Connection/SimulatedKit.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

using namespace TConnection;

// Each test starts from a simulator that SetUp has emptied and given one processor with one
// screen. The simulator's state is reached through free functions and not through an object, so it
// outlives a test, and the Reset is what keeps tests independent of each other.
class Kit : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::Reset();
        sim::AddProcessor("127.0.0.1", 8000, "u", "p");
        // The processor has to be registered first: for an address without one, AddScreen returns
        // 0 instead of a screen number.
        screen = sim::AddScreen("127.0.0.1", 8000, "wall", 3, 2, 1920, 1080);
    }
    // Returns the handle whether or not the login succeeded and leaves the login's result in last,
    // so callers check last before relying on the handle. Init is checked with EXPECT because
    // gtest's ASSERT macros return without a value and cannot be used in a function that returns
    // one.
    KitHandle LogIn(const std::string &password = "p")
    {
        KitHandle h = 0;
        EXPECT_EQ(Init(7, &h, nullptr), 0);
        int32_t error = 0;
        last = Login(h, "u", password, "127.0.0.1", "8000", 1, 1, "", "", &error);
        return h;
    }
    int32_t screen = 0;
    // Starts at a value other than 0, so that a test which reads it before calling LogIn cannot
    // mistake it for a successful login.
    int32_t last = -99;
};

TEST_F(Kit, LoginComparesTheBytesSentAndScreensAreNumberedFrom30001)
{
    EXPECT_EQ(screen, 30001);
    EXPECT_EQ(sim::AddScreen("127.0.0.1", 8000, "b", 1, 1, 10, 10), 30002);
    EXPECT_EQ(sim::AddScreen("10.0.0.1", 8000, "c", 1, 1, 10, 10), 0);
    // Differs from the registered password in case alone, which shows that the comparison does not
    // fold case.
    KitHandle wrong = LogIn("P");
    EXPECT_NE(last, 0);
    std::list<int32_t> screens;
    EXPECT_NE(GetScreenList(wrong, screens), 0);
    KitHandle h = LogIn();
    ASSERT_EQ(last, 0);
    ASSERT_EQ(GetScreenList(h, screens), 0);
    EXPECT_EQ(screens, (std::list<int32_t>{30001, 30002}));
    ScreenInfo info;
    ASSERT_EQ(GetScreenInfo(h, 30001, info), 0);
    EXPECT_EQ(info.name, "wall");
    // 3 columns of 1920 pixels give 5760.
    EXPECT_EQ(info.columns * info.unitWidth, 5760);
    EXPECT_NE(GetScreenInfo(h, 30009, info), 0);
    // Two logins were tried on this processor, but the refused one is not counted.
    EXPECT_EQ(sim::LoggedIn("127.0.0.1", 8000), 1);
    Logout(h);
    EXPECT_EQ(sim::LoggedIn("127.0.0.1", 8000), 0);
    EXPECT_NE(GetScreenList(h, screens), 0);
}

TEST_F(Kit, BadPortTextsAndUnknownProcessorsAreRefused)
{
    // The cases are an empty text, the values just outside 1 to 65535, a number with a trailing
    // letter, a sign, and a number with too many digits.
    for (const char *port : {"", "0", "65536", "80a", "-1", "123456"}) {
        KitHandle h = 0;
        Init(7, &h, nullptr);
        int32_t error = 0;
        EXPECT_NE(Login(h, "u", "p", "127.0.0.1", port, 1, 1, "", "", &error), 0) << port;
    }
    KitHandle h = 0;
    Init(7, &h, nullptr);
    // The null error pointer is allowed here: the refusal is read from the return value.
    EXPECT_NE(Login(h, "u", "p", "127.0.0.2", "8000", 1, 1, "", "", nullptr), 0);
    EXPECT_NE(Login(999, "u", "p", "127.0.0.1", "8000", 1, 1, "", "", nullptr), 0);
}

TEST_F(Kit, WindowsOpenMoveStackAndClose)
{
    KitHandle h = LogIn();
    ScreenWindowInfo w;
    w.windowId = 1;
    w.left = 0, w.right = 100, w.top = 0, w.bottom = 50, w.channel = 3;
    ASSERT_EQ(SetOpenScreenWindow(h, screen, {w}), 0);
    // The second window reuses the rectangle of the first, so the kit accepts full overlap and the
    // stacking order alone tells the two apart.
    w.windowId = 2;
    ASSERT_EQ(SetOpenScreenWindow(h, screen, {w}), 0);
    EXPECT_NE(SetOpenScreenWindow(h, 30099, {w}), 0);
    ScreenWindowInfo empty = w;
    // With right equal to left the width is 0, and such a window must be refused.
    empty.right = empty.left;
    EXPECT_NE(SetOpenScreenWindow(h, screen, {empty}), 0);
    ScreenWindowInfo moved;
    moved.windowId = 1;
    moved.left = 10, moved.right = 20, moved.top = 10, moved.bottom = 20, moved.channel = 4;
    ASSERT_EQ(SetScreenWindowParam(h, screen, {moved}), 0);
    // Window 7 was never opened. Changing it has to fail and must not open it, as the stacking
    // order checked below still holds just 1 and 2.
    moved.windowId = 7;
    EXPECT_NE(SetScreenWindowParam(h, screen, {moved}), 0);
    EXPECT_EQ(sim::Windows("127.0.0.1", 8000, screen).at(1).right, 20);
    // The order runs from bottom to top, so a newly opened window goes last. Moving window 1 left
    // its place alone; raising it gives 2, 1 and lowering it gives 1, 2 again.
    EXPECT_EQ(sim::ZOrder("127.0.0.1", 8000, screen), (std::vector<int32_t>{1, 2}));
    ASSERT_EQ(SetScreenWindowOnTop(h, screen, {1}), 0);
    EXPECT_EQ(sim::ZOrder("127.0.0.1", 8000, screen), (std::vector<int32_t>{2, 1}));
    ASSERT_EQ(SetScreenWindowOnBottom(h, screen, {1}), 0);
    EXPECT_EQ(sim::ZOrder("127.0.0.1", 8000, screen), (std::vector<int32_t>{1, 2}));
    ASSERT_EQ(SetCloseScreenWindow(h, screen, {1}), 0);
    EXPECT_NE(SetCloseScreenWindow(h, screen, {1}), 0);
    // Window 2 is still open at this point, so the empty result below comes from this call.
    ASSERT_EQ(SetCloseAllScreenWindows(h, screen), 0);
    EXPECT_TRUE(sim::Windows("127.0.0.1", 8000, screen).empty());
    ASSERT_EQ(SetScreenEchoTest(h, 1, screen, 0xFF, 4), 0);
    EXPECT_EQ(sim::Echo("127.0.0.1", 8000, screen).pattern, 4);
    // The call log holds the function name and the arguments after the handle, with numbers in
    // decimal: 0xFF appears as 255.
    EXPECT_EQ(sim::Calls().back(), "SetScreenEchoTest 1 30001 255 4");
}

TEST_F(Kit, WorkspacesAreAddedChangedAndDeleted)
{
    KitHandle h = LogIn();
    TS_WORKSPACE_INFO w;
    w.name = "seat";
    int32_t id = -1;
    ASSERT_EQ(AddWorkspace(h, w, &id), 0);
    EXPECT_EQ(id, 1);
    w.id = id;
    w.name = "renamed";
    ASSERT_EQ(SetWorkspace(h, w), 0);
    w.id = 5;
    EXPECT_NE(SetWorkspace(h, w), 0);
    std::list<TS_WORKSPACE_INFO> list;
    ASSERT_EQ(GetWorkspace(h, list), 0);
    ASSERT_EQ(list.size(), 1u);
    {
        // A free id sent along is kept; a taken one gives the next free.
        TS_WORKSPACE_INFO numbered;
        numbered.id = 40002;
        int32_t kept = 0;
        ASSERT_EQ(AddWorkspace(h, numbered, &kept), 0);
        EXPECT_EQ(kept, 40002);
        ASSERT_EQ(AddWorkspace(h, numbered, &kept), 0);
        EXPECT_EQ(kept, 40003);
        ASSERT_EQ(DeleteWorkspace(h, {40002, 40003}), 0);
    }
    // The list was fetched before the numbered workspaces were added, so it still holds the single
    // renamed entry.
    EXPECT_EQ(list.front().name, "renamed");
    // Id 1 exists and 9 does not. The whole call is refused and nothing is deleted, which is why
    // one workspace remains.
    EXPECT_NE(DeleteWorkspace(h, {1, 9}), 0);
    EXPECT_EQ(sim::Workspaces("127.0.0.1", 8000).size(), 1u);
    ASSERT_EQ(DeleteWorkspace(h, {1}), 0);
    EXPECT_TRUE(sim::Workspaces("127.0.0.1", 8000).empty());
    TS_BOX_INFO box;
    box.name = "box";
    sim::SetDeviceNodes("127.0.0.1", 8000, {box});
    std::list<TS_BOX_INFO> nodes;
    ASSERT_EQ(GetDeviceNode(h, 1, 0, {}, nodes), 0);
    EXPECT_EQ(nodes.front().name, "box");
}

TEST_F(Kit, InjectedFaultsAnswerAsAsked)
{
    sim::SetFault("Init", sim::Fault::ZeroHandle);
    // A start value other than 0 proves that Init wrote the zero itself while still reporting
    // success.
    KitHandle h = 5;
    EXPECT_EQ(Init(7, &h, nullptr), 0);
    EXPECT_EQ(h, 0u);
    // A fault set this way stays until it is set to None, so it must be cleared before LogIn calls
    // Init again.
    sim::SetFault("Init", sim::Fault::None);
    sim::SetFault("Login", sim::Fault::RefuseLogin);
    LogIn();
    EXPECT_NE(last, 0);
    sim::SetFault("Login", sim::Fault::None);
    h = LogIn();
    ASSERT_EQ(last, 0);
    sim::SetFault("GetSignalList", sim::Fault::Throw);
    std::list<uint16_t> signals;
    EXPECT_THROW(GetSignalList(h, signals), std::runtime_error);
    sim::SetFault("GetSignalList", sim::Fault::NonZero);
    EXPECT_NE(GetSignalList(h, signals), 0);
    sim::SetFault("GetSignalList", sim::Fault::None);
    EXPECT_EQ(GetSignalList(h, signals), 0);
}

// Written by the kit's thread and read by the test's thread, hence atomic.
std::atomic<int> g_events{0};
// The user pointer carries the id of the registering thread, which must stay alive until the last
// event. Flags are summed, so the total shows which events arrived.
void OnEvent(KitHandle, int32_t flag, void *user)
{
    EXPECT_NE(std::this_thread::get_id(), *static_cast<std::thread::id *>(user));
    g_events += flag;
}

TEST_F(Kit, NetworkEventsRunOnAThreadOfTheKitAndALossEndsTheLogin)
{
    g_events = 0; // what an earlier run of this test counted
    KitHandle h = LogIn();
    std::thread::id self = std::this_thread::get_id();
    ASSERT_EQ(SetNetEventCallback(h, &OnEvent, &self), 0);
    // Returns how many logins were notified. The counter is read straight afterwards without
    // waiting, so the call must not return before the callback has finished.
    EXPECT_EQ(sim::RaiseNetEvent("127.0.0.1", 8000, 0x100), 1);
    EXPECT_EQ(g_events.load(), 0x100);
    std::list<int32_t> screens;
    EXPECT_EQ(GetScreenList(h, screens), 0); // flag with a zero low byte: still logged in
    // Flag 1 has a low byte other than zero, which ends the login. The next event therefore finds
    // nobody to notify and returns 0.
    EXPECT_EQ(sim::RaiseNetEvent("127.0.0.1", 8000, 1), 1);
    EXPECT_NE(GetScreenList(h, screens), 0);
    EXPECT_EQ(sim::RaiseNetEvent("127.0.0.1", 8000, 1), 0);
    Logout(h);
}

TEST(KitConfig, TheDemoFileRegistersProcessorsScreensAndSignals)
{
    sim::Reset();
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/conn_cfg_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path file = std::filesystem::path(pattern) / "Connection.ini";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // LoadConfig reads it. The screen with 0 columns is dropped without using up a number, making
    // the 2x2 one 30002. Of the signals, x is no number and 70000 does not fit in 16 bits, leaving
    // 1, 2, 3. The section with an empty host does not make the load fail.
    std::ofstream(file) << "[one]\nhost=127.0.0.1\nport=8000\nuser=admin\npassword=pw\n"
                           "screens=3x2@1920x1080:Wall A; 0x1@10x10; 2x2@1280x720\nsignals=1, 2,x,70000,3\n"
                           "[broken]\nhost=\nport=1\n";
    ASSERT_TRUE(sim::LoadConfig(file));
    EXPECT_FALSE(sim::LoadConfig(std::filesystem::path(pattern) / "missing.ini"));
    KitHandle h = 0;
    Init(7, &h, nullptr);
    ASSERT_EQ(Login(h, "admin", "pw", "127.0.0.1", "8000", 1, 1, "", "", nullptr), 0);
    std::list<int32_t> screens;
    GetScreenList(h, screens);
    EXPECT_EQ(screens, (std::list<int32_t>{30001, 30002}));
    ScreenInfo info;
    GetScreenInfo(h, 30001, info);
    EXPECT_EQ(info.name, "Wall A");
    std::list<uint16_t> signals;
    GetSignalList(h, signals);
    EXPECT_EQ(signals, (std::list<uint16_t>{1, 2, 3}));
    std::filesystem::remove_all(pattern);
}

} // namespace

namespace {

TEST(KitConfig, BoxesAndSeatsComeFromTheFile)
{
    sim::Reset();
    char pattern[] = "/tmp/conn_seat_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path file = std::filesystem::path(pattern) / "Connection.ini";
    // Entries are separated by semicolons and fields by commas, while a seat's last field joins
    // box ids with slashes. The seat whose id is x is dropped, and Side, with nothing after its
    // last comma, is kept without screens.
    std::ofstream(file) << "[kit]\nhost=127.0.0.1\nport=8001\nuser=admin\npassword=pw\n"
                           "boxes=B1,10.0.0.1,In one,1,1; B2,10.0.0.2,Out one,2,2;B3,10.0.0.3,Out two,2,2;bad,1,2\n"
                           "seats=40001,Desk,2,1,1,B2/B3; 40003,Side,1,1,0,; x,broken,1,1,0,B2\n";
    ASSERT_TRUE(sim::LoadConfig(file));
    const auto seats = sim::Workspaces("127.0.0.1", 8001);
    ASSERT_EQ(seats.size(), 2u);
    EXPECT_EQ(seats.front().id, 40001);
    EXPECT_EQ(seats.front().name, "Desk");
    EXPECT_EQ(seats.front().mode.hnum, 2);
    EXPECT_EQ(seats.front().mode.vnum, 1);
    EXPECT_EQ(seats.front().master_dev, 1);
    ASSERT_EQ(seats.front().screens.size(), 2u);
    EXPECT_EQ(seats.front().screens.front().device_id, "B2");
    // The seat entry names just the box id; the screen's name is taken from the box entry with
    // that id.
    EXPECT_EQ(seats.front().screens.front().name, "Out one");
    EXPECT_EQ(seats.back().name, "Side");
    EXPECT_TRUE(seats.back().screens.empty());
    // The boxes as the kit lists them: the entry with too few fields is
    // dropped, the others are read field by field with spaces trimmed.
    KitHandle h = 0;
    Init(7, &h, nullptr);
    ASSERT_EQ(Login(h, "admin", "pw", "127.0.0.1", "8001", 1, 1, "", "", nullptr), 0);
    std::list<TS_BOX_INFO> nodes;
    ASSERT_EQ(GetDeviceNode(h, 1, 0, {}, nodes), 0);
    ASSERT_EQ(nodes.size(), 3u);
    const TS_BOX_INFO &second = *std::next(nodes.begin());
    EXPECT_EQ(second.id, "B2");
    EXPECT_EQ(second.ip, "10.0.0.2");
    EXPECT_EQ(second.name, "Out one");
    EXPECT_EQ(second.device_type, 2);
    EXPECT_EQ(second.module_type, 2);
    EXPECT_EQ(nodes.back().id, "B3");
    Logout(h);
    std::filesystem::remove_all(pattern);
}

} // namespace

namespace {

// A kit registered from an INI file of the test's own (one processor on
// 127.0.0.1:`port`, user "admin", the file's further `keys`) and logged in.
class KitFromFile {
public:
    // A constructor cannot report failure through ASSERT, so each early return leaves loggedIn
    // false. Tests must check that flag before using the handle.
    KitFromFile(int port, const std::string &keys) : m_port(port)
    {
        sim::Reset();
        char pattern[] = "/tmp/conn_fault_XXXXXX";
        if (!mkdtemp(pattern))
            return;
        m_dir = pattern;
        const std::filesystem::path file = m_dir / "Connection.ini";
        std::ofstream(file) << "[kit]\nhost=127.0.0.1\nport=" + std::to_string(port) + "\nuser=admin\npassword=pw\n" +
                                   keys;
        if (!sim::LoadConfig(file))
            return;
        Init(7, &handle, nullptr);
        loggedIn = Login(handle, "admin", "pw", "127.0.0.1", std::to_string(port), 1, 1, "", "", nullptr) == 0;
    }
    // Cleaning up here means that a test left early by a failed ASSERT still removes its directory
    // and resets the simulator. The directory is empty when mkdtemp failed, and then there is
    // nothing to remove.
    ~KitFromFile()
    {
        Logout(handle);
        sim::Reset();
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir);
    }
    // Reads the simulator's stored workspaces without a handle, so a test can compare them with
    // what the kit's calls answered.
    std::list<TS_WORKSPACE_INFO> Workspaces() const { return sim::Workspaces("127.0.0.1", uint16_t(m_port)); }

    KitHandle handle = 0;
    bool loggedIn = false;

private:
    int m_port;
    std::filesystem::path m_dir;
};

TEST(KitConfig, FaultsNamedInTheFileAnswerAFailure)
{
    KitFromFile kit(8002, "seats=40001,Desk,1,1,1,\nfaults=SetWorkspace,\n");
    ASSERT_TRUE(kit.loggedIn);
    // A copy taken from a temporary list: renaming it does not touch the stored seat until
    // SetWorkspace accepts it.
    TS_WORKSPACE_INFO seat = kit.Workspaces().front();
    seat.name = "Changed";
    // The seat's id, 40001, is registered, so the refusal comes from the fault and not from an
    // unknown id.
    EXPECT_NE(SetWorkspace(kit.handle, seat), 0);
    EXPECT_EQ(kit.Workspaces().front().name, "Desk");
    // Only the named function fails.
    std::list<TS_WORKSPACE_INFO> listed;
    EXPECT_EQ(GetWorkspace(kit.handle, listed), 0);
}

// A fault named with ":once" refuses the first call only: a retry succeeds.
TEST(KitConfig, AFaultMarkedOnceRefusesOnlyTheFirstCall)
{
    KitFromFile kit(8003, "seats=40001,Desk,1,1,1,\nfaults=AddWorkspace:once,SetWorkspace\n");
    ASSERT_TRUE(kit.loggedIn);
    TS_WORKSPACE_INFO seat = kit.Workspaces().front();
    // Clears the copied 40001, which the existing seat already holds, so that the kit picks the
    // number.
    seat.id = 0;
    seat.name = "New";
    int32_t id = 0;
    EXPECT_NE(AddWorkspace(kit.handle, seat, &id), 0);
    // The refused call stored nothing: the count stays at 1 and reaches 2 with the retry.
    EXPECT_EQ(kit.Workspaces().size(), 1u);
    EXPECT_EQ(AddWorkspace(kit.handle, seat, &id), 0);
    EXPECT_EQ(kit.Workspaces().size(), 2u);
    // A fault without the mark stays.
    EXPECT_NE(SetWorkspace(kit.handle, seat), 0);
    EXPECT_NE(SetWorkspace(kit.handle, seat), 0);
}

} // namespace
