// Engine utilities and command status records.
#include "PS_Status.h"
#include "PS_Utility.h"

#include <gtest/gtest.h>

using namespace psdk;

// Checks the engine's text helpers, its reader-writer lock and its status tree by calling them
// directly, with no processor, link or file involved. Each test builds its own inputs and shares
// no state with the others, so they can run in any order. The table-driven tests walk a list of
// cases and print the failing text, narrowed character by character, which suits the plain ASCII
// used here.
TEST(SplitText, DropsEmptyPiecesAndTreatsAnEmptySeparatorAsAbsent)
{
    struct Case {
        std::wstring text, separator;
        std::vector<std::wstring> want;
    } cases[] = {
        {L"a,,b,", L",", {L"a", L"b"}}, {L"x};{y", L"};{", {L"x", L"y"}}, {L"", L",", {}}, {L",,,", L",", {}},
        {L"abc", L",", {L"abc"}},       {L"a,b", L"", {L"a,b"}},
    };
    for (const auto &c : cases) {
        // The leftover entry proves that SplitText replaces the caller's vector: if it appended,
        // every case would fail, including those that want no pieces.
        std::vector<std::wstring> pieces{L"stale"};
        SplitText(c.text, c.separator, pieces);
        EXPECT_EQ(pieces, c.want) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(ParseNumberText, ReadsHexDecimalAndClampsAsTheEngineExpects)
{
    // Only the low 32 bits of the parsed number are kept: 4294967297 is 2^32 + 1 and gives 1,
    // while 0x1FFFFFFFF ends in 32 set bits and gives -1. Reading stops at the first character
    // that is no digit, and text without a leading number gives 0.
    struct Case {
        std::wstring text;
        std::int32_t want;
    } cases[] = {
        {L"0x10", 16},
        {L"0x", 0},
        {L"12abc", 12},
        {L"-1", -1},
        {L"4294967297", 1},
        {L"0X1f", 31},
        {L" 7", 7},
        {L"x7", 0},
        {L"", 0},
        {L"0x1FFFFFFFF", -1},
        {L"99999999999999999999", -1}, // clamped to INT64_MAX: low 32 bits all set
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseNumberText(c.text), c.want) << std::string(c.text.begin(), c.text.end());
}

TEST(ReplaceAll, NeverRescansInsertedText)
{
    // The replacement contains the searched text, so a scan that resumed at the start of the
    // inserted "value1" would match it again without end.
    std::wstring a = L"value+value";
    ReplaceAll(a, L"value", L"value1");
    EXPECT_EQ(a, L"value1+value1");
    // A replacement shorter than the match: after the first one the text is "3<value" and the scan
    // must resume at index 1. Advancing by the old length, 5, would jump past the second match at
    // index 2.
    std::wstring b = L"value<value";
    ReplaceAll(b, L"value", L"3");
    EXPECT_EQ(b, L"3<3");
    std::wstring c = L"abc";
    ReplaceAll(c, L"", L"x");
    EXPECT_EQ(c, L"abc");
}

TEST(FindResultPair, TakesTheFirstItemOfAnExactName)
{
    std::vector<ResultItem> items{{L"Num", L"1"}, {L"Num", L"2"}};
    std::wstring value = L"untouched";
    EXPECT_TRUE(FindResultPair(items, L"Num", value));
    EXPECT_EQ(value, L"1");
    value = L"untouched";
    EXPECT_FALSE(FindResultPair(items, L"num", value));
    EXPECT_EQ(value, L"untouched");
}

TEST(ToWideText, StopsAtTheFirstZeroByte)
{
    // The size passed below is 4, so the zero byte and the 'C' lie inside the given length and it
    // is the zero that ends the text.
    const char bytes[] = {'A', 'B', 0, 'C'};
    EXPECT_EQ(ToWideText(bytes, sizeof bytes, CodePage::Utf8), L"AB");
    EXPECT_EQ(ToWideText(bytes, 0, CodePage::Utf8), L"");
    EXPECT_EQ(ToWideText("\xC3\xA9", 2, CodePage::Utf8), L"\u00E9");
}

TEST(RecordEncoderUrls, PairsEachUrlWithTheProtocolItemThatFollowsIt)
{
    // The encoder ids differ from the "Enc-1" asked for only in case; s1 and s2 must both match,
    // s3 must not.
    ProcessorRecord record;
    record.signals[L"s1"].encoderId = L"ENC-1";
    record.signals[L"s2"].encoderId = L"enc-1";
    record.signals[L"s3"].encoderId = L"other";
    std::vector<ResultItem> items{{L"DYRK_EncoderProtol", L"1"}, {L"DYRK_EncoderUrl", L"u1"},
                                  {L"DYRK_EncoderProtol", L"2"}, {L"DYRK_EncoderProtol", L"3"},
                                  {L"DYRK_EncoderUrl", L"u2"},   {L"DYRK_EncoderProtol", L"259"}};
    RecordEncoderUrls(items, L"Enc-1", &record);
    for (const wchar_t *key : {L"s1", L"s2"}) {
        const auto &urls = record.signals[key].urlByProtocol;
        ASSERT_EQ(urls.size(), 2u) << "protocol 1 came before any URL";
        EXPECT_EQ(urls.at(2), L"u1");
        EXPECT_EQ(urls.at(3), L"u2"); // 259 keeps its low 8 bits; the "3" after used-up u1 records nothing
    }
    EXPECT_TRUE(record.signals[L"s3"].urlByProtocol.empty());
    RecordEncoderUrls(items, L"Enc-1", nullptr); // no record: nothing to do, no fault
}

TEST(SpinRWLock, AWriterWaitsForTheReadersInside)
{
    SpinRWLock lock;
    std::atomic<int> readersIn{0};
    std::atomic<bool> writerIn{false}, release{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i)
        readers.emplace_back([&] {
            SpinRWLockGuard g(lock, false);
            // Counted once the shared lock is held, so a count of 2 proves both readers are inside
            // together. A lock that let in one reader at a time would hang the wait below.
            ++readersIn;
            while (!release)
                std::this_thread::yield();
        });
    while (readersIn < 2)
        std::this_thread::yield();
    std::thread writer([&] {
        SpinRWLockGuard g(lock, true);
        writerIn = true;
    });
    // A writer thread that has not started yet also leaves writerIn false, so a loaded machine
    // cannot make the next check fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(writerIn.load());
    // Must come before the joins: the readers spin until it is set, and the writer waits for them.
    release = true;
    for (auto &t : readers)
        t.join();
    writer.join();
    EXPECT_TRUE(writerIn.load());
}

TEST(OutStatus, CopiesTheWholeTreeAndDocumentDeeply)
{
    OUT_STATUS a;
    a.outputForm = 3;
    auto &child = a.status.children.emplace_back();
    child.name = L"child";
    auto &grandchild = child.children.emplace_back();
    grandchild.name = L"grandchild";
    grandchild.SetCode(7, kModuleSdk);
    a.resultDocument.Doc().append_child("result").append_child("param");

    OUT_STATUS b = a;
    ASSERT_EQ(b.status.children.size(), 1u);
    ASSERT_EQ(b.status.children.front().children.size(), 1u);
    EXPECT_EQ(b.status.children.front().children.front().code, MakeCode(7, kModuleSdk));
    // Changes go to the copy and the original is read afterwards; a node shared between the two
    // would show code 9 in both.
    b.status.children.front().children.front().SetCode(9, 0);
    EXPECT_EQ(a.status.children.front().children.front().code, MakeCode(7, kModuleSdk));
    b.resultDocument.Doc().child("result").append_child("extra");
    EXPECT_FALSE(a.resultDocument.Doc().child("result").child("extra"));
    const OUT_STATUS &same = b;
    b = same; // self-assignment changes nothing
    EXPECT_TRUE(b.resultDocument.Doc().child("result").child("extra"));

    StatusNode fresh;
    EXPECT_EQ(fresh.code, 0u);
    EXPECT_EQ(fresh.defaultCode, 4102);
}

TEST(ResolveStatus, SummarisesChildrenByTheDriversRule)
{
    struct Case {
        std::vector<std::uint32_t> children; // 0xFFFF: unset
        // No children gives the default, all successful gives 0, a mix of success and failure
        // gives 1, and when all fail a child's own code is passed up, here 4100.
        std::uint64_t want;
    } cases[] = {
        {{}, MakeCode(4098, kModuleSdk)},       {{0, 0}, MakeCode(0, kModuleSdk)},
        {{0, 4099}, MakeCode(1, kModuleSdk)},   {{4099, 4100}, MakeCode(4100, kModuleSdk)},
        {{0, 0xFFFF}, MakeCode(1, kModuleSdk)}, // an unset child takes the default 4098
    };
    for (const auto &c : cases) {
        StatusNode root;
        for (auto code : c.children) {
            auto &child = root.children.emplace_back();
            if (code != 0xFFFF)
                child.SetCode(code, kModuleSdk);
        }
        EXPECT_EQ(ResolveStatus(root, 4098, kModuleSdk), c.want);
    }
    // A node with a code of its own keeps it, module included; its unset child and the default
    // passed in have no say.
    StatusNode set;
    set.SetCode(5, 1);
    set.children.emplace_back();
    EXPECT_EQ(ResolveStatus(set, 0, kModuleSdk), MakeCode(5, 1));
}
