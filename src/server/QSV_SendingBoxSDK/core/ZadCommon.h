// What the ZAD clients and managers share: the waits they take (made
// shorter by tests that do not check them), the two CRCs of their frames and
// the "COBY6-SDK" log category.
#pragma once

#include <QSV_LedInterface/SendingBoxApi.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ledsdk {

using ZadBytes = std::vector<std::uint8_t>;

// Every wait of the ZAD code in milliseconds. The defaults are the devices'
// own; a test that does not check a wait lowers it (and restores it).
struct ZadWaits {
    std::atomic<int> answerMs{2000};      // UDP discovery and brightness answers
    std::atomic<int> masterSlaveMs{2000}; // master/slave switch-over without COBCONFIG.ini
    std::atomic<int> pollMs{1000};        // the ZAD poll timer and the USB poller
    std::atomic<int> retryMs{1000};       // reconnect after a failure without the poll timer
    std::atomic<int> powerSettleMs{1000}; // after a power relay command
    std::atomic<int> powerOpenMs{100};    // after opening a power relay connection
};
ZadWaits &Waits();

// CRC-16/XMODEM (polynomial 0x1021, initial 0, no reflection, no final XOR).
std::uint16_t Crc16Xmodem(const std::uint8_t *data, std::size_t size);
// CRC-16/MODBUS (reflected 0xA001, initial 0xFFFF).
std::uint16_t Crc16Modbus(const std::uint8_t *data, std::size_t size);

// The result record of a ZAD Y6 or USB cube: its identifier (empty without
// a cube), RT_CUBE and {code, 0xA0001}.
OpStatTree CubeRecord(const BASE_CUBE_RESOURCE *cube, std::uint32_t code);

// One INFO line of the "COBY6-SDK" category.
void ZadLog(const std::string &text);

} // namespace ledsdk
