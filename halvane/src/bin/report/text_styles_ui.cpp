#include <imgui.h>

#include "gui/fonts.hpp"
#include "gui/ui_style.hpp"
#include "halvane/src/bin/report/text_styles.hpp"

namespace halvane::viewer {
namespace {

// Every style wraps at spaces where its line would run out of room, so a
// long name is never cut.

void with_colour(std::string_view text, ImU32 colour) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    gui::wrapped_text(text);
    ImGui::PopStyleColor();
}

void with_font(std::string_view text, ImFont* font) {
    ImGui::PushFont(font);
    gui::wrapped_text(text);
    ImGui::PopFont();
}

}  // namespace

void heading_label(std::string_view text) { with_font(text, gui::heading_font()); }
void strong_label(std::string_view text) { with_colour(text, gui::strong_text_color()); }
void weak_label(std::string_view text) { with_colour(text, gui::weak_text_color()); }
void small_label(std::string_view text) { with_font(text, gui::small_font()); }
void monospace_label(std::string_view text) { with_font(text, gui::monospace_font(gui::kBodyFontSize)); }
void coloured_label(std::string_view text, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    with_colour(text, IM_COL32(r, g, b, 255));
}

}  // namespace halvane::viewer
