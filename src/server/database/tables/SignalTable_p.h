// CSignalResourceTable (type 3): input sources, numbered by a unique UINTID,
// with copies in further groups through RESOURCE_COPY.
#pragma once

#include "TableCommon_p.h"

namespace resdb {

class CSignalResourceTable : public CTVKResourceTable {
public:
    CSignalResourceTable() : CTVKResourceTable(RT_SIGNAL) {}

    void ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, std::wstring &group) override;
    void AddResource(Connection &db, const std::wstring &userId, const std::wstring &groupId, TVK_RESOURCE_PTR &res,
                     TVKRESULT &result) override;
    void UpdateResource(Connection &db, const std::wstring &userId, const std::wstring &groupId, TVK_RESOURCE_PTR &res,
                        TVKRESULT &result) override;
    void CopyResource(Connection &db, const std::wstring &userId, const std::wstring &groupId, TVK_RESOURCE_PTR &res,
                      TVKRESULT &result) override;
    void DeleteResource(Connection &db, const std::wstring &userId, TVK_RESOURCE_PTR &res, TVKRESULT &result,
                        std::wstring &group, TVK_RESOURCE_LIST *deleted) override;
    void GetDetailResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                           const INNER_ONLINE_USER_RESOURCE *user) override;
    void GetBaseResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                         const INNER_ONLINE_USER_RESOURCE *user) override;
    void GetBaseSelectSql(std::string &sql) override;

private:
    static void ReadSignalRow(SqlStatement &q, BASE_SIGNAL_RESOURCE &s);
};

// Places a copy of oid in groupId (RESOURCE_COPY), shared by the signal and
// text-style tables.
TVKRESULT CopyIntoGroup(Connection &db, const std::wstring &oid, const std::wstring &groupId, const wchar_t *typeName);

} // namespace resdb
