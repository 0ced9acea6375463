/*
 * Stretches the land cells in place. Their values are first gathered into a separate vector,
 * because selecting the two percentiles reorders it while the raster must keep its cell order. The
 * two selected values then anchor a second pass that writes the land cells back.
 */
#include "corvale/src/rainfall/normalize.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/numeric.hpp"

namespace corvale {

namespace {

constexpr float kMinSpread = 1.0f / 8388608.0f;  // 2^-23

float clamp_to(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

void normalize_land_moisture(std::span<float> moisture, std::span<const std::uint8_t> land, float clip) {
    std::vector<float> values;
    for (std::size_t i = 0; i < moisture.size(); ++i) {
        if (land[i]) values.push_back(moisture[i]);
    }
    if (values.empty()) return;
    const std::size_t n = values.size();
    const double c = static_cast<double>(clamp_to(clip, 0.0f, 0.49f));
    const double last = static_cast<double>(n - 1);
    // For 101 land values and clip 0.02, last is 100 and the indices are 2 and 98.
    const std::size_t lo_index = std::min(platform::round_to<std::size_t>(last * c), n - 1);
    const std::size_t hi_index = std::min(platform::round_to<std::size_t>((1.0 - c) * last), n - 1);
    // Only two order statistics are needed; selecting them gives the values a
    // full sort in the IEEE total order would put there.
    auto less = [](float a, float b) { return platform::total_less(a, b); };
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(lo_index), values.end(), less);
    const float lo = values[lo_index];
    // lo is read before this selection, which may move another value into lo_index.
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(hi_index), values.end(), less);
    const float hi = values[hi_index];
    const float spread = hi - lo;
    // The negated comparison also returns for a NaN spread.
    if (!(spread > kMinSpread)) return;
    for (std::size_t i = 0; i < moisture.size(); ++i) {
        if (land[i]) moisture[i] = clamp_to((moisture[i] - lo) / spread, 0.0f, 1.0f);
    }
}

}  // namespace corvale
