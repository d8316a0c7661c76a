// libFuzzer entry for the list and loop decoders: the input's first byte
// picks an answer layout whose item counts come from the packet ("free"
// counts, counts from decoded values, lists without a count, nested lists),
// the rest is the received body.
//
// Checked: no read past the received bytes (the cursor and the remaining
// count add up to the end, the count never goes below zero) and no hang: a
// count the bytes cannot hold or an item without progress ends the list.
#include "FuzzSupport.h"

#include "PS_Fields.h"

#include <pugixml.hpp>

#include <vector>

namespace {

const char *const kLayouts[] = {
    R"(<Recv><List len="free" type="uint8" count="%a" AddOid="No"><param type="uint8" rename="A%a">A</param>)"
    R"(<List len="free" type="uint16" order="host" count="%b"><param type="int16" rename="B%a_%b">B</param></List></List></Recv>)",
    R"(<Recv><param type="uint8">Num</param><List2 len="param" oid="Num" count="{i}" calc_count="value*2" add_param_list="1">)"
    R"(<param type="string" len="free" lentype="uint8" rename="S{i}">S</param></List2></Recv>)",
    R"(<Recv><UnfixedList count="%u" AddOid="Item"><param type="uint8" save_to_encode="1">Kind</param>)"
    R"(<List len="free" type="uint8"><paramIgnore len="free">Skip</paramIgnore></List></UnfixedList></Recv>)",
    R"(<Recv><List2 len="free" type="uint32" value_name="Kind" condition="value"><paramMark type="uint8" value="1" value="2">M</paramMark>)"
    R"(<paramDecomposer type="uint16"><param type="uint16" calc="value/256" calctype="uint8">Hi</param></paramDecomposer>)"
    R"(<UnfixedList><paramConst type="uint8" value="0">Zero</paramConst></UnfixedList></List2></Recv>)",
    R"(<Recv><UnfixedList><List len="free" type="uint8"><paramAdd value="1">A</paramAdd></List>)"
    R"(<paramFormat name="F" format_string="x.y" ingnore="true"><param type="uint8">x</param><param type="uint8">y</param></paramFormat>)"
    R"(<paramCombination type="uint8" name="Style"><b offset="0" value="1">bShow</b></paramCombination></UnfixedList></Recv>)",
};
constexpr std::size_t kLayoutCount = sizeof(kLayouts) / sizeof(kLayouts[0]);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using fuzzsupport::Check;
    if (size < 1)
        return 0;
    static std::vector<pugi::xml_document> documents = [] {
        std::vector<pugi::xml_document> docs(kLayoutCount);
        for (std::size_t i = 0; i < kLayoutCount; ++i)
            Check(static_cast<bool>(docs[i].load_string(kLayouts[i])), "layout loads");
        return docs;
    }();
    const pugi::xml_node body = documents[data[0] % kLayoutCount].first_child();
    const psdk::CParamBase *kind = psdk::FindParamKind(body);
    Check(kind != nullptr, "the layout has a kind");
    // A copy of exactly the received bytes, so a read past them is caught.
    const std::vector<std::uint8_t> packet(data + 1, data + size);
    const std::uint8_t *cursor = packet.data();
    long long remaining = static_cast<long long>(packet.size());
    psdk::OUT_STATUS out;
    out.headerValues[L"Num"] = L"3";
    kind->Decode(body, cursor, remaining, out);
    Check(remaining >= 0, "the remaining count never goes below zero");
    Check(cursor + remaining == packet.data() + packet.size(), "cursor and count add up to the end");
    Check(out.renameValues.empty(), "list counters are gone after the list");
    return 0;
}
