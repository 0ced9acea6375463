/*
 * Runs the world stages on worker threads, one step per frame, without blocking the caller on a
 * computation. Each ensure function first advances the stage before it, returns if an input is
 * missing, and otherwise lets advance either start a worker or collect a finished one. Workers get
 * their inputs by value and leave the outcome in a shared cell, whose done flag hands it back.
 * Failures end up in stage_error and take the stage out of pending, so it is not retried each
 * frame. The queries at the end read the slots without changing them.
 */
#include "corvale/src/viewer/mod/stage_runners.hpp"

#include <atomic>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "corvale/src/elevation/elevation.hpp"
#include "corvale/src/land_value/land_value.hpp"
#include "corvale/src/rainfall/rainfall.hpp"
#include "corvale/src/resources/resources.hpp"
#include "corvale/src/settings/setting_ranges.hpp"
#include "corvale/src/tectonic_plates/plate_limit.hpp"
#include "corvale/src/world/world_stages.hpp"
#include "corvale/src/world/generate_world.hpp"
#include "corvale/src/viewer/mod/worker_thread.hpp"
#include "platform/cancel.hpp"

namespace corvale::viewer {

namespace {

constexpr const char* kWorkerPanicked = "generation worker panicked";
constexpr std::string_view kSeedCountFix =
    "raise \"Minimum distance\" or turn off \"Use seed count as plate count\"";

// Starts one thread running `work` (returning Result<Output>) into a new
// cell held by the slot.
template <class Output, class Work>
void start_worker(const WorldToolApp& app, StageSlot<Output>& slot, Work work) {
    // Thread and slot share the cell, so it outlives whichever lets go first. An abandoned worker
    // can still write its outcome after the slot has been cleared.
    auto cell = std::make_shared<StageResultCell<Output>>();
    slot.started = StageClock::now();
    // The callback is copied into the thread, which therefore needs no access to app. The lambda
    // is mutable so that work can move its captured inputs onward.
    std::thread thread = start_counted_thread([cell, work = std::move(work), finished = app.stage_finished]() mutable {
        try {
            const platform::CancelScope scope(&cell->cancel);
            platform::Result<Output> result = work();
            if (result) {
                // The outcome's index is the message to collect_worker: 1 is an output, 2 an
                // error, 3 an unexpected exception and 4 a cancelled run. Both functions must
                // agree on these numbers.
                cell->outcome.template emplace<1>(std::move(*result));
            } else {
                cell->outcome.template emplace<2>(std::move(result.error()));
            }
        } catch (const platform::Cancelled&) {
            cell->outcome.template emplace<4>();
        } catch (...) {
            // An exception that left the thread function would end the whole program, so whatever
            // else is thrown becomes an outcome.
            cell->outcome.template emplace<3>();
        }
        // Release order publishes the outcome written above to a reader that loads done with
        // acquire. It has to come after the outcome, and before the callback, so that whoever the
        // callback wakes finds the worker done.
        cell->done.store(true, std::memory_order_release);
        // Runs on the worker thread, and may be empty.
        if (finished) finished();
    });
    slot.worker.emplace(std::move(thread), std::move(cell));
}

// Takes a finished worker's outcome into the slot; nothing while it runs.
template <class Output>
void collect_worker(StageSlot<Output>& slot, std::optional<std::string>& stage_error) {
    // The caller must have checked that a worker exists.
    if (!slot.worker->finished()) return;
    // Moved out and reset first, so the slot holds no worker by the time the outcome is stored.
    StageWorker<Output> worker = std::move(*slot.worker);
    slot.worker.reset();
    // Success and failure both end the pending state, and just the cancelled case below sets it
    // again. A failed stage therefore stays failed until something makes it pending.
    slot.pending = false;
    auto outcome = worker.take();
    switch (outcome.index()) {
        case 1:
            slot.elapsed.reset();
            if (slot.started) {
                // Measured when the result is collected, so it includes the wait between the
                // worker's end and this call.
                slot.elapsed = std::chrono::duration_cast<StageDuration>(StageClock::now() - *slot.started);
            }
            slot.output = std::move(std::get<1>(outcome));
            break;
        case 2:
            slot.output.reset();
            stage_error = std::get<2>(outcome).outermost();
            break;
        case 4:
            // Only a worker let go is cancelled; should one come back, the
            // stage simply runs again.
            slot.output.reset();
            slot.pending = true;
            break;
        default:
            // The old output goes on failure too, which keeps later stages from running on it.
            slot.output.reset();
            stage_error = kWorkerPanicked;
            break;
    }
}

// Steps 3 to 6 of every runner, once the prerequisites are there.
template <class Output, class Start>
void advance(StageSlot<Output>& slot, std::optional<std::string>& stage_error, Start&& start) {
    // One call starts or collects, not both, so a new worker is looked at in the next call at the
    // earliest. A stage that is not pending costs nothing.
    if (!slot.pending) return;
    if (!slot.worker) {
        if (slot.abandoned_running()) return;  // starts once the abandoned run is over
        // start may also refuse: it then clears pending and sets the error without creating a
        // worker.
        start();
        return;
    }
    collect_worker(slot, stage_error);
}

}  // namespace

StageWorldParams stage_world_params(const WorldToolApp& app) {
    StageWorldParams p;
    p.seed = app.seed;
    p.zoom = app.zoom;
    p.water_level_threshold = app.water_level_threshold;
    // Widened before multiplying, because a product such as 70000 x 70000 = 4.9e9 does not fit in
    // 32 bits.
    const std::uint64_t cells = std::uint64_t{app.world_width} * std::uint64_t{app.world_height};
    // The side of a square with the same number of cells: 400 x 100 gives 200.
    p.world_mean_side = std::sqrt(static_cast<double>(cells));
    p.generation_scale = app_generation_scale(app);
    return p;
}

// Note the change of name: world_mean_side becomes requested_mean_side.
StageContext stage_context(const StageWorldParams& params) {
    StageContext ctx;
    ctx.seed = params.seed;
    ctx.zoom = params.zoom;
    ctx.requested_mean_side = params.world_mean_side;
    ctx.generation_scale = params.generation_scale;
    ctx.water_level_threshold = params.water_level_threshold;
    return ctx;
}

// The head of the chain, with no earlier stage to wait for. It checks size and zoom in the calling
// thread and leaves the costlier plate limit to the worker.
void ensure_tectonic_plates(WorldToolApp& app) {
    TectonicPlatesRecord& rec = app.tectonic_plates;
    // Read before advance, which may clear the flag in this very call.
    const bool was_pending = rec.slot.pending;
    advance(rec.slot, app.stage_error, [&] {
        // A world the generator cannot hold fails here, before any stage
        // spends time on it.
        auto size = check_world_size(app.world_width, app.world_height);
        // Zoom is checked once the size has passed, so the message names the first problem found.
        if (size) size = check_world_zoom(app.zoom);
        if (!size) {
            // Without this the same check would fail again on every frame.
            rec.slot.pending = false;
            app.stage_error = size.error().outermost();
            return;
        }
        const StageContext ctx = stage_context(stage_world_params(app));
        const GenerationGrid grid = app_generation_grid(app);
        // Settings, context and sizes are captured by value, so the user can go on editing them
        // while the worker runs.
        start_worker(app, rec.slot, [settings = rec.settings, ctx, w = app.world_width, h = app.world_height,
                                gw = grid.generation_width, gh = grid.generation_height] {
            return run_stage(WorldStage::tectonic_plates, [&]() -> platform::Result<TectonicPlates> {
                // Refused before the seeds are sampled past the limit, naming
                // the rows that set it; the check may itself sample up to
                // the limit, so it runs here rather than in the frame.
                if (const auto excess = plate_limit_excess(settings, ctx, w, h)) {
                    // Returned as an ordinary failure, so it reaches stage_error through the same
                    // path as an error from the generator.
                    return platform::fail(plate_limit_message(*excess, w, h, ctx.zoom,
                                                              PlateLimitNames{.size = " (World width, height)",
                                                                              .zoom = "Scale",
                                                                              .zoom_max = setting_range::kZoom.max,
                                                                              .seed_count_fix = kSeedCountFix}));
                }
                return run_tectonic_plates(settings, ctx, w, h, gw, gh);
            });
        });
    });
    // Applies to each call that began pending, including the one that collects the output. The
    // recorded seed and span are thus those in force at collection, and a finished stage keeps
    // them.
    if (was_pending) {
        rec.textures = {};
        rec.output_seed = app.seed;
        rec.output_span = app_world_span(app);
    }
}

// Shows the pattern the later stages follow. Since the plates are advanced first, one call can
// collect them and start this stage straight away.
void ensure_land_value(WorldToolApp& app) {
    ensure_tectonic_plates(app);
    if (!app.tectonic_plates.slot.output) return;
    advance(app.land_value.slot, app.stage_error, [&] {
        // The plates are copied for the worker, which then moves its own copy onward. The original
        // stays in the slot for display and for a rerun with other settings.
        start_worker(app, app.land_value.slot,
                     [plates = *app.tectonic_plates.slot.output, settings = app.land_value.settings,
                      ctx = stage_context(stage_world_params(app))]() mutable {
                         return run_stage(WorldStage::land_value,
                                          [&] { return run_land_value(std::move(plates), settings, ctx); });
                     });
    });
}

void ensure_elevation(WorldToolApp& app) {
    ensure_land_value(app);
    if (!app.land_value.slot.output) return;
    advance(app.elevation.slot, app.stage_error, [&] {
        // The land field is duplicated with its clone function, again so that the slot keeps its
        // output.
        start_worker(app, app.elevation.slot,
                     [land = clone_land_value_field(*app.land_value.slot.output), settings = app.elevation.settings,
                      ctx = stage_context(stage_world_params(app))]() mutable {
                         return run_stage(WorldStage::elevation, [&] { return run_elevation(std::move(land), settings, ctx); });
                     });
    });
}

void ensure_rainfall(WorldToolApp& app) {
    ensure_elevation(app);
    // Every output dereferenced below is tested here, not just the one from the stage directly
    // before.
    if (!app.elevation.slot.output || !app.land_value.slot.output) return;
    advance(app.rainfall.slot, app.stage_error, [&] {
        // The capture is evaluated in the calling thread, so the input is gathered from the slots
        // before the worker exists and the slots may be cleared afterwards.
        start_worker(app, app.rainfall.slot,
                     [input = rainfall_input(app.rainfall.settings, stage_context(stage_world_params(app)),
                                             *app.land_value.slot.output, *app.elevation.slot.output)]() mutable {
                         // run_rainfall gives a plain value, and ok wraps it into the Result that
                         // start_worker expects.
                         return run_stage(WorldStage::rainfall, [&] { return platform::ok(run_rainfall(std::move(input))); });
                     });
    });
}


// Needs three earlier outputs at once, which hydrology_input combines before the thread starts.
void ensure_hydrology(WorldToolApp& app) {
    ensure_rainfall(app);
    if (!app.rainfall.slot.output || !app.land_value.slot.output || !app.elevation.slot.output) return;
    advance(app.hydrology.slot, app.stage_error, [&] {
        start_worker(app, app.hydrology.slot,
                     [input = hydrology_input(app.hydrology.settings, stage_context(stage_world_params(app)),
                                              *app.land_value.slot.output, *app.elevation.slot.output,
                                              *app.rainfall.slot.output)]() mutable {
                         return run_stage(WorldStage::hydrology,
                                          [&] { return platform::ok(run_hydrology(std::move(input))); });
                     });
    });
}


void ensure_temperature(WorldToolApp& app) {
    ensure_hydrology(app);
    // Hydrology's output is the one result this stage reads, so it alone is tested.
    if (!app.hydrology.slot.output) return;
    advance(app.temperature.slot, app.stage_error, [&] {
        start_worker(app, app.temperature.slot,
                     [input = temperature_input(app.temperature.settings, stage_context(stage_world_params(app)),
                                                *app.hydrology.slot.output)]() mutable {
                         return run_stage(WorldStage::temperature,
                                          [&] { return run_temperature(std::move(input)); });
                     });
    });
}


void ensure_regions(WorldToolApp& app) {
    ensure_temperature(app);
    // Elevation is not tested because regions_input does not take it.
    if (!app.temperature.slot.output || !app.hydrology.slot.output || !app.land_value.slot.output) return;
    advance(app.regions.slot, app.stage_error, [&] {
        start_worker(app, app.regions.slot,
                     [input = regions_input(app.regions.settings, stage_context(stage_world_params(app)),
                                            *app.land_value.slot.output, *app.hydrology.slot.output,
                                            *app.temperature.slot.output)]() mutable {
                         return run_stage(WorldStage::regions, [&] { return run_regions(std::move(input)); });
                     });
    });
}


// The last stage of the chain. Besides earlier outputs it needs a compiled biome table, which
// comes from the app rather than from a worker stage.
void ensure_resources(WorldToolApp& app) {
    ensure_regions(app);
    if (!app.regions.slot.output || !app.land_value.slot.output || !app.elevation.slot.output) return;
    advance(app.resources.slot, app.stage_error, [&] {
        // Looked up in the calling thread. The worker then holds a shared pointer to the const
        // table, which keeps it alive if the app switches to another.
        std::shared_ptr<const BiomeTable> table = biome_table_or_default(app);
        if (!table) {
            // Neither the current nor the default biomes compile for this
            // world span: the stage cannot run, so it fails like one.
            app.resources.slot.pending = false;
            app.stage_error = "biome world scale must be finite and positive";
            return;
        }
        // Land and elevation are cloned and the table is just shared, so clearing the earlier
        // slots does not disturb the run.
        start_worker(app, app.resources.slot, [settings = app.resources.settings,
                                          ctx = stage_context(stage_world_params(app)),
                                          land = clone_land_value_field(*app.land_value.slot.output),
                                          elevation = clone_elevation_field(*app.elevation.slot.output),
                                          table = std::move(table)]() mutable {
            return run_resources(settings, ctx, land, std::move(elevation), table);
        });
    });
}

void ensure_stage(WorldToolApp& app, WorldStage stage) {
    switch (stage) {
        case WorldStage::tectonic_plates: ensure_tectonic_plates(app); break;
        case WorldStage::land_value: ensure_land_value(app); break;
        case WorldStage::elevation: ensure_elevation(app); break;
        case WorldStage::rainfall: ensure_rainfall(app); break;
        case WorldStage::hydrology: ensure_hydrology(app); break;
        case WorldStage::temperature: ensure_temperature(app); break;
        case WorldStage::regions: ensure_regions(app); break;
        // The biome table has no worker of its own, so there is nothing to advance.
        case WorldStage::biome_table: break;
        case WorldStage::resources: ensure_resources(app); break;
    }
}

void ensure_tab_stage(WorldToolApp& app, Tab tab) { ensure_stage(app, tab_stage(tab)); }

namespace {

// Applies f to the slot of a stage chosen at run time. The slots differ in type, so f must be
// generic, and its result has to fit the type it gives for the plates' slot.
template <class F>
auto with_slot(const WorldToolApp& app, WorldStage stage, F&& f) -> decltype(f(app.tectonic_plates.slot)) {
    switch (stage) {
        case WorldStage::tectonic_plates: return f(app.tectonic_plates.slot);
        case WorldStage::land_value: return f(app.land_value.slot);
        case WorldStage::elevation: return f(app.elevation.slot);
        case WorldStage::rainfall: return f(app.rainfall.slot);
        case WorldStage::hydrology: return f(app.hydrology.slot);
        case WorldStage::temperature: return f(app.temperature.slot);
        case WorldStage::regions: return f(app.regions.slot);
        case WorldStage::resources: return f(app.resources.slot);
        case WorldStage::biome_table: break;
    }
    // Reached for the biome table: the caller gets false or an empty optional, which reads as not
    // pending, no worker and no time.
    return decltype(f(app.tectonic_plates.slot)){};
}

}  // namespace

bool stage_pending(const WorldToolApp& app, WorldStage stage) {
    return with_slot(app, stage, [](const auto& slot) { return slot.pending; });
}

bool stage_has_worker(const WorldToolApp& app, WorldStage stage) {
    return with_slot(app, stage, [](const auto& slot) {
        // An abandoned run counts while the stage is pending, since advance holds the new run back
        // until the old one is over. Once the stage is no longer pending, a leftover run is
        // ignored.
        return slot.worker.has_value() || (slot.pending && slot.abandoned && !slot.abandoned->finished());
    });
}

StageDuration total_stage_elapsed(const WorldToolApp& app) {
    StageDuration total{0};
    for (WorldStage s : kWorkerStages) {
        // A stage without a recorded time, such as one that was cleared, adds nothing.
        if (const auto elapsed = with_slot(app, s, [](const auto& slot) { return slot.elapsed; })) total += *elapsed;
    }
    return total;
}

bool chain_has_worker(const WorldToolApp& app, WorldStage last) {
    for (WorldStage s : kWorkerStages) {
        // The early exit relies on kWorkerStages being in ascending order. The stage `last` itself
        // is included.
        if (s > last) break;
        if (stage_has_worker(app, s)) return true;
    }
    return false;
}

// Looks at the whole chain whatever tab is shown, which is what keeps app_logic asking for frames.
bool any_stage_pending(const WorldToolApp& app) {
    for (WorldStage s : kWorkerStages) {
        if (stage_pending(app, s)) return true;
    }
    return false;
}

}  // namespace corvale::viewer
