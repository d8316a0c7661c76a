// The XML parser's memory pages, kept per thread.
//
// Every request body is parsed into a document, and a document takes its
// nodes from pages of PUGIXML_MEMORY_PAGE_SIZE (32 KiB). A block that large
// passes the allocator's per-thread cache: each request's page went to one
// of the two heaps the master's threads share (main.cpp), under that heap's
// lock, and came back to it the same way, which the command threads of
// many clients queued on. With the parser's allocation routed here, a page
// freed on a thread waits (one per thread) for that thread's next parse.
// Every other block goes to the allocator as before, and what a thread
// keeps is freed when the thread ends.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qsv {

// Routes the parser's allocations through the per-thread page (process-wide;
// a second call sets the same routing). Blocks allocated before it are
// ordinary allocator blocks and are freed the same way, and so are blocks
// allocated here once the parser's own routines are set back.
void KeepXmlPagesPerThread();

// Pages handed out again from a thread's keeping, since the start (tests).
std::uint64_t XmlPagesReused();
// Pages the running threads keep now (tests: a thread that ended keeps none).
std::int64_t XmlPagesKept();

} // namespace qsv
