/*
 * Pure arithmetic and text behind the world rows, free of any widget calls. The size edit works in
 * place on values the widgets have already written, while the read-outs only compute from their
 * arguments. Grid and scale read-outs share one rule: a longer side above the generation limit
 * shrinks both sides by limit / longer side.
 */
#include "corvale/src/viewer/controls/world_rows_logic.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "platform/numeric.hpp"

namespace corvale::viewer {

bool apply_world_size_edit(std::uint32_t& width, std::uint32_t& height, bool square_world,
                           const WorldSizeEdit& edit) {
    if (square_world) {
        // Width is tested first, so it wins if both sides changed in one frame.
        if (edit.width_changed) {
            height = width;
        } else if (edit.height_changed) {
            width = height;
        }
    }
    bool squared = false;
    if (edit.square_toggled && square_world && width != height) {
        height = width;
        squared = true;
    }
    return edit.width_committed || edit.height_committed || squared;
}

std::array<std::uint32_t, 2> generation_grid_readout(std::uint32_t world_width, std::uint32_t world_height,
                                                     std::uint32_t generation_limit) {
    const double c = std::max<std::uint32_t>(generation_limit, 1);
    const double m = std::max(world_width, world_height);
    // Also catches a 0×0 world, as c is at least 1, so the division by m below never sees zero.
    if (!(c < m)) return {world_width, world_height};
    const auto side = [&](std::uint32_t s) {
        return std::max<std::uint32_t>(platform::round_to<std::uint32_t>(static_cast<double>(s) * c / m), 1);
    };
    return {side(world_width), side(world_height)};
}

std::string scale_readout_text(double zoom, std::uint32_t world_width, std::uint32_t world_height,
                               std::uint32_t generation_limit) {
    const double span = zoom * 16000.0;
    const double c = std::max<std::uint32_t>(generation_limit, 1);
    const double m = std::max(world_width, world_height);
    const double cells = span * (c < m ? c / m : 1.0);
    // Sides are widened to double before multiplying, which avoids 32-bit overflow. For 1000×250
    // at zoom 1 this is 500 / 16000, about 0.03; a zero, negative or non-finite span falls back to
    // 1.
    const double world = std::isfinite(span) && span > 0.0
                             ? std::sqrt(static_cast<double>(world_width) * static_cast<double>(world_height)) / span
                             : 1.0;
    return fmt::format("→ generation scale {:.0f} cells, {:.2f}× the reference world", cells, world);
}

std::string generation_limit_readout_text(std::uint32_t world_width, std::uint32_t world_height,
                                          std::uint32_t generation_limit) {
    const auto g = generation_grid_readout(world_width, world_height, generation_limit);
    return fmt::format("→ {}×{}", g[0], g[1]);
}

}  // namespace corvale::viewer
