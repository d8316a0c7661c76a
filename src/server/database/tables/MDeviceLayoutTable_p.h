// CMDeviceLayoutTable (type 4108): multi-device layouts, a grid of rows and
// columns with the cells the devices cover (MDEVICE_POSITION rows).
#pragma once

#include "TableCommon_p.h"

namespace resdb {

class CMDeviceLayoutTable : public CTVKResourceTable {
public:
    CMDeviceLayoutTable() : CTVKResourceTable(RT_MDEVICE_LAYOUT) {}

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
    static void WritePositions(Connection &db, const std::wstring &oid, const std::list<MDEVICE_CELL> &cells);
};

} // namespace resdb
