// A host without "InterGenerateExternalWndID": a joined master's windows
// cannot be named on this master, so none is shown and window requests on
// joined walls are refused before anything is sent.
#include "LinkFixture.h"
#include "TestHost.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/MessageRecords.h>

#include <set>

using namespace linktest;
using namespace hosttest;

namespace {
constexpr std::uint64_t kNoWndIds = 0x0001000100001001ull;
constexpr std::uint64_t kWindowFailed = 0x0001000100000001ull; // a set with a failed part
constexpr std::uint32_t Status(std::uint64_t r) { return std::uint32_t(r); }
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

    // Close, move and window options name joined windows by ids this master
    // never issued (a close finds no owner for them); a mode would open
    // windows that cannot be shown here.
    std::set<std::uint32_t> ids{5u, 7u};
    std::map<std::uint32_t, qsv::INTER_WND_ANSWER> closed;
    const std::set<std::wstring> noNames;
    Fn<qsv::PFN_DllCloseMultiWndSTLEx>(qsv::kDllCloseMultiWndSTLEx)(&wall, &noNames, &noNames, &ids, 0, &closed);
    std::list<INNER_MOVE_WND_PARAM> moves(1);
    moves.front().handle = 5;
    std::list<WndOpResult> moved;
    Fn<qsv::PFN_DllMoveMultiWndSTL>(qsv::kDllMoveMultiWndSTL)(&wall, &moves, &moved);
    WINDOW_OPTION option;
    option.wallid = wall;
    option.handle = 5;
    option.option.oid = L"Freeze";
    option.option.value = L"1";
    EXPECT_NE(Status(Fn<qsv::PFN_DllSetWndOption>(qsv::kDllSetWndOption)(&option, nullptr)), 0u);
    qsv::INTER_MODE_MAP modes = ModeFor(wall);
    qsv::INTER_MODE_RESULTS modeResults;
    Fn<qsv::PFN_DllApplyMode>(qsv::kDllApplyMode)(&modes, &modeResults, 0);
    ASSERT_EQ(modeResults.count(wall), 1u);
    EXPECT_NE(Status(modeResults[wall]), 0u);

    for (std::uint32_t code : {0xA003u, 0xA004u, 0x3003u, 0x3002u, 0x3011u, 0xA005u})
        EXPECT_TRUE(joined.RequestsOf(code).empty()) << std::hex << code;
}
