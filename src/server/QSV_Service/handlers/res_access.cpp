// The handlers' way to the resource manager (see res_access.h).
#include "res_access.h"

#include "managers_least.h"
#include "text_p.h"

#include <QSV_CommonHelper/EnumTables.h>

namespace qsv::handlers {

std::shared_ptr<USER_RESOURCE> FindUserByName(const std::wstring &name)
{
    std::list<std::shared_ptr<TVK_RESOURCE>> users;
    CTVKResourceMgr::GetInstance().EnumByType(RT_USER, users);
    for (const auto &u : users)
        if (auto user = std::dynamic_pointer_cast<USER_RESOURCE>(u); user && user->name == name)
            return user;
    return nullptr;
}

} // namespace qsv::handlers
