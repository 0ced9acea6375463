#pragma once
// The built-in default documents, compiled into the library, and the
// operations that read them.

#include <string_view>

#include "corvale/src/settings/world_settings.hpp"

namespace corvale {

inline constexpr std::string_view kDefaultSettingsPath = "data/corvale/default_settings.json";
inline constexpr std::string_view kResourcesPath = "data/corvale/resources.json";

// The texts of data/corvale/default_settings.json and
// data/corvale/resources.json as they were at build time.
std::string_view builtin_default_settings_text();
std::string_view builtin_resources_text();

// The built-in world settings, parsed afresh on every call (resources from
// the built-in resource document). A broken built-in document stops the
// program.
WorldSettings load_default_world_settings();

// The built-in resource settings, parsed afresh on every call. A broken
// built-in document stops the program.
ResourceSettings load_default_resource_settings();

// What the two loaders do with their document's text; a text that does not
// read stops the program with the loader's message and the error.
WorldSettings world_settings_from_builtin_text(std::string_view text);
ResourceSettings resource_settings_from_builtin_text(std::string_view text);

}  // namespace corvale
