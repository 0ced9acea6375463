#pragma once
// What the industry graph canvas draws in one frame, as plain commands a
// test can read, and the input rules (drag, wheel, clicks) as functions on
// the state. canvas_ui.cpp replays the commands into ImGui.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "halvane/src/bin/graph/industry_graph_layout.hpp"
#include "halvane/src/bin/graph/industry_graph_state.hpp"
#include "halvane/src/bin/graph/supply_chain.hpp"

namespace halvane::viewer {

struct CanvasPoint {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const CanvasPoint&, const CanvasPoint&) = default;
};

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Box {
    CanvasPoint min;
    CanvasPoint max;
    CanvasPoint centre() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
    bool contains(CanvasPoint p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    friend bool operator==(const Box&, const Box&) = default;
};

struct FillBox {
    Box box;
    Rgb color;
    float rounding = 0.0f;
};
// An outline lying inside its box.
struct StrokeBox {
    Box box;
    Rgb color;
    float rounding = 0.0f;
    float width = 1.0f;
};
struct Segment {
    CanvasPoint a;
    CanvasPoint b;
    Rgb color;
    float width = 1.0f;
};
// Text centred on `centre` both ways.
struct CentredText {
    CanvasPoint centre;
    float size = 13.0f;
    Rgb color;
    std::string text;
};
using CanvasCommand = std::variant<FillBox, StrokeBox, Segment, CentredText>;

// A drawn node that a click can hit, in drawing order.
struct ClickTarget {
    GraphNode node;
    Box box;
};

struct CanvasScene {
    std::vector<CanvasCommand> commands;
    std::vector<ClickTarget> targets;
};

inline constexpr Rgb kCanvasBackground{12, 16, 22};
inline constexpr Rgb kGoodRaw{67, 104, 78};
inline constexpr Rgb kGoodIntermediate{78, 100, 135};
inline constexpr Rgb kGoodFinal{139, 99, 57};
inline constexpr Rgb kGoodOutline{255, 255, 255};
inline constexpr Rgb kBuildingPlain{54, 61, 72};
inline constexpr Rgb kBuildingHighlighted{55, 104, 116};
inline constexpr Rgb kBuildingSelected{176, 112, 48};
inline constexpr Rgb kBuildingOutline{220, 220, 220};
inline constexpr Rgb kBuildingName{255, 255, 255};
inline constexpr Rgb kWorkersLine{220, 220, 220};
inline constexpr Rgb kInputLink{92, 143, 177};
inline constexpr Rgb kInputLinkHighlighted{106, 196, 235};
inline constexpr Rgb kOutputLink{112, 177, 112};
inline constexpr Rgb kOutputLinkHighlighted{133, 224, 145};
inline constexpr float kBuildingBoxWidth = 190.0f;
inline constexpr float kBuildingBoxHeight = 72.0f;
inline constexpr float kGoodBoxWidth = 170.0f;
inline constexpr float kGoodBoxHeight = 36.0f;
inline constexpr float kGraphMinZoom = 0.35f;
inline constexpr float kGraphMaxZoom = 2.5f;
// A wheel notch counts as this many points of scrolling.
inline constexpr float kPointsPerWheelNotch = 50.0f;

// The region [region.min, region.max] filled with the background, then the
// links, goods and buildings of one frame, with their click targets.
CanvasScene industry_graph_scene(const IndustryGraphState& state, const SupplyChainHighlight& highlight,
                                 const IndustryGraphLayout& layout, Box region);

// "{} workers · {}" with the output good's name, its id when no good has
// it, or "service / labor".
std::string workers_line(const IndustryGraphState& state, const pellmark::BusinessKindDef& kind);

// Dragging by `delta` points moves the view by delta / zoom graph units.
void apply_canvas_drag(IndustryGraphState& state, CanvasPoint delta);
// A smoothed scroll of `points` (zero and NaN ignored) scales the zoom by
// exp(points × 0.0018), kept within 0.35..2.5; pan is not changed.
void apply_canvas_wheel(IndustryGraphState& state, float points);
// Every drawn box under the click toggles its node in turn, goods first.
void apply_canvas_click(IndustryGraphState& state, const CanvasScene& scene, CanvasPoint click);

}  // namespace halvane::viewer
