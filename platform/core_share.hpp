#pragma once
// Whether other programs share this machine's cores: the processor time the
// whole system spent busy lately, less this process's own, from /proc. Work
// that would run on one thread of a quiet machine spreads over more when
// the cores are shared, since each thread then gets only part of a core.

#include <cstdint>
#include <optional>

namespace platform {

// Processor time counters, in clock ticks: the system's busy time (all but
// idle and waiting for disks) and this process's (user and system).
struct CoreTimes {
    std::uint64_t system_busy = 0;
    std::uint64_t own = 0;
};

// Parses the first line of /proc/stat ("cpu  user nice system idle iowait
// ...") and the text of /proc/self/stat; nullopt when either is malformed.
std::optional<CoreTimes> parse_core_times(const char* proc_stat, const char* self_stat);

// Cores' worth of other programs' work between two readings `wall_ticks`
// clock ticks apart.
double other_cores(const CoreTimes& before, const CoreTimes& after, double wall_ticks);

// True while other programs kept at least one core busy over the last
// reading interval (a quarter second); false when /proc cannot be read.
// Cheap enough to call every simulated day: /proc is read at most once an
// interval, by one thread at a time.
bool cores_shared();

}  // namespace platform
