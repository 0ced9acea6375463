/*
 * Computes the numbers and pixels behind the biome tab's plots, without drawing.
 * update_biome_statistics joins the stage outputs into cell layers, and biome_statistics
 * classifies the cells into counts, elevation histograms and a thinned climate sample, which go
 * into the app's biome cache. From there climate_series and elevation_profile shape them for
 * plotting, and elevation_profile_hover reads the same histograms. Biomes are matched by index
 * throughout, so defs and histograms must be in the same order.
 */
#include "corvale/src/viewer/preview/biome_stats.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <tbb/enumerable_thread_specific.h>

#include "corvale/src/viewer/render/total_order_select.hpp"
#include "corvale/src/world/cell_sample.hpp"
#include "platform/numeric.hpp"
#include "platform/pool.hpp"

namespace corvale::viewer {

namespace {

// Affects only how the rows are split among threads, not the totals.
constexpr std::size_t kRowGrain = 8;

// (e - lo) * scale truncated, clamped to the bins; NaN gives 0.
std::size_t elevation_bin(float e, float lo, float scale) {
    // With lo 0, hi 0.5 and scale 240, an elevation of 0.25 falls in bin 60, and 0.5 would give
    // 120 but is clamped to 119. The limits are tested in float because converting a negative, NaN
    // or oversized float to an integer is undefined.
    const float t = std::trunc((e - lo) * scale);
    if (!(t > 0.0f)) return 0;
    return t >= static_cast<float>(kElevationHistogramBins - 1) ? kElevationHistogramBins - 1
                                                                 : static_cast<std::size_t>(t);
}

// The rank (n - 1) * f rounded half away from zero, in single precision.
std::uint64_t percentile_rank(std::size_t n, float f) {
    // `n` must be at least 1, or n - 1 wraps around. For 250 cells the ranks are 2 (from 2.49) at
    // 0.01 and 247 (from 246.51) at 0.99.
    const float r = static_cast<float>(n - 1) * f;
    return static_cast<std::uint64_t>(std::round(r));
}

// climate_series uses this to leave out biomes whose rule sets no temperature or humidity bound,
// as the climate plot says nothing about how they are chosen.
bool bounds_climate(const BiomeRule& r) {
    return r.temperature_min || r.temperature_max || r.humidity_min || r.humidity_max;
}

}  // namespace

// Thins the scatter to roughly 20000 points on squarish grids. For 1200 x 1200 cells, sqrt(72) is
// 8.49, so the stride is 9 and 134 x 134 = 17956 samples remain. The result is at least 1, even
// for an empty grid, so loops stepping by it always advance. The product is taken in double, where
// 32-bit sides cannot overflow.
std::uint32_t climate_sample_stride(std::uint32_t width, std::uint32_t height) {
    const double cells = static_cast<double>(width) * static_cast<double>(height);
    const double s = std::ceil(std::sqrt(cells / 20000.0));
    return s > 1.0 ? static_cast<std::uint32_t>(s) : 1u;
}

BiomeStatistics biome_statistics(const CellLayers& layers, const BiomeTable& table) {
    BiomeStatistics stats;
    const std::size_t biomes = table.defs.size();
    const std::uint32_t W = layers.width;
    const std::uint32_t H = layers.height;
    const std::size_t n = layers.elevation.size();

    // The elevation range first, so one pass over the cells both counts and
    // bins them.
    float lo = 0.0f;
    float hi = 0.0f;
    if (n > 0) {
        auto visit = [&](std::size_t a, std::size_t b, auto&& f) {
            for (std::size_t i = a; i < b; ++i) f(layers.elevation[i]);
        };
        detail::TotalOrderSelector selector(n, std::size_t{1} << 16, visit);
        selector.count();
        // The range runs from the 1st to the 99th percentile, so a few extreme cells do not
        // squeeze the rest into a handful of bins. Cells outside it still count, in the first or
        // last bin.
        const auto [a, b] = selector.select_pair(percentile_rank(n, 0.01f), percentile_rank(n, 0.99f));
        lo = a;
        hi = b;
    }
    // 120 is the number of bins. When the range has no width, a scale of 0 avoids the division and
    // puts every cell in bin 0.
    const float scale = hi > lo ? 120.0f / (hi - lo) : 0.0f;
    stats.elevation_range = {lo, hi};

    struct Band {
        std::vector<std::uint32_t> counts;
        std::vector<ElevationHistogram> histograms;
    };
    // Each thread increments its own zeroed band, so the counting needs no locks or atomics.
    tbb::enumerable_thread_specific<Band> bands([&] {
        return Band{std::vector<std::uint32_t>(biomes, 0), std::vector<ElevationHistogram>(biomes, ElevationHistogram{})};
    });
    platform::parallel_chunks(0, H, kRowGrain, [&](std::size_t y0, std::size_t y1) {
        Band& band = bands.local();
        for (std::size_t y = y0; y < y1; ++y) {
            for (std::uint32_t x = 0; x < W; ++x) {
                const CellSample s = sample_cell_or_zero(layers, table, x, static_cast<std::uint32_t>(y));
                // An index outside the table has no counter to increment.
                if (s.biome >= biomes) continue;
                ++band.counts[s.biome];
                const std::size_t i = y * W + x;
                // A cell beyond the end of the elevation data is counted for its biome but not
                // binned.
                if (i < n) ++band.histograms[s.biome][elevation_bin(layers.elevation[i], lo, scale)];
            }
        }
    });
    // Integer sums: the same totals whatever the split.
    stats.cell_counts.assign(biomes, 0);
    stats.elevation_histograms.assign(biomes, ElevationHistogram{});
    for (const Band& band : bands) {
        for (std::size_t b = 0; b < biomes; ++b) {
            stats.cell_counts[b] += band.counts[b];
            for (std::size_t k = 0; k < kElevationHistogramBins; ++k)
                stats.elevation_histograms[b][k] += band.histograms[b][k];
        }
    }

    if (std::uint64_t{W} * H > 0) {
        const std::uint32_t stride = climate_sample_stride(W, H);
        // The counters are 64-bit so that adding the stride near the top of the 32-bit range
        // cannot wrap and loop forever. Samples are kept whatever their biome index;
        // climate_series drops those without a definition.
        for (std::uint64_t y = 0; y < H; y += stride) {
            for (std::uint64_t x = 0; x < W; x += stride) {
                const CellSample s =
                    sample_cell_or_zero(layers, table, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
                stats.climate_samples.push_back(ClimateSample{s.temperature, s.biome, s.humidity});
            }
        }
    }
    return stats;
}

// Returns false, with the cached statistics left as they were, when one of the five outputs is
// absent or no biome table can be built. Otherwise all four results are replaced together, so the
// histograms and their range always belong to the same run.
bool update_biome_statistics(WorldToolApp& app) {
    if (!app.land_value.slot.output || !app.hydrology.slot.output || !app.temperature.slot.output ||
        !app.rainfall.slot.output || !app.elevation.slot.output)
        return false;
    const auto table = biome_table_or_default(app);
    if (!table) return false;
    const CellLayers layers =
        biome_cell_layers(*app.hydrology.slot.output, *app.temperature.slot.output, *app.rainfall.slot.output,
                          *app.elevation.slot.output, app.land_value.slot.output->cell_values,
                          app.water_level_threshold);
    BiomeStatistics stats = biome_statistics(layers, *table);
    app.biome_cache.biome_cell_counts = std::move(stats.cell_counts);
    app.biome_cache.climate_samples = std::move(stats.climate_samples);
    app.biome_cache.elevation_histograms = std::move(stats.elevation_histograms);
    app.biome_cache.elevation_profile_range = stats.elevation_range;
    return true;
}

// Classifies one imagined cell per pixel, with temperature rising to the right and humidity rising
// upwards.
RgbaImage rule_regions_image(const BiomeTable& table) {
    RgbaImage image;
    image.width = kRuleRegionsSize;
    image.height = kRuleRegionsSize;
    image.pixels = platform::make_raster<std::uint8_t>(std::size_t{kRuleRegionsSize} * kRuleRegionsSize * 4);
    for (std::uint32_t r = 0; r < kRuleRegionsSize; ++r) {
        for (std::uint32_t c = 0; c < kRuleRegionsSize; ++c) {
            // Column 0 gives 0 and column 199 exactly 1. Humidity is flipped because row 0 is the
            // top of the image.
            const float t = static_cast<float>(c) / 199.0f;
            const float h = 1.0f - static_cast<float>(r) / 199.0f;
            // Everything but the climate is held fixed: land without lake or river, at elevation
            // 0.15 and coast distance 500. A biome whose rule excludes those values does not
            // appear in the image.
            const std::uint16_t biome = classify_biome(table, BiomeCellValues{.land = true,
                                                                               .lake = false,
                                                                               .river = false,
                                                                               .elevation = 0.15f,
                                                                               .temperature = t,
                                                                               .humidity = h,
                                                                               .coast_distance = 500.0f});
            // Stays fully transparent where no biome matches; matched pixels are half see-through
            // at alpha 130.
            Rgba px{0, 0, 0, 0};
            if (biome < table.defs.size()) {
                const auto& col = table.defs[biome].color;
                px = Rgba{col[0], col[1], col[2], 130};
            }
            store_pixel(image, std::size_t{r} * kRuleRegionsSize + c, px);
        }
    }
    return image;
}

// Sorts the samples by biome, then emits one series for each biome that has points and a climate
// bound, in definition order.
std::vector<ClimateSeries> climate_series(const std::vector<BiomeDef>& defs,
                                          const std::vector<ClimateSample>& samples) {
    std::vector<std::vector<std::array<double, 2>>> points(defs.size());
    for (const ClimateSample& s : samples) {
        if (s.biome < defs.size()) points[s.biome].push_back({double{s.temperature}, double{s.humidity}});
    }
    std::vector<ClimateSeries> series;
    for (std::size_t b = 0; b < defs.size(); ++b) {
        if (points[b].empty() || !bounds_climate(defs[b].when)) continue;
        series.push_back(ClimateSeries{defs[b].id, defs[b].color, std::move(points[b])});
    }
    return series;
}

// Stacks the biomes' shares of each bin on a log scale. Only the total of a bin goes through the
// logarithm, and each biome gets a part of that height in proportion to its cells, because
// logarithms of separate counts would not add up to the logarithm of the total.
std::optional<ElevationProfile> elevation_profile(const std::vector<BiomeDef>& defs,
                                                  const std::vector<ElevationHistogram>& histograms,
                                                  std::array<float, 2> range) {
    // Written as a negation so that a NaN bound also gives no profile.
    if (!(range[0] < range[1])) return std::nullopt;
    ElevationProfile p;
    p.lo = range[0];
    p.hi = range[1];
    p.bins = histograms.empty() ? 0 : kElevationHistogramBins;
    p.bin_width = p.bins == 0 ? 0.0 : (p.hi - p.lo) / static_cast<double>(p.bins);
    const double w = p.bin_width;
    std::vector<double> totals(p.bins, 0.0);
    for (const ElevationHistogram& h : histograms) {
        for (std::size_t i = 0; i < p.bins; ++i) totals[i] += h[i];
    }
    p.heights.resize(p.bins);
    // The added 1 gives an empty bin height 0 instead of minus infinity.
    for (std::size_t i = 0; i < p.bins; ++i) p.heights[i] = std::log(totals[i] + 1.0);

    std::vector<double> tops(p.bins, 0.0);
    for (std::size_t b = 0; b < defs.size() && b < histograms.size(); ++b) {
        ProfileSeries s{defs[b].id, defs[b].color, {}};
        bool any = false;
        for (std::size_t i = 0; i < p.bins; ++i) {
            const double left = p.lo + static_cast<double>(i) * w;
            // For a bin with 75 and 25 cells the height is ln(101) = 4.615, split into 3.461 and
            // 1.154; the second bar starts at 3.461. The zero test avoids dividing by an empty
            // bin's total.
            const double value = totals[i] == 0.0 ? 0.0 : histograms[b][i] * p.heights[i] / totals[i];
            any = any || value > 0.0;
            // Centred in its bin and 5 percent narrower, which leaves a gap between neighbours.
            // The base is the top of the biomes stacked so far.
            s.bars.push_back(ProfileBar{(left + (left + w)) / 2.0, 0.95 * w, tops[i], value});
        }
        if (!any) continue;
        // Must come before the series is moved into the profile, as it still reads the bars.
        for (std::size_t i = 0; i < p.bins; ++i) tops[i] += s.bars[i].value;
        p.series.push_back(std::move(s));
    }
    // Bounds get a line even when their biome has no cells.
    for (const BiomeDef& d : defs) {
        if (d.when.elevation_min) p.lines.push_back({fmt::format("{} min", d.id), d.color, *d.when.elevation_min});
        if (d.when.elevation_max) p.lines.push_back({fmt::format("{} max", d.id), d.color, *d.when.elevation_max});
    }
    return p;
}

std::string log_count_tick_label(double y) { return fmt::format("{:.0f}", std::exp(y) - 1.0); }

// A hovered item shows just its name. Elsewhere the text gives the bin under the pointer and the
// real cell counts, not the log heights: with lo 0 and bins 0.01 wide, x = 0.255 is bin 25 and
// reads 0.250–0.260.
std::string elevation_profile_hover(const ElevationProfile& profile, const std::vector<BiomeDef>& defs,
                                    const std::vector<ElevationHistogram>& histograms, const std::string* item,
                                    double x) {
    if (item != nullptr) return *item;
    const float w = static_cast<float>(profile.bin_width);
    if (!(w > 0.0f)) return {};
    const float b = std::floor((static_cast<float>(x) - static_cast<float>(profile.lo)) / w);
    // Unlike elevation_bin this does not clamp: a pointer outside the range, or exactly at its
    // upper end, gets no text. The negated tests also catch NaN.
    if (!(b >= 0.0f) || !(b < static_cast<float>(profile.bins))) return {};
    const auto bin = static_cast<std::size_t>(b);
    const double start = profile.lo + static_cast<double>(bin) * profile.bin_width;
    std::string text = fmt::format("elevation {:.3f}–{:.3f}", start, start + profile.bin_width);
    for (std::size_t d = 0; d < defs.size() && d < histograms.size(); ++d) {
        if (histograms[d][bin] != 0) text += fmt::format("\n{}: {} cells", defs[d].id, histograms[d][bin]);
    }
    return text;
}

}  // namespace corvale::viewer
