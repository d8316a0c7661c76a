// Pushed messages become events: every message the protocol library delivers
// raises at most one event on the bus (EventManager.h), on the library's
// pushed-message worker thread, with CORE_SENDER_GUID as sender. Resource,
// window, scene and split-screen messages give a list holding the one shared
// message as input; the login and logout messages a USER_EVENT_DATA.
#pragma once

#include <QSV_ResourceRecords/MessageRecords.h>

#include <cstdint>
#include <list>
#include <memory>

// Input of EVENT_USER_LOGIN (reason 0) and EVENT_USER_LOGOUT.
struct USER_EVENT_DATA {
    std::shared_ptr<ONLINE_USER_RESOURCE> user;
    std::int32_t reason = 0; // 1 deleted, 4 password changed, 5 elsewhere, 6 rights, 7 priority
};

// The list input of the events that carry whole messages.
using TVKMSG_LIST = std::list<std::shared_ptr<TVKMSG>>;
