// Alarm and event reporting: every device warning or event is pushed to the
// clients, handed to the optional SNMP library, and queued for the warning or
// event store, which the reporter's own worker thread writes. Reports arrive
// on any thread through two process-wide slots (filled by Init) that plug-ins
// and the exported WarnInfoReport / EventInfoReport call through.
#pragma once

#include "log_stores.h"
#include "my_thread.h"
#include "result_codes.h"

#include <plexa_os/Library.h>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace qsv {

using WarnReportFn = int (*)(const std::wstring *source, std::shared_ptr<STU_WARN_INFO> record);
using EventReportFn = int (*)(const std::wstring *source, std::shared_ptr<STU_EVENT_INFO> record);

// The two report slots. Empty until CAlarmEventReport::Init.
std::atomic<WarnReportFn> &WarnReportSlot();
std::atomic<EventReportFn> &EventReportSlot();

// One pending store write.
class IDbWriter {
public:
    virtual ~IDbWriter() = default;
    virtual bool Write() = 0;
};

class CAlarmEventReport : public CMyThread {
public:
    static CAlarmEventReport &GetInstance();
    ~CAlarmEventReport() override;

    // Fills the slots, opens both stores, loads the SNMP library when present
    // and starts the writer thread. Always success.
    TVKRESULT Init();
    // Stops the writer, writes what is still queued, lets go of SNMP.
    void Uninit();
    int OnDeviceWarn(const std::wstring *source, const std::shared_ptr<STU_WARN_INFO> &record);
    int OnDeviceEvent(const std::wstring *source, const std::shared_ptr<STU_EVENT_INFO> &record);
    void Enqueue(std::unique_ptr<IDbWriter> writer);
    // Final release: unloads the SNMP library.
    void FreeSnmpLibrary();

protected:
    void OnWake() override;

private:
    CAlarmEventReport();
    void LoadSnmp();

    std::mutex m_queueLock;
    std::list<std::unique_ptr<IDbWriter>> m_queue;
    std::mutex m_snmpLock;
    plexa::os::SharedLibrary m_snmp;
    using InitFn = int (*)(int);
    using UninitFn = void (*)();
    using SendWarnFn = int (*)(const std::wstring *, STU_WARN_INFO *);
    using SendEventFn = int (*)(const std::wstring *, STU_EVENT_INFO *);
    InitFn m_snmpInit = nullptr;
    UninitFn m_snmpUninit = nullptr;
    SendWarnFn m_sendWarn;
    SendEventFn m_sendEvent;
};

} // namespace qsv
