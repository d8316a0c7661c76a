// The managers the start routine brings up whose own subsystems are built
// elsewhere (resource manager, walls, processors, path finder, device
// control, plans, power distribution, central control, PTZ, KVM, sub-centres,
// user log, snapshots). Each is here in the least form the host needs: a
// process-wide singleton whose start succeeds and whose stop steps are safe
// to repeat. Replace a class by its full form as its subsystem lands.
#pragma once

#include "log_stores.h"
#include "my_thread.h"
#include "result_codes.h"
#include "extra_options.h"
#include "sub_center.h"
#include "user_log.h"

#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceMgr/SnapshotMgr.h>
#include <QSV_ResourceRecords/ResourceBase.h>

#include <list>

#include <map>
#include <memory>
#include <mutex>
#include <string>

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

QSV_LEAST_MANAGER(CDeviceControllerMgr, 4);
QSV_LEAST_MANAGER(CMDeviceWall, 6);
QSV_LEAST_MANAGER(CMediaServerMgr, 7);
QSV_LEAST_MANAGER(CWallMirrorMgr, 9);
QSV_LEAST_MANAGER(CAutoPlanManager, 15);
QSV_LEAST_MANAGER(CAutoPDX, 16);
QSV_LEAST_MANAGER(CCreatorMgr, 17);
QSV_LEAST_MANAGER(CPTZControlMgr, 18);
#undef QSV_LEAST_MANAGER

class CSPathFinder {
public:
    static CSPathFinder &GetInstance();
    TVKRESULT Start();
    bool Started() const { return m_started; }
    void Stop() { m_started = false; }

private:
    bool m_started = false;
};

// The wall registry: builds its options and starts the alarm and event reporter.
class CMultiWall {
public:
    static CMultiWall &GetInstance();
    TVKRESULT Start();
    void PostStart() {}
    void FirstStopStep() {}
    void SecondStopStep();
    std::shared_ptr<CEnableInterconnection> Interconnection() const { return m_interconnection; }

private:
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
