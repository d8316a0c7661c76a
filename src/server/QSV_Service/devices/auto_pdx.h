// Automatic power distribution: codec boxes (RT_DVS) carry a timed power-on
// and power-off plan for the unit that feeds them (the box's control string is
// the unit's address). One plan thread checks the plans every period; a plan
// due in (previous check, now] fires once and switches all outputs of the
// unit on a switching thread, checks the states, warns when the switch did
// not take and broadcasts MSG_PDX_POWER_ALL_SWITCH when it did.
//
// Threads and locks: the box map under a reader/writer lock (delegates
// exclusive, the plan thread shared while it copies); the switching threads
// work on their copy of the box and share the one CPDX. Stop wakes every wait
// and joins the plan thread and the switching threads.
#pragma once

#include "least_manager.h"
#include "pdx.h"

#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <plexa_os/RwLock.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qsv {

class CTVKResourceMgr;

class CAutoPDX {
public:
    using Clock = std::chrono::system_clock;
    struct Hooks {
        CTVKResourceMgr *resources = nullptr;
        CPDX *pdx = nullptr;
        std::function<Clock::time_point()> now;
        std::function<bool(const std::string &host, int timeoutMs)> pingTimedOut;
        std::function<void(TVKMSG_PTR)> broadcast;
        std::function<void(const std::wstring &id, std::shared_ptr<STU_WARN_INFO>)> warn;
        int periodMs = 5000;
        int verifyWaitMs = 30000; // after a switch, before its states are read
    };

    static CAutoPDX &GetInstance();
    explicit CAutoPDX(Hooks hooks);
    ~CAutoPDX();

    // Start step 16: enumerates the boxes, registers the delegates, starts
    // the plan thread; {0, 0x60001} or the enumeration's failure.
    TVKRESULT Start();
    void Stop();

    void OnBoxesChanged(const TVK_RESOURCE_LIST &records);
    void OnBoxesDeleted(const TVK_RESOURCE_LIST &records);
    // One check of every plan for the moments in (previous, now].
    void CheckPlans(Clock::time_point previous, Clock::time_point now);
    // Switches all outputs of the box's unit (action 1 on, 2 off).
    void SwitchAll(const DVS_RESOURCE &box, int action);
    // Whether a plan has a moment in (previous, now].
    static bool IsDue(const TIMED_POWER &plan, Clock::time_point previous, Clock::time_point now);
    // Waits for the switching threads started so far.
    void JoinSwitches();

private:
    void PlanLoop();
    bool WaitStop(int ms);

    Hooks m_hooks;
    mutable plexa::os::WriterPreferringLock m_lock;
    std::map<std::wstring, std::shared_ptr<DVS_RESOURCE>> m_boxes;
    bool m_registered = false;

    std::mutex m_stopLock;
    std::condition_variable m_stopCv;
    bool m_stopping = false;
    std::thread m_planThread;
    std::mutex m_switchLock;
    std::list<std::thread> m_switches;
};

} // namespace qsv
