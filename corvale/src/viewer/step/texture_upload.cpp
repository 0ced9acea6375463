/*
 * Converts straight-alpha bytes to a GUI image, loads it as a texture and wraps that in a shared
 * handle.
 */
#include "corvale/src/viewer/step/texture_upload.hpp"

#include <memory>

#include "gui/color_image.hpp"

namespace corvale::viewer {

TextureHandle rgba_to_texture(gui::TextureManager& textures, const std::string& name, std::uint32_t width,
                              std::uint32_t height, std::span<const std::uint8_t> rgba) {
    gui::ColorImage image = gui::from_rgba_unmultiplied(width, height, rgba);
    const gui::TextureOptions options{gui::TextureFilter::nearest, gui::TextureFilter::nearest};
    // A fresh handle per call keeps earlier uploads under the same name alive.
    auto handle = std::make_shared<GpuTexture>();
    handle->texture = textures.load(name, std::move(image), options);
    return handle;
}

// An empty handle has no GpuTexture to read.
gui::Texture texture_of(const TextureHandle& handle) { return handle ? handle->texture : gui::Texture{}; }

}  // namespace corvale::viewer
