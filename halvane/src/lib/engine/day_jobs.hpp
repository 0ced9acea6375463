#pragma once
// How a day's settlement phase is cut into jobs. Waking a thread and moving
// a town's data to its core costs about as much as a small town's day, so
// light towns share a job: a small world's day then runs on one or two
// threads, and only a heavy phase spreads over the crew.

#include <cstddef>
#include <span>
#include <vector>

namespace halvane {

// Groups towns, in the order given, into jobs: a town of at least
// `job_weight` is a job alone; lighter ones are taken in order into one job
// until it weighs `job_weight` or the next town would be one alone. Towns
// that weigh less than `spread_from` in all are one job: spread over
// threads, so little work costs more in wake-ups and in towns' data moving
// between cores than it saves. Returns the jobs' bounds: job j is positions
// [bounds[j], bounds[j + 1]) of the list, so there is one more bound than
// jobs (just {0} for no towns). The cut depends on nothing but the weights
// and the two limits.
std::vector<std::size_t> group_day_jobs(std::span<const std::size_t> weights, std::size_t job_weight,
                                        std::size_t spread_from = 0);

}  // namespace halvane
