// CLEDSDKSerialClient: how the RivuVeze protocols reach a COM port. A port
// listed in the "CanHigher" section of the settings is served by a serial
// device server over UDP (a 10-byte line-configuration datagram, then the
// data, 0xFF doubled); any other port goes through the library-wide serial
// relay client (QSV_SerialPortClient's CHAlvoClient, port-addressed
// operations). Every operation names its port, so one object serves any
// number of ports.
//
// Results: {0, 0xA0001} success; {status of the relay client, 0xA0001}; {1,
// 0xA0001} when a port cannot be opened or closed; {0x1028, 0x30001} when a
// send, exchange or receive fails (no bridge, socket failure, nothing sent).
//
// Threads: the line-configuration records of all UDP-served ports are kept
// under one process-wide lock; one object's UDP socket is used by one caller
// at a time (the protocol objects hold their own lock around it). Answers are
// taken only from the device server the request went to.
#pragma once

#include "LedBinary.h"

#include <QSV_LedInterface/SendingBoxApi.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CHAlvoClient;
namespace vasync {
class BlockingUdpSocket;
}

namespace ledsdk {

inline constexpr TVKRESULT kSerialSendFailed = (0x30001ull << 32) | 0x1028u;

// The control byte of a line-configuration datagram for a mode text
// ("9600,N,8,1" gives 0x03); false when the text is no mode.
bool SerialLineControlByte(const std::string &setting, std::uint8_t &control, std::uint32_t &baud);
// The data with every 0xFF doubled.
Bytes EscapeSerialData(const Bytes &data);

// The serial relay client of the library; null while there is none. It is
// made on the first operation on a relayed port after SDKInitialize (a run
// with no device behind the relay never connects to it) and destroyed by
// SDKUninitialize.
void SetSerialRelayClient(CHAlvoClient *client);
CHAlvoClient *SerialRelayClient();
// The client, made and connected (within a few seconds) when there is none
// and the library is started; null when it cannot be made.
CHAlvoClient *SerialRelayClientForUse();
// Hands the client over to the caller (who destroys it) and leaves none.
CHAlvoClient *TakeSerialRelayClient();
// The clock of the line configuration's five-second rule (tests move it).
using SerialClock = std::function<std::chrono::steady_clock::time_point()>;
void SetSerialClockForTests(SerialClock clock);
// Forgets the last line setting of every UDP-served port.
void ResetSerialLinesForTests();

class CLEDSDKSerialClient {
public:
    CLEDSDKSerialClient();
    virtual ~CLEDSDKSerialClient();
    CLEDSDKSerialClient(const CLEDSDKSerialClient &) = delete;
    CLEDSDKSerialClient &operator=(const CLEDSDKSerialClient &) = delete;

    virtual TVKRESULT Send(std::uint16_t port, const Bytes &bytes, const std::string &setting);
    // Waits for `count` bytes; success only when exactly that many came.
    virtual TVKRESULT Receive(std::uint16_t port, Bytes &buffer, std::size_t count, int timeoutMs);
    // Sends the request and waits for up to `count` reply bytes into
    // `reply` (emptied first). Success means the request went out: the
    // caller looks at what arrived.
    virtual TVKRESULT Exchange(std::uint16_t port, const Bytes &request, std::uint8_t count, Bytes &reply,
                               const std::string &setting, int timeoutMs);
    virtual TVKRESULT Close(std::uint16_t port);
    virtual TVKRESULT Open(std::uint16_t port, const std::string &setting);

    // What arrives next within the time-out (one datagram, or the bytes the
    // relay holds), appended to `out`; false when nothing came.
    bool ReceiveSome(std::uint16_t port, Bytes &out, int timeoutMs);
    // Whether the port is served by a UDP device server.
    static bool IsDirectPort(std::uint16_t port);

private:
    bool EnsureSocket();
    TVKRESULT SendUdp(std::uint16_t port, const Bytes &bytes, const std::string &setting);
    void ReceiveUdp(std::uint16_t port, Bytes &reply, std::size_t count, int timeoutMs, bool &complete);
    std::unique_ptr<vasync::BlockingUdpSocket> udp_;
};

} // namespace ledsdk
