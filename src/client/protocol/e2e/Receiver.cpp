// The pushed-message receiver of the end-to-end tests (see Seen.h).
#include "Seen.h"

#include <QSV_ResourceRecords/MessageRecords.h>

namespace e2e {

Seen g_seen;

int OnMessage(std::shared_ptr<TVKMSG> message)
{
    Pushed p;
    // A null message is still recorded, as code -1; the casts below then yield null and skip the
    // user and resource fields.
    p.code = message ? message->code : -1;
    p.thread = std::this_thread::get_id();
    if (auto login = std::dynamic_pointer_cast<MSG_USER_LOGIN>(message); login && login->user)
        p.user = login->user->name;
    if (auto change = std::dynamic_pointer_cast<MSG_RESOURCE>(message)) {
        if (change->resource) {
            p.resource = change->resource->oid;
            p.name = change->resource->name;
        }
        p.group = change->groupid;
        if (auto move = std::dynamic_pointer_cast<MSG_RESOURCE_MOVE>(message))
            p.newGroup = move->newgroupid;
    }
    // Pushed is filled before locking, so the lock covers just the append and the notify; tests
    // scan g_seen.pushed under this same lock from their own thread.
    std::lock_guard<std::mutex> g(g_seen.lock);
    g_seen.pushed.push_back(std::move(p));
    g_seen.changed.notify_all();
    return 0;
}

} // namespace e2e
