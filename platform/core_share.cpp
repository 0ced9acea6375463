#include "platform/core_share.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {
namespace {

constexpr auto kInterval = std::chrono::milliseconds(250);
constexpr double kSharedFrom = 1.0;  // cores' worth of other work

bool read_file(const char* path, std::string& out) {
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) return false;
    char buffer[4096];
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    out.assign(buffer, n);
    return n > 0;
}

// Reads `count` unsigned numbers separated by spaces from `p`; false when
// one is missing.
bool read_numbers(const char* p, std::uint64_t* out, int count) {
    for (int i = 0; i < count; ++i) {
        while (*p == ' ') ++p;
        if (*p < '0' || *p > '9') return false;
        char* end = nullptr;
        out[i] = std::strtoull(p, &end, 10);
        p = end;
    }
    return true;
}

}  // namespace

std::optional<CoreTimes> parse_core_times(const char* proc_stat, const char* self_stat) {
    if (std::strncmp(proc_stat, "cpu ", 4) != 0) return std::nullopt;
    // The busy time is every field but idle and iowait (user nice system
    // idle iowait irq softirq steal guest guest_nice), however many this
    // kernel lists; guest and guest_nice are already counted in user and nice.
    std::uint64_t total = 0;
    int fields = 0;
    for (const char* p = proc_stat + 4;; ++fields) {
        while (*p == ' ') ++p;
        if (*p < '0' || *p > '9') break;
        char* end = nullptr;
        const std::uint64_t v = std::strtoull(p, &end, 10);
        p = end;
        if (fields != 3 && fields != 4 && fields != 8 && fields != 9) total += v;
    }
    if (fields < 5) return std::nullopt;
    // The command name may hold spaces and parentheses: the fields after it
    // start after the last ')'. utime and stime are the 12th and 13th then.
    const char* close = std::strrchr(self_stat, ')');
    if (close == nullptr) return std::nullopt;
    const char* p = close + 1;
    for (int field = 0; field < 11; ++field) {
        while (*p == ' ') ++p;
        if (*p == '\0') return std::nullopt;
        while (*p != ' ' && *p != '\0') ++p;
    }
    std::uint64_t own[2] = {};
    if (!read_numbers(p, own, 2)) return std::nullopt;
    return CoreTimes{total, own[0] + own[1]};
}

double other_cores(const CoreTimes& before, const CoreTimes& after, double wall_ticks) {
    if (wall_ticks <= 0.0 || after.system_busy < before.system_busy) return 0.0;
    const double busy = static_cast<double>(after.system_busy - before.system_busy);
    const double own = after.own >= before.own ? static_cast<double>(after.own - before.own) : 0.0;
    return busy > own ? (busy - own) / wall_ticks : 0.0;
}

bool cores_shared() {
    static std::atomic<bool> shared{false};
    static std::atomic<std::int64_t> next_ns{0};
    static std::atomic_flag reading = ATOMIC_FLAG_INIT;
    static std::optional<CoreTimes> last;  // guarded by `reading`
    static std::chrono::steady_clock::time_point last_at;
    const auto now = std::chrono::steady_clock::now();
    const std::int64_t now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    if (now_ns < next_ns.load(std::memory_order_relaxed) || reading.test_and_set(std::memory_order_acquire)) {
        return shared.load(std::memory_order_relaxed);
    }
    std::string proc_stat, self_stat;
    std::optional<CoreTimes> times;
    if (read_file("/proc/stat", proc_stat) && read_file("/proc/self/stat", self_stat)) {
        times = parse_core_times(proc_stat.c_str(), self_stat.c_str());
    }
    if (times && last) {
        static const double ticks_per_s = [] {
            const long t = sysconf(_SC_CLK_TCK);
            return t > 0 ? static_cast<double>(t) : 100.0;
        }();
        const double wall_ticks = std::chrono::duration<double>(now - last_at).count() * ticks_per_s;
        shared.store(other_cores(*last, *times, wall_ticks) >= kSharedFrom, std::memory_order_relaxed);
    } else if (!times) {
        shared.store(false, std::memory_order_relaxed);
    }
    last = times;
    last_at = now;
    next_ns.store(now_ns + std::chrono::duration_cast<std::chrono::nanoseconds>(kInterval).count(),
                  std::memory_order_relaxed);
    reading.clear(std::memory_order_release);
    return shared.load(std::memory_order_relaxed);
}

}  // namespace platform
