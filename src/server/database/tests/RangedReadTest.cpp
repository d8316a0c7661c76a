// A large table read whole on several connections at once: every row once,
// in natural name order, and a change committed while the readers begin
// their transactions is seen by all of them or by none.
#include "Support.h"

#include "GroupCommit_p.h"
#include "ResourceTable_p.h"

#include <atomic>
#include <thread>

namespace {

constexpr int kRows = 25000; // above the size read on one thread

class RangedReadTest : public ResDbTest {
protected:
    void SetUp() override
    {
        ResDbTest::SetUp();
        startOk();
        Sql sql(m_db);
        sql.exec("BEGIN;");
        // Names whose natural order is not their text order ("S9" before
        // "S10"), inserted out of order.
        for (int i = 0; i < kRows; ++i) {
            const int n = (i * 7919) % kRows;
            sql.exec("INSERT INTO RT_SIGNAL (OID, NAME, GROUPID) VALUES ('RT_SIGNAL.r" + std::to_string(n) + "', 'S" +
                     std::to_string(n) + "', 'RT_SIGNAL.ROOT.ID');");
        }
        sql.exec("COMMIT;");
    }
    void TearDown() override
    {
        SetRangedReadHookForTests(nullptr);
        ResDbTest::TearDown();
    }
    std::vector<std::wstring> readAll(bool detail)
    {
        ResDBList out;
        EXPECT_EQ(DllEnumResource(nullptr, nullptr, RT_SIGNAL, detail, &out), MakeResult(kOk));
        return names(out);
    }
};

} // namespace

TEST_F(RangedReadTest, EveryRowOnceInNaturalNameOrder)
{
    int ranged = 0;
    SetRangedReadHookForTests([&] { ++ranged; });
    for (bool detail : {false, true}) {
        SCOPED_TRACE(detail ? "detailed" : "brief");
        const std::vector<std::wstring> got = readAll(detail);
        std::vector<std::wstring> own;
        for (const auto &n : got)
            if (n.rfind(L"S", 0) == 0)
                own.push_back(n);
        ASSERT_EQ(own.size(), size_t(kRows));
        for (int i = 0; i < kRows; ++i)
            ASSERT_EQ(own[size_t(i)], L"S" + std::to_wstring(i)) << i;
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), [](const std::wstring &a, const std::wstring &b) {
            return plexa::os::CompareLogical(toUtf8(a), toUtf8(b)) < 0;
        }));
    }
    EXPECT_EQ(ranged, 2);
}

// A rename that moves the first row to the end is committed while the
// readers begin: with commits held it waits, so every reader sees the row
// where it was and it is read once; begun apart, the first range would hold
// it under its old name and the last under its new one.
TEST_F(RangedReadTest, ARenameWhileTheReadersBeginIsReadOnce)
{
    std::thread renamer;
    std::atomic<bool> renamed{false};
    bool started = false;
    SetRangedReadHookForTests([&] {
        if (std::exchange(started, true))
            return;
        renamer = std::thread([&] {
            ResDBHandle h = nullptr;
            if (DllResBeginBatchEx(&h) != MakeResult(kOk)) {
                renamed = true;
                return;
            }
            DllModifyValue(h, RT_SIGNAL, L"RT_SIGNAL.r0", L"NAME", L"ZZ last");
            DllResDBEndBatchEx(h);
            renamed = true;
        });
        // Until the rename waits for its turn to commit, or has committed.
        while (CGroupCommit::GetInstance().WaitingForTests() == 0 && !renamed)
            std::this_thread::yield();
    });
    const std::vector<std::wstring> got = readAll(false);
    renamer.join();
    const auto count = [&](const std::wstring &name) { return std::count(got.begin(), got.end(), name); };
    EXPECT_EQ(count(L"S0") + count(L"ZZ last"), 1);
    EXPECT_EQ(readAll(false).back(), L"ZZ last");
}
