// The keep-alive frame: the one ready-made empty packet whose command code is
// COMMAND_KEEP_LIFE, handed to the network layer's sends like any buffer.
//
// Its 36 bytes are nine little-endian words - marker 0x8877, request id 0,
// command 1, then zeros, body length 0 included - held in read-only storage.
// AddRef and Release do nothing, so any number of sends may hold
// HEART_BUFFER at once and none of them can free it. The object is immutable:
// every thread may pass it to sends without a lock. Never write through
// GetBuffer(): the bytes are a constant.
#pragma once

#include <platform/export.h>

#include <QSV_NetworkHelper/VAsyncTypes.h>

#include <cstddef>
#include <cstdint>

class PLEXA_API CHeartBuffer : public IBuffer {
public:
    // Size of the frame: the packet header alone, no body.
    static constexpr std::size_t kFrameSize = 36;

    CHeartBuffer() = default;
    CHeartBuffer(const CHeartBuffer &) = default;
    CHeartBuffer &operator=(const CHeartBuffer &) = default;
    ~CHeartBuffer() override;

    // Both do nothing and return 1: the object is never freed through them.
    long AddRef() override;
    long Release() override;
    // Always 36.
    std::size_t GetBufferSize() override;
    // The constant frame (never null).
    std::uint8_t *GetBuffer() override;
};

// The one keep-alive frame of the process, alive while the library is loaded.
PLEXA_API extern CHeartBuffer HEART_BUFFER;
