#pragma once
// What the map painter draws, as plain records that tests inspect and one
// small adapter replays into ImGui's draw list. Colours are premultiplied,
// positions are screen points.

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "gui/color_image.hpp"
#include "gui/texture.hpp"

namespace halvane::viewer {

using Point = std::array<float, 2>;
using Color = gui::Color32;  // premultiplied

// Which corner or edge of a text box sits on the given point.
enum class TextAnchor : std::uint8_t { left_bottom, center_bottom, center_center };

struct DrawImage {
    gui::Texture texture;
    Point min{}, max{};
    Point uv0{0, 0}, uv1{1, 1};
    Color tint{255, 255, 255, 255};
};
struct DrawLine {
    Point a{}, b{};
    Color color;
    float width = 1.0f;
};
struct DrawCircle {
    Point centre{};
    float radius = 0.0f;
    Color color;
    float width = 0.0f;  // 0: filled
};
// A closed path: filled (a concave outline is fine), then stroked.
struct DrawPath {
    std::vector<Point> points;
    Color fill;
    Color stroke;
    float width = 1.0f;
};
struct DrawText {
    Point at{};
    TextAnchor anchor = TextAnchor::left_bottom;
    float size = 12.0f;
    Color color;
    std::string text;
};
using DrawCommand = std::variant<DrawImage, DrawLine, DrawCircle, DrawPath, DrawText>;
using DrawList = std::vector<DrawCommand>;

inline Color opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return Color{r, g, b, 255}; }
// Premultiplied white at opacity a.
inline Color grey(std::uint8_t a) { return Color{a, a, a, a}; }
// A colour given with straight alpha.
inline Color unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return gui::premultiply(r, g, b, a);
}

}  // namespace halvane::viewer
