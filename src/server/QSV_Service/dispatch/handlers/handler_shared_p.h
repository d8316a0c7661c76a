// A status code and request helpers that several handler files use (one
// definition, so the files can share a unity batch).
#pragma once

#include "codec_bridge.h"
#include "handlers.h"
#include "multi_wall.h"
#include "result_codes.h"

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>

namespace qsv::handlers {

// The wall a request names is unknown.
inline constexpr std::uint32_t kStatusNoWall = 0x2011;
inline constexpr std::uint32_t kNoWall = kStatusNoWall;

// The request's "record" element; empty when the request does not load.
inline svc::Node Record(const RequestCall &call, svc::Node &root)
{
    if (!LoadRequest(call, root))
        return {};
    return root.child(L"record");
}

// Runs op on the wall of the id under the wall's read lock; a wall id that
// no wall has answers "wall not found".
template <class Op> TVKRESULT WithWall(const std::wstring &wallId, Op op)
{
    std::shared_ptr<CWall> wall = CMultiWall::GetInstance().FindWall(wallId);
    if (!wall)
        return MakeMasterResult(kStatusNoWall);
    std::shared_lock lock(wall->Lock());
    return op(*wall);
}

} // namespace qsv::handlers
