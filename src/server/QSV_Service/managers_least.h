// The managers the start routine brings up whose own subsystems are built
// elsewhere (resource manager, walls, processors, path finder, device
// control, plans, power distribution, central control, PTZ, KVM, sub-centres,
// user log, snapshots). Each is here in the least form the host needs: a
// process-wide singleton whose start succeeds and whose stop steps are safe
// to repeat. Replace a class by its full form as its subsystem lands.
//
// The request handlers also ask some of them for what they know: the
// processor models, the LED-cell models, the device-control plug-ins' models
// and the walls of parameter files. Until those subsystems land they know
// nothing: empty model lists and no wall.
#pragma once

#include "log_stores.h"
#include "my_thread.h"
#include "result_codes.h"
#include "extra_options.h"
#include "sub_center.h"
#include "user_log.h"

#include <QSV_Processors/ProcessorReports.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceMgr/SnapshotMgr.h>
#include <QSV_ResourceRecords/ResourceBase.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

struct OpStatTree;
namespace svc {
struct WND_PARAM_FILE_INFO;
}

namespace qsv {

// A start failure injected by tests of the start routine (step number -> code).
void InjectStartFailure(int step, TVKRESULT code);
void ClearInjectedStartFailures();
TVKRESULT InjectedStartResult(int step);

#define QSV_LEAST_MANAGER(Name, Step)                                                                                \
    class Name {                                                                                                     \
    public:                                                                                                          \
        static Name &GetInstance()                                                                                   \
        {                                                                                                            \
            static Name instance;                                                                                    \
            return instance;                                                                                         \
        }                                                                                                            \
        TVKRESULT Start() { return InjectedStartResult(Step); }                                                      \
        void Stop() {}                                                                                               \
    }

QSV_LEAST_MANAGER(CMDeviceWall, 6);
QSV_LEAST_MANAGER(CMediaServerMgr, 7);
QSV_LEAST_MANAGER(CWallMirrorMgr, 9);
QSV_LEAST_MANAGER(CAutoPlanManager, 15);
QSV_LEAST_MANAGER(CAutoPDX, 16);
QSV_LEAST_MANAGER(CCreatorMgr, 17);
QSV_LEAST_MANAGER(CPTZControlMgr, 18);
#undef QSV_LEAST_MANAGER

// Device-control plug-ins: none are loaded yet, so no type has models.
class CDeviceControllerMgr {
public:
    static CDeviceControllerMgr &GetInstance();
    TVKRESULT Start() { return InjectedStartResult(4); }
    void Stop() {}
    // Appends the models the device-control plug-ins serve for the type.
    void EnumDeviceModel(int type, std::list<std::wstring> &models);
};

// One LED-cell model as the LED interface enumerates it.
struct LED_CELL_MODEL {
    std::wstring model;
    std::wstring modeltype;
    std::wstring controlmode;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t horRecvNum = 1;
    std::uint16_t verRecvNum = 1;
};

// The LED interface: its vendor library is optional and absent here, so it
// reports itself not loaded and callers take their "no LED models" path.
class CTAMSISDKDll {
public:
    static CTAMSISDKDll &GetInstance();
    bool IsLoaded() const { return false; }
    // The model enumeration; only called when IsLoaded.
    TVKRESULT EnumLedModels(std::list<LED_CELL_MODEL> &models);
};

// One wall of the registry. Only what the parameter-file handlers call;
// the wall engine replaces it.
class CWall {
public:
    // Held shared for a whole save or load of a parameter file.
    std::shared_mutex &Lock() { return m_lock; }
    TVKRESULT SaveParamFile(svc::WND_PARAM_FILE_INFO &info, std::list<::OpStatTree> &ops);
    TVKRESULT LoadParamFile(svc::WND_PARAM_FILE_INFO &info, std::list<::OpStatTree> &ops);

private:
    std::shared_mutex m_lock;
};

class CSPathFinder {
public:
    static CSPathFinder &GetInstance();
    TVKRESULT Start();
    bool Started() const { return m_started; }
    void Stop() { m_started = false; }

private:
    bool m_started = false;
};

// The wall registry: builds its options, starts the alarm and event reporter,
// starts the processor drivers and holds the table their reports are
// dispatched through (no wall to forward to yet). A null "JobResumed" means on.
class CMultiWall {
public:
    static CMultiWall &GetInstance();
    TVKRESULT Start();
    void PostStart() {}
    void FirstStopStep() {}
    void SecondStopStep();
    std::shared_ptr<CEnableInterconnection> Interconnection() const { return m_interconnection; }
    // The wall with that id; no wall is registered until the wall engine lands.
    std::shared_ptr<CWall> FindWall(const std::wstring &wallId);
    CProReportTable &Reports() { return m_reports; }
    void SetJobResumed(std::shared_ptr<CBoolOption> option) { m_jobResumed = std::move(option); }

private:
    CMultiWall();
    CProReportTable m_reports;
    std::shared_ptr<CBoolOption> m_jobResumed;
    std::shared_ptr<CEnableInterconnection> m_interconnection;
    std::shared_ptr<CZadMSMode> m_zad;
};

// Sub-centres: the full form lives in sub_center.h.

// Worker-thread managers whose work lands with their subsystems.
class CPeriodicManager : public CMyThread {
public:
    ~CPeriodicManager() override { Stop(); }
    void StartWorker();

protected:
    void OnWake() override {}
};

class CWallWndPolling : public CPeriodicManager {
public:
    static CWallWndPolling &GetInstance();
};

class CKVMReqMgr : public CPeriodicManager {
public:
    static CKVMReqMgr &GetInstance();
};

} // namespace qsv
