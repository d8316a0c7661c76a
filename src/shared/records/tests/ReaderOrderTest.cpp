// Records are read field by field in the order their writers put the
// fields; a document in any other order, with fields missing or a field
// given twice, must read exactly as a search of the children from the first
// reads it: the first child of a name counts.
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Text(pugi::xml_node element)
{
    std::ostringstream out;
    element.print(out, "", pugi::format_raw);
    return out.str();
}

std::string Written(const TVK_RESOURCE &record)
{
    pugi::xml_document doc;
    xml_write_resource_record(rr::Out(doc.append_child("item")), true, RT_SIGNAL, record);
    return Text(doc.first_child());
}

SIGNAL_RESOURCE Filled()
{
    SIGNAL_RESOURCE s;
    s.type = RT_SIGNAL;
    s.oid = L"RT_SIGNAL.7";
    s.name = L"Seven";
    s.output = 3;
    s.fullScreen = true;
    s.AttachAudo = true;
    s.SoundChannels = 6;
    s.matrixInport = 12;
    s.model = L"M1";
    s.extra[L"k"] = L"v";
    return s;
}

TEST(ReaderOrder, FieldsInReverseOrderReadAsInWriterOrder)
{
    const std::string text = Written(Filled());
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text.c_str()));
    pugi::xml_node item = doc.first_child();
    std::vector<pugi::xml_node> children(item.begin(), item.end());
    ASSERT_GT(children.size(), 3u) << text;
    for (pugi::xml_node c : children) // each moved to the front: the order reversed
        item.prepend_move(c);
    const auto r = xml_read_resource_record(item, true, RT_SIGNAL);
    ASSERT_TRUE(r);
    EXPECT_EQ(Written(*r), text);
}

TEST(ReaderOrder, TheFirstOfTwoChildrenOfOneNameCounts)
{
    // Wherever the second one stands (right where the reader looks next, or
    // far behind) and whatever was read before it.
    const char *cases[] = {
        "<item type=\"RT_SIGNAL\"><SoundChannels>7</SoundChannels><matrixInport>2</matrixInport>"
        "<SoundChannels>9</SoundChannels></item>",
        "<item type=\"RT_SIGNAL\"><matrixInport>2</matrixInport><SoundChannels>7</SoundChannels>"
        "<SoundChannels>9</SoundChannels></item>",
        "<item type=\"RT_SIGNAL\"><SoundChannels>7</SoundChannels><output>DVI</output><matrixInport>2</matrixInport>"
        "<full-screen>1</full-screen><SoundChannels>9</SoundChannels><matrixInport>4</matrixInport></item>",
        "<item type=\"RT_SIGNAL\"><matrixInport>2</matrixInport><output>DVI</output><matrixInport>4</matrixInport>"
        "<SoundChannels>7</SoundChannels><SoundChannels>9</SoundChannels></item>",
    };
    for (const char *xml : cases) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(xml));
        const auto r = xml_read_resource_record(doc.first_child(), true, RT_SIGNAL);
        const auto &s = dynamic_cast<const SIGNAL_RESOURCE &>(*r);
        EXPECT_EQ(s.SoundChannels, 7u) << xml;
        EXPECT_EQ(s.matrixInport, 2u) << xml;
    }
}

TEST(ReaderOrder, EveryReadFieldOfAPermutedDocumentIsTheFirstOfItsName)
{
    // Each field of the written record given twice, the copies holding other
    // values, the children rotated so that the reader's next child is now
    // one, now the other: the record reads back as written.
    const std::string text = Written(Filled());
    pugi::xml_document base;
    ASSERT_TRUE(base.load_string(text.c_str()));
    const std::size_t n = std::distance(base.first_child().begin(), base.first_child().end());
    for (std::size_t shift = 0; shift < n; ++shift) {
        pugi::xml_document doc;
        pugi::xml_node item = doc.append_copy(base.first_child());
        std::vector<pugi::xml_node> originals(item.begin(), item.end());
        for (pugi::xml_node c : originals) {
            pugi::xml_node copy = item.append_copy(c);
            if (pugi::xml_node t = copy.first_child(); t.type() == pugi::node_pcdata)
                t.set_value("999");
        }
        for (std::size_t i = 0; i < shift; ++i) // the first originals moved behind their copies
            item.append_move(originals[i]);
        const auto r = xml_read_resource_record(item, true, RT_SIGNAL);
        ASSERT_TRUE(r);
        // The copies now stand first for the moved fields: those read "999".
        pugi::xml_document expect;
        expect.load_string(text.c_str());
        pugi::xml_node e = expect.first_child();
        std::size_t i = 0;
        for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling(), ++i)
            if (i < shift)
                if (pugi::xml_node t = c.first_child(); t.type() == pugi::node_pcdata)
                    t.set_value("999");
        const auto want = xml_read_resource_record(e, true, RT_SIGNAL);
        EXPECT_EQ(Written(*r), Written(*want)) << "shift " << shift;
    }
}

} // namespace
