// The user a plug-in query is restricted to: a copy of the session's
// online-user record (options, permissions, entered scenes), which is the
// form the resource database reads. This is the only file that sees the
// database's record header.
#pragma once

#include <QSV_ResourceMgr/ResDB.h>
#include <QSV_ResourceRecords/OnlineUser.h>

#include <memory>
#include <set>
#include <string>

namespace qsv {

std::shared_ptr<const ResDBUser> MakeResDBUser(const INNER_ONLINE_USER_RESOURCE &user);

} // namespace qsv
