/*
 * Checks the layer renderers pixel by pixel on tiny hand-made rasters, then runs them on the
 * shared small_stages outputs. Images come through ok(), which records a failure and hands back an
 * empty image, and are read with pixel_at or load_pixel. Where the expected value is hard to write
 * down, a slower reference computes it: sorted_base for the land base, classify_biome for the
 * biome colours. The last test renders each entry of all_renderers on several thread counts and
 * compares the bytes with the single-threaded image.
 */
#include "corvale/src/viewer/render/layer_renderers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "corvale/src/resources/resources.hpp"
#include "corvale/src/settings/biome_defaults.hpp"
#include "corvale/src/settings/default_settings.hpp"
#include "corvale/src/viewer/render/land_base.hpp"
#include "corvale/src/viewer/render/layer_colors.hpp"
#include "corvale/src/viewer/render/test_stages.hpp"
#include "corvale/src/viewer/tectonic_plates/plate_view_warp.hpp"
#include "platform/numeric.hpp"
#include "platform/pool.hpp"

namespace corvale::viewer {
namespace {

using render_testing::pixel_at;
using render_testing::same_image;
using render_testing::small_stages;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The EXPECT does not stop the test, so a failed result must not be dereferenced: the caller gets
// an image without pixels instead.
RgbaImage ok(ImageResult r) {
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().full());
    return r ? std::move(*r) : RgbaImage{};
}

Rgba grey(std::uint8_t g) { return Rgba{g, g, g, 255}; }

TEST(RgbaImage, SizesAreCheckedBeforeAllocating) {
    struct Case {
        std::uint32_t w, h;
        const char* message;
    };
    // The last row's pixel count still fits in 64 bits, but four bytes per pixel no longer do, so
    // the size has to be checked before the multiplication wraps.
    const Case cases[] = {
        {0, 5, "image of 0x5 pixels has no pixels"},
        {5, 0, "image of 5x0 pixels has no pixels"},
        {4294967295u, 4294967295u, "image of 4294967295x4294967295 pixels is too large"},
    };
    for (const Case& c : cases) {
        auto image = new_rgba_image(c.w, c.h);
        ASSERT_FALSE(image.has_value());
        EXPECT_EQ(image.error().outermost(), c.message);
    }
    // 2^32 x 2^31 is 2^63 pixels, which fits in 64 bits; the four bytes per pixel bring it to
    // 2^65, which does not.
    EXPECT_FALSE(rgba_byte_count(std::uint64_t{1} << 32, std::uint64_t{1} << 31).has_value());
    EXPECT_EQ(rgba_byte_count(16000, 16000), std::size_t{1024000000});
}

TEST(RgbaImage, StartsTransparentAndReusesALentBuffer) {
    RgbaImage old = ok(new_rgba_image(4, 4));
    std::fill(old.pixels.begin(), old.pixels.end(), std::uint8_t{7});
    // The address is taken before the move, since old gives up its buffer. The 64 bytes of the 4x4
    // image are enough for the 24 that 2x3 needs, so no new allocation is expected.
    const std::uint8_t* buffer = old.pixels.data();
    RgbaImage reused = ok(new_rgba_image(2, 3, std::move(old)));
    EXPECT_EQ(reused.pixels.data(), buffer);
    EXPECT_EQ(reused.pixels.size(), 24u);
    // The buffer held sevens, so zeros here show that a reused buffer is cleared and not just
    // resized.
    EXPECT_TRUE(std::all_of(reused.pixels.begin(), reused.pixels.end(), [](std::uint8_t b) { return b == 0; }));
    // A renderer given a lent buffer still leaves unwritten pixels transparent.
    TectonicPlates plates;
    plates.width = 1;
    plates.height = 1;
    // Id 65535 marks a cell without a plate; the renderer writes no colour there, so a stale 9
    // from the lent buffer would show through if it were not cleared.
    plates.plate_ids = {65535};
    RgbaImage dirty = ok(new_rgba_image(3, 3));
    std::fill(dirty.pixels.begin(), dirty.pixels.end(), std::uint8_t{9});
    RgbaImage image = ok(render_tectonic_plates(plates, false, false, straight_boundary_warp(), false, std::move(dirty)));
    EXPECT_EQ(pixel_at(image, 0, 0), (Rgba{0, 0, 0, 0}));
}

TEST(LandValueLayer, HighValuesAreDarkAndWaterIsBlue) {
    LandValueField land;
    land.width = 5;
    land.height = 1;
    land.cell_values = {0.25f, 0.75f, 0.5f, kNaN};  // the fifth cell reads 0
    // Below the water level the shade goes to the blue channel alone, at or above it to all three.
    // The shade falls as the value rises: 0.25 gives 192, 0.5 gives 128 and 0.75 gives 64. NaN
    // fails the comparison with the water level, so it counts as water and shows the same full
    // blue as a missing value.
    const RgbaImage image = ok(render_land_value(land, 0.5f));
    EXPECT_EQ(pixel_at(image, 0, 0), (Rgba{0, 0, 192, 255}));
    EXPECT_EQ(pixel_at(image, 1, 0), grey(64));
    EXPECT_EQ(pixel_at(image, 2, 0), grey(128)) << "a value equal to the water level is land";
    EXPECT_EQ(pixel_at(image, 3, 0), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(pixel_at(image, 4, 0), (Rgba{0, 0, 255, 255}));
}

// The land base by sorting, as a reference for the selection.
float sorted_base(const std::vector<float>& elevation, const std::vector<float>& land, float water_level) {
    // Only cells at or above the water level take part; cells past the end of the land list are
    // left out like water.
    std::vector<float> values;
    for (std::size_t i = 0; i < elevation.size(); ++i) {
        if (i < land.size() && land[i] >= water_level) values.push_back(elevation[i]);
    }
    if (values.empty()) return 0.0f;
    // A plain < is not a valid sort order once NaNs are in the list, so the total order is needed
    // here.
    std::sort(values.begin(), values.end(), [](float a, float b) { return platform::total_less(a, b); });
    const std::size_t n = values.size();
    // k skips the lowest 2 percent: 49 values give k = 0, 50 give 1 and 1000 give 20. The min
    // keeps the index inside the list.
    const std::size_t k = std::min(n - 1, static_cast<std::size_t>(static_cast<float>(n) * 0.02f));
    // The low value counts only if the matching high value is greater. With one cell, with equal
    // heights or with a NaN at either position this fails, and the first non-NaN value in sorted
    // order is taken instead.
    if (values[n - 1 - k] > values[k]) return values[k];
    for (float v : values) {
        if (!std::isnan(v)) return v;
    }
    return 0.0f;
}

TEST(LandBase, SelectionMatchesASortedReference) {
    std::mt19937 rng(5);
    // 49, 50 and 51 straddle the size at which k goes from 0 to 1; 70000 runs the selection on a
    // large input.
    for (std::size_t n : {1u, 2u, 49u, 50u, 51u, 1000u, 70000u}) {
        for (int variant = 0; variant < 3; ++variant) {
            std::vector<float> elevation(n);
            std::vector<float> land(n);
            std::uniform_real_distribution<float> e(-1.0f, 3.0f);
            std::uniform_int_distribution<int> pick(0, 9);
            for (std::size_t i = 0; i < n; ++i) {
                elevation[i] = variant == 1 ? std::round(e(rng)) : e(rng);  // variant 1: many ties
                // Variant 2 mixes in NaNs of both signs and then zeros of both signs. Each pick is
                // a fresh draw, so a NaN can still be replaced by a zero.
                if (variant == 2 && pick(rng) == 0) elevation[i] = pick(rng) < 5 ? kNaN : -kNaN;
                if (variant == 2 && pick(rng) == 1) elevation[i] = pick(rng) < 5 ? 0.0f : -0.0f;
                // About seven cells in ten are land. With n = 1 the single cell may be water,
                // which exercises the empty case.
                land[i] = pick(rng) < 7 ? 0.9f : 0.1f;
            }
            const float want = sorted_base(elevation, land, 0.5f);
            const float got = base_elevation(elevation, land, 0.5f, n);
            // Comparing bits tells -0 from +0, which == would treat as equal, and would let two
            // identical NaNs match.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want))
                << "n " << n << " variant " << variant;
        }
    }
}

TEST(LandBase, EdgeCases) {
    const std::vector<float> flat(10, 0.7f);
    const std::vector<float> all_land(10, 1.0f);
    const std::vector<float> no_land(10, 0.0f);
    EXPECT_EQ(base_elevation(flat, all_land, 0.5f, 10), 0.7f) << "all-equal land: the minimum";
    EXPECT_EQ(base_elevation(flat, no_land, 0.5f, 10), 0.0f) << "no land: 0";
    const std::vector<float> one{0.0f, 0.3f, 0.0f};
    const std::vector<float> one_land{0.0f, 1.0f, 0.0f};
    EXPECT_EQ(base_elevation(one, one_land, 0.5f, 3), 0.3f);
    const std::vector<float> nan_land{kNaN, kNaN};
    // nan_land serves as the elevation here: both cells are land, but neither has a usable height.
    EXPECT_EQ(base_elevation(nan_land, all_land, 0.5f, 2), 0.0f) << "only NaN land";
    // The two water cells lie at 0, so the sea top is 0 and the base of 9 passed in is not used.
    // The next check has no water and gets its base back.
    EXPECT_EQ(sea_top(one, one_land, 0.5f, 3, 9.0f), 0.0f);
    EXPECT_EQ(sea_top(flat, all_land, 0.5f, 10, 0.7f), 0.7f) << "no water: the base";
}

TEST(ElevationLayer, GreyRampFromTheLandBase) {
    // 100 land cells at 0.00 .. 0.99 (k = 2, base 0.02) and one water cell.
    std::vector<float> elevation(101);
    std::vector<float> land(101, 1.0f);
    // 37 and 100 share no factor, so i * 37 mod 100 visits each of 0 to 99 once, in shuffled
    // order. The renderer therefore cannot rely on sorted input.
    for (int i = 0; i < 100; ++i) elevation[i] = static_cast<float>((i * 37) % 100) * 0.01f;
    // The water cell is far higher than the land; if it entered the base selection or the ramp,
    // the greys would shift.
    elevation[100] = 5.0f;
    land[100] = 0.0f;
    const RgbaImage image = ok(render_elevation(101, 1, elevation, land, 0.5f));
    for (std::uint32_t x = 0; x < 100; ++x) {
        const float e = elevation[x];
        // The ramp spans a fixed height of 2 above the base, not the range of the data. The top
        // land cell at 0.99 gives 0.97 / 2 * 255 = 123.7, so grey 124. Cells at or below the base
        // are black.
        const std::uint8_t want = e <= 0.02f ? 0 : static_cast<std::uint8_t>(std::round((e - 0.02f) / 2.0f * 255.0f));
        ASSERT_EQ(pixel_at(image, x, 0), grey(want)) << "elevation " << e;
    }
    EXPECT_EQ(pixel_at(image, 100, 0), kWaterColor);
}

TEST(ElevationLayer, Extremes) {
    struct Case {
        const char* name;
        std::vector<float> elevation;
        std::vector<float> land;
        std::vector<Rgba> want;
    };
    // With four or fewer land cells k is 0, so the base is the lowest land height. In the spread
    // case it is 0: height 1 gives 127.5, rounded to 128, and heights 2 and 9 both end at 255. The
    // equal-land row also puts the land value exactly on the water level, which still counts as
    // land.
    const Case cases[] = {
        {"no land: all water", {1.0f, 2.0f, 3.0f}, {0.1f, 0.2f, 0.3f}, {kWaterColor, kWaterColor, kWaterColor}},
        {"spread beyond 2 saturates", {0.0f, 1.0f, 2.0f, 9.0f}, {1.0f, 1.0f, 1.0f, 1.0f},
         {grey(0), grey(128), grey(255), grey(255)}},
        {"equal land is black", {0.4f, 0.4f, 0.4f}, {0.5f, 0.5f, 0.5f}, {grey(0), grey(0), grey(0)}},
        {"one land cell", {7.0f, 0.25f}, {0.0f, 0.6f}, {kWaterColor, grey(0)}},
        {"short land list reads water", {0.0f, 1.0f, 2.0f}, {1.0f, 1.0f}, {grey(0), grey(128), kWaterColor}},
    };
    for (const Case& c : cases) {
        const auto w = static_cast<std::uint32_t>(c.elevation.size());
        const RgbaImage image = ok(render_elevation(w, 1, c.elevation, c.land, 0.5f));
        for (std::uint32_t x = 0; x < w; ++x) EXPECT_EQ(pixel_at(image, x, 0), c.want[x]) << c.name << " @" << x;
    }
}

TEST(HydrologyLayer, HillShadeFromTheUpperLeft) {
    // Base 0; (1, 0) is level with its neighbours' mean; (2, 1) is 0.2 above it.
    const std::vector<float> elevation{0.4f, 0.4f, 0.4f, 0.0f, 0.2f, 0.5f};
    const std::vector<float> land(6, 1.0f);
    // Heights 0.4 and 0.2 give greys 51 and 26 before shading. Cell (2, 1) has 0.2 to its left and
    // 0.4 above, mean 0.3, and stands 0.2 higher at 0.5: its grey 64 times 1.3 is 83.2, stored as
    // 83. The empty lake and river lists read as no lake and no river.
    const RgbaImage image = ok(render_hydrology(3, 2, elevation, land, 0.5f, {}, {}, true));
    EXPECT_EQ(pixel_at(image, 1, 0), grey(51)) << "s = 1";
    EXPECT_EQ(pixel_at(image, 1, 1), grey(26)) << "s = 1";
    EXPECT_EQ(pixel_at(image, 2, 1), grey(83)) << "s = 1.3";
    const std::vector<float> cliff{0.0f, 1.0f, 0.0f};
    const std::vector<float> cliff_land(3, 1.0f);
    const RgbaImage steep = ok(render_hydrology(3, 1, cliff, cliff_land, 0.5f, {}, {}, true));
    // Height 1 gives grey 128, and 128 * 1.5 = 192. Shading the unrounded 127.5 would give 191, so
    // the grey is rounded before the factor is applied.
    EXPECT_EQ(pixel_at(steep, 1, 0), grey(192)) << "s capped at 1.5";
    // The factor multiplies the grey, so a cell at the base height stays black whatever its slope.
    EXPECT_EQ(pixel_at(steep, 2, 0), grey(0));
}

TEST(HydrologyLayer, LakesEverywhereRiversOnlyWhenShown) {
    const std::vector<float> elevation{0.0f, 0.0f, 0.0f};
    const std::vector<float> land{0.0f, 1.0f, 1.0f};
    const std::vector<float> lakes{0.3f, 0.0f};  // the third cell has no entry
    // Cell 0 is sea, lake and river at once and must come out as lake, which settles the priority
    // among the three.
    const std::vector<std::uint8_t> rivers{1, 1, 2};
    const RgbaImage shown = ok(render_hydrology(3, 1, elevation, land, 0.5f, lakes, rivers, true));
    EXPECT_EQ(pixel_at(shown, 0, 0), kLakeColor) << "a lake in the sea is a lake";
    EXPECT_EQ(pixel_at(shown, 1, 0), kRiverColor);
    EXPECT_EQ(pixel_at(shown, 2, 0), grey(0)) << "only byte 1 is a river";
    // Hiding rivers must bring back the relief underneath, here the black of the base height.
    const RgbaImage hidden = ok(render_hydrology(3, 1, elevation, land, 0.5f, lakes, rivers, false));
    EXPECT_EQ(pixel_at(hidden, 1, 0), grey(0));
}

TEST(ClimateLayers, RainfallAndTemperature) {
    MoistureField rain;
    rain.width = 3;
    rain.height = 1;
    // The third cell's moisture of 2 would clamp to the top of the ramp, but the cell lies below
    // the water level and water is decided first.
    rain.moisture = {0.5f, 1.0f, 2.0f};
    const std::vector<float> land{1.0f, 1.0f, 0.0f};
    const RgbaImage r = ok(render_rainfall(rain, land, 0.5f));
    EXPECT_EQ(pixel_at(r, 0, 0), (Rgba{70, 160, 60, 255}));
    EXPECT_EQ(pixel_at(r, 1, 0), (Rgba{40, 120, 200, 255}));
    EXPECT_EQ(pixel_at(r, 2, 0), kWaterColor);

    TemperatureField t;
    t.width = 4;
    t.height = 1;
    t.temperature = {1.0f, 0.25f, 0.5f, 0.5f};
    const std::vector<float> t_land{1.0f, 1.0f, 1.0f, 0.0f};
    // The last two cells have the same lake depth and differ only in land value. Unlike in the
    // hydrology layer, water wins over a lake here.
    const std::vector<float> lakes{0.0f, 0.0f, 0.5f, 0.5f};
    const RgbaImage temp = ok(render_temperature(t, t_land, lakes, 0.5f));
    EXPECT_EQ(pixel_at(temp, 0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel_at(temp, 1, 0), (Rgba{0, 255, 255, 255}));
    EXPECT_EQ(pixel_at(temp, 2, 0), kLakeColor) << "lake on land";
    EXPECT_EQ(pixel_at(temp, 3, 0), kWaterColor) << "lakes show on land only";
}

TEST(RegionsLayers, ReliefAlwaysShowsRivers) {
    const std::vector<float> elevation{0.0f, 0.0f, 1.0f, 0.0f};
    const std::vector<float> land{1.0f, 1.0f, 1.0f, 0.0f};
    const std::vector<float> lakes{0.0f, 0.2f};
    const std::vector<std::uint8_t> rivers{0, 1, 1, 1};
    // No edges are passed, so both line flags can be on without covering the pixels under test.
    // Cell 1 is lake and river at once, and the lake list ends after it, so cells 2 and 3 have no
    // lake.
    const RgbaImage image = ok(render_regions_relief(elevation, land, lakes, 0.5f, rivers, 4, 1, {}, true, true));
    EXPECT_EQ(pixel_at(image, 0, 0), grey(0));
    EXPECT_EQ(pixel_at(image, 1, 0), kLakeColor) << "lake before river";
    EXPECT_EQ(pixel_at(image, 2, 0), kRiverColor);
    EXPECT_EQ(pixel_at(image, 3, 0), kRiverColor) << "rivers in the sea too";
}

TEST(RegionsLayers, TravelCostOverItsMaximum) {
    RegionsOutput regions;
    regions.width = 4;
    regions.height = 1;
    // The maximum must skip the NaN: it is 2, so the second cell is 2 / 2 = 1, the top of the
    // ramp. A NaN cost gives opaque black, while a cell past the end of the list stays transparent
    // and does not read as cost 0.
    regions.travel_cost = {0.0f, 2.0f, kNaN};  // the fourth pixel has no value
    const RgbaImage image = ok(render_travel_cost_heatmap(regions, false, false));
    EXPECT_EQ(pixel_at(image, 0, 0), travel_cost_color(0.0f));
    EXPECT_EQ(pixel_at(image, 1, 0), travel_cost_color(1.0f));
    EXPECT_EQ(pixel_at(image, 2, 0), (Rgba{0, 0, 0, 255})) << "NaN cost";
    EXPECT_EQ(pixel_at(image, 3, 0), (Rgba{0, 0, 0, 0}));
    // Here the maximum is 0, and the division must still give 0 and not NaN.
    regions.travel_cost = {0.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_EQ(pixel_at(ok(render_travel_cost_heatmap(regions, false, false)), 0, 0), travel_cost_color(0.0f))
        << "an all-zero cost divides by epsilon";
}

TEST(TectonicPlatesLayer, PlateColoursSeedMarkersAndGaps) {
    TectonicPlates plates;
    plates.width = 4;
    plates.height = 2;
    plates.plate_ids = {0, 1, 65535, 2, 2, 1, 1, 2};
    // Seeds may lie between pixels or outside the grid. The one at (1.5, 0.5) marks every pixel
    // less than 1 away on both axes, four in all; the one at (3, 3) is at least 2 rows below the
    // last row and marks none.
    plates.plate_centroids = {{0.0f, 0.0f}, {1.5f, 0.5f}, {3.0f, 3.0f}};
    // The distortion grid is requested, but the straight warp leaves it undrawn, so the plate
    // colours stay visible.
    const RgbaImage image = ok(render_tectonic_plates(plates, false, false, straight_boundary_warp(), true));
    EXPECT_EQ(pixel_at(image, 0, 0), kSeedMarkerColor) << "plate 0 at its own seed";
    EXPECT_EQ(pixel_at(image, 1, 0), kSeedMarkerColor);
    EXPECT_EQ(pixel_at(image, 2, 0), (Rgba{0, 0, 0, 0})) << "no plate: transparent";
    EXPECT_EQ(pixel_at(image, 3, 0), plate_color(2));
    EXPECT_EQ(pixel_at(image, 0, 1), plate_color(2));
    EXPECT_EQ(pixel_at(image, 2, 1), kSeedMarkerColor) << "|2 - 1.5| < 1 and |1 - 0.5| < 1";
    EXPECT_EQ(pixel_at(image, 3, 1), plate_color(2));
}

TEST(EnlargeNearest, CopiesSourcePixelsByIntegerScaling) {
    RgbaImage source = ok(new_rgba_image(2, 1));
    store_pixel(source, 0, Rgba{1, 2, 3, 4});
    store_pixel(source, 1, Rgba{5, 6, 7, 8});
    const RgbaImage wide = ok(enlarge_nearest(source, 5, 2));
    // Integer division of x * 2 / 5 gives 0, 0, 0, 1, 1 for x = 0 to 4. The single source row
    // serves both target rows.
    const int from[] = {0, 0, 0, 1, 1};
    for (std::uint32_t y = 0; y < 2; ++y) {
        for (std::uint32_t x = 0; x < 5; ++x) EXPECT_EQ(pixel_at(wide, x, y), load_pixel(source, from[x])) << x;
    }
    EXPECT_FALSE(enlarge_nearest(source, 0, 3).has_value());
    // An empty source has no pixel to copy, so it must fail even though the target size is valid.
    EXPECT_FALSE(enlarge_nearest(RgbaImage{}, 3, 3).has_value());
}

TEST(BiomeLayer, ColoursAreTheClassifiedBiomes) {
    // The stage outputs are shared by reference between tests; layers refers to their data, so it
    // must not outlive them.
    const auto& s = small_stages();
    const BiomeTable& table = *s.biome_table;
    const CellLayers layers = biome_cell_layers(s.hydrology, s.temperature, s.moisture, s.elevation,
                                                s.land.cell_values, s.settings.water_level_threshold, &s.regions);
    for (bool rivers : {false, true}) {
        const RgbaImage image = ok(render_biome(layers, rivers, table));
        std::size_t river_pixels = 0;
        for (std::size_t i = 0; i < image.pixel_count(); ++i) {
            // Classifying each cell again on its own gives the reference colour. A river overrides
            // it only when the flag is on and the cell is land, so a river cell in the sea keeps
            // its biome colour.
            const auto sample = classify_biome(i, layers, table);
            ASSERT_TRUE(sample.has_value());
            const bool river = rivers && sample->land && sample->river;
            river_pixels += river;
            ASSERT_EQ(load_pixel(image, i), river ? kRiverColor : opaque(table.defs[sample->biome].color)) << i;
        }
        if (rivers) {
            // Without this the river branch could go untested, because a world with no rivers on
            // land would pass the loop as well.
            EXPECT_GT(river_pixels, 0u) << "the world should have rivers on land";
        }
    }
}

TEST(BiomeLayer, ClassificationEdges) {
    BiomeSettings settings = default_biome_settings();
    BiomeDef high;
    high.id = "high";
    high.color = {1, 2, 3};
    // The cells have elevation 0, so this rule cannot hold. The lake rule fails too, as the layers
    // below carry no lake data, which leaves the fallback.
    high.when.elevation_min = 100.0f;
    BiomeDef lake;
    lake.id = "lake";
    lake.color = {4, 5, 6};
    lake.when.lake = true;
    settings.defs = {high, lake};
    settings.edge_biome = "lake";
    settings.fallback_biome = "lake";
    auto table = build_biome_table(settings, 1, 64.0);
    ASSERT_TRUE(table.has_value()) << table.error().full();
    const std::vector<float> ones{1.0f, 1.0f};
    const std::vector<float> zeros{0.0f, 0.0f};
    CellLayers layers;
    layers.width = 2;
    layers.height = 1;
    layers.land_values = ones;
    layers.elevation = zeros;
    layers.temperature = zeros;
    // The moisture list covers cell 0 only. The spans point into ones and zeros, so both vectors
    // must outlive layers.
    layers.moisture = std::span<const float>(ones).first(1);
    const auto sample = classify_biome(0, layers, *table);
    ASSERT_TRUE(sample.has_value());
    EXPECT_EQ(sample->biome, 1u) << "no rule holds: the fallback";
    // No region list is set, and -1 stands for no region.
    EXPECT_EQ(sample->region, -1);
    EXPECT_FALSE(classify_biome(1, layers, *table).has_value()) << "past the end of the moisture list";
    const RgbaImage image = ok(render_biome(layers, true, *table));
    // classify_biome refuses cell 1, but the renderer fills its moisture with 0 and draws the
    // fallback colour.
    EXPECT_EQ(pixel_at(image, 1, 0), (Rgba{4, 5, 6, 255})) << "the renderer reads missing values as 0";
}

// Two resources that match every cell with the same amount.
ResourcesOutput twin_resources(const render_testing::StageOutputs& s) {
    // The defaults supply the remaining settings; profiles and resources are replaced. The profile
    // sets no condition, so it holds everywhere, and b is copied from a after the placement values
    // are set, so the two differ in id, name and colour alone.
    ResourceSettings settings = load_default_resource_settings();
    PlacementProfile anywhere;
    anywhere.id = "anywhere";
    settings.placement_profiles = {anywhere};
    ResourceDef a;
    a.id = "a";
    a.name = "A";
    a.color = {200, 100, 50};
    a.placement = {"anywhere"};
    a.frequency = 1.0f;
    a.richness = 0.5f;
    ResourceDef b = a;
    b.id = "b";
    b.name = "B";
    b.color = {10, 20, 30};
    settings.resources = {a, b};
    // The stage outputs are const and shared, so the run gets a clone of the elevation field and
    // leaves the shared one for the other tests.
    auto out = run_resources(settings, s.context, s.land, clone_elevation_field(s.elevation), s.biome_table);
    EXPECT_TRUE(out.has_value()) << out.error().full();
    return out ? std::move(*out) : ResourcesOutput{};
}

TEST(ResourcesLayer, BestVisibleResourceOrQuarterBiome) {
    const auto& s = small_stages();
    const ResourcesOutput resources = twin_resources(s);
    const CellLayers layers = biome_cell_layers(s.hydrology, s.temperature, s.moisture, s.elevation,
                                                s.land.cell_values, s.settings.water_level_threshold, &s.regions);
    struct Case {
        const char* name;
        std::vector<bool> visible;
        std::function<Rgba(std::size_t)> want;
    };
    const BiomeTable& table = *resources.registry->biome_table;
    // The division truncates per channel: 255 becomes 63. The lambda reads the classification
    // unchecked, so it relies on the stage layers covering every cell.
    auto quarter = [&](std::size_t i) {
        const auto c = table.defs[classify_biome(i, layers, table)->biome].color;
        return Rgba{static_cast<std::uint8_t>(c[0] / 4), static_cast<std::uint8_t>(c[1] / 4),
                    static_cast<std::uint8_t>(c[2] / 4), 255};
    };
    // A tie goes to the later entry, so b's colour wins when both are visible. One brightness
    // factor between 0.67 and 0.675 explains both rows after truncation: 200, 100, 50 become 134,
    // 67, 33, and 10, 20, 30 become 6, 13, 20. An empty visibility list hides both resources,
    // since an index past its end counts as hidden.
    const Case cases[] = {
        {"equal amounts: the later resource", {true, true}, [](std::size_t) { return Rgba{6, 13, 20, 255}; }},
        {"only the first", {true, false}, [](std::size_t) { return Rgba{134, 67, 33, 255}; }},
        {"all hidden: quarter biome colour", {false, false}, quarter},
        {"short visibility list hides the rest", {}, quarter},
    };
    for (const Case& c : cases) {
        const RgbaImage image = ok(render_resources(layers, resources, c.visible));
        for (std::size_t i = 0; i < image.pixel_count(); ++i) ASSERT_EQ(load_pixel(image, i), c.want(i)) << c.name;
    }
}

// Every renderer on real stage outputs, by name.
std::vector<std::pair<std::string, std::function<ImageResult()>>> all_renderers(const render_testing::StageOutputs& s) {
    // The closures hold s by reference, and the land span and the layers point into its data, so s
    // must outlive the returned list. The warp, layers and visibility list are captured by value
    // because they are locals of this function.
    const float wl = s.settings.water_level_threshold;
    const std::span<const float> land = s.land.cell_values;
    const BoundaryWarp warp = plate_view_warp(s.settings.seed, s.settings.tectonic_plates, world_span(s.context));
    const CellLayers layers = biome_cell_layers(s.hydrology, s.temperature, s.moisture, s.elevation, land, wl, &s.regions);
    std::vector<bool> visible(s.resources.registry ? s.resources.registry->resources.size() : 0, true);
    return {
        {"land value", [&s, wl] { return render_land_value(s.land, wl); }},
        {"elevation with overlays",
         [&s, land, wl, warp] { return render_elevation_overlays(s.elevation, land, true, true, wl, warp); }},
        {"rainfall", [&s, land, wl] { return render_rainfall(s.moisture, land, wl); }},
        {"hydrology", [&s, land, wl] { return render_hydrology_plain(s.hydrology, land, true, wl); }},
        {"temperature", [&s, land, wl] { return render_temperature(s.temperature, land, s.hydrology.lake_depth, wl); }},
        {"regions relief",
         [&s, land, wl] {
             return render_regions_relief(s.hydrology.elevation, land, s.hydrology.lake_depth, wl,
                                          s.hydrology.river_mask, s.regions.width, s.regions.height,
                                          s.regions.diagram, true, true);
         }},
        {"travel cost", [&s] { return render_travel_cost_heatmap(s.regions, true, true); }},
        {"biome", [layers, &s] { return render_biome(layers, true, *s.biome_table); }},
        {"resources", [layers, &s, visible] { return render_resources(layers, s.resources, visible); }},
        {"tectonic plates", [&s, warp] { return render_tectonic_plates(s.plates, true, true, warp, true); }},
        {"enlarged", [&s, wl] {
             auto small = render_land_value(s.land, wl);
             return enlarge_nearest(*small, 157, 93);
         }},
    };
}

TEST(LayerRenderers, SameBytesOnOneTwoAndEightThreads) {
    const auto& s = small_stages();
    for (const auto& [name, render] : all_renderers(s)) {
        // The single-threaded image is the reference. Rendering happens inside the callback so
        // that the thread setting is in force while the pool works.
        const RgbaImage one = platform::with_threads(1, [&] { return ok(render()); });
        // Rules out a match between two empty images, which is what ok() returns on failure.
        EXPECT_GT(one.pixel_count(), 0u) << name;
        for (int n : {2, 8}) {
            const RgbaImage other = platform::with_threads(n, [&] { return ok(render()); });
            EXPECT_TRUE(same_image(one, other)) << name << " on " << n << " threads";
        }
    }
}

}  // namespace
}  // namespace corvale::viewer
