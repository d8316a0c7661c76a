// SQLite's memory, kept per thread by size class.
//
// The system's SQLite is built without per-connection lookaside memory, so
// every allocation of every statement (a bound text, a record, a cursor, a
// savepoint's page set) goes to the C library's heap. A service that limits
// its heaps (the master shares two among its threads, for the peak of large
// intakes) then has its command threads queue on a heap's lock, and the
// thread that holds the write connection sleeps in that queue while every
// other change waits for it. Here a thread keeps the blocks it freed, up to
// kKeepBytes per size class, and takes them back without any lock; blocks
// above the largest class, and any a thread cannot keep, go to the heap.
//
// A block carries its class in a header before it; any thread may free a
// block any thread took (the freeing thread keeps it). A thread's kept
// blocks go back to the heap when it ends.
#pragma once

#include <cstddef>

struct sqlite3_mem_methods;

namespace plexa::sqlite_memory {

inline constexpr std::size_t kKeepBytes = 16 * 1024;
inline constexpr int kLargestClass = 8192;

void *Alloc(int bytes);
void Free(void *block);
void *Realloc(void *block, int bytes);
// The usable bytes of a block Alloc gave (its class, or what a larger one
// asked for).
int Size(void *block);
// The bytes Alloc would give for a request of `bytes`.
int Roundup(int bytes);

// Tests: the blocks the calling thread keeps for reuse, of every class, and
// the return of all of them to the heap.
std::size_t KeptBlocks();
void ReleaseKept();

// The methods SQLite is given before it starts.
const sqlite3_mem_methods &Methods();

} // namespace plexa::sqlite_memory
