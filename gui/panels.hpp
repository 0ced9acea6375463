#pragma once
// Side panels and the central panel: the window's area is handed out in
// call order each frame, side panels from the left or right edge, the
// central panel taking what is left. Each is a borderless ImGui window.

#include <cstdint>
#include <functional>

#include <imgui.h>

namespace gui {

enum class Side : std::uint8_t { left, right };

struct SidePanelOptions {
    float default_width = 200.0f;
    float min_width = 96.0f;
    float max_width = 1.0e9f;
    bool resizable = true;
    bool show_separator = true;
};

// A panel along one edge. A resizable panel keeps the width its inner edge
// was dragged to (within the bounds) from frame to frame, under its id.
void side_panel(Side side, const char* id, const SidePanelOptions& options, const std::function<void()>& body);

// The remaining area; `frame` false draws no background.
void central_panel(const std::function<void()>& body, bool frame = true);

// The area not yet taken by a panel in this frame (screen coordinates).
ImVec4 available_rect();

// The width a resizable panel is clamped to: min(width, max) raised to min.
float clamp_panel_width(float width, const SidePanelOptions& options);

}  // namespace gui
