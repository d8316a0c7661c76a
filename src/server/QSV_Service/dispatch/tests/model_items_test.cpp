// The item writers of the supported-model and xml_ui answers: the exact
// text of each kind of item, including the LED-cell models that no running
// master can list yet (their interface is absent here).
#include "../handlers/model_items.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

using namespace qsv::handlers;

// The expected strings are compared character for character, so element order and spacing count,
// down to the blanks around the first equals sign in the resolution items. The blank record shows
// which elements are written even when unset: output 0-width items still carry both receive
// counts, which default to 1, while controlmode, modeltype, controlflag and CubeResolutionLst
// appear only in the cases that fill them.
TEST(ModelItems, DeviceModelInfoItems)
{
    DEVICE_MODEL_INFO led; // as an LED-cell model is answered
    // Written as the name MIX, not as the number; 7 in the next record becomes HDMI and the blank
    // record's output becomes UNKNOWN.
    led.output = 255;
    led.model = L"P2.5";
    led.modeltype = L"indoor";
    led.controlmode = L"sync";
    led.width = 640;
    led.height = 480;
    led.horRecvNum = 2;
    led.verRecvNum = 3;
    DEVICE_MODEL_INFO full;
    full.output = 7;
    // The angle bracket checks that text fields are escaped: it comes out as a&lt;b.
    full.model = L"a<b";
    full.dispModel = L"D";
    full.controlflag = L"f";
    full.lcdTypeflag = L"l";
    full.poweron = 1;
    full.poweroff = 2;
    full.resolutions = {{1920, 1080}, {800, 600}};
    struct Case {
        DEVICE_MODEL_INFO info;
        const wchar_t *text;
    } cases[] = {
        {DEVICE_MODEL_INFO{},
         L"<item><model></model><disp-model></disp-model><output>UNKNOWN</output><width>0</width><height>0</height>"
         L"<poweron>0</poweron><poweroff>0</poweroff><horRecvNum>1</horRecvNum><verRecvNum>1</verRecvNum>"
         L"<lcdTypeflag></lcdTypeflag></item>"},
        {led, L"<item><model>P2.5</model><disp-model></disp-model><output>MIX</output><width>640</width>"
              L"<height>480</height><poweron>0</poweron><poweroff>0</poweroff><horRecvNum>2</horRecvNum>"
              L"<verRecvNum>3</verRecvNum><lcdTypeflag></lcdTypeflag><controlmode>sync</controlmode>"
              L"<modeltype>indoor</modeltype></item>"},
        {full,
         L"<item><model>a&lt;b</model><disp-model>D</disp-model><output>HDMI</output><width>0</width><height>0</height>"
         L"<poweron>1</poweron><poweroff>2</poweroff><horRecvNum>1</horRecvNum><verRecvNum>1</verRecvNum>"
         L"<lcdTypeflag>l</lcdTypeflag><controlflag>f</controlflag><CubeResolutionLst>"
         L"<item width = \"1920\" height=\"1080\"/><item width = \"800\" height=\"600\"/></CubeResolutionLst></item>"},
    };
    for (const auto &k : cases) {
        std::wostringstream out;
        WriteDeviceModelInfoItems(out, {k.info});
        EXPECT_EQ(out.str(), k.text);
    }
}

TEST(ModelItems, TypedModelItemsSkipCommonAndNamesWrittenBefore)
{
    // Shared by both calls below: the first fills it and the second reads it, so a fresh object
    // for the second call would let "a" and "PLAIN" through.
    WrittenModels written;
    std::wostringstream out;
    // For the matrix type the text before "@" becomes the output and the text after it the model,
    // so "HDMI@M16" gives model M16 with output HDMI.
    WriteTypedModelItems(out, RT_MATRIX, {L"A", L"COMMON", L"HDMI@M16", L"plain"}, L"RT_MATRIX", written);
    EXPECT_EQ(out.str(), L"<item><model>A</model><type>RT_MATRIX</type></item>"
                         L"<item><model>M16</model><output>HDMI</output><type>RT_MATRIX</type></item>"
                         L"<item><model>plain</model><type>RT_MATRIX</type></item>");
    // A later type: names already answered (letter case ignored) are left out,
    // and "@" means nothing outside the matrix type.
    std::wostringstream later;
    // "a" and "PLAIN" match the earlier "A" and "plain", which leaves one item, whose model keeps
    // the whole text "x@y".
    WriteTypedModelItems(later, RT_SIGNAL, {L"a", L"PLAIN", L"x@y"}, L"RT_SIGNAL", written);
    EXPECT_EQ(later.str(), L"<item><model>x@y</model><type>RT_SIGNAL</type></item>");
}

TEST(ModelItems, PairNameAndXmlUiItems)
{
    std::wostringstream out;
    // The opening call leaves both the item and its list element open, so the item writers must
    // run before the closing call on the same stream.
    WriteTypeBlockOpen(out, RT_PROCESSOR);
    WriteModelPairItem(out, L"P1", L"Proc \"one\"");
    WriteModelNameItem(out, L"INTERTVK.");
    WriteTypeBlockClose(out);
    EXPECT_EQ(out.str(), L"<item type=\"RT_PROCESSOR\"><list><item><model>P1</model><disp-model>Proc &quot;one&quot;"
                         L"</disp-model></item><item><model>INTERTVK.</model></item></list></item>");

    std::wostringstream xml;
    WriteXmlUIItems(xml, RT_USER, {{L"common", L"<xml_ui/>"}});
    // A value that parses as XML is embedded as it stands, even with two top-level elements; the
    // unclosed "<a>" is escaped to text instead, which keeps the surrounding answer well-formed,
    // and an empty value still yields its item.
    WriteXmlUIItems(xml, RT_SIGNAL, {{L"m", L"<a>1</a><b/>"}, {L"bad", L"<a>"}, {L"none", L""}});
    EXPECT_EQ(xml.str(), L"<item><xml><xml_ui/></xml></item><item model=\"m\"><xml><a>1</a><b/></xml></item>"
                         L"<item model=\"bad\"><xml>&lt;a&gt;</xml></item><item model=\"none\"><xml></xml></item>");
}
