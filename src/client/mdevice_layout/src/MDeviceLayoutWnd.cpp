// CMDeviceLayoutWnd: the windows open on the layout's devices, the buttons,
// the detail view of one device, painting, clicks and drops. Beside it:
// MDeviceLayoutHitTest.cpp (hit tests, channel texts), MDeviceLayoutMenu.cpp
// (the full menu and its commands), MDeviceLayoutAudio.cpp (a channel's audio).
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

// Keeps track of the windows open on the layout's devices and turns that into painted texts,
// selections and requests for new windows. m_wndIdsByChannel maps device and channel to window ids
// and m_windows holds the windows; texts are found by going from one to the other, so open and
// close notices update both. Positions are split between m_layout->device and m_unsavedPositions.
// m_detailMode decides what m_grid means: cells of the layout, or channels of m_selectedDevice
// counted from 1. Double clicks enter the detail view and OnReturnToLayout leaves it, each
// recomputing the cell size.
CMDeviceLayoutWnd::CMDeviceLayoutWnd(QWidget *parent, const std::shared_ptr<TVK_RESOURCE> &layout, QWidget *notify,
                                     mdevice::Form form)
    : CMDeviceLayoutWndBase(parent, layout, notify, std::move(form)),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"mdevice layout"))
{
    InitRightMenu();
    InitSubButton();
}

CMDeviceLayoutWnd::~CMDeviceLayoutWnd()
{
    // The answer posted by OnMenuReleaseDevice captures this, so the worker is stopped before any
    // member is destroyed.
    m_worker->Stop();
}

// ---- Buttons and menu ----------------------------------------------------------------------

void CMDeviceLayoutWnd::InitSubButton()
{
    // The old pair goes first, so calling this again does not leave hidden duplicates among the
    // window's children.
    delete m_returnButton;
    delete m_closeButton;
    m_returnButton = new CSUIButton(this);
    m_returnButton->setText(mdevice::Q(Tr(L"IDS_STR_RETURNTOLAYOUT")));
    ui::SetCtrlId(m_returnButton, 100);
    // Both buttons start hidden; the return button appears when ShowMDeviceDetail opens a device.
    m_returnButton->hide();
    connect(m_returnButton, &QPushButton::clicked, this, [this] { OnReturnToLayout(); });
    m_closeButton = new CSUIButton(this);
    m_closeButton->setText(mdevice::Q(Tr(m_form.closeKey)));
    ui::SetCtrlId(m_closeButton, 101);
    m_closeButton->hide();
    connect(m_closeButton, &QPushButton::clicked, this, [this] { OnCloseVoice(); });
}

void CMDeviceLayoutWnd::CleanupMemory()
{
    // The buttons stay children of the window, which deletes them.
    m_returnButton = nullptr;
    m_closeButton = nullptr;
}

// The ids given here are the ones DoContextMenu enables and OnCommand dispatches, so a new or
// renumbered item has to be changed in all three. DoContextMenu also switches 13 to 18 as a range,
// which needs the device items to stay contiguous.
void CMDeviceLayoutWnd::InitRightMenu()
{
    m_rightMenu = std::make_unique<CSUIMenu>();
    auto add = [this](unsigned id, const wchar_t *key) { m_rightMenu->AppendMenuW(ui::MF_STRING, id, Tr(key).c_str()); };
    add(13, L"IDS_STR_CLOSECHANNELSIGNAL");
    add(14, L"IDS_STR_CLOSEDEVICESIGNAL");
    add(15, L"IDS_STR_INPUTSIGNALPATH");
    m_rightMenu->AppendMenuW(ui::MF_SEPARATOR);
    add(16, L"IDS_STR_VIEW");
    add(17, L"IDS_STR_MODIFY");
    add(18, L"IDS_STR_RELEASEMDEVICE");
    m_rightMenu->AppendMenuW(ui::MF_SEPARATOR);
    add(10, L"IDS_STR_RELEASELAYOUT");
}

void CMDeviceLayoutWnd::OnCommand(unsigned id)
{
    switch (id) {
    case 10: OnMenuCloseMDeviceLayoutWnd(); break;
    case 13: OnMenuCloseChannelSignal(); break;
    case 14: OnMenuCloseDeviceSignal(); break;
    case 15: OnMenuViewInputSignalPath(); break;
    case 16: OnMenuView(); break;
    case 17: OnMenuModify(); break;
    case 18: OnMenuReleaseDevice(); break;
    // Ids this class does not know go on to the base class, which would miss its own commands
    // without this line.
    default: CMDeviceLayoutWndBase::OnCommand(id); break;
    }
}

// ---- Layout bookkeeping --------------------------------------------------------------------

void CMDeviceLayoutWnd::RefreshMDeviceLayoutRes(const MDEVICE_LAYOUT_RESOURCE *res)
{
    if (!res || !m_layout)
        return;
    // Copies into the existing object instead of replacing the pointer, so other holders of the
    // layout see the new values. The cast limits this assignment to the common resource part; the
    // layout's own fields follow one by one.
    static_cast<TVK_RESOURCE &>(*m_layout) = static_cast<const TVK_RESOURCE &>(*res);
    m_layout->row = res->row;
    m_layout->column = res->column;
    m_layout->device = res->device;
    // A device now in the saved list must leave the unsaved one, or Draw would paint its block
    // twice.
    m_unsavedPositions.remove_if([res](const MDEVICE_POSITION &u) {
        for (const auto &p : res->device)
            if (p.oid == u.oid)
                return true;
        return false;
    });
    update();
}

// Puts the reported positions into the unsaved list, where they stay until RefreshMDeviceLayoutRes
// finds the device in the saved layout. An older position of the first device is dropped from both
// lists beforehand, so a moved device does not keep its old block.
void CMDeviceLayoutWnd::OnAddMDeviceToLayout(const MDEVICE_LAYOUT_RESOURCE *res)
{
    if (!res || res->device.empty())
        return;
    const std::wstring id = res->device.front().oid;
    std::shared_ptr<TVK_RESOURCE> found;
    FindLocalResourceDetailByID(RT_MDEVICE, id, found);
    if (!m_selectedDevice && found) {
        auto d = std::make_shared<MDEVICE_RESOURCE>();
        // Only the common resource part is copied; the fields that MDEVICE_RESOURCE adds keep
        // their defaults.
        static_cast<TVK_RESOURCE &>(*d) = static_cast<const TVK_RESOURCE &>(*found);
        m_selectedDevice = d;
    }
    auto eraseFirst = [&id](std::list<MDEVICE_POSITION> &list) {
        for (auto it = list.begin(); it != list.end(); ++it)
            if (IsSameTextNoCase(it->oid, id)) {
                list.erase(it);
                // Returning at once is required, since the erase has invalidated the loop's
                // iterator.
                return;
            }
    };
    eraseFirst(m_unsavedPositions);
    if (m_layout)
        eraseFirst(m_layout->device);
    for (const auto &p : res->device)
        m_unsavedPositions.push_back(p);
    update();
}

// Touches the unsaved positions alone; a device in the saved layout stays until a refresh delivers
// a list without it.
void CMDeviceLayoutWnd::OnDelMDeviceFromLayout(const MDEVICE_LAYOUT_RESOURCE *res)
{
    if (!res)
        return;
    bool removed = false;
    for (const auto &p : res->device)
        for (auto it = m_unsavedPositions.begin(); it != m_unsavedPositions.end(); ++it)
            if (it->oid == p.oid) {
                m_unsavedPositions.erase(it);
                removed = true;
                // Leaves the inner loop, whose iterator is no longer valid, and goes on with the
                // next reported device.
                break;
            }
    // Nothing changes on screen when no position matched, so the repaint is saved.
    if (removed)
        update();
}

// Files the window under the device and channel of its first path node, so a window without a path
// cannot be placed and is ignored. The index operators create the device and channel entries on
// first use.
void CMDeviceLayoutWnd::OnOpenMdeviceWnd(const std::wstring &, const std::shared_ptr<TVK_WINDOW> &wnd)
{
    if (!wnd || wnd->spathroad.empty())
        return;
    const WND_SPATH_NODE &first = wnd->spathroad.front();
    std::set<unsigned> &ids = m_wndIdsByChannel[first.dest.oid][first.dest.channel];
    // With one window per channel the first one reported keeps the channel.
    if (!m_form.oneWindowPerChannel || ids.empty())
        ids.insert(wnd->handle);
    // A window reported twice must not be listed twice. The object stored first is kept, and a
    // later one with the same handle is not taken over. A window that lost its channel to an
    // earlier one is still added to m_windows.
    bool known = false;
    for (const auto &w : m_windows)
        known = known || w->handle == wnd->handle;
    if (!known)
        m_windows.push_back(wnd);
    update();
}

void CMDeviceLayoutWnd::OnCloseMDeviceWnd(unsigned wndId)
{
    for (auto &[device, channels] : m_wndIdsByChannel) {
        for (auto it = channels.begin(); it != channels.end(); ++it)
            if (it->second.count(wndId)) {
                if (wndId == m_audioWndId && m_audioCtrl) {
                    // Changed before OnCloseVoice runs, so the audio state no longer names the
                    // window that has just closed.
                    m_audioWndId = 0xFFFFFFFFu;
                    OnCloseVoice();
                }
                channels.erase(it);
                update();
                // Ends the search in this device, as the erase invalidated the iterator; the outer
                // loop still looks through the other devices.
                break;
            }
    }
    m_windows.remove_if([wndId](const std::shared_ptr<TVK_WINDOW> &w) { return w->handle == wndId; });
}

// Replaces both records together, so ids and windows must come from the same moment: an id without
// its window yields no signal text. No repaint is requested here.
void CMDeviceLayoutWnd::InitWindowList(const ChannelWindows &wndIdsByChannel,
                                       const std::list<std::shared_ptr<TVK_WINDOW>> &windows)
{
    m_windows = windows;
    m_wndIdsByChannel = wndIdsByChannel;
}

// Wraps each single id in a set of one, so the rest of the class works with one form of the map
// whichever variant the caller has.
void CMDeviceLayoutWnd::InitWindowList(const ChannelWindow &wndIdByChannel,
                                       const std::list<std::shared_ptr<TVK_WINDOW>> &windows)
{
    ChannelWindows map;
    for (const auto &[device, channels] : wndIdByChannel) {
        auto &entry = map[device];
        for (const auto &[channel, id] : channels)
            entry[channel].insert(id);
    }
    InitWindowList(map, windows);
}

// The reverse of the single-id InitWindowList: a channel with windows 7 and 12 is given as 7, the
// lowest. Channels with an empty set are left out, while a device without windows still gets an
// empty entry.
CMDeviceLayoutWnd::ChannelWindow CMDeviceLayoutWnd::WindowByChannel() const
{
    ChannelWindow out;
    for (const auto &[device, channels] : m_wndIdsByChannel) {
        auto &entry = out[device];
        for (const auto &[channel, ids] : channels)
            if (!ids.empty())
                entry[channel] = *ids.begin();
    }
    return out;
}

void CMDeviceLayoutWnd::GetLayoutWindowList(std::list<std::shared_ptr<TVK_WINDOW>> &out) const
{
    out = m_windows;
}

// ---- Painting, sizing, clicks --------------------------------------------------------------

void CMDeviceLayoutWnd::Draw(QPainter *dc, const QRect &r)
{
    dc->fillRect(r, mdevice::kBackground);
    mdevice::Frame(dc, m_grid.frameRect, mdevice::kLine);
    if (m_detailMode) {
        // Built once for the whole paint, because each call walks the device's windows and their
        // signals; the cells then just pick their channel from it.
        const auto map = GetMDeviceChannelSignal(SelectedDeviceId());
        for (int row = 0; row < m_grid.rows; ++row)
            for (int c = 0; c < m_grid.columns; ++c) {
                // Channels count from 1, row by row: with three columns, row 1 and column 0 give 1
                // * 3 + 0 + 1 = 4. Hit tests and the window map rely on the same numbering.
                const int k = row * m_grid.columns + c + 1;
                m_grid.DrawCell(dc, c, row, Tr(L"IDS_STR_CHANNEL") + std::to_wstring(k) + GetChannelSignalText(k, map),
                                L"", true, false);
            }
        DrawTitle(dc, Tr(L"IDS_STR_MDEVICE") + L" " + m_grid.title);
        return;
    }
    // The empty cells come first because the device blocks are painted over them.
    for (int row = 0; row < m_grid.rows; ++row)
        for (int c = 0; c < m_grid.columns; ++c)
            m_grid.DrawCell(dc, c, row, L"", L"", false, false);
    DrawTitle(dc, Tr(L"IDS_STR_MDEVICELAYOUT") + L" " + (m_layout ? m_layout->name : std::wstring()));
    if (!m_layout)
        return;
    for (const auto &p : m_layout->device)
        DrawMDeviceBlock(dc, p, true);
    // Painted last, so an unsaved block covers a saved one in the same place.
    for (const auto &p : m_unsavedPositions)
        DrawMDeviceBlock(dc, p, true);
}

void CMDeviceLayoutWnd::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QRect c = rect();
    // The right edge is computed because QRect::right() gives left + width - 1, one pixel less
    // than wanted here.
    const int l = c.left(), t = c.top(), r = c.left() + c.width();
    // A fifth of the width, 2 pixels from the top and right edges: a window 500 wide puts the
    // button at x = 398 with width 100. Both buttons get this same rectangle, which is why
    // ShowMDeviceDetail hides one when it shows the other.
    const QRect buttons(r - (r - l) / 5 - 2, t + 2, (r - 2) - (r - (r - l) / 5 - 2), 26);
    if (m_returnButton)
        m_returnButton->setGeometry(buttons);
    if (m_closeButton)
        m_closeButton->setGeometry(buttons);
    LayoutGridRect();
    AdjustCurrentMDeviceLayout();
}

// A left click on a channel of the detail view selects the channel, its first window and that
// window's signal. Other clicks, and all clicks in the layout view, go to QWidget unchanged.
void CMDeviceLayoutWnd::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() != Qt::LeftButton || !m_detailMode || !m_grid.PtInGrid(p)) {
        QWidget::mousePressEvent(event);
        return;
    }
    int k = 0;
    if (!m_grid.HitTestChannel(p, k))
        return;
    m_selectedChannel = k;
    // Cleared before the look-ups, so a channel without a window leaves 0 and not the window of
    // the channel clicked before.
    m_selectedWndId = 0;
    auto dev = m_wndIdsByChannel.find(SelectedDeviceId());
    if (dev == m_wndIdsByChannel.end())
        return;
    auto ch = dev->second.find(static_cast<unsigned>(k));
    if (ch == dev->second.end() || ch->second.empty())
        return;
    m_selectedWndId = *ch->second.begin();
    for (const auto &w : m_windows)
        if (w->handle == m_selectedWndId && !w->spathroad.empty()) {
            std::shared_ptr<TVK_RESOURCE> s;
            // The signal is taken from the window's first path node. A failed look-up stores null,
            // so users of m_selectedSignal have to test it.
            FindLocalResourceDetailByID(RT_SIGNAL, w->spathroad.front().src.oid, s);
            m_selectedSignal = s;
        }
}

namespace {

// Gives -1 when the device has no such property and 0 when its text is not a number or does not
// fit. Neither value passes the caller's tests for one screen or for two and more. std::stoll
// reads leading digits, so "4x" counts as 4.
long long ScreenCount(const MDEVICE_RESOURCE &d)
{
    auto it = d.extra.find(L"N-Screen");
    if (it == d.extra.end())
        return -1;
    try {
        return std::stoll(it->second);
    } catch (...) {
        return 0;
    }
}

} // namespace

// In the detail view finds the channel under the cursor for the audio control. In the layout view
// it opens the detail view for a device with several channels, or goes straight to the audio of a
// device with one.
void CMDeviceLayoutWnd::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    m_selectedChannel = 0;
    // Besides testing the point, CheckMDeviceSelect sets m_selectedDevice in the layout view, so
    // it has to run before the device is read below.
    if (event->button() != Qt::LeftButton || !CheckMDeviceSelect(p))
        return;
    auto *device = dynamic_cast<MDEVICE_RESOURCE *>(m_selectedDevice.get());
    if (!device || device->type != RT_MDEVICE)
        return;
    bool single = false;
    if (m_detailMode) {
        if (m_grid.rows > 0 && m_grid.columns > 0) {
            const QRect &g = m_grid.gridRect;
            const int w = g.width() / m_grid.columns, h = g.height() / m_grid.rows;
            if (w > 0 && h > 0) {
                // Rounding up gives a column counted from 1, while the row below counts from 0.
                // With cells 100 by 100 and four columns, an offset of 250 and 120 gives column 3
                // and row 1, so channel 3 + 1 * 4 = 7.
                const int column = static_cast<int>(std::ceil(double(p.x() - g.left()) / double(w)));
                m_selectedChannel = column + ((p.y() - g.top()) / h) * m_grid.columns;
            }
        }
    } else {
        const bool lcd = device->model == L"LCD";
        const bool wirt = device->model == L"NOXA-WIRT3000";
        const long long screens = ScreenCount(*device);
        // Each model has its own source for the channel count: the number of inputs for one, the
        // screen property for the other. Any other model has no detail view and ends up with
        // neither branch.
        if ((lcd && device->inportcount > 1) || (wirt && screens >= 2)) {
            // An audio control left open would lie over the grid that is about to change.
            if (AudioVisible()) {
                m_audioCtrl->hide();
                m_closeButton->hide();
            }
            ShowMDeviceDetail(true);
            m_detailMode = true;
            long long n = lcd ? static_cast<long long>(device->inportcount) : screens;
            // A count above the limit is not clamped to it but replaced by 1, so the view opens
            // with the grid for a single channel.
            if (n > mdevice::kMaxChannels)
                n = 1;
            if (n >= 0)
                GetSquareRowCol(static_cast<int>(n), &m_grid.rows, &m_grid.columns);
            m_grid.title = device->name;
            m_grid.frameRect = m_grid.gridRect;
            if (m_grid.columns > 0 && m_grid.rows > 0) {
                // The division drops the remainder: 1000 pixels over three columns give 333 each
                // and leave one pixel unused. The guard above keeps an empty grid from dividing by
                // zero.
                m_grid.cellWidth = m_grid.gridRect.width() / m_grid.columns;
                m_grid.cellHeight = m_grid.gridRect.height() / m_grid.rows;
            }
            update();
        } else if ((lcd && device->inportcount == 1) || (wirt && screens == 1)) {
            // One channel needs no detail view. The flag tells the audio step so, because
            // m_selectedChannel stays 0 here, and the window is looked up under channel 1.
            single = true;
            auto dev = m_wndIdsByChannel.find(device->oid);
            if (dev != m_wndIdsByChannel.end()) {
                auto ch = dev->second.find(1);
                if (ch != dev->second.end() && !ch->second.empty())
                    m_selectedWndId = *ch->second.begin();
            }
        }
    }
    // After a detail view has just been opened the channel is 0 and single is false, so that
    // double click does not start any audio.
    if (m_selectedChannel != 0 || single)
        ProcessAudioCtrlIfLButtonDBClick(single, m_selectedChannel);
    QWidget::mouseDoubleClickEvent(event);
}

// Undoes the double click that opened a device: hides its controls, gives the grid the layout's
// rows and columns again and repaints.
void CMDeviceLayoutWnd::OnReturnToLayout()
{
    m_returnButton->hide();
    // The audio control may never have been created, so it is tested before use.
    if (m_audioCtrl) {
        m_audioCtrl->hide();
        m_closeButton->hide();
    }
    // Must come before the cell size is worked out below, which would otherwise still divide by
    // the device's channel grid.
    ReturnToMDeviceLayout();
    m_detailMode = false;
    if (parentWidget()) {
        m_grid.frameRect = m_grid.gridRect;
        if (m_grid.columns > 0 && m_grid.rows > 0) {
            m_grid.cellWidth = m_grid.gridRect.width() / m_grid.columns;
            m_grid.cellHeight = m_grid.gridRect.height() / m_grid.rows;
        }
        update();
    }
}

// Restores just the row and column counts; the caller has to recompute the cell size. Without a
// layout the grid keeps the detail view's counts.
void CMDeviceLayoutWnd::ReturnToMDeviceLayout()
{
    if (m_layout) {
        m_grid.rows = static_cast<int>(m_layout->row);
        m_grid.columns = static_cast<int>(m_layout->column);
    }
}

// Switches buttons only. The caller sets m_detailMode and the grid, and passing false does not
// bring the close button back.
void CMDeviceLayoutWnd::ShowMDeviceDetail(bool show)
{
    m_returnButton->setVisible(show);
    if (show)
        m_closeButton->hide();
}

// ---- Opening windows by a drop -------------------------------------------------------------

bool CMDeviceLayoutWnd::OpenMDeviceWnd(const std::wstring &deviceId,
                                       const std::vector<std::shared_ptr<TVK_RESOURCE>> &sources, const QPoint &point,
                                       std::list<CREATE_WALL_WND_PARAM> &out)
{
    using Rule = mdevice::Form::DropChannel;
    // An unknown device ends the call before out is touched.
    auto device = mdevice::FindDevice(deviceId, true);
    if (!device)
        return false;
    const Rule rule = m_form.dropChannel;
    if (rule != Rule::ChannelViewOnly && m_layout)
        // The device's block is sought among the unsaved positions, which
        // take the saved ones they lack.
        for (const auto &p : m_layout->device) {
            // A device already among the unsaved positions keeps the one it has there, so its
            // newer place wins over the saved one.
            bool unsaved = false;
            for (const auto &u : m_unsavedPositions)
                unsaved = unsaved || u.oid == p.oid;
            if (!unsaved)
                m_unsavedPositions.push_back(p);
        }
    // The channel under the point in the device's block of the layout view;
    // the point and the grid are both in this window's client coordinates.
    auto blockChannel = [&]() {
        for (const auto &u : m_unsavedPositions) {
            if (u.oid != deviceId)
                continue;
            const QRect &g = m_grid.gridRect;
            // Turns cell indexes into pixels: with the grid at 10 and cells 120 wide, a begin
            // index of 2 gives 10 + 240 = 250. The end index lies one past the last cell, so r - l
            // is the full width of the block.
            const int l = g.left() + static_cast<int>(u.beginindex.x) * m_grid.cellWidth;
            const int t = g.top() + static_cast<int>(u.beginindex.y) * m_grid.cellHeight;
            const int r = g.left() + static_cast<int>(u.endindex.x) * m_grid.cellWidth;
            const int b = g.top() + static_cast<int>(u.endindex.y) * m_grid.cellHeight;
            int rows = 1, columns = 1;
            DivideChannelNum(device.get(), rows, columns);
            int k = 0;
            if (MDeviceLayoutGrid::Over(QRect(l, t, r - l, b - t), rows, columns).HitTestChannel(point, k))
                return k;
            // The device's block was found but the point misses its channels; looking further
            // would not help, so the search ends.
            return -1;
        }
        return -1;
    };
    auto viewChannel = [&]() {
        int k = 0;
        return m_grid.HitTestChannel(point, k) ? k : -1;
    };
    // Several sources cannot all go to the one channel seen in the detail view, so each rule asks
    // for a single source there.
    const bool single = sources.size() == 1;
    const bool inGrid = m_grid.PtInGrid(point);
    int channel = -1;
    switch (rule) {
    case Rule::BlockOrChannelView:
        // This rule looks for the block's channel in the layout view whatever the number of
        // sources; only its detail view part needs exactly one.
        if (!m_detailMode)
            channel = blockChannel();
        if (channel == -1 && inGrid && (m_grid.rows || m_grid.columns) && single && m_detailMode)
            channel = viewChannel();
        break;
    case Rule::OneSignalBlockOrChannelView:
        // Here the single source is required in both views, and the point must lie in the grid.
        if (inGrid && (m_grid.rows || m_grid.columns) && single)
            channel = m_detailMode ? viewChannel() : blockChannel();
        break;
    case Rule::ChannelViewOnly:
        // A grid of one cell offers no choice of channel, so the channel stays -1 and the path
        // keeps its own.
        if (inGrid && (m_grid.rows > 1 || m_grid.columns > 1) && single && m_detailMode)
            channel = viewChannel();
        break;
    }
    out.resize(1);
    CREATE_WALL_WND_PARAM &wall = out.front();
    wall.window.resize(1);
    CREATE_WND_PARAM &param = wall.window.front();
    param.type = WT_MDEVICE;
    // resize(1) keeps an element the caller already had in out, so its old path is emptied before
    // the new one is generated.
    param.spathroad.clear();
    GenNWndRoad(sources, device.get(), param.spathroad);
    // Applied after GenNWndRoad, so the channel under the point replaces the one in each generated
    // item. With -1 the generated channels stand.
    if (channel != -1)
        for (auto &item : param.spathroad)
            item.dest.channel = static_cast<std::uint32_t>(channel);
    return true;
}

// ---- Hooks and look-ups for other users of the class ---------------------------------------

bool CMDeviceLayoutWnd::findWndIDByMDevice(const std::wstring &deviceId, std::set<unsigned> &ids, bool) const
{
    for (const auto &w : m_windows)
        if (!w->spathroad.empty() && IsSameTextNoCase(w->spathroad.front().dest.oid, deviceId))
            ids.insert(w->handle);
    return !ids.empty();
}

// First joins the names of each channel, then all channels: A and B on channel 1 with C on channel
// 2 end up as "[A, B, C]" on a new line. The map is replaced, while text is appended to. A null
// device changes neither.
void CMDeviceLayoutWnd::GetAllSignalsInfo(const MDEVICE_RESOURCE *device, std::wstring &text,
                                          std::map<unsigned, std::set<std::wstring>> &map)
{
    if (!device)
        return;
    map = GetMDeviceChannelSignal(device->oid);
    ChannelSignal names;
    for (const auto &[channel, set] : map)
        for (const auto &name : set)
            names[channel] = names[channel].empty() ? name : names[channel] + L", " + name;
    AppendSignalJoin(names, text);
}

// Appends one bracketed line for each window on the channel, in the order of m_windows and without
// merging equal names. An unknown device or channel leaves text as it was.
void CMDeviceLayoutWnd::GetPrintInfo(const MDEVICE_RESOURCE *device, unsigned channel, std::wstring &text) const
{
    if (!device)
        return;
    auto dev = m_wndIdsByChannel.find(device->oid);
    if (dev == m_wndIdsByChannel.end())
        return;
    auto ch = dev->second.find(channel);
    if (ch == dev->second.end())
        return;
    for (const auto &w : m_windows) {
        if (!ch->second.count(w->handle))
            continue;
        for (const auto &item : w->spathroad) {
            if (item.dest.channel != channel)
                continue;
            std::shared_ptr<TVK_RESOURCE> s;
            if (FindLocalResourceByID(RT_SIGNAL, item.src.oid, s) && s)
                text += L"\n[" + s->name + L"]";
            // The first path item on this channel settles the window, even when its signal was not
            // found, so a window adds at most one line.
            break;
        }
    }
}
