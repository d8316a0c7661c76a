// The road queries behind the query exports. Each appends the roads it finds
// to `result` and answers a result code; a failed query leaves `result` as it
// was. They may throw (the exports catch).
#pragma once

#include "finder_p.h"

namespace seekpath {

SPATHRESULT SeekDevices(const SPathSource& source, const std::set<SPATH_DEVICE_KEY>& targets,
                        std::list<WND_SPATH_NODE>& result, bool previewSecond, int extra1, int extra2);
SPATHRESULT SeekInports(const SPathSource& source, const std::set<SPATH_PORT_KEY>& targets,
                        std::list<WND_SPATH_NODE>& result);
SPATHRESULT SeekManyDevices(const std::list<SPathSource>& sources, const std::set<SPATH_DEVICE_KEY>& targets,
                            std::list<WND_SPATH_NODE>& result);
SPATHRESULT SeekManyInports(const std::list<SPathSource>& sources, const std::set<SPATH_PORT_KEY>& targets,
                            std::list<WND_SPATH_NODE>& result);
SPATHRESULT SeekReplaceDevices(const std::list<SPathSource>& sources, const std::set<SPATH_DEVICE_KEY>& targets,
                               std::list<WND_SPATH_NODE>& result);
SPATHRESULT SeekReplaceInports(const std::list<SPathSource>& sources, const std::set<SPATH_PORT_KEY>& targets,
                               std::list<WND_SPATH_NODE>& result);
SPATHRESULT SeekAudioDevices(const SPathSource& source, const std::set<SPATH_DEVICE_KEY>& targets,
                             std::list<WND_SPATH_NODE>& result);
SPATHRESULT SeekAudioInports(const SPathSource& source, const std::set<SPATH_PORT_KEY>& targets,
                             std::list<WND_SPATH_NODE>& result);

} // namespace seekpath
