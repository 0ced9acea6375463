#pragma once
// Whether a frame changed anything on screen. The runner keeps drawing
// while frames differ and stops once two in a row are the same, so the
// effects of input and of worker results settle without drawing an idle
// window again and again.

#include <cstdint>

#include <imgui.h>

namespace gui {

// A hash of everything the frame draws: vertices, indices, clip rectangles,
// textures and paint callbacks (by their content key), and the display size.
std::uint64_t draw_data_fingerprint(const ImDrawData& data);

// ImGui keeps a new window hidden for a frame or two while it measures it
// (tooltips, popups, auto-sized windows): the frame after still changes.
bool imgui_window_appearing();

}  // namespace gui
