#include "platform/core_share.hpp"

#include <optional>

#include <gtest/gtest.h>

namespace {

using platform::CoreTimes;
using platform::parse_core_times;

constexpr const char* kSelf = "4242 (halvane_viewer) S 1 4242 4242 0 -1 4194304 98 0 0 0 70 30 0 0 20 0 9 0 22 0 0";

TEST(CoreShare, ReadsTheSystemsBusyTimeAndThisProcesss) {
    struct Case {
        const char* name;
        const char* proc_stat;
        const char* self_stat;
        std::optional<CoreTimes> expected;
    };
    const Case cases[] = {
        // user nice system idle iowait irq softirq steal guest guest_nice:
        // idle, iowait and the guest fields (counted in user and nice) are left out.
        {"a current kernel", "cpu  700 20 100 9000 40 3 12 5 50 7\ncpu0 1 2 3 4 5\n", kSelf, CoreTimes{840, 100}},
        {"an old kernel with five fields", "cpu 700 20 100 9000 40\n", kSelf, CoreTimes{820, 100}},
        {"a command name with spaces and parentheses", "cpu  1 2 3 4 5\n",
         "7 (a (b) c) R 1 7 7 0 -1 0 0 0 0 0 11 4 0 0", CoreTimes{6, 15}},
        {"no cpu line", "intr 1 2 3\n", kSelf, std::nullopt},
        {"too few fields", "cpu  1 2 3\n", kSelf, std::nullopt},
        {"a cut process line", "cpu  1 2 3 4 5\n", "7 (x) R 1 7", std::nullopt},
        {"no command name", "cpu  1 2 3 4 5\n", "garbage", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = parse_core_times(c.proc_stat, c.self_stat);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (!got) continue;
        EXPECT_EQ(got->system_busy, c.expected->system_busy) << c.name;
        EXPECT_EQ(got->own, c.expected->own) << c.name;
    }
}

TEST(CoreShare, OtherProgramsWorkIsTheBusyTimeLessThisProcesss) {
    // 100 ticks of wall time: 300 busy ticks of which 100 ours is two cores' worth of others.
    EXPECT_DOUBLE_EQ(platform::other_cores({1000, 50}, {1300, 150}, 100.0), 2.0);
    // Only ourselves busy.
    EXPECT_DOUBLE_EQ(platform::other_cores({1000, 50}, {1400, 450}, 100.0), 0.0);
    // Counters that went back (a reading torn or the counters reset) and no wall time count as quiet.
    EXPECT_DOUBLE_EQ(platform::other_cores({1000, 50}, {900, 60}, 100.0), 0.0);
    EXPECT_DOUBLE_EQ(platform::other_cores({1000, 50}, {1300, 150}, 0.0), 0.0);
}

}  // namespace
