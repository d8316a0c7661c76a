// CSUIFrameWnd: the base of the client program's main window. A frameless
// QMainWindow whose 38-pixel caption (logo, window text, close, maximise /
// restore, minimise and the product's settings, tool-bar and layout-lock
// buttons) and borders are painted by the frame painter of CSUIDrawManager
// in a margin the window keeps around its contents; it hit-tests and runs
// its caption buttons itself, maximises by moving onto its monitor's work
// area (the window system's maximised state stays off) and restores by a
// caption drag under the cursor.
//
// The creation options stand for the window style: WS_MINIMIZEBOX,
// WS_MAXIMIZEBOX and WS_SYSMENU pick the buttons, WS_THICKFRAME makes the
// edges size the window. The lock and tool-bar buttons start as the client
// configuration ("LockLayout" in section "Lock", "ShowToolBar" in section
// "ShowToolBar") says; when the running program exports IsStelk and it
// answers true only the close button and the logo are shown.
//
// The main frame overrides the four click hooks. UI thread only.
#pragma once

#include <QCL_SoftwareUI/DrawHelper.h>

#include <QMainWindow>
#include <QPointer>

class QLabel;
class QTimer;

namespace ui {
// The client program's product switch, looked up by name on the executable.
using IsStelkFn = bool (*)();
// Hit codes of the frame's own buttons.
inline constexpr int HTAPPLOGO = 25, HTLOCKED = 26, HTUNLOCKED = 27, HTSETTINGS = 28, HTSHOWTOOL = 29,
                     HTHIDETOOL = 30, HTFRAMEMIN = 22, HTFRAMEMAX = 23;
// True when the running program exports IsStelk and it answers true.
PLEXA_API bool IsStelkMode();
} // namespace ui

class PLEXA_API CSUIFrameWnd : public QMainWindow {
    Q_OBJECT
public:
    static constexpr std::uint32_t kDefaultStyle =
        ui::WS_CAPTION | ui::WS_SYSMENU | ui::WS_MINIMIZEBOX | ui::WS_MAXIMIZEBOX | ui::WS_THICKFRAME;

    explicit CSUIFrameWnd(QWidget *parent = nullptr, std::uint32_t style = kDefaultStyle);
    ~CSUIFrameWnd() override;

    std::uint32_t Style() const { return m_style; }
    const ZarnButtonList &SysButtons() const { return m_buttons; }
    bool IsLocked() const { return m_locked; }
    bool IsToolBarShown() const { return m_toolBarShown; }

    // ---- Non-client area (screen coordinates) ----
    int OnNcHitTest(QPoint globalPos) const;
    void OnNcMouseMove(int hitCode, QPoint globalPos);
    void OnNcMouseHover(int hitCode, QPoint globalPos);
    void OnNcMouseLeave();
    void OnNcLButtonDown(int hitCode, QPoint globalPos);
    void OnNcLButtonUp(int hitCode, QPoint globalPos);
    virtual void OnSysCommand(unsigned command);
    // The screen rectangle of a caption button of this frame (ids of
    // ZARN_SYSBUTTON); empty for an id the painter does not know.
    ui::CRect SysButtonRect(unsigned id) const;

    // The rectangle before the frame's own maximise; empty when not so maximised.
    ui::CRect RestoreRect() const { return m_restoreRect; }
    bool IsOwnMaximized() const { return !m_restoreRect.IsRectEmpty(); }
    bool IsDragRestorePending() const { return m_dragRestore; }
    QRect WorkArea() const;

    // The frame's own tooltip (each frame has one): text, screen position
    // of its anchor (centre x, 15 pixels below the button) and visibility.
    QString ToolTipText() const;
    QPoint ToolTipAnchor() const { return m_tipAnchor; }
    bool IsToolTipShown() const;

protected:
    // Click hooks, empty here; the point is in screen coordinates.
    virtual void OnClickAppLogo(QPoint pt);
    virtual void OnClickLockBtn(QPoint pt, bool locked);
    virtual void OnClickSHToolBtn(QPoint pt, bool shown);
    virtual void OnClickSetBtn(QPoint pt);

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
    void BuildButtons();
    void UpdateButtonStates(int hitCode, int state, bool release, QPoint globalPos);
    void SetMaxButtonId(unsigned id);
    void MoveOwn(const QRect &geometry);
    void BeginCaptionDrag(QPoint globalPos);
    void BeginEdgeResize(int hitCode, QPoint globalPos);
    void PostSysCommand(unsigned command);
    void UpdateMargins();
    void UpdateWindowRgn();
    ui::CRect WindowRect() const { return ui::CRect(geometry()); }
    ui::CRect CaptionRect() const;
    // Bottom-left corner of the id-2025 slot (the anchor of the product hooks).
    QPoint ProductAnchor() const;

    std::uint32_t m_style = 0;
    ZarnButtonList m_buttons;
    bool m_locked = false;
    bool m_toolBarShown = true;
    bool m_normal = true;
    ui::CRect m_restoreRect;
    bool m_minimized = false;
    bool m_dragRestore = false;
    ui::CRect m_dragRestoreRect;
    QRect m_ownGeometry;
    int m_mouseAction = 0;
    QPoint m_pressGlobal;
    QRect m_pressGeometry;
    QLabel *m_tip = nullptr;
    QPoint m_tipAnchor;
    QTimer *m_hoverTimer = nullptr;
    int m_hoverCode = 0;
    QPoint m_hoverPos;
};
