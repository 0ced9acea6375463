// The export renderers at the default dump size: a 16000 x 16000 world from
// a 1200 x 1200 generation grid of real stage outputs (built-in settings,
// seed 42). Each benchmark produces the final 16000 x 16000 image the way
// the export does: continuous layers rebuilt at the world size, the others
// rendered on the generation grid and enlarged. The image buffer is lent
// back to every iteration, as an export loop would; "fresh" variants
// allocate anew. Counter peak_rss_mb is the process's peak resident size.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <memory>
#include <utility>

#include "corvale/src/settings/default_settings.hpp"
#include "corvale/src/testing/must.hpp"
#include "corvale/src/testing/stage_outputs.hpp"
#include "corvale/src/viewer/render/cell_layers.hpp"
#include "corvale/src/viewer/render/isometric_mesh.hpp"
#include "corvale/src/viewer/render/layer_renderers.hpp"
#include "corvale/src/viewer/render/world_relief.hpp"
#include "corvale/src/viewer/tectonic_plates/plate_view_warp.hpp"
#include "corvale/src/viewer/testing/relief_source.hpp"
#include "platform/error.hpp"

namespace {

using namespace corvale;
using namespace corvale::viewer;

using Stages = corvale::testing::StageOutputs;

// The built-in settings' chain, kept whole; computed once.
const Stages& stages() {
    // Lives until the process ends, so the references, spans and lambdas that the benchmarks make
    // from it stay valid throughout.
    static const std::unique_ptr<Stages> s = [] {
        WorldSettings settings = load_default_world_settings();
        // Set before the chain runs, since the stages and the plate view's warp both take their
        // seed from these settings.
        settings.seed = 42;
        return std::make_unique<Stages>(corvale::testing::must(corvale::testing::run_stage_outputs(settings), "stages"));
    }();
    return *s;
}

double peak_rss_mb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Linux gives ru_maxrss in KiB, so 2 097 152 becomes 2048. It is a high-water mark that never
    // falls: a benchmark also reports the peak of the stage chain and of those run before it in
    // the same process. Run one alone, by filter, to see its own.
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

std::uint32_t world_w() { return stages().settings.world_width; }
std::uint32_t world_h() { return stages().settings.world_height; }

// The caller chooses the surface: the elevation layer passes the elevation stage's heights, while
// hydrology and regions pass those the hydrology stage put out.
WorldReliefSource relief_source(std::span<const float> elevation) {
    return corvale::viewer::testing::relief_source(stages(), elevation);
}

// Takes the result by value so that the image can be moved out instead of copied. An error goes to
// platform::fatal with its full text, so a failed render is not timed as a fast one.
RgbaImage take(ImageResult r) {
    if (!r) platform::fatal(r.error().full());
    return std::move(*r);
}

// Runs `render(recycled)` per iteration, lending the last image back.
template <class Render>
void run(benchmark::State& state, Render render, bool lend) {
    // Forces the chain to be computed before timing starts. Some of the lambdas passed in first
    // touch stages() inside the loop, and without this call their first iteration would include
    // the whole generation.
    stages();
    RgbaImage last;
    for (auto _ : state) {
        // The first iteration has only an empty image to lend, so a buffer is reused from the
        // second on. Without lending, `last` still holds the previous image while the next is
        // rendered, so two are alive at once and the peak shows it.
        RgbaImage image = take(render(lend ? std::move(last) : RgbaImage{}));
        benchmark::DoNotOptimize(image.pixels.data());
        last = std::move(image);
    }
    state.counters["peak_rss_mb"] = peak_rss_mb();
    // Counts the pixels of the image produced, not of the generation grid: 16000 x 16000 is 256
    // megapixels an iteration, 512 over two.
    state.counters["mpix_per_s"] = benchmark::Counter(static_cast<double>(last.pixel_count()) / 1e6 *
                                                          static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

// A generation-size layer brought to the world size by nearest copying.
template <class Small>
auto enlarged(Small small) {
    // `small` is copied in, but the callables passed here capture their benchmark's locals by
    // reference, so the result must not outlive that benchmark function. Only the enlarged image
    // reuses the lent buffer; the small one is rendered anew in each iteration, and its time is
    // included.
    return [small](RgbaImage recycled) {
        RgbaImage g = take(small());
        return enlarge_nearest(g, world_w(), world_h(), std::move(recycled));
    };
}

CellLayers layers() {
    const Stages& s = stages();
    return biome_cell_layers(s.hydrology, s.temperature, s.moisture, s.elevation, s.land.cell_values,
                             s.settings.water_level_threshold, &s.regions);
}

void BM_TectonicPlates(benchmark::State& state) {
    const Stages& s = stages();
    // The warp is computed once, outside the timed loop, so only drawing the plates and enlarging
    // them is measured.
    const BoundaryWarp warp = plate_view_warp(s.settings.seed, s.settings.tectonic_plates, world_span(s.context));
    run(state, enlarged([&] { return render_tectonic_plates(s.plates, false, false, warp, false); }), true);
}
void BM_LandValue(benchmark::State& state) {
    const Stages& s = stages();
    run(state, enlarged([&] { return render_land_value(s.land, s.settings.water_level_threshold); }), true);
}
void BM_ElevationWorld(benchmark::State& state) {
    // The argument picks the variant: 1 lends the last image back, 0 makes each iteration start
    // from an empty one.
    run(state, [](RgbaImage r) { return render_world_elevation(relief_source(stages().elevation.elevation), std::move(r)); },
        state.range(0) != 0);
}
void BM_Rainfall(benchmark::State& state) {
    const Stages& s = stages();
    run(state, enlarged([&] { return render_rainfall(s.moisture, s.land.cell_values, s.settings.water_level_threshold); }),
        true);
}
void BM_HydrologyWorld(benchmark::State& state) {
    run(state, [](RgbaImage r) { return render_world_hydrology(relief_source(stages().hydrology.elevation), std::move(r)); },
        true);
}
void BM_Temperature(benchmark::State& state) {
    const Stages& s = stages();
    run(state, enlarged([&] {
            return render_temperature(s.temperature, s.land.cell_values, s.hydrology.lake_depth,
                                      s.settings.water_level_threshold);
        }),
        true);
}
void BM_RegionsWorld(benchmark::State& state) {
    const bool voronoi = state.range(0) != 0;
    run(state,
        [voronoi](RgbaImage r) {
            return render_world_regions_relief(relief_source(stages().hydrology.elevation), stages().regions.diagram,
                                               false, voronoi, std::move(r));
        },
        true);
}
void BM_Biome(benchmark::State& state) {
    const Stages& s = stages();
    // Assembled before run(), so the time leaves out gathering the layers and covers rendering and
    // enlarging; BM_Resources does the same.
    const CellLayers l = layers();
    run(state, enlarged([&] { return render_biome(l, true, *s.biome_table); }), true);
}
void BM_Resources(benchmark::State& state) {
    const Stages& s = stages();
    const CellLayers l = layers();
    // One flag for each resource in the registry, all set, so the run measures the layer with
    // nothing switched off.
    const std::vector<bool> visible(s.resources.registry->resources.size(), true);
    run(state, enlarged([&] { return render_resources(l, s.resources, visible); }), true);
}
void BM_EnlargeOnly(benchmark::State& state) {
    const Stages& s = stages();
    // Rendered once ahead of the loop, which then times the enlargement alone. Set against
    // BM_LandValue, which renders the same layer in every iteration, it shows how much of that
    // time is the copying.
    const RgbaImage small = take(render_land_value(s.land, s.settings.water_level_threshold));
    run(state, [&](RgbaImage r) { return enlarge_nearest(small, world_w(), world_h(), std::move(r)); },
        state.range(0) != 0);
}
void BM_HydrologyMesh(benchmark::State& state) {
    const Stages& s = stages();
    // The mesh renderer takes no recycled buffer, so the image passed in is ignored and lending is
    // off. Its result is not enlarged either, and the megapixel rate follows whatever size it
    // returns.
    run(state,
        [&](RgbaImage) {
            return render_hydrology_mesh(s.hydrology, s.land.cell_values, true, 0.08, s.settings.water_level_threshold);
        },
        false);
}

}  // namespace

// Whole-second runs: one iteration each is plenty at this size.
BENCHMARK(BM_TectonicPlates)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_LandValue)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
// Lending is registered first because the peak counter cannot fall: after the fresh variant, which
// holds two images at once, the lending run would report that higher peak as its own.
BENCHMARK(BM_ElevationWorld)->Arg(1)->Arg(0)->ArgName("lend")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_Rainfall)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_HydrologyWorld)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_Temperature)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_RegionsWorld)->Arg(0)->Arg(1)->ArgName("voronoi")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_Biome)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_Resources)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
// With three iterations the lending variant allocates once and reuses the buffer twice, so the
// mean leans towards the reused case more than two iterations would.
BENCHMARK(BM_EnlargeOnly)->Arg(1)->Arg(0)->ArgName("lend")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_HydrologyMesh)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
