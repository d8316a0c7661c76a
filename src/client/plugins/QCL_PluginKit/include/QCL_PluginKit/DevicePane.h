// CDevicePane: what the docked panes of one resource type share: the list
// filling the pane (inside a margin), the body colour behind it, the
// notifier of the pane's resource manager drained on 0xC00 into the list,
// the context menu of the list (built by the pane; the menu key shows
// nothing), Enter and Esc that close nothing, and the deletion of the
// selected rows of the pane's type on the pane's request worker. While the
// list has no row, a sentence over it says that no device of the pane's kind
// is configured (an empty pane would read as a pane that failed to open).
//
// A pane derives, makes its list, and calls InitList once from its
// constructor. GUI thread only; the requests run on the pane's worker and
// their answers come back as queued calls.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>

class CSUIMenu;
class QLabel;
struct RESOURCE_ERROR_INFO;

namespace pluginkit {

class CResourceListBase;
class CVPluginResourceMgr;
class RequestWorker;

class CDevicePane : public QWidget {
    Q_OBJECT
public:
    CDevicePane(int resourceType, CVPluginResourceMgr &manager, const std::wstring &workerName,
                QWidget *parent = nullptr);
    ~CDevicePane() override;

    RequestWorker *Worker() const { return m_worker.get(); }
    // The sentence shown over the empty list (the list's read failure, when
    // it failed), and whether it shows now.
    QString EmptyText() const;
    bool ShowsEmptyText() const;
    bool Busy() const;

    // The menu for a point of the list's viewport (nullopt: the menu key).
    virtual std::unique_ptr<CSUIMenu> BuildContextMenu(std::optional<QPoint> viewportPoint) = 0;
    virtual void OnCommand(unsigned command) = 0;
    void ShowContextMenu(std::optional<QPoint> viewportPoint);

    // Applies the queued store changes to the list (0xC00); additions of a
    // listed resource update its row. Then, when an addition or a change was
    // among them, RowsAddedOrChanged.
    virtual void OnResourceChanged();

    // Deletes the selected rows of the pane's type with 0x2008 on the
    // worker: the question first unless `askFirst` is false; asked even
    // without a selection; a refusal shows the per-resource result window.
    // The rows go when the master's push of the deletion arrives.
    void DeleteSelected(bool askFirst);

    // ---- Replaceable windows (tests) -------------------------------------------------------------
    std::function<bool(QWidget *owner)> askDelete; // true: Yes
    std::function<void(std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &)> showResourceFailure;

signals:
    // A request of the worker was answered (tests wait for it).
    void RequestDone();

protected:
    // After a drain that added or changed rows (the matrix pane asks their
    // online states again).
    virtual void RowsAddedOrChanged() {}
    // Sets the list up (id, header, pictures, manager, rows, menu) and
    // registers the notifier; the list fills the pane inside `margin`.
    void InitList(CResourceListBase *list, int listId, int margin, const std::wstring &tipText);
    // The sentence for an empty list ("No matrix is configured."); call it
    // after InitList. It follows the list's rows from then on. `unread` is
    // the sentence shown instead when the list could not be read from the
    // master, its "%s" replaced by the reason.
    void SetEmptyText(const std::wstring &text, const std::wstring &unread = {});
    // Stops the worker and unregisters the notifier (the destructor does it
    // too; a derived pane with windows of its own calls it first).
    void Shutdown();

    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_type = 0;
    CVPluginResourceMgr &m_manager;
    std::unique_ptr<RequestWorker> m_worker;
    void UpdateEmptyText();

    CResourceListBase *m_list = nullptr;
    QLabel *m_emptyText = nullptr;
    QString m_noneText, m_unreadText;
    int m_margin = 0;
    bool m_shutdown = false;
};

} // namespace pluginkit
