#include "corvale/src/viewer/preview/hover_info.hpp"

#include "corvale/src/viewer/preview/hover_readout.hpp"
#include "gui/paint.hpp"
#include "gui/ui_style.hpp"

namespace corvale::viewer {

namespace {

constexpr float kReadoutFontSize = 11.0f;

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
    draw->PushClipRect(ImVec2(area.min_x, area.min_y), ImVec2(area.max_x, area.max_y), true);
    ImFont* font = gui::monospace_font(kReadoutFontSize);
    const std::string text = readout.text();
    const ImVec2 size = gui::text_size(font, kReadoutFontSize, text);
    const ImVec2 box_min(area.min_x + 6.0f, area.max_y - size.y - 14.0f);
    const ImVec2 box_max(box_min.x + size.x + 12.0f, box_min.y + size.y + 8.0f);
    draw->AddRectFilled(box_min, box_max, scaled_background(fill_factor), 3.0f);
    if (readout.bar_color) {
        const auto& c = *readout.bar_color;
        draw->AddRectFilled(ImVec2(box_min.x + 6.0f, box_min.y + 4.0f),
                            ImVec2(box_min.x + 9.0f, box_min.y + 4.0f + size.y), IM_COL32(c[0], c[1], c[2], 255));
    }
    gui::draw_text(draw, font, kReadoutFontSize, ImVec2(box_min.x + 14.0f, box_min.y + 4.0f), gui::kLeftTop,
                   gui::strong_text_color(), text);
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
