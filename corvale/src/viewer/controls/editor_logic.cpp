/*
 * Holds the arithmetic and label text behind the setting editors, with no drawing and no state
 * between calls. Position functions turn a setting into screen coordinates; drag functions take
 * the current value and a pointer movement and return the new value, kept in range. Screen y grows
 * downwards, so vertical mappings subtract. The remaining functions turn counts, shares and sizes
 * into the text shown beside the widgets.
 */
#include "corvale/src/viewer/controls/editor_logic.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "corvale/src/elevation/elevation_curve.hpp"
#include "corvale/src/viewer/controls/world_rows_logic.hpp"
#include "platform/numeric.hpp"

namespace corvale::viewer {

namespace {

// v clamped into [lo, hi]; `keep` when the interval is empty or not a number.
template <class T>
T clamp_or_keep(T v, T lo, T hi, T keep) {
    // Written as a negation so that a NaN bound is caught too. The test must come before
    // std::clamp, whose behaviour is undefined when lo is above hi.
    if (!(lo <= hi) || std::isnan(v)) return keep;
    return std::clamp(v, lo, hi);
}

// NaN needs its own case because std::clamp would pass it through.
float clamp01(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

constexpr double kInlandSpanMax = setting_range::kInlandSpan.max;

}  // namespace

float inland_bar_x(double span, float left, float width) {
    // A span of 0.5 fills the bar: with left 10 and width 200, a span of 0.25 lands at 110.
    const double t = std::isnan(span) ? 0.0 : std::clamp(2.0 * span, 0.0, 1.0);
    return left + static_cast<float>(t) * width;
}

double drag_inland_sea(double sea, double lake, float dx, float width) {
    const double moved = sea + static_cast<double>(dx) / width * kInlandSpanMax;
    // The sea limit stops at the lake limit, and drag_inland_lake stops at the sea limit, so
    // neither drag can cross the other. A zero width with no movement gives NaN, which leaves the
    // value as it was.
    return clamp_or_keep(moved, 0.0, lake, sea);
}

double drag_inland_lake(double lake, double sea, float dx, float width) {
    const double moved = lake + static_cast<double>(dx) / width * kInlandSpanMax;
    return clamp_or_keep(moved, sea, kInlandSpanMax, lake);
}

bool inland_segment_named(float from_x, float to_x) { return to_x - from_x > kInlandSegmentNameMinWidth; }

EditorPoint curve_to_screen(std::array<float, 2> p, float left, float top, float right, float bottom) {
    // Curve y points up, so (0, 0) maps to the bottom left corner and (1, 1) to the top right.
    return {left + p[0] * (right - left), bottom - p[1] * (bottom - top)};
}

std::array<float, 2> clamp_curve_point(std::array<float, 2> p) { return {clamp01(p[0]), clamp01(p[1])}; }

std::array<float, 2> drag_curve_point(std::array<float, 2> p, float dx, float dy, float width, float height) {
    return clamp_curve_point({p[0] + dx / width, p[1] - dy / height});
}

std::vector<std::array<float, 2>> curve_polyline(std::array<float, 2> p1, std::array<float, 2> p2) {
    std::vector<std::array<float, 2>> points;
    points.reserve(kCurveSegments + 1);
    // Runs to kCurveSegments inclusive, so the line has both end points, u = 0 and u = 1.
    for (int i = 0; i <= kCurveSegments; ++i) {
        const float u = static_cast<float>(i) / static_cast<float>(kCurveSegments);
        points.push_back({u, clamp01(elevation_curve(u, p1, p2))});
    }
    return points;
}

std::optional<float> wind_direction_from_pointer(float dx, float dy) {
    // Within one unit of the centre the angle is too unsteady to use, so there is no direction;
    // the negation also turns away NaN.
    if (!(dx * dx + dy * dy > 1.0f)) return std::nullopt;
    // The swapped arguments put 0 degrees at the top and count clockwise: (10, 0) gives 90, and
    // (-10, 0) gives -90, which becomes 270 below.
    float d = std::fmod(std::atan2(dx, -dy) * 180.0f / std::numbers::pi_v<float>, 360.0f);
    if (d < 0.0f) d += 360.0f;
    // -0.0001 + 360 rounds to 360 in single precision.
    if (d >= 360.0f) d = 0.0f;
    return d;
}

EditorPoint dial_point(EditorPoint c, float r, float degrees) {
    const float a = degrees * std::numbers::pi_v<float> / 180.0f;
    // Uses the same convention as wind_direction_from_pointer: 90 degrees lies directly right of
    // the centre.
    return {c.x + r * std::sin(a), c.y - r * std::cos(a)};
}

std::vector<EditorPoint> wind_wedge(EditorPoint c, float r, float direction, float spread) {
    if (!(spread > 0.0f)) return {};
    std::vector<EditorPoint> points{c};
    for (int k = 0; k <= kWindWedgeSteps; ++k) {
        // The arc is centred on the direction: 0 with a spread of 90 runs from -45 to 45. Angles
        // outside 0 to 360 need no wrapping, as sine and cosine repeat.
        const float a = direction - spread / 2.0f + static_cast<float>(k) / kWindWedgeSteps * spread;
        points.push_back(dial_point(c, r, a));
    }
    return points;
}

std::string wind_direction_text(float degrees) { return fmt::format("{:.0f}°", degrees); }

float river_threshold_y(float multiplier, float top, float bottom) {
    // The strip for labels lies below the plot, so a multiplier of 0 sits on its upper edge rather
    // than at `bottom`.
    const float plot_bottom = bottom - kRiverLabelStrip;
    return plot_bottom - (plot_bottom - top) * clamp01(multiplier / kRiverMultiplierMax);
}

float drag_river_threshold(float multiplier, float dy, float plot_height) {
    // Moving up raises the value. The handle keeps pace with the pointer when plot_height is the
    // plot without its label strip.
    const float moved = multiplier - dy / plot_height * kRiverMultiplierMax;
    return clamp_or_keep(moved, 0.0f, kRiverMultiplierMax, multiplier);
}

std::string river_handle_text(const char* name, float multiplier) { return fmt::format("{} {:.2f}", name, multiplier); }

std::string droplet_streams_text(std::uint32_t world_width, std::uint32_t world_height,
                                 std::uint32_t generation_limit, std::uint32_t budget_mb,
                                 std::uint32_t concurrent_streams) {
    const auto grid = generation_grid_readout(world_width, world_height, generation_limit);
    // Four bytes a cell: a 1024 x 1024 grid takes 4 MiB, so a budget of 64 fits 16 streams, and
    // with 8 concurrent streams the text says 8 of 8.
    const double surface_mib = static_cast<double>(grid[0]) * static_cast<double>(grid[1]) * 4.0 / 1048576.0;
    const auto fit =
        std::max<std::uint32_t>(platform::saturating_cast<std::uint32_t>(std::floor(budget_mb / surface_mib)), 1);
    return fmt::format("→ {} of {} streams fit ({:.0f} MiB per surface)", std::min(fit, concurrent_streams),
                       concurrent_streams, surface_mib);
}

std::optional<double> biome_share(const std::vector<std::uint32_t>& counts, std::size_t i) {
    if (i >= counts.size()) return std::nullopt;
    // Summed in 64 bits, since 32-bit counts could overflow a 32-bit total.
    std::uint64_t total = 0;
    for (std::uint32_t c : counts) total += c;
    // Counts of {1, 3} give 0.75 for index 1. The floor of 1 on the total makes all-zero counts
    // yield 0 instead of NaN.
    return static_cast<double>(counts[i]) / static_cast<double>(std::max<std::uint64_t>(total, 1));
}

float share_fill_width(double share) {
    return static_cast<float>(std::isnan(share) ? 0.0 : std::clamp(share, 0.0, 1.0)) * kShareBarWidth;
}

std::string share_text(double share) { return fmt::format("{:.1f}%", share * 100.0); }

std::string oceanic_text(double continental_probability) {
    return fmt::format("(oceanic {:.2f})", 1.0 - continental_probability);
}

std::string seed_plates_text(std::size_t plate_count) {
    // Only a count of exactly 1 is singular; 0 reads "0 seed plates".
    return fmt::format("Using {} seed plate{}", plate_count, plate_count == 1 ? "" : "s");
}

std::string resource_summary_text(std::size_t profiles, std::size_t resources) {
    return fmt::format("{} reusable profiles · {} resources", profiles, resources);
}

std::string resource_profiles_text(const std::vector<std::string>& placement) {
    return fmt::format("Profiles: {}", fmt::join(placement, ", "));
}

}  // namespace corvale::viewer
