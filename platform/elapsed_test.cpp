/*
 * Backdates the start by up to an hour and checks the result exactly from below, with ten seconds
 * of slack above so a stalled run still passes.
 */
#include "platform/elapsed.hpp"

#include <gtest/gtest.h>

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(ElapsedMs, CountsWholeSecondsAndTheFractionSinceTheStart) {
    for (auto back : {0ms, 250ms, 1500ms, 3600000ms}) {
        const auto before = std::chrono::steady_clock::now() - back;
        const double ms = elapsed_ms(before);
        const double want = static_cast<double>(back.count());
        EXPECT_GE(ms, want) << back.count();
        EXPECT_LT(ms, want + 10000.0) << back.count();
    }
}

}  // namespace
}  // namespace platform
