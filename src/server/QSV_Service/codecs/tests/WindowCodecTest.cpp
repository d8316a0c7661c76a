// Window request items, close/PTZ/processor requests, the window and mode
// request lists, channel and device references and the split-screen record.
#include "CodecTestUtil.h"

#include <QSV_ServiceCodecs/OptionRecords.h>
#include <QSV_ServiceCodecs/WindowRequests.h>

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

namespace svc {
namespace {
using namespace svctest;

// Two walls with four windows cover a full item, missing fields, numbers that do not fit their
// field and a hexadecimal handle.
TEST(WindowItems, MoveItemsHandleAndRectangleRules)
{
    Node root = LoadRequest(
        L"<request><record><item oid=\"W.1\"><window>"
        L"<item handle=\"12\" groupid=\"G\"><left>-10</left><top>5</top><width>1920</width><height>1080</height></item>"
        L"<item groupid=\"G2\"/>"
        L"<item handle=\"-4\"><width>abc</width></item>"
        L"</window></item><item oid=\"W.2\"><window><item handle=\"0x10\"/></window></item></record></request>");
    Node r = Record(root);
    std::list<WALL_MOVE_WND_ENTRY> walls;
    xml_read_move_wnd_list(r, walls);
    ASSERT_EQ(walls.size(), 2u);
    EXPECT_EQ(walls.front().oid, L"W.1");
    // The window list is held through a pointer, so it is checked before it is followed.
    ASSERT_TRUE(walls.front().window);
    ASSERT_EQ(walls.front().window->size(), 3u);
    auto it = walls.front().window->begin();
    EXPECT_EQ(uint32_t(it->handle), 12u);
    EXPECT_EQ(it->groupid, L"G");
    // The rectangle's children stand directly in the item here. The left edge may be negative. The
    // extra parentheses keep the preprocessor from splitting the braces at their commas into
    // several macro arguments.
    EXPECT_EQ(it->rect, (TVK_RECT{-10, 5, 1920, 1080}));
    ++it;
    EXPECT_EQ(uint32_t(it->handle), 4294967295u); // missing keeps all bits set
    EXPECT_EQ(it->groupid, L"G2");
    ++it;
    EXPECT_EQ(uint32_t(it->handle), 0u); // negative in an unsigned field
    // A width that is not a number reads as 0, and the item stays in the list.
    EXPECT_EQ(it->rect.width, 0u);
    ASSERT_TRUE(walls.back().window);
    // The handle of the second wall's window is given as 0x10, which is 16.
    EXPECT_EQ(uint32_t(walls.back().window->front().handle), 16u);
}

TEST(WindowItems, ReplacedWindowMonopolizeAndMarks)
{
    struct Case {
        const wchar_t *item;
        bool monopolize;
        bool enableMark;
    };
    // The two flags follow different rules. The monopolize attribute takes "TRUE" but not "1",
    // whereas the enable-mark element accepts "1". A shared conversion for both would break one of
    // these rows.
    const Case cases[] = {
        {L"<item handle=\"3\" monopolize=\"TRUE\"/>", true, false},
        {L"<item handle=\"3\" monopolize=\"1\"/>", false, false},
        {L"<item handle=\"3\"><enable-mark>1</enable-mark></item>", false, true},
    };
    for (const auto &c : cases) {
        // The trace adds the expected flags to a failure message, since all rows run through the
        // same checks.
        SCOPED_TRACE(testing::Message() << c.monopolize << c.enableMark);
        Node root = LoadRequest(std::wstring(L"<request><record><item oid=\"W\"><window>") + c.item +
                                L"</window></item></record></request>");
        Node r = Record(root);
        std::list<WALL_REPLACE_WND_ENTRY> walls;
        xml_read_replaced_wnd_list(r, walls);
        ASSERT_EQ(walls.size(), 1u);
        ASSERT_EQ(walls.front().window->size(), 1u);
        // The reference points into the list held by walls, so it is valid only as long as walls
        // is not changed.
        const auto &w = walls.front().window->front();
        EXPECT_EQ(w.monopolize, c.monopolize);
        EXPECT_EQ(w.enableMark, c.enableMark);
        EXPECT_EQ(uint32_t(w.handle), 3u);
    }
    // The full form mixes places: handle, type and enable-osd are attributes, and the other values
    // are children.
    Node root = LoadRequest(
        L"<request><record><item oid=\"W\"><window><item handle=\"9\" type=\"WT_DSP\" enable-osd=\"on\">"
        L"<replacedid>S.1</replacedid><signal>S.2</signal><high-resolution>true</high-resolution>"
        L"<groupid>G</groupid><wndrect><left>1</left><top>2</top><width>3</width><height>4</height></wndrect>"
        L"<WallDesktopmode>2</WallDesktopmode>"
        L"<pollingWndInfo><item><polingID>P</polingID><polling-defaultTime>10</polling-defaultTime></item></"
        L"pollingWndInfo>"
        L"</item></window></item></record></request>");
    Node r = Record(root);
    std::list<WALL_REPLACE_WND_ENTRY> walls;
    xml_read_replaced_wnd_list(r, walls);
    const auto &w = walls.front().window->front();
    EXPECT_EQ(w.type, WT_DSP);
    EXPECT_EQ(w.replacedid, L"S.1");
    EXPECT_EQ(w.signal, L"S.2");
    EXPECT_TRUE(w.highResolution);
    EXPECT_EQ(w.groupid, L"G");
    // For a replaced window the rectangle sits in a "wndrect" child, unlike the move items, which
    // have the four numbers directly in the item.
    EXPECT_EQ(w.rect, (TVK_RECT{1, 2, 3, 4}));
    EXPECT_EQ(w.WallDesktopmode, 2u);
    // enable-osd is kept as the text that was sent. It is not turned into a flag, so "on" has to
    // arrive unchanged.
    EXPECT_EQ(w.enableOsd, L"on");
    ASSERT_EQ(w.pollingWndInfo.size(), 1u);
    EXPECT_EQ(w.pollingWndInfo.front().polingID, L"P");
}

TEST(WindowItems, PollingStyleAndCubeLoops)
{
    Node root =
        LoadRequest(L"<request><record><item oid=\"W\"><window><item handle=\"5\"><enable-pause>TRUE</enable-pause>"
                    L"<polling-stop>1</polling-stop></item></window></item></record></request>");
    Node r = Record(root);
    std::list<WALL_POLLING_WND_ENTRY> polls;
    xml_read_wnd_polling_list(r, polls);
    ASSERT_EQ(polls.size(), 1u);
    ASSERT_EQ(polls.front().window->size(), 1u);
    EXPECT_EQ(polls.front().window->front().handle, 5u);
    EXPECT_TRUE(polls.front().window->front().enablePause);
    // Both polling flags are elements, and both "TRUE" and "1" count as set in them, as for
    // enable-mark above.
    EXPECT_TRUE(polls.front().window->front().pollingStop);

    // In this request the wall is named by "wallid" and the windows stand in a "style" element,
    // which also has the name of one of the item's own attributes.
    Node s = LoadRequest(
        L"<request><record><item wallid=\"W\"><style><item handle=\"7\"/><item handle=\"8\" style=\"2\" mask=\"0x3\"/>"
        L"</style></item></record></request>");
    Node sr = Record(s);
    std::list<WALL_STYLE_ENTRY> styles;
    xml_read_wnd_style_list(sr, styles);
    ASSERT_EQ(styles.size(), 1u);
    ASSERT_EQ(styles.front().style.size(), 2u);
    // The first item has only a handle, so style and mask must be 0 and not left undefined.
    EXPECT_EQ(styles.front().style.front().style, 0u);
    EXPECT_EQ(styles.front().style.front().mask, 0u);
    EXPECT_EQ(styles.front().style.back().mask, 3u);

    Node c = LoadRequest(L"<request><record><item oid=\"L\" loop=\"2\" channel=\"3\"/></record></request>");
    Node cr = Record(c);
    std::list<CUBELOOP_PTR> loops;
    xml_read_cube_loop_items(cr, loops);
    ASSERT_EQ(loops.size(), 1u);
    // The list holds pointers, so the entry is checked for null before its members are read.
    ASSERT_TRUE(loops.front());
    EXPECT_EQ(loops.front()->oid, L"L");
    EXPECT_EQ(loops.front()->channel, 3u);
}

// A close request has its values directly in the record, without items. Windows and groups are
// collected in sets.
TEST(PreviewRequests, CloseRecordSetsAndFlags)
{
    Node root = LoadRequest(L"<request><record oid=\"W.1\"><window><item>3</item><item>3</item><item>4</item></window>"
                            L"<group><item>G</item></group><WallDesktopmode>2</WallDesktopmode>"
                            L"<close_wnd_by_group_prefix>true</close_wnd_by_group_prefix><subWindowType>sub</"
                            L"subWindowType></record></request>");
    Node r = Record(root);
    CLOSE_WND_PARAM p;
    xml_read_close_wnd_param(r, p);
    EXPECT_EQ(p.oid, L"W.1");
    EXPECT_EQ(p.window, (std::set<uint32_t>{3, 4})); // duplicates collapse
    EXPECT_EQ(p.group.size(), 1u);
    // Lists that the request does not mention stay empty, and the absent force flag below reads as
    // false.
    EXPECT_TRUE(p.mode.empty());
    EXPECT_TRUE(p.signal.empty());
    EXPECT_EQ(p.WallDesktopmode, 2u);
    EXPECT_TRUE(p.closeWndByGroupPrefix);
    EXPECT_FALSE(p.force);
    EXPECT_EQ(p.subWindowType, L"sub");
}

TEST(PreviewRequests, PtzSwitchPowerAndStatusQueries)
{
    struct Case {
        const wchar_t *action;
        int code;
    };
    // The first row takes its code from the enum table, the second has an unknown name and the
    // third has no "action" element at all. The last two both have to give 0.
    const Case cases[] = {{L"PTZ_ZOOM_ADD", Str2PTZControlAction(L"PTZ_ZOOM_ADD")}, {L"ZOOM", 0}, {nullptr, 0}};
    for (const auto &c : cases) {
        std::wstring body = L"<request><record>";
        if (c.action)
            body += std::wstring(L"<action>") + c.action + L"</action>";
        body += L"<handle>4294967295</handle><speed>-3</speed><index>2</index><stop>TRUE</stop><id>S.1</id>"
                L"<output>IPVIDEO</output></record></request>";
        Node root = LoadRequest(body);
        Node r = Record(root);
        PTZ_CONTROL_PARAM p;
        // The starting value 99 proves that the reader assigns the action in each case. If it
        // skipped a missing element, 99 would remain and the third row would fail.
        p.action = 99;
        xml_read_ptz_control_param(r, p);
        EXPECT_EQ(p.action, c.code);
        EXPECT_EQ(p.speed, -3);
        EXPECT_TRUE(p.stop);
        EXPECT_EQ(p.id, L"S.1");
        // The expected output goes through the same conversion as the table, so the test does not
        // depend on the number behind the name.
        EXPECT_EQ(p.output, Str2SignalOutput(L"IPVIDEO"));
    }
    // The code of the known action must not be 0. Otherwise the first row could not be told from
    // the two that expect 0 for an unknown or missing action.
    EXPECT_NE(Str2PTZControlAction(L"PTZ_ZOOM_ADD"), 0);

    Node sw = LoadRequest(L"<request><record><item><handle>W.1</handle><action>SWITCH_MAIN_TO_BAK</action>"
                          L"<wallMainMode>M</wallMainMode></item></record></request>");
    Node swr = Record(sw);
    std::list<SWITCH_PROC_PARAM> switches;
    xml_read_switch_proc_list(swr, switches);
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(switches.front().handle, L"W.1");
    EXPECT_EQ(switches.front().action, Str2SwitchProAction(L"SWITCH_MAIN_TO_BAK"));
    EXPECT_EQ(switches.front().wallMainMode, L"M");

    // A record without items is a valid request and gives an empty list.
    Node empty = LoadRequest(L"<request><record/></request>");
    Node er = Record(empty);
    std::list<SWITCH_PROC_PARAM> none;
    xml_read_switch_proc_list(er, none);
    EXPECT_TRUE(none.empty());

    Node pw =
        LoadRequest(L"<request><record><item model=\"X\"><action>PROC_POWER_ON</action></item></record></request>");
    Node pwr = Record(pw);
    std::list<PROC_POWER_PARAM> powers;
    xml_read_proc_power_list(pwr, powers);
    ASSERT_EQ(powers.size(), 1u);
    // The item has a "model" attribute but no "oid". The entry is still read, with an empty oid.
    EXPECT_EQ(powers.front().oid, L"");
    EXPECT_EQ(powers.front().action, str2ControlProcPowerAction(L"PROC_POWER_ON"));

    Node ws = LoadRequest(L"<request><record><item><handle>W.1</handle></item><item/></record></request>");
    Node wsr = Record(ws);
    std::list<std::wstring> walls;
    xml_read_wall_status_query(wsr, walls);
    // An item without a handle is kept as an empty string, so the result has one entry per item in
    // the order of the request.
    EXPECT_EQ(walls, (std::list<std::wstring>{L"W.1", L""}));
}

// Two request forms are read here: items directly in the record for the base list, and items
// inside "param" for the online query.
TEST(PreviewRequests, OnlineStatusDeviceLists)
{
    Node b1 = LoadRequest(
        L"<request><record><item type=\"RT_PROCESSOR\" oid=\"P.1\"><model>M</model><disp-model>D</disp-model>"
        L"<ctrlstring>tcp://1.2.3.4:5</ctrlstring></item></record></request>");
    Node r1 = Record(b1);
    std::list<std::shared_ptr<BASE_DEVICE_RESOURCE>> devices;
    xml_read_device_base_list(r1, devices);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices.front()->type, RT_PROCESSOR);
    EXPECT_EQ(devices.front()->dispModel, L"D");
    // The request has no state, and -2 is what the device has in that case.
    EXPECT_EQ(devices.front()->state, -2);

    Node b0 = LoadRequest(L"<request><record><param><item type=\"RT_CUBE\" oid=\"C\"/></param></record></request>");
    Node r0 = Record(b0);
    TVK_RESOURCE_LIST headers;
    xml_read_online_status_query(r0, headers);
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers.front()->oid, L"C");

    Node none = LoadRequest(L"<request><record><item type=\"RT_CUBE\"/></record></request>");
    Node rn = Record(none);
    TVK_RESOURCE_LIST empty;
    xml_read_online_status_query(rn, empty);
    // The record has no "param", and its direct item does not become a header, so the query is
    // empty.
    EXPECT_TRUE(empty.empty());
}

TEST(WindowModeLists, EnumerationRoadQueriesAndModeApplications)
{
    Node e = LoadRequest(L"<request><record><item oid=\"W\" fullspath=\"TRUE\" WallDesktopmode=\"3\" "
                         L"InterSignal=\"1\"/></record></request>");
    Node er = Record(e);
    std::list<EnumWndParam> enums;
    xml_read_enum_wnd_list(er, enums);
    ASSERT_EQ(enums.size(), 1u);
    EXPECT_TRUE(enums.front().fullspath);
    // InterSignal is an attribute with "1" and reads as false, while fullspath with "TRUE" reads
    // as true. Attribute flags here need the word.
    EXPECT_FALSE(enums.front().InterSignal);
    EXPECT_EQ(enums.front().WallDesktopmode, 3u);

    Node q = LoadRequest(L"<request><record><item "
                         L"oid=\"W\"><window><item>5</item><item>abc</item><item/></window></item></record></request>");
    Node qr = Record(q);
    std::list<QUERY_WINDOW_SPATHROAD_PARAM> queries;
    xml_read_spathroad_query_list(qr, queries);
    ASSERT_EQ(queries.size(), 1u);
    // Text that is not a number and an empty item both become 0. They are not dropped, so {5, 0,
    // 0} keeps the three positions of the request.
    EXPECT_EQ(queries.front().window, (std::list<uint32_t>{5, 0, 0}));

    Node m = LoadRequest(
        L"<request><record><item modeid=\"M.1\" type=\"RT_MODE\" wallid=\"W\" new-wallid=\"W2\" groupid=\"G\" "
        L"enable-osd=\"x\"/><item modeid=\"M.2\"/></record></request>");
    Node mr = Record(m);
    std::list<MODE_APPLY_ENTRY> modes;
    xml_read_apply_mode2_list(mr, modes);
    // The second item has nothing but its modeid and is still an entry of its own.
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes.front().type, RT_MODE);
    EXPECT_EQ(modes.front().newWallid, L"W2");
    EXPECT_EQ(modes.back().type, RT_NOTSUPPORTED); // "type" is always converted

    // The three items try the flag as "TRUE", as "1" and missing. Only the first may switch the
    // mirror on.
    Node mi = LoadRequest(L"<request><record><item oid=\"MI\" wallid=\"W\" enable=\"TRUE\"/><item "
                          L"enable=\"1\"/><item/></record></request>");
    Node mir = Record(mi);
    std::list<MIRROR_SWITCH> mirrors;
    xml_read_mirror_switch_list(mir, mirrors);
    ASSERT_EQ(mirrors.size(), 3u);
    auto it = mirrors.begin();
    // The iterator moves on after each of the first two checks, so the third check looks at the
    // last entry.
    EXPECT_TRUE((it++)->enable);
    EXPECT_FALSE((it++)->enable);
    EXPECT_FALSE(it->enable);

    // A pair is read from the children "first" and "second" by name.
    Node sp = LoadRequest(L"<request><record><item><first>M.1</first><second>G.1</second></item></record></request>");
    Node spr = Record(sp);
    std::list<STRING_PAIR> pairs;
    xml_read_string_pair_list(spr, pairs);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs.front(), (STRING_PAIR{L"M.1", L"G.1"}));
}

// Modes are read alone, as the first half of a pair, and joined with a list of signals from
// another system. In the joined forms the second part may be missing.
TEST(WindowModeLists, ModeRecordsAndJoinedSystemEntries)
{
    Node m = LoadRequest(
        L"<request><record><item type=\"RT_MODE\" oid=\"M.1\" name=\"\u6a21\u5f0f\"><wallid>W</wallid></item>"
        L"</record></request>");
    Node mr = Record(m);
    std::list<MODE_RESOURCE_PTR> modes;
    xml_read_mode_list(mr, modes);
    ASSERT_EQ(modes.size(), 1u);
    ASSERT_TRUE(modes.front());
    EXPECT_EQ(modes.front()->oid, L"M.1");
    EXPECT_EQ(modes.front()->name, L"\u6a21\u5f0f");
    // type, oid and name are attributes of the mode, but its wall is a child element.
    EXPECT_EQ(modes.front()->wallid, L"W");

    Node mp = LoadRequest(
        L"<request><record><item><first type=\"RT_MODE\" oid=\"M.2\"/><second>G</second></item></record></request>");
    Node mpr = Record(mp);
    std::list<MODE_TEXT_PAIR> modePairs;
    xml_read_mode_pair_list(mpr, modePairs);
    ASSERT_EQ(modePairs.size(), 1u);
    // "first" is not a text here but a complete mode element with its own attributes, while
    // "second" stays a plain text.
    EXPECT_EQ(modePairs.front().first->oid, L"M.2");
    EXPECT_EQ(modePairs.front().second, L"G");

    Node ir = LoadRequest(
        L"<request><record><item oid=\"W\"><window><item handle=\"1\"/></window>"
        L"<InterSignal type=\"RT_SIGNAL\" detail=\"false\"><list><item type=\"RT_SIGNAL\" oid=\"INTERTVK.S\"/></list>"
        L"</InterSignal></item><item oid=\"W2\"/></record></request>");
    Node irr = Record(ir);
    std::list<INTER_REPLACE_WND_PARAM> replaces;
    xml_read_inter_replace_list(irr, replaces);
    // The second item has neither windows nor "InterSignal" and still counts, so the result stays
    // in step with the items of the request.
    ASSERT_EQ(replaces.size(), 2u);
    EXPECT_EQ(replaces.front().window.size(), 1u);
    EXPECT_EQ(replaces.front().InterSignal.type, RT_SIGNAL);
    ASSERT_EQ(replaces.front().InterSignal.entries.size(), 1u);
    EXPECT_EQ(replaces.front().InterSignal.entries.front()->oid, L"INTERTVK.S");
    EXPECT_TRUE(replaces.back().InterSignal.entries.empty()); // no "InterSignal": empty list

    Node ic = LoadRequest(L"<request><record><item oid=\"W\"><window/><InterSignal type=\"RT_SIGNAL\"/></item>"
                          L"<junk/><item oid=\"W2\"/></record></request>");
    Node icr = Record(ic);
    std::list<INTER_CREATE_WND_PARAM> creates;
    xml_read_inter_create_list(icr, creates);
    // The "junk" element between the two items is skipped and does not end the list: the item
    // after it is read as the second entry.
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_EQ(creates.front().create.oid, L"W");
    EXPECT_EQ(creates.front().InterSignal.type, RT_SIGNAL);
    EXPECT_EQ(creates.back().create.oid, L"W2");

    Node im = LoadRequest(L"<request><record><item type=\"RT_MODE\" oid=\"M\"/></record></request>");
    Node imr = Record(im);
    std::list<INTER_MODE_RESOURCE> interModes;
    xml_read_inter_mode_list(imr, interModes);
    ASSERT_EQ(interModes.size(), 1u);
    EXPECT_EQ(interModes.front().mode->oid, L"M");
    // Without "InterSignal" the joined type is 0, so the mode itself can be used as before.
    EXPECT_EQ(interModes.front().InterSignal.type, 0);
}

TEST(ChannelParameters, ChannelDeviceSeatAndNumberLists)
{
    Node c = LoadRequest(
        L"<request><record><device><item oid=\"P\" type=\"RT_PROCESSOR\" handle=\"3\"/><item type=\"nonsense\" "
        L"channel=\"2\"/></device></record></request>");
    Node cr = Record(c);
    std::list<std::unique_ptr<ENUM_CHANNEL_XML_PROPERTY_PARAM>> channels;
    xml_read_channel_param_list(cr, channels);
    ASSERT_EQ(channels.size(), 2u);
    // The handle was given and the channel was not. The absent one keeps all bits set, so it
    // cannot be mistaken for channel 0.
    EXPECT_EQ(channels.front()->channel, 0xFFFFFFFFu); // missing keeps all bits
    EXPECT_EQ(channels.front()->handle, 3u);
    // An unknown type name becomes 0, and the entry is kept with its channel.
    EXPECT_EQ(channels.back()->type, 0);
    EXPECT_EQ(channels.back()->channel, 2u);

    Node d = LoadRequest(L"<request><record><wallid>W</wallid></record></request>");
    Node dr = Record(d);
    // The variables start with other values on purpose. The reader has to clear all three when the
    // request has none of them, unlike the seat reader, which leaves its device text untouched.
    std::wstring oid = L"x", ip = L"y";
    int32_t type = 5;
    xml_read_device_ref(dr, oid, type, ip);
    EXPECT_EQ(oid, L"");
    EXPECT_EQ(ip, L"");
    EXPECT_EQ(type, 0);

    Node s =
        LoadRequest(L"<request><record><Oid>D</Oid><Seat_Id_param><item>-5</item><item/><item>7</item></Seat_Id_param>"
                    L"</record></request>");
    Node sr = Record(s);
    std::list<int32_t> seats;
    xml_read_seat_id_list(sr, seats);
    // An empty item reads as 0 and keeps its place between -5 and 7, and negative numbers are
    // accepted.
    EXPECT_EQ(seats, (std::list<int32_t>{-5, 0, 7}));
}

TEST(SplitScreen, RecordAndAreas)
{
    struct Case {
        const wchar_t *list;
        std::list<TVK_RECT> areas;
    };
    // A missing list gives no areas, but an item without an area gives one rectangle of zeros. In
    // the second row the width 5 is the third number, so {0, 0, 5, 0} shows that the absent sides
    // read as 0.
    const Case cases[] = {
        {L"", {}},
        {L"<list><item><splitScreenArea><left>-1</left><top>2</top><width>3</width><height>4</height>"
         L"</splitScreenArea></item><item><splitScreenArea><width>5</width></splitScreenArea></item></list>",
         {{-1, 2, 3, 4}, {0, 0, 5, 0}}},
        {L"<list><item/></list>", {{0, 0, 0, 0}}},
    };
    for (const auto &c : cases) {
        Node root = LoadRequest(
            std::wstring(L"<request><record><wallid>W</wallid><splitScreenID>S</splitScreenID>"
                         L"<topHeightDisable>1</topHeightDisable><rightWidthDisable>0x2</rightWidthDisable>") +
            c.list + L"</record></request>");
        Node r = Record(root);
        std::unique_ptr<BASE_SPLITSCREEN_INFOR> info;
        xml_read_split_screen_info(r, info);
        // The reader creates the record and hands it over through the unique_ptr, which starts out
        // null, so it is checked before use.
        ASSERT_TRUE(info);
        EXPECT_EQ(info->wallid, L"W");
        EXPECT_EQ(info->topHeightDisable, 1u);
        // leftWidthDisable is not in the request and reads as 0. Its neighbours were given in
        // decimal and in hexadecimal form, and both forms are accepted.
        EXPECT_EQ(info->leftWidthDisable, 0u);
        EXPECT_EQ(info->rightWidthDisable, 2u);
        // The whole list is compared, so the number of areas and their order count as well as
        // their values.
        EXPECT_EQ(info->areas, c.areas);
    }
}

} // namespace
} // namespace svc
