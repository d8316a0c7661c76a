// Road queries not built yet (audio roads, repeated replacement, several
// sources): each answers "not implemented" and leaves the result list alone.
// The one-source queries are in search.cpp.
#include "queries_p.h"

namespace seekpath {

namespace {
constexpr SPATHRESULT kNotYet = MakeSPathResult(kSPathNotImplemented);
} // namespace

SPATHRESULT SeekManyDevices(const std::list<SPathSource>&, const std::set<SPATH_DEVICE_KEY>&,
                            std::list<WND_SPATH_NODE>&)
{
    return kNotYet;
}
SPATHRESULT SeekManyInports(const std::list<SPathSource>&, const std::set<SPATH_PORT_KEY>&, std::list<WND_SPATH_NODE>&)
{
    return kNotYet;
}
SPATHRESULT SeekReplaceDevices(const std::list<SPathSource>&, const std::set<SPATH_DEVICE_KEY>&,
                               std::list<WND_SPATH_NODE>&)
{
    return kNotYet;
}
SPATHRESULT SeekReplaceInports(const std::list<SPathSource>&, const std::set<SPATH_PORT_KEY>&,
                               std::list<WND_SPATH_NODE>&)
{
    return kNotYet;
}
SPATHRESULT SeekAudioDevices(const SPathSource&, const std::set<SPATH_DEVICE_KEY>&, std::list<WND_SPATH_NODE>&)
{
    return kNotYet;
}
SPATHRESULT SeekAudioInports(const SPathSource&, const std::set<SPATH_PORT_KEY>&, std::list<WND_SPATH_NODE>&)
{
    return kNotYet;
}

} // namespace seekpath
