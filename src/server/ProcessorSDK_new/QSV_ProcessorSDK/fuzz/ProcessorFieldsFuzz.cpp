// libFuzzer entry for the field decoder: the input's first byte picks an
// answer layout of the description, the rest is the received packet (header
// and body). The body is also decoded on its own with a cursor.
//
// Checked: decoding never reads past the received bytes (the cursor and the
// remaining count always add up to the end, and the count never goes below
// zero); results are above 0, 0 or negative, nothing else happens.
#include "FuzzDescription.h"
#include "FuzzSupport.h"

#include "PS_Coder.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using fuzzsupport::Check;
    if (size < 1)
        return 0;
    const psdk::CCoder &coder = psdk::fuzz::Coder();
    static const wchar_t *const kCommands[] = {L"GETVERSION", L"ECHO", L"FIELDS"};
    const wchar_t *command = kCommands[data[0] % 3];
    // A copy of exactly the received bytes, so a read past them is caught.
    const std::vector<std::uint8_t> packet(data + 1, data + size);

    psdk::OUT_STATUS out;
    out.outputForm = 1;
    coder.DecodeResponse(command, packet.data(), packet.size(), out);
    coder.IsMessage(packet.data(), packet.size());
    psdk::OUT_STATUS message;
    coder.DecodeMessage(packet.data(), packet.size(), message);

    const pugi::xml_node body = coder.FindPath(std::wstring(L"PROCESSORCOMMANDINFO/COMMAND/") + command + L"/Recv");
    const psdk::CParamBase *kind = psdk::FindParamKind(body);
    Check(kind != nullptr, "the layout has a kind");
    const std::uint8_t *cursor = packet.data();
    long long remaining = static_cast<long long>(packet.size());
    psdk::OUT_STATUS direct;
    kind->Decode(body, cursor, remaining, direct);
    Check(remaining >= 0, "the remaining count never goes below zero");
    Check(cursor + remaining == packet.data() + packet.size(), "cursor and count add up to the end");
    return 0;
}
