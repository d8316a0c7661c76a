// The panes that host the plug-ins' windows in the main frame: a docking
// pane (CDockPluginPane, a QDockWidget named "Pane<id>" so the saved docking
// layout finds it again) and a main-view tab (CFixedPluginPane inside the
// view's tab widget). A hosted window keeps the record of its previous parent
// and window flags and gets them back, hidden, when the pane lets it go.
// A hosted window destroyed while hosted leaves its pane (hostedGone).
// UI thread only.
#pragma once

#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>

#include <QDockWidget>
#include <QPointer>
#include <QTabWidget>
#include <QWidget>

#include <vector>

class CTVKTabCtrl;

namespace explorer {

// The record of a hosted window.
class CHostedWindow {
public:
    // Records `window`'s parent and flags; the caller re-parents it.
    void Take(QWidget *window);
    // Gives the window its parent and flags back, hidden; nothing when gone.
    void HandBack();
    QWidget *Window() const { return m_window.data(); }
    bool Holds(const QWidget *window) const { return window && m_window == window; }

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_previousParent;
    Qt::WindowFlags m_previousFlags;
};

// The caption of a plug-in dock: the title on the visual manager's pane
// caption (docked) or floating caption band, at least 26 pixels high,
// without close or float buttons.
class CPaneCaption : public QWidget {
    Q_OBJECT
public:
    explicit CPaneCaption(QDockWidget *dock);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

class CDockPluginPane : public QDockWidget, public CITVKTabPane {
    Q_OBJECT
public:
    CDockPluginPane(const QString &title, int id, QWidget *parent);
    ~CDockPluginPane() override;

    int Id() const { return m_id; }
    // Hosts the window (a window hosted before is handed back first).
    void Host(QWidget *window);
    void HandBack();
    const CHostedWindow &Hosted() const { return m_hosted; }
    // While locked the pane neither floats nor moves, and keeps its size.
    void SetLocked(bool locked);
    void NotifyHostedWnd(int value) override;

    // The side a pane new to a restored layout asks for (-1: none); read
    // and reset by the first EVENT_PANE_SHOW.
    int initialAlignment = -1;

signals:
    void hostedGone(CDockPluginPane *pane);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_id = 0;
    CHostedWindow m_hosted;
};

class CFixedPluginPane : public CITVKTabPane {
public:
    // Records the window; the view puts it into its tab widget.
    explicit CFixedPluginPane(QWidget *window) { m_hosted.Take(window); }
    ~CFixedPluginPane() override { m_hosted.HandBack(); }
    const CHostedWindow &Hosted() const { return m_hosted; }
    void HandBack() { m_hosted.HandBack(); }
    void NotifyHostedWnd(int value) override;

private:
    CHostedWindow m_hosted;
};

} // namespace explorer

// The main view: the tab widget of the main-view tabs over the view colour
// RGB(52, 52, 52). Labels are the windows' titles, in natural order.
class CChildView : public QWidget {
    Q_OBJECT
public:
    explicit CChildView(QWidget *parent);
    ~CChildView() override;

    CTVKTabCtrl *Tabs() const { return m_tabs; }
    // Adds the window as a tab (activate: make a tab active; newWall: the
    // new one, hiding the previously active window when its title differs;
    // else the first). 0, or -1 without a window.
    int AddTab(QWidget *window, bool activate, bool newWall);
    // Removes the tab hosting the window; the window gets it back and a
    // close. -1 when no tab hosts it.
    int RemoveTab(QWidget *window);
    // The label follows the window's title; -1 when no tab hosts it.
    int RefreshLabel(QWidget *window);
    // Makes the first tab labelled `name` (case-insensitive) active.
    bool ActivateByLabel(const QString &name);
    explorer::CFixedPluginPane *PaneOf(const QWidget *window) const;
    // Hands every window back (the frame's destruction).
    void HandBackAll();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void OnCurrentChanged(int index);

    CTVKTabCtrl *m_tabs = nullptr;
    std::vector<explorer::CFixedPluginPane *> m_panes; // in adding order
    QPointer<QWidget> m_active;
};
