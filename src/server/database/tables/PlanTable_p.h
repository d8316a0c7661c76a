// CPlanResourceTable (type 5): plans with their run data (manual, repeat,
// week days, schedule, extra schedule list) and their steps, one PLAN_EVENT
// row per step in step order.
#pragma once

#include "TableCommon_p.h"

namespace resdb {

std::wstring WeekText(const std::set<uint32_t> &days);
std::set<uint32_t> ReadWeekText(const std::wstring &text);

class CPlanResourceTable : public CTVKResourceTable {
public:
    CPlanResourceTable() : CTVKResourceTable(RT_PLAN) {}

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

private:
    static void WriteSteps(Connection &db, const PLAN_RESOURCE &plan);
};

} // namespace resdb
