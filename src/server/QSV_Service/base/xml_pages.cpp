// The XML parser's memory pages, kept per thread (see xml_pages.h).
#include "xml_pages.h"

#include <plexa_os/SysCalls.h>
#include <pugixml.hpp>

#include <atomic>
#include <cstdlib>
#include <utility>

namespace qsv {

namespace {

// The parser's page: its allocation size as the parser asks for it.
constexpr std::size_t kPageBytes = 32768;

std::atomic<std::uint64_t> g_reused{0};
std::atomic<std::int64_t> g_kept{0}; // pages threads keep now
// What the allocator reports usable of a page's block: a block freed here is
// kept only when it is one of them (an allocator block of another size, or
// one from before the routing, is freed).
std::atomic<std::size_t> g_pageUsable{0};

// Trivially destructible, so that a free during the thread's exit (another
// thread-local object holding a document) still finds it; `closed` is set
// once the thread's keeping was given back.
struct Kept {
    void *page = nullptr;
    bool closed = false;
};
thread_local Kept t_kept;

// Gives the kept page back when the thread ends.
struct KeptRelease {
    ~KeptRelease()
    {
        if (t_kept.page) {
            std::free(t_kept.page);
            g_kept.fetch_sub(1, std::memory_order_relaxed);
        }
        t_kept.page = nullptr;
        t_kept.closed = true;
    }
};

void *Allocate(std::size_t size)
{
    if (size == kPageBytes && t_kept.page) {
        g_reused.fetch_add(1, std::memory_order_relaxed);
        g_kept.fetch_sub(1, std::memory_order_relaxed);
        return std::exchange(t_kept.page, nullptr);
    }
    return std::malloc(size);
}

void Deallocate(void *block)
{
    if (block && !t_kept.page && !t_kept.closed &&
        plexa::os::HeapBlockBytes(block) == g_pageUsable.load(std::memory_order_relaxed)) {
        // Registered with the thread's first kept page.
        static thread_local KeptRelease release;
        (void)release;
        t_kept.page = block;
        g_kept.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    std::free(block);
}

} // namespace

void KeepXmlPagesPerThread()
{
    static const std::size_t usable = [] {
        void *probe = std::malloc(kPageBytes);
        const std::size_t n = probe ? plexa::os::HeapBlockBytes(probe) : 0;
        std::free(probe);
        return n;
    }();
    if (usable == 0)
        return;
    g_pageUsable = usable;
    pugi::set_memory_management_functions(&Allocate, &Deallocate);
}

std::uint64_t XmlPagesReused() { return g_reused.load(std::memory_order_relaxed); }

std::int64_t XmlPagesKept() { return g_kept.load(std::memory_order_relaxed); }

} // namespace qsv
