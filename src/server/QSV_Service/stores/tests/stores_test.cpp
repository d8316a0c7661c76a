// Warning and event stores against real SQLite files in a per-test folder,
// with small limits injected so the trim and the vacuum are reachable.
#include "log_stores.h"
#include "store_instances.h"
#include "test_support.h"
#include "text_p.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace qsv;

namespace {

std::shared_ptr<STU_WARN_INFO> Warn(int i, std::wstring device = L"dev")
{
    auto w = std::make_shared<STU_WARN_INFO>();
    wchar_t buf[32];
    std::swprintf(buf, 32, L"2024-01-01 00:%02d:%02d", i / 60, i % 60);
    w->time = buf;
    w->device = std::move(device);
    w->type = 0x1006;
    w->code = static_cast<std::uint32_t>(i);
    return w;
}

using qsvtest::EventStore;
using qsvtest::WarnStore;

} // namespace

TEST(LogStores, RowsAreInsertedWithTextsAsData)
{
    qsvtest::TempDir dir;
    WarnStore store;
    const std::wstring path = dir.wpath() + L"warn.sql";
    ASSERT_TRUE(store.Open(path));
    EXPECT_FALSE(store.Add(nullptr));
    EXPECT_TRUE(store.Add(Warn(1, L"it's'); DROP TABLE warnTable; --")));
    EXPECT_TRUE(store.Add(Warn(2)));
    EXPECT_EQ(store.CountRows(), 2);
    store.Close();

    // Reopening an existing file does not create the table again.
    WarnStore again;
    ASSERT_TRUE(again.Open(path));
    EXPECT_EQ(again.CountRows(), 2);
}

TEST(LogStores, StoreThatFailedToOpenRefusesWrites)
{
    qsvtest::TempDir dir;
    EventStore store;
    EXPECT_FALSE(store.Open(dir.wpath() + L"no/such/folder/event.sql"));
    auto e = std::make_shared<STU_EVENT_INFO>();
    EXPECT_FALSE(store.Add(e));
}

TEST(LogStores, TrimKeepsNewestRowsAndVacuumsOnlyBigFilesAfterATrim)
{
    qsvtest::TempDir dir;
    WarnStore store;
    store.SetLimits({/*trimAboveRows*/ 20, /*keepRows*/ 5, /*vacuumAboveBytes*/ 1});
    ASSERT_TRUE(store.Open(dir.wpath() + L"warn.sql"));
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(store.Add(Warn(i)));
    EXPECT_EQ(store.CountRows(), 20);
    EXPECT_EQ(store.VacuumCount(), 0); // no trim yet, so no vacuum
    ASSERT_TRUE(store.Add(Warn(20)));
    ASSERT_TRUE(store.Add(Warn(21))); // 21 rows > 20: trimmed to 5, then this row
    EXPECT_EQ(store.CountRows(), 6);
    EXPECT_EQ(store.VacuumCount(), 1);

    WarnStore small;
    small.SetLimits({3, 2, 1ull << 40}); // trims, but the file is never "big"
    ASSERT_TRUE(small.Open(dir.wpath() + L"warn2.sql"));
    for (int i = 0; i < 10; ++i)
        small.Add(Warn(i));
    EXPECT_LE(small.CountRows(), 4);
    EXPECT_EQ(small.VacuumCount(), 0);
}

TEST(LogStores, EventsAreStored)
{
    qsvtest::TempDir dir;
    EventStore store;
    ASSERT_TRUE(store.Open(dir.wpath() + L"event.sql"));
    auto e = std::make_shared<STU_EVENT_INFO>();
    e->time = L"2024-01-01 00:00:00";
    e->device = L"\u4e2d\u6587";
    e->id = 3;
    EXPECT_TRUE(store.Add(e));
    EXPECT_EQ(store.CountRows(), 1);
}
