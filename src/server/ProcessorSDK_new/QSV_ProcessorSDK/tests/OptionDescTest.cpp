// Option descriptions: flattening items, groups and radio groups into result
// pairs, and the result document built by the description's template.
#include "PS_OptionDesc.h"
#include "PS_Param.h"
#include "TestSupport.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <gtest/gtest.h>

#include <sstream>

using namespace psdk;
using namespace psdk::test;

namespace {

// Joins the pairs as "name=value" with blanks between, in the order ReadOptionDescription delivers
// them, so one string comparison catches a wrong order, a missing item and a duplicate alike. The
// reader's own result is not looked at: text that does not parse shows up as an empty string, as
// in the "not xml <" case.
std::string Flat(const std::string &xml)
{
    std::vector<ResultItem> results;
    ReadOptionDescription(shared::UTF8ToUTF16(xml), results);
    std::string out;
    for (const auto &r : results)
        out += (out.empty() ? "" : " ") + shared::UTF16ToUTF8(r.name) + "=" + shared::UTF16ToUTF8(r.value);
    return out;
}

// format_raw leaves out indentation and line breaks, so the expected text can be written as one
// run. The order of attributes and children still counts in the comparison.
std::string Print(const pugi::xml_node &node)
{
    std::ostringstream s;
    node.print(s, "", pugi::format_raw);
    return s.str();
}

} // namespace

TEST(OptionDescriptions, ItemsGroupsAndRadioGroupsFlatten)
{
    // Shared by the cases with groups. Four items leave some that belong to no group, which shows
    // where the leftovers end up.
    const std::string items = R"(<param><item oid="A" value="1"/><item oid="B" value="2"/><item oid="C" value="3"/>
        <item oid="D" value="4"/></param>)";
    struct Case {
        std::string xml;
        std::string flat;
    };
    // In the second case R=G2 is followed at once by G2's member B; R2=G1 is listed without
    // bringing A back, and C and D, being in no group, close the list. In the third case G1 names
    // C before A, so the group's order wins over that of the param list, A is not repeated for G2,
    // and the ungrouped D comes last.
    const Case cases[] = {
        {"<xml_ui><param><item oid=\"A\" value=\"1\"/><item oid=\"B\" value=\"2\"/></param></xml_ui>", "A=1 B=2"},
        // The first radio group settles the groups: G2 is chosen, A dropped.
        {"<xml_ui>" + items +
             R"(<group><item oid="G1"><list><item oid="A"/></list></item><item oid="G2"><list><item oid="B"/></list></item></group>
                <radiogroup><item oid="R" value="G2"/><item oid="R2" value="G1"/></radiogroup></xml_ui>)",
         "R=G2 B=2 R2=G1 C=3 D=4"},
        // Without a radio group every group's members come first, each item once.
        {"<xml_ui>" + items +
             R"(<group><item oid="G1"><list><item oid="C"/><item oid="A"/></list></item>
                <item oid="G2"><list><item oid="A"/><item oid="B"/></list></item></group></xml_ui>)",
         "C=3 A=1 B=2 D=4"},
        {"<xml_ui><param><item oid=\"A\" value=\"1\"/><other oid=\"X\"/></param></xml_ui>", "A=1"},
        {"not xml <", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Flat(c.xml), c.flat) << c.xml;

    // The second half reads one item carrying the optional fields. Some are attributes (regex,
    // supportrelatedgroup), others child elements (default, min, warn), and the root is called x
    // here, so loading must not depend on the name xml_ui.
    OptionDescription d;
    ASSERT_TRUE(LoadOptionDocument(LR"(<x><param><item oid="A" name="a" type="int" ui="combox" value="1" regex="\d"
        supportrelatedgroup="FALSE"><default>0</default><min>-1</min><max>9</max><warn oid="w" desc="careful"/>
        <showwarntips>TRUE</showwarntips><delaytime>250</delaytime><relateditems><item>B</item></relateditems>
        <option><item oid="0" name="Off"/><item oid="1" name="On"/></option></item></param></x>)",
                                   d));
    // A fatal check, because items[0] is read right after it.
    ASSERT_EQ(d.items.size(), 1u);
    const PROPERTY_ITEM &p = d.items[0];
    EXPECT_EQ(p.defaultValue, L"0");
    EXPECT_EQ(p.min, L"-1");
    // The document is a raw string, so its regex is a backslash and a d, the same two characters
    // as this escaped literal.
    EXPECT_EQ(p.regex, L"\\d");
    EXPECT_EQ(p.warn.second, L"careful");
    EXPECT_TRUE(p.showWarnTips);
    EXPECT_FALSE(p.supportRelatedGroup);
    EXPECT_EQ(p.delayTime, 250);
    EXPECT_EQ(p.relatedItems, std::list<std::wstring>{L"B"});
    ASSERT_EQ(p.options.size(), 2u);
    EXPECT_EQ(p.options.back().second, L"On");
}

TEST(OptionDescriptions, TheTemplateBuildsOneElementPerField)
{
    // Each child of Default is one instruction for the element built per field: nodeattr makes an
    // attribute, optionally renamed, newnode a child with text, optionvalue one child per option
    // and subnode one child per list part. The empty newnode and the attribute called absent are
    // there to prove that they leave no trace in the output.
    Element doc(R"(<PROCESSORCOMMANDINFO><UIDATA><Default subname="item">
        <nodeattr>oid</nodeattr><nodeattr rename="val">value</nodeattr><newnode>UIDefault</newnode>
        <optionvalue subname="opt">UIOption</optionvalue><subnode subname="s">list</subnode><newnode></newnode>
        <nodeattr>absent</nodeattr></Default></UIDATA>
      <COMMAND><X><Recv>
        <param type="uint8" UIOption="0=Off;1=On;10=Auto" UIDefault="1" list="a;b;;c">Mode</param>
        <param type="uint8" UIOption="0=Off;1=On" OptionText="yes">Power</param>
        <param type="uint8">Level</param>
        <param type="string" noxml="false">Options</param>
      </Recv></X></COMMAND></PROCESSORCOMMANDINFO>)");
    // Finds the param by its text with XPath. The name is pasted between single quotes, so it must
    // not contain one itself.
    auto field = [&](const char *name) {
        return doc.Node().select_node((std::string("//param[text()='") + name + "']").c_str()).node();
    };
    OUT_STATUS out;
    out.outputForm = 3;
    // The first entry spells out std::pair and fixes the element type; the bare braces after it
    // are converted to that type.
    for (const auto &[name, value] : {std::pair{"Mode", L"0"}, {"Power", L"On"}, {"Level", L"7"}}) {
        std::pair<std::wstring, std::wstring> pair{shared::UTF8ToUTF16(name), value};
        RecordDecodedPair(field(name), pair, out);
    }
    const pugi::xml_node param = out.resultDocument.Doc().child("result").child("param");
    // Level has no option attributes at all and still gets its element.
    ASSERT_EQ(std::distance(param.children().begin(), param.children().end()), 3);
    // UIDefault="1" is printed as On because it is looked up among the options, while val keeps
    // the raw 0. The empty part in "a;b;;c" is skipped, which leaves three s elements.
    EXPECT_EQ(
        Print(param.first_child()),
        R"(<item oid="Mode" val="0"><UIDefault>On</UIDefault><UIOption><opt oid="0" name="Off"/><opt oid="1" name="On"/>)"
        R"(<opt oid="10" name="Auto"/></UIOption><list><s>a</s><s>b</s><s>c</s></list></item>)");
    // With OptionText="yes" the option's text also serves as its oid, matching the value On, which
    // is text too. Power has no UIDefault and no list, so neither element appears.
    EXPECT_EQ(
        Print(param.first_child().next_sibling()),
        R"(<item oid="Power" val="On"><UIOption><opt oid="Off" name="Off"/><opt oid="On" name="On"/></UIOption></item>)");
    EXPECT_EQ(out.results.size(), 3u);

    // An unlisted value is an option description: its pairs are listed and
    // it becomes the whole result document.
    std::pair<std::wstring, std::wstring> options{L"Options",
                                                  LR"(<xml_ui><param><item oid="A" value="1"/></param></xml_ui>)"};
    RecordDecodedPair(field("Options"), options, out);
    // The new pair is appended behind the three recorded earlier, hence back().
    EXPECT_EQ(out.results.back().name, L"A");
    EXPECT_EQ(out.results.back().value, L"1");
    // The result element with its three items is gone from the document, although their pairs are
    // still in out.results.
    EXPECT_EQ(Print(out.resultDocument.Doc()), R"(<xml_ui><param><item oid="A" value="1"/></param></xml_ui>)");
}
