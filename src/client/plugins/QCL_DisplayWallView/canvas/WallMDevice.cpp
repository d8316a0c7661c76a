// The wall canvas: the multi-device view (one multi-device's channels shown
// instead of the wall), the bookkeeping of the windows open on multi-device
// channels, and the multi-device layout panels docked on the four sides of
// the canvas (see TVKWall.h and LayoutPanels.h).
//
// Every master request runs on the wall's worker: the enumeration of the
// windows the panels show and the save of the docked list with the wall.
// Their answers come back as queued calls that find the canvas gone or the
// panels rebuilt meanwhile and then do nothing.
#include "TVKWall.h"

#include "../WallMessages.h"
#include "../wall_window/TVKWnd.h"
#include "CanvasPrompts.h"
#include "LayoutPanels.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_MDeviceLayout/MDeviceLayoutWnd.h>
#include <QCL_PlexaExplorerHelper/DefaultWndAgent.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <QPainter>

namespace wallview {

namespace {

// "%s" of a language text replaced by the arguments in turn.
std::wstring FormatText(std::wstring text, std::initializer_list<std::wstring> args)
{
    // The search resumes behind each inserted argument, so a "%s" inside an argument stays
    // literal: "%s on %s" with "A%s" and "B" gives "A%s on B".
    std::size_t at = 0;
    for (const std::wstring &a : args) {
        const std::size_t p = text.find(L"%s", at);
        // Spare arguments are dropped once no placeholder is left. Placeholders beyond the last
        // argument stay in the text.
        if (p == std::wstring::npos)
            break;
        text.replace(p, 2, a);
        at = p + a.size();
    }
    return text;
}

// The multi-device and channel a window's road ends on: its first hop's
// destination.
const WND_SPATH_NODE *FirstHop(const TVK_WINDOW &w)
{
    // Null means the window has no road or its first hop names no destination device. The pointer
    // refers into the window's own road, so it must not outlive the window or a change of that
    // road.
    return w.spathroad.empty() || w.spathroad.front().dest.oid.empty() ? nullptr : &w.spathroad.front();
}

// Device id to channel to the ids of the windows open there, over windows.
CMDeviceLayoutWnd::ChannelWindows ChannelMap(const std::list<std::shared_ptr<TVK_WINDOW>> &windows)
{
    CMDeviceLayoutWnd::ChannelWindows map;
    for (const auto &w : windows)
        if (w && !w->spathroad.empty()) {
            // Only the first hop counts, as in FirstHop. A channel holds a set, so several windows
            // can be open on it and a repeated handle counts once.
            const WND_SPATH_NODE &first = w->spathroad.front();
            map[first.dest.oid][first.dest.channel].insert(w->handle);
        }
    return map;
}

} // namespace

// ---- The multi-device view ------------------------------------------------------------------------

void CTVKWall::ShowMDevice(const TVK_RESOURCE *res)
{
    // Null leaves the multi-device view. A resource that is not found, or is not a multi-device,
    // keeps the view as it was.
    if (res) {
        std::shared_ptr<TVK_RESOURCE> found;
        if (FindLocalResourceDetailByID(res->type, res->oid, found))
            if (auto *device = dynamic_cast<MDEVICE_RESOURCE *>(found.get())) {
                // The view keeps its own copy, so it does not depend on the lookup result staying
                // alive.
                m_mdevice = std::make_shared<MDEVICE_RESOURCE>(*device);
                // The rows and columns must be worked out before the grid is fitted, because the
                // cells depend on them.
                CMDeviceLayoutWndBase::DivideChannelNum(m_mdevice.get(), m_mdeviceRows, m_mdeviceColumns);
                FitMDeviceGrid(m_availRect);
            }
    } else if (m_mdevice) {
        m_mdevice.reset();
        m_mdeviceRows = m_mdeviceColumns = 0;
        RefitGrid();
    }
    // Runs on each path, since entering or leaving the view changes which wall windows may show.
    for (CTVKWnd *w : m_windows)
        UpdateWndVisibility(w);
    update();
}

int CTVKWall::GetMDeviceChannelAtPoint(QPoint p) const
{
    // The channel grid is centred in the area the panels leave.
    const QRect area = m_availRect.isValid() ? m_availRect : rect();
    // The point and the area are both moved to a zero origin so that they match: with the area at
    // (100,50), canvas point (130,70) is tested as (30,20).
    return MDeviceChannelAt(p - area.topLeft(), QRect(QPoint(0, 0), area.size()), m_wallRect, m_cellWidth,
                            m_cellHeight, m_mdeviceRows, m_mdeviceColumns);
}

// Gives -1 for a point off the channels, for no view and for a channel without a named signal. The
// menu greys its per-channel commands on that value.
int CTVKWall::GetMenuWndIdAtPoint(QPoint p) const
{
    const int channel = GetMDeviceChannelAtPoint(p);
    if (channel == -1 || !m_mdevice)
        return -1;
    const auto device = m_mdeviceChannels.find(m_mdevice->oid);
    if (device == m_mdeviceChannels.end() || device->second.empty())
        return -1;
    // Looked up with find, not [], so asking about an empty channel adds no entry that would make
    // the device look occupied.
    const auto ch = device->second.find(channel);
    if (ch == device->second.end() || ch->second.signalName.empty())
        return -1;
    return static_cast<int>(ch->second.windowId);
}

void CTVKWall::CloseMDeviceWindows(const std::set<std::uint32_t> &ids)
{
    if (ids.empty())
        return;
    // The ids are captured by value because the request runs after this function has returned.
    // m_mdeviceChannels is not touched here; entries leave it in CloseMDeviceWnd.
    PostWndRequest([ids](std::wstring &end) {
        std::map<std::uint32_t, std::uint64_t> closed;
        const std::wstring noSubType;
        return CloseMultiWndSTL(L"", ids, 2, closed, end, 3000, false, &noSubType);
    });
}

void CTVKWall::OnCloseChannelSignal()
{
    // The id was taken when the menu opened. Without this test, -1 would go out as window
    // 4294967295.
    if (m_menuWndId != -1)
        CloseMDeviceWindows({static_cast<std::uint32_t>(m_menuWndId)});
}

void CTVKWall::OnCloseMDeviceSignals()
{
    if (!m_mdevice)
        return;
    // A window listed for several channels is asked to close once. Nameless channels count as
    // empty, as in GetMenuWndIdAtPoint, and if no id is left CloseMDeviceWindows sends nothing.
    std::set<std::uint32_t> ids;
    const auto device = m_mdeviceChannels.find(m_mdevice->oid);
    if (device != m_mdeviceChannels.end())
        for (const auto &[channel, c] : device->second)
            if (!c.signalName.empty())
                ids.insert(c.windowId);
    CloseMDeviceWindows(ids);
}

// Relies on m_menuWndId naming a window; ShowMDeviceMenu greys this command while it is -1.
void CTVKWall::OnViewSignalPath()
{
    std::wstring host;
    GetWebAddr(host);
    const std::wstring title = FormatText(L"%s", {TextOr(L"ID_MDEVICEMENU_SIGNAL_PATH", L"View signal path")});
    const std::wstring address = L"http://" + host + L"/signalPath.htm?wallid=&winid=" + std::to_wstring(m_menuWndId);
    CanvasPrompts::Instance().ShowWebPage(address, title, QRect(0, 0, 800, 600));
}

void CTVKWall::ShowMDeviceMenu(QPoint canvasPoint, QPoint screenPoint)
{
    // Must be set before the entries are enabled and before a command runs, since both read the
    // stored id rather than testing the point again.
    m_menuWndId = GetMenuWndIdAtPoint(canvasPoint);
    bool anyChannel = false;
    if (m_mdevice) {
        const auto device = m_mdeviceChannels.find(m_mdevice->oid);
        // A device keeps its entry after its last channel closes, so the inner map has to be
        // tested for emptiness too.
        anyChannel = device != m_mdeviceChannels.end() && !device->second.empty();
    }
    // Menu 5055, "mdevice menu".
    CSUIMenu menu;
    menu.AppendMenuW(ui::MF_STRING, 32787, TextOr(L"IDS_STR_CLOSECHANNELSIGNAL", L"Close channel signal").c_str());
    menu.AppendMenuW(ui::MF_STRING, 32788, TextOr(L"IDS_STR_CLOSEDEVICESIGNAL", L"Close device signal").c_str());
    menu.AppendMenuW(ui::MF_STRING, 32789, TextOr(L"IDS_STR_VIEWSIGNALPATH", L"View signal path").c_str());
    const unsigned on = ui::MF_BYCOMMAND;
    const unsigned off = ui::MF_BYCOMMAND | ui::MF_GRAYED | ui::MF_DISABLED;
    menu.EnableMenuItem(32787, m_menuWndId == -1 ? off : on);
    menu.EnableMenuItem(32788, anyChannel ? on : off);
    menu.EnableMenuItem(32789, m_menuWndId == -1 ? off : on);
    // Emitted after the entries have their final state and before the tracker runs, so a listener
    // sees the menu as it will be shown.
    emit menuPrepared(5055);
    // The tracker hands back the chosen command instead of sending it to the owner. A result that
    // matches no command falls to the default branch and does nothing.
    const unsigned chosen = MDeviceMenuTracker()(menu, screenPoint, this);
    switch (chosen) {
    case 32787: OnCloseChannelSignal(); break;
    case 32788: OnCloseMDeviceSignals(); break;
    case 32789: OnViewSignalPath(); break;
    default: break;
    }
}

// Returns a reference to one function-wide tracker, so assigning to it changes how the menu is run
// for every canvas in the process.
CTVKWall::MenuTracker &CTVKWall::MDeviceMenuTracker()
{
    static MenuTracker tracker = [](CSUIMenu &menu, QPoint screen, QWidget *owner) -> unsigned {
        return static_cast<unsigned>(
            menu.TrackPopupMenu(ui::TPM_LEFTALIGN | ui::TPM_RETURNCMD, screen.x(), screen.y(), owner));
    };
    return tracker;
}

void CTVKWall::DrawMDevice(QPainter &p, const QRect &area)
{
    // The whole area is cleared even when no device is shown, so nothing of an earlier picture
    // remains.
    p.fillRect(area, FromColorRef(m_clrBackground));
    if (!m_mdevice)
        return;
    if (const QFont *f = ui::GlobalManager::GetDefaultFont())
        p.setFont(*f);
    // m_wallRect is relative to the grid, and this origin moves it to its place on the canvas. The
    // cells and the device name both need the same shift.
    const QPoint o = GetGridOrigin(0);
    const int dx = o.x(), dy = o.y();
    const std::wstring word = TextOr(L"IDS_STR_CHANNEL", L"Channel");
    // A device with a single channel shows no channel number, only its signal name.
    const bool multi = m_mdeviceColumns > 1 || m_mdeviceRows > 1;
    const auto channels = m_mdeviceChannels.find(m_mdevice->oid);
    for (int r = 0; r < m_mdeviceRows; ++r)
        for (int c = 0; c < m_mdeviceColumns; ++c) {
            // With 100 by 80 cells, a grid rectangle at (0,0) and an origin of (10,20), row 1 and
            // column 2 give a cell at (210,100).
            QRect cell(m_wallRect.left() + c * m_cellWidth + dx, m_wallRect.top() + r * m_cellHeight + dy, m_cellWidth,
                       m_cellHeight);
            p.fillRect(cell, FromColorRef(0xFCE8BD));
            FrameSharedEdges(p, cell, r, c, FromColorRef(0xF5F5F5));
            // Channels count from 1, row by row: with 4 columns, row 1 and column 2 is channel 7.
            // The same number is the key into the device's channel map.
            const int n = r * m_mdeviceColumns + c + 1;
            std::wstring name;
            if (channels != m_mdeviceChannels.end())
                if (const auto ch = channels->second.find(n); ch != channels->second.end())
                    name = ch->second.signalName;
            p.setPen(Qt::black);
            if (!name.empty()) {
                // The leading line break of the single-channel text leaves the first line blank,
                // so the name sits at the same height as under a channel number.
                const std::wstring text =
                    multi ? word + std::to_wstring(n) + L"\n[" + name + L"]" : L"\n[" + name + L"]";
                // Gives a text box about 24 pixels high around the middle of the cell. A height of
                // 80 makes grow -28, which pulls both edges in by 28; a height of 20 makes it 2,
                // which pushes them out by 2.
                const int grow = 12 - cell.height() / 2;
                p.drawText(cell.adjusted(0, -grow, 0, grow), Qt::AlignHCenter | Qt::AlignTop,
                           QString::fromStdWString(text));
            } else if (multi) {
                // Empty channels show the number alone on one line, shortened with an ellipsis
                // when the cell is too narrow.
                p.drawText(cell, Qt::AlignCenter | Qt::TextSingleLine,
                           p.fontMetrics().elidedText(QString::fromStdWString(word + std::to_wstring(n)),
                                                      Qt::ElideRight, cell.width()));
            }
        }
    // The device name is drawn after the cells, because their fill would cover it. It lies over
    // the middle of the grid, 12 pixels above centre.
    p.setPen(Qt::white);
    p.drawText(m_wallRect.translated(dx, dy - 12), Qt::AlignCenter | Qt::TextSingleLine,
               QString::fromStdWString(m_mdevice->name));
}

// ---- Windows on multi-device channels ---------------------------------------------------------------

void CTVKWall::OnMDeviceWndOpened(const std::shared_ptr<TVK_WINDOW> &wnd)
{
    // A null window and one without a destination device are both ignored, for the channel map and
    // the panels alike.
    const WND_SPATH_NODE *first = wnd ? FirstHop(*wnd) : nullptr;
    if (!first)
        return;
    // Only these two window types enter the channel map. The panels below are told of a window of
    // any type whose road ends on one of their devices.
    if (wnd->type == WT_MDEVICE || wnd->type == WT_KVM) {
        std::shared_ptr<TVK_RESOURCE> signal;
        std::wstring name;
        if (FindLocalResourceByID(RT_SIGNAL, first->src.oid, signal) && signal)
            name = signal->name;
        // A channel without a name counts as empty: a signal the store does
        // not know still shows, by its id.
        if (name.empty())
            name = first->src.oid;
        // A window opened on an occupied channel replaces the earlier entry, so the view shows the
        // latest one.
        m_mdeviceChannels[first->dest.oid][static_cast<int>(first->dest.channel)] = {wnd->handle, name};
        if (m_mdevice && IsSameTextNoCase(m_mdevice->oid, first->dest.oid))
            update();
    }
    if (!m_layoutPanels)
        return;
    for (const auto &[side, panel] : m_layoutPanels->Panels())
        if (panel && panel->CheckMDeviceLayoutWndBindRes() && panel->CheckMDeviceExistInLayout(first->dest.oid)) {
            // The first bound panel that contains the device takes the window; later panels are
            // not asked.
            panel->OnOpenMdeviceWnd(first->dest.oid, wnd);
            break;
        }
}

// Undoes OnMDeviceWndOpened from the window id alone, so it has to search every device and channel
// for the entry.
void CTVKWall::CloseMDeviceWnd(std::uint32_t windowId)
{
    for (auto &[device, channels] : m_mdeviceChannels)
        for (auto it = channels.begin(); it != channels.end(); ++it)
            if (it->second.windowId == windowId) {
                const bool shown = m_mdevice && IsSameTextNoCase(m_mdevice->oid, device);
                // Erasing ends the use of this iterator, so the loops must be left and not
                // continued. The device's own entry stays, possibly with no channels.
                channels.erase(it);
                if (shown)
                    update();
                // Leaves both loops at once, yet still reaches the panels, which keep their own
                // window lists.
                goto panels;
            }
panels:
    if (!m_layoutPanels)
        return;
    for (const auto &[side, panel] : m_layoutPanels->Panels()) {
        if (!panel || !panel->CheckMDeviceLayoutWndBindRes())
            continue;
        bool shows = false;
        // The panel's own list decides whether it shows the window, because the id carries no
        // device or channel.
        for (const auto &[device, channels] : panel->WindowsByChannel())
            for (const auto &[channel, ids] : channels)
                shows = shows || ids.count(windowId);
        if (shows) {
            // Called after the loops over the panel's window map have ended, so that map is not
            // being walked while the panel handles the close.
            panel->OnCloseMDeviceWnd(windowId);
            break;
        }
    }
}

// ---- Layout panels -------------------------------------------------------------------------------------

void CTVKWall::ForEachShownPanel(const std::function<void(CMDeviceLayoutWnd &)> &f)
{
    if (!m_layoutPanels)
        return;
    for (const auto &[side, p] : m_layoutPanels->Panels())
        if (p && p->CheckMDeviceLayoutWndBindRes() && !p->isHidden())
            f(*p);
}

CTVKWall::PanelSizes CTVKWall::GetPanelSizes() const
{
    PanelSizes s;
    // The audio strip takes the top of the canvas while it shows.
    if (AudioStripShown())
        s.top += m_audioBarHeight;
    if (!m_layoutPanels)
        return s;
    // A panel counts while it is bound and not hidden: the drop targets shown
    // during a drag do not move the grid.
    for (const auto &[side, p] : m_layoutPanels->Panels()) {
        // isHidden() is true only for an explicitly hidden panel. One that is not on screen merely
        // because the canvas is not shown yet still takes its space.
        if (!p || !p->CheckMDeviceLayoutWndBindRes() || p->isHidden())
            continue;
        // Sides are 1 left, 2 right, 3 top and 4 bottom. The top adds to the audio strip: a strip
        // of 30 and a panel of 120 make 150.
        switch (side) {
        case 1: s.left += p->width(); break;
        case 2: s.right += p->width(); break;
        case 3: s.top += p->height(); break;
        case 4: s.bottom += p->height(); break;
        default: break;
        }
    }
    return s;
}

void CTVKWall::RebuildLayoutPanels()
{
    // The panel holder and its form are made once; later rebuilds only reset and refill it.
    if (!m_layoutPanels) {
        m_layoutPanels = std::make_unique<LayoutPanels>(this);
        // A device changed in its modify sheet may show its windows on other
        // channels: the panel reads the wall's windows again.
        mdevice::Form form;
        // The callback is stored in the form, so it checks that the canvas still exists before
        // using it.
        QPointer<CTVKWall> self(this);
        form.afterModify = [self](CMDeviceLayoutWnd &panel) {
            if (!self || !self->m_layoutPanels)
                return;
            // The callback gets a plain reference, while FillPanelWindows needs the shared
            // pointer, so the panel is found by its address. One no longer docked is ignored.
            for (const auto &[side, p] : self->m_layoutPanels->Panels())
                if (p.get() == &panel) {
                    self->FillPanelWindows(p);
                    return;
                }
        };
        m_layoutPanels->SetForm(std::move(form));
    }
    m_layoutPanels->Reset();
    std::shared_ptr<TVK_RESOURCE> hold;
    if (WALL_RESOURCE *wall = GetWallDetail(hold))
        for (const auto &entry : wall->mdevicelayout) {
            std::shared_ptr<TVK_RESOURCE> layout;
            // Positions outside 1 to 4 are skipped, and when two entries name the same side the
            // first one keeps it.
            if (entry.position < 1 || entry.position > 4 || m_layoutPanels->At(entry.position))
                continue;
            if (FindLocalResourceDetailByID(RT_MDEVICE_LAYOUT, entry.oid, layout) &&
                dynamic_cast<MDEVICE_LAYOUT_RESOURCE *>(layout.get()))
                m_layoutPanels->Put(entry.position, layout, QRect());
            else
                LogHelper::GetInstance()->Warn(L"CTVKWall::RebuildLayoutPanels", __LINE__,
                                               L"wall {} docks layout {}, which the store does not hold", m_wallId,
                                               entry.oid);
        }
    m_layoutPanels->Ensure();
    // The panels are placed before the grid is refitted, since GetPanelSizes reads their current
    // widths and heights. The windows are requested last, for the panels that ended up bound.
    m_layoutPanels->Arrange(rect(), true, QRect());
    RefitGrid();
    FillPanelWindows(nullptr);
}

void CTVKWall::FillPanelWindows(const std::shared_ptr<CMDeviceLayoutWnd> &only)
{
    if (!m_layoutPanels)
        return;
    bool anyBound = false;
    for (const auto &[side, p] : m_layoutPanels->Panels())
        anyBound = anyBound || (p && p->CheckMDeviceLayoutWndBindRes());
    // With no bound panel there is nothing to fill, so the master is not asked.
    if (!anyBound)
        return;
    const unsigned serial = ++m_panelsSerial;
    QPointer<CTVKWall> self(this);
    // Held weakly so that a pending request does not keep a removed panel alive.
    std::weak_ptr<CMDeviceLayoutWnd> target = only;
    // Remembered separately because an expired weak pointer looks the same as one that was never
    // set: a panel that has gone must not turn into a request for all panels.
    const bool all = !only;
    using Windows = std::list<std::shared_ptr<TVK_WINDOW>>;
    // The first function runs on the worker and touches no canvas state; the second receives its
    // result and does all the work on the panels.
    m_worker->Post<Windows>(
        [] {
            Windows windows;
            EnumWallWndSTLEx(L"", 2, windows, 3000);
            return windows;
        },
        [self, serial, target, all](Windows windows) {
            if (!self || !self->m_layoutPanels)
                return;
            const auto map = ChannelMap(windows);
            if (!all) {
                if (auto p = target.lock())
                    p->InitWindowList(map, windows);
                return;
            }
            if (serial != self->m_panelsSerial)
                return; // a later rebuild asks again
            for (const auto &[side, p] : self->m_layoutPanels->Panels())
                if (p && p->CheckMDeviceLayoutWndBindRes())
                    p->InitWindowList(map, windows);
        });
}

void CTVKWall::ArrangeLayoutPanels(const QRect &client, bool boundOnly)
{
    if (!m_layoutPanels)
        return;
    // The grid rectangle is passed in canvas coordinates, the same system as the client area. The
    // grid is refitted only when Arrange reports true.
    if (m_layoutPanels->Arrange(client, boundOnly, m_wallRect.translated(GetGridOrigin(0))))
        RefitGrid();
}

bool CTVKWall::HitTestLayoutPanel(QPoint p)
{
    if (!m_layoutPanels)
        return false;
    for (const auto &[side, panel] : m_layoutPanels->Panels()) {
        // geometry() is in the canvas's coordinates, as is the point, so no conversion is needed.
        // The bound test comes first because the layout resource is read next.
        if (!panel || !panel->CheckMDeviceLayoutWndBindRes() || !panel->geometry().contains(p))
            continue;
        // Both ids are kept for OnDropOnLayoutPanel. A miss leaves the earlier values in place, so
        // they describe the point only after a true result.
        m_dropLayoutId = panel->GetMDeviceLayoutResource()->oid;
        m_dropMDeviceId = panel->GetMDeviceIDByPoint(p, panel->geometry());
        return true;
    }
    return false;
}

std::shared_ptr<CMDeviceLayoutWnd> CTVKWall::FindPanelByLayout(const MDEVICE_LAYOUT_RESOURCE *layout) const
{
    // Matches by id, so another copy of the same layout resource still finds its panel.
    return layout && m_layoutPanels ? m_layoutPanels->FindByLayout(layout->oid) : nullptr;
}

void CTVKWall::OnDropOnLayoutPanel(const std::vector<std::shared_ptr<TVK_RESOURCE>> &sources, QPoint point)
{
    // Uses the ids stored by HitTestLayoutPanel, which must have run for this drop. An empty
    // device id means the point was on no device of the layout.
    if (m_dropLayoutId.empty() || m_dropMDeviceId.empty() || sources.empty() || !m_layoutPanels)
        return;
    for (const auto &[side, panel] : m_layoutPanels->Panels()) {
        if (!panel || !panel->CheckMDeviceLayoutWndBindRes() ||
            !IsSameTextNoCase(panel->GetMDeviceLayoutResource()->oid, m_dropLayoutId))
            continue;
        // Shared with the request, which runs after this function has returned. The point is made
        // relative to the panel: for a panel at (0,100), canvas point (40,130) becomes (40,30).
        auto list = std::make_shared<std::list<CREATE_WALL_WND_PARAM>>();
        // The panel tests the point in its own client coordinates.
        if (panel->OpenMDeviceWnd(m_dropMDeviceId, sources, point - panel->geometry().topLeft(), *list))
            PostWndRequest([list](std::wstring &end) {
                std::list<WALL_WND_OPRESULT<WndOpresultIndex>> results;
                return CreateMultiWndSTL(*list, results, end, 3000);
            });
        return;
    }
}

void CTVKWall::OnDropOnMDevice(const std::vector<std::shared_ptr<TVK_RESOURCE>> &sources, QPoint point)
{
    if (!m_mdevice || sources.empty())
        return;
    // Starts with one wall entry holding one window, so the front() calls below are valid.
    auto list = std::make_shared<std::list<CREATE_WALL_WND_PARAM>>(1);
    list->front().window.resize(1);
    CREATE_WND_PARAM &param = list->front().window.front();
    param.type = WT_MDEVICE;
    // Only the first dropped source is opened. The road has to be generated before the channel can
    // be written into its hops.
    GenNWndRoad({sources.front()}, m_mdevice.get(), param.spathroad);
    const int channel = GetMDeviceChannelAtPoint(point);
    for (auto &road : param.spathroad)
        road.dest.channel = static_cast<std::uint32_t>(channel);
    PostWndRequest([list](std::wstring &end) {
        std::list<WALL_WND_OPRESULT<WndOpresultIndex>> results;
        return CreateMultiWndSTL(*list, results, end, 3000);
    });
}

void CTVKWall::OnDropLayoutOnPanel(const std::vector<std::shared_ptr<TVK_RESOURCE>> &dropped, QPoint point)
{
    if (dropped.empty() || !dropped.front() || !m_layoutPanels)
        return;
    std::shared_ptr<TVK_RESOURCE> layout;
    if (!FindLocalResourceDetailByID(dropped.front()->type, dropped.front()->oid, layout) ||
        !dynamic_cast<MDEVICE_LAYOUT_RESOURCE *>(layout.get())) {
        // A refused drop must also take away the empty drop targets shown during the drag.
        m_layoutPanels->HideUnbound();
        return;
    }
    // A layout dragged out of another panel brings the positions it had not stored.
    const auto *moved = dynamic_cast<const MDEVICE_LAYOUT_RESOURCE_MOVE *>(dropped.front().get());
    // DropLayout calls this to have a docking confirmed. The key picks the question: replacing a
    // layout names both, moving one from another side names only the dropped one. Anything but Yes
    // refuses.
    auto ask = [this](const std::wstring &key, const std::wstring &name, const std::wstring &other) {
        const bool two = key == L"IDS_ERROR_OTHERMDEVICELAYOUTEXIST";
        const std::wstring text =
            two ? FormatText(TextOr(key.c_str(), L"Layout %s will replace layout %s on this side. Continue?"),
                             {name, other})
                : FormatText(TextOr(key.c_str(), L"Layout %s is already docked on another side. Move it here?"),
                             {name});
        return MsgBox(text, TextOr(L"IDS_CONFIRM", L"Confirm"), ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES;
    };
    const bool docked = m_layoutPanels->DropLayout(layout, point, ask, moved ? &moved->unsaved : nullptr);
    // Runs before the result is tested, so the drop targets vanish whether or not the layout was
    // docked.
    m_layoutPanels->HideUnbound();
    if (!docked)
        return;
    QRect at;
    const int side = m_layoutPanels->PanelAtPoint(point, &at);
    // The side is looked up after docking, so this is the panel that now holds the layout. A null
    // panel would make the call fill all bound panels.
    FillPanelWindows(m_layoutPanels->At(side));
    SaveDockedLayouts();
    ArrangeLayoutPanels(rect(), true);
    // Refits even when ArrangeLayoutPanels found nothing to move, since a newly bound panel now
    // counts in GetPanelSizes.
    RefitGrid();
}

void CTVKWall::OnClearLayoutPanel(const std::wstring &layoutId)
{
    // Nothing is saved or refitted unless a panel really gave up the layout.
    if (!m_layoutPanels || !m_layoutPanels->Clear(layoutId))
        return;
    SaveDockedLayouts();
    RefitGrid();
}

void CTVKWall::SaveDockedLayouts()
{
    if (!m_layoutPanels)
        return;
    std::shared_ptr<TVK_RESOURCE> hold;
    WALL_RESOURCE *wall = GetWallDetail(hold);
    if (!wall)
        return;
    const std::list<WALL_MDEVICE_LAYOUT> now = m_layoutPanels->DockedList();
    // An unchanged docking sends no request, so dropping a layout back where it was costs the
    // master nothing.
    if (!LayoutPanels::DockingChanged(wall->mdevicelayout, now))
        return;
    // The change goes into a copy: the worker gets data of its own, and the wall's stored record
    // keeps the old docking in case the master refuses.
    auto copy = std::make_shared<WALL_RESOURCE>(*wall);
    copy->mdevicelayout = now;
    // Counts the saves posted, whether or not they succeed.
    ++m_dockedSaves;
    QPointer<CTVKWall> self(this);
    m_worker->Post<std::uint64_t>(
        [copy] {
            const TVK_RES_TYPE type = RT_WALL;
            std::wstring end;
            return ModifyResourceSTLEx(&type, {copy}, end, 3000);
        },
        [self](std::uint64_t code) {
            // Only the low 32 bits tell success: 0x100000000 passes, while 0x100000005 is a
            // failure.
            if (!self || (code & 0xFFFFFFFFu) == 0)
                return;
            // The master keeps the docking it holds: say so and show that.
            LogHelper::GetInstance()->Warn(L"CTVKWall::SaveDockedLayouts", __LINE__,
                                           L"the master kept the docked layouts of wall {} ({:#x})", self->m_wallId,
                                           code);
            CanvasPrompts::Instance().ShowError(code);
            // Reads the docking from the wall's record again, which this save never altered, so
            // the panels return to the arrangement held before.
            self->RebuildLayoutPanels();
        });
}

// ---- Messages -------------------------------------------------------------------------------------------

bool CTVKWall::HandleMDeviceMessage(ui::WindowMessageEvent &m)
{
    // Gives null when the event is not of the owning type. Each case then skips its handler but
    // still reports the message as handled.
    auto dropped = [&m]() -> DroppedResources * {
        auto *owned = dynamic_cast<OwnedMessageEvent<DroppedResources> *>(&m);
        return owned ? owned->Payload() : nullptr;
    };
    switch (m.message) {
    // Both message numbers lead to the same handler.
    case WM_DROP_ON_PANEL_OLD:
    case WM_DROP_ON_PANEL:
        if (auto *d = dropped())
            OnDropOnLayoutPanel(d->list, d->point);
        return true;
    case WM_LAYOUT_RESET:
        if (auto *r = dynamic_cast<MDeviceLayoutReleaseEvent *>(&m))
            OnClearLayoutPanel(r->LayoutId());
        return true;
    case WM_DROP_LAYOUT:
        if (auto *d = dropped())
            OnDropLayoutOnPanel(d->list, d->point);
        return true;
    case WM_DROP_ON_MDEVICE:
        if (auto *d = dropped())
            OnDropOnMDevice(d->list, d->point);
        return true;
    case WM_SPLIT_SCREEN_AT:
        if (auto *d = dropped())
            OnApplySplitScreenAtPoint(d->list, d->point);
        return true;
    // Swallowed on purpose: true keeps the caller from treating it as an unknown message.
    case WM_MDEVICE_UNUSED:
        return true;
    default:
        // Tells the caller that the message is not one of these and is still open to other
        // handling.
        return false;
    }
}

} // namespace wallview
