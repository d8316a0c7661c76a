// The online user that stands for the service (see service_user.h).
#include "service_user.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <mutex>

namespace qsv {

const wchar_t *const kServiceUserId = L"RT_USER.admin";

namespace {

std::mutex g_lock;
std::shared_ptr<const INNER_ONLINE_USER_RESOURCE> g_user;

} // namespace

std::shared_ptr<const INNER_ONLINE_USER_RESOURCE> BuildServiceOnlineUser()
{
    auto user = std::make_shared<INNER_ONLINE_USER_RESOURCE>(~uint64_t(0));
    user->oid = kServiceUserId;
    user->type = RT_USER;
    user->name = L"admin";
    user->client = L"127.0.0.1"; // the address its user-log rows carry
    GetCurrentUTCString(user->time);
    std::lock_guard lock(g_lock);
    g_user = user;
    return g_user;
}

std::shared_ptr<const INNER_ONLINE_USER_RESOURCE> ServiceOnlineUser()
{
    std::lock_guard lock(g_lock);
    return g_user;
}

} // namespace qsv
