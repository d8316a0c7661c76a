// CTVKResourceTable: the base of every table class. It knows its table's
// identity (type code, table name, root group), carries the virtual slots the
// engine calls, and implements the generic writes and queries every table
// shares. Table classes (the "tables" folder) override the slots whose SQL
// differs for their type. Table and column names in statements come only from
// the type table and the code's own constants; every value is bound.
#pragma once

#include <QSV_Database/ResDBTypes.h>
#include "Result_p.h"
#include "Db_p.h"

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace resdb {

// The rows of an enumeration handed on in pages while they are read, so
// that a group of thousands of full records is never held whole: ReadRows
// gives `sink` what `target` holds each time it reaches `records` records
// and empties it; what is left at the end goes with the last call of
// Flush. Only rows read into `target` itself are paged (a list read apart
// and appended afterwards keeps its place behind them). A sink that
// answers false stops the reading: no more rows are read or handed on.
struct RowPages {
    TVK_RESOURCE_LIST *target = nullptr;
    size_t records = 1;
    const std::function<bool(TVK_RESOURCE_LIST &)> *sink = nullptr;
    bool stopped = false;

    // Hands on what `target` holds (when anything); false once stopped.
    bool Flush()
    {
        if (stopped)
            return false;
        if (target->empty())
            return true;
        stopped = !(*sink)(*target);
        target->clear();
        return !stopped;
    }
};

class CTVKResourceTable {
public:
    explicit CTVKResourceTable(int typeCode);
    virtual ~CTVKResourceTable() = default;

    int typeCode() const { return m_type; }
    const std::wstring &rootGroupId() const { return m_rootGroup; }
    const std::wstring &tableName() const { return m_tableName; }

    // --- queries ---------------------------------------------------------
    virtual TVKRESULT EnumResourceByGroup(Connection &db, const INNER_ONLINE_USER_RESOURCE *user,
                                          const std::wstring &groupId, bool detail, const TVK_RESOURCE_LIST &scene,
                                          TVK_RESOURCE_LIST &out);
    virtual TVKRESULT EnumResourceByBatch(Connection &db, const INNER_ONLINE_USER_RESOURCE *user,
                                          const std::wstring &boundary, bool backward, int limit, bool detail,
                                          const TVK_RESOURCE_LIST &scene, TVK_RESOURCE_LIST &out);
    virtual TVKRESULT EnumResource(Connection &db, const INNER_ONLINE_USER_RESOURCE *user, bool detail,
                                   const TVK_RESOURCE_LIST &scene, TVK_RESOURCE_LIST &out);
    virtual TVKRESULT QueryResourceByName(Connection &db, bool detail, TVK_RESOURCE_LIST &records,
                                          TVK_RESOURCE_LIST &out);
    virtual TVKRESULT QueryResource(Connection &db, bool detail, TVK_RESOURCE_LIST &records, TVK_RESOURCE_LIST &out,
                                    bool byName);
    virtual int GetLeafResType(Connection &db, const std::wstring &groupId);
    // Every row in detail, in natural name order. On the signal table the
    // output flags (0x01 APP, 0x02 BRELO, 0x10 PTZ, 0x04 IPVIDEO, 0x08 the
    // host's models that need initialising) keep the rows matching any set
    // flag; 0x08 with no model reported matches nothing.
    virtual TVKRESULT EnumDetailResource(Connection &db, int flags, TVK_RESOURCE_LIST &out);
    // The rows of one id, each read by GetDetailResourceByOid.
    virtual TVKRESULT EnumDetailResourceByOid(Connection &db, const std::wstring &oid, int flags,
                                              TVK_RESOURCE_LIST &out);
    // The RESOURCE_COPY entries (OID, GROUPID) of the given records, in record order.
    virtual void GetCopyResource(Connection &db, int type, const TVK_RESOURCE_LIST &records,
                                 std::list<RESOURCE_COPY_ENTRY> &out);
    // The first row whose detail record `match` accepts; false when none does.
    using MatchFn = bool (*)(const TVK_RESOURCE_PTR &candidate, const void *key);
    virtual bool SearchResource(Connection &db, const INNER_ONLINE_USER_RESOURCE *user, MatchFn match, const void *key,
                                TVK_RESOURCE_PTR &out);
    // Name searches: match kind 2 begins with, 3 contains, 4 ends with, else
    // the text is a LIKE pattern of its own. Rights mode 0 searches every row,
    // 2 nothing, any other only the user's grants (the administrator: every row).
    virtual void SearchResourceByName(Connection &db, const INNER_ONLINE_USER_RESOURCE *user, int rightsMode,
                                      int matchKind, bool detail, const std::list<std::wstring> &texts,
                                      TVK_RESOURCE_LIST &out);
    virtual void SearchResourceByNameEx(Connection &db, const INNER_ONLINE_USER_RESOURCE *user, int rightsMode,
                                        int matchKind, bool detail, const std::list<std::wstring> &texts,
                                        std::list<SEARCH_RESOURCE> &out);
    // Gives every record of this table found in `records` its chain of parent
    // groups (nearest first, without the root group); found records leave
    // `records`. A stored cycle of group parents ends at the first repeat.
    virtual void QueryResourceParentGroup(Connection &db, TVK_RESOURCE_LIST &records,
                                          std::list<PARENT_GROUP_ENTRY> &entries);

    // --- writes ----------------------------------------------------------
    virtual void ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, std::wstring &oldGroup);
    virtual TVKRESULT ModifyValue(Connection &db, const std::wstring &oid, const std::wstring &column,
                                  const std::wstring &value);
    virtual void AddResource(Connection &db, const std::wstring &userId, const std::wstring &groupId,
                             TVK_RESOURCE_PTR &res, TVKRESULT &result);
    virtual void UpdateResource(Connection &db, const std::wstring &userId, const std::wstring &groupId,
                                TVK_RESOURCE_PTR &res, TVKRESULT &result);
    virtual void ReplaceResource(Connection &db, const std::wstring &parentGroup, TVK_RESOURCE_PTR &res,
                                 TVKRESULT &result);
    virtual void DeleteResource(Connection &db, const std::wstring &userId, TVK_RESOURCE_PTR &res, TVKRESULT &result,
                                std::wstring &group, TVK_RESOURCE_LIST *deleted);
    virtual void DelSignalOfGroup(Connection &db, const std::wstring &userId, TVK_RESOURCE_PTR &res, TVKRESULT &result,
                                  std::wstring &group, TVK_RESOURCE_LIST *deleted);
    virtual void MoveResource(Connection &db, const std::wstring &newGroup, TVK_RESOURCE_PTR &res, TVKRESULT &result,
                              std::wstring &oldGroup);
    virtual void CopyResource(Connection &db, const std::wstring &userId, const std::wstring &groupId,
                              TVK_RESOURCE_PTR &res, TVKRESULT &result);

    // --- row readers -----------------------------------------------------
    virtual void GetDetailResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                   const INNER_ONLINE_USER_RESOURCE *user);
    virtual void GetBaseResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                 const INNER_ONLINE_USER_RESOURCE *user);
    // The record of a row found by id; by default the detail record.
    virtual void GetDetailResourceByOid(Connection &db, SqlStatement &q, const std::wstring &oid, TVK_RESOURCE_PTR &res,
                                        const INNER_ONLINE_USER_RESOURCE *user);
    virtual void GetBaseSelectSql(std::string &sql);
    virtual bool IsNameCaseInsensitive() { return false; }

    // --- rights ----------------------------------------------------------
    virtual bool HasFullRight(Connection &db, const std::wstring &userId, const std::wstring &groupId);
    virtual TVKRESULT EnumOperableGroupByGroup(Connection &db, const std::wstring &userId, const std::wstring &groupId,
                                               bool detail, TVK_RESOURCE_LIST &out);
    virtual TVKRESULT EnumOperableGroupByBatch(Connection &db, const std::wstring &userId, const std::wstring &boundary,
                                               bool backward, int limit, bool detail, TVK_RESOURCE_LIST &out);
    virtual TVKRESULT EnumOperableGroup(Connection &db, const std::wstring &userId, bool detail,
                                        TVK_RESOURCE_LIST &out);

    // --- shared helpers for the table classes ----------------------------
    // The group the row of `oid` is in (the root group for none); throws
    // when it cannot be read.
    std::wstring GetGroupId(Connection &db, const std::wstring &oid, std::wstring &group);
    uint32_t NextUintId(Connection &db);
    void ProbeUintId(Connection &db);
    // Appends the records of the statement's rows; false when a row could
    // not be read (what was read before it stays in `out`).
    [[nodiscard]] bool ReadRows(Connection &db, SqlStatement &q, bool detail, TVK_RESOURCE_LIST &out,
                  const INNER_ONLINE_USER_RESOURCE *user);
    // Every row of `select` (the table's head, with no condition), in natural
    // name order, read in ranges on several connections at once. False when
    // the table is too small for it, keeps no sort key, `db` is inside a
    // caller's transaction or the connections cannot be had: the caller then
    // reads it on one thread.
    bool ReadAllInRanges(Connection &db, const std::string &select, bool detail, TVK_RESOURCE_LIST &out);
    static void ReadOidAndName(SqlStatement &q, TVK_RESOURCE &res);
    static TVKRESULT MapConstraintError(const char *message);

    // Columns the host may change through ModifyValue; anything else is refused.
    static bool IsModifiableColumn(const std::wstring &column);
    // Parameters one statement may bind (SQLite's default build limit).
    static constexpr size_t kMaxParams = 999;

protected:
    // The name search shared by both result forms; onRow gets each row read.
    void SearchByName(Connection &db, const INNER_ONLINE_USER_RESOURCE *user, int rightsMode, int matchKind,
                      bool detail, const std::list<std::wstring> &texts,
                      const std::function<void(SqlStatement &, TVK_RESOURCE_PTR &)> &onRow);
    const std::string &tableNameUtf8() const { return m_tableNameUtf8; }
    // " ORDER BY" the natural name order, along the sort key where the table has one.
    const char *orderByName() const;
    // The select of every column (detail) or of the base columns, without a
    // condition.
    const std::string &head(bool detail);
    bool hasCopyTable(Connection &db);

private:
    int m_type;
    std::wstring m_rootGroup;
    std::wstring m_tableName;
    // Kept with the name: every statement of a read is built from them.
    std::string m_tableNameUtf8;
    bool m_nameKey = false;
    std::string m_countSql;
    // The rows of the last whole read of the table, or -1 before one: a
    // table that small last time is read on one thread without counting it
    // first (the count cost a statement and a read transaction of its own on
    // every list of a small type). Either way of reading gives the same rows
    // in the same order, so a stale figure only costs one read its speed.
    std::atomic<long long> m_rowsLastRead{-1};
    // head(false), head(true) and each followed by the name order: built on
    // first use (the base select is the table class's own), then only read.
    struct Heads {
        std::string head[2];
        std::string ordered[2];
    };
    std::once_flag m_headsOnce;
    Heads m_heads;
    const Heads &heads();
    std::atomic<uint8_t> m_uintIdState{0}; // 0 unknown, 1 has UINTID, 255 none
    std::atomic<int32_t> m_copyState{0};   // 0 unknown, 1 RESOURCE_COPY exists, 2 none
};

// Tests: called once a ranged read's first connection has begun its
// transaction and before the others begin theirs (commits held meanwhile).
void SetRangedReadHookForTests(std::function<void()> hook);

// The leaf type stored for a group (0 when the group is not in RT_GROUP).
int QueryLeafResType(Connection &db, const std::wstring &groupId);

// A page of rows after (forward) or before (backward) a boundary name in
// natural order, ascending. `selectWithWhere` ends in "WHERE" or "AND"; the
// statement binds the boundary and then the page size after its own values.
// The NAME indexes of the schema carry the same collation, so a page walks
// the index instead of sorting the table.
std::string PageSql(const std::string &selectWithWhere, bool backward, bool keyed = true);
// The members of one group in name order (`select` without WHERE, then
// `andClause`, empty or starting with " AND", then `order`); a root group
// takes the rows without a group too. Binds the group first. The tables'
// (GROUPID, NAME_KEY) index answers it from the group's own rows, in order.
std::string GroupMembersSql(const std::string &select, const std::string &table, bool root,
                            const std::string &andClause, const char *order);
// The filter of the signals' flagged detail enumeration (0x01 APP, 0x02
// BRELO, 0x04 IPVIDEO outputs, 0x10 PTZ, 0x08 the models the drivers
// report, bound as one JSON list when `withModels`): " WHERE a OR b ...",
// empty when the flags match nothing. A filtered read orders by
// kOrderByKeyScanned.
std::string SignalFlagsWhere(int flags, bool withModels);
// The name order with the "+" keeping the name index out of the plan: a
// filtered read scans (or searches its own index) and sorts what matched,
// where walking the name index looks every row up on its own.
inline constexpr const char *kOrderByKeyScanned = " ORDER BY +NAME_KEY, rowid;";
// Tables that keep their natural name order in the NAME_KEY column.
extern const char *const kNameKeyTables[10];
bool HasNameKey(const std::string &table);

// JSON array text of the ids, bound as one parameter and opened with json_each,
// so a list of any length fits one statement.
std::string JsonArray(const std::vector<std::wstring> &ids);

// Debug output of statement errors (the log of the library).
// Diagnostics and errors of the plug-in, written to the host's log.
void DebugOutput(const std::string &message);
void LogToHost(bool error, const std::string &message);

} // namespace resdb
