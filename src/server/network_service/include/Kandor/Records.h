// Byte records of the network service: client packets (big-endian), cube
// frames (little-endian), the item lists clients send and the relay record.
//
// Readers check every field against the bytes given and throw ParseError
// with "Error address to truncate\n" (a field past the end) or "Error address
// to insert\n" (bulk bytes past the end). Counts are never used to reserve
// memory: a list grows only by items actually present.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kandor {

using Bytes = std::vector<std::uint8_t>;

struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
inline constexpr const char kTruncate[] = "Error address to truncate\n";
inline constexpr const char kInsert[] = "Error address to insert\n";

// Big-endian and little-endian reading at a checked position.
class Reader {
public:
    Reader(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
    std::uint32_t Be32();
    std::uint16_t Be16();
    std::uint32_t Le32();
    std::uint16_t Le16();
    std::uint8_t Byte();
    Bytes Take(std::size_t n); // kInsert when short
    void Skip(std::size_t n);  // kTruncate when short
    void Pass(std::size_t n);  // kInsert when short, as Take, without a copy
    std::size_t Position() const { return at_; }
    std::size_t Left() const { return size_ - at_; }
    const std::uint8_t *Here() const { return data_ + at_; }

private:
    void Need(std::size_t n, const char *what) const;
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

void PutBe32(Bytes &out, std::uint32_t v);
void PutBe16(Bytes &out, std::uint16_t v);
void PutLe32(Bytes &out, std::uint32_t v);
void PutLe16(Bytes &out, std::uint16_t v);

// Header of a client packet body.
// The first request of a command connection: its credential.
inline constexpr std::uint32_t kPresentCredentialCommand = 23;

struct ClientPacket {
    std::int32_t systemId = 0;
    std::uint16_t cubeId = 0;
    std::uint32_t command = 0;
    const std::uint8_t *payload = nullptr;
    std::size_t payloadSize = 0;
};
ClientPacket ReadClientPacket(const std::uint8_t *body, std::size_t size);

struct ItemEntry {
    std::uint16_t cubeId = 0;
    Bytes body; // cube frame body: command, length, data (little-endian)
};
// A cube target list (keys 0..n-1) or a keyed one (keys from the items).
struct ItemList {
    std::vector<std::uint16_t> ids;
    std::map<std::uint32_t, ItemEntry> items;
};
ItemList ReadItemList(Reader &r);
ItemList ReadKeyedItemList(Reader &r);

// A cube frame: sequence, command, length, data; `body` is command+length+data.
struct CubeFrame {
    std::uint32_t sequence = 0;
    std::uint16_t command = 0;
    std::uint32_t length = 0;
    Bytes body;
    const std::uint8_t *Data() const { return body.data() + 6; }
};
CubeFrame ReadCubeFrame(const std::uint8_t *bytes, std::size_t size);
// The command of a frame body (0 when too short) and its data.
std::uint16_t BodyCommand(const Bytes &body);
// Builds a frame body for a command with data.
Bytes MakeFrameBody(std::uint16_t command, const std::uint8_t *data, std::size_t length);

class CKandorClient;

// One client request being relayed to cubes.
struct RELAY_RECORD {
    struct Slot {
        std::uint16_t cubeId = 0;
        Bytes bytes;
    };
    std::int32_t systemId = 0;
    std::int32_t busySystemId = 0; // the system whose busy count this request raised
    std::uint32_t busyKey = 0;     // the session whose table shard holds that count
    CKandorClient *client = nullptr;
    std::uint32_t clientCommand = 0;
    std::uint16_t cubeCommand = 0;
    // Answers still awaited, read and changed only under the lock of the
    // table the record is in (a copy's count is its own).
    int pending = 0;
    // Its client has been answered (a power-on's record stays for its
    // display sync after that): a failure path that finds it so answers and
    // releases nothing more.
    bool answered = false;
    std::map<std::uint32_t, Slot> results;
    std::uint32_t value = 0;
    std::uint64_t cubeSerial = 0;  // an alarm relay's cube (CCube::serial), whose alarm answers it
    bool powerOn = false;          // the display-sync record of a power-on
    std::uint32_t mainSession = 0; // for a power-on record: the request it follows up
};

RELAY_RECORD MakeRelayRecord(CKandorClient *client, std::uint32_t command, const ClientPacket &header,
                             const ItemList &items);
RELAY_RECORD MakeRelayRecord(CKandorClient *client, std::uint32_t command, const ClientPacket &header);

} // namespace kandor
