// The warning and event stores of the master: SQLite databases "warn.sql" and
// "event.sql" in the service directory, written by the alarm and event
// reporter's worker thread. This is the least the host needs (create, add
// with the size bounds); querying and deleting belong to the store's own
// command handlers. Every value is a bound parameter.
#pragma once

#include <plexa_sqlite/CppSQLite3.h>

#include <QSV_CommonHelper/WarnCodeTable.h> // warning texts, read from "warncode/" beside the executable
#include <QSV_ResourceRecords/MessageRecords.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qsv {

// The warning and event records are the shared ones of the message records
// (STU_WARN_INFO, STU_EVENT_INFO): the stores keep what the messages carry.
using ::STU_EVENT_INFO;
using ::STU_WARN_INFO;

// A time as the stores keep it, "YYYY-MM-DD HH:MM:SS" (a fraction behind it
// kept): a time of the unpadded form an earlier processor library wrote
// ("2027-1-3 17:8:36") is padded; any other text is returned as it stands.
// Every row written is padded; the range conditions read a stored row of
// either form.
std::string PaddedLogTime(const std::string &text);
std::wstring PaddedLogTime(const std::wstring &text);

// Bounds of a log table. The product keeps the defaults; tests inject small ones.
struct LogStoreLimits {
    int trimAboveRows = 99999;                  // more rows than this: trim
    int keepRows = 20000;                       // rows kept by a trim (newest MsgTime)
    std::uint64_t vacuumAboveBytes = 314572799; // after a trim, vacuum past this size
};

class CIntOption;

class CLogStoreBase {
public:
    virtual ~CLogStoreBase() = default;
    // Opens (creating the table for a new file) at path; records the outcome.
    bool Open(const std::wstring &path);
    void Close();
    bool IsOpened() const { return m_opened; }
    const std::wstring &Path() const { return m_path; }
    void SetLimits(const LogStoreLimits &limits) { m_limits = limits; }
    int CountRows();
    // Number of vacuums run (diagnostics and tests).
    int VacuumCount() const { return m_vacuums; }

protected:
    virtual const char *Table() const = 0;
    virtual bool CreateTable() = 0;
    // Trims the table when it holds too many rows and vacuums a big file
    // after the trim.
    void Bound();
    // " where ..." over MsgTime with numbered parameters from 1 (empty when
    // neither bound is given) and the values to bind, in order.
    static std::string TimeConditions(const std::wstring &start, const std::wstring &end,
                                      std::vector<std::wstring> &values);
    bool DeleteRange(const std::wstring &start, const std::wstring &end);

    std::recursive_mutex m_lock;
    CppSQLite3DB m_db;
    bool m_opened = false;
    std::wstring m_path;
    LogStoreLimits m_limits;
    int m_vacuums = 0;
};

// Queries and deletes of both stores: rows whose MsgTime lies between start
// and end (each bound optional; none given covers every row), every value
// bound. Queries give the newest rows first; limit 0 gives all. A `total` of
// 0 on entry is set to the number of matching rows.
class CWarnManager : public CLogStoreBase {
public:
    static CWarnManager &GetInstance();
    // Start-up before Open: the "MaxWarnCount" option and the warning texts.
    void Prepare();
    // Stores the warning with the text of its code, then runs the overflow rule.
    bool Add(const std::shared_ptr<STU_WARN_INFO> &record);
    // level: when not empty, only rows of that level (also in the total).
    bool Query(const std::wstring &start, const std::wstring &end, int offset, int limit, std::uint32_t &total,
               const std::wstring &level, std::list<std::shared_ptr<STU_WARN_INFO>> &rows);
    bool Delete(const std::wstring &start, const std::wstring &end);
    // More than the maximum rows: every client is told (MESSAGE_WARNCOUNT_OVERFLOW)
    // at most once a minute. A maximum below 1000 switches the rule off.
    bool CheckOverflow();
    bool IsOverLimit(int maximum);
    // Tests: the clock of the once-a-minute rule.
    void SetNowForTest(std::function<std::uint64_t()> nowMs) { m_nowMs = std::move(nowMs); }

protected:
    const char *Table() const override { return "warnTable"; }
    bool CreateTable() override;

private:
    bool Insert(const std::shared_ptr<STU_WARN_INFO> &record);
    std::shared_ptr<CIntOption> m_maxWarn;
    bool m_overflowNotified = false;
    std::uint64_t m_lastOverflowMs = 0;
    std::function<std::uint64_t()> m_nowMs;
};

class CEventManager : public CLogStoreBase {
public:
    static CEventManager &GetInstance();
    bool Add(const std::shared_ptr<STU_EVENT_INFO> &record);
    bool Query(const std::wstring &start, const std::wstring &end, int offset, int limit, std::uint32_t &total,
               std::list<std::shared_ptr<STU_EVENT_INFO>> &rows);
    bool Delete(const std::wstring &start, const std::wstring &end);

protected:
    const char *Table() const override { return "eventTable"; }
    bool CreateTable() override;
};

} // namespace qsv
