/*
 * Checks that GroundCache keeps one constraint for the same world and builds another for a
 * different one, and that copies and assignments start without verdicts while a move keeps them.
 * The memo's size stands for the number of tiles asked about, so it tells a kept constraint from a
 * rebuilt one.
 */
#include "halvane/src/lib/city_layout/ground_cache.hpp"

#include <gtest/gtest.h>

#include "halvane/src/lib/testing/layout_world.hpp"

namespace halvane::city_layout {
namespace {

using testing::layout_world;
using testing::paint_sea;

TEST(GroundCache, KeepsOneConstraintPerWorld) {
    const corvale::GeneratedWorld land = layout_world(4, 4, 16);
    corvale::GeneratedWorld sea = layout_world(4, 4, 16);
    paint_sea(sea, 0, 0);
    GroundCache cache;
    const WorldConstraint* first = &cache.constraint_for(land);
    EXPECT_TRUE(tile_allowed_by_world(*first, -24, -24));
    EXPECT_EQ(&cache.constraint_for(land), first);
    EXPECT_EQ(first->memo.size(), 1u);
    // Another world gets its own verdicts.
    const WorldConstraint& other = cache.constraint_for(sea);
    EXPECT_EQ(other.world.get(), &sea);
    EXPECT_EQ(other.memo.size(), 0u);
    EXPECT_FALSE(tile_allowed_by_world(other, -24, -24));
}

TEST(GroundCache, CopiesStartEmptyAndCompareEqual) {
    const corvale::GeneratedWorld land = layout_world(4, 4, 16);
    GroundCache cache;
    EXPECT_TRUE(tile_allowed_by_world(cache.constraint_for(land), 0, 0));
    GroundCache copy = cache;
    EXPECT_EQ(copy.constraint_for(land).memo.size(), 0u);
    GroundCache assigned;
    EXPECT_TRUE(tile_allowed_by_world(assigned.constraint_for(land), 1, 1));
    // The target already held a verdict for tile (1, 1). Assignment drops it and takes none from
    // the source, whose own memo still has its one entry afterwards.
    assigned = cache;
    EXPECT_EQ(assigned.constraint_for(land).memo.size(), 0u);
    EXPECT_EQ(cache.constraint_for(land).memo.size(), 1u);
    EXPECT_TRUE(copy == cache);
    // A move keeps the verdicts.
    GroundCache moved = std::move(cache);
    EXPECT_EQ(moved.constraint_for(land).memo.size(), 1u);
}

}  // namespace
}  // namespace halvane::city_layout
