// CCubeResourceTable: display cubes (RT_CUBE) and LED sending boxes
// (type 4114, RT_SENDBOX), two tables of one row layout, with their input and
// output ports in the signal-path port tables.
#pragma once

#include "TableCommon_p.h"
#include "Ports_p.h"

namespace resdb {

class CCubeResourceTable : public CTVKDeviceResourceTable {
public:
    explicit CCubeResourceTable(int type) : CTVKDeviceResourceTable(type) {}

    void AddResource(Connection &db, const std::wstring &userId, const std::wstring &groupId, TVK_RESOURCE_PTR &res,
                     TVKRESULT &result) override;
    void ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, std::wstring &group) override;
    void DeleteResource(Connection &db, const std::wstring &userId, TVK_RESOURCE_PTR &res, TVKRESULT &result,
                        std::wstring &group, TVK_RESOURCE_LIST *deleted) override;
    void GetDetailResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                           const INNER_ONLINE_USER_RESOURCE *user) override;
    void GetBaseResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                         const INNER_ONLINE_USER_RESOURCE *user) override;
    void GetBaseSelectSql(std::string &sql) override;

private:
    void ReadRow(SqlStatement &q, BASE_CUBE_RESOURCE &c);
    static void SavePorts(Connection &db, const CUBE_RESOURCE &c);
    void Insert(Connection &db, const std::wstring &groupId, const CUBE_RESOURCE &c);
};

// The sending boxes' table class.
class CSendBoxResourceTable : public CCubeResourceTable {
public:
    CSendBoxResourceTable() : CCubeResourceTable(RT_SENDBOX) {}
};

} // namespace resdb
