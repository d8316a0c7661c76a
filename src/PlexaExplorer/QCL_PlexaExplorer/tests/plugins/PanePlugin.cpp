// The pane plug-in of the client program's tests, built in variants
// (PANE_VARIANT): it raises pane and status events as a plug-in of the system
// would and reports what it sees to the test program's export "PluginTrace".
//   1 ("early"): during dllStartPlugin, before loading is over, EVENT_PANE_ADD
//     of "Early pane" (left, key 1); it reports whether its window is hosted
//     when the host calls dllOnMainWndCreate and dllOnLoadPluginFinish.
//   2 ("worker"): from a thread of its own after loading, EVENT_PANE_ADD of
//     "W1", "W2", "W3" (left, keys 11 to 13) in that order, then
//     EVENT_PANE_IS_VISIBLE of "W2" (reported as "visible <n>").
//   3 ("showcase", the screenshots): when the main window is created, two
//     left panes "Signals" and "Modes" with a list each, and two main-view
//     tabs "Wall 1" and "Wall 2".
// Tool-bar buttons: variant 1 announces "Early tile" during dllStartPlugin,
// variant 2 "Worker tile" from its thread, variant 3 the tiles "Signals" and
// "Modes" with icons. Every variant reports its click callback ("click <id>
// <state> <param>"; a click toggles the checked bit its state callback
// reports) and the DOWN and UP events of its own buttons ("down <caption>",
// "up <caption>"); a DOWN announces the button again, as plug-ins do.
// Variant 1's "Early tile" acts on "Early pane" as the pane plug-ins of the
// system do: its click toggles the pane (EVENT_PANE_IS_VISIBLE, then
// EVENT_PANE_SHOW), DOWN shows it and UP hides it.
//   4 ("careless"): makes a hidden window of its own class that filters every
//     event of the program, as the skinned dialogs do, and leaves it behind
//     at its stop; the window reports "left-window destroyed" when it goes.
// At dllStopPlugin every variant reports whether its windows are back with
// their own parent (none) and flags ("stop handed-back 1").
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>

#include <plexa_os/Library.h>

#include <QCL_PlexaExplorerHelper/TextHelpers.h>

#include <QApplication>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

PLUGIN_DATA g_data = {{0x9B0BE100u + PANE_VARIANT, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}}, L"panes", L"pane plug-in", 1, 0};

struct Window {
    QPointer<QWidget> widget;
    Qt::WindowFlags flags;
};
std::vector<Window> g_windows;
std::thread g_worker;

void Trace(const std::wstring &entry)
{
    using TraceFn = void (*)(const wchar_t *);
    if (auto trace = reinterpret_cast<TraceFn>(plexa::os::FindHostSymbol("PluginTrace")))
        trace(entry.c_str());
}

QWidget *NewWindow(const QString &title)
{
    auto *w = new QWidget;
    w->setWindowTitle(title);
    w->resize(400, 300);
    g_windows.push_back({w, w->windowFlags()});
    return w;
}

// Raises a pane event with the record as its input (or its output).
void RaisePaneEvent(const GUID &event, PANE_INFO &info, bool asOutput = false)
{
    MONITOR_EVENT e;
    e.event = &event;
    e.sender = &g_data.guid;
    (asOutput ? e.out : e.in) = &info;
    (asOutput ? e.outSize : e.inSize) = sizeof(info);
    InvokeTVKEvent(&e);
}

void RaisePaneAdd(QWidget *window, std::int32_t placement, std::int32_t key)
{
    PANE_INFO info;
    info.widget = window;
    info.placement = placement;
    info.paneKey = key;
    RaisePaneEvent(EVENT_PANE_ADD, info);
}

void RaisePaneShow(QWidget *window, bool show)
{
    PANE_INFO info;
    info.widget = window;
    info.placement = show ? 1 : 0;
    RaisePaneEvent(EVENT_PANE_SHOW, info);
}

bool IsPaneVisible(QWidget *window)
{
    PANE_INFO info;
    info.widget = window;
    info.placement = 0;
    RaisePaneEvent(EVENT_PANE_IS_VISIBLE, info, true);
    return info.placement == 1;
}

// Variant 1's pane, acted on by its tile.
QWidget *TilePane() { return PANE_VARIANT == 1 && !g_windows.empty() ? g_windows.front().widget.data() : nullptr; }

// ---- Tool-bar buttons ----
bool g_checked = false;
std::mutex g_userDataLock; // the worker variant announces from its thread
std::map<std::wstring, std::int32_t> g_userData; // caption -> the plug-in's id of it

std::int32_t UserDataOf(const std::wstring &caption)
{
    std::lock_guard<std::mutex> g(g_userDataLock);
    return g_userData[caption];
}

std::int32_t OnTileClick(std::int32_t commandId, std::int32_t *state, std::int32_t clickParam)
{
    Trace(L"click " + std::to_wstring(commandId) + L" " + std::to_wstring(state ? *state : -1) + L" " +
          std::to_wstring(clickParam));
    if (QWidget *pane = TilePane()) {
        RaisePaneShow(pane, !IsPaneVisible(pane));
        return 1;
    }
    g_checked = !g_checked;
    return 0;
}

std::int32_t TileState(std::int32_t, std::int32_t *state)
{
    if (QWidget *pane = TilePane()) {
        const bool visible = IsPaneVisible(pane);
        if (state)
            *state = visible ? (*state | kToolbarStateChecked) : (*state & ~kToolbarStateChecked);
        return visible ? 1 : 0;
    }
    if (state)
        *state = g_checked ? (*state | kToolbarStateChecked) : (*state & ~kToolbarStateChecked);
    return g_checked ? 1 : 0;
}

QPixmap TileIcon(QColor colour)
{
    QPixmap icon(32, 32);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(3, 3, 26, 26), 5, 5);
    return icon;
}

// Announces a button (the records live on this stack: the host copies).
int RaiseToolbarAdd(const std::wstring &caption, std::int32_t position, std::int32_t userData,
                    const QPixmap &icon = QPixmap())
{
    TOOLBAR_BUTTON_DESC desc;
    desc.commandId = userData;
    desc.text = caption.c_str();
    desc.icon = icon;
    desc.click = &OnTileClick;
    desc.getState = &TileState;
    desc.module = L"pane_plugin" PANE_VARIANT_TEXT L".so";
    desc.clickParam = 7;
    TOOLBAR_BUTTON_ADD add;
    add.position = position;
    add.desc = &desc;
    MONITOR_EVENT e;
    e.event = &EVENT_TOOLBAR_ADD_BUTTON;
    e.sender = &g_data.guid;
    e.in = &add;
    e.inSize = sizeof(add);
    {
        std::lock_guard<std::mutex> g(g_userDataLock);
        g_userData[caption] = userData;
    }
    return InvokeTVKEvent(&e);
}

void OnButtonEvent(MONITOR_EVENT *e, void *)
{
    if (!e || !e->event || !e->in || e->inSize != static_cast<std::int32_t>(sizeof(TOOLBAR_BUTTON_INFO)))
        return;
    const auto *record = static_cast<const TOOLBAR_BUTTON_INFO *>(e->in);
    std::wstring mine;
    ConvertUuidToTString(g_data.guid, mine);
    if (record->pluginId != mine)
        return;
    const bool down = std::memcmp(e->event, &EVENT_TOOLBAR_BUTTON_DOWN, sizeof(GUID)) == 0;
    Trace((down ? L"down " : L"up ") + record->text);
    if (down)
        RaiseToolbarAdd(record->text, 0, UserDataOf(record->text));
    if (QWidget *pane = TilePane())
        RaisePaneShow(pane, down);
}

bool Hosted(std::size_t i) { return i < g_windows.size() && g_windows[i].widget && g_windows[i].widget->parentWidget(); }

} // namespace

PLEXA_EXTERN_C PLUGIN_DATA *dllGetPluginData() { return &g_data; }

// Variant 4's window: left alive by the plug-in's stop.
class LeftWindow : public QWidget {
public:
    LeftWindow() { qApp->installEventFilter(this); }
    ~LeftWindow() override
    {
        qApp->removeEventFilter(this);
        Trace(L"left-window destroyed");
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override { return QWidget::eventFilter(watched, event); }
};

PLEXA_EXTERN_C std::int32_t dllStartPlugin(EXPLORER_HOST_INFO *)
{
    if (PANE_VARIANT == 4)
        (void)new LeftWindow; // deliberately never deleted by the plug-in
    RegisterMonitorEvent(&EVENT_TOOLBAR_BUTTON_DOWN, &g_data.guid, &OnButtonEvent, nullptr);
    RegisterMonitorEvent(&EVENT_TOOLBAR_BUTTON_UP, &g_data.guid, &OnButtonEvent, nullptr);
    if (PANE_VARIANT == 1)
        RaiseToolbarAdd(L"Early tile", 0, 40);
    if (PANE_VARIANT == 1) {
        RaisePaneAdd(NewWindow(QStringLiteral("Early pane")), kPaneLeft, 1);
        Trace(L"raised " + std::to_wstring(Hosted(0)));
    } else if (PANE_VARIANT == 2) {
        for (const char *title : {"W1", "W2", "W3"})
            NewWindow(QString::fromLatin1(title));
    }
    return 0;
}

QWidget *NewList(const QString &title, const QStringList &items)
{
    auto *list = new QListWidget;
    list->setWindowTitle(title);
    list->resize(260, 400);
    list->addItems(items);
    list->setStyleSheet(QStringLiteral("QListWidget { background: #2d2d2d; color: #e0e0e0; border: none; }"));
    g_windows.push_back({list, list->windowFlags()});
    return list;
}

PLEXA_EXTERN_C void dllOnMainWndCreate(QWidget *)
{
    Trace(L"create hosted " + std::to_wstring(Hosted(0)));
    if (PANE_VARIANT != 3)
        return;
    RaisePaneAdd(NewList(QStringLiteral("Signals"), {QStringLiteral("Demo input 1"), QStringLiteral("Demo input 5")}),
                 kPaneLeft, 1);
    RaisePaneAdd(NewList(QStringLiteral("Modes"), {QStringLiteral("Morning"), QStringLiteral("Evening")}), kPaneLeft,
                 2);
    for (const char *wall : {"Wall 2", "Wall 1"}) {
        QWidget *view = NewWindow(QString::fromLatin1(wall));
        view->setStyleSheet(QStringLiteral("background: #343434;"));
        RaisePaneAdd(view, kPaneMainTab, 0);
    }
    RaiseToolbarAdd(L"Signals", 1, 41, TileIcon(QColor(255, 126, 0)));
    RaiseToolbarAdd(L"Modes", 2, 42, TileIcon(QColor(60, 160, 230)));
}

PLEXA_EXTERN_C void dllOnLoadPluginFinish()
{
    Trace(L"finish hosted " + std::to_wstring(Hosted(0)));
    if (PANE_VARIANT != 2)
        return;
    std::vector<QWidget *> windows;
    for (const Window &w : g_windows)
        windows.push_back(w.widget.data());
    g_worker = std::thread([windows] {
        for (std::size_t i = 0; i < windows.size(); ++i)
            RaisePaneAdd(windows[i], kPaneLeft, 11 + static_cast<std::int32_t>(i));
        PANE_INFO answer;
        answer.widget = windows[1];
        answer.placement = -1;
        MONITOR_EVENT e;
        e.event = &EVENT_PANE_IS_VISIBLE;
        e.sender = &g_data.guid;
        e.out = &answer;
        e.outSize = sizeof(answer);
        InvokeTVKEvent(&e);
        Trace(L"visible " + std::to_wstring(answer.placement));
        Trace(L"worker tile " + std::to_wstring(RaiseToolbarAdd(L"Worker tile", 3, 43)));
    });
}

PLEXA_EXTERN_C void dllStopPlugin()
{
    if (g_worker.joinable())
        g_worker.join();
    RemoveMonitorEvent(&EVENT_TOOLBAR_BUTTON_DOWN, &OnButtonEvent);
    RemoveMonitorEvent(&EVENT_TOOLBAR_BUTTON_UP, &OnButtonEvent);
    bool back = !g_windows.empty();
    for (const Window &w : g_windows)
        back = back && w.widget && !w.widget->parentWidget() && w.widget->windowFlags() == w.flags &&
               !w.widget->isVisible();
    Trace(L"stop handed-back " + std::to_wstring(back));
    for (Window &w : g_windows)
        delete w.widget.data();
    g_windows.clear();
}
