/*
 * Picks two reference heights from the cells, a low land elevation and the highest water
 * elevation. base_elevation supplies the walk over land cells and leaves the selection to
 * detail::land_base_of.
 */
#include "corvale/src/viewer/render/land_base.hpp"

#include "corvale/src/viewer/render/total_order_select.hpp"

namespace corvale::viewer {

namespace {

constexpr std::size_t kCellGrain = std::size_t{1} << 16;

}  // namespace

float base_elevation(std::span<const float> elevation, std::span<const float> land_values, float water_level,
                     std::size_t cells) {
    if (cells > elevation.size()) cells = elevation.size();
    // Keeps no state between calls, so it works on any split of the range [lo, hi).
    auto visit = [&](std::size_t lo, std::size_t hi, auto&& f) {
        for (std::size_t i = lo; i < hi; ++i) {
            if (is_land_cell(land_values, i, water_level)) f(elevation[i]);
        }
    };
    return detail::land_base_of(cells, kCellGrain, visit);
}

float sea_top(std::span<const float> elevation, std::span<const float> land_values, float water_level,
              std::size_t cells, float base) {
    if (cells > elevation.size()) cells = elevation.size();
    bool any = false;
    std::uint32_t best = 0;
    for (std::size_t i = 0; i < cells; ++i) {
        if (is_land_cell(land_values, i, water_level)) continue;
        const std::uint32_t key = detail::total_order_bits(elevation[i]);
        // 0 is itself a possible key, so `any`, not `best`, tells whether water was found. Integer
        // keys keep the result independent of cell order even with NaN.
        if (!any || key > best) best = key;
        any = true;
    }
    return any ? detail::from_total_order_bits(best) : base;
}

}  // namespace corvale::viewer
