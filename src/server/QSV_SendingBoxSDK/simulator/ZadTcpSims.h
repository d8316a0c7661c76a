// A simulated ZAD box and ZAD power relay on TCP 127.0.0.1 (a port the test
// picks, or the relay's default port 7 inside a namespace of the test's own), built on the shared recording device (devtest::TcpDevice).
//
// The box takes 286-byte frames (checked against their CRC-16/XMODEM of
// bytes 20 to 283), counts keep-alive frames, records colour frames and
// reports each one back, sends echo requests (byte 10 = 0xAA) on demand and
// checks the answers. The relay speaks Modbus RTU: write-single-coil
// requests are echoed, read-coils requests answered with a chosen relay
// status, and a frame of an unknown function code is sent on demand.
#pragma once

#include <devtest/devices.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace ledsim {

using ZadFrame = std::vector<std::uint8_t>;

class ZadBoxSim {
public:
    ZadBoxSim();
    int Port() const { return device_->Port(); }
    devtest::TcpDevice &Device() { return *device_; }

    int KeepAlives() const;
    std::vector<ZadFrame> ColourFrames() const;
    int GoodEchoes() const; // answers with the signature at 12 to 15 and a right CRC
    int BadFrames() const;  // frames whose CRC did not match
    // Sends an echo request frame (its colour bytes as given).
    void RequestEcho(std::uint8_t blue, std::uint8_t green, std::uint8_t red);
    static std::uint16_t Crc(const std::uint8_t *frame);

private:
    devtest::Bytes Take(const devtest::Bytes &chunk);

    mutable std::mutex mu_;
    devtest::Bytes pending_;
    int keepAlives_ = 0, goodEchoes_ = 0, badFrames_ = 0;
    std::vector<ZadFrame> colours_;
    std::unique_ptr<devtest::TcpDevice> device_;
};

class ZadRelaySim {
public:
    // On a port of the system's choice, or the one given (a fixed port only
    // inside a network namespace of the test's own).
    explicit ZadRelaySim(int port = 0);
    int Port() const { return device_->Port(); }
    devtest::TcpDevice &Device() { return *device_; }
    void SetRelayStatus(std::uint8_t status) { status_ = status; }
    // Write-single-coil requests received: {address, on}.
    std::vector<std::pair<std::uint8_t, bool>> Switches() const;
    void SendUnknownFunction();
    void SendReadCoilsReply(std::uint8_t status);

private:
    devtest::Bytes Take(const devtest::Bytes &chunk);

    mutable std::mutex mu_;
    devtest::Bytes pending_;
    std::vector<std::pair<std::uint8_t, bool>> switches_;
    std::atomic<std::uint8_t> status_{0};
    std::unique_ptr<devtest::TcpDevice> device_;
};

} // namespace ledsim
