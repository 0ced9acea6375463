#pragma once
// Pan and zoom of the flat layer view: the fitted scale, where the image is
// drawn, and zooming about the pointer. Single precision, like the screen.

#include <array>

#include "corvale/src/viewer/preview/hover_text.hpp"

namespace corvale::viewer {

using Point2 = std::array<float, 2>;

inline constexpr float kMinViewZoom = 0.2f;
inline constexpr float kMaxViewZoom = 40.0f;

// Points per scroll line: the wheel reports lines, the zoom rule is in points.
inline constexpr float kScrollPointsPerLine = 50.0f;

// Screen points per texture pixel at zoom 1: the image fits the area and
// keeps its aspect ratio.
float fit_scale(Point2 area_size, Point2 texture_size);

// The rectangle the texture is drawn in: centred at area centre + pan, its
// size texture size * base * zoom.
ScreenRect image_rect(Point2 area_center, Point2 pan, float zoom, Point2 texture_size, float base);

// Zoom factor of one frame's vertical scroll (in points) and the toolkit's
// own zoom gesture (1 for none).
float scroll_zoom_factor(float scroll_points, float zoom_delta);

struct PanZoom {
    Point2 pan{0.0f, 0.0f};
    float zoom = 1.0f;
};

// Applies `factor` to the zoom, clamped to 0.2..40, moving the pan so that
// the image point under `pointer` stays under it. A factor within the
// single-precision epsilon of 1 changes nothing.
PanZoom zoom_about_pointer(PanZoom view, float factor, Point2 pointer, Point2 area_center, Point2 texture_size,
                           float base);

}  // namespace corvale::viewer
