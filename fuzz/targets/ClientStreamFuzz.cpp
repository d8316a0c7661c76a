// libFuzzer entry for what the client protocol library does with the bytes
// of its two connections: cut them into packets in the arrivals a socket
// delivers (unconsumed tail presented again), skip keep-alives, take answers
// (request id not 0) as text and decode pushed messages (request id 0) into
// their records. The first input byte picks the arrivals; the rest is the
// stream as the master would send it.
#include "FuzzSupport.h"

#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/MessageXml.h>
#include <QSV_Wire/Packet.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using fuzzsupport::Check;
    if (size < 1)
        return 0;
    // A limit the fuzzer can cross, as the client's configurable one.
    const std::uint64_t limit = (data[0] & 1) ? 2048 : wire::kDefaultMaxBodyBytes;
    fuzzsupport::Chunker chunks(data[0]);
    std::string presented;
    for (std::size_t at = 1; at < size;) {
        const std::size_t k = chunks.Next(size - at);
        presented.append(reinterpret_cast<const char *>(data + at), k);
        at += k;
        const wire::CutResult r =
            wire::CutPackets(presented.data(), presented.size(), limit, [&](const wire::PacketView &p) {
                if (p.IsKeepAlive())
                    return;
                const std::u16string text = p.BodyText();
                if (p.header.requestId != 0) {
                    Check(text.size() * 2 <= p.bodyBytes, "answer text within the body");
                    return;
                }
                TVKMSG_PTR msg = ReadMessageBody(std::int32_t(p.header.code), text.data(), text.size());
                Check(msg != nullptr, "a record for every pushed packet");
                (void)WriteMessageText(*msg);
            });
        if (r.status != wire::CutStatus::Ok)
            return 0; // the client closes the connection
        Check(r.consumed <= presented.size(), "cut within what was presented");
        presented.erase(0, r.consumed);
    }
    return 0;
}
