// plexa_demo: the demo set-up of `make run`. It runs the simulated
// 600-family processor on 127.0.0.1 and, once the master answers, adds
// through the master's own requests (as any client would) the demo's device
// set of DemoDevices.h: a processor "ORV 600T" on the simulator, a wall of
// 1 x 2 cells on its outputs and a signal on its input 5. What an earlier run
// added is found by name and not added twice; a processor whose control
// string names another simulator port is changed to this one. The program
// then keeps the simulator running until its standard input closes (the
// master's end, see demo/run.sh).
//
// plexa_demo [--master-port N] [--simulator-port N] [--user NAME] [--password TEXT]
#include "DemoDevices.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/ResultCodes.h>
#include <QCL_PlexaProtocolHelper/Transport.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

namespace {

constexpr unsigned kWaitMs = 10000;
constexpr std::uint64_t kMasterOk = plexa::protocol::MakeResult(0x10001, 0);

struct Options {
    int masterPort = 8989;
    int simulatorPort = 15600;
    std::wstring user = L"admin";
    std::wstring password = L"482957"; // the seeded administrator's initial password
};

std::wstring Widen(const char *s)
{
    std::wstring w;
    for (const char *p = s; *p; ++p)
        w.push_back(static_cast<unsigned char>(*p));
    return w;
}

bool ReadOptions(int argc, char **argv, Options &o)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char *value = argv[i + 1];
        if (key == "--master-port")
            o.masterPort = std::atoi(value);
        else if (key == "--simulator-port")
            o.simulatorPort = std::atoi(value);
        else if (key == "--user")
            o.user = Widen(value);
        else if (key == "--password")
            o.password = Widen(value);
        else
            return false;
    }
    return argc % 2 == 1 && o.masterPort > 0 && o.masterPort < 65535 && o.simulatorPort > 0 &&
           o.simulatorPort < 65536;
}

void Say(const std::string &text) { std::fprintf(stderr, "plexa_demo: %s\n", text.c_str()); }

std::string Hex(std::uint64_t v)
{
    char b[32];
    std::snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(v));
    return b;
}

// The first resource of the type with exactly this name.
TVK_RESOURCE_PTR FindByName(TVK_RES_TYPE type, const std::wstring &name, bool &failed)
{
    TVK_RESOURCE_LIST all;
    std::wstring end;
    const std::uint64_t r = EnumResourceByTypeSTL(&type, all, true, kWaitMs, end);
    if (plexa::protocol::ResultStatus(r) != 0) {
        failed = true;
        return nullptr;
    }
    for (const auto &res : all)
        if (res && res->name == name)
            return res;
    return nullptr;
}

// Adds (or, for the processor, corrects) the demo's device set; false when
// the master refused something.
bool SetUpDevices(int simulatorPort)
{
    bool failed = false;
    const TVK_RES_TYPE signalType = RT_SIGNAL, processorType = RT_PROCESSOR, wallType = RT_WALL;
    TVK_RESOURCE_PTR signal = FindByName(signalType, demo::kSignalName, failed);
    TVK_RESOURCE_PTR processor = FindByName(processorType, demo::kProcessorName, failed);
    TVK_RESOURCE_PTR wall = FindByName(wallType, demo::kWallName, failed);
    if (failed) {
        Say("the master refused to list its resources");
        return false;
    }
    std::wstring end;
    const std::wstring signalId = signal ? signal->oid : L"RT_SIGNAL.demo-in5";
    const std::wstring processorId = processor ? processor->oid : L"RT_PROCESSOR.demo-orv600";
    if (!signal) {
        const std::uint64_t r = AddResourceSTL_s(&signalType, L"", {demo::SignalRecord(signalId)}, end, kWaitMs);
        if (r != kMasterOk) {
            Say("adding the signal failed: " + Hex(r));
            return false;
        }
        Say("signal added");
    }
    if (!processor) {
        const std::uint64_t r = AddResourceSTL_s(
            &processorType, L"", {demo::ProcessorRecord(processorId, signalId, simulatorPort)}, end, kWaitMs);
        if (r != kMasterOk) {
            Say("adding the processor failed: " + Hex(r));
            return false;
        }
        Say("processor added");
    } else if (auto *p = dynamic_cast<PROCESSOR_RESOURCE *>(processor.get());
               p && p->ctrlstring != demo::ControlString(simulatorPort)) {
        auto changed = std::make_shared<PROCESSOR_RESOURCE>(*p);
        changed->ctrlstring = demo::ControlString(simulatorPort);
        const std::uint64_t r = ModifyResourceSTLEx(&processorType, {changed}, end, kWaitMs);
        if (r != kMasterOk) {
            Say("pointing the processor at this simulator failed: " + Hex(r));
            return false;
        }
        Say("processor pointed at this simulator");
    }
    if (!wall) {
        const std::uint64_t r =
            AddResourceSTL_s(&wallType, L"", {demo::WallRecord(L"RT_WALL.demo", processorId)}, end, kWaitMs);
        if (r != kMasterOk) {
            Say("adding the wall failed: " + Hex(r));
            return false;
        }
        Say("wall added");
    }
    return true;
}

// Connects and logs in, retrying while the master starts (up to a minute).
bool LogIn(const Options &o)
{
    for (int attempt = 0; attempt < 60; ++attempt) {
        if (plexa::protocol::ResultStatus(ConnectToTVK("127.0.0.1", o.masterPort, 2000)) == 0) {
            MASTER_SYSTEM_INFO info;
            const std::uint64_t r = QSV_Login(o.user.c_str(), o.password.c_str(), L"plexa_demo", info);
            if (r == kMasterOk)
                return true;
            Say("login refused (" + Hex(r) + "): pass --user and --password");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    Say("the master did not answer on port " + std::to_string(o.masterPort));
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!ReadOptions(argc, argv, o)) {
        std::fprintf(stderr, "usage: plexa_demo [--master-port N] [--simulator-port N] [--user NAME] "
                             "[--password TEXT]\n");
        return 2;
    }
    orvsim::Simulator sim(demo::SimulatorConfig());
    if (!sim.Start(o.simulatorPort)) {
        Say("the simulator cannot listen on 127.0.0.1:" + std::to_string(o.simulatorPort));
        return 1;
    }
    if (plexa::protocol::ResultStatus(DllInit()) == 0) {
        if (LogIn(o) && SetUpDevices(o.simulatorPort))
            Say("ready: wall \"Demo wall\" (1 x 2 cells of 1920 x 1080) shows signal \"Demo input 5\" "
                "through processor \"Demo ORV 600T\" on the simulator at 127.0.0.1:" +
                std::to_string(o.simulatorPort));
        QSV_Logout(nullptr);
        DisConnect();
        DllUninit();
    }
    // The simulator serves the master until it ends.
    std::string line;
    while (std::getline(std::cin, line)) {}
    sim.Stop();
    return 0;
}
