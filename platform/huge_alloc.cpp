#include "platform/huge_alloc.hpp"

#include <sys/mman.h>

#include <cstdlib>

namespace platform {

namespace {
constexpr std::size_t kMapThreshold = std::size_t{2} << 20;  // one huge page
}

void* huge_allocate(std::size_t bytes) {
    if (bytes < kMapThreshold) {
        void* p = std::malloc(bytes ? bytes : 1);
        if (!p) throw std::bad_alloc();
        return p;
    }
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    madvise(p, bytes, MADV_HUGEPAGE);
    return p;
}

void huge_deallocate(void* p, std::size_t bytes) noexcept {
    if (!p) return;
    if (bytes < kMapThreshold) {
        std::free(p);
        return;
    }
    munmap(p, bytes);
}

}  // namespace platform
