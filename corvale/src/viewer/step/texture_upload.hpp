#pragma once
// Uploads an RGBA image as a texture of the GUI: premultiplied colours,
// nearest filtering both ways, clamped to the edge, no mipmaps. Every call
// makes a new texture; the label only names it.

#include <cstdint>
#include <span>
#include <string>

#include "corvale/src/viewer/mod/world_tool_app.hpp"
#include "corvale/src/viewer/step/gpu_texture.hpp"
#include "gui/texture.hpp"

namespace corvale::viewer {

// `rgba` holds width * height * 4 straight-alpha bytes, top row first. A
// short buffer leaves the missing pixels transparent; it is never read past
// its end.
TextureHandle rgba_to_texture(gui::TextureManager& textures, const std::string& name, std::uint32_t width,
                              std::uint32_t height, std::span<const std::uint8_t> rgba);

// The texture of a handle; an empty texture for an empty handle.
gui::Texture texture_of(const TextureHandle& handle);

}  // namespace corvale::viewer
