// "OutFileSignal": the file table of the signal description files, the choice
// of a file, the group built from a window layout and the block it codes.
#include "PS_Fields.h"
#include "PS_POutFileSignal.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

using namespace psdk;
using namespace psdk::test;

namespace {

const char kFileA[] = R"(<result>
  <signal_type>2</signal_type>
  <record><paramIndex>1</paramIndex><paramName>Bright</paramName><paramType>2</paramType><paramCharNum>1</paramCharNum>
    <paramUIType>3</paramUIType><paramMinValue>0</paramMinValue><paramMaxValue>100</paramMaxValue>
    <paramDefaultValue>50</paramDefaultValue></record>
  <record><paramIndex>2</paramIndex><paramName>Mode</paramName><paramType>1</paramType><paramCharNum>2</paramCharNum>
    <paramUIType>9</paramUIType></record>
  <record><paramIndex>3</paramIndex><paramName>HostIp</paramName><paramType>0</paramType><paramCharNum>4</paramCharNum>
    <paramDefaultValue>ab</paramDefaultValue></record>
  <record><paramIndex>3</paramIndex><paramName>Ignored</paramName><paramType>1</paramType><paramCharNum>4</paramCharNum></record>
  <record><paramIndex>4</paramIndex><paramName>Norm</paramName><paramType>2</paramType><paramCharNum>1</paramCharNum>
    <paramUIType>4</paramUIType><paramItemArray>0=PAL,1=NTSC</paramItemArray><paramCalc>Norm+1</paramCalc></record>
  <dialog>
    <window win_type="DVP" title="Signal"><data>3,1,2</data><element>1,0x2</element><islittleendian>TRUE</islittleendian></window>
    <window win_type="caption" title=""><data>4</data><element>4</element><islittleendian>no</islittleendian></window>
    <window win_type="broken"><data>1</data><element>1</element></window>
  </dialog>
</result>)";

const char kFileB[] = R"(<result>
  <signal_type>3</signal_type>
  <record><paramIndex>1</paramIndex><paramName>Level</paramName><paramType>2</paramType><paramCharNum>2</paramCharNum></record>
  <dialog><window win_type="DVP" title="B"><data>1</data><element>1</element><islittleendian>false</islittleendian></window></dialog>
</result>)";

class SignalFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = std::filesystem::temp_directory_path() /
                  ("psdk-signal-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        Write("A.xml", kFileA);
        Write("B.xml", kFileB);
        Write("Broken.xml", "<result><signal_type>5</signal_type>");
        Write("NoType.xml", "<result/>");
        std::filesystem::create_directories(folder_ / "Dir.xml");
        signals_ = SignalDescriptions();
        ASSERT_NE(signals_, nullptr);
        signals_->LoadSignalDescriptions(folder_);
    }
    void TearDown() override
    {
        signals_->LoadSignalDescriptions(folder_ / "none");
        std::filesystem::remove_all(folder_);
    }
    void Write(const char *name, const std::string &text) { std::ofstream(folder_ / name) << text; }
    std::wstring Chosen(const std::wstring &model, std::int32_t type)
    {
        const auto object = signals_->FindSignalObject(model, type);
        if (!object || object->Parameters().empty())
            return L"-";
        return object->Parameters().begin()->second.name + L"/" + std::to_wstring(type);
    }

    std::filesystem::path folder_;
    const CPOutFileSignal *signals_ = nullptr;
};

// A description holding one "OutFileSignal" element with these attributes.
struct SignalElement {
    explicit SignalElement(const std::string &attributes)
        : holder("<PROCESSORCOMMANDINFO><UIDATA><Default/></UIDATA><COMMAND><X><Send><OutFileSignal " + attributes +
                 "/></Send></X></COMMAND></PROCESSORCOMMANDINFO>")
    {}
    pugi::xml_node Node() const { return holder.Node().select_node("//OutFileSignal").node(); }
    Element holder;
};

} // namespace

TEST_F(SignalFileTest, TheNameWinsOverTheTypeAndTypesAreReconciled)
{
    EXPECT_EQ(Chosen(L"B", 2), L"Level/2");   // name first
    EXPECT_EQ(Chosen(L"C", 3), L"Level/3");   // then the type
    EXPECT_EQ(Chosen(L"$A", 0), L"Bright/2"); // '$' dropped; type 0 takes the file's
    EXPECT_EQ(Chosen(L"a", 0), L"-");         // names compare exactly
    EXPECT_EQ(Chosen(L"Broken", 5), L"-");    // unreadable files are not in the table
    EXPECT_EQ(Chosen(L"NoType", 0), L"-");
}

TEST_F(SignalFileTest, UiAttributesAndAWindowOfAnyTypeGiveTheGroup)
{
    std::int32_t type = 0;
    const auto object = signals_->FindSignalObject(L"A", type);
    ASSERT_TRUE(object);
    const auto &params = object->Parameters();
    ASSERT_EQ(params.size(), 4u);
    EXPECT_EQ(params.at(3).name, L"HostIp"); // the first record of an index counts
    EXPECT_EQ(params.at(1).ui.at(L"UIControl"), L"slider");
    EXPECT_EQ(params.at(2).ui.at(L"UIControl"), L"edit");
    EXPECT_EQ(params.at(4).ui.at(L"UIOption"), L"0=PAL;1=NTSC");

    SignalWindowLayout layout;
    EXPECT_FALSE(object->FindWindowLayout(L"broken", layout)); // "islittleendian" missing
    ASSERT_TRUE(object->FindWindowLayout(L"DVP", layout));
    EXPECT_EQ(layout.data, (std::vector<std::int32_t>{3, 1, 2}));

    SignalElement el(R"(signal_type="sig" type="DVP")");
    pugi::xml_document doc;
    pugi::xml_node group = object->BuildSignalGroup(el.Node(), layout, 1, doc);
    EXPECT_STREQ(group.attribute("oid").value(), "Signal");
    EXPECT_STREQ(group.attribute("associate").value(), "true");
    EXPECT_TRUE(doc.child("PROCESSORCOMMANDINFO").child("UIDATA").child("Default"));
    std::vector<std::string> seen;
    for (auto p : group.children("param")) {
        std::string line = p.text().get();
        for (auto a : p.attributes())
            line += std::string(" ") + a.name() + "=" + a.value();
        seen.push_back(line);
    }
    ASSERT_EQ(seen.size(), 3u);
    // Reading: index 3 is not shown, so it is hidden and carries no "oid_lv".
    EXPECT_EQ(seen[0], "HostIp type=string len=4 UIType=string order=host UIControl=hide UIDefault=ab default=ab");
    EXPECT_EQ(seen[1], "Bright type=uint8 UIType=int order=host UIControl=slider oid_lv=1 UIDefault=50 default=50 "
                       "UIMin=0 UIMax=100");
    EXPECT_EQ(seen[2], "Mode type=int16 UIType=int order=host UIControl=edit oid_lv=1");

    ASSERT_TRUE(object->FindWindowLayout(L"caption", layout));
    EXPECT_EQ(layout.title, L"caption"); // an empty title is the window type
    pugi::xml_document doc2;
    pugi::xml_node norm = object->BuildSignalGroup(el.Node(), layout, 0, doc2).child("param");
    EXPECT_STREQ(norm.attribute("order").value(), "net");
    EXPECT_STREQ(norm.attribute("calc").value(), "Norm+1");
    EXPECT_STREQ(norm.attribute("calctype").value(), "DVP");
    EXPECT_STREQ(norm.attribute("UIOption").value(), "0=PAL;1=NTSC");
}

TEST_F(SignalFileTest, EncodeInDataOrderBehindALengthField)
{
    SignalElement el(R"(signal_type="sig" type="DVP" lensize="2" lenorder="host")");
    const CParamBase *kind = FindParamKind(el.Node());
    ASSERT_NE(kind, nullptr);
    Packet packet;
    EXPECT_GE(
        kind->Encode(el.Node(), {{L"sig", L"2"}, {L"model", L"A"}, {L"Bright", L"7"}, {L"Mode", L"0x0102"}}, packet),
        0);
    EXPECT_EQ(Hex(packet), "07 00 61 62 00 00 07 02 01");
    // "WinType" "DVP" stands for signal type 3 of the model "BReloExpress",
    // which no file names: the type finds B.
    packet.clear();
    SignalElement net(R"(signal_type="sig" type="DVP" lensize="1")");
    EXPECT_GE(kind->Encode(net.Node(), {{L"WinType", L"DVP"}, {L"Level", L"0x0304"}}, packet), 0);
    EXPECT_EQ(Hex(packet), "02 03 04");
    packet.clear();
    EXPECT_EQ(kind->Encode(el.Node(), {{L"WinType", L"XYZ"}}, packet), -1);
    EXPECT_EQ(kind->Encode(el.Node(), {{L"sig", L"2"}}, packet), -1); // no model
    EXPECT_TRUE(packet.empty());
}

TEST_F(SignalFileTest, DecodeNeverReadsPastTheReceivedBytes)
{
    SignalElement el(R"(signal_type="sig" type="DVP" lensize="2" lenorder="host" erase_type="yes")");
    const CParamBase *kind = FindParamKind(el.Node());
    struct Case {
        std::string bytes;
        int result;
        long long left;
    };
    const Case cases[] = {
        {"07 00 61 62 00 00 07 02 01 EE", 1, 1},
        {"08 00 61 62 00 00 07 02 01", -1, 0}, // a length beyond the bytes: malformed
        {"07", -1, 0},                         // not even the length field
    };
    for (const auto &c : cases) {
        OUT_STATUS out;
        out.outputForm = 1;
        out.results.push_back(ResultItem{L"sig", L"2", {}, {}, {}, {}});
        out.values[L"model"] = L"A";
        const Packet bytes = Bytes(c.bytes);
        const std::uint8_t *cursor = bytes.data();
        long long remaining = static_cast<long long>(bytes.size());
        EXPECT_EQ(kind->Decode(el.Node(), cursor, remaining, out), c.result) << c.bytes;
        if (c.result != 1)
            continue;
        EXPECT_EQ(remaining, c.left);
        std::wstring v;
        EXPECT_FALSE(FindResultPair(out.results, L"sig", v)); // erased
        EXPECT_TRUE(FindResultPair(out.results, L"HostIp", v));
        EXPECT_EQ(v, L"ab");
        EXPECT_TRUE(FindResultPair(out.results, L"Mode", v));
        EXPECT_EQ(v, L"258");
    }
    // Without a length field the block is everything left.
    SignalElement whole(R"(signal_type="sig" type="DVP")");
    OUT_STATUS out;
    out.headerValues[L"sig"] = L"3";
    const Packet bytes = Bytes("00 09 AA");
    const std::uint8_t *cursor = bytes.data();
    long long remaining = 3;
    EXPECT_EQ(kind->Decode(whole.Node(), cursor, remaining, out), 1);
    EXPECT_EQ(remaining, 0);
    std::wstring v;
    EXPECT_TRUE(FindResultPair(out.results, L"Level", v));
    EXPECT_EQ(v, L"9");
}

TEST_F(SignalFileTest, MultiGroupTakesMissingSourceValuesFromTheDescription)
{
    Element el(
        R"(<MultiGroup oid="g"><param type="string" len="4">HostIp</param><param type="uint8">signal_type</param></MultiGroup>)");
    const CParamBase *kind = FindParamKind(el.Node());
    ASSERT_NE(kind, nullptr);
    Packet packet;
    EXPECT_EQ(kind->Encode(el.Node(), {{L"g", L"{model=A};"}}, packet), 1);
    EXPECT_EQ(Hex(packet), "61 62 00 00 02");
    std::int32_t type = 0;
    ValuesMap values{{L"model", L"A"}};
    EXPECT_EQ(signals_->GetSignalDefault(L"Mode", values), 0);
    EXPECT_EQ(values[L"Mode"], L"");
    EXPECT_EQ(signals_->GetSignalDefault(L"Nothing", values), -1);
    ValuesMap none;
    EXPECT_EQ(signals_->GetSignalDefault(L"HostIp", none), -1);
    (void)type;
}

TEST_F(SignalFileTest, ConnectionsLoadingTheSameFileAtOnceShareOneObject)
{
    for (int round = 0; round < 20; ++round) {
        signals_->LoadSignalDescriptions(folder_); // objects not loaded yet
        std::vector<std::shared_ptr<const CPOutFileSignalObject>> seen(8);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&, i] {
                std::int32_t type = 0;
                seen[i] = signals_->FindSignalObject(L"A", type);
            });
        for (auto &t : threads)
            t.join();
        for (const auto &object : seen)
            EXPECT_EQ(object, seen.front());
    }
}
