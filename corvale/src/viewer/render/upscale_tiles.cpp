/*
 * Colours a panned and zoomed view by working back from an output pixel to one world tile.
 * upscale_view_rows hands rows to the pool and calls upscale_pixel for each pixel in them. That
 * function rebuilds land value and elevation at the tile, reads the other rasters at the
 * containing cell and looks up the biome's colour. Land value is settled before elevation, because
 * terrain grain is added only where land value reaches the water level. Nothing is shared between
 * pixels except the read-only world and camera.
 */
#include "corvale/src/viewer/render/upscale_tiles.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "corvale/src/reconstruction/upscale.hpp"
#include "corvale/src/world/cell_sample.hpp"
#include "platform/pool.hpp"

namespace corvale::viewer {

namespace {

template <class T>
T read_or_zero(std::span<const T> list, std::size_t i) {
    return i < list.size() ? list[i] : T{};
}

// Keys of the four terrain grain lattices (world seed XOR these).
constexpr std::uint64_t kGrainCoarseKey = 0xA17E4B3Du;
constexpr std::uint64_t kGrainFineKey = 0x91C2705Fu;
constexpr std::uint64_t kReliefCoarseKey = 0x5F3DC11Au;
constexpr std::uint64_t kReliefFineKey = 0x88E247B9u;

// Casting a double outside the 32-bit range is undefined, so both ends are clamped first. The
// negated test also turns NaN into 0.
std::uint32_t saturating_u32(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

}  // namespace

// The product is taken in 64 bits so that it cannot wrap. A count of 0 becomes 1, which lets
// upscale_pixel subtract 1 to get the last tile.
std::uint32_t world_tile_count(std::uint32_t cells, std::uint32_t chunk) {
    const std::uint64_t n = std::uint64_t{cells} * std::uint64_t{chunk};
    if (n > std::numeric_limits<std::uint32_t>::max()) return std::numeric_limits<std::uint32_t>::max();
    return n == 0 ? 1u : static_cast<std::uint32_t>(n);
}

std::array<std::uint8_t, 4> upscale_pixel(const UpscaleWorld& world, const UpscaleCamera& camera, std::uint32_t width,
                                          std::uint32_t height, std::uint32_t px, std::uint32_t py) {
    const std::array<std::uint8_t, 4> outside{kOutsideWorldColor[0], kOutsideWorldColor[1], kOutsideWorldColor[2],
                                              kOutsideWorldColor[3]};
    const std::uint32_t chunk = std::max(world.chunk, 1u);
    const double world_w = static_cast<double>(world.width) * static_cast<double>(chunk);
    const double world_h = static_cast<double>(world.height) * static_cast<double>(chunk);
    // The pixel index is used without a half-pixel shift: in a 10 wide output, pixel 5 lands
    // exactly on center_x and pixel 0 lies 5 * tiles_per_pixel to its left.
    const double X = (static_cast<double>(px) - static_cast<double>(width) * 0.5) * camera.tiles_per_pixel + camera.center_x;
    const double Y = (static_cast<double>(py) - static_cast<double>(height) * 0.5) * camera.tiles_per_pixel + camera.center_y;
    // The negated tests also reject NaN coordinates. A world with no cells has world_w or world_h
    // 0, so it returns here before any tile is chosen.
    if (!(X >= 0.0) || !(Y >= 0.0) || X >= world_w || Y >= world_h) return outside;

    const std::uint32_t Tw = world_tile_count(world.width, chunk);
    const std::uint32_t Th = world_tile_count(world.height, chunk);
    // The clamp matters when the tile count has saturated while world_w, a double, is still
    // larger.
    const std::uint32_t tx = std::min(saturating_u32(std::floor(X)), Tw - 1);
    const std::uint32_t ty = std::min(saturating_u32(std::floor(Y)), Th - 1);

    const float water = world.water_level;
    float lv = 0.0f;
    float e = 0.0f;
    // With one tile per cell there is nothing to interpolate, so the cells are taken as they are,
    // without coastal noise or grain.
    if (world.width == Tw && world.height == Th) {
        const std::size_t k = std::size_t{ty} * world.width + tx;
        lv = read_or_zero(world.land_values, k);
        e = read_or_zero(world.elevation, k);
    } else {
        lv = bilinear_coarse_sample(world.land_values, world.width, world.height, Tw, Th, tx, ty);
        // Smooth fade from 1 at the water level to 0 at a distance of 0.3. With water 0.5, a land
        // value of 0.65 gives k = 0.5 and w = 0.25 * 2 = 0.5.
        const float k = std::clamp(1.0f - std::fabs(lv - water) / 0.3f, 0.0f, 1.0f);
        const float w = k * k * (3.0f - 2.0f * k);
        if (w > 0.0f && world.noise_strength != 0.0) {
            float sum = 0.0f;
            for (const DetailOctave& o : world.octaves) sum += o.amplitude * detail_value_noise(o, tx, ty);
            lv += w * static_cast<float>(world.noise_strength) * sum;
        }
        e = bilinear_coarse_sample(world.elevation, world.width, world.height, Tw, Th, tx, ty);
        // lv already includes the coastal noise, so a tile lifted over the water level by it gets
        // grain too.
        if (lv >= water) {
            // Rises from 0 at elevation 0.32 to 1 at 1.82. At 1.07, r is 0.5 and the grain weight
            // below is 0.35 + 0.325 = 0.675.
            const float r = std::clamp((e - 0.32f) / 1.5f, 0.0f, 1.0f);
            const std::uint64_t seed = world.seed;
            const float a = detail_value_noise(seed ^ kGrainCoarseKey, 42, tx, ty);
            const float b = detail_value_noise(seed ^ kGrainFineKey, 16, tx, ty);
            float relief = 0.0f;
            if (r > 0.0f) {
                const float c = detail_value_noise(seed ^ kReliefCoarseKey, 21, tx, ty);
                const float d = detail_value_noise(seed ^ kReliefFineKey, 7, tx, ty);
                relief = r * (0.04f * c + 0.016f * d);
            }
            e += (0.35f + 0.65f * r) * (0.025f * a + 0.012f * b) + relief;
        }
    }

    std::uint32_t column = 0;
    std::uint32_t row = 0;
    if (world.width > 0 && world.height > 0) {
        // The remaining rasters are read from the containing cell without blending: X = 37.5 with
        // chunk 16 gives column 2.
        column = std::min(saturating_u32(std::floor(std::max(X / chunk, 0.0))), world.width - 1);
        row = std::min(saturating_u32(std::floor(std::max(Y / chunk, 0.0))), world.height - 1);
    }
    const std::size_t i = std::size_t{row} * world.width + column;
    const float lake = read_or_zero(world.lake_depth, i);
    const bool river = read_or_zero(world.river_mask, i) != 0;
    const float moisture = read_or_zero(world.moisture, i);
    const float temperature = read_or_zero(world.temperature, i);
    const float coast = read_or_zero(world.coast_distance, i);
    // An empty table must stop here, because defs.size() - 1 further down would wrap around.
    if (world.table == nullptr || world.table->defs.empty()) return outside;
    const BiomeTable& table = *world.table;
    const float humidity = cell_humidity(table, moisture, temperature, river, lake, column, row);
    const std::uint16_t biome = classify_biome(table, BiomeCellValues{
                                                          .land = lv >= water,
                                                          .lake = lake > 0.0f,
                                                          .river = river,
                                                          .elevation = e,
                                                          .temperature = temperature,
                                                          .humidity = humidity,
                                                          .coast_distance = coast,
                                                      });
    const auto& c = table.defs[std::min<std::size_t>(biome, table.defs.size() - 1)].color;
    return {c[0], c[1], c[2], 255};
}

void upscale_view_rows(std::span<std::uint8_t> out, std::uint32_t width, std::uint32_t height,
                       const UpscaleCamera& camera, const UpscaleWorld& world) {
    const std::size_t row_bytes = std::size_t{width} * 4;
    // Only whole rows that fit in the buffer are drawn, and a zero width draws none. Bytes after
    // the last whole row stay untouched.
    const std::size_t rows = std::min<std::size_t>(height, row_bytes == 0 ? 0 : out.size() / row_bytes);
    platform::parallel_for(0, rows, [&](std::size_t y) {
        std::uint8_t* dst = out.data() + y * row_bytes;
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto c = upscale_pixel(world, camera, width, height, x, static_cast<std::uint32_t>(y));
            std::copy(c.begin(), c.end(), dst + std::size_t{x} * 4);
        }
    });
}

}  // namespace corvale::viewer
