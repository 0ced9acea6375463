#pragma once
// The biome stage: the world's compiled biome table, shared by the stages
// and views that classify cells.

#include <memory>

#include "corvale/src/biome/biome_table.hpp"
#include "corvale/src/settings/world_settings.hpp"
#include "corvale/src/stage/stage.hpp"
#include "platform/error.hpp"

namespace corvale {

inline constexpr const char* kBiomeTableContext = "building the biome table";

// The table for the world grid (world_scale(context)), shared, with any
// error under the context "building the biome table".
platform::Result<std::shared_ptr<const BiomeTable>> run_biome(const BiomeSettings& settings,
                                                              const StageContext& context);

}  // namespace corvale
