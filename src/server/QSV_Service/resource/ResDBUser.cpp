// Translation of the master's online user into the database's form (see
// ResDBUser_p.h).
#include "ResDBUser_p.h"

#include <QSV_Database/ResDBTypes.h>

namespace qsv {

struct ResDBUser : INNER_ONLINE_USER_RESOURCE {};

std::shared_ptr<const ResDBUser> MakeResDBUser(const TVK_RESOURCE &header, bool kvmClient,
                                               const std::set<std::wstring> &scenes)
{
    auto user = std::make_shared<ResDBUser>();
    static_cast<TVK_RESOURCE &>(*user) = header;
    user->kvmClient = kvmClient ? 1 : 0;
    user->scenes = scenes;
    return user;
}

} // namespace qsv
