// Scene, KVM, user-data, sub-centre, device-list, session, central-control
// and KVM-seat window requests.
#include "CodecTestUtil.h"

#include <QSV_ServiceCodecs/DeviceRequests.h>
#include <QSV_ServiceCodecs/KvmSeatRecords.h>

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

namespace svc {
namespace {
using namespace svctest;

TEST(SceneKvmUserData, ScenesAirScreensAndKvmEvents)
{
    Node s = LoadRequest(L"<request><record><item oid=\"SC.1\"/><item/></record></request>");
    Node sr = Record(s);
    std::list<std::wstring> scenes;
    xml_read_scene_id_list(sr, scenes);
    EXPECT_EQ(scenes, (std::list<std::wstring>{L"SC.1", L""}));

    Node sp = LoadRequest(L"<request><record><item oid=\"SC\"><resource><item type=\"RT_SIGNAL\" oid=\"S.1\"/>"
                          L"<item type=\"RT_WALL\" oid=\"W.1\"/></resource></item></record></request>");
    Node spr = Record(sp);
    std::list<SCENE_RESOURCE_PARAM> params;
    xml_read_scene_resource_list(spr, params);
    ASSERT_EQ(params.size(), 1u);
    ASSERT_EQ(params.front().resource.size(), 2u);
    EXPECT_EQ(params.front().resource.back()->type, RT_WALL);

    Node a = LoadRequest(L"<request><record><item><sceneId>SC</sceneId><mode>M</mode><name>\u7a7a\u5c4f</name>"
                         L"<wndrect><left>1</left><top>2</top><width>3</width><height>4</height></wndrect></item>"
                         L"<item><wallid>W</wallid></item></record></request>");
    Node ar = Record(a);
    std::list<std::shared_ptr<NERK_AIR_SCREEN_MODE>> air;
    xml_read_air_screen_list(ar, air);
    ASSERT_EQ(air.size(), 2u);
    EXPECT_EQ(air.front()->name, L"\u7a7a\u5c4f");
    EXPECT_EQ(air.front()->wndrect, (TVK_RECT{1, 2, 3, 4}));
    EXPECT_EQ(air.back()->wndrect, TVK_RECT{});

    Node k =
        LoadRequest(L"<request><record><item wallid=\"W\"><signal>S</signal></item>"
                    L"<item wallid=\"W\" handle=\"abc\"><mouse-type>513</mouse-type><x>10</x><y>-1</y><norCo>1</norCo>"
                    L"<key-scan-code>0x1e</key-scan-code></item></record></request>");
    Node kr = Record(k);
    std::list<std::shared_ptr<KVM>> kvm;
    xml_read_kvm_list(kr, kvm);
    ASSERT_EQ(kvm.size(), 2u);
    const KVM &first = *kvm.front();
    EXPECT_EQ(first.handle, 0xFFFFFFFFu);
    EXPECT_EQ(first.mouseType, 512u);
    EXPECT_EQ(first.x + first.y + first.mouseFlag + first.keyType + first.keyScanCode, 0u);
    const KVM &second = *kvm.back();
    EXPECT_EQ(second.handle, 0u);
    EXPECT_EQ(second.mouseType, 513u);
    EXPECT_EQ(second.y, 0u);
    EXPECT_EQ(second.norCo, 1u);
    EXPECT_EQ(second.keyScanCode, 0x1eu);
}

TEST(SceneKvmUserData, UserDataTablesItemsAndNames)
{
    Node root = LoadRequest(L"<request><table name=\"SCRIPT_MATRIX\" match=\"TRUE\"><record>"
                            L"<item oid=\"K1\"><data><a x=\"1\"><b/></a><c/></data></item>"
                            L"<item oid=\"K2\"><data>plain \u6587\u672c</data></item>"
                            L"<item oid=\"K3\"><data/></item>"
                            L"</record></table></request>");
    std::wstring table;
    bool match = false;
    Node record = xml_read_user_data_table(root, table, match);
    EXPECT_EQ(table, L"SCRIPT_MATRIX");
    EXPECT_TRUE(match);
    std::list<USER_CUSTOM_DATA> data;
    xml_read_user_data_list(record, data);
    ASSERT_EQ(data.size(), 3u);
    auto it = data.begin();
    EXPECT_EQ(it->data, L"<a x=\"1\">\n\t<b />\n</a>\n<c />\n");
    ++it;
    EXPECT_EQ(it->data, L"plain \u6587\u672c");
    ++it;
    EXPECT_EQ(it->data, L"");

    Node names = LoadRequest(L"<request><table name=\"T\"><record><item>a</item><item/></record></table></request>");
    Node nr = xml_read_user_data_table(names, table, match);
    EXPECT_FALSE(match);
    std::list<std::unique_ptr<std::wstring>> keys;
    xml_read_user_data_names(nr, keys);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(*keys.front(), L"a");
    EXPECT_EQ(*keys.back(), L"");
}

TEST(SceneKvmUserData, SubCentreAndVersionStatusLists)
{
    Node s = LoadRequest(
        L"<request><record><item type=\"RT_SIGNAL\"><name>N</name></item><item type=\"bogus\"/></record></request>");
    Node sr = Record(s);
    std::list<SUBCENTER_RESOURCE> sub;
    xml_read_subcenter_list(sr, sub);
    ASSERT_EQ(sub.size(), 2u);
    EXPECT_EQ(sub.front().type, RT_SIGNAL);
    EXPECT_EQ(sub.back().type, 0);

    Node v = LoadRequest(L"<request><record><wallid>W</wallid><flag>F</flag><device><item type=\"RT_PROCESSOR\" "
                         L"oid=\"P\" ip=\"1.2.3.4\" "
                         L"flag=\"f\"><sysid>SYS</sysid></item></device></record></request>");
    Node vr = Record(v);
    std::wstring wallid, flag;
    std::list<DEVICE_OPTION_PARAM> devices;
    xml_read_version_status_request(vr, wallid, flag, devices);
    EXPECT_EQ(wallid, L"W");
    EXPECT_EQ(flag, L"F");
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices.front().type, RT_PROCESSOR);
    EXPECT_EQ(devices.front().sysid, L"SYS");
    EXPECT_EQ(devices.front().ip, L"1.2.3.4");
}

TEST(DeviceLists, EchoOnlineMonitoringMatrixAndPreview)
{
    Node e = LoadRequest(L"<request><record><item wallid=\"A\" Hd=\"TRUE\"/><item wallid=\"B\" Hd=\"1\"/><item "
                         L"wallid=\"C\"/></record></request>");
    Node er = Record(e);
    std::list<ECHO_SWITCH_ENTRY> echoes;
    xml_read_echo_switch_list(er, echoes);
    ASSERT_EQ(echoes.size(), 3u);
    EXPECT_EQ(echoes.front().wallid, L"A");
    EXPECT_TRUE(echoes.front().Hd);
    EXPECT_FALSE(std::next(echoes.begin())->Hd);
    EXPECT_EQ(echoes.back().wallid, L"C");

    struct StatusCase {
        const wchar_t *item;
        bool status;
        int type;
    };
    const StatusCase statusCases[] = {
        {L"<item oid=\"S\"/>", true, 0},
        {L"<item type=\"RT_CUBE\"><status>1</status></item>", true, RT_CUBE},
        {L"<item><status>TRUE</status></item>", true, 0},
        {L"<item><status>0</status></item>", false, 0},
    };
    for (const auto &c : statusCases) {
        Node root = LoadRequest(std::wstring(L"<request><record>") + c.item + L"</record></request>");
        Node r = Record(root);
        std::list<std::shared_ptr<DEVICE_ONLINE_STATUS>> list;
        xml_read_online_status_list(r, list);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list.front()->status, c.status);
        EXPECT_EQ(list.front()->type, c.type);
    }

    Node m = LoadRequest(L"<request><record><item><oid>SRC</oid><device><item type=\"RT_SIGNAL\" "
                         L"oid=\"S\"/></device></item></record></request>");
    Node mr = Record(m);
    std::list<MONITORING_ENTRY> mon;
    xml_read_monitoring_list(mr, mon);
    ASSERT_EQ(mon.size(), 1u);
    EXPECT_EQ(mon.front().oid, L"SRC");
    ASSERT_EQ(mon.front().device.size(), 1u);

    Node x = LoadRequest(
        L"<request><record><item oid=\"MX\"><inport>3</inport><outport><item>1</item><item>2</item></outport></item>"
        L"</record></request>");
    Node xr = Record(x);
    std::list<MATRIX_SWITCH_ENTRY> switches;
    xml_read_matrix_switch_list(xr, switches);
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(switches.front().inport, 3u);
    EXPECT_EQ(switches.front().outport, (std::list<uint32_t>{1, 2}));

    Node p = LoadRequest(L"<request><record><item oid=\"S\" groupid=\"G\" high-resolution=\"false\" "
                         L"monopolize=\"TRUE\"/></record></request>");
    Node pr = Record(p);
    std::list<PREVIEW_ENTRY> previews;
    xml_read_preview_list(pr, previews);
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_FALSE(previews.front().highResolution);
    EXPECT_TRUE(previews.front().monopolize);

    Node es =
        LoadRequest(L"<request><record><item type=\"RT_WALL\" oid=\"W\" high-resolution=\"True\"/></record></request>");
    Node esr = Record(es);
    std::list<ECHO_START_ENTRY> starts;
    xml_read_echo_start_list(esr, starts);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts.front().type, RT_WALL);
    EXPECT_TRUE(starts.front().highResolution);

    Node cq = LoadRequest(L"<request><record><item oid=\"W\"><lsp><item x=\"2\"/><item x=\"1\" "
                          L"y=\"3\"/></lsp></item></record></request>");
    Node cqr = Record(cq);
    std::list<CUBE_QUERY_ENTRY> cubes;
    xml_read_cube_query_list(cqr, cubes);
    ASSERT_EQ(cubes.size(), 1u);
    EXPECT_EQ(cubes.front().lsp, (std::list<TVK_POINT>{{2, 0}, {1, 3}}));

    Node cl = LoadRequest(L"<request><record><item oid=\"W\"><cube><item oid=\"L\" loop=\"1\" "
                          L"channel=\"2\"/></cube></item></record></request>");
    Node clr = Record(cl);
    std::list<WALL_CUBELOOP_ENTRY> loops;
    xml_read_cube_loop_list(clr, loops);
    ASSERT_EQ(loops.size(), 1u);
    ASSERT_EQ(loops.front().cube.size(), 1u);
    EXPECT_EQ(loops.front().cube.front()->loop, 1u);
}

TEST(Sessions, SessionVideoAndCentralControl)
{
    struct Case {
        const wchar_t *body;
        int type;
        uint16_t remote;
    };
    const Case cases[] = {
        {L"<record devId=\"D\" remoteNum=\"65537\" sessionID=\"S\" audioSignalID=\"A\"/>", 0, 1},
        {L"<record devId=\"D\" remoteNum=\"12\"><type type=\"RT_KVMBOX\"/></record>", RT_KVMBOX, 12},
    };
    for (const auto &c : cases) {
        Node root = LoadRequest(std::wstring(L"<request>") + c.body + L"</request>");
        Node r = Record(root);
        SESSION_PARAM p;
        xml_read_session_param(r, p);
        EXPECT_EQ(p.devId, L"D");
        EXPECT_EQ(p.type, c.type);
        EXPECT_EQ(p.remoteNum, c.remote);
    }

    Node v = LoadRequest(
        L"<request><record devId=\"D\" sessionID=\"S\" remoteNum=\"3\"><type type=\"RT_CREATOR\"/><params>"
        L"<item remoteSigOID=\"R1\" tvkSigOID=\"S.1\"/><item remoteSigOID=\"R2\"/></params></record></request>");
    Node vr = Record(v);
    SESSION_VIDEO_PARAM vp;
    xml_read_session_video_param(vr, vp);
    EXPECT_EQ(vp.type, RT_CREATOR);
    ASSERT_EQ(vp.params.size(), 2u);
    EXPECT_EQ(vp.params.front().tvkSigOID, L"S.1");
    EXPECT_EQ(vp.params.back().tvkSigOID, L"");

    Node c = LoadRequest(
        L"<request><record><oid>CC</oid>"
        L"<screen><item oid=\"SC\" channel=\"2\" name=\"\u5c4f\"><action>CTRL_LIGHT_COMM_ON</action></item></screen>"
        L"<light><item channel=\"x\"><action>CTRL_CURTAIN_OPEN</action><value>-3</value></item></light>"
        L"<curtain><item><action>CTRL_CURTAIN_OPEN</action></item></curtain>"
        L"</record></request>");
    Node cr = Record(c);
    CENTRAL_CTRL_STATE s;
    xml_read_central_ctrl_state(cr, s);
    EXPECT_EQ(s.oid, L"CC");
    ASSERT_EQ(s.screen.size(), 1u);
    EXPECT_EQ(s.screen[0].action, Str2CentralControlLightCommAction(L"CTRL_LIGHT_COMM_ON"));
    EXPECT_NE(s.screen[0].action, 0);
    EXPECT_EQ(s.screen[0].channel, 2u);
    EXPECT_EQ(s.screen[0].name, L"\u5c4f");
    ASSERT_EQ(s.light.size(), 1u);
    EXPECT_EQ(s.light[0].action, 0); // a curtain action in a light item
    EXPECT_EQ(s.light[0].channel, 0u);
    EXPECT_EQ(s.light[0].value, -3);
    EXPECT_TRUE(s.AC.empty());
    ASSERT_EQ(s.curtain.size(), 1u);
    EXPECT_EQ(s.curtain[0].channel, 0xFFFFFFFFu);
    EXPECT_EQ(s.curtain[0].action, Str2CentralControlCurtainAction(L"CTRL_CURTAIN_OPEN"));
}

TEST(KvmSeatRecords, DefaultsNarrowFieldsAndNestedLists)
{
    {
        Node root = LoadRequest(L"<request><record><item oid=\"3\" wallId=\"W\"/></record></request>");
        Node r = Record(root);
        std::list<KVMSEAT_C009> list;
        xml_read_kvmseat_list(r, list);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list.front().handle, 0xFFFFFFFFu);
        EXPECT_EQ(list.front().top, 1);
        EXPECT_EQ(list.front().reserved1 + list.front().reserved2, 0);
        EXPECT_EQ(list.front().wallId, L"W");
    }
    {
        Node root = LoadRequest(L"<request><record><item oid=\"x\" reserved2=\"2\"/></record></request>");
        Node r = Record(root);
        std::list<KVMSEAT_C008> list;
        xml_read_kvmseat_list(r, list);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list.front().areatype, 1);
        EXPECT_EQ(list.front().reserved2, 2);
        EXPECT_EQ(list.front().oid, 0u); // not a number
        EXPECT_TRUE(list.front().handles.empty());
    }
    {
        Node root = LoadRequest(
            L"<request><record><item wallId=\"W\"><item oid=\"1\" reserved1=\"70000\"><mouseRate>300</mouseRate>"
            L"<handle>9</handle><left>-2</left><width>4</width></item><item/></item></record></request>");
        Node r = Record(root);
        std::list<KVMSEAT_C007> list;
        xml_read_kvmseat_list(r, list);
        ASSERT_EQ(list.size(), 1u);
        ASSERT_EQ(list.front().windows.size(), 2u);
        const KVMSEAT_WINDOW &w = list.front().windows.front();
        EXPECT_EQ(w.mouseRate, 44);   // 300 in an 8-bit field
        EXPECT_EQ(w.reserved1, 4464); // 70000 in a 16-bit field
        EXPECT_EQ(w.handle, 9u);
        EXPECT_EQ(w.rect, (TVK_RECT{-2, 0, 4, 0}));
        const KVMSEAT_WINDOW &d = list.front().windows.back();
        EXPECT_EQ(d.mouseRate, 50);
        EXPECT_EQ(d.oid, 0xFFFFu);
        EXPECT_EQ(d.handle, 0xFFFFFFFFu);
    }
    {
        Node root = LoadRequest(L"<request><record><item reserved3=\"70000\" reserved1=\"70000\" mouseControl=\"258\">"
                                L"<item relation=\"4\"/></item></record></request>");
        Node r = Record(root);
        std::list<KVMSEAT_C004> list;
        xml_read_kvmseat_list(r, list);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list.front().reserved3, 70000u);
        EXPECT_EQ(list.front().reserved1, 4464);
        EXPECT_EQ(list.front().mouseControl, 2);
        ASSERT_EQ(list.front().relations.size(), 1u);
        EXPECT_EQ(list.front().relations.front().relation, 4u);
        EXPECT_EQ(list.front().relations.front().reserved1, 1u);
    }
    {
        Node root = LoadRequest(
            L"<request><record><item rows=\"2\" cols=\"3\"><item><top>5</top></item></item></record></request>");
        Node r = Record(root);
        std::list<KVMSEAT_C002> list;
        xml_read_kvmseat_list(r, list);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list.front().rows, 2u);
        EXPECT_EQ(list.front().cols, 3u);
        ASSERT_EQ(list.front().areas.size(), 1u);
        EXPECT_EQ(list.front().areas.front().mouseRate, 50);
        EXPECT_EQ(list.front().areas.front().rect.top, 5);
    }
    {
        Node root = LoadRequest(
            L"<request><record><item oid=\"1\"><item wallId=\"\u5899\" reserved1=\"1\"><height>8</height></item></item>"
            L"</record></request>");
        Node r = Record(root);
        std::list<KVMSEAT_C005> list;
        xml_read_kvmseat_list(r, list);
        ASSERT_EQ(list.size(), 1u);
        ASSERT_EQ(list.front().areas.size(), 1u);
        EXPECT_EQ(list.front().areas.front().wallId, L"\u5899");
        EXPECT_EQ(list.front().areas.front().rect.height, 8u);
    }
    {
        Node root = LoadRequest(
            L"<request><record><item><item><handle>1</handle><handle2>2</handle2></item></item></record></request>");
        Node r = Record(root);
        std::list<KVMSEAT_C00B> list;
        xml_read_kvmseat_list(r, list);
        ASSERT_EQ(list.size(), 1u);
        ASSERT_EQ(list.front().pairs.size(), 1u);
        EXPECT_EQ(list.front().pairs.front().handle2, 2u);
        std::list<KVMSEAT_C00A> active;
        Node again = LoadRequest(L"<request><record><item/></record></request>");
        Node ar = Record(again);
        xml_read_kvmseat_list(ar, active);
        ASSERT_EQ(active.size(), 1u);
        EXPECT_EQ(active.front().active, 1);
    }
}

} // namespace
} // namespace svc
