// CEngineControl: the serial link to the power engines of an LED wall (AC
// input distribution, rectifier modules, DC output distribution) on the
// ASCII-hex command protocol: 0x7E, the header and information bytes as
// upper-case hex pairs, a four-character checksum (the negated sum of those
// characters), 0x0D. It switches engines on and off and runs the three
// parameter readings ("GetACParam", "GetRECTIParam", "GetDCParam"), each a
// fixed series of commands whose replies are decoded at fixed positions and
// written as a "VResource" document.
//
// A reply ends at a 50 ms gap, at 4 KiB or after 3000 ms (then the command
// failed); it is accepted when its device-type code is the one sent and its
// return code is 0. Positions past a reply's end are never read: such a
// command failed.
//
// Threads: one lock serialises every operation (readings share the current
// COM port and address).
#pragma once

#include "LedBinary.h"
#include "SerialBridge.h"

#include <QSV_LedInterface/SendingBoxApi.h>

#include <cstdint>
#include <list>
#include <mutex>
#include <string>

namespace ledsdk {

// The frame of one command: header bytes (version, address, device type,
// command, two length bytes, information) hex-encoded between 0x7E and 0x0D.
Bytes BuildEngineFrame(const Bytes &header);
// The negated 16-bit sum of the characters.
std::uint16_t EngineFrameChecksum(const std::string &chars);
// The hex pair at `at` (upper-case digits only decode as hex: 'a' is 0x2A).
std::uint8_t EngineHexByte(const Bytes &reply, std::size_t at);
// The transmitted float at `at` (least significant byte first), truncated:
// 0 for an exponent of all ones, the int32 limits for values beyond them.
std::int32_t EngineFloat(const Bytes &reply, std::size_t at);

class CEngineControl {
public:
    static CEngineControl &GetInstance();

    // 0 switches on (0xE5), any other value off (0xE6); false when a command
    // could not be written.
    bool PowerControl(const std::list<LED_POWER_TARGET> &targets, std::uint16_t value);

    // Each appends one entry {key, document} behind the list's entries and
    // answers true when at least one command was answered.
    bool GetACParam(std::uint8_t com, std::int32_t address, std::list<DEVICE_OPTION_VALUE> &result);
    bool GetRECTIParam(std::uint8_t com, std::int32_t address, std::int32_t moduleCount,
                       std::list<DEVICE_OPTION_VALUE> &result);
    bool GetDCParam(std::uint8_t com, std::int32_t address, std::list<DEVICE_OPTION_VALUE> &result);

    // The settings of the engine line (the "defaultBaudrate" of the
    // settings at first use); tests set another.
    void ReplaceEngineSetting(const std::string &setting);

private:
    CEngineControl();
    // One command at the current port and address; the reply when it passes
    // the check, empty otherwise.
    Bytes Command(std::uint8_t deviceType, std::uint8_t command, const Bytes &info);
    Bytes ReceiveReply(std::uint16_t port);

    std::mutex mu_;
    CLEDSDKSerialClient serial_;
    std::string setting_;
    std::uint8_t com_ = 1;
    std::int32_t address_ = 1;
};

} // namespace ledsdk
