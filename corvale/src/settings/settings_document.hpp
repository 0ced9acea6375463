#pragma once
// The text of the two settings documents the world tool saves (and that
// ship as the built-in defaults): the world settings without resources,
// keys sorted, f32 values widened to f64; and the resource settings, keys in
// declaration order, f32 values with their own shortest digits.

#include <optional>
#include <string>

#include "corvale/src/settings/world_settings.hpp"
#include "platform/error.hpp"

namespace corvale {

// Both texts end with the closing brace, without a line break.
platform::Result<std::string> default_settings_document(const WorldSettings& settings);
platform::Result<std::string> resources_document(const ResourceSettings& settings);

// The first value of a document that is not finite (and so would be written
// as null), as its key path: "elevation.curve_p1[0]", with list entries that
// have an id named by it ("biome.defs[tundra].when.elevation_min",
// "resources[iron].richness"). Nothing when every value is finite.
std::optional<std::string> first_non_finite_setting(const WorldSettings& settings);
std::optional<std::string> first_non_finite_resource_setting(const ResourceSettings& settings);

}  // namespace corvale
