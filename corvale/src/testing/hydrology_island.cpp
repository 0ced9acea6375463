/*
 * Computes a round island from the distance to the grid's centre, with ripples on the land, then
 * adds a spike and a lake at fixed offsets from the centre. Those offsets stay on the grid only
 * for n of at least 17.
 */
#include "corvale/src/testing/hydrology_island.hpp"

#include <cmath>
#include <cstddef>

namespace corvale::testing {

HydrologySettings hydrology_test_settings() {
    corvale::HydrologySettings s;
    s.river_thinning_radius = 8;  // the built-in document's value
    return s;
}

HydrologyInput hydrology_island(std::uint32_t n) {
    HydrologyInput in;
    in.width = n;
    in.height = n;
    in.seed = 1234;
    in.world_span = 1200.0;
    in.water_level_threshold = 0.5f;
    in.settings = hydrology_test_settings();
    const std::size_t cells = std::size_t{n} * n;
    in.elevation.resize(cells);
    in.cell_values.resize(cells);
    in.moisture.resize(cells);
    const float c = static_cast<float>(n) / 2.0f;
    for (std::uint32_t y = 0; y < n; ++y) {
        for (std::uint32_t x = 0; x < n; ++x) {
            const std::size_t i = std::size_t{y} * n + x;
            const float dx = (static_cast<float>(x) - c) / c;
            const float dy = (static_cast<float>(y) - c) / c;
            const float r = std::sqrt(dx * dx + dy * dy);
            // Passes the 0.5 water threshold where r is below 0.7, the same radius at which the
            // elevation below turns to land.
            in.cell_values[i] = 1.2f - r;
            // The centre stands at 0.02 + 0.6 * 0.7 = 0.44, and beyond the coast the floor falls
            // slowly with r.
            const float land = 0.7f - r;
            in.elevation[i] = land > 0.0f ? 0.02f + 0.6f * land + 0.04f * std::sin(7.0f * dx) * std::cos(5.0f * dy)
                                          : -0.2f * (r - 0.7f);
            in.moisture[i] = 0.3f + 0.3f * std::sin(3.0f * dy + 1.0f);
        }
    }
    // A steep spike for the thermal step.
    const std::size_t spike = std::size_t{n / 2 - 6} * n + n / 2 + 6;
    in.elevation[spike] += 1.5f;
    in.elevation[spike + 1] += 0.8f;
    // Listed inland lake cells.
    for (std::uint32_t y = n / 2 + 4; y < n / 2 + 9; ++y)
        for (std::uint32_t x = n / 2 - 8; x < n / 2 - 3; ++x) in.lake_cells.push_back(y * n + x);
    return in;
}

}  // namespace corvale::testing
