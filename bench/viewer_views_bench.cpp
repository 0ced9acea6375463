// The world tool's views on the default world (built-in settings, seed 42,
// a 1200 x 1200 generation grid of real stage outputs): the biome
// statistics of one biome-map rebuild, one full-resolution refill of the
// upscaled tile view at the size its area has in the default 1280 x 800
// window, and one frame of the default 3D mesh (the hydrology layer with its
// rivers) drawn by the OpenGL driver at hand (Mesa's software renderer
// under Xvfb: run as `xvfb-run -a build/bench/viewer_views_bench`).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "corvale/src/settings/default_settings.hpp"
#include "corvale/src/testing/stage_chain.hpp"
#include "corvale/src/viewer/mesh3d/gl_terrain_mesh.hpp"
#include "corvale/src/viewer/preview/biome_stats.hpp"
#include "corvale/src/viewer/render/terrain_mesh.hpp"
#include "corvale/src/viewer/render/upscale_tiles.hpp"
#include "gui/color_image.hpp"
#include "platform/error.hpp"

namespace {

using namespace corvale;
using namespace corvale::viewer;

// The upscale view's area in the default window's wide layout.
constexpr std::uint32_t kAreaWidth = 698;
constexpr std::uint32_t kAreaHeight = 715;

template <class T>
T must(platform::Result<T> r, const char* what) {
    if (!r) platform::fatal(std::string(what) + ": " + r.error().full());
    return std::move(*r);
}

const testing::StageChain& chain() {
    static const std::unique_ptr<testing::StageChain> c = [] {
        WorldSettings settings = load_default_world_settings();
        settings.seed = 42;
        return std::make_unique<testing::StageChain>(must(testing::run_chain(settings, WorldStage::biome_table), "stages"));
    }();
    return *c;
}

CellLayers layers() {
    const auto& c = chain();
    return biome_cell_layers(*c.hydrology, *c.temperature, *c.rainfall, *c.elevation, c.land_value->cell_values,
                             c.settings.water_level_threshold);
}

void BM_BiomeStatistics(benchmark::State& state) {
    const CellLayers l = layers();
    const BiomeTable& table = *chain().biome_table;
    for (auto _ : state) benchmark::DoNotOptimize(biome_statistics(l, table));
    state.counters["cells"] = static_cast<double>(l.width) * l.height;
}
BENCHMARK(BM_BiomeStatistics)->Unit(benchmark::kMillisecond);

// Octaves, tiles and the premultiplied conversion of the upload; the
// camera fitted to the world as on the view's first frame.
void BM_UpscaleRefill(benchmark::State& state) {
    const auto& c = chain();
    const HydrologyOutput& h = *c.hydrology;
    const std::uint32_t chunk = std::max(c.settings.chunk_size, 1u);
    const double world_w = double(h.width) * chunk;
    const double world_h = double(h.height) * chunk;
    const double fit = std::max(world_w / kAreaWidth, world_h / kAreaHeight);
    std::vector<std::uint8_t> pixels(std::size_t{kAreaWidth} * kAreaHeight * 4);
    for (auto _ : state) {
        const auto octaves = detail_octaves(h.width, h.height, world_tile_count(h.width, chunk),
                                            world_tile_count(h.height, chunk),
                                            ReconstructionParams{.noise = c.settings.land_value.noise,
                                                                 .seed = c.settings.seed,
                                                                 .world_scale = c.settings.zoom * 16000.0,
                                                                 .noise_strength = c.settings.land_value.noise_strength,
                                                                 .water_level_threshold = c.settings.water_level_threshold});
        const UpscaleWorld world{.width = h.width,
                                 .height = h.height,
                                 .chunk = chunk,
                                 .land_values = c.land_value->cell_values,
                                 .water_level = c.settings.water_level_threshold,
                                 .noise_strength = c.settings.land_value.noise_strength,
                                 .seed = c.settings.seed,
                                 .octaves = octaves,
                                 .elevation = h.elevation,
                                 .lake_depth = h.lake_depth,
                                 .river_mask = h.river_mask,
                                 .moisture = c.rainfall->moisture,
                                 .temperature = c.temperature->temperature,
                                 .coast_distance = c.elevation->coast_distance,
                                 .table = c.biome_table.get()};
        upscale_view_rows(pixels, kAreaWidth, kAreaHeight, UpscaleCamera{world_w / 2.0, world_h / 2.0, fit}, world);
        benchmark::DoNotOptimize(gui::from_rgba_unmultiplied(kAreaWidth, kAreaHeight, pixels));
    }
    state.counters["pixels"] = double(kAreaWidth) * kAreaHeight;
}
BENCHMARK(BM_UpscaleRefill)->Unit(benchmark::kMillisecond);

// One frame: the depth clear, the program and the indexed draw, finished
// by the driver. The set-up (upload) happens before the timing.
void BM_Mesh3dFrame(benchmark::State& state) {
    const auto& c = chain();
    if (glfwInit() != GLFW_TRUE) {
        state.SkipWithError("no display (run under xvfb-run)");
        return;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(kAreaWidth, kAreaHeight, "mesh3d bench", nullptr, nullptr);
    if (window == nullptr) {
        glfwTerminate();
        state.SkipWithError("no OpenGL 3.3 context");
        return;
    }
    glfwMakeContextCurrent(window);
    glViewport(0, 0, kAreaWidth, kAreaHeight);
    {
        auto raster = must(hydrology_mesh_raster(*c.hydrology, c.land_value->cell_values, true,
                                                 c.settings.water_level_threshold),
                           "mesh raster");
        auto mesh = std::make_shared<const TerrainMesh>(build_terrain_mesh(raster, 0.08));
        auto view = new_mesh3d_view();
        set_mesh3d_mesh(*view, MeshKey{0.08, 1, 0}, mesh);
        const Mesh3dPaint paint{view->callback_ran, view->gl, view->terrain_mesh, view->setup_error,
                                camera_mvp(*view->camera, mesh->radius, kAreaWidth, kAreaHeight), kLightDirection};
        const auto api = context_gl_api();
        draw_terrain_mesh(paint, *api);  // the upload
        glFinish();
        if (view->setup_error->text) state.SkipWithError(view->setup_error->text->c_str());
        for (auto _ : state) {
            draw_terrain_mesh(paint, *api);
            glFinish();
        }
        state.counters["vertices"] = static_cast<double>(mesh->positions.size());
        state.SetLabel(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
        view.reset();  // GL objects go while the context is current
    }
    glfwDestroyWindow(window);
    glfwTerminate();
}
BENCHMARK(BM_Mesh3dFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
