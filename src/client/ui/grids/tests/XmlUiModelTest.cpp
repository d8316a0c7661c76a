// The option-description model: reading, the node tree, language look-ups,
// "MISC", and descriptions refused for their depth or size.
#include "UiTestSupport.h"
#include "XmlUiTestDoc.h"

#include <QCL_SoftwareUI/XmlUiModel.h>

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <functional>
#include <sstream>

namespace {

// The tree of a description, built as the grid builds it.
struct Tree {
    // The tree owns these nodes through raw pointers: the destructor frees them, and the cases
    // only borrow them through a const reference.
    PROPERTY_NODE_LIST roots;
    bool built = false;
    explicit Tree(const std::wstring &text)
    {
        // Declared first so that it lives through reading, building and gathering, and ends with
        // the constructor.
        CSUIAutoChangeInstance library;
        XmlUiLists lists;
        ParseXmlUiLists(text, lists);
        // A refused build still goes on to GatherLooseItems, so the refusal tests check the list
        // as it stands after both steps.
        built = BuildNodeTree(lists, roots);
        GatherLooseItems(roots);
    }
    ~Tree() { DeleteNodes(roots); }
    PROPERTY_NODE *Root(const std::wstring &oid) const
    {
        // Searches the top level only. A group that another group or a radio group has taken in is
        // not found here and has to be reached through its parent's children.
        for (PROPERTY_NODE *n : roots)
            if (n->oid == oid)
                return n;
        return nullptr;
    }
    std::vector<std::wstring> RootOids() const
    {
        std::vector<std::wstring> oids;
        for (PROPERTY_NODE *n : roots)
            oids.push_back(n->oid);
        return oids;
    }
};

// Gives the direct children in list order, without descending, so a comparison checks membership
// and order at one level.
std::vector<std::wstring> ChildOids(const PROPERTY_NODE *n)
{
    std::vector<std::wstring> oids;
    for (PROPERTY_NODE *c : n->children)
        oids.push_back(c->oid);
    return oids;
}

class XmlUiModelTest : public ::testing::Test {
protected:
    void SetUp() override { uitest::App(); }
};

// The check is a std::function rather than a plain function pointer because one of the cases
// captures a local of the test.
struct Case {
    const char *what;
    std::wstring text;
    std::function<void(const Tree &)> check;
};

} // namespace

TEST_F(XmlUiModelTest, DescriptionsBecomeTheirTrees)
{
    // The expected option name comes from a look-up by key and not from a literal, so the case
    // does not depend on the language of the texts in use.
    const std::wstring minText = ui::LibText(L"MINVALUE", L"Min");
    const Case cases[] = {
        {"an item in two groups: the node under the first, an independent clone under the second",
         XmlUiTestDoc(L"<item oid=\"A\" value=\"1\"/>", L"<item oid=\"G1\"><list><item oid=\"A\"/></list></item>"
                                               L"<item oid=\"G2\"><list><item oid=\"A\"/></list></item>"),
         [](const Tree &t) {
             // An ASSERT in a check leaves only that lambda. The loop goes on with the next case,
             // while the lines below can rely on the groups being there.
             ASSERT_EQ(t.RootOids(), (std::vector<std::wstring>{L"G1", L"G2"}));
             PROPERTY_NODE *first = t.Root(L"G1")->children.front();
             PROPERTY_NODE *clone = t.Root(L"G2")->children.front();
             EXPECT_NE(first, clone);
             EXPECT_EQ(clone->oid, L"A");
             // Writing to the clone and reading the first node shows that the two share no value,
             // which comparing pointers alone would not prove.
             clone->value = L"2";
             EXPECT_EQ(first->value, L"1");
         }},
        {"a default equal to an option id becomes that option's name",
         XmlUiTestDoc(L"<item oid=\"A\" type=\"int\" value=\"1\"><default>2</default><option><item oid=\"1\" name=\"One\"/>"
             L"<item oid=\"2\" name=\"Two\"/></option></item>"),
         [](const Tree &t) { EXPECT_EQ(t.Root(L"MISC")->children.front()->defaultValue, L"Two"); }},
        {"auto with an empty value takes the default",
         XmlUiTestDoc(L"<item oid=\"A\" type=\"auto\"><default>7</default></item><item oid=\"B\" type=\"auto\" value=\"3\">"
             L"<default>7</default></item>"),
         [](const Tree &t) {
             // A has no value attribute and so takes the default 7. B brings its own 3, which the
             // default must not overwrite.
             EXPECT_EQ(t.Root(L"MISC")->children.front()->value, L"7");
             EXPECT_EQ(t.Root(L"MISC")->children.back()->value, L"3");
         }},
        {"string options are looked up, int options without a name show their id",
         XmlUiTestDoc(L"<item oid=\"S\" type=\"string\"><option><item oid=\"MINVALUE\" name=\"written\"/>"
             L"<item oid=\"unknown.key\" name=\"kept\"/></option></item>"
             L"<item oid=\"I\" type=\"int\"><option><item oid=\"5\"/><item oid=\"6\" name=\"Six\"/></option></item>"),
         [&](const Tree &t) {
             const PROPERTY_NODE *s = t.Root(L"MISC")->children.front();
             // MINVALUE is a known key, so the looked-up text wins over "written". unknown.key is
             // not found and keeps the name from the description.
             EXPECT_EQ(s->options, (std::list<PROPERTY_PAIR>{{L"MINVALUE", minText}, {L"unknown.key", L"kept"}}));
             const PROPERTY_NODE *i = t.Root(L"MISC")->children.back();
             // For an int the id itself is the fallback: option 5 has no name and shows as "5",
             // while option 6 shows as "Six". Neither goes through a look-up.
             EXPECT_EQ(i->options, (std::list<PROPERTY_PAIR>{{L"5", L"5"}, {L"6", L"Six"}}));
         }},
        {"a yes/no default given as 0 reads as its choice; a default no choice names is left out",
         XmlUiTestDoc(L"<item oid=\"A\" type=\"string\" ui=\"combox\"><default>0</default><option><item oid=\"true\" "
             L"name=\"Yes\"/><item oid=\"false\" name=\"No\"/></option></item><item oid=\"B\" type=\"string\" "
             L"ui=\"combox\"><default>7</default><desc oid=\"\" name=\"Asks first\"/><option><item oid=\"true\" "
             L"name=\"Yes\"/><item oid=\"false\" name=\"No\"/></option></item><item oid=\"C\" type=\"string\" "
             L"ui=\"combox\"><default>true</default><option><item oid=\"true\" name=\"Yes\"/><item oid=\"false\" "
             L"name=\"No\"/></option></item>"),
         [](const Tree &t) {
             const auto &items = t.Root(L"MISC")->children;
             ASSERT_EQ(items.size(), 3u);
             auto it = items.begin();
             // The caption may be empty, in which case the English word is expected in its place.
             const std::wstring defaultLabel = g_strCaptionDefault.empty() ? L"Default" : g_strCaptionDefault;
             // Neither option has the id 0. The default is read as false, matched to the option
             // with that id, and shown under its name "No", both in the field and in the
             // description.
             EXPECT_EQ((*it)->defaultValue, L"No");
             EXPECT_NE((*it)->description.find(defaultLabel + L": No"), std::wstring::npos);
             ++it;
             // 7 is neither an option id nor a yes/no value. The default is emptied and its label
             // stays out of the description, but the item's own text must survive.
             EXPECT_EQ((*it)->defaultValue, L"");
             EXPECT_EQ((*it)->description.find(defaultLabel), std::wstring::npos) << "no default that is no choice";
             EXPECT_NE((*it)->description.find(L"Asks first"), std::wstring::npos);
             ++it;
             // Here the default already is an option id, so it only has to be replaced by that
             // option's name.
             EXPECT_EQ((*it)->defaultValue, L"Yes");
         }},
        {"supportrelatedgroup missing is true, False false",
         XmlUiTestDoc(L"<item oid=\"A\"/><item oid=\"B\" supportrelatedgroup=\"False\"/>"),
         [](const Tree &t) {
             // A missing attribute counts as 1, and "False" with a capital still gives 0, so the
             // reading must not depend on case.
             EXPECT_EQ(t.Root(L"MISC")->children.front()->supportRelatedGroup, 1);
             EXPECT_EQ(t.Root(L"MISC")->children.back()->supportRelatedGroup, 0);
         }},
        {"a warn with a desc but an empty oid gives no warning",
         XmlUiTestDoc(L"<item oid=\"A\"><warn oid=\"\" desc=\"careful\"/></item><item oid=\"B\"><warn oid=\"w.key\" "
             L"desc=\"careful\"/></item>"),
         [](const Tree &t) {
             // Both items carry the same desc. Only the oid differs: empty suppresses the warning,
             // while w.key lets the desc through as its text.
             EXPECT_EQ(t.Root(L"MISC")->children.front()->warnText, L"");
             EXPECT_EQ(t.Root(L"MISC")->children.back()->warnText, L"careful");
         }},
        {"a radio group listing a group adopts it",
         XmlUiTestDoc(L"<item oid=\"A\"/>", L"<item oid=\"G\"><list><item oid=\"A\"/></list></item>",
             L"<item oid=\"R\" value=\"G\"><list><item>G</item></list></item>"),
         [](const Tree &t) {
             // G must leave the top level when R takes it in, otherwise it would be listed, and
             // freed, twice. No MISC appears because G has already claimed A.
             ASSERT_EQ(t.RootOids(), (std::vector<std::wstring>{L"R"}));
             EXPECT_EQ(t.Root(L"R")->kind, PROPERTY_NODE::kRadioGroup);
             ASSERT_EQ(ChildOids(t.Root(L"R")), (std::vector<std::wstring>{L"G"}));
             EXPECT_EQ(ChildOids(t.Root(L"R")->children.front()), (std::vector<std::wstring>{L"A"}));
         }},
        {"unclaimed items end in one MISC group at the end, in document order",
         XmlUiTestDoc(L"<item oid=\"X\"/><item oid=\"A\"/><item oid=\"Y\"/>",
             L"<item oid=\"G\"><list><item oid=\"A\"/></list></item>"),
         [](const Tree &t) {
             // A is claimed by G although it stands between X and Y in the document. The two left
             // over keep their order, and their group comes after the described ones.
             ASSERT_EQ(t.RootOids(), (std::vector<std::wstring>{L"G", L"MISC"}));
             const PROPERTY_NODE *misc = t.Root(L"MISC");
             // The group is made by the gathering step and not read from the text, so its index,
             // caption and kind are fixed values that can be compared literally.
             EXPECT_EQ(misc->index, L"-1");
             EXPECT_EQ(misc->caption, L"MISC");
             EXPECT_EQ(misc->kind, PROPERTY_NODE::kGroup);
             EXPECT_EQ(ChildOids(misc), (std::vector<std::wstring>{L"X", L"Y"}));
         }},
        {"no MISC group when every item is claimed",
         XmlUiTestDoc(L"<item oid=\"A\"/>", L"<item oid=\"G\"><list><item oid=\"A\"/></list></item>"),
         [](const Tree &t) { EXPECT_EQ(t.RootOids(), (std::vector<std::wstring>{L"G"})); }},
        {"EDIT and Int behave as edit and int",
         XmlUiTestDoc(L"<item oid=\"A\" ui=\"EDIT\" type=\"Int\"><min>1</min></item>"),
         [](const Tree &t) {
             // The stored ui and type are lower-cased, so later comparisons with "edit" and "int"
             // hold whatever spelling the description used.
             const PROPERTY_NODE *a = t.Root(L"MISC")->children.front();
             EXPECT_EQ(a->ui, L"edit");
             EXPECT_EQ(a->type, L"int");
             EXPECT_NE(a->description.find(L": 1"), std::wstring::npos); // ranged as an int
         }},
        {"a member naming nothing is dropped; groups keep their auto-set flags",
         XmlUiTestDoc(L"<item oid=\"A\"/>",
             L"<item oid=\"G\"><list><item oid=\"nothing\"/><item oid=\"A\" autoset=\"true\"/></list></item>"),
         [](const Tree &t) {
             // "nothing" matches neither an item nor a group and leaves no empty node behind.
             ASSERT_EQ(ChildOids(t.Root(L"G")), (std::vector<std::wstring>{L"A"}));
             // The flag is written on the entry in the group's list, not on the record of A, yet
             // it has to arrive at the node.
             EXPECT_EQ(t.Root(L"G")->children.front()->autoSet, 1);
         }},
        {"a group claimed by a later group moves under it",
         XmlUiTestDoc(L"<item oid=\"A\"/>", L"<item oid=\"Inner\"><list><item oid=\"A\"/></list></item>"
                                   L"<item oid=\"Outer\"><list><item oid=\"Inner\"/></list></item>"),
         [](const Tree &t) {
             // Inner stands at the top level until Outer lists it. It is moved and not cloned, so
             // only Outer remains, with A still claimed through Inner.
             ASSERT_EQ(t.RootOids(), (std::vector<std::wstring>{L"Outer"}));
             EXPECT_EQ(ChildOids(t.Root(L"Outer")), (std::vector<std::wstring>{L"Inner"}));
         }},
        {"records sharing an oid: the first of its kind is taken, groups before items, the rest stay",
         XmlUiTestDoc(L"<item oid=\"A\" value=\"1\"/><item oid=\"A\" value=\"2\"/><item oid=\"X\" value=\"item\"/>",
             L"<item oid=\"G\"><list><item oid=\"A\"/><item oid=\"X\"/></list></item><item oid=\"X\"/>"),
         [](const Tree &t) {
             // G lists A and X. For A it takes the first record, value 1; for X it takes the
             // group, although an item X exists as well. The second A and the item X stay
             // unclaimed and go to MISC.
             ASSERT_EQ(t.RootOids(), (std::vector<std::wstring>{L"G", L"MISC"}));
             const PROPERTY_NODE *g = t.Root(L"G");
             ASSERT_EQ(ChildOids(g), (std::vector<std::wstring>{L"A", L"X"}));
             EXPECT_EQ(g->children.front()->value, L"1");
             EXPECT_EQ(g->children.back()->kind, PROPERTY_NODE::kGroup);
             const PROPERTY_NODE *misc = t.Root(L"MISC");
             ASSERT_EQ(ChildOids(misc), (std::vector<std::wstring>{L"A", L"X"}));
             EXPECT_EQ(misc->children.front()->value, L"2");
             EXPECT_EQ(misc->children.back()->value, L"item");
         }},
        {"a group listed again once built is cloned from below the top level, with its members",
         XmlUiTestDoc(L"<item oid=\"A\" value=\"1\"/>",
             L"<item oid=\"G\"><list><item oid=\"A\"/></list></item>"
             L"<item oid=\"H\"><list><item oid=\"G\"/></list></item>",
             L"<item oid=\"R\" value=\"H\"><list><item>H</item></list></item>"
             L"<item oid=\"S\" value=\"G\"><list><item>G</item></list></item>"),
         [](const Tree &t) {
             // H has taken G and R has taken H, so when S asks for G it lies two levels below R.
             // The search must go below the top level, and since that node is in use S gets a
             // clone.
             ASSERT_EQ(t.RootOids(), (std::vector<std::wstring>{L"R", L"S"}));
             const PROPERTY_NODE *g = t.Root(L"R")->children.front()->children.front();
             ASSERT_EQ(ChildOids(g), (std::vector<std::wstring>{L"A"}));
             const PROPERTY_NODE *clone = t.Root(L"S")->children.front();
             EXPECT_NE(clone, g);
             EXPECT_EQ(ChildOids(clone), (std::vector<std::wstring>{L"A"}));
             // The copy goes all the way down: a shared child would be freed through both parents.
             EXPECT_NE(clone->children.front(), g->children.front());
         }},
        {"an empty or malformed text builds nothing", L"<xml_ui><param>",
         [](const Tree &t) {
             // Text that cannot be read counts as an empty description, not as a refusal: the
             // build reports success, and no MISC group is made because there are no items.
             EXPECT_TRUE(t.built);
             EXPECT_TRUE(t.roots.empty());
         }},
    };
    // Each round builds and frees its own tree, so no case sees the nodes of another. The trace
    // puts the case's description into every failure message.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Tree tree(c.text);
        EXPECT_TRUE(tree.built);
        c.check(tree);
    }
}

TEST_F(XmlUiModelTest, DescriptionsGetTheirRangeText)
{
    // The node is filled by hand and never joins a tree, so this test covers ExtendDescription
    // alone, without reading or building.
    PROPERTY_NODE n;
    n.kind = PROPERTY_NODE::kItem;
    n.type = L"float";
    n.minValue = L"0";
    n.maxValue = L"10";
    n.description = L"Gain";
    n.ExtendDescription();
    // Each caption falls back to its English word when empty, so the expected text follows the
    // captions in use.
    const std::wstring minLabel = g_strCaptionMin.empty() ? L"Min" : g_strCaptionMin;
    const std::wstring maxLabel = g_strCaptionMax.empty() ? L"Max" : g_strCaptionMax;
    const std::wstring descLabel = g_strCaptionDesc.empty() ? L"Description" : g_strCaptionDesc;
    // With the English words this reads "Min: 0, Max: 10" after a line break, then "Description:
    // Gain" on the next line. The line breaks differ, "\r\n" before the range and "\n" before the
    // text, and the comparison is exact.
    EXPECT_EQ(n.description, L"\r\n" + minLabel + L": 0, " + maxLabel + L": 10\n" + descLabel + L": Gain");

    PROPERTY_NODE bare;
    bare.kind = PROPERTY_NODE::kItem;
    bare.type = L"int";
    bare.ExtendDescription();
    // An int without bounds and without text keeps the line break that opens the range part, and
    // neither label is written.
    EXPECT_EQ(bare.description, L"\r\n");
    PROPERTY_NODE text;
    text.kind = PROPERTY_NODE::kItem;
    text.type = L"string";
    text.description = L"Name";
    text.ExtendDescription();
    // A string gets no range part, so its text follows a single "\n" where the numeric types start
    // with "\r\n".
    EXPECT_EQ(text.description, L"\n" + descLabel + L": Name");
    PROPERTY_NODE group;
    group.kind = PROPERTY_NODE::kGroup;
    group.description = L"kept";
    group.ExtendDescription();
    // Only the items are extended; a group's description passes through unchanged.
    EXPECT_EQ(group.description, L"kept");
}

// A description from the master or a driver that nests too deep, or would
// make too many nodes (clones multiplying), builds nothing and says why.
TEST_F(XmlUiModelTest, DescriptionsBeyondTheBoundsBuildNothing)
{
    // Makes groups G0 to G(levels), each listing the next and the last listing A, so the tree is
    // levels + 2 deep: chain(2) gives G0, G1, G2, A, which is four levels. The item Loose is
    // claimed by nobody and shows whether MISC is made.
    auto chain = [](int levels) {
        std::wstring groups;
        for (int i = 0; i < levels; ++i)
            groups += L"<item oid=\"G" + std::to_wstring(i) + L"\"><list><item oid=\"G" + std::to_wstring(i + 1) +
                      L"\"/></list></item>";
        groups += L"<item oid=\"G" + std::to_wstring(levels) + L"\"><list><item oid=\"A\"/></list></item>";
        return XmlUiTestDoc(L"<item oid=\"A\"/><item oid=\"Loose\"/>", groups);
    };
    {
        Tree ok(chain(kMaxNodeDepth - 2)); // the item sits at the deepest level allowed
        EXPECT_TRUE(ok.built);
        // MISC holds Loose, which shows that gathering still runs on a tree of the full depth.
        EXPECT_EQ(ok.RootOids(), (std::vector<std::wstring>{L"G0", L"MISC"}));
    }
    {
        // One group more puts A one level past the bound.
        Tree deep(chain(kMaxNodeDepth - 1));
        EXPECT_FALSE(deep.built);
        // Not even MISC with Loose may appear: a refused description leaves nothing, rather than
        // the part that would have fitted.
        EXPECT_TRUE(deep.roots.empty());
        // The message must name the depth, to tell this refusal from the one for too many nodes
        // below.
        EXPECT_NE(LastNodeTreeError().find(L"deeper"), std::wstring::npos) << LastNodeTreeError();
    }
    {
        Tree deeper(chain(5000)); // would overflow the stack without the bound
        EXPECT_FALSE(deeper.built);
        EXPECT_TRUE(deeper.roots.empty());
    }

    // Each level lists the level below twice: the clones double per level.
    std::wstring groups = L"<item oid=\"W0\"><list><item oid=\"L0\"/></list></item>"
                          L"<item oid=\"L0\"><list><item oid=\"A\"/><item oid=\"B\"/></list></item>";
    // Fully expanded, L0 is 3 nodes (itself, A and B), and each level is 1 plus twice the one
    // below: 7 for L1, 15 for L2, 2^32 - 1 for L30. The text grows only linearly, so the bound has
    // to count nodes while building. W(i) comes before L(i) and claims it, so later levels must
    // clone it.
    for (int i = 1; i <= 30; ++i) {
        const std::wstring below = L"L" + std::to_wstring(i - 1);
        groups += L"<item oid=\"W" + std::to_wstring(i) + L"\"><list><item oid=\"L" + std::to_wstring(i) +
                  L"\"/></list></item><item oid=\"L" + std::to_wstring(i) + L"\"><list><item oid=\"" + below +
                  L"\"/><item oid=\"" + below + L"\"/></list></item>";
    }
    Tree wide(XmlUiTestDoc(L"<item oid=\"A\"/><item oid=\"B\"/>", groups));
    EXPECT_FALSE(wide.built);
    EXPECT_TRUE(wide.roots.empty());
    // The nesting is only some thirty levels, so it is the node count that must be named here.
    EXPECT_NE(LastNodeTreeError().find(L"nodes"), std::wstring::npos) << LastNodeTreeError();

    // A build after a refused one starts afresh.
    Tree again(XmlUiTestDoc(L"<item oid=\"A\"/>"));
    EXPECT_TRUE(again.built);
    // The error text is state kept between builds, so a successful build has to clear it.
    EXPECT_TRUE(LastNodeTreeError().empty());
}

TEST_F(XmlUiModelTest, TheDocumentPrintsWhatItRead)
{
    XmlUiDocument doc;
    // Load refuses both an empty text and one with unclosed elements.
    EXPECT_FALSE(doc.Load(L""));
    EXPECT_FALSE(doc.Load(L"<a><b>"));
    // The string is filled beforehand so that the check proves Save clears it, instead of leaving
    // it alone when there is no document.
    std::wstring text = L"left";
    doc.Save(text);
    EXPECT_TRUE(text.empty());
    ASSERT_TRUE(doc.Load(L"<xml_ui version=\"1\"><param><item oid=\"A\" value=\"x\"/></param></xml_ui>"));
    doc.Save(text);
    // The text is printed from the tree and not echoed: the input had no space before "/>", the
    // output has one.
    EXPECT_NE(text.find(L"<item oid=\"A\" value=\"x\" />"), std::wstring::npos) << QString::fromStdWString(text).toStdString();

    // Text outside ASCII comes back as it was, in both forms.
    ASSERT_TRUE(doc.Load(L"<xml_ui><param><item oid=\"B\" name=\"\u7b80\u00e9\"/></param></xml_ui>"));
    // The UTF-8 form is an optional second output, also filled beforehand to show that it is
    // replaced and not appended to.
    std::string utf8 = "left";
    doc.Save(text, &utf8);
    EXPECT_NE(text.find(L"name=\"\u7b80\u00e9\""), std::wstring::npos) << QString::fromStdWString(text).toStdString();
    EXPECT_EQ(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toStdWString(), text);
    // A failed Load must drop the document read before it, otherwise Save would print the old one
    // again.
    ASSERT_FALSE(doc.Load(L""));
    doc.Save(text, &utf8);
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(utf8.empty());
}

// The document reads a text as the XML library reads the wide text itself:
// the same tree (so the same printed text, in both forms), the same root,
// and the same records, for plain ASCII (which the document narrows itself)
// and for text outside it (which the library decodes).
TEST_F(XmlUiModelTest, TheDocumentReadsATextAsTheLibraryReadsItsWideForm)
{
    // The records cover a range, a read-only item with an empty value, and a type and ui that are
    // not known, so that Read is compared on unusual values too.
    const std::wstring items = L"<item oid=\"A\" name=\"Alpha\" type=\"int\" value=\"3\"><min>0</min><max>9</max></item>"
                               L"<item oid=\"R\" ui=\"readonly\" value=\"\"/><item oid=\"U\" type=\"odd\" ui=\"odd\"/>";
    const std::wstring groups = L"<item oid=\"G\" name=\"Group\"><list><item oid=\"A\"/></list></item>"
                                L"<item oid=\"H\"><list><item oid=\"R\"/></list></item>";
    const std::wstring radios = L"<item oid=\"S\" value=\"G\"><list><item>G</item><item>H</item></list></item>";
    // The texts aim at the choice between the two ways of reading: plain ASCII, a single character
    // outside it at the very end, a byte order mark, a character 0 in the middle, and texts that
    // are refused.
    const struct {
        const char *what;
        std::wstring text;
    } cases[] = {
        {"groups, a radio group, read-only, empty values, an unknown type", XmlUiTestDoc(items, groups, radios)},
        {"names outside ASCII", XmlUiTestDoc(L"<item oid=\"B\" name=\"\u7b80\u00e9\" value=\"\U0001F600\"/>")},
        {"the last character outside ASCII", XmlUiTestDoc(items) + L"\u00e9"},
        {"references and line ends", L"<xml_ui>\r\n<param><item oid=\"&lt;A&gt;\" name=\"a&#233;b\r\nc\"/></param></xml_ui>"},
        {"a mark of the byte order", L"\ufeff" + XmlUiTestDoc(items)},
        {"a character 0 inside", XmlUiTestDoc(items) + std::wstring(1, L'\0') + L"<tail/>"},
        {"malformed", L"<xml_ui><param><item oid=\"A\"></param>"},
        {"only spaces", L"  \r\n "},
        {"an empty text", L""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        pugi::xml_document reference;
        // load_buffer takes a size in bytes, hence the factor. pugixml keeps what it had read
        // before an error, so the parse result must decide and not whether the tree has nodes.
        const bool parsed = !c.text.empty() && reference.load_buffer(c.text.data(), c.text.size() * sizeof(wchar_t),
                                                                     pugi::parse_default, pugi::encoding_wchar);
        // Stays empty for a refused text, which is just what Save must then give in both forms.
        std::ostringstream printed;
        if (parsed && reference.first_child())
            reference.save(printed, "\t", pugi::format_default, pugi::encoding_utf8);

        XmlUiDocument doc;
        EXPECT_EQ(doc.Load(c.text), parsed && reference.first_child());
        std::wstring text = L"left";
        std::string utf8 = "left";
        doc.Save(text, &utf8);
        // Compared byte for byte, so the document must print with the same indent, flags and
        // encoding as the reference above.
        EXPECT_EQ(utf8, printed.str());
        EXPECT_EQ(text, pugi::as_wide(printed.str()));

        XmlUiLists lists, expected;
        doc.Read(lists);
        XmlUiDocument again;
        // The expected records come from reading the printed reference back. For a refused text
        // this Load fails as well, and both lists must then be empty.
        again.Load(pugi::as_wide(printed.str()));
        again.Read(expected);
        // The loop below steps both lists but tests only the end of the first, so unequal sizes
        // have to stop the test here.
        ASSERT_EQ(lists.items.size(), expected.items.size());
        for (auto i = lists.items.begin(), e = expected.items.begin(); i != lists.items.end(); ++i, ++e) {
            EXPECT_EQ(i->oid, e->oid);
            EXPECT_EQ(i->name, e->name);
            EXPECT_EQ(i->value, e->value);
            EXPECT_EQ(i->type, e->type);
            EXPECT_EQ(i->ui, e->ui);
            EXPECT_EQ(i->min, e->min);
            EXPECT_EQ(i->max, e->max);
        }
        // For groups and radio groups only the counts are compared; their contents are covered by
        // the printed text.
        EXPECT_EQ(lists.groups.size(), expected.groups.size());
        EXPECT_EQ(lists.radioGroups.size(), expected.radioGroups.size());
    }
}
