// The wall-mode preview window: one mode drawn on its walls, one tab per
// wall (its own wall, then its sub-modes' walls). Kind 2 runs a live preview
// of the mode on a wall that supports it, lets a signal be dropped onto a
// previewed window (the window's signal is replaced), and puts the mode on
// the wall ("上墙显示") or cancels it ("取消模式预览"); kind 1 draws only.
//
// The preview's start, cancel, apply and replace run on the window's request
// worker behind the progress box; answers are queued calls. The list of
// previewed windows lives on the GUI thread only: it is filled from the
// tab's mode windows when a preview starts (id 0) and the windows the master
// opens for the preview give them their ids, matched by rectangle; a drop on
// a window still without an id does nothing. A wall record with unit width
// or height 0 draws its cells and no window. GUI thread only.
#pragma once

#include "preview/PreviewDrawing.h"

#include <QCL_SoftwareUI/SUIDialog.h>

#include <QRect>

#include <map>
#include <memory>
#include <vector>

#include <QColor>

class QMimeData;
class QPushButton;
class QTabBar;

namespace pluginkit {
class RequestWorker;
}

namespace modeplugin {

// The body colour of a window of the type, as the wall view draws it by
// default (network windows magenta, processor windows orange ...).
QColor ModeWindowBodyColour(int windowType);

class CWallModeDlg : public CSUIDialog {
    Q_OBJECT
public:
    enum Kind : int { kLayoutOnly = 1, kLivePreview = 2 };
    static constexpr unsigned kStartTimeoutMs = 3000;

    struct PreviewWindow {
        TVK_RECT rect;
        std::uint32_t layer = 0;
        std::wstring name;
        std::wstring signalName;
        std::int32_t id = 0; // 0 until the master's open arrives
    };

    CWallModeDlg(std::shared_ptr<TVK_RESOURCE> mode, std::wstring modeId, int kind, QWidget *parent);
    ~CWallModeDlg() override;

    int TabCount() const;
    QTabBar *Tabs() const { return m_tabs; }
    QPushButton *ApplyButton() const { return m_apply; }
    QPushButton *CancelButton() const { return m_cancel; }
    bool PreviewRunning() const;
    const std::vector<PreviewWindow> &PreviewWindows() const { return m_previewWindows; }
    // The drawing area (client coordinates) and the wall drawn in it.
    QRect DrawingArea() const;
    WallDrawing Drawing() const;
    // Whether a job of the worker is running (tests).
    bool Busy() const;

    void SelectWall(int tab);
    // A window the master opened or replaced for the preview (GUI thread).
    void OnModeWndOpenReplace(const TVK_WINDOW &window);
    // A signal dropped at a point of the window (client coordinates).
    bool DropSignal(const QMimeData *data, QPoint point);
    void ApplyPreview();
    void CancelPreviewAndClose();

    // The cubes the user may operate (tests and screenshots set them).
    void SetAllowedCubes(std::list<unsigned long> cubes) { m_allowed = std::move(cubes); update(); }
    // What the drawing says over the wall when the user's wall right could
    // not be read (empty when it was).
    QString UnreadRightsText() const;
    // Whether the progress box is shown while jobs run (tests turn it off).
    void SetShowProgress(bool on) { m_showProgress = on; }

protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void BuildTabs();
    void AddTab(const std::wstring &wallId, const std::list<MODE_WINDOW> &windows);
    void OnTabChanged(int index);
    // Runs a preview request on the worker behind the progress box; `then`
    // gets the result code on the GUI thread.
    void RunJob(std::function<std::uint64_t(std::wstring &end)> job, std::function<void(std::uint64_t, const std::wstring &)> then);
    void StartPreview();
    void CancelOnWall(const std::wstring &wallId, bool apply, std::function<void()> then = {});
    void FillPreviewWindows();
    std::wstring CurrentWallId() const;
    const BASE_WALL_RESOURCE *CurrentWall() const;
    int PreviewWindowAt(QPoint point) const;

    std::shared_ptr<TVK_RESOURCE> m_given;
    std::wstring m_modeId;
    int m_kind = kLivePreview;
    std::shared_ptr<MODE_RESOURCE> m_drawn;
    QTabBar *m_tabs = nullptr;
    QPushButton *m_apply = nullptr, *m_cancel = nullptr;
    int m_current = 0, m_previous = 0;
    std::vector<std::vector<std::shared_ptr<MODE_WINDOW>>> m_windowLists;
    std::vector<std::wstring> m_wallIds;
    DeviceMap m_cache;
    std::map<std::wstring, int> m_previewState;
    std::vector<PreviewWindow> m_previewWindows;
    std::list<unsigned long> m_allowed;
    std::uint64_t m_allowedUnread = 0; // not 0: his wall right could not be read (its status)
    std::uint32_t m_signalFormat = 0;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    bool m_showProgress = true;
    bool m_zeroUnitLogged = false;
    bool m_initDone = false;
};

} // namespace modeplugin
