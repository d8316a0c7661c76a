// The device rules: the rule base, the channel-rule family against a real
// "SERVERCONFIG.xml", the input-device rules with their host keys, the
// "IPVIDEO_BOX" entries and the rule factory.
#include "channel_rules.h"
#include "driver_env.h"
#include "extra_options.h"
#include "input_device_rules.h"
#include "path_finder.h"
#include "rule_entries.h"
#include "sys_opt_mgr.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <fstream>

using namespace qsv;

namespace {

// The value the channel and input-device rules return for an allowed link. It is not zero, so a
// result cannot be tested as a plain true or false.
constexpr SPATHRESULT kPass = 0x0001000100000000ull;
// Passed as the outport of a road that ends at the device. A real outport number means the road
// goes on through it, which some rules count differently.
constexpr unsigned kNone = 0xFFFFFFFFu;

// Refusals come in two families with different wrapping: road statuses through this helper and the
// 0x3007 master result through Budget(). The tests keep them apart, since two limits of one rule
// can answer with different families.
SPATHRESULT Refused(uint32_t status) { return MakeSPathResult(status); }
SPATHRESULT Budget() { return MakeMasterResult(0x3007); }

// The upstream end of a road as a rule sees it.
class Hw : public ISPathHeadwater {
public:
    // A null model is remembered in hasModel, so GetModel() can return nullptr for "no model at
    // all", which is not the same as an empty name.
    Hw(std::wstring id, int inport, const wchar_t *model = nullptr) : id(std::move(id)), inport(inport)
    {
        if (model)
            this->model = model;
        hasModel = model != nullptr;
    }
    // The getters hand out pointers into this object. A rule that needs an id or model after the
    // call has to copy it, since several tests pass temporaries that die at the end of the
    // statement.
    const std::wstring *GetId() const override { return &id; }
    const std::wstring *GetModel() const override { return hasModel ? &model : nullptr; }
    // Unlike the model, an empty address counts as none, so a rule sees either nullptr or real
    // text.
    const std::wstring *GetAddressModel() const override { return address.empty() ? nullptr : &address; }
    int GetType() const override { return type; }
    int GetOutport() const override { return outport; }
    int GetInport() const override { return inport; }
    int GetInputSignalOutput() const override { return inOutput; }
    int GetOutputSignalOutput() const override { return outOutput; }
    ISPathHeadwater *GetPrevHeadwater() const override { return prev; }
    bool GetFlag() const override { return flag; }

    std::wstring id;
    int inport;
    std::wstring model;
    bool hasModel = false;
    std::wstring address;
    // The defaults describe an IP video signal; tests for audio, loop or application roads change
    // only the output fields they need.
    int type = RT_SIGNAL;
    int outport = -1;
    int inOutput = SO_IPVIDEO;
    int outOutput = SO_IPVIDEO;
    ISPathHeadwater *prev = nullptr;
    bool flag = false;
};

// ---- rule base ---------------------------------------------------------------------------

TEST(DeviceRuleBase, MaxScreensKeepTheirFirstValueAndMove)
{
    CDeviceRule rule;
    EXPECT_EQ(rule.GetMaxScreen(1, {}), -1) << "an empty output set is -1, not 0";
    // The second value for the same inport and output is dropped, so 4 stays and 6 is ignored.
    // SO_APP has no value of its own and does not disturb the answer for the set.
    rule.AddMaxScreen(1, SO_IPVIDEO, 4);
    rule.AddMaxScreen(1, SO_IPVIDEO, 6);
    EXPECT_EQ(rule.GetMaxScreen(1, {SO_IPVIDEO, SO_APP}), 4);
    rule.MoveMaxScreen(5, 9, SO_IPVIDEO); // nothing at 9
    EXPECT_EQ(rule.GetMaxScreen(5, {SO_IPVIDEO}), -1);
    EXPECT_EQ(rule.GetMaxScreen(1, {SO_IPVIDEO}), 4);
    // The target inport comes first and the source second: 5 receives the 4, and 1 is left without
    // a value. A move from an inport that holds nothing, as above, creates nothing at the target.
    rule.MoveMaxScreen(5, 1, SO_IPVIDEO);
    EXPECT_EQ(rule.GetMaxScreen(5, {SO_IPVIDEO}), 4);
    EXPECT_EQ(rule.GetMaxScreen(1, {SO_IPVIDEO}), -1);
}

TEST(DeviceRuleBase, DecoderGroupsKeepTheCapturedMaskUntilTheLastRelease)
{
    CDeviceRule rule;
    // The two channels agree in the byte above the lowest, 0x01, and that puts them in one group.
    // 0x0301 below differs there and finds no group.
    rule.InitGroupDecoder(L"g", 0x0101, 2);
    rule.InitGroupDecoder(L"g", 0x01FF, 2); // the same key "1_g"
    // Captures are counted per group, not per channel: one through 0x0101 and one through 0x01FF
    // make 2. The first release leaves 1 and the mask stays 4; the second leaves 0 and the initial
    // mask 2 returns.
    rule.CaptureChannelDecoder(0x0101, 4);
    EXPECT_EQ(rule.GetChannelDecoder(0x01FF, false), 4u) << "both channels share one group";
    rule.CaptureChannelDecoder(0x01FF, 4);
    rule.ReleaseChannelDecoder(0x0101);
    EXPECT_EQ(rule.GetChannelDecoder(0x0101, false), 4u);
    // With true as the second argument the initial mask is returned even while another one is
    // captured.
    EXPECT_EQ(rule.GetChannelDecoder(0x0101, true), 2u);
    rule.ReleaseChannelDecoder(0x0101);
    EXPECT_EQ(rule.GetChannelDecoder(0x0101, false), 2u);
    EXPECT_EQ(rule.GetChannelDecoder(0x0301, false), 0u) << "a channel without a group";
    rule.CaptureChannelDecoder(0x0101, 4); // H.265 only
    EXPECT_FALSE(rule.CheckNDecollatorDecoder({L"H264"}, 0x0101));
    EXPECT_TRUE(rule.CheckNDecollatorDecoder({L"H265"}, 0x0101));
    // A source that names no codec is not refused, whatever mask is held.
    EXPECT_TRUE(rule.CheckNDecollatorDecoder({}, 0x0101));
}

TEST(DeviceRuleBase, AReleaseWithoutCaptureLosesNoLaterCapture)
{
    CDeviceRule rule;
    rule.InitGroupDecoder(L"g", 0x0201, 2);
    // The count must stop at 0. If this release took it to -1, the capture below would only bring
    // it back to 0, and the group would look free with mask 2 instead of 4.
    rule.ReleaseChannelDecoder(0x0201); // nothing held
    rule.CaptureChannelDecoder(0x0201, 4);
    EXPECT_EQ(rule.GetChannelDecoder(0x0201, false), 4u) << "the stray release must not eat this capture";
    rule.ReleaseChannelDecoder(0x0201);
    EXPECT_EQ(rule.GetChannelDecoder(0x0201, false), 2u);
}

TEST(DeviceRuleBase, SwitchesAndSpecialChannelsKeepTheirFirstValue)
{
    CEnableRule rule;
    EXPECT_TRUE(rule.IsEnableInport(3, SO_IPVIDEO));
    // An inport without an entry counts as enabled. The first setting wins, so the later true is
    // ignored, and the entry belongs to the pair of inport and output: audio on the same inport
    // stays enabled.
    rule.SetEnableInport(3, SO_IPVIDEO, false);
    rule.SetEnableInport(3, SO_IPVIDEO, true);
    EXPECT_FALSE(rule.IsEnableInport(3, SO_IPVIDEO));
    EXPECT_TRUE(rule.IsEnableInport(3, SO_AUDIO));
    Hw source(L"s", -1, L"ENC");
    // Inport 3 was switched off for this output above, yet the link passes. The result here is 0
    // and not kPass, so code that calls rules of both kinds has to take either as a pass.
    EXPECT_EQ(rule.CheckLink(3, SO_IPVIDEO, kNone, SO_IPVIDEO, &source), 0u) << "the enable rule lets every link pass";
    EXPECT_TRUE(rule.IsEnable());
    // The switch for the whole rule can be changed at any time, unlike the inport switches above.
    rule.SetEnable(false);
    EXPECT_FALSE(rule.IsEnable());
}

// ---- channel rules against the configuration ------------------------------------------------

const char *kConfig = R"(<?xml version="1.0" encoding="utf-8"?>
<result><config>
  <item oid="Box A" value="3" Enable4k="true" EnableIpVideoMatrix="false" IpVideoList="LIST1">
    <device><item value="ENC-1"/><item value="ENC-2"/><item value="BRELO"/></device>
    <mark><item value="MARK-1"/></mark>
  </item>
  <item oid="Box B" value="2"><device><item value="ENC-1"/></device></item>
  <item oid="LIST1"><device><item value="ENC-2"/></device></item>
  <item oid="Moravik DOVA"><device>ENC-BAD</device><device>Other</device></item>
  <item oid="Proc B" value="0"/>
  <item oid="MAX.IPVIDEO@Proc B" value="2"/>
  <item oid="IPVIDEO@Proc B" value="1"/>
  <item oid="DYRK X" preview="2"><device><item value="ENC-1"/></device></item>
  <item oid="EnableInterconnection" value="false"><device><item value="ENC-2"/></device></item>
</config></result>)";

// Gives each test a configuration file of its own and rules built from it. Make() takes the class
// from the test and the settings from the model name, so one entry such as "Box B" serves several
// rule classes.
class ChannelRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(runtime.path() / "SERVERCONFIG.xml") << kConfig;
        // The model lists and the options live in process-wide stores that outlast a test. Left
        // alone, a new rule could answer from the lists of an earlier configuration.
        ClearModelListCaches();
        CSysOptMgr::GetInstance().ResetForTest();
    }
    void TearDown() override
    {
        // Cleared once more because the runtime ends with this fixture, while the stores would go
        // on holding what was read from its file.
        ClearModelListCaches();
        CSysOptMgr::GetInstance().ResetForTest();
    }
    template <class T> std::unique_ptr<T> Make(const std::wstring &model)
    {
        auto rule = std::make_unique<T>();
        rule->Init(model);
        return rule;
    }
    proctest::DriverRuntime runtime;
};

TEST_F(ChannelRules, ModelSettingsAndLists)
{
    auto rule = Make<CIPAChannelRule>(L"Box A");
    EXPECT_TRUE(rule->Is4kEnabled());
    EXPECT_FALSE(rule->EnableIpVideoMatrix());
    // The 3 is the value attribute of "Box A" and applies to IP video; audio does not take it and
    // gets 1.
    EXPECT_EQ(rule->GetMaxScreen(1, {SO_IPVIDEO}), 3);
    EXPECT_EQ(rule->GetMaxScreen(1, {SO_AUDIO}), 1);
    EXPECT_TRUE(rule->IsSupportModel(L"enc-1", false)) << "lists compare without case";
    EXPECT_TRUE(rule->IsSupportModel(L"$$ENC-1", false)) << "leading '$' are dropped";
    EXPECT_FALSE(rule->IsSupportModel(L"MARK-1", false)) << "the mark list only with the mark switch";
    rule->SetMark(true);
    EXPECT_TRUE(rule->IsSupportModel(L"MARK-1", false));
    rule->SetMark(false);
    std::set<std::wstring> models;
    // The mark switch is off again, so the set holds the device list alone and MARK-1 is missing.
    rule->GetSupportModel(models, nullptr, true);
    EXPECT_EQ(models, (std::set<std::wstring>{L"BRELO", L"ENC-1", L"ENC-2"}));

    // Starts as true so that the next call can show that it does not write the flag.
    bool supported = true;
    EXPECT_FALSE(rule->IsSupportSpecialIPChannelModel(7, L"ENC-2", supported));
    EXPECT_TRUE(supported) << "an unmarked channel leaves the flag alone";
    // From here channel 7 has a list of its own, which holds only ENC-2. The return value says
    // whether the channel is special, the flag whether the model is in its list: ENC-1 gives true
    // with the flag false, though the device list of "Box A" has it.
    rule->SetSpecialIPChannel(7, L"LIST1");
    EXPECT_TRUE(rule->IsSupportSpecialIPChannelModel(7, L"ENC-2", supported));
    EXPECT_TRUE(supported);
    EXPECT_TRUE(rule->IsSupportSpecialIPChannelModel(7, L"ENC-1", supported));
    EXPECT_FALSE(supported);

    // Two rules of one model share the cached list.
    auto other = Make<CPylkChannelRule>(L"Box B");
    // ENC-2 belongs to "Box A" and must not show up here: cached lists are kept apart by model.
    EXPECT_TRUE(other->IsSupportModel(L"ENC-1", false));
    EXPECT_FALSE(other->IsSupportModel(L"ENC-2", false));
}

TEST_F(ChannelRules, InterconnectionFiltersOnlyWhenAsked)
{
    auto rule = Make<CIPAChannelRule>(L"Box A");
    EXPECT_TRUE(rule->IsSupportModel(L"ENC-2", true)) << "no option registered";
    // The filter exists only once this option is registered. Its entry in the configuration has
    // the value false and lists ENC-2, so that model is refused when the second argument asks for
    // the filter, while the unlisted ENC-1 passes. TearDown removes the option again.
    CSysOptMgr::GetInstance().AddSysOpt(std::make_shared<CEnableInterconnection>());
    EXPECT_FALSE(rule->IsSupportModel(L"ENC-2", true));
    EXPECT_TRUE(rule->IsSupportModel(L"ENC-2", false));
    EXPECT_TRUE(rule->IsSupportModel(L"ENC-1", true));
}

TEST_F(ChannelRules, IpaChannelCountsSourcesPerInport)
{
    auto rule = Make<CIPAChannelRule>(L"Box A");
    Hw a(L"sa", 1, L"ENC-1");
    Hw b(L"sb", 1, L"ENC-1");
    Hw unknown(L"sc", 1, L"ENC-9");
    Hw noModel(L"sd", 1);
    // The source is a plain pointer to one of the objects above, so the table must not outlive
    // them; the name is printed when a case fails.
    struct Case {
        const char *name;
        unsigned port;
        int output;
        const Hw *source;
        SPATHRESULT expected;
    };
    // Nothing is captured yet, so these refusals come from the model and port checks alone.
    // 0xF0000121 is a 4K port and takes only the 4K output, 0x0101 only the normal one; a mismatch
    // either way gives the same status.
    const Case before[] = {
        {"supported model", 0x0101, SO_IPVIDEO, &a, kPass},
        {"unknown model", 0x0101, SO_IPVIDEO, &unknown, Refused(kSPathEncoderModel)},
        {"no model", 0x0101, SO_IPVIDEO, &noModel, Refused(kSPathEncoderModel)},
        {"other outputs pass", 0x0101, SO_AUDIO, &unknown, kPass},
        {"4K port with HD output", 0xF0000121, SO_IPVIDEO, &a, Refused(kSPathNoIpVideo)},
        {"HD port with 4K output", 0x0101, SO_IPVIDEO_4K, &a, Refused(kSPathNoIpVideo)},
    };
    for (const Case &c : before)
        EXPECT_EQ(rule->CheckLink(c.port, c.output, kNone, SO_IPVIDEO, c.source), c.expected) << c.name;

    // The return value counts roads, 1 and then 2, while GetSignalCount() counts sources and stays
    // at 1. One source may hold an inport many times; a second source is refused as long as the
    // first is there.
    EXPECT_EQ(rule->CaptureLink(0x0101, SO_IPVIDEO, kNone, SO_IPVIDEO, &a), 1);
    EXPECT_EQ(rule->CaptureLink(0x0101, SO_IPVIDEO, kNone, SO_IPVIDEO, &a), 2);
    EXPECT_EQ(rule->GetSignalCount(0x0101, false), 1);
    EXPECT_EQ(rule->CheckLink(0x0101, SO_IPVIDEO, kNone, SO_IPVIDEO, &b), Refused(kSPathInputBusy));
    EXPECT_EQ(rule->CheckLink(0x0101, SO_IPVIDEO, kNone, SO_IPVIDEO, &a), kPass);
    EXPECT_EQ(rule->CheckLink(0xF0000121, SO_IPVIDEO_4K, kNone, SO_IPVIDEO, &b), Refused(kSPathNoIpVideo))
        << "the 4K port pairs 0x0101 and 0x0102";
    EXPECT_EQ(rule->ReleaseLink(0x0101, SO_IPVIDEO, kNone, SO_IPVIDEO, &a), 1);
    EXPECT_EQ(rule->ReleaseLink(0x0101, SO_IPVIDEO, kNone, SO_IPVIDEO, &a), 0);
    // One release too many answers -1 but leaves no negative count behind: the check below finds
    // the inport free for the other source.
    EXPECT_EQ(rule->ReleaseLink(0x0101, SO_IPVIDEO, kNone, SO_IPVIDEO, &a), -1);
    EXPECT_EQ(rule->CheckLink(0x0101, SO_IPVIDEO, kNone, SO_IPVIDEO, &b), kPass);

    // The pairing works in both directions. Holding the 4K port blocks 0x0101 and 0x0102, and
    // 0x0103 lies outside the pair and stays free.
    EXPECT_EQ(rule->CaptureLink(0xF0000121, SO_IPVIDEO_4K, kNone, SO_IPVIDEO, &b), 1);
    EXPECT_EQ(rule->CheckLink(0x0101, SO_IPVIDEO, kNone, SO_IPVIDEO, &a), Refused(kSPathNoIpVideo));
    EXPECT_EQ(rule->CheckLink(0x0102, SO_IPVIDEO, kNone, SO_IPVIDEO, &a), Refused(kSPathNoIpVideo));
    EXPECT_EQ(rule->CheckLink(0x0103, SO_IPVIDEO, kNone, SO_IPVIDEO, &a), kPass);
}

TEST_F(ChannelRules, MatrixRuleHoldsOutports)
{
    auto rule = Make<CIpVideoMatrixRule>(L"Box B");
    Hw a(L"sa", 1, L"ENC-1");
    Hw b(L"sb", 1, L"ENC-1");
    // The rule ties outport 10 to inport 1. Source b may use the same inport towards outport 11,
    // but reaching outport 10 from inport 2 is refused until the release brings the count back to
    // 0.
    rule->CaptureLink(1, SO_IPVIDEO, 10, SO_IPVIDEO, &a);
    EXPECT_EQ(rule->CheckLink(1, SO_IPVIDEO, 11, SO_IPVIDEO, &b), kPass) << "another outport through the same inport";
    EXPECT_EQ(rule->CheckLink(2, SO_IPVIDEO, 10, SO_IPVIDEO, &b), Refused(kSPathOutputUsed));
    EXPECT_EQ(rule->ReleaseLink(1, SO_IPVIDEO, 10, SO_IPVIDEO, &a), 0);
    EXPECT_EQ(rule->CheckLink(2, SO_IPVIDEO, 10, SO_IPVIDEO, &b), kPass) << "an emptied entry holds nothing";
}

TEST_F(ChannelRules, Rask01KeepsAudioAndVideoApart)
{
    auto rule = Make<CRask01InportRule>(L"Box B");
    Hw a(L"sa", 1, L"ENC-1");
    Hw b(L"sb", 1, L"ENC-1");
    // An empty output set gives 4 here, where the rule base gives -1, and the value 2 of "Box B"
    // plays no part.
    EXPECT_EQ(rule->GetMaxScreen(1, {}), 4);
    // Inport and input type are the same in all these calls; the output type in the fourth place
    // decides. The audio road of a therefore blocks only other audio, not video from b.
    EXPECT_EQ(rule->CaptureLink(5, SO_IPVIDEO, 1, SO_AUDIO, &a), 1);
    EXPECT_EQ(rule->CheckLink(5, SO_IPVIDEO, 1, SO_IPVIDEO, &b), kPass);
    EXPECT_EQ(rule->CheckLink(5, SO_IPVIDEO, 1, SO_AUDIO, &b), Refused(kSPathInputBusy));
    rule->SetEnableInport(5, SO_IPVIDEO, false);
    EXPECT_EQ(rule->CheckLink(5, SO_IPVIDEO, 1, SO_AUDIO, &b), kPass) << "a switched-off inport is not counted";
}

TEST_F(ChannelRules, TirVoLimitsRoadsPerSourceModel)
{
    // "Tirvo" has no entry in the configuration, so the limit of two roads does not come from the
    // file.
    auto rule = Make<CTirVoRule>(L"Tirvo");
    Hw a(L"sa", 1, L"APPWEB-1");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(rule->CheckLink(1, SO_APPWEB, 1, SO_APPWEB, &a), kPass) << i;
        rule->CaptureLink(1, SO_APPWEB, 1, SO_APPWEB, &a);
    }
    EXPECT_EQ(rule->CheckLink(1, SO_APPWEB, 1, SO_APPWEB, &a), Refused(kSPathLinkBudget));
    EXPECT_EQ(rule->GetDeviceRefCount(L""), 1);
    rule->CaptureLink(1, SO_APPWEB, 1, SO_IPVIDEO_PREVIEW, &a); // not counted
    // Two counted roads minus this one leave 1, below the limit of 2. If the preview road above
    // were counted, 2 would remain and the next check would be refused.
    rule->ReleaseLink(1, SO_APPWEB, 1, SO_APPWEB, &a);
    EXPECT_EQ(rule->CheckLink(1, SO_APPWEB, 1, SO_APPWEB, &a), kPass);
    Hw app(L"app", 1, L"APP");
    app.outOutput = SO_APP;
    // No road of this source was captured before, so the refusal does not depend on use, and it
    // comes as a master result instead of a road status.
    EXPECT_EQ(rule->CheckLink(1, SO_APP, 1, SO_IPVIDEO_PREVIEW, &app), Budget());
}

TEST_F(ChannelRules, XomfOutportCarriesOneInport)
{
    auto rule = Make<CXOMF01Rule>(L"Box B");
    // The source is null throughout, so for these links the rule must decide by port numbers
    // alone: outport 9 belongs to inport 1 until its last road is released.
    EXPECT_EQ(rule->CaptureLink(1, SO_HDMI_LOOP, 9, SO_IPVIDEO, nullptr), 1);
    EXPECT_EQ(rule->CheckLink(2, SO_HDMI_LOOP, 9, SO_IPVIDEO, nullptr), Refused(kSPathOutputUsed));
    EXPECT_EQ(rule->CheckLink(1, SO_HDMI_LOOP, 9, SO_IPVIDEO, nullptr), kPass);
    EXPECT_EQ(rule->ReleaseLink(1, SO_HDMI_LOOP, 9, SO_IPVIDEO, nullptr), 0);
    EXPECT_EQ(rule->CheckLink(2, SO_HDMI_LOOP, 9, SO_IPVIDEO, nullptr), kPass);
}

TEST_F(ChannelRules, Noxa5000CapturesTheChannelDecoder)
{
    auto rule = Make<CNoxa5000ChannelRule>(L"Box B");
    // "Box B" sets no preview attribute, so the 16 is not taken from its entry.
    EXPECT_EQ(rule->PreviewCount(), 16);
    rule->InitGroupDecoder(L"d", 0x0101, 2); // H.264 by default
    Hw a(L"sa", 1, L"ENC-1");
    // The address model carries the codec of the stream. Mask 2 stands for H.264, so H265 is
    // refused before anything is captured, although the encoder model itself is supported.
    a.address = L"H265";
    EXPECT_EQ(rule->CheckLink(0x0101, SO_IPVIDEO, kNone, SO_IPVIDEO, &a), Refused(kSPathNoIpVideo))
        << "an H.265 stream on an H.264 decoder";
    a.address = L"H264";
    EXPECT_EQ(rule->CheckLink(0x0101, SO_IPVIDEO, kNone, SO_IPVIDEO, &a), kPass);
    EXPECT_EQ(rule->CaptureLink(0x0101, SO_IPVIDEO, kNone, SO_IPVIDEO, &a), 1);
    // The captured stream is H.264, so the mask still reads 2. The refusal of b below is about the
    // occupied inport, not about the codec.
    EXPECT_EQ(rule->GetChannelDecoder(0x0101, false), 2u);
    Hw b(L"sb", 1, L"ENC-1");
    b.address = L"H264";
    EXPECT_EQ(rule->CheckLink(0x0101, SO_IPVIDEO, kNone, SO_IPVIDEO, &b), Refused(kSPathInputBusy));
    EXPECT_EQ(rule->ReleaseLink(0x0101, SO_IPVIDEO, kNone, SO_IPVIDEO, &a), 0);
    EXPECT_EQ(rule->CheckLink(0x0101, SO_IPVIDEO, kNone, SO_IPVIDEO, &b), kPass);
}

TEST_F(ChannelRules, Dyrk3000PreviewBudget)
{
    auto rule = Make<CDYRK3000ChannelRule>(L"DYRK X"); // preview limit 2
    Hw a(L"sa", 1, L"ENC-1");
    a.inOutput = SO_HDMI_LOOP;
    const unsigned preview = 0x0FE00001;
    // Inports 0x0F000105..0x0F000108 share the key of 0x0F000101's group.
    rule->CaptureLink(0x0F000105, SO_HDMI_LOOP, preview, SO_IPVIDEO, &a);
    EXPECT_EQ(rule->CheckLink(0x0F000108, SO_HDMI_LOOP, preview, SO_IPVIDEO, &a), kPass);
    // The limit counts groups of inports. The group of 0x0F000105 took the first place and this
    // one takes the second, so 0x0F000301 would be a third and is refused until the release below.
    rule->CaptureLink(0x0F000201, SO_HDMI_LOOP, preview, SO_IPVIDEO, &a);
    EXPECT_EQ(rule->CheckLink(0x0F000301, SO_HDMI_LOOP, preview, SO_IPVIDEO, &a), Refused(kSPathOutputUsed));
    EXPECT_EQ(rule->CheckLink(0x0F000301, SO_HDMI_LOOP, 5, SO_IPVIDEO, &a), kPass) << "not a preview outport";
    rule->ReleaseLink(0x0F000201, SO_HDMI_LOOP, preview, SO_IPVIDEO, &a);
    EXPECT_EQ(rule->CheckLink(0x0F000301, SO_HDMI_LOOP, preview, SO_IPVIDEO, &a), kPass);
}

TEST_F(ChannelRules, IpChannelRuleBudgets)
{
    // Both numbers come from entries of their own, "MAX.IPVIDEO@Proc B" for the sources and
    // "IPVIDEO@Proc B" for the roads, not from the value 0 of "Proc B" itself.
    auto rule = Make<CIPChannelRule>(L"Proc B"); // 2 IP sources, 1 road each
    struct Case {
        const wchar_t *model;
        SPATHRESULT expected;
    };
    // ENC-BAD is listed in the configuration, and leading '$' and letter case do not hide it.
    // "zorq-cam7" stands in no list of the file and is refused all the same, while
    // ZORQ_PREVIEW_MODEL passes. Only checks run here, so the budgets below start unused.
    for (const Case &c :
         {Case{L"ENC-BAD", Refused(kSPathEncoderModel)}, Case{L"$$enc-bad", Refused(kSPathEncoderModel)},
          Case{L"zorq-cam7", Refused(kSPathEncoderModel)}, Case{ZORQ_PREVIEW_MODEL.c_str(), kPass},
          Case{L"ENC-1", kPass}}) {
        Hw h(L"s", 1, c.model);
        EXPECT_EQ(rule->CheckLink(1, SO_IPVIDEO, kNone, SO_IPVIDEO, &h), c.expected) << shared::UTF16ToUTF8(c.model);
    }
    Hw s1(L"s1", 1, L"ENC-1");
    Hw s2(L"s2", 1, L"ENC-1");
    Hw s3(L"s3", 1, L"ENC-1");
    Hw wide(L"s4", 0x0F010101, L"ENC-1");
    // This rule returns -1 from a capture that does count, as the refusal on the next line shows.
    // The result must not be read as a road count, as it can be with the IPA rule.
    EXPECT_EQ(rule->CaptureLink(1, SO_IPVIDEO, kNone, SO_IPVIDEO, &s1), -1);
    EXPECT_EQ(rule->CheckLink(1, SO_IPVIDEO, kNone, SO_IPVIDEO, &s1), Budget()) << "one road per source";
    rule->CaptureLink(2, SO_IPVIDEO, kNone, SO_IPVIDEO, &s2);
    EXPECT_EQ(rule->CheckLink(3, SO_IPVIDEO, kNone, SO_IPVIDEO, &s3), Budget()) << "two sources at most";
    // The source differs from s3 only in its id and inport, and the inport 0x0F010101 changes the
    // kind of refusal: a road status instead of the master result.
    EXPECT_EQ(rule->CheckLink(3, SO_IPVIDEO, kNone, SO_IPVIDEO, &wide), Refused(kSPathLinkBudget));
    EXPECT_EQ(rule->CheckLink(3, SO_IPVIDEO, 7, SO_IPVIDEO, &s3), kPass) << "a road through the device";
    EXPECT_EQ(rule->GetDeviceRefCount(L""), 1);
    rule->ReleaseLink(2, SO_IPVIDEO, kNone, SO_IPVIDEO, &s2);
    EXPECT_EQ(rule->CheckLink(3, SO_IPVIDEO, kNone, SO_IPVIDEO, &s3), kPass) << "a release restores the budget";
    EXPECT_EQ(rule->GetInportMaxRefCount(1, {SO_IPVIDEO}), 0);
    EXPECT_EQ(rule->GetInportMaxRefCount(1, {}), 0);
}

// ---- input-device rules ----------------------------------------------------------------------

class InputDeviceRules : public ::testing::Test {
protected:
    // The function returned reads the fixture's map when it is called, so records added after a
    // rule was built are found too. It keeps a pointer to the fixture, which must outlive the
    // rule. The resource type is ignored, and an unknown id gives null.
    ResourceLookupFn Lookup()
    {
        return [this](int, const std::wstring &id) -> TVK_RESOURCE_PTR {
            auto it = records.find(id);
            return it == records.end() ? nullptr : it->second;
        };
    }
    // A null host leaves the "HostIp" entry out altogether instead of storing an empty one; that
    // is how a signal without a host is made.
    void Camera(const std::wstring &id, const wchar_t *host, const wchar_t *channel = L"1")
    {
        auto s = std::make_shared<SIGNAL_RESOURCE>();
        s->oid = id;
        s->type = RT_SIGNAL;
        if (host)
            s->extra[L"HostIp"] = host;
        s->extra[L"channel"] = channel;
        records[id] = s;
    }
    std::map<std::wstring, TVK_RESOURCE_PTR> records;
};

TEST_F(InputDeviceRules, HostKeyedBudgets)
{
    Camera(L"cam1", L"10.0.0.5");
    Camera(L"cam2", L"10.0.0.5", L"2");
    Camera(L"nohost", nullptr);
    // The limit of 2 belongs to the host, and cam1 and cam2 share it although their channels
    // differ. The joins to inports 1 and 2 of p1 fill it, so p2 is refused until one of them is
    // released, while a second road to a joined inport costs nothing.
    CCVBSDeviceRule rule(L"CVBS box", 2, Lookup());
    Hw up(L"cam1", -1, L"CVBS box");
    Hw other(L"cam2", -1, L"CVBS box");
    Hw down1(L"p1", 1);
    Hw down2(L"p1", 2);
    Hw down3(L"p2", 1);
    EXPECT_EQ(rule.check(Hw(L"nohost", -1), down1), Budget()) << "a signal without a host";
    EXPECT_EQ(rule.check(Hw(L"missing", -1), down1), Budget()) << "no record at all";
    rule.capture(up, down1);
    rule.capture(other, down2); // the same host
    EXPECT_EQ(rule.check(up, down3), Refused(kSPathLinkBudget)) << "a third inport for one host";
    EXPECT_EQ(rule.check(up, down1), kPass) << "another road to a joined inport";
    rule.release(other, down2);
    EXPECT_EQ(rule.check(up, down3), kPass);

    // An audio budget of its own.
    rule.SetOption(1);
    Hw audio1(L"p3", 1);
    audio1.outOutput = SO_AUDIO;
    Hw audio2(L"p4", 1);
    audio2.outOutput = SO_AUDIO;
    EXPECT_EQ(rule.check(up, audio1), kPass);
    rule.capture(up, audio1);
    EXPECT_EQ(rule.check(up, audio2), Refused(kSPathLinkBudget));
    // The second video join after down1. Together they reach the limit of 2, so down3 is refused;
    // the audio join in between took no place.
    rule.capture(up, down2);
    EXPECT_EQ(rule.check(up, down3), Refused(kSPathLinkBudget)) << "audio joins do not use the video budget";
}

TEST_F(InputDeviceRules, HdmiCodesHaveBudgetsOfTheirOwn)
{
    Camera(L"cam1", L"10.0.0.5", L"1");
    Camera(L"cam2", L"10.0.0.5", L"2");
    // Here the channel is part of the key: cam1 and cam2 are on one host but have a limit of 1
    // each. The CVBS rule above makes such a pair share.
    CHDMIDeviceRule rule(L"HDMI box", 1, Lookup());
    // Both arguments are temporaries that are gone after this line, so what the rule remembers
    // must be its own copy.
    rule.capture(Hw(L"cam1", -1), Hw(L"p1", 1));
    EXPECT_EQ(rule.check(Hw(L"cam2", -1), Hw(L"p1", 2)), kPass);
    EXPECT_EQ(rule.check(Hw(L"cam1", -1), Hw(L"p1", 2)), Refused(kSPathLinkBudget));
}

TEST_F(InputDeviceRules, DefaultRuleCountsDownstreamDevices)
{
    CDeviceDefRule rule(L"Encoder", 1);
    rule.capture(Hw(L"e1", 1), Hw(L"p1", 1));
    // The inport differs, but p1 already holds the only place and is counted once as a device.
    // Another device, p2, would be the second.
    EXPECT_EQ(rule.check(Hw(L"e1", 1), Hw(L"p1", 2)), kPass) << "the same downstream device";
    EXPECT_EQ(rule.check(Hw(L"e1", 1), Hw(L"p2", 1)), Budget());
    rule.release(Hw(L"e1", 1), Hw(L"p1", 1));
    rule.release(Hw(L"e1", 1), Hw(L"p1", 1)); // nothing held: changes nothing
    EXPECT_EQ(rule.check(Hw(L"e1", 1), Hw(L"p2", 1)), kPass);
}

TEST(IpVideoBoxEntries, ReadByElementOrder)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(R"(<device><x/><item model="A" rule="DWEZ" value="0x10" channels="0"/>
        <item model="B" audiovalue="-3"/><item/><other channels="7"/></device>)"));
    std::vector<IpVideoBoxEntry> entries;
    ReadRuleEntries(doc.child("device"), entries);
    // The number of entries comes from all child elements, but the filling starts at the first
    // item and walks on from there. The leading x thus shifts everything by one: A, B, the empty
    // item and "other" fill entries 0 to 3, and entry 4 has no element left.
    ASSERT_EQ(entries.size(), 5u) << "one entry per child element";
    EXPECT_EQ(entries[0].model, L"A");
    // Numbers may be written in hexadecimal: "0x10" is read as 16.
    EXPECT_EQ(entries[0].value, 16);
    EXPECT_EQ(entries[1].audioValue, -3);
    EXPECT_EQ(entries[2].value, 0);
    EXPECT_EQ(entries[3].channels, 7) << "read from an element of another name";
    EXPECT_TRUE(entries[4].model.empty()) << "no element left for the last entry";
    std::vector<IpVideoBoxEntry> untouched(2);
    ReadRuleEntries(doc.child("device").child("x"), untouched);
    // An element without children leaves the vector as it was; it is not emptied.
    EXPECT_EQ(untouched.size(), 2u);
}

TEST(IpVideoBoxEntries, RuleByKindThenByModel)
{
    const std::wstring xml = L"<item oid=\"IPVIDEO_BOX\" value=\"6\"><device>"
                             L"<item model=\"D\" rule=\"dwez\" channels=\"0\"/>"
                             L"<item model=\"R\" rule=\"RGB\" value=\"3\"/>"
                             L"<item model=\"" +
                             MORAVIK_VASK3000_MODEL +
                             L"\"/>"
                             L"<item model=\"" +
                             MORAVIK_ZAND01_MODEL +
                             L"\" audiovalue=\"1\"/>"
                             L"<item model=\"Plain\"/></device></item>";
    auto rules = MakeIpVideoBoxRules(xml, false, {});
    ASSERT_EQ(rules.size(), 5u);
    // The rules stand in the order of the items, and each check below moves the iterator on by
    // one, so a check removed or added shifts all those after it.
    auto it = rules.begin();
    auto *dwez = dynamic_cast<CDWEZDeviceRule *>(it->get());
    ASSERT_NE(dwez, nullptr);
    // The kind is matched without regard to case, and channels="0" does not mean none: the limit
    // becomes 4.
    EXPECT_EQ(dwez->InportLimit(), 4u);
    EXPECT_EQ(dwez->Limit(), 6u) << "a value of 0 takes the item's value";
    auto *rgb = dynamic_cast<CRGBDeviceRule *>((++it)->get());
    ASSERT_NE(rgb, nullptr);
    // A value of its own goes before the item's: 3 is used, not 6.
    EXPECT_EQ(rgb->Limit(), 3u);
    // This item and the next name no kind, so their model picks the class. "Plain" matches neither
    // way and ends with the default rule.
    EXPECT_NE(dynamic_cast<CDYRKDeviceRule *>((++it)->get()), nullptr);
    EXPECT_NE(dynamic_cast<CKOPADeviceRule *>((++it)->get()), nullptr);
    EXPECT_NE(dynamic_cast<CDeviceDefRule *>((++it)->get()), nullptr);
    EXPECT_TRUE(MakeIpVideoBoxRules(L"<item", false, {}).empty()) << "malformed";
    EXPECT_TRUE(MakeIpVideoBoxRules(L"", false, {}).empty()) << "missing";
}

// ---- the rule factory --------------------------------------------------------------------

class CountingRule : public CIpVideoRule {
public:
    // Reads no configuration and only notes each call, so the test can see how often the factory
    // initialises a rule and with which model.
    void Init(const std::wstring &model) override
    {
        ++inits;
        last = model;
    }
    int inits = 0;
    std::wstring last;
};

TEST(RuleFactory, OneRulePerDeviceAndClass)
{
    CSPathFinder finder;
    auto first = finder.CreateRule<CountingRule>(RT_MATRIX, L"m1", L"Model A");
    // The same device and class give back the registered object, but Init runs on it again: inits
    // becomes 2 and the model changes to "Model B" for everyone who holds the rule.
    auto again = finder.CreateRule<CountingRule>(RT_MATRIX, L"m1", L"Model B");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, again);
    EXPECT_EQ(first->inits, 2);
    EXPECT_EQ(first->last, L"Model B");
    EXPECT_EQ(finder.RulesOfType(RT_MATRIX).size(), 1u);
    // A rule of another class: nothing, and the first rule stays.
    EXPECT_EQ(finder.CreateRule<CIPAChannelRule>(RT_MATRIX, L"m1", L"Model A"), nullptr);
    // The failed request has neither replaced nor removed the rule, so earlier holders and later
    // lookups still agree on one object.
    EXPECT_EQ(finder.FindRule(L"m1"), first);
    // A base class of the registered rule answers with it.
    EXPECT_EQ(finder.CreateRule<CIpVideoRule>(RT_MATRIX, L"m1", L"Model C"), first);
}

TEST(RuleFactory, MatrixAskingTwiceKeepsTheFirstRule)
{
    CSPathFinder finder;
    auto matrix = std::make_shared<MATRIX_RESOURCE>();
    matrix->oid = L"mx";
    matrix->type = RT_MATRIX;
    // The model carries two marks that concern rules for the same matrix. Since the factory gives
    // nothing for a second class on one id, the node has to keep the rule it got first.
    matrix->model = L"Box (ipvideo)(ipvideo-out)";
    DescriptorList out;
    BuildMatrixNode(matrix, finder, out);
    ASSERT_EQ(out.size(), 1u);
    auto *node = dynamic_cast<SPathMatrix *>(out.front().get());
    ASSERT_NE(node, nullptr);
    // Had the node taken over the result of a failed second request, its rule would be null and
    // this cast would fail.
    EXPECT_NE(dynamic_cast<CIpVideoMatrixRule *>(node->rule.get()), nullptr);
}

} // namespace
