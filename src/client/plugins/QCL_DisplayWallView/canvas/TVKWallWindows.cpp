// The wall canvas's windows (see TVKWall.h): the window objects made from the
// wall's records, the active window, and the pushed messages that open, move,
// close, replace and restyle them.
#include "TVKWall.h"
#include "TVKWall_p.h"
#include "LayoutPanels.h"
#include "WallMenu.h"

#include "../WallMessages.h"
#include "../WallViewConstants.h"
#include "../wall_window/TVKWnd.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/Conversions.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/HostMessages.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/ProcessorDisplays.h>
#include <QCL_PlexaExplorerHelper/Rights.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Wire/XmlProtocolNode.h>
#include <plexa_os/Paths.h>

#include <pugixml.hpp>

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTimerEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cwctype>

namespace wallview {

// ---- Windows -----------------------------------------------------------------------------

CTVKWnd *CTVKWall::FindWnd(std::uint32_t id) const
{
    const auto it = m_windowIndex.find(id);
    return it == m_windowIndex.end() ? nullptr : *it->second;
}

void CTVKWall::MoveToEnd(CTVKWnd *wnd)
{
    // Only windows of this canvas come here; splice keeps the iterator
    // valid, so the index needs no change.
    m_windows.splice(m_windows.end(), m_windows, m_windowIndex.at(wnd->Id()));
}

template <class Apply> void CTVKWall::ApplyBatch(std::size_t items, Apply &&apply)
{
    // Every window created, moved, shown or removed would otherwise dirty
    // its own region of the backing store; held, the batch costs one repaint.
    // A single change keeps its own small repaint.
    const bool held = items > 1 && updatesEnabled();
    bool shielded = false;
    if (held) {
        // Re-enabling updates asks every child for its own repaint, and the
        // repaint then walks the siblings of each one asked: quadratic in
        // the window count. A child hidden invalidates its area as a whole
        // instead, and later asks inside an invalid area cost nothing, so a
        // veil over the whole canvas, shown and hidden, leaves one area to
        // repaint. It takes no pointer, so no window sees an enter or leave.
        if (isVisible()) {
            if (!m_batchVeil) {
                m_batchVeil = new QWidget(this);
                m_batchVeil->setAttribute(Qt::WA_TransparentForMouseEvents);
                m_batchVeil->hide();
            }
            m_batchVeil->setGeometry(rect());
            m_batchVeil->show();
            m_batchVeil->hide();
        }
        setUpdatesEnabled(false);
        // Every window shown looks for the widget under the pointer through
        // its siblings from the top: quadratic again. The veil, shown on top
        // while it still takes no pointer and then made to take it, ends
        // each look at once; the windows made meanwhile go under it
        // (CreateWallWnd). Whatever the batch puts under the pointer gets
        // its enter afterwards (SettleBatchPointer).
        if (m_batchVeil && isVisible()) {
            m_batchVeil->raise();
            m_batchVeil->show();
            m_batchVeil->setAttribute(Qt::WA_TransparentForMouseEvents, false);
            shielded = true;
        }
    }
    apply();
    if (shielded) {
        m_batchVeil->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_batchVeil->hide();
    }
    if (held) {
        setUpdatesEnabled(true); // repaints the canvas and its children once
        update();
    } else {
        UpdateWndCountBadge(); // the counts of a single change
    }
    if (shielded)
        SettleBatchPointer();
}

void CTVKWall::SettleBatchPointer()
{
    // A window the batch put under the pointer has had no enter, which its
    // own show would have sent (with a leave to the one it covers): the
    // veil, shown on top taking the pointer and hidden again, has Qt send
    // both. Under the pointer as before, nothing is sent.
    const QPoint at = mapFromGlobal(QCursor::pos());
    if (!rect().contains(at))
        return;
    QWidget *under = childAt(at);
    if (!under || under->underMouse())
        return;
    m_batchVeil->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_batchVeil->raise();
    m_batchVeil->show();
    m_batchVeil->hide();
    m_batchVeil->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CTVKWall::LoadWallWindows()
{
    if (m_wallId.empty())
        return;
    if (m_windowsLoaded || m_windowsRequested) {
        for (CTVKWnd *w : m_windows)
            UpdateWndVisibility(w);
        update();
        return;
    }
    m_windowsRequested = true;
    m_closedWhileLoading.clear();
    const std::wstring wallId = m_wallId;
    QPointer<CTVKWall> self(this);
    using Windows = std::list<std::shared_ptr<TVK_WINDOW>>;
    m_worker->Post<Windows>(
        [wallId] {
            Windows windows;
            EnumWallWndFromHelper(wallId, windows, 2);
            return windows;
        },
        [self](Windows windows) {
            if (!self)
                return;
            self->m_windowsLoaded = true;
            self->ApplyBatch(windows.size(), [&] {
                for (const auto &w : windows)
                    // A window closed by a push while the list was on its way
                    // stays closed.
                    if (w && !self->m_closedWhileLoading.count(w->handle) && !self->FindWnd(w->handle))
                        self->ApplyWindow(w);
            });
            self->m_closedWhileLoading.clear();
            self->update();
            emit self->windowsLoaded();
        });
}

void CTVKWall::ApplyWindow(const std::shared_ptr<TVK_WINDOW> &record)
{
    if (!record || record->type == WT_PREVIEW)
        return;
    // Every window goes to the panel whose layout holds the device its road
    // ends on; multi-device and KVM windows go nowhere else.
    OnMDeviceWndOpened(record);
    if (record->type == WT_MDEVICE || record->type == WT_KVM)
        return;
    if (CTVKWnd *existing = FindWnd(record->handle)) {
        MoveToEnd(existing);
        UpdateWallWnd(existing, record);
        return;
    }
    CreateWallWnd(record);
}

void CTVKWall::CreateWallWnd(const std::shared_ptr<TVK_WINDOW> &record)
{
    auto *wnd = new CTVKWnd(this, *record, m_userPriority);
    wnd->m_savedRect = record->rect;
    wnd->setGeometry(WndCanvasRect(record->rect));
    m_windowIndex[wnd->Id()] = m_windows.insert(m_windows.end(), wnd);
    // A new child is already the canvas's top one; raising it would only
    // walk its siblings. In a batch it goes under the veil (ApplyBatch),
    // still above every other window.
    if (m_batchVeil && m_batchVeil->isVisible())
        wnd->stackUnder(m_batchVeil);
    UpdateWndVisibility(wnd);
    if (m_modePreviewOn)
        update();
}

void CTVKWall::UpdateWallWnd(CTVKWnd *wnd, const std::shared_ptr<TVK_WINDOW> &record)
{
    update(wnd->geometry());
    wnd->m_recordRect = record->rect;
    wnd->SetRecord(*record);
    wnd->RefreshSignal();
    UpdateWndVisibility(wnd);
    SetActiveWnd(wnd);
    wnd->setGeometry(WndCanvasRect(record->rect));
}

void CTVKWall::SetActiveWnd(CTVKWnd *wnd)
{
    if (wnd && wnd->Record().ModePreviewWinType)
        return;
    QPointer<CTVKWnd> previous = m_activeWnd;
    m_activeWnd = wnd;
    if (previous)
        previous->update();
    if (!wnd)
        return;
    const std::uint32_t s = wnd->Record().style;
    if (s & WS_BOTTOMMOST) {
        wnd->lower();
    } else if (s & WS_TOPMOST) {
        wnd->raise();
    } else {
        CTVKWnd *topmost = nullptr;
        for (CTVKWnd *w : m_windows)
            if (w != wnd && (w->Record().style & WS_TOPMOST)) {
                topmost = w;
                break;
            }
        if (topmost)
            wnd->stackUnder(topmost);
        else
            wnd->raise();
    }
    wnd->update();
}

void CTVKWall::RemoveWallWnd(std::uint32_t id)
{
    if (!m_windowsLoaded)
        m_closedWhileLoading.insert(id);
    CTVKWnd *wnd = FindWnd(id);
    if (!wnd)
        return;
    if (m_activeWnd == wnd)
        SetActiveWnd(nullptr);
    if (m_audioWnd == wnd)
        HideAudioControls();
    m_audioParams.erase(id);
    m_audioWndIds.erase(id);
    const QRect covered = wnd->geometry();
    const auto at = m_windowIndex.find(id);
    m_windows.erase(at->second);
    m_windowIndex.erase(at);
    delete wnd;
    update(covered);
}

void CTVKWall::OnWndsOpened(const TVKMSG_LIST &items)
{
    for (const auto &item : items)
        if (auto *m = dynamic_cast<MSG_OPEN_WND *>(item.get()); m && m->window) {
            m_closedWhileLoading.erase(m->window->handle);
            ApplyWindow(m->window);
        }
}

void CTVKWall::OnWndsMoved(const TVKMSG_LIST &items)
{
    for (const auto &item : items) {
        auto *m = dynamic_cast<MSG_MOVE_WND *>(item.get());
        if (!m)
            continue;
        CTVKWnd *wnd = FindWnd(m->handle);
        if (!wnd)
            continue;
        MoveToEnd(wnd);
        wnd->m_recordRect = m->wndrect;
        wnd->Record().rect = m->wndrect;
        wnd->m_savedRect = m->wndrect;
        wnd->setGeometry(WndCanvasRect(m->wndrect));
        UpdateWndVisibility(wnd);
        if (!m->spathroad.empty() || wnd->Record().type != WT_DAP)
            wnd->RefreshSignal(m->spathroad.empty() ? nullptr : &m->spathroad);
        wnd->update();
    }
}

void CTVKWall::OnWndsClosed(const TVKMSG_LIST &items)
{
    for (const auto &item : items) {
        auto *m = dynamic_cast<MSG_CLOSE_WND *>(item.get());
        if (!m || m->type == WT_PREVIEW)
            continue;
        if (m->type == WT_MDEVICE) {
            CloseMDeviceWnd(m->handle);
            continue;
        }
        RemoveWallWnd(m->handle);
    }
}

void CTVKWall::OnWndsReplaced(const TVKMSG_LIST &items)
{
    for (const auto &item : items) {
        auto *m = dynamic_cast<MSG_REPLACED_WND *>(item.get());
        if (!m || !m->window)
            continue;
        CTVKWnd *wnd = FindWnd(m->window->handle);
        if (!wnd)
            continue;
        if (m_audioWnd == wnd)
            HideAudioControls();
        MoveToEnd(wnd);
        UpdateWallWnd(wnd, m->window);
    }
}

void CTVKWall::OnWndsStyleChanged(const TVKMSG_LIST &items)
{
    for (const auto &item : items) {
        auto *m = dynamic_cast<MSG_CHANGE_WND_STYLE *>(item.get());
        if (!m)
            continue;
        CTVKWnd *wnd = FindWnd(m->handle);
        if (!wnd) {
            // A window on a multi-device: the layout panels show its sound.
            ForEachShownPanel([&](CMDeviceLayoutWnd &p) { p.ProcessMDeviceWndAudioStyleChange(m->handle, m->style, m->mask); });
            continue;
        }
        wnd->Record().style = m->style;
        OnAudioStyleChanged(wnd, m->style, m->mask);
        if ((m->mask & WS_BRING_TO_FRONT) && (m->style & WS_BRING_TO_FRONT)) {
            MoveToEnd(wnd);
            wnd->raise();
            SetActiveWnd(wnd);
        } else {
            wnd->update();
        }
        if (m->mask & WS_TRANSPARENT) {
            wnd->Record().Transparent = (m->style & WS_TRANSPARENT) ? 1 : 0;
            MoveToEnd(wnd);
        }
        if (m->mask & (WS_SHOW | WS_TRANSPARENT))
            UpdateWndVisibility(wnd);
    }
}

void CTVKWall::OnWallCleared(const TVKMSG_LIST &items)
{
    for (const auto &item : items) {
        auto *m = dynamic_cast<MSG_CLEAR_WND *>(item.get());
        if (!m)
            continue;
        std::vector<std::uint32_t> gone;
        for (CTVKWnd *w : m_windows)
            if (m->types.count(w->Record().type))
                gone.push_back(w->Id());
        for (std::uint32_t id : gone)
            RemoveWallWnd(id);
    }
}

void CTVKWall::OnWndParamFileUpdated(const TVKMSG_LIST &items)
{
    for (const auto &item : items)
        if (auto *m = dynamic_cast<MSG_UPDATE_WND_PARAM_FILE *>(item.get()))
            if (CTVKWnd *wnd = FindWnd(m->handle))
                wnd->Record().paramfile = m->paramfile;
}

void CTVKWall::ApplyWallResource(std::shared_ptr<TVK_RESOURCE> wall)
{
    SetActiveWnd(nullptr);
    m_wall = std::move(wall);
    m_cellWidth = m_cellHeight = 0;
}

void CTVKWall::OnWallModified(const TVK_RESOURCE &header)
{
    // The header names the wall; the store holds its new record.
    ApplyWallResource(std::make_shared<TVK_RESOURCE>(header));
    LoadWallSettings();
    SetUnitSizes();
    ApplyTitle();
    // The docked list may have changed with the wall.
    RebuildLayoutPanels();
    Relayout();
    for (CTVKWnd *w : m_windows) {
        w->RefreshSignal();
        UpdateWndVisibility(w);
    }
    NotifyTabTitle();
}

void CTVKWall::NotifyTabTitle()
{
    PANE_INFO info;
    info.widget = this;
    RaiseWallViewEvent(EVENT_MAIN_TAB_ADD, &info, static_cast<std::int32_t>(sizeof info));
}

void CTVKWall::OnModePreviewChanged(const MSG_WALL_MODE_PREVIEW &msg)
{
    if (msg.flag == m_modePreviewOn)
        return;
    m_modePreviewOn = msg.flag;
    for (CTVKWnd *w : m_windows)
        UpdateWndVisibility(w);
    update();
}

int CTVKWall::Deliveries(unsigned message) const
{
    const auto it = m_deliveries.find(message);
    return it == m_deliveries.end() ? 0 : it->second;
}

bool CTVKWall::event(QEvent *e)
{
    if (e->type() == QEvent::Paint && m_refreshWndsPending) {
        // Timer 1826: the first paint after the pane became active.
        m_refreshWndsPending = false;
        if (m_refreshTimer == 0)
            m_refreshTimer = startTimer(100);
    }
    if (e->type() != ui::WindowMessageEvent::EventType())
        return QWidget::event(e);
    auto *m = static_cast<ui::WindowMessageEvent *>(e);
    ++m_deliveries[m->message];
    auto list = [m]() -> const TVKMSG_LIST * {
        auto *owned = dynamic_cast<OwnedMessageEvent<TVKMSG_LIST> *>(m);
        return owned ? owned->Payload() : nullptr;
    };
    switch (m->message) {
    case WM_WALL_MODIFIED:
        if (auto *owned = dynamic_cast<OwnedMessageEvent<TVK_RESOURCE> *>(m); owned && owned->Payload())
            OnWallModified(*owned->Payload());
        break;
    case WM_WNDS_OPENED:
        if (const auto *l = list()) {
            // Once a batch, before its updates are held: the step may ask a
            // message box, and a forward per window would open the
            // centralised wall's signal once per window.
            if (m_needsCentralWall && std::any_of(l->begin(), l->end(), [](const std::shared_ptr<TVKMSG> &item) {
                    auto *m = dynamic_cast<MSG_OPEN_WND *>(item.get());
                    return m && m->window;
                }))
                RunCentralWallStep();
            ApplyBatch(l->size(), [&] { OnWndsOpened(*l); });
        }
        break;
    case WM_WNDS_MOVED:
        // A drag in progress loses its outline first: the push moves windows under it.
        if (m_wndDrag)
            ForgetWndDrag();
        if (const auto *l = list())
            ApplyBatch(l->size(), [&] { OnWndsMoved(*l); });
        break;
    case WM_WNDS_CLOSED:
        if (const auto *l = list())
            ApplyBatch(l->size(), [&] { OnWndsClosed(*l); });
        break;
    case WM_WNDS_REPLACED:
        if (const auto *l = list())
            ApplyBatch(l->size(), [&] { OnWndsReplaced(*l); });
        break;
    case WM_WNDS_STYLE_CHANGED:
        if (const auto *l = list())
            ApplyBatch(l->size(), [&] { OnWndsStyleChanged(*l); });
        break;
    case WM_WALL_CLEARED:
        if (const auto *l = list())
            ApplyBatch(l->size(), [&] { OnWallCleared(*l); });
        break;
    case WM_AUDIO_VOLUME:
        if (const auto *l = list())
            for (const auto &item : *l)
                if (auto *v = dynamic_cast<MSG_AUDIO_VOLUME_CHANGED *>(item.get())) {
                    OnAudioVolumeChanged(v->handle, v->AudioOutVolume);
                    ForEachShownPanel(
                        [&](CMDeviceLayoutWnd &p) { p.ProcessMDeviceWndVolumnChange(v->handle, v->AudioOutVolume); });
                }
        break;
    case WM_WND_PARAM_FILE:
        if (const auto *l = list())
            OnWndParamFileUpdated(*l);
        break;
    case WM_OPTIONS_CHANGED:
        update();
        for (CTVKWnd *w : m_windows)
            w->update();
        break;
    case WM_MODE_PREVIEW:
        if (auto *owned = dynamic_cast<OwnedMessageEvent<MSG_WALL_MODE_PREVIEW> *>(m); owned && owned->Payload())
            OnModePreviewChanged(*owned->Payload());
        break;
    case WM_DEVICE_EVENT:
        if (auto *owned = dynamic_cast<OwnedMessageEvent<std::shared_ptr<STU_EVENT_INFO>> *>(m);
            owned && owned->Payload() && *owned->Payload())
            OnDeviceEvent(**owned->Payload());
        update();
        break;
    case WM_SIGNALS_MODIFIED:
        if (auto *owned = dynamic_cast<OwnedMessageEvent<SignalBatch> *>(m); owned && owned->Payload() &&
                                                                            *owned->Payload()) {
            std::set<std::wstring> ids;
            for (const auto &r : **owned->Payload())
                if (r)
                    ids.insert(r->oid);
            if (!ids.empty())
                OnSignalsChanged(ids);
        }
        break;
    case WM_SIGNAL_DELETED:
        if (auto *owned = dynamic_cast<OwnedMessageEvent<SignalHolder> *>(m); owned && owned->Payload() &&
                                                                            *owned->Payload() && **owned->Payload())
            OnSignalDeleted((**owned->Payload())->oid);
        break;
    case WM_SHOW_TEXT:
        if (auto *owned = dynamic_cast<OwnedMessageEvent<std::wstring> *>(m); owned && owned->Payload())
            OnShowText(*owned->Payload());
        break;
    case WM_FORGET_LED_CUSTOM_SIZE:
        OnForgetLedCustomSize();
        break;
    case WM_ECHO_IMAGE:
    case WM_USE_PLAYER:
        OnEchoMessage(*m);
        break;
    case explorer_msg::WM_PANE_NOTIFY:
        if (m->lParam == 1 && m_host)
            m_host->SetCurrentWall(m_wallId);
        // The windows are repainted once shortly after the page shows.
        m_refreshWndsPending = m->lParam == 1 && !m_wallId.empty();
        if (m_refreshWndsPending)
            update();
        break;
    default:
        HandleMDeviceMessage(*m);
        break;
    }
    emit messageApplied(m->message);
    return true;
}

} // namespace wallview
