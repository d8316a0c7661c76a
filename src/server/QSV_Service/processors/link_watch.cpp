// The processors' link warnings (see link_watch.h).
#include "link_watch.h"

#include "alarm_event.h"
#include "service_log.h"
#include "text_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_ResourceRecords/MessageRecords.h>

#include <ctime>
#include <optional>
#include <vector>

namespace qsv {

namespace {

// Polls the processors' drivers and turns a link that goes from up to down into a warning.
// CheckOnce copies the watched ids, asks each driver without holding the lock, then compares the
// answer with the state kept in m_links. Watch, Forget and Removed change that same map from
// outside, so each id is looked up again after its driver has answered. Drops and removals both
// leave through ReportProcessorWarning.
constexpr std::uint32_t kWarnLevel = 1;

// Now as the warn store keeps times: UTC "YYYY-MM-DD HH:MM:SS".
std::wstring UtcNowText()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return FromUtf8(text);
}

// The driver's answer whether the processor is on line; empty when no
// loaded driver serves it (nothing to tell then).
std::optional<bool> IsOnline(const std::wstring &id)
{
    CProcessor *driver = CProcessorMgr::GetInstance().FindProcessor(id);
    if (!driver || !driver->IsLoaded() || !driver->Api().DllIsProcOnline)
        return std::nullopt;
    return driver->Api().DllIsProcOnline(&id);
}

} // namespace

void ReportProcessorWarning(const std::wstring &id, const std::wstring &name, std::uint32_t code)
{
    auto info = std::make_shared<STU_WARN_INFO>();
    info->type = RT_PROCESSOR;
    info->device = name.empty() ? id : name;
    info->time = UtcNowText();
    info->warnlevel = kWarnLevel;
    info->code = code;
    // Any code other than the removal code gets the "link dropped" text, so a new code needs its
    // own case here.
    info->desc = code == kWarnProcessorRemoved ? L"removed from the configuration" : L"link dropped";
    ServiceLog(LogLevel::Warn, "CProcessorLinkWatch",
               "processor " + ToUtf8(info->device) + " (" + ToUtf8(id) + "): " + ToUtf8(info->desc));
    CAlarmEventReport::GetInstance().OnDeviceWarn(&id, info);
}

CProcessorLinkWatch &CProcessorLinkWatch::GetInstance()
{
    static CProcessorLinkWatch instance;
    return instance;
}

void CProcessorLinkWatch::Start()
{
    if (HasThreads())
        return;
    SetPeriod(kPeriodMs);
    if (!StartThread())
        ServiceLog(LogLevel::Error, "CProcessorLinkWatch", "no thread: processor link drops are not reported");
}

void CProcessorLinkWatch::StopWatching()
{
    // The worker is stopped before the lock is taken, because a pass still running needs that lock
    // to finish. Clearing the map means that a later start knows no earlier states.
    Stop(std::chrono::milliseconds(5000));
    std::lock_guard lock(m_lock);
    m_links.clear();
}

void CProcessorLinkWatch::Watch(const std::wstring &id, const std::wstring &name)
{
    std::lock_guard lock(m_lock);
    // Watching an id again replaces its whole entry, so known returns to false and the next answer
    // is taken as a first one.
    m_links[id] = Link{name};
}

void CProcessorLinkWatch::Forget(const std::wstring &id)
{
    std::lock_guard lock(m_lock);
    m_links.erase(id);
}

void CProcessorLinkWatch::Removed(const std::wstring &id, const std::wstring &name)
{
    // Forgetting comes first, so a pass that looks the id up afterwards finds nothing and does not
    // add a drop to the removal.
    Forget(id);
    ReportProcessorWarning(id, name, kWarnProcessorRemoved);
}

void CProcessorLinkWatch::CheckOnce()
{
    std::vector<std::wstring> ids;
    {
        std::lock_guard lock(m_lock);
        for (const auto &[id, link] : m_links)
            ids.push_back(id);
    }
    // The drivers are asked outside the lock: a driver may wait for a report
    // whose handler reaches the path finder, which watches and forgets.
    for (const std::wstring &id : ids) {
        const std::optional<bool> online = IsOnline(id);
        // Without an answer the stored state stays as it was: a link last seen up and next seen
        // down still counts as a drop.
        if (!online)
            continue;
        std::wstring dropped, up;
        {
            std::lock_guard lock(m_lock);
            auto it = m_links.find(id);
            if (it == m_links.end())
                continue; // forgotten while the driver was asked
            Link &link = it->second;
            const std::wstring &name = link.name.empty() ? id : link.name;
            // Only changes are told. For the answers down, up, up, down, down, the first is
            // silent, the second logs a link up, the fourth warns, and the others say nothing.
            if (link.known && link.up && !*online)
                dropped = name;
            if (*online && !(link.known && link.up))
                up = name;
            link.known = true;
            link.up = *online;
        }
        // The names were copied under the lock, since the map entry may be gone by now. Reporting
        // happens unlocked, so a handler can call Watch or Forget without deadlock.
        if (!up.empty())
            ServiceLog(LogLevel::Info, "CProcessorLinkWatch", "processor " + ToUtf8(up) + " (" + ToUtf8(id) + "): link up");
        if (!dropped.empty())
            ReportProcessorWarning(id, dropped, kWarnProcessorLinkDropped);
    }
}

} // namespace qsv
