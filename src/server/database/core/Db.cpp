// The library's additions to the SQLite wrapper (see Db_p.h).
#include "Db_p.h"
#include "Text_p.h"

#include <sqlite3.h>

namespace resdb {

bool Connection::OpenExisting(const std::filesystem::path &file)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return false;
    return open16(u16(file.wstring()));
}

void Connection::OpenOrCreate(const std::filesystem::path &file) { open(file.string().c_str()); }

int Connection::ExecScript(const std::string &sql, std::string *message)
{
    return ::CppSQLite3DB::ExecScript(sql.c_str(), message);
}

SqlStatement Connection::prepare(const std::string &sql) { return SqlStatement(compileStatement(sql.c_str())); }

void SqlStatement::bind(int index, const std::wstring &value) { m_st.bind(index, toUtf8(value)); }

void SqlStatement::start()
{
    m_q = m_st.execQuery();
    m_started = true;
    m_pending = true;
}

bool SqlStatement::step()
{
    // The run may have started already (a column look-up before the first
    // step); its first row is then still to be handed out.
    if (!m_started)
        start();
    if (m_pending)
        m_pending = false;
    else if (!m_q.eof())
        m_q.nextRow();
    return !m_q.eof();
}

int SqlStatement::execDML()
{
    m_q.finalize();
    m_started = false;
    return m_st.execDML();
}

void SqlStatement::reset()
{
    m_q.finalize();
    m_started = false;
    m_st.reset();
}

int SqlStatement::numFields()
{
    if (!m_started)
        start();
    return m_q.numFields();
}

int SqlStatement::fieldIndex(const char *name)
{
    if (!m_started)
        start();
    const int n = m_q.numFields();
    for (int i = 0; i < n; ++i) {
        const char *f = m_q.fieldName(i);
        if (f && name && sqlite3_stricmp(f, name) == 0)
            return i;
    }
    return -1;
}

std::wstring SqlStatement::getStringField(int col, const std::wstring &nullValue) const
{
    if (m_q.fieldIsNull(col))
        return nullValue;
    return fromUtf8(m_q.getStringField(col, ""));
}

} // namespace resdb
