// Request documents the handler tests send; one definition for the test
// files that share a unity batch.
#pragma once

#include <cstdint>
#include <string>

namespace handlertest {

// A request whose record holds `items`.
inline std::string Req(const std::string &items)
{
    return "<request version=\"1\"><record>" + items + "</record></request>";
}

// A request around `body` as it stands (its own record or table).
inline std::string ReqDoc(const std::string &body) { return "<request version=\"1\">" + body + "</request>"; }

inline std::string Decimal(std::uint64_t v) { return std::to_string(v); }

} // namespace handlertest
