// Alarm and event reporting (see alarm_event.h).
#include "alarm_event.h"

#include "msg_broadcaster.h"
#include "service_files.h"
#include "text_p.h"

#include <filesystem>

namespace qsv {

namespace {

// Takes device warnings and events from any thread, broadcasts them to clients, passes them to an
// SNMP sender and queues a database write for the worker thread. Init points the report slots at
// callbacks that forward to the singleton. The senders start as the no-op functions here, so
// reporting works without an SNMP library. The queue and the SNMP state each have their own lock.
int NoWarnSender(const std::wstring *, STU_WARN_INFO *) { return 0; }
int NoEventSender(const std::wstring *, STU_EVENT_INFO *) { return 0; }

int WarnReportCallback(const std::wstring *source, std::shared_ptr<STU_WARN_INFO> record)
{
    return CAlarmEventReport::GetInstance().OnDeviceWarn(source, record);
}

int EventReportCallback(const std::wstring *source, std::shared_ptr<STU_EVENT_INFO> record)
{
    return CAlarmEventReport::GetInstance().OnDeviceEvent(source, record);
}

// Shares ownership of the record, which therefore stays alive until the worker has written it.
class CWarnWriter : public IDbWriter {
public:
    CWarnWriter(std::wstring source, std::shared_ptr<STU_WARN_INFO> r)
        : m_source(std::move(source)), m_record(std::move(r))
    {}
    bool Write() override { return CWarnManager::GetInstance().Add(m_record); }

private:
    std::wstring m_source;
    std::shared_ptr<STU_WARN_INFO> m_record;
};

class CEventWriter : public IDbWriter {
public:
    CEventWriter(std::wstring source, std::shared_ptr<STU_EVENT_INFO> r)
        : m_source(std::move(source)), m_record(std::move(r))
    {}
    bool Write() override { return CEventManager::GetInstance().Add(m_record); }

private:
    std::wstring m_source;
    std::shared_ptr<STU_EVENT_INFO> m_record;
};

} // namespace

// The function-local static is built on first use, so a caller does not depend on the
// initialisation order of other globals.
std::atomic<WarnReportFn> &WarnReportSlot()
{
    static std::atomic<WarnReportFn> slot{nullptr};
    return slot;
}

std::atomic<EventReportFn> &EventReportSlot()
{
    static std::atomic<EventReportFn> slot{nullptr};
    return slot;
}

CAlarmEventReport &CAlarmEventReport::GetInstance()
{
    static CAlarmEventReport instance;
    return instance;
}

CAlarmEventReport::CAlarmEventReport() : m_sendWarn(&NoWarnSender), m_sendEvent(&NoEventSender) {}

CAlarmEventReport::~CAlarmEventReport()
{
    // The worker has to stop here, while the queue and the OnWake override still exist; the base
    // destructor runs after both are gone.
    Stop();
    // Writers still queued at process exit are dropped unwritten.
}

TVKRESULT CAlarmEventReport::Init()
{
    WarnReportSlot() = &WarnReportCallback;
    EventReportSlot() = &EventReportCallback;
    CWarnManager::GetInstance().Prepare();
    CWarnManager::GetInstance().Open(SettingsDir() + WARN_DB_FILE);
    CEventManager::GetInstance().Open(SettingsDir() + EVENT_DB_FILE);
    LoadSnmp();
    SetPeriod(50);
    // Ends a worker left running by an earlier Init before a new one starts.
    Stop();
    StartThread();
    return MakeMasterResult(kStatusOk);
}

void CAlarmEventReport::LoadSnmp()
{
    std::lock_guard lock(m_snmpLock);
    // Uninit leaves the library loaded, so a later Init skips loading and only looks the functions
    // up again.
    if (!m_snmp.IsOpen()) {
        std::error_code ec;
        if (!std::filesystem::exists(ToUtf8(ServiceDir() + SNMP_LIBRARY_NAME), ec))
            return; // the SNMP library is optional
        auto result = plexa::os::LoadCheckedLibrary(ToUtf8(ServiceDir() + SNMP_LIBRARY_NAME), {});
        if (!result.library)
            return; // a missing SNMP library is not an error
        m_snmp = std::move(*result.library);
    }
    m_snmpInit = m_snmp.Function<InitFn>("DllInitSNMP");
    m_snmpUninit = m_snmp.Function<UninitFn>("DllUninitSNMP");
    // The senders are replaced only after the library's init returned 0; a function it does not
    // export leaves the no-op in place.
    if (m_snmpInit && m_snmpInit(0) == 0) {
        if (auto f = m_snmp.Function<SendWarnFn>("DllSendSNMPWarn"))
            m_sendWarn = f;
        if (auto f = m_snmp.Function<SendEventFn>("DllSendSNMPEvent"))
            m_sendEvent = f;
    }
}

// Uninit has to run first: closing does not reset the sender pointers, which may still point into
// the library.
void CAlarmEventReport::FreeSnmpLibrary()
{
    std::lock_guard lock(m_snmpLock);
    m_snmp.Close();
}

int CAlarmEventReport::OnDeviceWarn(const std::wstring *source, const std::shared_ptr<STU_WARN_INFO> &record)
{
    if (!record)
        return 0;
    auto msg = std::make_unique<MSG_WARN_INFO>();
    msg->info = record;
    CTVKMsgBroadcaster::GetInstance().Broadcast(TVKMSG_PTR(std::move(msg)));
    SendWarnFn send;
    {
        // The pointer is copied under the lock and called outside it, so a slow send does not
        // block other reporters.
        std::lock_guard lock(m_snmpLock);
        send = m_sendWarn;
    }
    send(source, record.get());
    // Without a worker the record has still been broadcast and sent, but it is not stored.
    if (HasThreads())
        Enqueue(std::make_unique<CWarnWriter>(source ? *source : std::wstring(), record));
    return 0;
}

int CAlarmEventReport::OnDeviceEvent(const std::wstring *source, const std::shared_ptr<STU_EVENT_INFO> &record)
{
    // An event with id 26 is dropped before it reaches clients, SNMP or the store.
    if (!record || record->id == 26)
        return 0;
    auto msg = std::make_unique<MSG_EVENT_INFO>();
    msg->info = record;
    CTVKMsgBroadcaster::GetInstance().Broadcast(TVKMSG_PTR(std::move(msg)));
    SendEventFn send;
    {
        std::lock_guard lock(m_snmpLock);
        send = m_sendEvent;
    }
    send(source, record.get());
    if (HasThreads())
        Enqueue(std::make_unique<CEventWriter>(source ? *source : std::wstring(), record));
    return 0;
}

void CAlarmEventReport::Enqueue(std::unique_ptr<IDbWriter> writer)
{
    if (!writer)
        return;
    {
        std::lock_guard lock(m_queueLock);
        m_queue.push_back(std::move(writer));
    }
    // Wakes the worker after the queue lock is released, so it can take the lock at once.
    Wake();
}

void CAlarmEventReport::OnWake()
{
    std::list<std::unique_ptr<IDbWriter>> taken;
    {
        std::lock_guard lock(m_queueLock);
        // Swapping empties the queue in one step, so reporters can keep queueing during the
        // database writes, which run in arrival order.
        taken.swap(m_queue);
    }
    for (auto &w : taken)
        w->Write();
}

void CAlarmEventReport::Uninit()
{
    Stop();
    {
        std::lock_guard lock(m_queueLock);
        for (auto &w : m_queue)
            w->Write();
        m_queue.clear();
    }
    std::lock_guard lock(m_snmpLock);
    if (m_snmp.IsOpen()) {
        // Back to the no-ops before the library shuts down, so a later report still has a function
        // to call.
        m_sendWarn = &NoWarnSender;
        m_sendEvent = &NoEventSender;
        if (m_snmpUninit)
            m_snmpUninit();
        m_snmpInit = nullptr;
        m_snmpUninit = nullptr;
    }
}

} // namespace qsv
