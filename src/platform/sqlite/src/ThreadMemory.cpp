// SQLite's memory, kept per thread by size class (see ThreadMemory_p.h).
#include "ThreadMemory_p.h"

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace plexa::sqlite_memory {

namespace {

// Steps of about one and a half: a block wastes at most a third of itself.
constexpr std::array<int, 17> kClasses = {32, 48, 64, 96, 128, 192, 256, 384, 512,
                                          768, 1024, 1536, 2048, 3072, 4096, 6144, kLargestClass};
constexpr int kClassCount = static_cast<int>(kClasses.size());
constexpr std::uint32_t kLarge = 0xFFFFFFFFu;

// Before every block, keeping the C library's 16-byte alignment.
struct alignas(16) Header {
    std::uint32_t cls;   // the class index, or kLarge
    std::uint32_t bytes; // usable bytes
};
static_assert(sizeof(Header) == 16);

int ClassOf(int bytes)
{
    for (int i = 0; i < kClassCount; ++i)
        if (bytes <= kClasses[std::size_t(i)])
            return i;
    return -1;
}

Header *HeaderOf(void *block) { return static_cast<Header *>(block) - 1; }

struct Kept {
    void *next;
};

struct Cache {
    std::array<Kept *, kClassCount> heads{};
    std::array<std::uint16_t, kClassCount> counts{};

    ~Cache();
};

// Trivially destroyed, so it still reads "ended" after the cache's
// destructor ran: a thread's last frees at its exit go straight to the heap,
// and none brings the cache back.
enum class State : unsigned char { Unused, Live, Ended };
thread_local State t_state = State::Unused;
thread_local Cache t_cache;

Cache *Mine()
{
    if (t_state == State::Ended)
        return nullptr;
    t_state = State::Live; // the first use constructs the cache and registers its end
    return &t_cache;
}

void Release(Cache &c)
{
    for (int cls = 0; cls < kClassCount; ++cls) {
        Kept *&head = c.heads[std::size_t(cls)];
        while (head) {
            Kept *k = head;
            head = static_cast<Kept *>(k->next);
            std::free(HeaderOf(k));
        }
        c.counts[std::size_t(cls)] = 0;
    }
}

Cache::~Cache()
{
    t_state = State::Ended;
    Release(*this);
}

constexpr std::uint16_t Keeps(int cls)
{
    const std::size_t n = kKeepBytes / std::size_t(kClasses[std::size_t(cls)]);
    return static_cast<std::uint16_t>(n < 2 ? 2 : n);
}

void *Fresh(std::uint32_t cls, std::uint32_t bytes)
{
    auto *h = static_cast<Header *>(std::malloc(sizeof(Header) + bytes));
    if (!h)
        return nullptr;
    h->cls = cls;
    h->bytes = bytes;
    return h + 1;
}

} // namespace

void *Alloc(int bytes)
{
    if (bytes <= 0)
        bytes = 1;
    const int cls = ClassOf(bytes);
    if (cls < 0)
        return Fresh(kLarge, std::uint32_t(bytes + 7) & ~7u);
    if (Cache *c = Mine(); c && c->heads[std::size_t(cls)]) {
        Kept *k = c->heads[std::size_t(cls)];
        c->heads[std::size_t(cls)] = static_cast<Kept *>(k->next);
        --c->counts[std::size_t(cls)];
        return k;
    }
    return Fresh(std::uint32_t(cls), std::uint32_t(kClasses[std::size_t(cls)]));
}

void Free(void *block)
{
    if (!block)
        return;
    Header *h = HeaderOf(block);
    if (h->cls != kLarge) {
        Cache *c = Mine();
        const std::size_t cls = h->cls;
        if (c && c->counts[cls] < Keeps(int(cls))) {
            auto *k = static_cast<Kept *>(block);
            k->next = c->heads[cls];
            c->heads[cls] = k;
            ++c->counts[cls];
            return;
        }
    }
    std::free(h);
}

int Size(void *block) { return block ? int(HeaderOf(block)->bytes) : 0; }

void *Realloc(void *block, int bytes)
{
    if (!block)
        return Alloc(bytes);
    const int have = Size(block);
    if (bytes <= have && HeaderOf(block)->cls != kLarge)
        return block;
    void *grown = Alloc(bytes);
    if (!grown)
        return nullptr; // SQLite keeps the old block, as with realloc
    std::memcpy(grown, block, std::size_t(have < bytes ? have : bytes));
    Free(block);
    return grown;
}

int Roundup(int bytes)
{
    const int cls = ClassOf(bytes <= 0 ? 1 : bytes);
    return cls < 0 ? (bytes + 7) & ~7 : kClasses[std::size_t(cls)];
}

std::size_t KeptBlocks()
{
    Cache *c = Mine();
    std::size_t n = 0;
    if (c)
        for (auto count : c->counts)
            n += count;
    return n;
}

void ReleaseKept()
{
    if (Cache *c = Mine())
        Release(*c);
}

const sqlite3_mem_methods &Methods()
{
    static const sqlite3_mem_methods methods = {
        [](int n) { return Alloc(n); },
        [](void *p) { Free(p); },
        [](void *p, int n) { return Realloc(p, n); },
        [](void *p) { return Size(p); },
        [](int n) { return Roundup(n); },
        [](void *) { return SQLITE_OK; },
        [](void *) {},
        nullptr,
    };
    return methods;
}

} // namespace plexa::sqlite_memory
