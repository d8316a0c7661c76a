// Window ids: three independent pools, each over its own range, so ids of
// different kinds never collide: window handles (1 .. 0x3FFFFFFE),
// device-side window ids (10000 .. 0x1FFFFE) and multi-device window ids
// (0xE00001 .. 0xEFFFFE).
//
// Each pool keeps, under its own mutex and nothing else, which of its ids are
// held: an id handed out is held until it is given back; an id that enters
// from elsewhere (a window restored after a restart, an id a client asked
// for) is held through Hold. An id held twice (a replaced window's id taken
// by its successor before the old one left) is free only after both gave it
// back. Ids given back are handed out again first, lowest first (window
// handles excepted, see the generator); otherwise
// the counter moves on, wrapping to its first id after its last, and skips
// the ids still held (one held from elsewhere may lie ahead of it). The pool never looks at a wall or takes any
// other lock, so callers may hold their window lists while they allocate.
// Any thread may call.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>

namespace qsv {

class CWndIDPool {
public:
    // Without `recycle`, an id given back is only no longer held: it comes
    // again after the counter wrapped, not at once.
    CWndIDPool(std::uint32_t lower, std::uint32_t upper, bool recycle = true)
        : m_counter(lower), m_upper(upper), m_lower(lower), m_recycle(recycle)
    {}

    // The lowest id given back, else the counter's next id not held; the id
    // is held from now on.
    std::uint32_t AllocID();
    // An id that came from elsewhere is held (once more). Ids outside the
    // pool's range are ignored.
    void Hold(std::uint32_t id);
    // Gives one hold of the id back; at the last one it may be handed out
    // again. An id not held is ignored.
    void Release(std::uint32_t id);
    // Later ids come after `value` (compared as signed 32-bit numbers).
    void RaiseTo(std::uint32_t value);
    bool IsHeld(std::uint32_t id);
    size_t HeldCount();
    // Tests: the counter as it stands; a pool as new.
    void SetCounterForTest(std::uint32_t counter);
    void ResetForTest();

private:
    std::uint32_t Next(); // counter + 1, wrapping; under the lock
    bool InRange(std::uint32_t id) const { return id > m_lower && id < m_upper; }

    std::mutex m_lock;
    std::uint32_t m_counter;
    std::uint32_t m_upper;
    std::uint32_t m_lower;
    bool m_recycle;
    std::map<std::uint32_t, std::uint32_t> m_held; // id -> holds
    std::set<std::uint32_t> m_released;
};

class CWndIDGenerator {
public:
    static CWndIDGenerator &GetInstance();
    CWndIDPool &WindowPool() { return m_window; }
    CWndIDPool &DeviceWindowPool() { return m_deviceWindow; }
    CWndIDPool &MultiDevicePool() { return m_multiDevice; }

private:
    CWndIDGenerator() = default;
    // Clients, mirrors and delayed style changes name windows by handle for
    // a while after they closed: handles are not handed out again at once.
    CWndIDPool m_window{0, 0x3FFFFFFF, false};
    CWndIDPool m_deviceWindow{9999, 0x1FFFFF};
    CWndIDPool m_multiDevice{0xE00000, 0xEFFFFF};
};

// The multi-device pool's next id (multi-device wall manager).
std::uint32_t AllocMultiDeviceWndID();
// The device-window pool's next id (processor-driver callback).
std::uint32_t AllocDeviceWndID();

} // namespace qsv
