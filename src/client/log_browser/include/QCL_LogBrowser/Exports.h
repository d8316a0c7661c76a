// The log page's record exports: user logs into a workbook, events and
// warnings into UTF-16LE text files with fixed columns. Each takes the
// page's query text, fetches the records in pages from the master (so a
// large log is never one huge answer), writes them to a file the operator
// chooses, tells the outcome and answers the page with
// <result version="1"><status>0|1</status></result>: 0 when exported or when
// the operator cancelled, 1 when the export failed (a failed query included:
// then no file is written).
//
// The dialogs come through IExportUi, so the exports run on a worker thread
// (the fetches block) with the client's dialogs marshalled to the UI thread
// (QtExportUi.h), or with no window at all.
#pragma once

#include <platform/export.h>

#include <cstdint>
#include <string>

namespace logbrowser {

class IExportUi {
public:
    virtual ~IExportUi() = default;
    // The chosen file, or an empty text when the operator cancelled.
    virtual std::wstring AskSaveFile(const std::wstring &title, const std::wstring &filter,
                                     const std::wstring &defaultExtension) = 0;
    // A message box; the answer as kAnswerOk / kAnswerCancel.
    virtual int Message(const std::wstring &text, unsigned type) = 0;
    // done of total records so far; false when the operator cancelled.
    virtual bool Progress(std::uint64_t done, std::uint64_t total) = 0;
    // Around the whole writing of a file (the wait cursor).
    virtual void BeginWait() {}
    virtual void EndWait() {}
};

struct ExportOptions {
    unsigned pageSize = 1000;       // records per query
    unsigned queryTimeoutMs = 3000; // per query (the library raises user-log queries)
    unsigned detailTimeoutMs = 5000;
    bool details = true;            // the user-log detail column (one fetch per record)
    unsigned detailsInFlight = 12;  // detail requests waiting at once; 1 or 0: one after another
    std::wstring module;            // language module; empty: the program's
};

enum class ExportOutcome { Exported, Cancelled, Failed };

// The answer document for status 0 or 1.
PLEXA_API std::wstring ExportAnswer(int status);

PLEXA_API std::wstring ExportUserLogs(const std::wstring &pageXml, IExportUi &ui, const ExportOptions &options = {},
                                      ExportOutcome *outcome = nullptr);
PLEXA_API std::wstring ExportEvents(const std::wstring &pageXml, IExportUi &ui, const ExportOptions &options = {},
                                    ExportOutcome *outcome = nullptr);
PLEXA_API std::wstring ExportWarnings(const std::wstring &pageXml, IExportUi &ui, const ExportOptions &options = {},
                                      ExportOutcome *outcome = nullptr);

// A UTC time text as local "YYYY-MM-DD HH:MM:SS" (fractions dropped); a text
// that does not read as a time is given back unchanged.
PLEXA_API std::wstring LocalTimeText(const std::wstring &utc);

} // namespace logbrowser
