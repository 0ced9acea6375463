/*
 * Turns world settings into the grid size and shared context that stages work from. The grid comes
 * first, because its scale is an input to make_stage_context; the three length helpers then read
 * only that context.
 */
#include "corvale/src/stage/stage.hpp"

#include <algorithm>
#include <cmath>

#include "corvale/src/settings/world_settings.hpp"
#include "platform/numeric.hpp"

namespace corvale {

GenerationGrid generation_grid_size(std::uint32_t w, std::uint32_t h, std::uint32_t m) {
    if (m == 0) m = 1;
    const std::uint32_t l = std::max(w, h);
    // Returning here means the code below only shrinks, and l is at least 2 when it divides.
    if (l <= m) return {w, h, 1.0};
    const double scale = static_cast<double>(m) / static_cast<double>(l);
    auto side = [scale](std::uint32_t s) {
        const auto v = platform::round_to<std::uint32_t>(scale * static_cast<double>(s));
        return std::max<std::uint32_t>(v, 1);
    };
    return {side(w), side(h), scale};
}

StageContext make_stage_context(const WorldSettings& s, double generation_scale) {
    StageContext ctx;
    ctx.seed = s.seed;
    ctx.zoom = s.zoom;
    // Both sides are widened first, since a 32-bit product would wrap for large worlds.
    const std::uint64_t cells = static_cast<std::uint64_t>(s.world_width) * static_cast<std::uint64_t>(s.world_height);
    ctx.requested_mean_side = std::sqrt(static_cast<double>(cells));
    ctx.generation_scale = generation_scale;
    ctx.water_level_threshold = s.water_level_threshold;
    return ctx;
}

std::string_view stage_name(WorldStage stage) {
    // Names follow the enum's order. A surplus name fails to compile, but a missing one leaves an
    // empty view at the end.
    static constexpr std::array<std::string_view, kWorldStages.size()> kNames{
        "tectonic_plates", "land_value", "elevation", "rainfall", "hydrology",
        "temperature",     "regions",    "biome_table", "resources",
    };
    return kNames[stage_index(stage)];
}

double world_scale(const StageContext& ctx) { return ctx.zoom * 16000.0; }

double world_span(const StageContext& ctx) { return ctx.zoom * 16000.0 * ctx.generation_scale; }

double cell_density(const StageContext& ctx) {
    const double scale = world_scale(ctx);
    if (std::isfinite(scale) && scale > 0.0) return ctx.requested_mean_side / scale;
    return 1.0;
}

}  // namespace corvale
