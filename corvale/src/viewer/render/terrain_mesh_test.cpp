/*
 * Checks the raster builders and the mesh builder against small grids worked out by hand, then
 * runs a shared set of world stages on several thread counts. The hand-made grids are deliberately
 * awkward: short lists, empty grids, single strips, negative lake depths. Values that binary
 * floats hold exactly are compared with strict equality, others with a float tolerance. The thread
 * test takes a one-thread run as its reference and demands identical results.
 */
#include "corvale/src/viewer/render/terrain_mesh.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include "corvale/src/viewer/render/layer_colors.hpp"
#include "corvale/src/viewer/render/layer_renderers.hpp"
#include "corvale/src/viewer/render/test_stages.hpp"
#include "platform/pool.hpp"

namespace corvale::viewer {
namespace {

// A level grid with complete lists, which a test can then bend or cut short. Every colour byte is
// 128, alpha included.
MeshRaster flat_raster(std::uint64_t w, std::uint64_t h) {
    MeshRaster r;
    r.width = w;
    r.height = h;
    r.colors.assign(4 * w * h, 128);
    r.relief.assign(w * h, 0.0);
    r.heights.assign(w * h, 0.0);
    return r;
}

// The index width is only known at run time, so the size is read through a visitor that accepts
// both list types.
std::size_t index_count(const MeshIndices& indices) {
    return std::visit([](const auto& v) { return v.size(); }, indices);
}

TEST(TerrainMesh, IndexWidthAndTriangles) {
    struct Case {
        std::uint64_t w, h;
        bool u16;
        std::size_t indices;
    };
    // 256 x 256 is exactly 65,536 vertices, the last count with 16-bit indices; one more column
    // gives 65,792 and forces 32-bit ones. The single strips have vertices but no triangles.
    const Case cases[] = {
        {1, 40, true, 0},
        {40, 1, true, 0},
        {2, 2, true, 6},
        {256, 256, true, 6 * 255 * 255},
        {257, 256, false, 6 * 256 * 255},
    };
    for (const Case& c : cases) {
        const TerrainMesh mesh = build_terrain_mesh(flat_raster(c.w, c.h), 0.08);
        EXPECT_EQ(mesh.positions.size(), c.w * c.h);
        EXPECT_EQ(std::holds_alternative<std::vector<std::uint16_t>>(mesh.indices), c.u16) << c.w << "x" << c.h;
        EXPECT_EQ(index_count(mesh.indices), c.indices) << c.w << "x" << c.h;
    }
    const TerrainMesh quad = build_terrain_mesh(flat_raster(2, 2), 0.08);
    // The exact order is compared, since it fixes which way the triangles face.
    EXPECT_EQ(std::get<std::vector<std::uint16_t>>(quad.indices), (std::vector<std::uint16_t>{0, 2, 1, 1, 2, 3}));
}

TEST(TerrainMesh, PositionsNormalsColoursAndBounds) {
    MeshRaster r = flat_raster(3, 2);
    r.heights = {0.0, 0.5, 0.0, 0.0, 0.0, -0.5};
    r.colors[0] = 255;
    r.colors.resize(4 * 5);  // the last vertex's colour bytes are missing
    const TerrainMesh mesh = build_terrain_mesh(r, 0.5);  // S = 1.5
    // Column 1 of 3 lies at x = 1 - 1 = 0, row 0 of 2 at z = 0 - 0.5, and y is 0.5 * 1.5.
    EXPECT_EQ(mesh.positions[1], (std::array<float, 3>{0.0f, 0.75f, -0.5f}));
    EXPECT_EQ(mesh.positions[5], (std::array<float, 3>{1.0f, -0.75f, 0.5f}));
    // Vertex 0: one-sided difference, still halved: dx = (0.5 - 0) * 0.5 * -1.5.
    const float dx = -0.375f;
    // The vertex below has height 0 as well, so dz is 0 and drops out of the length.
    const float len = std::sqrt(dx * dx + 1.0f);
    EXPECT_FLOAT_EQ(mesh.normals[0][0], dx / len);
    EXPECT_FLOAT_EQ(mesh.normals[0][1], 1.0f / len);
    EXPECT_EQ(mesh.colors[0], (std::array<float, 3>{1.0f, 128.0f / 255.0f, 128.0f / 255.0f}));
    EXPECT_EQ(mesh.colors[5], (std::array<float, 3>{1.0f, 1.0f, 1.0f})) << "missing bytes read 255";
    EXPECT_EQ(mesh.center, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
    // The half sides are 1 in x and 0.5 in z, the latter raised to 1; y runs from -0.75 to 0.75,
    // so its half range is 0.75.
    EXPECT_FLOAT_EQ(mesh.radius, std::sqrt(1.0f + 1.0f + 0.75f * 0.75f));
}

TEST(MeshRasters, EmptyGridIsOneTransparentCell) {
    // The test relies on a default field having a zero side.
    ElevationField field;
    auto raster = elevation_mesh_raster(field, {}, 0.5f);
    ASSERT_TRUE(raster.has_value());
    EXPECT_EQ(raster->width, 1u);
    EXPECT_EQ(raster->height, 1u);
    EXPECT_EQ(std::vector<std::uint8_t>(raster->colors.begin(), raster->colors.end()),
              (std::vector<std::uint8_t>{0, 0, 0, 0}));
    const TerrainMesh mesh = build_terrain_mesh(*raster, 0.08);
    ASSERT_EQ(mesh.positions.size(), 1u);
    EXPECT_EQ(mesh.positions[0], (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(mesh.center, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
    // Both half sides are 0 and count as 1, and the height range is 0.
    EXPECT_FLOAT_EQ(mesh.radius, std::sqrt(2.0f));
    EXPECT_EQ(index_count(mesh.indices), 0u);
}

TEST(MeshRasters, HeightsFromTheSeaTopAndReliefFromTheBase) {
    struct Case {
        const char* name;
        std::vector<float> elevation;
        std::vector<float> land;
        std::vector<double> heights;
        std::vector<double> relief;
    };
    // In the first case the land base is 0.5 and the sea top -0.5, so the cell at 1.5 gets height
    // (1.5 + 0.5) / 2 = 1 and relief (1.5 - 0.5) / 2 = 0.5. In the last case both are 0.5: the
    // cell at 4.5 has height 2, while its relief stops at 1.
    const Case cases[] = {
        {"land and sea", {-1.0f, -0.5f, 0.5f, 1.5f}, {0.0f, 0.0f, 1.0f, 1.0f}, {-0.25, 0.0, 0.5, 1.0}, {0, 0, 0, 0.5}},
        {"no land: base 0, relief 0", {-1.0f, -0.2f}, {0.0f, 0.0f}, {-0.4, 0.0}, {0, 0}},
        {"no water: sea top is the base", {0.5f, 2.5f, 4.5f}, {1.0f, 1.0f, 1.0f}, {0.0, 1.0, 2.0}, {0, 1, 1}},
    };
    for (const Case& c : cases) {
        ElevationField field;
        field.width = static_cast<std::uint32_t>(c.elevation.size());
        field.height = 1;
        field.elevation.assign(c.elevation.begin(), c.elevation.end());
        auto raster = elevation_mesh_raster(field, c.land, 0.5f);
        ASSERT_TRUE(raster.has_value());
        for (std::size_t i = 0; i < c.elevation.size(); ++i) {
            // A tolerance is needed because values such as -0.2 and -0.4 have no exact binary
            // form.
            EXPECT_FLOAT_EQ(raster->heights[i], c.heights[i]) << c.name << " @" << i;
            EXPECT_FLOAT_EQ(raster->relief[i], c.relief[i]) << c.name << " @" << i;
        }
    }
}

TEST(MeshRasters, HydrologyLakesAndTheGenericBuilder) {
    HydrologyOutput h;
    h.width = 3;
    h.height = 1;
    h.elevation = {0.0f, 1.0f, 1.0f};
    // One cell without a lake, one lake, and one negative depth that must act as 0: the heights
    // are 0, (1 + 0.5) / 2 and 1 / 2.
    h.lake_depth = {0.0f, 0.5f, -3.0f};
    h.river_mask = {0, 0, 1};
    const std::vector<float> land{1.0f, 1.0f, 1.0f};
    auto raster = hydrology_mesh_raster(h, land, true, 0.5f);
    ASSERT_TRUE(raster.has_value());
    // No water: the sea top is the base, 0.
    EXPECT_EQ(raster->heights, (std::vector<double>{0.0, 0.75, 0.5}));
    EXPECT_EQ(raster->relief, (std::vector<double>{0.0, 0.0, 0.5})) << "lakes sit at relief 0";
    EXPECT_EQ(load_pixel(RgbaImage{3, 1, raster->colors}, 2), kRiverColor);

    RgbaImage image = *new_rgba_image(2, 1);
    // Stored with alpha 0 to show that the builder overwrites it with 255.
    store_pixel(image, 0, Rgba{10, 20, 30, 0});
    image.pixels.resize(4);  // the second pixel is missing
    const std::vector<float> elevation{0.0f, 2.0f};
    const MeshRaster generic = image_mesh_raster(2, 1, elevation, land, 0.5f, std::nullopt, std::move(image));
    EXPECT_EQ(std::vector<std::uint8_t>(generic.colors.begin(), generic.colors.end()),
              (std::vector<std::uint8_t>{10, 20, 30, 255, 255, 255, 255, 255}));
    EXPECT_EQ(generic.heights, (std::vector<double>{0.0, 1.0}));
}

TEST(MeshRasters, ColoursAreTheLayerRenderersOnAnyThreadCount) {
    const auto& s = render_testing::small_stages();
    const float wl = s.settings.water_level_threshold;
    // One thread gives the reference that the runs on 2 and 8 threads are held to.
    auto elevation = platform::with_threads(1, [&] { return elevation_mesh_raster(s.elevation, s.land.cell_values, wl); });
    ASSERT_TRUE(elevation.has_value());
    const RgbaImage flat = *render_elevation(s.elevation.width, s.elevation.height, s.elevation.elevation,
                                             s.land.cell_values, wl);
    // The four-iterator form also fails when the lengths differ.
    EXPECT_TRUE(std::equal(flat.pixels.begin(), flat.pixels.end(), elevation->colors.begin(), elevation->colors.end()));
    auto hydrology = platform::with_threads(1, [&] { return hydrology_mesh_raster(s.hydrology, s.land.cell_values, true, wl); });
    ASSERT_TRUE(hydrology.has_value());
    for (int n : {2, 8}) {
        platform::with_threads(n, [&] {
            auto e = elevation_mesh_raster(s.elevation, s.land.cell_values, wl);
            auto h = hydrology_mesh_raster(s.hydrology, s.land.cell_values, true, wl);
            EXPECT_TRUE(e->colors == elevation->colors && e->relief == elevation->relief && e->heights == elevation->heights);
            EXPECT_TRUE(h->colors == hydrology->colors && h->relief == hydrology->relief && h->heights == hydrology->heights);
            // Built on n threads from the n-thread raster, while b is built on one thread from the
            // reference, so a difference in either stage shows up.
            const TerrainMesh a = build_terrain_mesh(*h, 0.08);
            const TerrainMesh b = platform::with_threads(1, [&] { return build_terrain_mesh(*hydrology, 0.08); });
            EXPECT_TRUE(a.positions == b.positions && a.normals == b.normals && a.colors == b.colors);
        });
    }
}

TEST(MeshRows, AverageBlocksClippedAtTheEdge) {
    const std::vector<float> elevation{1, 2, 3, 4, 5, 6};  // 3 x 2
    const std::vector<float> land{1, 1, 1, 0};              // short: the rest read 0
    // The left block takes cells 0, 1, 3 and 4, with land (1 + 1 + 0 + 0) / 4, the last 0 being
    // past the end of the list. The right block is clipped to cells 2 and 5, with land (1 + 0) /
    // 2.
    const auto cells = elevation_mesh_rows(elevation, land, 3, 2, 2);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_DOUBLE_EQ(cells[0].elevation, 3.0);  // (1 + 2 + 4 + 5) / 4
    EXPECT_DOUBLE_EQ(cells[0].land_value, 0.5);
    EXPECT_DOUBLE_EQ(cells[1].elevation, 4.5);  // (3 + 6) / 2
    EXPECT_DOUBLE_EQ(cells[1].land_value, 0.5);
}

}  // namespace
}  // namespace corvale::viewer
