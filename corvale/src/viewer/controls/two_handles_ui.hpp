#pragma once
// The pointer side of the two-handle editors (the range slider and the
// inland water bar): one press area over both handles, the handle a press
// takes (the drag's direction settles handles that sit together), and when
// a drag ends. The rules are range_slider_logic.hpp.

#include <optional>

#include "corvale/src/viewer/controls/range_slider_logic.hpp"

namespace corvale::viewer {

struct TwoHandleFrame {
    HandleGrab moving = HandleGrab::none;  // lower or upper: moved by dx this frame
    float dx = 0.0f;
    bool lower_lit = false;  // hovered or held
    bool upper_lit = false;
    bool ended = false;  // a drag of either handle ended this frame
};

// Handles centred at (lower_x, cy) and (upper_x, cy), absent ones without,
// with hit squares of +-half clipped to the window. The handles' squares are
// probed under the two names.
TwoHandleFrame two_handle_drag(const char* id_name, std::optional<float> lower_x, std::optional<float> upper_x,
                               float cy, float half, const char* lower_probe, const char* upper_probe);

}  // namespace corvale::viewer
