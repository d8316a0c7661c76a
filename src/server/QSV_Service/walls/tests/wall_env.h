// Support of the wall tests: a runtime folder with the fake main database,
// a resource manager over it and a wall registry over that manager; record
// builders for walls, cubes, processors and windows; a capture of the
// messages the walls broadcast.
#pragma once

#include "multi_wall.h"
#include "wall_roads.h"
#include "test_env.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceMgr/ResourceMgr.h>

#include <functional>
#include <list>
#include <set>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace walltest {

// A master result of a status, for the expectations of the wall tests
// (a file takes it with "using walltest::codes::Code;").
namespace codes {
constexpr TVKRESULT Code(uint32_t status) { return ::MakeMasterResult(status); }
} // namespace codes

std::shared_ptr<WALL_RESOURCE> Wall(const std::wstring &id, uint32_t rows, uint32_t cols, uint32_t unitW = 1920,
                                    uint32_t unitH = 1080);
std::shared_ptr<CUBE_RESOURCE> Cube(const std::wstring &id, uint32_t rows = 1, uint32_t cols = 1, uint32_t unitW = 1920,
                                    uint32_t unitH = 1080, TVK_POINT index = {}, int type = RT_CUBE);
std::shared_ptr<PROCESSOR_RESOURCE> Processor(const std::wstring &id, const std::wstring &model, uint32_t rows,
                                              uint32_t cols, uint32_t unitW = 1920, uint32_t unitH = 1080);
WALL_PROCESSOR ProEntry(const std::wstring &id, TVK_POINT begin, TVK_POINT end, bool master = true);
DISPLAY_OUTPUT Output(uint32_t slot, uint32_t channel, TVK_POINT cube, const std::wstring &ip = L"10.0.0.5");
qsv::WndPtr Window(uint32_t handle, int32_t type, TVK_RECT rect);
// The processor-window id of an open window of the wall (-1: none such);
// takes the window manager's lock for reading.
int32_t DeviceWndIdOf(qsv::CWall &wall, uint32_t handle);
// A road node from the signal to port `channel` of the device.
WND_SPATH_NODE SignalNode(const std::wstring &signal, const std::wstring &device, int32_t deviceType, uint32_t channel);
// A signal of a processor's 4K KVM input (output 38) on input slot 3,
// channel 2 of `ownProcessor`, with its "channelDesc".
std::shared_ptr<SIGNAL_RESOURCE> SeatSignal(const std::wstring &id, uint32_t number, const std::wstring &desc,
                                            const std::wstring &ownProcessor);
// A 1 x 2 wall of 1920 x 1080 cells, both shown by processor P1.
std::shared_ptr<WALL_RESOURCE> P1Wall(const std::wstring &id);
// A system option as a client reads and writes it through the option
// manager: its value ("<none>" when no option has the key), and the
// result of setting it.
std::wstring SysOptValue(const std::wstring &key);
TVKRESULT SetSysOptValue(const std::wstring &key, const std::wstring &value);

// A road finder for walls fed by processor P1: every search from a signal
// "S..." gets one road into P1 ("S2" enters input 6, the others input 5);
// anything else is refused (0x3007). Captures and releases are counted.
class P1Roads final : public qsv::IWallRoads {
public:
    bool Ready() override { return true; }
    std::mutex &Lock() override { return m_lock; }
    TVKRESULT Find(const std::list<qsv::WallRoadSource> &sources, const std::set<std::wstring> &targets,
                   std::list<WND_SPATH_NODE> &road) override
    {
        if (sources.empty() || !sources.front().id.starts_with(L"S") || !targets.count(L"P1"))
            return ::MakeMasterResult(0x3007);
        if (exclusive && captured > released)
            return ::MakeMasterResult(0x3007); // the one input is taken
        WND_SPATH_NODE n;
        n.src.oid = sources.front().id;
        n.src.type = RT_SIGNAL;
        n.dest.oid = L"P1";
        n.dest.type = RT_PROCESSOR;
        n.dest.channel = sources.front().id == L"S2" ? 6 : 5;
        n.dest.channeloutput = output;
        road.push_back(n);
        return ::MakeMasterResult(0);
    }
    TVKRESULT Capture(const std::list<WND_SPATH_NODE> &) override
    {
        ++captured;
        return ::MakeMasterResult(0);
    }
    TVKRESULT Release(std::list<WND_SPATH_NODE> &) override
    {
        ++released;
        return ::MakeMasterResult(0);
    }
    int DeviceRefCount(const std::wstring &) override { return countRefs ? Held() : 0; }
    int Held() const { return captured - released; }
    int captured = 0;
    int released = 0;
    int32_t output = 1;     // the signal output entering the processor
    bool exclusive = false; // the input takes one road at a time
    bool countRefs = false; // the device's reference count is the roads held

private:
    std::mutex m_lock;
};

// P1's roads, each node reshaped by `shape` (hops added on the way) after
// the search; captures, releases and counts are P1Roads'.
class ShapedRoads final : public qsv::IWallRoads {
public:
    ShapedRoads(P1Roads &inner, std::function<void(WND_SPATH_NODE &)> shape)
        : m_inner(inner), m_shape(std::move(shape))
    {}
    bool Ready() override { return true; }
    std::mutex &Lock() override { return m_inner.Lock(); }
    TVKRESULT Find(const std::list<qsv::WallRoadSource> &sources, const std::set<std::wstring> &targets,
                   std::list<WND_SPATH_NODE> &road) override
    {
        const TVKRESULT r = m_inner.Find(sources, targets, road);
        for (auto &n : road)
            m_shape(n);
        return r;
    }
    TVKRESULT Capture(const std::list<WND_SPATH_NODE> &road) override { return m_inner.Capture(road); }
    TVKRESULT Release(std::list<WND_SPATH_NODE> &road) override { return m_inner.Release(road); }
    int DeviceRefCount(const std::wstring &id) override { return m_inner.DeviceRefCount(id); }

private:
    P1Roads &m_inner;
    std::function<void(WND_SPATH_NODE &)> m_shape;
};

// The messages broadcast while alive (BroadcastMessages / BroadcastMessage).
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    std::vector<std::shared_ptr<TVKMSG>> Take();

private:
    std::shared_ptr<std::pair<std::mutex, std::vector<std::shared_ptr<TVKMSG>>>> m_shared;
};

// A resource manager over the fake main database and a registry over it.
class WallFixture {
public:
    WallFixture();
    ~WallFixture();
    // Stores records through the manager (the registry hears of walls).
    void Add(const TVK_RESOURCE_LIST &records);
    void Modify(int type, const TVK_RESOURCE_LIST &records);
    void Delete(const TVK_RESOURCE_LIST &records);
    // A wall built directly from a record, outside the registry.
    std::shared_ptr<qsv::CWall> Build(std::shared_ptr<WALL_RESOURCE> record);
    // Stores a plain signal (named as its id) for each id the store does not
    // hold yet: a wall opens windows only from signals that are stored.
    void StoreSignals(const std::vector<std::wstring> &ids);
    // Processor P1 becomes a model whose outputs show desktops and
    // applications (Tirvo), and the 1 x 2 wall "WA" it shows is stored;
    // the wall, null when the registry does not hold it.
    std::shared_ptr<qsv::CWall> AddP1ApplicationWall();

    resmgrtest::RuntimeDir dir;
    std::unique_ptr<qsv::CTVKResourceMgr> res;
    std::unique_ptr<qsv::CMultiWall> walls;
};

// One hop of a road: device, type, input port and the signal output on it
// (the same on its output side), output port, channel text, model.
WND_SPATH_ROUTE RouteHop(const std::wstring &id, int32_t type, uint32_t in, int32_t output, uint32_t out = 1,
                         const std::wstring &channel = L"", const std::wstring &model = L"");
// The row key of a processor input's stored signal parameters (handle 1).
DEVICE_CHANNEL_KEY ProcessorInputKey(const std::wstring &processor, int32_t channel, int32_t output,
                                     const std::wstring &model = L"");

} // namespace walltest
