// Warning and event stores (see log_stores.h).
#include "log_stores.h"

#include "text_p.h"

#include <filesystem>

namespace qsv {

namespace {

std::u16string Path16(const std::wstring &p) { return ToUtf16(p); }

void BindText(CppSQLite3Statement &st, int index, const std::wstring &text) { st.bind(index, ToUtf16(text)); }

} // namespace

bool CLogStoreBase::Open(const std::wstring &path)
{
    std::lock_guard lock(m_lock);
    m_path = path;
    std::error_code ec;
    // Tested before the open, because SQLite creates a missing file and a later test would find
    // it. Only a new file gets its table here, and if that creation fails, m_opened ends up false
    // and Add refuses records.
    const bool existed = std::filesystem::exists(ToUtf8(path), ec);
    m_opened = m_db.openLog16(Path16(path));
    if (m_opened && !existed)
        m_opened = CreateTable();
    return m_opened;
}

// Clearing m_opened under the lock makes a later Add return false before it touches the closed
// database.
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
    return m_db.countRows(ToUtf16(FromUtf8(Table())));
}

// Takes no lock itself: both Add methods call it with m_lock held, just before their insert. With
// trimAboveRows 100 and keepRows 80, the insert at 100 rows still goes through, and the next Add
// finds 101, trims to 80 and inserts the 81st.
void CLogStoreBase::Bound()
{
    if (m_db.countRows(ToUtf16(FromUtf8(Table()))) <= m_limits.trimAboveRows)
        return;
    // Keep the newest rows (by MsgTime); ties at the boundary may keep more.
    try {
        // MsgTime is compared as text, so the newest rows are those whose time strings sort last.
        // With a limit of 2 and times 10:00, 10:01, 10:01, 10:01, the subquery yields 10:01 twice
        // and three rows stay.
        const std::string sql = std::string("DELETE FROM ") + Table() + " WHERE MsgTime NOT IN (SELECT MsgTime FROM " +
                                Table() + " ORDER BY MsgTime DESC LIMIT ?1)";
        m_db.beginTransaction();
        CppSQLite3Statement st = m_db.compileStatement(sql.c_str());
        st.bind(1, m_limits.keepRows);
        st.execDML();
        st.finalize();
        m_db.commitTransaction();
    } catch (const CppSQLite3Exception &) {
        // The rows stay as they were and Add still inserts its record; the count remains above the
        // limit, so the next Add tries the trim again.
        m_db.rollbackTransaction();
        return;
    }
    // A big file is compacted after a trim has freed pages, not before every
    // insert: vacuuming a large file on each row would stall the writer.
    std::error_code ec;
    auto size = std::filesystem::file_size(ToUtf8(m_path), ec);
    // On failure file_size returns the largest possible value, which would pass the size test, so
    // ec is checked first.
    if (!ec && size > m_limits.vacuumAboveBytes) {
        // Runs after the commit because SQLite refuses VACUUM inside a transaction.
        m_db.vacuum();
        ++m_vacuums;
    }
}

// ---- warnings ----------------------------------------------------------------

CWarnManager &CWarnManager::GetInstance()
{
    static CWarnManager instance;
    return instance;
}

bool CWarnManager::CreateTable()
{
    return m_db.execDML16(u"create table warnTable(MsgTime varchar not null,\tDeviceType unsigned char,\t"
                          u"DeviceName varchar,\tWarnLevel unsigned int,\tWarnCode unsigned int,\t"
                          u"MsgDesc varchar,\tRecIndex INTEGER PRIMARY KEY)") == 0;
}

// Returns false for a null record, a store that is not open or a failed insert. RecIndex is left
// out of the insert, so SQLite assigns it.
bool CWarnManager::Add(const std::shared_ptr<STU_WARN_INFO> &record)
{
    std::lock_guard lock(m_lock);
    if (!record || !m_opened)
        return false;
    Bound();
    try {
        CppSQLite3Statement st = m_db.compileStatement(
            "INSERT INTO warnTable(MsgTime, DeviceType, DeviceName, WarnLevel, WarnCode, MsgDesc) "
            "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        BindText(st, 1, record->time);
        st.bind(2, record->type);
        BindText(st, 3, record->device);
        st.bind(4, record->warnlevel);
        st.bind(5, record->code);
        BindText(st, 6, record->desc);
        st.execDML();
    } catch (const CppSQLite3Exception &) {
        return false;
    }
    return true;
}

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

bool CEventManager::Add(const std::shared_ptr<STU_EVENT_INFO> &record)
{
    // Held from the m_opened test to the insert, so Close cannot come between them.
    std::lock_guard lock(m_lock);
    if (!record || !m_opened)
        return false;
    Bound();
    try {
        CppSQLite3Statement st = m_db.compileStatement(
            "INSERT INTO eventTable(MsgTime, DeviceName, DeviceType, Slot, MsgCode, MsgId, ExptType, MsgDescb, "
            "ExtContent) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
        BindText(st, 1, record->time);
        // Name comes before type here, the reverse of warnTable; the numbers must follow this
        // INSERT's column list.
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
        return false;
    }
    return true;
}

} // namespace qsv
