// The typed list's per-type writer, one row per resource type and form: the
// entry's element carries the header attributes and exactly the child
// elements its class lists, in that order, written by hand here from the
// record tables (not from the writer). A default record is written, so the
// conditional fields take their default branch (no control string; the mode's
// trailing flag clear); the conditions themselves have rows of their own below.
#include <QSV_ResourceRecords/ResourceXml.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Join(const std::vector<std::string> &parts)
{
    std::string out;
    for (const std::string &p : parts)
        out += (out.empty() ? "" : ",") + p;
    return out;
}

struct Written {
    std::string attributes, children;
};

pugi::xml_node EntryOf(pugi::xml_document &doc, const TVK_RESOURCE_PTR &record, int type, bool detail)
{
    TYPED_RESOURCE_LIST list;
    list.type = type;
    list.detail = detail;
    list.entries = {record};
    xml_write_tresource_list(rr::Out(doc.append_child("item")), list);
    return doc.child("item").child("list").child("item");
}

Written Write(const TVK_RESOURCE_PTR &record, int type, bool detail)
{
    pugi::xml_document doc;
    pugi::xml_node entry = EntryOf(doc, record, type, detail);
    std::vector<std::string> attributes, children;
    for (pugi::xml_attribute a : entry.attributes())
        attributes.push_back(a.name());
    for (pugi::xml_node c : entry.children())
        children.push_back(c.name());
    return {Join(attributes), Join(children)};
}

// The field lists of the record classes, as the tables give them.
const std::string kHeader = "type,oid,name,Section,order,kvmID";
const std::string kDevice = "model,disp-model";
const std::string kTvkDevice = kDevice + ",output,inportcount,outportcount,extra";
const std::string kMDevice = kTvkDevice + ",inport";
const std::string kMatrix = kTvkDevice + ",inport,outport";
const std::string kBaseProcessor = kDevice + ",row,column,beginindex,endindex,unitwidth,unitheight,softversion,"
                                             "commversion,display,displaybackup,collect,extra,strsysid,lstdisplaydev";
const std::string kBaseCube = "index," + kDevice + ",row,column,unitwidth,unitheight,engine,mcu,fpga,flash,extra";
const std::string kCube = kBaseCube + ",inport,outport,wndchannel,signalchannel";
const std::string kBaseUser = "priority,allowrepeat,walloption,signaloption,modeoption,planoption,mdeviceoption,"
                              "permission,extra";
const std::string kBaseSignal = "output,AttachAudo,SoundChannels,full-screen,allow-label,online,model,PTZ,supportkvm,"
                                "matrixId,matrixInport,bPreview";
const std::string kBaseMode = "wallid,closeDesktopType,ReplaceMode,desktopmode";
const std::string kMode = kBaseMode + ",extra,window,closedwndtype,cleararea,closeDesktopWnd,CubeDesktop,"
                                      "ModeMDeviceVideoClose,ModeMDeviceAudioClose,slave-mode,DevParam,ReplaceModeId";
const std::string kBaseWall = "row,column,unitwidth,unitheight,wallwidth,wallheight,offset_x,offset_y,zone";
const std::string kBaseMirror = "enable,oid,UseWallMirror";

struct Row {
    int type;
    const char *name;
    std::string detailOn, detailOff; // child elements; "" is the header only
    std::string extraAttributesOn = {};
};

const std::vector<Row> &Rows()
{
    static const std::vector<Row> rows = {
        {1, "RT_GROUP", "leaf", "leaf"},
        {2, "RT_USER", kBaseUser + ",password", ""},
        {3, "RT_SIGNAL", kBaseSignal + ",extra", kBaseSignal},
        {4, "RT_MODE", kMode, kBaseMode},
        {5, "RT_PLAN", "wallid,manual,repeat,schedule,week,sequence,user,list", "manual,repeat"},
        {6, "RT_SIGNALPOLL", "signal_poll_label,signal_poll_interval,signal", ""},
        {7, "RT_WALL", kBaseWall + ",lsp,pro,sendbox,WallAudio,syncStartIndex,mdevicelayout", kBaseWall,
         ",wallMainMode,wallBakMode,supportDoublePro"},
        {8, "RT_WALLMIRROR", kBaseMirror + ",list", kBaseMirror},
        {9, "RT_SCENE", "image,resource,king", "image"},
        {16, "RT_TEXT_STYLE", "image,extra", "image"},
        {0x1001, "RT_MATRIX", kMatrix, kTvkDevice},
        {0x1002, "RT_MDEVICE", kMDevice, kDevice},
        {0x1003, "RT_DVS", kMatrix + ",timedOn,timeOff", kDevice},
        {0x1004, "RT_NDECOLLATOR", kMatrix + ",decollator", kDevice},
        {0x1005, "RT_DISTRIBUTOR", kMatrix, kDevice},
        {0x1006, "RT_PROCESSOR", kBaseProcessor + ",inport,outport", kBaseProcessor},
        {0x1007, "RT_CUBE", kCube, kBaseCube},
        {0x1008, "RT_PREVIEW", kMDevice, kDevice},
        {0x100b, "RT_MARK_BOX", kMatrix, kDevice},
        {0x100c, "RT_MDEVICE_LAYOUT", "row,column,device", ""},
        {0x100d, "RT_NERK", kDevice + ",extraData,input,output", kDevice},
        // Detail off still writes the full mode record.
        {0x100e, "RT_SPLIT_SCREEN", kMode + ",row,column,unitwidth,unitheight", kMode},
        {0x100f, "RT_KVMBOX_EXTERNALDEVICE",
         "deviceid,outport,devType,devDesc,groupid,funcInfo,devIdBind,kvmResIdBind,interfaceBind,interfaceIndexBind,"
         "manufacture,serial,extra,ptzSignalId",
         ""},
        {0x1010, "RT_KVMBOX", "model,interface,extradata", ""},
        {0x1011, "RT_TEMP_WINDOWS", kMode, kBaseMode},
        // A sending box is written with the cube's fields.
        {0x1012, "RT_SENDBOX", kCube, kBaseCube},
        {0x1013, "RT_SENDBOXCOLORTEMPRATURE", "oid,color_r,color_g,color_b", ""},
        {0x1014, "RT_CREATOR", kDevice + ",extra,screen,light,volume,AC,curtain", kDevice},
        {0x9001, "RT_3RDRESOURCESERVER", "model,extra", "model"},
        {0x7777, "", "", ""}, // a code outside the table: the header only
    };
    return rows;
}

TEST(ListWriterTable, EveryTypeWritesItsClassFieldsInOrder)
{
    for (const Row &row : Rows()) {
        for (bool detail : {true, false}) {
            SCOPED_TRACE(testing::Message() << row.name << " (0x" << std::hex << row.type << ") detail " << detail);
            TVK_RESOURCE_PTR record = CreateResourceRecord(row.type, detail);
            ASSERT_TRUE(record);
            record->type = row.type;
            record->oid = L"o";
            record->name = L"n";
            const Written written = Write(record, row.type, detail);
            EXPECT_EQ(written.children, detail ? row.detailOn : row.detailOff);
            EXPECT_EQ(written.attributes, kHeader + (detail ? row.extraAttributesOn : std::string()));
        }
    }
}

TEST(ListWriterTable, TheListNamesItsTypeAndForm)
{
    for (const Row &row : Rows()) {
        if (!*row.name)
            continue;
        for (bool detail : {true, false}) {
            pugi::xml_document doc;
            EntryOf(doc, CreateResourceRecord(row.type, detail), row.type, detail);
            pugi::xml_node list = doc.child("item");
            EXPECT_STREQ(list.attribute("type").value(), row.name);
            EXPECT_STREQ(list.attribute("detail").value(), detail ? "true" : "false");
            std::vector<std::string> children;
            for (pugi::xml_node c : list.children())
                children.push_back(c.name());
            EXPECT_EQ(Join(children), "list,group") << row.name;
        }
    }
}

// A default list: unsupported type, detail off, empty list and group.
TEST(ListWriterTable, DefaultListText)
{
    pugi::xml_document doc;
    xml_write_tresource_list(rr::Out(doc.append_child("item")), TYPED_RESOURCE_LIST{});
    std::ostringstream text;
    doc.save(text, "", pugi::format_raw | pugi::format_no_declaration);
    EXPECT_EQ(text.str(), "<item type=\"RT_NOTSUPPORTED\" detail=\"false\"><list/><group/></item>");
}

// The control string: absent when empty, written when set.
TEST(ListWriterTable, ControlStringOnlyWhenSet)
{
    for (int type : {0x1001, 0x1006, 0x1007, 0x100d, 0x1014}) {
        for (bool detail : {true, false}) {
            SCOPED_TRACE(testing::Message() << "0x" << std::hex << type << " detail " << detail);
            TVK_RESOURCE_PTR record = CreateResourceRecord(type, detail);
            auto *device = dynamic_cast<BASE_DEVICE_RESOURCE *>(record.get());
            ASSERT_NE(device, nullptr);
            pugi::xml_document empty;
            EXPECT_FALSE(EntryOf(empty, record, type, detail).child("ctrlstring"));
            device->ctrlstring = L"a&b<c";
            pugi::xml_document set;
            pugi::xml_node entry = EntryOf(set, record, type, detail);
            ASSERT_TRUE(entry.child("ctrlstring"));
            EXPECT_STREQ(entry.child("ctrlstring").child_value(), "a&b<c");
            EXPECT_STREQ(entry.child("ctrlstring").previous_sibling().name(), "disp-model");
        }
    }
}

// Nested conditions: a processor's display device always carries its
// control string, even an empty one, after its outputs; a KVM box interface's
// enable flag is a number, not a flag text.
TEST(ListWriterTable, NestedRecordConditions)
{
    for (bool detail : {true, false}) {
        SCOPED_TRACE(detail);
        auto processor = std::dynamic_pointer_cast<BASE_PROCESSOR_RESOURCE>(CreateResourceRecord(0x1006, detail));
        ASSERT_TRUE(processor);
        processor->lstdisplaydev.resize(2);
        processor->lstdisplaydev.back().ctrlstring = L"c";
        pugi::xml_document doc;
        pugi::xml_node devices = EntryOf(doc, processor, 0x1006, detail).child("lstdisplaydev");
        std::vector<std::string> texts;
        for (pugi::xml_node device : devices.children()) {
            std::vector<std::string> children;
            for (pugi::xml_node c : device.children())
                children.push_back(c.name());
            EXPECT_EQ(Join(children), "row,column,beginindex,endindex,unitwidth,unitheight,strsysid,display,ctrlstring");
            texts.push_back(device.child("ctrlstring").child_value());
        }
        EXPECT_EQ(texts, (std::vector<std::string>{"", "c"}));
    }

    auto box = std::dynamic_pointer_cast<KVMBOX_DEVICE>(CreateResourceRecord(0x1010, true));
    ASSERT_TRUE(box);
    box->interfaces.resize(2);
    box->interfaces.back().interfaceEnable = 0;
    pugi::xml_document doc;
    std::vector<std::string> flags;
    for (pugi::xml_node i : EntryOf(doc, box, 0x1010, true).child("interface").children())
        flags.push_back(i.child("interfaceEnable").child_value());
    EXPECT_EQ(flags, (std::vector<std::string>{"1", "0"}));
}

} // namespace

// Every entry of a list is written once and in order, short lists and long
// ones alike (the writer indexes short lists on the stack, longer on the
// heap: the lengths around that bound), a null entry as an empty item.
TEST(ListWriterTable, EntriesInOrderAtEveryLength)
{
    for (size_t n : {0u, 1u, 15u, 16u, 17u, 40u}) {
        TYPED_RESOURCE_LIST list;
        list.type = RT_SIGNAL;
        std::vector<std::string> expected;
        for (size_t i = 0; i < n; ++i) {
            if (i == 3) {
                list.entries.push_back(nullptr);
                expected.push_back("");
                continue;
            }
            auto r = CreateResourceRecord(RT_SIGNAL, false);
            r->oid = L"RT_SIGNAL.s" + std::to_wstring(i);
            list.entries.push_back(r);
            expected.push_back("RT_SIGNAL.s" + std::to_string(i));
        }
        pugi::xml_document doc;
        xml_write_tresource_list(rr::Out(doc.append_child("item")), list);
        std::vector<std::string> written;
        for (pugi::xml_node item : doc.child("item").child("list").children("item"))
            written.push_back(item.attribute("oid").value());
        EXPECT_EQ(written, expected) << n << " entries";
    }
}
