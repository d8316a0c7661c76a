// The blocking IPv4 look-up over Asio's resolver.
#include <QSV_NetworkHelper/Resolve.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace vasync {

bool ResolveIPv4(const std::string &name, std::string &dotted)
{
    if (name.empty())
        return false;
    boost::asio::io_context io;
    boost::asio::ip::tcp::resolver resolver(io);
    boost::system::error_code ec;
    const auto results = resolver.resolve(boost::asio::ip::tcp::v4(), name, "0", ec);
    if (ec)
        return false;
    for (const auto &entry : results) {
        const auto address = entry.endpoint().address();
        if (address.is_v4()) {
            dotted = address.to_string();
            return true;
        }
    }
    return false;
}

std::vector<std::string> LocalIPv4Addresses()
{
    std::vector<std::string> out;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
    for (ifaddrs *i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto *in = reinterpret_cast<const sockaddr_in *>(i->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
            out.emplace_back(text);
    }
    freeifaddrs(list);
    return out;
}

} // namespace vasync
