// The demo wall's steps, shared by every wall end-to-end fixture whatever
// connects its client (the protocol library's own log-in, or the client
// core's): "processor.xml" naming the processor driver, the demo's signal,
// processor and wall added through the library's add request, and the wait
// until the master's driver holds the simulated processor's link.
#pragma once

#include "DemoDevices.h"
#include "OrvSimulator.h"
#include "test_support.h"

#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QSV_ResourceRecords/WindowRecords.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <thread>

namespace e2e {

inline const wchar_t *kE2eProcessor = L"RT_PROCESSOR.e2e-orv";
inline const wchar_t *kE2eWall = L"RT_WALL.e2e";
inline const wchar_t *kE2eSignal = L"RT_SIGNAL.e2e-in5";
inline constexpr unsigned kE2eWaitMs = 15000;

// A window of the request: the signal's road and a rectangle.
inline CREATE_WND_PARAM E2eWindow(TVK_RECT rect, std::int32_t type = 2 /* WT_DSP */,
                                  const std::wstring &signal = kE2eSignal)
{
    CREATE_WND_PARAM w;
    w.type = type;
    w.rect = rect;
    WND_SPATH_NODE n;
    n.src.oid = signal;
    n.src.type = RT_SIGNAL;
    w.spathroad.push_back(n);
    return w;
}

// A window of the demo signal opened on the demo wall by the client that is
// logged in; its handle, 0 when the master refused it.
inline std::uint32_t OpenE2eWindow(TVK_RECT rect)
{
    std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
    CREATE_WALL_WND_PARAM p;
    p.oid = kE2eWall;
    p.window = {E2eWindow(rect)};
    std::wstring end;
    if (static_cast<std::uint32_t>(CreateMultiWndSTL({p}, out, end, kE2eWaitMs)) != 0)
        return 0;
    return out.empty() || out.front().open.empty() ? 0 : out.front().open.front().handle;
}

inline bool WaitUntil(const std::function<bool()> &done, int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// The master loads the drivers "processor.xml" names (a driver's file name,
// e.g. "QSV_Orv600Processor.dll"); written before the master starts, the
// runtime copy leaves it in place.
inline void WriteProcessorXml(const std::filesystem::path &runtimeDir, const std::vector<std::string> &drivers)
{
    std::string items;
    for (const std::string &d : drivers)
        items += "  <item>" + d + "</item>\n";
    qsvtest::WriteFile(runtimeDir / "processor.xml",
                       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<processorConfig>\n" + items + "</processorConfig>\n");
}
inline void WriteProcessorXml(const std::filesystem::path &runtimeDir, const std::string &driver)
{
    WriteProcessorXml(runtimeDir, std::vector<std::string>{driver});
}

// Adds the signal, the processor and the wall (in that order), each through
// the library's add request; the first failure's result.
inline std::uint64_t AddWallDevices(const std::shared_ptr<SIGNAL_RESOURCE> &signal,
                                    const std::shared_ptr<PROCESSOR_RESOURCE> &processor,
                                    const std::shared_ptr<WALL_RESOURCE> &wall)
{
    std::wstring end;
    const TVK_RES_TYPE signalType = RT_SIGNAL, processorType = RT_PROCESSOR, wallType = RT_WALL;
    std::uint64_t r = AddResourceSTL_s(&signalType, L"", {signal}, end, kE2eWaitMs);
    if (r != qsvtest::Master(0))
        return r;
    r = AddResourceSTL_s(&processorType, L"", {processor}, end, kE2eWaitMs);
    if (r != qsvtest::Master(0))
        return r;
    return AddResourceSTL_s(&wallType, L"", {wall}, end, kE2eWaitMs);
}

// The demo's signal, processor (on the simulator) and wall.
inline std::uint64_t AddDemoDevices(const orvsim::Simulator &sim)
{
    return AddWallDevices(demo::SignalRecord(kE2eSignal), demo::ProcessorRecord(kE2eProcessor, kE2eSignal, sim.Port()),
                          demo::WallRecord(kE2eWall, kE2eProcessor));
}

// A second signal (HDMI, the demo's output kind) added and fed to the demo
// processor's input 1, so that windows can show it too; the master's
// answer of the first request that fails, else of the processor's modify.
inline std::uint64_t AddSecondSignalOnInput1(const orvsim::Simulator &sim, const std::wstring &oid,
                                             const std::wstring &name)
{
    auto second = std::make_shared<SIGNAL_RESOURCE>();
    second->oid = oid;
    second->type = RT_SIGNAL;
    second->name = name;
    second->model = L"HDMI";
    second->output = demo::kSignalOutput;
    std::wstring end;
    const TVK_RES_TYPE signalType = RT_SIGNAL, processorType = RT_PROCESSOR;
    const std::uint64_t r = AddResourceSTL_s(&signalType, L"", {second}, end, kE2eWaitMs);
    if (r != qsvtest::Master(0))
        return r;
    auto processor = demo::ProcessorRecord(kE2eProcessor, kE2eSignal, sim.Port());
    SPATH_INPUT_DYNAMIC in;
    in.logicno = 1;
    in.support = {demo::kSignalOutput};
    in.headwater.push_back(SPATH_HEADWATER{oid, RT_SIGNAL, -1});
    processor->inport.push_back(in);
    return ModifyResourceSTLEx(&processorType, {processor}, end, kE2eWaitMs);
}

// The processor's connect runs after its add: wait until the driver holds
// the simulator's link and the simulator has answered the whole layout read
// that follows the link-up. A test that then makes the simulator silent or
// breaks its replies finds the layout read, whatever the threads' timing;
// one that did so in the middle of the read would find a connect that timed
// out, and window commands that read the layout again.
inline bool WaitDemoLinked(orvsim::Simulator &sim, int timeoutMs = 10000)
{
    return WaitUntil([&] { return sim.Sessions() > 0 && sim.LayoutReadsAnswered() > 0; }, timeoutMs);
}

// How often the master's processor link watch has reported the demo
// processor's link `what` ("link up", "link dropped") in the master's
// output so far.
inline std::size_t DemoLinkReports(const std::string &output, const std::string &what)
{
    const std::wstring id = kE2eProcessor;
    const std::string needle = "(" + std::string(id.begin(), id.end()) + "): " + what;
    std::size_t n = 0;
    for (auto at = output.find(needle); at != std::string::npos; at = output.find(needle, at + 1))
        ++n;
    return n;
}

// The simulated processor stopped, and the master's driver has seen its
// link go: the master's link watch, which reads the driver's own link state
// once a second, says it dropped. A request made after this meets a driver
// that knows the processor is gone; made at once after the stop, it could
// still find the link up (the close not yet read on a network thread) and
// have its window command written into the closing socket and answered
// done. `output` gives the master's output so far.
inline bool StopDemoProcessor(orvsim::Simulator &sim, const std::function<std::string()> &output,
                              int timeoutMs = 20000)
{
    // The watch reports the drop only of a link it has seen up.
    if (!WaitUntil([&] { return DemoLinkReports(output(), "link up") > 0; }, timeoutMs))
        return false;
    const std::size_t drops = DemoLinkReports(output(), "link dropped");
    sim.Stop();
    return WaitUntil([&] { return DemoLinkReports(output(), "link dropped") > drops; }, timeoutMs);
}

} // namespace e2e
