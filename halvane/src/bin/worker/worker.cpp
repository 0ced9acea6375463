/*
 * Runs the simulation worker as an outer loop over worlds and an inner loop over one world's days.
 * The outer loop announces a generation, builds it, then runs it or waits after a failure, and the
 * inner functions answer whether to regenerate or end. Settings and speed are passed down by
 * reference, so a command read inside a loop shapes the next generation. Commands are not read
 * while a world is generated; they queue up and are merged afterwards.
 */
#include "halvane/src/bin/worker/worker.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <limits>
#include <new>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "corvale/src/settings/default_settings.hpp"
#include "corvale/src/world/generate_world.hpp"
#include "halvane/src/bin/snapshot/snapshot.hpp"
#include "halvane/src/bin/worker/overview.hpp"
#include "halvane/src/lib/engine/day_loop.hpp"
#include "halvane/src/lib/engine/founding.hpp"
#include "pellmark/src/business_kinds.hpp"
#include "pellmark/src/civilisations.hpp"
#include "pellmark/src/data_dir.hpp"
#include "pellmark/src/goods.hpp"
#include "pellmark/src/simulation_needs.hpp"
#include "platform/log.hpp"

namespace halvane::viewer {
namespace {

using Clock = std::chrono::steady_clock;
// Held in 64 bits so that the tile products compared with it are not narrowed first.
constexpr std::uint64_t kTileLimit = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());

void repaint(const WorkerOptions& options) {
    if (options.request_repaint) options.request_repaint();
}

// The context becomes the front of the full error text, as in "loading goods: ..."; a success
// passes through unchanged.
template <class T>
platform::Result<T> in_context(platform::Result<T> r, const char* context) {
    if (!r) return platform::fail(std::move(r.error()).context(context));
    return r;
}

// What the worker does next after a command has been taken.
enum class Next { Continue, Regenerate, End };

// A Regenerate has been taken: fold every command already waiting into it,
// so that several clicks give one generation with the latest settings.
Next merge_pending(CommandReceiver& commands, RegenerationSettings& settings, SimSpeed& speed) {
    // Takes what is queued without waiting. The last Regenerate wins and speed changes still
    // count, but a Shutdown ends at once and leaves later commands unread.
    while (auto cmd = commands.try_receive()) {
        if (const auto* s = std::get_if<SetSpeed>(&*cmd)) speed = s->speed;
        else if (const auto* r = std::get_if<Regenerate>(&*cmd)) settings = r->settings;
        else if (std::holds_alternative<Shutdown>(*cmd)) return Next::End;
        // A Step would step a world about to be dropped.
    }
    return Next::Regenerate;
}

// Failure path: only speed changes, a new world or the end are heard.
Next wait_after_failure(CommandReceiver& commands, RegenerationSettings& settings, SimSpeed& speed) {
    for (;;) {
        // Waits for a command instead of polling, since there is no world to step. A Step matches
        // none of the branches below and is dropped.
        auto cmd = commands.receive();
        if (!cmd) return Next::End;
        if (const auto* s = std::get_if<SetSpeed>(&*cmd)) speed = s->speed;
        else if (const auto* r = std::get_if<Regenerate>(&*cmd)) {
            settings = r->settings;
            return merge_pending(commands, settings, speed);
        } else if (std::holds_alternative<Shutdown>(*cmd)) {
            return Next::End;
        }
    }
}

// The running loop of one world; returns when it is to be regenerated or
// the worker is to end.
Next run_world(Generation& g, std::uint64_t world_id, CommandReceiver& commands, const EventSender& events,
               const WorkerOptions& options, RegenerationSettings& settings, SimSpeed& speed) {
    HalvaneEngine& engine = *g.engine;
    Clock::time_point last_step = Clock::now();
    // Backdated by one interval so that the first snapshot is due on the first pass. At Full speed
    // that pass steps 30 days before it publishes, so day 0 is not shown.
    Clock::time_point last_snapshot = last_step - kSnapshotInterval;
    bool dirty = true;
    for (;;) {
        while (auto cmd = commands.try_receive()) {
            if (const auto* s = std::get_if<SetSpeed>(&*cmd)) {
                speed = s->speed;
            } else if (std::holds_alternative<Step>(*cmd)) {
                // A requested step leaves last_step alone, so it comes on top of the automatic
                // steps and does not delay them.
                step_days(engine, 1);
                dirty = true;
            } else if (const auto* r = std::get_if<Regenerate>(&*cmd)) {
                settings = r->settings;
                return merge_pending(commands, settings, speed);
            } else {
                return Next::End;
            }
        }
        // Comes after the commands, so a new speed counts in the same pass. The clock restarts
        // when the step has finished: if a step takes 40 ms at a 100 ms interval, the next starts
        // 140 ms after it did. Slow steps thus lower the rate and do not pile up.
        if (const auto days = paced_days(speed, Clock::now() - last_step)) {
            step_days(engine, *days);
            last_step = Clock::now();
            dirty = true;
        }
        // dirty stays set until the interval has passed, so a change is delayed but not lost: a
        // step 50 ms after a snapshot is published about 150 ms later. Several steps within one
        // interval share a snapshot.
        if (dirty && Clock::now() - last_snapshot >= kSnapshotInterval) {
            // Built on this thread between steps, so the worker does not advance the engine while
            // it is being read.
            auto snapshot = std::make_shared<const ViewSnapshot>(build_view_snapshot(
                engine, world_id, settings.seed, g.world, g.overview_size.width, g.overview_size.height, g.overview));
            if (!events.send(SnapshotReady{std::move(snapshot)})) return Next::End;
            // Asked for after the send, so that the frame it brings can find the snapshot in the
            // channel.
            repaint(options);
            last_snapshot = Clock::now();
            dirty = false;
        }
        // Full speed only offers up its time slice. At other speeds the 5 ms sleep keeps an idle
        // worker from spinning, at the price of noticing commands and due steps that much later.
        if (speed == SimSpeed::Full) std::this_thread::yield();
        else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

platform::Result<corvale::WorldSettings> world_settings_for(const RegenerationSettings& s) {
    // A chunk size or a world beyond the i32 tile range would only fail
    // after a whole generation, or stop the program inside a day.
    if (s.chunk_size > kTileLimit) {
        return platform::fail(fmt::format("a chunk size of {} tiles exceeds the tile range (at most {})", s.chunk_size,
                                          kTileLimit));
    }
    // Widening one factor makes this a 64-bit product, which two 32-bit values cannot overflow.
    // 70000 chunks of 32768 tiles give 2293760000, above the limit of 2147483647.
    const std::uint64_t tiles = std::uint64_t{s.world_chunks} * s.chunk_size;
    if (tiles > kTileLimit) {
        return platform::fail(fmt::format("a world of {} chunks of {} tiles is {} tiles across, beyond the tile range (at most {})",
                                          s.world_chunks, s.chunk_size, tiles, kTileLimit));
    }
    // Tiles can fit while the cell count does not: 65536 chunks of 1 tile pass the tests above,
    // but their 2^32 cells are refused here.
    if (auto size = corvale::check_world_size(s.world_chunks, s.world_chunks); !size) return platform::fail(size.error());
    corvale::WorldSettings ws = corvale::load_default_world_settings();
    ws.seed = s.seed;
    ws.world_width = s.world_chunks;
    ws.world_height = s.world_chunks;
    ws.chunk_size = s.chunk_size;
    // Zoom grows with the world's side: 1600 chunks give 0.1 and 16000 give 1.0. The lower bound
    // of 1 keeps it above zero for a world of no chunks.
    ws.zoom = static_cast<double>(std::max<std::uint32_t>(s.world_chunks, 1)) / 16000.0;
    // The cap is held to the world's own side: with 1600 chunks, 1200 stays 1200 and 4000 becomes
    // 1600.
    ws.max_generation_dimension = std::min(s.world_chunks, s.generation_size);
    return ws;
}

platform::Result<Generation> generate(const RegenerationSettings& settings, const WorkerOptions& options) {
    auto ws = in_context(world_settings_for(settings), "generating world");
    if (!ws) return platform::fail(ws.error());

    // The definitions first: a broken file is reported at once, not after
    // the seconds a world takes.
    auto goods = in_context(options.data_dir ? pellmark::load_goods_from(*options.data_dir) : pellmark::load_goods(),
                            "loading goods");
    if (!goods) return platform::fail(goods.error());
    auto kinds = in_context(options.data_dir ? pellmark::load_business_kinds_from(*options.data_dir)
                                             : pellmark::load_business_kinds(),
                            "loading business definitions");
    if (!kinds) return platform::fail(kinds.error());
    // Needs both sets loaded, so it follows the two loaders. Its error is passed on without an
    // added context.
    if (auto named = pellmark::check_business_kinds_against_goods(*kinds, *goods); !named) {
        return platform::fail(named.error());
    }
    // The checks below take a folder in either case, so the default has to be resolved when no
    // option names one.
    const std::filesystem::path data_dir = options.data_dir ? *options.data_dir : pellmark::resolve_data_dir();
    if (auto needs = pellmark::check_simulation_needs(*goods, *kinds, data_dir); !needs) {
        return platform::fail(needs.error());
    }
    // Compares the kinds with the world settings, which is one reason those are built before the
    // definitions are loaded.
    if (auto sites = check_business_sites(*kinds, *ws); !sites) return platform::fail(sites.error());
    auto civs = in_context(options.data_dir ? pellmark::load_civilisations_from(*options.data_dir)
                                            : pellmark::load_civilisations(),
                           "loading civilizations");
    if (!civs) return platform::fail(civs.error());
    if (auto founders = pellmark::check_founding_civilisations(*civs, data_dir); !founders) {
        return platform::fail(founders.error());
    }

    // Running out of memory becomes an ordinary error, so the worker can report it and wait for
    // other settings. Any other exception leaves generate and ends the worker in
    // worker_thread_main.
    platform::Result<corvale::GeneratedWorld> world = [&]() -> platform::Result<corvale::GeneratedWorld> {
        try {
            return corvale::generate_world(*ws);
        } catch (const std::bad_alloc&) {
            return platform::fail(fmt::format("not enough memory for a world of {}×{} cells", settings.world_chunks,
                                              settings.world_chunks));
        }
    }();
    world = in_context(std::move(world), "generating world");
    if (!world) return platform::fail(world.error());
    // Shared and const from here on: the engine receives this pointer, and the overview and the
    // Generation still need it afterwards.
    auto shared_world = std::make_shared<const corvale::GeneratedWorld>(std::move(*world));

    auto engine = new_engine(shared_world, std::make_shared<const GoodSet>(std::move(*goods)),
                             std::make_shared<const BusinessKindSet>(std::move(*kinds)), *civs, settings.seed);
    if (!engine) return platform::fail(engine.error());
    if (auto founded = found_initial_settlements(*engine, settings.settlements); !founded) {
        return platform::fail(founded.error());
    }

    Generation g;
    g.overview_size = overview_size(Size2{shared_world->width, shared_world->height});
    g.overview = std::make_shared<const Bytes>(render_overview(*shared_world, g.overview_size));
    // Moved only now, because the overview above still reads the world through this pointer.
    g.world = std::move(shared_world);
    g.engine = std::make_unique<HalvaneEngine>(std::move(*engine));
    return g;
}

void run_worker(CommandReceiver commands, EventSender events, WorkerOptions options, RegenerationSettings settings,
                SimSpeed speed) {
    std::uint64_t world_id = 0;
    for (;;) {
        // Sent before the slow work, with the settings this pass will use, including any merged
        // from queued commands.
        if (!events.send(Generating{settings})) return;
        repaint(options);
        auto g = generate(settings, options);
        Next next = Next::End;
        if (!g) {
            const std::string text = g.error().full();
            platform::log::warn(kWorkerTarget, "world generation failed", {{"error", text}});
            (void)events.send(Failed{text});
            repaint(options);
            next = wait_after_failure(commands, settings, speed);
        } else {
            // Counted only on success: a world, a failure and another world get the ids 1, none
            // and 2.
            ++world_id;
            platform::log::info(kWorkerTarget, "world ready",
                                {{"world_id", world_id},
                                 {"settlements", g->engine->settlements.size()},
                                 {"chunks", settings.world_chunks}});
            next = run_world(*g, world_id, commands, events, options, settings, speed);
            // Overview, world, then engine.
            g->overview.reset();
            // Left to the destructor, the members would go in reverse order of declaration, engine
            // first; the explicit resets set the order.
            g->world.reset();
            g->engine.reset();
        }
        if (next == Next::End) return;
    }
}

void worker_thread_main(CommandReceiver commands, EventSender events, WorkerOptions options,
                        RegenerationSettings settings, SimSpeed speed) {
    try {
        // The channel ends are moved into the call, so they are destroyed before a handler below
        // runs.
        run_worker(std::move(commands), std::move(events), std::move(options), settings, speed);
    } catch (const std::exception& e) {
        platform::log::error(kWorkerTarget, "simulation worker stopped", {{"error", e.what()}});
    } catch (...) {
        platform::log::error(kWorkerTarget, "simulation worker stopped", {{"error", "unknown exception"}});
    }
}

}  // namespace halvane::viewer
