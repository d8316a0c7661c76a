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

bool Connection::OpenExistingForOneThread(const std::filesystem::path &file)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return false;
    return open16OneThreadAtATime(u16(file.wstring()));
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
    if (!name)
        return -1;
    const int n = m_q.numFields();
    if (m_names.size() != size_t(n)) {
        m_names.clear();
        m_names.reserve(size_t(n));
        m_found.clear();
        for (int i = 0; i < n; ++i) {
            const char *f = m_q.fieldName(i);
            m_names.emplace_back(f ? f : "");
        }
    }
    // Row readers ask the same few names on every row, mostly as literals:
    // an answer found before for the same text is taken as it stands (the
    // text compared, never only its address), not searched for again.
    for (const Found &f : m_found)
        if (f.name == name && f.text == name)
            return f.index;
    int index = -1;
    for (int i = 0; i < n; ++i)
        if (sqlite3_stricmp(m_names[size_t(i)].c_str(), name) == 0) {
            index = i;
            break;
        }
    if (m_found.size() < kFoundKept)
        m_found.push_back({name, name, index});
    return index;
}

// One sqlite3_column_text per field: it gives null for NULL, and each call
// into the column API takes the connection's mutex. A null pointer that is
// not a NULL (an empty blob) reads as empty text, as before.
std::wstring SqlStatement::getStringField(int col, const std::wstring &nullValue) const
{
    const char *text = m_q.fieldValue(col);
    if (!text)
        return m_q.fieldIsNull(col) ? nullValue : std::wstring();
    return fromUtf8(text);
}

std::string_view SqlStatement::getUtf8Field(int col, std::string_view nullValue) const
{
    const char *text = m_q.fieldValue(col);
    if (!text)
        return m_q.fieldIsNull(col) ? nullValue : std::string_view();
    return text;
}

} // namespace resdb
