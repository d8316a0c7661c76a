// The lookup memo of window operations: a scope in which the resource
// manager's lookups of one thread read each record once (see ResourceMgr.h
// for the lookups themselves).
#pragma once

namespace qsv {

// One read of each record per window operation. While one lives on a
// thread, FindResource calls of that thread that count no use and may ask a
// database answer a repeated question (same manager, type, id, query
// option, shared mode, name matching) from what the first one read, a
// missing record included, instead of reading the database again; the
// cache of joined systems' records is still asked first, every time. Each
// answer is a copy of its own (CopyOfResource), so a caller may change what
// it gets. Any change made through a manager on the thread (records, data,
// rights, parameter files, the cache) forgets everything read so far, so a
// handler that writes and then reads sees its write; changes made by other
// threads are not seen until the scope ends. A scope opened inside another
// one shares the outer one's answers; without a scope nothing is kept.
// The command handlers of window operations open one around the operation.
//
// The scopes of all threads also share what they read from the main
// database: a record read by one window operation answers the next one's
// same question, until any change through any manager begins or ends (the
// walls' own window records excepted, which no scope reads). Such an answer
// is exactly what the database held after the last change that ended.
class ResourceLookupMemo {
public:
    ResourceLookupMemo();
    ~ResourceLookupMemo();
    ResourceLookupMemo(const ResourceLookupMemo &) = delete;
    ResourceLookupMemo &operator=(const ResourceLookupMemo &) = delete;
    // True while a scope lives on this thread.
    static bool Active();
    // Forgets what the scopes of this thread have read (nothing without one).
    static void Forget();
    // Forgets what the scopes of every thread share: a change begins or ends.
    static void ForgetShared();
};

} // namespace qsv
