/*
 * Hands out shared handles to textures made by a pluggable backend and puts off their destruction
 * to the end of a frame. Each handle points to a slot, and slots and manager share one registry.
 * Dropping the last handle queues the slot's name there, and end_frame passes the queued names to
 * the backend. Shutdown drains the queue and marks the registry dead, after which load is fatal
 * and end_frame does nothing.
 */
#include "gui/texture.hpp"

#include <cstdint>
#include <utility>

#include "platform/error.hpp"

namespace gui {

namespace detail {

struct TextureRegistry {
    mutable std::mutex mutex;
    TextureBackend backend;
    bool alive = true;
    std::uint64_t next_serial = 1;
    std::size_t live = 0;
    std::vector<std::uint64_t> released;  // GPU names waiting for end_frame
};

struct TextureSlot {
    // Shared ownership lets a slot outlive its manager: the destructor still has a mutex to lock.
    std::shared_ptr<TextureRegistry> registry;
    std::uint64_t name = 0;
    std::uint64_t serial = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string label;
    TextureOptions options;

    ~TextureSlot() {
        // Any thread may drop the last handle; the GPU object goes on the GUI
        // thread after the current frame has been shown.
        std::lock_guard lock(registry->mutex);
        --registry->live;
        if (registry->alive) registry->released.push_back(name);
    }
};

}  // namespace detail

// Copies of the create callback share the counter, and the pre-increment makes the first name 1,
// so 0 stays the mark of an empty handle.
TextureBackend headless_texture_backend() {
    auto next = std::make_shared<std::uint64_t>(0);
    return TextureBackend{
        [next](const ColorImage&, TextureOptions) { return ++*next; },
        [](std::uint64_t, const ColorImage&, TextureOptions) {},
        [](std::uint64_t) {},
    };
}

void* Texture::id() const {
    return slot_ ? reinterpret_cast<void*>(static_cast<std::uintptr_t>(slot_->name)) : nullptr;
}
std::uint64_t Texture::gpu_name() const { return slot_ ? slot_->name : 0; }
std::uint64_t Texture::serial() const { return slot_ ? slot_->serial : 0; }
std::uint32_t Texture::width() const { return slot_ ? slot_->width : 0; }
std::uint32_t Texture::height() const { return slot_ ? slot_->height : 0; }
const std::string& Texture::label() const {
    static const std::string empty;
    return slot_ ? slot_->label : empty;
}
TextureOptions Texture::options() const { return slot_ ? slot_->options : TextureOptions{}; }

TextureManager::TextureManager(TextureBackend backend) : registry_(std::make_shared<detail::TextureRegistry>()) {
    registry_->backend = std::move(backend);
}

TextureManager::~TextureManager() { shutdown(); }

Texture TextureManager::load(std::string label, ColorImage image, TextureOptions options) {
    auto slot = std::make_shared<detail::TextureSlot>();
    slot->registry = registry_;
    slot->width = image.width;
    slot->height = image.height;
    slot->label = std::move(label);
    slot->options = options;
    {
        std::lock_guard lock(registry_->mutex);
        if (!registry_->alive) platform::fatal("texture upload after the GUI context was shut down");
        // Serials only count up, so they tell textures of this manager apart even if the backend
        // hands out a name again.
        slot->serial = registry_->next_serial++;
        ++registry_->live;
    }
    slot->name = registry_->backend.create(image, options);
    return Texture(std::move(slot));
}

// Name and serial stay as they are; size and options change in the slot, so every handle on it
// sees them.
void TextureManager::set(const Texture& texture, ColorImage image, TextureOptions options) {
    if (!texture.slot_) return;
    auto& slot = *texture.slot_;
    if (slot.registry != registry_) platform::fatal("texture replaced through a manager that does not own it");
    {
        std::lock_guard lock(registry_->mutex);
        if (!registry_->alive) return;
    }
    registry_->backend.update(slot.name, image, options);
    slot.width = image.width;
    slot.height = image.height;
    slot.options = options;
}

void TextureManager::end_frame() {
    std::vector<std::uint64_t> names;
    {
        std::lock_guard lock(registry_->mutex);
        if (!registry_->alive) return;
        // The swap empties the queue under the lock and leaves the backend calls outside it, so
        // threads dropping handles need not wait for them.
        names.swap(registry_->released);
    }
    for (std::uint64_t name : names) registry_->backend.destroy(name);
}

void TextureManager::shutdown() {
    // Must come before alive is cleared: end_frame returns early on a dead registry, and the
    // queued names would not reach destroy.
    end_frame();
    std::lock_guard lock(registry_->mutex);
    registry_->alive = false;
    registry_->released.clear();
}

std::size_t TextureManager::live_count() const {
    std::lock_guard lock(registry_->mutex);
    return registry_->live;
}

std::size_t TextureManager::pending_release_count() const {
    std::lock_guard lock(registry_->mutex);
    return registry_->released.size();
}

}  // namespace gui
