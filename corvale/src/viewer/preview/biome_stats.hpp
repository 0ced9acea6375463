#pragma once
// What the biome plots show, as plain data: the per-biome cell counts, the
// climate samples of the scatter, the elevation histograms per biome and
// the picture of which biome the rules give over temperature and humidity;
// then the series, bars, lines, tick and hover texts of the two plots.
// Nothing here draws; biome_plots_ui.cpp hands these to the plot widget.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvale/src/biome/biome_table.hpp"
#include "corvale/src/viewer/mod/world_tool_app.hpp"
#include "corvale/src/viewer/render/cell_layers.hpp"
#include "corvale/src/viewer/render/rgba_image.hpp"

namespace corvale::viewer {

struct BiomeStatistics {
    std::vector<std::uint32_t> cell_counts;  // one per biome of the table
    std::vector<ClimateSample> climate_samples;
    std::vector<ElevationHistogram> elevation_histograms;  // one per biome
    std::array<float, 2> elevation_range{0.0f, 0.0f};      // lo, hi
};

// max(ceil(sqrt(W * H / 20000)), 1): about 20,000 samples on any grid.
std::uint32_t climate_sample_stride(std::uint32_t width, std::uint32_t height);

// Counts, samples and histograms of every cell of the layers' grid.
BiomeStatistics biome_statistics(const CellLayers& layers, const BiomeTable& table);

// Computes the statistics from the present outputs into biome_cache; false
// (nothing changed) while an input is missing.
bool update_biome_statistics(WorldToolApp& app);

inline constexpr std::uint32_t kRuleRegionsSize = 200;

// 200 x 200: column c is temperature c / 199, row r humidity 1 - r / 199;
// each pixel the colour, at alpha 130, of the biome the rules give a land
// cell without lake or river at elevation 0.15 and coast distance 500.
RgbaImage rule_regions_image(const BiomeTable& table);

// ---- classification plot ----

struct ClimateSeries {
    std::string name;  // the biome id
    std::array<std::uint8_t, 3> color{};
    std::vector<std::array<double, 2>> points;  // temperature, humidity
};

// One series per definition that has points and bounds temperature or
// humidity; samples of a biome the definitions lack are left out.
std::vector<ClimateSeries> climate_series(const std::vector<BiomeDef>& defs,
                                          const std::vector<ClimateSample>& samples);

// ---- elevation profile ----

struct ProfileBar {
    double x = 0.0;  // bin centre
    double width = 0.0;
    double base = 0.0;  // top of the biome drawn before
    double value = 0.0;
};

struct ProfileSeries {
    std::string name;
    std::array<std::uint8_t, 3> color{};
    std::vector<ProfileBar> bars;
};

struct ProfileLine {
    std::string name;  // "{id} min" or "{id} max"
    std::array<std::uint8_t, 3> color{};
    double x = 0.0;
};

struct ElevationProfile {
    double lo = 0.0;
    double hi = 0.0;
    double bin_width = 0.0;
    std::size_t bins = 0;
    std::vector<double> heights;  // ln(total + 1) per bin
    std::vector<ProfileSeries> series;
    std::vector<ProfileLine> lines;
};

inline constexpr const char* kNoElevationRange = "Not enough elevation range to plot.";

// None when lo >= hi (the profile shows kNoElevationRange instead).
std::optional<ElevationProfile> elevation_profile(const std::vector<BiomeDef>& defs,
                                                  const std::vector<ElevationHistogram>& histograms,
                                                  std::array<float, 2> range);

// The count a stacked height y stands for: e^y - 1, no decimals.
std::string log_count_tick_label(double y);

// The hover text: the item's name when one is under the pointer; otherwise
// the bin under x with each biome's count in it; empty outside the bins.
std::string elevation_profile_hover(const ElevationProfile& profile, const std::vector<BiomeDef>& defs,
                                    const std::vector<ElevationHistogram>& histograms, const std::string* item,
                                    double x);

}  // namespace corvale::viewer
