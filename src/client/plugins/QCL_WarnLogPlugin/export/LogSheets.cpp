// The three sheet layouts and the export routine.
#include "LogSheets.h"

#include "../module/RowTexts.h"
#include "../module/WarnLogModule.h"

#include <QCL_LogBrowser/PagedFetch.h>
#include <QCL_LogBrowser/ResultMakers.h>
#include <QCL_LogBrowser/SpreadsheetExporter.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>

#include <algorithm>

namespace warnlog {

using logbrowser::ExportOutcome;

namespace {

// Column order is a contract with Values: column A takes the running number, and the values follow
// from B in the order listed here. The null heading key makes WriteSheet print "No.". This layout
// has one column more than Values fills; H receives the text from PageDetails.
const SheetLayout kUserLog{L"User Log",
                           L"IDS_EXPORT_LOGRECORD",
                           {{L'A', 5, nullptr},
                            {L'B', 20, L"IDS_STR_TIME_START"},
                            {L'C', 20, L"IDS_STR_TIME_END"},
                            {L'D', 20, L"IDS_STR_USER_NAME"},
                            {L'E', 30, L"IDS_STR_USER_IP"},
                            {L'F', 50, L"IDS_STR_ACTION_NAME"},
                            {L'G', 50, L"IDS_STR_DESC"},
                            {L'H', 60, L"IDS_STR_DETAILS"}},
                           L'H',
                           true,
                           L'H'};
// Six values from Values fill B to G, and no detail text follows them. Moving a column here means
// moving its value in the STU_WARN_INFO overload as well, since nothing ties the two together at
// compile time.
const SheetLayout kWarnings{L"Warn Log",
                            L"IDS_EXPORT_WARNRECORD",
                            {{L'A', 5, nullptr},
                             {L'B', 30, L"IDS_STR_TIME_OCCURRENCE"},
                             {L'C', 10, L"IDS_STR_DEVICE_TYPE"},
                             {L'D', 20, L"IDS_STR_DEVICE_NAME"},
                             {L'E', 10, L"IDS_STR_WARN_LEVEL"},
                             {L'F', 10, L"IDS_STR_WARN_CODE"},
                             {L'G', 50, L"IDS_STR_WARNDESC"}},
                            L'G',
                            true,
                            L'L'};
// Shares its save-dialog title key with the warnings layout, so changing that text changes both
// dialogs. Here the time comes after the device columns, unlike in the warnings sheet.
const SheetLayout kEvents{L"Event Log",
                          L"IDS_EXPORT_WARNRECORD",
                          {{L'A', 5, nullptr},
                           {L'B', 10, L"IDS_STR_DEVICE_TYPE"},
                           {L'C', 15, L"IDS_STR_DEVICE_NAME"},
                           {L'D', 20, L"IDS_STR_TIME_OCCURRENCE"},
                           {L'E', 5, L"IDS_STR_EVENT_ID"},
                           {L'F', 5, L"IDS_STR_SINGLE_SLOT_CHANNNEL"},
                           {L'G', 50, L"IDS_STR_EVENTDESC"},
                           {L'H', 50, L"IDS_STR_EXTRADATA"}},
                          L'H',
                          true,
                          L'H'};

// Builds an address such as "B12" from L'B' and 12. A column is a single wide character, so this
// reaches no further than column Z.
std::wstring Cell(wchar_t column, std::int64_t row) { return std::wstring(1, column) + std::to_wstring(row); }

// The values of one entry, in column order.
std::vector<std::wstring> Values(const USERLOG_INFO &e, const SheetQuery &q)
{
    // Six values, for columns B to G. The user is stored as an id and turned into a name through
    // the query's own user list.
    return {LocalTime(e.starttime), LocalTime(e.endtime), UserNameOf(q.users, e.user), e.where,
            ActionText(e.action),   StatusText(e.status)};
}
std::vector<std::wstring> Values(const STU_WARN_INFO &w, const SheetQuery &)
{
    return {LocalTime(w.time),          DeviceKindText(w.type),       w.device, std::to_wstring(w.warnlevel),
            std::to_wstring(w.code),    WarnText(w.type, w.code)};
}
std::vector<std::wstring> Values(const STU_EVENT_INFO &e, const SheetQuery &)
{
    return {DeviceKindText(e.type), e.device, LocalTime(e.time), std::to_wstring(e.id), std::to_wstring(e.slot),
            e.desc,                 e.data};
}

// The texts written after an entry's values: a user-log entry's detail.
std::vector<std::wstring> PageDetails(const QUERYUSERLOGRESULT &r, const SheetOptions &options)
{
    // Looks the details up for the whole page in one call, giving one text per entry so that
    // WriteRows can match them by position.
    return UserLogDetails(r.log, options.detailTimeoutMs);
}
// Overload resolution picks the plain function above for user-log pages and this template for the
// other results. The empty vector makes the index test in WriteRows fail, so no detail cell is
// written.
template <class Result> std::vector<std::wstring> PageDetails(const Result &, const SheetOptions &) { return {}; }

// These three overloads give WriteRows one name for lists that are called differently in each
// result type.
const auto &Entries(const QUERYUSERLOGRESULT &r) { return r.log; }
const auto &Entries(const QUERYWARNRESULT &r) { return r.warnings; }
const auto &Entries(const QUERYEVENTRESULT &r) { return r.events; }

// Writes the pages into the sheet; `row` ends as the last row written.
template <class Result, class Query, class Fetch>
ExportOutcome WriteRows(const Query &first, Fetch fetch, const SheetQuery &q, const SheetLayout &layout,
                        logbrowser::CSpreadsheetExporter &sheet, logbrowser::IExportUi &ui,
                        const SheetOptions &options, std::int64_t &row, std::uint64_t &failedWith)
{
    bool noticeShown = false;
    // Each page is written to the sheet as it arrives, so only one page of entries has to be
    // handled at a time. The fetcher supplies how many records came before the page and the total.
    return logbrowser::FetchInPages<Result>(
        first, options.pageSize, options.queryTimeoutMs, fetch,
        [&](const Result &result, std::uint64_t before, std::uint64_t total) -> long long {
            if (!noticeShown && total > options.noticeAbove)
                ui.Message(Text(L"IDS_EXPORT_LOAD_TIPS"), logbrowser::kMsgOk);
            // Set after the first page whether or not the notice appeared, so only the first
            // page's total decides and a total that grows later cannot interrupt the export.
            noticeShown = true;
            std::uint64_t written = before;
            const std::vector<std::wstring> details = PageDetails(result, options);
            std::size_t index = 0;
            for (const auto &entry : Entries(result)) {
                // The position counts null entries too, because the details were built with a slot
                // for them. With three entries, the second null, and row at 1, sheet rows 2 and 3
                // are written, numbered 1 and 2, using details 0 and 2.
                const std::size_t at = index++;
                if (!entry)
                    continue;
                ++row;
                // SetCell addresses are relative to the selected range, so this selection must
                // come before the cell writes: cell (1, 1) is then column A of this row.
                sheet.SelectRange(Cell(L'A', row), Cell(layout.rowLast, row));
                if (layout.wrapEachRow)
                    sheet.SetWrapText(1);
                // Row 1 holds the headings, so the first entry lands in row 2 and gets number 1.
                sheet.SetCell(1, 1, std::to_wstring(row - 1));
                std::int32_t column = 2;
                for (const std::wstring &value : Values(*entry, q))
                    sheet.SetCell(1, column++, value);
                if (at < details.size())
                    sheet.SetCell(1, column++, details[at]);
                ++written;
                // The larger of the two counts is passed as the total, so progress never exceeds
                // it. When the window answers false, -1 is returned in place of a record count.
                if (!ui.Progress(written, std::max(total, written)))
                    return -1;
            }
            // Returns the number of entries received, null ones included, rather than the rows
            // written, so paging advances by what the query delivered.
            return static_cast<long long>(Entries(result).size());
        },
        &failedWith);
}

} // namespace

std::vector<std::wstring> UserLogDetails(const std::list<std::unique_ptr<USERLOG_INFO>> &entries, unsigned timeoutMs)
{
    std::vector<std::wstring> keys, actions;
    for (const auto &e : entries) {
        // A null entry still adds an empty key and action, keeping keys, actions and texts aligned
        // by index.
        keys.push_back(e ? e->endtime : std::wstring());
        actions.push_back(e ? e->action : std::wstring());
    }
    std::vector<std::wstring> texts(keys.size());
    if (keys.empty())
        return texts;
    // The callback receives the index of the key it answers, which selects both the action used
    // for rendering and the slot to fill.
    GetErrorXmlStringsSTL(keys, timeoutMs, 12, [&](std::size_t i, std::uint64_t result, std::wstring &detail) {
        // Only the low 32 bits of the result decide: 0x100000000 counts as success, 0x100000005
        // does not. A failed lookup leaves its text empty and the others go on.
        if (i < texts.size() && (result & 0xFFFFFFFFu) == 0)
            texts[i] = logbrowser::RenderLogDetail(actions[i], detail);
        return true;
    });
    return texts;
}

// Flattens a multi-line detail into one line. "Head\r\n┗━a\r\n\r\n┃ b" becomes "a; b": the heading
// is dropped, the leading frame characters and spaces are stripped and the blank line is skipped.
std::wstring DetailSummary(const std::wstring &text)
{
    std::vector<std::wstring> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find(L"\r\n", at);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(at, end - at);
        const std::size_t first = line.find_first_not_of(L" ┗━┃");
        lines.push_back(first == std::wstring::npos ? std::wstring() : line.substr(first));
        // Steps over the two-character line break. On the last line this passes the end of the
        // text and stops the loop.
        at = end + 2;
    }
    std::wstring out;
    // The first line is dropped only when others follow it; a text of one line is kept, since it
    // is all there is.
    for (std::size_t i = lines.size() > 1 ? 1 : 0; i < lines.size(); ++i) {
        if (lines[i].empty())
            continue;
        if (!out.empty())
            out += L"; ";
        out += lines[i];
    }
    return out;
}

const SheetLayout &LayoutOf(LogKind kind)
{
    // A kind that is neither user log nor warnings falls to events. WriteSheet chooses its query
    // with the same fallback, so layout and rows stay matched.
    return kind == LogKind::UserLog ? kUserLog : kind == LogKind::Warnings ? kWarnings : kEvents;
}

namespace {

// Writes the sheet to `path` with the wait cursor and the progress window up;
// a page the master did not answer leaves its result in `failedWith`.
ExportOutcome WriteSheet(const SheetQuery &q, const SheetLayout &layout, const std::wstring &path,
                         logbrowser::IExportUi &ui, const SheetOptions &options, std::uint64_t &failedWith)
{
    // Ends the wait state on every return path. Being declared first it is destroyed last, after
    // the exporter and the name listing.
    struct Wait {
        explicit Wait(logbrowser::IExportUi &ui) : ui(ui) { ui.BeginWait(); }
        ~Wait() { ui.EndWait(); }
        logbrowser::IExportUi &ui;
    } wait(ui);
    logbrowser::CSpreadsheetExporter sheet(
        [&ui](const std::wstring &text, unsigned type) { return ui.Message(text, type); }, kModuleName);
    std::int32_t version = 0;
    // Failing here leaves failedWith at zero, which makes the caller show the general failure text
    // instead of the master's reason.
    if (!sheet.CreateWorkbook(path, version))
        return ExportOutcome::Failed;
    sheet.AddSheet(layout.sheetName);
    sheet.SelectRange(L"A1", Cell(layout.blockLast, 1));
    for (const SheetColumn &c : layout.columns) {
        // Selecting the single heading cell first makes both the width and cell (1, 1) apply to
        // this column.
        sheet.SelectRange(Cell(c.letter, 1), Cell(c.letter, 1));
        sheet.SetColumnWidth(c.width);
        sheet.SetCell(1, 1, c.headingKey ? Text(c.headingKey) : std::wstring(L"No."));
    }

    // The detail column names the records a change or a failure named, by
    // the thousand: each type is listed once instead of asking the master for
    // each id the store lacks (a deleted device), which costs a round trip a
    // row and writes a refused command into the very log being exported.
    LocalStoreListedScope listedNames;

    // Every match from the first, whatever page the window shows.
    std::int64_t row = 1;
    ExportOutcome fetched = ExportOutcome::Failed;
    // The user log has its own parameter type; warnings and events share one and differ in the
    // query function and result type.
    if (q.kind == LogKind::UserLog) {
        QUERY_USERLOG_PARAM first = q.userLog;
        first.beginrecord = 0;
        fetched = WriteRows<QUERYUSERLOGRESULT>(first, QueryUserlogSTL, q, layout, sheet, ui, options, row,
                                                failedWith);
    } else {
        QUERY_EVENT_PARAM first = q.records;
        first.beginrecord = 0;
        fetched = q.kind == LogKind::Warnings
                      ? WriteRows<QUERYWARNRESULT>(first, QueryWarnRec, q, layout, sheet, ui, options, row, failedWith)
                      : WriteRows<QUERYEVENTRESULT>(first, QueryEventRec, q, layout, sheet, ui, options, row,
                                                    failedWith);
    }
    // A cancelled or failed fetch leaves before the borders, Save and Close.
    if (fetched != ExportOutcome::Exported)
        return fetched;

    // With no matches row is still 1, so the wrapping and borders cover just the headings, and the
    // export still succeeds.
    sheet.SelectRange(L"A1", Cell(layout.blockLast, row));
    sheet.SetWrapText(1);
    using namespace logbrowser;
    for (std::int32_t edge : {kEdgeLeft, kEdgeTop, kInsideHorizontal, kInsideVertical, kEdgeRight, kEdgeBottom})
        sheet.SetBorder(edge, kThinContinuous, 0);
    sheet.Save();
    // Success is reported only if closing to the chosen path succeeds too.
    return sheet.Close(path) ? ExportOutcome::Exported : ExportOutcome::Failed;
}

} // namespace

ExportOutcome ExportLogSheet(const SheetQuery &q, logbrowser::IExportUi &ui, const SheetOptions &options)
{
    const SheetLayout &layout = LayoutOf(q.kind);
    std::uint64_t failedWith = 0;
    // A page the master could not answer (its store unreadable, the master
    // gone) is said with the master's reason.
    auto finish = [&ui, &failedWith](ExportOutcome outcome) {
        // A cancelled export matches none of these branches and ends without a message. failedWith
        // is captured by reference, so the value WriteSheet leaves there is the one read here.
        if (outcome == ExportOutcome::Exported)
            ui.Message(Text(L"IDS_EXPORTLOGRECORD_SUCCESS"), logbrowser::kMsgOkInformation);
        else if (outcome == ExportOutcome::Failed && failedWith != 0)
            ui.Message(ReadFailureText(Text(L"IDS_EXPORTLOGRECORD_UNREAD"), failedWith), logbrowser::kMsgOk);
        else if (outcome == ExportOutcome::Failed)
            ui.Message(Text(L"IDS_EXPORTLOGRECORD_FAILED"), logbrowser::kMsgOk);
        return outcome;
    };
    const std::wstring path = ui.AskSaveFile(Text(layout.saveTitleKey), Text(L"IDS_SAVE_FILTER"), {});
    // An empty path means no file was chosen; this returns before a workbook is created or a query
    // sent.
    if (path.empty())
        return finish(ExportOutcome::Cancelled);
    // The closing notice comes once the writing is over: the progress
    // window and the wait cursor are gone before it.
    return finish(WriteSheet(q, layout, path, ui, options, failedWith));
}

} // namespace warnlog
