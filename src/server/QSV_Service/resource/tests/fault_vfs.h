// A SQLite file layer for tests that fails on demand: it wraps the default
// layer and, while armed, refuses the write lock a transaction takes, every
// write to a file, or every flush to disk (which only a commit asks for). It is made the default layer of the process, so
// the database plug-in loaded into the test uses it too.
#pragma once

namespace resmgrtest {

enum class SqliteFault { None, WriteLock, Write, Sync };

// Installs the layer once (idempotent) and sets the fault now in force.
void SetSqliteFault(SqliteFault fault);

// Flushes to disk asked of the layer so far, refused ones included.
long SqliteSyncs();

// Clears the fault when a test ends, whatever it asserted.
struct SqliteFaultScope {
    explicit SqliteFaultScope(SqliteFault f) { SetSqliteFault(f); }
    ~SqliteFaultScope() { SetSqliteFault(SqliteFault::None); }
};

} // namespace resmgrtest
