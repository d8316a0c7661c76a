// The byte forms of the LED records in command bodies, and the bounded
// readers with which replies are decoded.
//
// Integers are little-endian without padding. Text fields have a fixed
// width: packing converts with w2s (the ANSI code page) and cuts or pads
// with zero bytes; unpacking converts the bytes up to the first zero byte,
// so a device's padded identity compares equal to the same text from a host.
// A reader that finds too few bytes leaves its target and the cursor as they
// were; the caller sees it only in the unchanged cursor.
#pragma once

#include <QSV_LedInterface/LedRecords.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ledsdk {

using Bytes = std::vector<std::uint8_t>;
using Cursor = const std::uint8_t *;

inline constexpr std::size_t kIdBytes = 40;
inline constexpr std::size_t kAddressBytes = 24;
inline constexpr std::size_t kVersionBytes = 8;

// ---- readers --------------------------------------------------------------------------
Cursor ReadUInt32(Cursor p, Cursor end, std::uint32_t &v);
Cursor ReadUInt16(Cursor p, Cursor end, std::uint16_t &v);
Cursor ReadUInt8(Cursor p, Cursor end, std::uint8_t &v);
Cursor ReadUInt64(Cursor p, Cursor end, std::uint64_t &v);
Cursor ReadInt32(Cursor p, Cursor end, std::int32_t &v);
// Converts [first, last) into `out` (up to the first zero byte) and returns
// last; an empty range leaves `out` unchanged. The caller makes sure the bytes are there.
Cursor LedUnpackText(std::wstring &out, Cursor first, Cursor last);
// A text field of `width` bytes when that many remain; otherwise nothing is
// read and the cursor stays.
Cursor ReadTextField(Cursor p, Cursor end, std::size_t width, std::wstring &out);

// ---- writers --------------------------------------------------------------------------
void PutU32(Bytes &b, std::uint32_t v);
void PutU16(Bytes &b, std::uint16_t v);
void PutU8(Bytes &b, std::uint8_t v);
void PutU64(Bytes &b, std::uint64_t v);
Bytes LedPackText(const std::wstring &text, std::size_t width);
void PutText(Bytes &b, const std::wstring &text, std::size_t width);
void LedPackId(Bytes &b, const std::wstring &text);

// ---- records --------------------------------------------------------------------------
// Six u32: year, month, day, hour, minute, second.
Cursor LedUnpackSystemTime(LED_SYSTEM_TIME &v, Cursor p, Cursor end);
void LedPackNetwork(Bytes &b, const LED_NETWORK &v);
Cursor LedUnpackNetwork(LED_NETWORK &v, Cursor p, Cursor end);
Cursor LedUnpackSignalProp(LED_SIGNAL_PROP &v, Cursor p, Cursor end);
void LedPackArea(Bytes &b, const LED_AREA &v);
// Four u32: x, y, width, height.
Cursor LedUnpackArea(LED_AREA &v, Cursor p, Cursor end);
// At least two areas always follow the mode: one area goes out twice, none
// as two zero-filled areas.
void LedPackOutputSignal(Bytes &b, const LED_OUTPUT_SIGNAL &v);
Cursor LedUnpackOutputSignal(LED_OUTPUT_SIGNAL &v, Cursor p, Cursor end);
void LedPackOutputLoc(Bytes &b, const LED_OUTPUT_LOC &v);
void LedPackMfCard(Bytes &b, const std::wstring &id, const std::wstring &ip);
void LedPackSenderLink(Bytes &b, const LED_SENDER_LINK &v);
// The wall card entry of AddRecvcard / DelRecvcard and of a wall: 148 bytes.
void LedPackWallCard(Bytes &b, const LED_RECVCARD &v);
void LedPackWall(Bytes &b, const LED_WALL_DESC &v);
void LedPackBrightBlock(Bytes &b, const LED_BRIGHT_BLOCK &v);
Cursor LedUnpackBrightBlock(LED_BRIGHT_BLOCK &v, Cursor p, Cursor end);
void LedPackScan(Bytes &b, const LED_SCAN_PARAM &v);
Cursor LedUnpackScan(LED_SCAN_PARAM &v, Cursor p, Cursor end);
void LedPackGamma(Bytes &b, const LED_GAMMA &v);
Cursor LedUnpackGamma(LED_GAMMA &v, Cursor p, Cursor end);
// Four 8-byte texts into type, pcb, pcba, fpga; the caller checks 32 bytes remain.
Cursor LedUnpackRecvcardVersion(LED_DEVICE_VERSION &v, Cursor p, Cursor end);
Cursor LedUnpackSearchResult(LED_SEARCH_DEVICE &v, Cursor p, Cursor end);
// Wall number, card count, then 64 bytes per card. Reading ignores the
// count: cards are read to the end of the body (the list is emptied first).
void LedPackWallMfCards(Bytes &b, const LED_WALL_MFCARDS &v);
Cursor LedUnpackWallMfCards(LED_WALL_MFCARDS &v, Cursor p, Cursor end);
// 36 bytes: id u32, four flag bytes, date, week, time (4 bytes each).
void LedPackTimer(Bytes &b, const LED_TIMER &v);
Cursor LedUnpackTimer(LED_TIMER &v, Cursor p, Cursor end);
// Card id, block, u32 group count, then per group its u16 value, u32 block count and the blocks.
void LedPackDotAdjust(Bytes &b, const LED_DOT_ADJUST &v);
// The sender target that opens display-parameter bodies: the 40-byte
// identity and the mode word; with a card id when `cardId` is given.
void LedPackSenderTarget(Bytes &b, const LED_SENDER_MODE &sender, const std::uint64_t *cardId = nullptr);

} // namespace ledsdk
