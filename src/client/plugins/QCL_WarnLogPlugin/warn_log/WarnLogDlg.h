// CWarnLogDlg: the warning and event log window. Works like the user-log
// window for device warnings (log type 0) or events (type 1, chosen on a
// selector that is made hidden, so operators work with warnings), each kind
// with its own list; deletion has no user filter. Made fresh for every click
// of its tile and run modally. UI thread only.
#pragma once

#include "../user_log/LogPageDlg.h"

namespace warnlog {

class CWarnLogDlg : public CLogPageDlg {
    Q_OBJECT
public:
    enum ControlId {
        kRangeLabel = 10201, kStart = 10202, kDash = 10203, kEnd = 10204, kTypeLabel = 10205, kType = 10206,
        kQuery = 10207, kReset = 10208, kDelete = 10209, kWarnList = 10210, kEventList = 10223, kCheck = 10211,
        kExport = 10213, kCurrentPage = 10214, kPageCount = 10215, kEntryCount = 10216, kRefresh = 10222,
        kFirst = 10221, kPrevious = 10217, kNext = 10218, kLast = 10219, kPageEdit = 10220,
    };
    enum LogType { kWarnings = 0, kEvents = 1 };
    explicit CWarnLogDlg(QWidget *parent = nullptr);
    ~CWarnLogDlg() override;

    int Type() const { return m_type; }
    CSUIListCtrl *WarnList() const { return m_warnList; }
    CSUIListCtrl *EventList() const { return m_eventList; }
    const QUERY_EVENT_PARAM &LastQuery() const { return m_lastQuery; }
    const QUERY_EVENT_PARAM &LastDeletion() const { return m_lastDeletion; }

protected:
    void InsertColumns() override;
    void ResetWindow() override { Reset(kWarnings, true); }
    void Query(std::int32_t begin) override;
    void DeleteSelected() override;
    void Export() override;
    void LayoutLists(const QRect &area) override;

private:
    void Reset(int type, bool showWarnings);
    void OnTypeChanged(int index);
    void ShowList(int type);
    CSUIListCtrl *CurrentList() const { return m_type == kEvents ? m_eventList : m_warnList; }

    int m_type = kWarnings;
    bool m_resetting = false;
    CSUIListCtrl *m_warnList = nullptr, *m_eventList = nullptr;
    QUERY_EVENT_PARAM m_lastQuery, m_lastDeletion;
};

} // namespace warnlog
