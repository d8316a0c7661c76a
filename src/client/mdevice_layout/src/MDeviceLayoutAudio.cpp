// CMDeviceLayoutWnd's audio control (see MDeviceLayoutWnd.h): the audio box of
// a channel's window, its reads and the volume and style pushed by the master.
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
    // The handle is copied before the read starts, so the answer is filed under the window asked
    // about even when the selection has moved on meanwhile.
    const unsigned wnd = m_selectedWndId;
    m_worker->Post<mdevice::AudioRead>([wnd] { return mdevice::ReadWndAudio(wnd); },
                                       [this, wnd](mdevice::AudioRead r) {
                                           ApplyAudioRead(wnd, r.ok, r.hadAudio, r.silence, r.value);
                                       });
}

// A successful read that found audio shows the box, creating the control the first time and
// refreshing it afterwards. Every other outcome hides the box and leaves m_audioSilence and
// m_audioWndId as they were.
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
            // The deleter asks this guarded pointer first, since Qt clears it when the parent has
            // already destroyed the control. deleteLater() puts the destruction off to the event
            // loop, so a call still running inside the control can return.
            QPointer<CAudioCtrl> alive(ctrl);
            m_audioCtrl = std::shared_ptr<CAudioCtrl>(ctrl, [alive](CAudioCtrl *) {
                if (alive)
                    alive->deleteLater();
            });
            m_audioCtrl->setGeometry(rect());
            SetAudioEnabled(silence == 0);
            m_audioCtrl->ResfreshAudioText(silence);
        }
        // From here on OnAudioEvent sends the control's changes to this window, and pushed values
        // for other handles leave the control alone.
        m_audioWndId = wndId;
        m_audioCtrl->show();
        if (m_audioCtrl->isVisible())
            m_returnButton->hide();
        // Has to follow show(), as it returns at once for a control that is not visible. It
        // shrinks the full-window geometry given at creation to the bar.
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
    // The control is hidden, not destroyed: it and m_audioWndId stay, so pushed changes still
    // reach it and the next successful read reuses it.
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

// True means that the request was handed to the worker, not that the master accepted it. A nonzero
// mute makes value the new silence state, otherwise value is a volume.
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
                             // An answer that comes after the box has moved to another window is
                             // dropped, since putting its values back would change the wrong
                             // window's display.
                             if (accepted || !m_audioCtrl || m_audioWndId != wnd)
                                 return;
                             if (mute) {
                                 // Puts back the opposite of what was asked: a refused value of 1
                                 // returns to 0, and a refused 0 to 1.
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
            // Bit 11 is the 0x800 tested above, so a style of 0x800 gives silence 1 and a locked
            // volume, and a cleared bit gives 0.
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
        // The current value is read first so that only the volume changes and the other fields go
        // back as they were.
        v.value = volume;
        m_audioCtrl->RefreshAudioValue(v, 0, true);
        return;
    }
}
