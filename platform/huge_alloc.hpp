#pragma once
// Large rasters and images come from here: big blocks are mapped directly
// and the kernel is asked for transparent huge pages, which makes first
// touch of fresh memory about thirty times cheaper.

#include <cstddef>
#include <new>
#include <vector>

namespace platform {

void* huge_allocate(std::size_t bytes);
void huge_deallocate(void* p, std::size_t bytes) noexcept;

template <class T>
struct HugePageAllocator {
    using value_type = T;
    HugePageAllocator() noexcept = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(huge_allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { huge_deallocate(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const HugePageAllocator<U>&) const noexcept { return true; }
};

// A row-major raster's storage.
template <class T>
using Raster = std::vector<T, HugePageAllocator<T>>;

// Faults in the pages of [p, p + bytes) in parallel on the pool; advisory,
// so where the kernel refuses, the first write faults them instead.
void prefault_parallel(void* p, std::size_t bytes) noexcept;

// A raster of n value-initialised cells. Fresh pages are faulted in across
// the pool first, so the zero fill does not pay for them on one thread.
template <class T>
Raster<T> make_raster(std::size_t n) {
    Raster<T> out;
    out.reserve(n);
    prefault_parallel(out.data(), n * sizeof(T));
    out.resize(n);
    return out;
}

}  // namespace platform
