#pragma once
// Stretches the land cells' moisture to 0..1 between two percentiles.

#include <cstdint>
#include <span>

namespace corvale {

// lo and hi are the land values at the clip fraction from each end (clip
// clamped to 0..0.49, positions rounded half away from zero); when they are
// more than 2^-23 apart every land value becomes clamp((v - lo) / (hi - lo),
// 0, 1). Cells with land 0 are left alone.
void normalize_land_moisture(std::span<float> moisture, std::span<const std::uint8_t> land, float clip);

}  // namespace corvale
