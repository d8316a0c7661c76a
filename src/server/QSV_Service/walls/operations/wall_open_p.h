// The parts of the open that its files share (wall_open.cpp, the pass;
// wall_open_steps.cpp, the steps of CWall it runs; wall_open_one.cpp, one
// window's checks, road and record): the open's codes, a road rule and a
// rectangle comparison.
#pragma once

#include <QSV_ResourceRecords/WindowRecords.h>

#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <utility>

namespace qsv {

namespace {

constexpr uint32_t kNoSource = 0x3003;
constexpr uint32_t kTypeNotSupported = 0x3004;
constexpr uint32_t kNoScope = 0x3007;
// A requested window id that an open window already holds.
constexpr uint32_t kIdInUse = 0x3009;

// Whether two roads meet at a device port (a node's end or a hop's input).
inline bool SharesRoadEnd(const std::list<WND_SPATH_NODE> &a, const std::list<WND_SPATH_NODE> &b)
{
    std::set<std::pair<std::wstring, uint32_t>> ends;
    auto collect = [](const std::list<WND_SPATH_NODE> &road, auto &&use) {
        for (const auto &n : road) {
            if (!n.dest.oid.empty())
                use(std::make_pair(n.dest.oid, n.dest.channel));
            for (const auto &hop : n.routing)
                use(std::make_pair(hop.oid, hop.inport));
        }
    };
    collect(a, [&](auto e) { ends.insert(std::move(e)); });
    bool shared = false;
    collect(b, [&](const auto &e) { shared = shared || ends.count(e) != 0; });
    return shared;
}

inline bool SameRect(const TVK_RECT &a, const TVK_RECT &b)
{
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

} // namespace

} // namespace qsv
