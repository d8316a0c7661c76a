// libFuzzer entry for the field decoder: the input's first byte picks an
// answer layout of the description (plain fields, shared blocks, signal
// description blocks), the rest is the received packet (header and body). The body is also decoded on its own with a cursor.
//
// Checked: decoding never reads past the received bytes (the cursor and the
// remaining count always add up to the end, and the count never goes below
// zero); results are above 0, 0 or negative, nothing else happens.
#include "FuzzDescription.h"
#include "FuzzSupport.h"

#include "PS_Coder.h"
#include "PS_POutFileSignal.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace {

// One signal description file (signal type 2, a "DVP" window of a text, a
// 16-bit and a UUID parameter) in a folder of this run, loaded once.
void LoadSignalFile()
{
    static const bool loaded = [] {
        const auto dir =
            std::filesystem::temp_directory_path() / ("psdk-fuzz-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "Sig.xml") << R"(<result><signal_type>2</signal_type>
  <record><paramIndex>1</paramIndex><paramName>S</paramName><paramType>0</paramType><paramCharNum>3</paramCharNum></record>
  <record><paramIndex>2</paramIndex><paramName>N</paramName><paramType>2</paramType><paramCharNum>2</paramCharNum></record>
  <record><paramIndex>3</paramIndex><paramName>U</paramName><paramType>3</paramType><paramCharNum>16</paramCharNum></record>
  <dialog><window win_type="DVP"><data>1,2,3</data><element>2</element><islittleendian>true</islittleendian></window></dialog>
</result>)";
        psdk::SignalDescriptions()->LoadSignalDescriptions(dir);
        std::filesystem::remove_all(dir);
        return true;
    }();
    (void)loaded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using fuzzsupport::Check;
    if (size < 1)
        return 0;
    const psdk::CCoder &coder = psdk::fuzz::Coder();
    LoadSignalFile();
    static const wchar_t *const kCommands[] = {L"GETVERSION", L"ECHO", L"FIELDS", L"BLOCKS", L"SIGNAL"};
    const wchar_t *command = kCommands[data[0] % 5];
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
