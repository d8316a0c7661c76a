// Every pushed-message body as a client receives it: each record is broadcast
// to a logged-in message session over loopback and the frame's body bytes
// are compared with the UTF-16LE text of the expected document, written out
// by hand from the message forms (raw XML, no declaration, no byte-order
// mark, attributes in the order the forms give them).
#include "msg_broadcaster.h"
#include "net_server.h"
#include "sessions.h"
#include "wire_client.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <gtest/gtest.h>

#include <sstream>

using namespace qsv;
using qsvtest::WireClient;

namespace {

// Puts a zero byte after each character, which is UTF-16LE for ASCII text alone: "ab" becomes 61
// 00 62 00. An expected text with a character above 0x7F would need a real conversion here.
std::string Utf16Bytes(const std::string &s)
{
    std::string out;
    for (char c : s) {
        out += c;
        out += '\0';
    }
    return out;
}

// Takes a finished record element. Rec goes through here, and the KVM control case calls it
// directly because its record has none of the attributes Rec puts in.
std::string Doc(const std::string &record) { return "<message version=\"1\">" + record + "</message>"; }

// "record" with the three common attributes, further attributes and content.
std::string Rec(const char *action, const std::string &attrs, const std::string &content, bool detail = false,
                unsigned level = 0)
{
    // The attribute order is part of the expectation, since bodies are compared as bytes. attrs is
    // appended with nothing in between, so a non-empty one has to begin with its own space.
    std::string head = std::string("<record action=\"") + action + "\" detail=\"" + (detail ? "true" : "false") +
                       "\" MsgSendLevel=\"" + std::to_string(level) + "\"" + attrs;
    // Empty content gives the self-closed form. Content goes in unescaped, so a case whose text
    // holds markup characters spells out the escaped form itself.
    return Doc(content.empty() ? head + "/>" : head + ">" + content + "</record>");
}

// The leading space lets the result follow "<item" directly or serve as Rec's attrs. Section,
// order and kvmID are fixed at "", -1 and 0, and the cases that use this header leave those three
// alone. The name is inserted as given, so callers pass it already escaped.
std::string Header(const char *type, const char *oid, const char *name)
{
    return std::string(" type=\"") + type + "\" oid=\"" + oid + "\" name=\"" + name +
           "\" Section=\"\" order=\"-1\" kvmID=\"0\"";
}

// Builds a new user on each call, so no two records share one. Its values must stay in step with
// kUserFields and with the Header arguments of the login and logout cases.
std::shared_ptr<ONLINE_USER_RESOURCE> User()
{
    auto u = std::make_shared<ONLINE_USER_RESOURCE>();
    u->type = RT_USER;
    u->oid = L"RT_USER.alice";
    u->name = L"alice";
    u->client = L"127.0.0.1:4000";
    u->time = L"2024-05-06 07:08:09";
    u->UserAgent = L"desk";
    return u;
}

// The oid and name come a second time here as elements, besides the header attributes. User() sets
// no separate address for ip: the expected text is the same as client.
const std::string kUserFields = "<client>127.0.0.1:4000</client><time>2024-05-06 07:08:09</time>"
                                "<User-Agent>desk</User-Agent><oid>RT_USER.alice</oid><name>alice</name>"
                                "<ip>127.0.0.1:4000</ip>";

// The text form of Rect() below; change the two together. The third and fourth numbers are a width
// and a height, not a right and bottom edge, and the negative left and top check that signs
// survive.
const std::string kRect = "<wndrect><left>-10</left><top>-20</top><width>300</width><height>200</height></wndrect>";
TVK_RECT Rect() { return TVK_RECT{-10, -20, 300, 200}; }

// A case holds a factory rather than a record, because a record may be taken over by the
// broadcaster and can't then serve for another send. "what" points at a string literal, so it
// stays valid when the table is copied or returned.
struct Case {
    const char *what;
    std::function<TVKMSG_PTR()> make;
    std::string expected;
};

// For messages that are built without arguments. Those that need a code or a reason in their
// constructor call make_unique themselves.
template <class T> std::unique_ptr<T> Make() { return std::make_unique<T>(); }

// Builds the whole table anew on each call. To add a case, set the fields in the factory and write
// the expected text by hand; deriving it from the record's own writer would compare that writer
// with itself.
std::vector<Case> Cases()
{
    std::vector<Case> c;
    c.push_back({"bare record of a code without a writer",
                 [] { return TVKMSG_PTR(Make<MSG_DISKFREEBYTES_NOTENOUGH>()); },
                 Rec("MESSAGE_DISKFREEBYTES_NOTENOUGH", "", "")});
    c.push_back({"bare record keeps detail and level",
                 [] {
                     // The base type is given just a numeric code, and the expected action name
                     // has to be found from that number. detail and MsgSendLevel differ from Rec's
                     // defaults so that both are seen to reach the record.
                     auto m = std::make_unique<TVKMSG>(0x10205);
                     m->detail = true;
                     m->MsgSendLevel = 7;
                     return TVKMSG_PTR(std::move(m));
                 },
                 Rec("MESSAGE_CHANGE_WINDOW_PARAM", "", "", true, 7)});
    c.push_back({"user login",
                 [] {
                     auto m = Make<MSG_USER_LOGIN>();
                     m->user = User();
                     return TVKMSG_PTR(std::move(m));
                 },
                 Rec("MESSAGE_USER_LOGIN", Header("RT_USER", "RT_USER.alice", "alice"), kUserFields)});
    // With user left unset, neither the header attributes nor the user elements are expected, and
    // the record closes itself.
    c.push_back({"user login without a user", [] { return TVKMSG_PTR(Make<MSG_USER_LOGIN>()); },
                 Rec("MESSAGE_USER_LOGIN", "", "")});
    c.push_back({"user logout",
                 [] {
                     // The constructor argument comes out as the reason element: 2 gives
                     // <reason>2</reason>, after the user fields and the logout time.
                     auto m = std::make_unique<MSG_USER_LOGOUT>(2);
                     m->user = User();
                     m->timelogout = L"2024-05-06 08:00:00";
                     return TVKMSG_PTR(std::move(m));
                 },
                 Rec("MESSAGE_USER_LOGOUT", Header("RT_USER", "RT_USER.alice", "alice"),
                     kUserFields + "<timelogout>2024-05-06 08:00:00</timelogout><reason>2</reason>")});
    c.push_back(
        {"delete a wall: header only",
         [] {
             auto m = Make<MSG_RESOURCE_DELETE>();
             // The name tests attribute escaping: "<" becomes "&lt;" while ">" stays as it is, so
             // "Wall <1>" is expected as "Wall &lt;1>".
             m->resource = std::make_shared<TVK_RESOURCE>(L"w1", RT_WALL, L"Wall <1>", 0);
             m->groupid = L"g1";
             // Set so that a user attribute would show up if this message wrote one. The add
             // message in the next case does write its user.
             m->user = L"not written";
             return TVKMSG_PTR(std::move(m));
         },
         Rec("MESSAGE_DELETE_RESOURCE", " groupid=\"g1\"", "<item" + Header("RT_WALL", "w1", "Wall &lt;1>") + "/>")});
    c.push_back({"add a device-part resource: header only whatever the detail",
                 [] {
                     auto m = std::make_unique<MSG_RESOURCE>(MESSAGE_ADD_RESOURCE);
                     m->detail = true;
                     // The type is a bare number that has to come out by name, as RT_CUBELOOP.
                     // Although detail is on and appears as "true" on the record, the item holds
                     // nothing beyond its header.
                     m->resource = std::make_shared<TVK_RESOURCE>(L"p1", 0xF001, L"part", 0);
                     m->groupid = L"g";
                     m->user = L"RT_USER.admin";
                     return TVKMSG_PTR(std::move(m));
                 },
                 Rec("MESSAGE_ADD_RESOURCE", " groupid=\"g\" user=\"RT_USER.admin\"",
                     "<item" + Header("RT_CUBELOOP", "p1", "part") + "/>", true)});
    c.push_back({"refresh a group",
                 [] {
                     auto m = Make<MSG_REFRESH_GROUP_RESOURCE>();
                     m->type = RT_SIGNAL;
                     m->groupid = L"RT_SIGNAL.ROOT.ID";
                     return TVKMSG_PTR(std::move(m));
                 },
                 Rec("MESSAGE_REFRESH_GROUP_RESOURCE", " type=\"RT_SIGNAL\" groupid=\"RT_SIGNAL.ROOT.ID\"", "")});
    // The message's own detail keeps its default, which gives the "false" that Rec writes. The
    // list's detail is a separate field and gives the later "true" among the further attributes.
    c.push_back(
        {"multi add: two detail attributes, the message's then the list's",
         [] {
             auto m = Make<MSG_RESOURCE_MULTI_ADD>();
             m->list.type = RT_USER;
             m->list.detail = true;
             m->list.groupid = L"grp";
             auto g = std::make_shared<GROUP_RESOURCE>();
             g->oid = L"grp";
             g->name = L"G";
             g->type = RT_GROUP;
             // The group goes into a <group> element beside the list, not inside it. No members
             // are added, yet an empty <list/> is still expected ahead of it.
             m->list.groups.push_back(g);
             m->user = L"RT_USER.admin";
             return TVKMSG_PTR(std::move(m));
         },
         Rec("MESSAGE_MULTI_ADD_RESOURCE", " type=\"RT_USER\" detail=\"true\" groupid=\"grp\" user=\"RT_USER.admin\"",
             "<list/><group><item" + Header("RT_GROUP", "grp", "G") + "/></group>")});
    c.push_back(
        {"air screen",
         [] {
             auto m = Make<MSG_NERK_AIR_SCREEN>();
             m->param = std::make_shared<NERK_AIR_SCREEN_MODE>();
             m->param->sceneId = L"s";
             m->param->mode = L"m";
             m->param->wallid = L"w";
             m->param->name = L"n";
             m->param->wndrect = Rect();
             return TVKMSG_PTR(std::move(m));
         },
         Rec("MESSAGE_NERK_AIR_SCREEN", "",
             "<param><sceneId>s</sceneId><mode>m</mode><wallid>w</wallid><name>n</name>" + kRect + "</param>")});
    // No path is set for the move, and an empty <spathroad/> is expected after the rectangle
    // rather than nothing.
    c.push_back({"move a window",
                 [] {
                     auto m = Make<MSG_MOVE_WND>();
                     m->oid = L"wall";
                     m->handle = 7;
                     m->wndrect = Rect();
                     return TVKMSG_PTR(std::move(m));
                 },
                 Rec("MESSAGE_MOVE_WINDOW", " oid=\"wall\" handle=\"7\"", kRect + "<spathroad/>")});
    c.push_back(
        {"close a KVM window",
         [] {
             auto m = Make<MSG_CLOSE_WND>();
             m->oid = L"wall";
             // The largest unsigned 32-bit value, 2^32 - 1. Written through a signed type it would
             // come out as -1.
             m->handle = 4294967295u;
             m->type = WT_KVM;
             // Unlike oid, handle and type, the group id is expected as a child element, not as an
             // attribute.
             m->groupid = L"g";
             return TVKMSG_PTR(std::move(m));
         },
         Rec("MESSAGE_CLOSE_WINDOW", " oid=\"wall\" handle=\"4294967295\" type=\"WT_KVM\"", "<groupid>g</groupid>")});
    c.push_back(
        {"window style",
         [] {
             auto m = Make<MSG_CHANGE_WND_STYLE>();
             m->oid = L"wall";
             m->handle = 1;
             m->style = 3;
             // All 32 bits set: the mask is expected in unsigned decimal, 4294967295, not in
             // hexadecimal and not as -1.
             m->mask = 0xFFFFFFFFu;
             return TVKMSG_PTR(std::move(m));
         },
         Rec("MESSAGE_CHANGE_WINDOW_STYLE", " oid=\"wall\" handle=\"1\"", "<style>3</style><mask>4294967295</mask>")});
    c.push_back({"clear windows, types in ascending order",
                 [] {
                     auto m = Make<MSG_CLEAR_WND>();
                     m->oid = L"wall";
                     // Listed with WT_KVM first on purpose. The type numbered 1 is expected first,
                     // as WT_LSP, so the output follows the values and not the order in which they
                     // were given.
                     m->types = {WT_KVM, 1};
                     return TVKMSG_PTR(std::move(m));
                 },
                 Rec("MESSAGE_CLEAR_WINDOW", " oid=\"wall\"",
                     "<clear><item type=\"WT_LSP\"/><item type=\"WT_KVM\"/></clear>")});
    // An empty set still gives a <clear/> element, so the record has content and doesn't close
    // itself.
    c.push_back({"clear windows, empty set",
                 [] {
                     auto m = Make<MSG_CLEAR_WND>();
                     m->oid = L"wall";
                     return TVKMSG_PTR(std::move(m));
                 },
                 Rec("MESSAGE_CLEAR_WINDOW", " oid=\"wall\"", "<clear/>")});
    c.push_back({"parameter file",
                 [] {
                     auto m = Make<MSG_UPDATE_WND_PARAM_FILE>();
                     m->oid = L"wall";
                     m->handle = 2;
                     m->paramfile = L"p.xml";
                     return TVKMSG_PTR(std::move(m));
                 },
                 Rec("MESSAGE_UPDATE_WND_PARAM_FILE", " oid=\"wall\" handle=\"2\"", "<paramfile>p.xml</paramfile>")});
    c.push_back(
        {"audio volume",
         [] {
             auto m = Make<MSG_AUDIO_VOLUME_CHANGED>();
             m->oid = L"wall";
             m->handle = 2;
             // The largest value 16 bits can hold; a signed 16-bit type would turn it into -1.
             m->AudioOutVolume = 65535;
             return TVKMSG_PTR(std::move(m));
         },
         Rec("MESSAGE_AUDIOVOLUME_CHANGED", " oid=\"wall\" handle=\"2\"", "<AudioOutVolume>65535</AudioOutVolume>")});
    c.push_back({"mode preview",
                 [] {
                     auto m = Make<MSG_WALL_MODE_PREVIEW>();
                     m->wallid = L"wall";
                     m->flag = true;
                     return TVKMSG_PTR(std::move(m));
                 },
                 Rec("MESSAGE_WALL_MODEPREVIEW", "", "<wallid>wall</wallid><flag>true</flag>")});
    c.push_back(
        {"online status, single entry",
         [] {
             auto m = Make<MSG_DEVICE_ONLINE_STATUS>();
             // The single entry is spread over the record: its oid and type become record
             // attributes and its status a child element. The list, empty here, is still written
             // after it.
             m->single = std::make_shared<DEVICE_ONLINE_STATUS>(DEVICE_ONLINE_STATUS{L"s1", RT_SIGNAL, true});
             return TVKMSG_PTR(std::move(m));
         },
         Rec("MESSAGE_SIGNAL_ONLINE_STATUS", " oid=\"s1\" type=\"RT_SIGNAL\"", "<status>true</status><list/>")});
    c.push_back(
        {"online status, list only",
         [] {
             auto m = Make<MSG_DEVICE_ONLINE_STATUS>();
             // With no single entry the record has neither oid, type nor a status of its own. The
             // list item carries the same three values itself, with oid and type as attributes.
             m->list.push_back(std::make_shared<DEVICE_ONLINE_STATUS>(DEVICE_ONLINE_STATUS{L"a", RT_DVS, false}));
             return TVKMSG_PTR(std::move(m));
         },
         Rec("MESSAGE_SIGNAL_ONLINE_STATUS", "",
             "<list><item oid=\"a\" type=\"RT_DVS\"><status>false</status></item></list>")});
    c.push_back({"warning",
                 [] {
                     auto m = Make<MSG_WARN_INFO>();
                     m->info = std::make_shared<STU_WARN_INFO>();
                     m->info->type = RT_PROCESSOR;
                     m->info->device = L"proc";
                     m->info->time = L"2024-01-02 03:04:05";
                     m->info->warnlevel = 2;
                     m->info->code = 5;
                     // Tests escaping in element text: the ampersand is expected as "&amp;".
                     m->info->desc = L"fan & power";
                     return TVKMSG_PTR(std::move(m));
                 },
                 Rec("MESSAGE_DEVICE_WARN", " type=\"RT_PROCESSOR\" device=\"proc\"",
                     "<time>2024-01-02 03:04:05</time><warnlevel>2</warnlevel><code>5</code>"
                     "<desc>fan &amp; power</desc>")});
    c.push_back({"event with the largest code",
                 [] {
                     auto m = Make<MSG_EVENT_INFO>();
                     m->info = std::make_shared<STU_EVENT_INFO>();
                     m->info->type = RT_WALL;
                     m->info->device = L"w";
                     m->info->devid = L"RT_WALL.1";
                     m->info->slot = 1;
                     m->info->time = L"t";
                     m->info->id = 9;
                     // 0xFFFFFFFF must arrive as 4294967295. The event's data is never filled in
                     // and is expected as an empty <data/> at the end.
                     m->info->code = 0xFFFFFFFFu;
                     m->info->desc = L"disable";
                     return TVKMSG_PTR(std::move(m));
                 },
                 Rec("MESSAGE_DEVICE_EVENT", " type=\"RT_WALL\" device=\"w\"",
                     "<devid>RT_WALL.1</devid><slot>1</slot><time>t</time><id>9</id><code>4294967295</code>"
                     "<desc>disable</desc><data/>")});
    c.push_back({"warning count overflow",
                 [] {
                     auto m = Make<MSG_WARNCOUNTOVERFLOW>();
                     m->count = 1000;
                     return TVKMSG_PTR(std::move(m));
                 },
                 Rec("MESSAGE_WARNCOUNT_OVERFLOW", " count=\"1000\"", "")});
    c.push_back({"automatic plan",
                 [] {
                     auto m = Make<MSG_AUTOPLAN_SERVEREXCUTE>();
                     m->name = L"night";
                     m->starttime = L"22:00";
                     return TVKMSG_PTR(std::move(m));
                 },
                 Rec("MESSAGE_AUTOPLAN_EXECUTE", "", "<name>night</name><starttime>22:00</starttime>")});
    c.push_back(
        {"GB28181 platform",
         [] {
             auto m = Make<GB28181_PLATFORM_ON_OFFLINE_MSG>();
             m->ResID = L"r";
             m->bOnline = true;
             m->Time = L"t";
             return TVKMSG_PTR(std::move(m));
         },
         Rec("MESSAGE_3RD_GB28181_PLATFORM_ON_OFFLINE", "", "<ResID>r</ResID><bOnline>true</bOnline><Time>t</Time>")});
    c.push_back({"LED sender disconnected: text inside record",
                 [] {
                     // The value stands as plain text directly in the record, with no element of
                     // its own around it.
                     auto m = std::make_unique<LED_DISCONNECT_SENDER_MSG>(LED_MSG_DISCONNECT_SENDER);
                     m->value = L"S-1";
                     return TVKMSG_PTR(std::move(m));
                 },
                 Rec("LED_MSG_DISCONNECT_SENDER", "", "S-1")});
    c.push_back({"LED wall deleted",
                 [] {
                     auto m = std::make_unique<LED_DELETEWALL_MSG>(LED_MSG_DELETEWALL);
                     m->value = 3;
                     return TVKMSG_PTR(std::move(m));
                 },
                 Rec("LED_MSG_DELETEWALL", "", "3")});
    // The flat fields are expected in nested groups: rows and cols under <scale>, width and height
    // under <resol>, and the card's id and address under <mfcard>. With no receiving cards,
    // <lstRecvcard/> still closes the body.
    c.push_back({"LED wall created without receiving cards",
                 [] {
                     auto m = std::make_unique<LED_CREATEWALL_MSG>(LED_MSG_CREATEWALL);
                     m->value.number = 4;
                     m->value.name = L"led";
                     m->value.mfcardId = L"mf";
                     m->value.mfcardIp = L"10.1.1.1";
                     m->value.rows = 2;
                     m->value.cols = 3;
                     m->value.width = 1920;
                     m->value.height = 1080;
                     return TVKMSG_PTR(std::move(m));
                 },
                 Rec("LED_MSG_CREATEWALL", "",
                     "<number>4</number><name>led</name><mfcard><mfcardid><id>mf</id></mfcardid><ip>10.1.1.1</ip>"
                     "</mfcard><scale><row>2</row><col>3</col></scale><resol><width>1920</width>"
                     "<height>1080</height></resol><lstRecvcard/>")});
    c.push_back({"LED device found",
                 [] {
                     auto m = std::make_unique<LED_DEVICE_SEARCH_MSG>(LED_MSG_DEVICE_SEARCH);
                     m->value.type = 1;
                     m->value.senderId = L"s";
                     // 2^64 - 1, the largest unsigned 64-bit value. It would lose digits in a
                     // double and turn negative in a signed type.
                     m->value.recvcardId = 18446744073709551615ull;
                     m->value.mfcardId = L"m";
                     m->value.mac = L"aa";
                     m->value.ip = L"1.2.3.4";
                     m->value.mask = L"255.0.0.0";
                     m->value.gateway = L"1.0.0.1";
                     // One flat value is split in two: the type and the three ids go under
                     // <deviceInfo>, the four address fields under <networkInfo>.
                     return TVKMSG_PTR(std::move(m));
                 },
                 Rec("LED_MSG_DEVICE_SEARCH", "",
                     "<deviceInfo><type>1</type><deviceid><sender><id>s</id></sender><recvcard>"
                     "<id>18446744073709551615</id></recvcard><mfcard><id>m</id></mfcard></deviceid></deviceInfo>"
                     "<networkInfo><mac>aa</mac><ip>1.2.3.4</ip><mask>255.0.0.0</mask>"
                     "<gateway>1.0.0.1</gateway></networkInfo>")});
    c.push_back({"split screen",
                 [] {
                     auto m = Make<MSG_ADD_SPLITSCEEN>();
                     m->desc = std::make_shared<SPLIT_SCREEN_DESC>();
                     m->desc->wallid = L"w";
                     m->desc->splitScreenID = L"sp";
                     m->desc->topHeightDisable = 1;
                     m->desc->leftWidthDisable = 2;
                     m->desc->rightWidthDisable = 3;
                     // The same four numbers as in kRect, but the element around them is
                     // <splitScreenArea>, so the expected text is written out instead of reusing
                     // kRect.
                     m->desc->areas.push_back(Rect());
                     return TVKMSG_PTR(std::move(m));
                 },
                 Rec("MSG_BROADCAST_ADD_SPILTESCREEN", "",
                     "<resSplit><wallid>w</wallid><splitScreenID>sp</splitScreenID>"
                     "<topHeightDisable>1</topHeightDisable><leftWidthDisable>2</leftWidthDisable>"
                     "<rightWidthDisable>3</rightWidthDisable><list><item><splitScreenArea><left>-10</left>"
                     "<top>-20</top><width>300</width><height>200</height></splitScreenArea></item></list>"
                     "</resSplit>")});
    c.push_back({"remote session created",
                 [] {
                     auto m = Make<MSG_NERK_CREATE_SESSION>();
                     m->errorCode = 0;
                     m->sessionId = L"x";
                     m->remoteNum = 1;
                     // Positional initialisation: the five values match the item's elements in the
                     // order written below. remoteNum is set separately above and has to be kept
                     // equal to the number of entries by hand.
                     m->remoteInfo.push_back(NERK_REMOTE_INFO{L"o", L"n", L"s", 4, L"code"});
                     return TVKMSG_PTR(std::move(m));
                 },
                 Rec("MESSAGE_CREATE_SESSION", "",
                     "<errorCode>0</errorCode><sessionId>x</sessionId><remoteNum>1</remoteNum><remoteInfo><item>"
                     "<remoteSigOID>o</remoteSigOID><remoteSigName>n</remoteSigName>"
                     "<remoteSigSection>s</remoteSigSection><twoDimensionCodeLen>4</twoDimensionCodeLen>"
                     "<twoDimensionCodeData>code</twoDimensionCodeData></item></remoteInfo>")});
    c.push_back({"remote session destroyed",
                 [] {
                     auto m = Make<MSG_NERK_DESTROY_SESSION>();
                     m->errorCode = 65535;
                     m->sessionId = L"x";
                     return TVKMSG_PTR(std::move(m));
                 },
                 Rec("MESSAGE_DESTROY_SESSION", "", "<errorCode>65535</errorCode><sessionId>x</sessionId>")});
    c.push_back({"KVM-box interfaces",
                 [] {
                     auto m = Make<MSG_NERK_KVMCTRLINTERFACE>();
                     m->deviceid = L"box";
                     // Positional as well: 5, 1, 2, 3 become deviceID, comCount, infrareCount and
                     // IOCount. The record's own deviceid attribute is a separate value, "box".
                     m->kvmInfo.push_back(NERK_KVM_INFO{5, 1, 2, 3});
                     return TVKMSG_PTR(std::move(m));
                 },
                 Rec("MESSAGE_KVMBOX_INTERFACE_SESSION", " deviceid=\"box\"",
                     "<kvmInfo><item deviceID=\"5\" comCount=\"1\" infrareCount=\"2\" IOCount=\"3\"/></kvmInfo>")});
    c.push_back({"KVM control: record without attributes",
                 [] {
                     // The numeric fields below run from 1 to 10, each with a different value, so
                     // two fields swapped in the output can't pass unnoticed. The record names no
                     // action here; the code is still checked through the frame header in the
                     // test.
                     auto m = Make<MSG_KVM>();
                     auto item = std::make_shared<KVM_ITEM>();
                     item->wallid = L"w";
                     item->handle = 3;
                     item->signal = L"s";
                     item->flag = L"f";
                     item->mouseType = 1;
                     item->mouseFlag = 2;
                     item->x = 3;
                     item->y = 4;
                     item->norCo = 5;
                     item->mouseWheel = 6;
                     item->keyType = 7;
                     item->keyCodeType = 8;
                     item->keyVirtualCode = 9;
                     item->keyScanCode = 10;
                     m->list.push_back(item);
                     return TVKMSG_PTR(std::move(m));
                 },
                 Doc("<record><list><item wallid=\"w\" handle=\"3\"><signal>s</signal><flag>f</flag>"
                     "<mouse-type>1</mouse-type><mouse-flag>2</mouse-flag><x>3</x><y>4</y><norCo>5</norCo>"
                     "<mouse-wheel>6</mouse-wheel><key-type>7</key-type><key-code-type>8</key-code-type>"
                     "<key-virtual-code>9</key-virtual-code><key-scan-code>10</key-scan-code></item></list>"
                     "</record>")});
    return c;
}

// Stands in for the password check: whatever name and password come, the login succeeds with both
// rights. It touches no shared state, so it may be called on any thread.
LoginCheck Anyone(const std::wstring &, const std::wstring &)
{
    LoginCheck ok;
    ok.status = MakeMasterResult(kStatusOk);
    ok.permissions = {RIGHT_KVM_SERVER, RIGHT_KVM_MESSAGES};
    return ok;
}

// A broadcaster listening on loopback and one message session logged in
// with both KVM rights, so every record reaches it.
class MessageBodies : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto pool = std::make_shared<CCmdThreadPool>();
        // The pool and the login check are installed before the broadcaster listens, so both are
        // in place when the first connection's login arrives.
        pool->CreateThreadPool(2);
        SetCommandPool(pool);
        SetLoginCheck(&Anyone);
        b.Start();
        int port = 0;
        std::ostringstream log;
        // Port 0 lets the system pick a free port, which comes back through port and is then used
        // by Connect. When an ASSERT fails here, GoogleTest skips the test body but still runs
        // TearDown.
        ASSERT_EQ(b.Listen("127.0.0.1", 0, log, &port, true), 0u);
        ASSERT_TRUE(c.Connect(port));
        const std::string login = "<request><name>a</name><pwd>b</pwd></request>";
        ASSERT_TRUE(
            c.SendRaw(WireClient::Encode(1, COMMAND_USER_LOGIN_CODE, std::u16string(login.begin(), login.end()))));
        // Waits for the login's answer and takes it off the stream. Without this the first Read in
        // a test would return that answer instead of the pushed message.
        ASSERT_TRUE(c.Read(5000));
    }
    void TearDown() override
    {
        // The broadcaster outlives the fixture, so its sessions and listener are stopped here, and
        // the login check is reset so that it doesn't carry over into later tests.
        b.StopAll();
        SetLoginCheck(nullptr);
    }
    // The next frame's body as narrow text (the bodies here are ASCII).
    static std::string Narrow(const std::string &body)
    {
        std::string narrow;
        // Keeps the low byte of each pair and drops the high one. The condition i + 1 < size
        // leaves out an odd last byte and also holds for an empty body, where size - 1 would wrap
        // around.
        for (size_t i = 0; i + 1 < body.size(); i += 2)
            narrow += body[i];
        return narrow;
    }

    // A reference to the one shared instance, not a broadcaster per test. Whatever a test leaves
    // in it is seen by the next one unless TearDown clears it.
    CTVKMsgBroadcaster &b = CTVKMsgBroadcaster::GetInstance();
    WireClient c;
};

} // namespace

// The record taken over and framed by the broadcaster, and the record only
// lent (its text written on the sender's thread, or read back from it) give
// the same frame.
TEST_F(MessageBodies, EveryBodyArrivesAsTheFormsWriteIt)
{
    // Cases() is called again for each pass, so both ways of sending start from newly built
    // records.
    for (const bool lent : {false, true})
        for (const auto &k : Cases()) {
            SCOPED_TRACE(std::string(k.what) + (lent ? ", lent" : ", taken over"));
            TVKMSG_PTR m = k.make();
            // Read before sending, because after Broadcast the record may belong to the
            // broadcaster and m must not be used any more.
            const auto code = static_cast<std::uint32_t>(m->code);
            if (lent)
                b.BroadcastCopy(*m);
            else
                b.Broadcast(m);
            auto p = c.Read(5000);
            // Stops at the first missing frame. Going on would pair later cases with the wrong
            // frames and bury the real failure.
            ASSERT_TRUE(p);
            EXPECT_EQ(p->words[2], code);
            // The header's length word counts bytes, not characters: a body of 10 characters gives
            // 20.
            EXPECT_EQ(p->words[8], p->body.size());
            // The narrow comparison is there for a readable failure message. It ignores the high
            // bytes, so the next line compares the full bytes too.
            EXPECT_EQ(Narrow(p->body), k.expected);
            EXPECT_EQ(p->body, Utf16Bytes(k.expected));
        }
}

// A lent record is sent as it stood when it was broadcast: its sender may
// change it at once. One whose text cannot be written is not sent at all.
TEST_F(MessageBodies, ALentRecordLeavesAsItWasAndOneThatCannotBeWrittenNotAtAll)
{
    MSG_OPEN_WND open;
    open.oid = L"wall";
    open.window = std::make_shared<TVK_WINDOW>();
    open.window->type = WT_DSP;
    open.window->handle = 7;
    b.BroadcastCopy(open);
    // The window is held by a shared pointer. A broadcaster that kept just a copy of the message
    // would still point to this same window, and could send 8 instead of 7.
    open.window->handle = 8;
    open.oid = std::wstring(L"bad") + wchar_t(0xD800); // a lone surrogate: no text holds it
    b.BroadcastCopy(open);
    open.oid = L"after";
    b.BroadcastCopy(open);

    // Frames arrive in the order they were sent, so the first must still show the old oid and
    // handle although both were changed right after the call.
    auto first = c.Read(5000);
    ASSERT_TRUE(first);
    EXPECT_NE(Narrow(first->body).find("oid=\"wall\""), std::string::npos) << Narrow(first->body);
    EXPECT_NE(Narrow(first->body).find("handle=\"7\""), std::string::npos) << Narrow(first->body);
    // Finding "after" here shows that the unwritable record was left out and that it didn't stop
    // later ones.
    auto next = c.Read(5000);
    ASSERT_TRUE(next);
    EXPECT_NE(Narrow(next->body).find("oid=\"after\""), std::string::npos) << Narrow(next->body);
    // Three sends must give two frames, so a third read has to come back empty. The wait is short
    // because this read is expected to run out.
    EXPECT_FALSE(c.Read(100));
}

// Device credentials never leave in a pushed message, however it was handed
// over, and also when its sender's thread holds a reveal (for an answer).
TEST_F(MessageBodies, DeviceCredentialsLeaveMaskedHoweverTheRecordCame)
{
    auto processor = [] {
        auto m = std::make_unique<MSG_RESOURCE>(MESSAGE_MODIFY_RESOURCE);
        // Detail is on because a header-only item has neither the control string nor the extra
        // fields, and the search for the secrets would then pass without testing anything.
        m->detail = true;
        auto p = std::make_shared<PROCESSOR_RESOURCE>();
        p->type = RT_PROCESSOR;
        p->oid = L"RT_PROCESSOR.p";
        // The password is placed twice, inside the control string and as an extra field of its
        // own. The two texts differ, so a failure tells which place let its value through.
        p->ctrlstring = L"Q Series://127.0.0.1:80/Username=u&Password=top-secret";
        p->extra[L"Password"] = L"extra-secret";
        m->resource = p;
        return m;
    };
    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(how == 0 ? "taken over" : how == 1 ? "lent" : "lent under a reveal");
        auto m = processor();
        if (how == 0) {
            b.Broadcast(TVKMSG_PTR(std::move(m)));
        } else if (how == 1) {
            b.BroadcastCopy(*m);
        } else {
            // The reveal lasts until the end of this block and so covers the whole call. Text
            // written on this thread during the call must be masked all the same.
            ScopedSecretReveal reveal;
            b.BroadcastCopy(*m);
        }
        auto p = c.Read(5000);
        ASSERT_TRUE(p);
        const std::string body = Narrow(p->body);
        // Makes sure the frame really describes this processor; an empty or unrelated body would
        // also contain no secrets.
        EXPECT_NE(body.find("RT_PROCESSOR.p"), std::string::npos) << body;
        for (const char *secret : {"top-secret", "extra-secret"})
            EXPECT_EQ(body.find(secret), std::string::npos) << secret << " in " << body;
    }
}
