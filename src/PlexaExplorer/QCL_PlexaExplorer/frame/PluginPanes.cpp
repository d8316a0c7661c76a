// Docking panes and main-view tabs that host plug-in windows.
#include "frame/PluginPanes.h"

#include "chrome/TabCtrl.h"
#include "chrome/VisualManager.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/HostMessages.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_SoftwareUI/Types.h>
#include <plexa_os/NaturalCompare.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPainter>
#include <QTabBar>

namespace explorer {

// ---- Hosted window ----------------------------------------------------------------------

void CHostedWindow::Take(QWidget *window)
{
    // A window still held goes back before the record is overwritten, otherwise its old parent and
    // flags would be lost. Taking the same window again therefore records its original parent, not
    // the pane.
    HandBack();
    m_window = window;
    m_previousParent = window ? window->parentWidget() : nullptr;
    m_previousFlags = window ? window->windowFlags() : Qt::WindowFlags();
}

void CHostedWindow::HandBack()
{
    QWidget *window = m_window.data();
    // Cleared first, so a second call finds nothing to do: RemoveTab hands the window back and
    // then deletes the pane, whose destructor hands back again.
    m_window = nullptr;
    if (!window)
        return;
    // The frame remembers the widget that last had its focus, also while
    // another window is active. One inside the window that leaves would stay
    // remembered after the plug-in deleted it (the frame's later focus
    // clean-up then reads freed memory): it is forgotten first.
    if (QWidget *remembered = window->window()->focusWidget();
        remembered && (remembered == window || window->isAncestorOf(remembered)))
        remembered->clearFocus();
    window->hide();
    // The previous parent is a QPointer: if it was destroyed meanwhile, the window comes back
    // without a parent instead of with a dangling one.
    window->setParent(m_previousParent.data(), m_previousFlags);
    window->hide();
}

// ---- Dock caption -----------------------------------------------------------------------

CPaneCaption::CPaneCaption(QDockWidget *dock) : QWidget(dock)
{
    // The title is not stored here; paintEvent reads it from the dock, so a change needs just a
    // repaint.
    connect(dock, &QDockWidget::windowTitleChanged, this, qOverload<>(&QWidget::update));
}

QSize CPaneCaption::sizeHint() const { return QSize(100, 26); }

void CPaneCaption::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto *dock = qobject_cast<const QDockWidget *>(parentWidget());
    QRect band = rect().adjusted(0, 0, 0, -1);
    QColor text = Qt::white;
    if (const CTVKVisualManager *vm = CTVKVisualManager::Current(this)) {
        if (dock && dock->isFloating()) {
            text = vm->FillMiniFrameCaption(&p, rect());
            // The text is centred above the band's lower edge: at 26 pixels high, a floating
            // caption centres its title in the upper 22.
            band = rect().adjusted(0, 0, 0, -4);
        } else {
            text = vm->DrawPaneCaption(&p, rect());
            band = rect().adjusted(0, 0, 0, -CTVKVisualManager::kPaneCaptionBelow);
        }
    } else {
        // Without the program's style: a plain dark band.
        p.fillRect(rect(), QColor(29, 29, 29));
        p.setPen(QColor(63, 63, 63));
        p.drawLine(rect().bottomLeft(), rect().bottomRight());
    }
    p.setPen(text);
    const QString title = dock ? dock->windowTitle() : QString();
    // The 8 pixel margin on both sides matches the 16 taken off for eliding: a caption 100 pixels
    // wide leaves 84 for the title.
    p.drawText(band.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(title, Qt::ElideRight, width() - 16));
}

// ---- Dock pane --------------------------------------------------------------------------

CDockPluginPane::CDockPluginPane(const QString &title, int id, QWidget *parent)
    : QDockWidget(title, parent), m_id(id)
{
    setObjectName(QStringLiteral("Pane%1").arg(id));
    setTitleBarWidget(new CPaneCaption(this));
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    setMinimumSize(100, 26);
}

// The hosted window is a child of the pane and would be deleted with it; the record has no
// destructor that returns it.
CDockPluginPane::~CDockPluginPane() { HandBack(); }

bool CDockPluginPane::event(QEvent *e)
{
    // A widget's style is not inherited: the pane takes the frame's visual
    // manager, whose dock frame width is the floating pane's border.
    if (e->type() == QEvent::ParentChange || e->type() == QEvent::Polish)
        if (CTVKVisualManager *vm = CTVKVisualManager::Current(parentWidget()); vm && style() != vm)
            setStyle(vm);
    return QDockWidget::event(e);
}

void CDockPluginPane::paintEvent(QPaintEvent *event)
{
    // Floating, the pane is a frameless window: its border (the style's
    // dock frame width around the caption and the content) is ours to draw.
    const CTVKVisualManager *vm = isFloating() ? CTVKVisualManager::Current(this) : nullptr;
    // Docked, or without the program's style, the base class paints.
    if (!vm) {
        QDockWidget::paintEvent(event);
        return;
    }
    QPainter p(this);
    const QWidget *caption = titleBarWidget();
    vm->DrawMiniFrameBorder(&p, rect(), caption ? caption->geometry() : QRect());
}

void CDockPluginPane::Host(QWidget *window)
{
    // The pane's own HandBack, not just the one inside Take: it also drops the destroyed
    // connection and empties the dock.
    HandBack();
    // Recorded before setParent below, which would otherwise make the pane itself the previous
    // parent.
    m_hosted.Take(window);
    if (!window)
        return;
    window->setParent(this, Qt::Widget);
    setWidget(window);
    // Changing the parent hides a widget, so it has to be shown again.
    window->show();
    // QPointers to the window are already null when destroyed is emitted, so the signal names the
    // pane instead.
    connect(window, &QObject::destroyed, this, [this] { emit hostedGone(this); });
}

void CDockPluginPane::HandBack()
{
    if (QWidget *window = m_hosted.Window()) {
        // Without this, a window destroyed later under its own parent would still be reported as
        // gone from this pane, and one hosted twice would be reported twice.
        disconnect(window, &QObject::destroyed, this, nullptr);
        if (widget() == window)
            setWidget(nullptr);
    }
    m_hosted.HandBack();
}

void CDockPluginPane::SetLocked(bool locked)
{
    if (locked) {
        // A floating pane docks while it still has its features; once they are removed the user
        // could not dock it.
        if (isFloating())
            setFloating(false);
        setFeatures(QDockWidget::NoDockWidgetFeatures);
        setFixedSize(size());
    } else {
        // Features and minimum size repeat the constructor's; keep the two in step. The maximum is
        // reset too because setFixedSize set both limits.
        setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
        setMinimumSize(100, 26);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void CDockPluginPane::NotifyHostedWnd(int value)
{
    if (QWidget *window = m_hosted.Window())
        ui::PostMessage(window, explorer_msg::WM_PANE_NOTIFY, 0, value);
}

// ---- Tab pane ---------------------------------------------------------------------------

void CFixedPluginPane::NotifyHostedWnd(int value)
{
    QWidget *window = m_hosted.Window();
    if (!window)
        return;
    // OnCurrentChanged sends 1 to the tab that becomes active; the focus moves before the message
    // is posted.
    if (value == 1)
        window->setFocus();
    ui::PostMessage(window, explorer_msg::WM_PANE_NOTIFY, 0, value);
}

} // namespace explorer

// ---- Main view --------------------------------------------------------------------------

using explorer::CFixedPluginPane;

CChildView::CChildView(QWidget *parent) : QWidget(parent)
{
    // Qt does not erase the background first, so paintEvent must fill the whole area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    m_tabs = new CTVKTabCtrl(this, IsAdmin() != 0);
    m_tabs->setObjectName(QStringLiteral("MainViewTabs"));
    m_tabs->SetShowWallMgrButton(true);
    m_tabs->hide();
    // Serves clicks and ActivateByLabel. AddTab and RemoveTab block the signal and call the
    // handler themselves once their state is complete.
    connect(m_tabs, &QTabWidget::currentChanged, this, &CChildView::OnCurrentChanged);
}

CChildView::~CChildView() { HandBackAll(); }

void CChildView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(52, 52, 52));
}

void CChildView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_tabs->setGeometry(rect());
}

// A null window matches no pane; OnCurrentChanged relies on this while no tab is active.
CFixedPluginPane *CChildView::PaneOf(const QWidget *window) const
{
    for (CFixedPluginPane *pane : m_panes)
        if (pane->Hosted().Holds(window))
            return pane;
    return nullptr;
}

int CChildView::AddTab(QWidget *window, bool activate, bool newWall)
{
    if (!window)
        return -1;
    const QString title = window->windowTitle();
    QWidget *previous = m_tabs->currentWidget();
    auto *pane = new CFixedPluginPane(window);
    window->setParent(m_tabs, Qt::Widget);
    // The tab goes before the first label that sorts after it, else to the end. With "Map 2" and
    // "Map 10" present, "Map 3" gets index 1; an equal title lands behind the existing one.
    int index = m_tabs->count();
    const std::wstring wide = title.toStdWString();
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (plexa::os::CompareLogical(m_tabs->tabText(i).toStdWString(), wide) > 0) {
            index = i;
            break;
        }
    }
    // Inserting the first tab makes it current at once. An unblocked signal would set m_active
    // before the pane is in m_panes, and the window would never hear its 1.
    const QSignalBlocker quiet(m_tabs);
    m_tabs->insertTab(index, window, title);
    m_panes.push_back(pane);
    m_tabs->setVisible(true);
    m_tabs->setGeometry(rect());
    if (activate) {
        if (newWall && previous && previous->windowTitle() != title)
            previous->hide();
        m_tabs->setCurrentIndex(newWall ? index : 0);
    }
    OnCurrentChanged(m_tabs->currentIndex());
    return 0;
}

int CChildView::RemoveTab(QWidget *window)
{
    CFixedPluginPane *pane = PaneOf(window);
    if (!pane)
        return -1;
    const int index = m_tabs->indexOf(window);
    {
        const QSignalBlocker quiet(m_tabs);
        if (index >= 0)
            m_tabs->removeTab(index);
    }
    // Once its pane is off the list and m_active is cleared, the leaving window hears no 0 from
    // OnCurrentChanged, while the tab that takes over hears 1.
    std::erase(m_panes, pane);
    pane->HandBack();
    delete pane;
    if (m_active == window)
        m_active = nullptr;
    OnCurrentChanged(m_tabs->currentIndex());
    m_tabs->setVisible(m_tabs->count() > 0);
    // The window hears it was closed as a top-level window would.
    QCloseEvent close;
    // Sent last, when the view no longer refers to the window, so whatever the window does on
    // closing cannot disturb the tabs.
    QCoreApplication::sendEvent(window, &close);
    return 0;
}

int CChildView::RefreshLabel(QWidget *window)
{
    if (!PaneOf(window))
        return -1;
    const int index = m_tabs->indexOf(window);
    // An empty title keeps the old label. A changed label does not move the tab to a new sorted
    // place.
    if (index >= 0 && !window->windowTitle().isEmpty())
        m_tabs->setTabText(index, window->windowTitle());
    return 0;
}

bool CChildView::ActivateByLabel(const QString &name)
{
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (m_tabs->tabText(i).compare(name, Qt::CaseInsensitive) == 0) {
            m_tabs->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

void CChildView::HandBackAll()
{
    // Otherwise removing the active tab would activate its neighbour, which would hear 1 just
    // before leaving too.
    const QSignalBlocker quiet(m_tabs);
    for (CFixedPluginPane *pane : m_panes) {
        if (QWidget *window = pane->Hosted().Window()) {
            const int index = m_tabs->indexOf(window);
            if (index >= 0)
                m_tabs->removeTab(index);
        }
        delete pane;
    }
    m_panes.clear();
    m_active = nullptr;
}

// The tab left hears 0, the new one 1 (and gets the focus); its label
// follows its window's title unless that is empty.
void CChildView::OnCurrentChanged(int index)
{
    QWidget *now = index >= 0 ? m_tabs->widget(index) : nullptr;
    // Windows are compared, not indexes: a tab inserted to the left shifts the active one from 1
    // to 2 without any message.
    if (now == m_active)
        return;
    if (CFixedPluginPane *left = PaneOf(m_active))
        left->NotifyHostedWnd(0);
    m_active = now;
    if (CFixedPluginPane *pane = PaneOf(now)) {
        RefreshLabel(now);
        pane->NotifyHostedWnd(1);
    }
}
