/*
 * Turns a layer's grid into per-cell colours, relief and heights, and turns those into a lit,
 * coloured grid mesh. The elevation and hydrology builders copy their inputs through the block
 * averager, render the colours from the copies, then measure heights from the sea top and relief
 * from the land base. The image builder starts from finished pixels instead and shares only the
 * second half. In all three the land base is found before the sea top, which takes it as an
 * argument. build_terrain_mesh needs nothing but the resulting raster and a height factor.
 */
#include "corvale/src/viewer/render/terrain_mesh.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "corvale/src/viewer/render/land_base.hpp"
#include "corvale/src/viewer/render/layer_renderers.hpp"
#include "corvale/src/viewer/render/render_support.hpp"
#include "platform/pool.hpp"

namespace corvale::viewer {

using detail::at_or;

namespace {

// Division rounded up, so a partial block at the edge gets its own cell: blocks(3, 2) = 4 / 2 = 2.
// The block must not be 0, and n + block - 1 must fit in 32 bits.
std::uint32_t blocks(std::uint32_t n, std::uint32_t block) { return (n + block - 1) / block; }

// The 1 x 1 raster of an empty grid: transparent black, flat.
MeshRaster empty_raster() {
    MeshRaster r;
    r.colors.assign(4, 0);
    r.relief.assign(1, 0.0);
    r.heights.assign(1, 0.0);
    r.width = 1;
    r.height = 1;
    return r;
}

// Averages of one output cell's block, visited by `add(i)` per input cell.
template <class Cell, class Add, class Finish>
std::vector<Cell> block_rows(std::uint32_t width, std::uint32_t height, std::uint32_t block, Add add,
                             Finish finish) {
    // A block of 0 is treated as 1, which keeps the divisions in blocks() valid.
    if (block == 0) block = 1;
    const std::uint32_t ow = blocks(width, block);
    const std::uint32_t oh = blocks(height, block);
    std::vector<Cell> out(std::size_t{ow} * oh);
    // Each task writes only its own output rows, and one task sums a whole block in a fixed order,
    // so the averages do not depend on the thread count.
    platform::parallel_chunks(0, oh, 8, [&](std::size_t lo, std::size_t hi) {
        for (std::size_t oy = lo; oy < hi; ++oy) {
            for (std::uint32_t ox = 0; ox < ow; ++ox) {
                Cell sum{};
                std::uint64_t count = 0;
                // The ends are clipped to the grid in 64 bits. With width 3 and block 2, the
                // second output column covers x = 2 alone.
                const std::uint64_t y_end = std::min<std::uint64_t>((oy + 1) * block, height);
                const std::uint64_t x_end = std::min<std::uint64_t>(std::uint64_t{ox + 1} * block, width);
                for (std::uint64_t y = oy * block; y < y_end; ++y) {
                    for (std::uint64_t x = std::uint64_t{ox} * block; x < x_end; ++x) {
                        add(sum, static_cast<std::size_t>(y * width + x));
                        ++count;
                    }
                }
                // The divisor is the number of cells visited, not block * block, so clipped blocks
                // are true averages: in a 3 x 2 grid with block 2 the right-hand cell divides by
                // 2, the left-hand one by 4.
                out[oy * ow + ox] = finish(sum, static_cast<double>(std::max<std::uint64_t>(count, 1)));
            }
        }
    });
    return out;
}

// Heights above the sea top and relief above the land base, in f32.
struct ReliefLists {
    std::vector<double> relief;
    std::vector<double> heights;
};

// Maps the two units of elevation above the base to 0..1: with base 0.5, an elevation of 1.5 gives
// 0.5 and anything from 2.5 up gives 1. A NaN elevation stays NaN.
float land_relief(float e, float base) {
    return detail::clamp_keep_nan((e - base) * 0.5f, 0.0f, 1.0f);
}

}  // namespace

std::vector<ElevationMeshCell> elevation_mesh_rows(std::span<const float> elevation,
                                                   std::span<const float> land_values, std::uint32_t width,
                                                   std::uint32_t height, std::uint32_t block) {
    // Cells past the end of a list add 0 but still count in the divisor, so a short list pulls the
    // average down instead of being skipped.
    return block_rows<ElevationMeshCell>(
        width, height, block,
        [&](ElevationMeshCell& s, std::size_t i) {
            s.elevation += static_cast<double>(at_or(elevation, i));
            s.land_value += static_cast<double>(at_or(land_values, i));
        },
        [](ElevationMeshCell s, double n) { return ElevationMeshCell{s.elevation / n, s.land_value / n}; });
}

std::vector<HydrologyMeshCell> hydrology_mesh_rows(const HydrologyOutput& hydrology,
                                                   std::span<const float> land_values, std::uint32_t block) {
    const std::span<const float> elevation = hydrology.elevation;
    const std::span<const float> lakes = hydrology.lake_depth;
    const std::span<const std::uint8_t> rivers = hydrology.river_mask;
    // Depth and elevation are averaged, but the river bytes are OR-ed and passed on undivided, so
    // a single river cell marks its whole block.
    return block_rows<HydrologyMeshCell>(
        hydrology.width, hydrology.height, block,
        [&](HydrologyMeshCell& s, std::size_t i) {
            s.elevation += static_cast<double>(at_or(elevation, i));
            s.land_value += static_cast<double>(at_or(land_values, i));
            s.lake_depth += static_cast<double>(at_or(lakes, i));
            s.river |= at_or(rivers, i);
        },
        [](HydrologyMeshCell s, double n) {
            return HydrologyMeshCell{s.elevation / n, s.land_value / n, s.lake_depth / n, s.river};
        });
}

namespace {

platform::Result<MeshRaster> elevation_raster(const ElevationField& field, std::span<const float> land_values,
                                              float water_level) {
    if (field.width == 0 || field.height == 0) return empty_raster();
    const std::size_t cells = std::size_t{field.width} * field.height;
    // With block 1 each average is one value divided by 1, so narrowing back to float returns the
    // input value. The pass also evens out the lengths: cells missing from a short list become 0,
    // and the lists below hold exactly `cells` entries.
    const std::vector<ElevationMeshCell> rows = elevation_mesh_rows(field.elevation, land_values, field.width,
                                                                    field.height, 1);
    std::vector<float> elevation(cells);
    std::vector<float> land(cells);
    for (std::size_t i = 0; i < cells; ++i) {
        elevation[i] = static_cast<float>(rows[i].elevation);
        land[i] = static_cast<float>(rows[i].land_value);
    }
    auto colors = render_elevation(field.width, field.height, elevation, land, water_level);
    if (!colors) return platform::fail(std::move(colors.error()));
    const float base = base_elevation(elevation, land, water_level, cells);
    const float top = sea_top(elevation, land, water_level, cells, base);
    MeshRaster r;
    r.colors = std::move(colors->pixels);
    r.relief.resize(cells);
    r.heights.resize(cells);
    r.width = field.width;
    r.height = field.height;
    for (std::size_t i = 0; i < cells; ++i) {
        const float e = elevation[i];
        // Heights use the same half scale as relief but another zero: with the sea top at -0.5, a
        // cell at -1 gets -0.25 and a cell at 1.5 gets 1. They are not clamped, so the sea floor
        // goes negative and peaks may pass 1.
        r.heights[i] = static_cast<double>((e - top) * 0.5f);
        r.relief[i] = is_land_cell(land, i, water_level) ? static_cast<double>(land_relief(e, base)) : 0.0;
    }
    return r;
}

platform::Result<MeshRaster> hydrology_raster(const HydrologyOutput& hydrology, std::span<const float> land_values,
                                              bool show_rivers, float water_level) {
    if (hydrology.width == 0 || hydrology.height == 0) return empty_raster();
    const std::size_t cells = std::size_t{hydrology.width} * hydrology.height;
    // Block 1 again, so this only fills short lists with 0 and keeps each cell's own river byte.
    const std::vector<HydrologyMeshCell> rows = hydrology_mesh_rows(hydrology, land_values, 1);
    std::vector<float> elevation(cells);
    std::vector<float> land(cells);
    std::vector<float> lakes(cells);
    std::vector<std::uint8_t> rivers(cells);
    for (std::size_t i = 0; i < cells; ++i) {
        elevation[i] = static_cast<float>(rows[i].elevation);
        land[i] = static_cast<float>(rows[i].land_value);
        lakes[i] = static_cast<float>(rows[i].lake_depth);
        rivers[i] = rows[i].river;
    }
    auto colors = render_hydrology(hydrology.width, hydrology.height, elevation, land, water_level, lakes, rivers,
                                   show_rivers);
    if (!colors) return platform::fail(std::move(colors.error()));
    const float base = base_elevation(elevation, land, water_level, cells);
    const float top = sea_top(elevation, land, water_level, cells, base);
    MeshRaster r;
    r.colors = std::move(colors->pixels);
    r.relief.resize(cells);
    r.heights.resize(cells);
    r.width = hydrology.width;
    r.height = hydrology.height;
    for (std::size_t i = 0; i < cells; ++i) {
        const float e = elevation[i];
        const float d = lakes[i];
        // The height is that of the lake's surface, not its bed: elevation 1 with depth 0.5 over a
        // sea top of 0 gives 0.75. A negative depth counts as 0, so it cannot push the ground
        // down.
        r.heights[i] = static_cast<double>((e + std::max(d, 0.0f) - top) * 0.5f);
        // Written as a negated test so that a NaN depth, like a zero or negative one, leaves the
        // cell dry.
        const bool dry_land = is_land_cell(land, i, water_level) && !(d > 0.0f);
        r.relief[i] = dry_land ? static_cast<double>(land_relief(e, base)) : 0.0;
    }
    return r;
}

// The per-cell lists of a mesh raster are several times the size of its
// image; a grid too large for them is an error, not a crash.
template <class Build>
platform::Result<MeshRaster> checked(std::uint64_t width, std::uint64_t height, Build build) {
    // The whole build runs inside the try, so a failure in any of its lists is caught here.
    // std::vector throws length_error instead of bad_alloc when the count exceeds its maximum
    // size, hence two handlers with one message. Errors of the layer renderer pass through as the
    // returned result.
    try {
        return build();
    } catch (const std::bad_alloc&) {
        return platform::fail(fmt::format("mesh raster of {}x{} cells is too large", width, height));
    } catch (const std::length_error&) {
        return platform::fail(fmt::format("mesh raster of {}x{} cells is too large", width, height));
    }
}

}  // namespace

platform::Result<MeshRaster> elevation_mesh_raster(const ElevationField& field, std::span<const float> land_values,
                                                   float water_level) {
    return checked(field.width, field.height, [&] { return elevation_raster(field, land_values, water_level); });
}

platform::Result<MeshRaster> hydrology_mesh_raster(const HydrologyOutput& hydrology,
                                                   std::span<const float> land_values, bool show_rivers,
                                                   float water_level) {
    return checked(hydrology.width, hydrology.height,
                   [&] { return hydrology_raster(hydrology, land_values, show_rivers, water_level); });
}

MeshRaster image_mesh_raster(std::uint32_t width, std::uint32_t height, std::span<const float> elevation,
                             std::span<const float> land_values, float water_level,
                             std::optional<std::span<const float>> lake_depth, RgbaImage image) {
    if (width == 0 || height == 0) return empty_raster();
    const std::size_t cells = std::size_t{width} * height;
    MeshRaster r;
    r.colors = std::move(image.pixels);
    // Padding comes before the alpha loop, so that every cell of the grid has its four bytes by
    // then. A buffer longer than the grid needs keeps its extra bytes.
    if (r.colors.size() < 4 * cells) r.colors.resize(4 * cells, 255);
    for (std::size_t p = 0; p + 4 <= r.colors.size(); p += 4) r.colors[p + 3] = 255;
    const float base = base_elevation(elevation, land_values, water_level, cells);
    const float top = sea_top(elevation, land_values, water_level, cells, base);
    // Without lake data the span is empty, at_or then reads depth 0 everywhere, and no cell is
    // taken for a lake.
    const std::span<const float> lakes = lake_depth ? *lake_depth : std::span<const float>{};
    r.relief.resize(cells);
    r.heights.resize(cells);
    r.width = width;
    r.height = height;
    for (std::size_t i = 0; i < cells; ++i) {
        // A missing elevation is put at the sea top, not at 0, so that without a lake its height
        // comes out as 0.
        const float e = i < elevation.size() ? elevation[i] : top;
        const float d = at_or(lakes, i);
        r.heights[i] = static_cast<double>((e + d - top) * 0.5f);
        const bool dry_land = is_land_cell(land_values, i, water_level) && !(d > 0.0f);
        r.relief[i] = dry_land ? static_cast<double>(land_relief(e, base)) : 0.0;
    }
    return r;
}

// Lays the grid out with one unit per cell, centred on the origin in x and z. mesh_height is a
// share of the longer side: a 3 x 2 raster with 0.5 gives S = 1.5, so a raster height of 0.5 ends
// up at y = 0.75. Short colour and height lists are allowed.
TerrainMesh build_terrain_mesh(const MeshRaster& raster, double mesh_height) {
    // A zero side counts as 1, which keeps W - 1 and H - 1 from wrapping around and yields at
    // least one vertex.
    const std::uint64_t W = std::max<std::uint64_t>(raster.width, 1);
    const std::uint64_t H = std::max<std::uint64_t>(raster.height, 1);
    const auto S = static_cast<float>(mesh_height * static_cast<double>(std::max(W, H)));
    const float hx = static_cast<float>(W - 1) * 0.5f;
    const float hz = static_cast<float>(H - 1) * 0.5f;
    const std::size_t vertices = static_cast<std::size_t>(W * H);
    auto h = [&](std::uint64_t c, std::uint64_t r) {
        const std::uint64_t i = r * W + c;
        return i < raster.heights.size() ? static_cast<float>(raster.heights[i]) : 0.0f;
    };

    TerrainMesh mesh;
    // The lists get their full length before the parallel loop, where each row writes only its own
    // slots.
    mesh.positions.resize(vertices);
    mesh.normals.resize(vertices);
    mesh.colors.resize(vertices);
    platform::parallel_for(0, H, [&](std::size_t r) {
        for (std::uint64_t c = 0; c < W; ++c) {
            const std::size_t v = r * W + c;
            mesh.positions[v] = {static_cast<float>(c) - hx, h(c, r) * S, static_cast<float>(r) - hz};
            // The normal of a height surface is (-slope in x, 1, -slope in z), scaled to length 1.
            // The slope is the difference of the two neighbours over their distance of 2, hence
            // the 0.5. At a border the missing neighbour is replaced by the cell itself and the
            // factor stays, so border slopes count half.
            const float dx = (h(std::min(c + 1, W - 1), r) - h(c == 0 ? c : c - 1, r)) * 0.5f * -S;
            const float dz = (h(c, std::min<std::uint64_t>(r + 1, H - 1)) - h(c, r == 0 ? r : r - 1)) * 0.5f * -S;
            const float len = std::max(std::sqrt(dx * dx + 1.0f + dz * dz), 1e-6f);
            mesh.normals[v] = {dx / len, 1.0f / len, dz / len};
            auto channel = [&](std::size_t k) {
                const std::size_t b = 4 * v + k;
                // A missing colour byte reads as 255, so a vertex with no colour data is white.
                // Alpha is not carried into the mesh.
                const std::uint8_t byte = b < raster.colors.size() ? raster.colors[b] : 255;
                return static_cast<float>(byte) / 255.0f;
            };
            mesh.colors[v] = {channel(0), channel(1), channel(2)};
        }
    });

    // Triangles need two rows and two columns; a single strip of cells keeps its vertices but has
    // no indices.
    if (raster.width >= 2 && raster.height >= 2) {
        auto fill = [&](auto& indices) {
            using Index = typename std::remove_reference_t<decltype(indices)>::value_type;
            indices.reserve(6 * (W - 1) * (H - 1));
            for (std::uint64_t r = 0; r + 1 < H; ++r) {
                for (std::uint64_t c = 0; c + 1 < W; ++c) {
                    const std::uint64_t b = r * W + c;
                    // Two triangles per quad, sharing the edge from b + 1 to b + W. Both run
                    // counter-clockwise seen from above, matching the upward normals; a 2 x 2 grid
                    // gives 0, 2, 1 and 1, 2, 3.
                    for (std::uint64_t i : {b, b + W, b + 1, b + 1, b + W, b + W + 1}) {
                        indices.push_back(static_cast<Index>(i));
                    }
                }
            }
        };
        // The largest index is vertices - 1, so 65,536 vertices still end at 65,535, the top of
        // the 16-bit range.
        if (vertices > 65536) {
            std::vector<std::uint32_t> indices;
            fill(indices);
            mesh.indices = std::move(indices);
        } else {
            std::vector<std::uint16_t> indices;
            fill(indices);
            mesh.indices = std::move(indices);
        }
    } else if (vertices > 65536) {
        // A default MeshIndices holds the 16-bit list, so a long strip must switch the type itself
        // to keep to the same rule, even with no indices.
        mesh.indices = std::vector<std::uint32_t>{};
    }

    float ymin = std::numeric_limits<float>::infinity();
    float ymax = -std::numeric_limits<float>::infinity();
    for (const auto& p : mesh.positions) {
        // NaN heights are left out of the bounds. If no vertex has a usable height, ymin stays
        // above ymax and both are set to 0 below.
        if (std::isnan(p[1])) continue;
        ymin = std::min(ymin, p[1]);
        ymax = std::max(ymax, p[1]);
    }
    if (ymin > ymax) ymin = ymax = 0.0f;
    mesh.center = {0.0f, (ymin + ymax) * 0.5f, 0.0f};
    const float rx = std::max(hx, 1.0f);
    const float rz = std::max(hz, 1.0f);
    const float ry = (ymax - ymin) * 0.5f;
    // Half the diagonal of the bounding box, with the x and z half sides raised to at least 1. A
    // single flat cell therefore gets sqrt(2), not 0.
    mesh.radius = std::max(1.0f, std::sqrt(rx * rx + rz * rz + ry * ry));
    return mesh;
}

}  // namespace corvale::viewer
