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
#pragma once

#include "MasterFixture.h"
#include "e2e_demo_wall.h"

#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
