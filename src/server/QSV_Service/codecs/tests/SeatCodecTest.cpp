// Seat workspaces (written, read back, and read from a hand-written request)
// and box information.
#include "CodecTestUtil.h"

#include <QSV_ServiceCodecs/HardwareRecords.h>
#include <QSV_ServiceCodecs/SeatRecords.h>

#include <QCL_CommonHelper/StringUtil.h>

#include <gtest/gtest.h>

namespace svc {
namespace {
using namespace svctest;
using namespace TConnection;

// The request reader takes UTF-16 text as pointer and length, so wide strings are converted here.
// Callers keep the result in a named variable, because data() points into it during the read.
std::u16string Body(const std::wstring &xml) { return shared::WideToU16String(xml); }

// A workspace goes out in the answer form, whose element names are compared, and then back through
// the request reader, whose result is compared with the original values.
TEST(SeatWorkspaces, WriteThenReadKeepsEveryFieldAndChineseNames)
{
    TS_WORKSPACE_INFO ws;
    ws.id = 3;
    // The records hold their names as UTF-8 while the literals are wide, hence the conversion.
    // Text() gives a wide string again, so the check on "name" covers the way back.
    ws.name = shared::UTF16ToUTF8(L"\u5de5\u4f5c\u533a");
    // The last of the four numbers is vgap, which is why 5 is expected after the read.
    ws.mode = {2, 1, 4, 5};
    ws.ptpEnable = 1;
    TS_SEAT_SCREEN_INFO screen;
    screen.id = 1;
    screen.name = "s";
    screen.display.rate = 60;
    TS_SEAT_WINDOW_INFO w1, w2;
    w1.x1 = 99;
    w2.audio_device = shared::UTF16ToUTF8(L"\u58f0\u5361");
    screen.windows = {w1, w2};
    ws.screens = {screen};
    ws.presets = {{7, "p", ""}};

    Node response = NewResponse();
    Node record = response.child(L"record");
    xml_write_workspace_info_list(record, {ws});
    pugi::xml_document doc;
    pugi::xml_node r = Reparse(response, doc);
    pugi::xml_node item = r.child("item");
    // The order is that of the writer, with "name" at the end although it is set early here.
    EXPECT_EQ(ChildNames(item), "id,mode_info,master_dev,ptpEnable,screen_list,preset_list,name");
    pugi::xml_node s = item.child("screen_list").child("item");
    EXPECT_EQ(ChildNames(s), "id,type,win_list,display_info,name,device_id");
    EXPECT_EQ(CountChildren(s.child("win_list"), "item"), 2u);
    pugi::xml_node win = s.child("win_list").child("item");
    EXPECT_EQ(ChildNames(win), "id,x0,x1,y0,y1,z,bcolor,bwidth,source,idVSignal,audio_device");
    EXPECT_EQ(ChildNames(s.child("display_info")),
              "tpix,tline,hwidth,vwidth,act_hpos,act_vpos,act_hsize,act_vsize,rate,freq,hpol,vpol,hpix_mode,iscan,"
              "f0_bsize,f1_tsize,dis_sync");
    EXPECT_EQ(Text(item, "name"), L"\u5de5\u4f5c\u533a");

    // Back through the request reader, as a client would send it.
    std::wstring saved;
    {
        // The answer has its items directly in the record, but the request needs them inside
        // "Seat_param" with "Oid" beside it. A second document is therefore built by hand around
        // the same item writer.
        Node req;
        req.create_root(L"request");
        Node rec = req.child(L"record");
        WriteText(rec, L"Oid", L"DEV.1");
        WriteItemList(rec, L"Seat_param", std::list<TS_WORKSPACE_INFO>{ws}, xml_write_workspace_info);
        req.save_to_string(saved);
    }
    const std::u16string body = Body(saved);
    std::wstring device;
    std::list<TS_WORKSPACE_INFO> read;
    xml_read_seat_param_request(body.data(), body.size(), L"record", device, read);
    EXPECT_EQ(device, L"DEV.1");
    ASSERT_EQ(read.size(), 1u);
    const TS_WORKSPACE_INFO &back = read.front();
    EXPECT_EQ(back.name, ws.name);
    EXPECT_EQ(back.mode.vgap, 5);
    EXPECT_EQ(back.ptpEnable, 1);
    ASSERT_EQ(back.screens.size(), 1u);
    ASSERT_EQ(back.screens.front().windows.size(), 2u);
    EXPECT_EQ(back.screens.front().windows.front().x1, 99);
    // The two windows differ in what they set, x1 in the first and the sound card in the last, so
    // a swapped order or a merged entry would show up.
    EXPECT_EQ(back.screens.front().windows.back().audio_device, w2.audio_device);
    EXPECT_EQ(back.screens.front().display.rate, 60);
    // dis_sync is not set anywhere in this test. The 8 is its constructed value, which has to
    // survive being written and read.
    EXPECT_EQ(back.screens.front().display.dis_sync, 8);
    ASSERT_EQ(back.presets.size(), 1u);
    EXPECT_EQ(back.presets.front().id, 7);
}

// Missing elements must leave the constructed values in place, and they are not all zero: dis_sync
// is 8, while the window source and the preset id are -1.
TEST(SeatWorkspaces, HandWrittenRequestDefaults)
{
    struct Case {
        const wchar_t *body;
        size_t spaces;
    };
    // An empty "Seat_param" and a missing one both give no workspaces. The third row has one item
    // with most of its children left out.
    const Case cases[] = {
        {L"<request><record><Oid>D</Oid><Seat_param/></record></request>", 0},
        {L"<request><record><Oid>D</Oid></record></request>", 0},
        {L"<request><record><Seat_param><item><screen_list><item><win_list><item><x0>1</x0></item></win_list>"
         L"</item></screen_list><preset_list><item><name>n</name><short_cut/></item></preset_list></item>"
         L"</Seat_param></record></request>",
         1},
    };
    for (const auto &c : cases) {
        const std::u16string body = Body(c.body);
        // The marker text shows that the reader leaves the device alone when the request has no
        // "Oid", as in the third row.
        std::wstring device = L"unchanged";
        std::list<TS_WORKSPACE_INFO> spaces;
        xml_read_seat_param_request(body.data(), body.size(), L"record", device, spaces);
        ASSERT_EQ(spaces.size(), c.spaces);
        // The rows without workspaces end here, since the checks below call front() on the list.
        if (!c.spaces)
            continue;
        EXPECT_EQ(device, L"unchanged");
        const TS_SEAT_SCREEN_INFO &screen = spaces.front().screens.front();
        EXPECT_EQ(screen.display.dis_sync, 8); // no "display_info"
        EXPECT_EQ(screen.display.tpix, 0);
        EXPECT_EQ(screen.device_id, "");
        EXPECT_EQ(screen.windows.front().source, -1);
        EXPECT_EQ(screen.windows.front().x0, 1);
        EXPECT_EQ(spaces.front().presets.front().id, -1);
        EXPECT_EQ(spaces.front().presets.front().name, "n");
        // An empty "short_cut" element reads as an empty string, not as an error or a dropped
        // preset.
        EXPECT_EQ(spaces.front().presets.front().short_cut, "");
    }
}

TEST(BoxInfo, ItemFormInOrder)
{
    TS_BOX_INFO box;
    box.name = shared::UTF16ToUTF8(L"\u76d2\u5b50");
    box.port_num = 2;
    box.ktx.input_res = "1920x1080";
    box.ktx.output_res = "3840x2160";
    TS_CHANNEL_MODE_INFO mode;
    // The pairs are given with key 3 before key 1, but the checks at the end expect 1 first: the
    // entries come out in ascending key order, not in the order written here.
    mode.chnmap = {{3, 1}, {1, 7}};
    box.vcconf.modes = {mode};

    Node response = NewResponse();
    Node record = response.child(L"record");
    xml_write_box_info_list(record, {box});
    pugi::xml_document doc;
    pugi::xml_node b = Reparse(response, doc).child("item");
    EXPECT_EQ(ChildNames(b),
              "id,sn,ip,name,name_image,master_ip,virtual_ip,m_node,temp,model_detail,master,status,meetNode,"
              "device_type,module_type,card_type,disp_type,version_info,port_num,port_list,nyx_conf,ktx_conf,"
              "vcconf_info");
    EXPECT_EQ(Text(b, "name"), L"\u76d2\u5b50");
    EXPECT_EQ(Text(b, "port_num"), L"2");
    // The port number 2 is written from its own field. It is not counted from the port list, which
    // is empty here.
    EXPECT_FALSE(b.child("port_list").first_child());
    EXPECT_EQ(ChildNames(b.child("version_info")), "version,mversionlist");
    EXPECT_EQ(ChildNames(b.child("nyx_conf")),
              "output_res,display_info,video_quality,fiber_out,usb,embedded_audio,embedded_source,independ_audio,"
              "source,reverse_audio,gain_audio,encrypt_switch,config_model");
    pugi::xml_node ktx = b.child("ktx_conf");
    EXPECT_EQ(Text(ktx, "input_res"), L"1920x1080");
    EXPECT_EQ(Text(ktx, "output_res"), L"3840x2160");
    // audio_out was not set, and a flag left alone is written as "false" instead of being left
    // out.
    EXPECT_EQ(Text(ktx, "audio_out"), L"false");
    pugi::xml_node map = b.child("vcconf_info").child("chnmodelist").child("item").child("chnmap");
    EXPECT_STREQ(map.child("item").child("first").text().get(), "1");
    EXPECT_STREQ(map.child("item").next_sibling("item").child("first").text().get(), "3");
}

} // namespace
} // namespace svc
