// Power distribution units: switch one output or all outputs of a unit and
// read the outputs' states. The port of the unit's address ("host:port")
// picks the protocol family; the commands come from section "PDXCMD" of
// config.ini beside the service:
//   1020  TCP, text + CR LF         keys PWRON<n>, PWROFF<n>, PWRSTATE
//   6666  UDP, text + CR LF         keys NHX_PWRON<n> ... (channel "0": 1 to 8)
//   502   TCP, hexadecimal bytes    keys XJ_PWRON0, XJ_PWROFF0, XJ_PWRSTATE
// Operations on one unit run one at a time (a mutex per address, never one
// for all units: a unit that does not answer holds up only its own
// requests); each connects anew and closes when its sends are flushed. At
// most two requests wait on one unit, and a unit whose state read timed out
// is refused at once until a later request finds it answering
// (CDeviceWaitGate). A missing command or a failed send answers failure; a
// state read waits at most the reply time-out. Callers pass the address of a
// stored unit, never one a client names.
#pragma once

#include "least_manager.h"
#include "transports.h"

#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qsv {

struct PDX_POWER_REQUEST {
    std::wstring address;    // host:port
    std::wstring channel;    // "0": all outputs
    int32_t switchState = 1; // 1 on, anything else off
};

class CPDX {
public:
    struct Hooks {
        std::filesystem::path configIni; // empty: SettingsDir() + "config.ini"
        std::function<bool(const std::string &host, int timeoutMs)> pingTimedOut;
        // Whether the master may send pings at all (default: IcmpSocketAvailable).
        std::function<bool()> canPing;
        int connectPauseMs = 500;
        int replyTimeoutMs = 15000;
        int pingTimeoutMs = 3000;
    };
    enum Family { Tcp1020 = 0, Udp6666 = 1, Tcp502 = 2, None = 3 };

    static CPDX &GetInstance();
    explicit CPDX(Hooks hooks);

    // Why an operation failed, for the answer that tells the operator: the
    // unit could not be reached (nothing listens, or it is refused while it
    // times out), it took the connection and did not answer (or answered no
    // state), config.ini has no command for the output, or the master cannot
    // send the ping that comes before a state read.
    enum class Failure { None, Unreachable, NoAnswer, NoCommand, CannotPing };

    // True when the unit's commands were all found and sent.
    bool PowerControl(const PDX_POWER_REQUEST &request, Failure *why = nullptr);
    // 1 with the states (true = on), -1 for the family without state reading,
    // 0 on failure.
    int GetPowerState(const std::wstring &address, std::list<bool> &states, Failure *why = nullptr);

    // The command bytes of a key of the family; empty when missing or malformed.
    std::vector<std::uint8_t> BuildCommand(Family family, const std::string &name) const;
    static Family FamilyOfPort(int port);

private:
    std::unique_ptr<CCommBase> Connect(const std::wstring &address, Family &family);
    bool Send(CCommBase &link, const std::vector<std::uint8_t> &bytes);
    // The mutex that orders the operations on one unit.
    std::shared_ptr<std::mutex> UnitLock(const std::wstring &address);

    Hooks m_hooks;
    std::mutex m_unitsLock; // over m_units only, a leaf
    std::map<std::wstring, std::shared_ptr<std::mutex>> m_units;
};

} // namespace qsv
