// Pushed-message decoding as the client sees it: one body per message code,
// written by hand in the form the master sends (not by our own writer), run
// through the transport's decoder, and the quirks the client relies on.
#include "MessageCodec_p.h"

#include <QSV_ResourceRecords/MessageRecords.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <typeinfo>
#include <string>

using namespace plexa::protocol;

namespace {

template <class T> const T &As(const TVKMSG &m)
{
    const T *p = dynamic_cast<const T *>(&m);
    if (!p)
        throw std::runtime_error(std::string("not the record class ") + typeid(T).name());
    return *p;
}

std::u16string Body(std::u16string_view record)
{
    return u"<message version=\"1\">" + std::u16string(record) + u"</message>";
}

struct Row {
    std::uint32_t code;
    std::u16string record; // the "record" element as the master writes it
    std::int32_t expectCode;
    std::function<void(const TVKMSG &)> check;
};

void None(const TVKMSG &) {}

const std::vector<Row> &Rows()
{
    static const std::vector<Row> rows = {
        {0x10001,
         u"<record action=\"MESSAGE_USER_LOGIN\" detail=\"false\" MsgSendLevel=\"2\" type=\"RT_USER\" oid=\"u1\" "
         u"name=\"ann\"><client>10.0.0.5</client><time>t</time><User-Agent>ua</User-Agent></record>",
         0x10001,
         [](const TVKMSG &m) {
             auto &r = As<MSG_USER_LOGIN>(m);
             EXPECT_EQ(m.MsgSendLevel, 2u);
             ASSERT_TRUE(r.user);
             EXPECT_EQ(r.user->oid, L"u1");
             EXPECT_EQ(r.user->name, L"ann");
         }},
        {0x10002,
         u"<record action=\"MESSAGE_USER_LOGOUT\" oid=\"u1\"><timelogout>t2</timelogout><reason>-3</reason></record>",
         0x10002,
         [](const TVKMSG &m) {
             auto &r = As<MSG_USER_LOGOUT>(m);
             EXPECT_EQ(r.timelogout, L"t2");
             EXPECT_EQ(r.reason, -3);
         }},
        {0x10003, u"<record action=\"MESSAGE_USER_MODIFY_PWD\" detail=\"TRUE\"/>", 0x10003,
         [](const TVKMSG &m) { EXPECT_TRUE(m.detail); }},
        {0x10101,
         u"<record action=\"MESSAGE_ADD_RESOURCE\" detail=\"false\" groupid=\"g1\" user=\"ann\"><item type=\"RT_WALL\" "
         u"oid=\"w1\" name=\"Wall\"/></record>",
         0x10101,
         [](const TVKMSG &m) {
             auto &r = As<MSG_RESOURCE>(m);
             EXPECT_EQ(r.groupid, L"g1");
             EXPECT_EQ(r.user, L"ann");
             ASSERT_TRUE(r.resource);
             EXPECT_EQ(r.resource->oid, L"w1");
         }},
        {0x10102, u"<record action=\"MESSAGE_MODIFY_RESOURCE\"><item type=\"RT_SIGNAL\" oid=\"s1\"/></record>", 0x10102,
         [](const TVKMSG &m) { ASSERT_TRUE(As<MSG_RESOURCE>(m).resource); }},
        {0x10103,
         u"<record action=\"MESSAGE_DELETE_RESOURCE\" detail=\"true\" groupid=\"g2\"><item type=\"RT_WALL\" "
         u"oid=\"w9\"/></record>",
         0x10103,
         [](const TVKMSG &m) {
             auto &r = As<MSG_RESOURCE_DELETE>(m);
             EXPECT_EQ(r.groupid, L"g2");
             ASSERT_TRUE(r.resource);
             EXPECT_EQ(r.resource->oid, L"w9");
             const TVK_RESOURCE &deleted = *r.resource;
             EXPECT_EQ(typeid(deleted), typeid(TVK_RESOURCE)); // header only, whatever the detail
         }},
        {0x10104,
         u"<record action=\"MESSAGE_MOVE_RESOURCE\" groupid=\"a\" newgroupid=\"b\"><item type=\"RT_SIGNAL\" "
         u"oid=\"s1\"/></record>",
         0x10104,
         [](const TVKMSG &m) {
             auto &r = As<MSG_RESOURCE_MOVE>(m);
             EXPECT_EQ(r.groupid, L"a");
             EXPECT_EQ(r.newgroupid, L"b");
         }},
        {0x10105, u"<record action=\"MESSAGE_REFRESH_GROUP_RESOURCE\" type=\"RT_SIGNAL\" groupid=\"g\"/>", 0x10105,
         [](const TVKMSG &m) {
             auto &r = As<MSG_REFRESH_GROUP_RESOURCE>(m);
             EXPECT_EQ(r.type, 3);
             EXPECT_EQ(r.groupid, L"g");
         }},
        {0x10106,
         u"<record action=\"MESSAGE_MULTI_ADD_RESOURCE\" type=\"RT_SIGNAL\" groupid=\"g\" user=\"ann\"><list><item "
         u"type=\"RT_SIGNAL\" oid=\"s1\"/><item type=\"RT_SIGNAL\" oid=\"s2\"/></list></record>",
         0x10106,
         [](const TVKMSG &m) {
             auto &r = As<MSG_RESOURCE_MULTI_ADD>(m);
             EXPECT_EQ(r.list.groupid, L"g");
             EXPECT_EQ(r.user, L"ann");
             ASSERT_EQ(r.list.entries.size(), 2u);
             EXPECT_EQ(r.list.entries.back()->oid, L"s2");
         }},
        {0x10107, u"<record action=\"MESSAGE_UPDATE_RESOURCE\"><item type=\"RT_SIGNAL\" oid=\"s1\"/></record>", 0x10107,
         [](const TVKMSG &m) { ASSERT_TRUE(As<MSG_RESOURCE>(m).resource); }},
        {0x10108,
         u"<record action=\"MESSAGE_UPDATE_SCENE\" user=\"sc1\" isAdd=\"1\"><resource><item oid=\"a\"/><item "
         u"oid=\"b\"/></resource></record>",
         0x10108,
         [](const TVKMSG &m) {
             auto &r = As<MSG_UPDATE_SCENE>(m);
             EXPECT_FALSE(r.isAdd); // only "true" counts for a flag attribute
             ASSERT_EQ(r.scenes.size(), 2u);
             EXPECT_EQ(r.scenes.front().oid, L"a");
         }},
        {0x10109, u"<record action=\"MESSAGE_NERK_AIR_SCREEN\"><param><mode>m</mode></param></record>", 0x10109,
         [](const TVKMSG &m) { EXPECT_TRUE(As<MSG_NERK_AIR_SCREEN>(m).param); }},
        {0x1010A, u"<record action=\"MESSAGE_CENTRAL_CONTRAL\"><item type=\"RT_SIGNAL\" oid=\"c\"/></record>", 0x1010A,
         [](const TVKMSG &m) { ASSERT_TRUE(As<MSG_RESOURCE>(m).resource); }},
        {0x10201,
         u"<record action=\"MESSAGE_OPEN_WINDOW\" oid=\"wall1\"><window><caption>cam</caption></window></record>",
         0x10201,
         [](const TVKMSG &m) {
             auto &r = As<MSG_OPEN_WND>(m);
             EXPECT_EQ(r.oid, L"wall1");
             ASSERT_TRUE(r.window);
         }},
        {0x10202,
         u"<record action=\"MESSAGE_MOVE_WINDOW\" oid=\"wall1\" "
         u"handle=\"7\"><wndrect><left>-100</left><top>5</top><width>-1</width><height>20</height></wndrect></record>",
         0x10202,
         [](const TVKMSG &m) {
             auto &r = As<MSG_MOVE_WND>(m);
             EXPECT_EQ(r.handle, 7u);
             EXPECT_EQ(r.wndrect.left, -100);
             EXPECT_EQ(r.wndrect.width, 0u); // a negative text read as unsigned
             EXPECT_EQ(r.wndrect.height, 20u);
         }},
        {0x10203,
         u"<record action=\"MESSAGE_CLOSE_WINDOW\" oid=\"wall1\" handle=\"3\" "
         u"type=\"wt_dsp\"><groupid>g</groupid></record>",
         0x10203,
         [](const TVKMSG &m) {
             auto &r = As<MSG_CLOSE_WND>(m);
             EXPECT_EQ(r.type, 2);
             EXPECT_EQ(r.groupid, L"g");
         }},
        {0x10204,
         u"<record action=\"MESSAGE_CHANGE_WINDOW_STYLE\" oid=\"w\" "
         u"handle=\"1\"><style>0x10</style><mask>255</mask></record>",
         0x10204,
         [](const TVKMSG &m) {
             auto &r = As<MSG_CHANGE_WND_STYLE>(m);
             EXPECT_EQ(r.style, 16u);
             EXPECT_EQ(r.mask, 255u);
         }},
        {0x10205, u"<record action=\"MESSAGE_CHANGE_WINDOW_PARAM\"/>", 0x10205, None},
        {0x10206,
         u"<record action=\"MESSAGE_REPLACED_WINDOW\" oid=\"wall1\"><replacedid>old</replacedid><window/></record>",
         0x10206,
         [](const TVKMSG &m) {
             auto &r = As<MSG_REPLACED_WND>(m);
             EXPECT_EQ(r.oid, L"wall1");
             EXPECT_EQ(r.replacedid, L"old");
         }},
        {0x10207,
         u"<record action=\"MESSAGE_CLEAR_WINDOW\" oid=\"wall1\"><clear><item type=\"WT_LSP\"/><item "
         u"type=\"WT_LSP\"/><item type=\"WT_DNP\"/></clear></record>",
         0x10207,
         [](const TVKMSG &m) {
             auto &r = As<MSG_CLEAR_WND>(m);
             EXPECT_EQ(r.oid, L"wall1");
             EXPECT_EQ(r.types, (std::set<std::int32_t>{1, 3}));
         }},
        {0x10301, u"<record action=\"MESSAGE_CHANGE_CHANNEL_PARAM\"/>", 0x10301, None},
        {0x10302, u"<record action=\"MESSAGE_UPDATE_WND_PARAM_FILE\" oid=\"w\"><paramfile>p.xml</paramfile></record>",
         0x10302, [](const TVKMSG &m) { EXPECT_EQ(As<MSG_UPDATE_WND_PARAM_FILE>(m).paramfile, L"p.xml"); }},
        {0x10303, u"<record action=\"MESSAGE_DELETE_PARAM_FILE\"/>", 0x10303, None},
        {0x10304,
         u"<record action=\"MESSAGE_AUDIOVOLUME_CHANGED\" oid=\"w\"><AudioOutVolume>65536</AudioOutVolume></record>",
         0x10304, [](const TVKMSG &m) { EXPECT_EQ(As<MSG_AUDIO_VOLUME_CHANGED>(m).AudioOutVolume, 0u); }},
        {0x10305, u"<record action=\"MESSAGE_WALL_MODEPREVIEW\"><wallid>wall1</wallid><flag>1</flag></record>", 0x10305,
         [](const TVKMSG &m) {
             auto &r = As<MSG_WALL_MODE_PREVIEW>(m);
             EXPECT_EQ(r.wallid, L"wall1");
             EXPECT_TRUE(r.flag); // read_bool takes "1" as true
         }},
        {0x10401, u"<record action=\"MESSAGE_CHANGE_SYSOPTION\"/>", 0x10401, None},
        {0x10501, u"<record action=\"MESSAGE_CUBE_STATUS\"/>", 0x10501, None},
        {0x10502, u"<record action=\"MESSAGE_PROCESSOR_STATUS\"/>", 0x10502, None},
        {0x10503,
         u"<record action=\"MESSAGE_SIGNAL_ONLINE_STATUS\" oid=\"s1\" "
         u"type=\"RT_SIGNAL\"><status>false</status><list><item oid=\"a\" type=\"RT_SIGNAL\"/><item "
         u"oid=\"b\"><status>0</status></item></list></record>",
         0x10503,
         [](const TVKMSG &m) {
             auto &r = As<MSG_DEVICE_ONLINE_STATUS>(m);
             ASSERT_TRUE(r.single);
             EXPECT_EQ(r.single->oid, L"s1");
             EXPECT_EQ(r.single->type, 3);
             EXPECT_FALSE(r.single->online);
             ASSERT_EQ(r.list.size(), 2u);
             EXPECT_TRUE(r.list.front()->online); // no "status": online
             EXPECT_EQ(r.list.back()->type, 0);   // no "type": 0, not RT_SIGNAL
             EXPECT_FALSE(r.list.back()->online);
         }},
        {0x10504,
         u"<record "
         u"action=\"MESSAGE_DEVICE_MONITORING_LIST\"><list><item><oid>d1</oid></item><item><oid>d2</oid></item></"
         u"list></record>",
         0x10504,
         [](const TVKMSG &m) {
             auto &r = As<MSG_DEVICE_MONITORING_LIST>(m);
             ASSERT_EQ(r.list.size(), 2u);
             EXPECT_EQ(r.list.front()->oid, L"d1");
         }},
        {0x10505, u"<record action=\"MESSAGE_DEVICE_CHANNEL_PARAM\"><param oid=\"n1\"/></record>", 0x10505,
         [](const TVKMSG &m) { EXPECT_TRUE(As<MSG_NERK_CHANNEL_PARAM>(m).param); }},
        // The KVM record has no header: its code stays whatever "action" says.
        {0x10601, u"<record action=\"MESSAGE_NONE\"><list><item wallid=\"w\"><x>5</x></item><item/></list></record>",
         0x10601,
         [](const TVKMSG &m) {
             auto &r = As<MSG_KVM>(m);
             ASSERT_EQ(r.list.size(), 2u);
             EXPECT_EQ(r.list.front()->wallid, L"w");
             EXPECT_EQ(r.list.front()->x, 5u);
             EXPECT_EQ(r.list.back()->handle, 0xFFFFFFFFu); // a new action's presets
             EXPECT_EQ(r.list.back()->mouseType, 512u);
         }},
        {0x10901,
         u"<record action=\"MESSAGE_DEVICE_WARN\" type=\"RT_SIGNAL\" "
         u"device=\"d1\"><time>t</time><warnlevel>2</warnlevel><code>9</code><desc>hot</desc></record>",
         0x10901,
         [](const TVKMSG &m) {
             auto &r = As<MSG_WARN_INFO>(m);
             ASSERT_TRUE(r.info);
             EXPECT_EQ(r.info->device, L"d1");
             EXPECT_EQ(r.info->warnlevel, 2u);
             EXPECT_EQ(r.info->desc, L"hot");
         }},
        {0x10902,
         u"<record action=\"MESSAGE_DEVICE_EVENT\" "
         u"device=\"d1\"><devid>x</devid><slot>4</slot><code>1</code><desc>e</desc></record>",
         0x10902,
         [](const TVKMSG &m) {
             auto &r = As<MSG_EVENT_INFO>(m);
             ASSERT_TRUE(r.info);
             EXPECT_EQ(r.info->devid, L"x");
             EXPECT_EQ(r.info->slot, 4u);
         }},
        {0x10903, u"<record action=\"MESSAGE_DISKFREEBYTES_NOTENOUGH\"/>", 0x10903, None},
        {0x10904, u"<record action=\"MESSAGE_DISPLAY_DEVICE_OFFLINE\"/>", 0x10904, None},
        {0x10905, u"<record action=\"MESSAGE_DISPLAY_DEVICE_ONLINE\"/>", 0x10905, None},
        {0x10906, u"<record action=\"MESSAGE_WARNCOUNT_OVERFLOW\" count=\"-1\"/>", 0x10906,
         [](const TVKMSG &m) { EXPECT_EQ(As<MSG_WARNCOUNTOVERFLOW>(m).count, -1); }},
        {0x10907,
         u"<record action=\"MESSAGE_AUTOPLAN_EXECUTE\"><name>night</name><starttime>22:00</starttime></record>",
         0x10907,
         [](const TVKMSG &m) {
             auto &r = As<MSG_AUTOPLAN_SERVEREXCUTE>(m);
             EXPECT_EQ(r.name, L"night");
             EXPECT_EQ(r.starttime, L"22:00");
         }},
        {0x10908,
         u"<record "
         u"action=\"MESSAGE_3RD_GB28181_PLATFORM_ON_OFFLINE\"><ResID>p1</ResID><bOnline>TRUE</bOnline><Time>t</Time></"
         u"record>",
         0x10908,
         [](const TVKMSG &m) {
             auto &r = As<GB28181_PLATFORM_ON_OFFLINE_MSG>(m);
             EXPECT_EQ(r.ResID, L"p1");
             EXPECT_TRUE(r.bOnline);
         }},
        {0x20000,
         u"<record action=\"LED_MSG_DEVICE_SEARCH\"><networkInfo><mac>aa</mac><ip>1.2.3.4</ip></networkInfo></record>",
         0x20000, [](const TVKMSG &m) { EXPECT_EQ(As<LED_DEVICE_SEARCH_MSG>(m).value.ip, L"1.2.3.4"); }},
        {0x20001, u"<record action=\"LED_MSG_DISCONNECT_SENDER\">sender-7</record>", 0x20001,
         [](const TVKMSG &m) { EXPECT_EQ(As<LED_DISCONNECT_SENDER_MSG>(m).value, L"sender-7"); }},
        {0x20002, u"<record action=\"LED_MSG_CREATEWALL\"><number>3</number><name>led</name></record>", 0x20002,
         [](const TVKMSG &m) {
             auto &r = As<LED_CREATEWALL_MSG>(m);
             EXPECT_EQ(r.value.number, 3u);
             EXPECT_EQ(r.value.name, L"led");
         }},
        {0x20003, u"<record action=\"LED_MSG_DELETEWALL\">12</record>", 0x20003,
         [](const TVKMSG &m) { EXPECT_EQ(As<LED_DELETEWALL_MSG>(m).value, 12u); }},
        {0x20004, u"<record action=\"LED_MSG_RECVCARD_OPTIONVALUE_CHANGE\"/>", 0x20004, None},
        {0x20005, u"<record action=\"MSG_BROADCAST_ADD_SPILTESCREEN\"><resSplit><wallid>w</wallid></resSplit></record>",
         0x20005,
         [](const TVKMSG &m) {
             auto &r = As<MSG_ADD_SPLITSCEEN>(m);
             ASSERT_TRUE(r.desc);
             EXPECT_EQ(r.desc->wallid, L"w");
         }},
        {0x30001,
         u"<record "
         u"action=\"MESSAGE_CREATE_SESSION\"><errorCode>1</errorCode><sessionId>s</sessionId><remoteNum>3</"
         u"remoteNum><remoteInfo><item><remoteSigOID>r1</remoteSigOID></item><item/></remoteInfo></record>",
         0x30001,
         [](const TVKMSG &m) {
             auto &r = As<MSG_NERK_CREATE_SESSION>(m);
             EXPECT_EQ(r.remoteNum, 3u); // not compared with the items
             ASSERT_EQ(r.remoteInfo.size(), 2u);
             EXPECT_EQ(r.remoteInfo.front().remoteSigOID, L"r1");
             EXPECT_EQ(r.remoteInfo.back().twoDimensionCodeLen, 0u);
         }},
        {0x30002,
         u"<record action=\"MESSAGE_DESTROY_SESSION\"><errorCode>70000</errorCode><sessionId>s</sessionId></record>",
         0x30002, [](const TVKMSG &m) { EXPECT_EQ(As<MSG_NERK_DESTROY_SESSION>(m).errorCode, 4464u); }},
        {0x40001,
         u"<record action=\"MESSAGE_KVMBOX_INTERFACE_SESSION\" deviceid=\"k1\"><kvmInfo><item deviceID=\"4294967296\" "
         u"infrareCount=\"2\"/></kvmInfo></record>",
         0x40001,
         [](const TVKMSG &m) {
             auto &r = As<MSG_NERK_KVMCTRLINTERFACE>(m);
             EXPECT_EQ(r.deviceid, L"k1");
             ASSERT_EQ(r.kvmInfo.size(), 1u);
             EXPECT_EQ(r.kvmInfo.front().deviceID, 4294967296ull);
             EXPECT_EQ(r.kvmInfo.front().comCount, 0u);
         }},
        // A code outside the table: a plain record read from the header.
        {0x10701, u"<record detail=\"true\"/>", 0, [](const TVKMSG &m) { EXPECT_TRUE(m.detail); }},
    };
    return rows;
}

} // namespace

TEST(MessageDecode, EveryMessageCodeDecodesFromTheBodyTheMasterSends)
{
    for (const Row &row : Rows()) {
        SCOPED_TRACE(::testing::Message() << std::hex << "code 0x" << row.code);
        const auto m = DecodePushedMessage(row.code, Body(row.record));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->code, row.expectCode);
        row.check(*m);
    }
}

TEST(MessageDecode, HeaderQuirks)
{
    struct Case {
        std::u16string record;
        std::int32_t code;
        bool detail;
        std::uint32_t level;
    } cases[] = {
        {u"<record action=\"message_open_window\"/>", 0x10201, false, 0},              // names in any case
        {u"<record action=\"MESSAGE_OPEN_WINDOW\" detail=\"1\"/>", 0x10201, false, 0}, // only "true" is true here
        {u"<record action=\"MESSAGE_OPEN_WINDOW\" detail=\"TRUE\" MsgSendLevel=\"\"/>", 0x10201, true, 0},
        {u"<record action=\"MESSAGE_OPEN_WINDOW\" MsgSendLevel=\"4294967296\"/>", 0x10201, false, 4294967295u},
        {u"<record/>", 0, false, 0}, // no action: class kept, code 0
        {u"<record action=\"NOT_A_MESSAGE\"/>", 0, false, 0},
    };
    for (const auto &c : cases) {
        const auto m = DecodePushedMessage(0x10201, Body(c.record));
        EXPECT_NE(dynamic_cast<const MSG_OPEN_WND *>(m.get()), nullptr);
        EXPECT_EQ(m->code, c.code);
        EXPECT_EQ(m->detail, c.detail);
        EXPECT_EQ(m->MsgSendLevel, c.level);
    }
    // A root of another name and an empty or broken body are read alike.
    EXPECT_EQ(DecodePushedMessage(0x10201, u"<x><record action=\"MESSAGE_CLOSE_WINDOW\"/></x>")->code, 0x10203);
    for (std::u16string body : {std::u16string(), std::u16string(u"<message><record")}) {
        EXPECT_EQ(DecodePushedMessage(0x10201, body)->code, 0);
        EXPECT_EQ(DecodePushedMessage(0x10601, body)->code, 0x10601); // the KVM record keeps its code
    }
}

TEST(MessageDecode, AddedOrModifiedModeAndCreatorAreReadInFull)
{
    struct Case {
        std::uint32_t code;
        const char16_t *action;
        const char16_t *type;
        bool full;
    } cases[] = {
        {0x10101, u"MESSAGE_ADD_RESOURCE", u"RT_MODE", true},
        {0x10102, u"MESSAGE_MODIFY_RESOURCE", u"RT_CREATOR", true},
        {0x10107, u"MESSAGE_UPDATE_RESOURCE", u"RT_MODE", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.code);
        const auto m = DecodePushedMessage(c.code, Body(u"<record action=\"" + std::u16string(c.action) +
                                                        u"\" detail=\"false\"><item type=\"" + c.type +
                                                        u"\" oid=\"x\"/></record>"));
        const auto &r = As<MSG_RESOURCE>(*m);
        EXPECT_EQ(r.detail, c.full);
        ASSERT_TRUE(r.resource);
        if (std::u16string(c.type) == u"RT_MODE")
            EXPECT_EQ(dynamic_cast<const MODE_RESOURCE *>(r.resource.get()) != nullptr, c.full);
        else
            EXPECT_NE(dynamic_cast<const CENTRAL_RESOURCE *>(r.resource.get()), nullptr);
    }
}

TEST(MessageDecode, MultiAddReadsItsListWithTheSecondDetailAttribute)
{
    // The master writes the message's "detail" and then the list's: the header
    // takes the first, the list the second.
    const auto m = DecodePushedMessage(
        0x10106,
        Body(u"<record action=\"MESSAGE_MULTI_ADD_RESOURCE\" detail=\"false\" type=\"RT_SIGNAL\" detail=\"true\">"
             u"<list><item type=\"RT_SIGNAL\" oid=\"s1\"/></list></record>"));
    const auto &r = As<MSG_RESOURCE_MULTI_ADD>(*m);
    EXPECT_FALSE(r.detail);
    EXPECT_TRUE(r.list.detail);
    EXPECT_EQ(r.list.type, 3);
}

TEST(MessageDecode, KvmMessagesMergeInArrivalOrderAndNothingElseMerges)
{
    auto a = DecodePushedMessage(0x10601, Body(u"<record><list><item><x>1</x></item></list></record>"));
    auto b =
        DecodePushedMessage(0x10601, Body(u"<record><list><item><x>2</x></item><item><x>3</x></item></list></record>"));
    auto other = DecodePushedMessage(0x10201, Body(u"<record action=\"MESSAGE_OPEN_WINDOW\"/>"));
    EXPECT_TRUE(IsKvmMessage(*a));
    EXPECT_FALSE(IsKvmMessage(*other));
    ASSERT_TRUE(MergeKvmMessages(*a, *b));
    std::vector<std::uint32_t> xs;
    for (const auto &k : As<MSG_KVM>(*a).list)
        xs.push_back(k->x);
    EXPECT_EQ(xs, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_TRUE(As<MSG_KVM>(*b).list.empty());
    EXPECT_FALSE(MergeKvmMessages(*a, *other));
}
