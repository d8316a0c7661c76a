// The pushed-message receiver of the end-to-end tests (see Seen.h).
#include "Seen.h"

#include <QSV_ResourceRecords/MessageRecords.h>

namespace e2e {

Seen g_seen;

int OnMessage(std::shared_ptr<TVKMSG> message)
{
    Pushed p{message ? message->code : -1, std::this_thread::get_id(), {}};
    if (auto login = std::dynamic_pointer_cast<MSG_USER_LOGIN>(message); login && login->user)
        p.user = login->user->name;
    std::lock_guard<std::mutex> g(g_seen.lock);
    g_seen.pushed.push_back(std::move(p));
    g_seen.changed.notify_all();
    return 0;
}

} // namespace e2e
