// The skinned dialog base.
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/NcWindow.h>
#include <QCL_SoftwareUI/SUIDialog.h>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

CSUIDialog::CSUIDialog(QWidget *parent, std::uint32_t style)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_style(style)
{
    // Without tracking, Qt sends move events only while a button is held, and the caption buttons
    // could not show their hover state.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("SUIDialogClient"));
    m_bkColor = CSUIDrawManager::Instance().Dialog().GetBkColor();
    AdjustStyle();
    SetCaptionIcon(L"Skin\\common\\icon\\ico_dlg.png");
    // Enter is filtered before any widget of the dialog sees it.
    qApp->installEventFilter(this);
}

// qApp is null once the application object is gone, so a dialog destroyed that late skips the
// call.
CSUIDialog::~CSUIDialog()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

// ---- Set-up ---------------------------------------------------------------------------

void CSUIDialog::AdjustStyle()
{
    // Rebuilt from m_style alone, with all buttons idle. The order of the list is also the order
    // in which NcHitTest and the painter's caller see the buttons.
    m_buttons.clear();
    if (m_style & ui::WS_MINIMIZEBOX)
        m_buttons.push_back({ui::SC_MINIMIZE, static_cast<unsigned>(ui::HTMINBUTTON), 0});
    if (m_style & ui::WS_MAXIMIZEBOX)
        m_buttons.push_back({ui::SC_MAXIMIZE, static_cast<unsigned>(ui::HTMAXBUTTON), 0});
    if (m_style & ui::WS_SYSMENU)
        m_buttons.push_back({ui::SC_CLOSE, static_cast<unsigned>(ui::HTSYSMENU), 0});
}

namespace {
// The dialog whose OnInitDialog is running on this thread, null at other times. Opening() hands it
// out.
thread_local CSUIDialog *t_opening = nullptr;
} // namespace

CSUIDialog *CSUIDialog::Opening() { return t_opening; }

// The queue is drained once, right after the first show, so a call has to be queued before that
// show or from within OnInitDialog.
void CSUIDialog::AfterOpened(std::function<void()> call) { m_afterOpened.push_back(std::move(call)); }

void CSUIDialog::setVisible(bool visible)
{
    if (visible && !m_initDone) {
        // Set before OnInitDialog, so that a nested setVisible takes the plain path instead of
        // initialising twice, and so that LayoutClient already leaves room for the border and
        // caption when the dialog grows.
        m_initDone = true;
        // OnInitDialog may open another dialog, which goes through here too. Keeping the outer
        // pointer and putting it back makes Opening() right again for the rest of the outer
        // set-up.
        CSUIDialog *outer = t_opening;
        t_opening = this;
        OnInitDialog();
        t_opening = outer;
        QDialog::setVisible(visible);
        // Shown (and modal, under exec): what waited for it shows above it.
        std::vector<std::function<void()>> calls;
        // The calls run from a local list, so one that queues another call changes m_afterOpened
        // and not the vector being walked.
        calls.swap(m_afterOpened);
        for (auto &call : calls)
            call();
        return;
    }
    QDialog::setVisible(visible);
}

bool CSUIDialog::OnInitDialog()
{
    __ES__RepositionControls(true);
    __ES__RepositionControls(false);
    // From here on resizeEvent repositions the controls as well. The flag is raised before
    // AdjustInitialSize, whose resize is the first that may need it.
    m_easySize = true;
    AdjustInitialSize();
    // The size reached after adding the border and caption becomes the smallest one, so the user
    // can enlarge the dialog but not shrink it below its initial layout. SetMinWndRect and
    // SetMinWndSize replace this limit.
    m_minSize = size();
    setMinimumSize(m_minSize);
    UpdateWindowRgn(0, 0, m_minSize.width(), m_minSize.height());
    return true;
}

// Turns the client size into a window size and must run once, as each call adds the border and
// caption again. With borders of 4 and a caption of 30, 300 x 200 becomes 308 x 238, and
// LayoutClient then places a 300 x 200 client at (4, 34).
void CSUIDialog::AdjustInitialSize()
{
    const CSUIDialogDrawHelper &helper = CSUIDrawManager::Instance().Dialog();
    const ui::CRect b = helper.GetBorderRect();
    resize(width() + b.left + b.right, height() + b.top + b.bottom + helper.GetCaptionSize().height());
}

void CSUIDialog::LayoutClient()
{
    const CSUIDialogDrawHelper &helper = CSUIDrawManager::Instance().Dialog();
    if (!m_initDone) {
        // Before the first show the dialog's size is its client size.
        m_client->setGeometry(0, 0, width(), height());
        return;
    }
    const ui::CRect b = helper.GetBorderRect();
    const int top = helper.GetCaptionSize().height() + b.top;
    // A window smaller than its own border and caption gives a client of zero size rather than a
    // negative one.
    m_client->setGeometry(b.left, top, std::max(width() - b.left - b.right, 0), std::max(height() - top - b.bottom, 0));
}

// Cuts the top corners by e and the bottom corners by f. A corner size of 0 x 0 makes the points
// fall together in pairs and leaves the plain rectangle. w and h serve as the right and bottom
// coordinates, and the calls here pass 0 for x and y.
void CSUIDialog::UpdateWindowRgn(int x, int y, int w, int h)
{
    const QSize corner = isMaximized() ? QSize(0, 0) : CSUIDrawManager::Instance().Dialog().GetCornerSize();
    const int e = corner.width(), f = corner.height();
    QPolygon octagon;
    octagon << QPoint(x, y + e) << QPoint(x + e, y) << QPoint(w - e, y) << QPoint(w, y + e) << QPoint(w, h - f)
            << QPoint(w - f, h) << QPoint(x + f, h) << QPoint(x, h - f);
    setMask(QRegion(octagon, Qt::OddEvenFill));
}

// Only the extent counts, the position is dropped: (10, 10, 310, 210) sets a minimum of 300 x 200.
void CSUIDialog::SetMinWndRect(int left, int top, int right, int bottom)
{
    m_minSize = QSize(right - left, bottom - top);
    setMinimumSize(m_minSize);
}

void CSUIDialog::SetMinWndSize(int width, int height)
{
    m_minSize = QSize(width, height);
    setMinimumSize(m_minSize);
}

void CSUIDialog::SetCaptionIcon(const std::wstring &relativePath)
{
    QImage icon;
    CSUIImageTool::LoadImageFromFile(&icon, relativePath.c_str());
    // A null image is a valid state: paintEvent then passes no icon at all.
    m_captionIcon = icon;
    update();
}

QSize CSUIDialog::GetCaptionSize() const { return CSUIDrawManager::Instance().Dialog().GetCaptionSize(); }

void CSUIDialog::SetBkgColor(std::uint32_t colorRef)
{
    m_bkColor = colorRef;
    update();
}

// ---- Easy size ------------------------------------------------------------------------

void CSUIDialog::__ES__RepositionControls(bool) { update(); }

// Works out one edge of a control. Anchor -1 measures from the client edge (400 with offset 10
// gives 390), -2 from the control's own top or left (50 with offset 80 gives 130), and any other
// value is the id of a neighbour whose top or left edge is used (200 with offset 5 gives 195). A
// null wnd leaves edge untouched.
void CSUIDialog::__ES__CalcBottomRight(QWidget *wnd, bool bottom, int &edge, int &topLeft, unsigned, int anchor,
                                       int offset, ui::CRect &, int clientEdge)
{
    if (!wnd)
        return;
    if (anchor == -1) {
        edge = clientEdge - offset;
    } else if (anchor == -2) {
        edge = topLeft + offset;
    } else {
        const QWidget *control = ui::GetDlgItem(wnd, anchor);
        // Stays a null rectangle when the id finds no control, which makes edge equal to -offset.
        // A found control may sit deeper than a direct child, hence the mapping into wnd's
        // coordinates.
        QRect r;
        if (control)
            r = QRect(control->mapTo(wnd, QPoint(0, 0)), control->size());
        edge = (bottom ? r.top() : r.left()) - offset;
    }
}

// ---- Painting -------------------------------------------------------------------------

ui::CRect CSUIDialog::WindowRect() const { return ui::CRect(geometry()); }

void CSUIDialog::OnFillBk(QPainter *dc, const ui::CRect &rect)
{
    CSUIDrawManager::Instance().Dialog().FillBackground(dc, rect, m_bkColor);
}

void CSUIDialog::OnFillBk2(QPainter *dc, const ui::CRect &rect, std::uint32_t colorRef)
{
    CSUIDrawManager::Instance().Dialog().FillBackground(dc, rect, colorRef);
}

void CSUIDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Painting uses coordinates local to the widget, while hit testing passes WindowRect with
    // global ones; the two must not be mixed.
    const ui::CRect window(0, 0, width(), height());
    CSUIDrawManager::Instance().Dialog().DrawNonClient(&painter, m_style, m_exStyle,
                                                       m_captionIcon.isNull() ? nullptr : &m_captionIcon, window,
                                                       windowTitle().toStdWString(), false, m_buttons,
                                                       isActiveWindow(), m_bkColor);
    // Drawn after the frame so that the client background covers whatever DrawNonClient left
    // there. The client widget itself, being a child, paints later on top.
    OnFillBk(&painter, ui::CRect(m_client->geometry()));
}

// ---- Sizes and moves ------------------------------------------------------------------

void CSUIDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    LayoutClient();
    // Before the first show there is no skin to clip; OnInitDialog sets the first mask.
    if (!m_initDone)
        return;
    UpdateWindowRgn(0, 0, width(), height());
    if (m_easySize && !m_client->children().isEmpty())
        __ES__RepositionControls(false);
}

void CSUIDialog::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    // MoveOwn records its target before moving, so a match means the dialog moved itself and its
    // maximised state must survive.
    if (geometry() == m_ownGeometry)
        return;
    // Forgotten after a foreign move, otherwise a later move by the user back to exactly that
    // rectangle would pass for one of the dialog's own.
    m_ownGeometry = QRect();
    // Any move by other means ends the own-maximised state.
    if (!m_restoreRect.IsRectEmpty() && !isMinimized()) {
        m_restoreRect.SetRectEmpty();
        SetMaxButtonId(ui::SC_MAXIMIZE);
    }
}

void CSUIDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The frame is drawn according to isActiveWindow(), so a change of activation needs a repaint.
    if (event->type() == QEvent::ActivationChange) {
        update();
    } else if (event->type() == QEvent::WindowStateChange) {
        const auto *change = static_cast<QWindowStateChangeEvent *>(event);
        // Restored from minimised by the desktop: the same bookkeeping as SC_RESTORE.
        if ((change->oldState() & Qt::WindowMinimized) && !isMinimized() && m_minimized) {
            m_dragRestore = false;
            m_minimized = false;
            m_dragRestoreRect = m_restoreRect;
            m_restoreRect.SetRectEmpty();
        }
    }
}

// m_ownGeometry has to be set before setGeometry, because the move event can arrive inside that
// call and moveEvent would then drop m_restoreRect.
void CSUIDialog::MoveOwn(const QRect &geometry)
{
    m_ownGeometry = geometry;
    setGeometry(geometry);
    update();
}

// Takes the screen under the dialog's centre, then the widget's own screen, then the primary one.
// The available geometry leaves out areas such as a taskbar, and without any screen the result is
// an empty rectangle.
QRect CSUIDialog::WorkArea() const
{
    QScreen *s = QGuiApplication::screenAt(geometry().center());
    if (!s)
        s = screen();
    if (!s)
        s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

// ---- Non-client area ------------------------------------------------------------------

int CSUIDialog::OnNcHitTest(QPoint globalPos) const
{
    // Resize zones take part only with WS_THICKFRAME; without it the border counts as client,
    // caption or button.
    return ui::NcHitTest(CSUIDrawManager::Instance().Dialog(), WindowRect(), m_style, m_buttons, globalPos,
                         m_style & ui::WS_THICKFRAME);
}

void CSUIDialog::SetMaxButtonId(unsigned id)
{
    for (ZARN_SYSBUTTON &b : m_buttons) {
        if (b.nHitTest == static_cast<unsigned>(ui::HTMAXBUTTON))
            b.nID = id;
    }
    update();
}

// The callers use state 1 for hover, 2 for pressed and 0 for idle. A button takes the state only
// if it both lies under the point and has the given hit code, and all others fall back to idle, so
// hit code 0 clears the whole row.
void CSUIDialog::UpdateButtonStates(int hitCode, int state, bool release, QPoint globalPos)
{
    const CSUIDialogDrawHelper &helper = CSUIDrawManager::Instance().Dialog();
    ui::CRect caption;
    helper.GetCaptionRect(caption, WindowRect(), m_style);
    for (ZARN_SYSBUTTON &b : m_buttons) {
        ui::CRect r;
        helper.GetSysButtonRect(r, caption, b.nID);
        if (r.PtInRect(globalPos) && static_cast<int>(b.nHitTest) == hitCode) {
            b.nState = state;
            // This id is provisional: the SC_MAXIMIZE that OnNcLButtonUp may send next sets it
            // again through SetMaxButtonId.
            if (release && b.nHitTest == static_cast<unsigned>(ui::HTMAXBUTTON))
                b.nID = isMaximized() ? ui::SC_MAXIMIZE : ui::SC_RESTORE;
        } else {
            b.nState = 0;
        }
    }
    update();
}

void CSUIDialog::OnNcMouseMove(int hitCode, QPoint globalPos)
{
    // Armed by SC_MOVE when the caption of an own-maximised dialog is pressed. The dialog shrinks
    // only with the first movement, so a mere click leaves its size alone.
    if (m_dragRestore) {
        // Restore under the cursor, at the same relative x, and go on dragging.
        m_dragRestore = false;
        const ui::CRect w = WindowRect();
        SetMaxButtonId(ui::SC_MAXIMIZE);
        const int rw = m_dragRestoreRect.Width(), rh = m_dragRestoreRect.Height();
        const int left = ui::DragRestoreLeft(globalPos, w, rw);
        m_dragRestoreRect.SetRectEmpty();
        MoveOwn(QRect(left, w.top, rw, rh));
        // Must follow MoveOwn, since a drag followed by hand starts from the geometry valid at
        // this moment.
        BeginCaptionDrag(globalPos);
        return;
    }
    UpdateButtonStates(hitCode, 1, false, globalPos);
}

void CSUIDialog::OnNcLButtonDown(int hitCode, QPoint globalPos)
{
    UpdateButtonStates(hitCode, 2, false, globalPos);
    // Buttons only show the pressed look here; their commands are sent on release.
    if (hitCode == ui::HTSYSMENU || hitCode == ui::HTMINBUTTON || hitCode == ui::HTMAXBUTTON)
        return;
    if (hitCode == ui::HTCAPTION) {
        if (IsOwnMaximized()) {
            OnSysCommand(ui::SC_MOVE);
            return;
        }
        BeginCaptionDrag(globalPos);
    } else if (ui::IsEdgeHitCode(hitCode)) {
        BeginEdgeResize(hitCode, globalPos);
    }
}

void CSUIDialog::OnNcLButtonUp(int hitCode, QPoint globalPos)
{
    UpdateButtonStates(hitCode, 0, true, globalPos);
    switch (hitCode) {
    case ui::HTSYSMENU: OnSysCommand(ui::SC_CLOSE); break;
    case ui::HTMINBUTTON: OnSysCommand(isMinimized() ? ui::SC_RESTORE : ui::SC_MINIMIZE); break;
    case ui::HTMAXBUTTON: OnSysCommand(isMaximized() ? ui::SC_RESTORE : ui::SC_MAXIMIZE); break;
    default: break;
    }
}

// m_restoreRect holds the geometry to go back to and is empty in the normal state. Both
// SC_MAXIMIZE and SC_MINIMIZE fill it, and m_minimized tells the two apart. m_dragRestoreRect
// takes the rectangle over while a drag out of the maximised state is pending.
void CSUIDialog::OnSysCommand(unsigned command)
{
    // Drops the low four bits, which Windows reserves for its own use in system commands: 0xF012
    // is handled as 0xF010.
    const unsigned cmd = command & 0xFFF0;
    if (cmd == ui::SC_MAXIMIZE) {
        // A double click on a maximised caption ends here. Its first press has already sent
        // SC_MOVE, which emptied m_restoreRect, so without this branch the dialog would maximise
        // again instead of going back.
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
            const ui::CRect kept = WindowRect();
            MoveOwn(WorkArea());
            // Stored only after the move, so a move event during MoveOwn finds the rectangle still
            // empty and has nothing to discard.
            m_restoreRect = kept;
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
            m_dragRestoreRect = m_restoreRect;
            m_restoreRect.SetRectEmpty();
            m_dragRestore = true;
        }
        return;
    }
    if (cmd == ui::SC_RESTORE) {
        m_dragRestore = false;
        // Cleared before showNormal, because changeEvent runs the same bookkeeping while
        // m_minimized is set and would overwrite m_dragRestoreRect with the rectangle emptied
        // below.
        m_minimized = false;
        m_dragRestoreRect = m_restoreRect;
        m_restoreRect.SetRectEmpty();
        if (isMinimized() || isMaximized())
            showNormal();
        return;
    }
    if (cmd == ui::SC_MINIMIZE) {
        m_minimized = true;
        m_restoreRect = WindowRect();
        SetMaxButtonId(ui::SC_RESTORE);
        showMinimized();
        return;
    }
    if (cmd == ui::SC_CLOSE)
        close();
}

void CSUIDialog::BeginCaptionDrag(QPoint globalPos)
{
    // The window manager moves the window where it can; otherwise (Xvfb
    // without one) the dialog follows the mouse itself.
    if (QWindow *w = windowHandle(); w && w->startSystemMove())
        return;
    // From here mouseMoveEvent computes each position from these press values, until
    // mouseReleaseEvent resets m_mouseAction to 0.
    m_mouseAction = ui::HTCAPTION;
    m_pressGlobal = globalPos;
    m_pressGeometry = geometry();
}

void CSUIDialog::BeginEdgeResize(int hitCode, QPoint globalPos)
{
    if (QWindow *w = windowHandle(); w && w->startSystemResize(ui::EdgesOfHitCode(hitCode)))
        return;
    m_mouseAction = hitCode;
    m_pressGlobal = globalPos;
    m_pressGeometry = geometry();
}

// ---- Mouse ----------------------------------------------------------------------------

void CSUIDialog::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    const QPoint global = event->globalPosition().toPoint();
    const int hit = OnNcHitTest(global);
    if (hit == ui::HTCLIENT || hit == 0) {
        QDialog::mousePressEvent(event);
        return;
    }
    OnNcLButtonDown(hit, global);
}

void CSUIDialog::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint global = event->globalPosition().toPoint();
    // A drag in progress skips the hit test, so the mouse may leave the caption or edge without
    // ending it.
    if (m_mouseAction == ui::HTCAPTION || ui::IsEdgeHitCode(m_mouseAction)) {
        setGeometry(ui::FollowMouseGeometry(m_mouseAction, m_pressGeometry, global - m_pressGlobal, minimumSize()));
        return;
    }
    const int hit = OnNcHitTest(global);
    if (hit != ui::HTCLIENT && hit != 0) {
        OnNcMouseMove(hit, global);
    } else if (std::any_of(m_buttons.begin(), m_buttons.end(), [](const ZARN_SYSBUTTON &b) { return b.nState != 0; })) {
        UpdateButtonStates(0, 0, false, global);
    }
    QDialog::mouseMoveEvent(event);
}

void CSUIDialog::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QDialog::mouseReleaseEvent(event);
        return;
    }
    const QPoint global = event->globalPosition().toPoint();
    // Reset before the hit test, so the drag ends wherever the mouse is released.
    m_mouseAction = 0;
    const int hit = OnNcHitTest(global);
    if (hit == ui::HTCLIENT || hit == 0) {
        UpdateButtonStates(0, 0, false, global);
        QDialog::mouseReleaseEvent(event);
        return;
    }
    OnNcLButtonUp(hit, global);
}

void CSUIDialog::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint global = event->globalPosition().toPoint();
    if (event->button() == Qt::LeftButton && OnNcHitTest(global) == ui::HTCAPTION && (m_style & ui::WS_MAXIMIZEBOX)) {
        OnSysCommand(ui::SC_MAXIMIZE);
        return;
    }
    QDialog::mouseDoubleClickEvent(event);
}

// No move events follow once the mouse is outside, so the hover look has to be cleared here.
void CSUIDialog::leaveEvent(QEvent *event)
{
    for (ZARN_SYSBUTTON &b : m_buttons)
        b.nState = 0;
    update();
    QDialog::leaveEvent(event);
}

// ---- Keys -----------------------------------------------------------------------------

bool CSUIDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // The filter sits on the application and sees the events of other windows too; only key
        // presses for widgets inside this dialog are passed on.
        if (widget && widget->window() == this && event->type() == QEvent::KeyPress)
            return PreTranslateMessage(watched, event);
    }
    return QDialog::eventFilter(watched, event);
}

// Returning true swallows the key, so Return and the keypad's Enter do not trigger a default
// button. A widget whose plexaWantReturn property is true still receives them, and other keys pass
// unchanged.
bool CSUIDialog::PreTranslateMessage(QObject *target, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    if (auto *w = qobject_cast<QWidget *>(target); w && w->property("plexaWantReturn").toBool())
        return false;
    return true;
}
