#pragma once
// Elapsed time as the log events report it.

#include <chrono>

namespace platform {

// Milliseconds from a monotonic instant until now, as a real number: whole
// seconds plus nanoseconds, so long runs keep their sub-millisecond part.
double elapsed_ms(std::chrono::steady_clock::time_point start);

}  // namespace platform
