// Simulated RivuVeze serial devices for the serial protocol tests:
//
// - RivuVezeController: the receiving side of the 0x55 0xAA frames. Write
//   frames (21 bytes and up) are recorded with their addressing and whether
//   the checksum held; read frames (20 bytes) are answered with a frame of
//   the asked length whose byte 18 is the register's value. Frames may come
//   several in one chunk; bytes that start no frame are skipped. It sits
//   behind the UDP serial device server, on TCP (devtest::TcpDevice, a port
//   the test picks) or behind the relay simulator's COM ports.
// - UdpSerialServer: a serial device server on 127.0.0.1 (a port the test
//   picks): takes the 10-byte line-configuration datagram (recorded), undoes
//   the 0xFF doubling of data datagrams and hands them to the controller,
//   sending its answers back. A fault switch answers from a second socket
//   (a stranger the client must ignore).
#pragma once

#include <QSV_NetworkHelper/BlockingSocket.h>
#include <devtest/devices.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <string>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ledsim {

using SerialBytes = std::vector<std::uint8_t>;

struct RivuVezeFrame {
    bool write = false;
    std::uint8_t serial = 0;
    std::uint8_t destination = 0;
    std::uint8_t deviceType = 0;
    std::uint8_t port = 0;
    std::uint16_t board = 0;
    std::uint32_t reg = 0;
    std::uint16_t length = 0;
    std::uint8_t data = 0;
    bool checksumOk = false;
    SerialBytes bytes;
};

class RivuVezeController {
public:
    // Every frame found in the chunk; the answers of its read frames.
    SerialBytes Handle(const SerialBytes &chunk);
    void SetValue(std::uint32_t reg, std::uint8_t value);
    std::vector<RivuVezeFrame> Frames() const;
    std::vector<RivuVezeFrame> Writes() const;
    std::vector<RivuVezeFrame> Reads() const;
    void Clear();
    // The answer frame of a read: 18 header bytes, `length` data bytes (the
    // value first), the checksum.
    static SerialBytes Answer(const RivuVezeFrame &read, std::uint8_t value);

private:
    mutable std::mutex mu_;
    std::map<std::uint32_t, std::uint8_t> values_;
    std::vector<RivuVezeFrame> frames_;
};

struct LineConfig {
    std::uint8_t control = 0;
    std::uint32_t baud = 0;
};

// What a device behind the server sends back for one datagram of data: the
// answer chunks, each sent as one datagram after its pause in ms.
struct SerialChunk {
    int pauseMs = 0;
    SerialBytes bytes;
};
using SerialDevice = std::function<std::vector<SerialChunk>(const SerialBytes &data)>;

class UdpSerialServer {
public:
    explicit UdpSerialServer(RivuVezeController &controller);
    explicit UdpSerialServer(SerialDevice device);
    ~UdpSerialServer();
    std::uint16_t Port() const { return port_; }
    std::vector<LineConfig> Configs() const;
    // Data datagrams as they arrived (still escaped), each once the device
    // has taken it.
    std::vector<SerialBytes> RawData() const;
    void Clear();
    void AnswerFromStranger(bool on) { stranger_ = on; }
    bool WaitData(std::size_t count, int timeoutMs) const;
    // Waits until `count` data datagrams (since the start, whatever Clear()
    // did) are answered to their last chunk: the tail of an answer sent
    // with a pause is out too.
    bool WaitAnswered(std::size_t count, int timeoutMs) const;

private:
    void Loop();
    SerialDevice device_;
    vasync::BlockingUdpSocket socket_;
    vasync::BlockingUdpSocket strangerSocket_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> stranger_{false};
    mutable std::mutex mu_;
    std::vector<LineConfig> configs_;
    std::vector<SerialBytes> raw_;
    std::size_t answered_ = 0; // data datagrams, Clear() or not
    mutable std::condition_variable answeredCv_;
    std::thread thread_;
};

// A controller on TCP: one devtest::TcpDevice answering through it.
class TcpRivuVeze {
public:
    explicit TcpRivuVeze(RivuVezeController &controller);
    int Port() const { return device_->Port(); }
    devtest::TcpDevice &Device() { return *device_; }

private:
    std::unique_ptr<devtest::TcpDevice> device_;
};

// A power engine on the ASCII-hex protocol: checks each command frame
// (0x7E ... 0x0D, checksum), records it, and answers from a table of
// information texts per (device type, command). Fault switches: silence, a
// wrong device-type code, return code 01, a gap of 120 ms inside the answer,
// an answer that never stops.
struct EngineCommand {
    std::uint8_t address = 0;
    std::uint8_t deviceType = 0;
    std::uint8_t command = 0;
    SerialBytes info;
    bool checksumOk = false;
    std::string text; // the frame's characters between start and end
};

class EngineSim {
public:
    struct Faults {
        bool silent = false;
        bool wrongType = false;
        bool returnCode01 = false;
        bool gap = false;
        bool endless = false;
        int forcedType = -1; // answer with this device-type code
    };
    // The information characters of the answer to (device type, command).
    void SetAnswer(std::uint8_t deviceType, std::uint8_t command, const std::string &info);
    void SetFaults(Faults faults);
    std::vector<SerialChunk> Handle(const SerialBytes &data);
    std::vector<EngineCommand> Commands() const;
    void Clear();
    // The whole answer frame for a command with that information text.
    static SerialBytes AnswerFrame(std::uint8_t address, std::uint8_t deviceType, std::uint8_t returnCode,
                                   const std::string &info);
    // "00805C43" for 220.5: a float as sent, least significant byte first.
    static std::string FloatText(float value);
    static std::string ByteText(std::uint8_t value);

private:
    mutable std::mutex mu_;
    std::map<std::pair<std::uint8_t, std::uint8_t>, std::string> answers_;
    Faults faults_;
    std::vector<EngineCommand> commands_;
};

} // namespace ledsim
