// Shared machinery of the table classes (see TableCommon_p.h).
#include "TableCommon_p.h"
#include "Engine_p.h"

#include <QSV_ResourceRecords/ResourceXml.h>

#include <pugixml.hpp>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <sstream>

namespace resdb {
namespace tables {

const wchar_t *const kAdminId = L"RT_USER.admin";

bool IsAdminId(const std::wstring &userId) { return iequals(userId, kAdminId); }

TVKRESULT AtomicWrite(Connection &db, const std::function<void()> &body)
{
    try {
        CppSQLite3Savepoint sp(db);
        body();
        sp.release();
        return kResultOk;
    } catch (const CppSQLite3Exception &e) {
        DebugOutput(e.what());
        return CTVKResourceTable::MapConstraintError(e.what());
    } catch (const MissingRow &) {
        return kResultWrongRecord;
    } catch (const std::exception &e) {
        DebugOutput(e.what());
        return kResultFailed;
    } catch (...) {
        return kResultFailed;
    }
}

TVKRESULT DeleteRecordAtomically(CTVKResourceTable &table, Connection &db, const TVK_RESOURCE_PTR &res,
                                 TVK_RESOURCE_LIST *deleted, const std::function<void()> &body)
{
    TVK_RESOURCE_LIST gone;
    if (deleted) {
        TVK_RESOURCE_LIST one{res};
        table.QueryResource(db, true, one, gone, false);
    }
    const TVKRESULT result = AtomicWrite(db, body);
    if (deleted && Succeeded(result))
        deleted->splice(deleted->end(), gone);
    return result;
}

std::string SafeTableName(int type)
{
    if (type == RT_NOTSUPPORTED)
        return {};
    const wchar_t *name = ResourceType2Str(type);
    if (!name || !*name)
        return {};
    std::wstring n(name);
    if (iequals(n, L"RT_NOTSUPPORTED") || Str2ResourceType(name) != type)
        return {};
    return toUtf8(n);
}

std::string SafeTableName(const std::wstring &typeName) { return SafeTableName(Str2ResourceType(typeName.c_str())); }

// ---------------------------------------------------------------------------
// Simple text forms
// ---------------------------------------------------------------------------

std::vector<std::wstring> SplitSlash(const std::wstring &text)
{
    std::vector<std::wstring> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L'/', start);
        if (end == std::wstring::npos)
            end = text.size();
        if (end > start)
            out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::wstring WindowTypeListText(const std::set<int32_t> &types)
{
    std::wstring out;
    for (int32_t t : types) {
        out += WindowType2Str(t);
        out += L'/';
    }
    return out;
}

std::set<int32_t> ReadWindowTypeList(const std::wstring &text)
{
    std::set<int32_t> out;
    for (const auto &piece : SplitSlash(text))
        out.insert(Str2WindowType(piece.c_str()));
    return out;
}

std::wstring NumberListText(const std::set<uint32_t> &numbers)
{
    std::wstring out;
    for (uint32_t n : numbers)
        out += std::to_wstring(n) + L"/";
    return out;
}

std::set<uint32_t> ReadNumberList(const std::wstring &text)
{
    std::set<uint32_t> out;
    for (const auto &piece : SplitSlash(text)) {
        wchar_t *end = nullptr;
        unsigned long long v = std::wcstoull(piece.c_str(), &end, 10);
        if (end != piece.c_str() && v <= 0xFFFFFFFFull)
            out.insert(uint32_t(v));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Statements
// ---------------------------------------------------------------------------

int ForEachIdBatch(Connection &db, const std::string &head, const std::string &column,
                   const std::vector<std::wstring> &ids, size_t perStatement,
                   const std::function<void(SqlStatement &)> &onRow)
{
    int changed = 0;
    if (perStatement == 0)
        perStatement = 1;
    for (size_t start = 0; start < ids.size(); start += perStatement) {
        const size_t n = std::min(perStatement, ids.size() - start);
        std::string sql = head;
        for (size_t i = 0; i < n; ++i)
            sql += (i == 0 ? " " : " OR ") + column + " = ?";
        sql += ";";
        auto st = db.prepare(sql);
        for (size_t i = 0; i < n; ++i)
            st.bind(int(i + 1), ids[start + i]);
        if (onRow) {
            while (st.step())
                onRow(st);
        } else {
            changed += st.execDML();
        }
    }
    return changed;
}

int DeleteWhere(Connection &db, const std::string &sql, const std::wstring &id)
{
    auto st = db.prepare(sql);
    st.bind(1, id);
    return st.execDML();
}

namespace {

// fn(const wchar_t *) on a column's text as wide text.
template <class Fn> auto OnWideText(std::string_view utf8, Fn fn)
{
    wchar_t wide[32];
    if (utf8.size() < std::size(wide) &&
        std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::copy(utf8.begin(), utf8.end(), wide);
        wide[utf8.size()] = L'\0';
        return fn(static_cast<const wchar_t *>(wide));
    }
    const std::wstring text = fromUtf8(utf8);
    return fn(text.c_str());
}

template <class Fn> auto OnWideText(SqlStatement &q, int col, Fn fn) { return OnWideText(q.getUtf8Field(col), fn); }

} // namespace

bool FlagField(SqlStatement &q, int col)
{
    // The flags are stored as "true" or "false", as the writers put them:
    // those two are answered as the vocabulary answered them once, without
    // a wide copy and a look-up on every row of an enumeration.
    static const bool kTrue = Str2Bool(L"true");
    static const bool kFalse = Str2Bool(L"false");
    const std::string_view utf8 = q.getUtf8Field(col);
    if (utf8 == "true")
        return kTrue;
    if (utf8 == "false")
        return kFalse;
    return OnWideText(utf8, [](const wchar_t *t) { return Str2Bool(t); });
}

int SignalOutputField(SqlStatement &q, int col)
{
    return OnWideText(q, col, [](const wchar_t *t) { return Str2SignalOutput(t); });
}

int IntByName(SqlStatement &q, const char *name, int def)
{
    const int col = q.fieldIndex(name);
    return col < 0 ? def : q.getIntField(col, def);
}

bool TextByName(SqlStatement &q, const char *name, std::wstring &out)
{
    const int col = q.fieldIndex(name);
    if (col < 0)
        return false;
    out = q.getStringField(col);
    return true;
}

uint32_t TakeUintId(CTVKResourceTable &table, Connection &db, uint32_t kvmID)
{
    return kvmID != 0 ? kvmID : table.NextUintId(db);
}

CTVKResourceTable *TableFor(int type)
{
    // The engine's object when it has one for the code; otherwise (a table
    // used before start-up, as in the table tests) one object per code for
    // the whole process, made on first use. Table objects keep no per-call
    // state, so sharing them is safe.
    if (CTVKResourceTable *engine = CTVKDB::GetInstance().GetTable(type); engine && engine->typeCode() == type)
        return engine;
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<CTVKResourceTable>> own;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = own.find(type);
    if (it == own.end()) {
        auto table = CreateTypedTable(type);
        if (!table)
            table = std::make_unique<CTVKResourceTable>(type);
        it = own.emplace(type, std::move(table)).first;
    }
    return it->second.get();
}

const std::string &RoadTexts::Of(const std::list<WND_SPATH_NODE> &road)
{
    if (!m_last || !(*m_last == road)) {
        m_text = WriteSpathRoadUtf8(road);
        m_last = &road;
    }
    return m_text;
}

void BindWindowColumns(SqlStatement &st, const MODE_WINDOW &w, const std::string &roadText)
{
    st.bind(2, w.paramfile);
    st.bind(3, w.groupid);
    st.bind(4, std::wstring(WindowType2Str(w.type)));
    st.bind(5, w.rect.left);
    st.bind(6, w.rect.top);
    st.bind(7, AsInt(w.rect.width));
    st.bind(8, AsInt(w.rect.height));
    st.bind(9, AsInt(w.WallDesktopmode));
    st.bind(10, AsInt(w.zOrder));
    st.bind(11, AsInt(w.loop));
    st.bind(12, AsInt(w.cube));
    st.bind(13, roadText);
    st.bind(16, w.subWindowType);
    st.bind(17, w.Transparent);
}

} // namespace tables
} // namespace resdb
