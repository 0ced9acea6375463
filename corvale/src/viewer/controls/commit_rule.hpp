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

// Whether the pointer drags the widget this frame. Holding the button down
// is not yet a drag: it becomes one once the pointer has moved past the
// toolkit's drag threshold or moved the value, and stays one until release.
// So a click that never moves the value is no drag and commits nothing.
constexpr bool pointer_drags(bool was_dragging, bool pointer_held, bool moved_past_threshold, bool value_changed) {
    return pointer_held && (was_dragging || moved_past_threshold || value_changed);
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

// A value typed into the widget's text field: it counts once, when the
// entry ends (Enter, or the field losing focus) after an edit, not on every
// keystroke. Kept for the widget between frames like the drag flag.
struct EntryState {
    bool typing = false;  // the text field was open last frame
    bool edited = false;  // the value changed since the field opened
};

// True in the frame a typed entry that changed the value ends. While the
// field is open, or in the frame it closes, `value_changed` belongs to the
// entry: the caller passes it on to track_edit only when this returns
// false and `entry_owns_change` is false.
struct EntryFrame {
    bool committed = false;
    bool entry_owns_change = false;
};

constexpr EntryFrame track_entry(EntryState& s, bool typing_now, bool value_changed) {
    EntryFrame f;
    f.entry_owns_change = typing_now || s.typing;
    if (typing_now) {
        s.edited = s.edited || value_changed;
    } else if (s.typing) {
        f.committed = s.edited || value_changed;
        s.edited = false;
    }
    s.typing = typing_now;
    return f;
}

}  // namespace corvale::viewer
