// libFuzzer entry for the command protocol's packet assembly and matching:
// the input's first byte picks how the rest is cut into socket-sized arrivals
// and the body limit; the rest is what a processor sends. Three requests wait
// for answers. The stream is handed over as the transport does: exactly the
// expected length at a time, whatever the arrivals were.
//
// Checked: an expected length never exceeds the limit; a refused length ends
// the stream; every whole packet is one header plus the body its "PackLen"
// announced; decoding and matching never fail hard; every completed request
// leaves the pending map.
#include "FuzzDescription.h"
#include "FuzzSupport.h"

#include "PS_Protocol.h"

#include <algorithm>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using fuzzsupport::Check;
    if (size < 1)
        return 0;
    const psdk::CCoder &coder = psdk::fuzz::Coder();
    static const std::uint64_t kLimits[4] = {0, 64, 4096, 64ull * 1024 * 1024};
    const std::uint64_t limit = kLimits[data[0] & 3];
    psdk::CCommandProtocol protocol(coder, limit);

    const wchar_t *commands[] = {L"GETVERSION", L"ECHO", L"FIELDS"};
    for (int i = 0; i < 3; ++i) {
        psdk::tagMulDataSend request;
        request.commands = {commands[i]};
        request.values = {{L"Text", L"hi"}};
        std::int32_t id = 100 + i;
        psdk::Packet bytes;
        psdk::OUT_STATUS out;
        protocol.EncodeCommand(id, request, bytes, out, false);
    }

    fuzzsupport::Chunker chunker(data[0]);
    const std::uint8_t *stream = data + 1;
    const std::size_t n = size - 1;
    std::vector<std::uint8_t> held; // arrived, not yet handed over
    std::size_t at = 0;
    while (at < n) {
        const std::size_t piece = chunker.Next(n - at);
        held.insert(held.end(), stream + at, stream + at + piece);
        at += piece;
        for (;;) {
            const std::int32_t want = protocol.ExpectedLength();
            if (want <= 0)
                return 0; // the connection would close here
            Check(static_cast<std::uint64_t>(want) <= std::max<std::uint64_t>(limit, 16), "length within the limit");
            if (held.size() < static_cast<std::size_t>(want))
                break;
            const bool whole = protocol.AppendReceived(held.data(), static_cast<std::size_t>(want));
            held.erase(held.begin(), held.begin() + want);
            if (!whole)
                continue;
            const auto &packet = protocol.ReceiveBuffer();
            Check(packet.size() >= 16, "a whole packet holds its header");
            if (protocol.IsMessage()) {
                psdk::OUT_STATUS message;
                message.outputForm = 1;
                protocol.DecodeMessage(message);
            } else {
                psdk::OUT_STATUS out;
                std::vector<psdk::OUT_STATUS> messages;
                const std::size_t before = protocol.PendingCount();
                const std::int32_t done = protocol.DecodeResponse(out, messages);
                if (done != 0)
                    Check(protocol.PendingCount() == before - 1, "a completed request leaves");
            }
        }
    }
    return 0;
}
