// The floor of the round trip's worker rows (the list 0x2004 and the detail
// 0x2005 of signals): a bare server that does the work their answers need and
// nothing else. Its network side is the epoll floor's (EpollEchoServer.h):
// one loop per usable processor, connections dealt to the loops in turn,
// edge-triggered reads. Each complete request is handed to a pool of worker
// threads (one per usable processor, watching the queue briefly after an
// answer before they sleep, as the master's command pool does), each with a
// SQLite connection of its own on the benchmark's store. A worker parses the request's XML, runs the
// statements the answer needs in one read transaction (every read must see
// the last commit, so a transaction is begun for every request), turns the
// rows into the master's records and writes the answer with the master's
// record writer (QSV_ResourceRecords) behind the request's header, then
// sends it from the worker.
//
// The statements are the master's store's own texts for a full-right
// caller: a list of signals reads the signal table in name order, and looks
// each signal that is not an IP video up among the matrices' inputs for its
// preview mark; a detail reads one signal by its id or number. The master
// keeps its read of the matrices between two changes (the resource
// manager's shared list), so the floor does too: each worker keeps the
// matrix table's read (in the master's order) under the server's count of
// changes, which nothing moves here (the floor answers reads alone), and
// reads it again only when that count moved. What the store's rights,
// scenes and sessions add is the master's own cost and is not done here.
//
// The benchmark checks in its set-up that an answer of this floor is byte
// for byte the master's (AnswerFor with the master's time texts).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace bench {

class SameWorkServer {
public:
    SameWorkServer();
    ~SameWorkServer();
    SameWorkServer(const SameWorkServer &) = delete;
    SameWorkServer &operator=(const SameWorkServer &) = delete;

    // Opens the workers' connections on `database` (an existing store) and
    // listens on 127.0.0.1, a port the system picks; false on failure.
    bool Start(const std::string &database);
    int Port() const;
    // Wakes every thread, joins them and closes every socket and connection.
    void Stop();

    // The whole answer frame (header and body) this floor sends for the
    // request frame `request`, built on a connection of its own with the
    // given start and end texts in place of its clock's; nothing when the
    // store could not be read or the request is not one it answers.
    static std::optional<std::string> AnswerFor(const std::string &database, const std::string &request,
                                                const std::wstring &start, const std::wstring &end);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace bench
