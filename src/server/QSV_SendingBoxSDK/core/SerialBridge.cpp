// The serial bridge client (SerialBridge.h).
#include "SerialBridge.h"

#include "SdkEnv.h"
#include "SdkFrame.h"
#include "SdkText.h"

#include <QCL_CommonHelper/SerialLine.h>
#include <QSV_NetworkHelper/BlockingSocket.h>
#include <QSV_SerialPortClient/HAlvoClient.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <strings.h>

namespace ledsdk {

namespace {

std::atomic<CHAlvoClient *> g_relayClient{nullptr};
std::mutex g_relayMakeLock; // making, setting and taking the client
constexpr int kRelayFirstConnectMs = 3000;

struct SerialLineRecord {
    std::string setting;
    std::chrono::steady_clock::time_point lastUse{};
    bool used = false;
};

std::mutex g_lineConfigLock; // the records below and the configuration step
std::map<int, SerialLineRecord> g_lineRecords;
SerialClock g_serialClock;

std::chrono::steady_clock::time_point SerialNow()
{
    std::lock_guard lock(g_lineConfigLock);
    return g_serialClock ? g_serialClock() : std::chrono::steady_clock::now();
}

// The device server of a UDP-served port, when the settings list one.
std::optional<DirectPortTarget> DirectPort(std::uint16_t port)
{
    const SdkSettings s = SdkFrame::Get().Settings();
    if (auto it = s.directPorts.find(port); it != s.directPorts.end())
        return it->second;
    return std::nullopt;
}

TVKRESULT RelayResult(std::uint64_t r) { return Result(static_cast<std::uint32_t>(r & 0xFFFFFFFFu)); }

std::wstring HexResult(std::uint64_t r)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(r));
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

} // namespace

bool SerialLineControlByte(const std::string &setting, std::uint8_t &control, std::uint32_t &baud)
{
    const auto mode = shared::ParseSerialLineMode(setting);
    if (!mode)
        return false;
    std::uint8_t c = mode->dataBits >= 5 && mode->dataBits <= 7 ? static_cast<std::uint8_t>(mode->dataBits - 5) : 3;
    if (mode->stopBitsTenths != 10)
        c |= 0x04;
    switch (mode->parity) {
    case shared::SerialParity::None: break;
    case shared::SerialParity::Odd: c |= 0x08; break;
    case shared::SerialParity::Even: c |= 0x18; break;
    case shared::SerialParity::Mark: c |= 0x28; break;
    case shared::SerialParity::Space: c |= 0x38; break;
    }
    control = c;
    baud = mode->baud;
    return true;
}

Bytes EscapeSerialData(const Bytes &data)
{
    Bytes out;
    out.reserve(data.size() + 4);
    for (std::uint8_t b : data) {
        out.push_back(b);
        if (b == 0xFF)
            out.push_back(0xFF);
    }
    return out;
}

void SetSerialRelayClient(CHAlvoClient *client)
{
    std::lock_guard lock(g_relayMakeLock);
    g_relayClient = client;
}
CHAlvoClient *SerialRelayClient() { return g_relayClient.load(); }

CHAlvoClient *TakeSerialRelayClient()
{
    std::lock_guard lock(g_relayMakeLock);
    return g_relayClient.exchange(nullptr);
}

CHAlvoClient *SerialRelayClientForUse()
{
    if (CHAlvoClient *client = g_relayClient.load())
        return client;
    CHAlvoClient *made = nullptr;
    {
        std::lock_guard lock(g_relayMakeLock);
        if (CHAlvoClient *client = g_relayClient.load())
            return client;
        if (!SdkFrame::Get().IsInitialized())
            return nullptr;
        made = CreateHAlvoClient(kSerialRelayHost, kSerialRelayPort, nullptr, nullptr, 1);
        if (!made)
            return nullptr;
        g_relayClient = made;
    }
    // The first request waits for the connection instead of failing at once
    // as "not connected"; a relay that is not there answers at once.
    if (auto *tcp = dynamic_cast<CHAlvoTcpClient *>(made))
        tcp->WaitConnected(kRelayFirstConnectMs);
    return made;
}

void SetSerialClockForTests(SerialClock clock)
{
    std::lock_guard lock(g_lineConfigLock);
    g_serialClock = std::move(clock);
}

void ResetSerialLinesForTests()
{
    std::lock_guard lock(g_lineConfigLock);
    g_lineRecords.clear();
}

// ---------------------------------------------------------------- object

CLEDSDKSerialClient::CLEDSDKSerialClient() = default;
CLEDSDKSerialClient::~CLEDSDKSerialClient() = default;

bool CLEDSDKSerialClient::EnsureSocket()
{
    if (udp_ && udp_->IsOpen())
        return true;
    udp_ = std::make_unique<vasync::BlockingUdpSocket>();
    if (!udp_->Open()) {
        udp_.reset();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- UDP device server

namespace {

// Sends the line configuration unless the same setting (case ignored) was
// used on the port within the last five seconds.
void ConfigureLine(vasync::BlockingUdpSocket &socket, std::uint16_t port, const DirectPortTarget &server,
                   const std::string &setting)
{
    const auto now = SerialNow();
    std::lock_guard lock(g_lineConfigLock);
    SerialLineRecord &record = g_lineRecords[port];
    const bool recent =
        record.used && std::chrono::duration_cast<std::chrono::seconds>(now - record.lastUse).count() <= 5;
    record.lastUse = now;
    record.used = true;
    if (recent && strcasecmp(record.setting.c_str(), setting.c_str()) == 0)
        return;
    std::uint8_t control = 0;
    std::uint32_t baud = 0;
    if (!SerialLineControlByte(setting, control, baud))
        return;
    const std::uint8_t datagram[10] = {0xFF,
                                       0x01,
                                       0x0F,
                                       control,
                                       0x00,
                                       0x03,
                                       static_cast<std::uint8_t>(baud >> 24),
                                       static_cast<std::uint8_t>(baud >> 16),
                                       static_cast<std::uint8_t>(baud >> 8),
                                       static_cast<std::uint8_t>(baud)};
    socket.SendTo(server.address, server.udpPort, datagram, sizeof datagram);
    record.setting = setting;
}

} // namespace

TVKRESULT CLEDSDKSerialClient::SendUdp(std::uint16_t port, const Bytes &bytes, const std::string &setting)
{
    const auto server = DirectPort(port);
    if (!server || !EnsureSocket())
        return kSerialSendFailed;
    ConfigureLine(*udp_, port, *server, setting);
    const Bytes escaped = EscapeSerialData(bytes);
    if (escaped.empty() || !udp_->SendTo(server->address, server->udpPort, escaped.data(), escaped.size()))
        return kSerialSendFailed;
    return Result(0);
}

namespace {

// Milliseconds to the deadline, rounded up: a short wait (the 1 ms of a
// drain) still reads what is already there instead of giving up at once.
long MsLeft(std::chrono::steady_clock::time_point deadline)
{
    return static_cast<long>(
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
}

} // namespace

void CLEDSDKSerialClient::ReceiveUdp(std::uint16_t port, Bytes &reply, std::size_t count, int timeoutMs,
                                     bool &complete)
{
    reply.clear();
    complete = false;
    const auto server = DirectPort(port);
    if (!server || !EnsureSocket())
        return;
    long outstanding = static_cast<long>(count);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::uint8_t scratch[4096];
    while (outstanding > 0) {
        const long left = MsLeft(deadline);
        if (left <= 0)
            break;
        std::string from;
        std::uint16_t fromPort = 0;
        const long n = udp_->ReceiveFrom(scratch, sizeof scratch, static_cast<int>(left), &from, &fromPort);
        if (n < 1)
            break;
        // Only the device server's answers count; anything else is dropped.
        if (from != server->address || fromPort != server->udpPort)
            continue;
        reply.insert(reply.end(), scratch, scratch + n);
        outstanding -= n;
    }
    complete = outstanding == 0;
}

// ---------------------------------------------------------------- operations

TVKRESULT CLEDSDKSerialClient::Send(std::uint16_t port, const Bytes &bytes, const std::string &setting)
{
    if (DirectPort(port))
        return SendUdp(port, bytes, setting);
    CHAlvoClient *relay = SerialRelayClientForUse();
    if (!relay)
        return kSerialSendFailed;
    const std::uint64_t r = relay->SendPort(port, bytes, setting);
    DebugLine(L"g_led_pPortClient->send() port: " + std::to_wstring(port) + L"\uFF0C result: 0x" + HexResult(r));
    return RelayResult(r);
}

TVKRESULT CLEDSDKSerialClient::Receive(std::uint16_t port, Bytes &buffer, std::size_t count, int timeoutMs)
{
    if (DirectPort(port)) {
        bool complete = false;
        ReceiveUdp(port, buffer, count, timeoutMs, complete);
        return complete ? Result(0) : kSerialSendFailed;
    }
    CHAlvoClient *relay = SerialRelayClientForUse();
    if (!relay)
        return kSerialSendFailed;
    return RelayResult(relay->ReceivePort(port, buffer, count, timeoutMs, 0));
}

TVKRESULT CLEDSDKSerialClient::Exchange(std::uint16_t port, const Bytes &request, std::uint8_t count, Bytes &reply,
                                        const std::string &setting, int timeoutMs)
{
    if (DirectPort(port)) {
        const TVKRESULT r = SendUdp(port, request, setting);
        if (StatusOf(r) != 0) {
            reply.clear();
            return r;
        }
        bool complete = false;
        if (count > 0)
            ReceiveUdp(port, reply, count, timeoutMs, complete);
        return r;
    }
    CHAlvoClient *relay = SerialRelayClientForUse();
    if (!relay) {
        reply.clear();
        return kSerialSendFailed;
    }
    return RelayResult(
        relay->ExchangePort(port, request.data(), request.size(), count, reply, setting, timeoutMs, 0));
}

TVKRESULT CLEDSDKSerialClient::Close(std::uint16_t port)
{
    if (DirectPort(port))
        return EnsureSocket() ? Result(0) : Result(1);
    CHAlvoClient *relay = SerialRelayClientForUse();
    if (!relay)
        return Result(1);
    return RelayResult(relay->ClosePort(port));
}

bool CLEDSDKSerialClient::IsDirectPort(std::uint16_t port) { return DirectPort(port).has_value(); }

bool CLEDSDKSerialClient::ReceiveSome(std::uint16_t port, Bytes &out, int timeoutMs)
{
    if (const auto server = DirectPort(port)) {
        if (!EnsureSocket())
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::uint8_t scratch[4096];
        for (;;) {
            const long left = MsLeft(deadline);
            if (left <= 0)
                return false;
            std::string from;
            std::uint16_t fromPort = 0;
            const long n = udp_->ReceiveFrom(scratch, sizeof scratch, static_cast<int>(left), &from, &fromPort);
            if (n < 1)
                return false;
            if (from != server->address || fromPort != server->udpPort)
                continue;
            out.insert(out.end(), scratch, scratch + n);
            return true;
        }
    }
    CHAlvoClient *relay = SerialRelayClientForUse();
    if (!relay)
        return false;
    Bytes some;
    if ((relay->ReceivePort(port, some, 1, timeoutMs, 0) & 0xFFFFFFFFu) != 0 || some.empty())
        return false;
    out.insert(out.end(), some.begin(), some.end());
    return true;
}

TVKRESULT CLEDSDKSerialClient::Open(std::uint16_t port, const std::string &setting)
{
    if (const auto server = DirectPort(port)) {
        if (!EnsureSocket())
            return Result(1);
        ConfigureLine(*udp_, port, *server, setting);
        return Result(0);
    }
    CHAlvoClient *relay = SerialRelayClientForUse();
    if (!relay)
        return Result(1);
    return RelayResult(relay->OpenPort(port, setting));
}

} // namespace ledsdk
