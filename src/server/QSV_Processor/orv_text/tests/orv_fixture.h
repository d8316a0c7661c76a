// The driver tests' fixture: the driver copied into a runtime folder of its
// own, loaded through the master's real loader, and a simulated processor on
// 127.0.0.1.
#pragma once

#include "OrvSimulator.h"
#include "service_files.h"
#include "test_env.h"
#include "wire_client.h"

#include <QSV_Processors/ProcessorMgr.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

namespace orvtest {

constexpr PROC_RESULT kOk = MakeDriverResult(0);

inline bool WaitFor(const std::function<bool()> &done, int ms = 8000)
{
    for (int i = 0; i < ms / 20; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

class Orv600 : public ::testing::Test {
public:
    explicit Orv600(orvsim::Config config = {}) : sim(std::move(config)) {}

protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.Start());
        qsv::SetServiceDir(dir.path().wstring() + L"/");
        dir.AddPlugin(std::filesystem::path(DriverFile()), "", DriverName());
        std::ofstream(dir.path() / "processor.xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<processorConfig>\n"
                                                       "  <item>" +
                                                           DriverName() + ".dll</item>\n</processorConfig>\n";
        mgr = std::make_unique<qsv::CProcessorMgr>();
        mgr->Startup();
    }
    void TearDown() override
    {
        if (HasFailure())
            for (auto &c : sim.Commands())
                std::printf("sent: %s\n", c.c_str());
        mgr->DeleteProcessor(L"p1");
        mgr.reset();
        sim.Stop();
    }
    virtual std::string DriverFile() const { return ORV600_DRIVER; }
    virtual std::string DriverName() const { return "QSV_Orv600Processor"; }
    virtual std::wstring Model() const { return L"ORV 600T"; }
    std::wstring Conn(int sysId = 1, int port = 0)
    {
        return Model() + L"://127.0.0.1:" + std::to_wstring(port ? port : sim.Port()) + L"/SysId=" +
               std::to_wstring(sysId);
    }
    const PROCESSOR_SDKAPI &Api() { return mgr->FindProcessor(L"p1")->Api(); }
    // Processor "p1" added while the simulator is down (the connect fails),
    // the simulator started on that port, and window 10000 opened once
    // the link is up.
    void OpenAfterALateStart()
    {
        // A port below the range of connections' source ports: a connect to
        // a closed port inside it may be given that very port as its source
        // and connect to itself (seen on a loaded machine).
        const int port = qsvtest::FreePort();
        ASSERT_NE(port, 0);
        sim.Stop();
        EXPECT_EQ(mgr->AddProcessor(L"p1", Model(), Conn(1, port)), MakeDriverResult(4101u));
        ASSERT_TRUE(sim.Start(port));
        const std::wstring key = L"p1";
        ASSERT_TRUE(WaitFor([&] { return Api().DllIsProcOnline(&key); }, 15000));
        PROC_PARAM_MAP params{{L"CollectChannel", L"5"}};
        PROC_RECT rect{0, 0, 1920, 1080};
        OpStatTree detail;
        ASSERT_EQ(Api().CreateProcessorWnd(&key, L"w", &rect, 0, 0, 10000, &params, &detail), kOk);
    }
    bool Sent(const std::string &text)
    {
        return WaitFor(
            [&] {
                for (auto &c : sim.Commands())
                    if (c == text)
                        return true;
                return false;
            },
            3000);
    }

    orvsim::Simulator sim;
    resmgrtest::RuntimeDir dir;
    std::unique_ptr<qsv::CProcessorMgr> mgr;
};

} // namespace orvtest
