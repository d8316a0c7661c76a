// The skinned main-frame base.
#include <QCL_SoftwareUI/NcWindow.h>
#include <QCL_SoftwareUI/SUIFrameWnd.h>
#include <QCL_SoftwareUI/SoftwareUI.h>

#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <plexa_os/Library.h>

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cwctype>

namespace {

// A configuration flag: "true" in any case is true, anything else false.
bool FrameConfigFlag(const wchar_t *oid, const wchar_t *section)
{
    std::wstring value;
    GetOidValueFromXML(oid, value, section);
    for (wchar_t &c : value)
        c = static_cast<wchar_t>(std::towlower(c));
    // "TRUE" and "True" match after lowering. An empty value, or one with spaces around the word,
    // reads as false.
    return value == L"true";
}

// Gives the text key for a button's tooltip, or null for codes without one, such as the caption,
// the edges and the logo. The lock buttons name the action of a click and not the present state:
// HTLOCKED yields the unlock text.
const wchar_t *TipKeyOf(int hit, bool normal)
{
    switch (hit) {
    case ui::HTSYSMENU: return L"SysBtn_close";
    case ui::HTFRAMEMIN: return L"SysBtn_min";
    case ui::HTFRAMEMAX: return normal ? L"SysBtn_max" : L"SysBtn_restore";
    case ui::HTLOCKED: return L"SysBtn_unlock";
    case ui::HTUNLOCKED: return L"SysBtn_lock";
    case ui::HTSETTINGS: return L"SysBtn_setting";
    case ui::HTSHOWTOOL: return L"SysBtn_showTool";
    case ui::HTHIDETOOL: return L"SysBtn_hideTool";
    default: return nullptr;
    }
}

CSUIFrameWndDrawHelper &FramePainter() { return CSUIDrawManager::Instance().Frame(); }

} // namespace

namespace ui {
// Asks the host program through a symbol looked up at run time. A host that does not export it
// counts as not being in this mode.
bool IsStelkMode()
{
    auto fn = reinterpret_cast<IsStelkFn>(plexa::os::FindHostSymbol("IsStelk"));
    return fn && fn();
}
} // namespace ui

CSUIFrameWnd::CSUIFrameWnd(QWidget *parent, std::uint32_t style)
    : QMainWindow(parent, Qt::Window | Qt::FramelessWindowHint), m_style(style)
{
    // Needed for move events without a pressed button, on which the hover look and the tooltip
    // timer depend.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    BuildButtons();
    UpdateMargins();

    // The frame's own tooltip window: a second frame keeps its own.
    m_tip = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_tip->setObjectName(QStringLiteral("SUIFrameToolTip"));
    m_tip->setMargin(3);
    m_tip->setStyleSheet(QStringLiteral("QLabel { background: #FFFFE1; color: black; border: 1px solid #767676; }"));
    m_tip->hide();
    m_hoverTimer = new QTimer(this);
    m_hoverTimer->setSingleShot(true);
    m_hoverTimer->setInterval(500);
    // The members are read when the timer fires, so the tooltip belongs to the last button the
    // mouse rested on.
    connect(m_hoverTimer, &QTimer::timeout, this, [this] { OnNcMouseHover(m_hoverCode, m_hoverPos); });
}

CSUIFrameWnd::~CSUIFrameWnd() = default;

// ---- Set-up ---------------------------------------------------------------------------

void CSUIFrameWnd::BuildButtons()
{
    m_buttons.clear();
    const bool sysMenu = m_style & ui::WS_SYSMENU;
    // In this mode the row shrinks to the close button, if the style has it, and the logo. The two
    // configuration flags are not read either.
    if (!ui::IsStelkMode()) {
        if (m_style & ui::WS_MINIMIZEBOX)
            m_buttons.push_back({ui::SC_MINIMIZE, ui::HTFRAMEMIN, 0});
        if (m_style & ui::WS_MAXIMIZEBOX)
            m_buttons.push_back({ui::SC_MAXIMIZE, ui::HTFRAMEMAX, 0});
        // Read whether or not the style shows the button, so m_locked follows the configuration
        // from the start.
        m_locked = FrameConfigFlag(L"LockLayout", L"Lock");
        if (sysMenu) {
            if (m_locked)
                m_buttons.push_back({ui::kBtnLocked, ui::HTLOCKED, 0});
            else
                m_buttons.push_back({ui::kBtnUnlocked, ui::HTUNLOCKED, 0});
            m_buttons.push_back({ui::kBtnSettings, ui::HTSETTINGS, 0});
        }
        m_toolBarShown = FrameConfigFlag(L"ShowToolBar", L"ShowToolBar");
        if (sysMenu) {
            if (m_toolBarShown)
                m_buttons.push_back({ui::kBtnShowTool, ui::HTSHOWTOOL, 0});
            else
                m_buttons.push_back({ui::kBtnHideTool, ui::HTHIDETOOL, 0});
        }
    }
    if (sysMenu)
        m_buttons.push_back({ui::SC_CLOSE, static_cast<unsigned>(ui::HTSYSMENU), 0});
    // Added whatever the style or mode is, so the list is never empty after this call.
    m_buttons.push_back({ui::kBtnLogo, ui::HTAPPLOGO, 0});
}

void CSUIFrameWnd::UpdateMargins()
{
    const CSUIFrameWndDrawHelper &helper = FramePainter();
    const ui::CRect b = helper.GetBorderRect();
    // All bits of WS_CAPTION have to be set. A plain non-zero test would also accept a style that
    // carries just some of them.
    const int caption = (m_style & ui::WS_CAPTION) == ui::WS_CAPTION ? helper.GetCaptionSize().height() : 0;
    // The margins keep the main window's content off the painted border and caption.
    setContentsMargins(b.left, b.top + caption, b.right, b.bottom);
}

void CSUIFrameWnd::UpdateWindowRgn()
{
    // One pixel off each corner; the plain rectangle while own-maximised.
    const int w = width(), h = height();
    const QSize corner = IsOwnMaximized() ? QSize(0, 0) : FramePainter().GetCornerSize();
    const int e = corner.width(), f = corner.height();
    QPolygon octagon;
    // For a frame of 800 x 600 with e and f of 1, the outline runs (0, 1), (1, 0), (799, 0), (800,
    // 1), (800, 599), (799, 600), (1, 600), (0, 599). With both at 0 the points pair up into a
    // rectangle.
    octagon << QPoint(0, e) << QPoint(e, 0) << QPoint(w - e, 0) << QPoint(w, e) << QPoint(w, h - f)
            << QPoint(w - f, h) << QPoint(f, h) << QPoint(0, h - f);
    setMask(QRegion(octagon, Qt::OddEvenFill));
}

ui::CRect CSUIFrameWnd::CaptionRect() const
{
    ui::CRect caption;
    FramePainter().GetCaptionRect(caption, WindowRect(), m_style);
    return caption;
}

// Computed from the id alone, so it also gives the place of a button form that is not in m_buttons
// at the moment.
ui::CRect CSUIFrameWnd::SysButtonRect(unsigned id) const
{
    ui::CRect r;
    FramePainter().GetSysButtonRect(r, CaptionRect(), id);
    return r;
}

// The lower left corner of the lock button's slot, taken by its locked form whichever form is
// showing. The settings, lock and toolbar hooks all receive this point.
QPoint CSUIFrameWnd::ProductAnchor() const
{
    const ui::CRect r = SysButtonRect(ui::kBtnLocked);
    return QPoint(r.left, r.bottom);
}

QRect CSUIFrameWnd::WorkArea() const
{
    QScreen *s = QGuiApplication::screenAt(geometry().center());
    if (!s)
        s = screen();
    if (!s)
        s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

// ---- Painting -------------------------------------------------------------------------

void CSUIFrameWnd::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    ui::CRect window(0, 0, width(), height());
    // The outer one-pixel line, then the frame inside it.
    painter.fillRect(rect(), QColor(20, 20, 20));
    // The frame passes false where the dialog passes isActiveWindow(), along with no icon and no
    // background colour.
    FramePainter().DrawNonClient(&painter, m_style, 0, nullptr, window, windowTitle().toStdWString(), false,
                                 m_buttons, false, ui::kNoColor);
}

// ---- Sizes and moves ------------------------------------------------------------------

void CSUIFrameWnd::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The mask is built from the current width and height, so an old one would cut off a frame
    // that has grown.
    UpdateWindowRgn();
}

void CSUIFrameWnd::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    // MoveOwn notes its target first, so equal geometry means the frame moved itself and stays
    // own-maximised.
    if (geometry() == m_ownGeometry)
        return;
    m_ownGeometry = QRect();
    // A move by other means ends the own-maximised state.
    if (!m_restoreRect.IsRectEmpty() && !isMinimized()) {
        m_restoreRect.SetRectEmpty();
        SetMaxButtonId(ui::SC_MAXIMIZE);
        // The maximised frame has square corners; leaving that state without a resize would
        // otherwise keep them.
        UpdateWindowRgn();
    }
}

void CSUIFrameWnd::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The title is painted by paintEvent and not by the system, so a new title needs a repaint to
    // appear.
    if (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::ActivationChange)
        update();
}

void CSUIFrameWnd::MoveOwn(const QRect &geometry)
{
    m_ownGeometry = geometry;
    setGeometry(geometry);
    // Called explicitly because resizeEvent comes only when the size changes, while the corners
    // also depend on whether the frame is own-maximised.
    UpdateWindowRgn();
    update();
}

// ---- Non-client area ------------------------------------------------------------------

int CSUIFrameWnd::OnNcHitTest(QPoint globalPos) const
{
    // An own-maximised frame offers no resize zones, so a press at the screen edge reaches the
    // button or caption there.
    return ui::NcHitTest(FramePainter(), WindowRect(), m_style, m_buttons, globalPos,
                         (m_style & ui::WS_THICKFRAME) && !IsOwnMaximized());
}

void CSUIFrameWnd::SetMaxButtonId(unsigned id)
{
    for (ZARN_SYSBUTTON &b : m_buttons) {
        if (b.nHitTest == static_cast<unsigned>(ui::HTFRAMEMAX))
            b.nID = id;
    }
    // Selects between the maximise and restore tooltip, and is kept up to date even when the style
    // has no such button.
    m_normal = id == ui::SC_MAXIMIZE;
    update();
}

// Works as in the dialog, with one addition: a release also flips the lock and toolbar buttons in
// place. Both the hit code and the id change, so the other form is drawn and hit from then on.
void CSUIFrameWnd::UpdateButtonStates(int hitCode, int state, bool release, QPoint globalPos)
{
    const ui::CRect caption = CaptionRect();
    for (ZARN_SYSBUTTON &b : m_buttons) {
        ui::CRect r;
        FramePainter().GetSysButtonRect(r, caption, b.nID);
        if (!(r.PtInRect(globalPos) && static_cast<int>(b.nHitTest) == hitCode)) {
            b.nState = 0;
            continue;
        }
        b.nState = state;
        if (!release)
            continue;
        // Branches on the code held before the change, so one release flips a button once.
        // OnNcLButtonUp keeps the old code in its own argument for the hooks.
        switch (b.nHitTest) {
        // Shows what the button will offer after the posted SC_MAXIMIZE has run, which sets the id
        // again itself.
        case ui::HTFRAMEMAX: b.nID = IsOwnMaximized() ? ui::SC_MAXIMIZE : ui::SC_RESTORE; break;
        case ui::HTLOCKED: b.nHitTest = ui::HTUNLOCKED; b.nID = ui::kBtnUnlocked; m_locked = false; break;
        case ui::HTUNLOCKED: b.nHitTest = ui::HTLOCKED; b.nID = ui::kBtnLocked; m_locked = true; break;
        case ui::HTSHOWTOOL: b.nHitTest = ui::HTHIDETOOL; b.nID = ui::kBtnHideTool; m_toolBarShown = false; break;
        case ui::HTHIDETOOL: b.nHitTest = ui::HTSHOWTOOL; b.nID = ui::kBtnShowTool; m_toolBarShown = true; break;
        default: break;
        }
    }
    update();
}

void CSUIFrameWnd::OnNcMouseMove(int hitCode, QPoint globalPos)
{
    // Set when the caption of an own-maximised frame is pressed. The first movement brings back
    // the kept size, and BeginCaptionDrag has to come after MoveOwn to start from that geometry.
    if (m_dragRestore) {
        // Restore under the cursor, at the same relative x, and go on dragging.
        m_dragRestore = false;
        const ui::CRect w = WindowRect();
        SetMaxButtonId(ui::SC_MAXIMIZE);
        const int rw = m_dragRestoreRect.Width(), rh = m_dragRestoreRect.Height();
        const int left = ui::DragRestoreLeft(globalPos, w, rw);
        m_dragRestoreRect.SetRectEmpty();
        MoveOwn(QRect(left, w.top, rw, rh));
        BeginCaptionDrag(globalPos);
        return;
    }
    UpdateButtonStates(hitCode, 1, false, globalPos);
    // Hover after 500 ms over the same code (the tooltip).
    if (hitCode != m_hoverCode)
        m_tip->hide();
    m_hoverCode = hitCode;
    m_hoverPos = globalPos;
    // Starting a running timer restarts it, so each movement puts the tooltip off until the mouse
    // has rested for the full 500 ms.
    m_hoverTimer->start();
}

void CSUIFrameWnd::OnNcMouseHover(int hitCode, QPoint)
{
    const wchar_t *key = TipKeyOf(hitCode, m_normal);
    if (!key)
        return;
    unsigned id = 0;
    for (const ZARN_SYSBUTTON &b : m_buttons) {
        if (static_cast<int>(b.nHitTest) == hitCode)
            id = b.nID;
    }
    // The two-form buttons are placed by their first form's slot.
    if (hitCode == ui::HTLOCKED || hitCode == ui::HTUNLOCKED)
        id = ui::kBtnLocked;
    else if (hitCode == ui::HTSHOWTOOL || hitCode == ui::HTHIDETOOL)
        id = ui::kBtnShowTool;
    // A key without text shows no tooltip rather than an empty box.
    const std::wstring text = ui::LibText(key);
    if (text.empty())
        return;
    const ui::CRect r = SysButtonRect(id);
    // Centres the tooltip under the button. For a button from 700 to 730 with its bottom at 24 the
    // anchor is (715, 39), and a tooltip 60 wide starts at 685.
    m_tipAnchor = QPoint((r.left + r.right) / 2, r.bottom + 15);
    m_tip->setText(QString::fromStdWString(text));
    // Has to come before move, which needs the width of the new text.
    m_tip->adjustSize();
    m_tip->move(m_tipAnchor.x() - m_tip->width() / 2, m_tipAnchor.y());
    m_tip->show();
}

void CSUIFrameWnd::OnNcMouseLeave()
{
    for (ZARN_SYSBUTTON &b : m_buttons)
        b.nState = 0;
    update();
    m_hoverTimer->stop();
    // Resetting the code also stops mouseMoveEvent from calling this again on each move over the
    // client area.
    m_hoverCode = 0;
    m_tip->hide();
}

QString CSUIFrameWnd::ToolTipText() const { return m_tip->text(); }
bool CSUIFrameWnd::IsToolTipShown() const { return m_tip->isVisible(); }

void CSUIFrameWnd::OnNcLButtonDown(int hitCode, QPoint globalPos)
{
    UpdateButtonStates(hitCode, 2, false, globalPos);
    // The range test covers the codes from HTAPPLOGO to HTHIDETOOL and relies on them being
    // consecutive. A button code outside the tested ones would get no early return here.
    if (hitCode == ui::HTSYSMENU || hitCode == ui::HTMINBUTTON || hitCode == ui::HTMAXBUTTON ||
        (hitCode >= ui::HTAPPLOGO && hitCode <= ui::HTHIDETOOL) || hitCode == ui::HTFRAMEMIN ||
        hitCode == ui::HTFRAMEMAX)
        return;
    if (hitCode == ui::HTCAPTION) {
        // The press only arms the restore through SC_MOVE; the frame keeps its size until
        // OnNcMouseMove sees a movement.
        if (IsOwnMaximized()) {
            OnSysCommand(ui::SC_MOVE);
            return;
        }
        BeginCaptionDrag(globalPos);
    } else if (ui::IsEdgeHitCode(hitCode)) {
        BeginEdgeResize(hitCode, globalPos);
    }
}

// Runs the command from the event loop, after the mouse handler has returned. A close may end in
// the frame being destroyed, and the handler should not still be working on it then; the guarded
// pointer covers a frame that is gone before the call arrives.
void CSUIFrameWnd::PostSysCommand(unsigned command)
{
    QPointer<CSUIFrameWnd> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, command] {
            if (self)
                self->OnSysCommand(command);
        },
        Qt::QueuedConnection);
}

void CSUIFrameWnd::OnNcLButtonUp(int hitCode, QPoint globalPos)
{
    if (hitCode == ui::HTAPPLOGO) {
        const ui::CRect logo = SysButtonRect(ui::kBtnLogo);
        // The hook gets the lower left corner of the logo, a fitting place for something that
        // opens below it.
        OnClickAppLogo(QPoint(logo.left, logo.bottom));
    }
    // Only a release over the button that was pressed... or any other
    // button: the button under the cursor acts (as the window system does).
    UpdateButtonStates(hitCode, 0, true, globalPos);
    switch (hitCode) {
    case ui::HTSYSMENU: PostSysCommand(ui::SC_CLOSE); break;
    case ui::HTFRAMEMIN: PostSysCommand(isMinimized() ? ui::SC_RESTORE : ui::SC_MINIMIZE); break;
    // Sent in both states, as OnSysCommand itself decides between maximising and going back by
    // looking at m_restoreRect.
    case ui::HTFRAMEMAX: PostSysCommand(ui::SC_MAXIMIZE); break;
    case ui::HTSETTINGS: OnClickSetBtn(ProductAnchor()); break;
    // The flag tells the state before the click. UpdateButtonStates has already flipped the button
    // and m_locked, so the hook gets true while m_locked is now false. The toolbar hook follows
    // the same rule.
    case ui::HTLOCKED: OnClickLockBtn(ProductAnchor(), true); break;
    case ui::HTUNLOCKED: OnClickLockBtn(ProductAnchor(), false); break;
    case ui::HTSHOWTOOL: OnClickSHToolBtn(ProductAnchor(), true); break;
    case ui::HTHIDETOOL: OnClickSHToolBtn(ProductAnchor(), false); break;
    default: break;
    }
}

// A filled m_restoreRect marks the own-maximised state and holds the geometry from before it.
// Unlike the dialog, the frame leaves it alone when minimising, so a maximised frame can come back
// maximised.
void CSUIFrameWnd::OnSysCommand(unsigned command)
{
    const unsigned cmd = command & 0xFFF0;
    if (cmd == ui::SC_MAXIMIZE) {
        // Reached by a double click on a maximised caption: the first press moved the rectangle to
        // m_dragRestoreRect through SC_MOVE, and this branch brings the frame back to it.
        if (m_dragRestore) {
            m_dragRestore = false;
            SetMaxButtonId(ui::SC_MAXIMIZE);
            const ui::CRect target = !m_restoreRect.IsRectEmpty() ? m_restoreRect : m_dragRestoreRect;
            m_restoreRect.SetRectEmpty();
            m_dragRestoreRect.SetRectEmpty();
            if (!target.IsRectEmpty())
                MoveOwn(target.toQRect());
        } else if (m_restoreRect.IsRectEmpty()) {
            SetMaxButtonId(ui::SC_RESTORE);
            // Filled before MoveOwn, because that call rebuilds the mask, and the square corners
            // depend on the frame already counting as own-maximised.
            m_restoreRect = WindowRect();
            MoveOwn(WorkArea());
            m_minimized = false;
        } else {
            SetMaxButtonId(ui::SC_MAXIMIZE);
            const ui::CRect back = m_restoreRect;
            m_restoreRect.SetRectEmpty();
            if (m_minimized)
                OnSysCommand(ui::SC_RESTORE);
            else
                MoveOwn(back.toQRect());
            m_minimized = false;
        }
        return;
    }
    if (cmd == ui::SC_MOVE) {
        if (!m_restoreRect.IsRectEmpty()) {
            // Handing the rectangle over ends the maximised state in the bookkeeping, while the
            // window itself stays put until the first drag movement. Without a kept rectangle the
            // command does nothing.
            m_dragRestoreRect = m_restoreRect;
            m_restoreRect.SetRectEmpty();
            m_dragRestore = true;
        }
        return;
    }
    if (cmd == ui::SC_RESTORE) {
        m_dragRestoreRect = m_restoreRect;
        m_dragRestore = false;
        // Evaluated before m_minimized is cleared below. A frame maximised before it was minimised
        // returns maximised and keeps the restore button; in the other cases the button offers
        // maximising.
        SetMaxButtonId(!m_restoreRect.IsRectEmpty() && m_minimized ? ui::SC_RESTORE : ui::SC_MAXIMIZE);
        if (isMinimized())
            showNormal();
        else if (!m_restoreRect.IsRectEmpty()) {
            const ui::CRect back = m_restoreRect;
            // Emptied before the move so that MoveOwn cuts the corners again; the copy in back
            // supplies the target.
            m_restoreRect.SetRectEmpty();
            MoveOwn(back.toQRect());
        }
        m_minimized = false;
        return;
    }
    if (cmd == ui::SC_MINIMIZE) {
        m_minimized = true;
        showMinimized();
        return;
    }
    if (cmd == ui::SC_CLOSE)
        close();
}

void CSUIFrameWnd::BeginCaptionDrag(QPoint globalPos)
{
    // The window manager moves the window where it can; otherwise (no window
    // manager, the offscreen platform) the frame follows the mouse itself.
    if (QWindow *w = windowHandle(); w && w->startSystemMove())
        return;
    // Starts the fallback drag: mouseMoveEvent adds the distance from this press point to this
    // geometry, and the release ends it.
    m_mouseAction = ui::HTCAPTION;
    m_pressGlobal = globalPos;
    m_pressGeometry = geometry();
}

void CSUIFrameWnd::BeginEdgeResize(int hitCode, QPoint globalPos)
{
    // A resize the window manager accepts needs no state here, so m_mouseAction stays as it was.
    if (QWindow *w = windowHandle(); w && w->startSystemResize(ui::EdgesOfHitCode(hitCode)))
        return;
    m_mouseAction = hitCode;
    m_pressGlobal = globalPos;
    m_pressGeometry = geometry();
}

// ---- Click hooks (the main frame overrides them) --------------------------------------

void CSUIFrameWnd::OnClickAppLogo(QPoint) {}
// Empty by default, yet the button still flips, since UpdateButtonStates does that before the hook
// is called.
void CSUIFrameWnd::OnClickLockBtn(QPoint, bool) {}
void CSUIFrameWnd::OnClickSHToolBtn(QPoint, bool) {}
void CSUIFrameWnd::OnClickSetBtn(QPoint) {}

// ---- Mouse ----------------------------------------------------------------------------

void CSUIFrameWnd::mousePressEvent(QMouseEvent *event)
{
    const QPoint global = event->globalPosition().toPoint();
    const int hit = OnNcHitTest(global);
    // Other mouse buttons and points outside the skin go to Qt's normal handling; the rest is
    // treated as a press on the frame.
    if (event->button() != Qt::LeftButton || hit == ui::HTCLIENT || hit == 0) {
        QMainWindow::mousePressEvent(event);
        return;
    }
    OnNcLButtonDown(hit, global);
}

void CSUIFrameWnd::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint global = event->globalPosition().toPoint();
    // While a drag is followed by hand no hit test runs, so hover looks and tooltips stay as they
    // are.
    if (m_mouseAction == ui::HTCAPTION || ui::IsEdgeHitCode(m_mouseAction)) {
        setGeometry(ui::FollowMouseGeometry(m_mouseAction, m_pressGeometry, global - m_pressGlobal, minimumSize()));
        return;
    }
    const int hit = OnNcHitTest(global);
    if (hit != ui::HTCLIENT && hit != 0) {
        OnNcMouseMove(hit, global);
    } else if (m_hoverCode != 0 ||
               std::any_of(m_buttons.begin(), m_buttons.end(), [](const ZARN_SYSBUTTON &b) { return b.nState != 0; })) {
        OnNcMouseLeave();
    }
    QMainWindow::mouseMoveEvent(event);
}

void CSUIFrameWnd::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QMainWindow::mouseReleaseEvent(event);
        return;
    }
    const QPoint global = event->globalPosition().toPoint();
    // Cleared first, so a drag ends even when the release falls on the client area or outside the
    // frame.
    m_mouseAction = 0;
    const int hit = OnNcHitTest(global);
    if (hit == ui::HTCLIENT || hit == 0) {
        UpdateButtonStates(0, 0, false, global);
        QMainWindow::mouseReleaseEvent(event);
        return;
    }
    OnNcLButtonUp(hit, global);
}

void CSUIFrameWnd::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint global = event->globalPosition().toPoint();
    // Only a frame that may be maximised reacts, and only on the caption itself, since a button or
    // edge has its own hit code.
    if (event->button() == Qt::LeftButton && OnNcHitTest(global) == ui::HTCAPTION && (m_style & ui::WS_MAXIMIZEBOX)) {
        OnSysCommand(ui::SC_MAXIMIZE);
        return;
    }
    QMainWindow::mouseDoubleClickEvent(event);
}

void CSUIFrameWnd::leaveEvent(QEvent *event)
{
    // Clears the hover look, the timer and the tooltip together, as no further move event will
    // come to do it.
    OnNcMouseLeave();
    QMainWindow::leaveEvent(event);
}
