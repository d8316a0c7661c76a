// The reports of the processor drivers. OnProcessorSdkMsgCallback (the
// second callback every driver gets) looks the message code up in the
// handler table that the wall registry installed and calls the handler on
// the driver's thread; an unknown code, or no table, does nothing.
//
// CProReportTable is that table with the first-level handlers: warnings and
// events become alarm records; device-state codes (0x2001 to 0x2007) go to
// the walls and their follow-ups while "JobResumed" is on (or absent) and
// are then reported as events; window codes go to the walls. What lies above
// this library (the walls, the multi-device walls) is reached through hooks
// the wall registry fills. The table is filled before it is installed and
// not changed afterwards, so dispatch reads it without a lock.
#pragma once

#include <QSV_DriverInterface/ProSdkMsg.h>

#include <QSV_ResourceRecords/MessageRecords.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace qsv {

class CProReportTable {
public:
    using Handler = std::function<void(const std::wstring &processorId, CProSdkMsg &msg)>;

    struct Hooks {
        // Every wall that shows the processor, with the per-wall handler of the code.
        std::function<void(const std::wstring &processorId, CProSdkMsg &msg)> forwardToWalls;
        // Follow-ups of the multi-device walls.
        std::function<void(const std::wstring &processorId, CProSdkMsg &msg)> boardOnline;
        std::function<void(const std::wstring &processorId, CProSdkMsg &msg)> boardOffline;
        std::function<void(const std::wstring &processorId)> restoreWindows;
        std::function<void(const std::wstring &processorId)> markOffline;
        // "JobResumed": empty means on.
        std::function<bool()> jobResumed;
        // The alarm reports; empty: CAlarmEventReport.
        std::function<void(const std::wstring &source, std::shared_ptr<STU_WARN_INFO>)> warn;
        std::function<void(const std::wstring &source, std::shared_ptr<STU_EVENT_INFO>)> event;
        // The snapshot wait step of 0x2005; empty: CTVKSnapshotMgr.
        std::function<void(const std::wstring &processorId)> processorReported;
    };

    // Fills the table with the first-level handlers of every code.
    void Fill();
    void SetHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    Hooks &GetHooks() { return m_hooks; }
    // Replaces one entry (tests; the wall registry's own handlers).
    void SetHandler(uint32_t code, Handler handler) { m_handlers[code] = std::move(handler); }
    void Dispatch(const std::wstring &processorId, CProSdkMsg &msg) const;

    void OnProWarn(const std::wstring &processorId, CProSdkMsg &msg) const;
    void OnProEvent(const std::wstring &processorId, CProSdkMsg &msg) const;
    void OnProDeviceState(const std::wstring &processorId, CProSdkMsg &msg) const;
    void OnProWindow(const std::wstring &processorId, CProSdkMsg &msg) const;

private:
    std::map<uint32_t, Handler> m_handlers;
    Hooks m_hooks;
};

// A copy of a report of the same kind (the driver frees its own object when
// the callback returns; work that runs later keeps the copy).
std::shared_ptr<CProSdkMsg> CopyProSdkMsg(const CProSdkMsg &msg);

// The table the driver callback dispatches to; null uninstalls it. The
// caller keeps the table alive while installed.
void InstallProReportTable(const CProReportTable *table);

} // namespace qsv
