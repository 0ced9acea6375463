/*
 * Wears down an elevation raster, then routes water over the result and marks its lakes and
 * rivers. One surface, taken over from the input, goes through grid erosion passes, droplet
 * erosion, a floor for land and the carving of listed lake cells, each changing it in place. A
 * last routing over the finished surface feeds the lake and river classification and becomes the
 * returned flow and receivers. A single FlowRouting holds every routing, so each one overwrites
 * the one before.
 */
#include "corvale/src/hydrology/hydrology.hpp"

#include <chrono>
#include <cstdint>
#include <utility>

#include "corvale/src/hydrology/droplet.hpp"
#include "corvale/src/hydrology/erosion.hpp"
#include "corvale/src/hydrology/flow.hpp"
#include "corvale/src/hydrology/lakes.hpp"
#include "corvale/src/hydrology/rivers.hpp"
#include "platform/cancel.hpp"
#include "platform/elapsed.hpp"
#include "platform/error.hpp"
#include "platform/log.hpp"
#include "platform/numeric.hpp"

namespace corvale {

namespace {

// Compared with the larger of a pass's two changes by a strict less-than, so a change of exactly
// this size keeps the loop going.
constexpr float kConvergedChange = 0.0001f;

// The product is taken in 64 bits so that large sides cannot wrap. cell_values is left unchecked
// because routing reads missing land values as water; the lake cells are checked because the
// carving step indexes the surface with them directly.
void check_input(const HydrologyInput& in) {
    const std::uint64_t cells = static_cast<std::uint64_t>(in.width) * in.height;
    if (in.elevation.size() != cells) platform::fatal("hydrology elevation raster does not match the grid");
    if (in.moisture.size() != cells) platform::fatal("hydrology moisture raster does not match the grid");
    for (std::uint32_t c : in.lake_cells) {
        if (c >= cells) platform::fatal("hydrology inland lake cell beyond the grid");
    }
}

}  // namespace

HydrologyOutput run_hydrology(HydrologyInput input) {
    check_input(input);
    const HydrologySettings& settings = input.settings;
    const std::uint32_t width = input.width;
    const std::uint32_t height = input.height;
    const float water = input.water_level_threshold;
    const std::span<const float> cell_values(input.cell_values);

    // The input is ours (taken by value), so its elevation becomes the working surface.
    platform::Raster<float> surface = std::move(input.elevation);
    // From here input.elevation is moved from; moisture and the land values stay in the input and
    // are read again later.
    const HydrologyWorkingValues work = hydrology_working_values(settings, input.world_span, input.moisture,
                                                                 cell_values, width, height, water);

    // Grid erosion: route, cut, slide, floor; stop once a pass barely changes anything.
    auto start = std::chrono::steady_clock::now();
    std::uint32_t passes = 0;
    FlowRouting routing;  // its buffers serve every routing of the stage
    for (std::uint32_t p = 0; p < settings.erosion_iterations; ++p) {
        platform::check_cancelled();
        float hydraulic_change = 0.0f;
        {
            // Each pass routes afresh, because the previous pass changed the slopes that receivers
            // and flow were derived from.
            route_flow_into(routing, surface, cell_values, width, height, water, work.flow_source);
            hydraulic_change = apply_hydraulic_erosion(surface, routing.receiver, routing.flow,
                                                       settings.hydraulic_erosion_area_exponent,
                                                       settings.hydraulic_erosion_slope_exponent,
                                                       work.erosion_coefficient, settings.elapsed_time_factor);
        }
        const float thermal_change = apply_thermal_erosion(surface, cell_values, water, width, height,
                                                           work.talus_drop, settings.thermal_erosion_strength);
        // The floor's own raise is in neither change figure, so it does not hold off convergence.
        apply_land_floor(surface, work.land_mask, settings.land_elevation_floor);
        const bool converged = platform::nan_max(hydraulic_change, thermal_change) < kConvergedChange;
        // Set before the break so that the converging pass counts too: stopping at p = 0 reports
        // 1, and zero iterations report 0.
        passes = p + 1;
        platform::log::trace(kHydrologyTarget, "grid erosion pass",
                             {{"iteration", p},
                              {"hydraulic_change", hydraulic_change},
                              {"thermal_change", thermal_change},
                              {"converged", converged}});
        if (converged) break;
    }
    platform::log::debug(kHydrologyTarget, "grid erosion finished",
                         {{"passes", passes}, {"elapsed_ms", platform::elapsed_ms(start)}});

    start = std::chrono::steady_clock::now();
    float droplet_max_change = 0.0f;
    // A NaN droplet count proceeds; droplet erosion sorts it out itself.
    if (!(settings.droplet.droplets_per_cell <= 0.0f)) {
        droplet_max_change = run_droplet_erosion(surface, work.land_mask, input.moisture, input.seed, width, height,
                                                 work.cell_length, settings.droplet);
    }
    platform::log::debug(kHydrologyTarget, "droplet erosion pass finished",
                         {{"droplet_max_change", droplet_max_change}, {"elapsed_ms", platform::elapsed_ms(start)}});

    // Droplets may have cut land below the floor again. This has to come before the carving, since
    // a floor applied afterwards would fill the inland lakes back up.
    apply_land_floor(surface, work.land_mask, settings.land_elevation_floor);
    // A cell listed twice is lowered twice.
    for (std::uint32_t c : input.lake_cells) surface[c] = surface[c] - settings.inland_lake_depth;

    // The routing left by the loop predates the last erosion, the droplets and the carving, and is
    // empty when no pass ran.
    route_flow_into(routing, surface, cell_values, width, height, water, work.flow_source);

    HydrologyOutput out;
    out.lake_depth = classify_lakes(surface, routing.filled, input.lake_cells, width, height, settings.lake_epsilon,
                                    lake_rim_cells(settings.lake_rim_width, work.cell_length), work.min_lake_cells);
    // Lake depth was the last use of the filled surface, so its memory is released before the
    // rivers are classified.
    platform::Raster<float>().swap(routing.filled);
    out.river_mask = classify_rivers(surface, routing.flow, routing.receiver, routing.order, cell_values, water,
                                     width, height, settings, work.cell_length);

    // The mask holds 1 on river cells, so its sum is their count.
    std::uint64_t river_cells = 0;
    for (std::uint8_t b : out.river_mask) river_cells += b;
    std::uint64_t lake_cells = 0;
    for (float d : out.lake_depth) lake_cells += d > 0.0f ? 1 : 0;
    platform::log::debug(kHydrologyTarget, "river and lake classification finished",
                         {{"river_cells", river_cells}, {"lake_cells", lake_cells}});

    // The buffers move out only now, after both classifiers have read them.
    out.elevation = std::move(surface);
    out.flow = std::move(routing.flow);
    out.receiver = std::move(routing.receiver);
    out.width = width;
    out.height = height;
    return out;
}

HydrologyOutput clone_hydrology_output(const HydrologyOutput& output) { return output; }

}  // namespace corvale
