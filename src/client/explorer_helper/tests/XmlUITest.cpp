// Option descriptions: reading and writing every field, the language texts
// put in, channel parameter descriptions completed, and the close-window tip
// read from its option file.
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaExplorerHelper/XmlUI.h>

#include <QCL_LanguageHelper/LanguageHelper.h>

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Option descriptions in XML are read into structures, written back, completed and translated
// here. Most tests pass a wide text to ReadXmlUI and check the resulting XMLUI_DESCRIPTION, and
// some write it again and compare the texts. CheckXmlUI and the ReplaceXmlUI functions change a
// text in place, so their tests compare that text or read it again. The language tests share a
// fixture whose files lie in a temporary directory and whose loaded texts must be unloaded
// afterwards. This sample serves several tests: it sets one item's fields in full and gives the
// next an oid alone.
const wchar_t *kFull =
    L"<xml_ui version=\"1\"><param>"
    L"<item index=\"1\" oid=\"Bright\" name=\"Brightness\" type=\"int\" value=\"50\" ui=\"edit\" url=\"u\" "
    L"regex=\"\\d+\">"
    L"<desc oid=\"Lang.Bright\" name=\"How bright\"/><delaytime>250</delaytime><showwarntips>TRUE</showwarntips>"
    L"<relateditems><item>Contrast</item><item>Gamma</item></relateditems>"
    L"<relatedcommands><item>apply</item></relatedcommands>"
    L"<default>40</default><min>0</min><max>100</max><warn oid=\"w1\" desc=\"careful\"/>"
    L"<option><item oid=\"lo\" name=\"Low\"/><item oid=\"hi\" name=\"High\"/></option></item>"
    L"<item oid=\"Bare\"/>"
    L"</param><group>"
    L"<item index=\"2\" oid=\"G\" name=\"Group\" associate=\"true\"><desc oid=\"Lang.G\" name=\"g\"/>"
    L"<list><item oid=\"Bright\" value=\"60\" ui=\"edit\" autoset=\"true\"/><item oid=\"Bare\"/></list>"
    L"<warn oid=\"gw\" desc=\"group warning\"/></item>"
    L"</group><radiogroup>"
    L"<item oid=\"R\" name=\"Radio\" value=\"G\" "
    L"supportrelatedgroup=\"false\"><list><item>G</item><item>H</item></list>"
    L"<warn oid=\"rw\" desc=\"r\"/></item>"
    L"</radiogroup></xml_ui>";

} // namespace

TEST(XmlUI, EveryFieldIsReadAndMissingOnesKeepTheirDefaults)
{
    XMLUI_DESCRIPTION d;
    ReadXmlUI(kFull, d);
    ASSERT_EQ(d.params.size(), 2u);
    const PROPERTY_ITEM &i = d.params.front();
    EXPECT_EQ(i.index, L"1");
    EXPECT_EQ(i.oid, L"Bright");
    EXPECT_EQ(i.name, L"Brightness");
    // A pair holds the oid first and the text second. For "desc" the text comes from the "name"
    // attribute, while "warn" below takes it from its "desc" attribute.
    EXPECT_EQ(i.desc, PROPERTY_PAIR(L"Lang.Bright", L"How bright"));
    EXPECT_EQ(i.delayTime, 250);
    // The sample spells it "TRUE", so upper case counts as true here.
    EXPECT_TRUE(i.showWarnTips);
    EXPECT_TRUE(i.supportRelatedGroup); // missing: true
    EXPECT_EQ(i.relatedItems, (std::list<std::wstring>{L"Contrast", L"Gamma"}));
    EXPECT_EQ(i.relatedCommands, (std::list<std::wstring>{L"apply"}));
    EXPECT_EQ(i.type, L"int");
    EXPECT_EQ(i.value, L"50");
    EXPECT_EQ(i.ui, L"edit");
    EXPECT_EQ(i.url, L"u");
    EXPECT_EQ(i.regex, L"\\d+");
    EXPECT_EQ(i.defaultValue, L"40");
    EXPECT_EQ(i.min, L"0");
    EXPECT_EQ(i.max, L"100");
    EXPECT_EQ(i.warn, PROPERTY_PAIR(L"w1", L"careful"));
    EXPECT_EQ(i.options, (std::list<PROPERTY_PAIR>{{L"lo", L"Low"}, {L"hi", L"High"}}));
    // With only an oid given, the delay is 0 and warning tips are off, but related-group support
    // is on, so a plain false is not the default for every flag.
    const PROPERTY_ITEM &bare = d.params.back();
    EXPECT_EQ(bare.oid, L"Bare");
    EXPECT_EQ(bare.delayTime, 0);
    EXPECT_FALSE(bare.showWarnTips);
    EXPECT_TRUE(bare.supportRelatedGroup);

    ASSERT_EQ(d.groups.size(), 1u);
    const PROPERTY_GROUP &g = d.groups.front();
    EXPECT_TRUE(g.associate);
    ASSERT_EQ(g.members.size(), 2u);
    EXPECT_EQ(g.members.front().oid, L"Bright");
    // The member carries its own value, 60, apart from the 50 of the param with the same oid.
    EXPECT_EQ(g.members.front().value, L"60");
    EXPECT_TRUE(g.members.front().autoset);
    EXPECT_FALSE(g.members.back().autoset);
    EXPECT_EQ(g.warn, PROPERTY_PAIR(L"gw", L"group warning"));

    ASSERT_EQ(d.radiogroups.size(), 1u);
    const PROPERTY_RADIOGROUP &r = d.radiogroups.front();
    EXPECT_EQ(r.value, L"G");
    EXPECT_FALSE(r.supportRelatedGroup);
    EXPECT_EQ(r.list, (std::list<std::wstring>{L"G", L"H"}));

    // Written and read again, nothing changes; a text that does not parse
    // leaves the lists empty.
    std::wstring written;
    WriteXmlUI(d, written);
    // The writer puts out one line without an XML declaration, unlike the indented form that
    // CheckXmlUI keeps.
    EXPECT_EQ(written.find(L"<?xml"), std::wstring::npos);
    EXPECT_EQ(written.find(L'\n'), std::wstring::npos);
    XMLUI_DESCRIPTION again;
    ReadXmlUI(written, again);
    std::wstring rewritten;
    WriteXmlUI(again, rewritten);
    // Comparing the two texts covers every field the writer puts out without comparing the
    // structures member by member.
    EXPECT_EQ(rewritten, written);
    // "again" is still filled from the round trip, so this passes only if a failed parse clears
    // the earlier content.
    ReadXmlUI(L"<xml_ui><param>", again);
    EXPECT_TRUE(again.params.empty() && again.groups.empty() && again.radiogroups.empty());
}

// Entries start at a list's first "item" child and take every element after
// it; "delaytime" is unsigned, hexadecimal after "0x". The client core's own
// descriptions (kFull above) read as before.
TEST(XmlUI, EntriesStartAtTheFirstItemAndDelayTimeIsUnsigned)
{
    // One input text with its expected reading. The last three fields describe the first param and
    // are looked at only when at least one param was read.
    struct Row {
        const wchar_t *text;
        std::list<std::wstring> oids;     // the params read
        std::list<std::wstring> options;  // options of the first param
        std::list<std::wstring> related;  // related items of the first param
        // The field is signed although the text is read as unsigned, so large values show up as
        // negative numbers.
        std::int32_t delay;               // delay time of the first param
    };
    // The delay rows trace the conversion: "0x10" is 16, "300" stays decimal, an empty element
    // gives 0, and 4294967295, which is 2^32 - 1, has all 32 bits set and so reads as -1 in the
    // signed field.
    const Row rows[] = {
        {L"<x><param><item oid=\"a\"/><item oid=\"b\"/></param></x>", {L"a", L"b"}, {}, {}, 0},
        // Elements before the first "item" are skipped, later ones of any name taken.
        {L"<x><param><head oid=\"h\"/><item oid=\"a\"/><other oid=\"b\"/></param></x>", {L"a", L"b"}, {}, {}, 0},
        {L"<x><param><head oid=\"h\"/></param></x>", {}, {}, {}, 0},
        {L"<x><param><item oid=\"a\"><option><x oid=\"skip\"/><item oid=\"1\"/><opt oid=\"2\"/></option>"
         L"<relateditems><n>no</n><item>r1</item><v>r2</v></relateditems></item></param></x>",
         {L"a"}, {L"1", L"2"}, {L"r1", L"r2"}, 0},
        {L"<x><param><item oid=\"a\"><delaytime>0x10</delaytime></item></param></x>", {L"a"}, {}, {}, 16},
        {L"<x><param><item oid=\"a\"><delaytime>300</delaytime></item></param></x>", {L"a"}, {}, {}, 300},
        {L"<x><param><item oid=\"a\"><delaytime>4294967295</delaytime></item></param></x>", {L"a"}, {}, {}, -1},
        {L"<x><param><item oid=\"a\"><delaytime></delaytime></item></param></x>", {L"a"}, {}, {}, 0},
    };
    for (const Row &row : rows) {
        // Puts the row's XML into any failure message; it is converted because the message stream
        // takes narrow text.
        SCOPED_TRACE(testing::Message() << pugi::as_utf8(row.text));
        XMLUI_DESCRIPTION d;
        ReadXmlUI(row.text, d);
        std::list<std::wstring> oids;
        for (const auto &p : d.params)
            oids.push_back(p.oid);
        EXPECT_EQ(oids, row.oids);
        // The row without an "item" has no first param, and calling front() on an empty list is
        // undefined.
        if (d.params.empty())
            continue;
        // Only the oids are compared, since the options in these rows have no names.
        std::list<std::wstring> options;
        for (const auto &o : d.params.front().options)
            options.push_back(o.first);
        EXPECT_EQ(options, row.options);
        EXPECT_EQ(d.params.front().relatedItems, row.related);
        EXPECT_EQ(d.params.front().delayTime, row.delay);
    }
    // Group members and radio-group lists follow the same rule.
    XMLUI_DESCRIPTION d;
    // Both lists open with a foreign element and close with another one. The leading "m" and "z"
    // are dropped, while the trailing "m" and "w" are taken, which gives members a and b and the
    // list G and H.
    ReadXmlUI(L"<x><group><g oid=\"no\"/><item oid=\"G\"><list><m oid=\"no\"/><item oid=\"a\"/><m oid=\"b\"/>"
              L"</list></item></group><radiogroup><item oid=\"R\"><list><z>no</z><item>G</item><w>H</w></list>"
              L"</item></radiogroup></x>",
              d);
    ASSERT_EQ(d.groups.size(), 1u);
    ASSERT_EQ(d.groups.front().members.size(), 2u);
    EXPECT_EQ(d.groups.front().members.back().oid, L"b");
    ASSERT_EQ(d.radiogroups.size(), 1u);
    EXPECT_EQ(d.radiogroups.front().list, (std::list<std::wstring>{L"G", L"H"}));
}

// A field is read from the attribute or child of exactly its name: names
// that begin or end like it are someone else's.
TEST(XmlUI, OnlyTheExactNameIsRead)
{
    // Expected values of four fields, where an empty string means that nothing was read. In the
    // first row "oidx", "valu", "mi" and "maximum" are all near misses, so all four stay empty; in
    // the second, "o" and "m" stand before the true "oid" and "min" and must not be taken for
    // them.
    const struct Row {
        const wchar_t *text;
        const wchar_t *oid, *value, *min, *max;
    } rows[] = {
        {L"<x><param><item oidx=\"a\" valu=\"1\"><mi>2</mi><maximum>3</maximum></item></param></x>", L"", L"", L"",
         L""},
        {L"<x><param><item o=\"a\" values=\"1\" oid=\"b\"><m>2</m><min>4</min><max>5</max></item></param></x>", L"b",
         L"", L"4", L"5"},
        {L"<x><param><item value=\"7\" v=\"8\"><maxx>9</maxx><ma>6</ma></item></param></x>", L"", L"7", L"", L""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << pugi::as_utf8(row.text));
        XMLUI_DESCRIPTION d;
        ReadXmlUI(row.text, d);
        // Even an item whose oid is not recognised counts as a param, so the size is 1 in each
        // row.
        ASSERT_EQ(d.params.size(), 1u);
        EXPECT_EQ(d.params.front().oid, row.oid);
        EXPECT_EQ(d.params.front().value, row.value);
        EXPECT_EQ(d.params.front().min, row.min);
        EXPECT_EQ(d.params.front().max, row.max);
    }
}

// The element-level reader reads a kept document as the text reader reads
// its text; a record with more attributes and children than the reader lists
// in one pass is read all the same, duplicates giving the first.
TEST(XmlUI, AKeptDocumentReadsAsItsText)
{
    XMLUI_DESCRIPTION fromText, fromDoc;
    ReadXmlUI(kFull, fromText);
    pugi::xml_document doc;
    const std::wstring full = kFull;
    // load_buffer takes the size in bytes, hence the multiplication, and the encoding is named so
    // that pugixml need not detect it.
    ASSERT_TRUE(doc.load_buffer(full.data(), full.size() * sizeof(wchar_t), pugi::parse_default, pugi::encoding_wchar));
    // The reader gets a raw pointer into the tree, so the document has to stay alive for the call.
    ReadXmlUISections(doc.document_element().internal_object(), fromDoc);
    std::wstring a, b;
    WriteXmlUI(fromText, a);
    WriteXmlUI(fromDoc, b);
    EXPECT_EQ(a, b);
    // A null element is accepted and empties the description, which was filled just before.
    ReadXmlUISections(nullptr, fromDoc);
    EXPECT_TRUE(fromDoc.params.empty() && fromDoc.groups.empty() && fromDoc.radiogroups.empty());

    // The first pass has no padding; the second puts 30 unknown attributes and 30 unknown children
    // in front of the wanted ones, so that these come late in the record.
    for (int extra : {0, 30}) {
        SCOPED_TRACE(extra);
        std::wstring item = L"<item oid=\"a\"";
        std::wstring children;
        for (int i = 0; i < extra; ++i) {
            item += L" x" + std::to_wstring(i) + L"=\"" + std::to_wstring(i) + L"\"";
            children += L"<c" + std::to_wstring(i) + L"/>";
        }
        // "value2" and "oid2" must not replace "value" and "oid", and of the two "max" children
        // the first one, 10, counts.
        item += L" value=\"7\" value2=\"8\" oid2=\"9\" name=\"Gr\u00f6\u00dfe \u4eae\u5ea6\">" + children +
                L"<max>10</max><max>11</max><option><item oid=\"o\"/></option></item>";
        XMLUI_DESCRIPTION d;
        ReadXmlUI(L"<x><param>" + item + L"</param></x>", d);
        ASSERT_EQ(d.params.size(), 1u);
        EXPECT_EQ(d.params.front().oid, L"a");
        EXPECT_EQ(d.params.front().value, L"7");
        // The name goes beyond ASCII, so a narrowing step on the way would show here.
        EXPECT_EQ(d.params.front().name, L"Gr\u00f6\u00dfe \u4eae\u5ea6");
        EXPECT_EQ(d.params.front().max, L"10");
        ASSERT_EQ(d.params.front().options.size(), 1u);
    }
}

TEST(XmlUI, DefaultMinAndMaxAreWrittenOnlyWhenSet)
{
    XMLUI_DESCRIPTION d;
    // One param with default fields; the oid set next is the only thing it holds.
    d.params.emplace_back();
    d.params.back().oid = L"a";
    std::wstring text;
    WriteXmlUI(d, text);
    EXPECT_EQ(text.find(L"<default"), std::wstring::npos) << text;
    EXPECT_EQ(text.find(L"<min"), std::wstring::npos);
    EXPECT_EQ(text.find(L"<max"), std::wstring::npos);
    EXPECT_NE(text.find(L"<group/>"), std::wstring::npos) << text; // sections written even when empty
    EXPECT_NE(text.find(L"<radiogroup/>"), std::wstring::npos);
    // Setting one of the three limits is enough for its element to appear.
    d.params.back().max = L"100";
    WriteXmlUI(d, text);
    EXPECT_NE(text.find(L"<max>100</max>"), std::wstring::npos) << text;
    // rfind with position 0 can match only at the very start, so this is a "starts with" check
    // that fixes the root, its version and the first section.
    EXPECT_EQ(text.rfind(L"<xml_ui version=\"1\"><param><item ", 0), 0u) << text;
}

// --- Channel parameter descriptions ----------------------------------------------------------
namespace {

// Both count items are present, so nothing has to be added. The "FLAG" on "Inputs" tells an
// untouched text from a rewritten one, because a rewrite turns it into "edit".
const std::wstring kChannel = L"<?xml version=\"1.0\"?>\n<xml_ui version=\"1\">\n\t<param>\n"
                              L"\t\t<item oid=\"Outputs\" ui=\"edit\" value=\"2\" />\n"
                              L"\t\t<item oid=\"Inputs\" ui=\"FLAG\" value=\"4\" />\n"
                              L"\t\t<item oid=\"Other\" value=\"x\" />\n"
                              L"\t</param>\n</xml_ui>\n";

} // namespace

TEST(CheckXmlUI, ACompleteDescriptionStaysByteForByte)
{
    std::wstring text = kChannel;
    CheckXmlUI(text, true, nullptr);
    EXPECT_EQ(text, kChannel); // "FLAG" alone changes nothing
    const std::list<std::wstring> none;
    // An empty removal list behaves like a null one: no item to remove, so no rewrite.
    CheckXmlUI(text, true, &none);
    EXPECT_EQ(text, kChannel);

    // Removing an item rewrites the document, with "FLAG" now "edit".
    const std::list<std::wstring> remove{L"Other", L"NotThere"};
    CheckXmlUI(text, true, &remove);
    EXPECT_EQ(text, L"<?xml version=\"1.0\"?>\n<xml_ui version=\"1\">\n\t<param>\n"
                    L"\t\t<item oid=\"Outputs\" ui=\"edit\" value=\"2\" />\n"
                    L"\t\t<item oid=\"Inputs\" ui=\"edit\" value=\"4\" />\n"
                    L"\t</param>\n</xml_ui>\n");
}

TEST(CheckXmlUI, MissingCountItemsAreAdded)
{
    std::wstring text = L"<xml_ui><param><item oid=\"A\"/></param></xml_ui>";
    // With false as the second argument a missing "Outputs" is left out, so the one existing item
    // grows to two and the new one stands last.
    CheckXmlUI(text, false, nullptr);
    XMLUI_DESCRIPTION d;
    ReadXmlUI(text, d);
    ASSERT_EQ(d.params.size(), 2u); // only "Inputs" without addOutputs
    const PROPERTY_ITEM &inputs = d.params.back();
    EXPECT_EQ(inputs.oid, L"Inputs");
    EXPECT_EQ(inputs.name, L"Inputs");
    EXPECT_EQ(inputs.type, L"int");
    EXPECT_EQ(inputs.value, L"16");
    EXPECT_EQ(inputs.ui, L"edit");
    EXPECT_EQ(inputs.defaultValue, L"16");
    EXPECT_EQ(inputs.min, L"1");
    EXPECT_EQ(inputs.max, L"");
    EXPECT_EQ(inputs.desc.first, L"Lang.Inputs");
    // Checked in the text itself because reading it back would not show the order of the
    // attributes.
    EXPECT_NE(text.find(L"<item oid=\"Inputs\" type=\"int\" value=\"16\" ui=\"edit\" name=\"Inputs\">"),
              std::wstring::npos)
        << text;

    text = L"<xml_ui><param/></xml_ui>";
    CheckXmlUI(text, true, nullptr);
    // The description still holds two params from above; a size of 2 rather than 4 shows that
    // reading replaces the content instead of adding to it.
    ReadXmlUI(text, d);
    ASSERT_EQ(d.params.size(), 2u);
    // When both are missing, "Outputs" goes in before "Inputs", with 1 as its value rather than
    // 16.
    EXPECT_EQ(d.params.front().oid, L"Outputs");
    EXPECT_EQ(d.params.front().value, L"1");

    // Unparsable and empty texts stay; an oid holding quotes is only data.
    for (std::wstring same : {std::wstring(L"<xml_ui><param>"), std::wstring()}) {
        const std::wstring before = same;
        CheckXmlUI(same, true, nullptr);
        EXPECT_EQ(same, before);
    }
    text = L"<xml_ui><param><item oid=\"Inputs\"/><item oid=\"Outputs\"/><item oid=\"a\"/></param></xml_ui>";
    // Pasted into a path such as item[@oid='...'], this would become @oid='x' or @oid='a' and pick
    // item "a". The text has both count items, so a lost "a" would be the only change to see.
    const std::list<std::wstring> tricky{L"x' or @oid='a"};
    const std::wstring before = text;
    CheckXmlUI(text, true, &tricky);
    EXPECT_EQ(text, before);
}

// --- Language texts ----------------------------------------------------------------------------------
class ReplaceXmlUITest : public ::testing::Test {
protected:
    // Builds the chain a lookup goes through: a config file that selects "en", then a text file
    // named after the module and that language. The config must be in place and the language reset
    // before the texts are loaded.
    void SetUp() override
    {
        char pattern[] = "/tmp/qcl-xmlui-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directories(dir / "lang");
        std::ofstream(dir / "PlexaExplorer.xml")
            << "<PlexaExplorer><Lang><item oid=\"language\" value=\"en\"/></Lang></PlexaExplorer>";
        SetLangConfigFileForTest((dir / "PlexaExplorer.xml").wstring());
        // A language picked up by an earlier test must not decide which file is loaded here.
        ResetUIlangForTest();
        // The stream is a temporary, so it is closed, and its content written, at the end of this
        // statement and before the load below. "Bare", "hi" and "R" get no entry on purpose: a
        // test expects their names to come out empty.
        std::ofstream(dir / "lang" / "XmlUiMod_en.xml")
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><Lang>"
               "<item oid=\"Bright\" name=\"Brightness (en)\"/><item oid=\"Lang.Bright\" name=\"Help (en)\"/>"
               "<item oid=\"lo\" name=\"Low (en)\"/><item oid=\"G\" name=\"Group (en)\"/>"
               "</Lang></root>";
        // The folder is passed with its trailing slash, and the module name without the "_en.xml"
        // ending.
        LoadLangDesc((dir / "lang").wstring() + L"/", L"XmlUiMod");
    }
    // Loaded texts, config path and chosen language lie outside the fixture, so they are undone
    // here before the files they came from are deleted.
    void TearDown() override
    {
        UnloadLangDesc();
        SetLangConfigFileForTest(L"");
        ResetUIlangForTest();
        fs::remove_all(dir);
    }
    fs::path dir;
};

TEST_F(ReplaceXmlUITest, NamesComeFromTheModulesTextsAndMissingOnesAreEmpty)
{
    std::wstring text = kFull;
    ReplaceXmlUIForModule(text, L"XmlUiMod");
    XMLUI_DESCRIPTION d;
    ReadXmlUI(text, d);
    ASSERT_EQ(d.params.size(), 2u);
    EXPECT_EQ(d.params.front().name, L"Brightness (en)");
    EXPECT_EQ(d.params.front().desc.second, L"Help (en)");
    // "hi" loses its own name "High": a text missing from the module's file clears the name rather
    // than leaving the old one.
    EXPECT_EQ(d.params.front().options, (std::list<PROPERTY_PAIR>{{L"lo", L"Low (en)"}, {L"hi", L""}}));
    EXPECT_EQ(d.params.back().name, L""); // "Bare" has no text
    EXPECT_EQ(d.groups.front().name, L"Group (en)");
    EXPECT_EQ(d.radiogroups.front().name, L"");

    // Input that does not parse is replaced by an empty description, whereas CheckXmlUI leaves
    // such a text as it is.
    text = L"not xml";
    ReplaceXmlUIForModule(text, L"XmlUiMod");
    EXPECT_EQ(text, L"<xml_ui version=\"1\"><param/><group/><radiogroup/></xml_ui>");
}

// The exported form takes the texts of the module that calls it: here the
// test program.
TEST_F(ReplaceXmlUITest, TheExportUsesTheCallingModulesTexts)
{
    std::wstring module;
    // The name is asked for at run time because the text file has to be called after whatever this
    // program is named.
    GetModuleName(nullptr, module);
    ASSERT_FALSE(module.empty());
    std::ofstream(dir / "lang" / (pugi::as_utf8(module) + "_en.xml"))
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><Lang><item oid=\"Bright\" name=\"From the program\"/>"
           "</Lang></root>";
    // A second module is loaded beside "XmlUiMod", whose file also has a text for "Bright"; the
    // differing texts show which module was used.
    LoadLangDesc((dir / "lang").wstring() + L"/", module);
    std::wstring text = kFull;
    ReplaceXmlUI(text);
    XMLUI_DESCRIPTION d;
    ReadXmlUI(text, d);
    ASSERT_FALSE(d.params.empty());
    EXPECT_EQ(d.params.front().name, L"From the program");
}

// --- The close-window tip ----------------------------------------------------------------------------
TEST_F(ReplaceXmlUITest, TheCloseWindowTipIsReadFromTheOptionFile)
{
    const fs::path file = dir / "optconfig.xml";
    EXPECT_TRUE(GetCloseWindowTipFromFile(file)); // missing
    // File content and whether the tip is shown. Both "TRUE" and "1" show it; "0", an oid in other
    // letter case, an absent item and a broken document do not. A missing file, checked above,
    // does show it, so an absent file and an unreadable one give opposite answers.
    struct Case {
        const char *content;
        bool shown;
    } cases[] = {
        {"<xml_ui><param><item oid=\"WALLBool_CloseWnd\" value=\"TRUE\"/></param></xml_ui>", true},
        {"<xml_ui><param><item oid=\"WALLBool_CloseWnd\" value=\"1\"/></param></xml_ui>", true},
        {"<xml_ui><param><item oid=\"WALLBool_CloseWnd\" value=\"0\"/></param></xml_ui>", false},
        {"<xml_ui><param><item oid=\"wallbool_closewnd\" value=\"true\"/></param></xml_ui>", false},
        {"<xml_ui><param/></xml_ui>", false},
        {"<xml_ui><param>", false},
    };
    for (const auto &c : cases) {
        // Opening the stream truncates the previous case's content, and the temporary closes
        // before the file is read.
        std::ofstream(file) << c.content;
        EXPECT_EQ(GetCloseWindowTipFromFile(file), c.shown) << c.content;
    }
    // The program's own option file: none beside the test program.
    EXPECT_TRUE(GetCloseWindowTipFromOptConfigFile());
}

TEST(XmlUIConstants, ChannelKeys)
{
    // The same oids that CheckXmlUI looks for and adds, so a changed constant would no longer
    // match descriptions already written with these names.
    EXPECT_STREQ(CHANNELOUTPUTS, L"Outputs");
    EXPECT_STREQ(CHANNELINPUTS, L"Inputs");
    EXPECT_STREQ(oidOutSignalOutput, L"OutSignalOutput");
    EXPECT_STREQ(oidInSignalOutput, L"InSignalOutput");
}

// What the wall view's option dialogs rely on beyond the tests above, one
// row each: the desktop dialog's two descriptions, a boolean that is no
// "true", a section opened by text, and the writer's radio-group section
// (empty, and appended to one already there).
TEST(XmlUI, WhatTheOptionDialogsReadAndWrite)
{
    // A row is a label and a check of its own. A failed ASSERT returns from that lambda alone, so
    // the rows after it still run; ASSERT also needs the void return type.
    struct Row {
        const char *what;
        std::function<void()> check;
    };
    const Row rows[] = {
        {"the desktop type item with its two options",
         [] {
             XMLUI_DESCRIPTION d;
             ReadXmlUI(L"<xml_ui><param><item oid=\"DeskTopType\" value=\"KXL.Desktop.DRGB\"><option>"
                       L"<item oid=\"KXL.Desktop.DRGB\" name=\"Primary\"/><item oid=\"KXL.Desktop.DRGB.back\" "
                       L"name=\"Backup\"/></option></item></param></xml_ui>",
                       d);
             ASSERT_EQ(d.params.size(), 1u);
             EXPECT_EQ(d.params.front().oid, L"DeskTopType");
             EXPECT_EQ(d.params.front().value, L"KXL.Desktop.DRGB");
             // Kept in a variable because the commas inside the braces would split the macro's
             // arguments.
             const std::list<PROPERTY_PAIR> options{{L"KXL.Desktop.DRGB", L"Primary"},
                                                    {L"KXL.Desktop.DRGB.back", L"Backup"}};
             EXPECT_EQ(d.params.front().options, options);
         }},
        {"the switch-mode radio group with its two choices",
         [] {
             XMLUI_DESCRIPTION d;
             ReadXmlUI(L"<xml_ui><radiogroup><item oid=\"DoubleDeskTop_SwitchMode\" "
                       L"value=\"DoubleDesktop_AutoSwitch\"><list><item>DoubleDesktop_ManualSwitch</item>"
                       L"<item>DoubleDesktop_AutoSwitch</item></list></item></radiogroup></xml_ui>",
                       d);
             ASSERT_EQ(d.radiogroups.size(), 1u);
             // The group's value names one of the entries in its list, here the second.
             EXPECT_EQ(d.radiogroups.front().value, L"DoubleDesktop_AutoSwitch");
             EXPECT_EQ(d.radiogroups.front().list,
                       (std::list<std::wstring>{L"DoubleDesktop_ManualSwitch", L"DoubleDesktop_AutoSwitch"}));
         }},
        {"supportrelatedgroup \"1\" reads false",
         [] {
             XMLUI_DESCRIPTION d;
             ReadXmlUI(L"<x><param><item oid=\"a\" supportrelatedgroup=\"1\"/><item oid=\"b\"/></param></x>", d);
             ASSERT_EQ(d.params.size(), 2u);
             // "1" is not taken as true here, unlike in the close-window tip, and it does not fall
             // back to the default either.
             EXPECT_FALSE(d.params.front().supportRelatedGroup);
             EXPECT_TRUE(d.params.back().supportRelatedGroup) << "missing: the default";
         }},
        {"a section whose first child is a text node gives one record",
         [] {
             XMLUI_DESCRIPTION d;
             ReadXmlUI(L"<x><param>text<item oid=\"a\"/></param></x>", d);
             // The text node is not an "item", so the search for the first entry passes over it
             // and it adds no record of its own.
             ASSERT_EQ(d.params.size(), 1u);
             EXPECT_EQ(d.params.front().oid, L"a");
         }},
        {"an empty radio-group list still writes an empty radiogroup",
         [] {
             XMLUI_DESCRIPTION empty;
             std::wstring text;
             // The section flag limits the output: neither "param" nor "group" appears, although
             // WriteXmlUI writes those even when empty. The root takes the name given here.
             WriteXmlUIElement(empty, L"result", kXmlUIRadioGroups, text);
             EXPECT_EQ(text, L"<result version=\"1\"><radiogroup/></result>");
         }},
        {"written into an element that has a radiogroup, the new items are appended to it",
         [] {
             pugi::xml_document doc;
             ASSERT_TRUE(doc.load_string("<result><radiogroup><item oid=\"old\"/></radiogroup></result>"));
             XMLUI_DESCRIPTION d;
             PROPERTY_RADIOGROUP g;
             g.oid = L"new";
             g.value = L"G";
             g.list = {L"G", L"H"};
             d.radiogroups.push_back(g);
             // Writes straight into the caller's tree through the raw element pointer, so the
             // result is visible in "doc" without parsing anything again.
             WriteXmlUISections(d, doc.child("result").internal_object(), kXmlUIRadioGroups);
             pugi::xml_node result = doc.child("result");
             // A null sibling means that the existing section was used and no second one was put
             // beside it.
             EXPECT_FALSE(result.child("radiogroup").next_sibling("radiogroup")) << "one section";
             std::list<std::wstring> oids;
             for (pugi::xml_node i : result.child("radiogroup").children("item"))
                 oids.push_back(pugi::as_wide(i.attribute("oid").value()));
             EXPECT_EQ(oids, (std::list<std::wstring>{L"old", L"new"}));
             // And it reads back as written.
             XMLUI_DESCRIPTION back;
             ReadXmlUISections(result.internal_object(), back);
             // The old item and the new one make two, and the new one is last, so back() is the
             // group built above.
             ASSERT_EQ(back.radiogroups.size(), 2u);
             EXPECT_EQ(back.radiogroups.back().list, g.list);
         }},
    };
    for (const Row &row : rows) {
        // Names the row in a failure message, since the checks share one test.
        SCOPED_TRACE(row.what);
        row.check();
    }
}
