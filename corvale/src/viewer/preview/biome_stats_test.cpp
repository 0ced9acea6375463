/*
 * Checks the biome statistics and the plot data built from them against values worked out by hand
 * or by a second route. The statistics tests build a synthetic world in Lists, hand its layers to
 * biome_statistics with the default biome table, and compare counts, histograms, samples and
 * percentile range. The plot tests skip the world and feed small hand-written definitions, samples
 * and histograms to climate_series and elevation_profile, whose result in turn feeds the hover
 * text. No test draws anything.
 */
#include "corvale/src/viewer/preview/biome_stats.hpp"

#include <cmath>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "corvale/src/settings/biome_defaults.hpp"
#include "platform/pool.hpp"

namespace corvale::viewer {
namespace {

// Indexes in cell_counts, elevation_histograms and a sample's biome all refer to this table's
// defs, so a test must use one table for both the statistics and the expected values.
BiomeTable default_table() {
    auto table = build_biome_table(default_biome_settings(), 3, 16000.0);
    EXPECT_TRUE(table);
    // The explicit move is needed because the dereferenced result is not a local variable that
    // would be moved by itself.
    return std::move(*table);
}

// A W x H world with varied values, all lists of full length.
struct Lists {
    // w and h come first because the constructor body sizes every list from them.
    std::uint32_t w, h;
    std::vector<float> land, elevation, temperature, moisture, coast, lake;
    std::vector<std::uint8_t> rivers;

    // Fills each list with a repeating pattern of its own period. Land repeats every 97 cells and
    // temperature every 89, so a pair of the two comes back only after 8633 cells, which gives the
    // rules many combinations. Elevation runs from -0.5 to 1.5, and moisture is 1 minus
    // temperature.
    Lists(std::uint32_t width, std::uint32_t height) : w(width), h(height) {
        // Widening before the multiplication keeps the cell count from wrapping in 32 bits.
        const std::size_t n = std::size_t{w} * h;
        for (std::size_t i = 0; i < n; ++i) {
            const float a = static_cast<float>(i % 97) / 96.0f;
            const float b = static_cast<float>((i * 31) % 89) / 88.0f;
            land.push_back(a);
            elevation.push_back(a * 2.0f - 0.5f);
            temperature.push_back(b);
            moisture.push_back(1.0f - b);
            coast.push_back(static_cast<float>(i % 13));
            // One cell in 41 holds a lake and one in 17 a river, so these cases occur as well;
            // cell 0 has both.
            lake.push_back(i % 41 == 0 ? 0.2f : 0.0f);
            rivers.push_back(i % 17 == 0 ? 1 : 0);
        }
    }
    CellLayers layers() const {
        return CellLayers{.width = w,
                          .height = h,
                          .land_values = land,
                          .elevation = elevation,
                          .water_level = 0.5f,
                          .temperature = temperature,
                          .moisture = moisture,
                          .coast_distance = coast,
                          .lake_depth = lake,
                          .river_mask = rivers};
    }
};

TEST(BiomeStatistics, SampleStride) {
    // Worked through: 1000 x 1000 / 20000 = 50, whose root 7.07 rounds up to 8. 141 x 142 is 20022
    // cells, just over the limit, so the stride already steps to 2. An empty grid gives 0, which
    // is raised to 1.
    const struct {
        std::uint32_t w, h, stride;
    } cases[] = {{100, 100, 1}, {1000, 1000, 8}, {0, 0, 1}, {141, 142, 2}, {1200, 1200, 9}};
    for (const auto& c : cases) EXPECT_EQ(climate_sample_stride(c.w, c.h), c.stride) << c.w << "x" << c.h;

    const BiomeTable table = default_table();
    const Lists all(100, 100);
    EXPECT_EQ(biome_statistics(all.layers(), table).climate_samples.size(), 10000u);
    const Lists strided(300, 200);  // stride 2: 150 x 100 samples
    EXPECT_EQ(biome_statistics(strided.layers(), table).climate_samples.size(), 15000u);
    // Even without cells there is one histogram per biome, so callers may index by biome. The
    // range 0, 0 has lo >= hi, for which elevation_profile returns none.
    const Lists none(0, 0);
    const BiomeStatistics empty = biome_statistics(none.layers(), table);
    EXPECT_TRUE(empty.climate_samples.empty());
    ASSERT_EQ(empty.elevation_histograms.size(), table.defs.size());
    EXPECT_EQ(empty.elevation_range, (std::array<float, 2>{0.0f, 0.0f}));
}

TEST(BiomeStatistics, CountsMatchTheCellClassification) {
    const BiomeTable table = default_table();
    const Lists l(90, 70);
    const CellLayers layers = l.layers();
    const BiomeStatistics stats = biome_statistics(layers, table);
    // The expected counts come from classifying cell by cell, independent of how biome_statistics
    // splits up or combines its work.
    std::vector<std::uint32_t> expected(table.defs.size(), 0);
    for (std::uint32_t y = 0; y < l.h; ++y)
        for (std::uint32_t x = 0; x < l.w; ++x) ++expected[sample_cell_or_zero(layers, table, x, y).biome];
    EXPECT_EQ(stats.cell_counts, expected);
    // Each biome's histogram holds exactly its cells.
    for (std::size_t b = 0; b < expected.size(); ++b) {
        const auto& hist = stats.elevation_histograms[b];
        // This sum holds only if elevations outside the percentile range are put into the end
        // bins; dropping them would leave the histogram short of the count.
        EXPECT_EQ(std::accumulate(hist.begin(), hist.end(), 0u), expected[b]) << table.defs[b].id;
    }
    // The climate samples are the classified cells at the stride.
    const ClimateSample s = stats.climate_samples[91];  // stride 1: cell (1, 1)
    const CellSample c = sample_cell_or_zero(layers, table, 1, 1);
    EXPECT_EQ(s.biome, c.biome);
    EXPECT_EQ(s.temperature, c.temperature);
    EXPECT_EQ(s.humidity, c.humidity);
}

TEST(BiomeStatistics, ElevationRangeIsTheFirstAndNinetyNinthPercentile) {
    const BiomeTable table = default_table();
    Lists l(10, 10);
    // Elevations 0..99 shuffled: ranks round(0.99) = 1 and round(98.01) = 98.
    for (std::size_t i = 0; i < 100; ++i) l.elevation[i] = static_cast<float>((i * 37) % 100);
    const BiomeStatistics stats = biome_statistics(l.layers(), table);
    EXPECT_EQ(stats.elevation_range, (std::array<float, 2>{1.0f, 98.0f}));
    // 120 / 97 per unit: 0 and 1 fall in bin 0, 98 and 99 in bin 119.
    std::array<std::uint32_t, kElevationHistogramBins> totals{};
    for (const auto& h : stats.elevation_histograms)
        for (std::size_t k = 0; k < totals.size(); ++k) totals[k] += h[k];
    EXPECT_EQ(totals[0], 2u);
    EXPECT_EQ(totals[119], 2u);
}

TEST(BiomeStatistics, SameOnAnyThreadCount) {
    const BiomeTable table = default_table();
    // 157 rows divide evenly by neither 2 nor 8, so the work cannot be split into equal blocks of
    // rows.
    const Lists l(301, 157);
    std::vector<BiomeStatistics> runs;
    for (int threads : {1, 2, 8})
        runs.push_back(platform::with_threads(threads, [&] { return biome_statistics(l.layers(), table); }));
    // The single-threaded run is the reference for the others.
    for (std::size_t r = 1; r < runs.size(); ++r) {
        EXPECT_EQ(runs[r].cell_counts, runs[0].cell_counts);
        EXPECT_EQ(runs[r].elevation_histograms, runs[0].elevation_histograms);
        EXPECT_EQ(runs[r].elevation_range, runs[0].elevation_range);
        ASSERT_EQ(runs[r].climate_samples.size(), runs[0].climate_samples.size());
    }
}

TEST(BiomeStatistics, FlatWorldHasNoProfile) {
    const BiomeTable table = default_table();
    Lists l(20, 20);
    // With equal elevations both percentiles are 0.4, the range has no width, and a bin width of
    // zero must never be used for dividing.
    std::fill(l.elevation.begin(), l.elevation.end(), 0.4f);
    const BiomeStatistics stats = biome_statistics(l.layers(), table);
    EXPECT_EQ(stats.elevation_range[0], stats.elevation_range[1]);
    EXPECT_FALSE(elevation_profile(default_biome_defs(), stats.elevation_histograms, stats.elevation_range));
}

TEST(BiomeStatistics, RuleRegionsCorners) {
    const BiomeTable table = default_table();
    const RgbaImage image = rule_regions_image(table);
    ASSERT_EQ(image.width, 200u);
    ASSERT_EQ(image.height, 200u);
    const struct {
        // A pixel index is row * 200 + column. Row 0 is the top with humidity 1, so 199 * 200 is
        // the bottom-left corner, where temperature and humidity are both 0.
        std::size_t pixel;
        float temperature, humidity;
    } corners[] = {{0, 0.0f, 1.0f}, {199, 1.0f, 1.0f}, {199 * 200, 0.0f, 0.0f}, {200 * 200 - 1, 1.0f, 0.0f}};
    for (const auto& c : corners) {
        // The fixed inputs must be the same as those rule_regions_image uses, or a corner could
        // fall under another rule.
        const auto biome = classify_biome(table, BiomeCellValues{.land = true,
                                                                  .elevation = 0.15f,
                                                                  .temperature = c.temperature,
                                                                  .humidity = c.humidity,
                                                                  .coast_distance = 500.0f});
        const auto& col = table.defs[biome].color;
        EXPECT_EQ(load_pixel(image, c.pixel), (Rgba{col[0], col[1], col[2], 130})) << c.pixel;
    }
}

// Makes a definition with only id, colour and rule set; the tests tell series apart by name, as
// the colour is the same for all.
BiomeDef def(std::string id, BiomeRule when) {
    BiomeDef d;
    d.id = std::move(id);
    d.color = {10, 20, 30};
    d.when = when;
    return d;
}

TEST(BiomePlots, ScatterSeriesNeedAClimateBound) {
    const std::vector<BiomeDef> defs = {def("hot", BiomeRule{.temperature_min = 0.5f}), def("sea", BiomeRule{.land = false}),
                                        def("wet", BiomeRule{.humidity_max = 0.9f}), def("none", BiomeRule{.humidity_min = 0.1f})};
    // The middle number is the index into defs. Samples 0 and 3 go to "hot" in their given order,
    // sample 1 belongs to "sea" and is dropped with it, and index 9 lies past the end of the
    // definitions.
    const std::vector<ClimateSample> samples = {{0.7f, 0, 0.1f}, {0.2f, 1, 0.5f}, {0.3f, 2, 0.8f}, {0.9f, 0, 0.4f},
                                                {0.5f, 9, 0.5f}};
    const auto series = climate_series(defs, samples);
    ASSERT_EQ(series.size(), 2u);  // "sea" has no bound, "none" no samples, biome 9 no definition
    EXPECT_EQ(series[0].name, "hot");
    // The literals are floats on purpose: 0.7f widened to double differs from 0.7, and the
    // comparison is exact.
    EXPECT_EQ(series[0].points, (std::vector<std::array<double, 2>>{{0.7f, 0.1f}, {0.9f, 0.4f}}));
    EXPECT_EQ(series[1].name, "wet");
}

TEST(BiomePlots, StackedLogBars) {
    const std::vector<BiomeDef> defs = {def("a", BiomeRule{.elevation_min = 0.25f}),
                                        def("b", BiomeRule{.elevation_min = -1.0f, .elevation_max = 2.0f}),
                                        def("empty", BiomeRule{})};
    std::vector<ElevationHistogram> hist(3, ElevationHistogram{});
    hist[0][0] = 1;   // bin 0: one cell
    hist[0][5] = 3;   // bin 5: 3 of a, 1 of b
    hist[1][5] = 1;
    // 12 / 120 bins makes each bin 0.1 wide, so bin 5 spans 0.5 to 0.6 with its centre at 0.55.
    const auto p = elevation_profile(defs, hist, {0.0f, 12.0f});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->bins, 120u);
    EXPECT_DOUBLE_EQ(p->bin_width, 0.1);
    EXPECT_DOUBLE_EQ(p->heights[0], std::log(2.0));
    // An empty bin gives ln(0 + 1) = 0, which is why 1 is added before the logarithm.
    EXPECT_EQ(p->heights[1], 0.0);
    ASSERT_EQ(p->series.size(), 2u);  // "empty" has no bars above 0
    const ProfileBar& a5 = p->series[0].bars[5];
    const ProfileBar& b5 = p->series[1].bars[5];
    EXPECT_DOUBLE_EQ(a5.x, 0.55);
    // Bars take 95 % of the bin width, leaving a small gap between neighbours.
    EXPECT_DOUBLE_EQ(a5.width, 0.095);
    EXPECT_DOUBLE_EQ(a5.base, 0.0);
    // The logarithm is taken of the whole bin and then shared out by count: the total 4 gives ln 5
    // = 1.609, of which a gets 3/4 = 1.207 and b the remaining 0.402. Adding up separate
    // logarithms would give a wrong stack height.
    EXPECT_DOUBLE_EQ(a5.value, 3.0 * std::log(5.0) / 4.0);
    EXPECT_DOUBLE_EQ(b5.base, a5.value);
    EXPECT_DOUBLE_EQ(b5.base + b5.value, std::log(5.0));
    // Each elevation bound set gives one line, even b's minimum of -1, which is below the plotted
    // range. "empty" sets no bound and gets none.
    ASSERT_EQ(p->lines.size(), 3u);
    EXPECT_EQ(p->lines[0].name, "a min");
    EXPECT_EQ(p->lines[1].name, "b min");
    EXPECT_EQ(p->lines[2].name, "b max");
    EXPECT_DOUBLE_EQ(p->lines[2].x, 2.0);
}

TEST(BiomePlots, TickAndHoverTexts) {
    const struct {
        double y;
        const char* label;
    } ticks[] = {{0.0, "0"}, {std::log(11.0), "10"}, {std::log(1001.0), "1000"}, {std::log(2.0), "1"}};
    for (const auto& t : ticks) EXPECT_EQ(log_count_tick_label(t.y), t.label) << t.y;

    const std::vector<BiomeDef> defs = {def("a", {}), def("b", {})};
    std::vector<ElevationHistogram> hist(2, ElevationHistogram{});
    hist[0][5] = 3;
    hist[1][5] = 1;
    hist[1][6] = 2;
    const auto p = elevation_profile(defs, hist, {0.0f, 12.0f});
    ASSERT_TRUE(p);
    const std::string item = "a max";
    // A named item wins over the bin, although x = 0.5 is inside the plot.
    EXPECT_EQ(elevation_profile_hover(*p, defs, hist, &item, 0.5), "a max");
    EXPECT_EQ(elevation_profile_hover(*p, defs, hist, nullptr, 0.55), "elevation 0.500–0.600\na: 3 cells\nb: 1 cells");
    // Biomes without cells in the bin are left out, and a bin with no cells at all shows just its
    // elevation span.
    EXPECT_EQ(elevation_profile_hover(*p, defs, hist, nullptr, 0.65), "elevation 0.600–0.700\nb: 2 cells");
    EXPECT_EQ(elevation_profile_hover(*p, defs, hist, nullptr, 0.05), "elevation 0.000–0.100");
    // Just below the range, -0.01 / 0.1 would truncate to bin 0, so the lower end has to be
    // checked before x becomes an index.
    EXPECT_EQ(elevation_profile_hover(*p, defs, hist, nullptr, -0.01), "");
    EXPECT_EQ(elevation_profile_hover(*p, defs, hist, nullptr, 12.5), "");
}

}  // namespace
}  // namespace corvale::viewer
