// The biome and resource layers, and the per-cell classification they share
// with the hover read-outs.

#include "corvale/src/viewer/render/cell_layers.hpp"

#include <utility>

#include "corvale/src/viewer/render/layer_renderers.hpp"
#include "corvale/src/viewer/render/render_support.hpp"
#include "corvale/src/world/resource_query.hpp"
#include "platform/numeric.hpp"

namespace corvale::viewer {

using detail::at_or;

namespace {

// The cast keeps the 16 bits, so 65535 becomes -1, the same value as an index past the list. Ids
// have to stay at or below 32767 to remain non-negative.
std::int16_t region_of(std::span<const std::uint16_t> ids, std::size_t i) {
    return i < ids.size() ? static_cast<std::int16_t>(ids[i]) : std::int16_t{-1};
}

// The sample of cell i at (x, y), every list read with its default.
CellSample sample_cell(const CellLayers& l, const BiomeTable& table, std::size_t i, std::uint32_t x,
                       std::uint32_t y) {
    // The lists are read by i while the humidity also takes x and y, so callers must pass
    // coordinates that belong to i.
    CellSample s;
    s.elevation = at_or(l.elevation, i);
    s.moisture = at_or(l.moisture, i);
    s.temperature = at_or(l.temperature, i);
    s.coast_distance = at_or(l.coast_distance, i);
    s.lake_depth = at_or(l.lake_depth, i);
    s.region = region_of(l.region_ids, i);
    // A cell past the land value list reads 0 and is water unless the water level is 0 or below. A
    // NaN land value compares false and is water too.
    s.land = at_or(l.land_values, i) >= l.water_level;
    s.river = at_or(l.river_mask, i) != 0;
    // Order matters from here on: humidity needs the river flag and lake depth read above, and the
    // biome rules need the humidity.
    s.humidity = cell_humidity(table, s.moisture, s.temperature, s.river, s.lake_depth, x, y);
    s.biome = corvale::classify_biome(table, BiomeCellValues{
                                                 .land = s.land,
                                                 .lake = s.lake_depth > 0.0f,
                                                 .river = s.river,
                                                 .elevation = s.elevation,
                                                 .temperature = s.temperature,
                                                 .humidity = s.humidity,
                                                 .coast_distance = s.coast_distance,
                                             });
    return s;
}

// Tests the four lists a cell cannot be classified without. Coast distance, lake depth, rivers and
// regions may be shorter, as their defaults still give a usable sample.
bool has_core_lists(const CellLayers& l, std::size_t i) {
    return i < l.land_values.size() && i < l.elevation.size() && i < l.temperature.size() &&
           i < l.moisture.size();
}

}  // namespace

CellLayers biome_cell_layers(const HydrologyOutput& hydrology, const TemperatureField& temperature,
                             const MoistureField& moisture, const ElevationField& elevation,
                             std::span<const float> land_values, float water_level, const RegionsOutput* regions) {
    // The result only views the lists and copies none of them, so the stage outputs must outlive
    // it and must not be resized while it is in use. `elevation` supplies just the coast distance;
    // the heights come from the hydrology output.
    CellLayers l;
    l.width = hydrology.width;
    l.height = hydrology.height;
    l.land_values = land_values;
    l.elevation = hydrology.elevation;
    l.water_level = water_level;
    l.temperature = temperature.temperature;
    l.moisture = moisture.moisture;
    l.coast_distance = elevation.coast_distance;
    l.lake_depth = hydrology.lake_depth;
    l.river_mask = hydrology.river_mask;
    // Without regions the span stays empty, and sample_cell then gives region -1.
    if (regions) l.region_ids = regions->region_ids;
    return l;
}

std::optional<CellSample> classify_biome(std::size_t i, const CellLayers& layers, const BiomeTable& table) {
    if (!has_core_lists(layers, i)) return std::nullopt;
    // A width of 0 counts as 1 so that the remainder and the division stay defined. With width 4,
    // cell 6 is at x = 2, y = 1. The index is checked against the lists, not against the height.
    const std::size_t w = layers.width == 0 ? 1 : layers.width;
    return sample_cell(layers, table, i, static_cast<std::uint32_t>(i % w), static_cast<std::uint32_t>(i / w));
}

CellSample sample_cell_or_zero(const CellLayers& layers, const BiomeTable& table, std::uint32_t x, std::uint32_t y) {
    // y is widened before the product so that the index of a large grid does not wrap at 32 bits.
    // x has to be below the width, or the index runs into a later row.
    return sample_cell(layers, table, std::size_t{y} * layers.width + x, x, y);
}

// Colours each cell by its biome, with rivers on top. `show_rivers` changes only the drawing: a
// hidden river still raises its flag in the sample and so still takes part in humidity and biome.
ImageResult render_biome(const CellLayers& layers, bool show_rivers, const BiomeTable& table, RgbaImage recycled) {
    auto image = new_rgba_image(layers.width, layers.height, std::move(recycled));
    if (!image) return image;
    RgbaImage& out = *image;
    // A call writes only the pixels of its own row and reads shared lists, so the rows do not
    // depend on each other.
    detail::for_each_row(out.height, [&](std::uint32_t y) {
        const std::size_t row = std::size_t{y} * out.width;
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const std::size_t i = row + x;
            const CellSample s = sample_cell(layers, table, i, x, y);
            // The river test comes first so that it wins over the biome colour, and it needs land,
            // so river cells in water keep their biome colour. A biome index outside the table
            // leaves the pixel as the new image had it.
            if (s.land && show_rivers && s.river) {
                store_pixel(out, i, kRiverColor);
            } else if (s.biome < table.defs.size()) {
                store_pixel(out, i, opaque(table.defs[s.biome].color));
            }
        }
    });
    return image;
}

// Draws each cell in the colour of its largest visible resource, or in a darkened biome colour
// where no visible resource has a positive amount.
ImageResult render_resources(const CellLayers& layers, const ResourcesOutput& resources,
                             const std::vector<bool>& resource_visibility, RgbaImage recycled) {
    auto image = new_rgba_image(layers.width, layers.height, std::move(recycled));
    if (!image) return image;
    RgbaImage& out = *image;
    const ResourceRegistry* registry = resources.registry.get();
    const BiomeTable* table = registry ? registry->biome_table.get() : nullptr;
    // A missing registry or biome table yields the image with nothing drawn on it, not an error.
    if (!table) return image;
    std::vector<std::uint16_t> visible;
    for (std::size_t r = 0; registry && r < registry->resources.size(); ++r) {
        // The visible indices are gathered once, before the pixel loop. A resource past the end of
        // the visibility list counts as hidden.
        if (r < resource_visibility.size() && resource_visibility[r]) visible.push_back(static_cast<std::uint16_t>(r));
    }
    detail::for_each_row(out.height, [&](std::uint32_t y) {
        const std::size_t row = std::size_t{y} * out.width;
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const std::size_t i = row + x;
            // Unlike in render_biome, a cell missing from one of the core lists is left undrawn
            // rather than classified from zeros.
            if (!has_core_lists(layers, i)) continue;
            const CellSample s = sample_cell(layers, *table, i, x, y);
            // The resource grid may be smaller than the layer grid. Cells outside it get amount 0
            // for every resource and so fall through to the dark biome colour.
            const bool inside = x < resources.target_width && y < resources.target_height;
            const std::uint8_t geology = inside ? geology_class_at(resources, x, y) : kNoGeologyClass;
            bool found = false;
            float best = 0.0f;
            std::uint16_t best_index = 0;
            for (std::uint16_t r : visible) {
                const float a =
                    inside ? resource_amount_for_sample(*registry, r, x, y, s, geology, resources.world_scale) : 0.0f;
                // On a tie the later resource wins: amounts 0.4, 0.7, 0.7 select the third.
                if (!found || !platform::total_less(a, best)) {
                    found = true;
                    best = a;
                    best_index = r;
                }
            }
            // A NaN best fails this test as well and falls back to the biome colour.
            if (found && best > 0.0f) {
                // Brightness runs from 0.35 just above amount 0 to full at 1 and beyond, so faint
                // deposits remain visible. Amount 0.5 gives 0.675, which turns a channel of 200
                // into 135.
                const float f = 0.35f + 0.65f * std::min(best, 1.0f);
                const auto& c = registry->resources[best_index].def.color;
                store_pixel(out, i,
                            Rgba{channel_byte(f * static_cast<float>(c[0])), channel_byte(f * static_cast<float>(c[1])),
                                 channel_byte(f * static_cast<float>(c[2])), 255});
            } else if (s.biome < table->defs.size()) {
                const auto& c = table->defs[s.biome].color;
                // A quarter of the biome colour, by integer division: 200 becomes 50.
                store_pixel(out, i, Rgba{static_cast<std::uint8_t>(c[0] / 4), static_cast<std::uint8_t>(c[1] / 4),
                                         static_cast<std::uint8_t>(c[2] / 4), 255});
            }
        }
    });
    return image;
}

}  // namespace corvale::viewer
