#pragma once
// A typed "nan" or "inf" passes the drag values' range clamp (every
// comparison with NaN is false), so the rows put the previous value back.

#include <cmath>
#include <type_traits>

namespace corvale::viewer {

// Restores `before` when the edited value is not finite; true when it did.
template <class T>
constexpr bool reject_non_finite(T& value, T before) {
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value)) {
            value = before;
            return true;
        }
    }
    return false;
}

}  // namespace corvale::viewer
