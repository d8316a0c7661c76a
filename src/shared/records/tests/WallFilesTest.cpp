// Per-wall window files of the redundancy interface: written after a
// "MODE_DATA" document, read back by a fresh process into the same creation
// request, removed for an empty request, and rejected whole when torn.
#include "TestRecords.h"

#include <QSV_ResourceRecords/Redundancy.h>

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <atomic>
#include <thread>
#include <fstream>
#include <unistd.h>

using namespace rrtest;

namespace {

class TempFolder {
public:
    TempFolder()
    {
        const auto *info = testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("plexa-records-" + std::to_string(::getpid()) + "-" + info->name());
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
};

WALL_WND_CREATE_LIST SampleRecords(int windows)
{
    WALL_WND_CREATE_RECORD r;
    r.oid = Text(L"wall");
    r.windows = std::make_shared<std::list<WndCreateParmInner>>();
    for (int i = 0; i < windows; ++i) {
        // Built in place: a copy of the master's creation form keeps only
        // the fields the engine re-uses (no OSD, no polling list).
        WndCreateParmInner &p = r.windows->emplace_back();
        p.index = static_cast<uint32_t>(i);
        p.type = WT_DSP;
        p.rect = {i * 10, -5, 640, 480};
        p.groupid = Text(L"grp");
        WND_SPATH_NODE hop;
        hop.src = {Text(L"sig"), RT_SIGNAL, 0, 7, L""};
        hop.dest = {L"proc|P1", RT_PROCESSOR, 0x0100, 7, L"m"};
        p.spathroad.push_back(hop);
        p.osd = std::make_shared<TVK_WND_OSD>();
        p.osd->osd = Text(L"osd");
        p.pollingWndInfo.push_back({L"s1", L"5", L""});
    }
    r.closedHandles = {1, 7};
    r.closedGroupIds = {Text(L"cg")};
    r.closedModeIds = {L"m1"};
    r.closeByGroupPrefixes = {L"pre"};
    r.closeDesktopType = 2;
    return {r};
}

std::wstring ModeDataDocument(const std::wstring &wallId, const WALL_WND_CREATE_LIST &records)
{
    pugi::xml_document doc;
    pugi::xml_node root = CreateRootElement(doc, "request");
    root.append_child("command").text().set("CreateWnd");
    root.append_child("wallid").text().set(pugi::as_utf8(wallId).c_str());
    xml_write_wall_wnd_create_list(root.append_child("record"), records);
    return SaveToWString(doc);
}

std::string ReadFile(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

TEST(WallFiles, ModeDataWritesTheWallFileAndEmptyRequestRemovesIt)
{
    TempFolder folder;
    CRedundinterfaceAPI api;
    api.SetFolder(folder.path());
    const std::wstring wall = L"WALL-1";
    EXPECT_EQ(api.SendData("MODE_DATA", ModeDataDocument(wall, SampleRecords(2))), REDUND_OK);
    const auto file = folder.path() / "WALL-1.xml";
    ASSERT_TRUE(std::filesystem::exists(file));
    const std::string text = ReadFile(file);
    EXPECT_EQ(text.rfind("<VResource version=\"1\"><record><item", 0), 0u) << text;
    EXPECT_NE(text.find("Gr\xC3\xBC\xC3\x9F"
                        "e"),
              std::string::npos); // UTF-8 on disk

    EXPECT_EQ(api.SendData("MODE_DATA", ModeDataDocument(wall, SampleRecords(0))), REDUND_OK);
    EXPECT_FALSE(std::filesystem::exists(file));
    // No temporary is left behind (only the writers' lock file may stay).
    for (const auto &e : std::filesystem::directory_iterator(folder.path()))
        EXPECT_EQ(e.path().filename(), "WALL-1.xml.lock");
}

// Two writers of one wall at once: the file always holds one whole document.
TEST(WallFiles, ConcurrentWritesOfOneWallNeverInterleave)
{
    TempFolder folder;
    CRedundinterfaceAPI api;
    api.SetFolder(folder.path());
    const std::wstring a(200000, L'a'), b(100000, L'b');
    std::atomic<bool> torn{false};
    auto writer = [&](const std::wstring &text) {
        for (int i = 0; i < 30; ++i) {
            EXPECT_TRUE(api.WriteWallFile(L"W", text, false));
            const std::string now = ReadFile(folder.path() / "W.xml");
            if (now != std::string(a.begin(), a.end()) && now != std::string(b.begin(), b.end()))
                torn = true;
        }
    };
    std::thread first(writer, a), second(writer, b);
    first.join();
    second.join();
    EXPECT_FALSE(torn);
}

// Wall ids come from peers: one that names a path outside the folder writes
// and removes nothing there.
TEST(WallFiles, IdLeavingTheFolderTouchesNothingOutside)
{
    TempFolder outer;
    const auto inner = outer.path() / "walls";
    std::filesystem::create_directories(inner);
    const auto victim = outer.path() / "escape.xml";
    std::ofstream(victim) << "keep";
    CRedundinterfaceAPI api;
    api.SetFolder(inner);
    for (const wchar_t *id : {L"../escape", L"..", L"a/../../escape"}) {
        SCOPED_TRACE(std::string(id, id + std::wcslen(id)));
        EXPECT_FALSE(api.WriteWallFile(id, L"<VResource/>", false));
        EXPECT_FALSE(api.WriteWallFile(id, L"", true));
        EXPECT_EQ(api.SendData("MODE_DATA", ModeDataDocument(id, SampleRecords(1))), REDUND_OK);
        EXPECT_EQ(api.SendData("MODE_DATA", ModeDataDocument(id, SampleRecords(0))), REDUND_OK);
    }
    EXPECT_EQ(ReadFile(victim), "keep");
    EXPECT_TRUE(std::filesystem::is_empty(inner));
    size_t entries = 0;
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(outer.path()))
        ++entries;
    EXPECT_EQ(entries, 2u); // walls/ and escape.xml
}

TEST(WallFiles, OtherKindsAndBadDocumentsTouchNoFile)
{
    TempFolder folder;
    CRedundinterfaceAPI api;
    api.SetFolder(folder.path());
    EXPECT_EQ(api.SendData("RES_DATA", ModeDataDocument(L"W", SampleRecords(1))), REDUND_NO_PEER_LINK);
    EXPECT_EQ(api.SendData("mode_data", ModeDataDocument(L"W", SampleRecords(1))), REDUND_NO_PEER_LINK);
    EXPECT_EQ(api.SendData("MODE_DATA", ModeDataDocument(L"", SampleRecords(1))), REDUND_OK);
    EXPECT_EQ(api.SendData("MODE_DATA", L"<request><wallid>W</wallid"), REDUND_OK);
    // A wall id that would leave the folder is refused.
    EXPECT_EQ(api.SendData("MODE_DATA", ModeDataDocument(L"../escape", SampleRecords(1))), REDUND_OK);
    EXPECT_FALSE(api.WriteWallFile(L"a/b", L"<VResource/>", false));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    EXPECT_FALSE(std::filesystem::exists(folder.path().parent_path() / "escape.xml"));
    EXPECT_FALSE(api.IsNormal());

    // Without a folder nothing is written, not even into the working directory.
    CRedundinterfaceAPI noFolder;
    EXPECT_FALSE(noFolder.WriteWallFile(L"W", L"<VResource/>", false));
}

TEST(WallFiles, PeerLinkGetsForwardedDocumentsWhenNormal)
{
    TempFolder folder;
    CRedundinterfaceAPI api;
    api.SetFolder(folder.path());
    std::vector<std::string> kinds;
    api.InstallPeerLink(
        [&](const char *kind, const std::wstring &) {
            kinds.push_back(kind);
            return uint64_t(7);
        },
        nullptr, nullptr);
    EXPECT_EQ(api.SendData("RES_DATA", L"<x/>"), 7u);
    EXPECT_EQ(api.SendData("MODE_DATA", ModeDataDocument(L"W", SampleRecords(1))), REDUND_OK); // link not normal
    api.SetLinkState(true, true, true);
    EXPECT_TRUE(api.IsNormal());
    EXPECT_EQ(api.SendData("MODE_DATA", ModeDataDocument(L"W", SampleRecords(1))), 7u);
    EXPECT_EQ(kinds, (std::vector<std::string>{"RES_DATA", "MODE_DATA"}));
    EXPECT_EQ(api.RegisterRecv(nullptr), REDUND_NO_PEER_LINK);
}

// Run as a child process by the next test: loads the wall files of the folder
// named in the environment and writes what it read back as one document.
TEST(WallFiles, ChildReadsWallFiles)
{
    const char *dir = std::getenv("PLEXA_WALLFILE_DIR");
    if (!dir)
        GTEST_SKIP() << "runs as a child process only";
    CRedundinterfaceAPI api;
    api.SetFolder(dir);
    std::ofstream out(std::filesystem::path(dir) / "readback.txt", std::ios::binary);
    for (const auto &[wall, records] : api.LoadWallFiles())
        out << pugi::as_utf8(wall) << "\n" << pugi::as_utf8(CRedundinterfaceAPI::BuildWallDocument(records)) << "\n";
}

TEST(WallFiles, FreshProcessReadsBackTheSameRequestAndRejectsTornFiles)
{
    TempFolder folder;
    CRedundinterfaceAPI api;
    api.SetFolder(folder.path());
    const WALL_WND_CREATE_LIST records = SampleRecords(2);
    api.SendData("MODE_DATA", ModeDataDocument(L"W1", records));
    // A torn copy of the same file under another wall's name.
    const std::string whole = ReadFile(folder.path() / "W1.xml");
    {
        std::ofstream torn(folder.path() / "W2.xml", std::ios::binary);
        torn << whole.substr(0, whole.size() * 2 / 3);
    }

    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "PLEXA_WALLFILE_DIR='" + folder.path().string() + "' '" + self +
                                "' --gtest_filter=WallFiles.ChildReadsWallFiles >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);

    const std::string expected = "W1\n" + pugi::as_utf8(CRedundinterfaceAPI::BuildWallDocument(records)) + "\n";
    EXPECT_EQ(ReadFile(folder.path() / "readback.txt"), expected);

    // Every truncation of a wall file is rejected as a whole.
    for (size_t cut = 0; cut < whole.size(); cut += 7) {
        std::ofstream torn(folder.path() / "W2.xml", std::ios::binary | std::ios::trunc);
        torn << whole.substr(0, cut);
        torn.close();
        auto walls = api.LoadWallFiles();
        EXPECT_EQ(walls.count(L"W2"), 0u) << "cut at " << cut;
        EXPECT_EQ(walls.count(L"W1"), 1u);
    }
}

TEST(WallFiles, WorkerReplaysWallsWithWindowsOnly)
{
    TempFolder folder;
    CRedundinterfaceAPI api;
    api.SetFolder(folder.path());
    api.SendData("MODE_DATA", ModeDataDocument(L"A", SampleRecords(1)));
    std::vector<std::wstring> replayed;
    api.SetReplayHandler([&](const std::wstring &wall, const std::wstring &text) {
        replayed.push_back(wall);
        EXPECT_NE(text.find(L"<VResource"), std::wstring::npos);
    });
    api.AddPending(L"P", SampleRecords(0)); // pending walls win over files; no windows: skipped
    api.OnWake();
    EXPECT_TRUE(replayed.empty());
    api.OnWake(); // nothing pending: the files
    EXPECT_EQ(replayed, (std::vector<std::wstring>{L"A"}));
}
