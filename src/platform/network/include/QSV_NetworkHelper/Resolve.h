// A blocking IPv4 name look-up for callers that must turn a host name into a
// dotted address before they connect (the client core's connect).
#pragma once

#include <platform/export.h>

#include <string>
#include <vector>

namespace vasync {

// The first IPv4 address the system's resolver gives for name, in dotted
// form; false (dotted unchanged) when there is none or the look-up failed.
// Blocks the calling thread for as long as the resolver takes.
PLEXA_API bool ResolveIPv4(const std::string &name, std::string &dotted);

// The IPv4 addresses of this machine's interfaces that are up, in dotted
// form (the loopback address included); empty when they cannot be listed.
PLEXA_API std::vector<std::string> LocalIPv4Addresses();

} // namespace vasync
