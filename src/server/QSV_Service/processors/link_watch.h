// The warnings of the processors' links in the warn log: a processor whose
// link was up and went down, and a processor removed from the
// configuration, each leave a warning (device type RT_PROCESSOR, the
// processor's name, the codes below), as the drivers' own warnings do. The
// drivers report no link state of their own, so one worker asks each
// watched processor's driver whether it is on line (DllIsProcOnline answers
// from the driver's state, without a device exchange) once per period.
// The path finder, which connects and disconnects the processors, tells
// the watch what it connected and what it took away.
#pragma once

#include "my_thread.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace qsv {

// Warning codes of the master's own processor warnings (texts in
// "warncode/tvk_warn_code_<language>.xml").
inline constexpr std::uint32_t kWarnProcessorLinkDropped = 0xF001;
inline constexpr std::uint32_t kWarnProcessorRemoved = 0xF002;

class CProcessorLinkWatch : public CMyThread {
public:
    static CProcessorLinkWatch &GetInstance();
    static constexpr int kPeriodMs = 1000;

    // Starts the worker (idempotent).
    void Start();
    void StopWatching();
    // A processor the path finder connected: watched from now, its first
    // answer counts as its state.
    void Watch(const std::wstring &id, const std::wstring &name);
    // A processor disconnected on purpose (its connection changed): not
    // watched until it is watched again, so the disconnect is no drop.
    void Forget(const std::wstring &id);
    // A processor removed from the configuration: its warning, then it is
    // forgotten.
    void Removed(const std::wstring &id, const std::wstring &name);
    // One pass over the watched processors (what the worker runs each period).
    void CheckOnce();

protected:
    void OnWake() override { CheckOnce(); }
    void OnTimeout(int) override { CheckOnce(); }

private:
    CProcessorLinkWatch() = default;
    struct Link {
        std::wstring name;
        bool known = false; // its state was read once
        bool up = false;
    };
    std::mutex m_lock;
    std::map<std::wstring, Link> m_links;
};

// Writes one of the master's processor warnings (stored, pushed, and handed
// to SNMP like a driver's).
void ReportProcessorWarning(const std::wstring &id, const std::wstring &name, std::uint32_t code);

} // namespace qsv
