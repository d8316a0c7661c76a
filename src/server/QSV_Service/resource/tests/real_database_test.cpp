// The manager bound to the real QSV_Database plug-in, copied into a
// per-test runtime folder with its schema script; its database file lives
// in that folder too.
#include "test_env.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ParamRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <gtest/gtest.h>

using namespace qsv;
using namespace resmgrtest;

namespace {

constexpr TVKRESULT kOk = ResCode(kResOk);

class RealDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        const fs::path bin = PLEXA_RUNTIME_DIR;
        fs::copy_file(bin / "ResDB" / "QSV_Database.so", dir.path() / "ResDB" / "QSV_Database.so");
        fs::permissions(dir.path() / "ResDB" / "QSV_Database.so", fs::perms::owner_all | fs::perms::group_read |
                                                                      fs::perms::group_exec | fs::perms::others_read);
        if (fs::exists(bin / "QSV_Database.sql"))
            fs::copy_file(bin / "QSV_Database.sql", dir.path() / "QSV_Database.sql");
        dbPath = (dir.path() / "VResource" / "VResource.db").string();
        ASSERT_EQ(mgr.Init(dir.path(), dbPath.c_str()), kOk);
        ASSERT_TRUE(mgr.MainResDB());
    }
    RuntimeDir dir;
    std::string dbPath;
    CTVKResourceMgr mgr;
};

TEST_F(RealDatabase, EachRecordAtomicOthersKeepTheirResults)
{
    const std::wstring root = GetRootGroupID(RT_SIGNAL);
    TVK_RESOURCE_LIST seeded; // the built-in signals the first start writes
    mgr.EnumResource(nullptr, RT_SIGNAL, seeded, 1);
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    const TVKRESULT first = mgr.AddResource(L"RT_USER.admin", root, {Signal(L"RT_SIGNAL.s1", L"first")}, results,
                                            messages);
    if (first != kOk) {
        // A plug-in whose signal table cannot store yet: its own code comes
        // back unchanged and nothing is announced.
        EXPECT_EQ(first >> 32, 0x40001u);
        EXPECT_TRUE(messages.empty());
        EXPECT_FALSE(mgr.FindResource(RT_SIGNAL, L"RT_SIGNAL.s1"));
        GTEST_SKIP() << "this build's database plug-in stores no signals (" << std::hex << first << ")";
    }
    ASSERT_EQ(messages.size(), 1u);

    results.clear();
    messages.clear();
    // The second record repeats a stored id: it fails alone, the others are stored.
    TVKRESULT r = mgr.AddResource(L"RT_USER.admin", root,
                                  {Signal(L"RT_SIGNAL.s2", L"second"), Signal(L"RT_SIGNAL.s1", L"again"),
                                   Signal(L"RT_SIGNAL.s3", L"third")},
                                  results, messages);
    EXPECT_EQ(r, ResCode(kResSomeFailed));
    ASSERT_EQ(results.size(), 3u);
    auto it = results.begin();
    EXPECT_EQ((*it++)->status, 0u);
    EXPECT_NE((*it++)->status, 0u);
    EXPECT_EQ((*it)->status, 0u);
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(mgr.FindResource(RT_SIGNAL, L"RT_SIGNAL.s1")->name, L"first") << "the failed write left nothing behind";
    EXPECT_TRUE(mgr.FindResource(RT_SIGNAL, L"RT_SIGNAL.s3"));

    TVK_RESOURCE_LIST all;
    mgr.EnumResource(nullptr, RT_SIGNAL, all, 1);
    EXPECT_EQ(all.size(), seeded.size() + 3u);

    results.clear();
    messages.clear();
    EXPECT_EQ(mgr.DeleteResource(L"RT_USER.admin", {Signal(L"RT_SIGNAL.s2", L"")}, results, messages), kOk);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(dynamic_cast<MSG_RESOURCE &>(*messages.front()).groupid, root) << "group reported by the database";
    EXPECT_FALSE(mgr.FindResource(RT_SIGNAL, L"RT_SIGNAL.s2"));
}

TEST_F(RealDatabase, AdministratorHashStaysInside)
{
    auto admin = std::dynamic_pointer_cast<USER_RESOURCE>(mgr.FindResource(RT_USER, L"RT_USER.admin"));
    if (!admin)
        GTEST_SKIP() << "this build's database plug-in answers no user records";
    EXPECT_TRUE(admin->password.empty());
    std::wstring hash;
    ASSERT_TRUE(mgr.GetUserPasswordHash(L"admin", hash));
    EXPECT_FALSE(hash.empty());
}

TEST_F(RealDatabase, KeyedDataRoundTrip)
{
    EXPECT_EQ(mgr.UpdateDataInResDB(L"client.layout", {{L"k1", L"v1"}, {L"k2", L"v2"}}) & 0xFFFFFFFFu, 0u);
    TEXT_PAIR_LIST pairs{{L"k2", L""}};
    mgr.GetDataFromResDB(L"client.layout", pairs, true);
    ASSERT_FALSE(pairs.empty());
    EXPECT_EQ(pairs.front().second, L"v2");
    // The plug-in answers user rights itself, with its own module code.
    std::shared_ptr<USER_RIGHT> right;
    const TVKRESULT r = mgr.GetUserRight(L"RT_USER.admin", 7, L"x", right);
    EXPECT_EQ(r >> 32, 0x40001u);
    EXPECT_EQ(r & 0xFFFFFFFFu, 0u);
}

// The database plug-in lacks the inter-system window functions: every
// pass-through takes its missing-function answer.
TEST_F(RealDatabase, InterSystemPassThroughsTakeTheMissingAnswers)
{
    ASSERT_TRUE(mgr.FurtherResDBs().empty());
    TVK_WINDOW_LIST windows;
    EXPECT_EQ(mgr.EnumAllWindow(L"", true, windows, 0, true), kOk);
    EXPECT_EQ(mgr.EnumAllWindow(L"", true, windows, 0, false), 0u);
    EXPECT_TRUE(windows.empty());
    EXPECT_FALSE(mgr.ResDBIsBelongTo(L"INTERTVK.a", RT_SIGNAL, L"INTERTVK.b", RT_SIGNAL));
    int applications = 0, results = 0;
    EXPECT_EQ(mgr.ResDBApplyMode(&applications, &results, 0), kOk);
}

TEST_F(RealDatabase, MultiDeviceStoredAndIndexed)
{
    auto md = std::make_shared<MDEVICE_RESOURCE>();
    md->oid = L"RT_MDEVICE.md1";
    md->name = L"wall feed";
    md->type = RT_MDEVICE;
    SPATH_INPUT_DYNAMIC port;
    port.headwater.push_back({L"RT_MATRIX.m1", RT_MATRIX, 0});
    md->inport.push_back(port);
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    const TVKRESULT added = mgr.AddResource(L"RT_USER.admin", GetRootGroupID(RT_MDEVICE), {md}, results, messages);
    if (added != kOk) {
        EXPECT_TRUE(messages.empty());
        GTEST_SKIP() << "this build's database plug-in stores no multi-devices (" << std::hex << added << ")";
    }
    std::list<DEVICE_ONLINESTATUS> items;
    EXPECT_EQ(mgr.GetKopaOnlineStatus({std::make_shared<TVK_RESOURCE>(L"", RT_MDEVICE, L"wall feed", 0)}, items),
              kOk);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front().oid, L"RT_MDEVICE.md1");
    EXPECT_EQ(items.front().status, 1) << "its matrix is not stored: nothing to ask";
    EXPECT_EQ(mgr.MDeviceMembers(L"RT_MDEVICE.md1"), (CTVKResourceMgr::MDEVICE_ENTRY{{RT_MATRIX, {L"RT_MATRIX.m1"}}}));
}

} // namespace
