#pragma once
// Stepping through the tabs with the Left and Right arrow keys.

#include <optional>

#include "corvale/src/viewer/mod/tab.hpp"

namespace corvale::viewer {

struct ArrowKeys {
    int left_presses = 0;   // without modifiers, this frame
    int right_presses = 0;
    bool text_focus = false;  // a text or number field is being edited
};

// The tab to show next, or none: nothing while a field has keyboard focus
// or when both keys were pressed; one step however many presses; no step
// past the first or last tab.
std::optional<Tab> arrow_key_tab(Tab current, const ArrowKeys& keys);

}  // namespace corvale::viewer
