// Header coding and the cutting of byte streams into packets.
#include <QSV_Wire/Packet.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstring>
#include <cwctype>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

using namespace wire;

namespace {

struct Seen {
    std::uint32_t id;
    std::uint32_t code;
    std::u16string body;
};

std::vector<Seen> CutAll(StreamAssembler &a, const std::string &bytes, CutResult *last = nullptr)
{
    std::vector<Seen> seen;
    CutResult r = a.Feed(bytes.data(), bytes.size(), [&](const PacketView &p) {
        seen.push_back({p.header.requestId, p.header.code, p.BodyText()});
    });
    if (last)
        *last = r;
    return seen;
}

} // namespace

TEST(PacketHeader, EncodesNineLittleEndianWords)
{
    PACKET_HEADER h;
    h.marker = kPacketMarker;
    h.requestId = 0x01020304;
    h.code = 0x3001;
    h.bodyLength = 10;
    unsigned char b[36];
    h.Encode(b);
    const unsigned char want[36] = {0x77, 0x88, 0, 0, 4, 3, 2, 1, 0x01, 0x30, 0, 0, 0, 0, 0,  0, 0, 0,
                                    0,    0,    0, 0, 0, 0, 0, 0, 0,    0,    0, 0, 0, 0, 10, 0, 0, 0};
    EXPECT_EQ(0, memcmp(b, want, 36));
    PACKET_HEADER back = PACKET_HEADER::Decode(b);
    EXPECT_EQ(back.requestId, 0x01020304u);
    EXPECT_EQ(back.code, 0x3001u);
    EXPECT_EQ(back.bodyLength, 10u);
    EXPECT_EQ(ReadHeaderWord(b, 8), 10u);
}

TEST(PacketHeader, EncodePacketCountsBodyInBytesOfUtf16)
{
    // U+1F600 is a surrogate pair: two code units, four bytes.
    const std::u16string body = u"<a>\U0001F600</a>";
    const std::string p = EncodePacket(0, 7, 0x10101, body);
    ASSERT_EQ(p.size(), 36 + body.size() * 2);
    EXPECT_EQ(ReadHeaderWord(p.data(), 8), body.size() * 2);
    EXPECT_EQ(body.size(), 9u);
    EXPECT_EQ(p[36], '<'); // no byte-order mark
    EXPECT_EQ(p[37], '\0');
}

TEST(CutPackets, ManyPacketsInOneReadAreHandledInOrder)
{
    std::string stream = EncodePacket(0, 1, 0x10, u"<r>one</r>") + EncodePacket(0x8877, 0, kKeepAliveCode, u"") +
                         EncodePacket(0, 2, 0x11, u"") + EncodePacket(0, 3, 0x12, u"<r>three</r>");
    StreamAssembler a;
    CutResult r;
    auto seen = CutAll(a, stream, &r);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(r.consumed, stream.size());
    EXPECT_EQ(seen[0].body, u"<r>one</r>");
    EXPECT_EQ(seen[1].code, kKeepAliveCode);
    EXPECT_EQ(seen[2].id, 2u);
    EXPECT_TRUE(seen[2].body.empty());
    EXPECT_EQ(seen[3].body, u"<r>three</r>");
    EXPECT_EQ(a.Pending(), 0u);
}

TEST(CutPackets, SplitAtEveryByteBoundaryGivesTheSamePackets)
{
    const std::string stream = EncodePacket(0, 1, 0x10, u"<r>first</r>") + EncodePacket(0, 2, 0x11, u"") +
                               EncodePacket(0, 3, 0x12, u"<r>\U0001F600</r>");
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        StreamAssembler a;
        auto seen = CutAll(a, stream.substr(0, cut));
        auto more = CutAll(a, stream.substr(cut));
        seen.insert(seen.end(), more.begin(), more.end());
        ASSERT_EQ(seen.size(), 3u) << "split at " << cut;
        EXPECT_EQ(seen[0].body, u"<r>first</r>") << cut;
        EXPECT_EQ(seen[1].id, 2u) << cut;
        EXPECT_EQ(seen[2].body, u"<r>\U0001F600</r>") << cut;
        EXPECT_EQ(a.Pending(), 0u);
    }
    // And one byte at a time.
    StreamAssembler a;
    std::vector<Seen> all;
    for (char c : stream) {
        auto s = CutAll(a, std::string(1, c));
        all.insert(all.end(), s.begin(), s.end());
    }
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].id, 3u);
}

TEST(CutPackets, IncompleteInputConsumesNothing)
{
    const std::string p = EncodePacket(0, 1, 0x10, u"<r/>");
    int calls = 0;
    // 35 bytes: not even a header.
    CutResult r = CutPackets(p.data(), 35, kDefaultMaxBodyBytes, [&](const PacketView &) { ++calls; });
    EXPECT_EQ(r.consumed, 0u);
    // Header complete, body short by one byte.
    r = CutPackets(p.data(), p.size() - 1, kDefaultMaxBodyBytes, [&](const PacketView &) { ++calls; });
    EXPECT_EQ(r.consumed, 0u);
    EXPECT_EQ(r.status, CutStatus::Ok);
    EXPECT_EQ(calls, 0);
}

TEST(CutPackets, OddBodyLengthDropsTheLastByte)
{
    std::string p = EncodePacket(0, 1, 0x10, u"ab");
    p += 'x';
    WriteHeaderWord(p.data(), 8, 5);
    std::u16string body;
    CutResult r =
        CutPackets(p.data(), p.size(), kDefaultMaxBodyBytes, [&](const PacketView &v) { body = v.BodyText(); });
    EXPECT_EQ(r.consumed, p.size());
    EXPECT_EQ(body, u"ab");
}

// The body's units wherever the body lies: at an even address (copied as a
// block) and an odd one (unit by unit), into a new text and into one that
// already holds a longer text; a short body and one of several MiB.
TEST(PacketView, BodyTextIsTheUnitsAtAnEvenOrOddAddress)
{
    const std::u16string shortText = u"<r a=\"\u00e9\u4e2d\U0001F600\uffff\"/>";
    std::u16string longText;
    while (longText.size() < (std::size_t(5) << 20) / 2)
        longText += shortText;
    for (const std::u16string *text : std::initializer_list<const std::u16string *>{&shortText, &longText}) {
        const std::string packet = EncodePacket(0, 1, 0x10, *text);
        for (size_t shift : {0, 1, 2, 3}) {
            std::vector<std::uint8_t> block(shift + packet.size() + 1, 0xAB);
            std::memcpy(block.data() + shift, packet.data(), packet.size());
            PacketView v = PacketView::Of(block.data() + shift);
            ASSERT_EQ(v.bodyBytes, text->size() * 2) << shift;
            EXPECT_TRUE(v.BodyText() == *text) << shift;
            std::u16string reused(3 * text->size(), u'x');
            v.BodyTextInto(reused);
            EXPECT_TRUE(reused == *text) << shift;
            // A text too short for the body is replaced whole, not appended to.
            std::u16string shorter(text->size() / 2, u'y');
            v.BodyTextInto(shorter);
            EXPECT_TRUE(shorter == *text) << shift;
            // An odd last byte is left out at either address.
            v.bodyBytes += 1;
            EXPECT_TRUE(v.BodyText() == *text) << shift;
        }
    }
}

TEST(CutPackets, AbsurdBodyLengthIsAnErrorAndNothingIsBuffered)
{
    // A good packet, then a header that announces 4 GiB - 1 bytes.
    std::string stream = EncodePacket(0, 1, 0x10, u"<r/>");
    std::string bad = EncodePacket(0, 2, 0x10, u"");
    WriteHeaderWord(bad.data(), 8, 0xFFFFFFFF);
    stream += bad;
    StreamAssembler a;
    CutResult r;
    auto seen = CutAll(a, stream, &r);
    EXPECT_EQ(r.status, CutStatus::BodyTooLarge);
    EXPECT_EQ(r.badBodyLength, 0xFFFFFFFFu);
    ASSERT_EQ(seen.size(), 1u); // the packet before it was still handled
    EXPECT_EQ(r.consumed, 36u + 8u);
    EXPECT_EQ(a.Pending(), 0u); // nothing kept waiting for the announced body
}

TEST(CutPackets, LimitIsSettable)
{
    std::string p = EncodePacket(0, 1, 0x10, u"0123456789"); // 20 body bytes
    CutResult ok = CutPackets(p.data(), p.size(), 20, nullptr);
    EXPECT_EQ(ok.status, CutStatus::Ok);
    EXPECT_EQ(ok.consumed, p.size());
    CutResult bad = CutPackets(p.data(), 36, 19, nullptr); // refused on the header alone
    EXPECT_EQ(bad.status, CutStatus::BodyTooLarge);
    EXPECT_EQ(bad.consumed, 0u);
}

namespace {

// What a reply reader did before the text came ready for the parser: the
// UTF-16 text cut at its first NUL, parsed by pugixml's own conversion.
std::string ParsedFromUtf16(const std::u16string &text, bool &ok)
{
    std::u16string_view body(text);
    if (const auto nul = body.find(u'\0'); nul != std::u16string_view::npos)
        body = body.substr(0, nul);
    pugi::xml_document doc;
    ok = bool(doc.load_buffer(body.data(), body.size() * sizeof(char16_t), pugi::parse_default, pugi::encoding_utf16));
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

std::string ParsedFromUtf8(Utf8Text &text, bool &ok)
{
    pugi::xml_document doc;
    ok = bool(doc.load_buffer_inplace(text.data.get(), text.size + 1, pugi::parse_default, pugi::encoding_utf8));
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

bool BlankUnits(const std::u16string &text)
{
    for (char16_t c : text)
        if (c != 0 && !std::iswspace(wint_t(c)))
            return false;
    return true;
}

} // namespace

TEST(BodyUtf8, ParsesAsTheParsersOwnUtf16Conversion)
{
    struct Case {
        const char *name;
        std::u16string text;
        const char *utf8; // the expected text, null: not checked byte for byte
    };
    const Case cases[] = {
        {"ascii", u"<r a=\"1\">x</r>", "<r a=\"1\">x</r>"},
        {"two and three bytes", u"<r>\u00E9\u4E2D</r>", "<r>\xC3\xA9\xE4\xB8\xAD</r>"},
        {"surrogate pair", u"<r>\U0001F600</r>", "<r>\xF0\x9F\x98\x80</r>"},
        {"lone lead", std::u16string(u"<r>a") + char16_t(0xD83D) + u"b</r>", "<r>ab</r>"},
        {"lone trail", std::u16string(u"<r>a") + char16_t(0xDE00) + u"b</r>", "<r>ab</r>"},
        {"two leads then a trail", std::u16string(u"<r>") + char16_t(0xD83D) + char16_t(0xD83D) + char16_t(0xDE00) + u"</r>",
         "<r>\xF0\x9F\x98\x80</r>"},
        {"lead at the end", std::u16string(u"<r/>") + char16_t(0xD83D), "<r/>"},
        {"lead before a NUL", std::u16string(u"<r/>") + char16_t(0xD83D) + u'\0' + char16_t(0xDE00), "<r/>"},
        {"byte order mark", u"\uFEFF<r>x</r>", "\xEF\xBB\xBF<r>x</r>"},
        {"text after a NUL", std::u16string(u"<r>x</r>\0<q/>", 13), "<r>x</r>"},
        {"cut by a NUL", std::u16string(u"<r>x\0</r>", 9), "<r>x"},
        {"NUL first", std::u16string(u"\0<r/>", 5), ""},
        {"empty", u"", ""},
        {"spaces only", u" \t\r\n", " \t\r\n"},
        {"U+0080 and U+07FF, U+0800 and U+FFFF", u"<r>\u0080\u07FF\u0800\uFFFF</r>",
         "<r>\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF</r>"},
    };
    for (const Case &c : cases) {
        // The same text from a received packet's bytes and from UTF-16 text.
        const std::string packet = EncodePacket(0, 1, 0x10, c.text);
        PacketView view;
        view.body = reinterpret_cast<const std::uint8_t *>(packet.data()) + kHeaderSize;
        view.bodyBytes = std::uint32_t(packet.size() - kHeaderSize);
        Utf8Text both[] = {view.BodyUtf8(), Utf8FromUtf16(c.text)};
        for (Utf8Text &text : both) {
            EXPECT_EQ(std::string(text.data.get(), text.size), c.utf8) << c.name;
            EXPECT_EQ(text.data[text.size], '\0') << c.name;
            EXPECT_EQ(text.blank, BlankUnits(c.text)) << c.name;
            bool okOld = false, okNew = false;
            const std::string before = ParsedFromUtf16(c.text, okOld);
            EXPECT_EQ(ParsedFromUtf8(text, okNew), before) << c.name;
            EXPECT_EQ(okNew, okOld) << c.name;
        }
    }
}

// Long bodies, taken a block of ASCII units at a time: one unit that is not
// plain ASCII (or a NUL) at every place around and across the blocks, in
// text that starts blank or not, and text where such units come often.
TEST(BodyUtf8, LongTextIsTheSameWhereverItsOtherUnitsFall)
{
    struct Other {
        const char *name;
        std::u16string units;
        std::string utf8; // what the units become
        bool cuts;        // the text ends before them
    };
    const Other others[] = {
        {"two bytes", u"\u00E9", "\xC3\xA9", false},
        {"three bytes", u"\u4E2D", "\xE4\xB8\xAD", false},
        {"pair", u"\U0001F600", "\xF0\x9F\x98\x80", false},
        {"lone lead", std::u16string(1, char16_t(0xD83D)), "", false},
        {"lone trail", std::u16string(1, char16_t(0xDE00)), "", false},
        {"U+007F", u"\u007F", "\x7F", false},
        {"U+0080", u"\u0080", "\xC2\x80", false},
        {"NUL", std::u16string(1, u'\0'), "", true},
    };
    for (const char *start : {"<", " \t"})
        for (const Other &other : others)
            for (std::size_t at = 0; at <= 70; ++at) {
                std::u16string text;
                std::string utf8;
                for (const char *c = start; *c; ++c) {
                    text.push_back(char16_t(*c));
                    utf8.push_back(*c);
                }
                for (std::size_t k = 0; k < at; ++k) {
                    text.push_back(char16_t('a' + k % 26));
                    utf8.push_back(char('a' + k % 26));
                }
                text += other.units;
                if (!other.cuts)
                    utf8 += other.utf8;
                for (std::size_t k = 0; k < 40; ++k) {
                    text.push_back(u'x');
                    if (!other.cuts)
                        utf8.push_back('x');
                }
                const std::string packet = EncodePacket(0, 1, 0x10, text);
                PacketView view;
                view.body = reinterpret_cast<const std::uint8_t *>(packet.data()) + kHeaderSize;
                view.bodyBytes = std::uint32_t(packet.size() - kHeaderSize);
                Utf8Text both[] = {view.BodyUtf8(), Utf8FromUtf16(text)};
                for (Utf8Text &t : both) {
                    ASSERT_EQ(std::string(t.data.get(), t.size), utf8) << other.name << " at " << at;
                    ASSERT_EQ(t.data[t.size], '\0') << other.name << " at " << at;
                    ASSERT_FALSE(t.blank) << other.name << " at " << at;
                }
            }
    // Units that are not ASCII every few places, and a body all of them.
    for (std::size_t every : {1u, 2u, 3u, 15u, 16u, 17u}) {
        std::u16string text = u"<";
        std::string utf8 = "<";
        for (std::size_t k = 0; k < 200; ++k) {
            const bool wide = k % every == 0;
            text.push_back(wide ? u'\u4E2D' : u'b');
            utf8 += wide ? "\xE4\xB8\xAD" : "b";
        }
        const Utf8Text t = Utf8FromUtf16(text);
        EXPECT_EQ(std::string(t.data.get(), t.size), utf8) << "every " << every;
    }
}

// A body of several MiB is the same UTF-8 as the text's own conversion,
// into a new block and into one kept from a longer body (written into
// again, not replaced).
TEST(BodyUtf8, BodyOfSeveralMiBIsTheTextsUtf8)
{
    const std::u16string piece = u"<i n=\"\u00e9\u4e2d\U0001F600\"/>";
    const std::string pieceUtf8 = "<i n=\"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\"/>";
    std::u16string text;
    std::string utf8;
    while (text.size() < (std::size_t(6) << 20) / 2) {
        text += piece;
        utf8 += pieceUtf8;
    }
    Utf8Text kept = Utf8FromUtf16(text + text);
    for (size_t shift : {0, 1}) {
        const std::string packet = EncodePacket(0, 1, 0x10, text);
        std::vector<std::uint8_t> block(shift + packet.size(), 0);
        std::memcpy(block.data() + shift, packet.data(), packet.size());
        const PacketView view = PacketView::Of(block.data() + shift);
        const Utf8Text fresh = view.BodyUtf8();
        ASSERT_EQ(fresh.size, utf8.size()) << shift;
        EXPECT_EQ(std::string_view(fresh.data.get(), fresh.size), utf8) << shift;
        EXPECT_EQ(fresh.data[fresh.size], '\0') << shift;
        EXPECT_FALSE(fresh.blank) << shift;
        const char *before = kept.data.get();
        view.BodyUtf8Into(kept);
        EXPECT_EQ(kept.data.get(), before) << shift; // written into again
        EXPECT_EQ(std::string_view(kept.data.get(), kept.size), utf8) << shift;
    }
}

TEST(BodyUtf8, BlankCoversTheWholeBodyAndAnOddByteIsLeftOut)
{
    struct Case {
        const char *name;
        std::u16string text;
        bool blank;
    };
    const Case cases[] = {
        {"spaces, NUL, spaces", std::u16string(u"  \0  ", 5), true},
        {"spaces, NUL, text", std::u16string(u"  \0<r/>", 7), false},
        {"NULs only", std::u16string(3, u'\0'), true},
        {"a lone surrogate", std::u16string(1, char16_t(0xD800)), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Utf8FromUtf16(c.text).blank, c.blank) << c.name;
        EXPECT_EQ(BlankUnits(c.text), c.blank) << c.name;
    }
    std::string packet = EncodePacket(0, 1, 0x10, u"<r/>");
    packet.push_back('<'); // a body of 9 bytes: the odd one is not text
    PacketView view;
    view.body = reinterpret_cast<const std::uint8_t *>(packet.data()) + kHeaderSize;
    view.bodyBytes = 9;
    const Utf8Text text = view.BodyUtf8();
    EXPECT_EQ(std::string(text.data.get(), text.size), "<r/>");
}
