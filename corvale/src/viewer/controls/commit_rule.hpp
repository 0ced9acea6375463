#pragma once
// When an edit of a setting widget counts. Stages are rerun on a counted
// edit, so a drag counts once, when it ends, not on every frame it moves
// the value.

namespace corvale::viewer {

// What one editing widget did in one frame.
struct EditFrame {
    bool value_changed = false;     // the widget wrote a new value this frame
    bool drag_in_progress = false;  // the pointer is dragging the widget now
    bool drag_ended = false;        // a drag of the widget ended this frame
};

// A drag that ended this frame (even where it began), or a value changed
// while no drag is in progress (typed, stepped by keyboard).
constexpr bool edit_commits(const EditFrame& f) {
    return f.drag_ended || (f.value_changed && !f.drag_in_progress);
}

// Follows one widget's drag across frames: `was_dragging` is the flag kept
// for the widget between frames (the GUI stores it under the widget's id).
constexpr EditFrame track_edit(bool& was_dragging, bool dragging_now, bool value_changed) {
    EditFrame f;
    f.value_changed = value_changed;
    f.drag_in_progress = dragging_now;
    f.drag_ended = was_dragging && !dragging_now;
    was_dragging = dragging_now;
    return f;
}

}  // namespace corvale::viewer
