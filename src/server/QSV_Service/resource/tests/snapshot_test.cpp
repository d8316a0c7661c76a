// Mode snapshots: atomic saving, restore before the listeners open, torn
// and missing files.
#include "test_env.h"

#include <QSV_ResourceMgr/SnapshotMgr.h>

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/Redundancy.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <plexa_os/AtomicFile.h>

#include <gtest/gtest.h>

#include <condition_variable>

using namespace qsv;
using namespace resmgrtest;

namespace {

// Builds a window whose signal path has a single hop ending at the given processor. That is what
// gives a saved mode a processor to wait for before it is restored.
MODE_WINDOW ProcessorWindow(const std::wstring &processor)
{
    MODE_WINDOW w;
    w.type = WT_DSP;
    WND_SPATH_NODE hop;
    hop.dest.oid = processor;
    hop.dest.type = RT_PROCESSOR;
    w.spathroad.push_back(hop);
    return w;
}

// Notes the hook calls in their order. Hooks can run on a thread other than the test's, hence the
// lock and the wait.
struct Recorder {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::string> events;
    // Written before Add takes the lock, so a test that has waited for the "apply" event reads the
    // finished value.
    size_t appliedWindows = 0;
    void Add(const std::string &e)
    {
        std::lock_guard l(lock);
        events.push_back(e);
        cv.notify_all();
    }
    bool WaitFor(size_t n)
    {
        std::unique_lock l(lock);
        // The condition is also checked before waiting, so events that came earlier are not
        // missed. After 20 seconds without enough events the answer is false and the test fails
        // instead of hanging.
        return cv.wait_for(l, std::chrono::seconds(20), [&] { return events.size() >= n; });
    }
};

CTVKSnapshotMgr::Hooks HooksFor(Recorder &rec, std::function<void(MODE_RESOURCE &)> capture = {})
{
    CTVKSnapshotMgr::Hooks h;
    h.capture = std::move(capture);
    h.apply = [&rec](const MODE_RESOURCE &m) {
        rec.appliedWindows = m.windows.window.size();
        rec.Add("apply");
    };
    h.openListeners = [&rec] { rec.Add("listen"); };
    // Only this wall exists for the tests; a snapshot of any other wall must not be restored.
    h.wallKnown = [](const std::wstring &wall) { return wall == L"RT_WALL.1"; };
    return h;
}

TEST(Snapshot, SavedAtomicallyAndRestoredBeforeListenersOpen)
{
    RuntimeDir dir;
    const std::wstring file = (dir.path() / "snapshot.xml").wstring();
    {
        Recorder unused;
        CTVKSnapshotMgr writer;
        writer.SetFilePath(file);
        writer.SetModeText(L"ENABLE");
        // A stand-in peer on the redundancy interface records what it is sent.
        std::vector<std::pair<std::string, std::wstring>> forwarded;
        // The interface is one object for the whole process, and the callback refers to the local
        // list forwarded. It therefore has to be replaced by an empty link before this block ends.
        CRedundinterfaceAPI::GetInstance().InstallPeerLink(
            [&](const char *kind, const std::wstring &doc) {
                forwarded.emplace_back(kind, doc);
                return uint64_t(0);
            },
            {}, {});
        writer.SetHooks(HooksFor(unused, [](MODE_RESOURCE &m) {
            m.wallid = L"RT_WALL.1";
            m.windows.window.push_back(ProcessorWindow(L"RT_PROCESSOR.7"));
            m.windows.window.push_back(ProcessorWindow(L"RT_PROCESSOR.8"));
        }));
        writer.SendSnapshot();
        CRedundinterfaceAPI::GetInstance().InstallPeerLink({}, {}, {});
        ASSERT_EQ(forwarded.size(), 1u);
        EXPECT_EQ(forwarded[0].first, "RES_DATA");
        const std::wstring &doc = forwarded[0].second;
        // A match at position 0 means the document starts with this text. The peer's document has
        // no XML declaration, while the file checked below does.
        EXPECT_EQ(doc.rfind(L"<response version=\"1\"><record", 0), 0u);
        EXPECT_NE(doc.find(L"RT_PROCESSOR.8"), std::wstring::npos);
        EXPECT_NE(doc.find(L"</record><command>Snapshot</command></response>"), std::wstring::npos);
    }
    auto text = plexa::os::ReadWholeFile(dir.path() / "snapshot.xml");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->rfind("<?xml version=\"1.0\"?><response", 0), 0u) << *text;
    // Allows only the snapshot, the plug-in folder and lock files, so a temporary file left by the
    // atomic save would fail the test.
    for (auto &e : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_TRUE(e.path().filename() == "snapshot.xml" || e.path().filename() == "ResDB" ||
                    e.path().extension() == ".lock")
            << "left behind: " << e.path();
    }

    // A fresh manager, as after a restart: nothing is applied and the
    // listeners stay closed until both processors have reported.
    Recorder rec;
    CTVKSnapshotMgr reader;
    reader.SetFilePath(file);
    reader.SetModeText(L"enable");
    reader.SetHooks(HooksFor(rec));
    // One and two minutes, far longer than the 20 seconds WaitFor allows, so a restore seen here
    // was caused by the processor reports and not by a wait running out.
    reader.SetWaitsMs(60000, 120000);
    ASSERT_TRUE(reader.Start());
    // One for each distinct processor in the saved windows, RT_PROCESSOR.7 and RT_PROCESSOR.8.
    EXPECT_EQ(reader.PendingCount(), 2);
    reader.OnProcessorReported(L"RT_PROCESSOR.7");
    EXPECT_TRUE(rec.events.empty());
    reader.OnProcessorReported(L"RT_PROCESSOR.8");
    ASSERT_TRUE(rec.WaitFor(2));
    EXPECT_EQ(rec.events, (std::vector<std::string>{"apply", "listen"}));
    EXPECT_EQ(rec.appliedWindows, 2u);
    EXPECT_EQ(reader.Restore(), 0) << "a second restore does nothing";
    EXPECT_EQ(rec.events.size(), 2u);
    reader.Stop();
}

TEST(Snapshot, MaximumWaitRestoresWithoutReports)
{
    RuntimeDir dir;
    const std::wstring file = (dir.path() / "snapshot.xml").wstring();
    {
        CTVKSnapshotMgr writer;
        writer.SetFilePath(file);
        writer.SetModeText(L"auto");
        Recorder unused;
        writer.SetHooks(HooksFor(unused, [](MODE_RESOURCE &m) {
            m.wallid = L"RT_WALL.1";
            m.windows.window.push_back(ProcessorWindow(L"RT_PROCESSOR.9"));
        }));
        writer.SendSnapshot();
    }
    Recorder rec;
    CTVKSnapshotMgr reader;
    reader.SetFilePath(file);
    reader.SetModeText(L"auto");
    reader.SetHooks(HooksFor(rec));
    // No processor ever reports in this test, so after at most 50 ms the maximum wait has to
    // trigger the restore, with the same order of events as above.
    reader.SetWaitsMs(10, 50);
    ASSERT_TRUE(reader.Start());
    ASSERT_TRUE(rec.WaitFor(2));
    EXPECT_EQ(rec.events, (std::vector<std::string>{"apply", "listen"}));
    reader.Stop();
    // The writer used "auto" too, but it was destroyed without a call to Stop, and its file was
    // still there for the reader. It is Stop that deletes it.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "snapshot.xml")) << "auto deletes the file at an orderly stop";
}

TEST(Snapshot, TornMissingOrForeignFilesStartEmptyWithAWarning)
{
    struct Case {
        const char *name;
        const char *content; // null: no file
    } cases[] = {{"missing", nullptr},
                 {"torn", "<?xml version=\"1.0\"?><response version=\"1\"><record type=\"RT_MODE\" oid=\"x\" wal"},
                 {"unknown wall", "<?xml version=\"1.0\"?><response version=\"1\"><record type=\"RT_MODE\" oid=\"\" "
                                  "name=\"\"><wallid>RT_WALL.gone</wallid></record></response>"}};
    for (auto &c : cases) {
        RuntimeDir dir;
        LogCapture log;
        if (c.content) {
            ASSERT_TRUE(plexa::os::WriteFileAtomic(dir.path() / "snapshot.xml", c.content));
        }
        Recorder rec;
        CTVKSnapshotMgr reader;
        reader.SetFilePath((dir.path() / "snapshot.xml").wstring());
        reader.SetModeText(L"enable");
        reader.SetHooks(HooksFor(rec));
        EXPECT_FALSE(reader.Start()) << c.name;
        // When Start answers false, neither the apply nor the listen hook has been called.
        EXPECT_TRUE(rec.events.empty()) << c.name;
        if (std::string(c.name) != "unknown wall") {
            EXPECT_TRUE(log.Contains("starting with no windows")) << c.name;
        }
    }
}

// SetModeText is never called, so this also fixes the default: without a mode no file is written,
// even though a capture hook is set.
TEST(Snapshot, DisabledWritesNothingButListsTheLastMode)
{
    RuntimeDir dir;
    CTVKSnapshotMgr mgr;
    mgr.SetFilePath((dir.path() / "snapshot.xml").wstring());
    Recorder rec;
    mgr.SetHooks(HooksFor(rec, [](MODE_RESOURCE &m) { m.wallid = L"RT_WALL.1"; }));
    mgr.SendSnapshot();
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "snapshot.xml"));
    TVK_RESOURCE_LIST list;
    // The last mode is listed under the root group of the modes. Another group, asked with the
    // same list below, adds nothing, so the size stays at 1.
    mgr.GetResource(GetRootGroupID(RT_MODE), list, RT_MODE, false);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front()->oid, CTVKSnapshotMgr::LastModeId());
    mgr.GetResource(L"other", list, RT_MODE, false);
    EXPECT_EQ(list.size(), 1u);
}

} // namespace
