// ICMP echo probe used to find out whether a device answers at all.
//
// Opens an unprivileged ICMP datagram socket (SOCK_DGRAM, IPPROTO_ICMP) and
// falls back to a raw ICMP socket when the system refuses it. Replies are
// matched by sequence number and source address (on a datagram socket the
// kernel sets the identifier itself); each call uses its own socket, so many
// threads may probe at once.
#pragma once

#include <QSV_NetworkHelper/VAsyncTypes.h>

enum class IcmpEchoResult {
    Invalid = 0, // zero means "not set"
    Reply,       // an echo reply came from the address in time
    TimedOut,    // nothing matching arrived within the time-out
    BadAddress,  // not a dotted IPv4 address
    NoSocket,    // neither socket kind could be opened
    SendFailed,  // the request could not be sent
};

// Which kind of socket a probe used.
enum class IcmpSocketKind { None = 0, Datagram, Raw };

// Sends one echo request of 40 bytes to a dotted IPv4 address and waits up to
// timeoutMs for the matching reply. `used`, when given, receives the socket kind.
PLEXA_API IcmpEchoResult IcmpEcho(const char *dottedIpv4, int timeoutMs, IcmpSocketKind *used = nullptr);

// True when this process may open an ICMP socket of either kind: without one
// every probe counts as unanswered, whatever the device does.
PLEXA_API bool IcmpSocketAvailable();

// True when no echo reply came in time (every failure counts as no reply).
PLEXA_API bool IcmpEchoTimedOut(const char *dottedIpv4, int timeoutMs);
