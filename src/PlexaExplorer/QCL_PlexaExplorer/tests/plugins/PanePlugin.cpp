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
// At dllStopPlugin every variant reports whether its windows are back with
// their own parent (none) and flags ("stop handed-back 1").
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>

#include <plexa_os/Library.h>

#include <QListWidget>
#include <QPointer>
#include <QWidget>

#include <memory>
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

void RaisePaneAdd(QWidget *window, std::int32_t placement, std::int32_t key)
{
    PANE_INFO info;
    info.widget = window;
    info.placement = placement;
    info.paneKey = key;
    MONITOR_EVENT e;
    e.event = &EVENT_PANE_ADD;
    e.sender = &g_data.guid;
    e.in = &info;
    e.inSize = sizeof(info);
    InvokeTVKEvent(&e);
}

bool Hosted(std::size_t i) { return i < g_windows.size() && g_windows[i].widget && g_windows[i].widget->parentWidget(); }

} // namespace

PLEXA_EXTERN_C PLUGIN_DATA *dllGetPluginData() { return &g_data; }

PLEXA_EXTERN_C std::int32_t dllStartPlugin(EXPLORER_HOST_INFO *)
{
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
    });
}

PLEXA_EXTERN_C void dllStopPlugin()
{
    if (g_worker.joinable())
        g_worker.join();
    bool back = !g_windows.empty();
    for (const Window &w : g_windows)
        back = back && w.widget && !w.widget->parentWidget() && w.widget->windowFlags() == w.flags &&
               !w.widget->isVisible();
    Trace(L"stop handed-back " + std::to_wstring(back));
    for (Window &w : g_windows)
        delete w.widget.data();
    g_windows.clear();
}
