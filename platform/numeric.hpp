#pragma once
// Numeric rules shared by every kernel: rounding half away from zero,
// saturating float-to-integer casts (NaN -> 0), NaN-ignoring min/max and
// IEEE total-order keys for sorting floats.

#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

namespace platform {

inline float round_half_away(float v) { return std::round(v); }
inline double round_half_away(double v) { return std::round(v); }

// Float to integer, saturating at the type's bounds; NaN gives 0.
template <std::integral I, std::floating_point F>
constexpr I saturating_cast(F v) {
    if (std::isnan(v)) return 0;
    constexpr F kLo = static_cast<F>(std::numeric_limits<I>::min());
    // kHi is a power of two (or one less, unrepresentable) so compare with >=.
    constexpr F kHi = static_cast<F>(std::numeric_limits<I>::max());
    if (v <= kLo) return std::numeric_limits<I>::min();
    if (v >= kHi) return std::numeric_limits<I>::max();
    return static_cast<I>(v);
}

// Rounded half away from zero, then saturated.
template <std::integral I, std::floating_point F>
constexpr I round_to(F v) {
    return saturating_cast<I>(std::round(v));
}

// min/max that return the other operand when one is NaN.
template <std::floating_point F>
constexpr F nan_min(F a, F b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return b < a ? b : a;
}
template <std::floating_point F>
constexpr F nan_max(F a, F b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return b > a ? b : a;
}

// Keys whose signed integer order is the IEEE 754 total order.
constexpr std::int32_t total_order_key(float v) {
    auto bits = std::bit_cast<std::int32_t>(v);
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}
constexpr std::int64_t total_order_key(double v) {
    auto bits = std::bit_cast<std::int64_t>(v);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}
template <std::floating_point F>
constexpr bool total_less(F a, F b) {
    return total_order_key(a) < total_order_key(b);
}

// smoothstep on u clamped to [0, 1]: u * u * (3 - 2u).
inline float smoothstep(float u) {
    u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
    return u * u * (3.0f - 2.0f * u);
}
inline double smoothstep(double u) {
    u = u < 0.0 ? 0.0 : (u > 1.0 ? 1.0 : u);
    return u * u * (3.0 - 2.0 * u);
}

}  // namespace platform
