#pragma once
// GPU textures under a label. A `Texture` is a shared handle: the texture
// lives while any copy of it does. Dropping the last copy only queues the
// GPU object; it is deleted after the frame that may still draw it has been
// rendered (`TextureManager::end_frame`, called by the runner after the
// buffer swap). Textures are always clamped to the edge and have no mipmaps.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gui/color_image.hpp"

namespace gui {

enum class TextureFilter : std::uint8_t { nearest, linear };

struct TextureOptions {
    TextureFilter magnification = TextureFilter::nearest;
    TextureFilter minification = TextureFilter::nearest;
    friend bool operator==(const TextureOptions&, const TextureOptions&) = default;
};

// What the manager asks of the GPU side. The OpenGL runner fills it with
// texture calls; `headless_texture_backend` only hands out names.
struct TextureBackend {
    // Creates a texture holding the image; returns its non-zero name.
    std::function<std::uint64_t(const ColorImage&, TextureOptions)> create;
    // Replaces the image of an existing texture (same name).
    std::function<void(std::uint64_t name, const ColorImage&, TextureOptions)> update;
    std::function<void(std::uint64_t name)> destroy;
};

// A backend without a GPU: names count up from 1, nothing is drawn.
TextureBackend headless_texture_backend();

namespace detail {
struct TextureRegistry;
struct TextureSlot;
}  // namespace detail

class Texture {
public:
    Texture() = default;

    explicit operator bool() const { return slot_ != nullptr; }
    // The id the painter draws with (the GPU name); null for an empty handle.
    void* id() const;
    std::uint64_t gpu_name() const;
    // Unique per manager and never reused: two uploads under one label are
    // two textures.
    std::uint64_t serial() const;
    std::uint32_t width() const;
    std::uint32_t height() const;
    const std::string& label() const;
    TextureOptions options() const;

    friend bool operator==(const Texture& a, const Texture& b) { return a.slot_ == b.slot_; }

private:
    friend class TextureManager;
    explicit Texture(std::shared_ptr<detail::TextureSlot> slot) : slot_(std::move(slot)) {}
    std::shared_ptr<detail::TextureSlot> slot_;
};

class TextureManager {
public:
    explicit TextureManager(TextureBackend backend);
    ~TextureManager();
    TextureManager(const TextureManager&) = delete;
    TextureManager& operator=(const TextureManager&) = delete;

    // Uploads a new texture under `label`. GUI thread, with the runner's
    // context current.
    Texture load(std::string label, ColorImage image, TextureOptions options = {});
    // Replaces the image and options of `texture` in place: same id, same
    // serial. A different size re-specifies the texture.
    void set(const Texture& texture, ColorImage image, TextureOptions options = {});

    // After the frame has been rendered and shown: deletes every texture
    // whose last handle was dropped up to now.
    void end_frame();
    // Deletes the queued textures and stops talking to the backend; handles
    // still alive afterwards release nothing. Called before the context goes.
    void shutdown();

    // Textures with live handles.
    std::size_t live_count() const;
    // Textures whose handles are gone, waiting for end_frame.
    std::size_t pending_release_count() const;

private:
    std::shared_ptr<detail::TextureRegistry> registry_;
};

}  // namespace gui
