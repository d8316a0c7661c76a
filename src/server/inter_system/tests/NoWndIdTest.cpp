// A host without "InterGenerateExternalWndID": a joined master's windows
// cannot be named on this master, so none is shown and window requests on
// joined walls are refused before anything is sent.
#include "LinkFixture.h"
#include "TestHost.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/MessageRecords.h>

using namespace linktest;
using namespace hosttest;

namespace {
constexpr std::uint64_t kNoWndIds = 0x0001000100001001ull;
constexpr std::uint64_t kWindowFailed = 0x0001000100000001ull; // a set with a failed part
} // namespace

TEST_F(LinkTest, WithoutHostWindowIdsNoJoinedWindowIsShownAndWindowRequestsAreRefused)
{
    JoinedMaster joined;
    joined.data.byType[RT_WALL] = {Header(L"w1", RT_WALL)};
    joined.data.windows[L"w1"] = {Window(5), Window(7)};
    Join(joined);
    for (std::uint32_t h : {41u, 42u}) {
        MSG_OPEN_WND open;
        open.oid = L"w1";
        open.window = std::make_shared<TVK_WINDOW>(Window(h, int(h - 40)));
        ASSERT_TRUE(joined.Push(open));
    }
    // Pushed messages are handled in order: once the marker arrived, the
    // window messages before it were handled.
    MSG_RESOURCE marker(MESSAGE_ADD_RESOURCE);
    marker.resource = Signal(L"marker");
    marker.groupid = L"RT_SIGNAL.ROOT.ID";
    ASSERT_TRUE(joined.Push(marker));
    ASSERT_TRUE(WaitHost([](const HostLog &log) {
        for (const auto &m : MessagesOf<MSG_RESOURCE>(log, MESSAGE_ADD_RESOURCE))
            if (m->resource && m->resource->oid == L"INTERTVK.marker")
                return true;
        return false;
    }));
    const auto log = Snapshot();
    EXPECT_TRUE(MessagesOf<MSG_OPEN_WND>(log, MESSAGE_OPEN_WINDOW).empty());
    EXPECT_TRUE(log.generated.empty());
    EXPECT_TRUE(log.released.empty());

    const std::wstring wall = L"INTERTVK.w1";
    qsv::TVK_WINDOW_LIST windows;
    EXPECT_EQ(Fn<qsv::PFN_DllEnumAllWindow>(qsv::kDllEnumAllWindow)(&wall, true, &windows, 0), kNoWndIds);
    EXPECT_TRUE(windows.empty());

    std::list<qsv::INTER_CREATE_REQUEST> requests(1);
    requests.front().wallId = wall;
    requests.front().windows.resize(2);
    qsv::INTER_WND_ANSWER_GROUPS answers;
    EXPECT_EQ(Fn<qsv::PFN_DllCreateMultiWndSTL>(qsv::kDllCreateMultiWndSTL)(&requests, &answers), kWindowFailed);
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_EQ(answers.front().size(), 2u);
    for (const auto &a : answers.front()) {
        EXPECT_EQ(a.status, 0x1001u);
        EXPECT_EQ(a.module, 0x10001u);
    }

    qsv::INTER_REPLACE_REQUEST replace;
    replace.wallId = wall;
    replace.windows.resize(1);
    std::list<qsv::INTER_WND_ANSWER> replaced;
    EXPECT_EQ(Fn<qsv::PFN_DllReplacedMultiWndSTL>(qsv::kDllReplacedMultiWndSTL)(&replace, &replaced), kWindowFailed);
    EXPECT_EQ(replaced.size(), 1u);

    EXPECT_TRUE(joined.RequestsOf(0xA003).empty());
    EXPECT_TRUE(joined.RequestsOf(0xA004).empty());
}
