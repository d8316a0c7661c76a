// Echo addresses of a wall's processors, with the recording fake driver
// (which answers every echo request with the address "echo"): the order of
// echo chains, lone echo processors, and the "echo-url" stored.
#include "wall_env.h"

#include "fake_driver_env.h"
#include "handlers/window_change_handlers.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_SeekPath/SeekPath.h>

#include <plexa_os/Library.h>

#include <gtest/gtest.h>

using namespace qsv;
using namespace walltest;

namespace {

using Feeds = std::map<std::wstring, std::wstring>;
using Chain = std::list<std::wstring>;

TEST(EchoChain, Order)
{
    const struct {
        const char *what;
        Feeds feeds;
        Chain chain;
    } cases[] = {
        {"nothing fed", {}, {}},
        {"one feed", {{L"A", L"B"}}, {L"A", L"B"}},
        // Key order gives B->C first; A->B goes in front, C->D at the end.
        {"three links out of order", {{L"C", L"D"}, {L"A", L"B"}, {L"B", L"C"}}, {L"A", L"B", L"C", L"D"}},
        {"a link found only in a later pass", {{L"A", L"B"}, {L"C", L"D"}, {L"B", L"C"}}, {L"A", L"B", L"C", L"D"}},
        // A pair that never touches the chain is left out.
        {"two separate chains", {{L"A", L"B"}, {L"X", L"Y"}}, {L"A", L"B"}},
        // A loop ends once every pair was used: B->A goes in front of A.
        {"a loop", {{L"A", L"B"}, {L"B", L"A"}}, {L"B", L"A", L"B"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CWall::EchoChain(c.feeds), c.chain) << c.what;
}

class WallEcho : public ::testing::Test, public WallFixture {
protected:
    void SetUp() override
    {
        const std::string error = InstallFakeDriver(dir, m_lib, driver);
        ASSERT_TRUE(error.empty()) << error;
        CProcessorMgr::GetInstance().Startup();
        for (const wchar_t *id : {L"P1", L"P2", L"P3", L"P4", L"P5"})
            CProcessorMgr::GetInstance().AddProcessor(id, L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=1");
    }
    void TearDown() override { wall.reset(); }

    // A processor with an echo input fed by `feeder` (none: unconnected),
    // or without an echo input at all.
    static std::shared_ptr<PROCESSOR_RESOURCE> Proc(const std::wstring &id, bool echoInput,
                                                    const std::wstring &feeder = {})
    {
        auto p = Processor(id, L"FAKE MODEL", 1, 1);
        SPATH_INPUT_DYNAMIC plain;
        plain.logicno = 1;
        plain.support = {1};
        p->inport.push_back(plain);
        if (echoInput) {
            SPATH_INPUT_DYNAMIC echo;
            echo.logicno = 2;
            echo.support = {SO_HDMI_LOOP};
            if (!feeder.empty())
                echo.headwater.push_back({feeder, RT_PROCESSOR, 1});
            p->inport.push_back(echo);
        }
        return p;
    }
    void Build(const TVK_RESOURCE_LIST &procs)
    {
        auto w = Wall(L"W", 1, static_cast<uint32_t>(procs.size()));
        uint32_t x = 0;
        for (const auto &p : procs) {
            w->pro.push_back(ProEntry(p->oid, {x, 0}, {x, 0}));
            ++x;
        }
        TVK_RESOURCE_LIST all = procs;
        all.push_back(w);
        Add(all);
        wall = walls->FindWall(L"W");
        ASSERT_TRUE(wall);
    }
    std::vector<std::wstring> EchoCalls()
    {
        std::vector<std::wstring> out;
        for (const auto &c : driver->Calls())
            if (c.rfind(L"SetEchoPosInfo", 0) == 0)
                out.push_back(c);
        return out;
    }
    std::wstring EchoUrl(const std::wstring &id)
    {
        auto p = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(res->GetResource(RT_PROCESSOR, id));
        if (!p)
            return L"(no record)";
        auto it = p->extra.find(L"echo-url");
        return it == p->extra.end() ? L"(none)" : it->second;
    }

    FakeDriverState *driver = nullptr;
    std::shared_ptr<CWall> wall;

private:
    plexa::os::SharedLibrary m_lib;
};

TEST_F(WallEcho, ChainAndLoneProcessors)
{
    // P3 feeds P2, which feeds P1; P4's echo input is free; P5 has none.
    Build({Proc(L"P1", true, L"P2"), Proc(L"P2", true, L"P3"), Proc(L"P3", true), Proc(L"P4", true),
           Proc(L"P5", false)});
    ::OpStatTree op;
    EXPECT_EQ(wall->SetEcho(true, op), MakeMasterResult(0));

    EXPECT_EQ(EchoCalls(), (std::vector<std::wstring>{
                               L"SetEchoPosInfo key=P3 echo=1 ids=P3;P2;P1",
                               L"SetEchoPosInfo key=P2 echo=1 ids=P3;P2;P1",
                               L"SetEchoPosInfo key=P1 echo=1 ids=P3;P2;P1",
                               L"SetEchoPosInfo key=P4 echo=1 ids=P4",
                           }));
    EXPECT_EQ(op.subroutine.size(), 4u);
    for (const wchar_t *id : {L"P1", L"P2", L"P3", L"P4"})
        EXPECT_EQ(EchoUrl(id), L"echo") << id;
    EXPECT_EQ(EchoUrl(L"P5"), L"(none)");
}

TEST_F(WallEcho, NoEchoInputsStoresNothing)
{
    Build({Proc(L"P1", false), Proc(L"P2", false)});
    ::OpStatTree op;
    EXPECT_EQ(wall->SetEcho(false, op), MakeMasterResult(0));
    EXPECT_TRUE(EchoCalls().empty());
    EXPECT_TRUE(op.subroutine.empty());
    EXPECT_EQ(EchoUrl(L"P1"), L"(none)");
}

// The processors take their echo addresses but the store refuses them: the
// echo answers that failure, never "done".
TEST_F(WallEcho, ARefusedStoreOfTheAddressesIsTheAnswer)
{
    Build({Proc(L"P4", true)});
    {
        FakeState &state = dir.State("fake_main");
        std::lock_guard l(state.lock);
        state.rows[L"P4"].record->name = L"fail"; // the fake refuses its next write
    }
    ::OpStatTree op;
    EXPECT_TRUE(ResultFailed(wall->SetEcho(true, op)));
    EXPECT_EQ(EchoCalls(), (std::vector<std::wstring>{L"SetEchoPosInfo key=P4 echo=1 ids=P4"}));
    EXPECT_EQ(EchoUrl(L"P4"), L"(none)");
}

} // namespace

// The wall echo request over the registry: a wall whose echo fails (the
// store refuses the addresses) fails the answer as a wall it does not hold
// does, each with its step; the other entries still switch.
TEST_F(WallEcho, TheEchoRequestAnswersAWallsFailedEcho)
{
    Build({Proc(L"P4", true)});
    auto refuse = [&](bool refused) {
        FakeState &state = dir.State("fake_main");
        std::lock_guard l(state.lock);
        state.rows[L"P4"].record->name = refused ? L"fail" : L"P4"; // "fail": the fake refuses the write
    };
    refuse(true);
    std::list<::OpStatTree> steps;
    EXPECT_EQ(handlers::SetWallEchoes(*walls, {{L"W", true}}, steps), MakeMasterResult(kStatusAnyFailed));
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps.front().oid, L"W");
    EXPECT_TRUE(ResultFailed(steps.front().status)) << "the wall's step says it failed";

    refuse(false);
    steps.clear();
    EXPECT_EQ(handlers::SetWallEchoes(*walls, {{L"RT_WALL.none", true}, {L"W", false}}, steps),
              MakeMasterResult(kStatusAnyFailed));
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps.front().status, MakeMasterResult(0x2011)); // no such wall
    EXPECT_EQ(steps.back().status, MakeMasterResult(kStatusOk)) << "the known wall still switched";
    EXPECT_EQ(EchoCalls().size(), 2u);
    EXPECT_EQ(EchoUrl(L"P4"), L"echo");

    steps.clear();
    EXPECT_EQ(handlers::SetWallEchoes(*walls, {{L"W", true}}, steps), MakeMasterResult(kStatusOk));
}
