// The catalogue conversion's whole records: every key and value of each
// camera's map, over items that need escapes, carry non-ASCII text (in a body
// that is plain ASCII and in one that is not), have empty or repeated fields,
// and over platforms with and without a record, with a model whose file
// names a signal type, one whose file names none, and one without a file
// (no signal type: every camera gets the model's defaults, none here).
#include "GBPS_CatalogConvert.h"
#include "test_support.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/XMLDescribleFile.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A model description: its signal type (none written when 0, which the
// reader then gives as "0") and the defaults of two parameters, "num" 7 and
// "status" "dflt".
std::string Description(int signalType)
{
    // The two records carry the indexes 1 and 2 that the window's element and data lists name. A
    // signalType of 7 adds <signal_type>7</signal_type> before them; 0 adds an empty string, so
    // the element is missing altogether rather than present with a 0.
    return R"(<?xml version="1.0" encoding="utf-8"?>
<result>)" +
           (signalType ? "<signal_type>" + std::to_string(signalType) + "</signal_type>" : std::string()) + R"(
  <record><paramIndex>1</paramIndex><paramCharNum>4</paramCharNum><paramType>1</paramType><paramName>num</paramName><paramUIType>1</paramUIType><paramNumValue>7</paramNumValue></record>
  <record><paramIndex>2</paramIndex><paramCharNum>8</paramCharNum><paramType>0</paramType><paramName>status</paramName><paramCharsetName>UTF-8</paramCharsetName><paramStringValue>dflt</paramStringValue></record>
  <dialog>
    <window win_type="define" title="Main"><element>1,2</element><data>1,2</data><islittleendian>true</islittleendian></window>
  </dialog>
</result>)";
}

// Points the process-wide description codec at a temporary folder with two model files for the
// length of a test. The codec and the channel counter outlive the fixture, so whatever SetUp
// changes in them TearDown must put back, or other tests in the same program would see it.
class CatalogRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must be read before SetDescriptionFolder below replaces it; TearDown has no other source
        // for the earlier folder.
        folder_ = codec().DescriptionFolder();
        // The file's base name is what a record's ProtocolType selects: " Typed " with its blanks
        // trimmed leads here.
        qsvtest::WriteFile(dir_.path() / "Typed.xml", Description(7));
        qsvtest::WriteFile(dir_.path() / "Untyped.xml", Description(0));
        // Emptied on the way in and again on the way out, so that a description read from one
        // folder is not reused after the switch to the other.
        codec().ClearCache();
        codec().SetDescriptionFolder(dir_.wpath());
        // The expected channel values are absolute numbers, so counting has to begin at 0 whatever
        // ran before.
        gbsrv::SetChannelCounter(0);
    }
    void TearDown() override
    {
        codec().SetDescriptionFolder(folder_);
        codec().ClearCache();
        gbsrv::SetChannelCounter(0);
    }
    static CXMLDescribleFile &codec() { return CXMLDescribleFile::GetInstance(); }

    // Destroyed with the fixture, after TearDown, so the model files exist for as long as the
    // codec points at them.
    qsvtest::TempDir dir_;
    std::wstring folder_;
};

std::shared_ptr<V3RD_RESOURCE_SERVER> Record(const std::wstring &sub, const std::wstring &protocolType)
{
    auto record = std::make_shared<V3RD_RESOURCE_SERVER>();
    record->oid = L"RT_3RDRESOURCESERVER." + sub;
    record->model = L"GB28181";
    record->extra = {{L"SubID", sub},
                     {L"SubIP", L"127.0.0.1"},
                     {L"SubPort", L"5061"},
                     {L"InviteType", L"UDP"},
                     {L"GBID", L"34020000002000000001"},
                     {L"GBIP", L"10.1.2.3"},
                     {L"GBPort", L"5060"},
                     {L"Password", L"secret"},
                     {L"ProtocolType", protocolType},
                     {L"SigName", L"from the platform"}};
    return record;
}

// Wraps items in a Catalog answer. SumNum stays 9 whatever number of items is passed, so the
// expected lists do not rest on the announced total matching what arrives.
std::wstring Body(const std::wstring &sub, const std::wstring &items)
{
    return L"<?xml version=\"1.0\"?><Response><CmdType>Catalog</CmdType><SN>1</SN><DeviceID>" + sub +
           L"</DeviceID><SumNum>9</SumNum><DeviceList>" + items + L"</DeviceList></Response>";
}

// Writes one key=value line per entry in UTF-8, used for the failure message of the map
// comparison.
std::string Text(const StringMap &m)
{
    std::string out;
    for (const auto &[k, v] : m)
        out += shared::UTF16ToUTF8(k) + "=" + shared::UTF16ToUTF8(v) + "\n";
    return out;
}

// Feeds three sub-platforms through a single Convert call, flattens the returned lists into a map
// by oid and compares that with a hand-written table. One call matters, because the channel
// numbers run on from one platform to the next.
TEST_F(CatalogRecords, EveryKeyAndValueOfAwkwardItems)
{
    // s1 gets a record with the typed model, s3 a record with the untyped one, and s2 is never
    // passed to AddSubPlatform. The IDs rise from s1 to s3, and the expected channels follow that
    // order.
    const std::wstring s1 = L"34020000002000000021", s2 = L"34020000002000000022", s3 = L"34020000002000000023";
    const std::wstring dir = L"34020000002160000001";
    gbps::SIP_GB28181 sip;
    sip.AddSubPlatform(Record(s1, L" Typed "));
    sip.AddSubPlatform(Record(s3, L"Untyped"));
    gbps::SIP_GB28181::CatalogQueue queue;
    queue[s1] = {
        // Plain ASCII: escapes, an empty name, a repeated field, a field
        // that is no item's, a comment between fields.
        Body(s1, L"<Item><DeviceID>" + dir + L"</DeviceID><Name>Dir &amp; co</Name><ParentID>" + s1 +
                     L"</ParentID></Item>"
                     L"<Item><DeviceID>34020000001320000001</DeviceID><Name>a &amp; b &lt;c&gt; &quot;q&quot; "
                     L"&apos;x&apos;</Name><ParentID>" + dir + L"</ParentID><Status>ON</Status>"
                     L"<Longitude>120.5</Longitude><Latitude>30.25</Latitude></Item>"
                     L"<Item><DeviceID>34020000001320000002</DeviceID><Name></Name><ParentID>" + dir +
                     L"</ParentID><Status>OFF</Status></Item>"
                     L"<Item><DeviceID>34020000001320000003</DeviceID><Name>first</Name><Other>o</Other>"
                     L"<!-- note --><Name>second</Name><Status/><Status>late</Status>"
                     L"<CivilCode>3402</CivilCode></Item>"),
        // Not ASCII: names in Chinese and with an accent, a character
        // beyond the first 65,536 (cut to 16 bits on the way), CDATA.
        Body(s1, L"<Item><DeviceID>34020000001320000004</DeviceID><Name>\x4E1C\x95E8 caf\xE9</Name><ParentID>" +
                     dir + L"</ParentID><Status>ON</Status></Item>"
                     L"<Item><DeviceID>34020000001320000005</DeviceID><Name><![CDATA[<raw> & \U0001F600]]></Name>"
                     L"</Item>"),
    };
    // No record: the sub-platform alone, the model GB28181 (no file).
    queue[s2] = {Body(s2, L"<Item><DeviceID>34020000001320000006</DeviceID><Name>solo</Name></Item>"
                          L"<Item><DeviceID>34020000001320000009</DeviceID><Name>solo 2</Name>"
                          L"<Status>ON</Status></Item>")};
    // A model whose file names no signal type.
    queue[s3] = {Body(s3, L"<Item><DeviceID>34020000001320000007</DeviceID><Name>u1</Name><Status>ON</Status></Item>"
                          L"<Item><DeviceID>34020000001320000008</DeviceID><Name>u2</Name></Item>")};

    // Channels are handed out across the whole queue, and the directory item takes none: the five
    // cameras of s1 get 0 to 4 in body order, the two of s2 get 5 and 6, the two of s3 get 7 and
    // 8.
    gbsrv::CatalogConverter converter;
    const gbsrv::ResourceLists lists = converter.Convert(sip, queue);

    // Serves for both the expected rows and the collected results. For a directory, model and
    // extra stay empty on both sides, so directories are compared by parent and name.
    struct Expected {
        std::wstring parent, oid, name, model;
        StringMap extra;
    };
    // What each camera of s1 takes from its platform: the record's keys without Password, plus
    // derived ones. HostIp repeats GBIP, platformIP repeats SubIP, and platformID and
    // HIKPlatformID repeat SubID. ProtocolType keeps its blanks although the camera's model is the
    // trimmed "Typed".
    const StringMap platform1 = {{L"GBID", L"34020000002000000001"}, {L"GBIP", L"10.1.2.3"},
                                 {L"GBPort", L"5060"},                {L"InviteType", L"UDP"},
                                 {L"ProtocolType", L" Typed "},       {L"SigName", L"from the platform"},
                                 {L"SubID", s1},                      {L"SubIP", L"127.0.0.1"},
                                 {L"SubPort", L"5061"},               {L"Port", L"0"},
                                 {L"port", L"0"},                     {L"HostIp", L"10.1.2.3"},
                                 {L"platformIP", L"127.0.0.1"},       {L"platformID", s1},
                                 {L"HIKPlatformID", s1},              {L"userName", L""},
                                 {L"UserName", L""},                  {L"signal_type", L"7"}};
    // Takes base by value, so the shared maps stay unchanged, and lets more win on a common key:
    // platform3 below turns signal_type "7" into "0" this way.
    auto with = [](StringMap base, const StringMap &more) {
        for (const auto &[k, v] : more)
            base[k] = v;
        return base;
    };
    // The keys that come from the item itself; the ID and the channel each appear under two names.
    // Coordinates the item lacks are expected as empty strings, not as absent keys.
    auto camera = [](const std::wstring &id, const std::wstring &channel, const std::wstring &status,
                     const std::wstring &longitude = L"", const std::wstring &latitude = L"") {
        return StringMap{{L"deviceID", id},    {L"DeviceID", id},         {L"channel", channel},
                         {L"xSignalID", channel}, {L"status", status},    {L"longitude", longitude},
                         {L"latitude", latitude}};
    };
    const std::wstring g1 = L"GB28181.RT_GROUP." + s1 + L"." + dir;
    const std::wstring sig1 = L"GB28181.RT_SIGNAL." + s1 + L".", sig2 = L"GB28181.RT_SIGNAL." + s2 + L".",
                       sig3 = L"GB28181.RT_SIGNAL." + s3 + L".";
    // Parent of whatever has no directory above it: the cameras with neither ParentID nor
    // CivilCode, and also the directory whose ParentID is the sub-platform's own ID.
    const std::wstring root = L"RT_SIGNAL.ROOT.ID";
    const StringMap platform3 = with(platform1, {{L"ProtocolType", L"Untyped"},
                                                 {L"SubID", s3},
                                                 {L"platformID", s3},
                                                 {L"HIKPlatformID", s3},
                                                 {L"signal_type", L"0"}});
    // Without a record the address and ID keys are still present but empty, and the sub-platform's
    // ID is found under SubplatformID alone. SigName is added per row from the item's name,
    // whereas a record's own SigName is kept for its cameras.
    const StringMap alone2 = {{L"SubplatformID", s2}, {L"signal_type", L"40026"}, {L"Port", L"0"},
                              {L"port", L"0"},        {L"HostIp", L""},           {L"GBIP", L""},
                              {L"platformIP", L""},   {L"SubIP", L""},            {L"platformID", L""},
                              {L"HIKPlatformID", L""}, {L"SubID", L""},           {L"userName", L""},
                              {L"UserName", L""}};
    // One directory and nine cameras. An empty Name falls back to the device ID. Of repeated
    // fields the first counts, even when empty: <Status/> before "late" gives "". A camera with
    // only CivilCode 3402 hangs under a group oid ending in .3402, for which no group record is
    // expected. U+1F600 cut to 16 bits is 0xF600.
    const std::vector<Expected> expected = {
        {root, g1, L"Dir & co", L"", {}},
        // The first camera of a model reads its defaults (num, status).
        {g1, sig1 + L"34020000001320000001", L"a & b <c> \"q\" 'x'", L"Typed",
         with(platform1, with(camera(L"34020000001320000001", L"0", L"dflt", L"120.5", L"30.25"), {{L"num", L"7"}}))},
        // Later ones take the signal type alone, their own status.
        {g1, sig1 + L"34020000001320000002", L"34020000001320000002", L"Typed",
         with(platform1, camera(L"34020000001320000002", L"1", L"OFF"))},
        {g1, sig1 + L"34020000001320000004", L"\x4E1C\x95E8 caf\xE9", L"Typed",
         with(platform1, camera(L"34020000001320000004", L"3", L"ON"))},
        {L"GB28181.RT_GROUP." + s1 + L".3402", sig1 + L"34020000001320000003", L"first", L"Typed",
         with(platform1, camera(L"34020000001320000003", L"2", L""))},
        {root, sig1 + L"34020000001320000005", L"<raw> & \xF600", L"Typed",
         with(platform1, camera(L"34020000001320000005", L"4", L""))},
        {root, sig2 + L"34020000001320000006", L"solo", L"GB28181",
         with(with(alone2, {{L"SigName", L"solo"}}), camera(L"34020000001320000006", L"5", L""))},
        {root, sig2 + L"34020000001320000009", L"solo 2", L"GB28181",
         with(with(alone2, {{L"SigName", L"solo 2"}}), camera(L"34020000001320000009", L"6", L"ON"))},
        {root, sig3 + L"34020000001320000007", L"u1", L"Untyped",
         with(with(platform3, {{L"num", L"7"}}), camera(L"34020000001320000007", L"7", L"dflt"))},
        {root, sig3 + L"34020000001320000008", L"u2", L"Untyped",
         with(platform3, camera(L"34020000001320000008", L"8", L""))},
    };

    // Keyed by oid, so the order of the lists and of the records inside them plays no part in the
    // comparison.
    std::map<std::wstring, Expected> got;
    for (const auto &l : lists) {
        EXPECT_EQ(l.type, RT_SIGNAL);
        EXPECT_TRUE(l.detail);
        // A record does not supply its parent here; the parent is the groupid of the list that
        // holds it, for directories and cameras alike.
        for (const auto &g : l.groups)
            got[g->oid] = {l.groupid, g->oid, g->name, L"", {}};
        for (const auto &e : l.entries) {
            // The entries are held through a base type, and extra is read from the signal record.
            // The ASSERT ends the test on a failed cast, before the null pointer would be used.
            auto s = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(e);
            ASSERT_TRUE(s);
            EXPECT_EQ(s->type, RT_SIGNAL);
            EXPECT_EQ(s->output, 3);
            got[s->oid] = {l.groupid, s->oid, s->name, s->model, s->extra};
        }
    }
    // The ten expected oids are distinct, so equal sizes together with the lookup of each one
    // below prove that no unexpected record was produced.
    ASSERT_EQ(got.size(), expected.size());
    for (const Expected &e : expected) {
        // Adds the oid to any failure in this pass of the loop, since the checks below are the
        // same for each row.
        SCOPED_TRACE(shared::UTF16ToUTF8(e.oid));
        // Has to come before at(), which throws on a missing key.
        ASSERT_TRUE(got.count(e.oid));
        const Expected &g = got.at(e.oid);
        EXPECT_EQ(g.parent, e.parent);
        EXPECT_EQ(g.name, e.name);
        EXPECT_EQ(g.model, e.model);
        // Compares whole maps, so a surplus or missing key fails just as a wrong value does; both
        // sides are printed in full to make the difference findable.
        EXPECT_EQ(g.extra, e.extra) << "got:\n" << Text(g.extra) << "expected:\n" << Text(e.extra);
    }
}

} // namespace
