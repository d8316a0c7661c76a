// Template part of the engine: the per-call savepoint.
#pragma once

#include <optional>

namespace resdb {

template <class Fn> TVKRESULT RunAtomically(Connection &db, Fn &&fn)
{
    // A savepoint named by its depth on the connection: the same few SQL
    // texts each call, so their compiled statements are used again.
    std::optional<CppSQLite3Savepoint> savepoint;
    try {
        savepoint.emplace(db);
    } catch (const std::exception &e) {
        DebugOutput(e.what());
        return MakeResult(kFailed);
    }
    TVKRESULT result = MakeResult(kFailed);
    try {
        result = fn();
    } catch (const std::exception &e) {
        DebugOutput(e.what());
        result = MakeResult(kFailed);
    } catch (...) {
        result = MakeResult(kFailed);
    }
    if (StatusOf(result) != kOk) {
        savepoint->rollback();
        return result;
    }
    try {
        savepoint->release();
    } catch (const std::exception &e) {
        // Outside a transaction the release is the commit: one the file
        // refused stored nothing, and the call must not report success.
        DebugOutput(e.what());
        savepoint->rollback();
        return MakeResult(kFailed);
    }
    return result;
}

} // namespace resdb
