/*
 * Turns a pointer position into a grid cell and a classified cell into the lines and bar colour of
 * a read-out. hover_cell does the hit test; its result goes to biome_readout or resource_readout,
 * which map the generation cell to a world position and format the sample. Both map through
 * world_index, so they agree on which world cell lies under a generation cell. The functions keep
 * no state between calls apart from constant empty fallbacks, and readout_box only computes where
 * the finished text goes.
 */
#include "corvale/src/viewer/preview/hover_text.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "platform/numeric.hpp"

namespace corvale::viewer {

namespace {

// (c + 0.5) * world / grid, rounded down, as a signed 64-bit count.
std::int64_t world_index(std::int64_t c, std::uint32_t world, std::uint32_t grid) {
    // The half picks the middle of the generation cell, which matters when the grids differ: cell
    // 255 of 256 over a world of 512 gives 255.5 * 2 = 511, not 510.
    const double v = std::floor((static_cast<double>(c) + 0.5) * static_cast<double>(world) / static_cast<double>(grid));
    return platform::saturating_cast<std::int64_t>(v);
}

// X * chunk + chunk / 2 - (world * chunk) / 2 in signed 64-bit. Sizes that
// overflow it wrap rather than invoke undefined behaviour.
std::int64_t centred_tile(std::int64_t index, std::uint32_t world, std::uint32_t chunk) {
    const auto u = [](std::int64_t v) { return static_cast<std::uint64_t>(v); };
    const std::int64_t c = chunk;
    // Two 32-bit sizes can multiply to nearly 2^64, past the signed range, so the product is
    // formed unsigned. It is cast back before halving, so a product of 2^63 or more is halved as a
    // negative number.
    const std::int64_t half_world = static_cast<std::int64_t>(u(static_cast<std::int64_t>(world)) * u(c)) / 2;
    return static_cast<std::int64_t>(u(index) * u(c) + u(c / 2) - u(half_world));
}

const std::string& biome_id(const BiomeTable& table, std::uint16_t biome) {
    // Static because the function returns a reference; a local string would be gone before the
    // caller formats it.
    static const std::string none;
    return biome < table.defs.size() ? table.defs[biome].id : none;
}

}  // namespace

std::optional<HoverCell> hover_cell(float px, float py, const ScreenRect& image, float scale, std::uint32_t width,
                                    std::uint32_t height) {
    // A NaN coordinate fails every comparison in contains, so it stops here and never reaches the
    // division.
    if (!image.contains(px, py)) return std::nullopt;
    const float fx = std::floor((px - image.min_x) / scale);
    const float fy = std::floor((py - image.min_y) / scale);
    const HoverCell cell{platform::saturating_cast<std::int64_t>(fx), platform::saturating_cast<std::int64_t>(fy)};
    // contains accepts the right and bottom edges, so a pointer exactly there yields a cell equal
    // to width or height. With 64 cells at 2 points, an offset of 128 gives cell 64 and is
    // rejected.
    if (cell.x < 0 || cell.y < 0 || cell.x >= static_cast<std::int64_t>(width) ||
        cell.y >= static_cast<std::int64_t>(height))
        return std::nullopt;
    return cell;
}

HoverCell biome_tile_position(HoverCell cell, std::uint32_t grid_width, std::uint32_t grid_height,
                              const WorldExtent& world) {
    return {centred_tile(world_index(cell.x, world.world_width, grid_width), world.world_width, world.chunk_size),
            centred_tile(world_index(cell.y, world.world_height, grid_height), world.world_height, world.chunk_size)};
}

std::array<std::uint32_t, 2> world_cell_position(HoverCell cell, std::uint32_t grid_width, std::uint32_t grid_height,
                                                 const WorldExtent& world) {
    const auto clamp_u32 = [](std::int64_t v) {
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::uint32_t>::max()));
    };
    // Cell 99 of 100 over a world of 1000 gives floor(99.5 * 10) = 995.
    return {clamp_u32(world_index(cell.x, world.world_width, grid_width)),
            clamp_u32(world_index(cell.y, world.world_height, grid_height))};
}

const char* geology_class_label(std::uint8_t geology) {
    switch (geology) {
        case 0: return "continental interior";
        case 1: return "oceanic crust";
        case 2: return "convergent margin";
        case 3: return "divergent rift";
        case 4: return "transform fault";
        default: return "unknown";
    }
}

void resource_legend_lines(std::vector<std::string>& lines, const std::vector<ResourceAmount>& amounts,
                           const ResourceRegistry& registry) {
    for (const ResourceAmount& a : amounts) {
        // An id past the registry gives an empty name, so the line keeps its amount. The
        // conditional yields a temporary string, kept alive by the const reference until the end
        // of the iteration.
        const std::string& name =
            a.resource < registry.resources.size() ? registry.resources[a.resource].def.name : std::string{};
        // 16 is a minimum width: a longer name is printed whole and pushes its amount to the
        // right.
        lines.push_back(fmt::format("  {:<16} {:>5.2f}", name, a.amount));
    }
}

std::string HoverReadout::text() const {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

HoverReadout biome_readout(const CellSample& sample, const BiomeTable& table, HoverCell cell,
                           std::uint32_t grid_width, std::uint32_t grid_height, const WorldExtent& world) {
    HoverReadout r;
    const HoverCell tile = biome_tile_position(cell, grid_width, grid_height, world);
    r.lines.push_back(fmt::format("{}  ({}, {})", biome_id(table, sample.biome), tile.x, tile.y));
    // Labels are padded to 12 characters and values to at least 7, so the numbers line up in a
    // fixed-width font.
    r.lines.push_back(fmt::format("elevation   {:>7.4f}", sample.elevation));
    r.lines.push_back(fmt::format("temperature {:>7.3f}", sample.temperature));
    r.lines.push_back(fmt::format("rainfall    {:>7.3f}", sample.moisture));
    r.lines.push_back(fmt::format("humidity    {:>7.3f}", sample.humidity));
    r.lines.push_back(fmt::format("coast dist  {:>7.1f}", sample.coast_distance));
    if (sample.lake_depth > 0.0f) r.lines.push_back(fmt::format("lake depth  {:>7.4f}", sample.lake_depth));
    if (sample.river) r.lines.emplace_back("river");
    // A biome index outside the table leaves the bar colour unset, matching the blank id in the
    // header.
    if (sample.biome < table.defs.size()) r.bar_color = table.defs[sample.biome].color;
    return r;
}

HoverReadout resource_readout(const CellSample& sample, const ResourcesOutput& resources, HoverCell cell,
                              std::uint32_t grid_width, std::uint32_t grid_height, const WorldExtent& world) {
    HoverReadout r;
    const auto pos = world_cell_position(cell, grid_width, grid_height, world);
    r.lines.push_back(fmt::format("cell ({}, {})", pos[0], pos[1]));
    // Stands in when there is no registry or no biome table, so the biome line is still written,
    // with an empty id.
    static const BiomeTable empty_table;
    const BiomeTable& table =
        resources.registry && resources.registry->biome_table ? *resources.registry->biome_table : empty_table;
    r.lines.push_back(fmt::format("biome: {}", biome_id(table, sample.biome)));
    // The lookups below take generation cells, not the world position printed above. The narrowing
    // relies on a cell inside the grid, as hover_cell returns.
    const auto cx = static_cast<std::uint32_t>(cell.x);
    const auto cy = static_cast<std::uint32_t>(cell.y);
    r.lines.push_back(fmt::format("geology: {}", geology_class_label(geology_class_at(resources, cx, cy))));
    std::vector<ResourceAmount> amounts;
    // Without a registry the list stays empty, which is what allows the else branch below to
    // dereference the registry unchecked.
    if (resources.registry) amounts = resource_amounts_at(resources, cx, cy, sample);
    // The swapped arguments sort in descending order; equal amounts keep the order in which they
    // were returned.
    std::stable_sort(amounts.begin(), amounts.end(), [](const ResourceAmount& a, const ResourceAmount& b) {
        return platform::total_less(b.amount, a.amount);
    });
    if (amounts.empty()) {
        r.lines.emplace_back("no resources");
    } else {
        r.lines.emplace_back("resources:");
        resource_legend_lines(r.lines, amounts, *resources.registry);
        const std::uint16_t first = amounts.front().resource;
        if (first < resources.registry->resources.size()) r.bar_color = resources.registry->resources[first].def.color;
    }
    return r;
}

std::uint8_t scale_color_channel(std::uint8_t c, float factor) {
    // 255 * 0.85 + 0.5 = 217.25 gives 217. The clamp matters for factors above 1, where the
    // product can pass 255.
    const float v = std::floor(static_cast<float>(c) * factor + 0.5f);
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

ReadoutBox readout_box(const ScreenRect& area, float w, float h) {
    constexpr float kPad = 6.0f;
    constexpr float kTextLeft = 14.0f;  // padding, the 3-point bar and a gap
    ReadoutBox r;
    r.box.min_x = area.min_x + kPad;
    // The 14 is the 8 points the box is taller than the text plus the 6-point gap below it. With
    // area.max_y 650 and h 52 the box runs from 584 to 644; change this and the 8 together.
    r.box.min_y = area.max_y - h - 14.0f;
    r.box.max_x = r.box.min_x + kTextLeft + w + kPad;
    r.box.max_y = r.box.min_y + h + 8.0f;
    r.bar_x = r.box.min_x + kPad;
    r.text_x = r.box.min_x + kTextLeft;
    r.text_y = r.box.min_y + 4.0f;
    return r;
}

}  // namespace corvale::viewer
