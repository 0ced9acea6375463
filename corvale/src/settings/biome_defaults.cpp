/*
 * Builds the default biome section in code. default_biome_defs() lists the biomes in the order in
 * which their rules take effect, with def() turning one row into a BiomeDef, and
 * default_biome_settings() puts the humidity, aridity and soil values around that list. The order
 * carries meaning: a later rule can be loose because earlier rows have already taken the narrower
 * cases.
 */
#include "corvale/src/settings/biome_defaults.hpp"

// Rules name only the conditions they set; the rest stay empty on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace corvale {
namespace {

BiomeDef def(const char* id, std::uint8_t r, std::uint8_t g, std::uint8_t b, bool water, bool sea, bool spawnable,
             BiomeRule when) {
    BiomeDef d;
    d.id = id;
    d.color = {r, g, b};
    d.water = water;
    d.sea = sea;
    d.spawnable = spawnable;
    d.when = when;
    return d;
}

}  // namespace

// Peak must precede mountain, since elevation 0.7 meets both rules. A dry-land cell, low and far
// from the coast, at temperature 0.5 and humidity 0.5 passes over steppe (at most 0.3) and
// temperate_forest (at least 0.55) and becomes woodland. At temperature 0.3 and humidity 0.35 it
// falls between cold_desert and taiga and ends at grassland. Savanna has no conditions, so it
// takes whatever is left and must stay last.
std::vector<BiomeDef> default_biome_defs() {
    // Water first: with this order a cell that is not land never reaches a
    // land biome, and a lake cell takes `lake` before any elevation rule.
    return {
        def("deep_ocean", 16, 40, 110, true, true, false, {.land = false, .elevation_max = -0.08f}),
        def("ocean", 30, 70, 170, true, true, false, {.land = false, .elevation_max = -0.02f}),
        def("shore", 70, 130, 210, true, true, false, {.land = false}),
        def("lake", 60, 150, 220, true, false, false, {.lake = true}),
        def("peak", 245, 245, 250, false, false, false, {.elevation_min = 0.6f}),
        def("mountain", 130, 125, 120, false, false, false, {.elevation_min = 0.25f}),
        def("beach", 225, 210, 150, false, false, true, {.elevation_max = 0.08f, .coast_distance_max = 2.0f}),
        def("marsh", 90, 130, 90, false, false, true, {.river = true, .elevation_max = 0.08f, .humidity_min = 0.8f}),
        def("tundra", 150, 165, 165, false, false, true, {.temperature_max = 0.2f}),
        def("cold_desert", 170, 170, 150, false, false, true, {.temperature_max = 0.42f, .humidity_max = 0.3f}),
        def("taiga", 60, 110, 90, false, false, true, {.temperature_max = 0.42f, .humidity_min = 0.38f}),
        def("steppe", 190, 180, 110, false, false, true, {.temperature_max = 0.72f, .humidity_max = 0.3f}),
        def("temperate_forest", 50, 130, 60, false, false, true, {.temperature_max = 0.72f, .humidity_min = 0.55f}),
        def("woodland", 95, 150, 70, false, false, true, {.temperature_max = 0.72f, .humidity_min = 0.42f}),
        def("grassland", 140, 180, 90, false, false, true, {.temperature_max = 0.72f}),
        def("desert", 225, 195, 120, false, false, true, {.humidity_max = 0.3f}),
        def("tropical_forest", 20, 110, 40, false, false, true, {.humidity_min = 0.55f}),
        def("savanna", 200, 190, 100, false, false, true, {}),
    };
}

BiomeSettings default_biome_settings() {
    BiomeSettings s;
    // Both ids name entries of default_biome_defs(); renaming one there means changing it here
    // too.
    s.edge_biome = "deep_ocean";
    s.fallback_biome = "grassland";
    s.aridity_base = 0.15f;
    s.aridity_temperature_weight = 0.3f;
    s.river_humidity_bonus = 0.35f;
    s.lake_humidity_bonus = 0.5f;
    s.soil_mosaic = SoilMosaicSettings{.scale = 20.0, .octaves = 3, .lacunarity = 2.0, .persistence = 0.5, .amplitude = 0.07f};
    s.defs = default_biome_defs();
    return s;
}

}  // namespace corvale
