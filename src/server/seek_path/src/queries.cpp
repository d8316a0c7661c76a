// Road queries. The road search is not built yet: every query answers
// "not implemented" and leaves the result list alone.
#include "queries_p.h"

namespace seekpath {

namespace {
constexpr SPATHRESULT kNotYet = MakeSPathResult(kSPathNotImplemented);
} // namespace

SPATHRESULT SeekDevices(const SPathSource&, const std::set<SPATH_DEVICE_KEY>&, std::list<WND_SPATH_NODE>&, bool, int,
                        int)
{
    return kNotYet;
}
SPATHRESULT SeekInports(const SPathSource&, const std::set<SPATH_PORT_KEY>&, std::list<WND_SPATH_NODE>&)
{
    return kNotYet;
}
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
