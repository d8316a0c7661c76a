// The remover's four windows: option, progress, finish and the warning box.
// Frameless fixed-size dialogs with rounded corners, painted from the
// remover's pictures, dragged by their top 22 pixels. Escape and Enter do
// nothing; each window's close request without a code is handled as the
// window's table says. Controls carry their names as object names.
#pragma once

#include "steps/UninstallLogic.h"

#include <QAbstractButton>
#include <QDialog>
#include <QEvent>
#include <QPixmap>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace purgel {

// The face of the windows' texts.
QString WindowFontFamily();

// A 16 x 16 (or any) picture button with a normal and a hot picture.
class PictureButton : public QAbstractButton {
    Q_OBJECT
public:
    PictureButton(const QString &normal, const QString &hot, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    QPixmap m_normal, m_hot;
};

class PurgelWindow : public QDialog {
    Q_OBJECT
public:
    // Centres the window on its screen and runs its modal loop; the result
    // is the code whoever closed it passed (0 for a plain close).
    int RunModal();

protected:
    PurgelWindow(QWidget *owner, const QSize &size, const QColor &background, const QString &picture,
                 const QString &caption);
    // The title bar's minimise and close buttons of the three main windows.
    void AddTitleButtons();
    QPushButton *AddTextButton(const char *name, const QString &text, const QRect &rect, const QString &style);

    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

    PictureButton *m_btnMin = nullptr;
    PictureButton *m_btnClose = nullptr;

private:
    QColor m_background;
    QPixmap m_picture;
    bool m_dragging = false;
    QPoint m_dragOffset;
};

class DlgPurgelOption : public PurgelWindow {
    Q_OBJECT
public:
    explicit DlgPurgelOption(const QString &caption);

protected:
    void closeEvent(QCloseEvent *event) override; // keep using
};

// The progress note as it travels to the progress window; the event owns it.
class ProgressEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(2025);
    explicit ProgressEvent(std::unique_ptr<ProgressReport> note) : QEvent(kType), m_note(std::move(note)) {}
    std::unique_ptr<ProgressReport> Take() { return std::move(m_note); }

private:
    std::unique_ptr<ProgressReport> m_note;
};

class DlgPurgelProgress : public PurgelWindow {
    Q_OBJECT
public:
    using StartRoutine = std::function<void(DlgPurgelProgress *)>;
    DlgPurgelProgress(const QString &caption, StartRoutine start);

    // Sets the bar and the detail line from one note.
    void ShowProgress(const ProgressReport &note);
    // "你确定退出卸载吗?": closes the window with 2 when confirmed.
    void ConfirmExit();

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    StartRoutine m_start;
    bool m_started = false;
    QLabel *m_lblProgress = nullptr;
    QLabel *m_lblDetail = nullptr;
    QProgressBar *m_progress = nullptr;
};

class DlgPurgelFinish : public PurgelWindow {
    Q_OBJECT
public:
    explicit DlgPurgelFinish(const QString &caption);
};

class DlgPurgelWarning : public PurgelWindow {
    Q_OBJECT
public:
    DlgPurgelWarning(QWidget *owner, const QString &caption, const QString &title, const QString &message,
                     bool showCancel);
};

// A warning box owned by `owner` (or none), captioned with the expanded
// product name: 1 (OK), 2 (cancel), 3 (close button), 0 (closed otherwise).
int ShowWarningBox(QWidget *owner, const std::wstring &title, const std::wstring &message, bool showCancel);

// The detail line of a note: the path as recorded, only its first doubled
// separator reduced.
QString DetailText(const std::wstring &noteText);

} // namespace purgel
