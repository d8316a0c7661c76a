// CMDeviceLayoutWnd's hit tests and channel texts (see MDeviceLayoutWnd.h):
// the device and channel under a point, and the signals shown per channel.
#include "MDeviceLayout_p.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/DefaultWndAgent.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/AudioCtrl.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>

#include <cmath>

// ---- Hit tests and channel texts -----------------------------------------------------------

std::wstring CMDeviceLayoutWnd::GetMDeviceIDByCubeIndex(int row, int column) const
{
    // The detail view shows one device on the whole grid, so the cell does not matter there and
    // the selected device is the answer even without a layout.
    if (m_detailMode)
        return SelectedDeviceId();
    if (!m_layout)
        return {};
    for (const auto &p : m_layout->device)
        if (mdevice::Contains(p, column, row))
            return p.oid;
    // Saved positions are searched first, so where a saved and an unsaved block cover the same
    // cell the saved device wins.
    for (const auto &p : m_unsavedPositions)
        if (mdevice::Contains(p, column, row))
            return p.oid;
    return {};
}

// Works like GetMDeviceIDByCubeIndex but takes a point, turned into a cell with the given window
// rectangle. It does not look at m_detailMode, so the answer comes from the layout's blocks in
// either view.
std::wstring CMDeviceLayoutWnd::GetMDeviceIDByPoint(const QPoint &point, const QRect &windowRect) const
{
    if (!m_layout)
        return {};
    const WALL_CUBE_INDEX cell = FindMDeviceIndexByPoint(point, windowRect);
    for (const auto &p : m_layout->device)
        if (mdevice::Contains(p, cell.x, cell.y))
            return p.oid;
    for (const auto &p : m_unsavedPositions)
        if (mdevice::Contains(p, cell.x, cell.y))
            return p.oid;
    return {};
}

// Splits the device's area into its channels and hit-tests the point in that smaller grid. The
// cell is filled in even when the result is false, and channel is then -1. The point is in screen
// coordinates and is mapped to the client area just before the channel test.
bool CMDeviceLayoutWnd::FindInnerMDeviceIndexAndChannelNoByPoint(const QPoint &screenPoint, WALL_CUBE_INDEX &cell,
                                                                 int &channel)
{
    channel = -1;
    cell = FindInnerMDeviceIndexByPoint(screenPoint);
    auto device = mdevice::FindDevice(GetMDeviceIDByCubeIndex(cell), false);
    if (!device)
        return false;
    int rows = 1, columns = 1;
    DivideChannelNum(device.get(), rows, columns);
    const QRect &g = m_grid.gridRect;
    // In the detail view the device's channels each take a full grid cell, so the area spans rows
    // by columns cells from the grid's corner. In the layout view the channels share the one cell
    // under the point.
    QRect area = m_detailMode ? QRect(g.left(), g.top(), columns * m_grid.cellWidth, rows * m_grid.cellHeight)
                              : QRect(g.left() + cell.x * m_grid.cellWidth, g.top() + cell.y * m_grid.cellHeight,
                                      m_grid.cellWidth, m_grid.cellHeight);
    const MDeviceLayoutGrid sub = MDeviceLayoutGrid::Over(area, rows, columns);
    int k = 0;
    if (sub.HitTestChannel(mapFromGlobal(screenPoint), k))
        channel = k;
    return channel != -1;
}

// Leaves its findings in m_selectedChannel and m_selectedWndId, both reset to 0 first so a miss
// keeps nothing from an earlier click. The result is true in one case: a channel was hit but the
// device has no entry in m_wndIdsByChannel. The fallback below reads m_selectedDevice, so that
// must already be the device deviceId names.
bool CMDeviceLayoutWnd::GetMDeviceWndId(const QPoint &clientPoint, const std::wstring &deviceId)
{
    m_selectedChannel = 0;
    m_selectedWndId = 0;
    int k = 0;
    if (!m_grid.HitTestChannel(clientPoint, k))
        return false;
    m_selectedChannel = k;
    auto dev = m_wndIdsByChannel.find(deviceId);
    if (dev == m_wndIdsByChannel.end())
        return true;
    auto ch = dev->second.find(static_cast<unsigned>(k));
    if (k != 0 && ch != dev->second.end()) {
        // The set is ordered, so the window with the lowest id stands for the channel.
        if (!ch->second.empty())
            m_selectedWndId = *ch->second.begin();
        return false;
    }
    // Several windows per channel: a channel past the device's inputs falls
    // back on the one below it. One window per channel: no second look.
    auto *device = dynamic_cast<MDEVICE_RESOURCE *>(m_selectedDevice.get());
    // With four inputs, a hit on channel 5 finds 4 < 5 and selects channel 4 and its first window.
    if (!m_form.oneWindowPerChannel && device && device->inport.size() < static_cast<unsigned>(k)) {
        m_selectedChannel = k - 1;
        auto &ids = dev->second[static_cast<unsigned>(k - 1)];
        if (!ids.empty())
            m_selectedWndId = *ids.begin();
    }
    return false;
}

// In the layout view this also changes the selection: m_selectedDevice becomes the device of the
// block that was hit. It is null when the local look-up finds nothing, although the result is
// still true, so callers test the pointer themselves.
bool CMDeviceLayoutWnd::CheckMDeviceSelect(const QPoint &p)
{
    if (!m_layout)
        return false;
    if (m_detailMode)
        return m_grid.frameRect.contains(p);
    const QRect &g = m_grid.gridRect;
    auto inside = [&](const MDEVICE_POSITION &pos) {
        // The index is widened first, so the edge is worked out in 64 bits. With the grid at 0 and
        // cells 100 wide, a block from index 1 to 3 runs from 100 to 300; the comparisons are
        // strict, so x from 101 to 299 counts as inside.
        const long long l = g.left() + static_cast<long long>(pos.beginindex.x) * m_grid.cellWidth;
        const long long r = g.left() + static_cast<long long>(pos.endindex.x) * m_grid.cellWidth;
        const long long t = g.top() + static_cast<long long>(pos.beginindex.y) * m_grid.cellHeight;
        const long long b = g.top() + static_cast<long long>(pos.endindex.y) * m_grid.cellHeight;
        return l < p.x() && p.x() < r && t < p.y() && p.y() < b;
    };
    for (const auto *list : {&m_layout->device, &m_unsavedPositions})
        for (const auto &pos : *list)
            if (inside(pos)) {
                std::shared_ptr<TVK_RESOURCE> r;
                FindLocalResourceByID(RT_MDEVICE, pos.oid, r);
                m_selectedDevice = r;
                return true;
            }
    return false;
}

// Goes from the device to its window ids, from these to the windows, and from each window's path
// items to the signals. The channel handed to visit comes from the path item, not from the map
// key, and one channel can be visited several times. Items whose signal is not found locally are
// skipped.
void CMDeviceLayoutWnd::VisitChannelSignals(const std::wstring &deviceId,
                                            const std::function<void(unsigned, const std::wstring &)> &visit) const
{
    if (deviceId.empty() || m_wndIdsByChannel.empty())
        return;
    auto dev = m_wndIdsByChannel.find(deviceId);
    if (dev == m_wndIdsByChannel.end())
        return;
    // Gathering the ids in one set first means a window listed under several channels is still
    // walked once.
    std::set<unsigned> ids;
    for (const auto &[channel, set] : dev->second)
        ids.insert(set.begin(), set.end());
    for (const auto &w : m_windows) {
        if (!ids.count(w->handle))
            continue;
        for (const auto &item : w->spathroad) {
            std::shared_ptr<TVK_RESOURCE> signal;
            if (FindLocalResourceByID(RT_SIGNAL, item.src.oid, signal) && signal)
                visit(item.dest.channel, signal->name);
        }
    }
}

// Keeps one name per channel: when several windows feed a channel, the last one visited overwrites
// the others.
void CMDeviceLayoutWnd::GetMDeviceChannelSignal(const std::wstring &deviceId, ChannelSignal &out)
{
    VisitChannelSignals(deviceId, [&out](unsigned channel, const std::wstring &name) { out[channel] = name; });
}

void CMDeviceLayoutWnd::GetMDeviceChannelSignal(const std::shared_ptr<TVK_RESOURCE> &device, ChannelSignal &out)
{
    if (device)
        GetMDeviceChannelSignal(device->oid, out);
}

// Channels 1 and 2 showing A and B add a line break and "[A, B]"; the names follow channel order
// because the map is sorted.
void CMDeviceLayoutWnd::AppendSignalJoin(const ChannelSignal &names, std::wstring &text)
{
    if (names.empty())
        return;
    // One bracket on a line of its own, whatever the text held before.
    bool first = true;
    for (const auto &[channel, name] : names) {
        text += first ? L"\n[" : L", ";
        text += name;
        first = false;
    }
    text += L"]";
}

// Channels is not cleared, so names the caller left in it for other channels appear in the text
// too.
void CMDeviceLayoutWnd::GetAllSignalsInfo(const std::shared_ptr<TVK_RESOURCE> &device, std::wstring &text,
                                          ChannelSignal &channels)
{
    GetMDeviceChannelSignal(device, channels);
    AppendSignalJoin(channels, text);
}

// Collects every name of a channel in a sorted set, so a signal shown twice on it is listed once.
// With one window per channel it goes through the single-name variant, and each set then holds
// exactly one name.
std::map<unsigned, std::set<std::wstring>> CMDeviceLayoutWnd::GetMDeviceChannelSignal(const std::wstring &deviceId)
{
    std::map<unsigned, std::set<std::wstring>> out;
    if (m_form.oneWindowPerChannel) {
        ChannelSignal one;
        GetMDeviceChannelSignal(deviceId, one);
        for (const auto &[channel, name] : one)
            out[channel].insert(name);
        return out;
    }
    VisitChannelSignals(deviceId,
                        [&out](unsigned channel, const std::wstring &name) { out[channel].insert(name); });
    return out;
}

std::map<unsigned, std::set<std::wstring>> CMDeviceLayoutWnd::ChannelSignals(const std::wstring &id)
{
    return GetMDeviceChannelSignal(id);
}

// Unlike AppendSignalJoin, gives each name a bracket on its own line: a channel with A and B
// yields "[A]" and "[B]" on two lines. Channel -1 takes the whole map; a channel without an entry
// gives an empty text.
std::wstring CMDeviceLayoutWnd::GetChannelSignalText(int channel, const std::map<unsigned, std::set<std::wstring>> &map)
{
    std::wstring text;
    for (const auto &[k, names] : map) {
        if (channel != -1 && k != static_cast<unsigned>(channel))
            continue;
        for (const auto &n : names)
            text += L"\n[" + n + L"]";
    }
    return text;
}
