// Pushed-message bodies: every message code's record written to its body and
// read back, the written text pinned where the body form is fixed by example.
#include <QSV_ResourceRecords/MessageXml.h>
#include <QSV_ResourceRecords/ResourceXml.h>
#include <QSV_Wire/StreamBuffer.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/EnumTables.h>

#include "TestRecords.h"

#include <gtest/gtest.h>

#include <sstream>

#include <functional>

namespace {

// The pinned bodies and the saved tree are UTF-8, so a body is brought to UTF-8 before it is
// compared or put into a failure message; the way there leads through the wide string the shared
// converters work on.
std::string Utf8(const std::u16string &text) { return shared::UTF16ToUTF8(shared::U16StringToWide(text)); }

// Gives the record a send level of 2, so that the written MsgSendLevel differs from the 0 of a new
// record and a dropped or defaulted level shows up in the text. M needs a default constructor.
template <class M> std::unique_ptr<M> Make()
{
    auto m = std::make_unique<M>();
    m->MsgSendLevel = 2;
    return m;
}

// A resource with just the attributes an <item> header carries. What is not passed here comes out
// in the pinned texts as Section "", order -1 and kvmID 0, so those defaults are checked along
// with it.
TVK_RESOURCE_PTR Header(const wchar_t *oid, int type, const wchar_t *name)
{
    return std::make_shared<TVK_RESOURCE>(oid, type, name, 0);
}

// One message of the round-trip test. The record comes from a factory, not a stored pointer, so it
// is built while its test runs. A null body text skips the comparison with a fixed text and
// nothing else. The name also becomes part of the test's name and has to stay unique once its
// punctuation is replaced.
struct Row {
    const char *name;
    std::function<TVKMSG_PTR()> make;
    const char *expected; // the body, or null where only the round trip is checked
};

constexpr const char *kHead = "<message version=\"1\"><record action=\"";

// To cover a further message, add a row here: name, factory, and the body, or null if the text is
// too long to pin or depends on what Populate fills in. The pinned texts hold attributes and
// elements in the order they are written, so reordering a writer fails them even if the reader
// would accept the result.
const Row kRows[] = {
    {"bare disk-full", [] { return TVKMSG_PTR(new MSG_DISKFREEBYTES_NOTENOUGH); },
     "<message version=\"1\"><record action=\"MESSAGE_DISKFREEBYTES_NOTENOUGH\" detail=\"false\" "
     "MsgSendLevel=\"0\"/></message>"},
    {"bare code without writer", [] { return TVKMSG_PTR(new TVKMSG(0x10401)); },
     "<message version=\"1\"><record action=\"MESSAGE_CHANGE_SYSOPTION\" detail=\"false\" "
     "MsgSendLevel=\"0\"/></message>"},
    {"login",
     [] {
         // The user's oid and name are written twice, as attributes of the record and as child
         // elements, and the client address fills both <client> and <ip>. The ë checks that a
         // character outside ASCII survives UTF-16 and back.
         auto m = Make<MSG_USER_LOGIN>();
         m->user = std::make_shared<ONLINE_USER_RESOURCE>();
         m->user->oid = L"u1";
         m->user->type = 2;
         m->user->name = L"Zoë";
         m->user->client = L"127.0.0.1:4000";
         m->user->time = L"2024-01-02 03:04:05";
         m->user->UserAgent = L"kvm-msg";
         return TVKMSG_PTR(std::move(m));
     },
     "<message version=\"1\"><record action=\"MESSAGE_USER_LOGIN\" detail=\"false\" MsgSendLevel=\"2\" "
     "type=\"RT_USER\" "
     "oid=\"u1\" name=\"Zoë\" Section=\"\" order=\"-1\" kvmID=\"0\"><client>127.0.0.1:4000</client>"
     "<time>2024-01-02 03:04:05</time><User-Agent>kvm-msg</User-Agent><oid>u1</oid><name>Zoë</name>"
     "<ip>127.0.0.1:4000</ip></record></message>"},
    {"logout without user",
     [] {
         // The constructor's argument ends up in <reason>. The time is set by hand because a new
         // logout record may carry the current time, which no fixed text could match. Without a
         // user there are no type, oid or name attributes at all.
         auto m = std::make_unique<MSG_USER_LOGOUT>(-3);
         m->timelogout = L"2024-01-02 03:04:06";
         return TVKMSG_PTR(std::move(m));
     },
     "<message version=\"1\"><record action=\"MESSAGE_USER_LOGOUT\" detail=\"false\" MsgSendLevel=\"0\">"
     "<timelogout>2024-01-02 03:04:06</timelogout><reason>-3</reason></record></message>"},
    {"modify signal, base form",
     [] {
         // The name holds characters that XML has to escape, so they must be written as entities
         // and come back as they were. The detail flag stays false to match the base record made
         // here.
         auto m = std::make_unique<MSG_RESOURCE>(MESSAGE_MODIFY_RESOURCE);
         m->resource = CreateResourceRecord(RT_SIGNAL, false);
         rrtest::Populate(*m->resource);
         m->resource->name = L"W & <1>";
         m->groupid = L"g";
         m->user = L"admin";
         return TVKMSG_PTR(std::move(m));
     },
     nullptr},
    {"delete wall: header only",
     [] {
         // Though the wall is a populated full record and detail is true, a deleted wall is
         // written as its header attributes alone. The fields assigned after Populate are the ones
         // that appear in the pinned <item>, so the text does not depend on what Populate chose.
         auto m = std::make_unique<MSG_RESOURCE_DELETE>();
         auto wall = CreateResourceRecord(7, true);
         rrtest::Populate(*wall);
         wall->oid = L"w1";
         wall->name = L"Wall";
         wall->Section = L"";
         wall->order = 3;
         wall->kvmID = 9;
         m->resource = wall;
         m->groupid = L"g1";
         m->detail = true;
         return TVKMSG_PTR(std::move(m));
     },
     "<message version=\"1\"><record action=\"MESSAGE_DELETE_RESOURCE\" detail=\"true\" MsgSendLevel=\"0\" "
     "groupid=\"g1\">"
     "<item type=\"RT_WALL\" oid=\"w1\" name=\"Wall\" Section=\"\" order=\"3\" kvmID=\"9\"/></record></message>"},
    {"move",
     [] {
         // Type 0x1009 is written by its name, RT_LEDCELL. The group the resource leaves is
         // "groupid", the one it goes to "newgroupid".
         auto m = std::make_unique<MSG_RESOURCE_MOVE>();
         m->resource = Header(L"x", 0x1009, L"cell");
         m->groupid = L"a";
         m->user = L"u";
         m->newgroupid = L"b";
         return TVKMSG_PTR(std::move(m));
     },
     "<message version=\"1\"><record action=\"MESSAGE_MOVE_RESOURCE\" detail=\"false\" MsgSendLevel=\"0\" "
     "groupid=\"a\" "
     "user=\"u\" newgroupid=\"b\"><item type=\"RT_LEDCELL\" oid=\"x\" name=\"cell\" Section=\"\" order=\"-1\" "
     "kvmID=\"0\"/></record></message>"},
    {"refresh group",
     [] {
         auto m = std::make_unique<MSG_REFRESH_GROUP_RESOURCE>();
         m->type = 3;
         m->groupid = L"g";
         return TVKMSG_PTR(std::move(m));
     },
     "<message version=\"1\"><record action=\"MESSAGE_REFRESH_GROUP_RESOURCE\" detail=\"false\" MsgSendLevel=\"0\" "
     "type=\"RT_SIGNAL\" groupid=\"g\"/></message>"},
    {"multi add: two detail attributes",
     [] {
         // The message's own flag and the list's flag differ on purpose: both are written as
         // "detail" on the same element, and if the reader mixed them up, the second writing would
         // differ from the first.
         auto m = std::make_unique<MSG_RESOURCE_MULTI_ADD>();
         m->detail = false;
         m->list.type = 7;
         m->list.detail = true;
         auto wall = CreateResourceRecord(7, true);
         rrtest::Populate(*wall);
         m->list.entries.push_back(wall);
         m->list.groups.push_back(Header(L"grp", 1, L"G"));
         m->list.groupid = L"grp";
         m->user = L"u";
         return TVKMSG_PTR(std::move(m));
     },
     nullptr},
    {"update scene",
     [] {
         // A new scene update has isAdd true, so false is the value that proves the flag is really
         // written and read. The second scene has no lists, which checks that an empty entry is
         // not dropped.
         auto m = std::make_unique<MSG_UPDATE_SCENE>();
         m->user = L"S";
         m->isAdd = false;
         SCENE_UPDATE_ENTRY e;
         e.oid = L"r1";
         TYPED_RESOURCE_LIST l;
         l.type = 3;
         auto sig = CreateResourceRecord(RT_SIGNAL, false);
         rrtest::Populate(*sig);
         l.entries.push_back(sig);
         e.lists.push_back(l);
         m->scenes.push_back(e);
         m->scenes.push_back(SCENE_UPDATE_ENTRY{L"r2", {}});
         return TVKMSG_PTR(std::move(m));
     },
     nullptr},
    {"air screen",
     [] {
         // The rectangle is given as left, top, width, height, the order of its elements in the
         // body; the four numbers differ, so a swap is seen, and -5 needs a signed left.
         auto m = std::make_unique<MSG_NERK_AIR_SCREEN>();
         m->param =
             std::make_shared<NERK_AIR_SCREEN_MODE>(NERK_AIR_SCREEN_MODE{L"sc", L"m", L"w", L"n", {-5, 6, 7, 8}});
         return TVKMSG_PTR(std::move(m));
     },
     "<message version=\"1\"><record action=\"MESSAGE_NERK_AIR_SCREEN\" detail=\"false\" MsgSendLevel=\"0\"><param>"
     "<sceneId>sc</sceneId><mode>m</mode><wallid>w</wallid><name>n</name><wndrect><left>-5</left><top>6</top>"
     "<width>7</width><height>8</height></wndrect></param></record></message>"},
    {"open window",
     [] {
         auto m = std::make_unique<MSG_OPEN_WND>();
         m->oid = L"wall";
         m->window = std::make_shared<TVK_WINDOW>();
         m->window->handle = 77;
         return TVKMSG_PTR(std::move(m));
     },
     nullptr},
    {"move window",
     [] {
         // The handle 4000000000 is above 2147483647, the largest signed 32-bit number, so it
         // survives only as unsigned, while left and top must keep their minus sign. The path that
         // was not set is still written, as an empty <spathroad/>.
         auto m = std::make_unique<MSG_MOVE_WND>();
         m->oid = L"wall";
         m->handle = 4000000000u;
         m->wndrect = {-10, -20, 30, 40};
         return TVKMSG_PTR(std::move(m));
     },
     "<message version=\"1\"><record action=\"MESSAGE_MOVE_WINDOW\" detail=\"false\" MsgSendLevel=\"0\" oid=\"wall\" "
     "handle=\"4000000000\"><wndrect><left>-10</left><top>-20</top><width>30</width><height>40</height></wndrect>"
     "<spathroad/></record></message>"},
    {"close KVM window",
     [] {
         auto m = std::make_unique<MSG_CLOSE_WND>();
         m->oid = L"wall";
         m->handle = 5;
         m->type = 0;
         m->groupid = L"g";
         return TVKMSG_PTR(std::move(m));
     },
     nullptr},
    {"window style",
     [] {
         // The mask is the largest unsigned 32-bit number; written through a signed type it would
         // read -1.
         auto m = std::make_unique<MSG_CHANGE_WND_STYLE>();
         m->oid = L"w";
         m->handle = 1;
         m->style = 3;
         m->mask = 4294967295u;
         return TVKMSG_PTR(std::move(m));
     },
     "<message version=\"1\"><record action=\"MESSAGE_CHANGE_WINDOW_STYLE\" detail=\"false\" MsgSendLevel=\"0\" "
     "oid=\"w\" "
     "handle=\"1\"><style>3</style><mask>4294967295</mask></record></message>"},
    {"replaced window",
     [] {
         // Unlike the window's handle, the replaced id is text, even where it looks like a number.
         auto m = std::make_unique<MSG_REPLACED_WND>();
         m->oid = L"w";
         m->window = std::make_shared<TVK_WINDOW>();
         m->replacedid = L"9";
         return TVKMSG_PTR(std::move(m));
     },
     nullptr},
    {"clear, empty set",
     [] {
         // With nothing to clear, the <clear/> element is still there; the body does not leave out
         // an empty set.
         auto m = std::make_unique<MSG_CLEAR_WND>();
         m->oid = L"w";
         return TVKMSG_PTR(std::move(m));
     },
     "<message version=\"1\"><record action=\"MESSAGE_CLEAR_WINDOW\" detail=\"false\" MsgSendLevel=\"0\" oid=\"w\">"
     "<clear/></record></message>"},
    {"param file",
     [] {
         auto m = std::make_unique<MSG_UPDATE_WND_PARAM_FILE>();
         m->oid = L"w";
         m->handle = 2;
         m->paramfile = L"p.xml";
         return TVKMSG_PTR(std::move(m));
     },
     "<message version=\"1\"><record action=\"MESSAGE_UPDATE_WND_PARAM_FILE\" detail=\"false\" MsgSendLevel=\"0\" "
     "oid=\"w\" handle=\"2\"><paramfile>p.xml</paramfile></record></message>"},
    {"audio volume",
     [] {
         // 65535 is the largest number the 16-bit volume can hold. What happens to larger ones is
         // checked in SixteenBitFieldsKeepTheirLow16Bits.
         auto m = std::make_unique<MSG_AUDIO_VOLUME_CHANGED>();
         m->oid = L"w";
         m->handle = 2;
         m->AudioOutVolume = 65535;
         return TVKMSG_PTR(std::move(m));
     },
     "<message version=\"1\"><record action=\"MESSAGE_AUDIOVOLUME_CHANGED\" detail=\"false\" MsgSendLevel=\"0\" "
     "oid=\"w\" handle=\"2\"><AudioOutVolume>65535</AudioOutVolume></record></message>"},
    {"mode preview",
     [] {
         // This message names its wall in a <wallid> element, not in the "oid" attribute that the
         // window messages use.
         auto m = std::make_unique<MSG_WALL_MODE_PREVIEW>();
         m->wallid = L"w";
         m->flag = true;
         return TVKMSG_PTR(std::move(m));
     },
     "<message version=\"1\"><record action=\"MESSAGE_WALL_MODEPREVIEW\" detail=\"false\" MsgSendLevel=\"0\">"
     "<wallid>w</wallid><flag>true</flag></record></message>"},
    {"online status, list only",
     [] {
         // Without a single entry the record itself gets no "oid" or "type"; the status is in the
         // list alone.
         auto m = std::make_unique<MSG_DEVICE_ONLINE_STATUS>();
         m->list.push_back(std::make_shared<DEVICE_ONLINE_STATUS>(DEVICE_ONLINE_STATUS{L"d", 3, true}));
         return TVKMSG_PTR(std::move(m));
     },
     "<message version=\"1\"><record action=\"MESSAGE_SIGNAL_ONLINE_STATUS\" detail=\"false\" MsgSendLevel=\"0\">"
     "<list><item oid=\"d\" type=\"RT_SIGNAL\"><status>true</status></item></list></record></message>"},
    {"online status, single",
     [] {
         // Offline is the telling value here: an entry read without a status counts as online, so
         // a lost <status> would change the second writing.
         auto m = std::make_unique<MSG_DEVICE_ONLINE_STATUS>();
         m->single = std::make_shared<DEVICE_ONLINE_STATUS>(DEVICE_ONLINE_STATUS{L"d", 0x1007, false});
         return TVKMSG_PTR(std::move(m));
     },
     nullptr},
    {"monitoring list",
     [] {
         // Four levels deep: the message holds entries, an entry holds typed lists, and a list
         // holds the records. The list's detail flag is set to go with the full signal record put
         // into it.
         auto m = std::make_unique<MSG_DEVICE_MONITORING_LIST>();
         auto e = std::make_shared<DEVICE_MONITORING_ENTRY>();
         e->oid = L"dev";
         TYPED_RESOURCE_LIST l;
         l.type = 3;
         l.detail = true;
         auto sig = CreateResourceRecord(3, true);
         rrtest::Populate(*sig);
         l.entries.push_back(sig);
         e->lists.push_back(l);
         m->list.push_back(e);
         return TVKMSG_PTR(std::move(m));
     },
     nullptr},
    {"channel param",
     [] {
         // The last text of the option value is empty, so the round trip also covers an empty
         // field behind filled ones.
         auto m = std::make_unique<MSG_NERK_CHANNEL_PARAM>();
         m->param = std::make_shared<NERK_DEVICE_CHANNEL_PARAM>();
         m->param->deviceid = L"n";
         m->param->type = 0x100D;
         NERK_CHANNEL_PARAM c;
         c.channel = L"1";
         c.isInput = true;
         c.value.push_back(DEVICE_OPTION_VALUE{L"Brightnesspct", L"5", L"1", L"2", L"3", L""});
         m->param->params.push_back(c);
         return TVKMSG_PTR(std::move(m));
     },
     nullptr},
    {"kvm: no common attributes",
     [] {
         // The KVM body has neither action, detail nor MsgSendLevel, so nothing in it tells its
         // code; the reader depends on the code it is called with. Numbers left at 0 are written
         // all the same.
         auto m = std::make_unique<MSG_KVM>();
         auto i = std::make_shared<KVM_ITEM>();
         i->wallid = L"w";
         i->handle = 3;
         i->signal = L"s";
         i->flag = L"f";
         i->mouseType = 1;
         i->x = 10;
         i->y = 20;
         i->norCo = 1;
         i->keyScanCode = 30;
         m->list.push_back(i);
         return TVKMSG_PTR(std::move(m));
     },
     "<message version=\"1\"><record><list><item wallid=\"w\" handle=\"3\"><signal>s</signal><flag>f</flag>"
     "<mouse-type>1</mouse-type><mouse-flag>0</mouse-flag><x>10</x><y>20</y><norCo>1</norCo>"
     "<mouse-wheel>0</mouse-wheel><key-type>0</key-type><key-code-type>0</key-code-type>"
     "<key-virtual-code>0</key-virtual-code><key-scan-code>30</key-scan-code></item></list></record></message>"},
    {"warning",
     [] {
         // In an attribute's value '<' is written as an entity but '>' as it is, hence the uneven
         // look of the pinned device name.
         auto m = std::make_unique<MSG_WARN_INFO>();
         m->info =
             std::make_shared<STU_WARN_INFO>(STU_WARN_INFO{0x1007, L"cube <1>", L"2024-01-01 00:00:00", 2, 17, L"hot"});
         return TVKMSG_PTR(std::move(m));
     },
     "<message version=\"1\"><record action=\"MESSAGE_DEVICE_WARN\" detail=\"false\" MsgSendLevel=\"0\" "
     "type=\"RT_CUBE\" "
     "device=\"cube &lt;1>\"><time>2024-01-01 00:00:00</time><warnlevel>2</warnlevel><code>17</code>"
     "<desc>hot</desc></record></message>"},
    {"event with the largest code",
     [] {
         // The code is unsigned 32-bit, here at its largest value. The devid set here goes into
         // its own element and leaves the "device" attribute empty.
         auto m = std::make_unique<MSG_EVENT_INFO>();
         m->info = std::make_shared<STU_EVENT_INFO>();
         m->info->type = 2;
         m->info->devid = L"md";
         m->info->code = 4294967295u;
         return TVKMSG_PTR(std::move(m));
     },
     "<message version=\"1\"><record action=\"MESSAGE_DEVICE_EVENT\" detail=\"false\" MsgSendLevel=\"0\" "
     "type=\"RT_USER\" "
     "device=\"\"><devid>md</devid><slot>0</slot><time/><id>0</id><code>4294967295</code><desc/><data/></record></"
     "message>"},
    {"warn count overflow",
     [] {
         // The count is signed: -1 has to come back as -1.
         auto m = std::make_unique<MSG_WARNCOUNTOVERFLOW>();
         m->count = -1;
         return TVKMSG_PTR(std::move(m));
     },
     "<message version=\"1\"><record action=\"MESSAGE_WARNCOUNT_OVERFLOW\" detail=\"false\" MsgSendLevel=\"0\" "
     "count=\"-1\"/></message>"},
    {"auto plan",
     [] {
         // The start time is carried as plain text; "t" is no time and still passes unchanged.
         auto m = std::make_unique<MSG_AUTOPLAN_SERVEREXCUTE>();
         m->name = L"p";
         m->starttime = L"t";
         return TVKMSG_PTR(std::move(m));
     },
     "<message version=\"1\"><record action=\"MESSAGE_AUTOPLAN_EXECUTE\" detail=\"false\" MsgSendLevel=\"0\">"
     "<name>p</name><starttime>t</starttime></record></message>"},
    {"gb28181",
     [] {
         auto m = std::make_unique<GB28181_PLATFORM_ON_OFFLINE_MSG>();
         m->ResID = L"r";
         m->bOnline = true;
         m->Time = L"t";
         return TVKMSG_PTR(std::move(m));
     },
     "<message version=\"1\"><record action=\"MESSAGE_3RD_GB28181_PLATFORM_ON_OFFLINE\" detail=\"false\" "
     "MsgSendLevel=\"0\"><ResID>r</ResID><bOnline>true</bOnline><Time>t</Time></record></message>"},
    {"led search",
     [] {
         // The receiving card's id is an unsigned 64-bit number, here the largest, 2^64 - 1, while
         // the sender's and the mfcard's ids are text. The one flat value is spread over
         // <deviceInfo> and <networkInfo>.
         auto m = std::make_unique<LED_DEVICE_SEARCH_MSG>(LED_MSG_DEVICE_SEARCH);
         m->value = LED_SEARCH_DEVICE{1, L"snd", 18446744073709551615ull, L"mf", L"aa", L"10.0.0.1", L"m", L"g"};
         return TVKMSG_PTR(std::move(m));
     },
     "<message version=\"1\"><record action=\"LED_MSG_DEVICE_SEARCH\" detail=\"false\" MsgSendLevel=\"0\"><deviceInfo>"
     "<type>1</type><deviceid><sender><id>snd</id></sender><recvcard><id>18446744073709551615</id></recvcard>"
     "<mfcard><id>mf</id></mfcard></deviceid></deviceInfo><networkInfo><mac>aa</mac><ip>10.0.0.1</ip><mask>m</mask>"
     "<gateway>g</gateway></networkInfo></record></message>"},
    {"led disconnect sender",
     [] {
         // The value is the text of the <record> element itself, with no child element around it.
         auto m = std::make_unique<LED_DISCONNECT_SENDER_MSG>(LED_MSG_DISCONNECT_SENDER);
         m->value = L"sender-1";
         return TVKMSG_PTR(std::move(m));
     },
     "<message version=\"1\"><record action=\"LED_MSG_DISCONNECT_SENDER\" detail=\"false\" MsgSendLevel=\"0\">sender-1"
     "</record></message>"},
    {"led create wall, no cards",
     [] {
         // Parts that were not set are still written: empty card id and address, a resolution of 0
         // by 0 and an empty <lstRecvcard/>. Rows and columns differ so that a swap would show.
         auto m = std::make_unique<LED_CREATEWALL_MSG>(LED_MSG_CREATEWALL);
         m->value.number = 3;
         m->value.name = L"L";
         m->value.rows = 2;
         m->value.cols = 4;
         return TVKMSG_PTR(std::move(m));
     },
     "<message version=\"1\"><record action=\"LED_MSG_CREATEWALL\" detail=\"false\" "
     "MsgSendLevel=\"0\"><number>3</number>"
     "<name>L</name><mfcard><mfcardid><id/></mfcardid><ip/></mfcard><scale><row>2</row><col>4</col></scale><resol>"
     "<width>0</width><height>0</height></resol><lstRecvcard/></record></message>"},
    {"led create wall with a card",
     [] {
         // Sets some of the card's fields and its main sender and leaves the others as a new card
         // has them, so set and unset fields travel side by side.
         auto m = std::make_unique<LED_CREATEWALL_MSG>(LED_MSG_CREATEWALL);
         LED_RECVCARD c;
         c.recvcardId = 5;
         c.row = 1;
         c.mainSender = {L"a", L"1.1.1.1", 2};
         m->value.recvcards.push_back(c);
         return TVKMSG_PTR(std::move(m));
     },
     nullptr},
    {"led delete wall",
     [] {
         auto m = std::make_unique<LED_DELETEWALL_MSG>(LED_MSG_DELETEWALL);
         m->value = 3;
         return TVKMSG_PTR(std::move(m));
     },
     "<message version=\"1\"><record action=\"LED_MSG_DELETEWALL\" detail=\"false\" "
     "MsgSendLevel=\"0\">3</record></message>"},
    {"split screen",
     [] {
         // The action's name is pinned letter by letter and differs from the class name, so it
         // cannot be derived from the class. The "Disable" fields are numbers, 0 or 1, not the
         // words true and false.
         auto m = std::make_unique<MSG_ADD_SPLITSCEEN>();
         m->desc = std::make_shared<SPLIT_SCREEN_DESC>();
         m->desc->wallid = L"w";
         m->desc->splitScreenID = L"s";
         m->desc->leftWidthDisable = 1;
         m->desc->areas.push_back({0, 0, 10, 10});
         return TVKMSG_PTR(std::move(m));
     },
     "<message version=\"1\"><record action=\"MSG_BROADCAST_ADD_SPILTESCREEN\" detail=\"false\" MsgSendLevel=\"0\">"
     "<resSplit><wallid>w</wallid><splitScreenID>s</splitScreenID><topHeightDisable>0</topHeightDisable>"
     "<leftWidthDisable>1</leftWidthDisable><rightWidthDisable>0</rightWidthDisable><list><item><splitScreenArea>"
     "<left>0</left><top>0</top><width>10</width><height>10</height></splitScreenArea></item></list></resSplit>"
     "</record></message>"},
    {"create session",
     [] {
         // remoteNum is a field of its own with its own element; the reader takes it from there
         // and not from the length of <remoteInfo>, as the 16-bit test below shows, which sends a
         // number and no list.
         auto m = std::make_unique<MSG_NERK_CREATE_SESSION>();
         m->errorCode = 65535;
         m->sessionId = L"s";
         m->remoteNum = 1;
         m->remoteInfo.push_back(NERK_REMOTE_INFO{L"o", L"n", L"sec", 4, L"data"});
         return TVKMSG_PTR(std::move(m));
     },
     "<message version=\"1\"><record action=\"MESSAGE_CREATE_SESSION\" detail=\"false\" MsgSendLevel=\"0\">"
     "<errorCode>65535</errorCode><sessionId>s</sessionId><remoteNum>1</remoteNum><remoteInfo><item>"
     "<remoteSigOID>o</remoteSigOID><remoteSigName>n</remoteSigName><remoteSigSection>sec</remoteSigSection>"
     "<twoDimensionCodeLen>4</twoDimensionCodeLen><twoDimensionCodeData>data</twoDimensionCodeData></item>"
     "</remoteInfo></record></message>"},
    {"destroy session",
     [] {
         auto m = std::make_unique<MSG_NERK_DESTROY_SESSION>();
         m->errorCode = 7;
         m->sessionId = L"s";
         return TVKMSG_PTR(std::move(m));
     },
     "<message version=\"1\"><record action=\"MESSAGE_DESTROY_SESSION\" detail=\"false\" MsgSendLevel=\"0\">"
     "<errorCode>7</errorCode><sessionId>s</sessionId></record></message>"},
    {"kvm box interfaces",
     [] {
         // The device id 2^40 = 1099511627776 does not fit into 32 bits, so cutting it anywhere on
         // the way would change it. Here the item's fields are attributes, not elements.
         auto m = std::make_unique<MSG_NERK_KVMCTRLINTERFACE>();
         m->deviceid = L"box";
         m->kvmInfo.push_back(NERK_KVM_INFO{1ull << 40, 1, 2, 3});
         return TVKMSG_PTR(std::move(m));
     },
     "<message version=\"1\"><record action=\"MESSAGE_KVMBOX_INTERFACE_SESSION\" detail=\"false\" MsgSendLevel=\"0\" "
     "deviceid=\"box\"><kvmInfo><item deviceID=\"1099511627776\" comCount=\"1\" infrareCount=\"2\" IOCount=\"3\"/>"
     "</kvmInfo></record></message>"},
};

// Holds no state; it hands one row of kRows to the test, so a failing message is reported under
// its own name and does not stop the others.
class MessageBodies : public ::testing::TestWithParam<Row> {};

// Takes a message through both writers and the reader: its text against the pinned one, the
// streamed text against the saved tree, then the text read back and written once more. A new
// message needs a row in kRows and no code here.
TEST_P(MessageBodies, WriteMatchesAndReadsBack)
{
    const Row &row = GetParam();
    TVKMSG_PTR msg = row.make();
    const std::u16string text = WriteMessageText(*msg);
    if (row.expected) {
        EXPECT_EQ(Utf8(text), row.expected);
    }
    // The body streamed into the frame is the text the document tree saves.
    pugi::xml_document tree;
    WriteMessageDocument(tree, *msg);
    std::ostringstream saved;
    // Raw format and no declaration, because the streamed body has neither line breaks,
    // indentation nor an <?xml ...?> line; pugixml's default format would add them and the two
    // texts could never be equal.
    tree.save(saved, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    EXPECT_EQ(Utf8(text), saved.str()) << row.name;

    // Reading the body into the class of its code and writing it again gives
    // the same bytes: nothing is lost or changed on the way through.
    TVKMSG_PTR back = ReadMessageBody(msg->code, text.data(), text.size());
    ASSERT_TRUE(back);
    // typeid gives the class of the object, not of the pointer's type, when it is applied to a
    // reference to a polymorphic class; hence the references. This catches a reader that returns a
    // plain record with the right code.
    const TVKMSG &backMessage = *back, &written = *msg;
    EXPECT_EQ(typeid(backMessage), typeid(written)) << row.name;
    EXPECT_EQ(back->code, msg->code);
    // In the KVM row, whose body does not carry these two, they agree because the row leaves both
    // at the values of a new record.
    EXPECT_EQ(back->detail, msg->detail);
    EXPECT_EQ(back->MsgSendLevel, msg->MsgSendLevel);
    // Comparing the texts covers what the writer puts out without naming the fields of every
    // class. A field that neither writer nor reader handles would go unnoticed, so a new field is
    // best pinned in a row's text too.
    EXPECT_EQ(Utf8(WriteMessageText(*back)), Utf8(text)) << row.name;
}

INSTANTIATE_TEST_SUITE_P(EveryCode, MessageBodies, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) {
                             // Test names may hold letters, digits and underscores, so "kvm: no
                             // common attributes" becomes "kvm__no_common_attributes". Two rows
                             // that differ just in punctuation would get the same name, which
                             // gtest does not accept.
                             std::string n;
                             // isalnum is undefined for a negative char, which a byte outside
                             // ASCII can be, hence the cast.
                             for (const char *p = info.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

TEST(MessageRecords, NewRecordsCarryTheirCodeAndDefaults)
{
    // A code to ask for, and the class and code the new record must have. The type is held by
    // reference because type_info cannot be copied; what typeid refers to lives until the program
    // ends.
    struct Case {
        int code;
        const std::type_info &type;
        int expectCode;
    };
    // A code outside the message table gives a plain record with code 0.
    const Case cases[] = {{MESSAGE_OPEN_WINDOW, typeid(MSG_OPEN_WND), MESSAGE_OPEN_WINDOW},
                          {MESSAGE_USER_LOGOUT, typeid(MSG_USER_LOGOUT), MESSAGE_USER_LOGOUT},
                          {MESSAGE_CENTRAL_CONTRAL, typeid(MSG_RESOURCE), MESSAGE_CENTRAL_CONTRAL},
                          {MESSAGE_KVM, typeid(MSG_KVM), MESSAGE_KVM},
                          {0x10003, typeid(TVKMSG), 0x10003},
                          {0x10701, typeid(TVKMSG), 0},
                          {0x7777, typeid(TVKMSG), 0},
                          {-1, typeid(TVKMSG), 0}};
    // The table holds three kinds of code: those with a class of their own, 0x10003, which is
    // known but gets a plain TVKMSG that keeps the code, and unknown ones, whose plain record has
    // code 0. A new record starts without detail and at level 0.
    for (const auto &c : cases) {
        TVKMSG_PTR m = CreateMessageRecord(c.code);
        EXPECT_EQ(m->code, c.expectCode) << std::hex << c.code;
        const TVKMSG &made = *m;
        EXPECT_EQ(typeid(made), c.type);
        EXPECT_FALSE(m->detail);
        EXPECT_EQ(m->MsgSendLevel, 0u);
    }
    // The time differs from run to run, so its length is checked: 10 characters of date, a space
    // and 8 of time make 19.
    MSG_USER_LOGOUT logout;
    EXPECT_EQ(logout.code, 0x10002);
    EXPECT_EQ(logout.timelogout.size(), 19u); // "YYYY-MM-DD HH:MM:SS", now
    EXPECT_EQ(MSG_OPEN_WND().code, 0x10201);
    // The default that makes the "update scene" row choose false.
    EXPECT_TRUE(MSG_UPDATE_SCENE().isAdd);
}

TEST(MessageRecords, MultiAddCarriesTheMessageDetailThenTheListDetail)
{
    MSG_RESOURCE_MULTI_ADD m;
    m.detail = false;
    m.list.type = 7;
    m.list.detail = true;
    auto wall = CreateResourceRecord(7, true);
    rrtest::Populate(*wall);
    m.list.entries.push_back(wall);
    m.list.groupid = L"g";
    const std::u16string text = WriteMessageText(m);

    pugi::xml_document doc;
    pugi::xml_node record = rrtest::ParseOrFail(doc, Utf8(text)).child("record");
    // The attributes are walked one by one because looking up "detail" by name would find the
    // first of the two and hide the second. Their order matters: the reader tells the message's
    // flag from the list's by position.
    std::vector<std::string> details;
    for (pugi::xml_attribute a : record.attributes())
        if (std::string(a.name()) == "detail")
            details.push_back(a.value());
    EXPECT_EQ(details, (std::vector<std::string>{"false", "true"}));
    EXPECT_STREQ(record.attribute("type").value(), "RT_WALL");

    // The entries were written in the full form the list's flag selects, and
    // come back as full wall records.
    auto back = ReadMessageBody(m.code, text.data(), text.size());
    // The reader returns a pointer to the base class; the cast gives null if it made another
    // class, and the check below then ends the test before it is used.
    auto *multi = dynamic_cast<MSG_RESOURCE_MULTI_ADD *>(back.get());
    ASSERT_TRUE(multi);
    EXPECT_FALSE(multi->detail);
    EXPECT_TRUE(multi->list.detail);
    ASSERT_EQ(multi->list.entries.size(), 1u);
    // Had the reader applied the message's flag, which is false, to the entries, they would be
    // base records and this cast would give null.
    EXPECT_TRUE(dynamic_cast<WALL_RESOURCE *>(multi->list.entries.front().get()));
    EXPECT_EQ(multi->list.groupid, L"g");
}

// Modes are tested apart from kRows because the round-trip test there expects the detail flag to
// come back unchanged, which is not so for an added or modified mode.
TEST(MessageRecords, AddedModeTravelsWholeWhateverTheDetailFlag)
{
    for (int code : {MESSAGE_ADD_RESOURCE, MESSAGE_MODIFY_RESOURCE, MESSAGE_UPDATE_RESOURCE}) {
        MSG_RESOURCE m(code);
        m.resource = CreateResourceRecord(RT_MODE, true);
        rrtest::Populate(*m.resource);
        const std::u16string text = WriteMessageText(m);
        const std::string u8 = Utf8(text);
        EXPECT_NE(u8.find("detail=\"false\""), std::string::npos);
        // Add and modify carry the whole mode, update the base form, though the flag written in
        // the text is "false" for all three.
        const bool full = code != MESSAGE_UPDATE_RESOURCE;
        EXPECT_EQ(rrtest::RecordXml(*m.resource, RT_MODE, full).size() > 0, true);
        auto back = ReadMessageBody(code, text.data(), text.size());
        auto *res = dynamic_cast<MSG_RESOURCE *>(back.get());
        ASSERT_TRUE(res && res->resource);
        EXPECT_EQ(dynamic_cast<MODE_RESOURCE *>(res->resource.get()) != nullptr, full) << std::hex << code;
        // For add and modify the record read back says detail is true in spite of the "false" in
        // the text: the flag then describes the form of the record that was read, not the
        // attribute.
        EXPECT_EQ(res->detail, full);
    }
}

// A host's pushed state carries its items (the lights' on and off): it
// travels whole though the master's message does not ask for it.
TEST(MessageRecords, PushedCentralControlStateTravelsWithItsItems)
{
    MSG_RESOURCE m(MESSAGE_CENTRAL_CONTRAL);
    auto host = std::make_shared<CENTRAL_RESOURCE>();
    host->oid = L"RT_CREATOR.1";
    host->type = RT_CREATOR;
    host->name = L"Room 1";
    CENTRAL_LIGHIT_INFO light;
    light.oid = L"L1";
    // 65537 is one more than 16 bits can count; cut to 16 bits it would come back as 1.
    light.channel = 65537;
    light.open = true;
    host->light.push_back(light);
    m.resource = host;
    const std::u16string text = WriteMessageText(m);
    auto back = ReadMessageBody(m.code, text.data(), text.size());
    auto *res = dynamic_cast<MSG_RESOURCE *>(back.get());
    ASSERT_TRUE(res && res->resource);
    auto *central = dynamic_cast<CENTRAL_RESOURCE *>(res->resource.get());
    ASSERT_TRUE(central);
    ASSERT_EQ(central->light.size(), 1u);
    EXPECT_EQ(central->light[0].oid, L"L1");
    EXPECT_TRUE(central->light[0].open);
    EXPECT_EQ(central->light[0].channel, 65537);
}

// The counterpart of the "delete wall" row: a wall is deleted by its header, but a group comes
// back as a full GROUP_RESOURCE, though the message's detail flag was not set.
TEST(MessageRecords, DeletedGroupIsWrittenWhole)
{
    MSG_RESOURCE_DELETE m;
    m.resource = CreateResourceRecord(RT_GROUP, true);
    rrtest::Populate(*m.resource);
    const std::u16string text = WriteMessageText(m);
    auto back = ReadMessageBody(m.code, text.data(), text.size());
    auto *res = dynamic_cast<MSG_RESOURCE *>(back.get());
    ASSERT_TRUE(res && res->resource);
    EXPECT_TRUE(dynamic_cast<GROUP_RESOURCE *>(res->resource.get()));
    EXPECT_EQ(Utf8(WriteMessageText(*back)), Utf8(text));
}

TEST(MessageRecords, BodyIntoFrameIsUtf16WithoutBom)
{
    MSG_DISKFREEBYTES_NOTENOUGH m;
    // Made with new and given up through Release, never deleted directly.
    auto *buffer = new wire::CTVKStreamBuffer();
    ASSERT_TRUE(WriteMessageBody(m, *buffer));
    const std::u16string text = WriteMessageText(m);
    // Two bytes for each UTF-16 unit and nothing more, so neither a byte-order mark in front nor a
    // terminating zero behind.
    ASSERT_EQ(buffer->GetBufferSize(), text.size() * 2);
    // '<' followed by 0 is the low byte first; a byte-order mark would put 0xFF here.
    EXPECT_EQ(buffer->GetBuffer()[0], '<');
    EXPECT_EQ(buffer->GetBuffer()[1], 0);
    buffer->Release();
}

// A record no text can hold (a lone surrogate) gives no text at all, as
// the frame keeps nothing of it: never a text of the length written so far.
TEST(MessageRecords, ARecordThatCannotBeWrittenGivesNoText)
{
    MSG_OPEN_WND m;
    // 0xD800 is the first half of a surrogate pair, and as the last character it has no second
    // half, so it stands for no character and cannot be encoded.
    m.oid = std::wstring(L"wall") + wchar_t(0xD800);
    m.window = std::make_shared<TVK_WINDOW>();
    EXPECT_TRUE(WriteMessageText(m).empty());
    auto *buffer = new wire::CTVKStreamBuffer();
    EXPECT_FALSE(WriteMessageBody(m, *buffer));
    EXPECT_EQ(buffer->GetBufferSize(), 0u);
    buffer->Release();
    // The same record can be written once its text is valid again, so the failed attempts left
    // nothing behind in it.
    m.oid = L"wall";
    EXPECT_FALSE(WriteMessageText(m).empty());
}

// Whatever the body is, the reader returns a record, and its class follows from the code passed
// in, not from the "action" in the text.
TEST(MessageRecords, MalformedOrForeignBodiesGiveEmptyRecords)
{
    // From nothing at all through text that does not parse to well-formed bodies: one with an
    // unknown root and action, and one for an open window whose handle is no number. The last is
    // also read under codes it was not written for.
    const std::u16string bodies[] = {
        u"", u"<message", u"not xml at all", u"<x><record action=\"MESSAGE_NONE_SUCH\"/></x>",
        u"<message><record action=\"MESSAGE_OPEN_WINDOW\"><window><handle>x</handle></window>"
        u"</record></message>"};
    for (const auto &body : bodies) {
        for (int code : {MESSAGE_OPEN_WINDOW, MESSAGE_MULTI_ADD_RESOURCE, MESSAGE_KVM, LED_MSG_DELETEWALL}) {
            TVKMSG_PTR m = ReadMessageBody(code, body.data(), body.size());
            ASSERT_TRUE(m);
            // A new record for the same code serves as the measure, so the test does not have to
            // name the class for each code.
            const TVKMSG_PTR fresh = CreateMessageRecord(code);
            const TVKMSG &read = *m, &made = *fresh;
            EXPECT_EQ(typeid(read), typeid(made));
        }
    }
    // Without a readable "action" the code is 0 whatever the class preset;
    // only the KVM record, which has no header, keeps its code.
    const std::u16string headerless[] = {u"", u"<message><record", u"not xml at all", u"<message/>",
                                         u"<message><record action=\"MESSAGE_OPEN_WINDOW\""};
    for (const auto &body : headerless) {
        // The element type is spelled out so that the named codes and the bare 0x10003 need not
        // share one type for the list to be deduced.
        for (int code : std::initializer_list<int>{MESSAGE_OPEN_WINDOW, MESSAGE_DEVICE_CHANNEL_PARAM,
                                                   MESSAGE_AUTOPLAN_EXECUTE, MESSAGE_UPDATE_SCENE,
                                                   MESSAGE_CREATE_SESSION, MESSAGE_KVMBOX_INTERFACE_SESSION, 0x10003}) {
            TVKMSG_PTR m = ReadMessageBody(code, body.data(), body.size());
            // Even the body cut off right behind its complete action="MESSAGE_OPEN_WINDOW" gives
            // 0: an action counts only if the document around it can be read.
            EXPECT_EQ(m->code, 0) << std::hex << code << " " << Utf8(body);
            EXPECT_FALSE(m->detail);
            EXPECT_EQ(m->MsgSendLevel, 0u);
        }
        EXPECT_EQ(ReadMessageBody(MESSAGE_KVM, body.data(), body.size())->code, MESSAGE_KVM) << Utf8(body);
    }
    // A null pointer is treated like an empty body, even with a length that says otherwise.
    EXPECT_EQ(ReadMessageBody(MESSAGE_OPEN_WINDOW, nullptr, 4)->code, 0);
    // A known class read from a body whose "action" names nothing known keeps
    // its class but code 0.
    const std::u16string body = u"<x><record action=\"nope\" detail=\"1\" MsgSendLevel=\"-4\"/></x>";
    // Here the header is found but its values are not usable: detail "1" is not the word "true",
    // and the level "-4" becomes 0 instead of wrapping round to a huge unsigned number.
    TVKMSG_PTR m = ReadMessageBody(MESSAGE_CLEAR_WINDOW, body.data(), body.size());
    EXPECT_EQ(m->code, 0);
    EXPECT_FALSE(m->detail); // the header flag reads "true" only
    EXPECT_EQ(m->MsgSendLevel, 0u);
}

// 16-bit fields of message bodies keep the low 16 bits of the number read as
// unsigned 32-bit, as every client reads them (the resource readers saturate).
TEST(MessageRecords, SixteenBitFieldsKeepTheirLow16Bits)
{
    struct Case {
        const char *text;
        uint16_t expect;
    };
    // 70000 - 65536 = 4464, and 0x10005 is 65541, which leaves 5, so hexadecimal is read too. "-5"
    // reads as 0 before the cut. "99999999999" does not fit into 32 bits and stops at 4294967295,
    // whose low 16 bits are 65535. An empty element reads as 0.
    const Case cases[] = {{"65536", 0},   {"70000", 4464}, {"65537", 1},           {"65535", 65535},
                          {"0x10005", 5}, {"-5", 0},       {"99999999999", 65535}, {"", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const std::string t = c.text;
        // Puts a root around the record and converts it to UTF-16, the form the reader takes; the
        // length passed is in 16-bit units, not bytes.
        auto read = [](int code, const std::string &record) {
            const std::u16string body =
                shared::WideToU16String(shared::UTF8ToUTF16("<message>" + record + "</message>"));
            return ReadMessageBody(code, body.data(), body.size());
        };
        auto av = read(MESSAGE_AUDIOVOLUME_CHANGED, "<record action=\"MESSAGE_AUDIOVOLUME_CHANGED\"><AudioOutVolume>" +
                                                        t + "</AudioOutVolume></record>");
        // The casts to a reference throw if the reader made another class, so a wrong class fails
        // the test instead of being read through a null pointer.
        EXPECT_EQ(dynamic_cast<MSG_AUDIO_VOLUME_CHANGED &>(*av).AudioOutVolume, c.expect);
        auto cs = read(MESSAGE_CREATE_SESSION, "<record action=\"MESSAGE_CREATE_SESSION\"><errorCode>" + t +
                                                   "</errorCode><remoteNum>" + t + "</remoteNum></record>");
        EXPECT_EQ(dynamic_cast<MSG_NERK_CREATE_SESSION &>(*cs).errorCode, c.expect);
        EXPECT_EQ(dynamic_cast<MSG_NERK_CREATE_SESSION &>(*cs).remoteNum, c.expect);
        auto ds = read(MESSAGE_DESTROY_SESSION,
                       "<record action=\"MESSAGE_DESTROY_SESSION\"><errorCode>" + t + "</errorCode></record>");
        EXPECT_EQ(dynamic_cast<MSG_NERK_DESTROY_SESSION &>(*ds).errorCode, c.expect);
        // The same number goes into the wall's scale and into the location of its one card, since
        // the two are separate fields that could be cut differently.
        auto led = read(LED_MSG_CREATEWALL, "<record action=\"LED_MSG_CREATEWALL\"><scale><row>" + t + "</row><col>" +
                                                t + "</col></scale><lstRecvcard><item><location><row>" + t +
                                                "</row><col>" + t + "</col></location></item></lstRecvcard></record>");
        // Refers into the record held by led, which therefore has to stay alive until the checks
        // below are done.
        const auto &wall = dynamic_cast<LED_CREATEWALL_MSG &>(*led).value;
        EXPECT_EQ(wall.rows, c.expect);
        EXPECT_EQ(wall.cols, c.expect);
        // Has to stop the test if the card is missing, as front() on an empty list is undefined.
        ASSERT_EQ(wall.recvcards.size(), 1u);
        EXPECT_EQ(wall.recvcards.front().row, c.expect);
        EXPECT_EQ(wall.recvcards.front().col, c.expect);
    }
    // A missing field keeps what the record had.
    const std::u16string body = u"<message><record action=\"MESSAGE_AUDIOVOLUME_CHANGED\"/></message>";
    auto m = ReadMessageBody(MESSAGE_AUDIOVOLUME_CHANGED, body.data(), body.size());
    EXPECT_EQ(dynamic_cast<MSG_AUDIO_VOLUME_CHANGED &>(*m).AudioOutVolume, 0);
}

// Entries that a body leaves partly unsaid start from the values a client's
// new entry has: an online signal, and a KVM action without window or mouse
// action.
TEST(MessageRecords, NewEntriesStartFromTheClientsPresets)
{
    // Four ways to give a status: left out, "0", "TRUE" and an empty element. Just the first item
    // has a type.
    const std::u16string status = u"<message><record action=\"MESSAGE_SIGNAL_ONLINE_STATUS\" oid=\"s1\"><list><item "
                                  u"oid=\"a\" type=\"RT_SIGNAL\"/>"
                                  u"<item oid=\"b\"><status>0</status></item><item "
                                  u"oid=\"c\"><status>TRUE</status></item><item oid=\"d\"><status/></item>"
                                  u"</list></record></message>";
    auto m = ReadMessageBody(MESSAGE_SIGNAL_ONLINE_STATUS, status.data(), status.size());
    const auto &s = dynamic_cast<MSG_DEVICE_ONLINE_STATUS &>(*m);
    // The "oid" on the record itself is what makes a single entry, next to the four in the list.
    ASSERT_TRUE(s.single);
    EXPECT_TRUE(s.single->online); // no "status"
    EXPECT_EQ(s.single->type, 0);  // no "type": always assigned
    std::vector<std::pair<int, bool>> got;
    for (const auto &e : s.list) {
        ASSERT_TRUE(e);
        got.emplace_back(e->type, e->online);
    }
    // "0" is the one that turns an entry offline; "TRUE" counts in capitals here, unlike the
    // header's detail flag, and an empty <status/> leaves the entry online. A missing type gives 0
    // for b, c and d.
    EXPECT_EQ(got, (std::vector<std::pair<int, bool>>{{RT_SIGNAL, true}, {0, false}, {0, true}, {0, true}}));

    const std::u16string kvm =
        u"<message><record><list><item wallid=\"w\" handle=\"7\"><mouse-type>0</mouse-type></item>"
        u"<item/></list></record></message>";
    // The record from the first half is released here, so s must not be used from this line on.
    m = ReadMessageBody(MESSAGE_KVM, kvm.data(), kvm.size());
    const auto &k = dynamic_cast<MSG_KVM &>(*m);
    ASSERT_EQ(k.list.size(), 2u);
    EXPECT_EQ(k.list.front()->handle, 7u);
    // A mouse type of 0 that is written out replaces the preset of 512; the preset holds only
    // where the element is missing.
    EXPECT_EQ(k.list.front()->mouseType, 0u);
    // The expected result of the empty <item/>: a new KVM_ITEM with the two presets put in by
    // hand, a handle with all 32 bits set and mouse type 512. Comparing whole items also checks
    // that no other field was touched.
    KVM_ITEM fresh;
    fresh.handle = 0xFFFFFFFFu;
    fresh.mouseType = 512;
    EXPECT_EQ(*k.list.back(), fresh); // everything else 0 or empty
}

} // namespace
