#pragma once
// Which picture each tab's flat view shows: its texture slot, texture id,
// the outputs it needs and the renderer call. The view fills an empty slot
// once its inputs are there; slots are emptied only by invalidation and by
// option changes.

#include <functional>
#include <string>

#include "corvale/src/viewer/mod/world_tool_app.hpp"
#include "corvale/src/viewer/render/rgba_image.hpp"
#include "platform/error.hpp"

namespace corvale::viewer {

// The slot the tab's flat image is cached in (for the plates the one of the
// current Delaunay/Boundaries combination); null for the upscale tab, whose
// view keeps its own.
TextureHandle* layer_texture_slot(WorldToolApp& app, Tab tab);
const TextureHandle* layer_texture_slot(const WorldToolApp& app, Tab tab);

// Index of the plates texture for the current combination:
// Delaunay + 2 * Boundaries.
std::size_t plate_texture_index(const WorldToolApp& app);

// "generated-…" id of the tab's texture.
std::string layer_texture_id(const WorldToolApp& app, Tab tab);

// Every stage output the tab's picture is made from is present.
bool layer_inputs_present(const WorldToolApp& app, Tab tab);

// The tab's "Mesh" option (false for tabs without one).
bool layer_mesh_shown(const WorldToolApp& app, Tab tab);

// The tab's picture from the present outputs and the current view options
// and water level. Callers check layer_inputs_present first.
platform::Result<RgbaImage> render_layer_image(const WorldToolApp& app, Tab tab);

// Uploads an image under an id; the window's is rgba_to_texture.
using TextureUploader = std::function<TextureHandle(const std::string& id, const RgbaImage& image)>;

// Renders and uploads the tab's picture when its slot is empty, its inputs
// are present and its "Mesh" option is off. True when a texture was made.
bool fill_layer_texture(WorldToolApp& app, Tab tab, const TextureUploader& upload);

}  // namespace corvale::viewer
