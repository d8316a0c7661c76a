// The description-file codec against description files written for the test:
// golden blocks in both byte orders, round trips, truncated and malformed
// input, the "$" file rule, the signal-type fallback and the XML view.
#include <QSV_CommonHelper/XMLDescribleFile.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The "define" window's data list sets the block layout, in that order: num at 0 to 3, neg at 4
// and 5, std at 6, name at 7 to 14, id at 15 to 30 and secret at 31, 32 bytes in all. Record 6 is
// absent from the element list, and the second record with index 1 must not replace the first.
std::string description(int signalType, bool little)
{
    return R"(<?xml version="1.0" encoding="utf-8"?>
<result>
  <signal_type>)" +
           std::to_string(signalType) + R"(</signal_type>
  <record><paramIndex>1</paramIndex><paramCharNum>4</paramCharNum><paramType>1</paramType><paramName>num</paramName><paramDefaultValue>7</paramDefaultValue><paramUIType>1</paramUIType></record>
  <record><paramIndex>2</paramIndex><paramCharNum>2</paramCharNum><paramType>1</paramType><paramName>neg</paramName></record>
  <record><paramIndex>3</paramIndex><paramCharNum>1</paramCharNum><paramType>2</paramType><paramName>std</paramName><paramItemArray>0=PAL,1=NTSC</paramItemArray><paramUIType>4</paramUIType><paramMinValue>0</paramMinValue></record>
  <record><paramIndex>4</paramIndex><paramCharNum>8</paramCharNum><paramType>0</paramType><paramName>name</paramName><paramCharsetName>UTF-8</paramCharsetName><paramStringValue>dflt</paramStringValue></record>
  <record><paramIndex>5</paramIndex><paramCharNum>16</paramCharNum><paramType>3</paramType><paramName>id</paramName></record>
  <record><paramIndex>6</paramIndex><paramCharNum>1</paramCharNum><paramType>1</paramType><paramName>secret</paramName><paramUIType>1</paramUIType><paramNumValue>3</paramNumValue></record>
  <record><paramIndex>1</paramIndex><paramCharNum>9</paramCharNum><paramType>0</paramType><paramName>ignored</paramName></record>
  <dialog>
    <window win_type="define" title="Main"><element>1,2,3,4,5</element><data>1,2,3,4,5,6</data><islittleendian>)" +
           (little ? "true" : "false") + R"(</islittleendian></window>
    <window win_type="bogus"><element>1</element><data>1</data><islittleendian>true</islittleendian></window>
    <window win_type="DVP" title="Dvp"><element>2,3</element><data>3,2</data><islittleendian>true</islittleendian></window>
  </dialog>
</result>)";
}

const char *kUuid = "00112233-4455-6677-8899-aabbccddeeff";

// Each test gets its own folder, but the codec is one shared instance whose cache and folder
// setting outlive a test. The cache is therefore cleared on both sides, or descriptions from a
// deleted folder could serve the next test.
class DescCodec : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("qsv-desc-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "Little.xml") << description(7, true);
        std::ofstream(dir / "Big.xml") << description(8, false);
        codec().ClearCache();
        codec().SetDescriptionFolder(dir.wstring() + L"/");
    }
    void TearDown() override
    {
        codec().ClearCache();
        fs::remove_all(dir);
    }
    static CXMLDescribleFile &codec() { return CXMLDescribleFile::GetInstance(); }
    ParamMap values() const
    {
        // The values exercise different conversions: hex text, a negative number, an item name in
        // place of its number, a text two characters too long for its 8 bytes, and a UUID.
        return {{L"num", L"0x1F"},
                {L"neg", L"-1"},
                {L"std", L"NTSC"},
                {L"name", L"abcdefghij"},
                {L"id", std::wstring(kUuid, kUuid + 36)},
                {L"secret", L"5"}};
    }
    fs::path dir;
};

} // namespace

TEST_F(DescCodec, GoldenBlocksInBothByteOrders)
{
    std::vector<unsigned char> little{0xAA};
    ASSERT_EQ(codec().EncodeParams(L"Little", values(), little), 0);
    // num 0x1F takes four bytes, low byte first; -1 in two bytes is FF FF; NTSC is stored as its
    // item number 1. In the UUID the first three groups are byte-swapped and the last eight bytes
    // keep their order.
    const std::vector<unsigned char> expectedLittle = {
        0xAA, 0x1F, 0,    0,    0,    0xFF, 0xFF, 0x01, 'a',  'b',  'c',  'd',  'e',  'f',  'g',  'h', 0x33,
        0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x05};
    EXPECT_EQ(little, expectedLittle); // appended to what the block held

    std::vector<unsigned char> big;
    ASSERT_EQ(codec().EncodeParams(L"$Big", values(), big), 0); // "$Big" reads Big.xml
    ASSERT_EQ(big.size(), 32u);
    EXPECT_EQ(std::vector<unsigned char>(big.begin(), big.begin() + 4), (std::vector<unsigned char>{0, 0, 0, 0x1F}));

    for (auto *model : {L"Little", L"Big"}) {
        std::vector<unsigned char> block;
        codec().EncodeParams(model, values(), block);
        // DecodeParams wants a signal_type entry, but the value 0 matches neither file: the model
        // name alone finds the description here.
        ParamMap decoded{{L"signal_type", L"0"}, {L"secret", L"kept"}};
        ASSERT_EQ(codec().DecodeParams(model, block, decoded), 0);
        EXPECT_EQ(decoded[L"num"], L"31");
        EXPECT_EQ(decoded[L"neg"], L"65535"); // an unsigned 2-byte field
        // The number comes back, not the item name, so a decoded map need not equal the encoded
        // one.
        EXPECT_EQ(decoded[L"std"], L"1");
        EXPECT_EQ(decoded[L"name"], L"abcdefgh"); // cut to the field
        EXPECT_EQ(decoded[L"id"], std::wstring(kUuid, kUuid + 36));
        EXPECT_EQ(decoded[L"secret"], L"kept"); // existing entries keep their values
        EXPECT_EQ(decoded[L"signal_type"], L"0");
    }
}

TEST_F(DescCodec, DefaultsEmptyValuesAndOptions)
{
    std::vector<unsigned char> block;
    ASSERT_EQ(codec().EncodeParams(L"Little", {{L"num", L""}, {L"std", L"1"}, {L"name", L"abc"}}, block), 0);
    ASSERT_EQ(block.size(), 32u);
    EXPECT_EQ(block[0], 0); // present but empty: zeros, not the default
    EXPECT_EQ(block[6], 1);
    EXPECT_EQ(std::string(block.begin() + 7, block.begin() + 15), std::string("abc\0\0\0\0\0", 8));
    block.clear();
    codec().EncodeParams(L"Little", {}, block);
    EXPECT_EQ(block[0], 7); // missing: the default
    // Without a signal_type there is nothing to fall back on, so a missing file is an error, like
    // an empty model name.
    EXPECT_EQ(codec().EncodeParams(L"", {}, block), 5);
    EXPECT_EQ(codec().EncodeParams(L"Missing", {}, block), 5);
}

TEST_F(DescCodec, TruncatedBlocksStopWithAnError)
{
    std::vector<unsigned char> block;
    codec().EncodeParams(L"Little", values(), block);
    // The cuts fall inside num, exactly after neg, inside name, inside id and just before secret.
    // A cut on a field boundary has to be reported as well.
    for (std::size_t cut : {std::size_t(1), std::size_t(6), std::size_t(10), std::size_t(20), block.size() - 1}) {
        std::vector<unsigned char> part(block.begin(), block.begin() + cut);
        ParamMap decoded{{L"signal_type", L"7"}};
        EXPECT_EQ(codec().DecodeParams(L"Little", part, decoded), kDescBlockTruncated) << cut;
        EXPECT_FALSE(decoded.count(L"secret")) << cut; // nothing read from a shifted offset
    }
    std::vector<unsigned char> part(block.begin(), block.begin() + 6); // two bytes into "neg"... and beyond
    ParamMap decoded{{L"signal_type", L"7"}};
    // Fields read before the shortage stay in the map: the six bytes hold num and neg whole, and
    // std is the first one missing.
    codec().DecodeParams(L"Little", part, decoded);
    EXPECT_EQ(decoded[L"num"], L"31");
    EXPECT_FALSE(decoded.count(L"std"));

    ParamMap noType;
    // The signal type is required even though Little.xml exists. The free function below answers
    // an empty block or model with -1 instead of 5.
    EXPECT_EQ(codec().DecodeParams(L"Little", block, noType), 5);
    EXPECT_EQ(DeocodeResourceByXMLDescFile(L"Little", {}, noType), -1);
    EXPECT_EQ(DeocodeResourceByXMLDescFile(L"", block, noType), -1);
}

TEST_F(DescCodec, MalformedDescriptionsGiveErrors)
{
    std::ofstream(dir / "Broken.xml") << "<result><record><paramIndex>1</paramIndex>";
    std::vector<unsigned char> block;
    EXPECT_EQ(codec().EncodeParams(L"Broken", {}, block), 5);
    // No description has this signal type, so the fallback cannot step in and hide the unreadable
    // file.
    ParamMap m{{L"signal_type", L"424242"}};
    EXPECT_EQ(codec().DecodeParams(L"Broken", {1, 2, 3}, m), 5);
    std::wstring xml = L"unchanged";
    EXPECT_EQ(codec().DecodeParamsXML(L"Broken", {1, 2, 3}, xml), 5);
    EXPECT_EQ(xml, L"unchanged");
}

TEST_F(DescCodec, SignalTypeFallbackCachesUnderTheFileActuallyRead)
{
    // No file for this model: the description with signal type 8 serves it.
    std::vector<unsigned char> block;
    EXPECT_EQ(codec().EncodeParams(L"Unknown", {{L"signal_type", L"8"}, {L"num", L"1"}}, block), 0);
    EXPECT_EQ(block.size(), 32u);
    EXPECT_EQ(block[3], 1); // big-endian: Big.xml was used
    // The fallback never applies to the XML view.
    std::wstring xml;
    EXPECT_EQ(codec().DecodeParamsXML(L"Unknown", block, xml), 5);
    // Asking for Little with a wrong type caches Little under its own type 7, not 99.
    ParamMap m{{L"signal_type", L"99"}};
    codec().EncodeParams(L"Little", m, block);
    // EncodeParams appends, so the block is emptied to let the size check below see a single
    // block.
    block.clear();
    // Other has no file of its own, so its signal type decides: 99 finds nothing, 7 finds
    // Little.xml.
    EXPECT_EQ(codec().EncodeParams(L"Other", {{L"signal_type", L"99"}}, block), 5);
    block.clear();
    EXPECT_EQ(codec().EncodeParams(L"Other", {{L"signal_type", L"7"}}, block), 0);
    EXPECT_EQ(block.size(), 32u);
}

TEST_F(DescCodec, EveryWindowIsKeptByItsType)
{
    CXMLDescribleFile::Description d;
    ASSERT_EQ(codec().LoadDescribleFile(8, (dir / "Big.xml").wstring(), d), 0);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->windows.count(L"DVP"), 1u);
    const auto &dvp = d->windows.at(L"DVP");
    EXPECT_EQ(dvp.title, L"Dvp");
    EXPECT_EQ(dvp.data, (std::vector<std::uint32_t>{3, 2}));
    EXPECT_TRUE(dvp.littleEndian);
    // Even a made-up type is kept under its name, so window types are not checked against a list
    // on loading.
    EXPECT_EQ(d->windows.count(L"bogus"), 1u);
    // The define window stays where the codec finds it, and the other types
    // change nothing of its layout.
    EXPECT_EQ(d->defineWindow.title, L"Main");
    EXPECT_EQ(d->defineWindow.data.size(), 6u);
    EXPECT_FALSE(d->defineWindow.littleEndian);
    EXPECT_EQ(d->windows.at(L"define").data, d->defineWindow.data);
}

TEST_F(DescCodec, HexIndexesAndTheCalcOfARecord)
{
    // Numbers in the window lists may be hex with either case of x, so 0x10 refers to the record
    // with decimal index 16. The incomplete "0x" stays in the list as 0, which keeps the later
    // entries in place.
    std::ofstream(dir / "Hex.xml") << R"(<result><signal_type>9</signal_type>
  <record><paramIndex>16</paramIndex><paramCharNum>1</paramCharNum><paramType>2</paramType><paramName>a</paramName><paramCalc>a*2</paramCalc></record>
  <dialog><window win_type="DVP"><element>0x10,2</element><data>0X10,0x,16</data><islittleendian>true</islittleendian></window></dialog>
</result>)";
    CXMLDescribleFile::Description d;
    ASSERT_EQ(codec().LoadDescribleFile(9, (dir / "Hex.xml").wstring(), d), 0);
    const auto &dvp = d->windows.at(L"DVP");
    EXPECT_EQ(dvp.elements, (std::vector<std::uint32_t>{16, 2}));
    EXPECT_EQ(dvp.data, (std::vector<std::uint32_t>{16, 0, 16})); // "0x" alone is no hex number
    // paramCalc is kept as text under the name "calc"; nothing is calculated on loading.
    EXPECT_EQ(d->records.at(16).attributes.at(L"calc"), L"a*2");
}

TEST_F(DescCodec, XmlViewHidesDataOnlyParameters)
{
    std::vector<unsigned char> block;
    codec().EncodeParams(L"Little", values(), block);
    std::wstring xml;
    ASSERT_EQ(codec().DecodeParamsXML(L"Little", block, xml), 0);
    // secret has the same paramUIType as num, yet shows "hide" in place of "edit", since the
    // define window lists it in data but not in element.
    EXPECT_NE(xml.find(L"<item oid=\"secret\" type=\"int\" ui=\"hide\" value=\"5\" />"), std::wstring::npos)
        << std::string(xml.begin(), xml.end());
    EXPECT_NE(xml.find(L"<item oid=\"num\" type=\"int\" ui=\"edit\" value=\"31\">"), std::wstring::npos);
    EXPECT_NE(xml.find(L"<item oid=\"1\" name=\"NTSC\" />"), std::wstring::npos);
    EXPECT_NE(xml.find(L"<min>0</min>"), std::wstring::npos);
    EXPECT_NE(xml.find(L"<group oid=\"Main\" autoset=\"true\">"), std::wstring::npos);
    // The result is a fragment without an XML declaration, so it can be placed inside another
    // document.
    EXPECT_EQ(xml.find(L"<?xml"), std::wstring::npos);
}

TEST_F(DescCodec, DefaultValuesOfADescription)
{
    // An entry that exists is kept. Otherwise the default comes from the record: paramStringValue
    // for name, paramNumValue for secret, and an empty text for neg, which has none. signal_type
    // is taken from the description itself.
    ParamMap m{{L"num", L"kept"}};
    GetIPVideoParamFromXML(L"Little", m);
    EXPECT_EQ(m[L"signal_type"], L"7");
    EXPECT_EQ(m[L"num"], L"kept");
    EXPECT_EQ(m[L"name"], L"dflt");
    EXPECT_EQ(m[L"secret"], L"3");
    EXPECT_EQ(m[L"neg"], L"");
    ParamMap none;
    GetIPVideoParamFromXML(L"$Little", none); // no "$" rule here
    EXPECT_TRUE(none.empty());
}

// Model names become file names: one that leaves the description folder is
// refused, even when a file is waiting there.
TEST_F(DescCodec, ModelNamesThatLeaveTheFolderAreRefused)
{
    // The description folder is moved one level down, so "../Outside" would reach a file that is
    // really there. A refusal then comes from the name and not from a missing file.
    const fs::path inner = dir / "desc";
    fs::create_directories(inner);
    std::ofstream(dir / "Outside.xml") << description(9, true);
    codec().SetDescriptionFolder(inner.wstring() + L"/");
    // The explicit length 8 keeps the zero inside the name; without it the text would end at
    // "Out". The backslash form has to be refused as well.
    const std::vector<std::wstring> models{L"../Outside", L"$../Outside", L"a/../../Outside",
                                           std::wstring(L"Out\0side", 8), L"..\\Outside"};
    for (const std::wstring &model : models) {
        std::vector<unsigned char> block;
        EXPECT_EQ(codec().EncodeParams(model, {}, block), 5);
        EXPECT_TRUE(block.empty());
        ParamMap m{{L"signal_type", L"1"}};
        EXPECT_EQ(codec().DecodeParams(model, {1, 2, 3}, m), 5);
        std::wstring xml;
        EXPECT_EQ(codec().DecodeParamsXML(model, {1, 2, 3}, xml), 5);
        ParamMap values;
        // The "$" is taken off first, so the bare path is what GetParamValues has to refuse.
        codec().GetParamValues(model.substr(model[0] == L'$' ? 1 : 0), values);
        EXPECT_TRUE(values.empty());
    }
}

// A width from a description file sizes a field: a huge one is cut to the
// largest field a block may hold instead of sizing an allocation.
TEST_F(DescCodec, HugeFieldWidthIsCapped)
{
    std::ofstream(dir / "Wide.xml") << R"(<result><signal_type>5</signal_type>
  <record><paramIndex>1</paramIndex><paramCharNum>300000000</paramCharNum><paramType>0</paramType><paramName>s</paramName></record>
  <dialog><window win_type="define" title="W"><element>1</element><data>1</data><islittleendian>true</islittleendian></window></dialog>
</result>)";
    std::vector<unsigned char> block;
    EXPECT_EQ(codec().EncodeParams(L"Wide", {{L"s", L"x"}}, block), 0);
    EXPECT_EQ(block.size(), kDescMaxFieldBytes);
    ParamMap m{{L"signal_type", L"5"}};
    // Decoding uses the same capped width: two bytes are fewer than it needs, so the block counts
    // as truncated.
    EXPECT_EQ(codec().DecodeParams(L"Wide", {'a', 'b'}, m), kDescBlockTruncated);
}
