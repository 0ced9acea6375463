#include "halvane/src/lib/testing/state_dump.hpp"

#include <gtest/gtest.h>

#include "halvane/src/lib/engine/day_loop.hpp"
#include "halvane/src/lib/testing/founded_engine.hpp"

namespace halvane::testing {
namespace {

// The streamed hash folds the dump piece by piece: it must equal the hash
// of the whole text, settlements, diplomacy and warfare included.
TEST(StateDump, StreamedHashEqualsTheHashOfTheWholeDump) {
    HalvaneEngine engine = founded_engine_with_economy(3, 1);
    for (int step = 0; step < 3; ++step) {
        const std::string dump = dump_engine(engine);
        ASSERT_GT(dump.size(), 1000u);
        EXPECT_EQ(engine_state_hash(engine), state_hash(dump)) << "after " << step * 40 << " days";
        step_days(engine, 40);
    }
}

TEST(StateDump, HashOfTextIsFnv1a) {
    EXPECT_EQ(state_hash(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(state_hash("a"), 0xaf63dc4c8601ec8cull);
}

}  // namespace
}  // namespace halvane::testing
