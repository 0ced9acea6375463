/*
 * Compiles the biome table at the context's world scale, then moves it into shared const storage,
 * or returns the builder's error with the stage context added.
 */
#include "corvale/src/biome/biome.hpp"

#include <utility>

namespace corvale {

platform::Result<std::shared_ptr<const BiomeTable>> run_biome(const BiomeSettings& settings,
                                                              const StageContext& context) {
    auto table = build_biome_table(settings, context.seed, world_scale(context));
    if (!table) return platform::fail(std::move(table.error()).context(kBiomeTableContext));
    return std::make_shared<const BiomeTable>(std::move(*table));
}

}  // namespace corvale
