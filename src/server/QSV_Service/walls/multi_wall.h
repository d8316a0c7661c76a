// CMultiWall: the wall registry. One CWall per wall resource, created,
// re-initialised and dropped as the resource manager reports wall changes;
// the lookups by wall id, kvmID and window id every other part of the master
// uses; the wall-related system options; the processor-report handler table;
// and the start-up and shutdown of the wall side (Init, Uninit). The
// engine's units below it (the wall, the scopes, the multi-device manager,
// the mode application) see it as IWallRegistry (wall_registry.h).
//
// Locks, in this order only: the registry lock (walls by id and by number),
// then one wall's lock, then that wall's window-manager lock. Most work
// copies the wall pointers under the registry lock and works on each wall
// after it; the window lookups hold the registry lock (shared) while they
// take a window-manager lock (shared). A wall removed from the registry
// lives on until the last operation holding it ends.
#pragma once

#include "extra_options.h"
#include "least_manager.h"
#include "rule_options.h"
#include "wall.h"
#include "wall_matrix.h"
#include "wall_registry.h"

#include <QSV_Processors/ProcessorReports.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <plexa_os/RwLock.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qsv {

class CTVKResourceMgr;
class IPollingClock;
class CProParamMaxRepeatCount;
class CKVMOpt;
class CMDeviceWall;

// "KVM-COMM": "TCP" or "UDP"; the flag is set for "UDP" (any case).
class CKVMOpt final : public CComboxOption {
public:
    explicit CKVMOpt(const std::wstring &defaultValue);
    TVKRESULT ApplyValue(const std::wstring &text) override;
    bool IsUdp() const { return m_udp.load(); }

private:
    std::atomic<bool> m_udp{false};
};

class CMultiWall final : public IMatrixRegistry, public IWallRegistry {
public:
    static CMultiWall &GetInstance();
    // A separate registry over a resource manager of its own (tests); the
    // service uses GetInstance over the process's resource manager.
    explicit CMultiWall(CTVKResourceMgr *resources = nullptr);
    ~CMultiWall();
    CMultiWall(const CMultiWall &) = delete;
    CMultiWall &operator=(const CMultiWall &) = delete;

    CTVKResourceMgr &Resources() const override;

    // ---- start-up and shutdown ---------------------------------------------------
    // The wall side's start-up: report handlers, processor drivers, options,
    // walls without cube clearing, the alarm reporter, the resource
    // delegates, the online-status poller. Always {0, 0x10001} (a test may
    // inject a failure for step 8).
    TVKRESULT Init();
    // Its counterpart, called once by the stop routine.
    TVKRESULT Uninit();
    // The windows open at a stop, one record per wall in the resource
    // database, reopened on their walls at the next start (wall_mode_temp.cpp).
    // The restore turns on the store of window changes: from then on every
    // wall's windows are written again, in the same record, once a change
    // was announced on it; the stop's save turns it off.
    void SaveTempWindows();
    void RestoreTempWindows();
    // A restored window's road switch that a device refused (a decoder
    // matrix whose service is not up yet) is tried again every
    // kRestoreRetryMs, only on the devices that refused, until they take it
    // (logged: the window shows its picture again), the window closed, was
    // replaced or took another road (no longer tried), or kRestoreRetryTries
    // tries failed (logged and one failed user-log row: given up). Each try
    // runs on the report worker with the wall lock and the window list's
    // lock shared, so no close or move runs beside it; nothing is held
    // between tries. The timers come from `clock` (null: the service's
    // timers); set before RestoreTempWindows.
    static constexpr uint32_t kRestoreRetryMs = 2000;
    static constexpr unsigned kRestoreRetryTries = 150; // five minutes
    void SetRestoreRetryClock(IPollingClock *clock);
    // Ends the tries: the pending timer is cancelled, a try under way on
    // the report worker ends there, none is armed afterwards (Uninit).
    void StopRestoreRetries();
    // The windows whose switch is still to be tried (tests).
    size_t PendingRestoreRetries();
    // Writes the windows of each wall with a window change announced since
    // its last store, and returns once they are in the database (several
    // callers' writes commit together). The dispatcher calls it after each
    // request, before the answer leaves, so an acknowledged open, move or
    // close outlives a crash of the service. Cheap when nothing changed.
    void StoreChangedWindows();
    // Writes `windows` as the wall's stored list while a request on it
    // waits for its processors (the show delay): the list the wall will
    // have once the request ends. StoreChangedWindows then writes nothing
    // for the wall if its list is that one. The caller holds the wall's
    // window lock exclusive, or runs for a pass that does and waits for it
    // before it lets go. False when nothing was written: the store of
    // changes is off, the wall has changes not yet stored (a batch may be
    // about to read it or be writing it), or the database refused the
    // record.
    bool StoreAhead(CWall &wall, std::list<MODE_WINDOW> windows);
    // Tests: called in each store batch once its walls were read, before
    // their commit (also in a batch that found nothing to store). Set while
    // no batch runs.
    void SetStoreBatchHookForTest(std::function<void()> hook) { m_storeBatchHook = std::move(hook); }
    // Tests: callers waiting for a store batch to end.
    size_t StoreBatchWaitersForTest()
    {
        std::lock_guard lock(m_storeBatchLock);
        return m_storeBatchWaiters;
    }
    // The options of the mode applied at start-up (name, delay text).
    std::wstring DefaultModeName() const { return m_defaultModeName; }
    std::wstring DefaultModeDelay() const { return m_defaultModeDelay; }
    // Registers the wall and processor delegates with the registry's
    // resource manager (once per registry).
    void RegisterDelegates();
    // The hooks through which layers below reach the walls: the resource
    // manager's wall-parameter sink, and the sub-centre link's wall and
    // multi-device window calls (hooks/registry_hooks.cpp).
    void InstallWallParamSink();
    void InstallSubCenterHooks();

    // ---- resource delegates ------------------------------------------------------
    void OnWallAdded(const TVK_RESOURCE_LIST &records);
    void OnWallModified(const TVK_RESOURCE_LIST &records);
    void OnWallDeleted(const TVK_RESOURCE_LIST &records);
    void OnProcessorDeleted(const TVK_RESOURCE_LIST &records);
    // A processor stored (added or changed): the walls that name it lay
    // their cells out again, so that a wall loaded before its processor
    // existed, or whose processor's outputs changed, uses it at once.
    void OnProcessorStored(const TVK_RESOURCE_LIST &records);
    // Writes each selected processor's "wallID" and stores it (no message).
    // Processors that cannot be read are logged and tried again at the next
    // change of a wall or a processor.
    void UpdateProcessorWallIds();

    // ---- lookups -------------------------------------------------------------------
    std::shared_ptr<CWall> FindWall(const std::wstring &wallId) override;
    bool HasWall(const std::wstring &wallId, std::shared_ptr<CWall> *out = nullptr);
    std::shared_ptr<CWall> FindWallByKvmID(uint32_t kvmId);
    // The first wall in id order whose name equals `name` ignoring case.
    std::shared_ptr<CWall> FindWallByName(const std::wstring &name);
    bool FindWallOfWnd(uint32_t handle, std::shared_ptr<CWall> &out);
    bool FindWnd(uint32_t handle, TVK_WINDOW &out) override;
    void SetWndFlags(const std::wstring &wallId, uint32_t handle, uint32_t flags) override;
    std::wstring GetDeviceName(const std::wstring &deviceId);
    std::wstring GetProcessorName(const std::wstring &processorId);
    bool GetWallResource(const std::wstring &wallId, std::shared_ptr<WALL_RESOURCE> &out) override;
    bool FindProcessorResource(const std::wstring &processorId, std::shared_ptr<PROCESSOR_RESOURCE> &out);
    bool IsChannelFamilyProcessor(const std::wstring &processorId);
    void CollectWallsOfDevice(const std::wstring &deviceId, std::list<std::shared_ptr<CWall>> &walls);
    void GetAllWallResources(std::list<std::shared_ptr<WALL_RESOURCE>> &out);
    // Every wall, in id order (a copy).
    std::vector<std::shared_ptr<CWall>> AllWalls() override;
    // Closes what the selection names on every wall (a window id only on the
    // wall that holds it), appending each wall's results; always {0, 0x10001}.
    TVKRESULT CloseWndOnAllWalls(const INNER_ONLINE_USER_RESOURCE &user, const WndSelection &what, bool force,
                                 std::list<WndOpResultTreePtr> &results);
    // Clears every wall in id order (CWall::ClearWnd with the processors'
    // clear), one wall at a time.
    void ClearAllWalls() override;
    // The display devices of a wall (units and processors), empty when unknown.
    std::set<std::wstring> WallDisplayDevices(const std::wstring &wallId);

    // ---- options -------------------------------------------------------------------
    // Creates and registers the wall options; each shared option is made once.
    void InitSysOpts();
    int GetCloseWndDelay() const;
    int GetAppCloseWndDelay() const;
    int GetIPVideoOpenWndDelay() const;
    int GetShowWndDelay() const;
    bool IsWholeWallCloseExtraWnd() const;
    bool IsOfflineOpenWnd() const;
    bool IsAllowBreloUseManyProc() const override;
    void AddIgnoreResponseParam(std::list<::DEVICE_OPTION_VALUE> &list) const override;
    void SetIgnoreResponseParam(std::map<std::wstring, std::wstring> &map) const;
    const std::list<::DEVICE_OPTION_VALUE> &ModePreviewList() const override { return m_modePreview; }
    const std::set<std::wstring> &SupportAudio() const { return m_supportAudio; }
    std::shared_ptr<CEnableInterconnection> Interconnection() const { return m_interconnection; }
    std::shared_ptr<CDOVAShareProtocol> DovaShareProtocol() const { return m_dovaShare; }
    std::shared_ptr<CZadMSMode> ZadMSMode() const { return m_zad; }
    std::shared_ptr<CKVMOpt> KvmComm() const { return m_kvmComm; }
    // A registered option of the registry by key (null when none).
    std::shared_ptr<CLocalSysOpt> Option(const std::wstring &key) const;
    int IpVideoDefTimeout() const { return m_ipvideoDefTimeout; }
    int AppDefTimeout() const { return m_appDefTimeout; }
    int BreloDefTimeout() const { return m_breloDefTimeout; }

    // Walls whose cubes are not cleared ("DisableClearCubeWall"; ignoring case).
    bool IsClearCubeDisabled(const std::wstring &wallId) const;
    size_t DisabledClearCubeWallCount() const { return m_noClearCube.size(); }
    void LoadDisableClearCubeWall();

    CProReportTable &Reports() { return m_reports; }

private:
    struct NoCaseLess {
        bool operator()(const std::wstring &a, const std::wstring &b) const;
    };
    std::shared_ptr<CWall> NewWall();
    // One batch: the windows of every wall with a change announced since
    // its last store (every wall at the stop's save), in one transaction;
    // false when the database refused a record. Only RunStoreBatch calls it.
    bool StoreWallsWindows(bool always);
    // Group commit: returns once a batch that began after the call has
    // ended, running it on the calling thread when none is under way, or
    // once the batch under way at the call has ended with every wall of
    // `announced` (the caller's changes: wall, its count after them) stored
    // as it was after them. One batch at a time, so a later wall list never
    // lands before an earlier.
    using AnnouncedWnds = std::vector<std::pair<const CWall *, uint64_t>>;
    void RunStoreBatch(bool always, const AnnouncedWnds &announced);
    std::mutex m_storeBatchLock;
    std::condition_variable m_storeBatchDone;
    bool m_storeBatchRunning = false;
    uint64_t m_storeBatchesBegun = 0;
    uint64_t m_storeBatchesDone = 0;
    std::function<void()> m_storeBatchHook;
    size_t m_storeBatchWaiters = 0;
    std::atomic<bool> m_storeChanges{false};
    // The announced window changes the last full pass of
    // StoreChangedWindows covered (all walls' count, see CWall).
    std::atomic<uint64_t> m_storedChanges{0};
    // The same for the changes announced on threads that do not store
    // them (timers, device reports): a caller whose own walls need no
    // write still runs a batch while any of those is left.
    std::atomic<uint64_t> m_storedUnowned{0};
    // The saved form of the wall's windows now (the wall's locks taken shared).
    static std::shared_ptr<MODE_RESOURCE> SavedWindows(CWall &wall);
    // Whether the database holds each wall of `announced` as it is now:
    // those walls are marked stored and no batch is needed for them.
    bool AlreadyStored(const AnnouncedWnds &announced);
    // The restored windows' refused switches (wall_mode_temp.cpp). Timers
    // are armed and cancelled with m_retryLock released: the service's
    // clock waits for a running callback, which takes the lock.
    struct RestoreRetry {
        std::weak_ptr<CWall> wall;
        std::wstring wallId;
        uint32_t handle = 0;
        std::list<WND_SPATH_NODE> road;
        std::set<std::wstring> refused; // the devices whose switch failed
        unsigned tries = 0;
    };
    void AddRestoreRetries(std::list<RestoreRetry> retries);
    void ArmRestoreRetry();
    void OnRestoreRetryTimer();
    void RunRestoreRetries();
    void GiveUpRestoreRetry(CWall &wall, const RestoreRetry &retry, const std::list<OpStatTree> &refusals);
    std::mutex m_retryLock;
    std::list<RestoreRetry> m_retries;
    bool m_retryArmed = false;
    bool m_retriesStopped = false;
    std::optional<uint64_t> m_retryTimer;
    IPollingClock *m_retryClock = nullptr;
    std::shared_ptr<IPollingClock> m_ownRetryClock;
    template <class T> std::shared_ptr<T> Keep(std::shared_ptr<T> option, bool registered = true);
    template <class T> std::shared_ptr<T> Typed(const wchar_t *key) const;

    CTVKResourceMgr *m_resources = nullptr;
    bool m_delegatesRegistered = false;
    // The processors' wall ids could not be written for want of a read.
    std::atomic<bool> m_wallIdsDue{false};
    std::wstring m_defaultModeName;
    std::wstring m_defaultModeDelay;

    mutable plexa::os::WriterPreferringLock m_lock;
    std::map<std::wstring, std::shared_ptr<CWall>> m_walls;
    std::map<uint32_t, std::shared_ptr<CWall>> m_wallsByNumber;
    // The number each wall was filed under, so a change or delete of the
    // kvmID re-keys or erases the right entry.
    std::map<std::wstring, uint32_t> m_numberOfWall;

    std::set<std::wstring, NoCaseLess> m_noClearCube;

    // Options (created by InitSysOpts, kept for the process).
    std::map<std::wstring, std::shared_ptr<CLocalSysOpt>> m_options;
    std::shared_ptr<CProParamMaxRepeatCount> m_paramMax;
    std::shared_ptr<CEnableInterconnection> m_interconnection;
    std::shared_ptr<CZadMSMode> m_zad;
    std::shared_ptr<CEnableOddEven> m_oddEven;
    std::shared_ptr<CNoxaSPAsBilx> m_spAsBilx;
    std::shared_ptr<CDOVAShareProtocol> m_dovaShare;
    std::shared_ptr<CKVMOpt> m_kvmComm;
    std::shared_ptr<const ParamAdjustList> m_signalAdjust;
    std::shared_ptr<const ParamAdjustList> m_wndAdjust;
    std::list<::DEVICE_OPTION_VALUE> m_modePreview;
    std::set<std::wstring> m_supportAudio;
    int m_ipvideoDefTimeout = 0;
    int m_appDefTimeout = 3000;
    int m_breloDefTimeout = 0;

    CProReportTable m_reports;

    // Processor reports on walls (wall_reports.cpp): the report hooks hand
    // the per-wall work and the multi-device follow-ups to one ordered report
    // worker and return, so a driver is never called again from its own
    // report thread. The worker is the last member: it stops first.
public:
    // Fills the report hooks of the table (before it is installed); the
    // follow-ups go to `mdevices` (null: the process's manager).
    void InstallReportHooks(CMDeviceWall *mdevices = nullptr);
    // Runs `task` on the report worker after every task posted before it
    // (the worker starts on the first post). Dropped after StopReports.
    void PostReport(std::function<void()> task);
    // Waits until every posted task has run; false on time-out.
    bool WaitReportsIdle(std::chrono::milliseconds timeout);
    // Ends the worker (the running task finishes, queued ones are dropped)
    // and refuses further posts.
    void StopReports();
    // Calls `fn` for every wall that shows the processor (its display
    // devices or a window's road), one wall at a time, with its lock shared.
    void ForEachWallOfProcessor(const std::wstring &processorId, const std::function<void(CWall &)> &fn);

private:
    class ReportWorker;
    // Guards the worker pointer only (a leaf: reports post under no other lock).
    std::mutex m_reportSetup;
    std::shared_ptr<ReportWorker> m_reportWorker;
};

// No window of another wall than `wallId` passes the device.
bool IsDeviceUnused(CMultiWall &registry, const std::wstring &deviceId, const std::wstring &wallId);

} // namespace qsv
