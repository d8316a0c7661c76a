// The demo program of `make run` against the real master in its runtime
// copy: the runtime the demo's devices need (the room equipment's command
// table, the processor drivers, the GB28181 service, the matrix, decoder
// matrix and PTZ plug-ins, the LED sending-box library), the demo's start
// on a set of ports and its end. Every test of it runs inside a network
// namespace of its own (RUN_IN_NETNS): the demo's power distribution box and
// room equipment answer on fixed ports (6666; 8932 to the master's 7999), so
// the outer run starts nothing.
#pragma once

#include "e2e_wall_fixture.h"

#include <devtest/TestPorts.h>
#include <devtest/simulators.h>

#include <QCL_PlexaProtocolHelper/ResourceApi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace demotest {

// The GB28181 service's command port that the decoder matrix's plug-in
// reaches.
constexpr int kGbDecoderLinkPort = 6071;

// The ports of one demo run on 127.0.0.1.
struct DemoPorts {
    int simulator = 0, preview = 0, card = 0, matrix = 0, gb = 0, gbSip = 0, qSeries = 0, described = 0, room = 0;
    static DemoPorts Free()
    {
        DemoPorts p;
        for (int *port :
             {&p.simulator, &p.preview, &p.card, &p.matrix, &p.gb, &p.gbSip, &p.qSeries, &p.described, &p.room})
            *port = devtest::FreeTcpPort();
        return p;
    }
};

class DemoFixture : public e2e::LongKeepAlive {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        if (!devtest::IsNamespaceChild())
            return;
        // The master reads the room equipment's command table at its start.
        std::ofstream(master.dir.path() / "CentralCmd.xml") << demo::kRoomCommands;
        e2e::WriteProcessorXml(
            master.dir.path(),
            std::vector<std::string>{"QSV_Orv600Processor.dll", "QSV_Q5Processor.dll", "QSV_ProcessorSDK.dll"});
        qsvtest::ServiceProcess::CopyExecutable(master.dir, "plexa_demo");
        // The GB28181 service the demo starts, and the master's PTZ plug-in
        // that steers its cameras.
        qsvtest::ServiceProcess::CopyExecutable(master.dir, "QSV_GB28181PlatformSrv");
        CopyPlugin("PTZControl", "QSV_GB28181PTZ.so");
        // The master's plug-ins of the matrix and of the GB28181 decoder matrix.
        CopyPlugin("DevCtrlPlugins", "QSV_DigibirdMatrix.so");
        CopyPlugin("DevCtrlPlugins", "QSV_GB28181DecoderMatrix.so");
        // The LED wall's options go through the sending-box library.
        master.withLedLibrary = true;
        // Every database plug-in of the installed tree, the inter-system
        // link among them, as `make run` loads them.
        master.extraResDB.push_back(fs::path(PLEXA_RUNTIME_DIR) / "ResDB" / "QSV_InterPlexa.so");
        ASSERT_NO_FATAL_FAILURE(LongKeepAlive::SetUp());
    }
    // The camera models the GB28181 plug-ins serve, as the shipped
    // SERVERCONFIG.xml names them.
    std::string ExtraServerItems() const override
    {
        return "<item oid=\"GB28181\"><device><item value=\"GB28181\"/></device></item>"
               "<item oid=\"GB28181DecodeMatrix(ipvideo)*\"><device><item value=\"GB28181\"/></device></item>";
    }
    // A plug-in of the runtime into the same folder of the master's copy,
    // writable by its owner only (the master refuses others).
    void CopyPlugin(const char *folder, const char *file)
    {
        namespace fs = std::filesystem;
        const fs::path dir = master.dir.path() / folder;
        fs::create_directories(dir);
        fs::copy_file(fs::path(PLEXA_RUNTIME_DIR) / folder / file, dir / file, fs::copy_options::overwrite_existing);
        fs::permissions(dir / file, fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
    }
    void TearDown() override
    {
        if (!devtest::IsNamespaceChild())
            return;
        StopDemo();
        LongKeepAlive::TearDown();
    }

    // Starts the demo on these ports, with further options and environment,
    // and waits until it has set up its devices; its output names what it did.
    void StartDemo(const DemoPorts &p, const std::vector<std::string> &extra = {},
                   const std::vector<std::string> &env = {})
    {
        std::vector<std::string> args = {"--trace"};
        args.insert(args.end(), extra.begin(), extra.end());
        for (const auto &[name, port] : std::vector<std::pair<const char *, int>>{
                 {"--master-port", master.port}, {"--simulator-port", p.simulator}, {"--preview-port", p.preview},
                 {"--card-port", p.card}, {"--matrix-port", p.matrix}, {"--gb-port", p.gb},
                 {"--gb-sip-port", p.gbSip}, {"--q-series-port", p.qSeries}, {"--described-port", p.described},
                 {"--room-port", p.room}}) {
            args.push_back(name);
            args.push_back(std::to_string(port));
        }
        demo = std::make_unique<qsvtest::ServiceProcess>(master.dir, "demo" + std::to_string(++runs), "plexa_demo");
        ASSERT_TRUE(demo->StartWith(args, env));
        ASSERT_TRUE(demo->WaitForOutput("plexa_demo: ready", 60000)) << demo->Output();
    }
    // Ends the demo as its master's end does (its standard input gets "q").
    void StopDemo()
    {
        if (!demo)
            return;
        demo->Type("q\n");
        EXPECT_EQ(demo->WaitExit(30000), 0) << demo->Output();
        demo.reset();
    }

    // Every resource of the type, read through the master's listing.
    static TVK_RESOURCE_LIST All(TVK_RES_TYPE type)
    {
        TVK_RESOURCE_LIST all;
        std::wstring end;
        EXPECT_EQ(EnumResourceByTypeSTL(&type, all, true, e2e::kWaitMs, end), qsvtest::Master(0));
        return all;
    }

    std::unique_ptr<qsvtest::ServiceProcess> demo;
    int runs = 0;
};

} // namespace demotest
