// The simulated RivuVeze controller and UDP serial device server
// (RivuVezeSims.h).
#include "RivuVezeSims.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace ledsim {

namespace {

// Sums the bytes from index 2 up to, but not including, end on top of 0x5555 and keeps the low 16
// bits. The 0x55 0xAA start is left out. Callers pass size - 2, so the checksum field never counts
// itself: a 20-byte frame with bytes 2 to 17 all zero gives 0x5555.
std::uint16_t SimChecksum(const SerialBytes &b, std::size_t end)
{
    std::uint32_t sum = 0x5555;
    for (std::size_t i = 2; i < end; ++i)
        sum += b[i];
    return static_cast<std::uint16_t>(sum);
}

std::uint16_t Le16(const SerialBytes &b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }

} // namespace

// ---------------------------------------------------------------- controller

SerialBytes RivuVezeController::Answer(const RivuVezeFrame &read, std::uint8_t value)
{
    // Zero-filled first, so the bytes not set below (2, 10, 11 and any data after the first byte)
    // go out as 0.
    SerialBytes a(18 + read.length + 2, 0);
    a[0] = 0x55;
    a[1] = 0xAA;
    a[3] = read.serial;
    // What the read carried in byte 5 comes back in byte 4, and 0xFE takes its place in byte 5.
    a[4] = read.destination;
    a[5] = 0xFE;
    a[6] = read.deviceType;
    a[7] = read.port;
    a[8] = static_cast<std::uint8_t>(read.board);
    a[9] = static_cast<std::uint8_t>(read.board >> 8);
    for (int i = 0; i < 4; ++i)
        a[12 + i] = static_cast<std::uint8_t>(read.reg >> (8 * i));
    a[16] = static_cast<std::uint8_t>(read.length);
    a[17] = static_cast<std::uint8_t>(read.length >> 8);
    // With length 0 the frame is 20 bytes long and byte 18 already belongs to the checksum, so the
    // value has no place.
    if (read.length > 0)
        a[18] = value;
    // Needs every field in place, so it comes last; stored low byte first, as Handle reads it.
    const std::uint16_t cs = SimChecksum(a, a.size() - 2);
    a[a.size() - 2] = static_cast<std::uint8_t>(cs);
    a[a.size() - 1] = static_cast<std::uint8_t>(cs >> 8);
    return a;
}

// Nothing is carried from one call to the next: a frame has to lie whole within one chunk, and one
// cut off at the end is neither recorded nor answered.
SerialBytes RivuVezeController::Handle(const SerialBytes &chunk)
{
    SerialBytes answers;
    std::lock_guard lock(mu_);
    std::size_t at = 0;
    // 20 is the shortest frame, 18 header bytes and 2 checksum bytes, so the header reads below
    // stay inside the chunk.
    while (at + 20 <= chunk.size()) {
        if (chunk[at] != 0x55 || chunk[at + 1] != 0xAA) {
            ++at;
            continue;
        }
        RivuVezeFrame f;
        f.write = chunk[at + 10] == 1;
        f.serial = chunk[at + 3];
        f.destination = chunk[at + 5];
        f.deviceType = chunk[at + 6];
        f.port = chunk[at + 7];
        f.board = Le16(chunk, at + 8);
        f.reg = static_cast<std::uint32_t>(chunk[at + 12]) | (static_cast<std::uint32_t>(chunk[at + 13]) << 8) |
                (static_cast<std::uint32_t>(chunk[at + 14]) << 16) | (static_cast<std::uint32_t>(chunk[at + 15]) << 24);
        f.length = Le16(chunk, at + 16);
        // A write carries its data, so length 1 makes 18 + 1 + 2 = 21 bytes. A read only names the
        // length it wants and stays at 20.
        const std::size_t size = f.write ? 18 + static_cast<std::size_t>(f.length) + 2 : 20;
        if (at + size > chunk.size())
            break;
        f.bytes.assign(chunk.begin() + static_cast<long>(at), chunk.begin() + static_cast<long>(at + size));
        // Only the first data byte is lifted out; longer data is found in f.bytes.
        if (f.write && f.length > 0)
            f.data = f.bytes[18];
        f.checksumOk = SimChecksum(f.bytes, size - 2) == Le16(f.bytes, size - 2);
        // Recorded whatever the checksum says, so a test can see a bad frame by checksumOk. Only
        // the answer below depends on it.
        frames_.push_back(f);
        if (!f.write && f.checksumOk) {
            // A register that was never set reads as 0.
            const auto v = values_.find(f.reg);
            const SerialBytes a = Answer(f, v == values_.end() ? 0 : v->second);
            answers.insert(answers.end(), a.begin(), a.end());
        }
        at += size;
    }
    return answers;
}

void RivuVezeController::SetValue(std::uint32_t reg, std::uint8_t value)
{
    std::lock_guard lock(mu_);
    values_[reg] = value;
}

std::vector<RivuVezeFrame> RivuVezeController::Frames() const
{
    std::lock_guard lock(mu_);
    return frames_;
}

std::vector<RivuVezeFrame> RivuVezeController::Writes() const
{
    std::vector<RivuVezeFrame> out;
    // Frames() locks mu_ and hands back a copy. Locking mu_ here as well would deadlock, since the
    // mutex is not recursive.
    for (const auto &f : Frames())
        if (f.write)
            out.push_back(f);
    return out;
}

std::vector<RivuVezeFrame> RivuVezeController::Reads() const
{
    std::vector<RivuVezeFrame> out;
    for (const auto &f : Frames())
        if (!f.write)
            out.push_back(f);
    return out;
}

// Drops the recorded frames only; register values set with SetValue stay.
void RivuVezeController::Clear()
{
    std::lock_guard lock(mu_);
    frames_.clear();
}

// ---------------------------------------------------------------- UDP serial device server

UdpSerialServer::UdpSerialServer(RivuVezeController &controller)
    : UdpSerialServer(SerialDevice([&controller](const SerialBytes &data) {
          // The controller is held by reference and called from the server's thread, so it must
          // outlive the server. An empty answer becomes no chunk at all, so no empty datagram is
          // sent.
          const SerialBytes answer = controller.Handle(data);
          return answer.empty() ? std::vector<SerialChunk>{} : std::vector<SerialChunk>{{0, answer}};
      }))
{
}

UdpSerialServer::UdpSerialServer(SerialDevice device) : device_(std::move(device))
{
    // Port 0 lets the system pick a free port. port_ stays 0 when opening or binding fails.
    if (socket_.Open() && socket_.Bind("127.0.0.1", 0))
        port_ = socket_.LocalPort();
    strangerSocket_.Open();
    strangerSocket_.Bind("127.0.0.1", 0);
    // Started last, because Loop uses both sockets at once.
    thread_ = std::thread([this] { Loop(); });
}

UdpSerialServer::~UdpSerialServer()
{
    // Loop looks at the flag between receives and before each send. The join keeps the sockets and
    // the mutex alive until the thread has left them.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void UdpSerialServer::Loop()
{
    std::uint8_t buffer[4096];
    while (!stop_) {
        std::string from;
        std::uint16_t fromPort = 0;
        const long n = socket_.ReceiveFrom(buffer, sizeof buffer, 50, &from, &fromPort);
        if (n < 1)
            continue;
        const SerialBytes datagram(buffer, buffer + n);
        // In escaped data a 0xFF is followed by another 0xFF, so data that starts with this byte
        // cannot be taken for a line configuration.
        if (n == 10 && buffer[0] == 0xFF && buffer[1] == 0x01 && buffer[2] == 0x0F) {
            LineConfig c;
            c.control = buffer[3];
            // Most significant byte first: 00 01 C2 00 is 115200.
            c.baud = (static_cast<std::uint32_t>(buffer[6]) << 24) | (static_cast<std::uint32_t>(buffer[7]) << 16) |
                     (static_cast<std::uint32_t>(buffer[8]) << 8) | buffer[9];
            std::lock_guard lock(mu_);
            configs_.push_back(c);
            continue;
        }
        SerialBytes data;
        for (long i = 0; i < n; ++i) {
            data.push_back(buffer[i]);
            // Skips the second byte of a pair: FF FF 10 becomes FF 10. A single FF is kept as it
            // is.
            if (buffer[i] == 0xFF && i + 1 < n && buffer[i + 1] == 0xFF)
                ++i;
        }
        // Called without mu_, so the recorded data can be read from other threads while the device
        // works.
        const std::vector<SerialChunk> answer = device_(data);
        {
            // Counted once the device has taken it: a test that waits for
            // the datagram then finds what the device made of it.
            std::lock_guard lock(mu_);
            raw_.push_back(datagram);
        }
        for (const SerialChunk &chunk : answer) {
            if (chunk.pauseMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(chunk.pauseMs));
            // Checked after the pause, so a long answer does not hold up the destructor chunk by
            // chunk.
            if (stop_)
                break;
            (stranger_ ? strangerSocket_ : socket_).SendTo(from, fromPort, chunk.bytes.data(), chunk.bytes.size());
        }
        {
            // Counted after the last send, and also when the device gave no answer. Changing the
            // count under mu_ keeps a waiter from missing it between its test and its sleep.
            std::lock_guard lock(mu_);
            ++answered_;
        }
        answeredCv_.notify_all();
    }
}

std::vector<LineConfig> UdpSerialServer::Configs() const
{
    std::lock_guard lock(mu_);
    return configs_;
}

std::vector<SerialBytes> UdpSerialServer::RawData() const
{
    std::lock_guard lock(mu_);
    return raw_;
}

// WaitData counts raw_ and so starts again from zero after this; WaitAnswered does not.
void UdpSerialServer::Clear()
{
    std::lock_guard lock(mu_);
    configs_.clear();
    raw_.clear();
}

// Polls, because the condition variable is only notified after the answer is out, which is later
// than the moment waited for here.
bool UdpSerialServer::WaitData(std::size_t count, int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(mu_);
            if (raw_.size() >= count)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

bool UdpSerialServer::WaitAnswered(std::size_t count, int timeoutMs) const
{
    std::unique_lock lock(mu_);
    return answeredCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return answered_ >= count; });
}

// ---------------------------------------------------------------- TCP

TcpRivuVeze::TcpRivuVeze(RivuVezeController &controller)
    : device_(std::make_unique<devtest::TcpDevice>(0, [&controller](const devtest::Bytes &chunk) {
          return controller.Handle(chunk);
      }))
{
}

} // namespace ledsim

namespace ledsim {

// ---------------------------------------------------------------- power engine

namespace {

char EngineSimHex(unsigned n) { return "0123456789ABCDEF"[n & 0x0F]; }

// Reads two characters, high digit first: "43" is 0x43. Only 0-9 and A-F count; other characters,
// lower case included, read as 0. The caller makes sure that at + 1 exists.
std::uint8_t EngineSimByte(const SerialBytes &text, std::size_t at)
{
    auto nib = [](std::uint8_t c) -> unsigned {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 0;
    };
    return static_cast<std::uint8_t>((nib(text[at]) << 4) | nib(text[at + 1]));
}

// The two's complement of the character sum as four upper-case digits, so sum and checksum add up
// to 0 modulo 0x10000. "21" sums to 0x32 + 0x31 = 0x63 and gives "FF9D".
std::string EngineSimChecksum(const std::string &chars)
{
    unsigned sum = 0;
    for (unsigned char c : chars)
        sum += c;
    const unsigned cs = (0x10000u - (sum & 0xFFFFu)) & 0xFFFFu;
    std::string out;
    for (int shift = 12; shift >= 0; shift -= 4)
        out += EngineSimHex(cs >> shift);
    return out;
}

} // namespace

std::string EngineSim::ByteText(std::uint8_t value)
{
    return std::string{EngineSimHex(value >> 4), EngineSimHex(value)};
}

std::string EngineSim::FloatText(float value)
{
    std::uint32_t word = 0;
    // Copies the bit pattern; a pointer cast would break the aliasing rules. 220.5 is 0x435C8000,
    // and the shifts below take its lowest byte first on any host.
    std::memcpy(&word, &value, sizeof word);
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += ByteText(static_cast<std::uint8_t>(word >> (8 * i)));
    return out;
}

SerialBytes EngineSim::AnswerFrame(std::uint8_t address, std::uint8_t deviceType, std::uint8_t returnCode,
                                   const std::string &info)
{
    const std::size_t n = info.size() & 0x0FFF;
    // The top digit makes the four digits of the length word add up to a multiple of 16: 18
    // characters are 0x012, digit sum 3, so the check is 0xD and the word 0xD012. The count has 12
    // bits, so info must stay below 4096 characters.
    const unsigned check = ((~((n & 0xF) + ((n >> 4) & 0xF) + ((n >> 8) & 0xF)) + 1) & 0xF);
    const unsigned length = (check << 12) | static_cast<unsigned>(n);
    // Appended piece by piece, not "21" + ByteText(..) + ..: GCC 12 warns
    // falsely on a literal prepended to a temporary string.
    std::string chars = "21";
    for (const std::uint8_t byte : {address, deviceType, returnCode, static_cast<std::uint8_t>(length >> 8),
                                    static_cast<std::uint8_t>(length)})
        chars += ByteText(byte);
    chars += info;
    // Covers everything from "21" to the end of info, but not the 0x7E start byte.
    chars += EngineSimChecksum(chars);
    // Sized first, then filled: GCC 12 warns falsely (-Warray-bounds) on a
    // range inserted after the one-byte start.
    SerialBytes frame(chars.size() + 2);
    frame.front() = 0x7E;
    std::copy(chars.begin(), chars.end(), frame.begin() + 1);
    frame.back() = 0x0D;
    return frame;
}

void EngineSim::SetAnswer(std::uint8_t deviceType, std::uint8_t command, const std::string &info)
{
    std::lock_guard lock(mu_);
    answers_[{deviceType, command}] = info;
}

void EngineSim::SetFaults(Faults faults)
{
    std::lock_guard lock(mu_);
    faults_ = faults;
}

std::vector<EngineCommand> EngineSim::Commands() const
{
    std::lock_guard lock(mu_);
    return commands_;
}

void EngineSim::Clear()
{
    std::lock_guard lock(mu_);
    commands_.clear();
}

// Takes exactly one whole frame per call and keeps no partial input. A command is recorded before
// the silent fault or a bad checksum suppresses the answer.
std::vector<SerialChunk> EngineSim::Handle(const SerialBytes &data)
{
    std::lock_guard lock(mu_);
    // 18 is the start byte, 12 header characters, 4 checksum characters and the end byte. The
    // fixed positions and substr calls below rely on it.
    if (data.size() < 18 || data.front() != 0x7E || data.back() != 0x0D)
        return {};
    const SerialBytes text(data.begin() + 1, data.end() - 1);
    EngineCommand c;
    c.text.assign(text.begin(), text.end());
    c.address = EngineSimByte(text, 2);
    c.deviceType = EngineSimByte(text, 4);
    c.command = EngineSimByte(text, 6);
    // Stops short of the four checksum characters: a text of 16 has no info, one of 18 gives a
    // single byte.
    for (std::size_t at = 12; at + 4 < text.size(); at += 2)
        c.info.push_back(EngineSimByte(text, at));
    c.checksumOk = EngineSimChecksum(c.text.substr(0, c.text.size() - 4)) == c.text.substr(c.text.size() - 4);
    commands_.push_back(c);
    if (faults_.silent || !c.checksumOk)
        return {};
    const auto it = answers_.find({c.deviceType, c.command});
    // A command without a set answer still gets a valid frame, with empty info.
    const std::string info = it == answers_.end() ? std::string() : it->second;
    // forcedType wins over wrongType, which sends the asked type plus one (0xFF wraps to 0).
    const std::uint8_t type = faults_.forcedType >= 0 ? static_cast<std::uint8_t>(faults_.forcedType)
                              : faults_.wrongType  ? static_cast<std::uint8_t>(c.deviceType + 1)
                                                   : c.deviceType;
    const SerialBytes frame = AnswerFrame(c.address, type,
                                          faults_.returnCode01 ? 1 : 0, info);
    // Replaces the real frame and wins over gap: 100 chunks of 64 '0' characters, 10 ms apart,
    // without a start or end byte.
    if (faults_.endless) {
        std::vector<SerialChunk> chunks;
        for (int i = 0; i < 100; ++i)
            chunks.push_back({i == 0 ? 0 : 10, SerialBytes(64, '0')});
        return chunks;
    }
    // Cuts after the start byte and five characters. The shortest frame has 18 bytes, so both
    // parts hold something.
    if (faults_.gap) {
        const SerialBytes first(frame.begin(), frame.begin() + 6);
        const SerialBytes rest(frame.begin() + 6, frame.end());
        return {{0, first}, {120, rest}};
    }
    return {{0, frame}};
}

} // namespace ledsim
