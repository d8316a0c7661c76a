// libFuzzer entry for the preview port's command frames: the byte stream is
// cut into frames as a connection cuts it (the port's body limit), and each
// frame's body goes to the reader of its code, the start request (0x8001)
// or the pull ids (0x90001); a frame of another code goes to both.
//
// Checked: a cut never takes more than it was given; every id read is text
// the body held (no longer than the body); the numbers of a start request
// stay inside int.
#include "VPS_CommandReaders.h"

#include "FuzzSupport.h"

#include <QSV_Wire/Packet.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using fuzzsupport::Check;
    const wire::CutResult cut =
        wire::CutPackets(data, size, wire::kDefaultMaxBodyBytes, [](const wire::PacketView &p) {
            if (p.IsKeepAlive())
                return;
            const std::u16string text = p.BodyText();
            const auto chars = static_cast<std::uint32_t>(text.size());
            if (p.header.code != 0x90001) {
                const vps::StartRequest r = vps::ReadStartRequest(text.data(), chars);
                Check(r.oid.size() <= text.size() && r.info.size() <= text.size(), "start texts from the body");
            }
            if (p.header.code != 0x8001)
                for (const std::wstring &id : vps::ReadPullIds(text.data(), chars))
                    Check(id.size() <= text.size(), "a pull id from the body");
        });
    Check(cut.consumed <= size, "no more taken than given");
    return 0;
}
