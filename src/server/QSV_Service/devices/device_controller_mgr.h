// The device-controller manager: loads the device-control plug-ins of
// DevCtrlPlugins/, keeps one controller per device id following the resource
// changes, groups controller calls into batches, forwards matrix switching,
// device operations and notifications to the controllers, and checks in the
// background whether the monitored devices still answer a ping.
//
// Threads and locks: request threads and resource notifications call in; one
// alive-check thread. The controller lock (writer-preferring) guards the
// controller map: lookups and iteration shared, changes exclusive; controller
// calls of the forwarding operations run after it is released, on a shared
// pointer that keeps the controller alive. The monitoring lock guards the
// alive-check list; pings run with no lock held. Stop takes the monitoring
// lock before the controller lock. The plug-in tables are written only by
// Init and Stop, which the start routine runs alone.
//
// Plug-in libraries: a plug-in record is shared by the models it serves, the
// default slot and every controller it created, and frees its library when
// the last of them drops it, so no library is unloaded under a live
// controller. Stop drops the controllers first, then uninitialises each
// plug-in once and releases the records.
#pragma once

#include "least_manager.h"

#include <QSV_DeviceControl/DeviceController.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>
#include <plexa_os/Library.h>
#include <plexa_os/RwLock.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qsv {

class CTVKResourceMgr;

using ControllerPtr = std::shared_ptr<devctl::CDeviceController>;
// Matrix id -> input -> outputs (the switch plan of COMMAND_SWITCH_MATRIX).
using MatrixSwitchPlan = std::map<std::wstring, devctl::MatrixSwitchMap>;

// The controllers opened in one batch and their handles.
struct CtrlBatch {
    std::map<devctl::CDeviceController *, std::pair<ControllerPtr, devctl::BatchHandle>> handles;
    std::uint32_t maxDelayMs = 0;
    // The records of the switches each controller took into its batch (null
    // for a switch made without one), in call order: a batched switch is
    // carried out when the batch ends, so its record takes the controller's
    // outcome for it (TakeBatchedResult), else its EndBatch answer when
    // that fails.
    std::map<devctl::CDeviceController *, std::list<OpStatTree *>> awaiting;
};

// One device item of SwitchDevices / ControlDevices.
struct DeviceSwitchItem {
    std::wstring deviceId;
    devctl::MatrixSwitchMap data;
    int type = 0; // the device's resource type, for the result record
};
struct DeviceControlItem {
    std::wstring deviceId;
    const void *data = nullptr;
    int type = 0; // the device's resource type, for the result record
};

class CDeviceControllerMgr {
public:
    struct DevCtrlPlugin {
        ~DevCtrlPlugin();
        std::unique_ptr<plexa::os::SharedLibrary> module;
        devctl::DllCreateControllerFn DllCreateController = nullptr;
        devctl::UninitDevCtrlDllFn UninitDevCtrlDll = nullptr;
        devctl::DllSetDevWarnAndEventCallbackFn DllSetDevWarnAndEventCallback = nullptr;
        devctl::DllGetDeviceOnlineStatusFn DllGetDeviceOnlineStatus = nullptr;
        devctl::DllEnumDeviceModelFn DllEnumDeviceModel = nullptr;
        std::once_flag uninitOnce;
        void Uninit();
    };
    using PluginPtr = std::shared_ptr<DevCtrlPlugin>;

    // What the service's instance takes from its neighbours; tests give their own.
    struct Hooks {
        // The folder scanned for plug-ins; empty: ServiceDir() + "DevCtrlPlugins/".
        std::filesystem::path pluginDir;
        // The resource manager whose notifications the controllers follow and
        // from which GetOrCreateController fetches records; null: none.
        CTVKResourceMgr *resources = nullptr;
        // Looks a record up (default: through `resources`).
        std::function<TVK_RESOURCE_PTR(int type, const std::wstring &id)> lookup;
        // True when no echo reply came in time (default: PingTimeout).
        std::function<bool(const std::string &host, int timeoutMs)> pingTimedOut;
        // Where a lost device's warning goes (default: the warning report slot).
        std::function<void(const std::wstring &deviceId, std::shared_ptr<STU_WARN_INFO>)> warn;
        // The serial-relay address (default: the "HALVO" option).
        std::function<std::wstring()> halvo;
        // Pause before each alive-check pass and its stop wait (ms).
        int alivePauseMs = 5000;
        int aliveWaitMs = 5000;
        int pingTimeoutMs = 2000;
    };

    static CDeviceControllerMgr &GetInstance();
    explicit CDeviceControllerMgr(Hooks hooks);
    ~CDeviceControllerMgr();

    // Start step 4: loads the plug-ins, registers the resource notifications
    // and starts the alive check; {0, 0x10001}.
    TVKRESULT Start();
    TVKRESULT Init() { return Start(); }
    // Ends the alive check, drops controllers and monitored devices, releases
    // the plug-ins. Safe to repeat.
    TVKRESULT Stop();

    // While set, added signals do not reach the controllers (service start-up).
    void SetStarting(bool starting) { m_starting = starting; }
    bool Starting() const { return m_starting.load(); }

    // ---- controllers -----------------------------------------------------------
    // The controller of the id, or the fallback controller. Never creates.
    ControllerPtr GetController(const std::wstring &deviceId);
    // The controller of the id; else made by the plug-in serving the record's
    // model (no default, no fallback): empty when none.
    ControllerPtr GetOrCreateController(const std::wstring &deviceId, int type);
    // Runs fn on the id's controller, or on every controller (empty id, under
    // the shared lock). Answers fn's answer, the first failure among the
    // controllers for an empty id; kNoController without a controller or
    // when fn throws.
    TVKRESULT ForEachController(const std::wstring &deviceId,
                                const std::function<TVKRESULT(devctl::CDeviceController &)> &fn);
    // The first controller (in id order) whose slot 26 serves the serial port.
    bool FindController(const std::wstring &portId, const std::wstring &setting, std::wstring &host, int &port,
                        ControllerPtr &out);
    void CollectSoipClients(std::list<std::wstring> &names);
    // Appends, for RT_NERK only, the RT_NERK record each controller presents
    // of its own device (shared lock); any other type leaves `out` as it is.
    // {0, 0x10001}.
    TVKRESULT AddControllerResources(int type, TVK_RESOURCE_LIST &out);
    // The controller's answer; kNoController without a controller or when
    // the controller throws.
    TVKRESULT EnumDeviceOptions(const std::wstring &deviceId, int type, std::wstring &answer);
    // Appends the models of the type that the plug-ins serve.
    void EnumDeviceModel(int type, std::list<std::wstring> &models);
    // Appends every model the plug-ins enumerate (of any type), each once
    // (compared without regard to case), to the models already listed: the
    // models whose devices need initialising (the host's EnumNeedInitModel).
    void EnumNeedInitModels(std::list<std::wstring> &models);
    // Sets the channel parameters of each device (a mode's "DevParam"), in
    // order: input entries through slot 20, the others through slot 22.
    // Every entry is tried; answers the first failure (kNoController for a
    // device without a controller), kOk when every entry was set.
    TVKRESULT SetDeviceChannelParams(const std::list<NERK_DEVICE_CHANNEL_PARAM> &devices);
    // Every plug-in's online query fills the states of its devices in
    // `items`; the first that throws is answered as kNoController.
    TVKRESULT QueryOnlineStatus(void *items);

    // ---- batches ---------------------------------------------------------------
    // A new batch; also the calling thread's current batch until it ends.
    CtrlBatch *BeginBatch();
    devctl::BatchHandle GetBatchHandle(CtrlBatch *batch, const ControllerPtr &controller);
    // Ends every controller's batch, frees it, sets the pointer to null.
    // Every controller's batch is ended; the answer is the first failure. A
    // controller's outcome for each switch it carried out at the end
    // (TakeBatchedResult) goes to that switch's record; without one, a
    // controller whose EndBatch fails gives its answer to the records of
    // the switches it took into the batch (see SwitchMatrix, SwitchDevices:
    // records given with a batch must live until it ends).
    TVKRESULT EndBatch(CtrlBatch *&batch);
    // Ends the calling thread's current batch: the longest switching delay a
    // controller reported in it (ms).
    int EndBatch();

    // ---- forwarding ------------------------------------------------------------
    // One OpStatTree per matrix (plan order) with the controller's result.
    // `params` goes to each matrix's Switch: a window's source, null for
    // COMMAND_SWITCH_MATRIX.
    // Hands a stored matrix script to the running controllers of the model
    // (letter case ignored). The first refusal is the answer; a controller
    // without the script command runs no script and is not a refusal; one
    // that throws has not taken it.
    [[nodiscard]] TVKRESULT TakeMatrixScript(const std::wstring &model, const std::wstring &script);
    TVKRESULT SwitchMatrix(const MatrixSwitchPlan &plan, std::list<OpStatTree> &records, CtrlBatch *batch,
                           const devctl::SwitchParams *params = nullptr);
    // Each device's controller switches its map; every item is tried. With
    // `records`, one OpStatTree per item ("SwitchDevice" or
    // "SwitchDeviceAudio", the device id and type, the controller's result)
    // is appended. Answers the first failure, kOk when every switch was made.
    TVKRESULT SwitchDevices(const std::list<DeviceSwitchItem> &items, const void *params, std::uint32_t *outMax,
                            CtrlBatch *batch, std::intptr_t extra, std::list<OpStatTree> *records = nullptr);
    TVKRESULT SwitchDevicesAudio(const std::list<DeviceSwitchItem> &items, const void *params, std::uint32_t *outMax,
                                 CtrlBatch *batch, std::intptr_t extra, std::list<OpStatTree> *records = nullptr);
    // Each device's controller gets the operation (value 0: the release of
    // what it switched); every item is tried. With `records`, one OpStatTree
    // per item ("ReleaseDevice" for value 0, else "ControlDevice", the
    // device id and type, the controller's answer) is appended. Answers the
    // first failure, kOk when every device did it; kNoReleaseCommand (the
    // device has no release) is recorded and fails nothing. A controller
    // answers a release at once, in a batch as outside one.
    TVKRESULT ControlDevices(const std::list<DeviceControlItem> &items, std::intptr_t value, CtrlBatch *batch,
                             std::intptr_t extra, std::list<OpStatTree> *records);

    // ---- resource notifications (public for the resource manager's delegates) --
    void OnDevicesChanged(const TVK_RESOURCE_LIST &records);
    void OnDevicesDeleted(const TVK_RESOURCE_LIST &records);
    void OnSignalsAdded(const TVK_RESOURCE_LIST &records);
    void OnSignalsModified(const TVK_RESOURCE_LIST &records);
    void OnSignalsDeleted(const TVK_RESOURCE_LIST &records);
    void MonitorResource(const TVK_RESOURCE_PTR &record);

    // ---- inspection ------------------------------------------------------------
    bool HasDefaultPlugin() const { return m_default != nullptr; }
    std::list<std::wstring> Models() const;
    std::wstring ConferenceDeviceId() const;
    // The online flag of a monitored device; false when it is not monitored.
    bool IsOnline(const std::wstring &deviceId) const;

private:
    void LoadPlugins();
    void RegisterNotifications();
    void AliveLoop();
    void CheckAliveOnce();
    void ReportLost(const TVK_RESOURCE &record);
    PluginPtr PluginForModel(const std::wstring &model) const;
    // Under m_ctrlLock (shared): whether a change of `record` leaves its
    // controller as it is, an error controller no plug-in would replace.
    bool KeepsItsErrorController(const TVK_RESOURCE &record) const;
    ControllerPtr CreateWith(const PluginPtr &plugin, const TVK_RESOURCE_PTR &record);
    TVKRESULT SwitchEach(const std::list<DeviceSwitchItem> &items, const void *params, std::uint32_t *outMax,
                         CtrlBatch *batch, std::intptr_t extra, bool audio, std::list<OpStatTree> *records);

    Hooks m_hooks;
    std::atomic<bool> m_starting{false};
    bool m_registered = false;

    PluginPtr m_default;
    std::map<std::wstring, PluginPtr> m_models; // key: model as loaded; lookups ignore case
    PluginPtr m_builtin;

    mutable plexa::os::WriterPreferringLock m_ctrlLock;
    std::map<std::wstring, ControllerPtr> m_controllers;
    // The controllers of m_controllers that are no error controller, by the
    // same ids. An error controller accepts every notification, and there is
    // one for each signal with a model no plug-in serves (every camera of a
    // lower platform's catalogue): a notification walks only these, so that
    // a publication no longer costs a walk over every such signal.
    std::map<std::wstring, ControllerPtr> m_listening;
    // Brings m_listening in line with m_controllers for the id (lock held as
    // a writer).
    void NoteSlotLocked(const std::wstring &deviceId);
    // Runs fn on every controller that may answer a notification with
    // anything but success; answers as ForEachController with an empty id.
    TVKRESULT NotifyControllers(const std::function<TVKRESULT(devctl::CDeviceController &)> &fn);
    ControllerPtr m_fallback;
    std::wstring m_conferenceId;

    struct Monitored {
        TVK_RESOURCE_PTR record;
        bool online = false;
    };
    mutable plexa::os::WriterPreferringLock m_monitorLock;
    std::map<std::wstring, Monitored> m_monitored;

    std::mutex m_stopLock;
    std::condition_variable m_stopCv;
    bool m_stopping = false;
    std::thread m_alive;
};

} // namespace qsv
