/*
 * Maps the settings tree from JSON to structs through one static table per record, plus entry
 * points that run a whole text or an open reader through those tables. A table row ties a key to a
 * member and says whether the key must be present or what value stands in when it is absent.
 * Nested records are read through their own tables, so a fault deep in a section surfaces as the
 * failure of the whole read. Row order matters, because a record may also be written as a JSON
 * array whose elements are matched to rows by position.
 */
#include "corvale/src/settings/settings_json.hpp"

#include <fmt/format.h>

#include "corvale/src/settings/biome_defaults.hpp"
#include "corvale/src/settings/default_settings.hpp"

namespace corvale {

namespace json = platform::json;

// The unnamed Tag argument carries no data; its type alone picks the overload. The table is a
// function-local static, so it is built once on first use, with initialization guarded by the
// language against concurrent callers, and the returned reference stays valid afterwards. The
// tables below follow the same pattern.
const json::RecordSchema<WorldSettings>& json_schema(json::Tag<WorldSettings>) {
    using S = WorldSettings;
    // Fourteen rows are required and the two defaulted ones come last. A section that is present
    // is read by itself and not merged with its default: a resources section holding two empty
    // lists yields two empty lists, not the built-in entries. For an empty object the error names
    // `seed`, the first required row.
    static const auto schema = json::RecordSchema<S>("WorldSettings")
        .required("seed", &S::seed)
        .required("world_width", &S::world_width)
        .required("world_height", &S::world_height)
        .required("chunk_size", &S::chunk_size)
        .required("zoom", &S::zoom)
        .required("max_generation_dimension", &S::max_generation_dimension)
        .required("water_level_threshold", &S::water_level_threshold)
        .required("tectonic_plates", &S::tectonic_plates)
        .required("land_value", &S::land_value)
        .required("elevation", &S::elevation)
        .required("rainfall", &S::rainfall)
        .required("hydrology", &S::hydrology)
        .required("temperature", &S::temperature)
        .required("regions", &S::regions)
        .defaulted("biome", &S::biome, [] { return default_biome_settings(); })
        .defaulted("resources", &S::resources, [] { return load_default_resource_settings(); });
    return schema;
}

const json::RecordSchema<TectonicPlatesSettings>& json_schema(json::Tag<TectonicPlatesSettings>) {
    using S = TectonicPlatesSettings;
    // The four required rows come first, so the array [46, 30, 70, false] is complete and the five
    // warp values are filled in. Moving a required row below the warp rows would make that short
    // array fail.
    static const auto schema = json::RecordSchema<S>("TectonicPlatesSettings")
        .required("minimal_distance_between_plate_seeds", &S::minimal_distance_between_plate_seeds)
        .required("land_gen_poisson_samples_per_seed", &S::land_gen_poisson_samples_per_seed)
        .required("num_plates", &S::num_plates)
        .required("use_seed_count_for_plates", &S::use_seed_count_for_plates)
        .defaulted("boundary_warp_strength", &S::boundary_warp_strength, [] { return 0.04; })
        .defaulted("boundary_warp_scale", &S::boundary_warp_scale, [] { return 0.15; })
        .defaulted("boundary_warp_octaves", &S::boundary_warp_octaves, [] { return std::uint64_t{3}; })
        .defaulted("boundary_warp_lacunarity", &S::boundary_warp_lacunarity, [] { return 2.0; })
        .defaulted("boundary_warp_persistence", &S::boundary_warp_persistence, [] { return 0.5; });
    return schema;
}

const json::RecordSchema<LandValueSettings>& json_schema(json::Tag<LandValueSettings>) {
    using S = LandValueSettings;
    // The two span defaults sit before the required land_mask. In object form either may be left
    // out, but an array has to spell out both, since land_mask is matched at the eighth position.
    static const auto schema = json::RecordSchema<S>("LandValueSettings")
        .required("continental_plate_probability", &S::continental_plate_probability)
        .required("plate_strength", &S::plate_strength)
        .required("noise", &S::noise)
        .required("boundary_falloff", &S::boundary_falloff)
        .required("noise_strength", &S::noise_strength)
        .defaulted("inland_sea_max_span", &S::inland_sea_max_span, [] { return 0.04; })
        .defaulted("inland_lake_max_span", &S::inland_lake_max_span, [] { return 0.12; })
        .required("land_mask", &S::land_mask);
    return schema;
}

const json::RecordSchema<PerlinNoiseConfig>& json_schema(json::Tag<PerlinNoiseConfig>) {
    using S = PerlinNoiseConfig;
    // No row has a default, so a noise block must give all four values. In array form [1.9, 0.5,
    // 10, 200] means lacunarity 1.9, persistence 0.5, octaves 10 and scale 200; inserting a row
    // before octaves would silently move the 10 to another member.
    static const auto schema = json::RecordSchema<S>("PerlinNoiseConfig")
        .required("lacunarity", &S::lacunarity)
        .required("persistence", &S::persistence)
        .required("octaves", &S::octaves)
        .required("scale", &S::scale);
    return schema;
}

const json::RecordSchema<LandMask>& json_schema(json::Tag<LandMask>) {
    using S = LandMask;
    // All eight keys are required, even when `enabled` is false: switching the mask off does not
    // allow the other values to be omitted.
    static const auto schema = json::RecordSchema<S>("LandMask")
        .required("enabled", &S::enabled)
        .required("strength", &S::strength)
        .required("radius", &S::radius)
        .required("allow_poles", &S::allow_poles)
        .required("pole_stretch", &S::pole_stretch)
        .required("coast_width", &S::coast_width)
        .required("warp_strength", &S::warp_strength)
        .required("warp_scale", &S::warp_scale);
    return schema;
}

const json::RecordSchema<ElevationSettings>& json_schema(json::Tag<ElevationSettings>) {
    using S = ElevationSettings;
    // The seven required rows precede the eight defaulted ones, so documents that give only the
    // first seven still read. Changing a default here changes the result for documents that omit
    // the key, while documents that spell it out are unaffected.
    static const auto schema = json::RecordSchema<S>("ElevationSettings")
        .required("plate_vectors_max_speed", &S::plate_vectors_max_speed)
        .required("elapsed_time_factor", &S::elapsed_time_factor)
        .required("boundary_divergence_threshold", &S::boundary_divergence_threshold)
        .required("falloff_radius", &S::falloff_radius)
        .required("curve_p1", &S::curve_p1)
        .required("curve_p2", &S::curve_p2)
        .required("plains_smoothing_radius", &S::plains_smoothing_radius)
        .defaulted("beach_height", &S::beach_height, [] { return 0.0001f; })
        .defaulted("plain_height", &S::plain_height, [] { return 0.04f; })
        .defaulted("rolling_relief_strength", &S::rolling_relief_strength, [] { return 0.012f; })
        .defaulted("ridge_relief_strength", &S::ridge_relief_strength, [] { return 0.16f; })
        .defaulted("mountain_coast_start", &S::mountain_coast_start, [] { return 0.035f; })
        .defaulted("mountain_coast_full", &S::mountain_coast_full, [] { return 0.09f; })
        .defaulted("mountain_height", &S::mountain_height, [] { return 2.0f; })
        .defaulted("ocean_depth", &S::ocean_depth, [] { return 0.2f; });
    return schema;
}

const json::RecordSchema<RainfallSettings>& json_schema(json::Tag<RainfallSettings>) {
    using S = RainfallSettings;
    // Defaulted rows are mixed in with required ones. An array of three values fills the first
    // three rows, the next three take their defaults, and the read then fails at index 6, the
    // required evaporation_decay. The error therefore reports length 6, although only three
    // elements were written.
    static const auto schema = json::RecordSchema<S>("RainfallSettings")
        .required("wind_direction_degrees", &S::wind_direction_degrees)
        .required("ocean_moisture_gain", &S::ocean_moisture_gain)
        .required("orographic_rainout", &S::orographic_rainout)
        .defaulted("saturation_scale_height", &S::saturation_scale_height, [] { return 0.5f; })
        .defaulted("condensation_efficiency", &S::condensation_efficiency, [] { return 1.0f; })
        .defaulted("land_evapotranspiration", &S::land_evapotranspiration, [] { return 6.0f; })
        .required("evaporation_decay", &S::evaporation_decay)
        .defaulted("baseline_rain_fraction", &S::baseline_rain_fraction, [] { return 6.0f; })
        .defaulted("normalize_land_rainfall", &S::normalize_land_rainfall, [] { return true; })
        .defaulted("normalize_percentile_clip", &S::normalize_percentile_clip, [] { return 0.02f; })
        .defaulted("wind_spread_degrees", &S::wind_spread_degrees, [] { return 70.0f; })
        .defaulted("circulation_bands", &S::circulation_bands, [] { return std::uint32_t{4}; })
        .defaulted("circulation_band_sharpness", &S::circulation_band_sharpness, [] { return 3.0f; });
    return schema;
}

const json::RecordSchema<HydrologySettings>& json_schema(json::Tag<HydrologySettings>) {
    using S = HydrologySettings;
    // A missing droplet section becomes DropletErosionSettings{}, so its values come from the
    // struct's own initializers and not from the droplet table below. A droplet section that is
    // present goes through that table instead, where nearly every key is required. This
    // elapsed_time_factor is separate from the one in ElevationSettings, and both must be given.
    static const auto schema = json::RecordSchema<S>("HydrologySettings")
        .required("base_flow", &S::base_flow)
        .defaulted("river_land_fraction", &S::river_land_fraction, [] { return 0.015; })
        .defaulted("flat_river_threshold_multiplier", &S::flat_river_threshold_multiplier, [] { return 1.0f; })
        .defaulted("steep_river_threshold_multiplier", &S::steep_river_threshold_multiplier, [] { return 1.0f; })
        .defaulted("river_thinning_radius", &S::river_thinning_radius, [] { return std::uint32_t{2}; })
        .required("lake_epsilon", &S::lake_epsilon)
        .required("min_lake_size", &S::min_lake_size)
        .defaulted("lake_rim_width", &S::lake_rim_width, [] { return std::uint32_t{4}; })
        .defaulted("inland_lake_depth", &S::inland_lake_depth, [] { return 0.02f; })
        .required("hydraulic_erosion_strength", &S::hydraulic_erosion_strength)
        .required("hydraulic_erosion_area_exponent", &S::hydraulic_erosion_area_exponent)
        .required("hydraulic_erosion_slope_exponent", &S::hydraulic_erosion_slope_exponent)
        .required("thermal_talus_angle", &S::thermal_talus_angle)
        .required("thermal_erosion_strength", &S::thermal_erosion_strength)
        .required("erosion_iterations", &S::erosion_iterations)
        .required("elapsed_time_factor", &S::elapsed_time_factor)
        .defaulted("land_elevation_floor", &S::land_elevation_floor, [] { return 0.0001f; })
        .defaulted("droplet", &S::droplet, [] { return DropletErosionSettings{}; });
    return schema;
}

const json::RecordSchema<DropletErosionSettings>& json_schema(json::Tag<DropletErosionSettings>) {
    using S = DropletErosionSettings;
    // Only the memory budget may be left out of a droplet section; a section missing one of the
    // other fourteen keys is rejected, not completed. The 1024 here has to agree with the struct's
    // own initializer, or omitting the budget and omitting the whole section would give different
    // budgets.
    static const auto schema = json::RecordSchema<S>("DropletErosionSettings")
        .required("droplets_per_cell", &S::droplets_per_cell)
        .required("inertia", &S::inertia)
        .required("capacity", &S::capacity)
        .required("min_capacity", &S::min_capacity)
        .required("deposition_rate", &S::deposition_rate)
        .required("erosion_rate", &S::erosion_rate)
        .required("erosion_radius", &S::erosion_radius)
        .required("gravity", &S::gravity)
        .required("evaporation", &S::evaporation)
        .required("max_lifetime", &S::max_lifetime)
        .required("initial_speed", &S::initial_speed)
        .required("initial_water", &S::initial_water)
        .required("feedback_passes", &S::feedback_passes)
        .required("concurrent_streams", &S::concurrent_streams)
        .defaulted("surface_memory_budget_mb", &S::surface_memory_budget_mb, [] { return std::uint32_t{1024}; });
    return schema;
}

const json::RecordSchema<TemperatureSettings>& json_schema(json::Tag<TemperatureSettings>) {
    using S = TemperatureSettings;
    // elevation_strength is the sole required key, so an object with just that key is complete. In
    // array form it is third: [0.15, 0.9, 0.3] reads, while an empty array passes the two climate
    // defaults and fails at index 2.
    static const auto schema = json::RecordSchema<S>("TemperatureSettings")
        .defaulted("climate_minimum", &S::climate_minimum, [] { return 0.15f; })
        .defaulted("climate_maximum", &S::climate_maximum, [] { return 0.9f; })
        .required("elevation_strength", &S::elevation_strength)
        .defaulted("latitude_warp_strength", &S::latitude_warp_strength, [] { return 0.12f; })
        .defaulted("latitude_warp_scale", &S::latitude_warp_scale, [] { return 0.45; })
        .defaulted("latitude_warp_octaves", &S::latitude_warp_octaves, [] { return std::uint64_t{3}; });
    return schema;
}

const json::RecordSchema<RegionsSettings>& json_schema(json::Tag<RegionsSettings>) {
    using S = RegionsSettings;
    // Every key is required, so a weight that should have no effect still has to be written out as
    // a number.
    static const auto schema = json::RecordSchema<S>("RegionsSettings")
        .required("minimal_distance_between_region_seeds", &S::minimal_distance_between_region_seeds)
        .required("region_gen_poisson_samples_per_seed", &S::region_gen_poisson_samples_per_seed)
        .required("density_strength", &S::density_strength)
        .required("rugosity_weight", &S::rugosity_weight)
        .required("river_density_weight", &S::river_density_weight)
        .required("elevation_cost_weight", &S::elevation_cost_weight)
        .required("slope_cost_weight", &S::slope_cost_weight)
        .required("temperature_cost_weight", &S::temperature_cost_weight)
        .required("cold_threshold", &S::cold_threshold)
        .required("river_cost_weight", &S::river_cost_weight)
        .required("water_cost_multiplier", &S::water_cost_multiplier);
    return schema;
}

const json::RecordSchema<BiomeSettings>& json_schema(json::Tag<BiomeSettings>) {
    using S = BiomeSettings;
    // Every row has a default, so an empty object is a valid section. These row defaults must stay
    // equal to what default_biome_settings() returns, because that function supplies the value
    // when the whole section is absent and both routes are expected to give the same settings. An
    // explicit empty `defs` list is kept empty; only a missing key brings in default_biome_defs().
    static const auto schema = json::RecordSchema<S>("BiomeSettings")
        .defaulted("edge_biome", &S::edge_biome, [] { return std::string("deep_ocean"); })
        .defaulted("fallback_biome", &S::fallback_biome, [] { return std::string("grassland"); })
        .defaulted("aridity_base", &S::aridity_base, [] { return 0.15f; })
        .defaulted("aridity_temperature_weight", &S::aridity_temperature_weight, [] { return 0.3f; })
        .defaulted("river_humidity_bonus", &S::river_humidity_bonus, [] { return 0.35f; })
        .defaulted("lake_humidity_bonus", &S::lake_humidity_bonus, [] { return 0.5f; })
        .defaulted("soil_mosaic", &S::soil_mosaic, [] { return SoilMosaicSettings{}; })
        .defaulted("defs", &S::defs, [] { return default_biome_defs(); });
    return schema;
}

const json::RecordSchema<SoilMosaicSettings>& json_schema(json::Tag<SoilMosaicSettings>) {
    using S = SoilMosaicSettings;
    // These values serve a section that is present but partial: {"octaves": 5} keeps scale 20,
    // lacunarity 2, persistence 0.5 and amplitude 0.07. An absent section takes
    // SoilMosaicSettings{} instead, so the struct initializers have to carry the same numbers.
    static const auto schema = json::RecordSchema<S>("SoilMosaicSettings")
        .defaulted("scale", &S::scale, [] { return 20.0; })
        .defaulted("octaves", &S::octaves, [] { return std::uint64_t{3}; })
        .defaulted("lacunarity", &S::lacunarity, [] { return 2.0; })
        .defaulted("persistence", &S::persistence, [] { return 0.5; })
        .defaulted("amplitude", &S::amplitude, [] { return 0.07f; });
    return schema;
}

const json::RecordSchema<BiomeDef>& json_schema(json::Tag<BiomeDef>) {
    using S = BiomeDef;
    // A definition needs only an id and a color. Note that spawnable defaults to true while water
    // and sea default to false, so a biome that must not be spawnable has to say so.
    static const auto schema = json::RecordSchema<S>("BiomeDef")
        .required("id", &S::id)
        .required("color", &S::color)
        .defaulted("water", &S::water, [] { return false; })
        .defaulted("sea", &S::sea, [] { return false; })
        .defaulted("spawnable", &S::spawnable, [] { return true; })
        .defaulted("when", &S::when, [] { return BiomeRule{}; });
    return schema;
}

const json::RecordSchema<BiomeRule>& json_schema(json::Tag<BiomeRule>) {
    using S = BiomeRule;
    // No default function is given, so an absent key leaves the member empty. An explicit null
    // does the same, which keeps "not stated" distinct from a stated false or 0. Array form
    // follows this order, so [null, true] leaves land empty and sets lake.
    static const auto schema = json::RecordSchema<S>("BiomeRule")
        .defaulted("land", &S::land)
        .defaulted("lake", &S::lake)
        .defaulted("river", &S::river)
        .defaulted("elevation_min", &S::elevation_min)
        .defaulted("elevation_max", &S::elevation_max)
        .defaulted("temperature_min", &S::temperature_min)
        .defaulted("temperature_max", &S::temperature_max)
        .defaulted("humidity_min", &S::humidity_min)
        .defaulted("humidity_max", &S::humidity_max)
        .defaulted("coast_distance_max", &S::coast_distance_max);
    return schema;
}

const json::RecordSchema<ResourceSettings>& json_schema(json::Tag<ResourceSettings>) {
    using S = ResourceSettings;
    // The defaulted width comes first, which matters only for arrays: an empty array fails at
    // index 1, the required placement_profiles, and not at index 0.
    static const auto schema = json::RecordSchema<S>("ResourceSettings")
        .defaulted("tectonic_margin_width", &S::tectonic_margin_width, [] { return 55.0f; })
        .required("placement_profiles", &S::placement_profiles)
        .required("resources", &S::resources);
    return schema;
}

const json::RecordSchema<PlacementProfile>& json_schema(json::Tag<PlacementProfile>) {
    using S = PlacementProfile;
    // A profile with only an id gets ResourceRule{}, a rule in which no condition is set.
    static const auto schema = json::RecordSchema<S>("PlacementProfile")
        .required("id", &S::id)
        .defaulted("when", &S::when, [] { return ResourceRule{}; });
    return schema;
}

const json::RecordSchema<ResourceRule>& json_schema(json::Tag<ResourceRule>) {
    using S = ResourceRule;
    // Has the same optional conditions as BiomeRule, with the biomes and geology lists inserted
    // after river. From the fourth position on, array forms of the two rules therefore do not line
    // up.
    static const auto schema = json::RecordSchema<S>("ResourceRule")
        .defaulted("land", &S::land)
        .defaulted("lake", &S::lake)
        .defaulted("river", &S::river)
        .defaulted("biomes", &S::biomes)
        .defaulted("geology", &S::geology)
        .defaulted("elevation_min", &S::elevation_min)
        .defaulted("elevation_max", &S::elevation_max)
        .defaulted("temperature_min", &S::temperature_min)
        .defaulted("temperature_max", &S::temperature_max)
        .defaulted("humidity_min", &S::humidity_min)
        .defaulted("humidity_max", &S::humidity_max)
        .defaulted("coast_distance_max", &S::coast_distance_max);
    return schema;
}

const json::RecordSchema<ResourceDef>& json_schema(json::Tag<ResourceDef>) {
    using S = ResourceDef;
    // The five required rows come first, so ["c", "C", [7, 8, 9], ["anywhere"], 0.25] is a
    // complete resource with richness 1. The placement strings are stored as written, repeats
    // included; this table does not match them against profile ids.
    static const auto schema = json::RecordSchema<S>("ResourceDef")
        .required("id", &S::id)
        .required("name", &S::name)
        .required("color", &S::color)
        .required("placement", &S::placement)
        .required("frequency", &S::frequency)
        .defaulted("richness", &S::richness, [] { return 1.0f; })
        .defaulted("noise", &S::noise, [] { return ResourceNoise{}; });
    return schema;
}

const json::RecordSchema<ResourceNoise>& json_schema(json::Tag<ResourceNoise>) {
    using S = ResourceNoise;
    // Used when a noise block is present but partial, or written as an empty array. A missing
    // block takes ResourceNoise{} from the row in ResourceDef, so the numbers here and in the
    // struct must match.
    static const auto schema = json::RecordSchema<S>("ResourceNoise")
        .defaulted("scale", &S::scale, [] { return 45.0; })
        .defaulted("octaves", &S::octaves, [] { return std::uint64_t{3}; })
        .defaulted("lacunarity", &S::lacunarity, [] { return 2.0; })
        .defaulted("persistence", &S::persistence, [] { return 0.5; });
    return schema;
}

const json::EnumSchema<GeologyClass>& json_schema(json::Tag<GeologyClass>) {
    // The names must match exactly; "continental" is rejected. The unknown-variant error lists the
    // accepted names in this order, so reordering or adding entries changes the message text.
    static const json::EnumSchema<GeologyClass> schema("GeologyClass", {
        {"continental_interior", GeologyClass::ContinentalInterior},
        {"oceanic_crust", GeologyClass::OceanicCrust},
        {"convergent_margin", GeologyClass::ConvergentMargin},
        {"divergent_rift", GeologyClass::DivergentRift},
        {"transform_fault", GeologyClass::TransformFault},
    });
    return schema;
}

// Reads the text through the WorldSettings table and insists that nothing but whitespace follows
// the record. Faults come back in the Result with a line and column.
platform::Result<WorldSettings> world_settings_from_json(std::string_view text) {
    return json::from_json<WorldSettings>(text);
}

// `document` is only a label for the message and is not opened here. The context becomes the
// outermost message, while the original fault with its position remains available as the root. The
// label is formatted before the outcome is known, so that small cost is also paid on success.
platform::Result<WorldSettings> parse_world_settings(std::string_view text, std::string_view document) {
    return platform::with_context(world_settings_from_json(text), fmt::format("failed to parse {}", document));
}

// Consumes one record and leaves the reader just behind it, so the record can be part of a longer
// input. A caller that expects nothing more has to call finish() on the reader itself.
platform::Result<ResourceSettings> deserialize_resource_settings(json::Reader& reader) {
    return json::read<ResourceSettings>(reader);
}

// Unlike the reader variant above, this one also rejects text after the record, so {...} {} fails
// with trailing characters.
platform::Result<ResourceSettings> resource_settings_from_json(std::string_view text) {
    return json::from_json<ResourceSettings>(text);
}

}  // namespace corvale
