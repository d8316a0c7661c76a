// Split-screen regions and partitions of a wall canvas: the arithmetic
// that needs no widget, kept apart so it is tested on its own, and the
// partition records the wall view hands to the canvas.
//
// A split-screen wall masks bands along its top, left and right edges and
// divides the rest into free regions (wall pixels). A partition is a named
// block of units that the canvas can show alone.
#pragma once

#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QSV_ResourceRecords/ResourceBase.h>

#include <cstdint>
#include <list>
#include <string>

namespace wallview {

// The masked bands and regions the master holds for one wall.
struct SplitScreenData {
    std::uint32_t topHeight = 0, leftWidth = 0, rightWidth = 0;
    std::list<TVK_RECT> regions;
    bool operator==(const SplitScreenData &) const = default;
};

// Whether a record's bands leave room on a wall of width x height: a band as
// wide or as high as the wall masks all of it, and such a record is refused
// whole.
bool SplitBandsFit(const SplitScreenData &data, std::uint32_t wallWidth, std::uint32_t wallHeight);

// The rectangles of a split-screen layout of layoutWidth x layoutHeight
// scaled into target, in order. Products in 64 bits, quotients truncated.
std::list<TVK_RECT> ScaleSplitLayout(const TVK_RECT &target, std::uint32_t layoutWidth, std::uint32_t layoutHeight,
                                     const std::list<TVK_RECT> &windows);

// A layout dropped at wallPoint: the first region holding the point is
// replaced (removed, the new regions appended), else the free area of the
// wall is divided. False when the layout has no size.
bool DropSplitLayout(SplitScreenData &data, std::uint32_t wallWidth, std::uint32_t wallHeight, int pointX, int pointY,
                     std::uint32_t layoutWidth, std::uint32_t layoutHeight, const std::list<TVK_RECT> &windows);

// The first window rectangle (wall pixels) that a partition of units
// unitWidth x unitHeight would cut: overlapping it without lying wholly
// inside. -1 when none does.
int FirstWindowCutByPartition(const WALL_PARTITION_INFO &partition, int unitWidth, int unitHeight,
                              const std::list<TVK_RECT> &windows);

} // namespace wallview
