// The warning and event stores of the master: SQLite databases "warn.sql" and
// "event.sql" in the service directory, written by the alarm and event
// reporter's worker thread. This is the least the host needs (create, add
// with the size bounds); querying and deleting belong to the store's own
// command handlers. Every value is a bound parameter.
#pragma once

#include <plexa_sqlite/CppSQLite3.h>

#include <QSV_ResourceRecords/MessageRecords.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace qsv {

// The warning and event records are the shared ones of the message records
// (STU_WARN_INFO, STU_EVENT_INFO): the stores keep what the messages carry.
using ::STU_EVENT_INFO;
using ::STU_WARN_INFO;

// Bounds of a log table. The product keeps the defaults; tests inject small ones.
struct LogStoreLimits {
    int trimAboveRows = 99999;                    // more rows than this: trim
    int keepRows = 20000;                         // rows kept by a trim (newest MsgTime)
    std::uint64_t vacuumAboveBytes = 314572799;   // after a trim, vacuum past this size
};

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

    std::recursive_mutex m_lock;
    CppSQLite3DB m_db;
    bool m_opened = false;
    std::wstring m_path;
    LogStoreLimits m_limits;
    int m_vacuums = 0;
};

class CWarnManager : public CLogStoreBase {
public:
    static CWarnManager &GetInstance();
    bool Add(const std::shared_ptr<STU_WARN_INFO> &record);

protected:
    const char *Table() const override { return "warnTable"; }
    bool CreateTable() override;
};

class CEventManager : public CLogStoreBase {
public:
    static CEventManager &GetInstance();
    bool Add(const std::shared_ptr<STU_EVENT_INFO> &record);

protected:
    const char *Table() const override { return "eventTable"; }
    bool CreateTable() override;
};

} // namespace qsv
