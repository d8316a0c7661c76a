// Request documents of the device-side exports (hardware information, online
// systems, status, power, mirrors, PTZ, central control, previews, echo,
// rights, seats, matrices, LED plans, parameter files, partitions) compared
// with documents written by hand, and how each export reads its reply,
// including replies with missing and malformed elements.
#include "FakeMaster.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResultCodes.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceXml.h>

using namespace plexa::protocol;

namespace {

DEVICE_OPTION_VALUE Opt(const std::wstring &k, const std::wstring &v)
{
    DEVICE_OPTION_VALUE o;
    o.oid = k;
    o.value = v;
    return o;
}

class DeviceRequests : public fake::Session {
protected:
    void SetUp() override
    {
        fake::Session::SetUp();
        Start([this](const fake::Received &) -> std::optional<std::wstring> {
            std::lock_guard<std::mutex> g(m_);
            return reply_;
        });
    }
    void Answer(std::wstring r)
    {
        std::lock_guard<std::mutex> g(m_);
        reply_ = std::move(r);
    }
    fake::Received Last() { return master->Requests().back(); }
    std::size_t Sent() { return master->Requests().size(); }

private:
    std::mutex m_;
    std::wstring reply_ = fake::Reply(0);
};

TVK_RESOURCE_PTR Res(const std::wstring &oid, int type) { return std::make_shared<TVK_RESOURCE>(oid, type, L"", 0); }

TEST_F(DeviceRequests, DocumentsAsWrittenByHand)
{
    struct Case {
        const char *what;
        std::function<std::uint64_t()> call;
        std::uint32_t code;
        const wchar_t *expected;
    };
    std::wstring end, text;
    std::map<std::wstring, std::wstring> infos;
    std::list<std::wstring> names;
    std::list<int32_t> states;
    std::list<DEVICE_OPTION_VALUE> values;
    PROCESSOR_HARDWAREINFO proc;
    CUBE_HARDWAREINFO cube;
    const TVK_POINT at{2, 3};
    DEVICE_MORE_PARAM more{L"P1", {{L"urlIndex", L"2"}, {L"url", L"rtsp://x"}}};
    DEVICE_MORE_PARAM bare{L"P1", {}};
    WALLLOOP loop{L"W1", {std::make_shared<CUBELOOP>(CUBELOOP{L"C1", -1, 2})}};
    WALLLOOP emptyLoop{L"W2", {}};
    KVM kvm;
    kvm.wallid = L"W";
    kvm.signal = L"S";
    kvm.flag = L"begin";
    std::list<TVK_RESOURCE> headers{TVK_RESOURCE(L"M1", RT_MATRIX, L"m", 3)};
    BASE_DEVICE_RESOURCE withCtrl, noCtrl;
    withCtrl.oid = L"D1";
    withCtrl.type = RT_DVS;
    withCtrl.model = L"Mo";
    withCtrl.ctrlstring = L"tcp://h:1";
    noCtrl.oid = L"D2";
    const std::list<BASE_DEVICE_RESOURCE> devices{withCtrl, noCtrl};
    std::list<DEVICE_ONLINESTATUS> online;
    std::list<WALL_STATUS> walls;
    const std::list<std::wstring> wallIds{L"W1", L"W2"};
    const std::list<PROC_POWER_PARAM> power{{L"P", L"Mo", 5}, {L"Q", L"", PROC_POWER_ON}};
    const PROC_POWER_PARAM pdx{L"U", L"PDX", PROC_POWER_OFF};
    const std::list<SWITCH_PROC_PARAM> switches{{L"W", 3, L"m1", L"b1"}};
    PTZ_CONTROL_PARAM ptz;
    ptz.action = 30;
    ptz.speed = -1;
    ptz.index = 4;
    ptz.stop = true;
    ptz.id = L"S1";
    ptz.output = 3;
    CENTRAL_CONTROL_STATE central;
    central.oid = L"CC";
    central.screen = {{L"s1", 1, L"scr", 2, 0}, {L"s2", 2, L"x", 99, 0}};
    central.volume = {{L"v", 4294967295u, L"vol", 7, -5}};
    CENTRAL_CONTROL_STATE emptyCentral;
    const std::list<PREVIEW_OPEN_PARAM> previews{{L"S1", L"G", false, false}, {L"S2", L"", true, true}};
    std::list<PREVIEW_OPEN_RESULT> opened;
    const std::set<std::uint32_t> handles{5, 3};
    const std::set<std::wstring> groups{L"g"};
    const std::wstring user = L"RT_USER.op";
    auto signalRight = std::make_shared<RESOURCE_RIGHT>();
    signalRight->type = RT_SIGNAL;
    signalRight->oids = {L"s2", L"s1"};
    auto wallRight = std::make_shared<WALL_RIGHT>();
    wallRight->type = RT_WALL;
    wallRight->areas = {{L"W1", 1, 2, 3, 4}};
    const std::list<USER_RIGHT_PTR> noRights;
    const std::list<USER_RIGHT_PTR> oneSignal{signalRight};
    const std::list<USER_RIGHT_PTR> oneWall{wallRight};
    USER_RIGHT_PTR got;
    TConnection::TS_WORKSPACE_INFO seat;
    seat.id = 4;
    seat.name = "Sitz \xC3\xBC";
    seat.mode = {2, 1, 0, -3};
    TConnection::TS_SEAT_SCREEN_INFO screen;
    screen.id = 1;
    screen.name = "A";
    screen.windows.push_back({});
    seat.screens.push_back(screen);
    seat.presets.push_back({});
    const std::list<int32_t> seatIds{4, -1};
    const std::list<MATRIX_SWITCH_PARAM> matrix{{L"M", -1, {}}, {L"M2", 2, {3, 1}}};
    LED_COLORTEMPERATUE_PLAN plan;
    plan.name = L"old";
    plan.targetOid = L"T";
    plan.color_r = 1;
    std::list<LED_COLORTEMPERATUE_PLAN> plans;

    const std::vector<Case> cases = {
        {"device info", [&] { return GetDeviceInfoSTL(L"D1", RT_DVS, &text, 1000, &end); }, 0x1020,
         L"<request version=\"1\"><record><item type=\"RT_DVS\" oid=\"D1\" name=\"\" Section=\"\" order=\"-1\" "
         L"kvmID=\"0\"/></record></request>"},
        {"processor info", [&] { return GetProcessorInfoSTL(L"P1", &proc, 3000, &end); }, 0x1006,
         L"<request version=\"1\"><record><item>P1</item></record></request>"},
        {"cube info", [&] { return GetCubeInfoSTL(L"W1", &at, &cube, 3000, &end); }, 0x1005,
         L"<request version=\"1\"><record><item oid=\"W1\"><lsp><item x=\"2\" y=\"3\"/></lsp></item></record>"
         L"</request>"},
        {"more parameters", [&] { return SetDevMoreParmSTL(more, 3000, &end); }, 0x1021,
         L"<request version=\"1\"><record><devid>P1<item><first>url</first><second>rtsp://x</second></item>"
         L"<item><first>urlIndex</first><second>2</second></item></devid></record></request>"},
        {"more parameters, none", [&] { return SetDevMoreParmSTL(bare, 3000, &end); }, 0x1021,
         L"<request version=\"1\"><record><devid>P1</devid></record></request>"},
        {"com ports", [&] { return EnumComPortList(&names, L"relay://h:5962", 1500, &end); }, 0x1008,
         L"<request version=\"1\"><record>relay://h:5962</record></request>"},
        {"cube type", [&] { return AutoGetKXLCubeType(L"1.2.3.4:5", -1, &text, 3000, &end); }, 0x1011,
         L"<request version=\"1\"><record>4294967295</record><ip>1.2.3.4:5</ip></request>"},
        {"kvm box",
         [&] {
             std::list<TVK_RESOURCE_PTR> res;
             return EnumKvmBoxDevice(RT_SIGNAL, L"K1", &res, &end, 5000);
         },
         0x8002, L"<request version=\"1\"><record deviceid=\"K1\" type=\"RT_SIGNAL\"/></request>"},
        {"kvm input", [&] { return SendKVMCommand({kvm}, &end, 1000); }, 0x3081,
         L"<request version=\"1\"><record><item wallid=\"W\" handle=\"4294967295\"><signal>S</signal><flag>begin</flag>"
         L"<mouse-type>512</mouse-type><mouse-flag>0</mouse-flag><x>0</x><y>0</y><norCo>0</norCo>"
         L"<mouse-wheel>0</mouse-wheel><key-type>0</key-type><key-code-type>0</key-code-type>"
         L"<key-virtual-code>0</key-virtual-code><key-scan-code>0</key-scan-code></item></record></request>"},
        {"platform channels",
         [&] { return UpdateThirdPartyDeviceChannel(std::list<TVK_RESOURCE_PTR>{Res(L"M", RT_MATRIX)}, &end, 12000); },
         0x5013,
         L"<request version=\"1\"><record><item type=\"RT_MATRIX\" oid=\"M\" name=\"\" Section=\"\" order=\"-1\" "
         L"kvmID=\"0\"/></record></request>"},
        {"online status", [&] { return GetDeviceOnlineStatus(&headers, &online, &end, 3000); }, 0xA0B0,
         L"<request version=\"1\"><record><param><item type=\"RT_MATRIX\" oid=\"M1\" name=\"m\" Section=\"\" "
         L"order=\"-1\" kvmID=\"3\"/></param></record></request>"},
        {"online status ex", [&] { return GetDeviceOnlineStatusEx(&devices, &online, &end, 3000); }, 0xA0B1,
         L"<request version=\"1\"><record><item type=\"RT_DVS\" oid=\"D1\" name=\"\" Section=\"\" order=\"-1\" "
         L"kvmID=\"0\"><model>Mo</model><disp-model></disp-model><ctrlstring>tcp://h:1</ctrlstring></item>"
         L"<item type=\"RT_NOTSUPPORTED\" oid=\"D2\" name=\"\" Section=\"\" order=\"-1\" kvmID=\"0\"><model></model>"
         L"<disp-model></disp-model></item></record></request>"},
        {"wall status", [&] { return QueryWallStatus(&wallIds, &walls, 1000, &end); }, 0x3020,
         L"<request version=\"1\"><record><item><handle>W1</handle></item><item><handle>W2</handle></item></record>"
         L"</request>"},
        {"power state", [&] { return GetProcPowerStateSTL(L"W", L"P", RT_PROCESSOR, L"Mo", states, &end, 1000); },
         0x3025,
         L"<request version=\"1\"><record oid=\"P\" wallid=\"W\" model=\"Mo\"><type type=\"RT_PROCESSOR\"/></record>"
         L"</request>"},
        {"power control", [&] { return ProcPowerControl(&power, &states, 1000, &end); }, 0x3026,
         L"<request version=\"1\"><record><item oid=\"P\" model=\"Mo\"><action>PROC_POWER_NONE</action></item>"
         L"<item oid=\"Q\" model=\"\"><action>PROC_POWER_ON</action></item></record></request>"},
        {"pdx state", [&] { return GetPDXPowerState(&pdx, &states, &end, 1000); }, 0x6008,
         L"<request version=\"1\"><record oid=\"U\" model=\"PDX\"><action>PROC_POWER_OFF</action></record></request>"},
        {"pdx control", [&] { return PDXPowerControl(&pdx, 1000, &end); }, 0x6007,
         L"<request version=\"1\"><record oid=\"U\" model=\"PDX\"><action>PROC_POWER_OFF</action></record></request>"},
        {"switch processor", [&] { return SwitchProc(&switches, &states, 1000, &end); }, 0x3019,
         L"<request version=\"1\"><record><item><handle>W</handle><wallMainMode>m1</wallMainMode>"
         L"<wallBakMode>b1</wallBakMode><action>SWITCH_NONE</action></item></record></request>"},
        {"mirror open", [&] { return OpenWallMirror(L"WM", L"W", &end, 1000); }, 0x3021,
         L"<request version=\"1\"><record><item oid=\"WM\" wallid=\"W\" enable=\"true\"/></record></request>"},
        {"mirror close", [&] { return CloseWallMirror(L"WM", &end, 1000); }, 0x3021,
         L"<request version=\"1\"><record><item oid=\"WM\" wallid=\"\" enable=\"false\"/></record></request>"},
        {"ptz", [&] { return PTZControl(&ptz, 1000, &end); }, 0x3016,
         L"<request version=\"1\"><record><action>PTZ_NONE</action><handle>4294967295</handle><speed>-1</speed>"
         L"<index>4</index><stop>true</stop><id>S1</id><output>IPVIDEO</output></record></request>"},
        {"central control", [&] { return SetCentralControlState(&central, 5000, &end); }, 0x8100,
         L"<request version=\"1\"><record><oid>CC</oid><screen><item oid=\"s1\" channel=\"1\" name=\"scr\">"
         L"<action>CTRL_LIGHT_COMM_ON</action><value>0</value></item><item oid=\"s2\" channel=\"2\" name=\"x\">"
         L"<action>CTRL_LIGHT_COMM_NONE</action><value>0</value></item></screen><light/><volume>"
         L"<item oid=\"v\" channel=\"4294967295\" name=\"vol\"><action>CTRL_VOLUME_SET_VALUE</action>"
         L"<value>-5</value></item></volume><AC/><curtain/></record></request>"},
        {"central control, empty", [&] { return SetCentralControlState(&emptyCentral, 5000, &end); }, 0x8100,
         L"<request version=\"1\"><record><oid/><screen/><light/><volume/><AC/><curtain/></record></request>"},
        {"open previews", [&] { return OpenMultiPreviewSTL(&previews, &opened, 1000, &end); }, 0x3014,
         L"<request version=\"1\"><record><item oid=\"S1\" groupid=\"G\" high-resolution=\"false\" "
         L"monopolize=\"false\"/><item oid=\"S2\" groupid=\"\" high-resolution=\"true\" monopolize=\"true\"/>"
         L"</record></request>"},
        {"close previews", [&] { return CloseMultiPreviewSTL(&handles, &groups, 1000, &end); }, 0x3015,
         L"<request version=\"1\"><record oid=\"\"><window><item>3</item><item>5</item></window><group><item>g</item>"
         L"</group><mode/><signal/><WallDesktopmode>2</WallDesktopmode>"
         L"<close_wnd_by_group_prefix>false</close_wnd_by_group_prefix><force>false</force><subWindowType/>"
         L"</record></request>"},
        {"echo", [&] { return StartEcho(RT_WALL, L"W1", &end, 1000, nullptr); }, 0x1013,
         L"<request version=\"1\"><record><item type=\"RT_WALL\" oid=\"W1\" high-resolution=\"false\"/></record>"
         L"</request>"},
        {"rights, no type", [&] { return SetUserRight(&user, 0, &oneSignal, &oneSignal, 3000); }, 0x1015,
         L"<request version=\"1\"><record><item type=\"RT_NOTSUPPORTED\" user=\"RT_USER.op\"/></record></request>"},
        {"rights, signals", [&] { return SetUserRight(&user, RT_SIGNAL, &noRights, &oneSignal, 3000); }, 0x1015,
         L"<request version=\"1\"><record><item type=\"RT_SIGNAL\" user=\"RT_USER.op\"><add/><del><item "
         L"type=\"RT_SIGNAL\"><list><item>s1</item><item>s2</item></list></item></del></item></record></request>"},
        {"rights, walls", [&] { return SetUserRight(&user, RT_WALL, &oneWall, nullptr, 3000); }, 0x1015,
         L"<request version=\"1\"><record><item type=\"RT_WALL\" user=\"RT_USER.op\"><add><item type=\"RT_WALL\"><list>"
         L"<item wallid=\"W1\"><startrow>2</startrow><startcol>1</startcol><endrow>4</endrow><endcol>3</endcol></item>"
         L"</list></item></add><del/></item></record></request>"},
        {"get right", [&] { return GetUserRight(user, RT_GROUP, L"G1", &got, 3000); }, 0x1014,
         L"<request version=\"1\"><record><item type=\"RT_GROUP\"><user>RT_USER.op</user><groupid>G1</groupid></item>"
         L"</record></request>"},
        {"seat list",
         [&] {
             std::list<TConnection::TS_WORKSPACE_INFO> seats;
             return QuerySeatList(L"P1", &seats, 3000, &end);
         },
         0xE001, L"<request version=\"1\"><record>P1</record></request>"},
        {"add seat", [&] { return AddSeat(L"P1", &seat, 3000, &end); }, 0xE003,
         L"<request version=\"1\"><record><Oid>P1</Oid><Seat_param><item><id>4</id><mode_info><hnum>2</hnum>"
         L"<vnum>1</vnum><hgap>0</hgap><vgap>-3</vgap></mode_info><master_dev>0</master_dev><ptpEnable>0</ptpEnable>"
         L"<screen_list><item><id>1</id><type>0</type><win_list><item><id>0</id><x0>0</x0><x1>0</x1><y0>0</y0>"
         L"<y1>0</y1><z>0</z><bcolor>0</bcolor><bwidth>0</bwidth><source>-1</source><idVSignal>0</idVSignal>"
         L"<audio_device/></item></win_list><display_info><tpix>0</tpix><tline>0</tline><hwidth>0</hwidth>"
         L"<vwidth>0</vwidth><act_hpos>0</act_hpos><act_vpos>0</act_vpos><act_hsize>0</act_hsize>"
         L"<act_vsize>0</act_vsize><rate>0</rate><freq>0</freq><hpol>0</hpol><vpol>0</vpol><hpix_mode>0</hpix_mode>"
         L"<iscan>0</iscan><f0_bsize>0</f0_bsize><f1_tsize>0</f1_tsize><dis_sync>8</dis_sync></display_info>"
         L"<name>A</name><device_id/></item></screen_list><preset_list><item><id>-1</id><name/><short_cut/></item>"
         L"</preset_list><name>Sitz \u00fc</name></item></Seat_param></record></request>"},
        {"delete seats", [&] { return DeleteSeat(L"P1", &seatIds, 3000, &end); }, 0xE005,
         L"<request version=\"1\"><record><Oid>P1</Oid><Seat_Id_param><item>4</item><item>-1</item></Seat_Id_param>"
         L"</record></request>"},
        {"switch matrix", [&] { return SwitchMatrix(&matrix, &end, 1000); }, 0x1012,
         L"<request version=\"1\"><record><item oid=\"M\"><inport>4294967295</inport><outport/></item><item oid=\"M2\">"
         L"<inport>2</inport><outport><item>3</item><item>1</item></outport></item></record></request>"},
        {"get led plans", [&] { return GetLedColorTempraturePlan(L"LW", &plans, &end, 1000); }, 0x6108,
         L"<request version=\"1\"><record type=\"RT_SENDBOXCOLORTEMPRATURE\" oid=\"LW\" name=\"\" Section=\"\" "
         L"order=\"-1\" kvmID=\"0\"/></request>"},
        {"set led plan", [&] { return SetLedColorTempraturePlan(L"LW", L"warm", &plan, &end, 1000); }, 0x6109,
         L"<request version=\"1\"><record type=\"RT_SENDBOXCOLORTEMPRATURE\" oid=\"LW\" name=\"warm\" Section=\"\" "
         L"order=\"-1\" kvmID=\"0\"><oid>T</oid><color_r>1</color_r><color_g>0</color_g><color_b>0</color_b></record>"
         L"</request>"},
        {"enum files", [&] { return EnumParamFile(L"W", names, 1000, end); }, 0x4008,
         L"<request version=\"1\"><wallid>W</wallid></request>"},
        {"delete default file", [&] { return DeleteParamFile(L"W", L"__default__", 17, 1000, end); }, 0x4007,
         L"<request version=\"1\"><file name=\"__default__\" output=\"BRELO\"><wallid>W</wallid>"
         L"<type type=\"RT_NOTSUPPORTED\"/><params/></file></request>"},
        {"save file", [&] { return SaveParamFileEx(L"W", L"f", 9, {}, end, 1000); }, 0x4005,
         L"<request version=\"1\"><file name=\"f\" output=\"UNKNOWN\"><wallid>W</wallid><type "
         L"type=\"RT_NOTSUPPORTED\"/>"
         L"<params/><handle>9</handle><autoset>true</autoset></file></request>"},
        {"save file, typed", [&] { return SaveParamFile(L"W", L"f", 9, end, RT_WALL, 1000); }, 0x4005,
         L"<request version=\"1\"><file name=\"f\" output=\"UNKNOWN\"><wallid>W</wallid><type "
         L"type=\"RT_NOTSUPPORTED\"/>"
         L"<params/><handle>9</handle><autoset>true</autoset></file></request>"},
        {"load file", [&] { return LoadParamFileEx(L"W", L"f", 9, end, 7, 1000); }, 0x4006,
         L"<request version=\"1\"><file name=\"f\" output=\"UNKNOWN\"><wallid>W</wallid><type type=\"RT_WALL\"/>"
         L"<params/><handle>9</handle><autoset>true</autoset></file></request>"},
        {"partition get",
         [&] {
             return GetWallPartitionOption(L"u", L"W", {L"K1", L"K2"}, values, end, 1000);
         },
         0x1018,
         L"<request version=\"1\"><record user=\"u\" wallid=\"W\"><option><item value=\"K1\"/><item value=\"K2\"/>"
         L"</option></record></request>"},
        {"partition get, no keys", [&] { return GetWallPartitionOption(L"u", L"W", {}, values, end, 1000); }, 0x1018,
         L"<request version=\"1\"><record user=\"u\" wallid=\"W\"><option/></record></request>"},
        {"partition set",
         [&] {
             return SetWallPartitionOption(L"u", L"W", {Opt(L"Brightnesspct", L"5"), Opt(L"k", L"v")}, end, 1000);
         },
         0x1017,
         L"<request version=\"1\"><record user=\"u\" wallid=\"W\"><value><item oid=\"Brightnesspct\" value=\"5\" "
         L"color_r=\"\" color_g=\"\" color_b=\"\"/><item oid=\"k\" value=\"v\" portlink=\"\"/></value></record>"
         L"</request>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ResultStatus(c.call()), 0u);
        const auto r = Last();
        EXPECT_EQ(r.header.code, c.code);
        EXPECT_EQ(r.header.marker, 0x8877u);
        EXPECT_EQ(fake::Canonical(r.body), fake::Canonical(c.expected));
    }
    // The plan keeps the id, type and name it was sent with.
    EXPECT_EQ(plan.oid, L"LW");
    EXPECT_EQ(plan.type, RT_SENDBOXCOLORTEMPRATURE);
    EXPECT_EQ(plan.name, L"warm");
}

TEST_F(DeviceRequests, LoopDocumentUsesMarkerZeroAndHandsTheReplyOver)
{
    const std::wstring doc = fake::Reply(MakeResult(0x10001, 0x2011), L"<record oid=\"W1\"/>");
    Answer(doc);
    std::wstring reply;
    WALLLOOP loop{L"W1", {std::make_shared<CUBELOOP>(CUBELOOP{L"C1", -1, 2})}};
    EXPECT_EQ(SetLoopXmlSTL(loop, &reply, 1000), MakeResult(kModuleProtocol, 0));
    EXPECT_EQ(reply, doc);
    EXPECT_EQ(Last().header.marker, 0u);
    EXPECT_EQ(Last().header.code, 0x1010u);
    EXPECT_EQ(fake::Canonical(Last().body),
              fake::Canonical(L"<request version=\"1\"><record oid=\"W1\"><cube><item oid=\"C1\" loop=\"4294967295\" "
                              L"channel=\"2\"/></cube></record></request>"));
    SetLoopXmlSTL(WALLLOOP{L"W2", {}}, &reply, 1000);
    EXPECT_EQ(fake::Canonical(Last().body),
              fake::Canonical(L"<request version=\"1\"><record oid=\"W2\"><cube/></record></request>"));
}

TEST_F(DeviceRequests, ProcessorLoginStringsThatWouldSplitAreRefused)
{
    struct Case {
        const wchar_t *ctrl;
        bool sent;
    };
    const Case cases[] = {
        {L"ORV 600T://10.0.0.1:5000&Username=admin&Password=s3cret", true},
        {L"ORV 600T://10.0.0.1:5000/SysId=1&DeviceType=2", true},
        {L"ORV 600T://10.0.0.1:5000", true},
        {L"ORV 600T://10.0.0.1:5000&Username=admin&Password=a&b", false},         // '&' inside the password
        {L"ORV 600T://10.0.0.1:5000&Username=admin&Password=a=b", false},         // '='
        {L"ORV 600T://10.0.0.1:5000&Username=admin&Password=a/b", false},         // '/'
        {L"ORV 600T://10.0.0.1:5000&Username=ad:min&Password=x", false},          // ':'
        {L"ORV 600T://10.0.0.1:5000&Username=a&Password=x&Username=root", false}, // a second user
    };
    std::list<PRO_ONLINESYS> systems;
    std::wstring end;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        const auto before = Sent();
        const std::uint64_t r = EnumProOnlineSystem(c.ctrl, &systems, 1000, &end);
        if (c.sent) {
            EXPECT_EQ(ResultStatus(r), 0u);
            ASSERT_EQ(Sent(), before + 1);
            EXPECT_EQ(fake::Canonical(Last().body), fake::Canonical(std::wstring(L"<request version=\"1\"><record>") +
                                                                    c.ctrl + L"</record></request>"));
        } else {
            EXPECT_EQ(r, MakeResult(0x10001, 0x1012));
            EXPECT_EQ(Sent(), before);
        }
    }
    std::wstring s;
    EXPECT_TRUE(MakeProcessorLoginString(L"ORV 600T", L"h", 80, L"admin", L"pw", s));
    EXPECT_EQ(s, L"ORV 600T://h:80&Username=admin&Password=pw");
    for (const wchar_t *bad : {L"a&b", L"a=b", L"a/b", L"a:b"}) {
        std::wstring out = L"untouched";
        EXPECT_FALSE(MakeProcessorLoginString(L"M", L"h", 1, L"admin", bad, out));
        EXPECT_FALSE(MakeProcessorLoginString(L"M", L"h", 1, bad, L"pw", out));
        EXPECT_EQ(out, L"untouched");
    }
}

TEST_F(DeviceRequests, HardwareRepliesAreReadWhereTheyMatter)
{
    std::wstring end;
    // The processor's unit size stays the caller's; the rest is taken over.
    Answer(fake::Reply(0, L"<record><item oid=\"P1\" status=\"7\"><unitwidth>-3</unitwidth><unitheight>99</unitheight>"
                          L"<commversion>c2</commversion><inport><item output-count=\"-3\"/></inport>"
                          L"<display><item ip=\"1.1.1.1\" slot=\"2\" channel=\"3\"><cube x=\"4\" y=\"5\"/></item>"
                          L"<other/><item/></display><collect><item ip=\"9.9.9.9\"/></collect></item>"
                          L"<item oid=\"P2\"/></record>"));
    PROCESSOR_HARDWAREINFO proc;
    proc.unitwidth = 1920;
    proc.unitheight = 1080;
    proc.softversion = L"old";
    EXPECT_EQ(GetProcessorInfoSTL(L"P1", &proc, 3000, &end), 0u);
    EXPECT_EQ(proc.unitwidth, 1920u);
    EXPECT_EQ(proc.unitheight, 1080u);
    EXPECT_EQ(proc.status, 7u);
    EXPECT_EQ(proc.softversion, L"");
    EXPECT_EQ(proc.commversion, L"c2");
    ASSERT_EQ(proc.inport.size(), 1u);
    EXPECT_EQ(proc.inport.front().outputCount, -3);
    ASSERT_EQ(proc.display.size(), 2u);
    EXPECT_EQ(proc.display.front().cube.y, 5u);
    EXPECT_EQ(proc.collect, std::list<std::wstring>{L"9.9.9.9"});

    // An empty answer leaves the record; the master's status still comes back.
    Answer(fake::Reply(1, L"<record/>"));
    EXPECT_EQ(GetProcessorInfoSTL(L"P1", &proc, 3000, &end), 1u);
    EXPECT_EQ(proc.commversion, L"c2");

    // The first cube of the first wall; a negative position reads as 0.
    Answer(fake::Reply(0,
                       L"<record><item wallid=\"W1\" status=\"0\"><lsp><item x=\"-1\" y=\"2\" status=\"5\">"
                       L"<engine>e</engine><wndchannel><item/><item/></wndchannel></item><item x=\"9\"/></lsp></item>"
                       L"<item wallid=\"W2\"><lsp><item x=\"8\"/></lsp></item></record>"));
    CUBE_HARDWAREINFO cube;
    cube.mcu = L"stale";
    EXPECT_EQ(GetCubeInfoSTL(L"W1", nullptr, &cube, 3000, &end), 0u);
    EXPECT_EQ(cube.x, 0u);
    EXPECT_EQ(cube.y, 2u);
    EXPECT_EQ(cube.status, 5u);
    EXPECT_EQ(cube.engine, L"e");
    EXPECT_EQ(cube.mcu, L"");
    EXPECT_EQ(cube.wndchannel.size(), 2u);

    // Device information: the text for the asked id, empty when the reply names others only.
    Answer(fake::Reply(0, L"<record><item><first>X</first><second>other</second></item></record>"));
    std::wstring info = L"before";
    EXPECT_EQ(GetDeviceInfoSTL(L"D1", RT_DVS, &info, 1000, &end), 0u);
    EXPECT_EQ(info, L"");
    Answer(fake::Reply(0, L"<record><item><first>A</first><second>1</second></item><item><first>A</first>"
                          L"<second>2</second></item><item><second>no id</second></item></record>"));
    std::map<std::wstring, std::wstring> infos{{L"old", L"x"}};
    const std::list<TVK_RESOURCE_PTR> devices{Res(L"A", RT_DVS), Res(L"B", RT_DVS)};
    EXPECT_EQ(GetMultiDeviceInfoSTL(&devices, &infos, 1000, &end), 0u);
    EXPECT_EQ(infos, (std::map<std::wstring, std::wstring>{{L"", L"no id"}, {L"A", L"1"}}));
}

TEST_F(DeviceRequests, ListRepliesSurviveMissingAndMalformedElements)
{
    std::wstring end;
    // Online status: a missing "status" is 1, a missing "ip" empty; entries do not outlive the reply.
    Answer(fake::Reply(0, L"<record><item type=\"RT_MATRIX\" oid=\"M\" order=\"x\"><ip>1.2.3.4</ip><status>0</status>"
                          L"</item><item oid=\"N\"><status></status></item><item/></record>"));
    std::list<DEVICE_ONLINESTATUS> online(5);
    online.front().ip = L"stale";
    const std::list<TVK_RESOURCE> none;
    EXPECT_EQ(GetDeviceOnlineStatus(&none, &online, &end, 1000), 0u);
    ASSERT_EQ(online.size(), 3u);
    EXPECT_EQ(online.front().type, RT_MATRIX);
    EXPECT_EQ(online.front().status, 0);
    EXPECT_EQ(std::next(online.begin())->status, 1);
    EXPECT_EQ(std::next(online.begin())->ip, L"");
    EXPECT_EQ(fake::Canonical(Last().body),
              fake::Canonical(L"<request version=\"1\"><record><param/></record></request>"));

    // Wall status flags: "true" and "1" in any case; a missing flag stays true.
    Answer(fake::Reply(
        0, L"<record><item><bMainWall>TRUE</bMainWall></item><item><bMainWall>yes</bMainWall>"
           L"<enable>1</enable></item><item><bMainWall>0</bMainWall><enable>False</enable></item></record>"));
    std::list<WALL_STATUS> walls;
    EXPECT_EQ(QueryWallStatus(nullptr, &walls, 1000, &end), 0u);
    ASSERT_EQ(walls.size(), 3u);
    EXPECT_TRUE(walls.front().bMainWall && walls.front().enable);
    EXPECT_FALSE(std::next(walls.begin())->bMainWall);
    EXPECT_TRUE(std::next(walls.begin())->enable);
    EXPECT_FALSE(walls.back().bMainWall || walls.back().enable);

    // Power states: a missing attribute is 0, text that is no number is 0.
    Answer(fake::Reply(0, L"<record><item ProcState=\"-2\"/><item/><item ProcState=\"on\"/></record>"));
    std::list<int32_t> states{7, 7, 7, 7};
    EXPECT_EQ(ProcPowerControl(nullptr, &states, 1000, &end), 0u);
    EXPECT_EQ(states, (std::list<int32_t>{-2, 0, 0}));
    Answer(fake::Reply(0, L"<record><item><walldiscolor>-7</walldiscolor></item></record>"));
    EXPECT_EQ(SwitchProc(nullptr, &states, 1000, &end), 0u);
    EXPECT_EQ(states, std::list<int32_t>{-7});

    // A refused power-unit query leaves an empty list; a refused control query the caller's.
    Answer(fake::Reply(MakeResult(0x10001, 0x1001)));
    states = {1, 2, 3};
    const PROC_POWER_PARAM unit{L"U", L"", 0};
    EXPECT_EQ(ProcPowerControl(nullptr, &states, 1000, &end), MakeResult(0x10001, 0x1001));
    EXPECT_EQ(states.size(), 3u);
    EXPECT_EQ(GetPDXPowerState(&unit, &states, &end, 1000), MakeResult(0x10001, 0x1001));
    EXPECT_TRUE(states.empty());

    // Preview results: a missing handle is 0, a missing address empty.
    Answer(fake::Reply(0, L"<record><item oid=\"S\" groupid=\"G\" handle=\"12\"><rtsp-url>rtsp://p/1</rtsp-url></item>"
                          L"<item oid=\"T\"/></record>"));
    std::list<PREVIEW_OPEN_RESULT> opened;
    EXPECT_EQ(OpenMultiPreviewSTL(nullptr, &opened, 1000, &end), 0u);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened.front().handle, 12u);
    EXPECT_EQ(opened.front().rtspUrl, L"rtsp://p/1");
    EXPECT_EQ(opened.back().handle, 0u);

    // Com ports and processor systems.
    Answer(fake::Reply(0, L"<record><item>COM1</item><item>SOIP: A</item></record>"));
    std::list<std::wstring> ports{L"old"};
    EXPECT_EQ(EnumComPortList(&ports, L"", 1000, &end), 0u);
    EXPECT_EQ(ports, (std::list<std::wstring>{L"COM1", L"SOIP: A"}));
    Answer(fake::Reply(0,
                       L"<record><item sysid=\"1\" name=\"n\" row=\"-4\" width=\"1920\"><display><item processor=\"P\" "
                       L"channel=\"3\"/></display></item><item sysid=\"2\"/></record>"));
    std::list<PRO_ONLINESYS> systems(1);
    systems.front().height = 99;
    EXPECT_EQ(EnumProOnlineSystem(L"M://h:1", &systems, 1000, &end), 0u);
    ASSERT_EQ(systems.size(), 2u);
    EXPECT_EQ(systems.front().row, 0u);
    EXPECT_EQ(systems.front().width, 1920u);
    EXPECT_EQ(systems.front().height, 0u);
    ASSERT_EQ(systems.front().display.size(), 1u);
    EXPECT_EQ(systems.front().display.front().channel, 3u);
    EXPECT_TRUE(systems.front().displaybackup.empty());
    EXPECT_EQ(systems.back().sysid, L"2");

    // Parameter files and partition options.
    Answer(fake::Reply(0, L"<record><item>a</item><item/></record>"));
    std::list<std::wstring> names;
    EXPECT_EQ(EnumParamFile(L"W", names, 1000, end), 0u);
    EXPECT_EQ(names, (std::list<std::wstring>{L"a", L""}));
    Answer(fake::Reply(0, L"<record><item oid=\"K1\" value=\"1\"/><item oid=\"K2\"/><item oid=\"Brightnesspct\" "
                          L"value=\"3\" color_r=\"1\"/></record>"));
    std::list<DEVICE_OPTION_VALUE> values(1);
    EXPECT_EQ(GetWallPartitionOption(L"u", L"W", {L"K1"}, values, end, 1000), 0u);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values.back().color_r, L"1");
    EXPECT_EQ(std::next(values.begin())->value, L"");

    // Replies that are no XML, or whose record is of another shape, change nothing and crash nothing.
    for (const wchar_t *broken : {L"<response><status>0</status><record><item", L"not xml at all",
                                  L"<response><status>x1</status></response>"}) {
        SCOPED_TRACE(testing::Message() << "broken reply");
        Answer(broken);
        std::list<std::wstring> kept{L"k"};
        EXPECT_EQ(EnumComPortList(&kept, L"", 1000, &end), MakeResult(kModuleProtocol, 0xFFFFFFFFu));
        EXPECT_EQ(kept, std::list<std::wstring>{L"k"});
    }
    Answer(fake::Reply(0, L"<record>text only</record>"));
    std::list<TConnection::TS_BOX_INFO> boxes(2);
    EXPECT_EQ(GetSeatBoxInfoList(L"P", &boxes, 1000, &end), 0u);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DeviceRequests, EchoAndRightsRepliesFillTheCallersRecord)
{
    std::wstring end;
    Answer(fake::Reply(0, L"<record><item><wallid>W1</wallid><row>2</row><column>4</column><echoserver>E</echoserver>"
                          L"<list><item><beginindex x=\"1\"/><endindex x=\"3\" y=\"1\"/><rtsp-url>rtsp://e/1</rtsp-url>"
                          L"</item></list></item><item><wallid>W2</wallid></item></record>"));
    ECHO_INFO echo;
    echo.unitwidth = 5;
    echo.list.resize(3);
    EXPECT_EQ(StartEchoEx(RT_WALL, L"W1", true, &end, 0xFFFFFFFFu, &echo), 0u);
    EXPECT_EQ(echo.wallid, L"W1");
    EXPECT_EQ(echo.column, 4u);
    EXPECT_EQ(echo.unitwidth, 0u);
    ASSERT_EQ(echo.list.size(), 1u);
    EXPECT_EQ(echo.list.front().beginindex.x, 1u);
    EXPECT_EQ(echo.list.front().beginindex.y, 0u);
    EXPECT_EQ(echo.list.front().endindex.x, 3u);
    // Without an information record nothing is read; the request is the same.
    ECHO_INFO untouched;
    EXPECT_EQ(StartEchoEx(RT_WALL, L"W1", true, &end, 0xFFFFFFFFu, nullptr), 0u);
    EXPECT_EQ(StartEchoSignal(), 0u);

    // Rights in the master's form: the entry's "list" holds the areas or the ids.
    Answer(fake::Reply(0,
                       L"<record><item type=\"RT_WALL\"><list><item wallid=\"W1\"><startrow>1</startrow>"
                       L"<startcol>2</startcol><endrow>3</endrow><endcol>4</endcol></item><item wallid=\"W2\"/></list>"
                       L"</item></record>"));
    USER_RIGHT_PTR right;
    EXPECT_EQ(GetUserRight(L"u", RT_WALL, L"", &right, 3000), 0u);
    auto wall = std::dynamic_pointer_cast<WALL_RIGHT>(right);
    ASSERT_TRUE(wall);
    EXPECT_EQ(wall->type, RT_WALL);
    ASSERT_EQ(wall->areas.size(), 2u);
    EXPECT_EQ(wall->areas.front(), (WALL_AREA{L"W1", 2, 1, 4, 3}));
    EXPECT_EQ(wall->areas.back(), (WALL_AREA{L"W2", 0, 0, 0, 0}));
    Answer(fake::Reply(0, L"<record><item type=\"rt_signal\"><list><item>b</item><item>a</item><item>b</item></list>"
                          L"</item></record>"));
    EXPECT_EQ(GetUserRight(L"u", RT_SIGNAL, L"", &right, 3000), 0u);
    auto res = std::dynamic_pointer_cast<RESOURCE_RIGHT>(right);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->type, RT_SIGNAL);
    EXPECT_EQ(res->oids, (std::set<std::wstring>{L"a", L"b"}));
    // An empty answer leaves the pointer; an entry of no known type empties it.
    Answer(fake::Reply(0, L"<record/>"));
    EXPECT_EQ(GetUserRight(L"u", RT_SIGNAL, L"", &right, 3000), 0u);
    EXPECT_EQ(right, res);
    Answer(fake::Reply(0, L"<record><item type=\"nonsense\"><list><item>x</item></list></item></record>"));
    EXPECT_EQ(GetUserRight(L"u", RT_SIGNAL, L"", &right, 3000), 0u);
    EXPECT_FALSE(right);

    // LED plans in their resource form.
    Answer(fake::Reply(0, L"<record><item type=\"RT_SENDBOXCOLORTEMPRATURE\" oid=\"P1\" name=\"warm\"><oid>LW</oid>"
                          L"<color_r>200</color_r></item><item/></record>"));
    std::list<LED_COLORTEMPERATUE_PLAN> plans;
    EXPECT_EQ(GetLedColorTempraturePlan(L"LW", &plans, &end, 1000), 0u);
    ASSERT_EQ(plans.size(), 2u);
    EXPECT_EQ(plans.front().name, L"warm");
    EXPECT_EQ(plans.front().targetOid, L"LW");
    EXPECT_EQ(plans.front().color_r, 200u);
}

TEST_F(DeviceRequests, SeatsAndBoxesAreReadWithTheirDefaults)
{
    std::wstring end;
    Answer(fake::Reply(0,
                       L"<record><item><id>3</id><mode_info><hnum>2</hnum></mode_info><screen_list><item><id>1</id>"
                       L"<win_list><item><x1>-5</x1></item></win_list><name>S</name><device_id/></item></screen_list>"
                       L"<preset_list><item><name>p</name></item></preset_list><name>Sitz \u00fc</name></item>"
                       L"</record>"));
    std::list<TConnection::TS_WORKSPACE_INFO> seats;
    EXPECT_EQ(QuerySeatList(L"P", &seats, 1000, &end), 0u);
    ASSERT_EQ(seats.size(), 1u);
    const auto &s = seats.front();
    EXPECT_EQ(s.id, 3);
    EXPECT_EQ(s.mode.hnum, 2);
    EXPECT_EQ(s.name, "Sitz \xC3\xBC");
    ASSERT_EQ(s.screens.size(), 1u);
    EXPECT_EQ(s.screens.front().display.dis_sync, 8);
    EXPECT_EQ(s.screens.front().device_id, "");
    ASSERT_EQ(s.screens.front().windows.size(), 1u);
    EXPECT_EQ(s.screens.front().windows.front().x1, -5);
    EXPECT_EQ(s.screens.front().windows.front().source, -1);
    ASSERT_EQ(s.presets.size(), 1u);
    EXPECT_EQ(s.presets.front().id, -1);

    Answer(fake::Reply(0,
                       L"<record><item><id>B1</id><status>2</status><nyx_conf><usb>TRUE</usb><fiber_out>yes</fiber_out>"
                       L"</nyx_conf><vcconf_info><chnmodelist><item><id>1</id><chnmap><item><first>1</first>"
                       L"<second>5</second></item><item><first>1</first><second>7</second></item><item><first>2</first>"
                       L"<second>9</second></item><item><first>4</first></item></chnmap></item></chnmodelist>"
                       L"</vcconf_info></item></record>"));
    std::list<TConnection::TS_BOX_INFO> boxes;
    EXPECT_EQ(GetSeatBoxInfoList(L"P", &boxes, 1000, &end), 0u);
    ASSERT_EQ(boxes.size(), 1u);
    const auto &b = boxes.front();
    EXPECT_EQ(b.id, "B1");
    EXPECT_EQ(b.sn, "");
    EXPECT_EQ(b.status, 2);
    EXPECT_TRUE(b.nyx.usb);
    EXPECT_FALSE(b.nyx.fiber_out);
    EXPECT_EQ(b.ktx.display.dis_sync, 8);
    EXPECT_EQ(b.vcconf.index, 0);
    ASSERT_EQ(b.vcconf.modes.size(), 1u);
    EXPECT_EQ(b.vcconf.modes.front().chnmap, (std::map<int32_t, int32_t>{{1, 5}, {2, 9}, {4, 0}}));
}

TEST_F(DeviceRequests, EmptyAnswersOfCommandsTheMasterDoesNotServeAreSuccess)
{
    // The master answers the cube-type detection with an empty body.
    master->SetHandler([](const fake::Received &) -> std::optional<std::wstring> { return std::wstring(); });
    std::wstring result = L"kept", end;
    EXPECT_EQ(AutoGetKXLCubeType(L"1.2.3.4:5", 1, &result, 3000, &end), MakeResult(kModuleProtocol, 0));
    EXPECT_EQ(result, L"kept");
    // Time-out 0 sends without waiting.
    std::list<KVM> none;
    EXPECT_EQ(SendKVMCommand(none, &end, 0), MakeResult(kModuleProtocol, 0));
    ASSERT_TRUE(master->WaitRequests(2));
    EXPECT_EQ(fake::Canonical(master->Requests().back().body),
              fake::Canonical(L"<request version=\"1\"><record/></request>"));
    std::map<std::wstring, std::wstring> infos{{L"a", L"b"}};
    EXPECT_EQ(GetMultiDeviceInfoSTL(nullptr, &infos, 3000, &end), MakeResult(kModuleProtocol, 0));
    EXPECT_EQ(infos.size(), 1u);
}

TEST_F(DeviceRequests, MissingOutputsAreRefusedAndNothingIsSentBeforeInit)
{
    std::wstring end;
    const auto before = Sent();
    EXPECT_EQ(GetDeviceOnlineStatus(nullptr, nullptr, &end, 0), MakeResult(0x10001, 0x1012));
    EXPECT_EQ(QueryWallStatus(nullptr, nullptr, 0, &end), MakeResult(0x10001, 0x1012));
    EXPECT_EQ(PTZControl(nullptr, 0, &end), MakeResult(0x10001, 0x1012));
    EXPECT_EQ(AddSeat(L"P", nullptr, 0, &end), MakeResult(0x10001, 0x1012));
    EXPECT_EQ(SetUserRight(nullptr, RT_SIGNAL, nullptr, nullptr, 0), MakeResult(0x10001, 0x1012));
    EXPECT_EQ(Sent(), before);

    fake::DropGlobals();
    const std::uint64_t notInit = MakeResult(kModuleNotInit, kStatusNotInitialised);
    std::list<int32_t> states{1};
    const PROC_POWER_PARAM unit;
    std::list<std::wstring> names;
    std::list<DEVICE_OPTION_VALUE> values;
    EXPECT_EQ(GetPDXPowerState(&unit, &states, &end, 0), notInit);
    EXPECT_EQ(states.size(), 1u);
    EXPECT_EQ(EnumProOnlineSystem(L"M://h:1&Password=a&b", nullptr, 0, &end), notInit);
    EXPECT_EQ(GetDeviceInfoSTL(L"D", 0, nullptr, 0, &end), notInit);
    EXPECT_EQ(EnumParamFile(L"W", names, 0, end), notInit);
    EXPECT_EQ(DeleteParamFile(L"W", L"f", 0, 0, end), notInit);
    EXPECT_EQ(SaveParamFile(L"W", L"f", 1, end, 0, 0), notInit);
    EXPECT_EQ(GetWallPartitionOption(L"u", L"W", {}, values, end, 0), notInit);
    EXPECT_EQ(CloseWallMirror(L"M", &end, 0), notInit);
    EXPECT_EQ(Sent(), before);
}

} // namespace

namespace {

// The close-windows parameter as this library writes it reads back equal
// through the records library's reader, which the master uses.
TEST(CloseWindowParam, ReadsBackThroughTheSharedReader)
{
    CLOSE_WND_PARAM p;
    p.oid = L"W1";
    p.window = {7, 2};
    p.group = {L"g2", L"g1"};
    p.signal = {L"s"};
    p.WallDesktopmode = 2;
    p.closeWndByGroupPrefix = true;
    p.subWindowType = L"sub";
    pugi::xml_document doc;
    pugi::xml_node rec = doc.append_child("record");
    xml_write_close_wnd_param(rec, p);
    CLOSE_WND_PARAM back;
    xml_read_close_param(rec, back);
    EXPECT_EQ(back.oid, p.oid);
    EXPECT_EQ(back.window, p.window);
    EXPECT_EQ(back.group, p.group);
    EXPECT_TRUE(back.mode.empty());
    EXPECT_EQ(back.signal, p.signal);
    EXPECT_EQ(back.WallDesktopmode, 2u);
    EXPECT_TRUE(back.closeWndByGroupPrefix);
    EXPECT_FALSE(back.force);
    EXPECT_EQ(back.subWindowType, L"sub");
}

} // namespace
