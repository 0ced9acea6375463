#pragma once
// The fonts and text colours the tool's widgets draw with. The window sets
// the fonts once it has them; without them ImGui's current font stands in.

#include <imgui.h>

#include "gui/fonts.hpp"

namespace gui {

// GUI thread only; the fonts must outlive their use.
void set_ui_fonts(const Fonts* fonts);

inline constexpr float kHeadingFontSize = 20.0f;

ImFont* heading_font();
// The proportional face for small print.
inline constexpr float kSmallFontSize = 11.0f;
ImFont* small_font();
// The proportional face nearest to `size` points.
ImFont* proportional_font(float size);
ImFont* monospace_font(float size);

// Emphasised and dimmed text colours of the current style.
ImU32 strong_text_color();
ImU32 weak_text_color();

}  // namespace gui
