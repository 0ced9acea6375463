/*
 * Splits the monotonic interval into whole seconds and leftover nanoseconds: 1.5 s becomes 1 +
 * 500000000 / 1e9, times 1000, giving 1500.0.
 */
#include "platform/elapsed.hpp"

namespace platform {

double elapsed_ms(std::chrono::steady_clock::time_point start) {
    const auto d = std::chrono::steady_clock::now() - start;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(d);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(d - secs);
    return (static_cast<double>(secs.count()) + static_cast<double>(nanos.count()) / 1e9) * 1000.0;
}

}  // namespace platform
