#include "gui/input_queue.hpp"

#include <algorithm>
#include <cmath>

namespace gui {

InputEvent pointer_event(double time, float x, float y) {
    InputEvent e;
    e.kind = InputEvent::Kind::pointer;
    e.time = time;
    e.earliest = time;
    e.x = x;
    e.y = y;
    return e;
}

InputEvent pointer_inside_event(double time, bool inside) {
    InputEvent e;
    e.kind = InputEvent::Kind::pointer_inside;
    e.time = time;
    e.earliest = time;
    e.down = inside;
    return e;
}

InputEvent button_event(double time, int button, bool down) {
    InputEvent e;
    e.kind = InputEvent::Kind::button;
    e.time = time;
    e.earliest = time;
    e.code = button;
    e.down = down;
    return e;
}

InputEvent key_event(double time, int key, bool down) {
    InputEvent e;
    e.kind = InputEvent::Kind::key;
    e.time = time;
    e.earliest = time;
    e.code = key;
    e.down = down;
    return e;
}

InputEvent character_event(double time, unsigned character) {
    InputEvent e;
    e.kind = InputEvent::Kind::character;
    e.time = time;
    e.earliest = time;
    e.character = character;
    return e;
}

InputEvent wheel_event(double time, float dx, float dy) {
    InputEvent e;
    e.kind = InputEvent::Kind::wheel;
    e.time = time;
    e.earliest = time;
    e.x = dx;
    e.y = dy;
    return e;
}

InputEvent focus_event(double time, bool focused) {
    InputEvent e;
    e.kind = InputEvent::Kind::focus;
    e.time = time;
    e.earliest = time;
    e.down = focused;
    return e;
}

namespace {

// Keys that act on a text field (Enter, Tab, Backspace, arrows, keypad
// Enter: GLFW codes 256 to 319 and 335). A character typed after one of
// them in the same frame waits, since ImGui applies a frame's characters
// before its keys.
bool edits_text(int key) { return (key >= 256 && key < 320) || key == 335; }

}  // namespace

FrameInput InputQueue::take_frame() {
    FrameInput frame;
    frame.pointer_inside = inside_;
    std::array<bool, kInputMouseButtons> button_changed{};
    std::vector<int> keys_changed;
    bool any_button = false;
    bool moved = false;
    bool key_input = false;
    bool editing_key = false;
    bool typed = false;
    while (!events_.empty()) {
        const InputEvent& e = events_.front();
        bool wait = false;
        switch (e.kind) {
            case InputEvent::Kind::pointer:
                // A press is seen where it happened: moves after it wait.
                // Wheel steps and moves share a frame, whatever their mix,
                // so zooming while the pointer moves never falls behind;
                // the steps act where the pointer is at the frame's end.
                wait = any_button;
                if (!wait) {
                    frame.pointer = std::array<float, 2>{e.x, e.y};
                    pointer_ = frame.pointer;
                    moved = true;
                }
                break;
            case InputEvent::Kind::pointer_inside:
                frame.pointer_inside = e.down;
                inside_ = e.down;
                break;
            case InputEvent::Kind::button: {
                if (e.code < 0 || e.code >= kInputMouseButtons) break;
                const auto b = static_cast<std::size_t>(e.code);
                // One change of a button a frame; a press after keys or
                // characters comes once they have been seen; a move and a
                // button change never share a frame, so a drag's movement
                // is seen while the button is held.
                wait = button_changed[b] || moved || key_input || typed;
                if (wait || buttons_[b] == e.down) break;
                button_changed[b] = true;
                any_button = true;
                buttons_[b] = e.down;
                ButtonChange change{e.code, e.down, 0};
                if (e.down) {
                    const float x = pointer_ ? (*pointer_)[0] : 0.0f;
                    const float y = pointer_ ? (*pointer_)[1] : 0.0f;
                    int clicks = 1;
                    if (const auto& last = last_press_[b]) {
                        // The shortest time the two presses can lie apart:
                        // a slow frame delays when input is seen, never
                        // makes a quick second press count as a new click.
                        // The window system's own times say it exactly.
                        const double shortest = e.source_time && last->source_time
                                                    ? *e.source_time - *last->source_time
                                                    : e.earliest - last->time;
                        const float dx = x - last->x;
                        const float dy = y - last->y;
                        if (e.time >= last->time && shortest < rule_.max_interval &&
                            dx * dx + dy * dy < rule_.max_distance * rule_.max_distance) {
                            clicks = last->clicks + 1;
                        }
                    }
                    last_press_[b] = LastPress{e.time, e.source_time, x, y, clicks};
                    change.clicks = clicks;
                }
                frame.buttons.push_back(change);
                break;
            }
            case InputEvent::Kind::key: {
                if (e.code < 0 || e.code >= kInputKeys) break;
                const auto k = static_cast<std::size_t>(e.code);
                wait = any_button || std::find(keys_changed.begin(), keys_changed.end(), e.code) != keys_changed.end();
                if (wait || keys_[k] == e.down) break;
                keys_changed.push_back(e.code);
                keys_[k] = e.down;
                key_input = true;
                editing_key = editing_key || edits_text(e.code);
                frame.keys_changed = true;
                break;
            }
            case InputEvent::Kind::character:
                wait = any_button || editing_key;
                if (!wait) {
                    frame.characters.push_back(e.character);
                    typed = true;
                }
                break;
            case InputEvent::Kind::wheel:
                wait = any_button;
                if (!wait) {
                    frame.wheel_x += e.x;
                    frame.wheel_y += e.y;
                }
                break;
            case InputEvent::Kind::focus:
                if (!e.down) {
                    // Losing the focus lets go of whatever is held (no
                    // release would ever reach it) and makes ImGui forget
                    // its keys: when a button or key changed in this frame,
                    // the loss waits for the next, so that the change is
                    // seen before it is undone.
                    const bool held_changed =
                        any_button || std::any_of(keys_changed.begin(), keys_changed.end(),
                                                  [&](int k) { return keys_[static_cast<std::size_t>(k)]; });
                    wait = held_changed;
                    if (wait) break;
                    for (std::size_t b = 0; b < buttons_.size(); ++b) {
                        if (buttons_[b]) {
                            buttons_[b] = false;
                            frame.buttons.push_back(ButtonChange{static_cast<int>(b), false, 0});
                        }
                    }
                    for (std::size_t k = 0; k < keys_.size(); ++k) {
                        if (keys_[k]) {
                            keys_[k] = false;
                            frame.keys_changed = true;
                        }
                    }
                }
                frame.focus = e.down;
                break;
        }
        if (wait) break;
        events_.pop_front();
    }
    return frame;
}

bool InputQueue::button_down(int button) const {
    return button >= 0 && button < kInputMouseButtons && buttons_[static_cast<std::size_t>(button)];
}

bool InputQueue::key_down(int key) const { return key >= 0 && key < kInputKeys && keys_[static_cast<std::size_t>(key)]; }

bool InputQueue::any_held() const {
    if (std::any_of(buttons_.begin(), buttons_.end(), [](bool b) { return b; })) return true;
    for (std::size_t k = 0; k < keys_.size(); ++k) {
        // Shift, Control, Alt and Super (GLFW 340 to 347) only change other input.
        if (keys_[k] && (k < 340 || k > 347)) return true;
    }
    return false;
}

}  // namespace gui
