// Floods of the pending gate over real sockets on loopback, shared by the
// gate's test and the services' measurement: attackers that hold waiting
// connections (silent, or each having sent one byte) from the client's own
// address or from many 127.0.0.x addresses, one more every 20 ms, while
// clients connect and present their first request 0, 100 or 300 ms after
// connecting. A client counts as served when its presentation is answered.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gateflood {

struct Attack {
    const char *name;
    int addresses = 1;      // 127.0.0.(firstAddress ...)
    int firstAddress = 1;   // the last byte of the first attacking address
    int each = 32;          // connections opened per address at the start
    bool oneByte = false;   // each sends one byte, else nothing
    int newEveryMs = 20;    // one more (round the addresses) this often
    // Also reopen, each period, up to this many of those the port closed
    // (keeping `each` per address open as far as it lets them): the
    // newcomers that push out the waiting connections.
    int refillPerPeriod = 0;
    // Reopen every one the port closed as soon as it is seen closed, from
    // its own address, and open no other: a flood as fast as the port
    // closes (with firstAddress 0x010001 and 2,048 addresses: 127.1.0.1 on).
    bool reopenAtOnce = false;
    // Non-zero: attacking address k is this (host order) plus k /24s, in
    // place of 127.<firstAddress + k>: one address of each of many
    // networks (see AddFloodNetworks).
    std::uint32_t networksFrom = 0;
};

struct Client {
    int address = 1; // 127.0.0.x
    int presentAfterMs = 0;
    // A whole IPv4 address (host order) in place of `address`: a client of
    // another network than loopback's (see AddOtherNetworkAddress).
    std::uint32_t ipv4 = 0;
};

// What a client does once connected: send its presentation, then true when
// it was answered (served), false when the port closed it or did not answer
// within answerMs.
using Present = std::function<bool(int fd, int answerMs)>;

struct Outcome {
    int tried = 0;
    int served = 0;
    // Of those not served: the port closed them, they had no answer in
    // time (still open), or they could not connect at all.
    int closed = 0;
    int unanswered = 0;
    int unconnected = 0;
    // Of those not served, the longest a client's presentation began after
    // its connect returned (ms): a client starved on a loaded machine is in
    // effect a late one, whatever its round asked.
    double latestStartMs = 0;
};

// What the attacker did while the clients tried.
struct AttackFigures {
    long long opened = 0; // connections opened
    double seconds = 0;
};

// Runs `attack` against 127.0.0.1:port while `clients` try one after the
// other (each connects, waits its delay, presents), one outcome per delay
// and client address; the attack stops when
// the last client is done. The descriptor limit is raised for the run and
// set back after.
std::vector<Outcome> Run(int port, const Attack &attack, const std::vector<Client> &clients, const Present &present,
                         int answerMs = 3000, AttackFigures *figures = nullptr);

// A connected TCP socket from 127.<source> (its low three bytes; blocking),
// or -1.
int ConnectFrom(int source, int port);
// The same from a whole IPv4 address (host order).
int ConnectFromAddress(std::uint32_t from, int port);

// The address of a client of another network than loopback's, 192.0.2.10
// (host order): put on the loopback device of the network namespace the
// test runs in (RUN_IN_NETNS), never of the machine's own (0 when the run is
// not in one of its own, or the address could not be added).
std::uint32_t AddOtherNetworkAddress();

// The first address of 2,048 networks 10.0.0.0/24 ... 10.7.255.0/24 (host
// order: 10.0.0.1), routed as local to the loopback device of the network
// namespace the test runs in (RUN_IN_NETNS), never of the machine's own (0
// when the run is not in one of its own, or the route could not be added).
std::uint32_t AddFloodNetworks();

// Reads on `fd` into `bytes` until `complete` says they hold the whole
// answer; false when the port closed the connection or answerMs is up.
bool ReadAnswer(int fd, int answerMs, std::string &bytes, const std::function<bool(const std::string &)> &complete);

// The rounds every service's port is put through, as test expectations: for
// each of three attacks (2,000 one-byte, or silent, connections of the
// client's own address; 32 silent ones from each of 64 other addresses,
// those closed reopened), four clients presenting 0, 100 and 300 ms after connecting, every
// one expected served (answered within 10 s: a client closed fails at once).
// Prints one line per delay, led by portName.
void ExpectLateClientsServed(const char *portName, int port, const Present &present);

// The flood of many addresses of one network: one silent connection from
// each of 2,048 addresses (127.1.0.1 on), each reopened as soon as the port
// closes it, while ten clients of another network (`otherNetwork`, from
// AddOtherNetworkAddress) present 0, 100 and 300 ms after connecting, and
// ten of the flood's own network (127.0.0.1) present at once; every one is
// expected served. Prints the served of tried per delay and the flood's
// rate, led by portName.
void ExpectManyAddressFloodGivesWay(const char *portName, int port, const Present &present,
                                    std::uint32_t otherNetwork);

// The flood of many networks: one silent connection from each of 2,048
// networks (AddFloodNetworks), each reopened as soon as the port closes it,
// while ten clients of yet another network (AddOtherNetworkAddress) present
// 0, 100 and 300 ms after connecting; every one is expected served. Runs in
// the test's own network namespace (RUN_IN_NETNS before the port starts).
// Prints the served of tried per delay and the flood's rate, led by portName.
void ExpectManyNetworkFloodGivesWay(const char *portName, int port, const Present &present);

} // namespace gateflood
