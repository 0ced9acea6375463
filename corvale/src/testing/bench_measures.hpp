#pragma once
// What the benchmarks report besides time: the process's resident memory
// and processor time, and the elapsed_ms of a logged event.

#include "platform/log.hpp"

namespace corvale::testing {

// Peak and current resident set size in MiB (VmHWM, VmRSS); 0 where
// /proc/self/status cannot be read.
double peak_rss_mib();
double current_rss_mib();

// Lets the next peak be measured on its own (Linux: "5" resets VmHWM to the
// current resident size).
void reset_peak_rss();

// Processor time of every thread of the process so far (user and system),
// in seconds.
double process_cpu_seconds();

// The event's elapsed_ms field; 0 when it has none or it is not a number.
double elapsed_ms_field(const platform::log::Event& event);

}  // namespace corvale::testing
