// The device-controller manager (see device_controller_mgr.h).
#include "device_controller_mgr.h"

#include "bilx_controller.h"
#include "service_files.h"
#include "service_log.h"
#include "text_p.h"
#include "transports.h"

#include "alarm_event.h"
#include "sys_opt_mgr.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/CtrlString.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <plexa_os/Log.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <set>
#include <shared_mutex>
#include <vector>

namespace qsv {

namespace {

constexpr TVKRESULT kOk = devctl::kOk;
// The command that hands a stored matrix script (a std::wstring) to a controller.
constexpr std::uint16_t kMatrixScriptCommand = 0x9003;
// A controller that threw on a command: it did not take it (the log says why).
constexpr TVKRESULT kControllerFailed = MakeMasterResult(0xFFFFFFFFu);

// The batches a thread opened with BeginBatch and not yet ended, innermost last.
thread_local std::vector<CtrlBatch *> t_batches;

// A plug-in call's answer; a plug-in that throws has done nothing the
// caller can count on, and answers as a missing controller does.
template <typename Call> TVKRESULT Guarded(Call &&call)
{
    try {
        return call();
    } catch (...) {
        return devctl::kNoController;
    }
}

// The words a controller gave for the operation it just refused on this
// thread (a GB28181 decoder's service refusal, say), for the step's record.
std::wstring ReasonOf(const ControllerPtr &c, TVKRESULT r)
{
    if (!c || !ResultFailed(r))
        return {};
    try {
        return c->TakeFailureReason();
    } catch (...) {
        return {};
    }
}

// A resource notification has no one to answer: the log says that a
// controller did not take the change.
void LogRefusedNotification(const char *what, TVKRESULT r)
{
    if (!ResultFailed(r))
        return;
    char code[32];
    std::snprintf(code, sizeof code, "0x%llx", static_cast<unsigned long long>(r));
    plexa::os::Log(plexa::os::LogLevel::Warning,
                   std::string("a device controller refused the signals ") + what + ": " + code);
}

std::wstring ModelOf(const TVK_RESOURCE &record)
{
    if (record.type == RT_SIGNAL) {
        if (auto *s = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(&record))
            return s->model;
        return {};
    }
    if (auto *d = dynamic_cast<const BASE_DEVICE_RESOURCE *>(&record))
        return d->model;
    return {};
}

bool HasModelBase(const TVK_RESOURCE &record)
{
    if (record.type == RT_SIGNAL)
        return dynamic_cast<const BASE_SIGNAL_RESOURCE *>(&record) != nullptr;
    return dynamic_cast<const BASE_DEVICE_RESOURCE *>(&record) != nullptr;
}

// The Noxa3 processors (but the BILX, the 300i and the Noxa5000 models) get
// the master's own BILX controller.
bool IsBilxFamily(const std::wstring &model)
{
    return !EqualsNoCase(model, MORAVIK_NOXA3300BILX_MODEL) && !IsNoxa5000(model.c_str()) &&
           __StrIStrW(model.c_str(), MORAVIK_NOXA3_MODEL.c_str()) != nullptr &&
           !EqualsNoCase(model, MORAVIK_NOXA300I_MODEL);
}

template <class T> TVK_RESOURCE_PTR CopyAs(const TVK_RESOURCE &record)
{
    if (auto *r = dynamic_cast<const T *>(&record); r && typeid(*r) == typeid(T))
        return std::make_shared<T>(*r);
    return nullptr;
}

std::wstring HalvoOption()
{
    std::list<DEVICE_OPTION_VALUE> values;
    std::list<OpStatTree> results;
    CSysOptMgr::GetInstance().GetSysOptValue({L"HALVO"}, values, results);
    return values.empty() || values.front().value.empty() ? L"HAlvo://127.0.0.1:5962" : values.front().value;
}

void DefaultWarn(const std::wstring &deviceId, std::shared_ptr<STU_WARN_INFO> record)
{
    if (WarnReportFn fn = WarnReportSlot().load())
        fn(&deviceId, std::move(record));
}

} // namespace

// ---- plug-in records ---------------------------------------------------------------

void CDeviceControllerMgr::DevCtrlPlugin::Uninit()
{
    std::call_once(uninitOnce, [this] {
        if (UninitDevCtrlDll) {
            try {
                UninitDevCtrlDll();
            } catch (...) {}
        }
        UninitDevCtrlDll = nullptr;
    });
}

// A record dropped before Stop (a default plug-in replaced by a later one)
// is uninitialised before its library closes with `module`.
CDeviceControllerMgr::DevCtrlPlugin::~DevCtrlPlugin() { Uninit(); }

// ---- construction ------------------------------------------------------------------

CDeviceControllerMgr &CDeviceControllerMgr::GetInstance()
{
    static CDeviceControllerMgr instance([] {
        Hooks h;
        h.resources = &CTVKResourceMgr::GetInstance();
        return h;
    }());
    return instance;
}

CDeviceControllerMgr::CDeviceControllerMgr(Hooks hooks) : m_hooks(std::move(hooks))
{
    if (!m_hooks.lookup && m_hooks.resources) {
        CTVKResourceMgr *rm = m_hooks.resources;
        m_hooks.lookup = [rm](int type, const std::wstring &id) { return rm->GetResource(type, id); };
    }
    if (!m_hooks.pingTimedOut)
        m_hooks.pingTimedOut = [](const std::string &host, int ms) { return PingTimeout(host.c_str(), ms); };
    if (!m_hooks.warn)
        m_hooks.warn = DefaultWarn;
    if (!m_hooks.halvo)
        m_hooks.halvo = HalvoOption;
    m_builtin = std::make_shared<DevCtrlPlugin>();
    m_builtin->DllCreateController = devctl::CreateErrorController;
    m_fallback = std::make_shared<devctl::CErrorController>();
}

CDeviceControllerMgr::~CDeviceControllerMgr() { Stop(); }

// ---- start and stop ----------------------------------------------------------------

TVKRESULT CDeviceControllerMgr::Start()
{
    if (TVKRESULT r = InjectedStartResult(4); ResultFailed(r))
        return r;
    LoadPlugins();
    RegisterNotifications();
    {
        std::lock_guard guard(m_stopLock);
        m_stopping = false;
    }
    if (!m_alive.joinable())
        m_alive = std::thread([this] { AliveLoop(); });
    return kOk;
}

TVKRESULT CDeviceControllerMgr::Stop()
{
    {
        std::lock_guard guard(m_stopLock);
        m_stopping = true;
    }
    m_stopCv.notify_all();
    if (m_alive.joinable())
        m_alive.join();
    {
        std::unique_lock guard(m_monitorLock);
        m_monitored.clear();
    }
    std::map<std::wstring, ControllerPtr> controllers;
    {
        std::unique_lock guard(m_ctrlLock);
        controllers.swap(m_controllers);
        m_listening.clear();
        m_conferenceId.clear();
    }
    controllers.clear(); // the controllers go before their plug-ins are uninitialised
    if (m_default)
        m_default->Uninit();
    for (auto &[model, plugin] : m_models)
        plugin->Uninit();
    m_default.reset();
    m_models.clear();
    return kOk;
}

void CDeviceControllerMgr::LoadPlugins()
{
    const CCtrlString halvo(m_hooks.halvo());
    std::wstring host;
    halvo.GetHostName(host);
    if (host.empty())
        host = L"127.0.0.1";
    const int port = static_cast<int>(halvo.GetPort(5962));

    const std::filesystem::path dir =
        m_hooks.pluginDir.empty() ? std::filesystem::path(ToUtf8(ServiceDir())) / "DevCtrlPlugins" : m_hooks.pluginDir;
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.path().extension() == ".so")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());

    for (const auto &file : files) {
        auto loaded = plexa::os::LoadCheckedLibrary(
            file, {"DllSetHAlvo", "DllGetDeviceModel", "DllCreateController", "InitDevCtrlDll", "UninitDevCtrlDll"});
        if (!loaded.library)
            continue; // the loader logged why
        auto plugin = std::make_shared<DevCtrlPlugin>();
        plugin->module = std::move(loaded.library);
        const auto &lib = *plugin->module;
        auto setHalvo = lib.Function<devctl::DllSetHAlvoFn>("DllSetHAlvo");
        auto getModel = lib.Function<devctl::DllGetDeviceModelFn>("DllGetDeviceModel");
        plugin->DllCreateController = lib.Function<devctl::DllCreateControllerFn>("DllCreateController");
        plugin->DllSetDevWarnAndEventCallback =
            lib.Function<devctl::DllSetDevWarnAndEventCallbackFn>("DllSetDevWarnAndEventCallback");
        plugin->DllGetDeviceOnlineStatus = lib.Function<devctl::DllGetDeviceOnlineStatusFn>("DllGetDeviceOnlineStatus");
        auto init = lib.Function<devctl::InitDevCtrlDllFn>("InitDevCtrlDll");
        plugin->UninitDevCtrlDll = lib.Function<devctl::UninitDevCtrlDllFn>("UninitDevCtrlDll");
        plugin->DllEnumDeviceModel = lib.Function<devctl::DllEnumDeviceModelFn>("DllEnumDeviceModel");

        std::wstring models;
        bool ready = false;
        try {
            if (plugin->DllSetDevWarnAndEventCallback)
                plugin->DllSetDevWarnAndEventCallback(static_cast<void *>(&EventReportSlot()),
                                                      static_cast<void *>(&WarnReportSlot()));
            setHalvo(host, port);
            ready = init(0);
            if (ready) {
                const wchar_t *text = getModel();
                models = text ? text : L"";
            }
        } catch (...) {
            ready = false;
        }
        const std::string name = file.filename().string();
        if (!ready || models.empty()) {
            // Through the loader's sink, beside its refusals of the same folder.
            plexa::os::Log(plexa::os::LogLevel::Warning,
                           "device-control plug-in " + file.string() +
                               (ready ? " refused: no device model" : " refused: InitDevCtrlDll answered false"));
            plugin->Uninit();
            continue; // the record frees the library
        }
        if (EqualsNoCase(models, L"default")) {
            m_default = plugin;
        } else {
            std::size_t start = 0;
            while (start <= models.size()) {
                const std::size_t slash = std::min(models.find(L'/', start), models.size());
                std::wstring piece = models.substr(start, slash - start);
                if (!piece.empty()) {
                    // A later plug-in takes a model over, whatever its case.
                    for (auto it = m_models.begin(); it != m_models.end();)
                        it = EqualsNoCase(it->first, piece) ? m_models.erase(it) : std::next(it);
                    m_models[piece] = plugin;
                }
                start = slash + 1;
            }
        }
        ServiceLog(LogLevel::Info, "CDeviceControllerMgr::LoadPlugins", name + " loaded: " + ToUtf8(models));
    }
}

void CDeviceControllerMgr::RegisterNotifications()
{
    if (m_registered || !m_hooks.resources)
        return;
    m_registered = true;
    auto &rm = *m_hooks.resources;
    auto add = [&](DelegateKind kind, int type, void (CDeviceControllerMgr::*fn)(const TVK_RESOURCE_LIST &)) {
        rm.AddResourceDelegate(kind, type, std::make_unique<RESOURCEDELEGATE<CDeviceControllerMgr>>(this, fn));
    };
    for (int type : {RT_MATRIX, RT_CREATOR, RT_DVS, RT_PROCESSOR}) {
        add(DelegateKind::Added, type, &CDeviceControllerMgr::OnDevicesChanged);
        add(DelegateKind::Modified, type, &CDeviceControllerMgr::OnDevicesChanged);
        add(DelegateKind::Updated, type, &CDeviceControllerMgr::OnDevicesChanged);
        add(DelegateKind::Deleted, type, &CDeviceControllerMgr::OnDevicesDeleted);
    }
    add(DelegateKind::Added, RT_SIGNAL, &CDeviceControllerMgr::OnSignalsAdded);
    add(DelegateKind::Modified, RT_SIGNAL, &CDeviceControllerMgr::OnSignalsModified);
    add(DelegateKind::Updated, RT_SIGNAL, &CDeviceControllerMgr::OnSignalsModified);
    add(DelegateKind::Deleted, RT_SIGNAL, &CDeviceControllerMgr::OnSignalsDeleted);

    rm.SetDeviceStatusQuery([this](std::list<DEVICE_ONLINESTATUS> &items) { return QueryOnlineStatus(&items); });
    rm.SetNeedInitModelQuery([this](std::list<std::wstring> &models) {
        EnumNeedInitModels(models);
        return kOk;
    });
    rm.SetMatrixScriptSink(
        [this](const std::wstring &model, const std::wstring &script) { return TakeMatrixScript(model, script); });
}

TVKRESULT CDeviceControllerMgr::TakeMatrixScript(const std::wstring &model, const std::wstring &script)
{
    std::vector<ControllerPtr> targets;
    {
        std::shared_lock guard(m_ctrlLock);
        for (auto &[id, c] : m_controllers)
            if (c && EqualsNoCase(c->GetModel(), model))
                targets.push_back(c);
    }
    TVKRESULT answer = kOk;
    for (auto &c : targets) {
        std::wstring text = script;
        devctl::KVM_DEVICE_COMMAND command{kMatrixScriptCommand, &text};
        devctl::Result r = kOk;
        try {
            r = c->KvmCommand(command);
        } catch (const std::exception &e) {
            ServiceLog(LogLevel::Warn, "MatrixScript", std::string("a controller failed on the new script: ") + e.what());
            r = kControllerFailed;
        } catch (...) {
            ServiceLog(LogLevel::Warn, "MatrixScript", "a controller failed on the new script");
            r = kControllerFailed;
        }
        // A controller without the script command runs no script: the stored
        // text changes nothing it does, and nothing is lost.
        if (r != devctl::kNoController)
            KeepFirstFailure(answer, r);
    }
    return answer;
}

// ---- controllers -------------------------------------------------------------------

CDeviceControllerMgr::PluginPtr CDeviceControllerMgr::PluginForModel(const std::wstring &model) const
{
    for (const auto &[key, plugin] : m_models)
        if (EqualsNoCase(key, model))
            return plugin;
    return nullptr;
}

ControllerPtr CDeviceControllerMgr::CreateWith(const PluginPtr &plugin, const TVK_RESOURCE_PTR &record)
{
    devctl::CDeviceController *raw = nullptr;
    try {
        raw = plugin->DllCreateController(record);
    } catch (...) {
        raw = nullptr;
    }
    if (!raw)
        return nullptr;
    // The deleter holds the plug-in record, so its library outlives the object.
    return ControllerPtr(raw, [plugin](devctl::CDeviceController *c) { delete c; });
}

ControllerPtr CDeviceControllerMgr::GetController(const std::wstring &deviceId)
{
    std::shared_lock guard(m_ctrlLock);
    auto it = m_controllers.find(deviceId);
    if (it == m_controllers.end() || !it->second)
        return m_fallback;
    return it->second;
}

ControllerPtr CDeviceControllerMgr::GetOrCreateController(const std::wstring &deviceId, int type)
{
    {
        std::shared_lock guard(m_ctrlLock);
        if (auto it = m_controllers.find(deviceId); it != m_controllers.end())
            return it->second;
    }
    TVK_RESOURCE_PTR record = m_hooks.lookup ? m_hooks.lookup(type, deviceId) : nullptr;
    if (!record || !HasModelBase(*record))
        return nullptr;
    PluginPtr plugin = PluginForModel(ModelOf(*record));
    if (!plugin)
        return nullptr;
    ControllerPtr made = CreateWith(plugin, record);
    if (!made)
        return nullptr;
    std::unique_lock guard(m_ctrlLock);
    auto [it, inserted] = m_controllers.emplace(deviceId, made);
    if (inserted)
        NoteSlotLocked(deviceId);
    return inserted ? made : it->second; // another thread made one meanwhile
}

void CDeviceControllerMgr::NoteSlotLocked(const std::wstring &deviceId)
{
    const auto it = m_controllers.find(deviceId);
    if (it != m_controllers.end() && it->second &&
        dynamic_cast<devctl::CErrorController *>(it->second.get()) == nullptr)
        m_listening[deviceId] = it->second;
    else
        m_listening.erase(deviceId);
}

TVKRESULT CDeviceControllerMgr::NotifyControllers(const std::function<TVKRESULT(devctl::CDeviceController &)> &fn)
{
    TVKRESULT first = kOk;
    std::shared_lock guard(m_ctrlLock);
    for (auto &[id, c] : m_listening)
        KeepFirstFailure(first, Guarded([&, &c = c] { return fn(*c); }));
    return first;
}

TVKRESULT CDeviceControllerMgr::ForEachController(const std::wstring &deviceId,
                                                  const std::function<TVKRESULT(devctl::CDeviceController &)> &fn)
{
    if (!deviceId.empty()) {
        ControllerPtr c = GetController(deviceId);
        if (!c)
            return devctl::kNoController;
        return Guarded([&] { return fn(*c); });
    }
    // Every controller hears of it; a refusal of one is the answer.
    TVKRESULT first = kOk;
    std::shared_lock guard(m_ctrlLock);
    for (auto &[id, c] : m_controllers)
        if (c)
            KeepFirstFailure(first, Guarded([&, &c = c] { return fn(*c); }));
    return first;
}

bool CDeviceControllerMgr::FindController(const std::wstring &portId, const std::wstring &setting, std::wstring &host,
                                          int &port, ControllerPtr &out)
{
    std::shared_lock guard(m_ctrlLock);
    for (auto &[id, c] : m_controllers) {
        if (!c)
            continue;
        try {
            if (c->FindSoipPort(portId, setting, host, port)) {
                out = c;
                return true;
            }
        } catch (...) {}
    }
    return false;
}

void CDeviceControllerMgr::CollectSoipClients(std::list<std::wstring> &names)
{
    std::shared_lock guard(m_ctrlLock);
    for (auto &[id, c] : m_controllers) {
        if (!c)
            continue;
        std::list<std::wstring> own;
        try {
            c->CollectSoipClients(own);
        } catch (...) {}
        for (auto &n : own)
            names.push_back(SOIP_PREFIX + n);
    }
}

TVKRESULT CDeviceControllerMgr::AddControllerResources(int type, TVK_RESOURCE_LIST &out)
{
    if (type != RT_NERK)
        return kOk;
    std::shared_lock guard(m_ctrlLock);
    for (auto &[id, c] : m_controllers) {
        if (!c)
            continue;
        std::shared_ptr<TVK_RESOURCE> r;
        try {
            c->GetNerkResource(r);
        } catch (...) {}
        if (r && r->type == RT_NERK)
            out.push_back(std::move(r));
    }
    return kOk;
}

TVKRESULT CDeviceControllerMgr::EnumDeviceOptions(const std::wstring &deviceId, int type, std::wstring &answer)
{
    ControllerPtr c = GetOrCreateController(deviceId, type);
    if (!c)
        return devctl::kNoController;
    try {
        return c->EnumDeviceOption(deviceId, answer);
    } catch (...) {
        return devctl::kNoController;
    }
}

namespace {
struct ModelCollect {
    int type;
    std::list<std::wstring> *models;
};
void CollectModel(void *context, int type, const wchar_t *model)
{
    auto *c = static_cast<ModelCollect *>(context);
    if (c && model && type == c->type)
        c->models->push_back(model);
}
} // namespace

void CDeviceControllerMgr::EnumDeviceModel(int type, std::list<std::wstring> &models)
{
    ModelCollect collect{type, &models};
    auto ask = [&](const PluginPtr &p) {
        if (p && p->DllEnumDeviceModel) {
            try {
                p->DllEnumDeviceModel(CollectModel, &collect);
            } catch (...) {}
        }
    };
    ask(m_default);
    for (const auto &[model, plugin] : m_models)
        ask(plugin);
}

namespace {
void CollectAnyModel(void *context, int, const wchar_t *model)
{
    auto *models = static_cast<std::list<std::wstring> *>(context);
    if (!models || !model || !*model)
        return;
    for (const auto &m : *models)
        if (EqualsNoCase(m, model))
            return;
    models->push_back(model);
}
} // namespace

void CDeviceControllerMgr::EnumNeedInitModels(std::list<std::wstring> &models)
{
    // Each plug-in is asked once, whatever number of models it serves.
    std::set<const DevCtrlPlugin *> asked;
    auto ask = [&](const PluginPtr &p) {
        if (!p || !p->DllEnumDeviceModel || !asked.insert(p.get()).second)
            return;
        try {
            p->DllEnumDeviceModel(CollectAnyModel, &models);
        } catch (...) {}
    };
    ask(m_default);
    for (const auto &[model, plugin] : m_models)
        ask(plugin);
}

TVKRESULT CDeviceControllerMgr::SetDeviceChannelParams(const std::list<NERK_DEVICE_CHANNEL_PARAM> &devices)
{
    // Every entry is tried; the first failure is the answer, so a channel
    // that kept its old parameters is never reported as set.
    TVKRESULT first = kOk;
    auto note = [&first](TVKRESULT r) { KeepFirstFailure(first, r); };
    for (const auto &device : devices) {
        if (device.params.empty())
            continue;
        ControllerPtr c = GetOrCreateController(device.deviceid, device.type);
        if (!c) {
            note(devctl::kNoController);
            continue;
        }
        for (const auto &entry : device.params) {
            try {
                if (entry.isInput)
                    note(c->SetInputParam(entry.channelDevID, entry.channel, entry.channelType, entry.value));
                else
                    note(c->SetOutputParam(entry.channel, entry.channelType, entry.value));
            } catch (...) {
                note(devctl::kNoController);
            }
        }
    }
    return first;
}

TVKRESULT CDeviceControllerMgr::QueryOnlineStatus(void *items)
{
    // The plug-ins' query answers nothing; one that throws has left the
    // states of its devices unknown, and the first such failure is the answer.
    TVKRESULT first = kOk;
    for (const auto &[model, plugin] : m_models) {
        if (plugin->DllGetDeviceOnlineStatus)
            KeepFirstFailure(first, Guarded([&, &plugin = plugin] {
                                 plugin->DllGetDeviceOnlineStatus(items);
                                 return kOk;
                             }));
    }
    return first;
}

// ---- batches -----------------------------------------------------------------------

CtrlBatch *CDeviceControllerMgr::BeginBatch()
{
    auto *batch = new CtrlBatch();
    t_batches.push_back(batch);
    return batch;
}

devctl::BatchHandle CDeviceControllerMgr::GetBatchHandle(CtrlBatch *batch, const ControllerPtr &controller)
{
    if (!batch || !controller)
        return 0;
    auto it = batch->handles.find(controller.get());
    if (it != batch->handles.end())
        return it->second.second;
    devctl::BatchHandle h = 0;
    try {
        h = controller->BeginBatch();
    } catch (...) {
        h = 0;
    }
    batch->handles.emplace(controller.get(), std::make_pair(controller, h));
    return h;
}

TVKRESULT CDeviceControllerMgr::EndBatch(CtrlBatch *&batch)
{
    TVKRESULT first = kOk;
    if (batch) {
        for (auto &[raw, entry] : batch->handles) {
            const TVKRESULT r = Guarded([&entry = entry] { return entry.first->EndBatch(entry.second); });
            KeepFirstFailure(first, r);
            auto waiting = batch->awaiting.find(raw);
            if (waiting == batch->awaiting.end())
                continue;
            for (OpStatTree *rec : waiting->second) {
                // A controller that carried its switches out at the end
                // answers for each of them, in the order they were made.
                TVKRESULT own = kOk;
                std::wstring why;
                const bool taken = Guarded([&entry = entry, &own, &why] {
                    return entry.first->TakeBatchedResult(entry.second, own, why) ? kOk : devctl::kNoController;
                }) == kOk;
                if (!rec)
                    continue; // a switch made without a record
                if (taken) {
                    if (ResultFailed(own)) {
                        rec->status = own;
                        rec->reason = std::move(why);
                    }
                    continue;
                }
                // What the controller was to send at the end never went out.
                if (ResultFailed(r) && !ResultFailed(rec->status))
                    rec->status = r;
            }
        }
        std::erase(t_batches, batch);
        delete batch;
    }
    batch = nullptr;
    return first;
}

int CDeviceControllerMgr::EndBatch()
{
    if (t_batches.empty())
        return 0;
    CtrlBatch *batch = t_batches.back();
    const int delay = static_cast<int>(std::min<std::uint32_t>(batch->maxDelayMs, INT32_MAX));
    EndBatch(batch);
    return delay;
}

// ---- forwarding --------------------------------------------------------------------

namespace {

// A switch a controller took into its batch (a handle other than 0) is
// only sent when the batch ends: its record waits for that answer.
// Without a record its place is kept all the same (null), so the
// controller's outcomes at the end match the records in order.
void AwaitBatchEnd(CtrlBatch *batch, const ControllerPtr &c, devctl::BatchHandle h, TVKRESULT status,
                   OpStatTree *rec)
{
    if (batch && c && h != 0 && !ResultFailed(status))
        batch->awaiting[c.get()].push_back(rec);
}

} // namespace

TVKRESULT CDeviceControllerMgr::SwitchMatrix(const MatrixSwitchPlan &plan, std::list<OpStatTree> &records,
                                             CtrlBatch *batch, const devctl::SwitchParams *params)
{
    // Every matrix is switched and recorded; the answer is the first failure,
    // so a switch that reached no matrix is never reported as done.
    TVKRESULT first = kOk;
    for (const auto &[matrixId, data] : plan) {
        OpStatTree &rec = records.emplace_back();
        rec.action = L"SwitchMatrix";
        rec.oid = matrixId;
        rec.type = RT_MATRIX;
        ControllerPtr c = GetController(matrixId);
        std::uint32_t out = 0;
        devctl::BatchHandle h = 0;
        try {
            h = GetBatchHandle(batch, c);
            rec.status = c->Switch(h, data, params, &out, 0);
            rec.reason = ReasonOf(c, rec.status);
        } catch (...) {
            rec.status = devctl::kNoController;
        }
        AwaitBatchEnd(batch, c, h, rec.status, &rec);
        KeepFirstFailure(first, rec.status);
    }
    return first;
}

TVKRESULT CDeviceControllerMgr::SwitchEach(const std::list<DeviceSwitchItem> &items, const void *params,
                                           std::uint32_t *outMax, CtrlBatch *batch, std::intptr_t extra, bool audio,
                                           std::list<OpStatTree> *records)
{
    std::uint32_t largest = 0;
    TVKRESULT first = kOk;
    for (const auto &item : items) {
        ControllerPtr c = GetController(item.deviceId);
        std::uint32_t out = 0;
        TVKRESULT r = devctl::kNoController;
        devctl::BatchHandle h = 0;
        std::wstring reason;
        try {
            h = GetBatchHandle(batch, c);
            r = audio ? c->SwitchAudio(h, item.data, params, &out, extra) : c->Switch(h, item.data, params, &out, extra);
            reason = ReasonOf(c, r);
        } catch (...) {
            r = devctl::kNoController;
        }
        KeepFirstFailure(first, r);
        if (records) {
            OpStatTree &rec = records->emplace_back();
            rec.action = audio ? L"SwitchDeviceAudio" : L"SwitchDevice";
            rec.oid = item.deviceId;
            rec.type = item.type;
            rec.status = r;
            rec.reason = std::move(reason);
            AwaitBatchEnd(batch, c, h, r, &rec);
        } else {
            AwaitBatchEnd(batch, c, h, r, nullptr);
        }
        largest = std::max(largest, out);
    }
    if (batch)
        batch->maxDelayMs = std::max(batch->maxDelayMs, largest);
    if (outMax)
        *outMax = largest;
    return first;
}

TVKRESULT CDeviceControllerMgr::SwitchDevices(const std::list<DeviceSwitchItem> &items, const void *params,
                                              std::uint32_t *outMax, CtrlBatch *batch, std::intptr_t extra,
                                              std::list<OpStatTree> *records)
{
    return SwitchEach(items, params, outMax, batch, extra, false, records);
}

TVKRESULT CDeviceControllerMgr::SwitchDevicesAudio(const std::list<DeviceSwitchItem> &items, const void *params,
                                                   std::uint32_t *outMax, CtrlBatch *batch, std::intptr_t extra,
                                                   std::list<OpStatTree> *records)
{
    return SwitchEach(items, params, outMax, batch, extra, true, records);
}

TVKRESULT CDeviceControllerMgr::ControlDevices(const std::list<DeviceControlItem> &items, std::intptr_t value,
                                               CtrlBatch *batch, std::intptr_t extra, std::list<OpStatTree> *records)
{
    TVKRESULT first = kOk;
    for (const auto &item : items) {
        ControllerPtr c = GetController(item.deviceId);
        const TVKRESULT r = Guarded([&] { return c->Control(GetBatchHandle(batch, c), item.data, value, extra); });
        std::wstring reason = ReasonOf(c, r);
        // A device without a release command keeps its switch; that is
        // recorded, and the operation did all it could.
        if (r != devctl::kNoReleaseCommand)
            KeepFirstFailure(first, r);
        if (records) {
            OpStatTree &rec = records->emplace_back();
            rec.action = value == 0 ? L"ReleaseDevice" : L"ControlDevice";
            rec.oid = item.deviceId;
            rec.type = item.type;
            rec.status = r;
            rec.reason = std::move(reason);
        }
    }
    return first;
}

// ---- resource notifications --------------------------------------------------------

void CDeviceControllerMgr::MonitorResource(const TVK_RESOURCE_PTR &record)
{
    if (!record)
        return;
    // Only devices the alive check pings are kept: a signal is never pinged,
    // and a copy of each would hold every camera of a lower platform's
    // catalogue (thousands, each with its extra values) a second time.
    TVK_RESOURCE_PTR copy;
    switch (record->type) {
    case RT_MATRIX: copy = CopyAs<MATRIX_RESOURCE>(*record); break;
    case RT_DVS: copy = CopyAs<DVS_RESOURCE>(*record); break;
    case RT_PROCESSOR: copy = CopyAs<PROCESSOR_RESOURCE>(*record); break;
    case RT_CREATOR: copy = CopyAs<CENTRAL_RESOURCE>(*record); break;
    default: break;
    }
    if (!copy)
        return;
    std::unique_lock guard(m_monitorLock);
    m_monitored[record->oid].record = std::move(copy); // a new entry starts off line
}

bool CDeviceControllerMgr::KeepsItsErrorController(const TVK_RESOURCE &record) const
{
    const std::wstring model = ModelOf(record);
    if (IsBilxFamily(model) || m_default || PluginForModel(model) ||
        (record.type != RT_PROCESSOR && model == L"MultiScreenConference"))
        return false;
    const auto it = m_controllers.find(record.oid);
    return it != m_controllers.end() && dynamic_cast<devctl::CErrorController *>(it->second.get()) != nullptr;
}

void CDeviceControllerMgr::OnDevicesChanged(const TVK_RESOURCE_LIST &records)
{
    for (const auto &r : records)
        MonitorResource(r);
    // A device no plug-in serves that has its error controller already
    // would only get another one: it is passed over without the write lock,
    // which every change of a signal took before (few signals have a model a
    // plug-in serves), so that concurrent changes no longer queue for it.
    TVK_RESOURCE_LIST changed;
    {
        std::shared_lock guard(m_ctrlLock);
        for (const auto &r : records)
            if (r && HasModelBase(*r) && !KeepsItsErrorController(*r))
                changed.push_back(r);
    }
    if (changed.empty())
        return;
    std::unique_lock guard(m_ctrlLock);
    for (const auto &r : changed) {
        const std::wstring model = ModelOf(*r);
        const bool bilx = IsBilxFamily(model);
        ControllerPtr &slot = m_controllers[r->oid];
        if (bilx && !slot)
            slot = std::make_shared<CTavekBILXController>();
        bool kept = false;
        if (slot) {
            try {
                if (slot->IsSupportModel(model)) {
                    slot->Update(r);
                    kept = true;
                }
            } catch (...) {}
        }
        if (!kept) {
            PluginPtr plugin = PluginForModel(model);
            if (!plugin)
                plugin = m_default ? m_default : m_builtin;
            slot = CreateWith(plugin, r); // null stays empty: GetController gives the fallback
        }
        NoteSlotLocked(r->oid);
        if (r->type != RT_PROCESSOR && !bilx && model == L"MultiScreenConference")
            m_conferenceId = r->oid;
    }
}

void CDeviceControllerMgr::OnDevicesDeleted(const TVK_RESOURCE_LIST &records)
{
    // A deleted device leaves the alive check: pinging it would report a
    // device nobody keeps any more as lost.
    {
        std::unique_lock guard(m_monitorLock);
        for (const auto &r : records)
            if (r)
                m_monitored.erase(r->oid);
    }
    std::vector<ControllerPtr> dropped; // destroyed outside the lock
    {
        std::unique_lock guard(m_ctrlLock);
        for (const auto &r : records) {
            if (!r)
                continue;
            if (auto it = m_controllers.find(r->oid); it != m_controllers.end()) {
                dropped.push_back(std::move(it->second));
                m_controllers.erase(it);
                m_listening.erase(r->oid);
            }
        }
    }
}

void CDeviceControllerMgr::OnSignalsAdded(const TVK_RESOURCE_LIST &records)
{
    if (!m_starting)
        LogRefusedNotification(
            "added", NotifyControllers([&](devctl::CDeviceController &c) { return c.OnResourceAdded(records); }));
    OnDevicesChanged(records);
}

void CDeviceControllerMgr::OnSignalsModified(const TVK_RESOURCE_LIST &records)
{
    LogRefusedNotification(
        "modified", NotifyControllers([&](devctl::CDeviceController &c) { return c.OnResourceModified(records); }));
    OnDevicesChanged(records);
}

void CDeviceControllerMgr::OnSignalsDeleted(const TVK_RESOURCE_LIST &records)
{
    LogRefusedNotification(
        "deleted", NotifyControllers([&](devctl::CDeviceController &c) { return c.OnResourceDeleted(records); }));
    OnDevicesDeleted(records);
}

// ---- alive check -------------------------------------------------------------------

void CDeviceControllerMgr::AliveLoop()
{
    auto waitStop = [this](int ms) {
        std::unique_lock guard(m_stopLock);
        return m_stopCv.wait_for(guard, std::chrono::milliseconds(ms), [this] { return m_stopping; });
    };
    while (true) {
        if (waitStop(m_hooks.alivePauseMs) || waitStop(m_hooks.aliveWaitMs))
            return;
        CheckAliveOnce();
    }
}

void CDeviceControllerMgr::CheckAliveOnce()
{
    std::map<std::wstring, Monitored> copy;
    {
        std::shared_lock guard(m_monitorLock);
        copy = m_monitored;
    }
    // Pings run concurrently, at most this many at a time, with no lock held.
    constexpr std::size_t kParallel = 32;
    std::vector<std::pair<Monitored *, std::future<bool>>> running;
    auto finish = [&] {
        for (auto &[entry, answered] : running) {
            const bool online = answered.get();
            if (entry->online && !online)
                ReportLost(*entry->record);
            entry->online = online;
        }
        running.clear();
    };
    for (auto &[id, entry] : copy) {
        auto *device = dynamic_cast<const BASE_DEVICE_RESOURCE *>(entry.record.get());
        if (!device)
            continue; // signals are not pinged
        std::wstring host;
        CCtrlString(device->ctrlstring).GetHostName(host);
        running.emplace_back(&entry, std::async(std::launch::async, [this, h = ToUtf8(host)] {
            return !m_hooks.pingTimedOut(h, m_hooks.pingTimeoutMs);
        }));
        if (running.size() >= kParallel)
            finish();
    }
    finish();
    std::unique_lock guard(m_monitorLock);
    for (auto &[id, entry] : copy)
        if (auto it = m_monitored.find(id); it != m_monitored.end())
            it->second.online = entry.online;
}

void CDeviceControllerMgr::ReportLost(const TVK_RESOURCE &record)
{
    auto warn = std::make_shared<STU_WARN_INFO>();
    warn->type = record.type;
    warn->device = record.name;
    GetCurrentUTCString(warn->time);
    warn->warnlevel = 4;
    warn->code = 1;
    try {
        m_hooks.warn(record.oid, warn);
    } catch (...) {}
    ServiceLog(LogLevel::Error, "CDeviceControllerMgr::ThreadCheckAlive", ToUtf8(record.name) + " connection lost.");
}

// ---- inspection --------------------------------------------------------------------

std::list<std::wstring> CDeviceControllerMgr::Models() const
{
    std::list<std::wstring> out;
    for (const auto &[model, plugin] : m_models)
        out.push_back(model);
    return out;
}

std::wstring CDeviceControllerMgr::ConferenceDeviceId() const
{
    std::shared_lock guard(m_ctrlLock);
    return m_conferenceId;
}

bool CDeviceControllerMgr::IsOnline(const std::wstring &deviceId) const
{
    std::shared_lock guard(m_monitorLock);
    auto it = m_monitored.find(deviceId);
    return it != m_monitored.end() && it->second.online;
}

} // namespace qsv
