// CLogPageDlg: what the user-operation log window and the warning and event
// window share: the time range, the selector beside it, query, reset, delete
// and export, the page buttons, the page labels and the typed page, the
// paging state and the window's request worker. Every query, deletion and
// export runs on the worker; the list, labels and paging change when the
// answer arrives (a failed answer leaves them and shows the generic result
// window). The deletion asks first, on the GUI thread.
//
// Derived windows create their selector and lists, insert the columns, and
// implement the reset, the query, the deletion and the export. UI thread only.
#pragma once

#include <algorithm>

#include "../export/LogSheets.h"

#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/SUIDialog.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class CSUIButton;
class CSUIComboBox;
class CSUIDateTiemCtrl;
class CSUIListCtrl;
class CSUIMaskedEdit;
class CSUIStatic;

namespace warnlog {

inline constexpr std::int32_t kPageSize = 15;

// The paging state: the first-record index of the shown page and the
// master's total for the condition.
class LogPaging {
public:
    std::int32_t First() const { return m_first; }
    std::uint32_t Total() const { return m_total; }
    int CurrentPage() const { return m_first / kPageSize; }
    int PageCount() const { return static_cast<int>((m_total + kPageSize - 1) / kPageSize); }
    // The count the window shows: an empty log is one empty page.
    int ShownPageCount() const { return std::max(1, PageCount()); }
    void Reset() { m_first = 0, m_total = 0; }
    // An answer: its first record and the master's total.
    void Apply(std::uint32_t beginRecord, std::uint32_t total);
    // Where previous, next, last and a typed page go; false: nowhere (the
    // button does nothing).
    std::int32_t PreviousIndex() const { return m_first > kPageSize ? m_first - kPageSize : 0; }
    bool NextIndex(std::int32_t &index) const;
    std::int32_t LastIndex() const { return PageCount() != 0 ? (PageCount() - 1) * kPageSize : 0; }
    bool TypedIndex(const std::wstring &typed, std::int32_t &index) const;

private:
    std::int32_t m_first = 0;
    std::uint32_t m_total = 0;
};

// The ids of a window's shared controls and the keys of their texts.
struct PageDlgSpec {
    int rangeLabel, startPicker, dash, endPicker, selectorLabel, selector, query, reset, remove, check, exportButton,
        currentPage, pageCount, entryCount, refresh, first, previous, next, last, pageEdit;
    const wchar_t *titleKey, *rangeLabelKey, *selectorLabelKey, *queryKey, *resetKey, *deleteKey, *checkKey,
        *exportKey, *currentFormatKey, *pageCountFormatKey, *entryCountFormatKey;
    bool selectorShown;
};

class CLogPageDlg : public CSUIDialog {
    Q_OBJECT
public:
    ~CLogPageDlg() override;

    // The deletion's question (text, caption) -> kAnswerOk or kAnswerCancel;
    // the skinned message box unless a test replaced it.
    using Ask = std::function<int(const std::wstring &text, const std::wstring &caption)>;
    static void ReplaceDeleteQuestion(Ask ask);
    // The export's dialogs; the client's (CQtExportUi) unless a test replaced them.
    using ExportUiFactory = std::function<std::unique_ptr<logbrowser::IExportUi>(QWidget *owner)>;
    static void ReplaceExportUi(ExportUiFactory factory);
    // Every query, deletion and export of every window asks in pages of this
    // size (tests page small exports).
    static void SetExportOptionsForTest(const SheetOptions &options);

    // The control of that id, or null.
    QWidget *Control(int id) const;
    template <class T> T *Control(int id) const { return qobject_cast<T *>(Control(id)); }
    const LogPaging &Paging() const { return m_paging; }
    // The last condition sent (what the tests compare).
    std::int32_t LastBeginRecord() const { return m_lastBegin; }
    // Requests queued or running on the window's worker.
    bool Busy() const { return m_worker.Busy(); }
    // The texts of the page labels and the page edit.
    std::wstring PageLabelText(int id) const;

signals:
    // A query's or deletion's answer was applied (or its failure shown).
    void answered(quint64 code);
    void exportDone(int outcome);

protected:
    CLogPageDlg(const PageDlgSpec &spec, const std::wstring &workerName, QWidget *parent);

    bool OnInitDialog() override;
    void resizeEvent(QResizeEvent *event) override;

    virtual void InsertColumns() = 0;
    virtual void ResetWindow() = 0;
    // Asks for the page whose first record is `begin`.
    virtual void Query(std::int32_t begin) = 0;
    virtual void DeleteSelected() = 0;
    virtual void Export() = 0;
    // Places the window's lists in the area between the two rows of controls.
    virtual void LayoutLists(const QRect &area) = 0;

    // ---- For the derived windows ----
    CSUIComboBox *Selector() const { return m_selector; }
    CSUIButton *DeleteButton() const { return m_delete; }
    CSUIListCtrl *NewList(int id);
    void InsertColumn(CSUIListCtrl *list, int column, const std::wstring &heading, int format, int width);
    void SetRange(int days);
    void RangeUtc(std::wstring &start, std::wstring &end) const;
    void UpdateLabels();
    LogPaging &PagingState() { return m_paging; }
    void NoteBegin(std::int32_t begin) { m_lastBegin = begin; }
    // work on the worker; apply with its result on the GUI thread.
    template <class R> void Run(std::function<R()> work, std::function<void(R)> apply)
    {
        m_worker.Post<R>(std::move(work), std::move(apply));
    }
    // The generic result window for a failed answer.
    void ShowFailure(std::uint64_t code);
    // A query that failed: its result window; a view that holds no row yet
    // (just opened, or switched to another log) leaves its page labels
    // blank, since a store that could not be read is not an empty one.
    void QueryFailed(std::uint64_t code, const CSUIListCtrl *shown);
    // The start times of the first and the last selected rows (upper, lower
    // bound); false with no selection.
    static bool SelectedRange(const CSUIListCtrl *list, int timeColumn, std::wstring &lower, std::wstring &upper);
    // Asks with "IDS_STR_DEL_LOG_TIP" (lower, upper); true for OK.
    bool AskDeletion(const wchar_t *tipKey, const std::wstring &lower, const std::wstring &upper);
    void RunExport(SheetQuery query);
    // A deletion's answer: a failure is shown (list and paging stay), a
    // success asks for the current page again.
    void DeletionAnswered(std::uint64_t code);
    // Adds a row numbered `number` with the cells of columns 1, 2, ...
    static void AddRow(CSUIListCtrl *list, std::uint64_t number, std::initializer_list<std::wstring> cells);
    void Answered(std::uint64_t code) { emit answered(code); }

private:
    void CreateControls();
    void Layout();
    void OnCommand(int id);

    PageDlgSpec m_spec;
    pluginkit::RequestWorker m_worker;
    LogPaging m_paging;
    std::int32_t m_lastBegin = -1;
    std::map<int, QWidget *> m_controls;
    CSUIDateTiemCtrl *m_start = nullptr, *m_end = nullptr;
    CSUIComboBox *m_selector = nullptr;
    CSUIButton *m_delete = nullptr;
    CSUIMaskedEdit *m_pageEdit = nullptr;
    std::wstring m_currentFormat, m_pageCountFormat, m_entryCountFormat;
    std::wstring m_pageCountFormatOne, m_entryCountFormatOne; // for 1; empty: the plural
};

} // namespace warnlog
