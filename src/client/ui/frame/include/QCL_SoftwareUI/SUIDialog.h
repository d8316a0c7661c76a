// CSUIDialog: the base of the client's dialogs. A frameless top-level
// QDialog whose caption, borders and caption buttons the library paints
// (through the dialog painter of CSUIDrawManager), hit-tests and executes
// itself; it maximises by moving onto its monitor's work area (the window's
// own maximised state stays off) and restores by a caption drag; it fills its
// background with the skin colour, keeps a minimum size (its initial size by
// default), re-lays its controls out through the easy-size hooks on every
// size change, and never closes on Enter (Escape still rejects it).
//
// Derived dialogs put their controls on Client() in client coordinates, size
// it with resize(clientWidth, clientHeight) before the first show (like a
// dialog template), and override OnInitDialog (calling the base first) and
// __ES__RepositionControls. UI thread only.
#pragma once

#include <QCL_SoftwareUI/DrawHelper.h>

#include <QDialog>
#include <QImage>

#include <functional>
#include <vector>

class PLEXA_API CSUIDialog : public QDialog {
    Q_OBJECT
public:
    explicit CSUIDialog(QWidget *parent = nullptr, std::uint32_t style = ui::WS_CAPTION | ui::WS_SYSMENU);
    ~CSUIDialog() override;

    // The client area: controls are its children, in client coordinates.
    QWidget *Client() const { return m_client; }

    void SetMinWndRect(int left, int top, int right, int bottom);
    void SetMinWndSize(int width, int height);
    void SetCaptionIcon(const std::wstring &relativePath);
    QSize GetCaptionSize() const;
    std::uint32_t Style() const { return m_style; }
    bool UseEasySize() const { return m_easySize; }

    // ---- Non-client area (hit codes, caption buttons, system commands) ----
    int OnNcHitTest(QPoint globalPos) const;
    void OnNcMouseMove(int hitCode, QPoint globalPos);
    void OnNcLButtonDown(int hitCode, QPoint globalPos);
    void OnNcLButtonUp(int hitCode, QPoint globalPos);
    void OnSysCommand(unsigned command);
    const ZarnButtonList &SysButtons() const { return m_buttons; }
    // The rectangle before the dialog's own maximise; empty when not so maximised.
    ui::CRect RestoreRect() const { return m_restoreRect; }
    bool IsOwnMaximized() const { return !m_restoreRect.IsRectEmpty(); }
    bool IsDragRestorePending() const { return m_dragRestore; }
    // The screen rectangle own-maximise moves the dialog to.
    QRect WorkArea() const;

    // ---- Easy-size scheme ----
    virtual void __ES__RepositionControls(bool init);
    virtual void __ES__CalcBottomRight(QWidget *wnd, bool bottom, int &edge, int &topLeft, unsigned id, int anchor,
                                       int offset, ui::CRect &rect, int clientEdge);

    // Every key event of the dialog's widgets passes here first; true
    // swallows it. The base swallows Enter (a widget with the property
    // "plexaWantReturn" set keeps it).
    virtual bool PreTranslateMessage(QObject *target, QEvent *event);

    void setVisible(bool visible) override;

    // The dialog whose first show is under way on this thread (its
    // OnInitDialog runs, before Qt makes it modal), else null; and a call
    // made once that show is done: a window a dialog opens while it opens
    // (a result of its first request) shows then, above it.
    static CSUIDialog *Opening();
    void AfterOpened(std::function<void()> call);

protected:
    // Runs once, just before the dialog is first shown.
    virtual bool OnInitDialog();
    virtual void OnFillBk(QPainter *dc, const ui::CRect &rect);
    void OnFillBk2(QPainter *dc, const ui::CRect &rect, std::uint32_t colorRef);
    void SetBkgColor(std::uint32_t colorRef);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void AdjustStyle();
    void AdjustInitialSize();
    void UpdateWindowRgn(int x, int y, int width, int height);
    void UpdateButtonStates(int hitCode, int state, bool release, QPoint globalPos);
    void SetMaxButtonId(unsigned id);
    void MoveOwn(const QRect &geometry);
    void BeginCaptionDrag(QPoint globalPos);
    void BeginEdgeResize(int hitCode, QPoint globalPos);
    void LayoutClient();
    ui::CRect WindowRect() const;

    QWidget *m_client = nullptr;
    std::uint32_t m_style = 0;
    std::uint32_t m_exStyle = 0;
    ZarnButtonList m_buttons;
    std::uint32_t m_bkColor = 0;
    QImage m_captionIcon;
    bool m_initDone = false;
    std::vector<std::function<void()>> m_afterOpened;
    bool m_easySize = false;
    QSize m_minSize;
    ui::CRect m_restoreRect;
    bool m_minimized = false;
    bool m_dragRestore = false;
    ui::CRect m_dragRestoreRect;
    QRect m_ownGeometry;        // geometry the dialog gave itself: its move events are no outside moves
    int m_mouseAction = 0;      // 0 none, HTCAPTION manual move, edge codes manual resize
    QPoint m_pressGlobal;
    QRect m_pressGeometry;
};
