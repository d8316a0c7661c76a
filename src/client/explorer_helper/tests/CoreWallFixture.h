// The client core's wall end-to-end fixture: the real master (with the
// text-protocol processor driver "processor.xml" names) in a temporary
// runtime folder, the simulated 600-family processor on 127.0.0.1, and the
// client core connected and logged in as a client program does it
// (InitConnection, Connect2Server, the connection callback, Login2Server),
// with the demo's signal, processor and wall added and linked (the demo
// steps the protocol library's WallE2E takes too).
//
// Tests of the UI library, the client program and the plug-ins that need a
// logged-in client core and a wall derive from CoreWallE2E. A test program
// compiles Receiver.cpp and the master tests' helpers beside it (see the
// client core's e2e program).
#pragma once

#include "ConnectWatch.h"

#include "MasterFixture.h"
#include "e2e_demo_wall.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <memory>
#include <vector>
#include <mutex>
#include <string>
#include <utility>

namespace e2e {

// Pushes reach the client core only once its message session has logged in,
// which may come after a first probe: a second client logs in to the master
// at `port` (each kept in `probes`) until one of its log-ins is pushed to the
// client. `spin` runs the caller's event loop until its condition holds or
// the milliseconds pass.
inline void ProbeUntilPushesArrive(int port, std::vector<std::unique_ptr<qsvtest::MasterClient>> &probes,
                                   const std::function<void(const std::function<bool()> &, int)> &spin)
{
    static std::atomic<int> logins{0};
    void (*count)(MONITOR_EVENT *, void *) = [](MONITOR_EVENT *, void *) { ++logins; };
    logins = 0;
    RegisterMonitorEvent(&EVENT_USER_LOGIN, nullptr, count, nullptr);
    for (int attempt = 0; attempt < 40 && logins == 0; ++attempt) {
        probes.push_back(std::make_unique<qsvtest::MasterClient>());
        if (!probes.back()->Connect(port))
            break;
        probes.back()->Login("admin", "482957");
        spin([] { return logins > 0; }, 500);
    }
    RemoveMonitorEvent(&EVENT_USER_LOGIN, count);
    ASSERT_GT(logins.load(), 0) << "no pushed login reached the client";
}

class CoreWallE2E : public ::testing::Test, protected ConnectWatch {
protected:
    // The simulated processor's cards and outputs (the demo's unless a
    // fixture needs others).
    explicit CoreWallE2E(orvsim::Config config = demo::SimulatorConfig()) : sim(std::move(config)) {}

    void SetUp() override
    {
        std::signal(SIGPIPE, SIG_IGN);
        ASSERT_TRUE(sim.Start());
        WriteProcessorXml(master.dir.path(), ProcessorDrivers());
        // Every database plug-in the installed tree loads: the inter-system
        // link answers pages and group reads beside the main database.
        if (const std::filesystem::path link = std::filesystem::path(PLEXA_RUNTIME_DIR) / "ResDB" / "QSV_InterPlexa.so";
            std::filesystem::exists(link))
            master.extraResDB.push_back(link);
        ASSERT_NO_FATAL_FAILURE(BeforeMasterStarts());
        ASSERT_TRUE(master.Start(ExtraServerItems())) << (master.service ? master.service->Output() : "");
        {
            std::lock_guard<std::mutex> g(ConnectLock());
            ConnectStatus() = -1;
        }
        InitConnection(&CoreWallE2E::OnConnect, 0);
        unsigned status = 99;
        ASSERT_EQ(plexa::protocol::ResultStatus(
                      Connect2Server(&status, L"127.0.0.1:" + std::to_wstring(master.port), 8989)),
                  0u);
        // The library keeps trying after a refused attempt: wait for its success.
        ASSERT_TRUE(WaitConnectCallback(20000)) << "the client core never connected; last status " << ConnectStatus();
        MASTER_SYSTEM_INFO reply;
        ASSERT_EQ(Login2Server(kAdmin, kAdminPwd, L"e2e", &reply), Master(0));
        ASSERT_EQ(AddDemoDevices(sim), Master(0));
        ASSERT_TRUE(WaitDemoLinked(sim)) << "the master's driver never reached the simulator";
    }
    void TearDown() override
    {
        if (HasFailure() && master.service)
            std::printf("master output:\n%s\n", master.service->Output().c_str());
        master.Signal(SIGCONT);
        UnitConnection();
        sim.Stop();
    }
    // The simulated processor stopped, once the master's driver has seen its
    // link go (e2e::StopDemoProcessor).
    bool StopProcessorAndWaitForTheDrop()
    {
        return StopDemoProcessor(sim, [this] { return master.service->Output(); });
    }
    // The user's wall right (set as the administrator).
    void SetRight(const std::wstring &user, const std::list<WALL_AREA> &areas)
    {
        auto right = std::make_shared<WALL_RIGHT>();
        right->type = RT_WALL;
        right->areas = areas;
        std::list<USER_RIGHT_PTR> add{right}, none;
        ASSERT_EQ(SetUserRight(&user, RT_WALL, &add, &none, kE2eWaitMs), Master(0));
    }
    // The client core logged out and in again as that (non-administrator) user.
    void LoginAs(const std::wstring &name, const std::wstring &password)
    {
        LogoutServer(L"e2e");
        MASTER_SYSTEM_INFO reply;
        ASSERT_EQ(Login2Server(name, password, L"e2e", &reply), Master(0));
        ASSERT_FALSE(IsAdmin());
    }
    // How many successful requests of the command (its name, such as
    // "COMMAND_MODIFY_RESOURCE") the master's user-operation log holds; the
    // master logs those a fixture names in its "UserLog" server item.
    std::size_t Logged(const wchar_t *command)
    {
        QUERY_USERLOG_PARAM q;
        q.maxcount = 10000;
        QUERYUSERLOGRESULT r;
        std::wstring end;
        EXPECT_EQ(QueryUserlogSTL(q, &r, kE2eWaitMs, &end) & 0xFFFFFFFFu, 0u);
        std::size_t n = 0;
        for (const auto &row : r.log)
            n += row && row->action == command ? 1 : 0;
        return n;
    }
    // The failed rows of the master's user-operation log ("action where"),
    // oldest first: a road that asks a device what it cannot answer leaves
    // one, which an auditor reads as a device fault.
    std::vector<std::string> FailedLogRows()
    {
        QUERY_USERLOG_PARAM q;
        q.maxcount = 10000;
        QUERYUSERLOGRESULT r;
        std::wstring end;
        EXPECT_EQ(QueryUserlogSTL(q, &r, kE2eWaitMs, &end) & 0xFFFFFFFFu, 0u);
        std::vector<std::string> out;
        for (const auto &row : r.log)
            if (row && (row->status & 0xFFFFFFFFu) != 0) {
                const std::wstring text = row->action + L" " + row->where;
                out.emplace_back(text.begin(), text.end());
            }
        return out;
    }
    // Pushes reach this client only once its message session has logged in,
    // which may come after a first probe: a second client logs in (each kept
    // in `probes`) until one of its log-ins is pushed to this client. `spin`
    // runs the caller's event loop until its condition holds or the
    // milliseconds pass.
    void ProbeUntilPushesArrive(std::vector<std::unique_ptr<qsvtest::MasterClient>> &probes,
                                const std::function<void(const std::function<bool()> &, int)> &spin)
    {
        e2e::ProbeUntilPushesArrive(master.port, probes, spin);
    }
    // What a fixture puts into the master's runtime folder before it starts
    // (more drivers, a simulated kit's processors).
    virtual void BeforeMasterStarts() {}
    // The drivers the master loads ("processor.xml"); a fixture that adds
    // one puts its library into master.dir before this SetUp.
    virtual std::vector<std::string> ProcessorDrivers() const { return {"QSV_Orv600Processor.dll"}; }
    // The shortest show delay keeps each open short.
    virtual std::string ExtraServerItems() const { return "<item oid=\"ShowWndDelay\" value=\"100\"/>"; }


    orvsim::Simulator sim;
    MasterProcess master;
};

} // namespace e2e
