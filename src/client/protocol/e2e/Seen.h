// What the library's callbacks saw during an end-to-end test. The receivers
// are plain function pointers, so the record is process-wide (CTest runs each
// test in its own process; the fixture clears it). The message receiver, which
// needs the message records' classes, lives in Receiver.cpp.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TVKMSG;

namespace e2e {

struct ConnectEvent {
    unsigned status;
    unsigned module;
};
struct Pushed {
    std::int32_t code = 0;
    std::thread::id thread;
    std::wstring user; // the user's name of a login or logout message
    // Of a resource change message: the record's id and name, its group and
    // (moves) the group it went to.
    std::wstring resource, name, group, newGroup;
};
struct Seen {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<ConnectEvent> connects;
    std::vector<Pushed> pushed;
};
extern Seen g_seen;

int OnMessage(std::shared_ptr<TVKMSG> message);

} // namespace e2e
