// A window on a wall of a Q Series processor, end to end (QSeriesWallE2E of
// e2e_wall_fixture.h): the real master loads QSV_Q5Processor, a client adds a
// signal, a Q Series processor on the simulated HTTP/JSON processor
// (127.0.0.1) and a wall on its screen through the master's requests, then
// opens a window showing the signal through the library. The window is a
// layer of the processor's screen while it is open and the layer is gone
// after the close.
#include "e2e_wall_fixture.h"

#include "q5_fixture.h"

#include <QCL_PlexaExplorerHelper/ResultTexts.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace e2e;
using q5test::At;

TEST_F(QSeriesWallE2E, AWindowOpenedThroughTheMasterIsALayerOfTheScreenUntilItCloses)
{
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
    ASSERT_EQ(OpenWnd({E2eWindow({200, 100, 960, 540})}, out), Master(0));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.front().status, Master(0));
    ASSERT_EQ(out.front().open.size(), 1u);
    ASSERT_EQ(out.front().open.front().status, Master(0));
    const std::uint32_t handle = out.front().open.front().handle;
    EXPECT_NE(handle, 0u);

    auto layers = Layers();
    ASSERT_EQ(layers.size(), 1u);
    const auto &layer = layers.front();
    // Named by the device window id the master gave it (from its pool).
    const std::string name = layer.at("general").at("name").as_string();
    ASSERT_FALSE(name.empty());
    EXPECT_GE(std::stoul(name), 10000u) << name;
    EXPECT_EQ(At(layer, {"window", "x"}), kQ5OriginX + 200);
    EXPECT_EQ(At(layer, {"window", "y"}), kQ5OriginY + 100);
    EXPECT_EQ(At(layer, {"window", "width"}), 960);
    EXPECT_EQ(At(layer, {"window", "height"}), 540);
    EXPECT_EQ(At(layer, {"source", "inputId"}), kQ5Input);
    EXPECT_EQ(At(layer, {"source", "sourceType"}), 1);

    std::map<std::uint32_t, std::uint64_t> closed;
    ASSERT_EQ(CloseWnd({handle}, closed), Master(0));
    ASSERT_EQ(closed.count(handle), 1u);
    EXPECT_EQ(closed[handle], Master(0));
    EXPECT_TRUE(Layers().empty());
    // By its own layer id, not by clearing the screen.
    EXPECT_EQ(sim.Requests("/api/layer/delete").size(), 1u);
    EXPECT_TRUE(sim.Requests("/api/layer/deleteBatch").empty());
}

// The password in the processor's connection string is what the driver logs
// in with, and no file of the master's folder (database, logs, snapshot)
// holds it.
TEST_F(QSeriesWallE2E, TheProcessorLogsInWithItsStoredPasswordThatNoFileHolds)
{
    const auto logins = sim.Requests("/api/user/login");
    ASSERT_FALSE(logins.empty());
    bool withPassword = false;
    for (const auto &r : logins)
        withPassword = withPassword || (r.body.has_field("password") && r.body.at("password").as_string() == kQ5Password);
    EXPECT_TRUE(withPassword);
    // A window makes the master write its snapshot too.
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
    ASSERT_EQ(OpenWnd({E2eWindow({200, 100, 960, 540})}, out), Master(0));
    const std::string wide = [] {
        std::string w;
        for (const char *c = kQ5Password; *c; ++c)
            w += std::string{*c, '\0'};
        return w;
    }();
    for (const auto &e : std::filesystem::recursive_directory_iterator(master.dir.path())) {
        if (!e.is_regular_file())
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find(kQ5Password), std::string::npos) << e.path();
        EXPECT_EQ(bytes.find(wide), std::string::npos) << e.path();
    }
}

// A processor that keeps the connection and answers nothing in time (each
// reply held 8 s): the open fails within the driver's time-out (2 s per
// request) well before the library's own wait, never as done; the user log
// holds the failed row whose detail names the processor with the reason, and
// the master's wall holds no window. (The simulator carries a request out
// before it holds the reply back, so its screen may keep the layer: the
// master's undo timed out as well.)
TEST_F(QSeriesWallE2E, AnOpenOnASilentProcessorFailsWithinTheDriversTimeOut)
{
    sim.SetSlowMs(8000);
    sim.SetFault(qsim::Fault::Slow);
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
    CREATE_WALL_WND_PARAM p;
    p.oid = kE2eWall;
    p.window = {E2eWindow({200, 100, 960, 540})};
    std::wstring end;
    const std::uint64_t r = CreateMultiWndSTL({p}, out, end, 30000);
    sim.SetFault(qsim::Fault::None);
    // The master's answer, not the library's time-out or lost connection.
    ASSERT_EQ(r >> 32, 0x10001u) << Hex(r);
    ASSERT_NE(r & 0xFFFFFFFFu, 0u) << Hex(r);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out.front().open.size(), 1u);
    const std::uint64_t window = out.front().open.front().status;
    EXPECT_NE(window & 0xFFFFFFFFu, 0u) << Hex(window);
    // L: the user log's row, and the detail the result window reads from it.
    QUERY_USERLOG_PARAM q;
    q.maxcount = 1000;
    QUERYUSERLOGRESULT log;
    std::wstring logEnd;
    ASSERT_EQ(QueryUserlogSTL(q, &log, kE2eWaitMs, &logEnd), Master(0));
    EXPECT_TRUE(std::any_of(log.log.begin(), log.log.end(), [&](const auto &row) {
        return row && row->action == L"COMMAND_CREATE_WINDOW" && row->status == r;
    }));
    std::list<WND_ERROR_INFO> details;
    std::wstring text;
    ASSERT_EQ(GetWndErrorInfoSTL(end, details, kE2eWaitMs, &text), Master(0));
    ASSERT_EQ(details.size(), 1u) << Narrow(text);
    ASSERT_EQ(details.front().window.size(), 1u) << Narrow(text);
    const auto &line = details.front().window.front();
    EXPECT_EQ(line.status, window) << Narrow(text);
    ASSERT_FALSE(line.statustree.empty()) << Narrow(text);
    EXPECT_EQ(line.statustree.front().oid, kQ5Processor) << Narrow(text);
    // The drivers' time-out, whose shipped texts the operator reads.
    const std::uint64_t timedOut = 0x0002000100001002ull;
    EXPECT_EQ(line.statustree.front().status, timedOut) << Narrow(text);
    for (const auto &[language, words] : {std::pair{L"en", L"The processor did not answer in time"},
                                          {L"chs", L"处理器未及时应答"},
                                          {L"cht", L"處理器未及時應答"}}) {
        LoadCodeTexts(PLEXA_RUNTIME_DIR L"/errorcode", PLEXA_RUNTIME_DIR L"/warncode", language);
        std::wstring shown;
        TVKStatus2StrEx(unsigned(timedOut & 0xFFFFFFFFu), unsigned(timedOut >> 32), shown);
        EXPECT_EQ(shown, words) << Narrow(language);
    }
    LoadCodeTexts(PLEXA_RUNTIME_DIR L"/errorcode", PLEXA_RUNTIME_DIR L"/warncode", L"en");
    // N: nothing on the master's wall nor on the processor's screen.
    std::list<TVK_WINDOW> windows;
    ASSERT_EQ(EnumWallWndSTL(kE2eWall, windows, 0, kE2eWaitMs), Master(0));
    EXPECT_TRUE(windows.empty());
}
