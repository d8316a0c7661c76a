// Multi-device records the wall view's tests share: a device, a layout
// holding one device, a window open on a device's channel.
#pragma once

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <memory>
#include <string>

namespace walltest {

// The three builders each return a new record, filled field by field and linked by oid text alone.
// The id given here must be passed again, spelled the same, as the device of MakeMDeviceLayout and
// MakeChannelWindow, since neither looks it up. No builder registers anything; the calling test
// adds the records to its agents or pushes them.
inline std::shared_ptr<MDEVICE_RESOURCE> MakeMDevice(const std::wstring &id, const std::wstring &name,
                                                     const std::wstring &model, unsigned inputs)
{
    auto d = std::make_shared<MDEVICE_RESOURCE>();
    d->oid = id;
    d->type = RT_MDEVICE;
    d->name = name;
    d->model = model;
    d->inportcount = inputs;
    return d;
}

// A layout of rows x columns; device (when given) fills it.
inline std::shared_ptr<MDEVICE_LAYOUT_RESOURCE> MakeMDeviceLayout(const std::wstring &id, const std::wstring &name,
                                                                  const std::wstring &device = L"",
                                                                  std::uint32_t rows = 2, std::uint32_t columns = 2)
{
    auto l = std::make_shared<MDEVICE_LAYOUT_RESOURCE>();
    l->oid = id;
    l->type = RT_MDEVICE_LAYOUT;
    l->name = name;
    l->row = rows;
    l->column = columns;
    // With no device the layout keeps its row and column counts but has no cell.
    if (!device.empty()) {
        MDEVICE_CELL c;
        c.oid = device;
        c.beginindex = {0, 0};
        // Columns come first here although the parameters take rows first: 1 row by 3 columns ends
        // at {3, 1}.
        c.endindex = {columns, rows};
        l->device.push_back(c);
    }
    return l;
}

inline std::shared_ptr<TVK_WINDOW> MakeChannelWindow(unsigned handle, const std::wstring &device, unsigned channel,
                                                     const std::wstring &signal)
{
    auto w = std::make_shared<TVK_WINDOW>();
    w->handle = handle;
    w->type = WT_MDEVICE;
    WND_SPATH_NODE n;
    n.src.oid = signal;
    n.src.type = RT_SIGNAL;
    n.dest.oid = device;
    n.dest.type = RT_MDEVICE;
    // Channels count from 1, as the sound test's one-channel device shows.
    n.dest.channel = channel;
    w->spathroad.push_back(n);
    return w;
}

} // namespace walltest
