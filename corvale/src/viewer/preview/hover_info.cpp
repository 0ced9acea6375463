/*
 * Paints the read-out of the cell under the pointer into a view's corner. The two layer functions
 * ask hover_readout.hpp for the content and, if there is any, pass it to paint_hover_readout with
 * their own background factor. That function measures the text, has readout_box place it, and
 * draws box, colour bar and text in this order, so that later parts lie on top.
 */
#include "corvale/src/viewer/preview/hover_info.hpp"

#include "corvale/src/viewer/preview/hover_readout.hpp"
#include "gui/paint.hpp"
#include "gui/ui_style.hpp"

namespace corvale::viewer {

namespace {

constexpr float kReadoutFontSize = 11.0f;

// Scales all four channels, alpha included, so a factor below 1 makes the box both darker and more
// see-through. The shifts are ImGui's own, which keeps this right for either byte order of its
// packed colours.
ImU32 scaled_background(float factor) {
    const ImU32 bg = ImGui::GetColorU32(ImGuiCol_WindowBg);
    const auto ch = [&](int shift) {
        return scale_color_channel(static_cast<std::uint8_t>((bg >> shift) & 0xFF), factor);
    };
    return IM_COL32(ch(IM_COL32_R_SHIFT), ch(IM_COL32_G_SHIFT), ch(IM_COL32_B_SHIFT), ch(IM_COL32_A_SHIFT));
}

}  // namespace

void paint_hover_readout(const HoverReadout& readout, const ScreenRect& area, float fill_factor) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // The last argument intersects this with the current clip, so nothing spills out of the view
    // or its window. It must be matched by the PopClipRect below.
    draw->PushClipRect(ImVec2(area.min_x, area.min_y), ImVec2(area.max_x, area.max_y), true);
    ImFont* font = gui::monospace_font(kReadoutFontSize);
    const std::string text = readout.text();
    const ImVec2 size = gui::text_size(font, kReadoutFontSize, text);
    const ReadoutBox r = readout_box(area, size.x, size.y);
    draw->AddRectFilled(ImVec2(r.box.min_x, r.box.min_y), ImVec2(r.box.max_x, r.box.max_y),
                        scaled_background(fill_factor), 3.0f);
    // The bar is optional; it is 3 points wide and as tall as the text.
    if (readout.bar_color) {
        const auto& c = *readout.bar_color;
        draw->AddRectFilled(ImVec2(r.bar_x, r.text_y), ImVec2(r.bar_x + 3.0f, r.text_y + size.y),
                            IM_COL32(c[0], c[1], c[2], 255));
    }
    gui::draw_text(draw, font, kReadoutFontSize, ImVec2(r.text_x, r.text_y), gui::kLeftTop, gui::strong_text_color(),
                   text);
    draw->PopClipRect();
}

void biome_hover_info(const WorldToolApp& app, std::optional<ImVec2> pointer, const ScreenRect& image,
                      const ScreenRect& area, float scale) {
    if (!pointer) return;
    if (const auto readout = biome_hover_readout(app, pointer->x, pointer->y, image, scale))
        paint_hover_readout(*readout, area, 0.85f);
}

void resource_hover_info(const WorldToolApp& app, std::optional<ImVec2> pointer, const ScreenRect& image,
                         const ScreenRect& area, float scale) {
    if (!pointer) return;
    if (const auto readout = resource_hover_readout(app, pointer->x, pointer->y, image, scale))
        paint_hover_readout(*readout, area, 0.9f);
}

}  // namespace corvale::viewer
