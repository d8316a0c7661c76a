// Golden values of the transform, constant, list, mark and loop field kinds:
// each row a small description, the values or the received bytes, and the
// bytes, result and pairs expected, written by hand.
#include "PS_Fields.h"
#include "TestSupport.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <gtest/gtest.h>

#include <sstream>

using namespace psdk;
using namespace psdk::test;

namespace {

std::string Pairs(const std::vector<ResultItem> &items)
{
    std::string out;
    for (const auto &item : items) {
        if (!out.empty())
            out += ' ';
        out += shared::UTF16ToUTF8(item.name) + '=' + shared::UTF16ToUTF8(item.value);
    }
    return out;
}

struct EncodeCase {
    const char *name;
    const char *xml;
    ValuesMap values;
    int result;
    const char *bytes;
};

class EncodeGolden : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeGolden, WritesTheBytes)
{
    const auto &c = GetParam();
    Element el(c.xml);
    const CParamBase *kind = FindParamKind(el.Node());
    ASSERT_NE(kind, nullptr);
    Packet packet;
    EXPECT_EQ(kind->Encode(el.Node(), c.values, packet), c.result);
    EXPECT_EQ(Hex(packet), c.bytes);
}

const EncodeCase kEncodeCases[] = {
    // "List2": the empty piece is dropped, the count leads.
    {"List2Cut",
     R"(<List2 name="Inputs" cut="," type="uint8" subname="Input"><param type="uint8">Input</param></List2>)",
     {{L"Inputs", L"1,2,,3"}},
     3,
     "03 01 02 03"},
    {"List2HostCount",
     R"(<List2 name="Inputs" cut="," type="uint16" order="host" subname="Input"><param type="uint8">Input</param></List2>)",
     {{L"Inputs", L"1,2,3"}},
     3,
     "03 00 01 02 03"},
    {"List2EmptyValue",
     R"(<List2 name="L" type="uint8" subname="I"><param type="uint8">I</param></List2>)",
     {{L"L", L""}},
     0,
     "00"},
    {"List2NoType",
     R"(<List2 name="L" cut="," subname="I"><param type="uint8">I</param></List2>)",
     {{L"L", L"4,5"}},
     2,
     "04 05"},
    {"List2NoValue", R"(<List2 name="L" type="uint8"><param type="uint8">I</param></List2>)", {}, -1, ""},
    {"List2FailingItemWritesNothing",
     R"(<List2 name="L" cut="," type="uint8" subname="I"><param type="uint8">I</param><param type="uint8">Missing</param></List2>)",
     {{L"L", L"1,2"}},
     -2,
     ""},
    // "List": the same writing.
    {"ListCommaCount",
     R"(<List name="L" cut="," type="uint8" subname="I"><param type="uint8">I</param></List>)",
     {{L"L", L"1,,2,"}},
     2,
     "02 01 02"},
    {"ListNetCount",
     R"(<List name="L" cut="," type="uint16" subname="I"><param type="uint8">I</param></List>)",
     {{L"L", L"7,8,9"}},
     3,
     "00 03 07 08 09"},
    {"ListHostCount",
     R"(<List name="L" cut="," type="uint16" order="host" subname="I"><param type="uint8">I</param></List>)",
     {{L"L", L"7,8,9"}},
     3,
     "03 00 07 08 09"},
    {"Noxa3000List",
     R"(<Noxa3000List>Pairs</Noxa3000List>)",
     {{L"Pairs", L"1:2;0x10:3"}},
     1,
     "02 00 00 00 01 02 10 03"},
    {"Noxa3000ListNotAPair", R"(<Noxa3000List>Pairs</Noxa3000List>)", {{L"Pairs", L"1:2:3"}}, -1, ""},
    {"Noxa3000ListEmpty", R"(<Noxa3000List>Pairs</Noxa3000List>)", {}, 1, "00 00 00 00"},
    {"Noxa3000Outport",
     R"(<Noxa3000Outport type="uint32">Out</Noxa3000Outport>)",
     {{L"Out", L"1,3"}},
     1,
     "00 00 00 05"},
    {"Noxa3000Outport32",
     R"(<Noxa3000Outport type="uint32">Out</Noxa3000Outport>)",
     {{L"Out", L"32"}},
     1,
     "80 00 00 00"},
    {"Noxa3000OutportMissing",
     R"(<Noxa3000Outport type="uint32" default="9">Out</Noxa3000Outport>)",
     {},
     1,
     "00 00 00 00"},
    // Noxa5000 outports: two 16-bit halves, each non-zero half's high byte lowered by "subtract".
    {"Noxa5000PairSubtract",
     R"(<Noxa5000Outport type="uint32" subtract="1">O</Noxa5000Outport>)",
     {{L"O", L"0x0102,0x0304"}},
     1,
     "02 04 00 02"},
    {"Noxa5000Pair",
     R"(<Noxa5000Outport type="uint32">O</Noxa5000Outport>)",
     {{L"O", L"0x0102,0x0304"}},
     1,
     "03 04 01 02"},
    {"Noxa5000One", R"(<Noxa5000Outport type="uint32">O</Noxa5000Outport>)", {{L"O", L"16909060"}}, 1, "01 02 03 04"},
    {"Noxa5000OneSubtract",
     R"(<Noxa5000Outport type="uint32" subtract="1">O</Noxa5000Outport>)",
     {{L"O", L"16909060"}},
     1,
     "00 02 02 04"},
    {"Noxa5000ZeroHalf", R"(<Noxa5000Outport type="uint32">O</Noxa5000Outport>)", {{L"O", L"0,5"}}, 1, "00 05 00 00"},
    {"Noxa5000ZeroHalfSubtract",
     R"(<Noxa5000Outport type="uint32" subtract="1">O</Noxa5000Outport>)",
     {{L"O", L"0,5"}},
     1,
     "FF 05 00 00"},
    {"Noxa5000Missing", R"(<Noxa5000Outport type="uint32" default="7">O</Noxa5000Outport>)", {}, 1, "00 00 00 00"},
    {"Noxa5000Empty", R"(<Noxa5000Outport type="uint32">O</Noxa5000Outport>)", {{L"O", L""}}, 1, "00 00 00 00"},
    {"Noxa5000Cut",
     R"(<Noxa5000Outport type="uint32" cut=";">O</Noxa5000Outport>)",
     {{L"O", L"1;2"}},
     1,
     "00 02 00 01"},
    {"Noxa5000List",
     R"(<Noxa5000List name="L" cut="," type="uint8" subname="I"><param type="uint8">I</param></Noxa5000List>)",
     {{L"L", L"4,5"}},
     2,
     "02 04 05"},
    // "MultiGroup": the groups the screens allow, each laid over the values.
    {"MultiGroupTwoScreens",
     R"(<MultiGroup oid="Groups"><param type="uint8">a</param><param type="uint8">t.count</param></MultiGroup>)",
     {{L"Groups", L"{a=1,b=2};{a=3};"}, {L"row-screen", L"1"}, {L"column-screen", L"2"}, {L"a", L"9"}},
     1,
     "01 00 03 01"},
    {"MultiGroupOneScreen",
     R"(<MultiGroup oid="Groups"><param type="uint8">a</param></MultiGroup>)",
     {{L"Groups", L"{a=1,b=2};{a=3};"}, {L"row-screen", L"1"}, {L"column-screen", L"1"}},
     1,
     "01"},
    {"MultiGroupNoScreens",
     R"(<MultiGroup oid="Groups"><param type="uint8">a</param></MultiGroup>)",
     {{L"Groups", L"{a=1,b=2};{a=3}"}},
     1,
     "01"},
    {"MultiGroupNoBraces",
     R"(<MultiGroup oid="Groups"><param type="uint8">a</param></MultiGroup>)",
     {{L"Groups", L"a=1,b=2"}},
     -1,
     ""},
    {"MultiGroupMissing", R"(<MultiGroup oid="Groups"><param type="uint8">a</param></MultiGroup>)", {}, -1, ""},
    {"MultiGroupFailingGroup",
     R"(<MultiGroup oid="Groups"><param type="uint8">c</param></MultiGroup>)",
     {{L"Groups", L"{c=1};{a=3}"}, {L"column-screen", L"2"}},
     -1,
     "01"},
    // "MultiGroup2": the prefixed pairs as XML text, in key order, one byte per character.
    {"MultiGroup2",
     R"(<MultiGroup2 oid="Groups" proPrefix="M."/>)",
     {{L"Groups", L"{M.x=1,y=2}"}, {L"M.z", L"3"}},
     1,
     "3C 54 69 72 76 6F 20 76 65 72 73 69 6F 6E 3D 22 31 22 3E 3C 70 61 72 61 6D 3E 3C 69 74 65 6D 3E "
     "3C 69 74 65 6D 3E 3C 66 69 72 73 74 3E 4D 2E 78 3C 2F 66 69 72 73 74 3E 3C 73 65 63 6F 6E 64 3E 31 3C 2F 73 65 "
     "63 6F 6E 64 3E 3C 2F 69 74 65 6D 3E "
     "3C 69 74 65 6D 3E 3C 66 69 72 73 74 3E 4D 2E 7A 3C 2F 66 69 72 73 74 3E 3C 73 65 63 6F 6E 64 3E 33 3C 2F 73 65 "
     "63 6F 6E 64 3E 3C 2F 69 74 65 6D 3E "
     "3C 2F 69 74 65 6D 3E 3C 2F 70 61 72 61 6D 3E 3C 2F 54 69 72 76 6F 3E"},
    {"MultiGroup2Malformed", R"(<MultiGroup2 oid="Groups" proPrefix="M."/>)", {{L"Groups", L"M.x=1"}}, -1, ""},
    // marks write nothing.
    {"MarkHolds", R"(<paramMark value="2">Mode</paramMark>)", {{L"Mode", L"2"}}, 1, ""},
    {"MarkRefuses", R"(<paramMark value="2">Mode</paramMark>)", {{L"Mode", L"3"}}, -1, ""},
    {"MarkMissing", R"(<paramMark value="2">Mode</paramMark>)", {}, -1, ""},
    {"MarkCondition", R"(<paramMark condition="value&gt;100">Width</paramMark>)", {{L"Width", L"150"}}, 1, ""},
    {"MarkConditionFails", R"(<paramMark condition="value&gt;100">Width</paramMark>)", {{L"Width", L"50"}}, -1, ""},
    {"MarkEncodeErr", R"(<paramMark value="2" encode_err="0">Mode</paramMark>)", {{L"Mode", L"2"}}, 0, ""},
    {"NotMarkRefuses", R"(<notParamMark value="5">Type</notParamMark>)", {{L"Type", L"5"}}, -1, ""},
    {"NotMarkContinue",
     R"(<notParamMark value="5" continue="TRUE">Type</notParamMark>)",
     {{L"Type", L"5"}},
     -10000,
     ""},
    {"NotMarkOther", R"(<notParamMark value="5">Type</notParamMark>)", {{L"Type", L"6"}}, 1, ""},
    {"NotMarkMissing", R"(<notParamMark value="5">Type</notParamMark>)", {}, 1, ""},
    {"NotMarkEmptyRefused", R"(<notParamMark value="">Type</notParamMark>)", {}, -1, ""},
    {"ChangeMarkSame",
     R"(<paramChangeMark oldvalue="OldX" newvalue="NewX" condition="oldvalue!=newvalue">C</paramChangeMark>)",
     {{L"OldX", L"3"}, {L"NewX", L"3"}},
     -1,
     ""},
    {"ChangeMarkDiffers",
     R"(<paramChangeMark oldvalue="OldX" newvalue="NewX" condition="oldvalue!=newvalue">C</paramChangeMark>)",
     {{L"OldX", L"3"}, {L"NewX", L"4"}},
     0,
     ""},
    {"ChangeMarkNoNew",
     R"(<paramChangeMark oldvalue="OldX" newvalue="NewX" condition="oldvalue!=newvalue">C</paramChangeMark>)",
     {{L"OldX", L"3"}},
     0,
     ""},
    // "paramFor".
    {"ForThreePasses",
     R"(<paramFor name="Count" type="uint8" index="0" condition="value&lt;3" step="value+1"><param type="uint8">X</param></paramFor>)",
     {{L"Count", L"3"}, {L"X", L"7"}},
     3,
     "03 07 07 07"},
    {"ForNoPass",
     R"(<paramFor name="Count" type="uint8" index="0" condition="value&lt;0" step="value+1"><param type="uint8">X</param></paramFor>)",
     {{L"Count", L"3"}, {L"X", L"7"}},
     0,
     "03"},
    {"ForTextType",
     R"(<paramFor name="Count" type="string" len="2" index="0" condition="value&lt;3" step="value+1"/>)",
     {{L"Count", L"3"}},
     -1,
     ""},
    {"ForWithoutStep",
     R"(<paramFor name="Count" type="uint8" index="0" condition="value&lt;3"/>)",
     {{L"Count", L"3"}},
     -1,
     ""},
    // A condition that never turns false is cut off instead of running for ever.
    {"ForEndless",
     R"(<paramFor name="Count" type="uint8" index="0" condition="1" step="value"/>)",
     {{L"Count", L"1"}},
     -1,
     "01"},
    // constants and arithmetic.
    {"Const", R"(<paramConst type="uint8" value="0x55">K</paramConst>)", {{L"K", L"1"}}, 0, "55"},
    {"Delay", R"(<paramDelay type="uint16" value="300">D</paramDelay>)", {}, 0, "01 2C"},
    {"Add", R"(<paramAdd type="uint8" value="7">Mode</paramAdd>)", {}, 0, "07"},
    {"CombinationBoth",
     R"(<paramCombination type="uint16" name="Style" default="64"><b offset="0" value="1" default="1">bShow</b><b offset="3" value="1">bTopMost</b></paramCombination>)",
     {{L"bShow", L"true"}, {L"bTopMost", L"false"}},
     1,
     "00 01"},
    {"CombinationOneGiven",
     R"(<paramCombination type="uint16" name="Style" default="64"><b offset="0" value="1" default="0">bShow</b><b offset="3" value="1">bTopMost</b></paramCombination>)",
     {{L"bTopMost", L"true"}},
     1,
     "00 08"},
    {"CombinationNoneGiven",
     R"(<paramCombination type="uint16" name="Style" default="64"><b offset="0" value="1">bShow</b></paramCombination>)",
     {},
     1,
     "00 40"},
    {"CombinationNoDefault",
     R"(<paramCombination type="uint16" name="Style"><b offset="0" value="1">bShow</b></paramCombination>)",
     {},
     -1,
     ""},
    {"IgnoreCannotBeWritten", R"(<paramIgnore type="uint32">X</paramIgnore>)", {}, -1, ""},
    {"RedefineCannotBeWritten", R"(<paramRedefine value_name="status">S</paramRedefine>)", {}, -1, ""},
    // transforms.
    {"Decomposer",
     R"(<paramDecomposer type="uint8"><param type="uint8">Lo</param><param type="uint8" calc="value*16" calctype="uint8">Hi</param></paramDecomposer>)",
     {{L"Lo", L"1"}, {L"Hi", L"2"}},
     1,
     "21"},
    {"DecomposerFailingChild",
     R"(<paramDecomposer type="uint8"><param type="uint8">Lo</param><param type="uint8">Hi</param></paramDecomposer>)",
     {{L"Lo", L"1"}},
     -1,
     ""},
    {"FormatSplits",
     R"(<paramFormat name="Size" cut="x" format_string="WxH"><param type="uint16">W</param><param type="uint16">H</param></paramFormat>)",
     {{L"Size", L"1920x1080"}},
     2,
     "07 80 04 38"},
    {"FormatNoFormatString",
     R"(<paramFormat name="Size" cut="x"><param type="uint16">W</param></paramFormat>)",
     {{L"Size", L"1x2"}},
     -1,
     ""},
    {"AddReplaceNotWritten",
     R"(<paramAddReplace type="uint8" replace_name="%in">In</paramAddReplace>)",
     {{L"In", L"1"}},
     -1,
     ""},
    {"ByEncodeNotWritten", R"(<paramByEncode default="1">X</paramByEncode>)", {{L"X", L"1"}}, -1, ""},
    {"DeleteCodesTheValue", R"(<paramDelete type="uint8">X</paramDelete>)", {{L"X", L"9"}}, 1, "09"},
    // DOVA parameters: name, then the value, both counts big-endian.
    {"DovaGain",
     R"(<paramDOVAParam/>)",
     {{L"DOVA.Gain", L"-1"}, {L"Gain", L"5"}},
     1,
     "00 00 00 04 47 61 69 6E FF FF FF FF"},
    {"DovaNone", R"(<paramDOVAParam/>)", {{L"Gain", L"5"}}, -1, ""},
    {"DovaTwoAndAThird",
     R"(<Send><paramDOVAParam/><paramDOVAParam/><paramDOVAParam/></Send>)",
     {{L"DOVA.Brightness", L"50"}, {L"DOVA.Contrast", L"7"}},
     -3,
     "00 00 00 0A 42 72 69 67 68 74 6E 65 73 73 00 00 00 32 00 00 00 08 43 6F 6E 74 72 61 73 74 00 00 00 07"},
    {"DeleteHasNoDefault", R"(<paramDelete type="uint8" default="3">X</paramDelete>)", {}, -1, ""},
};

INSTANTIATE_TEST_SUITE_P(FieldKinds, EncodeGolden, ::testing::ValuesIn(kEncodeCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct DecodeCase {
    const char *name;
    const char *xml;
    const char *received;
    int result;
    long long left;
    const char *pairs;
};

class DecodeGolden : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeGolden, ReadsThePairs)
{
    const auto &c = GetParam();
    Element el(c.xml);
    const CParamBase *kind = FindParamKind(el.Node());
    ASSERT_NE(kind, nullptr);
    const Packet bytes = Bytes(c.received);
    const std::uint8_t *cursor = bytes.data();
    long long remaining = static_cast<long long>(bytes.size());
    OUT_STATUS out;
    out.headerValues[L"status"] = L"77";
    EXPECT_EQ(kind->Decode(el.Node(), cursor, remaining, out), c.result);
    EXPECT_EQ(remaining, c.left);
    EXPECT_EQ(cursor + remaining, bytes.data() + bytes.size());
    EXPECT_EQ(Pairs(out.results), c.pairs);
    EXPECT_TRUE(out.renameValues.empty() || std::string(c.name).rfind("AddReplace", 0) == 0);
}

const DecodeCase kDecodeCases[] = {
    // "List2" and "List": counters, calc_count, AddOid.
    {"List2Counter",
     R"(<Recv><List2 len="3" count="{i}"><param type="uint8" rename="Input{i}">In</param></List2></Recv>)", "0A 0B 0C",
     1, 0, "Input1=10 Input2=11 Input3=12"},
    {"List2CalcCount",
     R"(<List2 len="3" count="{i}" calc_count="value-1"><param type="uint8" rename="Input{i}">In</param></List2>)",
     "0A 0B 0C", 1, 0, "Input0=10 Input1=11 Input2=12"},
    {"List2AddOid", R"(<List2 len="2" AddOid="Port" AddInit="0x10" AddInc="2"><param type="uint8">In</param></List2>)",
     "01 02", 1, 0, "Port=16 In=1 Port=18 In=2"},
    {"List2FreeCount", R"(<List2 len="free" type="uint16"><param type="uint8">In</param></List2>)", "00 02 05 06", 1, 0,
     "In=5 In=6"},
    {"List2AddParamList", R"(<List2 len="1" count="N" add_param_list="yes"><param type="uint8">In</param></List2>)",
     "05", 1, 0, "N=1 In=5"},
    {"List2ShortItem", R"(<List2 len="3"><param type="uint16">In</param></List2>)", "00 01 00", 0, 1, "In=1"},
    {"ListCounter", R"(<List len="3" count="%n"><param type="uint8" rename="Level%n">L</param></List>)", "01 02 03", 1,
     0, "Level1=1 Level2=2 Level3=3"},
    {"ListCalcCount",
     R"(<List len="3" count="%n" calc_count="value*2"><param type="uint8" rename="L%n">L</param></List>)", "01 02 03",
     1, 0, "L2=1 L4=2 L6=3"},
    {"ListAddOid", R"(<List len="2" AddOid="Index" AddInit="10" AddInc="5"><param type="uint8">L</param></List>)",
     "01 02", 1, 0, "Index=10 L=1 Index=15 L=2"},
    {"ListFreeNoBytes", R"(<List len="free" type="uint8"><param type="uint8">L</param></List>)", "", 1, 0, ""},
    // Device-given counts the bytes cannot hold, and items that read nothing.
    {"ListCountBeyondBytes", R"(<List len="free" type="uint32"><param type="uint8">L</param></List>)",
     "7F FF FF FF 01 02", -1, 2, ""},
    {"List2CountBeyondBytes", R"(<List2 len="free" type="uint32"><param type="uint8">L</param></List2>)",
     "00 00 00 09 01 02", -1, 2, ""},
    {"ListItemWithoutBytes", R"(<List len="free" type="uint8"><paramAdd value="1">A</paramAdd></List>)", "02 AA BB", -1,
     2, "A=1"},
    {"List2ItemWithoutBytes", R"(<List2 len="free" type="uint8"><paramAdd value="1">A</paramAdd></List2>)", "02 AA BB",
     -1, 2, "A=1"},
    {"UnfixedItemWithoutBytes", R"(<UnfixedList><paramAdd value="1">A</paramAdd></UnfixedList>)", "AA", -1, 1, "A=1"},
    {"UnfixedTwoAndAHalf",
     R"(<UnfixedList AddOid="No"><param type="uint8">A</param><param type="uint16">B</param></UnfixedList>)",
     "01 00 02 03 00 04 05 00", 1, 1, "No=0 A=1 B=2 No=1 A=3 B=4 No=2 A=5"},
    {"Noxa5000ListInAnswer", R"(<Recv><Noxa5000List len="1"><param type="uint8">I</param></Noxa5000List></Recv>)", "01",
     -1, 1, ""},
    // marks in answers.
    {"MarkMatches", R"(<Recv><paramMark type="uint8" value="1">M</paramMark><param type="uint8">X</param></Recv>)",
     "01 09", 1, 0, "X=9"},
    {"MarkStopsTheBody", R"(<Recv><paramMark type="uint8" value="1">M</paramMark><param type="uint8">X</param></Recv>)",
     "02 09", 0, 1, ""},
    {"NotMarkOther", R"(<notParamMark type="uint8" value="1">M</notParamMark>)", "02", 1, 0, ""},
    {"NotMarkRefused", R"(<notParamMark type="uint8" value="1">M</notParamMark>)", "01", 0, 0, ""},
    {"ChangeMarkInAnswer", R"(<paramChangeMark oldvalue="a" newvalue="b" condition="1">C</paramChangeMark>)", "01", 0,
     1, ""},
    {"ForInAnswer", R"(<Recv><paramFor name="N" type="uint8" index="0" condition="0" step="1"/></Recv>)", "01", -1, 1,
     ""},
    // constants and arithmetic.
    {"ConstMatches", R"(<paramConst type="uint8" value="0x55">K</paramConst>)", "55", 1, 0, "K=85"},
    {"ConstDiffers", R"(<paramConst type="uint8" value="0x55">K</paramConst>)", "56", 0, 0, "K=86"},
    {"AddReadsNothing", R"(<Recv><paramAdd type="uint8" value="7">Mode</paramAdd><param type="uint8">X</param></Recv>)",
     "02", 1, 0, "Mode=7 X=2"},
    {"CombinationBoth",
     R"(<paramCombination type="uint16" name="Style"><b offset="0" value="1">bShow</b><b offset="3" value="8">bTopMost</b></paramCombination>)",
     "00 09", 1, 0, "Style=9"},
    {"CombinationOne",
     R"(<paramCombination type="uint16" name="Style"><b offset="0" value="1">bShow</b><b offset="3" value="8">bTopMost</b><b offset="4" value="0">bOdd</b></paramCombination>)",
     "00 08", 1, 0, "Style=8"},
    {"IgnoreFixed", R"(<Recv><paramIgnore type="uint32">X</paramIgnore><param type="uint8">Y</param></Recv>)",
     "01 02 03 04 05", 1, 0, "Y=5"},
    {"IgnoreAll", R"(<paramIgnore len="all">X</paramIgnore>)", "01 02 03", 1, 0, ""},
    {"IgnoreFree", R"(<paramIgnore len="free">X</paramIgnore>)", "03 00 00 00 AA BB CC", 1, 0, ""},
    {"IgnoreFreeTooLong", R"(<paramIgnore len="free">X</paramIgnore>)", "05 00 00 00 AA", 0, 1, ""},
    {"IgnoreShort", R"(<paramIgnore type="uint32">X</paramIgnore>)", "01 02", 0, 2, ""},
    {"RedefineMoves",
     R"(<Recv><param type="uint8">status</param><paramRedefine value_name="status" erase_value="1">Code</paramRedefine></Recv>)",
     "04", 1, 0, "Code=4"},
    {"RedefineCopies",
     R"(<Recv><param type="uint8">status</param><paramRedefine value_name="status">Code</paramRedefine></Recv>)", "04",
     1, 0, "status=4 Code=4"},
    {"RedefineFromHeader", R"(<paramRedefine value_name="status" erase_value="1">Code</paramRedefine>)", "", 1, 0,
     "Code=77"},
    {"RedefineNothing", R"(<paramRedefine value_name="nothing">Code</paramRedefine>)", "", -1, 0, ""},
    // transforms.
    {"AddReplaceRenames",
     R"(<Recv><paramAddReplace type="uint8" replace_name="%in">In</paramAddReplace><param type="uint8" rename="Gain%in">G</param></Recv>)",
     "03 07", 1, 0, "Gain3=7"},
    {"AddReplaceListed",
     R"(<Recv><paramAddReplace type="uint8" replace_name="%in" add_param_list="true">In</paramAddReplace><param type="uint8" rename="Gain%in">G</param></Recv>)",
     "03 07", 1, 0, "In=3 Gain3=7"},
    {"DecomposerSharesTheByte",
     R"(<Recv><paramDecomposer type="uint8"><param type="uint8" calc="value&amp;15" calctype="uint8">Lo</param><param type="uint8" calc="value/16" calctype="uint8">Hi</param></paramDecomposer><param type="uint8">Next</param></Recv>)",
     "21 09", 1, 0, "Lo=1 Hi=2 Next=9"},
    {"DecomposerShort", R"(<paramDecomposer type="uint16"><param type="uint8">Lo</param></paramDecomposer>)", "21", 0,
     1, ""},
    {"DeleteTakesThePair",
     R"(<Recv><param type="uint8">A</param><param type="uint8">B</param><paramDelete>A</paramDelete></Recv>)", "01 02",
     1, 0, "B=2"},
    {"FormatJoins",
     R"(<paramFormat name="Ver" format_string="V{a}.{b}"><param type="uint8">{a}</param><param type="uint8">{b}</param></paramFormat>)",
     "02 05", 1, 0, "Ver=V2.5"},
    {"FormatDec",
     R"(<paramFormat name="N" format_string="X" dec=""><param type="string" len="2">X</param></paramFormat>)", "66 66",
     1, 0, "N=255"},
    {"FormatDecUnsigned",
     R"(<paramFormat name="N" format_string="X" dec="U"><param type="string" len="8">X</param></paramFormat>)",
     "46 46 46 46 46 46 46 46", 1, 0, "N=2147483647"},
    // DOVA answers: an integer parameter and one with choices.
    {"DovaInteger", R"(<paramDOVAParam dova_param_type="INT"/>)",
     "00 00 00 04 47 61 69 6E 00 00 00 00 00 00 00 64 00 00 00 01 00 00 00 32 00 00 00 1E", 1, 0, "DOVA.Gain=30"},
    {"DovaIntegerShort", R"(<paramDOVAParam dova_param_type="int"/>)", "00 00 00 01 47 00 00 00 00", -1, 4, ""},
    {"DovaChoices", R"(<paramDOVAParam/>)",
     "00 00 00 01 4D 00 00 00 02 00 00 00 03 4F 66 66 00 00 00 02 4F 6E 00 00 00 00 00 00 00 02 4F 6E 00 00 00 02 4F "
     "6E",
     1, 0, "DOVA.M=1"},
    {"DovaChoiceUnknown", R"(<paramDOVAParam/>)",
     "00 00 00 01 4D 00 00 00 01 00 00 00 02 4F 6E 00 00 00 00 00 00 00 00 00 00 00 01 58", -1, 0, ""},
    {"DovaLyingCount", R"(<paramDOVAParam/>)", "00 00 00 01 4D 7F FF FF FF 00 00 00 00", -1, 4, ""},
    {"DovaLyingName", R"(<paramDOVAParam/>)", "FF FF FF F0 4D", -1, 1, ""},
    {"FormatIgnoredFailure",
     R"(<paramFormat name="N" format_string="X" ingnore="TRUE"><param type="uint16">X</param></paramFormat>)", "01", 1,
     1, "="},
};

INSTANTIATE_TEST_SUITE_P(FieldKinds, DecodeGolden, ::testing::ValuesIn(kDecodeCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

TEST(FieldKinds, ByEncodeReportsTheSavedValueWithoutReading)
{
    Element el(R"(<paramByEncode default="0">Mode</paramByEncode>)");
    const Packet bytes = Bytes("09");
    const std::uint8_t *cursor = bytes.data();
    long long remaining = 1;
    OUT_STATUS out;
    out.values[L"Mode"] = L"4";
    EXPECT_EQ(FindParamKind(el.Node())->Decode(el.Node(), cursor, remaining, out), 1);
    EXPECT_EQ(remaining, 1);
    EXPECT_EQ(Pairs(out.results), "Mode=4");
    out.values.clear();
    out.results.clear();
    EXPECT_EQ(FindParamKind(el.Node())->Decode(el.Node(), cursor, remaining, out), 1);
    EXPECT_EQ(Pairs(out.results), "Mode=0");
    Element bare(R"(<paramByEncode>Mode</paramByEncode>)");
    EXPECT_EQ(FindParamKind(bare.Node())->Decode(bare.Node(), cursor, remaining, out), -1);
}

TEST(FieldKinds, List2ConditionDropsTheItemsButConsumesTheBytes)
{
    Element el(R"(<List2 len="2" value_name="Show" condition="value"><param type="uint8">X</param></List2>)");
    const Packet bytes = Bytes("01 02 03");
    const std::uint8_t *cursor = bytes.data();
    long long remaining = 3;
    OUT_STATUS out;
    out.values[L"Show"] = L"0";
    out.results.push_back(ResultItem{L"Before", L"1", {}, {}, {}, {}});
    EXPECT_EQ(FindParamKind(el.Node())->Decode(el.Node(), cursor, remaining, out), 1);
    EXPECT_EQ(remaining, 1);
    EXPECT_EQ(Pairs(out.results), "Before=1");
}

TEST(FieldKinds, ListCountFromAResultItem)
{
    Element el(R"(<List len="param" oid="Num"><param type="uint8">X</param></List>)");
    const Packet bytes = Bytes("01 02 03 04");
    const std::uint8_t *cursor = bytes.data();
    long long remaining = 4;
    OUT_STATUS out;
    out.results.push_back(ResultItem{L"Num", L"0x3", {}, {}, {}, {}});
    EXPECT_EQ(ReadListCount(el.Node(), cursor, remaining, out), 3);
    EXPECT_EQ(remaining, 4);
    OUT_STATUS none;
    EXPECT_EQ(ReadListCount(el.Node(), cursor, remaining, none), 0);
    Element free(R"(<List len="free" type="uint16" order="net"/>)");
    const Packet two = Bytes("00 02");
    cursor = two.data();
    remaining = 1;
    EXPECT_EQ(ReadListCount(free.Node(), cursor, remaining, none), 0);
    EXPECT_EQ(cursor, two.data());
    remaining = 2;
    EXPECT_EQ(ReadListCount(free.Node(), cursor, remaining, none), 2);
    EXPECT_EQ(remaining, 0);
}

TEST(FieldKinds, MarksGuardTheNamesAfterThem)
{
    Element body(
        R"(<Send><param type="uint8">A</param><paramMark value="1">Mode</paramMark><param type="uint8">B</param></Send>)");
    Filter filter;
    NameList names;
    EXPECT_EQ(FindParamKind(body.Node())->CollectNames(body.Node(), {{L"Mode", L"2"}}, filter, names), -1);
    EXPECT_EQ(names, NameList{L"A"});
    names.clear();
    EXPECT_EQ(FindParamKind(body.Node())->CollectNames(body.Node(), {{L"Mode", L"1"}}, filter, names), 1);
    EXPECT_EQ(names, (NameList{L"A", L"Mode", L"B"}));
}

TEST(FieldKinds, ANotMarkAfterAFieldIsAnError)
{
    Element first(
        R"(<Send><notParamMark value="5" continue="true">T</notParamMark><param type="uint8">A</param></Send>)");
    Element later(
        R"(<Send><param type="uint8">A</param><notParamMark value="5" continue="true">T</notParamMark></Send>)");
    Packet packet;
    EXPECT_EQ(FindParamKind(first.Node())->Encode(first.Node(), {{L"T", L"5"}, {L"A", L"1"}}, packet), -10000);
    EXPECT_EQ(FindParamKind(later.Node())->Encode(later.Node(), {{L"T", L"5"}, {L"A", L"1"}}, packet), -10001);
}

TEST(FieldKinds, CombinationAndFormatCollectTheirNameAttribute)
{
    Element body(
        R"(<Send><paramCombination name="Style"><b>bShow</b></paramCombination>)"
        R"(<paramFormat name="Size" format_string="WxH"/><paramIgnore type="uint8">Skip</paramIgnore></Send>)");
    Filter filter;
    NameList names;
    EXPECT_EQ(FindParamKind(body.Node())->CollectNames(body.Node(), {}, filter, names), 1);
    EXPECT_EQ(names, (NameList{L"Style", L"Size"}));
}

TEST(FieldKinds, DeleteRemovesTheValueFromAMapTheCallerOwns)
{
    Element el(R"(<paramDelete type="uint8">X</paramDelete>)");
    ValuesMap values{{L"X", L"1"}};
    EXPECT_EQ(RemoveFieldValue(el.Node(), values), 1);
    Packet packet;
    EXPECT_EQ(FindParamKind(el.Node())->Encode(el.Node(), values, packet), -1);
}

namespace {

int DecodeWith(const Element &el, const std::string &hex, OUT_STATUS &out)
{
    const Packet bytes = Bytes(hex);
    const std::uint8_t *cursor = bytes.data();
    long long remaining = static_cast<long long>(bytes.size());
    return FindParamKind(el.Node())->Decode(el.Node(), cursor, remaining, out);
}

} // namespace

TEST(WindowFields, ProcessorWndMakesOneRecordPerWindow)
{
    struct Case {
        const char *order;
        int right, bottom;
    } cases[] = {{"XYWH", 110, 70}, {"WHXY", 100, 50}};
    for (const auto &c : cases) {
        std::string body = R"(<Recv><ProcessorWnd><param type="uint8">WinID</param>)";
        for (const char *p = c.order; *p; ++p)
            body += std::string(R"(<param type="uint8">Win)") + *p + "</param>";
        body +=
            R"(<param type="uint8">WinAttr</param><param type="string" len="1">Title</param>)"
            R"(<param type="uint8">Layer</param></ProcessorWnd><ProcessorWndPart><param type="uint8">Extra</param></ProcessorWndPart></Recv>)";
        Element el(body);
        const std::string hex =
            std::string("03 ") + (c.order[0] == 'X' ? "0A 14 64 32" : "64 32 0A 14") + " 01 41 02 09";
        OUT_STATUS out;
        out.outputForm = 2;
        EXPECT_EQ(DecodeWith(el, hex, out), 1) << c.order;
        ASSERT_EQ(out.windows.size(), 1u);
        const auto &w = out.windows[0];
        EXPECT_EQ(w.id, 3);
        EXPECT_EQ(w.left, 10);
        EXPECT_EQ(w.top, 20);
        EXPECT_EQ(w.right, c.right) << c.order;
        EXPECT_EQ(w.bottom, c.bottom) << c.order;
        EXPECT_EQ(w.attribute, 1);
        EXPECT_EQ(w.title, L"A");
        EXPECT_EQ(Pairs(w.extras), "Layer=2 Extra=9");
        EXPECT_TRUE(out.results.empty());
    }
    // Outside the window form the body is walked as usual; a part without a window adds nothing.
    Element part(R"(<ProcessorWndPart><param type="uint8">WinID</param></ProcessorWndPart>)");
    OUT_STATUS form2;
    form2.outputForm = 2;
    EXPECT_EQ(DecodeWith(part, "05", form2), 1);
    EXPECT_TRUE(form2.windows.empty());
    OUT_STATUS plain;
    EXPECT_EQ(DecodeWith(part, "05", plain), 1);
    EXPECT_EQ(Pairs(plain.results), "WinID=5");
}

TEST(WindowFields, SwitchChoosesACase)
{
    Element byCondition(
        R"(<Switch index="V"><First condition="value&gt;5"><param type="uint8" default="1">A</param></First>)"
        R"(<Default><param type="uint8" default="2">A</param></Default></Switch>)");
    Element byValue(R"(<Switch index="V" eraseindex="true"><Case indexvalue="1"><param type="uint8">A</param></Case>)"
                    R"(<Case indexvalue="2"><param type="uint16">A</param></Case></Switch>)");
    struct Case {
        const Element *el;
        ValuesMap values;
        int result;
        const char *bytes;
    } cases[] = {
        {&byCondition, {{L"V", L"6"}}, 1, "01"},
        {&byCondition, {{L"V", L"5"}}, 1, "02"},
        {&byCondition, {}, 1, "02"},
        {&byValue, {{L"V", L"2"}, {L"A", L"3"}}, 1, "00 03"},
        {&byValue, {{L"V", L"1"}, {L"A", L"3"}}, 1, "03"},
        {&byValue, {{L"V", L"9"}, {L"A", L"3"}}, -1, ""},
    };
    for (const auto &c : cases) {
        Packet packet;
        EXPECT_EQ(FindParamKind(c.el->Node())->Encode(c.el->Node(), c.values, packet), c.result);
        EXPECT_EQ(Hex(packet), c.bytes);
    }
    OUT_STATUS out;
    out.results.push_back(ResultItem{L"V", L"2", {}, {}, {}, {}});
    EXPECT_EQ(DecodeWith(byValue, "00 07", out), 1);
    EXPECT_EQ(Pairs(out.results), "A=7");
    OUT_STATUS header;
    header.headerValues[L"V"] = L"1";
    EXPECT_EQ(DecodeWith(byValue, "07", header), 1);
    EXPECT_EQ(Pairs(header.results), "A=7");
    OUT_STATUS none;
    EXPECT_EQ(DecodeWith(byValue, "07", none), 0);
}

TEST(WindowFields, GroupsAndRadioGroupsWriteTheOptionDescription)
{
    Element group(R"(<Recv><Group oid="In%n" replace="%n" label="Input"><param type="uint8">Gain</param></Group>)"
                  R"(<Group oid="In%n" replace="%n"><param type="uint8">Level</param></Group></Recv>)");
    OUT_STATUS out;
    out.outputForm = 3;
    out.renameValues[L"%n"] = L"2";
    EXPECT_EQ(DecodeWith(group, "01 02", out), 1);
    EXPECT_EQ(Pairs(out.results), "In2= In2=");
    const pugi::xml_node items = out.resultDocument.Doc().child("result").child("group");
    ASSERT_EQ(std::distance(items.children("item").begin(), items.children("item").end()), 1);
    const pugi::xml_node item = items.child("item");
    EXPECT_STREQ(item.attribute("oid").value(), "In2");
    EXPECT_STREQ(item.attribute("label").value(), "Input");
    EXPECT_FALSE(item.attribute("replace"));
    std::string listed;
    for (auto entry : item.child("list").children("item"))
        listed += std::string(entry.attribute("oid").value()) + entry.attribute("autoset").value() + ";";
    EXPECT_EQ(listed, "Gaintrue;Leveltrue;");

    Element radio(R"(<Radiag oid="Mode" value="1"/>)");
    OUT_STATUS plain;
    EXPECT_EQ(DecodeWith(radio, "", plain), 1);
    EXPECT_EQ(Pairs(plain.results), "Mode=1");
    Element taken(R"(<Radiag oid="Mode" get_value="M"/>)");
    OUT_STATUS withM;
    withM.results.push_back(ResultItem{L"M", L"3", {}, {}, {}, {}});
    EXPECT_EQ(DecodeWith(taken, "", withM), 1);
    EXPECT_EQ(Pairs(withM.results), "Mode=3");
    OUT_STATUS withoutM;
    EXPECT_EQ(DecodeWith(taken, "", withoutM), 0);

    Element radio3(R"(<Radiag oid="Mode" oid_lv="x" kind="r"><SubItem oid="A"><param type="uint8">P</param></SubItem>)"
                   R"(<SubItem oid="B"><param type="uint8">Q</param></SubItem></Radiag>)");
    OUT_STATUS form3;
    form3.outputForm = 3;
    EXPECT_EQ(DecodeWith(radio3, "01 02", form3), 1);
    EXPECT_EQ(Pairs(form3.results), "Mode=");
    const pugi::xml_node r = form3.resultDocument.Doc().child("result").child("radiogroup").child("item");
    EXPECT_STREQ(r.attribute("kind").value(), "r");
    EXPECT_FALSE(r.attribute("oid_lv"));
    std::string subs;
    for (auto entry : r.child("list").children("item"))
        subs += std::string(entry.text().get()) + ";";
    EXPECT_EQ(subs, "A;B;");
}

TEST(ParamListXml, MapsInKeyOrderAndListsFoundByName)
{
    ParamListXmlWriter writer("Tirvo");
    writer.WriteList("param", {{{L"b", L"2"}, {L"a", L"1"}}});
    writer.WriteList("param", {{{L"c", L""}}});
    writer.WriteList("empty", {});
    std::ostringstream text;
    writer.Doc().save(text, "", pugi::format_raw | pugi::format_no_declaration);
    EXPECT_EQ(text.str(), "<Tirvo version=\"1\"><param><item><item><first>a</first><second>1</second></item>"
                          "<item><first>b</first><second>2</second></item></item>"
                          "<item><item><first>c</first><second></second></item></item></param><empty/></Tirvo>");
}

TEST(ParamListXml, MultiGroup2DefaultWithoutPrefixedNames)
{
    Element el(R"(<MultiGroup2 oid="Groups" proPrefix="M." default="0"><bogus/></MultiGroup2>)");
    ValuesMap collected;
    EXPECT_EQ(FindParamKind(el.Node())->CollectValue(el.Node(), {{L"Groups", L"{y=2}"}}, collected), 0);
    EXPECT_TRUE(collected.empty());
    Element noDefault(R"(<MultiGroup2 oid="Groups" proPrefix="M."><bogus/></MultiGroup2>)");
    EXPECT_EQ(FindParamKind(noDefault.Node())->CollectValue(noDefault.Node(), {{L"Groups", L"{y=2}"}}, collected), -1);
}

// ---------------------------------------------------------------------------
// Configuration constants and shared user-data blocks
// ---------------------------------------------------------------------------

namespace {

const char kConfigDescription[] = R"(<PROCESSORCOMMANDINFO>
  <CONFIG>
    <ProcessorFlag type="uint16">5</ProcessorFlag>
    <Tag type="uint8">0x1A</Tag>
    <Untyped>7</Untyped>
  </CONFIG>
  <USERDATA>
    <Pos><param type="uint16">X</param><param type="uint16">Y</param></Pos>
    <Rect><UserDataSturct type="Pos"/><param type="uint8">W</param></Rect>
    <Self><param type="uint8">X</param><UserDataSturct type="Self"/></Self>
  </USERDATA>
  <COMMAND>
    <A><Send><paramConfig>ProcessorFlag</paramConfig><UserDataSturct type="Rect"/></Send>
       <Recv><paramConfig type="uint8">Tag</paramConfig><UserDataSturct type="Pos"/></Recv></A>
    <B><Send><UserDataSturct type="Rect"/><paramConfig>Tag</paramConfig></Send></B>
    <C><Send><paramConfig>Missing</paramConfig></Send></C>
    <D><Send><paramConfig>Untyped</paramConfig></Send></D>
    <E><Send><UserDataSturct type="Nothing"/></Send></E>
    <F><Send><UserDataSturct type="Self"/></Send></F>
  </COMMAND>
</PROCESSORCOMMANDINFO>)";

} // namespace

TEST(ConfigFields, ConstantsAndSharedBlocks)
{
    Element doc(kConfigDescription);
    auto body = [&](const char *path) { return doc.Node().select_node(path).node(); };
    const ValuesMap values{{L"X", L"1"}, {L"Y", L"2"}, {L"W", L"3"}, {L"ProcessorFlag", L"99"}};
    struct Case {
        const char *path;
        int result;
        const char *bytes;
    };
    const Case cases[] = {
        // The constant ignores the values map; the nested block works like any field.
        {"/PROCESSORCOMMANDINFO/COMMAND/A/Send", 4, "00 05 00 01 00 02 03"},
        // Another command with the same block gives the same bytes for it.
        {"/PROCESSORCOMMANDINFO/COMMAND/B/Send", 4, "00 01 00 02 03 1A"},
        {"/PROCESSORCOMMANDINFO/COMMAND/C/Send", -1, ""},
        {"/PROCESSORCOMMANDINFO/COMMAND/D/Send", -1, ""},
        {"/PROCESSORCOMMANDINFO/COMMAND/E/Send", -1, ""},
        // A block that holds itself fails instead of recursing for ever.
        {"/PROCESSORCOMMANDINFO/COMMAND/F/Send", -1, ""},
    };
    for (const auto &c : cases) {
        const pugi::xml_node send = body(c.path);
        Packet packet;
        const int r = EncodeChildren(send, values, packet);
        if (c.result >= 0) {
            EXPECT_EQ(r, c.result) << c.path;
            EXPECT_EQ(Hex(packet), c.bytes) << c.path;
        } else {
            EXPECT_LT(r, 0) << c.path;
        }
    }
    // Reading: the constant's field by its own "type", the block's fields.
    const Packet answer = Bytes("1A 00 07 00 08");
    const std::uint8_t *cursor = answer.data();
    long long remaining = static_cast<long long>(answer.size());
    OUT_STATUS out;
    EXPECT_EQ(DecodeChildren(body("/PROCESSORCOMMANDINFO/COMMAND/A/Recv"), cursor, remaining, out), 1);
    EXPECT_EQ(Pairs(out.results), "Tag=26 X=7 Y=8");
    EXPECT_EQ(remaining, 0);
    NameList names;
    Filter filter;
    const pugi::xml_node pos = body("/PROCESSORCOMMANDINFO/COMMAND/A/Recv/UserDataSturct");
    EXPECT_EQ(FindParamKind(pos)->CollectNames(pos, {}, filter, names), 1);
    EXPECT_EQ(names, (NameList{L"X", L"Y"}));
}
