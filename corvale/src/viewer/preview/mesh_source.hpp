#pragma once
// Which stage outputs each tab's 3D mesh is made of, its key and its
// rebuild: a tab with "Mesh" on rebuilds its mesh when the key (mesh
// height, colour options, the application's mesh input counter) differs
// from the one the view holds, and keeps the last mesh while an input is
// missing.

#include <optional>

#include "corvale/src/viewer/mesh3d/mesh3d_view.hpp"
#include "corvale/src/viewer/mod/world_tool_app.hpp"
#include "corvale/src/viewer/render/terrain_mesh.hpp"
#include "platform/error.hpp"

namespace corvale::viewer {

// Every output the tab's mesh needs is present (false for tabs without a mesh).
bool mesh_inputs_present(const WorldToolApp& app, Tab tab);

// The tab's mesh height and "Mesh" colour options as the key counts them.
double tab_mesh_height(const WorldToolApp& app, Tab tab);
std::uint64_t tab_mesh_options(const WorldToolApp& app, Tab tab);

// The key of the tab's mesh now; none while an input is missing.
std::optional<MeshKey> tab_mesh_key(const WorldToolApp& app, Tab tab);

// The tab's mesh raster from the present outputs.
platform::Result<MeshRaster> tab_mesh_raster(const WorldToolApp& app, Tab tab);

// Rebuilds the view's mesh when its key changed; true when it did.
bool rebuild_tab_mesh(const WorldToolApp& app, Mesh3dView& view, Tab tab);

// The application's 3D view, made afresh when it has none.
Mesh3dView& ensure_mesh3d_view(WorldToolApp& app);

}  // namespace corvale::viewer
