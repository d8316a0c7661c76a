// The user-log, event and warning exports.
#include <QCL_LogBrowser/Exports.h>

#include <QCL_LogBrowser/LogTexts.h>
#include <QCL_LogBrowser/PagedFetch.h>
#include <QCL_LogBrowser/QueryReaders.h>
#include <QCL_LogBrowser/ResultMakers.h>
#include <QCL_LogBrowser/SpreadsheetExporter.h>

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace logbrowser {
namespace {

namespace fs = std::filesystem;

// The type passed to FindLocalResourceByID when the user-log export turns a record's user id into
// a name.
constexpr int kUserType = 2; // RT_USER

// An empty module in the options stands for the program's own text module. The exports resolve it
// here, so the dialog title, the column titles and the closing message of one run come from the
// same module.
std::wstring Module(const ExportOptions &o) { return o.module.empty() ? ProgramTextModule() : o.module; }

// Ties EndWait to leaving the scope, so the early returns after a failure or a cancel end the wait
// too. The writers make it once the save dialog has given a path, and it is gone before Finish
// shows its message.
struct WaitScope {
    explicit WaitScope(IExportUi &ui) : ui(ui) { ui.BeginWait(); }
    ~WaitScope() { ui.EndWait(); }
    IExportUi &ui;
};

// ---- Fixed-width text lines ----------------------------------------------------------------

void Pad(std::wstring &line, const std::wstring &text, size_t width)
{
    line += text;
    // The width is a minimum, not a limit: "12" at width 8 gets six spaces, while a text longer
    // than its width is kept whole and shifts the columns after it on that line.
    if (text.size() < width)
        line.append(width - text.size(), L' ');
    // Added whether or not the text was padded, so two fields stay apart even when the first one
    // fills its width.
    line += L'\t';
}

// Minimum widths in wchar_t units, matched by position with kTitles and with the field arrays
// built in ExportEvents and ExportWarnings. Moving a column means changing all of them together.
constexpr size_t kWidths[8] = {8, 10, 25, 25, 8, 8, 50, 50};

std::wstring Columns(const std::wstring (&fields)[8])
{
    std::wstring line;
    for (int i = 0; i < 8; ++i)
        Pad(line, fields[i], kWidths[i]);
    return line;
}

void AppendUtf16(std::string &bytes, const std::wstring &text)
{
    for (wchar_t c : text) {
        auto code = static_cast<std::uint32_t>(c);
        // Low byte first, which is the order the byte-order mark written by TextFile::Open
        // announces.
        auto put = [&bytes](std::uint32_t unit) {
            bytes.push_back(static_cast<char>(unit & 0xFF));
            bytes.push_back(static_cast<char>((unit >> 8) & 0xFF));
        };
        // Reached where wchar_t is wider than 16 bits. Such a character becomes a surrogate pair:
        // for 0x1F600 the offset is 0xF600, its upper bits 0x3D give 0xD83D and its low ten bits
        // 0x200 give 0xDE00.
        if (code > 0xFFFF && code <= 0x10FFFF) {
            put(0xD800 + ((code - 0x10000) >> 10));
            put(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            // Where wchar_t has 16 bits, a surrogate pair already arrives as two units, and both
            // pass through here unchanged.
            put(code);
        }
    }
}

// A text file written under a temporary name beside the chosen one and
// renamed over it when complete.
class TextFile {
public:
    // Nothing is created under the chosen name here. After a false return the object is of no
    // further use, and its destructor removes whatever was left under the temporary name.
    bool Open(const std::wstring &path)
    {
        m_target = fs::path(path);
        // The tag is drawn once per process and the counter rises with each Open, so two exports
        // to the same name, in one program or in two, are kept from sharing a temporary file.
        static const unsigned tag = std::random_device{}();
        static std::atomic<unsigned> counter{0};
        // The temporary file sits in the target's own folder so that the rename in Commit does not
        // have to cross file systems. A bare file name has no parent path and uses the current
        // folder.
        const fs::path folder = m_target.has_parent_path() ? m_target.parent_path() : fs::path(".");
        // Appended: GCC 12 warns falsely on "." + a temporary string.
        std::string leaf(1, '.');
        // For "log.txt" the leaf is ".log.txt.", then the tag, a dot, the counter and ".part".
        leaf.append(m_target.filename().string()).append(1, '.').append(std::to_string(tag));
        leaf.append(1, '.').append(std::to_string(counter++)).append(".part");
        m_temp = folder / leaf;
        std::error_code ec;
        // A folder under the chosen name would make the rename fail only after all the records had
        // been fetched, so it is turned down at the start.
        if (fs::is_directory(m_target, ec))
            return false;
        // Binary mode, because a text-mode stream may translate line-feed bytes, which would break
        // the two-byte units.
        m_out.open(m_temp, std::ios::binary | std::ios::trunc);
        if (!m_out)
            return false;
        m_out.write("\xFF\xFE", 2);
        return bool(m_out);
    }
    void Write(const std::wstring &text)
    {
        std::string bytes;
        AppendUtf16(bytes, text);
        // The result is not checked here: a stream that failed once stays failed, and Commit sees
        // it.
        m_out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Call it once, after the last Write. Without it the destructor discards the temporary file,
    // which is how a cancelled or failed fetch leaves the chosen name untouched.
    bool Commit()
    {
        // Pushes out buffered bytes first, so that a write that fails at this point, on a full
        // disk for instance, still counts in the check below.
        m_out.flush();
        const bool good = bool(m_out);
        // Closed before the rename, since Windows may refuse to rename a file that is still open.
        m_out.close();
        std::error_code ec;
        if (good)
            fs::rename(m_temp, m_target, ec);
        if (!good || ec) {
            fs::remove(m_temp, ec);
            return false;
        }
        // Tells the destructor that there is no temporary file left to remove.
        m_temp.clear();
        return true;
    }
    ~TextFile()
    {
        if (m_out.is_open())
            m_out.close();
        // Errors are ignored: the file may never have been created, or Commit may have removed it
        // already.
        if (!m_temp.empty()) {
            std::error_code ec;
            fs::remove(m_temp, ec);
        }
    }

private:
    fs::path m_target, m_temp;
    std::ofstream m_out;
};

std::wstring Decimal(std::uint64_t v) { return std::to_wstring(v); }

ExportOutcome Finish(ExportOutcome outcome, IExportUi &ui, const std::wstring &module, const wchar_t *success,
                     const wchar_t *failure, ExportOutcome *out)
{
    // A cancelled export shows no message, since the operator ended it. The outcome is passed
    // through so that callers can turn it into the page's answer in the same expression.
    if (outcome == ExportOutcome::Exported)
        ui.Message(getLangDesc(module, success), kMsgOkInformation);
    else if (outcome == ExportOutcome::Failed)
        ui.Message(getLangDesc(module, failure), kMsgOk);
    if (out)
        *out = outcome;
    return outcome;
}

// Cancelled answers 0, just as Exported does. A caller that must tell the two apart reads the
// outcome pointer handled by Finish.
std::wstring Answer(ExportOutcome outcome) { return ExportAnswer(outcome == ExportOutcome::Failed ? 1 : 0); }

// ---- Detail fetches -------------------------------------------------------------------------

// The detail column costs one 0x5006 request per record. Waiting for each
// answer before sending the next makes the export the sum of the round
// trips, so a thread of the export's own keeps up to `inFlight` requests
// waiting at once (the library sends those that fit together, in one write,
// instead of each from a thread of its own woken for every answer); the rows
// take the answers in the order the keys were queued and render them on the
// export's thread, while the window is filled again. Destruction drops what
// is still queued and the requests still waiting.
class DetailFetcher {
public:
    DetailFetcher(unsigned inFlight, unsigned timeoutMs) : m_inFlight(inFlight), m_timeoutMs(timeoutMs)
    {
        // Started in the body, when all the members Work uses have been initialised.
        m_thread = std::thread([this] { Work(); });
    }
    ~DetailFetcher()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Set under the lock: otherwise Work could test its condition, miss the change and go
            // to sleep after the notification had passed.
            m_stop = true;
        }
        m_wake.notify_all();
        // The join may have to wait for the running batch call to return. It must finish before
        // the members go, because Ready still uses the lock and the queue.
        m_thread.join();
    }
    DetailFetcher(const DetailFetcher &) = delete;
    DetailFetcher &operator=(const DetailFetcher &) = delete;

    // Queues the keys of a page's records.
    template <class Records> void Add(const Records &records)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Null records get no job, and the row loop skips the same ones. That keeps one Take
            // for each job, in the same order.
            for (const auto &record : records)
                if (record)
                    m_jobs.push_back(Job{record->endtime, {}, false, false});
        }
        m_wake.notify_all();
    }
    // The oldest queued key's detail document, waiting for it if need be;
    // false when its request failed.
    bool Take(std::wstring &detail)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // Needs a queued job: front() on an empty queue is undefined. WriteUserLogs keeps to this
        // by adding a whole page before taking its rows.
        m_done.wait(lock, [this] { return m_jobs.front().ready; });
        Job &job = m_jobs.front();
        detail = std::move(job.detail);
        const bool ok = job.ok;
        m_jobs.pop_front();
        // Moves together with pop_front, so absolute index i stays at m_jobs[i - m_base]. After
        // three takes m_base is 3, and job 5 is found at position 2.
        ++m_base;
        return ok;
    }

private:
    struct Job {
        std::wstring key, detail;
        bool ok, ready;
    };
    // Runs on m_thread until the fetcher is dropped. It holds the lock while it looks at the queue
    // and releases it for the batch call, whose callback, Ready, takes the lock itself.
    void Work()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            // m_base + m_jobs.size() is the absolute index one past the last queued job. With
            // m_base 3 and 4 jobs it is 7, so an m_next of 7 means there is nothing new to ask
            // for.
            m_wake.wait(lock, [this] { return m_stop || m_next < m_base + m_jobs.size(); });
            if (m_stop)
                return;
            // Every key queued and not yet asked for, in one run.
            const std::uint64_t from = m_next;
            std::vector<std::wstring> keys;
            // m_next is never below m_base, because Take removes a job only once it is ready, and
            // so already asked for. The subtraction cannot wrap.
            for (std::uint64_t i = from; i < m_base + m_jobs.size(); ++i)
                keys.push_back(m_jobs[i - m_base].key);
            // Advanced before the lock is released, so keys added during the call start at the
            // next run and none is asked for twice.
            m_next += keys.size();
            lock.unlock();
            // The callback's i counts within this batch, and from + i makes it the absolute index.
            // Only the low 32 bits of the result decide success, with 0 as the good value.
            GetErrorXmlStringsSTL(keys, m_timeoutMs, m_inFlight,
                                  [&](std::size_t i, std::uint64_t result, std::wstring &detail) {
                                      return Ready(from + i, (result & 0xFFFFFFFFu) == 0, detail);
                                  });
            lock.lock();
        }
    }
    // Job `index` answered; false once the fetcher is being dropped.
    bool Ready(std::uint64_t index, bool ok, std::wstring &detail)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_stop)
            return false;
        // A job stays queued until it is ready, so its slot is still there.
        Job &job = m_jobs[index - m_base];
        // A failed request leaves an empty document, so text from it cannot reach the row.
        job.detail = ok ? std::move(detail) : std::wstring();
        job.ok = ok;
        job.ready = true;
        // The rows wait only for the oldest job: a later one made ready
        // wakes nobody, Take finds it ready when its turn comes.
        if (index == m_base) {
            // Unlocked first, so that the woken Take does not run straight into a lock still held
            // here.
            lock.unlock();
            m_done.notify_one();
        }
        return true;
    }

    const unsigned m_inFlight, m_timeoutMs;
    std::mutex m_lock;
    std::condition_variable m_wake, m_done;
    std::deque<Job> m_jobs;
    std::uint64_t m_base = 0; // the absolute index of m_jobs.front()
    std::uint64_t m_next = 0; // the next absolute index asked for
    bool m_stop = false;
    std::thread m_thread;
};

// ---- User logs ---------------------------------------------------------------------------------

ExportOutcome WriteUserLogs(const QUERY_USERLOG_PARAM &pageQuery, IExportUi &ui, const ExportOptions &options)
{
    const std::wstring module = Module(options);
    // No default extension is passed, since CreateWorkbook puts ".xlsx" on the chosen name itself.
    const std::wstring path =
        ui.AskSaveFile(getLangDesc(module, L"IDS_EXPORT_LOGRECORD"), getLangDesc(module, L"IDS_SAVE_FILTER"), {});
    if (path.empty())
        return ExportOutcome::Cancelled;
    WaitScope wait(ui);
    CSpreadsheetExporter sheet([&ui](const std::wstring &text, unsigned type) { return ui.Message(text, type); },
                               module);
    std::int32_t version = 0;
    if (!sheet.CreateWorkbook(path, version))
        return ExportOutcome::Failed;
    sheet.AddSheet(L"User Log");
    struct Header {
        const wchar_t *cell;
        std::int32_t width;
        const wchar_t *key;
    };
    static constexpr Header kHeaders[] = {
        {L"A1", 5, L"IDS_STR_INDEX"},
        {L"B1", 20, L"IDS_STR_LOGRECORD_BEGINTIME"},
        {L"C1", 20, L"IDS_STR_LOGRECORD_ENDTIME"},
        {L"D1", 20, L"IDS_STR_LOGRECORD_USERNAME"},
        {L"E1", 30, L"IDS_STR_LOGRECORD_USERIP"},
        {L"F1", 50, L"IDS_STR_LOGRECORD_ACTION"},
        {L"G1", 50, L"IDS_STR_LOGRECORD_ACTION_RESULT"},
        {L"H1", 100, L"IDS_STR_LOGRECORD_DETAIL"},
    };
    // Each header cell is selected by itself, because widths apply to the selected range and
    // SetCell counts from its corner: (1, 1) is C1 when C1 is selected.
    for (const Header &h : kHeaders) {
        sheet.SelectRange(h.cell, h.cell);
        sheet.SetColumnWidth(h.width);
        sheet.SetCell(1, 1, getLangDesc(module, h.key));
    }

    // The names of the user column and of the detail trees are looked up by
    // the thousand here: each type is listed once instead of asking for each
    // id the store lacks, since every such request the master refuses (a
    // deleted device, a removed user) is a failed command written into the
    // very log being exported, and an insert into a full log trims it.
    LocalStoreListedScope listedNames;

    std::map<std::wstring, std::wstring> userNames;
    // Remembers empty names as well, so a user that cannot be found is looked up once per export
    // however many rows carry the id. An empty id is not looked up at all.
    auto userName = [&userNames](const std::wstring &id) {
        auto it = userNames.find(id);
        if (it != userNames.end())
            return it->second;
        std::shared_ptr<TVK_RESOURCE> user;
        std::wstring name;
        if (!id.empty() && FindLocalResourceByID(kUserType, id, user) && user)
            name = user->name;
        userNames.emplace(id, name);
        return name;
    };

    std::int32_t row = 1;
    std::unique_ptr<DetailFetcher> fetcher;
    // With one request in flight or fewer there is no fetcher, and the rows call LogDetailText one
    // after another. With details off, column H keeps its header and stays empty below it.
    if (options.details && options.detailsInFlight > 1)
        fetcher = std::make_unique<DetailFetcher>(options.detailsInFlight, options.detailTimeoutMs);
    // FetchInPages replaces the query's maxcount with options.pageSize, so the count sent by the
    // page, or the default one, does not size the requests.
    const ExportOutcome fetched = FetchInPages<QUERYUSERLOGRESULT>(
        pageQuery, options.pageSize, options.queryTimeoutMs, QueryUserlogSTL,
        [&](const QUERYUSERLOGRESULT &result, std::uint64_t before, std::uint64_t total) -> long long {
            // Queued before the first row is written, so the answers can arrive while earlier rows
            // are being filled.
            if (fetcher)
                fetcher->Add(result.log);
            std::uint64_t written = before;
            for (const auto &record : result.log) {
                if (!record)
                    continue;
                // Row 1 holds the headers, so the first record goes to row 2 and its index cell
                // reads 0. The counter lives outside the lambda and runs on across pages.
                ++row;
                const std::wstring rowText = std::to_wstring(row);
                sheet.SelectRange(L"A" + rowText, L"H" + rowText);
                sheet.SetCell(1, 1, std::to_wstring(row - 2));
                sheet.SetCell(1, 2, LocalTimeText(record->starttime));
                sheet.SetCell(1, 3, LocalTimeText(record->endtime));
                sheet.SetCell(1, 4, userName(record->user));
                sheet.SetCell(1, 5, record->where);
                sheet.SetCell(1, 6, record->action.empty() ? std::wstring() : GetActionText(record->action, module));
                sheet.SetCell(1, 7,
                              GetActionResultText(static_cast<std::uint32_t>(record->status & 0xFFFFFFFFu), module));
                if (fetcher) {
                    std::wstring detail;
                    sheet.SetCell(1, 8,
                                  fetcher->Take(detail) ? RenderLogDetail(record->action, detail) : std::wstring());
                } else if (options.details) {
                    sheet.SetCell(1, 8, LogDetailText(record->action, record->endtime, options.detailTimeoutMs));
                }
                ++written;
                // The total is raised to the written count when more records arrive than were
                // counted, so the progress never shows more done than there is. A false answer is
                // the operator's cancel.
                if (!ui.Progress(written, std::max(total, written)))
                    return -1;
            }
            // Null entries are counted here although they got no row: FetchInPages adds this
            // number to the first record to find where the next page begins.
            return static_cast<long long>(result.log.size());
        });
    // Returning without Close drops the workbook held in memory, so a cancel or a failed query
    // leaves the chosen file as it was.
    if (fetched != ExportOutcome::Exported)
        return fetched;
    // Wrapping and borders wait until the last row is known, and then take one range for the whole
    // table. With no records this is A1 to H1, the headers alone.
    sheet.SelectRange(L"A1", L"H" + std::to_wstring(row));
    sheet.SetWrapText(1);
    for (std::int32_t index : {kEdgeLeft, kEdgeTop, kInsideHorizontal, kInsideVertical, kEdgeRight, kEdgeBottom})
        sheet.SetBorder(index, kThinContinuous, 0);
    sheet.Save();
    return sheet.Close(path) ? ExportOutcome::Exported : ExportOutcome::Failed;
}

// ---- Events and warnings -----------------------------------------------------------------------

template <class Result, class Fetch, class Line>
ExportOutcome WriteTextRecords(const QUERY_EVENT_PARAM &pageQuery, IExportUi &ui, const ExportOptions &options,
                               const wchar_t *titleKey, Fetch fetch, Line line)
{
    const std::wstring module = Module(options);
    const std::wstring path = ui.AskSaveFile(getLangDesc(module, titleKey), getLangDesc(module, L"IDS_SAVE_FILTER"),
                                             L".txt");
    if (path.empty())
        return ExportOutcome::Cancelled;
    WaitScope wait(ui);
    TextFile file;
    if (!file.Open(path))
        return ExportOutcome::Failed;
    static constexpr const wchar_t *kTitles[8] = {L"IDS_STR_INDEX",      L"IDS_STR_DEVTYPE", L"IDS_STR_DEVNAME",
                                                  L"IDS_STR_ACTIONTIME", L"IDS_STR_EVENTID", L"IDS_STR_SLOT",
                                                  L"IDS_STR_EVENTDESC",  L"IDS_STR_EXTRADATA"};
    // Looked up once and laid out by the same Columns as the records, so titles and values share
    // their widths.
    std::wstring titles[8];
    for (int i = 0; i < 8; ++i)
        titles[i] = getLangDesc(module, kTitles[i]);
    file.Write(Columns(titles) + L"\r\n");

    const ExportOutcome fetched = FetchInPages<Result>(
        pageQuery, options.pageSize, options.queryTimeoutMs, fetch,
        [&](const Result &result, std::uint64_t before, std::uint64_t total) -> long long {
            std::uint64_t written = before;
            size_t got = 0;
            std::wstring chunk;
            bool cancelled = false;
            // The caller's line function turns each record into eight fields and hands them to
            // this callback. It gets written by value, so its numbering starts from the page's
            // first record whatever the callback adds.
            line(result, [&](const auto &fields) {
                ++got;
                // The callback cannot stop the caller's loop, so after a cancel the remaining
                // records of the page are passed over without adding text or asking for progress
                // again.
                if (cancelled)
                    return;
                ++written;
                chunk += L"\n" + Columns(fields) + L"\r\n";
                if (!ui.Progress(written, std::max(total, written)))
                    cancelled = true;
            }, written, got);
            if (cancelled)
                return -1;
            // A page goes to the file in one write, and only when it was not cancelled.
            file.Write(chunk);
            return static_cast<long long>(got);
        });
    if (fetched != ExportOutcome::Exported)
        return fetched;
    // Until this point the records exist only under the temporary name. Other ways out leave it to
    // the destructor to delete.
    return file.Commit() ? ExportOutcome::Exported : ExportOutcome::Failed;
}

} // namespace

std::wstring ExportAnswer(int status)
{
    return L"<result version=\"1\"><status>" + std::to_wstring(status) + L"</status></result>";
}

std::wstring LocalTimeText(const std::wstring &utc)
{
    std::wstring text = utc;
    // Cuts the text from its last dot on, so "10:20:30.125" is converted as "10:20:30". A text
    // without a dot is converted whole.
    const size_t dot = text.find_last_of(L'.');
    if (dot != std::wstring::npos)
        text.erase(dot);
    tm local{};
    // A marker no real time gives: if the year still holds it after the call, the text was not
    // converted, and the caller gets its input back, fraction included.
    local.tm_year = INT_MIN;
    UTCStringToLocalTime(text, &local);
    if (local.tm_year == INT_MIN)
        return utc;
    wchar_t out[64] = {};
    // tm counts years from 1900 and months from 0, so a tm_year of 124 prints as 2024 and a tm_mon
    // of 0 as 01.
    std::swprintf(out, 64, L"%.4d-%.2d-%.2d %.2d:%.2d:%.2d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
    return out;
}

std::wstring ExportUserLogs(const std::wstring &pageXml, IExportUi &ui, const ExportOptions &options,
                            ExportOutcome *outcome)
{
    const std::wstring module = Module(options);
    // Starts from the defaults because the reader leaves alone the fields that the page omits or
    // sends empty.
    QUERY_USERLOG_PARAM query = DefaultUserlogQuery();
    ExportOutcome result = ExportOutcome::Failed;
    // When the text does not parse, the result stays Failed: no save dialog opens, but Finish
    // still shows the failure message and the page gets status 1.
    if (ReadUserlogQuery(pageXml, query))
        result = WriteUserLogs(query, ui, options);
    return Answer(Finish(result, ui, module, L"IDS_EXPORTLOGRECORD_SUCCESS", L"IDS_EXPORTLOGRECORD_FAILED", outcome));
}

std::wstring ExportEvents(const std::wstring &pageXml, IExportUi &ui, const ExportOptions &options,
                          ExportOutcome *outcome)
{
    const std::wstring module = Module(options);
    QUERY_EVENT_PARAM query = DefaultWarnEventQuery();
    ExportOutcome result = ExportOutcome::Failed;
    if (ReadWarnEventQuery(pageXml, query)) {
        result = WriteTextRecords<QUERYEVENTRESULT>(
            query, ui, options, L"IDS_EXPORT_EVENTRECORD", QueryEventRec,
            [&module](const QUERYEVENTRESULT &r, auto put, std::uint64_t before, size_t &) {
                // Numbering runs on across pages: with 100 records handed over before this page,
                // its first line is 101. Null entries take no number.
                std::uint64_t n = before;
                for (const auto &e : r.events) {
                    if (!e)
                        continue;
                    // The order must follow kTitles, since Columns pairs fields, titles and widths
                    // by position alone.
                    const std::wstring fields[8] = {Decimal(++n),          GetResourceTypeText(e->type, module),
                                                    e->device,             LocalTimeText(e->time),
                                                    Decimal(e->id),        Decimal(e->slot),
                                                    e->desc,               e->data};
                    put(fields);
                }
            });
    }
    return Answer(Finish(result, ui, module, L"IDS_EXPORTEVENTRECORD_SUCCESS", L"IDS_EXPORTEVENTRECORD_FAILED",
                         outcome));
}

std::wstring ExportWarnings(const std::wstring &pageXml, IExportUi &ui, const ExportOptions &options,
                            ExportOutcome *outcome)
{
    const std::wstring module = Module(options);
    QUERY_EVENT_PARAM query = DefaultWarnEventQuery();
    ExportOutcome result = ExportOutcome::Failed;
    // Warnings use the same query record, reader and text layout as events. The fetch, the dialog
    // title, the messages and the choice of fields are what differ.
    if (ReadWarnEventQuery(pageXml, query)) {
        result = WriteTextRecords<QUERYWARNRESULT>(
            query, ui, options, L"IDS_EXPORT_WARNRECORD", QueryWarnRec,
            [&module](const QUERYWARNRESULT &r, auto put, std::uint64_t before, size_t &) {
                std::uint64_t n = before;
                for (const auto &w : r.warnings) {
                    if (!w)
                        continue;
                    // A warning has no slot; its level goes into the extra column.
                    const std::wstring fields[8] = {Decimal(++n),          GetResourceTypeText(w->type, module),
                                                    w->device,             LocalTimeText(w->time),
                                                    Decimal(w->code),      std::wstring(),
                                                    w->desc,               Decimal(w->warnlevel)};
                    put(fields);
                }
            });
    }
    return Answer(Finish(result, ui, module, L"IDS_EXPORTWARNINFO_SUCCESS", L"IDS_EXPORTWARNINFO_FAILED", outcome));
}

} // namespace logbrowser
