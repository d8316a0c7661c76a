// See fault_vfs.h. Every call goes to the wrapped layer unless the armed
// fault names it.
#include "fault_vfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace resmgrtest {

namespace {

// Puts a pass-through layer between SQLite and its default file layer. Open pairs each file SQLite
// opens with a file of the wrapped layer, and the calls on it go through Real to that partner,
// except where Write, Sync, Lock or ShmLock finds its fault armed and returns an I/O error first.
// SetSqliteFault installs the layer on its first call and then only changes g_fault, which is
// atomic because database threads may read it meanwhile. SQLite picks the default layer when a
// connection opens, so that first call must come before the database under test is opened.
std::atomic<SqliteFault> g_fault{SqliteFault::None};
sqlite3_vfs *g_real = nullptr;
sqlite3_vfs g_vfs{};
sqlite3_io_methods g_methods{};

// SQLite allocates szOsFile bytes for this and passes them around as a sqlite3_file pointer, which
// Real casts back. The wrapped file is a separate allocation because its size is known only at run
// time; Open makes it and Close frees it.
struct FaultFile {
    sqlite3_file base; // must come first: SQLite sees this
    sqlite3_file *real;
};

sqlite3_file *Real(sqlite3_file *f) { return reinterpret_cast<FaultFile *>(f)->real; }

int Close(sqlite3_file *f)
{
    int rc = SQLITE_OK;
    if (Real(f)->pMethods)
        rc = Real(f)->pMethods->xClose(Real(f));
    sqlite3_free(Real(f));
    return rc;
}
int Read(sqlite3_file *f, void *b, int n, sqlite3_int64 o) { return Real(f)->pMethods->xRead(Real(f), b, n, o); }
int Write(sqlite3_file *f, const void *b, int n, sqlite3_int64 o)
{
    if (g_fault == SqliteFault::Write)
        return SQLITE_IOERR_WRITE;
    return Real(f)->pMethods->xWrite(Real(f), b, n, o);
}
int Truncate(sqlite3_file *f, sqlite3_int64 s) { return Real(f)->pMethods->xTruncate(Real(f), s); }
std::atomic<long> g_syncs{0};

int Sync(sqlite3_file *f, int flags)
{
    ++g_syncs;
    if (g_fault == SqliteFault::Sync)
        return SQLITE_IOERR_FSYNC;
    return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file *f, sqlite3_int64 *s) { return Real(f)->pMethods->xFileSize(Real(f), s); }
int Lock(sqlite3_file *f, int level)
{
    // Readers take only SHARED, which is below RESERVED, so reading still works while a writer is
    // refused. The answer is an I/O error rather than SQLITE_BUSY, so no busy handler retries it.
    if (g_fault == SqliteFault::WriteLock && level >= SQLITE_LOCK_RESERVED)
        return SQLITE_IOERR_LOCK;
    return Real(f)->pMethods->xLock(Real(f), level);
}
int Unlock(sqlite3_file *f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
// The shared-memory calls of a file in write-ahead-log mode; the write lock
// there (slot 0, exclusive) is what a writer takes instead of RESERVED.
int ShmMap(sqlite3_file *f, int page, int pageSize, int extend, void volatile **out)
{
    return Real(f)->pMethods->xShmMap(Real(f), page, pageSize, extend, out);
}
int ShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    // The SQLITE_SHM_LOCK test lets the release of slot 0 through, since an unlock carries the
    // exclusive flag too. A fault armed in mid-transaction therefore does not keep the lock held.
    if (g_fault == SqliteFault::WriteLock && offset == 0 && (flags & SQLITE_SHM_LOCK) && (flags & SQLITE_SHM_EXCLUSIVE))
        return SQLITE_IOERR_LOCK;
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file *f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file *f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }
int CheckReserved(sqlite3_file *f, int *out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file *f, int op, void *arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file *f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file *f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }

int Open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
{
    auto *ff = reinterpret_cast<FaultFile *>(f);
    // SQLite calls xClose after a failed open if the methods are set. They stay null until the
    // wrapped open succeeds, so the failure paths below free the partner file themselves.
    ff->base.pMethods = nullptr;
    ff->real = static_cast<sqlite3_file *>(sqlite3_malloc(g_real->szOsFile));
    if (!ff->real)
        return SQLITE_NOMEM;
    std::memset(ff->real, 0, g_real->szOsFile);
    int rc = g_real->xOpen(g_real, name, ff->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        sqlite3_free(ff->real);
        ff->real = nullptr;
        return rc;
    }
    ff->base.pMethods = &g_methods;
    return SQLITE_OK;
}
int Delete(sqlite3_vfs *, const char *n, int sync) { return g_real->xDelete(g_real, n, sync); }
int Access(sqlite3_vfs *, const char *n, int flags, int *out) { return g_real->xAccess(g_real, n, flags, out); }
int FullPathname(sqlite3_vfs *, const char *n, int size, char *out)
{
    return g_real->xFullPathname(g_real, n, size, out);
}
int Randomness(sqlite3_vfs *, int n, char *out) { return g_real->xRandomness(g_real, n, out); }
int SleepFor(sqlite3_vfs *, int us) { return g_real->xSleep(g_real, us); }
int CurrentTime(sqlite3_vfs *, double *t) { return g_real->xCurrentTime(g_real, t); }
int LastError(sqlite3_vfs *, int n, char *out) { return g_real->xGetLastError(g_real, n, out); }
int CurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *t) { return g_real->xCurrentTimeInt64(g_real, t); }

void Install()
{
    sqlite3_initialize();
    // The default must be looked up before g_vfs is registered as the new one. Afterwards the
    // lookup would return g_vfs itself and every forwarded call would recurse.
    g_real = sqlite3_vfs_find(nullptr);
    // Version 2 is what offers the shared-memory methods; with version 1 SQLite would not use
    // write-ahead-log mode with shared memory.
    g_methods.iVersion = 2;
    g_methods.xClose = Close;
    g_methods.xRead = Read;
    g_methods.xWrite = Write;
    g_methods.xTruncate = Truncate;
    g_methods.xSync = Sync;
    g_methods.xFileSize = FileSize;
    g_methods.xLock = Lock;
    g_methods.xUnlock = Unlock;
    g_methods.xCheckReservedLock = CheckReserved;
    g_methods.xFileControl = FileControl;
    g_methods.xSectorSize = SectorSize;
    g_methods.xDeviceCharacteristics = DeviceCharacteristics;
    g_methods.xShmMap = ShmMap;
    g_methods.xShmLock = ShmLock;
    g_methods.xShmBarrier = ShmBarrier;
    g_methods.xShmUnmap = ShmUnmap;
    g_vfs.iVersion = 2;
    g_vfs.szOsFile = sizeof(FaultFile);
    // SQLite sizes its path buffers from this, and FullPathname lets the wrapped layer fill them,
    // so both limits must agree.
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = "plexa-fault";
    g_vfs.xOpen = Open;
    g_vfs.xDelete = Delete;
    g_vfs.xAccess = Access;
    g_vfs.xFullPathname = FullPathname;
    g_vfs.xRandomness = Randomness;
    g_vfs.xSleep = SleepFor;
    g_vfs.xCurrentTime = CurrentTime;
    g_vfs.xGetLastError = LastError;
    g_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    sqlite3_vfs_register(&g_vfs, 1);
}

} // namespace

void SetSqliteFault(SqliteFault fault)
{
    static std::once_flag once;
    std::call_once(once, Install);
    g_fault = fault;
}

// The count is never reset, so a caller measures a stretch of work by the difference between two
// readings.
long SqliteSyncs() { return g_syncs.load(); }

} // namespace resmgrtest
