// A client of one HTTP host and port: requests with a method, headers and a
// body, waited for (with a time-out and a body cap) or sent without waiting
// (their outcome still observed and handed to a callback), and cancellation
// of everything in flight.
//
// The reply's body is handed over decoded: a body whose Content-Encoding is
// gzip or deflate is decompressed first (the cap counts the decompressed
// bytes too). The answer's head (status line and header lines) may hold
// 64 KiB in all; a longer one fails the request. An answer is taken as it
// comes: a redirect (3xx) is handed to the caller, never followed, so the
// request's headers go to no other place. Each request has a connection of
// its own. All calls are thread-safe; callers that need one request at a
// time serialise themselves.
#pragma once

#include <plexa_http/HttpGet.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace plexa::http {

struct Request {
    std::string method = "GET";
    // Relative ("api/x") or absolute ("/api/x") path with its query; sent as
    // given, so the caller encodes what it inserts.
    std::string path;
    // Sent in this order after the library's own (Host, ...); a request whose
    // header name or value holds a line break (or a name a colon) is not sent.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string bodyContentType; // with a body: its Content-Type
    std::size_t maxBytes = kMaxReplyBytes;
};

class Client {
public:
    // timeoutMs bounds each stage of a request: connecting (with the TLS
    // handshake), sending, and the whole answer (head and body) at once.
    Client(std::string host, std::uint16_t port, int timeoutMs);
    // The same bound in microseconds (at least 1 µs). With tls the requests
    // go over TLS ("https"), the server's certificate checked against the
    // system's trust store and its name against host; a failed check fails
    // the request (status -1 with the reason), never falling back to plain
    // HTTP.
    Client(std::string host, std::uint16_t port, std::chrono::microseconds timeout, bool tls = false);
    ~Client(); // cancels what is in flight and waits for it
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    // Sends and waits for the whole answer. status -1 with `error` when no
    // answer came (refused, time-out, cancelled, body over the cap, a body
    // that does not decompress); 0 when the answer's status line carried no
    // number.
    HttpReply Send(const Request &request);

    // Sends and returns at once; `done` (may be empty) receives the outcome
    // on a thread of the HTTP library. Exceptions of `done` are swallowed.
    void SendNoWait(const Request &request, std::function<void(const HttpReply &)> done);

    // Cancels every request in flight (their replies get status -1, error
    // "cancelled") and waits up to waitMs for all of them, waited for or
    // not, to finish. Later requests go out normally. True when all
    // finished in time. Never call it from a `done` callback.
    bool CancelAll(int waitMs = 5000);

    const std::string &Host() const;
    std::uint16_t Port() const;

private:
    struct Impl;
    std::shared_ptr<Impl> d_;
};

// Decodes a body as its Content-Encoding says ("gzip", "deflate", "x-gzip";
// empty or "identity": unchanged). False (and `error` set) when the body does
// not decode or decodes to more than maxBytes.
bool DecodeContent(const std::string &encoding, std::string &body, std::size_t maxBytes, std::string &error);

} // namespace plexa::http
