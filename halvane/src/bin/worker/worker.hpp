#pragma once
// The simulation worker: the program's one background thread. It loads the
// definitions, generates the world, builds and founds the engine, renders
// the overview, then steps the simulation at the chosen speed and publishes
// a snapshot at most every 200 ms. It talks to the GUI only through the two
// channels and repaint requests.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "halvane/src/bin/worker/messages.hpp"
#include "halvane/src/lib/engine/engine.hpp"
#include "platform/error.hpp"

namespace halvane::viewer {

inline constexpr const char* kWorkerTarget = "halvane::bin::worker";
inline constexpr const char* kWorkerThreadName = "halvane-worker";
inline constexpr std::chrono::milliseconds kSnapshotInterval{200};

struct WorkerOptions {
    // Asks the GUI for a frame; safe from the worker thread. May be empty.
    std::function<void()> request_repaint;
    // Where the definitions are read from; none: the program's data folder.
    std::optional<std::filesystem::path> data_dir;
};

// The generator settings for a world: the built-in defaults with seed, size,
// zoom, chunk size and generation cap overridden. Fails, before anything is
// generated, on a chunk size or a world whose tiles leave the i32 range.
platform::Result<corvale::WorldSettings> world_settings_for(const RegenerationSettings& settings);

// Everything one world brings; released on regeneration and at the end.
struct Generation {
    std::shared_ptr<const Bytes> overview;
    std::shared_ptr<const corvale::GeneratedWorld> world;
    std::unique_ptr<HalvaneEngine> engine;
    Size2 overview_size;
};

// Generation steps in order, the definitions (and the goods their kinds
// name) before the world; any failure carries its context ("loading goods",
// "generating world", ...).
platform::Result<Generation> generate(const RegenerationSettings& settings, const WorkerOptions& options);

// The worker's body; returns when it ends (Shutdown, or the GUI has gone).
void run_worker(CommandReceiver commands, EventSender events, WorkerOptions options, RegenerationSettings settings,
                SimSpeed speed);

// The thread's entry: run_worker, with anything thrown out of it logged as
// an error instead of taking the process down. The GUI then sees the event
// channel closed.
void worker_thread_main(CommandReceiver commands, EventSender events, WorkerOptions options,
                        RegenerationSettings settings, SimSpeed speed);

}  // namespace halvane::viewer
