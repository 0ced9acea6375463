#pragma once
// The fixed colours and colour ramps of the layer views.

#include <array>
#include <cstdint>
#include <span>

#include "corvale/src/viewer/render/rgba_image.hpp"

namespace corvale::viewer {

using Rgb = std::array<std::uint8_t, 3>;

inline constexpr Rgba kWaterColor{40, 80, 200, 255};
inline constexpr Rgba kLakeColor{40, 140, 255, 255};
inline constexpr Rgba kRiverColor{110, 220, 230, 255};
inline constexpr Rgba kSeedMarkerColor{0, 0, 0, 255};

inline constexpr std::array<Rgb, 3> kRainfallRamp{{{140, 100, 60}, {70, 160, 60}, {40, 120, 200}}};
inline constexpr std::array<Rgb, 5> kTemperatureRamp{
    {{0, 0, 255}, {0, 255, 255}, {0, 255, 0}, {255, 255, 0}, {255, 0, 0}}};

// A real channel value as a byte: trunc(clamp(c, 0, 255)); NaN gives 0.
inline std::uint8_t channel_byte(float c) {
    if (!(c > 0.0f)) return 0;  // also NaN
    if (c >= 255.0f) return 255;
    return static_cast<std::uint8_t>(c);
}

// The ramp at v (clamped to [0, 1]) with stops evenly spaced; at least two
// stops. Interpolated per channel in single precision.
Rgba ramp_color(std::span<const Rgb> stops, float v);

inline Rgba rainfall_color(float moisture) { return ramp_color(kRainfallRamp, moisture); }
inline Rgba temperature_color(float temperature) { return ramp_color(kTemperatureRamp, temperature); }

// (12, 14, 26) at 0 to (255, 205, 90) at 1; u is clamped to [0, 1].
Rgba travel_cost_color(float u);

// ((135 p) mod 256, (177 p) mod 256, (71 p) mod 256); plate 0 is black.
Rgba plate_color(std::uint32_t plate);

}  // namespace corvale::viewer
