// The user a plug-in query is restricted to. The resource database reads its
// own form of the online user (scenes entered, KVM client flag); the master's
// online-user record has another layout, so it is never handed over as it
// is: the fields the database reads are copied into its form here. This is
// the only file that sees the database's record header.
#pragma once

#include <QSV_ResourceMgr/ResDB.h>

#include <memory>
#include <set>
#include <string>

namespace qsv {

std::shared_ptr<const ResDBUser> MakeResDBUser(const TVK_RESOURCE &header, bool kvmClient,
                                               const std::set<std::wstring> &scenes);

} // namespace qsv
