// The device-controller manager against the test device-control plug-ins:
// loading and refusals, controllers following the devices, the fallback and
// BILX controllers, batches, matrix switching and the alive check.
#include "bilx_controller.h"
#include "device_controller_mgr.h"
#include "device_env.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ParamRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <plexa_os/Log.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <set>
#include <thread>

using namespace qsv;
using namespace devtest;

namespace {

std::shared_ptr<MATRIX_RESOURCE> Matrix(const std::wstring &id, const std::wstring &model,
                                        const std::wstring &host = L"10.0.0.1", const std::wstring &name = {})
{
    auto m = std::make_shared<MATRIX_RESOURCE>();
    m->oid = id;
    m->type = RT_MATRIX;
    m->name = name.empty() ? id : name;
    m->model = model;
    m->ctrlstring = L"tcp://" + host + L":5000";
    return m;
}

std::shared_ptr<PROCESSOR_RESOURCE> Processor(const std::wstring &id, const std::wstring &model)
{
    auto p = std::make_shared<PROCESSOR_RESOURCE>();
    p->oid = id;
    p->type = RT_PROCESSOR;
    p->model = model;
    return p;
}

std::shared_ptr<SIGNAL_RESOURCE> Signal(const std::wstring &id)
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->oid = id;
    s->type = RT_SIGNAL;
    s->model = L"camera";
    return s;
}

struct LogLines {
    LogLines()
    {
        plexa::os::SetLogSink([this](plexa::os::LogLevel, std::string_view line) {
            std::lock_guard guard(lock);
            lines.emplace_back(line);
        });
    }
    ~LogLines() { plexa::os::SetLogSink({}); }
    int Count(const std::string &part)
    {
        std::lock_guard guard(lock);
        int n = 0;
        for (auto &l : lines)
            n += l.find(part) != std::string::npos;
        return n;
    }
    std::mutex lock;
    std::vector<std::string> lines;
};

class ControllerMgrTest : public ::testing::Test {
protected:
    CDeviceControllerMgr::Hooks Hooks()
    {
        CDeviceControllerMgr::Hooks h;
        h.pluginDir = folder.path() / "DevCtrlPlugins";
        h.halvo = [] { return std::wstring(L"HAlvo://10.1.2.3:6000"); };
        h.lookup = [this](int, const std::wstring &id) -> TVK_RESOURCE_PTR {
            auto it = records.find(id);
            return it == records.end() ? nullptr : it->second;
        };
        h.alivePauseMs = 10;
        h.aliveWaitMs = 10;
        return h;
    }
    TempFolder folder;
    std::map<std::wstring, TVK_RESOURCE_PTR> records;
};

TEST_F(ControllerMgrTest, LoadsModelsDefaultAndRefusesBrokenPlugins)
{
    const auto model = folder.AddPlugin("devctl_model");
    const auto fail = folder.AddPlugin("devctl_initfail");
    folder.AddPlugin("devctl_nocreate");
    folder.AddPlugin("devctl_default");
    LogLines log;
    PluginProbe failProbe(fail); // keeps the refused copy mapped, so its counters survive
    CDeviceControllerMgr mgr(Hooks());
    ASSERT_EQ(mgr.Start(), devctl::kOk);

    EXPECT_TRUE(mgr.HasDefaultPlugin()); // "DEFAULT" in upper case
    // The empty piece between two slashes is skipped.
    EXPECT_EQ(mgr.Models(), (std::list<std::wstring>{L"MultiScreenConference", L"TestKvm", L"TestMatrix"}));
    EXPECT_EQ(log.Count("devctl_nocreate.so"), 1);
    EXPECT_EQ(log.Count("DllCreateController"), 1);
    EXPECT_EQ(log.Count("devctl_initfail.so refused: InitDevCtrlDll answered false"), 1);
    EXPECT_EQ(failProbe.Uninits(), 1); // uninitialised before it was released
    EXPECT_EQ(PluginProbe(model).Halvo(), L"10.1.2.3:6000");

    std::list<std::wstring> models;
    mgr.EnumDeviceModel(RT_MATRIX, models);
    EXPECT_EQ(models.size(), 4u); // the default plug-in, then one call per model of the other
    mgr.Stop();
}

TEST_F(ControllerMgrTest, LaterPluginTakesAModelOver)
{
    folder.AddPlugin("devctl_model", "DevCtrlPlugins", "a_first");
    const auto second = folder.AddPlugin("devctl_model", "DevCtrlPlugins", "b_second");
    CDeviceControllerMgr mgr(Hooks());
    mgr.Start();
    mgr.OnDevicesChanged({Matrix(L"M1", L"testmatrix")}); // model matched ignoring case
    PluginProbe probe(second);
    EXPECT_EQ(probe.Lines(L"Update:M1").size(), 1u);
    mgr.Stop();
}

TEST_F(ControllerMgrTest, ControllersFollowAddedModifiedAndDeletedDevices)
{
    const auto file = folder.AddPlugin("devctl_model");
    CDeviceControllerMgr mgr(Hooks());
    mgr.Start();
    PluginProbe probe(file);

    mgr.OnDevicesChanged({Matrix(L"M1", L"TestMatrix")});
    auto first = mgr.GetController(L"M1");
    EXPECT_EQ(first->GetModel(), L"TestMatrix");
    EXPECT_EQ(probe.Live(), 1);

    // Same model: the controller stays and is updated.
    mgr.OnDevicesChanged({Matrix(L"M1", L"TestMatrix", L"10.0.0.9")});
    EXPECT_EQ(mgr.GetController(L"M1"), first);
    EXPECT_EQ(probe.Lines(L"Update:M1").size(), 2u);

    // Another model: a new controller.
    mgr.OnDevicesChanged({Matrix(L"M1", L"TestKvm")});
    EXPECT_NE(mgr.GetController(L"M1"), first);
    EXPECT_EQ(mgr.GetController(L"M1")->GetModel(), L"TestKvm");
    first.reset();
    EXPECT_EQ(probe.Live(), 1);

    mgr.OnDevicesDeleted({Matrix(L"M1", L"TestKvm")});
    EXPECT_EQ(probe.Live(), 0);
    EXPECT_EQ(dynamic_cast<devctl::CErrorController *>(mgr.GetController(L"M1").get()) != nullptr, true);
    mgr.Stop();
}

TEST_F(ControllerMgrTest, UnservedModelGetsTheErrorController)
{
    folder.AddPlugin("devctl_model");
    CDeviceControllerMgr mgr(Hooks());
    mgr.Start();
    auto unknown = Matrix(L"X", L"NoSuchModel");
    records[L"X"] = unknown;
    mgr.OnDevicesChanged({unknown});
    auto c = mgr.GetController(L"X");
    EXPECT_NE(dynamic_cast<devctl::CErrorController *>(c.get()), nullptr);
    EXPECT_EQ(c->Switch(0, {}, nullptr, nullptr, 0), devctl::kNoController);
    EXPECT_EQ(c->Update(unknown), devctl::kNoController);
    EXPECT_EQ(c->BeginBatch(), 0u);
    EXPECT_EQ(c->OnResourceAdded({}), 0u);
    // Changed again, still unserved: it keeps the controller it has.
    auto renamed = Matrix(L"X", L"NoSuchModel", L"10.0.0.7");
    records[L"X"] = renamed;
    mgr.OnDevicesChanged({renamed});
    EXPECT_EQ(mgr.GetController(L"X"), c);

    // Changed to a model the plug-in serves: its controller takes over.
    auto served = Matrix(L"X", L"TestMatrix");
    records[L"X"] = served;
    mgr.OnDevicesChanged({served});
    EXPECT_EQ(dynamic_cast<devctl::CErrorController *>(mgr.GetController(L"X").get()), nullptr);
    EXPECT_EQ(mgr.GetController(L"X")->GetModel(), L"TestMatrix");
    // And back to an unserved one: the error controller again.
    records[L"X"] = unknown;
    mgr.OnDevicesChanged({unknown});
    EXPECT_NE(dynamic_cast<devctl::CErrorController *>(mgr.GetController(L"X").get()), nullptr);

    // GetOrCreateController neither falls back nor caches.
    records[L"Y"] = Matrix(L"Y", L"NoSuchModel");
    EXPECT_EQ(mgr.GetOrCreateController(L"Y", RT_MATRIX), nullptr);
    records[L"Z"] = Matrix(L"Z", L"TestMatrix");
    auto made = mgr.GetOrCreateController(L"Z", RT_MATRIX);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(mgr.GetController(L"Z"), made);

    // A device the plug-in refuses is stored empty: the fallback answers.
    auto refused = Matrix(L"R", L"TestMatrix", L"10.0.0.1", L"refuse");
    mgr.OnDevicesChanged({refused});
    EXPECT_NE(dynamic_cast<devctl::CErrorController *>(mgr.GetController(L"R").get()), nullptr);
    mgr.Stop();
}

TEST_F(ControllerMgrTest, DefaultPluginServesUnknownModels)
{
    const auto file = folder.AddPlugin("devctl_default");
    CDeviceControllerMgr mgr(Hooks());
    mgr.Start();
    mgr.OnDevicesChanged({Matrix(L"X", L"Whatever")});
    EXPECT_EQ(PluginProbe(file).Lines(L"Update:X").size(), 1u);
    mgr.Stop();
}

TEST_F(ControllerMgrTest, Noxa3FamilyGetsTheBilxController)
{
    CDeviceControllerMgr mgr(Hooks());
    mgr.Start();
    struct Case {
        const wchar_t *model;
        bool bilx;
    } cases[] = {
        {L"Moravik Noxa3000", true},
        {L"moravik noxa3400", true},
        {L"Moravik Noxa3300BILX", false},
        {L"Moravik Noxa300i", false},
    };
    int n = 0;
    for (const auto &c : cases) {
        const std::wstring id = L"P" + std::to_wstring(n++);
        mgr.OnDevicesChanged({Processor(id, c.model)});
        auto *bilx = dynamic_cast<CTavekBILXController *>(mgr.GetController(id).get());
        EXPECT_EQ(bilx != nullptr, c.bilx) << c.model;
        if (bilx) {
            mgr.OnDevicesChanged({Processor(id, c.model)}); // kept and updated
            EXPECT_EQ(bilx, mgr.GetController(id).get());
            EXPECT_EQ(bilx->DeviceId(), id);
            EXPECT_EQ(bilx->Switch(0, {}, nullptr, nullptr, 0), devctl::kNoController);
        }
    }
    mgr.Stop();
}

TEST_F(ControllerMgrTest, BatchesOpenOncePerControllerAndCloseTogether)
{
    const auto file = folder.AddPlugin("devctl_model");
    CDeviceControllerMgr mgr(Hooks());
    mgr.Start();
    PluginProbe probe(file);
    mgr.OnDevicesChanged({Matrix(L"A", L"TestMatrix"), Matrix(L"B", L"TestMatrix")});
    probe.Reset();

    CtrlBatch *batch = mgr.BeginBatch();
    std::uint32_t largest = 0;
    mgr.SwitchDevices({{L"A", {{1, {2}}}}, {L"B", {{1, {2}}, {3, {4}}}}, {L"A", {{5, {6}}}}}, nullptr, &largest, batch,
                      0);
    mgr.ControlDevices({{L"A", nullptr}}, 7, batch, 0, nullptr);
    EXPECT_EQ(largest, 200u); // B reported two channels
    EXPECT_EQ(probe.Lines(L"Begin:").size(), 2u);
    EXPECT_TRUE(probe.Lines(L"End:").empty());
    EXPECT_EQ(mgr.EndBatch(batch), devctl::kOk);
    EXPECT_EQ(batch, nullptr);
    EXPECT_EQ(probe.Lines(L"End:").size(), 2u);

    // The handle BeginBatch gave reaches every call of that controller.
    auto begins = probe.Lines(L"Begin:A:");
    ASSERT_EQ(begins.size(), 1u);
    const std::wstring handle = begins[0].substr(8);
    for (auto &line : probe.Lines(L"Switch:A:"))
        EXPECT_EQ(line.substr(9, handle.size()), handle);

    // The thread's current batch (the wall engine's form) reports the delay.
    mgr.BeginBatch();
    mgr.SwitchDevices({{L"B", {{1, {2}}}}}, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(mgr.EndBatch(), 0); // the call named no batch
    CtrlBatch *unused = mgr.BeginBatch();
    EXPECT_EQ(mgr.EndBatch(unused), devctl::kOk); // nothing was sent
    mgr.Stop();
}

TEST_F(ControllerMgrTest, SwitchMatrixRecordsOneResultPerMatrixInPlanOrder)
{
    const auto file = folder.AddPlugin("devctl_model");
    CDeviceControllerMgr mgr(Hooks());
    mgr.Start();
    PluginProbe probe(file);
    mgr.OnDevicesChanged({Matrix(L"M2", L"TestMatrix")});
    MatrixSwitchPlan plan;
    plan[L"M2"][1] = {1, 2, 3};
    plan[L"M1"][4] = {5};
    std::list<OpStatTree> records;
    // M1 has no controller: the whole switch answers its failure.
    EXPECT_EQ(mgr.SwitchMatrix(plan, records, nullptr), devctl::kNoController);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records.front().oid, L"M1");
    EXPECT_EQ(records.front().status, devctl::kNoController);
    EXPECT_EQ(records.front().type, RT_MATRIX);
    EXPECT_EQ(records.back().oid, L"M2");
    EXPECT_EQ(records.back().status, devctl::kOk);
    EXPECT_EQ(records.back().action, L"SwitchMatrix");
    EXPECT_EQ(probe.Lines(L"Switch:M2:0:1=1,2,3;").size(), 1u);
    MatrixSwitchPlan served;
    served[L"M2"][2] = {4};
    records.clear();
    EXPECT_EQ(mgr.SwitchMatrix(served, records, nullptr), devctl::kOk) << "every matrix switched";
    mgr.Stop();
}

TEST_F(ControllerMgrTest, SignalNotificationsReachEveryController)
{
    const auto file = folder.AddPlugin("devctl_model");
    CDeviceControllerMgr mgr(Hooks());
    mgr.Start();
    PluginProbe probe(file);
    mgr.OnDevicesChanged({Matrix(L"A", L"TestMatrix"), Matrix(L"B", L"TestKvm")});
    mgr.SetStarting(true);
    mgr.OnSignalsAdded({Signal(L"S1")});
    EXPECT_TRUE(probe.Lines(L"Added:").empty());
    mgr.SetStarting(false);
    mgr.OnSignalsAdded({Signal(L"S2")});
    mgr.OnSignalsModified({Signal(L"S2")});
    mgr.OnSignalsDeleted({Signal(L"S2")});
    EXPECT_EQ(probe.Lines(L"Added:").size(), 2u);
    EXPECT_EQ(probe.Lines(L"Modified:").size(), 2u);
    EXPECT_EQ(probe.Lines(L"Deleted:").size(), 2u);
    EXPECT_EQ(mgr.ForEachController({}, [](devctl::CDeviceController &) { return devctl::kNoController; }),
              devctl::kNoController);
    EXPECT_EQ(mgr.ForEachController(L"none",
                                    [](devctl::CDeviceController &c) { return c.Switch(0, {}, nullptr, nullptr, 0); }),
              devctl::kNoController);
    mgr.Stop();
}

// A signal notification reaches every controller a plug-in made, whatever
// else the manager holds, and follows a device's model as it changes: the
// devices without a served model (error controllers) never stand in its way.
TEST_F(ControllerMgrTest, SignalNotificationsReachTheServedControllersAsModelsChange)
{
    const auto file = folder.AddPlugin("devctl_model");
    CDeviceControllerMgr mgr(Hooks());
    mgr.Start();
    PluginProbe probe(file);
    mgr.OnDevicesChanged({Matrix(L"A", L"TestMatrix"), Matrix(L"U1", L"NoSuchModel"), Matrix(L"U2", L"NoSuchModel"),
                          Matrix(L"B", L"TestKvm")});
    auto heard = [&] {
        probe.Reset();
        mgr.OnSignalsModified({Signal(L"S")});
        std::vector<std::wstring> ids;
        for (const auto &line : probe.Lines(L"Modified:"))
            ids.push_back(line.substr(9, line.rfind(L':') - 9));
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    using Ids = std::vector<std::wstring>;
    EXPECT_EQ(heard(), (Ids{L"A", L"B"}));
    mgr.OnDevicesChanged({Matrix(L"A", L"NoSuchModel"), Matrix(L"U1", L"TestMatrix")});
    EXPECT_EQ(heard(), (Ids{L"B", L"U1"}));
    mgr.OnDevicesDeleted({Matrix(L"B", L"TestKvm")});
    EXPECT_EQ(heard(), (Ids{L"U1"}));
    EXPECT_NE(dynamic_cast<devctl::CErrorController *>(mgr.GetController(L"A").get()), nullptr);
    mgr.Stop();
    mgr.Start();
    EXPECT_EQ(heard(), Ids{}) << "a stop forgets every controller";
    mgr.Stop();
}

// A notification every controller hears answers the first refusal in
// controller order, after every controller heard it; the signal changes,
// which have no one to answer, log it.
TEST_F(ControllerMgrTest, ANotificationRefusedByControllersAnswersTheFirstRefusal)
{
    const auto file = folder.AddPlugin("devctl_model");
    CDeviceControllerMgr mgr(Hooks());
    mgr.Start();
    PluginProbe probe(file);
    LogLines log;
    const auto added = [](devctl::CDeviceController &c) { return c.OnResourceAdded({Signal(L"S")}); };
    const auto hex = [](TVKRESULT r) {
        char text[32];
        std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(r));
        return std::string(text);
    };
    const TVKRESULT first = devctl::MakeResult(0x1006), second = devctl::MakeResult(0x1012);
    // Controllers in id order: "A", "refuse1006", "refuse1012".
    mgr.OnDevicesChanged({Matrix(L"refuse1012", L"TestMatrix"), Matrix(L"A", L"TestMatrix")});
    EXPECT_EQ(mgr.ForEachController({}, added), second);
    mgr.OnDevicesChanged({Matrix(L"refuse1006", L"TestMatrix")});
    probe.Reset();
    EXPECT_EQ(mgr.ForEachController({}, added), first);
    EXPECT_EQ(probe.Lines(L"Added:").size(), 3u) << "every controller heard it";
    // One controller's own answer, refusal or not.
    EXPECT_EQ(mgr.ForEachController(L"refuse1012", added), second);
    EXPECT_EQ(mgr.ForEachController(L"A", added), devctl::kOk);

    mgr.OnSignalsAdded({Signal(L"S2")});
    mgr.OnSignalsModified({Signal(L"S2")});
    mgr.OnSignalsDeleted({Signal(L"S2")});
    for (const char *what : {"added", "modified", "deleted"})
        EXPECT_EQ(log.Count(std::string("refused the signals ") + what + ": " + hex(first)), 1) << what;
    mgr.Stop();
}

// The plug-ins' online query: the states of the devices a plug-in controls;
// a plug-in that throws fails the query, the states it did fill stay.
TEST_F(ControllerMgrTest, AnOnlineQueryAPluginBrokeOffFailsTheQuery)
{
    folder.AddPlugin("devctl_rask");
    CDeviceControllerMgr mgr(Hooks());
    mgr.Start();
    mgr.OnDevicesChanged({Matrix(L"R", L"Moravik RASK4000")});
    auto item = [](const wchar_t *id) {
        DEVICE_ONLINESTATUS s;
        s.oid = id;
        s.status = 0;
        return s;
    };
    std::list<DEVICE_ONLINESTATUS> states{item(L"R"), item(L"other")};
    EXPECT_EQ(mgr.QueryOnlineStatus(&states), devctl::kOk);
    EXPECT_EQ(states.front().status, 1);
    EXPECT_EQ(states.back().status, 0);
    states = {item(L"R"), item(L"throw")};
    EXPECT_EQ(mgr.QueryOnlineStatus(&states), devctl::kNoController);
    EXPECT_EQ(states.front().status, 1);
    mgr.Stop();
}

// A mode's "DevParam": devices in order, a device without controller
// skipped, input entries through the input call, the others through the
// output call.
TEST_F(ControllerMgrTest, DeviceChannelParamsGoToInputAndOutputCallsInOrder)
{
    const auto file = folder.AddPlugin("devctl_model");
    CDeviceControllerMgr mgr(Hooks());
    mgr.Start();
    PluginProbe probe(file);
    records[L"M1"] = Matrix(L"M1", L"TestMatrix");
    records[L"X"] = Matrix(L"X", L"NoPluginModel");
    auto entry = [](const wchar_t *dev, const wchar_t *channel, bool input, const wchar_t *value) {
        NERK_CHANNEL_PARAM p;
        p.channelDevID = dev;
        p.channel = channel;
        p.channelType = L"HDMI";
        p.isInput = input;
        DEVICE_OPTION_VALUE v;
        v.oid = L"Volume";
        v.value = value;
        p.value.push_back(v);
        return p;
    };
    NERK_DEVICE_CHANNEL_PARAM none;
    none.deviceid = L"X";
    none.type = RT_MATRIX;
    none.params.push_back(entry(L"S0", L"9", true, L"0"));
    NERK_DEVICE_CHANNEL_PARAM m1;
    m1.deviceid = L"M1";
    m1.type = RT_MATRIX;
    m1.params.push_back(entry(L"S1", L"1", false, L"10"));
    m1.params.push_back(entry(L"S2", L"2", true, L"20"));
    probe.Reset();
    mgr.SetDeviceChannelParams({none, m1});
    std::vector<std::wstring> calls;
    for (const auto &line : probe.Log())
        if (line.find(L"Param:") != std::wstring::npos)
            calls.push_back(line);
    EXPECT_EQ(calls, (std::vector<std::wstring>{L"SetOutputParam:M1:1:HDMI:Volume=10",
                                                L"SetInputParam:M1:S2:2:HDMI:Volume=20"}));
    mgr.Stop();
}

// The parameters of a device nothing could set are not reported as set: a
// device without a controller, and a controller that does not take channel
// parameters (the Noxa3 processors' own), fail the call; every entry is
// still tried.
TEST_F(ControllerMgrTest, DeviceChannelParamsThatWereNotSetFailTheCall)
{
    const auto file = folder.AddPlugin("devctl_model");
    CDeviceControllerMgr mgr(Hooks());
    mgr.Start();
    PluginProbe probe(file);
    records[L"M1"] = Matrix(L"M1", L"TestMatrix");
    records[L"X"] = Matrix(L"X", L"NoPluginModel");
    records[L"P"] = Processor(L"P", L"Moravik Noxa3000");
    auto device = [](const wchar_t *id, int type, bool input) {
        NERK_DEVICE_CHANNEL_PARAM d;
        d.deviceid = id;
        d.type = type;
        NERK_CHANNEL_PARAM p;
        p.channel = L"1";
        p.isInput = input;
        p.value.push_back(DEVICE_OPTION_VALUE{});
        d.params.push_back(p);
        return d;
    };
    EXPECT_EQ(mgr.SetDeviceChannelParams({device(L"M1", RT_MATRIX, true)}), devctl::kOk);
    EXPECT_EQ(mgr.SetDeviceChannelParams({}), devctl::kOk);
    struct Case {
        const wchar_t *id;
        int type;
        bool input;
    } failing[] = {{L"X", RT_MATRIX, true}, {L"P", RT_PROCESSOR, true}, {L"P", RT_PROCESSOR, false}};
    for (const auto &c : failing) {
        probe.Reset();
        EXPECT_EQ(mgr.SetDeviceChannelParams({device(c.id, c.type, c.input), device(L"M1", RT_MATRIX, false)}),
                  devctl::kNoController)
            << c.id << " " << c.input;
        EXPECT_EQ(probe.Lines(L"SetOutputParam:M1:").size(), 1u) << "the later device is still set";
    }
    mgr.Stop();
}

// A device operation the controller does not serve answers "not available"
// instead of a success nothing stands behind; batches and notifications
// keep succeeding. The Noxa3 processors' controller overrides none of them.
TEST_F(ControllerMgrTest, DeviceOperationsAControllerDoesNotServeAnswerNotAvailable)
{
    CDeviceControllerMgr mgr(Hooks());
    mgr.Start();
    mgr.OnDevicesChanged({Processor(L"P", L"Moravik Noxa3000")});
    ControllerPtr c = mgr.GetController(L"P");
    ASSERT_NE(dynamic_cast<CTavekBILXController *>(c.get()), nullptr);
    std::list<DEVICE_OPTION_VALUE> items;
    devctl::DeviceRequest request;
    devctl::KVM_DEVICE_COMMAND in, out;
    std::uint32_t delay = 0;
    const std::pair<const char *, std::function<devctl::Result()>> operations[] = {
        {"GetInputParam", [&] { return c->GetInputParam(L"1", L"HDMI", {L"Volume"}, items); }},
        {"SetInputParam", [&] { return c->SetInputParam(L"S1", L"1", L"HDMI", items); }},
        {"GetOutputParam", [&] { return c->GetOutputParam(L"1", L"HDMI", {L"Volume"}, items); }},
        {"SetOutputParam", [&] { return c->SetOutputParam(L"1", L"HDMI", items); }},
        {"RequestCenterCtrlInterface", [&] { return c->RequestCenterCtrlInterface(L"P"); }},
        {"QueryHardwareInfo", [&] { return c->QueryHardwareInfo(request); }},
        {"SwitchAudio", [&] { return c->SwitchAudio(0, {{1, {2}}}, nullptr, &delay, 0); }},
        {"DeviceOp33", [&] { return c->DeviceOp33(nullptr, nullptr, nullptr, nullptr); }},
        {"KvmCommand", [&] { return c->KvmCommand(in); }},
        {"ExecCommand", [&] { return c->ExecCommand(L"P", RT_PROCESSOR, in, out); }},
        {"DeviceOp36", [&] { return c->DeviceOp36(nullptr); }},
        {"CreateSession", [&] { return c->CreateSession({}); }},
        {"DestroySession", [&] { return c->DestroySession({}); }},
        {"SetVideoId", [&] { return c->SetVideoId({}); }},
    };
    for (const auto &[name, call] : operations)
        EXPECT_EQ(call(), devctl::kNoController) << name;
    EXPECT_EQ(c->BeginBatch(), 0u);
    EXPECT_EQ(c->EndBatch(0), 0u);
    EXPECT_EQ(c->OnResourceAdded({}), 0u);
    EXPECT_EQ(c->OnResourceModified({}), 0u);
    EXPECT_EQ(c->OnResourceDeleted({}), 0u);
    mgr.Stop();
}

// Every device of a switch is tried; each one's result is recorded, and a
// device that did not switch fails the whole call.
TEST_F(ControllerMgrTest, SwitchDevicesRecordsEachDeviceAndAnswersTheFirstFailure)
{
    const auto file = folder.AddPlugin("devctl_model");
    CDeviceControllerMgr mgr(Hooks());
    mgr.Start();
    PluginProbe probe(file);
    mgr.OnDevicesChanged({Matrix(L"A", L"TestMatrix"), Matrix(L"X", L"NoSuchModel"),
                          Processor(L"P", L"Moravik Noxa3000")});
    probe.Reset();
    std::list<OpStatTree> records;
    std::uint32_t largest = 0;
    EXPECT_EQ(mgr.SwitchDevices({{L"X", {{1, {2}}}, RT_MDEVICE}, {L"A", {{1, {2}}}, RT_MATRIX}}, nullptr, &largest,
                                nullptr, 0, &records),
              devctl::kNoController);
    EXPECT_EQ(probe.Lines(L"Switch:A:").size(), 1u);
    EXPECT_EQ(largest, 100u);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records.front().action, L"SwitchDevice");
    EXPECT_EQ(records.front().oid, L"X");
    EXPECT_EQ(records.front().type, RT_MDEVICE);
    EXPECT_EQ(records.front().status, devctl::kNoController);
    EXPECT_EQ(records.back().oid, L"A");
    EXPECT_EQ(records.back().status, devctl::kOk);

    records.clear();
    EXPECT_EQ(mgr.SwitchDevices({{L"A", {{3, {4}}}}}, nullptr, nullptr, nullptr, 0, &records), devctl::kOk);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().status, devctl::kOk);
    EXPECT_EQ(mgr.SwitchDevices({{L"A", {{3, {4}}}}}, nullptr, nullptr, nullptr, 0), devctl::kOk);

    // The audio counterpart: a controller without audio switching fails.
    records.clear();
    EXPECT_EQ(mgr.SwitchDevicesAudio({{L"P", {{1, {2}}}}}, nullptr, nullptr, nullptr, 0, &records),
              devctl::kNoController);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().action, L"SwitchDeviceAudio");
    EXPECT_EQ(records.front().status, devctl::kNoController);
    mgr.Stop();
}

// Two devices fail with different codes: every call that tries every item
// answers the first failure in its order, whichever it is.
TEST_F(ControllerMgrTest, TheFirstOfTwoFailuresIsTheAnswer)
{
    const auto file = folder.AddPlugin("devctl_model");
    CDeviceControllerMgr mgr(Hooks());
    mgr.Start();
    // A served matrix refuses input 99 ({0x1012}); X is served by no plug-in
    // (kNoController). The plan of SwitchMatrix is in id order: "A0" before
    // "X", "Z" after it.
    mgr.OnDevicesChanged({Matrix(L"A0", L"TestMatrix"), Matrix(L"Z", L"TestMatrix"), Matrix(L"X", L"NoSuchModel")});
    records[L"A0"] = Matrix(L"A0", L"TestMatrix");
    records[L"X"] = Matrix(L"X", L"NoSuchModel");
    const TVKRESULT refused = devctl::MakeResult(0x1012);
    const std::pair<std::wstring, TVKRESULT> orders[] = {{L"A0", refused}, {L"Z", devctl::kNoController}};
    for (const auto &[served, first] : orders) {
        SCOPED_TRACE(served);
        std::list<DeviceSwitchItem> items{{served, {{99, {1}}}}, {L"X", {{1, {2}}}}};
        if (served == L"Z")
            items.reverse();
        EXPECT_EQ(mgr.SwitchDevices(items, nullptr, nullptr, nullptr, 0), first);
        std::list<OpStatTree> out;
        EXPECT_EQ(mgr.SwitchMatrix({{served, {{99, {1}}}}, {L"X", {{1, {2}}}}}, out, nullptr), first);
    }
    // Channel parameters: an input refused ({0x1012}) and an output
    // refused ({0x1006}) of one device, in both orders.
    auto entry = [](bool input) {
        NERK_CHANNEL_PARAM p;
        p.channel = L"refuse";
        p.isInput = input;
        p.value.push_back(DEVICE_OPTION_VALUE{});
        return p;
    };
    for (const bool inputFirst : {true, false}) {
        NERK_DEVICE_CHANNEL_PARAM d;
        d.deviceid = L"A0";
        d.type = RT_MATRIX;
        d.params = {entry(inputFirst), entry(!inputFirst)};
        EXPECT_EQ(mgr.SetDeviceChannelParams({d}), inputFirst ? refused : devctl::MakeResult(0x1006));
    }
    // And across devices: one without a controller before one that refuses.
    NERK_DEVICE_CHANNEL_PARAM none, refusing;
    none.deviceid = L"X";
    none.type = RT_MATRIX;
    none.params = {entry(true)};
    refusing.deviceid = L"A0";
    refusing.type = RT_MATRIX;
    refusing.params = {entry(true)};
    EXPECT_EQ(mgr.SetDeviceChannelParams({none, refusing}), devctl::kNoController);
    EXPECT_EQ(mgr.SetDeviceChannelParams({refusing, none}), refused);
    mgr.Stop();
}

// A release (value 0) reaches every device and each answer is recorded: a
// release the device refused fails the call with its code, one the device
// has no command for is recorded as such and fails nothing; a device no
// plug-in serves answers kNoController.
TEST_F(ControllerMgrTest, ControlDevicesRecordsEachDeviceAndAnswersTheFirstFailure)
{
    const auto file = folder.AddPlugin("devctl_model");
    CDeviceControllerMgr mgr(Hooks());
    mgr.Start();
    PluginProbe probe(file);
    mgr.OnDevicesChanged({Matrix(L"A", L"TestMatrix"), Matrix(L"B", L"TestMatrix"), Matrix(L"X", L"NoSuchModel")});
    probe.Reset();
    const devctl::MatrixSwitchMap plain{{1, {2}}}, noRelease{{98, {2}}}, refused{{96, {2}}};
    struct Case {
        const char *what;
        std::list<DeviceControlItem> items;
        TVKRESULT answer;
        std::vector<TVKRESULT> recorded;
    };
    const Case cases[] = {
        {"every release done", {{L"A", &plain, RT_MATRIX}, {L"B", &plain, RT_MDEVICE}}, devctl::kOk,
         {devctl::kOk, devctl::kOk}},
        {"no release command", {{L"A", &noRelease, RT_MATRIX}, {L"B", &plain, RT_MDEVICE}}, devctl::kOk,
         {devctl::kNoReleaseCommand, devctl::kOk}},
        {"refused, then no controller",
         {{L"B", &noRelease, RT_MATRIX}, {L"A", &refused, RT_MATRIX}, {L"X", &plain, RT_MDEVICE}},
         devctl::MakeResult(0x1006),
         {devctl::kNoReleaseCommand, devctl::MakeResult(0x1006), devctl::kNoController}},
        {"no controller, then refused", {{L"X", &plain, RT_MDEVICE}, {L"A", &refused, RT_MATRIX}},
         devctl::kNoController, {devctl::kNoController, devctl::MakeResult(0x1006)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        probe.Reset();
        std::list<OpStatTree> out;
        CtrlBatch *batch = mgr.BeginBatch();
        EXPECT_EQ(mgr.ControlDevices(c.items, 0, batch, 0, &out), c.answer);
        EXPECT_EQ(mgr.EndBatch(batch), devctl::kOk);
        ASSERT_EQ(out.size(), c.items.size());
        auto item = c.items.begin();
        auto want = c.recorded.begin();
        for (const auto &rec : out) {
            EXPECT_EQ(rec.action, L"ReleaseDevice");
            EXPECT_EQ(rec.oid, item->deviceId);
            EXPECT_EQ(rec.type, item->type);
            EXPECT_EQ(rec.status, *want);
            ++item;
            ++want;
        }
        // Each served device heard its release.
        for (const auto &i : c.items) {
            if (i.deviceId != L"X") {
                EXPECT_EQ(probe.Lines(L"Control:" + i.deviceId + L":").size(), 1u) << i.deviceId;
            }
        }
    }
    // Another operation is recorded under its own action; without records
    // the answer stays.
    std::list<OpStatTree> out;
    EXPECT_EQ(mgr.ControlDevices({{L"A", nullptr}}, 7, nullptr, 0, &out), devctl::kOk);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.front().action, L"ControlDevice");
    EXPECT_EQ(mgr.ControlDevices({{L"A", &refused}}, 0, nullptr, 0, nullptr), devctl::MakeResult(0x1006));
    mgr.Stop();
}

// A controller that carries its batched switches out at the batch's end
// answers for each: every record takes its own switch's outcome and words,
// in the order the switches were made, a switch made without a record
// keeping its place.
TEST_F(ControllerMgrTest, ABatchsSwitchesTakeTheirOwnOutcomesAtItsEnd)
{
    const auto file = folder.AddPlugin("devctl_model");
    CDeviceControllerMgr mgr(Hooks());
    mgr.Start();
    PluginProbe probe(file);
    mgr.OnDevicesChanged({Matrix(L"eachA", L"TestMatrix")});
    std::list<OpStatTree> first, second;
    CtrlBatch *batch = mgr.BeginBatch();
    EXPECT_EQ(mgr.SwitchMatrix({{L"eachA", {{1, {1}}}}}, first, batch), devctl::kOk);
    EXPECT_EQ(mgr.SwitchDevices({{L"eachA", {{2, {3}}}, RT_MATRIX}}, nullptr, nullptr, batch, 0, nullptr), devctl::kOk);
    EXPECT_EQ(mgr.SwitchMatrix({{L"eachA", {{95, {2}}}}}, second, batch), devctl::kOk);
    EXPECT_EQ(mgr.EndBatch(batch), devctl::kOk);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first.front().status, devctl::kOk);
    EXPECT_EQ(first.front().reason, L"");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second.front().status, devctl::MakeResult(0x1006));
    EXPECT_EQ(second.front().reason, L"input 95 was not taken");
    mgr.Stop();
}

// A batched switch goes out when its batch ends: a controller whose batch
// failed gives its answer to the records of the switches it took, and the
// batch answers it; the other controllers' records keep theirs.
TEST_F(ControllerMgrTest, ABatchThatFailedFailsTheSwitchesItHeld)
{
    const auto file = folder.AddPlugin("devctl_model");
    CDeviceControllerMgr mgr(Hooks());
    mgr.Start();
    PluginProbe probe(file);
    mgr.OnDevicesChanged({Matrix(L"A", L"TestMatrix"), Matrix(L"B", L"TestMatrix")});
    const TVKRESULT lost = devctl::MakeResult(0x1010); // the test controller's failed batch
    std::list<OpStatTree> devices, matrices;
    CtrlBatch *batch = mgr.BeginBatch();
    // A's batch takes input 97, which its device never gets; B's is fine.
    EXPECT_EQ(mgr.SwitchDevices({{L"A", {{97, {1}}}, RT_MDEVICE}, {L"B", {{1, {2}}}, RT_MDEVICE}}, nullptr, nullptr,
                                batch, 0, &devices),
              devctl::kOk);
    EXPECT_EQ(mgr.SwitchMatrix({{L"A", {{3, {4}}}}, {L"B", {{5, {6}}}}}, matrices, batch), devctl::kOk);
    EXPECT_EQ(mgr.EndBatch(batch), lost);
    EXPECT_EQ(batch, nullptr);
    std::map<std::wstring, TVKRESULT> byDevice;
    for (const auto &rec : devices)
        byDevice[rec.oid] = rec.status;
    EXPECT_EQ(byDevice, (std::map<std::wstring, TVKRESULT>{{L"A", lost}, {L"B", devctl::kOk}}));
    byDevice.clear();
    for (const auto &rec : matrices)
        byDevice[rec.oid] = rec.status;
    EXPECT_EQ(byDevice, (std::map<std::wstring, TVKRESULT>{{L"A", lost}, {L"B", devctl::kOk}}));
    // A switch made outside a batch is final.
    devices.clear();
    EXPECT_EQ(mgr.SwitchDevices({{L"A", {{97, {1}}}}}, nullptr, nullptr, nullptr, 0, &devices), devctl::kOk);
    EXPECT_EQ(devices.front().status, devctl::kOk);
    mgr.Stop();
}

// The device options are the controller's answer: a refusal, a throwing
// controller and a device without one are failures, never an empty success.
TEST_F(ControllerMgrTest, DeviceOptionsAreTheControllersAnswer)
{
    const auto file = folder.AddPlugin("devctl_model");
    CDeviceControllerMgr mgr(Hooks());
    mgr.Start();
    for (const wchar_t *id : {L"ok", L"refuse", L"throw"})
        records[id] = Matrix(id, L"TestMatrix", L"10.0.0.1", std::wstring(L"device ") + id);
    records[L"none"] = Matrix(L"none", L"NoSuchModel");
    struct Case {
        const wchar_t *id;
        TVKRESULT answer;
        std::wstring text;
    };
    for (const Case &c : {Case{L"ok", devctl::kOk, L"options of ok"},
                          Case{L"refuse", devctl::MakeResult(0x1012), L"options of refuse"},
                          Case{L"throw", devctl::kNoController, L""}, Case{L"none", devctl::kNoController, L""}}) {
        std::wstring text;
        EXPECT_EQ(mgr.EnumDeviceOptions(c.id, RT_MATRIX, text), c.answer) << c.id;
        EXPECT_EQ(text, c.text) << c.id;
    }
    // A controller that lists no options (the BILX processors') does not
    // answer an empty list as listed.
    mgr.OnDevicesChanged({Processor(L"B", L"Moravik Noxa3000")});
    ASSERT_TRUE(dynamic_cast<CTavekBILXController *>(mgr.GetController(L"B").get()));
    std::wstring text;
    EXPECT_EQ(mgr.EnumDeviceOptions(L"B", RT_PROCESSOR, text), devctl::kNoController);
    EXPECT_TRUE(text.empty());
    mgr.Stop();
}

// A stored matrix script reaches every running controller of its model, and
// what they answered is the answer: the first refusal, or a controller that
// threw; other models' controllers are not asked.
TEST_F(ControllerMgrTest, AStoredMatrixScriptIsTheRunningControllersAnswer)
{
    const auto file = folder.AddPlugin("devctl_model");
    CDeviceControllerMgr mgr(Hooks());
    mgr.Start();
    PluginProbe probe(file);
    mgr.OnDevicesChanged({Matrix(L"ok", L"TestMatrix"), Matrix(L"kvm", L"TestKvm")});
    EXPECT_EQ(mgr.TakeMatrixScript(L"testmatrix", L"s1"), devctl::kOk);
    EXPECT_EQ(probe.Lines(L"KvmCommand:ok:36867").size(), 1u);
    EXPECT_TRUE(probe.Lines(L"KvmCommand:kvm").empty()) << "another model";

    mgr.OnDevicesChanged({Matrix(L"refuse1006", L"TestMatrix"), Matrix(L"refuse1012", L"TestMatrix")});
    const TVKRESULT refused = mgr.TakeMatrixScript(L"TestMatrix", L"s2");
    EXPECT_TRUE(refused == devctl::MakeResult(0x1006) || refused == devctl::MakeResult(0x1012)) << std::hex << refused;
    EXPECT_EQ(probe.Lines(L"KvmCommand:ok:36867").size(), 2u) << "every controller is still asked";

    mgr.OnDevicesDeleted({Matrix(L"refuse1006", L"TestMatrix"), Matrix(L"refuse1012", L"TestMatrix")});
    mgr.OnDevicesChanged({Matrix(L"throw", L"TestMatrix")});
    EXPECT_EQ(mgr.TakeMatrixScript(L"TestMatrix", L"s3"), MakeMasterResult(0xFFFFFFFFu));
    EXPECT_EQ(mgr.TakeMatrixScript(L"NoSuchModel", L"s4"), devctl::kOk) << "no running controller: nothing to hand";
    mgr.Stop();
}

// The models needing initialisation: what every plug-in enumerates, each
// plug-in asked once and each model listed once, after what the list held.
TEST_F(ControllerMgrTest, NeedInitModelsAreThoseThePluginsEnumerate)
{
    folder.AddPlugin("devctl_default");
    folder.AddPlugin("devctl_model");
    folder.AddPlugin("devctl_soip");
    CDeviceControllerMgr mgr(Hooks());
    mgr.Start();
    std::list<std::wstring> models{L"testsoip"};
    mgr.EnumNeedInitModels(models);
    EXPECT_EQ(models, (std::list<std::wstring>{L"testsoip", L"DEFAULT", L"TestMatrix//TestKvm/MultiScreenConference"}));
    mgr.Stop();
}

TEST_F(ControllerMgrTest, ConferenceDeviceIsRemembered)
{
    folder.AddPlugin("devctl_model");
    CDeviceControllerMgr mgr(Hooks());
    mgr.Start();
    mgr.OnDevicesChanged({Matrix(L"C1", L"MultiScreenConference")});
    mgr.OnDevicesChanged({Matrix(L"C2", L"multiscreenconference")}); // case-sensitive
    EXPECT_EQ(mgr.ConferenceDeviceId(), L"C1");
    mgr.Stop();
}

TEST_F(ControllerMgrTest, NoLibraryIsUnloadedUnderALiveController)
{
    const auto file = folder.AddPlugin("devctl_model");
    PluginProbe probe(file);
    {
        CDeviceControllerMgr mgr(Hooks());
        mgr.Start();
        mgr.OnDevicesChanged({Matrix(L"A", L"TestMatrix")});
        auto held = mgr.GetController(L"A");
        mgr.Stop();
        // One plug-in under three models is uninitialised once.
        EXPECT_EQ(probe.Uninits(), 1);
        EXPECT_EQ(probe.Live(), 1);
        EXPECT_EQ(held->GetModel(), L"TestMatrix"); // its code is still mapped
    }
    EXPECT_EQ(probe.Live(), 0);
}

TEST_F(ControllerMgrTest, AliveCheckPingsConcurrentlyAndWarnsOncePerLoss)
{
    std::mutex lock;
    std::set<std::string> answering{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"};
    std::atomic<int> inFlight{0}, maxInFlight{0};
    std::vector<std::wstring> warned;
    auto hooks = Hooks();
    hooks.pingTimedOut = [&](const std::string &host, int) {
        const int now = ++inFlight;
        int seen = maxInFlight;
        while (now > seen && !maxInFlight.compare_exchange_weak(seen, now)) {}
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        --inFlight;
        std::lock_guard guard(lock);
        return answering.count(host) == 0;
    };
    hooks.warn = [&](const std::wstring &id, std::shared_ptr<STU_WARN_INFO> w) {
        std::lock_guard guard(lock);
        warned.push_back(id + L":" + w->device + L":" + std::to_wstring(w->warnlevel) + L":" +
                         std::to_wstring(w->code));
    };
    CDeviceControllerMgr mgr(hooks);
    mgr.Start();
    mgr.OnDevicesChanged({Matrix(L"A", L"M", L"10.0.0.1", L"matrix A"), Matrix(L"B", L"M", L"10.0.0.2"),
                          Matrix(L"C", L"M", L"10.0.0.3"), Matrix(L"D", L"M", L"10.0.0.4")});
    mgr.OnSignalsAdded({Signal(L"S")}); // not kept by the alive check, never pinged

    auto waitFor = [](auto pred) {
        for (int i = 0; i < 300 && !pred(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return pred();
    };
    ASSERT_TRUE(waitFor([&] { return mgr.IsOnline(L"A") && mgr.IsOnline(L"D"); }));
    EXPECT_GT(maxInFlight.load(), 1);
    {
        std::lock_guard guard(lock);
        answering.erase("10.0.0.1");
    }
    ASSERT_TRUE(waitFor([&] { return !mgr.IsOnline(L"A"); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // several more passes
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(warned, (std::vector<std::wstring>{L"A:matrix A:4:1"}));
        answering.insert("10.0.0.1");
    }
    ASSERT_TRUE(waitFor([&] { return mgr.IsOnline(L"A"); }));
    {
        std::lock_guard guard(lock);
        answering.erase("10.0.0.1");
    }
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard guard(lock);
        return warned.size() == 2;
    }));
    mgr.Stop();
    EXPECT_FALSE(mgr.IsOnline(L"B"));
}

// A deleted device is no longer pinged, and is no longer reported online.
TEST_F(ControllerMgrTest, ADeletedDeviceLeavesTheAliveCheck)
{
    std::mutex lock;
    std::map<std::string, int> pings;
    auto hooks = Hooks();
    hooks.pingTimedOut = [&](const std::string &host, int) {
        std::lock_guard guard(lock);
        ++pings[host];
        return false;
    };
    auto count = [&](const std::string &host) {
        std::lock_guard guard(lock);
        return pings[host];
    };
    auto waitFor = [](auto pred) {
        for (int i = 0; i < 500 && !pred(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return pred();
    };
    CDeviceControllerMgr mgr(hooks);
    mgr.Start();
    mgr.OnDevicesChanged({Matrix(L"A", L"M", L"10.0.0.1"), Matrix(L"B", L"M", L"10.0.0.2")});
    ASSERT_TRUE(waitFor([&] { return mgr.IsOnline(L"A") && mgr.IsOnline(L"B"); }));
    mgr.OnDevicesDeleted({Matrix(L"B", L"M", L"10.0.0.2")});
    EXPECT_FALSE(mgr.IsOnline(L"B"));
    // A pass that took its list before the deletion may still ping B once;
    // every pass after it pings A alone.
    const int a0 = count("10.0.0.1");
    ASSERT_TRUE(waitFor([&] { return count("10.0.0.1") >= a0 + 2; }));
    const int b1 = count("10.0.0.2");
    ASSERT_TRUE(waitFor([&] { return count("10.0.0.1") >= a0 + 5; }));
    EXPECT_EQ(count("10.0.0.2"), b1) << "the deleted device is still pinged";
    EXPECT_FALSE(mgr.IsOnline(L"B"));
    EXPECT_TRUE(mgr.IsOnline(L"A"));
    mgr.Stop();
}

TEST_F(ControllerMgrTest, SerialPortLookupAndClientNames)
{
    folder.AddPlugin("devctl_soip");
    folder.AddPlugin("devctl_model");
    CDeviceControllerMgr mgr(Hooks());
    mgr.Start();
    mgr.OnDevicesChanged({Matrix(L"A", L"TestMatrix"), Matrix(L"S", L"TestSoip")});
    std::wstring host;
    int port = 0;
    ControllerPtr found;
    EXPECT_TRUE(mgr.FindController(L"7", L"9600", host, port, found));
    EXPECT_EQ(found, mgr.GetController(L"S"));
    EXPECT_FALSE(mgr.FindController(L"8", L"9600", host, port, found));
    std::list<std::wstring> names;
    mgr.CollectSoipClients(names);
    EXPECT_EQ(names, (std::list<std::wstring>{L"SOIP: 7"}));
    mgr.Stop();
}

} // namespace
