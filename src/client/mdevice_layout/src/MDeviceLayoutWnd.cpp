// CMDeviceLayoutWnd: the windows open on the layout's devices, the channel
// texts, the detail view of one device, the full menu and its commands, and
// the audio control of a channel's window.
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
    m_worker->Stop();
}

// ---- Buttons and menu ----------------------------------------------------------------------

void CMDeviceLayoutWnd::InitSubButton()
{
    delete m_returnButton;
    delete m_closeButton;
    m_returnButton = new CSUIButton(this);
    m_returnButton->setText(mdevice::Q(Tr(L"IDS_STR_RETURNTOLAYOUT")));
    ui::SetCtrlId(m_returnButton, 100);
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
    default: CMDeviceLayoutWndBase::OnCommand(id); break;
    }
}

// ---- Layout bookkeeping --------------------------------------------------------------------

void CMDeviceLayoutWnd::RefreshMDeviceLayoutRes(const MDEVICE_LAYOUT_RESOURCE *res)
{
    if (!res || !m_layout)
        return;
    static_cast<TVK_RESOURCE &>(*m_layout) = static_cast<const TVK_RESOURCE &>(*res);
    m_layout->row = res->row;
    m_layout->column = res->column;
    m_layout->device = res->device;
    m_unsavedPositions.remove_if([res](const MDEVICE_POSITION &u) {
        for (const auto &p : res->device)
            if (p.oid == u.oid)
                return true;
        return false;
    });
    update();
}

void CMDeviceLayoutWnd::OnAddMDeviceToLayout(const MDEVICE_LAYOUT_RESOURCE *res)
{
    if (!res || res->device.empty())
        return;
    const std::wstring id = res->device.front().oid;
    std::shared_ptr<TVK_RESOURCE> found;
    FindLocalResourceDetailByID(RT_MDEVICE, id, found);
    if (!m_selectedDevice && found) {
        auto d = std::make_shared<MDEVICE_RESOURCE>();
        static_cast<TVK_RESOURCE &>(*d) = static_cast<const TVK_RESOURCE &>(*found);
        m_selectedDevice = d;
    }
    auto eraseFirst = [&id](std::list<MDEVICE_POSITION> &list) {
        for (auto it = list.begin(); it != list.end(); ++it)
            if (IsSameTextNoCase(it->oid, id)) {
                list.erase(it);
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
                break;
            }
    if (removed)
        update();
}

void CMDeviceLayoutWnd::OnOpenMdeviceWnd(const std::wstring &, const std::shared_ptr<TVK_WINDOW> &wnd)
{
    if (!wnd || wnd->spathroad.empty())
        return;
    const WND_SPATH_NODE &first = wnd->spathroad.front();
    std::set<unsigned> &ids = m_wndIdsByChannel[first.dest.oid][first.dest.channel];
    // With one window per channel the first one reported keeps the channel.
    if (!m_form.oneWindowPerChannel || ids.empty())
        ids.insert(wnd->handle);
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
                    m_audioWndId = 0xFFFFFFFFu;
                    OnCloseVoice();
                }
                channels.erase(it);
                update();
                break;
            }
    }
    m_windows.remove_if([wndId](const std::shared_ptr<TVK_WINDOW> &w) { return w->handle == wndId; });
}

void CMDeviceLayoutWnd::InitWindowList(const ChannelWindows &wndIdsByChannel,
                                       const std::list<std::shared_ptr<TVK_WINDOW>> &windows)
{
    m_windows = windows;
    m_wndIdsByChannel = wndIdsByChannel;
}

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

// ---- Hit tests and channel texts -----------------------------------------------------------

std::wstring CMDeviceLayoutWnd::GetMDeviceIDByCubeIndex(int row, int column) const
{
    if (m_detailMode)
        return SelectedDeviceId();
    if (!m_layout)
        return {};
    for (const auto &p : m_layout->device)
        if (mdevice::Contains(p, column, row))
            return p.oid;
    for (const auto &p : m_unsavedPositions)
        if (mdevice::Contains(p, column, row))
            return p.oid;
    return {};
}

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
    QRect area = m_detailMode ? QRect(g.left(), g.top(), columns * m_grid.cellWidth, rows * m_grid.cellHeight)
                              : QRect(g.left() + cell.x * m_grid.cellWidth, g.top() + cell.y * m_grid.cellHeight,
                                      m_grid.cellWidth, m_grid.cellHeight);
    const MDeviceLayoutGrid sub = MDeviceLayoutGrid::Over(area, rows, columns);
    int k = 0;
    if (sub.HitTestChannel(mapFromGlobal(screenPoint), k))
        channel = k;
    return channel != -1;
}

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
        if (!ch->second.empty())
            m_selectedWndId = *ch->second.begin();
        return false;
    }
    // Several windows per channel: a channel past the device's inputs falls
    // back on the one below it. One window per channel: no second look.
    auto *device = dynamic_cast<MDEVICE_RESOURCE *>(m_selectedDevice.get());
    if (!m_form.oneWindowPerChannel && device && device->inport.size() < static_cast<unsigned>(k)) {
        m_selectedChannel = k - 1;
        auto &ids = dev->second[static_cast<unsigned>(k - 1)];
        if (!ids.empty())
            m_selectedWndId = *ids.begin();
    }
    return false;
}

bool CMDeviceLayoutWnd::CheckMDeviceSelect(const QPoint &p)
{
    if (!m_layout)
        return false;
    if (m_detailMode)
        return m_grid.frameRect.contains(p);
    const QRect &g = m_grid.gridRect;
    auto inside = [&](const MDEVICE_POSITION &pos) {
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

void CMDeviceLayoutWnd::VisitChannelSignals(const std::wstring &deviceId,
                                            const std::function<void(unsigned, const std::wstring &)> &visit) const
{
    if (deviceId.empty() || m_wndIdsByChannel.empty())
        return;
    auto dev = m_wndIdsByChannel.find(deviceId);
    if (dev == m_wndIdsByChannel.end())
        return;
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

void CMDeviceLayoutWnd::GetMDeviceChannelSignal(const std::wstring &deviceId, ChannelSignal &out)
{
    VisitChannelSignals(deviceId, [&out](unsigned channel, const std::wstring &name) { out[channel] = name; });
}

void CMDeviceLayoutWnd::GetMDeviceChannelSignal(const std::shared_ptr<TVK_RESOURCE> &device, ChannelSignal &out)
{
    if (device)
        GetMDeviceChannelSignal(device->oid, out);
}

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

void CMDeviceLayoutWnd::GetAllSignalsInfo(const std::shared_ptr<TVK_RESOURCE> &device, std::wstring &text,
                                          ChannelSignal &channels)
{
    GetMDeviceChannelSignal(device, channels);
    AppendSignalJoin(channels, text);
}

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

// ---- Painting, sizing, clicks --------------------------------------------------------------

void CMDeviceLayoutWnd::Draw(QPainter *dc, const QRect &r)
{
    dc->fillRect(r, mdevice::kBackground);
    mdevice::Frame(dc, m_grid.frameRect, mdevice::kLine);
    if (m_detailMode) {
        const auto map = GetMDeviceChannelSignal(SelectedDeviceId());
        for (int row = 0; row < m_grid.rows; ++row)
            for (int c = 0; c < m_grid.columns; ++c) {
                const int k = row * m_grid.columns + c + 1;
                m_grid.DrawCell(dc, c, row, Tr(L"IDS_STR_CHANNEL") + std::to_wstring(k) + GetChannelSignalText(k, map),
                                L"", true, false);
            }
        DrawTitle(dc, Tr(L"IDS_STR_MDEVICE") + L" " + m_grid.title);
        return;
    }
    for (int row = 0; row < m_grid.rows; ++row)
        for (int c = 0; c < m_grid.columns; ++c)
            m_grid.DrawCell(dc, c, row, L"", L"", false, false);
    DrawTitle(dc, Tr(L"IDS_STR_MDEVICELAYOUT") + L" " + (m_layout ? m_layout->name : std::wstring()));
    if (!m_layout)
        return;
    for (const auto &p : m_layout->device)
        DrawMDeviceBlock(dc, p, true);
    for (const auto &p : m_unsavedPositions)
        DrawMDeviceBlock(dc, p, true);
}

void CMDeviceLayoutWnd::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QRect c = rect();
    const int l = c.left(), t = c.top(), r = c.left() + c.width();
    const QRect buttons(r - (r - l) / 5 - 2, t + 2, (r - 2) - (r - (r - l) / 5 - 2), 26);
    if (m_returnButton)
        m_returnButton->setGeometry(buttons);
    if (m_closeButton)
        m_closeButton->setGeometry(buttons);
    LayoutGridRect();
    AdjustCurrentMDeviceLayout();
}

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
            FindLocalResourceDetailByID(RT_SIGNAL, w->spathroad.front().src.oid, s);
            m_selectedSignal = s;
        }
}

namespace {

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

void CMDeviceLayoutWnd::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    m_selectedChannel = 0;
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
                const int column = static_cast<int>(std::ceil(double(p.x() - g.left()) / double(w)));
                m_selectedChannel = column + ((p.y() - g.top()) / h) * m_grid.columns;
            }
        }
    } else {
        const bool lcd = device->model == L"LCD";
        const bool wirt = device->model == L"NOXA-WIRT3000";
        const long long screens = ScreenCount(*device);
        if ((lcd && device->inportcount > 1) || (wirt && screens >= 2)) {
            if (AudioVisible()) {
                m_audioCtrl->hide();
                m_closeButton->hide();
            }
            ShowMDeviceDetail(true);
            m_detailMode = true;
            long long n = lcd ? static_cast<long long>(device->inportcount) : screens;
            if (n > mdevice::kMaxChannels)
                n = 1;
            if (n >= 0)
                GetSquareRowCol(static_cast<int>(n), &m_grid.rows, &m_grid.columns);
            m_grid.title = device->name;
            m_grid.frameRect = m_grid.gridRect;
            if (m_grid.columns > 0 && m_grid.rows > 0) {
                m_grid.cellWidth = m_grid.gridRect.width() / m_grid.columns;
                m_grid.cellHeight = m_grid.gridRect.height() / m_grid.rows;
            }
            update();
        } else if ((lcd && device->inportcount == 1) || (wirt && screens == 1)) {
            single = true;
            auto dev = m_wndIdsByChannel.find(device->oid);
            if (dev != m_wndIdsByChannel.end()) {
                auto ch = dev->second.find(1);
                if (ch != dev->second.end() && !ch->second.empty())
                    m_selectedWndId = *ch->second.begin();
            }
        }
    }
    if (m_selectedChannel != 0 || single)
        ProcessAudioCtrlIfLButtonDBClick(single, m_selectedChannel);
    QWidget::mouseDoubleClickEvent(event);
}

void CMDeviceLayoutWnd::OnReturnToLayout()
{
    m_returnButton->hide();
    if (m_audioCtrl) {
        m_audioCtrl->hide();
        m_closeButton->hide();
    }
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

void CMDeviceLayoutWnd::ReturnToMDeviceLayout()
{
    if (m_layout) {
        m_grid.rows = static_cast<int>(m_layout->row);
        m_grid.columns = static_cast<int>(m_layout->column);
    }
}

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
    auto device = mdevice::FindDevice(deviceId, true);
    if (!device)
        return false;
    const Rule rule = m_form.dropChannel;
    if (rule != Rule::ChannelViewOnly && m_layout)
        // The device's block is sought among the unsaved positions, which
        // take the saved ones they lack.
        for (const auto &p : m_layout->device) {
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
            const int l = g.left() + static_cast<int>(u.beginindex.x) * m_grid.cellWidth;
            const int t = g.top() + static_cast<int>(u.beginindex.y) * m_grid.cellHeight;
            const int r = g.left() + static_cast<int>(u.endindex.x) * m_grid.cellWidth;
            const int b = g.top() + static_cast<int>(u.endindex.y) * m_grid.cellHeight;
            int rows = 1, columns = 1;
            DivideChannelNum(device.get(), rows, columns);
            int k = 0;
            if (MDeviceLayoutGrid::Over(QRect(l, t, r - l, b - t), rows, columns).HitTestChannel(point, k))
                return k;
            return -1;
        }
        return -1;
    };
    auto viewChannel = [&]() {
        int k = 0;
        return m_grid.HitTestChannel(point, k) ? k : -1;
    };
    const bool single = sources.size() == 1;
    const bool inGrid = m_grid.PtInGrid(point);
    int channel = -1;
    switch (rule) {
    case Rule::BlockOrChannelView:
        if (!m_detailMode)
            channel = blockChannel();
        if (channel == -1 && inGrid && (m_grid.rows || m_grid.columns) && single && m_detailMode)
            channel = viewChannel();
        break;
    case Rule::OneSignalBlockOrChannelView:
        if (inGrid && (m_grid.rows || m_grid.columns) && single)
            channel = m_detailMode ? viewChannel() : blockChannel();
        break;
    case Rule::ChannelViewOnly:
        if (inGrid && (m_grid.rows > 1 || m_grid.columns > 1) && single && m_detailMode)
            channel = viewChannel();
        break;
    }
    out.resize(1);
    CREATE_WALL_WND_PARAM &wall = out.front();
    wall.window.resize(1);
    CREATE_WND_PARAM &param = wall.window.front();
    param.type = WT_MDEVICE;
    param.spathroad.clear();
    GenNWndRoad(sources, device.get(), param.spathroad);
    if (channel != -1)
        for (auto &item : param.spathroad)
            item.dest.channel = static_cast<std::uint32_t>(channel);
    return true;
}

// ---- Context menu --------------------------------------------------------------------------

void CMDeviceLayoutWnd::DoContextMenu(const QPoint &screenPoint)
{
    if (!m_rightMenu)
        return;
    m_menuPoint = screenPoint;
    WALL_CUBE_INDEX cell{-1, -1};
    int channel = -1;
    FindInnerMDeviceIndexAndChannelNoByPoint(screenPoint, cell, channel);
    std::wstring deviceId;
    if (m_detailMode) {
        deviceId = SelectedDeviceId();
    } else {
        deviceId = GetMDeviceIDByCubeIndex(cell);
        if (!deviceId.empty()) {
            std::shared_ptr<TVK_RESOURCE> r;
            FindLocalResourceByID(RT_MDEVICE, deviceId, r);
            m_selectedDevice = r;
        }
    }
    bool deviceHasWindows = false, channelHasWindows = false;
    if (channel != -1) {
        auto dev = m_wndIdsByChannel.find(deviceId);
        deviceHasWindows = dev != m_wndIdsByChannel.end() && !dev->second.empty();
        if (dev != m_wndIdsByChannel.end() && dev->second.count(static_cast<unsigned>(channel))) {
            m_menuChannel = channel;
            channelHasWindows = true;
        }
    }
    GetMDeviceWndId(mapFromGlobal(screenPoint), deviceId);
    const unsigned on = ui::MF_BYCOMMAND, off = ui::MF_BYCOMMAND | ui::MF_GRAYED | ui::MF_DISABLED,
                   offNotGrey = ui::MF_BYCOMMAND | ui::MF_DISABLED;
    CSUIMenu &m = *m_rightMenu;
    if (deviceId.empty()) {
        for (unsigned id = 13; id <= 18; ++id)
            m.EnableMenuItem(id, off);
    } else {
        m.EnableMenuItem(13, channelHasWindows ? on : off);
        m.EnableMenuItem(15, channelHasWindows ? on : off);
        if (m_detailMode) {
            m.EnableMenuItem(14, on);
            for (unsigned id = 16; id <= 18; ++id)
                m.EnableMenuItem(id, offNotGrey);
        } else {
            m.EnableMenuItem(14, deviceHasWindows ? on : off);
            for (unsigned id = 16; id <= 18; ++id)
                m.EnableMenuItem(id, on);
        }
    }
    m.EnableMenuItem(10, on);
    TrackMenu(screenPoint);
}

// ---- Menu commands -------------------------------------------------------------------------

void CMDeviceLayoutWnd::OnMenuCloseChannelSignal()
{
    auto dev = m_wndIdsByChannel.find(SelectedDeviceId());
    if (dev == m_wndIdsByChannel.end())
        return;
    auto ch = dev->second.find(static_cast<unsigned>(m_menuChannel));
    if (ch != dev->second.end() && !ch->second.empty())
        ReleaseMdeviceWnd(ch->second);
}

void CMDeviceLayoutWnd::OnMenuCloseDeviceSignal()
{
    auto dev = m_wndIdsByChannel.find(SelectedDeviceId());
    if (dev == m_wndIdsByChannel.end())
        return;
    std::set<unsigned> ids;
    for (const auto &[channel, set] : dev->second)
        ids.insert(set.begin(), set.end());
    ReleaseMdeviceWnd(ids);
}

void CMDeviceLayoutWnd::ReleaseMdeviceWnd(const std::set<unsigned> &ids)
{
    if (ids.empty())
        return;
    struct Answer {
        std::uint64_t code = 0;
        std::list<WND_ERROR_INFO> errors;
    };
    const std::set<std::uint32_t> handles(ids.begin(), ids.end());
    m_worker->Post<Answer>(
        [handles] {
            Answer a;
            std::map<std::uint32_t, std::uint64_t> closed;
            std::wstring end;
            const std::wstring noSubType;
            a.code = CloseMultiWndSTL(L"", handles, 2, closed, end, 3000, false, &noSubType);
            if (a.code != 0)
                GetWndErrorInfoSTL(end, a.errors, 3000, nullptr);
            return a;
        },
        [](Answer a) {
            if (a.code != 0)
                mdevice::ShowWndErrors(a.code, a.errors);
        });
}

void CMDeviceLayoutWnd::OnMenuViewInputSignalPath()
{
    const std::wstring address =
        mdevice::WebAddress() + L"/signalPath.htm?wallid=&winid=" + std::to_wstring(m_selectedWndId);
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->geometry().height() : 0;
    mdevice::OpenWebPage(address, Tr(m_form.signalPathKey), QRect(0, 0, width(), screenHeight / 2));
}

void CMDeviceLayoutWnd::OnMenuView()
{
    const std::wstring id = GetMDeviceIDByCubeIndex(FindInnerMDeviceIndexByPoint(m_menuPoint));
    if (!id.empty())
        mdevice::ViewResource(RT_MDEVICE, id);
    update();
}

void CMDeviceLayoutWnd::OnMenuModify()
{
    if (m_selectedDevice)
        mdevice::ModifyResource(m_selectedDevice->type, m_selectedDevice->oid);
    update();
    // The sheet may have changed the device's channels: an embedder that
    // asked for it reads its windows again.
    if (m_form.afterModify)
        m_form.afterModify(*this);
}

void CMDeviceLayoutWnd::OnMenuReleaseDevice()
{
    if (!m_layout || !m_selectedDevice)
        return;
    const std::wstring id = m_selectedDevice->oid;
    for (auto it = m_layout->device.begin(); it != m_layout->device.end(); ++it) {
        if (!IsSameTextNoCase(it->oid, id))
            continue;
        // The copy loses the device at once; when the master refuses the
        // change the position comes back and the operator is told.
        const MDEVICE_POSITION removed = *it;
        m_layout->device.erase(it);
        auto copy = std::make_shared<MDEVICE_LAYOUT_RESOURCE>(*m_layout);
        m_worker->Post<std::uint64_t>(
            [copy] {
                const TVK_RES_TYPE type = RT_MDEVICE_LAYOUT;
                std::wstring end;
                return ModifyResourceSTL(&type, {copy.get()}, end, 3000);
            },
            [this, removed](std::uint64_t code) {
                if (code == 0 || code == 1)
                    return;
                LogHelper::GetInstance()->Warn(L"CMDeviceLayoutWnd::OnMenuReleaseDevice", __LINE__,
                                               L"the master kept device {} in the layout ({:#x})", removed.oid, code);
                if (m_layout && !CheckMDeviceExistInLayout(removed.oid))
                    m_layout->device.push_back(removed);
                update();
                mdevice::ShowFailure(code);
            });
        update(m_grid.gridRect);
        return;
    }
    for (auto it = m_unsavedPositions.begin(); it != m_unsavedPositions.end(); ++it) {
        if (!IsSameTextNoCase(it->oid, id))
            continue;
        MDEVICE_LAYOUT_RESOURCE released;
        static_cast<TVK_RESOURCE &>(released) = static_cast<const TVK_RESOURCE &>(*m_layout);
        released.row = m_layout->row;
        released.column = m_layout->column;
        released.device = {*it};
        MONITOR_EVENT e;
        e.event = &EVENT_RELEASE_DEVICE;
        e.in = &released;
        e.inSize = static_cast<std::int32_t>(sizeof(released));
        InvokeTVKEvent(&e);
        m_unsavedPositions.erase(it);
        break;
    }
    update(m_grid.gridRect);
}

void CMDeviceLayoutWnd::OnMenuCloseMDeviceLayoutWnd()
{
    if (m_parentWnd && m_layout)
        PostRelease(m_parentWnd);
}

// ---- Audio ---------------------------------------------------------------------------------

bool CMDeviceLayoutWnd::AudioVisible() const
{
    return m_audioCtrl && m_audioCtrl->isVisible();
}

void CMDeviceLayoutWnd::SetAudioEnabled(bool enabled)
{
    if (m_audioCtrl)
        m_audioCtrl->EnableChangeAudioVal(enabled);
}

void CMDeviceLayoutWnd::ProcessAudioCtrlIfLButtonDBClick(bool, int)
{
    if (!dynamic_cast<MDEVICE_RESOURCE *>(m_selectedDevice.get()))
        return;
    const unsigned wnd = m_selectedWndId;
    m_worker->Post<mdevice::AudioRead>([wnd] { return mdevice::ReadWndAudio(wnd); },
                                       [this, wnd](mdevice::AudioRead r) {
                                           ApplyAudioRead(wnd, r.ok, r.hadAudio, r.silence, r.value);
                                       });
}

void CMDeviceLayoutWnd::ApplyAudioRead(unsigned wndId, bool ok, bool hadAudio, int silence, const int value[4])
{
    if (ok && hadAudio) {
        m_audioSilence = silence;
        const AudioValue_t v{value[0], value[1], value[2], value[3]};
        if (m_audioCtrl) {
            m_audioCtrl->RefreshAudioValue(v, silence, true);
            SetAudioEnabled(silence == 0);
        } else {
            // A child of this window, which may delete it first.
            auto *ctrl =
                new CAudioCtrl(v, silence, mdevice::kAudioBackground, &CMDeviceLayoutWnd::CallBackAudio, this, this);
            QPointer<CAudioCtrl> alive(ctrl);
            m_audioCtrl = std::shared_ptr<CAudioCtrl>(ctrl, [alive](CAudioCtrl *) {
                if (alive)
                    alive->deleteLater();
            });
            m_audioCtrl->setGeometry(rect());
            SetAudioEnabled(silence == 0);
            m_audioCtrl->ResfreshAudioText(silence);
        }
        m_audioWndId = wndId;
        m_audioCtrl->show();
        if (m_audioCtrl->isVisible())
            m_returnButton->hide();
        AdjustCurrentMDeviceLayout();
        m_grid.gridRect.setTop(mdevice::kTitleBand);
        update(m_grid.gridRect);
        return;
    }
    if (AudioVisible()) {
        m_audioCtrl->hide();
        m_closeButton->hide();
        if (m_detailMode) {
            m_returnButton->show();
            m_closeButton->hide();
        }
    }
}

void CMDeviceLayoutWnd::AdjustCurrentMDeviceLayout()
{
    if (!AudioVisible())
        return;
    m_audioCtrl->setGeometry(0, 0, width() * 3 / 4, m_audioBarHeight);
    m_audioCtrl->update();
    m_closeButton->show();
    m_closeButton->raise();
}

void CMDeviceLayoutWnd::OnCloseVoice()
{
    if (!m_audioCtrl)
        return;
    m_audioCtrl->hide();
    m_closeButton->hide();
    m_returnButton->setVisible(m_detailMode);
    if (m_detailMode)
        update(QRect(m_grid.gridRect.left(), 0, m_grid.gridRect.width(), mdevice::kTitleBand));
}

bool CMDeviceLayoutWnd::CallBackAudio(void *self, int mute, int value)
{
    return self && static_cast<CMDeviceLayoutWnd *>(self)->OnAudioEvent(mute, value);
}

bool CMDeviceLayoutWnd::OnAudioEvent(int mute, int value)
{
    if (m_audioWndId == 0xFFFFFFFFu)
        return false;
    const unsigned wnd = m_audioWndId;
    const std::wstring key = mute ? L"AudioOutSilence" : L"AudioOutVolume";
    AudioValue_t before;
    if (m_audioCtrl)
        m_audioCtrl->getAudioValue(before);
    // The control asks on the GUI thread and keeps the new value; the
    // master's answer comes later and a refusal puts the value back.
    if (mute)
        m_audioSilence = value;
    m_worker->Post<bool>([wnd, key, value] { return mdevice::SendWndAudio(wnd, key, value); },
                         [this, wnd, mute, value, before](bool accepted) {
                             if (accepted || !m_audioCtrl || m_audioWndId != wnd)
                                 return;
                             if (mute) {
                                 m_audioSilence = value ? 0 : 1;
                                 m_audioCtrl->ResfreshAudioText(m_audioSilence);
                             } else {
                                 m_audioCtrl->RefreshAudioValue(before, m_audioSilence, true);
                             }
                         });
    return true;
}

void CMDeviceLayoutWnd::ProcessMDeviceWndAudioStyleChange(unsigned wndId, unsigned style, unsigned changedMask)
{
    for (const auto &w : m_windows) {
        if (w->handle != wndId)
            continue;
        w->style = style;
        if (wndId == m_audioWndId && m_audioCtrl && (changedMask & 0x800)) {
            SetAudioEnabled(!(style & 0x800));
            m_audioSilence = static_cast<int>((style >> 11) & 1);
            m_audioCtrl->RefreshAudioValue(AudioValue_t{15, 0, 0, 15}, static_cast<int>((style >> 11) & 1), true);
        }
        return;
    }
}

void CMDeviceLayoutWnd::ProcessMDeviceWndVolumnChange(unsigned wndId, unsigned short volume)
{
    for (const auto &w : m_windows) {
        if (w->handle != wndId || wndId != m_audioWndId || !m_audioCtrl)
            continue;
        AudioValue_t v;
        m_audioCtrl->getAudioValue(v);
        v.value = volume;
        m_audioCtrl->RefreshAudioValue(v, 0, true);
        return;
    }
}

// ---- Hooks and look-ups for other users of the class ---------------------------------------

bool CMDeviceLayoutWnd::findWndIDByMDevice(const std::wstring &deviceId, std::set<unsigned> &ids, bool) const
{
    for (const auto &w : m_windows)
        if (!w->spathroad.empty() && IsSameTextNoCase(w->spathroad.front().dest.oid, deviceId))
            ids.insert(w->handle);
    return !ids.empty();
}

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
            break;
        }
    }
}
