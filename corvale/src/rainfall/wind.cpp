/*
 * Works out how strongly each sweep direction counts in each row. row_direction_weights gets an
 * angle per row, which varies with latitude only from two circulation bands up, and turns it into
 * weights that the sweeps multiply into their results.
 */
#include "corvale/src/rainfall/wind.hpp"

#include <cmath>

#include "platform/numeric.hpp"

namespace corvale {

namespace {

constexpr float kMinWeightSum = 1.0f / 8388608.0f;  // 2^-23

float clamp_to(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

float row_wind_angle(const RainfallSettings& settings, std::uint32_t y, std::uint32_t height) {
    const float base = settings.wind_direction_degrees;
    if (settings.circulation_bands < 2) return base;
    const float latitude = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
    const float wave = std::sin(latitude * (static_cast<float>(settings.circulation_bands) * 3.1415927f));
    // A clamped wave of 1 gives the base angle and -1 gives base + 180, the opposite wind.
    return base + 90.0f * (1.0f - clamp_to(settings.circulation_band_sharpness * wave, -1.0f, 1.0f));
}

DirectionWeights direction_weights(float angle, float spread) {
    DirectionWeights w{};
    if (spread > 0.0f) {
        float sum = 0.0f;
        for (int i = 0; i < 8; ++i) {
            float d = std::fmod(45.0f * static_cast<float>(i) - angle, 360.0f);
            // Wraps to the shorter way round: bearing 315 against angle 0 becomes -45.
            if (d > 180.0f) d -= 360.0f;
            if (d < -180.0f) d += 360.0f;
            const float ad = std::fabs(d);
            w[i] = ad < spread ? std::cos(ad * 1.5707964f / spread) : 0.0f;
            sum = i == 0 ? w[i] : sum + w[i];
        }
        if (sum > kMinWeightSum) {
            for (float& v : w) v /= sum;
            return w;
        }
        w = DirectionWeights{};
    }
    const std::int64_t k = platform::round_to<std::int64_t>(angle / 45.0f);
    // The mask wraps negative indices too: angle -45 gives k = -1, which selects direction 7.
    w[static_cast<std::size_t>(static_cast<std::uint64_t>(k) & 7u)] = 1.0f;
    return w;
}

std::vector<DirectionWeights> row_direction_weights(const RainfallSettings& settings, std::uint32_t height) {
    std::vector<DirectionWeights> rows(height);
    for (std::uint32_t y = 0; y < height; ++y) {
        rows[y] = direction_weights(row_wind_angle(settings, y, height), settings.wind_spread_degrees);
    }
    return rows;
}

}  // namespace corvale
