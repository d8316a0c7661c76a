// The RivuVeze serial protocols: the 21-byte write frame and 20-byte read
// frame (0x55 0xAA, addressing, a 32-bit register, length, data, additive
// checksum), the TCP client of boxes reached over the network, and the four
// protocol objects: CNovaProtocol (plain boxes, 115200 baud, halving set
// from SERVERCONFIG.xml), CNova4IN1Protocol, CNova660Protocol and
// CNova1600Protocol (COM port or TCP, connections shared through two
// process-wide tables).
//
// Threads: each protocol object has one lock that its callers hold from
// Open to the end of an option item's commands (Lock()), so two devices set
// at once never write to each other's port; the shared tables have their own
// lock. Pauses go through NovaPause so tests can record them.
#pragma once

#include "LedBinary.h"
#include "SerialBridge.h"

#include <QSV_LedInterface/SendingBoxApi.h>

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace vasync {
class BlockingTcpSocket;
}

namespace ledsdk {

// ---- targets ----------------------------------------------------------------------------
// One read or write of a parameter: the COM port (or the TCP port of a box
// reached over the network), the protocol kind (0 plain, 1 and 2 engine, 3
// 4-in-1, 4 660, 5 and 6 1600), the model name, the serial setting (the host
// text for a box over TCP), the sender number (destination + 1) and the
// network ports, comma separated.
struct LED_SERIAL_TARGET {
    std::uint16_t com = 0;
    std::int32_t kind = 0;
    std::wstring model;
    std::wstring setting;
    std::uint8_t sender = 0;
    std::wstring ports;
};


// ---- frame ------------------------------------------------------------------------------
inline constexpr std::size_t kNovaWriteFrameBytes = 21;
inline constexpr std::size_t kNovaReadFrameBytes = 20;

struct NovaFrame {
    std::uint8_t serial = 0;
    std::uint8_t destination = 0;
    std::uint8_t deviceType = 0;
    std::uint8_t port = 0;
    std::uint16_t board = 0xFFFF;
    std::uint32_t reg = 0;
    std::uint16_t length = 1; // data length (write) or count to read
    std::uint8_t data = 0;
};
Bytes BuildNovaWriteFrame(const NovaFrame &f);
Bytes BuildNovaReadFrame(const NovaFrame &f);
// Sum of bytes 2 to `end` (exclusive) plus 0x5555, 16 bits.
std::uint16_t NovaChecksum(const Bytes &frame, std::size_t end);
// A fresh serial number 0 to 254.
std::uint8_t NovaSerialNumber();
// The numbers of a comma-separated list (non-numbers skipped).
std::vector<std::int32_t> NovaNumberList(const std::wstring &text);
std::string NarrowSetting(const std::wstring &text);

// The pauses of the protocols and serial options; tests install a recorder.
using NovaSleeper = std::function<void(int ms)>;
void NovaPause(int ms);
void SetNovaSleeperForTests(NovaSleeper sleeper);

// ---- TCP client -------------------------------------------------------------------------
// One connection to a box. Requests are serialised by the client's lock; a
// lost connection is made again at the next request. An answer is whole
// when its 18 header bytes, the data length of bytes 16 and 17 and two
// checksum bytes have come, or 2000 ms pass.
class CTcpSocketClient {
public:
    CTcpSocketClient();
    ~CTcpSocketClient();
    // {0} when connected; {1214} when the host name does not resolve (later
    // requests then answer {1214} at once, without a look-up, until the next
    // Connect); {1} otherwise. A box that was reachable and dropped is
    // connected again by the next request.
    TVKRESULT Connect(const std::string &host, int port);
    TVKRESULT SendBytes(const Bytes &request);
    // Received bytes go in front of `reply`'s present content; {1} on a send
    // failure or when no answer came within 2000 ms.
    TVKRESULT SendAndReceive(const Bytes &request, Bytes &reply);
    bool Connected() const;
    // Name look-ups made so far (tests).
    int Lookups() const
    {
        std::lock_guard lock(mu_);
        return lookups_;
    }

private:
    bool EnsureConnected(TVKRESULT &status);
    mutable std::mutex mu_;
    std::string host_;
    int port_ = 0;
    bool nameUnresolved_ = false;
    int lookups_ = 0;
    std::unique_ptr<vasync::BlockingTcpSocket> socket_;
};

// ---- protocols --------------------------------------------------------------------------
class CNovaProtocolBase {
public:
    virtual ~CNovaProtocolBase() = default;
    std::recursive_mutex &Lock() { return mu_; }
    // Whether the model names a fragment of the halving set (case-sensitive).
    bool NameHalves(const std::wstring &model) const;
    const std::wstring &Setting() const { return setting_; }

protected:
    explicit CNovaProtocolBase(std::wstring setting) : setting_(std::move(setting)) {}
    // The 4-in-1 power frames over `client` (shared by the 660 protocol).
    bool PowerFrames(CLEDSDKSerialClient *client, const std::list<LED_POWER_TARGET> &targets, std::uint16_t value);

    std::recursive_mutex mu_;
    std::wstring setting_;
    std::set<std::wstring> halving_;
};

class CNova4IN1Protocol : public CNovaProtocolBase {
public:
    static CNova4IN1Protocol &GetInstance();
    bool PowerControl(const std::list<LED_POWER_TARGET> &targets, std::uint16_t value);
    bool Write(const std::list<LED_SERIAL_TARGET> &targets, std::int32_t code, std::uint8_t value);
    bool Read(const LED_SERIAL_TARGET &target, std::int32_t code, std::optional<std::int32_t> &value);

private:
    CNova4IN1Protocol();
    CLEDSDKSerialClient serial_;
};

class CNovaProtocol : public CNovaProtocolBase {
public:
    static CNovaProtocol &GetInstance();
    bool PowerControl(const std::list<LED_POWER_TARGET> &targets, std::uint16_t value);
    bool Write(const std::list<LED_SERIAL_TARGET> &targets, std::int32_t code, std::uint8_t value);
    bool Read(const LED_SERIAL_TARGET &target, std::int32_t code, std::optional<std::int32_t> &value);
    // Reads the halving set from "SERVERCONFIG.xml" of the host folder again
    // (the library reads it once, at creation).
    void ReloadHalvingSet();

private:
    CNovaProtocol();
    CLEDSDKSerialClient serial_;
};

// The 1600 and 660 protocols: a current serial client or TCP client chosen
// by Open from the shared tables.
class CNovaLinkProtocol : public CNovaProtocolBase {
public:
    struct OpenParams {
        bool serial = false;
        std::int32_t tcpPort = 0;
        std::int32_t com = 0;
        std::wstring host;
        std::wstring setting;
    };
    TVKRESULT Open(const OpenParams &params);
    bool Write(const std::list<LED_SERIAL_TARGET> &targets, std::int32_t code, std::uint8_t value);
    bool Read(const LED_SERIAL_TARGET &target, std::int32_t code, std::optional<std::int32_t> &value);
    // The 4-in-1 power operation over the current serial client.
    bool PowerControl(const std::list<LED_POWER_TARGET> &targets, std::uint16_t value);
    // Tests: the clients of the shared tables and the current ones.
    static std::size_t SerialClientCount();
    static std::shared_ptr<CTcpSocketClient> TcpClientOf(const std::wstring &host, int port);
    std::shared_ptr<CTcpSocketClient> CurrentTcp() const { return tcp_; }
    static void ResetSharedForTests();

protected:
    explicit CNovaLinkProtocol(bool is1600);
    bool WriteRegister(std::int32_t code, std::uint8_t value, bool overTcp, std::uint32_t &reg,
                       std::uint8_t &data, std::uint8_t &deviceType) const;
    bool ReadRegister(std::int32_t code, bool overTcp, std::uint32_t &reg, std::uint8_t &deviceType) const;

    const bool is1600_;
    std::shared_ptr<CLEDSDKSerialClient> serial_;
    std::shared_ptr<CTcpSocketClient> tcp_;
};

class CNova1600Protocol : public CNovaLinkProtocol {
public:
    static CNova1600Protocol &GetInstance();

private:
    CNova1600Protocol() : CNovaLinkProtocol(true) {}
};

class CNova660Protocol : public CNovaLinkProtocol {
public:
    static CNova660Protocol &GetInstance();

private:
    CNova660Protocol() : CNovaLinkProtocol(false) {}
};

} // namespace ledsdk
