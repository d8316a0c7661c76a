// End-to-end tests of the window exports against the real master: opens,
// closes, moves and polling changes sent through the exported functions and
// the master's per-wall, per-window answers read back by them. The seeded
// wall has no processor behind it, so no window actually opens here: each
// window is stopped by one of the master's checks (a type no wall shows, off
// the wall, outside the user's area, no source, no device behind the cells),
// and the answer must carry that check's status for exactly that window and
// wall.
#include "MasterFixture.h"

#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <map>

using namespace e2e;

namespace {

// A 1 x 4 wall of 1920 x 1080 cells without devices, and an operator whose
// wall right decides where he may operate (WALLOPTION 1).
const char *kWallSql =
    "INSERT INTO RT_WALL (OID, NAME, [ROW], [COLUMN], WIDTH, HEIGHT, GROUPID, WHOLEWIDTH, WHOLEHEIGHT, UINTID) "
    "VALUES ('RT_WALL.w1', 'w1', 1, 4, 1920, 1080, 'RT_WALL.ROOT.ID', 7680, 1080, 81001);";
const wchar_t *kWall = L"RT_WALL.w1";
const wchar_t *kNoWall = L"RT_WALL.nowhere";
const wchar_t *kOperator = L"operator";
const wchar_t *kOperatorPwd = L"pw-operator";

CREATE_WND_PARAM Window(std::uint32_t index, std::int32_t type, TVK_RECT rect, const std::wstring &source)
{
    CREATE_WND_PARAM w;
    w.index = index;
    w.type = type;
    w.rect = rect;
    if (!source.empty()) {
        WND_SPATH_NODE n;
        n.src.oid = source;
        w.spathroad.push_back(n);
    }
    return w;
}

CREATE_WALL_WND_PARAM WallOpen(const std::wstring &wall, std::list<CREATE_WND_PARAM> windows)
{
    CREATE_WALL_WND_PARAM p;
    p.oid = wall;
    p.window = std::move(windows);
    return p;
}

const WALL_WND_OPRESULT<WndOpresultIndex> *AnswerOf(const std::list<WALL_WND_OPRESULT<WndOpresultIndex>> &answers,
                                                    const std::wstring &wall)
{
    for (const auto &a : answers)
        if (a.wallid == wall)
            return &a;
    return nullptr;
}

// The window results of one wall answer by request index.
std::map<std::uint32_t, std::uint64_t> ByIndex(const WALL_WND_OPRESULT<WndOpresultIndex> &answer)
{
    std::map<std::uint32_t, std::uint64_t> out;
    for (const auto &w : answer.open)
        out[w.index] = w.status;
    return out;
}

class WindowApiE2E : public LongKeepAlive {
protected:
    std::string SeedSql() const override
    {
        return qsvtest::SeedUserSql("operator", "pw-operator", true) + "\n" +
               "UPDATE RT_USER SET WALLOPTION = 1 WHERE OID = 'RT_USER.operator';\n" + kWallSql;
    }
};

} // namespace

// One open request for two walls: the unknown wall answers alone with its
// status, the known one carries each window's own check, matched by the
// index the request gave it.
TEST_F(WindowApiE2E, AnOpenIsAnsweredPerWallAndPerWindow)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    const std::wstring unknownSignal = L"RT_SIGNAL.none";
    struct Case {
        std::uint32_t index;
        std::int32_t type;
        TVK_RECT rect;
        std::uint32_t status;
    };
    const Case cases[] = {
        {7, WT_DSP, {0, 0, 1920, 1080}, 0x3011},    // on the wall, but no device behind its cells
        {8, WT_DSP, {6000, 0, 1920, 1080}, 0x3010}, // past the wall's right edge
        {9, WT_DSP, {-100, 0, 1920, 1080}, 0x3010}, // a negative left survives the trip and is refused
        {11, 0, {0, 0, 1920, 1080}, 0x3004},        // a type no wall shows
        {12, WT_DSP, {0, 0, 1920, 1080}, 0x3003},   // no road: no source
    };
    std::list<CREATE_WND_PARAM> windows;
    for (const auto &c : cases)
        windows.push_back(Window(c.index, c.type, c.rect, c.index == 12 ? L"" : unknownSignal));
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> answers;
    std::wstring end;
    const std::uint64_t r = CreateMultiWndSTL(
        {WallOpen(kNoWall, {Window(1, WT_DSP, {0, 0, 100, 100}, unknownSignal)}), WallOpen(kWall, windows)}, answers,
        end, kWaitMs);
    EXPECT_EQ(r, Master(1));
    ASSERT_EQ(answers.size(), 2u);

    const auto *nowhere = AnswerOf(answers, kNoWall);
    ASSERT_NE(nowhere, nullptr);
    EXPECT_EQ(nowhere->status, Master(0x2011));

    const auto *wall = AnswerOf(answers, kWall);
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(wall->status, Master(1));
    const auto results = ByIndex(*wall);
    ASSERT_EQ(results.size(), std::size(cases));
    for (const auto &c : cases) {
        ASSERT_TRUE(results.count(c.index)) << c.index;
        EXPECT_EQ(results.at(c.index), Master(c.status)) << "window " << c.index;
    }
}

// A wall right given through the exports limits the operator after his next
// login: outside his cells an open is refused for the right, inside them the
// same open goes on to the next check (no device behind the cells).
TEST_F(WindowApiE2E, TheOperatorsWallRightDecidesWhereHeMayOpen)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    const std::wstring operatorId = L"RT_USER.operator";
    auto right = std::make_shared<WALL_RIGHT>();
    right->type = RT_WALL;
    right->areas.push_back(WALL_AREA{kWall, 1, 0, 2, 0}); // cells 1 and 2: x 1920 to 5759
    std::list<USER_RIGHT_PTR> add{right}, none;
    ASSERT_EQ(SetUserRight(&operatorId, RT_WALL, &add, &none, kWaitMs), Master(0));
    ASSERT_EQ(QSV_Logout(kAdmin), Master(0));
    MASTER_SYSTEM_INFO info;
    ASSERT_EQ(QSV_Login(kOperator, kOperatorPwd, L"e2e", info), Master(0));

    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> answers;
    std::wstring end;
    EXPECT_EQ(CreateMultiWndSTL({WallOpen(kWall, {Window(1, WT_DSP, {0, 0, 1920, 1080}, L"RT_SIGNAL.none"),
                                                  Window(2, WT_DSP, {1920, 0, 3840, 1080}, L"RT_SIGNAL.none")})},
                                answers, end, kWaitMs),
              Master(1));
    ASSERT_EQ(answers.size(), 1u);
    const auto results = ByIndex(answers.front());
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results.at(1), Master(0x3002));
    EXPECT_EQ(results.at(2), Master(0x3011));
}

// Closes by id, by group and all at once on a wall without windows, and on
// a wall the master does not know; the answer of each window id is handed
// back in the map.
TEST_F(WindowApiE2E, ClosesAnswerPerWindowAndPerWall)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    std::wstring end;
    std::map<std::uint32_t, std::uint64_t> closed{{99, 0}};
    EXPECT_EQ(CloseMultiWndSTL(kWall, {4242, 4243}, 0, closed, end, kWaitMs, false, nullptr), Master(1));
    ASSERT_EQ(closed.size(), 3u);
    EXPECT_EQ(closed.at(4242), Master(0x3001));
    EXPECT_EQ(closed.at(4243), Master(0x3001));
    EXPECT_EQ(closed.at(99), 0u); // entries the answer does not name are kept

    EXPECT_EQ(CloseAllWndSTL(kWall, 0, end, kWaitMs), Master(0));
    EXPECT_EQ(CloseMultiWndByGroupIdSTL(kWall, {L"no-such-group"}, 0, end, kWaitMs), Master(0));
    EXPECT_EQ(CloseAllWndSTL(kNoWall, 0, end, kWaitMs), Master(0x2011));
    closed.clear();
    EXPECT_EQ(CloseMultiWndSTL(kNoWall, {1}, 0, closed, end, kWaitMs, false, nullptr), Master(0x2011));
}

// Moves and polling changes name their wall; an unknown one answers 0x2011
// for that wall, read from the wall's answer.
TEST_F(WindowApiE2E, MovesAndPollingOnAnUnknownWallAnswerForThatWall)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    std::wstring end;
    MOVE_WND_PARAM move;
    move.handle = 5;
    move.rect = {0, 0, 960, 540};
    std::list<WndOpResult> results;
    EXPECT_EQ(MoveMultiWndSTL(kNoWall, {move}, results, end, kWaitMs), Master(0x2011));
    const TVK_RECT rect{0, 0, 960, 540};
    EXPECT_EQ(MoveWndSTL(kNoWall, 5, &rect, end, kWaitMs), Master(0x2011));

    SET_WND_POLLING_PARAM polling;
    polling.handle = 5;
    polling.pollingStop = true;
    results.clear();
    EXPECT_EQ(SetMultiWndPollingSTL(kNoWall, {polling}, results, end, kWaitMs), Master(0x2011));
}
