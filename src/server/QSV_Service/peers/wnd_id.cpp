// Window ids (see wnd_id.h).
#include "wnd_id.h"

namespace qsv {

std::uint32_t CWndIDPool::Next()
{
    ++m_counter;
    if (m_counter >= m_upper) {
        m_counter = m_lower + 1;
        m_wrapped = true;
    }
    return m_counter;
}

std::uint32_t CWndIDPool::AllocID()
{
    std::lock_guard lock(m_lock);
    std::uint32_t id = Next();
    if (!m_wrapped || !m_inUse)
        return id;
    // Skip ids still held, at most one full round (when every id is held
    // the pool hands out the next one all the same rather than spin).
    const std::uint64_t range = static_cast<std::uint64_t>(m_upper) - m_lower - 1;
    for (std::uint64_t tried = 1; tried < range && m_inUse(id); ++tried)
        id = Next();
    return id;
}

void CWndIDPool::RaiseTo(std::uint32_t value)
{
    std::lock_guard lock(m_lock);
    if (static_cast<std::int32_t>(m_counter) < static_cast<std::int32_t>(value))
        m_counter = value;
}

void CWndIDPool::SetInUseCheck(InUseFn check)
{
    std::lock_guard lock(m_lock);
    m_inUse = std::move(check);
}

void CWndIDPool::SetCounterForTest(std::uint32_t counter)
{
    std::lock_guard lock(m_lock);
    m_counter = counter;
}

CWndIDGenerator &CWndIDGenerator::GetInstance()
{
    static CWndIDGenerator instance;
    return instance;
}

std::uint32_t AllocMultiDeviceWndID() { return CWndIDGenerator::GetInstance().MultiDevicePool().AllocID(); }
std::uint32_t AllocDeviceWndID() { return CWndIDGenerator::GetInstance().DeviceWindowPool().AllocID(); }

} // namespace qsv
