#pragma once
// The side panel's drawn editors without the widgets: where a value sits on
// each editor, how a drag moves it, and the texts they show. The ImGui layer
// (section_editors_ui.cpp) only paints what these return.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corvale/src/settings/setting_ranges.hpp"

namespace corvale::viewer {

struct EditorPoint {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const EditorPoint&, const EditorPoint&) = default;
};

// ---- inland water bar: two spans over 0 to 0.5 ----
inline constexpr float kInlandBarWidth = 320.0f;
inline constexpr float kInlandBarHeight = 58.0f;
inline constexpr float kInlandBarTop = 18.0f;  // below the handle values
inline constexpr float kInlandHandleRadius = 7.0f;
inline constexpr float kInlandSegmentNameMinWidth = 28.0f;

float inland_bar_x(double span, float left, float width);
// The sea span after a drag of dx points, kept within [0, lake].
double drag_inland_sea(double sea, double lake, float dx, float width);
// The lake span likewise, within [sea, 0.5].
double drag_inland_lake(double lake, double sea, float dx, float width);
// A segment shows its name only when it is wider than 28 points.
bool inland_segment_named(float from_x, float to_x);

// ---- elevation curve editor: 200 x 200, input right, output up ----
inline constexpr float kCurveEditorSize = 200.0f;
inline constexpr float kCurveHandleRadius = 6.0f;
inline constexpr int kCurveSegments = 48;

// A curve point (u, v) on a plot with edges left, top, right, bottom.
EditorPoint curve_to_screen(std::array<float, 2> p, float left, float top, float right, float bottom);
// Each coordinate clamped to 0 to 1 for drawing.
std::array<float, 2> clamp_curve_point(std::array<float, 2> p);
// A control point moved by the pointer (dx, dy) on a width x height plot:
// right and up raise it; each coordinate kept in 0 to 1.
std::array<float, 2> drag_curve_point(std::array<float, 2> p, float dx, float dy, float width, float height);
// The 49 points of the curve, in curve units, output clamped to 0 to 1.
std::vector<std::array<float, 2>> curve_polyline(std::array<float, 2> p1, std::array<float, 2> p2);

// ---- wind dial: 120 x 120, degrees clockwise from "N" at the top ----
inline constexpr float kWindDialSize = 120.0f;
inline constexpr float kWindDialRadius = kWindDialSize / 2.0f - 10.0f;
inline constexpr int kWindWedgeSteps = 24;

// The direction the pointer points at from the centre, in [0, 360); none
// within 1 point of the centre.
std::optional<float> wind_direction_from_pointer(float dx, float dy);
// The point at `degrees` on a circle of radius r around c.
EditorPoint dial_point(EditorPoint c, float r, float degrees);
// The spread wedge: the centre, then 25 rim points; empty for no spread.
std::vector<EditorPoint> wind_wedge(EditorPoint c, float r, float direction, float spread);
// "{:.0}°".
std::string wind_direction_text(float degrees);

// ---- river threshold editor: 220 x 84, multipliers 0 to 20 ----
inline constexpr float kRiverEditorWidth = 220.0f;
inline constexpr float kRiverEditorHeight = 84.0f;
inline constexpr float kRiverLabelStrip = 14.0f;
inline constexpr float kRiverHandleRadius = 6.0f;
inline constexpr float kRiverMultiplierMax = static_cast<float>(setting_range::kRiverThresholdMultiplier.max);

float river_threshold_y(float multiplier, float top, float bottom);
// The multiplier after a vertical drag of dy points on a plot `plot_height`
// high: dragging up raises it; kept in 0 to 20.
float drag_river_threshold(float multiplier, float dy, float plot_height);
// "flat 1.00".
std::string river_handle_text(const char* name, float multiplier);

// "→ {} of {} streams fit ({:.0} MiB per surface)" for the generation grid
// of the world size and limit.
std::string droplet_streams_text(std::uint32_t world_width, std::uint32_t world_height,
                                 std::uint32_t generation_limit, std::uint32_t budget_mb,
                                 std::uint32_t concurrent_streams);

// ---- biome share bars ----
inline constexpr float kShareBarWidth = 80.0f;
inline constexpr float kShareBarHeight = 14.0f;

// count[i] / max(sum of counts, 1); none when i lies past the counts.
std::optional<double> biome_share(const std::vector<std::uint32_t>& counts, std::size_t i);
float share_fill_width(double share);
// "{:.1}%" of share x 100.
std::string share_text(double share);

// ---- labels of the sections ----
// "(oceanic {:.2})".
std::string oceanic_text(double continental_probability);
// "Using {} seed plates" ("plate" for one).
std::string seed_plates_text(std::size_t plate_count);
// "{} reusable profiles · {} resources".
std::string resource_summary_text(std::size_t profiles, std::size_t resources);
// "Profiles: a, b".
std::string resource_profiles_text(const std::vector<std::string>& placement);

}  // namespace corvale::viewer
