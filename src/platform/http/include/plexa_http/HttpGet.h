// One HTTP GET over the project's HTTP client library, for the callers that
// read a device's or platform's answer (the video platform's outputs).
// Thread-safe; each call has its own connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plexa::http {

struct HttpReply {
    // The HTTP status; -1 when no answer came (unreachable, time-out, a body
    // over the limit).
    int status = -1;
    std::string body;  // as received (UTF-8 for the platforms we talk to)
    std::string error; // why status is -1
};

inline constexpr std::size_t kMaxReplyBytes = 8u << 20;

// GET http://host:port/path (path without the leading "/" allowed), waiting
// at most timeoutMs for the answer.
HttpReply Get(const std::string &host, std::uint16_t port, const std::string &path, int timeoutMs,
              std::size_t maxBytes = kMaxReplyBytes);

} // namespace plexa::http
