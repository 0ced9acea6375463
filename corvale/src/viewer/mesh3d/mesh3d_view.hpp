#pragma once
// The 3D terrain view's state: the current mesh and its key, the cells the
// paint callback shares with the layout (uploaded OpenGL objects, the last
// set-up error, whether the callback ever ran), the frame count and the
// camera. One per application; replaced by a new one on a tab change or a
// "Mesh" toggle, never edited back to its defaults.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "corvale/src/viewer/mesh3d/orbit_camera.hpp"
#include "corvale/src/viewer/mod/world_tool_app.hpp"
#include "corvale/src/viewer/render/terrain_mesh.hpp"

namespace corvale::viewer {

// What a mesh was built from. The stamp is the application's
// mesh_input_generation: every edit of a mesh input advances it, so a
// rerun, a colour or rule edit, or an equal run time can never look
// unchanged.
struct MeshKey {
    double mesh_height = 0.0;
    std::uint64_t options = 0;
    std::uint64_t stamp = 0;
};

// Mesh heights compare by bit pattern.
bool same_mesh_key(const MeshKey& a, const MeshKey& b);

struct GlTerrainMesh;

// The uploaded OpenGL objects of the current mesh; `mesh` deleted on the
// GUI thread with the runner's context current.
struct GlCell {
    std::mutex mutex;
    std::unique_ptr<GlTerrainMesh> mesh;
    GlCell();
    ~GlCell();
};

struct SetupErrorCell {
    std::mutex mutex;
    std::optional<std::string> text;
};

struct Mesh3dView {
    std::optional<MeshKey> mesh_key;
    std::shared_ptr<const TerrainMesh> terrain_mesh;
    std::shared_ptr<GlCell> gl;
    std::shared_ptr<SetupErrorCell> setup_error;
    std::shared_ptr<std::atomic<bool>> callback_ran;
    std::uint32_t frames_shown = 0;  // saturating
    std::optional<OrbitCamera> camera;
    // The view had the keyboard focus in the last frame it was laid out;
    // the arrow keys then orbit instead of switching tabs.
    bool keyboard_focus = false;
};

// A fresh view with its three shared cells.
std::shared_ptr<Mesh3dView> new_mesh3d_view();

// Stores a newly built mesh and its key; the first mesh also places the
// camera, later ones keep it.
void set_mesh3d_mesh(Mesh3dView& view, MeshKey key, std::shared_ptr<const TerrainMesh> mesh);

inline constexpr const char* kMesh3dUnavailable = "3D view unavailable on this device\n{}";
inline constexpr const char* kCallbackIgnored =
    "the active render backend ignored the 3D draw callback (expected the OpenGL 3 renderer of the GLFW runner)";

// Counts the frame (saturating) and picks the message to show: the notice
// when the callback has not run by the third frame, else the set-up error,
// else none.
std::optional<std::string> mesh3d_frame_message(Mesh3dView& view);

}  // namespace corvale::viewer
