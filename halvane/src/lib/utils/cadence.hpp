#pragma once
// How often a daily system of a settlement runs.

#include <cstdint>
#include <optional>

namespace halvane {

// An optional period in days: none runs every day, p > 0 on multiples of p,
// 0 only on day 0.
struct SystemCadence {
    std::optional<std::uint32_t> period;
    friend bool operator==(const SystemCadence&, const SystemCadence&) = default;
};

constexpr bool is_due(const SystemCadence& cadence, std::uint64_t day) {
    if (!cadence.period) return true;
    if (*cadence.period == 0) return day == 0;
    return day % *cadence.period == 0;
}

}  // namespace halvane
