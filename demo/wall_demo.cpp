// plexa_demo: the demo set-up of `make run`. It runs the simulated
// 600-family processor on 127.0.0.1 and, once the master answers, adds
// through the master's own requests (as any client would) the demo's device
// set of DemoDevices.h: a processor "ORV 600T" on the simulator, a wall of
// 1 x 2 cells on its outputs and a signal on its input 5; besides, a matrix
// of eight outputs on the simulated matrix with a signal on its input 3,
// switched to its output 2, which feeds the processor's input 1 (the
// master switches it through its matrix plug-in over TCP; the preview
// service asks its routing over UDP, both on the matrix port). A Q Series
// processor on its HTTP simulator and a protocol-described processor on its
// simulator each get a wall and a signal of their own. What an earlier run
// added is found by name and not added twice; a device whose control string
// names another simulator port is changed to this one.
//
// The room equipment: a simulated central-control host on 127.0.0.1 with
// the room's lights, curtain, projection screen, loudspeakers and air
// conditioner, added as "Demo room equipment"; its command table
// CentralCmd.xml is written beside the master before the simulators listen
// (the master reads it at its start), unless one is there already.
//
// It also runs the preview service's side: the simulated echo card of the
// processor (its four quarters show inputs 1, 5, 2 and 3) and the simulated
// matrix, writes the preview items of ServiceMgrConfig.xml beside it (the
// password encrypted under ServiceMgrConfig.key) and starts
// QSV_VideoPreviewSrv in the console beside the master.
//
// And the GB28181 side: a simulated lower platform on 127.0.0.1 with a small
// catalogue (a directory and three cameras, each playing a moving test
// picture when the service asks for its stream), registered as the platform of
// GB28181PlatformDevice.xml beside it, and QSV_GB28181PlatformSrv in the
// console; the service asks for the catalogue after the registration and
// publishes the cameras as signals of the master.
//
// The program keeps the simulators and the two services running until its
// standard input closes (the master's end, see demo/run.sh), or SIGINT or
// SIGTERM comes (Ctrl-C in make run's terminal reaches the master and the
// demo together), then stops the clients and the services (SIGTERM) and
// waits for them.
//
// The LED wall: a simulated sending box at 127.0.0.61 (the boxes' fixed
// port 5001) with two receiving cards; the demo has the master's
// sending-box library connect it and make the LED wall there, then adds the
// wall's two cabinets and "Demo wall (LED)" on them, fed by outputs 2 and 3
// of the described processor. Brightness, colour, test picture and power of
// the wall go from the master to the box.
//
// With --client it starts the client PlexaExplorer beside it once the
// devices are set up, handing it the demo's login the way a restarting
// client hands its login to the next one (the restart hand-over), so the
// client logs in by itself; the client is stopped when the demo ends, and so
// is every client a log-out started again after it.
//
// With --trace it prints what the processor simulators receive ("plexa_demo:
// processor got <...>", "Q Series got /api/...", "described processor shows
// N windows at X,Y WxH ...", "described processor got HIDE 501" (or SHOW),
// "described processor up (N)", "GB28181 lower
// platform got PTZ ...", "room host got <hex>",
// "LED sending box got brightness N", "matrix got <SWCH,...>", "KVM box got
// mouse ..."), which the demo's tests read.
//
// plexa_demo [--trace] [--client] [--master-port N] [--simulator-port N] [--preview-port N] [--card-port N]
//            [--matrix-port N] [--gb-port N] [--gb-sip-port N] [--q-series-port N]
//            [--described-port N] [--room-port N] [--kvm-port N] [--user NAME] [--password TEXT]
#include "DemoDevices.h"
#include "DemoLedBox.h"
#include "LedSimulator.h"
#include "LowerPlatformSim.h"
#include "MediaStreamer.h"
#include "ProcessorSim.h"
#include "QSeriesSimulator.h"
#include "echo_card_sim.h"
#include "MatrixSimulator.h"
#include "matrix_sim.h"

#include <GB28181CmdProtocol/GB28181CmdProtocol.h>
#if PLEXA_DEMO_CLIENT
#include "app/RestartSnapshot.h"
#endif

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/ResultCodes.h>
#include <QCL_PlexaProtocolHelper/Transport.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/ConfigItems.h>
#include <QSV_NetworkHelper/VAsyncTypes.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <boost/asio/io_context.hpp>
#include <opencv2/imgproc.hpp>
#include <pugixml.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <devtest/devices.h>
#include <plexa_os/Ini.h>
#include <plexa_os/Paths.h>
#include <plexa_os/Secrets.h>
#include <plexa_os/SysCalls.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr unsigned kWaitMs = 10000;
constexpr std::uint64_t kMasterOk = plexa::protocol::MakeResult(0x10001, 0);

struct Options {
    int masterPort = 8989;
    int simulatorPort = 15600;
    int previewPort = 15601;
    int cardPort = 15602;
    int matrixPort = 15603;
    // The GB28181 service's command port: the decoder matrix's plug-in in the
    // master reaches the service on the product's fixed port 6071 only.
    int gbPort = 6071;
    int gbSipPort = 15605; // its SIP port (UDP)
    int qSeriesPort = 15606; // the simulated Q Series processor (HTTP)
    int describedPort = 15607; // the simulated protocol-described processor
    int roomPort = 15608;      // the simulated central-control host's command port (UDP)
    int kvmPort = 15609;       // the simulated KVM box's port (UDP, on kKvmBoxAddress)
    std::wstring user = L"admin";
    std::wstring password = L"482957"; // the seeded administrator's initial password
    bool trace = false;                // print what the processor simulator receives
    bool client = false;               // start the client, logged in, once the devices are set up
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
    int i = 1;
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--trace") == 0)
            o.trace = true;
        else if (std::strcmp(argv[i], "--client") == 0)
            o.client = true;
        else
            break;
    }
    for (; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char *value = argv[i + 1];
        if (key == "--master-port")
            o.masterPort = std::atoi(value);
        else if (key == "--simulator-port")
            o.simulatorPort = std::atoi(value);
        else if (key == "--preview-port")
            o.previewPort = std::atoi(value);
        else if (key == "--card-port")
            o.cardPort = std::atoi(value);
        else if (key == "--matrix-port")
            o.matrixPort = std::atoi(value);
        else if (key == "--gb-port")
            o.gbPort = std::atoi(value);
        else if (key == "--gb-sip-port")
            o.gbSipPort = std::atoi(value);
        else if (key == "--q-series-port")
            o.qSeriesPort = std::atoi(value);
        else if (key == "--described-port")
            o.describedPort = std::atoi(value);
        else if (key == "--room-port")
            o.roomPort = std::atoi(value);
        else if (key == "--kvm-port")
            o.kvmPort = std::atoi(value);
        else if (key == "--user")
            o.user = Widen(value);
        else if (key == "--password")
            o.password = Widen(value);
        else
            return false;
    }
    const auto port = [](int p) { return p > 0 && p < 65536; };
    return i == argc && o.masterPort > 0 && o.masterPort < 65535 && port(o.simulatorPort) &&
           port(o.previewPort) && port(o.cardPort) && port(o.matrixPort) && port(o.gbPort) && port(o.gbSipPort) &&
           port(o.qSeriesPort) && port(o.describedPort) && port(o.roomPort) && port(o.kvmPort);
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

const wchar_t *kMatrixName = L"Demo matrix";
const wchar_t *kMatrixSignalName = L"Demo matrix input 3";
constexpr std::uint32_t kMatrixInput = 3;     // the matrix signal's input
constexpr int kMatrixOutput = 2;              // switched to this output ...
constexpr std::uint32_t kProcessorMatrixIn = 1; // ... which feeds this processor input
// The matrix's answer to the routing query: input 3 on outputs 1 and 2.
const char *kMatrixRouting = "(3,3,5,1,2,2,7,8,1,D,O)";

constexpr std::uint32_t kMatrixOutputs = 8;
// The matrix speaks two protocols on one port number: the preview service
// asks its routing over UDP at the control string's address, and the
// master's matrix plug-in switches it over TCP at "HostIp" and "Port".
std::wstring MatrixControlString(int matrixPort) { return L"udp://127.0.0.1:" + std::to_wstring(matrixPort); }
const wchar_t *kMatrixModel = L"DIGIBIRD(ipvideo)*"; // the model the master's matrix plug-in serves

void SetMatrixLink(MATRIX_RESOURCE &m, int matrixPort)
{
    m.model = kMatrixModel;
    m.ctrlstring = MatrixControlString(matrixPort);
    m.extra[L"HostIp"] = L"127.0.0.1";
    m.extra[L"Port"] = std::to_wstring(matrixPort);
}

// The matrix's outputs 1 to 8, each able to take any of its three inputs.
std::vector<SPATH_OUTPUT_STATIC> MatrixOutputs()
{
    std::vector<SPATH_OUTPUT_STATIC> outs;
    for (std::uint32_t n = 1; n <= kMatrixOutputs; ++n) {
        SPATH_OUTPUT_STATIC out;
        out.logicno = n;
        out.support = {demo::kSignalOutput};
        out.availableinput = {1, 2, kMatrixInput};
        outs.push_back(out);
    }
    return outs;
}

SPATH_INPUT_DYNAMIC DemoInput(std::uint32_t number, const std::wstring &feed, int type, int port)
{
    SPATH_INPUT_DYNAMIC in;
    in.logicno = number;
    in.support = {demo::kSignalOutput};
    if (!feed.empty())
        in.headwater.push_back(SPATH_HEADWATER{feed, type, port});
    return in;
}

std::shared_ptr<MATRIX_RESOURCE> MatrixRecord(const std::wstring &oid, const std::wstring &signalOid, int matrixPort)
{
    auto m = std::make_shared<MATRIX_RESOURCE>();
    m->type = RT_MATRIX;
    m->oid = oid;
    m->name = kMatrixName;
    SetMatrixLink(*m, matrixPort);
    m->inportcount = 3;
    m->outportcount = kMatrixOutputs;
    m->inport = {DemoInput(1, L"", 0, -1), DemoInput(2, L"", 0, -1),
                 DemoInput(kMatrixInput, signalOid, RT_SIGNAL, -1)};
    m->outport = MatrixOutputs();
    return m;
}

// Whether a stored matrix is the demo's as this run sets it up: on this
// run's simulator port and with its outputs (the road finder links the
// matrix to the processor through the output the processor's input names).
bool MatrixIsCurrent(const MATRIX_RESOURCE &m, int matrixPort)
{
    MATRIX_RESOURCE want;
    SetMatrixLink(want, matrixPort);
    const auto extra = [&m](const wchar_t *key) {
        const auto it = m.extra.find(key);
        return it == m.extra.end() ? std::wstring() : it->second;
    };
    if (m.ctrlstring != want.ctrlstring || m.model != want.model || extra(L"HostIp") != want.extra[L"HostIp"] ||
        extra(L"Port") != want.extra[L"Port"] || m.outport.size() != kMatrixOutputs)
        return false;
    for (const auto &out : m.outport)
        if (out.logicno == static_cast<std::uint32_t>(kMatrixOutput))
            return out.support.count(demo::kSignalOutput) != 0;
    return false;
}

// Whether the processor's input 1 is fed by the matrix's output.
bool FedByMatrix(const PROCESSOR_RESOURCE &p, const std::wstring &matrixOid)
{
    for (const auto &in : p.inport)
        if (in.logicno == kProcessorMatrixIn)
            for (const auto &h : in.headwater)
                if (h.oid == matrixOid && h.channel == kMatrixOutput)
                    return true;
    return false;
}

// The processor's inputs with input 1 fed by the matrix.
void FeedFromMatrix(PROCESSOR_RESOURCE &p, const std::wstring &matrixOid)
{
    std::erase_if(p.inport, [](const SPATH_INPUT_DYNAMIC &in) { return in.logicno == kProcessorMatrixIn; });
    p.inport.insert(p.inport.begin(), DemoInput(kProcessorMatrixIn, matrixOid, RT_MATRIX, kMatrixOutput));
}

// The matrix's switching side: the simulated matrix on TCP at the matrix
// port, which the master's matrix plug-in keeps a link to and sends its
// switch commands ("<SWCH,3,2>": input 3 to output 2). With --trace every
// command but the keep-alive is printed ("matrix got <SWCH,3,2>"). It
// listens before the matrix is added, so that the plug-in's first
// connection finds it.
class MatrixSwitchSim {
public:
    MatrixSwitchSim(int port, bool trace)
    {
        if (trace)
            m_sim.OnCommand([](const std::string &text) { Say("matrix got " + text); });
        m_up = m_sim.Start(static_cast<std::uint16_t>(port));
    }
    bool Listening() const { return m_up; }

private:
    dbsim::MatrixSimulator m_sim;
    bool m_up = false;
};

bool Added(std::uint64_t r, const char *what)
{
    if (r != kMasterOk) {
        Say(std::string(what) + " failed: " + Hex(r));
        return false;
    }
    Say(std::string(what) + " done");
    return true;
}

// Adds (or, for the processor and the matrix, corrects) the demo's device
// set; false when the master refused something.
bool SetUpDevices(const Options &o)
{
    bool failed = false;
    const TVK_RES_TYPE signalType = RT_SIGNAL, processorType = RT_PROCESSOR, wallType = RT_WALL,
                       matrixType = RT_MATRIX;
    TVK_RESOURCE_PTR signal = FindByName(signalType, demo::kSignalName, failed);
    TVK_RESOURCE_PTR matrixSignal = FindByName(signalType, kMatrixSignalName, failed);
    TVK_RESOURCE_PTR matrix = FindByName(matrixType, kMatrixName, failed);
    TVK_RESOURCE_PTR processor = FindByName(processorType, demo::kProcessorName, failed);
    TVK_RESOURCE_PTR wall = FindByName(wallType, demo::kWallName, failed);
    const TVK_RES_TYPE modeType = RT_MODE;
    TVK_RESOURCE_PTR mode = FindByName(modeType, demo::kModeName, failed);
    if (failed) {
        Say("the master refused to list its resources");
        return false;
    }
    std::wstring end;
    const std::wstring signalId = signal ? signal->oid : L"RT_SIGNAL.demo-in5";
    const std::wstring matrixSignalId = matrixSignal ? matrixSignal->oid : L"RT_SIGNAL.demo-matrix-in3";
    const std::wstring matrixId = matrix ? matrix->oid : L"RT_MATRIX.demo";
    const std::wstring processorId = processor ? processor->oid : L"RT_PROCESSOR.demo-orv600";
    if (!signal && !Added(AddResourceSTL_s(&signalType, L"", {demo::SignalRecord(signalId)}, end, kWaitMs),
                          "adding the signal"))
        return false;
    if (!matrixSignal &&
        !Added(AddResourceSTL_s(&signalType, L"", {demo::SignalRecord(matrixSignalId, kMatrixSignalName)}, end,
                                kWaitMs),
               "adding the matrix signal"))
        return false;
    if (!matrix) {
        if (!Added(AddResourceSTL_s(&matrixType, L"", {MatrixRecord(matrixId, matrixSignalId, o.matrixPort)}, end,
                                    kWaitMs),
                   "adding the matrix"))
            return false;
    } else if (auto *m = dynamic_cast<MATRIX_RESOURCE *>(matrix.get()); m && !MatrixIsCurrent(*m, o.matrixPort)) {
        auto changed = std::make_shared<MATRIX_RESOURCE>(*m);
        SetMatrixLink(*changed, o.matrixPort);
        changed->outportcount = kMatrixOutputs;
        changed->outport = MatrixOutputs();
        if (!Added(ModifyResourceSTLEx(&matrixType, {changed}, end, kWaitMs),
                   "pointing the matrix at this simulator"))
            return false;
    }
    if (!processor) {
        auto record = demo::ProcessorRecord(processorId, signalId, o.simulatorPort);
        FeedFromMatrix(*record, matrixId);
        demo::NameEchoCard(*record, o.cardPort);
        if (!Added(AddResourceSTL_s(&processorType, L"", {record}, end, kWaitMs), "adding the processor"))
            return false;
    } else if (auto *p = dynamic_cast<PROCESSOR_RESOURCE *>(processor.get());
               p && (p->ctrlstring != demo::ControlString(o.simulatorPort) || !FedByMatrix(*p, matrixId) ||
                     !demo::NamesEchoCard(*p, o.cardPort))) {
        auto changed = std::make_shared<PROCESSOR_RESOURCE>(*p);
        changed->ctrlstring = demo::ControlString(o.simulatorPort);
        FeedFromMatrix(*changed, matrixId);
        demo::NameEchoCard(*changed, o.cardPort);
        if (!Added(ModifyResourceSTLEx(&processorType, {changed}, end, kWaitMs),
                   "pointing the processor at this simulator"))
            return false;
    }
    if (!wall && !Added(AddResourceSTL_s(&wallType, L"", {demo::WallRecord(L"RT_WALL.demo", processorId)}, end,
                                         kWaitMs),
                        "adding the wall"))
        return false;
    const std::wstring wallId = wall ? wall->oid : L"RT_WALL.demo";
    if (!mode && !Added(AddResourceSTL_s(&modeType, L"", {demo::ModeRecord(L"RT_MODE.demo", wallId, signalId)}, end,
                                         kWaitMs),
                        "adding the mode"))
        return false;
    return true;
}

// The demo's resource of the record's type and name: added when the master
// holds none of that name; when it holds one that `current` finds not as
// this run sets it up, changed to the record under the stored id. The id in
// use, empty when the master refused.
template <class T>
std::wstring Ensure(TVK_RES_TYPE type, std::shared_ptr<T> want, const std::function<bool(const T &)> &current,
                    const std::string &what)
{
    bool failed = false;
    const TVK_RESOURCE_PTR found = FindByName(type, want->name, failed);
    if (failed) {
        Say("the master refused to list its resources");
        return {};
    }
    std::wstring end;
    if (!found)
        return Added(AddResourceSTL_s(&type, L"", {want}, end, kWaitMs), ("adding " + what).c_str()) ? want->oid
                                                                                                    : std::wstring();
    const auto *stored = dynamic_cast<const T *>(found.get());
    if (stored && current(*stored))
        return found->oid;
    want->oid = found->oid;
    return Added(ModifyResourceSTLEx(&type, {want}, end, kWaitMs), ("pointing " + what + " at this run").c_str())
               ? found->oid
               : std::wstring();
}

template <class T> bool AnyStored(const T &) { return true; }

// A processor of its own wall fed by a signal of its own: the signal, then
// the processor made for the signal's id (changed when its control string
// is not `controlString`), then the wall made for the processor's id. The
// master answers a control string with its login masked to every account
// but the services' own, so the stored one is compared as it is answered.
bool SetUpProcessorWall(const std::shared_ptr<SIGNAL_RESOURCE> &signal,
                        const std::function<std::shared_ptr<PROCESSOR_RESOURCE>(const std::wstring &)> &processor,
                        const std::wstring &controlString,
                        const std::function<std::shared_ptr<WALL_RESOURCE>(const std::wstring &)> &wall,
                        const std::string &what)
{
    const std::wstring signalId =
        Ensure<SIGNAL_RESOURCE>(RT_SIGNAL, signal, AnyStored<SIGNAL_RESOURCE>, "the " + what + "'s signal");
    if (signalId.empty())
        return false;
    const std::shared_ptr<PROCESSOR_RESOURCE> want = processor(signalId);
    const std::wstring processorId = Ensure<PROCESSOR_RESOURCE>(
        RT_PROCESSOR, want,
        [&](const PROCESSOR_RESOURCE &p) {
            return (p.ctrlstring == controlString || p.ctrlstring == MaskTextSecrets(controlString)) &&
                   p.display.size() == want->display.size();
        },
        "the " + what);
    return !processorId.empty() &&
           !Ensure<WALL_RESOURCE>(RT_WALL, wall(processorId), AnyStored<WALL_RESOURCE>, "the " + what + "'s wall")
                .empty();
}

// The Q Series processor on its simulator, its signal and its wall.
bool SetUpQSeries(const Options &o)
{
    return SetUpProcessorWall(
        demo::SignalRecord(L"RT_SIGNAL.demo-q-series-in5", demo::kQSeriesSignalName),
        [&](const std::wstring &signalId) {
            return demo::QSeriesRecord(L"RT_PROCESSOR.demo-q-series", signalId, o.qSeriesPort);
        },
        demo::QSeriesControlString(o.qSeriesPort),
        [](const std::wstring &processorId) {
            return demo::WallRecord(L"RT_WALL.demo-q-series", processorId, demo::kQSeriesWallName);
        },
        "Q Series processor");
}

// The protocol-described processor on its simulator, its signal and its wall.
bool SetUpDescribed(const Options &o)
{
    return SetUpProcessorWall(
        demo::SignalRecord(L"RT_SIGNAL.demo-described-in5", demo::kDescribedSignalName),
        [&](const std::wstring &signalId) {
            return demo::DescribedRecord(L"RT_PROCESSOR.demo-described", signalId, o.describedPort);
        },
        demo::DescribedControlString(o.describedPort),
        [](const std::wstring &processorId) { return demo::DescribedWallRecord(L"RT_WALL.demo-described", processorId); },
        "described processor");
}

// ---- GB28181 decoder ---------------------------------------------------------
// A GB28181 camera's signal is an IP stream (IPVIDEO): no input of the
// processor takes it. The demo's GB28181 decoder matrix takes any IP camera
// on its inputs and decodes it on one of its outputs, each output cabled
// (HDMI) to an input of the 600-family processor: the road finder leads a
// camera's window from the decoder's input through its output to the
// processor. Its device-control plug-in in the master turns the switch into
// a play on the decoder's channel, asked of the GB28181 service on its
// command port (6071); the service calls the simulated decoder (GbSide).

// Listed after "Demo matrix": the preview service's echo of the processor
// asks the first matrix of the master's list for its routing.
const wchar_t *kGbDecoderName = L"GB28181 decoder";
const wchar_t *kGbDecoderModel = L"GB28181DecodeMatrix(ipvideo)*"; // its plug-in's model
constexpr std::int32_t kIpVideoOutput = 3;                         // the signal output kind IPVIDEO
constexpr std::uint32_t kGbDecoderChannels = 3;                    // inputs and outputs
constexpr std::uint32_t kProcessorDecoderIn = 2; // the decoder's output n feeds processor input n + 1

std::shared_ptr<MATRIX_RESOURCE> GbDecoderRecord(const std::wstring &oid)
{
    auto m = std::make_shared<MATRIX_RESOURCE>();
    m->type = RT_MATRIX;
    m->oid = oid;
    m->name = kGbDecoderName;
    m->model = kGbDecoderModel;
    m->extra[L"SipID"] = Widen(demo::kGbDecoderSipId);
    m->inportcount = kGbDecoderChannels;
    m->outportcount = kGbDecoderChannels;
    for (std::uint32_t n = 1; n <= kGbDecoderChannels; ++n) {
        // An IP-video input without a feed takes any IP camera.
        SPATH_INPUT_DYNAMIC in;
        in.logicno = n;
        in.support = {kIpVideoOutput};
        m->inport.push_back(in);
        SPATH_OUTPUT_STATIC out;
        out.logicno = n;
        out.support = {demo::kSignalOutput};
        for (std::uint32_t i = 1; i <= kGbDecoderChannels; ++i)
            out.availableinput.insert(i);
        m->outport.push_back(out);
    }
    return m;
}

bool GbDecoderIsCurrent(const MATRIX_RESOURCE &m)
{
    const auto want = GbDecoderRecord(m.oid);
    if (m.model != want->model || m.extra.count(L"SipID") == 0 || m.extra.at(L"SipID") != want->extra.at(L"SipID") ||
        m.inport.size() != want->inport.size() || m.outport.size() != want->outport.size())
        return false;
    for (std::size_t i = 0; i < m.inport.size(); ++i)
        if (m.inport[i].logicno != want->inport[i].logicno || m.inport[i].support != want->inport[i].support)
            return false;
    for (std::size_t i = 0; i < m.outport.size(); ++i)
        if (m.outport[i].logicno != want->outport[i].logicno || m.outport[i].support != want->outport[i].support)
            return false;
    return true;
}

// Whether the processor's inputs 2 to 4 are fed by the decoder's outputs.
bool FedByGbDecoder(const PROCESSOR_RESOURCE &p, const std::wstring &decoderOid)
{
    for (std::uint32_t n = 1; n <= kGbDecoderChannels; ++n) {
        const auto in = std::find_if(p.inport.begin(), p.inport.end(), [&](const SPATH_INPUT_DYNAMIC &i) {
            return i.logicno == kProcessorDecoderIn + n - 1;
        });
        if (in == p.inport.end() || in->headwater.size() != 1 || in->headwater.front().oid != decoderOid ||
            in->headwater.front().channel != static_cast<std::int32_t>(n) || !in->support.count(demo::kSignalOutput))
            return false;
    }
    return true;
}

// The decoder matrix, and the processor's inputs 2 to 4 fed by its outputs.
bool SetUpGbDecoder()
{
    const std::wstring decoderId = Ensure<MATRIX_RESOURCE>(RT_MATRIX, GbDecoderRecord(L"RT_MATRIX.demo-gb-decoder"),
                                                           GbDecoderIsCurrent, "the GB28181 decoder");
    if (decoderId.empty())
        return false;
    bool failed = false;
    const TVK_RESOURCE_PTR found = FindByName(RT_PROCESSOR, demo::kProcessorName, failed);
    auto *processor = dynamic_cast<PROCESSOR_RESOURCE *>(found.get());
    if (!processor) {
        Say("the processor is not there: the GB28181 decoder feeds nothing");
        return false;
    }
    if (FedByGbDecoder(*processor, decoderId))
        return true;
    auto changed = std::make_shared<PROCESSOR_RESOURCE>(*processor);
    std::erase_if(changed->inport, [](const SPATH_INPUT_DYNAMIC &in) {
        return in.logicno >= kProcessorDecoderIn && in.logicno < kProcessorDecoderIn + kGbDecoderChannels;
    });
    for (std::uint32_t n = 1; n <= kGbDecoderChannels; ++n)
        changed->inport.push_back(
            DemoInput(kProcessorDecoderIn + n - 1, decoderId, RT_MATRIX, static_cast<int>(n)));
    const TVK_RES_TYPE processorType = RT_PROCESSOR;
    std::wstring end;
    return Added(ModifyResourceSTLEx(&processorType, {changed}, end, kWaitMs),
                 "feeding the processor from the GB28181 decoder");
}

// ---- KVM box ------------------------------------------------------------------
// The PC on the processor's input 5 is reached through a KVM box: the
// signal's extra values name the box ("M.IPAddr", "M.NetPort", UDP control,
// coordinates normalised to 0..65535), and the master sends the mouse and
// keyboard events aimed at a window of that signal to the box as 36-byte
// packets. The master takes no KVM box on 127.0.0.1 (that address means
// "none"), so the simulated box listens on another loopback address.

const char *kKvmBoxAddress = "127.0.0.2";
constexpr std::uint32_t kKvmRange = 65535;

std::map<std::wstring, std::wstring> KvmExtras(int port)
{
    return {{L"M.IPAddr", Widen(kKvmBoxAddress)},
            {L"M.NetPort", std::to_wstring(port)},
            {L"M.CtrlMode", L"M.UDPCtrl"},
            {L"Normalize", std::to_wstring(kKvmRange)}};
}

// The simulated KVM box: every datagram of 36 bytes is one event (big
// endian: length 32, version 1, mouse type, 0, range, x, y, then the wheel
// and three key fields of 16 bits). With --trace a mouse event is printed
// as "KVM box got mouse <type> at <x>,<y>"; a key only as "KVM box got a
// key", since keystrokes are not written anywhere.
class KvmBoxSim {
public:
    KvmBoxSim(int port, bool trace)
        : m_trace(trace),
          m_device(port, [this](const devtest::Bytes &in) { return Answer(in); }, kKvmBoxAddress)
    {}
    bool Bound() const { return m_device.Bound(); }

private:
    devtest::Bytes Answer(const devtest::Bytes &in)
    {
        if (!m_trace)
            return {};
        if (in.size() != 36) {
            Say("KVM box got a datagram of " + std::to_string(in.size()) + " bytes, not an event");
            return {};
        }
        const auto get32 = [&](std::size_t at) {
            return std::uint32_t(in[at]) << 24 | std::uint32_t(in[at + 1]) << 16 | std::uint32_t(in[at + 2]) << 8 |
                   std::uint32_t(in[at + 3]);
        };
        const std::uint32_t mouse = get32(8);
        if (mouse != 0)
            Say("KVM box got mouse " + std::to_string(mouse) + " at " + std::to_string(get32(20)) + "," +
                std::to_string(get32(24)));
        else
            Say("KVM box got a key");
        return {};
    }

    const bool m_trace;
    devtest::UdpDevice m_device; // last: its thread calls Answer
};

// The demo signal's KVM box, pointed at this run's port.
bool SetUpKvm(const Options &o)
{
    bool failed = false;
    const TVK_RESOURCE_PTR found = FindByName(RT_SIGNAL, demo::kSignalName, failed);
    auto *signal = dynamic_cast<SIGNAL_RESOURCE *>(found.get());
    if (!signal) {
        Say("the signal is not there: no KVM box");
        return false;
    }
    const auto want = KvmExtras(o.kvmPort);
    if (std::all_of(want.begin(), want.end(), [&](const auto &kv) {
            const auto it = signal->extra.find(kv.first);
            return it != signal->extra.end() && it->second == kv.second;
        }))
        return true;
    auto changed = std::make_shared<SIGNAL_RESOURCE>(*signal);
    for (const auto &[key, value] : want)
        changed->extra[key] = value;
    const TVK_RES_TYPE signalType = RT_SIGNAL;
    std::wstring end;
    return Added(ModifyResourceSTLEx(&signalType, {changed}, end, kWaitMs), "reaching the signal's PC through the KVM box");
}

// ---- Power distribution box ------------------------------------------------

// The simulated power distribution box: ten outlets, switched by "ON n" and
// "OFF n" and read by "S?" (the answer's characters 10, 14, ... 46 are the
// outlets, '0' for on), each a datagram ending in CR LF.
class PowerBoxSim {
public:
    explicit PowerBoxSim(bool trace)
        : m_trace(trace), m_device(demo::kPowerBoxPort, [this](const devtest::Bytes &in) { return Answer(in); })
    {}
    bool Bound() const { return m_device.Bound(); }

private:
    devtest::Bytes Answer(const devtest::Bytes &in)
    {
        std::string text(in.begin(), in.end());
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        std::lock_guard lk(m_lock);
        if (text == "S?") {
            std::string state(60, '-');
            for (int i = 0; i < kOutlets; ++i)
                state[10 + 4 * i] = m_on[i] ? '0' : '1';
            return devtest::Bytes(state.begin(), state.end());
        }
        const bool on = text.rfind("ON ", 0) == 0, off = text.rfind("OFF ", 0) == 0;
        const int outlet = on || off ? std::atoi(text.c_str() + (on ? 3 : 4)) : 0;
        if (outlet >= 1 && outlet <= kOutlets) {
            m_on[outlet - 1] = on;
            if (m_trace)
                Say("power box got " + text);
        }
        return {};
    }

    static constexpr int kOutlets = 10;
    const bool m_trace;
    std::mutex m_lock;
    bool m_on[kOutlets] = {true, true, true, true, true, true, true, true, true, true};
    devtest::UdpDevice m_device; // last: its thread calls Answer
};

// The commands of the box's family in config.ini beside the master (section
// "PDXCMD"), where the master reads them; keys already there are kept.
bool WritePowerBoxCommands()
{
    const std::filesystem::path ini = plexa::os::ExecutableDir() / "config.ini";
    std::vector<std::pair<std::string, std::string>> keys = {{"NHX_PWRSTATE", "S?"}};
    for (int n = 1; n <= 8; ++n) {
        keys.emplace_back("NHX_PWRON" + std::to_string(n), "ON " + std::to_string(n));
        keys.emplace_back("NHX_PWROFF" + std::to_string(n), "OFF " + std::to_string(n));
    }
    for (const auto &[key, value] : keys)
        if (plexa::os::IniReadString(ini, "PDXCMD", key).empty() &&
            !plexa::os::IniWriteString(ini, "PDXCMD", key, value)) {
            Say("config.ini cannot be written: the power box takes no command");
            return false;
        }
    return true;
}

bool SetUpPowerBox()
{
    return WritePowerBoxCommands() &&
           !Ensure<DVS_RESOURCE>(RT_DVS, demo::PowerBoxRecord(L"RT_DVS.demo-power-box"),
                                 [](const DVS_RESOURCE &d) {
                                     return d.ctrlstring == demo::PowerBoxControlString() &&
                                            d.extra.size() == static_cast<std::size_t>(demo::kPowerBoxOutlets);
                                 },
                                 "the power distribution box")
                .empty();
}

// ---- Room equipment ------------------------------------------------------------

// The simulated central-control host of the room: it takes the three-byte
// commands of demo::kRoomCommands on its port and answers the light-state
// query and the light commands from its fixed port 8932 to the master's
// 7999, as such hosts do.
class RoomHostSim {
public:
    static constexpr int kMasterReplyPort = 7999;
    static constexpr int kHostReplyPort = 8932;

    RoomHostSim(int port, bool trace)
        : m_trace(trace), m_device(port, [this](const devtest::Bytes &in) { return Answer(in); })
    {
        m_device.ReplyTo(kMasterReplyPort, kHostReplyPort);
    }
    bool Bound() const { return m_device.Bound(); }

private:
    // The state query answers every light's state at bytes 10 and 11 (a bit
    // per unit, 0 for on); a light command answers '0' (on) or '8' (off) at
    // byte 10. Nothing else is answered.
    devtest::Bytes Answer(const devtest::Bytes &in)
    {
        const std::string hex = devtest::HexText(in);
        if (m_trace)
            Say("room host got " + hex);
        std::lock_guard lk(m_lock);
        std::string reply(14, '-');
        if (hex == "A0B1") {
            int off = 0;
            for (int unit = 0; unit < 8; ++unit)
                off |= m_lightOn[unit] ? 0 : 1 << unit;
            const char *digits = "0123456789ABCDEF";
            reply[10] = digits[(off >> 4) & 15];
            reply[11] = digits[off & 15];
        } else if (in.size() == 3 && in[0] == 0x0A && (in[1] == 0x01 || in[1] == 0x02) && in[2] >= 0x10 &&
                   in[2] < 0x18) {
            m_lightOn[in[2] - 0x10] = in[1] == 0x01;
            reply[10] = in[1] == 0x01 ? '0' : '8';
        } else {
            return {};
        }
        return devtest::Bytes(reply.begin(), reply.end());
    }

    const bool m_trace;
    std::mutex m_lock;
    bool m_lightOn[8] = {};
    devtest::UdpDevice m_device; // last: its thread calls Answer
};

// The room's command table beside the master, which reads it at its start:
// written before the master starts (see demo/run.sh); a table already there
// is the administrator's and kept.
void WriteRoomCommands()
{
    const std::filesystem::path file = plexa::os::ExecutableDir() / "CentralCmd.xml";
    if (plexa::os::StatPath(file.string()).exists)
        return;
    const std::filesystem::path part = file.string() + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << demo::kRoomCommands;
        if (!out.flush()) {
            Say("CentralCmd.xml cannot be written: the room equipment takes no command");
            return;
        }
    }
    std::error_code ec;
    std::filesystem::rename(part, file, ec);
    if (ec)
        Say("CentralCmd.xml cannot be written: the room equipment takes no command");
}

bool SetUpRoom(const Options &o)
{
    return !Ensure<CENTRAL_RESOURCE>(
                RT_CREATOR, demo::RoomHostRecord(L"RT_CREATOR.demo-room", o.roomPort),
                [&](const CENTRAL_RESOURCE &c) { return demo::RoomHostIsCurrent(c, o.roomPort); },
                "the room equipment")
                .empty();
}

// ---- LED wall ------------------------------------------------------------------

// The simulated sending box of the LED wall with its two receiving cards,
// listening on its own loopback address.
class LedSide {
public:
    LedSide() { m_bound = demo::AddDemoLedBox(m_sim); }
    ~LedSide() { m_sim.Stop(); }
    LedSide(const LedSide &) = delete;
    LedSide &operator=(const LedSide &) = delete;

    bool Bound() const { return m_bound; }
    ledsim::LedSimulator &Simulator() { return m_sim; }

private:
    ledsim::LedSimulator m_sim;
    bool m_bound = false;
};

// What a frame the sending box received sets, in words ("" for frames that
// only read): the LED wall operations of the client as they reach the box.
std::string LedFrameText(const ledsim::Frame &f)
{
    // Card settings carry the 52-byte card target before their value.
    constexpr std::size_t kValueAt = 52;
    const auto &p = f.payload;
    switch (f.code) {
    case 201:
        return p.size() >= kValueAt + 2 ? "brightness " + std::to_string(ledsim::LedSimulator::U16(p, kValueAt)) : "";
    case 206:
        return p.size() >= kValueAt + 4 ? "test picture " + std::to_string(ledsim::LedSimulator::U32(p, kValueAt))
                                        : "";
    case 20:
        return "the LED wall";
    default:
        return "";
    }
}

// The sending box connected by the master's library (by its address: the
// boxes' search is a broadcast on the LAN) and the LED wall made on it, then
// the wall's cabinets and the wall. The box and its wall are made at every
// run: the simulator starts empty, and so does the library after the
// master's start.
bool SetUpLedWall()
{
    const std::string ip = demo::kLedSenderIp;
    const std::u16string connect = u"<request version=\"1\"><record><Value1>1</Value1><Value2>" +
                                   std::u16string(ip.begin(), ip.end()) + u"</Value2></record></request>";
    std::wstring reply;
    const std::uint64_t connected =
        RequestXML(0x6004, connect.c_str(), static_cast<unsigned>(connect.size()), kWaitMs, &reply);
    if (plexa::protocol::ResultStatus(connected) != 0) {
        Say("the master's sending-box library did not connect the LED sending box at " + ip + ": " + Hex(connected));
        return false;
    }
    DEVICE_OPTION_VALUE create;
    create.oid = L"CreateWall";
    create.value = demo::LedWallDefinition();
    std::wstring end;
    const std::uint64_t made = LedSetWallOption({create}, end, kWaitMs);
    if (plexa::protocol::ResultStatus(made) != 0) {
        Say("the LED wall could not be made on the sending box: " + Hex(made));
        return false;
    }
    for (int column = 0; column < 2; ++column)
        if (Ensure<CUBE_RESOURCE>(
                RT_CUBE, demo::LedCabinetRecord(column),
                [](const CUBE_RESOURCE &c) { return c.ctrlstring == demo::LedControlString(); },
                "LED cabinet " + std::to_string(column + 1))
                .empty())
            return false;
    // The described processor's outputs 2 and 3 feed the sending box, as a
    // site cables a processor to an LED wall: its windows open there.
    bool failed = false;
    const TVK_RESOURCE_PTR feeding = FindByName(RT_PROCESSOR, demo::kDescribedName, failed);
    const std::wstring processorId = feeding ? feeding->oid : std::wstring();
    return !Ensure<WALL_RESOURCE>(
                RT_WALL, demo::LedWallRecord(L"RT_WALL.demo-led", processorId),
                [&](const WALL_RESOURCE &w) {
                    return processorId.empty() ? w.pro.empty()
                                               : w.pro.size() == 1 && w.pro.front().oid == processorId &&
                                                     w.pro.front().display.size() == 2;
                },
                "the LED wall")
                .empty();
}

// The simulated Q Series processor as the demo's device set wants it.
void PrepareQSeries(qsim::Simulator &sim)
{
    sim.SetUser(demo::kQSeriesUser, demo::kQSeriesPassword);
    qsim::Screen screen;
    screen.screenId = demo::kQSeriesScreen;
    screen.name = "Q Series wall";
    screen.row = 1;
    screen.column = 2;
    screen.width = 3840;
    screen.height = 1080;
    screen.interfaces = {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}};
    sim.AddScreen(screen);
    sim.AddInput({static_cast<std::int32_t>(demo::kInput), demo::kQSeriesHdmi});
}

// Starts a program beside the demo with its standard input on /dev/null: a
// service in the console reads "q" from its input, and the demo's input
// (the master's end, or the "q" typed to the demo) is the demo's alone.
long SpawnBeside(const std::string &program, const std::vector<std::string> &args)
{
    const int nullInput = plexa::os::OpenFileNoFollow("/dev/null");
    const int stdio[3] = {nullInput, -1, -1};
    const long pid = plexa::os::SpawnProcess(program, false, args, stdio);
    if (nullInput >= 0)
        plexa::os::CloseDescriptor(nullInput);
    return pid;
}

// As SpawnBeside, the child leading a process group of its own.
long SpawnGroupBeside(const std::string &program, const std::vector<std::string> &args)
{
    const int nullInput = plexa::os::OpenFileNoFollow("/dev/null");
    const int stdio[3] = {nullInput, -1, -1};
    const long pid = plexa::os::SpawnProcessGroupLeader(program, args, stdio);
    if (nullInput >= 0)
        plexa::os::CloseDescriptor(nullInput);
    return pid;
}

using SettingItems = std::vector<std::pair<const wchar_t *, std::wstring>>;

// Items of ServiceMgrConfig.xml beside the program, with the master login
// the services use (the password encrypted under the settings' machine key)
// and these secret items encrypted the same way.
bool WriteServiceSettings(const Options &o, SettingItems items, const SettingItems &secrets = {})
{
    const std::filesystem::path dir = plexa::os::ExecutableDir();
    const std::wstring file = shared::UTF8ToUTF16((dir / "ServiceMgrConfig.xml").string());
    std::string error;
    auto box = plexa::os::SecretBox::Open(dir / "ServiceMgrConfig.key", &error);
    if (!box) {
        Say("the settings key cannot be opened: " + error);
        return false;
    }
    auto protect = [&](const std::wstring &text) {
        return shared::UTF8ToUTF16(box->Protect(shared::UTF16ToUTF8(text.c_str(), text.size())));
    };
    items.emplace_back(L"MASTER_SRV_USERNAME", o.user);
    items.emplace_back(L"MASTER_SRV_PASSWORD", protect(o.password));
    for (const auto &[key, value] : secrets)
        items.emplace_back(key, protect(value));
    for (const auto &[key, value] : items)
        if (!configitems::WriteConfigItemValueAt(file, key, value)) {
            Say("ServiceMgrConfig.xml cannot be written");
            return false;
        }
    return true;
}

// The preview items: the 600-series echo server on the simulated card and
// the preview port.
bool WritePreviewSettings(const Options &o)
{
    return WriteServiceSettings(o, {
                                       {L"PREVIEW_PROC_MODEL", L"orv.600t"},
                                       {L"PREVIEW_SRV_PORT", std::to_wstring(o.previewPort)},
                                       {L"PREVIEW_CARD_IP", L"127.0.0.1"},
                                       {L"PREVIEW_CARD_PORT", std::to_wstring(o.cardPort)},
                                   });
}

// The camera models the GB28181 preview plug-in serves, in PreviewConfig.xml
// beside the program (item "GB28181"): added as the demo's cameras' model
// when the file has no such item (a file without one, from a runtime made
// before the item was shipped, would preview no GB28181 camera).
bool WritePreviewGbModels()
{
    const std::filesystem::path path = plexa::os::ExecutableDir() / "PreviewConfig.xml";
    pugi::xml_document doc;
    if (plexa::os::StatPath(path.string()).exists && !doc.load_file(path.c_str())) {
        Say("PreviewConfig.xml cannot be read: the GB28181 cameras have no preview");
        return true; // the rest of the preview still works
    }
    pugi::xml_node config = doc.child("preview").child("config");
    if (!config) {
        pugi::xml_node preview = doc.child("preview") ? doc.child("preview") : doc.append_child("preview");
        config = preview.append_child("config");
    }
    for (pugi::xml_node item : config.children("item"))
        if (std::strcmp(item.attribute("oid").value(), "GB28181") == 0)
            return true;
    pugi::xml_node item = config.append_child("item");
    item.append_attribute("oid") = "GB28181";
    item.append_child("model").append_child("item").append_attribute("value") = "GB28181";
    // Written beside and renamed over, so the service never reads half a file.
    const std::filesystem::path temporary = path.string() + ".demo";
    std::error_code ec;
    if (!doc.save_file(temporary.c_str(), "   ", pugi::format_default, pugi::encoding_utf8) ||
        (std::filesystem::rename(temporary, path, ec), ec)) {
        std::filesystem::remove(temporary, ec);
        Say("PreviewConfig.xml cannot be written: the GB28181 cameras have no preview");
    }
    return true;
}

// Connects and logs in, retrying while the master starts (up to a minute).
// Whether something listens on the TCP port of 127.0.0.1. A refused connect
// of the protocol library is logged as an error; this probe says nothing.
bool Listening(int port)
{
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    boost::system::error_code ec;
    socket.connect({boost::asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)}, ec);
    return !ec;
}

bool LogIn(const Options &o)
{
    for (int attempt = 0; attempt < 60; ++attempt) {
        // The master's command port and its message port beside it.
        if (Listening(o.masterPort) && Listening(o.masterPort + 1) &&
            plexa::protocol::ResultStatus(ConnectToTVK("127.0.0.1", o.masterPort, 2000)) == 0) {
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

// The echo card's picture in motion: the labelled mosaic with a bar that
// sweeps across each quarter, a new picture every quarter of a second, so that a
// window's echo shows a live input rather than a still. Stopped (and
// joined) when the object goes.
class MovingEcho {
public:
    MovingEcho(pvtest::EchoCardSimulator &card, cv::Mat base) : m_card(card), m_base(std::move(base))
    {
        m_card.SetPicture(m_base);
        m_thread = std::thread([this] { Run(); });
    }
    ~MovingEcho()
    {
        {
            std::lock_guard l(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    MovingEcho(const MovingEcho &) = delete;
    MovingEcho &operator=(const MovingEcho &) = delete;

private:
    void Run()
    {
        constexpr int kBarWidth = 96, kStepsAcross = 20;
        std::unique_lock l(m_lock);
        for (int step = 0; !m_wake.wait_for(l, std::chrono::milliseconds(250), [this] { return m_stop; });
             step = (step + 1) % kStepsAcross) {
            l.unlock();
            cv::Mat picture = m_base.clone();
            // One bar in each column of quarters: every input shows it.
            const int half = picture.cols / 2;
            const int x = step * (half - kBarWidth) / (kStepsAcross - 1);
            for (int left : {x, half + x})
                cv::rectangle(picture, cv::Rect(left, 0, kBarWidth, picture.rows), cv::Scalar(255, 255, 255),
                              cv::FILLED);
            m_card.SetPicture(picture);
            l.lock();
        }
    }

    pvtest::EchoCardSimulator &m_card;
    const cv::Mat m_base;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread; // last: it runs on the members above
};

// The preview service's side of the demo: the echo card and the matrix on
// 127.0.0.1 and the service itself, stopped when the object goes.
class PreviewSide {
public:
    explicit PreviewSide(const Options &o) : m_card(o.cardPort), m_matrix(kMatrixRouting, o.matrixPort)
    {
        if (!m_card.Listening()) {
            Say("the echo card cannot listen on 127.0.0.1:" + std::to_string(o.cardPort) + " (--card-port)");
            return;
        }
        if (!m_matrix.Bound())
            Say("the matrix cannot listen on 127.0.0.1:" + std::to_string(o.matrixPort) + " (--matrix-port)");
        // The card's quarters show the processor's inputs 1, 5, 2 and 3.
        m_card.SetQuarters({0, static_cast<int>(demo::kInput) - 1, 1, 2});
        m_moving.emplace(m_card, pvtest::MakeLabelledMosaic({"Input 1: Demo matrix input 3", "Input 5: Demo input 5",
                                                             "Input 2: GB28181 decoder 1", "Input 3: GB28181 decoder 2"}));
        const std::string program = (plexa::os::ExecutableDir() / "QSV_VideoPreviewSrv").string();
        if (!plexa::os::StatPath(program).exists) {
            Say("QSV_VideoPreviewSrv is not built: no preview service");
            return;
        }
        if (!WritePreviewSettings(o) || !WritePreviewGbModels())
            return;
        m_pid = SpawnBeside(program, {program, "-console"});
        if (m_pid > 0)
            Say("preview service started: wall views reach it on port " + std::to_string(o.previewPort) +
                " (echo card 127.0.0.1:" + std::to_string(o.cardPort) + ", matrix 127.0.0.1:" +
                std::to_string(o.matrixPort) + ")");
        else
            Say("the preview service cannot be started");
    }
    ~PreviewSide()
    {
        if (m_pid <= 0)
            return;
        // A console service ends on SIGTERM, not when its input closes.
        plexa::os::StopProcess(m_pid);
        int code = 0;
        plexa::os::WaitProcess(m_pid, &code);
    }
    PreviewSide(const PreviewSide &) = delete;
    PreviewSide &operator=(const PreviewSide &) = delete;

private:
    pvtest::EchoCardSimulator m_card;
    std::optional<MovingEcho> m_moving; // after the card: it stops first
    pvtest::MatrixSimulator m_matrix;
    long m_pid = -1;
};

// The GB28181 side of the demo: a simulated lower platform and the GB28181
// platform service, stopped when the object goes.
class GbSide {
public:
    static constexpr const char *kServiceId = "34020000002000000001"; // the service's GBID
    static constexpr const char *kLowerId = "34020000002000000011";   // the lower platform's SubID
    static constexpr const wchar_t *kSipPassword = L"demo-sip-12345678";

    explicit GbSide(const Options &o)
    {
        const std::string program = (plexa::os::ExecutableDir() / "QSV_GB28181PlatformSrv").string();
        if (!plexa::os::StatPath(program).exists) {
            Say("QSV_GB28181PlatformSrv is not built: no GB28181 platform service");
            return;
        }
        if (!VSucceeded(DllInitVAsync()))
            return;
        m_network = true;
        gbsim::SimConfig config;
        config.id = kLowerId;
        config.password = shared::UTF16ToUTF8(kSipPassword);
        config.serverPort = o.gbSipPort;
        config.serverId = kServiceId;
        config.catalogEncoding = "UTF-8";
        m_sim = std::make_unique<gbsim::LowerPlatformSim>(config);
        if (o.trace)
            m_sim->SetRequestLog([](const gbsim::Received &r) {
                if (r.method == "INVITE")
                    Say("GB28181 lower platform got INVITE " + r.toUser);
                const auto at = r.body.find("<PTZCmd>");
                const auto end = r.body.find("</PTZCmd>");
                if (r.method == "MESSAGE" && at != std::string::npos && end != std::string::npos && end > at)
                    Say("GB28181 lower platform got PTZ " + r.body.substr(at + 8, end - at - 8));
            });
        // Every camera plays a moving test picture (H.264 in an MPEG
        // program stream over RTP), ten seconds over and over.
        gbsim::MediaConfig media;
        media.loop = true;
        auto video = gbsim::EncodeTestVideo(640, 360, 25, 250, 25);
        if (video.empty())
            Say("the GB28181 cameras' test picture cannot be encoded: they play nothing");
        else {
            m_media = std::make_unique<gbsim::MediaStreamer>(media, std::move(video));
            m_sim->SetMediaSide(m_media.get());
        }
        const std::wstring lower = Widen(kLowerId);
        m_sim->SetCatalog({
            {L"34020000002160000001", L"GB28181 demo directory", lower, L""},
            {L"34020000001320000001", L"GB28181 camera 1", L"34020000002160000001", L""},
            {L"34020000001320000002", L"GB28181 camera 2", L"34020000002160000001", L""},
            {L"34020000001310000003", L"GB28181 camera 3", lower, L""},
        });
        if (!m_sim->Start()) {
            Say("the GB28181 lower platform cannot bind 127.0.0.1");
            return;
        }
        StartDecoder(config, o.trace);
        if (!WriteServiceSettings(o,
                                  {{L"GB28181_SRV_PORT", std::to_wstring(o.gbPort)},
                                   {L"GB28181_SIP_PORT", std::to_wstring(o.gbSipPort)}},
                                  {{L"GB28181_SIP_PASSWORD", kSipPassword}}) ||
            !WriteDeviceFile(o.gbPort))
            return;
        m_pid = SpawnBeside(program, {program, "-console"});
        if (m_pid <= 0) {
            Say("the GB28181 platform service cannot be started");
            return;
        }
        Say("GB28181 platform service started: command port " + std::to_string(o.gbPort) + ", SIP 127.0.0.1:" +
            std::to_string(o.gbSipPort) + "; its lower platform " + kLowerId + " shows 3 cameras as signals");
        m_thread = std::thread([this] { Run(); });
    }
    ~GbSide()
    {
        {
            std::lock_guard lk(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        if (m_pid > 0) {
            plexa::os::StopProcess(m_pid);
            int code = 0;
            plexa::os::WaitProcess(m_pid, &code);
        }
        if (m_sim)
            m_sim->Stop();
        if (m_decoder)
            m_decoder->Stop();
        m_decoder.reset();
        if (m_media)
            m_media->StopAll();
        m_sim.reset();
        m_media.reset();
        if (m_network)
            DllUninitVAsync();
    }
    GbSide(const GbSide &) = delete;
    GbSide &operator=(const GbSide &) = delete;

private:
    // The platform record of the lower platform (the password comes from
    // GB28181_SIP_PASSWORD). Its cameras' signals take its values: the
    // service's command port among them, where the preview plug-in asks for
    // a camera's stream.
    bool WriteDeviceFile(int gbPort) const
    {
        auto record = DeviceRecord(L"RT_3RDRESOURCESERVER.gb28181-demo", L"GB28181 demo platform", L"GB28181",
                                   Widen(kLowerId), m_sim->LocalPort());
        record->extra[L"GBSrvPort"] = std::to_wstring(gbPort);
        std::vector<std::shared_ptr<V3RD_RESOURCE_SERVER>> records = {record};
        if (m_decoder)
            records.push_back(DecoderRecord());
        std::ofstream file(plexa::os::ExecutableDir() / "GB28181PlatformDevice.xml", std::ios::binary | std::ios::trunc);
        file << gbproto::WritePlatformDeviceFile(records);
        if (!file.flush()) {
            Say("GB28181PlatformDevice.xml cannot be written");
            return false;
        }
        return true;
    }
    // The lower platform and the decoder register once the service listens,
    // as such devices do on a site, then keep alive every 5 s (a keep-alive
    // also lets the service publish the catalogue answers); a device the
    // service hears no keep-alive of between two of its checks (every three
    // minutes) is logged off line.
    void Run()
    {
        bool registered = false, decoderRegistered = !m_decoder;
        std::unique_lock lk(m_mutex);
        while (!m_stop) {
            lk.unlock();
            if (!registered)
                registered = m_sim->Register(true, false, std::chrono::seconds(2)) == 200;
            else
                m_sim->SendKeepalive(std::chrono::seconds(2));
            if (m_decoder) {
                if (!decoderRegistered)
                    decoderRegistered = m_decoder->Register(true, false, std::chrono::seconds(2)) == 200;
                else
                    m_decoder->SendKeepalive(std::chrono::seconds(2));
            }
            lk.lock();
            m_wake.wait_for(lk, std::chrono::seconds(registered && decoderRegistered ? 5 : 1),
                            [this] { return m_stop; });
        }
    }

    // The simulated GB28181 decoder behind the demo's decoder matrix: a
    // device of the service that registers with it and that the service
    // calls (INVITE per decoder channel) when the master plays a camera on
    // one of the matrix's outputs.
    void StartDecoder(gbsim::SimConfig config, bool trace)
    {
        config.id = demo::kGbDecoderSipId;
        config.decoder = true;
        auto decoder = std::make_unique<gbsim::LowerPlatformSim>(config);
        if (trace)
            decoder->SetRequestLog([](const gbsim::Received &r) {
                if (r.method == "INVITE" || r.method == "BYE" || r.method == "CANCEL")
                    Say("GB28181 decoder got " + r.method + " " + r.toUser);
            });
        if (!decoder->Start()) {
            Say("the GB28181 decoder cannot bind 127.0.0.1: the cameras open on no wall");
            return;
        }
        m_decoder = std::move(decoder);
    }
    // The decoder's device record: the service calls it at its own address.
    std::shared_ptr<V3RD_RESOURCE_SERVER> DecoderRecord() const
    {
        auto record = DeviceRecord(L"RT_3RDRESOURCESERVER.gb28181-demo-decoder", L"GB28181 demo decoder",
                                   L"GB28181Decoder", Widen(demo::kGbDecoderSipId), m_decoder->LocalPort());
        // The service files a device under its SubID, and calls a decoder
        // at its DecoderID and DecoderIP.
        record->extra[L"DecoderID"] = Widen(demo::kGbDecoderSipId);
        record->extra[L"DecoderIP"] = L"127.0.0.1";
        record->extra[L"bQueryCatalog"] = L"false";
        return record;
    }
    // A device of the service on loopback: its SIP id and port, over UDP,
    // the service's own id and address beside them.
    static std::shared_ptr<V3RD_RESOURCE_SERVER> DeviceRecord(const wchar_t *oid, const wchar_t *name,
                                                              const wchar_t *model, const std::wstring &sipId, int port)
    {
        auto record = std::make_shared<V3RD_RESOURCE_SERVER>();
        record->oid = oid;
        record->name = name;
        record->model = model;
        record->extra[L"SubID"] = sipId;
        record->extra[L"SubIP"] = L"127.0.0.1";
        record->extra[L"SubPort"] = std::to_wstring(port);
        record->extra[L"InviteType"] = L"UDP";
        record->extra[L"GBID"] = Widen(kServiceId);
        record->extra[L"GBIP"] = L"127.0.0.1";
        return record;
    }

    std::unique_ptr<gbsim::LowerPlatformSim> m_sim;
    std::unique_ptr<gbsim::LowerPlatformSim> m_decoder;
    std::unique_ptr<gbsim::MediaStreamer> m_media;
    bool m_network = false;
    long m_pid = -1;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
};

// The client of the demo, logged in by a restart hand-over: started by
// Start, stopped (SIGTERM) when the object goes. Each log-out starts the
// client again as a new process and ends the old one: the first client leads
// a process group of its own, which holds every client started after it, and
// the demo adopts the orphaned ones (see main), so stopping the group stops
// them all and the demo waits for each.
class ClientSide {
public:
    ClientSide() = default;
    ~ClientSide()
    {
        if (m_pid <= 0)
            return;
        if (!plexa::os::StopProcessGroup(m_pid))
            return; // none left
        if (plexa::os::WaitProcessGroupGone(m_pid, kClientStopMs))
            return;
        Say("the client did not end within " + std::to_string(kClientStopMs / 1000) + " s of its stop: ended by force");
        plexa::os::KillProcessGroup(m_pid);
        (void)plexa::os::WaitProcessGroupGone(m_pid, kClientStopMs); // nothing is left to do if it does not
    }
    ClientSide(const ClientSide &) = delete;
    ClientSide &operator=(const ClientSide &) = delete;

    void Start(const Options &o)
    {
#if PLEXA_DEMO_CLIENT
        const std::string program = (plexa::os::ExecutableDir() / "PlexaExplorer").string();
        if (!plexa::os::StatPath(program).exists) {
            Say("PlexaExplorer is not built: no client");
            return;
        }
        explorer::RESTART_SNAPSHOT login;
        login.host = L"127.0.0.1:" + std::to_wstring(o.masterPort);
        login.user = o.user;
        login.password = o.password;
        std::error_code ec;
        m_handOver.Write(login, explorer::SystemTickCount(), explorer::ProfileKeyFile(),
                         std::filesystem::temp_directory_path(ec));
        login.Wipe();
        if (m_handOver.Parameter().empty()) {
            Say("the login cannot be handed to the client: start it with make client");
            return;
        }
        m_pid = SpawnGroupBeside(program, {program, "/restart:" + shared::UTF16ToUTF8(m_handOver.Parameter())});
        // Each log-out ends the client after it started its successor, which
        // the demo adopts: each one is reaped as it ends, none left a zombie
        // until the demo's end.
        if (m_pid > 0)
            (void)plexa::os::ReapProcessGroupLater(m_pid);
        if (m_pid > 0)
            Say("client started, logging in to 127.0.0.1:" + std::to_string(o.masterPort) + " as " +
                shared::UTF16ToUTF8(o.user));
        else
            Say("the client cannot be started");
#else
        (void)o;
        Say("this build has no client");
#endif
    }

private:
    static constexpr long long kClientStopMs = 10000;
#if PLEXA_DEMO_CLIENT
    // Kept until the client has gone: its objects are removed by the
    // client that reads them, or by the writer when none did.
    explorer::CHandOverWriter m_handOver;
#endif
    long m_pid = -1;
};

// Takes the commands the processor simulator received, as they come, and
// prints them when tracing: the simulator keeps every command in a list,
// which would grow for as long as the demo runs.
void TraceCommands(orvsim::Simulator &sim, qsim::Simulator &qSeries, psdk::sim::ProcessorSim &described,
                   ledsim::LedSimulator &led, bool print, const std::atomic<bool> &stop)
{
    std::size_t describedWindows = 0;
    int describedUps = 0;
    while (!stop) {
        // The driver's link-up ends with its board query: the processor is
        // up for the master (which reopens the windows it holds on it).
        if (const int ups = described.device.boardQueries.load(); ups != describedUps) {
            describedUps = ups;
            if (print)
                Say("described processor up (" + std::to_string(ups) + ")");
        }
        // Its window pictures hidden and shown ("HIDE 501", "SHOW 501").
        std::vector<std::string> channels;
        described.ClearLogs(&channels);
        for (const std::string &c : channels)
            if (print && (c.rfind("HIDE ", 0) == 0 || c.rfind("SHOW ", 0) == 0))
                Say("described processor got " + c);
        if (const auto windows = described.Windows(); windows.size() != describedWindows) {
            describedWindows = windows.size();
            // Where each window is on the processor's outputs (1920 wide each).
            std::string places;
            for (const auto &[id, w] : windows)
                places += " at " + std::to_string(w.x) + "," + std::to_string(w.y) + " " + std::to_string(w.w) +
                          "x" + std::to_string(w.h);
            if (print)
                Say("described processor shows " + std::to_string(describedWindows) + " windows" + places);
        }
        for (const std::string &c : sim.TakeCommands())
            if (print)
                Say("processor got " + c);
        for (const qsim::Request &r : qSeries.TakeRequests())
            if (print)
                Say("Q Series got " + r.path);
        for (const ledsim::Frame &f : led.TakeFrames())
            if (const std::string text = LedFrameText(f); print && !text.empty())
                Say("LED sending box got " + text);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The demo's end: its input closing (the master's end), a line "q", or
// SIGINT or SIGTERM (Ctrl-C in make run's terminal, or a stop of make run's
// process group). Each ends it the same way, so the services and every client
// it started are stopped; the signal's default would end the demo at once and
// leave them running.
int g_endSignalFd = -1; // the write end of the pipe the signals wake the wait on

void OnEndSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    if (g_endSignalFd >= 0)
        (void)!::write(g_endSignalFd, &byte, 1);
    errno = saved;
}

// The read end of the pipe SIGINT and SIGTERM write to from now on, or -1.
int CatchEndSignals()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    g_endSignalFd = fds[1];
    struct sigaction sa {};
    sa.sa_handler = &OnEndSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    return fds[0];
}

void WaitForTheEnd(int signalFd)
{
    std::string pending;
    for (;;) {
        struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signalFd, POLLIN, 0}};
        if (::poll(fds, signalFd >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (signalFd >= 0 && (fds[1].revents & POLLIN)) {
            Say("stopping on a signal, as at the master's end");
            return;
        }
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char buf[256];
        const ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return; // closed: the master has ended
        pending.append(buf, static_cast<std::size_t>(got));
        for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1))
            if (pending.compare(0, nl, "q") == 0)
                return;
        if (pending.size() > 4096)
            pending.clear(); // no line that long is "q"
    }
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!ReadOptions(argc, argv, o)) {
        std::fprintf(stderr, "usage: plexa_demo [--trace] [--client] [--master-port N] [--simulator-port N] [--preview-port N] "
                             "[--card-port N] [--matrix-port N] [--gb-port N] [--gb-sip-port N] [--q-series-port N] "
                             "[--described-port N] [--room-port N] [--kvm-port N] [--user NAME] "
                             "[--password TEXT]\n");
        return 2;
    }
    // From the start: a signal during the set-up ends the demo once it is done.
    const int endSignalFd = CatchEndSignals();
    if (endSignalFd < 0)
        Say("SIGINT and SIGTERM cannot be caught: they end the demo without stopping what it started");
    // The clients a log-out starts again (each one's parent ends) become
    // the demo's children, so the demo waits for them when it stops them.
    if (o.client && !plexa::os::AdoptOrphanedDescendants())
        Say("the clients a log-out starts again cannot be adopted: the demo cannot wait for them");
    // Before any simulator listens: the master of `make run` starts once they do.
    WriteRoomCommands();
    orvsim::Simulator sim(demo::SimulatorConfig());
    if (!sim.Start(o.simulatorPort)) {
        Say("the simulator cannot listen on 127.0.0.1:" + std::to_string(o.simulatorPort));
        return 1;
    }
    qsim::Simulator qSeries;
    PrepareQSeries(qSeries);
    const bool qSeriesUp = qSeries.Start(static_cast<std::uint16_t>(o.qSeriesPort));
    if (!qSeriesUp)
        Say("the Q Series simulator cannot listen on 127.0.0.1:" + std::to_string(o.qSeriesPort) +
            " (--q-series-port)");
    // The described processor's simulator runs on the shared network runtime.
    const bool network = VSucceeded(DllInitVAsync());
    psdk::sim::ProcessorSim described;
    const bool describedUp = network && described.Start(o.describedPort);
    if (!describedUp)
        Say("the described processor's simulator cannot listen on 127.0.0.1:" + std::to_string(o.describedPort) +
            " (--described-port)");
    PowerBoxSim powerBox(o.trace);
    if (!powerBox.Bound())
        Say("the power distribution box cannot listen on 127.0.0.1:" + std::to_string(demo::kPowerBoxPort) +
            " (its family's fixed port)");
    MatrixSwitchSim matrixSwitch(o.matrixPort, o.trace);
    if (!matrixSwitch.Listening())
        Say("the matrix cannot take switch commands on 127.0.0.1:" + std::to_string(o.matrixPort) +
            " (--matrix-port, TCP)");
    KvmBoxSim kvmBox(o.kvmPort, o.trace);
    if (!kvmBox.Bound())
        Say(std::string("the KVM box cannot listen on ") + kKvmBoxAddress + ":" + std::to_string(o.kvmPort) +
            " (--kvm-port)");
    LedSide led;
    if (!led.Bound())
        Say(std::string("the LED sending box cannot listen on ") + demo::kLedSenderIp + ":5001 (its fixed port)");
    RoomHostSim roomHost(o.roomPort, o.trace);
    if (!roomHost.Bound())
        Say("the room equipment's host cannot listen on 127.0.0.1:" + std::to_string(o.roomPort) + " (--room-port)");
    // The services start once the master answers and holds the devices, so
    // that their first connections find them (a refused one is logged as an
    // error).
    std::optional<PreviewSide> preview;
    std::optional<GbSide> gb;
    ClientSide client;
    if (plexa::protocol::ResultStatus(DllInit()) == 0) {
        bool ready = false;
        if (LogIn(o)) {
            ready = SetUpDevices(o) && (!qSeriesUp || SetUpQSeries(o)) && (!describedUp || SetUpDescribed(o)) &&
                    SetUpPowerBox() && SetUpRoom(o) && SetUpGbDecoder() && (!led.Bound() || SetUpLedWall()) &&
                    SetUpKvm(o);
            // After the devices: the preview service connects to the
            // processor and the matrix it finds at its start.
            preview.emplace(o);
            gb.emplace(o);
        }
        if (ready)
            Say("ready: wall \"Demo wall\" (1 x 2 cells of 1920 x 1080) shows signal \"Demo input 5\" "
                "through processor \"Demo ORV 600T\" on the simulator at 127.0.0.1:" +
                std::to_string(o.simulatorPort));
        QSV_Logout(nullptr);
        DisConnect();
        DllUninit();
        if (ready && o.client)
            client.Start(o);
    }
    // The simulators serve the master and the preview service until the
    // master ends (or a line "q" is typed).
    std::atomic<bool> stopTrace{false};
    std::thread tracer([&] { TraceCommands(sim, qSeries, described, led.Simulator(), o.trace, stopTrace); });
    WaitForTheEnd(endSignalFd);
    stopTrace = true;
    tracer.join();
    qSeries.Stop();
    described.Stop();
    sim.Stop();
    if (network)
        DllUninitVAsync();
    return 0;
}
