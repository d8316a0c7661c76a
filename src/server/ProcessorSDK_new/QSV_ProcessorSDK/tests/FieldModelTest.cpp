// The field model on small descriptions.
#include "PS_Param.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace psdk;
using namespace psdk::test;

namespace {

// Runs the Encode of whatever kind FindParamKind picks for the root element, so one helper serves
// any description here. The kind is used without a null check, so the root must be an element
// FindParamKind knows. Encode appends to packet and its return value is passed on unchanged.
int EncodeBody(const Element &body, const ValuesMap &values, Packet &packet)
{
    return FindParamKind(body.Node())->Encode(body.Node(), values, packet);
}

// Decodes from the start of bytes and, when left is given, reports how many bytes the walk did not
// consume. left is written after a failed decode too, so a test can see where the walk stopped.
int DecodeBody(const Element &body, const Packet &bytes, OUT_STATUS &out, long long *left = nullptr)
{
    const std::uint8_t *cursor = bytes.data();
    long long remaining = static_cast<long long>(bytes.size());
    const int r = FindParamKind(body.Node())->Decode(body.Node(), cursor, remaining, out);
    if (left)
        *left = remaining;
    return r;
}

} // namespace

TEST(FieldModel, ThreeParamsEncodeInDocumentOrder)
{
    Element body(R"(<Send><param type="uint8">A</param><paramCmdAttr type="uint16">B</paramCmdAttr>)"
                 R"(<param type="uint8" default="9">C</param></Send>)");
    Packet packet;
    // The result counts the fields: A and B come from the map, C from its default. B is two bytes,
    // high byte first, so 2 becomes 00 02.
    EXPECT_EQ(EncodeBody(body, {{L"A", L"1"}, {L"B", L"2"}}, packet), 3);
    EXPECT_EQ(Hex(packet), "01 00 02 09");
}

TEST(FieldModel, AnUnknownElementFailsTheBodyAfterWhatCameBefore)
{
    Element body(R"(<Recv><param type="uint8">A</param><bogus/><param type="uint8">C</param></Recv>)");
    Packet packet;
    // Fields encoded before the unknown element stay in the packet, so a negative result does not
    // mean an untouched packet. Encoding reports -2 here, while decoding the same body reports -1.
    EXPECT_EQ(EncodeBody(body, {{L"A", L"1"}, {L"C", L"3"}}, packet), -2);
    EXPECT_EQ(Hex(packet), "01");
    OUT_STATUS out;
    EXPECT_EQ(DecodeBody(body, Bytes("05 06"), out), -1);
    // A was decoded before the walk failed and its result is kept; C, behind the unknown element,
    // yields none although its byte 06 is there.
    ASSERT_EQ(out.results.size(), 1u);
    EXPECT_EQ(out.results[0].value, L"5");
}

TEST(FieldModel, ValuesMapBeatsDefaultAndAnEmptyDefaultIsAValue)
{
    Element body(R"(<Send><param type="uint8" default="4">A</param>)"
                 R"(<param type="string" len="free" lentype="uint8" default="">S</param></Send>)");
    Packet packet;
    // A takes 1 from the map, not its default 4. S has no map entry, and its empty default still
    // encodes as a text of length 0, the single length byte 00. A field with neither value nor
    // default fails instead and adds nothing.
    EXPECT_EQ(EncodeBody(body, {{L"A", L"1"}}, packet), 2);
    EXPECT_EQ(Hex(packet), "01 00");
    Element noValue(R"(<Send><param type="uint8">Missing</param></Send>)");
    Packet none;
    EXPECT_EQ(EncodeBody(noValue, {}, none), -1);
    EXPECT_TRUE(none.empty());
}

TEST(FieldModel, DecodeOfANamelessFieldLeavesTheCursor)
{
    Element field(R"(<param type="uint8"/>)");
    const auto bytes = Bytes("01");
    const std::uint8_t *cursor = bytes.data();
    long long remaining = 1;
    OUT_STATUS out;
    EXPECT_EQ(FindParamKind(field.Node())->Decode(field.Node(), cursor, remaining, out), -1);
    // One byte would have been enough for a uint8, so the failure comes from the missing name, and
    // it must not consume anything.
    EXPECT_EQ(cursor, bytes.data());
}

// One byte per field, seven in all, so each attribute can be followed on its own. A field with
// noxml="0" still consumes its byte 01 but gives no result, while noxml="yes" does not hide. The
// IDX in Out_IDX is replaced from renameValues, giving Out_7. Byte 04 is scaled to 40, and byte 01
// picks the option text On.
TEST(FieldModel, NoxmlRenameCalcOptionTextAndSaveToEncode)
{
    Element body(R"(<Recv>)"
                 R"(<param type="uint8" noxml="0">Hidden</param>)"
                 R"(<param type="uint8" noxml="yes">Shown</param>)"
                 R"(<param type="uint8" rename="Out_IDX">Renamed</param>)"
                 R"(<param type="uint8" calc="value*10" calctype="int32">Scaled</param>)"
                 R"(<param type="uint8" UIOption="0=Off;1=On" OptionText="true">Mode</param>)"
                 R"(<param type="uint8" save_to_encode="Y">Kept</param>)"
                 R"(<param type="uint8" save_to_encode="N">NotKept</param>)"
                 R"(</Recv>)");
    OUT_STATUS out;
    out.renameValues[L"IDX"] = L"7";
    // Starts at -1 so that the 0 checked below must have been written by the decode.
    long long left = -1;
    // A complete decode returns 1, not the number of fields as encoding a body does.
    ASSERT_EQ(DecodeBody(body, Bytes("01 02 03 04 01 05 06"), out, &left), 1);
    EXPECT_EQ(left, 0);
    std::vector<std::pair<std::wstring, std::wstring>> got;
    for (const auto &item : out.results)
        got.emplace_back(item.name, item.value);
    const std::vector<std::pair<std::wstring, std::wstring>> want{
        {L"Shown", L"2"}, {L"Out_7", L"3"}, {L"Scaled", L"40"}, {L"Mode", L"On"}, {L"Kept", L"5"}, {L"NotKept", L"6"}};
    EXPECT_EQ(got, want);
    // save_to_encode decides only whether a value also enters out.values; both fields appear in
    // results.
    EXPECT_EQ(out.values.count(L"Kept"), 1u);
    EXPECT_EQ(out.values.count(L"NotKept"), 0u);
}

TEST(FieldModel, TooFewBytesStopTheWalkWithZero)
{
    Element body(R"(<Recv><param type="uint8">A</param><param type="uint32">B</param></Recv>)");
    OUT_STATUS out;
    long long left = 0;
    // A takes the byte 01, then B needs four bytes and finds one. Too little data gives 0, apart
    // from the negative result of a malformed description, and B consumes nothing, which leaves 1.
    EXPECT_EQ(DecodeBody(body, Bytes("01 02"), out, &left), 0);
    EXPECT_EQ(left, 1);
}

TEST(FieldModel, FindFieldByNameAndWriteFieldAcrossFields)
{
    Element body(R"(<Send><param type="uint8">A</param><param type="uint16">B</param>)"
                 R"(<param type="uint32">A</param></Send>)");
    FieldLocation first = FindFieldByName(L"A", body.Node(), {});
    EXPECT_EQ(first.offset, 0);
    EXPECT_EQ(first.size, 1);
    FieldLocation second = FindFieldByName(L"A", body.Node(), first.element);
    // With a start element the offset counts from the end of that element, not from the start of
    // the body. Only the two bytes of B lie between, so it is 2, while the second A sits at byte 1
    // + 2 = 3 of the packet.
    EXPECT_EQ(second.offset, 2);
    EXPECT_EQ(second.size, 4);
    EXPECT_FALSE(FindFieldByName(L"A", body.Node(), second.element).element);
    EXPECT_EQ(FindFieldByName(L"Z", body.Node(), {}).offset, -1);

    HeadFieldAccessor head;
    head.Bind(body.Node());
    // Seven bytes are the whole body: 1 + 2 + 4.
    Packet packet(7, 0);
    // Writes every field of that name, each in its own width: FF at byte 0 and 00 00 00 FF at
    // bytes 3 to 6. The result is 1 although two fields were written.
    ASSERT_EQ(head.WriteField(L"A", L"255", packet), 1);
    EXPECT_EQ(Hex(packet), "FF 00 00 00 00 00 FF");
    std::wstring value;
    EXPECT_EQ(head.ReadField(packet.data(), packet.size(), L"A", value), 1);
    EXPECT_EQ(value, L"255");
    EXPECT_EQ(head.ReadField(packet.data(), 0, L"A", value), -1);
    // B covers bytes 1 and 2, so a packet needs three bytes to hold it.
    Packet shortPacket(2, 0);
    EXPECT_EQ(head.WriteField(L"B", L"1", shortPacket), -1); // packet shorter than the field
}

TEST(FieldModel, OffsetsBehindAContainerCountItsWholeSize)
{
    Element body(R"(<Send><Recv><param type="uint16">X</param><param type="uint8">Y</param></Recv>)"
                 R"(<param type="uint8">After</param></Send>)");
    // The container holds a uint16 and a uint8, so the field behind it starts at 2 + 1 = 3.
    EXPECT_EQ(FindFieldByName(L"After", body.Node(), {}).offset, 3);
    Element empty(R"(<Send><Recv/><param type="uint8">After</param></Send>)");
    EXPECT_EQ(FindFieldByName(L"After", empty.Node(), {}).offset, -1); // an empty container ends the walk
}

TEST(FieldModel, CollectNamesFiltersIgnoringCaseAndListsEachNameOnce)
{
    Element body(R"(<Recv><param oid_lv="1">A</param><param OID_LV="1">B</param>)"
                 R"(<param oid_lv="2">C</param><param oid_lv="1">A</param><param>D</param></Recv>)");
    Filter filter{{L"oid_lv", L"1"}};
    NameList names;
    // A and B match although the attribute is spelled in two cases, and the second A is not listed
    // again. C has another value and D lacks the attribute, so both drop out. The result is 1, not
    // the number of names.
    EXPECT_EQ(FindParamKind(body.Node())->CollectNames(body.Node(), {}, filter, names), 1);
    EXPECT_EQ(names, (NameList{L"A", L"B"}));
    // An empty filter excludes nothing, not even D, which has no attribute to compare.
    Filter none;
    NameList all;
    FindParamKind(body.Node())->CollectNames(body.Node(), {}, none, all);
    EXPECT_EQ(all, (NameList{L"A", L"B", L"C", L"D"}));
}

TEST(FieldModel, ParamMapCollectsValuesOrDefaults)
{
    Element a(R"(<paramMap>A</paramMap>)");
    Element b(R"(<paramMap default="d">B</paramMap>)");
    // A is already collected, so the new value for it must not replace the old one.
    ValuesMap collected{{L"A", L"kept"}};
    EXPECT_EQ(FindParamKind(a.Node())->CollectValue(a.Node(), {{L"A", L"new"}}, collected), 1);
    EXPECT_EQ(collected[L"A"], L"kept");
    EXPECT_EQ(FindParamKind(b.Node())->CollectValue(b.Node(), {}, collected), 1);
    EXPECT_EQ(collected[L"B"], L"d");
    ValuesMap nothing;
    // Without value or default the collecting fails, and no empty entry for A may be left in the
    // map.
    EXPECT_EQ(FindParamKind(a.Node())->CollectValue(a.Node(), {}, nothing), -1);
    EXPECT_TRUE(nothing.empty());
    Packet packet;
    // A paramMap contributes no bytes: encoding succeeds even though A has no value here.
    EXPECT_EQ(FindParamKind(a.Node())->Encode(a.Node(), {}, packet), 1);
    EXPECT_TRUE(packet.empty());
}

TEST(FieldModel, CalcReplaceSubstitutesOtherFieldsWhenEncoding)
{
    Element field(R"(<param type="uint8" calc="value+Base" calctype="uint8" calcreplace="Base">V</param>)");
    Packet packet;
    // calcreplace names the field whose value replaces Base in the expression, so it reads 2 + 40
    // = 42, which is 2A. V itself enters as "value".
    EXPECT_EQ(FindParamKind(field.Node())->Encode(field.Node(), {{L"V", L"2"}, {L"Base", L"40"}}, packet), 1);
    EXPECT_EQ(Hex(packet), "2A");
}
