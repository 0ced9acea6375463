#pragma once
// Bit-for-bit equality of two contiguous ranges, for the determinism tests
// (NaN equals NaN with the same bits, -0 differs from +0).

#include <cstring>

namespace corvale::testing {

template <class A, class B>
bool same_bytes(const A& a, const B& b) {
    static_assert(sizeof(a[0]) == sizeof(b[0]));
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
}

}  // namespace corvale::testing
