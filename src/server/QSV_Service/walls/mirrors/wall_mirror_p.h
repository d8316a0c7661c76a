// Helpers the mirror files share.
#pragma once

#include <QSV_ResourceRecords/ResourceBase.h>

#include <array>
#include <cstdint>

namespace qsv {

// A stored block (left, top, width, height) as a rectangle.
inline TVK_RECT BlockZone(const std::array<int32_t, 4> &b)
{
    return {b[0], b[1], static_cast<uint32_t>(b[2]), static_cast<uint32_t>(b[3])};
}

} // namespace qsv
