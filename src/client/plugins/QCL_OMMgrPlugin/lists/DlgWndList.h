// CDlgWndList: the window tab of the run-information window: one row per
// window of the current wall (handle, signal, type text, the opener's name,
// address and client), mode-preview windows never listed. Rebuilt from the
// window cache, and kept by the pushed opens (a row appended, user columns
// empty until the next rebuild), replacements and closes (the first row of
// the handle). Every row carries its handle as item data. GUI thread only.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CSUIListCtrl;
class TVK_WINDOW;

namespace ommgr {

inline constexpr int kWndListId = 6000;

// Column 1: the signal's name (the store's RT_SIGNAL of the road's first
// hop), else the caption, else the command, else "NoSignal".
std::wstring WindowDisplayText(const TVK_WINDOW &window);

class CDlgWndList : public QWidget {
    Q_OBJECT
public:
    explicit CDlgWndList(std::function<std::wstring(const wchar_t *key, const wchar_t *fallback)> texts,
                         QWidget *parent = nullptr);

    CSUIListCtrl *List() const { return m_list; }
    void Fill(const std::vector<std::shared_ptr<TVK_WINDOW>> &windows);
    void AddRows(const std::vector<std::shared_ptr<TVK_WINDOW>> &opened);
    void UpdateRows(const std::vector<std::shared_ptr<TVK_WINDOW>> &replacing);
    void DeleteRows(const std::vector<std::uint32_t> &closed);
    // The handles of the selected rows, unique and ascending.
    std::set<std::uint32_t> SelectedHandles() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int RowOfHandle(std::uint32_t handle) const;
    int AppendRow(const TVK_WINDOW &window);
    // Widens the text columns for rows [firstRow, firstRow + rows) (rows < 0: to the end).
    void FitTextColumns(int firstRow = 0, int rows = -1);
    // FitTextColumns from `fromRow` on, at the next turn of the event loop.
    void QueueFit(int fromRow);

    CSUIListCtrl *m_list = nullptr;
    int m_fitFrom = -1;
    bool m_fitQueued = false;
};

} // namespace ommgr
