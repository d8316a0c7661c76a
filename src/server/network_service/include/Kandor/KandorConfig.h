// "config.ini" of the network service: read once at start; a changed file
// takes effect at the next start (a write to the pipe ends the run).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kandor {

struct AddressRange {
    std::uint32_t first = 0; // host byte order, both ends included
    std::uint32_t last = 0;
};

struct KandorSettings {
    bool fileFound = false;
    // [KANDOR]
    bool showConflictCaution = true;                // "ShowConflictCaution": exactly 1 is true
    unsigned displaySyncMs = 60000;                 // "DisplaySync" seconds, held to 20000..60000 ms
    bool disableKeepAlive = true;                   // "DisableKeepAlive": heartbeat watchdog instead of TCP keep-alive
    std::size_t maxPacketBytes = 64u * 1024 * 1024; // "MaxPacketBytes": longest packet or frame accepted
    unsigned credentialWaitMs = 30000;              // "CredentialWait" seconds a client has to present its credential
    std::size_t pendingPerAddress = 32;             // "PendingPerAddress": client connections of one address not admitted yet
    std::size_t pendingTotal = 1024;                // "PendingTotal": of all addresses
    // [BINDIP]: addresses of the online-report socket, host byte order
    std::vector<std::uint32_t> bindAddresses{0};
    // [SEGMENT] "Num": -1 no check, 0 no range, n ranges [SUBSET1..n]
    int rangeCount = 0;
    std::vector<AddressRange> ranges;
    // Not of "config.ini": the secret of the site's services (ServiceMgrConfig.xml
    // beside it, see QSV_CommonHelper/ServiceAuth.h), filled at start. Empty:
    // no command connection is admitted.
    std::string serviceSecret;
};

// Reads the file; a missing file gives the defaults (and fileFound false).
KandorSettings ReadSettings(const std::filesystem::path &configFile);

// Milliseconds of the display-sync timer for a "DisplaySync" value in seconds.
unsigned DisplaySyncMsFor(long long seconds);

// The dotted-address parser of the design: the host-order address, or the
// all-ones address for text that does not parse.
std::uint32_t ParseDottedAddress(const std::string &text);

// True when a cube at `address` (host order) may come online.
bool AddressMonitored(const KandorSettings &settings, std::uint32_t address);

} // namespace kandor
