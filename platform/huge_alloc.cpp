/*
 * Serves blocks under 2 MiB from malloc and larger ones from their own aligned mapping, or from
 * posix_memalign when mapping is off. Nothing records which path a block took: huge_deallocate
 * works it out again from the byte count, so callers must pass the size they allocated with.
 * prefault_parallel can fault in a big block's pages from the pool before first use.
 */
#include "platform/huge_alloc.hpp"

#include "platform/pool.hpp"

#include <sys/mman.h>

#include <algorithm>

#include <cstdint>
#include <cstdlib>

namespace platform {

namespace {
// Under AddressSanitizer every block comes from the ordinary allocator (large
// ones still 2 MiB-aligned), whose guard zones catch overruns that a block
// of our own mapping would hide.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapBlocks = false;
#else
constexpr bool kMapBlocks = true;
#endif
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kMapThreshold = kHugePage;
constexpr std::size_t kPage = 4096;

std::size_t round_up(std::size_t v, std::size_t to) { return (v + to - 1) / to * to; }
}  // namespace

void* huge_allocate(std::size_t bytes) {
    if (!kMapBlocks && bytes >= kMapThreshold) {
        void* p = nullptr;
        if (posix_memalign(&p, kHugePage, bytes) != 0) throw std::bad_alloc();
        return p;
    }
    if (bytes < kMapThreshold) {
        // malloc(0) may return null, which the next line would take for a failure.
        void* p = std::malloc(bytes ? bytes : 1);
        if (!p) throw std::bad_alloc();
        return p;
    }
    // Huge pages need 2 MiB-aligned ranges: map one huge page more, then
    // trim the unaligned head and the tail.
    const std::size_t size = round_up(bytes, kPage);
    if (size > static_cast<std::size_t>(-1) - kHugePage) throw std::bad_alloc();
    void* raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto base = reinterpret_cast<std::uintptr_t>(raw);
    // With a mapping that starts 1 MiB past a boundary and a size of 3 MiB, 1 MiB is cut from the
    // head and 1 MiB from the tail, leaving exactly 3 MiB.
    const std::uintptr_t aligned = round_up(base, kHugePage);
    if (aligned > base) munmap(raw, aligned - base);
    const std::uintptr_t tail = aligned + size;
    const std::uintptr_t end = base + size + kHugePage;
    if (end > tail) munmap(reinterpret_cast<void*>(tail), end - tail);
    void* p = reinterpret_cast<void*>(aligned);
    // Only a hint, so its result is ignored: if refused, the block works with ordinary pages.
    madvise(p, size, MADV_HUGEPAGE);
    return p;
}

void huge_deallocate(void* p, std::size_t bytes) noexcept {
    if (!p) return;
    if (!kMapBlocks || bytes < kMapThreshold) {
        std::free(p);
        return;
    }
    // The same rounding as in huge_allocate, so the whole trimmed mapping is released.
    munmap(p, round_up(bytes, kPage));
}

void prefault_parallel(void* p, std::size_t bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
    constexpr std::size_t kSpan = std::size_t{32} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    if (!kMapBlocks || p == nullptr || bytes < kSpan || start % kPage != 0) return;
    const std::size_t spans = (bytes + kSpan - 1) / kSpan;
    parallel_for(0, spans, [&](std::size_t k) {
        const std::size_t lo = k * kSpan;
        // The last span may be short: 70 MiB splits into 32, 32 and 6.
        const std::size_t len = std::min(kSpan, bytes - lo);
        madvise(reinterpret_cast<void*>(start + lo), len, MADV_POPULATE_WRITE);
    });
#else
    (void)p;
    (void)bytes;
#endif
}

}  // namespace platform
