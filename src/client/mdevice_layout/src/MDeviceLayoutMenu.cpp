// CMDeviceLayoutWnd's context menu and its commands (see MDeviceLayoutWnd.h).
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

// ---- Context menu --------------------------------------------------------------------------

void CMDeviceLayoutWnd::DoContextMenu(const QPoint &screenPoint)
{
    if (!m_rightMenu)
        return;
    // Kept because OnMenuView runs its own hit test on this point later, when the cursor has moved
    // on to the menu.
    m_menuPoint = screenPoint;
    WALL_CUBE_INDEX cell{-1, -1};
    int channel = -1;
    FindInnerMDeviceIndexAndChannelNoByPoint(screenPoint, cell, channel);
    std::wstring deviceId;
    if (m_detailMode) {
        deviceId = SelectedDeviceId();
    } else {
        // Outside the detail view the device under the point becomes the selected one, since the
        // commands act on m_selectedDevice. A point on no device leaves the earlier selection, but
        // items 13 to 18 are then switched off.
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
            // Stored only when the channel has an entry. Otherwise the old number stays, and item
            // 13, whose command reads it, is disabled below.
            m_menuChannel = channel;
            channelHasWindows = true;
        }
    }
    // Fills m_selectedWndId, which the signal path command puts into its address. It must follow
    // the selection of the device above, because it reads m_selectedDevice for its fallback.
    GetMDeviceWndId(mapFromGlobal(screenPoint), deviceId);
    // The third state leaves out MF_GRAYED; it is used for the device items in the detail view.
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
            // The item stays on here even for a device without windows; OnMenuCloseDeviceSignal
            // then finds nothing to close and returns.
            m.EnableMenuItem(14, on);
            for (unsigned id = 16; id <= 18; ++id)
                m.EnableMenuItem(id, offNotGrey);
        } else {
            m.EnableMenuItem(14, deviceHasWindows ? on : off);
            for (unsigned id = 16; id <= 18; ++id)
                m.EnableMenuItem(id, on);
        }
    }
    // Releasing the layout does not depend on a device under the cursor, so this item is enabled
    // in every case.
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
    // An entry may hold an empty set, because the operator[] look-up in GetMDeviceWndId creates
    // one, so finding the channel is not enough.
    if (ch != dev->second.end() && !ch->second.empty())
        ReleaseMdeviceWnd(ch->second);
}

// Merges the windows of all the device's channels into one set, so they go out as a single request
// and a window on two channels is named once.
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

// Closes the windows through the worker and reports a failure to the operator. The local lists are
// not changed here; OnCloseMDeviceWnd takes a window out of them.
void CMDeviceLayoutWnd::ReleaseMdeviceWnd(const std::set<unsigned> &ids)
{
    if (ids.empty())
        return;
    struct Answer {
        std::uint64_t code = 0;
        std::list<WND_ERROR_INFO> errors;
    };
    const std::set<std::uint32_t> handles(ids.begin(), ids.end());
    // The job owns a copy of the handles and captures no member, so it does not touch the window's
    // state while it runs.
    m_worker->Post<Answer>(
        [handles] {
            Answer a;
            std::map<std::uint32_t, std::uint64_t> closed;
            std::wstring end;
            const std::wstring noSubType;
            a.code = CloseMultiWndSTL(L"", handles, 2, closed, end, 3000, false, &noSubType);
            // The error details are read with the text the close call left in end, so both calls
            // belong to the same job and share these locals.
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
    // Without a selected window the id is 0 and the address ends in "winid=0".
    const std::wstring address =
        mdevice::WebAddress() + L"/signalPath.htm?wallid=&winid=" + std::to_wstring(m_selectedWndId);
    // A widget may have no screen of its own, so the primary one is the fallback, and with neither
    // the height is 0. On a screen 1080 high the page is 540 high and as wide as this window.
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int screenHeight = screen ? screen->geometry().height() : 0;
    mdevice::OpenWebPage(address, Tr(m_form.signalPathKey), QRect(0, 0, width(), screenHeight / 2));
}

void CMDeviceLayoutWnd::OnMenuView()
{
    // Looks the device up again from the stored menu point rather than taking m_selectedDevice, so
    // a point that no longer lies on a device opens nothing.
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

// A device can sit in the saved layout or among the unsaved positions, and the two are released
// differently: the saved one by sending the changed layout to the master, the unsaved one by a
// local event. The saved list is tried first and ends the method when it matches.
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
        // The position was copied above because erasing invalidates the iterator, and the answer
        // needs it to undo the removal.
        m_layout->device.erase(it);
        // The job gets its own copy of the layout, already without the device, so later changes to
        // m_layout cannot reach the request while it is being sent. The shared pointer keeps that
        // copy alive until the job is done.
        auto copy = std::make_shared<MDEVICE_LAYOUT_RESOURCE>(*m_layout);
        m_worker->Post<std::uint64_t>(
            [copy] {
                const TVK_RES_TYPE type = RT_MDEVICE_LAYOUT;
                std::wstring end;
                return ModifyResourceSTL(&type, {copy.get()}, end, 3000);
            },
            [this, removed](std::uint64_t code) {
                // Both 0 and 1 count as accepted; any other code leads to the rollback.
                if (code == 0 || code == 1)
                    return;
                LogHelper::GetInstance()->Warn(L"CMDeviceLayoutWnd::OnMenuReleaseDevice", __LINE__,
                                               L"the master kept device {} in the layout ({:#x})", removed.oid, code);
                // A refresh may have brought the device back, or the layout may be gone, by the
                // time the answer arrives. Without this test the device could end up in the list
                // twice. A restored position goes to the end of the list.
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
        // The event carries a small layout with the identity and size of the current one but just
        // the released device. It is a local object, so e.in is valid only inside this pass of the
        // loop.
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
        // The erase has invalidated the iterator, so the loop must end here.
        break;
    }
    update(m_grid.gridRect);
}

void CMDeviceLayoutWnd::OnMenuCloseMDeviceLayoutWnd()
{
    if (m_parentWnd && m_layout)
        PostRelease(m_parentWnd);
}
