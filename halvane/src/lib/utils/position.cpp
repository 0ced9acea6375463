/*
 * Reduces both position forms to a world tile, on which the sorting and the area rest; the text
 * forms read the stored fields instead, so they still tell a World from a LocalInChunk. Converting
 * an offset or chunk size past the i32 range stops the program. Converted coordinates and the area
 * sum may wrap, through unsigned arithmetic.
 */
#include "halvane/src/lib/utils/position.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "platform/error.hpp"

namespace halvane {
namespace {

constexpr std::uint32_t kI32Max = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());

// Chunk -1 of size 10 with offset 3 gives 3 + (2^32 - 10), which reads back as -7.
std::int32_t wrap_add_mul(std::uint32_t local, std::int32_t chunk, std::uint32_t size) {
    // Two's-complement wrap, as the plan's coordinates are allowed to.
    const std::uint32_t r = local + static_cast<std::uint32_t>(chunk) * size;
    return static_cast<std::int32_t>(r);
}

}  // namespace

WorldTile position_to_world_tile(const Position& p) {
    if (const auto* w = std::get_if<World>(&p)) return WorldTile{w->x, w->y};
    const auto& l = std::get<LocalInChunk>(p);
    // Checked in this order, so the first bad field decides the message.
    if (l.chunk_size > kI32Max) platform::fatal("chunk size exceeds i32");
    if (l.local_x > kI32Max) platform::fatal("local x exceeds i32");
    if (l.local_y > kI32Max) platform::fatal("local y exceeds i32");
    return WorldTile{wrap_add_mul(l.local_x, l.chunk.x, l.chunk_size), wrap_add_mul(l.local_y, l.chunk.y, l.chunk_size)};
}

void sort_positions_by_tile(std::vector<Position>& positions) {
    std::stable_sort(positions.begin(), positions.end(), [](const Position& a, const Position& b) {
        return position_to_world_tile(a) < position_to_world_tile(b);
    });
}

double polygon_area(std::span<const Position> ring) {
    const std::size_t n = ring.size();
    if (n < 3) return 0.0;
    std::uint64_t sum = 0;  // wraps like a signed 64-bit sum
    for (std::size_t i = 0; i < n; ++i) {
        const WorldTile a = position_to_world_tile(ring[i]);
        // The modulo pairs the last position with the first, closing the ring.
        const WorldTile b = position_to_world_tile(ring[(i + 1) % n]);
        // Fits 64 bits for any two i32 tiles, so only the sum can wrap.
        const std::int64_t t = static_cast<std::int64_t>(a.x) * b.y - static_cast<std::int64_t>(b.x) * a.y;
        sum += static_cast<std::uint64_t>(t);
    }
    const auto s = static_cast<std::int64_t>(sum);
    // The sign shows only the ring's direction. Negating as unsigned also handles the smallest
    // int64, whose positive form does not fit.
    const std::uint64_t mag = s < 0 ? (~static_cast<std::uint64_t>(s) + 1) : static_cast<std::uint64_t>(s);
    return static_cast<double>(mag) * 0.5;
}

std::string to_string(const ChunkCoord& c) { return fmt::format("ChunkCoord {{ x: {}, y: {} }}", c.x, c.y); }

std::string to_string(const Position& p) {
    if (const auto* w = std::get_if<World>(&p)) return fmt::format("World {{ x: {}, y: {} }}", w->x, w->y);
    const auto& l = std::get<LocalInChunk>(p);
    return fmt::format("LocalInChunk {{ chunk: {}, chunk_size: {}, local_x: {}, local_y: {} }}", to_string(l.chunk),
                       l.chunk_size, l.local_x, l.local_y);
}

}  // namespace halvane
