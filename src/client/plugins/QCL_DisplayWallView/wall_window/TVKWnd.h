// The wall window (CTVKWnd): the child widget of a wall canvas that stands
// for one window open on the wall. It draws a caption strip per cell of the
// window's split grid with the signal's picture and name, the cell frames,
// the body in the window type's colour and the window's state lines, and
// shows an information tip while the pointer rests on it.
//
// GUI thread only.
#pragma once

#include <QSV_ResourceRecords/WindowRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <list>
#include <memory>
#include <random>
#include <set>
#include <string>

class QPainter;

namespace cv {
class Mat;
}
namespace livevideo {
class CSdlPlayer;
class CVideoWnd;
}
class CSUIButton;

namespace wallview {

// The caption's text colour (COLORREF), on the light caption colours.
inline constexpr std::uint32_t kCaptionTextColour = 0x000000;

class CTVKWall;
class CWndPropertyDlg;

// One signal shown in the window's split grid.
struct WndCell {
    std::shared_ptr<TVK_RESOURCE> resource;
    int column = 0;
    int row = 0;
};

// Style bits of a window record.
enum : std::uint32_t {
    WS_SHOW = 0x1,
    WS_CAPTION_BIT = 0x2,
    WS_FRAME = 0x4,
    WS_TOPMOST = 0x8,
    WS_BOTTOMMOST = 0x10,
    WS_PLAY = 0x20,
    WS_LOCKED = 0x40,
    WS_BRING_TO_FRONT = 0x80,
    WS_AUDIO_PLAYING = 0x200,
    WS_AUDIO_AVAILABLE = 0x400,
    WS_AUDIO_SILENCED = 0x800,
    WS_TRANSPARENT = 0x1000,
};

// A window the operator may move: shown, playing and not locked.
inline bool IsMovableWnd(const TVK_WINDOW &w)
{
    return (w.style & WS_SHOW) && (w.style & WS_PLAY) && !(w.style & WS_LOCKED);
}

class CTVKWnd : public QWidget {
    Q_OBJECT
public:
    CTVKWnd(CTVKWall *wall, const TVK_WINDOW &record, int userPriority);
    ~CTVKWnd() override;

    std::uint32_t Id() const { return m_window.handle; }
    const TVK_WINDOW &Record() const { return m_window; }
    TVK_WINDOW &Record() { return m_window; }
    void SetRecord(const TVK_WINDOW &record) { m_window = record; }
    TVK_RECT m_recordRect;
    TVK_RECT m_savedRect;
    // The rectangle a double click gives back after maximising (pushed moves
    // overwrite m_recordRect, so the toggle keeps its own).
    TVK_RECT m_restoreRect;

    // Resolves the first channel's signal and rebuilds the cells; a given
    // channel list replaces the record's first.
    void RefreshSignal(const std::list<WND_SPATH_NODE> *channels = nullptr);
    const std::list<WndCell> &Cells() const { return m_cells; }
    std::shared_ptr<TVK_RESOURCE> Signal() const { return m_signal; }
    // The first channel names a source the local store does not hold.
    bool SignalUnknown() const { return m_signalUnknown; }
    int SignalOutput() const { return m_signalOutput; }
    bool UnitCodesSet() const { return m_unitCodesSet; }
    int FirstUnitCode() const { return m_firstUnitCode; }
    int LastUnitCode() const { return m_lastUnitCode; }
    bool ShowsAnyResource(const std::set<std::wstring> &ids) const;
    QString GetStateText() const;
    // The caption text of a cell: the resource's name, else the record's
    // caption, else the no-signal text.
    QString CellText(const WndCell &cell) const;
    // Whether a caption is drawn in the warning colour (the record's
    // priority above the user's, compared unsigned).
    bool CaptionWarns() const;

    void SetSelected(bool selected);
    // The window's context menu at a screen point (TVKWndMenu.cpp): the
    // device's window options and the wall's polling state asked on the
    // wall's worker, then the item rules, the pop-up and the command.
    void TrackContextMenu(QPoint screenPoint);
    // The device whose "Window" options give the window menu's style keys
    // for a window that is not a display-unit window: the device end of the
    // first road that names one. False when no road does.
    static bool RoadOptionsDevice(const TVK_WINDOW &record, std::wstring &deviceId, int &deviceType);
    // The "Window" options the last menu preparation got from that device
    // (empty when none was asked or it answered none).
    const std::set<std::wstring> &MenuDeviceOptions() const { return m_menuDeviceOptions; }
    void ExecuteWndMenuCommand(int id, const std::list<TVK_WINDOW> &windows, QPoint screenPoint = {});
    // The window's audio output from the host's audio bar: kind 0 the
    // volume ("AudioOutVolume"), kind 1 the mute state ("AudioOutSilence"),
    // the value as decimal text, sent on the wall's worker. False when
    // nothing was queued (another kind, no canvas). GUI thread.
    bool SetAudioOutput(int kind, int value);
    // Command 218: the road dialog of this window, modal; nothing without
    // the wall's detailed record.
    void OpenSignalPathDlg();
    // Command 217: the modeless property dialog of this window (owned by
    // the window; an earlier one is deleted first).
    void OpenPropertyDlg();
    CWndPropertyDlg *PropertyDlg() const;
    // When the window was last selected (the canvas's count): the selection order.
    unsigned long m_selectionSerial = 0;
    bool Selected() const { return m_selected; }
    int TitleHeight() const { return m_titleHeight; }
    // The colours used for the caption and the body (0x00BBGGRR).
    std::uint32_t CaptionColour() const;
    std::uint32_t BodyColour() const;
    const QString &TipText() const { return m_tipText; }

    // The random-move test: every period the window moves to a random place
    // on its wall (the generator seeded per window). Runs until the window
    // goes; a second start changes the period.
    void StartRandomMoveTest(unsigned periodMs);
    bool RandomMoveRunning() const { return m_randomTimer != 0; }
    // The next random rectangle (wall pixels, clamped): a window as wide or
    // as tall as the wall keeps that coordinate at 0.
    TVK_RECT NextRandomRect();
    // ---- Echo picture and live video (TVKWndEcho.cpp) -------------------------------------
    // The newest echo picture of the window's signal (8-bit BGR), painted
    // over the whole client area; null drops it. Repaints, unless the
    // caller repaints an area holding the window itself (`repaint` false).
    void SetEchoImage(std::shared_ptr<const cv::Mat> image, bool repaint = true);
    const std::shared_ptr<const cv::Mat> &EchoImage() const { return m_echoImage; }
    // When the picture shown came (steady clock; kEchoPictureStaleAfter).
    std::chrono::steady_clock::time_point EchoImageAt() const { return m_echoAt; }
    bool LiveVideoOn() const { return m_liveVideoOn; }
    // The signal whose echo the window shows: its first road's (also while
    // the store does not know it yet).
    std::wstring EchoSignalId() const;
    // The window's signal is an IP video: a signal record (the full one or
    // the store's base record) by its own output code, another record by the
    // window's.
    bool IsIpVideo() const;
    // Plays the signal's stream over the client area (IP-video signals
    // only, and only while the wall view's echo is on); off stops the player
    // synchronously and hides the video widget. The address comes from the
    // master's full record of the signal, asked on the wall's worker: the
    // store's copy may be the base record, without the extra values.
    void SetLiveVideo(bool on);
    livevideo::CVideoWnd *VideoWnd() const;
    CSUIButton *LiveVideoButton() const { return m_liveVideoButton; }
    const std::shared_ptr<livevideo::CSdlPlayer> &Player() const { return m_player; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    // Presses, moves, releases and double clicks go to the canvas, which
    // handles every gesture in canvas coordinates.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Shown, or hidden itself (not with the canvas): a window whose signal
    // the local store lacks asks the canvas to close it.
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Closes the window (with the other selected ones when it is selected)
    // without a message when its first channel names a source that the
    // local store does not hold; once per signal refresh, so shows and
    // hides until the master's close arrives send no more requests.
    void CloseIfSignalUnknown();
    // Over a handle of a selected window, the resize cursor of that handle
    // (where a press resizes); elsewhere the canvas's cursor.
    void UpdateResizeCursor(QPoint p);
    // firstSource: the first channel's source as the caller just looked it
    // up (null: every channel is looked up here).
    void BuildCells(const std::shared_ptr<TVK_RESOURCE> *firstSource = nullptr);
    void DrawWindow(QPainter &p, const QRect &client);
    void PrepareInfoTip();
    // Draws the echo picture over client; false when there is none.
    bool DrawEchoBody(QPainter &p, const QRect &client);

    CTVKWall *m_wall = nullptr;
    std::shared_ptr<const bool> m_wallAlive;
    TVK_WINDOW m_window;
    int m_userPriority = -1;
    std::shared_ptr<TVK_RESOURCE> m_signal;
    int m_signalOutput = 0;
    std::list<WndCell> m_cells;
    bool m_selected = false;
    int m_titleHeight = 20;
    int m_firstUnitCode = 0, m_lastUnitCode = 0;
    bool m_unitCodesSet = false;
    bool m_signalUnknown = false; // the first channel's source is not in the store
    bool m_closeAsked = false;
    bool m_infoTipReady = false;
    QString m_tipText;
    int m_randomTimer = 0;
    // Made on first use: a generator's state is 2.5 KB to fill, and a push
    // of hundreds of windows would fill one per window for a test that
    // rarely runs.
    std::unique_ptr<std::mt19937> m_random;
    std::mt19937 &Random();
    std::shared_ptr<const cv::Mat> m_echoImage;
    std::chrono::steady_clock::time_point m_echoAt;
    bool m_liveVideoOn = false;
    CSUIButton *m_liveVideoButton = nullptr; // "原画", for IP-video signals
    QWidget *m_videoWnd = nullptr;           // a child: deleted with the window, on the GUI thread
    std::shared_ptr<livevideo::CSdlPlayer> m_player;
    unsigned m_liveVideoSerial = 0; // a later switch makes an earlier answer stale
    std::set<std::wstring> m_menuDeviceOptions;
    // The live-video switch shown, hidden and placed by the signal as it is
    // now (after every refresh of the signal and every resize); a window
    // whose signal is no longer an IP video stops its video.
    void PlaceLiveVideo();
    QPointer<CWndPropertyDlg> m_propertyDlg;
};

// Colours as stored (0x00BBGGRR) to Qt colours.
QColor FromColorRef(std::uint32_t value);

// The one-pixel frame on the edge pixels of `area`, as QPainter::drawRect of
// area.adjusted(0, 0, -1, -1) strokes it with a one-pixel pen, filled as four
// lines: the stroker's path is most of a canvas's paint with hundreds of
// frames.
void FillFrame(QPainter &painter, const QRect &area, const QColor &colour);

} // namespace wallview
