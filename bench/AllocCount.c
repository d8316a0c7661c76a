/* Counts the heap allocations of a process it is preloaded into
 * (LD_PRELOAD), for the round-trip benchmark: the master's allocations per
 * request. The count lives in the first 8 bytes of the file that
 * PLEXA_BENCH_ALLOC_FILE names, mapped shared, so the benchmark reads it
 * while the master runs (added in batches, see Count). Every allocation
 * call (malloc, calloc, realloc, the aligned forms; operator new reaches
 * malloc) adds one; frees are not counted. Without the variable, or before
 * the library's constructor ran, nothing is counted. The allocations
 * themselves are glibc's own. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

extern void *__libc_malloc(size_t);
extern void *__libc_calloc(size_t, size_t);
extern void *__libc_realloc(void *, size_t);
extern void *__libc_memalign(size_t, size_t);
extern void __libc_free(void *);

static _Atomic uint64_t *g_count;

__attribute__((constructor)) static void OpenCounter(void)
{
    const char *file = getenv("PLEXA_BENCH_ALLOC_FILE");
    if (!file)
        return;
    const int fd = open(file, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return;
    void *map = mmap(NULL, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (map != MAP_FAILED)
        g_count = (_Atomic uint64_t *)map;
}

/* Each thread adds its allocations to the shared count 64 at a time: one
 * counter written by every thread at every allocation would be a cache line
 * the master's threads pass between them, a cost of the measurement and not
 * of the master. Up to 63 per thread are not yet added when the benchmark
 * reads the count (a few thousand over a run of tens of thousands of
 * requests: under 0.1 per request). Initial-exec: the preloaded library's
 * thread variable is in the static block, reached without an allocation. */
#define COUNT_BATCH 64
static __thread unsigned t_pending __attribute__((tls_model("initial-exec")));

static inline void Count(void)
{
    if (g_count && ++t_pending == COUNT_BATCH) {
        t_pending = 0;
        atomic_fetch_add_explicit(g_count, COUNT_BATCH, memory_order_relaxed);
    }
}

void *malloc(size_t n)
{
    Count();
    return __libc_malloc(n);
}

void *calloc(size_t n, size_t size)
{
    Count();
    return __libc_calloc(n, size);
}

void *realloc(void *p, size_t n)
{
    Count();
    return __libc_realloc(p, n);
}

void free(void *p) { __libc_free(p); }

void *memalign(size_t alignment, size_t n)
{
    Count();
    return __libc_memalign(alignment, n);
}

void *aligned_alloc(size_t alignment, size_t n)
{
    Count();
    return __libc_memalign(alignment, n);
}

int posix_memalign(void **out, size_t alignment, size_t n)
{
    if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0)
        return 22; /* EINVAL */
    Count();
    void *p = __libc_memalign(alignment, n);
    if (!p && n)
        return 12; /* ENOMEM */
    *out = p;
    return 0;
}
