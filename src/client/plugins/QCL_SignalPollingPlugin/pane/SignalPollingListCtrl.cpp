// The pane's list of polling lists (see SignalPollingListCtrl.h).
#include "pane/SignalPollingListCtrl.h"

#include "PollingPlugin.h"

#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/ImageTool.h>

#include <QCoreApplication>
#include <QMouseEvent>

namespace pollplugin {

namespace {
// Turns the operator's actions on the list into something the pane can act on: selected rows
// become records, the start of a drag becomes a row number, a double click becomes a posted event.
// Neither the drag nor the edit is carried out here; the `beginDrag` callback and the parent
// widget do that.
QColor SkinColor(const wchar_t *key) { return ui::ColorRefToQColor(ui::GlobalManager::GetTextColorRef(key)); }
} // namespace

CSignalPollingListCtrl::CSignalPollingListCtrl(QWidget *parent)
    : CPaneResourceList(kPollingType, SkinColor(L"clr_bk_body"), SkinColor(L"clr_txt_noraml"), parent)
{
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
}

std::vector<std::shared_ptr<TVK_RESOURCE>> CSignalPollingListCtrl::SelectedRecords() const
{
    std::vector<std::shared_ptr<TVK_RESOURCE>> out;
    // The search starts after the row it is given, so -1 begins at row 0 and a negative result
    // ends it. A row without a record is skipped.
    for (int row = GetNextItem(-1, ui::LVNI_SELECTED); row >= 0; row = GetNextItem(row, ui::LVNI_SELECTED))
        if (auto r = GetItemResource(row))
            out.push_back(std::move(r));
    return out;
}

void CSignalPollingListCtrl::startDrag(Qt::DropActions)
{
    // With no current row the pane is told -1; with no callback set, nothing is dragged.
    if (beginDrag)
        beginDrag(currentIndex().isValid() ? currentIndex().row() : -1);
}

void CSignalPollingListCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    CPaneResourceList::mouseDoubleClickEvent(event);
    const auto selected = GetSelectedResource();
    // Posted, so the parent handles it from the event loop once this handler has returned. Qt
    // deletes the event.
    if (selected && parentWidget())
        QCoreApplication::postEvent(parentWidget(), new CPollingIdEvent(selected->oid));
}

} // namespace pollplugin
