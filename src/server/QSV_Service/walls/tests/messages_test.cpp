// Window change messages as the clients receive them: each record the wall
// broadcasts is written as a body and read back with the client's reader;
// the condensed client road of the window travels in every window message.
#include "wall_env.h"
#include "wnd_messages.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/MessageXml.h>

#include <gtest/gtest.h>

using namespace qsv;
using namespace walltest;

namespace {

// A message as a client reads it.
template <class T> std::shared_ptr<T> OverTheWire(const TVKMSG &msg)
{
    // The body is the text a broadcast would carry and the code goes to the reader beside it, so a
    // record whose fields are not written comes back with the reader's defaults. A code that
    // yields another record type makes the cast null. That fails the test here but still returns,
    // so callers assert the pointer before they read through it.
    const std::u16string body = WriteMessageText(msg);
    TVKMSG_PTR read = ReadMessageBody(msg.code, body.data(), body.size());
    std::shared_ptr<TVKMSG> shared(std::move(read));
    auto typed = std::dynamic_pointer_cast<T>(shared);
    EXPECT_NE(typed, nullptr);
    return typed;
}

// The model and the inport's output number default to empty and 0, so a test names them only where
// the condensing depends on them.
WND_SPATH_ROUTE Hop(const std::wstring &id, int32_t type, uint32_t in, uint32_t out, const std::wstring &model = L"",
                    int32_t inOut = 0)
{
    WND_SPATH_ROUTE h;
    h.oid = id;
    h.type = type;
    h.inport = in;
    h.outport = out;
    h.model = model;
    h.inportoutput = inOut;
    return h;
}

// Signal S through matrix M and decollator D into processor P (port 0x0203).
WND_SPATH_NODE SignalToProcessor(uint32_t decPort)
{
    // decPort is the input on decollator D and the only thing that varies between two such nodes.
    // The last hop repeats the destination: P with inport 0x0203, the same value as dest.channel.
    // Its outport 0xF0000001 is the ignored channel that lets the condensing drop that hop.
    WND_SPATH_NODE n;
    n.src.oid = L"S";
    n.src.type = RT_SIGNAL;
    n.src.channel = 0;
    n.dest.oid = L"P";
    n.dest.type = RT_PROCESSOR;
    n.dest.channel = 0x0203;
    n.dest.channeloutput = 1;
    n.dest.model = L"Moravik Pyrn";
    n.routing = {Hop(L"MATRIX|M", 4097, 1, 2), Hop(L"D", 4100, decPort, 7), Hop(L"P", 4102, 0x0203, 0xF0000001u)};
    return n;
}

std::shared_ptr<INNER_TVK_WINDOW> RoadWindow()
{
    // The fields get distinct values so that a swapped or forgotten one shows up after the round
    // trip. The mirror id is set on purpose, as the open message must not carry it.
    auto w = Window(9, WT_DSP, {10, 20, 300, 400});
    w->groupid = L"G";
    w->user = L"admin";
    w->style = 0xA1;
    w->mirrorId = 0x40000005;
    // Two nodes to the same processor port through the same decollator port:
    // one client node. A node through matrices only: none.
    WND_SPATH_NODE noProc;
    noProc.src.oid = L"S2";
    noProc.src.type = RT_SIGNAL;
    noProc.dest.oid = L"X";
    noProc.dest.type = 4097;
    noProc.routing = {Hop(L"MATRIX|M", 4097, 1, 2)};
    w->spathroad = {SignalToProcessor(5), SignalToProcessor(5), noProc};
    return w;
}

TEST(ClientRoad, NodesCondenseToOnePerProcessorInputAndKeepTheHopsThatMatter)
{
    std::list<WND_SPATH_NODE> out;
    // Three nodes go in and one comes out: the second equals the first in processor, port and
    // decollator port, and the third never reaches a processor.
    MakeClientRoad(WT_DSP, RoadWindow()->spathroad, out);
    ASSERT_EQ(out.size(), 1u);
    const WND_SPATH_NODE &n = out.front();
    EXPECT_EQ(n.dest.oid, L"P");
    EXPECT_EQ(n.dest.channel, 0x0203u);
    EXPECT_EQ(n.src.oid, L"S");
    // The matrix and the decollator stay; the processor hop whose outport is
    // the ignored channel goes.
    ASSERT_EQ(n.routing.size(), 2u);
    EXPECT_EQ(n.routing.front().oid, L"MATRIX|M");
    EXPECT_EQ(n.routing.back().oid, L"D");

    // A window type outside the condensed set keeps its road.
    std::list<WND_SPATH_NODE> lsp;
    // For WT_LSP all three nodes come back, the duplicate and the one without a processor
    // included. RoadWindow builds a new window on each call, so the lists are compared by value.
    MakeClientRoad(WT_LSP, RoadWindow()->spathroad, lsp);
    EXPECT_EQ(lsp, RoadWindow()->spathroad);
}

TEST(ClientRoad, AudioMatrixHopOfTheNodesOwnDeviceIsMergedAndDecollatorModelsHidden)
{
    WND_SPATH_NODE n = SignalToProcessor(5);
    // The first two hops belong together: the second's id is "Audio|" followed by the first's, and
    // both carry 19 as inportoutput. The third is a decollator known by its model name.
    n.routing = {Hop(L"Q", 4102, 0x0105, 0x0300, L"", 19), Hop(L"Audio|Q", 4097, 0x0007, 0x0309, L"", 19),
                 Hop(L"D2", 61447, 0x0004, 0x0008, L"BX20NDecollator")};
    n.dest.type = 0; // case B: the processor comes from the hops
    std::list<WND_SPATH_NODE> out;
    MakeClientRoad(WT_DSP, {n}, out);
    ASSERT_EQ(out.size(), 1u);
    const WND_SPATH_NODE &v = out.front();
    EXPECT_EQ(v.dest.oid, L"Q");
    // The processor's input: low 16 bits of the hop's inport.
    EXPECT_EQ(v.dest.channel, 0x0105u);
    // The merged hop takes its output from the audio matrix and its input from Q, each cut to the
    // low byte: 0x0309 gives 0x09 and 0x0105 gives 0x05. The destination channel above keeps 16
    // bits, so there 0x0105 stays whole.
    ASSERT_EQ(v.routing.size(), 1u); // the audio matrix merged into Q, the decollator hidden
    EXPECT_EQ(v.routing.front().oid, L"Q");
    EXPECT_EQ(v.routing.front().outport, 0x09u);
    EXPECT_EQ(v.routing.front().inport, 0x05u);
}

TEST(WndMessages, OpenMoveCloseAndStyleCarryTheirFieldsOverTheWire)
{
    // The capture has to exist before the first broadcast, or the messages would go out unseen.
    MessageCapture capture;
    auto w = RoadWindow();
    TVKMSG_LIST list;
    list.push_back(NewOpenWndMsg(*w, L"W1"));
    AddMoveWndMsg(*w, L"W1", list);
    AddCloseWndMsg(*w, false, L"W1", list);
    AddCloseWndMsg(*w, true, L"W1", list); // suppressed
    BroadcastMessages(list);
    // The style change is broadcast on its own after the list, which makes it the last message.
    // Four are expected: open, move, one close out of two, and style.
    BroadcastWndStyle(L"W1", 9, 0x80, 0x80);
    auto msgs = capture.Take();
    ASSERT_EQ(msgs.size(), 4u);

    auto open = OverTheWire<MSG_OPEN_WND>(*msgs[0]);
    // An assertion, not an expectation: the lines below read through both pointers.
    ASSERT_TRUE(open && open->window);
    EXPECT_EQ(open->code, 0x10201);
    EXPECT_EQ(open->oid, L"W1");
    EXPECT_EQ(open->window->handle, 9u);
    EXPECT_EQ(open->window->rect, (TVK_RECT{10, 20, 300, 400}));
    EXPECT_EQ(open->window->user, L"admin");
    EXPECT_EQ(open->window->style, 0xA1u);
    // RoadWindow set 0x40000005, yet the client sees the value for no mirror id.
    EXPECT_EQ(open->window->mirrorId, 0xFFFFFFFFu); // never copied
    ASSERT_EQ(open->window->spathroad.size(), 1u);
    EXPECT_EQ(open->window->spathroad.front().dest.oid, L"P");

    auto move = OverTheWire<MSG_MOVE_WND>(*msgs[1]);
    ASSERT_TRUE(move);
    EXPECT_EQ(move->code, 0x10202);
    EXPECT_EQ(move->handle, 9u);
    EXPECT_EQ(move->wndrect, (TVK_RECT{10, 20, 300, 400}));
    // The move carries the condensed road as well: one node from the window's three.
    EXPECT_EQ(move->spathroad.size(), 1u);

    auto close = OverTheWire<MSG_CLOSE_WND>(*msgs[2]);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->code, 0x10203);
    EXPECT_EQ(close->handle, 9u);
    EXPECT_EQ(close->groupid, L"G");
    EXPECT_EQ(close->type, WT_DSP);

    auto style = OverTheWire<MSG_CHANGE_WND_STYLE>(*msgs[3]);
    ASSERT_TRUE(style);
    EXPECT_EQ(style->code, 0x10204);
    EXPECT_EQ(style->oid, L"W1");
    EXPECT_EQ(style->style, 0x80u);
    EXPECT_EQ(style->mask, 0x80u);
}

TEST(WndMessages, OnlyTheFirstSubWindowSpeaksForItsGroup)
{
    // The group's rectangle spans both halves, 0 to 500 and 500 to 1000. Handle 1 is the first
    // member and speaks for the group; handle 2 adds nothing to the list.
    auto group = std::make_shared<SubWndInfo>();
    group->rect = {0, 0, 1000, 100};
    group->members = {1, 2};
    auto first = Window(1, WT_DSP, {0, 0, 500, 100});
    auto second = Window(2, WT_DSP, {500, 0, 500, 100});
    first->subWndInfo = second->subWndInfo = group;
    TVKMSG_LIST list;
    AddMoveWndMsg(*second, L"W", list);
    EXPECT_TRUE(list.empty());
    AddMoveWndMsg(*first, L"W", list);
    ASSERT_EQ(list.size(), 1u);
    // The announced rectangle is the group's, 1000 wide, and not the window's own 500. Open and
    // move must agree on this, or clients would see the window change size on its first move.
    EXPECT_EQ(static_cast<MSG_MOVE_WND &>(*list.front()).wndrect, group->rect);
    EXPECT_EQ(NewOpenWndMsg(*first, L"W")->window->rect, group->rect);
}

TEST(WndMessages, KvmAndMDeviceCopiesGetTheirTypeCorrections)
{
    // One node serves both windows, so the differences below come from the window type alone.
    WND_SPATH_NODE n;
    n.src.oid = L"MD";
    n.src.type = RT_MDEVICE;
    n.dest.oid = L"P";
    n.dest.type = RT_PROCESSOR;
    n.dest.channeloutput = 38;
    n.dest.channel = 0x0505;
    auto kvm = Window(1, WT_KVM, {});
    kvm->spathroad = {n};
    auto copy = MakeSharedWndCopy(*kvm);
    ASSERT_EQ(copy->spathroad.size(), 1u);
    // For a KVM window the copy swaps the two ends of the node: MD was the source and P the
    // destination.
    EXPECT_EQ(copy->spathroad.front().src.oid, L"P");
    EXPECT_EQ(copy->spathroad.front().dest.oid, L"MD");
    auto md = Window(2, WT_MDEVICE, {});
    md->spathroad = {n};
    // For a multi-device window the ends stay and the destination channel becomes 1 instead of
    // 0x0505. The temporary copy lives until the end of the full expression, so reading through it
    // here is valid.
    EXPECT_EQ(MakeSharedWndCopy(*md)->spathroad.front().dest.channel, 1u);
    // The move message carries the view without these corrections.
    TVKMSG_LIST list;
    AddMoveWndMsg(*kvm, L"W", list);
    EXPECT_EQ(static_cast<MSG_MOVE_WND &>(*list.front()).spathroad.front().dest.oid, L"P");
}

TEST(WndResults, ResultRecordsCarryTheCodeAndABaseCopy)
{
    std::list<WndOpResultTreePtr> results;
    auto w = RoadWindow();
    // A result made from a window carries its handle and a copy with the condensed road. One made
    // from a bare handle, as 77 below, has a status and no window. Both are appended, so the order
    // of the calls is the order of the list.
    AddWndResult(results, MakeMasterResult(0), *w);
    AddResultTree(77, MakeMasterResult(0x3001), results);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results.front()->handle, 9u);
    ASSERT_NE(results.front()->window, nullptr);
    EXPECT_EQ(results.front()->window->spathroad.size(), 1u);
    EXPECT_EQ(results.back()->status, MakeMasterResult(0x3001));
    EXPECT_EQ(results.back()->window, nullptr);
}

TEST(WndParams, TheDefaultVolumeGoesOnlyWhenAnotherIsGiven)
{
    std::list<std::pair<std::wstring, std::wstring>> params = {{L"AudioOutVolume", L"0"}, {L"x", L"1"}};
    // With "0" as the only volume nothing is removed. Once "40" is added the "0" entry goes,
    // although the two names differ in case, and the remaining parameters keep their order and
    // spelling.
    RemoveDuplicateAudioVolume(params);
    EXPECT_EQ(params.size(), 2u);
    params.push_back({L"audiooutvolume", L"40"});
    RemoveDuplicateAudioVolume(params);
    EXPECT_EQ(params, (std::list<std::pair<std::wstring, std::wstring>>{{L"x", L"1"}, {L"audiooutvolume", L"40"}}));
    // The first dash is the separator and the second is the minus sign of -3.
    EXPECT_EQ(MakeDashKey(L"W", -3), L"W--3");
}

} // namespace
