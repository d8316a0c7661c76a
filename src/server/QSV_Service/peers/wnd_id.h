// Window ids: three independent pools, each a counter over its own range, so
// ids of different kinds never collide: window handles (1 .. 0x3FFFFFFE),
// device-side window ids (10000 .. 0x1FFFFE) and multi-device window ids
// (0xE00001 .. 0xEFFFFE). Ids are never given back; a pool wraps around to
// its first id after its last. After a wrap a pool skips the ids that the
// owner's "in use" check reports as still held by an open window. Any thread
// may call; each pool has its own lock.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

namespace qsv {

class CWndIDPool {
public:
    // Reports whether an id is still held by an open window.
    using InUseFn = std::function<bool(std::uint32_t id)>;

    CWndIDPool(std::uint32_t lower, std::uint32_t upper) : m_counter(lower), m_upper(upper), m_lower(lower) {}

    std::uint32_t AllocID();
    // Later ids come after `value` (compared as signed 32-bit numbers).
    void RaiseTo(std::uint32_t value);
    // Installed by the window engine; consulted only after a wrap.
    void SetInUseCheck(InUseFn check);
    // Tests: the counter as it stands.
    void SetCounterForTest(std::uint32_t counter);

private:
    std::uint32_t Next(); // counter + 1, wrapping; under the lock

    std::mutex m_lock;
    std::uint32_t m_counter;
    std::uint32_t m_upper;
    std::uint32_t m_lower;
    bool m_wrapped = false;
    InUseFn m_inUse;
};

class CWndIDGenerator {
public:
    static CWndIDGenerator &GetInstance();
    CWndIDPool &WindowPool() { return m_window; }
    CWndIDPool &DeviceWindowPool() { return m_deviceWindow; }
    CWndIDPool &MultiDevicePool() { return m_multiDevice; }

private:
    CWndIDGenerator() = default;
    CWndIDPool m_window{0, 0x3FFFFFFF};
    CWndIDPool m_deviceWindow{9999, 0x1FFFFF};
    CWndIDPool m_multiDevice{0xE00000, 0xEFFFFF};
};

// The multi-device pool's next id (multi-device wall manager).
std::uint32_t AllocMultiDeviceWndID();
// The device-window pool's next id (processor-driver callback).
std::uint32_t AllocDeviceWndID();

} // namespace qsv
