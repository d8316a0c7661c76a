// The record writers with their records filled field by field, compared with
// texts written by hand from the record tables (names, order, attribute or
// element, value forms): the resource records' full and header forms, the
// nested parts with conditions (the mode's stop flag, plan events by action,
// the brightness option's colours), signed, byte and negative values, the
// user record's password, and the failure answer that carries one empty
// typed list.
#include "TestRecords.h"

#include <QSV_ResourceRecords/ResourceXml.h>
#include <QSV_ResourceRecords/Response.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace {

// The record written into an "item" element, as raw text.
std::string Written(const TVK_RESOURCE &record, int type, bool detail) { return rrtest::RecordXml(record, type, detail); }

template <class T> std::shared_ptr<T> Record(int type, const wchar_t *oid = L"o1", const wchar_t *name = L"n1")
{
    auto r = std::make_shared<T>();
    r->type = type;
    r->oid = oid;
    r->name = name;
    r->order = -1;
    return r;
}

// The header as every writer starts: type name, oid, name, Section, order, kvmID.
std::string Header(const char *typeName, const char *order = "-1")
{
    return std::string("<item type=\"") + typeName + "\" oid=\"o1\" name=\"n1\" Section=\"\" order=\"" + order +
           "\" kvmID=\"0\"";
}

TEST(RecordWriterParts, LedColourTemperaturePlanAndItsHeaderForm)
{
    auto plan = Record<LED_COLORTEMPERATUE_PLAN>(0x1013);
    plan->targetOid = L"RT_SENDBOX.1";
    plan->color_r = 255;
    plan->color_g = 0;
    plan->color_b = 4294967295u;
    EXPECT_EQ(Written(*plan, 0x1013, true),
              Header("RT_SENDBOXCOLORTEMPRATURE") +
                  "><oid>RT_SENDBOX.1</oid><color_r>255</color_r><color_g>0</color_g><color_b>4294967295</color_b></item>");
    EXPECT_EQ(Written(*plan, 0x1013, false), Header("RT_SENDBOXCOLORTEMPRATURE") + "/>");
}

TEST(RecordWriterParts, UserRecordFullAndHeaderForms)
{
    auto user = Record<USER_RESOURCE>(2);
    user->priority = 3;
    user->allowrepeat = true;
    user->walloption = -1;
    user->signaloption = 1;
    user->permission = {L"b", L"a"};
    user->extra = {{L"k", L"v"}};
    user->password = L"stored-hash";
    const std::string full = Written(*user, 2, true);
    // The shared writer carries the password element: the client's account
    // changes send it, and the master never answers one (it blanks it).
    EXPECT_EQ(full, Header("RT_USER") +
                        "><priority>3</priority><allowrepeat>true</allowrepeat><walloption>-1</walloption>"
                        "<signaloption>1</signaloption><modeoption>0</modeoption><planoption>0</planoption>"
                        "<mdeviceoption>0</mdeviceoption><permission><item>a</item><item>b</item></permission>"
                        "<extra><item><first>k</first><second>v</second></item></extra>"
                        "<password>stored-hash</password></item>");
    EXPECT_EQ(Written(*user, 2, false), Header("RT_USER") + "/>");
}

TEST(RecordWriterParts, KvmExternalDeviceBytesAndSignedValues)
{
    auto dev = Record<KVMBOX_EXTERNAL_DEVICE>(0x100f);
    dev->deviceid = -1;
    dev->outport = 255;
    dev->devType = -7;
    dev->devDesc = L"d";
    dev->groupid = L"g";
    dev->devIdBind = -1;
    dev->kvmResIdBind = L"k";
    dev->interfaceBind = 2;
    dev->interfaceIndexBind = 255;
    dev->manufacture = L"m";
    dev->serial = L"s";
    const std::string text = Written(*dev, 0x100f, true);
    EXPECT_NE(text.find("<deviceid>-1</deviceid><outport>255</outport><devType>-7</devType><devDesc>d</devDesc>"
                        "<groupid>g</groupid><funcInfo/><devIdBind>-1</devIdBind><kvmResIdBind>k</kvmResIdBind>"
                        "<interfaceBind>2</interfaceBind><interfaceIndexBind>255</interfaceIndexBind>"
                        "<manufacture>m</manufacture><serial>s</serial>"),
              std::string::npos)
        << text;
}

TEST(RecordWriterParts, AStoppedModeWritesItsBasePartAndExtraOnly)
{
    auto mode = Record<MODE_RESOURCE>(4);
    mode->wallid = L"RT_WALL.1";
    mode->closeDesktopType = 2;
    mode->extra = {{L"a", {{L"x", L"1"}}}};
    const std::string base = Header("RT_MODE") +
                             "><wallid>RT_WALL.1</wallid><closeDesktopType>2</closeDesktopType>"
                             "<ReplaceMode>false</ReplaceMode><desktopmode>false</desktopmode>";
    const std::string extra = "<extra><item><first>a</first><second><item><first>x</first><second>1</second></item>"
                              "</second></item></extra>";
    mode->contentsOmitted = true;
    EXPECT_EQ(Written(*mode, 4, true), base + extra + "</item>");
    // Without the flag: all twelve steps, each container present even empty.
    mode->contentsOmitted = false;
    EXPECT_EQ(Written(*mode, 4, true), base + extra +
                                           "<window/><closedwndtype/><cleararea/><closeDesktopWnd>false"
                                           "</closeDesktopWnd><CubeDesktop/><ModeMDeviceVideoClose/>"
                                           "<ModeMDeviceAudioClose/><slave-mode/><DevParam/><ReplaceModeId/></item>");
    // The header form: the base mode part.
    EXPECT_EQ(Written(*mode, 4, false), base + "</item>");
}

TEST(RecordWriterParts, CubeDesktopCarriesASignedDesktopBesideItsCell)
{
    auto mode = Record<MODE_RESOURCE>(4);
    mode->windows.CubeDesktop.push_back({{3, 4}, -1});
    mode->windows.cleararea.push_back({{-5, 6, 7, 8}, true});
    const std::string text = Written(*mode, 4, true);
    EXPECT_NE(text.find("<CubeDesktop><item x=\"3\" y=\"4\" desktop=\"-1\"/></CubeDesktop>"), std::string::npos)
        << text;
    EXPECT_NE(text.find("<cleararea><item><left>-5</left><top>6</top><width>7</width><height>8</height>"
                        "<CloseCrossingWnd>true</CloseCrossingWnd></item></cleararea>"),
              std::string::npos)
        << text;
}

TEST(RecordWriterParts, PlanEventsByActionCode)
{
    struct Case {
        PLAN_EVENT event;
        const char *item;
    };
    const Case cases[] = {
        {{0, 9, L"x", L"y"}, "<item action=\"None\"/>"},
        {{1, 9, L"RT_WALL.1", L"y"}, "<item action=\"PowerOn\" wallid=\"RT_WALL.1\"/>"},
        {{2, 9, L"RT_WALL.1", L"y"}, "<item action=\"PowerOff\" wallid=\"RT_WALL.1\"/>"},
        {{3, 1500, L"x", L"y"}, "<item action=\"Delay\" milliseconds=\"1500\"/>"},
        {{4, 9, L"RT_MODE.2", L"y"}, "<item action=\"ApplyMode\" modeid=\"RT_MODE.2\"/>"},
        {{5, 9, L"RT_MODE.3", L"OPT"}, "<item action=\"OpticsMode\" modeid=\"RT_MODE.3\" OPTICS_TYPE=\"OPT\"/>"},
    };
    for (const Case &c : cases) {
        auto plan = Record<PLAN_RESOURCE>(5);
        plan->sequence = {c.event};
        const std::string text = Written(*plan, 5, true);
        EXPECT_NE(text.find(std::string("<sequence>") + c.item + "</sequence>"), std::string::npos)
            << c.event.action << ": " << text;
    }
    auto plan = Record<PLAN_RESOURCE>(5);
    plan->wallid = L"w";
    plan->schedule = L"s";
    plan->week = {0x01, 0x40}; // the week-day table's codes: bits from Sunday
    plan->user = L"u";
    plan->list = {L"b", L"a"};
    EXPECT_EQ(Written(*plan, 5, true),
              Header("RT_PLAN") + "><wallid>w</wallid><manual>true</manual><repeat>false</repeat><schedule>s"
                                  "</schedule><week><item day=\"Sun\"/><item day=\"Sat\"/></week><sequence/>"
                                  "<user>u</user><list><item>b</item><item>a</item></list></item>");
    EXPECT_EQ(Written(*plan, 5, false), Header("RT_PLAN") + "><manual>true</manual><repeat>false</repeat></item>");
}

TEST(RecordWriterParts, TheBrightnessOptionCarriesColoursOthersTheirPortLink)
{
    struct Case {
        const wchar_t *oid;
        const char *value;
    };
    const Case cases[] = {
        {L"Brightnesspct", "<item oid=\"Brightnesspct\" value=\"v\" color_r=\"1\" color_g=\"2\" color_b=\"3\"/>"},
        {L"brightnesspct", "<item oid=\"brightnesspct\" value=\"v\" portlink=\"p\"/>"},
        {L"Contrast", "<item oid=\"Contrast\" value=\"v\" portlink=\"p\"/>"},
    };
    for (const Case &c : cases) {
        auto mode = Record<MODE_RESOURCE>(4);
        NERK_CHANNEL_PARAM channel;
        channel.channelDevID = L"d";
        channel.channel = L"1";
        channel.channelType = L"t";
        channel.isInput = true;
        channel.value = {{c.oid, L"v", L"1", L"2", L"3", L"p"}};
        NERK_DEVICE_CHANNEL_PARAM set;
        set.deviceid = L"RT_NERK.1";
        set.type = 0x100d;
        set.params = {channel};
        mode->DevParam = {set};
        const std::string text = Written(*mode, 4, true);
        EXPECT_NE(text.find("<DevParam><item deviceid=\"RT_NERK.1\" type=\"RT_NERK\"><params><item channelDevID=\"d\" "
                            "channel=\"1\" channelType=\"t\" isInput=\"true\"><value>" +
                            std::string(c.value) + "</value></item></params></item></DevParam>"),
                  std::string::npos)
            << text;
    }
}

TEST(RecordWriterParts, SceneAndTextStyleShareOneWriter)
{
    auto scene = Record<BASE_SCENE_RESOURCE>(9);
    scene->image = L"i.png";
    EXPECT_EQ(Written(*scene, 9, false), Header("RT_SCENE") + "><image>i.png</image></item>");
    auto style = Record<BASE_TEXT_STYLE_RESOURCE>(0x10);
    style->style = L"i.png";
    EXPECT_EQ(Written(*style, 0x10, false), Header("RT_TEXT_STYLE") + "><image>i.png</image></item>");
}

// The browser dialog's failure answer: one empty typed list and the status.
TEST(RecordWriterParts, TheFailureAnswerCarriesOneEmptyList)
{
    CmdResultDetail<std::list<TYPED_RESOURCE_LIST>> response((std::uint64_t(0x50001) << 32) | 0x1010);
    response.record.emplace_back();
    std::wostringstream out;
    response.WriteXml(out);
    EXPECT_EQ(out.str(), L"<response version=\"1\"><status>" + std::to_wstring((std::uint64_t(0x50001) << 32) | 0x1010) +
                             L"</status><record><item type=\"RT_NOTSUPPORTED\" detail=\"false\"><list/><group/></item>"
                             L"</record></response>");
}

} // namespace
