// The online user that stands for the service itself: the acting user of the
// changes the service makes on its own (window polling, timed plans, power
// distribution, central control). It is the built-in administrator account
// the database seeds, with a session value that no login ever gets.
#pragma once

#include <QSV_ResourceRecords/OnlineUser.h>

#include <memory>

namespace qsv {

// The user's account id ("RT_USER.admin", which the handlers' administrator
// test names too).
extern const wchar_t *const kServiceUserId;

// Builds the record (id, type RT_USER, the account's name, the login time
// now, session all bits set) and keeps it; called once by the start routine.
std::shared_ptr<const INNER_ONLINE_USER_RESOURCE> BuildServiceOnlineUser();
// The kept record; null before the start routine built it.
std::shared_ptr<const INNER_ONLINE_USER_RESOURCE> ServiceOnlineUser();

} // namespace qsv
