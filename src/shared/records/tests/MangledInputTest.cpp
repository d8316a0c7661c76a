// The reader survives mangled input: truncations, byte flips and spliced
// fragments of documents of every type either fail to parse with an error
// that says why and read nothing, or read into records, never more than the
// text has items (run under the sanitizer build too).
#include "TestRecords.h"

#include <QSV_ResourceRecords/Redundancy.h>

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <random>

using namespace rrtest;

namespace {

// What the reader answered for one document: the parser's error, or the
// records it read.
struct Answer {
    bool parsed = false;
    std::string error;
    int listType = 0;
    size_t entries = 0;       // of the typed list
    size_t detailed = 0;      // read again in the detailed form
    size_t brief = 0;         // read again in the brief form
    size_t wallRecords = 0;   // wall window records of the "record" element
};

// The same steps as the fuzz entry in fuzz/ResourceXmlFuzz.cpp.
Answer ReadAnything(const std::string &bytes)
{
    Answer a;
    pugi::xml_document doc;
    a.parsed = ParseResourceDocument(doc, bytes.data(), bytes.size(), &a.error);
    if (!a.parsed)
        return a;
    pugi::xml_node root = doc.document_element();
    TYPED_RESOURCE_LIST list;
    xml_read_tresource_list(root, list);
    a.listType = list.type;
    a.entries = list.entries.size();
    for (const auto &e : list.entries)
        EXPECT_TRUE(e);
    for (bool detail : {true, false}) {
        TVK_RESOURCE_LIST entries;
        xml_read_resource(root, detail, list.type, &entries);
        (detail ? a.detailed : a.brief) = entries.size();
        pugi::xml_document out;
        xml_write_resource(out.append_child("r"), detail, list.type, &entries);
    }
    WALL_WND_CREATE_LIST records;
    xml_read_wall_wnd_create_list(root.child("record"), records);
    a.wallRecords = records.size();
    return a;
}

size_t Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A document the parser refused: an error that says why, and nothing read.
void ExpectRefused(const Answer &a, const std::string &what)
{
    EXPECT_FALSE(a.parsed) << what;
    EXPECT_FALSE(a.error.empty()) << what;
    EXPECT_EQ(a.entries + a.detailed + a.brief + a.wallRecords, 0u) << what;
}

} // namespace

TEST(MangledInput, ReaderNeverCrashes)
{
    std::set<int> types;
    EnumResourceType(types);
    std::mt19937 random(12345); // fixed seed: the same cases every run
    for (int type : types) {
        SCOPED_TRACE("type " + std::to_string(type));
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

        // The whole document: its one record, in both forms.
        const Answer all = ReadAnything(whole);
        ASSERT_TRUE(all.parsed) << all.error;
        EXPECT_EQ(all.listType, type);
        EXPECT_EQ(all.entries, 1u);
        EXPECT_EQ(all.detailed, 1u);
        EXPECT_EQ(all.brief, 1u);

        // Every cut leaves the root open: the parser's error, nothing read.
        for (size_t cut = 0; cut < whole.size(); cut += 37)
            ExpectRefused(ReadAnything(whole.substr(0, cut)), "cut at " + std::to_string(cut));
        // Flipped bytes: an error, or no more records than the text has items.
        for (int i = 0; i < 40; ++i) {
            std::string flipped = whole;
            for (int k = 0; k < 4; ++k)
                flipped[random() % flipped.size()] = static_cast<char>(random() % 256);
            const Answer a = ReadAnything(flipped);
            if (!a.parsed) {
                ExpectRefused(a, "flipped " + std::to_string(i));
                continue;
            }
            const size_t items = Count(flipped, "<item");
            EXPECT_LE(a.entries, items) << "flipped " << i;
            EXPECT_LE(a.detailed, items) << "flipped " << i;
            EXPECT_LE(a.brief, items) << "flipped " << i;
        }
        // Elements moved into the wrong places still form a document, read
        // like any other; spliced after the root's end they make a second
        // root, which is refused.
        std::string spliced = whole;
        const size_t at = random() % spliced.size();
        const size_t gt = spliced.find('>', at);
        const size_t into = gt == std::string::npos ? spliced.size() : gt + 1;
        spliced.insert(into, "<item><item/><list><item type=\"RT_WALL\"/></list></item>");
        // A '>' inside an attribute's value (written as it is) puts the
        // fragment into the value: the parser's error.
        const Answer a = ReadAnything(spliced);
        if (into == whole.size()) {
            ExpectRefused(a, "spliced after the root");
            EXPECT_EQ(a.error, "more than one root element");
        } else if (!a.parsed) {
            ExpectRefused(a, "spliced into an attribute");
        } else {
            EXPECT_EQ(a.listType, type);
            EXPECT_LE(a.entries, Count(spliced, "<item"));
        }
    }
    // UTF-16 with a byte-order mark: a root of no type, no records.
    const Answer utf16 = ReadAnything(std::string("\xFF\xFE<\0r\0/\0>\0", 10));
    ASSERT_TRUE(utf16.parsed) << utf16.error;
    EXPECT_EQ(utf16.entries + utf16.detailed + utf16.brief + utf16.wallRecords, 0u);
    ExpectRefused(ReadAnything(std::string(100000, '<')), "a run of '<'");
    ExpectRefused(ReadAnything(std::string()), "nothing");
}
