/*
 * Reads the process's resident memory from Linux's /proc, its processor time from getrusage and a
 * duration from a log event, with 0 standing for a value that is not there.
 */
#include "corvale/src/testing/bench_measures.hpp"

#include <fstream>
#include <string>
#include <string_view>
#include <variant>

#include <sys/resource.h>

namespace corvale::testing {

namespace {

double status_mib(std::string_view key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The key has to start the line; stod skips the padding and stops at the unit, so "VmRSS:
        // 20480 kB" gives 20.
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(key.size())) / 1024.0;  // kB
    }
    return 0.0;
}

}  // namespace

double peak_rss_mib() { return status_mib("VmHWM:"); }

double current_rss_mib() { return status_mib("VmRSS:"); }

void reset_peak_rss() {
    std::ofstream clear("/proc/self/clear_refs");
    // The text is buffered and reaches the kernel when the stream closes on return.
    clear << "5";
}

double elapsed_ms_field(const platform::log::Event& event) {
    const auto* f = event.field("elapsed_ms");
    return f && std::holds_alternative<double>(f->get()) ? std::get<double>(f->get()) : 0.0;
}

double process_cpu_seconds() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
    };
    return seconds(use.ru_utime) + seconds(use.ru_stime);
}

}  // namespace corvale::testing
