// The frame buffer: growth, failure, packet building.
#include <QSV_Wire/StreamBuffer.h>
#include <QSV_Wire/XmlProtocolNode.h>

#include <gtest/gtest.h>

using namespace wire;

namespace {
struct Ref {
    CTVKStreamBuffer *b = new CTVKStreamBuffer;
    ~Ref() { b->Release(); }
};
} // namespace

TEST(StreamBuffer, GrowsWithHeadroomAndReturnsWhereBytesLie)
{
    Ref r;
    EXPECT_EQ(r.b->GetBuffer(), nullptr);
    EXPECT_EQ(r.b->Append("", 0), nullptr); // nothing ever appended: null, not a failure
    EXPECT_FALSE(r.b->Failed());
    std::uint8_t *at = r.b->Append("abcd", 4);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(r.b->Capacity(), 4u + 4096u);
    std::uint8_t *next = r.b->Append("ef", 2);
    EXPECT_EQ(next, at + 4); // room left: no move
    EXPECT_EQ(r.b->GetBufferSize(), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(r.b->GetBuffer()), 6), "abcdef");
    std::string big(5000, 'x');
    ASSERT_NE(r.b->Append(big.data(), std::uint32_t(big.size())), nullptr);
    EXPECT_EQ(r.b->Capacity(), 6u + 5000u + 4096u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(r.b->GetBuffer()), 6), "abcdef"); // old bytes moved along
}

TEST(StreamBuffer, ManySmallAppendsGrowGeometricallyUpToTheLimit)
{
    Ref r;
    r.b->SetSizeLimit(1 << 20);
    std::string piece(100, 'y');
    int moves = 0;
    std::uint8_t *last = nullptr;
    for (int i = 0; i < 20000 && !r.b->Failed(); ++i) {
        if (r.b->GetBuffer() != last && last)
            ++moves;
        last = r.b->GetBuffer();
        if (!r.b->Append(piece.data(), std::uint32_t(piece.size())))
            break;
    }
    // 1 MiB reached from 4 KiB by doubling: a handful of moves, not hundreds.
    EXPECT_LE(moves, 12);
    EXPECT_LE(r.b->Capacity(), 1u << 20); // never beyond the limit
    EXPECT_GE(r.b->GetBufferSize(), (1u << 20) - 4096u - 100u);
    EXPECT_TRUE(r.b->Failed()); // the append that no longer fits fails
}

TEST(StreamBuffer, AFailedGrowthRefusesEveryLaterAppend)
{
    Ref r;
    r.b->SetSizeLimit(100);
    ASSERT_EQ(r.b->Append("abc", 3), nullptr); // 3 + 4096 > 100
    EXPECT_TRUE(r.b->Failed());
    r.b->SetSizeLimit(1 << 20);
    EXPECT_EQ(r.b->Append("a", 1), nullptr);
    EXPECT_EQ(r.b->Append("", 0), nullptr);
    EXPECT_FALSE(r.b->FinishPacket());
}

TEST(StreamBuffer, AReservedTextIsCopiedInWithoutMovingAndATruncatedPartIsTakenBack)
{
    Ref r;
    ASSERT_NE(r.b->Append("hd", 2), nullptr);
    const std::u16string text(3000, u'\u00e9');
    ASSERT_TRUE(r.b->Reserve(text.size() * 2));
    std::uint8_t *block = r.b->GetBuffer();
    EXPECT_EQ(r.b->Capacity(), 2u + 6000u + 4096u); // what was asked, not a doubling
    ASSERT_TRUE(r.b->AppendUtf16(text));
    EXPECT_EQ(r.b->GetBuffer(), block); // no growth while writing
    ASSERT_EQ(r.b->GetBufferSize(), 6002u);
    EXPECT_EQ(r.b->GetBuffer()[2], 0xE9); // little-endian on the wire
    EXPECT_EQ(r.b->GetBuffer()[3], 0x00);

    // A part that passed the limit is taken back whole; the bytes before stay.
    r.b->SetSizeLimit(r.b->Capacity() + 100);
    EXPECT_FALSE(r.b->Reserve(6000)); // refused, and not a failure by itself
    EXPECT_FALSE(r.b->Failed());
    EXPECT_FALSE(r.b->AppendUtf16(std::u16string(3000, u'x')));
    EXPECT_TRUE(r.b->Failed());
    r.b->Truncate(2);
    EXPECT_FALSE(r.b->Failed());
    r.b->SetSizeLimit(1 << 20);
    ASSERT_TRUE(r.b->AppendUtf16(u"ok"));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(r.b->GetBuffer()), r.b->GetBufferSize()), std::string("hdo\0k\0", 6));
}

TEST(StreamBuffer, ReferenceCountFreesAtZero)
{
    auto *b = new CTVKStreamBuffer;
    b->AddRef();
    EXPECT_EQ(b->Release(), 1);
    EXPECT_EQ(b->Release(), 0); // freed; ASan would catch a double free or leak
}

TEST(StreamBuffer, BuildsAFramedXmlPacketWithoutBomOrDeclaration)
{
    Ref r;
    ASSERT_TRUE(r.b->AppendHeader(kPacketMarker, 42, 0x3001));
    xmlprotocol_node root;
    root.create_root(L"request");
    root.child(L"record").write_string(L"name", L"W\U00020000"); // CJK ext. B: surrogate pair on the wire
    ASSERT_TRUE(root.save_to_packet(*r.b));
    ASSERT_TRUE(r.b->FinishPacket());

    const std::u16string want = u"<request version=\"1\"><record><name>W\U00020000</name></record></request>";
    const auto *p = r.b->GetBuffer();
    ASSERT_EQ(r.b->GetBufferSize(), 36 + want.size() * 2);
    PACKET_HEADER h = PACKET_HEADER::Decode(p);
    EXPECT_EQ(h.marker, kPacketMarker);
    EXPECT_EQ(h.requestId, 42u);
    EXPECT_EQ(h.code, 0x3001u);
    EXPECT_EQ(h.bodyLength, want.size() * 2);
    std::u16string body(want.size(), u'\0');
    for (std::size_t i = 0; i < body.size(); ++i)
        body[i] = char16_t(p[36 + 2 * i] | (p[37 + 2 * i] << 8));
    EXPECT_EQ(body, want);
    // The pair is D840 DC00.
    EXPECT_NE(body.find(u"\xD840\xDC00"), std::u16string::npos);
}
