// CModeResourceTable (type 4): saved wall layouts. One RT_MODE row per mode,
// one MODE_WINDOW row per window, one RT_MODE_SLAVE row per further wall.
// The split-screen table derives from it and shares the window and
// further-wall rows, the column text forms and the delete.
#pragma once

#include "TableCommon_p.h"

namespace resdb {

// Text forms of the mode columns that are not XML.
std::wstring ClearAreaText(const std::list<MODE_CLEAR_AREA> &areas);
std::list<MODE_CLEAR_AREA> ReadClearAreaText(const std::wstring &text);

class CModeResourceTable : public CTVKResourceTable {
public:
    explicit CModeResourceTable(int type = RT_MODE) : CTVKResourceTable(type) {}

    void ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, std::wstring &group) override;
    void AddResource(Connection &db, const std::wstring &userId, const std::wstring &groupId, TVK_RESOURCE_PTR &res,
                     TVKRESULT &result) override;
    void DeleteResource(Connection &db, const std::wstring &userId, TVK_RESOURCE_PTR &res, TVKRESULT &result,
                        std::wstring &group, TVK_RESOURCE_LIST *deleted) override;
    void GetDetailResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                           const INNER_ONLINE_USER_RESOURCE *user) override;
    void GetBaseResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                         const INNER_ONLINE_USER_RESOURCE *user) override;
    void GetBaseSelectSql(std::string &sql) override;

    // Child rows of one mode id (also used by the split-screen table).
    static void DeleteWindows(Connection &db, const std::wstring &oid);
    static void WriteWindows(Connection &db, const std::wstring &oid, const std::list<MODE_WINDOW> &windows,
                             const std::wstring &wallId);
    static void DeleteSlaves(Connection &db, const std::wstring &oid);
    static void WriteSlaves(Connection &db, const std::wstring &oid, const std::list<SLAVE_MODE> &slaves);
    // Further walls and windows of a mode record whose main fields are read.
    static void ReadSlavesAndWindows(Connection &db, MODE_RESOURCE &mode);
    // The positions 0-12 shared by RT_MODE and RT_SPLIT_SCREEN rows.
    static void ReadCommonColumns(SqlStatement &q, MODE_RESOURCE &mode);
};

} // namespace resdb
