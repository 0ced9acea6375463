#pragma once
// The one application state of `vennick`: world parameters, every setting
// being edited, one record per generation stage (settings, background run,
// output, cached textures, view options), the biome view, the resource
// visibility flags and the view state of the layer, upscale and 3D views.
// It lives on one thread (the GUI's, or the dump's main thread); stage
// workers only ever see copies.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvale/src/biome/biome_table.hpp"
#include "corvale/src/elevation/elevation_field.hpp"
#include "corvale/src/hydrology/hydrology.hpp"
#include "corvale/src/land_value/land_value_field.hpp"
#include "corvale/src/rainfall/moisture_field.hpp"
#include "corvale/src/regions/regions.hpp"
#include "corvale/src/resources/output.hpp"
#include "corvale/src/settings/world_settings.hpp"
#include "corvale/src/stage/stage.hpp"
#include "corvale/src/tectonic_plates/tectonic_plates.hpp"
#include "corvale/src/temperature/temperature.hpp"
#include "corvale/src/viewer/mod/stage_slot.hpp"
#include "corvale/src/viewer/mod/tab.hpp"

namespace corvale::viewer {

// An uploaded GPU texture; the GUI side defines it. Dropping the last handle
// frees the texture. An empty handle means "not rendered yet".
struct GpuTexture;
using TextureHandle = std::shared_ptr<GpuTexture>;

// The 3D terrain view's state; the GUI side defines it and fills the slot
// when the window exists. The headless dump never has one.
struct Mesh3dView;

inline constexpr double kDefaultMeshHeight = 0.08;

struct TectonicPlatesRecord {
    StageSlot<TectonicPlates> slot;
    TectonicPlatesSettings settings;
    // One per combination of "Delaunay" and "Boundaries".
    std::array<TextureHandle, 4> textures{};
    // Seed and world span of the output being shown, for its boundary warp.
    std::uint64_t output_seed = 0;
    double output_span = 1000.0;
    bool show_distortion = false;
};

struct LandValueRecord {
    StageSlot<LandValueField> slot;
    LandValueSettings settings;
    TextureHandle texture;
    TextureHandle land_mask_preview;
};

struct ElevationRecord {
    StageSlot<ElevationField> slot;
    ElevationSettings settings;
    TextureHandle texture;
    double mesh_height = kDefaultMeshHeight;
    bool show_plate_vectors = false;
    bool show_voronoi_boundaries = false;
    bool show_mesh = false;
};

struct RainfallRecord {
    StageSlot<MoistureField> slot;
    RainfallSettings settings;
    TextureHandle texture;
    double mesh_height = kDefaultMeshHeight;
    bool show_mesh = false;
};

struct HydrologyRecord {
    StageSlot<HydrologyOutput> slot;
    HydrologySettings settings;
    TextureHandle texture;
    TextureHandle river_network_preview;
    double mesh_height = kDefaultMeshHeight;
    bool show_rivers = true;
    bool show_mesh = false;
};

struct TemperatureRecord {
    StageSlot<TemperatureField> slot;
    TemperatureSettings settings;
    TextureHandle texture;
    double mesh_height = kDefaultMeshHeight;
    bool show_mesh = false;
};

struct RegionsRecord {
    StageSlot<RegionsOutput> slot;
    RegionsSettings settings;
    TextureHandle texture;
    double mesh_height = kDefaultMeshHeight;
    bool show_delaunay = false;
    bool show_voronoi = false;
    bool show_travel_cost = false;
    bool show_mesh = false;
};

struct ResourcesRecord {
    StageSlot<ResourcesOutput> slot;
    ResourceSettings settings;
    TextureHandle texture;
    // One per resource definition of `settings`, true = shown.
    std::vector<bool> resource_visibility;
};

struct ClimateSample {
    float temperature = 0.0f;
    std::uint16_t biome = 0;
    float humidity = 0.0f;
};

inline constexpr std::size_t kElevationHistogramBins = 120;
using ElevationHistogram = std::array<std::uint32_t, kElevationHistogramBins>;

// The biome tab runs no stage: its layer and statistics are derived from
// the earlier outputs when the tab is drawn.
struct BiomeViewRecord {
    TextureHandle texture;
    TextureHandle rule_regions_texture;
    std::optional<std::vector<std::uint32_t>> biome_cell_counts;
    std::optional<std::vector<ClimateSample>> climate_samples;
    std::optional<std::vector<ElevationHistogram>> elevation_histograms;
    std::array<float, 2> elevation_profile_range{0.0f, 0.0f};
    double mesh_height = kDefaultMeshHeight;
    bool show_rivers = true;
    bool show_mesh = false;
    bool show_classification_plot = false;
    bool show_elevation_profile = false;
};

struct UpscaleCacheKey {
    double center_x = 0.0;
    double center_y = 0.0;
    std::uint32_t output_width = 0;
    std::uint32_t output_height = 0;
    double tiles_per_point = 1.0;
    std::uint64_t settings_generation = 0;
    friend bool operator==(const UpscaleCacheKey&, const UpscaleCacheKey&) = default;
};

struct TilesPerPoint {
    double value = 1.0;
    bool fitted = false;  // the first draw fits it to the view
};

struct WorldToolApp {
    std::shared_ptr<Mesh3dView> mesh3d;
    TectonicPlatesRecord tectonic_plates;
    LandValueRecord land_value;
    ElevationRecord elevation;
    RainfallRecord rainfall;
    HydrologyRecord hydrology;
    TemperatureRecord temperature;
    RegionsRecord regions;
    BiomeViewRecord biome_cache;
    BiomeSettings biome_settings;
    ResourcesRecord resources;
    std::optional<UpscaleCacheKey> upscale_cache_key;
    TextureHandle upscale_texture;
    std::optional<std::array<double, 2>> upscale_target;
    std::array<double, 2> upscale_center{0.0, 0.0};
    TilesPerPoint upscale_tiles_per_point;
    bool upscale_marker_grabbed = false;
    std::optional<std::string> export_path;
    std::optional<std::string> export_error;
    // An "Export PNG" click waiting for its write: the window first shows
    // "Saving {file}…" for one frame, then writes (which blocks the frame).
    struct PendingExport {
        Tab tab = Tab::TectonicPlates;
        std::string file_name;
        bool shown = false;
    };
    std::optional<PendingExport> export_pending;
    std::optional<std::string> stage_error;
    std::optional<std::string> settings_status;
    std::optional<std::string> settings_error;

    std::uint64_t seed = 0;
    double zoom = 1.0;
    std::uint32_t world_width = 0;
    std::uint32_t world_height = 0;
    std::uint32_t chunk_size = 0;
    std::uint32_t max_generation_dimension = 0;
    float water_level_threshold = 0.5f;
    bool square_world = true;

    bool live_update = true;
    // Called on a stage worker's thread when it has stored its outcome: the
    // window asks for a frame, which collects it. Empty without a window.
    std::function<void()> stage_finished;
    std::uint64_t settings_generation = 0;
    // Advanced by every edit that can change a 3D mesh's inputs (stage
    // invalidations, biome edits); the mesh key holds it.
    std::uint64_t mesh_input_generation = 0;
    std::array<float, 2> view_pan{0.0f, 0.0f};
    float view_zoom = 1.0f;
    std::array<float, 3> panel_widths{320.0f, 180.0f, 190.0f};
    bool show_plate_delaunay = false;
    bool show_plate_boundaries = false;
    Tab current_tab = Tab::TectonicPlates;
};

// A fresh state from the built-in default settings; `seed` replaces theirs.
WorldToolApp new_world_tool_app(std::optional<std::uint64_t> seed);

// Loads every value of `settings` into the state and invalidates every
// stage. Biome settings that do not compile set settings_error.
void apply_world_settings(WorldToolApp& app, WorldSettings settings);

// Every setting of the state as one record: what apply_world_settings
// loaded, as edited since.
WorldSettings collect_world_settings(const WorldToolApp& app);

// The generation grid of the state's world size and limit.
GenerationGrid app_generation_grid(const WorldToolApp& app);
double app_generation_scale(const WorldToolApp& app);
// zoom * 16000 * generation_scale.
double app_world_span(const WorldToolApp& app);

// The biome table of biome_settings for the current seed and world span;
// the default biome settings when those do not compile. Null only when
// neither compiles (a world span that is not finite and positive).
std::shared_ptr<const BiomeTable> biome_table_or_default(const WorldToolApp& app);

}  // namespace corvale::viewer
