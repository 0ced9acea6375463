/*
 * Carries the generator's parameters as nested value types, with WorldSettings at the root holding
 * its sections by value. Equality is defaulted at each level, so comparing two roots walks the
 * whole tree, and a member added to a record joins the comparison by itself, provided its type has
 * an operator== too. Floating-point members compare exactly, so a NaN makes a record unequal even
 * to itself. On the stage side, the world size and the dimension cap go to generation_grid_size
 * first; make_stage_context then copies the seed, zoom and water threshold and derives a mean side
 * length from the size.
 */
#pragma once
// The world generator's settings tree: one plain record for the world's
// identity and one section per stage. Default member values are the values a
// field takes when its key is absent from a document; required fields start
// at the built-in document's value. The records carry no validation: each
// stage checks the values it uses.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvale/src/settings/resource_settings.hpp"

namespace corvale {

struct TectonicPlatesSettings {
    std::uint32_t minimal_distance_between_plate_seeds = 46;
    std::uint32_t land_gen_poisson_samples_per_seed = 30;
    std::uint64_t num_plates = 70;
    bool use_seed_count_for_plates = false;
    // The five boundary_warp values are flat members with their own defaults, not a
    // PerlinNoiseConfig, so changing a default in that struct leaves these as they are.
    double boundary_warp_strength = 0.04;
    double boundary_warp_scale = 0.15;
    std::uint64_t boundary_warp_octaves = 3;
    double boundary_warp_lacunarity = 2.0;
    double boundary_warp_persistence = 0.5;
    friend bool operator==(const TectonicPlatesSettings&, const TectonicPlatesSettings&) = default;
};

// The noise records share member names but not defaults: lacunarity is 1.9 here and 2.0 in
// SoilMosaicSettings, and scale is 200 here and 20 there. Swapping one type for another would
// change the values used when keys are absent.
struct PerlinNoiseConfig {
    double lacunarity = 1.9;
    double persistence = 0.5;
    std::uint64_t octaves = 10;
    double scale = 200.0;
    friend bool operator==(const PerlinNoiseConfig&, const PerlinNoiseConfig&) = default;
};

struct LandMask {
    // Turning this off does not reset the other members, and equality still compares them: two
    // disabled masks with different radius values are unequal.
    bool enabled = true;
    double strength = 1.0;
    double radius = 0.85;
    bool allow_poles = false;
    double pole_stretch = 1.0;
    double coast_width = 0.09;
    double warp_strength = 0.4;
    double warp_scale = 400.0;
    friend bool operator==(const LandMask&, const LandMask&) = default;
};

struct LandValueSettings {
    double continental_plate_probability = 0.9;
    double plate_strength = 1.2;
    PerlinNoiseConfig noise;
    double boundary_falloff = 0.02;
    double noise_strength = 3.0;
    double inland_sea_max_span = 0.04;
    double inland_lake_max_span = 0.12;
    LandMask land_mask;
    friend bool operator==(const LandValueSettings&, const LandValueSettings&) = default;
};

struct ElevationSettings {
    float plate_vectors_max_speed = 1.0f;
    float elapsed_time_factor = 2.2f;
    float boundary_divergence_threshold = 0.1f;
    float falloff_radius = 0.085f;
    std::array<float, 2> curve_p1{0.35f, 0.12f};
    // Written with enough digits to select one particular float. Rounding the literal to 0.517
    // would give a different value, and the exact equality below would then tell the two apart.
    std::array<float, 2> curve_p2{0.5171483755111694f, 1.0f};
    float plains_smoothing_radius = 0.06f;
    float beach_height = 0.0001f;
    float plain_height = 0.04f;
    float rolling_relief_strength = 0.012f;
    float ridge_relief_strength = 0.16f;
    // Start and full are independent members. With the start raised to 0.1 and full left at 0.09
    // the pair is inverted, and the record holds it as it stands.
    float mountain_coast_start = 0.035f;
    float mountain_coast_full = 0.09f;
    float mountain_height = 2.0f;
    float ocean_depth = 0.2f;
    friend bool operator==(const ElevationSettings&, const ElevationSettings&) = default;
};

struct RainfallSettings {
    // In degrees, as is wind_spread_degrees, while std::sin and std::cos take radians: 90 has to
    // become about 1.5708 before it reaches them.
    float wind_direction_degrees = 90.0f;
    float ocean_moisture_gain = 0.15f;
    float orographic_rainout = 4.0f;
    float saturation_scale_height = 0.5f;
    float condensation_efficiency = 1.0f;
    float land_evapotranspiration = 6.0f;
    float evaporation_decay = 0.5f;
    float baseline_rain_fraction = 6.0f;
    bool normalize_land_rainfall = true;
    // Keeps its value, and still counts in equality, when normalize_land_rainfall is false.
    float normalize_percentile_clip = 0.02f;
    float wind_spread_degrees = 70.0f;
    std::uint32_t circulation_bands = 4;
    float circulation_band_sharpness = 3.0f;
    friend bool operator==(const RainfallSettings&, const RainfallSettings&) = default;
};

struct DropletErosionSettings {
    float droplets_per_cell = 1.0f;
    float inertia = 0.4f;
    float capacity = 1.0f;
    float min_capacity = 0.0005f;
    float deposition_rate = 0.8f;
    float erosion_rate = 0.3f;
    std::uint32_t erosion_radius = 3;
    float gravity = 2.0f;
    float evaporation = 0.04f;
    std::uint32_t max_lifetime = 96;
    float initial_speed = 1.0f;
    float initial_water = 1.0f;
    std::uint32_t feedback_passes = 4;
    std::uint32_t concurrent_streams = 8;
    std::uint32_t surface_memory_budget_mb = 1024;
    friend bool operator==(const DropletErosionSettings&, const DropletErosionSettings&) = default;
};

struct HydrologySettings {
    float base_flow = 0.05f;
    double river_land_fraction = 0.015;
    float flat_river_threshold_multiplier = 1.0f;
    float steep_river_threshold_multiplier = 1.0f;
    // 2 when the key is absent; the built-in document says 8.
    std::uint32_t river_thinning_radius = 2;
    float lake_epsilon = 0.001f;
    std::uint32_t min_lake_size = 6;
    std::uint32_t lake_rim_width = 4;
    float inland_lake_depth = 0.02f;
    float hydraulic_erosion_strength = 0.075f;
    float hydraulic_erosion_area_exponent = 0.5f;
    float hydraulic_erosion_slope_exponent = 1.0f;
    float thermal_talus_angle = 0.5f;
    float thermal_erosion_strength = 0.3f;
    std::uint32_t erosion_iterations = 3;
    // Separate from the member of the same name in ElevationSettings, which defaults to 2.2; a
    // change to one does not reach the other.
    float elapsed_time_factor = 2.0f;
    float land_elevation_floor = 0.0001f;
    // Nested by value, so the droplet parameters travel with hydrology and a difference in any of
    // them makes two HydrologySettings unequal.
    DropletErosionSettings droplet;
    friend bool operator==(const HydrologySettings&, const HydrologySettings&) = default;
};

struct TemperatureSettings {
    // Nothing ties this to climate_maximum: a minimum of 0.95 beside the default maximum of 0.9 is
    // stored as an inverted range.
    float climate_minimum = 0.15f;
    float climate_maximum = 0.9f;
    float elevation_strength = 0.3f;
    float latitude_warp_strength = 0.12f;
    double latitude_warp_scale = 0.45;
    std::uint64_t latitude_warp_octaves = 3;
    friend bool operator==(const TemperatureSettings&, const TemperatureSettings&) = default;
};

struct RegionsSettings {
    // Has the same form as the plate seed distance but is its own value, 40 against 46 there.
    std::uint32_t minimal_distance_between_region_seeds = 40;
    std::uint32_t region_gen_poisson_samples_per_seed = 30;
    float density_strength = 1.5f;
    float rugosity_weight = 0.7f;
    float river_density_weight = 0.5f;
    float elevation_cost_weight = 2.0f;
    float slope_cost_weight = 3.0f;
    float temperature_cost_weight = 0.5f;
    float cold_threshold = 0.2f;
    float river_cost_weight = 1.5f;
    float water_cost_multiplier = 25.0f;
    friend bool operator==(const RegionsSettings&, const RegionsSettings&) = default;
};

struct SoilMosaicSettings {
    double scale = 20.0;
    std::uint64_t octaves = 3;
    double lacunarity = 2.0;
    double persistence = 0.5;
    float amplitude = 0.07f;
    friend bool operator==(const SoilMosaicSettings&, const SoilMosaicSettings&) = default;
};

// Every condition is optional: an empty optional sets no condition.
struct BiomeRule {
    // Three states: empty, true and false. Testing the optional itself asks whether the condition
    // is set, not what it requires, so a rule with land = false still passes `if (rule.land)`;
    // read the value through `*` after that test.
    std::optional<bool> land{};
    std::optional<bool> lake{};
    std::optional<bool> river{};
    // A bound of 0.0f is a set condition and differs from an empty one, so zero can't stand for
    // "no limit" in this or the other float bounds.
    std::optional<float> elevation_min{};
    std::optional<float> elevation_max{};
    std::optional<float> temperature_min{};
    std::optional<float> temperature_max{};
    std::optional<float> humidity_min{};
    std::optional<float> humidity_max{};
    std::optional<float> coast_distance_max{};
    friend bool operator==(const BiomeRule&, const BiomeRule&) = default;
};

struct BiomeDef {
    std::string id;
    // The braces zero all three channels, so a definition without a colour starts at {0, 0, 0} and
    // not at indeterminate bytes.
    std::array<std::uint8_t, 3> color{};
    bool water = false;
    bool sea = false;
    bool spawnable = true;
    BiomeRule when;
    friend bool operator==(const BiomeDef&, const BiomeDef&) = default;
};

struct BiomeSettings {
    // A plain string with no link to an entry in defs. A default-constructed record names two
    // biomes while defs is still empty, so code that looks them up has to cope with finding
    // nothing.
    std::string edge_biome = "deep_ocean";
    std::string fallback_biome = "grassland";
    float aridity_base = 0.15f;
    float aridity_temperature_weight = 0.3f;
    float river_humidity_bonus = 0.35f;
    float lake_humidity_bonus = 0.5f;
    SoilMosaicSettings soil_mosaic;
    // Empty here; a document without `defs` gets default_biome_defs().
    std::vector<BiomeDef> defs;
    friend bool operator==(const BiomeSettings&, const BiomeSettings&) = default;
};

struct WorldSettings {
    std::uint64_t seed = 0;
    // Width and height are 32-bit, and their product may not fit in that: 100000 by 100000 is
    // 10^10. Widen before multiplying, as make_stage_context does.
    std::uint32_t world_width = 16000;
    std::uint32_t world_height = 16000;
    std::uint32_t chunk_size = 32;
    // Multiplies the 16000 units in world_scale. At the defaults cell_density is 16000 / 16000 =
    // 1; a zoom of 2 halves it to 0.5.
    double zoom = 1.0;
    // Caps the longer side of the grid. The default 16000 by 16000 world gets scale 1200 / 16000 =
    // 0.075 and a 1200 by 1200 grid.
    std::uint32_t max_generation_dimension = 1200;
    float water_level_threshold = 0.5f;
    TectonicPlatesSettings tectonic_plates;
    LandValueSettings land_value;
    ElevationSettings elevation;
    RainfallSettings rainfall;
    HydrologySettings hydrology;
    TemperatureSettings temperature;
    RegionsSettings regions;
    // A document without `biome` gets default_biome_settings().
    BiomeSettings biome;
    // A document without `resources` gets load_default_resource_settings().
    ResourceSettings resources;
    friend bool operator==(const WorldSettings&, const WorldSettings&) = default;
};

}  // namespace corvale
