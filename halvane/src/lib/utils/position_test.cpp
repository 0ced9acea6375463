/*
 * Covers conversion to world tiles, equality, sorting, area and text of positions, along with the
 * text and order of the typed ids. Positions come from world_position or the local helper, so a
 * test can name one tile in both forms. The stop cases run as death tests, as a refused conversion
 * ends the process.
 */
#include "halvane/src/lib/utils/position.hpp"

#include <gtest/gtest.h>

#include "halvane/src/lib/utils/ids.hpp"

namespace halvane {
namespace {

Position local(std::int32_t cx, std::int32_t cy, std::uint32_t size, std::uint32_t lx, std::uint32_t ly) {
    return Position{LocalInChunk{ChunkCoord{cx, cy}, size, lx, ly}};
}

TEST(Position, ConvertsBothForms) {
    EXPECT_EQ(position_to_world_tile(world_position(-5, 7)), (WorldTile{-5, 7}));
    EXPECT_EQ(position_to_world_tile(local(-1, 0, 10, 3, 9)), (WorldTile{-7, 9}));
    // 8 + 4 * 16 is 72 and 8 - 2 * 16 is -24.
    EXPECT_EQ(position_to_world_tile(local(4, -2, 16, 8, 8)), (WorldTile{72, -24}));
}

TEST(Position, SameTileDifferentFormIsDifferentValue) {
    EXPECT_NE(world_position(72, -24), local(4, -2, 16, 8, 8));
}

TEST(PositionDeathTest, StopsOnOffsetsPastI32) {
    EXPECT_DEATH(position_to_world_tile(local(0, 0, 2147483648u, 0, 0)), "chunk size exceeds i32");
    // With two fields out of range the chunk size is reported first; the next case shows x
    // reported before y.
    EXPECT_DEATH(position_to_world_tile(local(0, 0, 2147483648u, 2147483648u, 0)), "chunk size exceeds i32");
    EXPECT_DEATH(position_to_world_tile(local(0, 0, 4, 2147483648u, 2147483648u)), "local x exceeds i32");
    EXPECT_DEATH(position_to_world_tile(local(0, 0, 4, 0, 2147483648u)), "local y exceeds i32");
}

TEST(Position, SortIsStableByTile) {
    // The last entry is also tile (3, 1), so it ties with the first and must stay behind it.
    std::vector<Position> v{world_position(3, 1), world_position(1, 5), world_position(1, 2), local(0, 0, 4, 3, 1)};
    sort_positions_by_tile(v);
    EXPECT_EQ(v[0], world_position(1, 2));
    EXPECT_EQ(v[1], world_position(1, 5));
    EXPECT_EQ(v[2], world_position(3, 1));
    EXPECT_EQ(v[3], local(0, 0, 4, 3, 1));

    // Negative coordinates sort as signed numbers, and y decides between the two tiles whose x is
    // 1.
    std::vector<Position> w{world_position(1, 0), world_position(1, -4), world_position(-2, 9)};
    sort_positions_by_tile(w);
    EXPECT_EQ(w[0], world_position(-2, 9));
    EXPECT_EQ(w[1], world_position(1, -4));
    EXPECT_EQ(w[2], world_position(1, 0));
}

TEST(Position, PolygonArea) {
    struct Case {
        std::vector<Position> ring;
        double area;
    };
    const std::vector<Case> cases{
        {{}, 0.0},
        {{world_position(0, 0)}, 0.0},
        {{world_position(0, 0), world_position(1, 0)}, 0.0},
        {{world_position(0, 0), world_position(1, 0), world_position(1, 1), world_position(0, 1)}, 1.0},
        {{world_position(0, 1), world_position(1, 1), world_position(1, 0), world_position(0, 0)}, 1.0},
        {{world_position(0, 0), world_position(3, 0), world_position(0, 3)}, 4.5},
        {{world_position(0, 0), world_position(1, 1), world_position(2, 2), world_position(3, 3)}, 0.0},
        {{local(0, 0, 4, 0, 0), world_position(4, 0), local(1, 1, 4, 0, 0), world_position(0, 4)}, 16.0},
    };
    // Exact comparison holds because half of a small integer has an exact double: the triangle's
    // products sum to 9 and give 4.5.
    for (const auto& c : cases) EXPECT_EQ(polygon_area(c.ring), c.area);
}

TEST(Ids, TextFormAndOrder) {
    EXPECT_EQ(to_string(CitizenId(7)), "CitizenId(7)");
    EXPECT_EQ(fmt::format("{}", HouseholdId(3)), "HouseholdId(3)");
    EXPECT_EQ(to_string(SettlementId(0)), "SettlementId(0)");
    EXPECT_EQ(to_string(BusinessId(12)), "BusinessId(12)");
    // Ordered by number; as text, 10 would come before 2.
    EXPECT_LT(CitizenId(2), CitizenId(10));
    EXPECT_EQ(to_string(Position{LocalInChunk{ChunkCoord{4, -2}, 16, 8, 8}}),
              "LocalInChunk { chunk: ChunkCoord { x: 4, y: -2 }, chunk_size: 16, local_x: 8, local_y: 8 }");
    EXPECT_EQ(to_string(world_position(72, -24)), "World { x: 72, y: -24 }");
}

}  // namespace
}  // namespace halvane
