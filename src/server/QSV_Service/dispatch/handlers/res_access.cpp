// The handlers' way to the resource manager (see res_access.h).
#include "res_access.h"

#include "text_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceMgr/ResourceMgr.h>

namespace qsv::handlers {

std::shared_ptr<USER_RESOURCE> FindUserByName(const std::wstring &name)
{
    auto &mgr = CTVKResourceMgr::GetInstance();
    auto found = std::dynamic_pointer_cast<USER_RESOURCE>(mgr.FindResourceByName(RT_USER, name));
    if (!found)
        return nullptr;
    // The manager hands out shared records without their secret: the login
    // works on its own copy with the stored hash.
    auto user = std::make_shared<USER_RESOURCE>(*found);
    std::wstring hash;
    if (!mgr.GetUserPasswordHash(found->name, hash))
        hash.clear();
    user->password = hash;
    return user;
}

} // namespace qsv::handlers
