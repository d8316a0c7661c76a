// CUserLogDlg: the user-operation log window. Fifteen entries a page for the
// time range and the user chosen, each with its detail (what a change
// changed, why a request failed) in a column of its own, its tooltip and a
// window a double click opens (the administrator may choose any user or
// all; another operator sees his own entry, fixed, and cannot delete), the
// selected rows' time range deleted after a question, every match exported
// to a workbook. Made fresh for every click of its tile and run modally.
// UI thread only.
#pragma once

#include "LogPageDlg.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

class QDialog;
class QPlainTextEdit;

namespace warnlog {

class CUserLogDlg : public CLogPageDlg {
    Q_OBJECT
public:
    enum ControlId {
        kRangeLabel = 10100, kStart = 10101, kDash = 10102, kEnd = 10103, kUserLabel = 10104, kUser = 10105,
        kQuery = 10003, kReset = 10106, kDelete = 10107, kList = 10108, kCheck = 10109, kExport = 10111,
        kCurrentPage = 10112, kPageCount = 10113, kEntryCount = 10114, kRefresh = 10115, kFirst = 10116,
        kPrevious = 10117, kNext = 10118, kLast = 10119, kPageEdit = 10120,
    };
    explicit CUserLogDlg(QWidget *parent = nullptr);
    ~CUserLogDlg() override;

    CSUIListCtrl *List() const { return m_list; }
    // The whole detail text of a shown row (what it changed, why it failed),
    // as its tooltip and its detail window show it; empty for none.
    std::wstring RowDetail(int row) const;
    // Opens the detail window of a shown row (a double click does); the
    // window, or null before one was opened.
    void ShowDetail(int row);
    QDialog *DetailWindow() const { return m_detailWindow; }
    // The condition of the last query sent.
    const QUERY_USERLOG_PARAM &LastQuery() const { return m_lastQuery; }
    // The condition of the last deletion sent.
    const QUERY_USERLOG_PARAM &LastDeletion() const { return m_lastDeletion; }

protected:
    void InsertColumns() override;
    void ResetWindow() override;
    void Query(std::int32_t begin) override;
    void DeleteSelected() override;
    void Export() override;
    void LayoutLists(const QRect &area) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::wstring SelectedUser() const;
    void ShowRows(const QUERYUSERLOGRESULT &result, std::vector<std::wstring> details);
    void FitTextColumns();

    CSUIListCtrl *m_list = nullptr;
    std::vector<std::wstring> m_details; // per shown row
    QDialog *m_detailWindow = nullptr;
    QPlainTextEdit *m_detailText = nullptr;
    std::list<std::shared_ptr<TVK_RESOURCE>> m_users;
    QUERY_USERLOG_PARAM m_lastQuery, m_lastDeletion;
};

} // namespace warnlog
