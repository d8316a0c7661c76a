// Two waiting windows.
//
// CSUIAutoProgress: the start-up splash. A frameless, stay-on-top picture
// (the program's splash picture) on the UI thread, showing the product name
// and version, a notice line, one progress line that the program updates
// step by step, and a moving loading strip. Init shows it at once and
// UpdateText/EndProgress repaint it at once; the strip moves on a UI-thread
// timer, so the program does its blocking start-up work off the UI thread.
// Up to ten text zones (ids 0 to 9, lowest free id first) hold texts; only
// the last updated zone's text is shown, in the progress line.
//
// TrackSUIProgressWnd: a small caption-less modal box with one centred line
// of text that stays up until the worker's result is ready (polled every
// 300 ms), then answers that result (-1 when it cannot be read: the worker
// threw or the future is not valid). Escape ends the box early and answers
// STILL_ACTIVE (259); the worker goes on running.
//
// The worker must not be a future whose destruction blocks (the one
// std::async gives): after an early end the box drops its copy at once,
// and that would wait for the worker on the UI thread. Hand over a future
// of a std::promise or std::packaged_task run by a thread of your own.
//
// UI thread only.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>
#include <QCL_SoftwareUI/SUIToolkitExtras.h>

#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace ui {
inline constexpr int STILL_ACTIVE = 259;
// The splash window's private messages (its four request handlers).
inline constexpr unsigned WM_SUIPROGRESS_CMDMSG = 0x1400, WM_SUIPROGRESS_CLOSE = 0x1401,
                          WM_SUIPROGRESS_UPDATETEXT = 0x1402, WM_SUIPROGRESS_END = 0x1403;
} // namespace ui

class CSUIAutoProgressWnd;

struct SUIProgressZone {
    unsigned id = 0;
    QRect rect;
    std::wstring text;
};

class PLEXA_API CSUIAutoProgress {
public:
    CSUIAutoProgress();
    virtual ~CSUIAutoProgress();
    CSUIAutoProgress(const CSUIAutoProgress &) = delete;
    CSUIAutoProgress &operator=(const CSUIAutoProgress &) = delete;

    // Shows the splash: centred at the picture's size when rect is empty,
    // else at rect.
    void Init(const QPixmap &splash);
    void Init(const QPixmap &splash, const QRect &rect);
    // The lowest free id (0 to 9) into id; all ten in use: id untouched.
    void AddTextZone(unsigned &id, const QRect &rect, const wchar_t *text);
    void DelTextZone(unsigned id);
    // The zone's text becomes text; the progress line shows it (empty for
    // an id without zone).
    void UpdateText(unsigned id, const wchar_t *text);
    // The strip shows its last frame.
    void EndProgress();
    // Closes the splash window; false when there is none.
    bool Prepare2Close();
    void UnInit();
    QWidget *GetWnd() const;

    // Read by the splash window.
    std::wstring ZoneText(unsigned id, bool *exists = nullptr) const;
    std::size_t ZoneCount() const { return m_zones.size(); }

private:
    std::map<unsigned, SUIProgressZone> m_zones;
    std::set<unsigned> m_freeIds;
    QPixmap m_splash;
    QPointer<CSUIAutoProgressWnd> m_wnd;
};

// The splash window (made by CSUIAutoProgress::Init).
class PLEXA_API CSUIAutoProgressWnd : public QWidget {
    Q_OBJECT
public:
    CSUIAutoProgressWnd(CSUIAutoProgress *owner, const QPixmap &splash);
    ~CSUIAutoProgressWnd() override;

    QString Title() const { return m_name + m_version; }
    QString Notice() const { return m_notice; }
    QString ProgressLine() const { return m_progress; }
    int StripFrame() const { return m_strip.ActiveFrame(); }
    int StripFrameCount() const { return m_strip.FrameCount(); }
    bool IsStripRunning() const { return m_strip.IsRunning(); }
    // The three text rectangles (title, progress, notice) and the strip's.
    static QRect TitleRect() { return QRect(4, 175, 520, 30); }
    static QRect ProgressRect() { return QRect(4, 248, 500, 36); }
    static QRect NoticeRect() { return QRect(14, 294, 500, 34); }
    static QRect StripRect() { return QRect(66, 228, 396, 6); }
    // One strip step (the timer's tick).
    void StepStrip();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    CSUIAutoProgress *m_owner;
    QPixmap m_background;
    QString m_name, m_version, m_notice, m_progress;
    QFont m_titleFont, m_progressFont, m_noticeFont;
    CSUIImage2 m_strip;
};

// The wait box shown by TrackSUIProgressWnd.
class PLEXA_API CSUIProgressDlg : public QDialog {
    Q_OBJECT
public:
    CSUIProgressDlg(std::shared_future<int> worker, const std::wstring &text, QWidget *parent = nullptr);
    ~CSUIProgressDlg() override;
    QString Text() const;
    // One poll (the 300 ms timer's tick): ends the box when the worker is done.
    void Poll();

private:
    std::shared_future<int> m_worker;
    QTimer m_timer;
    class QLabel *m_label = nullptr;
};

PLEXA_API int TrackSUIProgressWnd(std::shared_future<int> worker, const wchar_t *text, QWidget *parent);
