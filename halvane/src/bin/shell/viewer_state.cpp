/*
 * Holds the window's side of the viewer: it starts the simulation worker, sends it commands over
 * one channel and applies the events that come back over another. Draining hands events one by one
 * to the handler, which updates the status line, the snapshot and the map textures. A count of
 * unanswered regenerations links the two directions, so that events of a world already given up
 * are not shown. The snapshot's world id decides whether the view starts afresh or just gets new
 * data.
 */
#include "halvane/src/bin/shell/viewer_state.hpp"

#include <pthread.h>

#include <algorithm>
#include <random>
#include <system_error>

#include <fmt/format.h>

#include "corvale/src/settings/default_settings.hpp"
#include "platform/error.hpp"
#include "platform/log.hpp"

namespace halvane::viewer {
namespace {

// Nearest filtering keeps the overview's pixels sharp when enlarged; linear filtering blends the
// territory layer's edges.
constexpr gui::TextureOptions kOverviewOptions{gui::TextureFilter::nearest, gui::TextureFilter::nearest};
constexpr gui::TextureOptions kTerritoryOptions{gui::TextureFilter::linear, gui::TextureFilter::linear};

void take_snapshot(ViewerState& state, std::shared_ptr<const ViewSnapshot> s, gui::TextureManager& textures) {
    // With no snapshot held, as after regenerate_world, the next one counts as a new world
    // whatever its id. Later days of the same world skip this block and so keep the user's
    // selection, pan and zoom.
    if (!state.snapshot || state.snapshot->world_id != s->world_id) {
        const std::span<const std::uint8_t> rgb = s->overview_pixels ? std::span<const std::uint8_t>(*s->overview_pixels)
                                                                     : std::span<const std::uint8_t>();
        state.overview_texture = textures.load(fmt::format("civ-world-{}", s->world_id),
                                               gui::from_rgb(s->overview_size.width, s->overview_size.height, rgb),
                                               kOverviewOptions);
        state.detail_lattice.reset();
        state.fit_pending = true;
        state.auto_fit = true;
        state.selection = s->settlements.empty() ? std::nullopt : std::optional<SettlementId>(s->settlements.front().id);
        // Emptying the handle makes the code below load a new texture instead of updating the old
        // world's.
        state.territory_texture = gui::Texture();
    }
    const std::span<const std::uint8_t> rgba = s->territory_pixels ? std::span<const std::uint8_t>(*s->territory_pixels)
                                                                   : std::span<const std::uint8_t>();
    gui::ColorImage territory = gui::from_rgba_unmultiplied(s->territory_size.width, s->territory_size.height, rgba);
    if (!state.territory_texture) {
        state.territory_texture = textures.load("civ-territory", std::move(territory), kTerritoryOptions);
    } else {
        textures.set(state.territory_texture, std::move(territory), kTerritoryOptions);
    }
    state.generating = false;
    // The status must be read before the next line moves the pointer away.
    state.status = day_status(*s);
    state.snapshot = std::move(s);
}

}  // namespace

// Asks the worker to stop but does not wait for it, so closing the window is not held up by a long
// generation. Detaching is needed because destroying a joinable thread ends the process.
ViewerState::~ViewerState() {
    send_command(*this, Shutdown{});
    if (worker && worker->joinable()) worker->detach();
}

// Raises values that are too small and sets no upper limit: 0 settlements become 1, 10 world
// chunks become 64 and a chunk size of 0 becomes 1. `seed` counts only if the command line gave
// none.
RegenerationSettings first_world_settings(const Cli& cli, std::uint32_t default_chunk_size, std::uint64_t seed) {
    RegenerationSettings s;
    s.seed = cli.seed.value_or(seed);
    s.settlements = std::max<std::uint64_t>(cli.settlements, 1);
    s.world_chunks = std::max<std::uint32_t>(cli.world_chunks, 64);
    s.chunk_size = std::max<std::uint32_t>(cli.chunk_size.value_or(default_chunk_size), 1);
    s.generation_size = std::max<std::uint32_t>(cli.generation_size, 64);
    return s;
}

SimSpeed initial_speed(const Cli& cli) { return cli.paused ? SimSpeed::Paused : SimSpeed::ThirtyDays; }

std::uint64_t random_seed() {
    std::random_device device;
    // The first draw fills the upper 32 bits and the second the lower.
    return (std::uint64_t{device()} << 32) ^ std::uint64_t{device()};
}

std::unique_ptr<ViewerState> start_viewer(const Cli& cli, WorkerOptions options) {
    const std::uint32_t default_chunk = corvale::load_default_world_settings().chunk_size;
    // The 0 is never used as a seed: it is passed only when cli.seed is set, and that one wins.
    const RegenerationSettings settings = first_world_settings(cli, default_chunk, cli.seed ? 0 : random_seed());
    const SimSpeed speed = initial_speed(cli);
    auto [command_sender, command_receiver] = platform::make_channel<WorkerCommand>();
    auto [event_sender, event_receiver] = platform::make_channel<WorkerEvent>();
    auto state = std::make_unique<ViewerState>(std::move(command_sender), std::move(event_receiver));
    try {
        state->worker.emplace(worker_thread_main, std::move(command_receiver), std::move(event_sender), std::move(options),
                              settings, speed);
    } catch (const std::system_error& e) {
        // This call must not return, as the next statement dereferences the worker.
        platform::fatal(fmt::format("failed to start simulation worker: {}", e.what()));
    }
    pthread_setname_np(state->worker->native_handle(), kWorkerThreadName);
    // The state records the same settings and speed the worker was given, so both sides start in
    // step.
    state->regeneration = settings;
    state->speed = speed;
    state->status = kWaitingStatus;
    return state;
}

std::string generating_status(const RegenerationSettings& s) {
    return fmt::format("Generating {}×{} chunks ({}×{} tiles each) for seed {}…", s.world_chunks, s.world_chunks,
                       s.chunk_size, s.chunk_size, s.seed);
}

std::string day_status(const ViewSnapshot& s) {
    const double years = static_cast<double>(s.day) / 365.0;
    const std::size_t n = s.settlements.size();
    // std::all_of is true for an empty range; without the n > 0 test a world with no settlements
    // would be reported as died out. Day 730 with one living settlement reads "2.00 years · 1
    // settlement".
    const bool all_dead = n > 0 && std::all_of(s.settlements.begin(), s.settlements.end(),
                                               [](const SettlementView& v) { return v.summary.population == 0; });
    if (all_dead) return fmt::format("Day {} · {:.2f} years · every settlement has died", s.day, years);
    return fmt::format("Day {} · {:.2f} years · {} settlement{}", s.day, years, n, n == 1 ? "" : "s");
}

void handle_worker_event(ViewerState& state, WorkerEvent event, gui::TextureManager& textures) {
    if (auto* g = std::get_if<Generating>(&event)) {
        // Each Generating answers one Regenerate. After two quick requests the count is 2: the
        // first answer makes it 1 and that world's snapshots are still dropped; the second makes
        // it 0 and snapshots are accepted again. The test keeps the unsigned-style count from
        // passing below zero.
        if (state.unanswered_regenerations > 0) --state.unanswered_regenerations;
        state.generating = true;
        state.status = generating_status(g->settings);
    } else if (state.unanswered_regenerations > 0) {
        // Sent before the worker read the Regenerate: the old world's.
        return;
    } else if (auto* s = std::get_if<SnapshotReady>(&event)) {
        if (s->snapshot) take_snapshot(state, std::move(s->snapshot), textures);
    } else {
        state.generating = false;
        // std::get throws for any other alternative, so a new event kind needs its own branch
        // above.
        state.status = "Generation failed: " + std::get<Failed>(event).text;
    }
}

void drain_worker_events(ViewerState& state, gui::TextureManager& textures) {
    while (auto event = state.events.try_receive()) handle_worker_event(state, std::move(*event), textures);
    // Closure is checked after draining, so events queued before the worker ended are still
    // applied. The flag limits the log entry to one, not one per frame.
    if (!state.worker_lost && state.events.closed()) {
        // The worker ends only after Shutdown, which the window sends as it
        // closes: any earlier end is a fault, not the last day's status.
        state.worker_lost = true;
        state.generating = false;
        state.status = kWorkerLostStatus;
        platform::log::error(kViewerTarget, "simulation worker ended while the window was open");
    }
}

// Clears the old world at once instead of waiting for the worker. The territory texture may stay,
// because the missing snapshot makes take_snapshot replace it.
void regenerate_world(ViewerState& state) {
    state.snapshot.reset();
    state.overview_texture = gui::Texture();
    state.generating = true;
    state.selection.reset();
    state.pan = {0.0f, 0.0f};
    state.zoom = 0.0f;
    state.zoom_set = false;
    state.auto_fit = true;
    state.map_size = {0.0f, 0.0f};
    // The map shows the status while there is no snapshot; the worker's
    // Generating, with the same settings, follows.
    state.status = generating_status(state.regeneration);
    // Only a request that was really sent is counted; counting a failed one would leave the
    // handler waiting for an answer that cannot come.
    if (state.commands.send(Regenerate{state.regeneration})) ++state.unanswered_regenerations;
}

// The result is dropped on purpose: the worker may already be gone, for instance when the
// destructor sends Shutdown.
void send_command(const ViewerState& state, WorkerCommand command) { (void)state.commands.send(std::move(command)); }

}  // namespace halvane::viewer
