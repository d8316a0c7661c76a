// The LED data codecs: value reading of the XML records, the lists, the
// document frames, the byte forms, and the one wall record that the library
// and the master read from the same document.
#include "LedBinary.h"
#include "LedXml.h"
#include "SdkText.h"

#include <led_interface.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>
#include <vector>

using namespace ledsdk;

namespace {

Node Doc(const std::wstring &text)
{
    Node n;
    LoadText(n, text);
    return n;
}

Bytes Hex(std::initializer_list<int> values)
{
    Bytes b;
    for (int v : values)
        b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

} // namespace

// ---------------------------------------------------------------- values

TEST(LedXmlValues, NumbersSaturateWrapAndKeepTheirValueWithoutText)
{
    struct Case {
        const wchar_t *text;
        std::uint16_t u16;
        std::uint32_t u32;
    } cases[] = {
        {L"65536", 0, 65536},          {L"-1", 0, 0},       {L" 0x1F", 31, 31},
        {L"70000", 4464, 70000},       {L"4294967296", 65535, 4294967295u},
    };
    for (const auto &c : cases) {
        Node n = Doc(std::wstring(L"<r><v>") + c.text + L"</v></r>");
        std::uint16_t u16 = 7;
        std::uint32_t u32 = 7;
        n.read_ushort(L"v", u16);
        n.read_uint(L"v", u32);
        EXPECT_EQ(u32, c.u32) << c.text;
        if (std::wstring(c.text) != L"4294967296") {
            EXPECT_EQ(u16, c.u16) << c.text;
        }
    }
    // An empty element leaves a number and empties a string.
    Node n = Doc(L"<r><v/><s/></r>");
    std::uint32_t number = 9;
    std::wstring text = L"old";
    n.read_uint(L"v", number);
    n.read_string(L"s", text);
    EXPECT_EQ(number, 9u);
    EXPECT_EQ(text, L"");
}

TEST(LedXmlValues, RecordFieldsReadByTheirOwnRules)
{
    Node n = Doc(L"<data><channel>65537</channel><x>-10</x><y>3</y><width>-10</width></data>");
    LED_SIGNAL_PROP signal;
    Read(n, signal);
    EXPECT_EQ(signal.channel, 1);
    LED_AREA area;
    area.width = 5;
    Read(n, area);
    EXPECT_EQ(area.x, -10);
    EXPECT_EQ(area.width, 0u);

    // A wall card under "recvcardId" (capital I) is not the wall's card identity.
    Node wall = Doc(L"<data><lstRecvcard><item><recvcardId><id>5</id></recvcardId></item>"
                    L"<item><recvcardid><id>18446744073709551616</id></recvcardid></item>"
                    L"<item><recvcardid><id>0x10</id></recvcardid></item></lstRecvcard></data>");
    LED_WALL_DESC w;
    Read(wall, w);
    ASSERT_EQ(w.recvcards.size(), 3u);
    EXPECT_EQ(w.recvcards.front().recvcardId, 0u);
    EXPECT_EQ(std::next(w.recvcards.begin())->recvcardId, 18446744073709551615ull);
    EXPECT_EQ(w.recvcards.back().recvcardId, 16u);
}

TEST(LedXmlValues, ListsCountEveryChildNodeAndAnEmptyListKeepsItsEntries)
{
    LED_OUTPUT_SIGNAL out;
    Node n = Doc(L"<data><lstSignalArea>note<item><inputChan>4</inputChan></item><item/></lstSignalArea></data>");
    Read(n, out);
    ASSERT_EQ(out.lstSignalArea.size(), 3u);
    EXPECT_EQ(out.lstSignalArea.front().inputChan, 4u);
    EXPECT_EQ(out.lstSignalArea.back(), LED_SIGNAL_AREA{});

    Node empty = Doc(L"<data><lstSignalArea/></data>");
    Read(empty, out);
    EXPECT_EQ(out.lstSignalArea.size(), 3u);

    // Test picture bytes: three items read into five bytes leave three.
    LED_TEST_PIC pic;
    pic.picData = {9, 9, 9, 9, 9};
    Node p = Doc(L"<data><picType>2</picType><picData><item>1</item><item>256</item><item>3</item></picData></data>");
    Read(p, pic);
    EXPECT_EQ(pic.picData, (std::vector<std::uint8_t>{1, 0, 3}));
}

TEST(LedXmlFrames, TheVersionRecordIsOneLineUnderVResource)
{
    LED_DEVICE_VERSION v{L"T", L"P", L"PA", L"F", L"S"};
    const std::wstring text = WriteDocument(L"data", [&](Node &n) { Write(n, v); });
    EXPECT_EQ(text, L"<VResource version=\"1\"><data><type>T</type><pcb>P</pcb><pcba>PA</pcba><fpga>F</fpga>"
                    L"<software>S</software></data></VResource>");
    EXPECT_EQ(text.find(L'\n'), std::wstring::npos);

    // The input frame reads "data" under any root.
    LED_NETWORK net;
    ReadDocument(L"<other><data><ip>1.2.3.4</ip></data></other>", [&](Node &n) { Read(n, net); });
    EXPECT_EQ(net.ip, L"1.2.3.4");
    // A broken document is read as far as it parsed, never a crash.
    ReadDocument(L"<VResource><data><ip>5.6.7.8</ip><mask>", [&](Node &n) { Read(n, net); });
    EXPECT_EQ(net.ip, L"5.6.7.8");
    ReadDocument(L"", [&](Node &n) { Read(n, net); });
    EXPECT_EQ(net.ip, L"");
}

// ---------------------------------------------------------------- byte forms

TEST(LedBinaryForms, TextFieldsArePaddedCutAndReadUpToTheirFirstZero)
{
    const std::wstring id30(30, L'A'), id45(45, L'B');
    const Bytes packed = LedPackText(id30, 40);
    ASSERT_EQ(packed.size(), 40u);
    EXPECT_EQ(Bytes(packed.end() - 10, packed.end()), Bytes(10, 0));
    std::wstring back;
    LedUnpackText(back, packed.data(), packed.data() + packed.size());
    EXPECT_EQ(back, id30); // no trailing NUL characters

    const Bytes cut = LedPackText(id45, 40);
    EXPECT_EQ(cut, Bytes(40, 'B'));

    // Readers leave target and cursor on a short body.
    std::uint32_t v = 7;
    const Bytes three{1, 2, 3};
    EXPECT_EQ(ReadUInt32(three.data(), three.data() + 3, v), three.data());
    EXPECT_EQ(v, 7u);
    std::wstring text = L"kept";
    EXPECT_EQ(ReadTextField(three.data(), three.data() + 3, 24, text), three.data());
    EXPECT_EQ(text, L"kept");
}

TEST(LedBinaryForms, RecordsAsTheDevicesCarryThem)
{
    // An output signal with one area carries it twice; with none, two zero areas.
    LED_OUTPUT_SIGNAL signal;
    signal.lstSignalArea.push_back({7, {1, 2, 3, 4}, {5, 6, 7, 8}});
    Bytes b;
    LedPackOutputSignal(b, signal);
    ASSERT_EQ(b.size(), 22u + 4u + 2 * 36u);
    EXPECT_EQ(Bytes(b.begin() + 26, b.begin() + 62), Bytes(b.begin() + 62, b.end()));
    b.clear();
    LedPackOutputSignal(b, LED_OUTPUT_SIGNAL{});
    EXPECT_EQ(Bytes(b.begin() + 26, b.end()), Bytes(72, 0));

    // Gamma reply of 4 + 12 + 2 bytes: three sets, no dots, the checksum.
    const Bytes gamma = Hex({1, 0, 0, 0, 1, 0xF0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x34, 0x12});
    LED_GAMMA g;
    LedUnpackGamma(g, gamma.data(), gamma.data() + gamma.size());
    ASSERT_EQ(g.lstparams.size(), 3u);
    EXPECT_EQ(g.lstparams.front().paraA, -16);
    EXPECT_TRUE(g.data.lstrgbDots.empty());
    EXPECT_EQ(g.data.checksum, 0x1234);

    // An output placement of one card with three channel connections is 44 bytes.
    LED_OUTPUT_LOC loc;
    LED_RECVCARD_CONN conn;
    conn.lstChanConn.resize(3);
    loc.lstRecvcardConn.push_back(conn);
    b.clear();
    LedPackOutputLoc(b, loc);
    EXPECT_EQ(b.size(), 44u);

    // A wall card is 148 bytes; a wall with one card 12 + 24 + 64 + 4 + 8 + 4 + 148.
    LED_WALL_DESC wall;
    wall.recvcards.emplace_back();
    b.clear();
    LedPackWall(b, wall);
    EXPECT_EQ(b.size(), 4u + 24 + 64 + 4 + 8 + 4 + 148);

    // A wall-card reply whose count says 5 with two cards gives two.
    LED_WALL_MFCARDS cards;
    cards.id = 3;
    cards.list = {{L"MF-1", L"10.0.0.7"}, {L"MF-2", L"10.0.0.8"}};
    b.clear();
    LedPackWallMfCards(b, cards);
    ASSERT_EQ(b.size(), 8u + 2 * 64u);
    b[4] = 5;
    LED_WALL_MFCARDS read;
    read.list.resize(7);
    LedUnpackWallMfCards(read, b.data(), b.data() + b.size());
    EXPECT_EQ(read.id, 3u);
    EXPECT_EQ(read.list, cards.list);
    b.clear();
    LedPackTimer(b, LED_TIMER{});
    EXPECT_EQ(b.size(), 36u);

    // A search record: kind, identities, the 8-byte value and the network texts.
    Bytes record;
    PutU32(record, 1);
    PutText(record, L"S-1", 40);
    PutU64(record, 0x1122334455667788ull);
    PutText(record, L"", 40);
    PutText(record, L"mac", 24);
    PutText(record, L"10.0.0.2", 24);
    LED_SEARCH_DEVICE found;
    LedUnpackSearchResult(found, record.data(), record.data() + record.size());
    EXPECT_EQ(found.type, 1);
    EXPECT_EQ(found.senderId, L"S-1");
    EXPECT_EQ(found.recvcardId, 0x1122334455667788ull);
    EXPECT_EQ(found.ip, L"10.0.0.2");
    EXPECT_EQ(found.mask, L""); // cut off: left as it was
}

// ---------------------------------------------------------------- the boundary record

TEST(LedWallRecord, TheLibraryAndTheMasterReadOneWallDocumentAlike)
{
    // Written by hand from the wall layout: nested identities, the card's
    // position, main and backup sender links.
    const std::wstring doc =
        L"<VResource version=\"1\"><data><number>12</number><name>hall</name>"
        L"<mfcard><mfcardid><id>MF-1</id></mfcardid><ip>10.0.0.9</ip></mfcard>"
        L"<scale><row>2</row><col>3</col></scale><resol><width>3840</width><height>2160</height></resol>"
        L"<lstRecvcard><item><recvcardid><id>8589934593</id></recvcardid><location><row>1</row><col>2</col>"
        L"</location><mainSender><senderId><id>S-MAIN</id></senderId><ip>10.0.0.2</ip>"
        L"<commChannel>1</commChannel></mainSender><backupSender><senderId><id>S-BACK</id></senderId>"
        L"<ip>10.0.0.3</ip><commChannel>0</commChannel></backupSender></item></lstRecvcard></data></VResource>";
    LED_WALL_DESC library;
    ReadDocument(doc, [&](Node &n) { Read(n, library); });

    std::string utf8(doc.begin(), doc.end());
    pugi::xml_document parsed;
    ASSERT_TRUE(parsed.load_string(utf8.c_str()));
    LED_WALL_DESC master;
    qsv::ReadLedWall(parsed.child("VResource").child("data"), master);

    EXPECT_EQ(library, master);
    EXPECT_EQ(library.mfcardId, L"MF-1");
    ASSERT_EQ(library.recvcards.size(), 1u);
    EXPECT_EQ(library.recvcards.front().mainSender.senderId, L"S-MAIN");
    EXPECT_EQ(library.recvcards.front().backupSender.ip, L"10.0.0.3");

    // And what the library writes reads back equal.
    const std::wstring written = WriteDocument(L"data", [&](Node &n) { Write(n, library); });
    LED_WALL_DESC again;
    ReadDocument(written, [&](Node &n) { Read(n, again); });
    EXPECT_EQ(again, library);
}

TEST(LedText, SplittingAndValueSets)
{
    std::vector<std::wstring> pieces{L"kept"};
    EXPECT_EQ(SplitByDelimiters(L",a,,b,", L",", pieces), 3u);
    EXPECT_EQ(pieces, (std::vector<std::wstring>{L"kept", L"a", L"b"}));
    EXPECT_EQ(SplitByDelimiters(L"", L",", pieces), 3u);

    Node n = Doc(L"<r><set><item value=\"2\"/><item value=\"1\"/><item value=\"2\"/></set><none/></r>");
    std::set<std::wstring> values;
    Node set = n.child(L"set");
    ReadItemValueSet(set, values);
    EXPECT_EQ(values, (std::set<std::wstring>{L"1", L"2"}));
    Node none = n.child(L"none");
    ReadItemValueSet(none, values);
    EXPECT_EQ(values.size(), 2u);
    EXPECT_EQ(GetDateTimeText().size(), 19u);
}
