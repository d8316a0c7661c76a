// CUserResourceTable (type 2): operator accounts. Passwords are stored only
// as salted hashes; the administrator ("RT_USER.admin") can be neither
// deleted nor demoted. A user's right rows go with it, and the rows of a type
// whose access option no longer needs them are cleared on modify.
#pragma once

#include "TableCommon_p.h"

namespace resdb {

class CUserResourceTable : public CTVKResourceTable {
public:
    CUserResourceTable() : CTVKResourceTable(RT_USER) {}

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
    bool IsNameCaseInsensitive() override { return true; }

    // The stored form of a password a record carries: a hash stays as it is,
    // clear text is hashed.
    static std::string StoredPassword(const std::wstring &password);

private:
    static void ReadUserRow(SqlStatement &q, BASE_USER_RESOURCE &u);
    static void ClearRights(Connection &db, const std::wstring &userId, int type);
};

} // namespace resdb
