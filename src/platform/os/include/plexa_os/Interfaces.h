// The machine's IPv4 interface addresses with their masks: the stand-in for
// the system's IP address table. Services pick the local address that lies in
// a peer's network from it (the network service's answer to a starting cube,
// the LED boxes' network of the sending-box library).
#pragma once

#include <platform/export.h>

#include <cstdint>
#include <string>
#include <vector>

namespace plexa::os {

struct InterfaceAddress {
    std::string name;        // interface name ("lo", "eth0" ...)
    std::uint32_t address{}; // IPv4 address, host byte order
    std::uint32_t netmask{}; // its mask, host byte order
    bool up = false;         // the interface is administratively up
    bool loopback = false;   // the loopback interface
};

// Every IPv4 address of every interface, up or not, loopback or not, in the
// order the system lists them. False (and an empty list) when the system
// cannot be asked; `error` then says why.
PLEXA_API bool ListInterfaceAddresses(std::vector<InterfaceAddress> &out, std::string *error = nullptr);

// Dotted form of a host-order IPv4 address.
PLEXA_API std::string FormatIPv4(std::uint32_t hostOrderAddress);

} // namespace plexa::os
