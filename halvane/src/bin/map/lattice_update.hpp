#pragma once
// Keeps the state's detail lattice in step with the view: plans it, reuses
// it while it covers the view, otherwise refills and uploads it.

#include "gui/texture.hpp"
#include "halvane/src/bin/map/map_model.hpp"
#include "halvane/src/bin/shell/viewer_state.hpp"

namespace halvane::viewer {

void update_detail_lattice(ViewerState& state, const ScreenRect& region, gui::TextureManager& textures);

}  // namespace halvane::viewer
