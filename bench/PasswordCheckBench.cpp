// plexa_bench_password: a password check of the default work factor (the
// key derivation of a login) through plexa::os::Pbkdf2HmacSha256 against
// libcrypto's PKCS5_PBKDF2_HMAC on the same password and salt, in rounds run
// in pairs (BENCH_ROUNDS, default 7): the median of the pairs' time ratios
// (target at most 1), and the heap allocations of one check of each
// (counted by this program's own malloc; target: none for the derivation).
#include <BenchTargets.h>

#include <plexa_os/Secrets.h>

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Every allocation of the process (libcrypto's too) reaches these before
// glibc's own; frees are not counted.
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
}
namespace {
std::atomic<unsigned long long> g_allocations{0};
}
extern "C" void *malloc(size_t n)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
extern "C" void *calloc(size_t n, size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
extern "C" void *realloc(void *p, size_t n)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}

namespace {

const std::string kPassword = "operator-Pass 7";
const std::string kSalt = "0123456789abcdef"; // the stored hashes' 16 bytes

bool Libcrypto(unsigned char *out)
{
    return PKCS5_PBKDF2_HMAC(kPassword.data(), static_cast<int>(kPassword.size()),
                             reinterpret_cast<const unsigned char *>(kSalt.data()), static_cast<int>(kSalt.size()),
                             plexa::os::kDefaultPasswordIterations, EVP_sha256(), 32, out) == 1;
}

bool Ours(unsigned char *out)
{
    return plexa::os::Pbkdf2HmacSha256(kPassword, kSalt, plexa::os::kDefaultPasswordIterations, out, 32);
}

template <class F> double Millis(F &&f, bool &ok)
{
    unsigned char out[32];
    const auto t0 = std::chrono::steady_clock::now();
    ok = f(out) && ok;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

template <class F> unsigned long long Allocations(F &&f, bool &ok)
{
    unsigned char out[32];
    const auto before = g_allocations.load();
    ok = f(out) && ok;
    return g_allocations.load() - before;
}

} // namespace

int main()
{
    int rounds = 7;
    if (const char *r = std::getenv("BENCH_ROUNDS"))
        rounds = std::max(1, std::atoi(r));
    std::printf("password check: PBKDF2-HMAC-SHA256, %d iterations, %d rounds in pairs\n",
                plexa::os::kDefaultPasswordIterations, rounds);

    bool ok = true;
    unsigned char a[32], b[32];
    ok = Libcrypto(a) && Ours(b); // warm-up, and the same bytes
    if (!ok || std::memcmp(a, b, sizeof a) != 0) {
        std::printf("the derivation's bytes differ from libcrypto's\n");
        return bench::Summary(1);
    }

    std::vector<double> ratios, oldMs, newMs;
    for (int i = 0; i < rounds; ++i) {
        // The pair's order alternates, so that neither side always runs first.
        double o, n;
        if (i % 2 == 0) {
            o = Millis(Libcrypto, ok);
            n = Millis(Ours, ok);
        } else {
            n = Millis(Ours, ok);
            o = Millis(Libcrypto, ok);
        }
        oldMs.push_back(o);
        newMs.push_back(n);
        ratios.push_back(n / o);
    }
    const unsigned long long oldAllocs = Allocations(Libcrypto, ok);
    const unsigned long long newAllocs = Allocations(Ours, ok);
    if (!ok) {
        std::printf("a derivation failed\n");
        return bench::Summary(1);
    }
    const auto o = bench::SpreadOf(oldMs), n = bench::SpreadOf(newMs), r = bench::SpreadOf(ratios);
    std::printf("  libcrypto PKCS5_PBKDF2_HMAC: %s ms a check, %llu allocations\n", bench::SpreadText(o).c_str(),
                oldAllocs);
    std::printf("  Pbkdf2HmacSha256:            %s ms a check, %llu allocations\n", bench::SpreadText(n).c_str(),
                newAllocs);
    std::printf("    (ratio spread %s)\n", bench::SpreadText(r).c_str());
    bench::CheckAtMost("check time against libcrypto's (median of pairs)", r.median, 1.0);
    std::printf("  allocations of a check: %llu (target at most 0: %s)\n", newAllocs,
                newAllocs == 0 ? "met" : "MISSED");
    bench::CountTarget(newAllocs == 0, static_cast<std::uint64_t>(rounds));
    return bench::Summary(0);
}
