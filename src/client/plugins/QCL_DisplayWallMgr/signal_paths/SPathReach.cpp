// The signal-path sheet's view of a user's rights (see SPathReach.h).
#include "signal_paths/SPathReach.h"

#include "signal_paths/SPathRows.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>

#include <algorithm>

namespace wallmgr::spath {

namespace {

constexpr int kKeptTypes[] = {RT_PROCESSOR, RT_MATRIX};

using Key = std::pair<int, std::wstring>;

bool FedBy(const SPATH_HEADWATER &h, const std::set<std::wstring> &signalIds, const std::set<Key> &kept)
{
    if (h.type == RT_SIGNAL)
        return signalIds.count(h.oid) != 0;
    return kept.count({h.type, h.oid}) != 0;
}

} // namespace

void KeepReachable(DeviceCatalog &catalog, const UserReach &reach)
{
    auto &signalList = catalog.byType[RT_SIGNAL];
    signalList.remove_if([&](const std::shared_ptr<TVK_RESOURCE> &s) { return !s || !reach.signalIds.count(s->oid); });
    std::set<std::wstring> signalIds;
    for (const auto &s : signalList)
        signalIds.insert(s->oid);

    std::set<Key> kept;
    for (const auto &p : catalog.byType[RT_PROCESSOR])
        if (p && reach.processors.count(p->oid))
            kept.insert({RT_PROCESSOR, p->oid});
    // What feeds his walls' processors carries his windows (the GB28181
    // decoder his camera windows play through, a matrix before a
    // processor): keep it, and what feeds it, whatever its own inputs hold.
    std::set<Key> feedsHisWalls = kept;
    for (bool grew = true; grew;) {
        grew = false;
        for (int type : kKeptTypes)
            for (const auto &d : catalog.byType[type]) {
                if (!d || !feedsHisWalls.count({type, d->oid}))
                    continue;
                if (auto *ports = InputPorts(*d))
                    for (const SPATH_INPUT_DYNAMIC &in : *ports)
                        for (const SPATH_HEADWATER &h : in.headwater)
                            if (std::find(std::begin(kKeptTypes), std::end(kKeptTypes), h.type) !=
                                    std::end(kKeptTypes) &&
                                feedsHisWalls.insert({h.type, h.oid}).second)
                                grew = true;
            }
    }
    for (int type : kKeptTypes)
        for (const auto &d : catalog.byType[type])
            if (d && feedsHisWalls.count({type, d->oid}))
                kept.insert({type, d->oid});
    // A road may run through several matrices and processors: keep adding
    // what the kept devices and the signalIds feed until nothing is added.
    for (bool grew = true; grew;) {
        grew = false;
        for (int type : kKeptTypes)
            for (const auto &d : catalog.byType[type]) {
                if (!d || kept.count({type, d->oid}))
                    continue;
                auto *ports = InputPorts(*d);
                const bool fed = ports && std::any_of(ports->begin(), ports->end(), [&](const SPATH_INPUT_DYNAMIC &in) {
                                     return std::any_of(in.headwater.begin(), in.headwater.end(),
                                                        [&](const SPATH_HEADWATER &h) { return FedBy(h, signalIds, kept); });
                                 });
                if (fed) {
                    kept.insert({type, d->oid});
                    grew = true;
                }
            }
    }
    for (int type : kKeptTypes) {
        auto &list = catalog.byType[type];
        list.remove_if([&](const std::shared_ptr<TVK_RESOURCE> &d) { return !d || !kept.count({type, d->oid}); });
        for (const auto &d : list) {
            auto *ports = InputPorts(*d);
            if (!ports)
                continue;
            ports->erase(std::remove_if(ports->begin(), ports->end(),
                                        [&](SPATH_INPUT_DYNAMIC &in) {
                                            if (in.headwater.empty())
                                                return false;
                                            in.headwater.remove_if([&](const SPATH_HEADWATER &h) {
                                                return !FedBy(h, signalIds, kept);
                                            });
                                            return in.headwater.empty();
                                        }),
                         ports->end());
        }
    }
    for (auto it = catalog.stored.begin(); it != catalog.stored.end();)
        it = std::any_of(std::begin(kKeptTypes), std::end(kKeptTypes),
                         [&](int type) { return kept.count({type, it->first}) != 0; })
                 ? std::next(it)
                 : catalog.stored.erase(it);
}

std::optional<UserReach> LoggedInUserReach(const std::list<std::shared_ptr<TVK_RESOURCE>> &storedSignals)
{
    if (IsAdmin())
        return std::nullopt;
    UserReach reach;
    const std::wstring userId = GetCurUerID();
    std::shared_ptr<TVK_RESOURCE> found;
    FindLocalResourceDetailByID(RT_USER, userId, found);
    const auto *user = dynamic_cast<const BASE_USER_RESOURCE *>(found.get());
    if (!user)
        return reach; // no account record: nothing is reached
    // Walls: 0 every wall, 1 those of the wall right's areas, else none.
    std::set<std::wstring> walls;
    if (user->walloption == 0) {
        std::list<std::shared_ptr<TVK_RESOURCE>> all;
        if (const std::uint64_t read = EnumLocalResourceByType(RT_WALL, all); (read & 0xFFFFFFFFu) != 0)
            reach.wallsUnread = read;
        for (const auto &w : all)
            if (w)
                walls.insert(w->oid);
    } else if (user->walloption == 1) {
        std::shared_ptr<USER_RIGHT> right;
        // Not read: his walls are unknown, never none, and the sheet says so.
        if (std::uint64_t read = 0;
            LookUpLocalUserRightByID(userId, RT_WALL, L"", right, &read) == LocalLookup::kNotRead)
            reach.wallRightUnread = read;
        if (const auto *w = dynamic_cast<const WALL_RIGHT *>(right.get()))
            for (const WALL_AREA &a : w->areas)
                walls.insert(a.wallid);
    }
    for (const auto &id : walls) {
        std::shared_ptr<TVK_RESOURCE> wall;
        if (!FindLocalResourceDetailByID(RT_WALL, id, wall))
            continue;
        if (const auto *w = dynamic_cast<const WALL_RESOURCE *>(wall.get()))
            for (const WALL_PROCESSOR &p : w->pro)
                reach.processors.insert(p.oid);
    }
    // Signals: the master hands a limited account only the signalIds it may
    // see, so the store's are his; an account granted none sees none.
    if (user->signaloption != 2)
        for (const auto &s : storedSignals)
            if (s)
                reach.signalIds.insert(s->oid);
    return reach;
}

} // namespace wallmgr::spath
