// The three services the manager looks after, their state codes and the pure
// rules of the manager: how systemd's unit states map to state codes, when
// an init status counts as done, and what the start-all and exit commands
// must ask before they act. No thread and no window here.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace svcmgr {

// Always handled in this order: the master first, its two dependants after.
enum class Service : int { Master = 0, Preview = 1, GB28181 = 2 };
inline constexpr int kServiceCount = 3;
inline constexpr std::array<Service, kServiceCount> kAllServices{Service::Master, Service::Preview, Service::GB28181};

// State codes of one service (what the status page and the strip show).
namespace state {
inline constexpr int kStopped = 1;
inline constexpr int kStartPending = 2;
inline constexpr int kStopPending = 3;
inline constexpr int kRunning = 4; // running, its start-up not reported done
inline constexpr int kContinuePending = 5;
inline constexpr int kPausePending = 6;
inline constexpr int kPaused = 7;
inline constexpr int kInitialised = 8; // running and its start-up done
inline constexpr int kNotInstalled = 9;
} // namespace state

struct ServiceInfo {
    const wchar_t *program;   // program file beside the manager, also the unit name
    const wchar_t *initKey;   // its init-status key in ServiceMgrConfig.xml
    const wchar_t *nameKey;   // language key of its display name
};
const ServiceInfo &Info(Service service);
inline int Index(Service service) { return static_cast<int>(service); }

enum class Command { Install, Start, Stop, Delete };
// "-install", "-start", "-stop", "-delete".
const wchar_t *CommandOption(Command command);

// systemd's ActiveState of a unit as a state code: "inactive" and "failed"
// stopped, "activating" start pending, "deactivating" stop pending, "active"
// and "reloading" running. Anything else cannot be mapped (nullopt): the
// caller keeps the state it had.
std::optional<int> StateFromActiveState(std::string_view activeState);

// An init status counts as done when it reads as the decimal 1: leading
// blanks allowed, reading stops at the first non-digit (" 1", "01", "1x" are
// 1; "true", "" and "10" are not).
bool InitStatusReadsOne(const std::wstring &text);

// Stopped or gone (1 or 9): what the stop sequences wait for.
inline bool IsDown(int code) { return code == state::kStopped || code == state::kNotInstalled; }
// No "-stop" is sent to a service that is stopped, stopping or not installed.
inline bool NeedsStop(int code)
{
    return code != state::kStopped && code != state::kStopPending && code != state::kNotInstalled;
}

using States = std::array<int, kServiceCount>;

// What "Start all" does before it starts anything.
struct StartAllDecision {
    enum Kind {
        StartNow,        // all three stopped
        AskUninstalled,  // `service` is not installed: ask (OK only for the master)
        AskNotStopped,   // `service` is not stopped: ask, then stop all and start again
    } kind = StartNow;
    Service service = Service::Master;
    bool okOnly = false; // the master is not installed: nothing can start
};
StartAllDecision DecideStartAll(const States &states);

// The first service (in order) that is not running and initialised, or not
// down; nullopt when there is none. They name the service of a time-out.
std::optional<Service> FirstNotInitialised(const States &states);
std::optional<Service> FirstNotDown(const States &states);

} // namespace svcmgr
