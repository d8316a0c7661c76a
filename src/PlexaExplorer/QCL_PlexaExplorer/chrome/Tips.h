// The two small tip windows of the client program.
//
// CBubbleTipsDlg: the notice pop-up at the bottom right of the primary
// screen's work area. It collects tip texts (each distinct text once until
// the operator closes it), and ten seconds after the last tip it slides down
// four pixels per tick until it has left the screen, where it stops and
// hides. Closing it (its close button or Esc) hides it and forgets the tips
// shown; ticking its box turns tips off for the rest of the run (the frame
// asks IsEnabled before every tip).
//
// CWaitingTipsDlg: a frameless panel centred over its parent with a waiting
// text. Given a piece of work (a future), it closes itself when the work
// completes; without one it stays until its owner calls Done(). The window
// close command is refused.
//
// UI thread only.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QFutureWatcher>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <set>
#include <string>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QToolButton;

class CBubbleTipsDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSlideAfterMs = 10000, kSlideStepPx = 4;

    explicit CBubbleTipsDlg(QWidget *parent = nullptr);

    // Adds a tip; an empty text or one shown since the last close adds nothing.
    void AddTip(const QString &text);
    // Places the pop-up at the bottom right and starts the wait before the slide.
    void Popup();
    bool IsEnabled() const { return m_enabled; }
    void SetTimerPeriod(int ms);
    // What the pop-up shows: every tip since the last close, one per line.
    QString Text() const { return m_text; }
    bool IsSliding() const { return m_timer.isActive(); }
    // The clock the wait is measured with (milliseconds, any origin); tests
    // put in their own.
    void SetClock(std::function<std::int64_t()> clock) { m_clock = std::move(clock); }
    // One timer tick: after the wait the window moves down; once it has left
    // the screen the slide stops and the window hides.
    void OnTimer();
    QCheckBox *OffBox() const { return m_offBox; }
    QToolButton *CloseButton() const { return m_closeButton; }

    // Closing (Esc, the close button): hides and forgets the tips shown.
    void reject() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    std::set<QString> m_shown;
    bool m_enabled = true;
    QSize m_size;
    std::int64_t m_shownTickMs = 0;
    int m_timerPeriodMs = 1000;
    QString m_text;
    QTimer m_timer;
    std::function<std::int64_t()> m_clock;
    QLabel *m_title = nullptr;
    QPlainTextEdit *m_edit = nullptr;
    QCheckBox *m_offBox = nullptr;
    QToolButton *m_closeButton = nullptr;
    QPoint m_dragFrom;
};

class CWaitingTipsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CWaitingTipsDlg(QWidget *parent);
    // Closes the panel when `work` completes (at once when it already has).
    void WaitFor(QFuture<void> work);
    // The owner ends the wait.
    void Done();
    // Empty: the language text "IDS_STR_WAITINGTIPS".
    void SetText(const QString &text);
    QString Text() const { return m_text; }
    // Centres the panel over its parent and shows it.
    void ShowCentred();

    // The close command is refused: only the work or the owner ends the wait.
    void reject() override {}

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QString m_text;
    QFutureWatcher<void> m_watcher;
    bool m_finishing = false;
};
