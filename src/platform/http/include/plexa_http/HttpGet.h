// One HTTP GET over the project's HTTP client library, and the reply record
// every request of this layer gives (plexa_http/HttpClient.h has requests
// with methods, headers and bodies). Thread-safe; each Get has its own
// connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plexa::http {

struct HttpReply {
    // The HTTP status; -1 when no answer came (unreachable, time-out, a body
    // over the limit).
    int status = -1;
    std::string body;        // as received, decompressed when it was gzip or deflate
    std::string error;       // why status is -1
    int errorCode = 0;       // with error: the HTTP library's error code, when it gave one
    bool timedOut = false;   // with error: no answer within the time-out
    std::string contentType; // the answer's Content-Type, empty when none
};

inline constexpr std::size_t kMaxReplyBytes = 8u << 20;

// GET http://host:port/path (path without the leading "/" allowed), waiting
// at most timeoutMs for the answer.
HttpReply Get(const std::string &host, std::uint16_t port, const std::string &path, int timeoutMs,
              std::size_t maxBytes = kMaxReplyBytes);

} // namespace plexa::http
