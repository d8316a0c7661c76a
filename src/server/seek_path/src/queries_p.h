// The road queries behind the query exports. Each appends the roads it finds
// to `result` and answers a result code; a failed query leaves `result` as it
// was. They may throw (the exports catch).
#pragma once

#include "finder_p.h"

namespace seekpath {

// Roads to be replaced, by where they start; equal keys keep their order.
using RoadIndex = std::multimap<SPATH_PORT_KEY, WND_SPATH_NODE *>;

// Query support.
// Sorts every decoder into the fit sets for the wanted window count.
void ClassifyDecoders(unsigned windows, SPathWindowFit &fit);
// Where each road starts: its source end when that has a type, else its
// first hop's input; false when no road has a start.
bool CollectRoadStarts(std::list<WND_SPATH_NODE> &roads, std::set<SPATH_PORT_KEY> &sourceKeys,
                       std::set<SPATH_PORT_KEY> &hopKeys, RoadIndex &index);
// Each found road joined to every indexed road that starts where it ends;
// the found part's last hop carries `mark`.
void JoinReplacedRoads(const std::list<std::list<WND_SPATH_NODE>> &found, const RoadIndex &index,
                       std::list<WND_SPATH_NODE> &result, int mark);
// card key -> signal output -> the processor inputs the signal feeds.
SPATHRESULT FindNoxaAudioEntries(const std::wstring &signalId, int signalOutput,
                                 std::map<std::wstring, std::map<int, std::set<int>>> &cards,
                                 std::wstring &distributor);
bool FetchSignalResource(const std::wstring &id, std::shared_ptr<TVK_RESOURCE> &out);
// The pictures a hop's link name gives: "1" is one picture, any other
// number n (n div 16) x (n mod 16); a text that is no number, 0.
long PictureCount(const std::wstring &note);

SPATHRESULT SeekDevices(const SPathSource &source, const std::set<SPATH_DEVICE_KEY> &targets,
                        std::list<WND_SPATH_NODE> &result, bool previewSecond, int extra1, int extra2);
SPATHRESULT SeekInports(const SPathSource &source, const std::set<SPATH_PORT_KEY> &targets,
                        std::list<WND_SPATH_NODE> &result);
SPATHRESULT SeekManyDevices(const std::list<SPathSource> &sources, const std::set<SPATH_DEVICE_KEY> &targets,
                            std::list<WND_SPATH_NODE> &result);
SPATHRESULT SeekManyInports(const std::list<SPathSource> &sources, const std::set<SPATH_PORT_KEY> &targets,
                            std::list<WND_SPATH_NODE> &result);
SPATHRESULT SeekReplaceDevices(const std::list<SPathSource> &sources, const std::set<SPATH_DEVICE_KEY> &targets,
                               std::list<WND_SPATH_NODE> &result);
SPATHRESULT SeekReplaceInports(const std::list<SPathSource> &sources, const std::set<SPATH_PORT_KEY> &targets,
                               std::list<WND_SPATH_NODE> &result);
SPATHRESULT SeekAudioDevices(const SPathSource &source, const std::set<SPATH_DEVICE_KEY> &targets,
                             std::list<WND_SPATH_NODE> &result);
SPATHRESULT SeekAudioInports(const SPathSource &source, const std::set<SPATH_PORT_KEY> &targets,
                             std::list<WND_SPATH_NODE> &result);

} // namespace seekpath
