// Who holds a local port (see PortOwner.h).
#include <plexa_os/PortOwner.h>

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

namespace plexa::os {

namespace portowner_detail {

// One table row that matched the port. The inode is the join key to the socket links under
// /proc/<pid>/fd.
struct TableSocket {
    std::string protocol;
    std::string local;
    unsigned long long inode = 0;
};

// "0100007F:138D" (IPv4, host order bytes as hex) or a 32-digit IPv6 text.
std::string LocalText(const std::string &hexAddress, unsigned port)
{
    std::string address;
    if (hexAddress.size() == 8) {
        in_addr a{};
        // The table prints the address as a host-order number, so parsing it and storing the
        // number restores the network-order bytes. On a little-endian machine 0100007F is stored
        // as 7F 00 00 01, which is 127.0.0.1.
        a.s_addr = static_cast<std::uint32_t>(std::stoul(hexAddress, nullptr, 16));
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &a, text, sizeof text);
        address = text;
    } else if (hexAddress.size() == 32) {
        in6_addr a{};
        // IPv6 text is four such numbers of 8 digits, each in host order by itself, so the 32
        // digits cannot be read as one run of bytes. For ::1 the last word is 01000000, stored
        // little-endian as 00 00 00 01.
        for (int word = 0; word < 4; ++word) {
            const std::uint32_t v = static_cast<std::uint32_t>(std::stoul(hexAddress.substr(word * 8, 8), nullptr, 16));
            std::memcpy(&a.s6_addr[word * 4], &v, 4);
        }
        char text[INET6_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET6, &a, text, sizeof text);
        address = std::string("[") + text + "]";
    } else {
        address = hexAddress;
    }
    return address + ":" + std::to_string(port);
}

// Appends to out, so the calls for several tables build up one list. A table that cannot be opened
// adds nothing, and a row that does not parse is skipped without ending the read.
void ReadTable(const char *file, const char *protocol, std::uint16_t port, std::vector<TableSocket> &out)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line); // heading
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        // Splitting on blanks gives fewer fields than the heading has names, because the two queue
        // sizes are joined by a colon, as are the timer and its expiry. The inode is therefore the
        // tenth field.
        std::string slot, local, remote, state, queues, timer, retr, uid, timeout, inode;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode))
            continue;
        const auto colon = local.rfind(':');
        if (colon == std::string::npos)
            continue;
        unsigned localPort = 0;
        try {
            // The port is hexadecimal: 138D is 5005. stoul and stoull throw on malformed text,
            // which the handler below turns into a skipped row.
            localPort = static_cast<unsigned>(std::stoul(local.substr(colon + 1), nullptr, 16));
            if (localPort != port)
                continue;
            TableSocket s;
            s.protocol = protocol;
            s.local = LocalText(local.substr(0, colon), localPort);
            s.inode = std::stoull(inode);
            out.push_back(std::move(s));
        } catch (const std::exception &) {
            continue;
        }
    }
}

} // namespace portowner_detail

std::vector<PortHolder> FindPortHolders(std::uint16_t port, bool udp, bool tcp)
{
    using namespace portowner_detail;
    // The calling thread's tables: a thread may have joined another network
    // namespace than the process's first thread (/proc/net follows that one).
    std::error_code ec;
    const std::string net = std::filesystem::exists("/proc/thread-self/net/udp", ec) ? "/proc/thread-self/net/" : "/proc/net/";
    std::vector<TableSocket> sockets;
    if (udp) {
        ReadTable((net + "udp").c_str(), "UDP", port, sockets);
        ReadTable((net + "udp6").c_str(), "UDP", port, sockets);
    }
    if (tcp) {
        ReadTable((net + "tcp").c_str(), "TCP", port, sockets);
        ReadTable((net + "tcp6").c_str(), "TCP", port, sockets);
    }
    // One inode can have several pids, since a forked child shares its parent's sockets.
    std::map<unsigned long long, std::vector<long long>> owners; // inode -> pids
    // Walking every process's descriptors is the costly part, so it is left out when no row
    // matched.
    if (!sockets.empty()) {
        for (const auto &proc : std::filesystem::directory_iterator("/proc", ec)) {
            const std::string name = proc.path().filename().string();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::error_code fdEc;
            // A descriptor folder that may not be opened gives an empty loop. Sockets held only by
            // such processes later appear with pid 0.
            for (const auto &fd : std::filesystem::directory_iterator(proc.path() / "fd", fdEc)) {
                std::error_code linkEc;
                const std::string target = std::filesystem::read_symlink(fd.path(), linkEc).string();
                if (linkEc || target.rfind("socket:[", 0) != 0)
                    continue;
                try {
                    // The link reads like socket:[48213]. Eight characters are the prefix, and
                    // stoull stops at the closing bracket.
                    const unsigned long long inode = std::stoull(target.substr(8));
                    auto &pids = owners[inode];
                    const long long pid = std::stoll(name);
                    // All descriptors of one process are visited in a row, so comparing with the
                    // last pid is enough to list a process once, even if it holds duplicates of
                    // the socket.
                    if (pids.empty() || pids.back() != pid)
                        pids.push_back(pid);
                } catch (const std::exception &) {
                }
            }
        }
    }
    std::vector<PortHolder> holders;
    for (const auto &s : sockets) {
        auto it = owners.find(s.inode);
        // Inode 0 means that no open socket file belongs to the row. The row is still reported,
        // with pid 0, which FormatPortHolders prints as unknown.
        if (s.inode == 0 || it == owners.end()) {
            holders.push_back({s.protocol, s.local, 0, {}});
            continue;
        }
        for (long long pid : it->second) {
            PortHolder h{s.protocol, s.local, pid, {}};
            // The process may have ended since the scan; the program name then stays empty and the
            // pid is still listed.
            std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
            std::getline(comm, h.program);
            holders.push_back(std::move(h));
        }
    }
    return holders;
}

std::string FormatPortHolders(std::uint16_t port, const std::vector<PortHolder> &holders)
{
    std::string text;
    if (holders.empty())
        return "no process found holding port " + std::to_string(port) + "\n";
    for (const auto &h : holders) {
        text += h.protocol + "  " + h.local + "  ";
        text += h.pid ? "pid " + std::to_string(h.pid) + "  " + h.program : std::string("pid unknown");
        text += "\n";
    }
    return text;
}

} // namespace plexa::os
