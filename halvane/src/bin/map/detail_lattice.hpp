#pragma once
// The map's detail lattice: a finer texture than the overview over the part
// of the world in view, at a power-of-two number of tiles per texel. Fine
// lattices (texels smaller than a chunk) show each tile's biome from
// upsampled, textured terrain with jittered chunk edges; coarse ones average
// chunk colours. Rivers are painted over both.

#include <cstdint>
#include <optional>
#include <vector>

#include "corvale/src/reconstruction/detail_noise.hpp"
#include "corvale/src/world/generated_world.hpp"
#include "halvane/src/bin/map/map_model.hpp"
#include "halvane/src/bin/snapshot/view_snapshot.hpp"

namespace halvane::viewer {

inline constexpr std::uint32_t kCoarseLatticeMax = 1024;
inline constexpr std::uint32_t kFineLatticeMax = 768;

// The per-tile functions' parameters for one target grid.
struct DetailContext {
    std::vector<corvale::DetailOctave> octaves;
    const corvale::QuantizedRasterU16* land_value = nullptr;
    const corvale::QuantizedRasterU16* elevation = nullptr;
    std::uint32_t source_width = 0, source_height = 0;
    std::uint32_t target_width = 0, target_height = 0;
    std::uint64_t seed = 0;
    double span = 0.0;  // the world scale times the chunk size
    double strength = 0.0;
    float fade_threshold = 0.5f;
};
// The world must outlive the context.
DetailContext detail_context(const corvale::GeneratedWorld& world, std::uint32_t target_width, std::uint32_t target_height);

float sample_raster_bilinear(const corvale::QuantizedRasterU16& raster, std::uint32_t source_width,
                             std::uint32_t source_height, std::uint32_t target_width, std::uint32_t target_height,
                             std::uint32_t column, std::uint32_t row);
float detail_land_value(const DetailContext& context, std::uint32_t column, std::uint32_t row);
std::uint16_t detail_tile_biome(const corvale::GeneratedWorld& world, const DetailContext& context, std::uint64_t seed,
                                std::uint32_t column, std::uint32_t row);

// Tiles per texel for a zoom: the power of two at or above 1 / zoom.
std::uint32_t lattice_step(float zoom);

// What the view wants: no lattice (blend 0), or one of this key and blend.
struct LatticePlan {
    bool show = false;
    float blend = 0.0f;
    std::uint32_t step = 1;
    std::uint32_t origin_x = 0, origin_y = 0;
    std::uint32_t width = 0, height = 0;
    TileRange visible;  // the region itself, without the margin
};
LatticePlan plan_lattice(const ViewSnapshot& snapshot, const ScreenRect& region, Vec2 pan, float zoom);

// The existing lattice can stay: same world, it covers the view, and it is
// no coarser than the plan.
bool lattice_reusable(const DetailLattice& lattice, std::uint64_t world_id, const LatticePlan& plan);

// RGB bytes of the plan's texels, rows on the pool; rivers painted over.
Bytes fill_lattice(const corvale::GeneratedWorld& world, std::uint64_t seed, const LatticePlan& plan);
void fill_detail_rows_fine(const corvale::GeneratedWorld& world, std::uint64_t seed, const LatticePlan& plan, Bytes& rgb);
void fill_detail_rows_coarse(const corvale::GeneratedWorld& world, const LatticePlan& plan, Bytes& rgb);
void paint_lattice_rivers(const corvale::GeneratedWorld& world, const LatticePlan& plan, Bytes& rgb);

}  // namespace halvane::viewer
