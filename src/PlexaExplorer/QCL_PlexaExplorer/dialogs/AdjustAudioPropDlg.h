// CAdjustAudioPropDlg: the floating, half-transparent audio bar of one wall
// window: a play/stop button and the audio control (value, slider, spin,
// mute button). The frame makes it on the first audio request of a plug-in
// and keeps it; plug-ins fill it through the host's audio exports.
//
// Play/stop asks the master itself, off the UI thread: the state and the
// button's text change only when the master accepted, and after a start the
// window's audio is read again. Volume and mute changes go to the wall view
// as EVENT_AUDIO_CONTROL_CHANGED. The bar follows style changes of its
// window (posted to it with an owned copy) and hides when the window closes.
// A tool window without owner, opacity 220 of 255. UI thread only (but
// PostWndStyleChanged, which posts).
#pragma once

#include <QCL_SoftwareUI/AudioCtrl.h>
#include <QCL_PlexaExplorerHelper/MessageDispatch.h> // TVKMSG_LIST
#include <QSV_ResourceRecords/MessageRecords.h>

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class CSUIButton;

class CAdjustAudioPropDlg : public QDialog {
    Q_OBJECT
public:
    enum { kTemplateId = 374, kPlayButtonId = 20000, kAudioCtrlId = 20001 };
    static constexpr int kAlpha = 220;
    static constexpr std::uint32_t kPlayBit = 0x200, kMuteBit = 0x800;

    CAdjustAudioPropDlg(int windowId, const AudioValue_t &value, QWidget *parent = nullptr);
    ~CAdjustAudioPropDlg() override;

    void Update(const std::wstring &wallId, int windowId, const AudioValue_t &value, int muteIndex, bool play);
    void SetMuteButtonVisible(bool visible);
    // Any thread: the list is copied and handled later on the bar's thread.
    void PostWndStyleChanged(const TVKMSG_LIST &changed);
    void OnWndClosed(const TVKMSG_LIST &closed);
    void OnPlayButton();

    CSUIButton *PlayButton() const { return m_playButton; }
    CAudioCtrl *AudioCtrl() const { return m_audioCtrl; }
    bool IsPlaying() const { return m_playing == 1; }
    int WindowId() const { return m_windowId; }
    const std::wstring &WallId() const { return m_wallId; }
    bool IsRequestRunning() const { return m_requestRunning; }

signals:
    // A play/stop request came back (accepted or not).
    void PlaySettled(bool accepted);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static bool OnAudioCtrlChange(void *user, int kind, int value);
    void OnWndStyleChanged(const TVKMSG_LIST &changed);
    void ShowPlayText();
    int ButtonWidth() const;
    void Layout();

    int m_playing = 0;
    std::vector<std::wstring> m_buttonTexts;
    CSUIButton *m_playButton = nullptr;
    CAudioCtrl *m_audioCtrl = nullptr;
    AudioValue_t m_value;
    int m_windowId = -1;
    std::wstring m_wallId;
    bool m_requestRunning = false;
};
