// Simulated ZAD box and power relay (see ZadTcpSims.h).
#include "ZadTcpSims.h"

namespace ledsim {

namespace {
// The Modbus CRC-16, low bit first, starting from 0xFFFF.
std::uint16_t ModbusCrc(const std::uint8_t *d, std::size_t n)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= d[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}
// Appends the CRC of all bytes so far, low byte first, so it has to be the last step in building a
// frame.
void SealModbus(devtest::Bytes &f)
{
    const std::uint16_t crc = ModbusCrc(f.data(), f.size());
    f.push_back(static_cast<std::uint8_t>(crc));
    f.push_back(static_cast<std::uint8_t>(crc >> 8));
}
} // namespace

// ---------------------------------------------------------------- box

std::uint16_t ZadBoxSim::Crc(const std::uint8_t *frame)
{
    // Covers bytes 20 to 283 only. The first 20 bytes are unprotected, and the CRC's own place,
    // 284 and 285, is left out. It runs high bit first from 0, so an all-zero body gives 0.
    std::uint16_t crc = 0;
    for (int i = 20; i < 284; ++i) {
        crc ^= static_cast<std::uint16_t>(frame[i]) << 8;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

ZadBoxSim::ZadBoxSim()
{
    // Created in the constructor body, when the members that Take uses already exist. The callback
    // holds this, so the object must stay where it is.
    device_ = std::make_unique<devtest::TcpDevice>(0, [this](const devtest::Bytes &chunk) { return Take(chunk); });
}

devtest::Bytes ZadBoxSim::Take(const devtest::Bytes &chunk)
{
    devtest::Bytes reply;
    std::lock_guard lock(mu_);
    // TCP may split or join frames, so bytes wait here until 286 are there: 600 bytes give two
    // frames and leave 28. Frames are cut by count alone, without looking for a start mark.
    pending_.insert(pending_.end(), chunk.begin(), chunk.end());
    while (pending_.size() >= 286) {
        ZadFrame f(pending_.begin(), pending_.begin() + 286);
        pending_.erase(pending_.begin(), pending_.begin() + 286);
        const std::uint16_t crc = Crc(f.data());
        // High byte first, unlike the relay's Modbus frames. A mismatch is counted and the whole
        // frame dropped unanswered.
        if (f[284] != (crc >> 8) || f[285] != (crc & 0xFF)) {
            ++badFrames_;
            continue;
        }
        // Byte 10 is tested before the colour marks at 20 to 23, so an echo that carries those
        // marks too is not recorded as a colour.
        if (f[10] == 0xBB) {
            ++keepAlives_;
        } else if (f[10] == 0xAA) {
            // The four bytes RequestEcho sends at 0 to 3, expected back at 12 to 15. Other 0xAA
            // frames pass uncounted.
            if (f[12] == 0x7C && f[13] == 0xD2 && f[14] == 0x15 && f[15] == 0xD8)
                ++goodEchoes_;
        } else if (f[20] == 0xF0 && f[21] == 0x80 && f[22] == 0x00 && f[23] == 0x65) {
            colours_.push_back(f);
            reply.insert(reply.end(), f.begin(), f.end()); // the box reports its colour
        }
    }
    return reply;
}

int ZadBoxSim::KeepAlives() const
{
    std::lock_guard lock(mu_);
    return keepAlives_;
}

std::vector<ZadFrame> ZadBoxSim::ColourFrames() const
{
    std::lock_guard lock(mu_);
    return colours_;
}

int ZadBoxSim::GoodEchoes() const
{
    std::lock_guard lock(mu_);
    return goodEchoes_;
}

int ZadBoxSim::BadFrames() const
{
    std::lock_guard lock(mu_);
    return badFrames_;
}

void ZadBoxSim::RequestEcho(std::uint8_t blue, std::uint8_t green, std::uint8_t red)
{
    ZadFrame f(286, 0);
    f[0] = 0x7C, f[1] = 0xD2, f[2] = 0x15, f[3] = 0xD8;
    f[9] = 0x55;
    f[10] = 0xAA;
    f[20] = 0xF0, f[21] = 0x80, f[22] = 0x00, f[23] = 0x65;
    f[24] = blue, f[25] = green, f[26] = red;
    // Taken once the colour bytes are in, since they lie in the covered range.
    const std::uint16_t crc = Crc(f.data());
    f[284] = static_cast<std::uint8_t>(crc >> 8);
    f[285] = static_cast<std::uint8_t>(crc);
    device_->Send(f);
}

// ---------------------------------------------------------------- relay

ZadRelaySim::ZadRelaySim(int port)
{
    device_ = std::make_unique<devtest::TcpDevice>(port, [this](const devtest::Bytes &chunk) { return Take(chunk); });
}

devtest::Bytes ZadRelaySim::Take(const devtest::Bytes &chunk)
{
    devtest::Bytes reply;
    std::lock_guard lock(mu_);
    pending_.insert(pending_.end(), chunk.begin(), chunk.end());
    // Requests of both functions are 8 bytes long, so the stream is cut by count here too.
    while (pending_.size() >= 8) {
        devtest::Bytes f(pending_.begin(), pending_.begin() + 8);
        pending_.erase(pending_.begin(), pending_.begin() + 8);
        // The CRC covers the first six bytes and arrives low byte first. A mismatch drops these 8
        // bytes without a reply.
        if (ModbusCrc(f.data(), 6) != (f[6] | (f[7] << 8)))
            continue;
        if (f[1] == 0x05) {
            // Only 0xFF in byte 4 counts as on; any other value is recorded as off. The request is
            // sent back unchanged, which is the normal Modbus reply to writing a single coil.
            switches_.push_back({f[0], f[4] == 0xFF});
            reply.insert(reply.end(), f.begin(), f.end());
        } else if (f[1] == 0x01) {
            // Unit, function, a byte count of 1 and the status byte, whatever number of coils was
            // asked for.
            devtest::Bytes r = {f[0], 0x01, 0x01, status_.load()};
            SealModbus(r);
            reply.insert(reply.end(), r.begin(), r.end());
        }
    }
    return reply;
}

std::vector<std::pair<std::uint8_t, bool>> ZadRelaySim::Switches() const
{
    std::lock_guard lock(mu_);
    return switches_;
}

// Sent without a request, with a function code that Take does not handle but with a valid CRC.
void ZadRelaySim::SendUnknownFunction()
{
    devtest::Bytes f = {0x01, 0x2B, 0x0E, 0x01, 0x00, 0x00, 0x00};
    SealModbus(f);
    device_->Send(f);
}

// Has the shape of Take's answer to function 0x01, but goes out unasked and with unit address 0.
void ZadRelaySim::SendReadCoilsReply(std::uint8_t status)
{
    devtest::Bytes r = {0x00, 0x01, 0x01, status};
    SealModbus(r);
    device_->Send(r);
}

} // namespace ledsim
