// The IPv4 interface list over getifaddrs.
#include <plexa_os/Interfaces.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace plexa::os {

// Collects the IPv4 addresses of the machine's network interfaces and turns such addresses into
// text. The linked list from getifaddrs is copied into entries in host byte order and then freed;
// FormatIPv4 expects that same order. An interface with two IPv4 addresses yields two entries, and
// out is emptied even when the call fails.
bool ListInterfaceAddresses(std::vector<InterfaceAddress> &out, std::string *error)
{
    out.clear();
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0) {
        if (error)
            *error = std::string("getifaddrs: ") + std::strerror(errno);
        return false;
    }
    for (const ifaddrs *it = list; it; it = it->ifa_next) {
        // An interface may come without an address, so the null test must precede the look at the
        // family.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET)
            continue;
        InterfaceAddress entry;
        entry.name = it->ifa_name ? it->ifa_name : "";
        entry.address = ntohl(reinterpret_cast<const sockaddr_in *>(it->ifa_addr)->sin_addr.s_addr);
        if (it->ifa_netmask && it->ifa_netmask->sa_family == AF_INET)
            entry.netmask = ntohl(reinterpret_cast<const sockaddr_in *>(it->ifa_netmask)->sin_addr.s_addr);
        entry.up = (it->ifa_flags & IFF_UP) != 0;
        entry.loopback = (it->ifa_flags & IFF_LOOPBACK) != 0;
        out.push_back(std::move(entry));
    }
    ::freeifaddrs(list);
    return true;
}

std::string FormatIPv4(std::uint32_t hostOrderAddress)
{
    in_addr a{};
    a.s_addr = htonl(hostOrderAddress);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

} // namespace plexa::os
