// Every request reader fed mangled inputs: truncated and corrupted bodies,
// wrong types, deep nesting and many items. Readers must neither crash nor
// hang; a body without an element reads as nothing, a cut body never reads
// more than the whole one, and a list never holds more entries than its
// element has items.
#include "CodecTestUtil.h"
#include "RequestReaders.h"

#include <QCL_CommonHelper/StringUtil.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>
#include <utility>
#include <vector>

namespace {

const wchar_t *const kSeeds[] = {
    L"<request version=\"1\"><record><item oid=\"W\" type=\"RT_SIGNAL\" handle=\"-1\" count=\"99999999999\">"
    L"<window><item handle=\"1\"><left>x</left></item></window><InterSignal type=\"RT_MODE\" detail=\"true\">"
    L"<list><item type=\"RT_MODE\"><window><item/></window></item></list></InterSignal>"
    L"<lsp><item x=\"-1\"/></lsp><cube><item/></cube><outport><item>0xFFFFFFFFF</item></outport>"
    L"<item oid=\"1\"><item/></item></item><device><item/></device><param><item/></param>"
    L"<Seat_Id_param><item>--</item></Seat_Id_param><list><item><splitScreenArea/></item></list></record></request>",
    L"<request><table name=\"x\" match=\"true\"><record><item oid=\"k\"><data><a><b><c/></b></a></data></item>"
    L"</record></table></request>",
};

// Every "<item" start tag of the text: no list can hold more entries.
size_t ItemTags(const std::wstring &text)
{
    size_t n = 0;
    for (size_t at = text.find(L"<item"); at != std::wstring::npos; at = text.find(L"<item", at + 1))
        ++n;
    return n;
}

// Whether the parser finds an element in the text at all (else the body
// reads as nothing and the handler answers its error).
bool HasElement(const std::wstring &text)
{
    const std::u16string utf16 = shared::WideToU16String(text);
    pugi::xml_document doc;
    doc.load_buffer(utf16.data(), utf16.size() * sizeof(char16_t), pugi::parse_default, pugi::encoding_utf16_le);
    return bool(doc.document_element());
}

std::string Listed(const svctest::ReaderAnswers &a)
{
    std::string s;
    for (const auto &[name, count] : a.entries)
        if (count)
            s += name + "=" + std::to_string(count) + " ";
    return s;
}

// What the readers answer for each whole seed: the readers named read the
// entries given, every other reader `others`.
struct SeedAnswer {
    const wchar_t *text;
    size_t others;
    std::vector<std::pair<std::string, size_t>> lists;
    const wchar_t *userDataTable;
};

TEST(MangledRequests, ReadersSurviveTruncationsAndCorruptions)
{
    const SeedAnswer seeds[] = {
        // One item in the record: one entry in every list read from it; the
        // seat request holds no workspace, the root no user-data table.
        {kSeeds[0], 1, {{"xml_read_seat_param_request", 0}, {"xml_read_user_data_table", 0}}, L""},
        // A user-data table of one item; the record's item is the table's.
        {kSeeds[1], 0, {{"xml_read_user_data_table", 1}}, L"x"},
    };
    for (const SeedAnswer &seed : seeds) {
        const std::wstring text(seed.text);
        const svctest::ReaderAnswers whole = svctest::ReadAll(text);
        ASSERT_TRUE(whole.loaded);
        ASSERT_EQ(whole.entries.size(), 60u) << "every reader ran";
        for (const auto &[name, count] : whole.entries) {
            size_t expected = seed.others;
            for (const auto &[n, c] : seed.lists)
                if (n == name)
                    expected = c;
            EXPECT_EQ(count, expected) << name << " of the whole seed; read: " << Listed(whole);
        }
        EXPECT_EQ(whole.userDataTable, seed.userDataTable);

        // A cut body reads a part of the whole one: never more entries in
        // any list; a body cut before its first element reads nothing.
        for (size_t cut = 0; cut <= text.size(); cut += 7) {
            const std::wstring part = text.substr(0, cut);
            const svctest::ReaderAnswers a = svctest::ReadAll(part);
            ASSERT_EQ(a.loaded, HasElement(part)) << "cut at " << cut;
            if (!a.loaded) {
                EXPECT_TRUE(a.entries.empty()) << "cut at " << cut;
                continue;
            }
            ASSERT_EQ(a.entries.size(), whole.entries.size());
            for (size_t k = 0; k < a.entries.size(); ++k)
                EXPECT_LE(a.entries[k].second, whole.entries[k].second)
                    << a.entries[k].first << " cut at " << cut << "; read: " << Listed(a);
        }

        // One character replaced: the body loads exactly when it still has an
        // element, and no list holds more entries than the body has items.
        for (size_t i = 0; i < text.size(); i += 5) {
            for (wchar_t c : {L'<', L'>', L'"', L'/', L'\0', L'\u4e2d'}) {
                std::wstring mangled = text;
                mangled[i] = c;
                const svctest::ReaderAnswers a = svctest::ReadAll(mangled);
                ASSERT_EQ(a.loaded, HasElement(mangled)) << "character " << i;
                if (!a.loaded) {
                    EXPECT_TRUE(a.entries.empty());
                    continue;
                }
                EXPECT_LE(a.Most(), ItemTags(mangled)) << "character " << i << "; read: " << Listed(a);
            }
        }
    }
    EXPECT_FALSE(svctest::ReadAll(L"").loaded);
    EXPECT_FALSE(svctest::ReadAll(L"just text").loaded);
}

TEST(MangledRequests, DeepNestingAndManyItemsStayBounded)
{
    std::wstring deep = L"<request><record>";
    for (int i = 0; i < 2000; ++i)
        deep += L"<item>";
    for (int i = 0; i < 2000; ++i)
        deep += L"</item>";
    deep += L"</record></request>";
    svctest::RunAllReaders(deep);

    std::wstring many = L"<request><record>";
    for (int i = 0; i < 20000; ++i)
        many += L"<junk/>";
    many += L"<item/></record></request>";
    // Twenty thousand stray children and one item: one entry, not 20001.
    EXPECT_EQ(svctest::RunAllReaders(many), 1u);
}

} // namespace
