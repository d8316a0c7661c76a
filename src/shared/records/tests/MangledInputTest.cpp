// The reader survives mangled input: truncations, byte flips and spliced
// fragments of documents of every type either fail to parse with an error or
// read into records without a crash (run under the sanitizer build too).
#include "TestRecords.h"

#include <QSV_ResourceRecords/Redundancy.h>

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <random>

using namespace rrtest;

namespace {

// The same steps as the fuzz entry in fuzz/ResourceXmlFuzz.cpp.
void ReadAnything(const std::string &bytes)
{
    pugi::xml_document doc;
    if (!ParseResourceDocument(doc, bytes.data(), bytes.size()))
        return;
    pugi::xml_node root = doc.document_element();
    TYPED_RESOURCE_LIST list;
    xml_read_tresource_list(root, list);
    for (const auto &e : list.entries)
        ASSERT_TRUE(e);
    for (bool detail : {true, false}) {
        TVK_RESOURCE_LIST entries;
        xml_read_resource(root, detail, list.type, &entries);
        pugi::xml_document out;
        xml_write_resource(out.append_child("r"), detail, list.type, &entries);
    }
    WALL_WND_CREATE_LIST records;
    xml_read_wall_wnd_create_list(root.child("record"), records);
}

} // namespace

TEST(MangledInput, ReaderNeverCrashes)
{
    std::set<int> types;
    EnumResourceType(types);
    std::mt19937 random(12345); // fixed seed: the same cases every run
    for (int type : types) {
        TVK_RESOURCE_PTR r = CreateResourceRecord(type, true);
        Populate(*r);
        r->type = type;
        TYPED_RESOURCE_LIST list;
        list.type = type;
        list.detail = true;
        list.entries = {r};
        pugi::xml_document doc;
        xml_write_tresource_list(CreateRootElement(doc, "response"), list);
        const std::string whole = SaveToUtf8(doc);

        for (size_t cut = 0; cut < whole.size(); cut += 37)
            ReadAnything(whole.substr(0, cut));
        for (int i = 0; i < 40; ++i) {
            std::string flipped = whole;
            for (int k = 0; k < 4; ++k)
                flipped[random() % flipped.size()] = static_cast<char>(random() % 256);
            ReadAnything(flipped);
        }
        // Elements moved into the wrong places still form a document.
        std::string spliced = whole;
        size_t at = random() % spliced.size();
        spliced.insert(spliced.find('>', at) == std::string::npos ? spliced.size() : spliced.find('>', at) + 1,
                       "<item><item/><list><item type=\"RT_WALL\"/></list></item>");
        ReadAnything(spliced);
    }
    ReadAnything(std::string("\xFF\xFE<\0r\0/\0>\0", 10)); // UTF-16 with a byte-order mark
    ReadAnything(std::string(100000, '<'));
}
