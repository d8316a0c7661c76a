// libFuzzer entry for the GB28181 PTZ client's reply cutting: the byte
// stream reaches it in the pieces a socket might deliver (the unconsumed
// tail presented again, as the network layer does). The first byte picks
// the pieces.
//
// Checked: a cut never takes more than it was given; a refusal (-1) ends
// the stream as the closed connection would.
#include "PtzClient.h"

#include "FuzzSupport.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using fuzzsupport::Check;
    if (size < 1)
        return 0;
    static const auto client = gblink::CGB28181PtzClient::Create(nullptr, nullptr);
    fuzzsupport::Chunker chunks(data[0]);
    std::basic_string<std::uint8_t> presented;
    for (std::size_t at = 1; at < size;) {
        const std::size_t k = chunks.Next(size - at);
        presented.append(data + at, k);
        at += k;
        const int taken = client->OnSocketData(presented.data(), presented.size());
        if (taken < 0)
            return 0;
        Check(std::size_t(taken) <= presented.size(), "no more taken than given");
        presented.erase(0, std::size_t(taken));
    }
    return 0;
}
