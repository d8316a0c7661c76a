// What the table classes of the resource database share: result presets, the
// text forms of stored values (flags, "/"-separated sets), the administrator test,
// statements over long id lists split at SQLite's parameter limit, and the
// savepoint every multi-row write runs in.
//
// Every table write here is atomic by itself: it runs inside a savepoint, and
// a failing child row rolls the whole write back and is reported, so a
// caller never sees a resource stored half.
#pragma once

#include "ResourceTable_p.h"
#include "Text_p.h"
#include "ColumnXml_p.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace resdb {
namespace tables {

// --- results ---------------------------------------------------------------
constexpr TVKRESULT kResultOk = MakeResult(kOk);
constexpr TVKRESULT kResultWrongRecord = MakeResult(kNotDone); // 0x1001: record of another class
constexpr TVKRESULT kResultFailed = MakeResult(kFailed);
constexpr uint32_t kMoveRefused = kGroupMoveRefused;  // 0x1007
constexpr uint32_t kCopyTableMissing = kWriteNotOpen; // 0x1006

// Thrown inside a write when a row it must change does not exist.
struct MissingRow : std::runtime_error {
    MissingRow() : std::runtime_error("no such row") {}
};

// Runs body inside a savepoint. A wrapper exception becomes MapConstraintError
// of its text, MissingRow the "not done" status, anything else -1; on any
// failure every row the body wrote is rolled back.
TVKRESULT AtomicWrite(Connection &db, const std::function<void()> &body);

// Deletes one record in one atomic write (body runs its DELETE statements).
// The record's detail, read before its rows go, is appended to `deleted` (the
// change record of the delete carries it) only once the delete succeeded.
TVKRESULT DeleteRecordAtomically(CTVKResourceTable &table, Connection &db, const TVK_RESOURCE_PTR &res,
                                 TVK_RESOURCE_LIST *deleted, const std::function<void()> &body);

// --- identities --------------------------------------------------------------
extern const wchar_t *const kAdminId; // "RT_USER.admin"
bool IsAdminId(const std::wstring &userId);
// The table name of a type code, only when the code names a real table: the
// text of a stored LEAF or a request's type goes through the type table and
// back, so nothing but the code's own names reaches SQL. Empty when refused.
std::string SafeTableName(int type);
std::string SafeTableName(const std::wstring &typeName);

// --- simple text forms ---------------------------------------------------------
inline std::wstring FlagText(bool v) { return Bool2Str(v); }
inline bool ReadFlag(const std::wstring &text) { return Str2Bool(text.c_str()); }
// A coded column (flag, signal output) read as ReadFlag(getStringField(col))
// reads it, without a wide copy per row: the stored codes are short ASCII
// (a longer or non-ASCII text takes the wide copy).
bool FlagField(SqlStatement &q, int col);
int SignalOutputField(SqlStatement &q, int col);
std::wstring WindowTypeListText(const std::set<int32_t> &types);
std::set<int32_t> ReadWindowTypeList(const std::wstring &text);
std::wstring NumberListText(const std::set<uint32_t> &numbers);
std::set<uint32_t> ReadNumberList(const std::wstring &text);
std::vector<std::wstring> SplitSlash(const std::wstring &text);

// --- VResource/VData column envelope ------------------------------------------
// The column values are written and read by the core's helpers (ColumnXml_p.h),
// the one place that knows their XML.

// --- statements over id lists ------------------------------------------------------
// Runs "<head> <col> = ? OR <col> = ? ...<tail>" over ids, at most perStatement
// ids a statement, calling onRow for every row of every statement (queries) or
// executing them (onRow empty). Returns rows changed for DML.
int ForEachIdBatch(Connection &db, const std::string &head, const std::string &column,
                   const std::vector<std::wstring> &ids, size_t perStatement,
                   const std::function<void(SqlStatement &)> &onRow);

// Runs one DELETE statement bound with one id; returns rows changed.
int DeleteWhere(Connection &db, const std::string &sql, const std::wstring &id);

// The row's integer at a column, or def when NULL.
inline int IntOr(SqlStatement &q, int col, int def) { return q.getIntField(col, def); }
// By column name; def when NULL or when the row has no such column.
int IntByName(SqlStatement &q, const char *name, int def);
bool TextByName(SqlStatement &q, const char *name, std::wstring &out);

// Statement bindings of unsigned record fields kept in signed 32-bit columns.
inline int AsInt(uint32_t v) { return static_cast<int>(v); }

// --- window rows (a mode's and the temporary windows') ------------------------
// The stored road texts of windows written one after another: a road equal
// to the one before (a mode's windows often show one signal alike) is not
// written again.
class RoadTexts {
public:
    const std::string &Of(const std::list<WND_SPATH_NODE> &road);

private:
    const std::list<WND_SPATH_NODE> *m_last = nullptr;
    std::string m_text;
};
// Binds the window columns both window tables share, PARAM_FILE (2) to
// SPATH_ROAD (13), SUBWINDOWTYPE (16) and TRANSPARENT (17); the id, column 14
// and 15 and the order are each table's own.
void BindWindowColumns(SqlStatement &st, const MODE_WINDOW &w, const std::string &roadText);

// The kvmID a numbered table stores: the record's, or the next free number.
uint32_t TakeUintId(CTVKResourceTable &table, Connection &db, uint32_t kvmID);

// The table object serving a type code: the typed class when one exists,
// else a generic table of that code.
CTVKResourceTable *TableFor(int type);

} // namespace tables

// The typed table classes of this folder; null for codes they do not serve.
// The core's table factory asks this first.
std::unique_ptr<CTVKResourceTable> CreateTypedTable(int typeCode);

} // namespace resdb
