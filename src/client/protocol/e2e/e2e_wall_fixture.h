// The wall end-to-end fixtures: the real master (with its database, path
// finder and the processor driver "processor.xml" names) in a temporary
// runtime folder, a client library logged in as the administrator, and the
// library's exported window requests on one wall.
//
// DriverWallE2E takes the driver's file name; the test brings the simulated
// processor and the device set. WallE2E is the text-protocol driver
// QSV_Orv600Processor with the simulated 600-family processor on 127.0.0.1
// and the demo's device set (demo/DemoDevices.h): a processor "ORV 600T" on
// the simulator, a wall of 1 x 2 cells of 1920 x 1080 on its two outputs and
// a signal on its input 5, each added through the master's own requests; a
// second client on the message port sees the pushed window messages.
//
// Window tests of several suites derive from WallE2E: OpenWnd and CloseWnd
// go through the library's exported window requests, Logged() waits for a
// command text at the simulator.
//
// QSeriesWallE2E is the HTTP/JSON driver QSV_Q5Processor with the simulated
// Q Series processor on 127.0.0.1: the demo's signal, a "Q Series" processor
// on the simulator (logging in with a password kept only in its connection
// string) and the demo's wall on its screen 1 (two outputs of 1920 x 1080
// from (100, 50) on the processor's canvas). A derived fixture adds
// simulator content (PrepareSimulator), signals and processor inputs
// (extraSignals, extraInputs) before its SetUp runs.
#pragma once

#include "MasterFixture.h"
#include "QSeriesSimulator.h"
#include "e2e_demo_wall.h"

#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

// The master loading one driver (its file name as "processor.xml" lists
// it, e.g. "QSV_Q5Processor.dll"), the library connected and logged in.
class DriverWallE2E : public LongKeepAlive {
protected:
    explicit DriverWallE2E(std::string driver) : m_driver(std::move(driver)) {}

    // A derived fixture starts its simulated processor before this.
    void SetUp() override
    {
        WriteProcessorXml(master.dir.path(), m_driver);
        ASSERT_NO_FATAL_FAILURE(LongKeepAlive::SetUp());
        ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    }
    // The shortest show delay keeps each open short.
    std::string ExtraServerItems() const override { return "<item oid=\"ShowWndDelay\" value=\"100\"/>"; }
    void TearDown() override
    {
        if (HasFailure() && master.service)
            std::printf("master output:\n%s\n", master.service->Output().c_str());
        LongKeepAlive::TearDown();
    }

    // Adds the signal, the processor and the wall (in that order), each
    // through the library's add request; the first failure's result.
    std::uint64_t AddDevices(const std::shared_ptr<SIGNAL_RESOURCE> &signal,
                             const std::shared_ptr<PROCESSOR_RESOURCE> &processor,
                             const std::shared_ptr<WALL_RESOURCE> &wall)
    {
        return AddWallDevices(signal, processor, wall);
    }

    // Opens the windows on the e2e wall; the wall answers in `out`.
    std::uint64_t OpenWnd(const std::list<CREATE_WND_PARAM> &windows,
                          std::list<WALL_WND_OPRESULT<WndOpresultIndex>> &out, const std::wstring &wall = kE2eWall)
    {
        CREATE_WALL_WND_PARAM p;
        p.oid = wall;
        p.window = windows;
        std::wstring end;
        return CreateMultiWndSTL({p}, out, end, kE2eWaitMs);
    }
    // One window; its handle (0 when none came back) and its status.
    std::uint64_t OpenOne(TVK_RECT rect, std::uint32_t &handle, std::uint64_t *wallStatus = nullptr)
    {
        std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
        const std::uint64_t r = OpenWnd({E2eWindow(rect)}, out);
        handle = 0;
        if (out.empty() || out.front().open.empty())
            return r;
        if (wallStatus)
            *wallStatus = out.front().status;
        handle = out.front().open.front().handle;
        return out.front().open.front().status;
    }
    std::uint64_t CloseWnd(const std::set<std::uint32_t> &handles, std::map<std::uint32_t, std::uint64_t> &out)
    {
        std::wstring end;
        return CloseMultiWndSTL(kE2eWall, handles, 0, out, end, kE2eWaitMs, false, nullptr);
    }

    static bool WaitUntil(const std::function<bool()> &done, int timeoutMs) { return e2e::WaitUntil(done, timeoutMs); }

private:
    std::string m_driver;
};

class WallE2E : public DriverWallE2E {
public:
    explicit WallE2E(orvsim::Config config = demo::SimulatorConfig())
        : DriverWallE2E("QSV_Orv600Processor.dll"), sim(std::move(config))
    {
    }

protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.Start());
        ASSERT_NO_FATAL_FAILURE(DriverWallE2E::SetUp());
    }
    void TearDown() override
    {
        if (HasFailure())
            for (const auto &c : sim.Commands())
                std::printf("simulator got: %s\n", c.c_str());
        DriverWallE2E::TearDown();
        sim.Stop();
    }

    // The demo's signal, processor and wall.
    std::uint64_t AddDevices() { return AddDemoDevices(sim); }

    // Whether the simulator received exactly this command text in time.
    bool Logged(const std::string &text, int timeoutMs = 5000)
    {
        return WaitUntil([&] { return CountLogged(text) > 0; }, timeoutMs);
    }
    size_t CountLogged(const std::string &text)
    {
        auto c = sim.Commands();
        return static_cast<size_t>(std::count(c.begin(), c.end(), text));
    }
    // Commands starting with the prefix ("<open," ...).
    size_t CountLoggedPrefix(const std::string &prefix)
    {
        size_t n = 0;
        for (const auto &c : sim.Commands())
            n += c.rfind(prefix, 0) == 0;
        return n;
    }
    // Waits until the master's driver holds the simulator's link (the
    // processor's connect runs after its add).
    bool WaitProcessorLinked(int timeoutMs = 10000) { return WaitDemoLinked(sim, timeoutMs); }

    orvsim::Simulator sim;
};

inline const wchar_t *kQ5Processor = L"RT_PROCESSOR.e2e-q5";
// The processor's password, in its connection string only.
inline const char *kQ5Password = "q5-Secret-7";
inline constexpr std::int32_t kQ5Screen = 1; // the wall's system id is the processor's screen
inline constexpr auto kQ5Input = static_cast<std::int32_t>(demo::kInput); // the input the signal feeds
inline constexpr std::int32_t kQ5Hdmi = 5;   // the processor's interface type for HDMI
// The screen's first output starts here on the processor's canvas; the
// driver places each layer relative to it.
inline constexpr std::int32_t kQ5OriginX = 100, kQ5OriginY = 50;

class QSeriesWallE2E : public DriverWallE2E {
protected:
    QSeriesWallE2E() : DriverWallE2E("QSV_Q5Processor.dll") {}

    void SetUp() override
    {
        sim.SetUser("u", kQ5Password);
        qsim::Screen screen;
        screen.screenId = kQ5Screen;
        screen.name = "e2e";
        screen.row = 1;
        screen.column = 2;
        screen.width = 3840;
        screen.height = 1080;
        screen.interfaces = {{kQ5OriginX, kQ5OriginY, 1920, 1080}, {kQ5OriginX + 1920, kQ5OriginY, 1920, 1080}};
        sim.AddScreen(screen);
        sim.AddInput({kQ5Input, kQ5Hdmi});
        PrepareSimulator();
        ASSERT_TRUE(sim.Start());
        ASSERT_NO_FATAL_FAILURE(DriverWallE2E::SetUp());
        ASSERT_EQ(AddDevices(), Master(0));
        ASSERT_TRUE(WaitUntil([&] { return !sim.Requests("/api/user/login").empty(); }, 10000))
            << "the master's driver never logged in to the simulator";
    }
    void TearDown() override
    {
        if (HasFailure())
            for (const auto &r : sim.Requests())
                std::printf("simulator got: %s %s\n", r.path.c_str(), r.body.serialize().c_str());
        DriverWallE2E::TearDown();
        sim.Stop();
    }
    // Further screens, inputs and sources of the simulator (before it starts).
    virtual void PrepareSimulator() {}

    // The extra signals, then the demo's signal, the processor (the demo's
    // with the Q Series model on the simulator, and the extra inputs) and
    // the wall.
    std::uint64_t AddDevices()
    {
        if (!extraSignals.empty()) {
            std::wstring end;
            const TVK_RES_TYPE signalType = RT_SIGNAL;
            const std::uint64_t r = AddResourceSTL_s(&signalType, L"", extraSignals, end, kE2eWaitMs);
            if (r != Master(0))
                return r;
        }
        auto processor = demo::ProcessorRecord(kQ5Processor, kE2eSignal, sim.Port(), L"E2E Q Series");
        processor->model = L"Q Series";
        processor->ctrlstring =
            L"Q Series://127.0.0.1:" + std::to_wstring(sim.Port()) + L"/SysId=1&Username=u&Password=" +
            std::wstring(kQ5Password, kQ5Password + std::strlen(kQ5Password));
        for (const auto &in : extraInputs)
            processor->inport.push_back(in);
        return DriverWallE2E::AddDevices(demo::SignalRecord(kE2eSignal), processor,
                                         demo::WallRecord(kE2eWall, kQ5Processor));
    }

    std::vector<web::json::value> Layers() { return sim.GetScreen(kQ5Screen).layers; }

    qsim::Simulator sim;
    TVK_RESOURCE_LIST extraSignals;
    std::vector<SPATH_INPUT_DYNAMIC> extraInputs;
};

// A 64-bit result as hexadecimal text, for failure messages.
inline std::string Hex(std::uint64_t v)
{
    char b[32];
    std::snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(v));
    return b;
}

// The wall with its devices added and the processor linked, and a second
// client logged in on the message port that reads the pushed messages.
class WallWithDevicesE2E : public WallE2E {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WallE2E::SetUp());
        ASSERT_EQ(AddDevices(), Master(0));
        ASSERT_TRUE(WaitProcessorLinked()) << "the master's driver never reached the simulator";
        ASSERT_TRUE(messages.Connect(master.port + 1));
        ASSERT_EQ(*messages.Login(qsvtest::kAdminName, qsvtest::kAdminPassword).status, Master(0));
    }
    // The pushed messages of one code read within the time.
    std::vector<qsvtest::Reply> Pushed(std::uint32_t code, int timeoutMs)
    {
        std::vector<qsvtest::Reply> out;
        for (auto &r : messages.ReadUntil(0, timeoutMs))
            if (r.code == code)
                out.push_back(std::move(r));
        return out;
    }
    qsvtest::MessageClient messages;
};

} // namespace e2e
