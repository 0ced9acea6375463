#pragma once
// The built-in biome section, built in code.

#include <vector>

#include "corvale/src/settings/world_settings.hpp"

namespace corvale {

// The eighteen built-in biome definitions in priority order.
std::vector<BiomeDef> default_biome_defs();

// The built-in biome section around default_biome_defs().
BiomeSettings default_biome_settings();

}  // namespace corvale
