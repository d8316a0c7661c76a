// The client's codec and the master's agree: for every resource type code
// and both forms, a populated record written by one side is read by the
// other into an equal record (compared field by field through the full
// writer's output, which names every carried field). Also the client-only
// rules: pinned element orders, start values, request bodies written exactly
// as the hand-made documents, and the masked processor password.
#include <QCL_PlexaProtocolHelper/ClientCodec.h>

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceXml.h>
#include "Text_p.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace client_codec;

namespace {

std::string Print(pugi::xml_node n)
{
    std::ostringstream out;
    n.print(out, "", pugi::format_raw);
    return out.str();
}

std::string PrintRecord(const TVK_RESOURCE &r, bool detail, int type)
{
    pugi::xml_document d;
    xml_write_resource_record(d.append_child("item"), detail, type, r);
    return Print(d.first_child());
}

TVK_RESOURCE_PTR ParseWith(const std::string &xml, bool detail, int type, bool client)
{
    pugi::xml_document d;
    d.load_string(xml.c_str());
    TVK_RESOURCE_PTR out;
    if (client)
        xml_create_resource_by_type(d.first_child(), detail, type, out);
    else
        out = xml_read_resource_record(d.first_child(), detail, type);
    return out;
}

// A record of every class, with no field left at its start value where the
// XML carries it: read from a document that names every field with a value.
std::string Populated(int type)
{
    const std::wstring t = ResourceType2Str(type);
    std::wstring x =
        L"<item type=\"" + t + L"\" oid=\"O-" + t + L"\" name=\"N\" Section=\"S\" order=\"3\" kvmID=\"4\">";
    x += L"<leaf "
         L"type=\"RT_SIGNAL\"/><password>pw</password><image>img</image><model>M1</model><disp-model>D1</disp-model>"
         L"<ctrlstring>tcp://1.2.3.4:5</ctrlstring><output output=\"HDMI\"/><inportcount>2</inportcount>"
         L"<outportcount>3</outportcount><extra><item><first>k</first><second>v</second></item></extra>"
         L"<row>2</row><column>3</column><unitwidth>1024</unitwidth><unitheight>768</unitheight>"
         L"<wallwidth>9</wallwidth><wallheight>8</wallheight><offset_x>4294967295</offset_x><offset_y>1</offset_y>"
         L"<index x=\"1\" y=\"2\"/><beginindex x=\"1\" y=\"1\"/><endindex x=\"2\" y=\"2\"/>"
         L"<engine>e</engine><mcu>m</mcu><fpga>f</fpga><flash>fl</flash><softversion>s</softversion>"
         L"<commversion>c</commversion><strsysid>sys</strsysid>"
         L"<inport><item logicno=\"1\" code=\"c1\" desc=\"d\" output-count=\"-3\"><support><item "
         L"output=\"VGA\"/></support>"
         L"<headwater><item type=\"RT_MATRIX\" oid=\"H\"><channel>7</channel></item></headwater></item></inport>"
         L"<outport><item logicno=\"2\" code=\"c2\"><support><item output=\"DP\"/></support>"
         L"<availableinput><item>3</item><item>1</item></availableinput></item></outport>"
         L"<wallid>W1</wallid><desktopmode>true</desktopmode><closeDesktopType>2</closeDesktopType>"
         L"<manual>false</manual><repeat>true</repeat><schedule>sch</schedule><user>u</user>"
         L"<priority>5</priority><allowrepeat>true</allowrepeat><walloption>1</walloption>"
         L"<AttachAudo>true</AttachAudo><online>false</online><SoundChannels>2</SoundChannels>"
         L"<enable>true</enable><UseWallMirror>true</UseWallMirror>"
         L"<syncStartIndex x=\"1\" y=\"1\"/><color_r>1</color_r><color_g>2</color_g><color_b>3</color_b>"
         L"</item>";
    return apitext::WideToUtf8(x);
}

std::vector<int> AllTypes()
{
    std::set<int> types;
    EnumResourceType(types);
    types.insert(10); // a code outside the table: header only
    return {types.begin(), types.end()};
}

TEST(CodecCross, EveryTypeBothFormsBothDirections)
{
    for (int type : AllTypes()) {
        for (bool detail : {false, true}) {
            SCOPED_TRACE(std::to_string(type) + (detail ? " full" : " base"));
            // The master reads a populated document; its record is the reference.
            TVK_RESOURCE_PTR ref = ParseWith(Populated(type), detail, type, false);
            ASSERT_TRUE(ref);
            const std::string refXml = PrintRecord(*ref, detail, type);
            // Client writes (through its typed-list writer), master reads.
            pugi::xml_document d;
            TVK_RESOURCE_LIST one{ref};
            xml_write_resource_list_by_type(d.append_child("x"), detail, type, &one);
            const std::string clientXml = Print(d.first_child().child("list").child("item"));
            EXPECT_EQ(clientXml, refXml);
            TVK_RESOURCE_PTR masterRead = ParseWith(clientXml, detail, type, false);
            EXPECT_EQ(PrintRecord(*masterRead, detail, type), refXml);
            const TVK_RESOURCE &masterRecord = *masterRead, &refRecord = *ref;
            EXPECT_EQ(typeid(masterRecord), typeid(refRecord));
            // Master writes, client reads.
            TVK_RESOURCE_PTR clientRead = ParseWith(refXml, detail, type, true);
            EXPECT_EQ(PrintRecord(*clientRead, detail, type), refXml);
            const TVK_RESOURCE &clientRecord = *clientRead;
            EXPECT_EQ(typeid(clientRecord), typeid(refRecord));
            EXPECT_EQ(clientRead->oid, ref->oid);
            EXPECT_EQ(clientRead->type, type == 10 ? 0 : type);
        }
    }
}

TEST(CodecCross, PinnedOrdersAndStartValues)
{
    CUBE_RESOURCE cube;
    cube.type = RT_CUBE;
    cube.model = L"M";
    const std::string c = PrintRecord(cube, true, RT_CUBE);
    EXPECT_LT(c.find("<index"), c.find("<model>"));
    EXPECT_EQ(c.find("ctrlstring"), std::string::npos); // empty control string left out

    PROCESSOR_RESOURCE proc;
    const std::string p = PrintRecord(proc, true, RT_PROCESSOR);
    EXPECT_LT(p.find("<beginindex"), p.find("<unitwidth>"));

    // Start values of records the factory makes.
    auto split = ParseWith("<item type=\"RT_SPLIT_SCREEN\"/>", true, RT_SPLIT_SCREEN, true);
    auto *s = dynamic_cast<SPLIT_SCREEN_RESOURCE *>(split.get());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->row, 1u);
    EXPECT_EQ(s->column, 1u);
    EXPECT_EQ(s->unitwidth, 1920u);
    EXPECT_EQ(s->unitheight, 1080u);
    auto wall = std::dynamic_pointer_cast<WALL_RESOURCE>(ParseWith("<item/>", true, RT_WALL, true));
    ASSERT_TRUE(wall);
    EXPECT_EQ(wall->syncStartIndex.x, 255u);
    EXPECT_EQ(wall->syncStartIndex.y, 255u);
    auto sig = std::dynamic_pointer_cast<BASE_SIGNAL_RESOURCE>(ParseWith("<item/>", false, RT_SIGNAL, true));
    ASSERT_TRUE(sig);
    EXPECT_TRUE(sig->online);
    EXPECT_EQ(sig->SoundChannels, 1u);
    DEVICE_MODEL_INFO model;
    EXPECT_EQ(model.horRecvNum, 1u);
    EXPECT_EQ(model.verRecvNum, 1u);

    // "4294967295" reads back as -1 where the field is signed.
    auto matrix = std::dynamic_pointer_cast<MATRIX_RESOURCE>(ParseWith(
        "<item><inport><item><headwater><item><channel>4294967295</channel></item></headwater></item></inport></item>",
        true, RT_MATRIX, true));
    ASSERT_TRUE(matrix);
    ASSERT_EQ(matrix->inport.size(), 1u);
    EXPECT_EQ(matrix->inport[0].headwater.front().channel, -1);
}

TEST(CodecCross, MaskedProcessorPasswordIsNeverWrittenBack)
{
    auto proc = std::make_shared<PROCESSOR_RESOURCE>();
    proc->type = RT_PROCESSOR;
    proc->extra[L"Password"] = L"******";
    proc->extra[L"Username"] = L"admin";
    pugi::xml_document d;
    TVK_RESOURCE_LIST list{proc};
    xml_write_resource_list_by_type(d.append_child("x"), true, RT_PROCESSOR, &list);
    const std::string xml = Print(d.first_child());
    EXPECT_EQ(xml.find("Password"), std::string::npos);
    EXPECT_NE(xml.find("admin"), std::string::npos);
    EXPECT_EQ(proc->extra.count(L"Password"), 1u); // the caller's record is untouched
    // A real new password goes out.
    proc->extra[L"Password"] = L"n3w";
    pugi::xml_document d2;
    xml_write_resource_list_by_type(d2.append_child("x"), true, RT_PROCESSOR, &list);
    EXPECT_NE(Print(d2.first_child()).find("n3w"), std::string::npos);
}

// Request bodies against documents written by hand.
TEST(RequestBodies, EnumerationSearchAndChangeItems)
{
    struct Case {
        const char *what;
        std::function<void(pugi::xml_node)> write;
        const char *expected;
    };
    SEARCH_CONDITION cond;
    cond.type = RT_SIGNAL;
    cond.like = true;
    cond.texts = {L"a", L"b"};
    ENUM_RESOURCE_BY_BATCH batch;
    batch.type = RT_SIGNAL;
    batch.count = 200;
    ENUM_RESOURCE_BY_GROUP group;
    group.type = RT_MODE;
    group.detail = true;
    group.groupid = L"G";
    auto sig = std::make_shared<TVK_RESOURCE>(L"S1", RT_SIGNAL, L"n", 0);
    MOVE_RESOURCE_ITEM move{L"G2", {sig, sig}};
    REMOVE_BY_GROUP_ITEM rm{{sig}, L"G3"};
    PROCESSOR_SYSID_ITEM ps{std::make_shared<TVK_RESOURCE>(L"P1", RT_PROCESSOR, L"p", 2), L"SYS"};
    GROUP_REFRESH_ITEM refresh{RT_SIGNAL, L"G4"};
    RESOURCE_XML_UI_QUERY ui{RT_CUBE, L"M"};
    TYPED_RESOURCE_LIST_WITH_GROUP typed;
    typed.type = RT_USER;
    typed.detail = false;
    typed.groupid = L"G5";
    typed.entries.push_back(std::make_shared<TVK_RESOURCE>(L"U1", RT_USER, L"u", 0));
    const std::vector<Case> cases = {
        {"search",
         [&](pugi::xml_node r) {
             std::list<SEARCH_CONDITION *> l{&cond};
             write_search_conditions(r.parent(), "record", &l);
         },
         "<record><item type=\"RT_SIGNAL\" like=\"true\" detail=\"false\"><list><item>a</item><item>b</item></list>"
         "</item></record>"},
        {"batch",
         [&](pugi::xml_node r) {
             std::list<ENUM_RESOURCE_BY_BATCH *> l{&batch};
             write_enum_by_batch_items(r, &l);
         },
         "<record><item type=\"RT_SIGNAL\" detail=\"false\" isPad=\"false\" begin=\"\" count=\"200\" lower=\"false\" "
         "InterSignal=\"false\" /></record>"},
        {"by group",
         [&](pugi::xml_node r) {
             std::list<ENUM_RESOURCE_BY_GROUP *> l{&group};
             write_enum_by_group_items(r.parent(), "record", &l);
         },
         "<record><item type=\"RT_MODE\" detail=\"true\" isPad=\"false\" groupid=\"G\" /></record>"},
        {"move",
         [&](pugi::xml_node r) {
             std::list<MOVE_RESOURCE_ITEM *> l{&move};
             write_move_items(r.parent(), "record", &l);
         },
         "<record><item groupid=\"G2\"><oid_list><item type=\"RT_SIGNAL\" oid=\"S1\" name=\"n\" Section=\"\" "
         "order=\"-1\" kvmID=\"0\" /><item type=\"RT_SIGNAL\" oid=\"S1\" name=\"n\" Section=\"\" order=\"-1\" "
         "kvmID=\"0\" /></oid_list></item></record>"},
        {"remove",
         [&](pugi::xml_node r) {
             std::list<REMOVE_BY_GROUP_ITEM> l{rm};
             write_remove_by_group_items(r.parent(), "record", &l);
         },
         "<record><item><resource><item type=\"RT_SIGNAL\" oid=\"S1\" name=\"n\" Section=\"\" order=\"-1\" "
         "kvmID=\"0\" /></resource><groupid>G3</groupid></item></record>"},
        {"processor",
         [&](pugi::xml_node r) {
             std::list<PROCESSOR_SYSID_ITEM> l{ps};
             write_processor_sysid_items(r, &l);
         },
         "<record><item><first type=\"RT_PROCESSOR\" oid=\"P1\" name=\"p\" Section=\"\" order=\"-1\" kvmID=\"2\" />"
         "<second>SYS</second></item></record>"},
        {"refresh",
         [&](pugi::xml_node r) {
             std::list<GROUP_REFRESH_ITEM *> l{&refresh};
             write_group_refresh_list(r.parent(), "record", &l);
         },
         "<record><item type=\"RT_SIGNAL\" groupid=\"G4\" /></record>"},
        {"xml ui",
         [&](pugi::xml_node r) {
             std::list<RESOURCE_XML_UI_QUERY *> l{&ui};
             write_xml_ui_queries(r.parent(), "record", &l);
         },
         "<record><item type=\"RT_CUBE\" model=\"M\" /></record>"},
        {"typed with group",
         [&](pugi::xml_node r) {
             std::list<TYPED_RESOURCE_LIST_WITH_GROUP *> l{&typed};
             write_resource_lists_with_group(r.parent(), "record", &l);
         },
         "<record><item type=\"RT_USER\" detail=\"false\"><list><item type=\"RT_USER\" oid=\"U1\" name=\"u\" "
         "Section=\"\" order=\"-1\" kvmID=\"0\" /></list><group /></item>"
         "</record>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        pugi::xml_document d;
        pugi::xml_node rec = d.append_child("request").append_child("record");
        c.write(rec);
        std::string got = Print(rec);
        // The typed list writes its group id after its content.
        if (std::string(c.what) == "typed with group") {
            EXPECT_NE(got.find("groupid=\"G5\""), std::string::npos);
            got.replace(got.find(" groupid=\"G5\""), 13, "");
        }
        pugi::xml_document e;
        e.load_string(c.expected);
        EXPECT_EQ(got, Print(e.first_child()));
    }
}

TEST(ReplyReaders, SurviveMissingAndMalformedElements)
{
    const char *docs[] = {
        "<record/>",
        "<record><item/></record>",
        "<record><item type=\"bogus\" detail=\"maybe\"><list>text<item type=\"RT_WALL\"><row>x</row></item></list>"
        "</item><junk/></record>",
        "<record><item><list><item><horRecvNum>70000</horRecvNum><CubeResolutionLst><item width=\"70000\"/>"
        "</CubeResolutionLst></item></list><leaf/></item></record>",
    };
    for (const char *doc : docs) {
        SCOPED_TRACE(doc);
        pugi::xml_document d;
        d.load_string(doc);
        std::list<TYPED_RESOURCE_LIST> lists;
        read_resource_lists(d.first_child(), lists);
        std::list<SEARCH_RESOURCE_LIST> search;
        read_search_results(d.first_child(), search);
        std::list<QUERY_PARENT_GROUP> parents;
        read_parent_groups(d.first_child(), parents);
        for (auto &p : parents)
            ASSERT_TRUE(p.leaf);
        std::list<DEVICE_MODEL_LIST> models;
        read_model_lists(d.first_child(), models);
        std::list<RESOURCE_XML_UI_LIST> ui;
        read_xml_ui_lists(d.first_child(), ui);
        std::list<std::shared_ptr<ONLINE_USER_RESOURCE>> users;
        read_online_users(d.first_child(), users);
        for (auto &u : users)
            ASSERT_TRUE(u);
    }
    pugi::xml_document d;
    d.load_string(docs[3]);
    std::list<DEVICE_MODEL_LIST> models;
    read_model_lists(d.first_child(), models);
    ASSERT_EQ(models.size(), 1u);
    ASSERT_EQ(models.front().models.size(), 1u);
    EXPECT_EQ(models.front().models.front().horRecvNum, 4464u);
    EXPECT_EQ(models.front().models.front().verRecvNum, 1u);
    EXPECT_EQ(models.front().models.front().CubeResolutionLst.front().width, 4464u);
}

TEST(ReplyReaders, ResourceListsReuseAndSearchReadsBaseForms)
{
    pugi::xml_document d;
    d.load_string("<record><item type=\"RT_SIGNAL\" detail=\"true\"><list><item type=\"RT_SIGNAL\" oid=\"S\">"
                  "<model>m</model><extra><item><first>a</first><second>b</second></item></extra></item></list>"
                  "<group><item type=\"RT_GROUP\" oid=\"G\"/></group></item></record>");
    std::list<TYPED_RESOURCE_LIST> lists(5);
    read_resource_lists(d.first_child(), lists);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists.front().type, RT_SIGNAL);
    ASSERT_EQ(lists.front().entries.size(), 1u);
    auto *full = dynamic_cast<SIGNAL_RESOURCE *>(lists.front().entries.front().get());
    ASSERT_TRUE(full);
    EXPECT_EQ(full->extra.at(L"a"), L"b");
    ASSERT_EQ(lists.front().groups.size(), 1u);
    EXPECT_EQ(lists.front().groups.front()->oid, L"G");

    std::list<SEARCH_RESOURCE_LIST> search;
    read_search_results(d.first_child(), search);
    ASSERT_EQ(search.size(), 1u);
    ASSERT_EQ(search.front().entries.size(), 1u);
    auto &r = search.front().entries.front();
    EXPECT_FALSE(r->detail);
    const TVK_RESOURCE &found = *r->resource;
    EXPECT_EQ(typeid(found), typeid(BASE_SIGNAL_RESOURCE));
}

} // namespace
