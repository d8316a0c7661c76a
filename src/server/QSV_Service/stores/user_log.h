// The user-operation log: every handled request that failed, and every
// success of the commands listed under the "UserLog" configuration item, is
// a row of "userLogTable" in "userlog.sql" beside the executable. The rows
// one account writes are bounded per window of time (its failures, its
// log-ins, its log-outs), the rest counted in one row; a change keeps its
// row; a trim takes the rows of the accounts holding most first. The request
// dispatcher inserts one record per request; the log commands query, delete
// and read the detail of rows; the service stop applies the "UserLog"
// retention option.
//
// Every value reaches SQLite as a bound parameter. A query or delete without
// any condition covers every row. A leftover "-journal" of the file is kept,
// so SQLite rolls an interrupted transaction back when it opens the file.
// No lock of its own: SQLite serialises the one connection and its busy
// time-out (60 s) lets statements wait for each other.
#pragma once

#include "result_codes.h"
#include "sys_options.h"

#include <QSV_ResourceRecords/Response.h>
#include <QSV_ServiceCodecs/ServerRecords.h>

#include <plexa_sqlite/CppSQLite3.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>

namespace qsv {

// "UserLog": how long rows are kept (eleven choices, default "3 month").
class CUserLogOpt : public CComboxOption {
public:
    CUserLogOpt();
    // Only one of the choices: any other text would stop the retention purge.
    TVKRESULT ApplyValue(const std::wstring &text) override;
};

struct UserLogLimits {
    int trimAtRows = 10000;                        // an insert that finds this many rows trims first
    int keepRows = 2000;                           // rows a trim keeps (greatest StartTime values)
    std::uint64_t vacuumAtBytes = 314572800;       // compact a file of this size after a write
    std::uint64_t trimAtBytes = 64u * 1024 * 1024; // rows' bytes that make an insert drop the older half
    std::size_t maxFieldChars = 256;               // what a row keeps of a user id, address or action
    // What a row keeps of its detail, in characters; 0: an eighth of the
    // smaller of the packet body bound (MaxPacketBodyBytes()) and
    // trimAtBytes, 8 Mi characters at the defaults. So 0x5006 answers a
    // kept detail whole (16 MiB as UTF-16, a quarter of the packet), one row
    // stays under half the byte bound (24 MiB as UTF-8 at most), and a
    // result of tens of thousands of window lines is kept whole. A longer
    // detail is cut (see CutDetail).
    std::size_t maxDetailChars = 0;
    // A page of a query that does not reach the last matching row holds the
    // row-count trim back this long (an export reading the log page by page
    // must not lose its older rows between two pages); the byte bound still
    // applies.
    int pagedReadHoldMs = 60000;
    // Rows one account's failed or refused requests write in a window of
    // refusalWindowMs, and rows its log-ins (or its log-outs) write; the
    // rest are counted in one more row of that account (its detail says what
    // it counts, how many of each action and until when), so that a flood
    // of refusals or of logins costs a few rows and pushes nothing out. The
    // counting row's end stamp is the first folded request's with a 0 put
    // before its number (no answer's stamp has one), so each folded
    // failure's own stamp still reads its own detail for its result window
    // from memory (the last kFoldedKept of them, each cut to
    // kFoldedDetailChars). A
    // logged success of any other command (a change of administration) names
    // what it changed and always keeps its row; the trims bound them.
    int refusedRowsPerUser = 50;
    int refusalWindowMs = 600000;
    // A collapsed row's count is written at most this often (and before a
    // query, a detail read and the close).
    int collapsedWriteMs = 1000;
};

class CUserLogManager {
public:
    static CUserLogManager &GetInstance();
    ~CUserLogManager();

    // Start-up: the option, the logged actions, the database beside the
    // executable. High word 0x10001; low word 0 when opened, 1 otherwise.
    TVKRESULT Init();
    TVKRESULT Start() { return Init(); }
    // Opens (creating the table for a new file) a database at path; used by
    // Init and by tests.
    bool OpenAt(const std::wstring &path);

    // Writes one row (see the class comment for what is logged). True also
    // when the record is missing or not to be logged. A read of records that
    // was refused (a resource or log query) changed nothing and is not
    // logged: an export that looks up deleted ids would otherwise fill the
    // very log it reads.
    // `unknownAccount`: a failed login of a name that is no account; such
    // rows keep the typed name but count as one account ("*unknown*").
    bool Insert(const INNER_USERLOG *record, bool unknownAccount = false);
    bool Insert(const std::unique_ptr<INNER_USERLOG> &record) { return Insert(record.get()); }
    // Writes the counts of the collapsed rows of failures (see
    // UserLogLimits::refusedRowsPerUser) that are not written yet.
    void FlushRefusals();
    // True when Insert writes a row for a record of this status and command
    // (nothing else of the record decides it), so that a caller completes
    // only the records that are written.
    bool Keeps(TVKRESULT status, std::int32_t command) const;
    // Newest first; limit 0 = every matching row. `total` 0 on entry is set
    // to the count of matching rows; otherwise left alone. A page that does
    // not reach the last row holds the row-count trim back (see
    // UserLogLimits::pagedReadHoldMs).
    bool Query(const std::wstring &start, const std::wstring &end, const std::wstring &user, int offset, int limit,
               std::list<svc::USERLOG_ENTRY> &rows, std::uint32_t &total);
    bool Delete(const std::wstring &start, const std::wstring &end, const std::wstring &user);
    // Writes the detail text of the row whose EndTime is exactly endTime
    // and, when `user` is not empty, whose UserID is `user` (the rows that
    // user sees in a query). A stored document that no longer parses (a row
    // an earlier version cut at 4,096 characters) is given as CutDetail
    // makes it: what it holds, marked as cut.
    void GetDetail(const std::wstring &endTime, const std::wstring &user, std::wostream &out);
    // Retention at service stop: deletes rows older than today's UTC
    // midnight minus the option's span, then compacts. Always success.
    TVKRESULT Purge();
    // Purge, then close (service stop).
    TVKRESULT Close();

    // The bound of a row's detail now (UserLogLimits::maxDetailChars).
    std::size_t DetailBound() const;

    bool IsOpen() const { return m_opened; }
    const std::wstring &Path() const { return m_path; }
    void SetLoggedActions(std::set<int> codes) { m_actions = std::move(codes); }
    void SetLimits(const UserLogLimits &limits) { m_limits = limits; }
    std::shared_ptr<CUserLogOpt> Option() const { return m_option; }
    int VacuumCount() const { return m_vacuums; }
    // Whether a paged read holds the row-count trim back now.
    bool TrimHeld() const;

private:
    CUserLogManager();
    void CompactWhenBig();
    void TrimWhenFull();
    void TrimRows();
    // `endTime`: the row's end stamp when not the record's (a counting row's).
    bool WriteRow(const INNER_USERLOG &record, const std::wstring &account, const std::wstring &detail,
                  const std::wstring *endTime = nullptr);
    // What a record of this account costs: true when it is written as its
    // own row; false when it was counted in the account's collapsed row (of
    // its failures, or of its successes of that command).
    bool CountRow(const INNER_USERLOG &record, const std::wstring &account, bool &wrote);

    // One account's failures, or its log-ins or log-outs, in the current
    // window.
    struct Refusals {
        std::int64_t windowStartMs = 0;
        int rows = 0;                 // rows of its own written in the window
        std::uint64_t collapsed = 0;  // failures counted in the collapsed row
        std::wstring collapsedKey;    // the collapsed row's EndTime (empty: none yet)
        std::wstring firstTime, lastTime, lastAction;
        bool successes = false;       // the row counts successes (of one command)
        std::map<std::wstring, std::uint64_t> actions; // what it counted, by action ("": the others)
        std::int64_t writtenMs = 0;   // when its count was last written
        bool dirty = false;
    };
    void FlushCollapsed(bool all);
    void WriteCollapsed(Refusals &r);
    static std::wstring CollapsedDetail(const Refusals &r);
    std::mutex m_refusalLock; // the map and the collapsed rows' writes
    std::map<std::wstring, Refusals> m_refusals;

    // The details of the last rows the store refused to write, and of the
    // last failures a counting row folded, by their end stamp and user: a
    // request's result window still reads why it failed (GetDetail) while
    // the log keeps no row of its own for it.
    struct Unwritten {
        std::wstring endTime, user, detail;
    };
    static constexpr std::size_t kUnwrittenKept = 64;
    static constexpr std::size_t kFoldedKept = 128;
    static constexpr std::size_t kFoldedDetailChars = 16384;
    static void KeepLast(std::deque<Unwritten> &kept, std::size_t bound, Unwritten entry);
    static bool FindKept(const std::deque<Unwritten> &kept, const std::wstring &endTime, const std::wstring &user,
                         std::wostream &out);
    void KeepUnwritten(const INNER_USERLOG &record, const std::wstring &detail);
    void KeepFolded(const INNER_USERLOG &record);
    bool UnwrittenDetail(const std::wstring &endTime, const std::wstring &user, std::wostream &out);
    std::mutex m_unwrittenLock;
    std::deque<Unwritten> m_unwritten;
    std::deque<Unwritten> m_folded;

    CppSQLite3DB m_db;
    bool m_opened = false;
    std::shared_ptr<CUserLogOpt> m_option;
    std::wstring m_path;
    std::set<int> m_actions;
    UserLogLimits m_limits;
    int m_vacuums = 0;
    // Steady-clock milliseconds until which the row-count trim waits.
    std::atomic<std::int64_t> m_trimHeldUntilMs{0};
};

// A detail as a row keeps it. An XML text that fits within maxChars and is
// whole is returned as it stands. Otherwise it is cut, well-formed: the
// elements complete within its first maxChars characters are kept, the
// element being written where the text ends is left out when nothing of it
// is complete (a status cut to its first digits must not read as another
// status), the open elements are closed, and the root gets a last child
// <cut kept="K" of="N"/>: K characters of the text were kept, of N
// (wholeChars; 0, unknown, leaves "of" out). A text that is not XML (a
// client's own text) keeps its first maxChars characters.
std::wstring CutDetail(const std::wstring &text, std::size_t maxChars, std::size_t wholeChars);

// The retention value as an SQLite date modifier: "2 week" -> "-14 day",
// "3 month" -> "-3 month".
std::wstring RetentionModifier(const std::wstring &value);

} // namespace qsv
