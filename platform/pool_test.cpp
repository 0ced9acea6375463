#include "platform/pool.hpp"

#include <atomic>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(Pool, WithThreadsLimitsConcurrency) {
    for (int n : {1, 2, 8}) {
        EXPECT_EQ(platform::with_threads(n, [] { return platform::pool_threads(); }), n);
    }
}

TEST(Pool, ChunksCoverRangeOnce) {
    std::vector<int> hits(1001, 0);
    platform::with_threads(4, [&] {
        platform::parallel_chunks(0, hits.size(), 64, [&](std::size_t lo, std::size_t hi) {
            for (auto i = lo; i < hi; ++i) hits[i] += 1;
        });
    });
    for (int h : hits) EXPECT_EQ(h, 1);
}

}  // namespace
