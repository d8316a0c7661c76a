// The window audio bar.
#include "dialogs/AdjustAudioPropDlg.h"

#include "app/Texts.h"
#include "dialogs/AudioRequests.h"

#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_SoftwareUI/SUIButton.h>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent>

#include <algorithm>
#include <memory>

namespace {
constexpr std::uint32_t kBackground = 16708326; // red 230, green 242, blue 254
constexpr int kMinButtonWidth = 30;

// What the worker thread hands back to the bar. `started` repeats the direction asked for, so it
// means nothing unless `accepted` is true, and `read` is filled only after an accepted start.
struct PlayAnswer {
    bool accepted = false;
    bool started = false;
    explorer::WindowAudioState read;
};
} // namespace

CAdjustAudioPropDlg::CAdjustAudioPropDlg(int windowId, const AudioValue_t &value, QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_value(value),
      m_windowId(windowId)
{
    setObjectName(QStringLiteral("AdjustAudioPropDlg"));
    setWindowOpacity(kAlpha / 255.0);
    // The order matters: ShowPlayText takes index 0 while stopped and 1 while playing. The texts
    // must be loaded before the button is created, because ButtonWidth measures them.
    for (const wchar_t *key : {L"IDS_OPEN", L"IDS_CLOSE"})
        m_buttonTexts.push_back(explorer::Text(key));
    m_playButton = new CSUIButton(this);
    m_playButton->CreatePushButton(QRect(0, 0, ButtonWidth(), 30), this, kPlayButtonId,
                                   m_buttonTexts[0].c_str(), 0);
    m_audioCtrl = new CAudioCtrl(m_value, 0, kBackground, &CAdjustAudioPropDlg::OnAudioCtrlChange, this, this);
    m_audioCtrl->setProperty("plexaControlId", static_cast<int>(kAudioCtrlId));
    connect(m_playButton, &QAbstractButton::clicked, this, &CAdjustAudioPropDlg::OnPlayButton);
    Layout();
}

CAdjustAudioPropDlg::~CAdjustAudioPropDlg() = default;

// Measures both texts, not just the shown one, so the button keeps its width when play and stop
// swap. A widest text of 41 pixels gives 43; one of 20 gives 22, which is raised to 30.
int CAdjustAudioPropDlg::ButtonWidth() const
{
    const QFontMetrics metrics(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    int widest = 0;
    for (const std::wstring &t : m_buttonTexts)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdWString(t)));
    return std::max(kMinButtonWidth, widest + 2);
}

// The audio control takes what the button leaves: in a bar 300 wide with a 43-pixel button it
// starts at 45 and is 255 wide. A bar narrower than the button gives it width 0, not a negative
// one.
void CAdjustAudioPropDlg::Layout()
{
    const int height = std::max(30, this->height());
    const int width = ButtonWidth();
    m_playButton->setGeometry(2, 0, width, height);
    m_audioCtrl->setGeometry(2 + width, 0, std::max(0, this->width() - 2 - width), height);
}

void CAdjustAudioPropDlg::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    Layout();
}

void CAdjustAudioPropDlg::ShowPlayText()
{
    m_playButton->setText(QString::fromStdWString(m_buttonTexts[m_playing == 1 ? 1 : 0]));
}

// Points the bar at a window and shows the given state without asking the master. The refresh
// comes before the two enabling calls, since it sets the button state itself.
void CAdjustAudioPropDlg::Update(const std::wstring &wallId, int windowId, const AudioValue_t &value, int muteIndex,
                                 bool play)
{
    m_windowId = windowId;
    m_wallId = wallId;
    m_value = value;
    m_audioCtrl->RefreshAudioValue(value, muteIndex, play);
    m_playing = play ? 1 : 0;
    ShowPlayText();
    m_audioCtrl->setBtnEnable(play ? 1 : 0);
    // The value can be changed only while playing and with mute index 0 or 3; playing with index 1
    // leaves it locked.
    m_audioCtrl->EnableChangeAudioVal(m_playing == 1 && (muteIndex == 0 || muteIndex == 3));
}

void CAdjustAudioPropDlg::SetMuteButtonVisible(bool visible) { m_audioCtrl->setBtnVisible(visible ? 1 : 0); }

void CAdjustAudioPropDlg::OnPlayButton()
{
    // One request at a time: the flag is set here and cleared in the finished handler, both on the
    // UI thread, so it needs no lock.
    if (m_requestRunning)
        return;
    m_requestRunning = true;
    m_playButton->setEnabled(false);
    const bool start = m_playing != 1;
    // The worker gets copies of the ids and never touches the bar's members, which Update may
    // change in the meantime.
    const std::wstring wallId = m_wallId;
    const unsigned windowId = static_cast<unsigned>(m_windowId);
    auto *watcher = new QFutureWatcher<PlayAnswer>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        // The watcher is still emitting its signal here, so it is deleted later from the event
        // loop, and its result can still be read.
        watcher->deleteLater();
        const PlayAnswer answer = watcher->result();
        m_requestRunning = false;
        m_playButton->setEnabled(true);
        if (answer.accepted) {
            if (!answer.started) {
                m_audioCtrl->setBtnEnable(0);
                m_audioCtrl->SetTextVal(L"0");
                m_audioCtrl->SetSliderPos(0);
                m_audioCtrl->EnableChangeAudioVal(false);
            } else {
                // When the start was accepted but the reading failed, the control keeps its old
                // value and the bar still switches to playing.
                if (answer.read.read) {
                    AudioValue_t v;
                    v.reserved = answer.read.defaultVolume;
                    v.minimum = answer.read.minVolume;
                    v.maximum = answer.read.maxVolume;
                    v.value = answer.read.volume;
                    m_value = v;
                    m_audioCtrl->RefreshAudioValue(v, answer.read.mute, answer.read.play);
                    m_audioCtrl->EnableChangeAudioVal(true);
                }
                m_audioCtrl->setBtnEnable(1);
            }
            // Only an accepted request changes what the bar says.
            m_playing = answer.started ? 1 : 0;
            ShowPlayText();
        }
        // Emitted last and for refusals too, so a listener already sees the new state and a
        // cleared running flag.
        emit PlaySettled(answer.accepted);
    });
    // Started after the connection, so the finished signal cannot be missed. The reading runs in
    // the same job, after the accepted start and still off the UI thread.
    watcher->setFuture(QtConcurrent::run([wallId, windowId, start] {
        PlayAnswer answer;
        answer.started = start;
        answer.accepted = explorer::SendAudioPlay(wallId, windowId, start);
        if (answer.accepted && start)
            answer.read = explorer::ReadWindowAudio(wallId, windowId);
        return answer;
    }));
}

// The control knows the bar only through the `user` pointer, so this is static. `change` lives on
// the stack and the event merely points to it, so the pointer is valid only until this returns.
bool CAdjustAudioPropDlg::OnAudioCtrlChange(void *user, int kind, int value)
{
    auto *self = static_cast<CAdjustAudioPropDlg *>(user);
    if (!self)
        return true;
    AUDIO_CONTROL_CHANGE change;
    change.wallId = self->m_wallId;
    change.windowId = self->m_windowId;
    change.kind = kind;
    change.value = value;
    MONITOR_EVENT e;
    e.event = &EVENT_AUDIO_CONTROL_CHANGED;
    e.in = &change;
    e.inSize = static_cast<std::int32_t>(sizeof change);
    InvokeTVKEvent(&e);
    return true;
}

void CAdjustAudioPropDlg::PostWndStyleChanged(const TVKMSG_LIST &changed)
{
    if (changed.empty())
        return;
    // The caller's list may be gone when the queued call runs, hence the shared copy.
    auto copy = std::make_shared<TVKMSG_LIST>(changed);
    QPointer<CAdjustAudioPropDlg> self(this);
    QMetaObject::invokeMethod(
        this, [self, copy] {
            if (self)
                self->OnWndStyleChanged(*copy);
        },
        Qt::QueuedConnection);
}

// Looks at the first message only. `mask` tells which bits the message speaks about and `style`
// gives their values: mask 0xA00 with style 0x200 means playing and not muted, so the value is
// unlocked; style 0xA00 means playing but muted, so it is locked.
void CAdjustAudioPropDlg::OnWndStyleChanged(const TVKMSG_LIST &changed)
{
    const auto *message = changed.empty() ? nullptr : dynamic_cast<const MSG_CHANGE_WND_STYLE *>(changed.front().get());
    if (!message || static_cast<int>(message->handle) != m_windowId)
        return;
    if (message->mask & kPlayBit) {
        m_playing = (message->style & kPlayBit) ? 1 : 0;
        ShowPlayText();
    }
    const int mute = (message->mask & kMuteBit) && (message->style & kMuteBit) ? 1 : 0;
    if (!(message->mask & (kPlayBit | kMuteBit)))
        return;
    // The message carries no volume, so the control's present value is read and put back by the
    // refresh.
    AudioValue_t current;
    m_audioCtrl->getAudioValue(current);
    // The refresh sets the button's text and state: the locks come after it.
    m_audioCtrl->RefreshAudioValue(current, mute, m_playing == 1);
    m_audioCtrl->setBtnEnable(m_playing == 1 ? 1 : 0);
    m_audioCtrl->EnableChangeAudioVal(m_playing == 1 && mute == 0);
}

void CAdjustAudioPropDlg::OnWndClosed(const TVKMSG_LIST &closed)
{
    const auto *message = closed.empty() ? nullptr : dynamic_cast<const MSG_WND *>(closed.front().get());
    if (!message || static_cast<int>(message->handle) != m_windowId)
        return;
    // The bar is only hidden, not destroyed. Dropping the id stops later messages about the closed
    // window from matching until Update sets another.
    m_windowId = -1;
    hide();
}
