// libFuzzer entry for the GB28181 preview's wire readers: datagrams through
// RTP and RTCP parsing, the payloads through the demultiplexer of the mode
// the first byte picks (pack parser or marker-bit parser) and the frame
// assembly, as the session's worker runs them. The rest of the input is a
// list of datagrams, each behind a 2-byte big-endian length.
//
// Checked: a parsed RTP payload lies inside its datagram; RTCP packets lie
// inside theirs; every delivered image's bytes are readable to its length
// and within the frame buffer.
#include "FrameAssembly.h"
#include "PsDemux.h"
#include "RtpSession.h"

#include "FuzzSupport.h"

#include <vector>

namespace {

struct Worker {
    explicit Worker(bool marker)
        : assembler(marker, [this](IVideoImage *image) { Touch(image); }), ps(&OnFrame, this), program(&OnFrame, this)
    {
    }
    static void OnFrame(int kind, const std::uint8_t *data, std::uint32_t length, void *user)
    {
        static_cast<Worker *>(user)->assembler.OnPiece(kind, data, length);
    }
    void Touch(IVideoImage *image)
    {
        const std::int32_t n = image->GetDataLength();
        fuzzsupport::Check(n >= 0 && std::uint32_t(n) <= gbpreview::kFrameBufferBytes, "image within the frame buffer");
        const std::uint8_t *d = image->GetData();
        for (std::int32_t i = 0; i < n; ++i)
            sum += d[i];
        sum += image->GetDescriptor()->keyFrame;
    }
    gbpreview::FrameAssembler assembler;
    gbpreview::PSParse ps;
    gbpreview::ProgramStream program;
    std::vector<std::uint8_t> gather;
    unsigned sum = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using fuzzsupport::Check;
    if (size < 1)
        return 0;
    const bool marker = data[0] & 1;
    Worker w(marker);
    for (std::size_t at = 1; at + 2 <= size;) {
        const std::size_t n = std::min<std::size_t>((std::size_t(data[at]) << 8) | data[at + 1], size - at - 2);
        const std::uint8_t *d = data + at + 2;
        at += 2 + n;
        std::vector<gbpreview::RtcpPacket> rtcp;
        gbpreview::ParseRtcpCompound(d, n, rtcp);
        for (const auto &p : rtcp)
            Check(p.body >= d && p.body + p.bodyLength <= d + n, "RTCP packet inside its datagram");
        gbpreview::RtpHeader h;
        if (!gbpreview::ParseRtp(d, n, h))
            continue;
        Check(h.payloadOffset + h.payloadLength <= n, "RTP payload inside its datagram");
        const std::uint8_t *payload = d + h.payloadOffset;
        if (!marker) {
            w.ps.Feed(payload, static_cast<std::uint32_t>(h.payloadLength));
            continue;
        }
        w.gather.insert(w.gather.end(), payload, payload + h.payloadLength);
        if (h.marker) {
            w.program.Parse(w.gather.data(), static_cast<std::uint32_t>(w.gather.size()));
            w.gather.clear();
        }
    }
    return 0;
}
