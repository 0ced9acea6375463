#pragma once
// A small plot widget on ImGui draw lists (ImGui has none): images placed
// in plot coordinates, scatter points, bar charts that can be stacked,
// vertical lines, a legend that toggles items, axis labels, tick and hover
// formatters. Scroll zooms about the pointer, dragging pans, a double-click
// returns to the bounds that fit everything. Items draw in the order added.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <imgui.h>

namespace gui {

struct PlotPoint {
    double x = 0;
    double y = 0;
};

struct PlotBounds {
    double min_x = 0;
    double min_y = 0;
    double max_x = 1;
    double max_y = 1;
    friend bool operator==(const PlotBounds&, const PlotBounds&) = default;
};

enum class MarkerShape : std::uint8_t { circle, square };

struct PlotImage {
    std::string name;
    void* texture = nullptr;  // Texture::id(); premultiplied texels
    PlotPoint center;
    PlotPoint size;  // in plot units
};

struct PlotPoints {
    std::string name;
    std::vector<PlotPoint> points;
    ImU32 color = IM_COL32_WHITE;
    float radius = 2.0f;  // points on screen
    MarkerShape shape = MarkerShape::circle;
    bool filled = true;
};

struct PlotBar {
    double x = 0;      // centre
    double value = 0;  // height above the base
    double width = 1;
    double base = 0;
};

struct PlotBars {
    std::string name;
    std::vector<PlotBar> bars;
    ImU32 fill = IM_COL32_WHITE;
    ImU32 stroke = IM_COL32_WHITE;
};

struct PlotVLine {
    std::string name;
    double x = 0;
    ImU32 color = IM_COL32_WHITE;
    float width = 1.0f;
};

using PlotItem = std::variant<PlotImage, PlotPoints, PlotBars, PlotVLine>;

// Puts each bar on top of the bar of `below` with the same index.
void stack_on(PlotBars& bars, const PlotBars& below);

// Tick label: the value and the spacing of the ticks.
using TickFormatter = std::function<std::string(double value, double step)>;
// Hover label: the name of the item under the pointer (null when none) and
// the pointer in plot coordinates; an empty text shows nothing.
using HoverFormatter = std::function<std::string(const std::string* item, PlotPoint pointer)>;

struct Plot {
    std::string id;
    std::string x_label;
    std::string y_label;
    bool legend = true;
    TickFormatter x_ticks;  // none: decimals to suit the step
    TickFormatter y_ticks;
    HoverFormatter hover;   // none: the item's name
    std::vector<PlotItem> items;

    Plot& add(PlotItem item) {
        items.push_back(std::move(item));
        return *this;
    }
};

// Draws the plot into a region of `size` at the cursor (a non-positive
// extent takes what is available).
void show_plot(const Plot& plot, ImVec2 size = ImVec2(0, 0));

// The pieces of the widget, exposed for tests and reuse.
const std::string& item_name(const PlotItem& item);
// Bounds that hold every item, with a 5 % margin; a flat extent is widened
// by 0.5 each way; no items give 0..1.
PlotBounds fit_bounds(const std::vector<PlotItem>& items, const std::vector<std::string>& hidden = {});
// Tick spacing: a 1, 2 or 5 times a power of ten, so that ticks lie at
// least `min_pixels` apart over `pixels`.
double tick_step(double span, double pixels, double min_pixels);
std::vector<double> ticks(double lo, double hi, double step);
std::string default_tick_label(double value, double step);
// Screen <-> plot mapping for a frame rectangle (y grows upwards in the plot).
ImVec2 to_screen(const PlotBounds& b, ImVec4 rect, PlotPoint p);
PlotPoint to_plot(const PlotBounds& b, ImVec4 rect, ImVec2 s);
// Zooms by `factor` (> 1 zooms in) keeping `anchor` fixed.
PlotBounds zoom_about(const PlotBounds& b, PlotPoint anchor, double factor);
// The index of the item under the pointer: bars containing it, vertical
// lines within 4 points, markers within their radius + 3 points; the
// closest wins, a later item on a tie. Images are never hovered.
std::optional<std::size_t> hovered_item(const std::vector<PlotItem>& items, const PlotBounds& b, ImVec4 rect, ImVec2 mouse,
                                        const std::vector<std::string>& hidden = {});

}  // namespace gui
