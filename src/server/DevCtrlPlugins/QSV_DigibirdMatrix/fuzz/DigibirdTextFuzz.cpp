// libFuzzer entry for the matrix's pushed messages: the bytes reach the
// cutting in the pieces a socket might deliver (the unconsumed tail
// presented again, as the network layer does), and every whole message is
// read. The first byte picks the pieces.
#include "DigibirdProtocol.h"

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using fuzzsupport::Check;
    if (size < 1)
        return 0;
    fuzzsupport::Chunker chunks(data[0]);
    std::string presented;
    for (std::size_t at = 1; at < size;) {
        const std::size_t k = chunks.Next(size - at);
        presented.append(reinterpret_cast<const char *>(data + at), k);
        at += k;
        std::vector<std::string> bodies;
        bool dropped = false;
        const std::size_t consumed = digibird::CutMessages(presented.data(), presented.size(), bodies, dropped);
        Check(consumed <= presented.size(), "consumed within what was presented");
        Check(presented.size() - consumed <= digibird::kMaxPendingBytes, "the kept tail is bounded");
        for (const auto &body : bodies) {
            Check(body.find('>') == std::string::npos, "a body holds no '>'");
            const digibird::PushedMessage m = digibird::ParseMessage(body);
            if (m.kind == digibird::PushedMessage::Other)
                Check(m.params.empty() && m.ids.empty(), "an unknown message changes nothing");
        }
        presented.erase(0, consumed);
    }
    return 0;
}
