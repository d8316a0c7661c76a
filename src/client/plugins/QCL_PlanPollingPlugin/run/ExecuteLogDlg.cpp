// The run's failures (see ExecuteLogDlg.h).
#include "run/ExecuteLogDlg.h"
#include "common/PlanPlugin.h"

#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>

namespace planplugin {

// Fills the list once from its own copy of the failures; later failures of the run don't appear in
// an open window.
CExecuteLogDlg::CExecuteLogDlg(std::vector<PLAN_STEP_ERROR> errors, QWidget *parent)
    : CSUIDialog(parent), m_errors(std::move(errors))
{
    setWindowTitle(QString::fromStdWString(Text(L"IDD_DIALOG_PLAN_LOG")));
    resize(380, 360);
    m_list = new CSUIListCtrl(Client());
    m_list->setGeometry(8, 8, 364, 310);
    const struct {
        const wchar_t *key;
        int width;
    } columns[] = {{L"IDS_STR_INDEX", 45}, {L"IDS_STR_OPERATION", 90}, {L"IDS_STR_PLANNAME", 90}, {L"IDS_STR_STATUS", 110}};
    // The columns are inserted in table order, and the numbers 1 to 3 used for the cells below
    // depend on it.
    int col = 0;
    for (const auto &c : columns)
        m_list->InsertColumn(col++, Text(c.key).c_str(), ui::LVCFMT_LEFT, c.width);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (const PLAN_STEP_ERROR &e : m_errors) {
        // The reason under the result when the master's details gave one:
        // the result itself may only say that its details say why.
        const std::uint64_t shown = e.reason != 0 ? e.reason : e.result;
        // The 64-bit status is passed in halves, low one first: 0x0000000500000002 goes in as 2
        // and 5. Words are added only to a reason, never to a bare result.
        std::wstring status;
        TVKStatus2Str(status, static_cast<std::uint32_t>(shown), static_cast<std::uint32_t>(shown >> 32));
        if (e.reason != 0 && !e.reasonWords.empty())
            status += L": " + e.reasonWords;
        // The count before the insertion is the new row's index, so rows keep the order of the
        // failures and row 0 is shown as 1.
        const int row = m_list->GetItemCount();
        m_list->InsertItem(row, std::to_wstring(row + 1).c_str());
        m_list->SetItemText(row, 1, e.operation.c_str());
        m_list->SetItemText(row, 2, e.targetName.c_str());
        m_list->SetItemText(row, 3, status.c_str());
    }
}

} // namespace planplugin
