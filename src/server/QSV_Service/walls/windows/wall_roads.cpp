// Road access of the wall engine (see wall_roads.h).
#include "wall_roads.h"

#include "path_finder.h"
#include "result_codes.h"

#include <QSV_SeekPath/SeekPath.h>

#include <atomic>
#include <chrono>

namespace qsv {

namespace {

// Gives the wall engine its access to signal roads and decides which finder answers. FrontRoads
// turns the engine's own source and target types into the finder's keys and forwards each call to
// the CSPathFinder singleton or to the library's Dll functions. WallRoads returns the installed
// finder or else this front, and LockRoads takes that finder's mutex. The forwarding calls take no
// lock themselves, so a caller holds the one from LockRoads across a search and the capture of its
// result.
class FrontRoads final : public IWallRoads {
public:
    bool Ready() override { return CSPathFinder::GetInstance().Initialised(); }
    std::mutex &Lock() override { return CSPathFinder::GetInstance().Lock(); }
    TVKRESULT Find(const std::list<WallRoadSource> &sources, const std::set<std::wstring> &targets,
                   std::list<WND_SPATH_NODE> &road) override
    {
        std::list<SPathSource> s;
        // The finder's source holds the address of the id, not a copy. The loop must therefore
        // bind by reference: a copied element would die at the end of its pass and leave the
        // pointer dangling.
        for (const auto &src : sources)
            s.emplace_back(&src.id, src.port, src.inport ? SPathSource::CT_INPORT : SPathSource::CT_OUTPORT);
        std::set<SPATH_DEVICE_KEY> t;
        // As above, the key points into the caller's set, so the ids are taken by reference.
        for (const auto &id : targets) {
            SPATH_DEVICE_KEY key;
            key.id = &id;
            t.insert(key);
        }
        return CSPathFinder::GetInstance().GetSource2MultiDev(s, t, road, false, false, false);
    }
    TVKRESULT Capture(const std::list<WND_SPATH_NODE> &road) override
    {
        return CSPathFinder::GetInstance().CaptureRoad(road, nullptr, nullptr);
    }
    TVKRESULT Release(std::list<WND_SPATH_NODE> &road) override
    {
        return CSPathFinder::GetInstance().ReleaseRoad(road, nullptr);
    }
    TVKRESULT CaptureFor(const std::list<WND_SPATH_NODE> &road, const SPathOwner *owner) override
    {
        return CSPathFinder::GetInstance().CaptureRoad(road, owner, nullptr);
    }
    TVKRESULT ReleaseFor(std::list<WND_SPATH_NODE> &road, const SPathOwner *owner) override
    {
        return CSPathFinder::GetInstance().ReleaseRoad(road, owner);
    }
    int DeviceRefCount(const std::wstring &id) override { return CSPathFinder::GetInstance().DeviceRefCount(id); }
    TVKRESULT FindToInport(const WallRoadSource &source, const std::wstring &target, uint32_t port,
                           std::list<WND_SPATH_NODE> &road) override
    {
        std::list<SPathSource> s;
        s.emplace_back(&source.id, source.port, source.inport ? SPathSource::CT_INPORT : SPathSource::CT_OUTPORT,
                       source.type);
        SPATH_PORT_KEY key;
        key.id = &target;
        // A port of 0xFFFFFFFF becomes -1 here.
        key.port = static_cast<int>(port);
        return CSPathFinder::GetInstance().GetSource2MultiDevInport(s, {key}, road, false, false);
    }
    void RoadsTo(const std::wstring &id, uint32_t port, std::list<WND_SPATH_NODE> &roads) override
    {
        // Until the finder is initialised the list is left as the caller passed it, neither filled
        // nor cleared.
        if (Ready())
            DllGetSPathRoad(id, port, roads);
    }
    bool AddExtraWndChannel(const std::wstring &id, unsigned count) override
    {
        // Before the library is bound no road holds a channel to count.
        return Ready() && DllSPathAddExtraWndChannelAndCheckInvalid(id, count);
    }
};

FrontRoads g_front;
std::atomic<IWallRoads *> g_installed{nullptr};

} // namespace

IWallRoads &WallRoads()
{
    // Loaded once, so the null test and the dereference see the same pointer even if another
    // finder is installed in between.
    IWallRoads *r = g_installed.load();
    return r ? *r : g_front;
}

void SetWallRoads(IWallRoads *roads) { g_installed.store(roads); }

std::unique_lock<std::mutex> LockRoads(IWallRoads &roads)
{
    std::mutex &m = roads.Lock();
    // An uncontended lock is taken here without reading the clock.
    std::unique_lock lock(m, std::try_to_lock);
    if (lock.owns_lock())
        return lock;
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kRoadsSpinUs);
    for (unsigned i = 1;; ++i) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        if (lock.try_lock())
            return lock;
        // The clock is read on every 16th try only, which keeps the loop cheap; the wait may
        // therefore run slightly past the limit.
        if (i % 16 == 0 && std::chrono::steady_clock::now() >= until)
            break;
    }
    lock.lock();
    return lock;
}

} // namespace qsv
