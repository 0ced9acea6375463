#pragma once
// Order statistics of a large set of floats without copying or sorting it:
// a two-level radix histogram over the IEEE total-order keys (high 16 bits,
// then low 16 bits within the chosen bucket). The set is described by a
// visitor, so the values can be filtered or computed on the fly. Counts are
// integers, so the results do not depend on how the pool splits the work.

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <tbb/enumerable_thread_specific.h>

#include "platform/pool.hpp"

namespace corvale::viewer::detail {

// Unsigned keys in the IEEE total order of floats.
inline std::uint32_t total_order_bits(float v) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}
inline float from_total_order_bits(std::uint32_t key) {
    const std::uint32_t bits = (key & 0x80000000u) ? (key & 0x7FFFFFFFu) : ~key;
    return std::bit_cast<float>(bits);
}

using Histogram = std::vector<std::uint64_t>;

// visit(lo, hi, f) calls f(value) for every value of items [lo, hi).
template <class Visit>
class TotalOrderSelector {
public:
    TotalOrderSelector(std::size_t items, std::size_t grain, Visit visit)
        : items_(items), grain_(grain), visit_(std::move(visit)) {}

    // Number of values and the high-half histogram.
    std::uint64_t count() {
        high_ = high_histogram();
        std::uint64_t n = 0;
        for (std::uint64_t c : high_) n += c;
        return n;
    }

    // The values of ranks a and b (0-based, a, b < count()), in total order.
    std::pair<float, float> select_pair(std::uint64_t a, std::uint64_t b) {
        const auto [bucket_a, rest_a] = locate(high_, a);
        const auto [bucket_b, rest_b] = locate(high_, b);
        // One pass fills the low-half histograms of both buckets.
        tbb::enumerable_thread_specific<std::pair<Histogram, Histogram>> local(
            [] { return std::pair<Histogram, Histogram>(Histogram(65536, 0), Histogram(65536, 0)); });
        platform::parallel_chunks(0, items_, grain_, [&](std::size_t lo, std::size_t hi) {
            auto& [ha, hb] = local.local();
            visit_(lo, hi, [&](float v) {
                const std::uint32_t key = total_order_bits(v);
                const std::uint32_t bucket = key >> 16;
                if (bucket == bucket_a) ++ha[key & 0xFFFFu];
                if (bucket == bucket_b) ++hb[key & 0xFFFFu];
            });
        });
        Histogram low_a(65536, 0);
        Histogram low_b(65536, 0);
        for (const auto& [ha, hb] : local) {
            for (std::size_t i = 0; i < 65536; ++i) {
                low_a[i] += ha[i];
                low_b[i] += hb[i];
            }
        }
        const std::uint32_t key_a = (bucket_a << 16) | locate(low_a, rest_a).first;
        const std::uint32_t key_b = (bucket_b << 16) | locate(low_b, rest_b).first;
        return {from_total_order_bits(key_a), from_total_order_bits(key_b)};
    }

    // The smallest value that is a number, in total order; none when every
    // value is NaN.
    std::optional<float> smallest_number() {
        tbb::enumerable_thread_specific<std::uint32_t> best(std::numeric_limits<std::uint32_t>::max());
        tbb::enumerable_thread_specific<bool> seen(false);
        platform::parallel_chunks(0, items_, grain_, [&](std::size_t lo, std::size_t hi) {
            std::uint32_t& b = best.local();
            bool& s = seen.local();
            visit_(lo, hi, [&](float v) {
                if (std::isnan(v)) return;
                const std::uint32_t key = total_order_bits(v);
                if (key < b) b = key;
                s = true;
            });
        });
        bool any = false;
        std::uint32_t key = std::numeric_limits<std::uint32_t>::max();
        for (bool s : seen) any = any || s;
        for (std::uint32_t b : best) key = key < b ? key : b;
        if (!any) return std::nullopt;
        return from_total_order_bits(key);
    }

private:
    // Counts of the high halves of the keys.
    Histogram high_histogram() {
        tbb::enumerable_thread_specific<Histogram> local([] { return Histogram(65536, 0); });
        platform::parallel_chunks(0, items_, grain_, [&](std::size_t lo, std::size_t hi) {
            Histogram& h = local.local();
            visit_(lo, hi, [&](float v) { ++h[total_order_bits(v) >> 16]; });
        });
        Histogram total(65536, 0);
        for (const Histogram& h : local) {
            for (std::size_t i = 0; i < total.size(); ++i) total[i] += h[i];
        }
        return total;
    }

    // The bucket holding rank r and r's rank inside it.
    static std::pair<std::uint32_t, std::uint64_t> locate(const Histogram& h, std::uint64_t r) {
        for (std::uint32_t i = 0; i < h.size(); ++i) {
            if (r < h[i]) return {i, r};
            r -= h[i];
        }
        return {static_cast<std::uint32_t>(h.size() - 1), 0};
    }

    std::size_t items_;
    std::size_t grain_;
    Visit visit_;
    Histogram high_;
};

// The land base of a set of land elevations (see base_elevation).
template <class Visit>
float land_base_of(std::size_t items, std::size_t grain, Visit visit) {
    TotalOrderSelector<Visit> selector(items, grain, std::move(visit));
    const std::uint64_t n = selector.count();
    if (n == 0) return 0.0f;
    const float scaled = static_cast<float>(n) * 0.02f;
    std::uint64_t k = scaled >= 18446744073709551615.0f ? std::numeric_limits<std::uint64_t>::max()
                                                        : static_cast<std::uint64_t>(scaled);
    if (k > n - 1) k = n - 1;
    const auto [lo, hi] = selector.select_pair(k, n - 1 - k);
    if (hi > lo) return lo;
    const auto smallest = selector.smallest_number();
    return smallest ? *smallest : 0.0f;
}

}  // namespace corvale::viewer::detail
