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
#include "special_options.h"
#include "user_log.h"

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

class CTVKSnapshotMgr {
public:
    enum Mode { Auto = 0, Enable = 1, Disable = 2, Manual = 3 };
    static CTVKSnapshotMgr &GetInstance();
    void SetFilePath(const std::wstring &path) { m_path = path; }
    void SetModeText(const std::wstring &text);
    int GetMode() const { return m_mode; }
    void Stop();

private:
    std::wstring m_path;
    int m_mode = Disable;
};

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

// The resource manager in front of the resource-database libraries. Least
// form: no library is loaded, so every lookup finds nothing.
class CTVKResourceMgr {
public:
    static CTVKResourceMgr &GetInstance();
    TVKRESULT Start() { return InjectedStartResult(11); }
    void Stop() {}
    // The record of an id (full for detail 1, base for detail 0), or empty.
    std::shared_ptr<TVK_RESOURCE> Lookup(int type, const std::wstring &id, int detail, int switchA, int switchB);
    // Records matching the given base records.
    TVKRESULT SearchByRecords(int type, const std::list<std::shared_ptr<TVK_RESOURCE>> &wanted,
                              std::list<std::shared_ptr<TVK_RESOURCE>> &found, int flag);
    TVKRESULT EnumByType(int type, std::list<std::shared_ptr<TVK_RESOURCE>> &out);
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

// Sub-centres: holds the device-lock list.
class CSubCenterMgr {
public:
    static CSubCenterMgr &GetInstance();
    TVKRESULT Start();
    void UpdateDeviceLock(const DeviceLockList &list);
    DeviceLockList DeviceLocks();
    void Stop();

private:
    std::mutex m_lock;
    DeviceLockList m_locks;
};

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
