#pragma once
// The 3D terrain view inside the layer view: the area with its input (pan,
// orbit, zoom, reset, keys), the paint callback that draws the mesh, and
// the "unavailable" notice.

#include "corvale/src/viewer/mesh3d/mesh3d_view.hpp"
#include "gui/runner.hpp"

namespace corvale::viewer {

// `entry_width`: the width available when the layer view began.
void mesh3d_view_ui(Mesh3dView& view, gui::Frame& frame, float entry_width);

}  // namespace corvale::viewer
