// Support of the wall tests (see wall_env.h).
#include "wall_env.h"

#include "auto_plan_manager.h"
#include "device_controller_mgr.h"
#include "mdevice_wall.h"
#include "media_server_mgr.h"
#include "online_status.h"
#include "path_finder.h"
#include "preview_wall.h"
#include "service_files.h"
#include "sys_opt_mgr.h"
#include "wall_wnd_polling.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_Processors/ProcessorMgr.h>

#include <gtest/gtest.h>

#include <new>
#include <shared_mutex>

namespace walltest {

// ---- one process, many tests -------------------------------------------------
//
// The service runs its process-wide objects once per process; a test program
// runs hundreds of tests, each in a runtime folder of its own. After each
// test every such object is rebuilt as first made, in the order that takes
// down the users of an object before the object: the walls' side first, the
// processors' drivers (stopped and unloaded) after, the options last.
namespace {

template <class T> void Rebuild(T &instance)
{
    instance.~T();
    new (&instance) T();
}

void ResetServiceSingletons()
{
    qsv::SetBroadcastSink({});
    qsv::SetWallRoads(nullptr);
    Rebuild(qsv::CWallWndPolling::GetInstance());
    Rebuild(qsv::CAutoPlanManager::GetInstance());
    Rebuild(qsv::CPreviewWall::GetInstance());
    Rebuild(qsv::CMDeviceWall::GetInstance());
    Rebuild(qsv::CMultiWall::GetInstance());
    Rebuild(qsv::CTVKResourceMgr::GetInstance());
    qsv::CSignalOnlineStatusBroadcaster::GetInstance().Stop();
    {
        qsv::CDeviceControllerMgr &controllers = qsv::CDeviceControllerMgr::GetInstance();
        qsv::CDeviceControllerMgr::Hooks hooks;
        hooks.resources = &qsv::CTVKResourceMgr::GetInstance();
        controllers.~CDeviceControllerMgr();
        new (&controllers) qsv::CDeviceControllerMgr(std::move(hooks));
    }
    Rebuild(qsv::CMediaServerMgr::GetInstance());
    Rebuild(qsv::CSPathFinder::GetInstance());
    // The drivers go; the next test's Startup loads those of its own folder
    // (the rebuilt manager, made while the folder names none, holds none).
    qsv::CProcessorMgr &processors = qsv::CProcessorMgr::GetInstance();
    processors.UninitDrivers();
    processors.FinalRelease();
    qsv::SetServiceDir(L"/nonexistent/plexa-test-between-tests/");
    Rebuild(processors);
    qsv::CSysOptMgr::GetInstance().ResetForTest();
}

class SingletonReset final : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo &) override { ResetServiceSingletons(); }
};

const bool g_singletonResetInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SingletonReset);
    return true;
}();

} // namespace

std::shared_ptr<WALL_RESOURCE> Wall(const std::wstring &id, uint32_t rows, uint32_t cols, uint32_t unitW,
                                    uint32_t unitH)
{
    auto w = std::make_shared<WALL_RESOURCE>();
    w->oid = id;
    w->type = RT_WALL;
    w->name = L"name of " + id;
    w->row = rows;
    w->column = cols;
    w->unitwidth = unitW;
    w->unitheight = unitH;
    w->wallwidth = unitW * cols;
    w->wallheight = unitH * rows;
    return w;
}

std::shared_ptr<CUBE_RESOURCE> Cube(const std::wstring &id, uint32_t rows, uint32_t cols, uint32_t unitW,
                                    uint32_t unitH, TVK_POINT index, int type)
{
    auto c = std::make_shared<CUBE_RESOURCE>();
    c->oid = id;
    c->type = type;
    c->name = L"cube " + id;
    c->model = L"CUBE-MODEL";
    c->row = rows;
    c->column = cols;
    c->unitwidth = unitW;
    c->unitheight = unitH;
    c->index = index;
    return c;
}

std::shared_ptr<PROCESSOR_RESOURCE> Processor(const std::wstring &id, const std::wstring &model, uint32_t rows,
                                              uint32_t cols, uint32_t unitW, uint32_t unitH)
{
    auto p = std::make_shared<PROCESSOR_RESOURCE>();
    p->oid = id;
    p->type = RT_PROCESSOR;
    p->name = L"processor " + id;
    p->model = model;
    p->row = rows;
    p->column = cols;
    p->unitwidth = unitW;
    p->unitheight = unitH;
    return p;
}

WALL_PROCESSOR ProEntry(const std::wstring &id, TVK_POINT begin, TVK_POINT end, bool master)
{
    WALL_PROCESSOR e;
    e.oid = id;
    e.beginindex = begin;
    e.endindex = end;
    e.master = master;
    return e;
}

std::shared_ptr<SIGNAL_RESOURCE> SeatSignal(const std::wstring &id, uint32_t number, const std::wstring &desc,
                                            const std::wstring &ownProcessor)
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->oid = id;
    s->type = RT_SIGNAL;
    s->name = id;
    s->kvmID = number;
    s->output = 38;
    s->extra[L"channelDesc"] = desc;
    s->extra[L"ownProcResID"] = ownProcessor;
    s->extra[L"InputSlotID"] = L"3";
    s->extra[L"InputChannelID"] = L"2";
    return s;
}

std::wstring SysOptValue(const std::wstring &key)
{
    std::list<qsv::DEVICE_OPTION_VALUE> values;
    std::list<qsv::OpStatTree> results;
    qsv::CSysOptMgr::GetInstance().GetSysOptValue({key}, values, results);
    return values.empty() ? L"<none>" : values.front().value;
}

TVKRESULT SetSysOptValue(const std::wstring &key, const std::wstring &value)
{
    qsv::CSysOptMgr &options = qsv::CSysOptMgr::GetInstance();
    qsv::DEVICE_OPTION_VALUE entry;
    entry.oid = key;
    entry.value = value;
    std::list<qsv::OpStatTree> results;
    auto lock = options.SharedLock();
    return options.SetSysOptValue(entry, results);
}

std::shared_ptr<WALL_RESOURCE> P1Wall(const std::wstring &id)
{
    auto w = Wall(id, 1, 2);
    w->pro = {ProEntry(L"P1", {0, 0}, {1, 0})};
    return w;
}

DISPLAY_OUTPUT Output(uint32_t slot, uint32_t channel, TVK_POINT cube, const std::wstring &ip)
{
    DISPLAY_OUTPUT o;
    o.ip = ip;
    o.slot = slot;
    o.channel = channel;
    o.cube = cube;
    return o;
}

int32_t DeviceWndIdOf(qsv::CWall &wall, uint32_t handle)
{
    std::shared_lock l(wall.WndMgr().Lock());
    const auto w = wall.WndMgr().FindWnd(handle);
    return w ? w->deviceWndId : -1;
}

qsv::WndPtr Window(uint32_t handle, int32_t type, TVK_RECT rect)
{
    auto w = std::make_shared<INNER_TVK_WINDOW>();
    w->handle = handle;
    w->type = type;
    w->rect = rect;
    return w;
}

WND_SPATH_NODE SignalNode(const std::wstring &signal, const std::wstring &device, int32_t deviceType, uint32_t channel)
{
    WND_SPATH_NODE n;
    n.src.oid = signal;
    n.src.type = RT_SIGNAL;
    n.dest.oid = device;
    n.dest.type = deviceType;
    n.dest.channel = channel;
    return n;
}

MessageCapture::MessageCapture() : m_shared(std::make_shared<decltype(m_shared)::element_type>())
{
    auto shared = m_shared;
    qsv::SetBroadcastSink([shared](std::shared_ptr<TVKMSG> m) {
        std::lock_guard l(shared->first);
        shared->second.push_back(std::move(m));
    });
}

MessageCapture::~MessageCapture() { qsv::SetBroadcastSink({}); }

std::vector<std::shared_ptr<TVKMSG>> MessageCapture::Take()
{
    std::lock_guard l(m_shared->first);
    return std::exchange(m_shared->second, {});
}

WallFixture::WallFixture()
{
    qsv::SetServiceDir(dir.path().wstring() + L"/");
    dir.AddPlugin("fake_main");
    res = std::make_unique<qsv::CTVKResourceMgr>();
    EXPECT_EQ(res->Init(dir.path()), qsv::ResCode(qsv::kResOk));
    walls = std::make_unique<qsv::CMultiWall>(res.get());
    walls->RegisterDelegates();
}

WallFixture::~WallFixture()
{
    walls.reset();
    res.reset();
}

void WallFixture::Add(const TVK_RESOURCE_LIST &records)
{
    // One call per type (a group holds one type), in the order the types
    // first appear, so devices are stored before the walls that use them.
    std::vector<int> order;
    std::map<int, TVK_RESOURCE_LIST> byType;
    for (const auto &r : records) {
        if (!byType.count(r->type))
            order.push_back(r->type);
        byType[r->type].push_back(r);
    }
    FakeState &state = dir.State("fake_main");
    for (int type : order) {
        const std::wstring group = L"G." + std::to_wstring(type);
        {
            std::lock_guard l(state.lock);
            state.leaf[group] = type;
        }
        qsv::OPRESULT_LIST results;
        qsv::TVKMSG_LIST messages;
        res->AddResource(L"RT_USER.admin", group, byType[type], results, messages);
        for (auto &r : results)
            EXPECT_EQ(r->status, 0u) << (r->record ? std::string(r->record->oid.begin(), r->record->oid.end()) : "");
    }
}

std::shared_ptr<qsv::CWall> WallFixture::AddP1ApplicationWall()
{
    Modify(RT_PROCESSOR, {Processor(L"P1", MORAVIK_TIRVO_MODEL, 1, 2)});
    auto record = Wall(L"WA", 1, 2);
    record->pro = {ProEntry(L"P1", {0, 0}, {1, 0})};
    Add({record});
    return walls->FindWall(L"WA");
}

void WallFixture::Modify(int type, const TVK_RESOURCE_LIST &records)
{
    qsv::OPRESULT_LIST results;
    qsv::TVKMSG_LIST messages;
    res->ModifyResource(type, records, results, messages);
    for (auto &r : results)
        EXPECT_EQ(r->status, 0u);
}

void WallFixture::Delete(const TVK_RESOURCE_LIST &records)
{
    qsv::OPRESULT_LIST results;
    qsv::TVKMSG_LIST messages;
    res->DeleteResource(L"RT_USER.admin", records, results, messages);
    for (auto &r : results)
        EXPECT_EQ(r->status, 0u);
}

void WallFixture::StoreSignals(const std::vector<std::wstring> &ids)
{
    TVK_RESOURCE_LIST missing;
    for (const auto &id : ids)
        if (!res->FindResource(RT_SIGNAL, id))
            missing.push_back(resmgrtest::Signal(id, id));
    if (!missing.empty())
        Add(missing);
}

std::shared_ptr<qsv::CWall> WallFixture::Build(std::shared_ptr<WALL_RESOURCE> record)
{
    auto wall = std::make_shared<qsv::CWall>(nullptr, nullptr, walls.get());
    wall->Init(std::move(record));
    return wall;
}

WND_SPATH_ROUTE RouteHop(const std::wstring &id, int32_t type, uint32_t in, int32_t output, uint32_t out,
                         const std::wstring &channel, const std::wstring &model)
{
    WND_SPATH_ROUTE r;
    r.oid = id;
    r.type = type;
    r.inport = in;
    r.inportoutput = output;
    r.outport = out;
    r.outportoutput = output;
    r.label = channel;
    r.model = model;
    return r;
}

DEVICE_CHANNEL_KEY ProcessorInputKey(const std::wstring &processor, int32_t channel, int32_t output,
                                     const std::wstring &model)
{
    DEVICE_CHANNEL_KEY k;
    k.deviceid = processor;
    k.type = RT_PROCESSOR;
    k.channel = channel;
    k.output = output;
    k.handle = 1;
    k.model = model;
    return k;
}

} // namespace walltest
