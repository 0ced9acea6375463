/*
 * Builds a view with its shared cells, stores meshes under their keys, and picks the message to
 * show for each frame.
 */
#include "corvale/src/viewer/mesh3d/mesh3d_view.hpp"

#include <bit>
#include <limits>

namespace corvale::viewer {

bool same_mesh_key(const MeshKey& a, const MeshKey& b) {
    // By bits 0.0 and -0.0 differ, while a NaN equals the same NaN, which == would deny.
    return std::bit_cast<std::uint64_t>(a.mesh_height) == std::bit_cast<std::uint64_t>(b.mesh_height) &&
           a.options == b.options && a.stamp == b.stamp;
}

std::shared_ptr<Mesh3dView> new_mesh3d_view() {
    auto view = std::make_shared<Mesh3dView>();
    view->gl = std::make_shared<GlCell>();
    view->setup_error = std::make_shared<SetupErrorCell>();
    view->callback_ran = std::make_shared<std::atomic<bool>>(false);
    return view;
}

void set_mesh3d_mesh(Mesh3dView& view, MeshKey key, std::shared_ptr<const TerrainMesh> mesh) {
    view.mesh_key = key;
    view.terrain_mesh = std::move(mesh);
    // A null mesh places no camera, so the first real one still does.
    if (!view.camera && view.terrain_mesh) view.camera = default_orbit_camera(*view.terrain_mesh);
}

std::optional<std::string> mesh3d_frame_message(Mesh3dView& view) {
    // Wrapping to 0 would hide the notice again.
    if (view.frames_shown < std::numeric_limits<std::uint32_t>::max()) ++view.frames_shown;
    if (view.frames_shown > 2 && !view.callback_ran->load()) return std::string(kCallbackIgnored);
    // The text is copied before the guard unlocks.
    std::lock_guard lock(view.setup_error->mutex);
    return view.setup_error->text;
}

}  // namespace corvale::viewer
