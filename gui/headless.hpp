#pragma once
// ImGui frames without a window or GPU, for tests of GUI code: the same
// fonts, a headless texture backend and a repaint scheduler. Input is set
// through io() before a frame. Only one may exist at a time (ImGui's
// context is global), and never beside a running window.

#include <functional>
#include <memory>

#include <imgui.h>

#include "gui/fonts.hpp"
#include "gui/repaint.hpp"
#include "gui/runner.hpp"
#include "gui/texture.hpp"

namespace gui {

class HeadlessGui {
public:
    explicit HeadlessGui(ImVec2 display_size = ImVec2(1280, 800));
    ~HeadlessGui();
    HeadlessGui(const HeadlessGui&) = delete;
    HeadlessGui& operator=(const HeadlessGui&) = delete;

    // One frame: NewFrame, body, Render, then the end-of-frame texture
    // release. Returns the frame's draw data until the next frame.
    ImDrawData* frame(const std::function<void(Frame&)>& body, float delta_seconds = 1.0f / 60.0f);

    ImGuiIO& io();
    TextureManager& textures() { return *textures_; }
    const Fonts& fonts() const { return fonts_; }
    RepaintScheduler& repaint() { return *repaint_; }
    CreationContext creation_context() { return CreationContext{*textures_, fonts_, RepaintHandle(repaint_)}; }

private:
    ImGuiContext* context_ = nullptr;
    Fonts fonts_;
    std::unique_ptr<TextureManager> textures_;
    std::shared_ptr<RepaintScheduler> repaint_;
    std::uint64_t number_ = 0;
};

}  // namespace gui
