// CProcessorResourceTable (type 4102): video wall processors with their ports,
// their sub-systems (SUBSYSINFO) and their boards (PROCESSOR_BORADS, keyed by
// the system id so the boards of two sub-systems never replace each other).
#pragma once

#include "TableCommon_p.h"
#include "Ports_p.h"

#include <set>

namespace resdb {

class CProcessorResourceTable : public CTVKDeviceResourceTable {
public:
    CProcessorResourceTable() : CTVKDeviceResourceTable(RT_PROCESSOR) {}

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

    // The boards of one kind ("NORMAL", "DISP_BAK") of a processor's system
    // id; an empty system id reads those of every system.
    static void ReadBoards(Connection &db, const std::wstring &oid, const std::wstring &sysId,
                           std::list<DISPLAY_OUTPUT> &out, const wchar_t *kind);

private:
    // The input channels of the stored processor that a signal is tied to
    // and that the record's input list leaves out.
    static std::set<int64_t> TiedInputsLeftOut(Connection &db, const PROCESSOR_RESOURCE &p);
    void ReadRow(Connection &db, SqlStatement &q, BASE_PROCESSOR_RESOURCE &p);
    static void SaveBoards(Connection &db, const std::wstring &oid, const std::wstring &sysId,
                           const std::list<DISPLAY_OUTPUT> &boards, const wchar_t *kind);
    void Write(Connection &db, const std::wstring &groupId, const PROCESSOR_RESOURCE &p, bool add);
};

} // namespace resdb
