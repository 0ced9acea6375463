/*
 * Builds one complete WorldSettings value from literals, for comparison with values that come from
 * elsewhere. expected_world_settings sets the plain fields group by group and then takes its biome
 * and resource parts from expected_biome_settings and expected_resource_settings, which append
 * their records one at a time. Equality of vectors depends on order, so the order of the biome,
 * profile and resource calls is part of the expected value. Biome and profile ids are repeated as
 * strings between the lists, so renaming one means changing each place that names it.
 */
#pragma once
// The built-in values written out field by field, for the tests that check
// the built-in documents and the code defaults against them.

#include "corvale/src/settings/world_settings.hpp"

namespace corvale::fixtures {

// Sets only the flags and the two lists; the numeric bounds stay empty, and callers that need one
// assign it to the returned rule before passing it on. The three flags share a type, so swapping
// two of them still compiles.
inline ResourceRule resource_rule(std::optional<bool> land, std::optional<bool> lake, std::optional<bool> river,
                                  std::vector<std::string> biomes, std::vector<GeologyClass> geology) {
    ResourceRule r;
    r.land = land;
    r.lake = lake;
    r.river = river;
    r.biomes = std::move(biomes);
    r.geology = std::move(geology);
    return r;
}

inline ResourceSettings expected_resource_settings() {
    using G = GeologyClass;
    // std::nullopt turns into an empty optional<bool>, which is a different value from false: the
    // rule then says nothing about that flag.
    const std::nullopt_t any = std::nullopt;
    ResourceSettings s;
    s.tectonic_margin_width = 55.0f;
    // Takes the rule by value and moves it into the list, so a caller may pass a temporary or its
    // own local. Profiles are stored in call order.
    auto profile = [&](const char* id, ResourceRule when) { s.placement_profiles.push_back({id, std::move(when)}); };
    // Biome names in these rules are ids from expected_biome_defs, listed alphabetically within
    // each rule; another order would make the rule unequal.
    profile("open_water", resource_rule(any, any, any, {"deep_ocean", "ocean", "shore"}, {}));
    profile("lakes", resource_rule(any, true, any, {}, {}));
    profile("rivers", resource_rule(any, any, true, {}, {}));
    profile("forests", resource_rule(any, any, any, {"taiga", "temperate_forest", "tropical_forest", "woodland"}, {}));
    {
        auto r = resource_rule(any, any, any, {"savanna"}, {});
        r.humidity_min = 0.5f;
        profile("savanna_groves", r);
    }
    {
        auto r = resource_rule(true, any, any, {}, {});
        r.elevation_max = 0.25f;
        r.temperature_min = 0.2f;
        r.humidity_min = 0.38f;
        profile("fertile_lowlands", r);
    }
    profile("wetlands", resource_rule(any, any, any, {"marsh"}, {}));
    {
        // Its band starts at 0.18 while fertile_lowlands reaches up to 0.25, so land at 0.2 can
        // satisfy both profiles: they are not exclusive.
        auto r = resource_rule(true, any, any, {}, {});
        r.elevation_min = 0.18f;
        profile("uplands", r);
    }
    profile("orogenic_belts", resource_rule(true, any, any, {}, {G::ConvergentMargin}));
    // Contains the one class of orogenic_belts, so convergent land fits both profiles, while rifts
    // and transform faults fit only this one of the two.
    profile("hydrothermal_belts",
            resource_rule(true, any, any, {}, {G::ConvergentMargin, G::DivergentRift, G::TransformFault}));
    {
        // Together with sedimentary_lowlands this covers interior land with an overlap: elevation
        // 0.12 is above the 0.08 minimum here and below the 0.16 maximum there.
        auto r = resource_rule(true, any, any, {}, {G::ContinentalInterior});
        r.elevation_min = 0.08f;
        profile("continental_rock", r);
    }
    {
        auto r = resource_rule(true, any, any, {}, {G::ContinentalInterior});
        r.elevation_max = 0.16f;
        profile("sedimentary_lowlands", r);
    }
    profile("mountains", resource_rule(any, any, any, {"mountain", "peak"}, {}));
    profile("drylands", resource_rule(any, any, any, {"cold_desert", "desert", "steppe"}, {}));
    {
        auto r = resource_rule(true, any, any, {}, {});
        r.coast_distance_max = 2.0f;
        profile("coastal_land", r);
    }

    // Arguments are positional: after the color and the profile ids come frequency and richness,
    // then the noise scale, octaves, lacunarity and persistence. Fish thus gets frequency 0.9,
    // richness 1.0 and noise {70, 3, 2.0, 0.5}. The placement strings must equal ids given to
    // profile above, since nothing here checks them.
    auto resource = [&](const char* id, const char* name, std::array<std::uint8_t, 3> color,
                        std::vector<std::string> placement, float frequency, float richness, double scale,
                        std::uint64_t octaves, double lacunarity, double persistence) {
        s.resources.push_back(ResourceDef{id, name, color, std::move(placement), frequency, richness,
                                          ResourceNoise{scale, octaves, lacunarity, persistence}});
    };
    resource("fish", "Fish", {50, 190, 235}, {"open_water", "lakes", "rivers"}, 0.9f, 1.0f, 70.0, 3, 2.0, 0.5);
    resource("wood", "Wood", {45, 145, 55}, {"forests", "savanna_groves"}, 1.0f, 1.0f, 55.0, 3, 2.0, 0.5);
    resource("wild_food", "Wild food", {150, 205, 70}, {"forests", "fertile_lowlands", "wetlands"}, 0.72f, 0.8f, 48.0, 4,
             2.0, 0.5);
    resource("fertile_soil", "Fertile soil", {185, 145, 65}, {"fertile_lowlands", "rivers", "wetlands"}, 0.82f, 1.0f,
             85.0, 3, 2.0, 0.55);
    resource("stone", "Stone", {165, 165, 170}, {"uplands", "mountains"}, 0.85f, 1.2f, 65.0, 3, 2.0, 0.5);
    resource("iron", "Iron ore", {150, 82, 62}, {"orogenic_belts", "continental_rock"}, 0.24f, 1.0f, 38.0, 4, 2.1, 0.52);
    resource("copper", "Copper ore", {210, 120, 58}, {"hydrothermal_belts"}, 0.18f, 0.9f, 32.0, 4, 2.1, 0.52);
    resource("coal", "Coal", {55, 55, 62}, {"sedimentary_lowlands"}, 0.2f, 1.1f, 52.0, 3, 2.0, 0.55);
    resource("clay", "Clay", {194, 112, 82}, {"rivers", "wetlands", "coastal_land"}, 0.58f, 0.8f, 35.0, 3, 2.0, 0.5);
    resource("salt", "Salt", {235, 225, 195}, {"drylands", "coastal_land"}, 0.16f, 1.0f, 44.0, 4, 2.0, 0.5);
    resource("gold", "Gold", {245, 194, 45}, {"orogenic_belts", "rivers"}, 0.08f, 0.7f, 24.0, 4, 2.15, 0.5);
    return s;
}

// Leaves the rule `when` untouched for the caller to fill. The last three arguments are all bool,
// in the order water, sea, spawnable: the lake passes true, false, false, being water but not sea.
inline BiomeDef biome_def(const char* id, std::array<std::uint8_t, 3> color, bool water, bool sea, bool spawnable) {
    BiomeDef d;
    d.id = id;
    d.color = color;
    d.water = water;
    d.sea = sea;
    d.spawnable = spawnable;
    return d;
}

inline std::vector<BiomeDef> expected_biome_defs() {
    std::vector<BiomeDef> v;
    // Appends the biome and hands back a reference to the rule inside the vector, so the caller's
    // assignments change the stored element. The explicit return type matters, as plain deduction
    // would return a copy. A later push_back may move the elements, so each reference must be
    // finished with before the next add.
    auto add = [&](BiomeDef d) -> BiomeRule& {
        v.push_back(std::move(d));
        return v.back().when;
    };
    {
        // The three sea rules nest: with land false, elevation -0.1 satisfies deep_ocean, ocean
        // and shore, and -0.05 only the last two. The narrower rule stands first in the list.
        auto& r = add(biome_def("deep_ocean", {16, 40, 110}, true, true, false));
        r.land = false;
        r.elevation_max = -0.08f;
    }
    {
        auto& r = add(biome_def("ocean", {30, 70, 170}, true, true, false));
        r.land = false;
        r.elevation_max = -0.02f;
    }
    add(biome_def("shore", {70, 130, 210}, true, true, false)).land = false;
    add(biome_def("lake", {60, 150, 220}, true, false, false)).lake = true;
    add(biome_def("peak", {245, 245, 250}, false, false, false)).elevation_min = 0.6f;
    add(biome_def("mountain", {130, 125, 120}, false, false, false)).elevation_min = 0.25f;
    {
        auto& r = add(biome_def("beach", {225, 210, 150}, false, false, true));
        r.elevation_max = 0.08f;
        r.coast_distance_max = 2.0f;
    }
    {
        auto& r = add(biome_def("marsh", {90, 130, 90}, false, false, true));
        r.river = true;
        r.elevation_max = 0.08f;
        r.humidity_min = 0.8f;
    }
    add(biome_def("tundra", {150, 165, 165}, false, false, true)).temperature_max = 0.2f;
    {
        // The temperature rules give only upper limits, 0.42 here and 0.72 further down, so the
        // colder ranges lie inside the warmer ones. Temperature 0.3 with humidity 0.35 misses
        // cold_desert (at most 0.3) and taiga (at least 0.38) but fits grassland.
        auto& r = add(biome_def("cold_desert", {170, 170, 150}, false, false, true));
        r.temperature_max = 0.42f;
        r.humidity_max = 0.3f;
    }
    {
        auto& r = add(biome_def("taiga", {60, 110, 90}, false, false, true));
        r.temperature_max = 0.42f;
        r.humidity_min = 0.38f;
    }
    {
        auto& r = add(biome_def("steppe", {190, 180, 110}, false, false, true));
        r.temperature_max = 0.72f;
        r.humidity_max = 0.3f;
    }
    {
        // Humidity 0.6 meets this minimum and the woodland's 0.42; 0.5 meets only the woodland's.
        auto& r = add(biome_def("temperate_forest", {50, 130, 60}, false, false, true));
        r.temperature_max = 0.72f;
        r.humidity_min = 0.55f;
    }
    {
        auto& r = add(biome_def("woodland", {95, 150, 70}, false, false, true));
        r.temperature_max = 0.72f;
        r.humidity_min = 0.42f;
    }
    add(biome_def("grassland", {140, 180, 90}, false, false, true)).temperature_max = 0.72f;
    add(biome_def("desert", {225, 195, 120}, false, false, true)).humidity_max = 0.3f;
    add(biome_def("tropical_forest", {20, 110, 40}, false, false, true)).humidity_min = 0.55f;
    add(biome_def("savanna", {200, 190, 100}, false, false, true));
    return v;
}

inline BiomeSettings expected_biome_settings() {
    BiomeSettings b;
    b.edge_biome = "deep_ocean";
    b.fallback_biome = "grassland";
    b.aridity_base = 0.15f;
    b.aridity_temperature_weight = 0.3f;
    b.river_humidity_bonus = 0.35f;
    b.lake_humidity_bonus = 0.5f;
    b.soil_mosaic.scale = 20.0;
    b.soil_mosaic.octaves = 3;
    b.soil_mosaic.lacunarity = 2.0;
    b.soil_mosaic.persistence = 0.5;
    b.soil_mosaic.amplitude = 0.07f;
    b.defs = expected_biome_defs();
    return b;
}

// The Built-in column, every field set here rather than taken from the
// records' member defaults.
inline WorldSettings expected_world_settings() {
    WorldSettings s;
    s.seed = 0;
    s.world_width = 16000;
    s.world_height = 16000;
    s.chunk_size = 32;
    s.zoom = 1.0;
    s.max_generation_dimension = 1200;
    s.water_level_threshold = 0.5f;

    // Each group is bound by reference; without the & the assignments would go to a local copy and
    // s would keep its defaults.
    auto& t = s.tectonic_plates;
    t.minimal_distance_between_plate_seeds = 46;
    t.land_gen_poisson_samples_per_seed = 30;
    t.num_plates = 70;
    t.use_seed_count_for_plates = false;
    t.boundary_warp_strength = 0.04;
    t.boundary_warp_scale = 0.15;
    t.boundary_warp_octaves = 3;
    t.boundary_warp_lacunarity = 2.0;
    t.boundary_warp_persistence = 0.5;

    auto& l = s.land_value;
    l.continental_plate_probability = 0.9;
    l.plate_strength = 1.2;
    l.noise.lacunarity = 1.9;
    l.noise.persistence = 0.5;
    l.noise.octaves = 10;
    l.noise.scale = 200.0;
    l.boundary_falloff = 0.02;
    l.noise_strength = 3.0;
    // The sea span must not exceed the lake span, or check_world_setting_ranges rejects the value;
    // 0.04 and 0.12 keep that order.
    l.inland_sea_max_span = 0.04;
    l.inland_lake_max_span = 0.12;
    l.land_mask.enabled = true;
    l.land_mask.strength = 1.0;
    l.land_mask.radius = 0.85;
    l.land_mask.allow_poles = false;
    l.land_mask.pole_stretch = 1.0;
    l.land_mask.coast_width = 0.09;
    l.land_mask.warp_strength = 0.4;
    l.land_mask.warp_scale = 400.0;

    auto& e = s.elevation;
    e.plate_vectors_max_speed = 1.0f;
    e.elapsed_time_factor = 2.2f;
    e.boundary_divergence_threshold = 0.1f;
    e.falloff_radius = 0.085f;
    e.curve_p1 = {0.35f, 0.12f};
    e.curve_p2 = {0.5171483755111694f, 1.0f};
    e.plains_smoothing_radius = 0.06f;
    e.beach_height = 0.0001f;
    e.plain_height = 0.04f;
    e.rolling_relief_strength = 0.012f;
    e.ridge_relief_strength = 0.16f;
    e.mountain_coast_start = 0.035f;
    e.mountain_coast_full = 0.09f;
    e.mountain_height = 2.0f;
    e.ocean_depth = 0.2f;

    auto& r = s.rainfall;
    r.wind_direction_degrees = 90.0f;
    r.ocean_moisture_gain = 0.15f;
    r.orographic_rainout = 4.0f;
    r.saturation_scale_height = 0.5f;
    r.condensation_efficiency = 1.0f;
    r.land_evapotranspiration = 6.0f;
    r.evaporation_decay = 0.5f;
    r.baseline_rain_fraction = 6.0f;
    r.normalize_land_rainfall = true;
    r.normalize_percentile_clip = 0.02f;
    r.wind_spread_degrees = 70.0f;
    r.circulation_bands = 4;
    r.circulation_band_sharpness = 3.0f;

    auto& h = s.hydrology;
    h.base_flow = 0.05f;
    h.river_land_fraction = 0.015;
    h.flat_river_threshold_multiplier = 1.0f;
    h.steep_river_threshold_multiplier = 1.0f;
    h.river_thinning_radius = 8;
    h.lake_epsilon = 0.001f;
    h.min_lake_size = 6;
    h.lake_rim_width = 4;
    h.inland_lake_depth = 0.02f;
    h.hydraulic_erosion_strength = 0.075f;
    h.hydraulic_erosion_area_exponent = 0.5f;
    h.hydraulic_erosion_slope_exponent = 1.0f;
    h.thermal_talus_angle = 0.5f;
    h.thermal_erosion_strength = 0.3f;
    h.erosion_iterations = 3;
    // A separate field from the elevation group's elapsed_time_factor, which is 2.2.
    h.elapsed_time_factor = 2.0f;
    h.land_elevation_floor = 0.0001f;
    auto& d = h.droplet;
    d.droplets_per_cell = 1.0f;
    d.inertia = 0.4f;
    d.capacity = 1.0f;
    d.min_capacity = 0.0005f;
    d.deposition_rate = 0.8f;
    d.erosion_rate = 0.3f;
    d.erosion_radius = 3;
    d.gravity = 2.0f;
    d.evaporation = 0.04f;
    d.max_lifetime = 96;
    d.initial_speed = 1.0f;
    d.initial_water = 1.0f;
    d.feedback_passes = 4;
    d.concurrent_streams = 8;
    d.surface_memory_budget_mb = 1024;

    auto& tp = s.temperature;
    tp.climate_minimum = 0.15f;
    tp.climate_maximum = 0.9f;
    tp.elevation_strength = 0.3f;
    tp.latitude_warp_strength = 0.12f;
    tp.latitude_warp_scale = 0.45;
    tp.latitude_warp_octaves = 3;

    auto& g = s.regions;
    g.minimal_distance_between_region_seeds = 40;
    g.region_gen_poisson_samples_per_seed = 30;
    g.density_strength = 1.5f;
    g.rugosity_weight = 0.7f;
    g.river_density_weight = 0.5f;
    g.elevation_cost_weight = 2.0f;
    g.slope_cost_weight = 3.0f;
    g.temperature_cost_weight = 0.5f;
    g.cold_threshold = 0.2f;
    g.river_cost_weight = 1.5f;
    g.water_cost_multiplier = 25.0f;

    s.biome = expected_biome_settings();
    s.resources = expected_resource_settings();
    return s;
}

}  // namespace corvale::fixtures
