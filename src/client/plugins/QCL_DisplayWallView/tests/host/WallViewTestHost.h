// The wall-view test host: a main window with a tab widget that does for
// plug-ins what the client program does: it loads the plug-ins of a runtime
// copy's "plugin_load.xml" through the plug-in manager and answers their pane
// requests (kind 16: a tab, "NewWall" recorded; 1, 2, 4, 8: a dock at the
// left, top, right or bottom, hidden when a bit above the low byte is set),
// shows, hides and answers the visibility of a docked pane by its widget,
// keeps the tool-bar buttons plug-ins add (pressing one raises the button
// events and calls its click and state callbacks as the tool bar does),
// keeps the option pages they offer so tests drive them, follows tab labels,
// tells a tab's window when it becomes active or inactive (0x2B12) and
// raises a wall view's drop record (0x2B19) as EVENT_WALL_DROP_FORWARD. Key
// events in its windows feed the client core's key states, and Ctrl (17) or
// Shift (16) with F1 .. F12 and Ctrl with an arrow key go to the registered
// hot keys, as the client program's keyboard filter does.
//
// Pane additions, removals and shows are handled as queued calls on the GUI
// thread (the client program posts them too); the visibility question, the
// tool-bar button and the page request are answered during the raise.
// Every plug-in issue's tests reuse it.
#pragma once

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/HostBridges.h>

#include <QDockWidget>
#include <QMainWindow>
#include <QPointer>
#include <QTabWidget>

#include <map>
#include <string>
#include <vector>

// One tool-bar button as a plug-in announced it (the host's copy).
struct TestToolbarButton {
    std::wstring pluginId; // the sender as ConvertUuidToTString writes it
    std::wstring text;
    std::wstring module;
    std::int32_t kind = 0;
    std::int32_t commandId = 0; // the host's own id of the button
    std::int32_t userData = 0;  // the plug-in's command id, handed back to both callbacks
    std::int32_t position = 0;
    std::int32_t clickParam = 0;
    std::int32_t state = 0; // the state callback's last answer
    std::int32_t group = 0;
    QPixmap icon;
    TOOLBAR_CLICK_CALLBACK click = nullptr;
    TOOLBAR_STATE_CALLBACK getState = nullptr;
    int announcements = 0;
};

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
    // The last option page offered, and all of them in order.
    ISysOptTabBasePage *OptionPage() const { return m_page; }
    const std::vector<ISysOptTabBasePage *> &OptionPages() const { return m_pages; }
    const std::vector<QPointer<QWidget>> &Docks() const { return m_docks; }
    // The dock holding a pane widget, or null; where it is docked.
    QDockWidget *DockOf(QWidget *pane) const;
    Qt::DockWidgetArea DockAreaOf(QWidget *pane) const;
    // The pane's dock is not hidden (what EVENT_PANE_IS_VISIBLE answers).
    bool PaneShown(QWidget *pane) const;
    int PaneShows() const { return m_paneShows; }

    // Tool-bar buttons, in the order they were first announced.
    const std::vector<TestToolbarButton> &ToolbarButtons() const { return m_buttons; }
    // The button of that caption (first match), or -1.
    int ToolbarButtonIndex(const std::wstring &text) const;
    // What the tool bar does for a press and a release of the left button:
    // EVENT_TOOLBAR_BUTTON_DOWN; the click callback; EVENT_TOOLBAR_BUTTON_UP;
    // then the state callback. Returns the state the callback answered.
    int ClickToolbarButton(int index);
    void RaiseToolbarEvent(int index, const GUID &event);
    // Asks the button's state callback (its answer is kept in `state`).
    int ToolbarButtonState(int index);
    int PaneAdds() const { return m_paneAdds; }
    int PaneDeletes() const { return m_paneDeletes; }

signals:
    void tabsChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static void OnEvent(MONITOR_EVENT *event, void *context);
    void AddPane(QWidget *window, int placement, std::wstring newWall);
    void ShowPane(QWidget *window, bool show);
    int AddToolbarButton(const GUID *sender, const void *in, std::int32_t inSize);
    void RemovePane(QWidget *window);
    void OnCurrentChanged(int index);

    QTabWidget *m_tabs = nullptr;
    QPointer<QWidget> m_active;
    std::map<QWidget *, std::wstring> m_newWall;
    std::vector<QPointer<QWidget>> m_docks;
    std::map<QWidget *, QPointer<QDockWidget>> m_dockOf;
    ISysOptTabBasePage *m_page = nullptr;
    std::vector<ISysOptTabBasePage *> m_pages;
    std::vector<TestToolbarButton> m_buttons;
    int m_paneAdds = 0, m_paneDeletes = 0, m_paneShows = 0;
    bool m_loaded = false;
    std::map<int, bool> m_down; // virtual-key code -> held
};
