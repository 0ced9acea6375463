/*
 * Sets up an ImGui context with fonts and textures but no window, then runs frames on demand. The
 * context must exist before the style, fonts and io are touched. Each frame releases its paint
 * callbacks and ends the texture frame after Render.
 */
#include "gui/headless.hpp"

#include "gui/paint.hpp"

namespace gui {

HeadlessGui::HeadlessGui(ImVec2 display_size) : repaint_(std::make_shared<RepaintScheduler>()) {
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Without these files no saved layout can influence a run.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = display_size;
    set_dark_visuals();
    fonts_ = load_fonts(*io.Fonts);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    // An id no headless texture name can take.
    static const int font_atlas_marker = 0;
    io.Fonts->SetTexID(const_cast<int*>(&font_atlas_marker));
    textures_ = std::make_unique<TextureManager>(headless_texture_backend());
}

HeadlessGui::~HeadlessGui() {
    // Callbacks and textures are released while the ImGui context still exists.
    detail::release_paint_callbacks();
    textures_->shutdown();
    ImGui::DestroyContext(context_);
}

ImGuiIO& HeadlessGui::io() { return ImGui::GetIO(); }

ImDrawData* HeadlessGui::frame(const std::function<void(Frame&)>& body, float delta_seconds) {
    ImGuiIO& io = ImGui::GetIO();
    // ImGui needs a positive time step, so zero or less becomes 1/60 s.
    io.DeltaTime = delta_seconds > 0 ? delta_seconds : 1.0f / 60.0f;
    repaint_->frame_started(RepaintScheduler::Clock::now());
    ImGui::NewFrame();
    Frame f(*textures_, fonts_, repaint_, number_++);
    body(f);
    ImGui::Render();
    detail::release_paint_callbacks();
    textures_->end_frame();
    return ImGui::GetDrawData();
}

}  // namespace gui
