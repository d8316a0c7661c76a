// CTVKCaptionBar: the bar along the main window's top edge under the frame's
// own caption strip: the main (menu) button at the left, the title in the
// middle, the lock-layout, minimise, maximise/restore and close buttons at
// the right. Its buttons turn into system commands of the frame; a press on
// the bar's empty area moves the frame, a double click maximises or restores
// it, a right click shows the frame's system menu. Glyphs, font, colours and
// sizes come from the visual manager. UI thread only.
#pragma once

#include <QPointer>
#include <QToolButton>
#include <QWidget>

class CSUIFrameWnd;
class QMenu;

// A caption-bar button: its face is the visual manager's glyph for its id.
class CTVKCaptionBarButton : public QToolButton {
    Q_OBJECT
public:
    CTVKCaptionBarButton(unsigned id, QWidget *parent);
    unsigned Id() const { return m_id; }
    void SetId(unsigned id);
    // 0 normal, 1 pushed, 2 highlighted (the lock button always 0).
    int FaceState() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    unsigned m_id = 0;
};

using CTVKCaptionMainButton = CTVKCaptionBarButton;
using CTVKCaptionLockButton = CTVKCaptionBarButton;

class CTVKCaptionBar : public QWidget {
    Q_OBJECT
public:
    explicit CTVKCaptionBar(CSUIFrameWnd *frame);

    int GetCaptionHeight() const { return m_nHeight; }
    void SetTitle(const QString &title);
    QString Title() const { return m_strTitle; }
    // The title as shown (the frame's title, "PlexaExplorer" when it has none).
    QString ShownTitle() const;
    // The title fitted into the title rectangle (ending in an ellipsis when cut).
    QString DrawnTitle() const;
    // The rectangle the title is drawn in.
    QRect TitleRect() const;
    void UpdateMaximizeButton(bool zoomed);
    bool IsMaximized() const { return m_bMaximized; }
    CTVKCaptionBarButton *Button(unsigned id) const;
    CTVKCaptionBarButton *MaximizeButton() const { return m_btnMaximize; }
    // Shows the frame's system menu at a screen point; returns the menu (tests).
    QMenu *ShowSysMenu(const QPoint &globalPos);
    QMenu *SysMenu() const { return m_sysMenu; }
    // True between a press on the empty area that moves the frame and its release.
    bool IsMovingFrame() const { return m_pressed; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void mainButtonClicked();
    // The lock button (id 2025) was clicked.
    void lockButtonClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void OnButton(unsigned id);
    void PostSysCommand(unsigned command);

    QPointer<CSUIFrameWnd> m_frame;
    CTVKCaptionBarButton *m_btnLock = nullptr, *m_btnClose = nullptr, *m_btnMaximize = nullptr,
                         *m_btnMinimize = nullptr, *m_btnMain = nullptr;
    QString m_strTitle;
    int m_nHeight = 37;
    bool m_bMaximized = false;
    QMenu *m_sysMenu = nullptr;
    bool m_pressed = false;
};
