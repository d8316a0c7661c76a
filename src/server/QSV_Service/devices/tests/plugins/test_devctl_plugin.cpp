// A device-control plug-in for the tests, built in several variants (see
// ../CMakeLists.txt): DEVCTL_MODELS names what DllGetDeviceModel answers,
// DEVCTL_INIT_FAILS makes InitDevCtrlDll answer false, DEVCTL_NO_CREATE
// leaves DllCreateController out, DEVCTL_SOIP serves serial ports,
// DEVCTL_ONLINE answers the online states the master asks of its plug-ins
// (every device this library holds a controller for is online),
// DEVCTL_NERK presents a node record of each controller's own
// ("RT_NERK.of-<device id>").
//
// Every call a controller gets is written to one log per library, which the
// test reads through the exports TestDevCtrlLog and TestDevCtrlReset (it
// opens the same file again, so it reaches this very copy).
#include <chrono>
#include <thread>
#include <QSV_DeviceControl/DeviceController.h>
#include <QSV_ResourceRecords/ParamRecords.h>
#include <QSV_ServiceCodecs/KvmSeatRecords.h>

#include <platform/export.h>

#include <atomic>
#include <cwchar>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

using namespace devctl;

namespace {

std::mutex g_lock;
std::vector<std::wstring> g_log;
std::atomic<int> g_live{0};
std::atomic<int> g_uninit{0};
std::atomic<int> g_nextBatch{1};
std::wstring g_halvo;
std::wstring g_relayHost;
int g_relayPort = 0;
// Switches each device refuses before it takes one (TestDevCtrlRefuseSwitches).
std::map<std::wstring, int> g_refusedSwitches;
std::multiset<std::wstring> g_controlled; // the ids of the live controllers

void Log(std::wstring line)
{
    std::lock_guard guard(g_lock);
    g_log.push_back(std::move(line));
}

// The source a switch or its release carries: "<prefix><device>:<type>:<id>",
// or "<prefix><device>:null".
void LogSource(const std::wstring &prefix, const std::wstring &device, const SwitchParams *source)
{
    Log(prefix + device + L":" + (source ? std::to_wstring(source->sourceType) + L":" + source->sourceId : L"null"));
}

std::wstring Outputs(const MatrixSwitchMap &data)
{
    std::wstring s;
    for (const auto &[in, outs] : data) {
        s += std::to_wstring(in) + L"=";
        bool first = true;
        for (auto o : outs) {
            s += (first ? L"" : L",") + std::to_wstring(o);
            first = false;
        }
        s += L";";
    }
    return s;
}

[[maybe_unused]] std::wstring Items(const std::list<DEVICE_OPTION_VALUE> &items)
{
    std::wstring s;
    for (const auto &i : items)
        s += L":" + i.oid + L"=" + i.value;
    return s;
}

// The wall id of a processor KVM function's item (codes 0xC401 to 0xC410).
const std::wstring *SeatWallId(const KVM_DEVICE_COMMAND &c)
{
    if (!c.data)
        return nullptr;
    switch (c.code) {
    case 0xC401: return &static_cast<svc::KVMSEAT_WALL_AREA *>(c.data)->wallId;
    case 0xC403: return &static_cast<svc::KVMSEAT_C001 *>(c.data)->wallId;
    case 0xC404: return &static_cast<svc::KVMSEAT_C002 *>(c.data)->wallId;
    case 0xC406: return &static_cast<svc::KVMSEAT_C003 *>(c.data)->wallId;
    case 0xC408: return &static_cast<svc::KVMSEAT_C004 *>(c.data)->wallId;
    case 0xC40A: return &static_cast<svc::KVMSEAT_C007 *>(c.data)->wallId;
    case 0xC40B: return &static_cast<svc::KVMSEAT_C008 *>(c.data)->wallId;
    case 0xC40C: return &static_cast<svc::KVMSEAT_C009 *>(c.data)->wallId;
    case 0xC40E: return &static_cast<svc::KVMSEAT_C00A *>(c.data)->wallId;
    case 0xC410: return &static_cast<svc::KVMSEAT_C00B *>(c.data)->wallId;
    default: return nullptr;
    }
}

constexpr std::uint32_t kRefusedInput = 99;
// A release of input 98 meets a device without a release command, one of
// input 96 is refused; a batch holding a switch of input 97 fails when it
// ends (the device never got it).
constexpr std::uint32_t kNoReleaseInput = 98;
constexpr std::uint32_t kRefusedRelease = 96;
constexpr std::uint32_t kLostInBatchInput = 97;
std::set<BatchHandle> g_losingBatches;
// The controller of a device "each..." carries its batched switches out at
// the batch's end and answers for each (TakeBatchedResult): one of input 95
// is refused there with words, the others are done.
constexpr std::uint32_t kRefusedAtEndInput = 95;
std::map<BatchHandle, std::deque<std::pair<Result, std::wstring>>> g_batchOutcomes, g_endedOutcomes;

class TestController : public CDeviceController {
public:
    explicit TestController(const ResourceRef &device)
    {
        ++g_live;
        Update(device);
    }
    ~TestController() override
    {
        --g_live;
        {
            std::lock_guard guard(g_lock);
            if (auto it = g_controlled.find(m_id); it != g_controlled.end())
                g_controlled.erase(it);
        }
        Log(L"Destroy:" + m_id);
    }
    const std::wstring &GetModel() override { return m_model; }
    Result Update(const ResourceRef &device) override
    {
        if (!device)
            return kOk;
        {
            std::lock_guard guard(g_lock);
            if (auto it = g_controlled.find(m_id); it != g_controlled.end())
                g_controlled.erase(it);
            g_controlled.insert(device->oid);
        }
        m_id = device->oid;
        if (auto *d = dynamic_cast<const BASE_DEVICE_RESOURCE *>(device.get()))
            m_model = d->model;
        Log(L"Update:" + m_id);
        return kOk;
    }
    Result DeviceOp2(void *) override { return kOk; }
    Result DeviceOp3(void *) override { return kOk; }
    Result Switch(BatchHandle batch, const MatrixSwitchMap &data, const void *params, std::uint32_t *outValue,
                  std::intptr_t) override
    {
        Log(L"Switch:" + m_id + L":" + std::to_wstring(batch) + L":" + Outputs(data));
        LogSource(L"SwitchSource:", m_id, static_cast<const SwitchParams *>(params));
        if (outValue)
            *outValue = static_cast<std::uint32_t>(100 * data.size());
        if (batch && data.count(kLostInBatchInput)) {
            std::lock_guard guard(g_lock);
            g_losingBatches.insert(batch);
        }
        if (batch && m_id.rfind(L"each", 0) == 0) {
            std::lock_guard guard(g_lock);
            g_batchOutcomes[batch].push_back(data.count(kRefusedAtEndInput)
                                                 ? std::pair{MakeResult(0x1006), std::wstring(L"input 95 was not taken")}
                                                 : std::pair{kOk, std::wstring()});
            return kOk;
        }
        {
            // A device not ready yet refuses the switches it was told to.
            std::lock_guard guard(g_lock);
            if (auto it = g_refusedSwitches.find(m_id); it != g_refusedSwitches.end() && it->second > 0) {
                --it->second;
                return MakeResult(0x1004);
            }
        }
        // Input 99 is one the device refuses.
        return data.count(kRefusedInput) ? MakeResult(0x1012) : kOk;
    }
    Result Control(BatchHandle batch, const void *data, std::intptr_t value, std::intptr_t extra) override
    {
        Log(L"Control:" + m_id + L":" + std::to_wstring(batch) + L":" + std::to_wstring(value));
        if (value == 0)
            LogSource(L"ReleaseSource:", m_id, reinterpret_cast<const SwitchParams *>(extra));
        const auto *map = value == 0 ? static_cast<const MatrixSwitchMap *>(data) : nullptr;
        if (map && map->count(kRefusedRelease))
            return MakeResult(0x1006);
        if (map && map->count(kNoReleaseInput))
            return kNoReleaseCommand;
        return kOk;
    }
    Result DeviceOp6(void *) override { return kOk; }
    Result DeviceOp7(void *) override { return kOk; }
    Result GetChannelParamXmlUi(const std::wstring &, int, const std::wstring &, std::wstring &) override
    {
        return kOk;
    }
    Result GetChannelParam(const std::wstring &, int, std::wstring &) override { return kOk; }
    Result SetChannelParam(const std::wstring &, const std::wstring &) override { return kOk; }
    bool IsSupportModel(const std::wstring &model) override { return model == m_model; }
    BatchHandle BeginBatch() override
    {
        const BatchHandle h = static_cast<BatchHandle>(g_nextBatch++);
        Log(L"Begin:" + m_id + L":" + std::to_wstring(h));
        return h;
    }
    Result EndBatch(BatchHandle batch) override
    {
        Log(L"End:" + m_id + L":" + std::to_wstring(batch));
        std::lock_guard guard(g_lock);
        if (auto it = g_batchOutcomes.find(batch); it != g_batchOutcomes.end()) {
            g_endedOutcomes[batch] = std::move(it->second);
            g_batchOutcomes.erase(it);
        }
        return g_losingBatches.erase(batch) ? MakeResult(0x1010) : kOk;
    }
    bool TakeBatchedResult(BatchHandle batch, Result &result, std::wstring &reason) override
    {
        std::lock_guard guard(g_lock);
        auto it = g_endedOutcomes.find(batch);
        if (it == g_endedOutcomes.end() || it->second.empty())
            return false;
        std::tie(result, reason) = std::move(it->second.front());
        it->second.pop_front();
        return true;
    }
    // Device "throw" throws, as a broken plug-in may; "refuse" refuses.
    Result EnumDeviceOption(const std::wstring &deviceId, std::wstring &answer) override
    {
        if (deviceId == L"throw")
            throw std::runtime_error("broken plug-in");
        answer = L"options of " + deviceId;
        return deviceId == L"refuse" ? MakeResult(0x1012) : kOk;
    }
    // The controller of a device "refuse<hex>" refuses every resource
    // notification with that status ("refuse1006": {0x1006}).
    Result OnResourceAdded(const TVK_RESOURCE_LIST &records) override
    {
        Log(L"Added:" + m_id + L":" + std::to_wstring(records.size()));
        return NotificationAnswer();
    }
    Result OnResourceModified(const TVK_RESOURCE_LIST &records) override
    {
        Log(L"Modified:" + m_id + L":" + std::to_wstring(records.size()));
        return NotificationAnswer();
    }
    Result OnResourceDeleted(const TVK_RESOURCE_LIST &records) override
    {
        Log(L"Deleted:" + m_id + L":" + std::to_wstring(records.size()));
        return NotificationAnswer();
    }
    Result NotificationAnswer() const
    {
        const std::wstring prefix = L"refuse";
        if (m_id.size() <= prefix.size() || m_id.compare(0, prefix.size(), prefix) != 0)
            return kOk;
        return MakeResult(static_cast<std::uint32_t>(std::wcstoul(m_id.c_str() + prefix.size(), nullptr, 16)));
    }
    // What a KVM query of a device whose id ends in ".refuse<hex status>"
    // answers: the box behind it refused (the status), found nothing. One
    // whose id ends in ".silent<ms>" waits that long for a box that never
    // answers, then answers as a driver's time-out does (0x1006).
    Result KvmQueryRefusal() const
    {
        if (const auto at = m_id.rfind(L".silent"); at != std::wstring::npos) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::wcstoul(m_id.c_str() + at + 7, nullptr, 10)));
            return MakeResult(0x1006);
        }
        const auto at = m_id.rfind(L".refuse");
        if (at == std::wstring::npos)
            return kOk;
        return MakeResult(static_cast<std::uint32_t>(std::wcstoul(m_id.c_str() + at + 7, nullptr, 16)));
    }
    // KVM box texts: a function code ("GetCode") and a version.
    Result ExecCommand(const std::wstring &, int, KVM_DEVICE_COMMAND &in, KVM_DEVICE_COMMAND &out) override
    {
        Log(L"ExecCommand:" + m_id + L":" + std::to_wstring(in.code));
        if (in.code == 0xD001)
            if (const Result refused = KvmQueryRefusal(); refused != kOk)
                return refused;
        if (in.code == 0xD001 && out.data) {
            // One box found behind this device, hosted by it.
            auto box = std::make_shared<KVMBOX_DEVICE>();
            box->type = 0x1010; // a KVM box
            box->oid = L"RT_KVMBOX.found";
            box->name = L"found";
            box->kvmID = 77; // KVM numbers are unique among the stored boxes
            box->extradata[L"KVMParentType"] = L"RT_MATRIX";
            box->extradata[L"KVMParentID"] = m_id;
            static_cast<std::list<std::shared_ptr<TVK_RESOURCE>> *>(out.data)->push_back(box);
        }
        if (in.code == 0xD000 && out.data)
            static_cast<KVMBOX_DEVICE *>(out.data)->model = L"FromHost";
        if ((in.code == 0xD004 || in.code == 0xD006) && out.data)
            *static_cast<std::wstring *>(out.data) = in.code == 0xD004 ? L"1@C0DE" : L"V1.2";
        return kOk;
    }
    Result KvmCommand(KVM_DEVICE_COMMAND &command) override
    {
        // A processor's KVM function: the wall id it got answers for it, so
        // a test sees through the master's answer which processor spoke
        // last and with which id ("fail..." fails).
        if (const std::wstring *wall = SeatWallId(command)) {
            Log(L"KvmSeat:" + m_id + L":" + std::to_wstring(command.code) + L":" + *wall);
            return wall->rfind(L"fail", 0) == 0 ? MakeResult(0x1012) : kOk;
        }
        Log(L"KvmCommand:" + m_id + L":" + std::to_wstring(command.code));
        // A new matrix script: taken as the notifications are ("refuse<hex>"
        // refuses it), and a device "throw..." throws, as a broken plug-in may.
        if (command.code == 0x9003) {
            if (m_id.rfind(L"throw", 0) == 0)
                throw std::runtime_error("script");
            return NotificationAnswer();
        }
        return kOk;
    }
    // Each asked name answers "<in|out>:<channel>:<name>"; a channel named
    // "throw" throws, as a broken plug-in may.
    Result GetInputParam(const std::wstring &channel, const std::wstring &channelType,
                         const std::list<std::wstring> &names, std::list<DEVICE_OPTION_VALUE> &items) override
    {
        return ReadParams(L"in", channel, channelType, names, items);
    }
    Result GetOutputParam(const std::wstring &channel, const std::wstring &channelType,
                          const std::list<std::wstring> &names, std::list<DEVICE_OPTION_VALUE> &items) override
    {
        return ReadParams(L"out", channel, channelType, names, items);
    }
    Result ReadParams(const std::wstring &side, const std::wstring &channel, const std::wstring &channelType,
                      const std::list<std::wstring> &names, std::list<DEVICE_OPTION_VALUE> &items)
    {
        Log(L"Get" + side + L"Param:" + m_id + L":" + channel + L":" + channelType);
        for (const auto &name : names) {
            if (channel == L"throw" && items.size() == 1)
                throw std::runtime_error("broken plug-in");
            DEVICE_OPTION_VALUE v;
            v.oid = name;
            v.value = side + L":" + channel + L":" + name;
            items.push_back(v);
        }
        return kOk;
    }
#ifndef DEVCTL_BARE
    // A bare build keeps the interface's defaults for channel parameters,
    // the central-control interface and conference sessions.
    Result SetInputParam(const std::wstring &channelDevId, const std::wstring &channel,
                         const std::wstring &channelType, const std::list<DEVICE_OPTION_VALUE> &items) override
    {
        Log(L"SetInputParam:" + m_id + L":" + channelDevId + L":" + channel + L":" + channelType + Items(items));
        return channel == L"refuse" ? MakeResult(0x1012) : kOk;
    }
    Result SetOutputParam(const std::wstring &channel, const std::wstring &channelType,
                          const std::list<DEVICE_OPTION_VALUE> &items) override
    {
        Log(L"SetOutputParam:" + m_id + L":" + channel + L":" + channelType + Items(items));
        return channel == L"refuse" ? MakeResult(0x1006) : kOk;
    }
    Result RequestCenterCtrlInterface(const std::wstring &deviceId) override
    {
        Log(L"CenterCtrl:" + m_id + L":" + deviceId);
        return kOk;
    }
    Result SetVideoId(VideoIdRecord r) override
    {
        std::wstring line = L"SetVideoId:" + m_id + L":" + r.sessionId;
        for (auto &[k, v] : r.signals)
            line += L":" + k + L"=" + v;
        Log(line);
        return kOk;
    }
    Result CreateSession(SessionRecord s) override
    {
        Log(L"CreateSession:" + m_id + L":" + s.sessionId);
        return kOk;
    }
    Result DestroySession(SessionEndRecord s) override
    {
        Log(L"DestroySession:" + m_id + L":" + s.sessionId);
        return kOk;
    }
#endif
#ifdef DEVCTL_NERK
    void GetNerkResource(std::shared_ptr<TVK_RESOURCE> &out) override
    {
        auto node = std::make_shared<NERK_RESOURCE>();
        node->type = 0x100D; // RT_NERK
        node->oid = L"RT_NERK.of-" + m_id;
        node->name = L"node of " + m_id;
        node->model = m_model;
        out = std::move(node);
    }
#endif
#ifdef DEVCTL_SOIP
    void CollectSoipClients(std::list<std::wstring> &names) override { names.push_back(L"7"); }
    bool FindSoipPort(const std::wstring &portId, const std::wstring &, std::wstring &host, int &port) override
    {
        if (portId == L"7" || portId == L"6")
            return true;
        if (portId == L"9") {
            std::lock_guard guard(g_lock);
            host = g_relayHost;
            port = g_relayPort;
            return true;
        }
        return false;
    }
    bool SoipSendBatch(const std::wstring &portId, const std::wstring &setting, int flag,
                       const ByteBatch &batch) override
    {
        std::wstring line = L"SoipBatch:" + portId + L":" + setting + L":" + std::to_wstring(flag) + L":";
        for (const auto &bytes : batch)
            line += std::wstring(bytes.begin(), bytes.end()) + L"|";
        Log(line);
        return portId != L"6"; // port 6: the relay refuses what it is given
    }
    bool SoipSend(const std::wstring &portId, const std::wstring &setting, const std::uint8_t *bytes,
                  std::size_t count) override
    {
        Log(L"SoipSend:" + portId + L":" + setting + L":" + std::wstring(bytes, bytes + count));
        return portId != L"6"; // port 6: the relay refuses what it is given

    }
#endif

private:
    std::wstring m_id;
    std::wstring m_model;
};

} // namespace

PLEXA_EXTERN_C void DllSetHAlvo(const std::wstring &host, int port)
{
    std::lock_guard guard(g_lock);
    g_halvo = host + L":" + std::to_wstring(port);
}

PLEXA_EXTERN_C const wchar_t *DllGetDeviceModel() { return DEVCTL_MODELS; }

#ifndef DEVCTL_NO_CREATE
PLEXA_EXTERN_C CDeviceController *DllCreateController(const ResourceRef &device)
{
    try {
        if (device && device->name == L"refuse")
            return nullptr;
        return new TestController(device);
    } catch (...) {
        return nullptr;
    }
}
#endif

PLEXA_EXTERN_C bool InitDevCtrlDll(int)
{
#ifdef DEVCTL_INIT_FAILS
    return false;
#else
    return true;
#endif
}

PLEXA_EXTERN_C void UninitDevCtrlDll() { ++g_uninit; }

#ifdef DEVCTL_ONLINE
// The master's list of online states (std::list<DEVICE_ONLINESTATUS>): the
// devices this library controls are online, the others keep their state. A
// list naming "throw" makes it throw, as a broken plug-in may.
PLEXA_EXTERN_C void DllGetDeviceOnlineStatus(void *items)
{
    if (!items)
        return;
    std::lock_guard guard(g_lock);
    for (auto &item : *static_cast<std::list<DEVICE_ONLINESTATUS> *>(items)) {
        if (item.oid == L"throw")
            throw std::runtime_error("broken plug-in");
        if (g_controlled.count(item.oid))
            item.status = 1;
    }
}
#endif

PLEXA_EXTERN_C void DllEnumDeviceModel(EnumModelCallback callback, void *context)
{
    if (callback)
        callback(context, 0x1001, DEVCTL_MODELS);
}

// ---- test access ----------------------------------------------------------------

PLEXA_EXTERN_C void TestDevCtrlLog(std::vector<std::wstring> *out)
{
    std::lock_guard guard(g_lock);
    *out = g_log;
}

PLEXA_EXTERN_C void TestDevCtrlReset()
{
    std::lock_guard guard(g_lock);
    g_log.clear();
}

// The device refuses its next `count` switches ({0x1004}), then takes them.
PLEXA_EXTERN_C void TestDevCtrlRefuseSwitches(const std::wstring &device, int count)
{
    std::lock_guard guard(g_lock);
    g_refusedSwitches[device] = count;
}

PLEXA_EXTERN_C int TestDevCtrlLive() { return g_live; }
PLEXA_EXTERN_C int TestDevCtrlUninits() { return g_uninit; }

PLEXA_EXTERN_C void TestDevCtrlHalvo(std::wstring *out)
{
    std::lock_guard guard(g_lock);
    *out = g_halvo;
}

PLEXA_EXTERN_C void TestDevCtrlSetRelay(const std::wstring &host, int port)
{
    std::lock_guard guard(g_lock);
    g_relayHost = host;
    g_relayPort = port;
}
