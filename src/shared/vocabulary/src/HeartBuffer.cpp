// The keep-alive frame (see HeartBuffer.h). The header layout and its
// values are the wire library's; only this one instance is built here, at
// compile time, so the bytes can live in read-only storage.
#include <QSV_CommonHelper/HeartBuffer.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QSV_Wire/Packet.h>

#include <array>

namespace {

static_assert(CHeartBuffer::kFrameSize == wire::kHeaderSize, "the frame is a header without a body");
static_assert(wire::kKeepAliveCode == COMMAND_KEEP_LIFE);

// Word `index` of the header as four little-endian bytes, whatever the host order.
constexpr void putWord(std::array<std::uint8_t, CHeartBuffer::kFrameSize> &frame, std::size_t index,
                       std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        frame[index * 4 + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

constexpr std::array<std::uint8_t, CHeartBuffer::kFrameSize> makeFrame()
{
    std::array<std::uint8_t, CHeartBuffer::kFrameSize> frame{};
    putWord(frame, 0, wire::kPacketMarker);
    putWord(frame, 1, 0);                    // request id: none
    putWord(frame, 2, wire::kKeepAliveCode); // words 3..7 and the body length (8) stay 0
    return frame;
}

// Read-only storage: a send may hold the address for as long as it likes.
constexpr std::array<std::uint8_t, CHeartBuffer::kFrameSize> kFrame = makeFrame();

static_assert(kFrame[0] == 0x77 && kFrame[1] == 0x88 && kFrame[8] == 0x01);

} // namespace

CHeartBuffer HEART_BUFFER;

CHeartBuffer::~CHeartBuffer() = default;

long CHeartBuffer::AddRef() { return 1; }

long CHeartBuffer::Release() { return 1; }

std::size_t CHeartBuffer::GetBufferSize() { return kFrame.size(); }

std::uint8_t *CHeartBuffer::GetBuffer()
{
    // The interface hands out a writable pointer; nobody writes to a frame
    // they are sending, and this one sits in read-only storage on purpose.
    return const_cast<std::uint8_t *>(kFrame.data());
}
