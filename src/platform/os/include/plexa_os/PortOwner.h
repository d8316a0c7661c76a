// Who holds a local port: a report built from the kernel's socket tables
// (/proc/net/*) and the processes' descriptor lists (/proc/<pid>/fd), in
// place of running a shell tool such as netstat. Only processes whose
// descriptors this process may read are named; sockets of other network
// namespaces are not seen.
#pragma once

#include <platform/export.h>

#include <cstdint>
#include <string>
#include <vector>

namespace plexa::os {

struct PortHolder {
    std::string protocol; // "TCP" or "UDP"
    std::string local;    // "address:port" as the table shows it, dotted
    long long pid = 0;    // 0 when no readable process holds the socket
    std::string program;  // the process's command name (comm)
};

// Every IPv4 and IPv6 socket of the calling thread's namespace bound to
// `port`, with the processes holding them (one entry per process and socket).
PLEXA_API std::vector<PortHolder> FindPortHolders(std::uint16_t port, bool udp, bool tcp);

// One line per holder: "UDP  0.0.0.0:5005  pid 1234  program"; a line saying
// that nothing was found when the list is empty.
PLEXA_API std::string FormatPortHolders(std::uint16_t port, const std::vector<PortHolder> &holders);

} // namespace plexa::os
