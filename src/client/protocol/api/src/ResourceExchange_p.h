// What the resource and window exports share around the exchange: their
// request shape (the caller's end text kept when the reply has none), the
// request and reply "record" elements, the split of a change of headers by
// the master's bounds, and the guard that keeps exceptions inside the
// library.
#pragma once

#include "Exchange_p.h"
#include "Values_p.h"

#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <algorithm>

#include <cstdint>
#include <iterator>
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

// The bytes a record's header adds to a list of headers (its "item").
inline std::uint64_t HeaderBytes(const TVK_RESOURCE_PTR &r)
{
    if (!r)
        return 0;
    pugi::xml_document scratch;
    XNode item = scratch.append_child("item");
    xml_write_resource_base(item, *r);
    return PrintedBytes(item);
}

// A change of headers (a delete, a move, a removal from a group, a scene's
// members) in requests of at most `per` records and bodies of at most
// `maxBytes`: one when all fit, else parts (SendInBoundedParts), each
// written by build(root, first, last) and sent by send(first, last, count).
// What a body holds besides its headers is measured on the request of the
// first header alone. Null headers write nothing.
using HeaderIt = TVK_RESOURCE_LIST::const_iterator;
template <class Build, class Send>
std::uint64_t SendHeadersInParts(const TVK_RESOURCE_LIST &resources, std::size_t per, std::uint64_t maxBytes,
                                 const Build &build, const Send &send)
{
    const HeaderIt first = std::find_if(resources.begin(), resources.end(), [](const auto &r) { return bool(r); });
    if (first == resources.end())
        return send(resources.begin(), resources.end(), resources.size());
    const HeaderIt second = std::next(first);
    const std::uint64_t one = BodyBytes([&](Node &root) { build(root, first, second); });
    const std::uint64_t fixed = one - std::min(one, HeaderBytes(*first));
    if (resources.size() <= per) {
        std::uint64_t all = fixed;
        for (const auto &r : resources)
            all += HeaderBytes(r);
        if (all <= maxBytes)
            return send(resources.begin(), resources.end(), resources.size());
    }
    return SendInBoundedParts(
        resources.begin(), resources.end(), per, fixed, maxBytes, [](HeaderIt it) { return HeaderBytes(*it); }, send);
}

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
