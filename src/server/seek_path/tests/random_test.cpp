// Random sequences of captures and releases over a hand-made graph bring
// every use count back to 0 and free each switched crosspoint once.
#include "graph_fixture.h"

#include <random>

using namespace seektest;

namespace {

// Three signals into matrix M1 (4 x 4), M1 into M2 (4 x 4), M2 into a
// distributor and a processor; a decoder beside them.
void RandomSite(Graph &g)
{
    for (const wchar_t *s : {L"S1", L"S2", L"S3"})
        g.Signal(s, 1);
    // Joins name the upstream device and its output; a signal has no output to name, so its joins
    // carry -1. Signal Sn enters M1 by input n, which the crosspoints in Roads() depend on.
    g.Device(L"M1", RT_MATRIX, L"mx",
             {{1, {1}, {Join(L"S1", RT_SIGNAL, -1)}},
              {2, {1}, {Join(L"S2", RT_SIGNAL, -1)}},
              {3, {1}, {Join(L"S3", RT_SIGNAL, -1)}}},
             {{1, {1}, {}}, {2, {1}, {}}, {3, {1}, {}}, {4, {1}, {}}});
    g.Device(L"M2", RT_MATRIX, L"mx",
             {{1, {1}, {Join(L"M1", RT_MATRIX, 1)}},
              {2, {1}, {Join(L"M1", RT_MATRIX, 2)}},
              {3, {1}, {Join(L"M1", RT_MATRIX, 3)}}},
             {{1, {1}, {}}, {2, {1}, {}}, {3, {1}, {}}});
    g.Device<SPathDistributor>(L"DI", RT_DISTRIBUTOR, L"dist", {{1, {1}, {Join(L"M2", RT_MATRIX, 3)}}},
                               {{1, {1}, {}}, {2, {1}, {}}});
    // D can be fed two ways, from M1 output 4 or straight from S2, and both leave by its single
    // output 1. Two different roads can therefore hold the same output of D.
    g.Device(L"D", RT_NDECOLLATOR, L"dec",
             {{1, {1}, {Join(L"M1", RT_MATRIX, 4)}}, {2, {1}, {Join(L"S2", RT_SIGNAL, -1)}}}, {{1, {1}, {}}});
    g.Device(L"P", RT_PROCESSOR, L"proc",
             {{1, {1}, {Join(L"M2", RT_MATRIX, 1)}},
              {2, {1}, {Join(L"M2", RT_MATRIX, 2)}},
              {3, {1}, {Join(L"DI", RT_DISTRIBUTOR, 1)}},
              {4, {1}, {Join(L"D", RT_NDECOLLATOR, 1)}}},
             {});
    g.Add();
}

// The roads overlap on purpose-built points: the first and fourth leave M1 input 1 by outputs 1
// and 4, the fourth and fifth share D output 1 from different inputs, and the third and last share
// crosspoint (3,3) of M2. Releasing one of such a pair must leave the other's count in place.
std::vector<WND_SPATH_NODE> Roads()
{
    return {
        Road(L"S1", 1, {Hop(L"M1", RT_MATRIX, 1, 1), Hop(L"M2", RT_MATRIX, 1, 1)}, L"P", RT_PROCESSOR, 1),
        Road(L"S2", 1, {Hop(L"M1", RT_MATRIX, 2, 2), Hop(L"M2", RT_MATRIX, 2, 2)}, L"P", RT_PROCESSOR, 2),
        Road(L"S3", 1, {Hop(L"M1", RT_MATRIX, 3, 3), Hop(L"M2", RT_MATRIX, 3, 3), Hop(L"DI", RT_DISTRIBUTOR, 1, 1)},
             L"P", RT_PROCESSOR, 3),
        Road(L"S1", 1, {Hop(L"M1", RT_MATRIX, 1, 4), Hop(L"D", RT_NDECOLLATOR, 1, 1)}, L"P", RT_PROCESSOR, 4),
        Road(L"S2", 1, {Hop(L"D", RT_NDECOLLATOR, 2, 1)}, L"P", RT_PROCESSOR, 4),
        // A road through a device the graph does not hold.
        Road(L"S3", 1, {Hop(L"ghost", RT_MATRIX, 1, 1), Hop(L"M2", RT_MATRIX, 3, 3)}, L"P", RT_PROCESSOR, 3),
    };
}

} // namespace

class RandomSequences : public FinderTest {};

TEST_F(RandomSequences, EveryCountReturnsToZeroAndEverySwitchIsFreedOnce)
{
    Graph g;
    RandomSite(g);
    const std::vector<WND_SPATH_NODE> roads = Roads();
    const std::wstring owners[] = {L"w1", L"w2", L"w3"};

    for (unsigned seed = 1; seed <= 40; ++seed) {
        // The generator's raw output is fixed by the C++ standard for a given seed, so the seed
        // printed by a failing check is enough to replay its sequence.
        std::mt19937 rng(seed);
        Events().clear();
        std::vector<std::pair<size_t, size_t>> held; // (road, owner)
        for (int step = 0; step < 200; ++step) {
            // With nothing held there is nothing to release, so the first step of a seed captures.
            // The same road and owner may be drawn again while held; each draw adds its own entry
            // and so gets its own release.
            const bool capture = held.empty() || rng() % 2 == 0;
            if (capture) {
                size_t r = rng() % roads.size(), o = rng() % 3;
                std::list<WND_SPATH_NODE> one{roads[r]};
                SPathOwner owner{&owners[o], nullptr};
                // Three entry points capture the same road from a list, a reference or a pointer.
                // Since the release below goes through DllSPathReleaseRoad whichever was used,
                // they must all count alike.
                int form = static_cast<int>(rng() % 3);
                if (form == 0) {
                    DllSPathCaptureRoad(one, &owner, nullptr);
                } else if (form == 1) {
                    DllSPathCaptureRoadPtr({RefOf(one.front())}, &owner);
                } else {
                    DllSPathCaptureListRoad({&one.front()}, &owner);
                }
                held.emplace_back(r, o);
            } else {
                size_t i = rng() % held.size();
                // The pair is copied out before the erase; a reference would show the next entry
                // once the vector closes the gap.
                auto [r, o] = held[i];
                held.erase(held.begin() + static_cast<long>(i));
                std::list<WND_SPATH_NODE> one{roads[r]};
                SPathOwner owner{&owners[o], nullptr};
                DllSPathReleaseRoad(one, &owner);
            }
        }
        for (auto [r, o] : held) {
            std::list<WND_SPATH_NODE> one{roads[r]};
            SPathOwner owner{&owners[o], nullptr};
            DllSPathReleaseRoad(one, &owner);
        }
        // A fatal check, so that a count left over from this seed cannot confuse the next one.
        ASSERT_TRUE(AllFree()) << "seed " << seed;
        // Each crosspoint switched is freed once: per (device, input, output).
        std::map<std::tuple<std::wstring, int, int>, int> open;
        for (const Event &e : Events()) {
            if (e.kind == "switch")
                ++open[{e.id, e.a, e.b}];
            else if (e.kind == "unswitch")
                --open[{e.id, e.a, e.b}];
        }
        int switches = 0, unswitches = 0;
        for (const Event &e : Events()) {
            switches += e.kind == "switch";
            unswitches += e.kind == "unswitch";
        }
        EXPECT_EQ(switches, unswitches) << "seed " << seed;
        // Equal totals and no negative balance together mean each balance is 0. Totals alone would
        // miss one crosspoint freed twice (-1) while another stays switched (+1); this check alone
        // would miss the one that stays switched.
        for (const auto &[key, n] : open)
            EXPECT_GE(n, 0) << "seed " << seed;
    }
}
