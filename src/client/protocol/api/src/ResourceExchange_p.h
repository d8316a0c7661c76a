// What the resource and window exports share around the exchange: their
// request shape (the caller's end text kept when the reply has none), the
// request and reply "record" elements, and the guard that keeps exceptions
// inside the library.
#pragma once

#include "Exchange_p.h"
#include "Values_p.h"

#include <cstdint>
#include <string>

namespace plexa::protocol::api {

inline RequestSpec Spec(std::uint32_t code, std::uint32_t timeoutMs, std::wstring *end, int *requestId = nullptr)
{
    RequestSpec r;
    r.code = code;
    r.timeoutMs = timeoutMs;
    r.end = end;
    r.keepEndWhenMissing = true;
    // int and unsigned int may alias; the id is stored before the call waits.
    r.requestId = reinterpret_cast<std::uint32_t *>(requestId);
    return r;
}

inline XNode Record(Node &root) { return Child(root.element(), "record"); }
inline XNode ReplyRecord(Node &root) { return root.element().child("record"); }

// No exception leaves an export.
template <class F> std::uint64_t Guarded(F &&f)
{
    try {
        return f();
    } catch (...) {
        return kBuilderFault;
    }
}

} // namespace plexa::protocol::api
