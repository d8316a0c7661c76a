// The per-device bound on waiting requests (see device_wait_gate.h).
#include "device_wait_gate.h"

#include "text_p.h"

#include <QSV_DriverInterface/ProcessorSDK.h>

#include <utility>

namespace qsv {

CDeviceWaitGate::Pass::Pass(Pass &&other) noexcept
    : m_gate(std::exchange(other.m_gate, nullptr)), m_key(std::move(other.m_key)), m_probe(other.m_probe)
{
}

CDeviceWaitGate::Pass &CDeviceWaitGate::Pass::operator=(Pass &&other) noexcept
{
    if (this != &other) {
        Leave();
        m_gate = std::exchange(other.m_gate, nullptr);
        m_key = std::move(other.m_key);
        m_probe = other.m_probe;
    }
    return *this;
}

CDeviceWaitGate::Pass::~Pass() { Leave(); }

void CDeviceWaitGate::Pass::Leave()
{
    if (auto *gate = std::exchange(m_gate, nullptr))
        gate->Leave(m_key, m_probe);
}

void CDeviceWaitGate::Pass::Answered()
{
    if (m_gate)
        m_gate->Report(m_key, true);
}

void CDeviceWaitGate::Pass::TimedOut()
{
    if (m_gate)
        m_gate->Report(m_key, false);
}

CDeviceWaitGate &CDeviceWaitGate::GetInstance()
{
    static CDeviceWaitGate gate;
    return gate;
}

CDeviceWaitGate::CDeviceWaitGate() : CDeviceWaitGate(Settings{}) {}
CDeviceWaitGate::CDeviceWaitGate(Settings settings) : m_settings(settings) {}

CDeviceWaitGate::Pass CDeviceWaitGate::Enter(const std::string &key, Refusal *why)
{
    auto refuse = [&](Refusal r) {
        if (why)
            *why = r;
        return Pass();
    };
    std::lock_guard lock(m_lock);
    Device &d = m_devices[key];
    const auto now = std::chrono::steady_clock::now();
    bool probe = false;
    if (d.unresponsive) {
        if (d.probing || now - d.lastTry < m_settings.probeAfter)
            return refuse(Refusal::Unresponsive);
        probe = true;
    }
    if (d.waiting >= m_settings.maxPerDevice)
        return refuse(Refusal::Busy);
    ++d.waiting;
    d.probing = d.probing || probe;
    d.lastTry = now;
    if (why)
        *why = Refusal::None;
    return Pass(this, key, probe);
}

void CDeviceWaitGate::Leave(const std::string &key, bool probe)
{
    std::lock_guard lock(m_lock);
    auto it = m_devices.find(key);
    if (it == m_devices.end())
        return;
    --it->second.waiting;
    if (probe)
        it->second.probing = false;
    if (it->second.waiting <= 0 && !it->second.unresponsive)
        m_devices.erase(it); // the map holds only devices in use or unresponsive
}

void CDeviceWaitGate::Report(const std::string &key, bool answered)
{
    std::lock_guard lock(m_lock);
    auto it = m_devices.find(key);
    if (it == m_devices.end())
        return;
    it->second.unresponsive = !answered;
    it->second.lastTry = std::chrono::steady_clock::now();
}

bool CDeviceWaitGate::IsUnresponsive(const std::string &key) const
{
    std::lock_guard lock(m_lock);
    auto it = m_devices.find(key);
    return it != m_devices.end() && it->second.unresponsive;
}

int CDeviceWaitGate::Waiting(const std::string &key) const
{
    std::lock_guard lock(m_lock);
    auto it = m_devices.find(key);
    return it == m_devices.end() ? 0 : it->second.waiting;
}

void CDeviceWaitGate::Reset(Settings settings)
{
    std::lock_guard lock(m_lock);
    m_settings = settings;
    m_devices.clear();
}

uint64_t CallProcessorThroughGate(const std::wstring &processorId, const std::function<uint64_t()> &call)
{
    CDeviceWaitGate::Pass pass = CDeviceWaitGate::GetInstance().Enter("processor:" + ToUtf8(processorId));
    if (!pass)
        return MakeDriverResult(kProcStatusTimeout);
    const uint64_t r = call();
    if (ProcResultStatus(r) == kProcStatusTimeout)
        pass.TimedOut();
    else
        pass.Answered();
    return r;
}

} // namespace qsv
