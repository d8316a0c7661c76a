// The handlers' way to the resource manager: the few lookups and changes
// they make, in one place, so that the manager's interface meets the
// handlers here only.
#pragma once

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <memory>
#include <string>

namespace qsv::handlers {

// The user record of a login name, with its stored password hash, or empty.
std::shared_ptr<USER_RESOURCE> FindUserByName(const std::wstring &name);

} // namespace qsv::handlers
