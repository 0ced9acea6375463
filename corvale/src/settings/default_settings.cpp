/*
 * Turns the built-in JSON texts into settings values. Each text is parsed, then range-checked, and
 * a failure in either step ends the program through platform::fatal instead of returning an error,
 * so callers of the loaders need no error path.
 */
#include "corvale/src/settings/default_settings.hpp"

#include <fmt/format.h>

#include "corvale/src/settings/setting_ranges.hpp"
#include "corvale/src/settings/settings_json.hpp"

namespace corvale {

WorldSettings world_settings_from_builtin_text(std::string_view text) {
    auto settings = parse_world_settings(text, kDefaultSettingsPath);
    if (!settings) {
        platform::fatal(fmt::format("default_settings.json must contain valid world settings: {}", settings.error().full()));
    }
    // A number can parse well and still be out of bounds, such as 1000000 erosion iterations where
    // 30 is the limit, so ranges are checked as a second step.
    if (auto ranges = check_world_setting_ranges(*settings, kDefaultSettingsPath); !ranges) {
        platform::fatal(fmt::format("default_settings.json must contain valid world settings: {}", ranges.error().full()));
    }
    // The value sits inside the result object, so it is moved out explicitly; a plain return would
    // copy it.
    return std::move(*settings);
}

ResourceSettings resource_settings_from_builtin_text(std::string_view text) {
    auto settings = platform::with_context(resource_settings_from_json(text), fmt::format("failed to parse {}", kResourcesPath));
    if (!settings) {
        platform::fatal(fmt::format("resources.json must contain valid resource settings: {}", settings.error().full()));
    }
    if (auto ranges = check_resource_setting_ranges(*settings, kResourcesPath); !ranges) {
        platform::fatal(fmt::format("resources.json must contain valid resource settings: {}", ranges.error().full()));
    }
    return std::move(*settings);
}

WorldSettings load_default_world_settings() { return world_settings_from_builtin_text(builtin_default_settings_text()); }

ResourceSettings load_default_resource_settings() { return resource_settings_from_builtin_text(builtin_resources_text()); }

}  // namespace corvale
