/*
 * Reduces a frame's draw data to 64 bits, so frames can be compared without keeping them, and
 * tells whether ImGui still hides an active window. Each fold depends on the state before it, so
 * the same parts in another order give another value. Equal hashes make equal frames very likely,
 * not certain.
 */
#include "gui/frame_change.hpp"

#include <cstring>
#include <optional>

#include <imgui_internal.h>

#include "gui/paint.hpp"

namespace gui {

namespace {

struct Hasher {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;

    void word(std::uint64_t v) {
        h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    void bytes(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        std::size_t i = 0;
        // Null data is accepted with n = 0, as an empty ImVector has it; the length is still
        // folded in.
        for (; p != nullptr && i + 8 <= n; i += 8) {
            std::uint64_t v = 0;
            std::memcpy(&v, p + i, 8);
            word(v);
        }
        std::uint64_t tail = 0;
        if (n > i) std::memcpy(&tail, p + i, n - i);
        // Mixing in the length's low byte tells apart tails that differ just in trailing zeros,
        // such as three zero bytes and four.
        word(tail ^ (static_cast<std::uint64_t>(n) << 56));
    }
    void f(float v) {
        // Bits are hashed, not values, so 0.0 and -0.0 differ.
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        word(bits);
    }
};

}  // namespace

std::uint64_t draw_data_fingerprint(const ImDrawData& data) {
    Hasher hash;
    hash.f(data.DisplaySize.x);
    hash.f(data.DisplaySize.y);
    hash.f(data.FramebufferScale.x);
    hash.word(static_cast<std::uint64_t>(data.CmdListsCount));
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList* list = data.CmdLists[n];
        hash.bytes(list->VtxBuffer.Data, static_cast<std::size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert));
        hash.bytes(list->IdxBuffer.Data, static_cast<std::size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            hash.f(cmd.ClipRect.x);
            hash.f(cmd.ClipRect.y);
            hash.f(cmd.ClipRect.z);
            hash.f(cmd.ClipRect.w);
            hash.word(reinterpret_cast<std::uintptr_t>(cmd.TextureId));
            hash.word((static_cast<std::uint64_t>(cmd.VtxOffset) << 32) | cmd.IdxOffset);
            hash.word(cmd.ElemCount);
            hash.word(reinterpret_cast<std::uintptr_t>(cmd.UserCallback));
            // The callback's address can stay the same while what it paints changes, so its
            // content key is folded in too.
            if (const auto content = detail::gl_paint_content(cmd)) hash.word(*content);
        }
    }
    return hash.h;
}

bool imgui_window_appearing() {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    if (g == nullptr) return false;
    for (const ImGuiWindow* w : g->Windows) {
        if (w->Active && (w->HiddenFramesCanSkipItems > 0 || w->HiddenFramesCannotSkipItems > 0)) return true;
    }
    return false;
}

}  // namespace gui
