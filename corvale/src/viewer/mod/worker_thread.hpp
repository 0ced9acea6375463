#pragma once
// The threads stage workers run on, counted while they hold anything: the
// program waits for the count to reach zero before it ends, so no worker is
// left freeing its copies of the inputs, or writing to the log or the pool,
// while the process goes.

#include <cstddef>
#include <functional>
#include <thread>

namespace corvale::viewer {

// Starts a thread that runs `work` and then destroys it, with everything it
// captured, before the thread stops counting as running. A thread the
// system refuses stops the program ("failed to spawn thread").
std::thread start_counted_thread(std::move_only_function<void()> work);

// Threads started so far whose work has not been destroyed yet.
std::size_t running_stage_workers();

}  // namespace corvale::viewer
