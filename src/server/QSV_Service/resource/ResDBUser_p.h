// The user a plug-in query is restricted to: the session's online-user
// record (options, permissions, entered scenes), which is the form the
// resource database reads, passed as the plug-in's opaque user.
#pragma once

#include <QSV_ResourceMgr/ResDB.h>
#include <QSV_ResourceRecords/OnlineUser.h>

#include <memory>
#include <set>
#include <string>

namespace qsv {

// Null for null; valid while the caller holds `user`.
const ResDBUser *ResDBUserView(const INNER_ONLINE_USER_RESOURCE *user);

} // namespace qsv
