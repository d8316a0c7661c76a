// CUserRightTable: what an operator may operate, kept in three tables:
// single resources of a type (USER_OPERABLE_RES), groups (USER_OPERABLE_GROUP)
// and areas of walls (USER_WALL_RES). Not a resource table: the rights
// exports make one for the call, and the group, mode, plan and user tables use
// it to grant and withdraw as resources come and go.
#pragma once

#include "TableCommon_p.h"

namespace resdb {

using USER_RIGHT_LIST = std::list<USER_RIGHT_PTR>;

class CUserRightTable {
public:
    virtual ~CUserRightTable() = default;

    // Kind 1: the groups the user may operate directly inside groupId (natural
    // name order). Kind 7: every wall area of the user. Another kind: the ids
    // of that type's resources granted to the user (only those filed in
    // groupId when it is not empty), then the groups granted as resources of
    // the type. Kind 0 leaves out alone. A failing read reports -1 and keeps
    // what it read.
    virtual TVKRESULT GetUserRight(Connection &db, const std::wstring &userId, int type, const std::wstring &groupId,
                                   USER_RIGHT_PTR &out);

    // Grants, then withdrawals (an id in both ends withdrawn); the kind is the
    // type of the first grant, else of the first withdrawal. Kind 7 with grants
    // replaces all of the user's wall areas; areas with a bound of -1 are not
    // stored. All or nothing: a failing statement rolls the call back and is
    // reported.
    virtual TVKRESULT SetUserRight(Connection &db, const std::wstring &userId, const USER_RIGHT_LIST &grant,
                                   const USER_RIGHT_LIST &revoke);

    // Helpers for the tables: one right of a type over a set of ids.
    static USER_RIGHT_PTR MakeResourceRight(int type, std::set<std::wstring> ids);
    static void Grant(Connection &db, const std::wstring &userId, int type, std::set<std::wstring> ids);
    static void Revoke(Connection &db, const std::wstring &userId, int type, std::set<std::wstring> ids);
};

} // namespace resdb
