// Window ids (see wnd_id.h).
#include "wnd_id.h"

namespace qsv {

std::uint32_t CWndIDPool::Next()
{
    ++m_counter;
    if (m_counter >= m_upper)
        m_counter = m_lower + 1;
    return m_counter;
}

std::uint32_t CWndIDPool::AllocID()
{
    std::lock_guard lock(m_lock);
    std::uint32_t id = 0;
    if (!m_released.empty()) {
        id = *m_released.begin();
        m_released.erase(m_released.begin());
    } else {
        id = Next();
        // Skip ids still held, at most one full round (when every id is held
        // the pool hands out the next one all the same rather than spin).
        // Before any wrap too: an id held through Hold (a client's choice, a
        // restored window's) may lie ahead of the counter, and handing it
        // out gave two windows one handle.
        const std::uint64_t range = static_cast<std::uint64_t>(m_upper) - m_lower - 1;
        for (std::uint64_t tried = 1; tried < range && m_held.count(id); ++tried)
            id = Next();
    }
    ++m_held[id];
    return id;
}

void CWndIDPool::Hold(std::uint32_t id)
{
    std::lock_guard lock(m_lock);
    if (!InRange(id))
        return;
    m_released.erase(id);
    ++m_held[id];
}

void CWndIDPool::Release(std::uint32_t id)
{
    std::lock_guard lock(m_lock);
    auto it = m_held.find(id);
    if (it == m_held.end())
        return;
    if (--it->second == 0) {
        m_held.erase(it);
        if (m_recycle)
            m_released.insert(id);
    }
}

void CWndIDPool::RaiseTo(std::uint32_t value)
{
    std::lock_guard lock(m_lock);
    if (static_cast<std::int32_t>(m_counter) < static_cast<std::int32_t>(value))
        m_counter = value;
}

bool CWndIDPool::IsHeld(std::uint32_t id)
{
    std::lock_guard lock(m_lock);
    return m_held.count(id) != 0;
}

size_t CWndIDPool::HeldCount()
{
    std::lock_guard lock(m_lock);
    return m_held.size();
}

void CWndIDPool::SetCounterForTest(std::uint32_t counter)
{
    std::lock_guard lock(m_lock);
    m_counter = counter;
}

void CWndIDPool::ResetForTest()
{
    std::lock_guard lock(m_lock);
    m_counter = m_lower;
    m_held.clear();
    m_released.clear();
}

CWndIDGenerator &CWndIDGenerator::GetInstance()
{
    static CWndIDGenerator instance;
    return instance;
}

std::uint32_t AllocMultiDeviceWndID() { return CWndIDGenerator::GetInstance().MultiDevicePool().AllocID(); }
std::uint32_t AllocDeviceWndID() { return CWndIDGenerator::GetInstance().DeviceWindowPool().AllocID(); }

} // namespace qsv
