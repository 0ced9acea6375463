/*
 * Keeps one borrowed font pointer for the whole program and picks a face from it at each call.
 * While it is null, the getters return ImGui's current font and ignore the requested size.
 */
#include "gui/ui_style.hpp"

namespace gui {

namespace {
const Fonts* g_fonts = nullptr;
}  // namespace

void set_ui_fonts(const Fonts* fonts) { g_fonts = fonts; }

ImFont* heading_font() { return g_fonts != nullptr ? g_fonts->proportional(kHeadingFontSize) : ImGui::GetFont(); }

ImFont* small_font() { return g_fonts != nullptr ? g_fonts->proportional(kSmallFontSize) : ImGui::GetFont(); }

ImFont* proportional_font(float size) { return g_fonts != nullptr ? g_fonts->proportional(size) : ImGui::GetFont(); }

ImFont* monospace_font(float size) { return g_fonts != nullptr ? g_fonts->monospace(size) : ImGui::GetFont(); }

ImU32 strong_text_color() { return IM_COL32(255, 255, 255, 255); }

// Follows the ImGui style, unlike the strong colour, which is fixed white.
ImU32 weak_text_color() { return ImGui::GetColorU32(ImGuiCol_TextDisabled); }

}  // namespace gui
