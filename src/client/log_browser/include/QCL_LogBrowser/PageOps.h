// The operations behind the log pages' bridge functions, without a window
// (the client program's log browser and the browser dialog library share them):
// the user-log query and deletion, the user list, a page's own request
// (getMes) with the three page-side export codes, and the detail fetch of
// one logged operation. Each blocks on the master: call them off the UI
// thread (the bridge's functions run on pool threads).
#pragma once

#include <QCL_LogBrowser/Exports.h>
#include <QCL_LogBrowser/ResultMakers.h>

#include <QCL_PlexaProtocolHelper/RequestRecords.h>

#include <platform/export.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace logbrowser::pageops {

// The status of an answer the browser gives without asking the master: a
// code it refuses (log-in, log-out), a code or page text that does not read.
inline constexpr std::uint64_t kRefusedByBrowser = (std::uint64_t(0x50001) << 32) | 0x1010;
inline constexpr int kDefaultTimeoutMs = 3000;
inline constexpr int kMaxTimeoutMs = 600000;

// <response version="1"><status>N</status><record> with one empty typed
// list (type RT_NOTSUPPORTED, detail false).
PLEXA_API std::wstring ResponseDocument(std::uint64_t status);

PLEXA_API std::wstring LoadLogXml(const std::wstring &pageXml);
PLEXA_API std::wstring DeleteLogXml(const std::wstring &pageXml);
PLEXA_API std::wstring LoadUserRes();

// A 32-bit hexadecimal code with an optional "0x"/"0X" prefix; false for
// anything else (empty, signs, blanks, other characters, more than 32 bits).
PLEXA_API bool ParseCommandCode(const std::wstring &text, std::uint32_t &code);
// Decimal milliseconds; empty, 0 or unreadable: 3000; above 600000: 600000.
PLEXA_API int ParseTimeout(const std::wstring &text);

// The page's own request: "0x5007", "0x5008" and "0x5009" exactly are the
// warning, event and user-log exports (nothing is sent); log-in and log-out
// codes are refused; any other code is sent with the XML as its body. A
// failed request answers ResponseDocument of its result.
PLEXA_API std::wstring GetMes(const std::wstring &timeout, const std::wstring &code, const std::wstring &xml,
                    logbrowser::IExportUi &ui, const logbrowser::ExportOptions &options = {});

// The detail of one logged operation, fetched for the window that shows it.
struct LogDetail {
    logbrowser::ResultKind kind = logbrowser::ResultKind::Device;
    std::uint64_t fetchResult = 0;
    std::uint64_t pageStatus = 0; // the page's status text as a number
    std::wstring detailXml;
    std::shared_ptr<std::list<OPERATION_ERROR_INFO>> devices;
    std::shared_ptr<std::list<RESOURCE_ERROR_INFO>> resources;
    std::shared_ptr<std::list<WND_ERROR_INFO>> windows;
    std::shared_ptr<std::list<MODE_ERROR_INFO>> modes;
};
PLEXA_API LogDetail FetchLogDetail(const std::wstring &command, const std::wstring &recordId, const std::wstring &status,
                         int timeoutMs);
// The result window for it (UI thread): the kind's window when the fetch
// succeeded, else the plain failure window for a failed page status.
// Returns what the window shows, so the caller keeps it alive.
// The generic failure window is modal in the browser dialog, modeless in the
// client's own log view: the caller says which.
PLEXA_API std::shared_ptr<void> ShowLogDetail(const LogDetail &detail, bool genericModal = false);
// The detail texts of logged operations, as the user log window's Details
// column has them (logbrowser::RenderLogDetail: what a change named, why a
// refusal failed), one per (command, record id "endtime") pair in that order;
// a detail the master did not give is an empty text. Blocks: not on the UI
// thread.
PLEXA_API std::vector<std::wstring> LogDetailTexts(const std::vector<std::pair<std::wstring, std::wstring>> &rows,
                                                   unsigned timeoutMs = kDefaultTimeoutMs);
// A log entry's status text as a number: leading white space skipped, digits
// up to the first other character, nothing readable 0.
PLEXA_API std::uint64_t ReadStatusText(const std::wstring &text);

} // namespace logbrowser::pageops
