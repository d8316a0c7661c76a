// Warning and event stores (see log_stores.h).
#include "log_stores.h"

#include "msg_broadcaster.h"
#include "service_files.h"
#include "sys_opt_mgr.h"
#include "sys_options.h"
#include "text_p.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <pugixml.hpp>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace qsv {

namespace {

// Keeps device warnings and events in two SQLite databases behind a shared base class that owns
// the connection, the trimming and the time-range conditions. Times are brought to one zero-padded
// form when a row is written, when it is read out, and inside SQL through a function registered on
// the connection, so rows of mixed forms compare correctly. Open has to succeed first; until then
// adding, querying and range deletion return false. Adding a row trims the table beforehand, and
// the warning store afterwards checks whether clients should be told that it holds too many rows.
std::u16string Path16(const std::wstring &p) { return ToUtf16(p); }

void BindText(CppSQLite3Statement &st, int index, const std::wstring &text) { st.bind(index, ToUtf16(text)); }

// Reads an unsigned decimal of 1 to maxDigits digits at `at`.
bool ReadNumber(const std::string &text, std::size_t &at, std::size_t maxDigits, int &value)
{
    // `at` moves past the accepted digits only, and no digit at all is a failure. From "2024-3"
    // with maxDigits 4 it reads 2024 and stops at the '-'. The digit cap also keeps `value` from
    // overflowing.
    const std::size_t from = at;
    value = 0;
    while (at < text.size() && at - from < maxDigits && text[at] >= '0' && text[at] <= '9')
        value = value * 10 + (text[at++] - '0');
    return at > from;
}

// plexa_log_time(text): the stored time as PaddedLogTime gives it, so that
// strftime reads a row of either form.
void LogTimeFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    // A null time stays null, so a range condition on it is not true and the row is left out.
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const unsigned char *text = sqlite3_value_text(argv[0]);
    const std::string padded = PaddedLogTime(text ? reinterpret_cast<const char *>(text) : "");
    // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because `padded` dies when this
    // function returns.
    sqlite3_result_text(context, padded.c_str(), static_cast<int>(padded.size()), SQLITE_TRANSIENT);
}

} // namespace

// Parses the fields one after another and prints them at fixed width, so "2024-3-5T7:08:9.25"
// becomes "2024-03-05 07:08:09.25". Text that does not fit the form comes back unchanged instead
// of being reported as an error.
std::string PaddedLogTime(const std::string &text)
{
    // Y-M-D, then ' ' or 'T', then h:m:s; what follows (a fraction) is kept.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::size_t at = 0;
    // Consumes the character only when it matches, which lets the caller try ' ' and then 'T' at
    // the same position.
    auto sep = [&](char c) { return at < text.size() && text[at] == c && (++at, true); };
    // The year needs exactly four digits, hence the check of `at`; "24-3-5 7:08:09" is returned as
    // it is.
    if (!ReadNumber(text, at, 4, year) || at != 4 || !sep('-') || !ReadNumber(text, at, 2, month) || !sep('-') ||
        !ReadNumber(text, at, 2, day) || !(sep(' ') || sep('T')) || !ReadNumber(text, at, 2, hour) || !sep(':') ||
        !ReadNumber(text, at, 2, minute) || !sep(':') || !ReadNumber(text, at, 2, second))
        return text;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return text;
    // In "12:30:455" the seconds stop at 45 and a digit is left over, so the text is not padded.
    if (at < text.size() && text[at] >= '0' && text[at] <= '9')
        return text; // a number longer than its field: not a time of this form
    // Room for any int the compiler cannot see bounded (the fields are).
    char padded[80];
    std::snprintf(padded, sizeof padded, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return padded + text.substr(at);
}

std::wstring PaddedLogTime(const std::wstring &text) { return FromUtf8(PaddedLogTime(ToUtf8(text))); }

bool CLogStoreBase::Open(const std::wstring &path)
{
    std::lock_guard lock(m_lock);
    m_path = path;
    std::error_code ec;
    // Has to be asked before opening, which can itself create the file; the table is created only
    // for a file that was not there.
    const bool existed = std::filesystem::exists(ToUtf8(path), ec);
    m_opened = m_db.openLog16(Path16(path));
    // The range conditions read every row's time through plexa_log_time: the
    // rows a processor of an earlier version wrote unpadded are read as they
    // are stored, so the file stays as it was (an earlier master reads it
    // still, and opening a large file rewrites nothing).
    if (m_opened &&
        sqlite3_create_function_v2(m_db.handle(), "plexa_log_time", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   LogTimeFunction, nullptr, nullptr, nullptr) != SQLITE_OK) {
        // SQL functions belong to one connection, and trimming and range conditions both call this
        // one. Without it the store is treated as not opened.
        m_db.close();
        m_opened = false;
    }
    if (m_opened && !existed)
        m_opened = CreateTable();
    return m_opened;
}

void CLogStoreBase::Close()
{
    std::lock_guard lock(m_lock);
    m_db.close();
    m_opened = false;
}

int CLogStoreBase::CountRows()
{
    std::lock_guard lock(m_lock);
    if (!m_db.isOpen())
        return 0;
    // Table() supplies the name of the concrete store's table, so one count serves both.
    return m_db.countRows(ToUtf16(FromUtf8(Table())));
}

// Runs before an insert, with m_lock already held by Add. With trimAboveRows 100 and keepRows 80,
// nothing happens at 100 rows; at 101 the table is cut to the newest 80 and the new row then makes
// 81.
void CLogStoreBase::Bound()
{
    if (m_db.countRows(ToUtf16(FromUtf8(Table()))) <= m_limits.trimAboveRows)
        return;
    // Keep the newest rows (by MsgTime); ties at the boundary may keep more.
    try {
        // Sorting uses the padded time because plain text order would put "2024-9-30" after
        // "2024-10-01" and delete the wrong rows.
        const std::string sql = std::string("DELETE FROM ") + Table() +
                                " WHERE plexa_log_time(MsgTime) NOT IN (SELECT plexa_log_time(MsgTime) FROM " +
                                Table() + " ORDER BY 1 DESC LIMIT ?1)";
        m_db.beginTransaction();
        CppSQLite3Statement st = m_db.compileStatement(sql.c_str());
        st.bind(1, m_limits.keepRows);
        st.execDML();
        st.finalize();
        m_db.commitTransaction();
    } catch (const CppSQLite3Exception &) {
        // A failed trim leaves the rows as they were, and the insert that follows is still tried.
        m_db.rollbackTransaction();
        return;
    }
    // A big file is compacted after a trim has freed pages, not before every
    // insert: vacuuming a large file on each row would stall the writer.
    std::error_code ec;
    // This comes after the commit because SQLite refuses VACUUM inside a transaction. If the size
    // cannot be read, compaction is skipped.
    auto size = std::filesystem::file_size(ToUtf8(m_path), ec);
    if (!ec && size > m_limits.vacuumAboveBytes) {
        m_db.vacuum();
        ++m_vacuums;
    }
}

// Builds the WHERE clause and appends each bound to `values`, whose new size is the placeholder's
// number. With both bounds they are ?1 and ?2; with only an end, that end becomes ?1. With
// neither, the result is empty and the statement covers the whole table.
std::string CLogStoreBase::TimeConditions(const std::wstring &start, const std::wstring &end,
                                          std::vector<std::wstring> &values)
{
    std::string sql;
    if (!start.empty()) {
        values.push_back(start);
        // strftime returns text, and abs turns it into a number so that seconds compare
        // numerically. Fractions are dropped and both ends are inclusive: an end of 10:00:05 still
        // takes a row at 10:00:05.9. A time that strftime cannot read gives null, which matches
        // nothing.
        sql += " where abs(strftime('%s', plexa_log_time(MsgTime))) >= abs(strftime('%s', plexa_log_time(?" +
               std::to_string(values.size()) + ")))";
    }
    if (!end.empty()) {
        values.push_back(end);
        sql += std::string(sql.empty() ? " where " : " and ") +
               "abs(strftime('%s', plexa_log_time(MsgTime))) <= abs(strftime('%s', plexa_log_time(?" +
               std::to_string(values.size()) + ")))";
    }
    return sql;
}

bool CLogStoreBase::DeleteRange(const std::wstring &start, const std::wstring &end)
{
    std::lock_guard lock(m_lock);
    if (!m_opened)
        return false;
    std::vector<std::wstring> values;
    // Two empty bounds produce no WHERE clause, so this deletes every row of the table.
    const std::string sql = std::string("delete from ") + Table() + TimeConditions(start, end, values);
    bool ok = false;
    m_db.beginTransaction();
    try {
        CppSQLite3Statement st = m_db.compileStatement(sql.c_str());
        for (size_t i = 0; i < values.size(); ++i)
            BindText(st, static_cast<int>(i) + 1, values[i]);
        st.execDML();
        // Success needs the commit to go through as well; an exception on the way rolls back and
        // leaves `ok` false.
        ok = m_db.commitTransaction() == 0;
    } catch (const CppSQLite3Exception &) {
        m_db.rollbackTransaction();
    }
    // The size is checked whatever the outcome above, since the transaction has ended by now in
    // either case.
    std::error_code ec;
    auto size = std::filesystem::file_size(ToUtf8(m_path), ec);
    if (!ec && size > m_limits.vacuumAboveBytes) {
        m_db.vacuum();
        ++m_vacuums;
    }
    return ok;
}

// ---- warnings ----------------------------------------------------------------

CWarnManager &CWarnManager::GetInstance()
{
    static CWarnManager instance;
    return instance;
}

// RecIndex is SQLite's row id, which the inserts leave out so that SQLite assigns it; Query sorts
// by it.
bool CWarnManager::CreateTable()
{
    return m_db.execDML16(u"create table warnTable(MsgTime varchar not null,\tDeviceType unsigned char,\t"
                          u"DeviceName varchar,\tWarnLevel unsigned int,\tWarnCode unsigned int,\t"
                          u"MsgDesc varchar,\tRecIndex INTEGER PRIMARY KEY)") == 0;
}

void CWarnManager::Prepare()
{
    std::lock_guard lock(m_lock);
    // The option is created and registered once; a repeated call only loads the code table again.
    if (!m_maxWarn) {
        m_maxWarn = std::make_shared<CIntOption>(L"MaxWarnCount", L"1000");
        CSysOptMgr::GetInstance().AddSysOpt(m_maxWarn);
    }
    CWarnCodeTable::GetInstance().LoadLanguage(ServiceDir(), L"en");
}

bool CWarnManager::Add(const std::shared_ptr<STU_WARN_INFO> &record)
{
    // CheckOverflow and IsOverLimit lock m_lock again while it is held here, so it has to be a
    // recursive mutex.
    std::lock_guard lock(m_lock);
    if (!record || !m_opened)
        return false;
    const bool ok = Insert(record);
    // Checked even after a failed insert, because the count covers the rows already stored.
    CheckOverflow();
    return ok;
}

// Expects m_lock to be held and the store to be open, both of which Add ensures. Trimming comes
// first, so the new row is never a candidate for its own trim.
bool CWarnManager::Insert(const std::shared_ptr<STU_WARN_INFO> &record)
{
    Bound();
    try {
        CppSQLite3Statement st = m_db.compileStatement(
            "INSERT INTO warnTable(MsgTime, DeviceType, DeviceName, WarnLevel, WarnCode, MsgDesc) "
            "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        BindText(st, 1, PaddedLogTime(record->time));
        st.bind(2, record->type);
        BindText(st, 3, record->device);
        st.bind(4, record->warnlevel);
        st.bind(5, record->code);
        // The text comes from the warning-code table, not from the device.
        BindText(st, 6, CWarnCodeTable::GetInstance().Lookup(record->type, record->code));
        st.execDML();
    } catch (const CppSQLite3Exception &) {
        return false;
    }
    return true;
}

// The limit itself is still allowed: 1000 rows with a maximum of 1000 are not over, 1001 are. A
// count that fails is taken as 0, and so as not over.
bool CWarnManager::IsOverLimit(int maximum)
{
    std::lock_guard lock(m_lock);
    long long count = 0;
    try {
        CppSQLite3Query q = m_db.execQuery("SELECT COUNT(*) FROM warnTable;");
        if (!q.eof())
            count = q.getInt64Field(0, 0);
    } catch (...) {
        count = 0;
    }
    return maximum < count;
}

// Tells clients when the table is over its limit, at most about once a minute while it stays
// there. The result is true on every path, whether or not a message went out.
bool CWarnManager::CheckOverflow()
{
    std::lock_guard lock(m_lock);
    int maximum = 1000;
    if (m_maxWarn) {
        maximum = m_maxWarn->GetNumber();
        // A configured maximum below 1000 switches the notice off; 1000 applies while no option
        // has been prepared.
        if (maximum < 1000)
            return true;
    }
    if (!IsOverLimit(maximum)) {
        // Dropping back to the limit re-arms the notice, so the next overflow is announced without
        // waiting.
        m_overflowNotified = false;
        return true;
    }
    // m_nowMs, when set, replaces the clock. The steady clock is the fallback because a change of
    // the system time must not stretch or shorten the interval.
    const std::uint64_t now = m_nowMs
                                  ? m_nowMs()
                                  : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                   std::chrono::steady_clock::now().time_since_epoch())
                                                                   .count());
    // After a notice at 5000 ms, a check at 65000 stays silent and one at 65001 sends again.
    if (m_overflowNotified && now - m_lastOverflowMs > 60000)
        m_overflowNotified = false;
    if (!m_overflowNotified) {
        m_lastOverflowMs = now;
        m_overflowNotified = true;
        auto msg = std::make_unique<MSG_WARNCOUNTOVERFLOW>();
        // The message carries the limit that was exceeded, not the number of rows.
        msg->count = maximum;
        CTVKMsgBroadcaster::GetInstance().Broadcast(TVKMSG_PTR(std::move(msg)));
    }
    return true;
}

// Appends the matching rows to `rows` without clearing it, latest insert first. `total` is input
// as well as output: 0 asks for the full count, while any other value is kept and saves the
// counting. An empty page leaves it at 0, because the count arrives with the rows.
bool CWarnManager::Query(const std::wstring &start, const std::wstring &end, int offset, int limit,
                         std::uint32_t &total, const std::wstring &level,
                         std::list<std::shared_ptr<STU_WARN_INFO>> &rows)
{
    std::lock_guard lock(m_lock);
    if (!m_opened)
        return false;
    std::vector<std::wstring> values;
    std::string where = TimeConditions(start, end, values);
    if (!level.empty()) {
        // The level narrows the rows and the total alike.
        values.push_back(std::to_wstring(LeadingInt(level)));
        where += std::string(where.empty() ? " where " : " and ") + "WarnLevel = CAST(?" +
                 std::to_string(values.size()) + " AS INTEGER)";
    }
    const bool wantTotal = total == 0;
    std::string sql = "select MsgTime, DeviceType, DeviceName, WarnLevel, WarnCode, MsgDesc";
    // The count repeats the same conditions. Numbered placeholders may occur twice, so each value
    // is still bound once.
    if (wantTotal)
        sql += ", (select count(*) from warnTable" + where + ") as total";
    sql += " from warnTable" + where + " order by RecIndex desc";
    // The paging placeholders follow the conditions: with start, end and level the limit is ?4 and
    // the offset ?5.
    const int lim = static_cast<int>(values.size()) + 1;
    // A limit of 0 returns all matching rows and ignores the offset.
    if (limit != 0)
        sql += " limit ?" + std::to_string(lim) + " offset ?" + std::to_string(lim + 1);
    CppSQLite3Statement st = m_db.compileStatement(sql.c_str());
    for (size_t i = 0; i < values.size(); ++i)
        BindText(st, static_cast<int>(i) + 1, values[i]);
    if (limit != 0) {
        st.bind(lim, limit);
        // A negative offset counts as 0.
        st.bind(lim + 1, std::max(offset, 0));
    }
    for (CppSQLite3Query q = st.execQuery(); !q.eof(); q.nextRow()) {
        auto w = std::make_shared<STU_WARN_INFO>();
        w->time = PaddedLogTime(FromUtf16(q.getStringField16(0))); // a row of either form, one form out
        w->type = q.getIntField(1, 0);
        w->device = FromUtf16(q.getStringField16(2));
        // Read as 64 bits first, since an unsigned value above 2147483647 does not fit a signed
        // int.
        w->warnlevel = static_cast<std::uint32_t>(q.getInt64Field(3, 0));
        w->code = static_cast<std::uint32_t>(q.getInt64Field(4, 0));
        w->desc = FromUtf16(q.getStringField16(5));
        rows.push_back(std::move(w));
        // Column 6 is there only when the count was asked for, so wantTotal has to be tested
        // before reading it.
        if (wantTotal && total == 0)
            total = static_cast<std::uint32_t>(q.getInt64Field(6, 0));
    }
    return true;
}

bool CWarnManager::Delete(const std::wstring &start, const std::wstring &end) { return DeleteRange(start, end); }

// ---- events ------------------------------------------------------------------

CEventManager &CEventManager::GetInstance()
{
    static CEventManager instance;
    return instance;
}

bool CEventManager::CreateTable()
{
    return m_db.execDML16(u"create table eventTable(MsgTime varchar not null,\tDeviceName varchar,\t"
                          u"DeviceType unsigned char,\tSlot unsigned int,\tMsgCode unsigned int,\t"
                          u"MsgId unsigned int,\tExptType unsigned int,\tMsgDescb varchar,\t"
                          u"ExtContent varchar,\tRecIndex INTEGER PRIMARY KEY)") == 0;
}

// Stores the description the record brings, unlike the warning store, which looks its text up by
// code. No overflow notice follows; the trim in Bound is what limits this table.
bool CEventManager::Add(const std::shared_ptr<STU_EVENT_INFO> &record)
{
    std::lock_guard lock(m_lock);
    if (!record || !m_opened)
        return false;
    Bound();
    try {
        CppSQLite3Statement st = m_db.compileStatement(
            "INSERT INTO eventTable(MsgTime, DeviceName, DeviceType, Slot, MsgCode, MsgId, ExptType, MsgDescb, "
            "ExtContent) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
        BindText(st, 1, PaddedLogTime(record->time));
        BindText(st, 2, record->device);
        st.bind(3, record->type);
        st.bind(4, record->slot);
        st.bind(5, record->code);
        st.bind(6, record->id);
        st.bind(7, record->exptType);
        BindText(st, 8, record->desc);
        BindText(st, 9, record->data);
        st.execDML();
    } catch (const CppSQLite3Exception &) {
        // Rows that Bound has trimmed stay deleted, as its transaction was committed before this
        // insert.
        return false;
    }
    return true;
}

// Pages in the same way as the warning query but has no level filter. A limit of 20 with an offset
// of 40 gives the third page.
bool CEventManager::Query(const std::wstring &start, const std::wstring &end, int offset, int limit,
                          std::uint32_t &total, std::list<std::shared_ptr<STU_EVENT_INFO>> &rows)
{
    std::lock_guard lock(m_lock);
    if (!m_opened)
        return false;
    std::vector<std::wstring> values;
    const std::string where = TimeConditions(start, end, values);
    const bool wantTotal = total == 0;
    std::string sql = "select MsgTime, DeviceName, DeviceType, Slot, MsgCode, MsgId, ExptType, MsgDescb, ExtContent";
    if (wantTotal)
        sql += ", (select count(*) from eventTable" + where + ") as total";
    sql += " from eventTable" + where + " order by RecIndex desc";
    // With only a start time there is one value, so the limit is ?2 and the offset ?3.
    const int lim = static_cast<int>(values.size()) + 1;
    if (limit != 0)
        sql += " limit ?" + std::to_string(lim) + " offset ?" + std::to_string(lim + 1);
    CppSQLite3Statement st = m_db.compileStatement(sql.c_str());
    for (size_t i = 0; i < values.size(); ++i)
        BindText(st, static_cast<int>(i) + 1, values[i]);
    if (limit != 0) {
        st.bind(lim, limit);
        st.bind(lim + 1, std::max(offset, 0));
    }
    for (CppSQLite3Query q = st.execQuery(); !q.eof(); q.nextRow()) {
        auto e = std::make_shared<STU_EVENT_INFO>();
        e->time = PaddedLogTime(FromUtf16(q.getStringField16(0))); // a row of either form, one form out
        e->device = FromUtf16(q.getStringField16(1));
        e->type = q.getIntField(2, 0);
        e->slot = static_cast<std::uint32_t>(q.getInt64Field(3, 0));
        e->code = static_cast<std::uint32_t>(q.getInt64Field(4, 0));
        e->id = static_cast<std::uint32_t>(q.getInt64Field(5, 0));
        e->exptType = static_cast<std::uint32_t>(q.getInt64Field(6, 0));
        e->desc = FromUtf16(q.getStringField16(7));
        e->data = FromUtf16(q.getStringField16(8));
        rows.push_back(std::move(e));
        // The count follows the nine event columns, hence index 9; it has to move if a column is
        // added to the select.
        if (wantTotal && total == 0)
            total = static_cast<std::uint32_t>(q.getInt64Field(9, 0));
    }
    return true;
}

bool CEventManager::Delete(const std::wstring &start, const std::wstring &end) { return DeleteRange(start, end); }

} // namespace qsv
