#pragma once
// Compact storage of world rasters: one u16 or u8 code per cell with an
// offset and step, and the quantisers that produce them. Every reader
// dequantises with one fused multiply-add, fma(step, code, offset).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/huge_alloc.hpp"

namespace corvale {

template <class Code>
struct QuantizedRaster {
    platform::Raster<Code> codes;  // row-major, index = y * width + x
    float offset = 0.0f;           // value of code 0
    float step = 0.0f;             // 0 for a constant or empty raster
    friend bool operator==(const QuantizedRaster&, const QuantizedRaster&) = default;
};

using QuantizedRasterU16 = QuantizedRaster<std::uint16_t>;
using QuantizedRasterU8 = QuantizedRaster<std::uint8_t>;

// step * code + offset with exactly one rounding.
template <class Code>
inline float dequantize(const QuantizedRaster<Code>& raster, Code code) {
    return std::fma(raster.step, static_cast<float>(code), raster.offset);
}

// The value of cell i, or 0 when i is beyond the codes.
template <class Code>
inline float dequantized_at(const QuantizedRaster<Code>& raster, std::uint64_t i) {
    return i < raster.codes.size() ? dequantize(raster, raster.codes[static_cast<std::size_t>(i)]) : 0.0f;
}

// The coast-distance code of a distance in cells: ceil(d / 0.25) clamped to
// 0..255, NaN giving 0.
inline std::uint8_t distance_code_u8(float d) {
    // d * 4 is exactly d / 0.25; NaN fails the first test and gives 0.
    float c = std::ceil(d * 4.0f);
    c = c > 0.0f ? c : 0.0f;
    c = c < 255.0f ? c : 255.0f;
    return static_cast<std::uint8_t>(static_cast<int>(c));
}

// Minimum and maximum ignoring NaN; an empty or all-NaN input gives
// (3.4028235e38, -3.4028235e38).
struct ValueRange {
    float min;
    float max;
};
ValueRange nan_ignoring_range(std::span<const float> values);

// The smallest code c in 0..65534 with fma(step, c, offset) >= threshold,
// by binary search; 65535 when none (also for a NaN threshold).
std::uint16_t threshold_code(float offset, float step, float threshold);

// The u16 code of v that keeps v's side of the threshold: values at or above
// it get codes at or above t, values below get codes below t.
std::uint16_t land_preserving_code(float v, float offset, float step, float threshold, std::uint16_t t);

// u16 quantiser that keeps the land/water split at `threshold` exact.
QuantizedRasterU16 quantize_raster(std::span<const float> values, float threshold);
// Plain quantisers over the raster's range.
QuantizedRasterU16 quantize_raster_u16(std::span<const float> values);
QuantizedRasterU8 quantize_raster_u8(std::span<const float> values);
// Distances in cells, rounded up to a quarter cell: offset 0, step 0.25,
// saturating at 63.75.
QuantizedRasterU8 quantize_distance_u8(std::span<const float> distances);

}  // namespace corvale
