#pragma once
// Reading the settings tree from JSON: one field table per record (see
// platform/json_map.hpp for the rules), and the entry points for whole
// documents.

#include <string_view>

#include "corvale/src/settings/world_settings.hpp"
#include "platform/error.hpp"
#include "platform/json_map.hpp"

namespace corvale {

const platform::json::RecordSchema<WorldSettings>& json_schema(platform::json::Tag<WorldSettings>);
const platform::json::RecordSchema<TectonicPlatesSettings>& json_schema(platform::json::Tag<TectonicPlatesSettings>);
const platform::json::RecordSchema<LandValueSettings>& json_schema(platform::json::Tag<LandValueSettings>);
const platform::json::RecordSchema<PerlinNoiseConfig>& json_schema(platform::json::Tag<PerlinNoiseConfig>);
const platform::json::RecordSchema<LandMask>& json_schema(platform::json::Tag<LandMask>);
const platform::json::RecordSchema<ElevationSettings>& json_schema(platform::json::Tag<ElevationSettings>);
const platform::json::RecordSchema<RainfallSettings>& json_schema(platform::json::Tag<RainfallSettings>);
const platform::json::RecordSchema<HydrologySettings>& json_schema(platform::json::Tag<HydrologySettings>);
const platform::json::RecordSchema<DropletErosionSettings>& json_schema(platform::json::Tag<DropletErosionSettings>);
const platform::json::RecordSchema<TemperatureSettings>& json_schema(platform::json::Tag<TemperatureSettings>);
const platform::json::RecordSchema<RegionsSettings>& json_schema(platform::json::Tag<RegionsSettings>);
const platform::json::RecordSchema<BiomeSettings>& json_schema(platform::json::Tag<BiomeSettings>);
const platform::json::RecordSchema<SoilMosaicSettings>& json_schema(platform::json::Tag<SoilMosaicSettings>);
const platform::json::RecordSchema<BiomeDef>& json_schema(platform::json::Tag<BiomeDef>);
const platform::json::RecordSchema<BiomeRule>& json_schema(platform::json::Tag<BiomeRule>);

const platform::json::RecordSchema<ResourceSettings>& json_schema(platform::json::Tag<ResourceSettings>);
const platform::json::RecordSchema<PlacementProfile>& json_schema(platform::json::Tag<PlacementProfile>);
const platform::json::RecordSchema<ResourceRule>& json_schema(platform::json::Tag<ResourceRule>);
const platform::json::RecordSchema<ResourceDef>& json_schema(platform::json::Tag<ResourceDef>);
const platform::json::RecordSchema<ResourceNoise>& json_schema(platform::json::Tag<ResourceNoise>);
const platform::json::EnumSchema<GeologyClass>& json_schema(platform::json::Tag<GeologyClass>);

// A whole settings text: one record, then only whitespace. A missing
// `biome` takes default_biome_settings(), a missing `resources`
// load_default_resource_settings().
platform::Result<WorldSettings> world_settings_from_json(std::string_view text);

// The same, with the failure wrapped in "failed to parse {document}".
platform::Result<WorldSettings> parse_world_settings(std::string_view text, std::string_view document);

// One resource settings record from the reader (nothing checked after it).
platform::Result<ResourceSettings> deserialize_resource_settings(platform::json::Reader& reader);

// A whole resource settings text: one record, then only whitespace.
platform::Result<ResourceSettings> resource_settings_from_json(std::string_view text);

}  // namespace corvale
