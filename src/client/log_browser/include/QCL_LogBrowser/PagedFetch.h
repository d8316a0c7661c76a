// The paged fetch under every log export: the records that match a query are
// asked for a page at a time (so a large log is never one huge answer held in
// memory), from the query's first record on, until the master's total is
// reached or a page comes back empty (so a total that stays ahead of the
// records never loops). Runs on the caller's thread, which may block: call it
// off the UI thread.
#pragma once

#include <QCL_LogBrowser/Exports.h>

#include <cstdint>
#include <string>

namespace logbrowser {

// A query result that ends an export: a status other than 0 and 1 in the
// low half (1 is the master's "nothing more" for an empty range).
inline bool QueryFailed(std::uint64_t code)
{
    return (code & 0xFFFFFFFFu) != 0 && (code & 0xFFFFFFFFu) != 1;
}

// fetch(query, Result *, timeoutMs, std::wstring *end) -> result code: one of
// the request API's log queries. page(const Result &, before, total) handles
// one answer: `before` records were handed over before it, `total` is the
// master's count from the first record asked; it returns how many records the
// answer held, or a negative number to stop (the operator cancelled).
// Exported when every page was handled and together they held at least the
// records the first answer counted, Cancelled when page stopped, Failed when
// a query failed or the records ran out short of that count (rows removed
// while the export read them: a partial file is not an export). A failed
// query's result is put into *failedWith (when given), so that the export
// can say why.
template <class Result, class Query, class Fetch, class Page>
ExportOutcome FetchInPages(Query query, unsigned pageSize, unsigned timeoutMs, Fetch fetch, Page page,
                           std::uint64_t *failedWith = nullptr)
{
    query.maxcount = static_cast<std::int32_t>(pageSize);
    // The master counts the matching rows only for a query whose total is 0;
    // a page's own total would end the paging early.
    query.totalcount = 0;
    const std::uint32_t first = static_cast<std::uint32_t>(query.beginrecord);
    std::uint64_t before = 0;
    std::uint64_t counted = 0; // the first answer's count
    for (;;) {
        query.beginrecord = static_cast<std::int32_t>(first + before);
        Result result;
        std::wstring end;
        if (const std::uint64_t code = fetch(query, &result, timeoutMs, &end); QueryFailed(code)) {
            if (failedWith)
                *failedWith = code;
            return ExportOutcome::Failed;
        }
        const std::uint64_t total = result.totalcount > first ? result.totalcount - first : 0;
        if (before == 0)
            counted = total;
        const long long took = page(static_cast<const Result &>(result), before, total);
        if (took < 0)
            return ExportOutcome::Cancelled;
        before += static_cast<std::uint64_t>(took);
        if (took == 0 || before >= total)
            return before >= counted ? ExportOutcome::Exported : ExportOutcome::Failed;
    }
}

} // namespace logbrowser
