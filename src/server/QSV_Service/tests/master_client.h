// A logged-in (or not) client of the master for the end-to-end tests of the
// dispatcher and its handlers: sends one request, reads its reply and gives
// the reply's status and XML text; a message-port client collects pushed
// messages. Runs the real QSV_Service with the real resource database in a
// temporary runtime folder.
#pragma once

#include "service_process.h"
#include "wire_client.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qsvtest {

inline constexpr std::uint64_t Master(std::uint32_t status) { return (0x10001ull << 32) | status; }

struct Reply {
    std::uint32_t code = 0;
    std::uint32_t requestId = 0;
    std::string xml; // the body as UTF-8 text
    std::optional<std::uint64_t> status;
    bool received = false;
};

std::u16string ToU16(const std::string &utf8);
std::string FromU16Bytes(const std::string &bytes);
// The text of the first element `name` in xml, or nothing.
std::optional<std::string> ElementText(const std::string &xml, const std::string &name);
size_t CountOf(const std::string &text, const std::string &what);
// A received packet as a Reply (nothing received: an empty Reply).
Reply ReplyOf(const std::optional<Packet> &p);
Reply ReplyOf(const std::optional<PacketRef> &p);

class MasterClient {
public:
    bool Connect(int port) { return m_wire.Connect(port); }
    Reply Request(std::uint32_t code, const std::string &body = {}, int timeoutMs = 10000);
    // The same request, its answer as it came off the wire (the body not
    // decoded), or nothing on send failure, time-out or close.
    std::optional<Packet> RequestPacket(std::uint32_t code, const std::string &body = {}, int timeoutMs = 10000);
    // The same, the answer left in the connection's receive block
    // (WireClient::ReadInPlace): valid until the next request or read.
    std::optional<PacketRef> RequestInPlace(std::uint32_t code, const std::string &body = {},
                                            int timeoutMs = 10000);
    Reply Login(const std::string &name, const std::string &password, const std::string &agent = "test");
    bool WaitClosed(int timeoutMs) { return m_wire.WaitClosed(timeoutMs); }
    WireClient &Wire() { return m_wire; }

private:
    WireClient m_wire;
    std::uint32_t m_nextId = 1;
};

// The message connection: logs in and collects pushed messages.
class MessageClient {
public:
    bool Connect(int port) { return m_wire.Connect(port); }
    Reply Login(const std::string &name, const std::string &password);
    // Pushed messages read within the time-out, until `code` has arrived
    // (or every message read in the time when code is 0).
    std::vector<Reply> ReadUntil(std::uint32_t code, int timeoutMs);
    // The next pushed message (keep-alives passed over), or nothing on
    // time-out or close.
    std::optional<Reply> ReadNext(int timeoutMs);
    bool WaitClosed(int timeoutMs) { return m_wire.WaitClosed(timeoutMs); }
    WireClient &Wire() { return m_wire; }

private:
    WireClient m_wire;
};

// A running master on free loopback ports with the resource database.
class MasterRun {
public:
    MasterRun();
    ~MasterRun();
    bool Start(const std::string &extraServerItems = {});
    // SQL statements run after the schema when the service creates its
    // resource database (set before Start): users and records a test needs
    // that the seeded database does not hold.
    std::string seedSql;
    // Items added to ServiceMgrConfig.xml (set before Start).
    std::string mgrItems;
    // Further resource-database libraries copied into ResDB/ (set before Start).
    std::vector<std::filesystem::path> extraResDB;
    // Whether the runtime copy holds the LED sending-box library and its
    // "LEDSDK_XML/" folder (set before Start); without it the master runs unbound.
    bool withLedLibrary = false;
    // Runs once the runtime copy is made, before the master starts (a test
    // that takes something out of it).
    std::function<void()> prepared;
    // Further environment entries of the master ("NAME=value", set before Start).
    std::vector<std::string> env;
    int port = 0;
    TempDir dir;
    ServiceProcess service{dir};
};

// A row of RT_USER for seedSql: a user with that password (stored hashed)
// who may or may not log in on two sessions at once, with the permissions
// given (e.g. "admin-users") in the group given.
std::string SeedUserSql(const std::string &name, const std::string &password, bool allowRepeat,
                        const std::vector<std::string> &permissions = {}, const std::string &group = "RT_USER.ROOT.ID");

// The seeded administrator.
inline const char *kAdminName = "admin";
inline const char *kAdminPassword = "482957";

} // namespace qsvtest
