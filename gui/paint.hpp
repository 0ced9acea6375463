#pragma once
// Painter helpers on ImGui draw lists for what ImGui lacks: textures drawn
// with premultiplied blending, OpenGL paint callbacks, anchored text at any
// size, dashed lines, concave polygon fills and inner outlines.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "gui/color_image.hpp"
#include "gui/texture.hpp"

namespace gui {

// ImGui colours are straight alpha; a premultiplied colour is turned back.
ImU32 from_premultiplied(Color32 c);
inline ImU32 rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) { return IM_COL32(r, g, b, a); }

// Draws the texture over [min, max] with premultiplied blending (the
// textures hold premultiplied texels). The tint is premultiplied too: white
// leaves the texels as they are, (a, a, a, a) fades them to opacity a.
void draw_image(ImDrawList* list, const Texture& texture, ImVec2 min, ImVec2 max, ImVec2 uv0 = ImVec2(0, 0),
                ImVec2 uv1 = ImVec2(1, 1), Color32 tint = {255, 255, 255, 255});
void draw_image(ImDrawList* list, void* texture_id, ImVec2 min, ImVec2 max, ImVec2 uv0 = ImVec2(0, 0),
                ImVec2 uv1 = ImVec2(1, 1), Color32 tint = {255, 255, 255, 255});

// What a custom OpenGL paint callback is given. Rectangles are in
// framebuffer pixels with OpenGL's bottom-left origin.
struct GlPaintInfo {
    ImVec2 rect_min;  // the callback's rectangle in points
    ImVec2 rect_max;
    int viewport[4];  // x, y, width, height: already set as the viewport
    int clip[4];      // the scissor box, already set (rectangle within the clip)
    float pixels_per_point = 1.0f;
    int framebuffer_width = 0;
    int framebuffer_height = 0;
};

// Runs `paint` while the frame is rendered, with the runner's context
// current, the viewport set to [min, max] and the scissor to its visible
// part. The painter restores its own GL state afterwards. The callback is
// kept until the frame has been rendered. `content` stands for what it
// draws: the runner compares frames by their draw data, and a callback
// with the same content as last frame's counts as the same picture.
void add_gl_paint(ImDrawList* list, ImVec2 min, ImVec2 max, std::function<void(const GlPaintInfo&)> paint,
                  std::uint64_t content = 0);

enum class Align : std::uint8_t { min, center, max };
// Which corner or edge of the text box sits on the anchor point.
struct Align2 {
    Align x = Align::min;
    Align y = Align::min;
};
inline constexpr Align2 kLeftTop{Align::min, Align::min};
inline constexpr Align2 kLeftCenter{Align::min, Align::center};
inline constexpr Align2 kLeftBottom{Align::min, Align::max};
inline constexpr Align2 kCenterTop{Align::center, Align::min};
inline constexpr Align2 kCenterCenter{Align::center, Align::center};
inline constexpr Align2 kCenterBottom{Align::center, Align::max};
inline constexpr Align2 kRightTop{Align::max, Align::min};
inline constexpr Align2 kRightCenter{Align::max, Align::center};
inline constexpr Align2 kRightBottom{Align::max, Align::max};

// Size of unwrapped text at `size` points ("\n" starts a line).
ImVec2 text_size(ImFont* font, float size, std::string_view text);
// The box of unwrapped text anchored at `pos`.
ImVec2 anchored_origin(ImVec2 pos, Align2 anchor, ImVec2 size);
// Draws text with its box anchored at `pos`; lines follow the horizontal
// alignment. Returns the box. Texts go through display_text.
ImVec4 draw_text(ImDrawList* list, ImFont* font, float size, ImVec2 pos, Align2 anchor, ImU32 color, std::string_view text);

// The text with line breaks put between words, at spaces, so that no line
// is wider than `width` points at `size` (a word wider than that is
// broken); for draw_text, which does not wrap.
std::string wrap_to_width(ImFont* font, float size, std::string_view text, float width);

// The segments from a + (b - a) * i / parts to a + (b - a) * (i + 1) / parts
// for the even i in 0..parts.
std::vector<std::pair<ImVec2, ImVec2>> dash_segments(ImVec2 a, ImVec2 b, int parts);
void dashed_line(ImDrawList* list, ImVec2 a, ImVec2 b, int parts, ImU32 color, float width);

// Triangles (index triples) covering a simple polygon, convex or not, in
// either winding. Fewer than 3 points give none.
std::vector<std::uint32_t> triangulate_polygon(std::span<const ImVec2> points);
// Fills a simple polygon (concave allowed) without an outline.
void fill_polygon(ImDrawList* list, std::span<const ImVec2> points, ImU32 color);
// A closed outline through the points.
void stroke_polygon(ImDrawList* list, std::span<const ImVec2> points, ImU32 color, float width);
// A rectangle outline lying inside [min, max].
void stroke_rect_inside(ImDrawList* list, ImVec2 min, ImVec2 max, float rounding, ImU32 color, float width);

namespace detail {
// Drops the paint callbacks of the frame that has just been rendered.
void release_paint_callbacks();
// The content key of a command added by add_gl_paint; none for others.
std::optional<std::uint64_t> gl_paint_content(const ImDrawCmd& cmd);
}  // namespace detail

}  // namespace gui
