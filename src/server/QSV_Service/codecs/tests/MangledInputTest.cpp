// Every request reader fed mangled inputs: truncated and corrupted bodies,
// wrong types, deep nesting and many items. Readers must neither crash nor
// hang, and a list never holds more entries than its element has items.
#include "CodecTestUtil.h"
#include "RequestReaders.h"

#include <gtest/gtest.h>

#include <string>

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

TEST(MangledRequests, ReadersSurviveTruncationsAndCorruptions)
{
    for (const wchar_t *seed : kSeeds) {
        const std::wstring text(seed);
        for (size_t cut = 0; cut <= text.size(); cut += 7)
            svctest::RunAllReaders(text.substr(0, cut));
        for (size_t i = 0; i < text.size(); i += 5) {
            for (wchar_t c : {L'<', L'>', L'"', L'/', L'\0', L'\u4e2d'}) {
                std::wstring mangled = text;
                mangled[i] = c;
                svctest::RunAllReaders(mangled);
            }
        }
    }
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
