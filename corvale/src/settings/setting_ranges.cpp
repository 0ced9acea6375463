/*
 * Compares numbers of a settings record with their allowed ranges and reports the first one that
 * falls outside, or the first crossed pair of bounds, as a readable message. Each public check
 * creates one RangeCheck and passes it by reference through the group functions, which call field
 * and ordered with a key path, a value and a constant from setting_range. The checker holds the
 * first fault and ignores later calls, so the order of the calls decides which fault is reported.
 * Both bounds of a pair are checked before ordered compares them, and status is read last.
 */
#include "corvale/src/settings/setting_ranges.hpp"

#include <cmath>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "platform/json_writer.hpp"
#include "platform/numeric.hpp"
#include "platform/overflow_text.hpp"

namespace corvale {

namespace {

namespace r = setting_range;

// Shortest digits, positional in the documents' plain range, whole numbers
// without a fraction part ("8", "0.0005", "3.4028235e+38").
std::string number_text(std::string written) {
    // Removes only a literal ".0" ending: "8.0" becomes "8", while "0.05" and "3.4028235e+38" pass
    // through.
    if (written.ends_with(".0")) written.resize(written.size() - 2);
    return written;
}

// A value as the messages show it. JSON has no infinity: an infinite value
// was a number written beyond what its field's type holds.
std::string value_text(float v) {
    return std::isinf(v) ? std::string(platform::kBeyondF32Text) : number_text(platform::json::format_f32(v));
}
std::string value_text(double v) {
    return std::isinf(v) ? std::string(platform::kBeyondF64Text) : number_text(platform::json::format_f64(v));
}
std::string value_text(std::uint64_t v) { return fmt::format("{}", v); }

// A bound in the field's own kind.
std::string bound_text(double bound, float) {
    // Narrowed to float first, so the largest f32 reads 3.4028235e+38 and not
    // 3.4028234663852886e+38, the digits it has as a double. The unnamed second parameter only
    // selects the overload, so the bound is written in the same kind as the value.
    return number_text(platform::json::format_f32(static_cast<float>(bound)));
}
std::string bound_text(double bound, double) { return number_text(platform::json::format_f64(bound)); }
std::string bound_text(double bound, std::uint64_t) {
    // kU64Max is held as 2^64, one more than a u64 can hold, so an ordinary cast would be
    // undefined; a saturating cast stops at 18446744073709551615.
    return fmt::format("{}", platform::saturating_cast<std::uint64_t>(bound));
}

bool within(float v, SettingRange range) {
    return static_cast<double>(v) >= range.min && static_cast<double>(v) <= range.max;
}
// NaN makes both comparisons false and so counts as outside.
bool within(double v, SettingRange range) { return v >= range.min && v <= range.max; }
bool within(std::uint64_t v, SettingRange range) {
    // The value is widened to double, as the bounds are. A u64 near the top rounds up to 2^64,
    // which equals the stored kU64Max, so the largest count still passes.
    return static_cast<double>(v) >= range.min && static_cast<double>(v) <= range.max;
}

// Walks the fields in order and keeps the first fault.
class RangeCheck {
public:
    // Keeps a view, not a copy, of the document name, so the caller's text must outlive the
    // checker.
    explicit RangeCheck(std::string_view document) : document_(document) {}

    template <class T>
    void field(const std::string& path, T value, SettingRange range) {
        // Once a fault is held nothing more is compared, so the first message is never
        // overwritten.
        if (fault_) return;
        using V = std::conditional_t<std::integral<T>, std::uint64_t, T>;
        // Integers of each width go through u64, since a u32 passed as it is would be ambiguous
        // between the float, double and u64 overloads. The converted v also picks the matching
        // value_text and bound_text.
        const V v = static_cast<V>(value);
        if (within(v, range)) return;
        // With zoom at 9 in a document called world.json this gives "world.json: `zoom` is 9,
        // outside its range 0.05 to 8".
        fault_ = fmt::format("{}: `{}` is {}, outside its range {} to {}", document_, path, value_text(v),
                             bound_text(range.min, v), bound_text(range.max, v));
    }

    template <class T>
    void optional_field(const std::string& path, const std::optional<T>& value, SettingRange range) {
        // An absent value has no range to break and is not compared; a present one follows the
        // same path as a plain field.
        if (value) field(path, *value, range);
    }

    // Two bounds of one band, each already within its range.
    template <class T>
    void ordered(const std::string& lower_path, T lower, const std::string& upper_path, T upper) {
        // Equal bounds pass, as only upper < lower is a fault. That comparison is also false for
        // NaN, so both values have to go through field first, which catches NaN.
        if (fault_ || !(upper < lower)) return;
        fault_ = fmt::format("{}: `{}` ({}) is above `{}` ({})", document_, lower_path, value_text(lower), upper_path,
                             value_text(upper));
    }

    template <class T>
    void optional_ordered(const std::string& lower_path, const std::optional<T>& lower, const std::string& upper_path,
                          const std::optional<T>& upper) {
        // A band with one open end cannot be crossed, so both bounds must be present.
        if (lower && upper) ordered(lower_path, *lower, upper_path, *upper);
    }

    platform::Status status() const {
        // An empty fault_ means that every comparison so far passed, and the default Status is
        // returned.
        if (fault_) return platform::fail(*fault_);
        return {};
    }

private:
    std::string_view document_;
    // Empty until the first fault, then holds the finished message for the rest of the checker's
    // life.
    std::optional<std::string> fault_;
};

void tectonic_plates(RangeCheck& c, const TectonicPlatesSettings& t) {
    c.field("tectonic_plates.minimal_distance_between_plate_seeds", t.minimal_distance_between_plate_seeds,
            r::kPlateSeedDistance);
    c.field("tectonic_plates.land_gen_poisson_samples_per_seed", t.land_gen_poisson_samples_per_seed,
            r::kPlateSamplesPerSeed);
    // Checked whatever use_seed_count_for_plates says, so the plate count must be in range even
    // where that flag is set.
    c.field("tectonic_plates.num_plates", t.num_plates, r::kNumPlates);
    c.field("tectonic_plates.boundary_warp_strength", t.boundary_warp_strength, r::kPlateWarpStrength);
    c.field("tectonic_plates.boundary_warp_scale", t.boundary_warp_scale, r::kPlateWarpScale);
    c.field("tectonic_plates.boundary_warp_octaves", t.boundary_warp_octaves, r::kPlateWarpOctaves);
    c.field("tectonic_plates.boundary_warp_lacunarity", t.boundary_warp_lacunarity, r::kPlateWarpLacunarity);
    c.field("tectonic_plates.boundary_warp_persistence", t.boundary_warp_persistence, r::kPlateWarpPersistence);
}

void land_value(RangeCheck& c, const LandValueSettings& l) {
    c.field("land_value.continental_plate_probability", l.continental_plate_probability, r::kContinentalProbability);
    c.field("land_value.plate_strength", l.plate_strength, r::kPlateStrength);
    c.field("land_value.noise.lacunarity", l.noise.lacunarity, r::kNoiseLacunarity);
    c.field("land_value.noise.persistence", l.noise.persistence, r::kNoisePersistence);
    c.field("land_value.noise.octaves", l.noise.octaves, r::kNoiseOctaves);
    c.field("land_value.noise.scale", l.noise.scale, r::kNoiseScale);
    c.field("land_value.boundary_falloff", l.boundary_falloff, r::kBoundaryFalloff);
    c.field("land_value.noise_strength", l.noise_strength, r::kNoiseStrength);
    c.field("land_value.inland_sea_max_span", l.inland_sea_max_span, r::kInlandSpan);
    c.field("land_value.inland_lake_max_span", l.inland_lake_max_span, r::kInlandSpan);
    // Runs after both spans have been checked on their own. The shared range 0 to 0.5 would accept
    // a sea span of 0.3 with a lake span of 0.1; this call rejects it.
    c.ordered("land_value.inland_sea_max_span", l.inland_sea_max_span, "land_value.inland_lake_max_span",
              l.inland_lake_max_span);
    const LandMask& m = l.land_mask;
    // m.enabled is not consulted, so the numbers of a disabled mask must still lie in range.
    c.field("land_value.land_mask.strength", m.strength, r::kMaskStrength);
    c.field("land_value.land_mask.radius", m.radius, r::kMaskRadius);
    c.field("land_value.land_mask.pole_stretch", m.pole_stretch, r::kMaskPoleStretch);
    c.field("land_value.land_mask.coast_width", m.coast_width, r::kMaskCoastWidth);
    c.field("land_value.land_mask.warp_strength", m.warp_strength, r::kMaskWarpStrength);
    c.field("land_value.land_mask.warp_scale", m.warp_scale, r::kMaskWarpScale);
}

void elevation(RangeCheck& c, const ElevationSettings& e) {
    c.field("elevation.plate_vectors_max_speed", e.plate_vectors_max_speed, r::kPlateSpeed);
    c.field("elevation.elapsed_time_factor", e.elapsed_time_factor, r::kElevationTimeFactor);
    c.field("elevation.boundary_divergence_threshold", e.boundary_divergence_threshold, r::kDivergenceThreshold);
    c.field("elevation.falloff_radius", e.falloff_radius, r::kFalloffRadius);
    for (std::size_t i = 0; i < 2; ++i) {
        // The index becomes part of the key path, so a bad second coordinate is reported as
        // elevation.curve_p1[1]. All of curve_p1 is checked before curve_p2.
        c.field(fmt::format("elevation.curve_p1[{}]", i), e.curve_p1[i], r::kCurvePoint);
    }
    for (std::size_t i = 0; i < 2; ++i) {
        c.field(fmt::format("elevation.curve_p2[{}]", i), e.curve_p2[i], r::kCurvePoint);
    }
    c.field("elevation.plains_smoothing_radius", e.plains_smoothing_radius, r::kPlainsSmoothingRadius);
    c.field("elevation.beach_height", e.beach_height, r::kBeachHeight);
    c.field("elevation.plain_height", e.plain_height, r::kPlainHeight);
    c.field("elevation.rolling_relief_strength", e.rolling_relief_strength, r::kRollingRelief);
    c.field("elevation.ridge_relief_strength", e.ridge_relief_strength, r::kRidgeRelief);
    c.field("elevation.mountain_coast_start", e.mountain_coast_start, r::kMountainCoast);
    c.field("elevation.mountain_coast_full", e.mountain_coast_full, r::kMountainCoast);
    c.ordered("elevation.mountain_coast_start", e.mountain_coast_start, "elevation.mountain_coast_full",
              e.mountain_coast_full);
    c.field("elevation.mountain_height", e.mountain_height, r::kMountainHeight);
    c.field("elevation.ocean_depth", e.ocean_depth, r::kOceanDepth);
}

void rainfall(RangeCheck& c, const RainfallSettings& f) {
    c.field("rainfall.wind_direction_degrees", f.wind_direction_degrees, r::kWindDirection);
    c.field("rainfall.ocean_moisture_gain", f.ocean_moisture_gain, r::kOceanMoistureGain);
    c.field("rainfall.orographic_rainout", f.orographic_rainout, r::kOrographicRainout);
    c.field("rainfall.saturation_scale_height", f.saturation_scale_height, r::kSaturationScaleHeight);
    c.field("rainfall.condensation_efficiency", f.condensation_efficiency, r::kCondensationEfficiency);
    c.field("rainfall.land_evapotranspiration", f.land_evapotranspiration, r::kLandEvapotranspiration);
    c.field("rainfall.evaporation_decay", f.evaporation_decay, r::kEvaporationDecay);
    // Despite its name this is not held to 1: the range goes up to 50, and the expected built-in
    // value is 6.
    c.field("rainfall.baseline_rain_fraction", f.baseline_rain_fraction, r::kConvectiveRain);
    c.field("rainfall.wind_spread_degrees", f.wind_spread_degrees, r::kWindSpread);
    c.field("rainfall.circulation_bands", f.circulation_bands, r::kCirculationBands);
    c.field("rainfall.circulation_band_sharpness", f.circulation_band_sharpness, r::kCirculationSharpness);
}

void droplet(RangeCheck& c, const DropletErosionSettings& d) {
    c.field("hydrology.droplet.droplets_per_cell", d.droplets_per_cell, r::kDropletsPerCell);
    c.field("hydrology.droplet.inertia", d.inertia, r::kDropletInertia);
    c.field("hydrology.droplet.capacity", d.capacity, r::kDropletCapacity);
    c.field("hydrology.droplet.min_capacity", d.min_capacity, r::kDropletMinCapacity);
    c.field("hydrology.droplet.deposition_rate", d.deposition_rate, r::kDropletDepositionRate);
    c.field("hydrology.droplet.erosion_rate", d.erosion_rate, r::kDropletErosionRate);
    c.field("hydrology.droplet.erosion_radius", d.erosion_radius, r::kDropletErosionRadius);
    c.field("hydrology.droplet.gravity", d.gravity, r::kDropletGravity);
    c.field("hydrology.droplet.evaporation", d.evaporation, r::kDropletEvaporation);
    c.field("hydrology.droplet.max_lifetime", d.max_lifetime, r::kDropletLifetime);
    c.field("hydrology.droplet.initial_speed", d.initial_speed, r::kDropletInitialSpeed);
    c.field("hydrology.droplet.initial_water", d.initial_water, r::kDropletInitialWater);
    c.field("hydrology.droplet.feedback_passes", d.feedback_passes, r::kFeedbackPasses);
    c.field("hydrology.droplet.concurrent_streams", d.concurrent_streams, r::kConcurrentStreams);
    c.field("hydrology.droplet.surface_memory_budget_mb", d.surface_memory_budget_mb, r::kSurfaceBudget);
}

void hydrology(RangeCheck& c, const HydrologySettings& h) {
    c.field("hydrology.base_flow", h.base_flow, r::kBaseFlow);
    c.field("hydrology.river_land_fraction", h.river_land_fraction, r::kRiverLandFraction);
    c.field("hydrology.flat_river_threshold_multiplier", h.flat_river_threshold_multiplier,
            r::kRiverThresholdMultiplier);
    c.field("hydrology.steep_river_threshold_multiplier", h.steep_river_threshold_multiplier,
            r::kRiverThresholdMultiplier);
    c.field("hydrology.lake_epsilon", h.lake_epsilon, r::kLakeEpsilon);
    c.field("hydrology.min_lake_size", h.min_lake_size, r::kMinLakeSize);
    c.field("hydrology.lake_rim_width", h.lake_rim_width, r::kLakeRimWidth);
    c.field("hydrology.inland_lake_depth", h.inland_lake_depth, r::kInlandLakeDepth);
    c.field("hydrology.hydraulic_erosion_strength", h.hydraulic_erosion_strength, r::kHydraulicStrength);
    c.field("hydrology.hydraulic_erosion_area_exponent", h.hydraulic_erosion_area_exponent, r::kErosionExponent);
    c.field("hydrology.hydraulic_erosion_slope_exponent", h.hydraulic_erosion_slope_exponent, r::kErosionExponent);
    c.field("hydrology.thermal_talus_angle", h.thermal_talus_angle, r::kTalusAngle);
    c.field("hydrology.thermal_erosion_strength", h.thermal_erosion_strength, r::kThermalStrength);
    c.field("hydrology.erosion_iterations", h.erosion_iterations, r::kErosionIterations);
    c.field("hydrology.elapsed_time_factor", h.elapsed_time_factor, r::kErosionTimeFactor);
    c.field("hydrology.land_elevation_floor", h.land_elevation_floor, r::kLandElevationFloor);
    // Runs last in the group, so a droplet fault is reported only if the hydrology fields above
    // passed.
    droplet(c, h.droplet);
}

void temperature(RangeCheck& c, const TemperatureSettings& t) {
    c.field("temperature.climate_minimum", t.climate_minimum, r::kClimate);
    c.field("temperature.climate_maximum", t.climate_maximum, r::kClimate);
    // Both climate limits share kClimate, which cannot tell them apart: 0.8 and 0.3 are each
    // within 0 to 1, and only this call finds the minimum above the maximum.
    c.ordered("temperature.climate_minimum", t.climate_minimum, "temperature.climate_maximum", t.climate_maximum);
    c.field("temperature.elevation_strength", t.elevation_strength, r::kElevationStrength);
}

void regions(RangeCheck& c, const RegionsSettings& g) {
    c.field("regions.minimal_distance_between_region_seeds", g.minimal_distance_between_region_seeds,
            r::kRegionSeedDistance);
    c.field("regions.region_gen_poisson_samples_per_seed", g.region_gen_poisson_samples_per_seed,
            r::kRegionSamplesPerSeed);
    c.field("regions.density_strength", g.density_strength, r::kDensityStrength);
    c.field("regions.rugosity_weight", g.rugosity_weight, r::kDensityWeight);
    c.field("regions.river_density_weight", g.river_density_weight, r::kDensityWeight);
    // The elevation, slope, temperature and river cost weights may be 0, but water_cost_multiplier
    // below has a minimum of 1.
    c.field("regions.elevation_cost_weight", g.elevation_cost_weight, r::kCostWeight);
    c.field("regions.slope_cost_weight", g.slope_cost_weight, r::kCostWeight);
    c.field("regions.temperature_cost_weight", g.temperature_cost_weight, r::kCostWeight);
    c.field("regions.cold_threshold", g.cold_threshold, r::kColdThreshold);
    c.field("regions.river_cost_weight", g.river_cost_weight, r::kCostWeight);
    c.field("regions.water_cost_multiplier", g.water_cost_multiplier, r::kWaterCostMultiplier);
}

void biome_rule(RangeCheck& c, const BiomeDef& def) {
    // The id is put into the path so that a fault names its biome and not its position. The
    // trailing dot lets the keys below be appended directly: "biome.defs[taiga].when." plus
    // "humidity_min".
    const std::string at = fmt::format("biome.defs[{}].when.", def.id);
    const BiomeRule& w = def.when;
    // Each row refers to the optionals inside def and copies none of them, so the table is valid
    // only while def lives. A new minimum and maximum pair needs just one more row.
    const struct {
        const char* lower_key;
        const std::optional<float>& lower;
        const char* upper_key;
        const std::optional<float>& upper;
        SettingRange range;
    } bands[] = {
        {"elevation_min", w.elevation_min, "elevation_max", w.elevation_max, r::kRuleElevation},
        {"temperature_min", w.temperature_min, "temperature_max", w.temperature_max, r::kRuleUnit},
        {"humidity_min", w.humidity_min, "humidity_max", w.humidity_max, r::kRuleUnit},
    };
    for (const auto& b : bands) {
        c.optional_field(at + b.lower_key, b.lower, b.range);
        c.optional_field(at + b.upper_key, b.upper, b.range);
        // Both ends have been checked on their own by now, as ordered requires. With only
        // humidity_min set, as for the built-in taiga, there is nothing to compare.
        c.optional_ordered(at + b.lower_key, b.lower, at + b.upper_key, b.upper);
    }
    // Has no minimum to pair with, so it stands outside the table.
    c.optional_field(at + "coast_distance_max", w.coast_distance_max, r::kRuleCoastDistance);
}

void biome(RangeCheck& c, const BiomeSettings& b) {
    c.field("biome.aridity_base", b.aridity_base, r::kHumidityTerm);
    c.field("biome.aridity_temperature_weight", b.aridity_temperature_weight, r::kHumidityTerm);
    c.field("biome.river_humidity_bonus", b.river_humidity_bonus, r::kHumidityTerm);
    c.field("biome.lake_humidity_bonus", b.lake_humidity_bonus, r::kHumidityTerm);
    // Defs are visited in list order, so of two faulty rules the earlier one is reported.
    for (const BiomeDef& def : b.defs) biome_rule(c, def);
}

}  // namespace

platform::Status check_world_setting_ranges(const WorldSettings& s, std::string_view document) {
    // One checker serves the whole document, so a fault in an early group silences the later ones.
    RangeCheck c(document);
    c.field("world_width", s.world_width, r::kWorldSide);
    c.field("world_height", s.world_height, r::kWorldSide);
    c.field("chunk_size", s.chunk_size, r::kChunkSize);
    c.field("zoom", s.zoom, r::kZoom);
    c.field("max_generation_dimension", s.max_generation_dimension, r::kGenerationLimit);
    c.field("water_level_threshold", s.water_level_threshold, r::kWaterLevel);
    tectonic_plates(c, s.tectonic_plates);
    land_value(c, s.land_value);
    elevation(c, s.elevation);
    rainfall(c, s.rainfall);
    hydrology(c, s.hydrology);
    temperature(c, s.temperature);
    regions(c, s.regions);
    biome(c, s.biome);
    return c.status();
}

platform::Status check_resource_setting_ranges(const ResourceSettings& s, std::string_view document) {
    RangeCheck c(document);
    c.field("tectonic_margin_width", s.tectonic_margin_width, r::kTectonicMarginWidth);
    for (const ResourceDef& def : s.resources) {
        // Like the biome paths, these name the resource by id, as in resources[iron].frequency.
        const std::string at = fmt::format("resources[{}].", def.id);
        c.field(at + "frequency", def.frequency, r::kResourceFrequency);
        c.field(at + "richness", def.richness, r::kResourceRichness);
        // Of the noise fields only the scale is compared here; octaves, lacunarity and persistence
        // are not.
        c.field(at + "noise.scale", def.noise.scale, r::kResourceClusterScale);
    }
    return c.status();
}

}  // namespace corvale
