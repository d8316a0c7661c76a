// The driver report callback and the first-level handlers (see
// ProcessorReports.h). Runs on the drivers' threads; several at once.
#include <QSV_Processors/ProcessorReports.h>
#include <QSV_Processors/Processor.h>

#include "alarm_event.h"

#include <QSV_ResourceMgr/SnapshotMgr.h>

#include <atomic>

namespace qsv {

namespace {

std::atomic<const CProReportTable *> g_table{nullptr};

constexpr uint32_t kMultiDeviceSlot = 10;

} // namespace

void InstallProReportTable(const CProReportTable *table) { g_table = table; }

void OnProcessorSdkMsgCallback(const std::wstring *processorId, CProSdkMsg *msg)
{
    const CProReportTable *table = g_table.load();
    if (!table || !processorId || !msg)
        return;
    try {
        table->Dispatch(*processorId, *msg);
    } catch (...) {
        // Nothing may cross back into the driver.
    }
}

std::shared_ptr<CProSdkMsg> CopyProSdkMsg(const CProSdkMsg &msg)
{
    // Most derived kinds first: each cast below also accepts its subclasses.
    if (auto *m = dynamic_cast<const CProOpenDVPWndMsg *>(&msg))
        return std::make_shared<CProOpenDVPWndMsg>(*m);
    if (auto *m = dynamic_cast<const CProOpenDAPWndMsg *>(&msg))
        return std::make_shared<CProOpenDAPWndMsg>(*m);
    if (auto *m = dynamic_cast<const CProOpenDNPWndMsg *>(&msg))
        return std::make_shared<CProOpenDNPWndMsg>(*m);
    if (auto *m = dynamic_cast<const CProOpenDSPWndMsg *>(&msg))
        return std::make_shared<CProOpenDSPWndMsg>(*m);
    if (auto *m = dynamic_cast<const CProOpenWndMsg *>(&msg))
        return std::make_shared<CProOpenWndMsg>(*m);
    if (auto *m = dynamic_cast<const CProCloseWndMsg *>(&msg))
        return std::make_shared<CProCloseWndMsg>(*m);
    if (auto *m = dynamic_cast<const CProChangeStyleMsg *>(&msg))
        return std::make_shared<CProChangeStyleMsg>(*m);
    if (auto *m = dynamic_cast<const CProAduioVolumeChangeMsg *>(&msg))
        return std::make_shared<CProAduioVolumeChangeMsg>(*m);
    if (auto *m = dynamic_cast<const CProWndMsg *>(&msg))
        return std::make_shared<CProWndMsg>(*m);
    if (auto *m = dynamic_cast<const CProOpenWndSeqMsg *>(&msg)) {
        auto copy = std::make_shared<CProOpenWndSeqMsg>(m->msgCode);
        for (const auto &w : m->windows)
            if (w)
                copy->windows.push_back(std::static_pointer_cast<CProOpenWndMsg>(CopyProSdkMsg(*w)));
        return copy;
    }
    if (auto *m = dynamic_cast<const CProMoveWndSeqMsg *>(&msg)) {
        auto copy = std::make_shared<CProMoveWndSeqMsg>(m->msgCode);
        for (const auto &w : m->windows)
            if (w)
                copy->windows.push_back(std::static_pointer_cast<CProOpenWndMsg>(CopyProSdkMsg(*w)));
        return copy;
    }
    if (auto *m = dynamic_cast<const CProChangeWndStyleSeqMsg *>(&msg))
        return std::make_shared<CProChangeWndStyleSeqMsg>(*m);
    if (auto *m = dynamic_cast<const CProCloseWndSeqMsg *>(&msg))
        return std::make_shared<CProCloseWndSeqMsg>(*m);
    if (auto *m = dynamic_cast<const CProModePreviewMsg *>(&msg))
        return std::make_shared<CProModePreviewMsg>(*m);
    if (auto *m = dynamic_cast<const CProEventMsg *>(&msg))
        return std::make_shared<CProEventMsg>(*m);
    if (auto *m = dynamic_cast<const CProWarnMsg *>(&msg))
        return std::make_shared<CProWarnMsg>(*m);
    return std::make_shared<CProSdkMsg>(msg);
}

void CProReportTable::Fill()
{
    auto bind = [this](void (CProReportTable::*fn)(const std::wstring &, CProSdkMsg &) const) {
        return [this, fn](const std::wstring &id, CProSdkMsg &msg) { (this->*fn)(id, msg); };
    };
    m_handlers[PRO_MSG_WARN] = bind(&CProReportTable::OnProWarn);
    m_handlers[PRO_MSG_EVENT] = bind(&CProReportTable::OnProEvent);
    for (uint32_t code = PRO_MSG_SCREEN_BOARD_ONLINE; code <= PRO_MSG_PROCESSOR_RELINK; ++code)
        m_handlers[code] = bind(&CProReportTable::OnProDeviceState);
    for (uint32_t code = PRO_MSG_WND_OPENED; code <= PRO_MSG_WND_AUDIO_VOLUME; ++code)
        m_handlers[code] = bind(&CProReportTable::OnProWindow);
    for (uint32_t code = PRO_MSG_WND_OPENED_SEQ; code <= PRO_MSG_MODE_PREVIEW; ++code)
        m_handlers[code] = bind(&CProReportTable::OnProWindow);
}

void CProReportTable::Dispatch(const std::wstring &processorId, CProSdkMsg &msg) const
{
    auto it = m_handlers.find(msg.msgCode);
    if (it == m_handlers.end() || !it->second)
        return;
    it->second(processorId, msg);
}

void CProReportTable::OnProWarn(const std::wstring &processorId, CProSdkMsg &msg) const
{
    auto *warn = dynamic_cast<CProWarnMsg *>(&msg);
    if (!warn)
        return;
    auto info = std::make_shared<STU_WARN_INFO>();
    info->type = warn->deviceType;
    info->device = warn->source;
    info->time = warn->time;
    info->warnlevel = static_cast<uint32_t>(warn->alarmLevel);
    info->code = static_cast<uint32_t>(warn->alarmCode);
    info->desc = warn->description;
    if (m_hooks.warn)
        m_hooks.warn(processorId, info);
    else
        CAlarmEventReport::GetInstance().OnDeviceWarn(&processorId, info);
}

void CProReportTable::OnProEvent(const std::wstring &processorId, CProSdkMsg &msg) const
{
    auto *event = dynamic_cast<CProEventMsg *>(&msg);
    if (!event)
        return;
    auto info = std::make_shared<STU_EVENT_INFO>();
    info->device = event->source;
    info->devid = event->secondText;
    info->type = event->deviceType;
    info->slot = static_cast<uint32_t>(event->slotId);
    info->code = static_cast<uint32_t>(event->eventCode);
    info->id = static_cast<uint32_t>(event->eventId);
    info->exptType = static_cast<uint32_t>(event->reserved);
    info->desc = event->description;
    info->time = event->time;
    info->data = event->eventParam;
    if (m_hooks.event)
        m_hooks.event(processorId, info);
    else
        CAlarmEventReport::GetInstance().OnDeviceEvent(&processorId, info);
}

void CProReportTable::OnProDeviceState(const std::wstring &processorId, CProSdkMsg &msg) const
{
    const bool resumed = !m_hooks.jobResumed || m_hooks.jobResumed();
    if (resumed) {
        if (m_hooks.forwardToWalls)
            m_hooks.forwardToWalls(processorId, msg);
        const auto *event = dynamic_cast<const CProEventMsg *>(&msg);
        const bool multiDeviceSlot = event && event->slotId == static_cast<int32_t>(kMultiDeviceSlot);
        switch (msg.msgCode) {
        case PRO_MSG_SCREEN_BOARD_ONLINE:
        case PRO_MSG_INPUT_BOARD_ONLINE:
            if ((msg.msgCode == PRO_MSG_INPUT_BOARD_ONLINE || multiDeviceSlot) && m_hooks.boardOnline)
                m_hooks.boardOnline(processorId, msg);
            break;
        case PRO_MSG_SCREEN_BOARD_OFFLINE:
        case PRO_MSG_INPUT_BOARD_OFFLINE:
            if ((msg.msgCode == PRO_MSG_INPUT_BOARD_OFFLINE || multiDeviceSlot) && m_hooks.boardOffline)
                m_hooks.boardOffline(processorId, msg);
            break;
        case PRO_MSG_PROCESSOR_ONLINE:
            if (m_hooks.restoreWindows)
                m_hooks.restoreWindows(processorId);
            if (m_hooks.processorReported)
                m_hooks.processorReported(processorId);
            else
                CTVKSnapshotMgr::GetInstance().OnProcessorReported(processorId);
            break;
        case PRO_MSG_PROCESSOR_OFFLINE:
            if (m_hooks.markOffline)
                m_hooks.markOffline(processorId);
            break;
        default: break;
        }
    }
    OnProEvent(processorId, msg);
}

void CProReportTable::OnProWindow(const std::wstring &processorId, CProSdkMsg &msg) const
{
    if (m_hooks.forwardToWalls)
        m_hooks.forwardToWalls(processorId, msg);
}

} // namespace qsv
