// The signal-path sheet's model in process: channel and format texts, who may
// feed a row, the row records, the changed-device test, the automatic
// configuration of selected rows, the working store against the fake master
// (KVM port descriptions, the refresh of a processor's ports with its KVM
// resources, saves and refusals), and the sheet's pages offscreen.
#include "SPathSupport.h"
#include "WmStacking.h"

#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PluginKit/ResImageList.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIInplaceItem.h>
#include <QSV_CommonHelper/Constants.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace wallmgr::spath;
using namespace wallcfg_test;
using namespace spath_test;

namespace {

// ---- Texts -----------------------------------------------------------------------------

TEST(SPathRows, ChannelTextsFollowTheModelFamily)
{
    auto noxa = Proc(L"P1", MORAVIK_NOXA3_MODEL + L" X");
    auto bilx = Proc(L"P2", MORAVIK_BILX1000F_MODEL);
    auto other = Proc(L"P3", L"ORV 600T");
    struct Case {
        const TVK_RESOURCE *device;
        int code;
        bool encoder;
        const wchar_t *text;
    } cases[] = {
        {noxa.get(), 0x0203, false, L"02-CH:03"}, {noxa.get(), 0x0223, true, L"02-CH:03"},
        {noxa.get(), 0x0223, false, L"02-CH:35"}, {noxa.get(), 0xFF07, false, L"07"},
        {noxa.get(), 0x0007, false, L"07"},       {bilx.get(), 5, false, L"3-1"},
        {bilx.get(), 6, false, L"3-2"},           {other.get(), 0xFF07, false, L"65287"},
        {other.get(), 3, false, L"03"},           {nullptr, 0x0203, false, L"515"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatChannelNumber(c.device, c.code, c.encoder), c.text) << c.code;
    EXPECT_EQ(FormatChannelFormats({kOutMix, kOutDrgb, kOutIpVideo}), L"IPVIDEO/DRGB/MIX");
    EXPECT_EQ(RowChannelText(0x0102, 3, L"Desk", false, true), L"01-CH:02[3](Desk)");
    EXPECT_EQ(RowChannelText(0x0102, 3, L"", true, false), L"258");
    EXPECT_EQ(RowChannelText(5, 1, L"", false, true), L"05");
}

// ---- Who may feed whom ---------------------------------------------------------------------

TEST(SPathRows, KindsAndFeeders)
{
    struct Case {
        int kind;
        std::set<int32_t> set;
        bool audio, fits;
    } cases[] = {
        {kOutMix, {kOutDrgb}, false, true},        {kOutHdmiLoop, {}, false, true},
        {kOutIpVideo, {kOutAudio}, true, true},     {kOutIpVideo, {kOutAudio}, false, false},
        {kOutDrgb, {kOutLoop}, false, true},        {kOutLoop, {kOutDrgb}, false, true},
        {kOutIpVideo, {kOutIpVideo4K}, false, true}, {kOutIpVideo4K, {kOutIpVideo}, false, false},
        {kOutDrgb, {kOutMix}, false, true},         {kOutDrgb, {kOutIpVideo}, false, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KindFits(c.kind, c.set, c.audio), c.fits) << c.kind;

    // A LOOP row takes a matrix's DRGB outputs; two outputs of one text appear once,
    // with the first code.
    auto m = std::make_shared<MATRIX_RESOURCE>();
    m->type = RT_MATRIX;
    m->oid = L"M1";
    m->outport = {Out(1, {kOutDrgb}), Out(2, {kOutIpVideo}), Out(3, {kOutDrgb}, L"A"), Out(4, {kOutDrgb})};
    m->outport.push_back(Out(1, {kOutDrgb}));
    m->outport.back().logicno = 1; // the same text again
    ChannelLabels labels;
    ListUpstreamOutputs(*m, {kOutLoop}, L"", labels);
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels.at(L"01"), 1);
    EXPECT_EQ(labels.at(L"03(A)"), 3);
    EXPECT_EQ(labels.at(L"04"), 4);
    EXPECT_TRUE(CanFeed(*m, {kOutLoop}, L""));
    EXPECT_FALSE(CanFeed(*m, {kOutAudio}, L""));

    std::list<std::shared_ptr<TVK_RESOURCE>> feeders{Signal(L"S1", kOutDrgb), Signal(L"S2", kOutIpVideo), m};
    FilterFeeders({kOutDrgb}, L"", feeders);
    ASSERT_EQ(feeders.size(), 2u);
    EXPECT_EQ(feeders.front()->oid, L"S1");
    EXPECT_EQ(feeders.back()->oid, L"M1");
}

// ---- Rows and changed devices ------------------------------------------------------------

TEST(SPathRows, RowsKeepTheirSavedState)
{
    CChannelModel model;
    CHANNEL_DATA *a = model.AddRow(L"P1", 1, 1, false);
    EXPECT_EQ(model.AddRow(L"P1", 1, 2, false), a);
    EXPECT_EQ(a->outputCount, 2);
    a->Baseline();
    // Deleting a channel's only row keeps it.
    EXPECT_FALSE(model.RemoveRow(L"P1", 1, a));
    CHANNEL_DATA *b = model.AddRow(L"P1", 1, 1, true);
    EXPECT_NE(a, b);
    b->Baseline();
    EXPECT_FALSE(model.AnyChange());
    a->connDevice = L"S1";
    EXPECT_TRUE(model.DeviceChanged(L"P1"));
    a->connDevice.clear(); // undone
    EXPECT_FALSE(model.DeviceChanged(L"P1"));
    EXPECT_TRUE(model.RemoveRow(L"P1", 1, b));
    EXPECT_EQ(model.Rows(L"P1", 1).size(), 1u);
    model.MarkChanged(L"P2");
    EXPECT_TRUE(model.AnyChange());
    model.Baseline(L"P2");
    EXPECT_FALSE(model.AnyChange());
    EXPECT_TRUE(model.RegisterFiber(L"P1", 0x0301, In(5, {kOutEp})));
    EXPECT_FALSE(model.RegisterFiber(L"P1", 0x0301, In(6, {kOutEp})));
    EXPECT_EQ(model.FiberMembers(L"P1", 0x0301).size(), 2u);
}

TEST(SPathRows, SamePortsIgnoresOrder)
{
    const std::vector<SPATH_INPUT_DYNAMIC> stored{
        In(1, {kOutDrgb}, L"", {{L"S1", RT_SIGNAL, -1}, {L"M1", RT_MATRIX, 3}}), In(2, {kOutDrgb})};
    struct Case {
        const char *what;
        std::vector<SPATH_INPUT_DYNAMIC> copy;
        bool same;
    } cases[] = {
        {"unchanged", stored, true},
        {"ports reordered", {stored[1], stored[0]}, true},
        {"connections reordered",
         {In(1, {kOutDrgb}, L"", {{L"M1", RT_MATRIX, 3}, {L"S1", RT_SIGNAL, -1}}), In(2, {kOutDrgb})}, true},
        {"another channel",
         {In(1, {kOutDrgb}, L"", {{L"S1", RT_SIGNAL, -1}, {L"M1", RT_MATRIX, 4}}), In(2, {kOutDrgb})}, false},
        {"one connection more", {stored[0], In(2, {kOutDrgb}, L"", {{L"S2", RT_SIGNAL, -1}})}, false},
        {"one port less", {stored[0]}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SamePorts(stored, c.copy), c.same) << c.what;
    // Two connections whose id, type and channel run together into one text
    // ("A" 12 3 and "A1" 2 3) are still told apart and matched.
    const std::vector<SPATH_INPUT_DYNAMIC> joined{In(1, {kOutDrgb}, L"", {{L"A", 12, 3}, {L"A1", 2, 3}})};
    EXPECT_TRUE(SamePorts(joined, {In(1, {kOutDrgb}, L"", {{L"A1", 2, 3}, {L"A", 12, 3}})}));
    EXPECT_FALSE(SamePorts(joined, {In(1, {kOutDrgb}, L"", {{L"A1", 2, 3}, {L"A", 12, 4}})}));
}

// ---- Automatic configuration --------------------------------------------------------------

struct AutoRows {
    explicit AutoRows(int n)
    {
        for (int i = 0; i < n; ++i) {
            records.push_back(std::make_unique<CHANNEL_DATA>(i + 1, 1));
            records.back()->formats = {kOutDrgb};
            rows.push_back(records.back().get());
        }
    }
    std::vector<std::unique_ptr<CHANNEL_DATA>> records;
    std::vector<CHANNEL_DATA *> rows;
    std::map<std::pair<int, int>, std::wstring> cells;
};

TEST(SPathRows, AutoConfigCountsChannelsOn)
{
    auto matrixOf = [](int channels) {
        auto m = std::make_shared<MATRIX_RESOURCE>();
        m->type = RT_MATRIX;
        m->oid = L"M1";
        for (int i = 1; i <= channels; ++i)
            m->outport.push_back(Out(i, {kOutDrgb}));
        return m;
    };
    struct Case {
        int channels;
        int row7, row2;
    } cases[] = {{8, 4, 5}, {4, 4, 9}};
    for (const auto &c : cases) {
        AutoRows t(8);
        auto m = matrixOf(c.channels);
        for (int r : {2, 5, 7}) {
            t.rows[r]->connType = RT_MATRIX;
            t.rows[r]->connDevice = L"M1";
            t.rows[r]->connChannel = 9;
        }
        // Row 3: another device; row 4 another type: passed over.
        t.rows[3]->connType = RT_MATRIX;
        t.rows[3]->connDevice = L"M2";
        t.rows[4]->connType = RT_SIGNAL;
        t.rows[5]->connChannel = 3;
        AutoConfigSource src;
        src.findDevice = [&](int, const std::wstring &id) { return id == L"M1" ? m : nullptr; };
        src.setCell = [&](int r, int col, const std::wstring &text) { t.cells[{r, col}] = text; };
        AutoConfig(t.rows, 5, 4, {2, 3, 4, 5, 7}, L"", src);
        EXPECT_EQ(t.rows[7]->connChannel, c.row7) << c.channels;
        EXPECT_EQ(t.rows[2]->connChannel, c.row2) << c.channels;
        EXPECT_EQ(t.rows[3]->connChannel, -1);
        EXPECT_EQ(t.rows[4]->connChannel, -1);
        EXPECT_EQ(t.cells[(std::pair{7, 4})], L"04");
    }
}

TEST(SPathRows, AutoConfigSignalsTypesAndSingleRows)
{
    std::list<std::shared_ptr<TVK_RESOURCE>> group, all;
    for (int i = 1; i <= 6; ++i)
        group.push_back(Signal(L"G" + std::to_wstring(i), i == 3 ? kOutIpVideo : kOutDrgb));
    all = group;
    for (int i = 1; i <= 3; ++i)
        all.push_back(Signal(L"X" + std::to_wstring(i), kOutDrgb));
    auto find = [&](int, const std::wstring &id) -> std::shared_ptr<TVK_RESOURCE> {
        for (auto &s : all)
            if (s->oid == id)
                return s;
        return nullptr;
    };
    struct Case {
        std::wstring group, chosen;
        std::vector<std::wstring> others;
    } cases[] = {
        // The IP video signal G3 does not fit the rows and is skipped.
        {L"G", L"G1", {L"G2", L"G4", L"G5", L"G6"}},
        {L"", L"G5", {L"G6", L"X1", L"X2", L"X3"}},
        // Candidates run out: the last rows keep theirs.
        {L"G", L"G5", {L"G6", L"", L"", L""}},
    };
    for (const auto &c : cases) {
        AutoRows t(5);
        for (auto *r : t.rows)
            r->connType = RT_SIGNAL;
        t.rows[0]->connDevice = c.chosen;
        AutoConfigSource src;
        src.findDevice = find;
        src.enumResources = [&](const std::wstring &g, int) { return g.empty() ? all : group; };
        AutoConfig(t.rows, 0, 3, {0, 1, 2, 3, 4}, c.group, src);
        for (int i = 1; i < 5; ++i)
            EXPECT_EQ(t.rows[i]->connDevice, c.others[i - 1]) << c.chosen.size() << " row " << i;
    }

    // A connect-type change clears the others, whatever their type.
    AutoRows t(3);
    t.rows[1]->connType = RT_MATRIX;
    t.rows[1]->connDevice = L"M1";
    t.rows[1]->connChannel = 2;
    t.rows[0]->connType = RT_SIGNAL;
    AutoConfigSource src;
    src.typeName = [](int) { return std::wstring(L"signal"); };
    src.setCell = [&](int r, int col, const std::wstring &text) { t.cells[{r, col}] = text; };
    AutoConfig(t.rows, 0, 2, {0, 1, 2}, L"", src);
    for (int i : {1, 2}) {
        EXPECT_EQ(t.rows[i]->connType, RT_SIGNAL);
        EXPECT_EQ(t.rows[i]->connDevice, L"");
        EXPECT_EQ(t.rows[i]->connChannel, -1);
        EXPECT_EQ(t.cells[(std::pair{i, 2})], L"signal");
    }
    // One selected row changes nothing else.
    t.rows[0]->connType = RT_MATRIX;
    AutoConfig(t.rows, 0, 2, {0}, L"", src);
    EXPECT_EQ(t.rows[1]->connType, RT_SIGNAL);
}

// ---- KVM port descriptions --------------------------------------------------------------------

TEST(SPathMgrKvm, DescriptionsTable)
{
    struct Case {
        const wchar_t *reported, *desc, *kvmId;
        std::uint32_t number;
        const wchar_t *box, *name, *defaultName;
    } cases[] = {
        {L"Desk_2_5_77", L"77", L"P1@77", 77, L"RT_KVMBOX.SENDBOX.77", L"Desk", L"10.0.0.5(2:5)-DevId:77"},
        {L"_2_5_77", L"_2_5_77", L"P1@_2_5_77", 0, L"RT_KVMBOX.SENDBOX._2_5_77", L"", L"10.0.0.5(:)-DevId:"},
        {L"A_2_5_77_x_y", L"77-x-y", L"P1@77-x-y", 77, L"RT_KVMBOX.SENDBOX.77-x-y", L"A",
         L"10.0.0.5(2:5)-DevId:77"},
        {L"A__2_5_77", L"77", L"P1@77", 77, L"RT_KVMBOX.SENDBOX.77", L"A", L"10.0.0.5(2:5)-DevId:77"},
        {L"", L"", L"P1@", 0, L"RT_KVMBOX.SENDBOX.", L"", L"10.0.0.5(:)-DevId:"},
    };
    for (const auto &c : cases) {
        const KvmPortInfo k = DescribeKvmPort(L"P1", L"ORV 600T://10.0.0.5:5000/SysId=1", c.reported);
        EXPECT_EQ(k.desc, c.desc) << c.reported;
        EXPECT_EQ(k.kvmId, c.kvmId) << c.reported;
        EXPECT_EQ(k.number, c.number) << c.reported;
        EXPECT_EQ(k.boxId, c.box) << c.reported;
        EXPECT_EQ(k.name, c.name) << c.reported;
        EXPECT_EQ(k.defaultName, c.defaultName) << c.reported;
        EXPECT_EQ(k.defaultBoxName, std::wstring(L"kvm_") + c.kvmId);
    }
}

// ---- The working store on the fake master ------------------------------------------------------

TEST_F(SPathMgrTest, CopiesAreMadeOnceAndSavedOnlyWhenAsked)
{
    auto p = Proc(L"P1", L"ORV 600T");
    p->inport = {In(5, {kOutDrgb}, L"", {{L"S5", RT_SIGNAL, -1}})};
    AddLocal(RT_PROCESSOR, p);
    CSPathMgr mgr;
    auto *copy = dynamic_cast<PROCESSOR_RESOURCE *>(mgr.GetResource(RT_PROCESSOR, L"P1"));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, p.get());
    EXPECT_EQ(mgr.GetResource(RT_PROCESSOR, L"P1"), copy);
    EXPECT_EQ(mgr.GetResource(RT_PROCESSOR, L"nobody"), nullptr);
    copy->inport.front().headwater.clear();
    EXPECT_EQ(p->inport.front().headwater.size(), 1u); // the cache's record is not touched

    // Ids never looked up: nothing sent, and a success.
    const auto before = master->Requests().size();
    EXPECT_TRUE(mgr.SaveResources(RT_PROCESSOR, {L"P9"}).ok);
    EXPECT_EQ(master->Requests().size(), before);

    EXPECT_TRUE(mgr.SaveResources(RT_PROCESSOR, {L"P1", L"P9"}).ok);
    auto sent = RequestsOf(0x2007);
    ASSERT_EQ(sent.size(), 1u);
    auto records = RequestResources(sent.back().body);
    ASSERT_EQ(records.size(), 1u);
    auto stored = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(records.front());
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->inport.size(), 1u);
    EXPECT_TRUE(stored->inport.front().headwater.empty());

    // Refused: the master's code and the copy as edited.
    refuseModify = true;
    const Outcome refused = mgr.SaveResources(RT_PROCESSOR, {L"P1"});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(static_cast<std::uint32_t>(refused.code), 0x25u);
    EXPECT_TRUE(copy->inport.front().headwater.empty());
}

TEST_F(SPathMgrTest, EnumResourcesLeavesLinkedSystemsOut)
{
    auto p1 = Proc(L"P1", L"ORV 600T");
    p1->outport = {Out(1, {kOutDrgb})};
    AddLocal(RT_PROCESSOR, p1);
    AddLocal(RT_PROCESSOR, Proc(L"INTERTVK.P2", L"ORV 600T"));
    AddLocal(RT_PROCESSOR, Proc(L"P3", L"ORV 600T"));
    CSPathMgr mgr;
    std::list<std::shared_ptr<TVK_RESOURCE>> list;
    mgr.EnumResources(RT_PROCESSOR, list);
    std::vector<std::wstring> ids;
    for (const auto &r : list)
        ids.push_back(r->oid);
    EXPECT_EQ(ids, (std::vector<std::wstring>{L"P1", L"P3"}));
}

TEST_F(SPathMgrTest, RefreshRebuildsPortsAndKvmResources)
{
    auto p = Proc(L"P1", L"ORV 600T");
    p->inport = {In(1, {kOutDrgb}, L"", {{L"S1", RT_SIGNAL, -1}}),
                 In(9, {kOutKvm}, L"", {{L"P1@66", RT_SIGNAL, -1}})};
    p->outport = {Out(3, {kOutKvm}, L"55")};
    AddLocal(RT_PROCESSOR, p);
    // The bare numbers of old KVM ports: "66" is this processor's, "55" another's.
    AddLocal(RT_SIGNAL, Signal(L"66", kOutKvm, L"P1"));
    auto foreign = std::make_shared<MDEVICE_RESOURCE>();
    foreign->type = RT_MDEVICE;
    foreign->oid = L"55";
    foreign->extra[L"ownProcResID"] = L"P2";
    AddLocal(RT_MDEVICE, foreign);
    SetReport({In(1, {kOutDrgb}), In(2, {kOutKvm}, L"Desk_2_5_77"), In(4, {kOutKvm4K}, L"Side_1_1_78_x")},
              {Out(1, {kOutDrgb}), Out(2, {kOutKvm}, L"Wall_3_1_88")});

    CSPathMgr mgr;
    Outcome kvm;
    ASSERT_TRUE(mgr.ReloadProcessorPorts(L"P1", &kvm));
    EXPECT_TRUE(kvm.ok);
    auto *copy = dynamic_cast<PROCESSOR_RESOURCE *>(mgr.GetResource(RT_PROCESSOR, L"P1"));
    ASSERT_EQ(copy->inport.size(), 3u);
    EXPECT_EQ(copy->softversion, L"sv2");
    EXPECT_EQ(copy->commversion, L"cv2");
    EXPECT_EQ(copy->collect, std::list<std::wstring>{L"10.0.0.9"});
    // A plain input keeps its connection; KVM inputs are fed by their signal.
    ASSERT_EQ(copy->inport[0].headwater.size(), 1u);
    EXPECT_EQ(copy->inport[0].headwater.front().oid, L"S1");
    EXPECT_EQ(copy->inport[1].desc, L""); // not 4K
    ASSERT_EQ(copy->inport[1].headwater.size(), 1u);
    EXPECT_EQ(copy->inport[1].headwater.front().oid, L"P1@77");
    EXPECT_EQ(copy->inport[1].headwater.front().channel, -1);
    EXPECT_EQ(copy->inport[2].desc, L"78-x"); // 4K keeps it
    EXPECT_EQ(copy->outport[1].desc, L"88");

    // The stale signal, its box by the box's own id, and the bare number of this
    // processor; the other processor's "55" stays.
    EXPECT_EQ(Removed(RT_SIGNAL), (std::set<std::wstring>{L"P1@66", L"66"}));
    EXPECT_EQ(Removed(RT_KVMBOX), (std::set<std::wstring>{L"RT_KVMBOX.SENDBOX.66"}));
    EXPECT_EQ(Removed(RT_MDEVICE), (std::set<std::wstring>{L"P1@55"}));

    auto sigs = Updated(RT_SIGNAL);
    ASSERT_EQ(sigs.size(), 2u);
    auto s = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(sigs.front());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->oid, L"P1@77");
    EXPECT_EQ(s->name, L"Desk");
    EXPECT_EQ(s->kvmID, 77u);
    EXPECT_EQ(s->output, kOutKvm);
    EXPECT_EQ(s->extra[L"ownProcResID"], L"P1");
    EXPECT_EQ(s->extra[L"InputSlotID"], L"2");
    EXPECT_EQ(std::dynamic_pointer_cast<SIGNAL_RESOURCE>(sigs.back())->output, kOutKvm4K);
    EXPECT_EQ(sigs.back()->name, L"Side");
    auto boxes = Updated(RT_KVMBOX);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes.front()->oid, L"RT_KVMBOX.SENDBOX.77");
    EXPECT_EQ(boxes.front()->name, L"Desk");
    // The KVM display devices go with the refresh, not at the next save.
    auto devices = Updated(RT_MDEVICE);
    ASSERT_EQ(devices.size(), 1u);
    auto d = std::dynamic_pointer_cast<MDEVICE_RESOURCE>(devices.front());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->oid, L"P1@88");
    EXPECT_EQ(d->name, L"Wall");
    EXPECT_EQ(d->model, L"LCD");
    ASSERT_EQ(d->inport.size(), 1u);
    ASSERT_EQ(d->inport.front().headwater.size(), 1u);
    EXPECT_EQ(d->inport.front().headwater.front().oid, L"P1");
    EXPECT_EQ(d->inport.front().headwater.front().channel, 2);

    // A second refresh of the unchanged processor rebuilds the same ports: none of
    // its KVM ids is stale now.
    const auto removals = RequestsOf(0x2008).size();
    ASSERT_TRUE(mgr.ReloadProcessorPorts(L"P1", &kvm));
    EXPECT_EQ(RequestsOf(0x2008).size(), removals);
}

TEST_F(SPathMgrTest, NoReportChangesNothingAndRefusedKvmUpdatesAreReported)
{
    auto p = Proc(L"P1", L"ORV 600T");
    p->inport = {In(1, {kOutDrgb}, L"", {{L"S1", RT_SIGNAL, -1}})};
    AddLocal(RT_PROCESSOR, p);
    CSPathMgr mgr;
    SetReport({In(7, {kOutDrgb})}, {}, 3); // the processor's status is not 0
    EXPECT_FALSE(mgr.ReloadProcessorPorts(L"P1"));
    auto *copy = dynamic_cast<PROCESSOR_RESOURCE *>(mgr.GetResource(RT_PROCESSOR, L"P1"));
    ASSERT_EQ(copy->inport.size(), 1u);
    EXPECT_EQ(copy->inport[0].logicno, 1u);
    EXPECT_FALSE(mgr.ReloadProcessorPorts(L"nobody"));

    SetReport({In(1, {kOutDrgb}), In(2, {kOutKvm}, L"Desk_2_5_77")}, {});
    refuseUpdates = true;
    Outcome kvm;
    EXPECT_TRUE(mgr.ReloadProcessorPorts(L"P1", &kvm));
    EXPECT_FALSE(kvm.ok);
    EXPECT_EQ(static_cast<std::uint32_t>(kvm.code), 0x25u);
    EXPECT_EQ(copy->inport.size(), 2u); // the rows still show the processor's report
}

} // namespace

// ---- The sheet on the fake master ----------------------------------------------------------------

namespace {

TEST_F(SPathSheetTest, ProcessorPageShowsStoredInputsAndApplySendsOnlyChangedProcessors)
{
    auto demo = Demo();
    AddLocal(RT_PROCESSOR, demo);
    auto other = Proc(L"P10", L"ORV 600T");
    other->name = L"Proc 10";
    other->outport = {Out(1, {kOutDrgb})};
    other->inport = {In(1, {kOutDrgb})};
    AddLocal(RT_PROCESSOR, other);
    auto barvo = Proc(L"P2", MORAVIK_BARVO_MODEL);
    barvo->name = L"Proc 2";
    AddLocal(RT_PROCESSOR, barvo);
    auto s5 = Signal(L"S5", kOutDrgb);
    s5->name = L"Demo input 5";
    auto s6 = Signal(L"S6", kOutDrgb);
    s6->name = L"Demo signal";
    AddLocal(RT_SIGNAL, s5);
    AddLocal(RT_SIGNAL, s6);

    auto &s = Open();
    auto *page = s.ProcessorPage();
    EXPECT_EQ(s.SelectedPage(), page);
    ASSERT_EQ(page->DeviceList()->count(), 2); // the barvo one is left out
    EXPECT_EQ(page->DeviceList()->item(0)->text(), QStringLiteral("Demo ORV 600T"));
    EXPECT_EQ(page->DeviceList()->item(1)->text(), QStringLiteral("Proc 10"));
    auto *list = page->ChannelList();
    ASSERT_EQ(list->GetItemCount(), 1);
    EXPECT_EQ(list->GetItemText(0, 0), L"05");
    EXPECT_EQ(list->GetItemText(0, 1), L"DRGB");
    EXPECT_EQ(list->GetItemText(0, 3), L"Demo input 5");
    EXPECT_EQ(page->StatusText()->text().toStdWString(), L"ORV 600T " + wallmgr::Text(L"IDS_STR_VERSION") + L": 2.1");

    // Nothing changed: Apply sends nothing.
    s.OnApply();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(RequestsOf(0x2007).size(), 0u);

    // Input 5 takes the demo signal through the picker; Apply stores P1 alone.
    PickAnswers(page, {s6});
    SelectRows(page, {0});
    page->PickUpstream(0, CSPathPageBase::kColDevice);
    EXPECT_EQ(list->GetItemText(0, 3), L"Demo signal");
    page->DeviceList()->setCurrentRow(1); // leaving it writes it back
    page->DeviceList()->setCurrentRow(0);
    s.OnApply();
    ASSERT_TRUE(Idle());
    auto sent = RequestsOf(0x2007);
    ASSERT_EQ(sent.size(), 1u);
    auto records = RequestResources(sent.back().body);
    ASSERT_EQ(records.size(), 1u);
    auto stored = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(records.front());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->oid, L"P1");
    ASSERT_EQ(stored->inport.size(), 1u);
    ASSERT_EQ(stored->inport[0].headwater.size(), 1u);
    EXPECT_EQ(stored->inport[0].headwater.front().oid, L"S6");
    EXPECT_EQ(stored->inport[0].headwater.front().type, RT_SIGNAL);
    EXPECT_FALSE(page->Modified());
    // Saved: a second Apply has nothing to send.
    s.OnApply();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(RequestsOf(0x2007).size(), 1u);
}

TEST_F(SPathSheetTest, OneSignalForFiveRowsCountsTheGroupOn)
{
    auto p = Demo();
    p->inport.clear();
    for (std::uint32_t i = 1; i <= 5; ++i)
        p->inport.push_back(In(i, {kOutDrgb}, L"", {{L"", RT_SIGNAL, -1}}));
    AddLocal(RT_PROCESSOR, p);
    for (int i = 1; i <= 6; ++i)
        AddLocal(RT_SIGNAL, Signal(L"G" + std::to_wstring(i), kOutDrgb));
    auto &s = Open();
    auto *page = s.ProcessorPage();
    auto *list = page->ChannelList();
    ASSERT_EQ(list->GetItemCount(), 5);
    for (int r = 0; r < 5; ++r)
        page->RowRecord(r)->connType = RT_SIGNAL;
    std::shared_ptr<TVK_RESOURCE> g1 = s.Catalog().Find(RT_SIGNAL, L"G1");
    ASSERT_TRUE(g1);
    PickAnswers(page, {g1});
    SelectRows(page, {0, 1, 2, 3, 4});
    page->PickUpstream(0, CSPathPageBase::kColDevice);
    for (int r = 0; r < 5; ++r) {
        EXPECT_EQ(page->RowRecord(r)->connDevice, L"G" + std::to_wstring(r + 1)) << r;
        EXPECT_EQ(list->GetItemText(r, 3), L"G" + std::to_wstring(r + 1)) << r;
    }
    EXPECT_TRUE(page->Modified());
}

TEST_F(SPathSheetTest, ReadOnlySheetShowsNoSaveButtonsAndRefusesEdits)
{
    AddLocal(RT_PROCESSOR, Demo());
    AddLocal(RT_SIGNAL, Signal(L"S6", kOutDrgb));
    auto &s = Open(true);
    EXPECT_FALSE(s.OkButton()->isVisible());
    EXPECT_FALSE(s.ApplyButton()->isVisible());
    auto *page = s.ProcessorPage();
    EXPECT_TRUE(page->ChannelList()->IsReadOnly());
    EXPECT_FALSE(page->RefreshButton()->isEnabled());
    EXPECT_TRUE(s.MatrixPage()->ChannelList()->IsReadOnly());
    PickAnswers(page, {s.Catalog().Find(RT_SIGNAL, L"S6")});
    page->PickUpstream(0, CSPathPageBase::kColDevice);
    EXPECT_EQ(page->RowRecord(0)->connDevice, L"S5");
    s.OnApply();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(RequestsOf(0x2007).size(), 0u);
}

// Under the inputs each page says how an input is tied to what feeds it;
// read-only, it says so instead.
TEST_F(SPathSheetTest, EachPageSaysHowAnInputIsTiedOrThatItIsReadOnly)
{
    AddLocal(RT_PROCESSOR, Demo());
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly);
        auto &s = Open(readOnly);
        for (CSPathPageBase *page : {static_cast<CSPathPageBase *>(s.ProcessorPage()),
                                     static_cast<CSPathPageBase *>(s.MatrixPage())}) {
            ASSERT_NE(page->HintLabel(), nullptr);
            const QString hint = page->HintLabel()->text();
            EXPECT_EQ(hint.contains(QStringLiteral("Read-only")), readOnly) << hint.toStdString();
            EXPECT_EQ(hint.contains(QStringLiteral("double-click")), !readOnly) << hint.toStdString();
            if (page->isVisible()) {
                EXPECT_GE(page->HintLabel()->geometry().top(), page->ChannelList()->geometry().bottom())
                    << "under the inputs";
            }
        }
        s.close();
    }
}

TEST_F(SPathSheetTest, OkStoresBothPagesAndARefusalKeepsTheSheetAndRows)
{
    AddLocal(RT_PROCESSOR, Demo());
    auto m = std::make_shared<MATRIX_RESOURCE>();
    m->type = RT_MATRIX;
    m->oid = L"M1";
    m->name = L"Matrix 1";
    for (std::uint32_t i = 1; i <= 4; ++i)
        m->inport.push_back(In(i, {kOutDrgb}));
    m->outport = {Out(1, {kOutDrgb})};
    AddLocal(RT_MATRIX, m);
    auto s6 = Signal(L"S6", kOutDrgb);
    AddLocal(RT_SIGNAL, s6);
    auto &s = Open();
    auto *mp = s.MatrixPage();
    ASSERT_EQ(mp->ChannelList()->GetItemCount(), 4);
    WireSignal(mp, 0, L"S6");
    auto *pp = s.ProcessorPage();
    PickAnswers(pp, {s.Catalog().Find(RT_SIGNAL, L"S6")});
    SelectRows(pp, {0});
    pp->PickUpstream(0, CSPathPageBase::kColDevice);

    // Refused: the failure window, the sheet open, the rows as edited.
    refuseModify = true;
    s.OnOK();
    ASSERT_TRUE(Idle());
    EXPECT_FALSE(results.empty());
    EXPECT_TRUE(s.isVisible());
    EXPECT_EQ(pp->RowRecord(0)->connDevice, L"S6");
    EXPECT_EQ(mp->RowRecord(0)->connDevice, L"S6");

    refuseModify = false;
    const auto before = RequestsOf(0x2007).size();
    s.OnOK();
    ASSERT_TRUE(Idle());
    auto sent = RequestsOf(0x2007);
    ASSERT_EQ(sent.size(), before + 2);
    std::set<int> types;
    for (std::size_t i = before; i < sent.size(); ++i)
        for (const auto &r : RequestResources(sent[i].body))
            types.insert(r->type);
    EXPECT_EQ(types, (std::set<int>{RT_PROCESSOR, RT_MATRIX}));
    EXPECT_FALSE(s.isVisible());
}

// Under a real window manager, the signal-path sheet modal over the main
// window, as its export runs it: the result window of a save the master
// refuses is mapped above the sheet, where the administrator sees it, not
// below the main window. Skipped without openbox or an X display (the
// program's _wm ctest entry has both).
TEST_F(SPathSheetTest, UnderAWindowManagerARefusedSavesResultWindowIsAboveTheSheet)
{
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    {
        std::lock_guard<std::mutex> g(lock);
        refusedWith = fake::MasterStatus(0x1020); // no right, in the master's words
    }
    AddLocal(RT_PROCESSOR, Demo());
    AddLocal(RT_SIGNAL, Signal(L"S6", kOutDrgb));
    QWidget mainWindow;
    ASSERT_NO_FATAL_FAILURE(uitest::ShowMainWindow(mainWindow));
    sheet = std::make_unique<CSPathConfigSheet>(false); // its own result window
    sheet->setWindowModality(Qt::ApplicationModal);     // as exec() runs it
    sheet->show();
    ASSERT_TRUE(SpinUntil([&] { return !sheet->Loading() && !sheet->Busy(); }));
    auto *pp = sheet->ProcessorPage();
    PickAnswers(pp, {sheet->Catalog().Find(RT_SIGNAL, L"S6")});
    SelectRows(pp, {0});
    pp->PickUpstream(0, CSPathPageBase::kColDevice);
    uitest::ExpectResultWindowAbove<CErrorDlg>(
        sheet.get(), &mainWindow,
        [&] {
            {
                std::lock_guard<std::mutex> g(lock);
                refuseModify = true;
            }
            sheet->OnOK();
        },
        QStringLiteral("signal_path_sheet_refused_save.png"));
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(sheet->isVisible()) << "a refusal keeps the sheet open";
}

TEST_F(SPathSheetTest, RefreshBringsTheProcessorsInputsAndKeepsConnections)
{
    AddLocal(RT_PROCESSOR, Demo());
    AddLocal(RT_SIGNAL, Signal(L"S5", kOutDrgb));
    SetReport({In(1, {kOutDrgb}), In(5, {kOutDrgb})}, {Out(1, {kOutDrgb})});
    auto &s = Open();
    auto *page = s.ProcessorPage();
    ASSERT_EQ(page->ChannelList()->GetItemCount(), 1);
    page->OnRefresh();
    ASSERT_TRUE(Idle());
    auto *list = page->ChannelList();
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(0, 0), L"01");
    EXPECT_EQ(page->RowRecord(0)->connDevice, L"");
    EXPECT_EQ(page->RowRecord(1)->connDevice, L"S5");
    EXPECT_TRUE(page->Modified());
}

} // namespace

namespace {

QPoint CellCenter(CSUIListCtrl *list, int row, int col)
{
    QRect r;
    list->GetSubItemRect(row, col, ui::LVIR_BOUNDS, &r);
    return r.center();
}

TEST_F(SPathSheetTest, InPlaceCombosSetTypeAndChannelOverTheSelectedRows)
{
    auto p = Demo();
    p->inport.clear();
    for (std::uint32_t i = 1; i <= 3; ++i)
        p->inport.push_back(In(i, {kOutDrgb}));
    AddLocal(RT_PROCESSOR, p);
    auto m = std::make_shared<MATRIX_RESOURCE>();
    m->type = RT_MATRIX;
    m->oid = L"M1";
    m->name = L"Matrix 1";
    m->outport = {Out(1, {kOutDrgb}), Out(2, {kOutDrgb}), Out(3, {kOutDrgb}), Out(4, {kOutIpVideo})};
    AddLocal(RT_MATRIX, m);
    auto &s = Open();
    s.activateWindow();
    auto *page = s.ProcessorPage();
    auto *list = page->ChannelList();
    ASSERT_EQ(list->GetItemCount(), 3);
    // Rows picked as a user does: a click, then Ctrl + clicks on the channel column.
    auto clickSelect = [&] {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCenter(list, 0, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, CellCenter(list, 1, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, CellCenter(list, 2, 0));
    };
    clickSelect();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCenter(list, 0, 2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCenter(list, 0, 2));
    CSUIInplaceItem *editor = list->CurrentEditor();
    ASSERT_NE(editor, nullptr);
    auto *combo = qobject_cast<QComboBox *>(editor->GetInplaceWnd());
    ASSERT_NE(combo, nullptr);
    // please-select, processor, matrix, signal
    ASSERT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->itemData(2).toInt(), RT_MATRIX);
    combo->setCurrentIndex(2);
    list->EndEditItem(true, true);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(page->RowRecord(r)->connType, RT_MATRIX) << r;
        EXPECT_EQ(list->GetItemText(r, 2), DeviceType2LocalStr(RT_MATRIX)) << r;
    }
    // The matrix for all three through the picker, then channel 1 in place: the
    // others count on over the outputs that fit (the IP video one does not).
    PickAnswers(page, {s.Catalog().Find(RT_MATRIX, L"M1")});
    page->PickUpstream(0, CSPathPageBase::kColDevice);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(page->RowRecord(r)->connDevice, L"M1") << r;
    clickSelect();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCenter(list, 0, 4));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCenter(list, 0, 4));
    editor = list->CurrentEditor();
    ASSERT_NE(editor, nullptr);
    combo = qobject_cast<QComboBox *>(editor->GetInplaceWnd());
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 3);
    combo->setCurrentIndex(0);
    list->EndEditItem(true, true);
    EXPECT_EQ(page->RowRecord(0)->connChannel, 1);
    EXPECT_EQ(page->RowRecord(1)->connChannel, 2);
    EXPECT_EQ(page->RowRecord(2)->connChannel, 3);
    EXPECT_EQ(list->GetItemText(2, 4), L"03");
    EXPECT_TRUE(page->Modified());
}

TEST_F(SPathSheetTest, KvmRowsAndQuarterPicInputs)
{
    auto p = Demo();
    p->inport = {In(1, {kOutKvm}, L"", {{L"P1@77", RT_SIGNAL, -1}}), In(2, {22}, L"", {{L"S9", RT_SIGNAL, -1}})};
    AddLocal(RT_PROCESSOR, p);
    auto q = Proc(L"P3", L"ORV 600T");
    q->name = L"Quarter";
    q->outport = {Out(1, {kOutDrgb})};
    q->inport = {In(4, {22}, L"", {{L"S9", RT_SIGNAL, -1}})};
    AddLocal(RT_PROCESSOR, q);
    AddLocal(RT_SIGNAL, Signal(L"S6", kOutKvm));
    auto &s = Open();
    auto *page = s.ProcessorPage();
    auto *list = page->ChannelList();
    // The KVM row is closed to editing and its double click does nothing; the
    // Quarter-Pic input is not shown.
    ASSERT_EQ(list->GetItemCount(), 1);
    EXPECT_NE(list->IsEnableEditRow(0), 0);
    PickAnswers(page, {s.Catalog().Find(RT_SIGNAL, L"S6")});
    page->PickUpstream(0, CSPathPageBase::kColDevice);
    EXPECT_EQ(page->RowRecord(0)->connDevice, L"P1@77");
    // Only Quarter-Pic inputs: no rows, and they are written back unchanged.
    page->DeviceList()->setCurrentRow(1);
    EXPECT_EQ(list->GetItemCount(), 0);
    page->DeviceList()->setCurrentRow(0);
    auto copy = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(s.Catalog().Find(RT_PROCESSOR, L"P3"));
    ASSERT_EQ(copy->inport.size(), 1u);
    EXPECT_EQ(copy->inport[0].logicno, 4u);
    EXPECT_EQ(copy->inport[0].headwater.front().oid, L"S9");
    s.OnApply();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(RequestsOf(0x2007).size(), 0u); // nothing changed
}

} // namespace

namespace {

TEST_F(SPathSheetTest, NoxaSVideoTakesTheNextCompositeInput)
{
    auto p = Demo();
    p->ctrlstring = L"noxa3://10.0.0.5:5000/SysId=1";
    p->inport = {In(1, {2, kOutMix}), In(2, {1, kOutMix}, L"", {{L"V1", RT_SIGNAL, -1}}), In(3, {kOutDrgb})};
    AddLocal(RT_PROCESSOR, p);
    AddLocal(RT_SIGNAL, Signal(L"SV", 2));
    AddLocal(RT_SIGNAL, Signal(L"V1", 1));
    auto &s = Open();
    auto *page = s.ProcessorPage();
    ASSERT_EQ(page->ChannelList()->GetItemCount(), 3);
    WireSignal(page, 0, L"SV");
    EXPECT_EQ(page->RowRecord(0)->connDevice, L"SV");
    EXPECT_EQ(page->RowRecord(1)->connDevice, L"") << "the composite input after it is freed";
    EXPECT_EQ(page->RowRecord(1)->connType, 0);
}

TEST_F(SPathSheetTest, SecondCtrlDoubleClickShowsOutputCountsOnce)
{
    auto p = Demo();
    p->inport = {In(1, {kOutDrgb})};
    p->inport[0].outputCount = 3;
    AddLocal(RT_PROCESSOR, p);
    auto &s = Open();
    auto *page = s.ProcessorPage();
    auto *list = page->ChannelList();
    EXPECT_EQ(list->GetItemText(0, 0), L"01");
    QTest::mouseDClick(page, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
    EXPECT_EQ(list->GetItemText(0, 0), L"01");
    QTest::mouseDClick(page, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
    EXPECT_TRUE(page->ShowsOutputCounts());
    EXPECT_EQ(list->GetItemText(0, 0), L"01[3]");
    QTest::mouseDClick(page, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
    EXPECT_EQ(list->GetItemText(0, 0), L"01[3]");
}

} // namespace

namespace {

TEST_F(SPathSheetTest, LeavingAProcessorWithAudioOutputsStoresItAtOnce)
{
    auto p = Demo();
    p->outport = {Out(1, {kOutDrgb}), Out(2, {kOutAudio})};
    AddLocal(RT_PROCESSOR, p);
    auto other = Proc(L"P9", L"ORV 600T");
    other->name = L"Z other";
    other->outport = {Out(1, {kOutDrgb})};
    AddLocal(RT_PROCESSOR, other);
    AddLocal(RT_SIGNAL, Signal(L"S6", kOutDrgb));
    auto &s = Open();
    auto *page = s.ProcessorPage();
    PickAnswers(page, {s.Catalog().Find(RT_SIGNAL, L"S6")});
    SelectRows(page, {0});
    page->PickUpstream(0, CSPathPageBase::kColDevice);
    EXPECT_EQ(RequestsOf(0x2007).size(), 0u);
    page->DeviceList()->setCurrentRow(1);
    ASSERT_TRUE(Idle());
    ASSERT_EQ(RequestsOf(0x2007).size(), 1u);
    auto records = RequestResources(RequestsOf(0x2007).back().body);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front()->oid, L"P1");
}

} // namespace

namespace {

using namespace spath_test;

// The never-shown add and delete row buttons: enabled for a processor with a
// network input, by every sixteenth Shift or Ctrl right click otherwise; a
// network row gets a second row for its channel, a plain one none, and a
// delete drops a channel's second row but only clears its last one.
TEST_F(SPathSheetTest, HiddenRowButtonsAddAndDeleteRowsOfSplittableInputs)
{
    auto p = Demo();
    p->inport = {In(1, {kOutIpVideo}, L"", {{L"S5", RT_SIGNAL, -1}}), In(2, {kOutDrgb})};
    AddLocal(RT_PROCESSOR, p);
    auto plain = Proc(L"P2", L"ORV 600T");
    plain->name = L"Plain";
    plain->inport = {In(1, {kOutDrgb})};
    AddLocal(RT_PROCESSOR, plain);
    AddLocal(RT_SIGNAL, Signal(L"S5", kOutDrgb));
    auto &s = Open();
    auto *page = s.ProcessorPage();
    EXPECT_TRUE(page->AddRowsButton()->isHidden());
    EXPECT_TRUE(page->DeleteRowsButton()->isHidden());
    ASSERT_EQ(page->CurrentId(), L"P1");
    EXPECT_TRUE(page->AddRowsButton()->isEnabled());
    auto *list = page->ChannelList();
    ASSERT_EQ(list->GetItemCount(), 2);

    SelectRows(page, {0, 1});
    page->OnAddRows();
    ASSERT_EQ(list->GetItemCount(), 3) << "only the network row is split";
    EXPECT_EQ(page->RowRecord(0)->channel, 1u);
    EXPECT_EQ(page->RowRecord(1)->channel, 1u);
    EXPECT_EQ(page->RowRecord(1)->connDevice, L"S5") << "the copied row moves down";
    EXPECT_EQ(page->RowRecord(0)->split, 0);
    EXPECT_EQ(page->RowRecord(2)->channel, 2u);
    // Delete the original: its channel keeps the new row.
    SelectRows(page, {1});
    page->OnDeleteRows();
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(page->RowRecord(0)->channel, 1u);
    // Delete the last row of the channel: kept, its connection cleared.
    page->RowRecord(0)->connType = RT_SIGNAL;
    page->RowRecord(0)->connDevice = L"S5";
    SelectRows(page, {0});
    page->OnDeleteRows();
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_TRUE(page->RowRecord(0)->connDevice.empty());
    EXPECT_EQ(list->GetItemText(0, CSPathPageBase::kColDevice), L"");

    // A processor without network inputs: disabled until the sixteenth
    // right click with Ctrl.
    page->SelectDevice(1);
    ASSERT_EQ(page->CurrentId(), L"P2");
    EXPECT_FALSE(page->AddRowsButton()->isEnabled());
    for (int i = 0; i < 15; ++i)
        QTest::mouseClick(page, Qt::RightButton, Qt::ControlModifier, QPoint(5, 5));
    QTest::mouseClick(page, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_FALSE(page->AddRowsButton()->isEnabled()) << "a plain right click does not count";
    QTest::mouseClick(page, Qt::RightButton, Qt::ShiftModifier, QPoint(5, 5));
    EXPECT_TRUE(page->AddRowsButton()->isEnabled());
    EXPECT_TRUE(page->DeleteRowsButton()->isEnabled());
}

} // namespace

namespace {

using namespace spath_test;

std::shared_ptr<MATRIX_RESOURCE> FiberMatrix(const std::wstring &id, const std::wstring &model)
{
    auto m = std::make_shared<MATRIX_RESOURCE>();
    m->type = RT_MATRIX;
    m->oid = id;
    m->name = id;
    m->model = model;
    return m;
}

// Fiber inputs: the encoded channel, the channel a row shows for its
// upstream, and the members' connections written back, one table.
TEST(SPathFiber, ChannelsAndWriteBackTable)
{
    int code = 0;
    EXPECT_TRUE(FiberChannel(In(10, {kOutEp}, L"Fiber,3,1"), code));
    EXPECT_EQ(code, 769);
    EXPECT_TRUE(FiberChannel(In(10, {kOutEp}, L"single,2,0"), code));
    EXPECT_EQ(code, 512);
    EXPECT_FALSE(FiberChannel(In(10, {kOutDrgb}, L"Fiber,3,1"), code)) << "not an EP input";
    EXPECT_FALSE(FiberChannel(In(10, {kOutEp}, L"3,1"), code)) << "not a fiber description";

    // A processor upstream: its EP output 4 ("Fiber,2,1") is code 513.
    auto up = Proc(L"UP", L"ORV 600T");
    up->outport = {Out(4, {kOutEp}, L"Fiber,2,1"), Out(5, {kOutEp}, L"Fiber,2,1"), Out(6, {kOutDrgb})};
    EXPECT_EQ(FiberRowChannel(up.get(), 4), 513);
    EXPECT_EQ(FiberRowChannel(up.get(), 6), 6);
    EXPECT_EQ(FiberRowChannel(nullptr, 6), 6);
    const auto noxa = FiberMatrix(L"M", MORAVIK_NOXA3300BILX_MODEL); // 8 fiber channels a card
    EXPECT_EQ(FiberRowChannel(noxa.get(), 12), 2);

    const std::vector<SPATH_INPUT_DYNAMIC> members{In(10, {kOutEp}, L"Fiber,3,1", {{L"OLD", RT_SIGNAL, 1}}),
                                                   In(11, {kOutEp}, L"Fiber,3,1")};
    auto channels = [](const std::vector<SPATH_INPUT_DYNAMIC> &ports) {
        std::vector<int> out;
        for (const auto &p : ports)
            out.push_back(p.headwater.empty() ? -100 : p.headwater.front().channel);
        return out;
    };
    const auto five = FiberMatrix(L"M5", MORAVIK_NOXA5000_MODEL);
    struct Case {
        const char *name;
        int type;
        std::wstring device;
        int channel;
        const TVK_RESOURCE *upstream;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"no channel: no connection", RT_MATRIX, L"M", -1, noxa.get(), {-100, -100}},
        {"upstream not found: kept", RT_MATRIX, L"GONE", 2, nullptr, {1, -100}},
        {"processor outputs of the code", RT_PROCESSOR, L"UP", 513, up.get(), {4, 5}},
        {"NOXA3300BILX card 2: no 0xFF00", RT_MATRIX, L"M", 2, noxa.get(), {9, 10}},
        {"NOXA5000: channel - 1, with 0xFF00", RT_MATRIX, L"M5", 2, five.get(), {0xFF02, 0xFF03}},
    };
    for (const Case &c : cases) {
        const auto out = WriteBackFiber(members, c.type, c.device, c.channel, c.upstream);
        ASSERT_EQ(out.size(), 2u) << c.name;
        EXPECT_EQ(out[0].logicno, 10u) << c.name;
        EXPECT_EQ(out[1].logicno, 11u) << c.name;
        EXPECT_EQ(channels(out), c.expected) << c.name;
        if (c.upstream && c.channel != -1) {
            EXPECT_EQ(out[0].headwater.front().oid, c.device) << c.name;
        }
    }
}

// On the page: two fiber inputs of one code show as one row under channel
// 769, still one after the processor is shown again, and are written back
// as their two ports with the matrix card's channels.
TEST_F(SPathSheetTest, FiberInputsShareOneRowAndAreWrittenBackAsTheirPorts)
{
    auto p = Demo();
    p->inport = {In(10, {kOutEp}, L"Fiber,3,1"), In(11, {kOutEp}, L"Fiber,3,1"), In(12, {kOutDrgb})};
    AddLocal(RT_PROCESSOR, p);
    auto other = Proc(L"P9", L"ORV 600T");
    other->name = L"Other";
    other->inport = {In(1, {kOutDrgb})};
    AddLocal(RT_PROCESSOR, other);
    auto matrix = FiberMatrix(L"M1", MORAVIK_NOXA3300BILX_MODEL);
    matrix->outport = {Out(9, {kOutEp}, L"Fiber")};
    AddLocal(RT_MATRIX, matrix);
    auto &s = Open();
    auto *page = s.ProcessorPage();
    ASSERT_EQ(page->CurrentId(), L"P1");
    auto *list = page->ChannelList();
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(page->RowRecord(0)->channel, 769u);
    // Shown again (another processor in between): still one fiber row.
    page->SelectDevice(1);
    page->SelectDevice(0);
    ASSERT_EQ(list->GetItemCount(), 2) << "the fiber registrations are built anew with the rows";
    CHANNEL_DATA *row = page->RowRecord(0);
    row->connType = RT_MATRIX;
    row->connDevice = L"M1";
    row->connChannel = 2;
    page->WriteBack();
    const auto *ports = page->Ports(L"P1");
    ASSERT_NE(ports, nullptr);
    std::map<std::uint32_t, int> wired;
    for (const auto &port : *ports)
        wired[port.logicno] = port.headwater.empty() ? -100 : port.headwater.front().channel;
    EXPECT_EQ(wired, (std::map<std::uint32_t, int>{{10, 9}, {11, 10}, {12, -100}}));
}

} // namespace

namespace spath_test {

// A row connected to a cube edits its device in place: the combo offers the
// please-select entry and the cubes that can feed the row; the choice sets
// the device, clears the channel and empties column 4.
TEST_F(SPathSheetTest, ACubeRowsDeviceIsChosenInPlace)
{
    auto p = Demo();
    p->inport = {In(1, {kOutDrgb}, L"", {{L"C1", RT_CUBE, 2}}), In(2, {kOutDrgb})};
    AddLocal(RT_PROCESSOR, p);
    auto cube = std::make_shared<TVK_RESOURCE>();
    cube->type = RT_CUBE;
    cube->oid = L"C1";
    cube->name = L"Cube 1";
    AddLocal(RT_CUBE, cube);
    auto &s = Open();
    s.activateWindow();
    auto *page = s.ProcessorPage();
    auto *list = page->ChannelList();
    ASSERT_EQ(list->GetItemCount(), 2);
    ASSERT_EQ(page->RowRecord(0)->connType, RT_CUBE);
    ASSERT_EQ(page->RowRecord(0)->connDevice, L"C1");
    // The other row's device cell opens no editor: its device comes from the picker.
    SelectRows(page, {1});
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCenter(list, 1, CSPathPageBase::kColDevice));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCenter(list, 1, CSPathPageBase::kColDevice));
    {
        CSUIInplaceItem *refused = list->CurrentEditor();
        EXPECT_TRUE(!refused || !refused->GetInplaceWnd() || !refused->GetInplaceWnd()->isVisible());
    }

    SelectRows(page, {0});
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCenter(list, 0, CSPathPageBase::kColDevice));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCenter(list, 0, CSPathPageBase::kColDevice));
    CSUIInplaceItem *editor = list->CurrentEditor();
    ASSERT_NE(editor, nullptr);
    auto *combo = qobject_cast<QComboBox *>(editor->GetInplaceWnd());
    ASSERT_NE(combo, nullptr);
    ASSERT_GE(combo->count(), 1);
    EXPECT_EQ(combo->itemText(0), QString::fromStdWString(wallmgr::Text(L"IDS_STR_PLEASESELECT")));
    // A cube has no output a row can take (only matrices, processors,
    // signals and multi-port devices feed rows), so the list stops there.
    EXPECT_EQ(combo->count(), 1);
    combo->setCurrentIndex(0);
    list->EndEditItem(true, true);
    EXPECT_EQ(page->RowRecord(0)->connDevice, L"");
    EXPECT_EQ(page->RowRecord(0)->connChannel, -1);
    EXPECT_EQ(list->GetItemText(0, CSPathPageBase::kColDevice), L"");
    EXPECT_EQ(list->GetItemText(0, CSPathPageBase::kColConnChannel), L"");
    EXPECT_TRUE(page->Modified());
}

// The sheet follows its size: buttons at the bottom-right corner, the tab
// control over the rest, the page's channel list growing with it and its
// last column taking the list's width less 450.
TEST_F(SPathSheetTest, TheSheetLaysItselfOutAtEveryResize)
{
    AddLocal(RT_PROCESSOR, Demo());
    auto &s = Open();
    auto *page = s.ProcessorPage();
    auto *list = page->ChannelList();
    const int before = list->width();
    s.resize(s.width() + 200, s.height() + 120);
    ASSERT_TRUE(SpinUntil([&] { return list->width() >= before + 150; }));
    auto *apply = s.findChild<QAbstractButton *>(QStringLiteral("apply"));
    auto *ok = s.findChild<QAbstractButton *>(QStringLiteral("ok"));
    ASSERT_TRUE(apply && ok);
    QWidget *client = apply->parentWidget();
    EXPECT_EQ(apply->geometry().right(), client->width() - 10 - 1);
    EXPECT_EQ(apply->geometry().bottom(), client->height() - 10 - 1);
    EXPECT_EQ(ok->geometry().left(), apply->geometry().left() - 104);
    EXPECT_EQ(list->GetColumnWidth(CSPathPageBase::kColConnChannel), list->width() - (60 + 130 + 115 + 190));
    QDir().mkpath(QStringLiteral(PLEXA_SPATH_ARTIFACT_DIR));
    EXPECT_TRUE(s.grab().save(QStringLiteral(PLEXA_SPATH_ARTIFACT_DIR "/spath_sheet_resized.png")));
}

} // namespace spath_test

// ---- What an operator's rights reach --------------------------------------------------------

namespace {

TEST_F(SPathOperatorTest, TheSheetListsOnlyWhatTheOperatorsWallAndSignalsReach)
{
    AddOperator(1);
    AddDevices();
    auto &s = Open(true);
    auto *page = s.ProcessorPage();
    // P1 drives his wall, P2 carries his signal, P4 is fed through M1 that
    // carries it; P3 (another wall, another signal) and P5 are not his.
    ASSERT_EQ(Listed(page), (std::vector<std::wstring>{L"P1", L"P2", L"P4"}));
    // His wall's processor shows his signal's input and its free one, not
    // the input another signal feeds.
    EXPECT_EQ(RowsOf(page, 0), (std::vector<std::wstring>{L"01:S1", L"03:"}));
    EXPECT_EQ(RowsOf(page, 2), (std::vector<std::wstring>{L"01:M1"}));
    auto *matrix = s.MatrixPage();
    ASSERT_EQ(Listed(matrix), (std::vector<std::wstring>{L"M1"}));
    ASSERT_EQ(matrix->ChannelList()->GetItemCount(), 1);
    EXPECT_EQ(matrix->ChannelList()->GetItemText(0, 3), L"S2");
}

// The devices feeding his wall's processor carry his windows: the GB28181
// decoder his camera windows play through is listed with its free inputs,
// and the processor's inputs it feeds are shown, as the administrator sees
// them; a matrix feeding another wall's processor stays out.
TEST_F(SPathOperatorTest, TheDecoderFeedingHisWallsProcessorIsListed)
{
    AddOperator(1);
    AddWallFedByDecoder();
    auto &s = Open(true);
    ASSERT_EQ(Listed(s.ProcessorPage()), (std::vector<std::wstring>{L"P1"}));
    EXPECT_EQ(RowsOf(s.ProcessorPage(), 0), (std::vector<std::wstring>{L"01:S1", L"02:D1", L"03:D1"}));
    ASSERT_EQ(Listed(s.MatrixPage()), (std::vector<std::wstring>{L"D1"}));
    EXPECT_EQ(RowsOf(s.MatrixPage(), 0), (std::vector<std::wstring>{L"01:", L"02:"}));
}

// An operator of every wall whose walls the master could not list: which
// processors his walls drive is unknown, and the hint says the walls could
// not be read and why, instead of the read-only hint over a short list.
TEST_F(SPathOperatorTest, AnOperatorOfEveryWallIsToldWhenTheWallsCannotBeRead)
{
    AddOperator(1);
    {
        std::lock_guard<std::mutex> g(agents[RT_USER]->lock);
        for (auto &r : agents[RT_USER]->records)
            if (auto *u = dynamic_cast<USER_RESOURCE *>(r.get()))
                u->walloption = 0;
    }
    const std::uint64_t failed = (std::uint64_t(0x10001) << 32) | 0x25;
    {
        std::lock_guard<std::mutex> g(agents[RT_WALL]->lock);
        agents[RT_WALL]->typeAnswer = failed;
    }
    AddDevices();
    auto &s = Open(true);
    for (CSPathPageBase *page : {static_cast<CSPathPageBase *>(s.ProcessorPage()),
                                 static_cast<CSPathPageBase *>(s.MatrixPage())}) {
        ASSERT_NE(page->HintLabel(), nullptr);
        EXPECT_EQ(page->HintLabel()->text().toStdWString(),
                  ReadFailureText(wallmgr::Text(L"IDS_STR_UNREAD_WALL"), failed));
        EXPECT_TRUE(page->HintLabel()->text().startsWith(QStringLiteral("The walls could not be read from the master: ")));
    }
    {
        std::lock_guard<std::mutex> g(agents[RT_WALL]->lock);
        agents[RT_WALL]->typeAnswer = 0;
    }
}

// An operator of some walls whose wall right the master could not read:
// which walls are his is unknown, never none, and the hint says his rights
// could not be read, with the read's status.
TEST_F(SPathOperatorTest, AnOperatorWhoseWallRightCannotBeReadIsToldWithTheReadsStatus)
{
    AddOperator(1);
    const std::uint64_t failed = (std::uint64_t(0x10001) << 32) | 0x25;
    {
        std::lock_guard<std::mutex> g(agents[RT_WALL]->lock);
        agents[RT_WALL]->rightStatus = failed;
    }
    AddDevices();
    auto &s = Open(true);
    for (CSPathPageBase *page :
         {static_cast<CSPathPageBase *>(s.ProcessorPage()), static_cast<CSPathPageBase *>(s.MatrixPage())}) {
        ASSERT_NE(page->HintLabel(), nullptr);
        EXPECT_EQ(page->HintLabel()->text().toStdWString(),
                  ReadFailureText(wallmgr::Text(L"IDS_STR_UNREAD_WALLRIGHT"), failed));
        EXPECT_TRUE(page->HintLabel()->text().startsWith(
            QStringLiteral("Your rights on the walls could not be read from the master: ")));
    }
    {
        std::lock_guard<std::mutex> g(agents[RT_WALL]->lock);
        agents[RT_WALL]->rightStatus = 0;
    }
}

TEST_F(SPathOperatorTest, AnOperatorGrantedNoSignalsSeesHisWallsProcessorsWithoutTheirSignals)
{
    AddOperator(2);
    AddDevices();
    auto &s = Open(true);
    auto *page = s.ProcessorPage();
    ASSERT_EQ(Listed(page), (std::vector<std::wstring>{L"P1"}));
    EXPECT_EQ(RowsOf(page, 0), (std::vector<std::wstring>{L"03:"}));
    EXPECT_EQ(s.MatrixPage()->DeviceList()->count(), 0);
}

} // namespace
