// The wall-view test host: a main window with a tab widget that does for
// plug-ins what the client program does: it loads the plug-ins of a runtime
// copy's "plugin_load.xml" through the plug-in manager and answers their pane
// requests (kind 16: a tab, "NewWall" recorded; other kinds: a dock), keeps
// the option page they offer so tests drive it, follows tab labels and tells
// a tab's window when it becomes active or inactive (0x2B12). Key events in
// its windows feed the client core's key states, and Ctrl or Shift with
// F1 .. F12 and Ctrl with an arrow key go to the registered hot keys, as the
// client program's keyboard filter does.
//
// Pane requests are handled as queued calls on the GUI thread (the client
// program posts them too); the page request is answered during the raise.
// Every wall-view issue's tests reuse it.
#pragma once

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/HostBridges.h>

#include <QMainWindow>
#include <QPointer>
#include <QTabWidget>

#include <map>
#include <string>
#include <vector>

class WallViewTestHost : public QMainWindow {
    Q_OBJECT
public:
    WallViewTestHost();
    ~WallViewTestHost() override;

    // Loads the plug-ins named by dir/"plugin_load.xml" (dir with its
    // trailing '/'), then tells them the main window exists and that loading
    // is over. The number loaded.
    int LoadPlugins(const std::wstring &dir);
    // The main window goes, the plug-ins are stopped and unloaded.
    void UnloadPlugins();

    QTabWidget *Tabs() const { return m_tabs; }
    int TabCount() const { return m_tabs->count(); }
    QWidget *TabWidget(int index) const { return m_tabs->widget(index); }
    // The tab whose label is `title`, or null.
    QWidget *TabByTitle(const QString &title) const;
    QStringList TabTitles() const;
    // What the last EVENT_PANE_ADD of a tab said in "NewWall".
    std::wstring NewWallOf(QWidget *window) const;
    ISysOptTabBasePage *OptionPage() const { return m_page; }
    const std::vector<QPointer<QWidget>> &Docks() const { return m_docks; }
    int PaneAdds() const { return m_paneAdds; }
    int PaneDeletes() const { return m_paneDeletes; }

signals:
    void tabsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static void OnEvent(MONITOR_EVENT *event, void *context);
    void AddPane(QWidget *window, int placement, std::wstring newWall);
    void RemovePane(QWidget *window);
    void OnCurrentChanged(int index);

    QTabWidget *m_tabs = nullptr;
    QPointer<QWidget> m_active;
    std::map<QWidget *, std::wstring> m_newWall;
    std::vector<QPointer<QWidget>> m_docks;
    ISysOptTabBasePage *m_page = nullptr;
    int m_paneAdds = 0, m_paneDeletes = 0;
    bool m_loaded = false;
    std::map<int, bool> m_down; // virtual-key code -> held
};
