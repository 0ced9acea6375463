#include "halvane/src/lib/engine/day_jobs.hpp"

#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

namespace halvane {
namespace {

struct Case {
    std::vector<std::size_t> weights;
    std::size_t job_weight;
    std::vector<std::size_t> bounds;
    std::size_t spread_from = 0;
};

TEST(DayJobs, LightTownsShareJobsInOrderAndHeavyOnesRunAlone) {
    const std::vector<Case> cases = {
        {{}, 10, {0}},
        {{3}, 10, {0, 1}},
        {{3, 3, 3}, 10, {0, 3}},                 // a light world is one job
        {{20, 15, 3, 3, 3, 3, 3}, 10, {0, 1, 2, 6, 7}},  // heaviest first, the light tail gathered
        {{4, 4, 4, 4, 4}, 10, {0, 3, 5}},
        {{10, 10}, 10, {0, 1, 2}},               // exactly the job weight is heavy
        {{3, 12, 4, 9}, 10, {0, 1, 2, 4}},       // a heavy town ends the light job before it
        {{0, 0, 5, 0}, 10, {0, 4}},
        {{0}, 10, {0, 1}},
        {{12, 0}, 10, {0, 1, 2}},
        {{7, 7, 7}, 0, {0, 1, 2, 3}},            // no job weight: every town alone
        {{7, 7, 7}, 1000, {0, 3}},
        {{20, 15, 3, 3}, 10, {0, 4}, 42},        // lighter in all than the spread limit: one job
        {{20, 15, 3, 3}, 10, {0, 1, 2, 4}, 41},  // exactly the limit is spread
        {{}, 10, {0}, 100},
    };
    for (const Case& c : cases) {
        const std::vector<std::size_t> bounds = group_day_jobs(c.weights, c.job_weight, c.spread_from);
        EXPECT_EQ(bounds, c.bounds) << c.weights.size() << " towns, job weight " << c.job_weight << ", spread from "
                                    << c.spread_from;
        // Every town in exactly one job, in the order given, and no job empty.
        ASSERT_FALSE(bounds.empty());
        EXPECT_EQ(bounds.front(), 0u);
        EXPECT_EQ(bounds.back(), c.weights.size());
        for (std::size_t j = 1; j < bounds.size(); ++j) EXPECT_LT(bounds[j - 1], bounds[j]);
    }
}

}  // namespace
}  // namespace halvane
