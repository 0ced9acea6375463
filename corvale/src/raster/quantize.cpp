/*
 * Stores floats as integer codes with an offset and a step, so that a code decodes to step * code
 * + offset. The plain and threshold versions first scan for the value range, derive the step from
 * it and then code the cells in parallel; distances skip the scan and use a fixed step. The
 * threshold version also finds the first code that decodes to the threshold or above, and moves
 * codes that rounding put on the wrong side.
 */
#include "corvale/src/raster/quantize.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/numeric.hpp"
#include "platform/pool.hpp"

namespace corvale {

namespace {

constexpr float kLargestFinite = 3.4028235e38f;
// Cells per parallel task. Chunk bounds depend only on the length, so the
// ordered combination of chunk results does not depend on the thread count.
constexpr std::size_t kGrain = std::size_t{1} << 16;

// The range of one chunk, running minimum and maximum as in a sequential
// scan (a NaN never replaces either, and of equal values the first stays).
ValueRange scan_range(std::span<const float> values, ValueRange acc) {
    for (const float v : values) {
        acc.min = v < acc.min ? v : acc.min;
        acc.max = v > acc.max ? v : acc.max;
    }
    return acc;
}

// Each code depends on its own value alone, so chunks can finish in any order. code_of is copied
// into the tasks and may run on several threads at once.
template <class Code, class CodeOf>
platform::Raster<Code> code_cells(std::span<const float> values, CodeOf code_of) {
    auto codes = platform::make_raster<Code>(values.size());
    // Plain pointers: a u8 store may alias anything, which would make the
    // loop reload the vector's own pointer on every cell.
    Code* const out = codes.data();
    const float* const in = values.data();
    platform::parallel_chunks(0, values.size(), kGrain, [=](std::size_t lo, std::size_t hi) {
        for (std::size_t i = lo; i < hi; ++i) out[i] = code_of(in[i]);
    });
    return codes;
}

template <class Code>
QuantizedRaster<Code> quantize_plain(std::span<const float> values) {
    // The highest code, which is also the number of steps between minimum and maximum. For u8 and
    // values from 0 to 510 the step is 2, and 100 becomes code 50.
    constexpr float kLevels = static_cast<float>(std::numeric_limits<Code>::max());
    const ValueRange range = nan_ignoring_range(values);
    const float step = (range.max - range.min) / kLevels;
    QuantizedRaster<Code> out;
    out.offset = range.min;
    // Written as a negation so that a NaN step is caught too. A constant raster gives 0, and an
    // empty or all-NaN one gives a negative step because its range is still inverted.
    if (!(step > 0.0f)) {
        out.codes.assign(values.size(), Code{0});
        out.step = 0.0f;
        return out;
    }
    out.step = step;
    const float min = range.min;
    out.codes = code_cells<Code>(values, [min, step](float v) {
        return platform::round_to<Code>((v - min) / step);
    });
    return out;
}

}  // namespace

ValueRange nan_ignoring_range(std::span<const float> values) {
    const ValueRange empty{kLargestFinite, -kLargestFinite};
    if (values.size() <= kGrain) return scan_range(values, empty);
    const std::size_t chunks = (values.size() + kGrain - 1) / kGrain;
    std::vector<ValueRange> partial(chunks, empty);
    platform::parallel_chunks(0, values.size(), kGrain, [&](std::size_t lo, std::size_t hi) {
        // Chunks start at multiples of kGrain, so each has its own slot and no lock is needed. A
        // chunk of NaNs leaves the inverted range, which cannot win below.
        partial[lo / kGrain] = scan_range(values.subspan(lo, hi - lo), empty);
    });
    ValueRange acc = empty;
    // Taken in chunk order, so of equal values such as 0 and -0 the first stays, as in a single
    // scan.
    for (const ValueRange& p : partial) {
        acc.min = p.min < acc.min ? p.min : acc.min;
        acc.max = p.max > acc.max ? p.max : acc.max;
    }
    return acc;
}

// Binary search for the smallest code that decodes to the threshold or above; it needs decoded
// values that do not fall as codes rise. With offset 0, step 0.5 and threshold 10.2 the answer is
// 21, since 20 decodes to 10.0. If no lower code gets there, 65535 is returned untested.
std::uint16_t threshold_code(float offset, float step, float threshold) {
    std::uint32_t lo = 0;
    std::uint32_t hi = 65535;
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (std::fma(step, static_cast<float>(mid), offset) >= threshold) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return static_cast<std::uint16_t>(lo);
}

// t must come from threshold_code with the same offset, step and threshold. With offset 0, step 1
// and threshold 10.4, t is 11: 10.45 rounds to 10 and is raised to 11. With threshold 9.6, t is 10
// and 9.55 is lowered from 10 to 9.
std::uint16_t land_preserving_code(float v, float offset, float step, float threshold, std::uint16_t t) {
    // A NaN counts as below the threshold and takes the highest code on that side, or 0 when there
    // is none.
    if (std::isnan(v)) return t == 0 ? 0 : static_cast<std::uint16_t>(t - 1);
    const std::int64_t r = platform::round_to<std::int64_t>((v - offset) / step);
    // Signed 64-bit, because t - 1 is -1 when t is 0; the clamp brings that back to 0.
    const std::int64_t code = v >= threshold ? std::max<std::int64_t>(r, t) : std::min<std::int64_t>(r, t - 1);
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(code, 0, 65535));
}

QuantizedRasterU16 quantize_raster(std::span<const float> values, float threshold) {
    const ValueRange range = nan_ignoring_range(values);
    const float step = (range.max - range.min) / 65535.0f;
    QuantizedRasterU16 out;
    out.offset = range.min;
    if (!(step > 0.0f)) {
        out.codes.assign(values.size(), 0);
        out.step = 0.0f;
        return out;
    }
    out.step = step;
    const float min = range.min;
    // Found once for the raster, from the very offset and step stored in the result, or decoded
    // cells could change sides.
    const std::uint16_t t = threshold_code(min, step, threshold);
    out.codes = code_cells<std::uint16_t>(values, [=](float v) {
        return land_preserving_code(v, min, step, threshold, t);
    });
    return out;
}

QuantizedRasterU16 quantize_raster_u16(std::span<const float> values) { return quantize_plain<std::uint16_t>(values); }

QuantizedRasterU8 quantize_raster_u8(std::span<const float> values) { return quantize_plain<std::uint8_t>(values); }

QuantizedRasterU8 quantize_distance_u8(std::span<const float> distances) {
    QuantizedRasterU8 out;
    out.offset = 0.0f;
    // A fixed scale makes codes comparable between rasters: code 8 is 2 cells in each.
    out.step = 0.25f;
    out.codes = code_cells<std::uint8_t>(distances, distance_code_u8);
    return out;
}

}  // namespace corvale
