// A wall record of rows x columns units of 1920 x 1080 for the layout
// plug-in's widget tests, screenshots and benchmarks.
#pragma once

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <memory>
#include <string>

namespace modetest {

inline std::shared_ptr<WALL_RESOURCE> TestWall(const std::wstring &id, const std::wstring &name, std::uint32_t rows,
                                               std::uint32_t columns)
{
    auto w = std::make_shared<WALL_RESOURCE>();
    w->oid = id;
    w->type = RT_WALL;
    w->name = name;
    w->row = rows;
    w->column = columns;
    w->unitwidth = 1920;
    w->unitheight = 1080;
    return w;
}

} // namespace modetest
