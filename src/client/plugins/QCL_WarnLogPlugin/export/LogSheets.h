// The log windows' exports: every entry matching a window's condition into a
// workbook the operator names, in one of three sheet layouts (user log,
// warnings, events) written through the log browser's spreadsheet writer.
// The entries are fetched a page at a time with the progress count and
// Cancel; the workbook appears under the chosen name only when complete.
//
// ExportLogSheet runs on a window's request worker (the fetches block); the
// dialogs come through IExportUi, which runs them on the UI thread.
#pragma once

#include <QCL_LogBrowser/Exports.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaProtocolHelper/RequestRecords.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace warnlog {

enum class LogKind { UserLog, Warnings, Events };

// One column of a sheet: letter, width (set on its heading cell) and the
// heading's text key (null: the literal "No.").
struct SheetColumn {
    wchar_t letter;
    std::int32_t width;
    const wchar_t *headingKey;
};
struct SheetLayout {
    const wchar_t *sheetName;
    const wchar_t *saveTitleKey;
    std::vector<SheetColumn> columns;
    wchar_t rowLast;     // each data row selects A r : rowLast r
    bool wrapEachRow;    // text wrapping on each data row's range
    wchar_t blockLast;   // the bordered block: A1 : blockLast last
};
const SheetLayout &LayoutOf(LogKind kind);

struct SheetQuery {
    LogKind kind = LogKind::UserLog;
    QUERY_USERLOG_PARAM userLog;        // kind UserLog
    QUERY_EVENT_PARAM records;          // kinds Warnings and Events
    std::list<std::shared_ptr<TVK_RESOURCE>> users; // the cached users, for the names
};

struct SheetOptions {
    unsigned pageSize = 1000;
    unsigned queryTimeoutMs = 3000;
    unsigned detailTimeoutMs = 3000; // each user-log entry's detail
    // More entries than this (the master's total of the first page) show the
    // long-export notice once before writing.
    std::uint64_t noticeAbove = 1500;
};

// The detail texts of user-log entries (what a change changed, why a
// request failed: logbrowser::RenderLogDetail), asked of the master by the
// entries' end times with several requests waiting at once; an entry whose
// detail could not be read gets an empty text. Blocks: not on the UI thread.
std::vector<std::wstring> UserLogDetails(const std::list<std::unique_ptr<USERLOG_INFO>> &entries,
                                         unsigned timeoutMs);
// A detail text on one line, for a list cell: its lines below the title
// (the whole text when it has one line), tree marks left out, joined with
// "; ".
std::wstring DetailSummary(const std::wstring &text);

// The whole export: save dialog, workbook, pages, finishing and the closing
// message (success, failure; nothing after a cancel). Every match from the
// first, numbered from 1, whatever page the window shows.
logbrowser::ExportOutcome ExportLogSheet(const SheetQuery &query, logbrowser::IExportUi &ui,
                                         const SheetOptions &options = {});

} // namespace warnlog
