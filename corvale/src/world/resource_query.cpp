/*
 * Computes on demand how much of a resource lies at a cell. The cell is scaled onto the geology
 * grid to get a class byte, the resource's placement profiles are tested against the sample and
 * that class, and the resource's noise is then thresholded into an amount. The cell-level entry
 * points check the target bounds first, because the scaling helpers divide by the target size.
 */
#include "corvale/src/world/resource_query.hpp"

#include <algorithm>
#include <cmath>

namespace corvale {

namespace {

// An unset condition makes no demand, so either value passes.
bool tri_state_holds(const std::optional<bool>& condition, bool value) {
    return !condition.has_value() || *condition == value;
}
// An unset bound passes; a NaN value fails a set one, as comparisons with NaN are false.
bool at_least(const std::optional<float>& bound, float value) { return !bound.has_value() || value >= *bound; }
bool at_most(const std::optional<float>& bound, float value) { return !bound.has_value() || value <= *bound; }

// All parts of the rule must hold together. An empty biome or geology list restricts nothing; a
// non-empty one must contain the cell's value.
bool profile_matches(const ProfileEntry& profile, const CellSample& sample, std::uint8_t geology) {
    const ResourceRule& rule = profile.rule;
    if (!profile.biome_indices.empty() &&
        std::find(profile.biome_indices.begin(), profile.biome_indices.end(), sample.biome) ==
            profile.biome_indices.end()) {
        return false;
    }
    if (!rule.geology.empty() &&
        std::none_of(rule.geology.begin(), rule.geology.end(),
                     [geology](GeologyClass g) { return static_cast<std::uint8_t>(g) == geology; })) {
        return false;
    }
    return tri_state_holds(rule.land, sample.land) && tri_state_holds(rule.lake, sample.lake_depth > 0.0f) &&
           tri_state_holds(rule.river, sample.river) && at_least(rule.elevation_min, sample.elevation) &&
           at_most(rule.elevation_max, sample.elevation) && at_least(rule.temperature_min, sample.temperature) &&
           at_most(rule.temperature_max, sample.temperature) && at_least(rule.humidity_min, sample.humidity) &&
           at_most(rule.humidity_max, sample.humidity) && at_most(rule.coast_distance_max, sample.coast_distance);
}

// The geology column and row of a target-grid cell, by integer scaling.
std::uint64_t geology_column(const ResourcesOutput& output, std::uint32_t x) {
    // The product is widened to 64 bits so it cannot overflow. Both widths must be nonzero: one is
    // the divisor, and the other would wrap in the upper limit. With 1200 columns for 16000 cells,
    // x = 13 gives 0 and x = 14 gives 1.
    return std::min<std::uint64_t>(std::uint64_t{x} * output.geology_width / output.target_width,
                                   output.geology_width - 1);
}
std::uint64_t geology_row(const ResourcesOutput& output, std::uint32_t y) {
    return std::min<std::uint64_t>(std::uint64_t{y} * output.geology_height / output.target_height,
                                   output.geology_height - 1);
}

std::uint8_t geology_cell(const ResourcesOutput& output, std::uint64_t gx, std::uint64_t gy) {
    const std::uint64_t i = gy * output.geology_width + gx;
    // Cells are stored row by row; a vector shorter than the dimensions yields no class here.
    if (i >= output.geology.size()) return kNoGeologyClass;
    return static_cast<std::uint8_t>(output.geology[static_cast<std::size_t>(i)]);
}

// The geology class of a cell inside the target grid.
std::uint8_t scaled_geology(const ResourcesOutput& output, std::uint32_t x, std::uint32_t y) {
    if (output.geology_width == 0 || output.geology_height == 0) return kNoGeologyClass;
    return geology_cell(output, geology_column(output, x), geology_row(output, y));
}

std::uint64_t geology_class_bit(std::uint8_t geology) {
    // Bit 63 is shared by class 63 and above, including 255, which also keeps the shift count
    // below the 64-bit width.
    return geology < 63 ? std::uint64_t{1} << geology : kOtherGeologyClasses;
}

}  // namespace

std::uint8_t geology_class_at(const ResourcesOutput& output, std::uint32_t x, std::uint32_t y) {
    if (x >= output.target_width || y >= output.target_height) return kNoGeologyClass;
    return scaled_geology(output, x, y);
}

std::uint64_t geology_classes_within(const ResourcesOutput& output, std::uint32_t x0, std::uint32_t y0,
                                     std::uint32_t x1, std::uint32_t y1) {
    if (x0 >= x1 || y0 >= y1) return 0;
    std::uint64_t classes = 0;
    // Cells beyond the target grid have no class.
    if (x1 > output.target_width || y1 > output.target_height) classes |= kOtherGeologyClasses;
    const std::uint32_t xe = std::min(x1, output.target_width), ye = std::min(y1, output.target_height);
    if (x0 >= xe || y0 >= ye) return classes;
    if (output.geology_width == 0 || output.geology_height == 0) return classes | kOtherGeologyClasses;
    // The column and row grow with x and y: the cells' classes are among
    // those of the geology cells between the corners' columns and rows.
    const std::uint64_t gx0 = geology_column(output, x0), gx1 = geology_column(output, xe - 1);
    // The scan covers whole geology blocks, so it can add classes that no target cell has. With 40
    // columns for 7 cells, x = 0 and x = 1 map to columns 0 and 5, yet columns 1 to 4 are read
    // too.
    const std::uint64_t gy0 = geology_row(output, y0), gy1 = geology_row(output, ye - 1);
    for (std::uint64_t gy = gy0; gy <= gy1; ++gy) {
        for (std::uint64_t gx = gx0; gx <= gx1; ++gx) classes |= geology_class_bit(geology_cell(output, gx, gy));
    }
    return classes;
}

float resource_amount_for_sample(const ResourceRegistry& registry, std::uint16_t resource, std::uint32_t x,
                                 std::uint32_t y, const CellSample& sample, std::uint8_t geology,
                                 double world_scale) {
    if (resource >= registry.resources.size()) return 0.0f;
    const ResourceEntry& entry = registry.resources[resource];
    const float frequency = entry.def.frequency;
    if (frequency <= 0.0f) return 0.0f;
    const bool matched = std::any_of(entry.profile_indices.begin(), entry.profile_indices.end(),
                                     [&](std::uint16_t p) {
                                         return p < registry.profiles.size() &&
                                                profile_matches(registry.profiles[p], sample, geology);
                                     });
    if (!matched) return 0.0f;
    const float richness = entry.def.richness;
    // Full frequency skips the noise, so a matching cell gets exactly the richness.
    if (frequency >= 1.0f) return richness;

    const double k = 1.0 / ((world_scale * entry.def.noise.scale) / 1000.0);
    const double v = entry.noise_field.sample_fractal(static_cast<double>(x), static_cast<double>(y), k);
    // Dividing by the norm and mapping v = 0 to 0.5 centres the noise; the clamps then hold it
    // within 0..1.
    double n = std::fma(v / entry.norm, 0.5, 0.5);
    if (n < 0.0) n = 0.0;
    if (n > 1.0) n = 1.0;
    const float nf = static_cast<float>(n);
    // A higher frequency lowers the threshold: 0.5 gives 0.5 and 0.75 gives 0.35. Frequency lies
    // strictly between 0 and 1 here, so t stays between about 0.2 and 0.8 and the division by 1 -
    // t below cannot be by zero.
    const float t = frequency * -0.6f + 0.8f;
    if (t >= nf) return 0.0f;
    return ((nf - t) / (1.0f - t)) * richness;
}

float resource_at_cell(const GeneratedWorld& world, std::uint16_t resource, std::uint32_t x, std::uint32_t y) {
    if (x >= world.width || y >= world.height) return 0.0f;
    return resource_at_sampled_cell(world, resource, x, y, sample_world_cell(world, x, y));
}

float resource_at_sampled_cell(const GeneratedWorld& world, std::uint16_t resource, std::uint32_t x, std::uint32_t y,
                               const CellSample& sample) {
    if (x >= world.width || y >= world.height) return 0.0f;
    const ResourcesOutput& output = world.resources;
    // The target grid may be smaller than the world, so it needs its own check. Passing it also
    // guarantees the nonzero target size that scaled_geology divides by.
    if (x >= output.target_width || y >= output.target_height || !output.registry) return 0.0f;
    return resource_amount_for_sample(*output.registry, resource, x, y, sample, scaled_geology(output, x, y),
                                      output.world_scale);
}

std::vector<ResourceAmount> resource_amounts_at(const ResourcesOutput& output, std::uint32_t x, std::uint32_t y,
                                                const CellSample& sample) {
    std::vector<ResourceAmount> amounts;
    if (x >= output.target_width || y >= output.target_height || !output.registry) return amounts;
    // One lookup serves all the resources, since the class depends on the cell alone.
    const std::uint8_t geology = scaled_geology(output, x, y);
    const ResourceRegistry& registry = *output.registry;
    for (std::size_t i = 0; i < registry.resources.size(); ++i) {
        const auto index = static_cast<std::uint16_t>(i);
        const float a = resource_amount_for_sample(registry, index, x, y, sample, geology, output.world_scale);
        if (a > 0.0f) amounts.push_back(ResourceAmount{a, index});
    }
    return amounts;
}

}  // namespace corvale
