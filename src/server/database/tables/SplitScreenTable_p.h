// CSplitScreenResourceTable (type 4110): a mode whose wall area is divided
// into a grid. Stored in RT_SPLIT_SCREEN with the mode's column forms; its
// windows and further walls are the mode table's child rows.
#pragma once

#include "ModeTable_p.h"

namespace resdb {

class CSplitScreenResourceTable : public CModeResourceTable {
public:
    CSplitScreenResourceTable() : CModeResourceTable(RT_SPLIT_SCREEN) {}

    void ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, std::wstring &group) override;
    void AddResource(Connection &db, const std::wstring &userId, const std::wstring &groupId, TVK_RESOURCE_PTR &res,
                     TVKRESULT &result) override;
    void GetDetailResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                           const INNER_ONLINE_USER_RESOURCE *user) override;
    void GetBaseSelectSql(std::string &sql) override;
};

} // namespace resdb
