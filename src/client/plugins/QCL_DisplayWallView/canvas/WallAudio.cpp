// Window audio of the wall canvas: the parameters read from the master per
// window and the audio strip at the top of the canvas, an on/off button
// (1026) beside the volume control, which shows the sound of one window.
//
// The strip shows when the operator asks for a window's sound (Ctrl+T, the
// window menu's "audio properties") and from then on follows the pressed
// window that has sound; it hides when its window closes, is replaced or
// loses its sound. The master's pushed style and volume changes keep it
// current: the canvas never changes the playing state on its own.
//
// This file includes the UI library's audio control; the explorer helper's
// audio header (same record name) stays in WallWindowOps.cpp.
#include "TVKWall.h"

#include "../wall_window/TVKWnd.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/AudioCtrl.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QFontDatabase>
#include <QFontMetrics>

#include <algorithm>
#include <cwctype>

namespace wallview {

namespace {
// Keeps audio parameters cached per window and one shared strip that displays them for a single
// window at a time. RefreshWndAudio reads from the master on the worker and StoreWndAudio files
// the answer; ApplyWndAudio then fills the strip from that cache, so it does nothing for a window
// without a stored read. Button and slider actions go out as requests, while OnAudioStyleChanged
// and OnAudioVolumeChanged bring later states into the controls. m_audioWnd is the shown window;
// m_audioPlaying is 1 while it plays and m_audioStateIndex is 1 while it is silenced.
constexpr unsigned kAudioButtonId = 1026;
constexpr std::uint32_t kAudioBackground = 0xFEF3E6; // RGB(230, 243, 254)

// The sizes are compared first because this form of std::equal reads b for as long as a runs and
// would pass the end of a shorter b.
bool SameNoCase(const std::wstring &a, const std::wstring &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(x) == std::towlower(y);
           });
}

// ApplyWndAudio compares the stored flags with the word "true", so the writer and the reader have
// to change together.
const wchar_t *Bool(bool b) { return b ? L"true" : L"false"; }
} // namespace

// A missing key and an empty value look the same to the caller; the readers below take both as
// false or 0.
std::wstring CTVKWall::GetParamValue(const std::list<DEVICE_OPTION_VALUE> &list, const std::wstring &key)
{
    for (const DEVICE_OPTION_VALUE &p : list)
        if (SameNoCase(p.oid, key))
            return p.value;
    return {};
}

// An entry whose key differs just in case is overwritten and keeps its first spelling, so repeated
// reads of a window do not make its list grow.
void CTVKWall::SetParamValue(std::list<DEVICE_OPTION_VALUE> &list, const std::wstring &key, const std::wstring &value)
{
    for (DEVICE_OPTION_VALUE &p : list)
        if (SameNoCase(p.oid, key)) {
            p.value = value;
            return;
        }
    DEVICE_OPTION_VALUE &p = list.emplace_back();
    p.oid = key;
    p.value = value;
}

std::wstring CTVKWall::AudioParam(std::uint32_t id, const std::wstring &key) const
{
    const auto it = m_audioParams.find(id);
    return it == m_audioParams.end() ? std::wstring() : GetParamValue(it->second, key);
}

CTVKWnd *CTVKWall::AudioWnd() const { return m_audioWnd.data(); }

QSlider *CTVKWall::AudioSlider() const { return m_audioCtrl ? m_audioCtrl->Slider() : nullptr; }

QWidget *CTVKWall::AudioMuteButton() const { return m_audioCtrl ? m_audioCtrl->Button() : nullptr; }

std::wstring CTVKWall::AudioValueText() const { return m_audioCtrl ? m_audioCtrl->Text()->Text() : std::wstring(); }

QRect CTVKWall::AudioStripCtrlGeometry() const { return m_audioCtrl ? m_audioCtrl->geometry() : QRect(); }

// isHidden asks about the button itself, so the strip still counts as shown while a parent of the
// canvas is not visible, where isVisible would give false.
bool CTVKWall::AudioStripShown() const { return m_audioWnd && m_audioButton && !m_audioButton->isHidden(); }

void CTVKWall::RefreshWndAudio(CTVKWnd *wnd, std::function<void(bool)> done)
{
    // Null stands for the active window. With neither, done gets false before this method returns;
    // otherwise it is called later, with the answer.
    if (!wnd)
        wnd = ActiveWnd();
    if (!wnd) {
        if (done)
            done(false);
        return;
    }
    // The request carries ids and not the pointer, because the window can close while the read
    // runs. FindWnd looks it up again, and for a window that has gone nothing is stored and done
    // gets false.
    const std::wstring wallId = m_wallId;
    const std::uint32_t id = wnd->Id();
    m_worker->Post<WndAudioRead>([wallId, id] { return ReadWndAudio(wallId, id); },
                                 [this, id, done = std::move(done)](WndAudioRead r) {
                                     const bool ok = FindWnd(id) && StoreWndAudio(id, r);
                                     if (done)
                                         done(ok);
                                 });
}

bool CTVKWall::StoreWndAudio(std::uint32_t id, const WndAudioRead &r)
{
    // A failed read, no audio and no permission to play all drop the cached entries, so
    // ApplyWndAudio cannot show values from an earlier read.
    if (!r.ok || !r.hadAudio || !r.canPlay) {
        m_audioParams.erase(id);
        m_audioWndIds.erase(id);
        return false;
    }
    std::list<DEVICE_OPTION_VALUE> &params = m_audioParams[id];
    SetParamValue(params, L"HadAudio", Bool(r.hadAudio));
    SetParamValue(params, L"CanPlay", Bool(r.canPlay));
    // The key is looked up with this same spelling in ApplyWndAudio and OnAudioStyleChanged; a
    // change in one place alone would leave the mute button disabled.
    SetParamValue(params, L"CanSlience", Bool(r.canSilence));
    SetParamValue(params, L"Playing", Bool(r.playing));
    SetParamValue(params, L"StateIndex", std::to_wstring(r.stateIndex));
    m_audioWndIds[id] = r.value;
    // The strip's button reads m_audioPlaying: a read of another window (a
    // menu on it) leaves the shown window's state alone.
    if (!m_audioWnd || m_audioWnd->Id() == id)
        m_audioPlaying = r.playing ? 1 : 0;
    return true;
}

void CTVKWall::ApplyWndAudio(CTVKWnd *wnd, bool show)
{
    if (!wnd)
        return;
    const auto value = m_audioWndIds.find(wnd->Id());
    if (value == m_audioWndIds.end())
        return;
    const std::uint32_t id = wnd->Id();
    // wcstol gives 0 for an empty text, so a missing StateIndex counts as not silenced.
    const int stateIndex = static_cast<int>(std::wcstol(AudioParam(id, L"StateIndex").c_str(), nullptr, 10));
    const bool playing = SameNoCase(AudioParam(id, L"Playing"), L"true");
    const bool canSilence = SameNoCase(AudioParam(id, L"CanSlience"), L"true");
    std::wstring signalName;
    if (!wnd->Record().spathroad.empty()) {
        std::shared_ptr<TVK_RESOURCE> signal;
        if (FindLocalResourceByID(RT_SIGNAL, wnd->Record().spathroad.front().src.oid, signal) && signal)
            signalName = signal->name;
    }
    const AudioValue_t v{value->second[0], value->second[1], value->second[2], value->second[3]};
    // Stands before the test of show, so the call is made for hiding as well as for showing.
    HandAudioToFrame(id, signalName, show, value->second, stateIndex, playing, canSilence);
    if (!show) {
        // Hiding for a window other than the shown one leaves the strip in place. m_audioApplied
        // is set either way, and OnLButtonDown reads it to decide whether a pressed window with
        // sound takes over the strip.
        if (m_audioWnd == wnd)
            HideAudioControls();
        m_audioApplied = true;
        return;
    }
    // m_audioPlaying is the index into this list, so the order is fixed: entry 0 is the text while
    // stopped, entry 1 the text while playing.
    if (m_audioButtonTexts.empty())
        m_audioButtonTexts = {TextOr(L"IDS_OPEN", L"Open"), TextOr(L"IDS_CLOSE", L"Close")};
    // The button is made once and reused, which also keeps its click connected once; a second
    // connection would send two requests per click.
    if (!m_audioButton) {
        m_audioButton = new CSUIButton(this);
        m_audioButton->CreatePushButton(QRect(), this, kAudioButtonId, m_audioButtonTexts[0].c_str(), 0);
        connect(m_audioButton, &QPushButton::clicked, this, [this] { OnAudioButton(); });
    }
    if (!m_audioCtrl)
        m_audioCtrl = new CAudioCtrl(v, stateIndex, kAudioBackground, &CTVKWall::OnAudioCtrlChange, this, this);
    m_audioCtrl->RefreshAudioValue(v, stateIndex, true);
    m_audioWnd = wnd;
    m_audioPlaying = playing ? 1 : 0;
    m_audioStateIndex = stateIndex;
    m_audioButton->setText(QString::fromStdWString(m_audioButtonTexts[static_cast<std::size_t>(m_audioPlaying)]));
    m_audioButton->setToolTip(QString::fromStdWString(signalName));
    m_audioCtrl->setBtnEnable(canSilence);
    // The volume can be changed while the sound plays and is not silenced: playing with state
    // index 0 enables it, state index 1 or a stopped sound disables it.
    m_audioCtrl->EnableChangeAudioVal(playing && stateIndex != 1);
    m_audioButton->show();
    m_audioCtrl->show();
    PlaceAudioStrip();
    RefitGrid();
    m_audioApplied = true;
}

void CTVKWall::OnAudioButton()
{
    if (!m_audioWnd)
        return;
    const std::wstring wallId = m_wallId;
    const std::uint32_t id = m_audioWnd->Id();
    // Asks for the opposite of the current state but leaves m_audioPlaying alone; the button's
    // text changes when OnAudioStyleChanged runs.
    const std::wstring value = m_audioPlaying == 1 ? L"0" : L"1";
    m_worker->Post([wallId, id, value] {
        if (!SendWndAudio(wallId, id, L"AudioPlay", value))
            LogHelper::GetInstance()->Info(L"CTVKWall::OnAudioButton", __LINE__,
                                           L"the master refused sound {} for window {}", value, id);
    });
    if (m_audioPlaying == 1 && m_audioCtrl) {
        m_audioCtrl->SetTextVal(L"0");
        m_audioCtrl->SetSliderPos(0);
    }
}

bool CTVKWall::OnAudioCtrlChange(void *self, int kind, int value)
{
    // self is the canvas handed to CAudioCtrl when it was created. A nonzero kind is the mute
    // button, with value as the new state index; kind 0 is the volume.
    auto *wall = static_cast<CTVKWall *>(self);
    if (!wall || !wall->m_audioWnd)
        return false;
    const std::wstring wallId = wall->m_wallId;
    const std::uint32_t id = wall->m_audioWnd->Id();
    const std::wstring key = kind ? L"AudioOutSilence" : L"AudioOutVolume";
    AudioValue_t before;
    if (wall->m_audioCtrl)
        wall->m_audioCtrl->getAudioValue(before);
    const int stateBefore = wall->m_audioStateIndex;
    // Taken at once; a refusal puts the control back.
    wall->m_worker->Post<bool>([wallId, id, key, value] { return SendWndAudio(wallId, id, key, std::to_wstring(value)); },
                               [wall, id, before, stateBefore](bool accepted) {
                                   // The answer is dropped when the strip has closed or moved to
                                   // another window, so a late refusal cannot overwrite the values
                                   // of the window now shown.
                                   if (accepted || !wall->m_audioCtrl || !wall->m_audioWnd ||
                                       wall->m_audioWnd->Id() != id)
                                       return;
                                   wall->m_audioStateIndex = stateBefore;
                                   wall->m_audioCtrl->RefreshAudioValue(before, stateBefore, true);
                               });
    if (kind)
        wall->m_audioStateIndex = value;
    return true;
}

void CTVKWall::HideAudioControls()
{
    // Taken before the hiding, which turns AudioStripShown false; the grid is refitted just when
    // the strip was really showing.
    const bool wasShown = AudioStripShown();
    if (m_audioButton)
        m_audioButton->hide();
    if (m_audioCtrl)
        m_audioCtrl->hide();
    m_audioWnd = nullptr;
    if (wasShown)
        RefitGrid();
}

void CTVKWall::PlaceAudioStrip()
{
    if (!m_audioButton || !m_audioCtrl || width() <= 0 || height() <= 0)
        return;
    const QFontMetrics metrics(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    int w = 0;
    for (const std::wstring &t : m_audioButtonTexts)
        w = std::max(w, metrics.horizontalAdvance(QString::fromStdWString(t)));
    // The button is sized for its widest text, so a change of text does not move the volume
    // control. With a widest text of 38 pixels w is 40, and on a canvas 400 wide the control
    // starts at 41 and is 358 wide.
    w += 2;
    m_audioButton->setGeometry(0, 0, w, m_audioBarHeight - 1);
    m_audioCtrl->setGeometry(w + 1, 0, std::max(width() - w - 2, 1), m_audioBarHeight - 1);
    m_audioButton->raise();
    m_audioCtrl->raise();
}

void CTVKWall::OnAudioStyleChanged(CTVKWnd *wnd, std::uint32_t style, std::uint32_t mask)
{
    if (!wnd || wnd != m_audioWnd || !m_audioButton)
        return;
    // mask tells which bits the push carries. A bit missing from mask says nothing about the
    // window, so the strip hides only when availability is in mask and off in style.
    if ((mask & WS_AUDIO_AVAILABLE) && !(style & WS_AUDIO_AVAILABLE)) {
        HideAudioControls();
        return;
    }
    if (mask & WS_AUDIO_PLAYING) {
        m_audioPlaying = (style & WS_AUDIO_PLAYING) ? 1 : 0;
        if (static_cast<std::size_t>(m_audioPlaying) < m_audioButtonTexts.size())
            m_audioButton->setText(
                QString::fromStdWString(m_audioButtonTexts[static_cast<std::size_t>(m_audioPlaying)]));
    }
    // The mute button follows the silenced bit when the push carries it and
    // keeps its state otherwise.
    if (mask & WS_AUDIO_SILENCED)
        m_audioStateIndex = (style & WS_AUDIO_SILENCED) ? 1 : 0;
    if (!m_audioCtrl)
        return;
    // The value is read from the control and handed back below, so this refresh changes the state
    // and not the volume.
    AudioValue_t v;
    m_audioCtrl->getAudioValue(v);
    m_audioCtrl->EnableChangeAudioVal(m_audioPlaying == 1 && m_audioStateIndex != 1);
    m_audioCtrl->RefreshAudioValue(v, m_audioStateIndex, m_audioPlaying == 1);
    m_audioCtrl->setBtnEnable(SameNoCase(AudioParam(wnd->Id(), L"CanSlience"), L"true"));
}

void CTVKWall::OnAudioVolumeChanged(std::uint32_t id, int volume)
{
    if (!m_audioWnd || m_audioWnd->Id() != id || !m_audioCtrl)
        return;
    AudioValue_t v;
    m_audioCtrl->getAudioValue(v);
    v.value = volume;
    m_audioCtrl->RefreshAudioValue(v, m_audioStateIndex, true);
}

} // namespace wallview
