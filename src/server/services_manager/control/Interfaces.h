// What the service control needs from outside, as interfaces so that tests
// give stand-ins: where states come from, where init statuses come from, how
// a service's own program is run, and the clock the sequences wait on.
#pragma once

#include "control/ServiceModel.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace svcmgr {

// The state source: systemd in the program (SystemdStateSource.h).
class IStateSource {
public:
    virtual ~IStateSource() = default;
    // The service's unit is installed.
    virtual bool IsInstalled(Service service) = 0;
    // systemd's ActiveState of the unit; nullopt when it cannot be obtained
    // (the bus or the unit does not answer).
    virtual std::optional<std::string> ActiveState(Service service) = 0;
    // ActiveState of every service marked in `wanted` (by Index), the others
    // left empty: a pass asks once for all, and a source that can have its
    // questions in flight together (systemd over the bus) waits once in
    // place of once per service. By default one ActiveState after another.
    using ActiveStateList = std::array<std::optional<std::string>, kServiceCount>;
    virtual ActiveStateList ActiveStates(const std::array<bool, kServiceCount> &wanted)
    {
        ActiveStateList out;
        for (Service service : kAllServices)
            if (wanted[Index(service)])
                out[Index(service)] = ActiveState(service);
        return out;
    }
};

// The init status a service wrote ("0", "1"), empty when there is none.
class IInitStatusSource {
public:
    virtual ~IInitStatusSource() = default;
    virtual std::wstring InitStatus(Service service) = 0;
    // Sets the status to "0" before a stopped service is started: the "1" of
    // its last run stays in the file after it stops, and would read as
    // "initialised" in the moment between the unit turning active and the new
    // run writing its own "0". False when it could not be written: the
    // start is then not made (the old "1" would pass for the new run's).
    [[nodiscard]] virtual bool MarkStarting(Service service) = 0;
};

// Starts "<program> <option>" without waiting for it; false when the process
// could not be created.
class ICommandRunner {
public:
    virtual ~ICommandRunner() = default;
    virtual bool Run(Service service, Command command) = 0;
};

// Milliseconds of a monotonic clock and a pause on it. Tests drive it.
class IClock {
public:
    virtual ~IClock() = default;
    virtual std::int64_t NowMs() = 0;
    virtual void SleepMs(int ms) = 0;
};

// The steady clock and real sleeps.
class SteadyClock : public IClock {
public:
    std::int64_t NowMs() override;
    void SleepMs(int ms) override;
};

} // namespace svcmgr
