// The audio road of one source: a signal whose audio enters a Noxa
// processor's audio input reaches the target through the processor's audio
// card, and its video part joins the card from the processor's own input.
#include "graph_fixture.h"

using namespace seektest;

namespace {

// Signal S (video 7) into Noxa processor NX: input 1 takes its video, input
// 2 its audio. NX output 1 carries audio (from input 2 only), output 2
// video; both feed the audio card Audio|NX, whose output 1 feeds T.
// withCardRoad false: the card has no video input, so the video part
// cannot reach it.
void Site(Graph &g, bool withCardRoad = true, bool secondCard = false)
{
    g.Signal(L"S", 7);
    HostSignal(L"S", 7);
    g.Device(L"NX", RT_PROCESSOR, L"Moravik Noxa3400",
             {{1, {7}, {Join(L"S", RT_SIGNAL, -1)}}, {2, {SO_AUDIO}, {Join(L"S", RT_SIGNAL, -1)}}},
             {{1, {SO_AUDIO}, {2}}, {2, {7}, {1}}});
    std::vector<In> card{{1, {SO_AUDIO}, {Join(L"NX", RT_PROCESSOR, 1)}}};
    if (withCardRoad)
        card.push_back({2, {7}, {Join(L"NX", RT_PROCESSOR, 2)}});
    g.Device(L"Audio|NX", RT_PROCESSOR, L"card", card, {{1, {SO_AUDIO}}});
    g.Device(L"T", RT_PROCESSOR, L"proc", {{1, {SO_AUDIO}, {Join(L"Audio|NX", RT_PROCESSOR, 1)}}}, {});
    if (secondCard)
        g.Device(L"NY", RT_PROCESSOR, L"Moravik Noxa3000", {{1, {7}, {Join(L"S", RT_SIGNAL, -1)}}}, {});
    g.Add();
}

SPATHRESULT Audio(std::list<WND_SPATH_NODE> &roads)
{
    static const std::wstring s = L"S", t = L"T";
    std::list<SPathSource> sources{SPathSource(&s, -1, SPathSource::CT_OUTPORT)};
    std::set<SPATH_DEVICE_KEY> targets{SPATH_DEVICE_KEY{&t}};
    return DllSPathGetSource2MultiDev_1(sources, targets, roads, false, true, false);
}

} // namespace

class AudioRoads : public FinderTest {};

// The audio road, marked AUDIO, and the video road that joins the card from
// NX's own video input and continues as the audio road does.
TEST_F(AudioRoads, AudioRoadAndTheVideoRoadThatJoinsTheCard)
{
    Graph g;
    Site(g);
    std::list<WND_SPATH_NODE> roads;
    ASSERT_EQ(Audio(roads), kOk);
    EXPECT_EQ(DescribeAll(roads),
              (std::vector<std::wstring>{L"S>NX(2,1)>Audio|NX(1,1)>T(1)", L"S>NX(1,2)>Audio|NX(2,1)>T(1)"}));
    const WND_SPATH_NODE &audio = roads.front(), &video = roads.back();
    EXPECT_EQ(audio.src.channeloutput, SO_AUDIO);
    EXPECT_EQ(audio.routing.front().inportoutput, SO_AUDIO);
    EXPECT_EQ(video.src.oid, L"S"); // the video road starts at the signal too
    EXPECT_EQ(video.src.channeloutput, 7);
    EXPECT_EQ(video.dest, audio.dest);
    EXPECT_TRUE(AllFree());
}

// The video part finds no way to the card: the query fails and the list
// stays empty (result and list agree).
TEST_F(AudioRoads, AFailedVideoRoadLeavesNothing)
{
    Graph g;
    Site(g, false);
    std::list<WND_SPATH_NODE> roads;
    EXPECT_EQ(Audio(roads), kNoRoad);
    EXPECT_TRUE(roads.empty());
    EXPECT_TRUE(AllFree());
}

// A signal that enters two Noxa processors has no single audio road.
TEST_F(AudioRoads, TwoCardsGiveNoRoad)
{
    Graph g;
    Site(g, true, true);
    std::list<WND_SPATH_NODE> roads;
    EXPECT_EQ(Audio(roads), kNoRoad);
    EXPECT_TRUE(roads.empty());
}

// A road through an audio card's input 0xF109..0xF110 also holds the card's
// companion output (input - 8) and the Noxa processor's output (input |
// 0xFF00); its release gives both back, so they read 0 again.
TEST_F(AudioRoads, TheCardsCompanionOutputsAreGivenBackWithTheRoad)
{
    static const std::wstring owner = L"A";
    const SPathOwner OwnerA{&owner, nullptr};
    Graph g;
    g.Signal(L"S", SO_AUDIO);
    // The processor is a Noxa audio processor: its host record has an audio port.
    auto record = std::make_shared<PROCESSOR_RESOURCE>();
    record->oid = L"NX";
    record->type = RT_PROCESSOR;
    record->model = L"Moravik Noxa3400";
    SPATH_OUTPUT_STATIC audioOut;
    audioOut.logicno = 1;
    audioOut.support = {SO_AUDIO};
    record->outport.push_back(audioOut);
    HostRecords()[L"NX"] = record;
    g.Device(L"NX", RT_PROCESSOR, L"Moravik Noxa3400", {{1, {SO_AUDIO}, {Join(L"S", RT_SIGNAL, -1)}}},
             {{1, {SO_AUDIO}, {1}}, {0xFF09, {SO_AUDIO}}});
    g.Device(L"Audio|NX", RT_PROCESSOR, L"Moravik Noxa3400", {{0xF109, {SO_AUDIO}, {Join(L"NX", RT_PROCESSOR, 1)}}},
             {{1, {SO_AUDIO}, {0xF109}}, {0xF101, {SO_AUDIO}}});
    g.Add();
    std::list<WND_SPATH_NODE> roads{
        Road(L"S", SO_AUDIO, {Hop(L"NX", RT_PROCESSOR, 1, 1), Hop(L"Audio|NX", RT_PROCESSOR, 0xF109, 1)}, L"T",
             RT_PROCESSOR, 1)};
    DllSPathCaptureRoad(roads, &OwnerA, nullptr);
    EXPECT_EQ(UseCount(L"Audio|NX", 1), 1);
    EXPECT_EQ(UseCount(L"Audio|NX", 0xF101), 1) << "the companion output";
    EXPECT_EQ(UseCount(L"NX", 0xFF09), 1) << "the processor's audio output";
    DllSPathReleaseRoad(roads, &OwnerA);
    EXPECT_EQ(UseCount(L"Audio|NX", 1), 0);
    EXPECT_EQ(UseCount(L"Audio|NX", 0xF101), 0);
    EXPECT_EQ(UseCount(L"NX", 0xFF09), 0);
    EXPECT_TRUE(AllFree());
}
