// The blocking IPv4 look-up over Asio's resolver.
#include <QSV_NetworkHelper/Resolve.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <plexa_os/Interfaces.h>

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
    std::vector<plexa::os::InterfaceAddress> list;
    plexa::os::ListInterfaceAddresses(list);
    std::vector<std::string> out;
    for (const auto &entry : list)
        if (entry.up)
            out.push_back(plexa::os::FormatIPv4(entry.address));
    return out;
}

} // namespace vasync
