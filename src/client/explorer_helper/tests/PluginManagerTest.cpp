// The plug-in manager with small test plug-ins copied into a plugins/ folder
// of a per-test runtime folder: candidates by rights and enable flags, the
// refusals (missing entry, writable file, names leaving the folder), the
// lifecycle in order, unloading in reverse, and snapshots across a restart.
#include "CoreOnFakeMaster.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>

#include <plexa_os/AtomicFile.h>
#include <plexa_os/Log.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Guards the trace as well as the fixture's logged lines and levels. It is not recursive and the
// log sink takes it, so code that holds it must not call anything that logs.
std::mutex g_traceLock;
// Global because the plug-ins report through a plain C function that has no context argument.
std::vector<std::wstring> g_trace;

std::vector<std::wstring> Trace()
{
    // Returns a copy made under the lock, so a caller can walk through it without holding the
    // lock.
    std::lock_guard<std::mutex> g(g_traceLock);
    return g_trace;
}

} // namespace

// The host export the test plug-ins report their calls to.
PLEXA_EXTERN_C void PluginTrace(const wchar_t *line)
{
    std::lock_guard<std::mutex> g(g_traceLock);
    // The text is copied into the vector, so the plug-in's buffer has to last only for the call.
    g_trace.push_back(line);
}

namespace {

// Builds a runtime folder per test and records two streams: what the plug-ins report through
// PluginTrace, and what the program logs through a sink. Tests check the first for calls and their
// order and the second for the reason of a refusal.
class PluginManager : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        CoreOnFakeMaster::SetUp();
        char pattern[] = "/tmp/qcl-plug-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directories(dir / "plugins");
        // The libraries are copied for each test, so a test may delete them or change their
        // permissions without touching the build folder. The fifth one is installed by the test
        // that needs it.
        for (int i = 1; i <= 4; ++i)
            Install("core_plugin" + std::to_string(i) + ".so", "plugins");
        // The sink captures this, so it has to be removed before the fixture goes away.
        plexa::os::SetLogSink([this](plexa::os::LogLevel level, std::string_view line) {
            std::lock_guard<std::mutex> g(g_traceLock);
            logged.emplace_back(line);
            levels.push_back(level);
        });
        std::lock_guard<std::mutex> g(g_traceLock);
        // The trace is global and would otherwise still hold the calls of the previous test.
        g_trace.clear();
    }
    void TearDown() override
    {
        // The order matters: plug-ins go while their folder and the log sink still exist, then the
        // sink is detached from this object, then the files are removed. The base class, set up
        // first, is torn down last.
        ResetPluginManagerForTest();
        plexa::os::SetLogSink({});
        fs::remove_all(dir);
        CoreOnFakeMaster::TearDown();
    }
    void Install(const std::string &file, const std::string &folder)
    {
        fs::create_directories(dir / folder);
        fs::copy_file(fs::path(CORE_PLUGIN_DIR) / file, dir / folder / file, fs::copy_options::overwrite_existing);
        // Set explicitly because the copied mode may depend on the build machine's umask, and a
        // library its group can write to is refused.
        fs::permissions(dir / folder / file, fs::perms(0755));
    }
    void LoadList(const std::string &items)
    {
        // The items are inserted as raw XML, so a test can write any attribute combination,
        // including incomplete ones.
        ASSERT_TRUE(plexa::os::WriteFileAtomic(dir / "plugin_load.xml", "<root><Plugin>" + items + "</Plugin></root>"));
    }
    std::wstring Dir() const { return dir.wstring() + L"/"; }
    bool Logged(const std::string &text)
    {
        std::lock_guard<std::mutex> g(g_traceLock);
        for (const auto &l : logged)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    // The lines logged above debug level that contain `text`.
    int LoudLines(const std::string &text)
    {
        std::lock_guard<std::mutex> g(g_traceLock);
        int n = 0;
        // The two vectors are filled together under the lock, so the same index belongs to the
        // same line. Debug lines themselves do not count.
        for (std::size_t i = 0; i < logged.size(); ++i)
            n += levels[i] > plexa::os::LogLevel::Debug && logged[i].find(text) != std::string::npos;
        return n;
    }
    int LinesWith(const std::string &text)
    {
        // Counts lines of every level, unlike LoudLines. The two together show that a message was
        // written, but only at debug level.
        std::lock_guard<std::mutex> g(g_traceLock);
        return int(std::count_if(logged.begin(), logged.end(),
                                 [&](const std::string &l) { return l.find(text) != std::string::npos; }));
    }

    fs::path dir;
    std::vector<std::string> logged;
    std::vector<plexa::os::LogLevel> levels;
};

// Two entries any user gets, one for the administrator only, one switched off.
const char kList[] = R"(<item dll="core_plugin2.so" rights="USER" enable="TRUE"/>)"
                     R"(<item dll="core_plugin1.dll" rights="user" enable="true" value="false"/>)"
                     R"(<item dll="core_plugin3.so" rights="admin" enable="true" value="TRUE"/>)"
                     R"(<item dll="core_plugin4.so" rights="user" enable="no"/>)";

// Nobody logs in here, so only entries with user rights qualify, in either letter case. The admin
// entry and the one with enable="no" drop out, which leaves two of four.
TEST_F(PluginManager, CandidatesFollowRightsAndEnableFlags)
{
    LoadList(kList);
    // The stale entry shows that the map is emptied even when the folder is null.
    std::map<std::wstring, bool> visible{{L"stale", true}};
    GetPluginDefaultVisibleStatus(nullptr, visible);
    EXPECT_TRUE(visible.empty());
    GetPluginDefaultVisibleStatus(Dir().c_str(), visible);
    // The list names core_plugin1.dll but the result says .so, so the suffix is adapted to the
    // platform. An entry without a value attribute is visible; value="false" hides it but still
    // makes it a candidate.
    EXPECT_EQ(visible, (std::map<std::wstring, bool>{{L"core_plugin2.so", true}, {L"core_plugin1.so", false}}));
    // The result is the number of plug-ins started, hidden ones included; a null folder gives -1
    // instead.
    EXPECT_EQ(LoadExplorerPlugins_Ex(Dir().c_str(), nullptr, nullptr, nullptr, 1), 2);
    EXPECT_EQ(LoadExplorerPlugins_Ex(nullptr, nullptr, nullptr, nullptr, 1), -1);
}

TEST_F(PluginManager, TheAdministratorGetsEveryEnabledPluginAndTheLifecycleRunsInOrder)
{
    // The id is written in different letter case on purpose: the administrator must still be
    // recognised.
    LoginAs(L"rt_user.ADMIN");
    LoadList(kList);
    std::map<std::wstring, bool> visible;
    GetPluginDefaultVisibleStatus(Dir().c_str(), visible);
    EXPECT_EQ(visible.size(), 3u);
    EXPECT_TRUE(visible[L"core_plugin3.so"]);

    std::vector<std::wstring> progress;
    // A lambda without captures converts to the plain callback pointer, so the vector travels
    // through the context argument.
    auto onProgress = [](const wchar_t *text, void *ctx) {
        static_cast<std::vector<std::wstring> *>(ctx)->push_back(text);
    };
    EXPLORER_HOST_INFO host;
    ASSERT_EQ(LoadExplorerPlugins_Ex(Dir().c_str(), &host, onProgress, &progress, 1), 3);
    // Loading follows the order of the list, not of the names, so plugin2 comes first.
    EXPECT_EQ(progress, (std::vector<std::wstring>{L"plugin2 ...", L"plugin1 ...", L"plugin3 ..."}));
    // The minimal plug-in's absent optional entries are no error: one debug
    // line names them all.
    EXPECT_FALSE(Logged("Error, missing function"));
    EXPECT_EQ(LoudLines("dllOnMainWndCreate"), 0);
    EXPECT_EQ(LinesWith("dllRevertPluginSnapshot"), 1);
    EXPECT_EQ(LinesWith("dllOnMainWndCreate"), 1);
    EXPECT_TRUE(Logged("has no optional dllOnMainWndCreate, dllOnMainWndDestroy"));

    // The plug-in without dllOnMainWndCreate hears the event targeted at it.
    static std::vector<std::uint32_t> created;
    // Static because the callback below cannot capture; cleared so that a repeated run in the same
    // process starts empty.
    created.clear();
    const GUID listener{0xC0DE0003u, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
    // OnMainWndCreate raises the event, so the event manager and the registration must be in place
    // before it.
    InitEventManager();
    ASSERT_EQ(RegisterMonitorEvent(
                  &EVENT_MAIN_WND_CREATED, &listener,
                  [](MONITOR_EVENT *e, void *) { created.push_back(e->target ? e->target->Data1 : 0); }, nullptr),
              0);
    OnMainWndCreate(nullptr, nullptr, nullptr);
    OnLoadPluginFinish();
    OnMainWndDestroy();
    UnLoadExplorerPlugins();
    UnInitEventManager();
    EXPECT_EQ(created, (std::vector<std::uint32_t>{0xC0DE0003u}));
    // Each plug-in gets its data and start call before the next one is loaded. Later calls go
    // round in load order and stop runs in reverse. Plugin3 shows only data, start and stop since
    // it lacks the optional entries.
    EXPECT_EQ(Trace(),
              (std::vector<std::wstring>{L"plugin2:data", L"plugin2:start 6", L"plugin1:data", L"plugin1:start 6",
                                         L"plugin3:data", L"plugin3:start 6", L"plugin2:create", L"plugin1:create",
                                         L"plugin2:finish", L"plugin1:finish", L"plugin2:destroy", L"plugin1:destroy",
                                         L"plugin3:stop", L"plugin1:stop", L"plugin2:stop"}));
}

TEST_F(PluginManager, RefusedLibrariesAreSkippedWithOneLine)
{
    // Four of the five entries fail, each for its own reason: no stop function, a path in the
    // name, no such file, and a group-writable file. Plugin2 sits between them to show that a
    // refusal does not end the loading.
    LoadList(R"(<item dll="core_plugin4.so" rights="user" enable="true"/>)"
             R"(<item dll="../core_plugin1.so" rights="user" enable="true"/>)"
             R"(<item dll="missing.so" rights="user" enable="true"/>)"
             R"(<item dll="core_plugin2.so" rights="user" enable="true"/>)"
             R"(<item dll="core_plugin1.so" rights="user" enable="true"/>)");
    // A loadable copy really exists at that place, so the refusal comes from the name and not from
    // a missing file.
    Install("core_plugin1.so", "."); // beside the host: never reached by "../"
    // 0775 differs from the usual 0755 only by the group's write bit, and that is enough for a
    // refusal.
    fs::permissions(dir / "plugins" / "core_plugin1.so", fs::perms(0775));
    std::map<std::wstring, bool> visible;
    // The map is not checked here. The call stands first because each load with a last argument of
    // 1 in these tests comes after the list was read this way.
    GetPluginDefaultVisibleStatus(Dir().c_str(), visible);
    EXPECT_EQ(LoadExplorerPlugins_Ex(Dir().c_str(), nullptr, nullptr, nullptr, 1), 1);
    // A missing required entry refuses the library, with one line above debug level.
    EXPECT_EQ(LoudLines("dllStopPlugin"), 1);
    EXPECT_TRUE(Logged("Error, missing function : dllStopPlugin"));
    EXPECT_TRUE(Logged("not a plain file name: ../core_plugin1.so"));
    EXPECT_TRUE(Logged("Load Library is failed."));
    // Plugin4 left no line at all: the missing entry is noticed before any of its functions is
    // called.
    EXPECT_EQ(Trace(), (std::vector<std::wstring>{L"plugin2:data", L"plugin2:start 6"}));
}

// A plug-in whose start throws is not kept: it is stopped before its library
// is unloaded, so whatever its start set up is undone by its own stop.
TEST_F(PluginManager, APluginWhoseStartThrowsIsStoppedBeforeItIsUnloaded)
{
    Install("core_plugin5.so", "plugins");
    LoadList(R"(<item dll="core_plugin5.so" rights="user" enable="true"/>)"
             R"(<item dll="core_plugin2.so" rights="user" enable="true"/>)");
    std::map<std::wstring, bool> visible;
    GetPluginDefaultVisibleStatus(Dir().c_str(), visible);
    // The plug-in that failed is not counted, and the next one is still loaded.
    EXPECT_EQ(LoadExplorerPlugins_Ex(Dir().c_str(), nullptr, nullptr, nullptr, 1), 1);
    EXPECT_TRUE(Logged("the plug-in failed to start"));
    // The stop comes directly after the failed start, before plugin2 is touched, and not at the
    // final unloading.
    EXPECT_EQ(Trace(), (std::vector<std::wstring>{L"plugin5:data", L"plugin5:start 6", L"plugin5:stop",
                                                  L"plugin2:data", L"plugin2:start 6"}));
}

// This way of loading takes its folders from the manager's configuration and writes no
// plugin_load.xml, so neither rights nor enable flags apply: plugin3 starts without an
// administrator.
TEST_F(PluginManager, SearchFoldersInModeZero)
{
    Install("core_plugin2.so", "extra");
    Install("core_plugin3.so", "outside");
    // Plugin4 lacks a required entry; without it every library left in the folder can be loaded.
    fs::remove(dir / "plugins" / "core_plugin4.so");
    fs::create_directories(dir / "tvkexplorer");
    ASSERT_TRUE(plexa::os::WriteFileAtomic(dir / "tvkexplorer" / "PLUGIN_MGR_CONFIG.xml",
                                           "<c><PluginMgr><tsSearchPath>plugins||extra|../outside|/tmp"
                                           "</tsSearchPath></PluginMgr></c>"));
    // Three from plugins and one from extra make 4. The empty item between the two bars is
    // skipped, and the two paths outside the program folder are refused.
    EXPECT_EQ(LoadExplorerPlugins(Dir().c_str(), nullptr), 4);
    EXPECT_TRUE(Logged("not relative to the program): ../outside"));
    EXPECT_TRUE(Logged("not relative to the program): /tmp"));
    std::vector<std::wstring> started;
    for (const auto &t : Trace())
        if (t.find(L":start") != std::wstring::npos)
            started.push_back(t);
    // Folders are taken in the order of the search path and files by name within each. Plugin2
    // starts twice, since the same file name in another folder counts as another plug-in.
    EXPECT_EQ(started, (std::vector<std::wstring>{L"plugin1:start 6", L"plugin2:start 6", L"plugin3:start 6",
                                                  L"plugin2:start 6"}));
}

TEST_F(PluginManager, SnapshotsSurviveARestart)
{
    LoadList(R"(<item dll="core_plugin1.so" rights="user" enable="true"/>)"
             R"(<item dll="core_plugin2.so" rights="user" enable="true"/>)");
    std::map<std::wstring, bool> visible;
    GetPluginDefaultVisibleStatus(Dir().c_str(), visible);
    ASSERT_EQ(LoadExplorerPlugins_Ex(Dir().c_str(), nullptr, nullptr, nullptr, 1), 2);
    std::map<std::wstring, std::wstring> snapshots;
    GetPluginSnapshot(snapshots);
    // Snapshots are keyed by the plug-in's GUID in lower case without braces, so they do not
    // depend on the file name or load order.
    const std::wstring key1 = L"c0de0001-0001-0002-0102-030405060708";
    // Both plug-ins are loaded, but only one supplies a state, and the other gets no empty entry.
    EXPECT_EQ(snapshots, (std::map<std::wstring, std::wstring>{{key1, L"state of plugin1"}}));
    UnLoadExplorerPlugins();

    // The list is not read again: what was read before the first load still serves after the
    // unloading.
    ASSERT_EQ(LoadExplorerPlugins_Ex(Dir().c_str(), nullptr, nullptr, nullptr, 1), 2);
    // A saved state whose plug-in is no longer present must be passed over without a call to any
    // other plug-in.
    snapshots[L"c0de0009-0001-0002-0102-030405060708"] = L"not loaded";
    {
        std::lock_guard<std::mutex> g(g_traceLock);
        // Drops the calls of both loads, so only the revert call is left to compare.
        g_trace.clear();
    }
    RevertPluginSnapshot(snapshots);
    EXPECT_EQ(Trace(), (std::vector<std::wstring>{L"plugin1:revert state of plugin1"}));
}

} // namespace
