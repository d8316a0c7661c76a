// Template part of the engine: the per-call savepoint.
#pragma once

#include <atomic>

namespace resdb {

template <class Fn> TVKRESULT RunAtomically(Connection &db, Fn &&fn)
{
    static std::atomic<unsigned> counter{0};
    const std::string name = "resdb_call_" + std::to_string(++counter);
    if (db.ExecScript("SAVEPOINT " + name + ";") != 0)
        return MakeResult(kFailed);
    TVKRESULT result = MakeResult(kFailed);
    try {
        result = fn();
    } catch (const std::exception &e) {
        DebugOutput(e.what());
        result = MakeResult(kFailed);
    } catch (...) {
        result = MakeResult(kFailed);
    }
    if (StatusOf(result) != kOk)
        db.ExecScript("ROLLBACK TO " + name + ";");
    db.ExecScript("RELEASE " + name + ";");
    return result;
}

} // namespace resdb
