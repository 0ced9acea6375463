/*
 * Reduces one frame's arrow-key state to at most one tab step; the ends of the row are left to
 * previous_tab and next_tab.
 */
#include "corvale/src/viewer/window/tab_stepping.hpp"

#include "corvale/src/viewer/preview/view_state.hpp"

namespace corvale::viewer {

std::optional<Tab> arrow_key_tab(Tab current, const ArrowKeys& keys) {
    if (keys.text_focus) return std::nullopt;
    const bool left = keys.left_presses > 0;
    const bool right = keys.right_presses > 0;
    // Equal means neither key or both.
    if (left == right) return std::nullopt;
    return left ? previous_tab(current) : next_tab(current);
}

}  // namespace corvale::viewer
