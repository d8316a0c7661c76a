// The wall-view test host (see WallViewTestHost.h).
#include "WallViewTestHost.h"

#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/HostMessages.h>
#include <QCL_PlexaExplorerHelper/HotKeys.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_SoftwareUI/Types.h>

#include <QCoreApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QTabBar>

#include <memory>

namespace {
// The host that currently answers events. OnEvent compares its context with this pointer, so a
// host that has been destroyed or replaced by a newer one ignores whatever still reaches it.
WallViewTestHost *g_host = nullptr;

// What the client program's tab control does with a wall view's drop record
// (0x2B19): raised as EVENT_WALL_DROP_FORWARD, then freed.
class HostTabs : public QTabWidget {
public:
    using QTabWidget::QTabWidget;

protected:
    bool event(QEvent *e) override
    {
        // The message carries a heap record's address in wParam, and taking the message means
        // owning that record. It is freed when this block ends, so a handler may use it only
        // during the raise. A null record raises nothing, yet the message still counts as handled.
        if (e->type() == ui::WindowMessageEvent::EventType()) {
            auto *m = static_cast<ui::WindowMessageEvent *>(e);
            if (m->message == explorer_msg::WM_WALL_DROP_FORWARD) {
                std::unique_ptr<EXPLORER_HEAP_RECORD> record(reinterpret_cast<EXPLORER_HEAP_RECORD *>(m->wParam));
                if (record) {
                    MONITOR_EVENT raised;
                    raised.event = &EVENT_WALL_DROP_FORWARD;
                    raised.in = record.get();
                    raised.inSize = sizeof(EXPLORER_HEAP_RECORD);
                    InvokeTVKEvent(&raised);
                }
                m->result = 0;
                return true;
            }
        }
        return QTabWidget::event(e);
    }
};
// The constructor registers this list and the destructor removes the same one. OnEvent treats an
// event it has no early branch for as carrying a PANE_INFO, so an entry with another payload needs
// its own branch there.
const GUID *const kEvents[] = {&EVENT_PANE_ADD,        &EVENT_PANE_DELETE,     &EVENT_MAIN_TAB_ADD,
                               &EVENT_SYSOPT_PAGE_ADD, &EVENT_PANE_SHOW,       &EVENT_PANE_IS_VISIBLE,
                               &EVENT_TOOLBAR_ADD_BUTTON, &EVENT_SYSOPT_PAGE_REMOVE};
} // namespace

WallViewTestHost::WallViewTestHost()
{
    m_tabs = new HostTabs(this);
    setCentralWidget(m_tabs);
    resize(1000, 640);
    // Connected while there are no tabs yet, so the first tab, which Qt makes current by itself,
    // is announced to its pane too.
    connect(m_tabs, &QTabWidget::currentChanged, this, &WallViewTestHost::OnCurrentChanged);
    g_host = this;
    for (const GUID *e : kEvents)
        RegisterMonitorEvent(e, nullptr, &WallViewTestHost::OnEvent, this);
    qApp->installEventFilter(this);
    // The high bit (0x8000) means "held down", as in the Windows key state. The lambda captures
    // this host, so the destructor has to replace the provider before m_down goes away.
    SetKeyStateProvider([this](int vk) -> short {
        const auto it = m_down.find(vk);
        return it != m_down.end() && it->second ? short(0x8000) : short(0);
    });
}

WallViewTestHost::~WallViewTestHost()
{
    qApp->removeEventFilter(this);
    SetKeyStateProvider({});
    // Unloading comes before the handlers are removed, so events raised by stopping plug-ins still
    // reach OnEvent. Page removals take effect at once; pane requests are queued to this object
    // and are dropped if it is destroyed before the event loop runs them.
    UnloadPlugins();
    for (const GUID *e : kEvents)
        RemoveMonitorEvent(e, &WallViewTestHost::OnEvent);
    g_host = nullptr;
    // Windows still in tabs belong to plug-ins that are gone: hand them back
    // to nobody rather than delete what another owner may still hold.
    while (m_tabs->count() > 0)
        m_tabs->removeTab(0);
}

int WallViewTestHost::LoadPlugins(const std::wstring &dir)
{
    // The candidates first, as the client program asks for them.
    std::map<std::wstring, bool> visible;
    GetPluginDefaultVisibleStatus(dir.c_str(), visible);
    EXPLORER_HOST_INFO info;
    info.mainWnd = this;
    const int loaded = LoadExplorerPlugins_Ex(dir.c_str(), &info, nullptr, nullptr, 1);
    OnMainWndCreate(this, nullptr, nullptr);
    OnLoadPluginFinish();
    // Set whatever the loader returned, so even a load that brought in nothing is matched by the
    // destroy and unload calls in UnloadPlugins.
    m_loaded = true;
    return loaded;
}

void WallViewTestHost::UnloadPlugins()
{
    if (!m_loaded)
        return;
    // Cleared before the plug-ins are told to stop, so a second call, from the destructor or from
    // within the unload itself, returns at once.
    m_loaded = false;
    OnMainWndDestroy();
    UnLoadExplorerPlugins();
    m_page = nullptr;
    m_pages.clear();
    m_buttons.clear(); // their callbacks were the unloaded libraries' code
}

// Works in two ways. Option pages, toolbar buttons and visibility questions are dealt with before
// the raise returns; adding, showing, deleting or renaming a pane is copied and queued, so the
// raiser sees no change until the event loop has run. Tests therefore have to spin before they
// look at the docks or tabs.
void WallViewTestHost::OnEvent(MONITOR_EVENT *e, void *context)
{
    auto *self = static_cast<WallViewTestHost *>(context);
    if (!e || !e->event || self != g_host)
        return;
    const GUID &g = *e->event;
    if (IsEqualGUID(g, EVENT_SYSOPT_PAGE_ADD)) {
        // m_page is the page added last, m_pages all of them in order of arrival. Removing the
        // latest page leaves m_page null; it does not fall back to an earlier one.
        self->m_page = static_cast<ISysOptTabBasePage *>(e->in);
        if (self->m_page)
            self->m_pages.push_back(self->m_page);
        return;
    }
    if (IsEqualGUID(g, EVENT_SYSOPT_PAGE_REMOVE)) {
        auto *gone = static_cast<ISysOptTabBasePage *>(e->in);
        std::erase(self->m_pages, gone);
        if (self->m_page == gone)
            self->m_page = nullptr;
        return;
    }
    if (IsEqualGUID(g, EVENT_TOOLBAR_ADD_BUTTON)) {
        self->AddToolbarButton(e->sender, e->in, e->inSize);
        return;
    }
    if (IsEqualGUID(g, EVENT_PANE_IS_VISIBLE)) {
        // Answered during the raise, on the GUI thread (the tests raise it there).
        if (e->out && e->outSize == static_cast<std::int32_t>(sizeof(PANE_INFO))) {
            auto *answer = static_cast<PANE_INFO *>(e->out);
            // PaneShown looks only at docks, so a pane living in a main tab is answered with 0. A
            // buffer of the wrong size is left untouched.
            answer->placement = self->PaneShown(answer->widget) ? 1 : 0;
        }
        return;
    }
    if (!e->in || e->inSize != static_cast<std::int32_t>(sizeof(PANE_INFO)))
        return;
    const PANE_INFO info = *static_cast<const PANE_INFO *>(e->in); // the raiser's record may go
    // Both the window and the host may be destroyed between the raise and the queued call; the
    // guarded pointers then turn null and the call does nothing.
    QPointer<QWidget> window = info.widget;
    QPointer<WallViewTestHost> host = self;
    auto newWall = info.options.count(L"NewWall") ? info.options.at(L"NewWall") : std::wstring();
    // The lambda holds its own copy of the GUID, since the reference above points into the
    // raiser's event.
    QMetaObject::invokeMethod(
        self,
        [host, window, g, placement = info.placement, newWall] {
            if (!host || !window)
                return;
            if (IsEqualGUID(g, EVENT_PANE_ADD))
                host->AddPane(window, placement, newWall);
            else if (IsEqualGUID(g, EVENT_PANE_SHOW))
                host->ShowPane(window, (placement & 1) != 0);
            else if (IsEqualGUID(g, EVENT_PANE_DELETE))
                host->RemovePane(window);
            else if (IsEqualGUID(g, EVENT_MAIN_TAB_ADD)) {
                // This event only refreshes the title of a window already in a tab; the tab itself
                // is made by EVENT_PANE_ADD with the main-tab placement. Listeners are told even
                // if the window has no tab.
                const int i = host->m_tabs->indexOf(window);
                if (i >= 0)
                    host->m_tabs->setTabText(i, window->windowTitle());
                emit host->tabsChanged();
            }
        },
        Qt::QueuedConnection);
}

// The low byte of placement says where the pane goes, and any bit above it means docked but
// hidden. For example, kPaneLeft | 0x100 gives a dock on the left that stays hidden until
// ShowPane.
void WallViewTestHost::AddPane(QWidget *window, int placement, std::wstring newWall)
{
    ++m_paneAdds;
    if ((placement & 0xFF) == kPaneMainTab) {
        m_newWall[window] = newWall;
        m_tabs->addTab(window, window->windowTitle());
        window->show();
        if (newWall == L"true")
            m_tabs->setCurrentWidget(window);
    } else {
        // A repeated request is counted in m_paneAdds but makes no second dock and emits no
        // signal. If the earlier dock has been destroyed, its entry is null and the pane is docked
        // anew.
        if (m_dockOf.count(window) && m_dockOf[window])
            return; // already docked
        auto *dock = new QDockWidget(window->windowTitle(), this);
        dock->setWidget(window);
        Qt::DockWidgetArea area = Qt::RightDockWidgetArea;
        switch (placement & 0xFF) {
        case kPaneLeft: area = Qt::LeftDockWidgetArea; break;
        case kPaneTop: area = Qt::TopDockWidgetArea; break;
        case kPaneBottom:
        case kPaneBottomBesideLast: area = Qt::BottomDockWidgetArea; break;
        // An unlisted placement keeps the right-hand area set above.
        default: break;
        }
        addDockWidget(area, dock);
        if ((placement & ~0xFF) != 0)
            dock->hide();
        m_docks.push_back(window);
        m_dockOf[window] = dock;
    }
    emit tabsChanged();
}

void WallViewTestHost::ShowPane(QWidget *window, bool show)
{
    // Counts each request, including those for a window without a dock, where nothing else
    // happens.
    ++m_paneShows;
    if (QDockWidget *dock = DockOf(window))
        dock->setVisible(show);
}

QDockWidget *WallViewTestHost::DockOf(QWidget *pane) const
{
    const auto it = m_dockOf.find(pane);
    // Null both for a pane never docked and for one whose dock has since been destroyed.
    return it == m_dockOf.end() ? nullptr : it->second.data();
}

Qt::DockWidgetArea WallViewTestHost::DockAreaOf(QWidget *pane) const
{
    QDockWidget *dock = DockOf(pane);
    return dock ? dockWidgetArea(dock) : Qt::NoDockWidgetArea;
}

bool WallViewTestHost::PaneShown(QWidget *pane) const
{
    QDockWidget *dock = DockOf(pane);
    // isHidden rather than isVisible: a dock inside a host that was never shown on screen still
    // counts as shown unless it was hidden explicitly.
    return dock && !dock->isHidden();
}

int WallViewTestHost::AddToolbarButton(const GUID *sender, const void *in, std::int32_t inSize)
{
    const auto *request =
        in && inSize == static_cast<std::int32_t>(sizeof(TOOLBAR_BUTTON_ADD)) ? static_cast<const TOOLBAR_BUTTON_ADD *>(in)
                                                                               : nullptr;
    // Checked before the kind, so even an accept-only request is turned down with -1 when it has
    // no description.
    if (!request || !request->desc)
        return -1;
    if (request->kind == kToolbarAcceptOnly)
        return 0;
    if (request->kind != kToolbarAddButton)
        return -1;
    const TOOLBAR_BUTTON_DESC &desc = *request->desc;
    TestToolbarButton b;
    if (sender)
        ConvertUuidToTString(*sender, b.pluginId);
    b.text = desc.text ? desc.text : L"";
    b.module = desc.module ? desc.module : L"";
    b.kind = request->kind;
    b.clickParam = desc.clickParam;
    b.userData = desc.commandId;
    b.position = request->position;
    b.state = desc.state;
    b.group = desc.group;
    b.icon = desc.icon;
    b.click = desc.click;
    b.getState = desc.getState;
    // A plug-in announces a button again to change it. If the first button with this text came
    // from the same plug-in, its record is replaced in place, keeping its index and command id and
    // raising the announcement count.
    const int index = ToolbarButtonIndex(b.text);
    if (index >= 0 && m_buttons[static_cast<std::size_t>(index)].pluginId == b.pluginId) {
        TestToolbarButton &known = m_buttons[static_cast<std::size_t>(index)];
        b.commandId = known.commandId;
        b.announcements = known.announcements + 1;
        known = b;
        return 0;
    }
    // Ids go up in steps of two from 1024: the first three buttons get 1024, 1026 and 1028.
    b.commandId = 1024 + 2 * static_cast<int>(m_buttons.size());
    b.announcements = 1;
    m_buttons.push_back(b);
    return 0;
}

int WallViewTestHost::ToolbarButtonIndex(const std::wstring &text) const
{
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i].text == text)
            return static_cast<int>(i);
    return -1;
}

void WallViewTestHost::RaiseToolbarEvent(int index, const GUID &event)
{
    if (index < 0 || index >= static_cast<int>(m_buttons.size()))
        return;
    const TestToolbarButton &b = m_buttons[static_cast<std::size_t>(index)];
    // The record lives on this stack frame, so receivers must copy what they want to keep. It is
    // filled before the raise, because a handler that adds buttons may move the vector b refers
    // to.
    TOOLBAR_BUTTON_INFO info;
    info.pluginId = b.pluginId;
    info.text = b.text;
    info.commandId = b.commandId;
    MONITOR_EVENT e;
    e.event = &event;
    e.in = &info;
    e.inSize = static_cast<std::int32_t>(sizeof(info));
    InvokeTVKEvent(&e);
}

int WallViewTestHost::ToolbarButtonState(int index)
{
    if (index < 0 || index >= static_cast<int>(m_buttons.size()))
        return 0;
    const TestToolbarButton b = m_buttons[static_cast<std::size_t>(index)];
    // The callback starts from the last known state, so one that writes nothing leaves it
    // unchanged. The result is stored by index, not through a reference, since the callback may
    // add buttons.
    std::int32_t state = b.state;
    if (b.getState)
        b.getState(b.userData, &state);
    m_buttons[static_cast<std::size_t>(index)].state = state;
    return state;
}

// Plays a whole click: down event, callback, up event, then a fresh state query. The value
// returned is what getState reports last, which may differ from what the click wrote. An index out
// of range gives 0, just like a button whose state is 0.
int WallViewTestHost::ClickToolbarButton(int index)
{
    if (index < 0 || index >= static_cast<int>(m_buttons.size()))
        return 0;
    RaiseToolbarEvent(index, EVENT_TOOLBAR_BUTTON_DOWN);
    // Copies: a callback may announce buttons, which may move the records.
    const TestToolbarButton b = m_buttons[static_cast<std::size_t>(index)];
    std::int32_t state = b.state;
    if (b.click)
        b.click(b.userData, &state, b.clickParam);
    m_buttons[static_cast<std::size_t>(index)].state = state;
    RaiseToolbarEvent(index, EVENT_TOOLBAR_BUTTON_UP);
    return ToolbarButtonState(index);
}

void WallViewTestHost::RemovePane(QWidget *window)
{
    ++m_paneDeletes;
    const int i = m_tabs->indexOf(window);
    if (i >= 0) {
        // removeTab does not delete the page but leaves it a child of the tab widget's inner
        // stack, hence the new parent below.
        m_tabs->removeTab(i);
        window->hide();
        window->setParent(this); // handed back: the plug-in deletes it
        window->hide();
    }
    // The window has to leave the dock before the dock is destroyed, because a QDockWidget deletes
    // its children and would take the pane with it.
    if (QDockWidget *dock = DockOf(window)) {
        removeDockWidget(dock);
        dock->setWidget(nullptr);
        window->setParent(this); // handed back: the plug-in deletes it
        window->hide();
        dock->deleteLater();
    }
    m_dockOf.erase(window);
    m_newWall.erase(window);
    emit tabsChanged();
}

namespace {
// Maps Qt keys to Windows virtual-key codes, relying on Qt's consecutive codes for F keys and
// letters: F5 becomes 112 + 4 = 116, C becomes 0x41 + 2 = 0x43. 0 means unmapped, and eventFilter
// does not record such a key.
int VirtualKeyOf(int key)
{
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return 112 + (key - Qt::Key_F1);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 0x41 + (key - Qt::Key_A);
    switch (key) {
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    default: return 0;
    }
}
} // namespace

// Only watches: it returns false on every path, so the widgets still get their keys. It keeps
// m_down for the key-state provider and passes hot keys to the plug-ins.
bool WallViewTestHost::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    // isAncestorOf stops at window borders, so keys typed in a separate dialog or a floating dock
    // are not followed.
    if (widget != this && !isAncestorOf(widget))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const int vk = VirtualKeyOf(key->key());
    if (vk)
        m_down[vk] = type == QEvent::KeyPress;
    // Releases and repeats leave only after m_down is updated, so the held state stays right while
    // a held key fires its hot key once.
    if (type != QEvent::KeyPress || key->isAutoRepeat())
        return false;
    const bool ctrl = key->modifiers() & Qt::ControlModifier, shift = key->modifiers() & Qt::ShiftModifier;
    // Ctrl wins when both modifiers are held: Ctrl+Shift+F5 is looked up as (17, 116), Shift+F5 as
    // (16, 116). The arrows need Ctrl and use the other lookup.
    if (vk >= 112 && vk <= 123 && (ctrl || shift))
        FindCallBackByHotKey(ctrl ? 17 : 16, static_cast<std::uint32_t>(vk));
    else if (ctrl && vk >= 0x25 && vk <= 0x28)
        FindCallBackByHotKey_Commom(17, static_cast<std::uint32_t>(vk));
    return false;
}

// Tells the pane losing the front (0) and then the one gaining it (1). The messages are posted, so
// they arrive from the event loop, after the tab change. An index of -1, when the last tab is
// gone, notifies only the old pane.
void WallViewTestHost::OnCurrentChanged(int index)
{
    QWidget *now = index >= 0 ? m_tabs->widget(index) : nullptr;
    if (m_active && m_active != now)
        QCoreApplication::postEvent(m_active, new ui::WindowMessageEvent(explorer_msg::WM_PANE_NOTIFY, 0, 0));
    // Removing a tab in front of the current one changes the index but not the widget; comparing
    // widgets keeps that from sending a false notification.
    if (now && now != m_active)
        QCoreApplication::postEvent(now, new ui::WindowMessageEvent(explorer_msg::WM_PANE_NOTIFY, 0, 1));
    m_active = now;
}

// Compares the tab's text, which follows a changed window title only after EVENT_MAIN_TAB_ADD;
// with equal titles the leftmost tab is found.
QWidget *WallViewTestHost::TabByTitle(const QString &title) const
{
    for (int i = 0; i < m_tabs->count(); ++i)
        if (m_tabs->tabText(i) == title)
            return m_tabs->widget(i);
    return nullptr;
}

QStringList WallViewTestHost::TabTitles() const
{
    QStringList out;
    for (int i = 0; i < m_tabs->count(); ++i)
        out << m_tabs->tabText(i);
    return out;
}

std::wstring WallViewTestHost::NewWallOf(QWidget *window) const
{
    const auto it = m_newWall.find(window);
    // Empty both for a window that is not in a tab and for one added without the NewWall option.
    return it == m_newWall.end() ? std::wstring() : it->second;
}
