#pragma once
// The range of every setting the world tool's side panel edits, and the
// checks that a settings document keeps to them. The panel cannot leave a
// value outside its range, and a document must not either: erosion passes by
// the million or a seed spacing of 0 would stall a stage for minutes, and a
// mountain height of -1e308 means nothing. Settings without an editor are
// judged by the stages that use them.

#include <string_view>

#include "corvale/src/settings/world_settings.hpp"
#include "platform/error.hpp"

namespace corvale {

// Inclusive bounds, in the field's own kind (a u64 bound of 2^64 - 1 is held
// as 2^64, the nearest double).
struct SettingRange {
    double min = 0.0;
    double max = 0.0;
};

namespace setting_range {

inline constexpr double kU32Max = 4294967295.0;
inline constexpr double kU64Max = 18446744073709551615.0;
inline constexpr double kF32Max = 3.4028234663852886e38;

// World rows.
inline constexpr SettingRange kWorldSide{1.0, kU32Max};
inline constexpr SettingRange kChunkSize{1.0, kU32Max};
inline constexpr SettingRange kZoom{0.05, 8.0};
inline constexpr SettingRange kGenerationLimit{1.0, 16384.0};
inline constexpr SettingRange kWaterLevel{0.0, 1.0};

// Tectonic plates.
inline constexpr SettingRange kPlateSeedDistance{1.0, kU32Max};
inline constexpr SettingRange kPlateSamplesPerSeed{1.0, kU32Max};
inline constexpr SettingRange kNumPlates{1.0, kU64Max};
inline constexpr SettingRange kPlateWarpStrength{0.0, 1.0};
inline constexpr SettingRange kPlateWarpScale{0.001, 10.0};
inline constexpr SettingRange kPlateWarpOctaves{1.0, 8.0};
inline constexpr SettingRange kPlateWarpLacunarity{1.0, 4.0};
inline constexpr SettingRange kPlateWarpPersistence{0.0, 1.0};

// Land value.
inline constexpr SettingRange kContinentalProbability{0.0, 1.0};
inline constexpr SettingRange kPlateStrength{0.0, 5.0};
inline constexpr SettingRange kBoundaryFalloff{0.0, 0.5};
inline constexpr SettingRange kInlandSpan{0.0, 0.5};  // sea span at most the lake span
inline constexpr SettingRange kMaskStrength{0.0, 5.0};
inline constexpr SettingRange kMaskRadius{0.05, 2.0};
inline constexpr SettingRange kMaskPoleStretch{0.5, 2.0};
inline constexpr SettingRange kMaskCoastWidth{0.001, 0.5};
inline constexpr SettingRange kMaskWarpStrength{0.0, 1.0};
inline constexpr SettingRange kMaskWarpScale{10.0, 2000.0};
inline constexpr SettingRange kNoiseLacunarity{0.5, 4.0};
inline constexpr SettingRange kNoisePersistence{0.0, 1.0};
inline constexpr SettingRange kNoiseOctaves{0.0, 16.0};
inline constexpr SettingRange kNoiseScale{0.01, 5000.0};
inline constexpr SettingRange kNoiseStrength{0.0, 10.0};

// Elevation.
inline constexpr SettingRange kPlateSpeed{0.0, 10.0};
inline constexpr SettingRange kElevationTimeFactor{0.0, 10.0};
inline constexpr SettingRange kDivergenceThreshold{0.0, 10.0};
inline constexpr SettingRange kFalloffRadius{0.001, 0.5};
inline constexpr SettingRange kPlainsSmoothingRadius{0.0, 0.2};
inline constexpr SettingRange kBeachHeight{0.0, 1.0};
inline constexpr SettingRange kPlainHeight{0.0, 2.0};
inline constexpr SettingRange kRollingRelief{0.0, 1.0};
inline constexpr SettingRange kRidgeRelief{0.0, 1.0};
inline constexpr SettingRange kMountainHeight{0.0, 10.0};
inline constexpr SettingRange kOceanDepth{0.0, 2.0};
inline constexpr SettingRange kCurvePoint{0.0, 1.0};     // each coordinate
inline constexpr SettingRange kMountainCoast{0.0, 0.5};  // start at most full

// Rainfall.
inline constexpr SettingRange kWindDirection{0.0, 360.0};
inline constexpr SettingRange kWindSpread{0.0, 180.0};
inline constexpr SettingRange kOceanMoistureGain{0.0, 1.0};
inline constexpr SettingRange kOrographicRainout{0.0, 20.0};
inline constexpr SettingRange kSaturationScaleHeight{0.0, 5.0};
inline constexpr SettingRange kCondensationEfficiency{0.0, 1.0};
inline constexpr SettingRange kLandEvapotranspiration{0.0, 50.0};
inline constexpr SettingRange kEvaporationDecay{0.0, 5.0};
inline constexpr SettingRange kConvectiveRain{0.0, 50.0};
inline constexpr SettingRange kCirculationBands{0.0, 16.0};
inline constexpr SettingRange kCirculationSharpness{1.0, 20.0};

// Hydrology.
inline constexpr SettingRange kBaseFlow{0.0, kF32Max};
inline constexpr SettingRange kRiverLandFraction{0.0, 0.2};
inline constexpr SettingRange kLandElevationFloor{0.0, 1.0};
inline constexpr SettingRange kLakeEpsilon{0.0, kF32Max};
inline constexpr SettingRange kMinLakeSize{0.0, 1000.0};
inline constexpr SettingRange kLakeRimWidth{0.0, 50.0};
inline constexpr SettingRange kInlandLakeDepth{0.0, 0.5};
inline constexpr SettingRange kRiverThresholdMultiplier{0.0, 20.0};
inline constexpr SettingRange kHydraulicStrength{0.0, 1.0};
inline constexpr SettingRange kErosionExponent{0.0, 2.0};
inline constexpr SettingRange kTalusAngle{0.0, 5.0};
inline constexpr SettingRange kThermalStrength{0.0, 1.0};
inline constexpr SettingRange kErosionIterations{0.0, 30.0};
inline constexpr SettingRange kErosionTimeFactor{0.0, 10.0};
inline constexpr SettingRange kDropletsPerCell{0.0, 8.0};
inline constexpr SettingRange kDropletInertia{0.0, 0.95};
inline constexpr SettingRange kDropletCapacity{0.0, 64.0};
inline constexpr SettingRange kDropletMinCapacity{0.0, 0.1};
inline constexpr SettingRange kDropletDepositionRate{0.0, 1.0};
inline constexpr SettingRange kDropletErosionRate{0.0, 1.0};
inline constexpr SettingRange kDropletErosionRadius{1.0, 12.0};
inline constexpr SettingRange kDropletGravity{0.0, 20.0};
inline constexpr SettingRange kDropletEvaporation{0.0, 0.5};
inline constexpr SettingRange kDropletLifetime{1.0, 512.0};
inline constexpr SettingRange kDropletInitialSpeed{0.0, 10.0};
inline constexpr SettingRange kDropletInitialWater{0.0, 10.0};
inline constexpr SettingRange kFeedbackPasses{1.0, 32.0};
inline constexpr SettingRange kConcurrentStreams{1.0, 64.0};
inline constexpr SettingRange kSurfaceBudget{1.0, 65536.0};

// Temperature.
inline constexpr SettingRange kClimate{0.0, 1.0};  // minimum at most maximum
inline constexpr SettingRange kElevationStrength{0.0, 1.0};

// Regions.
inline constexpr SettingRange kRegionSeedDistance{1.0, kU32Max};
inline constexpr SettingRange kRegionSamplesPerSeed{1.0, kU32Max};
inline constexpr SettingRange kDensityStrength{0.0, 10.0};
inline constexpr SettingRange kDensityWeight{0.0, 5.0};  // rugosity, rivers
inline constexpr SettingRange kCostWeight{0.0, 20.0};    // elevation, slope, cold, rivers
inline constexpr SettingRange kColdThreshold{0.0, 1.0};
inline constexpr SettingRange kWaterCostMultiplier{1.0, 500.0};

// Biome.
inline constexpr SettingRange kHumidityTerm{0.0, 2.0};  // aridity base and weight, river and lake bonus
inline constexpr SettingRange kRuleElevation{-0.2, 1.2};
inline constexpr SettingRange kRuleUnit{0.0, 1.0};  // temperature and humidity bounds
inline constexpr SettingRange kRuleCoastDistance{0.0, 100.0};

// Resources.
inline constexpr SettingRange kTectonicMarginWidth{1.0, 300.0};
inline constexpr SettingRange kResourceFrequency{0.0, 1.0};
inline constexpr SettingRange kResourceRichness{0.0, 5.0};
inline constexpr SettingRange kResourceClusterScale{1.0, 500.0};

}  // namespace setting_range

// Every edited setting of the document, resources aside, within its range,
// in declaration order; paired bounds (the inland spans, the mountain coast
// band, the climate range, a biome rule's minimum and maximum) not crossed.
// The first fault fails with "{document}: `{key path}` is {value}, outside
// its range {min} to {max}" or "{document}: `{lower}` ({value}) is above
// `{upper}` ({value})"; key paths as first_non_finite_setting writes them
// ("hydrology.droplet.droplets_per_cell", "biome.defs[tundra].when.
// temperature_max").
platform::Status check_world_setting_ranges(const WorldSettings& settings, std::string_view document);

// The same for a resources document: `tectonic_margin_width`, then each
// resource's frequency, richness and cluster scale ("resources[iron].noise.
// scale").
platform::Status check_resource_setting_ranges(const ResourceSettings& settings, std::string_view document);

}  // namespace corvale
