#pragma once
// A tile of a settlement's plan, named in world tiles or by chunk and
// offset; conversion to world tiles, tile order and polygon area.

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>

namespace halvane {

struct ChunkCoord {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend constexpr auto operator<=>(const ChunkCoord&, const ChunkCoord&) = default;
};

struct LocalInChunk {
    ChunkCoord chunk;
    std::uint32_t chunk_size = 0;
    std::uint32_t local_x = 0;
    std::uint32_t local_y = 0;
    friend constexpr auto operator<=>(const LocalInChunk&, const LocalInChunk&) = default;
};

struct World {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend constexpr auto operator<=>(const World&, const World&) = default;
};

// Variant order is part of the value: a World and a LocalInChunk naming the
// same tile are different positions.
using Position = std::variant<LocalInChunk, World>;

struct WorldTile {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend constexpr auto operator<=>(const WorldTile&, const WorldTile&) = default;
};

inline Position world_position(std::int32_t x, std::int32_t y) { return Position{World{x, y}}; }

// Stops with "chunk size exceeds i32" / "local x exceeds i32" /
// "local y exceeds i32" on offsets past the i32 range.
WorldTile position_to_world_tile(const Position& p);

// Stable, by world tile (x, then y).
void sort_positions_by_tile(std::vector<Position>& positions);

// Shoelace area in square tiles of the closed ring through the positions.
double polygon_area(std::span<const Position> ring);

std::string to_string(const ChunkCoord& c);
std::string to_string(const Position& p);

}  // namespace halvane

template <>
struct fmt::formatter<halvane::ChunkCoord> : fmt::formatter<std::string> {
    template <class Ctx>
    auto format(const halvane::ChunkCoord& c, Ctx& ctx) const {
        return fmt::formatter<std::string>::format(halvane::to_string(c), ctx);
    }
};

template <>
struct fmt::formatter<halvane::Position> : fmt::formatter<std::string> {
    template <class Ctx>
    auto format(const halvane::Position& p, Ctx& ctx) const {
        return fmt::formatter<std::string>::format(halvane::to_string(p), ctx);
    }
};
